// The inner loop of the plain blits and the tile layers: palette colours of a row of indices written
// over the frame, index 0 leaving the pixel as it was. Only sprites.cpp and layers.cpp include this.
//
// The plain loop tests every index, and a picture's transparent pixels come in no order a branch
// predictor can learn, so much of its time goes on mispredicted branches. With SSE2 (the x86-64
// baseline) sixteen pixels go at once without a branch per pixel: the colours are fetched with scalar
// loads into vector lanes (SSE2 has no gather) and merged with the old pixels under the mask of the
// zero indices. Groups that are wholly transparent are skipped. Without SSE2 the plain loop is the
// only path. Both give the same pixels.
#pragma once

#include "engine/render/soft/soft_internal.h"

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The row loops are small and run once per line or tile; a call per row costs as much as the work.
#define PALETTE_ROW_INLINE static inline __attribute__((always_inline))

PALETTE_ROW_INLINE uint64_t LoadIndices8(const uint8_t *src) {
    uint64_t v;
    memcpy(&v, src, 8);
    return v;
}

#if defined(__SSE2__)
// The colours of eight pixels whose indices are src[0..7], or src[0], src[-1] .. src[-7] when MIRROR,
// first pixel in the lowest lane. The eight indices are one word taken apart in 16-bit pairs, which
// the compiler splits with byte moves; that needs fewer loads than fetching each index and fewer
// instructions than shifting a whole word down byte by byte.
template <bool MIRROR> PALETTE_ROW_INLINE __m128i PaletteColours8(const uint8_t *src, const uint16_t *pal) {
    uint16_t w[4];
    memcpy(w, MIRROR ? src - 7 : src, 8);
    // Forwards, pair k holds pixels 2k (low byte) and 2k + 1; backwards, pair 3 - k holds pixels 2k
    // (high byte) and 2k + 1.
    const int a = MIRROR ? 3 : 0, b = MIRROR ? 2 : 1, c = MIRROR ? 1 : 2, d = MIRROR ? 0 : 3;
    const int first = MIRROR ? 8 : 0, second = MIRROR ? 0 : 8;
    __m128i v = _mm_cvtsi32_si128(pal[(uint8_t)(w[a] >> first)]);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[a] >> second)], 1);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[b] >> first)], 2);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[b] >> second)], 3);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[c] >> first)], 4);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[c] >> second)], 5);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[d] >> first)], 6);
    v = _mm_insert_epi16(v, pal[(uint8_t)(w[d] >> second)], 7);
    return v;
}

// Eight pixels: the colours where clear16 (0xFFFF per lane of a zero index) is 0, the old pixel elsewhere.
PALETTE_ROW_INLINE void MergePixels8(uint16_t *dst, __m128i colours, __m128i clear16) {
    __m128i old = _mm_loadu_si128((const __m128i *)dst);
    _mm_storeu_si128((__m128i *)dst,
                     _mm_or_si128(_mm_and_si128(clear16, old), _mm_andnot_si128(clear16, colours)));
}

// The indices of eight pixels in pixel order, as the low half of a vector.
template <bool MIRROR> PALETTE_ROW_INLINE __m128i PixelIndices8(const uint8_t *src) {
    return _mm_cvtsi64_si128(
        (int64_t)(MIRROR ? __builtin_bswap64(LoadIndices8(src - 7)) : LoadIndices8(src)));
}

// Sixteen pixels from the indices at src, forwards or backwards as PaletteColours8 reads them.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow16(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    __m128i indices = MIRROR ? _mm_unpacklo_epi64(PixelIndices8<true>(src), PixelIndices8<true>(src - 8))
                             : _mm_loadu_si128((const __m128i *)src);
    __m128i clear = _mm_cmpeq_epi8(indices, _mm_setzero_si128());
    if (_mm_movemask_epi8(clear) == 0xFFFF) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), _mm_unpacklo_epi8(clear, clear));
    MergePixels8(dst + 8, PaletteColours8<MIRROR>(MIRROR ? src - 8 : src + 8, pal),
                 _mm_unpackhi_epi8(clear, clear));
}

// Thirty-two pixels from the indices at src (see PaletteRow16): one test for a wholly transparent
// stretch, then all four groups merged. Sprites are mostly 32 wide; a branch per 32 pixels instead of
// per 16 measured several percent faster on them.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow32(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    const intptr_t step = MIRROR ? -8 : 8;
    const __m128i zero = _mm_setzero_si128();
    __m128i clearA =
        _mm_cmpeq_epi8(MIRROR ? _mm_unpacklo_epi64(PixelIndices8<true>(src), PixelIndices8<true>(src - 8))
                              : _mm_loadu_si128((const __m128i *)src),
                       zero);
    __m128i clearB = _mm_cmpeq_epi8(
        MIRROR ? _mm_unpacklo_epi64(PixelIndices8<true>(src - 16), PixelIndices8<true>(src - 24))
               : _mm_loadu_si128((const __m128i *)(src + 16)),
        zero);
    if (_mm_movemask_epi8(_mm_and_si128(clearA, clearB)) == 0xFFFF) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), _mm_unpacklo_epi8(clearA, clearA));
    MergePixels8(dst + 8, PaletteColours8<MIRROR>(src + step, pal), _mm_unpackhi_epi8(clearA, clearA));
    MergePixels8(dst + 16, PaletteColours8<MIRROR>(src + 2 * step, pal), _mm_unpacklo_epi8(clearB, clearB));
    MergePixels8(dst + 24, PaletteColours8<MIRROR>(src + 3 * step, pal), _mm_unpackhi_epi8(clearB, clearB));
}

