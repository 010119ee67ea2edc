// The layer's OpenSL ES objects: the engine, output mixes and buffer-queue audio players, their
// interfaces, and the queue draining the backends call.
#include <string.h>

#include "sles_internal.h"

// Implements the OpenSL ES handles on top of static pools: an engine creates output mixes and
// buffer-queue players, realizing a player opens a backend, and that backend drains the player's
// queue through the functions at the end. A handle is the address of an interface pointer inside a
// pool record, so a call finds its record by comparing addresses. A player is used in the order
// create, realize, get its interfaces, register the queue callback while stopped, then enqueue and
// play. State is checked and changed under slesLock; backend calls, application callbacks and the
// host's sink run with it released, so code that locks again afterwards has to look at the player
// afresh.
pthread_mutex_t slesLock = PTHREAD_MUTEX_INITIALIZER;
// Static storage starts zeroed, so each slot begins dead with generation 0. Backends keep tables
// of their own in parallel to this one, indexed by SlesPlayerIndex.
SlesPlayer slesPlayers[SLES_PLAYER_COUNT];

// Object pools; live for the whole process.
static SlesEngine slesEngine;
static SlesMix slesMixes[SLES_MIX_COUNT];
// Points at the name in the driver record, not at anything the player owns, and is left as it is
// when that player is destroyed.
static const char *lastDriverName; // backend of the most recently realized player

// ---- interface identifiers (our own values; only their identity matters) ----

static const SLInterfaceID_ iidRecords[] = {
    {0x51a10000, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x00}}, // null
    {0x51a10001, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x01}}, // object
    {0x51a10002, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x02}}, // engine
    {0x51a10003, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x03}}, // play
    {0x51a10004, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x04}}, // buffer queue
    {0x51a10005, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x05}}, // volume
    {0x51a10006, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x06}}, // simple buffer queue
    {0x51a10007, 0x0001, 0x0001, 0x0000, {0x71, 0x75, 0x69, 0x6c, 0x6c, 0x07}}, // output mix
};

// Each identifier is the address of a record, so the index must follow the order of iidRecords.
// These are const objects, which in C++ are visible to other files only because the headers
// declare them extern first.
const SLInterfaceID SL_IID_NULL = &iidRecords[0];
const SLInterfaceID SL_IID_OBJECT = &iidRecords[1];
const SLInterfaceID SL_IID_ENGINE = &iidRecords[2];
const SLInterfaceID SL_IID_PLAY = &iidRecords[3];
const SLInterfaceID SL_IID_BUFFERQUEUE = &iidRecords[4];
const SLInterfaceID SL_IID_VOLUME = &iidRecords[5];
const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE = &iidRecords[6];
const SLInterfaceID SL_IID_OUTPUTMIX = &iidRecords[7];

// A copy of an identifier record names the same interface as the original.
static bool SameInterface(SLInterfaceID a, SLInterfaceID b) {
    // Null matches nothing, not even another null. Equal addresses settle the usual case; the byte
    // comparison covers an application's own copy of a record.
    return a && b && (a == b || memcmp(a, b, sizeof *a) == 0);
}

// Both the Android and the standard buffer-queue identifier lead to the same queueItf, so creation
// and ObjectGetInterface must both ask here.
static bool IsQueueInterface(SLInterfaceID iid) {
    return SameInterface(iid, SL_IID_ANDROIDSIMPLEBUFFERQUEUE) || SameInterface(iid, SL_IID_BUFFERQUEUE);
}

// ---- handle lookup: every handle is checked against the pools before it is used ----

static SlesObject *FindObject(SLObjectItf handle) {
    // The handle is only compared and not dereferenced, so an unknown pointer simply gives null. A
    // destroyed object is still found: callers must check `live` themselves, and must hold
    // slesLock while they use the result.
    if (!handle) return nullptr;
    if (handle == &slesEngine.object.itf) return &slesEngine.object;
    for (SlesMix &mix : slesMixes)
        if (handle == &mix.object.itf) return &mix.object;
    for (SlesPlayer &player : slesPlayers)
        if (handle == &player.object.itf) return &player.object;
    return nullptr;
}

// Matches the address of the playItf field, whatever the slot's state, so the handle of a
// destroyed player still finds its slot and the caller can answer with a precondition error
// instead of an invalid parameter.
static SlesPlayer *PlayerOfPlay(SLPlayItf handle) {
    for (SlesPlayer &player : slesPlayers)
        if (handle == &player.playItf) return &player;
    return nullptr;
}

// The counterpart for queue handles. CompleteHead passes the address of the same field to the
// application's callback, so the callback can enqueue with the handle it receives.
static SlesPlayer *PlayerOfQueue(SLAndroidSimpleBufferQueueItf handle) {
    for (SlesPlayer &player : slesPlayers)
        if (handle == &player.queueItf) return &player;
    return nullptr;
}

// Searches the mixes alone, so an engine or player handle given as an output mix comes back as
// null.
static SlesMix *MixOfHandle(SLObjectItf handle) {
    for (SlesMix &mix : slesMixes)
        if (handle == &mix.object.itf) return &mix;
    return nullptr;
}

// Subtracting pointers counts whole records: the third slot gives 2. The player must be an element
// of slesPlayers.
int32_t SlesPlayerIndex(const SlesPlayer *player) {
    return (int32_t)(player - slesPlayers);
}

// Call with slesLock held. The null backend sets and clears `wake` under that lock, and its thread
// tests the player under it before waiting, so a change made before this broadcast cannot slip
// between the test and the wait.
static void WakeBackend(SlesPlayer *player) {
    if (player->wake) pthread_cond_broadcast(player->wake);
}

