// Script variables: what each store keeps, the read-only ones, input aliases, boundaries, hitboxes, the
// out-of-bounds test, and indices outside their tables.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/collision/collision.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "engine/script/script_internal.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

// Assembles short scripts that write and read script variables, runs them, and compares the
// results with the engine globals behind the variables. A test seeds those globals from C++, then
// calls StoreAndRead or Read, which build a Block, run it as object type 1 on entity 3 and return
// TempValue0. The engine state is global and outlives a run, so later calls in a test see what
// earlier ones left until ResetScriptState is called. The bool parameter sets scriptCacheEnabled,
// so the same expectations must hold with and without the cache.
class ScriptVariables : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        scriptCacheEnabled = GetParam();
        ResetScriptState();
    }

    // Stores `value` into the variable, then reads it back into TempValue0; a read that yields nothing
    // leaves the marker that the operand slot held before it.
    int32_t StoreAndRead(const Operand &variable, int32_t value) {
        Block b;
        b.Op(OP_SET, {variable, C(value)});
        // Without this step a skipped read would still find `value` in the source slot from the
        // first OP_SET and pass for a successful round trip. With it, storing 4242 to a bad index
        // returns -12345.
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(-12345)});
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), variable});
        b.End();
        // Type 1, entity 3: a variable named without an index therefore works on
        // objectEntityList[3].
        RunMain(b, 1, 3);
        return scriptEng.tempValue[0];
    }

    // Reads a variable that the test has set up from C++, with no store before it. A result of
    // -12345 means that the read gave no value.
    int32_t Read(const Operand &variable) {
        Block b;
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(-12345)}); // the operand slot keeps this if nothing is read
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), variable});
        b.End();
        RunMain(b, 1, 3);
        return scriptEng.tempValue[0];
    }
};

