// The audio device through the layer's pump backend: creating, starting and stopping the buffer
// queue, the blocks it plays, music requests served only while it runs, and release and re-start.
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "tests/support/fixture_files.h"
#include "tests/unit/audio_test_ogg.h"

#include <SLES/QuillDriver.h>
#include <SLES/QuillPump.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds one entry per delivered block, in playing order. Separate entries keep the block sizes
// visible, which is how the shorter first block is told from the mixed ones.
struct Pumped {
    std::vector<std::vector<uint8_t>> buffers;
};

// Copies the bytes, so a stored block stays as it was played even when its source buffer is filled
// again.
void Collect(const void *pcm, unsigned bytes, void *user) {
    const uint8_t *data = static_cast<const uint8_t *>(pcm);
    static_cast<Pumped *>(user)->buffers.emplace_back(data, data + bytes);
}

// Two bytes make one sample, so a 4096-byte block gives 2048 values, or 1024 stereo frames. An odd
// last byte would be dropped.
std::vector<int16_t> Samples(const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class AudioDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set again before each test because one test changes it to a name that gives no output.
        setenv("QUILL_AUDIO_DRIVER", "pump", 1);
        musicStatus = MUSIC_STOPPED;
        SetGameVolumes(100, 100);
        // The lock is made again for each test, since the release in TearDown takes it away.
        InitAudioThreadLock();
        ASSERT_TRUE(InitAudioPlayback());
    }
    void TearDown() override { ReleaseAudioPlayback(); }

    fixture::LooseFiles files;
};

TEST_F(AudioDevice, QueuePlaysTheFirstHalfBlockThenOneMixedBlockPerCallback) {
    Pumped pumped;
    EXPECT_EQ(QuillPumpAudio(4, Collect, &pumped), 0) << "no player yet";
    CreateAudioBufferQueue();
    ASSERT_NE(bqPlayerObject, nullptr);
    ASSERT_NE(bqPlayerPlay, nullptr);
    ASSERT_NE(bqPlayerBufferQueue, nullptr);
    EXPECT_STREQ(QuillAudioDriverName(), "pump");
    SLObjectItf player = bqPlayerObject;
    CreateAudioBufferQueue();
    EXPECT_EQ(bqPlayerObject, player) << "a second call keeps the one player";
    EXPECT_EQ(QuillPumpAudio(4, Collect, &pumped), 0) << "not started";

    // A ramp of 0 to 2047 makes the source of the first block recognisable: its 1024 samples must
    // read 0 to 1023.
    for (size_t i = 0; i < MIX_BUFFER_FRAMES * 2; ++i) mixBuffer[i] = (int16_t)i;
    // 4096 samples last four blocks of 1024 frames, so the sound doesn't run out in the blocks
    // checked below.
    sfxSamples[1] = SfxSample{0, 4096};
    std::memset(sfxData, 127, 4096);
    PlaySfx(1, 0);
    StartAudioBufferQueue();
    EXPECT_EQ(QuillPumpAudio(3, Collect, &pumped), 3);
    ASSERT_EQ(pumped.buffers.size(), 3u);
    ASSERT_EQ(pumped.buffers[0].size(), 2048u) << "the first half of mixBuffer starts the cycle";
    std::vector<int16_t> first = Samples(pumped.buffers[0]);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], (int16_t)i);
    for (size_t b = 1; b < 3; ++b) {
        ASSERT_EQ(pumped.buffers[b].size(), 4096u);
        // One channel at full volume is scaled by 15 * 128 / 16 = 120, and 127 * 120 = 15240.
        for (int16_t sample : Samples(pumped.buffers[b])) ASSERT_EQ(sample, 15240) << "block " << b;
    }

    StopAudioBufferQueue();
    EXPECT_EQ(QuillPumpAudio(3, Collect, &pumped), 0) << "paused";
    StartAudioBufferQueue();
    EXPECT_EQ(QuillPumpAudio(1, Collect, &pumped), 1);
    // The size is the proof: a restart that began the cycle again would deliver the 2048-byte half
    // block here.
    EXPECT_EQ(pumped.buffers.back().size(), 4096u) << "the block queued before the pause plays first";
}

