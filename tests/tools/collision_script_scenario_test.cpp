// A compiled player script runs the scenario course: the scripts below are compiled in-process, loaded
// by the engine's bytecode loader and run by object processing frame by frame, with key input as the
// game loop samples it. Tile collision moves the player; the script turns input into speeds.
#include "engine/collision/collision.h"
#include "engine/input/input.h"
#include "engine/script/script.h"
#include "tests/support/course_checks.h"
#include "tests/support/stage_fixture.h"
#include "tools/quill/script/script_compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace stagefix::course;

namespace {

constexpr int32_t PX = 0x10000;

const char *const kPlayerScript =
    R"(// Player.txt: a first player. It runs with acceleration and friction, is pulled along slopes,
// jumps (higher while the jump button is held) and falls with gravity; tile collision moves it.
const ACCELERATION = 0x2000     // ground speed gained per frame while a direction is held
const FRICTION = 0x1000         // ground speed lost per frame while none is
const TOP_SPEED = 0xA0000       // faster than this only downhill
const SLOPE_FACTOR = 0x2000     // pull of gravity along the surface
const AIR_ACCELERATION = 0x1000
const GRAVITY = 0x3800
const JUMP_SPEED = 0x68000      // take-off speed away from the surface
const JUMP_CUT_SPEED = 0x40000  // letting go of jump stops a faster rise at this speed

const STATE_RUNNING = 0
const STATE_JUMPING = 1
const STATE_FALLING = 2

event main {
    PlayerInput()
    if Object.ControlLock > 0 {
        // dropped off a wall: no steering until the lock runs out
        Object.ControlLock--
        Object.Left = false
        Object.Right = false
    }
    if Object.Gravity == 0 {
        if Object.JumpPress == true {
            PlayerJump()
        } else {
            PlayerRun()
        }
    } else {
        PlayerAir()
    }

    PlayerTileCollision()
    if CheckResult == 1 {
        Object.State = STATE_RUNNING
    }
    if CheckResult == 2 {
        // a ceiling ends the rise, unless it carried the player onto a wall
        if Object.Gravity == 0 {
            Object.State = STATE_RUNNING
        } else {
            Object.State = STATE_FALLING
        }
    }
    if Object.Gravity == 1 {
        if Object.State == STATE_RUNNING {
            // ran off the ground or dropped off a wall
            Object.State = STATE_FALLING
        }
    }
}

function PlayerRun {
    // steering and friction on the floor only: walls and ceilings are run by momentum
    if Object.CollisionMode == CMODE_FLOOR {
        if Object.Right == true {
            if Object.Speed < TOP_SPEED {
                Object.Speed += ACCELERATION
            }
        } else if Object.Left == true {
            if Object.Speed > -TOP_SPEED {
                Object.Speed -= ACCELERATION
            }
        } else if Object.Speed > 0 {
            Object.Speed -= FRICTION
            if Object.Speed < 0 {
                Object.Speed = 0
            }
        } else if Object.Speed < 0 {
            Object.Speed += FRICTION
            if Object.Speed > 0 {
                Object.Speed = 0
            }
        }
    }

    Sin256(TempValue0, Object.Angle)
    TempValue0 *= SLOPE_FACTOR
    TempValue0 >>= 8
    Object.Speed += TempValue0

    // the velocity the player keeps if it leaves the surface
    Cos256(TempValue0, Object.Angle)
    TempValue0 *= Object.Speed
    TempValue0 >>= 8
    Object.XVelocity = TempValue0
    Sin256(TempValue0, Object.Angle)
    TempValue0 *= Object.Speed
    TempValue0 >>= 8
    Object.YVelocity = TempValue0
}

function PlayerJump {
    // away from the surface, keeping the ground speed along it
    Cos256(TempValue0, Object.Angle)
    Sin256(TempValue1, Object.Angle)
    TempValue2 = TempValue0
    TempValue2 *= Object.Speed
    TempValue3 = TempValue1
    TempValue3 *= JUMP_SPEED
    TempValue2 += TempValue3
    TempValue2 >>= 8
    Object.XVelocity = TempValue2
    TempValue2 = TempValue1
    TempValue2 *= Object.Speed
    TempValue3 = TempValue0
    TempValue3 *= JUMP_SPEED
    TempValue2 -= TempValue3
    TempValue2 >>= 8
    Object.YVelocity = TempValue2
    Object.Gravity = 1
    Object.Angle = 0
    Object.CollisionMode = CMODE_FLOOR
    Object.State = STATE_JUMPING
}

function PlayerAir {
    if Object.Right == true {
        if Object.XVelocity < TOP_SPEED {
            Object.XVelocity += AIR_ACCELERATION
        }
    }
    if Object.Left == true {
        if Object.XVelocity > -TOP_SPEED {
            Object.XVelocity -= AIR_ACCELERATION
        }
    }
    if Object.State == STATE_JUMPING {
        if Object.JumpHold == false {
            if Object.YVelocity < -JUMP_CUT_SPEED {
                Object.YVelocity = -JUMP_CUT_SPEED
            }
        }
    }
    Object.YVelocity += GRAVITY
}
)";

