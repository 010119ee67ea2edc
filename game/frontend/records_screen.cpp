// RecordsScreen: the panel of one time attack zone, act by act with its picture and three best times;
// starts a run, and ranks the run's time when the menus come back.
#include "engine/audio/audio.h"   // for PlaySfx
#include "engine/input/input.h"   // for keys and touch tests
#include "engine/io/io.h"         // for saveRAM and WriteSaveRAMData
#include "engine/script/script.h" // for the time attack result globals
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/save_screens.h"
#include "game/frontend/widgets.h"

// Runs the records panel as a state machine: RecordsScreen_Main advances the current state, then
// draws the panel unless it has just closed. Setup turns the zone number into a range of record
// entries, opening scales the panel up, and waiting reads keys or touches, which flip to another
// act, start a run or close the panel. A run begins once the play button has stopped flashing, and
// its time is later read back from a global variable. The sum of entry and act picks the title,
// the times and the stage, so it must stay inside the zone's entries.
enum { SFX_NEW_RECORD = 39, RECORDS_PLAY = 0, RECORDS_NEXT_ACT = 1 };

// Three pictures a row in the act sheets (Intro.png holds the final zone's at 641, 721).
const float timeAttackU[SAVE_RECORD_ENTRY_COUNT] = {1,   321, 641, 1,   321, 641, 1, 321, 641, 1, 321, 641, 1,
                                                    321, 641, 1,   321, 641, 641, 1, 321, 641, 1, 321, 641};
// Tiles lie 320 texels apart across and 240 down, which leaves two texels between pictures of 318
// by 238. The pattern repeats after six entries: entry 5 is at 641, 241 and entry 6 is back at 1,
// 1. Both tables are read with the same index, so a change to one needs the matching change in the
// other.
const float timeAttackV[SAVE_RECORD_ENTRY_COUNT] = {1, 1, 1,   241, 241, 241, 1, 1, 1, 241, 241, 241, 1,
                                                    1, 1, 241, 241, 241, 721, 1, 1, 1, 241, 241, 241};

// Heights of the three time lines in the panel's plane, best time on top, 24 units apart.
static const float lineY[SAVE_RECORD_RANK_COUNT] = {32.0f, 8.0f, -16.0f};

static TextLabel *Title(RecordsScreen *screen) {
    return NativePayload<TextLabel>(screen->title);
}
// Gives null for the next-act button once SetUp has removed it, so loops over both buttons test
// the result. The play button stays until the screen closes, which is why StartPlaying and
// StartRun use it untested.
static PushButton *Button(RecordsScreen *screen, int32_t i) {
    return screen->buttons[i] ? NativePayload<PushButton>(screen->buttons[i]) : nullptr;
}

// Points straight into saveRAM: entry 4 starts at word SAVE_RECORDS + 12, with its best time
// first. Writing through the pointer changes the records in memory, and WriteSaveRAMData has to
// follow to store them.
static int32_t *RecordTimes(int32_t entry) {
    return &saveRAM[SAVE_RECORDS + SAVE_RECORD_RANK_COUNT * entry];
}

// Both buttons are green, lighter while highlighted.
static NativeObject *CreateButton(float x, const uint16_t *text) {
    NativeObject *object = CreateNativeObject(PushButton_Create, PushButton_Main);
    PushButton *button = NativePayload<PushButton>(object);
    // The position is in the panel's plane, with z at 0, because useMatrix makes the button follow
    // the matrix that PlacePanel copies to it. ReadTouches has its own screen coordinates for the
    // same buttons, so moving one here means moving its touch area too.
    button->x = x;
    button->y = -52.0f;
    button->z = 0.0f;
    button->scale = 0.175f;
    button->useMatrix = 1;
    button->bodyColour = 0x00A048;
    button->bodyHighlightColour = 0x00C060;
    SetStringToFontN(button->text, text, FONT_LABEL, LABEL_TEXT_SIZE);
    return object;
}

