// The decoded-instruction cache the interpreter loop runs from, with its inline forms.
//
// The first time an instruction runs from a code position, it and the instructions after it are
// decoded once into consecutive records: constants keep their value, variable references keep the id
// with the direct access of script_variables.cpp resolved (a field of the running entity, a field of
// the entity an index register names, or a variable at a fixed place), and a form is chosen for the
// opcode and the operands' kinds. Later runs from that position go straight to the form, and falling
// through to the next instruction is a step to the next record. The commonest forms run inside the
// interpreter loop; the rest run the generic handler, which reads every variable, runs the opcode as
// the decoding path does and stores every variable operand back in order. Instructions with text
// operands (the text is copied on every run) or more than four operands are not kept. Loading and
// clearing code empties the cache; a script store into a code word that a record was decoded from
// empties it too, so a record never outlives the words it came from.
//
// While the loop runs its own forms it keeps in locals what every instruction touches: the running
// entity's record, operand slots 0 to 2 of the register file and the jump-table stack position. They
// are written back before anything else can look at them (a handler, a decoded instruction, the end
// of the event), so the register file and the stacks read the same after every instruction that is
// not a form, and after every event, as they do on the decoding path.

#include <stddef.h>
#include <string.h>

#include "engine/script/script_opcodes.h"

namespace {

enum CachedKind : uint8_t {
    KIND_CONSTANT,   // `value`; `global` points at it, so a form reads it as it reads a global
    KIND_NOTHING,    // reads nothing (an id above 240, an index off its table) or stores nothing
    KIND_GLOBAL,     // a 32-bit variable at a fixed place, `global`
    KIND_ENTITY_I32, // a 32-bit field of the running entity at byte `offset`
    KIND_ENTITY_U8,  // a byte field of the running entity: reads unsigned, stores the low 8 bits
    KIND_ENTITY_AT,  // a 32-bit field of the entity that index register `index` names
    // Stores only: code word `value` at `global` (ScriptWord at a fixed index, read as KIND_GLOBAL).
    // The store tells the cache, which empties itself when a record was decoded from the word.
    KIND_CODE_WORD,
    KIND_VARIABLE, // any other reference: the full read and store
    KIND_COUNT
};

struct CachedOperand {
    uint8_t read;  // CachedKind
    uint8_t store; // CachedKind; KIND_NOTHING for constants and read-only variables
    uint8_t id;    // KIND_VARIABLE: the variable, 0-240
    // KIND_VARIABLE: the reference's mode 0-3 (0 also for unknown modes) in bits 0-1 and in bit 2
    // whether its index is an index register; KIND_ENTITY_AT: the entry of arrayPosition.
    uint8_t index;
    union {
        int32_t value;   // KIND_CONSTANT: the value; KIND_VARIABLE: the index value
        uint32_t offset; // the entity kinds: the field's byte offset in Entity
    };
    int32_t *global;
};

enum { CACHED_OPERANDS = 4, CACHE_CAPACITY = 16384 };

// The jump table base and code start of an event in one word, so a record can tell whether a
// target it worked out belongs to the running event.
SCRIPT_HOT uint64_t EventContext(const ScriptCursor &c) {
    return ((uint64_t)(uint32_t)c.codeStart << 32) | (uint32_t)c.jumpTable;
}
const uint64_t NO_CONTEXT = ~(uint64_t)0;

// Records are laid out in runs: the record after one in the array is the record of the instruction
// that follows it in the code, or a link record that leads there, so falling through is a step to the
// next record and its label. A record keeps the label of its own form and of the record its last
// jump went to. Until a jump is known, `jumpPos` is -1 and `jumpLabel` the end of the event (every
// negative position ends it).
struct CachedInstruction {
    const void *label;       // the form that runs it
    const void *jumpLabel;   // the form of `jump`
    CachedInstruction *jump; // the record at `jumpPos`, where the last jump from here went
    CachedInstruction *link; // link records: the record they lead to, once known
    int32_t at;              // the instruction's own position; link records: where they lead
    int32_t next;            // the position after the instruction; link records: the same as `at`
    int32_t jumpPos;
    // What the record worked out from the jump table for the event `context`: tests, where a failed
    // test goes; switches, the lowest and highest case.
    int32_t target;
    int32_t low, high;
    uint64_t context;
    uint16_t shape; // CachedShape
    uint8_t opcode;
    uint8_t count;
    uint8_t jumpSlot; // the pops that jump: the table word jumped to
    bool jumpBack;    // jumpPos is at or before the instruction: a step of the budget
    // The instruction at jumpPos only drops the jump-table entry (EndIf, EndSwitch, where failed tests,
    // Else and Break go): a jump there drops the entry itself, and `jump` is the record after it.
    bool jumpDrops;
    bool isLink; // a link record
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
// Records of 136 bytes (16-byte operands; less with 32-bit pointers): about 3.5 MB in all.
static_assert(sizeof(CachedOperand) <= 16 && sizeof(CachedInstruction) <= 136, "records keep their size");
static_assert(sizeof(cacheRecords) + sizeof(cacheIndex) + sizeof(cacheCovered) <= 4u << 20,
              "the cache stays within 4 MB");

// ---- the generic handler ----

SCRIPT_HOT OperandRef RefOf(const CachedOperand &o) {
    return OperandRef{o.id, o.index & 3, (o.index >> 2) & 1, o.value};
}

SCRIPT_HOT Entity *EntityAtRegister(uint8_t reg) {
    return ScriptEntity(scriptEng.arrayPosition[reg]);
}

SCRIPT_HOT void ReadCachedAny(const CachedOperand &o, int32_t &slot) {
    switch (o.read) {
        case KIND_CONSTANT: slot = o.value; break;
        case KIND_GLOBAL: slot = *o.global; break;
        case KIND_ENTITY_I32:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                slot = *reinterpret_cast<int32_t *>(EntityField(objectEntityPos, (uint16_t)o.offset));
            break;
        case KIND_ENTITY_U8:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                slot = *EntityField(objectEntityPos, (uint16_t)o.offset);
            break;
        case KIND_ENTITY_AT:
            if (Entity *e = EntityAtRegister(o.index))
                slot = *reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(e) + o.offset);
            break;
        case KIND_VARIABLE: ReadVariable(o.id, ResolveIndex(RefOf(o)), &slot); break;
        default: break;
    }
}

SCRIPT_HOT void StoreCachedAny(const CachedOperand &o, int32_t value) {
    switch (o.store) {
        case KIND_GLOBAL: *o.global = value; break;
        case KIND_ENTITY_I32:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                *reinterpret_cast<int32_t *>(EntityField(objectEntityPos, (uint16_t)o.offset)) = value;
            break;
        case KIND_ENTITY_U8:
            if ((uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT)
                *EntityField(objectEntityPos, (uint16_t)o.offset) = (uint8_t)value;
            break;
        case KIND_ENTITY_AT:
            if (Entity *e = EntityAtRegister(o.index))
                *reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(e) + o.offset) = value;
            break;
        case KIND_CODE_WORD:
            *o.global = value;
            ScriptCodeWordChanged(o.value);
            break;
        case KIND_VARIABLE: StoreVariable(o.id, ResolveIndex(RefOf(o)), value); break;
        default: break;
    }
}

// Any opcode: read the operands, run the opcode as the decoding path does, store back.
SCRIPT_HOT int32_t RunCachedGeneric(const CachedInstruction *ci, ScriptCursor *c) {
    int32_t *op = scriptEng.operands;
    for (int32_t i = 0; i < ci->count; ++i) ReadCachedAny(ci->operand[i], op[i]);
    c->at = ci->at;
    c->pos = ci->next;
    StepResult step = ExecuteOpcode(ci->opcode, *c);
    if (step == STEP_END) return -1;
    if (step == STEP_STORE)
        for (int32_t i = 0; i < ci->count; ++i) StoreCachedAny(ci->operand[i], op[i]);
    return c->pos;
}

// ---- the forms ----
//
// How a form reaches an operand: P through `global` (a constant or a variable at a fixed place), E a
// 32-bit and B a byte field of the running entity, A a 32-bit field of the entity an index register
// names (an index off the list reads nothing and stores nothing, as on the decoding path), W a word
// of the code area at a fixed index (the frame words the script compiler keeps values in): read
// through `global` as P, and a store into a word some record was decoded from empties the cache.
enum FormKind : uint8_t { FORM_NONE, FORM_P, FORM_E, FORM_B, FORM_A, FORM_W, FORM_KIND_COUNT };

template <int K> SCRIPT_HOT void ReadForm(const CachedOperand &o, uint8_t *self, int32_t &slot) {
    switch (K) {
        case FORM_P:
        case FORM_W: slot = *o.global; break;
        case FORM_E: slot = *reinterpret_cast<int32_t *>(self + o.offset); break;
        case FORM_B: slot = self[o.offset]; break;
        case FORM_A: {
            const int32_t i = scriptEng.arrayPosition[o.index];
            if ((uint32_t)i < (uint32_t)ENTITY_COUNT)
                slot = *reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(&objectEntityList[i]) +
                                                    o.offset);
            break;
        }
        default: break;
    }
}