// The stage's own object: placed at the top of the loop.
const char *const kLoopTopScript =
    R"(// LoopTop.txt: sits at the top of a loop. A player that runs along the ceiling past it takes the
// collision plane of the side it comes down on, so it leaves the loop instead of going round again.
event main {
    foreach ArrayPos0 in type TypeName.Player {
        if Object[ArrayPos0].Gravity == 0 {
            if Object[ArrayPos0].CollisionMode == CMODE_ROOF {
                if Object[ArrayPos0].XPos < Object.XPos {
                    if Object[ArrayPos0].Speed > 0 {
                        Object[ArrayPos0].CollisionPlane = 1
                    }
                } else {
                    if Object[ArrayPos0].Speed < 0 {
                        Object[ArrayPos0].CollisionPlane = 0
                    }
                }
            }
        }
    }
}
)";

// The player script's constants, for the expected values (a mismatch fails the runs below).
constexpr int32_t ACCELERATION = 0x2000, FRICTION = 0x1000, AIR_ACCELERATION = 0x1000, GRAVITY = 0x3800,
                  JUMP_SPEED = 0x68000, JUMP_CUT_SPEED = 0x40000;
enum : int32_t { STATE_RUNNING = 0, STATE_JUMPING = 1, STATE_FALLING = 2 };

constexpr int PLAYER = 0, LOOP_TOP_OBJECT = 1; // entity slots
constexpr int PLAYER_TYPE = 1, LOOP_TOP_TYPE = 2;

struct Keys {
    bool left = false, right = false, jump = false;
};

struct Frame {
    int32_t xPos, yPos, xVel, yVel, speed;
    int x, y; // whole pixels
    int angle;
    uint8_t mode, gravity, plane, lock, pushing;
    int result, state;
};

class ScriptScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        stagefix::PrepareTables();
        stagefix::course::Build();

        quill::script::GameSources game;
        game.configPath = "game.json";
        game.globalObjects = {{"Player", {"Player.txt", kPlayerScript}}};
        quill::script::StageSources stage;
        stage.folder = "Course";
        stage.objects = {{"LoopTop", {"LoopTop.txt", kLoopTopScript}}};
        game.stages = {stage};
        quill::script::CompileResult compiled = quill::script::CompileGame(game);
        std::string messages;
        for (const auto &m : compiled.messages) messages += quill::script::FormatMessage(m) + "\n";
        ASSERT_TRUE(compiled.ok) << messages;
        EXPECT_EQ(messages, "") << "the scripts compile without warnings";

        // As a stage start loads them: the global code, then the stage's code on top of it.
        ClearScriptData();
        const std::pair<const char *, int32_t> units[] = {{"Bytecode/GlobalCode.bin", PLAYER_TYPE},
                                                          {"Bytecode/Course.bin", LOOP_TOP_TYPE}};
        for (const auto &[path, firstType] : units) {
            const quill::script::OutputFile *file = nullptr;
            for (const auto &f : compiled.files) {
                if (f.path == path) file = &f;
            }
            ASSERT_NE(file, nullptr) << path;
            LoadByteCodeData(file->bytes.data(), int32_t(file->bytes.size()), firstType);
        }
        std::memset(objectEntityList, 0, sizeof objectEntityList);
        std::memset(processObjectFlag, 0, sizeof processObjectFlag);
        std::memset(&scriptEng, 0, sizeof scriptEng);
        ProcessStartupScripts();

        // Placed as the stage layout would, but active wherever the view is: no camera runs here.
        Entity &loopTop = objectEntityList[LOOP_TOP_OBJECT];
        ResetEntity(&loopTop);
        loopTop.type = LOOP_TOP_TYPE;
        loopTop.xPos = LOOP_X * PX;
        loopTop.yPos = LOOP_TOP * PX;
        loopTop.priority = PRIORITY_ALWAYS;
        PlacePlayer(100);
    }

    void TearDown() override {
        if (HasFailure()) Dump();
        std::memset(&gKeyDown, 0, sizeof gKeyDown);
        std::memset(&gKeyPress, 0, sizeof gKeyPress);
    }

    // A fresh player standing on the ground at pixel column x, with no key held and no frames run.
    void PlacePlayer(int x) {
        Entity &player = objectEntityList[PLAYER];
        player = stagefix::MakeBoxedEntity(PLAYER_TYPE, stagefix::PlayerBoxes(), x, GROUND - 20);
        player.priority = PRIORITY_ALWAYS;
        std::memset(&gKeyDown, 0, sizeof gKeyDown);
        std::memset(&gKeyPress, 0, sizeof gKeyPress);
        trace.clear();
    }

    // One stage frame: the keys as the game loop samples them, then every object's main event.
    Frame Step(const Keys &keys) {
        gKeyPress.keys[KEY_A] = keys.jump && !gKeyDown.keys[KEY_A];
        gKeyDown.keys[KEY_A] = keys.jump;
        gKeyDown.keys[KEY_LEFT] = keys.left;
        gKeyDown.keys[KEY_RIGHT] = keys.right;
        ProcessObjects();
        const Entity &p = objectEntityList[PLAYER];
        Frame f{};
        f.xPos = p.xPos;
        f.yPos = p.yPos;
        f.xVel = p.xVel;
        f.yVel = p.yVel;
        f.speed = p.speed;
        f.x = p.xPos >> 16;
        f.y = p.yPos >> 16;
        f.angle = p.angle;
        f.mode = p.collisionMode;
        f.gravity = p.gravity;
        f.plane = p.collisionPlane;
        f.lock = p.controlLock;
        f.pushing = p.pushing;
        f.result = scriptEng.checkResult; // the object after the player runs no test that changes it
        f.state = p.state;
        trace.push_back(f);
        return f;
    }

    // Runs until done() holds or the frame budget is used up; false when the budget ran out.
    bool RunUntil(const Keys &keys, const std::function<bool(const Frame &)> &done, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (done(Step(keys))) return true;
        }
        return false;
    }

    void Dump() const {
        for (size_t i = 0; i < trace.size(); ++i) {
            const Frame &f = trace[i];
            std::printf("%4zu x %9.4f y %9.4f a %3d m %d g %d pl %d lock %2d push %d spd %8.4f xv %8.4f "
                        "yv %8.4f res %d st %d\n",
                        i, f.xPos / 65536.0, f.yPos / 65536.0, f.angle, f.mode, f.gravity, f.plane, f.lock,
                        f.pushing, f.speed / 65536.0, f.xVel / 65536.0, f.yVel / 65536.0, f.result, f.state);
        }
    }

    std::vector<Frame> trace;
};

constexpr Keys RIGHT{false, true, false}, LEFT{true, false, false}, NONE{}, RIGHT_JUMP{false, true, true};

// Over the hill the highest of the three ground sensors (at -9, 0 and +8) carries the player, at the
// slope's angle on the rise and level on the plateau. Returns the number of frames on the rise.
int ExpectOverTheHill(const std::vector<Frame> &trace, size_t from, size_t to) {
    const int rising = Angle256(std::atan2(-double(GROUND - HILL_TOP), double(HILL_RISE)));
    int onSlope = 0;
    for (size_t i = from; i < to; ++i) {
        const Frame &f = trace[i];
        if (f.x < HILL_START - 16 || f.x >= HILL_START + 2 * HILL_RISE + HILL_PLATEAU + 16) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(f.gravity, 0);
        EXPECT_EQ(f.mode, CMODE_FLOOR);
        double ground = std::min({GroundY(f.x - 9), GroundY(f.x), GroundY(f.x + 8)});
        EXPECT_NEAR(f.y, ground - 20, 2.0);
        if (f.x >= HILL_START + 16 && f.x < HILL_START + HILL_RISE - 16) {
            EXPECT_EQ(f.angle, rising);
            ++onSlope;
        }
        if (f.x >= HILL_START + HILL_RISE + 16 && f.x < HILL_START + HILL_RISE + HILL_PLATEAU - 16) {
            EXPECT_EQ(f.y, HILL_TOP - 20);
            EXPECT_EQ(f.angle, 0);
        }
    }
    return onSlope;
}

