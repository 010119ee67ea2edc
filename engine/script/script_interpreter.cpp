// The interpreter's reference path: instruction decoding, the store-back of variable operands and the
// control flow over the jump tables with the three stacks. The decoded-instruction cache that the loop
// normally runs from is in script_cache.cpp; both run each opcode through script_opcodes.h.
#include <string.h>

#include "engine/script/script_opcodes.h"

// Interpreter state; persists across calls (the stacks' positions restart with every event).
ScriptEngine scriptEng;
char scriptText[SCRIPT_TEXT_SIZE];
int32_t jumpTableStack[SCRIPT_STACK_SIZE];
int32_t jumpTableStackPos = 0;
int32_t functionStack[SCRIPT_STACK_SIZE];
int32_t functionStackPos = 0;
int32_t foreachStack[SCRIPT_STACK_SIZE];
int32_t foreachStackPos = 0;
int32_t scriptBudget = -1;

// Operand count per opcode; the script compiler emits exactly this many operands.
const uint8_t scriptOpcodeSizes[OPCODE_COUNT] = {
    0, 2, 2, 2, 1, 1, 2, 2, 2, 2,  2, 2, 2, 2, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0, 0, 3, 3, 3, 3, 3, 3, 0,
    3, 3, 0, 2, 0, 0, 2, 2, 2, 2,  2, 3, 4, 7, 1, 1, 1, 3, 3, 4, 7, 7, 3, 6, 7, 5, 4, 4, 3, 7, 3, 3, 5, 1,
    4, 4, 1, 4, 3, 4, 0, 8, 5, 11, 4, 0, 0, 0, 0, 3, 1, 0, 0, 0, 4, 2, 1, 3, 4, 4, 1, 0, 1, 2, 4, 4, 2, 2,
    2, 4, 3, 1, 0, 6, 4, 4, 4, 3,  3, 1, 2, 3, 3, 4, 4, 2, 2, 0, 0, 1, 3, 7, 5, 2, 3, 3, 1, 1, 1, 3, 5, 1,
};

static_assert((int)OP_COUNT == (int)OPCODE_COUNT, "every opcode needs a size");
static_assert((int)VAR_COUNT == (int)VARIABLE_COUNT, "every variable id needs a name");
// The functions whose variable operands are written back after they ran. The foreach functions store
// from inside, only when they enter the loop body, so the table's entry for them is not consulted.
namespace {

struct StoreTable {
    uint8_t stores[OPCODE_COUNT];
};

constexpr StoreTable MakeStoreTable() {
    StoreTable t = {};
    const int storing[] = {
        OP_SET,
        OP_ADD,
        OP_SUB,
        OP_INC,
        OP_DEC,
        OP_MUL,
        OP_DIV,
        OP_SHIFTRIGHT,
        OP_SHIFTLEFT,
        OP_AND,
        OP_OR,
        OP_XOR,
        OP_MOD,
        OP_NEGATE,
        OP_FOREACHINGROUP,
        OP_FOREACHOFTYPE,
        OP_RANDOM,
        OP_SIN512,
        OP_COS512,
        OP_SIN256,
        OP_COS256,
        OP_ARCTAN,
        OP_LERP,
        OP_LERPXY,
        OP_SETPALETTEFADE,
        OP_SETPALETTECOLOUR,
        OP_GETPALETTECOLOUR,
        OP_NOT,
        OP_GETLAYOUTTILE,
        OP_SETLAYOUTTILE,
        OP_GETBIT,
        OP_SETBIT,
        OP_GETDRAWLISTENTRY,
        OP_GETTILEPROPERTY,
        OP_SETTILEPROPERTY,
        OP_FINDANIMATION,
        OP_GETMENUINFO,
        OP_READTABLE,
        OP_ABS,
        OP_CALLNATIVESTORE2,
        OP_CALLNATIVESTORE4,
    };
    for (int op : storing) t.stores[op] = 1;
    return t;
}

constexpr StoreTable storeTable = MakeStoreTable();

} // namespace

