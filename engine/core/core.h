// Core: the engine-wide settings the host sets and polls, start-up/shutdown and the per-frame entry,
// the native object bank whose active list runs once per frame, the screen fade, the game loop object
// with its engine and stage modes, the developer menu and the two text menus.
//
// Design. A removed object's record keeps its functions, so it is not handed out again before the bank
// is cleared or restored. When the bank runs out, CreateNativeObject still returns a usable record and
// never one that a listed object, or a create or main function still running, owns: with room on the
// list it reclaims the first record of a removed object; with all 512 list entries taken, the newest
// listed object that is not running is taken off and its record holds the new object at the last list
// position. Only if every candidate is running does it return a spare record outside the bank that is
// never listed or run. Touches and keys from the host's UI thread are stored and loaded whole (relaxed
// atomics, core_internal.h); its settings wait in a mailbox that the render thread empties into the
// plain variables before each frame, so no engine code reads a variable another thread writes. The
// requests the host polls are read and reset in one step.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum {
    NATIVEOBJECT_COUNT = 512,
    NATIVEOBJECT_PAYLOAD_SIZE = 512,
    TEXTMENU_COUNT = 2,
    TEXTMENU_DATA_SIZE = 10240,
    TEXTMENU_ROW_COUNT = 512,
    FONTCHAR_COUNT = 1024
};

// Host requests left in callbackMessage.
enum CallbackMessage {
    CALLBACK_NONE = 0,
    CALLBACK_PRIVACY = 1,
    CALLBACK_TERMS = 2,
    CALLBACK_ACCOUNT_FIRST = 3,
    CALLBACK_ACCOUNT_SECOND = 4,
    CALLBACK_QUIT = 5,
    CALLBACK_ACHIEVEMENT = 6,
    CALLBACK_ACHIEVEMENT_LIST = 7
};

enum EngineMode {
    ENGINE_DEVMENU = 0,
    ENGINE_MAINGAME = 1,
    ENGINE_INITDEVMENU = 2,
    ENGINE_WAIT = 3,
    ENGINE_SCRIPTERROR = 4,
    ENGINE_INITPAUSE = 5,
    ENGINE_RESTART = 6,
    ENGINE_EXITGAME = 7,
    ENGINE_ENDGAME = 8
};

enum StageMode {
    STAGEMODE_LOAD = 0,
    STAGEMODE_NORMAL = 1,
    STAGEMODE_PAUSED = 2,
    STAGEMODE_FROZEN = 3,
    STAGEMODE_STEPOVER = 4,
    STAGEMODE_PAUSED_STEPOVER = 5,
    STAGEMODE_FROZEN_STEPOVER = 6
};

// ---- records ----

struct DisplaySettings {
    uint8_t flag; // focus tracking works only while 0
    int32_t depthCopy;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t value1;
    int32_t value2;
    int32_t maxWidth; // 424
    int32_t focusState;
};

struct NativeObject;
typedef void (*NativeFunction)(NativeObject *object);

struct NativeObject {
    NativeFunction create; // may be null
    NativeFunction main;   // null marks a free record
    int32_t slot;
    int32_t listPos; // position in the active list at creation, not updated afterwards
    alignas(8) uint8_t payload[NATIVEOBJECT_PAYLOAD_SIZE];
};

// Each object kind lays out its own fields in the payload.
template <typename T> inline T *NativePayload(NativeObject *object) {
    static_assert(sizeof(T) <= NATIVEOBJECT_PAYLOAD_SIZE, "payload too large");
    return reinterpret_cast<T *>(object->payload);
}

struct FadeScreen {
    int32_t mode; // 0 fade in, 1 fade out, 2 fade out and enter the game
    float timer;
    float speed;
    float duration;
    uint8_t r, g, b;
    int32_t alpha;
};

struct TextMenu {
    uint16_t textData[TEXTMENU_DATA_SIZE];
    int32_t entryStart[TEXTMENU_ROW_COUNT];
    int32_t entrySize[TEXTMENU_ROW_COUNT];
    uint8_t entryHighlight[TEXTMENU_ROW_COUNT];
    int32_t textDataPos;
    int32_t selection1;
    int32_t selection2;
    uint16_t rowCount;
    uint16_t visibleRowCount;
    uint16_t visibleRowOffset;
    uint8_t alignment;     // 0 left, 1 right, 2 centred
    uint8_t selectionMode; // 1 one row, 2 two rows, 3 row plus its section header
    int8_t timer;          // key repeat of the stage list
};

struct FontCharacter {
    int32_t id;
    int16_t srcX;
    int16_t srcY;
    int16_t width;
    int16_t height;
    int16_t pivotX;
    int16_t pivotY;
    int16_t xAdvance;
};

// ---- globals ----

// Engine-wide settings; hold their initial values until the host or the engine changes them.
extern uint8_t engineInit;
extern uint8_t debugMode;
extern uint8_t gameMode; // EngineMode
extern int32_t gameMessage;
extern uint8_t gameLanguage; // 0-10
extern uint8_t gameOnlineActive;
extern uint8_t gameHapticsEnabled;
extern int32_t gamePlatformID;
extern char gameVersion[16];
extern char gamePlatform[16];
extern char gameRenderType[16];
extern char gameFeedbackSetting[16];
extern char gameWindowText[32];
extern char gameDescriptionText[256];
extern float deltaTime; // 1/60, never changed
extern int32_t callbackMessage;
extern int32_t achievementNum;
extern int32_t hapticEffectNum; // -2 = none
extern DisplaySettings displaySettings;