// ---- destruction ----

static void DestroyPlayer(SlesPlayer *player) {
    // Destruction has three steps: mark the player dead under the lock, close the backend without
    // it, then free the slot for reuse.
    pthread_mutex_lock(&slesLock);
    // From inside its own callback the backend cannot be closed (its thread is running the call).
    if (!player->object.live ||
        (player->inCallback && pthread_equal(player->callbackThread, pthread_self()))) {
        pthread_mutex_unlock(&slesLock);
        return;
    }
    // Kept in a local because the field is cleared before the lock is released. It is null for a
    // player that was not realized, and then there is no backend to close.
    const SlesDriver *driver = player->driver;
    // The player dies before its backend closes, so a backend thread that takes the lock in
    // between finds nothing to play and the drain functions return empty-handed.
    player->object.live = 0;
    player->object.realized = 0;
    player->playState = SL_PLAYSTATE_STOPPED;
    player->queueCount = 0;
    player->driver = nullptr;
    // `live` is already 0, so this flag alone keeps EngineCreateAudioPlayer from handing out the
    // slot while Close still works with the player and the output that belongs to its index.
    player->closing = 1;
    WakeBackend(player);
    pthread_mutex_unlock(&slesLock);
    // Must run unlocked: the null backend's Close takes slesLock itself and joins its thread,
    // which needs the lock to leave its loop. Holding it here would deadlock. The join also waits
    // for an application callback still running on that thread.
    if (driver) driver->Close(player);
    pthread_mutex_lock(&slesLock);
    player->closing = 0;
    pthread_mutex_unlock(&slesLock);
}

static void DestroyMix(SlesMix *mix) {
    // Players point at their mix, so they go before it. The lock is taken for each look at a slot
    // and dropped again because DestroyPlayer locks for itself and slesLock is not recursive.
    for (SlesPlayer &player : slesPlayers) {
        pthread_mutex_lock(&slesLock);
        bool attached = player.object.live && player.mix == mix;
        pthread_mutex_unlock(&slesLock);
        if (attached) DestroyPlayer(&player);
    }
    pthread_mutex_lock(&slesLock);
    mix->object.live = 0;
    mix->object.realized = 0;
    pthread_mutex_unlock(&slesLock);
}

static void DestroyEngine() {
    // Destroys from the top down: each live mix takes its players with it. Players need no loop of
    // their own, since one cannot be created without a mix.
    for (SlesMix &mix : slesMixes) {
        pthread_mutex_lock(&slesLock);
        bool live = mix.object.live;
        pthread_mutex_unlock(&slesLock);
        if (live) DestroyMix(&mix);
    }
    pthread_mutex_lock(&slesLock);
    slesEngine.object.live = 0;
    slesEngine.object.realized = 0;
    pthread_mutex_unlock(&slesLock);
}

// ---- object interface ----

static SLresult ObjectRealize(SLObjectItf self, SLboolean async) {
    // `async` has no effect: the work is done before the call returns, whatever the application
    // asked for.
    pthread_mutex_lock(&slesLock);
    SlesObject *object = FindObject(self);
    if (!object) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_PARAMETER_INVALID;
    }
    // Realizing twice is refused, so a realized player does not open a second backend over its
    // first.
    if (!object->live || object->realized) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    }
    // The engine and the mixes hold no output device, so for them realizing is only a flag that
    // later calls test.
    if (object->kind != SLES_KIND_PLAYER) {
        object->realized = 1;
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_SUCCESS;
    }
    SlesPlayer *player = (SlesPlayer *)object;
    // The lock is about to be released for the backend's Open. In that time another thread may
    // destroy this player and a new one may take the slot; the number tells the two apart.
    uint32_t generation = player->generation;
    pthread_mutex_unlock(&slesLock);

    // Open runs unlocked because a backend may need slesLock itself, as the null one does to set
    // `wake`. `realized` is still 0 meanwhile, so the play and queue calls refuse the player.
    const SlesDriver *driver = SlesOpenDriver(player);
    pthread_mutex_lock(&slesLock);
    // The address alone proves nothing after the gap. If the generation was 3 before Open and the
    // slot was destroyed and created again, it is now 4 and the opened backend must not be
    // attached to the newcomer.
    bool replaced = !object->live || object->realized || player->generation != generation;
    if (driver && !replaced) {
        player->driver = driver;
        object->realized = 1;
        lastDriverName = driver->name;
    }
    pthread_mutex_unlock(&slesLock);
    // No backend could be opened. The object stays live and unrealized, so the application may try
    // to realize it again.
    if (!driver) return SL_RESULT_RESOURCE_ERROR;
    if (replaced) {
        driver->Close(player);
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    }
    return SL_RESULT_SUCCESS;
}

static SLresult ObjectResume(SLObjectItf self, SLboolean async) {
    pthread_mutex_lock(&slesLock);
    SlesObject *object = FindObject(self);
    pthread_mutex_unlock(&slesLock);
    // Objects are never suspended, so there is nothing to resume.
    return object ? SL_RESULT_PRECONDITIONS_VIOLATED : SL_RESULT_PARAMETER_INVALID;
}

