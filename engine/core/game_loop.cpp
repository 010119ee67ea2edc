// The game loop object: the engine modes run once per frame, the stage state machine with its
// frame-step pause, the stage clock, and how the menus start a game.
#include "engine/audio/audio.h"         // for pausing, stopping and releasing sounds
#include "engine/collision/collision.h" // for the camera and the scroll offsets
#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/input/input.h"          // for CheckKeyDown and CheckKeyPress
#include "engine/io/io.h"                // for LoadGameConfig
#include "engine/render/device/device.h" // for the frame transfer
#include "engine/render/soft/soft.h"     // for DrawStageGfx, palettes and fades
#include "engine/script/script.h"        // for ProcessObjects and DrawObjectList
#include "engine/stage/stage.h"          // for LoadStageFiles and the stage list position
#include "game/frontend/frontend.h"      // for InitPauseMenu

// Stage state and clock; reset at every stage start.
uint8_t stageMode = STAGEMODE_LOAD;
uint8_t pauseEnabled = 0;
uint8_t timeEnabled = 0;
uint8_t frameCounter = 0;
uint8_t milliSeconds = 0;
uint8_t seconds = 0;
uint8_t minutes = 0;

// Chosen in the menus; lives until the next game starts.
int32_t playerMenuNum = 0;

// Draw lists the paused state redraws over the previous picture.
enum { PAUSED_DRAW_LIST_COUNT = 7 };

void QuillGameLoop_Create(NativeObject *object) {
    mixFiltersOnJekyll = 1;
    // A configuration reload renames the globals; scripts find the achievement function through this one.
    if (gameOnlineActive == 1) SetGlobalVariableByName("SetAchievement", 0);
}

static void ShowFrame() {
    TransferQuillBuffer();
    RenderQuillBuffer(64, 160.0f);
}

void QuillGameLoop_Main(NativeObject *object) {
    switch (RelaxedLoad(gameMode)) {
        case ENGINE_DEVMENU:
            ProcessStageSelectMenu();
            ShowFrame();
            break;
        case ENGINE_MAINGAME:
            ProcessStage();
            ShowFrame();
            break;
        case ENGINE_INITDEVMENU:
            LoadGameConfig("Data/Game/GameConfig.bin");
            InitStageSelectMenu();
            ResetCurrentStageFolder();
            break;
        case ENGINE_WAIT: break;
        case ENGINE_SCRIPTERROR:
            LoadGameConfig("Data/Game/GameConfig.bin");
            InitErrorMessage();
            ResetCurrentStageFolder();
            break;
        case ENGINE_INITPAUSE:
            mixFiltersOnJekyll = 0;
            InitPauseMenu();
            break;
        case ENGINE_RESTART:
            // whoever asked for the restart set stageMode 0, so the next frame reloads the stage
            ClearScreen(1);
            TransferQuillBuffer();
            gameMode = ENGINE_MAINGAME;
            break;
        case ENGINE_EXITGAME:
            ClearScreen(1);
            TransferQuillBuffer();
            RestoreNativeObjects();
            LoadGameConfig("Data/Game/GameConfig.bin");
            break;
        case ENGINE_ENDGAME: // back to the menus keeping the script globals
            ClearScreen(1);
            TransferQuillBuffer();
            RestoreNativeObjects();
            break;
        default: break;
    }
}

// The clock counts hundredths derived from 60 frames a second and runs 59:59.98 -> 0:00.00.
static void ProcessStageClock() {
    if (++frameCounter >= 60) {
        frameCounter = 0;
        milliSeconds = 0;
        if (++seconds > 59) {
            seconds = 0;
            if (++minutes > 59) minutes = 0;
        }
    } else {
        milliSeconds = uint8_t(frameCounter * 100 / 60);
    }
}

static void ResetPaletteMode() {
    if (!paletteMode) return;
    paletteMode = 0;
    SetActivePalette(0, 0, 256);
}

static void StageFramePrologue() {
    if (fadeMode > 0) --fadeMode;
    ResetPaletteMode();
    lastXSize = -1;
    lastYSize = -1;
    CheckKeyDown(&gKeyDown);
    CheckKeyPress(&gKeyPress);
}

static void ProcessCamera() {
    if (cameraTarget < 0 || cameraTarget >= ENTITY_COUNT) return;
    Entity *target = &objectEntityList[cameraTarget];
    if (cameraEnabled != 1) {
        SetPlayerLockedScreenPosition(target);
        return;
    }
    switch (cameraStyle) {
        case 0: SetPlayerScreenPosition(target); break;
        case 1:
        case 2:
        case 3: SetPlayerScreenPositionVaneStyle(target); break;
        case 4: SetPlayerHLockedScreenPosition(target); break;
        default: break;
    }
}

