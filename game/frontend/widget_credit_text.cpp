// CreditText: one line of the staff credits, or the two developer logos, clipped to the credits band.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Draws one item of the credits through a small state machine. Create leaves the item waiting to
// be measured, so the first Main call works out the centring offset and draws nothing, and text
// appears from the next call on. The logos state ignores the text and that offset.
void CreditText_Create(NativeObject *object) {
    CreditText *credit = NativePayload<CreditText>(object);
    credit->z = 0.0f;
    credit->alpha = 255;
    credit->state = CREDIT_MEASURE;
    credit->texture = uint8_t(LoadTexture("Data/Game/Menu/DevLogos.png", 3));
}

void CreditText_Main(NativeObject *object) {
    CreditText *credit = NativePayload<CreditText>(object);
    EndGlyphs(credit->text, LABEL_TEXT_SIZE);
    BeginWidgetMatrix(credit->useMatrix, credit->matrix);
    switch (credit->state) {
        case CREDIT_MEASURE: // measured on the first frame, so the owner can set the text after creation
            credit->alignOffset = GetTextWidth(credit->text, credit->font, credit->scale) * 0.5f;
            credit->state = CREDIT_TEXT;
            break;
        case CREDIT_TEXT:
            SetRenderBlendMode(1);
            SetMenuColour(credit->colour);
            RenderTextClipped(credit->text, credit->font, credit->x - credit->alignOffset, credit->y,
                              credit->z, credit->scale, credit->alpha);
            break;
        case CREDIT_LOGOS:
            SetRenderBlendMode(1);
            SetRenderVertexColor(255, 255, 255);
            // Both logos ignore x and alpha and follow just y and z. At 0.35 the first is about
            // 110 units wide, centred on -64.
            RenderImageClipped(-64, credit->y, credit->z, 0.35f, 0.35f, 157, 77, 314, 154, 2, 2, 255,
                               credit->texture);
            RenderImageClipped(64, credit->y, credit->z, 0.35f, 0.35f, 92, 92, 184, 184, 320, 2, 255,
                               credit->texture);
            break;
        default: break;
    }
    SetRenderVertexColor(255, 255, 255);
    EndWidgetMatrix(credit->useMatrix);
}