// Before realizing, this reports the unrealized state with success; a destroyed object gives a
// precondition error and leaves *state unwritten.
static SLresult ObjectGetState(SLObjectItf self, SLuint32 *state) {
    pthread_mutex_lock(&slesLock);
    SlesObject *object = FindObject(self);
    SLresult result = SL_RESULT_SUCCESS;
    if (!object || !state)
        result = SL_RESULT_PARAMETER_INVALID;
    else if (!object->live)
        result = SL_RESULT_PRECONDITIONS_VIOLATED;
    else
        *state = object->realized ? SL_OBJECT_STATE_REALIZED : SL_OBJECT_STATE_UNREALIZED;
    pthread_mutex_unlock(&slesLock);
    return result;
}

static SLresult ObjectGetInterface(SLObjectItf self, const SLInterfaceID iid, void *out) {
    pthread_mutex_lock(&slesLock);
    SlesObject *object = FindObject(self);
    SLresult result = SL_RESULT_SUCCESS;
    const void *itf = nullptr;
    // On each refusal below, `itf` stays null and the caller's handle is left unwritten.
    if (!object || !iid || !out) {
        result = SL_RESULT_PARAMETER_INVALID;
    } else if (!object->live || !object->realized) {
        // Even the object interface is given out only after realizing.
        result = SL_RESULT_PRECONDITIONS_VIOLATED;
    } else if (SameInterface(iid, SL_IID_OBJECT)) {
        // What is returned is the address of a field in the pool record, so asking again gives the
        // same handle, and nothing has to be released.
        itf = &object->itf;
    } else if (object->kind == SLES_KIND_ENGINE && SameInterface(iid, SL_IID_ENGINE)) {
        itf = &((SlesEngine *)object)->engineItf;
    } else if (object->kind == SLES_KIND_PLAYER && SameInterface(iid, SL_IID_PLAY)) {
        itf = &((SlesPlayer *)object)->playItf;
    } else if (object->kind == SLES_KIND_PLAYER && IsQueueInterface(iid) &&
               ((SlesPlayer *)object)->queueRequested) {
        // Reached only if the queue interface was listed at creation; a player created without it
        // answers that the feature is unsupported.
        itf = &((SlesPlayer *)object)->queueItf;
    } else {
        result = SL_RESULT_FEATURE_UNSUPPORTED;
    }
    if (itf) memcpy(out, &itf, sizeof itf); // out points at the caller's interface handle
    pthread_mutex_unlock(&slesLock);
    return result;
}

static SLresult ObjectRegisterCallback(SLObjectItf self, slObjectCallback callback, void *context) {
    pthread_mutex_lock(&slesLock);
    SlesObject *object = FindObject(self);
    SLresult result = SL_RESULT_SUCCESS;
    if (!object)
        result = SL_RESULT_PARAMETER_INVALID;
    else if (!object->live)
        result = SL_RESULT_PRECONDITIONS_VIOLATED;
    else {
        // Allowed before realizing, unlike the queue's registration, which needs a realized
        // player.
        object->callback = callback;
        object->callbackContext = context;
    }
    pthread_mutex_unlock(&slesLock);
    return result;
}

// Realizing finishes inside its own call, so there is no operation left to abort.
static void ObjectAbortAsyncOperation(SLObjectItf self) {}

// Priorities and loss of control matter only where objects compete for resources; ours never do.
static SLresult ObjectSetPriority(SLObjectItf self, SLint32 priority, SLboolean preemptable) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult ObjectGetPriority(SLObjectItf self, SLint32 *priority, SLboolean *preemptable) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult ObjectSetLossOfControlInterfaces(SLObjectItf self, SLint16 count, SLInterfaceID *ids,
                                                 SLboolean enabled) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static void ObjectDestroy(SLObjectItf self) {
    // The lock covers only the lookup. The functions called below lock for themselves, and
    // slesLock would deadlock if it were taken twice by one thread.
    pthread_mutex_lock(&slesLock);
    SlesObject *object = FindObject(self);
    bool live = object && object->live;
    pthread_mutex_unlock(&slesLock);
    // An unknown handle or a second Destroy does nothing.
    if (!live) return;
    // `kind` picks the cast. A slot keeps its kind for good once it has been used, since each pool
    // holds one type of object.
    switch (object->kind) {
        case SLES_KIND_ENGINE: DestroyEngine(); break;
        case SLES_KIND_MIX: DestroyMix((SlesMix *)object); break;
        case SLES_KIND_PLAYER: DestroyPlayer((SlesPlayer *)object); break;
    }
}

// Members in the order of the published interface.
static const SLObjectItf_ objectInterface = {
    ObjectRealize,          ObjectResume,
    ObjectGetState,         ObjectGetInterface,
    ObjectRegisterCallback, ObjectAbortAsyncOperation,
    ObjectDestroy,          ObjectSetPriority,
    ObjectGetPriority,      ObjectSetLossOfControlInterfaces,
};

// Call with slesLock held. Setting `live` is what claims the slot, so the caller must fill in the
// rest of the record before it unlocks. The callback fields are cleared because the slot may hold
// those of an earlier object.
static void InitObject(SlesObject *object, SlesObjectKind kind) {
    object->itf = &objectInterface;
    object->kind = (uint8_t)kind;
    object->live = 1;
    object->realized = 0;
    object->callback = nullptr;
    object->callbackContext = nullptr;
}

