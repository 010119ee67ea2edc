// The renderer's fast paths against plain per-pixel versions written straight from the drawing rules,
// over generated inputs: the scaled samplers (a column table, a per-line colour cache and, where the
// processor has it, a byte-shuffle path that only applies from about scale 1 up) and the vector
// palette rows of the blits on sprites wider than the 16-pixel groups they work in.
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The blended blits (a select instead of a branch, the additive and alpha blends eight pixels at a time)
// and the 3D floor (a span per line, a cell cache) are compared with their rules the same way.
class PerfFastPaths : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
    }
    void SetUp() override {
        rng.seed(11);
        SetScreenRenderSize(424, 432);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) {
            for (int i = 0; i < 256; ++i) gfxPalette16_Data[b][i] = uint16_t(rng()) | 1;
        }
        for (int line = 0; line < 256; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
        ClearGraphicsData();
    }
    void TearDown() override { SetScreenRenderSize(320, 320); }

    // A sheet of random indices, about a third of them transparent, at the start of graphicData.
    void RandomSheet(int width, int height) {
        GraphicsSurface &s = gfxSurface[0];
        s.width = width;
        s.height = height;
        s.widthShift = 0;
        s.dataPosition = 0;
        strcpy(s.name, "noise");
        for (int i = 0; i < width * height; ++i) graphicData[i] = (rng() % 3 == 0) ? 0 : uint8_t(rng());
    }

    // The frame filled with noise, returned as the reference's starting point.
    std::vector<uint16_t> NoisyFrame() {
        for (int i = 0; i < FRAMEBUFFER_SIZE; ++i) frameBuffer[i] = uint16_t(rng());
        return std::vector<uint16_t>(frameBuffer, frameBuffer + FRAMEBUFFER_SIZE);
    }

    std::mt19937 rng;
};

// The scaled sampler step by step as the drawing rules give it, one pixel at a time.
void ReferenceScaled(bool tint, int direction, int xpos, int ypos, int pivotX, int pivotY, int scaleX,
                     int scaleY, int width, int height, std::vector<uint16_t> &fb) {
    const int64_t stepX = int64_t(2048.0f / float(int64_t(scaleX) * 4) * 2048.0f);
    const int64_t stepY = int64_t(2048.0f / float(int64_t(scaleY) * 4) * 2048.0f);
    int64_t x = xpos - ((int64_t(pivotX) * scaleX * 4) >> 11);
    int64_t drawWidth = (int64_t(width) * scaleX * 4) >> 11;
    if (x + drawWidth > GFX_LINESIZE) drawWidth = GFX_LINESIZE - x;
    int64_t count = drawWidth, fraction0 = 0, start = direction ? width - 1 : 0;
    if (x < 0) {
        const int64_t skip = -x * stepX;
        count = x + drawWidth;
        fraction0 = skip & 0x7FF;
        start = direction ? width - 1 - (skip >> 11) : skip >> 11;
        x = 0;
    }
    int64_t y = ypos - ((int64_t(pivotY) * scaleY * 4) >> 11);
    int64_t drawHeight = (int64_t(height) * scaleY * 4) >> 11;
    if (y + drawHeight > 240) drawHeight = 240 - y;
    int64_t row = 0, lineFraction = 0;
    if (y < 0) {
        row = (-y * stepY) >> 11;
        lineFraction = (-y * stepY) & 0x7FF;
        drawHeight += y;
        y = 0;
    }
    if (drawHeight <= 0 || count <= 0) return;
    for (int64_t j = 0; j < drawHeight; ++j) {
        const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[y + j]];
        int64_t col = start, fraction = fraction0;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t index = graphicData[row * width + col];
            uint16_t &pixel = fb[size_t((y + j) * GFX_LINESIZE + x + i)];
            if (index) pixel = tint ? tintTable[pixel] : pal[index];
            fraction += stepX;
            col += direction ? -(fraction >> 11) : (fraction >> 11);
            fraction &= 0x7FF;
        }
        lineFraction += stepY;
        row += lineFraction >> 11;
        lineFraction &= 0x7FF;
    }
}

