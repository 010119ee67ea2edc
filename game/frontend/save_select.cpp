// SaveSelect: the no-save button, the four save slots and the delete mode; continues a saved game at
// once, or turns the list away and opens the player select for a new one.
#include "engine/audio/audio.h"   // for PlaySfx and StopMusic
#include "engine/input/input.h"   // for keys and touch tests
#include "engine/io/io.h"         // for saveRAM, ReadSaveRAMData and WriteSaveRAMData
#include "engine/script/script.h" // for SetGlobalVariableByName
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/save_screens.h"
#include "game/frontend/widgets.h"

// Runs the save list as a state machine in which a choice is first shown by a flashing button and
// then carried out. ReadListInput turns keys or touches into a button number from 0 to 5, or -1,
// which the normal list and the delete mode handle differently. The selection field carries that
// number on to the later states. A list button's state also tells whether its slot is used:
// SUBMENU_SLOT means used, and hasSaves sums this up for the delete button. The carousel is held
// while a choice is carried out and released when the list takes input again.
enum {
    SFX_DELETE = 9, // choosing the delete button or a slot to delete
    SFX_SLOT_CLEARED = 39
};

// List rows, top to bottom: no save, then the slots.
static const float rowY[SAVESELECT_BUTTON_COUNT] = {48.0f, 18.0f, -12.0f, -42.0f, -72.0f};

// The delete button slides between these two places and stays at the hidden one while no slot is
// used.
static const float DELETE_SHOWN_X = 92.0f;
static const float DELETE_HIDDEN_X = 512.0f;

// The values a cleared slot gets, words 0 to 6; word 7 is not the menu's.
static const int32_t clearedSlot[SAVE_SLOT_WORDS - 1] = {0, 3, 0, 50000, 0, 0, 0};

static float Radians(float degrees) {
    return degrees * (MENU_PI / 180.0f);
}

// Slots count from 0 while list buttons count from 1, because button 0 is the no-save button:
// button 3 shows slot 2. Callers holding a button number must subtract 1.
static int32_t *SlotWords(int32_t slot) {
    return &saveRAM[SAVE_SLOT_WORDS * slot];
}

static MenuControl *Menu(SaveSelect *screen) {
    return NativePayload<MenuControl>(screen->menuControl);
}
static TextLabel *Title(SaveSelect *screen) {
    return NativePayload<TextLabel>(screen->title);
}
static PushButton *DeleteButton(SaveSelect *screen) {
    return NativePayload<PushButton>(screen->deleteButton);
}
static SubMenuButton *ListButton(SaveSelect *screen, int32_t i) {
    return NativePayload<SubMenuButton>(screen->buttons[i]);
}

// The carousel's front and back buttons, which the screen moves aside; null while the menu has none.
static CarouselButton *FrontButton(MenuControl *menu) {
    // A position at or past the item count, or an item without an object, gives null, and
    // MoveCarouselAside then leaves that button alone.
    if (menu->position >= MENU_ITEM_COUNT || !menu->items[menu->position]) return nullptr;
    return NativePayload<CarouselButton>(menu->items[menu->position]);
}
static CarouselButton *BackButtonOf(MenuControl *menu) {
    return menu->backButton ? NativePayload<CarouselButton>(menu->backButton) : nullptr;
}

// An ordinary stage value is one more than its place in the name list, so 4 gives entry 3. From
// SAVE_STAGE_SPECIAL on, the special position decides instead: 0 to 5 are accepted, and 2 gives
// entry 21. The last check catches ordinary values that run past the 25 names.
const uint16_t *SaveSlotStageName(int32_t stage, int32_t specialPosition) {
    if (stage < 1) return nullptr;
    int32_t index = stage - 1;
    if (stage >= SAVE_STAGE_SPECIAL) {
        if (specialPosition < 0 || specialPosition >= SAVE_STAGE_NAME_COUNT - SAVE_SPECIAL_STAGE_FIRST)
            return nullptr;
        index = SAVE_SPECIAL_STAGE_FIRST + specialPosition;
    }
    if (index >= SAVE_STAGE_NAME_COUNT) return nullptr;
    return strSaveStageList[index];
}

// matrix = rotation about y, then the translation.
static void TurnedMatrix(float *matrix, float *scratch, float angle, float x, float y, float z) {
    // The turn has to come first so that the item turns about its own vertical axis. Moved first,
    // it would swing round the origin.
    MatrixRotateY(matrix, angle);
    MenuTranslateAfter(matrix, scratch, x, y, z);
}

