// OptionsMenu: the help-and-options column of four buttons under the main menu; it turns away while
// one of its screens is open and turns back when that screen closes.
#include "engine/audio/audio.h"          // for PlaySfx
#include "engine/core/core.h"            // for native objects
#include "engine/input/input.h"          // for keys and touch tests
#include "engine/render/device/device.h" // for SetStringToFontN
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// Runs a title and four buttons as a state machine stepped once per call of OptionsMenu_Main. The
// column waits, slides in, takes a choice from keys or touches, lets the chosen button flash,
// turns to -90 degrees and then creates the chosen screen. From there it stays idle until its
// state is changed from outside, which turns it back to choosing. The angles, targets and speeds
// in the payload are shared by the turning steps, so SetTurnTargets has to run before a turn
// starts. The carousel's state is both read and written here, to hold it while a screen is open.
static const float OPTIONS_COLUMN_X = -128.0f;
static const float OPTIONS_TITLE_Y = 80.0f;
// Rows are 30 apart and the touch test reaches 12 up and down, so row 0 covers 36 to 60 and row 1
// covers 6 to 30; one touch cannot hit two rows.
static const float OPTIONS_ROW_Y[SUBMENU_ROW_COUNT] = {48.0f, 18.0f, -12.0f, -42.0f};

static MenuControl *OptionsCarousel(OptionsMenu *menu) {
    return menu->menuControl ? NativePayload<MenuControl>(menu->menuControl) : nullptr;
}

// The carousel's front and back buttons are moved out of the way while a screen is open.
static CarouselButton *FrontButton(MenuControl *control) {
    // Callers must test the result: it is null without a carousel, with a position past the items,
    // or with an empty slot.
    if (!control || control->position >= MENU_ITEM_COUNT || !control->items[control->position])
        return nullptr;
    return NativePayload<CarouselButton>(control->items[control->position]);
}

static CarouselButton *CarouselBackButton(MenuControl *control) {
    if (!control || !control->backButton) return nullptr;
    return NativePayload<CarouselButton>(control->backButton);
}

static void SetTitleMatrix(OptionsMenu *menu) {
    TextLabel *title = NativePayload<TextLabel>(menu->title);
    // The rotation comes first and the translation after it, so the title turns about its own
    // origin; the other order would swing it around the menu's origin.
    MatrixRotateY(title->matrix, menu->titleAngle);
    MenuTranslateAfter(title->matrix, menu->scratchMatrix, OPTIONS_COLUMN_X, OPTIONS_TITLE_Y, 160.0f);
}

static void SetButtonMatrix(OptionsMenu *menu, int32_t i) {
    SubMenuButton *button = NativePayload<SubMenuButton>(menu->buttons[i]);
    MatrixRotateY(button->parentMatrix, menu->buttonAngle[i]);
    MenuTranslateAfter(button->parentMatrix, menu->scratchMatrix, OPTIONS_COLUMN_X, OPTIONS_ROW_Y[i], 160.0f);
}

static void ChooseButton(OptionsMenu *menu, int32_t i) {
    SubMenuButton *button = NativePayload<SubMenuButton>(menu->buttons[i]);
    PlaySfx(SFX_MENU_SELECT, 0);
    button->state = SUBMENU_FLASHING;
    // A b of 0 marks the highlighted button, and ChooseFromTouches takes that mark without a touch
    // as a release. Clearing it keeps the same button from being chosen again when the column is
    // back.
    button->b = 255;
    menu->selection = i;
    menu->state = OPTIONS_CHOSEN;
}

