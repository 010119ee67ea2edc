// The engine-wide settings the host sets and polls, with the values the program starts with, and the
// engine's side of the polled requests.
#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/render/device/device.h" // for convertTo32Bit
#include "engine/script/script.h"        // for the script globals the host sets

// Set by the host's entries or by start-up; live for the whole run.
uint8_t engineInit = 0;
uint8_t debugMode = 0;
uint8_t gameMode = ENGINE_DEVMENU;
int32_t gameMessage = 0;
uint8_t gameLanguage = 0;
uint8_t gameOnlineActive = 0;
uint8_t gameHapticsEnabled = 0;
int32_t gamePlatformID = 5;
char gameVersion[16] = "X.X.X";
char gamePlatform[16] = "MOBILE";
char gameRenderType[16] = "SW_RENDERING";
char gameFeedbackSetting[16] = "NO_F_FEEDBACK";
char gameWindowText[32] = "Quill-Engine";
char gameDescriptionText[256] = "";
float deltaTime = 1.0f / 60.0f;
DisplaySettings displaySettings = {};

// Requests the host polls; only the latest value survives until the next poll.
int32_t callbackMessage = CALLBACK_NONE;
int32_t achievementNum = 0;
int32_t hapticEffectNum = -2;

// Copies text into dest of size characters, cutting it to fit.
static void CopyCut(char *dest, int32_t size, const char *text) {
    int32_t i = 0;
    for (; i < size - 1 && text[i]; ++i) dest[i] = text[i];
    dest[i] = 0;
}

void SetGameWindowText(const char *title) {
    CopyCut(gameWindowText, int32_t(sizeof(gameWindowText)), title);
}

void SetGameDescriptionText(const char *text) {
    CopyCut(gameDescriptionText, int32_t(sizeof(gameDescriptionText)), text);
}

void JavaFunctionCallback(int32_t message) {
    RelaxedStore(callbackMessage, message);
}

void SetAchievement(int32_t *params) {
    if (gameOnlineActive != 1 || !params) return;
    // the number first, so a host that sees the message also sees its achievement
    RelaxedStore(achievementNum, params[0]);
    RelaxedStore(callbackMessage, int32_t(CALLBACK_ACHIEVEMENT));
}

void QueueHapticEffect(int32_t effect) {
    if (gameHapticsEnabled == 1) RelaxedStore(hapticEffectNum, effect);
}

// ---- settings posted by the host's UI thread ----

// Each setting has a value and a sequence number: the UI thread stores the value and then counts the
// sequence up (release); the render thread applies the value when the sequence moved since it last
// looked (acquire), and records the sequence it applied. A value posted again while it is applied is
// simply applied once more at the next frame. Lives for the whole run.
namespace {

struct PostedValue {
    int32_t value;
    uint32_t posted;  // written by the UI thread
    uint32_t applied; // written by the render thread
};

PostedValue postedGameMode;
PostedValue postedLanguage;
PostedValue postedMessage;
PostedValue postedOnline;
PostedValue postedBitDepth;
PostedValue postedScreenWidth; // value: width; the height rides in postedScreenHeight
int32_t postedScreenHeight;
PostedValue postedVersion; // value unused; the text is in postedVersionText
char postedVersionText[sizeof(gameVersion)];
PostedValue postedGlobals[GLOBALVAR_COUNT];
// What the host reads back: the global variables as the last frame left them, and where the game is.
int32_t publishedGlobals[GLOBALVAR_COUNT];
int32_t publishedEngineMode = -1;
int32_t publishedStageMode = 0;

bool GlobalIndexValid(int32_t index) {
    return index >= 0 && index < GLOBALVAR_COUNT;
}

void Post(PostedValue &slot, int32_t value) {
    RelaxedStore(slot.value, value);
    __atomic_fetch_add(&slot.posted, 1u, __ATOMIC_RELEASE);
}

// True, with the value and its sequence, when something was posted since the last MarkApplied.
bool Posted(PostedValue &slot, int32_t *value, uint32_t *sequence) {
    *sequence = __atomic_load_n(&slot.posted, __ATOMIC_ACQUIRE);
    if (*sequence == RelaxedLoad(slot.applied)) return false;
    *value = RelaxedLoad(slot.value);
    return true;
}

void MarkApplied(PostedValue &slot, uint32_t sequence) {
    __atomic_store_n(&slot.applied, sequence, __ATOMIC_RELEASE);
}

bool TakePosted(PostedValue &slot, int32_t *value) {
    uint32_t sequence;
    if (!Posted(slot, value, &sequence)) return false;
    MarkApplied(slot, sequence);
    return true;
}

bool Pending(const PostedValue &slot) {
    return __atomic_load_n(&slot.posted, __ATOMIC_ACQUIRE) !=
           __atomic_load_n(&slot.applied, __ATOMIC_ACQUIRE);
}

} // namespace

