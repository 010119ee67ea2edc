// The simple buffer queue of our audio layer: the application enqueues PCM buffers on an audio player
// and is called back, on the layer's audio thread, each time one has been played.
#pragma once

#include <SLES/OpenSLES.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE ((SLuint32)0x800007BD)

typedef struct SLDataLocator_AndroidSimpleBufferQueue_ {
    SLuint32 locatorType; // SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE
    SLuint32 numBuffers;  // buffers that may wait in the queue at once
} SLDataLocator_AndroidSimpleBufferQueue;

extern SL_API const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE;

typedef struct SLAndroidSimpleBufferQueueState_ {
    SLuint32 count; // buffers waiting
    SLuint32 index; // buffers played since the queue was created or cleared
} SLAndroidSimpleBufferQueueState;

struct SLAndroidSimpleBufferQueueItf_;
typedef const struct SLAndroidSimpleBufferQueueItf_ *const *SLAndroidSimpleBufferQueueItf;

// Runs on the layer's audio thread (or inside the host's pump) after a buffer has been played; the
// buffer's memory is the application's again. It may enqueue the next buffer.
typedef void (*slAndroidSimpleBufferQueueCallback)(SLAndroidSimpleBufferQueueItf caller, void *pContext);

struct SLAndroidSimpleBufferQueueItf_ {
    // The buffer is not copied: it must stay untouched until its callback.
    SLresult (*Enqueue)(SLAndroidSimpleBufferQueueItf self, const void *pBuffer, SLuint32 size);
    SLresult (*Clear)(SLAndroidSimpleBufferQueueItf self);
    SLresult (*GetState)(SLAndroidSimpleBufferQueueItf self, SLAndroidSimpleBufferQueueState *pState);
    // Only while the player is stopped.
    SLresult (*RegisterCallback)(SLAndroidSimpleBufferQueueItf self,
                                 slAndroidSimpleBufferQueueCallback callback, void *pContext);
};

#ifdef __cplusplus
}
#endif
