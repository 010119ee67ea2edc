// Command-line parsing for pelta1: every option, its range, and which run (window or headless) it is for.
#include "host/common/host_options.h"

#include <array>
#include <cctype>
#include <charconv>

#ifndef QUILL_HOST_VERSION
// The help text joins this with string literals on either side, so a build that defines its own
// version must supply a quoted string literal too.
#define QUILL_HOST_VERSION "0.0.0"
#endif

namespace {

// The engine's language numbers, in order.
constexpr std::array<std::string_view, 11> languageCodes = {"en", "fr", "it", "de", "es", "ja",
                                                            "pt", "ru", "ko", "zh", "zs"};

// Reads a whole decimal number within low and high, both included. *out is written only on
// success, so a rejected value leaves the option's default or earlier setting in place.
bool ParseInt(std::string_view text, int *out, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // trailing text: "60fps" yields 60 but stops at the "f". Empty text, a leading space or plus
    // sign, and a number too big for int come back as errors in ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    *out = value;
    return true;
}

// Splits at the first "x": "854x480" gives 854 and 480, while "1x2x3" fails because "2x3" is not a
// number. *width may already be changed when the height turns out bad, so on false the caller must
// not use the pair.
bool ParseSize(std::string_view text, int *width, int *height) {
    size_t x = text.find('x');
    return x != std::string_view::npos && ParseInt(text.substr(0, x), width, 1, 16384) &&
           ParseInt(text.substr(x + 1), height, 1, 16384);
}

// Sets a switch once; a second, different value for it is a contradiction worth saying.
bool SetToggle(Toggle *target, Toggle value) {
    // Unset accepts either value and a repeat of the same value passes, so "--vsync --vsync" is
    // fine. On a contradiction the first value stays.
    if (*target != Toggle::Unset && *target != value) return false;
    *target = value;
    return true;
}

} // namespace

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view LanguageCode(int language) {
    return language >= 0 && language < int(languageCodes.size()) ? languageCodes[size_t(language)] : "en";
}

// StringListLanguages also uses this for the two characters before an entry's colon, so a change
// to the accepted spellings changes which languages it finds there.
int LanguageFromText(std::string_view text) {
    int number = 0;
    // Numbers are tried first. One out of range, such as "11", falls through to the codes, matches
    // none and ends as -1.
    if (ParseInt(text, &number, 0, int(languageCodes.size()) - 1)) return number;
    // The position in the table is the language number, so "de" gives 3. The comparison is exact:
    // "DE" is not found.
    for (size_t i = 0; i < languageCodes.size(); ++i)
        if (text == languageCodes[i]) return int(i);
    return -1;
}

// Lower-cases the name, then judges it by its first two letters, with extra rules for Chinese.
// "fr_CA.UTF-8" gives 1; "C" is too short and gives 0.
int LanguageFromLocale(std::string_view locale) {
    std::string lower;
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char above 127 can be.
    for (char c : locale) lower += char(std::tolower((unsigned char)c));
    std::string_view name = lower;
    if (name.size() < 2) return 0;
    std::string_view code = name.substr(0, 2);
    // Without this check "fil_PH" would be cut to "fi", and a longer name could pass for a
    // two-letter language it isn't. "POSIX" also ends here.
    if (name.size() > 2 && std::isalpha((unsigned char)name[2])) return 0; // a three-letter code
    if (code == "zh") {
        // Simplified characters for the mainland and Singapore, traditional ones elsewhere.
        bool simplified = name.find("hans") != std::string_view::npos ||
                          name.find("_cn") != std::string_view::npos ||
                          name.find("_sg") != std::string_view::npos || name.size() == 2;
        // The name is lower case by now, so "zh_CN.UTF-8" matches "_cn" and gives 10, as does a
        // bare "zh"; "zh_TW" gives 9.
        return simplified ? 10 : 9;
    }
    // Stops before the table's last two codes: "zh" was settled above, and "zs" is accepted from
    // --lang but not as a locale's language.
    for (size_t i = 0; i < 9; ++i)
        if (code == languageCodes[i]) return int(i);
    return 0;
}

