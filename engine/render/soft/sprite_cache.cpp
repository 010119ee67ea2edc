// The sprite cache: sheet rectangles already looked up in one palette bank, with the opaque stretch of
// each of their rows, so that the plain and mirrored blits copy colours instead of looking every pixel up.
//
// An entry is keyed by the rectangle (its first byte in graphicData, the sheet's stride, its size), the
// bank and left-right mirroring (its colours are kept in screen order; top-bottom mirroring is only the
// order of its rows), and stamped with the generation of graphicData and the palette clock it was made
// at. Every load or move of sheet pixels advances the generation of graphicData, and every write to a
// bank's colours stamps the groups of 16 entries it touched with the clock, so an entry never matches
// again once its sheet moved or a colour it uses may have changed. Only surfaces whose pixels were
// announced by SheetPixelsWritten are cached, so sheets written by other means are drawn as they
// always were.
//
// A row is drawn by copying its opaque stretch when nothing in it is transparent (most rows of most
// sprites), else by merging the stretch with the old pixels under the mask of the sheet's zero indices.
// A draw whose visible lines use more than one bank, or a rectangle too small, too large or not yet
// cached while it is cut by the screen's edges, is left to the caller; an uncut rectangle that is not
// cached is drawn the plain way, keeping what that looks up, for little more than the plain way costs.
//
// Storage is static: a ring of 16-bit units holding each entry's row stretches and colours, written in
// order and overwritten when it comes round (an entry is alive while the ring has not come round to it),
// and a table of 256 sets of 4 entries.
#include "engine/render/soft/palette_rows_internal.h"
#include "engine/render/soft/sprite_cache_internal.h"

#include <string.h>

enum {
    SPRITE_POOL_UNITS = 1 << 16, // 128 KB of row stretches and colours
    SPRITE_SET_BITS = 8,
    SPRITE_SETS = 1 << SPRITE_SET_BITS,
    SPRITE_WAYS = 4,
    SPRITE_MAX_SIDE = 256,
    SPRITE_MIN_PIXELS = 64,                   // below this the lookup costs what it saves
    SPRITE_MAX_UNITS = SPRITE_POOL_UNITS / 8, // no entry takes more than an eighth of the ring
};

static const uint32_t STRETCH_SOLID = 0x80000000u; // no transparent pixel in a row's stretch

struct SpriteEntry {
    uint64_t key;    // 0: empty
    uint64_t start;  // ring position of its row stretches, a 32-bit word a row; its colours follow
    uint32_t sheets; // graphicDataGeneration when it was made
    uint32_t made;   // paletteClock when it was made
    uint16_t groups; // the groups of 16 palette entries its pixels use (bit g: entries 16g .. 16g + 15)
    uint8_t kept;    // 0: the rectangle was only seen, nothing is kept yet
    uint8_t used;    // drawn from since it was made
};

// What a loader last wrote into a surface slot; a slot is cached only while its record still says so.
struct SheetPixels {
    bool written;
    int32_t dataPosition;
    int32_t width;
    int32_t height;
};

// Generations: live for the whole run. A palette write stamps the groups of 16 entries it touches with
// the clock, so a copy stays good while none of the groups its pixels use was written after it was made
// (palette cycling, which scripts do every few frames, touches a few entries that most sprites never
// use). The clock stays below 2^31, so the stamps compare as signed 32-bit lanes.
enum { PALETTE_GROUPS = 16, PALETTE_CLOCK_LIMIT = 0x7FFFFFFF };
static uint32_t graphicDataGeneration = 1;
static uint32_t paletteClock = 1;
alignas(16) static uint32_t paletteGroupWritten[PALETTE_BANK_COUNT][PALETTE_GROUPS];
static SheetPixels sheetPixels[SURFACE_COUNT];

// The cache itself.
// Eight units past the ring's end, so that eight colours read from anywhere in an entry stay in the array.
alignas(16) static uint16_t spritePool[SPRITE_POOL_UNITS + 8];
static uint64_t spritePoolHead; // ring position of the next unit written
static SpriteEntry spriteEntries[SPRITE_SETS][SPRITE_WAYS];

