// The pause menu opened by the game loop's pause mode and driven frame by frame with scripted touches
// and keys: the greyed restart button, restart and exit with their questions, lives and engine modes,
// continuing by the paused frame's corner, the settings screen and back; and the virtual pad's fading.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/io/save_layout.h"
#include "engine/render/device/device.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

namespace {

using frontendtest::ScreenDriver;

const float ROW_Y[4] = {48.0f, 18.0f, -12.0f, -42.0f};

// The globals the pause menu, the pad and the settings screen use, as a game configuration declares them.
const char *const variableNames[] = {
    "player.lives",       "options.gameMode",      "options.attractMode",      "lampPostID",
    "timeAttack.result",  "options.touchControls", "options.physicalControls", "options.originalControls",
    "options.airSpeedCap"};

class Pause : public ::testing::Test {
  protected:
    void SetUp() override {
        Fresh();
        if (!driver->HasGl()) GTEST_SKIP() << "no headless GL";
    }
    void TearDown() override {
        usePhysicalControls = 0;
        gameMode = ENGINE_WAIT;
    }
    void Fresh() {
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
    }

    // The engine started with a running stage (game loop and pad) and the named globals declared.
    void StartGame(int lives = 3, int mode = 1, int list = 1, int attract = 0) {
        driver->Startup();
        NO_GLOBALVARIABLES = uint8_t(sizeof(variableNames) / sizeof(variableNames[0]));
        for (int i = 0; i < NO_GLOBALVARIABLES; ++i) {
            StrCopy(globalVariableNames[i], variableNames[i]);
            globalVariables[i] = 0;
        }
        SetGlobalVariableByName("player.lives", lives);
        SetGlobalVariableByName("options.gameMode", mode);
        SetGlobalVariableByName("options.attractMode", attract);
        SetGlobalVariableByName("lampPostID", 7);
        SetGlobalVariableByName("options.touchControls", 1);
        activeStageList = uint8_t(list);
        gameMode = ENGINE_WAIT; // the loop waits until a test asks for its pause mode
        ClearNativeObjects();
        CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
        CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
    }

    // The game loop's pause mode opens the menu; runs until it waits for input.
    void OpenPause() {
        musicStatus = MUSIC_PLAYING;
        gameMode = ENGINE_INITPAUSE;
        driver->Frame();
        object = driver->Find(PauseMenu_Main);
        ASSERT_NE(object, nullptr);
        menu = NativePayload<PauseMenu>(object);
        ASSERT_GT(driver->RunUntil([&] { return menu->state == PAUSE_CHOOSING; }, 100), 0);
    }
    SubMenuButton *Button(int i) { return NativePayload<SubMenuButton>(menu->buttons[i]); }
    void TapRow(int row) {
        driver->Touch(-80.0f, ROW_Y[row]);
        driver->Frame();
        driver->Release();
        driver->Frame();
    }
    DialogPanel *Dialog() { return NativePayload<DialogPanel>(menu->dialog); }
    // Runs until the question can be answered, then answers it with the dialog's yes or no button.
    void Answer(bool yes) {
        ASSERT_GT(driver->RunUntil([&] { return Dialog()->state == DIALOG_WAITING; }, 100), 0);
        driver->Touch(yes ? -36.0f : 36.0f, -30.0f);
        driver->Frame();
        driver->Release();
        ASSERT_GT(driver->RunUntil([&] { return Dialog()->result != DIALOG_UNANSWERED; }, 100), 0);
        driver->Frame();
    }

