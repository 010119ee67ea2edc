// StartGameButton: the carousel's game cartridge, of the box-art region's package.
#include <math.h>

#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// By globalBoxRegion: 0 JP, 1 US, 2 EU. Other regions have no model.
static void LoadRegionMesh(CarouselButton *button) {
    // US and EU share one model and differ only in the package texture.
    static const char *const meshes[3] = {"Data/Game/Models/JPCartridge.bin",
                                          "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Cartridge.bin"};
    static const char *const packages[3] = {"Data/Game/Models/Package_JP.png",
                                            "Data/Game/Models/Package_US.png",
                                            "Data/Game/Models/Package_EU.png"};
    // Stored before the range test, so a region without a model is also remembered and
    // StartGameButton_Main does not try to load it again every frame.
    button->boxRegion = globalBoxRegion;
    // Both tables have three entries, so a larger region must not index them.
    if (globalBoxRegion > 2) {
        button->mesh = nullptr;
        return;
    }
    button->mesh = LoadMesh(meshes[globalBoxRegion], uint8_t(LoadTexture(packages[globalBoxRegion], 2)));
}

void StartGameButton_Create(NativeObject *object) {
    SetupCarouselButton(object, true, strStartGame);
    LoadRegionMesh(NativePayload<CarouselButton>(object));
}

void StartGameButton_Main(NativeObject *object) {
    CarouselButton *button = NativePayload<CarouselButton>(object);
    if (!button->visible) return;
    // Picks up a change of region after creation, at the next update in which the button is
    // visible.
    if (button->boxRegion != globalBoxRegion) LoadRegionMesh(button);
    DrawCarouselRing(button);
    button->angle = WrapCarouselAngle(button->angle - deltaTime);
    // The tilt about x follows the sine of the turn, rocking between -1 and 1 radian and passing
    // upright at angles 0 and pi.
    MatrixRotateXYZ(button->matrix, sinf(button->angle), button->angle, 0.0f);
    DrawCarouselMesh(button, 8.0f);
    FollowCarouselCaption(button);
}
