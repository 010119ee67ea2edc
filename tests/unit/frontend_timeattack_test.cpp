// Time attack and records driven frame by frame from the main menu with scripted keys and touches:
// the default records of a fresh save, zone availability from the furthest stage, the pages by keys,
// arrows and swipes, the records screen's acts, a run started and its time ranked when the menus come
// back, and going back out.
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

const char *const globalNames[] = {"SetAchievement",          "options.saveSlot",     "options.gameMode",
                                   "options.stageSelectFlag", "player.lives",         "player.score",
                                   "player.scoreBonus",       "specialStage.listPos", "specialStage.emeralds",
                                   "specialStage.nextZone",   "timeAttack.result",    "lampPostID"};
const int UNSET = -7;

int32_t *Times(int entry) {
    return &saveRAM[64 + 3 * entry];
}

void FillRecords(int32_t time) {
    for (int k = 0; k < 25; ++k)
        for (int r = 0; r < 3; ++r) Times(k)[r] = time + r;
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

std::vector<uint16_t> Shown(const uint16_t *glyphs, int size) {
    std::vector<uint16_t> shown;
    for (int i = 0; i < size && glyphs[i]; ++i) shown.push_back(glyphs[i]);
    return shown;
}

// What a glyph string shows: text (if any) followed by a time (if not negative).
std::vector<uint16_t> Expected(const uint16_t *text, const char *text8, int32_t time, int font) {
    uint16_t glyphs[64] = {};
    if (text) SetStringToFontN(glyphs, text, font, 64);
    if (text8) SetStringToFont8N(glyphs, text8, font, 64);
    if (time >= 0) AddTimeStringToFontN(glyphs, time, font, 64);
    return Shown(glyphs, 64);
}

int Global(const char *name) {
    return GetGlobalVariableByName(name);
}

class TimeAttackScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        Fresh();
        if (!driver->HasGl()) GTEST_SKIP() << "no headless GL";
    }
    void TearDown() override { usePhysicalControls = 0; }
    void Fresh() {
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
    }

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

    // The time attack button chosen by keys; leaves the zones open for choosing on page 1.
    void OpenTimeAttack(bool controller = true) {
        usePhysicalControls = 1;
        driver->PressKey(KEY_RIGHT);
        driver->RunUntil([&] { return menu->dragState == DRAG_IDLE; }, 100);
        driver->PressKey(KEY_A);
        ASSERT_GT(driver->RunUntil([&] { return driver->Find(TimeAttack_Main) != nullptr; }, 60), 0);
        object = driver->Find(TimeAttack_Main);
        screen = NativePayload<TimeAttack>(object);
        ASSERT_GT(
            driver->RunUntil(
                [&] { return screen->state == TIMEATTACK_PAGE1 && menu->state == MENU_SCREEN_OPEN; }, 200),
            0);
        driver->Frame(); // a key let go meanwhile is seen up before it can be pressed again
        if (!controller) {
            driver->Touch(200.0f, 100.0f);
            driver->Frame();
            driver->Release();
            driver->Frame();
        }
    }

    ZoneButton *Zone(int z) { return NativePayload<ZoneButton>(screen->zoneButtons[z]); }
    SubMenuButton *Total() { return NativePayload<SubMenuButton>(screen->totalButton); }
    RecordsScreen *Records() {
        NativeObject *found = driver->Find(RecordsScreen_Main);
        return found ? NativePayload<RecordsScreen>(found) : nullptr;
    }
    PushButton *RecordsButton(int i) {
        return Records()->buttons[i] ? NativePayload<PushButton>(Records()->buttons[i]) : nullptr;
    }
    void Await(const std::function<bool()> &done, const char *what, int limit = 400) {
        EXPECT_GT(driver->RunUntil(done, limit), 0) << what;
    }
    // Key presses until the selection is the zone (pages slide on the way), then start.
    RecordsScreen *OpenRecords(int zone) {
        while (screen->selection < zone) {
            driver->PressKey(KEY_RIGHT);
            Await([&] { return screen->state != TIMEATTACK_SLIDING; }, "slide");
        }
        driver->PressKey(KEY_A);
        EXPECT_EQ(screen->state, TIMEATTACK_CHOSEN);
        Await([&] { return Records() && Records()->state == RECORDS_WAITING; }, "records");
        driver->Frame();
        return Records();
    }

    std::unique_ptr<ScreenDriver> holder;
    ScreenDriver *driver = nullptr;
    MenuControl *menu = nullptr;
    NativeObject *object = nullptr;
    TimeAttack *screen = nullptr;
};

