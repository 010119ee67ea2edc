// The OpenSL ES layer on its own: result codes for every misuse of the objects, the player's source
// and sink checks, the buffer queue, and the three backends (pump in the caller's thread, null and
// sdl on threads of their own) with the choice among them.
#include <SLES/OpenSLES.h>
#include <SLES/OpenSLES_Android.h>
#include <SLES/QuillDriver.h>
#include <SLES/QuillPump.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the OpenSL ES layer through its C interface and checks result codes, the buffers
// handed over and the threads used. SlesLayer's SetUp builds engine, engine interface and output
// mix; CreatePlayer and MakePlayer add a player and its interfaces, starting from the format made
// here. QUILL_AUDIO_DRIVER picks the backend, so a test that wants another than the pump sets it
// before making its player. Recorder is the callback side: it refills the queue and notes the
// calling thread. The layer allows one engine at a time, so a test has to end with its engine
// destroyed.
SLDataFormat_PCM StereoFormat() {
    // Filled by position: sample size comes before container size, and both are 16 bits here. The
    // rate constant is in milliHertz, 44100000.
    return {SL_DATAFORMAT_PCM,           2,
            SL_SAMPLINGRATE_44_1,        SL_PCMSAMPLEFORMAT_FIXED_16,
            SL_PCMSAMPLEFORMAT_FIXED_16, SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT,
            SL_BYTEORDER_LITTLEENDIAN};
}