static void PlaceTitle(SaveSelect *screen) {
    TurnedMatrix(Title(screen)->matrix, screen->scratchMatrix, screen->titleAngle, -128.0f, 80.0f, 160.0f);
}

// The matrix is not derived again by itself, so this must follow a change of buttonAngles, as it
// does in TurnAway and TurnBack.
static void PlaceListButton(SaveSelect *screen, int32_t i) {
    TurnedMatrix(ListButton(screen, i)->parentMatrix, screen->scratchMatrix, screen->buttonAngles[i], -128.0f,
                 rowY[i], 160.0f);
}

// The text may be null: ShowSlot passes on what SaveSlotStageName gives for a stage value without
// a name.
static void ShowCaption(SubMenuButton *button, const uint16_t *text, float textY, float textScale) {
    SetStringToFontN(button->text, text, FONT_LABEL, LABEL_TEXT_SIZE);
    button->textY = textY;
    button->textScale = textScale;
}

// The idle state is what marks the slot as empty later on: choosing it leads to the player select,
// and the delete mode does not accept it.
static void ShowEmptySlot(SubMenuButton *button) {
    ShowCaption(button, strNewGame, -4.0f, 0.1f);
    button->state = SUBMENU_IDLE;
}

// A used slot shows its stage in the save-slot look, with the character and the emeralds.
static bool ShowSlot(SubMenuButton *button, int32_t slot) {
    const int32_t *words = SlotWords(slot);
    button->characterIcon = uint8_t(words[SAVE_SLOT_CHARACTER]);
    button->emeraldFlags = uint8_t(words[SAVE_SLOT_EMERALDS]);
    // A stage below 1 means an empty slot. A value too high for the name list still counts as a
    // used slot, just without a name. The result feeds hasSaves.
    if (words[SAVE_SLOT_STAGE] < 1) {
        ShowEmptySlot(button);
        return false;
    }
    ShowCaption(button, SaveSlotStageName(words[SAVE_SLOT_STAGE], words[SAVE_SLOT_SPECIALPOS]), 2.0f, 0.08f);
    button->state = SUBMENU_SLOT;
    return true;
}

static NativeObject *CreateListButton(SaveSelect *screen, int32_t i) {
    NativeObject *object = CreateNativeObject(SubMenuButton_Create, SubMenuButton_Main);
    // Stored before anything else, since ListButton and PlaceListButton reach the button through
    // this array.
    screen->buttons[i] = object;
    SubMenuButton *button = ListButton(screen, i);
    // The button starts far off to the side, and Open slides it to -176.
    button->slideOffset = 512.0f;
    button->z = 0.0f;
    button->useMatrix = 1;
    screen->buttonAngles[i] = screen->buttonTargetAngles[i] = Radians(16.0f);
    PlaceListButton(screen, i);
    return object;
}

void SaveSelect_Create(NativeObject *object) {
    SaveSelect *screen = NativePayload<SaveSelect>(object);
    screen->menuControl = GetNativeObject(0);

    screen->title = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *title = Title(screen);
    title->font = FONT_HEADING;
    title->scale = gameLanguage == LANGUAGE_EN ? 0.2f : 0.12f;
    title->alpha = 0;
    title->z = 0.0f;
    title->state = LABEL_SHOWN;
    title->alignOffset = 512.0f;
    SetStringToFontN(title->text, strSaveSelect, FONT_HEADING, LABEL_TEXT_SIZE);
    title->useMatrix = 1;
    screen->titleAngle = screen->titleTargetAngle = Radians(22.5f);
    PlaceTitle(screen);

    screen->deleteButton = CreateNativeObject(PushButton_Create, PushButton_Main);
    PushButton *deleteButton = DeleteButton(screen);
    deleteButton->x = 384.0f;
    deleteButton->y = -16.0f;
    deleteButton->scale = gameLanguage == LANGUAGE_FR ? 0.15f : 0.2f;
    deleteButton->bodyColour = 0x00A048;
    SetStringToFontN(deleteButton->text, strDelete, FONT_LABEL, LABEL_TEXT_SIZE);

    CreateListButton(screen, 0);
    ShowCaption(ListButton(screen, 0), strNoSave, -4.0f, 0.1f);

    // The save data must be in saveRAM before the loop below, which builds the slot buttons from
    // it.
    ReadSaveRAMData();
    for (int32_t slot = 0; slot < SAVE_SLOT_COUNT; ++slot) {
        CreateListButton(screen, slot + 1);
        if (ShowSlot(ListButton(screen, slot + 1), slot)) screen->hasSaves = 1;
    }
}