void RecordsScreen_Create(NativeObject *object) {
    RecordsScreen *screen = NativePayload<RecordsScreen>(object);
    // The title starts without text. The zone is not known yet at this point, so whatever depends
    // on it waits for SetUp in the first call of RecordsScreen_Main.
    screen->title = CreatePanelTitle(nullptr);
    Title(screen)->scale = 0.15f;

    screen->panelMesh = LoadMesh("Data/Game/Models/Panel.bin", 255);
    SetMeshVertexColors(screen->panelMesh, 0, 0, 0, 192);
    screen->arrowTexture = uint8_t(LoadTexture("Data/Game/Menu/ArrowButtons.png", 1));
    SetStringToFontN(screen->heading, strRecords, FONT_LABEL, RECORDS_HEADING_SIZE);
    // Measured at 0.125, the scale Draw uses for the heading, so that the text is centred on x =
    // 72. A width of 40 gives a half width of 20 and a left edge at 52. The two scales must change
    // together.
    screen->headingHalfWidth = 0.5f * GetTextWidth(screen->heading, FONT_LABEL, 0.125f);
    screen->buttons[RECORDS_PLAY] = CreateButton(-64.0f, strPlay);
    screen->buttons[RECORDS_NEXT_ACT] = CreateButton(64.0f, strNextAct);
    screen->state = RECORDS_SETUP;
    debugMode = 0;
}

// ---- the panel's contents ----

static void ShowTimes(RecordsScreen *screen) {
    // Each line is set to its rank text first and the time is then added behind it, so calling
    // this again after a flip or a new record rebuilds the lines instead of lengthening them.
    const int32_t *times = RecordTimes(screen->entry + screen->act);
    static const char *const rankText[SAVE_RECORD_RANK_COUNT] = {"1.", "2.", "3."};
    for (int32_t rank = 0; rank < SAVE_RECORD_RANK_COUNT; ++rank) {
        SetStringToFont8N(screen->lines[rank], rankText[rank], FONT_LABEL, RECORDS_LINE_SIZE);
        AddTimeStringToFontN(screen->lines[rank], times[rank], FONT_LABEL, RECORDS_LINE_SIZE);
    }
}

static void ShowAct(RecordsScreen *screen) {
    // Brings picture, title and times to the current act together. SetUp calls it once, and
    // FlipOut calls it while the panel is edge-on, so the change of contents is not seen.
    screen->pictureU = timeAttackU[screen->pictureBase + screen->act];
    screen->pictureV = timeAttackV[screen->pictureBase + screen->act];
    SetStringToFontN(Title(screen)->text, strSaveStageList[screen->entry + screen->act], FONT_HEADING,
                     LABEL_TEXT_SIZE);
    ShowTimes(screen);
}

// The zone index from the owner becomes its first entry; a zone of one act has no next-act button.
static void SetUp(RecordsScreen *screen) {
    // An index outside the zone table falls back to zone 0. From here on entry no longer holds a
    // zone index but a record entry, so SetUp must run just once for a screen.
    const int32_t zone = screen->entry >= 0 && screen->entry < TIMEATTACK_ZONE_COUNT ? screen->entry : 0;
    const TimeAttackZone *info = &timeAttackZones[zone];
    screen->entry = info->firstEntry;
    screen->actCount = info->entryCount;
    screen->pictureBase = info->firstEntry;
    screen->act = 0;
    screen->pictureTexture = uint8_t(LoadTexture(info->picture, 2));
    // The pointer is cleared along with the object, because Button, PlacePanel and the closing
    // state take a non-null pointer for a live button.
    if (screen->actCount == 1 && screen->buttons[RECORDS_NEXT_ACT]) {
        RemoveNativeObject(screen->buttons[RECORDS_NEXT_ACT]);
        screen->buttons[RECORDS_NEXT_ACT] = nullptr;
    }
    ShowAct(screen);
}

// matrix = scale (s, s, 1) and the panel's place, shared with the title and the buttons.
static void PlacePanel(RecordsScreen *screen) {
    MatrixScaleXYZ(screen->matrix, screen->scale, screen->scale, 1.0f);
    MenuTranslateAfter(screen->matrix, screen->scratchMatrix, 0.0f, -8.0f, 160.0f);
    // The play and next-act slots stay null when their button is gone, and the copy loop below
    // skips them. Title and buttons hold copies of the matrix, so this has to run again whenever
    // the scale changes.
    float *targets[3] = {Title(screen)->matrix, nullptr, nullptr};
    for (int32_t i = 0; i < 2; ++i)
        if (PushButton *button = Button(screen, i)) targets[i + 1] = button->matrix;
    for (float *target : targets)
        if (target)
            for (int32_t k = 0; k < 16; ++k) target[k] = screen->matrix[k];
}

// ---- waiting ----

