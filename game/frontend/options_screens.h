// The help-and-options screens, the pause menu, the virtual pad and the settings screen: their states
// and payloads (so owners and tests can reach one another's fields) and the panel pattern the four
// panel screens share: a title label, a dark panel that grows in and shrinks away, and a back button.
//
// Design. Each screen is a native object whose payload is laid out below; it creates its widgets,
// copies its own matrix into them every frame and removes them when it closes. A panel screen tells
// its owner that it closed by setting the owner's state to PANEL_OWNER_TURNING_BACK; both owners (the
// options menu and the pause menu) keep their state as the first word of their payload. The settings
// screen's scratch matrix is a local of its main function: with 64-bit pointers its fields would not
// fit the payload.
#pragma once

#include <stdint.h>
#include <string.h>

#include "engine/core/core.h"            // for NativeObject and its payload size
#include "engine/input/input.h"          // for the touch tests and key presses
#include "engine/render/device/device.h" // for meshes, textures and images
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// ---- sizes ----
enum {
    HELP_TEXT_SIZE = 4096, // glyphs of helpText
    HELP_PAGE_COUNT = 5,
    PAGE_LABEL_SIZE = 8, // "1 / 5"
    ABOUT_TEXT_SIZE = 16,
    CREDIT_LINE_COUNT = 16, // CreditText objects the staff credits recycle
    SETTINGS_LABEL_SIZE = 32,
    SETTINGS_BOXART_LABEL_SIZE = 24,
    SETTINGS_BUTTON_COUNT = 10,
    SUBMENU_ROW_COUNT = 4, // buttons of the options and pause columns
    SFX_MENU_RESET = 39
};

// Slots of SettingsScreen::buttons; on the pad page SETTINGS_ON holds the reset button.
enum SettingsButton {
    SETTINGS_MUSIC_DOWN = 0,
    SETTINGS_MUSIC_UP,
    SETTINGS_SOUND_DOWN,
    SETTINGS_SOUND_UP,
    SETTINGS_ON,
    SETTINGS_OFF,
    SETTINGS_JP,
    SETTINGS_US,
    SETTINGS_EU,
    SETTINGS_CONTROLS
};

// ---- states ----

// What a closed panel screen writes into its owner's state: both owners then turn their column back.
enum { PANEL_OWNER_TURNING_BACK = 7 };

enum OptionsMenuState {
    OPTIONS_WAITING = 0, // a second, while the carousel turns the options button away
    OPTIONS_OPENING = 1, // the title and the buttons slide in
    OPTIONS_CHOOSING = 2,
    OPTIONS_CLOSING = 3, // the carousel closed: everything slides out and the menu goes
    OPTIONS_CHOSEN = 4,  // the chosen button flashes
    OPTIONS_TURNING_AWAY = 5,
    OPTIONS_SCREEN_OPEN = 6,
    OPTIONS_TURNING_BACK = PANEL_OWNER_TURNING_BACK
};

enum InstructionsState {
    INSTRUCTIONS_OPENING = 0,
    INSTRUCTIONS_READING = 1,
    INSTRUCTIONS_FLIPPING_OUT = 2, // half a turn, then the page is replaced
    INSTRUCTIONS_FLIPPING_IN = 3,
    INSTRUCTIONS_CLOSING = 4
};

// How the instructions' text follows touches.
enum InstructionsScroll {
    SCROLL_IDLE = 0,
    SCROLL_DRAGGING = 1,
    SCROLL_GLIDING = 2, // released: glides on with friction
    SCROLL_SETTLING = 3 // glided past an end: eases back to it
};

enum AboutState { ABOUT_OPENING = 0, ABOUT_WAITING = 1, ABOUT_CHOSEN = 2, ABOUT_CLOSING = 3 };

enum StaffCreditsState { CREDITS_OPENING = 0, CREDITS_RUNNING = 1, CREDITS_CLOSING = 2 };

