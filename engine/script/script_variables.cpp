// The 241 script variables: what a read yields and what a store does, each index kept inside its table.
#include <stddef.h>

#include "engine/audio/audio.h"         // for the music and volume variables
#include "engine/collision/collision.h" // for the camera variables
#include "engine/core/core.h"           // for the engine and stage clock variables
#include "engine/input/input.h"         // for the key and touch variables
#include "engine/io/io.h"               // for SaveRAM and the stage list counts
#include "engine/render/soft/soft.h"    // for the screen and 3D scene variables
#include "engine/script/script_internal.h"
#include "engine/stage/stage.h" // for the stage, layer and parallax variables

namespace {

// Input state behind each of the fourteen ids of a key block; two ids may name the same state.
const uint8_t keyBlockState[14] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_A, KEY_B,     KEY_C,
    KEY_A,  KEY_B,    KEY_C,    KEY_A,     KEY_B, KEY_START, KEY_START,
};

// The cast to unsigned folds two tests into one: a negative index becomes a very large number and
// fails the comparison. With count 8, index -1 turns into 4294967295 and is refused, 7 passes and
// 8 does not. The count itself must not be negative, or it would turn into a huge limit.
bool InRange(int32_t index, int32_t count) {
    return (uint32_t)index < (uint32_t)count;
}

// Maps a deformation variable id to the start of its table. An id other than the first three lands
// on table 3, so the caller must pass only the four deformation ids, as the grouped cases in
// ArrayElement do. The index is checked there, before this pointer is offset.
int32_t *DeformationTable(int32_t id) {
    switch (id) {
        case VAR_STAGE_DEFORMATIONDATA0: return bgDeformationData0;
        case VAR_STAGE_DEFORMATIONDATA1: return bgDeformationData1;
        case VAR_STAGE_DEFORMATIONDATA2: return bgDeformationData2;
        default: return bgDeformationData3;
    }
}

// The low limit is tested first, and both limits are values that can be returned: Clamp(-5, 0, 10)
// gives 0, Clamp(10, 0, 10) gives 10 and Clamp(11, 0, 10) gives 10. Expects low not to exceed
// high.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// Sets a current boundary and its target together, so that no older target is left to differ from
// the new value. Each boundary variable passes its own cur/new pair.
void SetCurrentBoundary(int32_t *current, int32_t *target, int32_t value) {
    // Storing the value the boundary already has must leave the target alone. With current 100 and
    // target 300, storing 100 keeps the target at 300, while storing 200 sets both to 200. Without
    // this test a script that writes back what it read would cancel a pending target.
    if (value == *current) return;
    *current = value;
    *target = value;
}

// Tests the entity against the scroll window as it is at the moment of the read, not against
// processObjectFlag. The two can differ: an entity with an always-active priority runs its events
// and may still be reported as out of bounds.
bool EntityOutOfBounds(const Entity *entity) {
    // Reading this variable has a side effect: scratch receives the entity's x position in whole
    // pixels. Code that keeps a value in scratch loses it here, so the read must not be skipped or
    // repeated as if it changed nothing.
    scriptEng.scratch = entity->xPos >> 16;
    // These two priorities use the narrower window. PRIORITY_ALWAYS_SMALL belongs here although
    // UpdateActivity keeps such entities active everywhere: its window matters only for this
    // answer.
    if (entity->priority == PRIORITY_BOUNDS_SMALL || entity->priority == PRIORITY_ALWAYS_SMALL)
        return !EntityInSmallBounds(entity);
    // The remaining priorities are tested on both axes, even those whose activity depends on x
    // alone. An entity with PRIORITY_XBOUNDS far above the screen is therefore active and out of
    // bounds at once.
    return !EntityInNormalBounds(entity);
}

// Entity fields, ids 20-118; the entity exists.
void ReadEntityVariable(int32_t id, Entity *e, int32_t *slot) {
    // The value ids form the end of the entity range, so one comparison separates them from the
    // named fields. There is no upper check here: ReadScriptVariable lets nothing above
    // VAR_OBJECT_VALUE47 through, which keeps the index within 0 to 47.
    if (id >= VAR_OBJECT_VALUE0) {
        *slot = e->values[id - VAR_OBJECT_VALUE0];
        return;
    }
    switch (id) {
        case VAR_OBJECT_GROUPID: *slot = e->groupID; break;
        case VAR_OBJECT_TYPE: *slot = e->type; break;
        case VAR_OBJECT_PROPERTYVALUE: *slot = e->propertyValue; break;
        case VAR_OBJECT_XPOS: *slot = e->xPos; break;
        case VAR_OBJECT_YPOS: *slot = e->yPos; break;
        // Positions are fixed point with 16 fraction bits, and the shift drops the fraction by
        // rounding down, not toward zero: 0x00128000 (18.5) reads as 18, and -1 (just below zero)
        // reads as -1.
        case VAR_OBJECT_IXPOS: *slot = e->xPos >> 16; break;
        case VAR_OBJECT_IYPOS: *slot = (int16_t)(e->yPos >> 16); break;
        case VAR_OBJECT_XVELOCITY: *slot = e->xVel; break;
        case VAR_OBJECT_YVELOCITY: *slot = e->yVel; break;
        case VAR_OBJECT_SPEED: *slot = e->speed; break;
        case VAR_OBJECT_STATE: *slot = e->state; break;
        case VAR_OBJECT_ROTATION: *slot = e->rotation; break;
        case VAR_OBJECT_SCALE: *slot = e->scale; break;
        case VAR_OBJECT_PRIORITY: *slot = e->priority; break;
        case VAR_OBJECT_DRAWORDER: *slot = e->drawOrder; break;
        case VAR_OBJECT_DIRECTION: *slot = e->direction; break;
        case VAR_OBJECT_INKEFFECT: *slot = e->inkEffect; break;
        case VAR_OBJECT_ALPHA: *slot = e->alpha; break;
        case VAR_OBJECT_FRAME: *slot = e->frame; break;
        case VAR_OBJECT_ANIMATION: *slot = e->animation; break;
        case VAR_OBJECT_PREVANIMATION: *slot = e->prevAnimation; break;
        case VAR_OBJECT_ANIMATIONSPEED: *slot = e->animationSpeed; break;
        case VAR_OBJECT_ANIMATIONTIMER: *slot = e->animationTimer; break;
        case VAR_OBJECT_ANGLE: *slot = e->angle; break;
        case VAR_OBJECT_LOOKPOSX: *slot = e->lookPosX; break;
        case VAR_OBJECT_LOOKPOSY: *slot = e->lookPosY; break;
        case VAR_OBJECT_COLLISIONMODE: *slot = e->collisionMode; break;
        case VAR_OBJECT_COLLISIONPLANE: *slot = e->collisionPlane; break;
        case VAR_OBJECT_CONTROLMODE: *slot = e->controlMode; break;
        case VAR_OBJECT_CONTROLLOCK: *slot = e->controlLock; break;
        case VAR_OBJECT_PUSHING: *slot = e->pushing; break;
        case VAR_OBJECT_VISIBLE: *slot = e->visible; break;
        case VAR_OBJECT_TILECOLLISIONS: *slot = e->tileCollisionsOn; break;
        case VAR_OBJECT_OBJECTINTERACTIONS: *slot = e->objectInteractions; break;
        case VAR_OBJECT_GRAVITY: *slot = e->gravity; break;
        case VAR_OBJECT_UP: *slot = e->up; break;
        case VAR_OBJECT_DOWN: *slot = e->down; break;
        case VAR_OBJECT_LEFT: *slot = e->left; break;
        case VAR_OBJECT_RIGHT: *slot = e->right; break;
        case VAR_OBJECT_JUMPPRESS: *slot = e->jumpPress; break;
        case VAR_OBJECT_JUMPHOLD: *slot = e->jumpHold; break;
        case VAR_OBJECT_TRACKSCROLL: *slot = e->trackScroll; break;
        case VAR_OBJECT_FLOORSENSORL: *slot = e->floorSensors[0]; break;
        case VAR_OBJECT_FLOORSENSORC: *slot = e->floorSensors[1]; break;
        case VAR_OBJECT_FLOORSENSORR: *slot = e->floorSensors[2]; break;
        // The four hitbox reads look the box up anew through AnimationHitbox and take element 0 of
        // each side. The result is dereferenced directly, so the lookup has to yield a box for
        // whatever animation and frame the entity holds.
        case VAR_OBJECT_HITBOXLEFT: *slot = AnimationHitbox(e)->left[0]; break;
        case VAR_OBJECT_HITBOXTOP: *slot = AnimationHitbox(e)->top[0]; break;
        case VAR_OBJECT_HITBOXRIGHT: *slot = AnimationHitbox(e)->right[0]; break;
        case VAR_OBJECT_HITBOXBOTTOM: *slot = AnimationHitbox(e)->bottom[0]; break;
        case VAR_OBJECT_OUTOFBOUNDS: *slot = EntityOutOfBounds(e) ? 1 : 0; break;
        // The sheet belongs to the object type, not to the entity, so entities of the same type
        // all read the same number.
        case VAR_OBJECT_SPRITESHEET: *slot = objectScriptList[e->type].spriteSheet; break;
        default: break;
    }
}