// The act before or after (wrapping); the panel turns about y and shows it from the half-turn on.
static void Flip(RecordsScreen *screen, bool backwards) {
    PlaySfx(SFX_MENU_MOVE, 0);
    // Going back adds actCount - 1 instead of subtracting 1, which keeps the remainder from
    // turning negative: with three acts, act 0 gives (0 + 2) % 3 = 2. Going forward from act 2
    // gives 3 % 3 = 0.
    screen->act = (screen->act + (backwards ? screen->actCount - 1 : 1)) % screen->actCount;
    screen->flipDirection = backwards;
    screen->state = RECORDS_FLIPPING_OUT;
}

static void StartPlaying(RecordsScreen *screen) {
    // Nothing is launched yet. StartRun is called in each frame of RECORDS_STARTING and waits for
    // the flash set here to end.
    screen->state = RECORDS_STARTING;
    PlaySfx(SFX_MENU_SELECT, 0);
    Button(screen, RECORDS_PLAY)->state = PUSHBUTTON_FLASHING;
}

static void GoBack(RecordsScreen *screen) {
    PlaySfx(SFX_MENU_BACK, 0);
    screen->state = RECORDS_CLOSING;
    // The closing animation times its two phases from zero, and the same timer also serves the
    // opening and the new-record blink.
    screen->timer = 0.0f;
}

static void ReadKeys(RecordsScreen *screen) {
    if (gKeyDown.touches > 0) {
        // the key highlight goes too, or lifting this touch would press the highlighted button
        usePhysicalControls = 0;
        for (int32_t i = 0; i < 2; ++i)
            if (PushButton *button = Button(screen, i)) button->state = PUSHBUTTON_IDLE;
        return;
    }
    // With one act the next-act button does not exist, so the selection is forced back to play
    // whatever it was before.
    const bool severalActs = screen->actCount > 1;
    if (!severalActs) {
        screen->selection = RECORDS_PLAY;
    } else if (gKeyPress.keys[KEY_LEFT]) {
        // Left first moves the highlight from next act to play, and flips to the previous act when
        // play is already highlighted. Right mirrors this: play to next act, then a flip forward.
        if (screen->selection == RECORDS_NEXT_ACT) {
            screen->selection = RECORDS_PLAY;
            PlaySfx(SFX_MENU_MOVE, 0);
        } else {
            Flip(screen, true);
        }
    } else if (gKeyPress.keys[KEY_RIGHT]) {
        if (screen->selection == RECORDS_PLAY) {
            screen->selection = RECORDS_NEXT_ACT;
            PlaySfx(SFX_MENU_MOVE, 0);
        } else {
            Flip(screen, false);
        }
    }
    // The highlight is written before the confirm keys are looked at. In the other order it would
    // overwrite the flashing state that StartPlaying gives the play button, and StartRun would not
    // wait for the flash.
    for (int32_t i = 0; i < 2; ++i)
        if (PushButton *button = Button(screen, i))
            button->state = i == screen->selection ? PUSHBUTTON_LIT : PUSHBUTTON_IDLE;
    // A flip started above has already left the waiting state. Without this return, a confirm key
    // pressed in the same frame could advance the act a second time or start a run in mid-flip.
    if (screen->state != RECORDS_WAITING) return;

    if (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]) {
        if (screen->selection == RECORDS_NEXT_ACT && severalActs)
            Flip(screen, false);
        else
            StartPlaying(screen);
    } else if (gKeyPress.keys[KEY_B]) {
        GoBack(screen);
    }
}

static bool Touched(float x, float y, float halfWidth, float halfHeight) {
    return CheckTouchRect(&gKeyDown, x, y, halfWidth, halfHeight) >= 0;
}

// The rim adds 64 units times the scale to the text's half width, and the sum is cut to 80
// percent. At scale 0.175 and a half width of 30 this is (11.2 + 30) * 0.8 = 32.96.
static float ButtonTouchHalfWidth(const PushButton *button) {
    return (64.0f * button->scale + button->halfWidth) * 0.8f;
}