void PaletteEntriesWritten(int32_t bank, int32_t first, int32_t count) {
    if (count <= 0) return;
    if (paletteClock == PALETTE_CLOCK_LIMIT) {
        // Before the stamps could wrap round: every copy is dropped and the clock starts again.
        ++graphicDataGeneration;
        memset(paletteGroupWritten, 0, sizeof(paletteGroupWritten));
        paletteClock = 1;
    }
    const uint32_t now = ++paletteClock;
    uint32_t *groups = paletteGroupWritten[bank & (PALETTE_BANK_COUNT - 1)];
    if (count > PALETTE_SIZE) count = PALETTE_SIZE;
    first &= PALETTE_SIZE - 1;
    // entries from first on, wrapping past 255 as CopyPalette does
    for (int32_t g = first >> 4, last = (first + count - 1) >> 4; g <= last; ++g) groups[g & 15] = now;
}

// Whether none of `groups` of the bank was written after clock value `made`.
static inline bool PaletteGroupsUnchanged(int32_t bank, uint32_t groups, uint32_t made) {
    const uint32_t *stamps = paletteGroupWritten[bank];
#if defined(PALETTE_ROWS_SSE2)
    const __m128i when = _mm_set1_epi32((int32_t)made);
    const __m128i *v = (const __m128i *)stamps;
    const __m128i newer = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(_mm_load_si128(v), when),
                                                          _mm_cmpgt_epi32(_mm_load_si128(v + 1), when)),
                                          _mm_packs_epi32(_mm_cmpgt_epi32(_mm_load_si128(v + 2), when),
                                                          _mm_cmpgt_epi32(_mm_load_si128(v + 3), when)));
    return ((uint32_t)_mm_movemask_epi8(newer) & groups) == 0;
#elif defined(PALETTE_ROWS_NEON)
    // The stamps of the groups not asked about are masked to 0; the newest of the rest decides.
    static const uint32_t bit[4] = {1, 2, 4, 8};
    const uint32x4_t bits = vld1q_u32(bit);
    uint32x4_t newest = vdupq_n_u32(0);
    for (int32_t k = 0; k < 4; ++k) {
        const uint32x4_t asked = vtstq_u32(vdupq_n_u32(groups >> 4 * k), bits);
        newest = vmaxq_u32(newest, vandq_u32(vld1q_u32(stamps + 4 * k), asked));
    }
#if defined(__aarch64__)
    return vmaxvq_u32(newest) <= made;
#else
    const uint32x2_t pair = vpmax_u32(vget_low_u32(newest), vget_high_u32(newest));
    return vget_lane_u32(vpmax_u32(pair, pair), 0) <= made;
#endif
#else
    for (int32_t g = 0; g < PALETTE_GROUPS; ++g) {
        if (((groups >> g) & 1) && stamps[g] > made) return false;
    }
    return true;
#endif
}

void SheetPixelsWritten(int32_t slot) {
    ++graphicDataGeneration;
    if (slot < 0 || slot >= SURFACE_COUNT) return;
    const GraphicsSurface &s = gfxSurface[slot];
    sheetPixels[slot] = {true, s.dataPosition, s.width, s.height};
}

void SheetPixelsLost(int32_t slot) {
    ++graphicDataGeneration;
    if (slot >= 0 && slot < SURFACE_COUNT) sheetPixels[slot].written = false;
}

void SheetStoreMoved(int32_t slot, int32_t position, int32_t size) {
    SheetPixelsLost(slot);
    for (int32_t i = 0; i < SURFACE_COUNT; ++i) {
        if (sheetPixels[i].dataPosition > position) sheetPixels[i].dataPosition -= size;
    }
}

void SheetStoreCleared() {
    ++graphicDataGeneration;
    for (int32_t i = 0; i < SURFACE_COUNT; ++i) sheetPixels[i].written = false;
}

static inline bool EntryAlive(const SpriteEntry &e) {
    return e.key != 0 && spritePoolHead - e.start <= SPRITE_POOL_UNITS;
}

// Claims n units of the ring; an entry never wraps round its end.
static uint64_t ClaimUnits(int32_t n) {
    const uint64_t at = spritePoolHead % SPRITE_POOL_UNITS;
    if (at + (uint64_t)n > SPRITE_POOL_UNITS) spritePoolHead += SPRITE_POOL_UNITS - at;
    const uint64_t start = spritePoolHead;
    spritePoolHead += (uint64_t)(n + 7) & ~(uint64_t)7; // entries start 16-byte aligned
    return start;
}

