// The settings screen driven frame by frame from the help-and-options menu and from the pause menu:
// the rows by keys (without spin dash in the pause menu), volume steps and the music switching, the
// save file written only on closing, the box-art region swap, and the pad and controller pages.
#include <cstdio>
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

const char *const variableNames[] = {
    "player.lives",       "options.gameMode",      "options.attractMode",      "lampPostID",
    "timeAttack.result",  "options.touchControls", "options.physicalControls", "options.originalControls",
    "options.airSpeedCap"};

void DeclareGlobals() {
    NO_GLOBALVARIABLES = uint8_t(sizeof(variableNames) / sizeof(variableNames[0]));
    for (int i = 0; i < NO_GLOBALVARIABLES; ++i) {
        StrCopy(globalVariableNames[i], variableNames[i]);
        globalVariables[i] = 0;
    }
}

// Word index of the save file as it is on disk.
int32_t SavedWord(int index) {
    FILE *file = fopen(saveFileName, "rb");
    if (!file) return -12345;
    int32_t words[SAVERAM_WORD_COUNT] = {};
    size_t read = fread(words, 4, SAVERAM_WORD_COUNT, file);
    fclose(file);
    return read == SAVERAM_WORD_COUNT ? words[index] : -12345;
}

class Settings : public ::testing::Test {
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

    // From the main menu: options, then its settings row, all by keys; runs until the page is usable.
    void OpenFromOptions(int physicalControls = 0) {
        driver->StartAtMainMenu();
        DeclareGlobals();
        SetGlobalVariableByName("options.physicalControls", physicalControls);
        control = NativePayload<MenuControl>(GetNativeObject(0));
        driver->Frame();
        usePhysicalControls = 1;
        for (int i = 0; i < 2; ++i) {
            driver->PressKey(KEY_RIGHT);
            driver->RunUntil([&] { return control->dragState == DRAG_IDLE; }, 300);
        }
        driver->PressKey(KEY_A);
        ASSERT_GT(driver->RunUntil([&] { return driver->Find(OptionsMenu_Main) != nullptr; }, 100), 0);
        OptionsMenu *options = NativePayload<OptionsMenu>(driver->Find(OptionsMenu_Main));
        ASSERT_GT(
            driver->RunUntil(
                [&] { return options->state == OPTIONS_CHOOSING && control->state == MENU_SCREEN_OPEN; },
                200),
            0);
        driver->Frame();
        driver->PressKey(KEY_DOWN);
        driver->PressKey(KEY_A);
        ASSERT_GT(driver->RunUntil([&] { return driver->Find(SettingsScreen_Main) != nullptr; }, 200), 0);
        Attach();
    }

    // From a paused stage: the pause menu's settings row by touch.
    void OpenFromPause() {
        driver->Startup();
        DeclareGlobals();
        SetGlobalVariableByName("player.lives", 3);
        SetGlobalVariableByName("options.gameMode", 1);
        SetGlobalVariableByName("options.touchControls", 1);
        activeStageList = 1;
        SetMusicTrack("Stage.ogg", 2, 1, 0);
        currentMusicTrack = 2;
        musicStatus = MUSIC_PLAYING;
        ClearNativeObjects();
        CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
        CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
        gameMode = ENGINE_INITPAUSE;
        driver->Frame();
        pause = NativePayload<PauseMenu>(driver->Find(PauseMenu_Main));
        ASSERT_GT(driver->RunUntil([&] { return pause->state == PAUSE_CHOOSING; }, 100), 0);
        usePhysicalControls = 1;
        driver->PressKey(KEY_DOWN);
        driver->Frame();
        driver->PressKey(KEY_DOWN);
        driver->PressKey(KEY_A);
        ASSERT_GT(driver->RunUntil([&] { return driver->Find(SettingsScreen_Main) != nullptr; }, 200), 0);
        Attach();
    }

