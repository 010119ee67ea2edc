// Float matrices for the render states and fixed-point matrices (256 = 1.0) for the software 3D
// scene and the scripts. Both keep GL's element order: row r is m[4r] .. m[4r + 3], points are row
// vectors on the left, m[12..14] is the translation.
#include "engine/math/maths.h"

#include <math.h>
#include <string.h>

void SetIdentityMatrix(float *m) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Any earlier content of m is lost; to add a move to an existing matrix, build this one separately
// and pass it to MatrixMultiply.
void MatrixTranslateXYZ(float *m, float x, float y, float z) {
    SetIdentityMatrix(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void MatrixScaleXYZ(float *m, float x, float y, float z) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

// Angles are in radians. With row vectors, row 1 is where +y ends up, so a positive angle turns +y
// towards +z.
void MatrixRotateX(float *m, float angle) {
    float s = sinf(angle), c = cosf(angle);
    memset(m, 0, 16 * sizeof(float));
    m[0] = 1.0f;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    m[15] = 1.0f;
}

// A positive angle turns +x towards +z.
void MatrixRotateY(float *m, float angle) {
    float s = sinf(angle), c = cosf(angle);
    memset(m, 0, 16 * sizeof(float));
    m[0] = c;
    m[2] = s;
    m[5] = 1.0f;
    m[8] = -s;
    m[10] = c;
    m[15] = 1.0f;
}

// A positive angle turns +x towards -y: at a quarter turn row 0 becomes (0, -1, 0).
void MatrixRotateZ(float *m, float angle) {
    float s = sinf(angle), c = cosf(angle);
    memset(m, 0, 16 * sizeof(float));
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
    m[10] = 1.0f;
    m[15] = 1.0f;
}

// Equals MatrixRotateY, then MatrixRotateX, then a Z turn, multiplied out. The Z turn runs
// opposite to MatrixRotateZ: with the other angles 0, row 0 is (cz, sz, 0), which MatrixRotateZ
// gives for -angleZ.
void MatrixRotateXYZ(float *m, float angleX, float angleY, float angleZ) {
    float sx = sinf(angleX), cx = cosf(angleX);
    float sy = sinf(angleY), cy = cosf(angleY);
    float sz = sinf(angleZ), cz = cosf(angleZ);
    memset(m, 0, 16 * sizeof(float));
    m[0] = cy * cz + (sx * sy) * sz;
    m[1] = cy * sz - (sx * sy) * cz;
    m[2] = cx * sy;
    m[4] = -cx * sz;
    m[5] = cx * cz;
    m[6] = sx;
    m[8] = sz * (sx * cy) - sy * cz;
    m[9] = -sy * sz - cz * (sx * cy);
    m[10] = cx * cy;
    m[15] = 1.0f;
}

// Sets a to a * b, so a point goes through the old a first and b second. The product is gathered
// in result because each element of a is read for four columns; this also lets b be a itself.
void MatrixMultiply(float *a, const float *b) {
    float result[16];
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            result[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                                a[4 * r + 3] * b[12 + c];
        }
    }
    memcpy(a, result, sizeof(result));
}

void MatrixInvert(float *dest, const float *src) {
    const float *s = src;
    // The shortcut below holds only when the fourth column is 0, 0, 0, 1; for other matrices, such
    // as a projection, dest keeps its old content.
    if (fabsf(s[15] - 1.0f) > 0.001f || fabsf(s[3]) > 0.001f || fabsf(s[7]) > 0.001f || fabsf(s[11]) > 0.001f)
        return;

    // Computed into a temporary so that dest may be src.
    float d[16];
    // The cofactor of s[0] serves both the determinant, expanded along row 0, and d[0].
    float k = s[5] * s[10] - s[6] * s[9];
    float det = s[0] * k - (s[10] * s[4] - s[6] * s[8]) * s[1] + (s[4] * s[9] - s[5] * s[8]) * s[2];
    float h = 1.0f / det;
    // Transposed cofactors over the determinant invert the upper 3x3 part.
    d[0] = k * h;
    d[1] = -(s[1] * s[10] - s[2] * s[9]) * h;
    d[2] = (s[1] * s[6] - s[2] * s[5]) * h;
    d[4] = -(s[4] * s[10] - s[6] * s[8]) * h;
    d[5] = (s[0] * s[10] - s[2] * s[8]) * h;
    d[6] = -(s[0] * s[6] - s[2] * s[4]) * h;
    d[8] = (s[4] * s[9] - s[5] * s[8]) * h;
    d[9] = -(s[0] * s[9] - s[1] * s[8]) * h;
    d[10] = (s[0] * s[5] - s[1] * s[4]) * h;
    // The inverse translation is the negated old one taken through the inverted 3x3 part, so d[0]
    // .. d[10] must be ready. Scale 2 with x offset 10 gives d[0] = 0.5 and d[12] = -5.
    d[12] = -(d[0] * s[12] + d[4] * s[13] + d[8] * s[14]);
    d[13] = -(d[1] * s[12] + d[5] * s[13] + d[9] * s[14]);
    d[14] = -(d[2] * s[12] + d[6] * s[13] + d[10] * s[14]);
    d[3] = d[7] = d[11] = 0.0f;
    d[15] = 1.0f;
    memcpy(dest, d, sizeof(d));
}

// Negative angles act by their magnitude (-32 as 32, not as 480).
static int32_t AngleIndex(int32_t angle) {
    // For -32 this is (512 + 32) & 511 = 32. To turn backwards by 32 steps a caller passes 480.
    if (angle < 0) return (int32_t)((512u - (uint32_t)angle) & 511u);
    return angle & 511;
}

// Fixed-point product: 32-bit arithmetic that wraps on overflow (scripts may pass any value), then
// back to 8 fractional bits.
static int32_t MulFP(int32_t a, int32_t b) {
    // 384 * 128 >> 8 = 192, that is 1.5 * 0.5 = 0.75. The shift rounds down, so -1 * 128 gives -1
    // while 1 * 128 gives 0.
    return (int32_t)((uint32_t)a * (uint32_t)b) >> 8;
}
static int32_t AddFP(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// The table holds sines times 512, and halving gives 256 = 1.0. Until CalculateTrigAngles has run
// the tables are zero, and so are the sines and cosines here.
static int32_t SinFP(int32_t angle) {
    return SinValue512[AngleIndex(angle)] >> 1;
}
static int32_t CosFP(int32_t angle) {
    return CosValue512[AngleIndex(angle)] >> 1;
}

void SetIdentityMatrix_FP(int32_t *m) {
    memset(m, 0, 16 * sizeof(int32_t));
    m[0] = m[5] = m[10] = m[15] = 256;
}

// Offsets are in the units of the points: m[15] = 256 lets MatrixMultiply_FP carry them over
// unscaled.
void MatrixTranslateXYZ_FP(int32_t *m, int32_t x, int32_t y, int32_t z) {
    SetIdentityMatrix_FP(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void MatrixScaleXYZ_FP(int32_t *m, int32_t x, int32_t y, int32_t z) {
    memset(m, 0, 16 * sizeof(int32_t));
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 256;
}

// Angles count 512 steps to a turn, so 128 is a quarter turn and gives s = 256, c = 0.
void MatrixRotateX_FP(int32_t *m, int32_t angle) {
    int32_t s = SinFP(angle), c = CosFP(angle);
    memset(m, 0, 16 * sizeof(int32_t));
    m[0] = 256;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    m[15] = 256;
}

void MatrixRotateY_FP(int32_t *m, int32_t angle) {
    int32_t s = SinFP(angle), c = CosFP(angle);
    memset(m, 0, 16 * sizeof(int32_t));
    m[0] = c;
    m[2] = s;
    m[5] = 256;
    m[8] = -s;
    m[10] = c;
    m[15] = 256;
}

void MatrixRotateZ_FP(int32_t *m, int32_t angle) {
    int32_t s = SinFP(angle), c = CosFP(angle);
    memset(m, 0, 16 * sizeof(int32_t));
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
    m[10] = 256;
    m[15] = 256;
}

// Same turn order and Z direction as MatrixRotateXYZ.
void MatrixRotateXYZ_FP(int32_t *m, int32_t angleX, int32_t angleY, int32_t angleZ) {
    int32_t sx = SinFP(angleX), cx = CosFP(angleX);
    int32_t sy = SinFP(angleY), cy = CosFP(angleY);
    int32_t sz = SinFP(angleZ), cz = CosFP(angleZ);
    // Every product is brought back to 8 fractional bits as soon as it is formed, so the rounding
    // follows the order of the terms.
    int32_t sxsy = MulFP(sx, sy);
    int32_t sxcy = MulFP(sx, cy);
    memset(m, 0, 16 * sizeof(int32_t));
    // Plain + and - suffice here, since sines and cosines stay within -256 .. 256 and so do their
    // products.
    m[0] = MulFP(cy, cz) + MulFP(sxsy, sz);
    m[1] = MulFP(cy, sz) - MulFP(sxsy, cz);
    m[2] = MulFP(cx, sy);
    // The sign goes in before the shift, which matters for rounding: cx = 181, sz = 97 gives -69,
    // while negating the finished product would give -68.
    m[4] = MulFP(-cx, sz);
    m[5] = MulFP(cx, cz);
    m[6] = sx;
    m[8] = MulFP(sz, sxcy) - MulFP(sy, cz);
    m[9] = MulFP(-sy, sz) - MulFP(cz, sxcy);
    m[10] = MulFP(cx, cy);
    m[15] = 256;
}

void MatrixMultiply_FP(int32_t *a, const int32_t *b) {
    int32_t result[16];
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            // Each product is shifted before it is added, so an element can fall almost 4/256
            // below the exact sum; shifting once at the end would change the results.
            int32_t sum = AddFP(MulFP(a[4 * r], b[c]), MulFP(a[4 * r + 1], b[4 + c]));
            sum = AddFP(sum, MulFP(a[4 * r + 2], b[8 + c]));
            result[4 * r + c] = AddFP(sum, MulFP(a[4 * r + 3], b[12 + c]));
        }
    }
    memcpy(a, result, sizeof(result));
}
