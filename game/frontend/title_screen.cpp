// The title screen: the menu fonts, the intro model with its music, the box growing in beside the logo,
// and, once the player starts, the box turning, opening and dropping away while the cartridge rises;
// then the object becomes the main menu.
#include <math.h>

#include "engine/audio/audio.h" // for the intro music and menu sounds
#include "engine/input/input.h" // for keys and touch tests
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// ---- menu fonts ----

enum { FONT_SLOT_COUNT = 3 };

// One font of a language: descriptor, picture for large screens, picture for small ones. A language
// row with a null descriptor keeps the English font of that slot.
struct MenuFontFiles {
    const char *descriptor;
    // Chosen when useHighResAssets is 1; rows that name one picture in both places use it at
    // either setting.
    const char *picture;
    const char *smallPicture;
};

static const MenuFontFiles englishFonts[FONT_SLOT_COUNT] = {
    {"Data/Game/Menu/Heading_EN.fnt", "Data/Game/Menu/Heading_EN.png", "Data/Game/Menu/Heading_EN@1x.png"},
    {"Data/Game/Menu/Label_EN.fnt", "Data/Game/Menu/Label_EN.png", "Data/Game/Menu/Label_EN@1x.png"},
    {"Data/Game/Menu/Text_EN.fnt", "Data/Game/Menu/Text_EN.png", "Data/Game/Menu/Text_EN.png"},
};

// Loaded over the English fonts by gameLanguage; languages without a row use English throughout.
struct LanguageFonts {
    uint8_t language;
    MenuFontFiles fonts[FONT_SLOT_COUNT];
};

static const LanguageFonts languageFonts[] = {
    {LANGUAGE_JA,
     {{"Data/Game/Menu/Heading_JA.fnt", "Data/Game/Menu/Heading_JA@1x.png",
       "Data/Game/Menu/Heading_JA@1x.png"},
      {"Data/Game/Menu/Label_JA.fnt", "Data/Game/Menu/Label_JA@1x.png", "Data/Game/Menu/Label_JA@1x.png"},
      {"Data/Game/Menu/Text_JA.fnt", "Data/Game/Menu/Text_JA@1x.png", "Data/Game/Menu/Text_JA@1x.png"}}},
    {LANGUAGE_RU,
     {{"Data/Game/Menu/Heading_RU.fnt", "Data/Game/Menu/Heading_RU.png", "Data/Game/Menu/Heading_RU@1x.png"},
      {"Data/Game/Menu/Label_RU.fnt", "Data/Game/Menu/Label_RU.png", "Data/Game/Menu/Label_RU@1x.png"},
      {nullptr, nullptr, nullptr}}},
    {LANGUAGE_KO,
     {{"Data/Game/Menu/Heading_KO.fnt", "Data/Game/Menu/Heading_KO@1x.png",
       "Data/Game/Menu/Heading_KO@1x.png"},
      {"Data/Game/Menu/Label_KO.fnt", "Data/Game/Menu/Label_KO@1x.png", "Data/Game/Menu/Label_KO@1x.png"},
      {"Data/Game/Menu/Text_KO.fnt", "Data/Game/Menu/Text_KO.png", "Data/Game/Menu/Text_KO.png"}}},
    {LANGUAGE_ZH,
     {{"Data/Game/Menu/Heading_ZH.fnt", "Data/Game/Menu/Heading_ZH@1x.png",
       "Data/Game/Menu/Heading_ZH@1x.png"},
      {"Data/Game/Menu/Label_ZH.fnt", "Data/Game/Menu/Label_ZH@1x.png", "Data/Game/Menu/Label_ZH@1x.png"},
      {"Data/Game/Menu/Text_ZH.fnt", "Data/Game/Menu/Text_ZH@1x.png", "Data/Game/Menu/Text_ZH@1x.png"}}},
    {LANGUAGE_ZS,
     {{"Data/Game/Menu/Heading_ZHS.fnt", "Data/Game/Menu/Heading_ZHS@1x.png",
       "Data/Game/Menu/Heading_ZHS@1x.png"},
      {"Data/Game/Menu/Label_ZHS.fnt", "Data/Game/Menu/Label_ZHS@1x.png", "Data/Game/Menu/Label_ZHS@1x.png"},
      {"Data/Game/Menu/Text_ZHS.fnt", "Data/Game/Menu/Text_ZHS@1x.png", "Data/Game/Menu/Text_ZHS@1x.png"}}},
};

