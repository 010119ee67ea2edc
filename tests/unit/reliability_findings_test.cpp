// Faults that the fuzz targets and the thread stress run found in the engine's subsystems, each kept
// as the smallest case that shows it. The stand-in GL counts what a driver would refuse instead of
// aborting, so a case can say what went wrong.
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/collision/collision.h"
#include "engine/script/script_internal.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/fake_gl.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

class Findings : public ::testing::Test {
  protected:
    void SetUp() override {
        fakegl::Reset();
        fakegl::abortOnFault = false;
    }
    void TearDown() override {
        ReleaseRenderDevice();
        convertTo32Bit = 0;
        fakegl::abortOnFault = true;
    }
    void ExpectNoFault(const char *name) {
        EXPECT_EQ(fakegl::state.faults, 0u)
            << name << ": " << (fakegl::state.lastFault ? fakegl::state.lastFault : "");
        fakegl::state.faults = 0;
    }
};

// The host may ask for the 32-bit frame at any time; the frame texture keeps the layout it was made
// in until the device is made again, so the upload always fits it.
TEST_F(Findings, ThirtyTwoBitFrameAskedForAfterStartUpFitsTheFrameTexture) {
    struct Case {
        const char *name;
        bool before;         // 32 bits asked for before the device was made
        bool after;          // and after
        bool remade;         // the device made again (a recreated surface)
        int32_t uploadWidth; // of the frame image uploaded: the line, doubled at 32 bits
        GLenum uploadType;
    };
    const Case cases[] = {
        {"16-bit", false, false, false, 432, GL_UNSIGNED_SHORT_5_5_5_1},
        {"32-bit-from-the-start", true, true, false, 2 * 432, GL_UNSIGNED_BYTE},
        {"32-bit-asked-late-keeps-16-until-remade", false, true, false, 432, GL_UNSIGNED_SHORT_5_5_5_1},
        {"32-bit-asked-late-then-remade", false, true, true, 2 * 432, GL_UNSIGNED_BYTE},
    };
    for (const Case &c : cases) {
        ReleaseRenderDevice();
        fakegl::Reset();
        convertTo32Bit = c.before;
        SetScreenDimensions(854, 480); // 424 pixels wide in lines of 432
        InitRenderDevice();
        convertTo32Bit = c.before || c.after;
        if (c.remade) InitRenderDevice();
        TransferQuillBuffer();
        ExpectNoFault(c.name);
        EXPECT_EQ(fakegl::state.lastUpload.type, c.uploadType) << c.name;
        EXPECT_EQ(fakegl::state.lastUpload.width, c.uploadWidth) << c.name;
    }
}

// A replacement picture is drawn with the slot's own size; one larger than the texture would be
// uploaded past its edges, so it is refused, and one that fits replaces the corner it covers.
TEST_F(Findings, ReplacingATextureWithALargerPictureChangesNothing) {
    fixture::LooseFiles files;
    auto png = [](int width, int height) {
        return devicefix::EncodePng(width, height, std::vector<uint8_t>(size_t(width * height * 4), 200));
    };
    files.Write("Data/Game/Menu/Small.png", png(8, 4));
    files.Write("Data/Game/Menu/Wider.png", png(9, 4));
    files.Write("Data/Game/Menu/Taller.png", png(8, 5));
    files.Write("Data/Game/Menu/Fits.png", png(6, 3));
    SetScreenDimensions(854, 480);
    InitRenderDevice();
    struct Case {
        const char *name;
        const char *path;
        bool uploaded;
    };
    const Case cases[] = {
        {"wider-than-the-texture", "Data/Game/Menu/Wider.png", false},
        {"taller-than-the-texture", "Data/Game/Menu/Taller.png", false},
        {"inside-the-texture", "Data/Game/Menu/Fits.png", true},
        {"the-same-size", "Data/Game/Menu/Small.png", true},
    };
    for (const Case &c : cases) {
        ClearTextures();
        const int32_t slot = LoadTexture("Data/Game/Menu/Small.png", 3);
        ASSERT_GT(slot, 0) << c.name;
        const uint64_t uploads = fakegl::state.uploads;
        ReplaceTexture(c.path, uint8_t(slot));
        ExpectNoFault(c.name);
        EXPECT_EQ(fakegl::state.uploads - uploads, c.uploaded ? 1u : 0u) << c.name;
        EXPECT_EQ(textureList[slot].width, 8) << c.name;
        EXPECT_EQ(textureList[slot].height, 4) << c.name;
        EXPECT_EQ(cFileHandle, nullptr) << c.name;
    }
    ClearTextures();
}

