// Presentation functions: frames drawn relative to the entity and the screen, the digit and title-card
// drawers, drawing effects, the frame registry, text menus, music slots, palettes and matrices.
#include <string.h>

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/collision/collision.h"
#include "engine/core/core.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

const int32_t SHEET = 3;

// Type 1 draws from sheet 3; its frame i is a uniform rectangle of palette index 100 + i, 3 + i % 4
// pixels wide and 5 high, with the pivot (pivotX, pivotY) for every frame.
class ScriptPresentation : public ::testing::Test {
  protected:
    // DefineFrames comes last because it paints into the sheet that SetUpDrawing prepares, and it
    // needs type 1's script entry as the reset left it.
    void SetUp() override {
        ResetScriptState();
        SetUpDrawing(SHEET);
        xScrollOffset = 0;
        yScrollOffset = 0;
        DefineFrames(0, 0);
    }

    // Frames lie in cells of 8 x 8 pixels, 32 to a row, so frame 33 starts at (8, 8). The largest
    // frame is 6 x 5 and stays inside its cell, and the last index, 100 + 119 = 219, still fits in
    // a byte. Tests call this again to change the pivot.
    static void DefineFrames(int32_t pivotX, int32_t pivotY) {
        objectScriptList[1].spriteSheet = SHEET;
        objectScriptList[1].frames = scriptFrames;
        objectScriptList[1].frameCount = 120;
        for (int32_t i = 0; i < 120; ++i) {
            SpriteFrame &f = scriptFrames[i];
            f.sprX = i % 32 * 8;
            f.sprY = i / 32 * 8;
            f.width = 3 + i % 4;
            f.height = 5;
            f.pivotX = pivotX;
            f.pivotY = pivotY;
            FillSheet(SHEET, f.sprX, f.sprY, f.width, f.height, (uint8_t)(100 + i));
        }
    }

    // Scripts run as type 1 because that is the type whose sheet and frames were defined above.
    static void Run(const Block &b, int32_t entity = 0) { RunMain(b, 1, entity); }
};

// The expected top left corner of a frame, in screen pixels with the pivot already applied.
struct Spot {
    int32_t frame;
    int32_t left, top;
};

// A frame is recognised by its own palette index, so its position can be read back from the frame
// buffer. This does not notice extra drawing, so callers also count pixels or glyphs.
void ExpectDrawnAt(const char *name, std::initializer_list<Spot> spots) {
    for (const Spot &s : spots) {
        Drawn d = FindDrawn((uint8_t)(100 + s.frame));
        EXPECT_EQ(d.left, s.left) << name << " frame " << s.frame;
        EXPECT_EQ(d.top, s.top) << name << " frame " << s.frame;
    }
}

// Index 0 is the empty background, so anything else was drawn. Overlapping frames would count
// once.
int32_t PixelsDrawn() {
    int32_t n = 0;
    for (int32_t i = 0; i < GFX_LINESIZE * SCREEN_YSIZE; ++i) n += frameBuffer[i] != 0;
    return n;
}

// Frame 1 uses the entity's position: 100 - 20 for the camera - 3 for the pivot = 77. Frame 2
// takes a world position from its operands and also subtracts the camera. Frame 3 takes screen
// pixels, which the camera does not move.
TEST_F(ScriptPresentation, FramesDrawRelativeToEntityCameraOrScreen) {
    DefineFrames(-3, -2);
    objectEntityList[4].xPos = (100 << 16) + 0xFFFF; // the fraction is dropped
    objectEntityList[4].yPos = 60 << 16;
    xScrollOffset = 20;
    yScrollOffset = 10;
    Block b;
    b.Op(OP_DRAWFRAME, {C(1)});
    b.Op(OP_DRAWFRAMEAT, {C(2), C(150 << 16), C(90 << 16)});
    b.Op(OP_DRAWFRAMESCREEN, {C(3), C(10), C(20)});
    b.Op(OP_DRAWFRAMESCREEN, {C(SPRITE_FRAME_COUNT), C(10), C(20)}); // outside the frame table
    b.Op(OP_DRAWFRAMESCREEN, {C(-1), C(10), C(20)});
    b.Op(OP_DRAWFRAMESCREEN, {C(3), C(INT32_MIN), C(20)}); // the pivot wraps the position far off screen
    b.End();
    Run(b, 4);
    ExpectDrawnAt("frames", {{1, 80 - 3, 50 - 2}, {2, 130 - 3, 80 - 2}, {3, 10 - 3, 20 - 2}});
    // Frames 1, 2 and 3 are 4, 5 and 6 wide and 5 high, 75 pixels together. The exact total proves
    // that the three calls with bad operands drew nothing.
    EXPECT_EQ(PixelsDrawn(), 5 * (4 + 5 + 6));
}

