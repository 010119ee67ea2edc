// The render device's CPU work against the memory floor of the same output, measured in the same
// run: the 32-bit frame conversion against copying the doubled image, and queueing image quads and
// text against writing the same vertices plainly. No GL context is made, so GL calls cost nothing
// and only the device's own work is timed.
#include "bench/bench_report.h"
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
        // The frame texture's layout is chosen when the device is made; without a context the GL
        // calls do nothing and only the device's tables are set up.
        convertTo32Bit = 1;
        InitRenderDevice();
        // The frame texture keeps the layout it was made in; the flag itself is the host's request
        // and must not reach the game benchmarks, which make the device again in their own layout.
        convertTo32Bit = 0;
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

// The conversion against copying the doubled image it writes: us per frame.
void BM_Frame32BitTransfer(benchmark::State &state) {
    Scene();
    std::vector<uint8_t> copy(size_t(2 * 432) * 480 * 4);
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        TransferQuillBuffer();
        timer.StartPeer();
        memcpy(copy.data(), texBuffer, copy.size());
        benchmark::DoNotOptimize(copy.data());
        timer.Stop();
    }
    timer.ReportTimePerUnit(state, 1, 1e6);
}
BENCHMARK(BM_Frame32BitTransfer);

// A full vertex list of images of one texture (4096 quads, one state) against the plain writes: us per list.
void BM_QueueImages(benchmark::State &state) {
    Scene();
    static DrawVertex plain[DRAWVERTEX_COUNT];
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        ResetRenderStates();
        for (int q = 0; q < DRAWVERTEX_COUNT / 4; ++q)
            RenderImage(float(q & 63), float(q >> 6), 160, 1, 1, 8, 8, 16, 16, float(q & 15) * 16, 0, 255, 1);
        benchmark::DoNotOptimize(drawVertexList);
        timer.StartPeer();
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
        timer.Stop();
    }
    timer.ReportTimePerUnit(state, 1, 1e6);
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
