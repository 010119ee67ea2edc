// Animation files: loading, the animation step's timing, restarts and loop points, and the drawing of
// the current frame in each rotation style.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/collision.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script_internal.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

// Base fixture for the tests below. It works on the engine's global script and animation tables,
// so each test starts from a reset. With zero scroll offsets, an entity at x 100 is drawn around
// screen column 100.
class AnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetScriptState();
        xScrollOffset = 0;
        yScrollOffset = 0;
    }

    // Animation a of the default file, which every type uses until it attaches its own.
    static Animation &Define(int32_t a, uint8_t frames, uint8_t speed, uint8_t loopPoint, uint8_t style) {
        AnimationFile *file = GetDefaultAnimationRef();
        // The count only grows, so animations can be defined in any order: defining 1 and then 0
        // leaves it at 2.
        if (file->animationCount <= a) file->animationCount = a + 1;
        Animation &anim = animationList[a];
        anim.frameCount = frames;
        anim.speed = speed;
        anim.loopPoint = loopPoint;
        anim.rotationStyle = style;
        // Each animation owns a block of 16 frames, so animation 1 starts at frame 16. More than
        // 16 frames would run into the next animation's block. The frame contents are left as they
        // are.
        anim.frames = &animationFrames[a * 16];
        return anim;
    }
};

// Each step adds the speed to the timer. At 240 or more it takes 240 off and moves one frame on,
// so speed 60 holds a frame for four steps. A positive entity speed replaces the animation's own
// and is capped at 240 in the entity itself, while a negative one is ignored but kept. Starting at
// 1000 with speed 0, one step gives frame 1 and leaves 760. With 3 frames and loop point 1, five
// steps show 1, 2, 1, 2, 1; with loop point 5, the third step lands on 5 and later steps return
// there.
TEST_F(AnimationTest, StepAdvancesOneFrameEachTimeTheTimerPasses240) {
    struct Case {
        const char *name;
        uint8_t frames, speed, loopPoint;
        int32_t animationSpeed, startTimer, steps;
        int32_t frame, timer, speedAfter;
    } cases[] = {
        {"speed-60-holds-a-frame-3-steps", 8, 60, 0, 0, 0, 3, 0, 180, 0},
        {"speed-60-frame-lasts-4-steps", 8, 60, 0, 0, 0, 4, 1, 0, 0},
        {"own-speed-overrides-the-animation", 8, 60, 0, 120, 0, 4, 2, 0, 120},
        {"speed-240-advances-every-step", 8, 1, 0, 240, 0, 3, 3, 0, 240},
        {"own-speed-capped-at-240", 8, 1, 0, 1000, 0, 3, 3, 0, 240},
        {"negative-own-speed-uses-the-animation", 8, 120, 0, -5, 0, 2, 1, 0, -5},
        {"one-frame-per-step-even-when-far-behind", 8, 0, 0, 0, 1000, 1, 1, 760, 0},
        {"loops-back-to-the-loop-point", 3, 240, 1, 0, 0, 5, 1, 0, 0},
        {"loop-point-past-the-end-sticks", 3, 240, 5, 0, 0, 6, 5, 0, 0},
    };
    for (const Case &c : cases) {
        // Frame, timer and speed build up in the entity, so each case needs a reset before its
        // animation is defined again.
        ResetScriptState();
        Define(0, c.frames, c.speed, c.loopPoint, 0);
        Entity &e = objectEntityList[0];
        e.animationSpeed = c.animationSpeed;
        e.animationTimer = c.startTimer;
        for (int32_t i = 0; i < c.steps; ++i)
            ProcessObjectAnimation(GetDefaultAnimationRef()->animations, &e);
        EXPECT_EQ(e.frame, c.frame) << c.name;
        EXPECT_EQ(e.animationTimer, c.timer) << c.name;
        EXPECT_EQ(e.animationSpeed, c.speedAfter) << c.name;
    }
}

// A change is noticed because animation differs from prevAnimation. The step that notices it only
// resets the playback fields and adds no speed, so the timer reads 0 after it and 10 after the
// next one.
TEST_F(AnimationTest, ChangingTheAnimationRestartsItAndDropsItsSpeed) {
    Define(0, 4, 10, 0, 0);
    Define(1, 4, 10, 0, 0);
    Entity &e = objectEntityList[0];
    e.animation = 1;
    e.frame = 3;
    e.animationTimer = 200;
    e.animationSpeed = 100;
    // Through the script function, which steps with the running entity's type's file.
    Block b;
    b.Op(OP_STEPANIMATION);
    b.End();
    RunMain(b, 1, 0);
    EXPECT_EQ(e.prevAnimation, 1);
    EXPECT_EQ(e.frame, 0);
    EXPECT_EQ(e.animationTimer, 0);
    EXPECT_EQ(e.animationSpeed, 0);
    ProcessObjectAnimation(GetDefaultAnimationRef()->animations, &e);
    EXPECT_EQ(e.animationTimer, 10);
}

