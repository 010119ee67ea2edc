// The main menu driven frame by frame with scripted touches and keys: the carousel's buttons and its
// browsing by keys, taps and drags, choosing each button to its screen or host request, the account
// buttons, the back button and the exit question.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

namespace {

using frontendtest::ScreenDriver;

// The scroll value runs negative: button i is in front at scroll -i * STEP. The number is pi / 40,
// and the placement checks below use twice that as the angle between neighbouring buttons.
const float STEP = 0.07853982f; // one button of scroll

// A test runs Open before it touches the menu, since Open is what sets the menu pointer the
// helpers read through. Tests with a table call Fresh after each case, and after that the menu
// pointer still holds its old address until the next Open.
class Menu : public ::testing::Test {
  protected:
    void SetUp() override {
        Fresh();
        // A skip in SetUp keeps the test body from running, so the tests themselves need no check
        // for GL.
        if (!driver->HasGl()) GTEST_SKIP() << "no headless GL";
    }
    // A driver of its own for each case of a table: nothing of the last case's engine is left.
    void Fresh() {
        // The old driver has to be gone before the new one is built. Assigning the new one
        // straight over it would construct it first and destroy the old one afterwards, and that
        // destructor would then run on top of the new setup.
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
    }
    // The tests switch this global to controller mode by hand. Clearing it here, which happens
    // even after a failed assertion, keeps the mode from leaking into the next test.
    void TearDown() override { usePhysicalControls = 0; }

    // The menu as the title leaves it, after a frame.
    void Open(bool online = false, uint8_t language = 0) {
        // Both globals are set before the menu is started because the menu is built from them:
        // online adds the achievements button, and some languages leave the account buttons out of
        // sight.
        gameOnlineActive = online;
        gameLanguage = language;
        driver->StartAtMainMenu();
        // The menu lives in native object 0, the same index the tests read in the backup bank.
        menu = NativePayload<MenuControl>(GetNativeObject(0));
        driver->Frame();
    }
    CarouselButton *Item(int i) { return NativePayload<CarouselButton>(menu->items[i]); }
    CarouselButton *Back() { return NativePayload<CarouselButton>(menu->backButton); }
    // The index counts from 1, like the field names; a number other than 1 gives the second
    // button.
    ToviIDButton *Account(int i) {
        return NativePayload<ToviIDButton>(i == 1 ? menu->accountButton1 : menu->accountButton2);
    }
    TextLabel *Caption(int i) { return NativePayload<TextLabel>(Item(i)->caption); }
    // Turns the scroll back into a button index. The small subtraction absorbs rounding error,
    // which ceil would otherwise lift to the next button: at scroll -0.15708 the quotient is about
    // 2, less 0.001 is 1.999, and ceil gives 2. At scroll 0 it gives 0.
    int FrontIndex() { return int(std::ceil(menu->scroll / -STEP - 0.001f)); }
    // Frames until the carousel rests again (DRAG_IDLE).
    int Settle() {
        // The limit of 300 frames means a carousel that does not come to rest cannot hang the
        // test.
        return driver->RunUntil([&] { return menu->dragState == DRAG_IDLE; }, 300);
    }
    // Reduces the host requests to their message numbers, in order. Taking them also empties the
    // driver's list, so a second call reports only what came since.
    std::vector<int> Requests() {
        std::vector<int> messages;
        for (const auto &r : driver->TakeRequests()) messages.push_back(r.message);
        return messages;
    }

