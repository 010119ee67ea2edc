// Text menus: rows and their limits, drawing with alignment and highlight modes, text and font files,
// proportional bitmap text and rows from the game configuration.
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using fixture::Bytes;
using fixture::LooseFiles;

namespace {

// A 128 x 256 system font in surface 0: every glyph cell shows its code at its top-left pixel, and
// the highlighted set also marks the pixel right of it.
void BuildFontSheet() {
    // Slot 0 is filled by hand instead of through a loader, so the drawing tests do not depend on
    // image decoding. The clear has to come first, or it would wipe the surface set up below.
    ClearGraphicsData();
    GraphicsSurface &s = gfxSurface[0];
    strcpy(s.name, "Data/Game/SystemText.gif");
    s.width = 128;
    s.height = 256;
    s.widthShift = 7;
    s.dataPosition = 0;
    // Marks the sheet as used space, so a picture loaded later would go behind it.
    gfxDataPosition = 128 * 256;
    memset(graphicData, 0, 128 * 256);
    for (int c = 0; c < 256; ++c) {
        // Sixteen cells of 8 x 8 per line: 'A' is 65, so its cell starts at x 8, y 32. The
        // highlighted copy lies 128 lines lower.
        int x = 8 * (c & 15), y = 8 * (c >> 4);
        graphicData[y * 128 + x] = uint8_t(c);
        graphicData[(y + 128) * 128 + x] = uint8_t(c);
        graphicData[(y + 128) * 128 + x + 1] = 1;
    }
    textMenuSurfaceNo = 0;
}

// The glyphs drawn on a line from x: the character, in lower case when highlighted, '.' when empty.
std::string GlyphsAt(int x, int y, int count) {
    // Reads the text back from the frame buffer. SetUp gives palette entry i the colour (i << 1) |
    // 1, so shifting right by one returns the index, which is the character code: 'A' is drawn as
    // 131 and read as 65. Works only with that palette and the sheet from BuildFontSheet, and only
    // for text drawn on the given x.
    std::string text;
    for (int i = 0; i < count; ++i) {
        uint16_t c = frameBuffer[y * GFX_LINESIZE + x + 8 * i];
        bool lit = frameBuffer[y * GFX_LINESIZE + x + 8 * i + 1] != 0;
        char ch = c ? char((c >> 1) & 0xFF) : '.';
        text += lit ? char(std::tolower(ch)) : ch;
    }
    return text;
}

// Prepares a palette that can be read back, an empty frame buffer, a zeroed menu and the font
// sheet. The menu is a static member, one object shared by the tests, so it must be cleared before
// each of them.
class TextMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetScreenRenderSize(320, 320);
        // Bit 0 is set in every colour, so even index 0 would differ from the cleared frame buffer
        // if it were drawn.
        for (int i = 0; i < 256; ++i) gfxPalette16_Data[0][i] = uint16_t((i << 1) | 1);
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        memset(frameBuffer, 0, sizeof(frameBuffer));
        memset(&menu, 0, sizeof(menu));
        BuildFontSheet();
    }
    static TextMenu menu;
};
TextMenu TextMenuTest::menu;

// A row is a slice of the shared textData, given by start and length, with no terminator. The cast
// to char drops the upper bits, so tests with codes above 255 compare textData directly.
std::string RowText(const TextMenu &m, int row) {
    std::string s;
    for (int i = 0; i < m.entrySize[row]; ++i) s += char(m.textData[m.entryStart[row] + i]);
    return s;
}