static void ReadTouches(RecordsScreen *screen) {
    const bool severalActs = screen->actCount > 1;
    PushButton *play = Button(screen, RECORDS_PLAY);
    PushButton *next = severalActs ? Button(screen, RECORDS_NEXT_ACT) : nullptr;
    if (gKeyDown.touches > 0) {
        // Both buttons are cleared and tested again in each frame of a touch, so sliding the
        // finger off a button cancels it. What is still lit when the touch ends counts as pressed.
        play->state = PUSHBUTTON_IDLE;
        if (next) next->state = PUSHBUTTON_IDLE;
        if (Touched(-64.0f, -58.0f, ButtonTouchHalfWidth(play), 12.0f))
            play->state = PUSHBUTTON_LIT;
        else if (next && Touched(64.0f, -58.0f, ButtonTouchHalfWidth(next), 12.0f))
            next->state = PUSHBUTTON_LIT;
        screen->backPressed = Touched(128.0f, -92.0f, 32.0f, 32.0f);
        if (severalActs) {
            screen->leftPressed = Touched(-162.0f, 0.0f, 32.0f, 32.0f);
            screen->rightPressed = Touched(162.0f, 0.0f, 32.0f, 32.0f);
        }
        // a swipe flips once; it starts again from wherever the finger is afterwards
        const float x = gKeyDown.touchXF[0];
        // The finger has to move more than 16 units from where the swipe began. From a start at
        // 10, reaching 27 flips back to the previous act and reaching -7 flips forward.
        if (!screen->swiping) {
            screen->swiping = 1;
            screen->swipeStartX = x;
        } else if (severalActs && (x < screen->swipeStartX - 16.0f || x > screen->swipeStartX + 16.0f)) {
            screen->swiping = 0;
            Flip(screen, x > screen->swipeStartX);
            return;
        }
    } else {
        screen->swiping = 0;
        if (play->state == PUSHBUTTON_LIT) {
            StartPlaying(screen);
        } else if (next && next->state == PUSHBUTTON_LIT) {
            // The lit state stands for a pending press here. Left lit, it would flip again in the
            // first waiting frame without a touch.
            next->state = PUSHBUTTON_IDLE;
            Flip(screen, false);
        } else if (screen->leftPressed) {
            Flip(screen, true);
        } else if (screen->rightPressed) {
            Flip(screen, false);
        } else if (screen->backPressed) {
            GoBack(screen);
        }
        // Cleared after the release has been handled, so that one press of an arrow or the back
        // button acts once.
        screen->backPressed = screen->leftPressed = screen->rightPressed = 0;
    }
    if (screen->state != RECORDS_WAITING) return;
    if (gKeyPress.keys[KEY_B]) {
        GoBack(screen);
    } else if (gKeyDown.keys[KEY_LEFT]) {
        usePhysicalControls = 1;
        // This may select the next-act button in a zone that has none; ReadKeys puts the selection
        // back to play before using it.
        screen->selection = RECORDS_NEXT_ACT;
    } else if (gKeyDown.keys[KEY_RIGHT]) {
        usePhysicalControls = 1;
        screen->selection = RECORDS_PLAY;
    }
}

// ---- flipping ----

static void PlaceFlipped(RecordsScreen *screen) {
    // Rewrites the panel's own matrix, without the scale that PlacePanel applies. The title and
    // the buttons keep the matrix they were last given.
    MatrixRotateY(screen->matrix, screen->flipAngle);
    MenuTranslateAfter(screen->matrix, screen->scratchMatrix, 0.0f, -8.0f, 160.0f);
}

// Turns at 10 radians a second, positive for backwards, until the panel has passed a quarter turn.
// At 60 frames a second that is ten frames: 10 * 0.1667 = 1.667, just over 1.571. The jump from
// there to three quarters skips the half in which the panel would show its back.
static void FlipOut(RecordsScreen *screen) {
    screen->flipAngle += (screen->flipDirection ? 10.0f : -10.0f) * deltaTime;
    if (screen->flipAngle > 0.5f * MENU_PI || screen->flipAngle < -0.5f * MENU_PI) {
        // edge-on: the new act comes round from the other side
        screen->flipAngle = screen->flipAngle > 0.0f ? 1.5f * MENU_PI : -1.5f * MENU_PI;
        screen->state = RECORDS_FLIPPING_IN;
        ShowAct(screen);
    }
    PlaceFlipped(screen);
}

// Finishes the last quarter in the same direction. The angle returns to exactly 0, so the
// overshoot of the final step is not carried into the next flip.
static void FlipIn(RecordsScreen *screen) {
    screen->flipAngle += (screen->flipDirection ? 10.0f : -10.0f) * deltaTime;
    if (screen->flipAngle > MENU_TWO_PI || screen->flipAngle < -MENU_TWO_PI) {
        screen->flipAngle = 0.0f;
        screen->state = RECORDS_WAITING;
    }
    PlaceFlipped(screen);
}

// ---- the run ----

