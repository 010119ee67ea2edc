// Localised strings and staff credits: the 16-bit string list read key by key in one language, the
// single-byte credits list, and the 16-bit string helpers they use.
#include <string.h>

#include "engine/core/core.h" // for gameLanguage
#include "engine/io/io.h"     // to read the string list and credits
#include "game/frontend/frontend.h"

// The store and every pointer into it; filled once by InitLocalizedStrings and kept for the whole run.
uint16_t stringStorage[STRING_STORAGE_SIZE];
int32_t stringStorePos = 0;
uint16_t *strPressStart;
uint16_t *strTouchToStart;
uint16_t *strStartGame;
uint16_t *strTimeAttack;
uint16_t *strAchievements;
uint16_t *strLeaderboards;
uint16_t *strHelpAndOptions;
uint16_t *strSoundTest;
uint16_t *strSaveSelect;
uint16_t *strPlayerSelect;
uint16_t *strNoSave;
uint16_t *strNewGame;
uint16_t *strDelete;
uint16_t *strDeleteMessage;
uint16_t *strYes;
uint16_t *strNo;
uint16_t *strPelta;
uint16_t *strFerro;
uint16_t *strMaulwerk;
uint16_t *strPause;
uint16_t *strContinue;
uint16_t *strRestart;
uint16_t *strExit;
uint16_t *strDevMenu;
uint16_t *strRestartMessage;
uint16_t *strExitMessage;
uint16_t *strNSRestartMessage;
uint16_t *strNSExitMessage;
uint16_t *strExitGame;
uint16_t *strNetworkMessage;
uint16_t *strNewBestTime;
uint16_t *strRecords;
uint16_t *strNextAct;
uint16_t *strPlay;
uint16_t *strTotalTime;
uint16_t *strInstructions;
uint16_t *strSettings;
uint16_t *strStaffCredits;
uint16_t *strAbout;
uint16_t *strMusic;
uint16_t *strSoundFX;
uint16_t *strSpindash;
uint16_t *strBoxArt;
uint16_t *strControls;
uint16_t *strOn;
uint16_t *strOff;
uint16_t *strCustomizeDPad;
uint16_t *strDPadSize;
uint16_t *strDPadOpacity;
uint16_t *strHelpText1;
uint16_t *strHelpText2;
uint16_t *strHelpText3;
uint16_t *strHelpText4;
uint16_t *strHelpText5;
uint16_t *strVersionName;
uint16_t *strPrivacy;
uint16_t *strTerms;
uint16_t *strStageList[8];
uint16_t *strSaveStageList[25];

// Credits; replaced whenever a credits file is read.
uint16_t *strCreditsList[CREDITS_LIST_SIZE];
uint8_t creditsType[CREDITS_LIST_SIZE];
float creditsAdvanceY[CREDITS_LIST_SIZE];
int32_t creditsListSize = 0;

static const char *const languageCodes[LANGUAGE_COUNT] = {"en", "fr", "it", "de", "es", "ja",
                                                          "pt", "ru", "ko", "zh", "zs"};

enum StringSection {
    SECTION_CURRENT, // the language of gameLanguage
    SECTION_ENGLISH, // English whatever the language
    SECTION_NS       // the "NS" key in Japanese for Japanese, else the plain key in the current language
};

// One row per global, in reading order (which is also the order of the texts in the store). A row of
// count n fills n pointers from target with the keys key1 .. keyn.
struct StringRow {
    uint16_t **target;
    const char *key;
    int32_t count;
    uint8_t section;
};