// Whether the n line banks from `first` on are all the same; n >= 1.
static inline bool SameBank(int32_t first, int32_t n) {
    const uint8_t *lines = gfxPaletteLineBuffer + first;
#if defined(PALETTE_ROWS_SSE2)
    // first + n <= 240, so whole 16-byte groups stay inside the 256 line banks.
    const __m128i bank = _mm_set1_epi8((char)lines[0]);
    for (int32_t i = 0; i < n; i += 16) {
        const uint32_t same =
            (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(lines + i)), bank));
        const uint32_t wanted = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
        if ((same & wanted) != wanted) return false;
    }
    return true;
#elif defined(PALETTE_ROWS_NEON)
    // The same groups; in the last one the lanes past n are counted as the same from a mask table.
    static const uint8_t pastEnd[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8x16_t bank = vdupq_n_u8(lines[0]);
    for (int32_t i = 0; i < n; i += 16) {
        uint8x16_t same = vceqq_u8(vld1q_u8(lines + i), bank);
        if (n - i < 16) same = vorrq_u8(same, vld1q_u8(pastEnd + 16 - (n - i)));
        if (!AllSet16(same)) return false;
    }
    return true;
#else
    for (int32_t i = 1; i < n; ++i) {
        if (lines[i] != lines[0]) return false;
    }
    return true;
#endif
}

// ---- the rows of an entry ----

// A row's stretch in screen order: its first column in bits 0-8, one past its last in bits 16-24 (both 0
// for a row with nothing to draw), and STRETCH_SOLID when no pixel between them is transparent.
static inline uint32_t StretchWord(int32_t first, int32_t end, bool solid) {
    return (uint32_t)first | (uint32_t)end << 16 | (solid ? STRETCH_SOLID : 0);
}

static inline int32_t BitCount64(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (int32_t)((v * 0x0101010101010101ull) >> 56);
}

// The stretch word of a row up to 64 wide from the bits of its opaque pixels (bit i: pixel i).
static inline uint32_t StretchOfBits(uint64_t bits) {
    if (!bits) return StretchWord(0, 0, false);
    const int32_t first = __builtin_ctzll(bits), end = 64 - __builtin_clzll(bits);
    const uint64_t run = bits >> first; // solid when its ones are one run from bit 0
    return StretchWord(first, end, (run & (run + 1)) == 0);
}

// The same for a wider row, its bits in `words` words of 64.
static uint32_t StretchOfBits(const uint64_t *bits, int32_t words) {
    int32_t first = -1, end = 0, opaque = 0;
    for (int32_t k = 0; k < words; ++k) {
        if (!bits[k]) continue;
        if (first < 0) first = k * 64 + __builtin_ctzll(bits[k]);
        end = k * 64 + 64 - __builtin_clzll(bits[k]);
        opaque += BitCount64(bits[k]);
    }
    if (first < 0) return StretchWord(0, 0, false);
    return StretchWord(first, end, opaque == end - first);
}

// The palette groups from the one of index `low` to the one of index `high`: all the groups the
// rectangle's pixels could use (a sprite's colours mostly lie in one stretch of its palette).
static inline uint32_t GroupsBetween(uint32_t low, uint32_t high) {
    if (low > high) return 0; // nothing opaque
    return ((2u << (high >> 4)) - 1) & ~((1u << (low >> 4)) - 1);
}

