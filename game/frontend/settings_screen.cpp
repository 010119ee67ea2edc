// SettingsScreen: volumes, spin dash and box-art region on a panel, plus two pages reached by a flip:
// customising the virtual pad, or a picture of the connected controller. Changes apply at once; the
// save file is written when the screen closes.
#include "engine/audio/audio.h"          // for the volumes and the menu sounds
#include "engine/core/core.h"            // for native objects and their backup
#include "engine/input/input.h"          // for keys and touch tests
#include "engine/io/io.h"                // for saveRAM, StringComp and WriteSaveRAMData
#include "engine/io/save_layout.h"       // for the settings words and defaults
#include "engine/render/device/device.h" // for text, images and the box textures
#include "engine/script/script.h"        // for the named script globals
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/options_screens.h"
#include "game/frontend/widgets.h"

// Runs the settings panel as one state machine. SettingsScreen_Main steps the current state, hands
// the panel matrix to the title and buttons, then draws whichever page is set. Input changes
// saveRAM and the button states, and the drawing reads them back. The same button slots and label
// buffers serve more than one page, so a flip away from the settings backs up the native objects
// before altering them, and the flip back restores that backup. Closing applies the spin-dash and
// region choices and writes saveRAM out.
static const int32_t ACTIVE_COLOUR = 0x00A048;
static const int32_t INACTIVE_COLOUR = 0x006020;
static const int32_t HIGHLIGHT_COLOUR = 0x00C060;
static const float PAGE_BACK_X = 136.0f;
static const float PAGE_BACK_Y = 88.0f;

// The order is the order in which up and down walk the rows. ROW_NONE means nothing is
// highlighted, as when touch is in use.
enum SettingsRow { ROW_NONE = 0, ROW_MUSIC, ROW_SOUND, ROW_SPINDASH, ROW_BOXART, ROW_CONTROLS };

struct SettingsButtonInfo {
    float x, y;
    const char *text; // null: a localised text
};

// Indexed by the SETTINGS_ button constants, so the order here must match theirs. Code elsewhere
// also relies on runs in that order, such as SETTINGS_JP + region and the loop from
// SETTINGS_MUSIC_DOWN to SETTINGS_SOUND_UP.
static const SettingsButtonInfo settingsButtons[SETTINGS_BUTTON_COUNT] = {
    {32, 62, "-"},     {108, 62, "+"}, {32, 30, "-"},   {108, 30, "+"},   {32, -2, nullptr},
    {96, -2, nullptr}, {4, -34, "JP"}, {52, -34, "US"}, {100, -34, "EU"}, {0, -64, nullptr},
};

// Indexed by region: 0 is JP, 1 is US and 2 is EU, the same numbers as saveRAM[SAVE_BOX_REGION].
static const char *const packagePath[3] = {
    "Data/Game/Models/Package_JP.png", "Data/Game/Models/Package_US.png", "Data/Game/Models/Package_EU.png"};

// A slot is null after RemoveButton, so the helpers below go through this and quietly skip a
// button that the current page doesn't have.
static PushButton *Button(SettingsScreen *screen, int32_t i) {
    return screen->buttons[i] ? NativePayload<PushButton>(screen->buttons[i]) : nullptr;
}

static void SetButtonState(SettingsScreen *screen, int32_t i, PushButtonState state) {
    if (PushButton *button = Button(screen, i)) button->state = state;
}

static void LightButton(SettingsScreen *screen, int32_t i, bool lit) {
    SetButtonState(screen, i, lit ? PUSHBUTTON_LIT : PUSHBUTTON_IDLE);
}

// A missing button counts as idle. The wait for the Controls button to stop flashing therefore
// ends at once if that button is gone.
static int32_t ButtonState(SettingsScreen *screen, int32_t i) {
    PushButton *button = Button(screen, i);
    return button ? button->state : PUSHBUTTON_IDLE;
}

// The body colour marks the chosen value and is separate from the button's state, which shows a
// touch or the selected row.
static void SetButtonColour(SettingsScreen *screen, int32_t i, bool active) {
    if (PushButton *button = Button(screen, i)) button->bodyColour = active ? ACTIVE_COLOUR : INACTIVE_COLOUR;
}

// With useMatrix set, and the panel matrix shared out by SettingsScreen_Main, x and y are
// positions on the panel, and the button turns and scales with it.
static NativeObject *CreateSettingsButton(float x, float y, int32_t bodyColour) {
    NativeObject *object = CreateNativeObject(PushButton_Create, PushButton_Main);
    PushButton *button = NativePayload<PushButton>(object);
    button->x = x;
    button->y = y;
    button->z = 0.0f;
    button->scale = 0.175f;
    button->useMatrix = 1;
    button->bodyColour = bodyColour;
    button->bodyHighlightColour = HIGHLIGHT_COLOUR;
    return object;
}

// A saved value other than 0 or 1 leaves both buttons in the inactive colour.
static void ColourSpindash(SettingsScreen *screen) {
    SetButtonColour(screen, SETTINGS_ON, saveRAM[SAVE_SPINDASH] == 1);
    SetButtonColour(screen, SETTINGS_OFF, saveRAM[SAVE_SPINDASH] == 0);
}

