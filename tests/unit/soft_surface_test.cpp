// Surfaces and image loaders: GIF (plain, interlaced, growing codes), BMP, PVR, the stage tile sheet,
// palette files, slot lookup and removal with compaction, and broken files that must stay harmless.
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using fixture::Bytes;
using fixture::ByteVector;
using fixture::GifOptions;
using fixture::LooseFiles;

namespace {

// The engine keeps surfaces, pixel store and palettes in globals, so every test starts by
// resetting them here. A test that depends on other globals, such as the stage list or tileGfx,
// has to set them itself.
class SoftSurface : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearGraphicsData();
        memset(gfxSurface, 0, sizeof(gfxSurface));
        // Only the first 1 << 20 bytes are cleared. A test that looks at a byte near the end of
        // the store has to set it first, as GifThatDoesNotFitIsNotDecoded does.
        memset(graphicData, 0, 1 << 20);
        gfxPalette16 = gfxPalette16_Data[0];
        memset(gfxPalette16_Data, 0, sizeof(gfxPalette16_Data));
        memset(gfxPalette, 0, sizeof(gfxPalette));
    }
    LooseFiles files;
};

// The same seed gives the same bytes on every run, because the output sequence of std::mt19937 is
// fixed by the C++ standard. Values run from 0 to levels - 1, so 256 covers the full byte range
// and 4 fits a GIF code size of 2. levels must not be 0, as it is the divisor.
ByteVector Noise(size_t count, uint32_t seed, int levels) {
    std::mt19937 rng(seed);
    ByteVector v(count);
    for (auto &b : v) b = uint8_t(rng() % uint32_t(levels));
    return v;
}

ByteVector Stripes(int width, int height) {
    ByteVector v(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) v[size_t(y) * width + x] = uint8_t((x / 3 + y) % 7);
    }
    return v;
}

TEST_F(SoftSurface, GifDecodesEveryLayout) {
    struct Case {
        const char *name;
        int width, height;
        ByteVector pixels;
        GifOptions options;
        // Expected shift is the exponent of the largest power of two not above the width: 5 and 7
        // give 2, 100 gives 6, 200 gives 7 and 1 gives 0. It equals the true width only for powers
        // of two.
        int widthShift;
    } cases[] = {
        {"plain", 5, 3, Stripes(5, 3), {}, 2},
        {"interlaced-passes", 7, 11, Stripes(7, 11), {.interlaced = true}, 2},
        {"interlaced-fewer-lines-than-passes", 3, 2, Stripes(3, 2), {.interlaced = true}, 1},
        {"runs-use-codes-just-defined", 64, 4, ByteVector(256, 9), {}, 6},
        {"noise-grows-to-12-bits-and-clears", 200, 120, Noise(24000, 5, 256), {}, 7},
        {"small-code-size", 100, 9, Noise(900, 3, 4), {.minCodeSize = 2}, 6},
        {"extension-block-and-local-table-skipped",
         4,
         4,
         Stripes(4, 4),
         {.localTable = true, .extensionBlock = true},
         2},
        {"one-pixel-wide", 1, 6, Stripes(1, 6), {}, 0},
    };
    for (const auto &c : cases) {
        files.Write("Data/Sprites/Pic.gif", fixture::EncodeGif(c.width, c.height, c.pixels, c.options));
        ClearGraphicsData();
        gfxDataPosition = 10; // the surface goes wherever the store position is
        // Calls the loader directly with slot 3, so the surface lands there although slots 0 to 2
        // are empty. AddGraphicsFile would choose the slot by its own scan.
        LoadGIFFile("Data/Sprites/Pic.gif", 3);
        const GraphicsSurface &s = gfxSurface[3];
        EXPECT_STREQ(s.name, "Data/Sprites/Pic.gif") << c.name;
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
        EXPECT_EQ(s.depth, 8) << c.name;
        EXPECT_EQ(s.widthShift, c.widthShift) << c.name;
        EXPECT_EQ(s.dataPosition, 10) << c.name;
        // One byte is stored per pixel with no padding between lines, so the 5 x 3 picture moves
        // the position from 10 to 25.
        EXPECT_EQ(gfxDataPosition, 10 + c.width * c.height) << c.name;
        // The expected pixels are in top-down order for the interlaced cases too, so the loader
        // has to put the lines back in place while decoding.
        EXPECT_EQ(0, memcmp(graphicData + 10, c.pixels.data(), c.pixels.size())) << c.name;
    }
}

