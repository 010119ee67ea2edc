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
        int64_t x = ((S * 3) >> 2) - SCREEN_CENTER * stepX + (layer.floorX >> 4);
        int64_t z = ((dist * cos * 3) >> 2) - SCREEN_CENTER * stepZ + (layer.floorZ >> 4);
        uint16_t *dst = frameBuffer + line * GFX_LINESIZE;
        for (int32_t px = 0; px < GFX_LINESIZE; ++px, x += stepX, z += stepZ) {
            const int64_t fx = x >> 12, fz = z >> 12;
            if (fx < 0 || fx >= W || fz < 0 || fz >= H) continue;
            const uint16_t t = tile3DFloorBuffer[(z >> 16) * FLOOR_CELLS + (x >> 16)];
            if (t >= CHUNKTILE_COUNT) continue;
            const uint32_t offset = (uint32_t)tile128x128.tileGfxOffset[t];
            if (offset > TILE_GFX_SIZE - 256) continue;
            int32_t tx = (int32_t)(fx & 15), tz = (int32_t)(fz & 15);
            const uint8_t flip = tile128x128.tileFlip[t];
            if (flip & 1) tx = 15 - tx;
            if (flip & 2) tz = 15 - tz;
            const uint8_t index = tileGfx[offset + tz * 16 + tx];
            if (index) dst[px] = pal[index];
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
