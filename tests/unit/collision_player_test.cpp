// Player tile collision: ground searches and air probes against small fixture tiles, path grip
// (sensor choice, mode changes, walls, falling off), air movement (landing speeds, steps, ceilings),
// the player-control function and lookups that must stay inside their tables.
#include "engine/collision/collision.h"
#include "engine/input/input.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using stagefix::CeilingShape;
using stagefix::FloorShape;
using stagefix::Foreground;
using stagefix::ProfileShape;
using stagefix::SOLID_ALL;
using stagefix::SOLID_NONE;
using stagefix::SOLID_SIDES;
using stagefix::SOLID_TOP;

// One pixel in 16.16 fixed point, the format of positions, velocities and ground speed.
constexpr int32_t PX = 0x10000;

// Sixteen equal values, one for each pixel column of a tile, give ProfileShape a flat surface
// whose angle can be chosen freely.
std::array<int, 16> Heights(int h) {
    std::array<int, 16> a;
    a.fill(h);
    return a;
}

// Each test starts from prepared tables, lays tiles through its own Foreground and then places a
// player. The player's feet are 20 pixels below its centre, so standing on the floor at y 160
// means yPos 140.
class PlayerCollision : public ::testing::Test {
  protected:
    void SetUp() override { stagefix::PrepareTables(); }
    Entity Player(int x, int y) { return stagefix::MakeBoxedEntity(1, stagefix::PlayerBoxes(), x, y); }
    // A flat floor along cell row 10 (surface y 160) over cells x0..x1.
    void Floor(Foreground &fg, int x0, int x1, int surfaceRow = 0) {
        fg.Fill(x0, 10, x1, 10, fg.AddTile(FloorShape(surfaceRow)));
    }
};

// Shared by the two tables that call the sensor functions directly: the ground searches and the
// air probes.
enum class Search { Floor, LWall, RWall, Roof };

// One direct call of a ground search. Unlike the air probes, these searches also depend on the
// sensor's old angle and on the global tolerance.
struct SearchCase {
    const char *name;
    Search search;
    std::function<void(Foreground &)> build;
    int x, y; // sensor pixel position; the start is its coordinate along the search axis
    // Goes into the sensor before the search, which rejects a surface whose angle is too far from
    // it. On a miss the sensor must still hold this value.
    int oldAngle;
    int tolerance;
    bool hit;
    int coordinate; // whole pixels on a hit; the start again on a miss
    int angle;
};

// A surface counts if it is within the tolerance in either direction and its angle is close enough
// to the old one. A hit rewrites the sensor's coordinate and angle; a miss leaves both as they
// were.
TEST_F(PlayerCollision, GroundSearchesSnapWithinToleranceAndAngleLimit) {
    // The surface lies at y 64 + row, so row 4 is y 68, and the sensor at x 40 is in column 8 of
    // the cell.
    auto floorAt = [](int row, int angle, int solidity = SOLID_ALL) {
        return [=](Foreground &fg) { fg.Set(2, 4, fg.AddTile(FloorShape(row, angle)), solidity); };
    };
    auto blockAt = [](int solidity) {
        return [=](Foreground &fg) { fg.Set(4, 2, fg.AddTile(FloorShape(0)), solidity); };
    };
    auto ceilingAt = [](int solidity) {
        return [=](Foreground &fg) { fg.Set(2, 4, fg.AddTile(CeilingShape(5)), solidity); };
    };
    // With tolerance 8, a sensor at y 60 reaches surface 68 and one at 59 does not. Going from
    // angle 250 to 10 is a turn of 20 for the floor, which wraps at 256, but too far for the left
    // wall, which does not wrap. In the x-flip row, x 35 is column 3 and is read as column 12, so
    // the surface is 64 + 12 = 76.
    const SearchCase cases[] = {
        {"floor-8-above-snaps-at-tolerance-8", Search::Floor, floorAt(4, 0), 40, 60, 0, 8, true, 68, 0},
        {"floor-9-above-rejected-at-tolerance-8", Search::Floor, floorAt(4, 0), 40, 59, 0, 8, false, 59, 0},
        {"floor-9-above-accepted-at-tolerance-15", Search::Floor, floorAt(4, 0), 40, 59, 0, 15, true, 68, 0},
        {"floor-above-the-sensor-pulls-it-up", Search::Floor, floorAt(4, 0), 40, 75, 0, 8, true, 68, 0},
        {"floor-angle-40-from-0-cancels", Search::Floor, floorAt(4, 40), 40, 64, 0, 8, false, 64, 0},
        {"floor-angle-wraps-from-250-to-10", Search::Floor, floorAt(4, 10), 40, 64, 250, 8, true, 68, 10},
        {"floor-finds-top-only-tiles", Search::Floor, floorAt(4, 0, SOLID_TOP), 40, 64, 0, 8, true, 68, 0},
        {"floor-ignores-sides-only-tiles", Search::Floor, floorAt(4, 0, SOLID_SIDES), 40, 64, 0, 8, false, 64,
         0},
        {"floor-x-flip-mirrors-column-and-angle", Search::Floor,
         [](Foreground &fg) { fg.Set(2, 4, fg.AddTile(stagefix::SlopeShape(0, 15)), SOLID_ALL, 1); }, 35, 72,
         224, 8, true, 76, 224},
        {"floor-y-flip-reads-the-roof-mirrored", Search::Floor,
         [](Foreground &fg) { fg.Set(2, 4, fg.AddTile(CeilingShape(5)), SOLID_ALL, 2); }, 40, 70, 0, 8, true,
         74, 0},
        {"floor-out-of-reach-surface-gives-way-to-the-next-tile", Search::Floor,
         [](Foreground &fg) {
             // This surface at y 48 is 14 above the sensor at 62, outside the tolerance of 8. The
             // search goes on to the next tile and takes y 68, unlike the object grips, which stop
             // at the first surface found.
             fg.Set(2, 3, fg.AddTile(FloorShape(0)));
             fg.Set(2, 4, fg.AddTile(FloorShape(4)));
         },
         40, 62, 0, 8, true, 68, 0},
        {"lwall-finds-the-left-face", Search::LWall, blockAt(SOLID_ALL), 60, 40, 192, 8, true, 64, 192},
        {"lwall-finds-top-only-tiles", Search::LWall, blockAt(SOLID_TOP), 60, 40, 192, 8, true, 64, 192},
        {"lwall-never-finds-unsolid-tiles", Search::LWall, blockAt(SOLID_NONE), 60, 40, 192, 8, false, 60,
         192},
        {"lwall-angle-limit-has-no-wrap", Search::LWall,
         [](Foreground &fg) { fg.Set(4, 2, fg.AddTile(ProfileShape(false, Heights(0), 10))); }, 60, 40, 250,
         8, false, 60, 250},
        {"rwall-finds-the-right-face", Search::RWall, blockAt(SOLID_SIDES), 84, 40, 64, 8, true, 79, 64},
        {"roof-finds-the-underside", Search::Roof, ceilingAt(SOLID_ALL), 40, 74, 128, 8, true, 69, 128},
        {"roof-ignores-unsolid-tiles", Search::Roof, ceilingAt(SOLID_NONE), 40, 74, 128, 8, false, 74, 128},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        c.build(fg);
        Entity player = Player(0, 0);
        CollisionSensor sensor = {c.x * PX, c.y * PX, c.oldAngle, 0};
        // The searches read this global. Within a player update it is set by
        // ProcessPlayerTileCollisions, so a direct call has to set it first.
        collisionTolerance = c.tolerance;
        // The last argument is the start along the search axis in whole pixels, while the sensor
        // itself holds 16.16 values.
        switch (c.search) {
            case Search::Floor: FindFloorPosition(&player, &sensor, c.y); break;
            case Search::LWall: FindLWallPosition(&player, &sensor, c.x); break;
            case Search::RWall: FindRWallPosition(&player, &sensor, c.x); break;
            case Search::Roof: FindRoofPosition(&player, &sensor, c.y); break;
        }
        // Floor and roof searches move the sensor in y, the wall searches in x.
        bool vertical = c.search == Search::Floor || c.search == Search::Roof;
        int32_t coordinate = vertical ? sensor.y : sensor.x;
        EXPECT_EQ(sensor.collided, c.hit ? 1 : 0);
        // The unit depends on the outcome: a hit leaves whole pixels in the sensor, a miss leaves
        // the 16.16 start value. Callers must look at collided before they use the coordinate.
        EXPECT_EQ(coordinate, c.hit ? c.coordinate : c.coordinate * PX);
        EXPECT_EQ(sensor.angle, c.angle);
    }
}

