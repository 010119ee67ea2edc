// The window host's settings file: display, keyboard layout, gamepad layout and game options. A plain
// text file of `[section]` headers and `name = value` lines; '#' at the start of a line is a comment.
// Missing settings keep their defaults; problems are reported as `file:line: message`.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/host_options.h"

// What a key can do: the engine's eight keys first (their numbers are the engine's key numbers), then
// the host's own actions. The names in actionNames and the tables in config.cpp follow this order.
enum HostAction {
    ACTION_UP,
    ACTION_DOWN,
    ACTION_LEFT,
    ACTION_RIGHT,
    ACTION_A,
    ACTION_B,
    ACTION_C,
    ACTION_START,
    ACTION_FAST_FORWARD,
    ACTION_SCREENSHOT,
    ACTION_FULLSCREEN,
    ACTION_FRAME_COUNTER,
    ACTION_QUIT,
    ACTION_COUNT
};
constexpr int ENGINE_KEY_COUNT = 8;

// Modifier keys a host action may ask for; game keys ignore modifiers.
enum : uint8_t { MOD_CTRL = 1, MOD_ALT = 2, MOD_SHIFT = 4 };

struct KeyBinding {
    int scancode = 0; // SDL_Scancode: a key by its position on the keyboard
    uint8_t modifiers = 0;
};

// Controller inputs by position: the SDL game-controller buttons (the four face buttons are south, east,
// west and north whatever their labels), and the two triggers pressed past half way.
enum PadInput {
    PAD_TRIGGER_LEFT = 100,
    PAD_TRIGGER_RIGHT = 101,
};

enum StickUse : uint8_t { STICK_NONE = 0, STICK_LEFT = 1, STICK_RIGHT = 2 };

struct DesktopConfig {
    // display
    bool fullscreen = false;
    int scale = 0; // window size in frame pixels; 0 = the largest that fits the display
    Scaling scaling = Scaling::Integer;
    bool vsync = true;
    bool renewContextOnToggle = false; // for drivers that lose the picture on a fullscreen switch

    // keyboard and gamepad
    std::array<std::vector<KeyBinding>, ACTION_COUNT> keys;
    std::array<std::vector<int>, ENGINE_KEY_COUNT> pad; // PadInput or SDL_GameControllerButton values
    uint8_t stick = STICK_LEFT;                         // StickUse bits: which sticks steer
    float deadZone = 0.25f;                             // of the stick's full travel
    bool rumble = true;

    // game
    int language = -1; // -1: the system's locale
    bool achievements = true;
    bool pauseOnFocusLoss = true;
    std::string privacy; // a text file or a web address; empty: the text bundled in the pack
    std::string terms;
};

extern const std::array<const char *, ACTION_COUNT> actionNames;

DesktopConfig DefaultDesktopConfig();

// Applies the settings of text over *config. Every problem found is appended to *errors as
// "name:line: message"; false when there was any.
bool ParseDesktopConfig(std::string_view name, std::string_view text, DesktopConfig *config,
                        std::vector<std::string> *errors);

// The file written on the first run: every setting at its default, with a line on what it does.
std::string DefaultConfigText();

// Text form of bindings, as the config file and the players' guide write them ("Ctrl+Q", "South").
std::string KeyBindingName(const KeyBinding &binding);
std::string PadInputName(int input);