// An engine and a realized output mix, destroyed (with anything made from them) at the end.
class SlesLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pump has no thread of its own, so nothing is consumed until a test calls
        // QuillPumpAudio.
        setenv("QUILL_AUDIO_DRIVER", "pump", 1);
        ASSERT_EQ(slCreateEngine(&engine, 0, nullptr, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
        // Interfaces are given out after Realize; GetInterface on an unrealized object answers
        // SL_RESULT_PRECONDITIONS_VIOLATED. The mix in turn needs the engine interface, which
        // fixes the order of these steps.
        ASSERT_EQ((*engine)->Realize(engine, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
        ASSERT_EQ((*engine)->GetInterface(engine, SL_IID_ENGINE, &engineItf), SL_RESULT_SUCCESS);
        ASSERT_EQ((*engineItf)->CreateOutputMix(engineItf, &mix, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
        ASSERT_EQ((*mix)->Realize(mix, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
    }
    void TearDown() override {
        // engine is null if slCreateEngine failed. Destroying it also ends the mix and the
        // players, and frees the single engine place for the next SetUp.
        if (engine) (*engine)->Destroy(engine);
    }

    // Returns the result unchecked so that tests can ask for refusals too. The format comes by
    // value, ready to be altered by the caller; without sinkMix the player is joined to the
    // fixture's mix. Locators, format and id lists live on this stack frame, so the layer must
    // have taken what it needs when the call returns.
    SLresult CreatePlayer(SLObjectItf *player, SLDataFormat_PCM format, SLuint32 buffers = 2,
                          bool askQueue = true, SLObjectItf sinkMix = nullptr) {
        SLDataLocator_AndroidSimpleBufferQueue locator = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, buffers};
        SLDataSource source = {&locator, &format};
        SLDataLocator_OutputMix output = {SL_DATALOCATOR_OUTPUTMIX, sinkMix ? sinkMix : mix};
        SLDataSink sink = {&output, nullptr};
        const SLInterfaceID ids[1] = {SL_IID_ANDROIDSIMPLEBUFFERQUEUE};
        const SLboolean required[1] = {SL_BOOLEAN_TRUE};
        // The count decides: with 0 the ids passed along are not a request, and the player will
        // not give out its queue interface.
        return (*engineItf)
            ->CreateAudioPlayer(engineItf, player, &source, &sink, askQueue ? 1 : 0, ids, required);
    }

    // A realized player with its play and queue interfaces.
    void MakePlayer(SLuint32 buffers = 2) {
        // ASSERT_ macros return from the enclosing function without a value, so helpers that use
        // them must be void.
        ASSERT_EQ(CreatePlayer(&player, StereoFormat(), buffers), SL_RESULT_SUCCESS);
        ASSERT_EQ((*player)->Realize(player, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
        ASSERT_EQ((*player)->GetInterface(player, SL_IID_PLAY, &play), SL_RESULT_SUCCESS);
        ASSERT_EQ((*player)->GetInterface(player, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &queue),
                  SL_RESULT_SUCCESS);
    }

    // A handle points to a pointer to a table of functions, hence calls such as
    // (*engine)->Realize(engine, ...), which pass the handle again as the object.
    SLObjectItf engine = nullptr;
    SLEngineItf engineItf = nullptr;
    SLObjectItf mix = nullptr;
    SLObjectItf player = nullptr;
    SLPlayItf play = nullptr;
    SLAndroidSimpleBufferQueueItf queue = nullptr;
};

// Code built against the platform's own headers calls members by their slot: each member the engine
// calls, and the last member of each interface (which fixes the table's length), sits where the
// published interface has it, and so do the fields of the records it passes.
TEST(SlesInterfaces, MembersAndFieldsSitWhereThePublishedLayoutHasThem) {
    // A row passes when offset equals expected * unit. GetInterface is in slot 3, so with 8-byte
    // pointers it must lie 24 bytes in. Length rows use sizeof in place of an offset: 10 slots for
    // the object table make 80 bytes.
    struct Case {
        const char *name;
        size_t offset;
        size_t expected; // in pointer-sized slots, or bytes for record fields
        // Pointer size for members, so that the table fits 32-bit and 64-bit builds; 1 for
        // records, where expected is in bytes.
        size_t unit;
    };
    const size_t P = sizeof(void *);
    // In the PCM record six 4-byte fields precede endianness, so it starts at byte 24 and the
    // record ends at 28. The mix locator's handle follows a 4-byte type but sits at P, since a
    // pointer is aligned to its own size.
    const Case cases[] = {
        {"object-Realize", offsetof(SLObjectItf_, Realize), 0, P},
        {"object-GetInterface", offsetof(SLObjectItf_, GetInterface), 3, P},
        {"object-Destroy", offsetof(SLObjectItf_, Destroy), 6, P},
        {"object-length", sizeof(SLObjectItf_), 10, P},
        {"engine-CreateAudioPlayer", offsetof(SLEngineItf_, CreateAudioPlayer), 2, P},
        {"engine-CreateOutputMix", offsetof(SLEngineItf_, CreateOutputMix), 7, P},
        {"engine-length", sizeof(SLEngineItf_), 15, P},
        {"play-SetPlayState", offsetof(SLPlayItf_, SetPlayState), 0, P},
        {"play-length", sizeof(SLPlayItf_), 12, P},
        {"simple-queue-Enqueue", offsetof(SLAndroidSimpleBufferQueueItf_, Enqueue), 0, P},
        {"simple-queue-RegisterCallback", offsetof(SLAndroidSimpleBufferQueueItf_, RegisterCallback), 3, P},
        {"simple-queue-length", sizeof(SLAndroidSimpleBufferQueueItf_), 4, P},
        {"queue-length", sizeof(SLBufferQueueItf_), 4, P},
        {"output-mix-length", sizeof(SLOutputMixItf_), 3, P},
        {"volume-length", sizeof(SLVolumeItf_), 9, P},
        {"pcm-format-endianness", offsetof(SLDataFormat_PCM, endianness), 24, 1},
        {"pcm-format-size", sizeof(SLDataFormat_PCM), 28, 1},
        {"interface-id-size", sizeof(SLInterfaceID_), 16, 1},
        {"output-mix-locator-mix", offsetof(SLDataLocator_OutputMix, outputMix), P, 1},
        {"source-format", offsetof(SLDataSource, pFormat), P, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(c.offset, c.expected * c.unit) << c.name;
    // Callers have these constants compiled in as numbers, so the values are as fixed as the
    // slots.
    EXPECT_EQ(SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 0x800007BDu);
    EXPECT_EQ(SL_SAMPLINGRATE_44_1, 44100000u) << "milliHertz";
}

// Every member the layer does not implement answers FEATURE_UNSUPPORTED, whatever its arguments;
// one in the wrong slot would run another member and answer something else (or crash).
TEST_F(SlesLayer, MembersTheLayerDoesNotImplementAnswerFeatureUnsupported) {
    MakePlayer();
    SLint32 priority = 0;
    SLboolean flag = 0;
    SLuint32 value = 0;
    SLInterfaceID iid = nullptr;
    SLchar name[16] = {0};
    SLint16 length = 16;
    // Shared by the Create rows; it must still be null after the loop, which shows that none of
    // them made an object.
    SLObjectItf made = nullptr;
    SLDataSource source = {nullptr, nullptr};
    SLDataSink sink = {nullptr, nullptr};
    SLmillisecond msec = 0;
    const SLEngineItf e = engineItf;
    // Lambdas, so the calls run one by one in the loop below with a name for each; they capture by
    // reference and see the handles MakePlayer filled in.
    const std::pair<const char *, std::function<SLresult()>> cases[] = {
        {"object-SetPriority", [&] { return (*player)->SetPriority(player, 1, SL_BOOLEAN_TRUE); }},
        {"object-GetPriority", [&] { return (*player)->GetPriority(player, &priority, &flag); }},
        {"object-SetLossOfControlInterfaces",
         [&] { return (*player)->SetLossOfControlInterfaces(player, 0, nullptr, SL_BOOLEAN_TRUE); }},
        {"engine-CreateLEDDevice", [&] { return (*e)->CreateLEDDevice(e, &made, 0, 0, nullptr, nullptr); }},
        {"engine-CreateVibraDevice",
         [&] { return (*e)->CreateVibraDevice(e, &made, 0, 0, nullptr, nullptr); }},
        {"engine-CreateAudioRecorder",
         [&] { return (*e)->CreateAudioRecorder(e, &made, &source, &sink, 0, nullptr, nullptr); }},
        {"engine-CreateMidiPlayer",
         [&] {
             return (*e)->CreateMidiPlayer(e, &made, &source, &source, &sink, &sink, &sink, 0, nullptr,
                                           nullptr);
         }},
        {"engine-CreateListener", [&] { return (*e)->CreateListener(e, &made, 0, nullptr, nullptr); }},
        {"engine-Create3DGroup", [&] { return (*e)->Create3DGroup(e, &made, 0, nullptr, nullptr); }},
        {"engine-CreateMetadataExtractor",
         [&] { return (*e)->CreateMetadataExtractor(e, &made, &source, 0, nullptr, nullptr); }},
        {"engine-CreateExtensionObject",
         [&] { return (*e)->CreateExtensionObject(e, &made, nullptr, 0, 0, nullptr, nullptr); }},
        {"engine-QueryNumSupportedInterfaces",
         [&] { return (*e)->QueryNumSupportedInterfaces(e, SL_OBJECTID_AUDIOPLAYER, &value); }},
        {"engine-QuerySupportedInterfaces",
         [&] { return (*e)->QuerySupportedInterfaces(e, SL_OBJECTID_AUDIOPLAYER, 0, &iid); }},
        {"engine-QueryNumSupportedExtensions", [&] { return (*e)->QueryNumSupportedExtensions(e, &value); }},
        {"engine-QuerySupportedExtension",
         [&] { return (*e)->QuerySupportedExtension(e, 0, name, &length); }},
        {"engine-IsExtensionSupported", [&] { return (*e)->IsExtensionSupported(e, name, &flag); }},
        {"play-GetDuration", [&] { return (*play)->GetDuration(play, &msec); }},
        {"play-GetPosition", [&] { return (*play)->GetPosition(play, &msec); }},
        {"play-RegisterCallback", [&] { return (*play)->RegisterCallback(play, nullptr, nullptr); }},
        {"play-SetCallbackEventsMask",
         [&] { return (*play)->SetCallbackEventsMask(play, SL_PLAYEVENT_HEADATEND); }},
        {"play-GetCallbackEventsMask", [&] { return (*play)->GetCallbackEventsMask(play, &value); }},
        {"play-SetMarkerPosition", [&] { return (*play)->SetMarkerPosition(play, 100); }},
        {"play-ClearMarkerPosition", [&] { return (*play)->ClearMarkerPosition(play); }},
        {"play-GetMarkerPosition", [&] { return (*play)->GetMarkerPosition(play, &msec); }},
        {"play-SetPositionUpdatePeriod", [&] { return (*play)->SetPositionUpdatePeriod(play, 100); }},
        {"play-GetPositionUpdatePeriod", [&] { return (*play)->GetPositionUpdatePeriod(play, &msec); }},
    };
    for (const auto &[name, call] : cases) EXPECT_EQ(call(), SL_RESULT_FEATURE_UNSUPPORTED) << name;
    EXPECT_EQ(made, nullptr);
    SLuint32 state = 0;
    EXPECT_EQ((*play)->GetPlayState(play, &state), SL_RESULT_SUCCESS);
    EXPECT_EQ(state, SL_PLAYSTATE_STOPPED) << "the implemented members still answer";

    // the engine object's interfaces, as slCreateEngine may be asked for them
    ASSERT_EQ(slQueryNumSupportedEngineInterfaces(&value), SL_RESULT_SUCCESS);
    // Indices run from 0, so with two interfaces index 1 still answers and index 2 is refused.
    ASSERT_EQ(value, 2u);
    ASSERT_EQ(slQuerySupportedEngineInterfaces(1, &iid), SL_RESULT_SUCCESS);
    EXPECT_EQ(iid, SL_IID_ENGINE);
    EXPECT_EQ(slQuerySupportedEngineInterfaces(2, &iid), SL_RESULT_PARAMETER_INVALID);
}

TEST_F(SlesLayer, ObjectMisuseReturnsResultCodes) {
    SLObjectItf other = nullptr;
    SLObjectItf unrealizedMix = nullptr;
    ASSERT_EQ((*engineItf)->CreateOutputMix(engineItf, &unrealizedMix, 0, nullptr, nullptr),
              SL_RESULT_SUCCESS);
    SLEngineItf ignored;
    SLuint32 state = 0;
    const SLEngineOption badOption = {0x77, 0};
    // The same unsupported interface is asked for as required and as optional: required refuses
    // the whole creation, optional is let through with success.
    const SLInterfaceID volume[1] = {SL_IID_VOLUME};
    const SLboolean required[1] = {SL_BOOLEAN_TRUE};
    const SLboolean optional[1] = {SL_BOOLEAN_FALSE};
    struct Case {
        const char *name;
        std::function<SLresult()> call;
        SLresult expected;
    };
    // The second engine is refused because SetUp's engine is still alive. An engine handle has the
    // same C type as a mix handle, so the compiler accepts it as a sink and the layer has to tell
    // the kinds apart at run time.
    const Case cases[] = {
        {"engine-without-out-pointer",
         [&] { return slCreateEngine(nullptr, 0, nullptr, 0, nullptr, nullptr); },
         SL_RESULT_PARAMETER_INVALID},
        {"engine-unknown-option", [&] { return slCreateEngine(&other, 1, &badOption, 0, nullptr, nullptr); },
         SL_RESULT_PARAMETER_INVALID},
        {"engine-requiring-an-unknown-interface",
         [&] { return slCreateEngine(&other, 0, nullptr, 1, volume, required); },
         SL_RESULT_FEATURE_UNSUPPORTED},
        {"second-engine", [&] { return slCreateEngine(&other, 0, nullptr, 0, nullptr, nullptr); },
         SL_RESULT_RESOURCE_ERROR},
        {"realize-twice", [&] { return (*engine)->Realize(engine, SL_BOOLEAN_FALSE); },
         SL_RESULT_PRECONDITIONS_VIOLATED},
        {"interface-of-unrealized-object",
         [&] { return (*unrealizedMix)->GetInterface(unrealizedMix, SL_IID_OBJECT, &other); },
         SL_RESULT_PRECONDITIONS_VIOLATED},
        {"interface-the-object-lacks", [&] { return (*engine)->GetInterface(engine, SL_IID_PLAY, &ignored); },
         SL_RESULT_FEATURE_UNSUPPORTED},
        {"interface-without-out-pointer",
         [&] { return (*engine)->GetInterface(engine, SL_IID_ENGINE, nullptr); },
         SL_RESULT_PARAMETER_INVALID},
        {"interface-without-id", [&] { return (*engine)->GetInterface(engine, nullptr, &ignored); },
         SL_RESULT_PARAMETER_INVALID},
        {"state-without-out-pointer", [&] { return (*engine)->GetState(engine, nullptr); },
         SL_RESULT_PARAMETER_INVALID},
        {"resume-a-running-object", [&] { return (*engine)->Resume(engine, SL_BOOLEAN_FALSE); },
         SL_RESULT_PRECONDITIONS_VIOLATED},
        {"mix-requiring-volume",
         [&] { return (*engineItf)->CreateOutputMix(engineItf, &other, 1, volume, required); },
         SL_RESULT_FEATURE_UNSUPPORTED},
        {"mix-asking-volume-optionally",
         [&] { return (*engineItf)->CreateOutputMix(engineItf, &other, 1, volume, optional); },
         SL_RESULT_SUCCESS},
        {"mix-list-without-flags",
         [&] { return (*engineItf)->CreateOutputMix(engineItf, &other, 1, volume, nullptr); },
         SL_RESULT_PARAMETER_INVALID},
        {"player-on-unrealized-mix",
         [&] { return CreatePlayer(&other, StereoFormat(), 2, true, unrealizedMix); },
         SL_RESULT_PRECONDITIONS_VIOLATED},
        {"player-on-something-not-a-mix",
         [&] { return CreatePlayer(&other, StereoFormat(), 2, true, engine); }, SL_RESULT_PARAMETER_INVALID},
        {"state-of-realized-object",
         [&] {
             // Folds the state into the result: a wrong state gives SL_RESULT_UNKNOWN_ERROR, so
             // the row needs one expected code.
             SLresult r = (*engine)->GetState(engine, &state);
             return state == SL_OBJECT_STATE_REALIZED ? r : SL_RESULT_UNKNOWN_ERROR;
         },
         SL_RESULT_SUCCESS},
    };
    for (const Case &c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;

    // a destroyed object's handle is still safe to call
    (*unrealizedMix)->Destroy(unrealizedMix);
    // The call reads the function table through the handle before the layer can refuse, so this
    // memory has to stay readable after Destroy. Destroy is also called a second time below and
    // has to return normally.
    EXPECT_EQ((*unrealizedMix)->Realize(unrealizedMix, SL_BOOLEAN_FALSE), SL_RESULT_PRECONDITIONS_VIOLATED);
    EXPECT_EQ((*unrealizedMix)->GetState(unrealizedMix, &state), SL_RESULT_PRECONDITIONS_VIOLATED);
    (*unrealizedMix)->Destroy(unrealizedMix);
}

TEST_F(SlesLayer, PlayerAcceptsOnlyStereo16BitAt44kHzFromABufferQueue) {
    struct Case {
        const char *name;
        // Alters one point of an otherwise accepted format, so a refusal can be traced to it.
        // 44100 is refused because the rate is in milliHertz: it would mean 44.1 Hz.
        std::function<void(SLDataFormat_PCM &)> change;
        // 1 and 2 are accepted, 0 and 17 refused as invalid parameters; a wrong format gives
        // SL_RESULT_CONTENT_UNSUPPORTED instead.
        SLuint32 buffers;
        SLresult expected;
    };
    const Case cases[] = {
        {"stereo-16-bit-44k", [](SLDataFormat_PCM &) {}, 2, SL_RESULT_SUCCESS},
        {"one-buffer", [](SLDataFormat_PCM &) {}, 1, SL_RESULT_SUCCESS},
        {"mono", [](SLDataFormat_PCM &f) { f.numChannels = 1; }, 2, SL_RESULT_CONTENT_UNSUPPORTED},
        {"48-khz", [](SLDataFormat_PCM &f) { f.samplesPerSec = SL_SAMPLINGRATE_48; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"rate-in-hertz-not-millihertz", [](SLDataFormat_PCM &f) { f.samplesPerSec = 44100; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"8-bit", [](SLDataFormat_PCM &f) { f.bitsPerSample = f.containerSize = 8; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"32-bit-container", [](SLDataFormat_PCM &f) { f.containerSize = 32; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"big-endian", [](SLDataFormat_PCM &f) { f.endianness = SL_BYTEORDER_BIGENDIAN; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"centre-speaker-mask", [](SLDataFormat_PCM &f) { f.channelMask = SL_SPEAKER_FRONT_CENTER; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"not-pcm", [](SLDataFormat_PCM &f) { f.formatType = SL_DATAFORMAT_MIME; }, 2,
         SL_RESULT_CONTENT_UNSUPPORTED},
        {"no-buffers", [](SLDataFormat_PCM &) {}, 0, SL_RESULT_PARAMETER_INVALID},
        {"more-buffers-than-the-layer-keeps", [](SLDataFormat_PCM &) {}, 17, SL_RESULT_PARAMETER_INVALID},
    };
    for (const Case &c : cases) {
        // A fresh format per row, so changes do not add up.
        SLDataFormat_PCM format = StereoFormat();
        c.change(format);
        SLObjectItf made = nullptr;
        EXPECT_EQ(CreatePlayer(&made, format, c.buffers), c.expected) << c.name;
        if (made) (*made)->Destroy(made);
    }

    SLDataFormat_PCM format = StereoFormat();
    SLDataLocator_OutputMix output = {SL_DATALOCATOR_OUTPUTMIX, mix};
    SLDataLocator_AndroidSimpleBufferQueue locator = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 2};
    // Same shape as a valid buffer queue locator but with the type of a URI: the layer has to
    // judge by the type field at the start.
    SLDataLocator_BufferQueue uri = {SL_DATALOCATOR_URI, 2};
    SLDataSource source = {&locator, &format};
    SLDataSource uriSource = {&uri, &format};
    SLDataSink sink = {&output, nullptr};
    // A locator that is accepted as a source is no sink; the layer wants an output mix there.
    SLDataSink queueSink = {&locator, nullptr};
    SLObjectItf made = nullptr;
    const SLInterfaceID volume[1] = {SL_IID_VOLUME};
    const SLboolean required[1] = {SL_BOOLEAN_TRUE};
    EXPECT_EQ((*engineItf)->CreateAudioPlayer(engineItf, &made, &uriSource, &sink, 0, nullptr, nullptr),
              SL_RESULT_CONTENT_UNSUPPORTED);
    EXPECT_EQ((*engineItf)->CreateAudioPlayer(engineItf, &made, &source, &queueSink, 0, nullptr, nullptr),
              SL_RESULT_CONTENT_UNSUPPORTED);
    // A missing sink is an invalid parameter, while the wrong kind of sink above is unsupported
    // content.
    EXPECT_EQ((*engineItf)->CreateAudioPlayer(engineItf, &made, &source, nullptr, 0, nullptr, nullptr),
              SL_RESULT_PARAMETER_INVALID);
    EXPECT_EQ((*engineItf)->CreateAudioPlayer(engineItf, &made, &source, &sink, 1, volume, required),
              SL_RESULT_FEATURE_UNSUPPORTED);
    EXPECT_EQ(made, nullptr);

    // the queue interface exists only when it was asked for at creation
    ASSERT_EQ(CreatePlayer(&made, format, 2, false), SL_RESULT_SUCCESS);
    ASSERT_EQ((*made)->Realize(made, SL_BOOLEAN_FALSE), SL_RESULT_SUCCESS);
    SLAndroidSimpleBufferQueueItf noQueue;
    EXPECT_EQ((*made)->GetInterface(made, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &noQueue),
              SL_RESULT_FEATURE_UNSUPPORTED);
    (*made)->Destroy(made);
}

TEST_F(SlesLayer, BufferQueueMisuseReturnsResultCodes) {
    MakePlayer(2);
    uint8_t pcm[16] = {};
    // Starts at 99 so that a GetState that wrote nothing could not pass for a count of 2 or 0.
    SLAndroidSimpleBufferQueueState state = {99, 99};
    SLuint32 playState = 0;
    // These two refusals must not use up a place, or one of the two good calls after them would
    // fail.
    EXPECT_EQ((*queue)->Enqueue(queue, nullptr, 16), SL_RESULT_PARAMETER_INVALID);
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 0), SL_RESULT_PARAMETER_INVALID);
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 16), SL_RESULT_SUCCESS);
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 16), SL_RESULT_SUCCESS);
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 16), SL_RESULT_BUFFER_INSUFFICIENT) << "two buffers at most";
    EXPECT_EQ((*queue)->GetState(queue, &state), SL_RESULT_SUCCESS);
    EXPECT_EQ(state.count, 2u);
    EXPECT_EQ((*queue)->GetState(queue, nullptr), SL_RESULT_PARAMETER_INVALID);
    EXPECT_EQ((*play)->SetPlayState(play, 7), SL_RESULT_PARAMETER_INVALID);
    // Nobody calls QuillPumpAudio here, so the two buffers stay queued while playing, and the
    // count of 0 further down comes from SL_PLAYSTATE_STOPPED.
    EXPECT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    EXPECT_EQ((*queue)->RegisterCallback(queue, nullptr, nullptr), SL_RESULT_PRECONDITIONS_VIOLATED)
        << "only while stopped";
    EXPECT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_STOPPED), SL_RESULT_SUCCESS);
    EXPECT_EQ((*play)->GetPlayState(play, &playState), SL_RESULT_SUCCESS);
    EXPECT_EQ(playState, SL_PLAYSTATE_STOPPED);
    EXPECT_EQ((*queue)->GetState(queue, &state), SL_RESULT_SUCCESS);
    EXPECT_EQ(state.count, 0u) << "stopping gives the buffers back";
    // Stopping leaves the queue usable; Clear then empties it without a change of play state.
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 16), SL_RESULT_SUCCESS);
    EXPECT_EQ((*queue)->Clear(queue), SL_RESULT_SUCCESS);
    EXPECT_EQ((*queue)->GetState(queue, &state), SL_RESULT_SUCCESS);
    EXPECT_EQ(state.count, 0u);

    (*player)->Destroy(player);
    // The play and queue handles came from the player, but must still answer, with a refusal, once
    // it is gone.
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 16), SL_RESULT_PRECONDITIONS_VIOLATED);
    EXPECT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_PRECONDITIONS_VIOLATED);
    EXPECT_EQ((*play)->GetPlayState(play, &playState), SL_RESULT_PRECONDITIONS_VIOLATED);
}

