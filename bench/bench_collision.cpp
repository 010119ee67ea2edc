// Tile collision per frame: a player gripping flat ground and a slope at two speeds, a falling player,
// and a crowd of objects walking with a floor grip. Each reports its share of one 60 Hz frame, the
// budget it has to fit in, measured in the same run.
#include "bench/bench_report.h"
#include "engine/collision/collision.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "engine/stage/stage_internal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMicros = 1e6 / 60.0;

// A 16 x 4 chunk foreground: flat ground at y 384 with a 45-degree ramp over x 1024-1151.
struct CollisionStage {
    CollisionStage() {
        CalculateTrigAngles();
        std::memset(&tile128x128, 0, sizeof tile128x128);
        TileLayer &layer = stageLayouts[0];
        layer.widthInChunks = 16;
        layer.heightInChunks = 4;
        for (int cy = 0; cy < 4; ++cy) {
            for (int cx = 0; cx < 16; ++cx) layer.chunkMap[cy * 256 + cx] = uint16_t(cy * 16 + cx);
        }
        // Tile 1: full block; tile 2: a floor rising to the right one row per column.
        uint8_t full[COLLISION_MASK_RECORD_SIZE] = {0, 0, 192, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        uint8_t ramp[COLLISION_MASK_RECORD_SIZE] = {0,    224,  224,  224,  224,  0xFE, 0xDC, 0xBA,
                                                    0x98, 0x76, 0x54, 0x32, 0x10, 0xFF, 0xFF};
        for (int plane = 0; plane < 2; ++plane) {
            ExpandCollisionMask(&tileCollisions[plane], 1, full);
            ExpandCollisionMask(&tileCollisions[plane], 2, ramp);
        }
        for (int cx = 0; cx < 128; ++cx) {
            for (int cy = 0; cy < 32; ++cy) {
                int tile = 0;
                if (cy >= 24) tile = 1;
                bool onRamp = cx >= 64 && cx < 72;
                if (onRamp && cy == 23 - (cx - 64)) tile = 2;
                if (onRamp && cy > 23 - (cx - 64) && cy < 24) tile = 1;
                Set(cx, cy, tile);
            }
        }
        // One animation frame with a 20 x 40 hitbox for object type 1.
        Hitbox &box = collisionBoxList[0];
        for (int i = 0; i < 8; ++i) {
            bool wall = (i / 2) % 2 == 1;
            box.left[i] = int8_t(wall ? -20 : (i % 2 ? -8 : -10));
            box.right[i] = int8_t(wall ? 20 : (i % 2 ? 8 : 10));
            box.top[i] = int8_t(wall ? (i % 2 ? -8 : -10) : -20);
            box.bottom[i] = int8_t(wall ? (i % 2 ? 8 : 10) : 20);
        }
        animationFrames[0] = SpriteFrame{};
        animationList[0].frames = &animationFrames[0];
        animationFile[1].animations = &animationList[0];
        animationFile[1].hitboxes = &collisionBoxList[0];
        objectScriptList[1].animationFile = &animationFile[1];
    }
    static void Set(int cx, int cy, int tile) {
        int slot = ((cy / 8) * 16 + cx / 8) * 64 + (cy % 8) * 8 + cx % 8;
        tile128x128.tileIndex[slot] = uint16_t(tile);
        tile128x128.collisionFlags[0][slot] = tile ? 0 : 3;
        tile128x128.collisionFlags[1][slot] = tile ? 0 : 3;
    }
};

Entity Player(int x, int y) {
    Entity e{};
    e.type = 1;
    e.xPos = x << 16;
    e.yPos = y << 16;
    return e;
}

// calls/s, frame_pct: one iteration's time as a percentage of a 60 Hz frame, and value: that time in us.
void ReportFrameShare(benchmark::State &state, double callsPerIteration, Clock::duration elapsed) {
    state.counters["calls/s"] =
        benchmark::Counter(double(state.iterations()) * callsPerIteration, benchmark::Counter::kIsRate);
    double micros = std::chrono::duration<double, std::micro>(elapsed).count() / double(state.iterations());
    state.counters["frame_pct"] = 100.0 * micros / kFrameMicros;
    benchreport::SetValue(state, micros);
}

// Grounded player moving at the given speed; it is put back at the start every 64 frames.
void PathGrip(benchmark::State &state, int startX, int32_t speed) {
    static CollisionStage stage;
    Entity player = Player(startX, 364);
    int frame = 0;
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if ((frame++ & 63) == 0) {
            player = Player(startX, 364);
            player.speed = speed;
        }
        ProcessPlayerTileCollisions(&player);
        benchmark::DoNotOptimize(player.xPos);
    }
    ReportFrameShare(state, 1, Clock::now() - start);
}

void BM_CollisionGripFlat6px(benchmark::State &state) {
    PathGrip(state, 100, 6 << 16);
}
BENCHMARK(BM_CollisionGripFlat6px);

void BM_CollisionGripFlat16px(benchmark::State &state) {
    PathGrip(state, 100, 16 << 16);
}
BENCHMARK(BM_CollisionGripFlat16px);

void BM_CollisionGripRamp6px(benchmark::State &state) {
    PathGrip(state, 1000, 6 << 16);
}
BENCHMARK(BM_CollisionGripRamp6px);

void BM_CollisionAirFall(benchmark::State &state) {
    static CollisionStage stage;
    Entity player = Player(300, 100);
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        player.gravity = 1;
        player.yPos = 100 << 16;
        player.xVel = 3 << 16;
        player.yVel = 12 << 16;
        ProcessPlayerTileCollisions(&player);
        benchmark::DoNotOptimize(player.yPos);
    }
    ReportFrameShare(state, 1, Clock::now() - start);
}
BENCHMARK(BM_CollisionAirFall);

// 256 objects each gripping the floor once, the way walking enemies do every frame.
void BM_CollisionObjectFloorGrips(benchmark::State &state) {
    static CollisionStage stage;
    for (int i = 0; i < 256; ++i) objectEntityList[32 + i] = Player(64 + i * 7, 380);
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            objectEntityPos = 32 + i;
            objectEntityList[32 + i].yPos = 380 << 16;
            ObjectFloorGrip(0, 0, 0);
        }
        benchmark::DoNotOptimize(scriptEng.checkResult);
    }
    ReportFrameShare(state, 256, Clock::now() - start);
}
BENCHMARK(BM_CollisionObjectFloorGrips);

} // namespace