// ---- choosing ----

// Back to the list. A touch-chosen button keeps its yellow tint, which would choose it again at once
// with no touch down, so the tints are cleared in touch mode.
static void ReturnToList(SaveSelect *screen) {
    screen->state = SAVESELECT_CHOOSING;
    // With keys there is nothing to clear, because ReadListKeys rewrites the tints of the whole
    // list in each frame.
    if (usePhysicalControls == 1) return;
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) ListButton(screen, i)->b = 255;
}

static bool AnyDirectionHeld() {
    return gKeyDown.keys[KEY_UP] || gKeyDown.keys[KEY_DOWN] || gKeyDown.keys[KEY_LEFT] ||
           gKeyDown.keys[KEY_RIGHT];
}

// Keys: up and down walk the list (and the delete button when there are saves), left and right jump
// between the delete button and the no-save button. The chosen button (0-5), or -1.
static int32_t ReadListKeys(SaveSelect *screen) {
    if (gKeyDown.touches > 0) {
        // the key highlight goes too, or lifting this touch would choose the highlighted button
        usePhysicalControls = 0;
        for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) ListButton(screen, i)->b = 255;
        DeleteButton(screen)->state = PUSHBUTTON_IDLE;
        return -1;
    }
    // With saves the walk covers 0 to 5, without them 0 to 4. Up from the no-save button therefore
    // wraps to the delete button or to the last slot.
    const int32_t last = screen->hasSaves ? SAVESELECT_DELETE : SAVESELECT_BUTTON_COUNT - 1;
    // The range can shrink when the last save is deleted, so a selection outside it goes back to
    // the no-save button before it is used.
    if (screen->selection < 0 || screen->selection > last) screen->selection = 0;
    if (gKeyPress.keys[KEY_UP]) {
        screen->selection = screen->selection > 0 ? screen->selection - 1 : last;
        PlaySfx(SFX_MENU_MOVE, 0);
    } else if (gKeyPress.keys[KEY_DOWN]) {
        screen->selection = screen->selection < last ? screen->selection + 1 : 0;
        PlaySfx(SFX_MENU_MOVE, 0);
    } else if (screen->hasSaves && (gKeyPress.keys[KEY_LEFT] || gKeyPress.keys[KEY_RIGHT])) {
        screen->selection = screen->selection == SAVESELECT_DELETE ? 0 : SAVESELECT_DELETE;
        PlaySfx(SFX_MENU_MOVE, 0);
    }
    // Blue 0 turns a button yellow, the same tint that touch mode uses as its pressed mark.
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i)
        ListButton(screen, i)->b = i == screen->selection ? 0 : 255;
    DeleteButton(screen)->state = screen->selection == SAVESELECT_DELETE ? PUSHBUTTON_LIT : PUSHBUTTON_IDLE;
    if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) return screen->selection;
    return -1;
}

// Touches: a list button is lit (blue 0) while touched and chosen when the touch is lifted; the delete
// button likewise through its state. The chosen button (0-5), or -1.
static int32_t ReadListTouches(SaveSelect *screen) {
    // No separate pressed flag is kept: the tint and the delete button's state carry the touch
    // over to the frame in which it is lifted. They are tested again while the touch lasts, so
    // sliding off a button cancels it.
    PushButton *deleteButton = DeleteButton(screen);
    int32_t chosen = -1;
    if (gKeyDown.touches > 0) {
        for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i)
            ListButton(screen, i)->b =
                CheckTouchRect(&gKeyDown, -64.0f, rowY[i], 96.0f, 12.0f) >= 0 ? 0 : 255;
        if (screen->hasSaves) {
            // The rim adds 64 units times the scale to the text's half width, which is 12.8 at
            // scale 0.2 and 9.6 at 0.15.
            const float halfWidth = 64.0f * deleteButton->scale + deleteButton->halfWidth;
            deleteButton->state =
                CheckTouchRect(&gKeyDown, deleteButton->x, deleteButton->y, halfWidth, 12.0f) >= 0
                    ? PUSHBUTTON_LIT
                    : PUSHBUTTON_IDLE;
        }
    } else {
        // The first lit button from the top wins, and the delete button is considered when no list
        // button is lit.
        for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT && chosen < 0; ++i)
            if (ListButton(screen, i)->b == 0) chosen = i;
        if (chosen < 0 && screen->hasSaves && deleteButton->state == PUSHBUTTON_LIT)
            chosen = SAVESELECT_DELETE;
    }
    if (chosen >= 0) {
        screen->selection = chosen;
        return chosen;
    }
    // Reached when nothing was chosen. A held direction hands control to the keys, starting at the
    // no-save button; ReadListKeys takes over in the next frame.
    if (AnyDirectionHeld()) {
        usePhysicalControls = 1;
        screen->selection = 0;
    }
    return -1;
}