static void ColourRegion(SettingsScreen *screen) {
    for (int32_t region = 0; region < 3; ++region)
        SetButtonColour(screen, SETTINGS_JP + region, saveRAM[SAVE_BOX_REGION] == region);
}

void SettingsScreen_Create(NativeObject *object) {
    SettingsScreen *screen = NativePayload<SettingsScreen>(object);
    screen->title = CreatePanelTitle(strSettings);
    screen->panel = LoadPanelMesh();
    screen->arrowTexture = LoadArrowTexture();
    if (strSoundFX) SetStringToFontN(screen->soundLabel, strSoundFX, FONT_LABEL, SETTINGS_LABEL_SIZE);
    if (strMusic) SetStringToFontN(screen->musicLabel, strMusic, FONT_LABEL, SETTINGS_LABEL_SIZE);
    if (strSpindash) SetStringToFontN(screen->spindashLabel, strSpindash, FONT_LABEL, SETTINGS_LABEL_SIZE);
    if (strBoxArt) SetStringToFontN(screen->boxArtLabel, strBoxArt, FONT_LABEL, SETTINGS_BOXART_LABEL_SIZE);

    for (int32_t i = 0; i < SETTINGS_BUTTON_COUNT; ++i) {
        const SettingsButtonInfo &info = settingsButtons[i];
        screen->buttons[i] = CreateSettingsButton(info.x, info.y, ACTIVE_COLOUR);
        PushButton *button = Button(screen, i);
        // Three table entries have null text: On, Off and Controls. The last choice is reached by
        // the Controls button alone, and a null localised string leaves the button's text unset.
        const uint16_t *text = i == SETTINGS_ON ? strOn : i == SETTINGS_OFF ? strOff : strControls;
        if (info.text)
            SetStringToFont8N(button->text, info.text, FONT_LABEL, LABEL_TEXT_SIZE);
        else if (text)
            SetStringToFontN(button->text, text, FONT_LABEL, LABEL_TEXT_SIZE);
    }
    ColourSpindash(screen);
    ColourRegion(screen);

    // Values 2 and 3 are the ones that later lead to the controller page, so a picture is loaded
    // just for them. The test in SETTINGS_CONTROLS_CHOSEN must accept the same values.
    const int32_t controls = GetGlobalVariableByName("options.physicalControls");
    if (controls == 2) screen->controllerTexture = uint8_t(LoadTexture("Data/Game/Menu/Moga.png", 2));
    if (controls == 3) screen->controllerTexture = uint8_t(LoadTexture("Data/Game/Menu/MogaPro.png", 2));
}

// ---- the settings page ----

// Music off at 0; turned back on, it restarts here or, from the pause menu, when play resumes.
static void StepMusicVolume(SettingsScreen *screen, int32_t step) {
    int32_t volume = saveRAM[SAVE_MUSIC_VOLUME] + step;
    // The clamp keeps the volume within 0 to 100: 100 + 20 gives 120 and is stored as 100, and 10
    // - 20 gives -10 and is stored as 0.
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    saveRAM[SAVE_MUSIC_VOLUME] = volume;
    PlaySfx(SFX_MENU_MOVE, 0);
    SetGameVolumes(saveRAM[SAVE_MUSIC_VOLUME], saveRAM[SAVE_SFX_VOLUME]);
    // The direction matters as well as the volume: a step down switches music off on reaching 0,
    // and a step up switches it on again. Stepping down from 20 gives 0 and clears musicEnabled;
    // the next step up gives 20 and sets it.
    if (step < 0) {
        if (volume == 0) musicEnabled = 0;
    } else if (musicEnabled == 0) {
        musicEnabled = 1;
        // The owner's payload is read as a PauseMenu, which holds only when the screen was opened
        // from the pause menu, so fromPause must be tested first.
        if (screen->fromPause == 1 && screen->owner)
            NativePayload<PauseMenu>(screen->owner)->restartMusic = 1;
        else
            PlayMusic(0);
    }
}

static void StepSoundVolume(int32_t step) {
    int32_t volume = saveRAM[SAVE_SFX_VOLUME] + step;
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    saveRAM[SAVE_SFX_VOLUME] = volume;
    PlaySfx(SFX_MENU_MOVE, 0);
    SetGameVolumes(saveRAM[SAVE_MUSIC_VOLUME], saveRAM[SAVE_SFX_VOLUME]);
}

static void StepRegion(SettingsScreen *screen, int32_t step) {
    int32_t region = saveRAM[SAVE_BOX_REGION];
    // Wraps at both ends and also pulls a bad saved value back into range. Left from 0 gives 2 and
    // right from 2 gives 0; a stored 7 becomes 2 on left and 0 on right.
    if (step < 0)
        region = region <= 0 || region > 2 ? 2 : region - 1;
    else
        region = region >= 2 || region < 0 ? 0 : region + 1;
    saveRAM[SAVE_BOX_REGION] = region;
    PlaySfx(SFX_MENU_MOVE, 0);
    ColourRegion(screen);
}

static void ChooseControls(SettingsScreen *screen) {
    PlaySfx(SFX_MENU_SELECT, 0);
    // The new state stops the input handlers from running, so they can't overwrite the flash with
    // idle or lit. SETTINGS_CONTROLS_CHOSEN waits for the button to become idle and then starts
    // the flip.
    SetButtonState(screen, SETTINGS_CONTROLS, PUSHBUTTON_FLASHING);
    screen->state = SETTINGS_CONTROLS_CHOSEN;
}

