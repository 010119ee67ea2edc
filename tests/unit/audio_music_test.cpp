// Music: the request handshake and status machine, loading (missing, damaged and over-long files),
// track swaps at a scaled position, loop points without a gap, the silent tail of a track that ends,
// and the volume and gain rules. The Ogg files are encoded by the test itself.
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "tests/support/fixture_files.h"
#include "tests/unit/audio_test_ogg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The length of one block. A frame is a left and a right sample, so a block is 2 * FRAMES values.
const int FRAMES = MIX_BUFFER_FRAMES;

// Encoded once per length for the whole run.
const std::vector<uint8_t> &OggOfLength(size_t frames) {
    // Encoding is slow compared with a lookup, and a map doesn't move its entries when it grows,
    // so returned references stay valid as more lengths are added.
    static std::map<size_t, std::vector<uint8_t>> files;
    auto found = files.find(frames);
    if (found == files.end())
        found = files.emplace(frames, audiotest::EncodeOggVorbis(audiotest::TestTone(frames))).first;
    return found->second;
}

class AudioMusic : public ::testing::Test {
  protected:
    // The table tests also call this between cases, so it must leave no decoder, data, track or
    // volume from the case before.
    void SetUp() override {
        ASSERT_TRUE(audiotest::VorbisEncoder().loaded) << "libvorbisenc.so.2 is needed to make test tracks";
        InitAudioThreadLock();
        // The decoder and the file data are shared with the mixing side, so they are cleared
        // together under one hold of the lock.
        LockAudio();
        CloseMusicDecoder();
        oggFile.size = 0;
        oggFile.position = 0;
        UnlockAudio();
        musicStatus = MUSIC_STOPPED;
        // One of the status cases turns music off, and later requests would be refused without
        // this.
        musicEnabled = 1;
        currentMusicTrack = 0;
        musicStartPos = 0;
        SetGameVolumes(100, 100);
        SetMusicVolume(100);
        // An empty name marks a slot as unused, so a request for it is refused.
        for (int i = 0; i < MUSIC_TRACK_COUNT; ++i) SetMusicTrack("", (uint8_t)i, 0, 0);
        StopAllSFX();
    }

    void TearDown() override {
        // Closes the decoder under the lock, so that no open track is left for the next test.
        LockAudio();
        CloseMusicDecoder();
        UnlockAudio();
    }

    void WriteTrack(const std::string &name, size_t frames) {
        // The folder is the prefix SetMusicTrack puts before a name, so tests can use the bare
        // file name in both places.
        files.Write("Data/Music/" + name, OggOfLength(frames));
    }

    // The handshake as the running game makes it: request, one mixer block, the next frame's load.
    static void StartTrack(int32_t slot) {
        // Does not check the status after the load, because some cases use files that fail to load
        // and must end up stopped. The slot must be valid and music enabled, or the check for
        // MUSIC_LOADING fails.
        PlayMusic(slot);
        ProcessAudioMixing();
        ASSERT_EQ(musicStatus, MUSIC_LOADING);
        LoadMusicData();
    }

    // Decodes blocks straight from the stream; frames interleaved left, right.
    static std::vector<int16_t> DecodeBlocks(int blocks, std::vector<int32_t> *statusAfter = nullptr) {
        // Goes around the mixer, so the samples come without volume or gain and can be compared
        // exactly with another decode.
        std::vector<int16_t> frames;
        for (int b = 0; b < blocks; ++b) {
            LockAudio();
            ProcessMusicStream();
            UnlockAudio();
            const int16_t *block = reinterpret_cast<const int16_t *>(musicBuffer);
            frames.insert(frames.end(), block, block + 2 * FRAMES);
            // Recorded after each block, so a test can tell in which block a track ended.
            if (statusAfter) statusAfter->push_back(musicStatus);
        }
        return frames;
    }

