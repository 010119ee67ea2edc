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

// One screen column of a vertical-scroll layer, starting at layer pixel (column, y).
static void DrawLayerColumn(uint16_t *dst, const TileLayer &layer, int32_t column, int32_t y, uint8_t plane,
                            const uint16_t *pal) {
    const int32_t chunkX = column >> 7;
    const int32_t tileX = (column >> 4) & 7;
    const int32_t pixelX = column & 15;
    int32_t chunkY = y >> 7;
    int32_t tileY = (y >> 4) & 7;
    int32_t first = y & 15;
    int32_t remaining = SCREEN_YSIZE;
    while (remaining > 0) {
        int32_t count = 16 - first;
        if (count > remaining) count = remaining;
        int32_t chunk = layer.chunkMap[chunkY * 256 + chunkX];
        if (chunk < CHUNK_COUNT) {
            int32_t ct = chunk * 64 + tileY * 8 + tileX;
            uint32_t offset = (uint32_t)tile128x128.tileGfxOffset[ct];
            if (tile128x128.tilePlane[ct] == plane && offset <= TILE_GFX_SIZE - 256) {
                uint8_t flip = tile128x128.tileFlip[ct];
                const uint8_t *src = tileGfx + offset + ((flip & 1) ? 15 - pixelX : pixelX);
                int32_t rowStep = (flip & 2) ? -16 : 16;
                src += ((flip & 2) ? 15 - first : first) * 16;
                // A column walks down the frame a pixel per line, so no vector helps; the select
                // instead of a branch keeps the scattered transparent pixels from costing a
                // mispredicted branch each.
                uint16_t *d = dst;
                for (int32_t i = 0; i < count; ++i, src += rowStep, d += GFX_LINESIZE) {
                    const uint8_t index = *src;
                    const uint16_t colour = pal[index], old = *d;
                    *d = index ? colour : old;
                }
            }
        }
        dst += count * GFX_LINESIZE;
        remaining -= count;
        first = 0;
        if (++tileY == 8) {
            tileY = 0;
            if (++chunkY >= layer.heightInChunks) chunkY = 0;
        }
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
    for (int32_t c = 0; c < SCREEN_XSIZE; ++c) {
        uint8_t e = layer.scrollIndexMap[column];
        int32_t y = vParallax.scrollPixel[e];
        if (vParallax.waveEnabled[e] == 1) y += DeformationAt(deform, deformStart + c);
        DrawLayerColumn(frameBuffer + c, layer, column, WrapOnce(y, H), plane, pal);
        if (++column == W) column = 0;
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
