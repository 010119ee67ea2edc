// PlayerSelectScreen: the panel with the three characters and the pair, opened by SaveSelect for a new
// game; choosing starts the game (and fills the save slot), the back button hands control back.
#include "engine/audio/audio.h"   // for PlaySfx and StopMusic
#include "engine/input/input.h"   // for keys and touch tests
#include "engine/io/io.h"         // for saveRAM and WriteSaveRAMData
#include "engine/script/script.h" // for SetGlobalVariableByName
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/save_screens.h"
#include "game/frontend/widgets.h"

// The character number (slot word 0, player of InitStartingStage) of each choice.
static const int32_t choiceCharacter[PLAYERCHOICE_COUNT] = {
    0, // none
    0, // Pelta
    3, // Pelta with Ferro
    1, // Ferro
    2  // Maulwerk
};

static TextLabel *Title(PlayerSelectScreen *screen) {
    return NativePayload<TextLabel>(screen->title);
}

// Read from the save data at each call, and only the exact value 1 unlocks.
static bool SecondAvailable() {
    return saveRAM[SAVE_UNLOCK_SECOND] == 1;
}
static bool ThirdAvailable() {
    return saveRAM[SAVE_UNLOCK_THIRD] == 1;
}

void PlayerSelectScreen_Create(NativeObject *object) {
    PlayerSelectScreen *screen = NativePayload<PlayerSelectScreen>(object);
    screen->title = CreatePanelTitle(strPlayerSelect);

    SetStringToFontN(screen->namePelta, strPelta, FONT_TEXT, PLAYER_NAME_SIZE_PELTA);
    SetStringToFontN(screen->nameFerro, strFerro, FONT_TEXT, PLAYER_NAME_SIZE_FERRO);
    SetStringToFontN(screen->nameMaulwerk, strMaulwerk, FONT_TEXT, PLAYER_NAME_SIZE_MAULWERK);
    // Moves each name left by half its width so that it is centred under its circle at -88, 0 or
    // 88. A width of 60 puts the first at -30 - 88 = -118. The scale 0.2 must match the one
    // DrawName uses.
    screen->nameX[0] = -0.5f * GetTextWidth(screen->namePelta, FONT_TEXT, 0.2f) - 88.0f;
    screen->nameX[1] = -0.5f * GetTextWidth(screen->nameFerro, FONT_TEXT, 0.2f);
    screen->nameX[2] = -0.5f * GetTextWidth(screen->nameMaulwerk, FONT_TEXT, 0.2f) + 88.0f;

    screen->panelMesh = LoadMesh("Data/Game/Models/Panel.bin", 255);
    SetMeshVertexColors(screen->panelMesh, 0, 0, 0, 192);
    screen->arrowTexture = uint8_t(LoadTexture("Data/Game/Menu/ArrowButtons.png", 1));
    screen->portraitTexture = uint8_t(LoadTexture("Data/Game/Menu/PlayerSelect.png", 3));
    // No choice yet, so a frame without touches doesn't count as a release on a character.
    screen->choice = PLAYERCHOICE_NONE;
    screen->highlightShown = 1;
}

// The panel's transform: scaled about its centre, just in front of the screen plane; the title follows.
static void PlacePanel(PlayerSelectScreen *screen, float scale) {
    MatrixScaleXYZ(screen->matrix, scale, scale, 1.0f);
    MenuTranslateAfter(screen->matrix, screen->scratchMatrix, 0.0f, -8.0f, 160.0f);
    float *titleMatrix = Title(screen)->matrix;
    // The title is an object of its own and draws with its own matrix, so it needs a fresh copy
    // each time the panel moves or scales.
    for (int32_t k = 0; k < 16; ++k) titleMatrix[k] = screen->matrix[k];
}

// ---- choosing ----

static void Choose(PlayerSelectScreen *screen) {
    PlaySfx(SFX_MENU_SELECT, 0);
    StopMusic();
    // The game isn't started here: the chosen state blinks the highlight for a second first,
    // counted by the timer reset below.
    screen->state = PLAYERSELECT_CHOSEN;
    screen->timer = 0.0f;
}

