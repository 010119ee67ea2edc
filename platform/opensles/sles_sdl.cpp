// The `sdl` backend: the default SDL2 audio device at 44.1 kHz 16-bit stereo; the buffer-queue
// callbacks run on SDL's audio thread as the device drains the queue. SDL2 is loaded only when this
// backend opens, so a process that plays through another backend never maps SDL2 and the sound stack
// it brings (a desktop host that already uses SDL2 shares its copy).
#include <SDL.h>
#include <dlfcn.h>
#include <string.h>

#include "sles_internal.h"

static SDL_AudioDeviceID sdlDevices[SLES_PLAYER_COUNT];

// The SDL2 calls this backend makes, resolved once from the shared library.
static struct {
    int(SDLCALL *InitSubSystem)(Uint32);
    void(SDLCALL *QuitSubSystem)(Uint32);
    SDL_AudioDeviceID(SDLCALL *OpenAudioDevice)(const char *, int, const SDL_AudioSpec *, SDL_AudioSpec *,
                                                int);
    void(SDLCALL *PauseAudioDevice)(SDL_AudioDeviceID, int);
    void(SDLCALL *CloseAudioDevice)(SDL_AudioDeviceID);
} sdl;

static bool LoadSdl() {
    if (sdl.CloseAudioDevice) return true;
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    decltype(sdl) calls;
    calls.InitSubSystem = (decltype(calls.InitSubSystem))dlsym(library, "SDL_InitSubSystem");
    calls.QuitSubSystem = (decltype(calls.QuitSubSystem))dlsym(library, "SDL_QuitSubSystem");
    calls.OpenAudioDevice = (decltype(calls.OpenAudioDevice))dlsym(library, "SDL_OpenAudioDevice");
    calls.PauseAudioDevice = (decltype(calls.PauseAudioDevice))dlsym(library, "SDL_PauseAudioDevice");
    calls.CloseAudioDevice = (decltype(calls.CloseAudioDevice))dlsym(library, "SDL_CloseAudioDevice");
    if (!calls.InitSubSystem || !calls.QuitSubSystem || !calls.OpenAudioDevice || !calls.PauseAudioDevice ||
        !calls.CloseAudioDevice) {
        dlclose(library);
        return false;
    }
    sdl = calls; // the library stays loaded for the rest of the process
    return true;
}

// SDL's audio thread: what the queue does not cover (an empty queue, a paused player) is silence.
static void SDLCALL SdlFill(void *user, Uint8 *stream, int length) {
    uint32_t filled = SlesReadQueued((SlesPlayer *)user, stream, (uint32_t)length);
    if (filled < (uint32_t)length) memset(stream + filled, 0, (uint32_t)length - filled);
}

static bool SdlOpen(SlesPlayer *player) {
    if (!LoadSdl() || sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want = {};
    want.freq = SLES_SAMPLE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlFill;
    want.userdata = player;
    SDL_AudioSpec have;
    // no changes allowed: SDL converts to whatever the device really plays
    SDL_AudioDeviceID device = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdlDevices[SlesPlayerIndex(player)] = device;
    return true;
}

static void SdlStart(SlesPlayer *player) {
    sdl.PauseAudioDevice(sdlDevices[SlesPlayerIndex(player)], 0);
}
static void SdlStop(SlesPlayer *player) {
    sdl.PauseAudioDevice(sdlDevices[SlesPlayerIndex(player)], 1);
}

static void SdlClose(SlesPlayer *player) {
    sdl.CloseAudioDevice(sdlDevices[SlesPlayerIndex(player)]);
    sdlDevices[SlesPlayerIndex(player)] = 0;
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
}

extern const SlesDriver slesSdlDriver = {"sdl", SdlOpen, SdlStart, SdlStop, SdlClose, SLES_DRIVER_AUTO};
