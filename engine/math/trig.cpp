// The trigonometry tables both renderers, the collision code and the scripts read: sines and cosines
// at three scales, and the arc tangent of a 256 x 256 grid, built once at start-up.
#include "engine/math/maths.h"

#include <math.h>

// Tables: filled once at start-up, read-only afterwards.
int32_t SinValue512[512];
int32_t CosValue512[512];
int32_t SinValueM7[512];
int32_t CosValueM7[512];
int32_t SinValue256[256];
int32_t CosValue256[256];
uint8_t ATanValue256[65536];

// Sine and cosine of a 512-step table at the given scale, with the quarter turns made exact.
static void FillTrigTable(int32_t *sinTable, int32_t *cosTable, float scale) {
    for (int32_t i = 0; i < 512; ++i) {
        float angle = (float)i * 0.00390625f * 3.1415927f;
        sinTable[i] = (int32_t)(sinf(angle) * scale);
        cosTable[i] = (int32_t)(cosf(angle) * scale);
    }
    int32_t one = (int32_t)scale;
    sinTable[0] = 0;
    cosTable[0] = one;
    sinTable[128] = one;
    cosTable[128] = 0;
    sinTable[256] = 0;
    cosTable[256] = -one;
    sinTable[384] = -one;
    cosTable[384] = 0;
}

void CalculateTrigAngles() {
    FillTrigTable(SinValueM7, CosValueM7, 4096.0f);
    FillTrigTable(SinValue512, CosValue512, 512.0f);
    for (int32_t k = 0; k < 256; ++k) {
        SinValue256[k] = SinValue512[2 * k] >> 1;
        CosValue256[k] = CosValue512[2 * k] >> 1;
    }
    for (int32_t x = 0; x < 256; ++x) {
        for (int32_t y = 0; y < 256; ++y)
            ATanValue256[x * 256 + y] = (uint8_t)(int32_t)(atan2f((float)y, (float)x) * 40.743664f);
    }
}

int32_t ArcTanLookup(int32_t x, int32_t y) {
    // Magnitudes in 64 bits: the absolute value of the most negative int does not fit in 32.
    int64_t ax = x < 0 ? -(int64_t)x : x;
    int64_t ay = y < 0 ? -(int64_t)y : y;
    if (ax > ay) {
        while (ax > 255) {
            ax >>= 4;
            ay >>= 4;
        }
    } else {
        while (ay > 255) {
            ax >>= 4;
            ay >>= 4;
        }
    }
    int32_t v = ATanValue256[ax * 256 + ay];
    if (x > 0) return y > 0 ? v : (256 - v) & 255;
    return y > 0 ? 128 - v : 128 + v;
}

float DegreesToRad(float degrees) {
    return degrees * 0.017453292f;
}
