// The interpreter: instruction decoding, the store-back of variable operands, control flow over the
// jump tables with the three stacks, and the decoded-instruction cache that the loop runs from.
#include <string.h>

#include "engine/script/script_internal.h"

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

namespace {

// The functions whose variable operands are written back after they ran (the foreach functions
// store from inside, only when they enter the loop body).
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

// A decoded operand that named a variable; id -1 for constants, strings and ids above 240.
struct OperandRef {
    int32_t id;
    int32_t mode;
    int32_t indexKind;
    int32_t indexValue;
};

// Where the running event is: code start C, jump table base J and the next word.
struct ScriptCursor {
    int32_t codeStart;
    int32_t jumpTable;
    int32_t pos;
    uint8_t event;
};

// What an instruction leaves to the loop: go on, write the variable operands back first, or end.
enum StepResult { STEP_NEXT, STEP_STORE, STEP_END };

#define SCRIPT_HOT inline __attribute__((always_inline))
#define SCRIPT_COLD __attribute__((noinline))

SCRIPT_HOT int32_t Wrap(int64_t value) {
    return (int32_t)(uint32_t)(uint64_t)value;
}

SCRIPT_HOT int32_t ResolveIndex(const OperandRef &ref) {
    if (ref.mode < 1 || ref.mode > 3) return objectEntityPos;
    int32_t i = ref.indexValue;
    if (ref.indexKind == 1) i = (uint32_t)i < 9u ? scriptEng.arrayPosition[i] : 0;
    if (ref.mode == 1) return i;
    return ref.mode == 2 ? Wrap((int64_t)objectEntityPos + i) : Wrap((int64_t)objectEntityPos - i);
}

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

// A variable reference whose type word is at w[pos], read without bounds checks (the caller keeps pos
// far enough from the end of the code); returns the position after it. Modes 1-3 carry an index.
SCRIPT_HOT int32_t ReadVariableRef(const int32_t *w, int32_t pos, OperandRef *r) {
    r->mode = w[pos + 1];
    if (r->mode >= 1 && r->mode <= 3) {
        r->indexKind = w[pos + 2];
        r->indexValue = w[pos + 3];
        r->id = w[pos + 4];
        return pos + 5;
    }
    r->indexKind = 0;
    r->indexValue = 0;
    r->id = w[pos + 2];
    return pos + 3;
}

// Longest instruction without text operands: the opcode and 11 variable references of 5 words.
const int32_t MAX_PLAIN_INSTRUCTION = 1 + 11 * 5;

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

// Word x of the jump table entry k: T[x] = jumpTableData[J + k + x].
SCRIPT_HOT bool TableWord(int32_t jumpTable, int32_t k, int32_t x, int32_t *out) {
    int64_t at = (int64_t)jumpTable + k + x;
    if (at < 0 || at >= JUMPTABLE_COUNT) return false;
    *out = jumpTableData[at];
    return true;
}

// The code position T[x] of entry k, relative to the code start; -1 when the entry is off the table
// (a target off the code ends the event at the next fetch).
SCRIPT_HOT int32_t JumpTarget(int32_t codeStart, int32_t jumpTable, int32_t k, int32_t x) {
    int32_t target;
    if (!TableWord(jumpTable, k, x, &target)) return -1;
    return Wrap((int64_t)codeStart + target);
}

SCRIPT_HOT bool PushJumpTable(int32_t k) {
    if (jumpTableStackPos < 0 || jumpTableStackPos >= SCRIPT_STACK_SIZE - 1) return false;
    jumpTableStack[++jumpTableStackPos] = k;
    return true;
}

SCRIPT_HOT bool PopJumpTable(int32_t *k) {
    if (jumpTableStackPos <= 0 || jumpTableStackPos >= SCRIPT_STACK_SIZE) return false;
    *k = jumpTableStack[jumpTableStackPos--];
    return true;
}

// EndIf and EndSwitch only drop the entry; with nothing open they have nothing to drop.
SCRIPT_HOT void DropJumpTable() {
    if (jumpTableStackPos > 0) --jumpTableStackPos;
}

SCRIPT_HOT bool Compare(int32_t opcode, int32_t a, int32_t b) {
    switch (opcode) {
        case OP_IFEQUAL:
        case OP_WHILEEQUAL: return a == b;
        case OP_IFGREATER:
        case OP_WHILEGREATER: return a > b;
        case OP_IFGREATEROREQUAL:
        case OP_WHILEGREATEROREQUAL: return a >= b;
        case OP_IFLOWER:
        case OP_WHILELOWER: return a < b;
        case OP_IFLOWEROREQUAL:
        case OP_WHILELOWEROREQUAL: return a <= b;
        default: return a != b;
    }
}

SCRIPT_HOT StepResult Switch(ScriptCursor &c) {
    int32_t k = scriptEng.operands[0];
    int32_t v = scriptEng.operands[1];
    int32_t low, high;
    if (!PushJumpTable(k) || !TableWord(c.jumpTable, k, 0, &low) || !TableWord(c.jumpTable, k, 1, &high))
        return STEP_END;
    int64_t entry = v < low || v > high ? 2 : 4 + (int64_t)v - low;
    if (entry >= JUMPTABLE_COUNT) return STEP_END;
    c.pos = JumpTarget(c.codeStart, c.jumpTable, k, (int32_t)entry);
    return STEP_NEXT;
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
        if (!PushForeach(&counter)) return STEP_END;
        const TypeGroup *g = &objectTypeGroupList[group];
        if (*counter < g->listSize && *counter < ENTITY_COUNT) {
            op[2] = (int16_t)g->entityRefs[*counter];
            return PushJumpTable(k) ? STEP_STORE : STEP_END;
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
        if (!PushForeach(&counter)) return STEP_END;
        // Start-up scripts run on entity 1056, so their scans stop at the end of the stage zone.
        int32_t limit = c.event == EVENT_SETUP ? TEMP_ENTITY_START : ENTITY_COUNT;
        int32_t e = *counter;
        while (e < limit && objectEntityList[e].type != type) ++e;
        *counter = e;
        if (e < limit) {
            op[2] = e;
            return PushJumpTable(k) ? STEP_STORE : STEP_END;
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

// Runs one decoded instruction; c.pos holds the position after it and is moved by jumps.
SCRIPT_HOT StepResult ExecuteOpcode(int32_t opcode, ScriptCursor &c) {
    int32_t *op = scriptEng.operands;
    StepResult step = storeTable.stores[opcode] ? STEP_STORE : STEP_NEXT;
    int32_t k;
    switch (opcode) {
        case OP_END: return STEP_END;
        // The commonest functions run here rather than through RunScriptFunction.
        case OP_SET: op[0] = op[1]; break;
        case OP_ADD: op[0] = (int32_t)((uint32_t)op[0] + (uint32_t)op[1]); break;
        case OP_SUB: op[0] = (int32_t)((uint32_t)op[0] - (uint32_t)op[1]); break;
        case OP_INC: op[0] = (int32_t)((uint32_t)op[0] + 1u); break;
        case OP_DEC: op[0] = (int32_t)((uint32_t)op[0] - 1u); break;
        case OP_CHECKEQUAL: scriptEng.checkResult = op[0] == op[1]; break;
        case OP_CHECKGREATER: scriptEng.checkResult = op[0] > op[1]; break;
        case OP_CHECKLOWER: scriptEng.checkResult = op[0] < op[1]; break;
        case OP_CHECKNOTEQUAL: scriptEng.checkResult = op[0] != op[1]; break;
        case OP_IFEQUAL:
        case OP_IFGREATER:
        case OP_IFGREATEROREQUAL:
        case OP_IFLOWER:
        case OP_IFLOWEROREQUAL:
        case OP_IFNOTEQUAL:
            if (!PushJumpTable(op[0])) return STEP_END;
            if (!Compare(opcode, op[1], op[2])) c.pos = JumpTarget(c.codeStart, c.jumpTable, op[0], 0);
            break;
        case OP_ELSE:
            if (!PopJumpTable(&k)) return STEP_END;
            c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 1);
            break;
        case OP_ENDIF:
        case OP_ENDSWITCH: DropJumpTable(); break;
        case OP_WHILEEQUAL:
        case OP_WHILEGREATER:
        case OP_WHILEGREATEROREQUAL:
        case OP_WHILELOWER:
        case OP_WHILELOWEROREQUAL:
        case OP_WHILENOTEQUAL:
            if (Compare(opcode, op[1], op[2])) {
                if (!PushJumpTable(op[0])) return STEP_END;
            } else {
                c.pos = JumpTarget(c.codeStart, c.jumpTable, op[0], 1);
            }
            break;
        case OP_LOOP:
            if (!PopJumpTable(&k)) return STEP_END;
            c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 0);
            break;
        case OP_NEXT:
            if (!PopJumpTable(&k) || foreachStackPos <= 0) return STEP_END;
            --foreachStackPos;
            c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 0);
            break;
        case OP_BREAK:
            if (!PopJumpTable(&k)) return STEP_END;
            c.pos = JumpTarget(c.codeStart, c.jumpTable, k, 3);
            break;
        case OP_SWITCH: return Switch(c);
        case OP_FOREACHINGROUP: return ForEachInGroup(c);
        case OP_FOREACHOFTYPE: return ForEachOfType(c);
        case OP_CALLFUNCTION: return CallFunction(c);
        case OP_RETURN: return Return(c);
        default: RunScriptFunction(opcode, c.event); break;
    }
    return step;
}

// ---- the decoded-instruction cache ----
//
// The first time an instruction runs from a code position, its operands are decoded once into a
// record: constants keep their value, variable references keep the id with the direct access of
// script_variables.cpp resolved, and a handler is chosen for the opcode and the operands' kinds.
// Later runs from that position go straight to the handler, which still reads every variable and
// stores every variable operand back in order, exactly as the decoding path does. Instructions with
// text operands (the text is copied on every run) or more than four operands are not kept. Loading
// and clearing code empties the cache; a script store into a code word that a record was decoded
// from empties it too, so a record never outlives the words it came from.

enum CachedKind : uint8_t {
    KIND_CONSTANT,   // `value`
    KIND_NOTHING,    // a variable id above 240: reads and stores nothing
    KIND_GLOBAL,     // a 32-bit global
    KIND_ENTITY_I32, // a 32-bit field of the running entity
    KIND_ENTITY_U8,  // a byte field of the running entity
    KIND_VARIABLE,   // any other reference: the full read and store
    KIND_COUNT
};

struct CachedOperand {
    uint8_t read;  // CachedKind
    uint8_t store; // CachedKind; KIND_NOTHING for constants and read-only variables
    uint16_t offset;
    int32_t value;
    int32_t *global;
    OperandRef ref;
};

struct CachedInstruction;
typedef int32_t (*CachedHandler)(const CachedInstruction *ci, ScriptCursor *c);

enum { CACHED_OPERANDS = 4, CACHE_CAPACITY = 16384 };

struct CachedInstruction {
    CachedHandler run;
    CachedInstruction *link; // the record at `next`, once known: falling through needs no lookup
    CachedInstruction *jump; // the record at `jumpPos`, where the last jump from here went
    int32_t next;            // the position after the instruction
    int32_t jumpPos;
    uint8_t opcode;
    uint8_t count;
    uint8_t shape;    // CachedShape: the commonest forms run inline in the interpreter loop
    uint8_t jumpSlot; // SHAPE_POP_JUMP: the table word jumped to
    CachedOperand operand[CACHED_OPERANDS];
};

// Cleared when code is loaded or cleared. An index entry is (epoch << 16) | record number; entries
// of another epoch are empty, so emptying the cache is a counter step. cacheCovered marks the code
// words some record was decoded from; only the span between the first and the last marked word is
// cleared, so the pages of code no record came from are never written.
CachedInstruction cacheRecords[CACHE_CAPACITY];
uint32_t cacheIndex[SCRIPTDATA_COUNT];
uint8_t cacheCovered[SCRIPTDATA_COUNT];
int32_t cacheCount = 0;
uint32_t cacheEpoch = 1;
int32_t cacheCoveredFrom = SCRIPTDATA_COUNT, cacheCoveredTo = 0; // the marked span, empty when from >= to

template <int KIND> SCRIPT_HOT void ReadCached(const CachedOperand &o, int32_t &slot) {
    switch (KIND) {
        case KIND_CONSTANT: slot = o.value; break;
        case KIND_GLOBAL: slot = *o.global; break;
        case KIND_ENTITY_I32:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                slot = *reinterpret_cast<int32_t *>(EntityField(objectEntityPos, o.offset));
            break;
        case KIND_ENTITY_U8:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                slot = *EntityField(objectEntityPos, o.offset);
            break;
        case KIND_VARIABLE: ReadVariable(o.ref.id, ResolveIndex(o.ref), &slot); break;
        default: break;
    }
}

template <int KIND> SCRIPT_HOT void StoreCached(const CachedOperand &o, int32_t value) {
    switch (KIND) {
        case KIND_GLOBAL: *o.global = value; break;
        case KIND_ENTITY_I32:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                *reinterpret_cast<int32_t *>(EntityField(objectEntityPos, o.offset)) = value;
            break;
        case KIND_ENTITY_U8:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                *EntityField(objectEntityPos, o.offset) = (uint8_t)value;
            break;
        case KIND_VARIABLE: StoreVariable(o.ref.id, ResolveIndex(o.ref), value); break;
        default: break;
    }
}

SCRIPT_HOT void ReadCachedAny(const CachedOperand &o, int32_t &slot) {
    switch (o.read) {
        case KIND_CONSTANT: ReadCached<KIND_CONSTANT>(o, slot); break;
        case KIND_GLOBAL: ReadCached<KIND_GLOBAL>(o, slot); break;
        case KIND_ENTITY_I32: ReadCached<KIND_ENTITY_I32>(o, slot); break;
        case KIND_ENTITY_U8: ReadCached<KIND_ENTITY_U8>(o, slot); break;
        case KIND_VARIABLE: ReadCached<KIND_VARIABLE>(o, slot); break;
        default: break;
    }
}

SCRIPT_HOT void StoreCachedAny(const CachedOperand &o, int32_t value) {
    switch (o.store) {
        case KIND_GLOBAL: StoreCached<KIND_GLOBAL>(o, value); break;
        case KIND_ENTITY_I32: StoreCached<KIND_ENTITY_I32>(o, value); break;
        case KIND_ENTITY_U8: StoreCached<KIND_ENTITY_U8>(o, value); break;
        case KIND_VARIABLE: StoreCached<KIND_VARIABLE>(o, value); break;
        default: break;
    }
}

// Any opcode: read the operands, run the opcode as the decoding path does, store back.
int32_t RunCachedGeneric(const CachedInstruction *ci, ScriptCursor *c) {
    int32_t *op = scriptEng.operands;
    for (int32_t i = 0; i < ci->count; ++i) ReadCachedAny(ci->operand[i], op[i]);
    c->pos = ci->next;
    StepResult step = ExecuteOpcode(ci->opcode, *c);
    if (step == STEP_END) return -1;
    if (step == STEP_STORE)
        for (int32_t i = 0; i < ci->count; ++i) StoreCachedAny(ci->operand[i], op[i]);
    return c->pos;
}

// Two-operand functions that store both operands back, specialised on the operands' kinds. When the
// second operand is a plain location that the first one's store cannot touch, writing it back would
// only rewrite the value just read from it, and STORE1 is false.
template <int OP, int K0, int K1, bool STORE1>
int32_t RunCachedBinary(const CachedInstruction *ci, ScriptCursor *) {
    int32_t *op = scriptEng.operands;
    ReadCached<K0>(ci->operand[0], op[0]);
    ReadCached<K1>(ci->operand[1], op[1]);
    uint32_t a = (uint32_t)op[0], b = (uint32_t)op[1];
    switch (OP) {
        case OP_SET: op[0] = op[1]; break;
        case OP_ADD: op[0] = (int32_t)(a + b); break;
        case OP_SUB: op[0] = (int32_t)(a - b); break;
        case OP_AND: op[0] = (int32_t)(a & b); break;
        case OP_OR: op[0] = (int32_t)(a | b); break;
        default: break;
    }
    StoreCached<K0>(ci->operand[0], op[0]);
    if (STORE1) StoreCached<K1>(ci->operand[1], op[1]);
    return ci->next;
}

template <int OP, int K0> int32_t RunCachedUnary(const CachedInstruction *ci, ScriptCursor *) {
    int32_t *op = scriptEng.operands;
    ReadCached<K0>(ci->operand[0], op[0]);
    uint32_t a = (uint32_t)op[0];
    op[0] = (int32_t)(OP == OP_INC ? a + 1u : OP == OP_DEC ? a - 1u : 0u - a);
    StoreCached<K0>(ci->operand[0], op[0]);
    return ci->next;
}

// If and while tests with a constant table index, specialised on the compared operands' kinds.
template <int OP, int KA, int KB> int32_t RunCachedTest(const CachedInstruction *ci, ScriptCursor *c) {
    int32_t *op = scriptEng.operands;
    op[0] = ci->operand[0].value;
    ReadCached<KA>(ci->operand[1], op[1]);
    ReadCached<KB>(ci->operand[2], op[2]);
    bool passed = Compare(OP, op[1], op[2]);
    if (OP >= OP_IFEQUAL && OP <= OP_IFNOTEQUAL) {
        if (!PushJumpTable(op[0])) return -1;
        return passed ? ci->next : JumpTarget(c->codeStart, c->jumpTable, op[0], 0);
    }
    if (!passed) return JumpTarget(c->codeStart, c->jumpTable, op[0], 1);
    return PushJumpTable(op[0]) ? ci->next : -1;
}

// The operand-less control flow and the switch with a constant table index.
int32_t RunCachedEnd(const CachedInstruction *, ScriptCursor *) {
    return -1;
}

int32_t RunCachedDrop(const CachedInstruction *ci, ScriptCursor *) {
    DropJumpTable();
    return ci->next;
}

template <int X> int32_t RunCachedPopAndJump(const CachedInstruction *, ScriptCursor *c) {
    int32_t k;
    if (!PopJumpTable(&k)) return -1;
    return JumpTarget(c->codeStart, c->jumpTable, k, X);
}

template <int KV> int32_t RunCachedSwitch(const CachedInstruction *ci, ScriptCursor *c) {
    int32_t *op = scriptEng.operands;
    op[0] = ci->operand[0].value;
    ReadCached<KV>(ci->operand[1], op[1]);
    c->pos = ci->next;
    return Switch(*c) == STEP_END ? -1 : c->pos;
}

// Handler tables, indexed by the operands' kinds; KIND_NOTHING and read-only shapes use the generic one.
template <int OP, int K0, bool STORE1> constexpr CachedHandler BinaryFor(int k1) {
    switch (k1) {
        case KIND_CONSTANT: return RunCachedBinary<OP, K0, KIND_CONSTANT, false>;
        case KIND_GLOBAL: return RunCachedBinary<OP, K0, KIND_GLOBAL, STORE1>;
        case KIND_ENTITY_I32: return RunCachedBinary<OP, K0, KIND_ENTITY_I32, STORE1>;
        case KIND_ENTITY_U8: return RunCachedBinary<OP, K0, KIND_ENTITY_U8, STORE1>;
        case KIND_VARIABLE: return RunCachedBinary<OP, K0, KIND_VARIABLE, true>;
        default: return RunCachedGeneric;
    }
}

template <int OP, bool STORE1> CachedHandler BinaryFor(int k0, int k1) {
    switch (k0) {
        case KIND_GLOBAL: return BinaryFor<OP, KIND_GLOBAL, STORE1>(k1);
        case KIND_ENTITY_I32: return BinaryFor<OP, KIND_ENTITY_I32, STORE1>(k1);
        case KIND_ENTITY_U8: return BinaryFor<OP, KIND_ENTITY_U8, STORE1>(k1);
        case KIND_VARIABLE: return BinaryFor<OP, KIND_VARIABLE, true>(k1);
        default: return RunCachedGeneric;
    }
}

// Whether storing the first operand leaves the second operand's location as it was read.
bool StoreLeavesSecond(const CachedOperand &first, const CachedOperand &second) {
    bool firstGlobal = first.read == KIND_GLOBAL;
    bool secondGlobal = second.read == KIND_GLOBAL;
    if (firstGlobal && secondGlobal) return first.global != second.global;
    if (firstGlobal) return first.global != &objectEntityPos; // moving the entity moves the field
    if (secondGlobal) return true;
    int32_t firstSize = first.read == KIND_ENTITY_I32 ? 4 : 1;
    int32_t secondSize = second.read == KIND_ENTITY_I32 ? 4 : 1;
    return first.offset + firstSize <= second.offset || second.offset + secondSize <= first.offset;
}

template <int OP> CachedHandler BinaryHandler(const CachedOperand &first, const CachedOperand &second) {
    bool plainSecond =
        second.read == KIND_GLOBAL || second.read == KIND_ENTITY_I32 || second.read == KIND_ENTITY_U8;
    bool plainFirst =
        first.read == KIND_GLOBAL || first.read == KIND_ENTITY_I32 || first.read == KIND_ENTITY_U8;
    if (plainFirst && plainSecond && StoreLeavesSecond(first, second))
        return BinaryFor<OP, false>(first.read, second.read);
    return BinaryFor<OP, true>(first.read, second.read);
}

template <int OP> CachedHandler UnaryFor(int k0) {
    switch (k0) {
        case KIND_GLOBAL: return RunCachedUnary<OP, KIND_GLOBAL>;
        case KIND_ENTITY_I32: return RunCachedUnary<OP, KIND_ENTITY_I32>;
        case KIND_ENTITY_U8: return RunCachedUnary<OP, KIND_ENTITY_U8>;
        case KIND_VARIABLE: return RunCachedUnary<OP, KIND_VARIABLE>;
        default: return RunCachedGeneric;
    }
}

template <int OP, int KA> CachedHandler TestFor(int kb) {
    switch (kb) {
        case KIND_CONSTANT: return RunCachedTest<OP, KA, KIND_CONSTANT>;
        case KIND_GLOBAL: return RunCachedTest<OP, KA, KIND_GLOBAL>;
        case KIND_ENTITY_I32: return RunCachedTest<OP, KA, KIND_ENTITY_I32>;
        case KIND_ENTITY_U8: return RunCachedTest<OP, KA, KIND_ENTITY_U8>;
        case KIND_VARIABLE: return RunCachedTest<OP, KA, KIND_VARIABLE>;
        default: return RunCachedGeneric;
    }
}

template <int OP> CachedHandler TestFor(int ka, int kb) {
    switch (ka) {
        case KIND_CONSTANT: return TestFor<OP, KIND_CONSTANT>(kb);
        case KIND_GLOBAL: return TestFor<OP, KIND_GLOBAL>(kb);
        case KIND_ENTITY_I32: return TestFor<OP, KIND_ENTITY_I32>(kb);
        case KIND_ENTITY_U8: return TestFor<OP, KIND_ENTITY_U8>(kb);
        case KIND_VARIABLE: return TestFor<OP, KIND_VARIABLE>(kb);
        default: return RunCachedGeneric;
    }
}

CachedHandler ChooseHandler(const CachedInstruction &ci) {
    const CachedOperand *o = ci.operand;
    // A binary or unary function stores every variable operand; the shapes below store them in
    // their own kind, so the stored kind must be the read kind.
    auto plain = [&](int i) { return o[i].read == KIND_CONSTANT || o[i].read == o[i].store; };
    switch (ci.opcode) {
        case OP_SET:
            if (plain(0) && plain(1)) return BinaryHandler<OP_SET>(o[0], o[1]);
            break;
        case OP_ADD:
            if (plain(0) && plain(1)) return BinaryHandler<OP_ADD>(o[0], o[1]);
            break;
        case OP_SUB:
            if (plain(0) && plain(1)) return BinaryHandler<OP_SUB>(o[0], o[1]);
            break;
        case OP_AND:
            if (plain(0) && plain(1)) return BinaryHandler<OP_AND>(o[0], o[1]);
            break;
        case OP_OR:
            if (plain(0) && plain(1)) return BinaryHandler<OP_OR>(o[0], o[1]);
            break;
        case OP_INC:
            if (plain(0)) return UnaryFor<OP_INC>(o[0].read);
            break;
        case OP_DEC:
            if (plain(0)) return UnaryFor<OP_DEC>(o[0].read);
            break;
        case OP_NEGATE:
            if (plain(0)) return UnaryFor<OP_NEGATE>(o[0].read);
            break;
        case OP_END: return RunCachedEnd;
        case OP_ENDIF:
        case OP_ENDSWITCH: return RunCachedDrop;
        case OP_ELSE: return RunCachedPopAndJump<1>;
        case OP_LOOP: return RunCachedPopAndJump<0>;
        case OP_BREAK: return RunCachedPopAndJump<3>;
        case OP_SWITCH:
            if (o[0].read != KIND_CONSTANT) break;
            switch (o[1].read) {
                case KIND_CONSTANT: return RunCachedSwitch<KIND_CONSTANT>;
                case KIND_GLOBAL: return RunCachedSwitch<KIND_GLOBAL>;
                case KIND_ENTITY_I32: return RunCachedSwitch<KIND_ENTITY_I32>;
                case KIND_ENTITY_U8: return RunCachedSwitch<KIND_ENTITY_U8>;
                case KIND_VARIABLE: return RunCachedSwitch<KIND_VARIABLE>;
                default: break;
            }
            break;
        default: break;
    }
    // Tests do not store; their table index must be a constant.
    if (ci.opcode >= OP_IFEQUAL && ci.opcode <= OP_WHILENOTEQUAL && ci.opcode != OP_ELSE &&
        ci.opcode != OP_ENDIF && o[0].read == KIND_CONSTANT) {
        switch (ci.opcode) {
            case OP_IFEQUAL: return TestFor<OP_IFEQUAL>(o[1].read, o[2].read);
            case OP_IFGREATER: return TestFor<OP_IFGREATER>(o[1].read, o[2].read);
            case OP_IFGREATEROREQUAL: return TestFor<OP_IFGREATEROREQUAL>(o[1].read, o[2].read);
            case OP_IFLOWER: return TestFor<OP_IFLOWER>(o[1].read, o[2].read);
            case OP_IFLOWEROREQUAL: return TestFor<OP_IFLOWEROREQUAL>(o[1].read, o[2].read);
            case OP_IFNOTEQUAL: return TestFor<OP_IFNOTEQUAL>(o[1].read, o[2].read);
            case OP_WHILEEQUAL: return TestFor<OP_WHILEEQUAL>(o[1].read, o[2].read);
            case OP_WHILEGREATER: return TestFor<OP_WHILEGREATER>(o[1].read, o[2].read);
            case OP_WHILEGREATEROREQUAL: return TestFor<OP_WHILEGREATEROREQUAL>(o[1].read, o[2].read);
            case OP_WHILELOWER: return TestFor<OP_WHILELOWER>(o[1].read, o[2].read);
            case OP_WHILELOWEROREQUAL: return TestFor<OP_WHILELOWEROREQUAL>(o[1].read, o[2].read);
            case OP_WHILENOTEQUAL: return TestFor<OP_WHILENOTEQUAL>(o[1].read, o[2].read);
            default: break;
        }
    }
    return RunCachedGeneric;
}

// Forms the interpreter loop runs without calling the handler: straight-line arithmetic on globals
// and fields of the running entity whose second operand needs no store (see RunCachedBinary), the
// end and the dropping of a finished block.
enum CachedShape : uint8_t {
    SHAPE_HANDLER, // call `run`
    SHAPE_SET_GC,
    SHAPE_SET_GG,
    SHAPE_SET_GE,
    SHAPE_SET_EC,
    SHAPE_SET_EG,
    SHAPE_SET_EE,
    SHAPE_ADD_GC,
    SHAPE_ADD_GG,
    SHAPE_ADD_GE,
    SHAPE_ADD_EC,
    SHAPE_ADD_EG,
    SHAPE_ADD_EE,
    SHAPE_SUB_GC,
    SHAPE_SUB_GG,
    SHAPE_SUB_GE,
    SHAPE_SUB_EC,
    SHAPE_SUB_EG,
    SHAPE_SUB_EE,
    SHAPE_INC_G,
    SHAPE_INC_E,
    SHAPE_DEC_G,
    SHAPE_DEC_E,
    SHAPE_DROP,
    SHAPE_END,
    // Tests of a global or an entity field against a constant, with a constant table index; the
    // pops that jump (else, loop, break, with the table word in `jumpSlot`); switch on a global or
    // field with a constant table index.
    SHAPE_IF_GC,
    SHAPE_IF_EC,
    SHAPE_WHILE_GC,
    SHAPE_WHILE_EC,
    SHAPE_POP_JUMP,
    SHAPE_SWITCH_G,
    SHAPE_SWITCH_E
};

uint8_t ChooseShape(const CachedInstruction &ci) {
    const CachedOperand *o = ci.operand;
    auto kind = [&](int i) -> int {
        switch (o[i].read) {
            case KIND_CONSTANT: return 0;
            case KIND_GLOBAL: return o[i].store == KIND_GLOBAL ? 1 : -1;
            case KIND_ENTITY_I32: return o[i].store == KIND_ENTITY_I32 ? 2 : -1;
            default: return -1;
        }
    };
    switch (ci.opcode) {
        case OP_END: return SHAPE_END;
        case OP_ENDIF:
        case OP_ENDSWITCH: return SHAPE_DROP;
        case OP_ELSE:
        case OP_LOOP:
        case OP_BREAK: return SHAPE_POP_JUMP;
        case OP_SWITCH:
            if (kind(0) != 0 || kind(1) < 1) return SHAPE_HANDLER;
            return kind(1) == 1 ? SHAPE_SWITCH_G : SHAPE_SWITCH_E;
        case OP_IFEQUAL:
        case OP_IFGREATER:
        case OP_IFGREATEROREQUAL:
        case OP_IFLOWER:
        case OP_IFLOWEROREQUAL:
        case OP_IFNOTEQUAL:
            if (kind(0) != 0 || kind(1) < 1 || kind(2) != 0) return SHAPE_HANDLER;
            return kind(1) == 1 ? SHAPE_IF_GC : SHAPE_IF_EC;
        case OP_WHILEEQUAL:
        case OP_WHILEGREATER:
        case OP_WHILEGREATEROREQUAL:
        case OP_WHILELOWER:
        case OP_WHILELOWEROREQUAL:
        case OP_WHILENOTEQUAL:
            if (kind(0) != 0 || kind(1) < 1 || kind(2) != 0) return SHAPE_HANDLER;
            return kind(1) == 1 ? SHAPE_WHILE_GC : SHAPE_WHILE_EC;
        case OP_INC:
        case OP_DEC: {
            int k0 = kind(0);
            if (k0 < 1) return SHAPE_HANDLER;
            return (uint8_t)((ci.opcode == OP_INC ? SHAPE_INC_G : SHAPE_DEC_G) + (k0 - 1));
        }
        case OP_SET:
        case OP_ADD:
        case OP_SUB: {
            int k0 = kind(0), k1 = kind(1);
            if (k0 < 1 || k1 < 0 || (k1 > 0 && !StoreLeavesSecond(o[0], o[1]))) return SHAPE_HANDLER;
            int base = ci.opcode == OP_SET ? SHAPE_SET_GC : ci.opcode == OP_ADD ? SHAPE_ADD_GC : SHAPE_SUB_GC;
            return (uint8_t)(base + (k0 - 1) * 3 + k1);
        }
        default: return SHAPE_HANDLER;
    }
}

// Decodes the instruction at pos into a new record without reading any variable; null when it
// cannot be kept (text, many operands, near the end of the code, a malformed operand, a full cache).
CachedInstruction *CacheInstruction(int32_t pos) {
    if (cacheCount >= CACHE_CAPACITY || pos > SCRIPTDATA_COUNT - MAX_PLAIN_INSTRUCTION) return nullptr;
    const int32_t *w = scriptData;
    int32_t opcode = w[pos];
    int32_t count = scriptOpcodeSizes[opcode];
    if (count > CACHED_OPERANDS) return nullptr;
    CachedInstruction &ci = cacheRecords[cacheCount];
    ci.opcode = (uint8_t)opcode;
    ci.count = (uint8_t)count;
    int32_t at = pos + 1;
    for (int32_t i = 0; i < count; ++i) {
        CachedOperand &o = ci.operand[i];
        o = CachedOperand{};
        o.ref.id = -1;
        int32_t type = w[at];
        if (type == SCRIPTOPERAND_CONSTANT) {
            o.read = KIND_CONSTANT;
            o.store = KIND_NOTHING;
            o.value = w[at + 1];
            at += 2;
            continue;
        }
        if (type != SCRIPTOPERAND_VARIABLE) return nullptr;
        OperandRef r;
        at = ReadVariableRef(w, at, &r);
        if ((uint32_t)r.id >= (uint32_t)VARIABLE_COUNT) {
            o.read = o.store = KIND_NOTHING;
            continue;
        }
        o.ref = r;
        const VariableAccess &a = scriptVariableAccess.access[r.id];
        bool running = r.mode < 1 || r.mode > 3; // mode 0 and the unknown modes name the running entity
        auto kind = [&](uint8_t access) -> uint8_t {
            switch (access) {
                case ACCESS_GLOBAL_I32: return KIND_GLOBAL;
                case ACCESS_ENTITY_I32: return running ? KIND_ENTITY_I32 : KIND_VARIABLE;
                case ACCESS_ENTITY_U8: return running ? KIND_ENTITY_U8 : KIND_VARIABLE;
                default: return KIND_VARIABLE;
            }
        };
        o.read = kind(a.read);
        o.store = kind(a.store);
        o.offset = a.offset;
        o.global = a.global;
    }
    ci.next = at;
    ci.link = nullptr;
    ci.jump = nullptr;
    ci.jumpPos = -1;
    ci.run = ChooseHandler(ci);
    ci.shape = ChooseShape(ci);
    ci.jumpSlot = (uint8_t)(opcode == OP_ELSE ? 1 : opcode == OP_BREAK ? 3 : 0);
    for (int32_t word = pos; word < at; ++word) cacheCovered[word] = 1;
    if (pos < at) {
        if (pos < cacheCoveredFrom) cacheCoveredFrom = pos;
        if (at > cacheCoveredTo) cacheCoveredTo = at;
    }
    cacheIndex[pos] = (cacheEpoch << 16) | (uint32_t)cacheCount;
    ++cacheCount;
    return &ci;
}

SCRIPT_HOT CachedInstruction *CachedAt(int32_t pos) {
    uint32_t entry = cacheIndex[pos];
    return (entry >> 16) == cacheEpoch ? &cacheRecords[entry & 0xFFFF] : nullptr;
}

} // namespace