// The limit is the end of the shared table, not the file's own count: 200 places on from ten
// before the end lies outside it. The unchanged timer shows that stepping did nothing; the draw
// call only has to return.
TEST_F(AnimationTest, AnimationNumbersPastTheTableDoNothing) {
    Entity &e = objectEntityList[0];
    e.animation = 200;
    e.animationTimer = 5;
    ProcessObjectAnimation(&animationList[ANIMATION_COUNT - 10], &e);
    DrawObjectAnimation(&animationList[ANIMATION_COUNT - 10], &e, 0, 0);
    ProcessObjectAnimation(nullptr, &e);
    EXPECT_EQ(e.animationTimer, 5);
}

// A full turn is 512 and an eighth is 64, but the switch points are not midway between eighths: 43
// still gives 0 and 44 gives 64. They mirror around 256, so 468 gives 448 and 469 gives 512. The
// top result stays 512, step 8, and does not wrap to 0. The step is the snapped value divided by
// 64.
TEST_F(AnimationTest, RotationSnapsToEighthTurns) {
    struct Case {
        int32_t rotation, snapped, step;
    } cases[] = {
        {0, 0, 0},     {43, 0, 0},    {44, 64, 1},   {107, 64, 1},  {108, 128, 2}, {172, 192, 3},
        {235, 192, 3}, {236, 256, 4}, {255, 256, 4}, {256, 256, 4}, {276, 256, 4}, {277, 320, 5},
        {341, 384, 6}, {405, 448, 7}, {468, 448, 7}, {469, 512, 8}, {511, 512, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SnapRotationTo64(c.rotation), c.snapped) << c.rotation;
        EXPECT_EQ(StaticRotationStep(c.rotation), c.step) << c.rotation;
    }
}

// Adds a drawing surface and sprite sheet 2 to the base fixture, so tests can find what was drawn
// by its palette index.
class AnimationDrawing : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        SetUpDrawing(2);
    }

    // Frame f of animation a: an 8 x 4 sheet rectangle of palette index `index` whose first column
    // has index + 1, so mirroring shows.
    static SpriteFrame &Frame(int32_t a, int32_t f, uint8_t index, int32_t pivotX = -2, int32_t pivotY = -1) {
        SpriteFrame &frame = animationList[a].frames[f];
        // The sheet is treated as cells 8 pixels wide, 32 to a row, with rows 8 apart. Index 10
        // lands at x 80, y 0, and index 40 at x 64, y 8. Different indices therefore never
        // overwrite each other's pixels.
        frame.sprX = index * 8 % 256;
        frame.sprY = index * 8 / 256 * 8;
        frame.width = 8;
        frame.height = 4;
        frame.pivotX = pivotX;
        frame.pivotY = pivotY;
        frame.sheet = 2;
        FillSheet(2, frame.sprX, frame.sprY, 8, 4, index);
        // Must come after the full fill, which would otherwise cover the marked column. Since
        // index + 1 is used up here, frames in one test need indices at least two apart.
        FillSheet(2, frame.sprX, frame.sprY, 1, 4, index + 1);
        return frame;
    }

    // Draws through the script function, run for entity 0 as type 1. That type has attached no
    // file, so it uses the animations set up by Define.
    static void DrawEntity0() {
        Block b;
        b.Op(OP_DRAWANIMATIONFRAME);
        b.End();
        RunMain(b, 1, 0);
    }
};

