// Game loop: stage start, the start-key transitions of the stage states, frame stepping with key C,
// the stage clock, the engine modes that move between game and menus, and starting a game.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/collision/collision.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"

namespace {

// Drives ProcessStage and QuillGameLoop_Main directly on the engine's global state: a test writes
// the modes and counters, runs single frames and checks what each frame changed. SetUp clears
// input, clock, fade and the native object list between tests, but leaves stageMode and gameMode
// alone, so a test that runs frames has to set the modes it depends on first.
class GameLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        touchData = InputState();
        inputPress = InputState();
        gKeyPress = InputState();
        pauseEnabled = 0;
        timeEnabled = 0;
        frameCounter = milliSeconds = seconds = minutes = 0;
        fadeMode = 0;
        paletteMode = 0;
        cameraTarget = -1;
        ClearNativeObjects();
    }
    // One stage frame with the host's key states set first.
    static void Frame(bool start = false, bool c = false) {
        // Both keys are written every frame, so leaving an argument out releases that key. This
        // has to happen before ProcessStage, which samples the host state to work out new presses.
        SetKeyData(KEY_START, start);
        SetKeyData(KEY_C, c);
        ProcessStage();
    }
    // Frames counted by the stage clock.
    static int Clock() { return (minutes * 60 + seconds) * 60 + frameCounter; }
};

TEST_F(GameLoop, StageStartResetsTheStageStateAndGoesToNormalPlay) {
    // Every field below gets a value different from its reset value, so each later check proves
    // that the load frame wrote it.
    stageMode = STAGEMODE_LOAD;
    pauseEnabled = timeEnabled = 1;
    frameCounter = 7;
    seconds = 3;
    minutes = 2;
    milliSeconds = 11;
    fadeMode = 9;
    cameraEnabled = 1;
    cameraTarget = 5;
    cameraStyle = 3;
    cameraXPos = cameraYPos = 100;
    xScrollOffset = yScrollOffset = 50;
    screenShakeX = screenShakeY = 4;
    numVertices = numFaces = 12;
    gameMenu[0].visibleRowOffset = 3;
    gameMenu[1].visibleRowOffset = 4;
    // A marker for the prologue of a normal frame, which sets this to -1. If 77 survives the load
    // frame, the prologue was not run.
    lastXSize = 77;

    ProcessStage();
    EXPECT_EQ(stageMode, STAGEMODE_NORMAL);
    EXPECT_EQ(pauseEnabled, 0);
    EXPECT_EQ(timeEnabled, 0);
    // Clock folds three fields into frames at 60 per second. It stood at (2 * 60 + 3) * 60 + 7 =
    // 7387 before the load frame, and reads zero only when minutes, seconds and frameCounter were
    // all cleared.
    EXPECT_EQ(Clock(), 0);
    EXPECT_EQ(fadeMode, 0);
    EXPECT_EQ(cameraEnabled, 0);
    EXPECT_EQ(cameraTarget, -1);
    EXPECT_EQ(cameraStyle, 0);
    EXPECT_EQ(cameraXPos, 0);
    EXPECT_EQ(cameraYPos, 0);
    EXPECT_EQ(xScrollOffset, 0);
    EXPECT_EQ(yScrollOffset, 0);
    EXPECT_EQ(screenShakeX, 0);
    EXPECT_EQ(screenShakeY, 0);
    EXPECT_EQ(numVertices, 0);
    EXPECT_EQ(numFaces, 0);
    EXPECT_EQ(gameMenu[0].visibleRowOffset, 0);
    EXPECT_EQ(gameMenu[1].visibleRowOffset, 0);
    EXPECT_EQ(lastXSize, 77) << "the load frame runs no prologue";

    // The stage is now in normal play, so this second frame does run the prologue: it takes one
    // from fadeMode (2 to 1), clears paletteMode and resets both last sizes.
    fadeMode = 2;
    paletteMode = 1;
    ProcessStage();
    EXPECT_EQ(fadeMode, 1);
    EXPECT_EQ(paletteMode, 0);
    EXPECT_EQ(lastXSize, -1);
    EXPECT_EQ(lastYSize, -1);
}