bool scriptCacheEnabled = true;

void ClearScriptCodeCache() {
    cacheCount = 0;
    if (++cacheEpoch > 0xFFFF) {
        memset(cacheIndex, 0, sizeof(cacheIndex));
        cacheEpoch = 1;
    }
    if (cacheCoveredFrom < cacheCoveredTo) {
        memset(cacheCovered + cacheCoveredFrom, 0, (size_t)(cacheCoveredTo - cacheCoveredFrom));
        cacheCoveredFrom = SCRIPTDATA_COUNT;
        cacheCoveredTo = 0;
    }
}

void ScriptCodeWordChanged(int32_t position) {
    if ((uint32_t)position < (uint32_t)SCRIPTDATA_COUNT && cacheCovered[position]) ClearScriptCodeCache();
}

namespace {

// One instruction the way that needs no cache: decode, run, store back. Returns the position to go
// on from, or -1 to end the event.
SCRIPT_COLD int32_t RunDecoded(int32_t pos, ScriptCursor &c) {
    OperandRef refs[16];
    if ((uint32_t)pos >= (uint32_t)SCRIPTDATA_COUNT) return -1;
    int32_t opcode = scriptData[pos];
    if ((uint32_t)opcode >= (uint32_t)OPCODE_COUNT) return -1;
    int32_t count = scriptOpcodeSizes[opcode];
    c.pos = DecodeOperands(pos + 1, count, refs);
    if (c.pos < 0) return -1;
    StepResult step = ExecuteOpcode(opcode, c);
    if (step == STEP_END) return -1;
    if (step == STEP_STORE) StoreOperands(refs, count);
    return c.pos;
}

// The record for the instruction at pos, decoding it into the cache on its first run; null when it
// cannot be kept (or pos is off the code).
SCRIPT_HOT CachedInstruction *FindCached(int32_t pos) {
    if ((uint32_t)pos >= (uint32_t)SCRIPTDATA_COUNT) return nullptr;
    CachedInstruction *ci = CachedAt(pos);
    if (!ci && (uint32_t)scriptData[pos] < (uint32_t)OPCODE_COUNT) ci = CacheInstruction(pos);
    return ci;
}

} // namespace

