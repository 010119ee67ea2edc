// The mixer: hand-computed blocks (channels, pans, looping and ending channels, the sound-effect
// volume, music through the full-volume table and through the gain, 16-bit wrap-around), the
// vectorised mixer against a plain per-frame reference, and offsets that stay inside the store.
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The expected values are int, so a case can spell out its arithmetic. A wrapped result has to be
// written as wrapped, as in 48768 - 65536.
struct FrameCheck {
    int frame;
    int left;
    int right;
};

class AudioMixer : public ::testing::Test {
  protected:
    // The table tests call this again before each case, so it has to undo whatever a case changes
    // in the engine's globals.
    void SetUp() override {
        StopAllSFX();
        // With the position at 0, the first sound played takes channel 0 and the next one channel
        // 1. Tests that look into sfxChannels by index rely on this.
        nextChannelPos = 0;
        for (SfxSample &sample : sfxSamples) sample = SfxSample{0, 0};
        sfxDataPos = 0;
        musicStatus = MUSIC_STOPPED;
        musicVolumeSetting = 100;
        SetGameVolumes(100, 100);
        // The music gain depends on both the setting and the current volume, so both go back to
        // 100.
        SetMusicVolume(100);
        musicChannel.bufferPosition = 0;
        std::memset(musicBuffer, 0, sizeof musicBuffer);
        // leftovers from an earlier block must never show through
        for (int16_t &value : mixBuffer) value = 0x5555;
    }

    // Stores samples as sound `number` behind the ones stored before.
    void StoreSample(int32_t number, const std::vector<int8_t> &samples) {
        // The end offset is one past the last sample. After a sound of 100 samples, one of 600
        // gets the range 100 to 700. sfxDataPos is the shared write position and must move on
        // after the copy.
        sfxSamples[number] = SfxSample{sfxDataPos, sfxDataPos + (int32_t)samples.size()};
        std::memcpy(&sfxData[sfxDataPos], samples.data(), samples.size());
        sfxDataPos += (int32_t)samples.size();
    }