    std::unique_ptr<ScreenDriver> holder;
    // Borrowed from holder, which owns the driver; Fresh renews both together.
    ScreenDriver *driver = nullptr;
    MenuControl *menu = nullptr;
};

TEST_F(Menu, CarouselHoldsThreeButtonsOfflineAndFourOnline) {
    struct Case {
        bool online;
        int count;
        std::vector<NativeFunction> mains;
        // The kind belongs to the button and not to its place: options is kind 5 both as the third
        // button offline and as the fourth online.
        std::vector<uint8_t> kinds;
    };
    const Case cases[] = {
        {false, 3, {StartGameButton_Main, TimeAttackButton_Main, OptionsButton_Main}, {1, 2, 5}},
        {true,
         4,
         {StartGameButton_Main, TimeAttackButton_Main, AchievementsButton_Main, OptionsButton_Main},
         {1, 2, 3, 5}},
    };
    for (const Case &c : cases) {
        Open(c.online);
        // Fatal on a mismatch, because the loop below indexes the items and the expected lists up
        // to this count.
        ASSERT_EQ(menu->count, c.count);
        EXPECT_FLOAT_EQ(menu->scrollRange, float(c.count) * STEP);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(menu->items[i]->main, c.mains[i]) << i;
            EXPECT_EQ(menu->itemKinds[i], c.kinds[i]) << i;
        }
        // the front button stands at (0, 16, 160); the next one far right and further away
        EXPECT_FLOAT_EQ(Item(0)->x, 0.0f);
        EXPECT_FLOAT_EQ(Item(0)->y, 16.0f);
        EXPECT_FLOAT_EQ(Item(0)->z, 160.0f);
        // The angle between neighbours is 2 * STEP, about 0.157, so the second button stands about
        // 160 units to the right.
        EXPECT_NEAR(Item(1)->x, 1024 * std::sin(STEP * 2), 1e-3);
        EXPECT_EQ(driver->Count(MenuBG_Main), 1);
        EXPECT_EQ(driver->Count(BackButton_Main), 1);
        EXPECT_EQ(Back()->visible, 0);
        EXPECT_EQ(driver->Count(ToviIDButton_Main), 2);
        EXPECT_STREQ(musicTracks[0].fileName, "Data/Music/MainMenu.ogg");
        EXPECT_EQ(musicTracks[0].loopPoint, 106596u);
        // the snapshot a finished game comes back to: the browsing menu with every widget
        EXPECT_EQ(objectCountBackup, objectCount);
        EXPECT_EQ(NativePayload<MenuControl>(&objectEntityBackup[0])->state, MENU_BROWSING);
        Fresh();
    }
}

TEST_F(Menu, KeysStepThroughTheButtonsWithinTheEnds) {
    Open();
    usePhysicalControls = 1;
    driver->PressKey(KEY_LEFT); // at the first button: nothing
    EXPECT_TRUE(driver->LastSounds().empty());
    // The key had nowhere to move to, yet the ring still shows, because it follows controller mode
    // and not movement. Only the green part is compared: 192 when ringed, 255 when plain.
    EXPECT_EQ(Item(0)->ringG, 192) << "the orange ring marks the button the keys act on";
    EXPECT_EQ(Item(1)->ringG, 255);
    for (int step = 1; step <= 2; ++step) {
        driver->PressKey(KEY_RIGHT);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{21});
        EXPECT_EQ(menu->position, step);
        // More than five frames shows that the carousel glides to the next button and does not
        // jump there.
        EXPECT_GT(Settle(), 5);
        EXPECT_FLOAT_EQ(menu->scroll, -STEP * float(step));
        EXPECT_EQ(Item(step)->ringG, 192);
        EXPECT_NEAR(Item(step)->x, 0.0f, 1e-3);
    }
    driver->PressKey(KEY_RIGHT); // at the last button: nothing
    EXPECT_TRUE(driver->LastSounds().empty());
    EXPECT_EQ(menu->dragState, DRAG_IDLE);
    driver->PressKey(KEY_LEFT);
    EXPECT_EQ(menu->position, 1);
    Settle();
    EXPECT_FLOAT_EQ(menu->scroll, -STEP);

    // a touch leaves controller mode and clears the rings
    driver->Touch(150.0f, -100.0f);
    driver->Frame();
    EXPECT_EQ(usePhysicalControls, 0);
    EXPECT_EQ(Item(1)->ringG, 255);
}

