// InstructionsScreen: five pages of help text with pictures on a panel, scrolled by dragging or with the
// up and down keys, turned by swiping, the arrows or the left and right keys.
#include "engine/audio/audio.h"          // for PlaySfx
#include "engine/core/core.h"            // for native objects and gameLanguage
#include "engine/input/input.h"          // for keys and touch tests
#include "engine/render/device/device.h" // for text, images and the panel
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// Runs the help panel as a state machine: the panel opens, is read, flips to another page and
// finally closes. InstructionsScreen_Main advances the current state once a frame and then draws;
// while reading, it hands the input to either the key reader or the touch reader. Turning a page
// changes only the requested page number, and the flip calls ShowHelpPage midway to fill helpText,
// measure it and set the scroll limit. Text and pictures are both placed from the one scroll
// position textY, so they move together. helpText is global and holds one page at a time.
uint16_t helpText[HELP_TEXT_SIZE];

// textY at the start of a page. A larger textY moves the text up, so reading runs from 68 up to
// textYLimit.
static const float TEXT_TOP = 68.0f;
static const float TEXT_SCALE = 0.14f;
// Centre of the arrows' touch areas, 16 units further out than the 146 at which the arrows are
// drawn.
static const float ARROW_X = 162.0f;

enum HelpPictureSource { PICTURE_HELP = 0, PICTURE_PAD = 1 };

// One picture of a help page, placed at text y - offset; offsets by gameLanguage
// (en, fr, it, de, es, ja, pt, ru, ko, zh, zs).
struct HelpPicture {
    // Counted from 0 and compared with shownPage. A page may have several rows or none, as page 2
    // has.
    int32_t page;
    uint8_t source;
    float x;
    float pivotX, pivotY, width, height, srcX, srcY, scale;
    // Distance below textY, with one entry per language so that a picture can follow text of a
    // different length. At the top of a page, with textY at 68, an offset of 36 puts the picture
    // at y 32.
    float offset[LANGUAGE_COUNT];
};

// clang-format off
#define SAME11(v) {v, v, v, v, v, v, v, v, v, v, v}

// Rows of a page are drawn in table order, so the pad's base has to come before the stick or
// highlight laid over it.
static const HelpPicture helpPictures[] = {
    {0, PICTURE_HELP, 0, 72, 72, 144, 144, 4, 4, 0.3f, SAME11(36)},
    {0, PICTURE_HELP, 0, 72, 72, 144, 144, 312, 300, 0.3f, {164, 172, 164, 164, 164, 248, 164, 164, 268, 164, 164}},
    // the pad: base, then the stick at rest, pushed up and pushed down; the jump button; the pause icon
    {1, PICTURE_PAD, -96, 128, 128, 256, 256, 0, 0, 0.2f, SAME11(28)},
    {1, PICTURE_PAD, -96, 84, 84, 168, 168, 16, 328, 0.2f, SAME11(28)},
    {1, PICTURE_PAD, -96, 128, 128, 256, 256, 0, 0, 0.2f, SAME11(92)},
    {1, PICTURE_PAD, -96, 128, 128, 256, 120, 256, 256, 0.2f, SAME11(92)},
    {1, PICTURE_PAD, -96, 84, 104, 168, 168, 16, 328, 0.2f, SAME11(92)},
    {1, PICTURE_PAD, -96, 128, 128, 256, 256, 0, 0, 0.2f, SAME11(156)},
    {1, PICTURE_PAD, -96, 128, -8, 256, 120, 256, 392, 0.2f, SAME11(156)},
    {1, PICTURE_PAD, -96, 84, 64, 168, 168, 16, 328, 0.2f, SAME11(156)},
    {1, PICTURE_PAD, -96, 128, 128, 256, 256, 256, 0, 0.2f, SAME11(220)},
    {1, PICTURE_PAD, -96, 84, 84, 168, 168, 16, 328, 0.25f, SAME11(220)},
    {1, PICTURE_PAD, -96, 32, 32, 64, 64, 160, 258, 0.5f, SAME11(284)},
    {3, PICTURE_HELP, 0, 253, 45, 506, 90, 155, 10, 0.3f, {128, 128, 128, 128, 128, 112, 128, 128, 132, 128, 122}},
    {3, PICTURE_HELP, 0, 24, 96, 48, 192, 4, 152, 0.3f, {220, 220, 220, 220, 220, 232, 220, 220, 232, 220, 210}},
    {4, PICTURE_HELP, 0, 162, 96, 324, 192, 152, 104, 0.5f, SAME11(56)},
    {4, PICTURE_HELP, 0, 204, 24, 408, 48, 16, 448, 0.3f, {188, 188, 188, 188, 188, 220, 188, 204, 188, 210, 196}},
    {4, PICTURE_HELP, 0, 36, 36, 72, 72, 4, 360, 0.3f, {240, 240, 240, 240, 240, 266, 240, 256, 240, 260, 240}},
    {4, PICTURE_HELP, 0, 42, 42, 84, 84, 56, 152, 0.3f, {288, 288, 288, 288, 288, 320, 288, 304, 288, 310, 288}},
    {4, PICTURE_HELP, 0, 36, 36, 72, 72, 80, 360, 0.3f, {336, 336, 336, 336, 336, 368, 336, 352, 336, 358, 336}},
    {4, PICTURE_HELP, 0, 76, 36, 152, 72, 156, 360, 0.3f, {380, 380, 380, 380, 380, 422, 380, 396, 380, 402, 380}},
};

