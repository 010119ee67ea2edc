// Developer menu and error screen: opening, navigation by keys and touches, the stage list's scrolling
// and key repeat, starting a stage, and the drawn title frame.
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using fixture::Bytes;
using fixture::ByteVector;
using fixture::LooseFiles;

namespace {

// Runs the developer menu one frame at a time and reads the result from the text menus, the modes
// and the frame buffer. The fixture writes a small font sheet and a game configuration as loose
// files, then opens the menu, so each test starts on the title screen. Key presses go in through
// the host key state and touches through the touch list, and one menu pass turns them into
// movement or a change of stageMode. The tests are sequences: a press means something only on the
// screen and row that the presses before it reached. Menu rows are not terminated strings, so
// their text is rebuilt from a start offset and a length.
std::string RowText(const TextMenu &m, int row) {
    std::string s;
    for (int i = 0; i < m.entrySize[row]; ++i) s += char(m.textData[m.entryStart[row] + i]);
    return s;
}

class DevMenu : public ::testing::Test {
  protected:
    // Input, menus and counts are globals that survive from test to test, so they are reset here.
    // The files and palette have to be in place before InitStageSelectMenu at the end, which loads
    // the font sheet.
    void SetUp() override {
        SetScreenRenderSize(320, 320);
        touchWidth = 320;
        touchHeight = 240;
        touchWidthF = 320.0f;
        touchHeightF = 240.0f;
        ClearTouchData();
        for (int k = 0; k < KEY_COUNT; ++k) SetKeyData(k, 0);
        memset(&gKeyDown, 0, sizeof(gKeyDown));
        memset(&gKeyPress, 0, sizeof(gKeyPress));
        memset(&inputPress, 0, sizeof(inputPress));
        memset(gameMenu, 0, sizeof(gameMenu));
        strcpy(gameVersion, "1.0.7");

        // System font: each glyph cell carries its code at the top-left pixel.
        ByteVector sheet(128 * 256, 0);
        for (int c = 0; c < 256; ++c) {
            // Glyphs are 8 by 8 cells, 16 to a row. 'S' is 0x53, so its cell is row 5, column 3,
            // and the mark goes to x 24, y 40.
            sheet[size_t(8 * (c >> 4)) * 128 + size_t(8 * (c & 15))] = uint8_t(c);
            // The second set of glyphs starts 128 lines lower and has its mark two pixels further
            // right, so a drawn pixel tells which set was used.
            sheet[size_t(8 * (c >> 4) + 128) * 128 + size_t(8 * (c & 15)) + 2] = uint8_t(c);
        }
        files.Write("Data/Game/SystemText.gif", fixture::EncodeGif(128, 256, sheet));
        Bytes config;
        config.Str("Demo").Str("").Fill(96 * 3, 0x40).U8(0).U8(0).U8(0);
        config.U8(2).Str("QUILL").Str("FERN");
        config.U8(0);  // presentation: none
        config.U8(30); // regular: 30 stages
        for (int i = 0; i < 30; ++i)
            config.Str("Zone").Str(std::to_string(i)).Str("STAGE " + std::to_string(i)).U8(i % 10 == 0);
        config.U8(0).U8(0); // special, bonus
        files.Write("Data/Game/GameConfig.bin", config);
        // Set by hand to agree with the stage lists in the configuration written above: 30 regular
        // stages and the other lists empty.
        noPresentationStages = 0;
        noZoneStages = 30;
        noSpecialStages = 0;
        noBonusStages = 0;
        // Gives palette entry i the colour 2i + 1, so a frame buffer value can be traced back to
        // the character code drawn. Opening the menu then changes entry 255 to white.
        for (int i = 0; i < 256; ++i) gfxPalette16_Data[0][i] = uint16_t((i << 1) | 1);
        InitStageSelectMenu();
    }

    // One frame with the given host keys held (and released afterwards unless kept).
    void Frame(std::initializer_list<int> keys = {}) {
        // Keys are cleared before the listed ones are set, so naming a key in two calls running
        // means it is held. Touches are not cleared here and last until RemoveTouch.
        for (int k = 0; k < KEY_COUNT; ++k) SetKeyData(k, 0);
        for (int k : keys) SetKeyData(k, 1);
        ProcessStageSelectMenu();
    }
    // The empty second frame lets the menu see the key go up; without it, the next Press of the
    // same key would count as holding.
    void Press(int key) {
        Frame({key});
        Frame();
    }

