// DialogPanel: a modal yes/no question that grows in, reads keys and touches itself while open, reports
// its answer in result and removes itself and its two buttons once it has shrunk away.
#include "engine/audio/audio.h" // for PlaySfx
#include "engine/input/input.h" // for keys and touch tests
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Runs a yes/no question as a state machine: open, growing, waiting, confirmed, closing. The two
// buttons are native objects of their own. The panel copies its matrix into them and writes their
// state to light or flash them, then reads that state back to learn that a touch was released or a
// flash has ended. The answer goes into result when closing starts, and the objects are removed
// after the shrink, so the owner has to read it in between.
enum { DIALOG_YES = 0, DIALOG_NO = 1 };

// Centres of the two buttons' touch rectangles: the buttons at (-48, -40) and (48, -40) under the
// dialog's scale of 0.75.
static const float buttonTouchX[2] = {-36.0f, 36.0f};

void DialogPanel_Create(NativeObject *object) {
    DialogPanel *dialog = NativePayload<DialogPanel>(object);
    dialog->state = DIALOG_OPEN;
    dialog->scale = 0.0f;
    dialog->panelMesh = LoadMesh("Data/Game/Models/Panel.bin", 255);
    SetMeshVertexColors(dialog->panelMesh, 40, 92, 176, 255);
}

// Stands in for a button the panel has not created (an owner that froze it before its first frame).
static PushButton noButton;

// Callers can write state and matrix through the result without a null check. With no button
// created, those writes land in the one shared noButton.
static PushButton *Button(DialogPanel *dialog, int32_t index) {
    NativeObject *object = dialog->buttons[index];
    return object ? NativePayload<PushButton>(object) : &noButton;
}

// Position, scale and text replace the defaults of PushButton_Create before the button's first
// Main call measures its caption. The z is 0 because the panel's matrix already moves the button
// to depth 160.
static NativeObject *CreateButton(float x, const uint16_t *text) {
    NativeObject *object = CreateNativeObject(PushButton_Create, PushButton_Main);
    PushButton *button = NativePayload<PushButton>(object);
    button->useMatrix = 1;
    button->x = x;
    button->y = -40.0f;
    button->z = 0.0f;
    button->scale = 0.25f;
    SetStringToFontN(button->text, text, FONT_LABEL, LABEL_TEXT_SIZE);
    return object;
}

// The panel's transform, shared with the buttons so that they grow and shrink with it.
static void BuildMatrix(DialogPanel *dialog) {
    // Only x and y are scaled, so the depth of 160 stays fixed while the panel grows.
    MatrixScaleXYZ(dialog->matrix, dialog->scale, dialog->scale, 1.0f);
    MatrixTranslateXYZ(dialog->scratchMatrix, 0.0f, 0.0f, 160.0f);
    MatrixMultiply(dialog->matrix, dialog->scratchMatrix);
    for (int32_t i = 0; i < 2; ++i) {
        float *m = Button(dialog, i)->matrix;
        // Buttons hold a copy, not a pointer, so this has to run after each change of scale or
        // they would lag behind the panel. At 0.75 the button at -48 lands on -36, where its touch
        // rectangle is.
        for (int32_t k = 0; k < 16; ++k) m[k] = dialog->matrix[k];
    }
}

// Leaving the waiting state stops further input. The chosen button ends its own flash by going
// back to idle, and the confirmed state waits for exactly that.
static void Confirm(DialogPanel *dialog, int32_t selection) {
    dialog->state = DIALOG_CONFIRMED;
    dialog->selection = selection;
    PlaySfx(SFX_MENU_SELECT, 0);
    Button(dialog, selection)->state = PUSHBUTTON_FLASHING;
}

static void ReadControllerInput(DialogPanel *dialog) {
    // A touch hands control to ReadTouchInput from the next frame on, and keys are ignored in this
    // one.
    if (gKeyDown.touches > 0) {
        usePhysicalControls = 0;
        return;
    }
    if (gKeyPress.keys[KEY_LEFT]) {
        // With two choices, left and right both just swap them.
        dialog->selection = dialog->selection == DIALOG_YES ? DIALOG_NO : DIALOG_YES;
        PlaySfx(SFX_MENU_MOVE, 0);
    } else if (gKeyPress.keys[KEY_RIGHT]) {
        dialog->selection = dialog->selection == DIALOG_NO ? DIALOG_YES : DIALOG_NO;
        PlaySfx(SFX_MENU_MOVE, 0);
    }
    // This has to come before Confirm, since it would otherwise overwrite the flashing state with
    // lit and the panel would never see the flash end.
    for (int32_t i = 0; i < 2; ++i)
        Button(dialog, i)->state = i == dialog->selection ? PUSHBUTTON_LIT : PUSHBUTTON_IDLE;
    if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) Confirm(dialog, dialog->selection);
}

