// Tile layer drawing: plane split, wrap-around, parallax, the water line, deformation, vertical
// scroll, the stage frame order with its fade, compared with plain per-pixel versions where it helps.
#include "engine/collision/collision.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Packs the bank into the top three bits and the index into bits 1 to 8, so each bank and index
// pair gets its own colour. Bank 2, index 5 gives 16384 + 10 + 1 = 16395. The low bit is always
// set, which keeps even index 0 of bank 0 apart from a cleared frame buffer pixel.
uint16_t IndexColour(int bank, int index) {
    return uint16_t((bank << 13) | (index << 1) | 1);
}

// The renderer works on globals, so the fixture's job is to bring them to one known state before
// each test.
class SoftLayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
    }
    // The random tests also call this directly at the start of each round, so it must reset
    // whatever an earlier round changed and not rely on a fresh process.
    void SetUp() override {
        SetScreenRenderSize(64, 64);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) {
            for (int i = 0; i < 256; ++i) gfxPalette16_Data[b][i] = IndexColour(b, i);
        }
        // Every screen line starts on bank 0; tests that want other banks fill this per line.
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        memset(frameBuffer, 0, sizeof(frameBuffer));
        memset(&tile128x128, 0, sizeof(tile128x128));
        memset(tileGfx, 0, sizeof(tileGfx));
        memset(stageLayouts, 0, sizeof(stageLayouts));
        memset(&hParallax, 0, sizeof(hParallax));
        memset(&vParallax, 0, sizeof(vParallax));
        memset(bgDeformationData0, 0, sizeof(bgDeformationData0));
        memset(bgDeformationData1, 0, sizeof(bgDeformationData1));
        memset(bgDeformationData2, 0, sizeof(bgDeformationData2));
        memset(bgDeformationData3, 0, sizeof(bgDeformationData3));
        activeTileLayers[0] = 0;
        // 9 stands for a position without a layer. A test that moves a layer to another position
        // relies on these staying empty.
        activeTileLayers[1] = activeTileLayers[2] = activeTileLayers[3] = 9;
        // Positions 0 to 2 draw tiles of plane 0 and position 3 draws tiles of plane 1.
        tLayerMidPoint = 3;
        xScrollOffset = yScrollOffset = 0;
        // 240 is one past the last line, so no line counts as under water. Tests that call a layer
        // function directly use this value, while DrawStageGfx derives it again from waterLevel,
        // hence the large level below.
        waterDrawPos = 240;
        waterLevel = 100000;
        // -1 equals no layer width, so the first background draw works out its parallax positions
        // instead of reusing those of an earlier test.
        lastXSize = lastYSize = -1;
        fadeMode = 0;
    }
    void TearDown() override { SetScreenRenderSize(320, 320); }

    // Random tiles, chunk tiles (any mirroring and plane) and a random chunk grid for a layer.
    static void RandomStage(std::mt19937 &rng, int layerNo, int width, int height, int kind) {
        // About a quarter of the pixels are forced to index 0, the transparent one, so that
        // skipping pixels is tested as well as drawing them.
        for (int i = 0; i < 64 * 256; ++i) tileGfx[i] = (rng() % 4 == 0) ? 0 : uint8_t(rng());
        // 16 chunks of 64 tiles each. The chunk grid below draws from the same 16, and the tile
        // numbers from the 64 tiles just filled.
        for (int ct = 0; ct < 16 * 64; ++ct) {
            int tile = int(rng() % 64);
            tile128x128.tileIndex[ct] = uint16_t(tile);
            tile128x128.tileGfxOffset[ct] = tile * 256;
            tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
            tile128x128.tilePlane[ct] = uint8_t(rng() % 2);
        }
        TileLayer &l = stageLayouts[layerNo];
        l.widthInChunks = uint8_t(width);
        l.heightInChunks = uint8_t(height);
        l.layerKind = uint8_t(kind);
        for (int y = 0; y < height; ++y) {
            // Grid rows are 256 entries apart whatever the layer's width; LayerPixel uses the same
            // stride.
            for (int x = 0; x < width; ++x) l.chunkMap[y * 256 + x] = uint16_t(rng() % 16);
        }
    }

    // The index a layer pixel shows on a plane, or -1 when its tile is on the other plane.
    static int LayerPixel(const TileLayer &l, int lx, int ly, int plane) {
        // Needs coordinates already wrapped into the layer. For lx 300, ly 20 the chunk is column
        // 2, row 0, and the tile in it is row 1, column 2, so entry 10 of that chunk. The pixel in
        // the tile is then 12, 4.
        int ct = l.chunkMap[(ly >> 7) * 256 + (lx >> 7)] * 64 + ((ly >> 4) & 7) * 8 + ((lx >> 4) & 7);
        if (tile128x128.tilePlane[ct] != plane) return -1;
        int tx = lx & 15, ty = ly & 15;
        // Bit 0 mirrors left to right and bit 1 top to bottom; column 12 becomes 3.
        if (tile128x128.tileFlip[ct] & 1) tx = 15 - tx;
        if (tile128x128.tileFlip[ct] & 2) ty = 15 - ty;
        return tileGfx[tile128x128.tileGfxOffset[ct] + ty * 16 + tx];
    }

    // Stops at the first difference, since one wrong offset would otherwise report thousands of
    // pixels. The failure is not fatal, so looping callers check HasFailure themselves.
    static void ExpectFrame(const std::vector<uint16_t> &expected, const char *what) {
        for (int i = 0; i < GFX_LINESIZE * 240; ++i) {
            if (expected[size_t(i)] != frameBuffer[i]) {
                ADD_FAILURE() << what << ": first difference at line " << i / GFX_LINESIZE << " pixel "
                              << i % GFX_LINESIZE << ": expected " << expected[size_t(i)] << ", saw "
                              << frameBuffer[i];
                return;
            }
        }
    }
};

