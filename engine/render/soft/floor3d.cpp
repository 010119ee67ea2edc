// The perspective 3D floor and the small script-driven 3D scene (transform, depth sort, quads).
#include "engine/render/soft/soft_internal.h"

#include <string.h>

#include "engine/math/maths.h"  // for SinValueM7, CosValueM7 and MatrixMultiply_FP
#include "engine/stage/stage.h" // for TileLayer and the chunk mappings

// 3D floor cells: rebuilt from layer 0 after every act layout load.
uint16_t tile3DFloorBuffer[FLOOR_BUFFER_SIZE];

// 3D scene: filled by scripts, emptied at every stage start.
Vertex3D vertexBuffer[VERTEXBUFFER_SIZE];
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

// The pixels of a chunk tile of the floor with its mirroring as masks for the pixel's column and row
// offset,
// or null when nothing of it is drawn (a cell past the mapping table or a tile past the store).
static const uint8_t *FloorTile(uint16_t t, int32_t *flipX, int32_t *flipZ) {
    if (t >= CHUNKTILE_COUNT) return nullptr;
    const uint32_t offset = (uint32_t)tile128x128.tileGfxOffset[t];
    if (offset > TILE_GFX_SIZE - 256) return nullptr;
    const uint8_t flip = tile128x128.tileFlip[t];
    *flipX = (flip & 1) ? 15 : 0; // 15 - p == p ^ 15 for p in 0..15
    *flipZ = (flip & 2) ? 15 * 16 : 0;
    return tileGfx + offset;
}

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
        uint16_t *dst = frameBuffer + line * GFX_LINESIZE;
        int64_t x = x0 + first * stepX, z = z0 + first * stepZ;
        // Neighbouring pixels mostly share a cell, so its tile is looked up when the cell changes.
        int64_t cell = -1;
        const uint8_t *tile = nullptr;
        int32_t flipX = 0, flipZ = 0;
        for (int64_t px = first; px < end; ++px, x += stepX, z += stepZ) {
            // Inside the area 0 <= x, z < 2^24, so (z >> 16) * 256 is (z >> 8) with its low byte cleared.
            const int64_t here = ((z >> 8) & ~(int64_t)0xFF) + (x >> 16);
            if (here != cell) {
                cell = here;
                tile = FloorTile(tile3DFloorBuffer[here], &flipX, &flipZ);
            }
            if (!tile) continue;
            const int32_t tx = (int32_t)((x >> 12) & 15) ^ flipX, tz = (int32_t)((z >> 8) & 0xF0) ^ flipZ;
            const uint8_t index = tile[tz + tx];
            const uint16_t colour = pal[index], old = dst[px];
            dst[px] = index ? colour : old;
        }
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