static const StringRow stringRows[] = {
    {&strPressStart, "PressStart", 1, SECTION_CURRENT},
    {&strTouchToStart, "TouchToStart", 1, SECTION_CURRENT},
    {&strStartGame, "StartGame", 1, SECTION_CURRENT},
    {&strTimeAttack, "TimeAttack", 1, SECTION_CURRENT},
    {&strAchievements, "Achievements", 1, SECTION_CURRENT},
    {&strLeaderboards, "Leaderboards", 1, SECTION_CURRENT},
    {&strHelpAndOptions, "HelpAndOptions", 1, SECTION_CURRENT},
    {&strSoundTest, "SoundTest", 1, SECTION_CURRENT},
    {&strSaveSelect, "SaveSelect", 1, SECTION_CURRENT},
    {&strPlayerSelect, "PlayerSelect", 1, SECTION_CURRENT},
    {&strNoSave, "NoSave", 1, SECTION_CURRENT},
    {&strNewGame, "NewGame", 1, SECTION_CURRENT},
    {&strDelete, "Delete", 1, SECTION_CURRENT},
    {&strDeleteMessage, "DeleteSavedGame", 1, SECTION_CURRENT},
    {&strYes, "Yes", 1, SECTION_CURRENT},
    {&strNo, "No", 1, SECTION_CURRENT},
    {&strPelta, "Pelta", 1, SECTION_CURRENT},
    {&strFerro, "Ferro", 1, SECTION_CURRENT},
    {&strMaulwerk, "Maulwerk", 1, SECTION_CURRENT},
    {&strPause, "Pause", 1, SECTION_CURRENT},
    {&strContinue, "Continue", 1, SECTION_CURRENT},
    {&strRestart, "Restart", 1, SECTION_CURRENT},
    {&strExit, "Exit", 1, SECTION_CURRENT},
    {&strDevMenu, "DevMenu", 1, SECTION_ENGLISH},
    {&strRestartMessage, "RestartMessage", 1, SECTION_CURRENT},
    {&strExitMessage, "ExitMessage", 1, SECTION_CURRENT},
    {&strNSRestartMessage, "RestartMessage", 1, SECTION_NS},
    {&strNSExitMessage, "ExitMessage", 1, SECTION_NS},
    {&strExitGame, "ExitGame", 1, SECTION_CURRENT},
    {&strNetworkMessage, "NetworkMessage", 1, SECTION_CURRENT},
    {&strStageList[0], "StageName", 8, SECTION_ENGLISH},
    {&strSaveStageList[0], "SaveStageName", 25, SECTION_ENGLISH},
    {&strNewBestTime, "NewBestTime", 1, SECTION_CURRENT},
    {&strRecords, "Records", 1, SECTION_CURRENT},
    {&strNextAct, "NextAct", 1, SECTION_CURRENT},
    {&strPlay, "Play", 1, SECTION_CURRENT},
    {&strTotalTime, "TotalTime", 1, SECTION_CURRENT},
    {&strInstructions, "Instructions", 1, SECTION_CURRENT},
    {&strSettings, "Settings", 1, SECTION_CURRENT},
    {&strStaffCredits, "StaffCredits", 1, SECTION_CURRENT},
    {&strAbout, "About", 1, SECTION_CURRENT},
    {&strMusic, "Music", 1, SECTION_CURRENT},
    {&strSoundFX, "SoundFX", 1, SECTION_CURRENT},
    {&strSpindash, "SpinDash", 1, SECTION_CURRENT},
    {&strBoxArt, "BoxArt", 1, SECTION_CURRENT},
    {&strControls, "Controls", 1, SECTION_CURRENT},
    {&strOn, "On", 1, SECTION_CURRENT},
    {&strOff, "Off", 1, SECTION_CURRENT},
    {&strCustomizeDPad, "CustomizeDPad", 1, SECTION_CURRENT},
    {&strDPadSize, "DPadSize", 1, SECTION_CURRENT},
    {&strDPadOpacity, "DPadOpacity", 1, SECTION_CURRENT},
    {&strHelpText1, "HelpText1", 1, SECTION_CURRENT},
    {&strHelpText2, "HelpText2", 1, SECTION_CURRENT},
    {&strHelpText3, "HelpText3", 1, SECTION_CURRENT},
    {&strHelpText4, "HelpText4", 1, SECTION_CURRENT},
    {&strHelpText5, "HelpText5", 1, SECTION_CURRENT},
    {&strVersionName, "Version", 1, SECTION_CURRENT},
    {&strPrivacy, "Privacy", 1, SECTION_CURRENT},
    {&strTerms, "Terms", 1, SECTION_CURRENT},
};

