// Script engine: the entity array and object types, the shared code and jump-table arrays that bytecode
// files append to, the name registries and native functions, the interpreter with its register file and
// three stacks, object processing into draw lists and type groups, and animation files.
// Positions and speeds are 16.16 fixed point; surface angles 256 per turn, rotations 512 per turn.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum {
    ENTITY_COUNT = 1184,
    TEMP_ENTITY_START = 1056, // 1056-1183 are temporary entities
    OBJECT_TYPE_COUNT = 256,
    TYPE_GROUP_COUNT = 260,
    DRAW_LAYER_COUNT = 7,
    SPRITE_FRAME_COUNT = 4096,
    SCRIPTDATA_COUNT = 0x40000,
    JUMPTABLE_COUNT = 0x4000,
    FUNCTION_COUNT = 512,
    NATIVEFUNCTION_COUNT = 16,
    GLOBALVAR_COUNT = 256,
    GLOBALVAR_NAME_SIZE = 32,
    NAME_SIZE = 16,           // type and sound-effect names
    SCRIPT_STACK_SIZE = 1024, // slots of each interpreter stack
    SCRIPT_TEXT_SIZE = 256,
    OPCODE_COUNT = 136,
    VARIABLE_COUNT = 241,
    ANIFILE_COUNT = 256,
    ANIMATION_COUNT = 1024,
    ANIFRAME_COUNT = 4096,
    HITBOX_COUNT = 32
};

enum ObjectPriority {
    PRIORITY_BOUNDS = 0,
    PRIORITY_ALWAYS = 1,
    PRIORITY_ALWAYS_PAUSED = 2,
    PRIORITY_XBOUNDS = 3,
    PRIORITY_XBOUNDS_DESTROY = 4,
    PRIORITY_INACTIVE = 5,
    PRIORITY_BOUNDS_SMALL = 6,
    PRIORITY_ALWAYS_SMALL = 7
};

enum ScriptEvent {
    EVENT_MAIN = 0,
    EVENT_DRAW = 1,
    EVENT_SETUP = 2
};

// ---- records ----

struct Entity {
    int32_t xPos;
    int32_t yPos;
    int32_t xVel;
    int32_t yVel;
    int32_t speed;
    int32_t values[48];
    int32_t state;
    int32_t angle;    // 256 per turn
    int32_t scale;    // 512 = 100 %
    int32_t rotation; // 512 per turn
    int32_t alpha;
    int32_t animationTimer;
    int32_t animationSpeed;
    int32_t lookPosX;
    int32_t lookPosY;
    uint16_t groupID;
    uint8_t type;
    uint8_t propertyValue;
    uint8_t priority;
    uint8_t drawOrder;
    uint8_t direction;
    uint8_t inkEffect;
    uint8_t animation;
    uint8_t prevAnimation;
    uint8_t frame;
    uint8_t collisionMode;
    uint8_t collisionPlane;
    int8_t controlMode;
    uint8_t controlLock;
    uint8_t pushing;
    uint8_t visible;
    uint8_t tileCollisionsOn;
    uint8_t objectInteractions;
    uint8_t gravity;
    uint8_t left;
    uint8_t right;
    uint8_t up;
    uint8_t down;
    uint8_t jumpPress;
    uint8_t jumpHold;
    uint8_t trackScroll;
    uint8_t floorSensors[3];
};

// A sheet rectangle with pivot; animation frames also name their sheet and hitbox.
struct SpriteFrame {
    int32_t sprX;
    int32_t sprY;
    int32_t width;
    int32_t height;
    int32_t pivotX;
    int32_t pivotY;
    uint8_t sheet;
    uint8_t hitbox;
};

struct Hitbox {
    int8_t left[8];
    int8_t top[8];
    int8_t right[8];
    int8_t bottom[8];
};

struct Animation {
    char name[NAME_SIZE];
    uint8_t frameCount;
    uint8_t speed;
    uint8_t loopPoint;
    uint8_t rotationStyle; // 0 none, 1 full, 2 45-degree steps, 3 static rotated frames
    SpriteFrame *frames;
};

struct AnimationFile {
    char name[32];
    int32_t animationCount;
    Animation *animations;
    Hitbox *hitboxes;
};

struct ObjectScript {
    int32_t frameCount;
    uint8_t spriteSheet;
    int32_t *mainScript;
    int32_t *drawScript;
    int32_t *startupScript;
    int32_t *mainJumpTable;
    int32_t *drawJumpTable;
    int32_t *startupJumpTable;
    SpriteFrame *frames;
    AnimationFile *animationFile;
};

