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
