// VirtualDPad: draws the on-screen pad, its stick, the jump button and the pause icon over the stage at
// the stored position, size and opacity. It reads no touches: the game's scripts decide the zones.
#include "engine/core/core.h"            // for native objects and gameMode
#include "engine/input/input.h"          // for the key states it shows
#include "engine/io/io.h"                // for saveRAM
#include "engine/io/save_layout.h"       // for the pad layout words
#include "engine/render/device/device.h" // for the pad images and the view size
#include "engine/script/script.h"        // for the named script globals
#include "engine/stage/stage.h"          // for activeStageList
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// One quarter of the pad lit by a held direction, and where the stick leans.
struct PadDirection {
    // Index into gKeyDown.keys; the quarter lights while that entry is non-zero.
    uint8_t key;
    // Passed straight to RenderImage with the pad's own position and scale, so the pivot is in
    // texels and decides on which side of the pad's centre the strip lies.
    float pivotX, pivotY, width, height, srcX, srcY;
    float stickX, stickY;
};

// The order is a priority: VirtualDPad_Main stops at the first held key, so up wins over down,
// left and right. The strips are cut from one 256 by 256 picture at (256, 256), each 120 deep with
// a 16-texel gap between opposite ones. Down starts at 392 = 256 + 136, and its pivot of -8 puts
// it 8 texels past the centre.
static const PadDirection padDirections[] = {
    {KEY_UP, 128, 128, 256, 120, 256, 256, 0, 20},
    {KEY_DOWN, 128, -8, 256, 120, 256, 392, 0, -20},
    {KEY_LEFT, 128, 128, 120, 256, 256, 256, 20, 0},
    {KEY_RIGHT, -8, 128, 120, 256, 392, 256, -20, 0},
};

// Converts the stored layout to coordinates with the origin at the screen centre and y upwards.
// The pad's x is stored from the left edge and the button's x from the right edge, so a stored
// jump x of -56 lands 56 units inside the right side.
void VirtualDPad_Create(NativeObject *object) {
    VirtualDPad *pad = NativePayload<VirtualDPad>(object);
    const float size = float(saveRAM[SAVE_PAD_SIZE]);
    pad->padX = float(saveRAM[SAVE_PAD_X]) - SCREEN_XCENTER_F;
    pad->padY = -(float(saveRAM[SAVE_PAD_Y]) - SCREEN_YCENTER_F);
    pad->buttonX = float(saveRAM[SAVE_JUMP_X]) + SCREEN_XCENTER_F;
    pad->buttonY = -(float(saveRAM[SAVE_JUMP_Y]) - SCREEN_YCENTER_F);
    // The pictures are 256 texels wide, so a stored size of 128 gives a scale of 0.5.
    pad->padScale = size / 256.0f;
    pad->buttonScale = size / 256.0f;
    pad->pressedScale = 0.85f * size / 256.0f;
    pad->pauseIconX = SCREEN_XCENTER_F - 76.0f;
    pad->pauseIconSpecialX = SCREEN_XCENTER_F - 52.0f;
    pad->pauseIconY = 104.0f;
    pad->padTouch = -1;
    pad->buttonTouch = -1;
    // Looked up by name once; VirtualDPad_Main then uses the indices every frame.
    pad->touchControlsVariable = GetGlobalVariableID("options.touchControls");
    pad->physicalControlsVariable = GetGlobalVariableID("options.physicalControls");
    pad->texture = uint8_t(LoadTexture("Data/Game/Menu/VirtualDPad.png", 3));
    pad->alpha = 0;
    pad->pauseIconAlpha = 0;
}

// An index outside the table reads as 0, which keeps the pad hidden if it is touchControls and
// counts as no physical controls if it is physicalControls.
static int32_t GlobalVariable(int32_t index) {
    return index >= 0 && index < GLOBALVAR_COUNT ? globalVariables[index] : 0;
}