std::string FirstDifference(const std::vector<uint16_t> &expected) {
    for (int i = 0; i < FRAMEBUFFER_SIZE; ++i) {
        if (expected[size_t(i)] != frameBuffer[i])
            return "first difference at line " + std::to_string(i / GFX_LINESIZE) + " pixel " +
                   std::to_string(i % GFX_LINESIZE) + ": expected " + std::to_string(expected[size_t(i)]) +
                   ", saw " + std::to_string(frameBuffer[i]);
    }
    return "";
}

TEST_F(PerfFastPaths, ScaledSamplersMatchThePerPixelRule) {
    // Scales below 512 leave gaps between the columns a group of eight reads, so the shuffle path must
    // step aside for them; widths past a group and partial last groups take the edges of every path.
    const struct {
        const char *name;
        int minScale, maxScale;
    } bands[] = {
        {"shrunk", 60, 511},
        {"around-one", 480, 560},
        {"enlarged", 512, 2600},
    };
    for (const auto &band : bands) {
        for (int n = 0; n < 150; ++n) {
            const int width = 1 + int(rng() % 70), height = 1 + int(rng() % 40);
            RandomSheet(width, height);
            const int direction = int(rng() % 2);
            const int scaleX = band.minScale + int(rng() % (band.maxScale - band.minScale + 1));
            const int scaleY = band.minScale + int(rng() % (band.maxScale - band.minScale + 1));
            const int pivotX = int(rng() % width), pivotY = int(rng() % height);
            const int x = int(rng() % 560) - 60, y = int(rng() % 340) - 50;
            const bool tint = n % 4 == 3;
            std::vector<uint16_t> expected = NoisyFrame();
            if (tint)
                DrawScaledTintMask(uint8_t(direction), x, y, pivotX, pivotY, scaleX, scaleY, width, height, 0,
                                   0, 0);
            else
                DrawScaledSprite(uint8_t(direction), x, y, pivotX, pivotY, scaleX, scaleY, width, height, 0,
                                 0, 0);
            ReferenceScaled(tint, direction, x, y, pivotX, pivotY, scaleX, scaleY, width, height, expected);
            const std::string difference = FirstDifference(expected);
            ASSERT_EQ(difference, "")
                << band.name << " case " << n << ": " << width << "x" << height << " scale " << scaleX << ","
                << scaleY << " at " << x << "," << y << " pivot " << pivotX << "," << pivotY << " dir "
                << direction << (tint ? " tint" : "");
        }
    }
}

TEST_F(PerfFastPaths, WideBlitsMatchThePerPixelRule) {
    // Rows of several 16-pixel groups, an 8-pixel group and single pixels, forwards and mirrored. A
    // sprite whose lines share one bank takes the bank once, and rows of 32 or a multiple of 32 then go
    // in 32-pixel steps: a third of the widths are such rows.
    const struct {
        const char *name;
        bool oneBank;
    } layouts[] = {
        {"bank-per-line", false},
        {"one-bank", true},
    };
    RandomSheet(96, 40);
    for (const auto &layout : layouts) {
        if (layout.oneBank) memset(gfxPaletteLineBuffer, int(1 + rng() % 7), sizeof(gfxPaletteLineBuffer));
        for (int n = 0; n < 300; ++n) {
            const int w = n % 3 == 0 ? 32 * int(1 + rng() % 3) : 1 + int(rng() % 96), h = 1 + int(rng() % 40);
            const int x = int(rng() % 560) - 100, y = int(rng() % 320) - 40;
            const int direction = int(rng() % 4);
            std::vector<uint16_t> expected = NoisyFrame();
            if (direction == 0 && n % 2)
                DrawSprite(x, y, w, h, 0, 0, 0);
            else
                DrawSpriteFlipped(x, y, w, h, 0, 0, direction, 0);
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    const int px = x + i, py = y + j;
                    if (px < 0 || px >= GFX_LINESIZE || py < 0 || py >= 240) continue;
                    const int col = (direction & 1) ? w - 1 - i : i, row = (direction & 2) ? h - 1 - j : j;
                    const uint8_t index = graphicData[row * 96 + col];
                    if (index)
                        expected[size_t(py * GFX_LINESIZE + px)] =
                            gfxPalette16_Data[gfxPaletteLineBuffer[py]][index];
                }
            }
            const std::string difference = FirstDifference(expected);
            ASSERT_EQ(difference, "") << layout.name << " case " << n << ": " << w << "x" << h << " at " << x
                                      << "," << y << " dir " << direction;
        }
    }
}