// Draws a whole rectangle the plain way (each row's colours looked up in the bank and merged over the
// frame, screen row (flipY ? h - 1 - r : r) for sheet row r) and keeps what it looked up: the colours in
// screen order (the sheet read right to left when MIRROR), each row's stretch, and, returned, the
// palette groups its pixels use. About what drawing it the plain way costs. WIDE when w > 64; with DRAW
// false it only keeps, and dst is not used.
template <bool MIRROR, bool WIDE, bool DRAW = true>
static uint32_t DrawAndKeep(uint16_t *stretches, uint16_t *colours, const uint8_t *sheet, intptr_t stride,
                            int32_t w, int32_t h, bool flipY, uint16_t *dst, const uint16_t *pal) {
    const intptr_t lineStep = flipY ? -(intptr_t)GFX_LINESIZE : GFX_LINESIZE;
    if (flipY) dst += (intptr_t)(h - 1) * GFX_LINESIZE;
    uint32_t low = 255, high = 0;
#if defined(PALETTE_ROWS_SSE2)
    const __m128i zero = _mm_setzero_si128();
    __m128i lowest = _mm_set1_epi8((char)0xFF), highest = zero;
#elif defined(PALETTE_ROWS_NEON)
    uint8x16_t lowest = vdupq_n_u8(0xFF), highest = vdupq_n_u8(0);
#endif
    for (int32_t r = 0; r < h;
         ++r, sheet += stride, colours += w, stretches += 2, dst += DRAW ? lineStep : 0) {
        // the opaque pixels of the row: bit i % 64 of word i / 64 for pixel i
        uint64_t bits[WIDE ? SPRITE_MAX_SIDE / 64 : 1] = {0};
        int32_t i = 0;
#if defined(PALETTE_ROWS_SSE2)
        for (; i + 16 <= w; i += 16) {
            const uint8_t *src = MIRROR ? sheet + w - 1 - i : sheet + i;
            const __m128i indices =
                MIRROR ? _mm_unpacklo_epi64(PixelIndices8<true>(src), PixelIndices8<true>(src - 8))
                       : _mm_loadu_si128((const __m128i *)src);
            const __m128i clear = _mm_cmpeq_epi8(indices, zero);
            const __m128i c0 = PaletteColours8<MIRROR>(src, pal);
            const __m128i c1 = PaletteColours8<MIRROR>(MIRROR ? src - 8 : src + 8, pal);
            _mm_storeu_si128((__m128i *)(colours + i), c0);
            _mm_storeu_si128((__m128i *)(colours + i + 8), c1);
            if (DRAW) MergePixels8(dst + i, c0, _mm_unpacklo_epi8(clear, clear));
            if (DRAW) MergePixels8(dst + i + 8, c1, _mm_unpackhi_epi8(clear, clear));
            bits[WIDE ? i >> 6 : 0] |= (uint64_t)(~_mm_movemask_epi8(clear) & 0xFFFF) << (i & 63);
            lowest = _mm_min_epu8(lowest, _mm_or_si128(indices, clear)); // a 0 counts as 255 here
            highest = _mm_max_epu8(highest, indices);
        }
        if (i + 8 <= w) {
            const uint8_t *src = MIRROR ? sheet + w - 1 - i : sheet + i;
            const __m128i indices = PixelIndices8<MIRROR>(src);
            const __m128i clear = _mm_cmpeq_epi8(indices, zero);
            const __m128i c = PaletteColours8<MIRROR>(src, pal);
            _mm_storeu_si128((__m128i *)(colours + i), c);
            if (DRAW) MergePixels8(dst + i, c, _mm_unpacklo_epi8(clear, clear));
            bits[WIDE ? i >> 6 : 0] |= (uint64_t)(~_mm_movemask_epi8(clear) & 0xFF) << (i & 63);
            // the upper eight lanes of a group of eight hold index 0, so 255 for the lowest and 0 for
            // the highest: neither moves
            lowest = _mm_min_epu8(lowest, _mm_or_si128(indices, clear));
            highest = _mm_max_epu8(highest, indices);
            i += 8;
        }
#elif defined(PALETTE_ROWS_NEON)
        for (; i + 16 <= w; i += 16) {
            const uint8_t *src = MIRROR ? sheet + w - 1 - i : sheet + i;
            const uint8x16_t indices = PixelIndices16<MIRROR>(src);
            const uint8x16_t clear = vceqq_u8(indices, vdupq_n_u8(0));
            const uint16x8_t c0 = PaletteColours8<MIRROR>(src, pal);
            const uint16x8_t c1 = PaletteColours8<MIRROR>(MIRROR ? src - 8 : src + 8, pal);
            vst1q_u16(colours + i, c0);
            vst1q_u16(colours + i + 8, c1);
            if (DRAW) MergePixels8(dst + i, c0, Widen8(vget_low_u8(clear)));
            if (DRAW) MergePixels8(dst + i + 8, c1, Widen8(vget_high_u8(clear)));
            bits[WIDE ? i >> 6 : 0] |= (uint64_t)(~MaskBits16(clear) & 0xFFFF) << (i & 63);
            lowest = vminq_u8(lowest, vorrq_u8(indices, clear)); // a 0 counts as 255 here
            highest = vmaxq_u8(highest, indices);
        }
        if (i + 8 <= w) {
            const uint8_t *src = MIRROR ? sheet + w - 1 - i : sheet + i;
            const uint8x8_t indices = PixelIndices8<MIRROR>(src);
            const uint8x8_t clear = vceq_u8(indices, vdup_n_u8(0));
            const uint16x8_t c = PaletteColours8<MIRROR>(src, pal);
            vst1q_u16(colours + i, c);
            if (DRAW) MergePixels8(dst + i, c, Widen8(clear));
            bits[WIDE ? i >> 6 : 0] |= (uint64_t)(~MaskBits8(clear) & 0xFF) << (i & 63);
            // only the lower eight lanes take part
            lowest = vcombine_u8(vmin_u8(vget_low_u8(lowest), vorr_u8(indices, clear)), vget_high_u8(lowest));
            highest = vcombine_u8(vmax_u8(vget_low_u8(highest), indices), vget_high_u8(highest));
            i += 8;
        }
#endif
        for (; i < w; ++i) {
            const uint8_t index = sheet[MIRROR ? w - 1 - i : i];
            colours[i] = pal[index];
            if (!index) continue;
            if (DRAW) dst[i] = colours[i];
            bits[WIDE ? i >> 6 : 0] |= 1ull << (i & 63);
            if (index < low) low = index;
            if (index > high) high = index;
        }
        const uint32_t word = WIDE ? StretchOfBits(bits, (w + 63) >> 6) : StretchOfBits(bits[0]);
        memcpy(stretches, &word, 4);
    }
#if defined(PALETTE_ROWS_VECTOR)
    // a lane never reached still holds 255 and 0
    alignas(16) uint8_t lows[16], highs[16];
#if defined(PALETTE_ROWS_SSE2)
    _mm_store_si128((__m128i *)lows, lowest);
    _mm_store_si128((__m128i *)highs, highest);
#else
    vst1q_u8(lows, lowest);
    vst1q_u8(highs, highest);
#endif
    for (int32_t k = 0; k < 16; ++k) {
        if (lows[k] < low) low = lows[k];
        if (highs[k] > high) high = highs[k];
    }
#endif
    return GroupsBetween(low, high);
}

