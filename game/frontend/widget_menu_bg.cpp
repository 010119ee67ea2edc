// MenuBG: the menus' animated background (two turning circles and animated lines over a picture),
// fading in when it is created.
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Draws the backdrop in layers: a plain colour, a picture, two circles and the animated lines.
// During the fade-in, Main advances the colour, picture opacity and depths kept in the payload and
// draws with them. Afterwards it draws with fixed end values and leaves those fields alone. The
// circle angles and the line animation advance in both states.
void MenuBG_Create(NativeObject *object) {
    MenuBG *bg = NativePayload<MenuBG>(object);
    bg->state = MENUBG_FADING_IN;
    bg->depth1 = -32.0f;
    bg->depth2 = -64.0f;
    bg->depth3 = -128.0f;
    bg->circleMesh1 = LoadMesh("Data/Game/Models/BGCircle1.bin", 255);
    SetMeshVertexColors(bg->circleMesh1, 224, 208, 192, 255);
    bg->circleMesh2 = LoadMesh("Data/Game/Models/BGCircle2.bin", 255);
    SetMeshVertexColors(bg->circleMesh2, 224, 208, 192, 255);
    bg->linesMesh = LoadMesh("Data/Game/Models/BGLines.bin", 255);
    SetMeshVertexColors(bg->linesMesh, 224, 0, 0, 255);
    SetMeshAnimation(bg->linesMesh, &bg->linesAnimation, 0, 40, 8.0f * deltaTime);
    bg->linesAnimation.loop = 1;
    bg->texture = uint8_t(LoadTexture("Data/Game/Menu/BG1.png", 1));
    bg->bgR = 160;
    bg->bgG = 192;
    bg->bgB = 248;
    bg->pictureAlpha = 0;
}

// The limit of 247 keeps the sum within a byte. Red goes from 160 to 248 in 11 calls and green
// from 192 in 7, while blue starts at 248 and stays. These ends equal the steady colour, so the
// change of state shows no jump.
static uint8_t GrowColour(uint8_t value) {
    return value <= 247 ? uint8_t(value + 8) : value;
}

// One correction is enough as long as a single step is less than a full turn.
static float WrapAngle(float angle) {
    if (angle > MENU_TWO_PI) angle -= MENU_TWO_PI;
    if (angle < -MENU_TWO_PI) angle += MENU_TWO_PI;
    return angle;
}

void MenuBG_Main(NativeObject *object) {
    MenuBG *bg = NativePayload<MenuBG>(object);
    const bool fadeIn = bg->state == MENUBG_FADING_IN;
    uint8_t r = 248, g = 248, b = 248;
    int32_t pictureAlpha = 255;
    float depth1 = 160.0f, depth2 = 160.0f, depth3 = 160.0f;
    if (fadeIn) {
        // the frame in which the fade ends is still drawn as fade-in
        bg->timer += deltaTime;
        if (bg->timer > 1.5f) bg->state = MENUBG_STEADY;
        bg->bgR = GrowColour(bg->bgR);
        bg->bgG = GrowColour(bg->bgG);
        bg->bgB = GrowColour(bg->bgB);
        // Opacity and colours move by a fixed amount per frame, whereas the length of the fade is
        // counted with deltaTime.
        if (bg->pictureAlpha < 256) bg->pictureAlpha += 16;
        // The three layers start at different depths and approach 160 at different rates, so they
        // arrive separately. The steady state uses 160 for all of them.
        bg->depth1 = MenuApproach(bg->depth1, 160.0f, 16.0f);
        bg->depth2 = MenuApproach(bg->depth2, 160.0f, 18.0f);
        bg->depth3 = MenuApproach(bg->depth3, 160.0f, 20.0f);
        r = bg->bgR;
        g = bg->bgG;
        b = bg->bgB;
        pictureAlpha = bg->pictureAlpha;
        depth1 = bg->depth1;
        depth2 = bg->depth2;
        depth3 = bg->depth3;
    }

    SetRenderBlendMode(0);
    // This fills the whole screen at full opacity, so it has to be drawn before the picture and
    // the meshes.
    RenderFullScreenRect(r, g, b, 255);
    SetRenderBlendMode(1);
    SetRenderVertexColor(224, 208, 192);
    RenderImage(-64, 0, 160, 0.45f, 0.45f, 256, 256, 512, 512, 0, 0, pictureAlpha, bg->texture);
    SetRenderVertexColor(255, 255, 255);
    SetRenderBlendMode(0);

    // The circles turn in opposite directions at the same rate, one radian per unit of deltaTime.
    bg->angle1 = WrapAngle(bg->angle1 - deltaTime);
    bg->angle2 = WrapAngle(bg->angle2 + deltaTime);

    MatrixRotateZ(bg->circleMatrix1, bg->angle1);
    // Moving the circle after rotating it makes it spin about its own centre instead of swinging
    // around the origin.
    MenuTranslateAfter(bg->circleMatrix1, bg->scratchMatrix, 120, 94, depth1);
    UseMenuMatrix(bg->circleMatrix1);
    RenderMesh(bg->circleMesh1, 0, 0);

    MatrixRotateZ(bg->circleMatrix2, bg->angle2);
    MenuTranslateAfter(bg->circleMatrix2, bg->scratchMatrix, 4, 150, depth2);
    UseMenuMatrix(bg->circleMatrix2);
    RenderMesh(bg->circleMesh2, 0, 0);

    MatrixTranslateXYZ(bg->linesMatrix, 0, 0, depth3);
    UseMenuMatrix(bg->linesMatrix);
    // The speed depends on the length of the current frame, so it is refreshed before each
    // animation step. The value given in Create is just a start.
    bg->linesAnimation.speed = 8.0f * deltaTime;
    AnimateMesh(bg->linesMesh, &bg->linesAnimation);
    RenderMesh(bg->linesMesh, 0, 0);

    UseMenuMatrix(nullptr);
}
