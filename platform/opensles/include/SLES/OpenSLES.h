// The OpenSL ES 1.0.1 interface of our audio layer: the object model (create, realize, get an
// interface, destroy), the engine, the output mix, the audio player's play interface, the buffer
// queue and the volume interface. Every interface declared here has all of its members, in the
// order and with the signatures of the published interface, and the structures and constants have
// the published layouts and values: code built against the platform's own headers calls the same
// slots of our layer as code built against these. What the layer does not implement answers
// SL_RESULT_FEATURE_UNSUPPORTED; every misuse returns a result code.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Keeps the marked symbols exported even when the library is built with hidden visibility by
// default. SLAPIENTRY is empty because the platform's ordinary C calling convention is used.
#define SL_API __attribute__((visibility("default")))
#define SLAPIENTRY

// ---- basic types ----
typedef int8_t SLint8;
typedef uint8_t SLuint8;
typedef int16_t SLint16;
typedef uint16_t SLuint16;
typedef int32_t SLint32;
typedef uint32_t SLuint32;
// Four bytes wide, unlike a C++ bool. An array of bool therefore can't stand in for the SLboolean
// arrays that the create functions take.
typedef SLuint32 SLboolean;
typedef SLuint8 SLchar;
// Hundredths of a decibel in 16 signed bits: -600 is -6 dB.
typedef SLint16 SLmillibel;
typedef SLuint32 SLmillisecond;
// Thousandths of a hertz, so 44100 Hz is written 44100000. In 32 unsigned bits the largest rate is
// a little under 4.3 MHz.
typedef SLuint32 SLmilliHertz;
typedef SLint32 SLmillimeter;
typedef SLint32 SLmillidegree;
typedef SLint16 SLpermille;
typedef SLuint32 SLmicrosecond;
// Unsigned, so a test for a negative value can never catch a failure; compare with
// SL_RESULT_SUCCESS.
typedef SLuint32 SLresult;

#define SL_BOOLEAN_FALSE ((SLboolean)0x00000000)
#define SL_BOOLEAN_TRUE ((SLboolean)0x00000001)

#define SL_MILLIBEL_MAX ((SLmillibel)0x7FFF)
// The operand is promoted to int before the negation, so -32767 - 1 reaches -32768 without
// overflowing 16 bits, and only then is it cast back.
#define SL_MILLIBEL_MIN ((SLmillibel)(-SL_MILLIBEL_MAX - 1))
#define SL_MILLIHERTZ_MAX ((SLmilliHertz)0xFFFFFFFF)
#define SL_MILLIMETER_MAX ((SLmillimeter)0x7FFFFFFF)

// ---- result codes ----
#define SL_RESULT_SUCCESS ((SLresult)0x00000000)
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
    // Fields of 4, 2, 2, 2 and 6 bytes fill 16 bytes with no padding, the usual shape of a UUID.
    SLuint32 time_low;
    SLuint16 time_mid;
    SLuint16 time_hi_and_version;
    SLuint16 clock_seq;
    SLuint8 node[6];
};
// An identifier is the address of a record, and comparing two of them compares addresses, not
// contents. The pointer itself isn't const here, so callers can fill arrays of identifiers and the
// query functions can write one through an SLInterfaceID *.
typedef const struct SLInterfaceID_ *SLInterfaceID;

// The identifiers the layer knows; their records are the layer's own, only their identity matters.
extern SL_API const SLInterfaceID SL_IID_NULL;
// The extern is needed because a const variable at namespace scope is otherwise private to its C++
// source file. The values come from the library at link or load time, so they can't serve as case
// labels.
extern SL_API const SLInterfaceID SL_IID_OBJECT;
extern SL_API const SLInterfaceID SL_IID_ENGINE;
extern SL_API const SLInterfaceID SL_IID_OUTPUTMIX;
extern SL_API const SLInterfaceID SL_IID_PLAY;
extern SL_API const SLInterfaceID SL_IID_BUFFERQUEUE;
extern SL_API const SLInterfaceID SL_IID_VOLUME;