// The air probes take neither a start argument nor a tolerance, so a row needs just a position and
// the expected coordinate.
struct ProbeCase {
    const char *name;
    Search probe;
    std::function<void(Foreground &)> build;
    int x, y;
    bool hit;
    int coordinate;
};

// In the air a surface counts once the sensor is past it, and not when the sensor is exactly on
// its row. The coordinate is whole pixels on a hit, as with the ground searches.
TEST_F(PlayerCollision, AirProbesFindSurfacesTheSensorHasEntered) {
    auto floorAt = [](int row, int solidity = SOLID_ALL, int flip = 0) {
        return [=](Foreground &fg) {
            // For a y-flipped tile the floor is read from the mirrored ceiling, so CeilingShape(15
            // - row) puts the surface on the same row as FloorShape(row). Row 15 becomes
            // CeilingShape(0) and lands at 64 + 15 = 79.
            fg.Set(2, 4, fg.AddTile(flip & 2 ? CeilingShape(15 - row) : FloorShape(row)), solidity, flip);
        };
    };
    auto blockAt = [](int solidity) {
        return [=](Foreground &fg) { fg.Set(4, 2, fg.AddTile(FloorShape(0)), solidity); };
    };
    auto ceiling = [](Foreground &fg) { fg.Set(2, 4, fg.AddTile(CeilingShape(5))); };
    // Two right faces ahead of a sensor at x 70: column 10 of cell 4 (x 74) and column 2 of cell 5
    // (x 82); the tile beyond the sensor is probed first.
    auto twoFaces = [](Foreground &fg) {
        stagefix::TileShape near = FloorShape(0), far = FloorShape(0);
        for (int c = 0; c < 16; ++c) {
            // Keeping columns 0-10 puts the right face at 64 + 10 = 74, and keeping columns 0-2 in
            // the next cell puts the other at 80 + 2 = 82.
            if (c > 10) near.heights[size_t(c)] = stagefix::EMPTY_COLUMN;
            if (c > 2) far.heights[size_t(c)] = stagefix::EMPTY_COLUMN;
        }
        fg.Set(4, 2, fg.AddTile(near));
        fg.Set(5, 2, fg.AddTile(far));
    };
    // Two undersides below a sensor at y 70: row 12 of cell row 4 (y 76) and row 3 of cell row 5
    // (y 83); again the tile beyond the sensor comes first.
    auto twoUndersides = [](Foreground &fg) {
        fg.Set(2, 4, fg.AddTile(CeilingShape(12)));
        fg.Set(2, 5, fg.AddTile(CeilingShape(3)));
    };
    // For a floor at 68, a sensor at 69 lands and one at 68 does not. The depth limit is 17
    // pixels: 85 still lands and 86 does not. Where two faces lie ahead, the farther one is
    // expected (82 and 83), because the tile beyond the sensor is probed first.
    const ProbeCase cases[] = {
        {"rwall-checks-the-tile-beyond-the-sensor-first", Search::RWall, twoFaces, 70, 40, true, 82},
        {"roof-checks-the-tile-below-the-sensor-first", Search::Roof, twoUndersides, 40, 70, true, 83},
        {"floor-sensor-on-the-surface-row-is-not-inside", Search::Floor, floorAt(4), 40, 68, false, 68},
        {"floor-sensor-one-below-lands", Search::Floor, floorAt(4), 40, 69, true, 68},
        {"floor-17-above-still-lands", Search::Floor, floorAt(4), 40, 85, true, 68},
        {"floor-18-above-does-not", Search::Floor, floorAt(4), 40, 86, false, 86},
        {"floor-height-15-is-not-landable", Search::Floor, floorAt(15), 40, 80, false, 80},
        {"floor-y-flipped-height-15-is-landable", Search::Floor, floorAt(15, SOLID_ALL, 2), 40, 80, true, 79},
        {"floor-ignores-sides-only-tiles", Search::Floor, floorAt(4, SOLID_SIDES), 40, 69, false, 69},
        {"lwall-sensor-inside-a-wall", Search::LWall, blockAt(SOLID_ALL), 66, 40, true, 64},
        {"lwall-sensor-left-of-the-wall", Search::LWall, blockAt(SOLID_ALL), 63, 40, false, 63},
        {"lwall-ignores-top-only-tiles", Search::LWall, blockAt(SOLID_TOP), 66, 40, false, 66},
        {"rwall-sensor-inside-a-wall", Search::RWall, blockAt(SOLID_SIDES), 77, 40, true, 79},
        {"roof-sensor-inside-a-ceiling", Search::Roof, ceiling, 40, 66, true, 69},
        {"roof-sensor-below-the-underside", Search::Roof, ceiling, 40, 70, false, 70},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        c.build(fg);
        Entity player = Player(0, 0);
        // The half pixel checks that the fraction is discarded. Even on a miss the probe rewrites
        // the coordinate, so 68.5 is expected back as 68 * PX.
        CollisionSensor sensor = {c.x * PX + 0x8000, c.y * PX + 0x8000, 0, 0};
        switch (c.probe) {
            case Search::Floor: FloorCollision(&player, &sensor); break;
            case Search::LWall: LWallCollision(&player, &sensor); break;
            case Search::RWall: RWallCollision(&player, &sensor); break;
            case Search::Roof: RoofCollision(&player, &sensor); break;
        }
        bool vertical = c.probe == Search::Floor || c.probe == Search::Roof;
        EXPECT_EQ(sensor.collided, c.hit ? 1 : 0);
        EXPECT_EQ(vertical ? sensor.y : sensor.x, c.hit ? c.coordinate : c.coordinate * PX);
    }
}