// Checks a requested interface list against what an object kind offers. required may be null only when
// nothing is requested.
static SLresult CheckInterfaces(SLuint32 count, const SLInterfaceID *ids, const SLboolean *required,
                                bool (*offered)(SLInterfaceID)) {
    // With count 0 both arrays may be null, and creation succeeds without asking for anything.
    if (count > 0 && (!ids || !required)) return SL_RESULT_PARAMETER_INVALID;
    for (SLuint32 i = 0; i < count; ++i) {
        if (!ids[i]) return SL_RESULT_PARAMETER_INVALID;
        // An interface that is not offered fails the creation only if it is required. A player
        // asked for SL_IID_VOLUME with required false is created, and ObjectGetInterface refuses
        // the volume later; with required true there is no player at all.
        if (required[i] && !offered(ids[i])) return SL_RESULT_FEATURE_UNSUPPORTED;
    }
    return SL_RESULT_SUCCESS;
}

// The three lists of offers must agree with the branches of ObjectGetInterface, or creation would
// promise an interface that cannot be fetched afterwards.
static bool EngineOffers(SLInterfaceID iid) {
    return SameInterface(iid, SL_IID_OBJECT) || SameInterface(iid, SL_IID_ENGINE);
}
static bool MixOffers(SLInterfaceID iid) {
    return SameInterface(iid, SL_IID_OBJECT);
}
static bool PlayerOffers(SLInterfaceID iid) {
    return SameInterface(iid, SL_IID_OBJECT) || SameInterface(iid, SL_IID_PLAY) || IsQueueInterface(iid);
}

// ---- engine interface ----

// defined with their procedures below
extern const SLPlayItf_ slesPlayInterface;
extern const SLAndroidSimpleBufferQueueItf_ slesQueueInterface;

// Call with slesLock held. A handle that is not the engine's gives false as well, so the creating
// calls report it as a failed precondition, not as an invalid parameter.
static bool EngineReady(SLEngineItf self) {
    return self == &slesEngine.engineItf && slesEngine.object.live && slesEngine.object.realized;
}

static SLresult EngineCreateOutputMix(SLEngineItf self, SLObjectItf *mixOut, SLuint32 count,
                                      const SLInterfaceID *ids, const SLboolean *required) {
    // The arguments are checked before locking because that touches no pool.
    if (!mixOut) return SL_RESULT_PARAMETER_INVALID;
    SLresult result = CheckInterfaces(count, ids, required, MixOffers);
    if (result != SL_RESULT_SUCCESS) return result;
    pthread_mutex_lock(&slesLock);
    if (!EngineReady(self)) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    }
    SlesMix *mix = nullptr;
    // Takes the first dead slot. With SLES_MIX_COUNT at 4, a fifth mix gets
    // SL_RESULT_MEMORY_FAILURE until one of the four is destroyed.
    for (SlesMix &candidate : slesMixes)
        if (!candidate.object.live) {
            mix = &candidate;
            break;
        }
    if (mix) {
        InitObject(&mix->object, SLES_KIND_MIX);
        *mixOut = &mix->object.itf;
    }
    pthread_mutex_unlock(&slesLock);
    return mix ? SL_RESULT_SUCCESS : SL_RESULT_MEMORY_FAILURE;
}

// The only source the layer plays: 16-bit little-endian stereo PCM at 44.1 kHz.
static bool FormatSupported(const SLDataFormat_PCM *format) {
    // The rest of the layer counts on this shape: two channels of 16 bits make the 4 bytes of
    // SLES_FRAME_BYTES, and the null backend derives its timing from 4 bytes at 44100 frames a
    // second. OpenSL ES gives sampling rates in millihertz, so a plain 44100 in samplesPerSec is
    // refused.
    return format->formatType == SL_DATAFORMAT_PCM && format->numChannels == 2 &&
           format->samplesPerSec == SL_SAMPLINGRATE_44_1 &&
           format->bitsPerSample == SL_PCMSAMPLEFORMAT_FIXED_16 &&
           format->containerSize == SL_PCMSAMPLEFORMAT_FIXED_16 &&
           format->channelMask == (SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT) &&
           format->endianness == SL_BYTEORDER_LITTLEENDIAN;
}

