// OptionsButton: the carousel's cog, spinning about z.
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Sets up a captioned carousel button and its mesh, then each frame draws the ring, the mesh and
// the caption, with the angle applied about z only. While it is not visible, it does nothing and
// the angle stands still.
void OptionsButton_Create(NativeObject *object) {
    SetupCarouselButton(object, true, strHelpAndOptions);
    NativePayload<CarouselButton>(object)->mesh =
        LoadMesh("Data/Game/Models/Options.bin", uint8_t(LoadTexture("Data/Game/Menu/Intro.png", 1)));
}

void OptionsButton_Main(NativeObject *object) {
    CarouselButton *button = NativePayload<CarouselButton>(object);
    if (!button->visible) return;
    DrawCarouselRing(button);
    button->angle = WrapCarouselAngle(button->angle - 3.0f * deltaTime);
    MatrixRotateXYZ(button->matrix, 0.0f, 0.0f, button->angle);
    DrawCarouselMesh(button, 8.0f);
    FollowCarouselCaption(button);
}
