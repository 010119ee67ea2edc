// Convex quads for the software 3D scene: flat alpha-blended and surface-mapped, filled from per-line
// spans that the edge routines collect in hSpanBuffer.
#include "engine/render/soft/soft_internal.h"

// Turns a quad into one horizontal run of pixels per screen line. ScanQuad culls and sorts the
// corners and resets the spans, then ScanEdge widens each line's left and right extremes for every
// corner pair. DrawQuad blends one colour between those extremes, while DrawTexturedQuad
// interpolates sheet coordinates across them. The span buffer is shared and holds a single quad,
// so a quad has to be filled before the next one is scanned.
int32_t hSpanBuffer[6 * SPAN_LINE_COUNT];

// Span x values are whole pixels; the u and v values keep 16 fractional bits.
static int32_t *const spanLeft = hSpanBuffer;
static int32_t *const spanRight = hSpanBuffer + SPAN_LINE_COUNT;
static int32_t *const spanLeftU = hSpanBuffer + 2 * SPAN_LINE_COUNT;
static int32_t *const spanLeftV = hSpanBuffer + 3 * SPAN_LINE_COUNT;
static int32_t *const spanRightU = hSpanBuffer + 4 * SPAN_LINE_COUNT;
static int32_t *const spanRightV = hSpanBuffer + 5 * SPAN_LINE_COUNT;

// a + b * c with two's-complement wrapping. Corners come from scripts: the edge and span walks of a
// far-off corner may run past 64 bits, where only the low 32 bits of a position still matter (a span
// end is cut to the screen before anything is drawn).
static inline int64_t WrapMulAdd(int64_t a, int64_t b, int64_t c) {
    return (int64_t)((uint64_t)a + (uint64_t)b * (uint64_t)c);
}

// Edge walk shared by both routines. Positions are 16.16 in 64 bits so that far-off projected corners
// cannot overflow; for on-screen corners the values are those of 32-bit arithmetic.
template <bool UV> static void ScanEdge(const Vertex *a, const Vertex *b) {
    if (a->y == b->y || a->y >= SCREEN_YSIZE || (int64_t)b->y + 1 < 0) return;
    int64_t dy = (int64_t)b->y - a->y;
    int64_t slope = (((int64_t)b->x - a->x) * 65536) / dy;
    int64_t x = (int64_t)a->x * 65536;
    int64_t uSlope = 0, vSlope = 0, u = 0, v = 0;
    if (UV) {
        uSlope = b->u == a->u ? 0 : (((int64_t)b->u - a->u) * 65536) / dy;
        vSlope = b->v == a->v ? 0 : (((int64_t)b->v - a->v) * 65536) / dy;
        u = (int64_t)a->u * 65536;
        v = (int64_t)a->v * 65536;
    }
    int64_t line = a->y;
    if (line < 0) {
        x = WrapMulAdd(x, slope, -line);
        u = WrapMulAdd(u, uSlope, -line);
        v = WrapMulAdd(v, vSlope, -line);
        line = 0;
    }
    int64_t last = b->y < SCREEN_YSIZE - 1 ? b->y : SCREEN_YSIZE - 1;
    for (; line <= last; ++line) {
        int32_t xi = (int32_t)(x >> 16);
        if (xi < spanLeft[line]) {
            spanLeft[line] = xi;
            if (UV) {
                spanLeftU[line] = (int32_t)u;
                spanLeftV[line] = (int32_t)v;
            }
        }
        if (xi > spanRight[line]) {
            spanRight[line] = xi;
            if (UV) {
                spanRightU[line] = (int32_t)u;
                spanRightV[line] = (int32_t)v;
            }
        }
        x = WrapMulAdd(x, slope, 1);
        u = WrapMulAdd(u, uSlope, 1);
        v = WrapMulAdd(v, vSlope, 1);
    }
}

void ProcessScanEdge(Vertex *upper, Vertex *lower) {
    ScanEdge<false>(upper, lower);
}

void ProcessScanEdgeUV(Vertex *upper, Vertex *lower) {
    ScanEdge<true>(upper, lower);
}