void HostSetGameMode(int32_t mode) {
    Post(postedGameMode, mode);
}
void HostSetGameLanguage(int32_t language) {
    Post(postedLanguage, language);
}
void HostSendGameMessage(int32_t message) {
    Post(postedMessage, message);
}
void HostSetOnlineCapabilities(int32_t online) {
    Post(postedOnline, online);
}

// Only 32 turns the 32-bit frame on; any other value changes nothing, so it is not even posted.
void HostSetBufferBitDepth(int32_t bits) {
    if (bits == 32) Post(postedBitDepth, bits);
}

void HostSetVersionNumber(const char *text) {
    if (!text) return;
    int32_t i = 0;
    for (; i < int32_t(sizeof(postedVersionText)) - 1 && text[i]; ++i)
        RelaxedStore(postedVersionText[i], text[i]);
    RelaxedStore(postedVersionText[i], char(0));
    Post(postedVersion, 0);
}

void HostSetScreenDimensions(int32_t width, int32_t height) {
    RelaxedStore(postedScreenHeight, height);
    Post(postedScreenWidth, width);
}

void HostSetGlobalVariable(int32_t index, int32_t value) {
    if (GlobalIndexValid(index)) Post(postedGlobals[index], value);
}

int32_t HostGetGlobalVariable(int32_t index) {
    if (index == HOST_QUERY_ENGINE_MODE) return RelaxedLoad(publishedEngineMode);
    if (index == HOST_QUERY_STAGE_MODE) return RelaxedLoad(publishedStageMode);
    if (!GlobalIndexValid(index)) return 0;
    // the host's own write that no frame has taken yet, else what the last frame left
    if (Pending(postedGlobals[index])) return RelaxedLoad(postedGlobals[index].value);
    return RelaxedLoad(publishedGlobals[index]);
}

void ApplyHostSettings() {
    int32_t value;
    if (TakePosted(postedGameMode, &value)) gameMode = uint8_t(value);
    if (TakePosted(postedLanguage, &value)) gameLanguage = uint8_t(value);
    if (TakePosted(postedMessage, &value)) gameMessage = value;
    if (TakePosted(postedOnline, &value)) gameOnlineActive = uint8_t(value);
    if (TakePosted(postedBitDepth, &value)) convertTo32Bit = 1;
    if (TakePosted(postedVersion, &value)) {
        for (int32_t i = 0; i < int32_t(sizeof(gameVersion)); ++i)
            gameVersion[i] = RelaxedLoad(postedVersionText[i]);
        gameVersion[sizeof(gameVersion) - 1] = 0;
    }
    if (TakePosted(postedScreenWidth, &value)) SetScreenDimensions(value, RelaxedLoad(postedScreenHeight));
    for (int32_t i = 0; i < GLOBALVAR_COUNT; ++i) {
        uint32_t sequence;
        if (!Posted(postedGlobals[i], &value, &sequence)) continue;
        globalVariables[i] = value;
        // published before the write stops counting as pending, so the host never reads an older value
        RelaxedStore(publishedGlobals[i], value);
        MarkApplied(postedGlobals[i], sequence);
    }
}

void PublishEngineState() {
    for (int32_t i = 0; i < GLOBALVAR_COUNT; ++i) RelaxedStore(publishedGlobals[i], globalVariables[i]);
    bool gameLoopRuns = false;
    for (int32_t i = 0; i < objectCount && !gameLoopRuns; ++i)
        gameLoopRuns = objectEntityBank[activeEntityList[i]].main == QuillGameLoop_Main;
    RelaxedStore(publishedEngineMode, gameLoopRuns ? int32_t(gameMode) : int32_t(-1));
    RelaxedStore(publishedStageMode, int32_t(stageMode));
}
