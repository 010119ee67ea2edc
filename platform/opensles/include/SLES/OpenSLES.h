// The OpenSL ES interface of our audio layer: the object model (create, realize, get an interface,
// destroy), the engine, the output mix and the audio player's play interface. Only what a game that
// streams PCM through a buffer queue needs is here; every misuse returns a result code.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Keeps the marked names exported even when the layer is built with hidden visibility as the
// default.
#define SL_API __attribute__((visibility("default")))

typedef int8_t SLint8;
typedef uint8_t SLuint8;
typedef int16_t SLint16;
typedef uint16_t SLuint16;
typedef int32_t SLint32;
typedef uint32_t SLuint32;
// A full 32-bit integer, not a C++ bool, so arrays of these flags have four-byte elements.
typedef SLuint32 SLboolean;
typedef SLuint32 SLresult;
// Hundredths of a decibel, signed: -600 means 6 dB quieter.
typedef SLint16 SLmillibel;
typedef SLuint32 SLmillisecond;
typedef SLuint32 SLmilliHertz;
typedef SLuint8 SLchar;

#define SL_BOOLEAN_FALSE ((SLboolean)0x00000000)
#define SL_BOOLEAN_TRUE ((SLboolean)0x00000001)

// ---- result codes ----
#define SL_RESULT_SUCCESS ((SLresult)0x00000000)
// Also the answer to a call through a destroyed object, whose memory stays valid in the layer's
// static pools.
#define SL_RESULT_PRECONDITIONS_VIOLATED ((SLresult)0x00000001)
#define SL_RESULT_PARAMETER_INVALID ((SLresult)0x00000002)
#define SL_RESULT_MEMORY_FAILURE ((SLresult)0x00000003)
#define SL_RESULT_RESOURCE_ERROR ((SLresult)0x00000004)
#define SL_RESULT_RESOURCE_LOST ((SLresult)0x00000005)
#define SL_RESULT_IO_ERROR ((SLresult)0x00000006)
#define SL_RESULT_BUFFER_INSUFFICIENT ((SLresult)0x00000007)
#define SL_RESULT_CONTENT_CORRUPTED ((SLresult)0x00000008)
#define SL_RESULT_CONTENT_UNSUPPORTED ((SLresult)0x00000009)
#define SL_RESULT_CONTENT_NOT_FOUND ((SLresult)0x0000000A)
#define SL_RESULT_PERMISSION_DENIED ((SLresult)0x0000000B)
#define SL_RESULT_FEATURE_UNSUPPORTED ((SLresult)0x0000000C)
#define SL_RESULT_INTERNAL_ERROR ((SLresult)0x0000000D)
#define SL_RESULT_UNKNOWN_ERROR ((SLresult)0x0000000E)
#define SL_RESULT_OPERATION_ABORTED ((SLresult)0x0000000F)
#define SL_RESULT_CONTROL_LOST ((SLresult)0x00000010)

// ---- interface identifiers ----
struct SLInterfaceID_ {
    // The fields add up to 4 + 2 + 2 + 2 + 6 = 16 bytes with no padding between them.
    SLuint32 time_low;
    SLuint16 time_mid;
    SLuint16 time_hi_and_version;
    SLuint16 clock_seq;
    SLuint8 node[6];
};
// An identifier is passed around as the address of a constant record, not as the record itself.
typedef const struct SLInterfaceID_ *SLInterfaceID;

// Only declared here; the layer must define each of them exactly once.
extern SL_API const SLInterfaceID SL_IID_NULL;
extern SL_API const SLInterfaceID SL_IID_OBJECT;
extern SL_API const SLInterfaceID SL_IID_ENGINE;
extern SL_API const SLInterfaceID SL_IID_PLAY;
extern SL_API const SLInterfaceID SL_IID_BUFFERQUEUE;
extern SL_API const SLInterfaceID SL_IID_VOLUME;