// The three floor sensors may find surfaces at different heights and angles. One of them supplies
// the player's height and angle, while floorSensors still records every sensor that found ground.
TEST_F(PlayerCollision, FlatGroundPicksTheHighestSurfaceAndBreaksTiesTowardsFlatSensors) {
    // Sensors of a player at x 104 sit at 95 (cell 5), 104 (cell 6) and 112 (cell 7).
    struct Case {
        const char *name;
        int row5, row6, row7;       // surface rows, -1 for no tile
        int angle5, angle6, angle7; // floor angle bytes
        int angle;                  // the angle of the chosen sensor
        int y;
        uint8_t sensors[3];
    };
    // With all three level, sensor 2 wins and its angle 4 is used. With sensors 0 and 1 level,
    // sensor 1 wins at angle 0 but loses at angle 20, leaving sensor 0's angle of 250. The
    // expected height is surface minus 20: row 0 gives 160 - 20 = 140 and row 5 gives 145.
    const Case cases[] = {
        {"all-level-sensor-2-wins", 0, 0, 0, 250, 0, 4, 4, 140, {1, 1, 1}},
        {"only-0-and-1-level-sensor-1-wins", 0, 0, -1, 250, 0, 0, 0, 140, {1, 1, 0}},
        {"tie-needs-a-flat-sensor-1", 0, 0, -1, 250, 20, 0, 250, 140, {1, 1, 0}},
        {"highest-surface-wins", 2, 2, 0, 0, 0, 0, 0, 140, {1, 1, 1}},
        {"lower-sensor-2-loses", 0, 0, 3, 250, 0, 0, 0, 140, {1, 1, 1}},
        {"only-sensor-2-hits", -1, -1, 5, 0, 0, 0, 0, 145, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        const int rows[3] = {c.row5, c.row6, c.row7};
        const int angles[3] = {c.angle5, c.angle6, c.angle7};
        for (int i = 0; i < 3; ++i) {
            // Cells 5, 6 and 7 lie under sensors 0, 1 and 2, so each sensor meets its own tile. A
            // row of -1 leaves a gap under that sensor.
            if (rows[i] >= 0) fg.Set(5 + i, 10, fg.AddTile(FloorShape(rows[i], angles[i])));
        }
        // Speed 0 still runs one step of length 0 with all three ground probes.
        Entity player = Player(104, 137);
        // The feet start at y 157. At speed 0 and angle 0 the tolerance is 8, so even the surface
        // at 165 in the last row is just in reach.
        ProcessPlayerTileCollisions(&player);
        EXPECT_EQ(player.gravity, 0);
        EXPECT_EQ(player.angle, c.angle);
        // Rotation is kept at twice the angle value, so angle 250 must give 500.
        EXPECT_EQ(player.rotation, c.angle * 2);
        EXPECT_EQ(player.yPos, c.y * PX);
        EXPECT_EQ(player.xPos, 104 * PX);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(player.floorSensors[i], c.sensors[i]) << "sensor " << i;
    }
}

// The move is split into steps, and their sum must equal the speed to the last fraction bit. The
// speeds include 0x3FFFF and 0x40000, just under and exactly 4 pixels, as well as negative and
// fractional ones.
TEST_F(PlayerCollision, GroundSpeedMovesInStepsAlongTheSurface) {
    Foreground fg(4, 4);
    Floor(fg, 0, 31);
    Entity player = Player(100, 140);
    for (int32_t speed : {0x58000, -0x58000, 0x3FFFF, 0x40000, 0x123456}) {
        SCOPED_TRACE(speed);
        // One player is reused for all speeds and just x is put back. Height and gravity carry
        // over, so a pass that lost the floor would also upset the next.
        player.xPos = 100 * PX;
        player.speed = speed;
        ProcessPlayerTileCollisions(&player);
        EXPECT_EQ(player.xPos, 100 * PX + speed);
        EXPECT_EQ(player.yPos, 140 * PX);
        EXPECT_EQ(player.gravity, 0);
        EXPECT_EQ(scriptEng.checkResult, 0);
    }
}

// Standing on a floor whose tile angle is steep enough switches the player to a wall mode. The
// rows show 35 to 127 as the right wall, 129 to 221 as the left wall, and 34, 128 and 222 as the
// floor.
TEST_F(PlayerCollision, FloorModeChangesAtTheAngleLimits) {
    struct Case {
        int tileAngle, startAngle;
        uint8_t mode;
    };
    // Start angles lie close to the tile angles because a search drops a surface whose angle
    // differs too much, as happens with 40 from 0. The last row, 250 from 0, is a turn of 6 across
    // the wrap.
    const Case cases[] = {{35, 30, CMODE_RWALL},   {34, 30, CMODE_FLOOR},   {127, 120, CMODE_RWALL},
                          {128, 128, CMODE_FLOOR}, {129, 128, CMODE_LWALL}, {221, 221, CMODE_LWALL},
                          {222, 221, CMODE_FLOOR}, {250, 0, CMODE_FLOOR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tileAngle);
        Foreground fg(4, 4);
        fg.Fill(5, 10, 7, 10, fg.AddTile(FloorShape(0, c.tileAngle)));
        Entity player = Player(104, 140);
        player.angle = c.startAngle;
        ProcessPlayerTileCollisions(&player);
        // A non-zero start angle alone widens the tolerance from 8 to 15, even at speed 0.
        EXPECT_EQ(collisionTolerance, c.startAngle ? 15 : 8);
        EXPECT_EQ(player.collisionMode, c.mode);
        EXPECT_EQ(player.angle, c.tileAngle);
        EXPECT_EQ(player.gravity, 0);
    }
}

// The tolerance goes from 8 to 15 once the speed reaches 6 pixels per frame in either direction
// (0x60000), or when the angle is not 0.
TEST_F(PlayerCollision, ToleranceWidensWithSpeedOrAngle) {
    struct Case {
        int32_t speed;
        int32_t angle;
        int tolerance;
    };
    for (const Case &c : {Case{0x5FFFF, 0, 8}, Case{0x60000, 0, 15}, Case{-0x60000, 0, 15}, Case{0, 1, 15},
                          Case{-0x5FFFF, 0, 8}}) {
        Foreground fg(4, 4);
        Entity player = Player(100, 100);
        // The player is airborne over an empty layer, so the tolerance must be set on the air path
        // too.
        player.gravity = 1;
        player.speed = c.speed;
        player.angle = c.angle;
        ProcessPlayerTileCollisions(&player);
        EXPECT_EQ(collisionTolerance, c.tolerance) << c.speed << " " << c.angle;
    }
}

// The player's sides are 10 pixels from its centre. Against the left face at 192 it stops at 182;
// against the right face at 47 it stops at 58, with its left edge on the first free column, 48.
TEST_F(PlayerCollision, WallsStopTheGroundMoveAndBuildUpPushing) {
    Foreground fg(4, 4);
    Floor(fg, 0, 31);
    int wall = fg.AddTile(FloorShape(0));
    fg.Fill(12, 0, 12, 9, wall); // left face at x 192
    fg.Fill(2, 0, 2, 9, wall);   // right face at x 47

    // One frame of input and its expected result. The steps of a case share one player, so pushing
    // carries over from step to step.
    struct Step {
        int32_t speed;
        uint8_t right, left;
        int x;
        uint8_t pushing;
        int32_t speedAfter;
    };
    struct Case {
        const char *name;
        int startX;
        std::vector<Step> steps;
    };
    // From x 180 a speed of 4 would reach 184, so the move is cut to 182 and the speed becomes 0.
    // Pushing rises to 1, then 2, and stays there while the direction is held; a frame without
    // input resets it. From x 170 the move ends at 174, short of the wall.
    const Case cases[] = {
        {"running-right-into-a-wall",
         180,
         {{4 * PX, 1, 0, 182, 1, 0},
          {4 * PX, 1, 0, 182, 2, 0},
          {4 * PX, 1, 0, 182, 2, 0},
          {0, 0, 0, 182, 0, 0}}},
        {"running-left-into-a-wall", 60, {{-4 * PX, 0, 1, 58, 1, 0}, {-4 * PX, 0, 1, 58, 2, 0}}},
        {"pushing-needs-a-held-direction", 180, {{4 * PX, 0, 0, 182, 0, 0}}},
        {"short-of-the-wall-no-push", 170, {{4 * PX, 1, 0, 174, 0, 4 * PX}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity player = Player(c.startX, 140);
        for (const Step &s : c.steps) {
            // The wall clears the speed, so it is given again for each step to make the player run
            // into the wall once more.
            player.speed = s.speed;
            player.right = s.right;
            player.left = s.left;
            ProcessPlayerTileCollisions(&player);
            EXPECT_EQ(player.xPos, s.x * PX);
            EXPECT_EQ(player.yPos, 140 * PX);
            EXPECT_EQ(player.pushing, s.pushing);
            EXPECT_EQ(player.speed, s.speedAfter);
            EXPECT_EQ(player.gravity, 0);
        }
    }
}

// With no ground under any sensor the player becomes airborne in the same call. At angle 0 the
// ground speed goes wholly into xVel, the move of 3 pixels still takes place, and the height does
// not change yet.
TEST_F(PlayerCollision, RunningOffALedgeTurnsSpeedIntoVelocity) {
    Foreground fg(4, 4);
    Floor(fg, 0, 9); // ends at x 160
    Entity player = Player(170, 140);
    player.speed = 3 * PX;
    // Set in advance so that the last check shows leaving the ground clears it.
    player.pushing = 2;
    ProcessPlayerTileCollisions(&player);
    EXPECT_EQ(player.gravity, 1);
    EXPECT_EQ(player.collisionMode, CMODE_FLOOR);
    EXPECT_EQ(player.xVel, 3 * PX);
    EXPECT_EQ(player.yVel, 0);
    EXPECT_EQ(player.speed, 3 * PX);
    EXPECT_EQ(player.xPos, 173 * PX);
    EXPECT_EQ(player.yPos, 140 * PX);
    EXPECT_EQ(player.pushing, 0);
}

// Below 2.5 pixels per frame (0x28000) in either direction, a player on a wall or ceiling lets go;
// at exactly that speed it holds on.
TEST_F(PlayerCollision, SlowOnAWallOrCeilingFallsOff) {
    struct Case {
        const char *name;
        uint8_t mode;
        int32_t speed;
        uint8_t lock;
        bool falls;
        uint8_t lockAfter;
    };
    // Leaving a wall starts a control lock of 30 frames, and a wall player whose lock is already
    // running is not dropped again. The ceiling ignores the lock: the player falls even at 30 and
    // the value stays as it was.
    const Case cases[] = {
        {"wall-slower-than-2.5-falls-and-locks", CMODE_LWALL, 0x20000, 0, true, 30},
        {"wall-slow-downwards-falls", CMODE_LWALL, -0x27FFF, 0, true, 30},
        {"wall-locked-does-not-fall-again", CMODE_LWALL, 0x20000, 30, false, 30},
        {"wall-at-2.5-stays", CMODE_LWALL, 0x28000, 0, false, 0},
        {"right-wall-slow-falls", CMODE_RWALL, 0x10000, 0, true, 30},
        {"ceiling-slow-falls-even-while-locked", CMODE_ROOF, 0x10000, 30, true, 30},
        {"ceiling-fast-enough-stays", CMODE_ROOF, 0x28000, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        int block = fg.AddTile(FloorShape(0));
        fg.Fill(12, 0, 12, 15, block); // left face at x 192
        fg.Fill(3, 0, 3, 15, block);   // right face at x 63
        fg.Fill(4, 4, 11, 4, block);   // underside at y 79
        // In each mode the feet point at the surface, so the centre is 20 pixels from it: 192 - 20
        // = 172 on the left wall, 63 + 1 + 20 = 84 on the right wall, and 79 + 1 + 20 = 100 under
        // the ceiling.
        int x = c.mode == CMODE_LWALL ? 172 : (c.mode == CMODE_RWALL ? 84 : 120);
        int y = c.mode == CMODE_ROOF ? 100 : 140;
        Entity player = Player(x, y);
        player.collisionMode = c.mode;
        // The starting angle has to fit the surface of the mode, or the search would reject it for
        // its angle and the player would fall for the wrong reason.
        player.angle = c.mode == CMODE_LWALL ? 192 : (c.mode == CMODE_RWALL ? 64 : 128);
        player.speed = c.speed;
        // A recognisable value: when the player lets go, its ground speed is taken from xVel, so
        // 0x1234 must turn up in speed.
        player.xVel = 0x1234;
        player.controlLock = c.lock;
        ProcessPlayerTileCollisions(&player);
        EXPECT_EQ(player.gravity, c.falls ? 1 : 0);
        EXPECT_EQ(player.collisionMode, c.falls ? uint8_t(CMODE_FLOOR) : c.mode);
        EXPECT_EQ(player.controlLock, c.lockAfter);
        if (c.falls) {
            EXPECT_EQ(player.angle, 0);
            EXPECT_EQ(player.speed, 0x1234);
        } else {
            EXPECT_EQ(player.speed, c.speed);
            // Still gripping: the position keeps to the surface.
            if (c.mode == CMODE_LWALL) {
                EXPECT_EQ(player.xPos, 172 * PX);
            }
            if (c.mode == CMODE_ROOF) {
                EXPECT_EQ(player.yPos, 100 * PX);
            }
        }
    }
}

TEST_F(PlayerCollision, RunningOffAWallStillTakesTheSlowFallLock) {
    // No ground at all: the wall-runner leaves the surface, and the ground speed it keeps (xVel at a
    // near-vertical angle) is slow, so the slow-fall rule locks the controls as well. A ceiling fall
    // never locks them.
    struct Case {
        const char *name;
        uint8_t mode;
        int angle;
        int32_t speed;
        uint8_t lock, lockAfter;
    };
    // The run-off speed of 6 is well above 2.5, yet at angles 192 and 64 almost none of it goes
    // into xVel, and that is what the rule then sees. A lock already at 12 is kept and not
    // restarted at 30.
    const Case cases[] = {
        {"left-wall-run-off-locks", CMODE_LWALL, 192, 6 * PX, 0, 30},
        {"right-wall-run-off-locks", CMODE_RWALL, 64, -6 * PX, 0, 30},
        {"left-wall-run-off-keeps-a-running-lock", CMODE_LWALL, 192, 6 * PX, 12, 12},
        {"ceiling-run-off-does-not-lock", CMODE_ROOF, 128, 1 * PX, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        Entity player = Player(120, 120);
        player.collisionMode = c.mode;
        player.angle = c.angle;
        player.speed = c.speed;
        player.controlLock = c.lock;
        ProcessPlayerTileCollisions(&player);
        EXPECT_EQ(player.gravity, 1);
        EXPECT_EQ(player.collisionMode, CMODE_FLOOR);
        EXPECT_EQ(player.angle, 0);
        EXPECT_EQ(player.controlLock, c.lockAfter);
    }
}

// On landing, the floor angle decides how much of the fall becomes ground speed. Near-flat floors
// keep xVel, gentle slopes may use half of yVel, steeper ones the whole, and angles on the far
// side of the circle negate it.
TEST_F(PlayerCollision, LandingTurnsVelocityIntoGroundSpeedByAngle) {
    struct Case {
        const char *name;
        int angle;
        int32_t xVel, yVel;
        uint8_t down;
        int32_t speed;
        uint8_t mode;
        // Landing in a wall mode shifts the player 4 pixels sideways, to the right for the right
        // wall and to the left for the left wall.
        int dx; // horizontal move beyond xVel
        uint8_t lockAfter;
    };
    // At angle 20, half of a yVel of 6 is 3, which beats an xVel of 1 but not one of 4. Holding
    // down adds a twelfth of yVel: 0x60000 + 0x8000 = 0x68000 at angle 40, and 0x30000 + 0x4000 =
    // 0x34000, negated, at angle 240. A fall of 30 is limited to 24.
    const Case cases[] = {
        {"angle-10-keeps-xVel", 10, 3 * PX, 6 * PX, 0, 3 * PX, CMODE_FLOOR, 0, 0},
        {"angle-20-half-yVel", 20, 1 * PX, 6 * PX, 0, 3 * PX, CMODE_FLOOR, 0, 0},
        {"angle-20-xVel-faster-than-half", 20, 4 * PX, 6 * PX, 0, 4 * PX, CMODE_FLOOR, 0, 0},
        {"angle-40-yVel-when-steeper", 40, 1 * PX, 5 * PX, 0, 5 * PX, CMODE_RWALL, 4, 9},
        {"angle-40-down-adds-a-twelfth", 40, 0, 6 * PX, 1, 0x68000, CMODE_RWALL, 4, 9},
        {"angle-100-xVel-faster", 100, 7 * PX, 5 * PX, 0, 7 * PX, CMODE_FLOOR, 0, 9},
        {"angle-200-negated-yVel", 200, 1 * PX, 6 * PX, 0, -6 * PX, CMODE_LWALL, -4, 9},
        {"angle-230-negated-half", 230, 1 * PX, 6 * PX, 0, -3 * PX, CMODE_FLOOR, 0, 0},
        {"angle-240-negated-half-with-down", 240, 0, 6 * PX, 1, -0x34000, CMODE_FLOOR, 0, 0},
        {"angle-241-keeps-xVel", 241, 2 * PX, 6 * PX, 0, 2 * PX, CMODE_FLOOR, 0, 0},
        {"clamped-at-24-pixels", 60, 0, 30 * PX, 0, 24 * PX, CMODE_RWALL, 4, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        fg.Fill(0, 10, 31, 10, fg.AddTile(FloorShape(0, c.angle)));
        Entity player = Player(100, 136); // feet at 156, the floor at 160
        player.gravity = 1;
        player.xVel = c.xVel;
        player.yVel = c.yVel;
        player.down = c.down;
        // A running lock shows which landings clear it: those at angles 10, 20, 230, 240 and 241
        // do, the steeper ones leave it at 9.
        player.controlLock = 9;
        ProcessPlayerTileCollisions(&player);
        EXPECT_EQ(scriptEng.checkResult, 1);
        EXPECT_EQ(player.gravity, 0);
        EXPECT_EQ(player.yPos, 140 * PX);
        EXPECT_EQ(player.xPos, 100 * PX + c.xVel + c.dx * PX);
        EXPECT_EQ(player.angle, c.angle);
        EXPECT_EQ(player.rotation, c.angle * 2);
        EXPECT_EQ(player.speed, c.speed);
        // The new ground speed is also copied to xVel, replacing the velocity the player fell
        // with.
        EXPECT_EQ(player.xVel, c.speed);
        EXPECT_EQ(player.yVel, 0);
        EXPECT_EQ(player.collisionMode, c.mode);
        EXPECT_EQ(player.controlLock, c.lockAfter);
    }
}

TEST_F(PlayerCollision, FastFallIsSteppedSoALedgeEdgeCatchesIt) {
    // At 20 pixels per frame down and 12 across, the move runs in three steps: the left foot (8 left of
    // the centre) is over the ledge (x < 112) and below its surface after the second step, though the
    // whole move would carry it past the edge.
    Foreground fg(4, 4);
    Floor(fg, 0, 6);
    // The feet start at y 150. After two of three steps the centre is at x 118, so the left foot
    // is at 110, still over the ledge, and the feet are near 163, below the surface at 160.
    Entity player = Player(110, 130);
    player.gravity = 1;
    player.xVel = 12 * PX;
    player.yVel = 20 * PX;
    ProcessPlayerTileCollisions(&player);
    EXPECT_EQ(scriptEng.checkResult, 1);
    EXPECT_EQ(player.gravity, 0);
    EXPECT_EQ(player.yPos, 140 * PX);
    // The landing fixes the height early, but the horizontal move still runs its full length: 110
    // + 12 = 122.
    EXPECT_EQ(player.xPos, 122 * PX);

    // Without ground below, the whole velocity is applied.
    Foreground empty(4, 4);
    Entity faller = Player(110, 130);
    faller.gravity = 1;
    // The extra 5 and 7 units do not divide evenly into three steps, so the result is right just
    // if the remainder is applied as well.
    faller.xVel = 12 * PX + 5;
    faller.yVel = 20 * PX + 7;
    ProcessPlayerTileCollisions(&faller);
    EXPECT_EQ(scriptEng.checkResult, 0);
    EXPECT_EQ(faller.xPos, 122 * PX + 5);
    EXPECT_EQ(faller.yPos, 150 * PX + 7);
}

// From x 178 a move of 6 puts the right side at 194, past the face at 192, so the centre is set to
// 182. Both xVel and speed are cleared, while the fall continues by its full pixel and the player
// stays airborne.
TEST_F(PlayerCollision, AirWallHitStopsHorizontalMovement) {
    Foreground fg(4, 4);
    fg.Fill(12, 0, 12, 15, fg.AddTile(FloorShape(0))); // left face at x 192
    Entity player = Player(178, 100);
    player.gravity = 1;
    player.xVel = 6 * PX;
    player.speed = 6 * PX;
    player.yVel = 1 * PX;
    ProcessPlayerTileCollisions(&player);
    EXPECT_EQ(player.xPos, 182 * PX);
    EXPECT_EQ(player.xVel, 0);
    EXPECT_EQ(player.speed, 0);
    EXPECT_EQ(player.yPos, 101 * PX);
    EXPECT_EQ(player.gravity, 1);
}

// A flat ceiling just ends the rise. A sloped one catches a player who moves towards its wall and
// turns the upward velocity into ground speed on that wall.
TEST_F(PlayerCollision, CeilingsStopTheRiseOrTakeThePlayerOntoAWall) {
    struct Case {
        const char *name;
        int roofAngle;
        int32_t xVel, yVel;
        uint8_t gravity, mode;
        int32_t speed;
        int dx, dy; // position change beyond the velocity and the ceiling snap
    };
    // Angle 80 needs leftward motion and gives the right wall; angle 170 needs rightward motion
    // and gives the left wall. The full 8 pixels of yVel are kept there, while at 97 and 159,
    // nearer to flat, they are halved to 4. Attaching also moves the player 4 pixels sideways and
    // 2 up.
    const Case cases[] = {
        {"flat-ceiling-stops-the-rise", 128, 0, -6 * PX, 1, CMODE_FLOOR, 0, 0, 0},
        {"up-left-under-a-right-wall-ceiling", 80, -2 * PX, -8 * PX, 0, CMODE_RWALL, -8 * PX, 4, -2},
        {"right-wall-ceiling-at-97-halves-the-speed", 97, -2 * PX, -8 * PX, 0, CMODE_RWALL, -4 * PX, 4, -2},
        {"up-right-under-a-left-wall-ceiling", 170, 2 * PX, -8 * PX, 0, CMODE_LWALL, 8 * PX, -4, -2},
        {"left-wall-ceiling-at-159-halves-the-speed", 159, 2 * PX, -8 * PX, 0, CMODE_LWALL, 4 * PX, -4, -2},
        {"moving-the-wrong-way-does-not-attach", 80, 2 * PX, -8 * PX, 1, CMODE_FLOOR, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        fg.Fill(0, 4, 31, 4, fg.AddTile(ProfileShape(true, Heights(15), c.roofAngle))); // underside y 79
        // The head starts at y 84 and a rise of 6 or 8 takes it past the underside at 79. The
        // ceiling snap puts the centre at 79 + 1 + 20 = 100, the base for dy.
        Entity player = Player(100, 104);
        player.gravity = 1;
        player.xVel = c.xVel;
        player.yVel = c.yVel;
        // Starting from 0 means that any speed seen afterwards comes from the ceiling.
        player.speed = 0;
        ProcessPlayerTileCollisions(&player);
        // The result is 2 for a ceiling hit, whether the player is stopped or attaches to the
        // wall.
        EXPECT_EQ(scriptEng.checkResult, 2);
        EXPECT_EQ(player.yVel, 0);
        EXPECT_EQ(player.gravity, c.gravity);
        EXPECT_EQ(player.collisionMode, c.mode);
        EXPECT_EQ(player.speed, c.speed);
        EXPECT_EQ(player.xPos, 100 * PX + c.xVel + c.dx * PX);
        EXPECT_EQ(player.yPos, (100 + c.dy) * PX);
        if (c.gravity == 0) {
            EXPECT_EQ(player.angle, c.roofAngle);
        }
    }
}

// Directions and jumpHold follow the held keys, jumpPress follows the keys pressed this frame, and
// left and right held together cancel each other without affecting down.
TEST_F(PlayerCollision, PlayerControlCopiesTheKeys) {
    struct Case {
        const char *name;
        // The order of the entries is up, down, left, right, A, B, C, start; pressed uses the same
        // order.
        uint8_t held[KEY_COUNT];
        uint8_t pressed[KEY_COUNT];
        int8_t controlMode;
        uint8_t up, down, left, right, jumpHold, jumpPress;
    };
    const Case cases[] = {
        {"directions-copy", {1, 0, 1, 0, 0, 0, 0, 0}, {}, 0, 1, 0, 1, 0, 0, 0},
        {"left-and-right-together-cancel", {0, 1, 1, 1, 0, 0, 0, 0}, {}, 0, 0, 1, 0, 0, 0, 0},
        {"any-of-a-b-c-holds-jump", {0, 0, 0, 0, 0, 0, 1, 0}, {}, 0, 0, 0, 0, 0, 1, 0},
        {"a-press-this-frame", {0, 0, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 0, 0, 1, 1, 1},
        {"b-press-this-frame", {0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, 0, 0, 0, 0, 0, 1, 1},
        {"start-is-no-jump", {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 0, 0, 0, 0, 0},
        {"other-control-mode-keeps-fields",
         {1, 1, 1, 0, 1, 0, 0, 0},
         {0, 0, 0, 0, 1, 0, 0, 0},
         -1,
         7,
         7,
         7,
         7,
         7,
         7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ProcessPlayerControl takes just the entity and reads the keys from these two global
        // tables.
        std::memcpy(gKeyDown.keys, c.held, KEY_COUNT);
        std::memcpy(gKeyPress.keys, c.pressed, KEY_COUNT);
        Entity player{};
        player.controlMode = c.controlMode;
        // The value 7 is neither pressed nor released. In control mode 0 all six fields must be
        // overwritten, and in mode -1 all six must keep it.
        player.up = player.down = player.left = player.right = player.jumpHold = player.jumpPress = 7;
        ProcessPlayerControl(&player);
        EXPECT_EQ(player.up, c.up);
        EXPECT_EQ(player.down, c.down);
        EXPECT_EQ(player.left, c.left);
        EXPECT_EQ(player.right, c.right);
        EXPECT_EQ(player.jumpHold, c.jumpHold);
        EXPECT_EQ(player.jumpPress, c.jumpPress);
    }
    // The key tables are global, so they are cleared to keep the last row's keys out of later
    // tests.
    std::memset(gKeyDown.keys, 0, KEY_COUNT);
    std::memset(gKeyPress.keys, 0, KEY_COUNT);
}

// A lookup that leads outside a table must act as if nothing were there. A bad position or tile
// then means a free fall, and a bad hitbox reference means a box of size zero.
TEST_F(PlayerCollision, LookupsStayInsideTheirTablesWhateverThePosition) {
    // A stage whose floor would catch the player everywhere, then positions and data that lead
    // outside the chunk grid, the mappings, the masks or the hitbox tables: the player falls freely.
    struct Case {
        const char *name;
        int32_t x, y;
        // Changes the tables or the player after the stage is laid out; it is nullptr where the
        // position alone is the point of the row.
        std::function<void(Entity &)> spoil;
    };
    // At x 0x7FFF0000, adding the offset of a right-hand sensor goes beyond the int32_t range. For
    // the row with the chunk number, feet at y 160 are in chunk row 1 (y 128-255), so entry 1 *
    // 256 + 0 is the one the player reads.
    const Case cases[] = {
        {"left-of-the-stage", -300 * PX, 140 * PX, nullptr},
        {"above-the-stage", 100 * PX, -200 * PX, nullptr},
        {"right-edge-of-the-16-16-range", 0x7FFF0000, 140 * PX, nullptr},
        {"below-the-grid", 100 * PX, 32760 * PX, nullptr},
        {"chunk-number-past-the-mappings", 100 * PX, 140 * PX,
         [](Entity &) { stageLayouts[0].chunkMap[1 * 256 + 0] = 600; }},
        {"tile-number-past-the-masks", 100 * PX, 140 * PX,
         [](Entity &) {
             // Every entry is redirected, so whichever tile of whichever chunk the sensors meet
             // has a number beyond the masks.
             for (int i = 0; i < CHUNKTILE_COUNT; ++i)
                 tile128x128.tileIndex[i] = uint16_t(COLLISION_TILE_COUNT + 5);
         }},
        {"collision-plane-7", 100 * PX, 140 * PX, [](Entity &e) { e.collisionPlane = 7; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Foreground fg(4, 4);
        fg.Fill(0, 10, 31, 10, fg.AddTile(FloorShape(0)));
        Entity player = Player(0, 0);
        player.xPos = c.x;
        player.yPos = c.y;
        if (c.spoil) c.spoil(player);
        // Both paths use the tables: 0 runs the ground grip, which must let go, and 1 the air
        // movement, which must not land.
        for (uint8_t gravity : {0, 1}) {
            player.gravity = gravity;
            player.collisionMode = CMODE_FLOOR;
            player.xVel = 0;
            player.yVel = 2 * PX;
            player.speed = 0;
            int32_t y = player.yPos;
            ProcessPlayerTileCollisions(&player);
            EXPECT_EQ(player.gravity, 1);
            EXPECT_EQ(scriptEng.checkResult, 0);
            // An airborne player moves by the yVel set above. A grounded one gets a new yVel from
            // its ground speed when it lets go, so the value left by the call is used.
            EXPECT_EQ(player.yPos, gravity ? y + 2 * PX : y + player.yVel);
            // Puts the height back so that the airborne pass starts from the same place as the
            // grounded one.
            player.yPos = y;
        }
    }

    // Hitbox references past their tables read as an empty box.
    struct Spoil {
        const char *name;
        std::function<void(Entity &)> apply;
    };
    const Spoil spoils[] = {
        {"animation-past-the-list",
         [](Entity &e) {
             // The list starts at the last slot of the table, so animation 5 lies beyond its end.
             // The next entry does the same with frames and frame 3.
             animationFile[1].animations = &animationList[ANIMATION_COUNT - 1];
             e.animation = 5;
         }},
        {"frame-past-the-list",
         [](Entity &e) {
             animationList[1].frames = &animationFrames[ANIFRAME_COUNT - 1];
             e.frame = 3;
         }},
        {"hitbox-number-past-the-list", [](Entity &) { animationFrames[1].hitbox = HITBOX_COUNT; }},
        {"no-animation-file", [](Entity &) { objectScriptList[1].animationFile = nullptr; }},
    };
    for (const Spoil &s : spoils) {
        SCOPED_TRACE(s.name);
        Foreground fg(4, 4);
        fg.Fill(0, 10, 31, 10, fg.AddTile(FloorShape(0)));
        // With the normal box the feet would be at 175 and the player would come to rest at 140.
        // With an empty box the sensor is the centre itself, 5 pixels above the floor, so the
        // expected height is 160.
        Entity player = Player(100, 155);
        s.apply(player);
        ProcessPlayerTileCollisions(&player); // an empty box: the centre sensor finds the floor at 160
        // The box edges are kept in globals, and the bottom edge must read 0 for an unusable
        // reference.
        EXPECT_EQ(collisionBottom, 0);
        EXPECT_EQ(player.yPos, 160 * PX);
    }
}

} // namespace