// Mirror of ReadEntityVariable; the entity must exist. Byte fields keep only the low eight bits of
// the value: storing 300 leaves 44, and storing -1 leaves 255, which is also what a later read
// returns. Full-width fields take the value unchanged.
void StoreEntityVariable(int32_t id, Entity *e, int32_t value) {
    if (id >= VAR_OBJECT_VALUE0) {
        e->values[id - VAR_OBJECT_VALUE0] = value;
        return;
    }
    switch (id) {
        // The group number is cut to 16 bits, not 8. It reaches the type groups only at the next
        // RebuildTypeGroups, which honours it from OBJECT_TYPE_COUNT up to just below
        // TYPE_GROUP_COUNT; smaller numbers add no extra membership.
        case VAR_OBJECT_GROUPID: e->groupID = (uint16_t)value; break;
        // Type 0 marks a free slot, which the object passes skip. Because of the cut to a byte,
        // storing 256 frees the entity just as storing 0 does. The other fields keep their
        // contents; only ResetEntity clears them.
        case VAR_OBJECT_TYPE: e->type = (uint8_t)value; break;
        case VAR_OBJECT_PROPERTYVALUE: e->propertyValue = (uint8_t)value; break;
        case VAR_OBJECT_XPOS: e->xPos = value; break;
        case VAR_OBJECT_YPOS: e->yPos = value; break;
        // Storing a whole-pixel position clears the fraction: 18 becomes 1179648, that is 18 times
        // 65536. The shift is done on the unsigned value because shifting a negative signed number
        // left is not defined in older C++ standards; -1 correctly becomes -65536. Only the low 16
        // bits of the value survive.
        case VAR_OBJECT_IXPOS: e->xPos = (int32_t)((uint32_t)value << 16); break;
        case VAR_OBJECT_IYPOS: e->yPos = (int32_t)((uint32_t)value << 16); break;
        case VAR_OBJECT_XVELOCITY: e->xVel = value; break;
        case VAR_OBJECT_YVELOCITY: e->yVel = value; break;
        case VAR_OBJECT_SPEED: e->speed = value; break;
        case VAR_OBJECT_STATE: e->state = value; break;
        case VAR_OBJECT_ROTATION: e->rotation = value; break;
        case VAR_OBJECT_SCALE: e->scale = value; break;
        // UpdateActivity reads the new priority when a pass next reaches this entity. A number it
        // has no case for leaves the activity flag as the previous pass set it.
        case VAR_OBJECT_PRIORITY: e->priority = (uint8_t)value; break;
        // The running entity is put in its draw list after its main event, so an order stored by
        // that event counts in the same pass. An order of DRAW_LAYER_COUNT or more keeps the
        // entity out of every draw list.
        case VAR_OBJECT_DRAWORDER: e->drawOrder = (uint8_t)value; break;
        case VAR_OBJECT_DIRECTION: e->direction = (uint8_t)value; break;
        case VAR_OBJECT_INKEFFECT: e->inkEffect = (uint8_t)value; break;
        case VAR_OBJECT_ALPHA: e->alpha = value; break;
        case VAR_OBJECT_FRAME: e->frame = (uint8_t)value; break;
        case VAR_OBJECT_ANIMATION: e->animation = (uint8_t)value; break;
        case VAR_OBJECT_PREVANIMATION: e->prevAnimation = (uint8_t)value; break;
        case VAR_OBJECT_ANIMATIONSPEED: e->animationSpeed = value; break;
        case VAR_OBJECT_ANIMATIONTIMER: e->animationTimer = value; break;
        case VAR_OBJECT_ANGLE: e->angle = value; break;
        case VAR_OBJECT_LOOKPOSX: e->lookPosX = value; break;
        case VAR_OBJECT_LOOKPOSY: e->lookPosY = value; break;
        case VAR_OBJECT_COLLISIONMODE: e->collisionMode = (uint8_t)value; break;
        case VAR_OBJECT_COLLISIONPLANE: e->collisionPlane = (uint8_t)value; break;
        // The one signed byte among these fields: -1 stored here reads back as -1, where an
        // unsigned field would give 255.
        case VAR_OBJECT_CONTROLMODE: e->controlMode = (int8_t)value; break;
        case VAR_OBJECT_CONTROLLOCK: e->controlLock = (uint8_t)value; break;
        case VAR_OBJECT_PUSHING: e->pushing = (uint8_t)value; break;
        case VAR_OBJECT_VISIBLE: e->visible = (uint8_t)value; break;
        case VAR_OBJECT_TILECOLLISIONS: e->tileCollisionsOn = (uint8_t)value; break;
        // RebuildTypeGroups compares this with exactly 1. Storing 2 therefore removes the entity
        // from the type groups just as 0 does.
        case VAR_OBJECT_OBJECTINTERACTIONS: e->objectInteractions = (uint8_t)value; break;
        case VAR_OBJECT_GRAVITY: e->gravity = (uint8_t)value; break;
        case VAR_OBJECT_UP: e->up = (uint8_t)value; break;
        case VAR_OBJECT_DOWN: e->down = (uint8_t)value; break;
        case VAR_OBJECT_LEFT: e->left = (uint8_t)value; break;
        case VAR_OBJECT_RIGHT: e->right = (uint8_t)value; break;
        case VAR_OBJECT_JUMPPRESS: e->jumpPress = (uint8_t)value; break;
        case VAR_OBJECT_JUMPHOLD: e->jumpHold = (uint8_t)value; break;
        case VAR_OBJECT_TRACKSCROLL: e->trackScroll = (uint8_t)value; break;
        case VAR_OBJECT_FLOORSENSORL: e->floorSensors[0] = (uint8_t)value; break;
        case VAR_OBJECT_FLOORSENSORC: e->floorSensors[1] = (uint8_t)value; break;
        case VAR_OBJECT_FLOORSENSORR: e->floorSensors[2] = (uint8_t)value; break;
        // Changes the sheet for the whole object type, so other entities of that type are affected
        // too. ProcessStartupScripts sets it back to 0 before it runs the type's start-up event.
        case VAR_OBJECT_SPRITESHEET: objectScriptList[e->type].spriteSheet = (uint8_t)value; break;
        default: break; // entity number, hitbox and bounds variables are read-only
    }
}