static void StartRun(RecordsScreen *screen) {
    // Polled until the play button has gone from flashing back to idle; the code below then runs
    // once, since it changes the state.
    if (Button(screen, RECORDS_PLAY)->state != PUSHBUTTON_IDLE) return;
    SetGlobalVariableByName("options.saveSlot", 0);
    SetGlobalVariableByName("options.gameMode", 2);
    SetGlobalVariableByName("player.lives", 1);
    SetGlobalVariableByName("player.score", 0);
    SetGlobalVariableByName("player.scoreBonus", 50000);
    SetGlobalVariableByName("specialStage.listPos", 0);
    SetGlobalVariableByName("specialStage.emeralds", 0);
    SetGlobalVariableByName("specialStage.nextZone", 0);
    SetGlobalVariableByName("lampPostID", 0);
    // ReadRunResult takes a value below 1 as no result yet, so a time left from an earlier run
    // must be wiped before this one starts.
    SetGlobalVariableByName("timeAttack.result", 0);
    // always the first character; the special stages are a list of their own
    if (screen->entry == SAVE_RECORD_SPECIAL_FIRST)
        InitStartingStage(3, screen->act, 0);
    else
        InitStartingStage(1, screen->entry + screen->act, 0);
    // State and variable index must be set before the snapshot below, or the restored screen would
    // not know that it has a result to read.
    screen->state = RECORDS_IN_GAME;
    screen->resultVariable = GetGlobalVariableID("timeAttack.result");
    // the game's end restores this snapshot, so the menus come back to this screen in RECORDS_IN_GAME
    BackupNativeObjects();
    // Created after the snapshot, so the fade is not among the objects that come back with the
    // menus.
    CreateNativeObject(FadeScreen_Create, FadeScreen_Main);
}

// Ranks the run's time t (strictly faster than a kept time) and returns the rank, 0 for none.
static int32_t RankTime(int32_t *times, int32_t t) {
    // Slower times move down one place and the third drops out. With 3000, 4000, 5000 a run of
    // 3500 leaves 3000, 3500, 4000 and returns 2. A run of 4000 does not displace the equal second
    // time but still takes third place from 5000.
    if (t < times[0]) {
        times[2] = times[1];
        times[1] = times[0];
        times[0] = t;
        return 1;
    }
    if (t < times[1]) {
        times[2] = times[1];
        times[1] = t;
        return 2;
    }
    if (t < times[2]) {
        times[2] = t;
        return 3;
    }
    return 0;
}

static void ReadRunResult(RecordsScreen *screen) {
    // The index comes from a lookup by name, so it is checked before it is used on the global
    // variables.
    if (screen->resultVariable < 0 || screen->resultVariable >= GLOBALVAR_COUNT) return;
    const int32_t t = globalVariables[screen->resultVariable];
    if (t < 1) return;
    // Waiting is the outcome for a run that makes no rank; a ranked time replaces this state with
    // RECORDS_NEW_RECORD below.
    screen->state = RECORDS_WAITING;
    // the mesh is shared by path; another screen may have recoloured it meanwhile
    SetMeshVertexColors(screen->panelMesh, 0, 0, 0, 192);
    const int32_t rank = RankTime(RecordTimes(screen->entry + screen->act), t);
    if (rank > 0) {
        ShowTimes(screen);
        screen->newRank = rank;
        screen->timer = 0.0f;
        screen->state = RECORDS_NEW_RECORD;
        PlaySfx(SFX_NEW_RECORD, 0);
        WriteSaveRAMData();
    }
    // The owner's buttons show sums of the best times, so they are refreshed after the records
    // have been updated.
    RefreshTimeAttackTimes(screen->owner);
    if (gameOnlineActive == 1 && TimeAttackTotalTime() <= TIMEATTACK_ACHIEVEMENT_TOTAL) {
        int32_t params[1] = {TIMEATTACK_ACHIEVEMENT};
        SetAchievement(params);
    }
}

// ---- drawing ----