// Returns true when the store emptied the cache: the records, the running one with them, no longer
// stand for the code, and the loop goes on by finding the next instruction again.
template <int K> SCRIPT_HOT bool StoreForm(const CachedOperand &o, uint8_t *self, int32_t value) {
    switch (K) {
        case FORM_P: *o.global = value; break;
        case FORM_E: *reinterpret_cast<int32_t *>(self + o.offset) = value; break;
        case FORM_A: {
            const int32_t i = scriptEng.arrayPosition[o.index];
            if ((uint32_t)i < (uint32_t)ENTITY_COUNT)
                *reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(&objectEntityList[i]) + o.offset) =
                    value;
            break;
        }
        case FORM_W:
            *o.global = value;
            if (__builtin_expect(cacheCovered[o.value], 0)) {
                ClearScriptCodeCache();
                return true;
            }
            break;
        default: break;
    }
    return false;
}

// The target of a failed test: the record worked it out for its own table index when it was decoded,
// for the event it was decoded in.
struct RecordTarget {
    const ScriptCursor &c;
    const CachedInstruction *ci;
    uint64_t context;
    SCRIPT_HOT int32_t operator()(int32_t k, int32_t x) const {
        return context == ci->context ? ci->target : JumpTarget(c.codeStart, c.jumpTable, k, x);
    }
};

// A switch's table entry, with the case bounds the record read when it was decoded.
struct RecordSwitchTable {
    const ScriptCursor &c;
    const CachedInstruction *ci;
    uint64_t context;
    SCRIPT_HOT bool Bound(int32_t x, int32_t *word) const {
        if (context == ci->context) {
            *word = x == 0 ? ci->low : ci->high;
            return true;
        }
        return TableWord(c.jumpTable, ci->operand[0].value, x, word);
    }
    SCRIPT_HOT int32_t Target(int32_t x) const {
        return JumpTarget(c.codeStart, c.jumpTable, ci->operand[0].value, x);
    }
};

