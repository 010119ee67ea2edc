// Menu widgets: small native objects that each draw one element of a screen in menu space (x right,
// y up, the screen plane at depth 160) and hold its animation. A screen creates them, writes their
// payload fields directly, reads back the fields through which they report (a button's state, a
// dialog's result) and removes them when it closes. Also the main menu's payload, which sub-screens
// reach through native object slot 0.
#pragma once

#include <stdint.h>

#include "engine/core/core.h"            // for NativeObject
#include "engine/render/device/device.h" // for MeshInfo and MeshAnimator

// ---- sizes ----
enum { LABEL_TEXT_SIZE = 64, ZONE_TEXT_SIZE = 32, DIALOG_TEXT_SIZE = 128, MENU_ITEM_COUNT = 8 };

enum MenuFont { FONT_HEADING = 0, FONT_LABEL = 1, FONT_TEXT = 2 };

// Kinds of the main menu's carousel buttons.
enum MenuItemKind {
    MENUITEM_STARTGAME = 1,
    MENUITEM_TIMEATTACK = 2,
    MENUITEM_ACHIEVEMENTS = 3,
    MENUITEM_OPTIONS = 5
};

// ---- states ----

// Each widget keeps its state in its payload; the owner writes it to light, flash or hide the widget
// and reads it back to learn when an animation has ended.

enum TextLabelState {
    LABEL_SHOWN = 0,
    LABEL_SLOW_BLINK = 1,
    LABEL_FAST_BLINK = 2,
    LABEL_HIDDEN = -1 // any other value hides the label as well
};

enum PushButtonState {
    PUSHBUTTON_IDLE = 0,
    PUSHBUTTON_LIT = 1,      // highlighted: touched, or selected by keys
    PUSHBUTTON_FLASHING = 2, // chosen: flashes for 0.5 s, then idle again
    PUSHBUTTON_MEASURE = 3   // measures its text on the next frame, then idle
};

enum CreditTextState {
    CREDIT_TEXT = 0,
    CREDIT_MEASURE = 3, // measures its text on the next frame, then shows it
    CREDIT_LOGOS = 4    // the two developer logos instead of text
};

enum SubMenuButtonState {
    SUBMENU_IDLE = 0,
    SUBMENU_LIT = 1,           // the caption blinks slowly
    SUBMENU_FLASHING = 2,      // chosen: the caption blinks fast for 0.5 s, then idle again
    SUBMENU_SLOT_FLASHING = 3, // a save slot chosen: blinks for 0.5 s, then shows the slot again
    SUBMENU_SLOT = 4           // shows a save slot's character, items and stage
};

enum ZoneButtonState {
    ZONE_IDLE = 0,
    ZONE_LIT = 1,
    ZONE_FLASHING = 2 // chosen: flashes for 0.5 s, then idle again
};

enum MenuBGState { MENUBG_STEADY = 0, MENUBG_FADING_IN = 1 };

enum DialogState {
    DIALOG_OPEN = 0, // created: grows in from the next frame
    DIALOG_GROWING = 1,
    DIALOG_WAITING = 2, // reads keys and touches
    DIALOG_CONFIRMED = 3,
    DIALOG_CLOSING = 4,
    DIALOG_FROZEN = 5 // the owner stops it where it is (the screen fades out around it)
};

// A question's answer, in DialogPanel::result.
enum DialogResult {
    DIALOG_UNANSWERED = 0,
    DIALOG_ANSWERED_YES = 1,
    DIALOG_ANSWERED_NO = 2
}; // no: also cancelled

// The main menu's states; sub-screens write MENU_HELD and MENU_SCREEN_OPEN while they hold the
// carousel and watch for MENU_CLOSING.
enum MenuState {
    MENU_BROWSING = 0,
    MENU_CHOSEN = 1,
    MENU_HELD = 2, // a sub-screen's own screen is open: the carousel neither moves nor reads input
    MENU_OPENING = 3,
    MENU_SCREEN_OPEN = 4, // a sub-screen is open; the carousel reads the back button
    MENU_CLOSING = 5,
    MENU_EXIT_QUESTION = 6
};

