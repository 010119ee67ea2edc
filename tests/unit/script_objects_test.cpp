// Object processing: activity by priority and bounds, processing order with entity-position jumps, draw
// lists, type groups, the paused and frozen passes, start-up scripts and temporary entities.
#include <gtest/gtest.h>

#include "engine/collision/collision.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script_internal.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

// The engine keeps its state in globals, so the tests share it and depend on order: reset first,
// then load scripts, then place entities and set flags, then run one pass and read the globals.
// Tests that loop over cases call ResetScriptState again for each case but do not repeat the
// screen and border values from SetUp, so those values must still hold after a reset.
class ScriptObjects : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        scriptCacheEnabled = GetParam();
        ResetScriptState();
        SCREEN_XSIZE = 320;
        // X1 and X2 are the margins for the normal bounds and X3 and X4 for the small ones. The
        // left values are stored as positive distances: with 128, an entity at x = -128 is already
        // outside and one at -127 is inside. On the right, 448 is outside.
        OBJECT_BORDER_X1 = 128;
        OBJECT_BORDER_X2 = 320 + 128;
        OBJECT_BORDER_X3 = 32;
        OBJECT_BORDER_X4 = 320 + 32;
        xScrollOffset = 0;
        yScrollOffset = 0;
    }

    // Type 1's main event counts its runs in Value0, then runs `extra`.
    void LoadCountingType(void (*extra)(Block &) = nullptr) {
        // The increment comes before `extra`, so a script added there already reads 1 from Value0
        // during the entity's first run. The jump test below uses this as its run-once condition.
        Block main;
        main.Op(OP_INC, {Var(VAR_OBJECT_VALUE0)});
        if (extra) extra(main);
        main.End();
        Program p;
        // The three slots are the main, draw and start-up events, in that order. Load(1) gives the
        // first pushed entry type number 1 and later entries the numbers after it.
        p.types.push_back(TypeScripts{main, std::nullopt, std::nullopt});
        p.Load(1);
    }

    // Positions are fixed point with 16 fraction bits, so x = 100 is stored as 100 << 16. Draw
    // order, group and interaction fields are left as the reset made them, which is why most tests
    // look for their entities in draw list 3.
    static void Place(int32_t i, uint8_t type, uint8_t priority, int32_t x = 100, int32_t y = 100) {
        objectEntityList[i].type = type;
        objectEntityList[i].priority = priority;
        objectEntityList[i].xPos = x << 16;
        objectEntityList[i].yPos = y << 16;
    }

    // Only the first listSize entries count. Whatever lies behind them in the array is not part of
    // the list.
    static bool InDrawList(int32_t layer, int32_t entity) {
        const DrawList &l = objectDrawOrderList[layer];
        for (int32_t i = 0; i < l.listSize; ++i)
            if (l.entityRefs[i] == entity) return true;
        return false;
    }

    // Group 0 gathers all types, a group numbered like a type gathers that type, and numbers from
    // 256 on are filled through an entity's groupID.
    static bool InGroup(int32_t group, int32_t entity) {
        const TypeGroup &g = objectTypeGroupList[group];
        for (int32_t i = 0; i < g.listSize; ++i)
            if (g.entityRefs[i] == entity) return true;
        return false;
    }
};