static void Draw(RecordsScreen *screen) {
    SetRenderBlendMode(1);
    UseMenuMatrix(screen->matrix);
    RenderMesh(screen->panelMesh, 0, 0);
    RenderRect(-124.0f, 69.0f, 0.0f, 128.0f, 98.0f, 128, 128, 128, 255);
    RenderImage(-60.0f, 20.0f, 0.0f, 0.38f, 0.38f, 159, 119, 318, 238, screen->pictureU, screen->pictureV,
                255, screen->pictureTexture);
    RenderText(screen->heading, FONT_LABEL, 72.0f - screen->headingHalfWidth, 56.0f, 0.0f, 0.125f, 255);
    for (int32_t rank = 0; rank < SAVE_RECORD_RANK_COUNT; ++rank) {
        // newRank counts from 1 and rank from 0, so newRank 0 matches no line. The line with the
        // new time is left out while blinkTimer is at 0.05 or more, which makes it blink.
        if (screen->newRank == rank + 1 && screen->blinkTimer >= 0.05f) continue;
        RenderText(screen->lines[rank], FONT_LABEL, 24.0f, lineY[rank], 0.0f, 0.125f, 255);
    }
    // The arrows and the back button are placed in screen space with their own depth of 160, so
    // the panel's matrix is dropped first. They neither scale nor flip with the panel.
    UseMenuMatrix(nullptr);
    if (screen->actCount > 1) {
        RenderImageFlipH(-146.0f, 0.0f, 160.0f, 0.2f, 0.3f, 64, 64, 128, 128, 0,
                         screen->leftPressed ? 128.0f : 0.0f, screen->alpha, screen->arrowTexture);
        RenderImage(146.0f, 0.0f, 160.0f, 0.2f, 0.3f, 64, 64, 128, 128, 0,
                    screen->rightPressed ? 128.0f : 0.0f, screen->alpha, screen->arrowTexture);
    }
    RenderImage(128.0f, -92.0f, 160.0f, 0.3f, 0.3f, 64, 64, 128, 128, 128,
                screen->backPressed ? 128.0f : 0.0f, screen->alpha, screen->arrowTexture);
}

void RecordsScreen_Main(NativeObject *object) {
    RecordsScreen *screen = NativePayload<RecordsScreen>(object);
    switch (screen->state) {
        // Setup runs on into the opening in the same call, because Draw at the end already needs
        // the matrix, the picture and the texts.
        case RECORDS_SETUP:
            SetUp(screen);
            screen->state = RECORDS_OPENING;
            [[fallthrough]];
        case RECORDS_OPENING:
            if (screen->alpha <= 255) screen->alpha += 8;
            // The target lies a little past full size and the clamp cuts it off at 1, so the panel
            // can arrive at full size instead of creeping up on it.
            screen->scale = MenuApproach(screen->scale, 1.05f, 8.0f);
            if (screen->scale > 1.0f) screen->scale = 1.0f;
            PlacePanel(screen);
            screen->timer += deltaTime;
            if (screen->timer > 0.5f) {
                screen->timer = 0.0f;
                screen->state = RECORDS_WAITING;
                screen->alpha = 256;
            }
            break;
        case RECORDS_WAITING:
            // the carousel is held, so this screen reads the input itself
            CheckKeyDown(&gKeyDown);
            CheckKeyPress(&gKeyPress);
            if (usePhysicalControls == 1)
                ReadKeys(screen);
            else
                ReadTouches(screen);
            break;
        case RECORDS_FLIPPING_OUT: FlipOut(screen); break;
        case RECORDS_FLIPPING_IN: FlipIn(screen); break;
        case RECORDS_CLOSING:
            if (screen->alpha > 0) screen->alpha -= 8;
            screen->timer += deltaTime;
            // The panel swells towards 1.5 for the first 0.2 seconds and then shrinks. Aiming at
            // -1 takes the scale through zero, where the clamp keeps it from turning the panel
            // inside out.
            screen->scale = MenuApproach(screen->scale, screen->timer < 0.2f ? 1.5f : -1.0f, 8.0f);
            if (screen->scale < 0.0f) screen->scale = 0.0f;
            PlacePanel(screen);
            if (screen->timer > 0.5f) {
                // The owner gets control back before this screen goes. Title and buttons are
                // objects of their own and must be removed here, and the return keeps Draw from
                // using the removed screen.
                if (screen->owner) NativePayload<TimeAttack>(screen->owner)->state = TIMEATTACK_TURNING_BACK;
                if (screen->buttons[RECORDS_NEXT_ACT]) RemoveNativeObject(screen->buttons[RECORDS_NEXT_ACT]);
                RemoveNativeObject(screen->buttons[RECORDS_PLAY]);
                RemoveNativeObject(screen->title);
                RemoveNativeObject(object);
                return;
            }
            break;
        case RECORDS_STARTING: StartRun(screen); break;
        case RECORDS_IN_GAME: ReadRunResult(screen); break;
        case RECORDS_NEW_RECORD:
            MenuFastBlink(&screen->blinkTimer);
            screen->timer += deltaTime;
            if (screen->timer > 2.0f) {
                screen->timer = 0.0f;
                screen->state = RECORDS_WAITING;
                screen->newRank = 0;
            }
            break;
        default: break;
    }
    Draw(screen);
}
