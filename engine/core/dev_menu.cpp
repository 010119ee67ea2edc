// The developer menu (title, player list, stage lists, stage list) and the error screen, drawn with the
// system font in the software frame; stageMode is the menu's state while gameMode is 0.
#include "engine/audio/audio.h"         // for StopMusic, StopAllSFX and ReleaseStageSFX
#include "engine/collision/collision.h" // for xScrollOffset and yScrollOffset
#include "engine/core/core.h"
#include "engine/input/input.h"      // for the menu keys
#include "engine/io/io.h"            // for the stage list counts
#include "engine/render/soft/soft.h" // for the palette, fade and frame drawing
#include "engine/script/script.h"    // for ClearAnimationData
#include "engine/stage/stage.h"      // for the stage folder and list position

// Runs a menu as a state machine, one step per frame. InitStageSelectMenu or InitErrorMessage must
// run first: they stop sound, load the font sheet and choose the starting state.
// ProcessStageSelectMenu then gathers key and touch input and calls the handler for the current
// state, which moves the selection, draws, and on the start key builds the next screen. The
// screens share gameMenu[0] for headings and choices and gameMenu[1] for the player and stage
// lists, so each transition refills what it needs. The path ends in StartGame, which hands
// stageMode over to the game.
enum DevMenuState {
    DEVMENU_TITLE = 0,
    DEVMENU_PLAYER = 1,
    DEVMENU_STAGELIST = 2,
    DEVMENU_STAGE = 3,
    DEVMENU_ERROR = 4
};

enum {
    STAGE_LIST_VISIBLE_ROWS = 18,
    KEY_REPEAT_FRAMES = 4, // a held key acts again each time the timer passes this
    TOUCH_SPLIT = 120      // touch zones are split at this frame x and y
};

static void SetMenuRows(TextMenu *menu, const char *const *rows, int32_t count) {
    SetupTextMenu(menu, 0);
    for (int32_t i = 0; i < count; ++i) AddTextMenuEntry(menu, rows[i]);
}

// Stops sound, clears the stage's graphics and points the screen at bank 0 with the system font loaded.
static void OpenMenuScreen() {
    xScrollOffset = 0;
    yScrollOffset = 0;
    StopMusic();
    StopAllSFX();
    ReleaseStageSFX();
    fadeMode = 0;
    playerMenuNum = 0;
    gameMode = ENGINE_DEVMENU;
    ClearGraphicsData();
    ClearAnimationData();
}

static void LoadSystemFont() {
    textMenuSurfaceNo = 0;
    LoadGIFFile("Data/Game/SystemText.gif", 0);
}

void InitStageSelectMenu() {
    OpenMenuScreen();
    ResetCurrentStageFolder();
    SetPaletteEntry(255, 255, 255, 255);
    SetActivePalette(0, 0, 256);
    LoadSystemFont();
    stageMode = DEVMENU_TITLE;
    const char *rows[] = {
        "QUILL ENGINE DEV MENU", " ", "Pelta 1 Version", gameVersion, " ", " ", " ", "PLAY GAME", " ",
        "STAGE SELECT"};
    SetMenuRows(&gameMenu[0], rows, 10);
    gameMenu[0].alignment = 2;
    gameMenu[0].selectionMode = 2;
    gameMenu[0].selection1 = 0;
    gameMenu[0].selection2 = 7;
    gameMenu[1].visibleRowCount = 0;
    gameMenu[1].visibleRowOffset = 0;
}

void SetErrorMessage(const char *const *rows, int32_t count) {
    SetMenuRows(&gameMenu[0], rows, count);
    gameMode = ENGINE_SCRIPTERROR;
}

void InitErrorMessage() {
    OpenMenuScreen();
    SetActivePalette(0, 0, 256);
    LoadSystemFont();
    // Menu 0 keeps the rows of the error text placed there before the mode was set.
    gameMenu[0].alignment = 2;
    gameMenu[0].selectionMode = 1;
    gameMenu[0].selection1 = 0;
    gameMenu[1].visibleRowCount = 0;
    gameMenu[1].visibleRowOffset = 0;
    stageMode = DEVMENU_ERROR;
}