    // The whole track decoded once without looping, from a separate load.
    std::vector<int16_t> ReferenceDecode(const std::string &name, size_t frames) {
        // Uses the last slot, away from the low slots the tests work with. Callers run SetUp
        // afterwards, which clears it again.
        SetMusicTrack(name.c_str(), 15, 0, 0);
        StartTrack(15);
        // Rounds up to whole blocks: 3000 frames need 2 + 1 = 3 blocks, or 3072 frames, and the
        // resize then cuts off the 72 silent ones.
        std::vector<int16_t> all = DecodeBlocks((int)(frames / FRAMES) + 1);
        all.resize(frames * 2);
        return all;
    }

    fixture::LooseFiles files;
};

TEST_F(AudioMusic, RequestIsAcknowledgedByTheMixerThenLoadedOnTheRenderThread) {
    WriteTrack("a.ogg", 5000);
    SetMusicTrack("a.ogg", 2, 1, 123);
    EXPECT_STREQ(musicTracks[2].fileName, "Data/Music/a.ogg");
    PlayMusic(2);
    EXPECT_EQ(musicStatus, MUSIC_REQUESTED);
    EXPECT_EQ(currentMusicTrack, 2);
    EXPECT_EQ(musicStartPos, 0u);
    EXPECT_EQ(oggFile.size, 0) << "nothing is read before the mixer acknowledges";
    ProcessAudioMixing();
    EXPECT_EQ(musicStatus, MUSIC_LOADING);
    // A second block shows that the mixer's part of the handshake ends at MUSIC_LOADING.
    ProcessAudioMixing();
    EXPECT_EQ(musicStatus, MUSIC_LOADING) << "only the render thread's load moves it on";
    // A value other than 100, so the check after the load proves that loading resets the volume.
    SetMusicVolume(40);
    LoadMusicData();
    EXPECT_EQ(musicStatus, MUSIC_PLAYING);
    EXPECT_EQ(oggFile.size, (int32_t)OggOfLength(5000).size());
    EXPECT_EQ(musicVolume, 100) << "every new track starts at full volume";
    EXPECT_EQ(musicChannel.gain, 160);
    EXPECT_EQ(musicChannel.loop, 1);
    EXPECT_EQ(musicChannel.loopPoint, 123u);
}