// Start toggles the frame-step pause while scripts allow it; sound pauses with it.
static void CheckStartKey(uint8_t to) {
    if (pauseEnabled != 1 || !gKeyPress.keys[KEY_START]) return;
    stageMode = to;
    if (to >= STAGEMODE_STEPOVER)
        PauseSound();
    else
        ResumeSound();
}

static void DrawPausedObjects() {
    for (int32_t list = 0; list < PAUSED_DRAW_LIST_COUNT; ++list) DrawObjectList(list);
}

static void StartStage() {
    gameMenu[0].visibleRowOffset = 0;
    gameMenu[1].visibleRowOffset = 0;
    fadeMode = 0;
    paletteMode = 0;
    SetActivePalette(0, 0, 256);
    cameraEnabled = 0;
    cameraTarget = -1;
    cameraShift = 0;
    cameraStyle = 0;
    cameraXPos = 0;
    cameraYPos = 0;
    cameraAdjustY = 0;
    cameraLockedY = 0;
    xScrollOffset = 0;
    yScrollOffset = 0;
    screenShakeX = 0;
    screenShakeY = 0;
    numVertices = 0;
    numFaces = 0;
    pauseEnabled = 0;
    timeEnabled = 0;
    frameCounter = 0;
    milliSeconds = 0;
    seconds = 0;
    minutes = 0;
    ResetBackgroundSettings();
    stageMode = STAGEMODE_NORMAL;
    LoadStageFiles();
}

// One frame of normal or frozen play taken while stepping (key C); the fade is drawn over the stage.
static void StepFrame(bool frozen) {
    if (fadeMode > 0) --fadeMode;
    ResetPaletteMode();
    if (timeEnabled) ProcessStageClock();
    if (frozen)
        ProcessFrozenObjects();
    else
        ProcessObjects();
    ProcessCamera();
    DrawStageGfx();
    if (fadeMode) DrawRectangle(0, 0, SCREEN_XSIZE, SCREEN_YSIZE, fadeR, fadeG, fadeB, fadeA);
    if (!frozen) ProcessParallaxAutoScroll();
}

static bool TakeStepPress() {
    if (!gKeyPress.keys[KEY_C]) return false;
    gKeyPress.keys[KEY_C] = 0;
    return true;
}

void ProcessStage() {
    switch (stageMode) {
        case STAGEMODE_LOAD: StartStage(); break;
        case STAGEMODE_NORMAL:
            StageFramePrologue();
            CheckStartKey(STAGEMODE_STEPOVER);
            if (timeEnabled) ProcessStageClock();
            ProcessObjects();
            ProcessCamera();
            ProcessParallaxAutoScroll();
            DrawStageGfx();
            break;
        case STAGEMODE_PAUSED:
            StageFramePrologue();
            CheckStartKey(STAGEMODE_PAUSED_STEPOVER);
            ProcessPausedObjects();
            DrawPausedObjects();
            break;
        case STAGEMODE_FROZEN:
            StageFramePrologue();
            ProcessFrozenObjects();
            ProcessCamera();
            DrawStageGfx();
            break;
        case STAGEMODE_STEPOVER:
            StageFramePrologue();
            if (TakeStepPress()) StepFrame(false);
            CheckStartKey(STAGEMODE_NORMAL);
            break;
        case STAGEMODE_PAUSED_STEPOVER:
            StageFramePrologue();
            if (TakeStepPress()) {
                ProcessPausedObjects();
                DrawPausedObjects();
            }
            CheckStartKey(STAGEMODE_PAUSED);
            break;
        case STAGEMODE_FROZEN_STEPOVER:
            StageFramePrologue();
            if (TakeStepPress()) StepFrame(true);
            CheckStartKey(STAGEMODE_FROZEN);
            break;
        default: break;
    }
}

void InitStartingStage(int32_t list, int32_t position, int32_t player) {
    xScrollOffset = 0;
    yScrollOffset = 0;
    StopMusic();
    StopAllSFX();
    ReleaseStageSFX();
    fadeMode = 0;
    playerMenuNum = player;
    ClearGraphicsData();
    ClearAnimationData();
    ResetCurrentStageFolder();
    activeStageList = uint8_t(list);
    stageMode = STAGEMODE_LOAD;
    gameMode = ENGINE_MAINGAME;
    stageListPosition = position;
}

void InitFirstStage() {
    InitStartingStage(0, 0, 0);
}
