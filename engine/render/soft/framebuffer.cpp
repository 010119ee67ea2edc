// Frame buffer, screen-size variables, palette banks, fades and the blend and tint tables.
#include "engine/render/soft/soft_internal.h"

#include <string.h>

// Screen size: lives for the whole run, rewritten whenever the render device learns the display size.
int32_t SCREEN_XSIZE = 320;
int32_t SCREEN_CENTER = 160;
int32_t SCREEN_SCROLL_LEFT = 152;
int32_t SCREEN_SCROLL_RIGHT = 168;
// X1 and X3 don't depend on the display width, so SetScreenRenderSize leaves them alone and moves
// only X2 and X4.
int32_t OBJECT_BORDER_X1 = 128;
int32_t OBJECT_BORDER_X2 = 320 + 128;
int32_t OBJECT_BORDER_X3 = 32;
int32_t OBJECT_BORDER_X4 = 320 + 32;
// The stride from one line to the next in pixels, which may be larger than the visible
// SCREEN_XSIZE. Stepping down a line must add this, not the width.
int32_t GFX_LINESIZE = 320;
int32_t GFX_LINESIZE_MINUSONE = 319;
int32_t GFX_LINESIZE_DOUBLE = 640;
int32_t GFX_FRAMEBUFFERSIZE = 320 * SCREEN_YSIZE;
int32_t GFX_FBUFFERMINUSONE = 320 * SCREEN_YSIZE - 1;

// Frame buffer and palettes: live for the whole run.
uint16_t frameBuffer[FRAMEBUFFER_SIZE];
uint16_t gfxPalette16_Data[PALETTE_BANK_COUNT][PALETTE_SIZE];
// Points at the first entry of a bank inside gfxPalette16_Data, so writes through it change that
// bank itself.
uint16_t *gfxPalette16 = gfxPalette16_Data[0];
// Full 8-bit components, kept beside the 16-bit banks because packing drops the low three bits.
// SetLimitedFade mixes from these.
PaletteEntry gfxPalette[PALETTE_SIZE];
// One bank number per screen line, filled in ranges by SetActivePalette; it starts as zeros, so
// every line begins on bank 0.
uint8_t gfxPaletteLineBuffer[256];

// SetFade fills these, and DrawStageGfx draws the blended rectangle over the finished frame while
// fadeMode is nonzero.
uint8_t fadeMode;
uint8_t fadeR;
uint8_t fadeG;
uint8_t fadeB;
uint8_t fadeA;
uint8_t paletteMode;

// Blend and tint tables: filled once at start-up, read-only afterwards.
uint16_t blendLookupTable[256 * 32];
uint16_t subtractiveLookupTable[256 * 32];
uint16_t tintTable[65536];

// Five bits each for red, green and blue at bits 11, 6 and 1, with bit 0 set: (255, 128, 0) gives
// 0xFC01. Components must already lie in 0..255, or they spill into neighbouring fields.
static inline uint16_t PackColour(int32_t r, int32_t g, int32_t b) {
    return (uint16_t)(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | 1);
}

void SetScreenRenderSize(int32_t width, int32_t lineSize) {
    // The frame buffer holds 240 lines of at most FRAMEBUFFER_SIZE / 240 pixels; a visible width
    // wider than the stride would make line drawing run into the next line.
    if (lineSize <= 0 || lineSize > FRAMEBUFFER_SIZE / SCREEN_YSIZE || width <= 0 || width > lineSize) return;
    // Reached only with valid sizes, so a rejected call leaves the previous set intact. A width of
    // 424 gives centre 212, scroll edges 204 and 220, and borders 552 and 456.
    SCREEN_XSIZE = width;
    SCREEN_CENTER = width / 2;
    SCREEN_SCROLL_LEFT = SCREEN_CENTER - 8;
    SCREEN_SCROLL_RIGHT = SCREEN_CENTER + 8;
    OBJECT_BORDER_X2 = width + 128;
    OBJECT_BORDER_X4 = width + 32;
    GFX_LINESIZE = lineSize;
    GFX_LINESIZE_MINUSONE = lineSize - 1;
    GFX_LINESIZE_DOUBLE = lineSize * 2;
    GFX_FRAMEBUFFERSIZE = lineSize * SCREEN_YSIZE;
    GFX_FBUFFERMINUSONE = GFX_FRAMEBUFFERSIZE - 1;
}

void ClearScreen(uint8_t index) {
    uint16_t colour = gfxPalette16[index];
    // Covers the full stride, including pixels to the right of the visible width.
    for (int32_t i = 0; i < GFX_FRAMEBUFFERSIZE; ++i) frameBuffer[i] = colour;
}

void SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    gfxPalette16[index] = PackColour(r, g, b);
    PaletteEntriesWritten(ActivePaletteBank(), index, 1);
    gfxPalette[index].r = r;
    gfxPalette[index].g = g;
    gfxPalette[index].b = b;
}

void SetPaletteEntryPacked(uint8_t bank, uint8_t index, int32_t colour) {
    if (bank >= PALETTE_BANK_COUNT) return;
    gfxPalette16_Data[bank][index] = PackColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    PaletteEntriesWritten(bank, index, 1);
}

