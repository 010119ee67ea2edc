// The main menu: a carousel of 3D buttons on a large circle, browsed by dragging, flicking, tapping or
// with the left and right keys; choosing a button flies it to the corner and opens its screen, the
// achievements button asks the host instead; the back key asks whether to leave the game.
#include <math.h>

#include "engine/audio/audio.h" // for SetMusicTrack, PlayMusic and PlaySfx
#include "engine/input/input.h" // for keys and touch tests
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/widgets.h"

// Front-end settings shared by every menu; the box region comes from the save data at start-up.
uint8_t usePhysicalControls = 0;
uint8_t globalBoxRegion = 0;

// The angle between neighbouring buttons, 9 degrees.
static const float ITEM_SPACING = 0.15707964f; // pi / 20
// Half the spacing, because CarouselAngle doubles the scroll: one step of scroll turns the
// carousel by exactly one button.
static const float SNAP_STEP = 0.07853982f;    // pi / 40

static CarouselButton *Item(MenuControl *menu, int32_t i) {
    return NativePayload<CarouselButton>(menu->items[i]);
}
static CarouselButton *BackButtonOf(MenuControl *menu) {
    return NativePayload<CarouselButton>(menu->backButton);
}
static ToviIDButton *Account(NativeObject *button) {
    return NativePayload<ToviIDButton>(button);
}
static CarouselButton *Front(MenuControl *menu) {
    // position is the button last selected, not always the nearest one: a touch drag leaves it
    // alone until SelectFront sets it again.
    return Item(menu, menu->position);
}

static void SetFrontCaptionState(MenuControl *menu, TextLabelState state) {
    // A button may have been made without a caption.
    NativeObject *caption = Front(menu)->caption;
    if (caption) NativePayload<TextLabel>(caption)->state = state;
}

// ---- geometry ----

static float CarouselAngle(const MenuControl *menu, int32_t i) {
    // The front is at angle 0. Button 1 gets there at scroll -0.0785: twice that is -0.157, and
    // its own spacing adds 0.157.
    return 2.0f * menu->scroll + float(i) * menu->itemSpacing;
}

static float CarouselZ(const MenuControl *menu, int32_t i) {
    // Gives 160 at the front and grows to either side. RunClosing aims at this depth, so it must
    // agree with the one in PlaceButtons.
    return 672.0f - 512.0f * cosf(CarouselAngle(menu, i));
}

static void PlaceButtons(MenuControl *menu) {
    for (int32_t i = 0; i < menu->count; ++i) {
        CarouselButton *button = Item(menu, i);
        float a = CarouselAngle(menu, i);
        // The button in front stands at (0, 16, 160). Its neighbour at angle 0.157 stands at about
        // x 160 and y 36, so the row climbs to the right.
        button->x = 1024.0f * sinf(a);
        button->y = 128.0f * sinf(a) + 16.0f;
        button->z = 672.0f - 512.0f * cosf(a);
        // Depth 288 is reached where the cosine is 0.75, about 0.72 radians, so up to four buttons
        // show on either side of the front one.
        button->visible = button->z <= 288.0f;
    }
}

// The index of the button in front, from the scroll.
static uint8_t FrontIndex(const MenuControl *menu) {
    // Rounds up to the later button: scroll -0.04 gives 0.51 and so index 1. Scroll dragged past
    // either end is held to the first or last button.
    int32_t index = int32_t(ceilf(menu->scroll / -SNAP_STEP));
    if (index < 0) index = 0;
    if (index > menu->count - 1) index = menu->count - 1;
    return uint8_t(index);
}

// The lowest scroll: the last button in front.
static float ScrollEnd(const MenuControl *menu) {
    // With four buttons this is -3 steps, about -0.236; with a single button it is 0.
    return -(menu->scrollRange - SNAP_STEP);
}

// ---- create ----

static void AddItem(MenuControl *menu, NativeFunction create, NativeFunction main, uint8_t kind) {
    menu->items[menu->count] = CreateNativeObject(create, main);
    // The kind is kept beside the button because the optional achievements entry shifts the
    // indices after it, so an index alone does not tell which button it is.
    menu->itemKinds[menu->count] = kind;
    menu->count++;
}