static int32_t ReadListInput(SaveSelect *screen) {
    // Moving the button here, in both list states, also lets it slide out after the last used slot
    // has been cleared.
    DeleteButton(screen)->x =
        MenuApproach(DeleteButton(screen)->x, screen->hasSaves ? DELETE_SHOWN_X : DELETE_HIDDEN_X, 16.0f);
    return usePhysicalControls == 1 ? ReadListKeys(screen) : ReadListTouches(screen);
}

// SAVESELECT_CHOOSING: the chosen button flashes (a used slot in its save-slot look) and the choice is
// carried out when the flash is over.
static void ChooseButton(SaveSelect *screen, int32_t chosen) {
    if (chosen == SAVESELECT_DELETE) {
        PlaySfx(SFX_DELETE, 0);
        DeleteButton(screen)->state = PUSHBUTTON_FLASHING;
    } else {
        SubMenuButton *button = ListButton(screen, chosen);
        PlaySfx(SFX_MENU_SELECT, 0);
        // A used slot leads straight into a game, so the music stops at once; an empty slot or no
        // save goes on to another menu screen. The two flashing states keep the distinction until
        // CarryOutChoice reads it.
        if (button->state == SUBMENU_SLOT) {
            StopMusic();
            button->state = SUBMENU_SLOT_FLASHING;
        } else {
            button->state = SUBMENU_FLASHING;
        }
        // The highlight tint is taken off so that it does not mix with the flash or count as a
        // touch later.
        button->b = 255;
    }
    screen->state = SAVESELECT_CHOSEN;
}

// SAVESELECT_DELETE_MODE: a used slot is marked for deletion; anything else leaves the delete mode.
static void ChooseInDeleteMode(SaveSelect *screen, int32_t chosen) {
    // The range test comes first because the delete button, number 5, has no entry in the list
    // buttons. The no-save button, an empty slot and the delete button itself all end the delete
    // mode.
    const bool usedSlot =
        chosen >= 1 && chosen < SAVESELECT_BUTTON_COUNT && ListButton(screen, chosen)->state == SUBMENU_SLOT;
    if (usedSlot) {
        PlaySfx(SFX_DELETE, 0);
        ListButton(screen, chosen)->state = SUBMENU_SLOT_FLASHING;
        screen->selection = chosen;
        // The highlight narrows from the used slots to the chosen one while the question is
        // pending.
        for (int32_t i = 1; i < SAVESELECT_BUTTON_COUNT; ++i) ListButton(screen, i)->highlight = i == chosen;
        screen->state = SAVESELECT_DELETE_CHOSEN;
        return;
    }
    PlaySfx(SFX_MENU_BACK, 0);
    for (int32_t i = 1; i < SAVESELECT_BUTTON_COUNT; ++i) ListButton(screen, i)->highlight = 0;
    DeleteButton(screen)->state = PUSHBUTTON_IDLE;
    ReturnToList(screen);
}

