// The render device's CPU work against the memory floor of the same output, measured in the same
// run: the 32-bit frame conversion against copying the doubled image, and queueing image quads and
// text against writing the same vertices plainly. No GL context is made, so GL calls cost nothing
// and only the device's own work is timed.
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct FrameScene {
    FrameScene() {
        SetScreenRenderSize(424, 432);
        std::mt19937 rng(3);
        for (int i = 0; i < 432 * 240; ++i) frameBuffer[i] = uint16_t(rng()) | 1;
        for (uint32_t c = 0; c < 65536; ++c)
            gfxPalette16to32[c] = (((c >> 11) & 31) << 3) | (((c >> 6) & 31) << 11) | (((c >> 1) & 31) << 19);
        textureList[0].format = 4;
        textureList[0].widthFactor = 1.0f / 512;
        textureList[0].heightFactor = 1.0f / 256;
        textureList[1].format = 3;
        textureList[1].id = 1;
        textureList[1].widthFactor = 1.0f / 256;
        textureList[1].heightFactor = 1.0f / 256;
        textureCount = 2;
        SetupDrawIndexList();
    }
};

FrameScene &Scene() {
    static FrameScene scene;
    return scene;
}

// Both in one run, alternating batches, so the ratio compares the same moment of the machine.
void BM_Frame32BitTransfer(benchmark::State &state) {
    Scene();
    convertTo32Bit = 1;
    std::vector<uint8_t> copy(size_t(2 * 432) * 480 * 4);
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, floor{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        TransferQuillBuffer();
        auto t1 = Clock::now();
        memcpy(copy.data(), texBuffer, copy.size());
        benchmark::DoNotOptimize(copy.data());
        auto t2 = Clock::now();
        ours += t1 - t0;
        floor += t2 - t1;
    }
    convertTo32Bit = 0;
    const double n = double(state.iterations());
    state.counters["frames/s"] = n / std::chrono::duration<double>(ours).count();
    state.counters["ratio"] =
        std::chrono::duration<double>(floor).count() / std::chrono::duration<double>(ours).count();
}
BENCHMARK(BM_Frame32BitTransfer);

// A full vertex list of images of one texture (4096 quads, one state) against the plain writes.
void BM_QueueImages(benchmark::State &state) {
    Scene();
    static DrawVertex plain[DRAWVERTEX_COUNT];
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, floor{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        ResetRenderStates();
        for (int q = 0; q < DRAWVERTEX_COUNT / 4; ++q)
            RenderImage(float(q & 63), float(q >> 6), 160, 1, 1, 8, 8, 16, 16, float(q & 15) * 16, 0, 255, 1);
        benchmark::DoNotOptimize(drawVertexList);
        auto t1 = Clock::now();
        for (int q = 0; q < DRAWVERTEX_COUNT / 4; ++q) {
            for (int k = 0; k < 4; ++k) {
                DrawVertex &v = plain[4 * q + k];
                v.x = float(q & 63) + float(k & 1) * 16;
                v.y = float(q >> 6) - float(k >> 1) * 16;
                v.z = 160;
                v.u = float(q & 15) * 16 / 256.0f;
                v.v = float(k >> 1) * 16 / 256.0f;
                v.r = v.g = v.b = v.a = 255;
            }
        }
        benchmark::DoNotOptimize(plain);
        auto t2 = Clock::now();
        ours += t1 - t0;
        floor += t2 - t1;
    }
    const double quads = double(state.iterations()) * (DRAWVERTEX_COUNT / 4);
    state.counters["quads/s"] = quads / std::chrono::duration<double>(ours).count();
    state.counters["ratio"] =
        std::chrono::duration<double>(floor).count() / std::chrono::duration<double>(ours).count();
}
BENCHMARK(BM_QueueImages);

// A 64-glyph line of text per call, as the menus draw it.
void BM_QueueText(benchmark::State &state) {
    Scene();
    BitmapFont &font = fontList[0];
    font.glyphCount = 2 + 95;
    font.lineHeight = 32;
    font.base = 26;
    for (int c = 0; c < 95; ++c) {
        FontGlyph &g = font.glyphs[2 + c];
        g = FontGlyph{};
        g.id = int16_t(32 + c);
        g.x = float(c % 16) * 16;
        g.y = float(c / 16) * 16;
        g.width = g.height = 14;
        g.xAdvance = 15;
        g.texture = 1;
    }
    uint16_t glyphs[65];
    SetStringToFont8N(glyphs, "The quick brown fox jumps over the lazy dog, 0123456789 times!!!", 0, 65);
    for (auto _ : state) {
        ResetRenderStates();
        for (int line = 0; line < 60; ++line) RenderText(glyphs, 0, -200, 100 - float(line), 160, 0.5f, 255);
        benchmark::DoNotOptimize(drawVertexList);
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(double(state.iterations()) * 60 * 64, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueueText);

} // namespace
