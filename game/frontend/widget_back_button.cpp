// BackButton: the arrow that closes a sub-screen, pulsing instead of turning; it has no caption.
#include <math.h>

#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Uses the same carousel helpers as the captioned buttons but passes no text. Each frame the angle
// drives the arrow's width and height instead of a rotation.
void BackButton_Create(NativeObject *object) {
    SetupCarouselButton(object, false, nullptr);
    NativePayload<CarouselButton>(object)->mesh =
        LoadMesh("Data/Game/Models/BackArrow.bin", uint8_t(LoadTexture("Data/Game/Menu/Intro.png", 1)));
}

void BackButton_Main(NativeObject *object) {
    CarouselButton *button = NativePayload<CarouselButton>(object);
    if (!button->visible) return;
    DrawCarouselRing(button);
    button->angle = WrapCarouselAngle(button->angle - 2.0f * deltaTime);
    // Cosine and sine keep the two sizes a quarter cycle apart, each between 0.9 and 1.6: at angle
    // 0 the arrow is 1.6 wide and 1.25 high.
    MatrixScaleXYZ(button->matrix, 1.25f + 0.35f * cosf(button->angle), 1.25f + 0.35f * sinf(button->angle),
                   1.0f);
    DrawCarouselMesh(button, 2.0f);
    FollowCarouselCaption(button);
}
