// SubMenuButton: a 3D button of the sub-screens, with a caption and, as a save slot, the character and
// the six emeralds.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Draws either a plain menu button or a save slot, depending on the state its owner sets. The
// idle, lit and flashing states show the mesh with a caption, and the slot state goes through
// DrawSaveSlot, which adds the character and emeralds. Each flashing state times itself and
// returns to its resting state, idle or slot. Drawing positions are relative to the button, whose
// place on screen comes from the matrix built in Main.
void SubMenuButton_Create(NativeObject *object) {
    SubMenuButton *button = NativePayload<SubMenuButton>(object);
    button->z = 160.0f;
    button->state = SUBMENU_IDLE;
    button->slideOffset = 0.0f;
    button->alpha = 255;
    button->r = button->g = button->b = 255;
    button->mesh = LoadMesh("Data/Game/Models/Button.bin", 255);
    SetMeshVertexColors(button->mesh, 0, 0, 0, 192);
    button->highlightMesh = LoadMesh("Data/Game/Models/ButtonH.bin", 255);
    SetMeshVertexColors(button->highlightMesh, 160, 0, 0, 192);
    button->texture = uint8_t(LoadTexture("Data/Game/Menu/Symbols.png", 1));
}

// No colour is set here, so the caption depends on the vertex colour the caller has set before.
static void DrawCaption(const SubMenuButton *button, float x) {
    RenderText(button->text, FONT_LABEL, x, button->textY, 0.0f, button->textScale, button->alpha);
}

// Picture widths and source x of the character icons; row 170, 86 texels high.
static const float iconWidth[3] = {56, 68, 58};
// The pictures lie side by side with small gaps: 0 to 56, 58 to 126 and 130 to 188.
static const float iconSourceX[3] = {0, 58, 130};

static void DrawIcon(const SubMenuButton *button, int32_t icon, float x) {
    // A pivot of half the width and height centres the icon on x, so icons of different widths
    // line up. Icon 1 is 68 * 0.3 = 20.4 units wide.
    RenderImage(x, 0, 0, 0.3f, 0.35f, iconWidth[icon] * 0.5f, 43, iconWidth[icon], 86, iconSourceX[icon], 170,
                button->alpha, button->texture);
}

// Tints of the six emeralds when collected, bits 0 to 5.
static const uint8_t emeraldTint[6][3] = {{128, 128, 255}, {255, 255, 0}, {255, 96, 192},
                                          {160, 255, 0},   {255, 64, 96}, {255, 255, 255}};

static void DrawSaveSlot(const SubMenuButton *button) {
    RenderMesh(button->highlight == 1 ? button->highlightMesh : button->mesh, 0, 0);
    // The caption shows while blinkTimer is under 0.05. The resting slot state does not advance
    // the timer, so a value of zero keeps the caption visible.
    if (button->blinkTimer < 0.05f) DrawCaption(button, -64);

    SetRenderVertexColor(button->r, button->g, button->b);
    switch (button->characterIcon) {
        case 0:
        case 1:
        case 2: DrawIcon(button, button->characterIcon, -76); break;
        // Value 3 shows two characters: icon 1 first, then icon 0 drawn after it and 8 units
        // further left, overlapping it. Other values draw no icon, which also keeps the index
        // inside the three-entry tables.
        case 3:
            DrawIcon(button, 1, -76);
            DrawIcon(button, 0, -84);
            break;
        default: break;
    }
    // Each bit picks the tint and the source picture of one emerald. With flags 5, bits 0 and 2
    // are set, so the ones at x -60 and -28 are tinted and the other four use the white,
    // uncollected picture.
    for (int32_t bit = 0; bit < 6; ++bit) {
        bool set = (button->emeraldFlags >> bit) & 1;
        if (set)
            SetRenderVertexColor(emeraldTint[bit][0], emeraldTint[bit][1], emeraldTint[bit][2]);
        else
            SetRenderVertexColor(255, 255, 255);
        RenderImage(-60.0f + 16.0f * float(bit), -6, 0, 0.125f, 0.125f, 28, 35, 56, 70, set ? 188.0f : 133.0f,
                    0, button->alpha, button->texture);
    }
}

void SubMenuButton_Main(NativeObject *object) {
    SubMenuButton *button = NativePayload<SubMenuButton>(object);
    EndGlyphs(button->text, LABEL_TEXT_SIZE);
    if (button->useMatrix == 1) {
        // The button's own offset is applied before the parent's matrix, so the button moves and
        // turns with its parent. Its x, y, z and slideOffset are used nowhere else in the drawing,
        // so they have no effect unless useMatrix is 1.
        MatrixTranslateXYZ(button->ownMatrix, button->x - button->slideOffset, button->y, button->z);
        MatrixMultiply(button->ownMatrix, button->parentMatrix);
        UseMenuMatrix(button->ownMatrix);
    }
    SetRenderVertexColor(button->r, button->g, button->b);
    SetRenderBlendMode(1);

    switch (button->state) {
        case SUBMENU_IDLE:
            RenderMesh(button->mesh, 0, 0);
            DrawCaption(button, -80);
            break;
        case SUBMENU_LIT:
            RenderMesh(button->mesh, 0, 0);
            // The blink call also advances the timer, so it should run once per frame.
            if (MenuSlowBlink(&button->blinkTimer)) DrawCaption(button, -80);
            break;
        case SUBMENU_FLASHING:
            RenderMesh(button->mesh, 0, 0);
            if (MenuFastBlink(&button->blinkTimer)) DrawCaption(button, -80);
            button->stateTimer += deltaTime;
            if (button->stateTimer > 0.5f) {
                button->stateTimer = 0.0f;
                button->state = SUBMENU_IDLE;
            }
            break;
        case SUBMENU_SLOT_FLASHING:
            MenuFastBlink(&button->blinkTimer);
            button->stateTimer += deltaTime;
            if (button->stateTimer > 0.5f) {
                // A timer left above 0.05 would keep the caption hidden in the slot state, where
                // it no longer runs.
                button->blinkTimer = 0.0f;
                button->stateTimer = 0.0f;
                button->state = SUBMENU_SLOT;
                DrawSaveSlot(button);
            }
            break;
        case SUBMENU_SLOT: DrawSaveSlot(button); break;
        default: break;
    }
    // DrawSaveSlot leaves the colour of the last emerald set, and the other states leave the
    // button's own, so white is restored for whatever is drawn next.
    SetRenderVertexColor(255, 255, 255);
    UseMenuMatrix(nullptr);
}
