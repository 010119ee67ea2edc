// The native object bank, its active list run once per frame, the two backup sets, the object system's
// start-up (save-data defaults included) and the screen fade that links the menus and the game.
#include <string.h>

#include "engine/audio/audio.h" // for the volumes and the menu music
#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/io/io.h"                // for ReadSaveRAMData, saveRAM and WriteSaveRAMData
#include "engine/io/save_layout.h"       // for the first-run settings
#include "engine/render/device/device.h" // for the render states and the fade rectangle
#include "game/frontend/frontend.h"      // for the first screen and the virtual pad

// The bank and the active list; cleared by ClearNativeObjects, overwritten by a restore.
NativeObject objectEntityBank[NATIVEOBJECT_COUNT];
int32_t activeEntityList[NATIVEOBJECT_COUNT];
int32_t objectCount = 0;
int32_t objectPos = 0;
uint8_t objectRemoveFlag[NATIVEOBJECT_COUNT];

// Backup sets; written only by the backup calls, so they live until the next backup.
NativeObject objectEntityBackup[NATIVEOBJECT_COUNT];
int32_t backupEntityList[NATIVEOBJECT_COUNT];
int32_t objectCountBackup = 0;
NativeObject objectEntityBackupS[NATIVEOBJECT_COUNT];
int32_t backupEntityListS[NATIVEOBJECT_COUNT];
int32_t objectCountBackupS = 0;

// Nesting depth of the create and main functions running in each record. A record whose function is
// still on the call stack is never handed out again: its caller may go on writing its payload.
static int32_t objectBusy[NATIVEOBJECT_COUNT];

// Handed out only when every record is in use and every candidate is running: never listed, never run,
// so the caller's writes land somewhere harmless.
static NativeObject spareObject;

// Stands in for a missing main function: a listed record must never look free.
static void NativeObjectIdle(NativeObject *) {}

static void RunCreate(NativeObject *object) {
    if (!object->create) return;
    int32_t slot = int32_t(object - objectEntityBank);
    ++objectBusy[slot];
    object->create(object);
    --objectBusy[slot];
}

static void SetupRecord(int32_t slot, int32_t listPos, NativeFunction create, NativeFunction main) {
    NativeObject *object = &objectEntityBank[slot];
    memset(object, 0, sizeof(NativeObject));
    object->create = create;
    object->main = main ? main : NativeObjectIdle;
    object->slot = slot;
    object->listPos = listPos;
}

// The record for a new object while the list has room: the first free record, else the first record of
// an object that was removed (neither listed nor running); -1 when there is none.
static int32_t FindRecord() {
    for (int32_t slot = 0; slot < NATIVEOBJECT_COUNT; ++slot)
        if (!objectEntityBank[slot].main) return slot;
    uint8_t listed[NATIVEOBJECT_COUNT] = {};
    for (int32_t i = 0; i < objectCount; ++i) listed[activeEntityList[i]] = 1;
    for (int32_t slot = 0; slot < NATIVEOBJECT_COUNT; ++slot)
        if (!objectBusy[slot] && !listed[slot]) return slot;
    return -1;
}

static void TakeOffList(int32_t position) {
    for (int32_t i = position; i + 1 < objectCount; ++i) activeEntityList[i] = activeEntityList[i + 1];
    --objectCount;
}

NativeObject *CreateNativeObject(NativeFunction create, NativeFunction main) {
    int32_t slot = 0;
    if (objectCount <= 0) {
        objectCount = 0;
    } else if (objectCount < NATIVEOBJECT_COUNT) {
        slot = FindRecord();
    } else {
        // A full list: the newest object that is not running makes room, and the new one takes the last
        // position in its record, so the count stays at 512.
        slot = -1;
        for (int32_t position = NATIVEOBJECT_COUNT - 1; position >= 0; --position) {
            if (objectBusy[activeEntityList[position]]) continue;
            slot = activeEntityList[position];
            TakeOffList(position);
            break;
        }
    }
    if (slot < 0) {
        memset(&spareObject, 0, sizeof(NativeObject));
        spareObject.create = create;
        spareObject.main = main ? main : NativeObjectIdle;
        spareObject.slot = -1;
        spareObject.listPos = -1;
        return &spareObject;
    }

    SetupRecord(slot, objectCount, create, main);
    activeEntityList[objectCount++] = slot;
    NativeObject *object = &objectEntityBank[slot];
    RunCreate(object);
    return object;
}

void RemoveNativeObject(NativeObject *object) {
    if (objectCount <= 0 || object < objectEntityBank || object >= objectEntityBank + NATIVEOBJECT_COUNT)
        return;
    int32_t slot = int32_t(object - objectEntityBank);
    memset(objectRemoveFlag, 0, sizeof(objectRemoveFlag));
    for (int32_t i = 0; i < objectCount; ++i)
        if (activeEntityList[i] == slot) objectRemoveFlag[i] = 1;
    // the count follows what was kept: removing an object that is no longer listed changes nothing
    int32_t kept = 0;
    for (int32_t i = 0; i < objectCount; ++i)
        if (!objectRemoveFlag[i]) activeEntityList[kept++] = activeEntityList[i];
    objectCount = kept;
}