static NativeObject *CreateAccountButton(float x, int32_t sourceX) {
    NativeObject *object = CreateNativeObject(ToviIDButton_Create, ToviIDButton_Main);
    ToviIDButton *button = Account(object);
    button->x = x;
    button->y = -92.0f;
    button->sourceX = sourceX;
    // Starts invisible; Browse fades the pair in.
    button->alpha = 0;
    return object;
}

void MenuControl_Create(NativeObject *object) {
    MenuControl *menu = NativePayload<MenuControl>(object);
    SetMusicTrack("MainMenu.ogg", 0, 1, 106596);
    CreateNativeObject(MenuBG_Create, MenuBG_Main);

    AddItem(menu, StartGameButton_Create, StartGameButton_Main, MENUITEM_STARTGAME);
    AddItem(menu, TimeAttackButton_Create, TimeAttackButton_Main, MENUITEM_TIMEATTACK);
    if (gameOnlineActive == 1)
        AddItem(menu, AchievementsButton_Create, AchievementsButton_Main, MENUITEM_ACHIEVEMENTS);
    AddItem(menu, OptionsButton_Create, OptionsButton_Main, MENUITEM_OPTIONS);

    menu->backButton = CreateNativeObject(BackButton_Create, BackButton_Main);
    CarouselButton *back = BackButtonOf(menu);
    // Parked out of sight at depth 0 until OpenChosen shows it and RunOpening brings it forward.
    back->visible = 0;
    back->x = 240.0f;
    back->y = -160.0f;
    back->z = 0.0f;

    menu->itemSpacing = ITEM_SPACING;
    menu->snapStep = SNAP_STEP;
    // Taken from count, so it has to follow the last AddItem.
    menu->scrollRange = float(menu->count) * SNAP_STEP;

    menu->accountButton1 = CreateAccountButton(SCREEN_XCENTER_F - 72.0f, 0);
    menu->accountButton2 = CreateAccountButton(SCREEN_XCENTER_F - 32.0f, 128);

    PlaceButtons(menu);
    PlayMusic(0);
    BackupNativeObjects();
}

// ---- browsing ----

static void SetRingGreens(MenuControl *menu, int32_t highlighted) {
    // Green 192 turns a ring orange and also serves as the pressed flag of the front and back
    // buttons. An index of -1 clears all the rings.
    for (int32_t i = 0; i < menu->count; ++i) Item(menu, i)->ringG = i == highlighted ? 192 : 255;
}

static void Choose(MenuControl *menu) {
    SetFrontCaptionState(menu, LABEL_FAST_BLINK);
    // OpenChosen measures the blinking time with this timer.
    menu->timer = 0.0f;
    menu->state = MENU_CHOSEN;
    PlaySfx(SFX_MENU_SELECT, 0);
}

// Controller mode and touching the front button both start from the button in front.
static void SelectFront(MenuControl *menu) {
    // The scroll may have moved by touch since position was last set, so it is worked out afresh.
    menu->position = FrontIndex(menu);
    Front(menu)->ringG = 192;
}

static void EnterControllerMode(MenuControl *menu) {
    // A press still pending here would otherwise fire its callback once touch mode returns.
    Account(menu->accountButton1)->pressed = 0;
    Account(menu->accountButton2)->pressed = 0;
    usePhysicalControls = 1;
    SelectFront(menu);
}

static void BrowseByKeys(MenuControl *menu) {
    if (menu->dragState == DRAG_IDLE && gKeyDown.touches == 0) {
        if (gKeyPress.keys[KEY_RIGHT] && menu->scroll > ScrollEnd(menu)) {
            menu->dragState = DRAG_MOVING;
            // Steps from the last target, which a finished move has made equal to the scroll.
            menu->target -= SNAP_STEP;
            PlaySfx(SFX_MENU_MOVE, 0);
            // Aims 0.01 beyond the target, so the eased movement passes it at some speed instead
            // of creeping up to it. At 60 frames a second one step takes 16 frames; aimed at the
            // target itself it would take 33.
            menu->keyStep = -0.01f;
            if (menu->position < menu->count - 1) menu->position++;
        } else if (gKeyPress.keys[KEY_LEFT] && menu->scroll < 0.0f) {
            menu->dragState = DRAG_MOVING;
            menu->target += SNAP_STEP;
            PlaySfx(SFX_MENU_MOVE, 0);
            menu->keyStep = 0.01f;
            if (menu->position > 0) menu->position--;
        } else if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) {
            BackupNativeObjects();
            Choose(menu);
        }
        // an orange ring marks the button the keys act on
        SetRingGreens(menu, menu->position);
    } else if (menu->dragState == DRAG_IDLE) {
        // A touch hands control back to the touch code from the next frame. During a move it has
        // to wait until the move is done.
        usePhysicalControls = 0;
        SetRingGreens(menu, -1);
    } else if (menu->dragState == DRAG_MOVING) {
        menu->scroll = MenuApproach(menu->scroll, menu->target + menu->keyStep, 8.0f);
        // Ends the move on the exact target, so small errors do not add up over many steps.
        if (fabsf(menu->target - menu->scroll) < 0.001f) {
            menu->scroll = menu->target;
            menu->dragState = DRAG_IDLE;
        }
    }
}