enum PauseMenuState {
    PAUSE_OPENING = 1, // set by PauseMenu_Create
    PAUSE_CHOOSING = 2,
    PAUSE_RESUMING = 3,
    PAUSE_CHOSEN = 4, // the chosen button flashes
    PAUSE_TURNING_AWAY = 5,
    PAUSE_SCREEN_OPEN = 6, // the settings screen, a question's answer or the fade to the stage is under way
    PAUSE_TURNING_BACK = PANEL_OWNER_TURNING_BACK,
    PAUSE_RESTART_QUESTION = 8,
    PAUSE_EXIT_QUESTION = 9
};

// The settings screen's pages flip in two steps; the same two states take the panel to a page and
// back from it.
enum SettingsState {
    SETTINGS_OPENING = 0,
    SETTINGS_MAIN_PAGE = 1,
    SETTINGS_CONTROLS_CHOSEN = 2, // the controls button flashes, then a page opens
    SETTINGS_PAD_FLIP_OUT = 3,
    SETTINGS_PAD_FLIP_IN = 4,
    SETTINGS_PAD_PAGE = 5,
    SETTINGS_CLOSING = 6,
    SETTINGS_CONTROLLER_FLIP_OUT = 7,
    SETTINGS_CONTROLLER_FLIP_IN = 8,
    SETTINGS_CONTROLLER_PAGE = 9
};

enum SettingsPage { SETTINGS_PAGE_MAIN = 0, SETTINGS_PAGE_PAD = 1, SETTINGS_PAGE_CONTROLLER = 2 };

// ---- payloads ----

struct OptionsMenu {
    int32_t state; // OptionsMenuState
    float timer;
    NativeObject *menuControl;
    NativeObject *instructions;
    NativeObject *settings;
    NativeObject *about;
    NativeObject *credits;
    NativeObject *title;
    float titleAngle, titleTargetAngle, titleAngleSpeed;
    float scratchMatrix[16];
    NativeObject *buttons[SUBMENU_ROW_COUNT];
    int32_t selection;
    float buttonAngle[SUBMENU_ROW_COUNT];
    float buttonTargetAngle[SUBMENU_ROW_COUNT];
    float buttonAngleSpeed[SUBMENU_ROW_COUNT];
};

struct InstructionsScreen {
    int32_t state; // InstructionsState
    int32_t page;
    int32_t shownPage;
    float timer, flipAngle, scale;
    NativeObject *owner;
    NativeObject *title;
    MeshInfo *panel;
    float matrix[16];
    float scratchMatrix[16];
    uint8_t arrowTexture, helpTexture, padTexture;
    uint8_t backPressed, leftPressed, rightPressed;
    int32_t alpha;
    int32_t scrollState; // InstructionsScroll
    float textY, textYLimit;
    float dragStartY, glideSpeed, lastDrag, dragOffset;
    float swipeStartX;
    uint8_t swiping;
    uint8_t flipDirection; // 1 backwards, 0 forwards
    uint16_t pageLabel[PAGE_LABEL_SIZE];
};

struct AboutScreen {
    int32_t state; // AboutState
    float timer, boxAngle, scale;
    NativeObject *owner;
    NativeObject *title;
    MeshInfo *panel;
    MeshInfo *box;
    MeshAnimator boxAnimation;
    float matrix[16];
    float scratchMatrix[16];
    float boxMatrix[16];
    uint8_t arrowTexture;
    uint8_t backPressed;
    int32_t alpha;
    uint16_t productName[ABOUT_TEXT_SIZE];
    uint16_t versionLabel[ABOUT_TEXT_SIZE];
    uint16_t versionNumber[ABOUT_TEXT_SIZE];
    NativeObject *buttons[2]; // privacy, terms
    int32_t selection;
};

struct StaffCredits {
    int32_t state; // StaffCreditsState
    float timer, scale;
    NativeObject *owner;
    NativeObject *title;
    MeshInfo *panel;
    float matrix[16];
    float scratchMatrix[16];
    uint8_t arrowTexture;
    uint8_t backPressed;
    int32_t alpha;
    NativeObject *lines[CREDIT_LINE_COUNT];
    int32_t nextCredit;
    int32_t lowestLine;
};

