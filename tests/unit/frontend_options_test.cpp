// The help-and-options menu and its panel screens driven frame by frame from the main menu with
// scripted keys and touches: choosing each screen and coming back, the column turning away, the
// instructions' pages and scrolling, the about screen's host requests and the endless staff credits.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

namespace {

using frontendtest::ScreenDriver;

const float ROW_Y[4] = {48.0f, 18.0f, -12.0f, -42.0f};
const float DEG16 = 16.0f * 0.017453292f;

class Options : public ::testing::Test {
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

    // The main menu with the options button chosen by keys; runs until the column can be used.
    void OpenOptions() {
        driver->StartAtMainMenu();
        control = NativePayload<MenuControl>(GetNativeObject(0));
        driver->Frame();
        usePhysicalControls = 1;
        for (int i = 0; i < 2; ++i) {
            driver->PressKey(KEY_RIGHT);
            driver->RunUntil([&] { return control->dragState == DRAG_IDLE; }, 300);
        }
        driver->PressKey(KEY_A);
        ASSERT_GT(driver->RunUntil([&] { return driver->Find(OptionsMenu_Main) != nullptr; }, 100), 0);
        object = driver->Find(OptionsMenu_Main);
        menu = NativePayload<OptionsMenu>(object);
        // the carousel reads the keys for the column once it shows the screen as open
        ASSERT_GT(
            driver->RunUntil(
                [&] { return menu->state == OPTIONS_CHOOSING && control->state == MENU_SCREEN_OPEN; }, 200),
            0);
        driver->Frame(); // the carousel sees the A that chose it released
    }
    SubMenuButton *Button(int i) { return NativePayload<SubMenuButton>(menu->buttons[i]); }
    CarouselButton *Back() { return NativePayload<CarouselButton>(control->backButton); }

    // Chooses row by keys and runs until the chosen screen is open.
    void OpenScreen(int row) {
        usePhysicalControls = 1;
        for (int i = 0; i < row; ++i) driver->PressKey(KEY_DOWN);
        driver->PressKey(KEY_A);
        ASSERT_GT(driver->RunUntil([&] { return menu->state == OPTIONS_SCREEN_OPEN; }, 200), 0);
    }

    std::unique_ptr<ScreenDriver> holder;
    ScreenDriver *driver = nullptr;
    MenuControl *control = nullptr;
    NativeObject *object = nullptr;
    OptionsMenu *menu = nullptr;
};

// Each row opens its screen with the column as owner; the screen waits after its opening, B closes
// it, and the column turns back and hands the carousel back.
TEST_F(Options, EachRowOpensItsScreenAndBClosesIt) {
    struct Case {
        const char *name;
        NativeFunction screen;
        int openingFrames;    // from creation to the waiting state
        int32_t waitingState; // the screen's state once it is open
    };
    const Case cases[] = {
        {"instructions", InstructionsScreen_Main, 61, INSTRUCTIONS_READING},
        {"settings", SettingsScreen_Main, 30, SETTINGS_MAIN_PAGE},
        {"about", AboutScreen_Main, 30, ABOUT_WAITING},
        {"staff-credits", StaffCredits_Main, 30, CREDITS_RUNNING},
    };
    for (int row = 0; row < 4; ++row) {
        const Case &c = cases[row];
        Fresh();
        OpenOptions();
        EXPECT_EQ(control->state, MENU_SCREEN_OPEN) << c.name;
        OpenScreen(row);
        NativeObject *screen = driver->Find(c.screen);
        ASSERT_NE(screen, nullptr) << c.name;
        EXPECT_EQ(ObjectState(menu->menuControl), MENU_HELD) << c.name << ": the carousel is held";
        NativeObject *recorded[4] = {menu->instructions, menu->settings, menu->about, menu->credits};
        EXPECT_EQ(recorded[row], screen) << c.name;
        NativeObject *owner = row == 0   ? NativePayload<InstructionsScreen>(screen)->owner
                              : row == 1 ? NativePayload<SettingsScreen>(screen)->owner
                              : row == 2 ? NativePayload<AboutScreen>(screen)->owner
                                         : NativePayload<StaffCredits>(screen)->owner;
        EXPECT_EQ(owner, object) << c.name;
        if (row == 1) {
            EXPECT_EQ(NativePayload<SettingsScreen>(screen)->fromPause, 0) << c.name;
        }

        const int frames = driver->RunUntil([&] { return ObjectState(screen) == c.waitingState; }, 200);
        EXPECT_EQ(frames, c.openingFrames - 1) << c.name << ": the creation frame ran the first step";

        driver->PressKey(KEY_B);
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{23}) << c.name;
        ASSERT_GT(driver->RunUntil([&] { return menu->state == OPTIONS_TURNING_BACK; }, 100), 0) << c.name;
        EXPECT_EQ(driver->Find(c.screen), nullptr) << c.name;
        EXPECT_EQ(driver->Count(PushButton_Main), 0) << c.name << ": the screen's buttons are gone";
        EXPECT_EQ(driver->Count(CreditText_Main), 0) << c.name;
        ASSERT_GT(driver->RunUntil([&] { return menu->state == OPTIONS_CHOOSING; }, 200), 0) << c.name;
        EXPECT_EQ(control->state, MENU_SCREEN_OPEN) << c.name << ": the carousel is released";
        EXPECT_FLOAT_EQ(Back()->x, 240.0f) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(menu->buttonAngle[i], DEG16) << c.name << " " << i;
    }
}