static bool InsideAccountButton(NativeObject *object, float x, float y) {
    ToviIDButton *button = Account(object);
    return MenuPointInside(x, y, button->x, button->y, 20.0f, 20.0f);
}

static void StartDrag(MenuControl *menu, float touchX) {
    menu->dragState = DRAG_MOVING;
    // Zero marks that there is no earlier sample, so the first frame of a drag moves nothing.
    menu->lastDrag = 0.0f;
    menu->touchStartX = touchX;
    // Snap compares with this to find the direction and the shortest distance to settle.
    menu->dragStartScroll = menu->scroll;
}

// Where a released or flung carousel settles: at least one button on in the direction it moved,
// never past either end.
static void Snap(MenuControl *menu) {
    // a tap left of the centre goes back one button, a tap right of it forward one
    if (menu->scroll == menu->dragStartScroll && menu->touchStartX < 0.0f) menu->scroll += 0.00001f;
    // A rising scroll goes back towards the first button. From button 2 at -0.157, released at
    // -0.14, the division gives -1.78, which rounds up to -1: button 1 at -0.0785.
    if (menu->scroll > menu->dragStartScroll) {
        menu->target = ceilf(menu->scroll / SNAP_STEP) * SNAP_STEP;
        if (menu->target < menu->dragStartScroll + SNAP_STEP)
            menu->target = menu->dragStartScroll + SNAP_STEP;
        // This limit comes last and overrides the one-button minimum, so a tap to the left on the
        // first button stays there.
        if (menu->target > 0.0f) menu->target = 0.0f;
    } else {
        // An unmoved scroll also comes here, which makes a tap right of the centre go forward.
        // From 0, a release at -0.03 rounds down to one full step.
        menu->target = floorf(menu->scroll / SNAP_STEP) * SNAP_STEP;
        if (menu->target > menu->dragStartScroll - SNAP_STEP)
            menu->target = menu->dragStartScroll - SNAP_STEP;
        if (menu->target < ScrollEnd(menu)) menu->target = ScrollEnd(menu);
    }
    menu->dragState = DRAG_SNAPPING;
    menu->scroll = MenuApproach(menu->scroll, menu->target, 8.0f);
}