// Array variables: element `index` of a table, null when outside it.
int32_t *ArrayElement(int32_t id, int32_t index) {
    // Serves reads, stores and PlainArrayElement alike. It hands out a pointer into the live
    // table, so a write through it takes effect at once and without any cut. The index is checked
    // before an address is formed, and callers must test for null.
    switch (id) {
        case VAR_GLOBAL: return InRange(index, GLOBALVAR_COUNT) ? &globalVariables[index] : nullptr;
        case VAR_SCRIPTWORD: return InRange(index, SCRIPTDATA_COUNT) ? &scriptData[index] : nullptr;
        case VAR_STAGE_DEFORMATIONDATA0:
        case VAR_STAGE_DEFORMATIONDATA1:
        case VAR_STAGE_DEFORMATIONDATA2:
        case VAR_STAGE_DEFORMATIONDATA3:
            return InRange(index, DEFORMATION_SIZE) ? &DeformationTable(id)[index] : nullptr;
        // The layer's angle and its two wave offsets come through here for reads only.
        // StoreScriptVariable catches their stores in cases of its own, because the values have to
        // be cut first.
        case VAR_TILELAYER_ANGLE:
            return InRange(index, LAYER_COUNT) ? &stageLayouts[index].floorAngle : nullptr;
        case VAR_TILELAYER_XPOS: return InRange(index, LAYER_COUNT) ? &stageLayouts[index].floorX : nullptr;
        case VAR_TILELAYER_YPOS: return InRange(index, LAYER_COUNT) ? &stageLayouts[index].floorY : nullptr;
        case VAR_TILELAYER_ZPOS: return InRange(index, LAYER_COUNT) ? &stageLayouts[index].floorZ : nullptr;
        case VAR_TILELAYER_PARALLAXFACTOR:
            return InRange(index, LAYER_COUNT) ? &stageLayouts[index].relativeSpeed : nullptr;
        case VAR_TILELAYER_SCROLLSPEED:
            return InRange(index, LAYER_COUNT) ? &stageLayouts[index].constantSpeed : nullptr;
        case VAR_TILELAYER_SCROLLPOS:
            return InRange(index, LAYER_COUNT) ? &stageLayouts[index].scrollOffset : nullptr;
        case VAR_TILELAYER_DEFORMATIONOFFSET:
            return InRange(index, LAYER_COUNT) ? &stageLayouts[index].waveOffset : nullptr;
        case VAR_TILELAYER_DEFORMATIONOFFSETW:
            return InRange(index, LAYER_COUNT) ? &stageLayouts[index].waveOffsetWater : nullptr;
        case VAR_HPARALLAX_PARALLAXFACTOR:
            return InRange(index, PARALLAX_COUNT) ? &hParallax.relativeSpeed[index] : nullptr;
        case VAR_HPARALLAX_SCROLLSPEED:
            return InRange(index, PARALLAX_COUNT) ? &hParallax.constantSpeed[index] : nullptr;
        case VAR_HPARALLAX_SCROLLPOS:
            return InRange(index, PARALLAX_COUNT) ? &hParallax.scrollOffset[index] : nullptr;
        case VAR_VPARALLAX_PARALLAXFACTOR:
            return InRange(index, PARALLAX_COUNT) ? &vParallax.relativeSpeed[index] : nullptr;
        case VAR_VPARALLAX_SCROLLSPEED:
            return InRange(index, PARALLAX_COUNT) ? &vParallax.constantSpeed[index] : nullptr;
        case VAR_VPARALLAX_SCROLLPOS:
            return InRange(index, PARALLAX_COUNT) ? &vParallax.scrollOffset[index] : nullptr;
        case VAR_VERTEXBUFFER_X: return InRange(index, VERTEXBUFFER_SIZE) ? &vertexBuffer[index].x : nullptr;
        case VAR_VERTEXBUFFER_Y: return InRange(index, VERTEXBUFFER_SIZE) ? &vertexBuffer[index].y : nullptr;
        case VAR_VERTEXBUFFER_Z: return InRange(index, VERTEXBUFFER_SIZE) ? &vertexBuffer[index].z : nullptr;
        case VAR_VERTEXBUFFER_U: return InRange(index, VERTEXBUFFER_SIZE) ? &vertexBuffer[index].u : nullptr;
        case VAR_VERTEXBUFFER_V: return InRange(index, VERTEXBUFFER_SIZE) ? &vertexBuffer[index].v : nullptr;
        case VAR_FACEBUFFER_A: return InRange(index, FACEBUFFER_SIZE) ? &indexBuffer[index].a : nullptr;
        case VAR_FACEBUFFER_B: return InRange(index, FACEBUFFER_SIZE) ? &indexBuffer[index].b : nullptr;
        case VAR_FACEBUFFER_C: return InRange(index, FACEBUFFER_SIZE) ? &indexBuffer[index].c : nullptr;
        case VAR_FACEBUFFER_D: return InRange(index, FACEBUFFER_SIZE) ? &indexBuffer[index].d : nullptr;
        case VAR_FACEBUFFER_COLOR:
            return InRange(index, FACEBUFFER_SIZE) ? &indexBuffer[index].colour : nullptr;
        // The index counts 32-bit words, not bytes: index 3 is the word that begins 12 bytes into
        // the save data.
        case VAR_SAVERAM: return InRange(index, SAVERAM_WORD_COUNT) ? &saveRAM[index] : nullptr;
        default: return nullptr;
    }
}