struct PauseMenu {
    int32_t state; // PauseMenuState
    float timer;
    NativeObject *settings;
    NativeObject *title;
    float titleAngle, titleTargetAngle, titleAngleSpeed;
    float frameMatrix[16];
    float scratchMatrix[16];
    NativeObject *buttons[SUBMENU_ROW_COUNT]; // continue, restart, settings, exit
    int32_t selection;
    float buttonAngle[SUBMENU_ROW_COUNT];
    float buttonTargetAngle[SUBMENU_ROW_COUNT];
    float buttonAngleSpeed[SUBMENU_ROW_COUNT];
    NativeObject *dialog;
    int32_t backKeyCooldown; // frames
    float buttonBaseX;
    float frameX, frameTargetX, frameY, frameZ, frameAngle, frameTargetAngle;
    uint8_t padTexture;
    float pauseIconX, pauseIconSpecialX, pauseIconY;
    uint8_t touchLatch;
    uint8_t restartMusic; // set by the settings screen when it turned the music back on
};

struct VirtualDPad {
    uint8_t texture;
    float padX, padY;
    float stickX, stickY; // eased offsets
    float stickTargetX, stickTargetY;
    float buttonX, buttonY;
    float padScale, buttonScale, pressedScale;
    int32_t alpha;
    float pauseIconX, pauseIconSpecialX, pauseIconY;
    int32_t pauseIconAlpha;
    float dragOffsetX, dragOffsetY;
    int32_t padTouch, buttonTouch; // touches dragging the pad and the jump button; -1 none
    int32_t touchControlsVariable, physicalControlsVariable;
    uint8_t alwaysShown;
};

struct SettingsScreen {
    int32_t state; // SettingsState
    int32_t page;  // SettingsPage
    float timer, flipAngle, scale;
    NativeObject *owner; // OptionsMenu, or PauseMenu when fromPause is 1
    uint8_t fromPause;
    NativeObject *title;
    MeshInfo *panel;
    float matrix[16];
    uint8_t arrowTexture, controllerTexture, backPressed;
    int32_t alpha;
    uint16_t soundLabel[SETTINGS_LABEL_SIZE]; // strDPadOpacity on the pad page
    uint16_t musicLabel[SETTINGS_LABEL_SIZE]; // strDPadSize on the pad page
    uint16_t spindashLabel[SETTINGS_LABEL_SIZE];
    uint16_t boxArtLabel[SETTINGS_BOXART_LABEL_SIZE];
    NativeObject *buttons[SETTINGS_BUTTON_COUNT]; // SettingsButton
    int32_t row; // 0 none, 1 music, 2 sound effects, 3 spin dash, 4 box art, 5 controls
    NativeObject *pad;
};