// Flipping mirrors the pivot as well as the pixels. With pivot -2 and width 8, the plain frame
// covers columns 98 to 105 and the flipped one 94 to 101, which puts the marked column at 101. The
// rows are identical, so a vertical flip shows only in the top edge, 77 instead of 79.
TEST_F(AnimationDrawing, StyleZeroMirrorsAroundThePivotByDirection) {
    Define(0, 1, 0, 0, 0);
    Frame(0, 0, 10);
    struct Case {
        const char *name;
        uint8_t direction;
        int32_t left, top;
        bool mirroredX;
    } cases[] = {
        {"plain", 0, 100 - 2, 80 - 1, false},
        {"flipped-x", 1, 100 - 8 + 2, 80 - 1, true},
        {"flipped-y", 2, 100 - 2, 80 - 4 + 1, false},
        {"flipped-both", 3, 100 - 8 + 2, 80 - 4 + 1, true},
    };
    for (const Case &c : cases) {
        ClearFrame();
        Entity &e = objectEntityList[0];
        // Positions are fixed point with 16 fraction bits, so this is pixel 100.
        e.xPos = 100 << 16;
        e.yPos = 80 << 16;
        e.direction = c.direction;
        DrawEntity0();
        Drawn body = FindDrawn(10);
        Drawn edge = FindDrawn(11);
        // The marked column is not part of the body's index, so the unflipped body starts one
        // pixel later.
        EXPECT_EQ(body.left, c.mirroredX ? c.left : c.left + 1) << c.name;
        EXPECT_EQ(body.top, c.top) << c.name;
        EXPECT_EQ(edge.left, c.mirroredX ? c.left + 7 : c.left) << c.name;
        EXPECT_EQ(edge.pixels, 4) << c.name;
    }

    // Another direction, an invisible entity and a scrolled-away entity draw nothing here.
    struct Nothing {
        const char *name;
        uint8_t direction, visible;
        int32_t scroll;
    } nothing[] = {{"direction-4", 4, 1, 0}, {"invisible", 0, 0, 0}, {"scrolled-off", 0, 1, 1000}};
    // Position and animation carry over from the loop above. The other fields are set for each
    // case so that only one condition at a time stops the drawing.
    for (const Nothing &n : nothing) {
        ClearFrame();
        objectEntityList[0].direction = n.direction;
        objectEntityList[0].visible = n.visible;
        xScrollOffset = n.scroll;
        DrawEntity0();
        EXPECT_EQ(FindDrawn(10).pixels + FindDrawn(11).pixels, 0) << n.name;
    }
}

// The pivot is the centre of the 8 x 4 frame, so a quarter turn (128) swaps width and height
// around the same point. Style 1 turns by the exact angle and style 2 by the snapped one, so 150
// becomes 128. Style 3 uses the upright frame for even steps and the turned set for odd ones, and
// turns the chosen frame by quarters where needed.
TEST_F(AnimationDrawing, RotatingStylesTurnTheFrame) {
    struct Case {
        const char *name;
        uint8_t style;
        uint8_t direction;
        int32_t rotation;
        int32_t width, height; // of the drawn box, give or take a pixel
        uint8_t index;         // which frame was drawn
    } cases[] = {
        {"full-rotation-quarter-turn", 1, 0, 128, 4, 8, 10},
        {"full-rotation-none", 1, 0, 0, 8, 4, 10},
        {"eighth-steps-snap-40-to-upright", 2, 0, 40, 8, 4, 10},
        {"eighth-steps-snap-150-to-quarter", 2, 0, 150, 4, 8, 10},
        {"static-frames-upright", 3, 0, 0, 8, 4, 10},
        {"static-frames-step-1-turned-set-turned-a-quarter", 3, 0, 64, 4, 8, 20},
        {"static-frames-step-1-flipped-turned-set-unturned", 3, 1, 64, 8, 4, 20},
        {"static-frames-step-2-turns-the-upright-frame", 3, 0, 128, 4, 8, 10},
        {"static-frames-step-3-turned-set-half-turn", 3, 0, 192, 8, 4, 20},
        {"static-frames-step-8-is-upright", 3, 0, 500, 8, 4, 10},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        SetUpDrawing(2);
        // The frame count covers one set only. With a count of 1, the turned partner of frame 0 is
        // frame 0 + 1.
        Define(0, 1, 0, 0, c.style);
        Frame(0, 0, 10, -4, -2);
        Frame(0, 1, 20, -4, -2); // the pre-turned set of a style-3 animation follows the upright one
        Entity &e = objectEntityList[0];
        e.xPos = 100 << 16;
        e.yPos = 80 << 16;
        e.rotation = c.rotation;
        e.direction = c.direction;
        DrawEntity0();
        Drawn d = FindDrawn(c.index);
        Drawn edge = FindDrawn(c.index + 1);
        int32_t w = (d.pixels ? d.right - d.left + 1 : 0);
        int32_t h = (d.pixels ? d.bottom - d.top + 1 : 0);
        // The frame is drawn in two indices, so its box is the union of both. The body alone would
        // measure 7 x 4. The marked column's bounds count only if some of it was drawn.
        if (edge.pixels) {
            w = std::max(d.right, edge.right) - std::min(d.left, edge.left) + 1;
            h = std::max(d.bottom, edge.bottom) - std::min(d.top, edge.top) + 1;
        }
        EXPECT_NEAR(w, c.width, 1) << c.name;
        EXPECT_NEAR(h, c.height, 1) << c.name;
        // Guards against the wrong set being drawn, which could have a box of the same size.
        uint8_t other = c.index == 10 ? 20 : 10;
        EXPECT_EQ(FindDrawn(other).pixels, 0) << c.name;
    }
}

