// Sprite blits with their blends, rectangles, and the scaled, rotated and roto-zoomed samplers.
#include "engine/render/soft/palette_rows_internal.h"
#include "engine/render/soft/sprite_cache_internal.h"

#include "engine/math/maths.h" // for SinValue512 and CosValue512

#if defined(PALETTE_ROWS_SSE2)
#include <tmmintrin.h>
#endif

static inline int64_t SurfaceOffset(const GraphicsSurface &s, int64_t sx, int64_t sy, bool shifted) {
    return s.dataPosition + sx + (shifted ? (sy << (s.widthShift & 31)) : sy * s.width);
}

PALETTE_ROW_INLINE const uint8_t *CheckedRect(int32_t surface, int64_t sprX, int64_t sprY, int32_t width,
                                              int32_t height, bool shifted) {
    if (surface < 0 || surface >= SURFACE_COUNT || width <= 0 || height <= 0 || sprX < 0 || sprY < 0)
        return nullptr;
    // No rectangle inside the store starts this far in; the limit also keeps the offsets below from
    // overflowing for any sheet position a clipped script argument gives.
    if (sprX + width > GRAPHIC_DATA_SIZE || sprY + height > GRAPHIC_DATA_SIZE) return nullptr;
    const GraphicsSurface &s = gfxSurface[surface];
    if (s.dataPosition < 0 || s.width < 0) return nullptr;
    int64_t first = SurfaceOffset(s, sprX, sprY, shifted);
    int64_t last = SurfaceOffset(s, (int64_t)sprX + width - 1, (int64_t)sprY + height - 1, shifted);
    if (first < 0 || last >= GRAPHIC_DATA_SIZE) return nullptr;
    return graphicData + first;
}

const uint8_t *SheetRect(int32_t surface, int64_t sprX, int64_t sprY, int32_t width, int32_t height) {
    return CheckedRect(surface, sprX, sprY, width, height, false);
}

const uint8_t *SheetRectShifted(int32_t surface, int64_t sprX, int64_t sprY, int32_t width, int32_t height) {
    const uint8_t *p = CheckedRect(surface, sprX, sprY, width, height, true);
    return p ? graphicData + gfxSurface[surface].dataPosition : nullptr;
}

// The byte-shuffle paths (the alpha blend's table lookups, the scaled blits' column windows): on x86
// they need SSSE3, checked when the program runs, and are compiled for it alone; NEON's table
// lookups are always there.
#if defined(PALETTE_ROWS_SSE2)
static bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
static inline bool HasByteShuffles() {
    return HasSsse3();
}
#define SHUFFLE_TARGET __attribute__((target("ssse3")))
#elif defined(PALETTE_ROWS_NEON)
static inline bool HasByteShuffles() {
    return true;
}
#define SHUFFLE_TARGET
#endif

// ---- the blit family ----

// The visible part of a screen rectangle: its first line and column, size, and how many lines and
// columns of the unclipped rectangle were cut at the top and on the left. Positions and sizes come
// from scripts, so the clip works in 64 bits: the sums of 32-bit arguments cannot wrap round into a
// large visible size.
struct BlitClip {
    int32_t x, y, w, h;
    int64_t skipX, skipY;
};

PALETTE_ROW_INLINE bool ClipBlit(int32_t xpos, int32_t ypos, int32_t width, int32_t height, BlitClip *c) {
    int64_t x = xpos, y = ypos, w = width, h = height;
    if (y + h > SCREEN_YSIZE) h = SCREEN_YSIZE - y;
    c->skipY = 0;
    if (y < 0) {
        h += y;
        c->skipY = -y;
        y = 0;
    }
    if (x + w > GFX_LINESIZE) w = GFX_LINESIZE - x;
    c->skipX = 0;
    if (x < 0) {
        w += x;
        c->skipX = -x;
        x = 0;
    }
    if (w <= 0 || h <= 0) return false;
    // Now 0 <= x, x + w <= GFX_LINESIZE, 0 <= y and y + h <= 240.
    c->x = (int32_t)x;
    c->y = (int32_t)y;
    c->w = (int32_t)w;
    c->h = (int32_t)h;
    return true;
}

enum BlitInk { INK_HALF, INK_ALPHA, INK_ADD, INK_SUB };