const uint8_t (&scriptOpcodeStores)[OPCODE_COUNT] = storeTable.stores;

namespace {

// Text operand: length L, then floor(L / 4) + 1 words of four characters, the first in the top byte.
// Returns the position after it, or -1 when it runs past the code.
SCRIPT_COLD int32_t DecodeString(int32_t pos) {
    if ((uint32_t)pos >= (uint32_t)SCRIPTDATA_COUNT) return -1;
    int32_t length = scriptData[pos++];
    int64_t words = length > 0 ? length / 4 + 1 : 1;
    if (pos + words > SCRIPTDATA_COUNT) return -1;
    int32_t kept = length < 0 ? 0 : length < SCRIPT_TEXT_SIZE - 1 ? length : SCRIPT_TEXT_SIZE - 1;
    for (int32_t c = 0; c < kept; ++c)
        scriptText[c] = (char)(uint8_t)((uint32_t)scriptData[pos + (c >> 2)] >> (24 - 8 * (c & 3)));
    scriptText[kept] = 0;
    scriptEng.scratch = kept;
    return pos + (int32_t)words;
}

// Operand i with every word bounds-checked; returns the position after it, or -1.
SCRIPT_COLD int32_t DecodeOperandChecked(int32_t pos, int32_t i, OperandRef *ref) {
    ref->id = -1;
    auto fetch = [&pos](int32_t *word) {
        if ((uint32_t)pos >= (uint32_t)SCRIPTDATA_COUNT) return false;
        *word = scriptData[pos++];
        return true;
    };
    int32_t type;
    if (!fetch(&type)) return -1;
    switch (type) {
        case SCRIPTOPERAND_CONSTANT: return fetch(&scriptEng.operands[i]) ? pos : -1;
        case SCRIPTOPERAND_VARIABLE: {
            OperandRef r = {-1, 0, 0, 0};
            if (!fetch(&r.mode)) return -1;
            if (r.mode >= 1 && r.mode <= 3 && (!fetch(&r.indexKind) || !fetch(&r.indexValue))) return -1;
            if (!fetch(&r.id)) return -1;
            if ((uint32_t)r.id >= (uint32_t)VARIABLE_COUNT) return pos; // reads and stores nothing
            *ref = r;
            ReadVariable(r.id, ResolveIndex(r), &scriptEng.operands[i]);
            return pos;
        }
        case SCRIPTOPERAND_STRING: return DecodeString(pos);
        default: return -1;
    }
}

// Decodes the operands of an instruction whose first operand is at pos; returns the position after
// them, or -1. Far from the end of the code the words need no bounds checks; text operands are
// always checked, and after one the rest of the instruction is decoded the careful way.
SCRIPT_HOT int32_t DecodeOperands(int32_t pos, int32_t count, OperandRef *refs) {
    int32_t i = 0;
    if (pos <= SCRIPTDATA_COUNT - MAX_PLAIN_INSTRUCTION) {
        const int32_t *w = scriptData;
        int32_t *op = scriptEng.operands;
        for (; i < count; ++i) {
            OperandRef &r = refs[i];
            int32_t type = w[pos];
            if (type == SCRIPTOPERAND_CONSTANT) {
                op[i] = w[pos + 1];
                r.id = -1;
                pos += 2;
            } else if (type == SCRIPTOPERAND_VARIABLE) {
                pos = ReadVariableRef(w, pos, &r);
                if ((uint32_t)r.id >= (uint32_t)VARIABLE_COUNT) {
                    r.id = -1;
                    continue;
                }
                ReadVariable(r.id, ResolveIndex(r), &op[i]);
            } else if (type == SCRIPTOPERAND_STRING) {
                r.id = -1;
                pos = DecodeString(pos + 1);
                if (pos < 0) return -1;
                if (pos > SCRIPTDATA_COUNT - MAX_PLAIN_INSTRUCTION) {
                    ++i;
                    break;
                }
            } else {
                return -1;
            }
        }
    }
    for (; i < count && pos >= 0; ++i) pos = DecodeOperandChecked(pos, i, &refs[i]);
    return pos;
}

SCRIPT_HOT void StoreOperands(const OperandRef *refs, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (refs[i].id >= 0) StoreVariable(refs[i].id, ResolveIndex(refs[i]), scriptEng.operands[i]);
}

// Pushes the foreach stack and advances the loop counter; false on overflow.
SCRIPT_HOT bool PushForeach(int32_t **counter) {
    if (foreachStackPos < 0 || foreachStackPos >= SCRIPT_STACK_SIZE - 1) return false;
    *counter = &foreachStack[++foreachStackPos];
    ++**counter;
    return true;
}

SCRIPT_HOT void EndForeach(int32_t *counter) {
    *counter = -1;
    --foreachStackPos;
}

SCRIPT_COLD StepResult ForEachInGroup(ScriptCursor &c) {
    int32_t *op = scriptEng.operands;
    int32_t k = op[0];
    int32_t group = op[1];
    int32_t *counter;
    if ((uint32_t)group < (uint32_t)TYPE_GROUP_COUNT) {
        if (!PushForeach(&counter)) {
            ReportScriptStop(c.at, c.event, "no free foreach slot");
            return STEP_END;
        }
        const TypeGroup *g = &objectTypeGroupList[group];
        if (*counter < g->listSize && *counter < ENTITY_COUNT) {
            op[2] = (int16_t)g->entityRefs[*counter];
            return PushJumpTable(jumpTableStackPos, k) ? STEP_STORE : STEP_END;
        }
        EndForeach(counter);
    }
    c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 1);
    return STEP_NEXT;
}