static void BeginClosing(SettingsScreen *screen) {
    PlaySfx(SFX_MENU_BACK, 0);
    // The closing animation counts on the same timer as the opening one, so it has to start again
    // from zero.
    screen->timer = 0.0f;
    screen->state = SETTINGS_CLOSING;
}

// Starting from ROW_NONE, a step down gives ROW_MUSIC and a step up wraps to ROW_CONTROLS. The
// hidden row lies in the middle of the list, so stepping past it needs no second wrap: from the
// pause menu, down from ROW_SOUND goes 2, 3, then 4, which is ROW_BOXART.
static int32_t NextRow(const SettingsScreen *screen, int32_t row, int32_t step) {
    row += step;
    if (row < ROW_MUSIC) row = ROW_CONTROLS;
    if (row > ROW_CONTROLS) row = ROW_MUSIC;
    // the spin-dash row is hidden in the pause menu
    if (screen->fromPause == 1 && row == ROW_SPINDASH) row += step;
    return row;
}

static void SettingsWithKeys(SettingsScreen *screen) {
    if (gKeyPress.keys[KEY_UP]) {
        screen->row = NextRow(screen, screen->row, -1);
        PlaySfx(SFX_MENU_MOVE, 0);
    } else if (gKeyPress.keys[KEY_DOWN]) {
        screen->row = NextRow(screen, screen->row, 1);
        PlaySfx(SFX_MENU_MOVE, 0);
    }
    // Clears the lights from On to Controls before the switch, which then lights the one that
    // belongs to the selected row. Without this a button would stay lit after its row was left.
    for (int32_t i = SETTINGS_ON; i <= SETTINGS_CONTROLS; ++i) SetButtonState(screen, i, PUSHBUTTON_IDLE);

    const bool left = gKeyPress.keys[KEY_LEFT], right = gKeyPress.keys[KEY_RIGHT];
    switch (screen->row) {
        case ROW_MUSIC:
            // Held keys light the button while fresh presses change the value, so holding a
            // direction shows it pressed but makes a single step of 20.
            LightButton(screen, SETTINGS_MUSIC_DOWN, gKeyDown.keys[KEY_LEFT]);
            LightButton(screen, SETTINGS_MUSIC_UP, gKeyDown.keys[KEY_RIGHT]);
            if (left)
                StepMusicVolume(screen, -20);
            else if (right)
                StepMusicVolume(screen, 20);
            break;
        case ROW_SOUND:
            LightButton(screen, SETTINGS_SOUND_DOWN, gKeyDown.keys[KEY_LEFT]);
            LightButton(screen, SETTINGS_SOUND_UP, gKeyDown.keys[KEY_RIGHT]);
            if (left)
                StepSoundVolume(-20);
            else if (right)
                StepSoundVolume(20);
            break;
        case ROW_SPINDASH:
            if (left || right) {
                saveRAM[SAVE_SPINDASH] = saveRAM[SAVE_SPINDASH] == 1 ? 0 : 1;
                PlaySfx(SFX_MENU_MOVE, 0);
                ColourSpindash(screen);
            }
            // Reads the value after the toggle above, so the light moves to the new choice in the
            // same frame.
            LightButton(screen, saveRAM[SAVE_SPINDASH] == 1 ? SETTINGS_ON : SETTINGS_OFF, true);
            break;
        case ROW_BOXART:
            if (left)
                StepRegion(screen, -1);
            else if (right)
                StepRegion(screen, 1);
            // A region outside 0 to 2 would index a button that belongs to something else, so
            // nothing is lit until a step brings the value back into range.
            if (saveRAM[SAVE_BOX_REGION] >= 0 && saveRAM[SAVE_BOX_REGION] <= 2)
                LightButton(screen, SETTINGS_JP + saveRAM[SAVE_BOX_REGION], true);
            break;
        case ROW_CONTROLS:
            LightButton(screen, SETTINGS_CONTROLS, true);
            // Must come after the button is lit, since ChooseControls sets it flashing and a later
            // LightButton would undo that.
            if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) ChooseControls(screen);
            break;
        default: break;
    }
}

// From the pause menu these two buttons still exist but are parked far below the panel, so the
// touch test skips them.
static bool HiddenButton(const SettingsScreen *screen, int32_t i) {
    return screen->fromPause == 1 && (i == SETTINGS_ON || i == SETTINGS_OFF);
}

// A button acts when the touch that lit it is lifted.
static void ReleaseButton(SettingsScreen *screen, int32_t i) {
    switch (i) {
        case SETTINGS_MUSIC_DOWN: StepMusicVolume(screen, -20); break;
        case SETTINGS_MUSIC_UP: StepMusicVolume(screen, 20); break;
        case SETTINGS_SOUND_DOWN: StepSoundVolume(-20); break;
        case SETTINGS_SOUND_UP: StepSoundVolume(20); break;
        case SETTINGS_ON:
        case SETTINGS_OFF:
            saveRAM[SAVE_SPINDASH] = i == SETTINGS_ON ? 1 : 0;
            PlaySfx(SFX_MENU_MOVE, 0);
            ColourSpindash(screen);
            break;
        case SETTINGS_JP:
        case SETTINGS_US:
        case SETTINGS_EU:
            // Relies on the JP, US and EU constants being consecutive: SETTINGS_EU - SETTINGS_JP
            // is 2, the saved number for EU.
            saveRAM[SAVE_BOX_REGION] = i - SETTINGS_JP;
            PlaySfx(SFX_MENU_MOVE, 0);
            ColourRegion(screen);
            break;
        default: break;
    }
}

