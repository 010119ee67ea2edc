// Float and fixed-point 4 x 4 matrices: element layout, products, rotations and the affine inverse.
#include "engine/math/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Wrapping the array in a struct lets a matrix be returned and copied with =. Row r, column c is
// element 4 * r + c, and the translation sits in elements 12 to 14.
struct Matrix {
    float m[16];
};

// Same layout with 256 standing for 1.0, so 128 is a half.
struct MatrixFP {
    int32_t m[16];
};

Matrix Identity() {
    Matrix r;
    SetIdentityMatrix(r.m);
    return r;
}

MatrixFP IdentityFP() {
    MatrixFP r;
    SetIdentityMatrix_FP(r.m);
    return r;
}

// Row vector times matrix, as the layout is defined: p' = p x M.
void Transform(const float *m, const float in[3], float out[3]) {
    // The point's fourth coordinate is taken as 1, which adds the translation row unscaled. Column
    // 3 is not read, so the result holds for affine matrices.
    for (int c = 0; c < 3; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
}

class Matrices : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so the trig tables are ready even when a
    // single test is run alone.
    static void SetUpTestSuite() { CalculateTrigAngles(); }
};

// Angles count 512 to a turn. A quarter turn is 128, where the sine is 256 (1.0) and the cosine 0;
// at 256, half a turn, the cosine is -256.
TEST_F(Matrices, FixedPointRotationsUseHalvedTableValues) {
    struct Case {
        const char *name;
        void (*rotate)(int32_t *, int32_t);
        int32_t angle;
        // {index, value} pairs that must hold; every other element is checked against identity rules below.
        int32_t expect[4][2];
    } cases[] = {
        {"x-quarter-turn", MatrixRotateX_FP, 128, {{5, 0}, {6, 256}, {9, -256}, {10, 0}}},
        {"y-quarter-turn", MatrixRotateY_FP, 128, {{0, 0}, {2, 256}, {8, -256}, {10, 0}}},
        {"y-negative-acts-by-magnitude", MatrixRotateY_FP, -128, {{0, 0}, {2, 256}, {8, -256}, {10, 0}}},
        {"z-half-turn", MatrixRotateZ_FP, 256, {{0, -256}, {1, 0}, {4, 0}, {5, -256}}},
        {"x-wraps-at-512", MatrixRotateX_FP, 512 + 128, {{5, 0}, {6, 256}, {9, -256}, {10, 0}}},
    };
    for (const auto &c : cases) {
        MatrixFP r;
        // An element the rotation fails to write keeps 0x55555555, which matches no expected
        // value.
        memset(r.m, 0x55, sizeof(r.m));
        c.rotate(r.m, c.angle);
        for (const auto &e : c.expect) EXPECT_EQ(r.m[e[0]], e[1]) << c.name << " element " << e[0];
        EXPECT_EQ(r.m[15], 256) << c.name;
        EXPECT_EQ(r.m[3], 0) << c.name;
        EXPECT_EQ(r.m[12], 0) << c.name;
    }

    // -32 is the same rotation as +32, not as 480.
    MatrixFP minus, plus, wrapped;
    // The sign is dropped before wrapping. Masking -32 directly with 511 would give 480, whose
    // sine has the opposite sign, so the two matrices would differ.
    MatrixRotateX_FP(minus.m, -32);
    MatrixRotateX_FP(plus.m, 32);
    MatrixRotateX_FP(wrapped.m, 480);
    EXPECT_EQ(0, memcmp(minus.m, plus.m, sizeof(plus.m)));
    EXPECT_NE(0, memcmp(minus.m, wrapped.m, sizeof(plus.m)));
}