// Each button chosen by key: its screen opens (or the host is asked), with the menu's states at their
// times.
TEST_F(Menu, EachButtonReachesItsScreenOrHostRequest) {
    struct Case {
        const char *name;
        int position;
        NativeFunction screen; // null: the host request instead
        int request;
    };
    const Case cases[] = {
        {"start-game-opens-save-select", 0, SaveSelect_Main, 0},
        {"time-attack-opens-time-attack", 1, TimeAttack_Main, 0},
        {"achievements-asks-the-host", 2, nullptr, CALLBACK_ACHIEVEMENT_LIST},
        {"options-open-the-help-and-options-menu", 3, OptionsMenu_Main, 0},
    };
    for (const Case &c : cases) {
        // Online, so that the achievements button exists and the positions 0 to 3 of the table
        // match the carousel.
        Open(true);
        usePhysicalControls = 1;
        for (int i = 0; i < c.position; ++i) {
            driver->PressKey(KEY_RIGHT);
            // Each step is left to finish, so the next key press meets a carousel at rest.
            Settle();
        }
        driver->PressKey(KEY_START);
        EXPECT_EQ(menu->state, MENU_CHOSEN) << c.name;
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{22}) << c.name;
        EXPECT_EQ(Caption(c.position)->state, LABEL_FAST_BLINK) << c.name << ": the caption blinks fast";
        // the snapshot was taken as the button was chosen, with the menu still browsing
        EXPECT_EQ(NativePayload<MenuControl>(&objectEntityBackup[0])->position, c.position) << c.name;
        EXPECT_EQ(NativePayload<MenuControl>(&objectEntityBackup[0])->state, MENU_BROWSING) << c.name;

        // The chosen state lasts about 30 frames; the bounds leave one frame either way for how
        // the driver counts.
        int frames = driver->RunUntil([&] { return menu->state != MENU_CHOSEN; }, 100);
        EXPECT_GE(frames, 29) << c.name;
        EXPECT_LE(frames, 31) << c.name;
        // A host request opens no screen, so the menu goes straight back to browsing and the
        // caption stops blinking and stays shown.
        if (!c.screen) {
            EXPECT_EQ(menu->state, MENU_BROWSING) << c.name;
            EXPECT_EQ(Requests(), std::vector<int>{c.request}) << c.name;
            EXPECT_EQ(Caption(c.position)->state, LABEL_SHOWN) << c.name;
        } else {
            EXPECT_EQ(menu->state, MENU_OPENING) << c.name;
            EXPECT_EQ(driver->Count(c.screen), 1) << c.name;
            EXPECT_EQ(Back()->visible, 1) << c.name;
            EXPECT_EQ(Caption(c.position)->state, LABEL_HIDDEN) << c.name;
            EXPECT_TRUE(Requests().empty()) << c.name;
            frames = driver->RunUntil([&] { return menu->state != MENU_OPENING; }, 200);
            EXPECT_GE(frames, 89) << c.name;
            EXPECT_LE(frames, 91) << c.name;
            EXPECT_EQ(menu->state, MENU_SCREEN_OPEN) << c.name;
            // the chosen button at the top right, the back button in front, the others hidden
            CarouselButton *front = Item(c.position);
            // a second of easing at rate 16 covers all but 2 % of the way
            EXPECT_NEAR(front->x, 112.0f, 112.0f * 0.025f) << c.name;
            // Each tolerance is 2.5 % of the distance travelled, not of the end value: y goes from
            // 16 to 64, which is 48 units and allows 1.2, and z from 160 to 200, which is 40 units
            // and allows 1.
            EXPECT_NEAR(front->y, 64.0f, 48.0f * 0.025f) << c.name;
            EXPECT_NEAR(front->z, 200.0f, 40.0f * 0.025f) << c.name;
            EXPECT_NEAR(Back()->z, 320.0f, 320.0f * 0.025f) << c.name;
            for (int i = 0; i < menu->count; ++i)
                EXPECT_EQ(Item(i)->visible, i == c.position) << c.name << " " << i;
            // Compared with at most 0, so a fade whose last step goes below zero passes too.
            EXPECT_LE(Account(1)->alpha, 0) << c.name;
        }
        Fresh();
    }
}

TEST_F(Menu, BackButtonAndBKeyCloseTheScreenAndTheCarouselReturns) {
    for (bool byTouch : {true, false}) {
        // The first button is in front after opening, so the A key below opens the save list
        // without any browsing.
        Open();
        usePhysicalControls = 1;
        driver->PressKey(KEY_A);
        driver->RunUntil([&] { return menu->state == MENU_SCREEN_OPEN; }, 200);
        ASSERT_EQ(menu->state, MENU_SCREEN_OPEN);
        if (byTouch) {
            driver->Touch(60.0f, -100.0f); // outside the back button
            driver->Frame();
            EXPECT_EQ(Back()->ringG, 255);
            driver->Touch(122.0f, -80.0f);
            driver->Frame();
            EXPECT_EQ(Back()->ringG, 192);
            EXPECT_EQ(menu->state, MENU_SCREEN_OPEN) << "nothing before the release";
            driver->Release();
            driver->Frame();
        } else {
            // With a screen open the B key closes it; while browsing, the same key asks whether to
            // leave.
            driver->PressKey(KEY_B);
        }
        EXPECT_EQ(menu->state, MENU_CLOSING);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{23});
        EXPECT_EQ(Back()->ringG, 255);
        // Closing takes about 60 frames, shorter than the 90 of opening.
        int frames = driver->RunUntil([&] { return menu->state == MENU_BROWSING; }, 200);
        EXPECT_GE(frames, 59);
        EXPECT_LE(frames, 61);
        // The button is still easing home when browsing resumes, hence the loose tolerance. Two
        // frames later the second button is expected exactly on its carousel place, at a depth of
        // about 166.
        EXPECT_NEAR(Item(0)->x, 0.0f, 0.5f);
        EXPECT_NEAR(Item(0)->z, 160.0f, 0.5f);
        EXPECT_EQ(Caption(0)->state, LABEL_SHOWN);
        EXPECT_LT(Back()->z, 20.0f);
        driver->Frames(2);
        EXPECT_FLOAT_EQ(Item(1)->z, 672.0f - 512.0f * std::cos(2 * STEP)) << "placed on the carousel again";
        Fresh();
    }
}