    // Writes each sample low byte first: -1000 is 0xFC18 and is stored as 0x18, 0xFC. The buffer
    // is cleared beforehand, so samples beyond the given ones are silent.
    static void SetMusicSamples(const std::vector<int16_t> &samples) {
        std::memset(musicBuffer, 0, sizeof musicBuffer);
        for (size_t i = 0; i < samples.size(); ++i) {
            musicBuffer[2 * i] = (uint8_t)(samples[i] & 0xFF);
            musicBuffer[2 * i + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
        }
    }

    // Frames are interleaved: frame 3 has its left value at index 6 and its right value at index
    // 7.
    static void ExpectFrames(const std::string &name, const std::vector<FrameCheck> &frames) {
        for (const FrameCheck &check : frames) {
            EXPECT_EQ(mixBuffer[2 * check.frame], check.left) << name << " frame " << check.frame << " left";
            EXPECT_EQ(mixBuffer[2 * check.frame + 1], check.right)
                << name << " frame " << check.frame << " right";
        }
    }
};

std::vector<int8_t> Repeat(int8_t value, size_t count) {
    return std::vector<int8_t>(count, value);
}

// Counts from -50 to 50 and repeats after 101 samples. In a ramp of 600, sample 599 is 44 and
// sample 0 is -50, so a wrap to the start shows clearly.
std::vector<int8_t> Ramp(size_t count) {
    std::vector<int8_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = (int8_t)(i % 101 - 50);
    return samples;
}

TEST_F(AudioMixer, HandComputedSoundEffectBlocks) {
    struct Channel {
        std::vector<int8_t> samples; // empty: a number never loaded
        uint8_t loop;
        // Each full 10 of pan shifts the opposite side right by one bit. At pan 100 the left side
        // is shifted by 10, so 127 becomes 0, but -5 becomes -1 because the shift rounds down;
        // times 120 that is -120. At pan -55 the right side is shifted by 5, so -128 becomes -4.
        int pan;
    };
    struct Case {
        const char *name;
        std::vector<Channel> channels;
        int sfxVolume; // 0-100, through SetGameVolumes
        std::vector<FrameCheck> frames;
    };
    const std::vector<int8_t> ramp600 = Ramp(600);
    // The factor falls as channels are added: (16 - channels) * 128 / 16 gives 120 for one, 112
    // for two and 96 for four. Four channels of 127 sum to 508, and 508 * 96 = 48768 is too large
    // for 16 bits, so it wraps to -16768.
    const Case cases[] = {
        {"nothing-playing-is-silent", {}, 100, {{0, 0, 0}, {511, 0, 0}, {1023, 0, 0}}},
        {"one-channel-127-centre-gives-15240",
         {{Repeat(127, 2000), 0, 0}},
         100,
         {{0, 15240, 15240}, {1023, 15240, 15240}}},
        {"pan-plus-100-shifts-left-by-10",
         {{{127, -5, 127}, 0, 100}},
         100,
         {{0, 0, 15240}, {1, -120, -600}, {3, 0, 0}}},
        {"pan-minus-55-shifts-right-by-5",
         {{{127, -128}, 0, -55}},
         100,
         {{0, 15240, 360}, {1, -15360, -480}}},
        {"two-channels-with-pans-share-factor-112",
         {{Repeat(100, 1024), 0, 30}, {Repeat(-60, 1024), 0, -20}},
         100,
         {{0, (12 - 60) * 112, (100 - 15) * 112}, {1023, (12 - 60) * 112, (100 - 15) * 112}}},
        {"four-channels-at-full-wrap-around",
         {{Repeat(127, 1024), 0, 0},
          {Repeat(127, 1024), 0, 0},
          {Repeat(127, 1024), 0, 0},
          {Repeat(127, 1024), 0, 0}},
         100,
         {{0, 48768 - 65536, 48768 - 65536}}},
        {"first-channel-ending-leaves-silence",
         {{Repeat(50, 100), 0, 0}},
         100,
         {{99, 6000, 6000}, {100, 0, 0}, {1023, 0, 0}}},
        {"later-channel-ending-leaves-earlier-channel",
         {{Repeat(10, 1024), 0, 0}, {Repeat(20, 100), 0, 0}},
         100,
         {{99, 30 * 112, 30 * 112}, {100, 10 * 112, 10 * 112}}},
        {"looping-channel-continues-from-start-in-the-block",
         {{ramp600, 1, 0}},
         100,
         {{599, ramp600[599] * 120, ramp600[599] * 120},
          {600, ramp600[0] * 120, ramp600[0] * 120},
          {1023, ramp600[423] * 120, ramp600[423] * 120}}},
        {"sfx-volume-50-gives-factor-60", {{Repeat(127, 1024), 0, 0}}, 50, {{0, 127 * 60, 127 * 60}}},
        {"unloaded-sound-still-counts-as-a-channel",
         {{{}, 0, 0}, {Repeat(127, 1024), 0, 0}},
         100,
         {{0, 127 * 112, 127 * 112}}},
    };
    for (const Case &c : cases) {
        SetUp();
        // Must come after SetUp, which puts the volume back to 100.
        SetGameVolumes(100, c.sfxVolume);
        for (size_t i = 0; i < c.channels.size(); ++i) {
            int32_t number = (int32_t)i + 1;
            // A sound without samples keeps the empty range 0 to 0. It adds nothing but still
            // takes a channel, which lowers the factor for the others from 120 to 112.
            if (!c.channels[i].samples.empty()) StoreSample(number, c.channels[i].samples);
            PlaySfx(number, c.channels[i].loop);
            // The looping case still has to wrap after this call, so the 0 must not clear the loop
            // flag given to PlaySfx.
            SetSfxAttributes(number, 0, c.channels[i].pan);
        }
        ProcessAudioMixing();
        ExpectFrames(c.name, c.frames);
        if (c.channels.empty()) {
            // Checks the whole block, because SetUp filled it with 0x5555 and a silent block must
            // overwrite every value.
            for (int16_t value : mixBuffer) ASSERT_EQ(value, 0) << c.name;
        }
    }
}

TEST_F(AudioMixer, ChannelsAdvanceEndAndLoopAcrossBlocks) {
    const std::vector<int8_t> ramp800 = Ramp(800);
    StoreSample(1, ramp800);         // loops: ends 800 frames into the first block
    StoreSample(2, Repeat(9, 1500)); // plays once over two blocks
    PlaySfx(1, 1);
    PlaySfx(2, 0);
    int32_t start = sfxSamples[1].start;

    ProcessAudioMixing();
    // The loop plays its 800 samples and then 224 more from its start, so the next block begins at
    // sample 224.
    EXPECT_EQ(sfxChannels[0].position, start + (1024 - 800)) << "loop restarted and advanced by the rest";
    EXPECT_EQ(sfxChannels[0].soundNumber, 1);
    EXPECT_EQ(sfxChannels[1].position, sfxSamples[2].start + 1024);

    ProcessAudioMixing();
    // second block: the loop plays its last 576 samples, then wraps; the one-shot ends after 476
    EXPECT_EQ(mixBuffer[2 * 475], (int16_t)((ramp800[699] + 9) * 112));
    // The one-shot is over, yet the factor stays 112: a channel that was active when the block
    // began counts for the whole block.
    EXPECT_EQ(mixBuffer[2 * 476], (int16_t)(ramp800[700] * 112));
    EXPECT_EQ(mixBuffer[2 * 575], (int16_t)(ramp800[799] * 112));
    EXPECT_EQ(mixBuffer[2 * 576], (int16_t)(ramp800[0] * 112));
    // After the last 576 samples, 448 more are played from the start, which is where the third
    // block picks up.
    EXPECT_EQ(sfxChannels[0].position, start + (1024 - 576));
    EXPECT_EQ(sfxChannels[1].soundNumber, -1) << "a finished one-shot frees its channel";

    ProcessAudioMixing();
    EXPECT_EQ(mixBuffer[0], (int16_t)(ramp800[448] * 120)) << "one channel left: factor 120";
}

TEST_F(AudioMixer, MusicThroughTheTableAndThroughTheGain) {
    // Both 16-bit extremes and values close to zero, where the table and the gain round
    // differently.
    const std::vector<int16_t> music = {32767, -32768, 1000, -1000, 1, -1, 0, 7};
    struct Case {
        const char *name;
        int musicSetting; // SetGameVolumes
        int volume;       // SetMusicVolume
        bool sound;       // a 127 centre channel on top
        std::vector<int> expected;
    };
    // The table is used only when setting and volume are both 100. At volume 99 the gain is 158,
    // so 32767 gives 32767 * 158 >> 8 = 20223. The gain path rounds down, which turns -1 into -1,
    // while the table turns it into 0. In the last case 15240 + 20480 = 35720 wraps to -29816.
    const Case cases[] = {
        {"full-volume-uses-the-table", 100, 100, false, {20480, -20479, 625, -624, 1, 0, 0, 5}},
        {"setting-50-gives-gain-80", 50, 100, false, {10239, -10240, 312, -313, 0, -1, 0, 2}},
        {"volume-99-takes-gain-158-not-the-table", 100, 99, false, {20223, -20224, 617, -618, 0, -1, 0, 4}},
        {"music-added-to-sound-wraps",
         100,
         100,
         true,
         {15240 + 20480 - 65536, 15240 - 20479, 15240 + 625, 15240 - 624}},
    };
    for (const Case &c : cases) {
        SetUp();
        SetGameVolumes(c.musicSetting, 100);
        SetMusicVolume(c.volume);
        if (c.sound) {
            StoreSample(1, Repeat(127, 1024));
            PlaySfx(1, 0);
        }
        SetMusicSamples(music);
        // Calls the two mixing steps directly. Music is forced on by the flag, so the samples
        // placed in musicBuffer are used without a track or a decoder.
        CombineMixBlock(MixSfxChannels(), true);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(mixBuffer[i], c.expected[i]) << c.name << " value " << i;
        // Index 100 lies past the eight music values, in the part SetMusicSamples cleared.
        EXPECT_EQ(mixBuffer[100], c.sound ? 15240 : 0) << c.name << ": the block's silent music adds nothing";
    }
}

TEST_F(AudioMixer, PausedOrStoppedMusicIsNotMixed) {
    for (int32_t status : {MUSIC_STOPPED, MUSIC_PAUSED, MUSIC_REQUESTED, MUSIC_LOADING}) {
        SetUp();
        // Fills the whole block with a value that would come out as 625 at full volume, so music
        // leaking into any frame is noticed.
        SetMusicSamples(std::vector<int16_t>(2048, 1000));
        musicStatus = status;
        ProcessAudioMixing();
        for (int16_t value : mixBuffer) ASSERT_EQ(value, 0) << "status " << status;
    }
}

TEST_F(AudioMixer, VolumeTableRoundsTowardZeroAfterTheShift) {
    ASSERT_TRUE(InitAudioPlayback());
    // The pairs fit (sample + 1) * 5 / 8 with the fraction cut off: 7 gives 8 * 5 / 8 = 5, and
    // -1000 gives -999 * 5 / 8 = -624.375, cut to -624.
    const int pairs[][2] = {{0, 0},   {1, 1},      {2, 1},        {7, 5},         {-1, 0},         {-2, 0},
                            {-9, -5}, {1000, 625}, {-1000, -624}, {32767, 20480}, {-32768, -20479}};
    // The table index is the sample plus 32768, so -32768 is entry 0 and 32767 is entry 65535.
    for (const auto &pair : pairs) EXPECT_EQ(volumeTable[pair[0] + 32768], pair[1]) << "sample " << pair[0];
    ReleaseAudioPlayback();
}

// ---- the vectorised mixer against the per-frame rules ----

struct ReferenceChannel {
    // The reference advances its own copy of the channel state, so positions and freed channels
    // can be compared with the mixer's afterwards.
    int32_t start, end, position, soundNumber;
    uint8_t loop;
    int8_t pan;
};

// Keeps the low 16 bits, so a sum too large for a sample wraps instead of being limited: 35720
// becomes -29816.
int16_t Low16(int64_t value) {
    return (int16_t)(uint16_t)(value & 0xFFFF);
}

// One block straight from the rules, frame by frame; the store is read through sfxData.
void ReferenceBlock(std::vector<ReferenceChannel> &channels, const std::vector<int16_t> &music,
                    bool withMusic, int32_t sfxVolume, int32_t volume, int32_t setting, uint8_t gain,
                    int16_t *out) {
    // Counts the channels mixed so far. The first one overwrites the output and later ones add to
    // it.
    int k = 0;
    for (ReferenceChannel &ch : channels) {
        if (ch.soundNumber < 0) continue;
        // The samples left before the end, at most one block. It is 0 when the position is already
        // at the end; such a channel still counts in k.
        int32_t n = std::min(ch.end - ch.position, 1024);
        int32_t first = ch.position;
        ch.position += n;
        bool reached = ch.position >= ch.end;
        if (reached) {
            if (ch.loop)
                ch.position = ch.start;
            else
                ch.soundNumber = -1;
        }
        int ls = ch.pan > 0 ? ch.pan / 10 : 0;
        int rs = ch.pan < 0 ? -ch.pan / 10 : 0;
        // Past the end, a looping channel reads on from its start. A finished first channel writes
        // zeros, because nothing else has filled those frames yet; a later one leaves the sum as
        // it is.
        for (int f = 0; f < 1024; ++f) {
            int v;
            if (f < n)
                v = sfxData[first + f];
            else if (ch.loop)
                v = sfxData[ch.start + (f - n)];
            else if (k == 0)
                v = 0;
            else
                continue;
            out[2 * f] = k == 0 ? Low16(v >> ls) : Low16(out[2 * f] + (v >> ls));
            out[2 * f + 1] = k == 0 ? Low16(v >> rs) : Low16(out[2 * f + 1] + (v >> rs));
        }
        // The position is back at the start by now and moves on by the frames played after the
        // wrap. With 300 samples left, that is 724.
        if (ch.loop && n < 1024) ch.position += 1024 - n;
        ++k;
    }
    auto scaled = [&](int i) -> int32_t {
        int32_t s = music[i];
        if (volume == 100 && setting == 100) return volumeTable[s + 32768];
        return (s * gain) >> 8;
    };
    if (k >= 1) {
        // k includes channels that ended during this block. With three channels and volume 77, (13
        // * 77) >> 4 = 62.
        int32_t factor = ((16 - k) * sfxVolume) >> 4;
        for (int i = 0; i < 2048; ++i) {
            // The scaled effects wrap to 16 bits before the music is added, and the sum wraps
            // again. The music is not touched by the factor.
            out[i] = Low16((int64_t)out[i] * factor);
            if (withMusic) out[i] = Low16(out[i] + scaled(i));
        }
    } else {
        for (int i = 0; i < 2048; ++i) out[i] = withMusic ? Low16(scaled(i)) : 0;
    }
}

TEST_F(AudioMixer, VectorMixerMatchesPerFrameReference) {
    ASSERT_TRUE(InitAudioPlayback()); // builds volumeTable, which the reference reads
    // A fixed seed gives the same rounds on every run, so a reported round number can be
    // reproduced.
    std::mt19937 random(1234);
    const int32_t storeSize = 1 << 16;
    for (int32_t i = 0; i < storeSize; ++i) sfxData[i] = (int8_t)(random() & 0xFF);
    for (int round = 0; round < 400; ++round) {
        std::vector<ReferenceChannel> reference;
        for (int c = 0; c < SFX_CHANNEL_COUNT; ++c) {
            ReferenceChannel ch{};
            ch.soundNumber = random() % 3 == 0 ? -1 : (int32_t)(random() % 256);
            ch.loop = random() % 2;
            // a looping sample is at least a block long: the rules settle one wrap per block
            int32_t length = ch.loop ? 1024 + (int32_t)(random() % 3000) : (int32_t)(random() % 2500);
            // The longest sample is 4023, far below the store size, so the divisor stays positive
            // and the end stays inside the random data.
            ch.start = (int32_t)(random() % (storeSize - length));
            ch.end = ch.start + length;
            // The position may equal the end, which covers channels with nothing left to play.
            ch.position = ch.start + (length ? (int32_t)(random() % (length + 1)) : 0);
            ch.pan = (int8_t)((int)(random() % 201) - 100);
            reference.push_back(ch);
            sfxChannels[c].start = ch.start;
            sfxChannels[c].end = ch.end;
            sfxChannels[c].position = ch.position;
            sfxChannels[c].soundNumber = ch.soundNumber;
            sfxChannels[c].loop = ch.loop;
            sfxChannels[c].pan = ch.pan;
        }
        std::vector<int16_t> music(2048);
        for (int16_t &s : music) s = (int16_t)(random() & 0xFFFF);
        bool withMusic = random() % 2;
        int32_t sfxVolume = (int32_t)(random() % 129);
        // Fixing setting and volume at 100 about half the time makes both 100 in roughly a quarter
        // of the rounds, so the table path is exercised as well as the gain path.
        int32_t setting = random() % 2 ? 100 : (int32_t)(random() % 101);
        int32_t volume = random() % 2 ? 100 : (int32_t)(random() % 101);
        // Has to be set before SetMusicVolume, which works out the gain from it.
        musicVolumeSetting = setting;
        SetMusicVolume(volume);
        sfxVolumeSetting = sfxVolume;
        SetMusicSamples(music);

        // Left uninitialised, so ReferenceBlock must write all 2048 values, also when no channel
        // is active.
        int16_t expected[2048];
        ReferenceBlock(reference, music, withMusic, sfxVolume, volume, setting, musicChannel.gain, expected);
        CombineMixBlock(MixSfxChannels(), withMusic);
        ASSERT_EQ(std::memcmp(mixBuffer, expected, sizeof expected), 0) << "round " << round;
        // Idle channels are compared too: mixing must leave their positions alone.
        for (int c = 0; c < SFX_CHANNEL_COUNT; ++c) {
            ASSERT_EQ(sfxChannels[c].position, reference[c].position)
                << "round " << round << " channel " << c;
            ASSERT_EQ(sfxChannels[c].soundNumber, reference[c].soundNumber)
                << "round " << round << " channel " << c;
        }
    }
    // Random channels would otherwise still be playing when the next user of the mixer starts.
    StopAllSFX();
    ReleaseAudioPlayback();
}

TEST_F(AudioMixer, ChannelOffsetsStayInsideTheStore) {
    struct Case {
        const char *name;
        int32_t start, end, position;
        uint8_t loop;
        std::vector<FrameCheck> frames;
        int32_t positionAfter;
    };
    const int32_t S = SFX_DATA_SIZE;
    // the last ten bytes of the store hold 1..10
    for (int i = 0; i < 10; ++i) sfxData[S - 10 + i] = (int8_t)(i + 1);
    // The mixer works with corrected offsets and stores them back: the end is cut to the store
    // size, a position before the start moves up to it, and a range with nothing inside plays
    // silence. In the short loop, frame 1023 is sample 1023 % 10 = 3, whose value 4 gives 4 * 120
    // = 480.
    const Case cases[] = {
        // a ten-sample loop repeats across the block and ends 1014 % 10 = 4 samples in
        {"short-loop-at-the-store-end-repeats",
         S - 10,
         S,
         S - 10,
         1,
         {{0, 120, 120}, {9, 1200, 1200}, {10, 120, 120}, {1023, 480, 480}},
         S - 10 + 4},
        {"end-past-the-store-is-cut", S - 10, S + 5000, S - 10, 0, {{9, 1200, 1200}, {10, 0, 0}}, S},
        {"position-before-start-starts-at-start", S - 10, S, 0, 0, {{0, 120, 120}, {10, 0, 0}}, S},
        {"start-after-end-plays-nothing", S, S - 10, S, 0, {{0, 0, 0}}, S - 10},
        {"negative-offsets-play-nothing", -50, -10, -30, 1, {{0, 0, 0}, {1023, 0, 0}}, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        // Writes the channel directly, so offsets can be set that StoreSample and PlaySfx would
        // not produce.
        sfxChannels[0].start = c.start;
        sfxChannels[0].end = c.end;
        sfxChannels[0].position = c.position;
        sfxChannels[0].loop = c.loop;
        sfxChannels[0].pan = 0;
        // Any number from 0 up marks the channel as active. Sound 7 itself has an empty range, so
        // the result depends on the channel's own offsets.
        sfxChannels[0].soundNumber = 7;
        ProcessAudioMixing();
        ExpectFrames(c.name, c.frames);
        EXPECT_EQ(sfxChannels[0].position, c.positionAfter) << c.name;
    }
}

} // namespace