// The first frame from `from` on that collision plane; 0 if there is none.
size_t FirstOnPlane(const std::vector<Frame> &trace, size_t from, int plane) {
    for (size_t i = from; i < trace.size(); ++i) {
        if (trace[i].plane == plane) return i;
    }
    return 0;
}

// Free flight under the script's gravity from a frame that ended at y with vertical velocity v: each
// later frame first adds GRAVITY, then moves. Counts the frames until `arrived` holds for the position.
int FlightFrames(int32_t y, int32_t v, const std::function<bool(int32_t)> &arrived) {
    int frames = 0;
    do {
        v += GRAVITY;
        y += v;
        ++frames;
    } while (!arrived(y) && frames < 1000);
    return frames;
}

TEST_F(ScriptScenario, RunsTheCourseThroughTheLoopAndBack) {
    // From rest on flat ground each frame adds ACCELERATION to the ground speed, and path grip moves
    // the player by exactly that speed: after n frames x = 100 + ACCELERATION * n(n+1)/2.
    ASSERT_TRUE(RunUntil(
        RIGHT, [](const Frame &f) { return f.x >= 200; }, 300));
    for (size_t i = 0; i < trace.size(); ++i) {
        int32_t n = int32_t(i) + 1;
        SCOPED_TRACE(i);
        EXPECT_EQ(trace[i].speed, n * ACCELERATION);
        EXPECT_EQ(trace[i].xPos, 100 * PX + ACCELERATION * n * (n + 1) / 2);
        EXPECT_EQ(trace[i].yPos, (GROUND - 20) * PX);
        EXPECT_EQ(trace[i].state, STATE_RUNNING);
    }

    // Jump into the ceiling with the button held. The roof sensors sit one pixel above the head (20
    // pixels above the centre) and meet the ceiling's last solid row, 319, in the frame the centre
    // would pass above row 340; the player stops at 340 and falls. The floor sensors (20 below the
    // centre) land it in the frame the centre reaches row 365.
    const int32_t takeOffSpeed = trace.back().speed;
    const size_t takeOff = trace.size();
    const int rise = FlightFrames((GROUND - 20) * PX, -JUMP_SPEED - GRAVITY,
                                  [](int32_t y) { return y < (CEILING_BOTTOM + 20) * PX; });
    const int fall =
        FlightFrames((CEILING_BOTTOM + 20) * PX, 0, [](int32_t y) { return y >= (GROUND - 19) * PX; });
    ASSERT_TRUE(RunUntil(
        RIGHT_JUMP, [](const Frame &f) { return f.result == 2; }, 20));
    const size_t bump = trace.size() - 1;
    ASSERT_TRUE(RunUntil(
        RIGHT, [](const Frame &f) { return f.gravity == 0; }, 100));
    const size_t landing = trace.size() - 1;
    EXPECT_EQ(bump, takeOff + size_t(rise) - 1);
    EXPECT_EQ(trace[bump].yPos, (CEILING_BOTTOM + 20) * PX);
    EXPECT_EQ(trace[bump].yVel, 0);
    EXPECT_EQ(trace[bump].state, STATE_FALLING);
    for (size_t i = takeOff; i < bump; ++i) EXPECT_EQ(trace[i].state, STATE_JUMPING) << i;
    EXPECT_EQ(landing, bump + size_t(fall));
    EXPECT_EQ(trace[landing].result, 1);
    EXPECT_EQ(trace[landing].state, STATE_RUNNING);
    EXPECT_EQ(trace[landing].yPos, (GROUND - 20) * PX);
    // Level landing: the air speed, which grew by AIR_ACCELERATION each frame after take-off, becomes
    // the ground speed.
    EXPECT_EQ(trace[landing].speed, takeOffSpeed + AIR_ACCELERATION * int32_t(landing - takeOff));

    // Over the hill to the loop, fast enough to run it.
    const size_t hill = trace.size();
    ASSERT_TRUE(RunUntil(
        RIGHT, [](const Frame &f) { return f.x >= LOOP_LEFT; }, 300));
    EXPECT_GT(ExpectOverTheHill(trace, hill, trace.size()), 0);
    EXPECT_GE(trace.back().speed, 8 * PX);

    // Around the loop: floor, right wall, ceiling, left wall, floor. The loop-top object switches the
    // player to plane 1 in the frame it passes the top running along the ceiling.
    const size_t loop = trace.size();
    ASSERT_TRUE(RunUntil(
        RIGHT, [](const Frame &f) { return f.x >= LOOP_RIGHT + 100; }, 300));
    EXPECT_EQ(Modes(trace, loop, trace.size()), (std::vector<int>{0, 1, 2, 3, 0}));
    ExpectOnTheLoop(trace, loop, trace.size());
    for (size_t i = loop; i < trace.size(); ++i) EXPECT_EQ(trace[i].gravity, 0) << i;
    const size_t toPlane1 = FirstOnPlane(trace, loop, 1);
    ASSERT_NE(toPlane1, 0u);
    EXPECT_EQ(trace[toPlane1].mode, CMODE_ROOF);
    EXPECT_LT(trace[toPlane1].xPos, LOOP_X * PX);
    EXPECT_GE(trace[toPlane1 - 1].xPos, LOOP_X * PX);
    EXPECT_EQ(trace.back().plane, 1);
    EXPECT_EQ(trace.back().yPos, (GROUND - 20) * PX);

    // Coast to the quarter pipe: friction takes exactly FRICTION a frame on level ground.
    const size_t coast = trace.size();
    ASSERT_TRUE(RunUntil(
        NONE, [](const Frame &f) { return f.speed < 0 && f.mode == CMODE_FLOOR && f.gravity == 0; }, 600));
    int level = 0;
    for (size_t i = coast; i < trace.size(); ++i) {
        const Frame &before = trace[i - 1];
        if (before.gravity != 0 || before.mode != CMODE_FLOOR || before.angle != 0 ||
            before.speed <= FRICTION)
            continue;
        EXPECT_EQ(trace[i].speed, before.speed - FRICTION) << i;
        ++level;
    }
    EXPECT_GT(level, 20);

    // Up the pipe into its vertical part (the wall box's right edge, 20 pixels, against the wall), too
    // slow there: the player drops off with the control lock set, which the script counts down.
    size_t vertical = 0, dropOff = 0;
    for (size_t i = coast; i < trace.size() && !dropOff; ++i) {
        if (!vertical && trace[i].mode == CMODE_LWALL && trace[i].angle == 192) vertical = i;
        if (trace[i].gravity == 1 && trace[i - 1].mode == CMODE_LWALL && trace[i - 1].gravity == 0)
            dropOff = i;
    }
    ASSERT_NE(vertical, 0u);
    ASSERT_NE(dropOff, 0u);
    EXPECT_EQ(trace[vertical].x, PIPE_WALL - 20);
    EXPECT_LT(trace[dropOff].y, PIPE_Y);
    EXPECT_EQ(trace[dropOff].lock, 30);
    EXPECT_EQ(trace[dropOff].mode, CMODE_FLOOR);
    EXPECT_EQ(trace[dropOff].state, STATE_FALLING);
    ASSERT_LT(dropOff + 10, trace.size());
    EXPECT_EQ(trace[dropOff + 10].lock, 20);

    // It falls back onto the curve: a landing that steep goes straight to wall mode, with the fall
    // speed (this frame's, after gravity) as the ground speed, downwards.
    size_t relanded = dropOff;
    while (relanded < trace.size() && trace[relanded].gravity == 1) ++relanded;
    ASSERT_LT(relanded, trace.size());
    EXPECT_EQ(trace[relanded].result, 1);
    EXPECT_EQ(trace[relanded].state, STATE_RUNNING);
    EXPECT_EQ(trace[relanded].mode, CMODE_LWALL);
    EXPECT_GT(trace[relanded].x, PIPE_X);
    EXPECT_GT(trace[relanded].y, PIPE_Y);
    EXPECT_EQ(trace[relanded].speed, -(trace[relanded - 1].yVel + GRAVITY));

    // Back through the loop the other way, switching to plane 0 at its top.
    const size_t back = trace.size();
    ASSERT_TRUE(RunUntil(
        LEFT, [](const Frame &f) { return f.x < LOOP_LEFT - 50; }, 400));
    EXPECT_EQ(Modes(trace, back, trace.size()), (std::vector<int>{0, 3, 2, 1, 0}));
    ExpectOnTheLoop(trace, back, trace.size());
    const size_t toPlane0 = FirstOnPlane(trace, back, 0);
    ASSERT_NE(toPlane0, 0u);
    EXPECT_EQ(trace[toPlane0].mode, CMODE_ROOF);
    EXPECT_GE(trace[toPlane0].xPos, LOOP_X * PX);
    EXPECT_LT(trace[toPlane0 - 1].xPos, LOOP_X * PX);
    EXPECT_EQ(trace.back().plane, 0);

    // Over the hill and under the ceiling to the wall: stopped against its face (the box's left edge,
    // 10 pixels, at x 64), pushing.
    const size_t home = trace.size();
    ASSERT_TRUE(RunUntil(
        LEFT, [](const Frame &f) { return f.pushing == 2; }, 400));
    EXPECT_GT(ExpectOverTheHill(trace, home, trace.size()), 0);
    const Entity &player = objectEntityList[PLAYER];
    EXPECT_EQ(player.xPos, (LEFT_WALL + 10) * PX);
    EXPECT_EQ(player.yPos, (GROUND - 20) * PX);
    EXPECT_EQ(player.speed, 0);
    EXPECT_GT(trace.size(), 400u);

    // The frames of the milestones that no closed form gives, pinned from a run of this script over
    // this course: a change to collision or to the interpreter that moves one needs a look at the
    // trace (printed on failure) before the value is pinned again.
    struct Milestone {
        const char *name;
        size_t frame, pinned;
    };
    const Milestone milestones[] = {{"plane 1 at the loop top", toPlane1, 155},
                                    {"dropped off the pipe", dropOff, 297},
                                    {"landed back on the pipe", relanded, 338},
                                    {"plane 0 at the loop top", toPlane0, 452},
                                    {"pushing the wall", trace.size() - 1, 566}};
    for (const Milestone &m : milestones) EXPECT_EQ(m.frame, m.pinned) << m.name;
}

