// Entities and object processing: activity by priority and bounds, the main events, draw lists, type
// groups, the paused and frozen passes, start-up scripts and the draw events of one draw list.
#include <string.h>

#include "engine/collision/collision.h" // for the scroll offsets
#include "engine/render/soft/soft.h"    // for the activity borders
#include "engine/script/script_internal.h"

// Live for the whole run; the stage loader resets the entities at every stage start.
Entity objectEntityList[ENTITY_COUNT];
ObjectScript objectScriptList[OBJECT_TYPE_COUNT];
SpriteFrame scriptFrames[SPRITE_FRAME_COUNT];
int32_t scriptFramesNo = 0;
DrawList objectDrawOrderList[DRAW_LAYER_COUNT];
TypeGroup objectTypeGroupList[TYPE_GROUP_COUNT];
uint8_t processObjectFlag[ENTITY_COUNT];
int32_t objectEntityPos = 0;

void ResetEntity(Entity *entity) {
    if (!entity) return;
    memset(entity, 0, sizeof(*entity));
    entity->drawOrder = 3;
    entity->scale = 512;
    entity->visible = 1;
    entity->tileCollisionsOn = 1;
    entity->objectInteractions = 1;
}

bool EntityInNormalBoundsX(const Entity *entity) {
    int32_t x = entity->xPos >> 16;
    return x > xScrollOffset - OBJECT_BORDER_X1 && x < xScrollOffset + OBJECT_BORDER_X2;
}

bool EntityInNormalBounds(const Entity *entity) {
    int32_t y = entity->yPos >> 16;
    return EntityInNormalBoundsX(entity) && y >= yScrollOffset - 255 && y <= yScrollOffset + 495;
}

bool EntityInSmallBounds(const Entity *entity) {
    int32_t x = entity->xPos >> 16;
    int32_t y = entity->yPos >> 16;
    return x > xScrollOffset - OBJECT_BORDER_X3 && x < xScrollOffset + OBJECT_BORDER_X4 &&
           y >= yScrollOffset - 127 && y <= yScrollOffset + 367;
}

namespace {

// Activity of entity i for this pass; priority 4 outside the horizontal bounds also frees the slot.
void UpdateActivity(int32_t i) {
    Entity *e = &objectEntityList[i];
    switch (e->priority) {
        case PRIORITY_BOUNDS: processObjectFlag[i] = EntityInNormalBounds(e); break;
        case PRIORITY_ALWAYS:
        case PRIORITY_ALWAYS_PAUSED:
        case PRIORITY_ALWAYS_SMALL: processObjectFlag[i] = 1; break;
        case PRIORITY_XBOUNDS: processObjectFlag[i] = EntityInNormalBoundsX(e); break;
        case PRIORITY_XBOUNDS_DESTROY:
            processObjectFlag[i] = EntityInNormalBoundsX(e);
            if (!processObjectFlag[i]) e->type = 0;
            break;
        case PRIORITY_INACTIVE: processObjectFlag[i] = 0; break;
        case PRIORITY_BOUNDS_SMALL: processObjectFlag[i] = EntityInSmallBounds(e); break;
        default: break; // keeps the flag of the previous pass
    }
}

void RunMainEvent(const Entity *e) {
    ObjectScript *script = &objectScriptList[e->type];
    if (EventFirstWord(script->mainScript) > 0)
        ProcessScript(script->mainScript, script->mainJumpTable, EVENT_MAIN);
}

void AppendToDrawList(int32_t layer, int32_t entity) {
    DrawList *list = &objectDrawOrderList[layer];
    if ((uint32_t)list->listSize >= (uint32_t)ENTITY_COUNT) return;
    list->entityRefs[list->listSize++] = (uint16_t)entity;
}

// After a main event: the entity now at objectEntityPos goes into its draw list.
void AppendRunningEntity() {
    Entity *e = ScriptEntity(objectEntityPos);
    if (e && e->drawOrder < DRAW_LAYER_COUNT) AppendToDrawList(e->drawOrder, objectEntityPos);
}

void ClearDrawLists() {
    for (int32_t l = 0; l < DRAW_LAYER_COUNT; ++l) objectDrawOrderList[l].listSize = 0;
}

void AppendToGroup(int32_t group, int32_t entity) {
    TypeGroup *g = &objectTypeGroupList[group];
    if ((uint32_t)g->listSize >= (uint32_t)ENTITY_COUNT) return;
    g->entityRefs[g->listSize++] = (uint16_t)entity;
}

void RebuildTypeGroups() {
    // Only lists in use are reset: each group's count is on its own page, and writing the counts of
    // empty groups would make all of them resident.
    for (int32_t g = 0; g < TYPE_GROUP_COUNT; ++g)
        if (objectTypeGroupList[g].listSize) objectTypeGroupList[g].listSize = 0;
    for (objectEntityPos = 0; objectEntityPos < ENTITY_COUNT; ++objectEntityPos) {
        const Entity *e = &objectEntityList[objectEntityPos];
        if (processObjectFlag[objectEntityPos] != 1 || e->objectInteractions != 1) continue;
        AppendToGroup(0, objectEntityPos);
        AppendToGroup(e->type, objectEntityPos);
        if (e->groupID >= OBJECT_TYPE_COUNT && e->groupID < TYPE_GROUP_COUNT)
            AppendToGroup(e->groupID, objectEntityPos);
    }
}

// Where the pass goes on after a script moved objectEntityPos: the entity after it, never below 0.
void NextEntity() {
    if (objectEntityPos < 0) objectEntityPos = -1;
    ++objectEntityPos;
}

// The normal and the frozen pass; in the frozen one only priority 2 runs its main event.
void ProcessActiveObjects(bool frozen) {
    ClearDrawLists();
    objectEntityPos = 0;
    while (objectEntityPos < ENTITY_COUNT) {
        int32_t i = objectEntityPos;
        UpdateActivity(i);
        Entity *e = &objectEntityList[i];
        if (processObjectFlag[i] && e->type != 0) {
            if (!frozen || e->priority == PRIORITY_ALWAYS_PAUSED) RunMainEvent(e);
            AppendRunningEntity();
        } else {
            processObjectFlag[i] = 0;
        }
        NextEntity();
    }
    RebuildTypeGroups();
}

} // namespace

