// Lifecycle: the screen set-up, a second start-up while running, shutdown, the save-data steps of the
// object system's start-up, and the engine's side of the polled requests.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "game/frontend/frontend.h"

namespace {

// Puts the engine's global state into a known condition, calls one entry point and compares the
// globals afterwards, since the display record, save words, object lists and request slots are all
// process-wide. Because later tests see whatever is left behind, several tests end by putting back
// a mode or flag they changed. The start-up tests name a save file that cannot be opened, so the
// values already in saveRAM are what start-up works from. What start-up decided is then read from
// the object bank, where the first object's main function tells which screen was chosen.
TEST(CoreLifecycle, ScreenDimensionsDeriveTheFrameSizeAndTheFrameQuad) {
    struct Case {
        const char *name;
        int32_t width, height;
        int32_t renderWidth;
        // The render width rounded up to a multiple of 16: 424 becomes 432, while 400 and 320
        // already fit.
        int32_t lineSize;
        uint8_t highRes;
        // Width of a view 240 lines high with the surface's aspect ratio, kept as a float and not
        // capped: 2560 * 240 / 1440 gives 426.67 although renderWidth stops at 424.
        float xSize;
    };
    // The last row has 2000000000 * 240 go far past 32 bits, so the ratio must not be worked out
    // in int32_t arithmetic. The portrait row shows the other end: 134.89 comes down to 128, not
    // to the nearest whole pixel.
    const Case cases[] = {
        {"2560x1440-caps-at-424", 2560, 1440, 424, 432, 1, 426.66666f},
        {"640x480-is-320", 640, 480, 320, 320, 0, 320.0f},
        {"854x480-caps-at-424", 854, 480, 424, 432, 0, 427.0f},
        {"800x480-is-400", 800, 480, 400, 400, 0, 400.0f},
        {"portrait-480x854", 480, 854, 128, 128, 1, 134.89461f},
        {"very-wide-surface", 2000000000, 1, 424, 432, 0, 4.8e11f},
    };
    for (const Case &c : cases) {
        SetScreenDimensions(c.width, c.height);
        EXPECT_EQ(touchWidth, c.width) << c.name;
        EXPECT_EQ(touchHeight, c.height) << c.name;
        EXPECT_FLOAT_EQ(touchWidthF, float(c.width)) << c.name;
        EXPECT_EQ(displaySettings.width, c.width) << c.name;
        EXPECT_EQ(displaySettings.height, c.height) << c.name;
        EXPECT_EQ(displaySettings.depth, 16) << c.name;
        EXPECT_EQ(displaySettings.maxWidth, 424) << c.name;
        EXPECT_FLOAT_EQ(SCREEN_XSIZE_F, c.xSize) << c.name;
        EXPECT_FLOAT_EQ(SCREEN_XCENTER_F, c.xSize / 2) << c.name;
        EXPECT_EQ(useHighResAssets, c.highRes) << c.name;
        EXPECT_EQ(SCREEN_XSIZE, c.renderWidth) << c.name;
        EXPECT_EQ(GFX_LINESIZE, c.lineSize) << c.name;
        EXPECT_FLOAT_EQ(textureList[0].widthFactor, 1.0f / 512) << c.name;
        EXPECT_FLOAT_EQ(textureList[0].heightFactor, 1.0f / 256) << c.name;

        // top-left, top-right, bottom-left, bottom-right at depth 160
        const float u = float(c.renderWidth) / 512 - 0.001f;
        // Columns are the signs of x and y, then u and v. Only the used part of the 512 by 256
        // texture is mapped, less 0.001: a 320 wide frame ends at u 0.624, and 240 lines end at v
        // 0.9365.
        const float expected[4][4] = {{-1, 1, 0, 0}, {1, 1, u, 0}, {-1, -1, 0, 0.9365f}, {1, -1, u, 0.9365f}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(quillVertexList[i].x, expected[i][0] * SCREEN_XCENTER_F)
                << c.name << " vertex " << i;
            EXPECT_FLOAT_EQ(quillVertexList[i].y, expected[i][1] * SCREEN_YCENTER_F)
                << c.name << " vertex " << i;
            EXPECT_FLOAT_EQ(quillVertexList[i].z, 160.0f) << c.name << " vertex " << i;
            EXPECT_FLOAT_EQ(quillVertexList[i].u, expected[i][2]) << c.name << " vertex " << i;
            EXPECT_FLOAT_EQ(quillVertexList[i].v, expected[i][3]) << c.name << " vertex " << i;
        }
    }

    // a minimised window reports no size: nothing changes, and touches keep a divisor
    SetScreenDimensions(640, 480);
    SetScreenDimensions(0, 0);
    // A negative width with a usable height is ignored just like the zero size, so the width stays
    // at 640.
    SetScreenDimensions(-5, 480);
    EXPECT_EQ(touchWidth, 640);
    EXPECT_EQ(touchHeight, 480);
    EXPECT_EQ(SCREEN_XSIZE, 320);
}

TEST(CoreLifecycle, ScreenResolutionFillsTheDisplayRecord) {
    // The flag argument is wider than the stored value: 0x101 has to come back as 1. The depth is
    // expected in both depth and depthCopy.
    SetScreenResolution(11, 12, 1024, 768, 24, 0x101);
    EXPECT_EQ(displaySettings.value1, 11);
    EXPECT_EQ(displaySettings.value2, 12);
    EXPECT_EQ(displaySettings.width, 1024);
    EXPECT_EQ(displaySettings.height, 768);
    EXPECT_EQ(displaySettings.depth, 24);
    EXPECT_EQ(displaySettings.depthCopy, 24);
    EXPECT_EQ(displaySettings.flag, 1);
    EXPECT_EQ(displaySettings.maxWidth, 424);
    displaySettings.flag = 0;
}

// Does nothing when run; its address is a recognisable main function for objects that the tests
// create themselves.
void Untouched(NativeObject *) {}

TEST(CoreLifecycle, SecondStartupOnlyRebuildsTheDeviceAndShutdownClearsTheFlags) {
    // Emptying the list first puts the new object in slot 0, which the checks after the second
    // start-up read directly. The 42 in its payload shows whether the slot was rebuilt or left
    // alone.
    ClearNativeObjects();
    NativeObject *menu = CreateNativeObject(nullptr, Untouched);
    menu->payload[0] = 42;
    saveRAM[32] = 0; // a start-up would fill the settings defaults
    int32_t functions = nativeFunctionCount;
    // Set by hand so that the next call takes the path for an engine that is already running,
    // without a real first start-up.
    engineInit = 1;

    StartupQuillEngine();
    EXPECT_EQ(engineInit, 1);
    EXPECT_EQ(objectCount, 1);
    EXPECT_EQ(objectEntityBank[0].main, Untouched);
    EXPECT_EQ(objectEntityBank[0].payload[0], 42);
    EXPECT_EQ(saveRAM[32], 0) << "the save data was not read again";
    // Registering the native functions a second time would raise this count.
    EXPECT_EQ(nativeFunctionCount, functions);

    // Raised first, so that the zero expected after shutdown can only come from shutdown itself.
    debugMode = 1;
    ShutdownQuillEngine();
    EXPECT_EQ(engineInit, 0);
    EXPECT_EQ(debugMode, 0);
    EXPECT_EQ(objectCount, 1) << "the static tables stay";
}

TEST(CoreLifecycle, ObjectSystemStartupFillsSaveDefaultsAndThePadFallback) {
    // no file can be opened here, so saveRAM keeps what each case puts in it before start-up
    std::strcpy(saveFileName, "/nonexistent-folder-for-the-core-test/save.bin");
    struct Case {
        const char *name;
        int32_t words[14]; // 32-45 before start-up
        int32_t expected[14];
        uint8_t musicEnabled;
    };
    // Word 32 at zero marks save data never filled in, and only then do the general defaults
    // apply. Word 39 at zero replaces words 39 to 42 together, so 0, 1, 2, 3 becomes 60, 176, -56,
    // 180, which differs from the first-run values 56, 184, -56, 188. Word 33 at zero turns
    // musicEnabled off.
    const Case cases[] = {
        {"first-run-gets-the-defaults", {}, {1, 100, 100, 1, 0, 64, 160, 56, 184, -56, 188, 0, 0, 0}, 1},
        {"stored-settings-are-kept",
         {1, 70, 30, 0, 2, 80, 100, 40, 170, -40, 190, 1, 1, 5},
         {1, 70, 30, 0, 2, 80, 100, 40, 170, -40, 190, 1, 1, 5},
         1},
        {"pad-at-zero-gets-the-fallback",
         {1, 70, 30, 0, 1, 80, 100, 0, 1, 2, 3, 0, 0, 0},
         {1, 70, 30, 0, 1, 80, 100, 60, 176, -56, 180, 0, 0, 0},
         1},
        {"music-volume-zero-disables-music",
         {1, 0, 30, 1, 0, 64, 160, 56, 184, -56, 188, 0, 0, 0},
         {1, 0, 30, 1, 0, 64, 160, 56, 184, -56, 188, 0, 0, 0},
         0},
    };
    for (const Case &c : cases) {
        std::memset(saveRAM, 0, sizeof(saveRAM));
        std::memcpy(&saveRAM[32], c.words, sizeof(c.words));
        // Lies outside words 32 to 45 and must survive, which shows that filling the defaults does
        // not wipe the rest of saveRAM.
        saveRAM[100] = 123;
        musicEnabled = 1;
        // No case expects 9, so a start-up that failed to copy word 36 here would be noticed.
        globalBoxRegion = 9;
        // A leftover object that start-up has to discard; if it stayed, objectCount would be 2
        // instead of 1.
        CreateNativeObject(nullptr, Untouched);

        InitNativeObjectSystem();
        for (int w = 0; w < 14; ++w)
            EXPECT_EQ(saveRAM[32 + w], c.expected[w]) << c.name << " word " << 32 + w;
        EXPECT_EQ(saveRAM[100], 123) << c.name;
        EXPECT_EQ(musicEnabled, c.musicEnabled) << c.name;
        EXPECT_EQ(globalBoxRegion, uint8_t(c.expected[4])) << c.name;
        ASSERT_EQ(objectCount, 1) << c.name << ": only the first splash screen";
        EXPECT_EQ(activeEntityList[0], 0) << c.name;
        EXPECT_EQ(objectEntityBank[0].main, ToviSplash_Main) << c.name;
    }
    musicEnabled = 1;
}

TEST(CoreLifecycle, AHostAskingForTheDeveloperMenuBeforeStartupSkipsTheSplashScreens) {
    std::strcpy(saveFileName, "/nonexistent-folder-for-the-core-test/save.bin");
    // Only ENGINE_INITDEVMENU leads straight to the game loop. ENGINE_DEVMENU and ENGINE_MAINGAME
    // still begin with the splash screen.
    const struct {
        uint8_t modeBeforeStartup;
        NativeFunction firstMain;
    } cases[] = {{ENGINE_DEVMENU, ToviSplash_Main},
                 {ENGINE_INITDEVMENU, QuillGameLoop_Main},
                 {ENGINE_MAINGAME, ToviSplash_Main}};
    for (const auto &c : cases) {
        // Must be set before the start-up call, which reads it to choose the first object.
        gameMode = c.modeBeforeStartup;
        InitNativeObjectSystem();
        ASSERT_EQ(objectCount, 1) << int(c.modeBeforeStartup);
        EXPECT_EQ(objectEntityBank[activeEntityList[0]].main, c.firstMain) << int(c.modeBeforeStartup);
    }
    gameMode = ENGINE_DEVMENU;
}

// A host reloading a rebuilt game asks where the game is: the engine and stage modes while the game
// loop object runs, and -1 for the engine mode while the front-end's screens run, as the last frame left
// them; other indices outside the variables stay 0.
TEST(CoreLifecycle, TheHostReadsWhereTheGameIsThroughTheQueryIndices) {
    std::strcpy(saveFileName, "/nonexistent-folder-for-the-core-test/save.bin");
    // The first two rows end with the same gameMode, yet one reports -1 and the other
    // ENGINE_MAINGAME: the object chosen at start-up decides, not the mode alone. The stage mode
    // is reported in both.
    const struct {
        const char *name;
        uint8_t modeBeforeStartup, mode, stage;
        int32_t engineMode, stageMode;
    } cases[] = {
        {"front-end-screens", ENGINE_DEVMENU, ENGINE_MAINGAME, STAGEMODE_NORMAL, -1, STAGEMODE_NORMAL},
        {"stage-in-the-game-loop", ENGINE_INITDEVMENU, ENGINE_MAINGAME, STAGEMODE_NORMAL, ENGINE_MAINGAME,
         STAGEMODE_NORMAL},
        {"developer-menu", ENGINE_INITDEVMENU, ENGINE_DEVMENU, 2, ENGINE_DEVMENU, 2},
    };
    for (const auto &c : cases) {
        gameMode = c.modeBeforeStartup;
        InitNativeObjectSystem();
        // Overwritten only after start-up has used the earlier value to pick its first object;
        // from here on it stands for the mode a running frame would leave.
        gameMode = c.mode;
        stageMode = c.stage;
        EXPECT_EQ(HostGetGlobalVariable(HOST_QUERY_ENGINE_MODE), -1)
            << c.name << ": nothing is published before the frame ends";
        PublishEngineState();
        EXPECT_EQ(HostGetGlobalVariable(HOST_QUERY_ENGINE_MODE), c.engineMode) << c.name;
        EXPECT_EQ(HostGetGlobalVariable(HOST_QUERY_STAGE_MODE), c.stageMode) << c.name;
        EXPECT_EQ(HostGetGlobalVariable(-1), 0) << c.name;
        // Publishes once more with the list empty, so the next case does not begin from a state
        // published by a game loop object.
        ClearNativeObjects();
        PublishEngineState();
    }
    gameMode = ENGINE_DEVMENU;
    stageMode = STAGEMODE_LOAD;
}

TEST(CoreLifecycle, RequestsForTheHostFollowTheOnlineAndHapticFlags) {
    struct Case {
        const char *name;
        uint8_t online;
        uint8_t haptics;
        int32_t achievement, callback, haptic;
    };
    // Achievements depend on the online flag alone and haptics on the haptics flag alone. The
    // values 0, 0 and -2 are the ones set before the calls, so finding them again means the
    // request was dropped.
    const Case cases[] = {
        {"offline-and-no-haptics-change-nothing", 0, 0, 0, 0, -2},
        {"online-reports-the-achievement", 1, 0, 17, CALLBACK_ACHIEVEMENT, -2},
        {"haptics-queue-the-effect", 0, 1, 0, 0, 3},
    };
    for (const Case &c : cases) {
        achievementNum = 0;
        callbackMessage = 0;
        hapticEffectNum = -2;
        gameOnlineActive = c.online;
        gameHapticsEnabled = c.haptics;
        int32_t params[1] = {17};
        SetAchievement(params);
        QueueHapticEffect(3);
        EXPECT_EQ(achievementNum, c.achievement) << c.name;
        EXPECT_EQ(callbackMessage, c.callback) << c.name;
        EXPECT_EQ(hapticEffectNum, c.haptic) << c.name;
    }
    gameOnlineActive = 0;
    gameHapticsEnabled = 0;
    // Sent with the online flag already cleared, so these requests do not depend on it. There is
    // one slot, and the second call overwrites the first.
    JavaFunctionCallback(CALLBACK_QUIT);
    JavaFunctionCallback(CALLBACK_TERMS);
    EXPECT_EQ(callbackMessage, CALLBACK_TERMS) << "only the latest request survives";
}

} // namespace
