// The perspective 3D floor and the small script-driven 3D scene (transform, depth sort, quads).
#include "engine/render/soft/palette_rows_internal.h"

#include <string.h>

#include "engine/math/maths.h"  // for SinValueM7, CosValueM7 and MatrixMultiply_FP
#include "engine/stage/stage.h" // for TileLayer and the chunk mappings

// 3D floor cells: rebuilt from layer 0 after every act layout load.
uint16_t tile3DFloorBuffer[FLOOR_BUFFER_SIZE];

// 3D scene: filled by scripts, emptied at every stage start.
Vertex3D vertexBuffer[VERTEXBUFFER_SIZE];
// Entry i holds the transformed position of vertexBuffer[i], so one corner index serves both
// tables. The transform writes only x, y and z, which is why Draw3DScene takes u and v from
// vertexBuffer.
Vertex3D vertexBufferT[VERTEXBUFFER_SIZE];
Face3D indexBuffer[FACEBUFFER_SIZE];
DrawListEntry3D drawList[FACEBUFFER_SIZE];
int32_t numVertices;
int32_t numFaces;
int32_t projectionX = 136;
int32_t projectionY = 160;
int32_t matWorld[16];
int32_t matView[16];
int32_t matFinal[16];
int32_t matTemp[16];

enum {
    FLOOR_CELLS = 256,     // cells per side of the floor plane
    FLOOR_NO_TILE = 0xFFFF // a cell whose chunk lies past the mapping table
};

void Init3DFloorBuffer(uint8_t layer) {
    if (layer >= LAYER_COUNT) return;
    const uint16_t *map = stageLayouts[layer].chunkMap;
    for (int32_t z = 0; z < FLOOR_CELLS; ++z) {
        for (int32_t x = 0; x < FLOOR_CELLS; ++x) {
            int32_t chunk = map[(z >> 3) * 256 + (x >> 3)];
            tile3DFloorBuffer[z * FLOOR_CELLS + x] = chunk < CHUNK_COUNT
                                                         ? (uint16_t)(chunk * 64 + (z & 7) * 8 + (x & 7))
                                                         : (uint16_t)FLOOR_NO_TILE;
        }
    }
}

// Narrows [*first, *end) to the pixels p at which 0 <= start + p * step < limit.
static void FloorSpan(int64_t start, int64_t step, int64_t limit, int64_t *first, int64_t *end) {
    // floor(a / b) for b > 0
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    int64_t lo, hi; // the inside pixels are lo .. hi - 1
    if (step == 0) {
        const bool inside = start >= 0 && start < limit;
        lo = inside ? *first : *end;
        hi = *end;
    } else if (step > 0) {
        lo = floorDiv(-start + step - 1, step); // the first p with start + p * step >= 0
        hi = floorDiv(limit - 1 - start, step) + 1;
    } else {
        lo = floorDiv(start - limit, -step) + 1; // the first p with start + p * step < limit
        hi = floorDiv(start, -step) + 1;
    }
    if (lo > *first) *first = lo;
    if (hi < *end) *end = hi;
    if (*end < *first) *end = *first;
}

// A chunk tile of the floor that draws nothing (a cell past the mapping table or a tile past the store).
static const uint8_t blankFloorTile[256] = {0};

// The pixels of a chunk tile of the floor, and in *flip the mask that mirrors a pixel's place in it
// (row * 16 + column): 15 - p is p ^ 15 for p in 0..15, so 0x0F mirrors the column and 0xF0 the row.
static const uint8_t *FloorTile(uint16_t t, uint32_t *flip) {
    *flip = 0;
    if (t >= CHUNKTILE_COUNT) return blankFloorTile;
    const uint32_t offset = (uint32_t)tile128x128.tileGfxOffset[t];
    if (offset > TILE_GFX_SIZE - 256) return blankFloorTile;
    const uint8_t mirror = tile128x128.tileFlip[t];
    *flip = ((mirror & 1) ? 0x0F : 0) | ((mirror & 2) ? 0xF0 : 0);
    return tileGfx + offset;
}