static void GoBack(PlayerSelectScreen *screen) {
    PlaySfx(SFX_MENU_BACK, 0);
    // Cleared so the back button is drawn unpressed while the panel closes.
    screen->backPressed = 0;
    screen->state = PLAYERSELECT_CLOSING;
    screen->timer = 0.0f;
}

// Left and right walk the choices that can be played: Pelta only, up to Ferro, or all four.
static void ReadKeys(PlayerSelectScreen *screen) {
    if (gKeyDown.touches > 0) {
        // the key choice goes too, or lifting this touch would start the game with it
        usePhysicalControls = 0;
        screen->choice = PLAYERCHOICE_NONE;
        return;
    }
    // The choices are ordered Pelta, pair, Ferro, Maulwerk, so one upper bound is enough to
    // describe what the keys may reach.
    const int32_t last = ThirdAvailable()    ? PLAYERCHOICE_MAULWERK
                         : SecondAvailable() ? PLAYERCHOICE_FERRO
                                             : PLAYERCHOICE_PELTA;
    // With a single choice there is nowhere to move, so the arrows neither act nor make a sound.
    if (last > PLAYERCHOICE_PELTA) {
        if (gKeyPress.keys[KEY_LEFT]) {
            // Left from Pelta, or from no choice at all, wraps to the last one. With Ferro as the
            // last, left from 1 gives 3.
            screen->choice = screen->choice > PLAYERCHOICE_PELTA ? screen->choice - 1 : last;
            PlaySfx(SFX_MENU_MOVE, 0);
        } else if (gKeyPress.keys[KEY_RIGHT]) {
            // Right past the last goes back to Pelta, never to the empty choice.
            screen->choice = screen->choice < last ? screen->choice + 1 : PLAYERCHOICE_PELTA;
            PlaySfx(SFX_MENU_MOVE, 0);
        }
    }
    // Confirming needs a real choice, which may be missing after control has passed between touch
    // and keys.
    if ((gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) && screen->choice > PLAYERCHOICE_NONE)
        Choose(screen);
    else if (gKeyPress.keys[KEY_B])
        GoBack(screen);
}

// A touched square sets its choice; a choice whose square is no longer touched is cleared.
static void TouchSquare(PlayerSelectScreen *screen, int32_t choice, float x, float y, float halfSize) {
    // A square clears the choice only if it is its own, so the calls for the other squares don't
    // wipe out the one being touched. Sliding off a square therefore cancels it.
    if (CheckTouchRect(&gKeyDown, x, y, halfSize, halfSize) >= 0)
        screen->choice = choice;
    else if (screen->choice == choice)
        screen->choice = PLAYERCHOICE_NONE;
}

static void ReadTouches(PlayerSelectScreen *screen) {
    // Touching only marks; the action follows on the first frame without touches, using the marks
    // left by the last touched frame. A marked character goes before the back button.
    if (gKeyDown.touches > 0) {
        TouchSquare(screen, PLAYERCHOICE_PELTA, -88.0f, 24.0f, 40.0f);
        if (SecondAvailable()) {
            // The pair's square ends at x -68 and y -48, clear of Pelta's (y from -16 up) and
            // Ferro's (x from -40), so one finger can't hit two of them.
            TouchSquare(screen, PLAYERCHOICE_PAIR, -84.0f, -64.0f, 16.0f);
            TouchSquare(screen, PLAYERCHOICE_FERRO, 0.0f, -16.0f, 40.0f);
        }
        if (ThirdAvailable()) TouchSquare(screen, PLAYERCHOICE_MAULWERK, 88.0f, 24.0f, 40.0f);
        screen->backPressed = CheckTouchRect(&gKeyDown, 128.0f, -92.0f, 32.0f, 32.0f) >= 0;
    } else if (screen->choice > PLAYERCHOICE_NONE) {
        Choose(screen);
    } else if (screen->backPressed || gKeyPress.keys[KEY_B]) {
        GoBack(screen);
    }
    // The state test matters because a release above may already have chosen or gone back, and the
    // choice must not change after that.
    if (screen->state == PLAYERSELECT_CHOOSING && (gKeyDown.keys[KEY_LEFT] || gKeyDown.keys[KEY_RIGHT])) {
        usePhysicalControls = 1;
        screen->choice = PLAYERCHOICE_PELTA;
    }
}

