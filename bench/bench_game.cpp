// The demo game as it runs: the engine started the way a host starts it, on an offscreen GL ES context
// of the headless host's default size, playing the demo's stages from its pack. Full frames, the stage
// drawing alone, stage loading, and, in new processes, start-up and the peak resident memory beside a
// program that only makes the same context.
#include "bench/bench_report.h"
#include "bench/engine_memory.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "host/common/egl_context.h"
#include "host/headless/replay.h"
#include "SLES/QuillPump.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef QUILL_DEMO_PACK
#define QUILL_DEMO_PACK ""
#endif
#ifndef QUILL_HOST_PATH
#define QUILL_HOST_PATH ""
#endif
#ifndef QUILL_DEMO_INPUT
#define QUILL_DEMO_INPUT ""
#endif

namespace {

using benchreport::Clock;

// The headless host's default surface.
constexpr int kSurfaceWidth = 854;
constexpr int kSurfaceHeight = 480;
// Frames of play before a stage is entered again, so a long run keeps measuring play, not a game over.
constexpr int kFramesPerVisit = 600;
// Frames of the memory run: the front-end over the demo's input file, then each stage.
constexpr int kFrontEndFrames = 1500;
constexpr int kMemoryRunFrames = 150;

// Key numbers of SetKeyData.
enum { KEY_RIGHT = 3, KEY_A = 4 };

bool IsFile(const std::string &path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The demo pack: $QUILL_BENCH_PACK, or the one built with this benchmark.
std::string DemoPack() {
    const char *pack = getenv("QUILL_BENCH_PACK");
    return pack && *pack ? pack : QUILL_DEMO_PACK;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The largest anonymous and file-backed resident sizes seen, from /proc/self/status, sampled once a
// frame: the split of a peak between memory of the process (statics, heap, the driver's copies of
// textures) and pages of shared libraries (the GL driver's compiler touches more of its code the more
// kinds of drawing it is asked for).
struct ResidentSampler {
    long anonPeakKb = 0, filePeakKb = 0;

    void Sample() {
        FILE *f = fopen("/proc/self/status", "r");
        if (!f) return;
        char line[256];
        long kb;
        while (fgets(line, sizeof line, f)) {
            if (sscanf(line, "RssAnon: %ld", &kb) == 1 && kb > anonPeakKb) anonPeakKb = kb;
            if (sscanf(line, "RssFile: %ld", &kb) == 1 && kb > filePeakKb) filePeakKb = kb;
        }
        fclose(f);
    }
    void Print() const { printf("anon_kb=%ld file_kb=%ld\n", anonPeakKb, filePeakKb); }
};

// The host's start-up calls, in the host's order, with a fresh save file; a host whose display
// wants it asks for the 32-bit frame before start-up.
void StartEngineAsHost(const std::string &pack, const std::string &savePath, bool frame32Bit = false) {
    AddToCASKContainer(pack.c_str(), 0);
    if (frame32Bit) HostSetBufferBitDepth(32);
    snprintf(saveFileName, sizeof saveFileName, "%s", savePath.c_str());
    HostSetVersionNumber("bench");
    HostSetGameLanguage(0);
    HostSetOnlineCapabilities(0);
    SetScreenDimensions(kSurfaceWidth, kSurfaceHeight);
    StartupQuillEngine();
    CreateAudioBufferQueue();
    StartAudioBufferQueue();
}

// What a menu does to start play at a regular stage, without the fade: the game loop and the pad
// replace every native object and the next frame loads the stage.
void EnterStage(int position) {
    for (int key = 0; key < 8; ++key) SetKeyData(key, 0);
    ClearNativeObjects();
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
    SetGlobalVariableByName("player.lives", 3);
    InitStartingStage(1, position, 0);
    gameMode = ENGINE_MAINGAME;
}

// The replayed input of play frame `frame`: run right, jumping every second and a half.
void PlayInput(int frame) {
    SetKeyData(KEY_RIGHT, 1);
    SetKeyData(KEY_A, frame % 90 >= 30 && frame % 90 < 40);
}

// The regular stages, each folder and act once.
std::vector<int> DistinctStages() {
    std::vector<int> stages;
    for (int i = 0; i < noZoneStages && i < STAGELIST_REGULAR_SIZE; ++i) {
        bool seen = false;
        for (int j : stages)
            seen = seen || (strcmp(rStageList[i].folder, rStageList[j].folder) == 0 &&
                            strcmp(rStageList[i].actID, rStageList[j].actID) == 0);
        if (!seen) stages.push_back(i);
    }
    return stages;
}

std::string StageName(int position) {
    return std::string(rStageList[position].folder) + "-act" + rStageList[position].actID;
}

// A temporary folder for the save file, removed at exit.
std::string SaveFolder() {
    static std::string folder;
    if (folder.empty()) {
        char name[] = "/tmp/quill-bench-XXXXXX";
        if (mkdtemp(name)) folder = name;
        atexit([] {
            unlink((folder + "/save.bin").c_str());
            rmdir(folder.c_str());
        });
    }
    return folder;
}

// The engine of this process on its offscreen context, made current only while a game benchmark runs
// (the device benchmarks expect no context).
struct DemoSession {
    EglContext egl;
    std::string error;

    DemoSession() {
        std::string pack = DemoPack();
        if (!IsFile(pack)) {
            error = "no demo pack (build the demo_pack target, or set QUILL_BENCH_PACK)";
            return;
        }
        setenv("QUILL_AUDIO_DRIVER", "pump", 1);
        if (!CreateEglContext(&egl, kSurfaceWidth, kSurfaceHeight)) {
            error = "no EGL surfaceless context";
            return;
        }
        StartEngineAsHost(pack, SaveFolder() + "/save.bin");
        Release();
    }
    void MakeCurrent() const { MakeEglContextCurrent(&egl); }
    void Release() const {
        eglMakeCurrent(static_cast<EGLDisplay>(egl.display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
};

DemoSession &Session() {
    static DemoSession session;
    return session;
}

// Makes the context current for one benchmark run, or skips the run. The benchmarks before these ones
// set the engine's globals to their own scenes (another pack, screen size, texture records, the frame
// texture's layout), so the host's pack is registered again, the configuration reread, the render size
// taken from the surface again and the render device rebuilt in the frame layout asked for, as after a
// lost surface with the host's bit depth; every run then loads its stage anew.
struct SessionScope {
    bool ok;
    explicit SessionScope(benchmark::State &state, bool frame32Bit = false) {
        DemoSession &s = Session();
        ok = s.error.empty();
        if (!ok) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        s.MakeCurrent();
        CloseFile();
        CloseCASKContainers();
        AddToCASKContainer(DemoPack().c_str(), 0);
        LoadGameConfig("Data/Game/GameConfig.bin");
        SetScreenDimensions(kSurfaceWidth, kSurfaceHeight);
        convertTo32Bit = frame32Bit;
        StartupQuillEngine();
    }
    ~SessionScope() {
        convertTo32Bit = 0;
        if (ok) {
            glFinish();
            Session().Release();
        }
    }
};

// One loaded frame so the stage is in play.
void EnterAndLoad(int position) {
    EnterStage(position);
    ProcessMainLoop();
    glFinish();
}

// value: ms from the menu's call to the end of the frame that loads the stage, after one load of
// another stage (so the stage's folder is new each time, as when a player moves on).
void BM_StageLoad(benchmark::State &state, int position, int other) {
    SessionScope scope(state);
    if (!scope.ok) return;
    Clock::duration total{};
    for (auto _ : state) {
        EnterAndLoad(other);
        Clock::time_point start = Clock::now();
        EnterStage(position);
        ProcessMainLoop();
        Clock::time_point end = Clock::now();
        glFinish();
        state.SetIterationTime(Seconds(end - start));
        total += end - start;
    }
    benchreport::SetValue(state, Seconds(total) / double(state.iterations()) * 1e3);
}

// value: us of ProcessMainLoop, GL calls included, with the frame texture in 16 or 32 bits a pixel;
// raster_us: the driver finishing the frame after it, which a phone's GPU does beside the CPU and
// llvmpipe does on this machine's cores; draw_us: the stage drawing (DrawStageGfx) of the same frame
// done once more on its own, its scroll state put back after; transfer_us: the frame's upload
// (TransferQuillBuffer with its glTexSubImage2D) done once more on its own after the driver finished.
void BM_FullFrame(benchmark::State &state, int position, bool frame32Bit) {
    SessionScope scope(state, frame32Bit);
    if (!scope.ok) return;
    EnterAndLoad(position);
    Clock::duration engine{}, raster{}, draw{}, transfer{};
    int32_t scrollOffsets[LAYER_COUNT];
    int frame = 0;
    for (auto _ : state) {
        if (++frame % kFramesPerVisit == 0) EnterAndLoad(position);
        PlayInput(frame);
        Clock::time_point start = Clock::now();
        ProcessMainLoop();
        Clock::time_point drawn = Clock::now();
        glFinish();
        Clock::time_point finished = Clock::now();
        state.SetIterationTime(Seconds(drawn - start));
        engine += drawn - start;
        raster += finished - drawn;

        for (int i = 0; i < LAYER_COUNT; ++i) scrollOffsets[i] = stageLayouts[i].scrollOffset;
        Clock::time_point drawStart = Clock::now();
        DrawStageGfx();
        draw += Clock::now() - drawStart;
        for (int i = 0; i < LAYER_COUNT; ++i) stageLayouts[i].scrollOffset = scrollOffsets[i];

        // timed once more on its own; the next frame uploads its own picture over this one
        Clock::time_point transferStart = Clock::now();
        TransferQuillBuffer();
        transfer += Clock::now() - transferStart;
        glFinish();
    }
    const double frames = double(state.iterations());
    benchreport::SetValue(state, Seconds(engine) / frames * 1e6);
    state.counters["raster_us"] = Seconds(raster) / frames * 1e6;
    state.counters["draw_us"] = Seconds(draw) / frames * 1e6;
    state.counters["transfer_us"] = Seconds(transfer) / frames * 1e6;
}

// Peak resident size (MB) of a child running `argv`, beside a child that only makes the GL context.
bool MemoryPair(benchmark::State &state, const std::vector<std::string> &argv, benchreport::ChildResult *run,
                benchreport::ChildResult *context) {
    const std::string self = benchreport::SelfPath();
    *context = benchreport::RunChild({self, "--child-context"}, {});
    *run = benchreport::RunChild(argv, {"QUILL_AUDIO_DRIVER=pump"});
    if (!context->ok || !run->ok) {
        state.SkipWithError((context->ok ? run->error : context->error).c_str());
        return false;
    }
    state.counters["context_mb"] = context->peakBytes / 1e6;
    state.counters["engine_mb"] = (run->peakBytes - context->peakBytes) / 1e6;
    long runAnon, runFile, contextAnon, contextFile;
    if (sscanf(run->output.c_str(), "anon_kb=%ld file_kb=%ld", &runAnon, &runFile) == 2 &&
        sscanf(context->output.c_str(), "anon_kb=%ld file_kb=%ld", &contextAnon, &contextFile) == 2) {
        state.counters["anon_mb"] = double(runAnon - contextAnon) * 1024 / 1e6;
        state.counters["file_mb"] = double(runFile - contextFile) * 1024 / 1e6;
    }
    return true;
}

// A new process starts the engine and loads the first stage: startup_ms and first_load_ms.
void BM_StartUp(benchmark::State &state) {
    if (!IsFile(DemoPack())) {
        state.SkipWithError("no demo pack");
        return;
    }
    for (auto _ : state) {
        benchreport::ChildResult run = benchreport::RunChild(
            {benchreport::SelfPath(), "--child-startup", DemoPack()}, {"QUILL_AUDIO_DRIVER=pump"});
        double startup = 0, firstLoad = 0;
        if (!run.ok ||
            sscanf(run.output.c_str(), "startup_ms=%lf first_load_ms=%lf", &startup, &firstLoad) != 2) {
            state.SkipWithError(run.ok ? "the child reported nothing" : run.error.c_str());
            return;
        }
        state.counters["startup_ms"] = startup;
        state.counters["first_load_ms"] = firstLoad;
    }
}

// A new process runs the demo as the headless host would, waiting for the driver after every frame:
// the front-end over the demo's input file, then every regular stage, with the frame texture in 16 or
// 32 bits a pixel. engine_mb is its peak resident size less the context-only program's. The engine's
// own memory, counted inside the child (bench/engine_memory.h): own_mb, the highest heap + texture
// storage + resident static pages at any moment, and each part's own peak.
void BM_DemoRun(benchmark::State &state, int bits) {
    if (!IsFile(DemoPack()) || !IsFile(QUILL_DEMO_INPUT)) {
        state.SkipWithError("no demo pack or demo input");
        return;
    }
    for (auto _ : state) {
        benchreport::ChildResult run, context;
        if (!MemoryPair(
                state,
                {benchreport::SelfPath(), "--child-demo", DemoPack(), QUILL_DEMO_INPUT, std::to_string(bits)},
                &run, &context))
            return;
        long long heap, textures, statics, total, blocks;
        int overflow;
        const char *own = strstr(run.output.c_str(), "own_heap=");
        if (!own || sscanf(own,
                           "own_heap=%lld own_textures=%lld own_statics=%lld own_total=%lld own_blocks=%lld "
                           "own_overflow=%d",
                           &heap, &textures, &statics, &total, &blocks, &overflow) != 6) {
            state.SkipWithError("the demo run reported no engine memory");
            return;
        }
        if (overflow) {
            state.SkipWithError("more live heap blocks than the counter holds");
            return;
        }
        state.counters["own_mb"] = double(total) / 1e6;
        state.counters["heap_mb"] = double(heap) / 1e6;
        state.counters["textures_mb"] = double(textures) / 1e6;
        state.counters["statics_mb"] = double(statics) / 1e6;
        state.counters["heap_blocks"] = double(blocks);
    }
}

// The same for the real host over the demo's own input file.
void BM_HostRun(benchmark::State &state) {
    if (!IsFile(DemoPack()) || !IsFile(QUILL_HOST_PATH) || !IsFile(QUILL_DEMO_INPUT)) {
        state.SkipWithError("no pelta1, demo pack or demo input");
        return;
    }
    for (auto _ : state) {
        benchreport::ChildResult run, context;
        if (!MemoryPair(state,
                        {QUILL_HOST_PATH, "--headless", "--frames", "1800", "--input", QUILL_DEMO_INPUT,
                         "--data", DemoPack(), "--quiet"},
                        &run, &context))
            return;
    }
}

// ---- child modes ----

int ChildContext() {
    EglContext egl;
    if (!CreateEglContext(&egl, kSurfaceWidth, kSurfaceHeight)) return 2;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    ResidentSampler sampler;
    sampler.Sample();
    sampler.Print();
    DestroyEglContext(&egl);
    return 0;
}

// The regular stages, one "position name" line each.
int ChildStages(const char *pack) {
    AddToCASKContainer(pack, 0);
    LoadGameConfig("Data/Game/GameConfig.bin");
    for (int position : DistinctStages()) printf("%d %s\n", position, StageName(position).c_str());
    return 0;
}

int ChildStartup(const char *pack) {
    EglContext egl;
    if (!CreateEglContext(&egl, kSurfaceWidth, kSurfaceHeight)) return 2;
    Clock::time_point start = Clock::now();
    StartEngineAsHost(pack, SaveFolder() + "/save.bin");
    const double startup = Seconds(Clock::now() - start) * 1e3;
    std::vector<int> stages = DistinctStages();
    if (stages.empty()) return 3;
    start = Clock::now();
    EnterAndLoad(stages[0]);
    const double firstLoad = Seconds(Clock::now() - start) * 1e3;
    printf("startup_ms=%.3f first_load_ms=%.3f\n", startup, firstLoad);
    fflush(stdout);
    ShutdownQuillEngine();
    DestroyEglContext(&egl);
    return 0;
}

void ApplyReplayEvent(const ReplayEvent &e) {
    switch (e.action) {
        case ReplayAction::Touch: AddTouch(e.x, e.y, e.id); break;
        case ReplayAction::Move: SetTouch(e.x, e.y, e.id); break;
        case ReplayAction::Release: RemoveTouch(e.id); break;
        case ReplayAction::Clear: ClearTouchData(); break;
        case ReplayAction::Key: SetKeyData(e.id, e.value); break;
        case ReplayAction::SurfaceLost: break;
        // the rest of a replay's actions are the host's (its window, its sources), not the engine's
        default: break;
    }
}

// The audio a frame needs, mixed as the headless host mixes it: buffer-queue callbacks until 735 sample
// frames a frame (44100 Hz at 60 frames a second) have been produced.
struct AudioPump {
    int64_t mixedBytes = 0, frames = 0;

    static void Count(const void *, unsigned bytes, void *user) {
        static_cast<AudioPump *>(user)->mixedBytes += bytes;
    }
    void AfterFrame() {
        const int64_t wanted = ++frames * 735 * 4;
        for (int calls = 0; mixedBytes < wanted && calls < 8; ++calls) {
            if (QuillPumpAudio(1, Count, this) == 0) break;
        }
    }
};

int ChildDemo(const char *pack, const char *inputPath, bool frame32Bit) {
    std::string text;
    if (FILE *f = fopen(inputPath, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
    }
    std::vector<ReplayEvent> events;
    std::vector<std::string> errors;
    if (!ParseReplay(inputPath, text, &events, &errors)) return 3;
    EglContext egl;
    if (!CreateEglContext(&egl, kSurfaceWidth, kSurfaceHeight)) return 2;
    ResidentSampler sampler;
    AudioPump audio;
    enginememory::Start();
    StartEngineAsHost(pack, SaveFolder() + "/save.bin", frame32Bit);
    size_t next = 0;
    for (int frame = 0; frame < kFrontEndFrames; ++frame) {
        for (; next < events.size() && events[next].frame <= frame; ++next) ApplyReplayEvent(events[next]);
        ProcessMainLoop();
        audio.AfterFrame();
        glFinish();
        sampler.Sample();
        enginememory::Sample();
    }
    for (int position : DistinctStages()) {
        EnterAndLoad(position);
        for (int frame = 1; frame <= kMemoryRunFrames; ++frame) {
            PlayInput(frame);
            ProcessMainLoop();
            audio.AfterFrame();
            glFinish();
            sampler.Sample();
            enginememory::Sample();
        }
    }
    sampler.Print();
    const enginememory::Figures own = enginememory::Read();
    printf(
        "own_heap=%lld own_textures=%lld own_statics=%lld own_total=%lld own_blocks=%lld own_overflow=%d\n",
        (long long)own.heapPeak, (long long)own.texturePeak, (long long)own.staticBytes,
        (long long)own.combinedPeak, (long long)own.heapBlocks, own.overflowed ? 1 : 0);
    fflush(stdout);
    ShutdownQuillEngine();
    DestroyEglContext(&egl);
    return 0;
}

} // namespace

namespace benchreport {

void RegisterGameBenchmarks() {
    // The stage list comes from the game configuration, read in a child so that nothing of the engine
    // changes in this process before the other benchmarks have run.
    std::vector<std::pair<int, std::string>> stages;
    if (IsFile(DemoPack())) {
        ChildResult list = RunChild({SelfPath(), "--child-stages", DemoPack()}, {});
        int position;
        char name[64];
        for (const char *line = list.output.c_str();
             list.ok && sscanf(line, "%d %63s", &position, name) == 2;) {
            stages.emplace_back(position, name);
            line = strchr(line, '\n');
            if (!line) break;
            ++line;
        }
    }
    if (stages.empty()) stages.emplace_back(0, "demo");
    for (size_t i = 0; i < stages.size(); ++i) {
        const int position = stages[i].first, other = stages[(i + 1) % stages.size()].first;
        const std::string &name = stages[i].second;
        benchmark::RegisterBenchmark(("BM_StageLoad/" + name).c_str(), BM_StageLoad, position, other)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (bool frame32Bit : {false, true}) {
            benchmark::RegisterBenchmark(((frame32Bit ? "BM_FullFrame32/" : "BM_FullFrame/") + name).c_str(),
                                         BM_FullFrame, position, frame32Bit)
                ->UseManualTime()
                ->Iterations(240)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("BM_StartUp", BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);
    // Peak sizes repeat exactly from run to run; one run each is enough.
    for (int bits : {16, 32}) {
        benchmark::RegisterBenchmark(("BM_DemoRun/" + std::to_string(bits) + "-bit").c_str(), BM_DemoRun,
                                     bits)
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_HostRun", BM_HostRun)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
}

int RunChildMode(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "--child-measure") == 0) return MeasureChild(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "--child-context") == 0) return ChildContext();
    if (argc >= 3 && strcmp(argv[1], "--child-stages") == 0) return ChildStages(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "--child-startup") == 0) return ChildStartup(argv[2]);
    if (argc >= 5 && strcmp(argv[1], "--child-demo") == 0)
        return ChildDemo(argv[2], argv[3], strcmp(argv[4], "32") == 0);
    return -1;
}

} // namespace benchreport