TEST_F(PerfFastPaths, BlendedBlitsMatchThePerPixelRule) {
    RandomSheet(64, 40);
    const uint16_t *B = blendLookupTable, *S = subtractiveLookupTable;
    for (int n = 0; n < 200; ++n) {
        const int w = 1 + int(rng() % 64), h = 1 + int(rng() % 40);
        const int x = int(rng() % 500) - 40, y = int(rng() % 300) - 30;
        // a few alphas, so consecutive draws often share one
        const int ink = n % 4, alpha = (n / 4) % 3 == 0 ? 1 + int(rng() % 254) : 128;
        std::vector<uint16_t> expected = NoisyFrame();
        switch (ink) {
            case 0: DrawBlendedSprite(x, y, w, h, 0, 0, 0); break;
            case 1: DrawAlphaBlendedSprite(x, y, w, h, 0, 0, alpha, 0); break;
            case 2: DrawAdditiveBlendedSprite(x, y, w, h, 0, 0, alpha, 0); break;
            default: DrawSubtractiveBlendedSprite(x, y, w, h, 0, 0, alpha, 0); break;
        }
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const int px = x + i, py = y + j;
                if (px < 0 || px >= GFX_LINESIZE || py < 0 || py >= 240) continue;
                const uint8_t index = graphicData[j * 64 + i];
                if (!index) continue;
                const uint16_t src = gfxPalette16_Data[gfxPaletteLineBuffer[py]][index];
                uint16_t &dst = expected[size_t(py * GFX_LINESIZE + px)];
                if (ink == 0) {
                    dst = uint16_t(((src >> 1) & 0x7BDE) + ((dst >> 1) & 0x7BDE));
                    continue;
                }
                uint16_t out = 0;
                for (int shift : {11, 6, 1}) {
                    const int s = (src >> shift) & 31, d = (dst >> shift) & 31;
                    int c = ink == 1   ? B[alpha * 32 + s] + B[(255 - alpha) * 32 + d]
                            : ink == 2 ? std::min(d + B[alpha * 32 + s], 31)
                                       : std::max(d - S[alpha * 32 + s], 0);
                    out = uint16_t(out | c << shift);
                }
                dst = out;
            }
        }
        // The additive blit keeps its terms made from a bank between calls; a colour changed in between
        // must reach the next draw with the same alpha.
        const int entry = 1 + int(rng() % 255);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) gfxPalette16_Data[b][entry] ^= 0x0842;
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": ink " << ink << " alpha " << alpha << " " << w << "x"
                                  << h << " at " << x << "," << y;
    }
}

TEST_F(PerfFastPaths, BlendedRectanglesMatchThePerPixelRule) {
    const uint16_t *B = blendLookupTable;
    for (int n = 0; n < 200; ++n) {
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 40);
        const int x = int(rng() % 500) - 40, y = int(rng() % 300) - 30;
        const int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256),
                  alpha = 1 + int(rng() % 254);
        std::vector<uint16_t> expected = NoisyFrame();
        DrawRectangle(x, y, w, h, r, g, b, alpha);
        for (int py = std::max(y, 0); py < std::min(y + h, 240); ++py) {
            for (int px = std::max(x, 0); px < std::min(x + w, GFX_LINESIZE); ++px) {
                uint16_t &dst = expected[size_t(py * GFX_LINESIZE + px)];
                const int src[3] = {r >> 3, g >> 3, b >> 3}, shifts[3] = {11, 6, 1};
                uint16_t out = 0;
                for (int k = 0; k < 3; ++k)
                    out = uint16_t(
                        out | (B[alpha * 32 + src[k]] + B[(255 - alpha) * 32 + ((dst >> shifts[k]) & 31)])
                                  << shifts[k]);
                dst = out;
            }
        }
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": alpha " << alpha << " " << w << "x" << h << " at "
                                  << x << "," << y;
    }
}