SCRIPT_COLD StepResult ForEachOfType(ScriptCursor &c) {
    int32_t *op = scriptEng.operands;
    int32_t k = op[0];
    int32_t type = op[1];
    int32_t *counter;
    if ((uint32_t)type < (uint32_t)OBJECT_TYPE_COUNT) {
        if (!PushForeach(&counter)) {
            ReportScriptStop(c.at, c.event, "no free foreach slot");
            return STEP_END;
        }
        // Start-up scripts run on entity 1056, so their scans stop at the end of the stage zone.
        int32_t limit = c.event == EVENT_SETUP ? TEMP_ENTITY_START : ENTITY_COUNT;
        int32_t e = *counter;
        while (e < limit && objectEntityList[e].type != type) ++e;
        *counter = e;
        if (e < limit) {
            op[2] = e;
            return PushJumpTable(jumpTableStackPos, k) ? STEP_STORE : STEP_END;
        }
        EndForeach(counter);
    }
    c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 1);
    return STEP_NEXT;
}

SCRIPT_COLD StepResult CallFunction(ScriptCursor &c) {
    int32_t f = scriptEng.operands[0];
    if ((uint32_t)f >= (uint32_t)FUNCTION_COUNT) return STEP_NEXT;
    if (functionStackPos < 0 || functionStackPos > SCRIPT_STACK_SIZE - 3) return STEP_END;
    const FunctionScript *fn = &functionScriptList[f];
    if (fn->script < scriptData || fn->script >= scriptData + SCRIPTDATA_COUNT ||
        fn->jumpTable < jumpTableData || fn->jumpTable >= jumpTableData + JUMPTABLE_COUNT)
        return STEP_END; // an entry no file set: its code is the end instruction
    functionStack[functionStackPos++] = c.pos;
    functionStack[functionStackPos++] = c.jumpTable;
    functionStack[functionStackPos++] = c.codeStart;
    c.codeStart = (int32_t)(fn->script - scriptData);
    c.jumpTable = (int32_t)(fn->jumpTable - jumpTableData);
    c.pos = c.codeStart;
    return STEP_NEXT;
}