// One routine for every straight blit: the ink is a template argument, so each inner loop is its
// own specialised copy with the palette row and blend rows hoisted out of it.
template <int INK>
PALETTE_ROW_INLINE void BlitLines(const BlitClip &c, const uint8_t *src, int32_t srcStride, int32_t alpha) {
    const uint16_t *srcTable = blendLookupTable + alpha * 32;
    const uint16_t *dstTable = blendLookupTable + (255 - alpha) * 32;
    const uint16_t *subTable = subtractiveLookupTable + alpha * 32;
    uint16_t *dst = frameBuffer + c.y * GFX_LINESIZE + c.x;
    const uint16_t *pal = gfxPalette16;
    for (int32_t j = 0; j < c.h; ++j) {
        pal = LinePalette(c.y + j);
        if (INK == INK_HALF) {
            // The 50 % mix is cheaper than a mispredicted branch, and a sprite's transparent pixels
            // come in no order a branch predictor learns: every pixel is mixed and the old one kept
            // where the index is 0. The table blends cost more than the branch.
            for (int32_t i = 0; i < c.w; ++i) {
                const uint8_t index = src[i];
                const uint16_t colour = pal[index], old = dst[i];
                const uint16_t mixed = (uint16_t)(((colour >> 1) & 0x7BDE) + ((old >> 1) & 0x7BDE));
                dst[i] = index ? mixed : old;
            }
        } else {
            for (int32_t i = 0; i < c.w; ++i) {
                uint8_t index = src[i];
                if (!index) continue;
                uint16_t colour = pal[index];
                switch (INK) {
                    case INK_ALPHA: dst[i] = BlendAlpha(colour, dst[i], srcTable, dstTable); break;
                    case INK_ADD: dst[i] = BlendAdditive(colour, dst[i], srcTable); break;
                    case INK_SUB: dst[i] = BlendSubtractive(colour, dst[i], subTable); break;
                    default: break; // INK_HALF takes the loop above
                }
            }
        }
        dst += GFX_LINESIZE;
        src += srcStride;
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}

// ---- the source terms of the additive and alpha blits ----

// Both blends start from B[a][c] of each source channel (the additive one adds it to the frame's
// channel and caps it at 31, the alpha one adds B[255 - a][c] of the frame's channel). The three table
// terms of a colour depend only on the colour and the alpha, so for one palette bank they are looked up
// once into a table of 256 packed colours (red term in bits 15-11, green 10-6, blue 5-1).
// The table is kept with a copy of the bank it was made from and remade whenever the bank's colours
// or the alpha differ, so a palette written by any means never leaves it stale. 1 KB.
static uint16_t sourceTerms[PALETTE_SIZE];
static uint16_t sourceTermsBank[PALETTE_SIZE];
static int32_t sourceTermsAlpha = -1;

static const uint16_t *SourceTerms(const uint16_t *pal, int32_t alpha) {
    if (alpha == sourceTermsAlpha && memcmp(pal, sourceTermsBank, sizeof(sourceTermsBank)) == 0)
        return sourceTerms;
    const uint16_t *t = blendLookupTable + alpha * 32;
    for (int32_t i = 0; i < PALETTE_SIZE; ++i) {
        const uint16_t c = pal[i];
        sourceTerms[i] =
            (uint16_t)((t[(c >> 11) & 31] << 11) | (t[(c >> 6) & 31] << 6) | (t[(c >> 1) & 31] << 1));
    }
    memcpy(sourceTermsBank, pal, sizeof(sourceTermsBank));
    sourceTermsAlpha = alpha;
    return sourceTerms;
}

// Eight pixels: each 5-bit field of the frame plus the field of the terms, capped at 31; the pixel is
// kept where the index is 0. A field moved to the top of its 16-bit lane overflows exactly when the sum
// passes 31, so the saturating add caps it.
#if defined(PALETTE_ROWS_SSE2)
PALETTE_ROW_INLINE void AdditiveGroup8(uint16_t *dst, const uint8_t *src, const uint16_t *terms) {
    const __m128i clear = _mm_cmpeq_epi8(_mm_loadl_epi64((const __m128i *)src), _mm_setzero_si128());
    if ((_mm_movemask_epi8(clear) & 0xFF) == 0xFF) return;
    const __m128i add = PaletteColours8<false>(src, terms);
    const __m128i old = _mm_loadu_si128((const __m128i *)dst);
    const __m128i top = _mm_set1_epi16((short)0xF800);
    const __m128i r = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(old, top), _mm_and_si128(add, top)), top);
    const __m128i g = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(_mm_slli_epi16(old, 5), top),
                                                   _mm_and_si128(_mm_slli_epi16(add, 5), top)),
                                    top);
    const __m128i b = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(_mm_slli_epi16(old, 10), top),
                                                   _mm_and_si128(_mm_slli_epi16(add, 10), top)),
                                    top);
    const __m128i mixed = _mm_or_si128(r, _mm_or_si128(_mm_srli_epi16(g, 5), _mm_srli_epi16(b, 10)));
    MergePixels8(dst, mixed, _mm_unpacklo_epi8(clear, clear));
}
#elif defined(PALETTE_ROWS_NEON)
PALETTE_ROW_INLINE void AdditiveGroup8(uint16_t *dst, const uint8_t *src, const uint16_t *terms) {
    const uint8x8_t clear = vceq_u8(vld1_u8(src), vdup_n_u8(0));
    if (AllSet8(clear)) return;
    const uint16x8_t add = PaletteColours8<false>(src, terms);
    const uint16x8_t old = vld1q_u16(dst);
    const uint16x8_t top = vdupq_n_u16(0xF800);
    const uint16x8_t r = vqaddq_u16(vandq_u16(old, top), vandq_u16(add, top));
    const uint16x8_t g = vqaddq_u16(vandq_u16(vshlq_n_u16(old, 5), top), vandq_u16(vshlq_n_u16(add, 5), top));
    const uint16x8_t b =
        vqaddq_u16(vandq_u16(vshlq_n_u16(old, 10), top), vandq_u16(vshlq_n_u16(add, 10), top));
    // Shifting right and inserting keeps the top field of the destination: green goes in under red
    // (its low bits are overwritten next), then blue under green, masked so that bit 0 stays clear.
    const uint16x8_t mixed = vsriq_n_u16(vsriq_n_u16(r, g, 5), vandq_u16(b, top), 10);
    MergePixels8(dst, mixed, Widen8(clear));
}
#endif

// The portable row: the same sum and cap per pixel.
PALETTE_ROW_INLINE void AdditiveRow(uint16_t *dst, const uint8_t *src, int32_t n, const uint16_t *terms) {
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t index = src[i];
        if (!index) continue;
        const uint16_t add = terms[index], old = dst[i];
        int32_t r = ((old >> 11) & 31) + ((add >> 11) & 31);
        int32_t g = ((old >> 6) & 31) + ((add >> 6) & 31);
        int32_t b = ((old >> 1) & 31) + ((add >> 1) & 31);
        dst[i] = (uint16_t)(((r > 31 ? 31 : r) << 11) | ((g > 31 ? 31 : g) << 6) | ((b > 31 ? 31 : b) << 1));
    }
}