    void Attach() {
        object = driver->Find(SettingsScreen_Main);
        screen = NativePayload<SettingsScreen>(object);
        ASSERT_GT(driver->RunUntil([&] { return screen->state == SETTINGS_MAIN_PAGE; }, 100), 0);
    }
    PushButton *Button(int i) {
        return screen->buttons[i] ? NativePayload<PushButton>(screen->buttons[i]) : nullptr;
    }
    // A tap on a button's touch area (under the panel, 8 units below its position).
    void TapButton(int i) {
        PushButton *button = Button(i);
        ASSERT_NE(button, nullptr) << i;
        driver->Touch(button->x, button->y - 8.0f);
        driver->Frame();
        driver->Release();
        driver->Frame();
    }
    // The controls button chosen by touch; runs until the pad (or controller) page is up.
    void OpenPadPage(int32_t pageState = SETTINGS_PAD_PAGE) {
        usePhysicalControls = 0;
        TapButton(SETTINGS_CONTROLS);
        ASSERT_EQ(screen->state, SETTINGS_CONTROLS_CHOSEN);
        ASSERT_GT(driver->RunUntil([&] { return screen->state == pageState; }, 200), 0);
        if (pageState == SETTINGS_PAD_PAGE) pad = NativePayload<VirtualDPad>(screen->pad);
    }
    void Hold(float x, float y, int frames, int id = 0) {
        driver->Touch(x, y, id);
        driver->Frames(frames);
    }

    std::unique_ptr<ScreenDriver> holder;
    ScreenDriver *driver = nullptr;
    MenuControl *control = nullptr;
    PauseMenu *pause = nullptr;
    NativeObject *object = nullptr;
    SettingsScreen *screen = nullptr;
    VirtualDPad *pad = nullptr;
};

// Up and down move through the rows with wrapping; in the pause menu the hidden spin-dash row is
// skipped both ways.
TEST_F(Settings, KeysMoveThroughTheRows) {
    struct Case {
        const char *name;
        bool fromPause;
        int key;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"down-from-options", false, KEY_DOWN, {2, 3, 4, 5, 1}},
        {"up-from-options", false, KEY_UP, {5, 4, 3, 2, 1}},
        {"down-skips-spin-dash-in-pause", true, KEY_DOWN, {2, 4, 5, 1}},
        {"up-skips-spin-dash-in-pause", true, KEY_UP, {5, 4, 2, 1}},
    };
    for (const Case &c : cases) {
        Fresh();
        usePhysicalControls = 1;
        if (c.fromPause)
            OpenFromPause();
        else
            OpenFromOptions();
        usePhysicalControls = 1;
        driver->Frame();
        EXPECT_EQ(screen->row, 1) << c.name << ": the keys start on the music row";
        std::vector<int> rows;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            driver->PressKey(c.key);
            rows.push_back(screen->row);
            driver->Frame();
        }
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

// Volumes move in steps of 20 within 0 and 100 and take effect at once; music switched off at 0 starts
// again when raised: at once from the options menu, when play resumes from the pause menu.
TEST_F(Settings, VolumeStepsAndMusicSwitching) {
    for (bool fromPause : {false, true}) {
        Fresh();
        if (fromPause)
            OpenFromPause();
        else
            OpenFromOptions();
        usePhysicalControls = 1;
        driver->Frame();
        ASSERT_EQ(screen->row, 1);
        std::vector<int> volumes;
        for (int i = 0; i < 6; ++i) {
            driver->PressKey(KEY_LEFT);
            EXPECT_EQ(driver->LastSounds(), std::vector<int>{21});
            volumes.push_back(saveRAM[SAVE_MUSIC_VOLUME]);
            driver->Frame();
        }
        EXPECT_EQ(volumes, (std::vector<int>{80, 60, 40, 20, 0, 0})) << fromPause;
        EXPECT_EQ(musicVolumeSetting, 0);
        EXPECT_EQ(musicEnabled, 0);

        const int statusBefore = musicStatus;
        driver->PressKey(KEY_RIGHT);
        EXPECT_EQ(saveRAM[SAVE_MUSIC_VOLUME], 20);
        EXPECT_EQ(musicVolumeSetting, 20);
        EXPECT_EQ(musicEnabled, 1);
        if (!fromPause) {
            EXPECT_EQ(musicStatus, MUSIC_REQUESTED) << "the menu music starts again";
            EXPECT_EQ(currentMusicTrack, 0);
        } else {
            EXPECT_EQ(musicStatus, statusBefore) << "nothing plays while paused";
            EXPECT_EQ(pause->restartMusic, 1);
        }

        // the sound effects the same way, without touching the music
        driver->Frame();
        driver->PressKey(KEY_DOWN);
        driver->Frame();
        driver->PressKey(KEY_RIGHT);
        EXPECT_EQ(saveRAM[SAVE_SFX_VOLUME], 100);
        driver->Frame();
        driver->PressKey(KEY_LEFT);
        EXPECT_EQ(saveRAM[SAVE_SFX_VOLUME], 80);
        EXPECT_EQ(sfxVolumeSetting, 80 * 128 / 100);
        EXPECT_EQ(saveRAM[SAVE_MUSIC_VOLUME], 20);

        if (fromPause) {
            // back in the game the stage's track starts again
            driver->PressKey(KEY_B);
            ASSERT_GT(driver->RunUntil([&] { return pause->state == PAUSE_CHOOSING; }, 300), 0);
            driver->Touch(SCREEN_XCENTER_F - 20.0f, 110.0f); // the paused frame's corner continues
            driver->Frame();
            driver->Release();
            ASSERT_GT(driver->RunUntil([&] { return driver->Find(QuillGameLoop_Main) != nullptr; }, 200), 0);
            EXPECT_EQ(musicStatus, MUSIC_REQUESTED);
            EXPECT_EQ(currentMusicTrack, 2);
        }
    }
}