TEST_F(ScriptPresentation, DigitsDrawRightToLeft) {
    // Digit d is frame 10 + d.
    struct Case {
        const char *name;
        // Each place is 8 pixels left of the one before, starting at x = 100 with the lowest
        // digit. Without showAll, drawing stops after the highest digit that is not zero, though
        // zero itself still shows one digit.
        int32_t value, places, showAll;
        std::vector<std::pair<int32_t, int32_t>> digits; // (digit, x) of every digit drawn
    } cases[] = {
        {"leading-zeros-skipped-but-keep-their-room", 120, 5, 0, {{0, 100}, {2, 92}, {1, 84}}},
        {"all-places", 120, 5, 1, {{0, 100}, {2, 92}, {1, 84}, {0, 76}, {0, 68}}},
        {"zero-shows-one-digit", 0, 3, 0, {{0, 100}}},
        {"no-places-draw-nothing", 77, 0, 1, {}},
        {"fewer-places-than-digits", 98765, 3, 0, {{5, 100}, {6, 92}, {7, 84}}},
        {"nine-places",
         123456789,
         9,
         0,
         {{9, 100}, {8, 92}, {7, 84}, {6, 76}, {5, 68}, {4, 60}, {3, 52}, {2, 44}, {1, 36}}},
        {"negative-value-without-all-places", -5, 3, 0, {}},
        // places beyond what the divisor holds are cut, without overflowing it (a fuzzer finding)
        {"more-places-than-the-divisor-holds", 7, 40, 0, {{7, 100}}},
    };
    for (const Case &c : cases) {
        // The frame buffer keeps its contents between script runs, so digits of the previous case
        // would be counted too.
        ClearFrame();
        Block b;
        b.Op(OP_DRAWDIGITS, {C(10), C(100), C(30), C(c.value), C(c.places), C(8), C(c.showAll)});
        b.End();
        Run(b);
        for (int32_t d = 0; d < 10; ++d) {
            // The start values lie outside the screen on the wrong side, so the first match
            // replaces both.
            int32_t count = 0, left = 1000, right = -1;
            for (auto [digit, x] : c.digits) {
                if (digit != d) continue;
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
            }
            Drawn drawn = FindDrawn((uint8_t)(110 + d));
            int32_t width = scriptFrames[10 + d].width;
            // A digit used several times is checked through its total pixels. In the all-places
            // case 0 appears at 100, 76 and 68 with a width of 5, so 3 * 5 * 5 = 75 pixels are
            // expected between x = 68 and 104. Digits are at most 6 wide and 8 apart, so none
            // overlap.
            EXPECT_EQ(drawn.pixels, count * width * 5) << c.name << " digit " << d;
            if (count) {
                EXPECT_EQ(drawn.left, left) << c.name << " digit " << d;
                EXPECT_EQ(drawn.right, right + width - 1) << c.name << " digit " << d;
            }
        }
    }
}

