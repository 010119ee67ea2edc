// Every sprite primitive on a 32 x 32 sprite at 256 places, each beside what a competent user of another
// library would configure for the same picture, drawn onto a 424 x 240 16-bit screen in the same run
// (ours and the peer alternate batch by batch):
// - SDL2 surfaces: the 8-bit colour-keyed blit, and the sprite converted once to the screen's format
//   with its colour key RLE-encoded (SDL_RLEACCEL; RGB565, as SDL2 has no RLE for RGBA5551), on a
//   sprite with holes and on a solid one;
//   SDL_BlitScaled for what SDL2 cannot do from an 8-bit surface;
// - pixman: the sprite as premultiplied ARGB32 onto an r5g6b5 screen: nearest-neighbour scale and
//   affine transform (both with the nearest filter), OVER, ADD and DIFFERENCE through a constant mask,
//   OVER fills;
// - SDL2_gfx rotozoomSurface (unsmoothed), then the blit of the surface it makes;
// - SDL2's software renderer on the screen surface: SDL_RenderCopyEx, SDL_RenderGeometry (flat and
//   textured) and blended SDL_RenderFillRect, flushed after each batch.
#include "bench/bench_report.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"

#include <SDL.h>
#include <SDL2_rotozoom.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
namespace {

constexpr int kSprite = 32;
constexpr int kPositions = 256;
constexpr int kScale = 700;                             // 512 = 1.0
constexpr int kScaledSize = kSprite * kScale * 4 >> 11; // what DrawScaledSprite covers, each way
constexpr int kScaledPixels = kScaledSize * kScaledSize;
constexpr int kScreenW = 424, kScreenH = 240, kLine = 432;
constexpr int kBox = 64;             // the box a turned and scaled sprite is drawn in by the peers
constexpr uint16_t kKey565 = 0x0001; // a near-black that no colour of the sprites' palette maps to
constexpr int kUncached = 2;         // the sheet with holes again, in a surface no loader announced

enum SheetKind { HOLEY, SOLID, SHEET_COUNT };

struct SpriteScene {
    SDL_Surface *keyed[SHEET_COUNT] = {}; // 8-bit, colour key 0
    SDL_Surface *rle[SHEET_COUNT] = {};   // RGB565, colour key, RLE
    SDL_Surface *argb[SHEET_COUNT] = {};  // ARGB8888, transparent where the index is 0
    SDL_Surface *blended = nullptr;       // 8-bit, colour key 0, alpha mod 128, blend
    SDL_Surface *screen = nullptr;        // RGBA5551, the frame's format
    SDL_Surface *screen565 = nullptr;     // RGB565: SDL2 has no fast or RLE blits for RGBA5551
    SDL_Surface *converted = nullptr;     // the sprite in the screen's format, blended by its alpha bit
    SDL_Surface *additive = nullptr;      // the same, alpha mod 128, add
    SDL_Renderer *renderer = nullptr;     // software renderer on `screen`
    SDL_Texture *texture = nullptr;       // the holey sprite, blended
    pixman_image_t *pixDst = nullptr;     // r5g6b5 screen
    pixman_image_t *pixSrc = nullptr;     // the holey sprite, a8r8g8b8 (premultiplied: alpha is 0 or 255)
    pixman_image_t *pixTurned = nullptr;  // the same pixels, given a transform per call
    pixman_image_t *pixHalf = nullptr;    // solid mask, alpha 128
    std::vector<uint16_t> pixPixels;
    pixman_transform_t turn[kPositions];
    int x[kPositions];
    int y[kPositions];

