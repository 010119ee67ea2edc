// PauseMenu: the in-game pause screen; the last game frame on a tilted panel beside continue, restart,
// settings and exit. Resuming rebuilds the game loop and the virtual pad; restart and exit ask first.
#include "engine/audio/audio.h"          // for pausing and resuming sounds
#include "engine/core/core.h"            // for native objects and the engine modes
#include "engine/input/input.h"          // for keys and touch tests
#include "engine/render/device/device.h" // for the paused frame, images and text
#include "engine/script/script.h"        // for the named script globals
#include "engine/stage/stage.h"          // for activeStageList
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// Runs the pause screen as one state machine: the create call builds the title, four buttons and
// the frame's targets, and the main call advances the state once a frame and then draws the frame.
// State 1 slides everything in, 2 reads input, 4 waits for the chosen button, and from there
// control goes to 3 (resume), 5 (settings) or the questions 8 and 9. State 6 stands still while
// another screen or the fade is in charge, and 7 turns the menu back in. Buttons and dialog are
// separate native objects that this code steers through their payloads.
enum PauseChoice { PAUSE_CONTINUE = 0, PAUSE_RESTART, PAUSE_SETTINGS, PAUSE_EXIT };

static const float PAUSE_ROW_Y[SUBMENU_ROW_COUNT] = {48.0f, 18.0f, -12.0f, -42.0f};
static const float PAUSE_TITLE_Y = 80.0f;
static const int32_t BACK_KEY_COOLDOWN = 50;

void InitPauseMenu() {
    // Sound stops first, and the object bank is emptied before the two creates because clearing it
    // afterwards would drop them as well.
    PauseSound();
    ClearNativeObjects();
    CreateNativeObject(MenuBG_Create, MenuBG_Main);
    CreateNativeObject(PauseMenu_Create, PauseMenu_Main);
}

// There is no range check, so i must lie between 0 and SUBMENU_ROW_COUNT - 1; WaitWithKeys brings
// the selection back into that range before it is used here.
static SubMenuButton *PauseButton(PauseMenu *menu, int32_t i) {
    return NativePayload<SubMenuButton>(menu->buttons[i]);
}

static void SetTitleMatrix(PauseMenu *menu, float x) {
    TextLabel *title = NativePayload<TextLabel>(menu->title);
    // The rotation is built first and the translation applied after it, so the title turns about
    // its own vertical axis instead of swinging round the view's centre.
    MatrixRotateY(title->matrix, menu->titleAngle);
    MenuTranslateAfter(title->matrix, menu->scratchMatrix, x, PAUSE_TITLE_Y, 160.0f);
}

// Must be called again after each change of buttonAngle[i], since the button draws with the matrix
// stored here and not with the angle.
static void SetButtonMatrix(PauseMenu *menu, int32_t i) {
    SubMenuButton *button = PauseButton(menu, i);
    MatrixRotateY(button->parentMatrix, menu->buttonAngle[i]);
    MenuTranslateAfter(button->parentMatrix, menu->scratchMatrix, menu->buttonBaseX, PAUSE_ROW_Y[i], 160.0f);
}