// Records each callback, then enqueues the next buffer of a list, as the engine's callback does.
struct Recorder {
    // Guards threads and next: callbacks may run on a backend's thread while the test reads the
    // count.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    // Filled by Sink, which the tests pass to QuillPumpAudio alone, so it is used in the test's
    // own thread and needs no lock.
    std::vector<std::string> sunk;
    // Lengths differ so that a wrong size shows, and are multiples of 4, one stereo frame of
    // 16-bit samples. The queue is given pointers into these strings, so the list must not change
    // while buffers are queued.
    std::vector<std::string> buffers = {"AAAA", "BBBBBBBB", "CCCC", "DDDDDDDDDDDD"};
    // Keeps rising; with loopForever the modulo wraps it, so 4 picks "AAAA" again.
    size_t next = 0;
    bool loopForever = false;
    // Read without the lock, so set or clear it while no callback can run.
    std::function<void(SLAndroidSimpleBufferQueueItf)> extra;

    static void Callback(SLAndroidSimpleBufferQueueItf caller, void *context) {
        Recorder *self = static_cast<Recorder *>(context);
        // Runs before the lock is taken: extra pumps again in one test, and a nested Callback
        // would block on a mutex that its own thread already holds.
        if (self->extra) self->extra(caller);
        std::lock_guard<std::mutex> hold(self->lock);
        self->threads.push_back(std::this_thread::get_id());
        // Once the list is used up and loopForever is false, nothing more is queued and the
        // player's queue runs dry.
        if (self->next < self->buffers.size() || self->loopForever) {
            const std::string &buffer = self->buffers[self->next++ % self->buffers.size()];
            (*caller)->Enqueue(caller, buffer.data(), (SLuint32)buffer.size());
        }
        self->changed.notify_all();
    }
    static void Sink(const void *pcm, unsigned bytes, void *user) {
        // Copies the bytes by length, since pcm has no terminating zero to rely on.
        static_cast<Recorder *>(user)->sunk.emplace_back(static_cast<const char *>(pcm), bytes);
    }
    size_t Callbacks() {
        std::lock_guard<std::mutex> hold(lock);
        return threads.size();
    }
    // A copy taken under the lock: a backend's thread may be appending meanwhile.
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> hold(lock);
        return threads;
    }
    // Waits for n callbacks; false only if they never come (a broken backend), not a speed check.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        // The wait gives up the lock so that Callback can take it, and the condition covers
        // wakeups without cause and callbacks that came before the wait.
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return threads.size() >= n; });
    }
};

