// Script engine: the entity array and object types, the shared code and jump-table arrays that bytecode
// files append to, the name registries and native functions, the interpreter with its register file and
// three stacks, object processing into draw lists and type groups, and animation files.
// Positions and speeds are 16.16 fixed point; surface angles 256 per turn, rotations 512 per turn.
//
// Design. Code positions inside the interpreter are word indices into scriptData, never raw pointers,
// so every fetch, jump target and jump-table read is one unsigned compare against the array size; a
// malformed file that points anywhere else ends the running event instead of reading outside. Event
// and function entries stay pointers into the shared arrays (the loader only ever makes valid ones).
// Operands are decoded into scriptEng.operands; for the storing functions the decoded variable
// references are walked again in operand order and written back, recomputing their indices exactly as
// a second pass over the instruction would. Every index a script supplies (entity, array element, draw
// list, layer, group, frame, table word) is checked where it is used: reads leave the operand as it
// was, stores and calls are ignored. The engine allocates nothing; all state below is static.
// For speed the interpreter keeps every instruction it has run decoded by code position (static
// tables in script_interpreter.cpp): the loaders and ClearScriptData empty it, and the scripts' own
// stores into code words do too when they hit decoded code. Code written into scriptData by any
// other means must be loaded through LoadByteCodeData or followed by ClearScriptData.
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
    NAME_SIZE = 16, // type and sound-effect names
    SFX_NAME_COUNT = 256,
    SCRIPT_STACK_SIZE = 1024, // slots of each interpreter stack
    SCRIPT_TEXT_SIZE = 256,
    OPCODE_COUNT = 136,
    VARIABLE_COUNT = 241,
    ANIFILE_COUNT = 256,
    ANIFILE_NAME_SIZE = 32,
    ANIMATION_COUNT = 1024,
    ANIFRAME_COUNT = 4096,
    HITBOX_COUNT = 32,
    // Line maps of the loaded bytecode (what the error screen and the log name a script's stop by):
    // about 200 KB. A map with more files or entries keeps the first ones; longer paths are cut.
    LINEMAP_FILE_COUNT = 64,
    LINEMAP_PATH_SIZE = 96, // characters of a source path, terminator included
    LINEMAP_ENTRY_COUNT = 16384,
    SCRIPT_EVENT_BUDGET_DEFAULT = 1000000 // steps of scriptEventBudget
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

enum ScriptEvent { EVENT_MAIN = 0, EVENT_DRAW = 1, EVENT_SETUP = 2 };

// Operand type words of the instruction encoding.
enum ScriptOperandType { SCRIPTOPERAND_VARIABLE = 1, SCRIPTOPERAND_CONSTANT = 2, SCRIPTOPERAND_STRING = 3 };