// Whether the n line banks from lines on are all the same.
PALETTE_ROW_INLINE bool OneBank(const uint8_t *lines, int32_t n) {
    const uint8_t first = lines[0];
    uint8_t differ = 0;
    for (int32_t i = 1; i < n; ++i) differ |= (uint8_t)(lines[i] ^ first);
    return differ == 0;
}

// Eight pixels from the indices at src.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow8(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    __m128i clear = _mm_cmpeq_epi8(PixelIndices8<MIRROR>(src), _mm_setzero_si128());
    if ((_mm_movemask_epi8(clear) & 0xFF) == 0xFF) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), _mm_unpacklo_epi8(clear, clear));
}
#endif

// n pixels over dst from the indices at src, read forwards, or backwards from src when MIRROR (pixel i
// takes src[-i]); n is below 16 where SSE2 is used, any count otherwise. Reads only the n indices and
// writes only the n pixels.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRowTail(uint16_t *dst, const uint8_t *src, int32_t n, const uint16_t *pal) {
    const int32_t step = MIRROR ? -1 : 1;
#if defined(__SSE2__)
    if (n & 8) {
        PaletteRow8<MIRROR>(dst, src, pal);
        dst += 8;
        src += 8 * step;
    }
    n &= 7;
#endif
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t index = src[i * step];
        if (index) dst[i] = pal[index];
    }
}

// A rectangle of rows: row j of `width` pixels goes to dst + j * GFX_LINESIZE in the bank of screen line
// firstLine + j, from the indices at src + j * srcStep (see PaletteRowTail). Returns that bank's palette
// for the last row. The counts are worked out once, not per row: for small sprites the per-row
// bookkeeping costs as much as the pixels.
#if defined(__SSE2__)
// One row: whole groups of sixteen up to rowSpan (negative when MIRROR), then the `rest` pixels.
template <bool MIRROR, bool TAIL>
PALETTE_ROW_INLINE void PaletteRowOf(uint16_t *d, const uint8_t *s, intptr_t rowSpan, int32_t rest,
                                     const uint16_t *pal) {
    const uint8_t *const rowEnd = s + rowSpan;
    for (; s != rowEnd; s += MIRROR ? -16 : 16, d += 16) PaletteRow16<MIRROR>(d, s, pal);
    if (TAIL) PaletteRowTail<MIRROR>(d, s, rest, pal);
}

template <bool MIRROR, bool TAIL>
PALETTE_ROW_INLINE const uint16_t *PaletteRowsOf(uint16_t *dst, const uint8_t *src, intptr_t srcStep,
                                                 int32_t width, int32_t firstLine, int32_t lines) {
    const intptr_t stride = GFX_LINESIZE;
    const uint8_t *lineBanks = gfxPaletteLineBuffer + firstLine;
    const uint8_t *const banksEnd = lineBanks + lines;
    const uint16_t *const banks = gfxPalette16_Data[0];
    const intptr_t rowSpan = (intptr_t)(width & ~15) * (MIRROR ? -1 : 1);
    const int32_t rest = width & 15;
    const uint16_t *pal = gfxPalette16;
    if (lines > 0 && OneBank(lineBanks, lines)) {
        // The usual case: every line of the rectangle in one bank, so the bank is looked up once.
        pal = banks + (*lineBanks & (PALETTE_BANK_COUNT - 1)) * PALETTE_SIZE;
        if (!TAIL && width == 32) {
            for (; lineBanks < banksEnd; ++lineBanks, dst += stride, src += srcStep)
                PaletteRow32<MIRROR>(dst, src, pal);
            return pal;
        }
        if (!TAIL && (width & 31) == 0) {
            for (; lineBanks < banksEnd; ++lineBanks, dst += stride, src += srcStep) {
                uint16_t *d = dst;
                const uint8_t *s = src;
                const uint8_t *const rowEnd = src + rowSpan;
                for (; s != rowEnd; s += MIRROR ? -32 : 32, d += 32) PaletteRow32<MIRROR>(d, s, pal);
            }
            return pal;
        }
        for (; lineBanks < banksEnd; ++lineBanks, dst += stride, src += srcStep)
            PaletteRowOf<MIRROR, TAIL>(dst, src, rowSpan, rest, pal);
        return pal;
    }
    for (; lineBanks < banksEnd; ++lineBanks, dst += stride, src += srcStep) {
        pal = banks + (*lineBanks & (PALETTE_BANK_COUNT - 1)) * PALETTE_SIZE;
        PaletteRowOf<MIRROR, TAIL>(dst, src, rowSpan, rest, pal);
    }
    return pal;
}
#endif

template <bool MIRROR>
PALETTE_ROW_INLINE const uint16_t *PaletteRows(uint16_t *dst, const uint8_t *src, intptr_t srcStep,
                                               int32_t width, int32_t firstLine, int32_t lines) {
#if defined(__SSE2__)
    if ((width & 15) == 0) return PaletteRowsOf<MIRROR, false>(dst, src, srcStep, width, firstLine, lines);
    return PaletteRowsOf<MIRROR, true>(dst, src, srcStep, width, firstLine, lines);
#else
    const uint16_t *pal = gfxPalette16;
    for (int32_t j = 0; j < lines; ++j, dst += GFX_LINESIZE, src += srcStep) {
        pal = LinePalette(firstLine + j);
        PaletteRowTail<MIRROR>(dst, src, width, pal);
    }
    return pal;
#endif
}
