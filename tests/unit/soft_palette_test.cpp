// Frame buffer, screen size, palette banks, fades, blend/tint tables and trigonometry.
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every palette test starts from zeroed banks, master copy and line table, so an entry a call
// should leave alone still reads 0. The lookup tables are built once for the suite and only read
// afterwards.
class SoftPalette : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
    }
    void SetUp() override {
        memset(gfxPalette16_Data, 0, sizeof(gfxPalette16_Data));
        memset(gfxPalette, 0, sizeof(gfxPalette));
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        // Banks are reached through this global pointer, which SetLimitedFade and SetActivePalette
        // move, so it is put back on bank 0 before each test.
        gfxPalette16 = gfxPalette16_Data[0];
        paletteMode = 0;
    }
};

// A packed colour holds five bits per channel, red at bit 11, green at bit 6 and blue at bit 1,
// with bit 0 as the opaque bit. For 0x17, 0x88, 0xFF the channels become 2, 17 and 31, and
// unpacking multiplies them by 8 again: 0x10, 0x88, 0xF8.
TEST_F(SoftPalette, PackingAndUnpacking) {
    struct Case {
        const char *name;
        uint8_t r, g, b;
        uint16_t packed;
        int32_t unpacked;
    } cases[] = {
        {"white-sets-every-bit", 255, 255, 255, 0xFFFF, 0xF8F8F8},
        {"black-keeps-opaque-bit", 0, 0, 0, 0x0001, 0x000000},
        {"low-three-bits-dropped", 0x17, 0x88, 0xFF, (2 << 11) | (17 << 6) | (31 << 1) | 1, 0x1088F8},
    };
    for (const auto &c : cases) {
        // One call fills two places: the packed entry in bank 0 and the master copy, which keeps
        // all eight bits of each channel.
        SetPaletteEntry(7, c.r, c.g, c.b);
        EXPECT_EQ(gfxPalette16_Data[0][7], c.packed) << c.name;
        EXPECT_EQ(gfxPalette[7].g, c.g) << c.name;
        EXPECT_EQ(GetPaletteEntryPacked(0, 7), c.unpacked) << c.name;
        SetPaletteEntryPacked(3, 9, (c.r << 16) | (c.g << 8) | c.b | 0x7F000000);
        EXPECT_EQ(gfxPalette16_Data[3][9], c.packed) << c.name << ": packed entry ignores the top byte";
    }
    // An out-of-range bank neither writes past the banks nor reads garbage.
    SetPaletteEntryPacked(8, 0, 0xFFFFFF);
    EXPECT_EQ(GetPaletteEntryPacked(8, 0), 0);
}

// The alpha is cut to 16 bits before it is capped at 255, so -1 becomes 65535 and then 255, while
// 65556 wraps to 20.
TEST_F(SoftPalette, FadeAlphaIsCappedAsUnsigned16Bit) {
    struct Case {
        int32_t alpha;
        uint8_t expected;
    } cases[] = {{300, 255}, {-1, 255}, {128, 128}, {65536 + 20, 20}};
    for (const auto &c : cases) {
        // Reset for each case, so that the 1 expected below can only come from this call.
        fadeMode = 0;
        SetFade(1, 2, 3, c.alpha);
        EXPECT_EQ(fadeA, c.expected) << "alpha " << c.alpha;
        EXPECT_EQ(fadeMode, 1);
        EXPECT_EQ(fadeB, 3);
    }
}