    std::unique_ptr<ScreenDriver> holder;
    ScreenDriver *driver = nullptr;
    NativeObject *object = nullptr;
    PauseMenu *menu = nullptr;
};

TEST_F(Pause, PauseModeBuildsTheMenuOverTheStoppedGame) {
    StartGame();
    OpenPause();
    EXPECT_EQ(musicStatus, MUSIC_PAUSED);
    EXPECT_EQ(mixFiltersOnJekyll, 0);
    EXPECT_EQ(driver->Count(QuillGameLoop_Main), 0);
    EXPECT_EQ(driver->Count(VirtualDPad_Main), 0);
    EXPECT_EQ(objectEntityBank[activeEntityList[0]].main, MenuBG_Main);
    EXPECT_EQ(driver->Count(SubMenuButton_Main), 4);
    // the column's base and the frame's resting place follow the view's width (427 units here)
    EXPECT_FLOAT_EQ(menu->buttonBaseX, -128.0f - (SCREEN_XCENTER_F - 160.0f) * 0.5f);
    EXPECT_FLOAT_EQ(menu->frameTargetX, 1.75f * SCREEN_XCENTER_F - 2.0f * (SCREEN_XCENTER_F - 160.0f));
}

// Restart costs a life: it is grey, and can't be chosen by touch or keys, unless one can be spared.
TEST_F(Pause, RestartIsGreyWhenALifeCannotBeSpared) {
    struct Case {
        const char *name;
        int lives, mode, list, attract;
        bool grey;
    };
    const Case cases[] = {
        {"one-life-in-a-normal-game", 1, 1, 1, 0, true},
        {"two-lives", 2, 1, 1, 0, false},
        {"one-life-in-time-attack", 1, 2, 1, 0, false},
        {"presentation-list", 5, 1, 0, 0, true},
        {"attract-mode", 5, 1, 1, 1, true},
    };
    for (const Case &c : cases) {
        Fresh();
        StartGame(c.lives, c.mode, c.list, c.attract);
        OpenPause();
        EXPECT_EQ(Button(1)->g, c.grey ? 128 : 255) << c.name;
        EXPECT_EQ(Button(0)->g, 255) << c.name;

        usePhysicalControls = 1;
        driver->PressKey(KEY_DOWN);
        EXPECT_EQ(menu->selection, 1) << c.name;
        driver->PressKey(KEY_A);
        EXPECT_EQ(menu->state, c.grey ? PAUSE_CHOOSING : PAUSE_CHOSEN) << c.name << " by keys";
        if (c.grey) {
            usePhysicalControls = 0;
            TapRow(1);
            EXPECT_EQ(menu->state, PAUSE_CHOOSING) << c.name << " by touch";
        }
    }
}

// Yes to the restart question reloads the stage through the game loop's restart mode, with one life
// less in a game that counts lives; no returns to the menu.
TEST_F(Pause, RestartQuestionReloadsTheStage) {
    struct Case {
        const char *name;
        int mode;
        bool yes;
        int lives;
    };
    const Case cases[] = {
        {"yes-costs-a-life", 1, true, 2},
        {"yes-without-saving-costs-a-life", 0, true, 2},
        {"yes-in-time-attack-keeps-the-lives", 2, true, 3},
        {"no-returns-to-the-menu", 1, false, 3},
    };
    for (const Case &c : cases) {
        Fresh();
        StartGame(3, c.mode);
        OpenPause();
        TapRow(1);
        EXPECT_EQ(menu->state, PAUSE_CHOSEN) << c.name;
        ASSERT_GT(driver->RunUntil([&] { return menu->state == PAUSE_RESTART_QUESTION; }, 100), 0) << c.name;
        ASSERT_NE(menu->dialog, nullptr) << c.name;
        Answer(c.yes);
        EXPECT_EQ(GetGlobalVariableByName("player.lives"), c.lives) << c.name;
        if (!c.yes) {
            EXPECT_EQ(menu->state, PAUSE_CHOOSING) << c.name;
            EXPECT_EQ(GetGlobalVariableByName("lampPostID"), 7) << c.name;
            continue;
        }
        EXPECT_EQ(menu->state, PAUSE_SCREEN_OPEN) << c.name;
        EXPECT_EQ(gameMode, ENGINE_RESTART) << c.name;
        EXPECT_EQ(stageMode, STAGEMODE_LOAD) << c.name;
        EXPECT_EQ(GetGlobalVariableByName("lampPostID"), 0) << c.name;
        EXPECT_EQ(Dialog()->state, DIALOG_FROZEN) << c.name << ": the question stays while the screen fades";
        EXPECT_EQ(driver->Count(FadeScreen_Main), 1) << c.name;
        ASSERT_GT(driver->RunUntil([&] { return driver->Find(QuillGameLoop_Main) != nullptr; }, 100), 0)
            << c.name;
        EXPECT_EQ(objectCount, 2) << c.name;
        EXPECT_EQ(driver->Count(VirtualDPad_Main), 1) << c.name;
    }
}

// Choosing exit gives up a time attack run at once, whatever the answer; yes returns to the menus.
TEST_F(Pause, ExitQuestionReturnsToTheMenus) {
    struct Case {
        const char *name;
        int mode;
        int gameMode;
    };
    const Case cases[] = {
        {"normal-game-reloads-the-configuration", 1, ENGINE_EXITGAME},
        {"no-save-game", 0, ENGINE_EXITGAME},
        {"time-attack-keeps-the-globals", 2, ENGINE_ENDGAME},
    };
    for (const Case &c : cases) {
        Fresh();
        StartGame(3, c.mode);
        OpenPause();
        TapRow(3);
        ASSERT_GT(driver->RunUntil([&] { return menu->state == PAUSE_EXIT_QUESTION; }, 100), 0) << c.name;
        EXPECT_EQ(GetGlobalVariableByName("timeAttack.result"), 1000000) << c.name;
        Answer(true);
        EXPECT_EQ(menu->state, PAUSE_SCREEN_OPEN) << c.name;
        EXPECT_EQ(gameMode, c.gameMode) << c.name;
        EXPECT_EQ(driver->Count(FadeScreen_Main), 1) << c.name;
    }
}

// B opens the exit question; after a no, B is ignored for 50 frames, then opens it again.
TEST_F(Pause, BackKeyWaitsFiftyFramesAfterANo) {
    StartGame();
    OpenPause();
    driver->PressKey(KEY_B);
    EXPECT_EQ(menu->state, PAUSE_EXIT_QUESTION);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{40});
    Answer(false);
    EXPECT_EQ(menu->state, PAUSE_CHOOSING);
    EXPECT_EQ(menu->backKeyCooldown, 50);
    EXPECT_EQ(GetGlobalVariableByName("timeAttack.result"), 1000000)
        << "even answered no, the run was given up";

