// PushButton: a pill-shaped button with a caption that can be highlighted and flashes when pressed.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/frontend.h"
#include "game/frontend/widgets.h"

// Draws a button whose look follows its state, which the owner may write directly. The owner sets
// text, position and scale after creation, and the first Main call derives the caption and body
// sizes from them before drawing. Lit lasts until the owner changes it, while flashing falls back
// to idle by itself, which DialogPanel uses as the signal to go on.
void PushButton_Create(NativeObject *object) {
    PushButton *button = NativePayload<PushButton>(object);
    button->z = 160.0f;
    button->state = PUSHBUTTON_MEASURE;
    button->scale = 0.15f;
    button->alpha = 255;
    button->textColour = 0xFFFFFF;
    button->textHighlightColour = 0xFFFF00;
    button->bodyColour = 0xFF0000;
    button->bodyHighlightColour = 0xFF4000;
    button->texture = uint8_t(LoadTexture("Data/Game/Menu/Symbols.png", 1));
}

// The pill: two caps and a one-texel column of the symbols texture stretched between them.
static void DrawBody(const PushButton *button, float capScale, float middleScale) {
    const float x = button->x, y = button->y, z = button->z, halfWidth = button->halfWidth;
    // The left cap has its pivot on its right edge and the right cap on its left edge, so both
    // meet the middle piece at x - halfWidth and x + halfWidth. The middle is one texel wide, so
    // its x scale is its width. With scale 0.25 and half width 30, the caps add 16 on each side
    // and the pill spans 92.
    RenderImage(x - halfWidth, y, z, capScale, capScale, 64, 64, 64, 128, 0, 0, button->alpha,
                button->texture);
    RenderImage(x, y, z, 2.0f * halfWidth, middleScale, 0.5f, 64, 1, 128, 63, 0, button->alpha,
                button->texture);
    RenderImage(x + halfWidth, y, z, capScale, capScale, 0, 64, 64, 128, 64, 0, button->alpha,
                button->texture);
}

// The colour is set first because RenderText takes none, and DrawBody has just been drawn in
// another.
static void DrawCaption(const PushButton *button, int32_t colour) {
    SetMenuColour(colour);
    RenderText(button->text, FONT_LABEL, button->x - button->textOffsetX, button->y - button->textOffsetY,
               button->z, button->textScale, button->alpha);
}

void PushButton_Main(NativeObject *object) {
    PushButton *button = NativePayload<PushButton>(object);
    EndGlyphs(button->text, LABEL_TEXT_SIZE);
    BeginWidgetMatrix(button->useMatrix, button->matrix);
    SetRenderBlendMode(1);

    // This stands before the switch, not inside it, so the button is already drawn as idle in the
    // frame that measures it.
    if (button->state == PUSHBUTTON_MEASURE) {
        // measured once: a later change of text keeps this width until the owner asks for a new measure
        button->halfWidth = GetTextWidth(button->text, FONT_LABEL, button->scale) * 0.375f;
        // The factor 0.375 is half of 0.75, the size of the caption relative to the button. A
        // width of 100 at full scale is drawn 75 wide, so an offset of 37.5 centres it.
        button->textOffsetX = button->halfWidth;
        button->textScale = 0.75f * button->scale;
        button->textOffsetY = 0.75f * button->scale * 32.0f;
        button->state = PUSHBUTTON_IDLE;
    }
    switch (button->state) {
        case PUSHBUTTON_IDLE:
            SetMenuColour(button->bodyColour);
            DrawBody(button, button->scale, button->scale);
            DrawCaption(button, button->textColour);
            break;
        case PUSHBUTTON_LIT:
            // Under key control a black pill with ends and height 10 percent larger is drawn
            // first, so that its rim shows around the coloured one as an outline.
            if (usePhysicalControls == 1) {
                SetRenderVertexColor(0, 0, 0);
                DrawBody(button, button->scale * 1.1f, button->scale * 1.1f);
            }
            SetMenuColour(button->bodyHighlightColour);
            DrawBody(button, button->scale, button->scale);
            DrawCaption(button, button->textHighlightColour);
            break;
        case PUSHBUTTON_FLASHING: {
            // Just the caption alternates, while the body keeps its highlight colour for the whole
            // flash.
            bool lit = MenuFastBlink(&button->flashTimer);
            SetMenuColour(button->bodyHighlightColour);
            DrawBody(button, button->scale, button->scale);
            DrawCaption(button, lit ? button->textHighlightColour : button->textColour);
            button->stateTimer += deltaTime;
            if (button->stateTimer > 0.5f) {
                // Clearing the timer gives the next flash its full length.
                button->stateTimer = 0.0f;
                button->state = PUSHBUTTON_IDLE;
            }
            break;
        }
        default: break;
    }
    SetRenderVertexColor(255, 255, 255);
    EndWidgetMatrix(button->useMatrix);
}
