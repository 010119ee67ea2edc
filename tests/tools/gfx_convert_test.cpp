// `quill gfx`: sprite sheets, tile sheets and palettes read back through the engine's image loaders,
// the GIF coder checked against a standard reader over data that fills its code table, and the
// mistakes a picture or a palette can hold.
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/common/gif_writer.h"
#include "tools/quill/gfx/gfx_command.h"
#include "tools/quill/gfx/gfx_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;
using namespace quill;

// Writes small pictures and palettes to disk, converts them by running the gfx command in-process,
// then loads the results with the engine's own loaders and compares palette indices and colours
// with values worked out by hand. Inputs are written below Root(), and the relative paths given to
// the command name those same files. The GIF coder is called directly in one test and checked
// against two decoders. The loaders fill global engine tables, so tests clear or overwrite those
// tables before a load whose result they check.
void WriteText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A PNG from rows of 0xRRGGBBAA values.
void WritePng(const fs::path &path, int width, int height, const std::vector<uint32_t> &rgba) {
    // Bytes are taken from the top of each value down, so 0x204060ff becomes 20 40 60 ff on any
    // machine.
    std::vector<uint8_t> bytes;
    for (uint32_t p : rgba)
        bytes.insert(bytes.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    fs::create_directories(path.parent_path());
    // The row stride is four bytes per pixel. A failed ASSERT leaves just this helper, not the
    // test that called it.
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, bytes.data(), width * 4));
}

// Runs `quill gfx` with the arguments; stderr is kept.
int RunGfx(std::vector<std::string> args, std::string *err = nullptr) {
    // Goes in before the pointers are collected, because inserting can move the strings that argv
    // refers to.
    args.insert(args.begin(), "gfx");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    int status = gfx::RunGfxCommand(int(argv.size()), argv.data());
    std::string text = ::testing::internal::GetCapturedStderr();
    // Replaces the text of the previous run, so one string can serve a whole test.
    if (err) *err = text;
    return status;
}

// Reads in binary mode to compare files byte for byte; a file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GfxConvert : public ::testing::Test {
  protected:
    void SetUp() override {
        // The open file and the loaded surfaces are engine globals that an earlier test may have
        // left behind.
        CloseFile();
        ClearGraphicsData();
    }
    fs::path Root() const { return files.root(); }

    fixture::LooseFiles files;
};