// Empty times get ten minutes (stages) or five (special stages) and the file is written; records
// that are all there are not written again.
TEST_F(TimeAttackScreens, EmptyTimesGetDefaultsWrittenOnlyWhenMissing) {
    Boot();
    OpenTimeAttack();
    const std::vector<uint8_t> file = SaveFileBytes();
    for (int k = 0; k < 25; ++k)
        for (int r = 0; r < 3; ++r) {
            const int32_t expected = k < 19 ? 60000 : 30000;
            EXPECT_EQ(Times(k)[r], expected) << k << "." << r;
            EXPECT_EQ(FileWord(file, 64 + 3 * k + r), expected) << "file " << k << "." << r;
        }
    EXPECT_EQ(screen->total, 19 * 60000 + 6 * 30000);
    EXPECT_EQ(Shown(Total()->text, LABEL_TEXT_SIZE), Expected(strTotalTime, nullptr, 1320000, FONT_LABEL));
    const int32_t zoneSums[8] = {180000, 180000, 180000, 180000, 180000, 180000, 60000, 180000};
    for (int z = 0; z < 8; ++z) {
        EXPECT_EQ(Shown(Zone(z)->time, ZONE_TEXT_SIZE), Expected(nullptr, nullptr, zoneSums[z], FONT_TEXT))
            << z;
        EXPECT_EQ(Shown(Zone(z)->name, ZONE_TEXT_SIZE), Expected(strStageList[z], nullptr, -1, FONT_TEXT))
            << z;
    }

    // full records and no file: nothing needs writing, so no file appears
    Fresh();
    Boot([] { FillRecords(5000); });
    std::remove(saveFileName);
    OpenTimeAttack();
    EXPECT_TRUE(SaveFileBytes().empty());
    EXPECT_EQ(Times(24)[2], 5002);
    EXPECT_EQ(screen->total, 25 * 5000);
}

