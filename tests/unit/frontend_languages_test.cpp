// The demo pack's front-end in every language, driven frame by frame through every screen as a player
// would: the title, the carousel and its leaving question, the save list with its delete question and
// the player select, time attack and its records, help and options with the five help pages, the
// settings and their pad page, about, the staff credits, and the pause menu with both its questions.
// On each screen every text a widget or the screen holds must be non-empty, and a text made from a
// localised string must show every character of it: the engine drops a character its font lacks, and
// a buffer cuts a text that is too long, both silently.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/save_screens.h"
#include "game/frontend/widgets.h"
#include "tests/support/fake_gl.h" // texts are checked, not pixels: nothing needs drawing
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

namespace {

using frontendtest::ScreenDriver;

// The unit tests run in the build's tests folder; the demo pack is built beside it.
const char *const DEMO_PACK = "../data/Data.pack";

struct Language {
    const char *code;
    uint8_t value;
};
const Language languages[] = {
    {"en", LANGUAGE_EN}, {"fr", LANGUAGE_FR}, {"it", LANGUAGE_IT}, {"de", LANGUAGE_DE},
    {"es", LANGUAGE_ES}, {"ja", LANGUAGE_JA}, {"pt", LANGUAGE_PT}, {"ru", LANGUAGE_RU},
    {"ko", LANGUAGE_KO}, {"zh", LANGUAGE_ZH}, {"zs", LANGUAGE_ZS},
};

// A glyph string one screen shows, with the font it is drawn in.
struct Shown {
    std::string what;
    const uint16_t *glyphs;
    int size; // of the buffer that holds it
    int font;
};

size_t GlyphLength(const uint16_t *glyphs, int size) {
    size_t n = 0;
    while (int(n) < size && glyphs[n]) ++n;
    return n;
}

std::string Hex(uint16_t c) {
    char text[8];
    std::snprintf(text, sizeof(text), "U+%04X", c);
    return text;
}

// Every text of the string store: the localised strings and the credits, in the order read.
std::vector<const uint16_t *> StoredTexts() {
    std::vector<const uint16_t *> texts;
    for (int32_t i = 0; i < stringStorePos; ++i) {
        if (stringStorage[i] == 0) continue;
        texts.push_back(&stringStorage[i]);
        while (i < stringStorePos && stringStorage[i]) ++i;
    }
    return texts;
}

// What the text comes to in the font when nothing is dropped: carriage returns become line breaks
// and line feeds go.
size_t VisibleLength(const uint16_t *text) {
    size_t n = 0;
    for (; *text; ++text)
        if (*text != 10) ++n;
    return n;
}

// Empty when the glyph string is whole; else what is wrong with it. A glyph string that begins with
// a stored text converted in the same font (the longest such) came from that text; one that no stored
// text begins is made by the screen itself (digits, a time, a fixed label).
std::string CheckShown(const Shown &s) {
    const size_t length = GlyphLength(s.glyphs, s.size);
    if (length == 0) return "is empty";
    static std::vector<uint16_t> converted(HELP_TEXT_SIZE + 1);
    const uint16_t *source = nullptr;
    size_t best = 0;
    bool cut = false;
    for (const uint16_t *text : StoredTexts()) {
        SetStringToFontN(converted.data(), text, s.font, int32_t(converted.size()));
        const size_t n = GlyphLength(converted.data(), int(converted.size()));
        if (n == 0) continue;
        size_t same = 0;
        while (same < n && same < length && converted[same] == s.glyphs[same]) ++same;
        if (same == n && n > best) {
            best = n;
            source = text;
            cut = false;
        } else if (same == length && length < n && !source) {
            // the buffer ended before the text did
            best = length;
            source = text;
            cut = true;
        }
    }
    if (!source) return "";
    if (cut) return "is cut at " + std::to_string(length) + " glyphs";
    if (best == VisibleLength(source)) return "";
    std::string missing;
    for (const uint16_t *c = source; *c; ++c) {
        if (*c == 10 || *c == 13) continue;
        uint16_t one[2] = {*c, 0}, glyph[2] = {};
        SetStringToFontN(glyph, one, s.font, 2);
        if (glyph[0] == 0 && missing.size() < 80) missing += " " + Hex(*c);
    }
    return "lacks glyphs in font " + std::to_string(s.font) + " for" + missing;
}

// The texts of every widget on the active list and of the screens that keep their own.
std::vector<Shown> CollectShown() {
    std::vector<Shown> shown;
    for (int i = 0; i < objectCount; ++i) {
        NativeObject *object = &objectEntityBank[activeEntityList[i]];
        const std::string at = "object " + std::to_string(activeEntityList[i]) + " ";
        if (object->main == TextLabel_Main) {
            TextLabel *label = NativePayload<TextLabel>(object);
            shown.push_back({at + "label", label->text, LABEL_TEXT_SIZE, label->font});
        } else if (object->main == PushButton_Main) {
            shown.push_back(
                {at + "button", NativePayload<PushButton>(object)->text, LABEL_TEXT_SIZE, FONT_LABEL});
        } else if (object->main == SubMenuButton_Main) {
            shown.push_back(
                {at + "row button", NativePayload<SubMenuButton>(object)->text, LABEL_TEXT_SIZE, FONT_LABEL});
        } else if (object->main == CreditText_Main) {
            CreditText *line = NativePayload<CreditText>(object);
            if (line->state != 4)
                shown.push_back({at + "credit line", line->text, LABEL_TEXT_SIZE, line->font});
        } else if (object->main == ZoneButton_Main) {
            ZoneButton *zone = NativePayload<ZoneButton>(object);
            shown.push_back({at + "zone name", zone->name, ZONE_TEXT_SIZE, FONT_TEXT});
        } else if (object->main == DialogPanel_Main) {
            shown.push_back(
                {at + "dialog", NativePayload<DialogPanel>(object)->message, DIALOG_TEXT_SIZE, FONT_TEXT});
        } else if (object->main == InstructionsScreen_Main) {
            shown.push_back({at + "help page", helpText, HELP_TEXT_SIZE, FONT_TEXT});
        } else if (object->main == SettingsScreen_Main) {
            SettingsScreen *screen = NativePayload<SettingsScreen>(object);
            shown.push_back({at + "first volume label", screen->musicLabel, SETTINGS_LABEL_SIZE, FONT_LABEL});
            shown.push_back(
                {at + "second volume label", screen->soundLabel, SETTINGS_LABEL_SIZE, FONT_LABEL});
            if (screen->page == 0) {
                if (screen->fromPause != 1)
                    shown.push_back(
                        {at + "spin dash label", screen->spindashLabel, SETTINGS_LABEL_SIZE, FONT_LABEL});
                shown.push_back(
                    {at + "box art label", screen->boxArtLabel, SETTINGS_BOXART_LABEL_SIZE, FONT_LABEL});
            }
        } else if (object->main == AboutScreen_Main) {
            AboutScreen *screen = NativePayload<AboutScreen>(object);
            shown.push_back({at + "product name", screen->productName, ABOUT_TEXT_SIZE, FONT_LABEL});
            shown.push_back({at + "version label", screen->versionLabel, ABOUT_TEXT_SIZE, FONT_LABEL});
        } else if (object->main == RecordsScreen_Main) {
            RecordsScreen *screen = NativePayload<RecordsScreen>(object);
            shown.push_back({at + "records heading", screen->heading, RECORDS_HEADING_SIZE, FONT_LABEL});
            for (int r = 0; r < SAVE_RECORD_RANK_COUNT; ++r)
                shown.push_back({at + "record " + std::to_string(r + 1), screen->lines[r], RECORDS_LINE_SIZE,
                                 FONT_LABEL});
        } else if (object->main == PlayerSelectScreen_Main) {
            PlayerSelectScreen *screen = NativePayload<PlayerSelectScreen>(object);
            shown.push_back({at + "Pelta", screen->namePelta, PLAYER_NAME_SIZE_PELTA, FONT_TEXT});
            shown.push_back({at + "Ferro", screen->nameFerro, PLAYER_NAME_SIZE_FERRO, FONT_TEXT});
            shown.push_back({at + "Maulwerk", screen->nameMaulwerk, PLAYER_NAME_SIZE_MAULWERK, FONT_TEXT});
        }
    }
    return shown;
}

class Languages : public ::testing::Test {
  protected:
    void SetUp() override {
        // the drivers work in folders of their own: the pack is found before the first one starts
        char path[PATH_MAX];
        if (!realpath(DEMO_PACK, path)) GTEST_FAIL() << "the demo pack " << DEMO_PACK << " is missing";
        pack = path;
    }
    void TearDown() override {
        holder.reset();
        CloseCASKContainers();
        usePhysicalControls = 0;
        gameLanguage = 0;
        gameOnlineActive = 0;
        gameMode = ENGINE_WAIT;
    }

