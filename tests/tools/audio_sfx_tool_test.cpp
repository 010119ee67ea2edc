// `quill audio sfx`: WAVE files of every PCM and float layout, and synthesis parameters, turned into
// sound effects that the engine's own loader reads back with the expected samples; sources it must
// refuse; and the command line's all-or-nothing output.
#include "engine/audio/audio.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/audio/audio_command.h"
#include "tools/quill/audio/audio_tools.h"
#include "tools/quill/audio/sfx_synth.h"
#include "tools/quill/common/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;
using fixture::ByteVector;

// A WAVE file: format chunk (plain or extensible), optional chunks before the data, the data.
ByteVector Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const ByteVector &data,
                bool extensible = false, const ByteVector &before = {}) {
    Bytes fmt;
    // Bytes of one frame, rounded down: 2 channels of 16 bits give 4, 12-bit mono gives 1 and zero
    // channels give 0.
    uint16_t align = uint16_t(channels * bits / 8);
    fmt.U16(extensible ? 0xFFFE : tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
    if (extensible) {
        // The extension's size, 22, counts what follows it: valid bits (2), channel mask (4) and a
        // 16-byte format identifier that begins with the real tag.
        fmt.U16(22).U16(bits).U32(0).U16(tag);
        // The length is passed because the string contains zero bytes, where a plain C string
        // would end.
        fmt.Raw(std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
    }
    Bytes b;
    // The RIFF size field stays 0, and the accepted cases show that the tool does not depend on
    // it. `before` is copied as it is, so it has to bring its own chunk header and pad byte.
    b.Raw("RIFF").U32(0).Raw("WAVE").Raw("fmt ").U32(uint32_t(fmt.size())).Append(fmt.data()).Append(before);
    b.Raw("data").U32(uint32_t(data.size())).Append(data);
    return b.data();
}

ByteVector Pcm16(const std::vector<int> &samples) {
    Bytes b;
    for (int s : samples) b.U16(uint32_t(uint16_t(int16_t(s))));
    return b.data();
}

// Writes the low three bytes, least significant first. Two's complement keeps the sign in bit 23,
// so -8388608 becomes 00 00 80.
ByteVector Pcm24(const std::vector<int> &samples) {
    ByteVector out;
    for (int s : samples)
        for (int i = 0; i < 3; ++i) out.push_back(uint8_t(uint32_t(s) >> (8 * i)));
    return out;
}

// Takes 64-bit values so that a case can write -2147483648, whose digits do not fit an int.
ByteVector Pcm32(const std::vector<int64_t> &samples) {
    Bytes b;
    for (int64_t s : samples) b.U32(uint32_t(int32_t(s)));
    return b.data();
}

ByteVector Float32(const std::vector<float> &samples) {
    Bytes b;
    for (float f : samples) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        b.U32(bits);
    }
    return b.data();
}

ByteVector Float64(const std::vector<double> &samples) {
    Bytes b;
    for (double d : samples) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        b.U32(uint32_t(bits)).U32(uint32_t(bits >> 32));
    }
    return b.data();
}

// Carries a tool result through the engine: Make turns a source into a WAVE file, and
// LoadThroughEngine has LoadSfx read it back as sound 3. The samples land in the engine's global
// store, which SetUp marks as empty.
class SfxTool : public ::testing::Test {
  protected:
    // Sounds are stopped before the sample table is cleared, so nothing goes on playing from
    // ranges about to be reused. Resetting sfxDataPos gives each test the whole store.
    void SetUp() override {
        StopAllSFX();
        for (SfxSample &sample : sfxSamples) sample = SfxSample{0, 0};
        sfxDataPos = 0;
        numGlobalSFX = 0;
        numStageSFX = 0;
    }

    // The tool's output loaded by the engine as sound 3; the samples it stored.
    std::vector<int8_t> LoadThroughEngine(const std::vector<uint8_t> &wav) {
        files.Write("Data/SoundFX/Test.wav", wav);
        LoadSfx("Test.wav", 3);
        const SfxSample &s = sfxSamples[3];
        // start and end mark a half-open range in the shared store; copying it out keeps the
        // result valid when the next case loads another sound.
        return std::vector<int8_t>(sfxData + s.start, sfxData + s.end);
    }