// Adding and setting a row take new space at the end of the text store, while editing reuses the
// row's old place. Both the row table and the text store have a limit at which input is cut.
TEST_F(TextMenuTest, RowsAndTheirLimits) {
    SetupTextMenu(&menu, 0);
    AddTextMenuEntry(&menu, "ONE");
    AddTextMenuEntry(&menu, "TWO");
    SetTextMenuEntry(&menu, "LONGER", 0);
    EXPECT_EQ(menu.rowCount, 2);
    EXPECT_EQ(RowText(menu, 0), "LONGER");
    // ONE and TWO fill characters 0 to 5, so LONGER goes to 6 to 11 and the old ONE stays behind
    // unused.
    EXPECT_EQ(menu.entryStart[0], 6) << "set appends anew";
    EditTextMenuEntry(&menu, "AB", 1);
    EXPECT_EQ(RowText(menu, 1), "AB");
    EXPECT_EQ(menu.entryStart[1], 3) << "edit writes in place";
    // Still 12, the end of LONGER: the edit shortens row 1 to two characters and gives no space
    // back.
    EXPECT_EQ(menu.textDataPos, 12);

    SetupTextMenu(&menu, 0);
    std::string longText(300, 'X');
    // The text store runs out long before the row table: 34 rows take 10200 characters, row 34
    // gets what is left, and later rows are added with length 0.
    for (int i = 0; i < 600; ++i) AddTextMenuEntry(&menu, longText.c_str());
    EXPECT_EQ(menu.rowCount, TEXTMENU_ROW_COUNT) << "rows past the table are dropped";
    EXPECT_EQ(menu.textDataPos, TEXTMENU_DATA_SIZE) << "text past the table is cut";
    EXPECT_EQ(menu.entrySize[34], TEXTMENU_DATA_SIZE - 34 * 300);
    EXPECT_EQ(menu.entrySize[35], 0);
    SetTextMenuEntry(&menu, "X", 512);
    // Row 34 is written again from its old start, so the 300 characters are cut at the same end of
    // the store and the length stays the same.
    EditTextMenuEntry(&menu, longText.c_str(), 34);
    EXPECT_EQ(menu.entrySize[34], TEXTMENU_DATA_SIZE - 34 * 300);
}

// Alignment 0 starts the text at x, 1 ends it there and 2 centres it. Mode 1 lights the row in
// selection1, mode 2 those in selection1 and selection2, and mode 3 the selected row plus the
// section header above it.
TEST_F(TextMenuTest, DrawAlignmentAndHighlight) {
    struct Case {
        const char *name;
        uint8_t alignment, selectionMode;
        int selection1, selection2;
        // The window starts 32 pixels left of the drawing position, so x 80 is column 4. Centred,
        // ABCD is 32 pixels wide and starts at 64, column 2; IJ starts at 72, column 3.
        std::vector<std::string> expected; // rows at y 0, 8, 16, 24 from x 80 - 32, 8 glyphs wide
    } cases[] = {
        {"left-mode-1", 0, 1, 1, 2, {"....ABCD", "....efgh", "....IJ..", "....KLMN"}},
        {"right-mode-2", 1, 2, 0, 2, {"abcd....", "EFGH....", "..ij....", "KLMN...."}},
        {"centred", 2, 1, 3, 0, {"..ABCD..", "..EFGH..", "...IJ...", "..klmn.."}},
        // Row 1 is a section header; with row 3 selected the header is lit except its last character.
        {"section-header", 0, 3, 3, -1, {"....ABCD", "....efgH", "....IJ..", "....klmn"}},
        {"unknown-alignment-draws-nothing", 3, 1, 0, 0, {"........", "........", "........", "........"}},
        {"unknown-mode-draws-nothing", 0, 4, 0, 0, {"........", "........", "........", "........"}},
    };
    for (const auto &c : cases) {
        memset(frameBuffer, 0, sizeof(frameBuffer));
        SetupTextMenu(&menu, 0);
        for (const char *row : {"ABCD", "EFGH", "IJ", "KLMN"}) AddTextMenuEntry(&menu, row);
        // Row 1 is marked as a header in every case, but only mode 3 acts on the mark, so in the
        // other modes it stays unlit unless selected.
        menu.entryHighlight[1] = 1;
        menu.alignment = c.alignment;
        menu.selectionMode = c.selectionMode;
        menu.selection1 = c.selection1;
        menu.selection2 = c.selection2;
        DrawTextMenu(&menu, 80, 0);
        std::vector<std::string> seen;
        for (int r = 0; r < 4; ++r) seen.push_back(GlyphsAt(48, 8 * r, 8));
        EXPECT_EQ(seen, c.expected) << c.name;
        // In mode 3 drawing also changes the menu: going up from row 3, the first marked row is 1,
        // and it replaces the -1 in selection2.
        if (c.selectionMode == 3) {
            EXPECT_EQ(menu.selection2, 1) << c.name << ": header found above the selection";
        }
    }
}

