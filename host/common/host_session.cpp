// Command line, engine start-up order and request handling shared by the window and the headless host.
#include "host/common/host_session.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#ifndef QUILL_HOST_VERSION
#define QUILL_HOST_VERSION "0.0.0"
#endif

void PrintHostHelp() {
    std::fputs(
        "usage: pelta1 [options]\n"
        "       pelta1 --headless --frames N [--input FILE] [--shots DIR --every K] [--wav FILE] [options]\n"
        "\n"
        "Plays the game in a window (SDL2, OpenGL ES 1.1), or without a display: --headless runs N frames "
        "in\n"
        "an offscreen GL context, replays an input file, saves screenshots and the mixed audio.\n"
        "\n"
        "options:\n"
        "  --data PATH[@OFFSET]  data pack (OFFSET 0-255: where it starts in the file); default: the demo\n"
        "                        pack built with the program\n"
        "  --save PATH           save file (window default: ~/.local/share/pelta1/SaveData.bin; headless\n"
        "                        default: a fresh file that is removed afterwards, so runs repeat)\n"
        "  --size WxH            surface size in pixels (default 854x480)\n"
        "  --lang N              language 0-10 (default 0)\n"
        "  --version TEXT        version text shown by the game (default " QUILL_HOST_VERSION ")\n"
        "  --online              report online services as available\n"
        "  --library PATH        the engine library (default: libpelta1native.so beside pelta1)\n"
        "  --quiet               no progress or request messages\n"
        "headless:\n"
        "  --frames N            frames to run (default 600, ten seconds)\n"
        "  --input FILE          input replay (format: host/headless/README.md)\n"
        "  --shots DIR --every K a PNG of the screen after every K-th frame, DIR/frame-NNNNNN.png\n"
        "  --wav FILE            the mixed audio, 44100 Hz 16-bit stereo, 735 sample frames per frame\n"
        "\n"
        "example:\n"
        "  pelta1 --headless --frames 300 --input walk.txt --shots shots --every 60 --wav run.wav\n",
        stdout);
}

static bool ParseInt(std::string_view text, int *out, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    *out = value;
    return true;
}

int ParseHostOptions(int argc, char **argv, HostOptions *options) {
    options->version = QUILL_HOST_VERSION;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 < argc) return argv[++i];
            std::fprintf(stderr, "pelta1: %s needs a value\n", name);
            return nullptr;
        };
        auto bad = [&](const char *name, const char *text) {
            std::fprintf(stderr, "pelta1: bad value for %s: '%s'\n", name, text);
            return 1;
        };
        if (arg == "--help" || arg == "-h") {
            PrintHostHelp();
            return 2;
        } else if (arg == "--headless") {
            options->headless = true;
        } else if (arg == "--online") {
            options->online = true;
        } else if (arg == "--quiet") {
            options->quiet = true;
        } else if (arg == "--data") {
            const char *text = value("--data");
            if (!text) return 1;
            std::string path = text;
            size_t at = path.rfind('@');
            options->dataOffset = 0;
            if (at != std::string::npos) {
                if (!ParseInt(std::string_view(path).substr(at + 1), &options->dataOffset, 0, 255))
                    return bad("--data (offset 0-255)", text);
                path.resize(at);
            }
            if (path.empty()) return bad("--data", text);
            options->dataPath = path;
        } else if (arg == "--save" || arg == "--version" || arg == "--input" || arg == "--shots" ||
                   arg == "--wav" || arg == "--library") {
            const char *text = value(argv[i]);
            if (!text) return 1;
            std::string *target = arg == "--save"      ? &options->savePath
                                  : arg == "--version" ? &options->version
                                  : arg == "--input"   ? &options->inputPath
                                  : arg == "--shots"   ? &options->shotsDir
                                  : arg == "--wav"     ? &options->wavPath
                                                       : &options->libraryPath;
            *target = text;
        } else if (arg == "--size") {
            const char *text = value("--size");
            if (!text) return 1;
            std::string_view size = text;
            size_t x = size.find('x');
            if (x == std::string_view::npos || !ParseInt(size.substr(0, x), &options->width, 1, 16384) ||
                !ParseInt(size.substr(x + 1), &options->height, 1, 16384))
                return bad("--size (WxH)", text);
        } else if (arg == "--lang") {
            const char *text = value("--lang");
            if (!text) return 1;
            if (!ParseInt(text, &options->language, 0, 10)) return bad("--lang (0-10)", text);
        } else if (arg == "--frames") {
            const char *text = value("--frames");
            if (!text) return 1;
            if (!ParseInt(text, &options->frames, 0, 100000000)) return bad("--frames", text);
        } else if (arg == "--every") {
            const char *text = value("--every");
            if (!text) return 1;
            if (!ParseInt(text, &options->every, 1, 100000000)) return bad("--every (1 or more)", text);
        } else {
            std::fprintf(stderr, "pelta1: unknown option '%s' (see --help)\n", argv[i]);
            return 1;
        }
    }
    if (!options->shotsDir.empty() && options->every == 0) options->every = 60;
    if (options->every != 0 && options->shotsDir.empty()) {
        std::fputs("pelta1: --every needs --shots DIR\n", stderr);
        return 1;
    }
    if (!options->headless &&
        (!options->inputPath.empty() || !options->shotsDir.empty() || !options->wavPath.empty())) {
        std::fputs("pelta1: --input, --shots and --wav belong to --headless\n", stderr);
        return 1;
    }
    return 0;
}

