// From keyboard and controllers to the engine's eight keys. Every source keeps its own held state and
// the engine key is down while any bound source holds it, so releasing one of two keys bound to the same
// action does not release the action. Pure: the window feeds SDL's events in and sends what changed.
#pragma once

#include <stdint.h>

#include <bitset>

#include "host/desktop/config.h"

constexpr int SCANCODE_COUNT = 512; // SDL_NUM_SCANCODES
constexpr int PAD_BUTTON_COUNT = 32;
constexpr int MAX_PADS = 8;

struct PadState {
    bool connected = false;
    std::bitset<PAD_BUTTON_COUNT> buttons; // SDL_GameControllerButton
    int16_t axes[6] = {};                  // SDL_GameControllerAxis: left x, y, right x, y, triggers
};

struct InputSources {
    std::bitset<SCANCODE_COUNT> keysHeld; // keys pressed for the game (host shortcuts never enter)
    PadState pads[MAX_PADS];
};

// Engine keys 0-3 (up, down, left, right) a stick at (x, y) points to, as a bit mask: nothing inside the
// dead zone (a fraction of full travel, measured as a circle), otherwise eight equal sectors, so a
// diagonal holds two keys. y grows downwards, as controllers report it.
uint8_t StickDirections(int x, int y, float deadZone);

// Bit k set while engine key k is held by any source.
uint8_t EngineKeyMask(const DesktopConfig &config, const InputSources &sources);

// The host action (fast-forward, screenshot, ...) a key press with these modifiers triggers, or -1. A
// binding with modifiers needs exactly those held; one without needs none of Ctrl and Alt.
int HostActionForKey(const DesktopConfig &config, int scancode, uint8_t modifiers);

// True when the key is bound to one of the engine's keys.
bool IsGameKey(const DesktopConfig &config, int scancode);

// Keeps a key press until a frame has seen it. The engine samples its keys once a frame, so a key
// pressed and let go between two frames would never be seen: its release is held back until the next
// frame has run, and a tap of any length counts once.
class KeyLatch {
  public:
    // The keys to tell the engine when `held` are down now.
    uint8_t Update(uint8_t held);
    // After a frame ran: the keys to tell the engine now that it saw the presses.
    uint8_t FrameRan(uint8_t held);
    // Everything let go at once (the game pauses): nothing is held back.
    uint8_t Clear();

  private:
    uint8_t sent_ = 0;   // what the engine was told
    uint8_t unseen_ = 0; // pressed since the last frame
};