static void SettingsWithTouches(SettingsScreen *screen) {
    if (gKeyDown.touches > 0) {
        for (int32_t i = 0; i < SETTINGS_BUTTON_COUNT; ++i) {
            if (HiddenButton(screen, i)) continue;
            // The lights are worked out afresh while a finger is down. Sliding off a button before
            // lifting turns it idle, so the lift then does nothing.
            LightButton(screen, i, PushButtonTouched(&gKeyDown, screen->buttons[i]));
        }
        screen->backPressed = PanelBackTouched(&gKeyDown, PANEL_BACK_X, PANEL_BACK_Y, 32.0f, 32.0f);
    } else {
        for (int32_t i = 0; i < SETTINGS_BUTTON_COUNT; ++i) {
            if (ButtonState(screen, i) != PUSHBUTTON_LIT) continue;
            SetButtonState(screen, i, PUSHBUTTON_IDLE);
            // ChooseControls has changed the state and set the flash, so the function leaves
            // before the back button or the keys can act in the same frame.
            if (i == SETTINGS_CONTROLS) {
                ChooseControls(screen);
                return;
            }
            ReleaseButton(screen, i);
        }
        if (screen->backPressed) {
            screen->backPressed = 0;
            BeginClosing(screen);
            return;
        }
    }
    // Up or down hands control to the keys and picks the row that NextRow would reach from
    // ROW_NONE: the last row for up, the first for down.
    if (gKeyDown.keys[KEY_UP]) {
        usePhysicalControls = 1;
        screen->row = ROW_CONTROLS;
    } else if (gKeyDown.keys[KEY_DOWN]) {
        usePhysicalControls = 1;
        screen->row = ROW_MUSIC;
    }
}

static void DrawLabel(const uint16_t *label, float y, float scale, bool selected) {
    if (selected)
        SetRenderVertexColor(255, 255, 0);
    else
        SetRenderVertexColor(255, 255, 255);
    RenderText(label, FONT_LABEL, -128.0f, y, 0.0f, scale, 255);
}

static void DrawVolumeBars(int32_t volume, float top) {
    for (int32_t i = 0; i < 5; ++i) {
        // The bars light at volumes 1, 21, 41, 61 and 81. A volume of 40 lights two, 100 lights
        // all five and 0 leaves them all dim.
        const uint8_t shade = volume >= 1 + 20 * i ? 255 : 128;
        // Top and height grow by the same 4 units, so the bars share a bottom edge 4 below the
        // given top: the first is 4 high from top, the last 20 high from top + 16.
        RenderRect(55.0f + 6.0f * float(i), top + 4.0f * float(i), 0.0f, 4.0f, 4.0f + 4.0f * float(i), shade,
                   shade, shade, 255);
    }
}

static void DrawSettingsPage(SettingsScreen *screen) {
    const uint8_t language = gameLanguage;
    DrawLabel(screen->musicLabel, 58.0f, 0.125f, screen->row == ROW_MUSIC);
    DrawLabel(screen->soundLabel, 26.0f, language == LANGUAGE_RU ? 0.09f : 0.125f, screen->row == ROW_SOUND);
    if (screen->fromPause != 1) {
        const bool small = language == LANGUAGE_FR || language == LANGUAGE_IT || language == LANGUAGE_RU;
        DrawLabel(screen->spindashLabel, -6.0f, small ? 0.09f : 0.125f, screen->row == ROW_SPINDASH);
    }
    DrawLabel(screen->boxArtLabel, -38.0f, 0.125f, screen->row == ROW_BOXART);
    // DrawLabel may leave the vertex colour yellow, so it is put back to white before anything
    // else is drawn.
    SetRenderVertexColor(255, 255, 255);
    DrawVolumeBars(saveRAM[SAVE_MUSIC_VOLUME], 56.0f);
    DrawVolumeBars(saveRAM[SAVE_SFX_VOLUME], 24.0f);
}

// ---- page flips ----

static void RestoreSettingsPage(SettingsScreen *screen) {
    // The backup holds this screen too: after it, the payload is as it was when the page was left.
    RestoreNativeObjectsSettings();
    // The page number and the title text were changed before the backup was taken, so the restored
    // copies still name the other page and both must be set again here. The same screen pointer
    // stays in use after the restore, which relies on the payload being put back in place.
    screen->page = SETTINGS_PAGE_MAIN;
    if (screen->title && strSettings)
        SetStringToFontN(NativePayload<TextLabel>(screen->title)->text, strSettings, FONT_HEADING,
                         LABEL_TEXT_SIZE);
    // Leaving the pad page sets this global to 0; from the pause menu it goes back to 1 once the
    // settings page returns.
    if (screen->fromPause == 1) SetGlobalVariableByName("options.touchControls", 1);
}

static void SetTitleText(SettingsScreen *screen, const uint16_t *text) {
    if (screen->title && text)
        SetStringToFontN(NativePayload<TextLabel>(screen->title)->text, text, FONT_HEADING, LABEL_TEXT_SIZE);
}