TEST_F(AudioMusic, StatusMachine) {
    WriteTrack("a.ogg", 5000);
    WriteTrack("b.ogg", 5000);
    // Bytes without an Ogg header: the file can be read, but the decoder can't open it.
    files.Write("Data/Music/junk.ogg", std::vector<uint8_t>(3000, 0x41));
    files.Write("Data/Music/empty.ogg", std::vector<uint8_t>());
    struct Case {
        const char *name;
        std::function<void()> act;
        int32_t status;
        int32_t track;
        // Whether file data remains in oggFile. An undecodable file keeps its data although no
        // decoder is open, while a refused request frees both.
        bool dataHeld;
    };
    // The common starting point: slot 0 playing and slot 1 ready. Nothing loops, so the end of the
    // track can be reached.
    auto playing = [] {
        SetMusicTrack("a.ogg", 0, 0, 0);
        SetMusicTrack("b.ogg", 1, 0, 0);
        StartTrack(0);
    };
    // A refused request leaves the current track number as it was, but a request accepted for a
    // bad file keeps the new number, because the failure comes later, in the load. A request is
    // ignored while another is still waiting for the mixer; once that one is acknowledged, a new
    // one replaces it. The track of 5000 frames ends in the fifth block, since four blocks hold
    // 4096.
    const Case cases[] = {
        {"play-on-an-empty-slot-stops-and-frees",
         [&] {
             playing();
             PlayMusic(5);
         },
         MUSIC_STOPPED, 0, false},
        {"play-outside-the-slots-stops-and-frees",
         [&] {
             playing();
             PlayMusic(16);
             PlayMusic(-1);
         },
         MUSIC_STOPPED, 0, false},
        {"play-while-music-is-disabled-stops-and-frees",
         [&] {
             playing();
             musicEnabled = 0;
             PlayMusic(1);
         },
         MUSIC_STOPPED, 0, false},
        {"second-play-before-the-load-changes-nothing",
         [&] {
             playing();
             PlayMusic(1);
             PlayMusic(0);
         },
         MUSIC_REQUESTED, 1, true},
        {"play-after-the-acknowledgement-asks-again",
         [&] {
             playing();
             PlayMusic(1);
             ProcessAudioMixing();
             PlayMusic(0);
         },
         MUSIC_REQUESTED, 0, true},
        {"stop-keeps-the-data",
         [&] {
             playing();
             StopMusic();
         },
         MUSIC_STOPPED, 0, true},
        {"pause-then-resume",
         [&] {
             playing();
             PauseSound();
             ResumeSound();
         },
         MUSIC_PLAYING, 0, true},
        {"pause",
         [&] {
             playing();
             PauseSound();
         },
         MUSIC_PAUSED, 0, true},
        {"pause-while-stopped-stays-stopped",
         [&] {
             playing();
             StopMusic();
             PauseSound();
         },
         MUSIC_STOPPED, 0, true},
        {"resume-while-stopped-stays-stopped",
         [&] {
             playing();
             StopMusic();
             ResumeSound();
         },
         MUSIC_STOPPED, 0, true},
        {"stop-while-paused",
         [&] {
             playing();
             PauseSound();
             StopMusic();
         },
         MUSIC_STOPPED, 0, true},
        {"swap-while-paused-does-nothing",
         [&] {
             playing();
             PauseSound();
             SwapMusicTrack("b.ogg", 3, 0, 10000);
         },
         MUSIC_PAUSED, 0, true},
        {"swap-while-stopped-does-nothing",
         [&] {
             playing();
             StopMusic();
             SwapMusicTrack("b.ogg", 3, 0, 10000);
         },
         MUSIC_STOPPED, 0, true},
        {"swap-with-no-name-stops-and-frees",
         [&] {
             playing();
             SwapMusicTrack("", 1, 0, 10000);
         },
         MUSIC_STOPPED, 0, false},
        {"swap-while-playing-requests",
         [&] {
             playing();
             SwapMusicTrack("b.ogg", 3, 0, 10000);
         },
         MUSIC_REQUESTED, 3, true},
        {"missing-file-stays-stopped",
         [&] {
             SetMusicTrack("none.ogg", 4, 0, 0);
             StartTrack(4);
         },
         MUSIC_STOPPED, 4, false},
        {"empty-file-stays-stopped",
         [&] {
             SetMusicTrack("empty.ogg", 4, 0, 0);
             StartTrack(4);
         },
         MUSIC_STOPPED, 4, false},
        {"undecodable-file-stays-stopped",
         [&] {
             SetMusicTrack("junk.ogg", 4, 0, 0);
             StartTrack(4);
         },
         MUSIC_STOPPED, 4, true},
        {"end-of-track-stops",
         [&] {
             playing();
             DecodeBlocks(5);
         },
         MUSIC_STOPPED, 0, true},
    };
    for (const Case &c : cases) {
        // Clears what the previous case left before this one acts.
        SetUp();
        c.act();
        EXPECT_EQ(musicStatus, c.status) << c.name;
        EXPECT_EQ(currentMusicTrack, c.track) << c.name;
        EXPECT_EQ(oggFile.size > 0, c.dataHeld) << c.name;
        // Checked in one direction only, because held data doesn't imply an open decoder: the
        // undecodable file keeps its bytes.
        if (!c.dataHeld) {
            EXPECT_FALSE(MusicDecoderOpen()) << c.name;
        }
    }
}