// The lit state doubles as the memory of the last touch. While a finger is down, the buttons are
// tested anew on each call, so sliding off one clears it. On the first call without touches, a
// button still lit is the answer.
static void ReadTouchInput(DialogPanel *dialog) {
    if (gKeyDown.touches > 0) {
        for (int32_t i = 0; i < 2; ++i) {
            PushButton *button = Button(dialog, i);
            // Covers the pill with its left and right caps, 64 texels each, at the dialog's scale.
            // With button scale 0.25 and half width 20 this gives 0.75 * (16 + 20) = 27.
            float halfWidth = 0.75f * (64.0f * button->scale + button->halfWidth);
            button->state = CheckTouchRect(&gKeyDown, buttonTouchX[i], -30.0f, halfWidth, 12.0f) >= 0
                                ? PUSHBUTTON_LIT
                                : PUSHBUTTON_IDLE;
        }
    } else {
        // released over a button: that button is the answer
        for (int32_t i = 0; i < 2; ++i) {
            if (Button(dialog, i)->state == PUSHBUTTON_LIT) {
                Confirm(dialog, i);
                return;
            }
        }
    }
    // A held direction switches back to key control, and ReadControllerInput lights the selection
    // from the next frame.
    if (gKeyDown.keys[KEY_LEFT]) {
        usePhysicalControls = 1;
        dialog->selection = DIALOG_NO;
    } else if (gKeyDown.keys[KEY_RIGHT]) {
        usePhysicalControls = 1;
        dialog->selection = DIALOG_YES;
    }
}

void DialogPanel_Main(NativeObject *object) {
    DialogPanel *dialog = NativePayload<DialogPanel>(object);
    EndGlyphs(dialog->message, DIALOG_TEXT_SIZE);
    NewRenderState();
    SetRenderBlendMode(1);

    switch (dialog->state) {
        // The buttons and the message size are made here rather than in Create, so the owner can
        // set the message after creating the panel. Falling through gives the first drawn frame a
        // valid matrix.
        case DIALOG_OPEN: {
            dialog->buttons[DIALOG_YES] = CreateButton(-48.0f, strYes);
            PushButton *yes = Button(dialog, DIALOG_YES);
            yes->bodyColour = 0x00A048;
            yes->bodyHighlightColour = 0x00C060;
            dialog->buttons[DIALOG_NO] = CreateButton(48.0f, strNo);
            // the longest line fits 224 units, but no larger than 0.4
            dialog->messageScale = 224.0f / (GetTextWidth(dialog->message, FONT_TEXT, 1.0f) + 1.0f);
            // A width of 447 at scale 1 gives 224 / 448 = 0.5, cut to 0.4, while 895 gives 0.25.
            // The added 1 keeps an empty message from dividing by zero.
            if (dialog->messageScale > 0.4f) dialog->messageScale = 0.4f;
            dialog->messageX = -0.5f * GetTextWidth(dialog->message, FONT_TEXT, dialog->messageScale);
            dialog->messageY = 0.5f * GetTextHeight(dialog->message, FONT_TEXT, dialog->messageScale);
            dialog->state = DIALOG_GROWING;
        }
            [[fallthrough]];
        case DIALOG_GROWING:
            // The target lies above the limit so that the scale settles on 0.75 itself, the factor
            // the touch rectangles are built for.
            dialog->scale = MenuApproach(dialog->scale, 0.77f, 8.0f);
            if (dialog->scale > 0.75f) dialog->scale = 0.75f;
            BuildMatrix(dialog);
            dialog->timer += deltaTime;
            // No input is read until this time has passed. The timer goes back to zero because
            // closing counts with it again.
            if (dialog->timer > 0.5f) {
                dialog->timer = 0.0f;
                dialog->state = DIALOG_WAITING;
            }
            break;
        case DIALOG_WAITING:
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            if (usePhysicalControls == 1)
                ReadControllerInput(dialog);
            else
                ReadTouchInput(dialog);
            // The state is tested again because the input call above may have just confirmed an
            // answer, which B in the same frame must not replace.
            if (dialog->state == DIALOG_WAITING && gKeyPress.keys[KEY_B]) {
                PlaySfx(SFX_MENU_BACK, 0);
                dialog->state = DIALOG_CLOSING;
                dialog->result = DIALOG_ANSWERED_NO;
            }
            break;
        case DIALOG_CONFIRMED:
            // the answer counts once its button has finished flashing
            if (Button(dialog, dialog->selection)->state == PUSHBUTTON_IDLE) {
                dialog->state = DIALOG_CLOSING;
                dialog->result = dialog->selection == DIALOG_YES ? DIALOG_ANSWERED_YES : DIALOG_ANSWERED_NO;
            }
            break;
        case DIALOG_CLOSING:
            dialog->timer += deltaTime;
            // For the first 0.2 the panel swells towards 1, then it shrinks. Aiming at -1 carries
            // the scale through zero, where the next line holds it.
            dialog->scale = MenuApproach(dialog->scale, dialog->timer < 0.2f ? 1.0f : -1.0f, 8.0f);
            if (dialog->scale < 0.0f) dialog->scale = 0.0f;
            BuildMatrix(dialog);
            if (dialog->timer > 0.5f) {
                RemoveNativeObject(dialog->buttons[DIALOG_YES]);
                RemoveNativeObject(dialog->buttons[DIALOG_NO]);
                RemoveNativeObject(object);
                // Returning here skips the drawing below, which would use the payload of the
                // object just removed.
                return;
            }
            break;
        default: break;
    }

    SetRenderMatrix(dialog->matrix);
    RenderMesh(dialog->panelMesh, 0, 0);
    RenderText(dialog->message, FONT_TEXT, dialog->messageX, dialog->messageY, 0.0f, dialog->messageScale,
               255);
    UseMenuMatrix(nullptr);
}