    driver->Frames(10);
    driver->PressKey(KEY_B);
    EXPECT_EQ(menu->state, PAUSE_CHOOSING) << "ignored while cooling down";
    driver->RunUntil([&] { return menu->backKeyCooldown == 1; }, 100);
    driver->PressKey(KEY_B); // the frame that counts the last one down
    EXPECT_EQ(menu->state, PAUSE_CHOOSING);
    driver->Frame();
    driver->PressKey(KEY_B);
    EXPECT_EQ(menu->state, PAUSE_EXIT_QUESTION);
}

// The touch that paused the game doesn't continue it: the corner of the paused frame continues only
// after every touch was lifted once. Continuing rebuilds the game loop and a pad whose pause icon is
// shown at once.
TEST_F(Pause, CornerContinuesOnlyAfterARelease) {
    StartGame();
    const float cornerX = SCREEN_XCENTER_F - 20.0f, cornerY = 110.0f;
    driver->Touch(cornerX, cornerY);
    driver->Frame();
    OpenPause();
    driver->Frames(5);
    EXPECT_EQ(menu->state, PAUSE_CHOOSING) << "the pausing touch is still down";
    driver->Release();
    driver->Frame();
    driver->Touch(cornerX, cornerY);
    driver->Frame();
    EXPECT_EQ(menu->state, PAUSE_CHOSEN);
    EXPECT_EQ(menu->selection, 0);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{40});
    driver->Release();
    driver->Frame();
    EXPECT_EQ(menu->state, PAUSE_RESUMING);
    EXPECT_EQ(musicStatus, MUSIC_PAUSED);
    const int frames = driver->RunUntil([&] { return driver->Find(QuillGameLoop_Main) != nullptr; }, 100);
    EXPECT_EQ(frames, 27);
    EXPECT_EQ(objectCount, 2);
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    EXPECT_EQ(mixFiltersOnJekyll, 1);
    EXPECT_EQ(musicStatus, MUSIC_PLAYING);
    NativeObject *pad = driver->Find(VirtualDPad_Main);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(NativePayload<VirtualDPad>(pad)->pauseIconAlpha, 255);
}

// Settings from the pause menu: the column turns away, the screen opens knowing its owner, and when it
// closes the column turns back; the back key still opens the exit question afterwards.
TEST_F(Pause, SettingsAndBack) {
    StartGame();
    OpenPause();
    TapRow(2);
    ASSERT_GT(driver->RunUntil([&] { return menu->state == PAUSE_SCREEN_OPEN; }, 200), 0);
    NativeObject *screenObject = driver->Find(SettingsScreen_Main);
    ASSERT_NE(screenObject, nullptr);
    EXPECT_EQ(menu->settings, screenObject);
    SettingsScreen *screen = NativePayload<SettingsScreen>(screenObject);
    EXPECT_EQ(screen->owner, object);
    EXPECT_EQ(screen->fromPause, 1);
    ASSERT_GT(driver->RunUntil([&] { return screen->state == SETTINGS_MAIN_PAGE; }, 100), 0);
    EXPECT_FLOAT_EQ(NativePayload<PushButton>(screen->buttons[SETTINGS_ON])->y, -1000.0f)
        << "no spin dash here";

    driver->PressKey(KEY_B);
    ASSERT_GT(driver->RunUntil([&] { return menu->state == PAUSE_TURNING_BACK; }, 100), 0);
    ASSERT_GT(driver->RunUntil([&] { return menu->state == PAUSE_CHOOSING; }, 300), 0);
    EXPECT_FLOAT_EQ(menu->frameX, menu->frameTargetX - 16.0f);
    EXPECT_FLOAT_EQ(menu->buttonAngle[3], 16.0f * 0.017453292f);
    driver->Frame();
    driver->PressKey(KEY_B);
    EXPECT_EQ(menu->state, PAUSE_EXIT_QUESTION);
}