// One entity in slot 40 goes through a single pass per case, and its flag, run count, draw list,
// group and type must all agree on whether it was active.
TEST_P(ScriptObjects, PriorityAndBoundsDecideActivity) {
    struct Case {
        const char *name;
        uint8_t priority;
        int32_t x, y;
        // For priorities up to 7 this is the opposite of the expected result, so a pass that
        // forgot to write the flag would fail. Above 7 the pass keeps the flag, so there it equals
        // the expected result.
        uint8_t previousFlag;
        bool active;
        // False just for the destroying priority outside the x range, where the type drops to 0
        // and the slot becomes free.
        bool keepsType;
    } cases[] = {
        {"bounds-inside", PRIORITY_BOUNDS, 100, 100, 0, true, true},
        {"bounds-left-edge-outside", PRIORITY_BOUNDS, -128, 100, 1, false, true},
        {"bounds-just-inside-left", PRIORITY_BOUNDS, -127, 100, 0, true, true},
        {"bounds-right-edge-outside", PRIORITY_BOUNDS, 448, 100, 1, false, true},
        {"bounds-top-edge-inside", PRIORITY_BOUNDS, 100, -255, 0, true, true},
        {"bounds-above-top", PRIORITY_BOUNDS, 100, -256, 1, false, true},
        {"bounds-bottom-edge-inside", PRIORITY_BOUNDS, 100, 495, 0, true, true},
        {"always-far-away", PRIORITY_ALWAYS, 90000, -90000, 0, true, true},
        {"always-paused-far-away", PRIORITY_ALWAYS_PAUSED, 90000, 0, 0, true, true},
        {"xbounds-ignores-y", PRIORITY_XBOUNDS, 100, 90000, 0, true, true},
        {"xbounds-outside-x", PRIORITY_XBOUNDS, -200, 100, 1, false, true},
        {"xbounds-destroy-inside", PRIORITY_XBOUNDS_DESTROY, 100, 90000, 0, true, true},
        {"xbounds-destroy-outside-loses-type", PRIORITY_XBOUNDS_DESTROY, 500, 100, 1, false, false},
        {"inactive-never", PRIORITY_INACTIVE, 100, 100, 1, false, true},
        {"small-bounds-inside", PRIORITY_BOUNDS_SMALL, -31, 367, 0, true, true},
        {"small-bounds-left-edge-outside", PRIORITY_BOUNDS_SMALL, -32, 100, 1, false, true},
        {"small-bounds-below", PRIORITY_BOUNDS_SMALL, 100, 368, 1, false, true},
        {"always-small-far-away", PRIORITY_ALWAYS_SMALL, 90000, 0, 0, true, true},
        {"above-7-keeps-active-flag", 8, 90000, 0, 1, true, true},
        {"above-7-keeps-inactive-flag", 200, 100, 100, 0, false, true},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        LoadCountingType();
        Place(40, 1, c.priority, c.x, c.y);
        // Written after the reset and right before the pass, so that it acts as the result of an
        // earlier frame.
        processObjectFlag[40] = c.previousFlag;
        ProcessObjects();
        EXPECT_EQ(processObjectFlag[40], c.active ? 1 : 0) << c.name;
        // The count shows that the main event really ran, and ran once, which the flag alone would
        // not prove.
        EXPECT_EQ(objectEntityList[40].values[0], c.active ? 1 : 0) << c.name;
        EXPECT_EQ(InDrawList(3, 40), c.active) << c.name;
        EXPECT_EQ(InGroup(0, 40), c.active) << c.name;
        EXPECT_EQ(objectEntityList[40].type, c.keepsType ? 1 : 0) << c.name;
    }
}

// Type 0 marks a free slot. It wins over a priority that would otherwise be active anywhere, and a
// flag left at 1 is cleared so that the slot cannot get into a group.
TEST_P(ScriptObjects, FreeSlotsAreNeverProcessed) {
    LoadCountingType();
    Place(5, 0, PRIORITY_ALWAYS);
    processObjectFlag[5] = 1;
    ProcessObjects();
    EXPECT_EQ(processObjectFlag[5], 0);
    EXPECT_FALSE(InDrawList(3, 5));
    EXPECT_FALSE(InGroup(0, 5));
}

