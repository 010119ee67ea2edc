// The 32-bit frame image's rows: one frame line doubled into two output rows, plainly through
// gfxPalette16to32 and, with SSE2 or NEON, eight pixels at a time from the colour bits.
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"

// The vector path is chosen when compiling; QUILL_PLAIN_PIXELS keeps the plain loop on any processor.
#if defined(__SSE2__) && !defined(QUILL_PLAIN_PIXELS)
#define FRAME_LINES_SSE2 1
#include <emmintrin.h>
#elif defined(__ARM_NEON) && !defined(QUILL_PLAIN_PIXELS)
#define FRAME_LINES_NEON 1
#include <arm_neon.h>
#endif

void DoubleFrameLine32Plain(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1) {
    for (int32_t x = 0; x < count; ++x) {
        const uint32_t colour = gfxPalette16to32[line[x]];
        row0[2 * x] = colour;
        row0[2 * x + 1] = colour;
        row1[2 * x] = colour;
        row1[2 * x + 1] = colour;
    }
}

// The vector paths work the table's values out from the colour bits (each 5-bit channel shifted left
// by 3, alpha byte 0), so the 256 KB table stays out of the cache; InitRenderDevice fills the table
// with exactly these values before any 32-bit frame is made. Both rows are written in the same pass.
#if defined(FRAME_LINES_SSE2)
static void DoubleFrameLine32Vector(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1) {
    const __m128i lowMask = _mm_set1_epi16(0x00F8);
    const __m128i highMask = _mm_set1_epi16((short)0xF800);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i c = _mm_loadu_si128((const __m128i *)(line + x));
        // red in the low byte, green in the high byte; blue alone in the low byte
        const __m128i redGreen = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 8), lowMask),
                                              _mm_and_si128(_mm_slli_epi16(c, 5), highMask));
        const __m128i blue = _mm_and_si128(_mm_slli_epi16(c, 2), lowMask);
        const __m128i first = _mm_unpacklo_epi16(redGreen, blue); // pixels 0-3 as red, green, blue, 0
        const __m128i second = _mm_unpackhi_epi16(redGreen, blue);
        const __m128i out0 = _mm_unpacklo_epi32(first, first);
        const __m128i out1 = _mm_unpackhi_epi32(first, first);
        const __m128i out2 = _mm_unpacklo_epi32(second, second);
        const __m128i out3 = _mm_unpackhi_epi32(second, second);
        __m128i *a = (__m128i *)(row0 + 2 * x);
        __m128i *b = (__m128i *)(row1 + 2 * x);
        _mm_storeu_si128(a, out0);
        _mm_storeu_si128(a + 1, out1);
        _mm_storeu_si128(a + 2, out2);
        _mm_storeu_si128(a + 3, out3);
        _mm_storeu_si128(b, out0);
        _mm_storeu_si128(b + 1, out1);
        _mm_storeu_si128(b + 2, out2);
        _mm_storeu_si128(b + 3, out3);
    }
    DoubleFrameLine32Plain(line + x, count - x, row0 + 2 * x, row1 + 2 * x);
}
#elif defined(FRAME_LINES_NEON)
// A pixel is two 16-bit halves, red and green below blue and 0: the halves of eight colours are
// worked out side by side, interleaved into pixels, and each pixel doubled.
static void DoubleFrameLine32Vector(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1) {
    const uint16x8_t fromShifted = vdupq_n_u16(0xF807); // green from c << 5, red from c >> 8
    const uint16x8_t blueMask = vdupq_n_u16(0x00F8);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const uint16x8_t c = vld1q_u16(line + x);
        // red (bits 15-11) to the low byte's top, green (10-6) to the high byte's; blue (5-1) alone
        const uint16x8_t redGreen = vbslq_u16(fromShifted, vshlq_n_u16(c, 5), vshrq_n_u16(c, 8));
        const uint16x8_t blue = vandq_u16(vshlq_n_u16(c, 2), blueMask);
        const uint16x8x2_t pixels = vzipq_u16(redGreen, blue); // pixels 0-3, then 4-7
        const uint32x4_t first = vreinterpretq_u32_u16(pixels.val[0]);
        const uint32x4_t second = vreinterpretq_u32_u16(pixels.val[1]);
        const uint32x4x2_t firstTwice = vzipq_u32(first, first), secondTwice = vzipq_u32(second, second);
        uint32_t *a = row0 + 2 * x, *b = row1 + 2 * x;
        vst1q_u32(a, firstTwice.val[0]);
        vst1q_u32(a + 4, firstTwice.val[1]);
        vst1q_u32(a + 8, secondTwice.val[0]);
        vst1q_u32(a + 12, secondTwice.val[1]);
        vst1q_u32(b, firstTwice.val[0]);
        vst1q_u32(b + 4, firstTwice.val[1]);
        vst1q_u32(b + 8, secondTwice.val[0]);
        vst1q_u32(b + 12, secondTwice.val[1]);
    }
    DoubleFrameLine32Plain(line + x, count - x, row0 + 2 * x, row1 + 2 * x);
}
#endif

void DoubleFrameLine32(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1) {
#if defined(FRAME_LINES_SSE2) || defined(FRAME_LINES_NEON)
    DoubleFrameLine32Vector(line, count, row0, row1);
#else
    DoubleFrameLine32Plain(line, count, row0, row1);
#endif
}