TEST_P(ScriptVariables, StoresKeepWhatTheFieldHolds) {
    // The stored numbers are chosen to show the width and sign of the field behind the variable.
    // 300 is 0x12C, so a field of 8 bits gives back 0x2C, which is 44. Storing -1 tells signed
    // from unsigned: the control mode returns -1, gravity 255. 40000 in IYPos sets bit 15 and
    // comes back as 40000 - 65536 = -25536.
    struct Case {
        const char *name;
        Operand variable;
        int32_t stored;
        int32_t readBack;
    } cases[] = {
        {"frame-keeps-low-8-bits", Var(VAR_OBJECT_FRAME), 300, 44},
        {"control-mode-reads-sign-extended", Var(VAR_OBJECT_CONTROLMODE), -1, -1},
        {"gravity-reads-unsigned", Var(VAR_OBJECT_GRAVITY), -1, 255},
        {"type-keeps-low-8-bits", Var(VAR_OBJECT_TYPE), 257, 1},
        {"group-id-keeps-low-16-bits", Var(VAR_OBJECT_GROUPID), 0x12345, 0x2345},
        {"priority-low-8-bits", Var(VAR_OBJECT_PRIORITY), 0x102, 2},
        {"floor-sensor-r-low-8-bits", Var(VAR_OBJECT_FLOORSENSORR), 511, 255},
        {"xpos-stored-whole", Var(VAR_OBJECT_XPOS), -123456789, -123456789},
        {"ixpos-drops-the-fraction", Var(VAR_OBJECT_IXPOS), -5, -5},
        {"iypos-reads-signed-16-bit", Var(VAR_OBJECT_IYPOS), 40000, 40000 - 65536},
        {"value-47", Var(VAR_OBJECT_VALUE0 + 47), 77, 77},
        {"alpha-stored-whole", Var(VAR_OBJECT_ALPHA), 1000, 1000},
        {"tile-layer-angle-masked-to-511", Var(VAR_TILELAYER_ANGLE, 2), -1, 511},
        {"tile-layer-deformation-offset-low-8-bits", Var(VAR_TILELAYER_DEFORMATIONOFFSET, 0), 300, 44},
        {"tile-layer-water-offset-zero-extended", Var(VAR_TILELAYER_DEFORMATIONOFFSETW, 8), -1, 255},
        {"tile-layer-x-size-low-8-bits", Var(VAR_TILELAYER_XSIZE, 1), 258, 2},
        {"tile-layer-scroll-pos-whole", Var(VAR_TILELAYER_SCROLLPOS, 8), -70000, -70000},
        {"hparallax-factor-whole", Var(VAR_HPARALLAX_PARALLAXFACTOR, 255), 70000, 70000},
        {"vparallax-scroll-pos-whole", Var(VAR_VPARALLAX_SCROLLPOS, 0), -3, -3},
        {"stage-state-low-8-bits", Var(VAR_STAGE_STATE), 0x103, 3},
        {"stage-list-pos-whole", Var(VAR_STAGE_LISTPOS), 300, 300},
        {"stage-active-layer-low-8-bits", Var(VAR_STAGE_ACTIVELAYER, 3), 265, 9},
        {"stage-deformation-data-3", Var(VAR_STAGE_DEFORMATIONDATA0 + 3, DEFORMATION_SIZE - 1), -9, -9},
        {"engine-state-low-8-bits", Var(VAR_ENGINE_STATE), 263, 7},
        {"engine-language-low-8-bits", Var(VAR_ENGINE_LANGUAGE), -2, 254},
        {"engine-message-whole", Var(VAR_ENGINE_MESSAGE), -2, -2},
        {"engine-reserved-reads-0", Var(VAR_ENGINE_RESERVED), 5, 0},
        {"music-reserved-reads-0", Var(VAR_MUSIC_RESERVED), 5, 0},
        {"face-flag-low-8-bits", Var(VAR_FACEBUFFER_FLAG, 1023), 0x1FF, 255},
        {"vertex-u-whole", Var(VAR_VERTEXBUFFER_U, 4095), -4, -4},
        {"saveram-last-word", Var(VAR_SAVERAM, SAVERAM_WORD_COUNT - 1), 0x7FFFFFFF, 0x7FFFFFFF},
        {"global-last", Var(VAR_GLOBAL, 255), 8, 8},
        {"script-word", Var(VAR_SCRIPTWORD, 100000), 31, 31},
        {"array-pos-7", Var(VAR_ARRAYPOS7), -1, -1},
        {"check-result", Var(VAR_CHECKRESULT), 6, 6},
        {"camera-style-low-8-bits", Var(VAR_CAMERA_STYLE), 260, 4},
        {"camera-target-whole", Var(VAR_CAMERA_TARGET), -1, -1},
        {"draw-list-size", Var(VAR_DRAWLIST_SIZE, 6), 12, 12},
        {"draw-list-size-cut-to-capacity", Var(VAR_DRAWLIST_SIZE, 0), 5000, ENTITY_COUNT},
        {"vertex-count-cut-to-buffer", Var(VAR_SCENE3D_VERTEXCOUNT), 99999, VERTEXBUFFER_SIZE},
        {"face-count-cut-at-zero", Var(VAR_SCENE3D_FACECOUNT), -5, 0},
        {"text-menu-1-selection", Var(VAR_TEXTMENU1_SELECTION), 17, 17},
    };
    for (const Case &c : cases) {
        // Rows change shared state such as the engine state, the stage list position and the type
        // of entity 3; the reset keeps a row's result independent of those before it.
        ResetScriptState();
        EXPECT_EQ(StoreAndRead(c.variable, c.stored), c.readBack) << c.name;
    }
}

TEST_P(ScriptVariables, IntegerPositionStoresClearTheFraction) {
    // Positions are 16.16 fixed point. With a fraction of 0xABCD to start with, a store of 5 that
    // replaced just the upper half would leave 0x0005ABCD instead of 0x00050000.
    objectEntityList[3].xPos = 0x1234ABCD;
    objectEntityList[3].yPos = 0x1234ABCD;
    StoreAndRead(Var(VAR_OBJECT_IXPOS), 5);
    StoreAndRead(Var(VAR_OBJECT_IYPOS), -2);
    EXPECT_EQ(objectEntityList[3].xPos, 5 * 65536);
    EXPECT_EQ(objectEntityList[3].yPos, -2 * 65536);
}

