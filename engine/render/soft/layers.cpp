// Tile layer drawing: the stage frame's back-to-front composition, horizontal and vertical line
// scroll with parallax, deformation and the water line, and the run-time deformation and auto-scroll.
#include "engine/collision/collision.h" // for the scroll offsets
#include "engine/math/maths.h"          // for SinValue512
#include "engine/render/soft/palette_rows_internal.h"
#include "engine/script/script.h" // for DrawObjectList between the layers
#include "engine/stage/stage.h"   // for TileLayer, parallax and deformation

// Per frame: the water line on screen and the sizes whose parallax positions are already computed.
int32_t waterDrawPos;
int32_t lastXSize;
int32_t lastYSize;

// Scroll offsets only ever grow by script-set speeds; they wrap like the 32-bit values they are.
static inline int32_t WrappingAdd(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

static inline int32_t WrapOnce(int32_t v, int32_t size) {
    if (v < 0) v += size;
    if (v >= size) v -= size;
    // One correction each way is all valid data needs; anything further off is folded in fully
    // rather than read outside the layer.
    if (v < 0 || v >= size) {
        v %= size;
        if (v < 0) v += size;
    }
    return v;
}

// Deformation entries 256..575 repeat 0..319, so a table is periodic by 256 over its whole length; an
// index past the table (vertical layers wider than 320 columns) folds back by whole periods.
static inline int32_t DeformationAt(const int32_t *table, int32_t index) {
    while (index >= DEFORMATION_SIZE) index -= 256;
    return table[index];
}

// The pixels of one tile row: `count` pixels from column `first`, mirrored or not. All but the first
// and last tile of a line are whole.
template <bool MIRROR>
static inline void TileRow(uint16_t *dst, const uint8_t *src, int32_t first, int32_t count,
                           const uint16_t *pal) {
    src = MIRROR ? src + 15 - first : src + first;
#if defined(PALETTE_ROWS_VECTOR)
    if (count == 16) {
        PaletteRow16<MIRROR>(dst, src, pal);
        return;
    }
#endif
    PaletteRowTail<MIRROR>(dst, src, count, pal);
}

// Returns the 16 pixel bytes of the tile row, or null when the chunk tile is not drawn on this plane.
static inline const uint8_t *ChunkTileRow(int32_t chunk, int32_t tileInChunk, int32_t pixelRow, uint8_t plane,
                                          uint8_t *flip) {
    // Chunk numbers past the mapping table draw nothing.
    if (chunk >= CHUNK_COUNT) return nullptr;
    int32_t ct = chunk * 64 + tileInChunk;
    if (tile128x128.tilePlane[ct] != plane) return nullptr;
    uint32_t offset = (uint32_t)tile128x128.tileGfxOffset[ct];
    if (offset > TILE_GFX_SIZE - 256) return nullptr;
    *flip = tile128x128.tileFlip[ct];
    return tileGfx + offset + ((*flip & 2) ? 15 - pixelRow : pixelRow) * 16;
}

// One screen line of a horizontal-scroll layer, starting at layer pixel (x, row).
static void DrawLayerLine(uint16_t *dst, const TileLayer &layer, int32_t x, int32_t row, uint8_t plane,
                          const uint16_t *pal) {
    const uint16_t *chunkRow = layer.chunkMap + (row >> 7) * 256;
    int32_t tileRow = ((row >> 4) & 7) * 8;
    int32_t pixelRow = row & 15;
    int32_t chunkX = x >> 7;
    int32_t tileX = (x >> 4) & 7;
    int32_t first = x & 15;
    int32_t remaining = GFX_LINESIZE;
    while (remaining > 0) {
        int32_t count = 16 - first;
        if (count > remaining) count = remaining;
        uint8_t flip = 0;
        const uint8_t *src = ChunkTileRow(chunkRow[chunkX], tileRow + tileX, pixelRow, plane, &flip);
        if (src) {
            if (flip & 1)
                TileRow<true>(dst, src, first, count, pal);
            else
                TileRow<false>(dst, src, first, count, pal);
        }
        dst += count;
        remaining -= count;
        first = 0;
        if (++tileX == 8) {
            tileX = 0;
            if (++chunkX >= layer.widthInChunks) chunkX = 0;
        }
    }
}

void DrawHLineScrollLayer(uint8_t position) {
    if (position >= DRAWLAYER_POSITION_COUNT || activeTileLayers[position] >= LAYER_COUNT) return;
    int32_t layerNo = activeTileLayers[position];
    TileLayer &layer = stageLayouts[layerNo];
    const int32_t W = layer.widthInChunks * 128, H = layer.heightInChunks * 128;
    if (W == 0 || H == 0) return;
    const uint8_t plane = position >= tLayerMidPoint ? 1 : 0;

    int64_t y;
    const int32_t *above, *below;
    int32_t aboveStart, belowStart;
    if (layerNo != 0) {
        layer.scrollOffset = WrappingAdd(layer.scrollOffset, layer.constantSpeed);
        if (layer.scrollOffset > H * 65536) layer.scrollOffset -= H * 65536;
        y = ((((int64_t)layer.relativeSpeed * yScrollOffset) >> 8) + (layer.scrollOffset >> 16)) % H;
        above = bgDeformationData2;
        below = bgDeformationData3;
        aboveStart = (int32_t)((y + layer.waveOffset) & 255);
        belowStart = (int32_t)((waterDrawPos + layer.waveOffsetWater + y) & 255);
    } else {
        lastXSize = layer.widthInChunks;
        y = yScrollOffset;
        hParallax.scrollPixel[0] = xScrollOffset;
        above = bgDeformationData0;
        below = bgDeformationData1;
        aboveStart = (int32_t)((y + layer.waveOffset) & 255);
        belowStart = (int32_t)((waterDrawPos + layer.waveOffsetWater + y) & 255);
    }

    if (layer.layerKind == LAYER_HSCROLL && layer.widthInChunks != lastXSize) {
        const int32_t wrap = W * 65536;
        for (int32_t i = 0; i < hParallax.entryCount; ++i) {
            int64_t p = ((int64_t)xScrollOffset * hParallax.relativeSpeed[i]) >> 8;
            if (hParallax.scrollOffset[i] > wrap) hParallax.scrollOffset[i] -= wrap;
            if (hParallax.scrollOffset[i] < 0) hParallax.scrollOffset[i] += wrap;
            hParallax.scrollPixel[i] = (int32_t)((p + (hParallax.scrollOffset[i] >> 16)) % W);
        }
        lastXSize = layer.widthInChunks;
    }

    int32_t row = (int32_t)(y % H);
    if (row < 0) row += H;
    int32_t water = waterDrawPos < 0 ? 0 : (waterDrawPos > SCREEN_YSIZE ? SCREEN_YSIZE : waterDrawPos);
    const uint16_t *pal = gfxPalette16;
    uint16_t *dst = frameBuffer;
    for (int32_t s = 0; s < SCREEN_YSIZE; ++s, dst += GFX_LINESIZE) {
        pal = LinePalette(s);
        uint8_t e = layer.scrollIndexMap[row];
        int32_t x = hParallax.scrollPixel[e];
        if (hParallax.waveEnabled[e] == 1)
            x += s < water ? above[aboveStart + s] : below[belowStart + s - water];
        x = WrapOnce(x, W);
        DrawLayerLine(dst, layer, x, row, plane, pal);
        if (++row == H) row = 0;
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}

// Vertical-scroll layers. A column walks down the frame a pixel per line, where no vector helps, so the
// layer is drawn in blocks of the (up to) 16 screen columns that show one tile column of the layer. The
// block's tiles are turned on their side once each (a tile's pixel column becomes 16 bytes in a row);
// every screen column then takes its tile columns as whole 16-byte copies into a buffer of its own,
// top to bottom; and the block's columns are turned back into 16-pixel lines, 16 lines at a time, which
// are drawn as the horizontal layers draw theirs. Nothing is tested per pixel but the index itself.
enum {
    VCOLUMN_PAD = 16,                 // buffer rows above screen line 0: a first tile starts up to 15 above
    VCOLUMN_ROWS = VCOLUMN_PAD + 256, // a column's 16 tiles from there
    VTILE_SLOTS = 32                  // turned tiles kept per block, by tile row; a column spans 16
};

// Lines of 16 bytes: dst line j byte i = src line i byte j, the lines at the given strides.
// Each round interleaves line i with line i + 8, which rotates the eight bits of (line, byte) by one
// place; four rounds exchange the line and byte halves.
#if defined(PALETTE_ROWS_SSE2)
static inline void TransposeBytes16(const uint8_t *src, intptr_t srcStride, uint8_t *dst,
                                    intptr_t dstStride) {
    __m128i r[16];
    for (int32_t i = 0; i < 16; ++i) r[i] = _mm_loadu_si128((const __m128i *)(src + i * srcStride));
    for (int32_t round = 0; round < 4; ++round) {
        __m128i t[16];
        for (int32_t i = 0; i < 8; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
        }
        for (int32_t i = 0; i < 16; ++i) r[i] = t[i];
    }
    for (int32_t j = 0; j < 16; ++j) _mm_storeu_si128((__m128i *)(dst + j * dstStride), r[j]);
}
#elif defined(PALETTE_ROWS_NEON)
static inline void TransposeBytes16(const uint8_t *src, intptr_t srcStride, uint8_t *dst,
                                    intptr_t dstStride) {
    // A zip gives both interleaves of a pair at once (one instruction on 32-bit ARM, which zips two
    // registers in place, so the sixteen lines fit its sixteen registers). Left as loops, GCC keeps
    // the lines on the stack between the rounds.
    uint8x16_t r[16];
#pragma GCC unroll 16
    for (int32_t i = 0; i < 16; ++i) r[i] = vld1q_u8(src + i * srcStride);
#pragma GCC unroll 4
    for (int32_t round = 0; round < 4; ++round) {
        uint8x16_t t[16];
#pragma GCC unroll 8
        for (int32_t i = 0; i < 8; ++i) {
            const uint8x16x2_t z = vzipq_u8(r[i], r[i + 8]);
            t[2 * i] = z.val[0];
            t[2 * i + 1] = z.val[1];
        }
#pragma GCC unroll 16
        for (int32_t i = 0; i < 16; ++i) r[i] = t[i];
    }
#pragma GCC unroll 16
    for (int32_t j = 0; j < 16; ++j) vst1q_u8(dst + j * dstStride, r[j]);
}
#else
static inline void TransposeBytes16(const uint8_t *src, intptr_t srcStride, uint8_t *dst,
                                    intptr_t dstStride) {
    for (int32_t j = 0; j < 16; ++j) {
        for (int32_t i = 0; i < 16; ++i) dst[j * dstStride + i] = src[i * srcStride + j];
    }
}
#endif

// The pixels of a chunk tile that is not drawn on this plane: index 0 everywhere, on either side.
static const uint8_t blankTile[256] = {0};

// A tile row of the block's tile column, turned: the 16 pixel columns of its tile as 16-byte lines,
// top to bottom as the layer shows them (mirrored top-bottom already), and the mask that mirrors the
// column number left-right.
struct TurnedTile {
    int32_t tileRow; // layer tile row held, -1 for none
    int32_t flipX;   // 15 when mirrored left-right: column p is held at p ^ 15
    const uint8_t *columns;
};

static TurnedTile turnedTiles[VTILE_SLOTS];
static uint8_t turnedTileData[VTILE_SLOTS][256];
static uint8_t blockColumns[16][VCOLUMN_ROWS]; // each screen column of a block, top to bottom
static uint8_t blockLines[16 * 16];            // 16 lines of a block, turned back

static const TurnedTile &TurnTile(const TileLayer &layer, int32_t chunkX, int32_t tileX, int32_t tileRow,
                                  uint8_t plane) {
    TurnedTile &slot = turnedTiles[tileRow & (VTILE_SLOTS - 1)];
    slot.tileRow = tileRow;
    slot.flipX = 0;
    slot.columns = blankTile;
    const int32_t chunk = layer.chunkMap[(tileRow >> 3) * 256 + chunkX];
    if (chunk >= CHUNK_COUNT) return slot;
    const int32_t ct = chunk * 64 + (tileRow & 7) * 8 + tileX;
    const uint32_t offset = (uint32_t)tile128x128.tileGfxOffset[ct];
    if (tile128x128.tilePlane[ct] != plane || offset > TILE_GFX_SIZE - 256) return slot;
    const uint8_t flip = tile128x128.tileFlip[ct];
    uint8_t *data = turnedTileData[tileRow & (VTILE_SLOTS - 1)];
    // A tile mirrored top-bottom is read upwards from its last row.
    if (flip & 2)
        TransposeBytes16(tileGfx + offset + 15 * 16, -16, data, 16);
    else
        TransposeBytes16(tileGfx + offset, 16, data, 16);
    slot.flipX = (flip & 1) ? 15 : 0;
    slot.columns = data;
    return slot;
}

// The 240 pixels of screen column `pixelX` of the block (the layer column's place in its tile), from
// layer row y: its tiles' columns into its buffer, starting VCOLUMN_PAD - (y & 15) rows down.
static void GatherBlockColumn(const TileLayer &layer, int32_t chunkX, int32_t tileX, int32_t pixelX,
                              int32_t y, uint8_t plane) {
    const int32_t tileRows = layer.heightInChunks * 8;
    int32_t tileRow = y >> 4;
    const int32_t first = y & 15;
    uint8_t *out = blockColumns[pixelX] + VCOLUMN_PAD - first;
    // Tiles until line 239 is covered: 15 when the first one starts on line 0, else 16.
    for (int32_t t = first ? 16 : 15; t > 0; --t, out += 16) {
        const TurnedTile *slot = &turnedTiles[tileRow & (VTILE_SLOTS - 1)];
        if (slot->tileRow != tileRow) slot = &TurnTile(layer, chunkX, tileX, tileRow, plane);
        memcpy(out, slot->columns + ((pixelX ^ slot->flipX) << 4), 16);
        if (++tileRow == tileRows) tileRow = 0;
    }
}

// Screen columns c0 .. c0 + count - 1 of the frame, which are block columns from `firstX` on.
static void DrawBlock(int32_t c0, int32_t firstX, int32_t count, const uint16_t *pal) {
    uint16_t *dst = frameBuffer + c0;
    for (int32_t line = 0; line < SCREEN_YSIZE; line += 16) {
        TransposeBytes16(&blockColumns[0][VCOLUMN_PAD + line], VCOLUMN_ROWS, blockLines, 16);
        const uint8_t *row = blockLines + firstX;
#if defined(PALETTE_ROWS_VECTOR)
        if (count == 16) {
            for (int32_t r = 0; r < 16; ++r, dst += GFX_LINESIZE, row += 16)
                PaletteRow16<false>(dst, row, pal);
            continue;
        }
#endif
        for (int32_t r = 0; r < 16; ++r, dst += GFX_LINESIZE, row += 16)
            PaletteRowTail<false>(dst, row, count, pal);
    }
}

void DrawVLineScrollLayer(uint8_t position) {
    if (position >= DRAWLAYER_POSITION_COUNT || activeTileLayers[position] >= LAYER_COUNT) return;
    int32_t layerNo = activeTileLayers[position];
    TileLayer &layer = stageLayouts[layerNo];
    const int32_t W = layer.widthInChunks * 128, H = layer.heightInChunks * 128;
    if (W == 0 || H == 0) return;
    const uint8_t plane = position >= tLayerMidPoint ? 1 : 0;

    int64_t x;
    const int32_t *deform;
    int32_t deformStart;
    if (layerNo != 0) {
        layer.scrollOffset = WrappingAdd(layer.scrollOffset, layer.constantSpeed);
        if (layer.scrollOffset > W * 65536) layer.scrollOffset -= W * 65536;
        x = ((((int64_t)layer.relativeSpeed * xScrollOffset) >> 8) + (layer.scrollOffset >> 16)) % W;
        deform = bgDeformationData2;
    } else {
        lastYSize = layer.heightInChunks;
        x = xScrollOffset;
        vParallax.waveEnabled[0] = 1;
        vParallax.scrollPixel[0] = yScrollOffset;
        deform = bgDeformationData0;
    }
    deformStart = (int32_t)((x + layer.waveOffset) & 255);

    if (layer.layerKind == LAYER_VSCROLL && layer.heightInChunks != lastYSize) {
        const int32_t wrap = H * 65536;
        for (int32_t i = 0; i < vParallax.entryCount; ++i) {
            int64_t p = ((int64_t)yScrollOffset * vParallax.relativeSpeed[i]) >> 8;
            if (vParallax.scrollOffset[i] > wrap) vParallax.scrollOffset[i] -= wrap;
            vParallax.scrollPixel[i] = (int32_t)((p + (vParallax.scrollOffset[i] >> 16)) % H);
        }
        lastYSize = layer.heightInChunks;
    }

    // One bank for the whole layer: that of line 0.
    const uint16_t *pal = LinePalette(0);
    gfxPalette16 = const_cast<uint16_t *>(pal);
    int32_t column = (int32_t)(x % W);
    if (column < 0) column += W;
    // W is a whole number of chunks, so a block's columns never wrap round the layer.
    for (int32_t c0 = 0, count; c0 < SCREEN_XSIZE; c0 += count) {
        const int32_t firstX = column & 15, chunkX = column >> 7, tileX = (column >> 4) & 7;
        count = 16 - firstX;
        if (count > SCREEN_XSIZE - c0) count = SCREEN_XSIZE - c0;
        for (int32_t i = 0; i < VTILE_SLOTS; ++i) turnedTiles[i].tileRow = -1;
        for (int32_t k = 0; k < count; ++k, ++column) {
            uint8_t e = layer.scrollIndexMap[column];
            int32_t y = vParallax.scrollPixel[e];
            if (vParallax.waveEnabled[e] == 1) y += DeformationAt(deform, deformStart + c0 + k);
            GatherBlockColumn(layer, chunkX, tileX, firstX + k, WrapOnce(y, H), plane);
        }
        if (column == W) column = 0;
        DrawBlock(c0, firstX, count, pal);
    }
}

static void DrawLayerAt(uint8_t position) {
    if (activeTileLayers[position] >= LAYER_COUNT) return;
    switch (stageLayouts[activeTileLayers[position]].layerKind) {
        case LAYER_HSCROLL: DrawHLineScrollLayer(position); break;
        case LAYER_VSCROLL: DrawVLineScrollLayer(position); break;
        case LAYER_3DFLOOR:
        case LAYER_3DSKY: Draw3DFloorLayer(position); break;
        default: break;
    }
}

void DrawStageGfx() {
    int32_t water = waterLevel - yScrollOffset;
    waterDrawPos = water < 0 ? 0 : (water > SCREEN_YSIZE ? SCREEN_YSIZE : water);
    // Back to front: list 0, position 0, list 1, position 1, list 2, position 2, lists 3 and 4,
    // position 3, lists 5 and 6, then the fade over everything.
    DrawObjectList(0);
    for (uint8_t position = 0; position < 3; ++position) {
        DrawLayerAt(position);
        DrawObjectList(position + 1);
    }
    DrawObjectList(4);
    DrawLayerAt(3);
    DrawObjectList(5);
    DrawObjectList(6);
    if (fadeMode) DrawRectangle(0, 0, SCREEN_XSIZE, SCREEN_YSIZE, fadeR, fadeG, fadeB, fadeA);
}

void ProcessParallaxAutoScroll() {
    for (int32_t i = 0; i < hParallax.entryCount; ++i)
        hParallax.scrollOffset[i] = WrappingAdd(hParallax.scrollOffset[i], hParallax.constantSpeed[i]);
    for (int32_t i = 0; i < vParallax.entryCount; ++i)
        vParallax.scrollOffset[i] = WrappingAdd(vParallax.scrollOffset[i], vParallax.constantSpeed[i]);
}

void SetLayerDeformation(int32_t table, int32_t wavelength, int32_t amplitude, int32_t mode, int32_t offset,
                         int32_t count) {
    // A wavelength of 0 has no wave to sample.
    if (wavelength == 0) return;
    int32_t *tables[4] = {bgDeformationData0, bgDeformationData1, bgDeformationData2, bgDeformationData3};
    bool repeat = table >= 0 && table <= 3;
    int32_t *data = table > 3 ? bgDeformationData2 : (table < 0 ? bgDeformationData1 : tables[table]);
    if (mode == 0) {
        for (int32_t i = 0; i < 256; ++i) {
            int32_t v = (int32_t)(((int64_t)amplitude * SinValue512[(i * 512 / wavelength) & 511]) >> 9);
            data[i] = v < amplitude ? v : amplitude - 1;
        }
    } else if (mode == 1) {
        // Entries past either end of the table are cut.
        int32_t i = offset < 0 ? (offset < -count ? count : -offset) : 0;
        for (; i < count; ++i) {
            int64_t index = (int64_t)offset + i;
            if (index >= DEFORMATION_SIZE) break;
            data[index] = (int32_t)(((int64_t)amplitude * SinValue512[(i * 512 / wavelength) & 511]) >> 9);
        }
    }
    if (repeat) {
        for (int32_t k = 256; k < DEFORMATION_SIZE; ++k) data[k] = data[k - 256];
    }
}