TEST_F(ScriptPresentation, TitleTextModes) {
    // Glyphs: 'A'-'Z' are 0-25, digits 26-35; frame widths are 3 + frame % 4.
    struct Case {
        const char *name;
        const char *text;
        // The index of the first character after the dash: 5 for "AB C-D1". It separates the two
        // words for the drawing modes.
        uint8_t word2;
        // Mode 0 draws the first word leftwards from x, mode 1 draws it rightwards and mode 2
        // draws the second word. With firstLetter set in mode 1, the letters after the first use
        // frames from 26 on: B at 14 is 6 wide plus 1, the gap adds 4 + 1, and C lands at 26.
        int32_t firstFrame, x, mode, firstLetter;
        std::vector<Spot> spots;
        int32_t glyphsDrawn;
    } cases[] = {
        // From the last character of the first word: C at 200 - (5 + 1), a gap of 4 + 1, B, then A;
        // the widths come from frames 2, 1, 0 although frames 42, 41, 40 are drawn.
        {"first-word-right-aligned",
         "AB C-D1",
         5,
         40,
         200,
         0,
         0,
         {{42, 194, 30}, {41, 184, 30}, {40, 180, 30}},
         3},
        {"starting-dash-draws-nothing", "-AB", 1, 40, 200, 0, 0, {}, 0},
        {"empty-draws-nothing", "", 0, 40, 200, 0, 0, {}, 0},
        // A as frame 0, then the rest from frame 26 on: B is 27, a gap, C is 28; the dash ends it.
        {"first-word-with-first-letter",
         "AB C-D1",
         5,
         0,
         10,
         1,
         1,
         {{0, 10, 30}, {27, 14, 30}, {28, 26, 30}},
         3},
        {"first-word-plain", "AB-C", 3, 0, 10, 1, 0, {{0, 10, 30}, {1, 14, 30}}, 2},
        // From the character after the dash to the end: D is 3, the digit 1 is 27.
        {"second-word", "AB C-D1", 5, 0, 10, 2, 0, {{3, 10, 30}, {27, 17, 30}}, 2},
        // In the second word a space is glyph 0 and advances by that frame's width.
        {"second-word-space-is-a-glyph",
         "AB-C D",
         3,
         0,
         10,
         2,
         0,
         {{2, 10, 30}, {0, 16, 30}, {3, 20, 30}},
         3},
        {"other-mode-draws-nothing", "AB", 0, 0, 10, 3, 0, {}, 0},
    };
    for (const Case &c : cases) {
        ClearFrame();
        // The whole buffer is cleared, so the end of a longer text from an earlier case cannot
        // remain behind a shorter one.
        memset(titleCardText, 0, sizeof(titleCardText));
        strcpy(titleCardText, c.text);
        titleCardWord2 = c.word2;
        Block b;
        // The last two operands are the width of a gap between words, 4, and the spacing after
        // each letter, 1.
        b.Op(OP_DRAWTITLETEXT, {C(c.firstFrame), C(c.x), C(30), C(c.mode), C(c.firstLetter), C(4), C(1)});
        b.End();
        Run(b);
        // The spots are passed one at a time because a vector does not convert to the
        // initializer_list the helper takes.
        for (const Spot &s : c.spots) ExpectDrawnAt(c.name, {s});
        int32_t glyphs = 0;
        // This counts different glyphs, which equals the number drawn because no case uses the
        // same glyph twice.
        for (int32_t f = 0; f < 120; ++f) glyphs += FindDrawn((uint8_t)(100 + f)).pixels > 0;
        EXPECT_EQ(glyphs, c.glyphsDrawn) << c.name;
    }
}

TEST_F(ScriptPresentation, FrameEffectsUseTheEntitysDrawingFields) {
    DefineFrames(-2, -1);
    struct Case {
        const char *name;
        // Effect 0 uses the scale, 1 the rotation, 3 the ink and 5 the direction.
        int32_t effect;
        uint8_t direction, ink;
        // A scale of 512 is full size and a rotation of 128 is a quarter turn. The pivot scales
        // too: at 1024 the left edge is 100 - 2 * 2 = 96 and the top 80 - 1 * 2 = 78.
        int32_t scale, rotation;
        // A left value of -1 means the position is not checked. Flipping mirrors the frame about
        // the pivot point, so its left edge moves from 100 - 2 = 98 to 100 - 6 + 2 = 96.
        int32_t left, top, width, height; // box of frame 3 (6 x 5), width 0 for nothing drawn
    } cases[] = {
        {"scaled-at-full-size", 0, 0, 0, 512, 0, 98, 79, 6, 5},
        {"scaled-double", 0, 0, 0, 1024, 0, 96, 78, 12, 10},
        {"rotated-quarter-turn", 1, 0, 0, 512, 128, -1, -1, 5, 6},
        {"ink-none", 3, 0, 0, 512, 0, 98, 79, 6, 5},
        {"ink-5-draws-nothing", 3, 0, 5, 512, 0, -1, -1, 0, 0},
        {"flipped-x", 5, 1, 0, 512, 0, 100 - 6 + 2, 79, 6, 5},
        {"flipped-y", 5, 2, 0, 512, 0, 98, 80 - 5 + 1, 6, 5},
        {"flip-direction-4-draws-nothing", 5, 4, 0, 512, 0, -1, -1, 0, 0},
        {"effect-6-draws-nothing", 6, 0, 0, 512, 0, -1, -1, 0, 0},
    };
    for (const Case &c : cases) {
        ClearFrame();
        Entity &e = objectEntityList[0];
        e.direction = c.direction;
        e.inkEffect = c.ink;
        e.scale = c.scale;
        e.rotation = c.rotation;
        Block b;
        b.Op(OP_DRAWFRAMESCREENFX, {C(3), C(c.effect), C(100), C(80)});
        b.End();
        Run(b);
        Drawn d = FindDrawn(103);
        // The edges are inclusive, hence the + 1. With no pixels found the box means nothing, so
        // the size counts as 0.
        EXPECT_EQ(d.pixels ? d.right - d.left + 1 : 0, c.width) << c.name;
        EXPECT_EQ(d.pixels ? d.bottom - d.top + 1 : 0, c.height) << c.name;
        if (c.left >= 0) {
            EXPECT_EQ(d.left, c.left) << c.name;
            EXPECT_EQ(d.top, c.top) << c.name;
        }
        // Looking for index 103 alone would miss a frame drawn in other colours, so the whole
        // screen has to be empty.
        if (!c.width) {
            EXPECT_EQ(PixelsDrawn(), 0) << c.name;
        }
    }

    // Blended ink draws the frame's pixels in another colour.
    ClearFrame();
    objectEntityList[0].inkEffect = 1;
    objectEntityList[0].direction = 0;
    Block blended;
    blended.Op(OP_DRAWFRAMESCREENFX, {C(3), C(3), C(100), C(80)});
    blended.End();
    Run(blended);
    EXPECT_EQ(FindDrawn(103).pixels, 0);
    // None of the 30 pixels keeps index 103, yet all 30 are there, so the frame was blended and
    // not skipped.
    EXPECT_EQ(PixelsDrawn(), 6 * 5);

    // The world-position variant subtracts the camera.
    ClearFrame();
    // A fresh entity drops the ink effect of the previous step, which would hide index 103. The
    // scale has to be set again because a value-initialised entity is not given it here.
    objectEntityList[0] = Entity{};
    objectEntityList[0].type = 1;
    objectEntityList[0].scale = 512;
    xScrollOffset = 50;
    Block world;
    world.Op(OP_DRAWFRAMEFX, {C(3), C(3), C(150 << 16), C(80 << 16)});
    world.End();
    Run(world);
    // 150 - 50 for the camera - 2 for the pivot = 98.
    EXPECT_EQ(FindDrawn(103).left, 98);
}