// Opcode numbers of the bytecode; scriptOpcodeSizes and the interpreter's switch grow with it.
enum ScriptOpcode {
    OP_END = 0,
    OP_SET = 1,
    OP_ADD = 2,
    OP_SUB = 3,
    OP_INC = 4,
    OP_DEC = 5,
    OP_MUL = 6,
    OP_DIV = 7,
    OP_SHIFTRIGHT = 8,
    OP_SHIFTLEFT = 9,
    OP_AND = 10,
    OP_OR = 11,
    OP_XOR = 12,
    OP_MOD = 13,
    OP_NEGATE = 14,
    OP_CHECKEQUAL = 15,
    OP_CHECKGREATER = 16,
    OP_CHECKLOWER = 17,
    OP_CHECKNOTEQUAL = 18,
    OP_IFEQUAL = 19,
    OP_IFGREATER = 20,
    OP_IFGREATEROREQUAL = 21,
    OP_IFLOWER = 22,
    OP_IFLOWEROREQUAL = 23,
    OP_IFNOTEQUAL = 24,
    OP_ELSE = 25,
    OP_ENDIF = 26,
    OP_WHILEEQUAL = 27,
    OP_WHILEGREATER = 28,
    OP_WHILEGREATEROREQUAL = 29,
    OP_WHILELOWER = 30,
    OP_WHILELOWEROREQUAL = 31,
    OP_WHILENOTEQUAL = 32,
    OP_LOOP = 33,
    OP_FOREACHINGROUP = 34,
    OP_FOREACHOFTYPE = 35,
    OP_NEXT = 36,
    OP_SWITCH = 37,
    OP_BREAK = 38,
    OP_ENDSWITCH = 39,
    OP_RANDOM = 40,
    OP_SIN512 = 41,
    OP_COS512 = 42,
    OP_SIN256 = 43,
    OP_COS256 = 44,
    OP_ARCTAN = 45,
    OP_LERP = 46,
    OP_LERPXY = 47,
    OP_LOADSHEET = 48,
    OP_UNLOADSHEET = 49,
    OP_DRAWFRAME = 50,
    OP_DRAWFRAMEAT = 51,
    OP_DRAWFRAMESCREEN = 52,
    OP_FILLTINTRECT = 53,
    OP_DRAWDIGITS = 54,
    OP_DRAWTITLETEXT = 55,
    OP_DRAWMENULIST = 56,
    OP_ADDFRAME = 57,
    OP_EDITFRAME = 58,
    OP_LOADPALETTEFILE = 59,
    OP_ROTATEPALETTERANGE = 60,
    OP_SETSCREENFADE = 61,
    OP_SETPALETTEBANK = 62,
    OP_SETPALETTEFADE = 63,
    OP_SETPALETTECOLOUR = 64,
    OP_GETPALETTECOLOUR = 65,
    OP_COPYPALETTERANGE = 66,
    OP_CLEARSCREENCOLOUR = 67,
    OP_DRAWFRAMEFX = 68,
    OP_DRAWFRAMESCREENFX = 69,
    OP_ATTACHANIMATION = 70,
    OP_SETUPMENULIST = 71,
    OP_ADDMENULINE = 72,
    OP_EDITMENULINE = 73,
    OP_RESTARTSTAGE = 74,
    OP_FILLRECT = 75,
    OP_RESETENTITY = 76,
    OP_BOXCOLLIDE = 77,
    OP_CREATETEMPENTITY = 78,
    OP_PLAYERTILECOLLISION = 79,
    OP_PLAYERINPUT = 80,
    OP_STEPANIMATION = 81,
    OP_DRAWANIMATIONFRAME = 82,
    OP_SETMUSICSLOT = 83,
    OP_PLAYMUSICSLOT = 84,
    OP_STOPMUSICPLAYBACK = 85,
    OP_PAUSEALLSOUND = 86,
    OP_RESUMEALLSOUND = 87,
    OP_SWAPMUSICSLOT = 88,
    OP_PLAYSOUND = 89,
    OP_STOPSOUND = 90,
    OP_SETSOUNDATTRIBUTES = 91,
    OP_ENTITYTILECOLLISION = 92,
    OP_ENTITYTILEGRIP = 93,
    OP_NOT = 94,
    OP_RENDER3DSCENE = 95,
    OP_MATRIXIDENTITY = 96,
    OP_MATRIXMULTIPLY = 97,
    OP_MATRIXTRANSLATE = 98,
    OP_MATRIXSCALE = 99,
    OP_MATRIXROTATEX = 100,
    OP_MATRIXROTATEY = 101,
    OP_MATRIXROTATEZ = 102,
    OP_MATRIXROTATEXYZ = 103,
    OP_MATRIXTRANSFORMVERTICES = 104,
    OP_CALLFUNCTION = 105,
    OP_RETURN = 106,
    OP_SETLAYERDEFORM = 107,
    OP_FINDTOUCHINRECT = 108,
    OP_GETLAYOUTTILE = 109,
    OP_SETLAYOUTTILE = 110,
    OP_GETBIT = 111,
    OP_SETBIT = 112,
    OP_CLEARDRAWLIST = 113,
    OP_APPENDDRAWLIST = 114,
    OP_GETDRAWLISTENTRY = 115,
    OP_SETDRAWLISTENTRY = 116,
    OP_GETTILEPROPERTY = 117,
    OP_SETTILEPROPERTY = 118,
    OP_COPYTILE = 119,
    OP_FINDANIMATION = 120,
    OP_LOADSAVEDATA = 121,
    OP_STORESAVEDATA = 122,
    OP_OPENFONT = 123,
    OP_LOADMENUTEXT = 124,
    OP_DRAWMENUBITMAPTEXT = 125,
    OP_GETMENUINFO = 126,
    OP_ADDVERSIONLINE = 127,
    OP_READTABLE = 128,
    OP_WRITETABLE = 129,
    OP_ISSTAGEFOLDER = 130,
    OP_ABS = 131,
    OP_CALLNATIVE = 132,
    OP_CALLNATIVESTORE2 = 133,
    OP_CALLNATIVESTORE4 = 134,
    OP_SETOBJECTBORDERS = 135,
    OP_COUNT // must equal OPCODE_COUNT
};

