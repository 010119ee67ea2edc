// AboutScreen: product name, version and the spinning game box on a panel, with the privacy and terms
// buttons that ask the host to show those texts.
#include "engine/audio/audio.h"          // for PlaySfx
#include "engine/core/core.h"            // for native objects and the host callbacks
#include "engine/input/input.h"          // for keys and touch tests
#include "engine/render/device/device.h" // for text, meshes and images
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// Builds the about panel as one native object with a title and two push buttons, and runs it as a
// small state machine. Each frame the main function steps the current state, hands the resulting
// panel matrix to the title and buttons, then draws. Opening leads to waiting, where keys or
// touches choose a button or close the panel. A choice first makes the button flash; the host is
// called once the flash is over, and the screen goes back to waiting. Closing ends with the
// removal of the child objects and then the screen itself.
static const float ABOUT_BUTTON_X = 64.0f;
static const float ABOUT_BUTTON_Y[2] = {-24.0f, -56.0f}; // privacy, terms
static const int32_t ABOUT_CALLBACK[2] = {CALLBACK_PRIVACY, CALLBACK_TERMS};

// The box model of each box-art region, posed closed.
static const char *const boxMeshPath[3] = {"Data/Game/Models/JPBox.bin", "Data/Game/Models/Box.bin",
                                           "Data/Game/Models/Box.bin"};
// Indexed by globalBoxRegion like the mesh paths, so both tables must keep the same order. Regions
// 1 and 2 share a model and differ only in texture.
static const char *const boxTexturePath[3] = {
    "Data/Game/Models/Package_JP.png", "Data/Game/Models/Package_US.png", "Data/Game/Models/Package_EU.png"};

static NativeObject *CreateAboutButton(float y, const uint16_t *text) {
    NativeObject *object = CreateNativeObject(PushButton_Create, PushButton_Main);
    PushButton *button = NativePayload<PushButton>(object);
    button->x = ABOUT_BUTTON_X;
    button->y = y;
    button->z = 0.0f;
    button->scale = 0.175f;
    button->useMatrix = 1;
    button->bodyColour = 0x00A048;
    button->bodyHighlightColour = 0x00C060;
    if (text) SetStringToFontN(button->text, text, FONT_LABEL, LABEL_TEXT_SIZE);
    return object;
}

void AboutScreen_Create(NativeObject *object) {
    AboutScreen *screen = NativePayload<AboutScreen>(object);
    screen->title = CreatePanelTitle(strAbout);
    screen->panel = LoadPanelMesh();
    screen->arrowTexture = LoadArrowTexture();
    SetStringToFont8N(screen->productName, "PELTA 1", FONT_LABEL, ABOUT_TEXT_SIZE);
    if (strVersionName) SetStringToFontN(screen->versionLabel, strVersionName, FONT_LABEL, ABOUT_TEXT_SIZE);
    // The extra byte guarantees a terminator even when the version text fills gameVersion
    // completely.
    char version[sizeof(gameVersion) + 1];
    memcpy(version, gameVersion, sizeof(gameVersion));
    version[sizeof(gameVersion)] = 0;
    SetStringToFont8N(screen->versionNumber, version, FONT_LABEL, ABOUT_TEXT_SIZE);

    // A region outside the three leaves the screen without its box.
    if (globalBoxRegion < 3) {
        uint8_t texture = uint8_t(LoadTexture(boxTexturePath[globalBoxRegion], 2));
        screen->box = LoadMesh(boxMeshPath[globalBoxRegion], texture);
        if (screen->box) {
            SetMeshAnimation(screen->box, &screen->boxAnimation, 16, 16, 0.0f);
            // The pose is applied once; later frames only turn the box through its matrix.
            AnimateMesh(screen->box, &screen->boxAnimation);
        }
    }

    screen->buttons[0] = CreateAboutButton(ABOUT_BUTTON_Y[0], strPrivacy);
    screen->buttons[1] = CreateAboutButton(ABOUT_BUTTON_Y[1], strTerms);
}

