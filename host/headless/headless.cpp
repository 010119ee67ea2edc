// The headless run: one engine frame per step, replayed input before it, audio pumped after it, the
// picture read back from GL every K frames. Nothing reads the clock, so a run repeats exactly.
#include "host/headless/headless.h"

#include <GLES/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "SLES/QuillPump.h"
#include "host/common/egl_context.h"
#include "host/common/game_check.h"
#include "host/headless/replay.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

// 44100 Hz at 60 frames a second.
constexpr int SAMPLE_FRAMES_PER_FRAME = 735;
constexpr int BYTES_PER_SAMPLE_FRAME = 4; // 16-bit stereo
// A pump call that hands over nothing this many times in a row means no player is playing.
constexpr int PUMP_CALLS_PER_FRAME_LIMIT = 8;

// Creates each missing folder along the path, parents first, and accepts one that already exists.
// For "/out//shots" the leading slash seeds partial, the empty parts are skipped, and mkdir sees
// "/out" and then "/out/shots". An empty path creates nothing and returns true.
bool MakeFolder(const std::string &path) {
    std::string partial;
    std::stringstream parts(path);
    if (!path.empty() && path[0] == '/') partial = "/";
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty()) continue;
        partial += part;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        partial += '/';
    }
    return true;
}

// Streams 16-bit stereo PCM to a temporary file and renames it into place when finished.
class WavWriter {
  public:
    bool Open(const std::string &path) {
        path_ = path;
        temp_ = path + ".tmp";
        file_ = std::fopen(temp_.c_str(), "wb");
        if (!file_) return false;
        // The sizes are unknown until the run ends, so 44 zero bytes hold the header's place for
        // Finish to overwrite.
        uint8_t header[44] = {};
        return std::fwrite(header, 1, sizeof(header), file_) == sizeof(header);
    }
    bool Write(const uint8_t *bytes, size_t count) {
        dataBytes_ += count;
        return std::fwrite(bytes, 1, count, file_) == count;
    }
    // Goes back to write the real header, then closes before renaming, so the final name appears
    // only after the data has been flushed. A failure at any step removes the temporary file.
    // Needs a successful Open before it.
    bool Finish() {
        uint8_t header[44];
        // WAV numbers are little-endian whatever the host is: 176400, or 0x0002B110, is stored as
        // 10 B1 02 00.
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) header[at + i] = uint8_t(v >> (8 * i));
        };
        auto put16 = [&](int at, uint32_t v) {
            header[at] = uint8_t(v);
            header[at + 1] = uint8_t(v >> 8);
        };
        std::memcpy(header, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the data.
        // Sixty frames give 60 * 2940 = 176400 data bytes and 176436 here.
        put32(4, uint32_t(36 + dataBytes_));
        std::memcpy(header + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 1);                              // PCM
        put16(22, 2);                              // stereo
        put32(24, 44100);                          // sample rate
        put32(28, 44100 * BYTES_PER_SAMPLE_FRAME); // bytes per second
        put16(32, BYTES_PER_SAMPLE_FRAME);
        put16(34, 16);
        std::memcpy(header + 36, "data", 4);
        put32(40, uint32_t(dataBytes_));
        bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, 44, file_) == 44;
        // fclose comes first in the expression so that the file is closed even after a failed
        // header write. It also flushes, so a late write error shows up here.
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (ok) ok = std::rename(temp_.c_str(), path_.c_str()) == 0;
        if (!ok) std::remove(temp_.c_str());
        return ok;
    }
    // Drops an unfinished recording: nothing is renamed, so a file already at the final path stays
    // as it was.
    void Abandon() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::remove(temp_.c_str());
    }

  private:
    std::FILE *file_ = nullptr;
    std::string path_, temp_;
    size_t dataBytes_ = 0;
};

// Everything the pump hands over, kept until the frames it belongs to take it.
struct AudioCarry {
    std::vector<uint8_t> bytes;
};

// Runs inside the pump call. The bytes are copied because the buffer's memory belongs to the
// application again once its callback runs.
void CollectAudio(const void *pcm, unsigned bytes, void *user) {
    auto *carry = static_cast<AudioCarry *>(user);
    const auto *data = static_cast<const uint8_t *>(pcm);
    carry->bytes.insert(carry->bytes.end(), data, data + bytes);
}