// Culls quads entirely off screen, sorts the corners by y, resets the spans of the covered lines and
// walks all six corner pairs (the filled area is the convex hull). Returns false when nothing is drawn.
template <bool UV> static bool ScanQuad(const Vertex *vertices, int32_t *top, int32_t *end) {
    bool allLeft = true, allRight = true, allAbove = true, allBelow = true, sameX = true;
    for (int32_t i = 0; i < 4; ++i) {
        allLeft &= vertices[i].x < 0;
        allRight &= vertices[i].x > GFX_LINESIZE;
        allAbove &= vertices[i].y < 0;
        allBelow &= vertices[i].y > SCREEN_YSIZE;
        sameX &= vertices[i].x == vertices[0].x;
    }
    if (allLeft || allRight || allAbove || allBelow || sameX) return false;

    Vertex v[4] = {vertices[0], vertices[1], vertices[2], vertices[3]};
    for (int32_t i = 1; i < 4; ++i) {
        for (int32_t j = i; j > 0 && v[j].y < v[j - 1].y; --j) {
            Vertex t = v[j];
            v[j] = v[j - 1];
            v[j - 1] = t;
        }
    }
    *top = v[0].y > 0 ? v[0].y : 0;
    *end = v[3].y < SCREEN_YSIZE ? v[3].y : SCREEN_YSIZE;
    for (int32_t line = *top; line < *end; ++line) {
        spanLeft[line] = 100000;
        spanRight[line] = -100000;
    }
    static const int32_t pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {1, 3}};
    for (const auto &p : pairs) ScanEdge<UV>(&v[p[0]], &v[p[1]]);
    return true;
}

void DrawQuad(Vertex *vertices, int32_t colour) {
    int32_t alpha = ((colour >> 24) & 0x7F) * 2;
    if (alpha == 0) return;
    int32_t top, end;
    if (!ScanQuad<false>(vertices, &top, &end)) return;
    uint16_t packed = (uint16_t)(((((colour >> 16) & 0xFF) >> 3) << 11) |
                                 ((((colour >> 8) & 0xFF) >> 3) << 6) | (((colour & 0xFF) >> 3) << 1));
    for (int32_t line = top; line < end; ++line) {
        int32_t left = spanLeft[line], right = spanRight[line];
        if (right <= 0 || left >= GFX_LINESIZE) continue;
        if (left < 0) left = 0;
        if (right > GFX_LINESIZE - 1) right = GFX_LINESIZE - 1;
        uint16_t *dst = frameBuffer + line * GFX_LINESIZE;
        BlendRowAlpha(dst + left, right - left + 1, packed, alpha);
    }
}

void DrawTexturedQuad(Vertex *vertices, int32_t surface) {
    if (surface < 0 || surface >= SURFACE_COUNT) return;
    int32_t top, end;
    if (!ScanQuad<true>(vertices, &top, &end)) return;
    const GraphicsSurface &s = gfxSurface[surface];
    int32_t shift = s.widthShift & 31;
    const uint16_t *pal = gfxPalette16;
    for (int32_t line = top; line < end; ++line) {
        int32_t left = spanLeft[line], right = spanRight[line];
        if (right <= 0 || left >= GFX_LINESIZE) continue;
        pal = LinePalette(line);
        int64_t u = spanLeftU[line], v = spanLeftV[line];
        int64_t du = 0, dv = 0;
        if (right != left) {
            du = ((int64_t)spanRightU[line] - spanLeftU[line]) / ((int64_t)right - left);
            dv = ((int64_t)spanRightV[line] - spanLeftV[line]) / ((int64_t)right - left);
        }
        if (left < 0) {
            u = WrapMulAdd(u, du, -(int64_t)left);
            v = WrapMulAdd(v, dv, -(int64_t)left);
            left = 0;
        }
        if (right > GFX_LINESIZE - 1) right = GFX_LINESIZE - 1;
        uint16_t *dst = frameBuffer + line * GFX_LINESIZE;
        for (int32_t x = left; x <= right; ++x, u = WrapMulAdd(u, du, 1), v = WrapMulAdd(v, dv, 1)) {
            if (u < 0) u = 0;
            if (v < 0) v = 0;
            // The corners come from scripts, so every sample is checked against the pixel store.
            const int64_t su = u >> 16, sv = v >> 16;
            if (su >= GRAPHIC_DATA_SIZE || sv >= GRAPHIC_DATA_SIZE) continue;
            int64_t offset = s.dataPosition + su + (sv << shift);
            if (offset >= GRAPHIC_DATA_SIZE || offset < 0) continue;
            uint8_t index = graphicData[offset];
            if (index) dst[x] = pal[index];
        }
    }
    gfxPalette16 = const_cast<uint16_t *>(pal);
}