// C++ keeps the sign of the left operand in %, so negative scroll positions need the extra step:
// Mod(-5, 1024) is 1019.
int Mod(int v, int m) {
    v %= m;
    return v < 0 ? v + m : v;
}

TEST_F(SoftLayer, HorizontalScrollMatchesPlainReference) {
    std::mt19937 rng(3);
    for (int n = 0; n < 40; ++n) {
        SetUp();
        int width = 1 + int(rng() % 9), height = 1 + int(rng() % 4);
        RandomStage(rng, 0, width, height, 1);
        TileLayer &l = stageLayouts[0];
        const int W = width * 128, H = height * 128;
        for (int row = 0; row < H; ++row) l.scrollIndexMap[row] = uint8_t(rng() % 4);
        // Entry 0 is left out because this layer takes its position from xScrollOffset.
        for (int e = 1; e < 4; ++e) hParallax.scrollPixel[e] = int(rng() % uint32_t(W));
        // Only the value 1 turns deformation on; 2 is included to show that other values leave the
        // line straight.
        for (int e = 0; e < 4; ++e) hParallax.waveEnabled[e] = uint8_t(rng() % 3);
        for (int i = 0; i < DEFORMATION_SIZE; ++i) {
            bgDeformationData0[i] = int(rng() % 41) - 20;
            bgDeformationData1[i] = int(rng() % 41) - 20;
        }
        for (int line = 0; line < 240; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
        xScrollOffset = int(rng() % uint32_t(W));
        // Runs from -100 to 499, so rows wrap both below zero and past the end of short layers.
        yScrollOffset = int(rng() % 600) - 100;
        // Both ends matter: 0 puts all lines under water and 240 none.
        waterDrawPos = int(rng() % 241);
        l.waveOffset = int(rng() % 300);
        l.waveOffsetWater = int(rng() % 300);
        const uint8_t position = uint8_t(rng() % 4);
        activeTileLayers[position] = 0;
        const int plane = position >= tLayerMidPoint ? 1 : 0;

        std::vector<uint16_t> expected(FRAMEBUFFER_SIZE, 0);
        // Only the start is wrapped to 0..255. The read then runs on without wrapping, up to 255 +
        // 239 = 494, and as the entries from 256 on are independent random values here, wrapping
        // in the wrong place would show.
        int aboveStart = (yScrollOffset + l.waveOffset) & 255;
        int belowStart = (waterDrawPos + l.waveOffsetWater + yScrollOffset) & 255;
        for (int s = 0; s < 240; ++s) {
            int row = Mod(yScrollOffset + s, H);
            int e = l.scrollIndexMap[row];
            int x = e == 0 ? xScrollOffset : hParallax.scrollPixel[e];
            if (hParallax.waveEnabled[e] == 1)
                x += s < waterDrawPos ? bgDeformationData0[aboveStart + s]
                                      : bgDeformationData1[belowStart + s - waterDrawPos];
            for (int px = 0; px < GFX_LINESIZE; ++px) {
                int index = LayerPixel(l, Mod(x + px, W), row, plane);
                // Skips both the transparent index 0 and the -1 of a tile on the other plane.
                if (index > 0)
                    expected[size_t(s * GFX_LINESIZE + px)] =
                        gfxPalette16_Data[gfxPaletteLineBuffer[s]][index];
            }
        }
        DrawHLineScrollLayer(position);
        ExpectFrame(expected, "horizontal layer");
        // The active palette pointer is left on the bank of the last line drawn.
        EXPECT_EQ(gfxPalette16, gfxPalette16_Data[gfxPaletteLineBuffer[239]]);
        if (HasFailure()) break;
    }
}

TEST_F(SoftLayer, PlaneSplitAndWrapAround) {
    // One tile row: tile 1 (low plane) shows index 1 + column, tile 2 (high plane) index 100 + column.
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 16; ++y) {
            tileGfx[256 + y * 16 + x] = uint8_t(1 + x);
            tileGfx[512 + y * 16 + x] = uint8_t(100 + x);
        }
    }
    TileLayer &l = stageLayouts[0];
    l.widthInChunks = 8; // 1024 pixels
    l.heightInChunks = 1;
    l.layerKind = 1;
    // Only the last chunk, layer pixels 896 to 1023, uses the high plane tile.
    for (int c = 0; c < 8; ++c) l.chunkMap[c] = uint16_t(c == 7 ? 1 : 0);
    for (int t = 0; t < 64; ++t) {
        tile128x128.tileGfxOffset[t] = 256;
        tile128x128.tilePlane[t] = 0;
        tile128x128.tileGfxOffset[64 + t] = 512;
        tile128x128.tilePlane[64 + t] = 1;
    }
    // For x -5, layer pixel 1019 is column 11 of its tile, so the high plane shows 100 + 11 = 111
    // at pixel 0 and 115 at pixel 4. Pixel 5 is layer pixel 0, a low plane tile, which position 3
    // leaves undrawn.
    struct Case {
        const char *name;
        uint8_t position;
        int x;
        int pixel0, pixel4, pixel5;
    } cases[] = {
        {"low-plane-below-mid-point", 0, 0, IndexColour(0, 1), IndexColour(0, 5), IndexColour(0, 6)},
        // x -5 starts at layer pixel 1019 (chunk 7, high plane) and wraps to pixel 0 after 1023.
        {"high-plane-tile-skipped-below-mid-point", 0, -5, 0, 0, IndexColour(0, 1)},
        {"high-plane-at-mid-point", 3, -5, IndexColour(0, 111), IndexColour(0, 115), 0},
    };
    for (const auto &c : cases) {
        memset(frameBuffer, 0, sizeof(frameBuffer));
        activeTileLayers[0] = activeTileLayers[3] = 9;
        activeTileLayers[c.position] = 0;
        xScrollOffset = c.x;
        DrawHLineScrollLayer(c.position);
        EXPECT_EQ(frameBuffer[0], c.pixel0) << c.name;
        EXPECT_EQ(frameBuffer[4], c.pixel4) << c.name;
        EXPECT_EQ(frameBuffer[5], c.pixel5) << c.name;
    }
}