TEST_F(SoftSurface, GifThatDoesNotFitIsNotDecoded) {
    files.Write("Data/Sprites/Big.gif", fixture::EncodeGif(4, 4, Stripes(4, 4)));
    // A marker that the picture cannot produce, since Stripes yields only 0 to 6. The picture
    // needs 16 bytes and only 8 are left from here.
    graphicData[GRAPHIC_DATA_SIZE - 8] = 0xAA;
    gfxDataPosition = GRAPHIC_DATA_SIZE - 8;
    LoadGIFFile("Data/Sprites/Big.gif", 0);
    EXPECT_EQ(gfxDataPosition, 0) << "the store starts again at 0";
    EXPECT_EQ(graphicData[GRAPHIC_DATA_SIZE - 8], 0xAA) << "nothing decoded";
    // The size is recorded in the surface even though no pixels were stored, so a non-zero width
    // does not prove that a picture was decoded.
    EXPECT_EQ(gfxSurface[0].width, 4);
}

TEST_F(SoftSurface, AddGraphicsFileFindsOrLoads) {
    files.Write("Data/Sprites/A.gif", fixture::EncodeGif(4, 2, Stripes(4, 2)));
    files.Write("Data/Sprites/B.gif", fixture::EncodeGif(2, 2, Stripes(2, 2)));
    EXPECT_EQ(AddGraphicsFile("A.gif"), 0);
    EXPECT_STREQ(gfxSurface[0].name, "Data/Sprites/A.gif");
    EXPECT_EQ(AddGraphicsFile("B.gif"), 1);
    // A.gif takes 4 * 2 = 8 bytes and B.gif 2 * 2 = 4.
    EXPECT_EQ(gfxDataPosition, 12);
    EXPECT_EQ(AddGraphicsFile("a.GIF"), 0) << "names compare regardless of case";
    EXPECT_EQ(gfxDataPosition, 12) << "a known file is not loaded again";

    EXPECT_EQ(AddGraphicsFile("Notes.txt"), 2) << "unknown ending returns the free slot";
    EXPECT_STREQ(gfxSurface[2].name, "") << "and loads nothing";
    EXPECT_EQ(AddGraphicsFile("Missing.gif"), 2);
    EXPECT_STREQ(gfxSurface[2].name, "") << "a missing file changes nothing";

    // Gives every remaining slot a name, so the scan finds no empty one. Names alone mark a slot
    // as taken; no pixels are needed for this.
    for (int i = 2; i < SURFACE_COUNT; ++i)
        snprintf(gfxSurface[i].name, SURFACE_NAME_SIZE, "Data/Sprites/Other%d.gif", i);
    // With no free slot the result is 0, the same value as a hit in slot 0, so a caller cannot
    // tell the two apart by the return value.
    EXPECT_EQ(AddGraphicsFile("C.gif"), 0) << "all slots taken";
    EXPECT_EQ(AddGraphicsFile("B.gif"), 1);

    // The scan stops at the first empty slot, so a file in a later slot is loaded a second time.
    gfxSurface[0].name[0] = 0;
    EXPECT_EQ(AddGraphicsFile("B.gif"), 0);
    // The second copy of B.gif adds its 4 bytes again, 12 + 4, while slot 1 still holds the first
    // copy.
    EXPECT_EQ(gfxDataPosition, 16);
}