// Variable ids of a variable reference; the read and store switches grow with it.
enum ScriptVariable {
    VAR_TEMPVALUE0 = 0,
    VAR_TEMPVALUE1 = 1,
    VAR_TEMPVALUE2 = 2,
    VAR_TEMPVALUE3 = 3,
    VAR_TEMPVALUE4 = 4,
    VAR_TEMPVALUE5 = 5,
    VAR_TEMPVALUE6 = 6,
    VAR_TEMPVALUE7 = 7,
    VAR_CHECKRESULT = 8,
    VAR_ARRAYPOS0 = 9,
    VAR_ARRAYPOS1 = 10,
    VAR_ARRAYPOS2 = 11,
    VAR_ARRAYPOS3 = 12,
    VAR_ARRAYPOS4 = 13,
    VAR_ARRAYPOS5 = 14,
    VAR_ARRAYPOS6 = 15,
    VAR_ARRAYPOS7 = 16,
    VAR_GLOBAL = 17,
    VAR_SCRIPTWORD = 18,
    VAR_OBJECT_ENTITYNO = 19,
    VAR_OBJECT_GROUPID = 20,
    VAR_OBJECT_TYPE = 21,
    VAR_OBJECT_PROPERTYVALUE = 22,
    VAR_OBJECT_XPOS = 23,
    VAR_OBJECT_YPOS = 24,
    VAR_OBJECT_IXPOS = 25,
    VAR_OBJECT_IYPOS = 26,
    VAR_OBJECT_XVELOCITY = 27,
    VAR_OBJECT_YVELOCITY = 28,
    VAR_OBJECT_SPEED = 29,
    VAR_OBJECT_STATE = 30,
    VAR_OBJECT_ROTATION = 31,
    VAR_OBJECT_SCALE = 32,
    VAR_OBJECT_PRIORITY = 33,
    VAR_OBJECT_DRAWORDER = 34,
    VAR_OBJECT_DIRECTION = 35,
    VAR_OBJECT_INKEFFECT = 36,
    VAR_OBJECT_ALPHA = 37,
    VAR_OBJECT_FRAME = 38,
    VAR_OBJECT_ANIMATION = 39,
    VAR_OBJECT_PREVANIMATION = 40,
    VAR_OBJECT_ANIMATIONSPEED = 41,
    VAR_OBJECT_ANIMATIONTIMER = 42,
    VAR_OBJECT_ANGLE = 43,
    VAR_OBJECT_LOOKPOSX = 44,
    VAR_OBJECT_LOOKPOSY = 45,
    VAR_OBJECT_COLLISIONMODE = 46,
    VAR_OBJECT_COLLISIONPLANE = 47,
    VAR_OBJECT_CONTROLMODE = 48,
    VAR_OBJECT_CONTROLLOCK = 49,
    VAR_OBJECT_PUSHING = 50,
    VAR_OBJECT_VISIBLE = 51,
    VAR_OBJECT_TILECOLLISIONS = 52,
    VAR_OBJECT_OBJECTINTERACTIONS = 53,
    VAR_OBJECT_GRAVITY = 54,
    VAR_OBJECT_UP = 55,
    VAR_OBJECT_DOWN = 56,
    VAR_OBJECT_LEFT = 57,
    VAR_OBJECT_RIGHT = 58,
    VAR_OBJECT_JUMPPRESS = 59,
    VAR_OBJECT_JUMPHOLD = 60,
    VAR_OBJECT_TRACKSCROLL = 61,
    VAR_OBJECT_FLOORSENSORL = 62,
    VAR_OBJECT_FLOORSENSORC = 63,
    VAR_OBJECT_FLOORSENSORR = 64,
    VAR_OBJECT_HITBOXLEFT = 65,
    VAR_OBJECT_HITBOXTOP = 66,
    VAR_OBJECT_HITBOXRIGHT = 67,
    VAR_OBJECT_HITBOXBOTTOM = 68,
    VAR_OBJECT_OUTOFBOUNDS = 69,
    VAR_OBJECT_SPRITESHEET = 70,
    VAR_OBJECT_VALUE0 = 71,
    VAR_OBJECT_VALUE1 = 72,
    VAR_OBJECT_VALUE2 = 73,
    VAR_OBJECT_VALUE3 = 74,
    VAR_OBJECT_VALUE4 = 75,
    VAR_OBJECT_VALUE5 = 76,
    VAR_OBJECT_VALUE6 = 77,
    VAR_OBJECT_VALUE7 = 78,
    VAR_OBJECT_VALUE8 = 79,
    VAR_OBJECT_VALUE9 = 80,
    VAR_OBJECT_VALUE10 = 81,
    VAR_OBJECT_VALUE11 = 82,
    VAR_OBJECT_VALUE12 = 83,
    VAR_OBJECT_VALUE13 = 84,
    VAR_OBJECT_VALUE14 = 85,
    VAR_OBJECT_VALUE15 = 86,
    VAR_OBJECT_VALUE16 = 87,
    VAR_OBJECT_VALUE17 = 88,
    VAR_OBJECT_VALUE18 = 89,
    VAR_OBJECT_VALUE19 = 90,
    VAR_OBJECT_VALUE20 = 91,
    VAR_OBJECT_VALUE21 = 92,
    VAR_OBJECT_VALUE22 = 93,
    VAR_OBJECT_VALUE23 = 94,
    VAR_OBJECT_VALUE24 = 95,
    VAR_OBJECT_VALUE25 = 96,
    VAR_OBJECT_VALUE26 = 97,
    VAR_OBJECT_VALUE27 = 98,
    VAR_OBJECT_VALUE28 = 99,
    VAR_OBJECT_VALUE29 = 100,
    VAR_OBJECT_VALUE30 = 101,
    VAR_OBJECT_VALUE31 = 102,
    VAR_OBJECT_VALUE32 = 103,
    VAR_OBJECT_VALUE33 = 104,
    VAR_OBJECT_VALUE34 = 105,
    VAR_OBJECT_VALUE35 = 106,
    VAR_OBJECT_VALUE36 = 107,
    VAR_OBJECT_VALUE37 = 108,
    VAR_OBJECT_VALUE38 = 109,
    VAR_OBJECT_VALUE39 = 110,
    VAR_OBJECT_VALUE40 = 111,
    VAR_OBJECT_VALUE41 = 112,
    VAR_OBJECT_VALUE42 = 113,
    VAR_OBJECT_VALUE43 = 114,
    VAR_OBJECT_VALUE44 = 115,
    VAR_OBJECT_VALUE45 = 116,
    VAR_OBJECT_VALUE46 = 117,
    VAR_OBJECT_VALUE47 = 118,
    VAR_STAGE_STATE = 119,
    VAR_STAGE_ACTIVELIST = 120,
    VAR_STAGE_LISTPOS = 121,
    VAR_STAGE_TIMEENABLED = 122,
    VAR_STAGE_MILLISECONDS = 123,
    VAR_STAGE_SECONDS = 124,
    VAR_STAGE_MINUTES = 125,
    VAR_STAGE_ACTNO = 126,
    VAR_STAGE_PAUSEENABLED = 127,
    VAR_STAGE_LISTSIZE = 128,
    VAR_STAGE_NEWXBOUNDARY1 = 129,
    VAR_STAGE_NEWXBOUNDARY2 = 130,
    VAR_STAGE_NEWYBOUNDARY1 = 131,
    VAR_STAGE_NEWYBOUNDARY2 = 132,
    VAR_STAGE_CURXBOUNDARY1 = 133,
    VAR_STAGE_CURXBOUNDARY2 = 134,
    VAR_STAGE_CURYBOUNDARY1 = 135,
    VAR_STAGE_CURYBOUNDARY2 = 136,
    VAR_STAGE_DEFORMATIONDATA0 = 137,
    VAR_STAGE_DEFORMATIONDATA1 = 138,
    VAR_STAGE_DEFORMATIONDATA2 = 139,
    VAR_STAGE_DEFORMATIONDATA3 = 140,
    VAR_STAGE_WATERLEVEL = 141,
    VAR_STAGE_ACTIVELAYER = 142,
    VAR_STAGE_MIDPOINT = 143,
    VAR_STAGE_PLAYERLISTPOS = 144,
    VAR_STAGE_DEBUGMODE = 145,
    VAR_STAGE_ENTITYPOS = 146,
    VAR_CAMERA_ENABLED = 147,
    VAR_CAMERA_TARGET = 148,
    VAR_CAMERA_STYLE = 149,
    VAR_CAMERA_XPOS = 150,
    VAR_CAMERA_YPOS = 151,
    VAR_DRAWLIST_SIZE = 152,
    VAR_SCREEN_CENTERX = 153,
    VAR_SCREEN_CENTERY = 154,
    VAR_SCREEN_XSIZE = 155,
    VAR_SCREEN_YSIZE = 156,
    VAR_SCREEN_XOFFSET = 157,
    VAR_SCREEN_YOFFSET = 158,
    VAR_SCREEN_SHAKEX = 159,
    VAR_SCREEN_SHAKEY = 160,
    VAR_SCREEN_ADJUSTCAMERAY = 161,
    VAR_TOUCH_DOWN = 162,
    VAR_TOUCH_X = 163,
    VAR_TOUCH_Y = 164,
    VAR_MUSIC_VOLUME = 165,
    VAR_MUSIC_CURRENTTRACK = 166,
    VAR_MUSIC_RESERVED = 167,
    VAR_KEYDOWN_UP = 168,
    VAR_KEYDOWN_DOWN = 169,
    VAR_KEYDOWN_LEFT = 170,
    VAR_KEYDOWN_RIGHT = 171,
    VAR_KEYDOWN_BUTTONA = 172,
    VAR_KEYDOWN_BUTTONB = 173,
    VAR_KEYDOWN_BUTTONC = 174,
    VAR_KEYDOWN_BUTTONA2 = 175,
    VAR_KEYDOWN_BUTTONB2 = 176,
    VAR_KEYDOWN_BUTTONC2 = 177,
    VAR_KEYDOWN_BUTTONA3 = 178,
    VAR_KEYDOWN_BUTTONB3 = 179,
    VAR_KEYDOWN_START2 = 180,
    VAR_KEYDOWN_START = 181,
    VAR_KEYPRESS_UP = 182,
    VAR_KEYPRESS_DOWN = 183,
    VAR_KEYPRESS_LEFT = 184,
    VAR_KEYPRESS_RIGHT = 185,
    VAR_KEYPRESS_BUTTONA = 186,
    VAR_KEYPRESS_BUTTONB = 187,
    VAR_KEYPRESS_BUTTONC = 188,
    VAR_KEYPRESS_BUTTONA2 = 189,
    VAR_KEYPRESS_BUTTONB2 = 190,
    VAR_KEYPRESS_BUTTONC2 = 191,
    VAR_KEYPRESS_BUTTONA3 = 192,
    VAR_KEYPRESS_BUTTONB3 = 193,
    VAR_KEYPRESS_START2 = 194,
    VAR_KEYPRESS_START = 195,
    VAR_TEXTMENU0_SELECTION = 196,
    VAR_TEXTMENU1_SELECTION = 197,
    VAR_TILELAYER_XSIZE = 198,
    VAR_TILELAYER_YSIZE = 199,
    VAR_TILELAYER_TYPE = 200,
    VAR_TILELAYER_ANGLE = 201,
    VAR_TILELAYER_XPOS = 202,
    VAR_TILELAYER_YPOS = 203,
    VAR_TILELAYER_ZPOS = 204,
    VAR_TILELAYER_PARALLAXFACTOR = 205,
    VAR_TILELAYER_SCROLLSPEED = 206,
    VAR_TILELAYER_SCROLLPOS = 207,
    VAR_TILELAYER_DEFORMATIONOFFSET = 208,
    VAR_TILELAYER_DEFORMATIONOFFSETW = 209,
    VAR_HPARALLAX_PARALLAXFACTOR = 210,
    VAR_HPARALLAX_SCROLLSPEED = 211,
    VAR_HPARALLAX_SCROLLPOS = 212,
    VAR_VPARALLAX_PARALLAXFACTOR = 213,
    VAR_VPARALLAX_SCROLLSPEED = 214,
    VAR_VPARALLAX_SCROLLPOS = 215,
    VAR_SCENE3D_VERTEXCOUNT = 216,
    VAR_SCENE3D_FACECOUNT = 217,
    VAR_SCENE3D_PROJECTIONX = 218,
    VAR_SCENE3D_PROJECTIONY = 219,
    VAR_VERTEXBUFFER_X = 220,
    VAR_VERTEXBUFFER_Y = 221,
    VAR_VERTEXBUFFER_Z = 222,
    VAR_VERTEXBUFFER_U = 223,
    VAR_VERTEXBUFFER_V = 224,
    VAR_FACEBUFFER_A = 225,
    VAR_FACEBUFFER_B = 226,
    VAR_FACEBUFFER_C = 227,
    VAR_FACEBUFFER_D = 228,
    VAR_FACEBUFFER_FLAG = 229,
    VAR_FACEBUFFER_COLOR = 230,
    VAR_SAVERAM = 231,
    VAR_ENGINE_STATE = 232,
    VAR_ENGINE_MESSAGE = 233,
    VAR_ENGINE_LANGUAGE = 234,
    VAR_ENGINE_ONLINEACTIVE = 235,
    VAR_ENGINE_SFXVOLUME = 236,
    VAR_ENGINE_BGMVOLUME = 237,
    VAR_ENGINE_PLATFORMID = 238,
    VAR_ENGINE_RESERVED = 239,
    VAR_ENGINE_HAPTICSENABLED = 240,
    VAR_COUNT // must equal VARIABLE_COUNT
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
    char name[ANIFILE_NAME_SIZE];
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

// The engine is built with hidden visibility; saying so here as well lets every file reach these
// tables directly instead of through the global offset table (the interpreter's loop reads them on
// every instruction).
#pragma GCC visibility push(hidden)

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
extern char sfxNames[SFX_NAME_COUNT][NAME_SIZE];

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
// 1 for the functions whose variable operands are written back after they ran (the script compiler's
// list of storing functions must agree).
extern const uint8_t (&scriptOpcodeStores)[OPCODE_COUNT];
// Work limit for tools that run untrusted bytecode (the fuzz target): -1, the engine's value, means
// none; 0 or more is the number of steps (see scriptEventBudget) and event starts left across events,
// and at 0 every event ends at once. Running out of it ends the event silently.
extern int32_t scriptBudget;
// Steps one event run may take before it stops with "runs without end" (the error screen and the
// log name it); 0: no budget. A step is a jump back: every jump, call or return to an instruction at
// or before the one that jumps, which every endless run must make. The hook above counts the same
// steps across events.
extern int32_t scriptEventBudget;

// Animation data; per stage.
extern AnimationFile animationFile[ANIFILE_COUNT];
extern Animation animationList[ANIMATION_COUNT];
extern SpriteFrame animationFrames[ANIFRAME_COUNT];
extern Hitbox collisionBoxList[HITBOX_COUNT];
extern int32_t animationFileNo;
extern int32_t animationListNo;
extern int32_t animationFramesNo;
extern int32_t collisionBoxNo;

#pragma GCC visibility pop

// ---- procedures ----

// Bytecode and registries.
void LoadByteCodeFile(int32_t list, int32_t firstSlot); // a missing file changes nothing
// The same reading from memory; stops where the bytes end.
void LoadByteCodeData(const uint8_t *data, int32_t size, int32_t firstSlot);
void ClearScriptData();
void SetObjectTypeName(const char *text, int32_t type); // type outside 0-255: ignored
// SetSfxName, ClearGlobalVariables and AddGlobalVariable, the setters the game configuration fills
// the registries with, are declared in engine/io/io.h beside LoadGameConfig, their caller.
void SetGlobalVariableByName(const char *name, int32_t value);
int32_t GetGlobalVariableByName(const char *name);                       // 0 if absent
int32_t GetGlobalVariableID(const char *name);                           // 0 if absent
void AddNativeFunction(const char *name, ScriptNativeFunction function); // ignored when 16 exist
void ResetEntity(Entity *entity); // clears it and gives it the defaults

// Interpreter.
void ProcessScript(int32_t *code, int32_t *jumpTable, uint8_t event); // returns at once off the arrays
// Sets scriptEventBudget from the environment variable QUILL_SCRIPT_BUDGET (steps per event, 0 none);
// an absent or malformed value keeps the default.
void ReadScriptBudgetSetting();

// Line maps: for "Bytecode/<Name>.bin" the pack may hold "Bytecode/<Name>.lines", which names the
// source file and line of every code position; LoadByteCodeFile reads it right after the code, and
// ClearScriptData empties them. The same reading from memory, for the code words [codeStart,
// codeEnd) that the bytecode just loaded there; a malformed map changes nothing and returns false.
bool LoadScriptLineMapData(const uint8_t *data, int32_t size, int32_t codeStart, int32_t codeEnd);
// The source path and line of code word `position`; false when no map knows it.
bool FindScriptLine(int32_t position, const char **path, int32_t *line);

// The native function "Print" (registered at start-up as function 1): logs the running object's type
// name with a text and up to three values; see script_debug.cpp for the operands.
void ScriptPrint(int32_t *params);

// Object processing.
void ProcessObjects();
void ProcessFrozenObjects();
void ProcessPausedObjects();
void ProcessStartupScripts();
void DrawObjectList(int32_t layer); // layer outside 0-6: nothing

// Animation files.
AnimationFile *AddAnimationFile(const char *name); // the default record when all 256 are in use
void LoadAnimationFile(const char *path);
AnimationFile *GetDefaultAnimationRef();
void ClearAnimationData();
void ProcessObjectAnimation(Animation *animations, Entity *entity);
void DrawObjectAnimation(Animation *animations, Entity *entity, int32_t x, int32_t y);