static void StartSavedGame(SaveSelect *screen) {
    const int32_t slot = screen->selection - 1;
    const int32_t *words = SlotWords(slot);
    // SaveSelect_Main does nothing in this state, so the list stays as it is while the fade to the
    // game runs.
    screen->state = SAVESELECT_PLAYERSELECT;
    SetGlobalVariableByName("options.saveSlot", slot);
    SetGlobalVariableByName("options.gameMode", 1);
    SetGlobalVariableByName("options.stageSelectFlag", 0);
    SetGlobalVariableByName("player.lives", words[SAVE_SLOT_LIVES]);
    SetGlobalVariableByName("player.score", words[SAVE_SLOT_SCORE]);
    SetGlobalVariableByName("player.scoreBonus", words[SAVE_SLOT_SCOREBONUS]);
    SetGlobalVariableByName("specialStage.listPos", words[SAVE_SLOT_SPECIALPOS]);
    SetGlobalVariableByName("specialStage.emeralds", words[SAVE_SLOT_EMERALDS]);
    SetGlobalVariableByName("lampPostID", 0);
    debugMode = 0;
    const int32_t stage = words[SAVE_SLOT_STAGE];
    // A saved value from SAVE_STAGE_SPECIAL on means the game was left at a special stage: the
    // stage to play comes from the special position, and the rest of the value is the zone that
    // follows. An ordinary value of 4 starts stage 3 and sets nextZone to 3.
    if (stage >= SAVE_STAGE_SPECIAL) {
        SetGlobalVariableByName("specialStage.nextZone", stage - SAVE_STAGE_SPECIAL);
        InitStartingStage(3, words[SAVE_SLOT_SPECIALPOS], words[SAVE_SLOT_CHARACTER]);
    } else {
        SetGlobalVariableByName("specialStage.nextZone", stage - 1);
        InitStartingStage(1, stage - 1, words[SAVE_SLOT_CHARACTER]);
    }
    CreateNativeObject(FadeScreen_Create, FadeScreen_Main);
}

// SAVESELECT_CHOSEN: the carousel is held until the chosen button has finished flashing (the delete
// button ends idle, a slot button idle or back in its save-slot look).
static void CarryOutChoice(SaveSelect *screen) {
    MenuControl *menu = Menu(screen);
    menu->state = MENU_HELD;
    const bool deleting = screen->selection == SAVESELECT_DELETE;
    // Selection 5 is the delete button and would index past the five list buttons, so a stand-by
    // value is used for it.
    const int32_t slotState = deleting ? SUBMENU_IDLE : ListButton(screen, screen->selection)->state;
    if (deleting ? DeleteButton(screen)->state != PUSHBUTTON_IDLE
                 : slotState != SUBMENU_IDLE && slotState != SUBMENU_SLOT)
        return;

    // The carousel is released because the delete mode reads the list again and can be closed with
    // the back button.
    if (deleting) {
        menu->state = MENU_SCREEN_OPEN;
        screen->state = SAVESELECT_DELETE_MODE;
        // Keys move on from the delete button to the first slot, or a second press of the confirm
        // key would leave the delete mode again.
        if (usePhysicalControls == 1) screen->selection = 1;
        for (int32_t i = 1; i < SAVESELECT_BUTTON_COUNT; ++i)
            if (ListButton(screen, i)->state == SUBMENU_SLOT) ListButton(screen, i)->highlight = 1;
    } else if (slotState == SUBMENU_SLOT) {
        StartSavedGame(screen);
    } else {
        screen->state = SAVESELECT_TURNING_AWAY;
        screen->titleTargetAngle = Radians(-90.0f);
        screen->titleAngleSpeed = 0.0f;
        for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) {
            screen->buttonTargetAngles[i] = Radians(-90.0f);
            // The starting speed grows down the list, from 0.02 for the first button to 0.1 for
            // the last, which staggers their turns.
            screen->buttonAngleSpeeds[i] = 0.02f * float(i + 1);
        }
        // A slot was chosen for a new game, so stage select and debug mode are switched off. The
        // no-save choice keeps both as they are.
        if (screen->selection > 0) {
            SetGlobalVariableByName("options.stageSelectFlag", 0);
            debugMode = 0;
        }
    }
}

// ---- turning ----

static void MoveCarouselAside(SaveSelect *screen, float frontX, float backX) {
    // Called once a frame by both turns, with different targets. A missing front or back button is
    // skipped.
    MenuControl *menu = Menu(screen);
    if (CarouselButton *front = FrontButton(menu)) front->x = MenuApproach(front->x, frontX, 16.0f);
    if (CarouselButton *back = BackButtonOf(menu)) back->x = MenuApproach(back->x, backX, 16.0f);
}