static void LoadMenuFont(const MenuFontFiles *files, int32_t slot) {
    if (!files->descriptor) return;
    const char *picture = useHighResAssets == 1 ? files->picture : files->smallPicture;
    LoadBitmapFont(files->descriptor, slot, uint8_t(LoadTexture(picture, 1)));
}

// English goes into the three slots first and the language's fonts are loaded over it. For
// Russian, slots 0 and 1 are replaced and the null descriptor of the third row leaves slot 2
// English.
void LoadMenuFonts() {
    ResetBitmapFonts();
    for (int32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) LoadMenuFont(&englishFonts[slot], slot);
    for (const LanguageFonts &row : languageFonts) {
        if (row.language != gameLanguage) continue;
        for (int32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) LoadMenuFont(&row.fonts[slot], slot);
    }
}

// ---- create ----

struct BoxModels {
    const char *box;
    const char *cartridge;
    const char *package;
};

// By globalBoxRegion; other regions leave the title without its box and cartridge.
static const BoxModels boxModels[3] = {
    {"Data/Game/Models/JPBox.bin", "Data/Game/Models/JPCartridge.bin", "Data/Game/Models/Package_JP.png"},
    {"Data/Game/Models/Box.bin", "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Package_US.png"},
    {"Data/Game/Models/Box.bin", "Data/Game/Models/Cartridge.bin", "Data/Game/Models/Package_EU.png"},
};

// Textures the menus use later, loaded while the title is showing.
struct Preload {
    const char *path;
    int32_t format;
};
static const Preload menuTextures[] = {
    {"Data/Game/Menu/Circle.png", 1},       {"Data/Game/Menu/BG1.png", 1},
    {"Data/Game/Menu/ArrowButtons.png", 1}, {"Data/Game/Menu/VirtualDPad.png", 3},
    {"Data/Game/Menu/PlayerSelect.png", 3}, {"Data/Game/Menu/ToviID.png", 3},
};

void TitleScreen_Create(NativeObject *object) {
    TitleScreen *title = NativePayload<TitleScreen>(object);
    title->state = TITLE_START;
    // Runs down by 300 a second during the fade: it passes 0 after about 1.07 seconds, when the
    // skip button starts to appear, and -320 after about 2.13, when TITLE_INTRO begins.
    title->fade = 320.0f;
    title->logoTexture = uint8_t(LoadTexture("Data/Game/Menu/PeltaLogo.png", 3));
    LoadMenuFonts();

    title->caption = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *caption = NativePayload<TextLabel>(title->caption);
    caption->font = FONT_HEADING;
    caption->scale = 0.15f;
    if (gameLanguage == LANGUAGE_ES) caption->scale = 0.125f;
    if (gameLanguage == LANGUAGE_JA) caption->scale = 0.1f;
    if (gameLanguage == LANGUAGE_RU) caption->scale = 0.08f;
    caption->alpha = 0;
    caption->state = LABEL_HIDDEN;
    SetStringToFontN(caption->text, strTouchToStart, FONT_HEADING, LABEL_TEXT_SIZE);
    // Comes after font, scale and text are set, since the width of the caption depends on them.
    TextLabel_Align(title->caption, 1);
    caption->x = 64.0f;
    caption->y = -96.0f;

    title->introTexture = uint8_t(LoadTexture("Data/Game/Menu/Intro.png", 2));
    // boxModels has rows 0 to 2, so this test also keeps the index inside the table.
    if (globalBoxRegion <= 2) {
        const BoxModels *models = &boxModels[globalBoxRegion];
        title->introMesh = LoadMesh("Data/Game/Models/Intro.bin", title->introTexture);
        uint8_t package = uint8_t(LoadTexture(models->package, 2));
        title->boxMesh = LoadMesh(models->box, package);
        title->cartridgeMesh = LoadMesh(models->cartridge, package);
    }

    // the closed box pose, then the intro model's animation
    SetMeshAnimation(title->boxMesh, &title->animation, 16, 16, 0.0f);
    // One animation state serves both meshes. The box has to take its pose now, because the next
    // line sets the state up for the intro model; the box is not animated again until RunBoxOpens.
    AnimateMesh(title->boxMesh, &title->animation);
    SetMeshAnimation(title->introMesh, &title->animation, 0, 36, 6.0f * deltaTime);
    title->animation.loop = 0;

    title->horizon = 160.0f;
    title->boxScale = 0.0f;
    title->boxAngle = 0.0f;

    SetMusicTrack("MenuIntro.ogg", 0, 0, 0);
    SetMusicTrack("MainMenu.ogg", 1, 1, 106596);
    for (const Preload &texture : menuTextures) LoadTexture(texture.path, texture.format);
}