// A touch zone held as a key: it gives a press only on the frame it goes down.
static void TouchKey(int32_t key) {
    if (!gKeyDown.keys[key]) gKeyPress.keys[key] = 1;
    gKeyDown.keys[key] = 1;
}

static void ReadTouchKeys() {
    if (gKeyDown.touches <= 0) {
        gKeyDown.keys[KEY_UP] = 0;
        gKeyDown.keys[KEY_DOWN] = 0;
        gKeyDown.keys[KEY_START] = 0;
        return;
    }
    int32_t x = gKeyDown.touchX[0], y = gKeyDown.touchY[0];
    if (x < TOUCH_SPLIT && y >= TOUCH_SPLIT)
        TouchKey(KEY_DOWN);
    else if (x < TOUCH_SPLIT && y < TOUCH_SPLIT)
        TouchKey(KEY_UP);
    else if (x > TOUCH_SPLIT && y > TOUCH_SPLIT)
        TouchKey(KEY_START);
}

static void StartGame(int32_t position) {
    stageMode = STAGEMODE_LOAD;
    gameMode = ENGINE_MAINGAME;
    stageListPosition = position;
}

// Moves a two-row selection between rows first and last in steps of 2, wrapping at both ends.
static void StepSelection2(TextMenu *menu, int32_t first, int32_t last) {
    if (gKeyPress.keys[KEY_DOWN]) {
        menu->selection2 += 2;
        if (menu->selection2 > last) menu->selection2 = first;
    }
    if (gKeyPress.keys[KEY_UP]) {
        menu->selection2 -= 2;
        if (menu->selection2 < first) menu->selection2 = last;
    }
}

static void ProcessTitle() {
    TextMenu *menu = &gameMenu[0];
    StepSelection2(menu, 7, 9);
    DrawTextMenu(menu, SCREEN_CENTER, 72);
    if (!gKeyPress.keys[KEY_START]) return;
    if (menu->selection2 == 7) {
        ClearGraphicsData();
        ClearAnimationData();
        activeStageList = 0;
        StartGame(0);
    } else if (menu->selection2 == 9) {
        SetupTextMenu(menu, 0);
        AddTextMenuEntry(menu, "SELECT A PLAYER");
        TextMenu *players = &gameMenu[1];
        SetupTextMenu(players, 0);
        LoadConfigListText(players, 0);
        players->alignment = 0;
        players->selectionMode = 1;
        players->selection1 = 0;
        stageMode = DEVMENU_PLAYER;
    }
}

static void ProcessPlayer() {
    TextMenu *players = &gameMenu[1];
    if (gKeyPress.keys[KEY_DOWN] && ++players->selection1 >= players->rowCount) players->selection1 = 0;
    if (gKeyPress.keys[KEY_UP] && --players->selection1 < 0) players->selection1 = players->rowCount - 1;
    DrawTextMenu(&gameMenu[0], SCREEN_CENTER - 4, 72);
    DrawTextMenu(players, SCREEN_CENTER - 40, 96);
    if (!gKeyPress.keys[KEY_START]) return;
    playerMenuNum = players->selection1;
    const char *rows[] = {"SELECT A STAGE LIST", " ", " ",       "   PRESENTATION", " ", "   REGULAR", " ",
                          "   SPECIAL",          " ", "   BONUS"};
    SetMenuRows(&gameMenu[0], rows, 10);
    gameMenu[0].alignment = 0;
    gameMenu[0].selection2 = 3;
    stageMode = DEVMENU_STAGELIST;
}

static void ProcessStageList() {
    TextMenu *menu = &gameMenu[0];
    StepSelection2(menu, 3, 9);
    DrawTextMenu(menu, SCREEN_CENTER - 80, 72);
    // Rows 3, 5, 7, 9 list presentation, regular, special and bonus stages.
    int32_t stageCount = 0;
    switch (menu->selection2) {
        case 3:
            activeStageList = 0;
            stageCount = noPresentationStages;
            break;
        case 5:
            activeStageList = 1;
            stageCount = noZoneStages;
            break;
        case 7:
            activeStageList = 3;
            stageCount = noSpecialStages;
            break;
        case 9:
            activeStageList = 2;
            stageCount = noBonusStages;
            break;
        default: break;
    }
    if (!gKeyPress.keys[KEY_START] || stageCount == 0) return;
    int32_t list = (menu->selection2 - 3) / 2 + 1;
    SetupTextMenu(menu, 0);
    AddTextMenuEntry(menu, "SELECT A STAGE");
    menu->alignment = 2;
    menu->selectionMode = 1;
    TextMenu *stages = &gameMenu[1];
    SetupTextMenu(stages, 0);
    LoadConfigListText(stages, list);
    stages->alignment = 1;
    stages->selectionMode = 3;
    stages->selection1 = 0;
    stages->visibleRowCount = stages->rowCount > STAGE_LIST_VISIBLE_ROWS ? STAGE_LIST_VISIBLE_ROWS : 0;
    stages->visibleRowOffset = 0;
    stages->timer = 0;
    stageMode = DEVMENU_STAGE;
}