TEST_P(ScriptObjects, EntityPositionJumpSkipsAndMovesTheDrawnEntity) {
    // Entity 50 moves processing to 100: 51-100 do not run and 100 is drawn in 50's place.
    LoadCountingType([](Block &b) {
        // If returns a handle that the matching EndIf needs to close the right block, so nested
        // conditions must be closed from the inside out.
        int32_t k = b.If(OP_IFEQUAL, Var(VAR_OBJECT_ENTITYNO), C(50));
        // The script writes the loop's own position. The pass goes on with the entity after the
        // new one, so 101 is the next to run, and the draw entry is made for the position found
        // after the script, not for the one it started with.
        b.Op(OP_SET, {Var(VAR_STAGE_ENTITYPOS), C(100)});
        b.EndIf(k);
    });
    for (int32_t i = 40; i <= 110; ++i) Place(i, 1, PRIORITY_ALWAYS);
    // A draw order different from the others shows that the list is chosen by entity 100's field:
    // it lands in list 5, while entity 50 would have gone to list 3.
    objectEntityList[100].drawOrder = 5;
    // Entity 60 is jumped over, so nothing rewrites this flag. Groups are filled from the flags,
    // which puts 60 in group 1 although it did not run, while 61, also jumped over, has flag 0 and
    // stays out.
    processObjectFlag[60] = 1;
    ProcessObjects();
    for (int32_t i = 40; i <= 110; ++i) {
        bool ran = i <= 50 || i > 100;
        EXPECT_EQ(objectEntityList[i].values[0], ran ? 1 : 0) << "entity " << i;
    }
    EXPECT_FALSE(InDrawList(3, 50));
    EXPECT_TRUE(InDrawList(5, 100));
    EXPECT_EQ(objectDrawOrderList[3].listSize, 10 + 10); // 40-49 and 101-110
    EXPECT_EQ(objectEntityPos, ENTITY_COUNT);
    // The skipped entities, 100 included, keep the activity flags of the previous pass.
    EXPECT_TRUE(InGroup(1, 60));
    EXPECT_FALSE(InGroup(1, 61));
    // Being drawn and being grouped are independent: 100 took a draw entry through the jump, but
    // its own activity was not worked out in this pass.
    EXPECT_FALSE(InGroup(1, 100));
    EXPECT_TRUE(InGroup(1, 101));
}

// A script can write any number as the position. Too large a value must end the pass, and a
// negative one must restart it from the beginning of the array, without indexing outside it.
TEST_P(ScriptObjects, EntityPositionJumpsOutsideTheArrayEndThePassSafely) {
    struct Case {
        const char *name;
        int32_t target;
        int32_t runsOf41; // entity 41 runs again when processing restarts below it
    } cases[] = {
        {"past-the-end-stops", 5000, 0},
        {"negative-restarts-at-0", -77, 1},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        // The target travels through a global variable because `extra` is a plain function
        // pointer, which accepts only lambdas without captures. It has to be written after the
        // reset.
        globalVariables[0] = c.target;
        LoadCountingType([](Block &b) {
            int32_t k = b.If(OP_IFEQUAL, Var(VAR_OBJECT_ENTITYNO), C(42));
            // Without this condition a negative target would loop forever. With -77, entities 41
            // and 42 run, 42 jumps back, 41 reaches 2, 42 reaches 2 and no longer jumps, and 43
            // then runs once.
            int32_t once = b.If(OP_IFEQUAL, Var(VAR_OBJECT_VALUE0), C(1));
            b.Op(OP_SET, {Var(VAR_STAGE_ENTITYPOS), Var(VAR_GLOBAL, 0)});
            b.EndIf(once);
            b.EndIf(k);
        });
        Place(41, 1, PRIORITY_ALWAYS);
        Place(42, 1, PRIORITY_ALWAYS);
        Place(43, 1, PRIORITY_ALWAYS);
        ProcessObjects();
        EXPECT_EQ(objectEntityList[41].values[0], 1 + c.runsOf41) << c.name;
        // With 5000 the pass stops right after entity 42, so 43 is not reached.
        EXPECT_EQ(objectEntityList[43].values[0], c.target < 0 ? 1 : 0) << c.name;
        // The position ends at the array size on both paths, so the 5000 written by the script
        // does not remain for later code.
        EXPECT_EQ(objectEntityPos, ENTITY_COUNT) << c.name;
    }
}