#undef SAME11
// clang-format on

static const uint16_t *HelpPageText(int32_t page) {
    // The default case serves page 4. ShowHelpPage has already turned an out-of-range number into
    // 0 before asking.
    switch (page) {
        case 0: return strHelpText1;
        case 1: return strHelpText2;
        case 2: return strHelpText3;
        case 3: return strHelpText4;
        default: return strHelpText5;
    }
}

// Fills helpText and the page label for page and starts reading it from the top.
static void ShowHelpPage(InstructionsScreen *screen, int32_t page) {
    // An out-of-range page shows the first one; only shownPage records that, screen->page is left
    // as it was.
    if (page < 0 || page >= HELP_PAGE_COUNT) page = 0;
    const uint16_t *text = HelpPageText(page);
    // The glyphs must be in helpText before GetTextHeight measures them below. A null text leaves
    // an empty page, not the previous one.
    if (text)
        SetStringToFontN(helpText, text, FONT_TEXT, HELP_TEXT_SIZE);
    else
        helpText[0] = 0;
    // '1' + page yields one digit, so page 2 reads "3 / 5". The total is a literal and has to be
    // changed together with HELP_PAGE_COUNT.
    char label[PAGE_LABEL_SIZE] = {char('1' + page), ' ', '/', ' ', '5', 0};
    SetStringToFont8N(screen->pageLabel, label, FONT_TEXT, PAGE_LABEL_SIZE);
    screen->shownPage = page;
    screen->textY = TEXT_TOP;
    // The scroll position at which the end of the text stands 152 units below TEXT_TOP. A text 400
    // high gives 316; one 100 high gives 16, which is below TEXT_TOP and so counts as not
    // scrollable.
    screen->textYLimit = GetTextHeight(helpText, FONT_TEXT, TEXT_SCALE) - 152.0f + TEXT_TOP;
}

static bool Scrollable(const InstructionsScreen *screen) {
    // A text of exactly 152 units gives a limit equal to TEXT_TOP and does not scroll either.
    return screen->textYLimit > TEXT_TOP;
}

static bool TouchInText() {
    // Covers x from -128 to 128 and y from -104 to 88, if the last two arguments are half sizes as
    // MenuPointInside takes them.
    return CheckTouchRect(&gKeyDown, 0.0f, -8.0f, 128.0f, 96.0f) >= 0;
}

static void BeginDrag(InstructionsScreen *screen) {
    screen->scrollState = SCROLL_DRAGGING;
    screen->dragStartY = gKeyDown.touchYF[0];
    // Zero means that no drag distance has been sampled yet, so the first dragging frame gets
    // speed 0 and the text does not jump.
    screen->lastDrag = 0.0f;
}

static void TurnPage(InstructionsScreen *screen, bool forwards) {
    if (forwards) {
        // Wraps at both ends: forwards from the last page leads to page 0, backwards from page 0
        // to the last one. The old text stays on show until FlipPage loads the new page.
        screen->page = screen->page >= HELP_PAGE_COUNT - 1 ? 0 : screen->page + 1;
        screen->flipDirection = 0;
    } else {
        screen->page = screen->page <= 0 ? HELP_PAGE_COUNT - 1 : screen->page - 1;
        screen->flipDirection = 1;
    }
    PlaySfx(SFX_MENU_MOVE, 0);
    // Ends any drag or glide, which would otherwise carry on into the new page. A finger still
    // down after the flip starts a new swipe from where it then is.
    screen->scrollState = SCROLL_IDLE;
    screen->swiping = 0;
    screen->state = INSTRUCTIONS_FLIPPING_OUT;
}

