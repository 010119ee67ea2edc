// Host side of the layer's `pump` driver (QUILL_AUDIO_DRIVER=pump): no audio thread exists; the host runs
// the buffer-queue callbacks itself, so the audio of a run depends only on its frames.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Receives each buffer the engine enqueued, in order.
typedef void (*QuillPumpSink)(const void *pcm, unsigned bytes, void *user);

// Runs up to `callbacks` buffer-queue callbacks of a playing pump-driven player, handing every buffer it
// consumes to `sink` (which may be null). Returns the number of callbacks run: 0 when no pump player
// exists or it is not playing.
__attribute__((visibility("default"))) int QuillPumpAudio(int callbacks, QuillPumpSink sink, void *user);

#ifdef __cplusplus
}
#endif
