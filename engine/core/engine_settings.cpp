// The engine-wide settings the host sets and polls, with the values the program starts with, and the
// engine's side of the polled requests.
#include "engine/core/core.h"
#include "engine/core/core_internal.h"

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

void JavaFunctionCallback(int32_t message) { RelaxedStore(callbackMessage, message); }

void SetAchievement(int32_t *params) {
    if (gameOnlineActive != 1 || !params) return;
    // the number first, so a host that sees the message also sees its achievement
    RelaxedStore(achievementNum, params[0]);
    RelaxedStore(callbackMessage, int32_t(CALLBACK_ACHIEVEMENT));
}

void QueueHapticEffect(int32_t effect) {
    if (gameHapticsEnabled == 1) RelaxedStore(hapticEffectNum, effect);
}