static void AdditiveLines(const BlitClip &c, const uint8_t *src, int32_t srcStride, int32_t alpha) {
    uint16_t *dst = frameBuffer + c.y * GFX_LINESIZE + c.x;
    const uint16_t *pal = gfxPalette16, *termsPal = nullptr, *terms = nullptr;
    for (int32_t j = 0; j < c.h; ++j, dst += GFX_LINESIZE, src += srcStride) {
        pal = LinePalette(c.y + j);
        // nothing writes the palette during the call, so the terms only change with the line's bank
        if (pal != termsPal) {
            terms = SourceTerms(pal, alpha);
            termsPal = pal;
        }
        int32_t i = 0;
#if defined(PALETTE_ROWS_VECTOR)
        for (; i + 8 <= c.w; i += 8) AdditiveGroup8(dst + i, src + i, terms);
#endif
        AdditiveRow(dst + i, src + i, c.w - i, terms);
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}

// ---- the alpha blend of frame pixels ----

// The frame's terms B[255 - a][c] of eight pixels come from byte-table lookups: the row B[k][0..31]
// as 32 bytes, and each 5-bit field of a pixel a byte index into it.
#if defined(PALETTE_ROWS_SSE2)
// B[k][0..31] as bytes, in two halves for the 16-entry byte shuffle.
struct FrameTermTable {
    __m128i low, high;
};

static FrameTermTable FrameTerms(int32_t k) {
    alignas(16) uint8_t bytes[32];
    for (int32_t i = 0; i < 32; ++i) bytes[i] = (uint8_t)blendLookupTable[k * 32 + i];
    return {_mm_load_si128((const __m128i *)bytes), _mm_load_si128((const __m128i *)(bytes + 16))};
}

// B[k][c] of each 5-bit field of eight frame pixels, packed back into colours (bit 0 clear): the fields
// become bytes, and each byte picks its table entry with two 16-entry shuffles.
SHUFFLE_TARGET static inline __m128i FrameTerms8(__m128i old, const FrameTermTable &t) {
    const __m128i field = _mm_set1_epi16(31), zero = _mm_setzero_si128();
    const __m128i rg =
        _mm_packus_epi16(_mm_srli_epi16(old, 11), _mm_and_si128(_mm_srli_epi16(old, 6), field));
    const __m128i bb = _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(old, 1), field), zero);
    const __m128i fifteen = _mm_set1_epi8(15);
    const __m128i rgHigh = _mm_cmpgt_epi8(rg, fifteen), bbHigh = _mm_cmpgt_epi8(bb, fifteen);
    const __m128i rgTerm = _mm_or_si128(_mm_and_si128(rgHigh, _mm_shuffle_epi8(t.high, rg)),
                                        _mm_andnot_si128(rgHigh, _mm_shuffle_epi8(t.low, rg)));
    const __m128i bbTerm = _mm_or_si128(_mm_and_si128(bbHigh, _mm_shuffle_epi8(t.high, bb)),
                                        _mm_andnot_si128(bbHigh, _mm_shuffle_epi8(t.low, bb)));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_unpacklo_epi8(rgTerm, zero), 11),
                                     _mm_slli_epi16(_mm_unpackhi_epi8(rgTerm, zero), 6)),
                        _mm_slli_epi16(_mm_unpacklo_epi8(bbTerm, zero), 1));
}

// Eight pixels of a rectangle: one colour's packed source terms plus the frame's.
SHUFFLE_TARGET static inline void AlphaRowGroup8(uint16_t *dst, uint16_t srcTerms, const FrameTermTable &t) {
    const __m128i old = _mm_loadu_si128((const __m128i *)dst);
    _mm_storeu_si128((__m128i *)dst, _mm_add_epi16(_mm_set1_epi16((short)srcTerms), FrameTerms8(old, t)));
}

// Eight pixels of a sprite: each index's source terms plus the frame's; index 0 keeps the pixel.
SHUFFLE_TARGET static inline void AlphaSpriteGroup8(uint16_t *dst, const uint8_t *src, const uint16_t *terms,
                                                    const FrameTermTable &t) {
    const __m128i clear = _mm_cmpeq_epi8(_mm_loadl_epi64((const __m128i *)src), _mm_setzero_si128());
    if ((_mm_movemask_epi8(clear) & 0xFF) == 0xFF) return;
    const __m128i old = _mm_loadu_si128((const __m128i *)dst);
    const __m128i mixed = _mm_add_epi16(PaletteColours8<false>(src, terms), FrameTerms8(old, t));
    MergePixels8(dst, mixed, _mm_unpacklo_epi8(clear, clear));
}
#elif defined(PALETTE_ROWS_NEON)
// B[k][0..31] as one 32-byte table: two quad registers for arm64's TBL, four doubles for 32-bit ARM's
// VTBL. Both give 0 for an index past the table, which no 5-bit field is.
#if defined(__aarch64__)
typedef uint8x16x2_t FrameTermTable;
#else
typedef uint8x8x4_t FrameTermTable;
#endif

static FrameTermTable FrameTerms(int32_t k) {
    uint8_t bytes[32];
    for (int32_t i = 0; i < 32; ++i) bytes[i] = (uint8_t)blendLookupTable[k * 32 + i];
#if defined(__aarch64__)
    return {{vld1q_u8(bytes), vld1q_u8(bytes + 16)}};
#else
    return {{vld1_u8(bytes), vld1_u8(bytes + 8), vld1_u8(bytes + 16), vld1_u8(bytes + 24)}};
#endif
}

// The table entries of eight byte indices below 32.
PALETTE_ROW_INLINE uint8x8_t FrameTermBytes8(const FrameTermTable &t, uint8x8_t fields) {
#if defined(__aarch64__)
    return vqtbl2_u8(t, fields);
#else
    return vtbl4_u8(t, fields);
#endif
}

// B[k][c] of each 5-bit field of eight frame pixels, packed back into colours (bit 0 clear): each field
// narrowed to a byte picks its entry; blue shifted into place, then green and red inserted above it.
PALETTE_ROW_INLINE uint16x8_t FrameTerms8(uint16x8_t old, const FrameTermTable &t) {
    const uint8x8_t field = vdup_n_u8(31);
    const uint8x8_t r = FrameTermBytes8(t, vshr_n_u8(vshrn_n_u16(old, 8), 3)); // narrowing shifts stop at 8
    const uint8x8_t g = FrameTermBytes8(t, vand_u8(vshrn_n_u16(old, 6), field));
    const uint8x8_t b = FrameTermBytes8(t, vand_u8(vshrn_n_u16(old, 1), field));
    const uint16x8_t blue = vshll_n_u8(b, 1);
    return vsliq_n_u16(vsliq_n_u16(blue, vmovl_u8(g), 6), vmovl_u8(r), 11);
}

// Eight pixels of a rectangle: one colour's packed source terms plus the frame's.
PALETTE_ROW_INLINE void AlphaRowGroup8(uint16_t *dst, uint16_t srcTerms, const FrameTermTable &t) {
    vst1q_u16(dst, vaddq_u16(vdupq_n_u16(srcTerms), FrameTerms8(vld1q_u16(dst), t)));
}

// Eight pixels of a sprite: each index's source terms plus the frame's; index 0 keeps the pixel.
PALETTE_ROW_INLINE void AlphaSpriteGroup8(uint16_t *dst, const uint8_t *src, const uint16_t *terms,
                                          const FrameTermTable &t) {
    const uint8x8_t clear = vceq_u8(vld1_u8(src), vdup_n_u8(0));
    if (AllSet8(clear)) return;
    const uint16x8_t mixed = vaddq_u16(PaletteColours8<false>(src, terms), FrameTerms8(vld1q_u16(dst), t));
    MergePixels8(dst, mixed, Widen8(clear));
}
#endif