// Taps and drags, and where the carousel settles afterwards (front index).
TEST_F(Menu, TapsAndDragsMoveAtLeastOneButtonAndStayWithinTheEnds) {
    // Equal ends make a tap, as the touch is then released where it began.
    struct Move {
        float fromX, toX; // a touch that moves in steps of 10 units, then is released
    };
    struct Case {
        const char *name;
        int start;
        Move move;
        int expected;
    };
    const Case cases[] = {
        {"tap-left-of-centre-on-the-first-stays", 0, {-150, -150}, 0},
        {"tap-right-of-centre-moves-forward-one", 0, {150, 150}, 1},
        {"tap-left-of-centre-moves-back-one", 2, {-150, -150}, 1},
        {"tap-right-of-centre-on-the-last-stays", 2, {150, 150}, 2},
        {"short-drag-left-moves-forward-one", 0, {100, 60}, 1},
        {"short-drag-right-moves-back-one", 1, {-100, -60}, 0},
        {"drag-far-past-the-last-snaps-to-the-last", 0, {200, -200}, 2},
        {"drag-far-before-the-first-snaps-to-the-first", 2, {-200, 200}, 0},
    };
    for (const Case &c : cases) {
        Open();
        // Scroll and target are set together so that the carousel begins at rest on the start
        // button; for start 2 both become about -0.157.
        menu->scroll = menu->target = -STEP * float(c.start);
        driver->Frame();
        const float direction = c.move.toX < c.move.fromX ? -10.0f : 10.0f;
        float x = c.move.fromX;
        driver->Touch(x, -100.0f);
        driver->Frame();
        // The exact float comparison ends because the table's coordinates are whole multiples of
        // 10, which floats hold exactly: 100 to 60 takes four steps. Ends that differ by something
        // other than a multiple of 10 would loop forever.
        while (x != c.move.toX) {
            x += direction;
            driver->Touch(x, -100.0f);
            driver->Frame();
        }
        driver->Release();
        EXPECT_GT(Settle(), 0) << c.name;
        EXPECT_NEAR(menu->scroll, -STEP * float(c.expected), 1e-5) << c.name;
        EXPECT_EQ(FrontIndex(), c.expected) << c.name;
        EXPECT_EQ(menu->state, MENU_BROWSING) << c.name;
        Fresh();
    }
}

TEST_F(Menu, TouchingTheFrontButtonChoosesItUnlessTheTouchMoves) {
    Open();
    driver->Touch(10.0f, 20.0f);
    driver->Frame();
    EXPECT_EQ(menu->dragState, DRAG_HOLDING);
    EXPECT_EQ(Item(0)->ringG, 192);
    EXPECT_EQ(objectCountBackup, objectCount) << "the snapshot is taken as the touch begins";
    driver->Touch(10.0f, 80.0f); // off the button but not sideways: no drag
    driver->Frame();
    EXPECT_EQ(Item(0)->ringG, 255);
    EXPECT_EQ(menu->dragState, DRAG_HOLDING);
    driver->Touch(12.0f, 20.0f);
    driver->Frame();
    // The touch has come back onto the button only 2 units sideways of where it began, within the
    // 8 allowed, so the release still counts as a choice.
    driver->Release();
    driver->Frame();
    EXPECT_EQ(menu->state, MENU_CHOSEN);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{22});
    EXPECT_EQ(Item(0)->ringG, 255);

    Fresh();
    Open();
    driver->Touch(10.0f, 20.0f);
    driver->Frame();
    driver->Touch(30.0f, 20.0f); // more than 8 units: a drag
    driver->Frame();
    EXPECT_EQ(menu->dragState, DRAG_MOVING);
    EXPECT_EQ(Item(0)->ringG, 255);
    driver->Release();
    Settle();
    EXPECT_EQ(menu->state, MENU_BROWSING) << "a drag never chooses";
}