TEST_F(SlesLayer, PumpHandsOverEachBufferInOrderAndRunsItsCallback) {
    MakePlayer(2);
    Recorder recorder;
    // Has to come before SL_PLAYSTATE_PLAYING, as a callback can be registered only while stopped.
    ASSERT_EQ((*queue)->RegisterCallback(queue, Recorder::Callback, &recorder), SL_RESULT_SUCCESS);
    const std::string first = "0123";
    ASSERT_EQ((*queue)->Enqueue(queue, first.data(), 4), SL_RESULT_SUCCESS);
    EXPECT_EQ(QuillPumpAudio(5, Recorder::Sink, &recorder), 0) << "stopped";
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    EXPECT_EQ(QuillPumpAudio(0, Recorder::Sink, &recorder), 0);
    // "0123" goes out and its callback queues "AAAA"; that goes out in the same pump and its
    // callback queues "BBBBBBBB", which waits because the limit of 2 is reached.
    EXPECT_EQ(QuillPumpAudio(2, Recorder::Sink, &recorder), 2);
    EXPECT_EQ(recorder.sunk, (std::vector<std::string>{"0123", "AAAA"}));
    EXPECT_EQ(recorder.Callbacks(), 2u);
    EXPECT_EQ(recorder.Threads()[0], std::this_thread::get_id())
        << "the pump runs callbacks in the caller's thread";

    // The pause keeps "BBBBBBBB" queued; after resuming, the pump hands over that one, "CCCC" and
    // the last buffer, which makes 3.
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PAUSED), SL_RESULT_SUCCESS);
    EXPECT_EQ(QuillPumpAudio(2, Recorder::Sink, &recorder), 0);
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    // the callbacks run out of buffers after "DDDD...": the pump stops early
    EXPECT_EQ(QuillPumpAudio(10, nullptr, nullptr), 3);
    EXPECT_EQ(QuillPumpAudio(10, nullptr, nullptr), 0) << "an empty queue";
    SLAndroidSimpleBufferQueueState state;
    ASSERT_EQ((*queue)->GetState(queue, &state), SL_RESULT_SUCCESS);
    // index counts the buffers finished so far, 2 + 3, and the pause has not reset it.
    EXPECT_EQ(state.index, 5u);

    // a callback that pumps again, or destroys its own player, is refused without harm
    int nestedPumps = -1;
    recorder.extra = [&](SLAndroidSimpleBufferQueueItf) {
        // -1 would mean that extra has not run; the nested pump must give 0, as one is already
        // under way.
        nestedPumps = QuillPumpAudio(3, nullptr, nullptr);
        (*player)->Destroy(player);
    };
    // next stands at the end of the list after the pumping above; looping lets the callback go on
    // to Enqueue after the refused Destroy.
    recorder.loopForever = true;
    ASSERT_EQ((*queue)->Enqueue(queue, first.data(), 4), SL_RESULT_SUCCESS);
    EXPECT_EQ(QuillPumpAudio(1, nullptr, nullptr), 1);
    EXPECT_EQ(nestedPumps, 0);
    SLuint32 objectState = 0;
    EXPECT_EQ((*player)->GetState(player, &objectState), SL_RESULT_SUCCESS) << "still alive";
    // Outside a callback Destroy does end the player, so the last pump finds nothing to play.
    recorder.extra = nullptr;
    (*player)->Destroy(player);
    EXPECT_EQ(QuillPumpAudio(1, nullptr, nullptr), 0);
}