void PauseMenu_Create(NativeObject *object) {
    PauseMenu *menu = NativePayload<PauseMenu>(object);

    menu->title = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *title = NativePayload<TextLabel>(menu->title);
    title->font = FONT_HEADING;
    title->scale = 0.2f;
    title->alpha = 0;
    title->z = 0.0f;
    title->state = LABEL_SHOWN;
    title->alignOffset = 512.0f;
    title->useMatrix = 1;
    SetStringToFontN(title->text, strPause, FONT_HEADING, LABEL_TEXT_SIZE);
    menu->titleAngle = MenuDegrees(22.5f);
    SetTitleMatrix(menu, -128.0f);

    menu->buttonBaseX = -128.0f - (SCREEN_XCENTER_F - 160.0f) * 0.5f;
    const uint16_t *texts[SUBMENU_ROW_COUNT] = {strContinue, strRestart, strSettings, strExit};
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        menu->buttons[i] = CreateNativeObject(SubMenuButton_Create, SubMenuButton_Main);
        SubMenuButton *button = PauseButton(menu, i);
        button->slideOffset = 512.0f;
        button->textY = -4.0f;
        button->z = 0.0f;
        button->textScale = 0.1f;
        button->useMatrix = 1;
        SetStringToFontN(button->text, texts[i], FONT_LABEL, LABEL_TEXT_SIZE);
        menu->buttonAngle[i] = MenuDegrees(16.0f);
        SetButtonMatrix(menu, i);
    }

    // A restart costs a life, so it is offered only when one can be spared, and never in the
    // presentation list or the attract mode. Grey buttons can't be chosen: choosing needs green > 128.
    const int32_t lives = GetGlobalVariableByName("player.lives");
    const int32_t mode = GetGlobalVariableByName("options.gameMode");
    if ((lives < 2 && mode <= 1) || activeStageList == 0 ||
        GetGlobalVariableByName("options.attractMode") == 1) {
        SubMenuButton *restart = PauseButton(menu, PAUSE_RESTART);
        restart->r = restart->g = restart->b = 128;
    }

    menu->padTexture = uint8_t(LoadTexture("Data/Game/Menu/VirtualDPad.png", 3));
    menu->frameX = 0.0f;
    menu->frameTargetX = 1.75f * SCREEN_XCENTER_F - 2.0f * (SCREEN_XCENTER_F - 160.0f);
    menu->frameY = 0.0f;
    menu->frameZ = 160.0f;
    menu->frameAngle = 0.0f;
    menu->frameTargetAngle = MenuDegrees(-16.0f);
    menu->pauseIconX = SCREEN_XCENTER_F - 76.0f;
    menu->pauseIconSpecialX = SCREEN_XCENTER_F - 52.0f;
    menu->pauseIconY = 104.0f;
    menu->state = PAUSE_OPENING;
    menu->touchLatch = 1;
}

static bool Greyed(PauseMenu *menu, int32_t i) {
    return PauseButton(menu, i)->g <= 128;
}

static void Choose(PauseMenu *menu, int32_t i) {
    SubMenuButton *button = PauseButton(menu, i);
    if (button->g <= 128) return;
    PlaySfx(SFX_MENU_SELECT, 0);
    button->state = SUBMENU_FLASHING;
    button->b = 255;
    menu->selection = i;
    menu->state = PAUSE_CHOSEN;
}

static void OpenQuestion(PauseMenu *menu, const uint16_t *message, PauseMenuState state) {
    menu->dialog = CreateNativeObject(DialogPanel_Create, DialogPanel_Main);
    if (message)
        SetStringToFontN(NativePayload<DialogPanel>(menu->dialog)->message, message, FONT_TEXT,
                         DIALOG_TEXT_SIZE);
    menu->state = state;
}

static void OpenExitQuestion(PauseMenu *menu) {
    const bool noSave = GetGlobalVariableByName("options.gameMode") == 0;
    OpenQuestion(menu, noSave ? strNSExitMessage : strExitMessage, PAUSE_EXIT_QUESTION);
    // the result screen of a time attack run reads this as "given up"
    SetGlobalVariableByName("timeAttack.result", 1000000);
}

static void WaitWithKeys(PauseMenu *menu) {
    if (gKeyPress.keys[KEY_UP]) {
        // Both directions wrap: up from row 0 goes to row 3, and down from row 3 goes to row 0.
        menu->selection = menu->selection <= 0 ? SUBMENU_ROW_COUNT - 1 : menu->selection - 1;
        PlaySfx(SFX_MENU_MOVE, 0);
    } else if (gKeyPress.keys[KEY_DOWN]) {
        menu->selection = menu->selection >= SUBMENU_ROW_COUNT - 1 ? 0 : menu->selection + 1;
        PlaySfx(SFX_MENU_MOVE, 0);
    }
    // The selection indexes the buttons array just below, so a value outside the rows is reset to
    // the first one.
    if (menu->selection < 0 || menu->selection >= SUBMENU_ROW_COUNT) menu->selection = 0;
    // Blue 0 marks the selected row and 255 the others. The touch code uses the same mark to
    // remember which row the finger was on.
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) PauseButton(menu, i)->b = i == menu->selection ? 0 : 255;
    if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) Choose(menu, menu->selection);
}

