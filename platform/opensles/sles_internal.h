// Shared records of the audio layer: the object pools behind the OpenSL ES handles, the buffer queue a
// backend drains, and the driver record every backend file exports.
//
// All objects live in static pools, so a handle stays valid memory after Destroy: a call through a
// destroyed object finds it dead and returns SL_RESULT_PRECONDITIONS_VIOLATED. One mutex (slesLock)
// guards every pool and queue; application callbacks always run with it released, because they
// enqueue the next buffer, and backends' own locks (SDL's device lock) are never taken while it is held.
#pragma once

#include <SLES/OpenSLES.h>
#include <SLES/OpenSLES_Android.h>
#include <SLES/QuillDriver.h>
#include <SLES/QuillPump.h>
#include <pthread.h>
#include <stdint.h>

enum {
    SLES_MIX_COUNT = 4,
    SLES_PLAYER_COUNT = 8,
    SLES_QUEUE_CAPACITY = 16, // most buffers a player may ask for
    SLES_SAMPLE_RATE = 44100,
    SLES_FRAME_BYTES = 4 // 16-bit stereo
};

enum SlesObjectKind { SLES_KIND_ENGINE, SLES_KIND_MIX, SLES_KIND_PLAYER };

// Common head of every object; the object's SLObjectItf handle is the address of `itf`.
struct SlesObject {
    const SLObjectItf_ *itf;
    uint8_t kind; // SlesObjectKind
    uint8_t live;
    uint8_t realized;
    slObjectCallback callback; // stored, never called: realizing is always synchronous
    void *callbackContext;
};

struct SlesEngine {
    SlesObject object;
    const SLEngineItf_ *engineItf;
};

struct SlesMix {
    SlesObject object;
};

struct SlesQueueEntry {
    const uint8_t *data;
    uint32_t size;
    uint32_t consumed; // bytes already handed to the output
};

struct SlesDriver;

struct SlesPlayer {
    SlesObject object;
    const SLPlayItf_ *playItf;
    const SLAndroidSimpleBufferQueueItf_ *queueItf;
    uint8_t queueRequested; // the buffer-queue interface was asked for at creation
    SlesMix *mix;
    uint32_t playState; // SL_PLAYSTATE_*
    uint32_t capacity;  // buffers the queue holds
    SlesQueueEntry queue[SLES_QUEUE_CAPACITY];
    uint32_t queueHead;
    uint32_t queueCount;
    uint32_t playedCount;
    slAndroidSimpleBufferQueueCallback callback;
    void *callbackContext;
    const SlesDriver *driver; // set while realized
    uint32_t generation;      // grows with every creation in this slot
    uint8_t inCallback;       // the application callback is running
    pthread_t callbackThread; // valid while inCallback
    uint8_t pumping;          // QuillPumpAudio is draining this player
    uint8_t closing;          // Destroy is closing the backend; the slot is not reused meanwhile
    pthread_cond_t *wake;     // a waiting backend's condition, signalled on every queue or state change
};

// A backend: Open prepares the output for a realized player (false: it cannot play here), Start and
// Stop follow the play state, Close releases everything Open took. None is called with slesLock held.
struct SlesDriver {
    const char *name;
    bool (*Open)(SlesPlayer *player);
    void (*Start)(SlesPlayer *player);
    void (*Stop)(SlesPlayer *player);
    void (*Close)(SlesPlayer *player);
    uint32_t flags; // SlesDriverFlags
};

enum SlesDriverFlags {
    SLES_DRIVER_AUTO = 1,  // may be chosen when QUILL_AUDIO_DRIVER is unset
    SLES_DRIVER_PUMPED = 2 // no thread of its own: the host runs the callbacks
};

extern pthread_mutex_t slesLock;
extern SlesPlayer slesPlayers[SLES_PLAYER_COUNT];

extern const SlesDriver slesSdlDriver;
extern const SlesDriver slesNullDriver;
extern const SlesDriver slesPumpDriver;

// Opens the backend QUILL_AUDIO_DRIVER names, or the first automatic one that opens; null if none.
const SlesDriver *SlesOpenDriver(SlesPlayer *player);
int32_t SlesPlayerIndex(const SlesPlayer *player);

// Queue draining, called by backends without slesLock held. Each completed buffer runs the
// application callback before the next one is touched.
// Copies up to `bytes` of queued PCM into dest while the player plays; returns the bytes copied.
uint32_t SlesReadQueued(SlesPlayer *player, uint8_t *dest, uint32_t bytes);
// Bytes left in the buffer at the head of the queue while the player plays, else 0.
uint32_t SlesHeadBytes(SlesPlayer *player);
// Hands the rest of the head buffer to sink (may be null) and completes it; false when the player is
// not playing or its queue is empty.
bool SlesPlayHead(SlesPlayer *player, QuillPumpSink sink, void *user);
