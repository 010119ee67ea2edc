// Helpers shared by the software renderer's own files; nothing outside engine/render/soft includes this.
#pragma once

#include "engine/render/soft/soft.h"

// The palette bank of a screen line. Every writer of gfxPaletteLineBuffer keeps it below 8; the mask
// keeps a stray value from reading past the banks.
static inline const uint16_t *LinePalette(int32_t line) {
    return gfxPalette16_Data[gfxPaletteLineBuffer[line] & (PALETTE_BANK_COUNT - 1)];
}

// The bank gfxPalette16 points at, for writers that go through it.
static inline int32_t ActivePaletteBank() {
    return (int32_t)((gfxPalette16 - gfxPalette16_Data[0]) / PALETTE_SIZE) & (PALETTE_BANK_COUNT - 1);
}

static inline uint16_t BlendAlpha(uint16_t src, uint16_t dst, const uint16_t *srcTable,
                                  const uint16_t *dstTable) {
    return (uint16_t)(((srcTable[(src >> 11) & 31] + dstTable[(dst >> 11) & 31]) << 11) |
                      ((srcTable[(src >> 6) & 31] + dstTable[(dst >> 6) & 31]) << 6) |
                      ((srcTable[(src >> 1) & 31] + dstTable[(dst >> 1) & 31]) << 1));
}

static inline uint16_t BlendAdditive(uint16_t src, uint16_t dst, const uint16_t *srcTable) {
    int32_t r = ((dst >> 11) & 31) + srcTable[(src >> 11) & 31];
    int32_t g = ((dst >> 6) & 31) + srcTable[(src >> 6) & 31];
    int32_t b = ((dst >> 1) & 31) + srcTable[(src >> 1) & 31];
    return (uint16_t)(((r > 31 ? 31 : r) << 11) | ((g > 31 ? 31 : g) << 6) | ((b > 31 ? 31 : b) << 1));
}

static inline uint16_t BlendSubtractive(uint16_t src, uint16_t dst, const uint16_t *subTable) {
    int32_t r = ((dst >> 11) & 31) - subTable[(src >> 11) & 31];
    int32_t g = ((dst >> 6) & 31) - subTable[(src >> 6) & 31];
    int32_t b = ((dst >> 1) & 31) - subTable[(src >> 1) & 31];
    return (uint16_t)(((r < 0 ? 0 : r) << 11) | ((g < 0 ? 0 : g) << 6) | ((b < 0 ? 0 : b) << 1));
}

// n frame pixels alpha-blended with one colour (alpha 1..254), as BlendAlpha gives each.
void BlendRowAlpha(uint16_t *dst, int32_t n, uint16_t colour, int32_t alpha);

// The first byte of a sheet rectangle read row by row with the surface's width as stride, or null
// when the slot does not exist or the rectangle would reach outside graphicData.
const uint8_t *SheetRect(int32_t surface, int64_t sprX, int64_t sprY, int32_t width, int32_t height);

// The same for samplers that address the sheet as sx + (sy << widthShift).
const uint8_t *SheetRectShifted(int32_t surface, int64_t sprX, int64_t sprY, int32_t width, int32_t height);

// Writes the palette colours of n indices (read backwards from src when MIRROR) over dst, leaving
// dst where an index is 0.
template <bool MIRROR>
static inline void CopyIndexedRow(uint16_t *dst, const uint8_t *src, int32_t n, const uint16_t *pal) {
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t index = MIRROR ? src[-i] : src[i];
        if (index) dst[i] = pal[index];
    }
}