static void Close(InstructionsScreen *screen) {
    PlaySfx(SFX_MENU_BACK, 0);
    // The opening animation ran on this same timer, so it has to restart from zero for
    // StepPanelClosing.
    screen->timer = 0.0f;
    screen->state = INSTRUCTIONS_CLOSING;
}

static void ReadWithKeys(InstructionsScreen *screen) {
    // Drops presses left over from touch mode, so no arrow stays drawn as pressed and no later
    // lift acts on one.
    screen->backPressed = screen->leftPressed = screen->rightPressed = 0;
    if (Scrollable(screen)) {
        // Held keys are read here, so the text moves 2 units every frame while the key is down and
        // stops exactly at either end.
        if (gKeyDown.keys[KEY_UP]) {
            screen->textY -= 2.0f;
            if (screen->textY < TEXT_TOP) screen->textY = TEXT_TOP;
        } else if (gKeyDown.keys[KEY_DOWN]) {
            screen->textY += 2.0f;
            if (screen->textY > screen->textYLimit) screen->textY = screen->textYLimit;
        }
    }
    // These are held keys too: keeping one down starts the next turn as soon as the flip has
    // returned to reading.
    if (gKeyDown.keys[KEY_LEFT])
        TurnPage(screen, false);
    else if (gKeyDown.keys[KEY_RIGHT])
        TurnPage(screen, true);
}

// Drag, glide with friction, and settle back when the glide ran past either end of the text.
static void ScrollWithTouches(InstructionsScreen *screen) {
    const bool touching = gKeyDown.touches > 0;
    switch (screen->scrollState) {
        case SCROLL_IDLE:
            // Dragging starts only on a page longer than the panel. The glide and settle states
            // can therefore take up a new drag without testing this again.
            if (touching && Scrollable(screen) && TouchInText()) BeginDrag(screen);
            break;
        case SCROLL_DRAGGING:
            if (!touching) {
                screen->scrollState = SCROLL_GLIDING;
                break;
            }
            screen->dragOffset = screen->dragStartY - gKeyDown.touchYF[0];
            // The text moves by the change since the last frame. If the finger rises 5 units a
            // frame, dragOffset goes from -5 to -10, the speed is -5 - (-10) = 5 and the text
            // rises 5. The last such speed carries over into the glide.
            screen->glideSpeed = screen->lastDrag != 0.0f ? screen->lastDrag - screen->dragOffset : 0.0f;
            screen->lastDrag = screen->dragOffset;
            screen->textY += screen->glideSpeed;
            break;
        case SCROLL_GLIDING: {
            if (touching && TouchInText()) {
                BeginDrag(screen);
                break;
            }
            // At 60 frames a second this divides the speed by 1.1, so 11 becomes 10 in the next
            // frame.
            screen->glideSpeed /= 60.0f * deltaTime * 1.1f;
            screen->textY += screen->glideSpeed;
            // The glide may overrun an end by four times its current speed, 40 units at speed 10.
            // The margin shrinks as the glide slows, so an overrun turns into settling.
            const float margin = 4.0f * fabsf(screen->glideSpeed);
            if (screen->textY < TEXT_TOP - margin) {
                // From here dragOffset no longer holds a drag distance but the end of the text to
                // settle on.
                screen->dragOffset = TEXT_TOP;
                screen->scrollState = SCROLL_SETTLING;
            } else if (screen->textY > screen->textYLimit + margin) {
                screen->dragOffset = screen->textYLimit;
                screen->scrollState = SCROLL_SETTLING;
            } else if (fabsf(screen->glideSpeed) < 0.0025f) {
                screen->scrollState = SCROLL_IDLE;
            }
            break;
        }
        case SCROLL_SETTLING:
            if (touching && TouchInText()) {
                BeginDrag(screen);
                break;
            }
            screen->textY = MenuApproach(screen->textY, screen->dragOffset, 8.0f);
            if (fabsf(screen->textY - screen->dragOffset) < 0.025f) {
                screen->textY = screen->dragOffset;
                screen->scrollState = SCROLL_IDLE;
            }
            break;
        default: screen->scrollState = SCROLL_IDLE; break;
    }
}