// Word 45 keeps the furthest stage any slot reached and never falls; it decides which zones show
// their times.
TEST_F(TimeAttackScreens, ZonesOpenFromTheFurthestStageReached) {
    struct Case {
        const char *name;
        int32_t slotStages[4];
        int32_t furthestBefore;
        int32_t furthestAfter;
        uint8_t hasTime[8];
    };
    const Case cases[] = {
        {"nothing-played", {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a-slot-at-stage-10", {0, 10, 3, 0}, 0, 10, {1, 1, 1, 0, 0, 0, 0, 0}},
        {"just-below-a-threshold", {12, 0, 0, 0}, 0, 12, {1, 1, 1, 0, 0, 0, 0, 0}},
        {"last-regular-zone", {0, 0, 0, 19}, 0, 19, {1, 1, 1, 1, 1, 1, 0, 0}},
        {"a-slot-in-a-special-stage", {0, 0, 130, 0}, 0, 130, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"never-falls-after-a-delete", {5, 0, 0, 0}, 128, 128, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Boot([&] {
            for (int s = 0; s < 4; ++s) saveRAM[8 * s + 4] = c.slotStages[s];
            saveRAM[45] = c.furthestBefore;
        });
        OpenTimeAttack();
        EXPECT_EQ(saveRAM[45], c.furthestAfter);
        for (int z = 0; z < 8; ++z) EXPECT_EQ(Zone(z)->hasTime, c.hasTime[z]) << z;
    }
}

// A locked zone can be highlighted by keys but not chosen, and touches do not light it.
TEST_F(TimeAttackScreens, LockedZoneIgnoresTouchesAndTheStartKey) {
    Boot([] { saveRAM[4] = 7; }); // zones 0 and 1
    OpenTimeAttack();
    driver->PressKey(KEY_RIGHT);
    driver->PressKey(KEY_RIGHT);
    ASSERT_EQ(screen->selection, 2);
    EXPECT_EQ(Zone(2)->state, ZONE_LIT);
    driver->PressKey(KEY_A);
    EXPECT_EQ(screen->state, TIMEATTACK_PAGE1);
    EXPECT_TRUE(driver->LastSounds().empty());

    driver->Touch(100.0f, 0.0f); // zone 2's place
    driver->Frames(3);
    EXPECT_EQ(usePhysicalControls, 0);
    EXPECT_EQ(Zone(2)->state, ZONE_IDLE);
    driver->Release();
    driver->Frame();
    driver->Touch(-78.0f, 0.0f); // zone 0's place: available
    driver->Frame();
    EXPECT_EQ(Zone(0)->state, ZONE_LIT);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, TIMEATTACK_CHOSEN);
    EXPECT_EQ(screen->selection, 0);
    EXPECT_EQ(Zone(0)->state, ZONE_FLASHING);
}

// Keys walk the zones of a page and slide to the next page past its ends; the slide lands exactly.
TEST_F(TimeAttackScreens, KeysWalkZonesAndSlideBetweenPages) {
    Boot([] { saveRAM[4] = 200; });
    OpenTimeAttack();
    driver->Frames(8);
    EXPECT_EQ(screen->rightAlpha, 256) << "page 1 has only a right arrow";
    EXPECT_EQ(screen->leftAlpha, 0);
    driver->PressKey(KEY_LEFT);
    EXPECT_EQ(screen->selection, 0) << "nothing before the first zone";
    EXPECT_TRUE(driver->LastSounds().empty());

    struct Step {
        int key;
        int state; // once the move (and any slide) is over
        int selection;
    };
    const Step steps[] = {
        {KEY_RIGHT, TIMEATTACK_PAGE1, 1}, {KEY_RIGHT, TIMEATTACK_PAGE1, 2}, {KEY_RIGHT, TIMEATTACK_PAGE2, 3},
        {KEY_LEFT, TIMEATTACK_PAGE1, 2},  {KEY_RIGHT, TIMEATTACK_PAGE2, 3}, {KEY_RIGHT, TIMEATTACK_PAGE2, 4},
        {KEY_RIGHT, TIMEATTACK_PAGE2, 5}, {KEY_RIGHT, TIMEATTACK_PAGE3, 6}, {KEY_RIGHT, TIMEATTACK_PAGE3, 7},
        {KEY_RIGHT, TIMEATTACK_PAGE3, 7}, {KEY_LEFT, TIMEATTACK_PAGE3, 6},  {KEY_LEFT, TIMEATTACK_PAGE2, 5}};
    const float zone0AtPage[3] = {-72.0f, -792.0f, -1476.0f};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const int before = screen->state;
        driver->PressKey(steps[i].key);
        if (steps[i].state != before) {
            EXPECT_EQ(screen->state, TIMEATTACK_SLIDING);
            const int frames = driver->RunUntil([&] { return screen->state != TIMEATTACK_SLIDING; }, 100);
            EXPECT_EQ(frames, 41) << "a slide lasts 2/3 s";
            EXPECT_FLOAT_EQ(Zone(0)->x, zone0AtPage[steps[i].state - TIMEATTACK_PAGE1]);
            EXPECT_FLOAT_EQ(Zone(6)->x - Zone(0)->x, 1440.0f);
        }
        EXPECT_EQ(screen->state, steps[i].state);
        EXPECT_EQ(screen->selection, steps[i].selection);
        driver->Frame();
        for (int z = 0; z < 8; ++z)
            EXPECT_EQ(Zone(z)->state, z == steps[i].selection ? ZONE_LIT : ZONE_IDLE) << z;
    }
    driver->Frames(8);
    EXPECT_EQ(screen->leftAlpha, 256);
    EXPECT_EQ(screen->rightAlpha, 256);
}

// Touch: the arrows turn the page on release, a swipe turns it while moving; the first page has
// no page before it.
TEST_F(TimeAttackScreens, ArrowsAndSwipesTurnPages) {
    Boot([] { saveRAM[4] = 200; });
    OpenTimeAttack(false);
    ASSERT_EQ(usePhysicalControls, 0);

    driver->Touch(-150.0f, -40.0f); // the left arrow: page 1 has none
    driver->Frame();
    EXPECT_EQ(screen->leftPressed, 0);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, TIMEATTACK_PAGE1);

    driver->Touch(144.0f, -2.0f);
    driver->Frame();
    EXPECT_EQ(screen->rightPressed, 1);
    EXPECT_EQ(screen->state, TIMEATTACK_PAGE1) << "an arrow acts on release";
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->state, TIMEATTACK_SLIDING);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{21});
    Await([&] { return screen->state == TIMEATTACK_PAGE2; }, "page 2");

    // a swipe to the left: the next page, once, however far the finger goes on
    driver->Touch(0.0f, 90.0f);
    driver->Frame();
    driver->Touch(-10.0f, 90.0f);
    driver->Frame();
    EXPECT_EQ(screen->state, TIMEATTACK_PAGE2) << "10 units is no swipe";
    driver->Touch(-20.0f, 90.0f);
    driver->Frame();
    EXPECT_EQ(screen->state, TIMEATTACK_SLIDING);
    driver->Touch(-60.0f, 90.0f);
    Await([&] { return screen->state == TIMEATTACK_PAGE3; }, "page 3");
    driver->Frames(3);
    EXPECT_EQ(screen->state, TIMEATTACK_PAGE3);
    driver->Release();
    driver->Frame();

    driver->Touch(0.0f, 90.0f);
    driver->Frame();
    driver->Touch(30.0f, 90.0f);
    driver->Frame();
    EXPECT_EQ(screen->state, TIMEATTACK_SLIDING) << "a swipe to the right goes back";
    driver->Release();
    Await([&] { return screen->state == TIMEATTACK_PAGE2; }, "page 2 again");
}

