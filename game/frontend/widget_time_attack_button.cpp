// TimeAttackButton: the carousel's animated stopwatch, swaying about y.
#include <math.h>

#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Sets up the button's payload with its mesh and a looping animation, then sways and draws it each
// frame with its ring and caption. While the button is not visible, Main returns at once, so sway
// and animation stand still.
void TimeAttackButton_Create(NativeObject *object) {
    SetupCarouselButton(object, true, strTimeAttack);
    CarouselButton *button = NativePayload<CarouselButton>(object);
    button->mesh =
        LoadMesh("Data/Game/Models/TimeAttack.bin", uint8_t(LoadTexture("Data/Game/Menu/Intro.png", 1)));
    SetMeshAnimation(button->mesh, &button->animation, 0, 16, 16.0f * deltaTime);
    button->animation.loop = 1;
}

void TimeAttackButton_Main(NativeObject *object) {
    CarouselButton *button = NativePayload<CarouselButton>(object);
    if (!button->visible) return;
    DrawCarouselRing(button);
    button->angle = WrapCarouselAngle(button->angle - deltaTime);
    MatrixRotateXYZ(button->matrix, 0.0f, 0.5f * sinf(button->angle), 0.0f);
    // Refreshed each frame because the value set at creation holds just that moment's deltaTime.
    button->animation.speed = 16.0f * deltaTime;
    AnimateMesh(button->mesh, &button->animation);
    DrawCarouselMesh(button, 8.0f);
    FollowCarouselCaption(button);
}