// One floor pixel from its tile: the palette colour, or the old pixel where the index is 0. A select,
// not a branch: a tile's transparent pixels come in no order a branch predictor learns.
static inline void FloorPixel(uint16_t *d, uint8_t index, const uint16_t *pal) {
    const uint16_t keep = (uint16_t)(0 - (uint32_t)(index == 0));
    *d = (uint16_t)((*d & keep) | (pal[index] & ~keep));
}

// The cell a floor line last looked up, with its tile and mirroring mask. Neighbouring pixels mostly
// share a cell, so its tile is looked up only when the cell changes.
struct FloorCell {
    uint32_t cell; // (z >> 16) * 256 + (x >> 16); none when above 0xFFFF
    uint32_t flip;
    const uint8_t *tile;
};

static inline void FloorCellAt(FloorCell *c, uint32_t cell) {
    c->cell = cell;
    c->tile = FloorTile(tile3DFloorBuffer[cell], &c->flip);
}

// n pixels of a floor line at dst, the first at plane position (x, z), stepping by (stepX, stepZ); every
// position of the n lies inside the layer's area, so 0 <= x, z < 2^24 and 32 bits hold them.
static void FloorRun(uint16_t *dst, int32_t n, uint32_t x, uint32_t z, int32_t stepX, int32_t stepZ,
                     const uint16_t *pal, FloorCell *c) {
    for (int32_t k = 0; k < n; ++k, x += (uint32_t)stepX, z += (uint32_t)stepZ) {
        const uint32_t cell = ((z >> 8) & 0xFF00) | (x >> 16);
        if (cell != c->cell) FloorCellAt(c, cell);
        const uint32_t place = (((z >> 8) & 0xF0) | ((x >> 12) & 0x0F)) ^ c->flip;
        FloorPixel(dst + k, c->tile[place], pal);
    }
}

#if defined(PALETTE_ROWS_SSE2)
// Lane J of eight floor pixels: its index from the tile into `indices` and its colour into `colours`.
template <int J>
static inline void FloorLane(__m128i places, const uint8_t *tile, const uint16_t *pal, __m128i *indices,
                             __m128i *colours) {
    const uint8_t index = tile[_mm_extract_epi16(places, J)];
    *indices = _mm_insert_epi16(*indices, index, J);
    *colours = _mm_insert_epi16(*colours, pal[index], J);
}

// Lane J when the eight pixels do not share one cell: its own cell first.
template <int J>
static inline void FloorLaneOfCell(__m128i cells, __m128i places, FloorCell *c, const uint16_t *pal,
                                   __m128i *indices, __m128i *colours) {
    const uint32_t cell = (uint32_t)_mm_extract_epi16(cells, J);
    if (cell != c->cell) FloorCellAt(c, cell);
    const uint8_t index = c->tile[(uint32_t)_mm_extract_epi16(places, J) ^ c->flip];
    *indices = _mm_insert_epi16(*indices, index, J);
    *colours = _mm_insert_epi16(*colours, pal[index], J);
}