    // Returns the loaded samples, or an empty list when the tool refused the source; `ok` tells a
    // refusal from an empty sound. stderr is captured around the tool's call alone, so output from
    // the engine's loader is not part of `err`.
    std::vector<int8_t> Make(const std::string &name, const ByteVector &source, std::string *err = nullptr,
                             bool *ok = nullptr) {
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto wav = quill::audio::MakeSoundEffect(name, source, {}, diag);
        std::string messages = testing::internal::GetCapturedStderr();
        if (err) *err = messages;
        if (ok) *ok = wav.has_value();
        if (!wav) return {};
        return LoadThroughEngine(*wav);
    }

    fixture::LooseFiles files;
};

TEST_F(SfxTool, EveryWaveLayoutArrivesInTheEngineAsItsSamples) {
    // Expected: the engine's signed samples, (u8 - 128), u8 = round(x * 128) + 128 clipped.
    ByteVector far(520, 0); // a chunk ahead of the data that the engine's 400-byte search would not pass
    Bytes farChunk;
    // The size field says 519 while 520 bytes follow: chunks are padded to an even length, and a
    // reader that ignored the pad would look for the data chunk one byte early.
    farChunk.Raw("LIST").U32(uint32_t(far.size() - 1)).Append(far); // odd size, padded
    // Worked by hand: 16-bit 256 is 256 / 32768 * 128 = 1, -384 is -1.5 and rounds away from zero
    // to -2, and 32767 would round to 128 and is clipped to 127. The stereo pair -12800 and 0
    // averages to -6400, which is -25.
    struct Case {
        const char *name;
        ByteVector file;
        std::vector<int8_t> expected;
    } cases[] = {
        {"u8-mono-passes-through", Wave(1, 1, 44100, 8, {0, 128, 255, 1, 200}), {-128, 0, 127, -127, 72}},
        {"s16-rounds-to-the-nearest-step",
         Wave(1, 1, 44100, 16, Pcm16({-32768, 0, 32767, 256, -384, 127})),
         {-128, 0, 127, 1, -2, 0}},
        {"s16-stereo-mixes-to-the-average",
         Wave(1, 2, 44100, 16, Pcm16({1000, -1000, 25600, 25600, -12800, 0})),
         {0, 100, -25}},
        {"s24", Wave(1, 1, 44100, 24, Pcm24({-8388608, 65536, 8388607})), {-128, 1, 127}},
        {"s32", Wave(1, 1, 44100, 32, Pcm32({-2147483648LL, 16777216, 0})), {-128, 1, 0}},
        {"float32-clips-beyond-full-level",
         Wave(3, 1, 44100, 32, Float32({0.5f, -0.25f, 1.5f, -2.0f})),
         {64, -32, 127, -128}},
        {"float64", Wave(3, 1, 44100, 64, Float64({0.75, -1.0})), {96, -128}},
        {"extensible-pcm16", Wave(1, 1, 44100, 16, Pcm16({512, -512}), true), {2, -2}},
        {"extensible-float", Wave(3, 1, 44100, 32, Float32({0.125f}), true), {16}},
        {"data-behind-a-long-chunk-is-moved-where-the-engine-finds-it",
         Wave(1, 1, 44100, 8, {10, 20, 30}, false, farChunk.data()),
         {-118, -108, -98}},
    };
    for (const Case &c : cases) {
        std::string err;
        bool ok = false;
        std::vector<int8_t> got = Make(std::string(c.name) + ".wav", c.file, &err, &ok);
        ASSERT_TRUE(ok) << c.name << ": " << err;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Zero crossings per second of a stretch of samples: the pitch of a plain tone.
double CrossingRate(const std::vector<float> &s, size_t from, size_t to, int rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    return crossings / 2.0 / (double(to - from) / rate);
}

TEST_F(SfxTool, OtherRatesAreResampledKeepingLengthPitchAndLevel) {
    for (int rate : {8000, 22050, 32000, 48000, 96000}) {
        // The length is half a second at the source rate, so each of the five rates has to come
        // out as 22050 frames.
        const size_t frames = size_t(rate / 2); // half a second of 440 Hz at 0.8
        std::vector<float> tone(frames);
        for (size_t i = 0; i < frames; ++i)
            tone[i] = float(0.8 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
        quill::Diagnostics diag;
        auto audio = quill::ReadWave(Wave(3, 1, uint32_t(rate), 32, Float32(tone)), diag, "tone.wav");
        ASSERT_TRUE(audio);
        quill::PcmAudio out = quill::Resample(*audio, 44100);
        EXPECT_EQ(out.Frames(), size_t(std::llround(double(frames) * 44100 / rate))) << rate;
        EXPECT_NEAR(CrossingRate(out.samples, 2000, out.Frames() - 2000, 44100), 440.0, 4.0) << rate;
        float peak = 0;
        const size_t end = out.Frames() > 2000 ? out.Frames() - 2000 : 0;
        for (size_t i = 2000; i < end; ++i) peak = std::max(peak, std::fabs(out.samples[i]));
        EXPECT_NEAR(peak, 0.8f, 0.02f) << rate;
        // no delay: the tone first reaches half its level after 1/12 of its period (0.19 ms), as before
        size_t onset = 0;
        while (onset < out.Frames() && out.samples[onset] < 0.4f) ++onset;
        EXPECT_NEAR(double(onset), 44100.0 / (12 * 440.0), 2.0) << rate;
    }
}

TEST_F(SfxTool, SourcesThatCannotBeReadAreReportedAndMakeNothing) {
    ByteVector noFormat;
    {
        Bytes b;
        b.Raw("RIFF").U32(0).Raw("WAVE").Raw("data").U32(2).U8(1).U8(2);
        noFormat = b.data();
    }
    ByteVector cut = Wave(1, 1, 44100, 8, {1, 2, 3, 4});
    // The data chunk still claims 4 bytes while 2 are left.
    cut.resize(cut.size() - 2);
    ByteVector noData = Wave(1, 1, 44100, 8, {});
    noData.resize(noData.size() - 8); // without the data chunk's header
    ByteVector badAlign = Wave(1, 2, 44100, 16, Pcm16({1, 2}));
    // 12 bytes of RIFF header, 8 of chunk header and 12 of format fields come before this one,
    // whose matching value would be 4.
    badAlign[32] = 3; // block align
    // Each message is a fragment of the expected report. The last case holds exactly SFX_DATA_SIZE
    // samples, so a sound of that size already counts as too long.
    struct Case {
        const char *name;
        ByteVector file;
        const char *message;
    } cases[] = {
        {"not-riff", ByteVector{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF WAVE file"},
        {"no-format-chunk", noFormat, "no format chunk"},
        {"no-data-chunk", noData, "no data chunk"},
        {"data-cut-short", cut, "cut short"},
        {"compressed", Wave(2, 1, 44100, 4, {1, 2}), "compressed"},
        {"twelve-bit", Wave(1, 1, 44100, 12, {1, 2}), "12-bit"},
        {"no-channels", Wave(1, 0, 44100, 16, {}), "no channels"},
        {"block-align-mismatch", badAlign, "block align"},
        {"no-samples", Wave(1, 1, 44100, 8, {}), "no samples"},
        {"longer-than-the-sample-store", Wave(1, 1, 44100, 8, ByteVector(SFX_DATA_SIZE, 128)), "sound store"},
    };
    for (const Case &c : cases) {
        std::string err;
        bool ok = true;
        Make(std::string(c.name) + ".wav", c.file, &err, &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(std::string(c.name) + ".wav: "), std::string::npos) << c.name << ": " << err;
    }
}

std::vector<float> AsFloats(const std::vector<int8_t> &samples) {
    std::vector<float> out;
    for (int8_t s : samples) out.push_back(float(s) / 128.0f);
    return out;
}

TEST_F(SfxTool, SynthesisedSoundsHaveTheirLengthPitchAndShape) {
    const int R = 44100;
    // For a slide the expected pitch is that at the middle of the stretch: 220 Hz rising one
    // octave a second is at 220 * 2^0.05, about 227.8 Hz, after 0.05 s. With repeat 0.25 the
    // stretch from 0.25 s has to match the one from 0. The last case falls two octaves, 400 to 100
    // Hz, at two octaves a second, so it ends after 1 s although sustain is 3.
    struct Case {
        const char *name;
        const char *text;
        size_t frames;          // expected length
        double from, to, hz;    // seconds of a stretch and its pitch (hz 0: not checked)
        double from2, to2, hz2; // a second stretch
    } cases[] = {
        {"square-440-lasts-attack-sustain-decay",
         "wave = square\nfrequency = 440\nsustain = 0.2\ndecay = 0.1\n", size_t(0.3 * R), 0.0, 0.2, 440, 0, 0,
         0},
        {"note-name-frequency", "wave = sine\nfrequency = A5\nsustain = 0.2\ndecay = 0\n", size_t(0.2 * R),
         0.0, 0.2, 880, 0, 0, 0},
        {"sharp-note-before-a-comment",
         "wave = sine\nfrequency = C#5  # a comment\nsustain = 0.2\ndecay = 0\n", size_t(0.2 * R), 0.0, 0.2,
         554.37, 0, 0, 0},
        {"slide-of-one-octave-per-second", "wave = saw\nfrequency = 220\nslide = 1\nsustain = 1\ndecay = 0\n",
         size_t(R), 0.0, 0.1, 220 * std::exp2(0.05), 0.9, 1.0, 220 * std::exp2(0.95)},
        {"arpeggio-steps-up-an-octave",
         "wave = square\nfrequency = 440\narpeggio = 12\narpeggio_time = 0.1\nsustain = 0.2\ndecay = 0\n",
         size_t(0.2 * R), 0.0, 0.1, 440, 0.1, 0.2, 880},
        {"repeat-restarts-the-slide",
         "wave = square\nfrequency = 300\nslide = 2\nrepeat = 0.25\nsustain = 0.5\ndecay = 0\n",
         size_t(0.5 * R), 0.0, 0.05, 300 * std::exp2(0.05), 0.25, 0.3, 300 * std::exp2(0.05)},
        {"falling-slide-ends-at-min-frequency",
         "wave = square\nfrequency = 400\nslide = -2\nmin_frequency = 100\nsustain = 3\ndecay = 0\n",
         size_t(R), 0.0, 0.05, 400 * std::exp2(-0.05), 0, 0, 0},
    };
    for (const Case &c : cases) {
        quill::Diagnostics diag;
        std::vector<uint8_t> text(c.text, c.text + std::strlen(c.text));
        auto wav = quill::audio::MakeSoundEffect(std::string(c.name) + ".sfx", text, {}, diag);
        ASSERT_TRUE(wav) << c.name;
        std::vector<float> s = AsFloats(LoadThroughEngine(*wav));
        EXPECT_NEAR(double(s.size()), double(c.frames), 2.0) << c.name;
        if (c.hz > 0) {
            // A short stretch holds few crossings, about 31 in 0.05 s at 310 Hz, so one crossing
            // more or less already moves the result by about 3 percent.
            EXPECT_NEAR(CrossingRate(s, size_t(c.from * R), size_t(c.to * R), R), c.hz, c.hz * 0.03)
                << c.name;
        }
        if (c.hz2 > 0) {
            EXPECT_NEAR(CrossingRate(s, size_t(c.from2 * R), size_t(c.to2 * R), R), c.hz2, c.hz2 * 0.03)
                << c.name;
        }
    }
}

TEST_F(SfxTool, EnvelopeDutyVolumeAndNoiseSeed) {
    auto synth = [&](const std::string &text) {
        quill::Diagnostics diag;
        auto params = quill::audio::ParseSfx(text, "t.sfx", diag);
        EXPECT_TRUE(params) << text;
        return params ? quill::audio::SynthesizeSfx(*params).samples : std::vector<float>();
    };
    // attack: a ramp from silence; decay: back to silence
    std::vector<float> ramp = synth("wave = square\nvolume = 1\nattack = 0.1\nsustain = 0.1\ndecay = 0.1\n");
    // Peak of the 200 samples, about 4.5 ms, from `at`. That is enough for a square wave, which
    // stands at its full level in both parts of the period.
    auto level = [&](const std::vector<float> &s, double at) {
        float peak = 0;
        for (size_t i = size_t(at * 44100); i < size_t(at * 44100) + 200 && i < s.size(); ++i)
            peak = std::max(peak, std::fabs(s[i]));
        return peak;
    };
    // 200 samples into a 4410-sample attack the ramp has reached about 0.045, just under the
    // limit.
    EXPECT_LT(level(ramp, 0.0), 0.05f);
    EXPECT_NEAR(level(ramp, 0.05), 0.5f, 0.05f);
    EXPECT_NEAR(level(ramp, 0.15), 1.0f, 0.02f);
    EXPECT_NEAR(level(ramp, 0.25), 0.5f, 0.05f);
    // punch starts the sustain higher, and the level is limited to full
    std::vector<float> punched = synth("wave = square\nvolume = 0.5\npunch = 1\nsustain = 0.2\ndecay = 0\n");
    EXPECT_NEAR(level(punched, 0.0), 1.0f, 0.02f);
    // Close to the end of the 0.2 s sustain the punch has faded and the plain volume of 0.5 is
    // left.
    EXPECT_NEAR(level(punched, 0.195), 0.5f, 0.03f);
    // duty: the share of each period a square wave is high
    std::vector<float> quarter =
        synth("wave = square\nduty = 0.25\nfrequency = 100\nsustain = 0.5\ndecay = 0\n");
    // 100 Hz for 0.5 s is 50 whole periods, so no part period shifts the share.
    size_t high = size_t(std::count_if(quarter.begin(), quarter.end(), [](float v) { return v > 0; }));
    EXPECT_NEAR(double(high) / double(quarter.size()), 0.25, 0.01);
    // noise: the same seed gives the same sound, another seed another
    std::string noise = "wave = noise\nsustain = 0.1\ndecay = 0\nseed = ";
    EXPECT_EQ(synth(noise + "7"), synth(noise + "7"));
    EXPECT_NE(synth(noise + "7"), synth(noise + "8"));
    // the template is the defaults
    quill::Diagnostics diag;
    auto defaults = quill::audio::ParseSfx(quill::audio::SfxTemplate(), "template.sfx", diag);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(quill::audio::SynthesizeSfx(*defaults).samples, quill::audio::SynthesizeSfx({}).samples);
}

TEST_F(SfxTool, BadParametersAreReportedAtTheirLine) {
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    } cases[] = {
        {"unknown-key", "wave = sine\nsustian = 0.2\n", "t.sfx:2: unknown key 'sustian'"},
        {"unknown-wave", "wave = pulse\n", "t.sfx:1: wave must be one of"},
        {"not-a-number", "sustain = 0.2\nfrequency = high\n", "t.sfx:2: frequency must be a number"},
        {"out-of-range", "\nvolume = 2\n", "t.sfx:2: volume = 2 is outside 0 to 1"},
        {"no-equals", "wave sine\n", "t.sfx:1: expected 'key = value'"},
        {"given-twice", "decay = 0.1\ndecay = 0.2\n", "t.sfx:2: 'decay' is given twice (first on line 1)"},
        {"no-length", "attack = 0\nsustain = 0\ndecay = 0\n", "t.sfx: the sound has no length"},
        {"min-above-start", "frequency = 200\nmin_frequency = 300\n", "t.sfx:2: min_frequency must be below"},
    };
    for (const Case &c : cases) {
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto params = quill::audio::ParseSfx(c.text, "t.sfx", diag);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(params) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

int RunAudio(std::vector<std::string> args, std::string *err) {
    // The command's own name takes the place of argv[0]. It goes in before the pointers are
    // collected, because inserting moves the strings they point into.
    args.insert(args.begin(), "audio");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = quill::audio::RunAudioCommand(int(argv.size()), argv.data());
    // The text is dropped, but fetching it ends the capture; GoogleTest allows one capture of
    // stdout at a time, so the next call would abort otherwise.
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST_F(SfxTool, CommandWritesTheSoundOrNothing) {
    namespace fs = std::filesystem;
    std::string dir = files.root();
    {
        // The streams are temporaries and close at the end of their statements, so both files are
        // complete before the command reads them.
        std::ofstream(dir + "/good.sfx") << "wave = sine\nsustain = 0.05\ndecay = 0\n";
        std::ofstream(dir + "/bad.sfx") << "wave = sine\nsustain = -1\n";
    }
    std::string err;
    EXPECT_EQ(RunAudio({"sfx", dir + "/good.sfx", "-o", dir + "/out/good.wav"}, &err), 0) << err;
    EXPECT_TRUE(fs::exists(dir + "/out/good.wav"));
    // Exit status 1 stands for a source that was refused, 2 for a command line that is incomplete.
    EXPECT_EQ(RunAudio({"sfx", dir + "/bad.sfx", "-o", dir + "/out/bad.wav"}, &err), 1);
    EXPECT_NE(err.find("bad.sfx:2:"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir + "/out/bad.wav"));
    EXPECT_EQ(RunAudio({"sfx", dir + "/good.sfx"}, &err), 2) << "no output named";
    EXPECT_EQ(RunAudio({"sfx", "--help"}, &err), 0);
    for (const auto &e : fs::directory_iterator(dir + "/out"))
        EXPECT_EQ(e.path().filename(), "good.wav") << "no temporary file is left behind";
}

} // namespace