// Lists 0 to 6 exist. Entities with the same draw order keep the order in which they were
// processed, so 10 comes before 12 in list 6.
TEST_P(ScriptObjects, DrawListsFollowDrawOrderInProcessingOrder) {
    LoadCountingType();
    Place(10, 1, PRIORITY_ALWAYS);
    Place(11, 1, PRIORITY_ALWAYS);
    Place(12, 1, PRIORITY_ALWAYS);
    Place(13, 1, PRIORITY_ALWAYS);
    objectEntityList[10].drawOrder = 6;
    objectEntityList[11].drawOrder = 0;
    objectEntityList[12].drawOrder = 6;
    objectEntityList[13].drawOrder = 7; // runs, but nobody draws it
    ProcessObjects();
    EXPECT_EQ(objectDrawOrderList[6].listSize, 2);
    EXPECT_EQ(objectDrawOrderList[6].entityRefs[0], 10);
    EXPECT_EQ(objectDrawOrderList[6].entityRefs[1], 12);
    EXPECT_EQ(objectDrawOrderList[0].listSize, 1);
    int32_t drawn = 0;
    // The sum over all lists is 2 + 1 = 3, which proves that entity 13 was not put into some other
    // list instead.
    for (const DrawList &l : objectDrawOrderList) drawn += l.listSize;
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(objectEntityList[13].values[0], 1);
    EXPECT_TRUE(InGroup(1, 13));
}

// An active entity with interactions joins up to three groups: group 0, its type's group and the
// one named by groupID. Entity 5 is therefore in 0, 2 and 258. Entity 6 is inactive and 7 has no
// interactions, so neither is in a group.
TEST_P(ScriptObjects, TypeGroupsCollectInteractingActiveEntities) {
    Place(3, 1, PRIORITY_ALWAYS);
    Place(4, 2, PRIORITY_ALWAYS);
    Place(5, 2, PRIORITY_ALWAYS);
    Place(6, 2, PRIORITY_INACTIVE);
    Place(7, 1, PRIORITY_ALWAYS);
    objectEntityList[5].groupID = 258;
    objectEntityList[3].groupID = 255; // adds nothing
    objectEntityList[4].groupID = 300; // outside the groups: ignored
    objectEntityList[7].objectInteractions = 0;
    ProcessObjects(); // no scripts: every type runs nothing but is still grouped
    struct Case {
        int32_t group;
        std::vector<int32_t> members;
    } cases[] = {
        {0, {3, 4, 5}}, {1, {3}}, {2, {4, 5}}, {255, {}}, {256, {}}, {258, {5}}, {259, {}},
    };
    for (const Case &c : cases) {
        const TypeGroup &g = objectTypeGroupList[c.group];
        // ASSERT ends the test on a wrong size, so the loop below does not compare entries the
        // group does not have. The members are expected in rising entity order.
        ASSERT_EQ(g.listSize, (int32_t)c.members.size()) << "group " << c.group;
        for (size_t i = 0; i < c.members.size(); ++i)
            EXPECT_EQ(g.entityRefs[i], c.members[i]) << "group " << c.group;
    }
    EXPECT_TRUE(InDrawList(3, 7)); // drawn even without interactions
}

