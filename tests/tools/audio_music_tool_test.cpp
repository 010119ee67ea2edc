// `quill audio music` and `song`: music encoded by the tool and streamed by the engine's own decoder
// (length, pitch, channels, loop point), songs of the step sequencer rendered with their notes at
// their steps, and the sources the tools refuse.
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/audio/audio_tools.h"
#include "tools/quill/audio/sequencer.h"
#include "tools/quill/common/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks music by measuring it: tones and step-sequencer songs are turned into encoded tracks or
// plain samples, whose pitch and level are then compared over chosen stretches of frames.
// MusicTool resets the engine's global music state before each test, and its Stream plays encoded
// data through the engine block by block. Tests of note timing and panning read the renderer's
// samples directly. Refused sources are checked by the text they leave on stderr.
const int R = 44100;

std::vector<uint8_t> Text(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Zero crossings per second over a stretch of one channel of interleaved stereo.
double CrossingRate(const std::vector<float> &s, int channel, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((s[2 * (i - 1) + size_t(channel)] < 0) != (s[2 * i + size_t(channel)] < 0)) ++crossings;
    // Each period changes sign twice, so one second of 440 Hz has about 880 crossings and yields
    // 440. `to` has to lie beyond `from`, or the length divided by is zero.
    return crossings / 2.0 / (double(to - from) / R);
}

// Root mean square level: a sine of amplitude 0.5 gives about 0.354, and the result is exactly 0
// when all samples are 0, which the silence checks rely on.
double Rms(const std::vector<float> &s, int channel, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[2 * i + size_t(channel)]) * s[2 * i + size_t(channel)];
    return std::sqrt(sum / double(to - from));
}

class MusicTool : public ::testing::Test {
  protected:
    // Brings the engine's global music state to a known start. The lock is set up before its first
    // use and held while the decoder is closed and the old file's size and position are cleared.
    void SetUp() override {
        InitAudioThreadLock();
        LockAudio();
        CloseMusicDecoder();
        oggFile.size = 0;
        oggFile.position = 0;
        UnlockAudio();
        musicStatus = MUSIC_STOPPED;
        musicEnabled = 1;
        musicStartPos = 0;
        SetGameVolumes(100, 100);
        SetMusicVolume(100);
        StopAllSFX();
    }
    // A looping test ends with its track still playing, so the decoder has to be closed here.
    void TearDown() override {
        LockAudio();
        CloseMusicDecoder();
        UnlockAudio();
    }

    // The engine streams the file: request, acknowledge, load, then blocks until it stops (or a
    // number of blocks). Samples in -1..1, interleaved.
    std::vector<float> Stream(const std::vector<uint8_t> &ogg, bool loop, uint32_t loopPoint, int maxBlocks) {
        files.Write("Data/Music/Test.ogg", ogg);
        SetMusicTrack("Test.ogg", 0, loop ? 1 : 0, loopPoint);
        // The three calls belong in this order, and the file and track have to be in place before
        // them.
        PlayMusic(0);
        ProcessAudioMixing();
        LoadMusicData();
        EXPECT_EQ(musicStatus, MUSIC_PLAYING) << "the engine's decoder opens the file";
        std::vector<float> out;
        // A looping track does not stop by itself, so maxBlocks ends the loop. The block in which
        // a track stops is still added, which is why lengths come out as whole blocks.
        for (int b = 0; b < maxBlocks && musicStatus == MUSIC_PLAYING; ++b) {
            LockAudio();
            ProcessMusicStream();
            UnlockAudio();
            const int16_t *block = reinterpret_cast<const int16_t *>(musicBuffer);
            for (int i = 0; i < 2 * MIX_BUFFER_FRAMES; ++i) out.push_back(block[i] / 32768.0f);
        }
        return out;
    }

    fixture::LooseFiles files;
};

// A WAVE of two tones, one per channel, at some rate.
std::vector<uint8_t> TwoToneWave(int rate, size_t frames, double leftHz, double rightHz) {
    quill::PcmAudio a;
    a.sampleRate = rate;
    a.channels = 2;
    for (size_t i = 0; i < frames; ++i) {
        a.samples.push_back(float(0.5 * std::sin(2 * M_PI * leftHz * double(i) / rate)));
        a.samples.push_back(rightHz > 0 ? float(0.5 * std::sin(2 * M_PI * rightHz * double(i) / rate))
                                        : 0.0f);
    }
    return quill::WriteWave16(a);
}

