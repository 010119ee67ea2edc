// A player driven frame by frame over a stage built from height profiles: a wall, a ceiling to jump
// into, a hill, a loop with a collision-plane switch at its top, and a quarter pipe. Simple movement
// physics stand in for the player script; tile collision moves the player.
#include "engine/collision/collision.h"
#include "engine/input/input.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using stagefix::EMPTY_COLUMN;
using stagefix::Foreground;
using stagefix::TileShape;

constexpr int32_t PX = 0x10000;
constexpr int CELL = 16;
constexpr int STAGE_CHUNKS_X = 14, STAGE_CHUNKS_Y = 4;
constexpr int CELLS_X = STAGE_CHUNKS_X * 8, CELLS_Y = STAGE_CHUNKS_Y * 8;
constexpr int GROUND = 384;   // ground surface
constexpr int LEFT_WALL = 64; // solid left of this
constexpr int CEILING_LEFT = 160, CEILING_RIGHT = 320, CEILING_TOP = 288, CEILING_BOTTOM = 320;
constexpr int HILL_START = 384, HILL_RISE = 64, HILL_TOP = 352, HILL_PLATEAU = 128; // up, flat, down
constexpr int LOOP_X = 896, LOOP_Y = 272, LOOP_R = 112; // the loop's inside circle
constexpr int LOOP_LEFT = 768, LOOP_RIGHT = 1024, LOOP_TOP = 144;
constexpr int PIPE_X = 1536, PIPE_Y = 256, PIPE_R = 128; // quarter pipe: circle centre and radius
constexpr int PIPE_WALL = PIPE_X + PIPE_R;               // solid right of this

constexpr double kPi = 3.14159265358979323846;

int Angle256(double radians) {
    return int(std::lround(radians * 128.0 / kPi)) & 255;
}

// The ground line (floor-type surfaces on both planes): flat, the hill, flat.
double GroundY(double x) {
    double up = HILL_START, top = HILL_START + HILL_RISE, down = top + HILL_PLATEAU, end = down + HILL_RISE;
    double height = GROUND - HILL_TOP;
    if (x >= up && x < top) return GROUND - height * (x - up) / HILL_RISE;
    if (x >= top && x < down) return HILL_TOP;
    if (x >= down && x < end) return HILL_TOP + height * (x - down) / HILL_RISE;
    return GROUND;
}

// Height profile of one cell from a surface function per column: floor type (solid below the surface)
// or roof type (solid above it). Returns false when no column of the cell is solid.
bool Profile(int cellX, int cellY, bool roof, const std::function<double(double)> &surfaceAt,
             TileShape *shape) {
    int top = cellY * CELL;
    bool any = false;
    shape->roof = roof;
    for (int c = 0; c < 16; ++c) {
        double s = surfaceAt(cellX * CELL + c + 0.5) - top;
        int h;
        if (!roof) {
            h = int(std::lround(s));
            h = h >= 16 ? EMPTY_COLUMN : (h < 0 ? 0 : h);
        } else {
            h = int(std::lround(s)) - 1;
            h = h < 0 ? EMPTY_COLUMN : (h > 15 ? 15 : h);
        }
        shape->heights[size_t(c)] = h;
        any = any || h != EMPTY_COLUMN;
    }
    return any;
}

bool Full(const TileShape &shape) {
    for (int h : shape.heights) {
        if (h != (shape.roof ? 15 : 0)) return false;
    }
    return true;
}

// Builds the stage; the tile of a cell may differ per collision plane (the loop's lower quadrants).
class ScenarioStage {
  public:
    ScenarioStage() : fg_(STAGE_CHUNKS_X, STAGE_CHUNKS_Y) {
        block_ = fg_.AddTile(stagefix::FloorShape(0));
        BuildGround();
        BuildBlocks();
        BuildLoop();
        BuildPipe();
    }

  private:
    // Full cells use the shared block; others get their own tile with the given angle on all sides.
    void Put(int cx, int cy, TileShape shape, int angle, int solidity0, int solidity1) {
        int tile = block_;
        if (!Full(shape)) {
            shape.angles.fill(uint8_t(angle));
            tile = fg_.AddTile(shape);
        }
        fg_.SetPlanes(cx, cy, tile, solidity0, solidity1);
    }

    void BuildGround() {
        for (int cx = 0; cx < CELLS_X; ++cx) {
            double x0 = cx * CELL;
            int angle = Angle256(std::atan2(GroundY(x0 + 16) - GroundY(x0), 16.0));
            for (int cy = 0; cy < CELLS_Y; ++cy) {
                TileShape shape;
                if (Profile(cx, cy, false, GroundY, &shape))
                    Put(cx, cy, shape, angle, stagefix::SOLID_ALL, stagefix::SOLID_ALL);
            }
        }
    }

    void BuildBlocks() {
        for (int cy = 0; cy < GROUND / CELL; ++cy) {
            for (int cx = 0; cx < LEFT_WALL / CELL; ++cx) fg_.Set(cx, cy, block_);
            for (int cx = PIPE_WALL / CELL; cx < CELLS_X; ++cx) fg_.Set(cx, cy, block_);
        }
        fg_.Fill(CEILING_LEFT / CELL, CEILING_TOP / CELL, CEILING_RIGHT / CELL - 1, CEILING_BOTTOM / CELL - 1,
                 block_);
    }

