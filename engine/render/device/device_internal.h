// Render-state helpers shared by the device's own files (quads, text); no other folder needs them.
#pragma once

#include "engine/render/device/device.h"

// Copies the open state into renderStateList; false (nothing changed) when 256 states are closed.
bool CloseRenderState();

// Makes the open state an empty one that starts at the next free vertex and uses the shared quad
// indices; matrix, blend mode, depth test and normals carry over.
void BeginRenderState(uint8_t useTexture, uint32_t textureId);

// True when the vertex list has room for one more quad.
inline bool QuadFits() {
    return vertexListSize + 4 <= DRAWVERTEX_COUNT;
}

// True when the slot is inside the table and holds a texture.
inline bool TextureSlotInUse(uint32_t slot) {
    return slot < TEXTURE_COUNT && textureList[slot].format != 0;
}

inline uint8_t ClampAlpha(int32_t alpha) {
    return alpha < 0 ? 0 : alpha > 255 ? 255 : (uint8_t)alpha;
}

// Fills one corner of a quad at the next free vertices; normals are left as they are.
inline void SetQuadVertex(DrawVertex *vertex, float x, float y, float z, float u, float v, uint8_t r,
                          uint8_t g, uint8_t b, uint8_t a) {
    vertex->x = x;
    vertex->y = y;
    vertex->z = z;
    vertex->u = u;
    vertex->v = v;
    vertex->r = r;
    vertex->g = g;
    vertex->b = b;
    vertex->a = a;
}

// Accounts for the four vertices just written at the next free vertex.
inline void CommitQuad() {
    vertexListSize += 4;
    currentRenderState.indexCount += 6;
}

// Copies a path into a resource name of size characters; longer paths are cut.
inline void CopyResourceName(char *dest, int32_t size, const char *src) {
    int32_t i = 0;
    for (; i < size - 1 && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
}

// One frame line of count pixels as two rows of the doubled 32-bit frame image: each pixel becomes
// gfxPalette16to32 of its colour, twice in row0 and twice in row1. The plain version is the rule;
// DoubleFrameLine32 takes the fastest path the processor has and gives the same bytes.
void DoubleFrameLine32Plain(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1);
void DoubleFrameLine32(const uint16_t *line, int32_t count, uint32_t *row0, uint32_t *row1);