// Changes live in the save data at once but reach the file only when the screen closes; closing also
// tells the scripts whether the original controls (no spin dash) are wanted.
TEST_F(Settings, SaveFileWrittenOnlyOnClosing) {
    OpenFromOptions();
    ASSERT_EQ(SavedWord(SAVE_MUSIC_VOLUME), 100) << "the first run wrote the defaults";
    usePhysicalControls = 0;
    TapButton(SETTINGS_MUSIC_DOWN);
    TapButton(SETTINGS_OFF);
    EXPECT_EQ(saveRAM[SAVE_MUSIC_VOLUME], 80);
    EXPECT_EQ(saveRAM[SAVE_SPINDASH], 0);
    EXPECT_EQ(Button(SETTINGS_ON)->bodyColour, 0x006020);
    EXPECT_EQ(Button(SETTINGS_OFF)->bodyColour, 0x00A048);
    driver->Frames(20);
    EXPECT_EQ(SavedWord(SAVE_MUSIC_VOLUME), 100);
    EXPECT_EQ(SavedWord(SAVE_SPINDASH), 1);

    TapButton(SETTINGS_MUSIC_DOWN); // once more: 60
    driver->Touch(128.0f, -92.0f);  // the back button
    driver->Frame();
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, SETTINGS_CLOSING);
    EXPECT_EQ(SavedWord(SAVE_MUSIC_VOLUME), 100);
    ASSERT_GT(driver->RunUntil([&] { return driver->Find(SettingsScreen_Main) == nullptr; }, 100), 0);
    EXPECT_EQ(SavedWord(SAVE_MUSIC_VOLUME), 60);
    EXPECT_EQ(SavedWord(SAVE_SPINDASH), 0);
    EXPECT_EQ(GetGlobalVariableByName("options.originalControls"), 1);
    EXPECT_EQ(GetGlobalVariableByName("options.airSpeedCap"), 1);
    EXPECT_EQ(driver->Count(PushButton_Main), 0);
}