TEST_F(MusicTool, EncodedWaveStreamsWithItsLengthPitchAndChannels) {
    // The second case covers resampling: 48000 frames at 48 kHz are one second and have to become
    // 44100.
    struct Case {
        const char *name;
        std::vector<uint8_t> wav;
        size_t frames; // at 44.1 kHz
        double left, right;
    } cases[] = {
        {"stereo-44k", TwoToneWave(R, 30000, 440, 660), 30000, 440, 660},
        {"stereo-48k-is-resampled", TwoToneWave(48000, 48000, 330, 0), 44100, 330, 0},
    };
    for (const Case &c : cases) {
        quill::Diagnostics diag;
        auto music = quill::audio::MakeMusic(std::string(c.name) + ".wav", c.wav, {}, diag);
        ASSERT_TRUE(music) << c.name;
        EXPECT_EQ(music->frames, c.frames) << c.name;
        EXPECT_FALSE(music->loops) << c.name;
        std::vector<float> s = Stream(music->ogg, false, 0, 1000);
        EXPECT_EQ(musicStatus, MUSIC_STOPPED) << c.name << ": a track without a loop ends";
        const size_t blocks = (c.frames + MIX_BUFFER_FRAMES - 1) / MIX_BUFFER_FRAMES;
        ASSERT_EQ(s.size(), blocks * MIX_BUFFER_FRAMES * 2)
            << c.name << ": the stream is as long as the source";
        // Leaves out 1000 frames at each end, so the edges of the tone do not affect the count.
        EXPECT_NEAR(CrossingRate(s, 0, 1000, c.frames - 1000), c.left, c.left * 0.01) << c.name;
        if (c.right > 0) {
            EXPECT_NEAR(CrossingRate(s, 1, 1000, c.frames - 1000), c.right, c.right * 0.01) << c.name;
        } else {
            EXPECT_LT(Rms(s, 1, 1000, c.frames - 1000), 0.01) << c.name << ": a silent channel stays silent";
        }
        EXPECT_NEAR(Rms(s, 0, 1000, c.frames - 1000), 0.5 / std::sqrt(2.0), 0.02) << c.name;
    }
}

// The two patterns hold different notes so that the pitch shows which one is heard; the bar in the
// song line puts the loop point between them.
const char *kLoopSong = R"(# two bars: an intro note, then a looping one
tempo 120
steps 4
instrument lead wave=sine attack=0 decay=0 sustain=1 release=0 volume=0.5
pattern intro
  lead A4 - - - - - - -
pattern main
  lead E5 - - - - - - -
song intro | main
)";

TEST_F(MusicTool, SongLoopPointIsWhereTheEngineReturnsTo) {
    quill::Diagnostics diag;
    auto music = quill::audio::MakeMusic("loop.song", Text(kLoopSong), {}, diag);
    ASSERT_TRUE(music);
    // 120 beats a minute, 4 steps a beat: 8 steps are one second
    EXPECT_TRUE(music->loops);
    EXPECT_EQ(music->loopFrame, 44100u);
    EXPECT_EQ(music->frames, 88200u);
    // The track is 88200 frames long; the blocks have to reach 132000 so that nearly all of the
    // second pass through the loop, 88200 to 132300, is heard.
    std::vector<float> s = Stream(music->ogg, true, music->loopFrame, 130);
    ASSERT_EQ(musicStatus, MUSIC_PLAYING) << "a looping track goes on";
    ASSERT_GE(s.size(), size_t(2 * 132000));
    // The windows keep about 2000 frames away from the change of note at 44100.
    EXPECT_NEAR(CrossingRate(s, 0, 2000, 42000), 440, 5) << "the intro";
    EXPECT_NEAR(CrossingRate(s, 0, 46000, 86000), 659.26, 6) << "the looped part";
    EXPECT_NEAR(CrossingRate(s, 0, 90000, 130000), 659.26, 6)
        << "after the end the looped part again, not the intro";
}

TEST_F(MusicTool, SongNotesSoundAtTheirStepsWithTheirPitch) {
    struct Case {
        const char *name;
        const char *track; // one pattern of 8 steps at 8 steps a second
        double hz;         // pitch of steps 2..5
        bool silentStart;  // steps 0..1 are silent
    } cases[] = {
        {"a4", "A4 - - - - - - -", 440, false},
        {"c5-after-two-rests", ". . C5 - - - . .", 523.25, true},
        {"sharp", "F#3 - - - - - - -", 185.0, false},
        {"flat-is-the-same-key", "Gb3 - - - - - - -", 185.0, false},
        {"x-plays-the-instruments-note", ". . x - - - - -", 329.63, true},
        {"new-note-ends-the-held-one", "A3 - C5 - - - - -", 523.25, false},
    };
    for (const Case &c : cases) {
        // No steps line is given, so the length of one second rests on the default of 4 steps a
        // beat. The instrument's own note, E4, is what 'x' is expected to play.
        std::string text =
            std::string(
                "tempo 120\ninstrument tone wave=sine note=E4 attack=0 decay=0 sustain=1 release=0\n") +
            "pattern p\n  tone " + c.track + "\nsong p\nloop off\n";
        quill::Diagnostics diag;
        auto song = quill::audio::RenderSong(text, "t.song", diag);
        ASSERT_TRUE(song) << c.name;
        const quill::PcmAudio &a = song->audio;
        EXPECT_EQ(a.Frames(), size_t(R)) << c.name << ": 8 steps at 120 beats of 4 steps";
        // 44100 / 8 is 5512.5 and truncates to 5512, so the silent stretch ends at 11024, just
        // before the note at 11025.
        const size_t step = size_t(R / 8);
        // Steps 2 to 5 less 200 frames at each end, 11224 to 32872, so that neighbouring notes are
        // left out.
        EXPECT_NEAR(CrossingRate(a.samples, 0, 2 * step + 200, 6 * step - 200), c.hz, c.hz * 0.01) << c.name;
        if (c.silentStart) {
            EXPECT_EQ(Rms(a.samples, 0, 0, 2 * step), 0.0) << c.name;
        }
    }
}