int32_t GetPaletteEntryPacked(uint8_t bank, uint8_t index) {
    if (bank >= PALETTE_BANK_COUNT) return 0;
    uint16_t c = gfxPalette16_Data[bank][index];
    // The low three bits of each component come back as zero, so a stored 0xFF reads as 0xF8.
    return (((c >> 11) & 31) << 19) | (((c >> 6) & 31) << 11) | (((c >> 1) & 31) << 3);
}

void SetActivePalette(uint8_t bank, int32_t startLine, int32_t endLine) {
    if (startLine < 0) startLine = 0;
    if (endLine > 256) endLine = 256;
    if (bank < PALETTE_BANK_COUNT && startLine < endLine)
        memset(gfxPaletteLineBuffer + startLine, bank, (size_t)(endLine - startLine));
    gfxPalette16 = gfxPalette16_Data[gfxPaletteLineBuffer[0]];
}

void CopyPalette(uint8_t srcBank, uint8_t srcIndex, uint8_t dstBank, uint8_t dstIndex, uint8_t count) {
    if (srcBank >= PALETTE_BANK_COUNT || dstBank >= PALETTE_BANK_COUNT) return;
    // One by one, so an overlapping copy within a bank behaves as a forward walk.
    for (int32_t i = 0; i < count; ++i)
        gfxPalette16_Data[dstBank][(dstIndex + i) & 255] = gfxPalette16_Data[srcBank][(srcIndex + i) & 255];
    PaletteEntriesWritten(dstBank, dstIndex, count);
}

void RotatePalette(uint8_t bank, uint8_t startIndex, uint8_t endIndex, uint8_t direction) {
    if (bank >= PALETTE_BANK_COUNT) return;
    uint16_t *pal = gfxPalette16_Data[bank];
    if (direction > 1) return;
    // Both ends are written even when the range is empty (start past end).
    if (startIndex <= endIndex) {
        PaletteEntriesWritten(bank, startIndex, endIndex - startIndex + 1);
    } else {
        PaletteEntriesWritten(bank, startIndex, 1);
        PaletteEntriesWritten(bank, endIndex, 1);
    }
    // Direction 0 moves entries one place down and 1 one place up: A B C becomes B C A or C A B.
    // The entry that would be overwritten first is saved and put back at the other end.
    if (direction == 0) {
        uint16_t first = pal[startIndex];
        for (int32_t i = startIndex; i < endIndex; ++i) pal[i] = pal[i + 1];
        pal[endIndex] = first;
    } else if (direction == 1) {
        uint16_t last = pal[endIndex];
        for (int32_t i = endIndex; i > startIndex; --i) pal[i] = pal[i - 1];
        pal[startIndex] = last;
    }
}

void SetFade(uint8_t r, uint8_t g, uint8_t b, int32_t alpha) {
    // Only the low 16 bits count before the clamp, so an alpha of -1 becomes 65535 and then 255.
    uint16_t a = (uint16_t)alpha;
    fadeMode = 1;
    fadeR = r;
    fadeG = g;
    fadeB = b;
    fadeA = a > 255 ? 255 : (uint8_t)a;
}

void SetLimitedFade(uint8_t bank, uint8_t r, uint8_t g, uint8_t b, int32_t alpha, int32_t startIndex,
                    int32_t endIndex) {
    if (bank >= PALETTE_BANK_COUNT) return;
    paletteMode = 1;
    gfxPalette16 = gfxPalette16_Data[bank];
    if (startIndex < 0) startIndex = 0;
    if (endIndex > 255) endIndex = 255;
    if (startIndex > endIndex) return;
    uint16_t a16 = (uint16_t)alpha;
    int32_t a = a16 > 255 ? 255 : a16;
    int32_t na = 255 - a;
    for (int32_t i = startIndex; i <= endIndex; ++i) {
        // The mix starts from gfxPalette, not from the bank being written, so repeated calls with
        // a changing alpha don't build on each other's results.
        const PaletteEntry &m = gfxPalette[i];
        // The weights add up to 255, and the shift by 11 divides by 256 and reduces to five bits
        // at once. The largest sum, 65025, gives 31, so no field overflows.
        int32_t red = (m.r * na + r * a) >> 11;
        int32_t green = (m.g * na + g * a) >> 11;
        int32_t blue = (m.b * na + b * a) >> 11;
        gfxPalette16_Data[bank][i] = (uint16_t)((red << 11) | (green << 6) | (blue << 1) | 1);
    }
    PaletteEntriesWritten(bank, startIndex, endIndex - startIndex + 1);
}

void GenerateBlendLookupTable() {
    for (int32_t a = 0; a < 256; ++a) {
        for (int32_t c = 0; c < 32; ++c) {
            // Indexed by alpha * 32 + component. The division is by 256, so alpha 255 turns 31
            // into 30.
            blendLookupTable[a * 32 + c] = (uint16_t)((a * c) >> 8);
            subtractiveLookupTable[a * 32 + c] = (uint16_t)(((31 - c) * a) >> 8);
        }
    }
    for (int32_t c = 0; c < 65536; ++c) {
        // The index is a whole 16-bit pixel. Its three components are averaged into a grey, raised
        // by 6 and capped at 31: pure red (31, 0, 0) averages 10 and becomes 16 in all three
        // fields.
        int32_t l = (((c >> 11) & 31) + ((c >> 6) & 31) + ((c >> 1) & 31)) / 3;
        int32_t v = l + 6 > 31 ? 31 : l + 6;
        tintTable[c] = (uint16_t)((v << 11) | (v << 6) | (v << 1));
    }
}