// ---- object identifiers (SLEngineItf's queries) ----
#define SL_OBJECTID_ENGINE ((SLuint32)0x00001001)
// Kinds of object that the layer doesn't create keep their numbers too, so the engine's queries
// can still be asked about them.
#define SL_OBJECTID_LEDDEVICE ((SLuint32)0x00001002)
#define SL_OBJECTID_VIBRADEVICE ((SLuint32)0x00001003)
#define SL_OBJECTID_AUDIOPLAYER ((SLuint32)0x00001004)
#define SL_OBJECTID_AUDIORECORDER ((SLuint32)0x00001005)
#define SL_OBJECTID_MIDIPLAYER ((SLuint32)0x00001006)
#define SL_OBJECTID_LISTENER ((SLuint32)0x00001007)
#define SL_OBJECTID_3DGROUP ((SLuint32)0x00001008)
#define SL_OBJECTID_OUTPUTMIX ((SLuint32)0x00001009)
#define SL_OBJECTID_METADATAEXTRACTOR ((SLuint32)0x0000100A)

// ---- object states and events ----
#define SL_OBJECT_STATE_UNREALIZED ((SLuint32)0x00000001)
#define SL_OBJECT_STATE_REALIZED ((SLuint32)0x00000002)
#define SL_OBJECT_STATE_SUSPENDED ((SLuint32)0x00000003)

// These are consecutive codes, not bits: a callback receives one of them in its event argument,
// and they must not be combined with OR. The play events further down are bits.
#define SL_OBJECT_EVENT_RUNTIME_ERROR ((SLuint32)0x00000001)
#define SL_OBJECT_EVENT_ASYNC_TERMINATION ((SLuint32)0x00000002)
#define SL_OBJECT_EVENT_RESOURCES_LOST ((SLuint32)0x00000003)
#define SL_OBJECT_EVENT_RESOURCES_AVAILABLE ((SLuint32)0x00000004)
#define SL_OBJECT_EVENT_ITF_CONTROL_TAKEN ((SLuint32)0x00000005)
#define SL_OBJECT_EVENT_ITF_CONTROL_RETURNED ((SLuint32)0x00000006)
#define SL_OBJECT_EVENT_ITF_PARAMETERS_CHANGED ((SLuint32)0x00000007)

// ---- data locators and formats ----
#define SL_DATALOCATOR_URI ((SLuint32)0x00000001)
#define SL_DATALOCATOR_ADDRESS ((SLuint32)0x00000002)
#define SL_DATALOCATOR_IODEVICE ((SLuint32)0x00000003)
#define SL_DATALOCATOR_OUTPUTMIX ((SLuint32)0x00000004)
// The reserved values hold their places in the numbering; the buffer queue locator must stay 6 for
// callers that are already compiled.
#define SL_DATALOCATOR_RESERVED5 ((SLuint32)0x00000005)
#define SL_DATALOCATOR_BUFFERQUEUE ((SLuint32)0x00000006)
#define SL_DATALOCATOR_MIDIBUFFERQUEUE ((SLuint32)0x00000007)
#define SL_DATALOCATOR_RESERVED8 ((SLuint32)0x00000008)

#define SL_IODEVICE_AUDIOINPUT ((SLuint32)0x00000001)
#define SL_IODEVICE_LEDARRAY ((SLuint32)0x00000002)
#define SL_IODEVICE_VIBRA ((SLuint32)0x00000003)
#define SL_IODEVICE_RESERVED4 ((SLuint32)0x00000004)
#define SL_IODEVICE_RESERVED5 ((SLuint32)0x00000005)

#define SL_DATAFORMAT_MIME ((SLuint32)0x00000001)
#define SL_DATAFORMAT_PCM ((SLuint32)0x00000002)
#define SL_DATAFORMAT_RESERVED3 ((SLuint32)0x00000003)