// The loader finds the pixels by counting back from the end of the file and turns the line order
// round, because BMP stores the bottom line first.
TEST_F(SoftSurface, BmpTakesTheLastBytesBottomUp) {
    ByteVector pixels = Noise(32 * 32, 9, 256);
    Bytes bmp;
    // Width and height sit at offsets 18 and 22. The header around them is filled with 0x77 and
    // 0x66, so a loader that trusted the pixel offset field at 10 would read nonsense. The 1024
    // pixel bytes start at 56 in a file of 1080.
    bmp.Raw("BM").Fill(16, 0x77).U32(32).U32(32).Fill(30, 0x66).Append(pixels);
    files.Write("Data/Sprites/Sheet.bmp", bmp);
    EXPECT_EQ(AddGraphicsFile("Sheet.bmp"), 0);
    const GraphicsSurface &s = gfxSurface[0];
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.widthShift, 5);
    EXPECT_EQ(gfxDataPosition, 1024);
    EXPECT_EQ(0, memcmp(graphicData, pixels.data() + 31 * 32, 32)) << "the file's last 32 bytes are line 0";
    EXPECT_EQ(0, memcmp(graphicData + 31 * 32, pixels.data(), 32))
        << "its first pixel bytes are the last line";
}

TEST_F(SoftSurface, PvrStoresSixteenBitPixels) {
    Bytes pvr;
    pvr.Fill(28, 0).U16(3).U16(2);
    for (int i = 0; i < 6; ++i) pvr.U16(0x1000u + uint32_t(i));
    files.Write("Data/Sprites/Menu.pvr", pvr);
    // An odd position on purpose. The 16-bit pixels go to byte 4, yet the surface records 5 and
    // the position moves on by 3 * 2 * 2 = 12 bytes from 5, not from 4.
    gfxDataPosition = 5;
    EXPECT_EQ(AddGraphicsFile("Menu.pvr"), 0);
    const GraphicsSurface &s = gfxSurface[0];
    EXPECT_EQ(s.depth, 16);
    EXPECT_EQ(s.dataPosition, 5);
    EXPECT_EQ(gfxDataPosition, 5 + 12);
    uint16_t third;
    memcpy(&third, graphicData + 4 + 2 * 2, 2);
    EXPECT_EQ(third, 0x1002) << "pixels start at the even offset at or below the position";
}

// A, B and C take 8, 9 and 2 bytes at offsets 0, 8 and 17. Removing A moves the later pixels down
// by 8, so B starts at 0 and C at 9, and 11 bytes stay in use. The slots themselves do not move: B
// and C keep numbers 1 and 2, so slot numbers held elsewhere stay valid.
TEST_F(SoftSurface, RemovalCompactsTheStore) {
    files.Write("Data/Sprites/A.gif", fixture::EncodeGif(4, 2, ByteVector(8, 1)));
    files.Write("Data/Sprites/B.gif", fixture::EncodeGif(3, 3, ByteVector(9, 2)));
    files.Write("Data/Sprites/C.gif", fixture::EncodeGif(2, 1, ByteVector(2, 3)));
    AddGraphicsFile("A.gif");
    AddGraphicsFile("B.gif");
    AddGraphicsFile("C.gif");
    // Slot -1 asks for a search by name, which ignores case. With a slot number, as below, the
    // name plays no part.
    RemoveGraphicsFile("data/sprites/a.gif", -1);
    EXPECT_STREQ(gfxSurface[0].name, "");
    EXPECT_EQ(gfxSurface[1].dataPosition, 0);
    EXPECT_EQ(gfxSurface[2].dataPosition, 9);
    EXPECT_EQ(gfxDataPosition, 11);
    EXPECT_EQ(graphicData[0], 2);
    EXPECT_EQ(graphicData[9], 3);

    RemoveGraphicsFile("ignored", 2);
    EXPECT_EQ(gfxDataPosition, 9);
    RemoveGraphicsFile("ignored", 2);
    EXPECT_EQ(gfxDataPosition, 9) << "an empty slot is left alone";
    RemoveGraphicsFile("Data/Sprites/Nothing.gif", -1);
    RemoveGraphicsFile("x", 99);
    EXPECT_EQ(gfxDataPosition, 9);
}

