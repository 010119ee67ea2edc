// What the front-end's own files share: the eased motion, blink and colour helpers every widget uses,
// the own-matrix pattern, and the states and payloads of the splash and title screens (read by their
// tests).
#pragma once

#include <math.h>
#include <stdint.h>

#include "engine/core/core.h"            // for NativeObject and deltaTime
#include "engine/math/maths.h"           // for the float matrices every screen builds
#include "engine/render/device/device.h" // for render states, meshes and the view size
#include "game/frontend/widgets.h"

// ---- sizes ----
enum { SFX_MENU_MOVE = 21, SFX_MENU_SELECT = 22, SFX_MENU_BACK = 23, SFX_MENU_WARNING = 40 };

static const float MENU_PI = 3.1415927f;
static const float MENU_TWO_PI = 6.2831855f;

// ---- states ----

enum SplashState {
    SPLASH_SHOWING = 0, // fading in, then holding
    SPLASH_LEAVING = 2  // fading out
};

enum TitleState {
    TITLE_START = 0,     // starts the intro music
    TITLE_FADE_IN = 1,   // the intro model, fading in
    TITLE_INTRO = 2,     // the intro model
    TITLE_BOX_GROWS = 3, // the horizon drops and the box grows in
    TITLE_WAITING = 4,   // logo and caption; waits for a touch or start
    TITLE_BOX_TURNS = 5, // the box turns to face the player
    TITLE_BOX_OPENS = 6  // the box opens and falls away, the cartridge rises
};

// ---- payloads ----

// ToviSplash and KeldenSplash.
struct SplashScreen {
    int32_t state; // SplashState
    float fade;    // alpha of the black veil; starts at 320
    uint8_t logoTexture;
};

struct TitleScreen {
    int32_t state; // TitleState
    float fade;    // starts at 320; a timer while the box turns
    NativeObject *caption;
    MeshInfo *introMesh;
    MeshInfo *boxMesh;
    MeshInfo *cartridgeMesh;
    MeshAnimator animation; // the intro model, later the box
    float horizon;          // starts at 160
    float horizonVelocity;
    float boxScale;
    float boxAngle;
    float boxX;
    float boxY;
    float boxVelocityY;
    float cartridgeAngle;
    float cartridgeY;
    float cartridgeZ;
    float boxMatrix[16];
    float cartridgeMatrix[16];
    float scratchMatrix[16];
    uint8_t logoTexture;
    uint8_t introTexture;
    int32_t logoAlpha;
    int32_t skipAlpha;
    int32_t whiteFlash;
    uint8_t keyLatch;
};

// ---- helpers ----

// value moved a 1/(k x 60 x deltaTime) part of the way to target: "approach target at rate k".
inline float MenuApproach(float value, float target, float rate) {
    return value + (target - value) / (rate * 60.0f * deltaTime);
}

// A panel screen's title: left at (-144, 100), drawn under the screen's matrix; no text when text is null.
inline NativeObject *CreatePanelTitle(const uint16_t *text) {
    NativeObject *object = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *title = NativePayload<TextLabel>(object);
    title->x = -144.0f;
    title->y = 100.0f;
    title->z = 16.0f;
    title->font = FONT_HEADING;
    title->scale = 0.2f;
    title->alpha = 256;
    title->state = LABEL_SHOWN;
    title->useMatrix = 1;
    if (text) SetStringToFontN(title->text, text, FONT_HEADING, LABEL_TEXT_SIZE);
    return object;
}

// Menu columns turn like a thrown body: the speed changes by 0.0025 x e before and after the angle
// moves by e x speed (e = 60 x deltaTime). A title turns on at once; a button only once its speed has
// the sign of the turn (its starting speed holds it back), and turning back never passes the target.
inline void TurnTitleAway(float *angle, float *speed, float target, float e) {
    if (*angle <= target) return;
    *speed -= 0.0025f * e;
    *angle += e * *speed;
    *speed -= 0.0025f * e;
}

