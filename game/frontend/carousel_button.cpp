// What the main menu's five carousel buttons share: defaults, the ring, the mesh under the button's
// matrix and the caption that follows the button.
#include "engine/render/device/device.h" // for meshes, images and text
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Gives a carousel button its defaults and optional caption, then supplies the pieces that draw
// and update it. Setup has to run first: it loads the ring texture, starts the ring at size zero
// and the caption invisible, and the drawing and caption functions bring both in step by step. The
// button's position drives ring, mesh and caption alike.
void SetupCarouselButton(NativeObject *object, bool withCaption, const uint16_t *text) {
    CarouselButton *button = NativePayload<CarouselButton>(object);
    button->visible = 1;
    button->x = 0.0f;
    button->y = 16.0f;
    button->z = 160.0f;
    button->ringScale = 0.0f;
    button->ringTexture = uint8_t(LoadTexture("Data/Game/Menu/Circle.png", 1));
    button->ringR = 255;
    button->ringG = 255;
    button->ringB = 0;
    if (!withCaption) return;

    NativeObject *labelObject = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *label = NativePayload<TextLabel>(labelObject);
    label->font = FONT_HEADING;
    label->scale = 0.15f;
    label->alpha = 0;
    label->state = LABEL_SHOWN;
    SetStringToFontN(label->text, text, FONT_HEADING, LABEL_TEXT_SIZE);
    TextLabel_Align(labelObject, 1);
    button->caption = labelObject;
}

void DrawCarouselRing(CarouselButton *button) {
    if (button->ringScale < 0.2f) {
        // Aiming beyond the 0.2 limit lets the ring reach full size and stop, instead of slowing
        // down just short of it.
        button->ringScale = MenuApproach(button->ringScale, 0.25f, 16.0f);
        if (button->ringScale > 0.2f) button->ringScale = 0.2f;
    }
    SetRenderBlendMode(1);
    SetRenderVertexColor(button->ringR, button->ringG, button->ringB);
    RenderImage(button->x, button->y, button->z, button->ringScale, button->ringScale, 256, 256, 512, 512, 0,
                0, 255, button->ringTexture);
    SetRenderVertexColor(255, 255, 255);
    SetRenderBlendMode(0);
}

void DrawCarouselMesh(CarouselButton *button, float depthOffset) {
    NewRenderState();
    MenuTranslateAfter(button->matrix, button->scratchMatrix, button->x, button->y, button->z - depthOffset);
    SetRenderMatrix(button->matrix);
    RenderMesh(button->mesh, 1, 1);
    // Drops the button's matrix so that later drawing is not placed by it.
    SetRenderMatrix(nullptr);
}

void FollowCarouselCaption(CarouselButton *button) {
    if (!button->caption) return;
    TextLabel *label = NativePayload<TextLabel>(button->caption);
    label->x = button->x;
    label->y = button->y - 72.0f;
    label->z = button->z;
    if (button->x > -8.0f && button->x < 8.0f) {
        // Steps of 8 from 0 land exactly on 256 after 32 calls, and fading out lands exactly on 0
        // again.
        if (label->alpha < 256) label->alpha += 8;
    } else if (label->alpha > 0) {
        label->alpha -= 8;
    }
}

// Adds at most one turn: -6.5 becomes about -0.22, while positive angles pass through unchanged.
float WrapCarouselAngle(float angle) {
    return angle < -MENU_TWO_PI ? angle + MENU_TWO_PI : angle;
}