// Each form's own dispatch jump only helps while the compiler keeps them apart.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping")))
#endif
void ProcessScript(int32_t *code, int32_t *jumpTable, uint8_t event) {
    jumpTableStackPos = 0;
    functionStackPos = 0;
    if (code < scriptData || code >= scriptData + SCRIPTDATA_COUNT) return;
    if (jumpTable < jumpTableData || jumpTable >= jumpTableData + JUMPTABLE_COUNT) return;

    // The budget is kept in a local while the event runs and handed back when it ends.
    const bool budgeted = scriptBudget >= 0;
    int32_t budget = scriptBudget;
    struct BudgetBack {
        const bool &on;
        const int32_t &left;
        ~BudgetBack() {
            if (on) scriptBudget = left < 0 ? 0 : left;
        }
    } budgetBack{budgeted, budget};
    if (budgeted && --budget < 0) return;

    ScriptCursor c = {(int32_t)(code - scriptData), (int32_t)(jumpTable - jumpTableData), 0, event};
    int32_t pos = c.codeStart;
    const bool useCache = scriptCacheEnabled;
    int32_t *op = scriptEng.operands;
    // The record to run next when it is already known, and the record whose run led to pos (it
    // learns the record found there as its link or its jump). Both belong to `epoch`.
    CachedInstruction *ci = nullptr;
    CachedInstruction *current = nullptr;
    CachedInstruction *from = nullptr;
    bool fromFellThrough = false;
    uint32_t epoch = cacheEpoch;
    const CachedOperand *o = nullptr;

    // Each form ends by dispatching the next one itself (a GNU "labels as values" jump), so every
    // form has its own jump to predict; the order must match CachedShape.
    static void *const shapes[] = {
        &&shape_handler,  &&shape_set_gc,   &&shape_set_gg,   &&shape_set_ge,   &&shape_set_ec,
        &&shape_set_eg,   &&shape_set_ee,   &&shape_add_gc,   &&shape_add_gg,   &&shape_add_ge,
        &&shape_add_ec,   &&shape_add_eg,   &&shape_add_ee,   &&shape_sub_gc,   &&shape_sub_gg,
        &&shape_sub_ge,   &&shape_sub_ec,   &&shape_sub_eg,   &&shape_sub_ee,   &&shape_inc_g,
        &&shape_inc_e,    &&shape_dec_g,    &&shape_dec_e,    &&shape_drop,     &&shape_end,
        &&shape_if_gc,    &&shape_if_ec,    &&shape_while_gc, &&shape_while_ec, &&shape_pop_jump,
        &&shape_switch_g, &&shape_switch_e,
    };
    static_assert(sizeof(shapes) / sizeof(shapes[0]) == SHAPE_SWITCH_E + 1, "one label per shape");

#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        if (budgeted && --budget < 0) return;                                                                \
        if (!ci) goto find;                                                                                  \
        current = ci;                                                                                        \
        o = current->operand;                                                                                \
        goto *shapes[current->shape];                                                                        \
    } while (0)