// ---- main ----

static TextLabel *Caption(TitleScreen *title) {
    return NativePayload<TextLabel>(title->caption);
}

static void DrawBackdrop() {
    SetRenderBlendMode(0);
    RenderFullScreenRect(255, 255, 255, 255);
}

static void DrawIntroModel(TitleScreen *title) {
    title->animation.speed = 6.0f * deltaTime;
    AnimateMesh(title->introMesh, &title->animation);
    RenderMesh(title->introMesh, 0, 1);
}

// Drawn at the centre that SkipRequested tests, so the two have to be moved together. It also sets
// blend mode 1, which the black rectangle of the fade-in needs after DrawBackdrop has set 0.
static void DrawSkipButton(const TitleScreen *title) {
    SetRenderBlendMode(1);
    RenderImage(SCREEN_XCENTER_F - 32.0f, 104, 160, 0.25f, 0.25f, 32, 32, 64, 64, 704, 544, title->skipAlpha,
                title->introTexture);
}

// The sky hangs from horizon + 240 and is 256 high, so it ends 16 below the horizon, where the
// black band ends too. With the horizon at -48 it covers 192 down to -64, and the band, drawn
// second, lies over its lowest part from -48 to -64.
static void DrawSkyAndHorizon(const TitleScreen *title) {
    RenderRect(-SCREEN_XCENTER_F, title->horizon + 240.0f, 160, SCREEN_XSIZE_F, 256, 160, 192, 255, 255);
    RenderRect(-SCREEN_XCENTER_F, title->horizon, 160, SCREEN_XSIZE_F, 16, 0, 0, 0, 255);
}

// The box under boxMatrix, which the caller has built; afterwards plain menu space and blending.
static void DrawBox(TitleScreen *title) {
    UseMenuMatrix(title->boxMatrix);
    RenderMesh(title->boxMesh, 1, 1);
    SetRenderMatrix(nullptr);
    SetRenderBlendMode(1);
}

// Scales first, turns next and moves last, so the box grows and spins about its own origin and
// boxX is not scaled. RunBoxTurns has the box at full size and passes false.
static void BuildBoxMatrix(TitleScreen *title, bool scaled) {
    if (scaled) {
        MatrixScaleXYZ(title->boxMatrix, title->boxScale, title->boxScale, title->boxScale);
        MatrixRotateY(title->scratchMatrix, title->boxAngle);
        MatrixMultiply(title->boxMatrix, title->scratchMatrix);
    } else {
        MatrixRotateY(title->boxMatrix, title->boxAngle);
    }
    MenuTranslateAfter(title->boxMatrix, title->scratchMatrix, title->boxX, 0.0f, 200.0f);
}

static void DrawLogo(const TitleScreen *title) {
    RenderImage(64, 32, 160, 0.3f, 0.3f, 256, 128, 512, 256, 0, 0, title->logoAlpha, title->logoTexture);
}

// During the intro: a touch on the skip button while touching, otherwise the start key.
static bool SkipRequested(bool touchAllowed) {
    CheckKeyDown(&gKeyDown);
    CheckKeyPress(&gKeyPress);
    // Once touch is allowed, a finger on the screen decides alone: away from the button the answer
    // is no, even if start is pressed. While touch is not allowed, the start key still works.
    if (gKeyDown.touches > 0 && touchAllowed)
        return CheckTouchRect(&gKeyDown, SCREEN_XCENTER_F - 32.0f, 104.0f, 20.0f, 20.0f) >= 0;
    return gKeyPress.keys[KEY_START] == 1;
}

// Straight to the finished title; the latch keeps the skipping touch or key from starting the game.
static void SkipIntro(TitleScreen *title) {
    title->state = TITLE_WAITING;
    title->boxX = -96.0f;
    title->boxScale = 1.0f;
    title->horizon = -48.0f;
    title->whiteFlash = 256;
    title->logoAlpha = 256;
    Caption(title)->alpha = 256;
    Caption(title)->state = LABEL_SLOW_BLINK;
    title->keyLatch = 1;
}