TEST_F(Menu, AccountButtonsFadeInAndSendTheirRequestsOnRelease) {
    Open();
    EXPECT_EQ(Account(1)->alpha, 8);
    EXPECT_FLOAT_EQ(Account(1)->x, SCREEN_XCENTER_F - 72.0f);
    EXPECT_FLOAT_EQ(Account(2)->x, SCREEN_XCENTER_F - 32.0f);
    EXPECT_EQ(Account(2)->sourceX, 128);
    // The alpha is 8 after the first frame; at that rate 256 takes 32 frames, so 40 leave some
    // room.
    driver->Frames(40);
    EXPECT_EQ(Account(1)->alpha, 256);
    struct Case {
        int button;
        int request;
    };
    for (const Case &c : {Case{1, CALLBACK_ACCOUNT_FIRST}, Case{2, CALLBACK_ACCOUNT_SECOND}}) {
        ToviIDButton *button = Account(c.button);
        driver->Touch(button->x + 10.0f, button->y - 10.0f);
        driver->Frame();
        EXPECT_EQ(button->pressed, 1);
        // The list was emptied by the previous pass, so a request found here could only come from
        // this touch.
        EXPECT_TRUE(Requests().empty()) << "nothing while touching";
        driver->Release();
        driver->Frame();
        EXPECT_EQ(button->pressed, 0);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{22});
        EXPECT_EQ(Requests(), std::vector<int>{c.request});
    }
}

TEST_F(Menu, AccountButtonsNeverAppearInTheEastAsianLanguages) {
    for (uint8_t language : {5, 8, 9, 10}) {
        Open(false, language);
        driver->Frames(40);
        // The object exists in these languages too and keeps its position, so the touch below can
        // aim at the place where the button would be.
        EXPECT_EQ(Account(1)->alpha, 0) << int(language);
        driver->Touch(Account(1)->x, Account(1)->y);
        driver->Frame();
        EXPECT_EQ(Account(1)->pressed, 0) << int(language);
        EXPECT_EQ(menu->dragState, DRAG_MOVING) << int(language) << ": the touch starts a drag instead";
        // The account buttons send their request on release, so the check for no requests has to
        // come after it.
        driver->Release();
        Settle();
        EXPECT_TRUE(Requests().empty()) << int(language);
        Fresh();
    }
}

TEST_F(Menu, BackKeyAsksWhetherToLeaveAndTheAnswerIsRespected) {
    for (bool yes : {true, false}) {
        Open();
        driver->PressKey(KEY_B);
        EXPECT_EQ(menu->state, MENU_EXIT_QUESTION);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{40});
        // Fatal when there is no dialog, as the next line reads through the menu's pointer to it.
        ASSERT_EQ(driver->Count(DialogPanel_Main), 1);
        DialogPanel *dialog = NativePayload<DialogPanel>(menu->dialog);
        EXPECT_GT(GetTextWidth(dialog->message, FONT_TEXT, 1.0f), 0.0f) << "the exit question's text";
        // The answer is given only once the dialog is waiting for input; the limit ends the wait
        // if that state does not come.
        driver->RunUntil([&] { return dialog->state == DIALOG_WAITING; }, 60);
        usePhysicalControls = 1;
        // The dialog starts on yes, so a single step right selects no.
        if (!yes) driver->PressKey(KEY_RIGHT);
        driver->PressKey(KEY_A);
        driver->RunUntil([&] { return menu->state == MENU_BROWSING; }, 100);
        EXPECT_EQ(menu->state, MENU_BROWSING);
        EXPECT_EQ(menu->dialogCooldown, 50);
        // Yes only asks the host to quit. The menu itself returns to browsing after either answer,
        // with the same cooldown.
        EXPECT_EQ(Requests(), yes ? std::vector<int>{CALLBACK_QUIT} : std::vector<int>{});
        // the back key is ignored for 50 frames after the answer
        usePhysicalControls = 0;
        // The press after these 48 frames still falls within the cooldown of 50; three more frames
        // carry the next press past its end.
        driver->Frames(48);
        driver->PressKey(KEY_B);
        EXPECT_EQ(menu->state, MENU_BROWSING);
        driver->Frames(3);
        driver->PressKey(KEY_B);
        EXPECT_EQ(menu->state, MENU_EXIT_QUESTION);
        Fresh();
    }
}

TEST_F(Menu, HeldBySubScreenIgnoresInput) {
    Open();
    // Set by hand, so the state is tested without a sub-screen. While browsing, the B key would
    // open the exit question and the tap right of centre would move the carousel forward by one
    // button.
    menu->state = MENU_HELD;
    driver->PressKey(KEY_B);
    driver->Tap(150.0f, -100.0f);
    driver->Frames(30);
    EXPECT_EQ(menu->state, MENU_HELD);
    EXPECT_FLOAT_EQ(menu->scroll, 0.0f);
    EXPECT_EQ(driver->Count(DialogPanel_Main), 0);
}

} // namespace