static_assert(sizeof(OptionsMenu) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
static_assert(sizeof(InstructionsScreen) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
static_assert(sizeof(AboutScreen) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
static_assert(sizeof(StaffCredits) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
static_assert(sizeof(PauseMenu) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
static_assert(sizeof(VirtualDPad) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
static_assert(sizeof(SettingsScreen) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");

// ---- globals ----

// The instructions' current help page in font 2; lives for the whole run.
extern uint16_t helpText[HELP_TEXT_SIZE];

// ---- the panel pattern ----

static const float PANEL_Y = -8.0f;
static const float PANEL_Z = 160.0f;
static const float PANEL_BACK_X = 128.0f;
static const float PANEL_BACK_Y = -92.0f;

static inline float MenuDegrees(float degrees) {
    return degrees * 0.017453292f;
}

static inline MeshInfo *LoadPanelMesh() {
    MeshInfo *panel = LoadMesh("Data/Game/Models/Panel.bin", 255);
    SetMeshVertexColors(panel, 0, 0, 0, 192);
    return panel;
}

static inline uint8_t LoadArrowTexture() {
    return uint8_t(LoadTexture("Data/Game/Menu/ArrowButtons.png", 1));
}

// matrix = scale (scale, scale, 1) followed by the panel's translation.
static inline void SetPanelScaleMatrix(float *matrix, float scale) {
    float scratch[16];
    MatrixScaleXYZ(matrix, scale, scale, 1.0f);
    MenuTranslateAfter(matrix, scratch, 0.0f, PANEL_Y, PANEL_Z);
}

// matrix = rotation about y by angle followed by the panel's translation (page flips).
static inline void SetPanelFlipMatrix(float *matrix, float angle) {
    float scratch[16];
    MatrixRotateY(matrix, angle);
    MenuTranslateAfter(matrix, scratch, 0.0f, PANEL_Y, PANEL_Z);
}

static inline void SetPanelRestMatrix(float *matrix) {
    MatrixTranslateXYZ(matrix, 0.0f, PANEL_Y, PANEL_Z);
}

// The widgets of a panel draw under a copy of the screen's matrix.
static inline void ShareMatrixWithLabel(NativeObject *label, const float *matrix) {
    if (label) memcpy(NativePayload<TextLabel>(label)->matrix, matrix, sizeof(float) * 16);
}

static inline void ShareMatrixWithButtons(NativeObject **buttons, int32_t count, const float *matrix) {
    for (int32_t i = 0; i < count; ++i) {
        if (buttons[i]) memcpy(NativePayload<PushButton>(buttons[i])->matrix, matrix, sizeof(float) * 16);
    }
}

// One frame of the opening: true once duration seconds have passed (the caller then waits).
static inline bool StepPanelOpening(float *timer, float *scale, int32_t *alpha, float *matrix,
                                    float duration) {
    if (*alpha < 256) *alpha += 8;
    *scale = MenuApproach(*scale, 1.05f, 8.0f);
    if (*scale > 1.0f) *scale = 1.0f;
    SetPanelScaleMatrix(matrix, *scale);
    *timer += deltaTime;
    if (*timer <= duration) return false;
    *timer = 0.0f;
    *alpha = 256;
    // the press that opened the screen must not also act on it
    gKeyPress.keys[KEY_START] = 0;
    gKeyPress.keys[KEY_A] = 0;
    return true;
}

// One frame of the closing: true once 0.5 s have passed (the caller then tells its owner and goes).
static inline bool StepPanelClosing(float *timer, float *scale, int32_t *alpha, float *matrix) {
    if (*alpha > 0) *alpha -= 8;
    *scale = MenuApproach(*scale, *timer < 0.2f ? 1.5f : -1.0f, 8.0f);
    if (*scale < 0.0f) *scale = 0.0f;
    SetPanelScaleMatrix(matrix, *scale);
    *timer += deltaTime;
    if (*timer <= 0.5f) return false;
    *timer = 0.0f;
    return true;
}

static inline bool PanelBackTouched(InputState *state, float x, float y, float halfWidth, float halfHeight) {
    return CheckTouchRect(state, x, y, halfWidth, halfHeight) >= 0;
}

// The back arrow, drawn in plain menu space; the lower row of the texture while pressed.
static inline void DrawPanelBackButton(float x, float y, float scale, uint8_t pressed, int32_t alpha,
                                       uint8_t texture) {
    NewRenderState();
    SetRenderMatrix(nullptr);
    SetRenderBlendMode(1);
    SetRenderVertexColor(255, 255, 255);
    RenderImage(x, y, 160.0f, scale, scale, 64.0f, 64.0f, 128.0f, 128.0f, 128.0f, pressed ? 128.0f : 0.0f,
                alpha, texture);
}

// A push button's touch area: its drawn extent around (x, y - 8), the position under the panel.
static inline bool PushButtonTouched(InputState *state, NativeObject *object) {
    if (!object) return false;
    PushButton *button = NativePayload<PushButton>(object);
    return CheckTouchRect(state, button->x, button->y - 8.0f,
                          0.75f * (64.0f * button->scale + button->halfWidth), 12.0f) >= 0;
}

static inline int32_t &ObjectState(NativeObject *object) {
    return *reinterpret_cast<int32_t *>(object->payload);
}

// The owner of a closed panel screen turns its column back.
static inline void TellOwnerClosed(NativeObject *owner) {
    if (owner) ObjectState(owner) = PANEL_OWNER_TURNING_BACK;
}