// n >= 1 colours copied over the frame.
static inline void CopyStretch(uint16_t *dst, const uint16_t *src, int32_t n) {
#if defined(PALETTE_ROWS_VECTOR)
#if defined(PALETTE_ROWS_SSE2)
    if (n >= 8) {
        // The last eight go last, overlapping the groups before them where n is not a multiple of 8.
        const __m128i last = _mm_loadu_si128((const __m128i *)(src + n - 8));
        for (int32_t i = 0; i < n - 8; i += 8) {
            __m128i v = _mm_loadu_si128((const __m128i *)(src + i));
            // Hidden from the optimiser, which would otherwise turn the loop into a string copy whose
            // start-up costs more than these short stretches.
            __asm__("" : "+x"(v));
            _mm_storeu_si128((__m128i *)(dst + i), v);
        }
        _mm_storeu_si128((__m128i *)(dst + n - 8), last);
        return;
    }
#else
    if (n >= 8) {
        // As above; GCC would make the loop a call to memcpy.
        const uint16x8_t last = vld1q_u16(src + n - 8);
        for (int32_t i = 0; i < n - 8; i += 8) {
            uint16x8_t v = vld1q_u16(src + i);
            __asm__("" : "+w"(v));
            vst1q_u16(dst + i, v);
        }
        vst1q_u16(dst + n - 8, last);
        return;
    }
#endif
    if (n >= 4) {
        uint64_t a, b;
        memcpy(&a, src, 8);
        memcpy(&b, src + n - 4, 8);
        memcpy(dst, &a, 8);
        memcpy(dst + n - 4, &b, 8);
        return;
    }
    dst[0] = src[0];
    if (n > 1) dst[1] = src[1];
    if (n > 2) dst[2] = src[2];
#else
    memcpy(dst, src, (size_t)n * 2);
#endif
}

