// Object tile collision: point collision and grip in the four directions for the running entity,
// with solidity, flips, the layer's bounds and the grip's reach.
#include "engine/collision/collision.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using stagefix::CeilingShape;
using stagefix::FloorShape;
using stagefix::Foreground;
using stagefix::SOLID_ALL;
using stagefix::SOLID_SIDES;
using stagefix::SOLID_TOP;

// The first four move a point out of a surface it has entered; the Grip variants also pull the
// entity onto a surface that is still some pixels away.
enum class Probe { Floor, LWall, RWall, Roof, FloorGrip, LWallGrip, RWallGrip, RoofGrip };

// The tested point is (x + xOffset, y + yOffset), but xAfter and yAfter are the position of the
// entity, so the offset has to be taken off again. A point resting on surface 68 with yOffset 9
// means an entity at y 59.
struct Case {
    const char *name;
    Probe probe;
    std::function<void(Foreground &)> build;
    int x, y; // the entity's pixel position
    int xOffset, yOffset;
    int plane;
    int result;
    int xAfter, yAfter;
};

// The collision functions take no entity. They work on the one that objectEntityPos selects and
// leave their answer in scriptEng.checkResult, so both must be set up before this is called.
void RunProbe(Probe probe, int xOffset, int yOffset, int plane) {
    switch (probe) {
        case Probe::Floor: ObjectFloorCollision(xOffset, yOffset, plane); break;
        case Probe::LWall: ObjectLWallCollision(xOffset, yOffset, plane); break;
        case Probe::RWall: ObjectRWallCollision(xOffset, yOffset, plane); break;
        case Probe::Roof: ObjectRoofCollision(xOffset, yOffset, plane); break;
        case Probe::FloorGrip: ObjectFloorGrip(xOffset, yOffset, plane); break;
        case Probe::LWallGrip: ObjectLWallGrip(xOffset, yOffset, plane); break;
        case Probe::RWallGrip: ObjectRWallGrip(xOffset, yOffset, plane); break;
        case Probe::RoofGrip: ObjectRoofGrip(xOffset, yOffset, plane); break;
    }
}

// Tile cells used below: a floor at row 4 of cell (2, 4) (surface y 68), a block in cell (4, 2)
// (x 64-79, y 32-47) and a ceiling with its underside at row 5 of cell (2, 4) (y 69).
auto FloorTile(int solidity = SOLID_ALL) {
    // Cells are 16 pixels wide and high, so cell (2, 4) covers x 32-47 and y 64-79, and row 4
    // gives 64 + 4 = 68. Solidity is captured by value because the builder runs after this
    // function has returned.
    return [=](Foreground &fg) { fg.Set(2, 4, fg.AddTile(FloorShape(4)), solidity); };
}
auto Block(int solidity = SOLID_ALL) {
    return [=](Foreground &fg) { fg.Set(4, 2, fg.AddTile(FloorShape(0)), solidity); };
}
auto Ceiling(int solidity = SOLID_ALL) {
    return [=](Foreground &fg) { fg.Set(2, 4, fg.AddTile(CeilingShape(5)), solidity); };
}