// ---- object states ----
#define SL_OBJECT_STATE_UNREALIZED ((SLuint32)0x00000001)
// A new object starts unrealized, and in OpenSL ES its other interfaces become usable only after
// Realize succeeds.
#define SL_OBJECT_STATE_REALIZED ((SLuint32)0x00000002)
#define SL_OBJECT_STATE_SUSPENDED ((SLuint32)0x00000003)

// ---- data locators and formats ----
#define SL_DATALOCATOR_URI ((SLuint32)0x00000001)
#define SL_DATALOCATOR_ADDRESS ((SLuint32)0x00000002)
#define SL_DATALOCATOR_IODEVICE ((SLuint32)0x00000003)
#define SL_DATALOCATOR_OUTPUTMIX ((SLuint32)0x00000004)
// Separate from the Android simple buffer queue's locator, which has its own value in
// OpenSLES_Android.h.
#define SL_DATALOCATOR_BUFFERQUEUE ((SLuint32)0x00000006)

#define SL_DATAFORMAT_MIME ((SLuint32)0x00000001)
#define SL_DATAFORMAT_PCM ((SLuint32)0x00000002)

// Rates are in milliHertz: 44100 Hz is 44100 * 1000 = 44100000. A plain 44100 in a format record
// would mean 44.1 Hz.
#define SL_SAMPLINGRATE_8 ((SLuint32)8000000)
#define SL_SAMPLINGRATE_11_025 ((SLuint32)11025000)
#define SL_SAMPLINGRATE_22_05 ((SLuint32)22050000)
#define SL_SAMPLINGRATE_44_1 ((SLuint32)44100000)
#define SL_SAMPLINGRATE_48 ((SLuint32)48000000)

// The value is the bit count itself: 0x0010 is 16.
#define SL_PCMSAMPLEFORMAT_FIXED_8 ((SLuint16)0x0008)
#define SL_PCMSAMPLEFORMAT_FIXED_16 ((SLuint16)0x0010)
#define SL_PCMSAMPLEFORMAT_FIXED_32 ((SLuint16)0x0020)

// Speakers are single bits to be combined: left and right together give 1 | 2 = 3.
#define SL_SPEAKER_FRONT_LEFT ((SLuint32)0x00000001)
#define SL_SPEAKER_FRONT_RIGHT ((SLuint32)0x00000002)
#define SL_SPEAKER_FRONT_CENTER ((SLuint32)0x00000004)

#define SL_BYTEORDER_BIGENDIAN ((SLuint32)0x00000001)
#define SL_BYTEORDER_LITTLEENDIAN ((SLuint32)0x00000002)

// For 44.1 kHz 16-bit stereo: 2 channels, 16 bits in a 16-bit container, channel mask 3,
// little-endian. One sample frame then takes 2 * 16 / 8 = 4 bytes, the frame size the layer works
// with.
typedef struct SLDataFormat_PCM_ {
    SLuint32 formatType; // SL_DATAFORMAT_PCM
    SLuint32 numChannels;
    SLuint32 samplesPerSec; // in milliHertz: SL_SAMPLINGRATE_44_1
    SLuint32 bitsPerSample;
    // Bits each sample occupies in memory, which can exceed bitsPerSample when samples are padded.
    SLuint32 containerSize;
    SLuint32 channelMask;
    SLuint32 endianness;
} SLDataFormat_PCM;

typedef struct SLDataSource_ {
    // The untyped pointer works because every locator record begins with its type: the reader
    // looks at that first 32-bit field before choosing which record to read.
    void *pLocator; // points at a record whose first field is the locator type
    void *pFormat;  // points at a record whose first field is the format type
} SLDataSource;

typedef struct SLDataSink_ {
    void *pLocator;
    void *pFormat;
} SLDataSink;

// Declared ahead of its definition because the handle type, the output mix locator and the
// callback all need it first.
struct SLObjectItf_;
// A handle points at a pointer to a constant function table, so calls go through two levels and
// pass the handle again: (*object)->Realize(object, SL_BOOLEAN_FALSE). In the layer that pointer
// is the first field of the object's record.
typedef const struct SLObjectItf_ *const *SLObjectItf;