static void WaitWithTouches(PauseMenu *menu) {
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT && menu->state == PAUSE_CHOOSING; ++i) {
        SubMenuButton *button = PauseButton(menu, i);
        if (gKeyDown.touches > 0 && !Greyed(menu, i))
            button->b = CheckTouchRect(&gKeyDown, -80.0f, PAUSE_ROW_Y[i], 112.0f, 12.0f) >= 0 ? 0 : 255;
        else if (button->b == 0)
            Choose(menu, i);
    }
    if (menu->state == PAUSE_CHOOSING && (gKeyDown.keys[KEY_UP] || gKeyDown.keys[KEY_DOWN])) {
        usePhysicalControls = 1;
        menu->selection = 0;
    }
}

static void Wait(PauseMenu *menu) {
    CheckKeyDown(&gKeyDown);
    CheckKeyPress(&gKeyPress);
    if (usePhysicalControls == 1 && gKeyDown.touches > 0) {
        usePhysicalControls = 0;
    } else if (usePhysicalControls == 1) {
        WaitWithKeys(menu);
    } else {
        WaitWithTouches(menu);
    }

    // The paused frame's corner (where the pause icon stands) continues at once, but only after every
    // touch was lifted once, so the touch that paused the game does not resume it.
    if (gKeyDown.touches == 0) {
        menu->touchLatch = 0;
    } else if (menu->state == PAUSE_CHOOSING && menu->touchLatch == 0 &&
               CheckTouchRect(&gKeyDown, SCREEN_XCENTER_F, SCREEN_YCENTER_F, 112.0f, 24.0f) >= 0) {
        menu->selection = PAUSE_CONTINUE;
        PlaySfx(SFX_MENU_WARNING, 0);
        menu->state = PAUSE_CHOSEN;
    }

    if (menu->backKeyCooldown > 0) {
        menu->backKeyCooldown--;
    } else if (menu->state == PAUSE_CHOOSING && gKeyPress.keys[KEY_B]) {
        OpenExitQuestion(menu);
        PlaySfx(SFX_MENU_WARNING, 0);
    }
}

static void SetTurnTargets(PauseMenu *menu, float titleTarget, float buttonTarget, float speedStep) {
    menu->titleTargetAngle = titleTarget;
    menu->titleAngleSpeed = 0.0f;
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        menu->buttonTargetAngle[i] = buttonTarget;
        // Each row gets its own starting speed, so they don't turn in step: a step of 0.02 gives
        // 0.02, 0.04, 0.06 and 0.08. Turning back uses a negative step.
        menu->buttonAngleSpeed[i] = speedStep * float(i + 1);
    }
}

static void Chosen(PauseMenu *menu) {
    if (PauseButton(menu, menu->selection)->state != SUBMENU_IDLE) return;
    const bool noSave = GetGlobalVariableByName("options.gameMode") == 0;
    switch (menu->selection) {
        case PAUSE_CONTINUE:
            menu->frameTargetAngle = 0.0f;
            menu->timer = 0.0f;
            menu->state = PAUSE_RESUMING;
            break;
        case PAUSE_RESTART:
            OpenQuestion(menu, noSave ? strNSRestartMessage : strRestartMessage, PAUSE_RESTART_QUESTION);
            break;
        case PAUSE_SETTINGS:
            menu->state = PAUSE_TURNING_AWAY;
            SetTurnTargets(menu, MenuDegrees(-90.0f), MenuDegrees(-90.0f), 0.02f);
            break;
        default: OpenExitQuestion(menu); break;
    }
}

static void DrawPauseIcon(PauseMenu *menu) {
    // List 3 is the one the special stages are started from; the icon stands 24 units further
    // right there.
    const float x = activeStageList == 3 ? menu->pauseIconSpecialX : menu->pauseIconX;
    RenderImage(x, 104.0f, 160.0f, 0.25f, 0.25f, 32.0f, 32.0f, 64.0f, 64.0f, 160.0f, 258.0f, 255,
                menu->padTexture);
}

