// Save select and player select driven frame by frame from the main menu with scripted keys and
// touches: the slot list built from the save data, moving through it, starting a new game from the
// no-save button and from an empty slot, continuing a used slot, deleting with confirmation, the
// characters the unlock words allow, and going back.
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "game/frontend/save_screens.h"
#include "game/frontend/widgets.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

namespace {

using frontendtest::ScreenDriver;

// The run's globals as the game configuration names them; "SetAchievement" first, so that none of
// them is variable 0.
const char *const globalNames[] = {"SetAchievement",          "options.saveSlot",     "options.gameMode",
                                   "options.stageSelectFlag", "player.lives",         "player.score",
                                   "player.scoreBonus",       "specialStage.listPos", "specialStage.emeralds",
                                   "specialStage.nextZone",   "timeAttack.result",    "lampPostID"};
const int UNSET = -7; // what every global holds before the menus write it

// Rows of the list in view units (no save, slots 1 to 4), as touched.
const float rowY[5] = {48, 18, -12, -42, -72};

std::vector<uint16_t> Glyphs(const uint16_t *text, int font) {
    std::vector<uint16_t> glyphs(LABEL_TEXT_SIZE);
    SetStringToFontN(glyphs.data(), text, font, LABEL_TEXT_SIZE);
    size_t length = 0;
    while (glyphs[length]) ++length;
    glyphs.resize(length);
    return glyphs;
}

std::vector<uint16_t> Shown(const uint16_t *glyphs) {
    std::vector<uint16_t> shown;
    for (int i = 0; i < LABEL_TEXT_SIZE && glyphs[i]; ++i) shown.push_back(glyphs[i]);
    return shown;
}

std::vector<uint8_t> SaveFileBytes() {
    std::ifstream in(saveFileName, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t FileWord(const std::vector<uint8_t> &file, int word) {
    if (file.size() < size_t(word + 1) * 4) return INT32_MIN;
    const uint8_t *b = &file[size_t(word) * 4];
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int32_t *Slot(int s) {
    return &saveRAM[8 * s];
}

void FillSlot(int s, std::vector<int32_t> words) {
    for (size_t w = 0; w < words.size(); ++w) Slot(s)[w] = words[w];
}

int Global(const char *name) {
    return GetGlobalVariableByName(name);
}

class SaveScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        if (!driver->HasGl()) GTEST_SKIP() << "no headless GL";
    }
    void TearDown() override { usePhysicalControls = 0; }

    // The main menu at rest, with the save file holding what fill puts into saveRAM.
    void Boot(const std::function<void()> &fill = {}) {
        driver->StartAtMainMenu();
        NO_GLOBALVARIABLES = uint8_t(std::size(globalNames));
        for (size_t i = 0; i < std::size(globalNames); ++i) {
            StrCopy(globalVariableNames[i], globalNames[i]);
            globalVariables[i] = UNSET;
        }
        if (fill) {
            fill();
            WriteSaveRAMData();
        }
        menu = NativePayload<MenuControl>(GetNativeObject(0));
        driver->Frame();
    }

    // The start-game button chosen by key; returns the frame the list was created in and leaves the
    // list open for choosing.
    int OpenSaveSelect(bool controller = true) {
        usePhysicalControls = 1;
        driver->PressKey(KEY_A);
        EXPECT_GT(driver->RunUntil([&] { return driver->Find(SaveSelect_Main) != nullptr; }, 60), 0);
        const int created = driver->FrameNumber();
        object = driver->Find(SaveSelect_Main);
        if (!object) return -1;
        screen = NativePayload<SaveSelect>(object);
        // the carousel reads the input again once its screen is open, a frame after the list opened
        EXPECT_GT(
            driver->RunUntil(
                [&] { return screen->state == SAVESELECT_CHOOSING && menu->state == MENU_SCREEN_OPEN; }, 200),
            0);
        driver->Frame(); // a key let go meanwhile is seen up before it can be pressed again
        if (!controller) {
            // a touch away from every button leaves controller mode
            driver->Touch(200.0f, 100.0f);
            driver->Frame();
            driver->Release();
            driver->Frame();
            EXPECT_EQ(usePhysicalControls, 0);
            EXPECT_EQ(screen->state, SAVESELECT_CHOOSING) << "the key highlight is not chosen by the touch";
        }
        return created;
    }

    SubMenuButton *Button(int i) { return NativePayload<SubMenuButton>(screen->buttons[i]); }
    PushButton *DeleteButton() { return NativePayload<PushButton>(screen->deleteButton); }
    PlayerSelectScreen *PlayerSelect() {
        NativeObject *found = driver->Find(PlayerSelectScreen_Main);
        return found ? NativePayload<PlayerSelectScreen>(found) : nullptr;
    }

    // Frames until the state holds (fails the test after limit frames).
    void Await(const std::function<bool()> &done, const char *what, int limit = 400) {
        EXPECT_GT(driver->RunUntil(done, limit), 0) << what;
    }
    // The list turned away and the player select open for choosing.
    PlayerSelectScreen *AwaitPlayerSelect() {
        Await([&] { return PlayerSelect() && PlayerSelect()->state == PLAYERSELECT_CHOOSING; },
              "player select");
        return PlayerSelect();
    }
    void TapRow(int row) {
        driver->Touch(-64.0f, rowY[row]);
        driver->Frame();
        driver->Release();
        driver->Frame();
    }

    std::unique_ptr<ScreenDriver> holder;
    ScreenDriver *driver = nullptr;
    MenuControl *menu = nullptr;
    NativeObject *object = nullptr;
    SaveSelect *screen = nullptr;
};

// The list: the no-save button and one button per slot, in the look their stage value gives, waiting
// for the carousel for a second and sliding in for half a second.
TEST_F(SaveScreens, ListShowsEachSlotFromTheSaveData) {
    Boot([] {
        FillSlot(1, {1, 3, 0, 50000, 5, 0x25, 0});   // regular stage 5: position 4
        FillSlot(2, {3, 3, 0, 50000, 130, 0x3F, 2}); // in a special stage: named by the special position
        FillSlot(3, {2, 3, 0, 50000, 60, 0, 0});     // a stage past the names: shown without one
    });
    usePhysicalControls = 1;
    driver->PressKey(KEY_A);
    ASSERT_GT(driver->RunUntil([&] { return driver->Find(SaveSelect_Main) != nullptr; }, 60), 0);
    screen = NativePayload<SaveSelect>(driver->Find(SaveSelect_Main));
    EXPECT_EQ(screen->menuControl, GetNativeObject(0));
    EXPECT_EQ(screen->state, SAVESELECT_WAITING);
    driver->Frames(59);
    EXPECT_EQ(screen->state, SAVESELECT_WAITING);
    driver->Frame();
    EXPECT_EQ(screen->state, SAVESELECT_OPENING) << "after one second";
    driver->Frames(29);
    EXPECT_EQ(screen->state, SAVESELECT_OPENING);
    driver->Frame();
    EXPECT_EQ(screen->state, SAVESELECT_CHOOSING) << "after half a second more";
    EXPECT_EQ(screen->hasSaves, 1);

    struct Row {
        const uint16_t *text;
        int state;
        float textY, textScale;
        int icon, emeralds;
    };
    const Row rows[5] = {{strNoSave, SUBMENU_IDLE, -4, 0.1f, 0, 0},
                         {strNewGame, SUBMENU_IDLE, -4, 0.1f, 0, 0},
                         {strSaveStageList[4], SUBMENU_SLOT, 2, 0.08f, 1, 0x25},
                         {strSaveStageList[21], SUBMENU_SLOT, 2, 0.08f, 3, 0x3F},
                         {nullptr, SUBMENU_SLOT, 2, 0.08f, 2, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        SubMenuButton *button = Button(i);
        EXPECT_EQ(Shown(button->text), Glyphs(rows[i].text, FONT_LABEL));
        EXPECT_EQ(button->state, rows[i].state);
        EXPECT_FLOAT_EQ(button->textY, rows[i].textY);
        EXPECT_FLOAT_EQ(button->textScale, rows[i].textScale);
        if (i > 0) {
            EXPECT_EQ(button->characterIcon, rows[i].icon);
            EXPECT_EQ(button->emeraldFlags, rows[i].emeralds);
        }
        EXPECT_FLOAT_EQ(button->parentMatrix[13], rowY[i]);
    }
    for (int i = 0; i < 5; ++i) EXPECT_LT(Button(i)->slideOffset, -70.0f) << "slid in " << i;
    driver->Frames(60);
    EXPECT_NEAR(DeleteButton()->x, 92.0f, 0.5f) << "the delete button comes in with saves";
    EXPECT_FLOAT_EQ(DeleteButton()->y, -16.0f);
}

// Keys walk the list; the delete button belongs to it only when a slot is used.
TEST_F(SaveScreens, KeysWalkTheListAndReachDeleteOnlyWithSaves) {
    struct Case {
        const char *name;
        bool withSave;
        std::vector<int> keys;
        std::vector<int> selections; // after each key
    };
    const Case cases[] = {
        {"no-saves-up-wraps-to-last-slot", false, {KEY_UP, KEY_DOWN, KEY_DOWN}, {4, 0, 1}},
        {"no-saves-sideways-does-nothing", false, {KEY_LEFT, KEY_RIGHT}, {0, 0}},
        {"saves-up-reaches-delete", true, {KEY_UP, KEY_UP, KEY_DOWN, KEY_DOWN}, {5, 4, 5, 0}},
        {"saves-sideways-jumps-delete-and-no-save", true, {KEY_DOWN, KEY_LEFT, KEY_RIGHT}, {1, 5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        Boot([&] {
            if (c.withSave) FillSlot(0, {0, 3, 0, 50000, 2, 0, 0});
        });
        OpenSaveSelect();
        for (size_t k = 0; k < c.keys.size(); ++k) {
            driver->PressKey(c.keys[k]);
            ASSERT_EQ(screen->selection, c.selections[k]) << "key " << k;
        }
        driver->Frame();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Button(i)->b, i == screen->selection ? 0 : 255) << i;
        EXPECT_EQ(DeleteButton()->state,
                  screen->selection == SAVESELECT_DELETE ? PUSHBUTTON_LIT : PUSHBUTTON_IDLE);
        driver->Frames(90);
        EXPECT_NEAR(DeleteButton()->x, c.withSave ? 92.0f : 512.0f, 1.0f);
    }
}

// A button chosen by key flashes untinted: the yellow of the key highlight goes as the flash begins,
// for the no-save button and an empty slot as for a used one.
TEST_F(SaveScreens, ChosenButtonFlashesWithoutTheKeyTint) {
    struct Case {
        const char *name;
        std::vector<int> keys; // to the button
        int selection;
    };
    const Case cases[] = {
        {"no-save", {}, 0},
        {"empty-slot", {KEY_DOWN}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        Boot();
        OpenSaveSelect();
        for (int key : c.keys) driver->PressKey(key);
        ASSERT_EQ(screen->selection, c.selection);
        driver->Frame();
        ASSERT_EQ(Button(c.selection)->b, 0) << "highlighted by the keys";
        driver->PressKey(KEY_A);
        ASSERT_EQ(screen->state, SAVESELECT_CHOSEN);
        EXPECT_EQ(Button(c.selection)->state, SUBMENU_FLASHING);
        driver->Frames(10);
        EXPECT_EQ(Button(c.selection)->b, 255) << "flashing in its own colours";
    }
}

// The no-save button turns the list away, opens the player select, and a new game starts without
// touching the save file.
TEST_F(SaveScreens, NewGameFromNoSaveWritesNothing) {
    Boot();
    OpenSaveSelect();
    const std::vector<uint8_t> before = SaveFileBytes();
    musicStatus = MUSIC_PLAYING;
    driver->PressKey(KEY_A);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{22});
    EXPECT_EQ(screen->state, SAVESELECT_CHOSEN);
    EXPECT_EQ(Button(0)->state, SUBMENU_FLASHING) << "flashing";
    driver->Frame();
    EXPECT_EQ(menu->state, MENU_HELD) << "the carousel is held";
    Await([&] { return screen->state == SAVESELECT_TURNING_AWAY; }, "turning away", 40);
    EXPECT_EQ(Global("options.stageSelectFlag"), UNSET) << "only a slot clears the stage select flag";
    PlayerSelectScreen *select = AwaitPlayerSelect();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->owner, object);
    EXPECT_EQ(screen->state, SAVESELECT_PLAYERSELECT);
    EXPECT_EQ(select->choice, PLAYERCHOICE_PELTA) << "controller mode starts on Pelta";
    EXPECT_EQ(select->backAlpha, 256);
    EXPECT_EQ(musicStatus, MUSIC_PLAYING) << "the list keeps the music for a new game";

    driver->PressKey(KEY_A);
    EXPECT_EQ(select->state, PLAYERSELECT_CHOSEN);
    EXPECT_EQ(musicStatus, MUSIC_STOPPED);
    driver->Frames(60);
    EXPECT_EQ(select->state, PLAYERSELECT_CHOSEN) << "blinks for a second";
    driver->Frame();
    EXPECT_EQ(select->state, PLAYERSELECT_STARTED);
    EXPECT_EQ(select->highlightShown, 1);

    EXPECT_EQ(Global("options.saveSlot"), 0);
    EXPECT_EQ(Global("options.gameMode"), 0);
    const std::pair<const char *, int> run[] = {{"player.lives", 3},          {"player.score", 0},
                                                {"player.scoreBonus", 50000}, {"specialStage.listPos", 0},
                                                {"specialStage.emeralds", 0}, {"specialStage.nextZone", 0},
                                                {"timeAttack.result", 0},     {"lampPostID", 0}};
    for (const auto &[name, value] : run) EXPECT_EQ(Global(name), value) << name;
    EXPECT_EQ(activeStageList, 0);
    EXPECT_EQ(stageListPosition, 0);
    EXPECT_EQ(playerMenuNum, 0);
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    EXPECT_EQ(driver->Count(FadeScreen_Main), 1);
    EXPECT_EQ(SaveFileBytes(), before);
}

// Each choice of the player select writes its character into the empty slot it was opened from.
TEST_F(SaveScreens, NewGameInAnEmptySlotWritesTheChosenCharacter) {
    struct Case {
        const char *name;
        int rightPresses;
        int character;
    };
    const Case cases[] = {{"pelta", 0, 0}, {"pelta-with-ferro", 1, 3}, {"ferro", 2, 1}, {"maulwerk", 3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        Boot([] {
            saveRAM[SAVE_UNLOCK_SECOND] = 1;
            saveRAM[SAVE_UNLOCK_THIRD] = 1;
            Slot(2)[7] = 4242; // not the menu's word
            debugMode = 1;
        });
        OpenSaveSelect();
        driver->PressKey(KEY_DOWN);
        driver->PressKey(KEY_DOWN);
        driver->PressKey(KEY_DOWN);
        ASSERT_EQ(screen->selection, 3);
        driver->PressKey(KEY_A);
        Await([&] { return screen->state == SAVESELECT_TURNING_AWAY; }, "turning away", 40);
        EXPECT_EQ(Global("options.stageSelectFlag"), 0);
        EXPECT_EQ(debugMode, 0);
        PlayerSelectScreen *select = AwaitPlayerSelect();
        ASSERT_NE(select, nullptr);
        for (int i = 0; i < c.rightPresses; ++i) driver->PressKey(KEY_RIGHT);
        driver->PressKey(KEY_A);
        Await([&] { return select->state == PLAYERSELECT_STARTED; }, "started", 70);

        EXPECT_EQ(Global("options.saveSlot"), 2);
        EXPECT_EQ(Global("options.gameMode"), 1);
        EXPECT_EQ(playerMenuNum, c.character);
        const int32_t expected[8] = {c.character, 3, 0, 50000, 1, 0, 0, 4242};
        const std::vector<uint8_t> file = SaveFileBytes();
        for (int w = 0; w < 8; ++w) {
            EXPECT_EQ(Slot(2)[w], expected[w]) << "word " << w;
            EXPECT_EQ(FileWord(file, 16 + w), expected[w]) << "file word " << w;
        }
    }
}

// Touch: a row lights while touched and is chosen on release; in the player select a character's
// square is chosen on release; back pressed and released leaves the player select.
TEST_F(SaveScreens, TouchChoosesAnEmptySlotAndACharacter) {
    Boot([] { saveRAM[SAVE_UNLOCK_SECOND] = 1; });
    OpenSaveSelect(false);
    driver->Touch(-64.0f, rowY[1]);
    driver->Frame();
    EXPECT_EQ(Button(1)->b, 0);
    EXPECT_EQ(Button(0)->b, 255);
    EXPECT_EQ(screen->state, SAVESELECT_CHOOSING);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, SAVESELECT_CHOSEN);
    EXPECT_EQ(screen->selection, 1);
    PlayerSelectScreen *select = AwaitPlayerSelect();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->choice, PLAYERCHOICE_NONE);

    // Ferro's square, then sliding onto the pair: the choice follows the finger
    driver->Touch(0.0f, -16.0f);
    driver->Frame();
    EXPECT_EQ(select->choice, PLAYERCHOICE_FERRO);
    driver->Touch(-84.0f, -64.0f);
    driver->Frame();
    EXPECT_EQ(select->choice, PLAYERCHOICE_PAIR);
    driver->Touch(100.0f, 100.0f);
    driver->Frame();
    EXPECT_EQ(select->choice, PLAYERCHOICE_NONE) << "a square no longer touched drops its choice";
    driver->Touch(-88.0f, 24.0f);
    driver->Frame();
    driver->Release();
    driver->Frame();
    EXPECT_EQ(select->state, PLAYERSELECT_CHOSEN);
    Await([&] { return select->state == PLAYERSELECT_STARTED; }, "started", 70);
    EXPECT_EQ(Slot(0)[0], 0);
    EXPECT_EQ(Slot(0)[4], 1);
    EXPECT_EQ(Global("options.saveSlot"), 0);
    EXPECT_EQ(Global("options.gameMode"), 1);
}

// The unlock words decide which characters keys and touches can reach.
TEST_F(SaveScreens, PlayerSelectOffersOnlyUnlockedCharacters) {
    struct Case {
        const char *name;
        int second, third;
        std::vector<int> rightChoices; // after each right key from Pelta
        std::vector<int> touchChoices; // touching Pelta, the pair, Ferro, Maulwerk
    };
    const Case cases[] = {
        {"pelta-only", 0, 0, {1, 1}, {1, 0, 0, 0}},
        {"with-ferro", 1, 0, {2, 3, 1}, {1, 2, 3, 0}},
        {"everyone", 1, 1, {2, 3, 4, 1}, {1, 2, 3, 4}},
    };
    const float squares[4][2] = {{-88, 24}, {-84, -64}, {0, -16}, {88, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        Boot([&] {
            saveRAM[SAVE_UNLOCK_SECOND] = c.second;
            saveRAM[SAVE_UNLOCK_THIRD] = c.third;
        });
        OpenSaveSelect();
        driver->PressKey(KEY_A);
        PlayerSelectScreen *select = AwaitPlayerSelect();
        ASSERT_NE(select, nullptr);
        for (size_t k = 0; k < c.rightChoices.size(); ++k) {
            driver->PressKey(KEY_RIGHT);
            EXPECT_EQ(select->choice, c.rightChoices[k]) << "right " << k;
            EXPECT_EQ(driver->LastSounds().empty(), c.second == 0) << "a step sounds";
        }
        // a tap away from the squares leaves controller mode without starting the key's choice
        driver->Tap(150.0f, 100.0f);
        driver->Frame();
        EXPECT_EQ(usePhysicalControls, 0);
        EXPECT_EQ(select->state, PLAYERSELECT_CHOOSING);
        EXPECT_EQ(select->choice, PLAYERCHOICE_NONE);
        for (int s = 0; s < 4; ++s) {
            driver->Touch(squares[s][0], squares[s][1]);
            driver->Frame();
            EXPECT_EQ(select->choice, c.touchChoices[s]) << "square " << s;
            driver->Touch(150.0f, 100.0f); // off every square, keeps the finger down
            driver->Frame();
        }
    }
}

// A used slot starts its game at once from the stage it holds, after its flash.
TEST_F(SaveScreens, ContinuingAUsedSlotStartsFromItsStage) {
    struct Case {
        const char *name;
        int stage, specialPosition;
        int list, position, nextZone;
    };
    const Case cases[] = {
        {"regular-stage", 5, 0, 1, 4, 4},
        {"special-stage", 130, 2, 3, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        Boot([&] { FillSlot(3, {1, 7, 12340, 60000, c.stage, 0x03, c.specialPosition}); });
        OpenSaveSelect();
        driver->PressKey(KEY_UP); // delete button
        driver->PressKey(KEY_UP); // slot 4
        ASSERT_EQ(screen->selection, 4);
        musicStatus = MUSIC_PLAYING;
        driver->PressKey(KEY_A);
        EXPECT_EQ(Button(4)->state, SUBMENU_SLOT_FLASHING) << "the save-slot flash";
        EXPECT_EQ(Button(4)->b, 255);
        EXPECT_EQ(musicStatus, MUSIC_STOPPED);
        const int frames = driver->RunUntil([&] { return screen->state != SAVESELECT_CHOSEN; }, 60);
        EXPECT_EQ(frames, 30) << "the flash lasts half a second";
        EXPECT_EQ(screen->state, SAVESELECT_PLAYERSELECT);
        EXPECT_EQ(menu->state, MENU_HELD);
        EXPECT_EQ(driver->Count(PlayerSelectScreen_Main), 0);
        EXPECT_EQ(driver->Count(FadeScreen_Main), 1);

        const std::pair<const char *, int> globals[] = {{"options.saveSlot", 3},
                                                        {"options.gameMode", 1},
                                                        {"options.stageSelectFlag", 0},
                                                        {"player.lives", 7},
                                                        {"player.score", 12340},
                                                        {"player.scoreBonus", 60000},
                                                        {"specialStage.listPos", c.specialPosition},
                                                        {"specialStage.emeralds", 3},
                                                        {"specialStage.nextZone", c.nextZone},
                                                        {"lampPostID", 0}};
        for (const auto &[name, value] : globals) EXPECT_EQ(Global(name), value) << name;
        EXPECT_EQ(Global("timeAttack.result"), UNSET);
        EXPECT_EQ(activeStageList, c.list);
        EXPECT_EQ(stageListPosition, c.position);
        EXPECT_EQ(playerMenuNum, 1);
        EXPECT_EQ(debugMode, 0);
    }
}

// Delete: the delete button opens the delete mode, a used slot asks, and yes clears the slot in
// memory and in the file while no keeps it.
TEST_F(SaveScreens, DeletingAsksAndClearsOnlyOnYes) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        Boot([] {
            FillSlot(1, {2, 5, 900, 60000, 9, 0x01, 1});
            Slot(1)[7] = 77;
        });
        OpenSaveSelect();
        driver->PressKey(KEY_LEFT);
        ASSERT_EQ(screen->selection, 5);
        driver->PressKey(KEY_A);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{9});
        EXPECT_EQ(DeleteButton()->state, PUSHBUTTON_FLASHING);
        Await([&] { return screen->state == SAVESELECT_DELETE_MODE; }, "delete mode", 40);
        EXPECT_EQ(menu->state, MENU_SCREEN_OPEN) << "released for the delete mode";
        EXPECT_EQ(screen->selection, 1);
        for (int i = 1; i < 5; ++i) EXPECT_EQ(Button(i)->highlight, i == 2) << "only used slots turn red";

        driver->PressKey(KEY_DOWN);
        driver->PressKey(KEY_A);
        EXPECT_EQ(screen->state, SAVESELECT_DELETE_CHOSEN);
        EXPECT_EQ(Button(2)->state, SUBMENU_SLOT_FLASHING);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{9});
        Await([&] { return screen->state == SAVESELECT_DELETE_QUESTION; }, "question", 40);
        ASSERT_NE(screen->dialog, nullptr);
        DialogPanel *dialog = NativePayload<DialogPanel>(screen->dialog);
        EXPECT_EQ(Shown(dialog->message), Glyphs(strDeleteMessage, FONT_TEXT));
        EXPECT_EQ(menu->state, MENU_HELD);

        Await([&] { return dialog->state == DIALOG_WAITING; }, "dialog waiting", 60);
        if (!yes) driver->PressKey(KEY_RIGHT);
        driver->PressKey(KEY_A);
        Await([&] { return screen->state == SAVESELECT_CHOOSING; }, "back to the list", 60);
        EXPECT_EQ(menu->state, MENU_SCREEN_OPEN);
        EXPECT_EQ(Button(2)->highlight, 0);
        const std::vector<uint8_t> file = SaveFileBytes();
        const int32_t expected[8] = {yes ? 0 : 2, yes ? 3 : 5, yes ? 0 : 900, yes ? 50000 : 60000,
                                     yes ? 0 : 9, yes ? 0 : 1, yes ? 0 : 1,   77};
        for (int w = 0; w < 8; ++w) {
            EXPECT_EQ(Slot(1)[w], expected[w]) << "word " << w;
            EXPECT_EQ(FileWord(file, 8 + w), expected[w]) << "file word " << w;
        }
        EXPECT_EQ(Button(2)->state, yes ? SUBMENU_IDLE : SUBMENU_SLOT);
        EXPECT_EQ(screen->hasSaves, yes ? 0 : 1);
        if (yes) {
            EXPECT_EQ(Shown(Button(2)->text), Glyphs(strNewGame, FONT_LABEL));
            EXPECT_FLOAT_EQ(Button(2)->textScale, 0.1f);
            driver->Frames(90);
            EXPECT_NEAR(DeleteButton()->x, 512.0f, 2.0f) << "no saves left: the delete button leaves";
        }
    }
}