// SetLimitedFade reads the full-precision master copy, writes the mix to the given bank and makes
// that bank active. Both ends of the range are included.
TEST_F(SoftPalette, LimitedFadeMixesMasterCopyIntoBank) {
    for (int i = 0; i < 256; ++i) SetPaletteEntry(uint8_t(i), uint8_t(i), uint8_t(255 - i), 128);
    const uint16_t bank0Before = gfxPalette16_Data[0][10];
    struct Case {
        const char *name;
        int32_t alpha, start, end;
        // -1 in both marks a case in which no entry may change.
        int32_t firstChanged, lastChanged;
    } cases[] = {
        {"alpha-0-copies-master", 0, 0, 255, 0, 255},
        {"alpha-255-is-target-colour", 255, 0, 255, 0, 255},
        {"single-entry", 100, 10, 10, 10, 10},
        {"end-255-stops-at-255", 50, 250, 255, 250, 255},
        {"end-256-stops-at-255", 50, 250, 256, 250, 255},
        {"empty-range", 50, 20, 19, -1, -1},
    };
    for (const auto &c : cases) {
        // A written entry has its opaque bit set and so is never 0; after this clear, 0 proves
        // that an entry was not touched.
        memset(gfxPalette16_Data[4], 0, sizeof(gfxPalette16_Data[4]));
        SetLimitedFade(4, 200, 100, 40, c.alpha, c.start, c.end);
        EXPECT_EQ(paletteMode, 1) << c.name;
        EXPECT_EQ(gfxPalette16, gfxPalette16_Data[4]) << c.name;
        for (int i = 0; i < 256; ++i) {
            const bool inRange = i >= c.firstChanged && i <= c.lastChanged && c.firstChanged >= 0;
            if (!inRange) {
                EXPECT_EQ(gfxPalette16_Data[4][i], 0) << c.name << " entry " << i;
                continue;
            }
            const int a = c.alpha, na = 255 - a;
            // The shift by 11 divides by 256 and drops three more bits in one go. Entry 10 at
            // alpha 100 gives r = (1550 + 20000) >> 11 = 10. The weights add up to 255, not 256,
            // so at alpha 255 a red of 200 ends as 51000 >> 11 = 24, although 200 >> 3 is 25.
            const int r = (i * na + 200 * a) >> 11, g = ((255 - i) * na + 100 * a) >> 11,
                      b = (128 * na + 40 * a) >> 11;
            EXPECT_EQ(gfxPalette16_Data[4][i], (r << 11) | (g << 6) | (b << 1) | 1)
                << c.name << " entry " << i;
        }
    }
    EXPECT_EQ(gfxPalette16_Data[4][5], 0);
    EXPECT_EQ(gfxPalette16_Data[0][10], bank0Before) << "bank 0 untouched";
    EXPECT_EQ(gfxPalette[10].r, 10) << "master copy untouched";
    // The loop left the mode at 1 and the pointer on bank 4; without this reset the check for the
    // ignored bank could not hold.
    paletteMode = 0;
    gfxPalette16 = gfxPalette16_Data[0];
    SetLimitedFade(8, 0, 0, 0, 255, 0, 255);
    EXPECT_EQ(paletteMode, 0) << "bank 8 is ignored";
}

TEST_F(SoftPalette, ActivePaletteLinesAndPointer) {
    // Written directly, so the pointer still stands on bank 0 and the next call has to move it to
    // bank 2 even though its range is empty.
    gfxPaletteLineBuffer[0] = 2;
    SetActivePalette(3, 100, 100);
    EXPECT_EQ(gfxPaletteLineBuffer[100], 0) << "empty range changes no line";
    EXPECT_EQ(gfxPalette16, gfxPalette16_Data[2]) << "pointer still follows line 0";

    SetActivePalette(5, 0, 10);
    EXPECT_EQ(gfxPaletteLineBuffer[9], 5);
    EXPECT_EQ(gfxPaletteLineBuffer[10], 0);
    EXPECT_EQ(gfxPalette16, gfxPalette16_Data[5]);

    SetActivePalette(8, 0, 256);
    EXPECT_EQ(gfxPaletteLineBuffer[0], 5) << "bank 8 changes nothing";

    SetActivePalette(1, 250, 10000);
    EXPECT_EQ(gfxPaletteLineBuffer[255], 1) << "end past 256 is cut";
}

TEST_F(SoftPalette, CopyAndRotate) {
    for (int i = 0; i < 256; ++i) gfxPalette16_Data[0][i] = uint16_t(1000 + i);
    // Arguments run source bank, source start, target bank, target start, count. Entry 6 of the
    // copy comes from (250 + 6) & 255 = 0 and so holds 1000.
    CopyPalette(0, 250, 1, 0, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gfxPalette16_Data[1][i], 1000 + ((250 + i) & 255))
            << "copy wraps within the bank, entry " << i;
    EXPECT_EQ(gfxPalette16_Data[1][10], 0);
    // First the target bank is out of range, then the source bank; entry 0 of bank 1 must keep its
    // 1250 through both.
    CopyPalette(0, 0, 9, 0, 10);
    CopyPalette(9, 0, 1, 0, 10);
    EXPECT_EQ(gfxPalette16_Data[1][0], 1250) << "out-of-range bank copies nothing";

    struct Case {
        const char *name;
        // The end is included. Rotating 5 to 8 left moves each value one entry down and carries
        // 1005 round to entry 8; right carries 1008 round to entry 5.
        uint8_t start, end, direction;
        uint16_t at5, at6, at8;
    } cases[] = {
        {"left", 5, 8, 0, 1006, 1007, 1005},
        {"right", 5, 8, 1, 1008, 1005, 1007},
        {"single-entry", 5, 5, 0, 1005, 1006, 1008},
        {"direction-2-does-nothing", 5, 8, 2, 1005, 1006, 1008},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 256; ++i) gfxPalette16_Data[2][i] = uint16_t(1000 + i);
        RotatePalette(2, c.start, c.end, c.direction);
        EXPECT_EQ(gfxPalette16_Data[2][5], c.at5) << c.name;
        EXPECT_EQ(gfxPalette16_Data[2][6], c.at6) << c.name;
        EXPECT_EQ(gfxPalette16_Data[2][8], c.at8) << c.name;
        EXPECT_EQ(gfxPalette16_Data[2][9], 1009) << c.name;
    }
}