typedef struct SLDataLocator_OutputMix_ {
    SLuint32 locatorType; // SL_DATALOCATOR_OUTPUTMIX
    SLObjectItf outputMix;
} SLDataLocator_OutputMix;

typedef struct SLDataLocator_BufferQueue_ {
    SLuint32 locatorType; // SL_DATALOCATOR_BUFFERQUEUE
    SLuint32 numBuffers;
} SLDataLocator_BufferQueue;

// ---- object interface ----
typedef void (*slObjectCallback)(SLObjectItf caller, const void *pContext, SLuint32 event, SLresult result,
                                 SLuint32 param, void *pInterface);

// The order of the entries is part of the binary interface: code already compiled against this
// table calls by position, so moving or inserting an entry would send its calls to the wrong
// function.
struct SLObjectItf_ {
    // Realizes the object; async is accepted but realizing always completes before the call returns.
    SLresult (*Realize)(SLObjectItf self, SLboolean async);
    SLresult (*Resume)(SLObjectItf self, SLboolean async);
    SLresult (*GetState)(SLObjectItf self, SLuint32 *pState);
    // pInterface is really the address of the caller's interface variable: for SL_IID_PLAY, pass
    // the address of an SLPlayItf. The void pointer hides a wrong type from the compiler.
    SLresult (*GetInterface)(SLObjectItf self, const SLInterfaceID iid, void *pInterface);
    // The layer stores the callback but does not call it, because realizing finishes before
    // Realize returns.
    SLresult (*RegisterCallback)(SLObjectItf self, slObjectCallback callback, void *pContext);
    void (*AbortAsyncOperation)(SLObjectItf self);
    // The handle's memory outlives this call, but the object is dead, and interfaces obtained from
    // it must not be used afterwards.
    void (*Destroy)(SLObjectItf self);
};

// ---- engine ----
#define SL_ENGINEOPTION_THREADSAFE ((SLuint32)0x00000001)
#define SL_ENGINEOPTION_LOSSOFCONTROL ((SLuint32)0x00000002)

typedef struct SLEngineOption_ {
    SLuint32 feature;
    SLuint32 data;
} SLEngineOption;

struct SLEngineItf_;
typedef const struct SLEngineItf_ *const *SLEngineItf;

struct SLEngineItf_ {
    // pInterfaceIds and pInterfaceRequired are parallel arrays of numInterfaces entries: flag i
    // says whether creation must fail if interface i is unavailable. The buffer-queue interface
    // has to be requested here for the player to offer it.
    SLresult (*CreateAudioPlayer)(SLEngineItf self, SLObjectItf *pPlayer, SLDataSource *pAudioSrc,
                                  SLDataSink *pAudioSnk, SLuint32 numInterfaces,
                                  const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    SLresult (*CreateOutputMix)(SLEngineItf self, SLObjectItf *pMix, SLuint32 numInterfaces,
                                const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
};

// ---- play interface ----
#define SL_PLAYSTATE_STOPPED ((SLuint32)0x00000001)
// Pausing keeps the playback position, while stopping returns it to the start.
#define SL_PLAYSTATE_PAUSED ((SLuint32)0x00000002)
#define SL_PLAYSTATE_PLAYING ((SLuint32)0x00000003)

struct SLPlayItf_;
typedef const struct SLPlayItf_ *const *SLPlayItf;

// Reached through GetInterface on a player. Only the playing state lets the layer's backends take
// PCM from the queue.
struct SLPlayItf_ {
    SLresult (*SetPlayState)(SLPlayItf self, SLuint32 state);
    SLresult (*GetPlayState)(SLPlayItf self, SLuint32 *pState);
};

// Creates the one engine object of the process; a second engine while one exists is a resource error.
SL_API SLresult slCreateEngine(SLObjectItf *pEngine, SLuint32 numOptions,
                               const SLEngineOption *pEngineOptions, SLuint32 numInterfaces,
                               const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);

#ifdef __cplusplus
}
#endif