// One row per form the loop runs inline: its name, its family, its opcode (the arithmetic and the
// tests) and how it reaches its operands (arithmetic: op0 and op1; tests: op1 and op2; switch: op1).
// The shape numbers, the loop's labels and ChooseShape's lookup are all made from this list.
//
// Arithmetic: op0 is stored (P: a variable, never a constant), op1 is a constant, a read-only
// variable, or a plain location that op0's store leaves alone, so writing it back would change
// nothing and is skipped (a code word op1 is read as P: writing its own value back changes no word,
// so the records decoded from it still stand). ReadTable (op0 = entry op1 of the table at op2) has
// the same forms, and its op2 is kept as op1 is, reached through `global`.
#define SCRIPT_STORED_SHAPES(X, OP, FAMILY)                                                                  \
    X(OP##_PP, FAMILY, OP_##OP, FORM_P, FORM_P)                                                              \
    X(OP##_PE, FAMILY, OP_##OP, FORM_P, FORM_E)                                                              \
    X(OP##_PA, FAMILY, OP_##OP, FORM_P, FORM_A)                                                              \
    X(OP##_EP, FAMILY, OP_##OP, FORM_E, FORM_P)                                                              \
    X(OP##_EE, FAMILY, OP_##OP, FORM_E, FORM_E)                                                              \
    X(OP##_EA, FAMILY, OP_##OP, FORM_E, FORM_A)                                                              \
    X(OP##_AP, FAMILY, OP_##OP, FORM_A, FORM_P)                                                              \
    X(OP##_AE, FAMILY, OP_##OP, FORM_A, FORM_E)                                                              \
    X(OP##_AA, FAMILY, OP_##OP, FORM_A, FORM_A)                                                              \
    X(OP##_WP, FAMILY, OP_##OP, FORM_W, FORM_P)                                                              \
    X(OP##_WE, FAMILY, OP_##OP, FORM_W, FORM_E)                                                              \
    X(OP##_WA, FAMILY, OP_##OP, FORM_W, FORM_A)
#define SCRIPT_BINARY_SHAPES(X, OP) SCRIPT_STORED_SHAPES(X, OP, BINARY)
#define SCRIPT_UNARY_SHAPES(X, OP)                                                                           \
    X(OP##_P, UNARY, OP_##OP, FORM_P, FORM_NONE)                                                             \
    X(OP##_E, UNARY, OP_##OP, FORM_E, FORM_NONE)                                                             \
    X(OP##_A, UNARY, OP_##OP, FORM_A, FORM_NONE)                                                             \
    X(OP##_W, UNARY, OP_##OP, FORM_W, FORM_NONE)
// Tests: the table index is a constant; neither compared operand is stored.
#define SCRIPT_TEST_SHAPES(X, OP, FAMILY)                                                                    \
    X(OP##_PP, FAMILY, OP_##OP, FORM_P, FORM_P)                                                              \
    X(OP##_PE, FAMILY, OP_##OP, FORM_P, FORM_E)                                                              \
    X(OP##_PA, FAMILY, OP_##OP, FORM_P, FORM_A)                                                              \
    X(OP##_EP, FAMILY, OP_##OP, FORM_E, FORM_P)                                                              \
    X(OP##_EE, FAMILY, OP_##OP, FORM_E, FORM_E)                                                              \
    X(OP##_EA, FAMILY, OP_##OP, FORM_E, FORM_A)                                                              \
    X(OP##_BP, FAMILY, OP_##OP, FORM_B, FORM_P)                                                              \
    X(OP##_BE, FAMILY, OP_##OP, FORM_B, FORM_E)                                                              \
    X(OP##_BA, FAMILY, OP_##OP, FORM_B, FORM_A)                                                              \
    X(OP##_AP, FAMILY, OP_##OP, FORM_A, FORM_P)                                                              \
    X(OP##_AE, FAMILY, OP_##OP, FORM_A, FORM_E)                                                              \
    X(OP##_AA, FAMILY, OP_##OP, FORM_A, FORM_A)
#define SCRIPT_SHAPES(X)                                                                                     \
    SCRIPT_BINARY_SHAPES(X, SET)                                                                             \
    SCRIPT_BINARY_SHAPES(X, ADD)                                                                             \
    SCRIPT_BINARY_SHAPES(X, SUB)                                                                             \
    SCRIPT_BINARY_SHAPES(X, MUL)                                                                             \
    SCRIPT_BINARY_SHAPES(X, DIV)                                                                             \
    SCRIPT_BINARY_SHAPES(X, SHIFTRIGHT)                                                                      \
    SCRIPT_BINARY_SHAPES(X, SHIFTLEFT)                                                                       \
    SCRIPT_BINARY_SHAPES(X, AND)                                                                             \
    SCRIPT_BINARY_SHAPES(X, OR)                                                                              \
    SCRIPT_BINARY_SHAPES(X, XOR)                                                                             \
    SCRIPT_BINARY_SHAPES(X, MOD)                                                                             \
    SCRIPT_UNARY_SHAPES(X, INC)                                                                              \
    SCRIPT_UNARY_SHAPES(X, DEC)                                                                              \
    SCRIPT_UNARY_SHAPES(X, NEGATE)                                                                           \
    SCRIPT_STORED_SHAPES(X, READTABLE, TABLE)                                                                \
    SCRIPT_TEST_SHAPES(X, IFEQUAL, IF)                                                                       \
    SCRIPT_TEST_SHAPES(X, IFGREATER, IF)                                                                     \
    SCRIPT_TEST_SHAPES(X, IFGREATEROREQUAL, IF)                                                              \
    SCRIPT_TEST_SHAPES(X, IFLOWER, IF)                                                                       \
    SCRIPT_TEST_SHAPES(X, IFLOWEROREQUAL, IF)                                                                \
    SCRIPT_TEST_SHAPES(X, IFNOTEQUAL, IF)                                                                    \
    SCRIPT_TEST_SHAPES(X, WHILEEQUAL, WHILE)                                                                 \
    SCRIPT_TEST_SHAPES(X, WHILEGREATER, WHILE)                                                               \
    SCRIPT_TEST_SHAPES(X, WHILEGREATEROREQUAL, WHILE)                                                        \
    SCRIPT_TEST_SHAPES(X, WHILELOWER, WHILE)                                                                 \
    SCRIPT_TEST_SHAPES(X, WHILELOWEROREQUAL, WHILE)                                                          \
    SCRIPT_TEST_SHAPES(X, WHILENOTEQUAL, WHILE)                                                              \
    X(SWITCH_P, SWITCH, OP_SWITCH, FORM_P, FORM_NONE)                                                        \
    X(SWITCH_E, SWITCH, OP_SWITCH, FORM_E, FORM_NONE)                                                        \
    X(SWITCH_B, SWITCH, OP_SWITCH, FORM_B, FORM_NONE)                                                        \
    X(SWITCH_A, SWITCH, OP_SWITCH, FORM_A, FORM_NONE)                                                        \
    X(DROP, DROP, 0, FORM_NONE, FORM_NONE)                                                                   \
    X(END, END, OP_END, FORM_NONE, FORM_NONE)                                                                \
    X(POP_JUMP, POP_JUMP, 0, FORM_NONE, FORM_NONE)

enum ShapeFamily : uint8_t {
    FAMILY_HANDLER,
    FAMILY_BINARY,
    FAMILY_UNARY,
    FAMILY_DROP,
    FAMILY_END,
    FAMILY_IF,
    FAMILY_WHILE,
    FAMILY_POP_JUMP,
    FAMILY_SWITCH,
    FAMILY_TABLE
};

enum CachedShape : uint16_t {
    SHAPE_HANDLER, // RunCachedGeneric
#define SHAPE_NUMBER(name, family, opcode, k0, k1) SHAPE_##name,
    SCRIPT_SHAPES(SHAPE_NUMBER)
#undef SHAPE_NUMBER
        SHAPE_COUNT
};

struct ShapeRow {
    uint8_t family;
    uint8_t opcode;
    uint8_t k0, k1;
};

constexpr ShapeRow shapeRows[] = {{FAMILY_HANDLER, 0, FORM_NONE, FORM_NONE},
#define SHAPE_ROW(name, family, opcode, k0, k1) {FAMILY_##family, opcode, k0, k1},
                                  SCRIPT_SHAPES(SHAPE_ROW)
#undef SHAPE_ROW
};
static_assert(sizeof(shapeRows) / sizeof(shapeRows[0]) == SHAPE_COUNT, "one row per shape");

// Fused forms: the commonest pairs of an instruction and the one it falls through to in the demo's
// scripts (counted over the golden replays, in order of their counts), run as one form without the
// dispatch between them. The first is straight-line (arithmetic, a table read or a drop), so it goes
// on to the second (decoded afresh when the first's store into a code word emptied the cache). Each
// row names both forms by their rows in the list above; the loop's pair labels are made from this list.
#define FORM_KINDS_P FORM_P, FORM_NONE
#define FORM_KINDS_W FORM_W, FORM_NONE
#define FORM_KINDS_PP FORM_P, FORM_P
#define FORM_KINDS_PE FORM_P, FORM_E
#define FORM_KINDS_PA FORM_P, FORM_A
#define FORM_KINDS_EP FORM_E, FORM_P
#define FORM_KINDS_WP FORM_W, FORM_P
#define ROW_BINARY(OP, KK) OP##_##KK, BINARY, OP_##OP, FORM_KINDS_##KK
#define ROW_UNARY(OP, K) OP##_##K, UNARY, OP_##OP, FORM_KINDS_##K
#define ROW_TABLE(KK) READTABLE_##KK, TABLE, OP_READTABLE, FORM_KINDS_##KK
#define ROW_IF(OP, KK) OP##_##KK, IF, OP_##OP, FORM_KINDS_##KK
#define ROW_DROP DROP, DROP, 0, FORM_NONE, FORM_NONE
#define ROW_END END, END, OP_END, FORM_NONE, FORM_NONE
#define ROW_POP_JUMP POP_JUMP, POP_JUMP, 0, FORM_NONE, FORM_NONE
#define SCRIPT_PAIR(X, FIRST, SECOND) X(FIRST, SECOND)
#define SCRIPT_PAIRS(X)                                                                                      \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PP), ROW_TABLE(PP))                                                       \
    SCRIPT_PAIR(X, ROW_UNARY(INC, P), ROW_POP_JUMP)                                                          \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PP), ROW_BINARY(MUL, PP))                                                 \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PP), ROW_BINARY(SET, PP))                                                 \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PE), ROW_BINARY(SHIFTRIGHT, PP))                                          \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PP), ROW_BINARY(SHIFTRIGHT, PP))                                          \
    SCRIPT_PAIR(X, ROW_TABLE(PP), ROW_IF(IFGREATER, PP))                                                     \
    SCRIPT_PAIR(X, ROW_BINARY(SHIFTRIGHT, PP), ROW_BINARY(AND, PP))                                          \
    SCRIPT_PAIR(X, ROW_BINARY(MUL, PP), ROW_BINARY(ADD, PP))                                                 \
    SCRIPT_PAIR(X, ROW_BINARY(SHIFTRIGHT, PP), ROW_BINARY(SUB, PA))                                          \
    SCRIPT_PAIR(X, ROW_TABLE(PP), ROW_IF(IFEQUAL, PP))                                                       \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PP), ROW_BINARY(ADD, PP))                                                 \
    SCRIPT_PAIR(X, ROW_TABLE(PP), ROW_BINARY(SET, PP))                                                       \
    SCRIPT_PAIR(X, ROW_BINARY(SUB, PA), ROW_BINARY(SET, PE))                                                 \
    SCRIPT_PAIR(X, ROW_BINARY(MUL, PP), ROW_BINARY(SET, PP))                                                 \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PE), ROW_BINARY(SUB, PA))                                                 \
    SCRIPT_PAIR(X, ROW_UNARY(INC, P), ROW_TABLE(EP))                                                         \
    SCRIPT_PAIR(X, ROW_TABLE(EP), ROW_UNARY(INC, P))                                                         \
    SCRIPT_PAIR(X, ROW_BINARY(SUB, PP), ROW_BINARY(SET, PP))                                                 \
    SCRIPT_PAIR(X, ROW_DROP, ROW_END)                                                                        \
    SCRIPT_PAIR(X, ROW_BINARY(SHIFTRIGHT, PP), ROW_IF(IFLOWER, PP))                                          \
    SCRIPT_PAIR(X, ROW_BINARY(SET, PP), ROW_BINARY(DIV, PP))                                                 \
    SCRIPT_PAIR(X, ROW_BINARY(SET, WP), ROW_IF(IFGREATEROREQUAL, PP))                                        \
    SCRIPT_PAIR(X, ROW_UNARY(INC, W), ROW_POP_JUMP)                                                          \
    SCRIPT_PAIR(X, ROW_TABLE(PP), ROW_IF(IFGREATEROREQUAL, PP))

struct PairRow {
    uint16_t first, second;
};

constexpr PairRow pairRows[] = {
#define PAIR_ROW(NA, FA, OA, A0, A1, NB, FB, OB, B0, B1) {SHAPE_##NA, SHAPE_##NB},
    SCRIPT_PAIRS(PAIR_ROW)
#undef PAIR_ROW
};
const int32_t PAIR_COUNT = (int32_t)(sizeof(pairRows) / sizeof(pairRows[0]));

constexpr bool RowIs(uint16_t shape, uint8_t family, uint8_t opcode, uint8_t k0, uint8_t k1) {
    return shapeRows[shape].family == family && shapeRows[shape].opcode == opcode &&
           shapeRows[shape].k0 == k0 && shapeRows[shape].k1 == k1;
}
constexpr bool StraightLine(uint8_t family) {
    return family == FAMILY_BINARY || family == FAMILY_UNARY || family == FAMILY_DROP ||
           family == FAMILY_TABLE;
}
#define PAIR_CHECK(NA, FA, OA, A0, A1, NB, FB, OB, B0, B1)                                                   \
    static_assert(RowIs(SHAPE_##NA, FAMILY_##FA, OA, A0, A1) && RowIs(SHAPE_##NB, FAMILY_##FB, OB, B0, B1),  \
                  "a pair names its forms as the list does");                                                \
    static_assert(StraightLine(FAMILY_##FA), "the first of a pair always goes on to the second");
SCRIPT_PAIRS(PAIR_CHECK)
#undef PAIR_CHECK

constexpr uint8_t FamilyOf(int32_t opcode) {
    if (opcode >= OP_SET && opcode <= OP_NEGATE)
        return opcode == OP_INC || opcode == OP_DEC || opcode == OP_NEGATE ? FAMILY_UNARY : FAMILY_BINARY;
    if (opcode >= OP_IFEQUAL && opcode <= OP_IFNOTEQUAL) return FAMILY_IF;
    if (opcode >= OP_WHILEEQUAL && opcode <= OP_WHILENOTEQUAL) return FAMILY_WHILE;
    switch (opcode) {
        case OP_END: return FAMILY_END;
        case OP_ENDIF:
        case OP_ENDSWITCH: return FAMILY_DROP;
        case OP_ELSE:
        case OP_LOOP:
        case OP_BREAK: return FAMILY_POP_JUMP;
        case OP_SWITCH: return FAMILY_SWITCH;
        case OP_READTABLE: return FAMILY_TABLE;
        default: return FAMILY_HANDLER;
    }
}

// The form for an opcode and the kinds of its operands (as in the rows), made from the rows.
struct ShapeTable {
    uint16_t shape[OPCODE_COUNT][FORM_KIND_COUNT][FORM_KIND_COUNT];
};

constexpr ShapeTable MakeShapeTable() {
    ShapeTable t = {};
    for (int32_t opcode = 0; opcode < OPCODE_COUNT; ++opcode) {
        const uint8_t family = FamilyOf(opcode);
        const bool byOpcode = family == FAMILY_BINARY || family == FAMILY_UNARY || family == FAMILY_IF ||
                              family == FAMILY_WHILE;
        for (uint32_t shape = 1; shape < SHAPE_COUNT; ++shape) {
            const ShapeRow &row = shapeRows[shape];
            if (row.family == family && (!byOpcode || row.opcode == opcode))
                t.shape[opcode][row.k0][row.k1] = (uint16_t)shape;
        }
    }
    return t;
}

constexpr ShapeTable shapeTable = MakeShapeTable();

// Where an operand's value lives, for telling whether storing one operand can change another.
struct Location {
    bool entity; // a field of some entity; otherwise the variable at `global`
    const int32_t *global;
    uint32_t offset, size; // the field's bytes in Entity
    int32_t reg;           // KIND_ENTITY_AT: the index register that picks the entity, else -1
};

Location LocationOf(const CachedOperand &o) {
    switch (o.read) {
        case KIND_GLOBAL: {
            const uintptr_t p = (uintptr_t)o.global, base = (uintptr_t)objectEntityList;
            if (p >= base && p < base + sizeof(objectEntityList))
                return {true, nullptr, (uint32_t)((p - base) % sizeof(Entity)), 4, -1};
            return {false, o.global, 0, 4, -1};
        }
        case KIND_ENTITY_U8: return {true, nullptr, o.offset, 1, -1};
        case KIND_ENTITY_AT: return {true, nullptr, o.offset, 4, o.index};
        default: return {true, nullptr, o.offset, 4, -1};
    }
}

// Whether storing `first` leaves `second` as it was read: its value and which variable it names.
// Fields at the same offset may be the same entity's; a global that picks an entity moves the field.
bool StoreLeavesSecond(const CachedOperand &first, const CachedOperand &second) {
    const Location a = LocationOf(first), b = LocationOf(second);
    if (!a.entity && !b.entity) return a.global != b.global;
    if (!a.entity)
        return a.global != &objectEntityPos && (b.reg < 0 || a.global != &scriptEng.arrayPosition[b.reg]);
    if (!b.entity) return true;
    return a.offset + a.size <= b.offset || b.offset + b.size <= a.offset;
}

uint16_t ChooseShape(const CachedInstruction &ci) {
    const CachedOperand *o = ci.operand;
    auto readForm = [&](int i) -> uint8_t {
        switch (o[i].read) {
            case KIND_CONSTANT:
            case KIND_GLOBAL: return FORM_P;
            case KIND_ENTITY_I32: return FORM_E;
            case KIND_ENTITY_U8: return FORM_B;
            case KIND_ENTITY_AT: return FORM_A;
            default: return FORM_NONE;
        }
    };
    // An operand a form reads and stores: a plain location whose store is the plain write. A store
    // that moves the running entity goes through the handler, after which the loop finds it again.
    auto storedForm = [&](int i) -> uint8_t {
        if (o[i].read == KIND_GLOBAL && o[i].store == KIND_CODE_WORD) return FORM_W;
        if (o[i].read != o[i].store) return FORM_NONE;
        switch (o[i].read) {
            case KIND_GLOBAL: return o[i].global == &objectEntityPos ? FORM_NONE : FORM_P;
            case KIND_ENTITY_I32: return FORM_E;
            case KIND_ENTITY_AT: return FORM_A;
            default: return FORM_NONE;
        }
    };
    // An operand after op0 whose write-back the form skips: a constant or read-only variable, or a
    // plain location that op0's store leaves alone (writing back what was read changes nothing then).
    auto keptForm = [&](int i) -> uint8_t {
        if (o[i].read == KIND_CONSTANT || o[i].store == KIND_NOTHING) return readForm(i);
        const uint8_t k = storedForm(i);
        if (k == FORM_NONE || !StoreLeavesSecond(o[0], o[i])) return FORM_NONE;
        return k == FORM_W ? (uint8_t)FORM_P : k;
    };
    const uint8_t family = FamilyOf(ci.opcode);
    uint8_t k0 = FORM_NONE, k1 = FORM_NONE;
    switch (family) {
        case FAMILY_HANDLER: return SHAPE_HANDLER;
        case FAMILY_BINARY:
            k0 = storedForm(0);
            k1 = keptForm(1);
            if (k0 == FORM_NONE || k1 == FORM_NONE) return SHAPE_HANDLER;
            break;
        case FAMILY_TABLE:
            k0 = storedForm(0);
            k1 = keptForm(1);
            if (k0 == FORM_NONE || k1 == FORM_NONE || keptForm(2) != FORM_P) return SHAPE_HANDLER;
            break;
        case FAMILY_UNARY:
            k0 = storedForm(0);
            if (k0 == FORM_NONE) return SHAPE_HANDLER;
            break;
        case FAMILY_IF:
        case FAMILY_WHILE:
            if (o[0].read != KIND_CONSTANT) return SHAPE_HANDLER;
            k0 = readForm(1);
            k1 = readForm(2);
            if (k0 == FORM_NONE || k1 == FORM_NONE) return SHAPE_HANDLER;
            break;
        case FAMILY_SWITCH:
            if (o[0].read != KIND_CONSTANT) return SHAPE_HANDLER;
            k0 = readForm(1);
            if (k0 == FORM_NONE) return SHAPE_HANDLER;
            break;
        default: break;
    }
    return shapeTable.shape[ci.opcode][k0][k1];
}

// How a variable reference is kept: its kinds for reading and storing and where it lives.
void DecodeReference(const OperandRef &r, CachedOperand &o) {
    const uint8_t mode = (uint8_t)(r.mode >= 1 && r.mode <= 3 ? r.mode : 0);
    const uint8_t indexKind = r.indexKind == 1 ? 1 : 0;
    o.id = (uint8_t)r.id;
    o.index = (uint8_t)(mode | indexKind << 2);
    o.value = r.indexValue;
    o.read = o.store = KIND_VARIABLE;
    const VariableAccess &a = scriptVariableAccess.access[r.id];
    // Mode 1 names an entity or element by a constant or by an index register; an index register
    // outside 0-8 counts as the constant 0.
    const bool constantIndex = mode == 1 && (indexKind == 0 || (uint32_t)r.indexValue >= 9u);
    const int32_t index = indexKind == 0 ? r.indexValue : 0;
    if (r.id == VAR_SCRIPTWORD && constantIndex) {
        // A word of the code area: read plainly; a store also tells the cache which word changed.
        // Off the area it reads and stores nothing.
        if ((uint32_t)index >= (uint32_t)SCRIPTDATA_COUNT) {
            o.read = o.store = KIND_NOTHING;
            return;
        }
        o.global = &scriptData[index];
        o.value = index;
        o.read = KIND_GLOBAL;
        o.store = KIND_CODE_WORD;
        return;
    }
    auto kindOf = [&](uint8_t access) -> uint8_t {
        switch (access) {
            case ACCESS_GLOBAL_I32: o.global = a.global; return KIND_GLOBAL;
            case ACCESS_NONE: return KIND_NOTHING;
            case ACCESS_ENTITY_I32:
                if (mode == 0) {
                    o.offset = a.offset;
                    return KIND_ENTITY_I32;
                }
                if (mode == 1 && !constantIndex) {
                    o.offset = a.offset;
                    o.index = (uint8_t)r.indexValue;
                    return KIND_ENTITY_AT;
                }
                if (constantIndex) {
                    if ((uint32_t)index >= (uint32_t)ENTITY_COUNT) return KIND_NOTHING;
                    o.global = reinterpret_cast<int32_t *>(EntityField(index, a.offset));
                    return KIND_GLOBAL;
                }
                return KIND_VARIABLE;
            case ACCESS_ENTITY_U8:
                if (mode != 0) return KIND_VARIABLE;
                o.offset = a.offset;
                return KIND_ENTITY_U8;
            default:
                if (constantIndex) {
                    // An array element at a fixed place, read and stored plainly.
                    bool known;
                    int32_t *element = PlainArrayElement(r.id, index, &known);
                    if (known) {
                        if (!element) return KIND_NOTHING;
                        o.global = element;
                        return KIND_GLOBAL;
                    }
                }
                return KIND_VARIABLE;
        }
    };
    o.read = kindOf(a.read);
    o.store = kindOf(a.store);
}

// The labels a new record takes: its form's (or the pair's it starts), the end of the event (the jump
// it does not know yet), and for link records, the one that finds the record they lead to and the one
// that follows it.
struct StartLabels {
    void *const *shapes;
    void *const *pairs; // one per row of pairRows
    const void *end, *findLink, *followLink;
};

// Decodes the instruction at pos into a new record without reading any variable; null when it
// cannot be kept (text, many operands, near the end of the code, a malformed operand, a full cache).
// What tests and switches read from the jump table is worked out for the event c.
CachedInstruction *CacheInstruction(int32_t pos, const ScriptCursor &c, const StartLabels &labels) {
    if (cacheCount >= CACHE_CAPACITY || (uint32_t)pos > (uint32_t)(SCRIPTDATA_COUNT - MAX_PLAIN_INSTRUCTION))
        return nullptr;
    const int32_t *w = scriptData;
    int32_t opcode = w[pos];
    if ((uint32_t)opcode >= (uint32_t)OPCODE_COUNT) return nullptr;
    int32_t count = scriptOpcodeSizes[opcode];
    if (count > CACHED_OPERANDS) return nullptr;
    CachedInstruction &ci = cacheRecords[cacheCount];
    ci.opcode = (uint8_t)opcode;
    ci.count = (uint8_t)count;
    int32_t at = pos + 1;
    for (int32_t i = 0; i < count; ++i) {
        CachedOperand &o = ci.operand[i];
        o = CachedOperand{};
        int32_t type = w[at];
        if (type == SCRIPTOPERAND_CONSTANT) {
            o.read = KIND_CONSTANT;
            o.store = KIND_NOTHING;
            o.value = w[at + 1];
            o.global = &o.value;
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
        DecodeReference(r, o);
    }
    ci.at = pos;
    ci.next = at;
    ci.link = nullptr;
    ci.jump = nullptr;
    ci.jumpLabel = labels.end;
    ci.jumpPos = -1;
    ci.jumpBack = false;
    ci.jumpDrops = false;
    ci.isLink = false;
    ci.shape = ChooseShape(ci);
    ci.label = labels.shapes[ci.shape];
    ci.jumpSlot = (uint8_t)PopJumpSlot(opcode);
    ci.context = NO_CONTEXT;
    ci.target = -1;
    ci.low = ci.high = 0;
    const uint8_t family = shapeRows[ci.shape].family;
    const int32_t k = ci.operand[0].value;
    if (family == FAMILY_IF || family == FAMILY_WHILE) {
        ci.context = EventContext(c);
        ci.target =
            JumpTarget(c.codeStart, c.jumpTable, k, family == FAMILY_IF ? IF_FAIL_SLOT : WHILE_EXIT_SLOT);
    } else if (family == FAMILY_SWITCH && TableWord(c.jumpTable, k, 0, &ci.low) &&
               TableWord(c.jumpTable, k, 1, &ci.high)) {
        ci.context = EventContext(c);
    }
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

// A link record in the next slot, leading to the record at pos (null: not known yet).
void AppendLink(int32_t pos, CachedInstruction *to, const StartLabels &labels) {
    CachedInstruction &ci = cacheRecords[cacheCount++];
    ci = CachedInstruction{};
    ci.at = ci.next = pos;
    ci.jumpPos = -1;
    ci.jumpLabel = labels.end;
    ci.link = to;
    ci.label = to ? labels.followLink : labels.findLink;
    ci.isLink = true;
}

// Whether the instruction after this one is run by falling through to it: not after an end, a return,
// a switch or a pop that jumps (Else, Loop, Break), whose next instructions are reached by jumps, if at
// all, and decoded when first jumped to.
bool GoesOn(int32_t opcode) {
    const uint8_t family = FamilyOf(opcode);
    return opcode != OP_END && opcode != OP_RETURN && family != FAMILY_POP_JUMP && family != FAMILY_SWITCH;
}

// Longest run decoded at once; a longer one goes on through a link record.
const int32_t RUN_LENGTH = 256;

// Decodes the instructions from pos on into consecutive records, up to one whose next instruction is
// not run by falling through, one that is decoded already or cannot be kept, or the run's length; a
// link record closes a run that does not end with an end instruction. A slot is always kept free for that
// link. A record followed by the second form of a pair it starts runs as that pair.
CachedInstruction *DecodeRun(int32_t pos, const ScriptCursor &c, const StartLabels &labels) {
    if (cacheCount > CACHE_CAPACITY - 2) return nullptr;
    CachedInstruction *first = CacheInstruction(pos, c, labels);
    if (!first) return nullptr;
    CachedInstruction *last = first;
    for (int32_t length = 1; last->opcode != OP_END; ++length) {
        const int32_t next = last->next;
        CachedInstruction *known = (uint32_t)next < (uint32_t)SCRIPTDATA_COUNT ? CachedAt(next) : nullptr;
        CachedInstruction *follower = nullptr;
        if (!known && GoesOn(last->opcode) && length < RUN_LENGTH && cacheCount <= CACHE_CAPACITY - 2)
            follower = CacheInstruction(next, c, labels);
        if (!follower) {
            AppendLink(next, known, labels);
            break;
        }
        last = follower;
    }
    for (CachedInstruction *ci = first; ci < last; ++ci)
        for (int32_t i = 0; i < PAIR_COUNT; ++i)
            if (pairRows[i].first == ci->shape && pairRows[i].second == ci[1].shape)
                ci->label = labels.pairs[i];
    return first;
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

// The record for the instruction at pos, decoding the run from there into the cache on its first run;
// null when it cannot be kept (or pos is off the code).
SCRIPT_HOT CachedInstruction *FindCached(int32_t pos, const ScriptCursor &c, const StartLabels &labels) {
    if ((uint32_t)pos >= (uint32_t)SCRIPTDATA_COUNT) return nullptr;
    CachedInstruction *ci = CachedAt(pos);
    return ci ? ci : DecodeRun(pos, c, labels);
}

} // namespace

// Each form's own dispatch jump only helps while the compiler keeps them apart.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping")))
#endif
void ProcessScript(int32_t *code, int32_t *jumpTable, uint8_t event) {
    jumpTableStackPos = 0;
    functionStackPos = 0;
    const uintptr_t codeBytes = (uintptr_t)code - (uintptr_t)scriptData;
    const uintptr_t tableBytes = (uintptr_t)jumpTable - (uintptr_t)jumpTableData;
    if (codeBytes >= sizeof(scriptData) || tableBytes >= sizeof(jumpTableData)) return;

    // The steps left: the event's own budget, or what the hook has left when that is less (its
    // stop is silent). The hook is charged one step for the event's start, and at the end for the
    // steps taken.
    int32_t steps = scriptEventBudget > 0 ? scriptEventBudget : 0x7FFFFFFF;
    const int32_t hook = scriptBudget;
    int32_t hookLeft = 0, firstSteps = steps;
    bool hookLimits = false;
    if (hook >= 0) {
        if (hook == 0) return;
        hookLeft = hook - 1;
        hookLimits = hookLeft <= steps;
        if (hookLimits) steps = firstSteps = hookLeft;
    }

    ScriptCursor c = {(int32_t)(codeBytes / sizeof(int32_t)), (int32_t)(tableBytes / sizeof(int32_t)), 0,
                      event, 0};
    int32_t pos = c.codeStart;
    const bool useCache = scriptCacheEnabled;
    // What the forms keep in locals (see the top of the file).
    int32_t *const op = scriptEng.operands;
    int32_t r0 = op[0], r1 = op[1], r2 = op[2];
    int32_t sp = 0;
    uint8_t *self = nullptr;
    uint64_t context = EventContext(c);
    // The record running, and the record whose run led to pos when the loop has to find the record
    // there (a link record learns where it leads, any other record where it jumped). All belong to
    // `epoch`.
    CachedInstruction *ci;
    CachedInstruction *from;
    bool fromFellThrough = false;
    uint32_t epoch = cacheEpoch;

    static void *const shapes[] = {&&shape_handler,
#define SHAPE_LABEL(name, family, opcode, k0, k1) &&shape_##name,
                                   SCRIPT_SHAPES(SHAPE_LABEL)
#undef SHAPE_LABEL
    };
    static_assert(sizeof(shapes) / sizeof(shapes[0]) == SHAPE_COUNT, "one label per shape");
    static void *const pairs[] = {
#define PAIR_LABEL(NA, FA, OA, A0, A1, NB, FB, OB, B0, B1) &&pair_##NA##__##NB,
        SCRIPT_PAIRS(PAIR_LABEL)
#undef PAIR_LABEL
    };
    static_assert(sizeof(pairs) / sizeof(pairs[0]) == PAIR_COUNT, "one label per pair");
    static const StartLabels labels = {shapes, pairs, &&done, &&find_link, &&follow_link};

#define SPILL()                                                                                              \
    do {                                                                                                     \
        op[0] = r0;                                                                                          \
        op[1] = r1;                                                                                          \
        op[2] = r2;                                                                                          \
        jumpTableStackPos = sp;                                                                              \
    } while (0)
#define RELOAD()                                                                                             \
    do {                                                                                                     \
        r0 = op[0];                                                                                          \
        r1 = op[1];                                                                                          \
        r2 = op[2];                                                                                          \
        sp = jumpTableStackPos;                                                                              \
    } while (0)
// Each form ends by dispatching the next one itself (a GNU "labels as values" jump), so every form
// has its own jump to predict.
#define FALL_THROUGH()                                                                                       \
    do {                                                                                                     \
        ++ci;                                                                                                \
        goto * ci->label;                                                                                    \
    } while (0)
// The first form of a pair goes on to the second without a dispatch.
#define STEP_ON() ++ci
// A jump back to this instruction or an earlier one is a step of the budget.
#define GO_TO(P)                                                                                             \
    do {                                                                                                     \
        const int32_t target_ = (P);                                                                         \
        if (target_ == ci->next) FALL_THROUGH();                                                             \
        if (target_ == ci->jumpPos) {                                                                        \
            if (ci->jumpBack && --steps < 0) {                                                               \
                pos = ci->at;                                                                                \
                goto out_of_steps;                                                                           \
            }                                                                                                \
            if (ci->jumpDrops) DropJumpTable(sp);                                                            \
            const void *label_ = ci->jumpLabel;                                                              \
            ci = ci->jump;                                                                                   \
            goto *label_;                                                                                    \
        }                                                                                                    \
        if (target_ < 0) goto done;                                                                          \
        if (target_ <= ci->at && --steps < 0) {                                                              \
            pos = ci->at;                                                                                    \
            goto out_of_steps;                                                                               \
        }                                                                                                    \
        pos = target_;                                                                                       \
        from = ci;                                                                                           \
        fromFellThrough = false;                                                                             \
        goto find;                                                                                           \
    } while (0)
// The body of each form, by family. THEN ends a straight-line form: FALL_THROUGH, or STEP_ON when
// the form is the first of a pair.
// A store that emptied the cache goes on from the next instruction, decoded afresh.
#define STORE_OP0(K0)                                                                                        \
    do {                                                                                                     \
        if (StoreForm<K0>(ci->operand[0], self, r0)) {                                                       \
            pos = ci->next;                                                                                  \
            from = nullptr;                                                                                  \
            goto find;                                                                                       \
        }                                                                                                    \
    } while (0)
#define SHAPE_BODY_BINARY(OPCODE, K0, K1, THEN)                                                              \
    ReadForm<K0>(ci->operand[0], self, r0);                                                                  \
    ReadForm<K1>(ci->operand[1], self, r1);                                                                  \
    r0 = Arithmetic(OPCODE, r0, r1);                                                                         \
    STORE_OP0(K0);                                                                                           \
    THEN();
#define SHAPE_BODY_UNARY(OPCODE, K0, K1, THEN)                                                               \
    ReadForm<K0>(ci->operand[0], self, r0);                                                                  \
    r0 = Arithmetic(OPCODE, r0, 0);                                                                          \
    STORE_OP0(K0);                                                                                           \
    THEN();
#define SHAPE_BODY_DROP(OPCODE, K0, K1, THEN)                                                                \
    DropJumpTable(sp);                                                                                       \
    THEN();
#define SHAPE_BODY_END(OPCODE, K0, K1, THEN) goto done;
#define SHAPE_BODY_IF(OPCODE, K0, K1, THEN)                                                                  \
    r0 = ci->operand[0].value;                                                                               \
    ReadForm<K0>(ci->operand[1], self, r1);                                                                  \
    ReadForm<K1>(ci->operand[2], self, r2);                                                                  \
    GO_TO(RunIf(sp, OPCODE, r0, r1, r2, ci->next, RecordTarget{c, ci, context}));
#define SHAPE_BODY_WHILE(OPCODE, K0, K1, THEN)                                                               \
    r0 = ci->operand[0].value;                                                                               \
    ReadForm<K0>(ci->operand[1], self, r1);                                                                  \
    ReadForm<K1>(ci->operand[2], self, r2);                                                                  \
    GO_TO(RunWhile(sp, OPCODE, r0, r1, r2, ci->next, RecordTarget{c, ci, context}));
#define SHAPE_BODY_TABLE(OPCODE, K0, K1, THEN)                                                               \
    ReadForm<K0>(ci->operand[0], self, r0);                                                                  \
    ReadForm<K1>(ci->operand[1], self, r1);                                                                  \
    ReadForm<FORM_P>(ci->operand[2], self, r2);                                                              \
    if (const int32_t *entry_ = TableEntry(r2, r1)) r0 = *entry_;                                            \
    STORE_OP0(K0);                                                                                           \
    THEN();
#define SHAPE_BODY_POP_JUMP(OPCODE, K0, K1, THEN) GO_TO(RunPopJump(sp, ci->jumpSlot, EventTarget{c}));
#define SHAPE_BODY_SWITCH(OPCODE, K0, K1, THEN)                                                              \
    r0 = ci->operand[0].value;                                                                               \
    ReadForm<K0>(ci->operand[1], self, r1);                                                                  \
    GO_TO(RunSwitch(sp, r0, r1, RecordSwitchTable{c, ci, context}));
#define SHAPE_CODE(name, family, opcode, k0, k1)                                                             \
    shape_##name : {                                                                                         \
        SHAPE_BODY_##family(opcode, k0, k1, FALL_THROUGH)                                                    \
    }
#define PAIR_CODE(NA, FA, OA, A0, A1, NB, FB, OB, B0, B1)                                                    \
    pair_##NA##__##NB : {                                                                                    \
        SHAPE_BODY_##FA(OA, A0, A1, STEP_ON) SHAPE_BODY_##FB(OB, B0, B1, FALL_THROUGH)                       \
    }

    // The event's first record, when it is known.
    if (useCache && (uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT) {
        const uint32_t entry = cacheIndex[pos];
        if ((entry >> 16) == epoch) {
            ci = &cacheRecords[entry & 0xFFFF];
            self = reinterpret_cast<uint8_t *>(&objectEntityList[objectEntityPos]);
            goto * ci->label;
        }
    }
    from = nullptr; // the first record learns nothing
    goto find;

find:
    // The forms reach the running entity through `self`; with the entity off the list (a script
    // moved it there) the instructions run decoded until it is back.
    ci =
        useCache && (uint32_t)objectEntityPos < (uint32_t)ENTITY_COUNT ? FindCached(pos, c, labels) : nullptr;
    if (!ci) {
        SPILL();
        int32_t target = RunDecoded(pos, c);
        RELOAD();
        context = EventContext(c);
        if (target < 0) goto done;
        if (target <= pos && --steps < 0) goto out_of_steps;
        pos = target;
        from = nullptr;
        goto find;
    }
    self = reinterpret_cast<uint8_t *>(&objectEntityList[objectEntityPos]);
    if (from && epoch == cacheEpoch) {
        if (fromFellThrough) {
            from->link = ci;
            from->label = &&follow_link;
        } else {
            from->jump = ci;
            from->jumpPos = pos;
            from->jumpLabel = ci->label;
            from->jumpBack = pos <= from->at;
            // A link record after the drop may still change its label; then the jump goes to the drop.
            from->jumpDrops = ci->shape == SHAPE_DROP && !ci[1].isLink;
            if (from->jumpDrops) {
                from->jump = ci + 1;
                from->jumpLabel = ci[1].label;
            }
        }
    }
    epoch = cacheEpoch;
    goto * ci->label;

find_link:
    // A link record that does not know where it leads yet.
    pos = ci->next;
    from = ci;
    fromFellThrough = true;
    goto find;

follow_link:
    ci = ci->link;
    goto * ci->label;

shape_handler : {
    const int32_t at = ci->at;
    SPILL();
    const int32_t target = RunCachedGeneric(ci, &c);
    RELOAD();
    context = EventContext(c);
    // A handler that changed code words has emptied the cache, and every link with it; one that
    // moved the running entity needs it found again.
    if (epoch != cacheEpoch || (uint32_t)objectEntityPos >= (uint32_t)ENTITY_COUNT) {
        if (target < 0) goto done;
        if (target <= at && --steps < 0) {
            pos = at;
            goto out_of_steps;
        }
        pos = target;
        from = nullptr;
        goto find;
    }
    self = reinterpret_cast<uint8_t *>(&objectEntityList[objectEntityPos]);
    GO_TO(target);
}

    SCRIPT_SHAPES(SHAPE_CODE)
    SCRIPT_PAIRS(PAIR_CODE)

out_of_steps:
    SPILL();
    if (!hookLimits) ReportScriptStop(pos, event, "runs without end");
done:
    SPILL();
    if (hook > 0) {
        int32_t left = hookLeft - (firstSteps - (steps < 0 ? 0 : steps));
        scriptBudget = left < 0 ? 0 : left;
    }

#undef PAIR_CODE
#undef SHAPE_CODE
#undef SHAPE_BODY_SWITCH
#undef SHAPE_BODY_TABLE
#undef SHAPE_BODY_POP_JUMP
#undef SHAPE_BODY_WHILE
#undef SHAPE_BODY_IF
#undef SHAPE_BODY_END
#undef SHAPE_BODY_DROP
#undef SHAPE_BODY_UNARY
#undef SHAPE_BODY_BINARY
#undef STORE_OP0
#undef GO_TO
#undef STEP_ON
#undef FALL_THROUGH
#undef RELOAD
#undef SPILL
}