static void BrowseByTouch(MenuControl *menu) {
    const bool touching = gKeyDown.touches > 0;
    const float touchX = gKeyDown.touchXF[0];
    const float touchY = gKeyDown.touchYF[0];
    const bool sideways = gKeyDown.keys[KEY_LEFT] || gKeyDown.keys[KEY_RIGHT];
    ToviIDButton *account1 = Account(menu->accountButton1);
    ToviIDButton *account2 = Account(menu->accountButton2);

    switch (menu->dragState) {
        case DRAG_IDLE:
            if (!touching) {
                // an account button acts when the touch that pressed it is lifted
                if (account1->pressed) {
                    // Cleared before the callback, so one lift acts once.
                    account1->pressed = 0;
                    PlaySfx(SFX_MENU_SELECT, 0);
                    JavaFunctionCallback(CALLBACK_ACCOUNT_FIRST);
                } else if (account2->pressed) {
                    account2->pressed = 0;
                    PlaySfx(SFX_MENU_SELECT, 0);
                    JavaFunctionCallback(CALLBACK_ACCOUNT_SECOND);
                } else if (sideways) {
                    EnterControllerMode(menu);
                }
            } else if (sideways) {
                EnterControllerMode(menu);
            } else {
                // The buttons are tested anew each frame, so a finger that slides off an account
                // button cancels it and starts a drag.
                account1->pressed = 0;
                account2->pressed = 0;
                // The square lies around (0, 16), where PlaceButtons puts the front button.
                if (MenuPointInside(touchX, touchY, 0.0f, 16.0f, 56.0f, 56.0f)) {
                    BackupNativeObjects();
                    menu->dragState = DRAG_HOLDING;
                    menu->holdStartX = touchX;
                    SelectFront(menu);
                } else if (InsideAccountButton(menu->accountButton1, touchX, touchY) &&
                           account1->alpha > 64) {
                    // Accepted only once alpha is above 64. From 0 in steps of 8, that is after
                    // nine frames of fading in.
                    account1->pressed = 1;
                } else if (InsideAccountButton(menu->accountButton2, touchX, touchY) &&
                           account1->alpha > 64) {
                    account2->pressed = 1;
                } else {
                    StartDrag(menu, touchX);
                }
            }
            break;
        case DRAG_MOVING:
            if (!touching) {
                menu->dragState = DRAG_GLIDING;
            } else {
                // A finger moved 100 units right adds 0.07 to the scroll; about 112 units make one
                // whole button.
                menu->dragDelta = (menu->touchStartX - touchX) * -0.0007f;
                // The change since the last frame moves the carousel, and after the lift it
                // becomes the speed of the glide.
                menu->velocity = menu->lastDrag != 0.0f ? menu->dragDelta - menu->lastDrag : 0.0f;
                menu->lastDrag = menu->dragDelta;
                menu->scroll += menu->velocity;
            }
            break;
        case DRAG_GLIDING:
            // At 60 frames a second the speed is divided by 1.125, so 0.0225 becomes 0.02.
            menu->velocity /= 60.0f * deltaTime * 1.125f;
            menu->scroll += menu->velocity;
            // The glide may run 0.05 past either end before it is stopped and pulled back.
            if (menu->scroll > 0.05f || menu->scroll < ScrollEnd(menu) - 0.05f) {
                menu->velocity = 0.0f;
                Snap(menu);
            } else if (fabsf(menu->velocity) < 0.0025f) {
                Snap(menu);
            }
            break;
        case DRAG_SNAPPING:
            if (touching) {
                // dragStartScroll is kept from the earlier drag, so catching the carousel and
                // letting go again still settles relative to the button where that drag began.
                menu->dragState = DRAG_MOVING;
                menu->touchStartX = touchX;
                menu->lastDrag = 0.0f;
            } else {
                menu->scroll = MenuApproach(menu->scroll, menu->target, 6.0f);
                if (fabsf(menu->target - menu->scroll) < 0.00025f) {
                    // Idle has to mean scroll equals target, as key browsing counts its next step
                    // from the target.
                    menu->scroll = menu->target;
                    menu->dragState = DRAG_IDLE;
                }
            }
            break;
        case DRAG_HOLDING: {
            CarouselButton *front = Front(menu);
            if (!touching) {
                // The ring shows whether the finger was still on the button in the last touching
                // frame; a lift outside it chooses nothing.
                if (front->ringG == 192) Choose(menu);
                front->ringG = 255;
                menu->dragState = DRAG_IDLE;
            } else {
                front->ringG = MenuPointInside(touchX, touchY, 0.0f, 16.0f, 56.0f, 56.0f) ? 192 : 255;
                // More than 8 units sideways makes a drag, even inside the button. The drag starts
                // from the present touch, so the carousel does not jump.
                if (fabsf(touchX - menu->holdStartX) > 8.0f) {
                    // moved off the button's place: the hold becomes a drag
                    StartDrag(menu, touchX);
                    front->ringG = 255;
                }
            }
            break;
        }
        default: break;
    }
}