static const char *const stringListPath = "Data/Game/StringList.txt";
static const char *const creditsPath = "Data/Game/CreditsMobile.txt";

enum { UNIT_TAB = 9, UNIT_LF = 10, UNIT_CR = 13, UNIT_SPACE = 32, UNIT_SEMICOLON = 59 };

// ---- the store ----

// The last unit of the store is never written: it stays 0 and ends whatever was stored before it.
static void StoreUnit(uint16_t unit) {
    if (stringStorePos < 0 || stringStorePos >= STRING_STORAGE_SIZE - 1) return;
    stringStorage[stringStorePos++] = unit;
}

// Ends the text begun at start. Every text gets a 0 of its own, so the next text never runs on from
// this one and two empty texts are two different pointers.
static uint16_t *EndStoredText(int32_t start) {
    if (stringStorePos >= 0 && stringStorePos < STRING_STORAGE_SIZE - 1) stringStorage[stringStorePos++] = 0;
    if (start < 0 || start >= STRING_STORAGE_SIZE) start = STRING_STORAGE_SIZE - 1;
    return &stringStorage[start];
}

// ---- 16-bit helpers ----

static uint16_t ReadUnit() {
    uint8_t bytes[2] = {0, 0};
    FileRead(bytes, 2);
    return uint16_t(bytes[0] | bytes[1] << 8);
}

void ReadStringLineUnicode(uint16_t *dest) {
    int32_t length = 0;
    while (!ReachedEndOfFile()) {
        uint16_t unit = ReadUnit();
        if (unit == UNIT_CR || unit == UNIT_LF) break;
        if (unit == UNIT_TAB || unit == UNIT_SPACE || unit == UNIT_SEMICOLON) continue;
        if (length < STRING_LINE_UNITS - 1) dest[length++] = unit;
    }
    dest[length] = 0;
}

int32_t FindStringTokenUnicode(const uint16_t *string, const uint16_t *token, int32_t stopID) {
    if (string[0] == 0) return -1;
    int32_t found = 0;
    for (int32_t i = 0; string[i] != 0; ++i) {
        int32_t k = 0;
        for (; token[k] != 0; ++k) {
            if (string[i + k] == 0) return -1;
            if (string[i + k] != token[k]) break;
        }
        if (token[k] == 0 && ++found == stopID) return i;
    }
    return -1;
}

// Units match when equal or exactly 32 apart (letters fold case). Once b has ended it reads as
// terminators, so b is never read past its end.
bool StringCompUnicode(const uint16_t *a, const uint16_t *b) {
    bool bEnded = false;
    for (int32_t i = 0;; ++i) {
        int32_t ua = a[i];
        int32_t ub = bEnded ? 0 : b[i];
        if (ub == 0) bEnded = true;
        int32_t diff = ua - ub;
        if (diff != 0 && diff != 32 && diff != -32) return false;
        if (ua == 0) return true;
    }
}

// An 8-bit text and one extra character as a 16-bit token, cut to fit size units with its terminator.
static void MakeToken(uint16_t *dest, int32_t size, const char *text, char last) {
    int32_t length = 0;
    for (; text[length] && length < size - 2; ++length) dest[length] = uint8_t(text[length]);
    dest[length++] = uint8_t(last);
    dest[length] = 0;
}

// ---- the string list ----

enum ReadState {
    READ_SEEK,          // looking for the entry line
    READ_BETWEEN_LINES, // after a line end of the entry's text
    READ_IN_LINE        // inside a text line
};

