// Which backend of the layer plays: QUILL_AUDIO_DRIVER names one (`sdl`, `pump`, `null`); unset, the
// layer takes `sdl` when an SDL audio device opens and `null` otherwise.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Name of the backend of the most recently realized audio player, or null while none was realized.
__attribute__((visibility("default"))) const char *QuillAudioDriverName(void);

#ifdef __cplusplus
}
#endif