// These probes act just on points already inside a surface. A point on the surface row itself
// counts as outside and leaves the entity where it was.
TEST(ObjectCollision, PointsAreMovedOutOfSurfacesTheyHaveSunkInto) {
    stagefix::TileShape rightHalf = FloorShape(0);
    // Clearing columns 0-7 leaves x 72-79 solid in cell 4. Mirrored with flip 1, the solid half
    // becomes x 64-71, so a left-wall probe at x 66 hits the flipped tile and misses the unflipped
    // one.
    for (int c = 0; c < 8; ++c) rightHalf.heights[size_t(c)] = stagefix::EMPTY_COLUMN;
    auto halfBlock = [=](int flip) {
        return [=](Foreground &fg) { fg.Set(4, 2, fg.AddTile(rightHalf), SOLID_ALL, flip); };
    };
    // Worked rows: the point at 60 + 9 = 69 is one below surface 68, so the entity rises to 59.
    // The right-wall point at 80 - 3 = 77 goes to face 79 and the entity to 82. The y-flipped
    // ceiling row 5 reads as floor row 15 - 5 = 10, which is y 74. The layer is 4 x 128 = 512
    // pixels wide, so x 520 is outside it.
    const Case cases[] = {
        {"floor-point-on-the-surface-row-is-not-inside", Probe::Floor, FloorTile(), 40, 60, 0, 8, 0, 0, 40,
         60},
        {"floor-point-one-below-is-lifted-by-one", Probe::Floor, FloorTile(), 40, 60, 0, 9, 0, 1, 40, 59},
        {"floor-point-deep-inside-rises-to-the-surface", Probe::Floor, FloorTile(), 40, 70, 3, 5, 0, 1, 40,
         63},
        {"floor-point-at-x-0-never-collides", Probe::Floor,
         [](Foreground &fg) { fg.Set(0, 4, fg.AddTile(FloorShape(4))); }, 0, 70, 0, 0, 0, 0, 0, 70},
        {"floor-point-inside-the-layer-collides", Probe::Floor,
         [](Foreground &fg) { fg.Set(0, 4, fg.AddTile(FloorShape(4))); }, 8, 70, 0, 0, 0, 1, 8, 68},
        {"floor-point-past-the-layer-width-never-collides", Probe::Floor,
         [](Foreground &fg) { fg.Set(0, 4, fg.AddTile(FloorShape(4))); }, 520, 70, 0, 0, 0, 0, 520, 70},
        {"floor-top-only-collides", Probe::Floor, FloorTile(SOLID_TOP), 40, 70, 0, 0, 0, 1, 40, 68},
        {"floor-sides-only-does-not", Probe::Floor, FloorTile(SOLID_SIDES), 40, 70, 0, 0, 0, 0, 40, 70},
        {"floor-y-flip-reads-the-roof-mirrored", Probe::Floor,
         [](Foreground &fg) { fg.Set(2, 4, fg.AddTile(CeilingShape(5)), SOLID_ALL, 2); }, 40, 75, 0, 0, 0, 1,
         40, 74},
        {"floor-plane-1-reads-its-own-solidity", Probe::Floor,
         [](Foreground &fg) {
             // Plane 0 gets no solidity and plane 1 full solidity on the same tile, so a hit
             // proves that the plane argument chose which one was read.
             fg.SetPlanes(2, 4, fg.AddTile(FloorShape(4)), stagefix::SOLID_NONE, SOLID_ALL);
         },
         40, 70, 0, 0, 1, 1, 40, 68},
        {"floor-plane-2-is-ignored", Probe::Floor, FloorTile(), 40, 70, 0, 0, 2, 0, 40, 70},
        {"lwall-point-past-the-left-face", Probe::LWall, Block(), 60, 40, 6, 0, 0, 1, 58, 40},
        {"lwall-point-on-the-face-is-not-inside", Probe::LWall, Block(), 60, 40, 4, 0, 0, 0, 60, 40},
        {"lwall-top-only-does-not-collide", Probe::LWall, Block(SOLID_TOP), 60, 40, 6, 0, 0, 0, 60, 40},
        {"lwall-x-flip-reads-the-right-wall", Probe::LWall, halfBlock(1), 60, 40, 6, 0, 0, 1, 58, 40},
        {"lwall-unflipped-half-block-face-at-8", Probe::LWall, halfBlock(0), 60, 40, 6, 0, 0, 0, 60, 40},
        {"rwall-point-past-the-right-face", Probe::RWall, Block(SOLID_SIDES), 80, 40, -3, 0, 0, 1, 82, 40},
        {"roof-point-above-the-underside", Probe::Roof, Ceiling(), 40, 60, 0, 6, 0, 1, 40, 63},
        {"roof-top-only-does-not-collide", Probe::Roof, Ceiling(SOLID_TOP), 40, 60, 0, 6, 0, 0, 40, 60},
        {"roof-point-at-y-0-never-collides", Probe::Roof,
         [](Foreground &fg) { fg.Set(2, 0, fg.AddTile(CeilingShape(5))); }, 40, 0, 0, 0, 0, 0, 40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        c.build(fg);
        // The slot number is arbitrary; it just has to match the entry filled in below, since the
        // probes find their entity through this global.
        objectEntityPos = 40;
        Entity &entity = objectEntityList[40];
        // The quarter-pixel fraction shows whether a coordinate was written: a move drops it and
        // an untouched coordinate keeps it.
        entity.xPos = c.x * 0x10000 + 0x4000;
        entity.yPos = c.y * 0x10000 + 0x4000;
        int32_t xBefore = entity.xPos, yBefore = entity.yPos;
        // Neither 0 nor 1, so a probe that leaves the result unwritten fails the check.
        scriptEng.checkResult = 7;
        RunProbe(c.probe, c.xOffset, c.yOffset, c.plane);
        EXPECT_EQ(scriptEng.checkResult, c.result);
        // A moved coordinate lands on whole pixels; an unmoved one keeps its fraction.
        EXPECT_EQ(entity.xPos, c.xAfter == c.x ? xBefore : c.xAfter * 0x10000);
        EXPECT_EQ(entity.yPos, c.yAfter == c.y ? yBefore : c.yAfter * 0x10000);
    }
}

// The reach is measured from the probe point. With yOffset 3, an entity at y 50 probes from 53 and
// surface 68 is 15 away, so it snaps to 65; at y 49 the distance is 16 and nothing moves.
TEST(ObjectCollision, GripsSnapOntoTheFirstSurfaceWithinFifteenPixels) {
    // Wall and roof grips accept top-only tiles, unlike the point probes above. The left-wall
    // point 55 + 5 = 60 snaps to face 64, leaving the entity at 59. In the layer-bottom row the
    // tile sits at the top of the layer, so a lookup that wrapped past y 511 would find it.
    const Case cases[] = {
        {"floor-15-below-snaps", Probe::FloorGrip, FloorTile(), 40, 50, 0, 3, 0, 1, 40, 65},
        {"floor-16-below-does-not", Probe::FloorGrip, FloorTile(), 40, 49, 0, 3, 0, 0, 40, 49},
        {"floor-above-the-point-pulls-it-up", Probe::FloorGrip, FloorTile(), 40, 75, 0, 0, 0, 1, 40, 68},
        {"floor-at-x-0-never", Probe::FloorGrip,
         [](Foreground &fg) { fg.Set(0, 4, fg.AddTile(FloorShape(4))); }, 0, 60, 0, 0, 0, 0, 0, 60},
        {"floor-top-only-grips", Probe::FloorGrip, FloorTile(SOLID_TOP), 40, 60, 0, 0, 0, 1, 40, 68},
        {"floor-sides-only-does-not", Probe::FloorGrip, FloorTile(SOLID_SIDES), 40, 60, 0, 0, 0, 0, 40, 60},
        {"first-surface-found-decides-even-out-of-reach", Probe::FloorGrip,
         [](Foreground &fg) {
             // This surface is at y 48, 18 pixels above the point at 66 and out of reach. It is
             // met first and ends the search, so the floor at 68, two pixels away, is not used.
             fg.Set(2, 3, fg.AddTile(FloorShape(0)));
             fg.Set(2, 4, fg.AddTile(FloorShape(4)));
         },
         40, 66, 0, 0, 0, 0, 40, 66},
        {"no-probe-past-the-layer-bottom", Probe::FloorGrip,
         [](Foreground &fg) { fg.Set(2, 0, fg.AddTile(FloorShape(4))); }, 40, 508, 0, 0, 0, 0, 40, 508},
        {"lwall-top-only-grips", Probe::LWallGrip, Block(SOLID_TOP), 55, 40, 5, 0, 0, 1, 59, 40},
        {"rwall-top-only-grips", Probe::RWallGrip, Block(SOLID_TOP), 90, 40, -6, 0, 0, 1, 85, 40},
        {"roof-top-only-grips", Probe::RoofGrip, Ceiling(SOLID_TOP), 40, 80, 0, -6, 0, 1, 40, 75},
        {"roof-sides-only-grips", Probe::RoofGrip, Ceiling(SOLID_SIDES), 40, 80, 0, -6, 0, 1, 40, 75},
        {"lwall-at-y-0-never", Probe::LWallGrip,
         [](Foreground &fg) { fg.Set(4, 0, fg.AddTile(FloorShape(0))); }, 60, 0, 0, 0, 0, 0, 60, 0},
        {"plane-outside-0-1-is-ignored", Probe::FloorGrip, FloorTile(), 40, 60, 0, 0, -1, 0, 40, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        c.build(fg);
        objectEntityPos = 40;
        Entity &entity = objectEntityList[40];
        entity.xPos = c.x * 0x10000 + 0x4000;
        entity.yPos = c.y * 0x10000 + 0x4000;
        int32_t xBefore = entity.xPos, yBefore = entity.yPos;
        scriptEng.checkResult = 7;
        RunProbe(c.probe, c.xOffset, c.yOffset, c.plane);
        EXPECT_EQ(scriptEng.checkResult, c.result);
        EXPECT_EQ(entity.xPos, c.xAfter == c.x ? xBefore : c.xAfter * 0x10000);
        EXPECT_EQ(entity.yPos, c.yAfter == c.y ? yBefore : c.yAfter * 0x10000);
    }
}

// Valid slots run from 0 to ENTITY_COUNT - 1, and the two positions lie just outside each end. The
// call must still store 0, so that the caller reads a miss and not an old result.
TEST(ObjectCollision, RunningEntityOutsideTheTableChangesNothing) {
    Foreground fg(4, 4);
    // The first call makes the builder and the second applies it to the layer.
    FloorTile()(fg);
    for (int32_t position : {-1, int32_t(ENTITY_COUNT)}) {
        objectEntityPos = position;
        scriptEng.checkResult = 7;
        ObjectFloorCollision(0, 0, 0);
        EXPECT_EQ(scriptEng.checkResult, 0);
        ObjectRoofGrip(0, 0, 0);
        EXPECT_EQ(scriptEng.checkResult, 0);
    }
    // The position is a global shared with other tests, so it is put back to a valid slot.
    objectEntityPos = 0;
}

} // namespace