// A new region replaces the old package picture in its own texture slot when the screen closes, so the
// main menu's start-game model shows it without a new texture.
TEST_F(Settings, RegionChangeSwapsThePackageTexture) {
    OpenFromOptions();
    const int slot = driver->TextureSlot("Data/Game/Models/Package_JP.png");
    ASSERT_GT(slot, 0);
    CarouselButton *startGame = NativePayload<CarouselButton>(control->items[0]);
    ASSERT_EQ(startGame->mesh->texture, slot);
    const int textures = textureCount;

    usePhysicalControls = 0;
    TapButton(SETTINGS_US);
    EXPECT_EQ(saveRAM[SAVE_BOX_REGION], 1);
    EXPECT_EQ(Button(SETTINGS_US)->bodyColour, 0x00A048);
    EXPECT_EQ(Button(SETTINGS_JP)->bodyColour, 0x006020);
    EXPECT_EQ(globalBoxRegion, 0) << "the region changes when the screen closes";
    driver->PressKey(KEY_B);
    ASSERT_GT(driver->RunUntil([&] { return driver->Find(SettingsScreen_Main) == nullptr; }, 100), 0);
    EXPECT_EQ(globalBoxRegion, 1);
    EXPECT_EQ(driver->TextureSlot("Data/Game/Models/Package_US.png"), slot);
    EXPECT_EQ(driver->TextureSlot("Data/Game/Models/Package_JP.png"), -1);
    // back on the carousel the button takes the US model, drawn with the same texture slot
    ASSERT_GT(driver->RunUntil([&] { return control->state == MENU_SCREEN_OPEN; }, 300), 0);
    driver->Frame();
    driver->PressKey(KEY_B);
    ASSERT_GT(driver->RunUntil([&] { return control->state == MENU_BROWSING; }, 300), 0);
    driver->Frame();
    EXPECT_EQ(startGame->boxRegion, 1);
    ASSERT_NE(startGame->mesh, nullptr);
    EXPECT_STREQ(startGame->mesh->name, "Data/Game/Models/Cartridge.bin");
    EXPECT_EQ(startGame->mesh->texture, slot);
    EXPECT_EQ(textureCount, textures);
}

// When the old region's package can't be loaded, the texture lookup answers the frame texture's slot
// 0: the new package must not be written over the game's frame.
TEST_F(Settings, MissingOldPackageLeavesTheFrameTextureAlone) {
    OpenFromOptions();
    driver->Files().Remove("Data/Game/Models/Package_EU.png");
    globalBoxRegion = 2; // EU, never loaded here
    const int textures = textureCount;
    usePhysicalControls = 0;
    TapButton(SETTINGS_US);
    driver->PressKey(KEY_B);
    ASSERT_GT(driver->RunUntil([&] { return driver->Find(SettingsScreen_Main) == nullptr; }, 100), 0);
    EXPECT_EQ(globalBoxRegion, 1);
    EXPECT_STREQ(textureList[0].name, "");
    EXPECT_EQ(textureList[0].format, 4);
    EXPECT_EQ(textureCount, textures);
}

// On the pad page the size and opacity buttons change the pad by 4 a frame while held, stopping at
// 32 and 192 (size) and at 0 and 256 (opacity).
TEST_F(Settings, PadSizeAndOpacityStopAtTheirLimits) {
    struct Case {
        const char *name;
        int button;
        int word;
        int frames;
        int expected;
    };
    const Case cases[] = {
        {"size-down-by-4", SETTINGS_MUSIC_DOWN, SAVE_PAD_SIZE, 5, 44},
        {"size-down-stops-at-32", SETTINGS_MUSIC_DOWN, SAVE_PAD_SIZE, 30, 32},
        {"size-up-stops-at-192", SETTINGS_MUSIC_UP, SAVE_PAD_SIZE, 60, 192},
        {"opacity-down-stops-at-0", SETTINGS_SOUND_DOWN, SAVE_PAD_OPACITY, 60, 0},
        {"opacity-up-stops-at-256", SETTINGS_SOUND_UP, SAVE_PAD_OPACITY, 60, 256},
    };
    for (const Case &c : cases) {
        Fresh();
        OpenFromOptions();
        OpenPadPage();
        EXPECT_EQ(GetGlobalVariableByName("options.touchControls"), 1) << c.name;
        EXPECT_EQ(pad->alwaysShown, 1) << c.name;
        PushButton *button = Button(c.button);
        Hold(button->x, button->y - 8.0f, c.frames);
        EXPECT_EQ(saveRAM[c.word], c.expected) << c.name;
        if (c.word == SAVE_PAD_SIZE) {
            EXPECT_FLOAT_EQ(pad->padScale, float(c.expected) / 256.0f) << c.name;
            EXPECT_FLOAT_EQ(pad->pressedScale, 0.85f * float(c.expected) / 256.0f) << c.name;
        } else {
            EXPECT_EQ(pad->alpha, c.expected) << c.name;
        }
        driver->Release();
    }
}