// A normal pass first gives both entities a flag, a run and group membership. The paused pass then
// has to leave those flags and groups alone while it rebuilds the draw lists.
TEST_P(ScriptObjects, PausedPassRunsOnlyPriorityTwoAndKeepsFlagsAndGroups) {
    LoadCountingType();
    Place(20, 1, PRIORITY_ALWAYS);
    Place(21, 1, PRIORITY_ALWAYS_PAUSED, 90000, 90000);
    ProcessObjects();
    ASSERT_EQ(processObjectFlag[20], 1);
    // Taken before the paused pass, because afterwards there would be nothing to compare with.
    int32_t group0 = objectTypeGroupList[0].listSize;

    objectEntityList[20].priority = PRIORITY_INACTIVE; // a normal pass would drop it
    ProcessPausedObjects();
    EXPECT_EQ(objectEntityList[20].values[0], 1);
    EXPECT_EQ(objectEntityList[21].values[0], 2);
    EXPECT_EQ(processObjectFlag[20], 1);
    // The normal pass had put entity 20 in this list. Its absence shows that the paused pass
    // empties the lists and adds just the entities it runs.
    EXPECT_FALSE(InDrawList(3, 20));
    EXPECT_TRUE(InDrawList(3, 21));
    EXPECT_EQ(objectTypeGroupList[0].listSize, group0);
}

// Unlike the paused pass, this one works out activity again: entity 20 is active but its script
// does not run, and it is still drawn and grouped.
TEST_P(ScriptObjects, FrozenPassRunsOnlyPriorityTwoButDrawsAndGroupsAllActive) {
    LoadCountingType();
    Place(20, 1, PRIORITY_ALWAYS);
    Place(21, 1, PRIORITY_ALWAYS_PAUSED);
    // x = -500 is beyond the left margin of 128, so this entity is neither active nor drawn.
    Place(22, 1, PRIORITY_BOUNDS, -500, 0);
    ProcessFrozenObjects();
    EXPECT_EQ(objectEntityList[20].values[0], 0);
    EXPECT_EQ(objectEntityList[21].values[0], 1);
    EXPECT_TRUE(InDrawList(3, 20));
    EXPECT_TRUE(InDrawList(3, 21));
    EXPECT_FALSE(InDrawList(3, 22));
    EXPECT_TRUE(InGroup(1, 20));
    EXPECT_EQ(processObjectFlag[22], 0);
}

// No script is loaded at all, so type 9 has an empty main event. Activity depends on priority and
// position, not on having code to run.
TEST_P(ScriptObjects, EntityWithoutMainEventIsActiveDrawnAndGrouped) {
    Place(30, 9, PRIORITY_ALWAYS);
    ProcessObjects();
    EXPECT_EQ(processObjectFlag[30], 1);
    EXPECT_TRUE(InDrawList(3, 30));
    EXPECT_TRUE(InGroup(9, 30));
}