// n >= 1 colours over the frame where the sheet's index is non-zero; the index of pixel i is idx[i], or
// idx[-i] when MIRROR.
template <bool MIRROR>
static inline void MergeStretch(uint16_t *dst, const uint16_t *src, const uint8_t *idx, int32_t n) {
#if defined(PALETTE_ROWS_SSE2)
    if (n >= 8) {
        // The last eight overlap the groups before them; their old pixels are read before those groups
        // are stored, so the merge of the overlap is made from the same old pixels twice.
        const __m128i zero = _mm_setzero_si128();
        const __m128i lastOld = _mm_loadu_si128((const __m128i *)(dst + n - 8));
        int32_t i = 0;
        for (; i < n - 8; i += 8) {
            const __m128i clear = _mm_cmpeq_epi8(PixelIndices8<MIRROR>(MIRROR ? idx - i : idx + i), zero);
            MergePixels8(dst + i, _mm_loadu_si128((const __m128i *)(src + i)),
                         _mm_unpacklo_epi8(clear, clear));
        }
        const __m128i clear =
            _mm_cmpeq_epi8(PixelIndices8<MIRROR>(MIRROR ? idx - (n - 8) : idx + (n - 8)), zero);
        const __m128i clear16 = _mm_unpacklo_epi8(clear, clear);
        _mm_storeu_si128(
            (__m128i *)(dst + n - 8),
            _mm_or_si128(_mm_and_si128(clear16, lastOld),
                         _mm_andnot_si128(clear16, _mm_loadu_si128((const __m128i *)(src + n - 8)))));
        return;
    }
#elif defined(PALETTE_ROWS_NEON)
    if (n >= 8) {
        // As above: the old pixels of the last eight are read first.
        const uint16x8_t lastOld = vld1q_u16(dst + n - 8);
        int32_t i = 0;
        for (; i < n - 8; i += 8) {
            const uint8x8_t clear = vceq_u8(PixelIndices8<MIRROR>(MIRROR ? idx - i : idx + i), vdup_n_u8(0));
            MergePixels8(dst + i, vld1q_u16(src + i), Widen8(clear));
        }
        const uint8x8_t clear =
            vceq_u8(PixelIndices8<MIRROR>(MIRROR ? idx - (n - 8) : idx + (n - 8)), vdup_n_u8(0));
        vst1q_u16(dst + n - 8, vbslq_u16(Widen8(clear), lastOld, vld1q_u16(src + n - 8)));
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i) {
        if (idx[MIRROR ? -i : i]) dst[i] = src[i];
    }
}

// The rows of an entry to draw, from the first visible one on.
struct EntryRows {
    const uint16_t *stretch; // stretch word of the row drawn first (two units)
    const uint16_t *colours; // colours of the row drawn first
    const uint8_t *sheet;    // sheet byte of its first column (its last column when MIRROR)
    intptr_t stretchStep, colourStep, sheetStep; // to the row drawn next, upwards when mirrored top-bottom
    uint16_t *dst;                               // frame pixel of column `left` on the first visible line
    int32_t lines;
    int32_t left, right; // visible columns; whole rows when CLIPPED is false
};

template <bool MIRROR, bool CLIPPED> static void DrawEntryRows(EntryRows e) {
    const intptr_t stride = GFX_LINESIZE;
    for (int32_t j = e.lines; j > 0; --j, e.stretch += e.stretchStep, e.colours += e.colourStep,
                 e.sheet += e.sheetStep, e.dst += stride) {
        uint32_t word;
        memcpy(&word, e.stretch, 4);
        int32_t a = (int32_t)(word & 0x1FF), b = (int32_t)((word >> 16) & 0x1FF);
        if (CLIPPED) {
            if (a < e.left) a = e.left;
            if (b > e.right) b = e.right;
        }
        if (a >= b) continue;
        uint16_t *d = e.dst + (a - e.left);
        if (word & STRETCH_SOLID)
            CopyStretch(d, e.colours + a, b - a);
        else
            MergeStretch<MIRROR>(d, e.colours + a, MIRROR ? e.sheet - a : e.sheet + a, b - a);
    }
}