// The title falls away faster and faster; each button the same once its starting speed has run out.
static void TurnAway(SaveSelect *screen, float e) {
    TurnTitleAway(&screen->titleAngle, &screen->titleAngleSpeed, screen->titleTargetAngle, e);
    PlaceTitle(screen);
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) {
        TurnButtonAway(&screen->buttonAngles[i], &screen->buttonAngleSpeeds[i], screen->buttonTargetAngles[i],
                       e);
        PlaceListButton(screen, i);
    }
    MoveCarouselAside(screen, 512.0f, 1024.0f);
    DeleteButton(screen)->x = MenuApproach(DeleteButton(screen)->x, DELETE_HIDDEN_X, 16.0f);

    const int32_t last = SAVESELECT_BUTTON_COUNT - 1;
    // The last button has the largest starting speed and falls last, so its angle decides when the
    // whole list has turned away.
    if (screen->buttonAngles[last] > screen->buttonTargetAngles[last]) return;
    screen->state = SAVESELECT_PLAYERSELECT;
    // Targets and speeds for the way back are laid out now, because the player select later sets
    // nothing but the state. The signs are reversed, and the lower buttons again get the larger
    // speeds.
    screen->titleTargetAngle = Radians(22.5f);
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) {
        screen->buttonTargetAngles[i] = Radians(16.0f);
        screen->buttonAngleSpeeds[i] = -0.02f * float(i + 1);
    }
}

static void TurnBack(SaveSelect *screen, float e) {
    TurnButtonBack(&screen->titleAngle, &screen->titleAngleSpeed, screen->titleTargetAngle, e);
    PlaceTitle(screen);
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) {
        TurnButtonBack(&screen->buttonAngles[i], &screen->buttonAngleSpeeds[i], screen->buttonTargetAngles[i],
                       e);
        PlaceListButton(screen, i);
    }
    MoveCarouselAside(screen, 112.0f, 230.0f);
    if (screen->hasSaves)
        DeleteButton(screen)->x = MenuApproach(DeleteButton(screen)->x, DELETE_SHOWN_X, 16.0f);

    MenuControl *menu = Menu(screen);
    CarouselButton *back = BackButtonOf(menu);
    // The carousel's back button is the clock of the return. It is drawn towards 230, a little
    // past its resting place, and once below 240 it is put at exactly 240 and the list takes input
    // again.
    if (back && back->x >= 240.0f) return;
    if (back) back->x = 240.0f;
    ReturnToList(screen);
    menu->state = MENU_SCREEN_OPEN;
}

// ---- deleting ----

static void AskToDelete(SaveSelect *screen) {
    Menu(screen)->state = MENU_HELD;
    // Waits until the slot button has finished flashing and is back in its save-slot look. The
    // state change below then keeps the dialog from being created twice.
    if (ListButton(screen, screen->selection)->state != SUBMENU_SLOT) return;
    screen->dialog = CreateNativeObject(DialogPanel_Create, DialogPanel_Main);
    SetStringToFontN(NativePayload<DialogPanel>(screen->dialog)->message, strDeleteMessage, FONT_TEXT,
                     DIALOG_TEXT_SIZE);
    screen->state = SAVESELECT_DELETE_QUESTION;
}

static void ReadDeleteAnswer(SaveSelect *screen) {
    const int32_t result = NativePayload<DialogPanel>(screen->dialog)->result;
    // Other results mean the dialog is still open, so the question is polled again in the next
    // frame.
    if (result != DIALOG_ANSWERED_YES && result != DIALOG_ANSWERED_NO) return;
    SubMenuButton *button = ListButton(screen, screen->selection);
    button->highlight = 0;
    // Both answers lead back to the list and free the carousel; the steps after the test for no
    // apply to a confirmed deletion.
    ReturnToList(screen);
    Menu(screen)->state = MENU_SCREEN_OPEN;
    if (result == DIALOG_ANSWERED_NO) return;

    PlaySfx(SFX_SLOT_CLEARED, 0);
    // This sets the button to idle, and the recount of hasSaves below depends on it: done later,
    // the cleared slot would still count as used.
    ShowEmptySlot(button);
    int32_t *words = SlotWords(screen->selection - 1);
    // Words 0 to 6 are replaced and word 7 keeps its value. The write to storage follows once the
    // slot is complete in memory.
    for (int32_t w = 0; w < SAVE_SLOT_WORDS - 1; ++w) words[w] = clearedSlot[w];
    WriteSaveRAMData();
    screen->hasSaves = 0;
    for (int32_t i = 1; i < SAVESELECT_BUTTON_COUNT; ++i)
        if (ListButton(screen, i)->state == SUBMENU_SLOT) screen->hasSaves = 1;
}

// ---- opening and closing ----