// The buttons turn away one after another from the top: each moves only once its speed, falling
// 0.005 a frame from 0.02 x (row + 1), is below zero.
TEST_F(Options, ColumnTurnsAwayOneButtonAfterAnother) {
    OpenOptions();
    usePhysicalControls = 1;
    driver->PressKey(KEY_A);
    ASSERT_GT(driver->RunUntil([&] { return menu->state == OPTIONS_TURNING_AWAY; }, 100), 0);
    int firstTurn[4] = {0, 0, 0, 0};
    for (int frame = 1; frame <= 200 && menu->state == OPTIONS_TURNING_AWAY; ++frame) {
        for (int i = 0; i < 4; ++i)
            if (!firstTurn[i] && menu->buttonAngle[i] < DEG16) firstTurn[i] = frame - 1;
        driver->Frame();
    }
    // firstTurn counts the turning frames run before the button moved for the first time
    EXPECT_EQ(firstTurn[0], 5);
    EXPECT_EQ(firstTurn[1], 9);
    EXPECT_EQ(firstTurn[2], 13);
    EXPECT_EQ(firstTurn[3], 17);
    EXPECT_EQ(menu->state, OPTIONS_SCREEN_OPEN);
    EXPECT_LE(menu->buttonAngle[3], -90.0f * 0.017453292f);
    EXPECT_NE(driver->Find(InstructionsScreen_Main), nullptr);
}

// Touch mode: a finger lights the row under it and lifting it chooses that row; a touch between rows
// chooses nothing; holding a direction switches to the keys with the first row selected.
TEST_F(Options, TouchesLightAndChooseRows) {
    OpenOptions();
    usePhysicalControls = 0;
    driver->Touch(-64.0f, ROW_Y[2]);
    driver->Frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Button(i)->b, i == 2 ? 0 : 255) << i;
    driver->Touch(-64.0f, ROW_Y[2] + 15.0f); // between the rows
    driver->Frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Button(i)->b, 255) << i;
    driver->Release();
    driver->Frame();
    EXPECT_EQ(menu->state, OPTIONS_CHOOSING);

    driver->Touch(-64.0f, ROW_Y[2]);
    driver->Frame();
    driver->Release();
    driver->Frame();
    EXPECT_EQ(menu->state, OPTIONS_CHOSEN);
    EXPECT_EQ(menu->selection, 2);
    EXPECT_EQ(Button(2)->state, SUBMENU_FLASHING) << "the chosen button flashes";
    ASSERT_GT(driver->RunUntil([&] { return menu->state == OPTIONS_SCREEN_OPEN; }, 200), 0);
    EXPECT_NE(driver->Find(AboutScreen_Main), nullptr);

    // from the keys to touches and back: a touch leaves controller mode, a held direction returns
    Fresh();
    OpenOptions();
    driver->Touch(150.0f, 80.0f); // clear of the rows and of the carousel's back button
    driver->Frame();
    EXPECT_EQ(usePhysicalControls, 0);
    driver->Frame();
    driver->Release();
    driver->Frame();
    EXPECT_EQ(menu->state, OPTIONS_CHOOSING) << "a touch outside the rows chooses nothing";
    menu->selection = 3;
    driver->Key(KEY_DOWN, true);
    driver->Frame();
    EXPECT_EQ(usePhysicalControls, 1);
    EXPECT_EQ(menu->selection, 0);
}