    // Inside surface of a circle, as the angle a player running along it clockwise has there.
    static int CircleAngle(double px, double py, double cx, double cy) {
        return (Angle256(std::atan2(py - cy, px - cx)) - 64) & 255;
    }

    // The loop: a square ring around a circle, with collision only on the cells that border the air
    // inside (as level art leaves the ring's interior without collision: searches on ceilings and
    // left-hand walls look into the solid side first). The upper half is on both planes; the
    // lower-left quadrant only on plane 1 and the lower-right only on plane 0, so a player entering
    // on plane 0 from the left runs up the right side and, switched to plane 1 at the top, comes down
    // the left side and runs on.
    static bool InsideLoop(int x, int y) {
        double dx = x + 0.5 - LOOP_X, dy = y + 0.5 - LOOP_Y;
        return dx * dx + dy * dy < double(LOOP_R) * LOOP_R;
    }
    static bool LoopSolid(int x, int y) {
        return x >= LOOP_LEFT && x < LOOP_RIGHT && y >= LOOP_TOP && y < GROUND && !InsideLoop(x, y);
    }

    void BuildLoop() {
        for (int cx = LOOP_LEFT / CELL; cx < LOOP_RIGHT / CELL; ++cx) {
            for (int cy = LOOP_TOP / CELL; cy < GROUND / CELL; ++cy) {
                bool border = false;
                for (int y = cy * CELL; y < cy * CELL + CELL && !border; ++y) {
                    for (int x = cx * CELL; x < cx * CELL + CELL && !border; ++x) {
                        border = LoopSolid(x, y) && (InsideLoop(x - 1, y) || InsideLoop(x + 1, y) ||
                                                     InsideLoop(x, y - 1) || InsideLoop(x, y + 1));
                    }
                }
                if (!border) continue;
                // Upper half: each column solid from the top down to its last solid row; lower half:
                // from its first solid row down.
                bool upper = cy * CELL < LOOP_Y;
                TileShape shape;
                shape.roof = upper;
                for (int c = 0; c < 16; ++c) {
                    int h = EMPTY_COLUMN;
                    for (int r = 0; r < 16; ++r) {
                        if (!LoopSolid(cx * CELL + c, cy * CELL + r)) continue;
                        if (upper || h == EMPTY_COLUMN) h = r;
                    }
                    shape.heights[size_t(c)] = h;
                }
                int angle = CircleAngle(cx * CELL + 8, cy * CELL + 8, LOOP_X, LOOP_Y);
                bool left = cx * CELL < LOOP_X;
                int plane0 = upper || !left ? stagefix::SOLID_ALL : stagefix::SOLID_NONE;
                int plane1 = upper || left ? stagefix::SOLID_ALL : stagefix::SOLID_NONE;
                Put(cx, cy, shape, angle, plane0, plane1);
            }
        }
    }

    // The quarter pipe: the lower-right quarter of a circle leading from the ground into the wall.
    void BuildPipe() {
        auto below = [](double x) {
            double dx = x - PIPE_X;
            if (dx < 0) return 1e9;
            return dx >= PIPE_R ? -1e9 : PIPE_Y + std::sqrt(double(PIPE_R * PIPE_R) - dx * dx);
        };
        for (int cx = PIPE_X / CELL; cx < PIPE_WALL / CELL; ++cx) {
            for (int cy = PIPE_Y / CELL; cy < GROUND / CELL; ++cy) {
                TileShape shape;
                if (Profile(cx, cy, false, below, &shape))
                    Put(cx, cy, shape, CircleAngle(cx * CELL + 8, cy * CELL + 8, PIPE_X, PIPE_Y),
                        stagefix::SOLID_ALL, stagefix::SOLID_ALL);
            }
        }
    }

    Foreground fg_;
    int block_;
};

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

// Collapses a run of frames into the sequence of collision modes it went through.
std::vector<int> Modes(const std::vector<Frame> &trace, size_t from, size_t to) {
    std::vector<int> modes;
    for (size_t i = from; i < to; ++i) {
        if (modes.empty() || modes.back() != trace[i].mode) modes.push_back(trace[i].mode);
    }
    return modes;
}

int AngleGap(int a, int b) {
    int d = (a - b) & 255;
    return d > 128 ? 256 - d : d;
}

// On the loop's walls and ceiling the player's centre stays 20 pixels in from the circle and its angle
// is that of the circle at its position.
void ExpectOnTheLoop(const std::vector<Frame> &trace, size_t from, size_t to) {
    int checked = 0;
    for (size_t i = from; i < to; ++i) {
        const Frame &f = trace[i];
        if (f.gravity != 0 || f.mode == CMODE_FLOOR) continue;
        SCOPED_TRACE(i);
        double dx = f.x - LOOP_X, dy = f.y - LOOP_Y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), LOOP_R - 20, 3.0);
        int expected = (Angle256(std::atan2(dy, dx)) - 64) & 255;
        EXPECT_LE(AngleGap(f.angle, expected), 12) << "angle " << f.angle << " expected " << expected;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST_F(Scenario, RunsTheCourseThroughTheLoopAndBack) {
    ScenarioStage stage;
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