static PushButton *AboutButton(AboutScreen *screen, int32_t i) {
    return NativePayload<PushButton>(screen->buttons[i]);
}

// The two pills get the width of the longer caption.
static void MatchButtonWidths(AboutScreen *screen) {
    PushButton *a = AboutButton(screen, 0), *b = AboutButton(screen, 1);
    // Runs in every opening frame: half widths of 40 and 55 both become 55, and a repeat changes
    // nothing. The touch areas widen with them.
    if (a->halfWidth < b->halfWidth)
        a->halfWidth = b->halfWidth;
    else
        b->halfWidth = a->halfWidth;
}

// Leaving ABOUT_WAITING stops the input handling, so no second choice can start during the flash.
static void Choose(AboutScreen *screen, int32_t i) {
    PlaySfx(SFX_MENU_SELECT, 0);
    screen->selection = i;
    AboutButton(screen, i)->state = PUSHBUTTON_FLASHING;
    screen->state = ABOUT_CHOSEN;
}

static void Close(AboutScreen *screen) {
    PlaySfx(SFX_MENU_BACK, 0);
    // Opening and closing count on the same timer, so it has to restart here.
    screen->timer = 0.0f;
    screen->state = ABOUT_CLOSING;
}

static void WaitWithKeys(AboutScreen *screen) {
    if (gKeyPress.keys[KEY_UP] || gKeyPress.keys[KEY_DOWN]) {
        screen->selection = screen->selection == 0 ? 1 : 0;
        PlaySfx(SFX_MENU_MOVE, 0);
    }
    // Anything but 1 becomes 0, which keeps both selection and 1 - selection valid as button
    // indexes below.
    if (screen->selection != 1) screen->selection = 0;
    AboutButton(screen, screen->selection)->state = PUSHBUTTON_LIT;
    AboutButton(screen, 1 - screen->selection)->state = PUSHBUTTON_IDLE;
    // Must come after the two state writes, or PUSHBUTTON_LIT would replace the flashing state
    // that Choose sets.
    if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) Choose(screen, screen->selection);
}

static bool AboutButtonTouched(AboutScreen *screen, int32_t i) {
    PushButton *button = AboutButton(screen, i);
    // With the scale of 0.175, a button halfWidth of 40 gives 0.75 * (11.2 + 40) = 38.4.
    const float halfWidth = 0.75f * (64.0f * button->scale + button->halfWidth);
    return CheckTouchRect(&gKeyDown, ABOUT_BUTTON_X, ABOUT_BUTTON_Y[i] - 8.0f, halfWidth, 12.0f) >= 0;
}

static void WaitWithTouches(AboutScreen *screen) {
    // The lit state doubles as the memory of what is touched. Sliding off a button sets it idle
    // and so cancels it; lifting the finger while it is lit chooses it. If both are lit, privacy
    // wins because it is tested first.
    if (gKeyDown.touches > 0) {
        for (int32_t i = 0; i < 2; ++i)
            AboutButton(screen, i)->state = AboutButtonTouched(screen, i) ? PUSHBUTTON_LIT : PUSHBUTTON_IDLE;
        screen->backPressed = PanelBackTouched(&gKeyDown, PANEL_BACK_X, PANEL_BACK_Y, 32.0f, 32.0f);
    } else {
        for (int32_t i = 0; i < 2; ++i) {
            if (AboutButton(screen, i)->state == PUSHBUTTON_LIT) {
                Choose(screen, i);
                return;
            }
        }
        if (screen->backPressed) {
            screen->backPressed = 0;
            Close(screen);
            return;
        }
    }
    if (gKeyDown.keys[KEY_UP] || gKeyDown.keys[KEY_DOWN]) {
        // Up starts at terms and down at privacy; up wins when both are held. The selection lights
        // up in the next frame, since Main has already picked the touch branch for this one.
        screen->selection = gKeyDown.keys[KEY_UP] ? 1 : 0;
        usePhysicalControls = 1;
    }
}