// The screen has no alpha: the picture is stored as RGB, what the player sees.
bool WritePng(const std::string &path, const EglContext &egl) {
    size_t count = size_t(egl.width) * size_t(egl.height);
    std::vector<uint8_t> rgba(count * 4);
    ReadEglPixels(&egl, rgba.data());
    std::vector<uint8_t> rgb(count * 3);
    // Keeps the first three of every four bytes: pixel 2 moves from bytes 8-10 to bytes 6-8.
    for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    // The temporary name keeps a half-written picture from ever standing under the final one.
    std::string temp = path + ".tmp";
    if (!stbi_write_png(temp.c_str(), egl.width, egl.height, 3, rgb.data(), egl.width * 3)) {
        std::remove(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool ReadWholeFile(const std::string &path, std::string *text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream buffer;
    // An empty file makes this insertion set the stream's fail bit, but str() still gives an empty
    // string, so the function returns true and the replay has no events.
    buffer << file.rdbuf();
    *text = buffer.str();
    return true;
}

// An await-change event waits this long for an edit before the run gives up.
constexpr auto AWAIT_CHANGE_LIMIT = std::chrono::seconds(120);

// Rebuilds the watched game; a good build that changed the pack is reloaded before the next frame.
void RebuildAndReload(GameBuilder *builder, const EngineLibrary &library, const HostOptions &options,
                      GameReload *reload, int frame) {
    BuildOutcome outcome = builder->Build(false, false);
    std::fputs(outcome.output.c_str(), stderr);
    if (!outcome.ok) {
        std::fprintf(stderr, "pelta1: frame %d: the game does not build; the last good build goes on\n",
                     frame);
        return;
    }
    std::string error;
    if (!builder->Install(&error)) {
        if (!error.empty()) std::fprintf(stderr, "pelta1: frame %d: %s\n", frame, error.c_str());
        return; // nothing in the pack changed
    }
    ReloadStep step = reload->Begin(library, options);
    if (!options.quiet) std::fprintf(stderr, "pelta1: frame %d: reloaded, %s\n", frame, ReloadStepText(step));
}

} // namespace

int RunHeadless(HostOptions options, GameBuilder *watched) {
    // The pump backend has no audio thread: the host mixes each block itself, so audio follows the frames.
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);

    std::vector<ReplayEvent> events;
    if (!options.inputPath.empty()) {
        std::string text;
        if (!ReadWholeFile(options.inputPath, &text)) {
            std::fprintf(stderr, "%s: cannot read the input file\n", options.inputPath.c_str());
            return 1;
        }
        std::vector<std::string> errors;
        if (!ParseReplay(options.inputPath, text, &events, &errors)) {
            for (const std::string &error : errors) std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!options.shotsDir.empty() && !MakeFolder(options.shotsDir)) {
        std::fprintf(stderr, "pelta1: cannot create the folder %s\n", options.shotsDir.c_str());
        return 1;
    }

    // Without --save the run starts from a first-run save file that nobody else sees.
    std::string scratchSave;
    if (options.savePath.empty()) {
        char pattern[] = "/tmp/pelta1-save-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) {
            std::fputs("pelta1: cannot create a temporary save file\n", stderr);
            return 1;
        }
        close(fd);
        scratchSave = pattern;
        std::remove(pattern); // the engine must find no file: a first run
        options.savePath = scratchSave;
    } else if (std::string problem = SaveFolderProblem(options.savePath); !problem.empty()) {
        std::fprintf(stderr, "pelta1: the save file's folder for %s %s: the game cannot be saved\n",
                     options.savePath.c_str(), problem.c_str());
    }
    auto cleanup = [&] {
        if (!scratchSave.empty()) std::remove(scratchSave.c_str());
    };

    EglContext egl;
    if (!CreateEglContext(&egl, options.width, options.height)) {
        std::fputs("pelta1: cannot create an offscreen OpenGL ES 1.1 context (EGL surfaceless)\n", stderr);
        cleanup();
        return 1;
    }
    EngineLibrary library;
    std::string error;
    if (!LoadEngineLibrary(options.libraryPath.empty() ? DefaultEngineLibraryPath() : options.libraryPath,
                           &library, &error)) {
        std::fprintf(stderr, "pelta1: %s\n", error.c_str());
        DestroyEglContext(&egl);
        cleanup();
        return 1;
    }
    using PumpFunction = int (*)(int, QuillPumpSink, void *);
    auto pump = reinterpret_cast<PumpFunction>(FindHostSymbol(library, "QuillPumpAudio"));
    if (!pump && !options.quiet)
        std::fputs("pelta1: the audio layer has no pump; the audio is silent\n", stderr);

    WavWriter wav;
    if (!options.wavPath.empty() && !wav.Open(options.wavPath)) {
        std::fprintf(stderr, "pelta1: cannot write %s\n", options.wavPath.c_str());
        UnloadEngineLibrary(&library);
        DestroyEglContext(&egl);
        cleanup();
        return 1;
    }

    StartEngine(library, options);
    JNIEnv *env = HostJniEnv();
    AudioCarry carry;
    size_t next = 0;
    int status = 0;
    int frame = 0;
    const size_t frameBytes = size_t(SAMPLE_FRAMES_PER_FRAME) * BYTES_PER_SAMPLE_FRAME;
    GameReload reload;
    for (; frame < options.frames; ++frame) {
        bool awaitChange = false;
        for (; next < events.size() && events[next].frame == frame; ++next) {
            const ReplayEvent &e = events[next];
            switch (e.action) {
                case ReplayAction::AwaitChange: awaitChange = true; break;
                case ReplayAction::Touch:
                    library.Pelta1Activity_AddTouch(env, nullptr, e.x, e.y, e.id);
                    break;
                case ReplayAction::Move: library.Pelta1Activity_SetTouch(env, nullptr, e.x, e.y, e.id); break;
                case ReplayAction::Release: library.Pelta1Activity_RemoveTouch(env, nullptr, e.id); break;
                case ReplayAction::Clear: library.Pelta1Activity_ClearTouchData(env, nullptr); break;
                case ReplayAction::Key: library.Pelta1Activity_SetKeyData(env, nullptr, e.id, e.value); break;
                case ReplayAction::SurfaceLost:
                    // as a phone does after its surface was destroyed: new context, start-up, size
                    DestroyEglContext(&egl);
                    if (!CreateEglContext(&egl, options.width, options.height)) {
                        std::fputs("pelta1: cannot recreate the GL context\n", stderr);
                        status = 1;
                        break;
                    }
                    library.Pelta1Renderer_StartupQuillEngine(env, nullptr);
                    library.Pelta1Renderer_SetScreenDimensions(env, nullptr, options.width, options.height);
                    break;
            }
        }
        if (status) break;

        if (watched) {
            bool changed = watched->SourcesChanged();
            if (awaitChange && !changed) {
                // the line a test or a script waits for before it edits a source
                std::fprintf(stderr, "pelta1: frame %d: waiting for a source of the game to change\n", frame);
                auto until = std::chrono::steady_clock::now() + AWAIT_CHANGE_LIMIT;
                while (!(changed = watched->SourcesChanged()) && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!changed) {
                    std::fprintf(stderr, "pelta1: frame %d: no source changed in %d seconds; stopping\n",
                                 frame, int(AWAIT_CHANGE_LIMIT.count()));
                    status = 1;
                    break;
                }
            }
            if (changed) RebuildAndReload(watched, library, options, &reload, frame);
        } else if (awaitChange) {
            std::fprintf(stderr, "pelta1: frame %d: await-change needs --watch; ignored\n", frame);
        }

        library.Pelta1Renderer_ProcessMainLoop(env, nullptr);
        PresentEglFrame(&egl);
        reload.AfterFrame(library);

        // Mix whole blocks until this frame's 735 sample frames are there; the rest waits for the next.
        for (int calls = 0; pump && carry.bytes.size() < frameBytes && calls < PUMP_CALLS_PER_FRAME_LIMIT;
             ++calls)
            if (pump(1, CollectAudio, &carry) == 0) break;
        if (carry.bytes.size() < frameBytes) carry.bytes.resize(frameBytes, 0); // nothing playing: silence
        if (!options.wavPath.empty() && !wav.Write(carry.bytes.data(), frameBytes)) {
            std::fprintf(stderr, "pelta1: cannot write %s\n", options.wavPath.c_str());
            status = 1;
            break;
        }
        carry.bytes.erase(carry.bytes.begin(), carry.bytes.begin() + frameBytes);

        bool quit = PollEngineRequests(library, frame + 1, options.quiet);
        if (options.every > 0 && (frame + 1) % options.every == 0) {
            char name[32];
            std::snprintf(name, sizeof(name), "/frame-%06d.png", frame + 1);
            if (!WritePng(options.shotsDir + name, egl)) {
                std::fprintf(stderr, "pelta1: cannot write %s%s\n", options.shotsDir.c_str(), name);
                status = 1;
                break;
            }
        }
        if (!options.quiet && (frame + 1) % 600 == 0)
            std::fprintf(stderr, "pelta1: frame %d of %d\n", frame + 1, options.frames);
        if (quit) {
            ++frame;
            break; // the game asked to quit, as the window would close
        }
    }

    library.Pelta1Activity_ShutdownQuillEngine(env, nullptr);
    if (!options.wavPath.empty()) {
        if (status == 0 && !wav.Finish()) {
            std::fprintf(stderr, "pelta1: cannot write %s\n", options.wavPath.c_str());
            status = 1;
        } else if (status != 0) {
            wav.Abandon();
        }
    }
    UnloadEngineLibrary(&library);
    DestroyEglContext(&egl);
    cleanup();
    if (status == 0 && !options.quiet) std::fprintf(stderr, "pelta1: %d frames run\n", frame);
    return status;
}
