// The layer's backends in order of preference, and the choice among them by QUILL_AUDIO_DRIVER.
#include <stdlib.h>
#include <string.h>

#include "sles_internal.h"

// Unnamed, the first automatic backend that opens plays: a real SDL device, else the real-time sink.
static const SlesDriver *const slesDrivers[] = {
#if QUILL_SLES_SDL  // built where SDL2's headers are
    &slesSdlDriver, // sdl
#endif
    &slesNullDriver, // null
    &slesPumpDriver, // pump: only when named
};

const SlesDriver *SlesOpenDriver(SlesPlayer *player) {
    const char *wanted = getenv("QUILL_AUDIO_DRIVER");
    bool named = wanted && wanted[0];
    for (const SlesDriver *driver : slesDrivers) {
        if (named) {
            if (strcmp(driver->name, wanted) == 0) return driver->Open(player) ? driver : nullptr;
        } else if ((driver->flags & SLES_DRIVER_AUTO) && driver->Open(player)) {
            return driver;
        }
    }
    return nullptr;
}