// In each entry the first kind is for reads and the second for stores. The field is named by its
// byte offset because the entity is known only when the instruction runs; it must be a 32-bit
// integer.
constexpr VariableAccess EntityI32(uint16_t offset) {
    return {ACCESS_ENTITY_I32, ACCESS_ENTITY_I32, offset, nullptr};
}
// Only for unsigned byte fields whose store is a plain cut to eight bits. A signed or 16-bit field
// described this way would be read back wrongly.
constexpr VariableAccess EntityU8(uint16_t offset) {
    return {ACCESS_ENTITY_U8, ACCESS_ENTITY_U8, offset, nullptr};
}
// The address must be that of an object with static storage, otherwise the table could not be
// built at compile time. The pointer type also keeps out globals that are not 32 bits wide.
constexpr VariableAccess Global(int32_t *global) {
    return {ACCESS_GLOBAL_I32, ACCESS_GLOBAL_I32, 0, global};
}
// Reads may still take the value straight from the global. The extra work of a store is in the
// matching case of StoreScriptVariable, so writing through this pointer would bypass it.
constexpr VariableAccess GlobalStoredByCall(int32_t *global) { // a store does more than write it
    return {ACCESS_GLOBAL_I32, ACCESS_OTHER, 0, global};
}
constexpr VariableAccess ConstantGlobal(int32_t *global) { // stores are ignored
    return {ACCESS_GLOBAL_I32, ACCESS_NONE, 0, global};
}

