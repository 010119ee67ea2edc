// Each tile layer kind over a full 424 x 240 frame (stride 432) against the floor for drawing any layer
// with transparency: one palette-lookup pass over the frame that keeps the pixel where the index is 0,
// written without a branch per pixel (a select the compiler turns into a mask), measured in the same
// run. Beside it, the same pass written with a branch per pixel (which the transparent pixels make
// unpredictable) and that against a memcpy of the frame.
#include "bench/bench_report.h"
#include "engine/collision/collision.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct LayerScene {
    std::vector<uint8_t> indices; // the frame's worth of indices the floor pass reads

    LayerScene() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
        SetScreenRenderSize(424, 432);
        std::mt19937 rng(5);
        for (int i = 0; i < 256; ++i) gfxPalette16_Data[0][i] = uint16_t(rng()) | 1;
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        for (int i = 0; i < 128 * 256; ++i) tileGfx[i] = (rng() % 5 == 0) ? 0 : uint8_t(1 + rng() % 255);
        for (int ct = 0; ct < 32 * 64; ++ct) {
            tile128x128.tileGfxOffset[ct] = int32_t(rng() % 128) * 256;
            tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
            tile128x128.tilePlane[ct] = 0;
        }
        TileLayer &l = stageLayouts[0];
        l.widthInChunks = 16;
        l.heightInChunks = 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) l.chunkMap[y * 256 + x] = uint16_t(rng() % 32);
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
        for (auto &b : indices) b = (rng() % 5 == 0) ? 0 : uint8_t(1 + rng() % 255);
        xScrollOffset = 333;
        yScrollOffset = 77;
        waterDrawPos = 150;
    }
};

LayerScene &Scene() {
    static LayerScene scene;
    return scene;
}

// The floor: one palette lookup per pixel, index 0 skipped, bank looked up per line.
void PaletteFloorPass(const LayerScene &s) {
    const uint8_t *src = s.indices.data();
    uint16_t *dst = frameBuffer;
    for (int line = 0; line < 240; ++line, src += GFX_LINESIZE, dst += GFX_LINESIZE) {
        const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[line]];
        for (int x = 0; x < GFX_LINESIZE; ++x) {
            uint8_t index = src[x];
            if (index) dst[x] = pal[index];
        }
    }
}

// The floor the layers are held to: the same pass without a branch per pixel.
void PaletteFloorPassBranchFree(const LayerScene &s) {
    const uint8_t *src = s.indices.data();
    uint16_t *dst = frameBuffer;
    for (int line = 0; line < 240; ++line, src += GFX_LINESIZE, dst += GFX_LINESIZE) {
        const uint16_t *pal = gfxPalette16_Data[gfxPaletteLineBuffer[line]];
        for (int x = 0; x < GFX_LINESIZE; ++x) {
            const uint8_t index = src[x];
            const uint16_t keep = uint16_t(-(index == 0));
            dst[x] = uint16_t((dst[x] & keep) | (pal[index] & ~keep));
        }
    }
}

enum LayerKindBench { PLAIN_HSCROLL, LINE_HSCROLL, VSCROLL, FLOOR_3D, KIND_COUNT };

void SetupKind(int kind) {
    TileLayer &l = stageLayouts[0];
    l.layerKind = uint8_t(kind == VSCROLL ? LAYER_VSCROLL : kind == FLOOR_3D ? LAYER_3DFLOOR : LAYER_HSCROLL);
    for (int i = 0; i < SCROLLINDEX_SIZE; ++i) l.scrollIndexMap[i] = kind == LINE_HSCROLL ? uint8_t(i) : 0;
    hParallax.waveEnabled[0] = kind == LINE_HSCROLL;
    vParallax.waveEnabled[0] = 1;
}

void DrawKind(int kind) {
    switch (kind) {
        case PLAIN_HSCROLL:
        case LINE_HSCROLL: DrawHLineScrollLayer(0); break;
        case VSCROLL: DrawVLineScrollLayer(0); break;
        case FLOOR_3D: Draw3DFloorLayer(0); break;
    }
}

const char *const kKindNames[KIND_COUNT] = {"hscroll-plain", "hscroll-per-line", "vscroll", "3d-floor"};

// The floor itself, beside a memcpy of the frame.
void BM_KeyedPass(benchmark::State &state) {
    LayerScene &s = Scene();
    static uint16_t copy[FRAMEBUFFER_SIZE];
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        PaletteFloorPass(s);
        benchmark::ClobberMemory();
        timer.StartPeer();
        memcpy(copy, frameBuffer, size_t(GFX_LINESIZE) * 240 * sizeof(uint16_t));
        benchmark::ClobberMemory();
        timer.Stop();
    }
    timer.ReportTimePerUnit(state, 1, 1e6);
}
BENCHMARK(BM_KeyedPass)->Name("BM_Layer/keyed-pass");

// The branching pass against the branch-free one.
void BM_BranchFreePass(benchmark::State &state) {
    LayerScene &s = Scene();
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        PaletteFloorPassBranchFree(s);
        benchmark::ClobberMemory();
        timer.StartPeer();
        PaletteFloorPass(s);
        benchmark::ClobberMemory();
        timer.Stop();
    }
    timer.ReportTimePerUnit(state, 1, 1e6);
}
BENCHMARK(BM_BranchFreePass)->Name("BM_Layer/branch-free-pass");

// Each layer kind timed against the branch-free floor pass in alternation: value and peer in us per
// frame. Target: each within 1.5 times the floor's time.
void BM_Layer(benchmark::State &state, int kind) {
    LayerScene &s = Scene();
    SetupKind(kind);
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        DrawKind(kind);
        benchmark::ClobberMemory();
        timer.StartPeer();
        PaletteFloorPassBranchFree(s);
        benchmark::ClobberMemory();
        timer.Stop();
    }
    timer.ReportTimePerUnit(state, 1, 1e6);
}

const int registered = [] {
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        benchmark::RegisterBenchmark((std::string("BM_Layer/") + kKindNames[kind]).c_str(), BM_Layer, kind);
    return 0;
}();

} // namespace
