// Box collision: overlap, the two solid-object resolutions (side pushes, landing on top, hitting the
// underside) and the one-way platform, between a 32 x 32 block A at (100, 100) and a 20 x 40 player B.
#include "engine/collision/collision.h"
#include "engine/script/script.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Positions and velocities are 16.16 fixed point, so this is one whole pixel, and 0x8000 in the
// table below is half a pixel.
constexpr int32_t PX = 0x10000;
// The number equals PX but plays another role. Edges are passed in whole pixels such as -16 or 10,
// so a value this large cannot be mistaken for an offset of these boxes.
constexpr int32_t HITBOX = 0x10000; // take the edge from the hitbox

enum class Kind { Touch, Solid1, Solid2, Platform };

// Block edges: AL 84, AT 84, AR 116, AB 116.
struct Player {
    int32_t x, y; // 16.16
    // The odd default speed is a marker: a row that expects 0x1111 afterwards checks that the
    // collision left the ground speed alone.
    int32_t xVel = 0, yVel = 0, speed = 0x1111;
    uint8_t gravity = 1, mode = 0, direction = 0, left = 0, right = 0;
};

// Expected state of B after the call. For the solids and the platform, result 0 means no contact,
// 1 a landing on top, 2 a push out of the left side, 3 out of the right side and 4 a hit on the
// underside. For Touch, 1 just means overlap.
struct Outcome {
    int result;
    int32_t x, y, xVel, yVel, speed;
    uint8_t pushing = 0;
    // Expected floorSensors in the order left foot, centre, right foot. With B at x 85 the feet
    // are at 75, 85 and 95, so a block starting at 84 gives {0, 1, 1}.
    std::array<uint8_t, 3> feet{};
    uint8_t gravity = 1;
};

struct Case {
    const char *name;
    Kind kind;
    Player b;
    Outcome out;
    bool hitboxEdges = false; // pass every edge of both boxes as HITBOX
};

// Edges are whole-pixel offsets from each entity's own position. The calls return nothing here;
// the outcome is read back from scriptEng.checkResult and from the fields of b.
void Collide(Kind kind, Entity *a, Entity *b, bool hitboxEdges) {
    int32_t aL = -16, aT = -16, aR = 16, aB = 16, bL = -10, bT = -20, bR = 10, bB = 20;
    if (hitboxEdges) aL = aT = aR = aB = bL = bT = bR = bB = HITBOX;
    switch (kind) {
        case Kind::Touch: BoxCollisionTouch(a, aL, aT, aR, aB, b, bL, bT, bR, bB); break;
        case Kind::Solid1: BoxCollisionSolid1(a, aL, aT, aR, aB, b, bL, bT, bR, bB); break;
        case Kind::Solid2: BoxCollisionSolid2(a, aL, aT, aR, aB, b, bL, bT, bR, bB); break;
        case Kind::Platform: BoxCollisionPlatform(a, aL, aT, aR, aB, b, bL, bT, bR, bB); break;
    }
}