// The script tries to write 9999 to each variable; both the value read back and the globals
// checked at the end must be the ones set up here.
TEST_P(ScriptVariables, ReadOnlyVariablesIgnoreStores) {
    SCREEN_XSIZE = 400;
    SCREEN_CENTER = 200;
    currentMusicTrack = 3;
    activeStageList = 1;
    noZoneStages = 12;
    gKeyDown.touches = 1;
    gKeyDown.touchDown[0] = 1;
    gKeyDown.touchX[0] = 50;
    gKeyDown.touchY[0] = 60;
    // The entity number is the computed index itself and needs no entity behind it, so 5000 reads
    // as 5000, and running entity 3 minus offset 10 reads as -7. Variables that live in a table
    // give no value for such indices, as a later test shows.
    struct Case {
        const char *name;
        Operand variable;
        int32_t reads;
    } cases[] = {
        {"screen-x-size", Var(VAR_SCREEN_XSIZE), 400},
        {"screen-center-x", Var(VAR_SCREEN_CENTERX), 200},
        {"screen-y-size-is-240", Var(VAR_SCREEN_YSIZE), 240},
        {"screen-center-y-is-120", Var(VAR_SCREEN_CENTERY), 120},
        {"entity-number-is-the-index", Var(VAR_OBJECT_ENTITYNO, 77), 77},
        {"entity-number-of-running-entity", Var(VAR_OBJECT_ENTITYNO), 3},
        {"entity-number-past-the-list-is-the-index", Var(VAR_OBJECT_ENTITYNO, 5000), 5000},
        {"entity-number-below-the-list-is-the-index", VarOffset(VAR_OBJECT_ENTITYNO, 3, 10), -7},
        {"hitbox-left-without-animation", Var(VAR_OBJECT_HITBOXLEFT), 0},
        {"out-of-bounds", Var(VAR_OBJECT_OUTOFBOUNDS, 5), 1},
        {"stage-list-size", Var(VAR_STAGE_LISTSIZE), 12},
        {"touch-down", Var(VAR_TOUCH_DOWN, 0), 1},
        {"touch-x", Var(VAR_TOUCH_X, 0), 50},
        {"touch-y", Var(VAR_TOUCH_Y, 0), 60},
        {"music-current-track", Var(VAR_MUSIC_CURRENTTRACK), 3},
    };
    objectEntityList[5].xPos = -1000 << 16; // far left of the screen
    // No reset between rows: they depend on the globals set above.
    for (const Case &c : cases) EXPECT_EQ(StoreAndRead(c.variable, 9999), c.reads) << c.name;
    EXPECT_EQ(SCREEN_XSIZE, 400);
    EXPECT_EQ(currentMusicTrack, 3);
    EXPECT_EQ(noZoneStages, 12);
    EXPECT_EQ(gKeyDown.touchX[0], 50);
}

TEST_P(ScriptVariables, StageListSizeFollowsTheActiveList) {
    noPresentationStages = 2;
    noZoneStages = 3;
    noBonusStages = 4;
    noSpecialStages = 5;
    // Lists 0 to 3 are presentation, zone, bonus and special stages, each with its own count so
    // that a mix-up shows. For 4 and 5 the read yields nothing and the marker stays.
    const int32_t expected[] = {2, 3, 4, 5, -12345, -12345};
    for (int32_t list = 0; list < 6; ++list) {
        activeStageList = (uint8_t)list;
        EXPECT_EQ(Read(Var(VAR_STAGE_LISTSIZE)), expected[list]) << "list " << list;
    }
}