#define FALL_THROUGH()                                                                                       \
    do {                                                                                                     \
        pos = current->next;                                                                                 \
        ci = current->link;                                                                                  \
        from = current;                                                                                      \
        fromFellThrough = true;                                                                              \
        DISPATCH();                                                                                          \
    } while (0)
#define GO_TO(P)                                                                                             \
    do {                                                                                                     \
        pos = (P);                                                                                           \
        if (pos < 0) return;                                                                                 \
        from = current;                                                                                      \
        fromFellThrough = pos == current->next;                                                              \
        ci = fromFellThrough ? current->link : pos == current->jumpPos ? current->jump : nullptr;            \
        DISPATCH();                                                                                          \
    } while (0)
#define BINARY(K0, K1, APPLY)                                                                                \
    ReadCached<K0>(o[0], op[0]);                                                                             \
    ReadCached<K1>(o[1], op[1]);                                                                             \
    op[0] = (int32_t)(APPLY);                                                                                \
    StoreCached<K0>(o[0], op[0]);                                                                            \
    FALL_THROUGH();
#define UNARY(K0, APPLY)                                                                                     \
    ReadCached<K0>(o[0], op[0]);                                                                             \
    op[0] = (int32_t)(APPLY);                                                                                \
    StoreCached<K0>(o[0], op[0]);                                                                            \
    FALL_THROUGH();

    DISPATCH();

