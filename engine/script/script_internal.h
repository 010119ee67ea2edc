// Helpers shared by the script engine's own files; nothing outside engine/script includes this.
#pragma once

#include "engine/script/script.h"

struct StageListEntry;

// Entity i, or null when i lies outside objectEntityList.
inline Entity *ScriptEntity(int32_t index) {
    if ((uint32_t)index >= (uint32_t)ENTITY_COUNT) return nullptr;
    return &objectEntityList[index];
}

// Entry `index` of the table of code words at `base` (scriptData[base] is its length, the entries
// follow it), or null when the index is outside the table or the table outside the code area.
inline int32_t *TableEntry(int32_t base, int32_t index) {
    if ((uint32_t)base >= (uint32_t)SCRIPTDATA_COUNT) return nullptr;
    if (index < 0 || index >= scriptData[base]) return nullptr;
    int64_t at = (int64_t)base + 1 + index;
    return at < SCRIPTDATA_COUNT ? &scriptData[at] : nullptr;
}

// First code word of an event or function entry; 0 (the end instruction) for a pointer that does not
// lie inside scriptData.
inline int32_t EventFirstWord(const int32_t *code) {
    if (code < scriptData || code >= scriptData + SCRIPTDATA_COUNT) return 0;
    return *code;
}

// Entry `position` of stage list 0-3 (presentation, regular, bonus, special), or null.
const StageListEntry *StageListEntryAt(int32_t list, int32_t position);

// Activity tests of the entity model against the camera's scroll offsets and the object borders.
bool EntityInNormalBounds(const Entity *entity);
bool EntityInNormalBoundsX(const Entity *entity);
bool EntityInSmallBounds(const Entity *entity);

// The interpreter keeps each instruction it has run decoded, by code position. Anything that writes
// code words must tell it: a load or clear empties it, a script store reports the word it wrote.
extern bool scriptCacheEnabled; // false: every instruction is decoded on every run (tests compare both)
void ClearScriptCodeCache();
void ScriptCodeWordChanged(int32_t position);

// Variable access by id (0-240) and resolved index; reads leave *slot alone when the id or the index
// is outside its range, stores are then ignored.
void ReadScriptVariable(int32_t id, int32_t index, int32_t *slot);
void StoreScriptVariable(int32_t id, int32_t index, int32_t value);

// The variables that are a plain entity field, a plain 32-bit global or a code word are read and stored
// by the interpreter through this table without a call; the rest go through the two procedures above.
enum VariableAccessKind : uint8_t {
    ACCESS_OTHER,      // ReadScriptVariable / StoreScriptVariable
    ACCESS_ENTITY_I32, // 32-bit field at `offset` of entity `index`
    ACCESS_ENTITY_U8,  // byte field at `offset`: reads unsigned, stores the low 8 bits
    ACCESS_GLOBAL_I32, // the 32-bit global at `global`; the index is ignored
    ACCESS_CODE_WORD,  // word `index` of scriptData; a store also tells the cache of the word it wrote
    ACCESS_NONE        // stores only: a read-only variable, the store does nothing
};

struct VariableAccess {
    uint8_t read;  // VariableAccessKind
    uint8_t store; // VariableAccessKind
    uint16_t offset;
    int32_t *global;
};

struct VariableAccessTable {
    VariableAccess access[VARIABLE_COUNT];
};

extern const VariableAccessTable scriptVariableAccess;

// For an array variable whose elements are read and stored as plain 32-bit words (Global, the
// deformation and parallax tables, the 3D buffers, SaveRAM...): sets *known and returns element
// `index`, or null when the index is outside the array. Other ids clear *known.
int32_t *PlainArrayElement(int32_t id, int32_t index, bool *known);

inline uint8_t *EntityField(int32_t index, uint16_t offset) {
    return reinterpret_cast<uint8_t *>(&objectEntityList[index]) + offset;
}