// The new run's globals; a slot (selection 1 to 4 of the owner) is written with the new game.
static void StartNewGame(PlayerSelectScreen *screen) {
    // Without an owner the selection counts as 0, which leads to a game without a save slot.
    const int32_t selection = screen->owner ? NativePayload<SaveSelect>(screen->owner)->selection : 0;
    // Keeps the table lookup in range; anything that isn't a real choice plays as Pelta.
    const int32_t choice = screen->choice >= PLAYERCHOICE_PELTA && screen->choice < PLAYERCHOICE_COUNT
                               ? screen->choice
                               : int32_t(PLAYERCHOICE_PELTA);
    // Choice order and character numbers differ: the pair is choice 2 but character 3.
    const int32_t character = choiceCharacter[choice];
    if (selection >= 1 && selection <= SAVE_SLOT_COUNT) {
        // Selections count from 1 and slots from 0, so selection 3 is slot 2 and its words start
        // at 2 * SAVE_SLOT_WORDS.
        SetGlobalVariableByName("options.saveSlot", selection - 1);
        SetGlobalVariableByName("options.gameMode", 1);
        // Points straight into the save data, so the assignments below change it in place and the
        // write call after them stores the result.
        int32_t *words = &saveRAM[SAVE_SLOT_WORDS * (selection - 1)];
        words[SAVE_SLOT_CHARACTER] = character;
        words[SAVE_SLOT_LIVES] = 3;
        words[SAVE_SLOT_SCORE] = 0;
        words[SAVE_SLOT_SCOREBONUS] = 50000;
        words[SAVE_SLOT_STAGE] = 1;
        words[SAVE_SLOT_EMERALDS] = 0;
        words[SAVE_SLOT_SPECIALPOS] = 0;
        WriteSaveRAMData();
    } else {
        SetGlobalVariableByName("options.saveSlot", 0);
        // Mode 0 marks a game without a save; the pause menu picks its restart and exit wording by
        // it.
        SetGlobalVariableByName("options.gameMode", 0);
    }
    // Lives, score and bonus match what a new slot was just given, so the running game and its
    // save start out equal.
    SetGlobalVariableByName("player.lives", 3);
    SetGlobalVariableByName("player.score", 0);
    SetGlobalVariableByName("player.scoreBonus", 50000);
    SetGlobalVariableByName("specialStage.listPos", 0);
    SetGlobalVariableByName("specialStage.emeralds", 0);
    SetGlobalVariableByName("specialStage.nextZone", 0);
    SetGlobalVariableByName("timeAttack.result", 0);
    SetGlobalVariableByName("lampPostID", 0);
    // The character number goes to the stage setup as well, which is how a game without a slot
    // gets its player.
    InitStartingStage(0, 0, character);
    CreateNativeObject(FadeScreen_Create, FadeScreen_Main);
}

// ---- drawing ----

static void Tint(bool lit, uint8_t r, uint8_t g, uint8_t b, uint8_t litR, uint8_t litG, uint8_t litB) {
    if (lit)
        SetRenderVertexColor(litR, litG, litB);
    else
        SetRenderVertexColor(r, g, b);
}

static void DrawCircle(const PlayerSelectScreen *screen, float x, float y, float scale) {
    // The circle is the lower right quarter of the portrait sheet. It takes the vertex colour set
    // before the call, so Tint has to come first.
    RenderImage(x, y, 8.0f, scale, scale, 128, 128, 256, 256, 256, 256, 255, screen->portraitTexture);
}