TEST_P(ScriptVariables, KeyBlocksMapOntoTheEightInputStates) {
    // Fourteen consecutive variables share eight states: offsets 4, 7 and 10 are A, 5, 8 and 11
    // are B, 6 and 9 are C, 12 and 13 are START. The same offsets apply to the key-down and the
    // key-press block.
    struct Case {
        int32_t offset;
        int32_t state;
    } cases[] = {
        {0, KEY_UP}, {1, KEY_DOWN}, {2, KEY_LEFT},   {3, KEY_RIGHT},  {4, KEY_A},
        {5, KEY_B},  {6, KEY_C},    {7, KEY_A},      {8, KEY_B},      {9, KEY_C},
        {10, KEY_A}, {11, KEY_B},   {12, KEY_START}, {13, KEY_START},
    };
    for (const Case &c : cases) {
        for (bool press : {false, true}) {
            InputState &state = press ? gKeyPress : gKeyDown;
            int32_t id = (press ? VAR_KEYPRESS_UP : VAR_KEYDOWN_UP) + c.offset;
            state = InputState{};
            // 0x101 must arrive as 1 and not as 257.
            StoreAndRead(Var(id), 0x101);
            for (int32_t k = 0; k < KEY_COUNT; ++k)
                EXPECT_EQ(state.keys[k], k == c.state ? 1 : 0) << "id " << id << " key " << k;
            // Cleared from C++ and read again, to show that the variable reads the input state
            // itself and not a value kept from the store.
            state.keys[c.state] = 0;
            EXPECT_EQ(Read(Var(id)), 0) << "id " << id;
        }
    }
    gKeyDown.keys[KEY_A] = 1;
    EXPECT_EQ(Read(Var(VAR_KEYDOWN_BUTTONA2)), 1);
    EXPECT_EQ(Read(Var(VAR_KEYDOWN_BUTTONA3)), 1);
}

TEST_P(ScriptVariables, CurrentBoundaryStoresAlsoMoveTheTarget) {
    // What counts is whether the store changes the current boundary. Storing 100 over 100 leaves
    // the target at 200; storing 150 changes the value, so current and target both become 150.
    struct Case {
        int32_t id;
        int32_t *current;
        int32_t *target;
    } cases[] = {
        {VAR_STAGE_CURXBOUNDARY1, &curXBoundary1, &newXBoundary1},
        {VAR_STAGE_CURXBOUNDARY2, &curXBoundary2, &newXBoundary2},
        {VAR_STAGE_CURYBOUNDARY1, &curYBoundary1, &newYBoundary1},
        {VAR_STAGE_CURYBOUNDARY2, &curYBoundary2, &newYBoundary2},
    };
    for (const Case &c : cases) {
        *c.current = 100;
        *c.target = 200;
        StoreAndRead(Var(c.id), 100); // unchanged value: the target stays
        EXPECT_EQ(*c.target, 200) << c.id;
        StoreAndRead(Var(c.id), 150);
        EXPECT_EQ(*c.current, 150) << c.id;
        EXPECT_EQ(*c.target, 150) << c.id;
    }
}

TEST_P(ScriptVariables, VolumeStoresKeepTheValue) {
    StoreAndRead(Var(VAR_ENGINE_SFXVOLUME), 40);
    StoreAndRead(Var(VAR_ENGINE_BGMVOLUME), 70);
    // The two volumes differ, so a swap between the fields would show.
    EXPECT_EQ(gameSFXVolume, 40);
    EXPECT_EQ(gameBGMVolume, 70);
}