// id must be 0-240.
inline void ReadVariable(int32_t id, int32_t index, int32_t *slot) {
    const VariableAccess &a = scriptVariableAccess.access[id];
    switch (a.read) {
        case ACCESS_ENTITY_I32:
            if ((uint32_t)index < (uint32_t)ENTITY_COUNT)
                *slot = *reinterpret_cast<int32_t *>(EntityField(index, a.offset));
            return;
        case ACCESS_ENTITY_U8:
            if ((uint32_t)index < (uint32_t)ENTITY_COUNT) *slot = *EntityField(index, a.offset);
            return;
        case ACCESS_GLOBAL_I32: *slot = *a.global; return;
        case ACCESS_CODE_WORD:
            if ((uint32_t)index < (uint32_t)SCRIPTDATA_COUNT) *slot = scriptData[index];
            return;
        default: ReadScriptVariable(id, index, slot); return;
    }
}

// id must be 0-240.
inline void StoreVariable(int32_t id, int32_t index, int32_t value) {
    const VariableAccess &a = scriptVariableAccess.access[id];
    switch (a.store) {
        case ACCESS_ENTITY_I32:
            if ((uint32_t)index < (uint32_t)ENTITY_COUNT)
                *reinterpret_cast<int32_t *>(EntityField(index, a.offset)) = value;
            return;
        case ACCESS_ENTITY_U8:
            if ((uint32_t)index < (uint32_t)ENTITY_COUNT) *EntityField(index, a.offset) = (uint8_t)value;
            return;
        case ACCESS_GLOBAL_I32: *a.global = value; return;
        case ACCESS_CODE_WORD:
            if ((uint32_t)index < (uint32_t)SCRIPTDATA_COUNT) {
                scriptData[index] = value;
                ScriptCodeWordChanged(index);
            }
            return;
        case ACCESS_NONE: return;
        default: StoreScriptVariable(id, index, value); return;
    }
}

// Line maps (script_bytecode.cpp reads them, script_debug.cpp looks positions up). Entries are in
// ascending code position; each holds from its position up to the next entry's. An entry with file
// LINEMAP_NO_FILE marks code no map describes (the start of a file's code before its map, its end).
enum { LINEMAP_NO_FILE = 0xFFFF };

struct LineMapEntry {
    int32_t codePos;
    int32_t line; // 1-based
    uint16_t file;
};

extern LineMapEntry lineMapEntries[LINEMAP_ENTRY_COUNT];
extern int32_t lineMapEntryCount;
extern char lineMapFiles[LINEMAP_FILE_COUNT][LINEMAP_PATH_SIZE];
extern int32_t lineMapFileCount;

// Stops the running event with an error: the log and the error screen (engine mode 4) name the
// running object's type, the event, the reason, and the source line of code word `position` when a
// line map knows it. Only the first stop before the error screen opens is shown.
void ReportScriptStop(int32_t position, uint8_t event, const char *reason);

// Sprite frame f of an object type, or null when it lies outside scriptFrames.
SpriteFrame *ObjectTypeFrame(const ObjectScript *script, int32_t frame);
// Animation file of an object type: the default record when the type has none set.
AnimationFile *ObjectTypeAnimationFile(const ObjectScript *script);
// Animation a of a list that starts inside animationList, or null when outside.
Animation *AnimationAt(Animation *animations, int32_t index);
// Frame f of an animation, or null when outside animationFrames.
SpriteFrame *AnimationFrameAt(const Animation *animation, int32_t frame);

// Hitbox record of the entity's current animation frame; an all-zero record when the entity's type,
// animation or frame lies outside the loaded tables.
const Hitbox *AnimationHitbox(const Entity *entity);

// Rotation styles 2 and 3 of animation drawing.
int32_t SnapRotationTo64(int32_t rotation);   // style 2: a multiple of 64
int32_t StaticRotationStep(int32_t rotation); // style 3: the step number q

// Runs one function that is neither control flow nor arithmetic (script_opcodes.h has those) on the
// decoded operands in scriptEng.operands.
void RunScriptFunction(int32_t opcode, uint8_t event);

// Presentation functions with logic of their own; op points at the decoded operands.
void ScriptDrawDigits(const int32_t *op);
void ScriptDrawTitleText(const int32_t *op);
void ScriptDrawFrameFX(int32_t frame, int32_t effect, int32_t x, int32_t y);
void ScriptDrawFrame(int32_t frame, int32_t x, int32_t y);
// The screen pixel of a 16.16 world position under a scroll offset; wraps as script arithmetic does.
int32_t ScriptScreenPos(int32_t worldPos, int32_t scroll);