// Drawing with script arguments near the ends of the 32-bit range: the clip sums of a position and a
// size wrapped round, so a rectangle starting at INT_MIN with a height of -1 became INT_MAX lines tall
// and was written far past the frame buffer. Each case draws on a 16 x 240 frame whose buffer words
// past the visible frame hold a guard; the pixels drawn must be exactly the visible part of the
// rectangle, computed without wrapping.
class DrawingLimits : public ::testing::Test {
  protected:
    static constexpr uint16_t GUARD = 0xA5C3;
    void SetUp() override {
        GenerateBlendLookupTable();
        SetScreenRenderSize(16, 16);
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        gfxPalette16 = gfxPalette16_Data[0];
        for (int i = 0; i < 256; ++i) gfxPalette16_Data[0][i] = uint16_t(i << 1 | 1);
        ClearGraphicsData();
        GraphicsSurface &s = gfxSurface[0];
        strcpy(s.name, "sheet");
        s.width = s.height = 16;
        s.widthShift = 4;
        s.dataPosition = 0;
        memset(graphicData, 7, 256);
        gfxDataPosition = 256;
    }
    void TearDown() override { SetScreenRenderSize(320, 320); }
    static void Clear() {
        memset(frameBuffer, 0, sizeof(uint16_t) * GFX_FRAMEBUFFERSIZE);
        for (int i = GFX_FRAMEBUFFERSIZE; i < FRAMEBUFFER_SIZE; ++i) frameBuffer[i] = GUARD;
    }
    static bool GuardIntact() {
        for (int i = GFX_FRAMEBUFFERSIZE; i < FRAMEBUFFER_SIZE; ++i) {
            if (frameBuffer[i] != GUARD) return false;
        }
        return true;
    }
    // The box around the changed pixels as "x0,y0-x1,y1", or "none".
    static std::string DrawnBox() {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < SCREEN_YSIZE; ++y) {
            for (int x = 0; x < GFX_LINESIZE; ++x) {
                if (!frameBuffer[y * GFX_LINESIZE + x]) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
        if (x1 < 0) return "none";
        return std::to_string(x0) + "," + std::to_string(y0) + "-" + std::to_string(x1) + "," +
               std::to_string(y1);
    }
};

TEST_F(DrawingLimits, RectanglesNearTheEndsOfTheRangeDrawOnlyTheirVisiblePart) {
    struct Case {
        const char *name;
        int32_t x, y, w, h;
        const char *drawn;
    };
    const Case cases[] = {
        {"negative-height-from-the-bottom-of-the-range", 0, INT_MIN, 10, -1, "none"},
        {"negative-width-from-the-left-of-the-range", INT_MIN, 0, -1, 10, "none"},
        {"both-negative-at-the-far-corner", INT_MIN, INT_MIN, -1, -1, "none"},
        {"widest-rectangle-ending-on-screen", INT_MIN + 10, 5, INT_MAX, 3, "0,5-8,7"},
        {"tallest-rectangle-ending-on-screen", 5, INT_MIN + 10, 3, INT_MAX, "5,0-7,8"},
        {"largest-from-the-far-corner-ends-off-screen", INT_MIN, INT_MIN, INT_MAX, INT_MAX, "none"},
        {"starting-past-the-right-end", INT_MAX, 0, INT_MAX, 10, "none"},
        {"starting-past-the-bottom", 0, INT_MAX, 10, INT_MAX, "none"},
        {"largest-from-the-origin-covers-the-frame", 0, 0, INT_MAX, INT_MAX, "0,0-15,239"},
        {"smallest-size", 3, 3, INT_MIN, INT_MIN, "none"},
    };
    struct Fill {
        const char *name;
        void (*draw)(int32_t x, int32_t y, int32_t w, int32_t h);
    };
    const Fill fills[] = {
        {"DrawRectangle",
         [](int32_t x, int32_t y, int32_t w, int32_t h) { DrawRectangle(x, y, w, h, 255, 0, 0, 255); }},
        {"DrawRectangle-blended",
         [](int32_t x, int32_t y, int32_t w, int32_t h) { DrawRectangle(x, y, w, h, 255, 255, 255, 128); }},
        {"DrawTintRectangle",
         [](int32_t x, int32_t y, int32_t w, int32_t h) { DrawTintRectangle(x, y, w, h); }},
    };
    for (const Fill &f : fills) {
        for (const Case &c : cases) {
            Clear();
            f.draw(c.x, c.y, c.w, c.h);
            EXPECT_TRUE(GuardIntact()) << f.name << " " << c.name;
            EXPECT_EQ(DrawnBox(), c.drawn) << f.name << " " << c.name;
        }
    }
}

// The blits clip the same way and then read the sheet at the cut position: a cut that reaches past the
// sheet's rectangle draws nothing, one that stays inside draws the visible part.
TEST_F(DrawingLimits, SpritesNearTheEndsOfTheRangeDrawOnlyFromTheirSheet) {
    struct Case {
        const char *name;
        int32_t x, y, w, h, sprX, sprY;
        const char *drawn;
    };
    const Case cases[] = {
        {"negative-height-from-the-bottom-of-the-range", 0, INT_MIN, 16, -1, 0, 0, "none"},
        {"negative-width-from-the-left-of-the-range", INT_MIN, 0, -1, 16, 0, 0, "none"},
        {"cut-reaching-past-the-sheet", INT_MIN + 10, 0, INT_MAX, 16, 0, 0, "none"},
        {"sheet-position-at-the-end-of-the-range", -4, -4, 16, 16, INT_MAX, INT_MAX, "none"},
        {"sheet-position-overflowing-with-the-cut", -4, 0, 16, 16, INT_MAX - 1, 0, "none"},
        {"on-sheet-after-a-cut", -4, -6, 16, 16, 0, 0, "0,0-11,9"},
    };
    struct Blit {
        const char *name;
        void (*draw)(const Case &c);
    };
    const Blit blits[] = {
        {"DrawSprite", [](const Case &c) { DrawSprite(c.x, c.y, c.w, c.h, c.sprX, c.sprY, 0); }},
        {"DrawSpriteFlipped",
         [](const Case &c) { DrawSpriteFlipped(c.x, c.y, c.w, c.h, c.sprX, c.sprY, 3, 0); }},
        {"DrawBlendedSprite",
         [](const Case &c) { DrawBlendedSprite(c.x, c.y, c.w, c.h, c.sprX, c.sprY, 0); }},
        {"DrawAlphaBlendedSprite",
         [](const Case &c) { DrawAlphaBlendedSprite(c.x, c.y, c.w, c.h, c.sprX, c.sprY, 100, 0); }},
        {"DrawAdditiveBlendedSprite",
         [](const Case &c) { DrawAdditiveBlendedSprite(c.x, c.y, c.w, c.h, c.sprX, c.sprY, 255, 0); }},
        {"DrawScaledSprite",
         [](const Case &c) { DrawScaledSprite(0, c.x, c.y, 0, 0, 512, 512, c.w, c.h, c.sprX, c.sprY, 0); }},
    };
    for (const Blit &b : blits) {
        for (const Case &c : cases) {
            Clear();
            b.draw(c);
            EXPECT_TRUE(GuardIntact()) << b.name << " " << c.name;
            EXPECT_EQ(DrawnBox(), c.drawn) << b.name << " " << c.name;
        }
    }
}

// Pivots, scales and corners from the whole range: scaled and turned sprites and both quads multiply
// them before clipping; nothing may leave the frame.
TEST_F(DrawingLimits, ScaledTurnedAndQuadArgumentsFromTheWholeRangeStayInTheFrame) {
    const int32_t values[] = {INT_MIN, INT_MIN + 1, -65536, -1, 0, 1, 512, 65536, INT_MAX - 1, INT_MAX};
    for (int32_t a : values) {
        for (int32_t b : values) {
            Clear();
            DrawScaledSprite(0, 8, 8, a, b, a, a, 16, 16, 0, 0, 0);
            DrawScaledSprite(1, a, b, 8, 8, b, a, 16, 16, 0, 0, 0);
            DrawScaledTintMask(1, a, 8, b, 8, 512, b, 16, 16, 0, 0, 0);
            DrawRotatedSprite(0, a, b, a, b, 0, 0, 16, 16, a, 0);
            DrawRotoZoomSprite(1, 8, 8, a, b, 0, 0, 16, 16, b, a, 0);
            DrawRotoZoomSprite(0, a, b, 8, 8, 0, 0, 16, 16, 64, b, 0);
            Vertex quad[4] = {{a, b, a, b}, {b, a, b, a}, {8, 200, a, 0}, {0, 8, 0, b}};
            DrawQuad(quad, 0x7FFFFFFF);
            DrawTexturedQuad(quad, 0);
            EXPECT_TRUE(GuardIntact()) << a << " " << b;
        }
    }
}

// Script positions near the ends of the range reach the drawers through sums the fuzz target found
// overflowing (undefined behaviour, which the sanitizer builds stop at): a world position less a scroll
// offset of INT_MIN, a frame's pivot of INT_MIN negated for the scaled and turned effects, bitmap text
// at a negative line. Script arithmetic wraps, so these land far off screen and draw nothing.
TEST_F(DrawingLimits, ScriptDrawingAtTheEndsOfTheRangeWrapsAndDrawsNothing) {
    Entity &e = objectEntityList[0];
    e = Entity{};
    e.type = 1;
    e.scale = 512;
    objectEntityPos = 0;
    ObjectScript &type = objectScriptList[1];
    type.frames = scriptFrames;
    type.spriteSheet = 0;
    scriptFrames[0] = SpriteFrame{0, 0, 16, 16, INT_MIN, INT_MIN, 0, 0};
    struct Case {
        const char *name;
        int32_t opcode;
        int32_t scroll;
        int32_t operands[4];
    };
    const Case cases[] = {
        {"frame-at-a-world-position-under-the-lowest-scroll", OP_DRAWFRAMEAT, INT_MIN, {0, 0x7FFF0000, 0, 0}},
        {"frame-effect-under-the-lowest-scroll", OP_DRAWFRAMEFX, INT_MIN, {0, 3, 0x7FFF0000, 0}},
        {"scaled-frame-with-the-lowest-pivot", OP_DRAWFRAMESCREENFX, 0, {0, 0, 8, 8}},
        {"turned-frame-with-the-lowest-pivot", OP_DRAWFRAMESCREENFX, 0, {0, 2, 8, 8}},
    };
    for (const Case &c : cases) {
        Clear();
        xScrollOffset = yScrollOffset = c.scroll;
        for (int i = 0; i < 4; ++i) scriptEng.operands[i] = c.operands[i];
        RunScriptFunction(c.opcode, EVENT_DRAW);
        EXPECT_TRUE(GuardIntact()) << c.name;
        EXPECT_EQ(DrawnBox(), "none") << c.name;
    }
    xScrollOffset = yScrollOffset = 0;

    TextMenu &menu = gameMenu[0];
    SetupTextMenu(&menu, 0);
    AddTextMenuEntry(&menu, "AB");
    fontCharacterList[0] = FontCharacter{};
    Clear();
    DrawBitmapText(&menu, INT_MIN, INT_MIN, 512, INT_MAX, 0, INT_MAX);
    EXPECT_TRUE(GuardIntact()) << "bitmap-text-at-the-lowest-position";
    EXPECT_EQ(DrawnBox(), "none") << "bitmap-text-at-the-lowest-position";
}

} // namespace