// The records screen of each kind of zone: three acts, the single final act, six special stages;
// keys move between play and next act and flip through the acts, wrapping.
TEST_F(TimeAttackScreens, RecordsShowEachActOfTheZone) {
    struct Case {
        const char *name;
        int zone;
        int firstEntry, actCount;
        std::vector<int> keys;
        int act; // after the keys
    };
    const Case cases[] = {
        {"three-acts-forwards", 1, 3, 3, {KEY_RIGHT, KEY_RIGHT, KEY_A}, 2},
        {"three-acts-back-wraps", 0, 0, 3, {KEY_LEFT}, 2},
        {"single-act-never-flips", 6, 18, 1, {KEY_LEFT, KEY_RIGHT, KEY_RIGHT}, 0},
        {"special-stages-back-wraps", 7, 19, 6, {KEY_LEFT, KEY_LEFT}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Boot([] {
            saveRAM[4] = 200;
            for (int k = 0; k < 25; ++k)
                for (int r = 0; r < 3; ++r) Times(k)[r] = 1000 * k + 100 * r + 1;
        });
        OpenTimeAttack();
        RecordsScreen *records = OpenRecords(c.zone);
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(records->owner, object);
        EXPECT_EQ(screen->state, TIMEATTACK_RECORDS);
        EXPECT_EQ(menu->state, MENU_HELD) << "the carousel is held";
        EXPECT_EQ(records->entry, c.firstEntry);
        EXPECT_EQ(records->actCount, c.actCount);
        EXPECT_EQ(records->buttons[1] != nullptr, c.actCount > 1) << "the final zone has no next act";

        for (int key : c.keys) {
            driver->PressKey(key);
            Await([&] { return records->state == RECORDS_WAITING; }, "flip over", 60);
            driver->Frame(); // the screen sees the key let go before the next press
        }
        EXPECT_EQ(records->act, c.act);
        const int entry = c.firstEntry + c.act;
        EXPECT_FLOAT_EQ(records->pictureU, timeAttackU[entry]);
        EXPECT_FLOAT_EQ(records->pictureV, timeAttackV[entry]);
        EXPECT_EQ(Shown(NativePayload<TextLabel>(records->title)->text, LABEL_TEXT_SIZE),
                  Expected(strSaveStageList[entry], nullptr, -1, FONT_HEADING));
        const char *ranks[3] = {"1.", "2.", "3."};
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(Shown(records->lines[r], RECORDS_LINE_SIZE),
                      Expected(nullptr, ranks[r], 1000 * entry + 100 * r + 1, FONT_LABEL))
                << r;
    }
}

// Touch on the records: a tap does not press the button the keys highlighted; the right arrow and
// a swipe flip; play acts on release.
TEST_F(TimeAttackScreens, RecordsByTouchFlipAndPlay) {
    Boot([] { saveRAM[4] = 200; });
    OpenTimeAttack();
    RecordsScreen *records = OpenRecords(0);
    ASSERT_NE(records, nullptr);
    driver->Frame();
    EXPECT_EQ(RecordsButton(0)->state, PUSHBUTTON_LIT) << "play highlighted by the keys";
    driver->Tap(0.0f, 100.0f);
    driver->Frame();
    EXPECT_EQ(usePhysicalControls, 0);
    EXPECT_EQ(records->state, RECORDS_WAITING);
    EXPECT_EQ(RecordsButton(0)->state, PUSHBUTTON_IDLE);

    driver->Touch(162.0f, 0.0f);
    driver->Frame();
    EXPECT_EQ(records->rightPressed, 1);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(records->state, RECORDS_FLIPPING_OUT);
    EXPECT_EQ(records->act, 1);
    Await([&] { return records->state == RECORDS_WAITING; }, "flip over", 60);

    driver->Touch(0.0f, 100.0f);
    driver->Frame();
    driver->Touch(20.0f, 100.0f);
    driver->Frame();
    EXPECT_EQ(records->state, RECORDS_FLIPPING_OUT) << "a swipe to the right flips back";
    EXPECT_EQ(records->act, 0);
    driver->Release();
    Await([&] { return records->state == RECORDS_WAITING; }, "flip over", 60);

    driver->Touch(-64.0f, -58.0f);
    driver->Frame();
    EXPECT_EQ(RecordsButton(0)->state, PUSHBUTTON_LIT);
    EXPECT_EQ(records->state, RECORDS_WAITING);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(records->state, RECORDS_STARTING);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{22});
}

