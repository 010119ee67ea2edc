// Sound effects: WAVE loading (the bounded "data" search, the store limit, bad numbers), releasing
// stage and global effects, and the channel choice of PlaySfx, StopSfx and SetSfxAttributes.
#include "engine/audio/audio.h"
#include "engine/io/io.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixture::Bytes;

// An 8-bit WAVE file: the RIFF header, then `before` (chunks ahead of the data), the data tag with
// its size, and the samples.
fixture::ByteVector Wave(const fixture::ByteVector &before, const fixture::ByteVector &samples,
                         const char *tag = "data") {
    // The RIFF length stays 0 and the tests still expect these sounds to load. The header takes 4
    // + 4 + 4 = 12 bytes, so `before` starts at byte 12 of the file; the offsets in the far-chunk
    // test count on that.
    Bytes b;
    b.Raw("RIFF").U32(0).Raw("WAVE").Append(before).Raw(tag).U32((uint32_t)samples.size()).Append(samples);
    return b.data();
}

// Uncompressed mono, 44100 samples a second, 8 bits each. The size 16 counts only the fields after
// it (2 + 2 + 4 + 4 + 2 + 2), so the whole chunk is 24 bytes and moves the data tag from byte 12
// to byte 36.
fixture::ByteVector FormatChunk() {
    Bytes b;
    b.Raw("fmt ").U32(16).U16(1).U16(1).U32(44100).U32(44100).U16(1).U16(8);
    return b.data();
}

class AudioSfx : public ::testing::Test {
  protected:
    // Resets the engine's global sound state, which outlives each fixture object. Tests with case
    // tables also call it by hand between cases. It leaves the bytes in sfxData and the written
    // files as they are.
    void SetUp() override {
        StopAllSFX();
        for (SfxSample &sample : sfxSamples) sample = SfxSample{0, 0};
        sfxDataPos = 0;
        sfxDataPosStage = 0;
        numGlobalSFX = 0;
        numStageSFX = 0;
        nextChannelPos = 0;
    }

    void WriteSound(const std::string &name, const fixture::ByteVector &bytes) {
        files.Write("Data/SoundFX/" + name, bytes);
    }

    fixture::LooseFiles files;
};

TEST_F(AudioSfx, LoadFindsTheDataChunkWithinTheSearchedBytes) {
    const fixture::ByteVector samples = {0, 128, 255, 1};
    // Unsigned 8-bit samples become signed by subtracting 128: 0 gives -128, 128 gives 0, 255
    // gives 127 and 1 gives -127.
    const std::vector<int8_t> converted = {-128, 0, 127, -127};
    // "ddata": the second 'd' breaks the match and is not retried, so this tag is missed and the
    // later one is found.
    fixture::ByteVector stutter = {'d', 'd', 'a', 't', 'a', 9, 0, 0, 0, 'x'};
    struct Case {
        const char *name;
        fixture::ByteVector file;
        int32_t length;
        std::vector<int8_t> firstSamples;
    };
    // In the stutter case a search that retried the second 'd' would read the size 9 and take 'x',
    // the real tag and its size field (1 + 4 + 4 bytes) as samples. The expected length 4 rules
    // that out.
    const Case cases[] = {
        {"format-chunk-then-data", Wave(FormatChunk(), samples), 4, converted},
        {"data-right-after-the-header", Wave({}, samples), 4, converted},
        {"mismatching-d-is-not-retried", Wave(stutter, samples), 4, converted},
        {"empty-data-chunk", Wave(FormatChunk(), {}), 0, {}},
    };
    for (const Case &c : cases) {
        SetUp();
        // A start other than 0 shows that samples are appended at the write position. With four
        // samples the entry becomes 100..104, the end being exclusive, and the position moves on
        // to 104.
        sfxDataPos = 100;
        WriteSound("case.wav", c.file);
        LoadSfx("case.wav", 5);
        EXPECT_EQ(sfxSamples[5].start, 100) << c.name;
        EXPECT_EQ(sfxSamples[5].end, 100 + c.length) << c.name;
        EXPECT_EQ(sfxDataPos, 100 + c.length) << c.name;
        for (size_t i = 0; i < c.firstSamples.size(); ++i)
            EXPECT_EQ(sfxData[100 + i], c.firstSamples[i]) << c.name;
    }
}