std::string DefaultDataPack() {
    std::string library = DefaultEngineLibraryPath();
    std::string pack = library.substr(0, library.rfind('/')) + "/../data/Data.pack";
    struct stat info;
    return stat(pack.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? pack : std::string();
}

void StartEngine(const EngineLibrary &library, const HostOptions &options) {
    JNIEnv *env = HostJniEnv();
    if (!options.dataPath.empty()) {
        HostString pack(options.dataPath);
        library.Pelta1View_SetAPKDirectory(env, nullptr, pack.get(), options.dataOffset);
    }
    HostString save(options.savePath);
    library.Pelta1View_SetSaveFileName(env, nullptr, save.get());
    HostString version(options.version);
    library.Pelta1Activity_SetVersionNumber(env, nullptr, version.get());
    library.Pelta1Activity_SetGameLanguage(env, nullptr, options.language);
    library.Pelta1Activity_SetEngineOnlineCapabilities(env, nullptr, options.online ? 1 : 0);
    library.Pelta1Renderer_SetScreenDimensions(env, nullptr, options.width, options.height);
    library.Pelta1Renderer_StartupQuillEngine(env, nullptr);
    library.Pelta1Renderer_CreateAudioBufferQueue(env, nullptr);
    library.Pelta1Renderer_StartAudioBufferQueue(env, nullptr);
}

bool PollEngineRequests(const EngineLibrary &library, int frame, bool quiet) {
    JNIEnv *env = HostJniEnv();
    int message = library.Pelta1Renderer_ReceiveCallbackID(env, nullptr);
    int haptic = library.Pelta1Renderer_GetHapticEffectNum(env, nullptr);
    // This host has no web pages, accounts or achievement service: it names what the game asked for.
    static const char *const requests[] = {
        nullptr,
        "show the privacy text",
        "show the terms text",
        "open the account service (first entry)",
        "open the account service (second entry)",
        "quit",
        "achievement earned",
        "show the achievements list",
    };
    if (message != 0 && !quiet) {
        const char *what = message > 0 && message < 8 ? requests[message] : "unknown request";
        if (message == 6)
            std::fprintf(stderr, "pelta1: frame %d: %s: %d\n", frame, what,
                         library.Pelta1Renderer_GetAchievementID(env, nullptr));
        else
            std::fprintf(stderr, "pelta1: frame %d: %s (%d)\n", frame, what, message);
    }
    if (haptic != -2 && !quiet) std::fprintf(stderr, "pelta1: frame %d: haptic effect %d\n", frame, haptic);
    return message == 5;
}
