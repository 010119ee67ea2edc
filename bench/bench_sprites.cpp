// Every sprite primitive on a 32 x 32 sprite at 256 places, beside SDL2's software blitter drawing the
// same sprite onto a 16-bit surface: the 8-bit colour-keyed blit, the same with alpha blending, a fill
// where SDL2 has no such primitive, and, for what SDL2 cannot do from an 8-bit surface (additive
// blending, scaling: "Blit combination not supported"), the sprite converted once to the screen's
// format, its colour key becoming the alpha bit, as an SDL2 program would do. Ours and SDL's alternate
// batch by batch in one run.
#include "bench/bench_report.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr int kSprite = 32;
constexpr int kPositions = 256;
constexpr int kScale = 700;                             // 512 = 1.0
constexpr int kScaledSize = kSprite * kScale * 4 >> 11; // what DrawScaledSprite covers, each way
constexpr int kScaledPixels = kScaledSize * kScaledSize;

struct SpriteScene {
    SDL_Surface *keyed = nullptr;     // colour key 0
    SDL_Surface *blended = nullptr;   // colour key 0, alpha mod 128, blend
    SDL_Surface *screen = nullptr;    // RGBA5551, the frame's format
    SDL_Surface *converted = nullptr; // the sprite in the screen's format, blended by its alpha bit
    SDL_Surface *additive = nullptr;  // the same, alpha mod 128, add
    int x[kPositions];
    int y[kPositions];

    SpriteScene() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
        SetScreenRenderSize(424, 432);
        std::mt19937 rng(1);
        // The same sprite in our store and in SDL surfaces: a round figure with transparent corners and a
        // few holes, as game sprites are drawn.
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
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255};
            gfxPalette16_Data[0][i] = uint16_t(((colours[i].r >> 3) << 11) | ((colours[i].g >> 3) << 6) |
                                               ((colours[i].b >> 3) << 1) | 1);
        }
        keyed = MakeSurface(colours, SDL_BLENDMODE_NONE);
        blended = MakeSurface(colours, SDL_BLENDMODE_BLEND);
        screen = SDL_CreateRGBSurfaceWithFormat(0, 424, 240, 16, SDL_PIXELFORMAT_RGBA5551);
        converted = SDL_ConvertSurface(keyed, screen->format, 0);
        additive = SDL_ConvertSurface(keyed, screen->format, 0);
        SDL_SetSurfaceAlphaMod(additive, 128);
        SDL_SetSurfaceBlendMode(additive, SDL_BLENDMODE_ADD);
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        for (int i = 0; i < kPositions; ++i) {
            x[i] = int(rng() % (424 - kSprite));
            y[i] = int(rng() % (240 - kSprite));
        }
    }

    static SDL_Surface *MakeSurface(const SDL_Color *colours, SDL_BlendMode mode) {
        SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
        SDL_SetColorKey(surface, SDL_TRUE, 0);
        if (mode != SDL_BLENDMODE_NONE) {
            SDL_SetSurfaceAlphaMod(surface, 128);
            SDL_SetSurfaceBlendMode(surface, mode);
        }
        for (int row = 0; row < kSprite; ++row)
            std::memcpy(static_cast<uint8_t *>(surface->pixels) + row * surface->pitch,
                        graphicData + row * kSprite, kSprite);
        return surface;
    }
};

SpriteScene &Scene() {
    static SpriteScene scene;
    return scene;
}

// ---- the primitives and their peers, one call each for place i ----

Vertex quadCorners[4];

void SetQuad(int x, int y) {
    quadCorners[0] = {x, y, 0, 0};
    quadCorners[1] = {x + kSprite, y, kSprite - 1, 0};
    quadCorners[2] = {x + kSprite, y + kSprite, kSprite - 1, kSprite - 1};
    quadCorners[3] = {x, y + kSprite, 0, kSprite - 1};
}

enum PeerKind { PEER_KEYED, PEER_BLENDED, PEER_ADDITIVE, PEER_SCALED, PEER_FILL };

struct Primitive {
    const char *name;
    void (*draw)(int x, int y, int i);
    PeerKind peer;
    int pixels; // the unit: 1 for a figure per call, else per output pixel
};