static void RemoveButton(SettingsScreen *screen, int32_t i) {
    if (!screen->buttons[i]) return;
    RemoveNativeObject(screen->buttons[i]);
    // The slot must be cleared, since Button and the closing loop take any non-null slot for a
    // live object.
    screen->buttons[i] = nullptr;
}

static void OpenPadPage(SettingsScreen *screen) {
    screen->page = SETTINGS_PAGE_PAD;
    SetTitleText(screen, strCustomizeDPad);
    // Everything below changes the title's scale, the buttons and the labels after the backup, so
    // RestoreNativeObjectsSettings is what undoes it. A change that should survive the return must
    // be made before this call or live outside the native objects.
    BackupNativeObjectsSettings();
    if (screen->title) {
        const bool small = gameLanguage == LANGUAGE_JA || gameLanguage == LANGUAGE_RU;
        NativePayload<TextLabel>(screen->title)->scale = small ? 0.15f : 0.2f;
    }
    RemoveButton(screen, SETTINGS_CONTROLS);
    for (int32_t i = SETTINGS_JP; i <= SETTINGS_EU; ++i) RemoveButton(screen, i);
    RemoveButton(screen, SETTINGS_ON);
    RemoveButton(screen, SETTINGS_OFF);
    // Lifts the two buttons by 4 to match the second label, which DrawPadPage draws at 30 where
    // the settings page has 26.
    if (PushButton *down = Button(screen, SETTINGS_SOUND_DOWN)) down->y += 4.0f;
    if (PushButton *up = Button(screen, SETTINGS_SOUND_UP)) up->y += 4.0f;

    // Reset borrows the slot of the removed On button, so on this page SETTINGS_ON means reset.
    // The restore brings the old pointer back.
    screen->buttons[SETTINGS_ON] = CreateSettingsButton(88.0f, 6.0f, ACTIVE_COLOUR);
    PushButton *reset = Button(screen, SETTINGS_ON);
    reset->bodyHighlightColour = 0xFF4000; // only its body is green; it lights in a button's usual colour
    SetStringToFont8N(reset->text, "RESET", FONT_LABEL, LABEL_TEXT_SIZE);

    // The music label and buttons now stand for the pad's size, and the sound ones for its
    // opacity.
    if (strDPadSize) SetStringToFontN(screen->musicLabel, strDPadSize, FONT_LABEL, SETTINGS_LABEL_SIZE);
    if (strDPadOpacity) SetStringToFontN(screen->soundLabel, strDPadOpacity, FONT_LABEL, SETTINGS_LABEL_SIZE);
    screen->pad = CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
    NativePayload<VirtualDPad>(screen->pad)->alwaysShown = 1;
    SetGlobalVariableByName("options.touchControls", 1);
}

static void OpenControllerPage(SettingsScreen *screen) {
    screen->page = SETTINGS_PAGE_CONTROLLER;
    BackupNativeObjectsSettings();
    SetTitleText(screen, strControls);
    // No button is left on this page; the back button is drawn and tested by the screen itself,
    // not held in a slot.
    for (int32_t i = 0; i < SETTINGS_BUTTON_COUNT; ++i) RemoveButton(screen, i);
}

// A quarter turn out, the page is swapped while the panel shows its edge, then the turn completes.
static void FlipOut(SettingsScreen *screen, SettingsState inState, SettingsPage page) {
    // With deltaTime at 1/60 a step is about 0.167 radians, so the quarter turn of about 1.571 is
    // passed on the tenth frame.
    screen->flipAngle -= 10.0f * deltaTime;
    if (screen->flipAngle < -0.5f * MENU_PI) {
        // State and angle are set before the page opens because the opening takes the backup. The
        // restored payload then already holds the flip-in state and the angle of -1.5 pi, which is
        // what the way back needs too.
        screen->state = inState;
        // Jumps half a turn, from edge-on to edge-on, so the back of the panel isn't shown.
        screen->flipAngle = -1.5f * MENU_PI;
        if (screen->page == SETTINGS_PAGE_MAIN) {
            if (page == SETTINGS_PAGE_PAD)
                OpenPadPage(screen);
            else
                OpenControllerPage(screen);
        } else {
            RestoreSettingsPage(screen);
        }
    }
    SetPanelFlipMatrix(screen->matrix, screen->flipAngle);
}

static void FlipIn(SettingsScreen *screen, SettingsState pageState) {
    screen->flipAngle -= 10.0f * deltaTime;
    if (screen->flipAngle < -MENU_TWO_PI) {
        screen->flipAngle = 0.0f;
        // The same flip-in state serves both directions, and the page tells them apart: after a
        // restore it is the main page, so pageState is ignored.
        screen->state = screen->page == SETTINGS_PAGE_MAIN ? SETTINGS_MAIN_PAGE : pageState;
    }
    SetPanelFlipMatrix(screen->matrix, screen->flipAngle);
}

// ---- the pad page ----

static void SetPadScales(VirtualDPad *pad) {
    const float size = float(saveRAM[SAVE_PAD_SIZE]);
    // The saved size is relative to 256, so a size of 64 gives a scale of 0.25 and a pressed scale
    // of 0.2125.
    pad->padScale = size / 256.0f;
    pad->buttonScale = size / 256.0f;
    pad->pressedScale = 0.85f * size / 256.0f;
}