TEST_F(SoftSurface, PaletteFileIntoBankOrActivePalette) {
    Bytes pal;
    // Entry n holds red n * 4, green 255 - n and blue 8, so a colour read back tells which file
    // entry it came from.
    for (int n = 0; n < 64; ++n) pal.U8(uint32_t(n * 4)).U8(uint32_t(255 - n)).U8(8);
    files.Write("Data/Palettes/Water.act", pal);

    // Arguments after the bank are the first target entry, the first file entry and the file entry
    // to stop before. File entries 16 to 31 go to bank entries 0 to 15, which is why entry 16 is
    // still 0.
    LoadPalette("Water.act", 2, 0, 16, 32);
    // Five bits each of red, green and blue sit above a lowest bit that is set. File entry 16 is
    // (64, 239, 8), which packs to 0x4743.
    EXPECT_EQ(gfxPalette16_Data[2][0], ((64 >> 3) << 11) | ((239 >> 3) << 6) | (1 << 1) | 1)
        << "file entry 16";
    EXPECT_EQ(gfxPalette16_Data[2][15], ((124 >> 3) << 11) | ((224 >> 3) << 6) | (1 << 1) | 1)
        << "file entry 31";
    EXPECT_EQ(gfxPalette16_Data[2][16], 0);
    EXPECT_EQ(gfxPalette16_Data[0][0], 0) << "bank 0 untouched";
    EXPECT_EQ(gfxPalette[0].r, 0) << "master copy untouched";

    // Loading into bank 0 also fills the master copy gfxPalette with full 8-bit colours, which
    // loading into bank 2 did not do.
    LoadPalette("Water.act", 0, 0, 16, 32);
    EXPECT_EQ(gfxPalette16_Data[0][0], gfxPalette16_Data[2][0]);
    EXPECT_EQ(gfxPalette[15].r, 124);

    // From entry 250 only six of the 64 colours fit, so file entry 5, (20, 250, 8), is the last
    // one stored, at 255. The next one would land in entry 0 of bank 4.
    LoadPalette("Water.act", 3, 250, 0, 64);
    EXPECT_EQ(gfxPalette16_Data[3][255], ((20 >> 3) << 11) | ((250 >> 3) << 6) | (1 << 1) | 1);
    EXPECT_EQ(gfxPalette16_Data[4][0], 0) << "entries past the bank are cut";
}

TEST_F(SoftSurface, StageTileSheetBringsPaletteHalfAndColourKey) {
    activeStageList = 1;
    strcpy(rStageList[0].folder, "Zone9");
    // Four tiles of 16 x 16 stacked in one column, 256 bytes each. Index 300 is therefore pixel 44
    // of tile 1.
    ByteVector tiles(16 * 64, 1);
    // The value of the sheet's first pixel becomes the key, and every byte equal to it turns into
    // 0.
    tiles[0] = 5; // the colour key
    tiles[17] = 5;
    tiles[300] = 2;
    tiles[16 * 63 + 15] = 5; // last pixel of tile 3
    GifOptions options;
    options.palette.assign(768, 0);
    for (int i = 0; i < 256; ++i) {
        options.palette[size_t(i) * 3] = uint8_t(i);
        options.palette[size_t(i) * 3 + 1] = uint8_t(255 - i);
        options.palette[size_t(i) * 3 + 2] = 40;
    }
    files.Write("Data/Stages/Zone9/16x16Tiles.gif", fixture::EncodeGif(16, 64, tiles, options));
    // Fills the store with the key value beforehand, so the last byte shows whether clearing
    // reaches beyond the 1024 bytes of the sheet.
    memset(tileGfx, 5, sizeof(tileGfx));
    LoadStageGIFFile(0);
    EXPECT_EQ(tileGfx[0], 0);
    EXPECT_EQ(tileGfx[17], 0);
    EXPECT_EQ(tileGfx[16 * 63 + 15], 0);
    EXPECT_EQ(tileGfx[300], 2);
    EXPECT_EQ(tileGfx[1], 1);
    EXPECT_EQ(tileGfx[TILE_GFX_SIZE - 1], 0) << "the key is cleared from the whole store";
    EXPECT_EQ(gfxPalette[200].r, 200);
    // Entry 200 is (200, 55, 40) and packs to 0xC98B. Only entries from 128 up are taken from the
    // sheet, so 127 keeps the 0 from SetUp.
    EXPECT_EQ(gfxPalette16_Data[0][200], ((200 >> 3) << 11) | ((55 >> 3) << 6) | ((40 >> 3) << 1) | 1);
    EXPECT_EQ(gfxPalette16_Data[0][127], 0) << "the lower half comes from elsewhere";

    // Copies tile 1 over tile 7: pixel 44 moves from 256 + 44 to 7 * 256 + 44.
    Copy16x16Tile(7, 1);
    EXPECT_EQ(tileGfx[7 * 256 + 300 - 256], 2);
    // Nothing is checked after these two calls; they only have to return with a target of 1024 and
    // a source of -1.
    Copy16x16Tile(1024, 1);
    Copy16x16Tile(0, -1);
}