// How the carousel follows touches and keys (MenuControl::dragState).
enum DragState {
    DRAG_IDLE = 0,
    DRAG_MOVING = 1, // dragging by touch, or stepping by key
    DRAG_GLIDING = 2,
    DRAG_SNAPPING = 3,
    DRAG_HOLDING = 4 // a touch on the front button
};

// ---- payloads ----

typedef void (*TextLabelAlignFunction)(NativeObject *label, int32_t mode);

struct TextLabel {
    float x, y, z; // z starts at 160
    float alignOffset;
    float blinkTimer;
    float scale;
    int32_t alpha; // starts at 255
    int32_t font;
    uint16_t text[LABEL_TEXT_SIZE];
    int32_t state; // TextLabelState
    uint8_t useMatrix;
    float matrix[16];
    TextLabelAlignFunction align;
};

struct PushButton {
    float x, y, z;
    int32_t state; // PushButtonState; starts measuring
    float halfWidth;
    float textOffsetX;
    float textOffsetY;
    float stateTimer;
    float flashTimer;
    float scale; // starts at 0.15
    float textScale;
    int32_t alpha;
    int32_t textColour;          // 0xFFFFFF
    int32_t textHighlightColour; // 0xFFFF00
    int32_t bodyColour;          // 0xFF0000
    int32_t bodyHighlightColour; // 0xFF4000
    uint8_t texture;
    uint16_t text[LABEL_TEXT_SIZE];
    uint8_t useMatrix;
    float matrix[16];
};

struct CreditText {
    float x, y, z; // z starts at 0
    float alignOffset;
    float scale;
    int32_t alpha;
    int32_t font;
    uint16_t text[LABEL_TEXT_SIZE];
    int32_t state; // CreditTextState; starts measuring
    uint8_t useMatrix;
    float matrix[16];
    int32_t colour;
    uint8_t texture;
};

struct SubMenuButton {
    float x, y, z;
    int32_t state; // SubMenuButtonState
    float slideOffset;
    float textY;
    float stateTimer;
    float blinkTimer;
    float textScale;
    int32_t alpha;
    uint8_t r, g, b;
    uint16_t text[LABEL_TEXT_SIZE];
    MeshInfo *mesh;
    MeshInfo *highlightMesh;
    uint8_t useMatrix;
    float parentMatrix[16];
    float ownMatrix[16];
    uint8_t characterIcon;
    uint8_t emeraldFlags;
    uint8_t texture;
    uint8_t highlight;
};

struct ZoneButton {
    float x, y, z;
    float pictureCentreX;
    float pictureCentreY;
    float angle;
    float angleSpeed; // starts at 1
    uint8_t hasTime;
    float nameHalfWidth;
    int32_t state; // ZoneButtonState
    float stateTimer;
    float flashTimer;
    int32_t textColour;
    int32_t textHighlightColour;
    int32_t frameColour;
    int32_t frameHighlightColour;
    uint8_t pictureTexture;
    uint8_t symbolTexture;
    uint16_t name[ZONE_TEXT_SIZE];
    uint16_t time[ZONE_TEXT_SIZE];
    uint8_t useMatrix;
    float matrix[16];
};

struct ToviIDButton {
    float x, y, z;
    int32_t sourceX;
    int32_t pressed;
    int32_t alpha;
    uint8_t texture;
    uint8_t useMatrix;
    float matrix[16];
};

struct MenuBG {
    int32_t state; // MenuBGState
    float timer;
    float angle1, angle2;
    float depth1, depth2, depth3;
    MeshInfo *circleMesh1;
    MeshInfo *circleMesh2;
    MeshInfo *linesMesh;
    MeshAnimator linesAnimation;
    uint8_t texture;
    uint8_t bgR, bgG, bgB;
    int32_t pictureAlpha;
    float linesMatrix[16];
    float scratchMatrix[16];
    float circleMatrix1[16];
    float circleMatrix2[16];
};

// StartGameButton, TimeAttackButton, AchievementsButton, OptionsButton and BackButton.
struct CarouselButton {
    uint8_t visible;
    float x, y, z; // start at 0, 16, 160
    MeshInfo *mesh;
    float angle;
    float ringScale;
    uint8_t ringTexture;
    uint8_t ringR, ringG, ringB;
    float matrix[16];
    float scratchMatrix[16];
    NativeObject *caption;  // a TextLabel; none for the back button
    uint8_t boxRegion;      // StartGameButton: the region its mesh was loaded for
    MeshAnimator animation; // TimeAttackButton
};

