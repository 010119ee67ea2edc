// A player driven frame by frame over a stage built from height profiles: a wall, a ceiling to jump
// into, a hill, a loop with a collision-plane switch at its top, and a quarter pipe. Simple movement
// physics stand in for the player script; tile collision moves the player.
#include "engine/collision/collision.h"
#include "engine/input/input.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/course_checks.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace stagefix::course;

constexpr int32_t PX = 0x10000;

// The stand-in for the player script.
enum : int32_t {
    ACCELERATION = 0x2000, // ground acceleration while a direction is held, in floor mode
    TOP_SPEED = 0xA0000,
    SLOPE_FACTOR = 0x2000, // pull of gravity along a surface
    AIR_ACCELERATION = 0x1000,
    GRAVITY = 0x3800,
    JUMP_SPEED = 0x68000
};

struct Keys {
    bool left = false, right = false, jump = false;
};

struct Frame {
    int x, y;
    int angle;
    uint8_t mode, gravity, plane, lock, pushing;
    int32_t speed;
    int result;
};

class Scenario : public ::testing::Test {
  protected:
    void SetUp() override {
        stagefix::PrepareTables();
        player = stagefix::MakeBoxedEntity(1, stagefix::PlayerBoxes(), 100, GROUND - 20);
    }
    void TearDown() override {
        if (HasFailure()) Dump();
        std::memset(gKeyDown.keys, 0, KEY_COUNT);
        std::memset(gKeyPress.keys, 0, KEY_COUNT);
    }

    Frame Step(const Keys &keys) {
        gKeyPress.keys[KEY_A] = keys.jump && !gKeyDown.keys[KEY_A];
        gKeyDown.keys[KEY_A] = keys.jump;
        gKeyDown.keys[KEY_LEFT] = keys.left;
        gKeyDown.keys[KEY_RIGHT] = keys.right;
        ProcessPlayerControl(&player);

        Entity &p = player;
        bool left = p.left && p.controlLock == 0;
        bool right = p.right && p.controlLock == 0;
        if (p.controlLock > 0) p.controlLock--;
        int a = p.angle & 255;
        if (p.gravity == 0) {
            if (p.jumpPress) {
                p.gravity = 1;
                p.xVel =
                    int32_t((int64_t(p.speed) * CosValue256[a] + int64_t(JUMP_SPEED) * SinValue256[a]) >> 8);
                p.yVel =
                    int32_t((int64_t(p.speed) * SinValue256[a] - int64_t(JUMP_SPEED) * CosValue256[a]) >> 8);
                p.angle = 0;
                p.collisionMode = CMODE_FLOOR;
            } else {
                if (p.collisionMode == CMODE_FLOOR) {
                    if (right && p.speed < TOP_SPEED) p.speed += ACCELERATION;
                    if (left && p.speed > -TOP_SPEED) p.speed -= ACCELERATION;
                }
                p.speed += (SinValue256[a] * SLOPE_FACTOR) >> 8;
                p.xVel = int32_t((int64_t(p.speed) * CosValue256[a]) >> 8);
                p.yVel = int32_t((int64_t(p.speed) * SinValue256[a]) >> 8);
            }
        } else {
            if (right) p.xVel += AIR_ACCELERATION;
            if (left) p.xVel -= AIR_ACCELERATION;
            p.yVel += GRAVITY;
        }
        ProcessPlayerTileCollisions(&p);

        // The loop's plane switch, as a trigger object at its top would do it.
        if (p.gravity == 0 && p.collisionMode == CMODE_ROOF) {
            int x = p.xPos >> 16;
            if (x < LOOP_X && p.speed > 0) p.collisionPlane = 1;
            if (x > LOOP_X && p.speed < 0) p.collisionPlane = 0;
        }
        Frame f{p.xPos >> 16,     p.yPos >> 16,  p.angle,   p.collisionMode, p.gravity,
                p.collisionPlane, p.controlLock, p.pushing, p.speed,         scriptEng.checkResult};
        trace.push_back(f);
        return f;
    }

    // Runs until done() holds or the frame budget is used up; false when the budget ran out.
    bool RunUntil(const std::function<Keys(const Frame &)> &keys,
                  const std::function<bool(const Frame &)> &done, int budget) {
        Frame f = trace.empty() ? Frame{} : trace.back();
        for (int i = 0; i < budget; ++i) {
            f = Step(keys(f));
            if (done(f)) return true;
        }
        return false;
    }

    void Dump(size_t from = 0) const {
        for (size_t i = from; i < trace.size(); ++i) {
            const Frame &f = trace[i];
            std::printf("%4zu x %5d y %4d a %3d m %d g %d pl %d lock %2d push %d spd %7.3f res %d\n", i, f.x,
                        f.y, f.angle, f.mode, f.gravity, f.plane, f.lock, f.pushing, f.speed / 65536.0,
                        f.result);
        }
    }

    Entity player{};
    std::vector<Frame> trace;
};