// Plays through a backend with its own thread until a few callbacks arrived, then destroys the
// player while it runs.
void PlayOnOwnThread(SLAndroidSimpleBufferQueueItf queue, SLPlayItf play, SLObjectItf player) {
    // Lives on this stack frame and is used by the backend's thread, so the player must be
    // destroyed before the function returns.
    Recorder recorder;
    recorder.loopForever = true;
    ASSERT_EQ((*queue)->RegisterCallback(queue, Recorder::Callback, &recorder), SL_RESULT_SUCCESS);
    ASSERT_EQ((*queue)->Enqueue(queue, recorder.buffers[0].data(), 4), SL_RESULT_SUCCESS);
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    // Five callbacks take the one buffer queued here and four queued by callbacks, so refilling
    // works from the backend's thread.
    ASSERT_TRUE(recorder.WaitFor(5));
    const std::vector<std::thread::id> seen = recorder.Threads();
    for (size_t i = 0; i < 5; ++i) EXPECT_NE(seen[i], std::this_thread::get_id());
    EXPECT_EQ(QuillPumpAudio(1, nullptr, nullptr), 0) << "not a pump player";
    (*player)->Destroy(player);
    // Destroy has to wait for a callback in progress. Were one still to come, the count would rise
    // past this value, and a later one would use a recorder that is gone.
    size_t after = recorder.Callbacks();
    std::this_thread::yield();
    EXPECT_EQ(recorder.Callbacks(), after) << "no callback once Destroy returned";
}