TEST_F(TextMenuTest, VisibleRowWindow) {
    SetupTextMenu(&menu, 0);
    for (const char *row : {"A", "B", "C", "D", "E"}) AddTextMenuEntry(&menu, row);
    menu.selectionMode = 1;
    // Counts from the first row of the menu, not from the first visible one. Row 3 is thus the
    // second line of the window, which shows rows 2 and 3.
    menu.selection1 = 3;
    menu.visibleRowCount = 2;
    menu.visibleRowOffset = 2;
    DrawTextMenu(&menu, 0, 0);
    EXPECT_EQ(GlyphsAt(0, 0, 1) + GlyphsAt(0, 8, 1) + GlyphsAt(0, 16, 1), "Cd.");
    // A count of 0 stands for every row.
    menu.visibleRowCount = 0;
    DrawTextMenu(&menu, 0, 0);
    EXPECT_EQ(menu.visibleRowOffset, 0) << "showing all rows resets the offset";
}

// Each successful load replaces the menu's contents. The last argument chooses whether codes are
// translated to positions in fontCharacterList or stored as they are.
TEST_F(TextMenuTest, TextFiles) {
    LooseFiles files;
    for (int k = 0; k < 5; ++k) {
        // Positions 0 to 4 get the ids 0x400, 0x401, 'A', 0x403 and 0x404, so a translated code is
        // easy to tell from the raw one.
        fontCharacterList[k] = {};
        fontCharacterList[k].id = 0x400 + k;
    }
    fontCharacterList[2].id = 'A';
    Bytes wide;
    // Starts with the bytes 0xFF 0xFE, which mark 16-bit text. Code 13 ends a row and code 10 is
    // dropped, so the two rows hold two characters each.
    wide.U8(0xFF).U8(0xFE).U16('A').U16(0x403).U16(13).U16(10).U16(0x999).U16(0x401);
    files.Write("Data/Game/Wide.txt", wide);
    files.Write("Data/Game/Plain.txt", Bytes().Raw("HELLO\r\nWORLD\r\n\r\nEND").data());
    // Carriage returns alone, without line feeds, are enough to start new rows.
    std::string manyRows(700, '\r');
    files.Write("Data/Game/Rows.txt", Bytes().Raw(manyRows).data());
    files.Write("Data/Game/Long.txt", Bytes().Raw(std::string(12000, 'Q')).data());
    // The second byte is 0 instead of 0xFE, yet the text is read as 16-bit: the leading 0xFF
    // decides. The single 'C' is the half character at the end.
    files.Write("Data/Game/Odd.txt", Bytes().U8(0xFF).U8(0).U16('B').U8('C').data());

    LoadTextFile(&menu, "Data/Game/Plain.txt", 0);
    EXPECT_EQ(menu.rowCount, 4);
    EXPECT_EQ(RowText(menu, 0), "HELLO");
    EXPECT_EQ(RowText(menu, 1), "WORLD");
    EXPECT_EQ(RowText(menu, 2), "");
    EXPECT_EQ(RowText(menu, 3), "END");

    LoadTextFile(&menu, "Data/Game/Wide.txt", 1);
    // Stops the test here on a mismatch, as the checks below index rows and characters that would
    // not exist.
    ASSERT_EQ(menu.rowCount, 2);
    ASSERT_EQ(menu.entrySize[0], 2);
    EXPECT_EQ(menu.textData[menu.entryStart[0]], 2) << "code 'A' is font character 2";
    EXPECT_EQ(menu.textData[menu.entryStart[0] + 1], 3);
    // 0 is also the position of the first font character, so the stored text no longer shows that
    // the code was missing.
    EXPECT_EQ(menu.textData[menu.entryStart[1]], 0) << "a code missing from the font becomes 0";
    EXPECT_EQ(menu.textData[menu.entryStart[1] + 1], 1);

    LoadTextFile(&menu, "Data/Game/Wide.txt", 0);
    EXPECT_EQ(menu.textData[menu.entryStart[1]], 0x999) << "unmapped 16-bit codes are kept";

    LoadTextFile(&menu, "Data/Game/Rows.txt", 0);
    EXPECT_EQ(menu.rowCount, TEXTMENU_ROW_COUNT) << "row breaks past the table end the file";
    LoadTextFile(&menu, "Data/Game/Long.txt", 0);
    EXPECT_EQ(menu.textDataPos, TEXTMENU_DATA_SIZE);
    EXPECT_EQ(menu.entrySize[0], TEXTMENU_DATA_SIZE);
    LoadTextFile(&menu, "Data/Game/Odd.txt", 0);
    EXPECT_EQ(RowText(menu, 0), "B") << "half a 16-bit character at the end is dropped";

    LoadTextFile(&menu, "Data/Game/Missing.txt", 0);
    EXPECT_EQ(RowText(menu, 0), "B") << "a missing file leaves the menu";
}