// Play and next act are both green pills, a lighter green while the keys highlight them, as the
// about screen's and the dialog's green buttons are.
TEST_F(TimeAttackScreens, RecordsButtonsAreGreenAndLightWhileHighlighted) {
    Boot([] { saveRAM[4] = 200; });
    OpenTimeAttack();
    RecordsScreen *records = OpenRecords(0);
    ASSERT_NE(records, nullptr);
    const int symbols = driver->TextureSlot("Data/Game/Menu/Symbols.png");
    ASSERT_GE(symbols, 0);
    // The colour of the pill a button drew last in the last frame (after a black outline, if any).
    auto bodyColour = [&](int i) {
        const float *matrix = RecordsButton(i)->matrix;
        std::vector<int> colour;
        for (const frontendtest::Quad &q : driver->Quads()) {
            const RenderState &state = renderStateList[q.state];
            if (state.matrix == matrix && state.textureId == textureList[symbols].id)
                colour = {q.v[0].r, q.v[0].g, q.v[0].b};
        }
        return colour;
    };
    const std::vector<int> green = {0x00, 0xA0, 0x48}, light = {0x00, 0xC0, 0x60};
    struct Case {
        const char *name;
        int key; // -1: none
        std::vector<int> play, next;
    };
    const Case cases[] = {
        {"play-highlighted", -1, light, green},
        {"next-act-highlighted", KEY_RIGHT, green, light},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key >= 0) driver->PressKey(c.key);
        driver->Frame();
        ASSERT_EQ(records->state, RECORDS_WAITING);
        EXPECT_EQ(bodyColour(0), c.play);
        EXPECT_EQ(bodyColour(1), c.next);
    }
}