// The first argument is both the left factor and the destination. Multiplying by 256 and shifting
// right by 8 returns the same number, for negative ones too: -200 becomes -51200 and then -200
// again.
TEST_F(Matrices, FixedPointProductShiftsEveryTermOnItsOwn) {
    MatrixFP a = IdentityFP();
    MatrixFP b;
    for (int i = 0; i < 16; ++i) b.m[i] = i * 37 - 200;
    MatrixFP product = a;
    MatrixMultiply_FP(product.m, b.m);
    EXPECT_EQ(0, memcmp(product.m, b.m, sizeof(b.m))) << "identity x B must be B";

    MatrixFP half, half2;
    MatrixScaleXYZ_FP(half.m, 128, 128, 128);
    // The scale call takes three factors, so the fourth diagonal element is set by hand. Each one
    // then gives 128 * 128 >> 8 = 64, a quarter.
    half.m[15] = 128;
    memcpy(half2.m, half.m, sizeof(half.m));
    MatrixMultiply_FP(half.m, half2.m);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(half.m[5 * i], 64) << "diagonal " << i;

    // Row (1, 1, 0, 0) times column (128, 128, 0, 0): each product is 128 >> 8 = 0, while shifting
    // the sum would give 1.
    MatrixFP row = {}, column = {};
    // Rows are four elements apart, so 0 and 4 are the top two entries of column 0, the ones that
    // meet row elements 0 and 1.
    row.m[0] = 1;
    row.m[1] = 1;
    column.m[0] = 128;
    column.m[4] = 128;
    MatrixMultiply_FP(row.m, column.m);
    EXPECT_EQ(row.m[0], 0);

    // Script values can overflow a product: it wraps at 32 bits before the shift, so
    // 0x40000000 x 0x7FFFFFFF is -2^30, shifted -2^22.
    MatrixFP big, big2;
    // The second matrix is diagonal, so element 12 is the one overflowing product with zeros added
    // to it. Element 15 comes from 256 * 256 >> 8 and must not be disturbed by its neighbours.
    MatrixTranslateXYZ_FP(big.m, 0x40000000, -0x40000000, 0x7FFFFFFF);
    MatrixScaleXYZ_FP(big2.m, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
    MatrixMultiply_FP(big.m, big2.m);
    EXPECT_EQ(big.m[12], -4194304);
    EXPECT_EQ(big.m[15], 256);
}

TEST_F(Matrices, CombinedRotationAgreesBetweenFloatAndFixedPoint) {
    struct Case {
        int32_t x, y, z; // 512 per turn
    } cases[] = {{0, 0, 0}, {64, 0, 0}, {0, 96, 0}, {0, 0, 200}, {40, 300, 77}, {-100, 10, 450}};
    for (const auto &c : cases) {
        MatrixFP fp;
        Matrix fl;
        MatrixRotateXYZ_FP(fp.m, c.x, c.y, c.z);
        // Repeats the fixed-point rule for the float side: magnitude first, then wrapped to one
        // turn. -100 is treated as 100, and 64 becomes a quarter of pi. Passing the signed angle
        // would turn the float matrix the other way.
        auto radians = [](int32_t a) { return float(std::abs(a) & 511) * float(M_PI) / 256.0f; };
        MatrixRotateXYZ(fl.m, radians(c.x), radians(c.y), radians(c.z));
        // A tolerance of 0.03 is a little over 7 steps of 1/256, room for the rounding in the
        // table values and in the shift after each product.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(fp.m[i] / 256.0f, fl.m[i], 0.03f)
                << "angles " << c.x << "," << c.y << "," << c.z << " element " << i;
    }

    // With one angle set, the combined form is the single-axis rotation for x and y.
    Matrix combined, single;
    MatrixRotateXYZ(combined.m, 0.7f, 0.0f, 0.0f);
    MatrixRotateX(single.m, 0.7f);
    // Unlike memcmp, this comparison treats 0.0 and -0.0 as equal, and the two forms may differ in
    // the sign of a zero.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(combined.m[i], single.m[i]) << "x element " << i;
    MatrixRotateXYZ(combined.m, 0.0f, -1.2f, 0.0f);
    MatrixRotateY(single.m, -1.2f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(combined.m[i], single.m[i]) << "y element " << i;
}

TEST_F(Matrices, FloatProductAppliesLeftMatrixFirst) {
    // Translate, then rotate a quarter turn about z: the translation itself is rotated.
    Matrix m, rotation;
    MatrixTranslateXYZ(m.m, 10.0f, 0.0f, 0.0f);
    MatrixRotateZ(rotation.m, float(M_PI) / 2.0f);
    // The product is translation x rotation. The origin first moves to (10, 0, 0) and is then
    // turned to (0, -10, 0), so m[1] of this quarter turn is -1. In the opposite order the origin
    // would end at (10, 0, 0).
    MatrixMultiply(m.m, rotation.m);
    const float origin[3] = {0, 0, 0};
    float out[3];
    Transform(m.m, origin, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out[1], -10.0f, 1e-5f);

    Matrix scaled;
    MatrixScaleXYZ(scaled.m, 2.0f, 3.0f, 4.0f);
    // With a point of ones the output shows the three factors themselves, and as they differ,
    // swapped axes would be noticed.
    const float p[3] = {1, 1, 1};
    Transform(scaled.m, p, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 3.0f);
    EXPECT_FLOAT_EQ(out[2], 4.0f);
}

TEST_F(Matrices, InverseOfAffineMatrices) {
    Matrix translation, inverse;
    MatrixTranslateXYZ(translation.m, 10.0f, 20.0f, 30.0f);
    // The destination comes first, the source second.
    MatrixInvert(inverse.m, translation.m);
    EXPECT_FLOAT_EQ(inverse.m[12], -10.0f);
    EXPECT_FLOAT_EQ(inverse.m[13], -20.0f);
    EXPECT_FLOAT_EQ(inverse.m[14], -30.0f);
    EXPECT_FLOAT_EQ(inverse.m[0], 1.0f);

    // Scale, rotation and translation together: M x inverse(M) is the identity.
    Matrix m, step;
    // The matrix is built as scale x rotation x translation, each product appending on the right.
    // The uneven scale matters: transposing the upper 3 x 3 part would invert a pure rotation, but
    // not this one.
    MatrixScaleXYZ(m.m, 2.0f, 0.5f, 3.0f);
    MatrixRotateXYZ(step.m, 0.3f, -1.1f, 2.0f);
    MatrixMultiply(m.m, step.m);
    MatrixTranslateXYZ(step.m, -4.0f, 7.5f, 160.0f);
    MatrixMultiply(m.m, step.m);
    MatrixInvert(inverse.m, m.m);
    // The product overwrites its left factor, so it works on a copy; m is still needed for the
    // in-place check.
    Matrix product = m;
    MatrixMultiply(product.m, inverse.m);
    Matrix identity = Identity();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], identity.m[i], 1e-4f) << "element " << i;

    // In place works too.
    Matrix again = m;
    // Source and destination are the same array, so writing an element before its old value has
    // been used would spoil the result.
    MatrixInvert(again.m, again.m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(again.m[i], inverse.m[i]) << "in-place element " << i;

    struct Case {
        const char *name;
        int index;
        float value;
    } notAffine[] = {{"projective-column-3", 3, 0.5f},
                     {"projective-column-7", 7, -0.01f},
                     {"projective-column-11", 11, 1.0f},
                     {"w-not-one", 15, 2.0f}};
    // Each source is the identity with one element changed and could still be inverted
    // mathematically. It is refused for its shape, even when the deviation is as small as -0.01.
    // The untouched destination is the sign of refusal, so a caller that needs a usable matrix in
    // that case has to fill it beforehand.
    for (const auto &c : notAffine) {
        Matrix source = Identity();
        source.m[c.index] = c.value;
        Matrix dest;
        for (float &v : dest.m) v = 42.0f;
        MatrixInvert(dest.m, source.m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(dest.m[i], 42.0f) << c.name << ": dest must stay untouched";
    }
}

} // namespace