// Describes the variables that can be reached with a plain load or store. Each entry must give the
// same result as the matching cases in ReadScriptVariable and StoreScriptVariable, so a change to
// one of those cases has to be checked here as well. Variables that need a shift, a signed byte or
// a 16-bit field are not listed.
constexpr VariableAccessTable MakeAccessTable() {
    // The braces zero the whole table, so an id that gets no line below keeps a zero entry.
    VariableAccessTable t = {};
    // Relies on the eight ids of each kind being consecutive. arrayPosition has a ninth element,
    // used by ResolveIndex and set by ProcessStartupScripts, but no variable id leads to it here.
    for (int32_t i = 0; i < 8; ++i) {
        t.access[VAR_TEMPVALUE0 + i] = Global(&scriptEng.tempValue[i]);
        t.access[VAR_ARRAYPOS0 + i] = Global(&scriptEng.arrayPosition[i]);
    }
    t.access[VAR_CHECKRESULT] = Global(&scriptEng.checkResult);
    // Script words have a kind of their own: they are chosen by index, not by a fixed address, and
    // a store must also report the changed word to the instruction cache.
    t.access[VAR_SCRIPTWORD] = {ACCESS_CODE_WORD, ACCESS_CODE_WORD, 0, nullptr};
    t.access[VAR_OBJECT_TYPE] = EntityU8(offsetof(Entity, type));
    t.access[VAR_OBJECT_PROPERTYVALUE] = EntityU8(offsetof(Entity, propertyValue));
    // Only the full fixed-point positions are listed. The whole-pixel variables shift the same
    // fields on reads and stores, which a plain access cannot do.
    t.access[VAR_OBJECT_XPOS] = EntityI32(offsetof(Entity, xPos));
    t.access[VAR_OBJECT_YPOS] = EntityI32(offsetof(Entity, yPos));
    t.access[VAR_OBJECT_XVELOCITY] = EntityI32(offsetof(Entity, xVel));
    t.access[VAR_OBJECT_YVELOCITY] = EntityI32(offsetof(Entity, yVel));
    t.access[VAR_OBJECT_SPEED] = EntityI32(offsetof(Entity, speed));
    t.access[VAR_OBJECT_STATE] = EntityI32(offsetof(Entity, state));
    t.access[VAR_OBJECT_ROTATION] = EntityI32(offsetof(Entity, rotation));
    t.access[VAR_OBJECT_SCALE] = EntityI32(offsetof(Entity, scale));
    t.access[VAR_OBJECT_PRIORITY] = EntityU8(offsetof(Entity, priority));
    t.access[VAR_OBJECT_DRAWORDER] = EntityU8(offsetof(Entity, drawOrder));
    t.access[VAR_OBJECT_DIRECTION] = EntityU8(offsetof(Entity, direction));
    t.access[VAR_OBJECT_INKEFFECT] = EntityU8(offsetof(Entity, inkEffect));
    t.access[VAR_OBJECT_ALPHA] = EntityI32(offsetof(Entity, alpha));
    t.access[VAR_OBJECT_FRAME] = EntityU8(offsetof(Entity, frame));
    t.access[VAR_OBJECT_ANIMATION] = EntityU8(offsetof(Entity, animation));
    t.access[VAR_OBJECT_PREVANIMATION] = EntityU8(offsetof(Entity, prevAnimation));
    t.access[VAR_OBJECT_ANIMATIONSPEED] = EntityI32(offsetof(Entity, animationSpeed));
    t.access[VAR_OBJECT_ANIMATIONTIMER] = EntityI32(offsetof(Entity, animationTimer));
    t.access[VAR_OBJECT_ANGLE] = EntityI32(offsetof(Entity, angle));
    t.access[VAR_OBJECT_LOOKPOSX] = EntityI32(offsetof(Entity, lookPosX));
    t.access[VAR_OBJECT_LOOKPOSY] = EntityI32(offsetof(Entity, lookPosY));
    t.access[VAR_OBJECT_COLLISIONMODE] = EntityU8(offsetof(Entity, collisionMode));
    t.access[VAR_OBJECT_COLLISIONPLANE] = EntityU8(offsetof(Entity, collisionPlane));
    // The control mode is missing before this line because its field is signed: an unsigned byte
    // access would turn -1 into 255.
    t.access[VAR_OBJECT_CONTROLLOCK] = EntityU8(offsetof(Entity, controlLock));
    t.access[VAR_OBJECT_PUSHING] = EntityU8(offsetof(Entity, pushing));
    t.access[VAR_OBJECT_VISIBLE] = EntityU8(offsetof(Entity, visible));
    t.access[VAR_OBJECT_TILECOLLISIONS] = EntityU8(offsetof(Entity, tileCollisionsOn));
    t.access[VAR_OBJECT_OBJECTINTERACTIONS] = EntityU8(offsetof(Entity, objectInteractions));
    t.access[VAR_OBJECT_GRAVITY] = EntityU8(offsetof(Entity, gravity));
    t.access[VAR_OBJECT_UP] = EntityU8(offsetof(Entity, up));
    t.access[VAR_OBJECT_DOWN] = EntityU8(offsetof(Entity, down));
    t.access[VAR_OBJECT_LEFT] = EntityU8(offsetof(Entity, left));
    t.access[VAR_OBJECT_RIGHT] = EntityU8(offsetof(Entity, right));
    t.access[VAR_OBJECT_JUMPPRESS] = EntityU8(offsetof(Entity, jumpPress));
    t.access[VAR_OBJECT_JUMPHOLD] = EntityU8(offsetof(Entity, jumpHold));
    t.access[VAR_OBJECT_TRACKSCROLL] = EntityU8(offsetof(Entity, trackScroll));
    // Sensor ids and array bytes run in the same order, so id L + i is floorSensors[i], matching
    // the three separate cases in the read and store functions.
    for (int32_t i = 0; i < 3; ++i)
        t.access[VAR_OBJECT_FLOORSENSORL + i] = EntityU8((uint16_t)(offsetof(Entity, floorSensors) + i));
    // Each value is four bytes wide, so value 5 lies 20 bytes after the start of values. The
    // offset is kept in 16 bits, which limits how large Entity may grow before these entries are
    // cut.
    for (int32_t i = 0; i < 48; ++i)
        t.access[VAR_OBJECT_VALUE0 + i] = EntityI32((uint16_t)(offsetof(Entity, values) + 4 * i));
    // The stage state, active list, clock and pause variables are not listed: their stores cut the
    // value to a byte, which a 32-bit global access would not do.
    t.access[VAR_STAGE_LISTPOS] = Global(&stageListPosition);
    t.access[VAR_STAGE_ACTNO] = Global(&actNumber);
    t.access[VAR_STAGE_NEWXBOUNDARY1] = Global(&newXBoundary1);
    t.access[VAR_STAGE_NEWXBOUNDARY2] = Global(&newXBoundary2);
    t.access[VAR_STAGE_NEWYBOUNDARY1] = Global(&newYBoundary1);
    t.access[VAR_STAGE_NEWYBOUNDARY2] = Global(&newYBoundary2);
    t.access[VAR_STAGE_CURXBOUNDARY1] = GlobalStoredByCall(&curXBoundary1); // stores also move the target
    t.access[VAR_STAGE_CURXBOUNDARY2] = GlobalStoredByCall(&curXBoundary2);
    t.access[VAR_STAGE_CURYBOUNDARY1] = GlobalStoredByCall(&curYBoundary1);
    t.access[VAR_STAGE_CURYBOUNDARY2] = GlobalStoredByCall(&curYBoundary2);
    t.access[VAR_STAGE_WATERLEVEL] = Global(&waterLevel);
    t.access[VAR_STAGE_PLAYERLISTPOS] = Global(&playerMenuNum);
    t.access[VAR_STAGE_ENTITYPOS] = Global(&objectEntityPos);
    t.access[VAR_CAMERA_TARGET] = Global(&cameraTarget);
    t.access[VAR_CAMERA_XPOS] = Global(&cameraXPos);
    t.access[VAR_CAMERA_YPOS] = Global(&cameraYPos);
    // The vertical centre has no entry of this kind because it is calculated on each read and has
    // no variable to point at.
    t.access[VAR_SCREEN_CENTERX] = ConstantGlobal(&SCREEN_CENTER);
    t.access[VAR_SCREEN_XSIZE] = ConstantGlobal(&SCREEN_XSIZE);
    t.access[VAR_SCREEN_XOFFSET] = Global(&xScrollOffset);
    t.access[VAR_SCREEN_YOFFSET] = Global(&yScrollOffset);
    t.access[VAR_SCREEN_SHAKEX] = Global(&screenShakeX);
    t.access[VAR_SCREEN_SHAKEY] = Global(&screenShakeY);
    t.access[VAR_SCREEN_ADJUSTCAMERAY] = Global(&cameraAdjustY);
    t.access[VAR_MUSIC_VOLUME] = GlobalStoredByCall(&musicVolume); // stores go through the music volume call
    t.access[VAR_MUSIC_CURRENTTRACK] = ConstantGlobal(&currentMusicTrack);
    t.access[VAR_SCENE3D_VERTEXCOUNT] = GlobalStoredByCall(&numVertices); // stores are cut to the buffer
    t.access[VAR_SCENE3D_FACECOUNT] = GlobalStoredByCall(&numFaces);
    t.access[VAR_SCENE3D_PROJECTIONX] = Global(&projectionX);
    t.access[VAR_SCENE3D_PROJECTIONY] = Global(&projectionY);
    t.access[VAR_ENGINE_MESSAGE] = Global(&gameMessage);
    t.access[VAR_ENGINE_SFXVOLUME] = GlobalStoredByCall(&gameSFXVolume); // stores also set the mixer
    t.access[VAR_ENGINE_BGMVOLUME] = GlobalStoredByCall(&gameBGMVolume);
    t.access[VAR_ENGINE_PLATFORMID] = Global(&gamePlatformID);
    return t;
}

} // namespace

// Gives callers a direct pointer where a plain word access is enough. There are three outcomes: a
// pointer to use; null with known true, meaning the index is outside the table and the access has
// no effect; and null with known false, meaning the id must go through the general read and store
// functions. Test known before drawing conclusions from null.
int32_t *PlainArrayElement(int32_t id, int32_t index, bool *known) {
    // The arrays whose stores do more than write the word: code words tell the cache, the layer's
    // angle and wave offsets are cut.
    switch (id) {
        case VAR_SCRIPTWORD:
        case VAR_TILELAYER_ANGLE:
        case VAR_TILELAYER_DEFORMATIONOFFSET:
        case VAR_TILELAYER_DEFORMATIONOFFSETW: *known = false; return nullptr;
        default: break;
    }
    // For VAR_GLOBAL with index -1 this is null, but the second lookup at index 0 succeeds, so
    // known becomes true. For VAR_FACEBUFFER_FLAG both lookups give null, so known becomes false.
    int32_t *element = ArrayElement(id, index);
    // ArrayElement answers null for every id it does not know, whatever the index; index 0 of every
    // array it knows is inside it.
    *known = element != nullptr || ArrayElement(id, 0) != nullptr;
    return element;
}

// Built at compile time, so it is in place before any script can run.
extern constexpr VariableAccessTable scriptVariableAccess = MakeAccessTable();