TEST_F(AudioMusic, SwapStartsTheNewTrackAtTheScaledPosition) {
    WriteTrack("a.ogg", 20000);
    WriteTrack("b.ogg", 20000);
    const std::vector<int16_t> reference = ReferenceDecode("b.ogg", 20000);
    struct Case {
        const char *name;
        uint32_t ratio;
        uint32_t start;
    };
    // The ratio is in ten-thousandths of the old position. After three blocks that is frame 3072,
    // and 3072 * 5000 / 10000 = 1536.
    const Case cases[] = {
        {"same-position", 10000, 3072}, {"half-the-position", 5000, 1536}, {"ratio-zero", 0, 0}};
    for (const Case &c : cases) {
        SetUp();
        SetMusicTrack("a.ogg", 0, 1, 0);
        // Slot 1 starts with its loop flag set and loop point 55, so the checks can show that a
        // swap replaces the loop point but keeps the flag.
        SetMusicTrack("", 1, 1, 55);
        StartTrack(0);
        for (int b = 0; b < 3; ++b) ProcessAudioMixing(); // the mixer decodes three blocks: frame 3072
        SwapMusicTrack("b.ogg", 1, 777, c.ratio);
        EXPECT_EQ(musicStatus, MUSIC_REQUESTED) << c.name;
        EXPECT_EQ(currentMusicTrack, 1) << c.name;
        EXPECT_EQ(musicStartPos, c.start) << c.name;
        EXPECT_STREQ(musicTracks[1].fileName, "Data/Music/b.ogg") << c.name;
        EXPECT_EQ(musicTracks[1].loopPoint, 777u) << c.name;
        EXPECT_EQ(musicTracks[1].loop, 1) << c.name << ": the slot's loop flag is kept";
        // A swap goes through the same handshake as a normal request: one mixer block, then the
        // load.
        ProcessAudioMixing();
        LoadMusicData();
        ASSERT_EQ(musicStatus, MUSIC_PLAYING) << c.name;
        std::vector<int16_t> block = DecodeBlocks(1);
        // Positions count frames and the vector holds two values per frame, hence the factor 2.
        std::vector<int16_t> expected(reference.begin() + 2 * c.start,
                                      reference.begin() + 2 * (c.start + FRAMES));
        EXPECT_EQ(block, expected) << c.name << ": decoding resumes at the start frame";
    }
}

TEST_F(AudioMusic, LoopingTrackResumesAtItsLoopPointWithoutAGap) {
    // Not a multiple of 1024, so the track wraps inside a block: the third block has the last 952
    // frames and then 72 from the loop section.
    const size_t length = 3000;
    WriteTrack("loop.ogg", length);
    const std::vector<int16_t> reference = ReferenceDecode("loop.ogg", length);
    struct Case {
        const char *name;
        uint32_t loopPoint;
    };
    // With the loop point on frame 2999 the section is a single frame, so the decoder has to go
    // back 72 times to fill the third block alone.
    const Case cases[] = {
        {"loop-to-the-start", 0}, {"loop-to-frame-1000", 1000}, {"loop-to-the-last-frame", 2999}};
    for (const Case &c : cases) {
        SetUp();
        SetMusicTrack("loop.ogg", 0, 1, c.loopPoint);
        StartTrack(0);
        std::vector<int32_t> status;
        std::vector<int16_t> played = DecodeBlocks(6, &status);
        // the track once, then its loop section over and over, frame for frame
        std::vector<int16_t> expected(reference.begin(), reference.end());
        // Appends whole loop sections until there is enough and then cuts to the six blocks
        // played, or 6144 frames.
        while (expected.size() < played.size())
            expected.insert(expected.end(), reference.begin() + 2 * c.loopPoint, reference.end());
        expected.resize(played.size());
        EXPECT_EQ(played, expected) << c.name;
        EXPECT_EQ(status, std::vector<int32_t>(6, MUSIC_PLAYING)) << c.name;
    }
}

