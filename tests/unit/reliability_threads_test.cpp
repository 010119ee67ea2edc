// The engine's three threads at once. The host's UI thread posts settings that reach the engine only
// between frames; then a stress run of the demo game in which a UI thread calls the touch, key and
// setting entries in a tight loop while the render thread plays thousands of frames of menus and
// stages with their music and sounds and an audio thread mixes. scripts/run-tsan builds this test
// with ThreadSanitizer, where it must report no race; in the normal build it checks that the run
// stays well-formed.
#include "engine/core/core_internal.h"
#include "tests/support/fake_gl.h"
#include "tests/unit/reliability_demo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

namespace {

// Each setting entry's effect: absent before the render thread's next frame, present after it.
TEST(ReliabilityThreads, SettingsFromTheUiThreadReachTheEngineBetweenFrames) {
    struct Case {
        const char *name;
        std::function<void()> prepare; // the engine's value before the entry
        std::function<void()> post;    // what the UI thread calls
        std::function<int64_t()> read; // what the render thread reads
        int64_t after;
    };
    const Case cases[] = {
        {"mode-takes-the-low-byte", [] { gameMode = ENGINE_WAIT; }, [] { HostSetGameMode(0x105); },
         [] { return int64_t(gameMode); }, ENGINE_INITPAUSE},
        {"language", [] { gameLanguage = 0; }, [] { HostSetGameLanguage(3); },
         [] { return int64_t(gameLanguage); }, 3},
        {"message", [] { gameMessage = 0; }, [] { HostSendGameMessage(-7); },
         [] { return int64_t(gameMessage); }, -7},
        {"online-takes-the-low-byte", [] { gameOnlineActive = 0; }, [] { HostSetOnlineCapabilities(0x101); },
         [] { return int64_t(gameOnlineActive); }, 1},
        {"bit-depth-32", [] { convertTo32Bit = 0; }, [] { HostSetBufferBitDepth(32); },
         [] { return int64_t(convertTo32Bit); }, 1},
        {"bit-depth-16-changes-nothing", [] { convertTo32Bit = 1; }, [] { HostSetBufferBitDepth(16); },
         [] { return int64_t(convertTo32Bit); }, 1},
        {"version-cut-to-15-characters", [] { StrCopy(gameVersion, "X.X.X"); },
         [] { HostSetVersionNumber("1.2.3-a-very-long-build-name"); },
         [] {
             return int64_t(StringLength(gameVersion) * 1000 +
                            (StringComp(gameVersion, "1.2.3-a-very-lo") ? 1 : 0));
         },
         15 * 1000 + 1},
        {"global-variable", [] { globalVariables[7] = 0; }, [] { HostSetGlobalVariable(7, 99); },
         [] { return int64_t(globalVariables[7]); }, 99},
        {"global-outside-the-table-stores-nothing", [] { globalVariables[255] = 4; },
         [] {
             HostSetGlobalVariable(256, 5);
             HostSetGlobalVariable(-1, 5);
         },
         [] { return int64_t(globalVariables[255]); }, 4},
        {"view-screen-size", [] { SetScreenDimensions(854, 480); }, [] { HostSetScreenDimensions(640, 480); },
         [] { return int64_t(touchWidth) * 1000 + SCREEN_XSIZE; }, 640 * 1000 + 320},
    };
    ApplyHostSettings(); // nothing left over from another test
    for (const Case &c : cases) {
        c.prepare();
        const int64_t before = c.read();
        c.post();
        EXPECT_EQ(c.read(), before) << c.name << ": changed before the frame";
        ApplyHostSettings();
        EXPECT_EQ(c.read(), c.after) << c.name;
    }
    SetScreenDimensions(854, 480);
}

// The host reads globals back from what the last frame left, and its own writes at once.
TEST(ReliabilityThreads, TheHostReadsGlobalsAsTheLastFrameLeftThem) {
    ApplyHostSettings();
    globalVariables[3] = 10;
    PublishEngineState();
    EXPECT_EQ(HostGetGlobalVariable(3), 10);
    globalVariables[3] = 11; // a script changes it during a frame
    EXPECT_EQ(HostGetGlobalVariable(3), 10) << "not before the frame is over";
    PublishEngineState();
    EXPECT_EQ(HostGetGlobalVariable(3), 11);
    HostSetGlobalVariable(3, 12);
    EXPECT_EQ(HostGetGlobalVariable(3), 12) << "the host's own write, not yet applied";
    EXPECT_EQ(globalVariables[3], 11);
    ApplyHostSettings();
    EXPECT_EQ(globalVariables[3], 12);
    EXPECT_EQ(HostGetGlobalVariable(3), 12);
    EXPECT_EQ(HostGetGlobalVariable(256), 0);
    EXPECT_EQ(HostGetGlobalVariable(-5), 0);
}

// What a busy host's UI thread does: fingers down, moving and up (sometimes more than four), keys, and
// every setting, with the values a real host sends.
void UiThreadCall(std::mt19937 &random) {
    const int32_t value = int32_t(random() % 1000);
    const float x = float(random() % 854), y = float(random() % 480);
    const int32_t finger = int32_t(random() % 5);
    switch (random() % 20) {
        case 0:
        case 1:
        case 2: AddTouch(x, y, finger); break;
        case 3:
        case 4:
        case 5: SetTouch(x, y, finger); break;
        case 6:
        case 7: RemoveTouch(finger); break;
        case 8: ClearTouchData(); break;
        case 9:
        case 10:
        case 11: SetKeyData(value % KEY_COUNT, value % 3 == 0); break;
        case 12: HostSendGameMessage(value); break;
        case 13: HostSetOnlineCapabilities(value & 1); break;
        case 14: HostSetVersionNumber(value % 2 ? "1.0.0" : "2.0.0-beta"); break;
        case 15: HostSetGlobalVariable(value % GLOBALVAR_COUNT, value % 7); break;
        case 16: HostGetGlobalVariable(value % GLOBALVAR_COUNT); break;
        case 17: HostSetBufferBitDepth(value % 2 ? 32 : 16); break;
        case 18: HostSetGameLanguage(value % 11); break;
        default:
            if (value % 50 == 1) HostSetScreenDimensions(value % 4 ? 854 : 800, 480);
            break;
    }
}

// The host's own pause button, pressed in a few frames of every 500 and let go 60 frames later: the
// game loop then opens its pause menu, which the touches may close again.
void UiThreadPause(int64_t frame, int64_t *lastPosted) {
    int64_t cycle = frame / 500, at = frame % 500;
    if (at >= 250 && at < 260 && *lastPosted != cycle * 2) {
        HostSetGameMode(ENGINE_INITPAUSE);
        *lastPosted = cycle * 2;
    } else if (at >= 310 && at < 320 && *lastPosted == cycle * 2) {
        HostSetGameMode(ENGINE_MAINGAME);
        *lastPosted = cycle * 2 + 1;
    }
}

TEST(ReliabilityThreads, UiRenderAndAudioThreadsRunTheDemoTogether) {
    const std::string pack = reliability::DemoPack();
    if (pack.empty()) GTEST_SKIP() << "no demo pack (build/data/Data.pack); build with QUILL_DEMO=ON";
    iofix::TempDir dir;
    reliability::StartDemo(pack, dir.Path("SaveData.bin"));
    ASSERT_EQ(engineInit, 1);

    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> uiCalls{0};
    std::atomic<int64_t> renderFrames{0};
    std::atomic<int64_t> soundBlocks{0}; // blocks mixed while a sound effect played
    std::thread audio([&] {
        while (!done.load()) {
            // a sound the render thread starts stays on its channel until a block has mixed it
            for (const SfxChannel &channel : sfxChannels) {
                if (RelaxedLoad(channel.soundNumber) < 0) continue;
                ++soundBlocks;
                break;
            }
            int mixed = QuillPumpAudio(1, nullptr, nullptr);
            blocks += mixed;
            if (!mixed) std::this_thread::yield();
        }
    });
    std::thread ui([&] {
        std::mt19937 random(20240611);
        int64_t lastPosted = -1;
        for (int64_t n = 0; !done.load(); ++n) {
            UiThreadCall(random);
            UiThreadPause(renderFrames.load(), &lastPosted);
            ++uiCalls;
            if (n % 64 == 0) std::this_thread::yield();
        }
    });

    // the render thread: the menus from the splash on, then stages of both zones and a special stage
    struct Phase {
        int32_t list, position; // -1: the menus as start-up left them
        int frames;
    };
    const Phase phases[] = {{-1, 0, 600}, {1, 0, 1200}, {1, 2, 600}, {3, 0, 600}};
    int frames = 0, musicFrames = 0;
    for (const Phase &phase : phases) {
        if (phase.list >= 0) reliability::StartStage(phase.list, phase.position);
        for (int f = 0; f < phase.frames; ++f, ++frames) {
            ProcessMainLoop();
            // the host polls its requests after every frame
            RelaxedExchange(callbackMessage, int32_t(CALLBACK_NONE));
            RelaxedExchange(hapticEffectNum, int32_t(-2));
            renderFrames = frames + 1;
            musicFrames += RelaxedLoad(musicStatus) == MUSIC_PLAYING;
        }
    }
    done = true;
    ui.join();
    audio.join();

    EXPECT_EQ(frames, 3000);
    EXPECT_GT(blocks.load(), 0) << "the mixer ran";
    EXPECT_GT(musicFrames, 0) << "music played";
    EXPECT_GT(soundBlocks.load(), 0) << "sounds played";
    EXPECT_GT(uiCalls.load(), 0);
    EXPECT_EQ(cFileHandle, nullptr);
    EXPECT_GE(objectCount, 1);
    EXPECT_LE(objectCount, NATIVEOBJECT_COUNT);
    EXPECT_GT(fakegl::state.drawCalls, 3000u) << "every frame drew";
    reliability::StopDemo();
}

} // namespace
