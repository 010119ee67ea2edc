// Shared maths: the trigonometry tables and the two families of 4 x 4 matrices that both renderers
// use. Float matrices are what the render device hands to GL (the front-end builds its model-view
// matrices with them); fixed-point matrices (256 = 1.0) drive the software 3D scene and the scripts'
// matrix functions. Nothing here keeps state but the tables.
//
// Design. Both matrix families keep GL's element order: row r is m[4r] .. m[4r + 3], points are row
// vectors on the left and m[12..14] is the translation; every operation writes its first argument,
// and products go through a temporary, so an argument may be passed twice. Fixed-point angles are
// 512 per turn, read from SinValue512 and CosValue512 halved; a negative angle acts by its magnitude
// (-32 as 32, not as 480). Fixed-point products wrap in 32 bits (scripts may pass any value) and each
// product is brought back to 8 fractional bits as soon as it is formed. Float angles are radians.
#pragma once

#include <stdint.h>

// ---- globals ----

// Trigonometry tables, filled once by CalculateTrigAngles at start-up and read-only afterwards.
extern int32_t SinValue512[512]; // 512 = 1.0, 512 steps per turn
extern int32_t CosValue512[512];
extern int32_t SinValueM7[512]; // 4096 = 1.0
extern int32_t CosValueM7[512];
extern int32_t SinValue256[256]; // 256 = 1.0, 256 steps per turn
extern int32_t CosValue256[256];
extern uint8_t ATanValue256[65536]; // [x * 256 + y], 256ths of a turn

// ---- procedures ----

// Trigonometry.
void CalculateTrigAngles();
int32_t ArcTanLookup(int32_t x, int32_t y); // 256ths of a turn; callers use the low 8 bits
float DegreesToRad(float degrees);

// Float matrices.
void SetIdentityMatrix(float *m);
void MatrixTranslateXYZ(float *m, float x, float y, float z);
void MatrixScaleXYZ(float *m, float x, float y, float z);
void MatrixRotateX(float *m, float angle);
void MatrixRotateY(float *m, float angle);
void MatrixRotateZ(float *m, float angle);
void MatrixRotateXYZ(float *m, float angleX, float angleY, float angleZ);
void MatrixMultiply(float *a, const float *b);
void MatrixInvert(float *dest, const float *src); // dest unchanged when src is not affine

// Fixed-point matrices, 256 = 1.0, angles 512 per turn.
void SetIdentityMatrix_FP(int32_t *m);
void MatrixTranslateXYZ_FP(int32_t *m, int32_t x, int32_t y, int32_t z);
void MatrixScaleXYZ_FP(int32_t *m, int32_t x, int32_t y, int32_t z);
void MatrixRotateX_FP(int32_t *m, int32_t angle);
void MatrixRotateY_FP(int32_t *m, int32_t angle);
void MatrixRotateZ_FP(int32_t *m, int32_t angle);
void MatrixRotateXYZ_FP(int32_t *m, int32_t angleX, int32_t angleY, int32_t angleZ);
void MatrixMultiply_FP(int32_t *a, const int32_t *b);