inline void TurnTitleBack(float *angle, float *speed, float target, float e) {
    if (*angle >= target) return;
    *speed += 0.0025f * e;
    *angle += e * *speed;
    *speed += 0.0025f * e;
}

inline void TurnButtonAway(float *angle, float *speed, float target, float e) {
    if (*angle <= target) return;
    *speed -= 0.0025f * e;
    if (*speed < 0.0f) *angle += e * *speed;
    *speed -= 0.0025f * e;
}

inline void TurnButtonBack(float *angle, float *speed, float target, float e) {
    if (*angle >= target) return;
    *speed += 0.0025f * e;
    if (*speed > 0.0f) *angle += e * *speed;
    *speed += 0.0025f * e;
    if (*angle > target) *angle = target;
}

// Slow blink: shown while the timer is in the upper half of each second.
inline bool MenuSlowBlink(float *timer) {
    *timer += deltaTime;
    if (*timer > 1.0f) *timer -= 1.0f;
    return *timer > 0.5f;
}

// Fast blink: ten times a second.
inline bool MenuFastBlink(float *timer) {
    *timer += deltaTime;
    if (*timer > 0.1f) *timer -= 0.1f;
    return *timer > 0.05f;
}

inline void SetMenuColour(int32_t colour) {
    SetRenderVertexColor(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
}

// The own-matrix pattern: a widget with use-matrix 1 draws under its matrix, then restores none.
inline void BeginWidgetMatrix(uint8_t useMatrix, float *matrix) {
    if (useMatrix != 1) return;
    NewRenderState();
    SetRenderMatrix(matrix);
}

inline void EndWidgetMatrix(uint8_t useMatrix) {
    if (useMatrix != 1) return;
    NewRenderState();
    SetRenderMatrix(nullptr);
}

// Draws under matrix from here on (own state), or plain menu space for null.
inline void UseMenuMatrix(float *matrix) {
    NewRenderState();
    SetRenderMatrix(matrix);
}

// A rectangle over the whole view at the screen plane; x, y of RenderRect are its top-left corner.
inline void RenderFullScreenRect(uint8_t r, uint8_t g, uint8_t b, int32_t alpha) {
    RenderRect(-SCREEN_XCENTER_F, SCREEN_YCENTER_F, 160.0f, SCREEN_XSIZE_F, SCREEN_YSIZE_F, r, g, b, alpha);
}

// Strictly inside the square or rectangle centred at (x, y), as CheckTouchRect tests.
inline bool MenuPointInside(float px, float py, float x, float y, float halfWidth, float halfHeight) {
    return px > x - halfWidth && px < x + halfWidth && py > y - halfHeight && py < y + halfHeight;
}

// Glyph buffers written by owners are drawn only up to their last entry, whatever they hold.
inline void EndGlyphs(uint16_t *glyphs, int32_t size) {
    glyphs[size - 1] = 0;
}

// matrix = rotation (already in matrix) followed by a translation, using scratch.
inline void MenuTranslateAfter(float *matrix, float *scratch, float x, float y, float z) {
    MatrixTranslateXYZ(scratch, x, y, z);
    MatrixMultiply(matrix, scratch);
}

// Carousel buttons (carousel_button.cpp): the shared parts of the five types' create and main.
// Defaults, the ring texture and, when withCaption, the caption label showing text.
void SetupCarouselButton(NativeObject *object, bool withCaption, const uint16_t *text);
// The ring behind the button, growing in to its size.
void DrawCarouselRing(CarouselButton *button);
// The mesh under matrix (the type's rotation or scale) followed by a translation to the button,
// depthOffset units nearer.
void DrawCarouselMesh(CarouselButton *button, float depthOffset);
// The caption follows the button and shows only while the button is in the centre band.
void FollowCarouselCaption(CarouselButton *button);
// Angle kept above -2 pi.
float WrapCarouselAngle(float angle);
