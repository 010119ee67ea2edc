// AchievementsButton: the carousel's trophy, turning about y; only there while online.
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Sets up a shared carousel button with a caption, gives it its mesh, then each frame draws the
// ring, the turned mesh and the caption in that order. While the button is not visible, drawing
// and turning both stop.
void AchievementsButton_Create(NativeObject *object) {
    SetupCarouselButton(object, true, strAchievements);
    NativePayload<CarouselButton>(object)->mesh =
        LoadMesh("Data/Game/Models/Achievements.bin", uint8_t(LoadTexture("Data/Game/Menu/Intro.png", 1)));
}

void AchievementsButton_Main(NativeObject *object) {
    CarouselButton *button = NativePayload<CarouselButton>(object);
    if (!button->visible) return;
    DrawCarouselRing(button);
    button->angle = WrapCarouselAngle(button->angle - deltaTime);
    MatrixRotateXYZ(button->matrix, 0.0f, button->angle, 0.0f);
    DrawCarouselMesh(button, 8.0f);
    FollowCarouselCaption(button);
}