// Text for DrawBitmapText holds positions in fontCharacterList rather than character codes. Each
// font record takes 20 bytes: a 32-bit id, seven 16-bit values and two bytes that are skipped.
TEST_F(TextMenuTest, FontFileAndBitmapText) {
    LooseFiles files;
    Bytes font;
    // id, srcX, srcY, width, height, pivotX, pivotY, xAdvance, 2 ignored bytes
    font.U32('A').U16(8).U16(32).U16(2).U16(2).U16(0).U16(0).U16(3).U16(0xFFFF);
    font.U32('B').U16(16).U16(32).U16(1).U16(1).U16(1).U16(2).U16(5).U16(0);
    // Makes 1102 records for a list whose last position is 1023. Two records come before the loop,
    // so that position gets i = 1021.
    for (int i = 0; i < 1100; ++i) font.U32(1000u + uint32_t(i)).Fill(16, 0);
    files.Write("Data/Game/Font.bin", font);
    LoadFontFile("Data/Game/Font.bin");
    EXPECT_EQ(fontCharacterList[1].id, 'B');
    EXPECT_EQ(fontCharacterList[1].pivotY, 2);
    EXPECT_EQ(fontCharacterList[0].srcY, 32);
    EXPECT_EQ(fontCharacterList[1].xAdvance, 5);
    EXPECT_EQ(fontCharacterList[1023].id, 1000 + 1021) << "records past the list are cut";

    // Glyph sheet: character 0 is a 2 x 2 block of index 7 at (8, 32); character 1 one pixel of 9.
    graphicData[32 * 128 + 8] = graphicData[32 * 128 + 9] = 7;
    graphicData[33 * 128 + 8] = graphicData[33 * 128 + 9] = 7;
    graphicData[32 * 128 + 16] = 9;
    SetupTextMenu(&menu, 0);
    menu.textData[0] = 0;
    menu.textData[1] = 1;
    menu.textData[2] = 5000; // past the font: skipped
    menu.textData[3] = 0;
    menu.entryStart[0] = 0;
    menu.entrySize[0] = 4;
    // Row 1 starts inside row 0 and shares its second character, which works because rows are only
    // slices of textData.
    menu.entryStart[1] = 1;
    menu.entrySize[1] = 1;
    menu.rowCount = 2;
    memset(frameBuffer, 0, sizeof(frameBuffer));
    // Scale 512 is actual size, 12 is the distance between rows, 0 the first row and -1 draws all
    // of them. Character 0 starts at x 10 and advances 3 to 13, where the pivot puts character 1
    // at 14; its advance of 5 leads to 18.
    DrawBitmapText(&menu, 10, 20, 512, 12, 0, -1);
    const uint16_t seven = (7 << 1) | 1, nine = (9 << 1) | 1;
    EXPECT_EQ(frameBuffer[20 * 320 + 10], seven);
    EXPECT_EQ(frameBuffer[21 * 320 + 11], seven);
    EXPECT_EQ(frameBuffer[22 * 320 + 14], nine)
        << "advance 3; the pivot (1, 2) moves the glyph right and down";
    EXPECT_EQ(frameBuffer[20 * 320 + 18], seven) << "advance 3 + 5; the unknown character draws nothing";
    EXPECT_EQ(frameBuffer[34 * 320 + 11], nine) << "second row 12 lines lower";

    memset(frameBuffer, 0, sizeof(frameBuffer));
    // Begins with row 1, which is drawn at y 20 and not one row lower. The count of 5 reaches past
    // the two rows of the menu. At double scale the pivot (1, 2) becomes (2, 4), so the pixel
    // covers x 12 to 13 and y 24 to 25.
    DrawBitmapText(&menu, 10, 20, 1024, 12, 1, 5);
    EXPECT_EQ(frameBuffer[20 * 320 + 10], 0) << "first row skipped";
    EXPECT_EQ(frameBuffer[24 * 320 + 12], nine) << "scale 1024 doubles the pivot offset";
    EXPECT_EQ(frameBuffer[25 * 320 + 13], nine) << "and the pixel";
}

