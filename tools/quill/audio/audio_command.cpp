// `quill audio`: sound effects, music and songs for the engine.
#include "tools/quill/audio/audio_command.h"

#include "tools/quill/audio/audio_tools.h"
#include "tools/quill/audio/sfx_synth.h"
#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/key_values.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quill::audio {

namespace {

// Turns the command line of `quill audio` into one call of the audio library and one output file.
// Parse collects the options in Arguments; RunAudioCommand then checks the action, reads the
// source whole and hands it to MakeSoundEffect, MakeMusic or MakeSongWave. The result stays in
// memory until these have finished without an error, so bad input leaves the output file
// untouched. The usage text here serves both the help options and the usage errors.
const char *const kUsage =
    "usage: quill audio sfx SOURCE -o OUT.wav [--gain DB] [--normalize] [--quiet]\n"
    "       quill audio sfx --template\n"
    "       quill audio music SOURCE -o OUT.ogg [--quality Q] [--loop FRAME] [--gain DB] [--quiet]\n"
    "       quill audio song SOURCE.song -o OUT.wav [--quiet]\n"
    "\n"
    "sfx      a sound effect as the engine plays it: unsigned 8-bit mono 44.1 kHz WAVE. SOURCE is\n"
    "         any PCM or float WAVE (mixed to mono, resampled), a .sfx file of synthesis parameters\n"
    "         (--template prints every parameter with its default) or a .song\n"
    "music    music as the engine streams it: 44.1 kHz stereo Ogg Vorbis from a WAVE or a .song.\n"
    "         Q is the Vorbis quality, -0.1 to 1 (default 0.4). A .song gives its own loop point;\n"
    "         --loop sets one in sample frames. The loop point to pass when the track is\n"
    "         registered is printed and stored as the LOOPSTART comment\n"
    "song     renders a .song to a 16-bit stereo WAVE to listen to\n"
    "\n"
    "example: quill audio sfx Jump.sfx -o build/Data/SoundFX/Global/Jump.wav\n"
    "         quill audio music Title.song -o build/Data/Music/Title.ogg --quality 0.3\n";

struct Arguments {
    std::string verb, source, out;
    double gain = 0.0;
    bool normalize = false, templateText = false;
    float quality = 0.4f;
    // Empty unless --loop was given, which keeps an explicit loop to frame 0 apart from no option
    // at all.
    std::optional<uint32_t> loop;
    // A usage error clears this but parsing goes on, so one run can report several mistakes before
    // RunAudioCommand returns 2.
    bool ok = true;
};

// Reads argv[1] unchecked, so the caller must have tested argc. Options may stand before or after
// the source: the first plain word is the source wherever it comes.
Arguments Parse(int argc, char **argv, Diagnostics &diag) {
    Arguments a;
    a.verb = argv[1];
    // Takes the next argument whatever it looks like and moves i past it, so in '--gain -6' the -6
    // is a value and not an unknown option.
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc) {
            diag.Error("audio", 0, std::string(argv[i]) + " needs a value");
            a.ok = false;
            return {};
        }
        return argv[++i];
    };
    // Both bounds are allowed: --gain 60 passes, --gain 61 is refused.
    auto number = [&](const std::string &option, const std::string &text, double lo, double hi, double &out) {
        if (!ParseNumber(text, out) || out < lo || out > hi) {
            diag.Error("audio", 0,
                       option + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                           ", not '" + text + "'");
            a.ok = false;
        }
    };
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        double v = 0;
        if (s == "-o")
            a.out = value(i);
        else if (s == "--gain") {
            number(s, value(i), -60, 60, v);
            a.gain = v;
        } else if (s == "--quality") {
            number(s, value(i), -0.1, 1, v);
            a.quality = float(v);
        } else if (s == "--loop") {
            number(s, value(i), 0, 4294967295.0, v);
            // The range above is that of uint32_t. A fraction is cut off, so 100.7 becomes frame
            // 100.
            a.loop = uint32_t(v);
        } else if (s == "--normalize")
            a.normalize = true;
        else if (s == "--template")
            a.templateText = true;
        else if (s == "--quiet")
            SetQuiet(true);
        else if (s.size() > 1 && s[0] == '-') {
            diag.Error("audio", 0, "unknown option " + s);
            a.ok = false;
        } else if (a.source.empty())
            a.source = s;
        else {
            diag.Error("audio", 0, "one source only ('" + s + "' is a second)");
            a.ok = false;
        }
    }
    return a;
}

} // namespace

int RunAudioCommand(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // Help that was asked for goes to stdout with code 0; a bare command is a usage error, so
        // the same text goes to stderr with code 2.
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Looked for ahead of Parse, so help is shown even when other arguments are wrong or lack
    // their values.
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    Diagnostics diag;
    Arguments a = Parse(argc, argv, diag);
    if (!a.ok) return 2;
    if (a.verb != "sfx" && a.verb != "music" && a.verb != "song") {
        std::fprintf(stderr, "quill audio: unknown action '%s'\n\n%s", a.verb.c_str(), kUsage);
        return 2;
    }
    // The template needs neither a source nor an output, so this must come before the check that
    // demands both.
    if (a.verb == "sfx" && a.templateText) {
        std::fputs(SfxTemplate().c_str(), stdout);
        return 0;
    }
    if (a.source.empty() || a.out.empty()) {
        std::fprintf(stderr, "quill audio %s: needs SOURCE and -o OUT (quill audio --help)\n",
                     a.verb.c_str());
        return 2;
    }
    auto source = ReadWholeFile(a.source);
    if (!source) {
        diag.Error(a.source, 0, "cannot read the file");
        return 1;
    }

    std::vector<uint8_t> bytes;
    std::string summary;
    if (a.verb == "sfx") {
        auto wav = MakeSoundEffect(a.source, *source, {a.gain, a.normalize}, diag);
        // Both conditions matter: a result that comes together with a reported error is dropped
        // too, before anything is written.
        if (!wav || !diag.Ok()) return 1;
        bytes = std::move(*wav);
        summary = std::to_string(bytes.size() - 44) + " samples";
    } else if (a.verb == "music") {
        MusicOptions options;
        options.quality = a.quality;
        options.loopFrame = a.loop;
        options.gainDb = a.gain;
        auto music = MakeMusic(a.source, *source, options, diag);
        if (!music || !diag.Ok()) return 1;
        bytes = std::move(music->ogg);
        summary = std::to_string(music->frames) + " frames, " +
                  (music->loops ? "loop point " + std::to_string(music->loopFrame) : std::string("no loop"));
        // The number to pass when the track is registered gets its own line on stdout, apart from
        // the Progress summary.
        if (music->loops) std::printf("%s: loop point %u\n", a.out.c_str(), music->loopFrame);
    } else {
        // MakeSongWave leaves 0 here for a song that does not loop.
        uint32_t loopFrame = 0;
        auto wav = MakeSongWave(a.source, *source, diag, &loopFrame);
        if (!wav || !diag.Ok()) return 1;
        bytes = std::move(*wav);
        summary = "loop point " + std::to_string(loopFrame);
    }
    if (!WriteFileAtomic(a.out, bytes)) {
        diag.Error(a.out, 0, "cannot write the file");
        return 1;
    }
    Progress("audio: wrote " + a.out + " (" + std::to_string(bytes.size()) + " bytes, " + summary + ")");
    return 0;
}

} // namespace quill::audio

QUILL_COMMAND(audio, "sound effects (WAVE, synthesis) and music (Ogg Vorbis, step sequencer)",
              quill::audio::RunAudioCommand);