#define SL_CONTAINERTYPE_UNSPECIFIED ((SLuint32)0x00000001)
#define SL_CONTAINERTYPE_RAW ((SLuint32)0x00000002)

// Rates are in milliHertz to match samplesPerSec in SLDataFormat_PCM. 8 kHz is 8000 Hz, times 1000
// is 8000000; passing a plain 8000 would ask for 8 Hz.
#define SL_SAMPLINGRATE_8 ((SLuint32)8000000)
#define SL_SAMPLINGRATE_11_025 ((SLuint32)11025000)
#define SL_SAMPLINGRATE_12 ((SLuint32)12000000)
#define SL_SAMPLINGRATE_16 ((SLuint32)16000000)
#define SL_SAMPLINGRATE_22_05 ((SLuint32)22050000)
#define SL_SAMPLINGRATE_24 ((SLuint32)24000000)
#define SL_SAMPLINGRATE_32 ((SLuint32)32000000)
#define SL_SAMPLINGRATE_44_1 ((SLuint32)44100000)
#define SL_SAMPLINGRATE_48 ((SLuint32)48000000)
#define SL_SAMPLINGRATE_64 ((SLuint32)64000000)
#define SL_SAMPLINGRATE_88_2 ((SLuint32)88200000)
#define SL_SAMPLINGRATE_96 ((SLuint32)96000000)
#define SL_SAMPLINGRATE_192 ((SLuint32)192000000)

// The value is the number of bits itself: 0x0010 is 16. The 16-bit constants widen without loss
// when stored in the 32-bit bitsPerSample.
#define SL_PCMSAMPLEFORMAT_FIXED_8 ((SLuint16)0x0008)
#define SL_PCMSAMPLEFORMAT_FIXED_16 ((SLuint16)0x0010)
#define SL_PCMSAMPLEFORMAT_FIXED_20 ((SLuint16)0x0014)
#define SL_PCMSAMPLEFORMAT_FIXED_24 ((SLuint16)0x0018)
#define SL_PCMSAMPLEFORMAT_FIXED_28 ((SLuint16)0x001C)
#define SL_PCMSAMPLEFORMAT_FIXED_32 ((SLuint16)0x0020)

// One bit per speaker, combined with OR into channelMask: front left and front right give 0x1 |
// 0x2 = 0x3 for stereo, and front center alone gives 0x4.
#define SL_SPEAKER_FRONT_LEFT ((SLuint32)0x00000001)
#define SL_SPEAKER_FRONT_RIGHT ((SLuint32)0x00000002)
#define SL_SPEAKER_FRONT_CENTER ((SLuint32)0x00000004)
#define SL_SPEAKER_LOW_FREQUENCY ((SLuint32)0x00000008)
#define SL_SPEAKER_BACK_LEFT ((SLuint32)0x00000010)
#define SL_SPEAKER_BACK_RIGHT ((SLuint32)0x00000020)
#define SL_SPEAKER_FRONT_LEFT_OF_CENTER ((SLuint32)0x00000040)
#define SL_SPEAKER_FRONT_RIGHT_OF_CENTER ((SLuint32)0x00000080)
#define SL_SPEAKER_BACK_CENTER ((SLuint32)0x00000100)
#define SL_SPEAKER_SIDE_LEFT ((SLuint32)0x00000200)
#define SL_SPEAKER_SIDE_RIGHT ((SLuint32)0x00000400)
#define SL_SPEAKER_TOP_CENTER ((SLuint32)0x00000800)
#define SL_SPEAKER_TOP_FRONT_LEFT ((SLuint32)0x00001000)
#define SL_SPEAKER_TOP_FRONT_CENTER ((SLuint32)0x00002000)
#define SL_SPEAKER_TOP_FRONT_RIGHT ((SLuint32)0x00004000)
#define SL_SPEAKER_TOP_BACK_LEFT ((SLuint32)0x00008000)
#define SL_SPEAKER_TOP_BACK_CENTER ((SLuint32)0x00010000)
#define SL_SPEAKER_TOP_BACK_RIGHT ((SLuint32)0x00020000)