// FloorRun eight pixels at a time; returns how many it drew (the rest, below eight, is FloorRun's).
// The positions walk in 32-bit lanes; x >> 8 and z >> 8 (cell and place, with four fraction bits) fit
// 16-bit lanes, so the cells and the places of all eight pixels come from a handful of vector steps.
// The lanes hold x - 2^23 and z - 2^23, which keeps x >> 8 inside a signed 16-bit lane for the packing.
static int32_t FloorRunSse2(uint16_t *dst, int32_t n, uint32_t x, uint32_t z, int32_t stepX, int32_t stepZ,
                            const uint16_t *pal, FloorCell *c) {
    const uint32_t sx = (uint32_t)stepX, sz = (uint32_t)stepZ, bias = 0x800000;
    __m128i x0 = _mm_set_epi32((int32_t)(x - bias + 3 * sx), (int32_t)(x - bias + 2 * sx),
                               (int32_t)(x - bias + sx), (int32_t)(x - bias));
    __m128i z0 = _mm_set_epi32((int32_t)(z - bias + 3 * sz), (int32_t)(z - bias + 2 * sz),
                               (int32_t)(z - bias + sz), (int32_t)(z - bias));
    __m128i x1 = _mm_add_epi32(x0, _mm_set1_epi32((int32_t)(4 * sx)));
    __m128i z1 = _mm_add_epi32(z0, _mm_set1_epi32((int32_t)(4 * sz)));
    const __m128i eightX = _mm_set1_epi32((int32_t)(8 * sx)), eightZ = _mm_set1_epi32((int32_t)(8 * sz));
    const __m128i top = _mm_set1_epi16((short)0x8000), zero = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 8 <= n; k += 8, dst += 8) {
        const __m128i x16 = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(x0, 8), _mm_srai_epi32(x1, 8)), top);
        const __m128i z16 = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(z0, 8), _mm_srai_epi32(z1, 8)), top);
        x0 = _mm_add_epi32(x0, eightX);
        x1 = _mm_add_epi32(x1, eightX);
        z0 = _mm_add_epi32(z0, eightZ);
        z1 = _mm_add_epi32(z1, eightZ);
        const __m128i cells =
            _mm_or_si128(_mm_and_si128(z16, _mm_set1_epi16((short)0xFF00)), _mm_srli_epi16(x16, 8));
        __m128i places = _mm_or_si128(_mm_and_si128(z16, _mm_set1_epi16(0xF0)),
                                      _mm_and_si128(_mm_srli_epi16(x16, 4), _mm_set1_epi16(0x0F)));
        const __m128i firstCell = _mm_shuffle_epi32(_mm_shufflelo_epi16(cells, 0), 0);
        __m128i indices = zero, colours = zero;
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(cells, firstCell)) == 0xFFFF) {
            // The usual case: all eight in one cell, so one tile and one mirroring.
            const uint32_t cell = (uint32_t)_mm_cvtsi128_si32(cells) & 0xFFFF;
            if (cell != c->cell) FloorCellAt(c, cell);
            places = _mm_xor_si128(places, _mm_set1_epi16((short)c->flip));
            const uint8_t *tile = c->tile;
            FloorLane<0>(places, tile, pal, &indices, &colours);
            FloorLane<1>(places, tile, pal, &indices, &colours);
            FloorLane<2>(places, tile, pal, &indices, &colours);
            FloorLane<3>(places, tile, pal, &indices, &colours);
            FloorLane<4>(places, tile, pal, &indices, &colours);
            FloorLane<5>(places, tile, pal, &indices, &colours);
            FloorLane<6>(places, tile, pal, &indices, &colours);
            FloorLane<7>(places, tile, pal, &indices, &colours);
        } else {
            FloorLaneOfCell<0>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<1>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<2>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<3>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<4>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<5>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<6>(cells, places, c, pal, &indices, &colours);
            FloorLaneOfCell<7>(cells, places, c, pal, &indices, &colours);
        }
        MergePixels8(dst, colours, _mm_cmpeq_epi16(indices, zero));
    }
    return k;
}
#elif defined(PALETTE_ROWS_NEON)
// Eight bytes of a vector in core registers: one 64-bit move on arm64; 32-bit ARM moves the halves as
// two 32-bit words (GCC takes its 64-bit moves from NEON through the stack).
#if defined(__aarch64__)
typedef uint64_t FloorBytes8;
static inline FloorBytes8 FloorBytesOf(uint8x8_t v) {
    return vget_lane_u64(vreinterpret_u64_u8(v), 0);
}
template <int J> static inline uint32_t FloorByte(FloorBytes8 b) {
    return (uint8_t)(b >> 8 * J);
}
// Every byte XORed with `flip` (0..255).
static inline FloorBytes8 FloorBytesFlipped(FloorBytes8 b, uint32_t flip) {
    return b ^ (uint64_t)flip * 0x0101010101010101ull;
}
#else
struct FloorBytes8 {
    uint32_t low, high;
};
static inline FloorBytes8 FloorBytesOf(uint8x8_t v) {
    const uint32x2_t w = vreinterpret_u32_u8(v);
    return {vget_lane_u32(w, 0), vget_lane_u32(w, 1)};
}
template <int J> static inline uint32_t FloorByte(FloorBytes8 b) {
    return (uint8_t)((J < 4 ? b.low : b.high) >> 8 * (J & 3));
}
static inline FloorBytes8 FloorBytesFlipped(FloorBytes8 b, uint32_t flip) {
    const uint32_t every = flip * 0x01010101u;
    return {b.low ^ every, b.high ^ every};
}
#endif