// Writes the variable's value to *slot, or leaves *slot untouched when the entity does not exist,
// the index is outside its table or the id is unknown. The caller's earlier contents then remain,
// so the slot should hold something meaningful beforehand. Ranges of ids are handled first, single
// ids in the switch, and arrays in its default case.
void ReadScriptVariable(int32_t id, int32_t index, int32_t *slot) {
    if (id < VAR_CHECKRESULT) {
        // A negative id reads nothing. Operands that name no variable carry id -1, and without
        // this test it would index in front of tempValue.
        if (id >= 0) *slot = scriptEng.tempValue[id];
        return;
    }
    // The entity number is the index itself: it reads no entity, so any index answers.
    if (id == VAR_OBJECT_ENTITYNO) {
        *slot = index;
        return;
    }
    // Must come after the entity number test above, which lies in the same id range but has to
    // answer even when the index names no entity.
    if (id >= VAR_OBJECT_ENTITYNO && id <= VAR_OBJECT_VALUE47) {
        Entity *e = ScriptEntity(index);
        if (e) ReadEntityVariable(id, e, slot);
        return;
    }
    // The offset in the block indexes keyBlockState without a further check, so the block may span
    // no more than its fourteen entries. Offsets 4, 7 and 10 all lead to KEY_A and therefore
    // always read alike.
    if (id >= VAR_KEYDOWN_UP && id <= VAR_KEYDOWN_START) {
        *slot = gKeyDown.keys[keyBlockState[id - VAR_KEYDOWN_UP]];
        return;
    }
    if (id >= VAR_KEYPRESS_UP && id <= VAR_KEYPRESS_START) {
        *slot = gKeyPress.keys[keyBlockState[id - VAR_KEYPRESS_UP]];
        return;
    }
    switch (id) {
        case VAR_CHECKRESULT: *slot = scriptEng.checkResult; break;
        case VAR_ARRAYPOS0:
        case VAR_ARRAYPOS1:
        case VAR_ARRAYPOS2:
        case VAR_ARRAYPOS3:
        case VAR_ARRAYPOS4:
        case VAR_ARRAYPOS5:
        case VAR_ARRAYPOS6:
        case VAR_ARRAYPOS7: *slot = scriptEng.arrayPosition[id - VAR_ARRAYPOS0]; break;
        case VAR_STAGE_STATE: *slot = stageMode; break;
        case VAR_STAGE_ACTIVELIST: *slot = activeStageList; break;
        case VAR_STAGE_LISTPOS: *slot = stageListPosition; break;
        case VAR_STAGE_TIMEENABLED: *slot = timeEnabled; break;
        case VAR_STAGE_MILLISECONDS: *slot = milliSeconds; break;
        case VAR_STAGE_SECONDS: *slot = seconds; break;
        case VAR_STAGE_MINUTES: *slot = minutes; break;
        case VAR_STAGE_ACTNO: *slot = actNumber; break;
        case VAR_STAGE_PAUSEENABLED: *slot = pauseEnabled; break;
        // The answer follows the active list at the time of the read. A list number above 3 leaves
        // the slot as it was.
        case VAR_STAGE_LISTSIZE:
            switch (activeStageList) {
                case 0: *slot = noPresentationStages; break;
                case 1: *slot = noZoneStages; break;
                case 2: *slot = noBonusStages; break;
                case 3: *slot = noSpecialStages; break;
                default: break;
            }
            break;
        case VAR_STAGE_NEWXBOUNDARY1: *slot = newXBoundary1; break;
        case VAR_STAGE_NEWXBOUNDARY2: *slot = newXBoundary2; break;
        case VAR_STAGE_NEWYBOUNDARY1: *slot = newYBoundary1; break;
        case VAR_STAGE_NEWYBOUNDARY2: *slot = newYBoundary2; break;
        case VAR_STAGE_CURXBOUNDARY1: *slot = curXBoundary1; break;
        case VAR_STAGE_CURXBOUNDARY2: *slot = curXBoundary2; break;
        case VAR_STAGE_CURYBOUNDARY1: *slot = curYBoundary1; break;
        case VAR_STAGE_CURYBOUNDARY2: *slot = curYBoundary2; break;
        case VAR_STAGE_WATERLEVEL: *slot = waterLevel; break;
        case VAR_STAGE_ACTIVELAYER:
            if (InRange(index, DRAWLAYER_POSITION_COUNT)) *slot = activeTileLayers[index];
            break;
        case VAR_STAGE_MIDPOINT: *slot = tLayerMidPoint; break;
        case VAR_STAGE_PLAYERLISTPOS: *slot = playerMenuNum; break;
        case VAR_STAGE_DEBUGMODE: *slot = debugMode; break;
        case VAR_STAGE_ENTITYPOS: *slot = objectEntityPos; break;
        case VAR_CAMERA_ENABLED: *slot = cameraEnabled; break;
        case VAR_CAMERA_TARGET: *slot = cameraTarget; break;
        case VAR_CAMERA_STYLE: *slot = cameraStyle; break;
        case VAR_CAMERA_XPOS: *slot = cameraXPos; break;
        case VAR_CAMERA_YPOS: *slot = cameraYPos; break;
        // The lists are emptied at the start of a pass and filled as it goes on, so a main event
        // that reads this sees only the entities appended before it, not the final count.
        case VAR_DRAWLIST_SIZE:
            if (InRange(index, DRAW_LAYER_COUNT)) *slot = objectDrawOrderList[index].listSize;
            break;
        case VAR_SCREEN_CENTERX: *slot = SCREEN_CENTER; break;
        case VAR_SCREEN_CENTERY: *slot = SCREEN_YSIZE / 2; break;
        case VAR_SCREEN_XSIZE: *slot = SCREEN_XSIZE; break;
        case VAR_SCREEN_YSIZE: *slot = SCREEN_YSIZE; break;
        case VAR_SCREEN_XOFFSET: *slot = xScrollOffset; break;
        case VAR_SCREEN_YOFFSET: *slot = yScrollOffset; break;
        case VAR_SCREEN_SHAKEX: *slot = screenShakeX; break;
        case VAR_SCREEN_SHAKEY: *slot = screenShakeY; break;
        case VAR_SCREEN_ADJUSTCAMERAY: *slot = cameraAdjustY; break;
        case VAR_TOUCH_DOWN:
            if (InRange(index, INPUT_TOUCH_COUNT)) *slot = gKeyDown.touchDown[index];
            break;
        case VAR_TOUCH_X:
            if (InRange(index, INPUT_TOUCH_COUNT)) *slot = gKeyDown.touchX[index];
            break;
        case VAR_TOUCH_Y:
            if (InRange(index, INPUT_TOUCH_COUNT)) *slot = gKeyDown.touchY[index];
            break;
        case VAR_MUSIC_VOLUME: *slot = musicVolume; break;
        case VAR_MUSIC_CURRENTTRACK: *slot = currentMusicTrack; break;
        // Reserved ids answer 0 explicitly; without a case they would leave the old slot contents
        // in place.
        case VAR_MUSIC_RESERVED: *slot = 0; break;
        case VAR_TEXTMENU0_SELECTION: *slot = gameMenu[0].selection1; break;
        case VAR_TEXTMENU1_SELECTION: *slot = gameMenu[1].selection1; break;
        case VAR_TILELAYER_XSIZE:
            if (InRange(index, LAYER_COUNT)) *slot = stageLayouts[index].widthInChunks;
            break;
        case VAR_TILELAYER_YSIZE:
            if (InRange(index, LAYER_COUNT)) *slot = stageLayouts[index].heightInChunks;
            break;
        case VAR_TILELAYER_TYPE:
            if (InRange(index, LAYER_COUNT)) *slot = stageLayouts[index].layerKind;
            break;
        case VAR_SCENE3D_VERTEXCOUNT: *slot = numVertices; break;
        case VAR_SCENE3D_FACECOUNT: *slot = numFaces; break;
        case VAR_SCENE3D_PROJECTIONX: *slot = projectionX; break;
        case VAR_SCENE3D_PROJECTIONY: *slot = projectionY; break;
        // ArrayElement serves the other face members but not the flag, so it needs its own case
        // with the same limit. Its store is cut to a byte.
        case VAR_FACEBUFFER_FLAG:
            if (InRange(index, FACEBUFFER_SIZE)) *slot = indexBuffer[index].flag;
            break;
        case VAR_ENGINE_STATE: *slot = gameMode; break;
        case VAR_ENGINE_MESSAGE: *slot = gameMessage; break;
        case VAR_ENGINE_LANGUAGE: *slot = gameLanguage; break;
        case VAR_ENGINE_ONLINEACTIVE: *slot = gameOnlineActive; break;
        case VAR_ENGINE_SFXVOLUME: *slot = gameSFXVolume; break;
        case VAR_ENGINE_BGMVOLUME: *slot = gameBGMVolume; break;
        case VAR_ENGINE_PLATFORMID: *slot = gamePlatformID; break;
        case VAR_ENGINE_RESERVED: *slot = 0; break;
        case VAR_ENGINE_HAPTICSENABLED: *slot = gameHapticsEnabled; break;
        // Every id without a case above is tried as an array variable. A new single variable
        // therefore needs its own case, or its reads quietly leave the slot unchanged.
        default: {
            int32_t *element = ArrayElement(id, index);
            if (element) *slot = *element;
            break;
        }
    }
}