find:
    ci = useCache ? FindCached(pos) : nullptr;
    if (!ci) {
        pos = RunDecoded(pos, c);
        if (pos < 0) return;
        from = nullptr;
        DISPATCH();
    }
    if (from && epoch == cacheEpoch) {
        if (fromFellThrough) {
            from->link = ci;
        } else {
            from->jump = ci;
            from->jumpPos = pos;
        }
    }
    epoch = cacheEpoch;
    current = ci;
    o = current->operand;
    goto *shapes[current->shape];

shape_handler:
    pos = current->run(current, &c);
    if (pos < 0) return;
    // A handler that changed code words has emptied the cache, and every link with it.
    if (epoch != cacheEpoch) {
        ci = nullptr;
        from = nullptr;
        DISPATCH();
    }
    GO_TO(pos);

shape_set_gc:
    BINARY(KIND_GLOBAL, KIND_CONSTANT, op[1])
shape_set_gg:
    BINARY(KIND_GLOBAL, KIND_GLOBAL, op[1])
shape_set_ge:
    BINARY(KIND_GLOBAL, KIND_ENTITY_I32, op[1])
shape_set_ec:
    BINARY(KIND_ENTITY_I32, KIND_CONSTANT, op[1])
shape_set_eg:
    BINARY(KIND_ENTITY_I32, KIND_GLOBAL, op[1])