static void ResetPadLayout(VirtualDPad *pad) {
    PlaySfx(SFX_MENU_RESET, 0);
    const SaveWord layout[] = {SAVE_PAD_SIZE, SAVE_PAD_X,  SAVE_PAD_Y,
                               SAVE_JUMP_X,   SAVE_JUMP_Y, SAVE_PAD_OPACITY};
    for (SaveWord word : layout) saveRAM[word] = SaveSettingDefault(word);
    pad->alpha = saveRAM[SAVE_PAD_OPACITY];
    // Saved positions count from the left and top edges with y downwards, while the pad uses a
    // centre origin with y upwards. With a vertical centre of 120, a saved y of 184 becomes -64.
    pad->padX = float(saveRAM[SAVE_PAD_X]) - SCREEN_XCENTER_F;
    pad->padY = -(float(saveRAM[SAVE_PAD_Y]) - SCREEN_YCENTER_F);
    // The jump button's x is saved from the right edge, so it is normally negative: with a
    // horizontal centre of 200, a saved -56 becomes 144.
    pad->buttonX = float(saveRAM[SAVE_JUMP_X]) + SCREEN_XCENTER_F;
    pad->buttonY = -(float(saveRAM[SAVE_JUMP_Y]) - SCREEN_YCENTER_F);
    SetPadScales(pad);
}

static void SavePadLayout(const VirtualDPad *pad) {
    // The exact inverse of the sums in ResetPadLayout, so the two must change together. The casts
    // drop any fraction towards zero.
    saveRAM[SAVE_PAD_X] = int32_t(pad->padX + SCREEN_XCENTER_F);
    saveRAM[SAVE_PAD_Y] = int32_t(-(pad->padY - SCREEN_YCENTER_F));
    saveRAM[SAVE_JUMP_X] = int32_t(pad->buttonX - SCREEN_XCENTER_F);
    saveRAM[SAVE_JUMP_Y] = int32_t(-(pad->buttonY - SCREEN_YCENTER_F));
}

static void LeavePadPage(SettingsScreen *screen, VirtualDPad *pad) {
    PlaySfx(SFX_MENU_BACK, 0);
    screen->state = SETTINGS_PAD_FLIP_OUT;
    SetGlobalVariableByName("options.touchControls", 0);
    // The layout must reach saveRAM before the flip ends, since the restore returns the screen to
    // how it was before the pad was created. Size and opacity need no copy, as PadPage edits them
    // in saveRAM directly.
    if (pad) SavePadLayout(pad);
}