TEST_F(SoftPalette, ScreenSizeAndClear) {
    // Width first, then stride. The centre, scroll limits and object borders follow the width,
    // while the buffer sizes follow the stride.
    SetScreenRenderSize(424, 432);
    EXPECT_EQ(SCREEN_CENTER, 212);
    EXPECT_EQ(SCREEN_SCROLL_LEFT, 204);
    EXPECT_EQ(SCREEN_SCROLL_RIGHT, 220);
    EXPECT_EQ(OBJECT_BORDER_X2, 552);
    EXPECT_EQ(OBJECT_BORDER_X4, 456);
    EXPECT_EQ(GFX_LINESIZE_DOUBLE, 864);
    EXPECT_EQ(GFX_FRAMEBUFFERSIZE, 432 * 240);
    EXPECT_EQ(GFX_FBUFFERMINUSONE, 432 * 240 - 1);

    // A stride the frame buffer cannot hold for 240 lines is refused, as is a width above the stride.
    SetScreenRenderSize(600, 600);
    SetScreenRenderSize(440, 432);
    EXPECT_EQ(GFX_LINESIZE, 432);
    EXPECT_EQ(SCREEN_XSIZE, 424);

    gfxPalette16_Data[0][1] = 0x1234;
    // A marker in the first pixel after the 240 lines shows whether the clear runs too far.
    frameBuffer[432 * 240] = 0x5555;
    ClearScreen(1);
    EXPECT_EQ(frameBuffer[0], 0x1234);
    EXPECT_EQ(frameBuffer[430], 0x1234) << "the stride beyond the visible width is cleared too";
    EXPECT_EQ(frameBuffer[432 * 240 - 1], 0x1234);
    EXPECT_EQ(frameBuffer[432 * 240], 0x5555) << "nothing past the frame";
    // The sizes are globals that outlive this test, so the usual ones are restored.
    SetScreenRenderSize(320, 320);
}

TEST_F(SoftPalette, BlendAndTintTables) {
    // Rows are opacities and columns channel values: (128 * 31) >> 8 = 15.
    EXPECT_EQ(blendLookupTable[128 * 32 + 31], 15);
    EXPECT_EQ(blendLookupTable[127 * 32 + 0], 0);
    EXPECT_EQ(blendLookupTable[255 * 32 + 31], 30);
    EXPECT_EQ(subtractiveLookupTable[200 * 32 + 31], 0);
    // The subtractive table weights the inverted channel, so channel 0 gives the largest amount:
    // (255 * 31) >> 8 = 30.
    EXPECT_EQ(subtractiveLookupTable[255 * 32 + 0], 30);
    // Grey of (31, 0, 2): (33 / 3) + 6 = 17, opaque bit clear; white saturates at 31.
    EXPECT_EQ(tintTable[(31 << 11) | (2 << 1) | 1], (17 << 11) | (17 << 6) | (17 << 1));
    EXPECT_EQ(tintTable[0xFFFF], 0xFFFE);
}

TEST_F(SoftPalette, TrigonometryAndArcTan) {
    EXPECT_EQ(SinValue256[64], 256);
    EXPECT_EQ(CosValue256[128], -256);
    EXPECT_EQ(SinValue512[128], 512);
    EXPECT_EQ(CosValueM7[256], -4096);
    EXPECT_EQ(SinValueM7[384], -4096);
    // The 512 tables have 512 steps per turn and a peak of 512, so 45 degrees is 362.04. Its
    // negative must give -362, where rounding down would give -363.
    EXPECT_EQ(SinValue512[64], 362) << "sin 45 degrees, truncated";
    EXPECT_EQ(SinValue512[320], -362) << "truncation toward zero";
    EXPECT_EQ(ATanValue256[0], 0);
    EXPECT_EQ(ATanValue256[0 * 256 + 1], 64);
    EXPECT_EQ(ATanValue256[0 * 256 + 255], 64);

    struct Case {
        // Angles count 256 steps per turn, with positive y at 64. The origin has no direction and
        // is pinned to 128, and INT32_MIN is included because its magnitude does not fit in 32
        // bits.
        int32_t x, y, angle;
    } cases[] = {
        {1, 0, 0},           {0, 1, 64},           {-1, 0, 128},        {0, -1, 192},
        {0, 0, 128},         {4096, 4096, 32},     {16, 16, 32},        {10, -10, 256 - 32},
        {-10, 10, 128 - 32}, {-10, -10, 128 + 32}, {INT32_MIN, 0, 128},
    };
    // The mask folds the result into one turn, so angles that differ by a multiple of 256 count as
    // equal.
    for (const auto &c : cases)
        EXPECT_EQ(ArcTanLookup(c.x, c.y) & 255, c.angle) << "(" << c.x << ", " << c.y << ")";
    EXPECT_FLOAT_EQ(DegreesToRad(180.0f), 3.1415927f);
}

} // namespace