// Back to the game: the bank is rebuilt, so nothing of this object may be used afterwards.
static void Resume(PauseMenu *menu) {
    // Copied now because the menu's memory is given up by ClearNativeObjects, and the value is
    // needed after that.
    const uint8_t restartMusic = menu->restartMusic;
    mixFiltersOnJekyll = 1;
    // State 3 returns right after this call and skips the drawing at the end of the main call, so
    // the last frame is drawn here, flat and without the panel, with the icon on top.
    SetRenderBlendMode(0);
    NewRenderState();
    SetRenderMatrix(nullptr);
    RenderQuillBuffer(64, 160.0f);
    DrawPauseIcon(menu);

    ClearNativeObjects();
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    NativeObject *pad = CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
    // The pad's own icon starts fully opaque, so it takes over from the one just drawn without
    // fading in.
    NativePayload<VirtualDPad>(pad)->pauseIconAlpha = 255;
    ResumeSound();
    if (restartMusic == 1) PlayMusic(currentMusicTrack);
    gameMode = ENGINE_MAINGAME;
}

static void FreezeDialog(PauseMenu *menu) {
    if (menu->dialog) NativePayload<DialogPanel>(menu->dialog)->state = DIALOG_FROZEN;
    CreateNativeObject(FadeScreen_Create, FadeScreen_Main);
}

static void TurnAway(PauseMenu *menu, float e) {
    // Angles fall towards their targets here. A part that has arrived is skipped, so it stays put
    // while the others finish.
    if (menu->titleAngle > menu->titleTargetAngle) {
        TurnTitleAway(&menu->titleAngle, &menu->titleAngleSpeed, menu->titleTargetAngle, e);
        SetTitleMatrix(menu, menu->buttonBaseX);
    }
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        if (menu->buttonAngle[i] <= menu->buttonTargetAngle[i]) continue;
        TurnButtonAway(&menu->buttonAngle[i], &menu->buttonAngleSpeed[i], menu->buttonTargetAngle[i], e);
        SetButtonMatrix(menu, i);
    }
}

static void TurnBack(PauseMenu *menu, float e) {
    // The mirror of TurnAway with the comparisons reversed, as the angles now rise to their
    // targets.
    if (menu->titleAngle < menu->titleTargetAngle) {
        TurnTitleBack(&menu->titleAngle, &menu->titleAngleSpeed, menu->titleTargetAngle, e);
        SetTitleMatrix(menu, menu->buttonBaseX);
    }
    for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i) {
        if (menu->buttonAngle[i] >= menu->buttonTargetAngle[i]) continue;
        TurnButtonBack(&menu->buttonAngle[i], &menu->buttonAngleSpeed[i], menu->buttonTargetAngle[i], e);
        SetButtonMatrix(menu, i);
    }
}

static int32_t DialogResult(PauseMenu *menu) {
    return menu->dialog ? NativePayload<DialogPanel>(menu->dialog)->result : DIALOG_ANSWERED_NO;
}

