// StaffCredits: the credits list scrolling up a panel without end; sixteen line objects are recycled
// from the top to below the lowest one.
#include "engine/audio/audio.h"          // for PlaySfx
#include "engine/core/core.h"            // for native objects
#include "engine/input/input.h"          // for the held keys and touches
#include "engine/render/device/device.h" // for text and the panel mesh
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// Runs one panel through opening, open and closing, and scrolls the credits in all three. Each
// frame Main steps the panel matrix first, then moves the lines, copies the matrix into the title
// and lines, and draws the panel with its back button. The lines form a ring: lowestLine marks the
// bottom one and nextCredit the credit the next recycled line will show. The object removes its
// title and lines itself once the closing ends.
static const float CREDITS_TOP = 120.0f;

// A credit index inside the list; a list shorter than the sixteen lines repeats, an empty one shows
// empty lines.
static int32_t CreditIndex(int32_t index) {
    if (creditsListSize <= 0) return -1;
    // The cap keeps the result inside the fixed-size credit arrays. With 10 credits, index 16
    // gives 6 and -1 gives 9.
    const int32_t size = creditsListSize < CREDITS_LIST_SIZE ? creditsListSize : int32_t(CREDITS_LIST_SIZE);
    index %= size;
    return index < 0 ? index + size : index;
}

static float CreditAdvance(int32_t index) {
    index = CreditIndex(index);
    return index < 0 ? 24.0f : creditsAdvanceY[index];
}

// The line takes the style and text of a credit: a font, scale and colour, or the logos.
static void SetCreditLine(NativeObject *object, int32_t index) {
    CreditText *line = NativePayload<CreditText>(object);
    index = CreditIndex(index);
    const uint8_t type = index < 0 ? 2 : creditsType[index];
    line->text[0] = 0;
    line->alignOffset = 0.0f;
    switch (type) {
        case 0:
            line->font = FONT_LABEL;
            line->scale = 0.125f;
            line->colour = 0xFFFFFF;
            line->state = CREDIT_MEASURE;
            break;
        case 1:
            line->font = FONT_TEXT;
            line->scale = 0.25f;
            line->colour = 0xFF8000;
            line->state = CREDIT_MEASURE;
            break;
        case 3: line->state = CREDIT_LOGOS; return;
        default:
            line->font = FONT_TEXT;
            line->scale = 0.25f;
            line->colour = 0xFFFFFF;
            line->state = CREDIT_MEASURE;
            break;
    }
    if (index >= 0 && strCreditsList[index])
        SetStringToFontN(line->text, strCreditsList[index], line->font, LABEL_TEXT_SIZE);
}

void StaffCredits_Create(NativeObject *object) {
    StaffCredits *credits = NativePayload<StaffCredits>(object);
    credits->title = CreatePanelTitle(strStaffCredits);
    credits->panel = LoadPanelMesh();
    credits->arrowTexture = LoadArrowTexture();

    // Each line goes its own advance below the one before: with advances of 24 the first two start
    // at -152 and -176.
    float y = -128.0f;
    for (int32_t i = 0; i < CREDIT_LINE_COUNT; ++i) {
        credits->lines[i] = CreateNativeObject(CreditText_Create, CreditText_Main);
        CreditText *line = NativePayload<CreditText>(credits->lines[i]);
        SetCreditLine(credits->lines[i], i);
        y -= CreditAdvance(i);
        line->x = 0.0f;
        line->y = y;
        line->z = 8.0f;
        line->useMatrix = 1;
    }
    // The last line created is the lowest. nextCredit may lie past a short list, because
    // CreditIndex wraps it where it is used.
    credits->nextCredit = CREDIT_LINE_COUNT;
    credits->lowestLine = CREDIT_LINE_COUNT - 1;
}