void ProcessObjects() {
    ProcessActiveObjects(false);
}

void ProcessFrozenObjects() {
    ProcessActiveObjects(true);
}

void ProcessPausedObjects() {
    ClearDrawLists();
    objectEntityPos = 0;
    while (objectEntityPos < ENTITY_COUNT) {
        Entity *e = &objectEntityList[objectEntityPos];
        if (e->priority == PRIORITY_ALWAYS_PAUSED && e->type != 0) {
            RunMainEvent(e);
            AppendRunningEntity();
        }
        NextEntity();
    }
}

void ProcessStartupScripts() {
    OBJECT_BORDER_X1 = 128;
    OBJECT_BORDER_X2 = SCREEN_XSIZE + 128;
    OBJECT_BORDER_X3 = 32;
    OBJECT_BORDER_X4 = SCREEN_XSIZE + 32;
    objectEntityList[TEMP_ENTITY_START + 1].type = objectEntityList[0].type;

    foreachStackPos = 0;
    jumpTableStackPos = 0;
    functionStackPos = 0;
    for (int32_t i = 0; i < SCRIPT_STACK_SIZE; ++i) {
        foreachStack[i] = -1;
        jumpTableStack[i] = 0;
    }
    scriptEng.arrayPosition[8] = TEMP_ENTITY_START;
    scriptFramesNo = 0;

    for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
        ObjectScript *script = &objectScriptList[t];
        int32_t firstFrame = scriptFramesNo;
        script->spriteSheet = 0;
        script->frames = &scriptFrames[firstFrame];
        objectEntityPos = TEMP_ENTITY_START;
        objectEntityList[TEMP_ENTITY_START].type = (uint8_t)t;
        if (EventFirstWord(script->startupScript) >= 1)
            ProcessScript(script->startupScript, script->startupJumpTable, EVENT_SETUP);
        script->frameCount = scriptFramesNo - firstFrame;
    }
    objectEntityList[TEMP_ENTITY_START].type = 0;
}

void DrawObjectList(int32_t layer) {
    if ((uint32_t)layer >= (uint32_t)DRAW_LAYER_COUNT) return;
    DrawList *list = &objectDrawOrderList[layer];
    // The count is read again each round: a draw event may change the list it is drawn from.
    for (int32_t i = 0; i < list->listSize && i < ENTITY_COUNT; ++i) {
        objectEntityPos = list->entityRefs[i];
        Entity *e = ScriptEntity(objectEntityPos);
        if (!e) continue;
        ObjectScript *script = &objectScriptList[e->type];
        if (EventFirstWord(script->drawScript) > 0)
            ProcessScript(script->drawScript, script->drawJumpTable, EVENT_DRAW);
    }
}
