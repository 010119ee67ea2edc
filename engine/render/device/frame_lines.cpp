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
// Each colour is doubled first (sixteen lanes for eight pixels); the channels become bytes and one
// four-way interleaving store writes red, green, blue and 0 of sixteen output pixels.
static void DoubleFrameLine32Vector(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1) {
    const uint8x16_t channel = vdupq_n_u8(0xF8);
    uint8x16x4_t out;
    out.val[3] = vdupq_n_u8(0);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const uint16x8_t c = vld1q_u16(line + x);
        const uint16x8x2_t twice = vzipq_u16(c, c);
        // red is bits 15-11, the high byte's top; green bits 10-6, blue bits 5-1 of the low byte
        const uint8x16x2_t bytes =
            vuzpq_u8(vreinterpretq_u8_u16(twice.val[0]), vreinterpretq_u8_u16(twice.val[1]));
        out.val[0] = vandq_u8(bytes.val[1], channel);
        out.val[1] =
            vandq_u8(vcombine_u8(vshrn_n_u16(twice.val[0], 3), vshrn_n_u16(twice.val[1], 3)), channel);
        out.val[2] = vandq_u8(vshlq_n_u8(bytes.val[0], 2), channel);
        vst4q_u8((uint8_t *)(row0 + 2 * x), out);
        vst4q_u8((uint8_t *)(row1 + 2 * x), out);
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