TEST_F(SlesLayer, NullBackendConsumesBuffersOnItsOwnThread) {
    // SetUp has already realized the engine and mix under "pump"; the choice still follows,
    // because it is made with the player. The next SetUp puts the pump back.
    setenv("QUILL_AUDIO_DRIVER", "null", 1);
    MakePlayer(2);
    EXPECT_STREQ(QuillAudioDriverName(), "null");
    PlayOnOwnThread(queue, play, player);
}

TEST_F(SlesLayer, SdlBackendRunsCallbacksOnSdlsAudioThread) {
#if !QUILL_SLES_SDL
    // GTEST_SKIP returns from the test; what follows is still compiled, but does not run.
    GTEST_SKIP() << "the layer is built without its sdl backend (no SDL2 headers)";
#endif
    setenv("QUILL_AUDIO_DRIVER", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1); // SDL's own silent device, present without sound hardware
    // Not MakePlayer, because a Realize that fails here should skip the test rather than fail it.
    ASSERT_EQ(CreatePlayer(&player, StereoFormat()), SL_RESULT_SUCCESS);
    SLresult realized = (*player)->Realize(player, SL_BOOLEAN_FALSE);
    // Unset before the skip below, so that both ways out leave the environment without it.
    unsetenv("SDL_AUDIODRIVER");
    if (realized != SL_RESULT_SUCCESS) GTEST_SKIP() << "this SDL has no dummy audio driver";
    ASSERT_EQ((*player)->GetInterface(player, SL_IID_PLAY, &play), SL_RESULT_SUCCESS);
    ASSERT_EQ((*player)->GetInterface(player, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &queue), SL_RESULT_SUCCESS);
    EXPECT_STREQ(QuillAudioDriverName(), "sdl");
    PlayOnOwnThread(queue, play, player);
}

