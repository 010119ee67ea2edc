// LoadGameConfig: the game's title, first palette colours, global variables, global sound effects and
// the four stage lists from "Data/Game/GameConfig.bin".
#include "engine/io/io.h"

#include "engine/audio/audio.h"      // for LoadSfx and the count of global sound effects
#include "engine/render/soft/soft.h" // for SetPaletteEntry

#include <string.h>

// Stage lists; rewritten by every LoadGameConfig.
StageListEntry pStageList[STAGELIST_SIZE];
StageListEntry rStageList[STAGELIST_REGULAR_SIZE];
StageListEntry sStageList[STAGELIST_SIZE];
StageListEntry bStageList[STAGELIST_SIZE];
uint8_t noPresentationStages = 0;
uint8_t noZoneStages = 0;
uint8_t noSpecialStages = 0;
uint8_t noBonusStages = 0;

enum {
    CONFIG_PALETTE_COUNT = 96,
    CONFIG_NAME_SIZE = 32,  // names and paths of variables and sound effects: at most 31 characters
    CONFIG_TEXT_SIZE = 256, // the title and the description: a string holds at most 255 characters
};

static uint8_t ReadConfigByte() {
    uint8_t value = 0;
    FileRead(&value, 1);
    return value;
}

// One length-prefixed string; all of it is consumed, at most size - 1 characters are kept.
static void ReadConfigString(char *dest, int32_t size) {
    char text[256];
    int32_t length = ReadConfigByte();
    FileRead(text, length);
    int32_t keep = length < size - 1 ? length : size - 1;
    memcpy(dest, text, size_t(keep));
    dest[keep] = 0;
}

static void SkipConfigString() {
    FileSkip(ReadConfigByte());
}

// A list keeps as many records as it has room for; the rest are read past so later lists stay in step.
static void ReadStageList(StageListEntry *list, int32_t capacity, uint8_t *count) {
    int32_t records = ReadConfigByte();
    *count = uint8_t(records < capacity ? records : capacity);
    for (int32_t i = 0; i < records; ++i) {
        StageListEntry scratch;
        StageListEntry *entry = i < capacity ? &list[i] : &scratch;
        ReadConfigString(entry->folder, sizeof(entry->folder));
        ReadConfigString(entry->actID, sizeof(entry->actID));
        SkipConfigString(); // name
        FileSkip(1);        // highlighted
    }
}

void LoadGameConfig(const char *path) {
    FileInfo info;
    if (!LoadFile(path, &info)) return;

    char text[CONFIG_TEXT_SIZE];
    ReadConfigString(text, CONFIG_TEXT_SIZE);
    SetGameWindowText(text);
    ReadConfigString(text, CONFIG_TEXT_SIZE);
    SetGameDescriptionText(text);

    for (int32_t i = 0; i < CONFIG_PALETTE_COUNT; ++i) {
        uint8_t rgb[3];
        FileRead(rgb, 3);
        SetPaletteEntry(uint8_t(i), rgb[0], rgb[1], rgb[2]);
    }

    int32_t objects = ReadConfigByte();
    for (int32_t i = 0; i < objects * 2; ++i) SkipConfigString(); // names, then script paths

    ClearGlobalVariables();
    int32_t variables = ReadConfigByte();
    for (int32_t i = 0; i < variables; ++i) {
        ReadConfigString(text, CONFIG_NAME_SIZE);
        uint8_t bytes[4];
        FileRead(bytes, 4);
        AddGlobalVariable(text, int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                        uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24));
    }

    int32_t sfxCount = ReadConfigByte();
    for (int32_t i = 0; i < sfxCount; ++i) {
        ReadConfigString(text, CONFIG_NAME_SIZE);
        SetSfxName(text, i);
    }
    // The samples of an unchanged count are already in memory; only a new count loads them again.
    for (int32_t i = 0; i < sfxCount; ++i) {
        ReadConfigString(text, CONFIG_NAME_SIZE);
        if (sfxCount != numGlobalSFX) {
            GetFileInfo(&info);
            CloseFile();
            LoadSfx(text, i);
            SetFileInfo(&info);
        }
    }
    if (sfxCount != numGlobalSFX) {
        numGlobalSFX = sfxCount;
        SetStageSFXDataPos();
    }

    int32_t players = ReadConfigByte();
    for (int32_t i = 0; i < players; ++i) SkipConfigString();

    ReadStageList(pStageList, STAGELIST_SIZE, &noPresentationStages);
    ReadStageList(rStageList, STAGELIST_REGULAR_SIZE, &noZoneStages);
    ReadStageList(sStageList, STAGELIST_SIZE, &noSpecialStages);
    ReadStageList(bStageList, STAGELIST_SIZE, &noBonusStages);

    CloseFile();
}