    // A fresh engine reading everything from the demo pack in the language; false without GL.
    bool Fresh(uint8_t language) {
        holder.reset();
        holder = std::make_unique<ScreenDriver>();
        driver = holder.get();
        if (!driver->HasGl()) return false;
        EXPECT_TRUE(AddToCASKContainer(pack.c_str(), 0)) << pack;
        gameLanguage = language;
        gameOnlineActive = 1; // the carousel then shows every button
        return true;
    }

    // The checks on the screen now showing; the name says which screen in a failure.
    void CheckScreen(const std::string &screen) {
        const std::vector<Shown> shown = CollectShown();
        EXPECT_FALSE(shown.empty()) << language << " " << screen << ": no text at all";
        for (const Shown &s : shown) {
            const std::string problem = CheckShown(s);
            EXPECT_EQ(problem, "") << language << " " << screen << ": the " << s.what;
        }
        ++screensChecked;
    }

    void Await(const std::function<bool()> &done, const std::string &what, int limit = 400) {
        ASSERT_GT(driver->RunUntil(done, limit), 0) << language << ": never reached " << what;
    }
    void Settle() {
        driver->RunUntil([&] { return menu->dragState == 0; }, 300);
    }
    // The carousel's button at position chosen by keys; runs until its screen is open and the carousel
    // reads the keys again.
    void Choose(int position, NativeFunction screenMain, const std::string &name) {
        usePhysicalControls = 1;
        for (int i = 0; i < 8 && menu->position != position; ++i) {
            driver->PressKey(menu->position < position ? KEY_RIGHT : KEY_LEFT);
            Settle();
        }
        ASSERT_EQ(menu->position, position) << language;
        driver->PressKey(KEY_A);
        Await([&] { return driver->Find(screenMain) != nullptr && menu->state == 4; }, name);
        driver->Frame();
    }
    // Waits for the question to take input, checks it and answers no.
    void AnswerNo(NativeObject *dialog, const std::string &screen) {
        ASSERT_NE(dialog, nullptr) << language << ": no " << screen;
        DialogPanel *panel = NativePayload<DialogPanel>(dialog);
        Await([&] { return panel->state == 2; }, screen);
        CheckScreen(screen);
        usePhysicalControls = 1;
        driver->PressKey(KEY_RIGHT);
        driver->PressKey(KEY_A);
    }
    void BackToCarousel() {
        driver->PressKey(KEY_B);
        Await([&] { return menu->state == 0; }, "the carousel again");
        Settle();
    }