#if defined(PALETTE_ROWS_VECTOR)
// n pixels of one row blended with one colour's source terms. B[a][s] + B[255 - a][d] is at most 30, so
// the packed terms add without carrying from field to field.
SHUFFLE_TARGET static void BlendRowAlphaShuffled(uint16_t *dst, int32_t n, uint16_t srcTerms, int32_t alpha) {
    const FrameTermTable t = FrameTerms(255 - alpha);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) AlphaRowGroup8(dst + i, srcTerms, t);
    const uint16_t *dstTable = blendLookupTable + (255 - alpha) * 32;
    for (; i < n; ++i)
        dst[i] = (uint16_t)(srcTerms + ((dstTable[(dst[i] >> 11) & 31] << 11) |
                                        (dstTable[(dst[i] >> 6) & 31] << 6) |
                                        (dstTable[(dst[i] >> 1) & 31] << 1)));
}

// Sprite rows: the source terms come from the bank's table, and pixels of index 0 are kept.
SHUFFLE_TARGET static void AlphaLinesShuffled(const BlitClip &c, const uint8_t *src, int32_t srcStride,
                                              int32_t alpha) {
    const FrameTermTable t = FrameTerms(255 - alpha);
    const uint16_t *dstTable = blendLookupTable + (255 - alpha) * 32;
    uint16_t *dst = frameBuffer + c.y * GFX_LINESIZE + c.x;
    const uint16_t *pal = gfxPalette16, *termsPal = nullptr, *terms = nullptr;
    for (int32_t j = 0; j < c.h; ++j, dst += GFX_LINESIZE, src += srcStride) {
        pal = LinePalette(c.y + j);
        if (pal != termsPal) {
            terms = SourceTerms(pal, alpha);
            termsPal = pal;
        }
        int32_t i = 0;
        for (; i + 8 <= c.w; i += 8) AlphaSpriteGroup8(dst + i, src + i, terms, t);
        for (; i < c.w; ++i) {
            const uint8_t index = src[i];
            if (!index) continue;
            const uint16_t old = dst[i];
            dst[i] = (uint16_t)(terms[index] + ((dstTable[(old >> 11) & 31] << 11) |
                                                (dstTable[(old >> 6) & 31] << 6) |
                                                (dstTable[(old >> 1) & 31] << 1)));
        }
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}
#endif

void BlendRowAlpha(uint16_t *dst, int32_t n, uint16_t colour, int32_t alpha) {
    const uint16_t *srcTable = blendLookupTable + alpha * 32;
#if defined(PALETTE_ROWS_VECTOR)
    if (HasByteShuffles()) {
        const uint16_t srcTerms =
            (uint16_t)((srcTable[(colour >> 11) & 31] << 11) | (srcTable[(colour >> 6) & 31] << 6) |
                       (srcTable[(colour >> 1) & 31] << 1));
        BlendRowAlphaShuffled(dst, n, srcTerms, alpha);
        return;
    }
#endif
    const uint16_t *dstTable = blendLookupTable + (255 - alpha) * 32;
    for (int32_t i = 0; i < n; ++i) dst[i] = BlendAlpha(colour, dst[i], srcTable, dstTable);
}

template <int INK>
static void Blit(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                 int32_t surface, int32_t alpha) {
    BlitClip c;
    if (!ClipBlit(xpos, ypos, width, height, &c)) return;
    const uint8_t *src = SheetRect(surface, sprX + c.skipX, sprY + c.skipY, c.w, c.h);
    if (!src) return;
    if (INK == INK_ADD) {
        AdditiveLines(c, src, gfxSurface[surface].width, alpha);
        return;
    }
#if defined(PALETTE_ROWS_VECTOR)
    if (INK == INK_ALPHA && HasByteShuffles()) {
        AlphaLinesShuffled(c, src, gfxSurface[surface].width, alpha);
        return;
    }
#endif
    BlitLines<INK>(c, src, gfxSurface[surface].width, alpha);
}

// The plain blit is the most used primitive. It draws from the sprite cache where it can; otherwise,
// written out on its own, it keeps more of its state in registers than the shared template does, which
// measured about 7 % faster on 32 x 32 sprites.
void DrawSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                int32_t surface) {
    BlitClip c;
    if (!ClipBlit(xpos, ypos, width, height, &c)) return;
    // The cache converts whole rectangles, so it needs all of this one inside the store.
    const uint8_t *whole = SheetRect(surface, sprX, sprY, width, height);
    if (whole && DrawSpriteFromCache(surface, whole, width, height, 0, c.x, c.y, c.w, c.h, (int32_t)c.skipX,
                                     (int32_t)c.skipY))
        return;
    const uint8_t *src = SheetRect(surface, sprX + c.skipX, sprY + c.skipY, c.w, c.h);
    if (!src) return;
    gfxPalette16 = const_cast<uint16_t *>(PaletteRows<false>(frameBuffer + c.y * GFX_LINESIZE + c.x, src,
                                                             gfxSurface[surface].width, c.w, c.y, c.h));
}

void DrawBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                       int32_t surface) {
    Blit<INK_HALF>(xpos, ypos, width, height, sprX, sprY, surface, 255);
}

void DrawAlphaBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                            int32_t sprY, int32_t alpha, int32_t surface) {
    if (alpha <= 0) return;
    if (alpha >= 255)
        DrawSprite(xpos, ypos, width, height, sprX, sprY, surface);
    else
        Blit<INK_ALPHA>(xpos, ypos, width, height, sprX, sprY, surface, alpha);
}

void DrawAdditiveBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                               int32_t sprY, int32_t alpha, int32_t surface) {
    if (alpha <= 0) return;
    Blit<INK_ADD>(xpos, ypos, width, height, sprX, sprY, surface, alpha > 255 ? 255 : alpha);
}

void DrawSubtractiveBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                                  int32_t sprY, int32_t alpha, int32_t surface) {
    if (alpha <= 0) return;
    Blit<INK_SUB>(xpos, ypos, width, height, sprX, sprY, surface, alpha > 255 ? 255 : alpha);
}

// Mirrored blits read the sheet backwards from the far edge of the unclipped rectangle, so a cut on
// the right removes the sheet's leftmost columns and a cut at the top its bottom lines.
template <bool FLIP_X>
static void BlitMirrored(const BlitClip &c, const uint8_t *sheetTopLeft, int32_t stride, int32_t width,
                         int32_t height, bool flipY) {
    uint16_t *dst = frameBuffer + c.y * GFX_LINESIZE + c.x;
    int64_t firstCol = FLIP_X ? width - 1 - c.skipX : c.skipX;
    int64_t firstRow = flipY ? height - 1 - c.skipY : c.skipY;
    int32_t rowStep = flipY ? -stride : stride;
    const uint8_t *src = sheetTopLeft + firstRow * stride + firstCol;
    gfxPalette16 = const_cast<uint16_t *>(PaletteRows<FLIP_X>(dst, src, rowStep, c.w, c.y, c.h));
}

