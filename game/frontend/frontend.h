// Front-end: localised strings and credits, the menu widgets and one native object per screen (splash,
// title, main menu and its sub-screens, pause menu, virtual pad, settings), all drawn in 3D through the
// render device. Screens replace one another in native object slot 0; sub-screens find the menu there.
#pragma once

#include <stdint.h>

struct NativeObject;

// ---- sizes ----
enum {
    STRING_STORAGE_SIZE = 512000, // 16-bit units
    CREDITS_LIST_SIZE = 512,
    STRING_LINE_UNITS = 512,    // units ReadStringLineUnicode may store, terminator included
    STRING_KEY_TOKEN_SIZE = 66, // key and ':' of a string-list entry line, terminator included
    STRING_LANG_TOKEN_SIZE = 8, // language code and ':', terminator included
    CREDITS_LINE_SIZE = 523,    // bytes ReadCreditsLine may store, terminator included
    LANGUAGE_COUNT = 11         // codes of gameLanguage 0-10; others read the English entries
};

enum GameLanguage {
    LANGUAGE_EN = 0,
    LANGUAGE_FR,
    LANGUAGE_IT,
    LANGUAGE_DE,
    LANGUAGE_ES,
    LANGUAGE_JA,
    LANGUAGE_PT,
    LANGUAGE_RU,
    LANGUAGE_KO,
    LANGUAGE_ZH,
    LANGUAGE_ZS
};

// ---- globals ----

// Shared by the menus, the settings screen and the main menu's box-art button.
extern uint8_t usePhysicalControls; // 1 while the menus are driven by keys instead of touches
extern uint8_t globalBoxRegion;     // 0, 1 or 2

// Localised texts, read once at start-up in the language of gameLanguage; each points into stringStorage.
extern uint16_t stringStorage[STRING_STORAGE_SIZE];
extern int32_t stringStorePos;
extern uint16_t *strPressStart;
extern uint16_t *strTouchToStart;
extern uint16_t *strStartGame;
extern uint16_t *strTimeAttack;
extern uint16_t *strAchievements;
extern uint16_t *strLeaderboards;
extern uint16_t *strHelpAndOptions;
extern uint16_t *strSoundTest;
extern uint16_t *strSaveSelect;
extern uint16_t *strPlayerSelect;
extern uint16_t *strNoSave;
extern uint16_t *strNewGame;
extern uint16_t *strDelete;
extern uint16_t *strDeleteMessage;
extern uint16_t *strYes;
extern uint16_t *strNo;
extern uint16_t *strPelta;
extern uint16_t *strFerro;
extern uint16_t *strMaulwerk;
extern uint16_t *strPause;
extern uint16_t *strContinue;
extern uint16_t *strRestart;
extern uint16_t *strExit;
extern uint16_t *strDevMenu;
extern uint16_t *strRestartMessage;
extern uint16_t *strExitMessage;
extern uint16_t *strNSRestartMessage;
extern uint16_t *strNSExitMessage;
extern uint16_t *strExitGame;
extern uint16_t *strNetworkMessage;
extern uint16_t *strNewBestTime;
extern uint16_t *strRecords;
extern uint16_t *strNextAct;
extern uint16_t *strPlay;
extern uint16_t *strTotalTime;
extern uint16_t *strInstructions;
extern uint16_t *strSettings;
extern uint16_t *strStaffCredits;
extern uint16_t *strAbout;
extern uint16_t *strMusic;
extern uint16_t *strSoundFX;
extern uint16_t *strSpindash;
extern uint16_t *strBoxArt;
extern uint16_t *strControls;
extern uint16_t *strOn;
extern uint16_t *strOff;
extern uint16_t *strCustomizeDPad;
extern uint16_t *strDPadSize;
extern uint16_t *strDPadOpacity;
extern uint16_t *strHelpText1;
extern uint16_t *strHelpText2;
extern uint16_t *strHelpText3;
extern uint16_t *strHelpText4;
extern uint16_t *strHelpText5;
extern uint16_t *strVersionName;
extern uint16_t *strPrivacy;
extern uint16_t *strTerms;
extern uint16_t *strStageList[8];
extern uint16_t *strSaveStageList[25];

// Staff credits.
extern uint16_t *strCreditsList[CREDITS_LIST_SIZE];
extern uint8_t creditsType[CREDITS_LIST_SIZE];
extern float creditsAdvanceY[CREDITS_LIST_SIZE];
extern int32_t creditsListSize;

// ---- procedures ----

// Localised strings. Every text stored ends with its own 0 unit, so a missing key or file gives an
// empty string of its own; a store that is full gives empty strings at its last unit.
void InitLocalizedStrings();
uint16_t *ReadLocalizedString(const char *key, const char *language, const char *path); // never null
// dest holds STRING_LINE_UNITS units: a longer line is cut, the rest of it read and dropped.
void ReadStringLineUnicode(uint16_t *dest);
int32_t FindStringTokenUnicode(const uint16_t *string, const uint16_t *token, int32_t stopID); // -1 if absent
bool StringCompUnicode(const uint16_t *a, const uint16_t *b);
void ReadCreditsList(const char *path); // a missing file leaves the credits as they were
// dest holds CREDITS_LINE_SIZE bytes: a longer line is cut, the rest of it read and dropped.
void ReadCreditsLine(char *dest);

// Resets the bitmap fonts and loads the three menu fonts (heading, label, text) of gameLanguage.
void LoadMenuFonts();

// Screens the engine core creates.
void ToviSplash_Create(NativeObject *object);
void ToviSplash_Main(NativeObject *object);
void VirtualDPad_Create(NativeObject *object);
void VirtualDPad_Main(NativeObject *object);
void InitPauseMenu();