// Native object bank and active list.
extern NativeObject objectEntityBank[NATIVEOBJECT_COUNT];
extern int32_t activeEntityList[NATIVEOBJECT_COUNT];
extern int32_t objectCount;
extern int32_t objectPos;
extern uint8_t objectRemoveFlag[NATIVEOBJECT_COUNT];
extern NativeObject objectEntityBackup[NATIVEOBJECT_COUNT];
extern int32_t backupEntityList[NATIVEOBJECT_COUNT];
extern int32_t objectCountBackup;
extern NativeObject objectEntityBackupS[NATIVEOBJECT_COUNT];
extern int32_t backupEntityListS[NATIVEOBJECT_COUNT];
extern int32_t objectCountBackupS;

// Stage flow.
extern uint8_t stageMode; // StageMode
extern uint8_t pauseEnabled;
extern uint8_t timeEnabled;
extern uint8_t frameCounter;
extern uint8_t milliSeconds; // hundredths
extern uint8_t seconds;
extern uint8_t minutes;
extern int32_t playerMenuNum;

// Text menus and the developer menu.
extern TextMenu gameMenu[TEXTMENU_COUNT];
extern uint8_t textMenuSurfaceNo;
extern FontCharacter fontCharacterList[FONTCHAR_COUNT];

// ---- procedures ----

// Settings from the host's UI thread. Each entry posts its value; the render thread applies what was
// posted at the start of its next frame or start-up (ApplyHostSettings), so engine code only ever sees
// these variables change between frames. The host reads the global variables back from a copy that is
// refreshed after every frame (PublishEngineState); its own posted writes it sees at once.
void HostSetGameMode(int32_t mode);
void HostSetGameLanguage(int32_t language);
void HostSendGameMessage(int32_t message);
void HostSetOnlineCapabilities(int32_t online);
void HostSetBufferBitDepth(int32_t bits);
void HostSetVersionNumber(const char *text); // cut to 15 characters
void HostSetScreenDimensions(int32_t width, int32_t height);
void HostSetGlobalVariable(int32_t index, int32_t value); // an index outside 0-255 stores nothing
// The global variable, or for the two query indices below where the game is (as the last frame left
// it), or 0 for any other index outside 0-255.
int32_t HostGetGlobalVariable(int32_t index);
// Indices the host reads where the game is by, so that a host reloading a rebuilt game can bring the
// player back to the same place: the engine mode while the game loop object runs (-1 while the
// front-end's own screens run), and the stage mode. They lie far from the variables, so an index a host
// gets wrong by a little still reads 0.
enum HostQuery { HOST_QUERY_ENGINE_MODE = -65536, HOST_QUERY_STAGE_MODE = -65537 };
void ApplyHostSettings();
void PublishEngineState();

// Lifecycle (the JNI entries forward here).
void StartupQuillEngine();
void ShutdownQuillEngine();
void ProcessMainLoop();
void SetScreenDimensions(int32_t width, int32_t height);
void SetScreenResolution(int32_t value1, int32_t value2, int32_t width, int32_t height, int32_t depth,
                         int32_t flag);
void JavaFunctionCallback(int32_t message);
void SetAchievement(int32_t *params);
void QueueHapticEffect(int32_t effect);

// Native objects.
NativeObject *CreateNativeObject(NativeFunction create, NativeFunction main); // never null
void RemoveNativeObject(NativeObject *object);
void ResetNativeObject(NativeObject *object, NativeFunction create, NativeFunction main);
NativeObject *GetNativeObject(uint32_t slot); // null for slot >= 512
void ClearNativeObjects();
void BackupNativeObjects();
void BackupNativeObjectsSettings();
void RestoreNativeObjects();
void RestoreNativeObjectsNoFade();
void RestoreNativeObjectsSettings();
void ProcessNativeObjects();
void InitNativeObjectSystem();
void FadeScreen_Create(NativeObject *object);
void FadeScreen_Main(NativeObject *object);

// Game loop.
void QuillGameLoop_Create(NativeObject *object);
void QuillGameLoop_Main(NativeObject *object);
void ProcessStage();
void InitStartingStage(int32_t list, int32_t position, int32_t player);
void InitFirstStage();

// Text menus, text files and the developer menu.
void SetupTextMenu(TextMenu *menu, int32_t rows);
void AddTextMenuEntry(TextMenu *menu, const char *text);
void SetTextMenuEntry(TextMenu *menu, const char *text, int32_t row);
void EditTextMenuEntry(TextMenu *menu, const char *text, int32_t row);
void DrawTextMenu(TextMenu *menu, int32_t x, int32_t y);
void DrawTextMenuEntry(TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight);
void DrawStageTextEntry(TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight);
void DrawBlendedTextMenuEntry(TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight);
void LoadTextFile(TextMenu *menu, const char *path, uint8_t mapToFont); // a missing file changes nothing
void LoadFontFile(const char *path);
void DrawBitmapText(TextMenu *menu, int32_t x, int32_t y, int32_t scale, int32_t lineSpacing,
                    int32_t firstRow, int32_t rowCount);
void LoadConfigListText(TextMenu *menu, int32_t list);
void InitStageSelectMenu();
void InitErrorMessage();
// Places the rows of an error text in menu 0 and asks the game loop for the error screen (engine
// mode 4); InitErrorMessage then shows them.
void SetErrorMessage(const char *const *rows, int32_t count);
void ProcessStageSelectMenu();