void DrawSpriteFlipped(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                       int32_t direction, int32_t surface) {
    if (direction < 0 || direction > 3) return;
    BlitClip c;
    if (!ClipBlit(xpos, ypos, width, height, &c)) return;
    // Mirroring keeps the read area inside the unclipped sheet rectangle, so checking that is enough.
    const uint8_t *sheet = SheetRect(surface, sprX, sprY, width, height);
    if (!sheet) return;
    if (DrawSpriteFromCache(surface, sheet, width, height, direction, c.x, c.y, c.w, c.h, (int32_t)c.skipX,
                            (int32_t)c.skipY))
        return;
    int32_t stride = gfxSurface[surface].width;
    if (direction & 1)
        BlitMirrored<true>(c, sheet, stride, width, height, direction & 2);
    else
        BlitMirrored<false>(c, sheet, stride, width, height, direction & 2);
}

// ---- rectangles ----

void DrawRectangle(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t r, int32_t g, int32_t b,
                   int32_t alpha) {
    if (alpha <= 0) return;
    BlitClip c;
    if (!ClipBlit(xpos, ypos, width, height, &c)) return;
    int32_t r5 = (r >> 3) & 31, g5 = (g >> 3) & 31, b5 = (b >> 3) & 31;
    uint16_t *dst = frameBuffer + c.y * GFX_LINESIZE + c.x;
    if (alpha >= 255) {
        uint16_t colour = (uint16_t)((r5 << 11) | (g5 << 6) | (b5 << 1) | 1);
        for (int32_t j = 0; j < c.h; ++j, dst += GFX_LINESIZE) {
            for (int32_t i = 0; i < c.w; ++i) dst[i] = colour;
        }
        return;
    }
    uint16_t colour = (uint16_t)((r5 << 11) | (g5 << 6) | (b5 << 1));
    for (int32_t j = 0; j < c.h; ++j, dst += GFX_LINESIZE) BlendRowAlpha(dst, c.w, colour, alpha);
}

void DrawTintRectangle(int32_t xpos, int32_t ypos, int32_t width, int32_t height) {
    BlitClip c;
    if (!ClipBlit(xpos, ypos, width, height, &c)) return;
    uint16_t *dst = frameBuffer + c.y * GFX_LINESIZE + c.x;
    for (int32_t j = 0; j < c.h; ++j, dst += GFX_LINESIZE) {
        for (int32_t i = 0; i < c.w; ++i) dst[i] = tintTable[dst[i]];
    }
}

// ---- scaled sprites ----

// Scratch of the scaled blits, rebuilt by every call: the sheet column of each pixel of a line (the
// same on every line), the colours and indices of the sheet line last looked up, and, for the
// shuffling path, where each group of eight pixels reads its colours.
enum { SCALED_LINE_MAX = FRAMEBUFFER_SIZE / SCREEN_YSIZE, SCALED_SHEET_MAX = 1024 };
static int32_t scaledColumns[SCALED_LINE_MAX];
static uint16_t scaledLineColours[SCALED_SHEET_MAX + 8];
static uint16_t scaledLineIndices[SCALED_SHEET_MAX + 8];
#if defined(PALETTE_ROWS_VECTOR)
static int32_t scaledGroupFirst[SCALED_LINE_MAX / 8 + 1];
static uint8_t scaledGroupShuffle[SCALED_LINE_MAX / 8 + 1][16];
static uint8_t scaledGroupIndexShuffle[SCALED_LINE_MAX / 8 + 1][16]; // the group's indices, as bytes
static uint16_t scaledLastKeep[8];
#endif

// What the column plan in scaledColumns (and the shuffles) was made for; the padding is zeroed, so
// keys compare as bytes.
struct ScaledPlanKey {
    int64_t firstCol, fracX0, stepX, count;
    int32_t width, frameSize;
    uint8_t direction, padding[7];
};
static_assert(sizeof(ScaledPlanKey) == 48, "no padding the key does not name");
static ScaledPlanKey scaledPlanKey;
static bool scaledPlanValid, scaledPlanInside;
static int32_t scaledPlanShuffles = -1; // -1 not worked out yet, 0 the shuffles do not apply, 1 ready

// The colours of one sheet line, one entry a column, and its indices when `indices` (the shuffling
// path reads those from the sheet itself), eight columns at a time where vectors are used.
#if defined(PALETTE_ROWS_SSE2)
PALETTE_ROW_INLINE void CacheScaledGroup8(int32_t k, const uint8_t *line, const uint16_t *pal, bool indices) {
    _mm_storeu_si128((__m128i *)(scaledLineColours + k), PaletteColours8<false>(line + k, pal));
    if (indices)
        _mm_storeu_si128(
            (__m128i *)(scaledLineIndices + k),
            _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(line + k)), _mm_setzero_si128()));
}
#elif defined(PALETTE_ROWS_NEON)
PALETTE_ROW_INLINE void CacheScaledGroup8(int32_t k, const uint8_t *line, const uint16_t *pal, bool indices) {
    vst1q_u16(scaledLineColours + k, PaletteColours8<false>(line + k, pal));
    if (indices) vst1q_u16(scaledLineIndices + k, vmovl_u8(vld1_u8(line + k)));
}
#endif

static void CacheScaledLine(const uint8_t *line, int32_t width, const uint16_t *pal, bool indices) {
    int32_t k = 0;
#if defined(PALETTE_ROWS_VECTOR)
    for (; k + 8 <= width; k += 8) CacheScaledGroup8(k, line, pal, indices);
#endif
    for (; k < width; ++k) {
        scaledLineColours[k] = pal[line[k]];
        if (indices) scaledLineIndices[k] = line[k];
    }
}

#if defined(PALETTE_ROWS_VECTOR)
// The shuffling path needs a byte shuffle (SSSE3's, checked when the program runs, or NEON's table
// lookup): each group of eight screen pixels takes its colours from a window of eight sheet columns
// (so the scale is at least about 1 across the group) with one shuffle instead of eight lookups.