TEST_F(AudioMusic, TrackThatEndsFillsItsLastBlockWithSilence) {
    struct Case {
        const char *name;
        uint8_t loop;
        uint32_t loopPoint;
    };
    // a loop point at or past the end yields nothing after the seek: the track ends instead of
    // spinning in the audio thread
    const Case cases[] = {
        {"not-looping", 0, 0}, {"loop-point-past-the-end", 1, 1000000}, {"loop-point-at-the-end", 1, 3000}};
    WriteTrack("end.ogg", 3000);
    for (const Case &c : cases) {
        SetUp();
        SetMusicTrack("end.ogg", 0, c.loop, c.loopPoint);
        StartTrack(0);
        std::vector<int32_t> status;
        std::vector<int16_t> played = DecodeBlocks(3, &status);
        // The status changes to stopped in the same block that still carries the last frames, so
        // that block has to be played out after the stop.
        EXPECT_EQ(status, (std::vector<int32_t>{MUSIC_PLAYING, MUSIC_PLAYING, MUSIC_STOPPED})) << c.name;
        // 3000 frames: the third block holds 952 of them, then silence
        int loudest = 0;
        // Looks at frames 2948 to 2999, the very end of the track, where a block dropped or cut
        // short at the end would show as silence.
        for (size_t i = 2 * (2048 + 900); i < 2 * 3000; ++i)
            loudest = std::max(loudest, std::abs((int)played[i]));
        EXPECT_GT(loudest, 4000) << c.name << ": the tone plays to its last frame";
        for (size_t i = 2 * 3000; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << c.name << " value " << i;
    }
}

TEST_F(AudioMusic, FilesOverTwoMiBPlayTheirFirstTwoMiB) {
    // A copy, so that the resize doesn't change the cached track other tests use.
    std::vector<uint8_t> file = OggOfLength(4000);
    // A valid track of 4000 frames comes first and filler follows, so cutting the file removes
    // only filler.
    file.resize(MUSIC_FILE_SIZE + 1000, 0x5A);
    files.Write("Data/Music/long.ogg", file);
    SetMusicTrack("long.ogg", 0, 0, 0);
    StartTrack(0);
    EXPECT_EQ(oggFile.size, MUSIC_FILE_SIZE);
    EXPECT_EQ(musicStatus, MUSIC_PLAYING);
    // One block of 1024 frames stays well inside the real track and doesn't reach the filler.
    DecodeBlocks(1);
    EXPECT_EQ(musicStatus, MUSIC_PLAYING);
}

TEST_F(AudioMusic, VolumeAndGain) {
    struct Case {
        const char *name;
        int32_t setting; // through SetGameVolumes
        int32_t volume;
        int32_t storedVolume;
        uint8_t gain;
    };
    // The gain is volume * setting * 160 / 10000, so volume 50 at setting 60 gives 48. The volume
    // is limited to the range 0 to 100 before it is stored.
    const Case cases[] = {
        {"full", 100, 100, 100, 160},
        {"above-100-is-limited", 100, 150, 100, 160},
        {"below-0-is-limited", 100, -5, 0, 0},
        {"setting-50", 50, 100, 100, 80},
        {"setting-60-volume-50", 60, 50, 50, 48},
    };
    for (const Case &c : cases) {
        SetGameVolumes(c.setting, 100);
        SetMusicVolume(c.volume);
        EXPECT_EQ(musicVolume, c.storedVolume) << c.name;
        EXPECT_EQ(musicChannel.gain, c.gain) << c.name;
    }
    SetMusicVolume(50);
    // Changing the setting must update the gain without another SetMusicVolume call: 50 * 20 * 160
    // / 10000 = 16.
    SetGameVolumes(20, 33);
    EXPECT_EQ(musicChannel.gain, 16) << "the new setting applies to the current volume";
    // The effect volume is kept on a scale up to 128: 33 * 128 / 100 = 42.24, cut to 42.
    EXPECT_EQ(sfxVolumeSetting, 42);
}

} // namespace