// The carousel's back key closes the column: it flies out and removes itself and its widgets.
TEST_F(Options, CarouselBackClosesTheColumn) {
    OpenOptions();
    const int labels = driver->Count(TextLabel_Main);
    driver->PressKey(KEY_B);
    EXPECT_EQ(control->state, MENU_CLOSING);
    EXPECT_EQ(menu->state, OPTIONS_CLOSING) << "the column sees the carousel closing in the same frame";
    const int frames = driver->RunUntil([&] { return driver->Find(OptionsMenu_Main) == nullptr; }, 100);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(driver->Count(SubMenuButton_Main), 0);
    EXPECT_EQ(driver->Count(TextLabel_Main), labels - 1);
}

// ---- instructions ----

// A help text of lines lines, each "Line n".
std::vector<std::u16string> HelpLines(int lines) {
    std::vector<std::u16string> text;
    for (int i = 0; i < lines; ++i) {
        std::string line = "Line " + std::to_string(i);
        text.push_back(std::u16string(line.begin(), line.end()));
    }
    return text;
}

class Instructions : public Options {
  protected:
    // Page 1 of 60 lines (taller than the panel), the others one line.
    void OpenInstructions() {
        std::vector<frontendtest::StringEntry> strings = frontendtest::DefaultStrings();
        for (auto &entry : strings)
            if (entry.key == "HelpText1") entry.lines = HelpLines(60);
        driver->Files().Write("Data/Game/StringList.txt", frontendtest::StringListFile(strings));
        OpenOptions();
        OpenScreen(0);
        screenObject = driver->Find(InstructionsScreen_Main);
        screen = NativePayload<InstructionsScreen>(screenObject);
        ASSERT_GT(driver->RunUntil([&] { return screen->state == INSTRUCTIONS_READING; }, 100), 0);
    }
    std::vector<uint16_t> Label(const char *text) {
        std::vector<uint16_t> glyphs(PAGE_LABEL_SIZE);
        SetStringToFont8N(glyphs.data(), text, FONT_TEXT, PAGE_LABEL_SIZE);
        return glyphs;
    }
    std::vector<uint16_t> PageLabel() {
        return std::vector<uint16_t>(screen->pageLabel, screen->pageLabel + PAGE_LABEL_SIZE);
    }

    NativeObject *screenObject = nullptr;
    InstructionsScreen *screen = nullptr;
};

// Left and right turn the page with wrapping; the content is replaced only when the flip has turned
// the panel edge-on, and the panel is back at rest after the whole turn.
TEST_F(Instructions, KeysTurnPagesWithWrapping) {
    struct Case {
        const char *name;
        int key;
        int page;
        const char *label;
    };
    const Case cases[] = {
        {"right-to-the-next-page", KEY_RIGHT, 1, "2 / 5"},
        {"left-wraps-to-the-last-page", KEY_LEFT, 4, "5 / 5"},
    };
    for (const Case &c : cases) {
        Fresh();
        OpenInstructions();
        EXPECT_EQ(PageLabel(), Label("1 / 5")) << c.name;
        usePhysicalControls = 1;
        driver->PressKey(c.key);
        EXPECT_EQ(screen->state, INSTRUCTIONS_FLIPPING_OUT) << c.name;
        EXPECT_EQ(screen->page, c.page) << c.name;
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{21}) << c.name;
        // 10 per second: past a quarter turn on the tenth frame
        driver->Frames(9);
        EXPECT_EQ(screen->shownPage, 0) << c.name;
        driver->Frame();
        EXPECT_EQ(screen->state, INSTRUCTIONS_FLIPPING_IN) << c.name;
        EXPECT_EQ(screen->shownPage, c.page) << c.name;
        EXPECT_EQ(PageLabel(), Label(c.label)) << c.name;
        EXPECT_FLOAT_EQ(screen->textY, 68.0f) << c.name;
        EXPECT_EQ(driver->RunUntil([&] { return screen->state == INSTRUCTIONS_READING; }, 100), 10) << c.name;
        EXPECT_FLOAT_EQ(screen->flipAngle, 0.0f) << c.name;
    }
}