TEST_F(SoftLayer, WaterLineAndDeformation) {
    std::mt19937 rng(1);
    RandomStage(rng, 0, 8, 2, 1);
    TileLayer &l = stageLayouts[0];
    hParallax.waveEnabled[0] = 1;
    const int W = 1024;
    struct Case {
        const char *name;
        int waterLevel, yScroll, xScroll, above, below;
        int lineShiftAt0, lineShiftAt239;
    } cases[] = {
        {"water-above-screen-uses-below-table-everywhere", -50, 0, 0, 7, -3, -3, -3},
        {"water-below-screen-uses-above-table-everywhere", 400, 0, 0, 7, -3, 7, 7},
        {"deformation-300-near-the-right-edge-wraps-once", 400, 0, W - 100, 300, 0, 300, 300},
    };
    // Each table holds one constant, so the shift of a line tells which table was read, whatever
    // entry the draw started at. In the last case 924 + 300 = 1224 wraps to layer pixel 200.
    for (const auto &c : cases) {
        for (int i = 0; i < DEFORMATION_SIZE; ++i) {
            bgDeformationData0[i] = c.above;
            bgDeformationData1[i] = c.below;
        }
        // Sets the level and not waterDrawPos, because DrawStageGfx computes the latter from the
        // level and the vertical scroll.
        waterLevel = c.waterLevel;
        yScrollOffset = c.yScroll;
        xScrollOffset = c.xScroll;
        memset(frameBuffer, 0, sizeof(frameBuffer));
        DrawStageGfx();
        for (int s : {0, 239}) {
            int shift = s == 0 ? c.lineShiftAt0 : c.lineShiftAt239;
            for (int px = 0; px < GFX_LINESIZE; ++px) {
                int index = LayerPixel(l, Mod(c.xScroll + shift + px, W), s, 0);
                uint16_t want = index > 0 ? IndexColour(0, index) : 0;
                ASSERT_EQ(frameBuffer[s * GFX_LINESIZE + px], want)
                    << c.name << " line " << s << " pixel " << px;
            }
        }
    }
}

