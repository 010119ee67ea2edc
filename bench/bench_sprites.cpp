// Sprite blits per second against SDL2's software blit of the same 8-bit sprites onto a 16-bit surface.
#include "engine/render/soft/soft.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr int kSprite = 32;
constexpr int kPositions = 256;

struct SpriteScene {
    SDL_Surface *sdlSprite = nullptr;
    SDL_Surface *sdlScreen = nullptr;
    int x[kPositions];
    int y[kPositions];

    SpriteScene()
    {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
        SetScreenRenderSize(424, 432);
        std::mt19937 rng(1);
        // The same 32 x 32 sprite in our store and in an SDL surface: a round figure with transparent
        // corners and a few holes, as game sprites are drawn.
        ClearGraphicsData();
        GraphicsSurface &s = gfxSurface[0];
        std::strcpy(s.name, "bench");
        s.width = s.height = kSprite;
        s.widthShift = 5;
        s.dataPosition = 0;
        for (int i = 0; i < kSprite * kSprite; ++i) {
            const int dx = i % kSprite - 16, dy = i / kSprite - 16;
            const bool inside = dx * dx + dy * dy < 15 * 15 && rng() % 16 != 0;
            graphicData[i] = inside ? uint8_t(1 + rng() % 255) : 0;
        }
        sdlSprite = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255};
            gfxPalette16_Data[0][i] =
                uint16_t(((colours[i].r >> 3) << 11) | ((colours[i].g >> 3) << 6) | ((colours[i].b >> 3) << 1) | 1);
        }
        SDL_SetPaletteColors(sdlSprite->format->palette, colours, 0, 256);
        SDL_SetColorKey(sdlSprite, SDL_TRUE, 0);
        for (int row = 0; row < kSprite; ++row)
            std::memcpy(static_cast<uint8_t *>(sdlSprite->pixels) + row * sdlSprite->pitch, graphicData + row * kSprite,
                        kSprite);
        sdlScreen = SDL_CreateRGBSurfaceWithFormat(0, 424, 240, 16, SDL_PIXELFORMAT_RGBA5551);
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        for (int i = 0; i < kPositions; ++i) {
            x[i] = int(rng() % (424 - kSprite));
            y[i] = int(rng() % (240 - kSprite));
        }
    }
    ~SpriteScene()
    {
        SDL_FreeSurface(sdlSprite);
        SDL_FreeSurface(sdlScreen);
    }
};

SpriteScene &Scene()
{
    static SpriteScene scene;
    return scene;
}

void OursBatch(const SpriteScene &s)
{
    for (int i = 0; i < kPositions; ++i)
        DrawSprite(s.x[i], s.y[i], kSprite, kSprite, 0, 0, 0);
}

void SdlBatch(const SpriteScene &s)
{
    for (int i = 0; i < kPositions; ++i) {
        SDL_Rect dst = {s.x[i], s.y[i], kSprite, kSprite};
        SDL_BlitSurface(s.sdlSprite, nullptr, s.sdlScreen, &dst);
    }
}

void BM_DrawSprite32(benchmark::State &state)
{
    SpriteScene &s = Scene();
    for (auto _ : state) {
        OursBatch(s);
        benchmark::ClobberMemory();
    }
    state.counters["sprites/s"] = benchmark::Counter(double(state.iterations()) * kPositions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawSprite32);

void BM_SDLBlit32(benchmark::State &state)
{
    SpriteScene &s = Scene();
    for (auto _ : state) {
        SdlBatch(s);
        benchmark::ClobberMemory();
    }
    state.counters["sprites/s"] = benchmark::Counter(double(state.iterations()) * kPositions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SDLBlit32);

// Both in one run, alternating batches, so the ratio compares the same moment of the machine.
// Target: ours at least 1.5 times SDL's sprites per second.
void BM_Sprite32_OursOverSDL(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    SpriteScene &s = Scene();
    Clock::duration ours{}, sdl{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        OursBatch(s);
        auto t1 = Clock::now();
        SdlBatch(s);
        auto t2 = Clock::now();
        benchmark::ClobberMemory();
        ours += t1 - t0;
        sdl += t2 - t1;
    }
    const double n = double(state.iterations()) * kPositions;
    const double oursRate = n / std::chrono::duration<double>(ours).count();
    const double sdlRate = n / std::chrono::duration<double>(sdl).count();
    state.counters["ours_sprites/s"] = oursRate;
    state.counters["sdl_sprites/s"] = sdlRate;
    state.counters["ratio"] = oursRate / sdlRate;
}
BENCHMARK(BM_Sprite32_OursOverSDL);

// The other blit kinds, for the record (no peer: SDL has no per-line palettes or these blends).
void BM_SpriteKinds(benchmark::State &state)
{
    SpriteScene &s = Scene();
    const int kind = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kPositions; ++i) {
            switch (kind) {
            case 0:
                DrawSpriteFlipped(s.x[i], s.y[i], kSprite, kSprite, 0, 0, 3, 0);
                break;
            case 1:
                DrawAlphaBlendedSprite(s.x[i], s.y[i], kSprite, kSprite, 0, 0, 128, 0);
                break;
            case 2:
                DrawScaledSprite(0, s.x[i], s.y[i], 16, 16, 700, 700, kSprite, kSprite, 0, 0, 0);
                break;
            case 3:
                DrawRotatedSprite(0, s.x[i] + 16, s.y[i] + 16, 16, 16, 0, 0, kSprite, kSprite, i * 7, 0);
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    static const char *names[] = {"mirrored-both", "alpha-128", "scaled-700", "rotated"};
    state.SetLabel(names[kind]);
    state.counters["sprites/s"] = benchmark::Counter(double(state.iterations()) * kPositions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpriteKinds)->DenseRange(0, 3);

} // namespace
