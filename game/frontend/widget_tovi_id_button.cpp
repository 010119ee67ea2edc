// ToviIDButton: one of the two account buttons, drawn larger while pressed.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Loads the button's picture and draws it each frame, with position, alpha and sourceX taken from
// the payload as its owner set them.
void ToviIDButton_Create(NativeObject *object) {
    ToviIDButton *button = NativePayload<ToviIDButton>(object);
    button->z = 160.0f;
    button->pressed = 0;
    button->texture = uint8_t(LoadTexture("Data/Game/Menu/ToviID.png", 3));
}

void ToviIDButton_Main(NativeObject *object) {
    ToviIDButton *button = NativePayload<ToviIDButton>(object);
    BeginWidgetMatrix(button->useMatrix, button->matrix);
    SetRenderBlendMode(1);
    // Values other than 0 and 1 draw nothing. The 128-texel picture is 32 units wide at 0.25 and
    // 38.4 while pressed.
    if (button->pressed == 0 || button->pressed == 1) {
        float s = button->pressed ? 0.3f : 0.25f;
        RenderImage(button->x, button->y, button->z, s, s, 64, 64, 128, 128, float(button->sourceX), 0,
                    button->alpha, button->texture);
    }
    EndWidgetMatrix(button->useMatrix);
}