static void OpenChosenScreen(OptionsMenu *menu, NativeObject *self) {
    switch (menu->selection) {
        case 0:
            menu->instructions = CreateNativeObject(InstructionsScreen_Create, InstructionsScreen_Main);
            // The owner link is how the screen reaches this menu's state when it closes.
            NativePayload<InstructionsScreen>(menu->instructions)->owner = self;
            break;
        case 1: {
            menu->settings = CreateNativeObject(SettingsScreen_Create, SettingsScreen_Main);
            SettingsScreen *settings = NativePayload<SettingsScreen>(menu->settings);
            settings->owner = self;
            // Tells the settings screen that its owner is an OptionsMenu and not a PauseMenu,
            // which has a different payload layout.
            settings->fromPause = 0;
            break;
        }
        case 2:
            menu->about = CreateNativeObject(AboutScreen_Create, AboutScreen_Main);
            NativePayload<AboutScreen>(menu->about)->owner = self;
            break;
        // Row 3, the staff credits, lands here along with any value outside 0 to 2.
        default:
            menu->credits = CreateNativeObject(StaffCredits_Create, StaffCredits_Main);
            NativePayload<StaffCredits>(menu->credits)->owner = self;
            break;
    }
}

void OptionsMenu_Create(NativeObject *object) {
    OptionsMenu *menu = NativePayload<OptionsMenu>(object);
    // Object 0 is taken to be the carousel. The state, timer and selection are not set in this
    // function, so starting in OPTIONS_WAITING relies on a zeroed payload.
    menu->menuControl = GetNativeObject(0);

    menu->title = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *title = NativePayload<TextLabel>(menu->title);
    title->font = FONT_HEADING;
    title->scale = gameLanguage == LANGUAGE_RU ? 0.125f : 0.2f;
    title->alpha = 0;
    title->z = 0.0f;
    title->state = LABEL_SHOWN;
    title->alignOffset = 512.0f;
    title->useMatrix = 1;
    SetStringToFontN(title->text, strHelpAndOptions, FONT_HEADING, LABEL_TEXT_SIZE);
    menu->titleAngle = MenuDegrees(22.5f);
    SetTitleMatrix(menu);

    const uint16_t *texts[SUBMENU_ROW_COUNT] = {strInstructions, strSettings, strAbout, strStaffCredits};
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        menu->buttons[i] = CreateNativeObject(SubMenuButton_Create, SubMenuButton_Main);
        SubMenuButton *button = NativePayload<SubMenuButton>(menu->buttons[i]);
        // The buttons start 512 to the side; OPTIONS_OPENING eases this offset towards -176.
        button->slideOffset = 512.0f;
        button->textY = -4.0f;
        button->z = 0.0f;
        button->textScale = 0.1f;
        button->useMatrix = 1;
        SetStringToFontN(button->text, texts[i], FONT_LABEL, LABEL_TEXT_SIZE);
        menu->buttonAngle[i] = MenuDegrees(16.0f);
        SetButtonMatrix(menu, i);
    }
}

static void ChooseFromKeys(OptionsMenu *menu) {
    // A touch only switches the input mode here; the rows are tested against it from the next call
    // on, in ChooseFromTouches.
    if (gKeyDown.touches > 0) {
        usePhysicalControls = 0;
        return;
    }
    if (gKeyPress.keys[KEY_UP]) {
        // The selection wraps at both ends: up from row 0 gives row 3, and down from row 3 gives
        // row 0. Up wins if both are pressed.
        menu->selection = menu->selection <= 0 ? SUBMENU_ROW_COUNT - 1 : menu->selection - 1;
        PlaySfx(SFX_MENU_MOVE, 0);
    } else if (gKeyPress.keys[KEY_DOWN]) {
        menu->selection = menu->selection >= SUBMENU_ROW_COUNT - 1 ? 0 : menu->selection + 1;
        PlaySfx(SFX_MENU_MOVE, 0);
    }
    // The selection indexes the buttons just below, so an out-of-range value falls back to the top
    // row first.
    if (menu->selection < 0 || menu->selection >= SUBMENU_ROW_COUNT) menu->selection = 0;
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i)
        NativePayload<SubMenuButton>(menu->buttons[i])->b = i == menu->selection ? 0 : 255;
    SubMenuButton *selected = NativePayload<SubMenuButton>(menu->buttons[menu->selection]);
    // A confirm press is ignored until the selected button's g has risen above 128.
    if (selected->g > 128 && (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]))
        ChooseButton(menu, menu->selection);
}