// A run: the globals it starts with, the snapshot that brings the records back, and the time ranked
// against the act's three (strictly faster only), stored, blinking, summed into the zone and total.
TEST_F(TimeAttackScreens, RunTimeIsRankedWhenTheMenusComeBack) {
    struct Case {
        const char *name;
        int32_t result;
        int32_t times[3]; // after ranking against 5000, 6000, 7000
        int rank;
        bool online;
        int32_t others; // every other record
        bool achievement;
    };
    const Case cases[] = {
        {"faster-than-the-best", 4000, {4000, 5000, 6000}, 1, false, 60000, false},
        {"equal-to-the-best-is-second", 5000, {5000, 5000, 6000}, 2, false, 60000, false},
        {"between-second-and-third", 6500, {5000, 6000, 6500}, 3, false, 60000, false},
        {"equal-to-the-third-does-not-rank", 7000, {5000, 6000, 7000}, 0, false, 60000, false},
        {"quit-from-the-pause-menu", 1000000, {5000, 6000, 7000}, 0, false, 60000, false},
        {"online-total-in-time", 4000, {4000, 5000, 6000}, 1, true, 10000, true},
        {"online-total-too-long", 4000, {4000, 5000, 6000}, 1, true, 12000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        gameOnlineActive = c.online;
        Boot([&] {
            saveRAM[4] = 10;
            for (int k = 0; k < 25; ++k)
                for (int r = 0; r < 3; ++r) Times(k)[r] = c.others;
            Times(4)[0] = 5000;
            Times(4)[1] = 6000;
            Times(4)[2] = 7000;
        });
        OpenTimeAttack();
        RecordsScreen *records = OpenRecords(1);
        ASSERT_NE(records, nullptr);
        driver->PressKey(KEY_RIGHT);
        driver->PressKey(KEY_RIGHT); // next act, then flip to act 1 (entry 4)
        Await([&] { return records->state == RECORDS_WAITING; }, "flip over", 60);
        driver->Frame();
        ASSERT_EQ(records->act, 1);
        driver->PressKey(KEY_LEFT); // back onto play
        ASSERT_EQ(records->selection, 0);
        driver->PressKey(KEY_A);
        EXPECT_EQ(records->state, RECORDS_STARTING);
        EXPECT_EQ(RecordsButton(0)->state, PUSHBUTTON_FLASHING);
        Await([&] { return records->state == RECORDS_IN_GAME; }, "run starts", 40);

        const std::pair<const char *, int> globals[] = {
            {"options.saveSlot", 0},      {"options.gameMode", 2},      {"player.lives", 1},
            {"player.score", 0},          {"player.scoreBonus", 50000}, {"specialStage.listPos", 0},
            {"specialStage.emeralds", 0}, {"specialStage.nextZone", 0}, {"lampPostID", 0},
            {"timeAttack.result", 0}};
        for (const auto &[name, value] : globals) EXPECT_EQ(Global(name), value) << name;
        EXPECT_EQ(Global("options.stageSelectFlag"), UNSET);
        EXPECT_EQ(activeStageList, 1);
        EXPECT_EQ(stageListPosition, 4);
        EXPECT_EQ(playerMenuNum, 0);
        EXPECT_EQ(records->resultVariable, 10);
        // the snapshot holds this screen waiting for the result, and not the fade made after it
        int snapshotRecords = 0, snapshotFades = 0;
        for (int i = 0; i < objectCountBackup; ++i) {
            NativeObject *saved = &objectEntityBackup[backupEntityList[i]];
            if (saved->main == RecordsScreen_Main &&
                NativePayload<RecordsScreen>(saved)->state == RECORDS_IN_GAME)
                ++snapshotRecords;
            if (saved->main == FadeScreen_Main) ++snapshotFades;
        }
        EXPECT_EQ(snapshotRecords, 1);
        EXPECT_EQ(snapshotFades, 0);
        EXPECT_EQ(driver->Count(FadeScreen_Main), 1);

        // the fade hands over to the game; the game's end brings the snapshot back
        Await([&] { return driver->Find(QuillGameLoop_Main) != nullptr; }, "in the game", 60);
        EXPECT_EQ(driver->Find(RecordsScreen_Main), nullptr);
        driver->Frames(3);
        SetGlobalVariableByName("timeAttack.result", c.result);
        gameMode = ENGINE_ENDGAME;
        driver->TakeRequests();
        Await([&] { return Records() && Records()->state != RECORDS_IN_GAME; }, "ranked", 5);
        records = Records();
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(records->state, c.rank ? RECORDS_NEW_RECORD : RECORDS_WAITING);
        EXPECT_EQ(records->newRank, c.rank);
        const std::vector<uint8_t> file = SaveFileBytes();
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Times(4)[r], c.times[r]) << r;
            EXPECT_EQ(FileWord(file, 64 + 12 + r), c.rank ? c.times[r] : (r + 5) * 1000) << "file " << r;
        }
        EXPECT_EQ(driver->LastSounds(), c.rank ? std::vector<int>{39} : std::vector<int>{});
        const int32_t zoneSum = c.others + c.times[0] + c.others;
        const int32_t total = 24 * c.others + c.times[0];
        EXPECT_EQ(Shown(Zone(1)->time, ZONE_TEXT_SIZE), Expected(nullptr, nullptr, zoneSum, FONT_TEXT));
        EXPECT_EQ(Shown(Total()->text, LABEL_TEXT_SIZE), Expected(strTotalTime, nullptr, total, FONT_LABEL));
        bool achieved = false;
        for (const auto &request : driver->TakeRequests())
            achieved |= request.message == CALLBACK_ACHIEVEMENT;
        EXPECT_EQ(achieved, c.achievement);
        if (c.achievement) {
            EXPECT_EQ(achievementNum, 11);
        }

        if (c.rank) {
            // the new line blinks for two seconds, then the screen waits again
            int hidden = 0;
            const int frames = driver->RunUntil(
                [&] {
                    hidden += records->blinkTimer >= 0.05f;
                    return records->state == RECORDS_WAITING;
                },
                200);
            EXPECT_EQ(frames, 121);
            EXPECT_GT(hidden, 40);
            EXPECT_LT(hidden, 80);
            EXPECT_EQ(records->newRank, 0);
        }
    }
}