// The upper limit is tested last, so it wins if low is greater than high.
static float Clamp(float value, float low, float high) {
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

// A part of the pad is grabbed near its centre; afterwards any touch in its quarter of the screen moves
// it, and it stays inside that quarter and below the top band.
static void DragPadPart(float *x, float *y, int32_t *touch, float *offsetX, float *offsetY, float radius,
                        float quarterX, float left, float right) {
    // A negative index means the part isn't held. The frame that grabs it just records the
    // distance from finger to centre; later frames add that distance back, so the part doesn't
    // jump to the finger.
    if (*touch < 0) {
        const int32_t grab = CheckTouchRect(&gKeyDown, *x, *y, radius, radius);
        if (grab < 0) return;
        *touch = grab;
        *offsetX = *x - gKeyDown.touchXF[grab];
        *offsetY = *y - gKeyDown.touchYF[grab];
        return;
    }
    const float halfX = SCREEN_XCENTER_F * 0.5f, halfY = SCREEN_YCENTER_F * 0.5f;
    const int32_t move = CheckTouchRect(&gKeyDown, quarterX, -halfY, halfX, halfY);
    if (move < 0) return;
    *x = Clamp(gKeyDown.touchXF[move] + *offsetX, left + radius, right - radius);
    *y = Clamp(gKeyDown.touchYF[move] + *offsetY, -SCREEN_YCENTER_F + radius, -8.0f - radius);
}

static void PadPage(SettingsScreen *screen) {
    VirtualDPad *pad = screen->pad ? NativePayload<VirtualDPad>(screen->pad) : nullptr;
    if (gKeyDown.touches == 0) {
        // Both parts are let go only when the last finger lifts; until then a grabbed part keeps
        // its hold.
        if (pad) pad->padTouch = pad->buttonTouch = -1;
        for (int32_t i = SETTINGS_MUSIC_DOWN; i <= SETTINGS_SOUND_UP; ++i)
            SetButtonState(screen, i, PUSHBUTTON_IDLE);
        if (screen->backPressed) {
            screen->backPressed = 0;
            LeavePadPage(screen, pad);
            return;
        }
        if (ButtonState(screen, SETTINGS_ON) == PUSHBUTTON_LIT) {
            SetButtonState(screen, SETTINGS_ON, PUSHBUTTON_IDLE);
            if (pad) ResetPadLayout(pad);
        }
    } else {
        // Unlike the volume steps, these act while held, by 4 in each frame. From multiples of 4
        // the size stays within 32 to 192 and the opacity within 0 to 256.
        for (int32_t i = SETTINGS_MUSIC_DOWN; i <= SETTINGS_SOUND_UP; ++i)
            LightButton(screen, i, PushButtonTouched(&gKeyDown, screen->buttons[i]));
        int32_t &size = saveRAM[SAVE_PAD_SIZE];
        int32_t &opacity = saveRAM[SAVE_PAD_OPACITY];
        if (ButtonState(screen, SETTINGS_MUSIC_DOWN) == PUSHBUTTON_LIT && size > 32) size -= 4;
        if (ButtonState(screen, SETTINGS_MUSIC_UP) == PUSHBUTTON_LIT && size <= 191) size += 4;
        if (ButtonState(screen, SETTINGS_SOUND_DOWN) == PUSHBUTTON_LIT && opacity >= 1) opacity -= 4;
        if (ButtonState(screen, SETTINGS_SOUND_UP) == PUSHBUTTON_LIT && opacity <= 255) opacity += 4;
        LightButton(screen, SETTINGS_ON, PushButtonTouched(&gKeyDown, screen->buttons[SETTINGS_ON]));
        if (pad) {
            // Scales must be updated before the drag, whose radius comes from them: a size of 64
            // gives 128 * 0.25, or 32, so a larger pad is kept further from the edges.
            SetPadScales(pad);
            pad->alpha = opacity;
            DragPadPart(&pad->padX, &pad->padY, &pad->padTouch, &pad->dragOffsetX, &pad->dragOffsetY,
                        128.0f * pad->padScale, -SCREEN_XCENTER_F * 0.5f, -SCREEN_XCENTER_F, 0.0f);
            // The button is dragged only while the pad isn't held, because both share one pair of
            // drag offsets.
            if (pad->padTouch < 0)
                DragPadPart(&pad->buttonX, &pad->buttonY, &pad->buttonTouch, &pad->dragOffsetX,
                            &pad->dragOffsetY, 128.0f * pad->buttonScale, SCREEN_XCENTER_F * 0.5f, 0.0f,
                            SCREEN_XCENTER_F);
        }
        screen->backPressed = PanelBackTouched(&gKeyDown, PAGE_BACK_X, PAGE_BACK_Y, 32.0f, 16.0f);
    }
    // The state is checked so that one frame can't leave the page twice.
    if (screen->state == SETTINGS_PAD_PAGE && gKeyPress.keys[KEY_B]) LeavePadPage(screen, pad);
}

static void DrawPadPage(SettingsScreen *screen) {
    const float scale = gameLanguage == LANGUAGE_JA ? 0.09f : 0.125f;
    DrawLabel(screen->musicLabel, 58.0f, scale, false);
    DrawLabel(screen->soundLabel, 30.0f, scale, false);
    VirtualDPad *pad = screen->pad ? NativePayload<VirtualDPad>(screen->pad) : nullptr;
    // Tints the lower quarter in which the held part may move: left for the pad, right for the
    // button.
    if (pad && pad->padTouch >= 0)
        RenderRect(-SCREEN_XCENTER_F, 0.0f, 0.0f, SCREEN_XCENTER_F, SCREEN_YCENTER_F, 255, 0, 0, 64);
    if (pad && pad->buttonTouch >= 0)
        RenderRect(0.0f, 0.0f, 0.0f, SCREEN_XCENTER_F, SCREEN_YCENTER_F, 255, 0, 0, 64);
}

// ---- closing ----

// The package image of the old region is replaced in its own texture slot, so every box and cartridge
// model drawn with it shows the new region without being reloaded. When the old package can't be
// found, LoadTexture answers the frame texture or another picture's slot: those are left alone.
static void ApplyBoxRegion(int32_t region) {
    // An unchanged region needs no texture work, and a value outside 0 to 2 would read past
    // packagePath.
    if (region < 0 || region > 2 || region == globalBoxRegion) return;
    // No valid old region means there is no package path to look up, so the new one is merely
    // recorded.
    if (globalBoxRegion > 2) {
        globalBoxRegion = uint8_t(region);
        return;
    }
    const char *oldPath = packagePath[globalBoxRegion];
    const int32_t slot = LoadTexture(oldPath, 3);
    // Recorded before the slot check, so the new region counts even when no texture is replaced.
    globalBoxRegion = uint8_t(region);
    if (slot <= 0 || slot >= textureCount || !StringComp(textureList[slot].name, oldPath)) return;
    ReplaceTexture(packagePath[region], uint8_t(slot));
}

static void FinishClosing(SettingsScreen *screen, NativeObject *self) {
    TellOwnerClosed(screen->owner);
    for (int32_t i = 0; i < SETTINGS_BUTTON_COUNT; ++i) RemoveButton(screen, i);
    RemoveNativeObject(screen->title);
    // The payload belongs to self, so screen must not be read after this; the remaining steps use
    // saveRAM alone.
    RemoveNativeObject(self);
    // The saved flag says spin dash is on and the script globals say the reverse: a saved 1 gives
    // 0, anything else gives 1.
    const int32_t original = saveRAM[SAVE_SPINDASH] != 1 ? 1 : 0;
    SetGlobalVariableByName("options.originalControls", original);
    SetGlobalVariableByName("options.airSpeedCap", original);
    ApplyBoxRegion(saveRAM[SAVE_BOX_REGION]);
    WriteSaveRAMData();
}

// ---- main ----

void SettingsScreen_Main(NativeObject *object) {
    SettingsScreen *screen = NativePayload<SettingsScreen>(object);
    switch (screen->state) {
        case SETTINGS_OPENING:
            if (screen->fromPause == 1) {
                // Moves the spin-dash buttons out of view instead of removing them. Repeating it
                // in each opening frame does no harm.
                if (PushButton *on = Button(screen, SETTINGS_ON)) on->y = -1000.0f;
                if (PushButton *off = Button(screen, SETTINGS_OFF)) off->y = -1000.0f;
            }
            if (StepPanelOpening(&screen->timer, &screen->scale, &screen->alpha, screen->matrix, 0.5f)) {
                screen->state = SETTINGS_MAIN_PAGE;
                screen->row = usePhysicalControls == 1 ? ROW_MUSIC : ROW_NONE;
            }
            break;

        case SETTINGS_MAIN_PAGE:
            SetPanelRestMatrix(screen->matrix);
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            // A touch takes control back from the keys before either handler runs, and clears the
            // row so that no label stays yellow.
            if (usePhysicalControls == 1 && gKeyDown.touches > 0) {
                usePhysicalControls = 0;
                screen->row = ROW_NONE;
            }
            if (usePhysicalControls == 1)
                SettingsWithKeys(screen);
            else
                SettingsWithTouches(screen);
            // The handlers above may already have begun closing or chosen the controls; the check
            // keeps B from overriding that state.
            if (screen->state == SETTINGS_MAIN_PAGE && gKeyPress.keys[KEY_B]) BeginClosing(screen);
            break;

        case SETTINGS_CONTROLS_CHOSEN:
            if (ButtonState(screen, SETTINGS_CONTROLS) == PUSHBUTTON_IDLE) {
                const int32_t controls = GetGlobalVariableByName("options.physicalControls");
                screen->state =
                    controls == 2 || controls == 3 ? SETTINGS_CONTROLLER_FLIP_OUT : SETTINGS_PAD_FLIP_OUT;
            }
            break;

        case SETTINGS_PAD_FLIP_OUT: FlipOut(screen, SETTINGS_PAD_FLIP_IN, SETTINGS_PAGE_PAD); break;
        case SETTINGS_PAD_FLIP_IN: FlipIn(screen, SETTINGS_PAD_PAGE); break;

        case SETTINGS_PAD_PAGE:
            SetPanelRestMatrix(screen->matrix);
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            PadPage(screen);
            break;

        case SETTINGS_CLOSING:
            if (StepPanelClosing(&screen->timer, &screen->scale, &screen->alpha, screen->matrix)) {
                FinishClosing(screen, object);
                // The payload has been given up by now, so the shared drawing below must be
                // skipped.
                return;
            }
            break;

        case SETTINGS_CONTROLLER_FLIP_OUT:
            FlipOut(screen, SETTINGS_CONTROLLER_FLIP_IN, SETTINGS_PAGE_CONTROLLER);
            break;
        case SETTINGS_CONTROLLER_FLIP_IN: FlipIn(screen, SETTINGS_CONTROLLER_PAGE); break;

        case SETTINGS_CONTROLLER_PAGE:
            SetPanelRestMatrix(screen->matrix);
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            if (gKeyDown.touches > 0) {
                // The press follows the finger and acts on lifting, so sliding off the back button
                // cancels it.
                screen->backPressed = PanelBackTouched(&gKeyDown, PAGE_BACK_X, PAGE_BACK_Y, 32.0f, 16.0f);
            } else if (screen->backPressed) {
                screen->backPressed = 0;
                PlaySfx(SFX_MENU_BACK, 0);
                screen->state = SETTINGS_CONTROLLER_FLIP_OUT;
            }
            if (screen->state == SETTINGS_CONTROLLER_PAGE && gKeyPress.keys[KEY_B]) {
                PlaySfx(SFX_MENU_BACK, 0);
                screen->state = SETTINGS_CONTROLLER_FLIP_OUT;
            }
            break;

        default: break;
    }

    // Comes after the switch so that buttons created by a flip in this frame get the current
    // matrix too.
    ShareMatrixWithLabel(screen->title, screen->matrix);
    ShareMatrixWithButtons(screen->buttons, SETTINGS_BUTTON_COUNT, screen->matrix);

    UseMenuMatrix(screen->matrix);
    SetRenderBlendMode(1);
    SetRenderVertexColor(255, 255, 255);
    RenderMesh(screen->panel, 0, 0);
    // Chosen by page and not by state, so the old page keeps being drawn through the flip until
    // FlipOut swaps it edge-on.
    if (screen->page == SETTINGS_PAGE_MAIN)
        DrawSettingsPage(screen);
    else if (screen->page == SETTINGS_PAGE_PAD)
        DrawPadPage(screen);
    else
        RenderImage(0, 0, 0, 0.275f, 0.275f, 512, 256, 1024, 512, 0, 0, 255, screen->controllerTexture);
    SetRenderVertexColor(255, 255, 255);
    if (screen->page == SETTINGS_PAGE_MAIN)
        DrawPanelBackButton(PANEL_BACK_X, PANEL_BACK_Y, 0.3f, screen->backPressed, screen->alpha,
                            screen->arrowTexture);
    else
        DrawPanelBackButton(PAGE_BACK_X, PAGE_BACK_Y, 0.25f, screen->backPressed, screen->alpha,
                            screen->arrowTexture);
}
