// Stage loading: finds the current stage list entry, builds its file paths and runs the load sequence
// that renews folder-wide data only when the stage folder changes.
#include "engine/audio/audio.h"      // for the stage sound effects and music
#include "engine/io/io.h"            // to read stage files; the stage lists
#include "engine/render/soft/soft.h" // for the stage palette, sheets and 3D floor
#include "engine/script/script.h"    // for the stage scripts and entities
#include "engine/stage/stage.h"

#include <string.h>

// Stage selection; lives for the whole run.
uint8_t activeStageList;
int32_t stageListPosition;
char currentStageFolder[16];
int32_t actNumber;

enum {
    STAGE_PATH_SIZE = 256,
    STAGE_NAME_SIZE = 64,     // names and paths of the stage configuration keep 63 characters
    STAGE_SURFACE_COUNT = 15, // sprite surfaces 0-14 belong to the stage
    MUSIC_TRACK_SLOT_COUNT = 16,
    STAGE_PALETTE_FIRST = 96,
    STAGE_PALETTE_COUNT = 32,
    GLOBAL_PALETTE_COUNT = 96,
    GLOBAL_SCRIPT_LIST = 4 // bytecode list number of the global scripts
};

static const char stagePathRoot[] = "Data/Stages/";

// The entry at index of the active list, or null for a list outside 0-3 or an index outside it.
static const StageListEntry *ActiveListEntry(int32_t index) {
    const StageListEntry *list;
    int32_t size;
    switch (activeStageList) {
        case 0:
            list = pStageList;
            size = STAGELIST_SIZE;
            break;
        case 1:
            list = rStageList;
            size = STAGELIST_REGULAR_SIZE;
            break;
        case 2:
            list = bStageList;
            size = STAGELIST_SIZE;
            break;
        case 3:
            list = sStageList;
            size = STAGELIST_SIZE;
            break;
        default: return nullptr;
    }
    if (index < 0 || index >= size) return nullptr;
    return &list[index];
}

// Appends at most limit characters of text, never past the end of dest (size bytes).
static void AppendPath(char *dest, int32_t size, const char *text, int32_t limit) {
    int32_t length = (int32_t)strnlen(dest, (size_t)size - 1);
    for (int32_t i = 0; i < limit && text[i] && length < size - 1; ++i) dest[length++] = text[i];
    dest[length] = 0;
}

bool CheckCurrentStageFolder(int32_t index) {
    const StageListEntry *entry = ActiveListEntry(index);
    if (!entry) return false;
    char folder[sizeof entry->folder];
    memcpy(folder, entry->folder, sizeof folder);
    folder[sizeof folder - 1] = 0;
    if (StringComp(currentStageFolder, folder)) return true;
    memcpy(currentStageFolder, folder, sizeof currentStageFolder);
    return false;
}

void ResetCurrentStageFolder() {
    currentStageFolder[0] = 0;
}

bool LoadStageFile(const char *name, int32_t index, FileInfo *info) {
    char path[STAGE_PATH_SIZE] = "";
    AppendPath(path, STAGE_PATH_SIZE, stagePathRoot, STAGE_PATH_SIZE);
    const StageListEntry *entry = ActiveListEntry(index);
    if (entry) AppendPath(path, STAGE_PATH_SIZE, entry->folder, (int32_t)sizeof entry->folder - 1);
    AppendPath(path, STAGE_PATH_SIZE, "/", 1);
    AppendPath(path, STAGE_PATH_SIZE, name, STAGE_PATH_SIZE);
    return LoadFile(path, info);
}

bool LoadActFile(const char *suffix, int32_t index, FileInfo *info) {
    char path[STAGE_PATH_SIZE] = "";
    AppendPath(path, STAGE_PATH_SIZE, stagePathRoot, STAGE_PATH_SIZE);
    const StageListEntry *entry = ActiveListEntry(index);
    if (entry) AppendPath(path, STAGE_PATH_SIZE, entry->folder, (int32_t)sizeof entry->folder - 1);
    AppendPath(path, STAGE_PATH_SIZE, "/Act", 4);
    if (entry) {
        char actID[sizeof entry->actID];
        memcpy(actID, entry->actID, sizeof actID);
        actID[sizeof actID - 1] = 0;
        AppendPath(path, STAGE_PATH_SIZE, actID, (int32_t)sizeof actID - 1);
        ConvertStringToInteger(actID, &actNumber); // leaves 0 when the id is not a number
    }
    AppendPath(path, STAGE_PATH_SIZE, suffix, STAGE_PATH_SIZE);
    return LoadFile(path, info);
}

// A length byte and that many characters; the characters beyond the name buffer are skipped.
static void ReadName(char *dest) {
    uint8_t length = 0;
    FileRead(&length, 1);
    int32_t kept = length < STAGE_NAME_SIZE - 1 ? length : STAGE_NAME_SIZE - 1;
    FileRead(dest, kept);
    dest[kept] = 0;
    FileSkip(length - kept);
}