shape_set_ee:
    BINARY(KIND_ENTITY_I32, KIND_ENTITY_I32, op[1])
shape_add_gc:
    BINARY(KIND_GLOBAL, KIND_CONSTANT, (uint32_t)op[0] + (uint32_t)op[1])
shape_add_gg:
    BINARY(KIND_GLOBAL, KIND_GLOBAL, (uint32_t)op[0] + (uint32_t)op[1])
shape_add_ge:
    BINARY(KIND_GLOBAL, KIND_ENTITY_I32, (uint32_t)op[0] + (uint32_t)op[1])
shape_add_ec:
    BINARY(KIND_ENTITY_I32, KIND_CONSTANT, (uint32_t)op[0] + (uint32_t)op[1])
shape_add_eg:
    BINARY(KIND_ENTITY_I32, KIND_GLOBAL, (uint32_t)op[0] + (uint32_t)op[1])
shape_add_ee:
    BINARY(KIND_ENTITY_I32, KIND_ENTITY_I32, (uint32_t)op[0] + (uint32_t)op[1])
shape_sub_gc:
    BINARY(KIND_GLOBAL, KIND_CONSTANT, (uint32_t)op[0] - (uint32_t)op[1])
shape_sub_gg:
    BINARY(KIND_GLOBAL, KIND_GLOBAL, (uint32_t)op[0] - (uint32_t)op[1])