// The pad is grabbed near its centre and follows touches in the lower-left quarter, kept inside it and
// below y -8; the jump button likewise on the right, but not while the pad is held.
TEST_F(Settings, PadDraggingStaysInItsQuarter) {
    struct Case {
        const char *name;
        float toX, toY;
        float x, y; // expected pad centre
    };
    // pad radius 128 x 64 / 256 = 32; the view is 427 units wide
    const float xc = 213.5f;
    const Case cases[] = {
        {"free-move", -100, -60, -100, -60},
        {"not-above-minus-8", -100, -5, -100, -40},
        {"not-across-the-middle", -5, -60, -32, -60},
        {"not-past-the-left-edge", -210, -60, -xc + 32, -60},
        {"not-past-the-bottom", -100, -118, -100, -88},
        {"touch-outside-the-quarter-is-ignored", 60, -60, -157.5f, -64},
    };
    for (const Case &c : cases) {
        Fresh();
        OpenFromOptions();
        OpenPadPage();
        ASSERT_FLOAT_EQ(pad->padX, 56.0f - xc);
        ASSERT_FLOAT_EQ(pad->padY, 120.0f - 184.0f);
        Hold(pad->padX, pad->padY, 1);
        EXPECT_EQ(pad->padTouch, 0) << c.name;
        Hold(c.toX, c.toY, 2);
        // a touch lands on whole surface pixels (half units), so the grab offset may be half a unit
        EXPECT_NEAR(pad->padX, c.x, 0.501f) << c.name;
        EXPECT_NEAR(pad->padY, c.y, 0.501f) << c.name;
        driver->Release();
        driver->Frame();
        EXPECT_EQ(pad->padTouch, -1) << c.name;
    }

    // the jump button stays put while a second finger holds the pad
    Fresh();
    OpenFromOptions();
    OpenPadPage();
    const float buttonX = pad->buttonX, buttonY = pad->buttonY;
    Hold(pad->padX, pad->padY, 1, 0);
    Hold(buttonX, buttonY, 1, 1);
    Hold(buttonX - 40.0f, buttonY + 10.0f, 2, 1);
    EXPECT_FLOAT_EQ(pad->buttonX, buttonX);
    EXPECT_FLOAT_EQ(pad->buttonY, buttonY);
    EXPECT_EQ(pad->buttonTouch, -1);
    driver->Release(0);
    driver->Release(1);
    driver->Frame();
    // alone, it is dragged in its own quarter
    Hold(buttonX, buttonY, 1);
    EXPECT_GE(pad->buttonTouch, 0);
    Hold(buttonX - 40.0f, buttonY + 10.0f, 2);
    EXPECT_NEAR(pad->buttonX, buttonX - 40.0f, 0.501f);
    EXPECT_NEAR(pad->buttonY, buttonY + 10.0f, 0.501f);
}

// Leaving the pad page stores the layout in the save data (not the file); reset restores the defaults.
TEST_F(Settings, PadPageStoresTheLayoutAndResets) {
    OpenFromOptions();
    OpenPadPage();
    Hold(pad->padX, pad->padY, 1);
    Hold(-100.5f, -60.5f, 2);
    driver->Release();
    driver->Frame();
    // pad centre x from the left edge, y down from the top edge; truncated
    driver->PressKey(KEY_B);
    EXPECT_EQ(screen->state, SETTINGS_PAD_FLIP_OUT);
    EXPECT_EQ(saveRAM[SAVE_PAD_X], 113);
    EXPECT_EQ(saveRAM[SAVE_PAD_Y], 180) << "180.5 truncated";
    EXPECT_EQ(saveRAM[SAVE_JUMP_X], -56);
    EXPECT_EQ(SavedWord(SAVE_PAD_X), 56);
    EXPECT_EQ(GetGlobalVariableByName("options.touchControls"), 0);
    ASSERT_GT(driver->RunUntil([&] { return screen->state == SETTINGS_MAIN_PAGE; }, 100), 0);

    OpenPadPage();
    EXPECT_FLOAT_EQ(pad->padX, float(saveRAM[SAVE_PAD_X]) - 213.5f) << "the new pad starts where it was left";
    Hold(Button(SETTINGS_MUSIC_UP)->x, Button(SETTINGS_MUSIC_UP)->y - 8.0f, 10);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(saveRAM[SAVE_PAD_SIZE], 104);
    TapButton(SETTINGS_ON); // the reset button took the on button's slot
    EXPECT_EQ(driver->SoundLog().back().message, 39);
    const int defaults[6] = {64, 160, 56, 184, -56, 188};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(saveRAM[SAVE_PAD_SIZE + i], defaults[i]) << i;
    EXPECT_FLOAT_EQ(pad->padScale, 0.25f);
    EXPECT_FLOAT_EQ(pad->padX, 56.0f - 213.5f);
    EXPECT_EQ(pad->alpha, 160);
}