TEST_F(GameLoop, StartKeyTogglesTheStepPauseOnlyWhenEnabled) {
    struct Case {
        const char *name;
        uint8_t from;
        uint8_t pause;
        uint8_t expected;
    };
    // Each stepping state returns to the state it belongs to, not always to normal play.
    // pauseEnabled gates both directions, while plain frozen ignores Start even when pausing is
    // enabled.
    const Case cases[] = {
        {"normal-to-step", STAGEMODE_NORMAL, 1, STAGEMODE_STEPOVER},
        {"normal-disabled", STAGEMODE_NORMAL, 0, STAGEMODE_NORMAL},
        {"paused-to-step", STAGEMODE_PAUSED, 1, STAGEMODE_PAUSED_STEPOVER},
        {"paused-disabled", STAGEMODE_PAUSED, 0, STAGEMODE_PAUSED},
        {"frozen-has-no-start-check", STAGEMODE_FROZEN, 1, STAGEMODE_FROZEN},
        {"step-back-to-normal", STAGEMODE_STEPOVER, 1, STAGEMODE_NORMAL},
        {"step-disabled", STAGEMODE_STEPOVER, 0, STAGEMODE_STEPOVER},
        {"paused-step-back", STAGEMODE_PAUSED_STEPOVER, 1, STAGEMODE_PAUSED},
        {"frozen-step-back", STAGEMODE_FROZEN_STEPOVER, 1, STAGEMODE_FROZEN},
        {"frozen-step-disabled", STAGEMODE_FROZEN_STEPOVER, 0, STAGEMODE_FROZEN_STEPOVER},
    };
    for (const Case &c : cases) {
        // Start is still held in touchData from the previous case. Clearing the remembered keys
        // makes it count as a new press again; without this the later transitions would not
        // happen.
        inputPress = InputState();
        stageMode = c.from;
        pauseEnabled = c.pause;
        Frame(true);
        EXPECT_EQ(stageMode, c.expected) << c.name;
        // still held: no second press, no change
        Frame(true);
        EXPECT_EQ(stageMode, c.expected) << c.name << " (held)";
    }
}

TEST_F(GameLoop, StepPauseAdvancesOneFramePerPressOfC) {
    struct Case {
        const char *name;
        uint8_t mode;
        bool clockSteps; // the clock runs during a step
        int fadePerStep; // fade frames used by a step frame, prologue included
    };
    // A waiting frame costs one fade frame, taken by the prologue. Normal and frozen steps take a
    // second one in the step itself, so 15 drops to 13; a paused step leaves it to the prologue
    // alone and 15 drops to 14.
    const Case cases[] = {
        {"normal-step", STAGEMODE_STEPOVER, true, 2},
        {"paused-step", STAGEMODE_PAUSED_STEPOVER, false, 1},
        {"frozen-step", STAGEMODE_FROZEN_STEPOVER, true, 2},
    };
    for (const Case &c : cases) {
        // Drops the C key held at the end of the previous case along with its clock and fade. It
        // must come before the case's own values, which it would otherwise wipe.
        SetUp();
        stageMode = c.mode;
        timeEnabled = 1;
        fadeMode = 20;
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(Clock(), 0) << c.name << ": nothing moves without C";
        EXPECT_EQ(fadeMode, 15) << c.name;

        Frame(false, true);
        EXPECT_EQ(Clock(), c.clockSteps ? 1 : 0) << c.name;
        EXPECT_EQ(fadeMode, 15 - c.fadePerStep) << c.name;
        EXPECT_EQ(gKeyPress.keys[KEY_C], 0) << c.name << ": the step takes the press";

        // Only a change from up to down counts as a press, so these three frames add one step, not
        // two, and the clock ends at 2.
        Frame(false, true); // held: no new press
        Frame(false, false);
        Frame(false, true); // pressed again
        EXPECT_EQ(Clock(), c.clockSteps ? 2 : 0) << c.name;
        EXPECT_EQ(stageMode, c.mode) << c.name;
    }
}