// In the delete mode anything but a used slot leaves it; touched buttons do not go on to be chosen
// once the list is back.
TEST_F(SaveScreens, DeleteModeLeftByTouchingAnythingElse) {
    Boot([] { FillSlot(0, {0, 3, 0, 50000, 3, 0, 0}); });
    OpenSaveSelect(false);
    driver->Frames(30); // the delete button in its place
    driver->Touch(DeleteButton()->x, -16.0f);
    driver->Frame();
    EXPECT_EQ(DeleteButton()->state, PUSHBUTTON_LIT);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, SAVESELECT_CHOSEN);
    EXPECT_EQ(screen->selection, 5);
    Await([&] { return screen->state == SAVESELECT_DELETE_MODE; }, "delete mode", 40);
    EXPECT_EQ(Button(1)->highlight, 1);

    TapRow(0);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{23});
    EXPECT_EQ(screen->state, SAVESELECT_CHOOSING);
    EXPECT_EQ(Button(1)->highlight, 0);
    driver->Frames(5);
    EXPECT_EQ(screen->state, SAVESELECT_CHOOSING) << "the no-save button is not chosen as well";
    EXPECT_EQ(Slot(0)[4], 3);
}

// The carousel's back button closes the list; the player select's back key returns to the list.
TEST_F(SaveScreens, BackLeavesThePlayerSelectAndThenTheList) {
    Boot();
    OpenSaveSelect();
    driver->PressKey(KEY_A);
    PlayerSelectScreen *select = AwaitPlayerSelect();
    ASSERT_NE(select, nullptr);
    NativeObject *title = select->title;
    driver->PressKey(KEY_B);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{23});
    EXPECT_EQ(select->state, PLAYERSELECT_CLOSING);
    const int closing = driver->RunUntil([&] { return screen->state == SAVESELECT_TURNING_BACK; }, 60);
    EXPECT_EQ(closing, 30) << "the panel shrinks for half a second";
    EXPECT_EQ(driver->Count(PlayerSelectScreen_Main), 0);
    for (int i = 0; i < objectCount; ++i)
        EXPECT_NE(&objectEntityBank[activeEntityList[i]], title) << "the player select's title went with it";
    Await([&] { return screen->state == SAVESELECT_CHOOSING; }, "list again", 200);
    EXPECT_EQ(menu->state, MENU_SCREEN_OPEN);
    EXPECT_FLOAT_EQ(NativePayload<CarouselButton>(menu->backButton)->x, 240.0f);
    EXPECT_NEAR(screen->titleAngle, 0.3926991f, 1e-5) << "turned back to 22.5 degrees, not past";

    driver->Frame(); // the carousel sees the last back key let go
    driver->PressKey(KEY_B);
    EXPECT_EQ(menu->state, MENU_CLOSING);
    EXPECT_EQ(screen->state, SAVESELECT_CLOSING);
    const int frames = driver->RunUntil([&] { return driver->Count(SaveSelect_Main) == 0; }, 60);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(driver->Count(SubMenuButton_Main), 0);
    EXPECT_EQ(driver->Count(PushButton_Main), 0);
}

} // namespace