// The colour of lane J into its half of eight (lanes 0-3 or 4-7), loaded straight into its lane; the
// first lane of a half starts it.
template <int J> static inline uint16x4_t FloorColour(const uint16_t *colour, uint16x4_t half) {
    return (J & 3) == 0 ? FirstColour4(colour) : vld1_lane_u16(colour, half, J & 3);
}

// Lane J of eight floor pixels: its index from the tile into byte J of `indices`, its colour into its
// half.
template <int J>
static inline uint16x4_t FloorLane(FloorBytes8 places, const uint8_t *tile, const uint16_t *pal,
                                   uint64_t *indices, uint16x4_t half) {
    const uint32_t index = tile[FloorByte<J>(places)];
    *indices |= (uint64_t)index << 8 * J;
    return FloorColour<J>(pal + index, half);
}

// Lane J when the eight pixels do not share one cell: its own cell first.
template <int J>
static inline uint16x4_t FloorLaneOfCell(uint16x8_t cells, FloorBytes8 places, FloorCell *c,
                                         const uint16_t *pal, uint64_t *indices, uint16x4_t half) {
    const uint32_t cell = vgetq_lane_u16(cells, J);
    if (cell != c->cell) FloorCellAt(c, cell);
    const uint32_t index = c->tile[FloorByte<J>(places) ^ c->flip];
    *indices |= (uint64_t)index << 8 * J;
    return FloorColour<J>(pal + index, half);
}

// FloorRun eight pixels at a time, as FloorRunSse2. NEON narrows unsigned lanes, so x >> 8 and z >> 8
// (below 2^16) are taken as they are, and shift-and-insert joins the cell's and the place's halves.
// Positions move one way along a line, so eight pixels share a cell when the first and the last do.
static int32_t FloorRunNeon(uint16_t *dst, int32_t n, uint32_t x, uint32_t z, int32_t stepX, int32_t stepZ,
                            const uint16_t *pal, FloorCell *c) {
    const uint32_t sx = (uint32_t)stepX, sz = (uint32_t)stepZ;
    static const uint32_t lanes[4] = {0, 1, 2, 3};
    const uint32x4_t lane = vld1q_u32(lanes);
    uint32x4_t x0 = vmlaq_n_u32(vdupq_n_u32(x), lane, sx), z0 = vmlaq_n_u32(vdupq_n_u32(z), lane, sz);
    uint32x4_t x1 = vaddq_u32(x0, vdupq_n_u32(4 * sx)), z1 = vaddq_u32(z0, vdupq_n_u32(4 * sz));
    const uint32x4_t eightX = vdupq_n_u32(8 * sx), eightZ = vdupq_n_u32(8 * sz);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8, dst += 8) {
        const uint16x8_t x16 = vcombine_u16(vshrn_n_u32(x0, 8), vshrn_n_u32(x1, 8));
        const uint16x8_t z16 = vcombine_u16(vshrn_n_u32(z0, 8), vshrn_n_u32(z1, 8));
        x0 = vaddq_u32(x0, eightX);
        x1 = vaddq_u32(x1, eightX);
        z0 = vaddq_u32(z0, eightZ);
        z1 = vaddq_u32(z1, eightZ);
        // cell: z >> 16 above x >> 16; place: the tile row (bits 4-7 of z >> 8) above the column
        const uint16x8_t cells = vsriq_n_u16(z16, x16, 8);
        const FloorBytes8 places = FloorBytesOf(vsri_n_u8(vmovn_u16(z16), vmovn_u16(x16), 4));
        const uint32_t firstCell = vgetq_lane_u16(cells, 0);
        uint64_t indices = 0;
        uint16x4_t low = vdup_n_u16(0), high = low; // lanes 0 and 4 start their halves
        if (firstCell == vgetq_lane_u16(cells, 7)) {
            // The usual case: all eight in one cell, so one tile and one mirroring.
            if (firstCell != c->cell) FloorCellAt(c, firstCell);
            const FloorBytes8 p = FloorBytesFlipped(places, c->flip);
            const uint8_t *tile = c->tile;
            low = FloorLane<0>(p, tile, pal, &indices, low);
            high = FloorLane<4>(p, tile, pal, &indices, high);
            low = FloorLane<1>(p, tile, pal, &indices, low);
            high = FloorLane<5>(p, tile, pal, &indices, high);
            low = FloorLane<2>(p, tile, pal, &indices, low);
            high = FloorLane<6>(p, tile, pal, &indices, high);
            low = FloorLane<3>(p, tile, pal, &indices, low);
            high = FloorLane<7>(p, tile, pal, &indices, high);
        } else {
            const FloorBytes8 p = places;
            low = FloorLaneOfCell<0>(cells, p, c, pal, &indices, low);
            low = FloorLaneOfCell<1>(cells, p, c, pal, &indices, low);
            low = FloorLaneOfCell<2>(cells, p, c, pal, &indices, low);
            low = FloorLaneOfCell<3>(cells, p, c, pal, &indices, low);
            high = FloorLaneOfCell<4>(cells, p, c, pal, &indices, high);
            high = FloorLaneOfCell<5>(cells, p, c, pal, &indices, high);
            high = FloorLaneOfCell<6>(cells, p, c, pal, &indices, high);
            high = FloorLaneOfCell<7>(cells, p, c, pal, &indices, high);
        }
        MergePixels8(dst, vcombine_u16(low, high), Widen8(vceq_u8(vcreate_u8(indices), vdup_n_u8(0))));
    }
    return k;
}
#endif