TEST_F(ScriptScenario, HoldingJumpLongerJumpsHigher) {
    // Standing jumps. While the button is held the rise is slowed by gravity alone; once it is let go a
    // rise faster than JUMP_CUT_SPEED is cut to it. The player lands back where it stood.
    struct Case {
        const char *name;
        int holdFrames; // frames the button is held, the take-off frame included
    };
    const Case cases[] = {{"tap", 1}, {"held-8-frames", 8}, {"held-to-the-top", 40}};
    int32_t previousPeak = (GROUND - 20) * PX;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacePlayer(100);
        // The script's flight: take-off at -JUMP_SPEED, then the cut (once released) and gravity.
        int32_t y = (GROUND - 20) * PX - JUMP_SPEED, v = -JUMP_SPEED, peak = y;
        int frames = 1;
        while (y < (GROUND - 19) * PX) {
            ++frames;
            if (frames > c.holdFrames && v < -JUMP_CUT_SPEED) v = -JUMP_CUT_SPEED;
            v += GRAVITY;
            y += v;
            peak = std::min(peak, y);
        }

        for (int i = 0; i < c.holdFrames; ++i) Step(Keys{false, false, true});
        ASSERT_TRUE(RunUntil(
            NONE, [](const Frame &f) { return f.gravity == 0; }, 200));
        int32_t seenPeak = trace[0].yPos;
        for (const Frame &f : trace) seenPeak = std::min(seenPeak, f.yPos);
        EXPECT_EQ(seenPeak, peak);
        EXPECT_EQ(int(trace.size()), frames);
        for (size_t i = 0; i + 1 < trace.size(); ++i) {
            EXPECT_EQ(trace[i].state, STATE_JUMPING) << i;
            EXPECT_EQ(trace[i].xPos, 100 * PX) << i;
        }
        EXPECT_EQ(trace.back().result, 1);
        EXPECT_EQ(trace.back().state, STATE_RUNNING);
        EXPECT_EQ(trace.back().yPos, (GROUND - 20) * PX);
        EXPECT_LT(peak, previousPeak);
        previousPeak = peak;
    }
}

} // namespace