const Primitive kPrimitives[] = {
    {"plain", [](int x, int y, int) { DrawSprite(x, y, kSprite, kSprite, 0, 0, 0); }, PEER_KEYED, 1},
    {"mirrored", [](int x, int y, int) { DrawSpriteFlipped(x, y, kSprite, kSprite, 0, 0, 3, 0); }, PEER_KEYED,
     1},
    {"half", [](int x, int y, int) { DrawBlendedSprite(x, y, kSprite, kSprite, 0, 0, 0); }, PEER_KEYED, 1},
    {"alpha", [](int x, int y, int) { DrawAlphaBlendedSprite(x, y, kSprite, kSprite, 0, 0, 128, 0); },
     PEER_BLENDED, 1},
    {"additive", [](int x, int y, int) { DrawAdditiveBlendedSprite(x, y, kSprite, kSprite, 0, 0, 128, 0); },
     PEER_ADDITIVE, 1},
    {"subtractive",
     [](int x, int y, int) { DrawSubtractiveBlendedSprite(x, y, kSprite, kSprite, 0, 0, 128, 0); },
     PEER_KEYED, 1},
    {"scaled",
     [](int x, int y, int) { DrawScaledSprite(0, x, y, 0, 0, kScale, kScale, kSprite, kSprite, 0, 0, 0); },
     PEER_SCALED, kScaledPixels},
    {"tintmask",
     [](int x, int y, int) { DrawScaledTintMask(0, x, y, 0, 0, kScale, kScale, kSprite, kSprite, 0, 0, 0); },
     PEER_SCALED, kScaledPixels},
    {"rotated",
     [](int x, int y, int i) {
         DrawRotatedSprite(0, x + 16, y + 16, 16, 16, 0, 0, kSprite, kSprite, i * 7, 0);
     },
     PEER_KEYED, 1},
    {"rotozoom",
     [](int x, int y, int i) {
         DrawRotoZoomSprite(0, x + 16, y + 16, 16, 16, 0, 0, kSprite, kSprite, i * 7, kScale, 0);
     },
     PEER_KEYED, 1},
    {"rectangle", [](int x, int y, int) { DrawRectangle(x, y, kSprite, kSprite, 200, 100, 50, 128); },
     PEER_FILL, 1},
    {"tint", [](int x, int y, int) { DrawTintRectangle(x, y, kSprite, kSprite); }, PEER_FILL, 1},
    {"quad",
     [](int x, int y, int) {
         SetQuad(x, y);
         DrawQuad(quadCorners, 0x40C86432);
     },
     PEER_FILL, 1},
    {"texturedquad",
     [](int x, int y, int) {
         SetQuad(x, y);
         DrawTexturedQuad(quadCorners, 0);
     },
     PEER_KEYED, 1},
};

// SDL's return value: 0, or -1 for a combination it cannot blit.
int PeerDraw(const SpriteScene &s, PeerKind kind, int i) {
    SDL_Rect dst = {s.x[i], s.y[i], kSprite, kSprite};
    switch (kind) {
        case PEER_KEYED: return SDL_BlitSurface(s.keyed, nullptr, s.screen, &dst);
        case PEER_BLENDED: return SDL_BlitSurface(s.blended, nullptr, s.screen, &dst);
        case PEER_ADDITIVE: return SDL_BlitSurface(s.additive, nullptr, s.screen, &dst);
        case PEER_SCALED:
            dst.w = dst.h = kScaledSize;
            return SDL_BlitScaled(s.converted, nullptr, s.screen, &dst);
        case PEER_FILL: return SDL_FillRect(s.screen, &dst, 0x8421);
    }
    return -1;
}

// value and peer: ns per call (or per output pixel) of ours and of SDL2's, alternating batches.
void BM_Sprite(benchmark::State &state, const Primitive *p) {
    SpriteScene &s = Scene();
    if (PeerDraw(s, p->peer, 0) != 0) {
        state.SkipWithError((std::string("SDL2 cannot draw the peer: ") + SDL_GetError()).c_str());
        return;
    }
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        for (int i = 0; i < kPositions; ++i) p->draw(s.x[i], s.y[i], i);
        benchmark::ClobberMemory();
        timer.StartPeer();
        for (int i = 0; i < kPositions; ++i) PeerDraw(s, p->peer, i);
        benchmark::ClobberMemory();
        timer.Stop();
    }
    timer.ReportTimePerUnit(state, double(kPositions) * p->pixels, 1e9);
}

const int registered = [] {
    for (const Primitive &p : kPrimitives)
        benchmark::RegisterBenchmark((std::string("BM_Sprite/") + p.name).c_str(), BM_Sprite, &p);
    return 0;
}();

} // namespace
