// SDL2 game controllers for the window host: opened and closed as they are plugged in and out, their
// buttons and sticks kept in the input sources, the user's own mapping database loaded when present,
// and the game's haptic effects played as rumble on the controller last used.
#pragma once

#include <SDL.h>

#include <string>

#include "host/desktop/input_map.h"

struct Gamepads {
    SDL_GameController *open[MAX_PADS] = {};
    SDL_JoystickID ids[MAX_PADS] = {};
    int lastUsed = -1;
    bool quiet = false;
};

// Starts the controller subsystem with face buttons by position, and adds the mappings of the file at
// mappingsPath when it exists. False when controllers are not available at all.
bool GamepadsInit(Gamepads *pads, const std::string &mappingsPath, bool quiet);

// Handles a controller event: plugging, buttons, axes. True when the held inputs changed.
bool GamepadsHandleEvent(Gamepads *pads, const SDL_Event &event, InputSources *sources);

// Plays the game's haptic effect number as a rumble (stronger and longer for higher numbers, in four
// steps that repeat), when the controller last used (or else the first one) can rumble.
void GamepadsRumble(Gamepads *pads, int effect);

void GamepadsClose(Gamepads *pads, InputSources *sources);