TEST_F(GfxConvert, SpriteSheetsLoadThroughTheEngine) {
    // Colours written in the legend take free indices in order, R getting 1 and W getting 2, while
    // the line "5 5" ties a character to index 5 directly. The rows therefore become 0 1 1 0 and 1
    // 2 2 5.
    WriteText(Root() / "art/spring.pix", "// a spring\nlegend:\n. transparent\nR #d82800\nW = #ffffff\n5 5\n"
                                         "pixels:\n.RR.\nRWW5\n");
    // Checked with the palette below placed at 16: white is 16, #102030 is 17 and #405060 is 18,
    // and the clear pixel becomes 0. The second white, at 19, goes unused because the first match
    // wins.
    WritePng(Root() / "art/gem.png", 3, 2,
             {0x102030ff, 0x00000000, 0xffffffff, //
              0xffffffff, 0x102030ff, 0x405060ff});
    WriteText(Root() / "art/colours.hex", "#ffffff\n#102030\n#405060\n#ffffff\n");
    // Five pixels wide, to force padding: as a .bmp the sheet grows to 8, the next multiple of 4,
    // with index 0 in the added columns.
    WriteText(Root() / "art/narrow.pix", "legend:\n. transparent\nx #ff0000\npixels:\nx...x\n.x.x.\n");
    struct Case {
        const char *name;
        std::vector<std::string> args; // after "sprite"
        const char *sheet;             // under Data/Sprites/
        int width, height;
        std::vector<uint8_t> pixels;
    };
    const Case cases[] = {
        {"pixel-art-colours-take-indices-in-order-fixed-index-stays",
         {"art/spring.pix"},
         "spring.gif",
         4,
         2,
         {0, 1, 1, 0, 1, 2, 2, 5}},
        {"png-mapped-to-a-palette-first-match-wins",
         {"art/gem.png", "--palette", "art/colours.hex@16"},
         "gem.gif",
         3,
         2,
         {17, 0, 16, 16, 17, 18}},
        {"bmp-widened-to-a-multiple-of-4-with-transparent-columns",
         {"art/narrow.pix"},
         "narrow.bmp",
         8,
         2,
         {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"bmp-of-a-palette-picture",
         {"art/gem.png", "--palette", "art/colours.hex@16"},
         "gem.bmp",
         4,
         2,
         {17, 0, 16, 0, 16, 17, 18, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"sprite"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out = std::string("Data/Sprites/") + c.sheet;
        // The tool is given the lower-case path, while the engine is asked for the sheet by the
        // name in the case.
        for (char &ch : out) ch = char(std::tolower(uint8_t(ch)));
        args.insert(args.end(), {"-o", out, "--quiet"});
        std::string err;
        ASSERT_EQ(RunGfx(args, &err), 0) << err;
        // Each case starts with no surfaces loaded, so a sheet from the case before cannot be
        // mistaken for this one.
        ClearGraphicsData();
        int slot = AddGraphicsFile(c.sheet);
        ASSERT_EQ(gfxSurface[slot].width, c.width);
        ASSERT_EQ(gfxSurface[slot].height, c.height);
        // A surface's pixels sit in the shared graphicData from dataPosition on, one byte per
        // pixel with no gap between rows.
        std::vector<uint8_t> loaded(graphicData + gfxSurface[slot].dataPosition,
                                    graphicData + gfxSurface[slot].dataPosition + c.width * c.height);
        EXPECT_EQ(loaded, c.pixels);
    }
}

// The built-in font, loaded as the developer menu loads it: each character at 8 * (c % 16),
// 8 * (c / 16) in the index the menu makes white, its highlighted copy 128 rows lower, the touch
// icons where the menu takes them; and its pixel art text makes the same sheet.
TEST_F(GfxConvert, TheBuiltInSystemFontIsTheSheetTheDeveloperMenuReads) {
    std::string err;
    ASSERT_EQ(RunGfx({"systemfont", "-o", "data/game/systemtext.gif"}, &err), 0) << err;
    ASSERT_EQ(RunGfx({"systemfont", "-o", "font.pix"}, &err), 0) << err;
    ASSERT_EQ(RunGfx({"sprite", "font.pix", "-o", "again.gif"}, &err), 0) << err;
    // Compares the files byte for byte, so the pixel art text has to carry the indices exactly,
    // highlighted half included.
    EXPECT_EQ(ReadBytes(Root() / "again.gif"), ReadBytes(Root() / "data/game/systemtext.gif"));
    ASSERT_EQ(RunGfx({"systemfont", "-o", "data/game/highlight9.gif", "--highlight", "9"}, &err), 0) << err;

    LoadGIFFile("Data/Game/SystemText.gif", 0);
    const auto &surface = gfxSurface[0];
    ASSERT_EQ(surface.width, 128);
    ASSERT_EQ(surface.height, 256);
    // The sheet is 128 wide, as asserted above, so the row step is written as a constant.
    auto at = [&](int x, int y) { return int(graphicData[surface.dataPosition + y * 128 + x]); };
    // Draws one 8 x 8 cell as text, with a slash after each row. For 'A', code 65, the cell is
    // column 65 % 16 = 1 and row 65 / 16 = 4, so its corner is (8, 32); dy shifts it down to the
    // highlighted copy.
    auto glyph = [&](int code, int dy) {
        std::string rows;
        for (int y = 0; y < 8; ++y, rows += '/')
            for (int x = 0; x < 8; ++x) {
                int v = at(8 * (code % 16) + x, 8 * (code / 16) + y + dy);
                // Index 255 is a normal character's ink; any other index but 0 shows as 'h', which
                // makes the comparison below independent of the highlight index.
                rows += v == 0 ? '.' : v == 255 ? '#' : 'h';
            }
        return rows;
    };
    EXPECT_EQ(glyph('A', 0), "..###.../.#...#../.#...#../.#####../.#...#../.#...#../.#...#../......../");
    EXPECT_EQ(glyph('a', 0), glyph('A', 0)) << "lower case repeats the capitals";
    // The highlighted copy must have the same shape in another index, so the expected text is made
    // from the normal glyph.
    std::string highlighted = glyph('A', 0);
    std::replace(highlighted.begin(), highlighted.end(), '#', 'h');
    EXPECT_EQ(glyph('A', 128), highlighted);
    // This is pixel (10, 160): the top row of the highlighted 'A', whose ink starts in its third
    // column.
    EXPECT_EQ(at(8 * 1 + 2, 8 * 4 + 128), 6) << "highlighted characters in index 6";
    for (int code = 0; code < 128; ++code) {
        bool inked = glyph(code, 0).find('#') != std::string::npos;
        // Codes 33 to 126 must show ink; the control codes, the space and 127 must be blank.
        EXPECT_EQ(inked, code > ' ' && code < 127) << "every printable character has a glyph: code " << code;
    }
    // Each icon is taken as a 16 x 16 square in the last 16 rows, and more than 40 of its 256
    // pixels must be inked.
    for (int x : {78, 95, 112}) {
        int ink = 0;
        for (int y = 240; y < 256; ++y)
            for (int dx = 0; dx < 16 && x + dx < 128; ++dx) ink += at(x + dx, y) == 255;
        EXPECT_GT(ink, 40) << "the touch icon at " << x;
    }

    // Slot 0 still holds the first sheet, so it is emptied before the recoloured one is loaded
    // there.
    ClearGraphicsData();
    LoadGIFFile("Data/Game/Highlight9.gif", 0);
    // The same pixel of 'A' as above, now in the index chosen with --highlight.
    EXPECT_EQ(int(graphicData[gfxSurface[0].dataPosition + (8 * 4 + 128) * 128 + 8 * 1 + 2]), 9);

    EXPECT_EQ(RunGfx({"systemfont", "-o", "font.bmp"}, &err), 2);
    EXPECT_NE(err.find("font.bmp: the system font is a .gif sheet"), std::string::npos) << err;
    // Index 0 is the sheet's background, so it is refused as a highlight; the status is 2 and no
    // file appears.
    EXPECT_EQ(RunGfx({"systemfont", "-o", "x.gif", "--highlight", "0"}, &err), 2);
    EXPECT_FALSE(fs::exists(Root() / "x.gif"));
}

// Each picture is encoded once and decoded twice. The engine returns indices, which are compared
// directly; the standard reader returns colours, which are compared through the palette.
TEST_F(GfxConvert, GifCoderAgreesWithAStandardReaderOverAFullCodeTable) {
    // Noise fills the 4096-entry table again and again (resets at every width); long runs make the
    // coder emit codes for strings it is defining in the same step.
    std::mt19937 random(7);
    struct Case {
        const char *name;
        int width, height;
        std::function<uint8_t(int, int)> pixel;
    };
    const Case cases[] = {
        {"noise", 317, 211, [&](int, int) { return uint8_t(random() % 256); }},
        {"one-long-run", 300, 300, [](int, int) { return uint8_t(7); }},
        {"stripes-of-few-colours", 256, 64, [](int x, int y) { return uint8_t((x / 3 + y) % 5); }},
        {"single-pixel", 1, 1, [](int, int) { return uint8_t(200); }},
    };
    std::array<Rgb, 256> palette;
    // Red equals the index, so all 256 colours differ and a wrong index shows up as a wrong
    // colour. Blue wraps at 256: entry 40 gives 280, stored as 24.
    for (int i = 0; i < 256; ++i) palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels;
        // The pixels are computed once and kept, because asking the noise function again would
        // give other values.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels.push_back(c.pixel(x, y));
        std::vector<uint8_t> gif = EncodeGif(c.width, c.height, pixels, palette, {true});

        files.Write("Data/Sprites/t.gif", gif);
        ClearGraphicsData();
        int slot = AddGraphicsFile("t.gif");
        ASSERT_EQ(gfxSurface[slot].width, c.width);
        EXPECT_EQ(0, std::memcmp(graphicData + gfxSurface[slot].dataPosition, pixels.data(), pixels.size()))
            << "the engine's decoder reads back other indices";

        int w = 0, h = 0, n = 0;
        uint8_t *rgba = stbi_load_from_memory(gif.data(), int(gif.size()), &w, &h, &n, 4);
        ASSERT_NE(rgba, nullptr) << stbi_failure_reason();
        ASSERT_EQ(w, c.width);
        size_t mismatches = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const Rgb &want = palette[pixels[i]];
            bool transparent = pixels[i] == 0;
            // For index 0 just the alpha is checked, since the colour beneath a transparent pixel
            // does not matter. Every other index has to match in red, green and blue.
            if (transparent
                    ? rgba[4 * i + 3] != 0
                    : (rgba[4 * i] != want.r || rgba[4 * i + 1] != want.g || rgba[4 * i + 2] != want.b))
                ++mismatches;
        }
        stbi_image_free(rgba);
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(GfxConvert, SixteenBitSheetStoresColours) {
    // The last pixel has alpha 0x40, neither clear nor opaque. A 16-bit pixel has a single bit for
    // alpha and cannot hold that.
    WritePng(Root() / "art/c.png", 2, 2, {0xff0000ff, 0x00000000, 0x000000ff, 0x08102040});
    std::string err;
    // The last pixel is half transparent: refused, then made opaque.
    ASSERT_EQ(RunGfx({"sprite", "art/c.png", "-o", "data/sprites/c.pvr"}, &err), 1);
    EXPECT_NE(err.find("art/c.png: the pixel at (1, 1) is half transparent"), std::string::npos) << err;
    WritePng(Root() / "art/c.png", 2, 2, {0xff0000ff, 0x00000000, 0x000000ff, 0x081020ff});
    ASSERT_EQ(RunGfx({"sprite", "art/c.png", "-o", "data/sprites/c.pvr"}, &err), 0) << err;
    int slot = AddGraphicsFile("c.pvr");
    ASSERT_EQ(gfxSurface[slot].width, 2);
    ASSERT_EQ(gfxSurface[slot].depth, 16);
    uint16_t loaded[4];
    // Each pixel is two bytes, so the offset is rounded down to an even one, and copying avoids
    // reading the byte buffer through a 16-bit pointer.
    std::memcpy(loaded, graphicData + (gfxSurface[slot].dataPosition & ~1), sizeof loaded);
    // Red, green and blue keep their top five bits, from bits 11, 6 and 1, and bit 0 marks an
    // opaque pixel. #081020 shifts down to 1, 2 and 4, giving 0x0889. Opaque black is 0x0001,
    // which keeps it apart from the transparent 0x0000.
    const uint16_t expected[4] = {0xF801, 0x0000, 0x0001, uint16_t((1 << 11) | (2 << 6) | (4 << 1) | 1)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(loaded[i], expected[i]) << "pixel " << i;
}

TEST_F(GfxConvert, TileSheetBringsTheStagePaletteHalf) {
    // Two tiles side by side: tile 0 blank apart from one pixel, tile 1 striped.
    std::vector<uint32_t> rgba(32 * 16, 0);
    // Pixel (3, 5) of tile 0. Its first pixel stays transparent, as a tile sheet requires.
    rgba[5 * 32 + 3] = 0x204060ff;
    // Even rows of tile 1 are #204060 and odd rows #c08040, so the darker colour is met first when
    // the picture is read from the top.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) rgba[size_t(y * 32 + x)] = (y % 2) ? 0xc08040ff : 0x204060ff;
    WritePng(Root() / "art/tiles.png", 32, 16, rgba);
    WriteText(Root() / "art/stage.hex", "#c08040\n");
    WriteText(Root() / "art/half.hex", "#000001\n#204060\n");
    // The stage loader is given a list position, not a path, so the folder and the active list
    // have to be set for it to find data/stages/zone.
    strcpy(rStageList[0].folder, "Zone");
    activeStageList = 1;
    struct Case {
        const char *name;
        std::vector<std::string> palette;
        uint8_t dark, light; // indices of #204060 and #c08040
        std::map<int, Rgb> table;
    };
    // Without a palette, the two colours take 128 and 129 in the order they are met. With both
    // palettes, #204060 is the second entry of the file placed at 128, hence 129, and #c08040 is
    // found in the stage colours at 96.
    const Case cases[] = {
        {"colours-take-the-upper-half-in-order",
         {},
         128,
         129,
         {{128, {0x20, 0x40, 0x60}}, {129, {0xc0, 0x80, 0x40}}}},
        {"the-sheet-half-is-searched-before-the-stage-colours",
         {"--palette", "art/stage.hex@96", "--palette", "art/half.hex@128"},
         129,
         96,
         {{128, {0, 0, 1}}, {129, {0x20, 0x40, 0x60}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"tiles", "art/tiles.png", "-o", "data/stages/zone/16x16tiles.gif"};
        args.insert(args.end(), c.palette.begin(), c.palette.end());
        std::string err;
        ASSERT_EQ(RunGfx(args, &err), 0) << err;
        // Filled with a value that no case expects, so a pixel the loader leaves alone cannot
        // pass.
        std::memset(tileGfx, 0xEE, sizeof tileGfx);
        LoadStageGIFFile(0);
        EXPECT_EQ(tileGfx[0], 0);
        // Tiles are stored one after another, 256 bytes each, not side by side as in the picture.
        // Pixel (3, 5) of tile 0 is byte 83, tile 1 starts at 256 and its second row at 272.
        EXPECT_EQ(tileGfx[5 * 16 + 3], c.dark);
        EXPECT_EQ(tileGfx[256], c.dark);
        EXPECT_EQ(tileGfx[256 + 16], c.light);
        // The table lists entries from 128 up, the half of the palette that comes with the tile
        // sheet.
        for (const auto &[index, colour] : c.table) {
            EXPECT_EQ(gfxPalette[index].r, colour.r) << index;
            EXPECT_EQ(gfxPalette[index].g, colour.g) << index;
            EXPECT_EQ(gfxPalette[index].b, colour.b) << index;
        }
    }
}

TEST_F(GfxConvert, PaletteFilesLoadThroughLoadPalette) {
    // The same three colours are written in every format below; in hexadecimal they are 010203,
    // fa8000 and 090909.
    const std::vector<Rgb> three = {{1, 2, 3}, {250, 128, 0}, {9, 9, 9}};
    WriteText(Root() / "p/a.gpl",
              "GIMP Palette\nName: test\nColumns: 4\n# comment\n  1   2   3\tfirst\n250 128 0\n9 9 9\n");
    WriteText(Root() / "p/b.pal", "JASC-PAL\n0100\n3\n1 2 3\n250 128 0\n9 9 9\n");
    WriteText(Root() / "p/c.hex", "010203\nfa8000\n090909\n");
    WriteText(Root() / "p/d.json", "[\"#010203\", [250, 128, 0], \"#090909\"]");
    std::array<Rgb, 256> table{};
    std::copy(three.begin(), three.end(), table.begin());
    std::vector<uint8_t> gif = EncodeGif(1, 1, {0}, table);
    std::ofstream(Root() / "p/e.gif", std::ios::binary)
        .write(reinterpret_cast<const char *>(gif.data()), long(gif.size()));
    // A swatch of 2 x 2 cells, each 2 pixels square: the top-left pixel of each cell counts.
    std::vector<uint32_t> swatch(16, 0x000000ff);
    // The picture is 4 wide, so entries 0, 2, 8 and 10 are the corners (0, 0), (2, 0), (0, 2) and
    // (2, 2). The rest stays black, so sampling any other pixel of a cell gives a wrong colour.
    swatch[0] = 0x010203ff, swatch[2] = 0xfa8000ff, swatch[8] = 0x090909ff, swatch[10] = 0x111111ff;
    WritePng(Root() / "p/f.png", 4, 4, swatch);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<Rgb> expected;
    };
    // The GIF case asks for two colours from entry 1, which skips the first of the three. The
    // swatch has a fourth cell, #111111, or 17 in each channel.
    const Case cases[] = {
        {"gimp", {"p/a.gpl"}, three},
        {"jasc", {"p/b.pal"}, three},
        {"hex-lines", {"p/c.hex"}, three},
        {"json-list", {"p/d.json"}, three},
        {"gif-colour-table-range", {"p/e.gif", "--first", "1", "--count", "2"}, {three[1], three[2]}},
        {"png-swatch-cells", {"p/f.png", "--cell", "2"}, {three[0], three[1], three[2], {17, 17, 17}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"palette"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "data/palettes/p.act"});
        std::string err;
        ASSERT_EQ(RunGfx(args, &err), 0) << err;
        // The file is bare colours, three bytes each with no header or padding: three colours make
        // 9 bytes.
        EXPECT_EQ(ReadBytes(Root() / "data/palettes/p.act").size(), c.expected.size() * 3);
        // Overwrites what the previous case loaded; every case expects nearly the same colours, so
        // leftovers could pass for a successful load.
        for (int i = 0; i < 8; ++i) gfxPalette[i] = {0xEE, 0xEE, 0xEE};
        // The colours are placed from entry 2 on, so a load that ignored the destination would be
        // noticed.
        LoadPalette("p.act", 0, 2, 0, int(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(gfxPalette[2 + i].r, c.expected[i].r) << i;
            EXPECT_EQ(gfxPalette[2 + i].g, c.expected[i].g) << i;
            EXPECT_EQ(gfxPalette[2 + i].b, c.expected[i].b) << i;
        }
    }
}

TEST_F(GfxConvert, MistakesAreReportedAndWriteNothing) {
    // Messages are expected to name the line in the file: the short row is the sixth line, after
    // four lines of legend and headings and one good row.
    WriteText(Root() / "a/odd.pix", "legend:\n. transparent\nx #ff0000\npixels:\nxx\nx\n");
    WriteText(Root() / "a/unknown.pix", "legend:\nx #ff0000\npixels:\nxx\nx?\n");
    WriteText(Root() / "a/red.pix", "legend:\n. transparent\nx #ff0000\ny #00ff00\npixels:\n.x\nyx\n");
    WriteText(Root() / "a/green.hex", "#00ff00\n");
    WriteText(Root() / "a/bad.hex", "#00ff00\nnot a colour\n");
    std::vector<uint32_t> many(16 * 16);
    // Opaque colours #000000 to #0000ff, 256 in all. With index 0 kept for transparency there is
    // room for 255, so the last one, at (15, 15), fails.
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint32_t(i) << 8 | 0xff;
    WritePng(Root() / "a/many.png", 16, 16, many);
    std::vector<uint32_t> opaque(16 * 16, 0x808080ff);
    WritePng(Root() / "a/opaque.png", 16, 16, opaque);
    WritePng(Root() / "a/ragged.png", 20, 16, std::vector<uint32_t>(20 * 16, 0));
    // One column of 1025 tiles. They are fully transparent, so the first-pixel rule is met and the
    // count is the one thing wrong.
    WritePng(Root() / "a/tall.png", 16, 16 * 1025, std::vector<uint32_t>(16 * 16 * 1025, 0));
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string expected;
    };
    // Status 1 stands for bad contents in a picture or palette, and 2 for a command line that
    // cannot be carried out as written.
    const Case cases[] = {
        {"ragged-rows",
         {"sprite", "a/odd.pix", "-o", "o/x.gif"},
         1,
         "a/odd.pix:6: this row is 1 pixels wide"},
        {"character-not-in-the-legend",
         {"sprite", "a/unknown.pix", "-o", "o/x.gif"},
         1,
         "a/unknown.pix:5: '?' at (1, 1) is not in the legend"},
        {"colour-not-in-the-palette",
         {"sprite", "a/red.pix", "-o", "o/x.gif", "--palette", "a/green.hex@1"},
         1,
         "a/red.pix:6: colour #ff0000 at (1, 0) is not in the palette"},
        {"broken-palette-file",
         {"sprite", "a/red.pix", "-o", "o/x.gif", "--palette", "a/bad.hex"},
         1,
         "a/bad.hex:2: expected a colour rrggbb"},
        {"more-colours-than-indices",
         {"sprite", "a/many.png", "-o", "o/x.gif"},
         1,
         "a/many.png: colour #0000ff at (15, 15) finds no free palette index: indices 1 to 255 are all "
         "taken"},
        {"tile-0-starts-opaque",
         {"tiles", "a/opaque.png", "-o", "o/t.gif"},
         1,
         "the first pixel of tile 0 is not transparent"},
        {"tile-picture-not-whole-tiles",
         {"tiles", "a/ragged.png", "-o", "o/t.gif"},
         1,
         "a/ragged.png: a tile picture's sides are multiples of 16 pixels; this one is 20 x 16"},
        {"tiles-that-do-not-fit-1024",
         {"tiles", "a/tall.png", "-o", "o/t.gif"},
         1,
         "1025 tiles do not fit: a stage holds at most 1024"},
        {"sheet-of-unknown-kind",
         {"sprite", "a/red.pix", "-o", "o/x.png"},
         2,
         "o/x.png: the sheet's name ends in .gif"},
        {"unknown-verb", {"sprites", "a/red.pix", "-o", "o/x.gif"}, 2, "gfx: unknown verb 'sprites'"},
        {"unknown-option",
         {"sprite", "a/red.pix", "-o", "o/x.gif", "--pallete", "a"},
         2,
         "gfx: unknown option --pallete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(RunGfx(c.args, &err), c.status);
        EXPECT_NE(err.find(c.expected), std::string::npos) << "expected: " << c.expected << "\nseen: " << err;
        // Not even the output folder may be created. All cases write to the same folder, so one
        // that left something there would make the later ones fail too.
        EXPECT_FALSE(fs::exists(Root() / "o"));
    }
    // With a blank tile put first, the opaque sheet is fine.
    EXPECT_EQ(RunGfx({"tiles", "a/opaque.png", "-o", "o/t.gif", "--blank-first"}), 0);
}

} // namespace