// The pause icon fades with the pad relative to the stored opacity.
static int32_t IconAlpha(int32_t alpha, int32_t opacity) {
    // The test avoids dividing by an opacity of 0. With opacity 160, an alpha of 80 gives 128 and
    // an alpha of 160 gives 256.
    return opacity > 0 ? alpha * 256 / opacity : 0;
}

void VirtualDPad_Main(NativeObject *object) {
    VirtualDPad *pad = NativePayload<VirtualDPad>(object);
    const int32_t opacity = saveRAM[SAVE_PAD_OPACITY];
    // A physical controller hides the pad unless alwaysShown is 1.
    const bool wanted = GlobalVariable(pad->touchControlsVariable) == 1 &&
                        (GlobalVariable(pad->physicalControlsVariable) == 0 || pad->alwaysShown == 1);
    if (wanted) {
        // Rises by 4 a frame until it reaches the opacity: 160 takes 40 frames.
        if (pad->alpha < opacity) {
            pad->alpha += 4;
            if (pad->pauseIconAlpha <= 254) pad->pauseIconAlpha = IconAlpha(pad->alpha, opacity);
        }
    } else {
        if (pad->alpha > 0) pad->alpha -= 4;
        pad->pauseIconAlpha = IconAlpha(pad->alpha, opacity);
    }
    // Once faded out nothing is drawn, and the stick keeps its last lean until the pad returns.
    if (pad->alpha <= 0) return;

    SetRenderBlendMode(1);
    SetRenderVertexColor(255, 255, 255);
    RenderImage(pad->padX, pad->padY, 160.0f, pad->padScale, pad->padScale, 128, 128, 256, 256, 0, 0,
                pad->alpha, pad->texture);

    // Held keys show on the pad and button only when the fade-in is complete.
    const bool shown = pad->alpha >= opacity;
    pad->stickTargetX = 0.0f;
    pad->stickTargetY = 0.0f;
    if (shown) {
        for (const PadDirection &direction : padDirections) {
            if (!gKeyDown.keys[direction.key]) continue;
            RenderImage(pad->padX, pad->padY, 160.0f, pad->padScale, pad->padScale, direction.pivotX,
                        direction.pivotY, direction.width, direction.height, direction.srcX, direction.srcY,
                        pad->alpha, pad->texture);
            pad->stickTargetX = direction.stickX;
            pad->stickTargetY = direction.stickY;
            break;
        }
    }
    // Covers a quarter of the remaining distance each frame: towards 20 it goes 0, 5, 8.75. With
    // no key held the target is 0 and the stick eases back.
    pad->stickX += (pad->stickTargetX - pad->stickX) * 0.25f;
    pad->stickY += (pad->stickTargetY - pad->stickY) * 0.25f;
    // The lean is added to the pivot, which moves the picture the opposite way; that is why left
    // has +20 in the table.
    RenderImage(pad->padX, pad->padY, 160.0f, pad->padScale, pad->padScale, pad->stickX + 84.0f,
                pad->stickY + 84.0f, 168, 168, 16, 328, pad->alpha, pad->texture);

    RenderImage(pad->buttonX, pad->buttonY, 160.0f, pad->pressedScale, pad->pressedScale, 128, 128, 256, 256,
                256, 0, pad->alpha, pad->texture);
    const bool jumpHeld = gKeyDown.keys[KEY_A] || gKeyDown.keys[KEY_B] || gKeyDown.keys[KEY_C];
    // A held jump shrinks the top to 85%, the scale of the base drawn beneath it.
    const float top = shown && jumpHeld ? pad->pressedScale : pad->buttonScale;
    RenderImage(pad->buttonX, pad->buttonY, 160.0f, top, top, 84, 83, 168, 168, 16, 328, pad->alpha,
                pad->texture);

    if (gameMode == ENGINE_MAINGAME) {
        const float x = activeStageList == 3 ? pad->pauseIconSpecialX : pad->pauseIconX;
        RenderImage(x, 104.0f, 160.0f, 0.25f, 0.25f, 32, 32, 64, 64, 160, 258, pad->pauseIconAlpha,
                    pad->texture);
    }
}