#define SL_BYTEORDER_BIGENDIAN ((SLuint32)0x00000001)
#define SL_BYTEORDER_LITTLEENDIAN ((SLuint32)0x00000002)

// Declared ahead of its table because the locator records below and the table's own functions
// refer to the handle type.
struct SLObjectItf_;
// A handle points at a pointer to the function table, so a call dereferences once and passes the
// handle again: (*object)->Realize(object, SL_BOOLEAN_FALSE). The extra level lets every object
// have its own address while objects of one kind share a constant table.
typedef const struct SLObjectItf_ *const *SLObjectItf;

// Each locator record starts with its 32-bit type, which lets a reader given only a void pointer
// look at the type before it picks the record to cast to. Nothing may be placed ahead of that
// field.
typedef struct SLDataLocator_URI_ {
    SLuint32 locatorType; // SL_DATALOCATOR_URI
    SLchar *URI;
} SLDataLocator_URI;

// On a 64-bit target the pointer is aligned to 8, so four bytes of padding follow locatorType. The
// compiler's natural layout is part of the interface; packing the record would move pAddress.
typedef struct SLDataLocator_Address_ {
    SLuint32 locatorType; // SL_DATALOCATOR_ADDRESS
    void *pAddress;
    SLuint32 length;
} SLDataLocator_Address;

typedef struct SLDataLocator_IODevice_ {
    SLuint32 locatorType; // SL_DATALOCATOR_IODEVICE
    SLuint32 deviceType;
    SLuint32 deviceID;
    SLObjectItf device;
} SLDataLocator_IODevice;

typedef struct SLDataLocator_OutputMix_ {
    SLuint32 locatorType; // SL_DATALOCATOR_OUTPUTMIX
    // This is the object handle that CreateOutputMix writes, not the SLOutputMixItf obtained from
    // it. The mix must therefore exist before a player that plays into it is created.
    SLObjectItf outputMix;
} SLDataLocator_OutputMix;

typedef struct SLDataLocator_BufferQueue_ {
    SLuint32 locatorType; // SL_DATALOCATOR_BUFFERQUEUE
    // The capacity of the queue, fixed when the player is created: with 2, a caller can keep one
    // buffer playing and one ready behind it.
    SLuint32 numBuffers;
} SLDataLocator_BufferQueue;

typedef struct SLDataLocator_MIDIBufferQueue_ {
    SLuint32 locatorType; // SL_DATALOCATOR_MIDIBUFFERQUEUE
    SLuint32 tpqn;
    SLuint32 numBuffers;
} SLDataLocator_MIDIBufferQueue;

typedef struct SLDataFormat_MIME_ {
    SLuint32 formatType; // SL_DATAFORMAT_MIME
    SLchar *mimeType;
    SLuint32 containerType;
} SLDataFormat_MIME;

// 16-bit stereo at 44.1 kHz is 2 channels, 44100000, 16 bits in a 16-bit container, mask 0x3 and a
// byte order. One frame then takes 2 * 16 / 8 = 4 bytes, and a second takes 44100 * 4 = 176400
// bytes.
typedef struct SLDataFormat_PCM_ {
    SLuint32 formatType; // SL_DATAFORMAT_PCM
    SLuint32 numChannels;
    SLuint32 samplesPerSec; // in milliHertz: SL_SAMPLINGRATE_44_1
    SLuint32 bitsPerSample;
    // In bits, like bitsPerSample, and at least as large: 24-bit samples stored in four bytes each
    // have 24 there and 32 here.
    SLuint32 containerSize;
    // One SL_SPEAKER bit for each channel, so the number of bits set should agree with
    // numChannels.
    SLuint32 channelMask;
    SLuint32 endianness;
} SLDataFormat_PCM;