static void Browse(MenuControl *menu) {
    CheckKeyDown(&gKeyDown);
    CheckKeyPress(&gKeyPress);

    // the account buttons stay hidden, and so inactive, where the host has no account service
    const bool accountsShown = gameLanguage != LANGUAGE_JA && gameLanguage != LANGUAGE_KO &&
                               gameLanguage != LANGUAGE_ZH && gameLanguage != LANGUAGE_ZS;
    // The pair fade together, so one alpha is tested for both. Steps of 8 from 0 stop at 256 after
    // 32 frames.
    if (accountsShown && Account(menu->accountButton1)->alpha <= 255) {
        Account(menu->accountButton1)->alpha += 8;
        Account(menu->accountButton2)->alpha += 8;
    }

    if (usePhysicalControls == 1)
        BrowseByKeys(menu);
    else
        BrowseByTouch(menu);
    // Sets every button from the scroll, which also removes any small distance left over from the
    // flight back.
    PlaceButtons(menu);

    // Browsing may just have chosen a button; without the state test, the back key in that same
    // frame would replace the choice with the exit question.
    if (menu->dragState != DRAG_IDLE || menu->state != MENU_BROWSING) return;
    if (menu->dialogCooldown > 0) {
        menu->dialogCooldown--;
    } else if (gKeyPress.keys[KEY_B]) {
        menu->dialog = CreateNativeObject(DialogPanel_Create, DialogPanel_Main);
        SetStringToFontN(NativePayload<DialogPanel>(menu->dialog)->message, strExitGame, FONT_TEXT,
                         DIALOG_TEXT_SIZE);
        menu->state = MENU_EXIT_QUESTION;
        PlaySfx(SFX_MENU_WARNING, 0);
    }
}

// ---- the chosen button and its screen ----

static void OpenChosen(MenuControl *menu) {
    menu->timer += deltaTime;
    // Holds for half a second, during which the chosen caption blinks.
    if (menu->timer <= 0.5f) return;
    menu->timer = 0.0f;

    NativeFunction create = nullptr, main = nullptr;
    switch (menu->itemKinds[menu->position]) {
        case MENUITEM_STARTGAME:
            create = SaveSelect_Create;
            main = SaveSelect_Main;
            break;
        case MENUITEM_TIMEATTACK:
            create = TimeAttack_Create;
            main = TimeAttack_Main;
            break;
        case MENUITEM_OPTIONS:
            create = OptionsMenu_Create;
            main = OptionsMenu_Main;
            break;
        case MENUITEM_ACHIEVEMENTS:
            // Achievements have no screen in this menu, so browsing resumes at once and the
            // caption stops blinking.
            JavaFunctionCallback(CALLBACK_ACHIEVEMENT_LIST);
            menu->state = MENU_BROWSING;
            SetFrontCaptionState(menu, LABEL_SHOWN);
            return;
        default:
            menu->state = MENU_BROWSING;
            SetFrontCaptionState(menu, LABEL_SHOWN);
            return;
    }
    menu->state = MENU_OPENING;
    // The carousel's glide uses the same field; a leftover speed would add to the rush of
    // RunOpening.
    menu->velocity = 0.0f;
    Front(menu)->ringG = 255;
    SetFrontCaptionState(menu, LABEL_HIDDEN);
    BackButtonOf(menu)->visible = 1;
    CreateNativeObject(create, main);
}

// The other buttons rush past the viewer, the chosen one flies to the top right and the back button
// comes forward.
static void RunOpening(MenuControl *menu) {
    ToviIDButton *account1 = Account(menu->accountButton1);
    ToviIDButton *account2 = Account(menu->accountButton2);
    if (account1->alpha > 0) account1->alpha -= 8;
    if (account2->alpha > 0) account2->alpha -= 8;

    const float d = 60.0f * deltaTime;
    // Half of the speed change comes before the move and half after it, so the path does not
    // depend on the frame rate. Two frames with d = 1 move a button -0.125 and -0.375; one frame
    // with d = 2 moves it the same -0.5.
    menu->velocity -= 0.125f * d;
    for (int32_t i = 0; i < menu->count; ++i)
        if (i != menu->position) Item(menu, i)->z += d * menu->velocity;
    menu->velocity -= 0.125f * d;

    menu->timer += deltaTime;
    // The chosen button waits half a second while the others clear the view, then eases to (112,
    // 64, 200).
    if (menu->timer > 0.5f) {
        CarouselButton *front = Front(menu);
        front->x = MenuApproach(front->x, 112.0f, 16.0f);
        front->y = MenuApproach(front->y, 64.0f, 16.0f);
        front->z = MenuApproach(front->z, 200.0f, 16.0f);
        CarouselButton *back = BackButtonOf(menu);
        back->z = MenuApproach(back->z, 320.0f, 16.0f);
    }
    if (menu->timer > 1.5f) {
        // Left at zero for RunClosing, which counts from here; nothing changes it while the screen
        // is open.
        menu->timer = 0.0f;
        menu->state = MENU_SCREEN_OPEN;
        for (int32_t i = 0; i < menu->count; ++i)
            if (i != menu->position) Item(menu, i)->visible = 0;
    }
}