TEST_F(AudioDevice, MusicRequestsAreServedOnlyWhileTheQueueRuns) {
    ASSERT_TRUE(audiotest::VorbisEncoder().loaded);
    files.Write("Data/Music/tune.ogg", audiotest::EncodeOggVorbis(audiotest::TestTone(20000)));
    SetMusicTrack("tune.ogg", 0, 1, 0);
    CreateAudioBufferQueue();
    PlayMusic(0);
    EXPECT_EQ(QuillPumpAudio(2, nullptr, nullptr), 0);
    EXPECT_EQ(musicStatus, MUSIC_REQUESTED) << "no blocks, no acknowledgement";

    StartAudioBufferQueue();
    Pumped pumped;
    // Playing this block runs the callback that mixes the next one, and that mixing acknowledges
    // the request.
    EXPECT_EQ(QuillPumpAudio(1, Collect, &pumped), 1);
    EXPECT_EQ(musicStatus, MUSIC_LOADING);
    LoadMusicData();
    EXPECT_EQ(musicStatus, MUSIC_PLAYING);
    // Two blocks are needed. The first was mixed before the load and has no music; the second is
    // the first one mixed with the track playing.
    EXPECT_EQ(QuillPumpAudio(2, Collect, &pumped), 2);
    int loudest = 0;
    for (int16_t sample : Samples(pumped.buffers.back())) loudest = std::max(loudest, std::abs((int)sample));
    EXPECT_GT(loudest, 4000) << "the played block carries the music";

    StopAudioBufferQueue();
    PlayMusic(0);
    QuillPumpAudio(2, nullptr, nullptr);
    EXPECT_EQ(musicStatus, MUSIC_REQUESTED) << "paused queue: the request waits";
    StartAudioBufferQueue();
    QuillPumpAudio(1, nullptr, nullptr);
    EXPECT_EQ(musicStatus, MUSIC_LOADING);
}

TEST_F(AudioDevice, ReleaseClearsTheDeviceAndStartUpWorksAgain) {
    CreateAudioBufferQueue();
    StartAudioBufferQueue();
    // Non-zero values, so that the zero checks after the release show a real reset.
    sfxDataPos = 500;
    sfxDataPosStage = 200;
    ReleaseAudioPlayback();
    EXPECT_EQ(engineObject, nullptr);
    EXPECT_EQ(engineEngine, nullptr);
    EXPECT_EQ(outputMixObject, nullptr);
    EXPECT_EQ(bqPlayerObject, nullptr);
    EXPECT_EQ(bqPlayerPlay, nullptr);
    EXPECT_EQ(bqPlayerBufferQueue, nullptr);
    EXPECT_EQ(sfxDataPos, 0);
    EXPECT_EQ(sfxDataPosStage, 0);
    EXPECT_EQ(QuillPumpAudio(1, nullptr, nullptr), 0);
    PlayMusic(3); // the lock is gone: music calls still return
    // The player pointers are null here, and both calls must still return.
    StartAudioBufferQueue();
    StopAudioBufferQueue();

    InitAudioThreadLock();
    ASSERT_TRUE(InitAudioPlayback());
    ASSERT_TRUE(InitAudioPlayback()) << "a repeated start-up replaces the engine it left";
    CreateAudioBufferQueue();
    StartAudioBufferQueue();
    EXPECT_EQ(QuillPumpAudio(2, nullptr, nullptr), 2);
}

TEST_F(AudioDevice, WithoutAnOutputTheGameRunsOn) {
    // The engine already started under the working driver in SetUp, so the bad name takes effect
    // when the queue is created.
    setenv("QUILL_AUDIO_DRIVER", "no-such-backend", 1);
    CreateAudioBufferQueue();
    EXPECT_EQ(bqPlayerObject, nullptr);
    EXPECT_EQ(bqPlayerPlay, nullptr);
    StartAudioBufferQueue();
    StopAudioBufferQueue();
    PlayMusic(0);
    EXPECT_EQ(QuillPumpAudio(1, nullptr, nullptr), 0);
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);
    CreateAudioBufferQueue();
    EXPECT_NE(bqPlayerObject, nullptr) << "the engine and mix were kept for a later try";
}

} // namespace
