// Save select with its player select, and time attack with its records screen: the payloads of the four
// screens (each pair reads the other's) and their states; the save-data words they use are named in
// engine/io/save_layout.h.
//
// Design. SaveSelect and TimeAttack live under the main menu and find it in native object slot 0; while
// they carry out a choice or have their own second screen open they hold the carousel (MENU_HELD) and
// release it (MENU_SCREEN_OPEN) afterwards. The second screen (PlayerSelectScreen, RecordsScreen) gets
// a pointer to its owner and hands control back by writing the owner's state (SAVESELECT_TURNING_BACK,
// TIMEATTACK_TURNING_BACK). A game starts through InitStartingStage and a FadeScreen; the records
// screen snapshots the native objects first, so that the game's end brings it back in RECORDS_IN_GAME,
// where it ranks the run's time. Every value read from the
// save data is checked before it becomes an index (stage names, record entries).
#pragma once

#include <stdint.h>

#include "engine/core/core.h"            // for NativeObject
#include "engine/io/save_layout.h"       // for the record table sizes
#include "engine/render/device/device.h" // for MeshInfo

// ---- sizes ----
enum {
    SAVESELECT_BUTTON_COUNT = 5, // no save, slots 1 to 4
    SAVESELECT_DELETE = 5,       // the selection of the delete button
    SAVE_STAGE_NAME_COUNT = 25,  // strSaveStageList
    SAVE_SPECIAL_STAGE_FIRST = 19,

    PLAYER_NAME_SIZE_PELTA = 8,
    PLAYER_NAME_SIZE_FERRO = 24,
    PLAYER_NAME_SIZE_MAULWERK = 16,

    TIMEATTACK_ZONE_COUNT = 8,
    TIMEATTACK_ACHIEVEMENT_TOTAL = 270000,
    TIMEATTACK_ACHIEVEMENT = 11,
    RECORDS_HEADING_SIZE = 32,
    RECORDS_LINE_SIZE = 16
};

enum SaveSelectState {
    SAVESELECT_WAITING = 0,
    SAVESELECT_OPENING = 1,
    SAVESELECT_CHOOSING = 2,
    SAVESELECT_CLOSING = 3,
    SAVESELECT_CHOSEN = 4,
    SAVESELECT_TURNING_AWAY = 5,
    SAVESELECT_PLAYERSELECT = 6,
    SAVESELECT_TURNING_BACK = 7,
    SAVESELECT_DELETE_MODE = 8,
    SAVESELECT_DELETE_CHOSEN = 9,
    SAVESELECT_DELETE_QUESTION = 10
};

enum PlayerSelectState {
    PLAYERSELECT_OPENING = 0,
    PLAYERSELECT_CHOOSING = 1,
    PLAYERSELECT_CHOSEN = 2,
    PLAYERSELECT_STARTED = 3,
    PLAYERSELECT_CLOSING = 4
};

// Choices of the player select; the table below maps them to characters.
enum PlayerChoice {
    PLAYERCHOICE_NONE = 0,
    PLAYERCHOICE_PELTA = 1,
    PLAYERCHOICE_PAIR = 2,
    PLAYERCHOICE_FERRO = 3,
    PLAYERCHOICE_MAULWERK = 4,
    PLAYERCHOICE_COUNT
};

enum TimeAttackState {
    TIMEATTACK_WAITING = 0,
    TIMEATTACK_OPENING = 1,
    TIMEATTACK_PAGE1 = 2,
    TIMEATTACK_PAGE2 = 3,
    TIMEATTACK_PAGE3 = 4,
    TIMEATTACK_SLIDING = 5,
    TIMEATTACK_CHOSEN = 6,
    TIMEATTACK_TURNING_AWAY = 7,
    TIMEATTACK_RECORDS = 8,
    TIMEATTACK_TURNING_BACK = 9,
    TIMEATTACK_CLOSING = 10
};

enum RecordsState {
    RECORDS_SETUP = -1,
    RECORDS_OPENING = 0,
    RECORDS_WAITING = 1,
    RECORDS_FLIPPING_OUT = 2,
    RECORDS_FLIPPING_IN = 3,
    RECORDS_CLOSING = 4,
    RECORDS_STARTING = 5,
    RECORDS_IN_GAME = 6,
    RECORDS_NEW_RECORD = 7
};

// ---- records ----

// A zone of the time attack: its record entries (one per act), its page and the records screen's
// picture texture (the picture tiles start at the first entry).
struct TimeAttackZone {
    int32_t firstEntry;
    int32_t entryCount;
    int32_t page; // 1 to 3
    const char *picture;
};

// ---- payloads ----