TEST_F(AudioSfx, DataAt450TakesTheFourBytesAfterTheSearchAsSize) {
    // The real chunk starts at byte 450, beyond the 400 searched bytes (12..411); bytes 412..415 say
    // 3, so the three bytes after them are taken as the samples.
    fixture::ByteVector padding(450 - 12, 0x20);
    // Indexes into the padding are file offsets less the 12 header bytes. The size is
    // little-endian, so 3, 0, 0, 0 reads as 3.
    padding[412 - 12] = 3;
    padding[413 - 12] = 0;
    padding[414 - 12] = 0;
    padding[415 - 12] = 0;
    padding[416 - 12] = 128;
    padding[417 - 12] = 200;
    padding[418 - 12] = 0;
    WriteSound("far.wav", Wave(padding, {1, 2, 3}));
    LoadSfx("far.wav", 2);
    EXPECT_EQ(sfxSamples[2].start, 0);
    EXPECT_EQ(sfxSamples[2].end, 3);
    // Both candidate chunks hold three samples, so only the values tell them apart: 128, 200 and 0
    // become 0, 72 and -128, while the real chunk would have given -127, -126 and -125.
    EXPECT_EQ(sfxData[0], 0);
    EXPECT_EQ(sfxData[1], 72);
    EXPECT_EQ(sfxData[2], -128);
}

TEST_F(AudioSfx, StoreLimitEmptiesOnlyTheSoundThatDoesNotFit) {
    WriteSound("hundred.wav", Wave({}, fixture::ByteVector(100, 200)));
    WriteSound("ninetynine.wav", Wave({}, fixture::ByteVector(99, 200)));
    WriteSound("small.wav", Wave({}, fixture::ByteVector(10, 200)));
    // Declares 4294967280 samples but carries 16. Added to the position in 32 bits, that size
    // would act as -16 and seem to fit.
    Bytes huge;
    huge.Raw("RIFF").U32(0).Raw("WAVE").Raw("data").U32(0xFFFFFFF0u).Fill(16, 1);
    WriteSound("huge.wav", huge.data());

    // Seeded with a non-empty range so that the zeros below prove that a refused sound clears its
    // entry.
    sfxSamples[1] = SfxSample{7, 9};
    sfxDataPos = SFX_DATA_SIZE - 100;
    LoadSfx("hundred.wav", 1); // would end at the store's very end: refused
    EXPECT_EQ(sfxSamples[1].start, 0);
    EXPECT_EQ(sfxSamples[1].end, 0);
    EXPECT_EQ(sfxDataPos, SFX_DATA_SIZE - 100);

    LoadSfx("huge.wav", 2); // a size near 4 GiB is refused, not wrapped
    EXPECT_EQ(sfxSamples[2].end, 0);

    LoadSfx("ninetynine.wav", 3); // ends one byte short of the store's end: fits
    EXPECT_EQ(sfxSamples[3].start, SFX_DATA_SIZE - 100);
    EXPECT_EQ(sfxSamples[3].end, SFX_DATA_SIZE - 1);
    // The last of the 99 samples lies at SIZE - 100 + 98 = SIZE - 2, and 200 - 128 = 72.
    EXPECT_EQ(sfxData[SFX_DATA_SIZE - 2], 72);

    sfxDataPos = 1000;
    LoadSfx("small.wav", 4); // later, smaller files still load
    EXPECT_EQ(sfxSamples[4].start, 1000);
    EXPECT_EQ(sfxSamples[4].end, 1010);
}

// Unlike a sound too big for the store, a missing file leaves the old entry alone. Valid numbers
// run from 0 to 255; the refused loads must not move the write position either, so the last load
// still starts at 50.
TEST_F(AudioSfx, MissingFilesAndBadNumbersChangeNothing) {
    WriteSound("ok.wav", Wave({}, {1, 2}));
    sfxSamples[3] = SfxSample{11, 22};
    sfxDataPos = 50;
    LoadSfx("missing.wav", 3);
    LoadSfx("ok.wav", 256);
    LoadSfx("ok.wav", -1);
    EXPECT_EQ(sfxSamples[3].start, 11);
    EXPECT_EQ(sfxSamples[3].end, 22);
    EXPECT_EQ(sfxDataPos, 50);
    LoadSfx("ok.wav", 255);
    EXPECT_EQ(sfxSamples[255].start, 50);
    EXPECT_EQ(sfxSamples[255].end, 52);
}