    SpriteScene() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
        SetScreenRenderSize(kScreenW, kLine);
        std::mt19937 rng(1);
        // The same sprites in our store and in SDL surfaces: a round figure with transparent corners, with
        // a few holes as game sprites are drawn, and without.
        ClearGraphicsData();
        for (int k = 0; k < SHEET_COUNT; ++k) {
            GraphicsSurface &s = gfxSurface[k];
            std::strcpy(s.name, k == HOLEY ? "holey" : "solid");
            s.width = s.height = kSprite;
            s.widthShift = 5;
            s.dataPosition = k * kSprite * kSprite;
            for (int i = 0; i < kSprite * kSprite; ++i) {
                const int dx = i % kSprite - 16, dy = i / kSprite - 16;
                const bool inside = dx * dx + dy * dy < 15 * 15 && (k == SOLID || rng() % 16 != 0);
                graphicData[s.dataPosition + i] = inside ? uint8_t(1 + rng() % 255) : 0;
            }
        }
        // as a loader would, so the blits may keep converted copies of them
        for (int k = 0; k < SHEET_COUNT; ++k) SheetPixelsWritten(k);
        gfxSurface[kUncached] = gfxSurface[HOLEY];
        gfxSurface[kUncached].dataPosition = kUncached * kSprite * kSprite;
        std::memcpy(graphicData + kUncached * kSprite * kSprite, graphicData, kSprite * kSprite);
        gfxDataPosition = (kUncached + 1) * kSprite * kSprite;
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255};
            gfxPalette16_Data[0][i] = uint16_t(((colours[i].r >> 3) << 11) | ((colours[i].g >> 3) << 6) |
                                               ((colours[i].b >> 3) << 1) | 1);
        }
        PaletteEntriesWritten(0, 0, PALETTE_SIZE);
        screen = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 16, SDL_PIXELFORMAT_RGBA5551);
        screen565 = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 16, SDL_PIXELFORMAT_RGB565);
        for (int k = 0; k < SHEET_COUNT; ++k) {
            keyed[k] = MakeSurface(colours, k, SDL_BLENDMODE_NONE);
            // SDL2 refuses RLE for RGBA5551 (it has no same-format path for it; its generic blit takes 5 us
            // for this sprite), so its users draw RGB565 screens: the sprite in RGB565 with a colour no pixel
            // has as the key.
            rle[k] = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 16, SDL_PIXELFORMAT_RGB565);
            argb[k] = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 32, SDL_PIXELFORMAT_ARGB8888);
            for (int row = 0; row < kSprite; ++row) {
                for (int col = 0; col < kSprite; ++col) {
                    const uint8_t index = graphicData[k * kSprite * kSprite + row * kSprite + col];
                    const SDL_Color &c = colours[index];
                    reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(rle[k]->pixels) +
                                                 row * rle[k]->pitch)[col] =
                        index ? uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3) : kKey565;
                    reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(argb[k]->pixels) +
                                                 row * argb[k]->pitch)[col] =
                        index ? 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b : 0;
                }
            }
            SDL_SetColorKey(rle[k], SDL_TRUE, kKey565);
            SDL_SetSurfaceRLE(rle[k], 1);
        }
        blended = MakeSurface(colours, HOLEY, SDL_BLENDMODE_BLEND);
        converted = SDL_ConvertSurface(keyed[HOLEY], screen->format, 0);
        additive = SDL_ConvertSurface(keyed[HOLEY], screen->format, 0);
        SDL_SetSurfaceAlphaMod(additive, 128);
        SDL_SetSurfaceBlendMode(additive, SDL_BLENDMODE_ADD);

        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        renderer = SDL_CreateSoftwareRenderer(screen);
        texture = renderer ? SDL_CreateTextureFromSurface(renderer, argb[HOLEY]) : nullptr;
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);

        pixPixels.assign(size_t(kScreenW) * kScreenH, 0);
        pixDst = pixman_image_create_bits(PIXMAN_r5g6b5, kScreenW, kScreenH,
                                          reinterpret_cast<uint32_t *>(pixPixels.data()), kScreenW * 2);
        pixSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite,
                                          static_cast<uint32_t *>(argb[HOLEY]->pixels), argb[HOLEY]->pitch);
        pixTurned =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite,
                                     static_cast<uint32_t *>(argb[HOLEY]->pixels), argb[HOLEY]->pitch);
        pixman_image_set_filter(pixTurned, PIXMAN_FILTER_NEAREST, nullptr, 0);
        const pixman_color_t half = {0, 0, 0, 0x8080};
        pixHalf = pixman_image_create_solid_fill(&half);

        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        for (int i = 0; i < kPositions; ++i) {
            x[i] = int(rng() % (kScreenW - kBox));
            y[i] = int(rng() % (kScreenH - kBox));
            // The peers' turn for place i: the angle ours gets (i * 7 of 512 per turn), scale 700/512, the
            // sprite's centre at the centre of the box. The transform maps box pixels to sprite pixels.
            const double a = i * 7 * 2 * M_PI / 512, s = kScale / 512.0;
            pixman_f_transform_t f;
            pixman_f_transform_init_translate(&f, -kBox / 2.0, -kBox / 2.0);
            pixman_f_transform_rotate(&f, nullptr, std::cos(-a), std::sin(-a));
            pixman_f_transform_scale(&f, nullptr, 1 / s, 1 / s);
            pixman_f_transform_translate(&f, nullptr, kSprite / 2.0, kSprite / 2.0);
            pixman_transform_from_pixman_f_transform(&turn[i], &f);
        }
    }

    static SDL_Surface *MakeSurface(const SDL_Color *colours, int sheet, SDL_BlendMode mode) {
        SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
        SDL_SetColorKey(surface, SDL_TRUE, 0);
        if (mode != SDL_BLENDMODE_NONE) {
            SDL_SetSurfaceAlphaMod(surface, 128);
            SDL_SetSurfaceBlendMode(surface, mode);
        }
        for (int row = 0; row < kSprite; ++row)
            std::memcpy(static_cast<uint8_t *>(surface->pixels) + row * surface->pitch,
                        graphicData + sheet * kSprite * kSprite + row * kSprite, kSprite);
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

enum PeerKind {
    PEER_KEYED,        // SDL_BlitSurface, 8-bit colour key
    PEER_RLE_HOLEY,    // SDL_BlitSurface, screen format, RLE colour key, sprite with holes
    PEER_RLE_SOLID,    // the same, solid sprite
    PEER_BLENDED,      // SDL_BlitSurface, 8-bit, blend, alpha mod 128
    PEER_ADDITIVE,     // SDL_BlitSurface, screen format, add, alpha mod 128
    PEER_SCALED,       // SDL_BlitScaled
    PEER_FILL,         // SDL_FillRect
    PEER_PIX_OVER,     // pixman OVER, mask 128
    PEER_PIX_ADD,      // pixman ADD, mask 128
    PEER_PIX_DIFF,     // pixman DIFFERENCE, mask 128
    PEER_PIX_SCALE,    // pixman nearest scale, OVER
    PEER_PIX_AFFINE,   // pixman nearest affine (turn and scale), OVER
    PEER_PIX_FILL,     // pixman OVER fill, alpha 128
    PEER_GFX_ROTOZOOM, // SDL2_gfx rotozoomSurface, then its blit
    PEER_SDL_COPYEX,   // SDL_RenderCopyEx, turned
    PEER_SDL_GEOMETRY, // SDL_RenderGeometry, flat, alpha 128
    PEER_SDL_GEOMETRY_TEXTURED,
    PEER_SDL_FILLRECT, // SDL_RenderFillRect, blended, alpha 128
};

struct Primitive {
    const char *name;
    void (*draw)(int x, int y, int i);
    PeerKind peer;
    int pixels; // the unit: 1 for a figure per call, else per output pixel
};

void Plain(int x, int y, int) {
    DrawSprite(x, y, kSprite, kSprite, 0, 0, HOLEY);
}
// The blit without its cache, and the blit that finds its copy stale every time (a colour it uses was
// written since): beside the cached one, what a draw costs the first time.
void PlainUncached(int x, int y, int) {
    DrawSprite(x, y, kSprite, kSprite, 0, 0, kUncached);
}
void PlainMiss(int x, int y, int) {
    PaletteEntriesWritten(0, 0, PALETTE_SIZE);
    DrawSprite(x, y, kSprite, kSprite, 0, 0, HOLEY);
}
void PlainSolid(int x, int y, int) {
    DrawSprite(x, y, kSprite, kSprite, 0, 0, SOLID);
}
void Alpha(int x, int y, int) {
    DrawAlphaBlendedSprite(x, y, kSprite, kSprite, 0, 0, 128, 0);
}
void Half(int x, int y, int) {
    DrawBlendedSprite(x, y, kSprite, kSprite, 0, 0, 0);
}
void Additive(int x, int y, int) {
    DrawAdditiveBlendedSprite(x, y, kSprite, kSprite, 0, 0, 128, 0);
}
void Subtractive(int x, int y, int) {
    DrawSubtractiveBlendedSprite(x, y, kSprite, kSprite, 0, 0, 128, 0);
}
void Scaled(int x, int y, int) {
    DrawScaledSprite(0, x, y, 0, 0, kScale, kScale, kSprite, kSprite, 0, 0, 0);
}
void TintMask(int x, int y, int) {
    DrawScaledTintMask(0, x, y, 0, 0, kScale, kScale, kSprite, kSprite, 0, 0, 0);
}
void Rotated(int x, int y, int i) {
    DrawRotatedSprite(0, x + kBox / 2, y + kBox / 2, 16, 16, 0, 0, kSprite, kSprite, i * 7, 0);
}
void RotoZoom(int x, int y, int i) {
    DrawRotoZoomSprite(0, x + kBox / 2, y + kBox / 2, 16, 16, 0, 0, kSprite, kSprite, i * 7, kScale, 0);
}
void Rectangle(int x, int y, int) {
    DrawRectangle(x, y, kSprite, kSprite, 200, 100, 50, 128);
}
void Tint(int x, int y, int) {
    DrawTintRectangle(x, y, kSprite, kSprite);
}
void Quad(int x, int y, int) {
    SetQuad(x, y);
    DrawQuad(quadCorners, 0x40C86432);
}
void TexturedQuad(int x, int y, int) {
    SetQuad(x, y);
    DrawTexturedQuad(quadCorners, 0);
}

const Primitive kPrimitives[] = {
    {"plain", Plain, PEER_KEYED, 1},
    {"plain-rle-holey", Plain, PEER_RLE_HOLEY, 1},
    {"plain-rle-solid", PlainSolid, PEER_RLE_SOLID, 1},
    {"plain-uncached", PlainUncached, PEER_RLE_HOLEY, 1},
    {"plain-cache-miss", PlainMiss, PEER_RLE_HOLEY, 1},
    {"mirrored", [](int x, int y, int) { DrawSpriteFlipped(x, y, kSprite, kSprite, 0, 0, 3, 0); }, PEER_KEYED,
     1},
    {"half", Half, PEER_PIX_OVER, 1},
    {"alpha", Alpha, PEER_BLENDED, 1},
    {"alpha-pixman", Alpha, PEER_PIX_OVER, 1},
    {"additive", Additive, PEER_ADDITIVE, 1},
    {"additive-pixman", Additive, PEER_PIX_ADD, 1},
    {"subtractive", Subtractive, PEER_PIX_DIFF, 1},
    {"scaled", Scaled, PEER_SCALED, kScaledPixels},
    {"scaled-pixman", Scaled, PEER_PIX_SCALE, kScaledPixels},
    {"tintmask", TintMask, PEER_SCALED, kScaledPixels},
    {"rotated", Rotated, PEER_SDL_COPYEX, 1},
    {"rotozoom-gfx", RotoZoom, PEER_GFX_ROTOZOOM, 1},
    {"rotozoom-pixman", RotoZoom, PEER_PIX_AFFINE, 1},
    {"rectangle", Rectangle, PEER_SDL_FILLRECT, 1},
    {"rectangle-pixman", Rectangle, PEER_PIX_FILL, 1},
    {"tint", Tint, PEER_FILL, 1},
    {"quad", Quad, PEER_SDL_GEOMETRY, 1},
    {"texturedquad", TexturedQuad, PEER_SDL_GEOMETRY_TEXTURED, 1},
};

int PixmanComposite(const SpriteScene &s, pixman_op_t op, pixman_image_t *mask, int i) {
    pixman_image_composite32(op, s.pixSrc, mask, s.pixDst, 0, 0, 0, 0, s.x[i], s.y[i], kSprite, kSprite);
    return 0;
}

// 0, or -1 for a combination the peer cannot draw.
int PeerDraw(SpriteScene &s, PeerKind kind, int i) {
    SDL_Rect dst = {s.x[i], s.y[i], kSprite, kSprite};
    switch (kind) {
        case PEER_KEYED: return SDL_BlitSurface(s.keyed[HOLEY], nullptr, s.screen, &dst);
        case PEER_RLE_HOLEY:
        case PEER_RLE_SOLID: {
            SDL_Surface *sprite = s.rle[kind == PEER_RLE_HOLEY ? HOLEY : SOLID];
            int result = SDL_BlitSurface(sprite, nullptr, s.screen565, &dst);
            return result == 0 && !(sprite->flags & SDL_RLEACCEL) ? -1 : result; // measured only as RLE
        }
        case PEER_BLENDED: return SDL_BlitSurface(s.blended, nullptr, s.screen, &dst);
        case PEER_ADDITIVE: return SDL_BlitSurface(s.additive, nullptr, s.screen, &dst);
        case PEER_SCALED:
            dst.w = dst.h = kScaledSize;
            return SDL_BlitScaled(s.converted, nullptr, s.screen, &dst);
        case PEER_FILL: return SDL_FillRect(s.screen, &dst, 0x8421);
        case PEER_PIX_OVER: return PixmanComposite(s, PIXMAN_OP_OVER, s.pixHalf, i);
        case PEER_PIX_ADD: return PixmanComposite(s, PIXMAN_OP_ADD, s.pixHalf, i);
        case PEER_PIX_DIFF: return PixmanComposite(s, PIXMAN_OP_DIFFERENCE, s.pixHalf, i);
        case PEER_PIX_SCALE: {
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed(512.0 / kScale),
                                        pixman_double_to_fixed(512.0 / kScale));
            pixman_image_set_transform(s.pixTurned, &t);
            pixman_image_composite32(PIXMAN_OP_OVER, s.pixTurned, nullptr, s.pixDst, 0, 0, 0, 0, s.x[i],
                                     s.y[i], kScaledSize, kScaledSize);
            return 0;
        }
        case PEER_PIX_AFFINE:
            pixman_image_set_transform(s.pixTurned, &s.turn[i]);
            pixman_image_composite32(PIXMAN_OP_OVER, s.pixTurned, nullptr, s.pixDst, 0, 0, 0, 0, s.x[i],
                                     s.y[i], kBox, kBox);
            return 0;
        case PEER_PIX_FILL: {
            const pixman_color_t c = {0x6464, 0x3232, 0x1919, 0x8080}; // premultiplied (200, 100, 50) at 128
            const pixman_rectangle16_t r = {int16_t(s.x[i]), int16_t(s.y[i]), kSprite, kSprite};
            return pixman_image_fill_rectangles(PIXMAN_OP_OVER, s.pixDst, &c, 1, &r) ? 0 : -1;
        }
        case PEER_GFX_ROTOZOOM: {
            SDL_Surface *turned =
                rotozoomSurface(s.argb[HOLEY], i * 7 * 360.0 / 512, kScale / 512.0, SMOOTHING_OFF);
            if (!turned) return -1;
            SDL_Rect at = {s.x[i] + (kBox - turned->w) / 2, s.y[i] + (kBox - turned->h) / 2, turned->w,
                           turned->h};
            int result = SDL_BlitSurface(turned, nullptr, s.screen, &at);
            SDL_FreeSurface(turned);
            return result;
        }
        case PEER_SDL_COPYEX: {
            const SDL_Rect at = {s.x[i] + (kBox - kSprite) / 2, s.y[i] + (kBox - kSprite) / 2, kSprite,
                                 kSprite};
            return s.texture ? SDL_RenderCopyEx(s.renderer, s.texture, nullptr, &at, i * 7 * 360.0 / 512,
                                                nullptr, SDL_FLIP_NONE)
                             : -1;
        }
        case PEER_SDL_GEOMETRY:
        case PEER_SDL_GEOMETRY_TEXTURED: {
            const bool textured = kind == PEER_SDL_GEOMETRY_TEXTURED;
            const SDL_Color c = textured ? SDL_Color{255, 255, 255, 255} : SDL_Color{200, 100, 50, 128};
            const float x0 = float(s.x[i]), y0 = float(s.y[i]), x1 = x0 + kSprite, y1 = y0 + kSprite;
            const SDL_Vertex v[4] = {
                {{x0, y0}, c, {0, 0}}, {{x1, y0}, c, {1, 0}}, {{x1, y1}, c, {1, 1}}, {{x0, y1}, c, {0, 1}}};
            static const int indices[6] = {0, 1, 2, 0, 2, 3};
            if (!textured) SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
            return s.renderer
                       ? SDL_RenderGeometry(s.renderer, textured ? s.texture : nullptr, v, 4, indices, 6)
                       : -1;
        }
        case PEER_SDL_FILLRECT:
            if (!s.renderer) return -1;
            SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(s.renderer, 200, 100, 50, 128);
            return SDL_RenderFillRect(s.renderer, &dst);
    }
    return -1;
}

// The software renderer queues its commands; they are drawn by the flush, which is timed with them.
void PeerFlush(SpriteScene &s, PeerKind kind) {
    if (kind == PEER_SDL_COPYEX || kind == PEER_SDL_GEOMETRY || kind == PEER_SDL_GEOMETRY_TEXTURED ||
        kind == PEER_SDL_FILLRECT)
        SDL_RenderFlush(s.renderer);
}

// value and peer: ns per call (or per output pixel) of ours and of the peer's, alternating batches.
void BM_Sprite(benchmark::State &state, const Primitive *p) {
    SpriteScene &s = Scene();
    if (PeerDraw(s, p->peer, 0) != 0) {
        state.SkipWithError((std::string("the peer cannot draw this: ") + SDL_GetError()).c_str());
        return;
    }
    PeerFlush(s, p->peer);
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        for (int i = 0; i < kPositions; ++i) p->draw(s.x[i], s.y[i], i);
        benchmark::ClobberMemory();
        timer.StartPeer();
        for (int i = 0; i < kPositions; ++i) PeerDraw(s, p->peer, i);
        PeerFlush(s, p->peer);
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
