// The inner loop of the plain blits and the tile layers: palette colours of a row of indices written
// over the frame, index 0 leaving the pixel as it was. Only sprites.cpp and layers.cpp include this.
//
// The plain loop tests every index, and a picture's transparent pixels come in no order a branch
// predictor can learn, so much of its time goes on mispredicted branches. The vector paths handle
// sixteen pixels at once without a branch per pixel: the colours are fetched with scalar loads into
// vector lanes (neither SSE2 nor NEON has a gather) and merged with the old pixels under the mask of
// the zero indices. Groups that are wholly transparent are skipped. Which path is built is decided
// when compiling: SSE2 (the x86-64 baseline), NEON (every arm64 processor, and 32-bit ARM built with
// -mfpu=neon), or the plain loop alone, which QUILL_PLAIN_PIXELS also asks for. All give the same
// pixels.
#pragma once

#include "engine/render/soft/soft_internal.h"

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__) && !defined(QUILL_PLAIN_PIXELS)
#define PALETTE_ROWS_SSE2 1
#include <emmintrin.h>
#elif defined(__ARM_NEON) && !defined(QUILL_PLAIN_PIXELS)
#define PALETTE_ROWS_NEON 1
#include <arm_neon.h>
#endif
#if defined(PALETTE_ROWS_SSE2) || defined(PALETTE_ROWS_NEON)
#define PALETTE_ROWS_VECTOR 1 // the row helpers below work in groups of eight and sixteen
#endif

// The row loops are small and run once per line or tile; a call per row costs as much as the work.
#define PALETTE_ROW_INLINE static inline __attribute__((always_inline))

PALETTE_ROW_INLINE uint64_t LoadIndices8(const uint8_t *src) {
    uint64_t v;
    memcpy(&v, src, 8);
    return v;
}

// Whether the n line banks from lines on are all the same.
PALETTE_ROW_INLINE bool OneBank(const uint8_t *lines, int32_t n) {
    const uint8_t first = lines[0];
    uint8_t differ = 0;
    for (int32_t i = 1; i < n; ++i) differ |= (uint8_t)(lines[i] ^ first);
    return differ == 0;
}

#if defined(PALETTE_ROWS_SSE2)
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

// Eight pixels from the indices at src.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow8(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    __m128i clear = _mm_cmpeq_epi8(PixelIndices8<MIRROR>(src), _mm_setzero_si128());
    if ((_mm_movemask_epi8(clear) & 0xFF) == 0xFF) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), _mm_unpacklo_epi8(clear, clear));
}
#elif defined(PALETTE_ROWS_NEON)
// The index of pixel k of eight whose indices were loaded as one word from src, or from src - 7 when
// MIRROR (pixel k then sits in byte 7 - k).
template <bool MIRROR> PALETTE_ROW_INLINE uint32_t IndexOf8(uint64_t w, int k) {
    return (uint32_t)(uint8_t)(w >> (MIRROR ? 56 - 8 * k : 8 * k));
}

// A colour into the first lane of four: on arm64 a scalar load, which clears the other lanes (one
// instruction, no broadcast); on 32-bit ARM a load into every lane, since moving a core register into
// NEON costs more there.
PALETTE_ROW_INLINE uint16x4_t FirstColour4(const uint16_t *colour) {
#if defined(__aarch64__)
    return vcreate_u16(*colour);
#else
    return vld1_dup_u16(colour);
#endif
}

// The colours of eight pixels whose indices are src[0..7], or src[0], src[-1] .. src[-7] when MIRROR,
// first pixel in the lowest lane. The indices come from one word; each colour is loaded straight into
// its lane, the two halves separately so that the two chains of lane loads overlap.
template <bool MIRROR>
PALETTE_ROW_INLINE uint16x8_t PaletteColours8(const uint8_t *src, const uint16_t *pal) {
    const uint64_t w = LoadIndices8(MIRROR ? src - 7 : src);
    uint16x4_t low = FirstColour4(pal + IndexOf8<MIRROR>(w, 0));
    uint16x4_t high = FirstColour4(pal + IndexOf8<MIRROR>(w, 4));
    low = vld1_lane_u16(pal + IndexOf8<MIRROR>(w, 1), low, 1);
    high = vld1_lane_u16(pal + IndexOf8<MIRROR>(w, 5), high, 1);
    low = vld1_lane_u16(pal + IndexOf8<MIRROR>(w, 2), low, 2);
    high = vld1_lane_u16(pal + IndexOf8<MIRROR>(w, 6), high, 2);
    low = vld1_lane_u16(pal + IndexOf8<MIRROR>(w, 3), low, 3);
    high = vld1_lane_u16(pal + IndexOf8<MIRROR>(w, 7), high, 3);
    return vcombine_u16(low, high);
}

// Eight pixels: the colours where clear16 (0xFFFF per lane of a zero index) is 0, the old pixel elsewhere.
PALETTE_ROW_INLINE void MergePixels8(uint16_t *dst, uint16x8_t colours, uint16x8_t clear16) {
    vst1q_u16(dst, vbslq_u16(clear16, vld1q_u16(dst), colours));
}

// The indices of eight pixels in pixel order.
template <bool MIRROR> PALETTE_ROW_INLINE uint8x8_t PixelIndices8(const uint8_t *src) {
    return MIRROR ? vrev64_u8(vld1_u8(src - 7)) : vld1_u8(src);
}

// The indices of sixteen pixels in pixel order.
template <bool MIRROR> PALETTE_ROW_INLINE uint8x16_t PixelIndices16(const uint8_t *src) {
    if (!MIRROR) return vld1q_u8(src);
    const uint8x16_t backwards = vrev64q_u8(vld1q_u8(src - 15));
    return vcombine_u8(vget_high_u8(backwards), vget_low_u8(backwards));
}