// Every row gets a fresh block and player, makes one call and compares the result code and
// position. Rows other than Touch also check the motion fields and that the block stayed put.
TEST(BoxCollision, ResolvesEachKindAtTheEdges) {
    // Grounded and moving right at 3. The right edge is at 76 + 10 = 86, two pixels inside the
    // block's left edge at 84, so a push must put the centre at 84 - 10 = 74.
    const Player resting{76 * PX, 100 * PX, 3 * PX, 0, 3 * PX, 0};
    // The left edge is at 124 - 10 = 114, two pixels inside the right side at 116. The push gives
    // 126, and a speed above one pixel per frame adds a further half pixel.
    const Player fromRight{124 * PX, 100 * PX, -3 * PX, 0, -3 * PX, 0, 0, 1};
    // Airborne and rising, with the top edge at 135 - 20 = 115, one pixel above the underside at
    // 116. Being pushed out puts the centre at 136.
    const Player fromBelow{100 * PX, 135 * PX, 0, -4 * PX};
    // Overlap is strict: at x 74 the right edge equals 84 and the boxes are apart. A landing puts
    // the centre at 84 - 20 = 64. The platform takes feet from 84 up to but not including 116, so
    // y 95 (feet 115) lands and y 96 does not. Solid1 leaves a motionless player at x 88 alone,
    // while Solid2 pushes it to 74 because its centre is left of 100.
    const Case cases[] = {
        {"touch-overlap", Kind::Touch, {80 * PX, 100 * PX}, {1, 80 * PX, 100 * PX, 0, 0, 0x1111}},
        {"touch-shared-edge-is-apart",
         Kind::Touch,
         {74 * PX, 100 * PX},
         {0, 74 * PX, 100 * PX, 0, 0, 0x1111}},
        {"touch-with-hitbox-edges",
         Kind::Touch,
         {80 * PX, 100 * PX},
         {1, 80 * PX, 100 * PX, 0, 0, 0x1111},
         true},
        {"falling-with-the-centre-just-past-the-left-edge-lands-on-two-feet",
         Kind::Solid1,
         {85 * PX, 66 * PX, 0, 4 * PX},
         {1, 85 * PX, 64 * PX, 0, 0, 0x1111, 0, {0, 1, 1}, 0}},
        {"moving-right-at-3-into-the-left-side", Kind::Solid1, resting, {2, 74 * PX, 100 * PX, 0, 0, 0, 2}},
        {"grazing-the-top-corner-is-no-side-push",
         Kind::Solid1,
         {76 * PX, 65 * PX, 3 * PX, 0, 3 * PX},
         {0, 76 * PX, 65 * PX, 3 * PX, 0, 3 * PX}},
        {"left-held-pushing-right-backs-off",
         Kind::Solid1,
         {76 * PX, 100 * PX, 3 * PX, 0, 3 * PX, 0, 0, 0, 1},
         {2, 74 * PX, 100 * PX, 0, 0, -0x8000, 2, {}, 0}},
        {"facing-left-moving-right-does-not-push",
         Kind::Solid1,
         {76 * PX, 100 * PX, 3 * PX, 0, 3 * PX, 1, 0, 1},
         {2, 74 * PX, 100 * PX, 0, 0, 0, 0}},
        {"moving-left-faster-than-1-into-the-right-side",
         Kind::Solid1,
         fromRight,
         {3, 126 * PX + 0x8000, 100 * PX, 0, 0, 0, 2}},
        {"moving-left-at-1-no-half-pixel",
         Kind::Solid1,
         {124 * PX, 100 * PX, -PX, 0, -PX, 0, 0, 1},
         {3, 126 * PX, 100 * PX, 0, 0, 0, 2}},
        {"right-held-pushing-left-backs-off",
         Kind::Solid1,
         {124 * PX, 100 * PX, -3 * PX, 0, -3 * PX, 0, 0, 1, 0, 1},
         {3, 126 * PX + 0x8000, 100 * PX, 0, 0, 0x8000, 2, {}, 0}},
        {"airborne-rising-into-the-underside",
         Kind::Solid1,
         fromBelow,
         {4, 100 * PX, 136 * PX, 0, 0, 0x1111}},
        {"grounded-under-the-underside-keeps-its-place",
         Kind::Solid1,
         {100 * PX, 135 * PX, 0, -4 * PX, 0x1111, 0},
         {4, 100 * PX, 135 * PX, 0, 0, 0x1111, 0, {}, 0}},
        {"solid2-moves-a-grounded-player-under-the-underside",
         Kind::Solid2,
         {100 * PX, 135 * PX, 0, -4 * PX, 0x1111, 0},
         {4, 100 * PX, 136 * PX, 0, 0, 0x1111, 0, {}, 0}},
        {"solid1-needs-motion-into-the-side",
         Kind::Solid1,
         {88 * PX, 100 * PX},
         {0, 88 * PX, 100 * PX, 0, 0, 0x1111}},
        {"solid2-pushes-out-by-the-centre",
         Kind::Solid2,
         {88 * PX, 100 * PX},
         {2, 74 * PX, 100 * PX, 0, 0, 0x1111}},
        {"solid2-push-ignores-held-input",
         Kind::Solid2,
         {76 * PX, 100 * PX, 3 * PX, 0, 3 * PX, 0, 0, 0, 1},
         {2, 74 * PX, 100 * PX, 0, 0, 0, 2, {}, 0}},
        {"solid2-lands-a-player-above-the-centre",
         Kind::Solid2,
         {100 * PX, 70 * PX, 0, 0},
         {1, 100 * PX, 64 * PX, 0, 0, 0x1111, 0, {1, 1, 1}, 0}},
        {"platform-catches-feet-at-its-top",
         Kind::Platform,
         {100 * PX, 64 * PX, 0, 2 * PX},
         {1, 100 * PX, 64 * PX, 0, 0, 0x1111, 0, {1, 1, 1}, 0}},
        {"platform-catches-feet-one-above-its-bottom",
         Kind::Platform,
         {100 * PX, 95 * PX, 0, 2 * PX},
         {1, 100 * PX, 64 * PX, 0, 0, 0x1111, 0, {1, 1, 1}, 0}},
        {"platform-misses-feet-at-its-bottom",
         Kind::Platform,
         {100 * PX, 96 * PX, 0, 2 * PX},
         {0, 100 * PX, 96 * PX, 0, 2 * PX, 0x1111}},
        {"platform-lets-a-rising-player-through",
         Kind::Platform,
         {100 * PX, 70 * PX, 0, -1},
         {0, 100 * PX, 70 * PX, 0, -1, 0x1111}},
        {"platform-left-foot-counts-on-the-left-edge",
         Kind::Platform,
         {94 * PX, 70 * PX},
         {1, 94 * PX, 64 * PX, 0, 0, 0x1111, 0, {1, 1, 1}, 0}},
        {"platform-right-foot-alone",
         Kind::Platform,
         {84 * PX, 70 * PX},
         {1, 84 * PX, 64 * PX, 0, 0, 0x1111, 0, {0, 0, 1}, 0}},
        {"platform-landing-from-a-wall-mode-stops-the-player",
         Kind::Platform,
         {100 * PX, 70 * PX, 2 * PX, 0, 2 * PX, 0, 1},
         {1, 100 * PX, 64 * PX, 0, 0, 0, 0, {1, 1, 1}, 0}},
        {"platform-with-hitbox-edges",
         Kind::Platform,
         {100 * PX, 70 * PX},
         {1, 100 * PX, 64 * PX, 0, 0, 0x1111, 0, {1, 1, 1}, 0},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity a = stagefix::MakeBoxedEntity(2, {{{-16, -16, 16, 16}}}, 100, 100);
        Entity b = stagefix::MakeBoxedEntity(3, stagefix::PlayerBoxes(), 0, 0);
        // The row's position is already 16.16 and may carry a fraction, so it is written directly
        // over the whole-pixel position given to the builder.
        b.xPos = c.b.x;
        b.yPos = c.b.y;
        b.xVel = c.b.xVel;
        b.yVel = c.b.yVel;
        b.speed = c.b.speed;
        b.gravity = c.b.gravity;
        b.collisionMode = c.b.mode;
        b.direction = c.b.direction;
        b.left = c.b.left;
        b.right = c.b.right;
        // The lock and the angle start non-zero so that the checks below can tell a landing, which
        // clears both, from the other results, which must keep them.
        b.controlLock = 20;
        b.angle = 50;
        // No row expects 9, so a function that fails to store a result, even a 0 for a miss, is
        // noticed.
        scriptEng.checkResult = 9;
        Collide(c.kind, &a, &b, c.hitboxEdges);
        EXPECT_EQ(scriptEng.checkResult, c.out.result);
        EXPECT_EQ(b.xPos, c.out.x);
        EXPECT_EQ(b.yPos, c.out.y);
        if (c.kind == Kind::Touch) continue;
        // On a miss the horizontal velocity must still be the starting one, whatever the row
        // lists.
        EXPECT_EQ(b.xVel, c.out.result ? c.out.xVel : c.b.xVel);
        EXPECT_EQ(b.yVel, c.out.yVel);
        EXPECT_EQ(b.speed, c.out.speed);
        EXPECT_EQ(b.pushing, c.out.pushing);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b.floorSensors[i], c.out.feet[size_t(i)]) << "foot " << i;
        // A landing alone clears gravity. Side pushes and underside hits keep the old value, so a
        // rising player that bumps its head stays airborne.
        EXPECT_EQ(b.gravity, c.out.result == 1 ? 0 : c.b.gravity);
        EXPECT_EQ(b.controlLock, c.out.result == 1 ? 0 : 20);
        EXPECT_EQ(b.angle, c.out.result == 1 ? 0 : 50);
        // The block never moves.
        EXPECT_EQ(a.xPos, 100 * PX);
        EXPECT_EQ(a.yPos, 100 * PX);
    }
}

} // namespace