static void ProcessStageChoice() {
    TextMenu *stages = &gameMenu[1];
    // Key repeat: a held direction acts again every fifth frame.
    if (gKeyDown.keys[KEY_DOWN]) {
        if (++stages->timer > KEY_REPEAT_FRAMES) {
            stages->timer = 0;
            gKeyPress.keys[KEY_DOWN] = 1;
        }
    } else if (gKeyDown.keys[KEY_UP]) {
        if (--stages->timer < -KEY_REPEAT_FRAMES) {
            stages->timer = 0;
            gKeyPress.keys[KEY_UP] = 1;
        }
    } else {
        stages->timer = 0;
    }

    if (gKeyPress.keys[KEY_DOWN]) {
        ++stages->selection1;
        if (stages->selection1 - stages->visibleRowOffset == stages->visibleRowCount)
            ++stages->visibleRowOffset;
        if (stages->selection1 >= stages->rowCount) {
            stages->selection1 = 0;
            stages->visibleRowOffset = 0;
        }
    }
    if (gKeyPress.keys[KEY_UP]) {
        int32_t old = stages->selection1;
        if (--stages->selection1 < 0) {
            stages->selection1 = stages->rowCount - 1;
            stages->visibleRowOffset = (uint16_t)(stages->rowCount - stages->visibleRowCount);
        } else if (stages->visibleRowOffset >= old) {
            --stages->visibleRowOffset;
        }
    }
    DrawTextMenu(&gameMenu[0], SCREEN_CENTER - 4, 40);
    DrawTextMenu(stages, SCREEN_CENTER + 100, 64);
    if (!gKeyPress.keys[KEY_START]) return;
    debugMode = gKeyDown.keys[KEY_A] ? 1 : 0;
    StartGame(stages->selection1);
}

static void ProcessErrorScreen() {
    TextMenu *menu = &gameMenu[0];
    DrawTextMenu(menu, SCREEN_CENTER, 72);
    if (!gKeyPress.keys[KEY_START]) return;
    stageMode = DEVMENU_TITLE;
    const char *rows[] = {"QUILL ENGINE DEV MENU", " ", " ", " ", " ", " ", " ", "START GAME", " ",
                          "STAGE SELECT"};
    SetMenuRows(menu, rows, 10);
    menu->alignment = 2;
    menu->selectionMode = 2;
    menu->selection1 = 0;
    menu->selection2 = 7;
    gameMenu[1].visibleRowCount = 0;
    gameMenu[1].visibleRowOffset = 0;
}

void ProcessStageSelectMenu() {
    ClearScreen(1);
    MenuKeyDown(&gKeyDown);
    CheckKeyPress(&gKeyPress);

    // Touch icons from the font sheet: up, down, select.
    DrawSprite(32, 66, 16, 16, 78, 240, textMenuSurfaceNo);
    DrawSprite(32, 178, 16, 16, 95, 240, textMenuSurfaceNo);
    DrawSprite(SCREEN_XSIZE - 32, 208, 16, 16, 112, 240, textMenuSurfaceNo);

    ReadTouchKeys();
    switch (stageMode) {
        case DEVMENU_TITLE: ProcessTitle(); break;
        case DEVMENU_PLAYER: ProcessPlayer(); break;
        case DEVMENU_STAGELIST: ProcessStageList(); break;
        case DEVMENU_STAGE: ProcessStageChoice(); break;
        case DEVMENU_ERROR: ProcessErrorScreen(); break;
        default: break;
    }
}