void Draw3DFloorLayer(uint8_t position) {
    if (position >= DRAWLAYER_POSITION_COUNT || activeTileLayers[position] >= LAYER_COUNT) return;
    const TileLayer &layer = stageLayouts[activeTileLayers[position]];
    // The floor plane is 4096 pixels square; a layer claiming more is cut at the plane's edge.
    int64_t W = layer.widthInChunks * 128, H = layer.heightInChunks * 128;
    if (W > FLOOR_CELLS * 16) W = FLOOR_CELLS * 16;
    if (H > FLOOR_CELLS * 16) H = FLOOR_CELLS * 16;
    const int64_t sin = SinValueM7[layer.floorAngle & 511];
    const int64_t cos = CosValueM7[layer.floorAngle & 511];

    const uint16_t *pal = gfxPalette16;
    for (int32_t i = 4; i < 112; ++i) {
        const int32_t line = 128 + i;
        pal = LinePalette(line);
        const int64_t dist = layer.floorY / (i * 512);
        const int64_t S = sin * dist;
        const int64_t stepX = (-cos * dist) >> 8;
        const int64_t stepZ = S >> 8;
        const int64_t x0 = ((S * 3) >> 2) - SCREEN_CENTER * stepX + (layer.floorX >> 4);
        const int64_t z0 = ((dist * cos * 3) >> 2) - SCREEN_CENTER * stepZ + (layer.floorZ >> 4);
        // The plane position walks a straight line, so the pixels that fall inside the W x H area are
        // one stretch of the line, worked out once instead of tested per pixel.
        int64_t first = 0, end = GFX_LINESIZE;
        FloorSpan(x0, stepX, W << 12, &first, &end);
        FloorSpan(z0, stepZ, H << 12, &first, &end);
        if (first >= end) continue;
        // Inside the stretch positions are below 2^24 and steps at most 2^24 (dist < 2^20).
        const int32_t n = (int32_t)(end - first), sx = (int32_t)stepX, sz = (int32_t)stepZ;
        const uint32_t x = (uint32_t)(x0 + first * stepX), z = (uint32_t)(z0 + first * stepZ);
        uint16_t *dst = frameBuffer + line * GFX_LINESIZE + first;
        FloorCell c = {0xFFFFFFFF, 0, blankFloorTile};
        int32_t done = 0;
#if defined(PALETTE_ROWS_SSE2)
        done = FloorRunSse2(dst, n, x, z, sx, sz, pal, &c);
#elif defined(PALETTE_ROWS_NEON)
        done = FloorRunNeon(dst, n, x, z, sx, sz, pal, &c);
#endif
        FloorRun(dst + done, n - done, x + (uint32_t)done * (uint32_t)sx, z + (uint32_t)done * (uint32_t)sz,
                 sx, sz, pal, &c);
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}

static void TransformPoint(const int32_t *m, const Vertex3D &in, Vertex3D *out) {
    int64_t x = in.x, y = in.y, z = in.z;
    int64_t tx = ((m[0] * x) >> 8) + ((m[4] * y) >> 8) + ((m[8] * z) >> 8) + m[12];
    int64_t ty = ((m[1] * x) >> 8) + ((m[5] * y) >> 8) + ((m[9] * z) >> 8) + m[13];
    int64_t tz = ((m[2] * x) >> 8) + ((m[6] * y) >> 8) + ((m[10] * z) >> 8) + m[14];
    out->x = (int32_t)tx;
    out->y = (int32_t)ty;
    out->z = (int32_t)tz;
}

void TransformVertexBuffer() {
    memcpy(matFinal, matWorld, sizeof(matFinal));
    MatrixMultiply_FP(matFinal, matView);
    int32_t count = numVertices < 0 ? 0 : (numVertices > VERTEXBUFFER_SIZE ? VERTEXBUFFER_SIZE : numVertices);
    for (int32_t i = 0; i < count; ++i) TransformPoint(matFinal, vertexBuffer[i], &vertexBufferT[i]);
}

void TransformVertices(int32_t *matrix, int32_t first, int32_t last) {
    if (!matrix) return;
    if (first < 0) first = 0;
    if (last >= VERTEXBUFFER_SIZE) last = VERTEXBUFFER_SIZE - 1;
    for (int32_t i = first; i <= last; ++i) TransformPoint(matrix, vertexBuffer[i], &vertexBuffer[i]);
}

static int32_t FaceCount() {
    return numFaces < 0 ? 0 : (numFaces > FACEBUFFER_SIZE ? FACEBUFFER_SIZE : numFaces);
}

static bool ValidVertex(int32_t index) {
    return index >= 0 && index < VERTEXBUFFER_SIZE;
}

void Sort3DDrawList() {
    const int32_t count = FaceCount();
    for (int32_t f = 0; f < count; ++f) {
        const Face3D &face = indexBuffer[f];
        const int32_t corners[4] = {face.a, face.b, face.c, face.d};
        int64_t sum = 0;
        // A corner index past the vertex table counts as depth 0; Draw3DScene skips such faces.
        for (int32_t c : corners) sum += ValidVertex(c) ? vertexBufferT[c].z : 0;
        drawList[f].depth = (int32_t)(sum >> 2);
        drawList[f].faceNo = f;
    }
    // Bubble sort, deepest first; equal depths keep face order.
    for (int32_t pass = 0; pass < count; ++pass) {
        bool swapped = false;
        for (int32_t i = 0; i + 1 < count - pass; ++i) {
            if (drawList[i + 1].depth > drawList[i].depth) {
                DrawListEntry3D t = drawList[i];
                drawList[i] = drawList[i + 1];
                drawList[i + 1] = t;
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

void Draw3DScene(int32_t surface) {
    const int32_t count = FaceCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t faceNo = drawList[i].faceNo;
        if (faceNo < 0 || faceNo >= FACEBUFFER_SIZE) continue;
        const Face3D &face = indexBuffer[faceNo];
        if (face.flag > 3) continue;
        const bool projected = face.flag == 0 || face.flag == 2;
        const int32_t corners[4] = {face.a, face.b, face.c, face.d};
        Vertex quad[4];
        bool visible = true;
        for (int32_t k = 0; k < 4 && visible; ++k) {
            if (!ValidVertex(corners[k])) {
                visible = false;
                break;
            }
            const Vertex3D &t = vertexBufferT[corners[k]];
            if (t.z < 0 || (projected && t.z == 0)) {
                visible = false;
                break;
            }
            if (projected) {
                quad[k].x = (int32_t)((int64_t)projectionX * t.x / t.z + SCREEN_CENTER);
                quad[k].y = (int32_t)(120 - (int64_t)projectionY * t.y / t.z);
            } else {
                quad[k].x = t.x;
                quad[k].y = t.y;
            }
            quad[k].u = vertexBuffer[corners[k]].u;
            quad[k].v = vertexBuffer[corners[k]].v;
        }
        if (!visible) continue;
        if (face.flag < 2)
            DrawTexturedQuad(quad, surface);
        else
            DrawQuad(quad, face.colour);
    }
}