static void ChooseFromTouches(OptionsMenu *menu) {
    if (gKeyDown.touches > 0) {
        for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
            bool inside = CheckTouchRect(&gKeyDown, -64.0f, OPTIONS_ROW_Y[i], 96.0f, 12.0f) >= 0;
            // The highlight doubles as memory between frames: it records which row was under a
            // finger on the last frame with a touch.
            NativePayload<SubMenuButton>(menu->buttons[i])->b = inside ? 0 : 255;
        }
    } else {
        for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
            // With no finger down, a row still highlighted is the one the finger left, so the
            // choice is made on release. Sliding off a row before letting go clears its mark and
            // cancels it. If two fingers marked two rows, the upper one wins.
            if (NativePayload<SubMenuButton>(menu->buttons[i])->b == 0) {
                ChooseButton(menu, i);
                return;
            }
        }
    }
    if (gKeyDown.keys[KEY_UP] || gKeyDown.keys[KEY_DOWN]) {
        usePhysicalControls = 1;
        menu->selection = 0;
    }
}

// Turning away: each speed falls twice a frame; a button only moves once its speed is negative, so the
// column turns one button after another from the top.
static void TurnAway(OptionsMenu *menu, float e) {
    if (menu->titleAngle > menu->titleTargetAngle) {
        TurnTitleAway(&menu->titleAngle, &menu->titleAngleSpeed, menu->titleTargetAngle, e);
        SetTitleMatrix(menu);
    }
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        // A button already at its target is skipped, so its matrix is rebuilt only while it moves.
        if (menu->buttonAngle[i] <= menu->buttonTargetAngle[i]) continue;
        TurnButtonAway(&menu->buttonAngle[i], &menu->buttonAngleSpeed[i], menu->buttonTargetAngle[i], e);
        SetButtonMatrix(menu, i);
    }
}

static void TurnBack(OptionsMenu *menu, float e) {
    // Mirror of TurnAway: the angles now rise, so the comparisons are reversed.
    if (menu->titleAngle < menu->titleTargetAngle) {
        TurnTitleBack(&menu->titleAngle, &menu->titleAngleSpeed, menu->titleTargetAngle, e);
        SetTitleMatrix(menu);
    }
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        if (menu->buttonAngle[i] >= menu->buttonTargetAngle[i]) continue;
        TurnButtonBack(&menu->buttonAngle[i], &menu->buttonAngleSpeed[i], menu->buttonTargetAngle[i], e);
        SetButtonMatrix(menu, i);
    }
}

static void SetTurnTargets(OptionsMenu *menu, float titleTarget, float buttonTarget, float speedStep) {
    menu->titleTargetAngle = titleTarget;
    menu->titleAngleSpeed = 0.0f;
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        menu->buttonTargetAngle[i] = buttonTarget;
        // Staggers the buttons: a step of 0.02 gives starting speeds of 0.02, 0.04, 0.06 and 0.08,
        // so lower rows take longer to reach a negative speed. The turn back passes -0.02 for the
        // same stagger with the opposite sign.
        menu->buttonAngleSpeed[i] = speedStep * float(i + 1);
    }
}

