// TextLabel: one line (or lines) of text in a menu font, shown, blinking or hidden.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Draws a text whose visibility depends on its state and whose alignment is a stored offset. Main
// subtracts that offset but does not measure, so the owner calls TextLabel_Align, also reachable
// through the align pointer, once text, font and scale are set.
void TextLabel_Create(NativeObject *object) {
    TextLabel *label = NativePayload<TextLabel>(object);
    label->z = 160.0f;
    label->alpha = 255;
    label->state = LABEL_SHOWN;
    label->align = TextLabel_Align;
}

void TextLabel_Main(NativeObject *object) {
    TextLabel *label = NativePayload<TextLabel>(object);
    EndGlyphs(label->text, LABEL_TEXT_SIZE);
    BeginWidgetMatrix(label->useMatrix, label->matrix);
    bool visible = false;
    switch (label->state) {
        case LABEL_SHOWN: visible = true; break;
        case LABEL_SLOW_BLINK: visible = MenuSlowBlink(&label->blinkTimer); break;
        case LABEL_FAST_BLINK: visible = MenuFastBlink(&label->blinkTimer); break;
        // Any other state leaves the label hidden and its blink timer untouched.
        default: break;
    }
    if (visible) {
        SetRenderBlendMode(1);
        RenderText(label->text, label->font, label->x - label->alignOffset, label->y, label->z, label->scale,
                   label->alpha);
    }
    EndWidgetMatrix(label->useMatrix);
}

// Modes 0, 1 and 2 put x at the left edge, centre or right edge: a text 90 wide at x 100 starts at
// 100, 55 or 10. Another mode keeps the old offset. Call it again after changing text, font or
// scale.
void TextLabel_Align(NativeObject *object, int32_t mode) {
    if (!object) return;
    TextLabel *label = NativePayload<TextLabel>(object);
    EndGlyphs(label->text, LABEL_TEXT_SIZE);
    switch (mode) {
        case 0: label->alignOffset = 0.0f; break;
        case 1: label->alignOffset = GetTextWidth(label->text, label->font, label->scale) * 0.5f; break;
        case 2: label->alignOffset = GetTextWidth(label->text, label->font, label->scale); break;
        default: break;
    }
}