// Works out each group's window and shuffle; false when the path cannot be used. A last group of fewer
// than eight pixels repeats its last column in the lanes past the line's end and keeps the pixels
// there as they are (they are read and written back unchanged; the frame buffer has room past the
// last line for it).
static bool PrepareScaledShuffles(int32_t n) {
    if (!HasByteShuffles() || GFX_FRAMEBUFFERSIZE + 8 > FRAMEBUFFER_SIZE) return false;
    for (int32_t g = 0; g < (n + 7) >> 3; ++g) {
        int32_t cols[8];
        for (int k = 0; k < 8; ++k) cols[k] = scaledColumns[g * 8 + k < n ? g * 8 + k : n - 1];
        int32_t first = cols[0], last = cols[0];
        for (int k = 1; k < 8; ++k) {
            first = cols[k] < first ? cols[k] : first;
            last = cols[k] > last ? cols[k] : last;
        }
        if (last - first > 7) return false;
        scaledGroupFirst[g] = first;
        for (int k = 0; k < 8; ++k) {
            scaledGroupShuffle[g][2 * k] = (uint8_t)(2 * (cols[k] - first));
            scaledGroupShuffle[g][2 * k + 1] = (uint8_t)(2 * (cols[k] - first) + 1);
            scaledGroupIndexShuffle[g][k] = (uint8_t)(cols[k] - first);
            scaledGroupIndexShuffle[g][k + 8] = 0x80; // zero
        }
    }
    for (int k = 0; k < 8; ++k) scaledLastKeep[k] = (n & 7) && k >= (n & 7) ? 0xFFFF : 0;
    return true;
}
#endif

// Group g of a screen line from the cached colours of the sheet line `line`: its colours, and the
// clear mask (0xFFFF per lane of index 0) from the line's bytes at the group's window (sixteen bytes
// are read from there). Most groups of a sprite are wholly opaque or wholly transparent; they need no
// merge. The last group of a line keeps the lanes past its end.
#if defined(PALETTE_ROWS_SSE2)
SHUFFLE_TARGET PALETTE_ROW_INLINE __m128i ScaledGroupColours(const uint16_t *colours, int32_t g) {
    return _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(colours + scaledGroupFirst[g])),
                            _mm_loadu_si128((const __m128i *)scaledGroupShuffle[g]));
}

SHUFFLE_TARGET PALETTE_ROW_INLINE __m128i ScaledGroupClear(const uint8_t *line, int32_t g) {
    const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(line + scaledGroupFirst[g])),
                                           _mm_loadu_si128((const __m128i *)scaledGroupIndexShuffle[g]));
    const __m128i clear = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    return _mm_unpacklo_epi8(clear, clear);
}

SHUFFLE_TARGET PALETTE_ROW_INLINE void ScaledGroup8(uint16_t *dst, const uint8_t *line,
                                                    const uint16_t *lineColours, int32_t g) {
    const __m128i colours = ScaledGroupColours(lineColours, g);
    const __m128i clear = ScaledGroupClear(line, g);
    const int mask = _mm_movemask_epi8(clear);
    if (mask == 0)
        _mm_storeu_si128((__m128i *)dst, colours);
    else if (mask != 0xFFFF)
        MergePixels8(dst, colours, clear);
}

SHUFFLE_TARGET PALETTE_ROW_INLINE void ScaledLastGroup8(uint16_t *dst, const uint8_t *line,
                                                        const uint16_t *lineColours, int32_t g) {
    const __m128i keep =
        _mm_or_si128(ScaledGroupClear(line, g), _mm_loadu_si128((const __m128i *)scaledLastKeep));
    MergePixels8(dst, ScaledGroupColours(lineColours, g), keep);
}
#elif defined(PALETTE_ROWS_NEON)
// The bytes of a 16-byte window picked by a shuffle; an index past 15 (0x80) gives 0, as SSSE3's does.
PALETTE_ROW_INLINE uint8x16_t Shuffle16(uint8x16_t window, uint8x16_t shuffle) {
#if defined(__aarch64__)
    return vqtbl1q_u8(window, shuffle);
#else
    const uint8x8x2_t t = {{vget_low_u8(window), vget_high_u8(window)}};
    return vcombine_u8(vtbl2_u8(t, vget_low_u8(shuffle)), vtbl2_u8(t, vget_high_u8(shuffle)));
#endif
}

PALETTE_ROW_INLINE uint8x8_t Shuffle8(uint8x16_t window, uint8x8_t shuffle) {
#if defined(__aarch64__)
    return vqtbl1_u8(window, shuffle);
#else
    const uint8x8x2_t t = {{vget_low_u8(window), vget_high_u8(window)}};
    return vtbl2_u8(t, shuffle);
#endif
}

PALETTE_ROW_INLINE uint16x8_t ScaledGroupColours(const uint16_t *colours, int32_t g) {
    const uint8x16_t window = vld1q_u8((const uint8_t *)(colours + scaledGroupFirst[g]));
    return vreinterpretq_u16_u8(Shuffle16(window, vld1q_u8(scaledGroupShuffle[g])));
}

// One byte a pixel, 0xFF where the index is 0.
PALETTE_ROW_INLINE uint8x8_t ScaledGroupClear(const uint8_t *line, int32_t g) {
    const uint8x8_t bytes =
        Shuffle8(vld1q_u8(line + scaledGroupFirst[g]), vld1_u8(scaledGroupIndexShuffle[g]));
    return vceq_u8(bytes, vdup_n_u8(0));
}

PALETTE_ROW_INLINE void ScaledGroup8(uint16_t *dst, const uint8_t *line, const uint16_t *lineColours,
                                     int32_t g) {
    const uint16x8_t colours = ScaledGroupColours(lineColours, g);
    const uint8x8_t clear = ScaledGroupClear(line, g);
    const MaskWord mask = MaskWord8(clear);
    if (mask == 0)
        vst1q_u16(dst, colours);
    else if (mask != MASK_WORD_ALL)
        MergePixels8(dst, colours, Widen8(clear));
}

PALETTE_ROW_INLINE void ScaledLastGroup8(uint16_t *dst, const uint8_t *line, const uint16_t *lineColours,
                                         int32_t g) {
    const uint16x8_t keep = vorrq_u16(Widen8(ScaledGroupClear(line, g)), vld1q_u16(scaledLastKeep));
    MergePixels8(dst, ScaledGroupColours(lineColours, g), keep);
}
#endif