shape_sub_ge:
    BINARY(KIND_GLOBAL, KIND_ENTITY_I32, (uint32_t)op[0] - (uint32_t)op[1])
shape_sub_ec:
    BINARY(KIND_ENTITY_I32, KIND_CONSTANT, (uint32_t)op[0] - (uint32_t)op[1])
shape_sub_eg:
    BINARY(KIND_ENTITY_I32, KIND_GLOBAL, (uint32_t)op[0] - (uint32_t)op[1])
shape_sub_ee:
    BINARY(KIND_ENTITY_I32, KIND_ENTITY_I32, (uint32_t)op[0] - (uint32_t)op[1])
shape_inc_g:
    UNARY(KIND_GLOBAL, (uint32_t)op[0] + 1u)
shape_inc_e:
    UNARY(KIND_ENTITY_I32, (uint32_t)op[0] + 1u)
shape_dec_g:
    UNARY(KIND_GLOBAL, (uint32_t)op[0] - 1u)
shape_dec_e:
    UNARY(KIND_ENTITY_I32, (uint32_t)op[0] - 1u)

shape_drop:
    DropJumpTable();
    FALL_THROUGH();

shape_end:
    return;

shape_if_gc:
    op[0] = o[0].value;
    ReadCached<KIND_GLOBAL>(o[1], op[1]);
    goto shape_if;