// The visible part of an entry whose data starts at `data`; `sheet` is the rectangle's first byte.
static void DrawEntry(const uint16_t *data, const uint8_t *sheet, intptr_t stride, int32_t w, int32_t h,
                      bool mirror, bool flipY, int32_t x, int32_t y, int32_t visibleW, int32_t visibleH,
                      int32_t skipX, int32_t skipY) {
    const int32_t r = flipY ? h - 1 - skipY : skipY, step = flipY ? -1 : 1;
    EntryRows e;
    e.stretch = data + 2 * r;
    e.colours = data + 2 * h + (intptr_t)r * w;
    e.sheet = sheet + (intptr_t)r * stride + (mirror ? w - 1 : 0);
    e.stretchStep = 2 * step;
    e.colourStep = (intptr_t)step * w;
    e.sheetStep = (intptr_t)step * stride;
    e.dst = frameBuffer + (intptr_t)y * GFX_LINESIZE + x;
    e.lines = visibleH;
    e.left = skipX;
    e.right = skipX + visibleW;
    const bool clipped = visibleW != w;
    if (mirror) {
        if (clipped)
            DrawEntryRows<true, true>(e);
        else
            DrawEntryRows<true, false>(e);
    } else {
        if (clipped)
            DrawEntryRows<false, true>(e);
        else
            DrawEntryRows<false, false>(e);
    }
}

static inline uint64_t EntryKey(int32_t offset, int32_t stride, int32_t w, int32_t h, int32_t bank,
                                bool mirror) {
    return (uint64_t)offset | (uint64_t)stride << 21 | (uint64_t)(w - 1) << 37 | (uint64_t)(h - 1) << 45 |
           (uint64_t)bank << 53 | (uint64_t)mirror << 56;
}

// The way of a set that holds `key`, or null.
static inline SpriteEntry *WayOf(SpriteEntry *set, uint64_t key) {
    for (int32_t k = 0; k < SPRITE_WAYS; ++k) {
        if (set[k].key == key) return &set[k];
    }
    return nullptr;
}

// A way for a new key: an empty or dead one, else the oldest; nothing kept in it yet.
static SpriteEntry *NewWay(SpriteEntry *set, uint64_t key) {
    SpriteEntry *entry = &set[0];
    for (int32_t k = 0; k < SPRITE_WAYS; ++k) {
        if (!set[k].kept || !EntryAlive(set[k])) {
            entry = &set[k];
            break;
        }
        if (set[k].start < entry->start) entry = &set[k];
    }
    entry->key = key;
    entry->kept = 0;
    return entry;
}

// Whether the rectangles of a surface may be kept at all, and how large one may be.
static inline bool SheetKeepable(int32_t surface, int32_t width, int32_t height) {
    if (width > SPRITE_MAX_SIDE || height > SPRITE_MAX_SIDE || width * height < SPRITE_MIN_PIXELS)
        return false;
    if (2 * height + width * height > SPRITE_MAX_UNITS) return false;
    const GraphicsSurface &s = gfxSurface[surface];
    const SheetPixels &p = sheetPixels[surface];
    return p.written && p.dataPosition == s.dataPosition && p.width == s.width && p.height == s.height &&
           s.width < 65536;
}

static inline bool EntryGood(const SpriteEntry &e, uint64_t key, int32_t bank) {
    return e.key == key && e.kept && e.sheets == graphicDataGeneration && EntryAlive(e) &&
           PaletteGroupsUnchanged(bank, e.groups, e.made);
}