// Scrolling with keys and drags only works on a page taller than the panel, and keeps the text
// between its start (68) and its limit.
TEST_F(Instructions, TextScrollsOnlyWhenTallerThanThePanel) {
    OpenInstructions();
    const float limit = 60 * frontendtest::FONT_LINE_HEIGHT * 0.14f - 152.0f + 68.0f;
    EXPECT_FLOAT_EQ(screen->textYLimit, limit);

    usePhysicalControls = 1;
    driver->Key(KEY_DOWN, true);
    driver->Frames(5);
    EXPECT_FLOAT_EQ(screen->textY, 78.0f);
    driver->Frames(100);
    EXPECT_FLOAT_EQ(screen->textY, limit);
    driver->Key(KEY_DOWN, false);
    driver->Key(KEY_UP, true);
    driver->Frames(100);
    EXPECT_FLOAT_EQ(screen->textY, 68.0f);
    driver->Key(KEY_UP, false);

    // a drag moves the text with the finger (from the second dragged frame)
    usePhysicalControls = 0;
    driver->Touch(0.0f, -20.0f);
    driver->Frame();
    for (int i = 1; i <= 4; ++i) {
        driver->Touch(0.0f, -20.0f + 5.0f * float(i));
        driver->Frame();
    }
    EXPECT_EQ(screen->scrollState, SCROLL_DRAGGING);
    EXPECT_FLOAT_EQ(screen->textY, 83.0f);
    driver->Release();
    driver->RunUntil([&] { return screen->scrollState == SCROLL_IDLE; }, 300);
    EXPECT_FLOAT_EQ(screen->textY, limit) << "the glide ran past the end and settled back to the limit";

    // the next page is one line: nothing moves it
    usePhysicalControls = 1;
    driver->PressKey(KEY_RIGHT);
    driver->RunUntil([&] { return screen->state == INSTRUCTIONS_READING; }, 100);
    EXPECT_LT(screen->textYLimit, 68.0f);
    driver->Key(KEY_DOWN, true);
    driver->Frames(5);
    driver->Key(KEY_DOWN, false);
    EXPECT_FLOAT_EQ(screen->textY, 68.0f);
    usePhysicalControls = 0;
    driver->Touch(0.0f, -20.0f);
    driver->Frame();
    driver->Touch(0.0f, 0.0f);
    driver->Frame();
    driver->Touch(0.0f, 20.0f);
    driver->Frame();
    EXPECT_EQ(screen->scrollState, SCROLL_IDLE);
    EXPECT_FLOAT_EQ(screen->textY, 68.0f);
}

// A flick down beyond the start of the text glides on, then settles back to exactly 68.
TEST_F(Instructions, FlickBeyondTheStartSettlesBack) {
    OpenInstructions();
    usePhysicalControls = 0;
    for (int i = 0; i < 4; ++i) {
        driver->Touch(0.0f, 40.0f - 12.0f * float(i));
        driver->Frame();
    }
    EXPECT_LT(screen->textY, 68.0f);
    driver->Release();
    driver->Frame();
    EXPECT_EQ(screen->scrollState, SCROLL_GLIDING);
    ASSERT_GT(driver->RunUntil([&] { return screen->scrollState == SCROLL_SETTLING; }, 100), 0);
    EXPECT_FLOAT_EQ(screen->dragOffset, 68.0f);
    ASSERT_GT(driver->RunUntil([&] { return screen->scrollState == SCROLL_IDLE; }, 300), 0);
    EXPECT_FLOAT_EQ(screen->textY, 68.0f);
}