// Counterpart of ReadScriptVariable, with the same order of ranges. A store that cannot be carried
// out, because of a missing entity, an index outside its table or an unknown id, is dropped
// without a report.
void StoreScriptVariable(int32_t id, int32_t index, int32_t value) {
    if (id < VAR_CHECKRESULT) {
        if (id >= 0) scriptEng.tempValue[id] = value;
        return;
    }
    // The entity number is in this range too; its store reaches StoreEntityVariable, which has no
    // case for it and changes nothing.
    if (id >= VAR_OBJECT_ENTITYNO && id <= VAR_OBJECT_VALUE47) {
        Entity *e = ScriptEntity(index);
        if (e) StoreEntityVariable(id, e, value);
        return;
    }
    if (id >= VAR_KEYDOWN_UP && id <= VAR_KEYDOWN_START) {
        // Ids that share a state also share the store: clearing the key at offset 4 of the block
        // makes offsets 7 and 10 read 0 as well. The value is cut to a byte, so 256 stores 0.
        gKeyDown.keys[keyBlockState[id - VAR_KEYDOWN_UP]] = (uint8_t)value;
        return;
    }
    if (id >= VAR_KEYPRESS_UP && id <= VAR_KEYPRESS_START) {
        gKeyPress.keys[keyBlockState[id - VAR_KEYPRESS_UP]] = (uint8_t)value;
        return;
    }
    switch (id) {
        case VAR_CHECKRESULT: scriptEng.checkResult = value; break;
        case VAR_ARRAYPOS0:
        case VAR_ARRAYPOS1:
        case VAR_ARRAYPOS2:
        case VAR_ARRAYPOS3:
        case VAR_ARRAYPOS4:
        case VAR_ARRAYPOS5:
        case VAR_ARRAYPOS6:
        // Any value is accepted here. It is checked only where it is used as an index, by InRange
        // for the tables and by ScriptEntity for entities.
        case VAR_ARRAYPOS7: scriptEng.arrayPosition[id - VAR_ARRAYPOS0] = value; break;
        case VAR_STAGE_STATE: stageMode = (uint8_t)value; break;
        case VAR_STAGE_ACTIVELIST: activeStageList = (uint8_t)value; break;
        case VAR_STAGE_LISTPOS: stageListPosition = value; break;
        case VAR_STAGE_TIMEENABLED: timeEnabled = (uint8_t)value; break;
        // The clock parts are cut to a byte but not limited to a valid time: 75 seconds is stored
        // as 75, and 256 becomes 0.
        case VAR_STAGE_MILLISECONDS: milliSeconds = (uint8_t)value; break;
        case VAR_STAGE_SECONDS: seconds = (uint8_t)value; break;
        case VAR_STAGE_MINUTES: minutes = (uint8_t)value; break;
        case VAR_STAGE_ACTNO: actNumber = value; break;
        case VAR_STAGE_PAUSEENABLED: pauseEnabled = (uint8_t)value; break;
        // Moves only the target and leaves the current boundary where it is, unlike the four
        // current-boundary stores below, which move both.
        case VAR_STAGE_NEWXBOUNDARY1: newXBoundary1 = value; break;
        case VAR_STAGE_NEWXBOUNDARY2: newXBoundary2 = value; break;
        case VAR_STAGE_NEWYBOUNDARY1: newYBoundary1 = value; break;
        case VAR_STAGE_NEWYBOUNDARY2: newYBoundary2 = value; break;
        case VAR_STAGE_CURXBOUNDARY1: SetCurrentBoundary(&curXBoundary1, &newXBoundary1, value); break;
        case VAR_STAGE_CURXBOUNDARY2: SetCurrentBoundary(&curXBoundary2, &newXBoundary2, value); break;
        case VAR_STAGE_CURYBOUNDARY1: SetCurrentBoundary(&curYBoundary1, &newYBoundary1, value); break;
        case VAR_STAGE_CURYBOUNDARY2: SetCurrentBoundary(&curYBoundary2, &newYBoundary2, value); break;
        case VAR_STAGE_WATERLEVEL: waterLevel = value; break;
        case VAR_STAGE_ACTIVELAYER:
            if (InRange(index, DRAWLAYER_POSITION_COUNT)) activeTileLayers[index] = (uint8_t)value;
            break;
        case VAR_STAGE_MIDPOINT: tLayerMidPoint = (uint8_t)value; break;
        case VAR_STAGE_PLAYERLISTPOS: playerMenuNum = value; break;
        case VAR_STAGE_DEBUGMODE: debugMode = (uint8_t)value; break;
        // Steers the object pass that is running. If entity 40 stores 50 in its main event, entity
        // 50 is the one appended to a draw list, and the pass goes on at 51. A negative value
        // makes the pass start again at 0, and one of ENTITY_COUNT or more ends it.
        case VAR_STAGE_ENTITYPOS: objectEntityPos = value; break;
        case VAR_CAMERA_ENABLED: cameraEnabled = (uint8_t)value; break;
        case VAR_CAMERA_TARGET: cameraTarget = value; break;
        case VAR_CAMERA_STYLE: cameraStyle = (uint8_t)value; break;
        case VAR_CAMERA_XPOS: cameraXPos = value; break;
        case VAR_CAMERA_YPOS: cameraYPos = value; break;
        // The new count applies at once: appends continue from it, and DrawObjectList checks it
        // before each entry, so storing 0 from a draw event ends that list. Raising it brings back
        // whatever references are still in the array, because clearing a list resets only its
        // count.
        case VAR_DRAWLIST_SIZE:
            // A list never claims more entries than it can hold; its drawing walks that many.
            if (InRange(index, DRAW_LAYER_COUNT))
                objectDrawOrderList[index].listSize = Clamp(value, 0, ENTITY_COUNT);
            break;
        // The bounds tests read the scroll offsets directly, so a change made in a main event
        // already moves the activity window for the entities later in the same pass.
        case VAR_SCREEN_XOFFSET: xScrollOffset = value; break;
        case VAR_SCREEN_YOFFSET: yScrollOffset = value; break;
        case VAR_SCREEN_SHAKEX: screenShakeX = value; break;
        case VAR_SCREEN_SHAKEY: screenShakeY = value; break;
        case VAR_SCREEN_ADJUSTCAMERAY: cameraAdjustY = value; break;
        case VAR_MUSIC_VOLUME: SetMusicVolume(value); break;
        case VAR_TEXTMENU0_SELECTION: gameMenu[0].selection1 = value; break;
        case VAR_TEXTMENU1_SELECTION: gameMenu[1].selection1 = value; break;
        case VAR_TILELAYER_XSIZE:
            if (InRange(index, LAYER_COUNT)) stageLayouts[index].widthInChunks = (uint8_t)value;
            break;
        case VAR_TILELAYER_YSIZE:
            if (InRange(index, LAYER_COUNT)) stageLayouts[index].heightInChunks = (uint8_t)value;
            break;
        case VAR_TILELAYER_TYPE:
            if (InRange(index, LAYER_COUNT)) stageLayouts[index].layerKind = (uint8_t)value;
            break;
        // The mask keeps the angle in 0 to 511, wrapping in both directions: 512 becomes 0, and -1
        // becomes 511.
        case VAR_TILELAYER_ANGLE:
            if (InRange(index, LAYER_COUNT)) stageLayouts[index].floorAngle = value & 511;
            break;
        // The cut to a byte wraps the offset at 256: 300 is stored as 44, and -1 as 255. The store
        // in the default case would keep the full value instead.
        case VAR_TILELAYER_DEFORMATIONOFFSET:
            if (InRange(index, LAYER_COUNT)) stageLayouts[index].waveOffset = (uint8_t)value;
            break;
        case VAR_TILELAYER_DEFORMATIONOFFSETW:
            if (InRange(index, LAYER_COUNT)) stageLayouts[index].waveOffsetWater = (uint8_t)value;
            break;
        // The scene walks this many entries of its buffers, so a count never exceeds a buffer.
        case VAR_SCENE3D_VERTEXCOUNT: numVertices = Clamp(value, 0, VERTEXBUFFER_SIZE); break;
        case VAR_SCENE3D_FACECOUNT: numFaces = Clamp(value, 0, FACEBUFFER_SIZE); break;
        case VAR_SCENE3D_PROJECTIONX: projectionX = value; break;
        case VAR_SCENE3D_PROJECTIONY: projectionY = value; break;
        case VAR_FACEBUFFER_FLAG:
            if (InRange(index, FACEBUFFER_SIZE)) indexBuffer[index].flag = (uint8_t)value;
            break;
        case VAR_ENGINE_STATE: gameMode = (uint8_t)value; break;
        case VAR_ENGINE_MESSAGE: gameMessage = value; break;
        case VAR_ENGINE_LANGUAGE: gameLanguage = (uint8_t)value; break;
        case VAR_ENGINE_ONLINEACTIVE: gameOnlineActive = (uint8_t)value; break;
        case VAR_ENGINE_SFXVOLUME:
            gameSFXVolume = value;
            // The call takes the music volume first and the effects volume second, and sets both.
            // The volume that is not being changed is passed from its global so that it stays as
            // it is; the music case below does the same the other way round.
            SetGameVolumes(gameBGMVolume, value);
            break;
        case VAR_ENGINE_BGMVOLUME:
            gameBGMVolume = value;
            SetGameVolumes(value, gameSFXVolume);
            break;
        case VAR_ENGINE_PLATFORMID: gamePlatformID = value; break;
        case VAR_ENGINE_HAPTICSENABLED: gameHapticsEnabled = (uint8_t)value; break;
        case VAR_SCRIPTWORD:
            if (InRange(index, SCRIPTDATA_COUNT)) {
                scriptData[index] = value;
                // Called after the word is written, so that the cache finds the new contents if it
                // looks at the code again. An index outside the script data changes nothing and
                // reports nothing.
                ScriptCodeWordChanged(index);
            }
            break;
        // Read-only: screen constants, touches, the current track and the reserved ids.
        case VAR_STAGE_LISTSIZE:
        // ArrayElement knows none of these ids, so the default case would drop their stores as
        // well; the cases state the rule openly. ConstantGlobal entries in the access table must
        // agree with this list.
        case VAR_SCREEN_CENTERX:
        case VAR_SCREEN_CENTERY:
        case VAR_SCREEN_XSIZE:
        case VAR_SCREEN_YSIZE:
        case VAR_TOUCH_DOWN:
        case VAR_TOUCH_X:
        case VAR_TOUCH_Y:
        case VAR_MUSIC_CURRENTTRACK:
        case VAR_MUSIC_RESERVED:
        case VAR_ENGINE_RESERVED: break;
        // Array variables are stored at full width. The arrays that need a cut or a report to the
        // cache must keep their own cases above, since ArrayElement knows their ids too and the
        // raw value would otherwise be written here.
        default: {
            int32_t *element = ArrayElement(id, index);
            if (element) *element = value;
            break;
        }
    }
}