// Coming back from the pad page brings the settings page's objects back as they were.
TEST_F(Settings, ReturnFromThePadPageRestoresTheSettingsPage) {
    OpenFromOptions();
    OpenPadPage();
    EXPECT_EQ(screen->page, SETTINGS_PAGE_PAD);
    EXPECT_EQ(Button(SETTINGS_CONTROLS), nullptr);
    EXPECT_FLOAT_EQ(Button(SETTINGS_SOUND_DOWN)->y, 34.0f);
    EXPECT_FLOAT_EQ(Button(SETTINGS_ON)->x, 88.0f);
    EXPECT_EQ(driver->Count(VirtualDPad_Main), 1);

    driver->PressKey(KEY_B);
    ASSERT_GT(driver->RunUntil([&] { return screen->state == SETTINGS_MAIN_PAGE; }, 100), 0);
    EXPECT_EQ(screen->page, SETTINGS_PAGE_MAIN);
    EXPECT_EQ(driver->Count(VirtualDPad_Main), 0);
    EXPECT_EQ(driver->Count(PushButton_Main), SETTINGS_BUTTON_COUNT);
    for (int i = 0; i < SETTINGS_BUTTON_COUNT; ++i) ASSERT_NE(Button(i), nullptr) << i;
    EXPECT_FLOAT_EQ(Button(SETTINGS_SOUND_DOWN)->y, 30.0f);
    EXPECT_FLOAT_EQ(Button(SETTINGS_ON)->x, 32.0f);
    std::vector<uint16_t> expected(LABEL_TEXT_SIZE);
    SetStringToFontN(expected.data(), strSettings, FONT_HEADING, LABEL_TEXT_SIZE);
    TextLabel *title = NativePayload<TextLabel>(screen->title);
    size_t length = 0;
    while (expected[length] != 0) ++length;
    EXPECT_EQ(std::vector<uint16_t>(title->text, title->text + length + 1),
              std::vector<uint16_t>(expected.begin(), expected.begin() + length + 1));
    EXPECT_FLOAT_EQ(title->scale, 0.2f);
}

// With a controller connected the controls button shows its picture instead of the pad page.
TEST_F(Settings, ControllerPageShowsTheConnectedController) {
    OpenFromOptions(2);
    EXPECT_EQ(screen->controllerTexture, driver->TextureSlot("Data/Game/Menu/Moga.png"));
    OpenPadPage(SETTINGS_CONTROLLER_PAGE);
    EXPECT_EQ(screen->page, SETTINGS_PAGE_CONTROLLER);
    EXPECT_EQ(driver->Count(PushButton_Main), 0);
    EXPECT_EQ(driver->Count(VirtualDPad_Main), 0);
    driver->Touch(136.0f, 88.0f);
    driver->Frame();
    EXPECT_EQ(screen->backPressed, 1);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, SETTINGS_CONTROLLER_FLIP_OUT);
    ASSERT_GT(driver->RunUntil([&] { return screen->state == SETTINGS_MAIN_PAGE; }, 100), 0);
    EXPECT_EQ(driver->Count(PushButton_Main), SETTINGS_BUTTON_COUNT);
}

} // namespace