TEST_F(SoftLayer, BackgroundParallaxPositions) {
    std::mt19937 rng(2);
    RandomStage(rng, 2, 4, 2, 1);
    // Copied before the speeds and row entries are set, so layer 5 shares only the width and tiles
    // that the reuse check below needs.
    stageLayouts[5] = stageLayouts[2];
    TileLayer &l = stageLayouts[2];
    // Speeds are in 256ths, so 128 follows the camera at half speed. Scroll offsets and constant
    // speeds carry 16 fraction bits.
    l.relativeSpeed = 128;
    l.constantSpeed = 3 << 16;
    hParallax.entryCount = 2;
    hParallax.relativeSpeed[0] = 256;
    hParallax.relativeSpeed[1] = 64;
    hParallax.scrollOffset[1] = -(10 << 16);
    hParallax.constantSpeed[1] = 1 << 15;
    for (int row = 128; row < 256; ++row) l.scrollIndexMap[row] = 1;
    xScrollOffset = 1000;
    yScrollOffset = 60;
    activeTileLayers[1] = 2;
    activeTileLayers[2] = 5;

    DrawHLineScrollLayer(1);
    // Entry positions: (1000 * 256 >> 8) mod 512 = 488; entry 1's negative offset is moved up by the
    // layer width first: (250 + 512 - 10) mod 512 = 240.
    EXPECT_EQ(hParallax.scrollPixel[0], 488);
    EXPECT_EQ(hParallax.scrollPixel[1], 240);
    // The wrapped offset is stored back, not just used for the position.
    EXPECT_EQ(hParallax.scrollOffset[1], (512 - 10) << 16);
    EXPECT_EQ(lastXSize, 4);
    EXPECT_EQ(l.scrollOffset, 3 << 16) << "the layer's own scroll advances per draw";
    // Vertical position (60 * 128 >> 8) + 3 = 33: line 0 shows layer row 33, line 95 row 128 (entry 1).
    for (int px = 0; px < GFX_LINESIZE; ++px) {
        int index = LayerPixel(l, (488 + px) % 512, 33, 0);
        ASSERT_EQ(frameBuffer[px], index > 0 ? IndexColour(0, index) : 0) << "line 0 pixel " << px;
        index = LayerPixel(l, (240 + px) % 512, 128, 0);
        ASSERT_EQ(frameBuffer[95 * GFX_LINESIZE + px], index > 0 ? IndexColour(0, index) : 0)
            << "line 95 pixel " << px;
    }

    // A second layer of the same width reuses the positions of this frame.
    hParallax.scrollOffset[1] = 0;
    // With the offset now 0 a fresh calculation would give 250, so 240 proves that the stored
    // positions were kept. Resetting lastXSize then forces the calculation.
    DrawHLineScrollLayer(2);
    EXPECT_EQ(hParallax.scrollPixel[1], 240);
    lastXSize = -1;
    DrawHLineScrollLayer(2);
    EXPECT_EQ(hParallax.scrollPixel[1], 250);

    // Adds each entry's constant speed to its offset: half a pixel for entry 1, nothing for entry
    // 0.
    ProcessParallaxAutoScroll();
    EXPECT_EQ(hParallax.scrollOffset[1], 1 << 15);
    EXPECT_EQ(hParallax.scrollOffset[0], 0);
}