static void CloseScreen(MenuControl *menu, CarouselButton *back) {
    PlaySfx(SFX_MENU_BACK, 0);
    // RunScreenOpen takes an orange ring without a touch as a finished press, so a ring left
    // orange would close the next screen at once.
    back->ringG = 255;
    menu->state = MENU_CLOSING;
}

static void RunScreenOpen(MenuControl *menu) {
    CheckKeyDown(&gKeyDown);
    CheckKeyPress(&gKeyPress);
    CarouselButton *back = BackButtonOf(menu);
    if (gKeyDown.touches > 0) {
        // The ring is orange only while the finger is on the button, so sliding off before the
        // lift cancels the press.
        back->ringG = CheckTouchRect(&gKeyDown, 122.0f, -80.0f, 32.0f, 32.0f) >= 0 ? 192 : 255;
    } else if (back->ringG == 192) {
        CloseScreen(menu, back);
        // Keeps the back key from closing a second time, with a second sound, in the same frame.
        return;
    }
    if (gKeyPress.keys[KEY_B]) CloseScreen(menu, back);
}

// Everything flies back into the carousel.
static void RunClosing(MenuControl *menu) {
    CarouselButton *back = BackButtonOf(menu);
    back->z = MenuApproach(back->z, 0.0f, 16.0f);
    menu->timer += deltaTime;
    if (menu->timer > 0.25f) {
        for (int32_t i = 0; i < menu->count; ++i) {
            if (i == menu->position) continue;
            CarouselButton *button = Item(menu, i);
            // Only the depth has to be restored, because RunOpening changed nothing else of these
            // buttons.
            button->z = MenuApproach(button->z, CarouselZ(menu, i), 8.0f);
            // Shows all of them during the flight; Browse then hides those too far round.
            button->visible = 1;
        }
        SetFrontCaptionState(menu, LABEL_SHOWN);
        CarouselButton *front = Front(menu);
        // The chosen button was moved on all three axes and returns to the front place, (0, 16,
        // 160).
        front->x = MenuApproach(front->x, 0.0f, 8.0f);
        front->y = MenuApproach(front->y, 16.0f, 8.0f);
        front->z = MenuApproach(front->z, 160.0f, 8.0f);
    }
    // Ends after one second, however close the buttons are by then; the first browsing frame puts
    // them in their exact places.
    if (menu->timer > 1.0f) {
        menu->timer = 0.0f;
        menu->velocity = 0.0f;
        menu->state = MENU_BROWSING;
    }
}

static void RunExitQuestion(MenuControl *menu) {
    // Without a dialog the answer counts as no, so the menu cannot wait for ever. A result other
    // than yes or no keeps the question open.
    int32_t result = menu->dialog ? NativePayload<DialogPanel>(menu->dialog)->result : DIALOG_ANSWERED_NO;
    if (result == DIALOG_ANSWERED_YES) JavaFunctionCallback(CALLBACK_QUIT);
    if (result == DIALOG_ANSWERED_YES || result == DIALOG_ANSWERED_NO) {
        // the back key that answered must not ask again at once
        menu->dialogCooldown = 50;
        menu->state = MENU_BROWSING;
    }
}

void MenuControl_Main(NativeObject *object) {
    MenuControl *menu = NativePayload<MenuControl>(object);
    // a menu without buttons (never created through MenuControl_Create) has nothing to run
    if (menu->count < 1 || menu->count > MENU_ITEM_COUNT || menu->position >= menu->count) return;
    // One state runs per frame, and nothing is drawn here: the buttons and the background are
    // objects with mains of their own, and this only moves and marks the buttons.
    switch (menu->state) {
        case MENU_BROWSING: Browse(menu); break;
        case MENU_CHOSEN: OpenChosen(menu); break;
        case MENU_OPENING: RunOpening(menu); break;
        case MENU_SCREEN_OPEN: RunScreenOpen(menu); break;
        case MENU_CLOSING: RunClosing(menu); break;
        case MENU_EXIT_QUESTION: RunExitQuestion(menu); break;
        default: break; // held by a sub-screen
    }
}