// Back from the records turns the strip back to the page of the zone; back again closes the screen.
TEST_F(TimeAttackScreens, BackLeavesTheRecordsAndThenTheZones) {
    Boot([] { saveRAM[4] = 200; });
    OpenTimeAttack();
    RecordsScreen *records = OpenRecords(4);
    ASSERT_NE(records, nullptr);
    NativeObject *title = records->title;
    driver->PressKey(KEY_B);
    EXPECT_EQ(records->state, RECORDS_CLOSING);
    const int frames = driver->RunUntil([&] { return screen->state == TIMEATTACK_TURNING_BACK; }, 60);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(driver->Count(RecordsScreen_Main), 0);
    for (int i = 0; i < objectCount; ++i) EXPECT_NE(&objectEntityBank[activeEntityList[i]], title);
    Await([&] { return screen->state == TIMEATTACK_PAGE2; }, "page of zone 4");
    EXPECT_EQ(menu->state, MENU_SCREEN_OPEN);
    EXPECT_FLOAT_EQ(NativePayload<CarouselButton>(menu->backButton)->x, 240.0f);
    EXPECT_EQ(screen->selection, 4);

    driver->Frame();
    driver->PressKey(KEY_B);
    EXPECT_EQ(screen->state, TIMEATTACK_CLOSING);
    EXPECT_EQ(driver->RunUntil([&] { return driver->Count(TimeAttack_Main) == 0; }, 60), 30);
    EXPECT_EQ(driver->Count(ZoneButton_Main), 0);
    EXPECT_EQ(driver->Count(SubMenuButton_Main), 0);
}

} // namespace