shape_if_ec:
    op[0] = o[0].value;
    ReadCached<KIND_ENTITY_I32>(o[1], op[1]);
shape_if:
    op[2] = o[2].value;
    if (!PushJumpTable(op[0])) return;
    GO_TO(Compare(current->opcode, op[1], op[2]) ? current->next
                                                 : JumpTarget(c.codeStart, c.jumpTable, op[0], 0));

shape_while_gc:
    op[0] = o[0].value;
    ReadCached<KIND_GLOBAL>(o[1], op[1]);
    goto shape_while;
shape_while_ec:
    op[0] = o[0].value;
    ReadCached<KIND_ENTITY_I32>(o[1], op[1]);
shape_while:
    op[2] = o[2].value;
    if (!Compare(current->opcode, op[1], op[2])) GO_TO(JumpTarget(c.codeStart, c.jumpTable, op[0], 1));
    if (!PushJumpTable(op[0])) return;
    FALL_THROUGH();

shape_pop_jump : {
    int32_t k;
    if (!PopJumpTable(&k)) return;
    GO_TO(JumpTarget(c.codeStart, c.jumpTable, k, current->jumpSlot));
}

shape_switch_g:
    op[0] = o[0].value;
    ReadCached<KIND_GLOBAL>(o[1], op[1]);
    goto shape_switch;
shape_switch_e:
    op[0] = o[0].value;
    ReadCached<KIND_ENTITY_I32>(o[1], op[1]);
shape_switch:
    c.pos = current->next;
    if (Switch(c) == STEP_END) return;
    GO_TO(c.pos);

#undef UNARY
#undef BINARY
#undef GO_TO
#undef FALL_THROUGH
#undef DISPATCH
}