typedef struct SLDataSource_ {
    void *pLocator; // points at a record whose first field is the locator type
    void *pFormat;  // points at a record whose first field is the format type
} SLDataSource;

// Uses the same untyped, type-tagged records as SLDataSource. The standard needs no format for an
// output mix, so callers usually leave pFormat null with that locator.
typedef struct SLDataSink_ {
    void *pLocator;
    void *pFormat;
} SLDataSink;

// ---- object interface ----
typedef void(SLAPIENTRY *slObjectCallback)(SLObjectItf caller, const void *pContext, SLuint32 event,
                                           SLresult result, SLuint32 param, void *pInterface);

// Compiled callers know only the offset of each slot: GetInterface is the fourth, at byte 24 on a
// 64-bit target. Adding, removing or moving an entry would send them to the wrong function without
// any compile error.
struct SLObjectItf_ {
    // Realizes the object; async is accepted but realizing always completes before the call returns.
    SLresult (*Realize)(SLObjectItf self, SLboolean async);
    SLresult (*Resume)(SLObjectItf self, SLboolean async);
    SLresult (*GetState)(SLObjectItf self, SLuint32 *pState);
    // pInterface is the address of a handle variable whose type belongs to iid, such as an
    // SLEngineItf for SL_IID_ENGINE. The void pointer hides the type, so a mismatched pair
    // compiles and fails only when the handle is used. The standard asks for the object to be
    // realized first.
    SLresult (*GetInterface)(SLObjectItf self, const SLInterfaceID iid, void *pInterface);
    // pContext comes back unchanged as the callback's second argument. slObjectCallback takes it
    // as a pointer to const, unlike the mix, play and buffer queue callbacks.
    SLresult (*RegisterCallback)(SLObjectItf self, slObjectCallback callback, void *pContext);
    void (*AbortAsyncOperation)(SLObjectItf self);
    // Has no result to check. Interfaces taken from the object are unusable afterwards, so objects
    // go in the reverse order of their creation: players, then the output mix, then the engine.
    void (*Destroy)(SLObjectItf self);
    SLresult (*SetPriority)(SLObjectItf self, SLint32 priority, SLboolean preemptable);
    SLresult (*GetPriority)(SLObjectItf self, SLint32 *pPriority, SLboolean *pPreemptable);
    // The count is a signed 16-bit value here, while the create functions take an unsigned 32-bit
    // one.
    SLresult (*SetLossOfControlInterfaces)(SLObjectItf self, SLint16 numInterfaces,
                                           SLInterfaceID *pInterfaceIDs, SLboolean enabled);
};

// ---- engine ----
#define SL_ENGINEOPTION_THREADSAFE ((SLuint32)0x00000001)
#define SL_ENGINEOPTION_LOSSOFCONTROL ((SLuint32)0x00000002)

// One option is a key and its value, for example SL_ENGINEOPTION_THREADSAFE with SL_BOOLEAN_TRUE.
// slCreateEngine takes an array of them, with numOptions giving its length.
typedef struct SLEngineOption_ {
    SLuint32 feature;
    SLuint32 data;
} SLEngineOption;

struct SLEngineItf_;
typedef const struct SLEngineItf_ *const *SLEngineItf;