TEST_F(AudioSfx, StageEffectsAreReleasedBehindTheGlobalOnes) {
    WriteSound("a.wav", Wave({}, fixture::ByteVector(30, 1)));
    LoadSfx("a.wav", 0);
    LoadSfx("a.wav", 1);
    numGlobalSFX = 2;
    // Has to come after the global loads and before the stage loads: it marks position 60 (two
    // sounds of 30 bytes) as the place to which ReleaseStageSFX rewinds. The stage sounds then
    // fill 60..120.
    SetStageSFXDataPos();
    LoadSfx("a.wav", 2);
    LoadSfx("a.wav", 3);
    numStageSFX = 2;
    ReleaseStageSFX();
    EXPECT_EQ(sfxSamples[1].end, 60) << "global effects stay";
    EXPECT_EQ(sfxSamples[2].end, 0);
    EXPECT_EQ(sfxSamples[3].end, 0);
    EXPECT_EQ(numStageSFX, 0);
    EXPECT_EQ(sfxDataPos, 60) << "the next stage overwrites the old one's bytes";

    // counts beyond the table clear only what the table holds
    numGlobalSFX = 250;
    // 250 + 100 would run up to entry 349, while the table ends at 255.
    numStageSFX = 100;
    sfxSamples[255] = SfxSample{1, 2};
    ReleaseStageSFX();
    EXPECT_EQ(sfxSamples[255].end, 0);
    numGlobalSFX = 400;
    ReleaseGlobalSFX();
    EXPECT_EQ(sfxSamples[0].end, 0);
    EXPECT_EQ(numGlobalSFX, 0);
}

TEST_F(AudioSfx, ChannelChoice) {
    for (int32_t i = 0; i < 8; ++i) sfxSamples[i] = SfxSample{i * 10, i * 10 + 5};
    // Lists the sound number on each channel in channel order; -1 stands for a free channel.
    auto numbers = [] {
        std::vector<int32_t> out;
        for (const SfxChannel &channel : sfxChannels) out.push_back(channel.soundNumber);
        return out;
    };
    struct Case {
        const char *name;
        std::vector<int32_t> plays;
        std::vector<int32_t> channels;
        int32_t next;
    };
    // Each start leaves `next` one past the channel used, and a full set is replaced from there,
    // wrapping round. For 1, 2, 3, 4, 2, 5 the second 2 restarts channel 1 and sets `next` to 2,
    // so 5 replaces the 3 on channel 2 and `next` ends at 3.
    const Case cases[] = {
        {"first-free-channels-in-order", {1, 2}, {1, 2, -1, -1}, 2},
        {"same-sound-restarts-in-place", {1, 2, 1}, {1, 2, -1, -1}, 1},
        {"fifth-takes-the-channel-after-the-last-started", {1, 2, 3, 4, 5}, {5, 2, 3, 4}, 1},
        {"sixth-follows-on", {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4}, 2},
        {"restart-moves-the-rotation-point", {1, 2, 3, 4, 2, 5}, {1, 2, 5, 4}, 3},
        {"out-of-range-numbers-are-ignored", {1, 256, -1}, {1, -1, -1, -1}, 1},
    };
    for (const Case &c : cases) {
        SetUp();
        // SetUp has just emptied the table, so the ranges must be filled in again after it.
        for (int32_t i = 0; i < 8; ++i) sfxSamples[i] = SfxSample{i * 10, i * 10 + 5};
        for (int32_t number : c.plays) PlaySfx(number, 0);
        EXPECT_EQ(numbers(), c.channels) << c.name;
        EXPECT_EQ(nextChannelPos, c.next) << c.name;
    }

    SetUp();
    for (int32_t i = 0; i < 8; ++i) sfxSamples[i] = SfxSample{i * 10, i * 10 + 5};
    PlaySfx(3, 1);
    EXPECT_EQ(sfxChannels[0].start, 30);
    EXPECT_EQ(sfxChannels[0].end, 35);
    EXPECT_EQ(sfxChannels[0].position, 30);
    EXPECT_EQ(sfxChannels[0].loop, 1);

    // Set by hand because PlaySfx would restart channel 0 instead of starting a second copy.
    sfxChannels[2].soundNumber = 3; // the number on a second channel too
    // Pan is clamped to -100..100, and only one of the two matching channels gets it.
    SetSfxAttributes(3, 0, 300);
    EXPECT_EQ(sfxChannels[2].pan, 100) << "the highest channel playing the number";
    EXPECT_EQ(sfxChannels[0].pan, 0);
    SetSfxAttributes(3, 0, -300);
    EXPECT_EQ(sfxChannels[2].pan, -100);
    SetSfxAttributes(6, 0, 50);
    EXPECT_EQ(sfxChannels[2].pan, -100) << "a number nobody plays changes nothing";
    sfxChannels[0].pan = 40;
    PlaySfx(3, 0);
    EXPECT_EQ(sfxChannels[0].pan, 0) << "a restart centres the sound";
    StopSfx(3);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{-1, -1, -1, -1})) << "every channel on the number is freed";
}

} // namespace