TEST_F(ScriptPresentation, AddFrameAndEditFrame) {
    Block startup;
    startup.Op(OP_ADDFRAME, {C(-4), C(-5), C(8), C(10), C(32), C(48)});
    // The first operand is a frame number in the shared table, not one relative to the type. Type
    // 5 is the first to add a frame, so its frame 0 is also entry 0, and the edit replaces all six
    // values.
    startup.Op(OP_EDITFRAME, {C(0), C(1), C(2), C(3), C(4), C(5), C(6)});
    startup.Op(OP_EDITFRAME, {C(SPRITE_FRAME_COUNT), C(1), C(2), C(3), C(4), C(5), C(6)}); // ignored
    startup.End();
    Program p;
    p.types.push_back(TypeScripts{std::nullopt, std::nullopt, startup});
    p.Load(5);
    ProcessStartupScripts();
    const SpriteFrame &f = objectScriptList[5].frames[0];
    EXPECT_EQ(objectScriptList[5].frameCount, 1);
    EXPECT_EQ(f.pivotX, 1);
    EXPECT_EQ(f.pivotY, 2);
    EXPECT_EQ(f.width, 3);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.sprX, 5);
    EXPECT_EQ(f.sprY, 6);

    // A full frame table takes no more frames.
    scriptFramesNo = SPRITE_FRAME_COUNT;
    // The script is started by hand, without the start-up pass, so the test has to provide what
    // that pass would: a current entity whose type tells AddFrame where the frame belongs.
    objectEntityPos = TEMP_ENTITY_START;
    objectEntityList[TEMP_ENTITY_START].type = 5;
    ProcessScript(objectScriptList[5].startupScript, objectScriptList[5].startupJumpTable, EVENT_SETUP);
    EXPECT_EQ(scriptFramesNo, SPRITE_FRAME_COUNT);
}