// The layer makes audio players and output mixes; the other kinds of object are unsupported.
struct SLEngineItf_ {
    // Creators of unsupported kinds still need their slots: the first two keep CreateAudioPlayer
    // in third place, at byte 16 on a 64-bit target.
    SLresult (*CreateLEDDevice)(SLEngineItf self, SLObjectItf *pDevice, SLuint32 deviceID,
                                SLuint32 numInterfaces, const SLInterfaceID *pInterfaceIds,
                                const SLboolean *pInterfaceRequired);
    SLresult (*CreateVibraDevice)(SLEngineItf self, SLObjectItf *pDevice, SLuint32 deviceID,
                                  SLuint32 numInterfaces, const SLInterfaceID *pInterfaceIds,
                                  const SLboolean *pInterfaceRequired);
    // pInterfaceIds and pInterfaceRequired are parallel arrays of numInterfaces entries. Under the
    // standard, a missing interface marked SL_BOOLEAN_TRUE makes creation fail, while one marked
    // SL_BOOLEAN_FALSE lets it go on, and the caller learns of the lack from GetInterface. A
    // player fed from memory would ask for SL_IID_BUFFERQUEUE as required.
    SLresult (*CreateAudioPlayer)(SLEngineItf self, SLObjectItf *pPlayer, SLDataSource *pAudioSrc,
                                  SLDataSink *pAudioSnk, SLuint32 numInterfaces,
                                  const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    SLresult (*CreateAudioRecorder)(SLEngineItf self, SLObjectItf *pRecorder, SLDataSource *pAudioSrc,
                                    SLDataSink *pAudioSnk, SLuint32 numInterfaces,
                                    const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    SLresult (*CreateMidiPlayer)(SLEngineItf self, SLObjectItf *pPlayer, SLDataSource *pMIDISrc,
                                 SLDataSource *pBankSrc, SLDataSink *pAudioOutput, SLDataSink *pVibra,
                                 SLDataSink *pLEDArray, SLuint32 numInterfaces,
                                 const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    SLresult (*CreateListener)(SLEngineItf self, SLObjectItf *pListener, SLuint32 numInterfaces,
                               const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    SLresult (*Create3DGroup)(SLEngineItf self, SLObjectItf *pGroup, SLuint32 numInterfaces,
                              const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    // Comes before CreateAudioPlayer in a normal start, since the player's sink locator has to
    // carry the handle written to pMix.
    SLresult (*CreateOutputMix)(SLEngineItf self, SLObjectItf *pMix, SLuint32 numInterfaces,
                                const SLInterfaceID *pInterfaceIds, const SLboolean *pInterfaceRequired);
    SLresult (*CreateMetadataExtractor)(SLEngineItf self, SLObjectItf *pMetadataExtractor,
                                        SLDataSource *pDataSource, SLuint32 numInterfaces,
                                        const SLInterfaceID *pInterfaceIds,
                                        const SLboolean *pInterfaceRequired);
    SLresult (*CreateExtensionObject)(SLEngineItf self, SLObjectItf *pObject, void *pParameters,
                                      SLuint32 objectID, SLuint32 numInterfaces,
                                      const SLInterfaceID *pInterfaceIds,
                                      const SLboolean *pInterfaceRequired);
    // Gives the bound for the next function's index: with a count of n, valid indices run from 0
    // to n - 1.
    SLresult (*QueryNumSupportedInterfaces)(SLEngineItf self, SLuint32 objectID,
                                            SLuint32 *pNumSupportedInterfaces);
    SLresult (*QuerySupportedInterfaces)(SLEngineItf self, SLuint32 objectID, SLuint32 index,
                                         SLInterfaceID *pInterfaceId);
    SLresult (*QueryNumSupportedExtensions)(SLEngineItf self, SLuint32 *pNumExtensions);
    // Under the standard, pNameLength works both ways: it brings in the room available at
    // pExtensionName and takes back the length of the name.
    SLresult (*QuerySupportedExtension)(SLEngineItf self, SLuint32 index, SLchar *pExtensionName,
                                        SLint16 *pNameLength);
    SLresult (*IsExtensionSupported)(SLEngineItf self, const SLchar *pExtensionName, SLboolean *pSupported);
};

// ---- output mix interface ----
struct SLOutputMixItf_;
typedef const struct SLOutputMixItf_ *const *SLOutputMixItf;

typedef void(SLAPIENTRY *slMixDeviceChangeCallback)(SLOutputMixItf caller, void *pContext);

struct SLOutputMixItf_ {
    SLresult (*GetDestinationOutputDeviceIDs)(SLOutputMixItf self, SLint32 *pNumDevices,
                                              SLuint32 *pDeviceIDs);
    SLresult (*RegisterDeviceChangeCallback)(SLOutputMixItf self, slMixDeviceChangeCallback callback,
                                             void *pContext);
    SLresult (*ReRoute)(SLOutputMixItf self, SLint32 numOutputDevices, SLuint32 *pOutputDeviceIDs);
};

// ---- play interface ----
#define SL_PLAYSTATE_STOPPED ((SLuint32)0x00000001)
// The states start at 1, so a zero-initialized variable matches none of them and can't be mistaken
// for stopped.
#define SL_PLAYSTATE_PAUSED ((SLuint32)0x00000002)
#define SL_PLAYSTATE_PLAYING ((SLuint32)0x00000003)

// Single bits, made to be combined in SetCallbackEventsMask: HEADATEND | HEADMOVING is 0x1 | 0x8 =
// 0x9.
#define SL_PLAYEVENT_HEADATEND ((SLuint32)0x00000001)
#define SL_PLAYEVENT_HEADATMARKER ((SLuint32)0x00000002)
#define SL_PLAYEVENT_HEADATNEWPOS ((SLuint32)0x00000004)
#define SL_PLAYEVENT_HEADMOVING ((SLuint32)0x00000008)
#define SL_PLAYEVENT_HEADSTALLED ((SLuint32)0x00000010)

// The largest SLmillisecond value, so test for it before doing arithmetic: adding 1 would wrap to
// 0.
#define SL_TIME_UNKNOWN ((SLuint32)0xFFFFFFFF)

struct SLPlayItf_;
typedef const struct SLPlayItf_ *const *SLPlayItf;

typedef void(SLAPIENTRY *slPlayCallback)(SLPlayItf caller, void *pContext, SLuint32 event);

// The layer keeps the play state; positions, markers and play events are unsupported.
struct SLPlayItf_ {
    // A player starts out stopped under the standard, and queued buffers are consumed only in
    // SL_PLAYSTATE_PLAYING. Filling the queue before this call avoids starting with silence.
    SLresult (*SetPlayState)(SLPlayItf self, SLuint32 state);
    SLresult (*GetPlayState)(SLPlayItf self, SLuint32 *pState);
    SLresult (*GetDuration)(SLPlayItf self, SLmillisecond *pMsec);
    SLresult (*GetPosition)(SLPlayItf self, SLmillisecond *pMsec);
    // Not the way to learn that a buffer has finished; that is the buffer queue's own
    // RegisterCallback.
    SLresult (*RegisterCallback)(SLPlayItf self, slPlayCallback callback, void *pContext);
    SLresult (*SetCallbackEventsMask)(SLPlayItf self, SLuint32 eventFlags);
    SLresult (*GetCallbackEventsMask)(SLPlayItf self, SLuint32 *pEventFlags);
    SLresult (*SetMarkerPosition)(SLPlayItf self, SLmillisecond mSec);
    SLresult (*ClearMarkerPosition)(SLPlayItf self);
    SLresult (*GetMarkerPosition)(SLPlayItf self, SLmillisecond *pMsec);
    SLresult (*SetPositionUpdatePeriod)(SLPlayItf self, SLmillisecond mSec);
    SLresult (*GetPositionUpdatePeriod)(SLPlayItf self, SLmillisecond *pMsec);
};

// ---- buffer queue interface ----
struct SLBufferQueueItf_;
typedef const struct SLBufferQueueItf_ *const *SLBufferQueueItf;

// The callback isn't told which buffer finished. Buffers finish in the order they were queued, so
// the handler keeps its own position in its ring of buffers, reached through pContext.
typedef void(SLAPIENTRY *slBufferQueueCallback)(SLBufferQueueItf caller, void *pContext);

typedef struct SLBufferQueueState_ {
    // After three buffers have been queued and all three played, count is 0 and playIndex is 3.
    SLuint32 count;     // buffers waiting
    SLuint32 playIndex; // buffers played since the queue was created or cleared
} SLBufferQueueState;

// The same queue as the simple buffer queue of SLES/OpenSLES_Android.h, under its standard name.
struct SLBufferQueueItf_ {
    // size is in bytes, not frames: 256 frames of 16-bit stereo are 256 * 4 = 1024. Under the
    // standard the queue reads the caller's memory in place, so a buffer must stay alive and
    // unchanged until it has been played or the queue has been cleared.
    SLresult (*Enqueue)(SLBufferQueueItf self, const void *pBuffer, SLuint32 size);
    // Also starts playIndex again from 0, so a caller that works out its ring position from
    // playIndex has to reset its own count too.
    SLresult (*Clear)(SLBufferQueueItf self);
    SLresult (*GetState)(SLBufferQueueItf self, SLBufferQueueState *pState);
    // Register while the player is still stopped, as the standard requires; buffers that finished
    // earlier would otherwise go unreported and a handler that refills the queue would never get
    // going.
    SLresult (*RegisterCallback)(SLBufferQueueItf self, slBufferQueueCallback callback, void *pContext);
};

// ---- volume interface (declared for its layout; no object of the layer offers it) ----
struct SLVolumeItf_;
typedef const struct SLVolumeItf_ *const *SLVolumeItf;

struct SLVolumeItf_ {
    // The level is an attenuation or gain relative to the source: 0 leaves it as it is, and -600
    // is -6 dB, about half the amplitude.
    SLresult (*SetVolumeLevel)(SLVolumeItf self, SLmillibel level);
    SLresult (*GetVolumeLevel)(SLVolumeItf self, SLmillibel *pLevel);
    SLresult (*GetMaxVolumeLevel)(SLVolumeItf self, SLmillibel *pMaxLevel);
    // Muting is kept apart from the level, so unmuting brings back the level that was set.
    SLresult (*SetMute)(SLVolumeItf self, SLboolean mute);
    SLresult (*GetMute)(SLVolumeItf self, SLboolean *pMute);
    SLresult (*EnableStereoPosition)(SLVolumeItf self, SLboolean enable);
    SLresult (*IsEnabledStereoPosition)(SLVolumeItf self, SLboolean *pEnable);
    // In thousandths: -1000 is fully left, 0 the center and 1000 fully right. It takes effect only
    // while EnableStereoPosition has turned positioning on.
    SLresult (*SetStereoPosition)(SLVolumeItf self, SLpermille stereoPosition);
    SLresult (*GetStereoPosition)(SLVolumeItf self, SLpermille *pStereoPosition);
};

// Creates the one engine object of the process; a second engine while one exists is a resource error.
SL_API SLresult SLAPIENTRY slCreateEngine(SLObjectItf *pEngine, SLuint32 numOptions,
                                          const SLEngineOption *pEngineOptions, SLuint32 numInterfaces,
                                          const SLInterfaceID *pInterfaceIds,
                                          const SLboolean *pInterfaceRequired);
// Which interfaces slCreateEngine can give the engine object: the object and engine interfaces.
SL_API SLresult SLAPIENTRY slQueryNumSupportedEngineInterfaces(SLuint32 *pNumSupportedInterfaces);
// With the object and engine interfaces to report, the valid indices are 0 and 1. Neither of these
// two queries takes a handle, so they can be asked before an engine exists.
SL_API SLresult SLAPIENTRY slQuerySupportedEngineInterfaces(SLuint32 index, SLInterfaceID *pInterfaceId);

#ifdef __cplusplus
}
#endif