TEST_F(SoftLayer, VerticalScrollMatchesPlainReference) {
    std::mt19937 rng(4);
    for (int n = 0; n < 20; ++n) {
        SetUp();
        int width = 1 + int(rng() % 4), height = 1 + int(rng() % 6);
        RandomStage(rng, 0, width, height, 2);
        TileLayer &l = stageLayouts[0];
        const int W = width * 128, H = height * 128;
        // For this kind of layer the map is indexed by pixel column, not by row.
        for (int col = 0; col < W; ++col) l.scrollIndexMap[col] = uint8_t(rng() % 3);
        for (int e = 1; e < 3; ++e) {
            vParallax.scrollPixel[e] = int(rng() % uint32_t(H));
            vParallax.waveEnabled[e] = uint8_t(rng() % 3);
        }
        for (int i = 0; i < 256; ++i) bgDeformationData0[i] = int(rng() % 31) - 15;
        // Repeats the first 256 entries, so the reference may wrap its index at 256 and still
        // agree with a draw that reads on into the copy.
        for (int i = 256; i < DEFORMATION_SIZE; ++i) bgDeformationData0[i] = bgDeformationData0[i - 256];
        for (int line = 0; line < 240; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
        xScrollOffset = int(rng() % 700) - 100;
        yScrollOffset = int(rng() % uint32_t(H));
        l.waveOffset = int(rng() % 256);
        const int plane = 0;

        std::vector<uint16_t> expected(FRAMEBUFFER_SIZE, 0);
        const int bank = gfxPaletteLineBuffer[0];
        const int start = (xScrollOffset + l.waveOffset) & 255;
        for (int c = 0; c < SCREEN_XSIZE; ++c) {
            int column = Mod(xScrollOffset + c, W);
            int e = l.scrollIndexMap[column];
            int y = e == 0 ? yScrollOffset : vParallax.scrollPixel[e];
            // Entry 0 is deformed without a look at its flag, which the draw itself sets, as
            // checked below.
            if (e == 0 || vParallax.waveEnabled[e] == 1) y += bgDeformationData0[(start + c) % 256];
            for (int s = 0; s < 240; ++s) {
                int index = LayerPixel(l, column, Mod(y + s, H), plane);
                if (index > 0) expected[size_t(s * GFX_LINESIZE + c)] = gfxPalette16_Data[bank][index];
            }
        }
        DrawVLineScrollLayer(0);
        ExpectFrame(expected, "vertical layer");
        EXPECT_EQ(vParallax.waveEnabled[0], 1) << "the foreground turns its own entry's deformation on";
        EXPECT_EQ(gfxPalette16, gfxPalette16_Data[bank]) << "one bank for the whole layer";
        if (HasFailure()) break;
    }
}

TEST_F(SoftLayer, SetLayerDeformation) {
    SetLayerDeformation(0, 128, 8, 0, 0, 0);
    int peak = -100, trough = 100;
    for (int i = 0; i < 256; ++i) {
        peak = std::max(peak, bgDeformationData0[i]);
        trough = std::min(trough, bgDeformationData0[i]);
    }
    EXPECT_EQ(peak, 7) << "capped at amplitude - 1";
    EXPECT_EQ(trough, -8);
    EXPECT_EQ(bgDeformationData0[0], bgDeformationData0[128]) << "period 128 lines";
    EXPECT_EQ(bgDeformationData0[575], bgDeformationData0[319]);

    bgDeformationData3[300] = 5;
    SetLayerDeformation(3, 64, 16, 1, 10, 200);
    // The wave starts at entry 10 with a period of 64, so its peak comes a quarter period later,
    // at entry 26, and again in the copy at 256 + 26 = 282.
    EXPECT_EQ(bgDeformationData3[10], 0);
    EXPECT_EQ(bgDeformationData3[26], 16) << "mode 1 is not capped";
    EXPECT_EQ(bgDeformationData3[282], 16) << "copies rewrite 256..575 from 0..319";
    EXPECT_EQ(bgDeformationData3[300], bgDeformationData3[44]) << "an old value there is replaced";

    SetLayerDeformation(7, 64, 16, 1, 10, 4);
    // Entry 11 is one step into the wave, and one step of a 64 line period is 512 / 64 = 8 table
    // angles.
    EXPECT_EQ(bgDeformationData2[11], (16 * SinValue512[8]) >> 9) << "a table above 3 writes table 2";
    EXPECT_EQ(bgDeformationData2[267], 0) << "without the copy step";
    SetLayerDeformation(-1, 64, 16, 1, -3, 5);
    // Entries -3 to -1 are dropped but still count as steps, so entry 0 is step 3, angle 24.
    EXPECT_EQ(bgDeformationData1[0], (16 * SinValue512[24]) >> 9)
        << "negative table writes table 1, cut at 0";
    // No result is checked for these two calls. They pass a zero period, and a range that begins
    // near the end of the table and runs far past it.
    SetLayerDeformation(0, 0, 16, 0, 0, 0);
    SetLayerDeformation(0, 64, 16, 1, 570, 1000000);
}

TEST_F(SoftLayer, StageFrameOrderAndFade) {
    // The golden hash depends on this seed and on the order of the calls to rng; the standard
    // fixes the sequence of mt19937, so it is the same on every platform.
    std::mt19937 rng(9);
    RandomStage(rng, 0, 2, 2, 1);
    RandomStage(rng, 1, 2, 2, 2);
    stageLayouts[3].layerKind = 0;
    // Layer 1, the vertical kind, is placed before layer 0, the horizontal kind, so the hash also
    // depends on the order of the positions.
    activeTileLayers[0] = 1;
    activeTileLayers[1] = 0;
    activeTileLayers[2] = 3; // kind 0 draws nothing
    activeTileLayers[3] = 9;
    // The product wraps at 32 bits and its upper half is kept, which spreads the colours over all
    // the bits; index 1 gives 40503. The low bit again keeps each colour nonzero.
    for (int i = 0; i < 256; ++i) gfxPalette16_Data[0][i] = uint16_t((i * 2654435761u) >> 16) | 1;
    yScrollOffset = 40;
    xScrollOffset = 17;
    waterLevel = 150;
    SetFade(200, 40, 10, 100);
    DrawStageGfx();
    // Level 150 less the vertical scroll of 40.
    EXPECT_EQ(waterDrawPos, 110);
    EXPECT_TRUE(golden::MatchesGolden("soft_layers", "two-layers-with-fade", golden::FrameBufferHash()));

    // Without the fade and with no layer at any position nothing is drawn.
    memset(frameBuffer, 0, sizeof(frameBuffer));
    fadeMode = 0;
    // Position 2 still names layer 3, so this also shows that a layer of kind 0 leaves the frame
    // untouched.
    activeTileLayers[0] = activeTileLayers[1] = 9;
    DrawStageGfx();
    for (int i = 0; i < GFX_LINESIZE * 240; ++i) ASSERT_EQ(frameBuffer[i], 0);
}

} // namespace