static void Open(SaveSelect *screen, float e) {
    TextLabel *title = Title(screen);
    title->alignOffset /= 1.125f * e;
    if (screen->hasSaves)
        DeleteButton(screen)->x = MenuApproach(DeleteButton(screen)->x, DELETE_SHOWN_X, 8.0f);
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i)
        ListButton(screen, i)->slideOffset = MenuApproach(ListButton(screen, i)->slideOffset, -176.0f, 16.0f);
    // Twice the frame time makes the opening last half a second, with the title's alpha rising
    // alongside: at a timer of 0.5 it is 128.
    screen->timer += 2.0f * deltaTime;
    title->alpha = int32_t(256.0f * screen->timer);
    if (screen->timer <= 1.0f) return;
    screen->timer = 0.0f;
    screen->state = SAVESELECT_CHOOSING;
    // A press made during the opening is dropped here, or it would choose a button as soon as the
    // list starts reading input.
    gKeyPress.keys[KEY_START] = 0;
    gKeyPress.keys[KEY_A] = 0;
}

static void Close(NativeObject *object, SaveSelect *screen, float e) {
    Title(screen)->alignOffset += 10.0f * e;
    DeleteButton(screen)->x += 10.0f * e;
    // Lower rows leave faster, from 11 units a step for the first to 15 for the last, so the list
    // fans out.
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i)
        ListButton(screen, i)->slideOffset += float(11 + i) * e;
    screen->timer += 2.0f * deltaTime;
    if (screen->timer <= 1.0f) return;
    // Title and buttons are separate objects, so they go before the screen whose payload holds
    // their pointers. The caller must not touch the screen after this.
    RemoveNativeObject(screen->title);
    RemoveNativeObject(screen->deleteButton);
    for (int32_t i = 0; i < SAVESELECT_BUTTON_COUNT; ++i) RemoveNativeObject(screen->buttons[i]);
    RemoveNativeObject(object);
}

// The carousel's back button closes the list (the menu's MENU_CLOSING).
static void CloseWithCarousel(SaveSelect *screen) {
    // Called after the input has been handled, so when a choice and the closing fall in the same
    // frame, the closing wins.
    if (Menu(screen)->state != MENU_CLOSING) return;
    screen->state = SAVESELECT_CLOSING;
    screen->timer = 0.0f;
}

void SaveSelect_Main(NativeObject *object) {
    SaveSelect *screen = NativePayload<SaveSelect>(object);
    // Frame time in sixtieths of a second: 1 at 60 frames a second, 2 at 30.
    const float e = 60.0f * deltaTime;
    switch (screen->state) {
        case SAVESELECT_WAITING:
            // the carousel's own transition runs first
            screen->timer += deltaTime;
            if (screen->timer > 1.0f) {
                screen->timer = 0.0f;
                screen->state = SAVESELECT_OPENING;
            }
            break;
        case SAVESELECT_OPENING: Open(screen, e); break;
        case SAVESELECT_CHOOSING: {
            const int32_t chosen = ReadListInput(screen);
            if (chosen >= 0) ChooseButton(screen, chosen);
            CloseWithCarousel(screen);
            break;
        }
        case SAVESELECT_CLOSING: Close(object, screen, e); return;
        case SAVESELECT_CHOSEN: CarryOutChoice(screen); break;
        case SAVESELECT_TURNING_AWAY:
            TurnAway(screen, e);
            // TurnAway reports its end through the state, which is true for one call, so a single
            // player select is created. Its owner is filled in afterwards, since creation takes no
            // such argument.
            if (screen->state == SAVESELECT_PLAYERSELECT) {
                screen->playerSelect = CreateNativeObject(PlayerSelectScreen_Create, PlayerSelectScreen_Main);
                NativePayload<PlayerSelectScreen>(screen->playerSelect)->owner = object;
            }
            break;
        // Nothing moves until the player select writes SAVESELECT_TURNING_BACK into this screen,
        // or a started game takes over.
        case SAVESELECT_PLAYERSELECT: break;
        case SAVESELECT_TURNING_BACK: TurnBack(screen, e); break;
        case SAVESELECT_DELETE_MODE: {
            const int32_t chosen = ReadListInput(screen);
            if (chosen >= 0) ChooseInDeleteMode(screen, chosen);
            CloseWithCarousel(screen);
            break;
        }
        case SAVESELECT_DELETE_CHOSEN: AskToDelete(screen); break;
        case SAVESELECT_DELETE_QUESTION: ReadDeleteAnswer(screen); break;
        default: break;
    }
}