static void DrawPortrait(const PlayerSelectScreen *screen, float x, float y, float srcX, float srcY,
                         bool shown) {
    // A locked character is drawn with black vertex colour and shows as a dark shape.
    if (shown)
        SetRenderVertexColor(255, 255, 255);
    else
        SetRenderVertexColor(0, 0, 0);
    RenderImage(x, y, 8.0f, 0.3f, 0.3f, 128, 128, 256, 256, srcX, srcY, 255, screen->portraitTexture);
}

static void DrawName(const uint16_t *name, float x, float y, bool available, bool lit) {
    // Grey goes before the highlight, so a locked name never lights up.
    if (!available)
        SetRenderVertexColor(160, 160, 160);
    else
        Tint(lit, 255, 255, 255, 255, 255, 64);
    RenderText(name, FONT_TEXT, x, y, 8.0f, 0.2f, 255);
}

// Draws back to front: the panel, then each circle with its portrait over it, then the names. The
// vertex colour carries over from call to call, so each element sets its own.
static void Draw(PlayerSelectScreen *screen) {
    const bool second = SecondAvailable(), third = ThirdAvailable();
    const bool lit = screen->highlightShown == 1;
    const int32_t choice = screen->choice;
    // The pair lights both of its members as well as its own button.
    const bool peltaLit = lit && (choice == PLAYERCHOICE_PELTA || choice == PLAYERCHOICE_PAIR);
    const bool ferroLit = lit && (choice == PLAYERCHOICE_PAIR || choice == PLAYERCHOICE_FERRO);
    const bool maulwerkLit = lit && choice == PLAYERCHOICE_MAULWERK;
    const bool pairLit = lit && choice == PLAYERCHOICE_PAIR;
    // a single chosen character's circle grows a little while the keys drive the menu
    const bool grown = lit && usePhysicalControls == 1;

    SetRenderBlendMode(1);
    UseMenuMatrix(screen->matrix);
    RenderMesh(screen->panelMesh, 0, 0);

    Tint(peltaLit, 255, 255, 0, 255, 192, 0);
    // Only the character's own choice enlarges the circle; with the pair chosen, both circles
    // light up at normal size.
    DrawCircle(screen, -88.0f, 28.0f, grown && choice == PLAYERCHOICE_PELTA ? 0.325f : 0.3f);
    DrawPortrait(screen, -88.0f, 32.0f, 0.0f, 0.0f, true);

    Tint(ferroLit, 0, 128, 255, 0, 96, 255);
    DrawCircle(screen, 0.0f, -12.0f, grown && choice == PLAYERCHOICE_FERRO ? 0.325f : 0.3f);
    DrawPortrait(screen, 0.0f, -8.0f, 256.0f, 0.0f, second);

    Tint(maulwerkLit, 0, 144, 0, 0, 128, 0);
    DrawCircle(screen, 88.0f, 28.0f, grown && choice == PLAYERCHOICE_MAULWERK ? 0.325f : 0.3f);
    DrawPortrait(screen, 88.0f, 32.0f, 0.0f, 256.0f, third);

    if (second) {
        // the pair button: a plus sign and a dotted link on a red circle
        Tint(pairLit, 255, 0, 0, 255, 64, 0);
        DrawCircle(screen, -88.0f, -56.0f, pairLit ? 0.135f : 0.125f);
        const uint8_t c = pairLit ? 64 : 255;
        static const float rects[6][4] = {{-96, -54, 16, 4}, {-90, -48, 4, 16}, {-36, -54, 10, 4},
                                          {-52, -54, 10, 4}, {-68, -54, 10, 4}, {-90, -26, 4, 10}};
        // The link's pieces use the same blue value as the plus sign, so all of them turn yellow
        // together when the pair is lit.
        for (const auto &r : rects) RenderRect(r[0], r[1], 8.0f, r[2], r[3], 255, 255, c, 255);
    }

    DrawName(screen->namePelta, screen->nameX[0], -22.0f, true, peltaLit);
    DrawName(screen->nameFerro, screen->nameX[1], -64.0f, second, ferroLit);
    DrawName(screen->nameMaulwerk, screen->nameX[2], -22.0f, third, maulwerkLit);

    // The last name may have left grey or yellow behind, which would tint the back button.
    SetRenderVertexColor(255, 255, 255);
    // The back button is placed in the view and not on the panel, so it doesn't scale with it.
    UseMenuMatrix(nullptr);
    RenderImage(128.0f, -92.0f, 160.0f, 0.3f, 0.3f, 64, 64, 128, 128, 128,
                screen->backPressed ? 128.0f : 0.0f, screen->backAlpha, screen->arrowTexture);
}