TEST_P(ScriptObjects, StartupScriptsRegisterFramesPerType) {
    // Types 1 and 3 add frames; type 1 also records what it sees of the host entity.
    Block one;
    // The operands are pivot x, pivot y, width, height, sheet x and sheet y. The checks below read
    // -8 back as pivotX, 18 as height and, from the second frame, 40 as sprY.
    one.Op(OP_ADDFRAME, {C(-8), C(-9), C(16), C(18), C(1), C(2)});
    one.Op(OP_ADDFRAME, {C(0), C(0), C(4), C(4), C(30), C(40)});
    one.Op(OP_SET, {Var(VAR_GLOBAL, 0), Var(VAR_OBJECT_TYPE)});
    one.Op(OP_SET, {Var(VAR_GLOBAL, 1), Var(VAR_OBJECT_ENTITYNO)});
    // The second argument picks another entity instead of the running one, here the slot after the
    // host.
    one.Op(OP_SET, {Var(VAR_GLOBAL, 2), Var(VAR_OBJECT_TYPE, TEMP_ENTITY_START + 1)});
    one.End();
    Block three;
    three.Op(OP_ADDFRAME, {C(1), C(2), C(3), C(4), C(5), C(6)});
    three.End();
    Block mainAddsNothing;
    mainAddsNothing.Op(OP_ADDFRAME, {C(1), C(2), C(3), C(4), C(5), C(6)});
    mainAddsNothing.End();
    Program p;
    p.types.push_back(TypeScripts{mainAddsNothing, std::nullopt, one});
    // An empty entry keeps type 2 in the numbering without any script, so the next one becomes
    // type 3.
    p.types.push_back(TypeScripts{});
    p.types.push_back(TypeScripts{std::nullopt, std::nullopt, three});
    p.Load(1);
    objectEntityList[0].type = 2;
    // This and the next three values are leftovers that the start-up pass must replace: the sheet
    // becomes 0, register 8 the first temporary slot, the foreach depth 0 and its entry -1.
    objectScriptList[3].spriteSheet = 9;
    scriptEng.arrayPosition[8] = 1100;
    foreachStackPos = 7;
    foreachStack[3] = 12;

    ProcessStartupScripts();
    EXPECT_EQ(globalVariables[0], 1);
    EXPECT_EQ(globalVariables[1], TEMP_ENTITY_START);
    EXPECT_EQ(globalVariables[2], 2); // entity 1057 took entity 0's type
    EXPECT_EQ(scriptFramesNo, 3);
    EXPECT_EQ(objectScriptList[1].frameCount, 2);
    // All types share one frame table, and each type points to where its own frames begin. Type 1
    // takes entries 0 and 1, type 2 none, type 3 entry 2, and type 4, which has no script, still
    // points to the next free entry, 3.
    EXPECT_EQ(objectScriptList[1].frames, &scriptFrames[0]);
    EXPECT_EQ(objectScriptList[1].frames[0].pivotX, -8);
    EXPECT_EQ(objectScriptList[1].frames[0].height, 18);
    EXPECT_EQ(objectScriptList[1].frames[1].sprY, 40);
    EXPECT_EQ(objectScriptList[2].frameCount, 0);
    EXPECT_EQ(objectScriptList[3].frameCount, 1);
    EXPECT_EQ(objectScriptList[3].frames, &scriptFrames[2]);
    EXPECT_EQ(objectScriptList[3].spriteSheet, 0);
    EXPECT_EQ(objectScriptList[4].frames, &scriptFrames[3]);
    // The host slot is freed again, so no stray entity is left to run in the first normal pass.
    EXPECT_EQ(objectEntityList[TEMP_ENTITY_START].type, 0);
    EXPECT_EQ(scriptEng.arrayPosition[8], TEMP_ENTITY_START);
    EXPECT_EQ(foreachStackPos, 0);
    EXPECT_EQ(foreachStack[3], -1);
    EXPECT_EQ(OBJECT_BORDER_X2, 320 + 128);
    EXPECT_EQ(OBJECT_BORDER_X4, 320 + 32);

    // AddFrame outside the start-up event adds nothing.
    Place(0, 1, PRIORITY_ALWAYS);
    // Type 1's main event executes AddFrame in this pass, and the total must stay at the 3 frames
    // from start-up.
    ProcessObjects();
    EXPECT_EQ(scriptFramesNo, 3);
}