// Byte masks (0xFF per zero index) widened to one 16-bit lane a pixel.
PALETTE_ROW_INLINE uint16x8_t Widen8(uint8x8_t clear) {
    return vreinterpretq_u16_s16(vmovl_s8(vreinterpret_s8_u8(clear)));
}

// Eight byte masks (each 0 or 0xFF) as one word in a core register: 0 when no byte is set, all ones
// when every byte is. arm64 moves the 64 bits in one instruction; 32-bit ARM first narrows them to a
// nibble a byte, so that one 32-bit move does (its 64-bit moves went through the stack).
#if defined(__aarch64__)
typedef uint64_t MaskWord;
PALETTE_ROW_INLINE MaskWord MaskWord8(uint8x8_t mask) {
    return vget_lane_u64(vreinterpret_u64_u8(mask), 0);
}
#else
typedef uint32_t MaskWord;
PALETTE_ROW_INLINE MaskWord MaskWord8(uint8x8_t mask) {
    const uint16x8_t twice = vreinterpretq_u16_u8(vcombine_u8(mask, mask));
    return vget_lane_u32(vreinterpret_u32_u8(vshrn_n_u16(twice, 4)), 0);
}
#endif
static const MaskWord MASK_WORD_ALL = (MaskWord) ~(MaskWord)0;

PALETTE_ROW_INLINE bool AllSet8(uint8x8_t mask) {
    return MaskWord8(mask) == MASK_WORD_ALL;
}

// The same for sixteen: one horizontal minimum on arm64; 32-bit ARM has none, so the halves are joined.
PALETTE_ROW_INLINE bool AllSet16(uint8x16_t mask) {
#if defined(__aarch64__)
    return vminvq_u8(mask) == 0xFF;
#else
    return AllSet8(vand_u8(vget_low_u8(mask), vget_high_u8(mask)));
#endif
}

// Byte masks (each 0 or 0xFF) as bits, bit k for byte k, as SSE2's movemask gives them: each byte keeps
// its own bit and pairwise adds fold them together.
static const uint8_t MASK_BIT_OF_BYTE[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

PALETTE_ROW_INLINE uint32_t MaskBits8(uint8x8_t mask) {
    uint8x8_t sum = vand_u8(mask, vld1_u8(MASK_BIT_OF_BYTE));
    sum = vpadd_u8(sum, sum);
    sum = vpadd_u8(sum, sum);
    sum = vpadd_u8(sum, sum);
    return vget_lane_u8(sum, 0);
}

PALETTE_ROW_INLINE uint32_t MaskBits16(uint8x16_t mask) {
    const uint8x16_t bits = vandq_u8(mask, vld1q_u8(MASK_BIT_OF_BYTE));
#if defined(__aarch64__)
    uint8x16_t sum = vpaddq_u8(bits, bits);
    sum = vpaddq_u8(sum, sum);
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u16(vreinterpretq_u16_u8(sum), 0);
#else
    uint8x8_t sum = vpadd_u8(vget_low_u8(bits), vget_high_u8(bits));
    sum = vpadd_u8(sum, sum);
    sum = vpadd_u8(sum, sum);
    return vget_lane_u16(vreinterpret_u16_u8(sum), 0);
#endif
}

// Sixteen pixels from the indices at src, forwards or backwards as PaletteColours8 reads them.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow16(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    const uint8x16_t clear = vceqq_u8(PixelIndices16<MIRROR>(src), vdupq_n_u8(0));
    if (AllSet16(clear)) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), Widen8(vget_low_u8(clear)));
    MergePixels8(dst + 8, PaletteColours8<MIRROR>(MIRROR ? src - 8 : src + 8, pal),
                 Widen8(vget_high_u8(clear)));
}

// Thirty-two pixels from the indices at src, behind one test for a wholly transparent stretch.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow32(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    const intptr_t step = MIRROR ? -8 : 8;
    const uint8x16_t clearA = vceqq_u8(PixelIndices16<MIRROR>(src), vdupq_n_u8(0));
    const uint8x16_t clearB = vceqq_u8(PixelIndices16<MIRROR>(src + 2 * step), vdupq_n_u8(0));
    if (AllSet16(vandq_u8(clearA, clearB))) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), Widen8(vget_low_u8(clearA)));
    MergePixels8(dst + 8, PaletteColours8<MIRROR>(src + step, pal), Widen8(vget_high_u8(clearA)));
    MergePixels8(dst + 16, PaletteColours8<MIRROR>(src + 2 * step, pal), Widen8(vget_low_u8(clearB)));
    MergePixels8(dst + 24, PaletteColours8<MIRROR>(src + 3 * step, pal), Widen8(vget_high_u8(clearB)));
}

// Eight pixels from the indices at src.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRow8(uint16_t *dst, const uint8_t *src, const uint16_t *pal) {
    const uint8x8_t clear = vceq_u8(PixelIndices8<MIRROR>(src), vdup_n_u8(0));
    if (AllSet8(clear)) return;
    MergePixels8(dst, PaletteColours8<MIRROR>(src, pal), Widen8(clear));
}
#endif

// n pixels over dst from the indices at src, read forwards, or backwards from src when MIRROR (pixel i
// takes src[-i]); n is below 16 where the vector rows are used, any count otherwise. Reads only the n indices
// and writes only the n pixels.
template <bool MIRROR>
PALETTE_ROW_INLINE void PaletteRowTail(uint16_t *dst, const uint8_t *src, int32_t n, const uint16_t *pal) {
    const int32_t step = MIRROR ? -1 : 1;
#if defined(PALETTE_ROWS_VECTOR)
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
#if defined(PALETTE_ROWS_VECTOR)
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
#if defined(PALETTE_ROWS_VECTOR)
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