TEST_F(SlesLayer, DriverChoice) {
    // A named driver is taken or Realize fails; a wrong name has no fallback. Unset or empty means
    // SDL if it can open a device, else null. In these rows the pump is reached by name alone.
    struct Case {
        const char *name;
        const char *quillDriver; // null: unset
        // A driver name SDL does not know keeps it from opening a device; a null pointer here
        // becomes "dummy" in the loop.
        const char *sdlDriver;
        const char *chosen; // null: Realize fails
    };
    const Case cases[] = {
        {"named-pump", "pump", nullptr, "pump"},
        {"named-null", "null", nullptr, "null"},
        {"unknown-name-fails", "speakers", nullptr, nullptr},
        {"unset-without-an-sdl-device-takes-null", nullptr, "no-such-sdl-driver", "null"},
#if QUILL_SLES_SDL
        {"unset-with-an-sdl-device-takes-sdl", nullptr, "dummy", "sdl"},
#else
        {"unset-without-an-sdl-backend-takes-null", nullptr, "dummy", "null"},
        {"named-sdl-without-the-backend-fails", "sdl", "dummy", nullptr},
#endif
        {"empty-counts-as-unset", "", "no-such-sdl-driver", "null"},
    };
    for (const Case &c : cases) {
        if (c.quillDriver)
            setenv("QUILL_AUDIO_DRIVER", c.quillDriver, 1);
        else
            unsetenv("QUILL_AUDIO_DRIVER");
        // Set in each row, so that the result does not depend on the sound hardware of the
        // machine.
        setenv("SDL_AUDIODRIVER", c.sdlDriver ? c.sdlDriver : "dummy", 1);
        SLObjectItf made = nullptr;
        // Creation succeeds even for the unknown driver name; the refusal comes from Realize.
        ASSERT_EQ(CreatePlayer(&made, StereoFormat()), SL_RESULT_SUCCESS) << c.name;
        SLresult realized = (*made)->Realize(made, SL_BOOLEAN_FALSE);
        EXPECT_EQ(realized, c.chosen ? SL_RESULT_SUCCESS : SL_RESULT_RESOURCE_ERROR) << c.name;
        if (c.chosen && realized == SL_RESULT_SUCCESS) {
            EXPECT_STREQ(QuillAudioDriverName(), c.chosen) << c.name;
        }
        (*made)->Destroy(made);
    }
    unsetenv("SDL_AUDIODRIVER");
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);
}