// Lines move per frame, not per second; then a line that left the top goes below the lowest one, so
// the gap to it is exactly the new credit's advance.
static void ScrollCredits(StaffCredits *credits) {
    const bool fast = gKeyDown.touches > 0 || gKeyDown.keys[KEY_A] || gKeyDown.keys[KEY_C];
    const float step = fast ? 1.5f : 0.75f;
    // All lines move before any is recycled, or lowestY could be one step old and the gap would be
    // wrong.
    for (int32_t i = 0; i < CREDIT_LINE_COUNT; ++i) NativePayload<CreditText>(credits->lines[i])->y += step;
    for (int32_t i = 0; i < CREDIT_LINE_COUNT; ++i) {
        CreditText *line = NativePayload<CreditText>(credits->lines[i]);
        if (line->y <= CREDITS_TOP) continue;
        const float lowestY = NativePayload<CreditText>(credits->lines[credits->lowestLine])->y;
        line->y = lowestY - CreditAdvance(credits->nextCredit);
        SetCreditLine(credits->lines[i], credits->nextCredit);
        // The line after the lowest in the ring is the top one, which is the one that crosses
        // CREDITS_TOP. ReadCreditsList stores advances of at least 24 and a step is at most 1.5,
        // so two lines never cross in one frame and lowestLine stays in step with i.
        credits->lowestLine = (credits->lowestLine + 1) % CREDIT_LINE_COUNT;
        credits->nextCredit = CreditIndex(credits->nextCredit + 1);
        if (credits->nextCredit < 0) credits->nextCredit = 0;
    }
}

// Title and lines hold their own copies of the matrix, so this has to follow the panel's step
// every frame or the text would lag behind.
static void ShareMatrix(StaffCredits *credits) {
    ShareMatrixWithLabel(credits->title, credits->matrix);
    for (int32_t i = 0; i < CREDIT_LINE_COUNT; ++i)
        memcpy(NativePayload<CreditText>(credits->lines[i])->matrix, credits->matrix, sizeof(float) * 16);
}

void StaffCredits_Main(NativeObject *object) {
    StaffCredits *credits = NativePayload<StaffCredits>(object);
    switch (credits->state) {
        case CREDITS_OPENING:
            if (StepPanelOpening(&credits->timer, &credits->scale, &credits->alpha, credits->matrix, 0.5f))
                credits->state = CREDITS_RUNNING;
            break;

        case CREDITS_RUNNING:
            SetPanelRestMatrix(credits->matrix);
            // held keys count as presses here, so holding B closes at once
            CheckKeyDown(&gKeyDown);
            CheckKeyDown(&gKeyPress);
            if (gKeyDown.touches > 0) {
                credits->backPressed = PanelBackTouched(&gKeyDown, PANEL_BACK_X, PANEL_BACK_Y, 32.0f, 32.0f);
            } else if (credits->backPressed) {
                credits->backPressed = 0;
                PlaySfx(SFX_MENU_BACK, 0);
                credits->timer = 0.0f;
                credits->state = CREDITS_CLOSING;
            }
            if (credits->state == CREDITS_RUNNING && gKeyPress.keys[KEY_B]) {
                PlaySfx(SFX_MENU_BACK, 0);
                credits->timer = 0.0f;
                credits->state = CREDITS_CLOSING;
            }
            break;

        case CREDITS_CLOSING:
            if (StepPanelClosing(&credits->timer, &credits->scale, &credits->alpha, credits->matrix)) {
                TellOwnerClosed(credits->owner);
                for (int32_t i = 0; i < CREDIT_LINE_COUNT; ++i) RemoveNativeObject(credits->lines[i]);
                RemoveNativeObject(credits->title);
                RemoveNativeObject(object);
                return;
            }
            break;

        default: break;
    }
    ScrollCredits(credits);
    ShareMatrix(credits);

    UseMenuMatrix(credits->matrix);
    SetRenderBlendMode(1);
    SetRenderVertexColor(255, 255, 255);
    RenderMesh(credits->panel, 0, 0);
    DrawPanelBackButton(PANEL_BACK_X, PANEL_BACK_Y, 0.3f, credits->backPressed, credits->alpha,
                        credits->arrowTexture);
}