#if defined(PALETTE_ROWS_VECTOR)
// A whole line from the sheet line `line` and its colours, one a column.
SHUFFLE_TARGET static void ScaledLineShuffled(uint16_t *dst, int32_t n, const uint8_t *line,
                                              const uint16_t *lineColours) {
    const int32_t full = n >> 3;
    for (int32_t g = 0; g < full; ++g, dst += 8) ScaledGroup8(dst, line, lineColours, g);
    if (n & 7) ScaledLastGroup8(dst, line, lineColours, full);
}
#endif

// Sheet steps have 11 fractional bits: 2048 is one sheet pixel per screen pixel (scale 512).
template <bool TINT>
static void DrawScaled(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                       int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sprX,
                       int32_t sprY, int32_t surface) {
    // A scale of 0 or less gives an empty picture; stopping first also keeps the step's division
    // away from zero.
    if (direction > 1 || scaleX <= 0 || scaleY <= 0) return;
    const uint8_t *sheet = SheetRect(surface, sprX, sprY, width, height);
    if (!sheet) return;
    int32_t stride = gfxSurface[surface].width;
    int64_t stepX = (int64_t)(2048.0f / (float)((int64_t)scaleX * 4) * 2048.0f);
    int64_t stepY = (int64_t)(2048.0f / (float)((int64_t)scaleY * 4) * 2048.0f);

    // (v * scale * 4) >> 11 is worked out as (v * scale) >> 9, the same value, which cannot overflow
    // 64 bits for any 32-bit arguments. The left and top cuts are only worked out for a sprite that
    // reaches the screen, which bounds them by the sheet's size.
    int64_t x = xpos - (((int64_t)pivotX * scaleX) >> 9);
    int64_t drawWidth = ((int64_t)width * scaleX) >> 9;
    if (x + drawWidth > GFX_LINESIZE) drawWidth = GFX_LINESIZE - x;
    int64_t count = drawWidth, fracX0 = 0, colSkip = 0;
    if (x < 0) {
        count = x + drawWidth;
        if (count <= 0) return;
        int64_t skip = -x * stepX;
        fracX0 = skip & 0x7FF;
        colSkip = skip >> 11;
        x = 0;
    }

    int64_t y = ypos - (((int64_t)pivotY * scaleY) >> 9);
    int64_t drawHeight = ((int64_t)height * scaleY) >> 9;
    if (y + drawHeight > SCREEN_YSIZE) drawHeight = SCREEN_YSIZE - y;
    int64_t rowSkip = 0, fracY = 0;
    if (y < 0) {
        drawHeight += y;
        if (drawHeight <= 0) return;
        int64_t skip = -y * stepY;
        rowSkip = skip >> 11;
        fracY = skip & 0x7FF;
        y = 0;
    }
    if (drawHeight <= 0 || count <= 0) return;

    int64_t row = rowSkip;
    int64_t firstCol = direction ? width - 1 - colSkip : colSkip;
    uint16_t *dst = frameBuffer + y * GFX_LINESIZE + x;

    // Every line reads the same sheet columns, so they are worked out once, and kept for the next call
    // while what they depend on stays the same (a sprite drawn at one scale frame after frame).
    const ScaledPlanKey key = {firstCol, fracX0, stepX, count, width, GFX_FRAMEBUFFERSIZE, direction};
    if (!scaledPlanValid || memcmp(&key, &scaledPlanKey, sizeof(key)) != 0) {
        scaledPlanKey = key;
        scaledPlanValid = true;
        scaledPlanShuffles = -1;
        bool inside = width <= SCALED_SHEET_MAX;
        int64_t col = firstCol, frac = fracX0;
        for (int64_t i = 0; i < count; ++i) {
            inside = inside && col >= 0 && col < width;
            scaledColumns[i] = (int32_t)col;
            frac += stepX;
            col += direction ? -(frac >> 11) : (frac >> 11);
            frac &= 0x7FF;
        }
        scaledPlanInside = inside;
    }
    const bool columnsInside = scaledPlanInside;
    const int32_t n = (int32_t)count;
#if defined(PALETTE_ROWS_VECTOR)
    if (!TINT && columnsInside && scaledPlanShuffles < 0)
        scaledPlanShuffles = PrepareScaledShuffles(n) ? 1 : 0;
    // The index windows read sixteen bytes from a sheet line's group start, which must stay in the store.
    const bool shuffled =
        !TINT && columnsInside && scaledPlanShuffles == 1 &&
        sheet + (int64_t)(height - 1) * stride + width + 16 <= graphicData + GRAPHIC_DATA_SIZE;
    // The sheet rectangle's colours from the sprite cache, when its lines use one bank: no line looks
    // its colours up then, in this call or the next.
    const uint16_t *keptColours =
        shuffled ? SheetRectColours(surface, sheet, width, height, (int32_t)y, (int32_t)drawHeight) : nullptr;
#endif

    const uint16_t *pal = gfxPalette16;
    const uint16_t *cachedPal = nullptr;
    int64_t cachedRow = -1;
    for (int64_t j = 0; j < drawHeight; ++j) {
        pal = LinePalette((int32_t)(y + j));
        const uint8_t *line = sheet + row * stride;
        if (!columnsInside || row < 0 || row >= height) {
            // Columns or lines outside the sheet rectangle: read exactly what the sampler steps onto.
            int64_t col = firstCol, frac = fracX0;
            for (int64_t i = 0; i < count; ++i) {
                uint8_t index = line[col];
                if (index) {
                    if (TINT)
                        dst[i] = tintTable[dst[i]];
                    else
                        dst[i] = pal[index];
                }
                frac += stepX;
                col += direction ? -(frac >> 11) : (frac >> 11);
                frac &= 0x7FF;
            }
        } else if (TINT) {
            for (int32_t i = 0; i < n; ++i) {
                if (line[scaledColumns[i]]) dst[i] = tintTable[dst[i]];
            }
        } else {
#if defined(PALETTE_ROWS_VECTOR)
            if (keptColours) {
                ScaledLineShuffled(dst, n, line, keptColours + row * width);
            } else
#endif
            {
                // A sheet line usually covers several screen lines: its colours are looked up once.
                if (row != cachedRow || pal != cachedPal) {
#if defined(PALETTE_ROWS_VECTOR)
                    CacheScaledLine(line, width, pal, !shuffled);
#else
                    CacheScaledLine(line, width, pal, true);
#endif
                    cachedRow = row;
                    cachedPal = pal;
                }
#if defined(PALETTE_ROWS_VECTOR)
                if (shuffled) {
                    ScaledLineShuffled(dst, n, line, scaledLineColours);
                } else
#endif
                {
                    for (int32_t i = 0; i < n; ++i) {
                        const int32_t k = scaledColumns[i];
                        const uint16_t colour = scaledLineColours[k], old = dst[i];
                        dst[i] = scaledLineIndices[k] ? colour : old;
                    }
                }
            }
        }
        fracY += stepY;
        row += fracY >> 11;
        fracY &= 0x7FF;
        dst += GFX_LINESIZE;
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}

void DrawScaledSprite(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                      int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sprX,
                      int32_t sprY, int32_t surface) {
    DrawScaled<false>(direction, xpos, ypos, pivotX, pivotY, scaleX, scaleY, width, height, sprX, sprY,
                      surface);
}

void DrawScaledTintMask(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                        int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sprX,
                        int32_t sprY, int32_t surface) {
    DrawScaled<true>(direction, xpos, ypos, pivotX, pivotY, scaleX, scaleY, width, height, sprX, sprY,
                     surface);
}

// ---- rotated sprites ----

// sin/cos place the corners on screen; sampleSin/sampleCos walk the sheet (9 fractional bits) with
// the inverse turn; mirrorBias is subtracted from the mirrored start column.
static void DrawTurned(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                       int32_t sprX, int32_t sprY, int32_t width, int32_t height, int64_t sin, int64_t cos,
                       int64_t sampleSin, int64_t sampleCos, int64_t mirrorBias, int32_t surface) {
    const uint8_t *sheet = SheetRectShifted(surface, sprX, sprY, width, height);
    if (!sheet) return;
    int32_t shift = gfxSurface[surface].widthShift & 31;

    int64_t xs[2], ys[2] = {-(int64_t)pivotY - 2, (int64_t)height - pivotY + 2};
    if (direction == 0) {
        xs[0] = -(int64_t)pivotX - 2;
        xs[1] = (int64_t)width - pivotX + 2;
    } else {
        xs[0] = (int64_t)pivotX + 2;
        xs[1] = (int64_t)pivotX - width - 2;
    }
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    // A pivot near the ends of the 32-bit range, turned and scaled, can take a corner past 64 bits;
    // such a corner wraps (the box is cut to the screen, and every sample is checked against the
    // sheet rectangle, so it can only draw nothing or garbage that stays on the sheet).
    for (int64_t cx : xs) {
        for (int64_t cy : ys) {
            int64_t px = xpos + ((int64_t)((uint64_t)cos * (uint64_t)cx + (uint64_t)sin * (uint64_t)cy) >> 9);
            int64_t py = ypos + ((int64_t)((uint64_t)cos * (uint64_t)cy - (uint64_t)sin * (uint64_t)cx) >> 9);
            minX = px < minX ? px : minX;
            maxX = px > maxX ? px : maxX;
            minY = py < minY ? py : minY;
            maxY = py > maxY ? py : maxY;
        }
    }
    int64_t left = minX < GFX_LINESIZE ? minX : GFX_LINESIZE;
    left = left > 0 ? left : 0;
    int64_t right = maxX > 0 ? maxX : 0;
    right = right < GFX_LINESIZE ? right : GFX_LINESIZE;
    int64_t top = minY < SCREEN_YSIZE ? minY : (int64_t)SCREEN_YSIZE;
    top = top > 0 ? top : 0;
    int64_t bottom = maxY > 0 ? maxY : 0;
    bottom = bottom < SCREEN_YSIZE ? bottom : (int64_t)SCREEN_YSIZE;
    if (right - left <= 0 || bottom - top <= 0) return;

    int64_t dx = left - xpos, dy = top - ypos;
    int64_t sx, sy = ((int64_t)sprY + pivotY) * 512 + dx * sampleSin + dy * sampleCos;
    if (sampleCos < 0 || sampleSin < 0) sy += sampleCos + sampleSin;
    int64_t pixelStepX, lineStepX;
    if (direction == 0) {
        sx = ((int64_t)sprX + pivotX) * 512 + dx * sampleCos - dy * sampleSin;
        pixelStepX = sampleCos;
        lineStepX = -sampleSin;
    } else {
        sx = ((int64_t)sprX + pivotX) * 512 - mirrorBias - dx * sampleCos + dy * sampleSin;
        pixelStepX = -sampleCos;
        lineStepX = sampleSin;
    }
    int64_t minSX = (int64_t)sprX * 512, maxSX = ((int64_t)sprX + width) * 512;
    int64_t minSY = (int64_t)sprY * 512, maxSY = ((int64_t)sprY + height) * 512;

    const uint16_t *pal = gfxPalette16;
    for (int64_t Y = top; Y < bottom; ++Y) {
        pal = LinePalette((int32_t)Y);
        uint16_t *dst = frameBuffer + Y * GFX_LINESIZE;
        int64_t u = sx, v = sy;
        for (int64_t X = left; X < right; ++X, u += pixelStepX, v += sampleSin) {
            if (u < minSX || u >= maxSX || v < minSY || v >= maxSY) continue;
            uint8_t index = sheet[(u >> 9) + ((v >> 9) << shift)];
            if (index) dst[X] = pal[index];
        }
        sx += lineStepX;
        sy += sampleCos;
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}

void DrawRotatedSprite(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                       int32_t sprX, int32_t sprY, int32_t width, int32_t height, int32_t rotation,
                       int32_t surface) {
    if (direction > 1) return;
    int32_t a = (512 - (rotation & 511)) & 511;
    int64_t sin = SinValue512[a], cos = CosValue512[a];
    DrawTurned(direction, xpos, ypos, pivotX, pivotY, sprX, sprY, width, height, sin, cos, sin, cos, 256,
               surface);
}

void DrawRotoZoomSprite(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                        int32_t sprX, int32_t sprY, int32_t width, int32_t height, int32_t rotation,
                        int32_t scale, int32_t surface) {
    // Scale 0 shrinks the box to a point, which draws nothing; stopping first avoids the division.
    if (direction > 1 || scale == 0) return;
    int32_t a = (512 - (rotation & 511)) & 511;
    int64_t sin = SinValue512[a], cos = CosValue512[a];
    int64_t inv = (int64_t)(512.0f / (float)scale * 512.0f);
    DrawTurned(direction, xpos, ypos, pivotX, pivotY, sprX, sprY, width, height, (sin * scale) >> 9,
               (cos * scale) >> 9, (sin * inv) >> 9, (cos * inv) >> 9, inv >> 1, surface);
}
