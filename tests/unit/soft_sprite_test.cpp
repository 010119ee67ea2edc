// Sprite primitives: clipping, mirroring, every blend, rectangles, scaled, rotated and roto-zoomed
// sampling and both quads, checked on small hand-made pictures and against plain per-pixel versions.
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Palette colours encode their index (bits 1-8) and bank (bits 13-15), so a picture reads back as
// indices; an untouched pixel is 0.
uint16_t IndexColour(int bank, int index) {
    // Bank 3, index 5 gives 0x6000 | 0x0A | 1 = 0x600B. Bit 0 keeps even bank 0, index 0 apart
    // from the 0 of an untouched pixel. The bank has to stay below 8 to fit in the top three bits.
    return uint16_t((bank << 13) | (index << 1) | 1);
}

// The sprite tests draw small pictures into a cleared frame buffer and read them back as text.
// AddSheet turns rows of digits into a surface, the palettes map each index to a colour that still
// contains it, and Screen decodes the pixels into the same digits, so expected pictures can be
// written like the sheets. Random cases are compared with slow reference versions instead.
class SoftSprite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
    }
    void SetUp() override {
        // A stride of 16 keeps the right edge close, so clipping there can be seen with a sprite
        // four pixels wide.
        SetScreenRenderSize(16, 16);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) {
            for (int i = 0; i < 256; ++i) gfxPalette16_Data[b][i] = IndexColour(b, i);
        }
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        gfxPalette16 = gfxPalette16_Data[0];
        memset(frameBuffer, 0, sizeof(frameBuffer));
        // Bytes after a sheet are therefore index 0, which matters to tests that read past the end
        // of one.
        memset(graphicData, 0, 65536);
        ClearGraphicsData();
    }
    // The render size is global and would otherwise leak into the tests that follow.
    void TearDown() override { SetScreenRenderSize(320, 320); }

    // A surface from rows of hex digits ('.' = 0), appended to graphicData.
    static int AddSheet(int slot, const std::vector<std::string> &rows) {
        // Rows must all be as long as the first one, since the width is taken from it and the data
        // is stored without gaps.
        GraphicsSurface &s = gfxSurface[slot];
        s.width = int32_t(rows[0].size());
        s.height = int32_t(rows.size());
        // This is the base-2 logarithm rounded down: width 4 gives 2, but width 3 gives 1. Code
        // that finds a line by shifting only works with sheets whose width is a power of two.
        s.widthShift = 0;
        while ((s.width >> (s.widthShift + 1)) > 0) ++s.widthShift;
        s.dataPosition = gfxDataPosition;
        snprintf(s.name, sizeof(s.name), "sheet%d", slot);
        for (const auto &row : rows) {
            for (char c : row)
                graphicData[gfxDataPosition++] =
                    c == '.' ? 0 : uint8_t(std::stoi(std::string(1, c), nullptr, 16));
        }
        return slot;
    }

    // Screen rectangle as rows of index digits; '.' for an untouched pixel, '?' for any other value.
    static std::vector<std::string> Screen(int x, int y, int w, int h) {
        std::vector<std::string> rows;
        for (int j = 0; j < h; ++j) {
            std::string row;
            for (int i = 0; i < w; ++i) {
                uint16_t c = frameBuffer[(y + j) * GFX_LINESIZE + x + i];
                int index = (c >> 1) & 0xFF;
                // A blended pixel has bit 0 clear and shows as '?', as does an index above 15. The
                // bank is not shown, so tests about banks compare raw colours.
                row += c == 0 ? '.' : ((c & 1) && index < 16 ? "0123456789abcdef"[index] : '?');
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// Every covered pixel has its own digit, so a shifted or mirrored read shows at once; the hole in
// the middle line checks transparency.
const std::vector<std::string> kSheet4x3 = {"1234", "5.78", "9abc"};

TEST_F(SoftSprite, BlitClippingAndMirroring) {
    struct Case {
        const char *name;
        int x, y, direction;
        // The window is moved for the right and bottom edges, since it must itself lie inside the
        // 16 by 240 buffer.
        int viewX, viewY;
        std::vector<std::string> expected; // 6 x 4 screen window at (viewX, viewY)
    } cases[] = {
        {"plain", 1, 1, 0, 0, 0, {"......", ".1234.", ".5.78.", ".9abc."}},
        {"left-edge-cut-reads-right-columns", -2, 0, 0, 0, 0, {"34....", "78....", "bc....", "......"}},
        {"mirrored-left-right-cut-left-reads-left-columns",
         -2,
         0,
         1,
         0,
         0,
         {"21....", ".5....", "a9....", "......"}},
        {"mirrored-top-bottom-cut-top-drops-bottom-lines",
         0,
         -1,
         2,
         0,
         0,
         {"5.78..", "1234..", "......", "......"}},
        {"mirrored-both", 0, 0, 3, 0, 0, {"cba9..", "87.5..", "4321..", "......"}},
        {"right-edge-cut", 14, 0, 0, 10, 0, {"....12", "....5.", "....9a", "......"}},
        {"mirrored-right-edge-cut-drops-left-columns",
         14,
         0,
         1,
         10,
         0,
         {"....43", "....87", "....cb", "......"}},
        {"bottom-edge-cut", 0, 238, 0, 0, 236, {"......", "......", "1234..", "5.78.."}},
        {"below-screen-draws-nothing", 0, 240, 0, 0, 236, {"......", "......", "......", "......"}},
        {"direction-4-draws-nothing", 0, 0, 4, 0, 0, {"......", "......", "......", "......"}},
    };
    const int sheet = AddSheet(2, kSheet4x3);
    for (const auto &c : cases) {
        memset(frameBuffer, 0, sizeof(frameBuffer));
        // Direction 0 goes to the plain blit here; the random comparison further down also sends
        // it through the flipped one.
        if (c.direction == 0)
            DrawSprite(c.x, c.y, 4, 3, 0, 0, sheet);
        else
            DrawSpriteFlipped(c.x, c.y, 4, 3, 0, 0, c.direction, sheet);
        EXPECT_EQ(Screen(c.viewX, c.viewY, 6, 4), c.expected) << c.name;
    }
}

TEST_F(SoftSprite, BlitUsesEachLinesBank) {
    const int sheet = AddSheet(0, kSheet4x3);
    // The bank belongs to the screen line, not to the sheet line, so only the middle line of the
    // sprite changes colour.
    gfxPaletteLineBuffer[1] = 3;
    DrawSprite(0, 0, 4, 3, 0, 0, sheet);
    EXPECT_EQ(frameBuffer[0], IndexColour(0, 1));
    EXPECT_EQ(frameBuffer[GFX_LINESIZE], IndexColour(3, 5));
    EXPECT_EQ(frameBuffer[2 * GFX_LINESIZE], IndexColour(0, 9));
    EXPECT_EQ(gfxPalette16, gfxPalette16_Data[0]) << "left at the bank of the last line drawn";
    gfxPaletteLineBuffer[2] = 6;
    DrawSpriteFlipped(0, 0, 4, 3, 0, 0, 2, sheet);
    EXPECT_EQ(gfxPalette16, gfxPalette16_Data[6]);
}

uint16_t Rgb(int r, int g, int b, int opaque = 0) {
    // Channels are 0 to 31. The opaque bit defaults to 0 because blended results have it clear,
    // while unblended copies keep it.
    return uint16_t((r << 11) | (g << 6) | (b << 1) | opaque);
}

// Each source and target weight is multiplied and shifted on its own before adding. At alpha 64,
// red 31 over 8 gives (64 * 31 >> 8) + (191 * 8 >> 8) = 7 + 5 = 12. HALF also halves each side
// first, so 31 and 1 give 15 + 0 and not 16. Additive results stop at 31 and subtractive ones at
// 0.
TEST_F(SoftSprite, BlendArithmetic) {
    enum Kind { ALPHA, ADD, SUB, HALF, RECT };
    struct Case {
        const char *name;
        Kind kind;
        int alpha;
        uint16_t src, dst, expected;
    } cases[] = {
        {"alpha-128-white-over-black", ALPHA, 128, Rgb(31, 31, 31, 1), Rgb(0, 0, 0), Rgb(15, 15, 15)},
        {"alpha-255-is-unblended", ALPHA, 255, Rgb(31, 0, 7, 1), Rgb(3, 3, 3), Rgb(31, 0, 7, 1)},
        {"alpha-0-draws-nothing", ALPHA, 0, Rgb(31, 31, 31, 1), Rgb(3, 3, 3), Rgb(3, 3, 3)},
        {"alpha-mixes-both", ALPHA, 64, Rgb(31, 0, 16, 1), Rgb(8, 31, 16), Rgb(7 + 5, 0 + 23, 4 + 11)},
        {"additive-white-255", ADD, 255, Rgb(31, 31, 31, 1), Rgb(0, 1, 5), Rgb(30, 31, 31)},
        {"additive-300-is-255", ADD, 300, Rgb(31, 31, 31, 1), Rgb(0, 1, 5), Rgb(30, 31, 31)},
        {"additive-negative-draws-nothing", ADD, -5, Rgb(31, 31, 31, 1), Rgb(0, 1, 5), Rgb(0, 1, 5)},
        {"subtractive-white-keeps-channels", SUB, 200, Rgb(31, 31, 31, 1), Rgb(9, 20, 31), Rgb(9, 20, 31)},
        {"subtractive-black-255", SUB, 255, Rgb(0, 0, 0, 1), Rgb(31, 20, 10, 1), Rgb(1, 0, 0)},
        {"half", HALF, 0, Rgb(31, 10, 3, 1), Rgb(1, 20, 31, 1), Rgb(15, 15, 16)},
        {"rectangle-255-opaque", RECT, 255, Rgb(31, 16, 8, 1), Rgb(0, 0, 0), Rgb(31, 16, 8, 1)},
        {"rectangle-254-blended", RECT, 254, Rgb(31, 16, 8, 1), Rgb(0, 0, 0), Rgb(30, 15, 7)},
    };
    const int sheet = AddSheet(1, {"1"});
    for (const auto &c : cases) {
        // The sheet is a single pixel of index 1, so replacing palette entry 1 sets the source
        // colour without building a new sheet.
        gfxPalette16_Data[0][1] = c.src;
        frameBuffer[0] = c.dst;
        switch (c.kind) {
            case ALPHA: DrawAlphaBlendedSprite(0, 0, 1, 1, 0, 0, c.alpha, sheet); break;
            case ADD: DrawAdditiveBlendedSprite(0, 0, 1, 1, 0, 0, c.alpha, sheet); break;
            case SUB: DrawSubtractiveBlendedSprite(0, 0, 1, 1, 0, 0, c.alpha, sheet); break;
            case HALF: DrawBlendedSprite(0, 0, 1, 1, 0, 0, sheet); break;
            case RECT:
                // Rectangles take 8-bit channels, so the 5-bit values are shifted up by three and
                // survive the packing unchanged.
                DrawRectangle(0, 0, 1, 1, ((c.src >> 11) & 31) << 3, ((c.src >> 6) & 31) << 3,
                              ((c.src >> 1) & 31) << 3, c.alpha);
                break;
        }
        EXPECT_EQ(frameBuffer[0], c.expected) << c.name;
    }

    frameBuffer[0] = Rgb(31, 0, 2, 1);
    DrawTintRectangle(0, 0, 1, 1);
    EXPECT_EQ(frameBuffer[0], tintTable[Rgb(31, 0, 2, 1)]);
}

TEST_F(SoftSprite, BlendedSpritesSkipTransparentPixels) {
    const int sheet = AddSheet(1, {"1.1"});
    for (int i = 0; i < 3; ++i) frameBuffer[i] = Rgb(5, 5, 5, 1);
    DrawAlphaBlendedSprite(0, 0, 3, 1, 0, 0, 100, sheet);
    DrawAdditiveBlendedSprite(0, 0, 3, 1, 0, 0, 100, sheet);
    DrawSubtractiveBlendedSprite(0, 0, 3, 1, 0, 0, 100, sheet);
    DrawBlendedSprite(0, 0, 3, 1, 0, 0, sheet);
    // The hole has to come through all four blends with its opaque bit intact; the check on pixel
    // 0 makes sure that something was drawn at all.
    EXPECT_EQ(frameBuffer[1], Rgb(5, 5, 5, 1));
    EXPECT_NE(frameBuffer[0], Rgb(5, 5, 5, 1));
}

// A plain per-pixel blit straight from the clipping rules, for comparison with the fast loops.
void ReferenceBlit(int x, int y, int w, int h, int sx, int sy, int direction, int surface,
                   std::vector<uint16_t> &fb) {
    const GraphicsSurface &s = gfxSurface[surface];
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int px = x + i, py = y + j;
            // The right limit is the stride, not the visible width: pixels between the two are
            // drawn as well.
            if (px < 0 || py < 0 || px >= GFX_LINESIZE || py >= 240) continue;
            // Mirroring counts from the far side of the source rectangle: with sx 0 and w 4, the
            // first screen column reads column 3.
            int col = (direction & 1) ? sx + w - 1 - i : sx + i;
            int row = (direction & 2) ? sy + h - 1 - j : sy + j;
            uint8_t index = graphicData[s.dataPosition + row * s.width + col];
            if (index) fb[py * GFX_LINESIZE + px] = gfxPalette16_Data[gfxPaletteLineBuffer[py]][index];
        }
    }
}

TEST_F(SoftSprite, BlitsMatchPlainReference) {
    // Width and stride differ here, so clipping at the wrong one of them shows up as a mismatch.
    SetScreenRenderSize(40, 48);
    std::mt19937 rng(7);
    GraphicsSurface &s = gfxSurface[0];
    // A width that is not a power of two forces the blits to step by the real width. The shift is
    // left unset because the reference does not use it.
    s.width = 37;
    s.height = 23;
    s.dataPosition = 0;
    strcpy(s.name, "noise");
    for (int i = 0; i < 37 * 23; ++i) graphicData[i] = (rng() % 3 == 0) ? 0 : uint8_t(rng());
    for (int line = 0; line < 240; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
    std::vector<uint16_t> expected(FRAMEBUFFER_SIZE);
    for (int n = 0; n < 400; ++n) {
        // The source rectangle stays inside the sheet: with w 30, sx is at most 7. Only the screen
        // side is clipped.
        int w = 1 + int(rng() % 30), h = 1 + int(rng() % 20);
        int sx = int(rng() % (37 - w + 1)), sy = int(rng() % (23 - h + 1));
        // Positions run from -40 to 49 and from -30 to 259, so sprites of at most 30 by 20 can
        // fall partly or wholly off each edge. The conversion to int comes before the subtraction,
        // as unsigned values would wrap.
        int x = int(rng() % 90) - 40, y = int(rng() % 290) - 30;
        int direction = int(rng() % 4);
        memset(frameBuffer, 0, sizeof(frameBuffer));
        std::fill(expected.begin(), expected.end(), 0);
        // Unmirrored cases are split between both functions by the parity of n, so each of them is
        // checked with direction 0.
        if (direction == 0 && n % 2)
            DrawSprite(x, y, w, h, sx, sy, 0);
        else
            DrawSpriteFlipped(x, y, w, h, sx, sy, direction, 0);
        ReferenceBlit(x, y, w, h, sx, sy, direction, 0, expected);
        // The whole buffer is compared, so a stray pixel far from the sprite also fails. The fixed
        // seed makes the case number enough to repeat a failure.
        ASSERT_EQ(0, memcmp(expected.data(), frameBuffer, sizeof(frameBuffer)))
            << "case " << n << ": " << w << "x" << h << " at " << x << "," << y << " dir " << direction;
    }
}

TEST_F(SoftSprite, ScaledSprites) {
    const int sheet = AddSheet(3, kSheet4x3);
    struct Case {
        const char *name;
        // Scale is fixed point with 512 as full size, and the pivot lands on the given position:
        // at (3, 2) with pivot (2, 1) the top left corner is (1, 1). At 256 the size is 4 * 256 >>
        // 9 = 2 columns and 3 * 256 >> 9 = 1 line, so only 1 and 3 remain. At 1024 and x -3, three
        // of the eight columns are lost and the line starts on the second half of the 2.
        int direction, x, y, pivotX, pivotY, scale;
        std::vector<std::string> expected; // 8 x 6 window at the origin
    } cases[] = {
        {"scale-512-is-a-blit-at-the-pivot",
         0,
         3,
         2,
         2,
         1,
         512,
         {"........", ".1234...", ".5.78...", ".9abc...", "........", "........"}},
        {"scale-1024-doubles-each-pixel",
         0,
         0,
         0,
         0,
         0,
         1024,
         {"11223344", "11223344", "55..7788", "55..7788", "99aabbcc", "99aabbcc"}},
        {"mirrored",
         1,
         0,
         0,
         0,
         0,
         512,
         {"4321....", "87.5....", "cba9....", "........", "........", "........"}},
        {"clipped-left-at-1024-starts-mid-pixel",
         0,
         -3,
         0,
         0,
         0,
         1024,
         {"23344...", "23344...", ".7788...", ".7788...", "abbcc...", "abbcc..."}},
        {"clipped-top",
         0,
         0,
         -1,
         0,
         0,
         512,
         {"5.78....", "9abc....", "........", "........", "........", "........"}},
        {"scale-256-takes-every-other-pixel",
         0,
         0,
         0,
         0,
         0,
         256,
         {"13......", "........", "........", "........", "........", "........"}},
        {"direction-2-draws-nothing",
         2,
         0,
         0,
         0,
         0,
         512,
         {"........", "........", "........", "........", "........", "........"}},
        {"scale-0-draws-nothing",
         0,
         0,
         0,
         0,
         0,
         0,
         {"........", "........", "........", "........", "........", "........"}},
    };
    for (const auto &c : cases) {
        memset(frameBuffer, 0, sizeof(frameBuffer));
        DrawScaledSprite(uint8_t(c.direction), c.x, c.y, c.pivotX, c.pivotY, c.scale, c.scale, 4, 3, 0, 0,
                         sheet);
        EXPECT_EQ(Screen(0, 0, 8, 6), c.expected) << c.name;
    }

    // The tint mask only takes the sheet's shape: covered pixels get the tint of what was there.
    for (int i = 0; i < 4; ++i) frameBuffer[i] = Rgb(31, 0, 2, 1);
    DrawScaledTintMask(0, 0, 0, 0, 0, 512, 512, 4, 3, 0, 1, sheet);
    EXPECT_EQ(frameBuffer[0], tintTable[Rgb(31, 0, 2, 1)]);
    EXPECT_EQ(frameBuffer[1], Rgb(31, 0, 2, 1)) << "sheet index 0 leaves the pixel";
}

// Rotated sampling straight from the per-pixel formula, for comparison with the incremental walk.
void ReferenceTurned(int direction, int xpos, int ypos, int pivotX, int pivotY, int sprX, int sprY, int width,
                     int height, int rotation, int scale, bool zoom, int surface, std::vector<uint16_t> &fb) {
    // The angle is negated within a turn of 512 steps, and the outer mask turns the 512 that
    // rotation 0 yields back into 0. Negative input works too: -100 & 511 is 412, which gives 100.
    int a = (512 - (rotation & 511)) & 511;
    int sin = SinValue512[a], cos = CosValue512[a];
    int boxSin = sin, boxCos = cos, sampleSin = sin, sampleCos = cos, bias = 256;
    if (zoom) {
        // The inverse scale is also in 9-bit fixed point: scale 1024 gives 256, half a source
        // pixel per screen pixel. The box needs the scale itself and the sampling its inverse,
        // hence two pairs of factors. A scale of 0 is not allowed here.
        int inv = int(512.0f / float(scale) * 512.0f);
        boxSin = (sin * scale) >> 9;
        boxCos = (cos * scale) >> 9;
        sampleSin = (sin * inv) >> 9;
        sampleCos = (cos * inv) >> 9;
        // Half a source step, used for mirrored sampling. At scale 512 it is 256, the same as
        // without zoom.
        bias = inv >> 1;
    }
    // The box is two pixels larger on each side, so rounding of the turned corners does not cut
    // off edge pixels; the exact test per pixel below decides what is drawn.
    int xs[2] = {-pivotX - 2, width - pivotX + 2};
    if (direction) {
        // Mirroring swaps the sides around the pivot, so the horizontal offsets change sign.
        xs[0] = pivotX + 2;
        xs[1] = pivotX - width - 2;
    }
    int ys[2] = {-pivotY - 2, height - pivotY + 2};
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (int cx : xs) {
        for (int cy : ys) {
            // Corners turn from sheet to screen, the opposite way to the sampling below, which is
            // why the sine terms have opposite signs.
            int px = xpos + ((boxCos * cx + boxSin * cy) >> 9),
                py = ypos + ((boxCos * cy - boxSin * cx) >> 9);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    // Both ends are clamped to the screen, so a box wholly outside leaves an empty range. The
    // right and bottom ends are excluded.
    int left = std::max(0, std::min(GFX_LINESIZE, minX)), right = std::min(GFX_LINESIZE, std::max(0, maxX));
    int top = std::max(0, std::min(240, minY)), bottom = std::min(240, std::max(0, maxY));
    const GraphicsSurface &s = gfxSurface[surface];
    for (int Y = top; Y < bottom; ++Y) {
        for (int X = left; X < right; ++X) {
            int dx = X - xpos, dy = Y - ypos;
            // Source positions carry nine fraction bits. With rotation 0, sprX 0 and pivotX 2, the
            // mirrored start is 1024 - 256 = 768, column 1, and the pixel to its left reads column
            // 2.
            int sx = direction == 0 ? (sprX + pivotX) * 512 + dx * sampleCos - dy * sampleSin
                                    : (sprX + pivotX) * 512 - bias - dx * sampleCos + dy * sampleSin;
            int sy = (sprY + pivotY) * 512 + dx * sampleSin + dy * sampleCos;
            if (sampleCos < 0 || sampleSin < 0) sy += sampleCos + sampleSin;
            // The limit is the source rectangle, not the sheet, so neighbouring pictures on the
            // same sheet do not bleed in. Testing before the shift also keeps negative positions
            // out.
            if (sx < sprX * 512 || sx >= (sprX + width) * 512 || sy < sprY * 512 ||
                sy >= (sprY + height) * 512)
                continue;
            uint8_t index = graphicData[s.dataPosition + (sx >> 9) + ((sy >> 9) << s.widthShift)];
            if (index) fb[Y * GFX_LINESIZE + X] = gfxPalette16_Data[gfxPaletteLineBuffer[Y]][index];
        }
    }
}

TEST_F(SoftSprite, RotatedSprites) {
    const int sheet = AddSheet(4, {"1234", "5678", "9abc", "def1"});
    // Rotation 0 (and a full turn, 512) puts the pivot at the position, as a blit would.
    for (int rotation : {0, 512}) {
        memset(frameBuffer, 0, sizeof(frameBuffer));
        // With pivot (1, 2) at (5, 4) the corner is at (4, 2). The height of 3 leaves out the last
        // sheet line.
        DrawRotatedSprite(0, 5, 4, 1, 2, 0, 0, 4, 3, rotation, sheet);
        EXPECT_EQ(Screen(0, 0, 10, 6), (std::vector<std::string>{"..........", "..........", "....1234..",
                                                                 "....5678..", "....9abc..", ".........."}))
            << "rotation " << rotation;
    }
    // A half turn shows the rectangle upside down and mirrored around the pivot.
    memset(frameBuffer, 0, sizeof(frameBuffer));
    DrawRotatedSprite(0, 5, 4, 1, 1, 0, 0, 4, 4, 256, sheet);
    EXPECT_EQ(Screen(0, 0, 10, 8),
              (std::vector<std::string>{"..........", "...1fed...", "...cba9...", "...8765...", "...4321...",
                                        "..........", "..........", ".........."}));
    memset(frameBuffer, 0, sizeof(frameBuffer));
    DrawRotatedSprite(2, 5, 4, 1, 1, 0, 0, 4, 4, 0, sheet);
    EXPECT_EQ(Screen(0, 0, 10, 8)[2], "..........") << "direction 2 draws nothing";
}

TEST_F(SoftSprite, RotatedSamplersMatchPlainReference) {
    SetScreenRenderSize(64, 64);
    std::mt19937 rng(11);
    GraphicsSurface &s = gfxSurface[0];
    s.width = 32;
    s.height = 32;
    // Set by hand because this surface does not come from AddSheet; it must match the width of 32,
    // since the reference finds lines by shifting.
    s.widthShift = 5;
    s.dataPosition = 0;
    strcpy(s.name, "noise");
    for (int i = 0; i < 32 * 32; ++i) graphicData[i] = (rng() % 4 == 0) ? 0 : uint8_t(rng());
    for (int line = 0; line < 240; ++line) gfxPaletteLineBuffer[line] = uint8_t(rng() % 8);
    std::vector<uint16_t> expected(FRAMEBUFFER_SIZE);
    for (int n = 0; n < 300; ++n) {
        int w = 1 + int(rng() % 24), h = 1 + int(rng() % 24);
        int sx = int(rng() % (32 - w + 1)), sy = int(rng() % (32 - h + 1));
        // Positions, pivots outside the rectangle, and rotations from -100 to 1099 cover clipped
        // boxes, negative angles and more than a full turn.
        int x = int(rng() % 100) - 20, y = int(rng() % 280) - 20;
        int pivotX = int(rng() % 30) - 5, pivotY = int(rng() % 30) - 5;
        int rotation = int(rng() % 1200) - 100, direction = int(rng() % 2);
        bool zoom = n % 2;
        // Drawn even when the case does not zoom, so both kinds use up the same number of random
        // values.
        int scale = 64 + int(rng() % 1500);
        memset(frameBuffer, 0, sizeof(frameBuffer));
        std::fill(expected.begin(), expected.end(), 0);
        if (zoom)
            DrawRotoZoomSprite(uint8_t(direction), x, y, pivotX, pivotY, sx, sy, w, h, rotation, scale, 0);
        else
            DrawRotatedSprite(uint8_t(direction), x, y, pivotX, pivotY, sx, sy, w, h, rotation, 0);
        ReferenceTurned(direction, x, y, pivotX, pivotY, sx, sy, w, h, rotation, scale, zoom, 0, expected);
        ASSERT_EQ(0, memcmp(expected.data(), frameBuffer, sizeof(frameBuffer)))
            << "case " << n << (zoom ? " roto-zoom" : " rotated") << " rotation " << rotation << " scale "
            << scale;
    }
}

// At 512 the inverse scale is 512 as well and multiplying by it and shifting by 9 changes nothing,
// so both functions have to give identical pixels, mirrored or not.
TEST_F(SoftSprite, RotoZoomAtScale512EqualsRotated) {
    const int sheet = AddSheet(4, {"1234", "5678", "9abc", "def1"});
    for (int rotation : {0, 37, 128, 300}) {
        for (uint8_t direction : {0, 1}) {
            memset(frameBuffer, 0, sizeof(frameBuffer));
            DrawRotatedSprite(direction, 7, 6, 2, 2, 0, 0, 4, 4, rotation, sheet);
            // A copy is needed because the second sprite is drawn into the same buffer. 16 * 240
            // is the whole frame at the stride set in SetUp.
            std::vector<uint16_t> rotated(frameBuffer, frameBuffer + 16 * 240);
            memset(frameBuffer, 0, sizeof(frameBuffer));
            DrawRotoZoomSprite(direction, 7, 6, 2, 2, 0, 0, 4, 4, rotation, 512, sheet);
            EXPECT_EQ(0, memcmp(rotated.data(), frameBuffer, rotated.size() * 2))
                << "rotation " << rotation << " direction " << int(direction);
        }
    }
}

TEST_F(SoftSprite, FlatQuads) {
    struct Case {
        const char *name;
        // The top byte holds the opacity in its lower seven bits, doubled: 0xFF gives 254 and 0x80
        // gives 0. That is why white over black ends at (31 * 254) >> 8 = 30.
        int32_t colour;
        Vertex v[4];
        uint16_t expectedAt2x2;
        // Counting filled pixels also finds ones outside the expected shape: four lines of six
        // columns make 24.
        int filledCount;
    } cases[] = {
        {"opacity-0-draws-nothing",
         0x00FFFFFF,
         {{1, 1, 0, 0}, {6, 1, 0, 0}, {6, 5, 0, 0}, {1, 5, 0, 0}},
         0,
         0},
        {"top-bit-only-is-opacity-0",
         int32_t(0x80FFFFFF),
         {{1, 1, 0, 0}, {6, 1, 0, 0}, {6, 5, 0, 0}, {1, 5, 0, 0}},
         0,
         0},
        // Lines 1..4 (the bottom line is left out), columns 1..6 inclusive.
        {"white-at-254",
         int32_t(0xFFFFFFFF),
         {{1, 1, 0, 0}, {6, 1, 0, 0}, {6, 5, 0, 0}, {1, 5, 0, 0}},
         Rgb(30, 30, 30),
         24},
        {"corner-order-does-not-matter",
         int32_t(0xFFFFFFFF),
         {{6, 5, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}, {6, 1, 0, 0}},
         Rgb(30, 30, 30),
         24},
        {"all-x-equal-draws-nothing",
         int32_t(0xFFFFFFFF),
         {{3, 1, 0, 0}, {3, 2, 0, 0}, {3, 5, 0, 0}, {3, 9, 0, 0}},
         0,
         0},
        {"all-left-of-screen",
         int32_t(0xFFFFFFFF),
         {{-9, 1, 0, 0}, {-1, 1, 0, 0}, {-1, 5, 0, 0}, {-9, 5, 0, 0}},
         0,
         0},
    };
    for (const auto &c : cases) {
        memset(frameBuffer, 0, sizeof(frameBuffer));
        // The cases are const, so DrawQuad gets a working copy of the corners.
        Vertex v[4] = {c.v[0], c.v[1], c.v[2], c.v[3]};
        DrawQuad(v, c.colour);
        int filled = 0;
        // This only works because the quads are white; a blend that came out as black with the
        // opaque bit clear would count as empty.
        for (int i = 0; i < 16 * 240; ++i) filled += frameBuffer[i] != 0;
        EXPECT_EQ(filled, c.filledCount) << c.name;
        EXPECT_EQ(frameBuffer[2 * 16 + 2], c.expectedAt2x2) << c.name;
    }
    // A triangle as a quad with a repeated corner: the convex hull of the corners.
    memset(frameBuffer, 0, sizeof(frameBuffer));
    Vertex tri[4] = {{0, 0, 0, 0}, {8, 8, 0, 0}, {0, 8, 0, 0}, {0, 8, 0, 0}};
    DrawQuad(tri, int32_t(0xFFFFFFFF));
    // Line 0 has only its right end at x 0, which is not drawn.
    EXPECT_EQ(Screen(0, 0, 10, 4),
              (std::vector<std::string>{"..........", "??........", "???.......", "????......"}));
}

TEST_F(SoftSprite, TexturedQuadMapsSheetPixels) {
    const int sheet = AddSheet(5, {"1234", "5678", "9abc", "def1"});
    // Corners at (1,1) and (5,5) with u, v spanning the 4 x 4 sheet: columns 1..5 are drawn (the right
    // end is included, so u = 4 reads on into the next sheet line), lines 1..4.
    Vertex v[4] = {{1, 1, 0, 0}, {5, 1, 4, 0}, {5, 5, 4, 4}, {1, 5, 0, 4}};
    // On the last line the fifth column reads one byte past the sheet. SetUp cleared that byte, so
    // it is transparent and the picture shows '.' there.
    DrawTexturedQuad(v, sheet);
    EXPECT_EQ(Screen(0, 0, 7, 6),
              (std::vector<std::string>{".......", ".12345.", ".56789.", ".9abcd.", ".def1..", "......."}));
}

} // namespace