// Register 8 holds the cursor over slots 1056 to 1183. If its slot is taken it steps to the next
// one, wrapping at the end, and uses that slot whatever it holds, so an older temporary entity can
// be overwritten.
TEST_P(ScriptObjects, CreateTempEntityCursorMovesAtMostOneStep) {
    struct Case {
        const char *name;
        int32_t cursor;
        std::vector<int32_t> occupied;
        int32_t slot;
    } cases[] = {
        {"free-cursor-slot-is-used", 1060, {}, 1060},
        {"occupied-slot-moves-one-step", 1056, {1056}, 1057},
        {"next-slot-used-even-if-occupied", 1056, {1056, 1057}, 1057},
        {"wraps-from-the-last-slot", 1183, {1183}, 1056},
        {"last-slot-free", 1183, {}, 1183},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        for (int32_t e : c.occupied) {
            objectEntityList[e].type = 50;
            // When an occupied slot is reused, as 1057 is in the third case, this value must be
            // gone. The entity is cleared, not just given a new type.
            objectEntityList[e].values[5] = 123;
        }
        scriptEng.arrayPosition[8] = c.cursor;
        Block b;
        b.Op(OP_CREATETEMPENTITY, {C(7), C(3), C(0x50000), C(0x60000)});
        // The create function leaves the new slot's number in register 8, so the script can go on
        // to set fields of the entity it just made.
        b.Op(OP_SET, {VarAt(VAR_OBJECT_STATE, 8), C(4)}); // the new entity through register 8
        b.End();
        RunMain(b, 1, 0);
        const Entity &e = objectEntityList[c.slot];
        EXPECT_EQ(scriptEng.arrayPosition[8], c.slot) << c.name;
        EXPECT_EQ(e.type, 7) << c.name;
        EXPECT_EQ(e.propertyValue, 3) << c.name;
        EXPECT_EQ(e.xPos, 0x50000) << c.name;
        EXPECT_EQ(e.yPos, 0x60000) << c.name;
        EXPECT_EQ(e.priority, PRIORITY_ALWAYS) << c.name;
        EXPECT_EQ(e.drawOrder, 3) << c.name;
        EXPECT_EQ(e.scale, 512) << c.name;
        // The three switches add up to 3 when each of them is on.
        EXPECT_EQ(e.visible + e.tileCollisionsOn + e.objectInteractions, 3) << c.name;
        EXPECT_EQ(e.values[5], 0) << c.name;
        EXPECT_EQ(e.state, 4) << c.name;
    }
}

// The fields are first given values that differ from the expected ones, so that a field the
// function left alone would show up.
TEST_P(ScriptObjects, ResetEntityFunctionClearsAndSetsUp) {
    Entity &e = objectEntityList[200];
    e.values[3] = 9;
    e.priority = 6;
    e.drawOrder = 1;
    Block b;
    b.Op(OP_RESETENTITY, {C(200), C(12), C(5), C(0x10000), C(-0x10000)});
    // ENTITY_COUNT is one past the last valid index.
    b.Op(OP_RESETENTITY, {C(ENTITY_COUNT), C(12), C(5), C(0), C(0)}); // ignored
    b.End();
    RunMain(b);
    EXPECT_EQ(e.type, 12);
    EXPECT_EQ(e.propertyValue, 5);
    EXPECT_EQ(e.xPos, 0x10000);
    EXPECT_EQ(e.yPos, -0x10000);
    EXPECT_EQ(e.values[3], 0);
    // A reset entity gets priority 0, while a temporary one is created with PRIORITY_ALWAYS.
    EXPECT_EQ(e.priority, 0);
    EXPECT_EQ(e.drawOrder, 3);
    EXPECT_EQ(e.scale, 512);
}

TEST_P(ScriptObjects, DrawObjectListRunsDrawEventsInListOrder) {
    // The draw event appends the running entity number to a table in Global[1..].
    Block draw;
    draw.Op(OP_INC, {Var(VAR_GLOBAL, 0)});
    // Global[0] is both the counter and the index. The first event raises it to 1 and writes its
    // entity number to Global[1], the second writes to Global[2].
    draw.Op(OP_SET, {Var(VAR_ARRAYPOS0), Var(VAR_GLOBAL, 0)});
    draw.Op(OP_SET, {VarAt(VAR_GLOBAL, 0), Var(VAR_STAGE_ENTITYPOS)});
    draw.End();
    Program p;
    p.types.push_back(TypeScripts{std::nullopt, draw, std::nullopt});
    p.Load(1);
    objectEntityList[8].type = 1;
    objectEntityList[3].type = 1;
    objectEntityList[5].type = 2; // no draw event
    DrawList &l = objectDrawOrderList[4];
    l.listSize = 4;
    // The order 8, 5, 3 is not sorted, so running by slot number instead of list order would swap
    // the two results.
    l.entityRefs[0] = 8;
    l.entityRefs[1] = 5;
    l.entityRefs[2] = 3;
    l.entityRefs[3] = 60000; // not an entity: skipped
    scriptEng.arrayPosition[0] = 0;
    DrawObjectList(4);
    // Neither 7 nor -1 names a draw list, so these two calls must add no events and the counter
    // stays at 2.
    DrawObjectList(7);
    DrawObjectList(-1);
    EXPECT_EQ(globalVariables[0], 2);
    EXPECT_EQ(globalVariables[1], 8);
    EXPECT_EQ(globalVariables[2], 3);
}