// ---- virtual pad ----

class Pad : public Pause {
  protected:
    // A pad alone in the bank during a running stage (no game loop: nothing else draws).
    VirtualDPad *CreatePad(int touchControls, int physical, int opacity) {
        StartGame();
        saveRAM[SAVE_PAD_OPACITY] = opacity;
        SetGlobalVariableByName("options.touchControls", touchControls);
        SetGlobalVariableByName("options.physicalControls", physical);
        ClearNativeObjects();
        gameMode = ENGINE_MAINGAME;
        return NativePayload<VirtualDPad>(CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main));
    }
};

TEST_F(Pad, PlacedFromTheSaveData) {
    VirtualDPad *pad = CreatePad(1, 0, 160);
    // pad centre from the left and top edges, jump button from the right edge
    EXPECT_FLOAT_EQ(pad->padX, float(saveRAM[SAVE_PAD_X]) - SCREEN_XCENTER_F);
    EXPECT_FLOAT_EQ(pad->padY, 120.0f - float(saveRAM[SAVE_PAD_Y]));
    EXPECT_FLOAT_EQ(pad->buttonX, SCREEN_XCENTER_F + float(saveRAM[SAVE_JUMP_X]));
    EXPECT_FLOAT_EQ(pad->buttonY, 120.0f - float(saveRAM[SAVE_JUMP_Y]));
    EXPECT_FLOAT_EQ(pad->padScale, float(saveRAM[SAVE_PAD_SIZE]) / 256.0f);
    EXPECT_FLOAT_EQ(pad->pressedScale, 0.85f * float(saveRAM[SAVE_PAD_SIZE]) / 256.0f);
    EXPECT_EQ(pad->padTouch, -1);
    EXPECT_EQ(pad->buttonTouch, -1);

    driver->Frames(40); // fully shown
    auto quads = driver->Quads();
    ASSERT_EQ(quads.size(), 5u) << "base, stick, jump base, jump top, pause icon";
    const float centreX = (quads[0].v[0].x + quads[0].v[3].x) * 0.5f;
    const float centreY = (quads[0].v[0].y + quads[0].v[3].y) * 0.5f;
    EXPECT_NEAR(centreX, pad->padX, 1e-3);
    EXPECT_NEAR(centreY, pad->padY, 1e-3);

    // a held direction lights a quarter and leans the stick, a quarter of the way each frame (the
    // game loop, not here, samples the keys)
    gKeyDown.keys[KEY_UP] = 1;
    driver->Frame();
    EXPECT_EQ(driver->Quads().size(), 6u);
    EXPECT_FLOAT_EQ(pad->stickY, 5.0f);
    driver->Frame();
    EXPECT_FLOAT_EQ(pad->stickY, 8.75f);
    gameMode = ENGINE_WAIT;
    driver->Frame();
    EXPECT_EQ(driver->Quads().size(), 5u) << "no pause icon outside a running stage";
}

// The pad fades in by 4 a frame up to the stored opacity while touch controls are on and no controller
// is used (or while it is being customised), and out otherwise.
TEST_F(Pad, FadesToTheStoredOpacity) {
    struct Case {
        const char *name;
        int touchControls, physical, opacity;
        bool alwaysShown;
        int startAlpha, startIcon;
        int frames;
        int alpha, icon;
    };
    const Case cases[] = {
        {"fades-in", 1, 0, 160, false, 0, 0, 10, 40, 64},
        {"stops-at-the-opacity", 1, 0, 160, false, 0, 0, 60, 160, 256},
        {"resumed-pad-shows-its-icon-at-once", 1, 0, 160, false, 0, 255, 10, 40, 255},
        {"controller-in-use-fades-out", 1, 1, 160, false, 160, 256, 10, 120, 192},
        {"customising-shows-it-with-a-controller", 1, 1, 160, true, 0, 0, 10, 40, 64},
        {"touch-controls-off-fades-out", 0, 0, 160, false, 20, 32, 10, 0, 0},
        {"opacity-zero-never-shows", 1, 0, 0, false, 0, 0, 10, 0, 0},
    };
    for (const Case &c : cases) {
        Fresh();
        VirtualDPad *pad = CreatePad(c.touchControls, c.physical, c.opacity);
        pad->alwaysShown = c.alwaysShown;
        pad->alpha = c.startAlpha;
        pad->pauseIconAlpha = c.startIcon;
        driver->Frames(c.frames);
        EXPECT_EQ(pad->alpha, c.alpha) << c.name;
        EXPECT_EQ(pad->pauseIconAlpha, c.icon) << c.name;
        EXPECT_EQ(driver->Quads().empty(), c.alpha <= 0) << c.name << ": drawn only while visible";
    }
}

} // namespace
