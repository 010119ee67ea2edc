// Controller hot-plug, state tracking and rumble.
#include "host/desktop/gamepads.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

// Events name a controller by its instance ID, which this turns into a slot, or -1 if it has none.
// The open pointer must be tested as well as the ID, because Close leaves the old ID in the array
// and unused slots start at ID 0.
int SlotOf(const Gamepads &pads, SDL_JoystickID id) {
    for (int slot = 0; slot < MAX_PADS; ++slot)
        if (pads.open[slot] && pads.ids[slot] == id) return slot;
    return -1;
}

// Takes a device index, which SDL uses only for devices being added, and stores the instance ID
// that later events carry. The controller goes into the lowest free slot; when all MAX_PADS slots
// are taken it is left unopened.
void Open(Gamepads *pads, int deviceIndex, InputSources *sources) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (SlotOf(*pads, id) >= 0) return; // already open: SDL reports controllers present at start twice
    for (int slot = 0; slot < MAX_PADS; ++slot) {
        if (pads->open[slot]) continue;
        SDL_GameController *controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller) return;
        pads->open[slot] = controller;
        pads->ids[slot] = id;
        // Starting from an empty state and then setting connected lets EngineKeyMask read this
        // slot.
        sources->pads[slot] = PadState();
        sources->pads[slot].connected = true;
        if (!pads->quiet)
            std::fprintf(stderr, "pelta1: controller connected: %s\n",
                         SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "?");
        return;
    }
}

// The slot must be open. Its state is reset along with the handle, so a button held while
// unplugging cannot keep an engine key down.
void Close(Gamepads *pads, int slot, InputSources *sources) {
    SDL_GameControllerClose(pads->open[slot]);
    pads->open[slot] = nullptr;
    sources->pads[slot] = PadState(); // whatever it held is let go
    // With -1 here, GamepadsRumble falls back to the first open slot.
    if (pads->lastUsed == slot) pads->lastUsed = -1;
}

} // namespace

bool GamepadsInit(Gamepads *pads, const std::string &mappingsPath, bool quiet) {
    pads->quiet = quiet;
    // Nintendo-style pads report their buttons by position too, so South jumps on every controller.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // If haptics cannot start, controllers are tried alone, so input still works without them.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0 &&
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    struct stat info;
    // A missing file is skipped silently, and one that fails to load is only reported: neither
    // makes the start fail.
    if (stat(mappingsPath.c_str(), &info) == 0) {
        int added = SDL_GameControllerAddMappingsFromFile(mappingsPath.c_str());
        if (added < 0)
            std::fprintf(stderr, "pelta1: %s: %s\n", mappingsPath.c_str(), SDL_GetError());
        else if (!quiet)
            std::fprintf(stderr, "pelta1: %d controller mappings from %s\n", added, mappingsPath.c_str());
    }
    return true;
}

bool GamepadsHandleEvent(Gamepads *pads, const SDL_Event &event, InputSources *sources) {
    switch (event.type) {
        case SDL_JOYDEVICEADDED:
            // a device SDL cannot describe as a controller never becomes one: say how to teach it
            if (!SDL_IsGameController(event.jdevice.which) && !pads->quiet) {
                const char *name = SDL_JoystickNameForIndex(event.jdevice.which);
                std::fprintf(stderr,
                             "pelta1: controller '%s' has no mapping; add one to gamecontrollerdb.txt\n",
                             name ? name : "?");
            }
            return false;
        // A newly opened pad holds nothing, so the engine keys are unchanged and the result is
        // false.
        case SDL_CONTROLLERDEVICEADDED: Open(pads, event.cdevice.which, sources); return false;
        case SDL_CONTROLLERDEVICEREMOVED: {
            int slot = SlotOf(*pads, event.cdevice.which);
            // A controller that never got a slot has no held state to release.
            if (slot < 0) return false;
            Close(pads, slot, sources);
            if (!pads->quiet) std::fputs("pelta1: controller disconnected\n", stderr);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            int slot = SlotOf(*pads, event.cbutton.which);
            // The button number indexes a bitset of PAD_BUTTON_COUNT bits, so larger numbers must
            // be dropped before the write.
            if (slot < 0 || event.cbutton.button >= PAD_BUTTON_COUNT) return false;
            sources->pads[slot].buttons[event.cbutton.button] = event.type == SDL_CONTROLLERBUTTONDOWN;
            pads->lastUsed = slot;
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            int slot = SlotOf(*pads, event.caxis.which);
            if (slot < 0 || event.caxis.axis >= 6) return false;
            sources->pads[slot].axes[event.caxis.axis] = event.caxis.value;
            pads->lastUsed = slot;
            return true;
        }
        default: return false;
    }
}

// A negative effect plays nothing. Otherwise the remainder by 4 picks the step: effect 5 gives
// step 1, strengths 0x6000 and 0x9000 for 120 ms.
void GamepadsRumble(Gamepads *pads, int effect) {
    if (effect < 0) return;
    int slot = pads->lastUsed;
    for (int first = 0; slot < 0 && first < MAX_PADS; ++first) // nothing pressed yet: the first one
        if (pads->open[first]) slot = first;
    if (slot < 0 || !pads->open[slot]) return;
    SDL_GameController *controller = pads->open[slot];
    if (!SDL_GameControllerHasRumble(controller)) return;
    static const struct {
        Uint16 low, high;
        Uint32 ms;
    } steps[4] = {{0x3000, 0x6000, 60}, {0x6000, 0x9000, 120}, {0x9000, 0xC000, 200}, {0xFFFF, 0xFFFF, 350}};
    const auto &step = steps[effect % 4];
    SDL_GameControllerRumble(controller, step.low, step.high, step.ms);
}

// Goes through Close, so held inputs are cleared too.
void GamepadsClose(Gamepads *pads, InputSources *sources) {
    for (int slot = 0; slot < MAX_PADS; ++slot)
        if (pads->open[slot]) Close(pads, slot, sources);
}