static void ReadWithTouches(InstructionsScreen *screen) {
    // Scrolling and swiping watch the same finger, so one slanted movement can do both until the
    // page turns.
    ScrollWithTouches(screen);
    if (gKeyDown.touches > 0) {
        if (!screen->swiping) {
            screen->swiping = 1;
            screen->swipeStartX = gKeyDown.touchXF[0];
        } else {
            float swipe = gKeyDown.touchXF[0] - screen->swipeStartX;
            // More than 16 units to the left goes forwards: from x 40, reaching 23 turns the page.
            // The return keeps the arrows from being tested in the same frame.
            if (swipe < -16.0f) {
                TurnPage(screen, true);
                return;
            }
            if (swipe > 16.0f) {
                TurnPage(screen, false);
                return;
            }
        }
        // Tested again each frame of the touch, so sliding off a button before lifting cancels it.
        screen->leftPressed = PanelBackTouched(&gKeyDown, -ARROW_X, 0.0f, 32.0f, 32.0f);
        screen->rightPressed = PanelBackTouched(&gKeyDown, ARROW_X, 0.0f, 32.0f, 32.0f);
        screen->backPressed = PanelBackTouched(&gKeyDown, PANEL_BACK_X, PANEL_BACK_Y, 32.0f, 32.0f);
    } else {
        screen->swiping = 0;
        // The buttons act on the lift. The flags are copied and cleared first, because neither
        // TurnPage nor Close clears them and they would act again later.
        const bool back = screen->backPressed, left = screen->leftPressed, right = screen->rightPressed;
        screen->backPressed = screen->leftPressed = screen->rightPressed = 0;
        if (back) {
            Close(screen);
            return;
        }
        if (left) {
            TurnPage(screen, false);
            return;
        }
        if (right) {
            TurnPage(screen, true);
            return;
        }
    }
    if (gKeyDown.keys[KEY_UP] || gKeyDown.keys[KEY_DOWN] || gKeyDown.keys[KEY_LEFT] ||
        gKeyDown.keys[KEY_RIGHT])
        usePhysicalControls = 1;
}

// Half a turn out, the page is replaced while the panel shows its edge; then the turn completes.
static void FlipPage(InstructionsScreen *screen) {
    // Ten radians a second, so a flip at 60 frames a second takes 20 frames. Direction 1,
    // backwards, turns the angle positive.
    const float step = 10.0f * deltaTime;
    screen->flipAngle += screen->flipDirection == 1 ? step : -step;
    if (screen->state == INSTRUCTIONS_FLIPPING_OUT) {
        if (fabsf(screen->flipAngle) > 0.5f * MENU_PI) {
            // Past a quarter turn the angle jumps to three quarters with its sign kept. This skips
            // the half in which the panel would show its back, so the new page comes in from the
            // edge.
            screen->flipAngle = screen->flipAngle > 0.0f ? 1.5f * MENU_PI : -1.5f * MENU_PI;
            ShowHelpPage(screen, screen->page);
            screen->state = INSTRUCTIONS_FLIPPING_IN;
        }
    } else if (fabsf(screen->flipAngle) > MENU_TWO_PI) {
        screen->flipAngle = 0.0f;
        screen->state = INSTRUCTIONS_READING;
    }
    if (screen->state == INSTRUCTIONS_READING)
        SetPanelRestMatrix(screen->matrix);
    else
        SetPanelFlipMatrix(screen->matrix, screen->flipAngle);
}

static void DrawHelpPictures(const InstructionsScreen *screen) {
    const uint8_t language = gameLanguage < LANGUAGE_COUNT ? gameLanguage : uint8_t(LANGUAGE_EN);
    for (const HelpPicture &picture : helpPictures) {
        // Uses shownPage, since screen->page already names the next page while the old one is
        // still turning away.
        if (picture.page != screen->shownPage) continue;
        const uint8_t texture = picture.source == PICTURE_PAD ? screen->padTexture : screen->helpTexture;
        RenderImageClipped(picture.x, screen->textY - picture.offset[language], 8.0f, picture.scale,
                           picture.scale, picture.pivotX, picture.pivotY, picture.width, picture.height,
                           picture.srcX, picture.srcY, 255, texture);
    }
}