TEST_F(MusicTool, SongMixesPannedTracksAndRingsOutWithoutALoop) {
    // Tempo 60 with one step a beat makes each step one second. The left note sounds in the first
    // and rings on into the second, where the right one plays.
    const char *text = R"(tempo 60
steps 1
instrument left wave=square pan=-1 attack=0 decay=0 sustain=1 release=0.5 volume=0.5
instrument right wave=sine pan=1 attack=0 decay=0 sustain=1 release=0 volume=0.5
pattern p
  left  C4 .
  right .  G4
song p
loop off
)";
    quill::Diagnostics diag;
    auto song = quill::audio::RenderSong(text, "pan.song", diag);
    ASSERT_TRUE(song);
    EXPECT_FALSE(song->loops);
    const auto &s = song->audio.samples;
    EXPECT_EQ(song->audio.Frames(), size_t(2.5 * R)) << "two one-second steps and the longest release";
    EXPECT_GT(Rms(s, 0, 0, R / 2), 0.3);
    EXPECT_EQ(Rms(s, 1, 0, R), 0.0) << "pan -1 is the left channel only";
    // One second of note and 0.5 s of release end at 1.5 s, so the window starts at 1.6 s.
    EXPECT_EQ(Rms(s, 0, size_t(1.6 * R), 2 * R), 0.0) << "the left note has released by then";
    EXPECT_GT(Rms(s, 0, R, size_t(1.2 * R)), 0.1) << "the release rings into the next step";
    // 0.5 * 0.8 is an amplitude of 0.4, about 0.283 as the level of a sine.
    EXPECT_NEAR(Rms(s, 1, R, 2 * R), 0.5 * 0.8 / std::sqrt(2.0), 0.01)
        << "the instrument and the song volume";
}

TEST_F(MusicTool, BadSongsAndMusicAreReportedAtTheirLine) {
    const std::string head = "tempo 120\ninstrument a wave=sine\n";
    struct Case {
        const char *name;
        std::string text;
        const char *message;
    } cases[] = {
        {"unknown-instrument", head + "pattern p\n  b C4\nsong p\n",
         "t.song:4: unknown instrument or directive 'b'"},
        {"tracks-of-different-lengths", head + "pattern p\n  a C4 -\n  a C4\nsong p\n",
         "t.song:5: this track has 1 steps"},
        {"hold-without-a-note", head + "pattern p\n  a - C4\nsong p\n", "t.song:4: step 1: '-' holds a note"},
        {"no-note-name", head + "pattern p\n  a H4\nsong p\n", "t.song:4: step 1: 'H4' is no note"},
        {"unknown-pattern", head + "pattern p\n  a C4\nsong p q\n", "t.song:5: unknown pattern 'q'"},
        {"no-song", head + "pattern p\n  a C4\n", "t.song: no song line"},
        {"two-loop-marks", head + "pattern p\n  a C4\nsong | p | p\n",
         "t.song:5: the song has more than one loop mark"},
        {"tempo-out-of-range", "tempo 5\n", "t.song:1: tempo 5 is outside 20 to 1000"},
        {"unknown-instrument-key", "instrument a wave=sine glide=2\n",
         "t.song:1: unknown instrument key 'glide'"},
        {"track-outside-a-pattern", head + "a C4\n", "t.song:3: a track line belongs inside a pattern"},
        {"empty-pattern", head + "pattern p\nsong p\n", "t.song:3: pattern 'p' has no tracks"},
    };
    for (const Case &c : cases) {
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto song = quill::audio::RenderSong(c.text, "t.song", diag);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(song) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
    quill::Diagnostics diag;
    testing::internal::CaptureStderr();
    quill::audio::MusicOptions past;
    // Frames run from 0 to 29999, so a loop point equal to the length is the smallest one refused.
    past.loopFrame = 30000;
    EXPECT_FALSE(quill::audio::MakeMusic("short.wav", TwoToneWave(R, 30000, 440, 440), past, diag));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("short.wav: the loop point 30000 is not before the end"),
        std::string::npos);
}

} // namespace