// Motion of a thrown body per frame: velocity falls by 2g, the position moves by the mean velocity.
static void Fall(float *position, float *velocity) {
    const float e = 60.0f * deltaTime;
    const float g = 0.125f * e;
    float old = *velocity;
    *velocity -= 2.0f * g;
    *position += e * (old - g);
}

// Works in three stages: the box slides left, then the logo and caption fade in, and after that
// the input is read. Start therefore does nothing until the title is complete.
static void RunWaiting(TitleScreen *title) {
    DrawBackdrop();
    DrawSkyAndHorizon(title);
    title->boxAngle += deltaTime;
    if (title->boxAngle > MENU_TWO_PI) title->boxAngle -= MENU_TWO_PI;
    if (title->boxX > -96.0f) {
        // Aims one unit beyond -96, so the easing gets past the tested value instead of creeping
        // up to it.
        title->boxX = MenuApproach(title->boxX, -97.0f, 16.0f);
    } else if (title->logoAlpha <= 255) {
        title->logoAlpha += 8;
        Caption(title)->alpha += 8;
    } else {
        CheckKeyDown(&gKeyDown);
        CheckKeyPress(&gKeyPress);
        // The latch opens when neither a finger nor start is down, so whatever skipped the intro
        // has to be let go before a new press counts.
        if (!gKeyDown.keys[KEY_START] && gKeyDown.touches == 0) {
            title->keyLatch = 0;
        } else if (!title->keyLatch) {
            PlaySfx(SFX_MENU_SELECT, 0);
            StopMusic();
            Caption(title)->state = LABEL_FAST_BLINK;
            // From here on fade is a timer in seconds for RunBoxTurns, which ends once it passes
            // 1.
            title->fade = 0.0f;
            title->state = TITLE_BOX_TURNS;
        }
    }
    BuildBoxMatrix(title, true);
    DrawBox(title);
    if (title->skipAlpha > 0) title->skipAlpha -= 8;
    DrawSkipButton(title);
    DrawLogo(title);
    if (title->whiteFlash >= 1) {
        // Lowered before drawing, so a flash of 256 is first drawn at 224 and reaches 0 on the
        // eighth call.
        title->whiteFlash -= 32;
        RenderFullScreenRect(255, 255, 255, title->whiteFlash);
    }
}

static void RunBoxTurns(TitleScreen *title) {
    DrawBackdrop();
    DrawSkyAndHorizon(title);
    const float divisor = 60.0f * deltaTime * 1.125f;
    title->boxX /= divisor;
    title->boxAngle /= divisor;
    BuildBoxMatrix(title, false);
    DrawBox(title);
    if (title->logoAlpha > 0) title->logoAlpha -= 8;
    title->fade += deltaTime;
    if (title->fade > 1.0f) {
        title->state = TITLE_BOX_OPENS;
        RemoveNativeObject(title->caption);
        // the box opens: its animation runs backwards from the closed pose
        SetMeshAnimation(title->boxMesh, &title->animation, 4, 16, -16.0f * deltaTime);
        title->animation.progress = 0.0f;
        // Set by hand because the backwards run has to begin at the last frame, 16, and work down
        // to 4.
        title->animation.frame = 16;
        title->animation.loop = 0;
        title->animation.finished = 0;
        // The cartridge starts turned on its side at z 200, the same depth as the box; RunBoxOpens
        // turns it upright and brings it forward to 152.
        title->cartridgeAngle = DegreesToRad(-90.0f);
        title->cartridgeZ = 200.0f;
        // Upward at first: Fall takes away 0.25 per 60th of a second, so the horizon climbs for 16
        // such steps and then drops.
        title->horizonVelocity = 4.0f;
    }
    DrawLogo(title);
}

