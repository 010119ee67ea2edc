// Each tile layer kind over a full 424 x 240 frame against the floor for drawing any layer with
// transparency: one palette-lookup pass over the frame that skips index 0, measured in the same run.
#include "engine/collision/collision.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct LayerScene {
    std::vector<uint8_t> indices; // the frame's worth of indices the floor pass reads

    LayerScene()
    {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
        SetScreenRenderSize(424, 432);
        std::mt19937 rng(5);
        for (int i = 0; i < 256; ++i)
            gfxPalette16_Data[0][i] = uint16_t(rng()) | 1;
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        for (int i = 0; i < 128 * 256; ++i)
            tileGfx[i] = (rng() % 5 == 0) ? 0 : uint8_t(1 + rng() % 255);
        for (int ct = 0; ct < 32 * 64; ++ct) {
            tile128x128.tileGfxOffset[ct] = int32_t(rng() % 128) * 256;
            tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
            tile128x128.tilePlane[ct] = 0;
        }
        TileLayer &l = stageLayouts[0];
        l.widthInChunks = 16;
        l.heightInChunks = 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x)
                l.chunkMap[y * 256 + x] = uint16_t(rng() % 32);
        }
        l.floorY = 40 << 16;
        l.floorX = 300 << 16;
        l.floorZ = 300 << 16;
        l.floorAngle = 40;
        Init3DFloorBuffer(0);
        activeTileLayers[0] = 0;
        activeTileLayers[1] = activeTileLayers[2] = activeTileLayers[3] = 9;
        tLayerMidPoint = 3;
        // Line scroll: every line its own parallax entry and deformation.
        hParallax.entryCount = 0;
        for (int i = 0; i < 256; ++i) {
            hParallax.scrollPixel[i] = int32_t(rng() % 2048);
            hParallax.waveEnabled[i] = 1;
        }
        for (int i = 0; i < DEFORMATION_SIZE; ++i)
            bgDeformationData0[i] = bgDeformationData1[i] = int32_t(rng() % 17) - 8;
        indices.resize(size_t(GFX_LINESIZE) * 240);
        for (auto &b : indices)
            b = (rng() % 5 == 0) ? 0 : uint8_t(1 + rng() % 255);
        xScrollOffset = 333;
        yScrollOffset = 77;
        waterDrawPos = 150;
    }
};

LayerScene &Scene()
{
    static LayerScene scene;
    return scene;
}

// The floor: one palette lookup per pixel, index 0 skipped, bank looked up per line.
void PaletteFloorPass(const LayerScene &s)
{
    const uint8_t *src = s.indices.data();
    uint16_t *dst = frameBuffer;
    for (int line = 0; line < 240; ++line, src += GFX_LINESIZE, dst += GFX_LINESIZE) {
        const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[line]];
        for (int x = 0; x < GFX_LINESIZE; ++x) {
            uint8_t index = src[x];
            if (index)
                dst[x] = pal[index];
        }
    }
}

enum LayerKindBench { PLAIN_HSCROLL, LINE_HSCROLL, VSCROLL, FLOOR_3D, KIND_COUNT };

void SetupKind(int kind)
{
    TileLayer &l = stageLayouts[0];
    l.layerKind = uint8_t(kind == VSCROLL ? LAYER_VSCROLL : kind == FLOOR_3D ? LAYER_3DFLOOR : LAYER_HSCROLL);
    for (int i = 0; i < SCROLLINDEX_SIZE; ++i)
        l.scrollIndexMap[i] = kind == LINE_HSCROLL ? uint8_t(i) : 0;
    hParallax.waveEnabled[0] = kind == LINE_HSCROLL;
    vParallax.waveEnabled[0] = 1;
}

void DrawKind(int kind)
{
    switch (kind) {
    case PLAIN_HSCROLL:
    case LINE_HSCROLL:
        DrawHLineScrollLayer(0);
        break;
    case VSCROLL:
        DrawVLineScrollLayer(0);
        break;
    case FLOOR_3D:
        Draw3DFloorLayer(0);
        break;
    }
}

const char *const kKindNames[KIND_COUNT] = {"hscroll-plain", "hscroll-per-line", "vscroll", "3d-floor"};

void BM_PaletteFloor(benchmark::State &state)
{
    LayerScene &s = Scene();
    for (auto _ : state) {
        PaletteFloorPass(s);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaletteFloor);

void BM_Layer(benchmark::State &state)
{
    Scene();
    const int kind = int(state.range(0));
    SetupKind(kind);
    for (auto _ : state) {
        DrawKind(kind);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKindNames[kind]);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Layer)->DenseRange(0, KIND_COUNT - 1);

// Each layer kind timed against the floor pass in alternation; "over_floor" is the layer's time per
// frame divided by the floor's. Target for the line-scrolled layer: at most 1.5.
void BM_LayerOverFloor(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    LayerScene &s = Scene();
    const int kind = int(state.range(0));
    SetupKind(kind);
    Clock::duration layer{}, floor{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        DrawKind(kind);
        auto t1 = Clock::now();
        PaletteFloorPass(s);
        auto t2 = Clock::now();
        benchmark::ClobberMemory();
        layer += t1 - t0;
        floor += t2 - t1;
    }
    const double n = double(state.iterations());
    state.SetLabel(kKindNames[kind]);
    state.counters["layer_us"] = std::chrono::duration<double, std::micro>(layer).count() / n;
    state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floor).count() / n;
    state.counters["over_floor"] = std::chrono::duration<double>(layer).count() / std::chrono::duration<double>(floor).count();
}
BENCHMARK(BM_LayerOverFloor)->DenseRange(0, KIND_COUNT - 1);

} // namespace