TEST_F(Scenario, RunsTheCourseThroughTheLoopAndBack) {
    stagefix::course::Build();
    auto hold = [](bool left, bool right) { return [=](const Frame &) { return Keys{left, right, false}; }; };

    // Run right on flat ground.
    ASSERT_TRUE(RunUntil(
        hold(false, true), [](const Frame &f) { return f.x >= 200; }, 300));
    for (const Frame &f : trace) {
        EXPECT_EQ(f.y, GROUND - 20);
        EXPECT_EQ(f.angle, 0);
        EXPECT_EQ(f.gravity, 0);
    }

    // Jump into the ceiling: the head stops at its underside, then the player falls and lands.
    size_t jump = trace.size();
    ASSERT_TRUE(RunUntil(
        [](const Frame &) {
            return Keys{false, true, true};
        },
        [](const Frame &f) { return f.gravity == 1; }, 2));
    ASSERT_TRUE(RunUntil(
        hold(false, true), [](const Frame &f) { return f.gravity == 0; }, 200));
    int ceilingFrames = 0;
    for (size_t i = jump; i < trace.size(); ++i) {
        if (trace[i].result == 2) {
            ++ceilingFrames;
            EXPECT_EQ(trace[i].y, CEILING_BOTTOM - 1 + 20 + 1);
        }
    }
    EXPECT_EQ(ceilingFrames, 1);
    EXPECT_EQ(trace.back().result, 1);
    EXPECT_EQ(trace.back().y, GROUND - 20);
    EXPECT_EQ(trace.back().mode, CMODE_FLOOR);

    // Over the hill: the slope's angle on the way up and down, level on the plateau.
    size_t hill = trace.size();
    ASSERT_TRUE(RunUntil(
        hold(false, true), [](const Frame &f) { return f.x >= LOOP_LEFT; }, 300));
    const int rising = Angle256(std::atan2(-double(GROUND - HILL_TOP), double(HILL_RISE)));
    int onSlope = 0, onPlateau = 0;
    for (size_t i = hill; i < trace.size(); ++i) {
        const Frame &f = trace[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.gravity, 0);
        EXPECT_EQ(f.mode, CMODE_FLOOR);
        // The highest of the three ground sensors (at -9, 0 and +8) carries the player.
        double ground = std::min({GroundY(f.x - 9), GroundY(f.x), GroundY(f.x + 8)});
        EXPECT_NEAR(f.y, ground - 20, 2.0);
        if (f.x >= HILL_START + 16 && f.x < HILL_START + HILL_RISE - 16) {
            EXPECT_EQ(f.angle, rising);
            ++onSlope;
        }
        if (f.x >= HILL_START + HILL_RISE + 16 && f.x < HILL_START + HILL_RISE + HILL_PLATEAU - 16) {
            EXPECT_EQ(f.y, HILL_TOP - 20);
            EXPECT_EQ(f.angle, 0);
            ++onPlateau;
        }
    }
    EXPECT_GT(onSlope, 0);
    EXPECT_GT(onPlateau, 0);
    EXPECT_GE(trace.back().speed, 8 * PX); // fast enough for the loop

    // Around the loop: floor, right wall, ceiling (switching to plane 1 past its top), left wall, floor.
    size_t loop = trace.size();
    ASSERT_TRUE(RunUntil(
        hold(false, true), [](const Frame &f) { return f.x >= LOOP_RIGHT + 100; }, 300));
    EXPECT_EQ(Modes(trace, loop, trace.size()), (std::vector<int>{0, 1, 2, 3, 0}));
    ExpectOnTheLoop(trace, loop, trace.size());
    for (size_t i = loop; i < trace.size(); ++i) EXPECT_EQ(trace[i].gravity, 0) << i;
    EXPECT_EQ(trace.back().plane, 1);
    EXPECT_EQ(trace.back().y, GROUND - 20);
    EXPECT_GT(trace.back().speed, 0);

    // Brake, then coast up the quarter pipe: too slow on its wall, the player drops off with the
    // control lock set, lands back on the curve and rolls down again.
    size_t pipe = trace.size();
    ASSERT_TRUE(RunUntil(
        hold(true, false), [](const Frame &f) { return f.speed <= 5 * PX; }, 200));
    ASSERT_TRUE(RunUntil(
        hold(false, false),
        [](const Frame &f) { return f.speed < 0 && f.mode == CMODE_FLOOR && f.gravity == 0; }, 600));
    size_t fall = 0;
    for (size_t i = pipe + 1; i < trace.size() && !fall; ++i) {
        if (trace[i].gravity == 1 && trace[i - 1].mode == CMODE_LWALL) fall = i;
    }
    ASSERT_NE(fall, 0u);
    EXPECT_EQ(trace[fall].lock, 30);
    EXPECT_GT(trace[fall].x, PIPE_X);
    EXPECT_EQ(trace[fall].mode, CMODE_FLOOR);
    size_t relanded = fall;
    while (relanded < trace.size() && trace[relanded].gravity == 1) ++relanded;
    ASSERT_LT(relanded, trace.size());
    EXPECT_EQ(trace[relanded].mode, CMODE_LWALL); // landing on the steep curve goes straight to wall mode
    EXPECT_GT(trace[relanded].lock, 0);           // which the lock keeps from dropping the slow player
    EXPECT_LT(trace[relanded].speed, 0);

    // Back through the loop the other way, switching to plane 0 at its top, over the hill to the wall.
    size_t back = trace.size();
    ASSERT_TRUE(RunUntil(
        hold(true, false), [](const Frame &f) { return f.x < LOOP_LEFT - 50; }, 400));
    EXPECT_EQ(Modes(trace, back, trace.size()), (std::vector<int>{0, 3, 2, 1, 0}));
    ExpectOnTheLoop(trace, back, trace.size());
    EXPECT_EQ(trace.back().plane, 0);
    ASSERT_TRUE(RunUntil(
        hold(true, false), [](const Frame &f) { return f.pushing == 2; }, 400));
    EXPECT_EQ(player.xPos, (LEFT_WALL - 1 + 10 + 1) * PX);
    EXPECT_EQ(player.yPos, (GROUND - 20) * PX);
    EXPECT_EQ(player.speed, 0);
    EXPECT_GT(trace.size(), 400u);
}

} // namespace