TEST_F(SlesLayer, DestroyingTheEngineTakesItsObjectsWithIt) {
    // The null backend has its own thread, so the engine is destroyed while a thread is serving
    // the player.
    setenv("QUILL_AUDIO_DRIVER", "null", 1);
    MakePlayer(2);
    uint8_t pcm[4] = {};
    ASSERT_EQ((*queue)->Enqueue(queue, pcm, 4), SL_RESULT_SUCCESS);
    ASSERT_EQ((*play)->SetPlayState(play, SL_PLAYSTATE_PLAYING), SL_RESULT_SUCCESS);
    (*engine)->Destroy(engine);
    SLuint32 state;
    EXPECT_EQ((*player)->GetState(player, &state), SL_RESULT_PRECONDITIONS_VIOLATED);
    EXPECT_EQ((*mix)->GetState(mix, &state), SL_RESULT_PRECONDITIONS_VIOLATED);
    EXPECT_EQ((*queue)->Enqueue(queue, pcm, 4), SL_RESULT_PRECONDITIONS_VIOLATED);
    // Replaces the dead handle in engine, so TearDown destroys the new one; it also shows that the
    // place for one engine is free again.
    ASSERT_EQ(slCreateEngine(&engine, 0, nullptr, 0, nullptr, nullptr), SL_RESULT_SUCCESS)
        << "a new engine may follow";
}

} // namespace