uint16_t *ReadLocalizedString(const char *key, const char *language, const char *path) {
    int32_t start = stringStorePos;
    uint16_t keyToken[STRING_KEY_TOKEN_SIZE];
    uint16_t languageToken[STRING_LANG_TOKEN_SIZE];
    MakeToken(keyToken, STRING_KEY_TOKEN_SIZE, key, ':');
    MakeToken(languageToken, STRING_LANG_TOKEN_SIZE, language, ':');

    FileInfo info;
    if (!LoadFile(path, &info)) return EndStoredText(start);

    uint16_t line[STRING_LINE_UNITS];
    int32_t state = READ_SEEK;
    bool firstLine = false;
    bool ended = false;
    while (!ended && !ReachedEndOfFile()) {
        switch (state) {
            case READ_SEEK:
                ReadStringLineUnicode(line);
                if (FindStringTokenUnicode(line, languageToken, 1) == 0 &&
                    FindStringTokenUnicode(line, keyToken, 1) == 3) {
                    firstLine = true;
                    state = READ_BETWEEN_LINES;
                }
                break;
            case READ_BETWEEN_LINES: {
                uint16_t unit = ReadUnit();
                if (unit == UNIT_CR || unit == UNIT_LF) break;
                if (unit == UNIT_TAB) {
                    if (!firstLine) StoreUnit(UNIT_LF);
                    state = READ_IN_LINE;
                } else {
                    ended = true;
                }
                break;
            }
            case READ_IN_LINE: {
                uint16_t unit = ReadUnit();
                if (unit == UNIT_TAB) break;
                StoreUnit(unit);
                if (unit == UNIT_CR || unit == UNIT_LF) {
                    firstLine = false;
                    state = READ_BETWEEN_LINES;
                }
                break;
            }
        }
    }
    CloseFile();
    return EndStoredText(start);
}

// ---- credits ----

void ReadCreditsLine(char *dest) {
    int32_t length = 0;
    while (!ReachedEndOfFile()) {
        uint8_t byte = 0;
        FileRead(&byte, 1);
        if (byte == UNIT_CR) {
            // the line feed of the pair
            if (!ReachedEndOfFile()) FileRead(&byte, 1);
            break;
        }
        if (length < CREDITS_LINE_SIZE - 1) dest[length++] = char(byte);
    }
    dest[length] = 0;
}

void ReadCreditsList(const char *path) {
    FileInfo info;
    if (!LoadFile(path, &info)) return;

    creditsListSize = 0;
    float advance = 24.0f;
    char line[CREDITS_LINE_SIZE];
    while (!ReachedEndOfFile() && creditsListSize < CREDITS_LIST_SIZE) {
        memcpy(line, "NULL", 5);
        ReadCreditsLine(line);
        if (line[0] != '[' || line[1] == 0 || line[2] != ']') {
            advance += 24.0f;
            continue;
        }
        int32_t n = creditsListSize;
        int32_t start = stringStorePos;
        for (int32_t i = 3; line[i]; ++i) StoreUnit(uint8_t(line[i]));
        strCreditsList[n] = EndStoredText(start);
        if (line[1] >= '0' && line[1] <= '3') creditsType[n] = uint8_t(line[1] - '0');
        creditsAdvanceY[n] = advance;
        advance = 24.0f;
        creditsListSize = n + 1;
    }
    CloseFile();
}

// ---- start-up ----

void InitLocalizedStrings() {
    ClearToZero(stringStorage, sizeof(stringStorage));
    stringStorePos = 0;
    const char *current =
        gameLanguage < LANGUAGE_COUNT ? languageCodes[gameLanguage] : languageCodes[LANGUAGE_EN];

    for (const StringRow &row : stringRows) {
        for (int32_t i = 0; i < row.count; ++i) {
            char key[STRING_KEY_TOKEN_SIZE];
            const char *language = current;
            StrCopy(key, "");
            if (row.section == SECTION_NS && gameLanguage == LANGUAGE_JA) StrAdd(key, "NS");
            StrAdd(key, row.key);
            if (row.count > 1) {
                char number[16];
                ConvertIntegerToString(number, uint32_t(i + 1));
                StrAdd(key, number);
            }
            if (row.section == SECTION_ENGLISH) language = languageCodes[LANGUAGE_EN];
            if (row.section == SECTION_NS && gameLanguage == LANGUAGE_JA)
                language = languageCodes[LANGUAGE_JA];
            row.target[i] = ReadLocalizedString(key, language, stringListPath);
        }
    }
    ReadCreditsList(creditsPath);
}