TEST_P(ScriptVariables, IndicesOutsideTheirTablesReadAndStoreNothing) {
    // Apart from the two offset rows, each row takes the first index past a table or a negative
    // one. The offset rows start from running entity 3: 3 - 4 gives -1, and 3 + ENTITY_COUNT lies
    // past the list. A result of 4242 would mean that store and read both reached memory there.
    struct Case {
        const char *name;
        Operand variable;
    } cases[] = {
        {"entity-1184", Var(VAR_OBJECT_VALUE0, ENTITY_COUNT)},
        {"entity-minus-one", Var(VAR_OBJECT_XPOS, -1)},
        {"entity-running-minus-offset", VarOffset(VAR_OBJECT_STATE, 3, 4)},
        {"entity-running-plus-offset", VarOffset(VAR_OBJECT_TYPE, 2, ENTITY_COUNT)},
        {"global-256", Var(VAR_GLOBAL, GLOBALVAR_COUNT)},
        {"script-word-negative", Var(VAR_SCRIPTWORD, -1)},
        {"script-word-past-end", Var(VAR_SCRIPTWORD, SCRIPTDATA_COUNT)},
        {"deformation-576", Var(VAR_STAGE_DEFORMATIONDATA0, DEFORMATION_SIZE)},
        {"active-layer-4", Var(VAR_STAGE_ACTIVELAYER, DRAWLAYER_POSITION_COUNT)},
        {"draw-list-7", Var(VAR_DRAWLIST_SIZE, DRAW_LAYER_COUNT)},
        {"touch-8", Var(VAR_TOUCH_X, INPUT_TOUCH_COUNT)},
        {"tile-layer-9", Var(VAR_TILELAYER_XPOS, LAYER_COUNT)},
        {"tile-layer-negative", Var(VAR_TILELAYER_TYPE, -1)},
        {"hparallax-256", Var(VAR_HPARALLAX_SCROLLSPEED, PARALLAX_COUNT)},
        {"vparallax-negative", Var(VAR_VPARALLAX_PARALLAXFACTOR, -3)},
        {"vertex-4096", Var(VAR_VERTEXBUFFER_X, VERTEXBUFFER_SIZE)},
        {"face-1024", Var(VAR_FACEBUFFER_COLOR, FACEBUFFER_SIZE)},
        {"face-flag-1024", Var(VAR_FACEBUFFER_FLAG, FACEBUFFER_SIZE)},
        {"saveram-8192", Var(VAR_SAVERAM, SAVERAM_WORD_COUNT)},
    };
    for (const Case &c : cases) {
        ResetScriptState(); // entity 3 runs, so mode 3 with offset 4 names entity -1
        EXPECT_EQ(StoreAndRead(c.variable, 4242), -12345) << c.name;
    }

    // An index register number outside 0-8 indexes element 0.
    globalVariables[0] = 5;
    // So a bad register number is not refused like a bad index: the read gives 5, not -12345.
    EXPECT_EQ(Read(VarAt(VAR_GLOBAL, 9)), 5);
}

TEST_P(ScriptVariables, EntityPositionStoreChangesTheRunningEntity) {
    Block b;
    // The store takes effect within the same script, so the next instruction already works on
    // entity 40.
    b.Op(OP_SET, {Var(VAR_STAGE_ENTITYPOS), C(40)});
    b.Op(OP_SET, {Var(VAR_OBJECT_STATE), C(9)}); // mode 0 now names entity 40
    b.End();
    RunMain(b, 1, 3);
    EXPECT_EQ(objectEntityPos, 40);
    EXPECT_EQ(objectEntityList[40].state, 9);
    EXPECT_EQ(objectEntityList[3].state, 0);
}

TEST_P(ScriptVariables, SpriteSheetBelongsToTheEntityType) {
    // The type picks the objectScriptList entry, so it must be set before the store. Entity 9
    // writes entry 6, which other entities of type 6 share; 0x10C is cut to its low 8 bits, 12.
    objectEntityList[9].type = 6;
    StoreAndRead(Var(VAR_OBJECT_SPRITESHEET, 9), 0x10C);
    EXPECT_EQ(objectScriptList[6].spriteSheet, 12);
    EXPECT_EQ(Read(Var(VAR_OBJECT_SPRITESHEET, 9)), 12);
}