struct FunctionScript {
    int32_t *script;
    int32_t *jumpTable;
};

struct DrawList {
    uint16_t entityRefs[ENTITY_COUNT];
    int32_t listSize;
};

struct TypeGroup {
    uint16_t entityRefs[ENTITY_COUNT];
    int32_t listSize;
};

// The interpreter's register file.
struct ScriptEngine {
    int32_t operands[16];
    int32_t tempValue[8];
    int32_t arrayPosition[9]; // register 8 is the temporary-object cursor
    int32_t checkResult;
    int32_t scratch;
};

typedef void (*ScriptNativeFunction)(int32_t *params);

// ---- globals ----

// Entities and per-type records; entities are reset at every stage start.
extern Entity objectEntityList[ENTITY_COUNT];
extern ObjectScript objectScriptList[OBJECT_TYPE_COUNT];
extern SpriteFrame scriptFrames[SPRITE_FRAME_COUNT];
extern int32_t scriptFramesNo;
extern DrawList objectDrawOrderList[DRAW_LAYER_COUNT];
extern TypeGroup objectTypeGroupList[TYPE_GROUP_COUNT];
extern uint8_t processObjectFlag[ENTITY_COUNT];
extern int32_t objectEntityPos;

// Code and registries; cleared when a new stage folder is entered.
extern int32_t scriptData[SCRIPTDATA_COUNT];
extern int32_t scriptDataPos;
extern int32_t jumpTableData[JUMPTABLE_COUNT];
extern int32_t jumpTableDataPos;
extern FunctionScript functionScriptList[FUNCTION_COUNT];
extern char typeNames[OBJECT_TYPE_COUNT][NAME_SIZE];
extern char sfxNames[256][NAME_SIZE];

// Named globals from the game configuration; reset by every LoadGameConfig.
extern char globalVariableNames[GLOBALVAR_COUNT][GLOBALVAR_NAME_SIZE];
extern int32_t globalVariables[GLOBALVAR_COUNT];
extern uint8_t NO_GLOBALVARIABLES;

// Native functions; live for the whole run.
extern ScriptNativeFunction nativeFunction[NATIVEFUNCTION_COUNT];
extern int32_t nativeFunctionCount;

// Interpreter state; persists across calls.
extern ScriptEngine scriptEng;
extern char scriptText[SCRIPT_TEXT_SIZE];
extern int32_t jumpTableStack[SCRIPT_STACK_SIZE];
extern int32_t jumpTableStackPos;
extern int32_t functionStack[SCRIPT_STACK_SIZE];
extern int32_t functionStackPos;
extern int32_t foreachStack[SCRIPT_STACK_SIZE];
extern int32_t foreachStackPos;
extern const uint8_t scriptOpcodeSizes[OPCODE_COUNT];

// Animation data; per stage.
extern AnimationFile animationFile[ANIFILE_COUNT];
extern Animation animationList[ANIMATION_COUNT];
extern SpriteFrame animationFrames[ANIFRAME_COUNT];
extern Hitbox collisionBoxList[HITBOX_COUNT];
extern int32_t animationFileNo;
extern int32_t animationListNo;
extern int32_t animationFramesNo;
extern int32_t collisionBoxNo;

// ---- procedures ----

// Bytecode and registries.
void LoadByteCodeFile(int32_t list, int32_t firstSlot); // a missing file changes nothing
void ClearScriptData();
void SetObjectTypeName(const char *text, int32_t type);
void SetSfxName(const char *text, int32_t index);
void SetGlobalVariableByName(const char *name, int32_t value);
int32_t GetGlobalVariableByName(const char *name); // 0 if absent
int32_t GetGlobalVariableID(const char *name);     // 0 if absent
void AddNativeFunction(const char *name, ScriptNativeFunction function);
void ResetEntity(Entity *entity); // clears it and gives it the defaults

// Interpreter.
void ProcessScript(int32_t *code, int32_t *jumpTable, uint8_t event);

// Object processing.
void ProcessObjects();
void ProcessFrozenObjects();
void ProcessPausedObjects();
void ProcessStartupScripts();
void DrawObjectList(int32_t layer);

// Animation files.
AnimationFile *AddAnimationFile(const char *name);
void LoadAnimationFile(const char *path);
AnimationFile *GetDefaultAnimationRef();
void ClearAnimationData();
void ProcessObjectAnimation(Animation *animations, Entity *entity);
void DrawObjectAnimation(Animation *animations, Entity *entity, int32_t x, int32_t y);
