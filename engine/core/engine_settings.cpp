// The engine-wide settings the host sets and polls, with the values the program starts with.
#include "engine/core/core.h"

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
int32_t callbackMessage = CALLBACK_NONE;
int32_t achievementNum = 0;
int32_t hapticEffectNum = -2;
DisplaySettings displaySettings = {};

void JavaFunctionCallback(int32_t message) { callbackMessage = message; }

void QueueHapticEffect(int32_t effect) {
    if (gameHapticsEnabled == 1) hapticEffectNum = effect;
}