    LooseFiles files;
};

TEST_F(DevMenu, OpeningShowsTheTitle) {
    EXPECT_EQ(gameMode, ENGINE_DEVMENU);
    EXPECT_EQ(stageMode, 0);
    EXPECT_STREQ(gfxSurface[0].name, "Data/Game/SystemText.gif");
    EXPECT_EQ(gfxPalette16_Data[0][255], 0xFFFF) << "entry 255 is white";
    ASSERT_EQ(gameMenu[0].rowCount, 10);
    EXPECT_EQ(RowText(gameMenu[0], 0), "QUILL ENGINE DEV MENU");
    EXPECT_EQ(RowText(gameMenu[0], 3), "1.0.7");
    EXPECT_EQ(RowText(gameMenu[0], 9), "STAGE SELECT");
    // Row 7 starts the game and row 9 opens the stage select; they are the two rows the title's
    // selection moves between.
    EXPECT_EQ(gameMenu[0].selection2, 7);

    Frame();
    EXPECT_TRUE(golden::MatchesGolden("dev_menu", "title", golden::FrameBufferHash()));
}

TEST_F(DevMenu, TitleSelectionAndPlay) {
    Press(KEY_DOWN);
    EXPECT_EQ(gameMenu[0].selection2, 9);
    Press(KEY_DOWN);
    EXPECT_EQ(gameMenu[0].selection2, 7) << "past 9 back to 7";
    Press(KEY_UP);
    EXPECT_EQ(gameMenu[0].selection2, 9) << "below 7 to 9";
    Frame({KEY_DOWN});
    Frame({KEY_DOWN});
    EXPECT_EQ(gameMenu[0].selection2, 7) << "a held key moves once";

    // Values left from an earlier choice, so the zeros checked below show that starting from the
    // title resets both.
    stageListPosition = 12;
    activeStageList = 2;
    Press(KEY_START);
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    EXPECT_EQ(stageMode, 0);
    EXPECT_EQ(activeStageList, 0);
    EXPECT_EQ(stageListPosition, 0);
}

TEST_F(DevMenu, TouchZonesActAsKeys) {
    // Left half above line 120: up, once per touch however long it is held.
    AddTouch(40, 60, 1);
    Frame();
    EXPECT_EQ(gameMenu[0].selection2, 9);
    // The touch is still down. If it repeated, the selection would move from 9 back to 7.
    Frame();
    Frame();
    EXPECT_EQ(gameMenu[0].selection2, 9);
    RemoveTouch(1);
    Frame();
    EXPECT_EQ(gKeyDown.keys[KEY_UP], 0) << "lifting the touch releases the key";
    AddTouch(40, 200, 2); // left half below: down
    Frame();
    EXPECT_EQ(gameMenu[0].selection2, 7);
    RemoveTouch(2);
    Frame();
    // Were this point counted as part of the left zone, it would mean down and move the selection
    // from 7 to 9.
    AddTouch(120, 200, 3); // exactly on the split line: nothing
    Frame();
    EXPECT_EQ(gameMenu[0].selection2, 7);
    RemoveTouch(3);
    Frame();
    AddTouch(250, 200, 4); // right half below: start
    Frame();
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
}

TEST_F(DevMenu, StageSelectFlow) {
    // From row 7 to row 9, so that START opens the player list instead of the game.
    Press(KEY_DOWN);
    Press(KEY_START);
    EXPECT_EQ(stageMode, 1);
    EXPECT_EQ(RowText(gameMenu[0], 0), "SELECT A PLAYER");
    ASSERT_EQ(gameMenu[1].rowCount, 2);
    EXPECT_EQ(RowText(gameMenu[1], 1), "FERN");
    Press(KEY_UP);
    EXPECT_EQ(gameMenu[1].selection1, 1) << "wraps to the last player";
    Press(KEY_START);
    EXPECT_EQ(playerMenuNum, 1);
    EXPECT_EQ(stageMode, 2);
    EXPECT_EQ(gameMenu[0].selection2, 3);
    EXPECT_EQ(activeStageList, 0);

    Press(KEY_START);
    EXPECT_EQ(stageMode, 2) << "the presentation list has no stages";
    Press(KEY_UP);
    EXPECT_EQ(gameMenu[0].selection2, 9);
    EXPECT_EQ(activeStageList, 2) << "row 9 is the bonus list";
    // Row 9 wraps to row 3, and the second press reaches row 5, the regular list. The rows are two
    // apart, and the list number does not simply follow the row order.
    Press(KEY_DOWN);
    Press(KEY_DOWN);
    EXPECT_EQ(gameMenu[0].selection2, 5);
    EXPECT_EQ(activeStageList, 1);
    Press(KEY_START);
    EXPECT_EQ(stageMode, 3);
    // A reference, so the checks below see the menu as it stands after each press.
    TextMenu &stages = gameMenu[1];
    ASSERT_EQ(stages.rowCount, 30);
    EXPECT_EQ(RowText(stages, 29), "STAGE 29");
    // Stages whose number divides by ten were written with their highlight byte set.
    EXPECT_EQ(stages.entryHighlight[20], 1);
    EXPECT_EQ(stages.visibleRowCount, 18);

    Press(KEY_UP);
    EXPECT_EQ(stages.selection1, 29) << "up from the first row selects the last";
    // The last full window starts at 30 - 18 = 12.
    EXPECT_EQ(stages.visibleRowOffset, 12) << "with rows 12-29 visible";
    Press(KEY_DOWN);
    EXPECT_EQ(stages.selection1, 0);
    EXPECT_EQ(stages.visibleRowOffset, 0);
    // Ends on row 17, the last one visible from offset 0, so nothing has scrolled yet.
    for (int i = 0; i < 17; ++i) Press(KEY_DOWN);
    EXPECT_EQ(stages.visibleRowOffset, 0);
    Press(KEY_DOWN);
    EXPECT_EQ(stages.selection1, 18);
    EXPECT_EQ(stages.visibleRowOffset, 1) << "moving down from row 17 scrolls by one";
    // Row 17 is still inside the window of rows 1 to 18, so the offset is kept.
    Press(KEY_UP);
    EXPECT_EQ(stages.visibleRowOffset, 1);
    for (int i = 0; i < 17; ++i) Press(KEY_UP);
    EXPECT_EQ(stages.selection1, 0);
    EXPECT_EQ(stages.visibleRowOffset, 0) << "moving up to the first visible row scrolls back";

    // Put straight into gKeyDown because Frame is given START alone. It has to hold through that
    // frame's input handling for debugMode to be set.
    gKeyDown.keys[KEY_A] = 1;
    Frame({KEY_START});
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    EXPECT_EQ(stageListPosition, 0);
    EXPECT_EQ(debugMode, 1) << "A held while starting";
}

TEST_F(DevMenu, HeldDownRepeatsEveryFifthFrame) {
    // Walks to the stage list: stage select, the first player, then down from row 3 to the regular
    // list on row 5.
    Press(KEY_DOWN);
    Press(KEY_START);
    Press(KEY_START);
    Press(KEY_DOWN);
    Press(KEY_START);
    ASSERT_EQ(stageMode, 3);
    AddTouch(40, 200, 1); // the down zone: a press, then held
    int moves[12];
    // The array index is one less than the frame number: index 4 is the fifth frame held and index
    // 9 the tenth, where the repeats fall.
    for (int f = 0; f < 12; ++f) {
        Frame();
        moves[f] = gameMenu[1].selection1;
    }
    EXPECT_EQ(moves[0], 1) << "the touch's own press";
    EXPECT_EQ(moves[3], 1);
    EXPECT_EQ(moves[4], 2) << "fifth frame held";
    EXPECT_EQ(moves[8], 2);
    EXPECT_EQ(moves[9], 3);
    RemoveTouch(1);
    Frame();
    // Letting go clears the repeat count, so a later hold starts counting from nothing.
    EXPECT_EQ(gameMenu[1].timer, 0);
}

TEST_F(DevMenu, ErrorScreen) {
    // The message has to be in menu 0 before InitErrorMessage, which keeps those rows and only
    // sets how they are shown.
    SetupTextMenu(&gameMenu[0], 0);
    AddTextMenuEntry(&gameMenu[0], "SCRIPT ERROR");
    AddTextMenuEntry(&gameMenu[0], "LINE 4");
    // A leftover window size that opening the error screen must clear.
    gameMenu[1].visibleRowCount = 5;
    gameMode = ENGINE_SCRIPTERROR;
    InitErrorMessage();
    EXPECT_EQ(gameMode, ENGINE_DEVMENU);
    EXPECT_EQ(stageMode, 4);
    EXPECT_EQ(gameMenu[0].rowCount, 2) << "the error text stays";
    EXPECT_EQ(gameMenu[0].selectionMode, 1);
    EXPECT_EQ(gameMenu[1].visibleRowCount, 0);
    Frame();
    // "SCRIPT ERROR" centred at 160: 12 characters from x 112 on line 72, the first lit.
    EXPECT_EQ(frameBuffer[72 * 320 + 112 + 2], ('S' << 1) | 1);
    // START leaves the error screen for the title, whose rows replace the error text.
    Press(KEY_START);
    EXPECT_EQ(stageMode, 0);
    EXPECT_EQ(RowText(gameMenu[0], 7), "START GAME");
    EXPECT_EQ(gameMenu[0].selection2, 7);
}

} // namespace
