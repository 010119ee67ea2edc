// Fuzz target: any bytes loaded as a bytecode file for types 1 onwards, then start-up scripts, a few
// frames of object processing with every draw list drawn, the paused and frozen passes, and every
// event of every type run once directly, on a small stage of 16 placed entities. Each of those steps
// may take a limited number of steps, so endless loops and long runs of full-screen drawing
// end quickly; every other step of the program is the engine's own.
#include "engine/audio/audio.h"
#include "engine/collision/collision.h"
#include "engine/io/io.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"

#include <cstring>

namespace {

// Steps (jumps back) per pass: enough for the seeds' loops, few enough that the slowest drawing and
// sorting functions, repeated in a loop body, stay well inside a second.
const int32_t BUDGET = 64;
const int32_t FRAMES = 2;
const int32_t PLACED = 16;

bool SetUpOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    SetScreenRenderSize(64, 64); // a narrow frame keeps full-screen fills cheap
    InitAudioThreadLock();
    saveFileName[0] = 0; // nothing may write a save file
    return true;
}

void SetUpStage() {
    for (Entity &e : objectEntityList) ResetEntity(&e);
    memset(processObjectFlag, 0, sizeof(processObjectFlag));
    scriptEng = ScriptEngine{};
    objectEntityPos = 0;
    xScrollOffset = yScrollOffset = 0;
    TileLayer &fg = stageLayouts[0];
    fg.widthInChunks = 4;
    fg.heightInChunks = 2;
    fg.layerKind = LAYER_HSCROLL;
    for (int32_t i = 0; i < 8; ++i) fg.chunkMap[(i / 4) * 256 + i % 4] = (uint16_t)(i + 1);
    for (int32_t i = 0; i < PLACED; ++i) {
        Entity &e = objectEntityList[32 + i];
        e.type = (uint8_t)(1 + i % 8);
        e.priority = (uint8_t)(i % 9);
        e.xPos = (i * 37 % 300 - 140) << 16;
        e.yPos = (i * 53 % 400 - 80) << 16;
        e.propertyValue = (uint8_t)i;
        e.drawOrder = (uint8_t)(i % 8);
        e.groupID = (uint16_t)(250 + i % 12);
    }
    objectEntityList[0].type = 1;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// What must hold after any script, however malformed.
void CheckInvariants() {
    Check(scriptDataPos >= 0 && scriptDataPos <= SCRIPTDATA_COUNT - 1);
    Check(scriptData[SCRIPTDATA_COUNT - 1] == 0);
    Check(jumpTableDataPos >= 0 && jumpTableDataPos <= JUMPTABLE_COUNT);
    Check(jumpTableStackPos >= 0 && jumpTableStackPos < SCRIPT_STACK_SIZE);
    Check(functionStackPos >= 0 && functionStackPos <= SCRIPT_STACK_SIZE);
    Check(foreachStackPos >= 0 && foreachStackPos < SCRIPT_STACK_SIZE);
    Check(scriptFramesNo >= 0 && scriptFramesNo <= SPRITE_FRAME_COUNT);
    Check(memchr(scriptText, 0, SCRIPT_TEXT_SIZE) != nullptr);
    for (const DrawList &l : objectDrawOrderList) Check(l.listSize >= 0 && l.listSize <= ENTITY_COUNT);
    for (const TypeGroup &g : objectTypeGroupList) Check(g.listSize >= 0 && g.listSize <= ENTITY_COUNT);
    Check(numVertices >= 0 && numVertices <= VERTEXBUFFER_SIZE);
    Check(numFaces >= 0 && numFaces <= FACEBUFFER_SIZE);
    Check(animationListNo <= ANIMATION_COUNT && animationFramesNo <= ANIFRAME_COUNT);
    Check(collisionBoxNo <= HITBOX_COUNT && animationFileNo <= ANIFILE_COUNT);
}

void RunEveryEvent() {
    scriptBudget = BUDGET;
    for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
        ObjectScript &s = objectScriptList[t];
        int32_t *events[3] = {s.mainScript, s.drawScript, s.startupScript};
        int32_t *tables[3] = {s.mainJumpTable, s.drawJumpTable, s.startupJumpTable};
        for (uint8_t event = 0; event < 3; ++event) {
            if (*events[event] == 0) continue;
            objectEntityList[40].type = (uint8_t)t;
            objectEntityPos = 40;
            ProcessScript(events[event], tables[event], event);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    ClearScriptData();
    SetUpStage();
    LoadByteCodeData(data, (int32_t)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), 1);
    CheckInvariants();

    scriptBudget = BUDGET;
    ProcessStartupScripts();
    CheckInvariants();
    for (int32_t frame = 0; frame < FRAMES; ++frame) {
        scriptBudget = BUDGET;
        ProcessObjects();
        CheckInvariants();
        scriptBudget = BUDGET;
        for (int32_t layer = 0; layer < DRAW_LAYER_COUNT; ++layer) DrawObjectList(layer);
        CheckInvariants();
    }
    scriptBudget = BUDGET;
    ProcessPausedObjects();
    scriptBudget = BUDGET;
    ProcessFrozenObjects();
    CheckInvariants();
    RunEveryEvent();
    CheckInvariants();
    scriptBudget = -1;
    return 0;
}