TEST_P(ScriptVariables, HitboxVariablesReadBoxZeroOfTheCurrentFrame) {
    // Type 1 uses the default animation file: animation 2, frame 1 names hitbox 3 of the file.
    AnimationFile *file = GetDefaultAnimationRef();
    file->animationCount = 3;
    animationList[2].frameCount = 2;
    // Frame numbers count from this pointer: 10 + frame 1 is animationFrames[11], whose hitbox
    // number 3 picks collisionBoxList[3].
    animationList[2].frames = &animationFrames[10];
    animationFrames[11].hitbox = 3;
    collisionBoxList[3].left[0] = -7;
    collisionBoxList[3].top[0] = -20;
    collisionBoxList[3].right[0] = 8;
    collisionBoxList[3].bottom[0] = 19;
    // A decoy in box 1: reading -99 would mean the wrong box was taken.
    collisionBoxList[3].left[1] = -99;
    objectEntityList[3].animation = 2;
    objectEntityList[3].frame = 1;
    EXPECT_EQ(Read(Var(VAR_OBJECT_HITBOXLEFT)), -7);
    EXPECT_EQ(Read(Var(VAR_OBJECT_HITBOXTOP)), -20);
    EXPECT_EQ(Read(Var(VAR_OBJECT_HITBOXRIGHT)), 8);
    EXPECT_EQ(Read(Var(VAR_OBJECT_HITBOXBOTTOM)), 19);

    // A frame number past the frame table reads the empty box instead of memory beyond it.
    animationList[2].frames = &animationFrames[ANIFRAME_COUNT - 1];
    // Counted from the last entry, frame 200 would lie 200 places past it.
    objectEntityList[3].frame = 200;
    EXPECT_EQ(Read(Var(VAR_OBJECT_HITBOXLEFT)), 0);
}

TEST_P(ScriptVariables, OutOfBoundsUsesSmallBoundsOnlyForPriorities6And7) {
    OBJECT_BORDER_X1 = 128;
    OBJECT_BORDER_X2 = 320 + 128;
    OBJECT_BORDER_X3 = 32;
    OBJECT_BORDER_X4 = 320 + 32;
    xScrollOffset = 1000;
    yScrollOffset = 500;
    // Positions are whole pixels. With the x scroll at 1000, normal bounds call x outside from 872
    // down and from 1448 up; the small bounds begin at 968. x = 940 therefore separates the two:
    // outside for PRIORITY_ALWAYS_SMALL, inside for priority 9. With the y scroll at 500, normal
    // bounds are left at 244 and 996, the small ones at the bottom at 868.
    struct Case {
        const char *name;
        uint8_t priority;
        int32_t x, y;
        int32_t outside;
    } cases[] = {
        {"normal-left-edge-is-outside", PRIORITY_BOUNDS, 1000 - 128, 600, 1},
        {"normal-just-inside-left", PRIORITY_BOUNDS, 1000 - 127, 600, 0},
        {"normal-right-edge-is-outside", PRIORITY_ALWAYS, 1000 + 448, 600, 1},
        {"normal-top-edge-is-inside", PRIORITY_XBOUNDS, 1100, 500 - 255, 0},
        {"normal-above-top", PRIORITY_XBOUNDS, 1100, 500 - 256, 1},
        {"normal-bottom-edge-is-inside", PRIORITY_INACTIVE, 1100, 500 + 495, 0},
        {"normal-below-bottom", PRIORITY_XBOUNDS_DESTROY, 1100, 500 + 496, 1},
        {"small-left-edge-is-outside", PRIORITY_BOUNDS_SMALL, 1000 - 32, 600, 1},
        {"small-just-inside", PRIORITY_BOUNDS_SMALL, 1000 - 31, 600, 0},
        {"small-bounds-for-always-small", PRIORITY_ALWAYS_SMALL, 1000 - 60, 600, 1},
        {"small-bottom-edge-inside", PRIORITY_ALWAYS_SMALL, 1100, 500 + 367, 0},
        {"small-below-bottom", PRIORITY_ALWAYS_SMALL, 1100, 500 + 368, 1},
        {"priority-above-7-uses-normal", 9, 1000 - 60, 600, 0},
    };
    for (const Case &c : cases) {
        // Each row overwrites priority and both coordinates, so no reset is needed between rows.
        objectEntityList[3].priority = c.priority;
        objectEntityList[3].xPos = c.x << 16;
        objectEntityList[3].yPos = c.y << 16;
        EXPECT_EQ(Read(Var(VAR_OBJECT_OUTOFBOUNDS)), c.outside) << c.name;
    }
}

// Every case runs through the decoded-instruction cache and through plain decoding.
INSTANTIATE_TEST_SUITE_P(Paths, ScriptVariables, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             // Ends the test's full name, so a failure says which path it came
                             // from instead of showing /0 or /1.
                             return p.param ? "Cached" : "Decoded";
                         });

} // namespace