const uint16_t *SheetRectColours(int32_t surface, const uint8_t *sheet, int32_t width, int32_t height,
                                 int32_t firstLine, int32_t lines) {
    if (lines <= 0 || !SheetKeepable(surface, width, height) || !SameBank(firstLine, lines)) return nullptr;
    const int32_t stride = gfxSurface[surface].width;
    const int32_t bank = gfxPaletteLineBuffer[firstLine] & (PALETTE_BANK_COUNT - 1);
    const uint64_t key = EntryKey((int32_t)(sheet - graphicData), stride, width, height, bank, false);
    SpriteEntry *set = spriteEntries[(key * 0x9E3779B97F4A7C15ull) >> (64 - SPRITE_SET_BITS)];
    SpriteEntry *entry = WayOf(set, key);
    if (entry && EntryGood(*entry, key, bank)) {
        entry->used = 1;
        return spritePool + entry->start % SPRITE_POOL_UNITS + 2 * height;
    }
    // Kept at once: the caller would look every row up anyway, and it reads the copy right away.
    if (!entry) entry = NewWay(set, key);
    if (!entry->kept || !EntryAlive(*entry)) entry->start = ClaimUnits(2 * height + width * height);
    entry->kept = 1;
    entry->used = 1;
    entry->sheets = graphicDataGeneration;
    entry->made = paletteClock;
    uint16_t *data = spritePool + entry->start % SPRITE_POOL_UNITS;
    const uint16_t *pal = gfxPalette16_Data[bank];
    entry->groups =
        (uint16_t)(width > 64 ? DrawAndKeep<false, true, false>
                              : DrawAndKeep<false, false, false>)(data, data + 2 * height, sheet, stride,
                                                                  width, height, false, frameBuffer, pal);
    return data + 2 * height;
}

bool DrawSpriteFromCache(int32_t surface, const uint8_t *sheet, int32_t width, int32_t height,
                         int32_t direction, int32_t x, int32_t y, int32_t w, int32_t h, int32_t skipX,
                         int32_t skipY) {
    if (!SheetKeepable(surface, width, height) || !SameBank(y, h)) return false;
    const int32_t units = 2 * height + width * height;
    const GraphicsSurface &s = gfxSurface[surface];
    const int32_t bank = gfxPaletteLineBuffer[y] & (PALETTE_BANK_COUNT - 1);
    const bool mirror = direction & 1, flipY = direction & 2;

    const uint64_t key = EntryKey((int32_t)(sheet - graphicData), s.width, width, height, bank, mirror);
    SpriteEntry *set = spriteEntries[(key * 0x9E3779B97F4A7C15ull) >> (64 - SPRITE_SET_BITS)];
    const uint16_t *pal = gfxPalette16_Data[bank];
    SpriteEntry *hit = nullptr;
    for (int32_t k = 0; k < SPRITE_WAYS && !hit; ++k) {
        if (EntryGood(set[k], key, bank)) hit = &set[k];
    }
    if (hit) {
        hit->used = 1;
        DrawEntry(spritePool + hit->start % SPRITE_POOL_UNITS, sheet, s.width, width, height, mirror, flipY,
                  x, y, w, h, skipX, skipY);
        gfxPalette16 = const_cast<uint16_t *>(pal);
        return true;
    }
    SpriteEntry *entry = WayOf(set, key);
    // Not kept, or kept from before a change. Drawing while keeping costs about half as much again as
    // the plain way, so a rectangle is kept from the second time it is seen on (one drawn once costs no
    // more than before), and a copy that went stale before it was ever drawn from is not made again at
    // once (colours that change faster than they are drawn cost at most every other time).
    if (!entry) {
        NewWay(set, key);
        return false;
    }
    if (entry->kept && !entry->used) {
        entry->kept = 0;
        return false;
    }
    // Only a whole rectangle is converted: a cut one would convert pixels it never shows.
    if (w != width || h != height) return false;
    // A stale copy is remade where it lies (the same size, and likely still in the processor's cache).
    if (!entry->kept || !EntryAlive(*entry)) entry->start = ClaimUnits(units);
    entry->kept = 1;
    entry->used = 0;
    entry->sheets = graphicDataGeneration;
    entry->made = paletteClock;
    uint16_t *data = spritePool + entry->start % SPRITE_POOL_UNITS;
    uint16_t *dst = frameBuffer + (intptr_t)y * GFX_LINESIZE + x;
    static uint32_t (*const drawAndKeep[4])(uint16_t *, uint16_t *, const uint8_t *, intptr_t, int32_t,
                                            int32_t, bool, uint16_t *, const uint16_t *) = {
        DrawAndKeep<false, false>, DrawAndKeep<false, true>, DrawAndKeep<true, false>,
        DrawAndKeep<true, true>};
    entry->groups = (uint16_t)drawAndKeep[(mirror ? 2 : 0) + (width > 64 ? 1 : 0)](
        data, data + 2 * height, sheet, s.width, width, height, flipY, dst, pal);
    gfxPalette16 = const_cast<uint16_t *>(pal);
    return true;
}