struct DialogPanel {
    int32_t state; // DialogState
    float timer;
    float scale;
    MeshInfo *panelMesh;
    float matrix[16];
    float scratchMatrix[16];
    NativeObject *buttons[2]; // yes, no
    int32_t selection;        // 0 yes, 1 no
    int32_t result;           // DialogResult
    uint16_t message[DIALOG_TEXT_SIZE];
    float messageX;
    float messageY;
    float messageScale;
};

// The main menu; sub-screens find it in native object slot 0.
struct MenuControl {
    int32_t state; // MenuState
    float timer;
    float scroll;
    float target;
    float dragStartScroll;
    float keyStep;
    float itemSpacing;
    float snapStep;
    float scrollRange;
    int32_t count;
    NativeObject *items[MENU_ITEM_COUNT];
    NativeObject *backButton;
    uint8_t itemKinds[MENU_ITEM_COUNT];
    uint8_t position;
    int32_t dragState; // DragState
    float touchStartX;
    float velocity;
    float lastDrag;
    float dragDelta;
    float holdStartX;
    NativeObject *accountButton1;
    NativeObject *accountButton2;
    NativeObject *dialog;
    int32_t dialogCooldown;
};

// ---- procedures ----

void TextLabel_Create(NativeObject *object);
void TextLabel_Main(NativeObject *object);
void TextLabel_Align(NativeObject *label, int32_t mode);
void PushButton_Create(NativeObject *object);
void PushButton_Main(NativeObject *object);
void CreditText_Create(NativeObject *object);
void CreditText_Main(NativeObject *object);
void SubMenuButton_Create(NativeObject *object);
void SubMenuButton_Main(NativeObject *object);
void ZoneButton_Create(NativeObject *object);
void ZoneButton_Main(NativeObject *object);
void ToviIDButton_Create(NativeObject *object);
void ToviIDButton_Main(NativeObject *object);
void MenuBG_Create(NativeObject *object);
void MenuBG_Main(NativeObject *object);
void StartGameButton_Create(NativeObject *object);
void StartGameButton_Main(NativeObject *object);
void TimeAttackButton_Create(NativeObject *object);
void TimeAttackButton_Main(NativeObject *object);
void AchievementsButton_Create(NativeObject *object);
void AchievementsButton_Main(NativeObject *object);
void OptionsButton_Create(NativeObject *object);
void OptionsButton_Main(NativeObject *object);
void BackButton_Create(NativeObject *object);
void BackButton_Main(NativeObject *object);
void DialogPanel_Create(NativeObject *object);
void DialogPanel_Main(NativeObject *object);

// Screens.
void KeldenSplash_Create(NativeObject *object);
void KeldenSplash_Main(NativeObject *object);
void TitleScreen_Create(NativeObject *object);
void TitleScreen_Main(NativeObject *object);
void MenuControl_Create(NativeObject *object);
void MenuControl_Main(NativeObject *object);
void SaveSelect_Create(NativeObject *object);
void SaveSelect_Main(NativeObject *object);
void PlayerSelectScreen_Create(NativeObject *object);
void PlayerSelectScreen_Main(NativeObject *object);
void TimeAttack_Create(NativeObject *object);
void TimeAttack_Main(NativeObject *object);
void RecordsScreen_Create(NativeObject *object);
void RecordsScreen_Main(NativeObject *object);
void OptionsMenu_Create(NativeObject *object);
void OptionsMenu_Main(NativeObject *object);
void InstructionsScreen_Create(NativeObject *object);
void InstructionsScreen_Main(NativeObject *object);
void AboutScreen_Create(NativeObject *object);
void AboutScreen_Main(NativeObject *object);
void StaffCredits_Create(NativeObject *object);
void StaffCredits_Main(NativeObject *object);
void SettingsScreen_Create(NativeObject *object);
void SettingsScreen_Main(NativeObject *object);
void PauseMenu_Create(NativeObject *object);
void PauseMenu_Main(NativeObject *object);