static SLresult EngineCreateAudioPlayer(SLEngineItf self, SLObjectItf *playerOut, SLDataSource *source,
                                        SLDataSink *sink, SLuint32 count, const SLInterfaceID *ids,
                                        const SLboolean *required) {
    if (!playerOut || !source || !sink || !source->pLocator || !source->pFormat || !sink->pLocator)
        return SL_RESULT_PARAMETER_INVALID;
    SLresult result = CheckInterfaces(count, ids, required, PlayerOffers);
    if (result != SL_RESULT_SUCCESS) return result;

    // A locator starts with its type, so the first word is read before the pointer is cast to a
    // particular struct.
    SLuint32 sourceKind = *(const SLuint32 *)source->pLocator;
    if (sourceKind != SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE && sourceKind != SL_DATALOCATOR_BUFFERQUEUE)
        return SL_RESULT_CONTENT_UNSUPPORTED;
    // Both accepted queue locators hold the type followed by the buffer count, so one cast serves
    // for either.
    SLuint32 buffers = ((const SLDataLocator_AndroidSimpleBufferQueue *)source->pLocator)->numBuffers;
    // The entries live in a fixed array, so the count must be from 1 to SLES_QUEUE_CAPACITY: 16 is
    // accepted, 17 refused.
    if (buffers < 1 || buffers > SLES_QUEUE_CAPACITY) return SL_RESULT_PARAMETER_INVALID;
    // The format's type is also its first word and is tested before the other PCM fields are read.
    if (*(const SLuint32 *)source->pFormat != SL_DATAFORMAT_PCM ||
        !FormatSupported((const SLDataFormat_PCM *)source->pFormat))
        return SL_RESULT_CONTENT_UNSUPPORTED;
    // Only the sink's locator matters; its format is ignored.
    const SLDataLocator_OutputMix *output = (const SLDataLocator_OutputMix *)sink->pLocator;
    if (output->locatorType != SL_DATALOCATOR_OUTPUTMIX) return SL_RESULT_CONTENT_UNSUPPORTED;

    pthread_mutex_lock(&slesLock);
    SlesMix *mix = MixOfHandle(output->outputMix);
    // A known mix must be realized before a player can be attached to it. A handle that names no
    // mix passes this test and is reported as an invalid parameter below.
    if (!EngineReady(self) || (mix && (!mix->object.live || !mix->object.realized))) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    }
    if (!mix) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_PARAMETER_INVALID;
    }
    SlesPlayer *player = nullptr;
    // A slot whose backend is still closing is passed over although its player is dead. If that
    // leaves none, the creation fails instead of waiting.
    for (SlesPlayer &candidate : slesPlayers)
        if (!candidate.object.live && !candidate.closing) {
            player = &candidate;
            break;
        }
    if (!player) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_MEMORY_FAILURE;
    }
    InitObject(&player->object, SLES_KIND_PLAYER);
    player->playItf = &slesPlayInterface;
    player->queueItf = &slesQueueInterface;
    player->queueRequested = 0;
    // Listing the queue interface is enough, even as not required. CheckInterfaces has already
    // made sure that `ids` is not null when count is above 0.
    for (SLuint32 i = 0; i < count; ++i)
        if (IsQueueInterface(ids[i])) player->queueRequested = 1;
    player->mix = mix;
    player->playState = SL_PLAYSTATE_STOPPED;
    player->capacity = buffers;
    player->queueHead = 0;
    player->queueCount = 0;
    player->playedCount = 0;
    player->callback = nullptr;
    player->callbackContext = nullptr;
    player->driver = nullptr;
    // Increases with each creation in the slot and is not reset by destruction, so code that
    // released the lock can tell that its player has been replaced.
    player->generation++;
    // A callback of the slot's previous player may still be returning; CompleteHead sees the new
    // generation and leaves this flag to the new player.
    player->inCallback = 0;
    player->pumping = 0;
    *playerOut = &player->object.itf;
    pthread_mutex_unlock(&slesLock);
    return SL_RESULT_SUCCESS;
}

// ---- what the engine does not make ----