// Append takes the list and the entity, set takes the value, list and position, and get takes the
// target, list and position. Entry 1 is appended as 18 and then overwritten with 99.
TEST_P(ScriptObjects, DrawListFunctions) {
    Block b;
    b.Op(OP_APPENDDRAWLIST, {C(2), C(17)});
    b.Op(OP_APPENDDRAWLIST, {C(2), C(18)});
    b.Op(OP_SETDRAWLISTENTRY, {C(99), C(2), C(1)});
    b.Op(OP_GETDRAWLISTENTRY, {Var(VAR_TEMPVALUE0), C(2), C(0)});
    b.Op(OP_GETDRAWLISTENTRY, {Var(VAR_TEMPVALUE1), C(2), C(1)});
    // A known value put in beforehand makes it visible if one of the two failing reads writes to
    // its target.
    b.Op(OP_SET, {Var(VAR_TEMPVALUE2), C(-1)});
    b.Op(OP_GETDRAWLISTENTRY, {Var(VAR_TEMPVALUE2), C(7), C(0)});            // no list 7: unchanged
    b.Op(OP_GETDRAWLISTENTRY, {Var(VAR_TEMPVALUE2), C(2), C(ENTITY_COUNT)}); // past the list: unchanged
    b.Op(OP_SETDRAWLISTENTRY, {C(5), C(2), C(-1)});
    b.Op(OP_APPENDDRAWLIST, {C(-1), C(1)});
    b.Op(OP_CLEARDRAWLIST, {C(5)});
    b.Op(OP_CLEARDRAWLIST, {C(9)});
    b.End();
    // Set before the script runs, so the valid clear has four entries to remove.
    objectDrawOrderList[5].listSize = 4;
    RunMain(b);
    EXPECT_EQ(objectDrawOrderList[2].listSize, 2);
    EXPECT_EQ(scriptEng.tempValue[0], 17);
    EXPECT_EQ(scriptEng.tempValue[1], 99);
    EXPECT_EQ(scriptEng.tempValue[2], -1);
    EXPECT_EQ(objectDrawOrderList[5].listSize, 0);

    // A full list takes no more entries.
    ResetScriptState();
    objectDrawOrderList[1].listSize = ENTITY_COUNT;
    Block full;
    full.Op(OP_APPENDDRAWLIST, {C(1), C(4)});
    full.End();
    RunMain(full);
    EXPECT_EQ(objectDrawOrderList[1].listSize, ENTITY_COUNT);
}

TEST_P(ScriptObjects, SetObjectBordersRecentresForAVirtualWidth) {
    // The real centre is 212 and the virtual one 160, half of 320. The difference of -52 is added
    // on the left and subtracted on the right, giving 76 and 500 for the normal bounds and -20 and
    // 404 for the small ones.
    SCREEN_CENTER = 212;
    Block b;
    b.Op(OP_SETOBJECTBORDERS, {C(320)});
    b.End();
    RunMain(b);
    // c = 160 - 212 = -52
    EXPECT_EQ(OBJECT_BORDER_X1, -52 + 128);
    EXPECT_EQ(OBJECT_BORDER_X2, 320 + 52 + 128);
    EXPECT_EQ(OBJECT_BORDER_X3, -52 + 32);
    EXPECT_EQ(OBJECT_BORDER_X4, 320 + 52 + 32);
}

// Every case runs through the decoded-instruction cache and through plain decoding.
INSTANTIATE_TEST_SUITE_P(Paths, ScriptObjects, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? "Cached" : "Decoded";
                         });

} // namespace