static void RunBoxOpens(NativeObject *object, TitleScreen *title) {
    DrawBackdrop();
    // The sky is stretched from y 120 down to the horizon. The fixed height in DrawSkyAndHorizon
    // would leave a gap below 120 once the horizon fell under -120, since its upper edge sits 240
    // above the horizon.
    RenderRect(-SCREEN_XCENTER_F, 120, 160, SCREEN_XSIZE_F, 120.0f - title->horizon, 160, 192, 255, 255);
    RenderRect(-SCREEN_XCENTER_F, title->horizon, 160, SCREEN_XSIZE_F, 16, 0, 0, 0, 255);
    title->animation.speed = -16.0f * deltaTime;
    AnimateMesh(title->boxMesh, &title->animation);
    Fall(&title->horizon, &title->horizonVelocity);
    // The frame counts down from 16, so the box is already partly open when it starts to fall and
    // the cartridge starts to move.
    if (title->animation.frame <= 7) {
        if (title->boxAngle < 1.0f) title->boxAngle += deltaTime;
        Fall(&title->boxY, &title->boxVelocityY);
        title->cartridgeY = MenuApproach(title->cartridgeY, 16.0f, 16.0f);
        title->cartridgeZ = MenuApproach(title->cartridgeZ, 152.0f, 16.0f);
        title->cartridgeAngle = MenuApproach(title->cartridgeAngle, 0.0f, 22.0f);
    }
    // The angle that turned the box about y until now tips it about x, growing to about 1 radian.
    MatrixRotateX(title->boxMatrix, title->boxAngle);
    MenuTranslateAfter(title->boxMatrix, title->scratchMatrix, title->boxX, title->boxY, 200.0f);
    UseMenuMatrix(title->boxMatrix);
    RenderMesh(title->boxMesh, 1, 1);
    MatrixRotateZ(title->cartridgeMatrix, title->cartridgeAngle);
    MenuTranslateAfter(title->cartridgeMatrix, title->scratchMatrix, 0.0f, title->cartridgeY,
                       title->cartridgeZ);
    UseMenuMatrix(title->cartridgeMatrix);
    RenderMesh(title->cartridgeMesh, 1, 1);
    SetRenderMatrix(nullptr);
    SetRenderBlendMode(1);
    // the box has dropped out of sight: this object becomes the main menu
    if (title->boxY < -360.0f) ResetNativeObject(object, MenuControl_Create, MenuControl_Main);
}

// The states draw from back to front, so the order of the calls is the order of the layers. A
// change of state takes effect on the next call, after the current frame has been drawn.
void TitleScreen_Main(NativeObject *object) {
    TitleScreen *title = NativePayload<TitleScreen>(object);
    switch (title->state) {
        case TITLE_START:
            PlayMusic(0);
            title->state = TITLE_FADE_IN;
            SetRenderBlendMode(1);
            RenderFullScreenRect(0, 0, 0, int32_t(title->fade));
            break;
        case TITLE_FADE_IN:
            DrawBackdrop();
            DrawIntroModel(title);
            if (title->skipAlpha <= 255 && title->fade < 0.0f) title->skipAlpha += 8;
            DrawSkipButton(title);
            title->fade -= 300.0f * deltaTime;
            if (title->fade < -320.0f) title->state = TITLE_INTRO;
            RenderFullScreenRect(0, 0, 0, int32_t(title->fade));
            // Touch counts once fade is below 0, the same point from which the skip button gains
            // its alpha.
            if (SkipRequested(title->fade < 0.0f)) SkipIntro(title);
            break;
        case TITLE_INTRO:
            DrawBackdrop();
            DrawIntroModel(title);
            DrawSkipButton(title);
            if (title->animation.frame > 26) title->state = TITLE_BOX_GROWS;
            if (SkipRequested(true)) SkipIntro(title);
            break;
        case TITLE_BOX_GROWS:
            DrawBackdrop();
            // The horizon covers the 208 units from 160 to -48 in about 0.7 seconds, while the box
            // needs about 1.3 seconds to reach full size, so the horizon has settled before the
            // state ends.
            title->horizon -= 300.0f * deltaTime;
            if (title->horizon < -48.0f) title->horizon = -48.0f;
            DrawSkyAndHorizon(title);
            DrawIntroModel(title);
            title->boxScale += 0.75f * deltaTime;
            if (title->boxScale >= 1.0f) {
                title->boxScale = 1.0f;
                title->state = TITLE_WAITING;
                // Being above -96, this makes RunWaiting begin with the slide to the left.
                title->boxX = 0.0f;
                Caption(title)->state = LABEL_SLOW_BLINK;
            }
            title->boxAngle += deltaTime;
            BuildBoxMatrix(title, true);
            DrawBox(title);
            DrawSkipButton(title);
            break;
        case TITLE_WAITING: RunWaiting(title); break;
        case TITLE_BOX_TURNS: RunBoxTurns(title); break;
        case TITLE_BOX_OPENS: RunBoxOpens(object, title); break;
        default: break;
    }
}