// The defaults and ranges are written out by hand here, apart from the version. A change to
// HostOptions or to a range in ParseHostOptions needs the same change in this text.
std::string HostHelpText() {
    return "usage: pelta1 [options] [GAME]\n"
           "       pelta1 --watch GAME [options]\n"
           "       pelta1 --headless --frames N [--input FILE] [--shots DIR --every K] [--wav FILE] "
           "[options] [GAME]\n"
           "\n"
           "Plays the game in a window (SDL2, OpenGL ES 1.1), or without a display: --headless runs N "
           "frames\n"
           "in an offscreen GL context, replays an input file, saves screenshots and the mixed audio.\n"
           "GAME is a game's manifest.json or the folder holding it (built with quill build first, into\n"
           "$XDG_CACHE_HOME/pelta1/builds), or a data pack.\n"
           "\n"
           "options:\n"
           "  --watch               rebuild GAME from its sources whenever one of them changes and reload\n"
           "                        it, back in the stage (or the developer menu) it was in; a build error\n"
           "                        is shown and the last good build keeps running\n"
           "  --script-budget N     jumps back (loop turns, calls, returns) one script event may make per\n"
           "                        frame before the engine stops it (0: no budget; default: the engine's\n"
           "                        1000000); sets QUILL_SCRIPT_BUDGET\n"
           "  --data PATH[@OFFSET]  data pack; OFFSET 0-255 is where the pack starts inside the file, as "
           "when\n"
           "                        it sits inside an application package (default: the demo pack built "
           "with\n"
           "                        the program)\n"
           "  --save PATH           save file (window default: $XDG_DATA_HOME/pelta1/SaveData.bin; headless\n"
           "                        default: a fresh file that is removed afterwards, so runs repeat)\n"
           "  --lang N|CODE         language 0-10 or en fr it de es ja pt ru ko zh zs (window default: the\n"
           "                        config file, else the system's locale; headless default: en)\n"
           "  --version TEXT        version text shown by the game (default " QUILL_HOST_VERSION ")\n"
           "  --online, --offline   achievements on or off (window default: on; headless default: off)\n"
           "  --library PATH        the engine library (default: libpelta1native.so beside pelta1)\n"
           "  --quiet               no progress or request messages\n"
           "  --dev-menu            start in the developer menu (lists every stage; needs no menu assets)\n"
           "window:\n"
           "  --size WxH            window size in pixels (the drawable's real pixels on HiDPI screens)\n"
           "  --scale N             window size as N times the game's 424x240 frame (1-16)\n"
           "  --fullscreen, --windowed\n"
           "                        start in desktop fullscreen or in a window (default: the config file)\n"
           "  --integer, --smooth   scale by whole pixels with black bars (default), or fill smoothly\n"
           "  --vsync, --no-vsync   wait for the display's refresh when presenting (default: on)\n"
           "  --config PATH         settings and key layout (default: $XDG_CONFIG_HOME/pelta1/pelta1.conf)\n"
           "  --record FILE         write the input as a replay for --headless --input\n"
           "  --no-dialogs          report start-up problems on stderr only, never in a message box\n"
           "headless:\n"
           "  --size WxH            surface size in pixels (default 854x480)\n"
           "  --frames N            frames to run (default 600, ten seconds)\n"
           "  --input FILE          input replay (format: host/headless/README.md)\n"
           "  --shots DIR --every K a PNG of the screen after every K-th frame, DIR/frame-NNNNNN.png\n"
           "  --wav FILE            the mixed audio, 44100 Hz 16-bit stereo, 735 sample frames per frame\n"
           "\n"
           "keys in the window: arrows or WASD move, Z/Space/J jump (A), X/K (B), C/L (C), Return/Escape\n"
           "start; F11 or Alt+Enter fullscreen, F12 screenshot, F3 frame counter, hold Tab to fast-forward,\n"
           "Ctrl+Q quit. The config file remaps them.\n"
           "\n"
           "example:\n"
           "  pelta1 --watch content/examples/first-game\n"
           "  pelta1 --scale 3 --data Game.apk@64\n"
           "  pelta1 --headless --frames 300 --input walk.txt --shots shots --every 60 --wav run.wav\n";
}