static void SkipName() {
    uint8_t length = 0;
    FileRead(&length, 1);
    FileSkip(length);
}

static void ReadPaletteEntries(int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t rgb[3] = {};
        FileRead(rgb, 3);
        SetPaletteEntry((uint8_t)(first + i), rgb[0], rgb[1], rgb[2]);
    }
}

// Loads a bytecode file in the middle of reading another one: the open file is set aside and
// continued afterwards at the same byte.
static void LoadByteCodeNested(FileInfo *info, int32_t list, int32_t firstType) {
    GetFileInfo(info);
    CloseFile();
    LoadByteCodeFile(list, firstType);
    SetFileInfo(info);
}

static uint8_t ReadGlobalObjectsFlag() {
    FileInfo info;
    uint8_t flag = 0; // a missing stage configuration counts as "no global objects"
    if (LoadStageFile("StageConfig.bin", stageListPosition, &info)) {
        FileRead(&flag, 1);
        CloseFile();
    }
    return flag;
}

// Global object names (and, from packs, their scripts) from the game configuration; returns the
// first type number left for the stage's own objects.
static int32_t LoadGlobalObjects() {
    FileInfo info;
    if (!LoadFile("Data/Game/GameConfig.bin", &info)) return 1;
    SkipName(); // title
    SkipName(); // description
    ReadPaletteEntries(0, GLOBAL_PALETTE_COUNT);

    uint8_t count = 0;
    FileRead(&count, 1);
    char name[STAGE_NAME_SIZE];
    for (int32_t j = 0; j < count; ++j) {
        ReadName(name);
        SetObjectTypeName(name, j + 1);
    }
    int32_t firstType = 1;
    if (useByteCode) {
        LoadByteCodeNested(&info, GLOBAL_SCRIPT_LIST, 1);
        firstType = count + 1;
    }
    CloseFile();
    return firstType;
}

static void LoadStageConfig(int32_t firstType) {
    FileInfo info;
    if (!LoadStageFile("StageConfig.bin", stageListPosition, &info)) return;
    uint8_t ignoredFlag = 0;
    FileRead(&ignoredFlag, 1);
    ReadPaletteEntries(STAGE_PALETTE_FIRST, STAGE_PALETTE_COUNT);

    // Stage sounds follow the global ones; those that would lie past the sound table are dropped.
    uint8_t sfxCount = 0;
    FileRead(&sfxCount, 1);
    int32_t firstSfx = numGlobalSFX < 0 ? SFX_COUNT : numGlobalSFX;
    int32_t room = firstSfx < SFX_COUNT ? SFX_COUNT - firstSfx : 0;
    numStageSFX = sfxCount < room ? sfxCount : room;
    char name[STAGE_NAME_SIZE];
    for (int32_t i = 0; i < sfxCount; ++i) {
        ReadName(name);
        if (i < numStageSFX) SetSfxName(name, firstSfx + i);
    }
    for (int32_t i = 0; i < sfxCount; ++i) {
        ReadName(name);
        if (i >= numStageSFX) continue;
        GetFileInfo(&info);
        CloseFile();
        LoadSfx(name, firstSfx + i);
        SetFileInfo(&info);
    }

    // Object names take the types from firstType on; names past type 255 are dropped.
    uint8_t objectCount = 0;
    FileRead(&objectCount, 1);
    for (int32_t j = 0; j < objectCount; ++j) {
        ReadName(name);
        if (firstType + j < OBJECT_TYPE_COUNT) SetObjectTypeName(name, firstType + j);
    }
    if (useByteCode) {
        for (int32_t j = 0; j < objectCount; ++j) SkipName();
        LoadByteCodeNested(&info, activeStageList, firstType);
    }
    CloseFile();
}

void LoadStageFiles() {
    StopAllSFX();
    if (!CheckCurrentStageFolder(stageListPosition)) {
        ReleaseStageSFX();
        ClearScriptData();
        for (int32_t slot = STAGE_SURFACE_COUNT - 1; slot >= 0; --slot) RemoveGraphicsFile("", slot);

        int32_t firstType = 1;
        if (ReadGlobalObjectsFlag() == 1) firstType = LoadGlobalObjects();
        LoadStageConfig(firstType);

        LoadStageGIFFile(stageListPosition);
        LoadStageCollisions();
        LoadStageBackground();
    }

    Load128x128Mappings();
    for (int32_t i = 0; i < MUSIC_TRACK_SLOT_COUNT; ++i) SetMusicTrack("", (uint8_t)i, 0, 0);
    for (int32_t i = 0; i < ENTITY_COUNT; ++i) ResetEntity(&objectEntityList[i]);
    LoadActLayout();
    Init3DFloorBuffer(0);
    ProcessStartupScripts();
}