TEST_F(GameLoop, StageClockCountsHundredthsAndWraps) {
    struct Case {
        const char *name;
        uint8_t minutes, seconds, frameCounter;
        int frames;
        uint8_t expMinutes, expSeconds, expHundredths, expFrame;
    };
    // Despite its name, milliSeconds holds hundredths: frameCounter * 100 / 60, truncated, so 59
    // frames give 98 and 30 give 50. Ending a second sets the counter to 0 and carries nothing
    // over: 70 becomes 71, which ends the second with 0 frames left, not 11. Minutes wrap from 59
    // to 0.
    const Case cases[] = {
        {"59-frames-show-98", 0, 0, 0, 59, 0, 0, 98, 59},
        {"60-frames-make-a-second", 0, 0, 0, 60, 0, 1, 0, 0},
        {"half-a-second", 0, 0, 0, 30, 0, 0, 50, 30},
        {"a-minute", 0, 59, 59, 1, 1, 0, 0, 0},
        {"59-59-98-wraps-to-zero", 59, 59, 59, 1, 0, 0, 0, 0},
        {"a-counter-past-59-still-ends-the-second", 0, 0, 70, 1, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        stageMode = STAGEMODE_NORMAL;
        timeEnabled = 1;
        minutes = c.minutes;
        seconds = c.seconds;
        frameCounter = c.frameCounter;
        for (int i = 0; i < c.frames; ++i) Frame();
        EXPECT_EQ(minutes, c.expMinutes) << c.name;
        EXPECT_EQ(seconds, c.expSeconds) << c.name;
        EXPECT_EQ(milliSeconds, c.expHundredths) << c.name;
        EXPECT_EQ(frameCounter, c.expFrame) << c.name;
    }
    frameCounter = seconds = minutes = 0;
    timeEnabled = 0;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(frameCounter, 0) << "the clock stands while timeEnabled is 0";
}

// Does nothing; its address identifies the restored menu objects.
void MenuMain(NativeObject *) {}

TEST_F(GameLoop, EngineModesMoveBetweenGameAndMenus) {
    // the menus saved before the game started
    CreateNativeObject(nullptr, MenuMain);
    CreateNativeObject(nullptr, MenuMain);
    // The backup must be taken before the list is cleared. It outlives a restore, since the exit
    // and end cases both bring back the same two objects.
    BackupNativeObjects();
    ClearNativeObjects();

    struct Case {
        const char *name;
        uint8_t mode;
        uint8_t expectedMode;
        bool menusBack; // the saved objects plus a fade-in replace the list
    };
    const Case cases[] = {
        {"restart-returns-to-the-stage", ENGINE_RESTART, ENGINE_MAINGAME, false},
        {"wait-does-nothing", ENGINE_WAIT, ENGINE_WAIT, false},
        {"unknown-mode-does-nothing", 9, 9, false},
        {"exit-restores-the-menus", ENGINE_EXITGAME, ENGINE_EXITGAME, true},
        {"end-keeps-globals-and-restores-the-menus", ENGINE_ENDGAME, ENGINE_ENDGAME, true},
    };
    for (const Case &c : cases) {
        // Each case starts with the loop as the sole object, so a count of 1 afterwards means the
        // list was left alone.
        ClearNativeObjects();
        NativeObject *loop = CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
        gameMode = c.mode;
        stageMode = STAGEMODE_FROZEN;
        QuillGameLoop_Main(loop);
        EXPECT_EQ(gameMode, c.expectedMode) << c.name;
        EXPECT_EQ(stageMode, STAGEMODE_FROZEN) << c.name << ": the stage did not run";
        if (c.menusBack) {
            // Two saved menus plus the fade make three; the loop object itself is gone. The
            // assertion stops the test here because the lookups below index entries 0 and 2.
            ASSERT_EQ(objectCount, 3) << c.name;
            EXPECT_EQ(objectEntityBank[activeEntityList[0]].main, MenuMain) << c.name;
            EXPECT_EQ(objectEntityBank[activeEntityList[2]].main, FadeScreen_Main) << c.name;
            EXPECT_EQ(NativePayload<FadeScreen>(&objectEntityBank[activeEntityList[2]])->mode, 0) << c.name;
        } else {
            EXPECT_EQ(objectCount, 1) << c.name;
        }
    }

    // the stage mode runs the stage; opening the pause menu turns the frame filter off
    ClearNativeObjects();
    NativeObject *loop = CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    // Checked right after creation, so the 0 at the end is known to come from opening the pause
    // menu.
    EXPECT_EQ(mixFiltersOnJekyll, 1);
    gameMode = ENGINE_MAINGAME;
    stageMode = STAGEMODE_NORMAL;
    timeEnabled = 1;
    QuillGameLoop_Main(loop);
    EXPECT_EQ(frameCounter, 1);
    gameMode = ENGINE_INITPAUSE;
    QuillGameLoop_Main(loop);
    EXPECT_EQ(mixFiltersOnJekyll, 0);
}

TEST_F(GameLoop, StartingAGamePreparesTheFirstLoadFrame) {
    xScrollOffset = 40;
    fadeMode = 3;
    gameMode = ENGINE_DEVMENU;
    stageMode = STAGEMODE_NORMAL;
    // Three different arguments, so a mix-up between list, position and player would show.
    InitStartingStage(1, 5, 2);
    EXPECT_EQ(activeStageList, 1);
    EXPECT_EQ(stageListPosition, 5);
    EXPECT_EQ(playerMenuNum, 2);
    EXPECT_EQ(stageMode, STAGEMODE_LOAD);
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    EXPECT_EQ(fadeMode, 0);
    EXPECT_EQ(xScrollOffset, 0);

    // Runs after the call above left 1, 5 and 2 behind, so the zeros prove that all three are
    // written.
    InitFirstStage();
    EXPECT_EQ(activeStageList, 0);
    EXPECT_EQ(stageListPosition, 0);
    EXPECT_EQ(playerMenuNum, 0);
}

TEST_F(GameLoop, CreatingTheLoopWhileOnlineRestoresTheAchievementFunctionNumber) {
    // The count has to cover both names filled in below. The global is found by name, here at
    // index 1, and 9 is a marker that creating the loop offline must leave untouched.
    NO_GLOBALVARIABLES = 2;
    std::strcpy(globalVariableNames[0], "options.gameMode");
    std::strcpy(globalVariableNames[1], "SetAchievement");
    globalVariables[1] = 9;

    gameOnlineActive = 0;
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    EXPECT_EQ(globalVariables[1], 9);
    gameOnlineActive = 1;
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    EXPECT_EQ(globalVariables[1], 0);
    // SetUp does not reset this flag, so it is put back here to keep loops created by later tests
    // offline.
    gameOnlineActive = 0;
}

} // namespace