// The operands of the query are the target, menu, kind, row and column. Kind 0 returns a
// character, 1 the length of a row and 2 the number of rows.
TEST_F(ScriptPresentation, TextMenuFunctions) {
    strcpy(gameVersion, "1.2.3");
    Block b;
    b.Op(OP_SETUPMENULIST, {C(1), C(0), C(3), C(2)});
    b.Op(OP_ADDMENULINE, {C(1), Str("START"), C(1)});
    b.Op(OP_ADDMENULINE, {C(1), Str("OPTIONS"), C(0)});
    b.Op(OP_ADDVERSIONLINE, {C(1), C(1)});
    b.Op(OP_EDITMENULINE, {C(1), Str("OPTS"), C(1), C(1)});
    b.Op(OP_GETMENUINFO, {Var(VAR_TEMPVALUE0), C(1), C(2), C(0), C(0)});
    b.Op(OP_GETMENUINFO, {Var(VAR_TEMPVALUE1), C(1), C(1), C(2), C(0)});
    // Row 0 is "START" and column 1 its second letter, so the result is 'T'.
    b.Op(OP_GETMENUINFO, {Var(VAR_TEMPVALUE2), C(1), C(0), C(0), C(1)});
    // All three failing queries share this target, and -1 must survive them.
    b.Op(OP_SET, {Var(VAR_TEMPVALUE3), C(-1)});
    b.Op(OP_GETMENUINFO, {Var(VAR_TEMPVALUE3), C(2), C(2), C(0), C(0)});   // no menu 2
    b.Op(OP_GETMENUINFO, {Var(VAR_TEMPVALUE3), C(1), C(0), C(600), C(0)}); // no row 600
    b.Op(OP_GETMENUINFO, {Var(VAR_TEMPVALUE3), C(1), C(7), C(0), C(0)});   // no such information
    b.Op(OP_SETUPMENULIST, {C(5), C(0), C(1), C(1)});                      // ignored
    b.Op(OP_ADDMENULINE, {C(-1), Str("X"), C(1)});
    b.End();
    Run(b);
    const TextMenu &m = gameMenu[1];
    EXPECT_EQ(m.selectionMode, 3);
    EXPECT_EQ(m.alignment, 2);
    // Two menu lines and the version line. The line sent to menu -1 is not among them.
    EXPECT_EQ(m.rowCount, 3);
    EXPECT_EQ(m.entryHighlight[0], 1);
    EXPECT_EQ(m.entryHighlight[1], 1); // set again by the edit
    EXPECT_EQ(m.entryHighlight[2], 1);
    EXPECT_EQ(scriptEng.tempValue[0], 3);
    EXPECT_EQ(scriptEng.tempValue[1], 5); // "1.2.3"
    EXPECT_EQ(scriptEng.tempValue[2], 'T');
    EXPECT_EQ(scriptEng.tempValue[3], -1);
}

// 0 plays once, 1 loops from the start, and a larger number loops and is itself the loop point, so
// a loop point of exactly 1 cannot be asked for.
TEST_F(ScriptPresentation, MusicSlotsTakeLoopAndLoopPointFromOneOperand) {
    struct Case {
        int32_t operand;
        uint8_t loop;
        uint32_t loopPoint;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {5, 1, 5}, {2, 1, 2}};
    for (const Case &c : cases) {
        Block b;
        b.Op(OP_SETMUSICSLOT, {Str("Theme.ogg"), C(3), C(c.operand)});
        b.End();
        Run(b);
        EXPECT_EQ(musicTracks[3].loop, c.loop) << c.operand;
        EXPECT_EQ(musicTracks[3].loopPoint, c.loopPoint) << c.operand;
        // Only a part of the stored name is compared, since a directory may stand before it.
        EXPECT_NE(strstr(musicTracks[3].fileName, "Theme.ogg"), nullptr) << c.operand;
    }
}

TEST_F(ScriptPresentation, PaletteColoursRoundTrip) {
    Block b;
    // Each component is a multiple of 8, so a palette that keeps at least five bits per channel
    // can return the colour unchanged.
    b.Op(OP_SETPALETTECOLOUR, {C(2), C(0x140), C(0xF80808)}); // index 0x140 is entry 0x40
    b.Op(OP_GETPALETTECOLOUR, {C(2), C(0x40), Var(VAR_TEMPVALUE0)});
    b.End();
    Run(b);
    EXPECT_EQ(scriptEng.tempValue[0], 0xF80808);
}

TEST_F(ScriptPresentation, MatrixFunctionsPickWorldViewOrTemp) {
    // No result expected from a valid call is 7, so a 7 found afterwards shows an entry that was
    // not touched.
    for (int32_t i = 0; i < 16; ++i) matWorld[i] = matView[i] = matTemp[i] = 7;
    Block b;
    b.Op(OP_MATRIXIDENTITY, {C(3)}); // no matrix 3: nothing changes
    b.Op(OP_MATRIXTRANSLATE, {C(-1), C(1), C(2), C(3)});
    b.Op(OP_MATRIXIDENTITY, {C(2)});
    b.Op(OP_MATRIXTRANSLATE, {C(1), C(11), C(12), C(13)});
    b.End();
    Run(b);
    EXPECT_EQ(matWorld[0], 7);
    // Operand 0 is not used, so the world matrix must stay as filled. The translation with -1
    // would have changed entry 12 if it had fallen back to this matrix.
    EXPECT_EQ(matWorld[12], 7);
    // The matrices are fixed point with 256 as one. Translations go to entries 12 to 14.
    EXPECT_EQ(matTemp[0], 256);
    EXPECT_EQ(matTemp[1], 0);
    EXPECT_EQ(matView[12], 11);
    EXPECT_EQ(matView[14], 13);
}

} // namespace