SCRIPT_COLD StepResult Return(ScriptCursor &c) {
    if (functionStackPos < 3 || functionStackPos > SCRIPT_STACK_SIZE) return STEP_END;
    c.codeStart = functionStack[--functionStackPos];
    c.jumpTable = functionStack[--functionStackPos];
    c.pos = functionStack[--functionStackPos];
    return STEP_NEXT;
}

} // namespace

StepResult ExecuteOpcode(int32_t opcode, ScriptCursor &c) {
    int32_t *op = scriptEng.operands;
    StepResult step = storeTable.stores[opcode] ? STEP_STORE : STEP_NEXT;
    // Everything but the arithmetic, the checks, the control flow and the calls is a function of
    // script_functions.cpp (the opcodes from End to EndSwitch come first).
    if (opcode > OP_ENDSWITCH && opcode != OP_CALLFUNCTION && opcode != OP_RETURN) {
        RunScriptFunction(opcode, c.event);
        return step;
    }
    if (IsArithmeticOpcode(opcode)) {
        op[0] = Arithmetic(opcode, op[0], op[1]);
        return step;
    }
    if (IsIfOpcode(opcode)) {
        c.pos = RunIf(jumpTableStackPos, opcode, op[0], op[1], op[2], c.pos, EventTarget{c});
        return c.pos < 0 ? STEP_END : step;
    }
    if (IsWhileOpcode(opcode)) {
        c.pos = RunWhile(jumpTableStackPos, opcode, op[0], op[1], op[2], c.pos, EventTarget{c});
        return c.pos < 0 ? STEP_END : step;
    }
    switch (opcode) {
        case OP_END: return STEP_END;
        case OP_CHECKEQUAL:
        case OP_CHECKGREATER:
        case OP_CHECKLOWER:
        case OP_CHECKNOTEQUAL: scriptEng.checkResult = Compare(opcode, op[0], op[1]); break;
        case OP_ELSE:
        case OP_LOOP:
        case OP_BREAK:
            c.pos = RunPopJump(jumpTableStackPos, PopJumpSlot(opcode), EventTarget{c});
            if (c.pos < 0) return STEP_END;
            break;
        case OP_ENDIF:
        case OP_ENDSWITCH: DropJumpTable(jumpTableStackPos); break;
        case OP_NEXT: {
            int32_t k;
            if (!PopJumpTable(jumpTableStackPos, &k) || foreachStackPos <= 0) return STEP_END;
            --foreachStackPos;
            c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 0);
            break;
        }
        case OP_SWITCH:
            c.pos = RunSwitch(jumpTableStackPos, op[0], op[1], EventSwitchTable{c, op[0]});
            return c.pos < 0 ? STEP_END : STEP_NEXT;
        case OP_FOREACHINGROUP: return ForEachInGroup(c);
        case OP_FOREACHOFTYPE: return ForEachOfType(c);
        case OP_CALLFUNCTION: return CallFunction(c);
        case OP_RETURN: return Return(c);
        default: break;
    }
    return step;
}

int32_t RunDecoded(int32_t pos, ScriptCursor &c) {
    OperandRef refs[16];
    if ((uint32_t)pos >= (uint32_t)SCRIPTDATA_COUNT) return -1;
    int32_t opcode = scriptData[pos];
    if ((uint32_t)opcode >= (uint32_t)OPCODE_COUNT) return -1;
    int32_t count = scriptOpcodeSizes[opcode];
    c.at = pos;
    c.pos = DecodeOperands(pos + 1, count, refs);
    if (c.pos < 0) return -1;
    StepResult step = ExecuteOpcode(opcode, c);
    if (step == STEP_END) return -1;
    if (step == STEP_STORE) StoreOperands(refs, count);
    return c.pos;
}