// Swipes and the arrows turn pages in touch mode; the back button closes the screen.
TEST_F(Instructions, SwipesArrowsAndBackButton) {
    struct Case {
        const char *name;
        std::vector<std::pair<float, float>> path; // touch positions, one a frame, then released
        int state;                                 // after the release frame
        int page;
    };
    const Case cases[] = {
        {"swipe-left-turns-forwards", {{40, 0}, {30, 0}, {20, 0}}, INSTRUCTIONS_FLIPPING_OUT, 1},
        {"swipe-right-turns-backwards", {{-40, 0}, {-30, 0}, {-20, 0}}, INSTRUCTIONS_FLIPPING_OUT, 4},
        {"short-swipe-does-nothing", {{40, 0}, {30, 0}, {26, 0}}, INSTRUCTIONS_READING, 0},
        {"right-arrow", {{162, 0}}, INSTRUCTIONS_FLIPPING_OUT, 1},
        {"left-arrow", {{-162, 0}}, INSTRUCTIONS_FLIPPING_OUT, 4},
        {"back-button", {{128, -92}}, INSTRUCTIONS_CLOSING, 0},
    };
    for (const Case &c : cases) {
        Fresh();
        OpenInstructions();
        usePhysicalControls = 0;
        for (auto [x, y] : c.path) {
            driver->Touch(x, y);
            driver->Frame();
        }
        driver->Release();
        driver->Frame();
        EXPECT_EQ(screen->state, c.state) << c.name;
        EXPECT_EQ(screen->page, c.page) << c.name;
    }
}

// ---- about ----

class About : public Options {
  protected:
    void OpenAbout() {
        OpenOptions();
        OpenScreen(2);
        screen = NativePayload<AboutScreen>(driver->Find(AboutScreen_Main));
        ASSERT_GT(driver->RunUntil([&] { return screen->state == ABOUT_WAITING; }, 100), 0);
    }
    PushButton *Button(int i) { return NativePayload<PushButton>(screen->buttons[i]); }
    AboutScreen *screen = nullptr;
};

TEST_F(About, ButtonsShareTheLongerCaptionsWidth) {
    OpenAbout();
    // "Privacy" is longer than "Terms"
    const float longer =
        float(std::string("Privacy").size()) * frontendtest::FONT_ADVANCE[1] * 0.175f * 0.375f;
    EXPECT_FLOAT_EQ(Button(0)->halfWidth, longer);
    EXPECT_FLOAT_EQ(Button(1)->halfWidth, longer);
    EXPECT_LT(Button(1)->textOffsetX, longer) << "the shorter caption stays centred";
}

// The chosen button flashes for half a second; then the host is asked for its text.
TEST_F(About, ChosenButtonAsksTheHostAfterItsFlash) {
    struct Case {
        const char *name;
        bool keys;
        int button;
        int request;
    };
    const Case cases[] = {
        {"privacy-by-touch", false, 0, CALLBACK_PRIVACY},
        {"terms-by-touch", false, 1, CALLBACK_TERMS},
        {"privacy-by-keys", true, 0, CALLBACK_PRIVACY},
        {"terms-by-keys", true, 1, CALLBACK_TERMS},
    };
    for (const Case &c : cases) {
        Fresh();
        OpenAbout();
        driver->TakeRequests();
        if (c.keys) {
            usePhysicalControls = 1;
            if (c.button == 1) driver->PressKey(KEY_DOWN);
            driver->Frame();
            EXPECT_EQ(Button(c.button)->state, PUSHBUTTON_LIT) << c.name;
            EXPECT_EQ(Button(1 - c.button)->state, PUSHBUTTON_IDLE) << c.name;
            driver->PressKey(KEY_A);
        } else {
            usePhysicalControls = 0;
            driver->Touch(64.0f, c.button == 0 ? -32.0f : -64.0f);
            driver->Frame();
            EXPECT_EQ(Button(c.button)->state, PUSHBUTTON_LIT) << c.name;
            driver->Release();
            driver->Frame();
        }
        EXPECT_EQ(screen->state, ABOUT_CHOSEN) << c.name;
        EXPECT_EQ(driver->LastSounds(), std::vector<int>{22}) << c.name;
        const int frames = driver->RunUntil([&] { return screen->state == ABOUT_WAITING; }, 100);
        EXPECT_EQ(frames, 30) << c.name;
        auto requests = driver->TakeRequests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].message, c.request) << c.name;
    }
}