// ---- states ----

// Presses made while the panel opened are not taken as choices.
static void DropPendingPresses() {
    // The press record is refreshed before the two keys are cleared; the other way round the
    // refresh could bring them back.
    CheckKeyPress(&gKeyPress);
    gKeyPress.keys[KEY_START] = 0;
    gKeyPress.keys[KEY_A] = 0;
}

void PlayerSelectScreen_Main(NativeObject *object) {
    PlayerSelectScreen *screen = NativePayload<PlayerSelectScreen>(object);
    switch (screen->state) {
        case PLAYERSELECT_OPENING:
            // A step per call, not per second: from 0 it takes 32 calls to reach 256. The end of
            // this state sets 256 outright, whatever the frame rate.
            if (screen->backAlpha <= 255) screen->backAlpha += 8;
            // Aims slightly above 1 so the easing passes full size within the time, and the clamp
            // below then holds it at exactly 1.
            screen->scale = MenuApproach(screen->scale, 1.025f, 8.0f);
            if (screen->scale > 1.0f) screen->scale = 1.0f;
            PlacePanel(screen, screen->scale);
            screen->timer += deltaTime;
            if (screen->timer > 0.5f) {
                screen->timer = 0.0f;
                screen->state = PLAYERSELECT_CHOOSING;
                screen->backAlpha = 256;
                DropPendingPresses();
                // Key players start with Pelta marked; touch players start with nothing marked.
                if (usePhysicalControls == 1) screen->choice = PLAYERCHOICE_PELTA;
            }
            break;
        case PLAYERSELECT_CHOOSING:
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            PlacePanel(screen, 1.0f);
            if (usePhysicalControls == 1)
                ReadKeys(screen);
            else
                ReadTouches(screen);
            break;
        case PLAYERSELECT_CHOSEN:
            screen->highlightShown = MenuFastBlink(&screen->blinkTimer);
            screen->timer += deltaTime;
            if (screen->timer > 1.0f) {
                screen->timer = 0.0f;
                screen->highlightShown = 1;
                // Leaving the state first makes sure the new game is set up once; the started
                // state then only keeps the panel drawn under the fade.
                screen->state = PLAYERSELECT_STARTED;
                StartNewGame(screen);
            }
            break;
        case PLAYERSELECT_STARTED: break;
        case PLAYERSELECT_CLOSING:
            if (screen->backAlpha > 0) screen->backAlpha -= 8;
            screen->timer += deltaTime;
            // The panel swells for the first 0.2 seconds and then shrinks. The target of -1 lies
            // beyond zero so that the size really gets there, and the clamp keeps it from turning
            // inside out.
            screen->scale = MenuApproach(screen->scale, screen->timer < 0.2f ? 1.5f : -1.0f, 8.0f);
            if (screen->scale < 0.0f) screen->scale = 0.0f;
            PlacePanel(screen, screen->scale);
            if (screen->timer > 0.5f) {
                // The owner takes control back at this moment; it has to be reached before the
                // screen that holds the link is removed.
                if (screen->owner) NativePayload<SaveSelect>(screen->owner)->state = SAVESELECT_TURNING_BACK;
                RemoveNativeObject(screen->title);
                RemoveNativeObject(object);
                // The payload is gone with the object, so the Draw call below must be skipped.
                return;
            }
            break;
        default: break;
    }
    Draw(screen);
}