// Goes through the arguments once, storing values and checking each on its own, then checks the
// combinations after the loop. On Error or Help *options may be half filled, so it is fit for use
// only after Run.
ParseOutcome ParseHostOptions(const std::vector<std::string> &args, HostOptions *options,
                              std::string *message) {
    options->version = QUILL_HOST_VERSION;
    // The names are collected rather than refused on the spot, because --headless may come after
    // them on the command line.
    std::vector<std::string> windowOnly, headlessOnly;
    // Returns the outcome as well as setting the message, so every error path can be a single
    // return statement.
    auto fail = [&](const std::string &text) {
        *message = "pelta1: " + text;
        return ParseOutcome::Error;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string_view text;
        // Moves i past the value, so the loop doesn't take it for an option or a game. arg still
        // refers to the option's own name, which the messages below rely on.
        auto value = [&]() {
            if (i + 1 >= args.size()) return false;
            text = args[++i];
            return true;
        };
        auto bad = [&](const char *what) {
            return fail("bad value for " + arg + " (" + what + "): '" + std::string(text) + "'");
        };
        auto contradiction = [&]() { return fail(arg + " contradicts an earlier option"); };
        // A new option with a value must be added here as well as to the chain below; otherwise
        // its branch sees empty text and the value is read as the next argument.
        static const char *const valued[] = {"--data",   "--save",    "--size",         "--scale",
                                             "--lang",   "--version", "--library",      "--config",
                                             "--record", "--frames",  "--input",        "--shots",
                                             "--every",  "--wav",     "--script-budget"};
        bool needsValue = false;
        for (const char *name : valued) needsValue = needsValue || arg == name;
        // The value is fetched only for listed options. One given as the last argument ends here,
        // for example a lone "--save".
        if (needsValue && !value()) return fail(arg + " needs a value");

        if (arg == "--help" || arg == "-h") {
            // Returns at once, so arguments after it are not checked, but an error in an earlier
            // one has already been reported.
            return ParseOutcome::Help;
        } else if (arg == "--headless") {
            options->headless = true;
        } else if (arg == "--quiet") {
            options->quiet = true;
        } else if (arg == "--dev-menu") {
            options->devMenu = true;
        } else if (arg == "--watch") {
            // Takes no value itself: the game is the plain argument, so "--watch GAME" and "GAME
            // --watch" mean the same. The check that a game was given comes after the loop.
            options->watch = true;
        } else if (arg == "--script-budget") {
            // The lowest value is 0, so the -1 that stands for the engine's own budget can only
            // come from the option being left out.
            if (!ParseInt(text, &options->scriptBudget, 0, 1000000000)) return bad("0 or more instructions");
        } else if (!arg.empty() && arg[0] != '-') {
            // An empty gamePath means no game was given yet. A second one is refused even if it is
            // the same path.
            if (!options->gamePath.empty())
                return fail("one game at a time: '" + options->gamePath + "' and '" + arg + "'");
            options->gamePath = arg;
        } else if (arg == "--online" || arg == "--offline") {
            if (!SetToggle(&options->online, arg == "--online" ? Toggle::On : Toggle::Off))
                return contradiction();
        } else if (arg == "--data") {
            std::string path(text);
            // Clears the offset of an earlier --data: "--data a@64 --data b" must end as b at 0,
            // not b at 64.
            options->dataOffset = 0;
            if (size_t at = path.rfind('@'); at != std::string::npos) {
                if (!ParseInt(std::string_view(path).substr(at + 1), &options->dataOffset, 0, 255))
                    return bad("PATH@OFFSET, offset 0-255");
                path.resize(at);
            }
            // Catches "@64" and an empty value. An empty dataPath means --data was not given, so
            // it must not be stored as if it were.
            if (path.empty()) return bad("PATH@OFFSET");
            options->dataPath = path;
        } else if (arg == "--save") {
            options->savePath = text;
        } else if (arg == "--version") {
            options->version = text;
        } else if (arg == "--library") {
            options->libraryPath = text;
        } else if (arg == "--lang") {
            options->language = LanguageFromText(text);
            // -1 also stands for "not given" in HostOptions, so a bad code has to stop here or it
            // would pass as no choice at all.
            if (options->language < 0) return bad("0-10 or a language code");
        } else if (arg == "--size") {
            if (!ParseSize(text, &options->width, &options->height)) return bad("WxH");
            // Tells a size the player asked for from the default, even when both are 854x480.
            options->sizeGiven = true;
        } else if (arg == "--scale") {
            // Starts at 1 because 0 marks the scale as not given, which the --size check after the
            // loop depends on.
            if (!ParseInt(text, &options->scale, 1, 16)) return bad("1-16");
            windowOnly.push_back(arg);
        } else if (arg == "--fullscreen" || arg == "--windowed") {
            if (!SetToggle(&options->fullscreen, arg == "--fullscreen" ? Toggle::On : Toggle::Off))
                return contradiction();
            windowOnly.push_back(arg);
        } else if (arg == "--integer" || arg == "--smooth") {
            Scaling scaling = arg == "--integer" ? Scaling::Integer : Scaling::Smooth;
            // The same rule as SetToggle, written out because Scaling is a type of its own.
            if (options->scaling != Scaling::Unset && options->scaling != scaling) return contradiction();
            options->scaling = scaling;
            windowOnly.push_back(arg);
        } else if (arg == "--vsync" || arg == "--no-vsync") {
            if (!SetToggle(&options->vsync, arg == "--vsync" ? Toggle::On : Toggle::Off))
                return contradiction();
            windowOnly.push_back(arg);
        } else if (arg == "--config") {
            options->configPath = text;
            windowOnly.push_back(arg);
        } else if (arg == "--record") {
            options->recordPath = text;
            windowOnly.push_back(arg);
        } else if (arg == "--no-dialogs") {
            options->noDialogs = true;
            windowOnly.push_back(arg);
        } else if (arg == "--frames") {
            if (!ParseInt(text, &options->frames, 0, 100000000)) return bad("0 or more");
            // Records that the number was asked for, since 600 may equally be the default.
            options->framesGiven = true;
            headlessOnly.push_back(arg);
        } else if (arg == "--every") {
            // Starts at 1 so that 0 can mean "not given" in the checks at the end.
            if (!ParseInt(text, &options->every, 1, 100000000)) return bad("1 or more");
            headlessOnly.push_back(arg);
        } else if (arg == "--input" || arg == "--shots" || arg == "--wav") {
            (arg == "--input"   ? options->inputPath
             : arg == "--shots" ? options->shotsDir
                                : options->wavPath) = text;
            headlessOnly.push_back(arg);
        } else {
            // An empty argument and a lone "-" also end here, since neither counts as a game.
            return fail("unknown option '" + arg + "' (see --help)");
        }
    }
    // Names the first such option in the order given: "--vsync --scale 2 --headless" reports
    // --vsync.
    if (options->headless && !windowOnly.empty())
        return fail(windowOnly.front() + " belongs to the window, not to --headless");
    if (!options->headless && !headlessOnly.empty())
        return fail("--frames, --input, --shots, --every and --wav belong to --headless (got " +
                    headlessOnly.front() + ")");
    // Both would decide the window's size, and neither takes precedence over the other.
    if (options->sizeGiven && options->scale != 0) return fail("give --size or --scale, not both");
    if (!options->gamePath.empty() && !options->dataPath.empty())
        return fail("give the game or --data, not both");
    if (options->watch && options->gamePath.empty())
        return fail("--watch needs the game's manifest or its folder (pelta1 --watch GAME)");
    // "--shots DIR" alone gets a picture every 60 frames. "--every 30" without a folder keeps its
    // 30 and is refused by the next check.
    if (!options->shotsDir.empty() && options->every == 0) options->every = 60;
    if (options->every != 0 && options->shotsDir.empty()) return fail("--every needs --shots DIR");
    return ParseOutcome::Run;
}