// Animation files go through the engine's file reader in loose-file mode.
class AnimationFiles : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/animation_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(getcwd(oldDir, sizeof(oldDir)), oldDir);
        // From here on relative paths, both in Write and in the engine's loader, resolve inside
        // the temporary directory.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir("data", 0700);
        mkdir("data/animations", 0700);
    }
    void TearDown() override {
        // Leaves the directory before deleting it. A failure here is recorded without returning,
        // so the removal is still tried.
        if (chdir(oldDir) != 0) ADD_FAILURE() << "cannot return to " << oldDir;
        std::string command = "rm -rf " + dir;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }
    // Returns void because ASSERT_NE needs that. A failed assertion leaves only this function, and
    // the calling test carries on.
    static void Write(const char *path, const std::vector<uint8_t> &bytes) {
        FILE *f = fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Tries to open a one-byte file through the engine's reader. The tests that need real files
    // skip themselves when this returns false.
    bool ReaderBuilt() {
        Write("probe.bin", {1});
        FileInfo info;
        bool ok = LoadFile("probe.bin", &info);
        if (ok) CloseFile();
        return ok;
    }
    std::string dir;
    char oldDir[4096];
};

// One empty sheet name, "Walk" (2 frames) and "Spin" (style 3, 9 stored frames), two hitboxes.
std::vector<uint8_t> TestAnimationFile() {
    std::vector<uint8_t> f = {1, 0, 2};
    // Names are stored as a length byte followed by the characters, without a terminator.
    auto name = [&](const char *n) {
        f.push_back((uint8_t)strlen(n));
        for (const char *p = n; *p; ++p) f.push_back((uint8_t)*p);
    };
    // Eight bytes per frame. The hitbox number is the second, sprX the third, and the pivots are
    // the last two, stored as signed bytes: -8 is written as 248.
    auto frame = [&](int i) {
        uint8_t bytes[8] = {0,  (uint8_t)(i % 2), (uint8_t)(10 + i), 20, 16,
                            24, (uint8_t)-8,      (uint8_t)(-12 - i)};
        f.insert(f.end(), bytes, bytes + 8);
    };
    name("Walk");
    f.insert(f.end(), {2, 60, 0, 0});
    frame(0);
    frame(1);
    name("Spin");
    // Stored frame count, speed, loop point and style. The count includes both sets of a style-3
    // animation.
    f.insert(f.end(), {9, 240, 1, 3});
    for (int i = 0; i < 9; ++i) frame(i);
    f.push_back(2);
    // Each hitbox is 32 bytes: eight boxes of four signed sides, with left first and right third.
    // Box 2 of hitbox 1 has left -2 - 1 = -3.
    for (int h = 0; h < 2; ++h)
        for (int box = 0; box < 8; ++box)
            f.insert(f.end(), {(uint8_t)(-box - h), (uint8_t)-16, (uint8_t)box, 16});
    return f;
}

