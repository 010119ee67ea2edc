// Input: the host's raw touches and key states (written on its UI thread), sampled once per frame into
// the frame state gKeyDown (frame pixels and view units) and the new presses gKeyPress; rectangle tests
// for menus, plain or through a 3D matrix.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum {
    INPUT_TOUCH_COUNT = 8, // entries of an InputState; the host fills slots 0-3
    HOST_TOUCH_COUNT = 4
};

enum InputKey {
    KEY_UP = 0,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_A,
    KEY_B,
    KEY_C,
    KEY_START,
    KEY_COUNT // InputState::keys must grow with it
};

// ---- records ----

struct InputState {
    uint8_t keys[KEY_COUNT];
    uint8_t touchDown[INPUT_TOUCH_COUNT];
    int32_t touchX[INPUT_TOUCH_COUNT];
    int32_t touchY[INPUT_TOUCH_COUNT];
    float touchXF[INPUT_TOUCH_COUNT]; // view units, -SCREEN_XCENTER_F .. +SCREEN_XCENTER_F
    float touchYF[INPUT_TOUCH_COUNT]; // view units, +120 at the top .. -120 at the bottom
    int32_t touchID[INPUT_TOUCH_COUNT];
    int32_t touches;
};

// ---- globals ----

extern InputState touchData;  // host side: raw touches in surface pixels and key states
extern InputState gKeyDown;   // this frame's state
extern InputState gKeyPress;  // keys pressed this frame
extern InputState inputPress; // keys already down at the last check

// Surface size, written by the screen-dimension entry.
extern int32_t touchWidth;  // 854 at start
extern int32_t touchHeight; // 480 at start
extern float touchWidthF;
extern float touchHeightF;

// ---- procedures ----

// Host side (UI thread).
void AddTouch(float x, float y, int32_t id);
void SetTouch(float x, float y, int32_t id);
void RemoveTouch(int32_t id);
void ClearTouchData();
void SetKeyData(int32_t key, int32_t value);

// Engine side (render thread).
void CheckKeyDown(InputState *out);
void MenuKeyDown(InputState *out);
void CheckKeyPress(InputState *out);
int32_t CheckTouchRect(InputState *state, float x, float y, float halfWidth, float halfHeight); // -1: none
int32_t CheckTouchRectMatrix(InputState *state, const float *matrix, float x, float y, float halfWidth,
                             float halfHeight); // -1: none