static void DrawInstructions(InstructionsScreen *screen) {
    // Panel, text and pictures share the screen's matrix, so they grow and flip as one.
    UseMenuMatrix(screen->matrix);
    SetRenderBlendMode(1);
    SetRenderVertexColor(255, 255, 255);
    RenderMesh(screen->panel, 0, 0);
    RenderTextClipped(helpText, FONT_TEXT, -138.0f, screen->textY, 8.0f, TEXT_SCALE, 255);
    DrawHelpPictures(screen);

    // The arrows, back button and page label are drawn in plain menu space and stand still during
    // a flip. A pressed arrow takes its image from 128 pixels lower in the texture.
    UseMenuMatrix(nullptr);
    RenderImageFlipH(-146.0f, 0.0f, 160.0f, 0.2f, 0.3f, 64.0f, 64.0f, 128.0f, 128.0f, 0.0f,
                     screen->leftPressed ? 128.0f : 0.0f, screen->alpha, screen->arrowTexture);
    RenderImage(146.0f, 0.0f, 160.0f, 0.2f, 0.3f, 64.0f, 64.0f, 128.0f, 128.0f, 0.0f,
                screen->rightPressed ? 128.0f : 0.0f, screen->alpha, screen->arrowTexture);
    DrawPanelBackButton(PANEL_BACK_X, PANEL_BACK_Y, 0.3f, screen->backPressed, screen->alpha,
                        screen->arrowTexture);
    SetRenderVertexColor(0, 0, 64);
    RenderText(screen->pageLabel, FONT_TEXT, -18.0f, -110.0f, 160.0f, 0.25f, 255);
    // Puts the colour back to white, so that the label's dark blue does not tint what is drawn
    // next.
    SetRenderVertexColor(255, 255, 255);
}

void InstructionsScreen_Create(NativeObject *object) {
    InstructionsScreen *screen = NativePayload<InstructionsScreen>(object);
    screen->title = CreatePanelTitle(strInstructions);
    screen->panel = LoadPanelMesh();
    screen->arrowTexture = LoadArrowTexture();
    screen->helpTexture = uint8_t(LoadTexture("Data/Game/Menu/HelpGraphics.png", 2));
    screen->padTexture = uint8_t(LoadTexture("Data/Game/Menu/VirtualDPad.png", 3));
    screen->page = 0;
    screen->scrollState = SCROLL_IDLE;
    // Loads the text at once, since the panel is already drawn while it opens.
    ShowHelpPage(screen, 0);
}

void InstructionsScreen_Main(NativeObject *object) {
    InstructionsScreen *screen = NativePayload<InstructionsScreen>(object);
    switch (screen->state) {
        case INSTRUCTIONS_OPENING:
            if (StepPanelOpening(&screen->timer, &screen->scale, &screen->alpha, screen->matrix, 1.0f))
                screen->state = INSTRUCTIONS_READING;
            break;

        case INSTRUCTIONS_READING:
            SetPanelRestMatrix(screen->matrix);
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            // A touch takes over from the keys in this same frame, while a key pressed in touch
            // mode takes effect from the next one.
            if (usePhysicalControls == 1 && gKeyDown.touches > 0) usePhysicalControls = 0;
            if (usePhysicalControls == 1)
                ReadWithKeys(screen);
            else
                ReadWithTouches(screen);
            // The reader may just have turned a page or closed the screen; the state test keeps
            // the back key from overriding that.
            if (screen->state == INSTRUCTIONS_READING && gKeyPress.keys[KEY_B]) Close(screen);
            break;

        case INSTRUCTIONS_FLIPPING_OUT:
        case INSTRUCTIONS_FLIPPING_IN: FlipPage(screen); break;

        case INSTRUCTIONS_CLOSING:
            if (StepPanelClosing(&screen->timer, &screen->scale, &screen->alpha, screen->matrix)) {
                TellOwnerClosed(screen->owner);
                // The title is reached through this screen's payload, so it goes first. The return
                // then skips the drawing, which would use both removed objects.
                RemoveNativeObject(screen->title);
                RemoveNativeObject(object);
                return;
            }
            break;

        default: break;
    }
    // The title is an object of its own and needs the new matrix each frame to follow the panel.
    ShareMatrixWithLabel(screen->title, screen->matrix);
    DrawInstructions(screen);
}