static SLresult EngineCreateDevice(SLEngineItf self, SLObjectItf *device, SLuint32 deviceID, SLuint32 count,
                                   const SLInterfaceID *ids, const SLboolean *required) {
    // Stands in two places of engineInterface, for LED and vibra devices, whose creating functions
    // have the same signature. Like the other refusals here, it checks no handle and leaves the
    // output parameters unwritten.
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineCreateAudioRecorder(SLEngineItf self, SLObjectItf *recorder, SLDataSource *source,
                                          SLDataSink *sink, SLuint32 count, const SLInterfaceID *ids,
                                          const SLboolean *required) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineCreateMidiPlayer(SLEngineItf self, SLObjectItf *player, SLDataSource *midi,
                                       SLDataSource *bank, SLDataSink *output, SLDataSink *vibra,
                                       SLDataSink *leds, SLuint32 count, const SLInterfaceID *ids,
                                       const SLboolean *required) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineCreateGroupObject(SLEngineItf self, SLObjectItf *object, SLuint32 count,
                                        const SLInterfaceID *ids, const SLboolean *required) {
    // Serves for both the listener and the 3D group, which also share a signature.
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineCreateMetadataExtractor(SLEngineItf self, SLObjectItf *extractor, SLDataSource *source,
                                              SLuint32 count, const SLInterfaceID *ids,
                                              const SLboolean *required) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineCreateExtensionObject(SLEngineItf self, SLObjectItf *object, void *parameters,
                                            SLuint32 objectID, SLuint32 count, const SLInterfaceID *ids,
                                            const SLboolean *required) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineQueryNumSupportedInterfaces(SLEngineItf self, SLuint32 objectID, SLuint32 *count) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineQuerySupportedInterfaces(SLEngineItf self, SLuint32 objectID, SLuint32 index,
                                               SLInterfaceID *iid) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineQueryNumSupportedExtensions(SLEngineItf self, SLuint32 *count) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineQuerySupportedExtension(SLEngineItf self, SLuint32 index, SLchar *name,
                                              SLint16 *length) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult EngineIsExtensionSupported(SLEngineItf self, const SLchar *name, SLboolean *supported) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

// Members in the order of the published interface.
static const SLEngineItf_ engineInterface = {
    EngineCreateDevice,                // CreateLEDDevice
    EngineCreateDevice,                // CreateVibraDevice
    EngineCreateAudioPlayer,           // CreateAudioPlayer
    EngineCreateAudioRecorder,         // CreateAudioRecorder
    EngineCreateMidiPlayer,            // CreateMidiPlayer
    EngineCreateGroupObject,           // CreateListener
    EngineCreateGroupObject,           // Create3DGroup
    EngineCreateOutputMix,             // CreateOutputMix
    EngineCreateMetadataExtractor,     // CreateMetadataExtractor
    EngineCreateExtensionObject,       // CreateExtensionObject
    EngineQueryNumSupportedInterfaces, // QueryNumSupportedInterfaces
    EngineQuerySupportedInterfaces,    // QuerySupportedInterfaces
    EngineQueryNumSupportedExtensions, // QueryNumSupportedExtensions
    EngineQuerySupportedExtension,     // QuerySupportedExtension
    EngineIsExtensionSupported,        // IsExtensionSupported
};

// The interfaces slCreateEngine can give the engine object.
static const SLInterfaceID *EngineInterfaceList(SLuint32 *count) {
    // Static, so the returned pointer stays valid after the call. The entries must match what
    // EngineOffers accepts.
    static SLInterfaceID list[2];
    list[0] = SL_IID_OBJECT;
    list[1] = SL_IID_ENGINE;
    *count = 2;
    return list;
}

SLresult slQueryNumSupportedEngineInterfaces(SLuint32 *count) {
    if (!count) return SL_RESULT_PARAMETER_INVALID;
    // Called for the count alone; the returned list is not needed.
    EngineInterfaceList(count);
    return SL_RESULT_SUCCESS;
}

SLresult slQuerySupportedEngineInterfaces(SLuint32 index, SLInterfaceID *iid) {
    SLuint32 count = 0;
    const SLInterfaceID *list = EngineInterfaceList(&count);
    // Valid indices are 0 and 1.
    if (!iid || index >= count) return SL_RESULT_PARAMETER_INVALID;
    *iid = list[index];
    return SL_RESULT_SUCCESS;
}

SLresult slCreateEngine(SLObjectItf *engineOut, SLuint32 optionCount, const SLEngineOption *options,
                        SLuint32 count, const SLInterfaceID *ids, const SLboolean *required) {
    if (!engineOut || (optionCount > 0 && !options)) return SL_RESULT_PARAMETER_INVALID;
    // Both options are accepted without looking at their value: the layer takes its lock either
    // way. Any other option fails the call.
    for (SLuint32 i = 0; i < optionCount; ++i)
        if (options[i].feature != SL_ENGINEOPTION_THREADSAFE &&
            options[i].feature != SL_ENGINEOPTION_LOSSOFCONTROL)
            return SL_RESULT_PARAMETER_INVALID;
    SLresult result = CheckInterfaces(count, ids, required, EngineOffers);
    if (result != SL_RESULT_SUCCESS) return result;
    pthread_mutex_lock(&slesLock);
    // There is a single engine record, so a second engine is refused while the first is live.
    // After Destroy a new one can be created in the same place.
    if (slesEngine.object.live) {
        pthread_mutex_unlock(&slesLock);
        return SL_RESULT_RESOURCE_ERROR;
    }
    InitObject(&slesEngine.object, SLES_KIND_ENGINE);
    slesEngine.engineItf = &engineInterface;
    *engineOut = &slesEngine.object.itf;
    pthread_mutex_unlock(&slesLock);
    return SL_RESULT_SUCCESS;
}

// ---- play interface ----

static SLresult PlaySetPlayState(SLPlayItf self, SLuint32 state) {
    if (state != SL_PLAYSTATE_STOPPED && state != SL_PLAYSTATE_PAUSED && state != SL_PLAYSTATE_PLAYING)
        return SL_RESULT_PARAMETER_INVALID;
    pthread_mutex_lock(&slesLock);
    SlesPlayer *player = PlayerOfPlay(self);
    if (!player || !player->object.live || !player->object.realized) {
        pthread_mutex_unlock(&slesLock);
        // The lock is already released, but this only tests whether a slot was found and does not
        // read the player.
        return player ? SL_RESULT_PRECONDITIONS_VIOLATED : SL_RESULT_PARAMETER_INVALID;
    }
    // Needed after unlocking to tell a real change of state from a repeated one.
    uint32_t previous = player->playState;
    player->playState = state;
    // Pausing keeps the queue and the head buffer's consumed count, so SlesReadQueued goes on in
    // the middle of a buffer. Stopping runs no callback for the dropped buffers and leaves
    // playedCount alone. It empties the queue even if the player was stopped already, so buffers
    // enqueued before playing are lost by setting stopped again.
    if (state == SL_PLAYSTATE_STOPPED) {
        // stopping gives every queued buffer back unplayed
        player->queueCount = 0;
        player->queueHead = 0;
    }
    // Read under the lock; a realized player has a driver.
    const SlesDriver *driver = player->driver;
    // A waiting backend thread must look at the new state; the null backend relies on this alone,
    // as its Start and Stop do nothing.
    WakeBackend(player);
    pthread_mutex_unlock(&slesLock);
    // Start and Stop are called only when the player enters or leaves the playing state: playing
    // to playing calls neither, and neither does paused to stopped.
    if (state == SL_PLAYSTATE_PLAYING && previous != SL_PLAYSTATE_PLAYING) driver->Start(player);
    if (state != SL_PLAYSTATE_PLAYING && previous == SL_PLAYSTATE_PLAYING) driver->Stop(player);
    return SL_RESULT_SUCCESS;
}

// Reports the state last set. A player whose queue has run empty still counts as playing and goes
// on with the next buffer enqueued.
static SLresult PlayGetPlayState(SLPlayItf self, SLuint32 *state) {
    pthread_mutex_lock(&slesLock);
    SlesPlayer *player = PlayerOfPlay(self);
    SLresult result = SL_RESULT_SUCCESS;
    if (!player || !state)
        result = SL_RESULT_PARAMETER_INVALID;
    else if (!player->object.live || !player->object.realized)
        result = SL_RESULT_PRECONDITIONS_VIOLATED;
    else
        *state = player->playState;
    pthread_mutex_unlock(&slesLock);
    return result;
}

// Positions, markers and play events: the layer reports none.
static SLresult PlayGetTime(SLPlayItf self, SLmillisecond *msec) {
    // Fills four places of slesPlayInterface: duration, position, marker position and update
    // period. The caller's value is left unwritten.
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult PlaySetTime(SLPlayItf self, SLmillisecond msec) {
    // Shared by the marker position and the update period, which take the same parameters.
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult PlayRegisterCallback(SLPlayItf self, slPlayCallback callback, void *context) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult PlaySetCallbackEventsMask(SLPlayItf self, SLuint32 flags) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult PlayGetCallbackEventsMask(SLPlayItf self, SLuint32 *flags) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

static SLresult PlayClearMarkerPosition(SLPlayItf self) {
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

// Members in the order of the published interface.
const SLPlayItf_ slesPlayInterface = {
    PlaySetPlayState,          // SetPlayState
    PlayGetPlayState,          // GetPlayState
    PlayGetTime,               // GetDuration
    PlayGetTime,               // GetPosition
    PlayRegisterCallback,      // RegisterCallback
    PlaySetCallbackEventsMask, // SetCallbackEventsMask
    PlayGetCallbackEventsMask, // GetCallbackEventsMask
    PlaySetTime,               // SetMarkerPosition
    PlayClearMarkerPosition,   // ClearMarkerPosition
    PlayGetTime,               // GetMarkerPosition
    PlaySetTime,               // SetPositionUpdatePeriod
    PlayGetTime,               // GetPositionUpdatePeriod
};

// ---- buffer queue interface ----

// Finds the player of a queue handle and checks it can be used; the lock is held on success.
static SLresult LockQueue(SLAndroidSimpleBufferQueueItf self, SlesPlayer **out) {
    // On failure the lock has been released again and *out may be null, so callers must return at
    // once; on success they must unlock.
    pthread_mutex_lock(&slesLock);
    SlesPlayer *player = PlayerOfQueue(self);
    SLresult result = SL_RESULT_SUCCESS;
    if (!player)
        result = SL_RESULT_PARAMETER_INVALID;
    else if (!player->object.live || !player->object.realized || !player->queueRequested)
        result = SL_RESULT_PRECONDITIONS_VIOLATED;
    if (result != SL_RESULT_SUCCESS) pthread_mutex_unlock(&slesLock);
    *out = player;
    return result;
}

// Works in each play state, so an application can fill the queue before it starts playing, and
// from inside the queue callback, which runs unlocked.
static SLresult QueueEnqueue(SLAndroidSimpleBufferQueueItf self, const void *buffer, SLuint32 size) {
    if (!buffer || size == 0) return SL_RESULT_PARAMETER_INVALID;
    SlesPlayer *player;
    SLresult result = LockQueue(self, &player);
    if (result != SL_RESULT_SUCCESS) return result;
    // The buffer now playing counts too, because it stays in the queue until it is finished.
    if (player->queueCount >= player->capacity) {
        result = SL_RESULT_BUFFER_INSUFFICIENT;
    } else {
        // The ring wraps at the size of the array, not at the player's capacity: with head 14 and
        // 3 buffers waiting, the new one goes to slot 17 % 16 = 1. Since capacity is at most 16, a
        // free slot is certain here and no waiting entry is overwritten.
        SlesQueueEntry &entry = player->queue[(player->queueHead + player->queueCount) % SLES_QUEUE_CAPACITY];
        entry.data = (const uint8_t *)buffer;
        entry.size = size;
        entry.consumed = 0;
        player->queueCount++;
        // The null backend's thread sleeps while the queue is empty and would not notice the
        // buffer without this.
        WakeBackend(player);
    }
    pthread_mutex_unlock(&slesLock);
    return result;
}

static SLresult QueueClear(SLAndroidSimpleBufferQueueItf self) {
    SlesPlayer *player;
    SLresult result = LockQueue(self, &player);
    if (result != SL_RESULT_SUCCESS) return result;
    // Drops the waiting buffers without callbacks and leaves the play state as it is. Unlike
    // stopping, it also restarts the count of played buffers.
    player->queueCount = 0;
    player->queueHead = 0;
    player->playedCount = 0;
    WakeBackend(player);
    pthread_mutex_unlock(&slesLock);
    return SL_RESULT_SUCCESS;
}

static SLresult QueueGetState(SLAndroidSimpleBufferQueueItf self, SLAndroidSimpleBufferQueueState *state) {
    if (!state) return SL_RESULT_PARAMETER_INVALID;
    SlesPlayer *player;
    SLresult result = LockQueue(self, &player);
    if (result != SL_RESULT_SUCCESS) return result;
    // Includes a head buffer that has been played in part.
    state->count = player->queueCount;
    state->index = player->playedCount;
    pthread_mutex_unlock(&slesLock);
    return SL_RESULT_SUCCESS;
}

static SLresult QueueRegisterCallback(SLAndroidSimpleBufferQueueItf self,
                                      slAndroidSimpleBufferQueueCallback callback, void *context) {
    SlesPlayer *player;
    SLresult result = LockQueue(self, &player);
    if (result != SL_RESULT_SUCCESS) return result;
    if (player->playState != SL_PLAYSTATE_STOPPED) {
        result = SL_RESULT_PRECONDITIONS_VIOLATED;
    } else {
        // Both fields change under one lock, so CompleteHead cannot pair the new function with the
        // old context. A null callback is allowed and turns the notification off.
        player->callback = callback;
        player->callbackContext = context;
    }
    pthread_mutex_unlock(&slesLock);
    return result;
}

const SLAndroidSimpleBufferQueueItf_ slesQueueInterface = {QueueEnqueue, QueueClear, QueueGetState,
                                                           QueueRegisterCallback};

// ---- draining, for the backends ----

static bool Playing(const SlesPlayer *player) {
    // Call with slesLock held; the answer holds only until the lock is released.
    return player->object.live && player->object.realized && player->playState == SL_PLAYSTATE_PLAYING;
}

// Removes the finished head buffer and runs the application's callback with the lock released.
// Called and returns with slesLock held.
static void CompleteHead(SlesPlayer *player) {
    // The head leaves the queue before the callback runs, so the callback finds room even if the
    // queue was full: with capacity 2 and two buffers waiting, the count falls to 1 and one
    // Enqueue succeeds.
    player->queueHead = (player->queueHead + 1) % SLES_QUEUE_CAPACITY;
    player->queueCount--;
    player->playedCount++;
    // Function, context and generation are copied while the lock is held, because the fields may
    // change as soon as it is released.
    slAndroidSimpleBufferQueueCallback callback = player->callback;
    if (!callback) return;
    void *context = player->callbackContext;
    uint32_t generation = player->generation;
    // Together with the thread id, this lets DestroyPlayer recognize a call made from inside the
    // player's own callback.
    player->inCallback = 1;
    player->callbackThread = pthread_self();
    pthread_mutex_unlock(&slesLock);
    callback(&player->queueItf, context);
    pthread_mutex_lock(&slesLock);
    // If the slot holds a newer player by now, the flag belongs to it and may be set for a
    // callback of its own, so it is left alone.
    if (player->generation == generation) player->inCallback = 0;
}

// Returns less than was asked for when the queue runs dry or playing ends; the rest of dest is
// left unwritten, so the backend must deal with it.
uint32_t SlesReadQueued(SlesPlayer *player, uint8_t *dest, uint32_t bytes) {
    uint32_t done = 0;
    pthread_mutex_lock(&slesLock);
    // Tested again on each pass because CompleteHead lets go of the lock: the callback may have
    // enqueued, cleared, paused or stopped in the meantime.
    while (done < bytes && Playing(player) && player->queueCount > 0) {
        SlesQueueEntry &entry = player->queue[player->queueHead];
        uint32_t n = entry.size - entry.consumed;
        // One request may span several buffers. For 1000 bytes with 600 left in the head and 800
        // in the next, the first pass copies 600 and completes the head, the second copies 400 and
        // leaves 400 for the next call.
        if (n > bytes - done) n = bytes - done;
        // Copied with the lock held, so the application cannot take the buffer back through Clear
        // or a stop in the middle of the copy.
        memcpy(dest + done, entry.data + entry.consumed, n);
        entry.consumed += n;
        done += n;
        if (entry.consumed == entry.size) CompleteHead(player);
    }
    pthread_mutex_unlock(&slesLock);
    return done;
}

// Counts what is left, not the full size: a buffer of 4096 bytes of which 1024 were read gives
// 3072. The value is a snapshot, and the head may change as soon as the call returns.
uint32_t SlesHeadBytes(SlesPlayer *player) {
    pthread_mutex_lock(&slesLock);
    uint32_t bytes = 0;
    if (Playing(player) && player->queueCount > 0) {
        const SlesQueueEntry &entry = player->queue[player->queueHead];
        bytes = entry.size - entry.consumed;
    }
    pthread_mutex_unlock(&slesLock);
    return bytes;
}

// Completes at most one buffer. The null backend calls it without a sink once the buffer's playing
// time has passed, just to remove it and run the callback.
bool SlesPlayHead(SlesPlayer *player, QuillPumpSink sink, void *user) {
    pthread_mutex_lock(&slesLock);
    if (!Playing(player) || player->queueCount == 0) {
        pthread_mutex_unlock(&slesLock);
        return false;
    }
    SlesQueueEntry &entry = player->queue[player->queueHead];
    // Starts after the bytes already read, so a sink receives only the part that has not been
    // handed out.
    const uint8_t *data = entry.data + entry.consumed;
    uint32_t bytes = entry.size - entry.consumed;
    uint32_t generation = player->generation;
    // Set before the lock is released, so SlesHeadBytes reports nothing left of this buffer while
    // the sink runs.
    entry.consumed = entry.size;
    if (sink) {
        // the sink is the host's code: it runs unlocked, and the buffer stays queued (so untouched) meanwhile
        pthread_mutex_unlock(&slesLock);
        sink(data, bytes, user);
        pthread_mutex_lock(&slesLock);
        // While the sink ran, the player may have been destroyed or replaced, or its queue emptied
        // or refilled. The buffer is recognized by its end address: for 4096 bytes with 1024
        // consumed, data is base + 1024 and bytes is 3072, which again makes base + 4096. If the
        // head is a different one, nothing is completed and no callback runs, although the sink
        // has had the data.
        if (player->generation != generation || !player->object.live || player->queueCount == 0 ||
            player->queue[player->queueHead].data + player->queue[player->queueHead].size != data + bytes) {
            pthread_mutex_unlock(&slesLock);
            return false;
        }
    }
    // Without a sink the lock was held all along, so the head is still the one tested at the top.
    CompleteHead(player);
    pthread_mutex_unlock(&slesLock);
    return true;
}

// Goes on naming the backend after its player has been destroyed, until another player is
// realized.
const char *QuillAudioDriverName(void) {
    pthread_mutex_lock(&slesLock);
    const char *name = lastDriverName;
    pthread_mutex_unlock(&slesLock);
    return name;
}