static void DrawAbout(AboutScreen *screen) {
    UseMenuMatrix(screen->matrix);
    SetRenderBlendMode(1);
    SetRenderVertexColor(255, 255, 255);
    RenderMesh(screen->panel, 0, 0);
    RenderText(screen->productName, FONT_LABEL, 24.0f, 56.0f, 0.0f, 0.125f, 255);
    RenderText(screen->versionLabel, FONT_LABEL, 24.0f, 32.0f, 0.0f, 0.125f, 255);
    RenderText(screen->versionNumber, FONT_LABEL, 24.0f, 8.0f, 0.0f, 0.125f, 255);

    screen->boxAngle -= deltaTime;
    // Keeps the angle between minus one full turn and zero, so it can't grow without limit and
    // lose precision.
    if (screen->boxAngle < -MENU_TWO_PI) screen->boxAngle += MENU_TWO_PI;
    if (screen->box) {
        const float s = 0.6f * screen->scale;
        // Scaling and turning come before the move, so the box spins about its own axis instead of
        // circling the panel. Using the panel's scale makes it grow and shrink with the panel.
        MatrixScaleXYZ(screen->boxMatrix, s, s, s);
        MatrixRotateY(screen->scratchMatrix, screen->boxAngle);
        MatrixMultiply(screen->boxMatrix, screen->scratchMatrix);
        MenuTranslateAfter(screen->boxMatrix, screen->scratchMatrix, -56.0f, -8.0f, 160.0f);
        UseMenuMatrix(screen->boxMatrix);
        RenderMesh(screen->box, 1, 1);
    }
    DrawPanelBackButton(PANEL_BACK_X, PANEL_BACK_Y, 0.3f, screen->backPressed, screen->alpha,
                        screen->arrowTexture);
}

void AboutScreen_Main(NativeObject *object) {
    AboutScreen *screen = NativePayload<AboutScreen>(object);
    switch (screen->state) {
        case ABOUT_OPENING:
            MatchButtonWidths(screen);
            if (StepPanelOpening(&screen->timer, &screen->scale, &screen->alpha, screen->matrix, 0.5f))
                screen->state = ABOUT_WAITING;
            break;

        case ABOUT_WAITING:
            SetPanelRestMatrix(screen->matrix);
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            // Cleared before the branch below, so the touch that ends key control is already
            // handled in this frame.
            if (usePhysicalControls == 1 && gKeyDown.touches > 0) usePhysicalControls = 0;
            if (usePhysicalControls == 1)
                WaitWithKeys(screen);
            else
                WaitWithTouches(screen);
            // The state test keeps B from overriding a choice made in this same frame, or closing
            // twice.
            if (screen->state == ABOUT_WAITING && gKeyPress.keys[KEY_B]) Close(screen);
            break;

        case ABOUT_CHOSEN:
            if (AboutButton(screen, screen->selection)->state == PUSHBUTTON_IDLE) {
                JavaFunctionCallback(ABOUT_CALLBACK[screen->selection]);
                screen->state = ABOUT_WAITING;
            }
            break;

        case ABOUT_CLOSING:
            if (StepPanelClosing(&screen->timer, &screen->scale, &screen->alpha, screen->matrix)) {
                // The payload supplies the owner and child handles, so the screen removes itself
                // last and returns at once; the drawing below would use a removed object.
                TellOwnerClosed(screen->owner);
                RemoveNativeObject(screen->buttons[0]);
                RemoveNativeObject(screen->buttons[1]);
                RemoveNativeObject(screen->title);
                RemoveNativeObject(object);
                return;
            }
            break;

        default: break;
    }
    // Follows the state step so that title, buttons and panel all move with this frame's matrix.
    ShareMatrixWithLabel(screen->title, screen->matrix);
    ShareMatrixWithButtons(screen->buttons, 2, screen->matrix);
    DrawAbout(screen);
}