void ResetNativeObject(NativeObject *object, NativeFunction create, NativeFunction main) {
    if (object < objectEntityBank || object >= objectEntityBank + NATIVEOBJECT_COUNT) return;
    SetupRecord(int32_t(object - objectEntityBank), object->listPos, create, main);
    RunCreate(object);
}

NativeObject *GetNativeObject(uint32_t slot) {
    if (slot >= NATIVEOBJECT_COUNT) return nullptr;
    return &objectEntityBank[slot];
}

void ClearNativeObjects() {
    objectCount = 0;
    memset(objectEntityBank, 0, sizeof(objectEntityBank));
}

void BackupNativeObjects() {
    objectCountBackup = objectCount;
    memcpy(backupEntityList, activeEntityList, sizeof(activeEntityList));
    memcpy(objectEntityBackup, objectEntityBank, sizeof(objectEntityBank));
}

void BackupNativeObjectsSettings() {
    objectCountBackupS = objectCount;
    memcpy(backupEntityListS, activeEntityList, sizeof(activeEntityList));
    memcpy(objectEntityBackupS, objectEntityBank, sizeof(objectEntityBank));
}

void RestoreNativeObjectsNoFade() {
    objectCount = objectCountBackup;
    memcpy(activeEntityList, backupEntityList, sizeof(activeEntityList));
    memcpy(objectEntityBank, objectEntityBackup, sizeof(objectEntityBank));
}

void RestoreNativeObjects() {
    RestoreNativeObjectsNoFade();
    NativeObject *fade = CreateNativeObject(FadeScreen_Create, FadeScreen_Main);
    NativePayload<FadeScreen>(fade)->mode = 0;
}

void RestoreNativeObjectsSettings() {
    objectCount = objectCountBackupS;
    memcpy(activeEntityList, backupEntityListS, sizeof(activeEntityList));
    memcpy(objectEntityBank, objectEntityBackupS, sizeof(objectEntityBank));
}

void ProcessNativeObjects() {
    ResetRenderStates();
    // objectCount is re-read at every step: objects created during the pass run in it.
    for (objectPos = 0; objectPos < objectCount; ++objectPos) {
        int32_t slot = activeEntityList[objectPos];
        NativeObject *object = &objectEntityBank[slot];
        ++objectBusy[slot];
        object->main(object);
        --objectBusy[slot];
    }
    RenderScene();
}

void InitNativeObjectSystem() {
    InitLocalizedStrings();
    ClearNativeObjects();

    // A missing file leaves the zeros of a first run.
    ReadSaveRAMData();
    if (saveRAM[SAVE_SETTINGS_READY] == 0) {
        memcpy(&saveRAM[SAVE_SETTINGS_READY], saveSettingsDefaults, sizeof(saveSettingsDefaults));
        WriteSaveRAMData();
    }
    if (saveRAM[SAVE_MUSIC_VOLUME] == 0) musicEnabled = 0;
    if (saveRAM[SAVE_PAD_X] == 0) memcpy(&saveRAM[SAVE_PAD_X], savePadFallback, sizeof(savePadFallback));
    globalBoxRegion = uint8_t(saveRAM[SAVE_BOX_REGION]);
    SetGameVolumes(saveRAM[SAVE_MUSIC_VOLUME], saveRAM[SAVE_SFX_VOLUME]);

    // A host that asked for the developer menu before start-up (a game made without the front-end, or
    // a maker testing stages) gets the game loop at once; its first frame opens the menu. Every other
    // start begins with the first splash screen.
    if (RelaxedLoad(gameMode) == ENGINE_INITDEVMENU)
        CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    else
        CreateNativeObject(ToviSplash_Create, ToviSplash_Main);
}

void FadeScreen_Create(NativeObject *object) {
    FadeScreen *fade = NativePayload<FadeScreen>(object);
    fade->mode = 2;
    fade->timer = 0.0f;
    fade->speed = 2.0f;
    fade->duration = 1.5f;
}

static void DrawFade(const FadeScreen *fade) {
    RenderRect(-SCREEN_XCENTER_F, SCREEN_YCENTER_F, 160.0f, SCREEN_XSIZE_F, SCREEN_YSIZE_F, fade->r, fade->g,
               fade->b, fade->alpha);
}

void FadeScreen_Main(NativeObject *object) {
    FadeScreen *fade = NativePayload<FadeScreen>(object);
    SetRenderBlendMode(1);
    fade->timer += fade->speed * deltaTime;

    switch (fade->mode) {
        case 0: // fade in from the colour, then the menu music
            fade->alpha = int32_t((fade->duration - fade->timer) * 256.0f);
            DrawFade(fade);
            if (fade->timer > fade->duration) {
                RemoveNativeObject(object);
                SetMusicTrack("MainMenu.ogg", 0, 1, 106596);
                PlayMusic(0);
            }
            break;
        case 1: // fade out to the colour
            fade->alpha = int32_t(fade->timer * 256.0f);
            DrawFade(fade);
            if (fade->timer > fade->duration) RemoveNativeObject(object);
            break;
        case 2: // fade out, then the game replaces every object
            SetMusicVolume(musicVolume - 2);
            fade->alpha = int32_t(fade->timer * 256.0f);
            DrawFade(fade);
            if (fade->timer > fade->duration) {
                ClearNativeObjects();
                CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
                CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
            }
            break;
        default: break;
    }
}