void OptionsMenu_Main(NativeObject *object) {
    OptionsMenu *menu = NativePayload<OptionsMenu>(object);
    MenuControl *control = OptionsCarousel(menu);
    // Scales per-frame steps to the elapsed time: 1 at 60 frames a second, 2 at 30.
    const float e = 60.0f * deltaTime;

    switch (menu->state) {
        case OPTIONS_WAITING:
            menu->timer += deltaTime;
            if (menu->timer > 1.0f) {
                menu->timer = 0.0f;
                menu->state = OPTIONS_OPENING;
            }
            break;

        case OPTIONS_OPENING: {
            TextLabel *title = NativePayload<TextLabel>(menu->title);
            title->alignOffset /= 1.125f * e;
            // The timer runs at double speed, so passing 1 takes half a second; the title's alpha
            // follows it, for example 128 at 0.25 s.
            menu->timer += 2.0f * deltaTime;
            title->alpha = int32_t(256.0f * menu->timer);
            for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
                SubMenuButton *button = NativePayload<SubMenuButton>(menu->buttons[i]);
                button->slideOffset = MenuApproach(button->slideOffset, -176.0f, 16.0f);
            }
            if (menu->timer > 1.0f) {
                menu->timer = 0.0f;
                menu->state = OPTIONS_CHOOSING;
                // Drops a press still set as the opening ends, so that it cannot also confirm a
                // row.
                gKeyPress.keys[KEY_START] = 0;
                gKeyPress.keys[KEY_A] = 0;
            }
            break;
        }

        case OPTIONS_CHOOSING:
            // the carousel reads the input while a screen of it is open
            if (control && control->state == MENU_CLOSING) {
                menu->timer = 0.0f;
                menu->state = OPTIONS_CLOSING;
                break;
            }
            if (usePhysicalControls == 1)
                ChooseFromKeys(menu);
            else
                ChooseFromTouches(menu);
            break;

        case OPTIONS_CLOSING:
            NativePayload<TextLabel>(menu->title)->alignOffset += 10.0f * e;
            for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i)
                NativePayload<SubMenuButton>(menu->buttons[i])->slideOffset += float(12 + i) * e;
            menu->timer += 2.0f * deltaTime;
            if (menu->timer > 1.0f) {
                // The title and buttons go before the menu itself, because their handles are read
                // from this object's payload.
                RemoveNativeObject(menu->title);
                for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) RemoveNativeObject(menu->buttons[i]);
                RemoveNativeObject(object);
            }
            break;

        case OPTIONS_CHOSEN:
            // Takes the carousel out of MENU_SCREEN_OPEN, the state in which it reads input;
            // OPTIONS_TURNING_BACK restores it.
            if (control) control->state = MENU_HELD;
            // Waits for the flash to finish; the button's state returns to idle outside this
            // menu's code.
            if (NativePayload<SubMenuButton>(menu->buttons[menu->selection])->state == SUBMENU_IDLE) {
                menu->state = OPTIONS_TURNING_AWAY;
                SetTurnTargets(menu, MenuDegrees(-90.0f), MenuDegrees(-90.0f), 0.02f);
            }
            break;

        case OPTIONS_TURNING_AWAY: {
            TurnAway(menu, e);
            if (CarouselButton *front = FrontButton(control))
                front->x = MenuApproach(front->x, 512.0f, 16.0f);
            if (CarouselButton *back = CarouselBackButton(control))
                back->x = MenuApproach(back->x, 1024.0f, 16.0f);
            const int32_t last = SUBMENU_ROW_COUNT - 1;
            // The bottom button starts with the largest speed and so moves last; its arrival ends
            // the whole turn.
            if (menu->buttonAngle[last] <= menu->buttonTargetAngle[last]) {
                menu->state = OPTIONS_SCREEN_OPEN;
                // The return targets are the angles set in OptionsMenu_Create. They are prepared
                // before the screen exists, so the turn back can start as soon as the state
                // changes.
                SetTurnTargets(menu, MenuDegrees(22.5f), MenuDegrees(16.0f), -0.02f);
                OpenChosenScreen(menu, object);
            }
            break;
        }

        // Nothing here leaves this state; the closing screen writes PANEL_OWNER_TURNING_BACK into
        // the first word of the payload, which is why state must stay the first field.
        case OPTIONS_SCREEN_OPEN: break;

        case OPTIONS_TURNING_BACK: {
            TurnBack(menu, e);
            if (CarouselButton *front = FrontButton(control))
                front->x = MenuApproach(front->x, 112.0f, 16.0f);
            CarouselButton *back = CarouselBackButton(control);
            if (back) back->x = MenuApproach(back->x, 230.0f, 16.0f);
            // The back button rests at 240 but is eased towards 230, so it passes 240 instead of
            // creeping up to it, and is then set to exactly 240. This, not the column's angles,
            // decides when choosing resumes.
            if (!back || back->x < 240.0f) {
                if (back) back->x = 240.0f;
                menu->state = OPTIONS_CHOOSING;
                if (control) control->state = MENU_SCREEN_OPEN;
            }
            break;
        }

        default: break;
    }
}