    void Title();
    void Carousel();
    void Saves();
    void Records();
    void Options();
    void Pause();

    std::unique_ptr<ScreenDriver> holder;
    ScreenDriver *driver = nullptr;
    MenuControl *menu = nullptr;
    std::string pack;
    std::string language;
    int screensChecked = 0;
};

void Languages::Title() {
    driver->Startup();
    LoadMenuFonts();
    ResetNativeObject(GetNativeObject(0), TitleScreen_Create, TitleScreen_Main);
    driver->Frame();
    CheckScreen("title");
}

// The carousel, and the question the back key asks there.
void Languages::Carousel() {
    menu = NativePayload<MenuControl>(GetNativeObject(0));
    driver->Frame();
    CheckScreen("main menu");
    usePhysicalControls = 1;
    driver->PressKey(KEY_B);
    AnswerNo(menu->dialog, "leaving question");
    Await([&] { return menu->state == 0; }, "the carousel after no");
    driver->Frames(60);
}

// The save list with a saved game in slot 1, its delete question, and the player select.
void Languages::Saves() {
    Choose(0, SaveSelect_Main, "the save list");
    SaveSelect *list = NativePayload<SaveSelect>(driver->Find(SaveSelect_Main));
    Await([&] { return list->state == SAVESELECT_CHOOSING; }, "the save list choosing");
    CheckScreen("save list");

    driver->PressKey(KEY_LEFT); // the delete button
    driver->PressKey(KEY_A);
    Await([&] { return list->state == SAVESELECT_DELETE_MODE; }, "the delete mode");
    for (int i = 0; i < 8 && list->selection != 2; ++i) driver->PressKey(KEY_DOWN); // the saved game
    driver->PressKey(KEY_A);
    Await([&] { return list->state == SAVESELECT_DELETE_QUESTION; }, "the delete question");
    AnswerNo(list->dialog, "delete question");
    Await([&] { return list->state == SAVESELECT_CHOOSING; }, "the save list after no");
    driver->Frame();

    for (int i = 0; i < 8 && list->selection != 0; ++i) driver->PressKey(KEY_UP);
    ASSERT_EQ(list->selection, 0) << language;
    driver->PressKey(KEY_A);
    Await(
        [&] {
            NativeObject *found = driver->Find(PlayerSelectScreen_Main);
            return found && NativePayload<PlayerSelectScreen>(found)->state == PLAYERSELECT_CHOOSING;
        },
        "the player select");
    CheckScreen("player select");
    driver->PressKey(KEY_B);
    Await([&] { return list->state == SAVESELECT_CHOOSING; }, "the save list again");
    driver->Frame();
    BackToCarousel();
}

// Time attack's zones and the records of the first zone.
void Languages::Records() {
    Choose(1, TimeAttack_Main, "time attack");
    TimeAttack *zones = NativePayload<TimeAttack>(driver->Find(TimeAttack_Main));
    Await([&] { return zones->state == TIMEATTACK_PAGE1; }, "the zones");
    CheckScreen("time attack");
    driver->PressKey(KEY_A);
    Await(
        [&] {
            NativeObject *found = driver->Find(RecordsScreen_Main);
            return found && NativePayload<RecordsScreen>(found)->state == RECORDS_WAITING;
        },
        "the records");
    driver->Frame();
    CheckScreen("records");
    driver->PressKey(KEY_B);
    Await([&] { return driver->Find(RecordsScreen_Main) == nullptr && zones->state == TIMEATTACK_PAGE1; },
          "the zones again");
    driver->Frame();
    BackToCarousel();
}

// Help and options, and each of its screens in turn.
void Languages::Options() {
    Choose(3, OptionsMenu_Main, "help and options");
    OptionsMenu *options = NativePayload<OptionsMenu>(driver->Find(OptionsMenu_Main));
    Await([&] { return options->state == 2; }, "the options column");
    driver->Frame();
    CheckScreen("help and options");
    for (int row = 0; row < SUBMENU_ROW_COUNT; ++row) {
        for (int i = 0; i < 8 && options->selection != row; ++i) driver->PressKey(KEY_DOWN);
        ASSERT_EQ(options->selection, row) << language;
        driver->PressKey(KEY_A);
        Await([&] { return options->state == 6; }, "options row " + std::to_string(row));
        NativeObject *screen = row == 0   ? options->instructions
                               : row == 1 ? options->settings
                               : row == 2 ? options->about
                                          : options->credits;
        Await([&] { return ObjectState(screen) == 1; }, "the screen of row " + std::to_string(row));
        if (row == 0) {
            InstructionsScreen *help = NativePayload<InstructionsScreen>(screen);
            for (int page = 0; page < HELP_PAGE_COUNT; ++page) {
                CheckScreen("help page " + std::to_string(page + 1));
                driver->PressKey(KEY_RIGHT);
                Await([&] { return help->state == 1 && help->shownPage == (page + 1) % HELP_PAGE_COUNT; },
                      "help page " + std::to_string(page + 2));
            }
        } else if (row == 1) {
            SettingsScreen *settings = NativePayload<SettingsScreen>(screen);
            CheckScreen("settings");
            // the controls button, last of the column, opens the pad page
            for (int i = 0; i < 8 && settings->row != 5; ++i) driver->PressKey(KEY_DOWN);
            driver->PressKey(KEY_A);
            Await([&] { return settings->state == 5; }, "the pad page");
            CheckScreen("pad page");
            driver->PressKey(KEY_B);
            Await([&] { return settings->state == 1; }, "the settings page again");
            driver->Frames(30);
        } else if (row == 2) {
            CheckScreen("about");
        } else {
            driver->Frames(120); // the first lines scroll in
            CheckScreen("staff credits");
        }
        driver->PressKey(KEY_B);
        Await([&] { return options->state == 2; }, "the options column again");
        driver->Frame();
    }
    BackToCarousel();
}

// The pause menu over a running stage, and both its questions.
void Languages::Pause() {
    activeStageList = 1;
    gameMode = ENGINE_WAIT;
    ClearNativeObjects();
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
    // the globals the pause menu reads, as a game configuration declares them
    const char *const names[] = {
        "player.lives",      "options.gameMode",      "options.attractMode",     "lampPostID",
        "timeAttack.result", "options.touchControls", "options.physicalControls"};
    NO_GLOBALVARIABLES = uint8_t(std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        StrCopy(globalVariableNames[i], names[i]);
        globalVariables[i] = 0;
    }
    SetGlobalVariableByName("player.lives", 3);
    SetGlobalVariableByName("options.gameMode", 1);
    SetGlobalVariableByName("options.touchControls", 1);
    gameMode = ENGINE_INITPAUSE;
    driver->Frame();
    NativeObject *object = driver->Find(PauseMenu_Main);
    ASSERT_NE(object, nullptr) << language;
    PauseMenu *pause = NativePayload<PauseMenu>(object);
    Await([&] { return pause->state == 2; }, "the pause menu");
    CheckScreen("pause menu");
    usePhysicalControls = 1;
    for (int row : {1, 3}) {
        for (int i = 0; i < 8 && pause->selection != row; ++i) driver->PressKey(KEY_DOWN);
        ASSERT_EQ(pause->selection, row) << language;
        driver->PressKey(KEY_A);
        const int question = row == 1 ? 8 : 9;
        Await([&] { return pause->state == question; },
              row == 1 ? "the restart question" : "the exit question");
        AnswerNo(pause->dialog, row == 1 ? "restart question" : "exit question");
        Await([&] { return pause->state == 2; }, "the pause menu after no");
        driver->Frames(60); // the back key's cooldown after the exit question
    }
}

TEST_F(Languages, EveryScreenShowsWholeTextsInEveryLanguage) {
    for (const Language &l : languages) {
        language = l.code;
        if (!Fresh(l.value)) GTEST_SKIP() << "no headless GL";
        Title();

        ASSERT_TRUE(Fresh(l.value));
        driver->StartAtMainMenu();
        // a saved game in slot 1 at Rustwater Works 1, so that names show on the list and the zones
        // of time attack are open
        saveRAM[8 + 0] = 0;
        saveRAM[8 + 1] = 3;
        saveRAM[8 + 4] = 4;
        WriteSaveRAMData();
        Carousel();
        Saves();
        Records();
        Options();
        Pause();
        if (HasFatalFailure()) return;
    }
    // title, carousel, question, list, question, player select, zones, records, column, five help
    // pages, settings, pad page, about, credits, pause and two questions: 21 screens a language
    EXPECT_EQ(screensChecked, 21 * int(std::size(languages)));
}

// Every localised text is there in every language, whether a screen shows it or not, and every
// character of every text has a glyph in each of the three menu fonts of that language.
TEST_F(Languages, EveryTextIsThereInEveryFontOfItsLanguage) {
    for (const Language &l : languages) {
        language = l.code;
        if (!Fresh(l.value)) GTEST_SKIP() << "no headless GL";
        driver->Startup();
        LoadMenuFonts();
        const uint16_t *const texts[] = {
            strTouchToStart,
            strStartGame,
            strTimeAttack,
            strAchievements,
            strHelpAndOptions,
            strSaveSelect,
            strPlayerSelect,
            strNoSave,
            strNewGame,
            strDelete,
            strDeleteMessage,
            strYes,
            strNo,
            strPelta,
            strFerro,
            strMaulwerk,
            strPause,
            strContinue,
            strRestart,
            strExit,
            strRestartMessage,
            strExitMessage,
            strNSRestartMessage,
            strNSExitMessage,
            strExitGame,
            strRecords,
            strNextAct,
            strPlay,
            strTotalTime,
            strInstructions,
            strSettings,
            strStaffCredits,
            strAbout,
            strMusic,
            strSoundFX,
            strSpindash,
            strBoxArt,
            strControls,
            strOn,
            strOff,
            strCustomizeDPad,
            strDPadSize,
            strDPadOpacity,
            strHelpText1,
            strHelpText2,
            strHelpText3,
            strHelpText4,
            strHelpText5,
            strVersionName,
            strPrivacy,
            strTerms,
            strNetworkMessage,
            strNewBestTime,
            strPressStart,
            strLeaderboards,
        };
        for (size_t t = 0; t < std::size(texts); ++t) {
            ASSERT_NE(texts[t], nullptr) << language << " text " << t;
            EXPECT_NE(texts[t][0], 0) << language << ": text " << t << " of the list is empty";
        }
        std::vector<uint16_t> glyphs(HELP_TEXT_SIZE);
        for (int font = 0; font < 3; ++font) {
            for (const uint16_t *text : StoredTexts()) {
                SetStringToFontN(glyphs.data(), text, font, HELP_TEXT_SIZE);
                EXPECT_EQ(GlyphLength(glyphs.data(), HELP_TEXT_SIZE), VisibleLength(text))
                    << language << ": font " << font << " drops characters of a text beginning "
                    << Hex(text[0]) << " " << Hex(text[1]);
            }
        }
    }
}

} // namespace