// ---- staff credits ----

class Credits : public Options {
  protected:
    void OpenCredits() {
        OpenOptions();
        OpenScreen(3);
        screen = NativePayload<StaffCredits>(driver->Find(StaffCredits_Main));
    }
    CreditText *Line(int i) { return NativePayload<CreditText>(screen->lines[i]); }
    StaffCredits *screen = nullptr;
};

// Sixteen lines from the first sixteen credits, each below the last by its advance, in its style.
TEST_F(Credits, LinesTakeTheirCreditsStyleAndPlace) {
    OpenCredits();
    ASSERT_GE(creditsListSize, 17);
    EXPECT_EQ(screen->nextCredit, 16);
    EXPECT_EQ(screen->lowestLine, 15);
    // line 0 is the logos: type 3; 1, 2, 3, 4 are a job (orange), two names and a note
    EXPECT_EQ(Line(0)->state, CREDIT_LOGOS);
    struct Style {
        int line;
        int font;
        float scale;
        int colour;
    };
    const Style styles[] = {{1, 2, 0.25f, 0xFF8000}, {2, 2, 0.25f, 0xFFFFFF}, {4, 1, 0.125f, 0xFFFFFF}};
    for (const Style &s : styles) {
        EXPECT_EQ(Line(s.line)->font, s.font) << s.line;
        EXPECT_FLOAT_EQ(Line(s.line)->scale, s.scale) << s.line;
        EXPECT_EQ(Line(s.line)->colour, s.colour) << s.line;
    }
    // the creation frame already moved every line by 0.75
    float y = -128.0f + 0.75f;
    for (int i = 0; i < 16; ++i) {
        y -= creditsAdvanceY[i];
        EXPECT_FLOAT_EQ(Line(i)->y, y) << i;
    }
    // the keys are read once the credits run
    ASSERT_GT(driver->RunUntil([&] { return screen->state == CREDITS_RUNNING; }, 100), 0);
    const float before = Line(7)->y;
    driver->Frame();
    EXPECT_FLOAT_EQ(Line(7)->y - before, 0.75f);
    driver->Key(KEY_A, true);
    driver->Frame();
    EXPECT_FLOAT_EQ(Line(7)->y - before, 2.25f) << "held A scrolls twice as fast";
}

// Lines leaving the top go below the lowest one; after the last credit the first follows, directly
// below the last by its own advance.
TEST_F(Credits, ListRepeatsAfterItsLastLine) {
    OpenCredits();
    const int size = creditsListSize;
    driver->Key(KEY_A, true);
    int wrapLine = -1;
    float lastY = 0.0f;
    for (int frame = 0; frame < 2000 && wrapLine < 0; ++frame) {
        const int lowest = screen->lowestLine;
        const int next = screen->nextCredit;
        driver->Frame();
        if (next == 0 && screen->nextCredit == 1) {
            wrapLine = screen->lowestLine;
            lastY = Line(lowest)->y;
        }
        ASSERT_LT(screen->nextCredit, size);
    }
    ASSERT_GE(wrapLine, 0) << "the list never wrapped";
    EXPECT_EQ(Line(wrapLine)->state, CREDIT_LOGOS) << "credit 0 is the logos";
    EXPECT_FLOAT_EQ(Line(wrapLine)->y, lastY - creditsAdvanceY[0]);
    for (int i = 0; i < 16; ++i) EXPECT_LE(Line(i)->y, 120.0f) << i;
}

// Held keys count as presses on the credits: a B held through the opening closes it at once.
TEST_F(Credits, HeldBClosesAtOnce) {
    OpenCredits();
    driver->Key(KEY_B, true);
    ASSERT_GT(driver->RunUntil([&] { return screen->state == CREDITS_RUNNING; }, 100), 0);
    driver->Frame();
    EXPECT_EQ(screen->state, CREDITS_CLOSING);
    EXPECT_EQ(driver->LastSounds(), std::vector<int>{23});
}

} // namespace