TEST_F(PerfFastPaths, FloorMatchesThePerPixelRule) {
    // Chunk tiles with every mirroring and some past the store or unmapped; layers smaller than the
    // plane, larger than it, and angles, heights and camera positions that leave the area on any side.
    for (int i = 0; i < TILE_GFX_SIZE; ++i) tileGfx[i] = (rng() % 4 == 0) ? 0 : uint8_t(rng());
    for (int ct = 0; ct < CHUNKTILE_COUNT; ++ct) {
        tile128x128.tileGfxOffset[ct] = (rng() % 50 == 0) ? TILE_GFX_SIZE : int32_t(rng() % TILE_COUNT) * 256;
        tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
    }
    TileLayer &layer = stageLayouts[0];
    for (int i = 0; i < 256 * 256; ++i)
        layer.chunkMap[i] = (rng() % 40 == 0) ? uint16_t(CHUNK_COUNT + 5) : uint16_t(rng() % CHUNK_COUNT);
    Init3DFloorBuffer(0);
    activeTileLayers[0] = 0;
    for (int n = 0; n < 120; ++n) {
        layer.widthInChunks = uint8_t(1 + rng() % 40);
        layer.heightInChunks = uint8_t(1 + rng() % 40);
        layer.floorAngle = int32_t(rng() % 512);
        layer.floorY = int32_t(rng() % (300 << 16));
        layer.floorX = int32_t(rng() % (5000u << 16)) - (400 << 16);
        layer.floorZ = int32_t(rng() % (5000u << 16)) - (400 << 16);
        std::vector<uint16_t> expected = NoisyFrame();
        Draw3DFloorLayer(0);
        const int64_t W = std::min(layer.widthInChunks * 128, 4096),
                      H = std::min(layer.heightInChunks * 128, 4096);
        const int64_t sin = SinValueM7[layer.floorAngle], cos = CosValueM7[layer.floorAngle];
        for (int i = 4; i < 112; ++i) {
            const int line = 128 + i;
            const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[line]];
            const int64_t dist = layer.floorY / (i * 512), S = sin * dist;
            const int64_t stepX = (-cos * dist) >> 8, stepZ = S >> 8;
            int64_t x = ((S * 3) >> 2) - SCREEN_CENTER * stepX + (layer.floorX >> 4);
            int64_t z = ((dist * cos * 3) >> 2) - SCREEN_CENTER * stepZ + (layer.floorZ >> 4);
            for (int px = 0; px < GFX_LINESIZE; ++px, x += stepX, z += stepZ) {
                if ((x >> 12) < 0 || (x >> 12) >= W || (z >> 12) < 0 || (z >> 12) >= H) continue;
                const uint16_t t = tile3DFloorBuffer[(z >> 16) * 256 + (x >> 16)];
                if (t >= CHUNKTILE_COUNT || tile128x128.tileGfxOffset[t] > TILE_GFX_SIZE - 256) continue;
                int tx = int((x >> 12) & 15), tz = int((z >> 12) & 15);
                if (tile128x128.tileFlip[t] & 1) tx = 15 - tx;
                if (tile128x128.tileFlip[t] & 2) tz = 15 - tz;
                const uint8_t index = tileGfx[tile128x128.tileGfxOffset[t] + tz * 16 + tx];
                if (index) expected[size_t(line * GFX_LINESIZE + px)] = pal[index];
            }
        }
        const std::string difference = FirstDifference(expected);
        ASSERT_EQ(difference, "") << "case " << n << ": " << int(layer.widthInChunks) << "x"
                                  << int(layer.heightInChunks) << " chunks, angle " << layer.floorAngle
                                  << " height " << layer.floorY << " at " << layer.floorX << ","
                                  << layer.floorZ;
    }
}

} // namespace