void PauseMenu_Main(NativeObject *object) {
    PauseMenu *menu = NativePayload<PauseMenu>(object);
    const float d = deltaTime, e = 60.0f * deltaTime;

    switch (menu->state) {
        case PAUSE_OPENING: {
            TextLabel *title = NativePayload<TextLabel>(menu->title);
            title->alignOffset /= 1.125f * e;
            menu->timer += 2.0f * d;
            title->alpha = int32_t(256.0f * menu->timer);
            for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i)
                PauseButton(menu, i)->slideOffset =
                    MenuApproach(PauseButton(menu, i)->slideOffset, -176.0f, 16.0f);
            menu->frameX = MenuApproach(menu->frameX, menu->frameTargetX, 12.0f);
            menu->frameZ = MenuApproach(menu->frameZ, 512.0f, 12.0f);
            menu->frameAngle = MenuApproach(menu->frameAngle, menu->frameTargetAngle, 16.0f);
            if (menu->timer > 1.0f) {
                menu->timer = 0.0f;
                menu->state = PAUSE_CHOOSING;
            }
            break;
        }

        case PAUSE_CHOOSING: Wait(menu); break;

        case PAUSE_RESUMING:
            NativePayload<TextLabel>(menu->title)->alignOffset += 10.0f * e;
            for (int32_t i = 0; i < SUBMENU_ROW_COUNT; ++i)
                PauseButton(menu, i)->slideOffset += float(12 + i) * e;
            menu->timer += 2.0f * d;
            menu->frameX = MenuApproach(menu->frameX, 0.0f, 5.0f);
            menu->frameZ = MenuApproach(menu->frameZ, 160.0f, 5.0f);
            menu->frameAngle = MenuApproach(menu->frameAngle, menu->frameTargetAngle, 6.0f);
            if (menu->timer > 0.9f) {
                Resume(menu);
                return;
            }
            break;

        case PAUSE_CHOSEN: Chosen(menu); break;

        case PAUSE_TURNING_AWAY: {
            TurnAway(menu, e);
            menu->frameX = MenuApproach(menu->frameX, 1024.0f, 16.0f);
            const int32_t last = SUBMENU_ROW_COUNT - 1;
            if (menu->buttonAngle[last] <= menu->buttonTargetAngle[last]) {
                menu->state = PAUSE_SCREEN_OPEN;
                SetTurnTargets(menu, MenuDegrees(22.5f), MenuDegrees(16.0f), -0.02f);
                if (menu->selection == PAUSE_SETTINGS) {
                    menu->settings = CreateNativeObject(SettingsScreen_Create, SettingsScreen_Main);
                    SettingsScreen *settings = NativePayload<SettingsScreen>(menu->settings);
                    settings->owner = object;
                    settings->fromPause = 1;
                }
            }
            break;
        }

        case PAUSE_SCREEN_OPEN: break;

        case PAUSE_TURNING_BACK:
            TurnBack(menu, e);
            menu->frameX = MenuApproach(menu->frameX, menu->frameTargetX - 32.0f, 16.0f);
            if (menu->frameX < menu->frameTargetX - 16.0f) {
                menu->frameX = menu->frameTargetX - 16.0f;
                menu->state = PAUSE_CHOOSING;
            }
            break;

        case PAUSE_RESTART_QUESTION:
            switch (DialogResult(menu)) {
                case DIALOG_ANSWERED_YES:
                    menu->state = PAUSE_SCREEN_OPEN;
                    gameMode = ENGINE_RESTART;
                    stageMode = STAGEMODE_LOAD;
                    if (GetGlobalVariableByName("options.gameMode") < 2)
                        SetGlobalVariableByName("player.lives", GetGlobalVariableByName("player.lives") - 1);
                    SetGlobalVariableByName("lampPostID", 0);
                    FreezeDialog(menu);
                    break;
                case DIALOG_ANSWERED_NO: menu->state = PAUSE_CHOOSING; break;
                default: break;
            }
            break;

        case PAUSE_EXIT_QUESTION:
            switch (DialogResult(menu)) {
                case DIALOG_UNANSWERED: break;
                case DIALOG_ANSWERED_YES:
                    menu->state = PAUSE_SCREEN_OPEN;
                    gameMode =
                        GetGlobalVariableByName("options.gameMode") < 2 ? ENGINE_EXITGAME : ENGINE_ENDGAME;
                    FreezeDialog(menu);
                    break;
                default:
                    menu->state = PAUSE_CHOOSING;
                    menu->backKeyCooldown = BACK_KEY_COOLDOWN;
                    break;
            }
            break;

        default: break;
    }

    // the paused game frame on its panel, then the pause icon in the view's corner
    SetRenderBlendMode(0);
    NewRenderState();
    MatrixRotateY(menu->frameMatrix, menu->frameAngle);
    MenuTranslateAfter(menu->frameMatrix, menu->scratchMatrix, menu->frameX, menu->frameY, menu->frameZ);
    SetRenderMatrix(menu->frameMatrix);
    RenderRect(-SCREEN_XCENTER_F - 4.0f, SCREEN_YCENTER_F + 4.0f, 0.0f, SCREEN_XSIZE_F + 8.0f,
               SCREEN_YSIZE_F + 8.0f, 0, 0, 0, 255);
    RenderQuillBuffer(64, 0.0f);
    NewRenderState();
    SetRenderMatrix(nullptr);
    if (menu->state != PAUSE_SCREEN_OPEN) DrawPauseIcon(menu);
    SetRenderBlendMode(1);
    NewRenderState();
}