TEST_F(SoftSurface, BrokenFilesStayInsideTheStore) {
    ByteVector good = fixture::EncodeGif(8, 8, Noise(64, 2, 256));
    ByteVector truncated(good.begin(), good.begin() + long(good.size() - 30));
    ByteVector badCodes = good;
    // Starts seven bytes into the code data, so decoding begins normally. The last two bytes, the
    // block terminator and the trailer, stay intact.
    for (size_t i = 800; i < badCodes.size() - 2; ++i)
        badCodes[i] = 0xFF; // every code after the first few is the highest possible
    ByteVector badCodeSize = good;
    // The minimum code size byte follows the 6-byte signature, 7-byte screen descriptor, 768-byte
    // palette and 10-byte image descriptor, at index 791.
    badCodeSize[6 + 7 + 768 + 10] = 12;
    // Ends right after the palette. The case still expects 8 x 8, so the size has to come from the
    // screen descriptor.
    ByteVector noDescriptor(good.begin(), good.begin() + 6 + 7 + 768);
    Bytes hugeBmp;
    // A file of 36 bytes that claims 16,000,000 pixels, so counting back from the end would give a
    // start before the file.
    hugeBmp.Fill(18, 0).U32(4000).U32(4000).Fill(10, 1);
    Bytes negativeBmp;
    negativeBmp.Fill(18, 0).U32(uint32_t(-8)).U32(8).Fill(10, 1);

    struct Case {
        const char *name;
        const char *path;
        ByteVector bytes;
        int32_t width, height;
    } cases[] = {
        {"gif-cut-in-image-data", "Data/Sprites/T.gif", truncated, 8, 8},
        {"gif-codes-past-the-table", "Data/Sprites/T.gif", badCodes, 8, 8},
        {"gif-code-size-12", "Data/Sprites/T.gif", badCodeSize, 8, 8},
        {"gif-without-descriptor", "Data/Sprites/T.gif", noDescriptor, 8, 8},
        {"bmp-claims-more-pixels-than-file", "Data/Sprites/T.bmp", hugeBmp.data(), 4000, 4000},
        {"bmp-negative-width", "Data/Sprites/T.bmp", negativeBmp.data(), 0, 0},
        {"empty-file", "Data/Sprites/T.gif", {}, 0, 0},
    };
    for (const auto &c : cases) {
        files.Write(c.path, c.bytes);
        ClearGraphicsData();
        // The decoded pictures are 8 x 8 and start at 0, so a write this far out means the decoder
        // ran on past its picture.
        memset(graphicData + 65536, 0xEE, 16);
        // Skips the 13 characters of "Data/Sprites/", since AddGraphicsFile puts the folder in
        // front itself. Unlike a missing file, a broken one still takes the slot and leaves its
        // name there.
        EXPECT_EQ(AddGraphicsFile(c.path + 13), 0) << c.name;
        EXPECT_STREQ(gfxSurface[0].name, c.path) << c.name;
        EXPECT_EQ(gfxSurface[0].width, c.width) << c.name;
        EXPECT_EQ(gfxSurface[0].height, c.height) << c.name;
        EXPECT_EQ(graphicData[65536], 0xEE) << c.name << ": nothing written past the picture";
        files.Remove(c.path);
    }
}

} // namespace
