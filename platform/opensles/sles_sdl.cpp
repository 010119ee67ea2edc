// The `sdl` backend: the default SDL2 audio device at 44.1 kHz 16-bit stereo; the buffer-queue
// callbacks run on SDL's audio thread as the device drains the queue.
#include <SDL.h>
#include <string.h>

#include "sles_internal.h"

static SDL_AudioDeviceID sdlDevices[SLES_PLAYER_COUNT];

// SDL's audio thread: what the queue does not cover (an empty queue, a paused player) is silence.
static void SDLCALL SdlFill(void *user, Uint8 *stream, int length) {
    uint32_t filled = SlesReadQueued((SlesPlayer *)user, stream, (uint32_t)length);
    if (filled < (uint32_t)length) memset(stream + filled, 0, (uint32_t)length - filled);
}

static bool SdlOpen(SlesPlayer *player) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want = {};
    want.freq = SLES_SAMPLE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlFill;
    want.userdata = player;
    SDL_AudioSpec have;
    // no changes allowed: SDL converts to whatever the device really plays
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdlDevices[SlesPlayerIndex(player)] = device;
    return true;
}

static void SdlStart(SlesPlayer *player) {
    SDL_PauseAudioDevice(sdlDevices[SlesPlayerIndex(player)], 0);
}
static void SdlStop(SlesPlayer *player) {
    SDL_PauseAudioDevice(sdlDevices[SlesPlayerIndex(player)], 1);
}

static void SdlClose(SlesPlayer *player) {
    SDL_CloseAudioDevice(sdlDevices[SlesPlayerIndex(player)]);
    sdlDevices[SlesPlayerIndex(player)] = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

extern const SlesDriver slesSdlDriver = {"sdl", SdlOpen, SdlStart, SdlStop, SdlClose, SLES_DRIVER_AUTO};