struct SaveSelect {
    int32_t state; // SaveSelectState
    float timer;
    NativeObject *menuControl;
    NativeObject *playerSelect;
    NativeObject *title; // TextLabel
    float titleAngle, titleTargetAngle, titleAngleSpeed;
    float scratchMatrix[16];
    NativeObject *buttons[SAVESELECT_BUTTON_COUNT]; // SubMenuButton: no save, slots 1 to 4
    NativeObject *deleteButton;                     // PushButton
    NativeObject *dialog;                           // DialogPanel
    uint8_t hasSaves;
    int32_t selection; // 0 no save, 1-4 the slots, 5 the delete button
    float buttonAngles[SAVESELECT_BUTTON_COUNT];
    float buttonTargetAngles[SAVESELECT_BUTTON_COUNT];
    float buttonAngleSpeeds[SAVESELECT_BUTTON_COUNT];
};

struct PlayerSelectScreen {
    int32_t state; // PlayerSelectState
    float timer;
    float blinkTimer;
    float scale;
    NativeObject *owner; // SaveSelect
    NativeObject *title; // TextLabel
    MeshInfo *panelMesh;
    float matrix[16];
    float scratchMatrix[16];
    uint8_t arrowTexture;
    uint8_t portraitTexture;
    uint8_t backPressed;
    int32_t backAlpha;
    uint16_t namePelta[PLAYER_NAME_SIZE_PELTA];
    uint16_t nameFerro[PLAYER_NAME_SIZE_FERRO];
    uint16_t nameMaulwerk[PLAYER_NAME_SIZE_MAULWERK];
    float nameX[3];
    int32_t choice; // PlayerChoice
    uint8_t highlightShown;
};

struct TimeAttack {
    int32_t state; // TimeAttackState
    float timer;
    NativeObject *menuControl;
    NativeObject *title; // TextLabel
    float titleAngle, titleTargetAngle, titleAngleSpeed;
    NativeObject *recordsScreen;
    NativeObject *totalButton; // SubMenuButton
    int32_t total;             // sum of the best times of all entries
    float totalAngle, totalTargetAngle, totalAngleSpeed;
    float scratchMatrix[16];
    float stripMatrix[16];
    float touchMatrix[16]; // from the screen into the resting strip's plane
    NativeObject *zoneButtons[TIMEATTACK_ZONE_COUNT];
    int32_t selection;
    int32_t slideSelection; // the selection once the slide is over
    float stripY;
    float slideTarget; // zone 0's x at the end of the slide
    uint8_t arrowTexture;
    uint8_t leftPressed, rightPressed;
    int32_t leftAlpha, rightAlpha;
    float swipeStartX;
    uint8_t swiping;
};

struct RecordsScreen {
    int32_t state; // RecordsState
    int32_t entry; // the zone index from the owner, then the zone's first record entry
    int32_t act;
    int32_t actCount;
    int32_t resultVariable; // global variable index of "timeAttack.result"
    int32_t newRank;        // 0 none, 1-3
    float timer, blinkTimer, flipAngle, scale;
    NativeObject *owner; // TimeAttack
    NativeObject *title; // TextLabel
    MeshInfo *panelMesh;
    float matrix[16];
    float scratchMatrix[16];
    uint8_t arrowTexture;
    uint8_t pictureTexture;
    float pictureU, pictureV;
    int32_t pictureBase;
    float headingHalfWidth;
    uint16_t heading[RECORDS_HEADING_SIZE];
    uint16_t lines[SAVE_RECORD_RANK_COUNT][RECORDS_LINE_SIZE];
    NativeObject *buttons[2]; // PushButton: play, next act
    int32_t selection;        // 0 play, 1 next act
    uint8_t backPressed, leftPressed, rightPressed;
    int32_t alpha; // arrows and back button
    float swipeStartX;
    uint8_t swiping;
    uint8_t flipDirection; // 1 backwards, 0 forwards
};

// ---- globals ----

extern const TimeAttackZone timeAttackZones[TIMEATTACK_ZONE_COUNT];

// Top-left texels of the 318 x 238 pictures of the records screen, by picture base + act.
extern const float timeAttackU[SAVE_RECORD_ENTRY_COUNT];
extern const float timeAttackV[SAVE_RECORD_ENTRY_COUNT];

// ---- procedures ----

// The name of a slot's stage value for the save list; null (an empty name) for an empty slot or a
// value that names no stage.
const uint16_t *SaveSlotStageName(int32_t stage, int32_t specialPosition);
// Sum of the best times of a zone's record entries; 0 for a zone outside 0-7.
int32_t TimeAttackZoneTime(int32_t zone);
// Sum of the best times of all record entries.
int32_t TimeAttackTotalTime();
// Writes the zone buttons' times and the total button's text from the records in saveRAM.
void RefreshTimeAttackTimes(NativeObject *timeAttack);