TEST_F(TextMenuTest, RowsFromTheGameConfiguration) {
    LooseFiles files;
    // The sections have no index and vary in length, so the reader must step over the objects,
    // variables, sounds and players to reach the stage lists. One misread count would shift
    // everything after it.
    Bytes config;
    config.Str("Demo").Str("A demo").Fill(96 * 3, 0);
    config.U8(1).Str("Player").Str("Scripts/Player.txt");
    config.U8(1).Str("lives").U32(3);
    config.U8(1).Str("Jump").Str("Jump.wav");
    config.U8(2).Str("QUILL").Str("FERN");
    // Four stage lists follow, each with a count and then folder, number, title and highlight flag
    // per stage. List 0 of LoadConfigListText is the player names; 1 to 4 are these lists in file
    // order.
    config.U8(1).Str("Intro").Str("1").Str("INTRO").U8(0);
    config.U8(3).Str("Zone1").Str("1").Str("MEADOW").U8(1).Str("Zone1").Str("2").Str("MEADOW 2").U8(0);
    config.Str("Zone2").Str("1").Str("CAVES").U8(1);
    config.U8(0);
    config.U8(1).Str("Bonus").Str("1").Str("BONUS").U8(1);
    files.Write("Data/Game/GameConfig.bin", config);

    SetupTextMenu(&menu, 0);
    LoadConfigListText(&menu, 0);
    ASSERT_EQ(menu.rowCount, 2);
    EXPECT_EQ(RowText(menu, 1), "FERN");

    // Appends three stages to the two player rows, so the flags 1, 0, 1 from the file land in rows
    // 2 to 4.
    LoadConfigListText(&menu, 2);
    ASSERT_EQ(menu.rowCount, 5) << "the menu is not cleared first";
    EXPECT_EQ(RowText(menu, 3), "MEADOW 2");
    EXPECT_EQ(menu.entryHighlight[2], 1);
    EXPECT_EQ(menu.entryHighlight[3], 0);
    EXPECT_EQ(menu.entryHighlight[4], 1);

    SetupTextMenu(&menu, 0);
    LoadConfigListText(&menu, 3);
    EXPECT_EQ(menu.rowCount, 0) << "an empty special list";
    // The empty list 3 still has its count byte in the file, which must be stepped over to reach
    // BONUS.
    LoadConfigListText(&menu, 4);
    EXPECT_EQ(RowText(menu, 0), "BONUS");
}

} // namespace
