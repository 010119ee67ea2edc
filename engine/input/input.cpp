// Touches and keys: the host's raw input (UI thread), sampled once per frame into frame pixels, view
// units and new presses (render thread), and the rectangle tests the menus use.
#include "engine/input/input.h"

#include "engine/core/core_internal.h"   // for RelaxedLoad and RelaxedStore
#include "engine/render/device/device.h" // for the view size touches map to
#include "engine/render/soft/soft.h"     // for the frame size touches map to

// Written by the host's entries on its UI thread; every field is stored and loaded whole.
InputState touchData;
int32_t touchWidth = 854;
int32_t touchHeight = 480;
float touchWidthF = 854.0f;
float touchHeightF = 480.0f;

// Built on the render thread at each sample.
InputState gKeyDown;
InputState gKeyPress;
InputState inputPress;

// No surface is a million pixels across; keeping raw positions within that keeps the frame mapping
// (SCREEN_XSIZE x position) inside 32 bits whatever the host sends, NaN included.
static int32_t SurfacePixel(float value) {
    const float limit = 1000000.0f;
    if (!(value > -limit)) return value != value ? 0 : -int32_t(limit);
    if (value > limit) return int32_t(limit);
    return int32_t(value);
}

void AddTouch(float x, float y, int32_t id) {
    for (int32_t s = 0; s < HOST_TOUCH_COUNT; ++s) {
        if (RelaxedLoad(touchData.touchDown[s])) continue;
        // position first, so a sampler that sees the touch down sees where it is
        RelaxedStore(touchData.touchX[s], SurfacePixel(x));
        RelaxedStore(touchData.touchY[s], SurfacePixel(y));
        RelaxedStore(touchData.touchID[s], id);
        RelaxedStore(touchData.touchDown[s], uint8_t(1));
        return;
    }
}

void SetTouch(float x, float y, int32_t id) {
    for (int32_t s = 0; s < HOST_TOUCH_COUNT; ++s) {
        if (!RelaxedLoad(touchData.touchDown[s]) || RelaxedLoad(touchData.touchID[s]) != id) continue;
        RelaxedStore(touchData.touchX[s], SurfacePixel(x));
        RelaxedStore(touchData.touchY[s], SurfacePixel(y));
        return;
    }
}

void RemoveTouch(int32_t id) {
    for (int32_t s = 0; s < HOST_TOUCH_COUNT; ++s)
        if (RelaxedLoad(touchData.touchID[s]) == id) RelaxedStore(touchData.touchDown[s], uint8_t(0));
}

void ClearTouchData() {
    RelaxedStore(touchData.touches, 0);
    for (int32_t i = 0; i < INPUT_TOUCH_COUNT; ++i) RelaxedStore(touchData.touchDown[i], uint8_t(0));
}

void SetKeyData(int32_t key, int32_t value) {
    if (key < 0 || key >= KEY_COUNT) return;
    RelaxedStore(touchData.keys[key], uint8_t(value));
}

// The down host touches packed from index 0, in frame pixels; view units only when wanted.
static void SampleTouches(InputState *out, bool viewUnits) {
    int32_t width = RelaxedLoad(touchWidth);
    int32_t height = RelaxedLoad(touchHeight);
    float widthF = RelaxedLoad(touchWidthF);
    float heightF = RelaxedLoad(touchHeightF);
    if (width <= 0 || height <= 0) width = height = 1;

    out->touches = 0;
    for (int32_t s = 0; s < HOST_TOUCH_COUNT; ++s) {
        if (RelaxedLoad(touchData.touchDown[s]) != 1) continue;
        int32_t x = RelaxedLoad(touchData.touchX[s]);
        int32_t y = RelaxedLoad(touchData.touchY[s]);
        int32_t i = out->touches;
        out->touchDown[i] = 1;
        out->touchX[i] = SCREEN_XSIZE * x / width;
        out->touchY[i] = y * SCREEN_YSIZE / height;
        if (viewUnits) {
            out->touchXF[i] = float(x) / widthF * SCREEN_XSIZE_F - SCREEN_XCENTER_F;
            out->touchYF[i] = -(float(y) / heightF * SCREEN_YSIZE_F - SCREEN_YCENTER_F);
        }
        out->touches = i + 1;
    }
}

void CheckKeyDown(InputState *out) {
    SampleTouches(out, true);
    for (int32_t k = 0; k < KEY_COUNT; ++k) out->keys[k] = RelaxedLoad(touchData.keys[k]);
}

void MenuKeyDown(InputState *out) {
    SampleTouches(out, false);
}

void CheckKeyPress(InputState *out) {
    for (int32_t k = 0; k < KEY_COUNT; ++k) {
        if (RelaxedLoad(touchData.keys[k]) == 1) {
            out->keys[k] = inputPress.keys[k] ? 0 : 1;
            inputPress.keys[k] = 1;
        } else {
            out->keys[k] = 0;
            inputPress.keys[k] = 0;
        }
    }
}

static int32_t TouchCount(const InputState *state) {
    if (state->touches < 0) return 0;
    return state->touches < INPUT_TOUCH_COUNT ? state->touches : INPUT_TOUCH_COUNT;
}

static bool InsideRect(float tx, float ty, float x, float y, float halfWidth, float halfHeight) {
    return tx > x - halfWidth && tx < x + halfWidth && ty > y - halfHeight && ty < y + halfHeight;
}

int32_t CheckTouchRect(InputState *state, float x, float y, float halfWidth, float halfHeight) {
    int32_t found = -1;
    for (int32_t i = 0; i < TouchCount(state); ++i)
        if (InsideRect(state->touchXF[i], state->touchYF[i], x, y, halfWidth, halfHeight)) found = i;
    return found;
}

int32_t CheckTouchRectMatrix(InputState *state, const float *matrix, float x, float y, float halfWidth,
                             float halfHeight) {
    const float *m = matrix;
    int32_t found = -1;
    for (int32_t i = 0; i < TouchCount(state); ++i) {
        float tx = state->touchXF[i];
        float ty = state->touchYF[i];
        float px = tx * m[0] + ty * m[4] + 240.0f * m[8] + m[12];
        float py = tx * m[1] + ty * m[5] + 240.0f * m[9] + m[13];
        if (InsideRect(px, py, x, y, halfWidth, halfHeight)) found = i;
    }
    return found;
}