TEST_F(AnimationFiles, FilesLoadIntoTheSharedTablesAndAreFoundByName) {
    if (!ReaderBuilt()) GTEST_SKIP() << "file reader not built yet";
    // The file is lower case on disk but requested as "Test.ani", so loading also depends on the
    // path being lower-cased.
    Write("data/animations/test.ani", TestAnimationFile());

    AnimationFile *file = AddAnimationFile("Test.ani");
    ASSERT_EQ(file->animationCount, 2);
    EXPECT_EQ(animationFileNo, 1);
    EXPECT_EQ(animationListNo, 2);
    // 2 + 9: the odd ninth frame of "Spin" still takes a table entry, although neither set uses
    // it.
    EXPECT_EQ(animationFramesNo, 11);
    EXPECT_EQ(collisionBoxNo, 2);
    Animation *spin = &file->animations[1];
    EXPECT_STREQ(spin->name, "Spin");
    EXPECT_EQ(spin->frameCount, 4); // 9 stored frames of a style-3 animation: two sets, rounded down
    EXPECT_EQ(spin->speed, 240);
    EXPECT_EQ(spin->loopPoint, 1);
    EXPECT_EQ(spin->frames[4].sprX, 14); // the turned set follows the upright one
    EXPECT_EQ(spin->frames[4].pivotY, -16);
    EXPECT_EQ(file->animations[0].frames[1].pivotX, -8);
    EXPECT_EQ(file->animations[0].frames[1].hitbox, 1);
    EXPECT_EQ(file->hitboxes[1].left[2], -3);
    EXPECT_EQ(file->hitboxes[1].right[7], 7);

    EXPECT_EQ(AddAnimationFile("TEST.ANI"), file); // another case finds the loaded record
    EXPECT_EQ(animationFileNo, 1);

    // A missing file still takes a record, which then holds no animations.
    AnimationFile *missing = AddAnimationFile("Missing.ani");
    EXPECT_NE(missing, file);
    EXPECT_EQ(missing->animationCount, 0);
    EXPECT_EQ(animationFileNo, 2);
    EXPECT_EQ(AddAnimationFile("missing.ANI"), missing);

    // Scripts attach the file to their type and look animations up by name.
    Write("data/animations/other.ani", TestAnimationFile());
    Block b;
    b.Op(OP_ATTACHANIMATION, {Str("Other.ani")});
    b.Op(OP_FINDANIMATION, {Var(VAR_TEMPVALUE0), Str("SPIN")});
    b.Op(OP_FINDANIMATION, {Var(VAR_TEMPVALUE1), Str("Walk")});
    // Starts at -1 to show that a failed search does write a result. That result is 0, the same as
    // finding the first animation, so a script cannot tell the two apart.
    b.Op(OP_SET, {Var(VAR_TEMPVALUE2), C(-1)});
    b.Op(OP_FINDANIMATION, {Var(VAR_TEMPVALUE2), Str("Jump")});
    b.End();
    RunMain(b, 4, 0);
    // The third record: the missing file kept the second one.
    EXPECT_EQ(objectScriptList[4].animationFile, &animationFile[2]);
    EXPECT_EQ(scriptEng.tempValue[0], 1);
    EXPECT_EQ(scriptEng.tempValue[1], 0);
    EXPECT_EQ(scriptEng.tempValue[2], 0);
}

TEST_F(AnimationFiles, ClearingEmptiesEveryTable) {
    if (!ReaderBuilt()) GTEST_SKIP() << "file reader not built yet";
    Write("data/animations/test.ani", TestAnimationFile());
    AddAnimationFile("Test.ani");
    ClearAnimationData();
    // The entries checked below held other values after loading, such as -3 for the hitbox side
    // and 11 for frame 3, so they show that contents are cleared along with the counters.
    EXPECT_EQ(animationFileNo + animationListNo + animationFramesNo + collisionBoxNo, 0);
    EXPECT_EQ(GetDefaultAnimationRef()->animationCount, 0);
    EXPECT_STREQ(animationFile[0].name, "");
    EXPECT_EQ(collisionBoxList[1].left[2], 0);
    EXPECT_EQ(animationFrames[3].sprX, 0);
}

TEST_F(AnimationFiles, OversizedFilesStopAtTheTableEnds) {
    if (!ReaderBuilt()) GTEST_SKIP() << "file reader not built yet";
    // 255 animations of 255 frames each and 255 hitboxes: more than the tables hold after a few files.
    std::vector<uint8_t> f = {0, 255};
    // Each file asks for 255 * 255 = 65,025 frames, and six files for 1,530 animations.
    for (int a = 0; a < 255; ++a) {
        f.insert(f.end(), {1, 'A', 255, 1, 0, 0});
        f.insert(f.end(), 255 * 8, 3);
    }
    f.push_back(255);
    f.insert(f.end(), 255 * 32, 1);
    for (int i = 0; i < 6; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "Big%d.ani", i);
        Write((std::string("data/animations/big") + std::to_string(i) + ".ani").c_str(), f);
        AnimationFile *file = AddAnimationFile(name);
        EXPECT_LE(animationListNo, ANIMATION_COUNT);
        EXPECT_LE(animationFramesNo, ANIFRAME_COUNT);
        EXPECT_LE(collisionBoxNo, HITBOX_COUNT);
        // A file's count may have been cut short at the table end, but each animation it still
        // claims must resolve, up to its last frame. One that received no frames has a count of 0
        // and nothing to look up.
        for (int32_t a = 0; a < file->animationCount; ++a) {
            Animation *anim = AnimationAt(file->animations, a);
            ASSERT_NE(anim, nullptr);
            if (anim->frameCount) {
                EXPECT_NE(AnimationFrameAt(anim, anim->frameCount - 1), nullptr);
            }
        }
    }
    // The upper limits above would also hold if nothing had loaded. An exactly full frame table
    // proves the limit was reached.
    EXPECT_EQ(animationFramesNo, ANIFRAME_COUNT);
}

} // namespace
