// The decoded-instruction cache the interpreter loop runs from, with its handlers and inline forms.
//
// The first time an instruction runs from a code position, its operands are decoded once into a
// record: constants keep their value, variable references keep the id with the direct access of
// script_variables.cpp resolved, and a handler is chosen for the opcode and the operands' kinds.
// Later runs from that position go straight to the handler, which still reads every variable and
// stores every variable operand back in order, exactly as the decoding path does. Instructions with
// text operands (the text is copied on every run) or more than four operands are not kept. Loading
// and clearing code empties the cache; a script store into a code word that a record was decoded
// from empties it too, so a record never outlives the words it came from.

#include <string.h>

#include "engine/script/script_opcodes.h"

namespace {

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
    int32_t at;              // the instruction's own position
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
    c->at = ci->at;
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
    op[0] = Arithmetic(OP, op[0], op[1]);
    StoreCached<K0>(ci->operand[0], op[0]);
    if (STORE1) StoreCached<K1>(ci->operand[1], op[1]);
    return ci->next;
}

template <int OP, int K0> int32_t RunCachedUnary(const CachedInstruction *ci, ScriptCursor *) {
    int32_t *op = scriptEng.operands;
    ReadCached<K0>(ci->operand[0], op[0]);
    op[0] = Arithmetic(OP, op[0], 0);
    StoreCached<K0>(ci->operand[0], op[0]);
    return ci->next;
}

// If and while tests with a constant table index, specialised on the compared operands' kinds.
template <int OP, int KA, int KB> int32_t RunCachedTest(const CachedInstruction *ci, ScriptCursor *c) {
    int32_t *op = scriptEng.operands;
    op[0] = ci->operand[0].value;
    ReadCached<KA>(ci->operand[1], op[1]);
    ReadCached<KB>(ci->operand[2], op[2]);
    if (IsIfOpcode(OP)) return RunIf(*c, OP, op[0], op[1], op[2], ci->next);
    return RunWhile(*c, OP, op[0], op[1], op[2], ci->next);
}

// The operand-less control flow and the switch with a constant table index.
int32_t RunCachedEnd(const CachedInstruction *, ScriptCursor *) {
    return -1;
}

int32_t RunCachedDrop(const CachedInstruction *ci, ScriptCursor *) {
    DropJumpTable();
    return ci->next;
}

int32_t RunCachedPopJump(const CachedInstruction *ci, ScriptCursor *c) {
    return RunPopJump(*c, ci->jumpSlot);
}

template <int KV> int32_t RunCachedSwitch(const CachedInstruction *ci, ScriptCursor *c) {
    int32_t *op = scriptEng.operands;
    op[0] = ci->operand[0].value;
    ReadCached<KV>(ci->operand[1], op[1]);
    c->pos = ci->next;
    return RunSwitch(*c, op[0], op[1]) ? c->pos : -1;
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
    // A binary or unary function stores every variable operand; the handlers store them in their
    // own kind, so the stored kind must be the read kind.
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
        case OP_ELSE:
        case OP_LOOP:
        case OP_BREAK: return RunCachedPopJump;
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
    if ((IsIfOpcode(ci.opcode) || IsWhileOpcode(ci.opcode)) && o[0].read == KIND_CONSTANT) {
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

// ---- the inline forms ----
//
// Forms the interpreter loop runs without calling the handler: straight-line arithmetic on globals
// and fields of the running entity whose second operand needs no store (see RunCachedBinary), tests
// of a global or field against a constant with a constant table index, switch on a global or field
// with a constant table index, the pops that jump (the table word in `jumpSlot`), the dropping of a
// finished block and the end. One row per form: its name, its family, the opcode (arithmetic only),
// and the kinds of the operands it reads (arithmetic: op0 and op1; tests: op1 and op2; switch: op1).
// The shape numbers, the loop's labels and ChooseShape's lookup are all made from this list.
#define SCRIPT_ARITHMETIC_SHAPES(X, OPNAME)                                                                  \
    X(OPNAME##_GC, BINARY, OP_##OPNAME, KIND_GLOBAL, KIND_CONSTANT)                                          \
    X(OPNAME##_GG, BINARY, OP_##OPNAME, KIND_GLOBAL, KIND_GLOBAL)                                            \
    X(OPNAME##_GE, BINARY, OP_##OPNAME, KIND_GLOBAL, KIND_ENTITY_I32)                                        \
    X(OPNAME##_EC, BINARY, OP_##OPNAME, KIND_ENTITY_I32, KIND_CONSTANT)                                      \
    X(OPNAME##_EG, BINARY, OP_##OPNAME, KIND_ENTITY_I32, KIND_GLOBAL)                                        \
    X(OPNAME##_EE, BINARY, OP_##OPNAME, KIND_ENTITY_I32, KIND_ENTITY_I32)
#define SCRIPT_SHAPES(X)                                                                                     \
    SCRIPT_ARITHMETIC_SHAPES(X, SET)                                                                         \
    SCRIPT_ARITHMETIC_SHAPES(X, ADD)                                                                         \
    SCRIPT_ARITHMETIC_SHAPES(X, SUB)                                                                         \
    X(INC_G, UNARY, OP_INC, KIND_GLOBAL, KIND_NOTHING)                                                       \
    X(INC_E, UNARY, OP_INC, KIND_ENTITY_I32, KIND_NOTHING)                                                   \
    X(DEC_G, UNARY, OP_DEC, KIND_GLOBAL, KIND_NOTHING)                                                       \
    X(DEC_E, UNARY, OP_DEC, KIND_ENTITY_I32, KIND_NOTHING)                                                   \
    X(DROP, DROP, 0, KIND_NOTHING, KIND_NOTHING)                                                             \
    X(END, END, 0, KIND_NOTHING, KIND_NOTHING)                                                               \
    X(IF_GC, IF, 0, KIND_GLOBAL, KIND_CONSTANT)                                                              \
    X(IF_EC, IF, 0, KIND_ENTITY_I32, KIND_CONSTANT)                                                          \
    X(WHILE_GC, WHILE, 0, KIND_GLOBAL, KIND_CONSTANT)                                                        \
    X(WHILE_EC, WHILE, 0, KIND_ENTITY_I32, KIND_CONSTANT)                                                    \
    X(POP_JUMP, POP_JUMP, 0, KIND_NOTHING, KIND_NOTHING)                                                     \
    X(SWITCH_G, SWITCH, 0, KIND_GLOBAL, KIND_NOTHING)                                                        \
    X(SWITCH_E, SWITCH, 0, KIND_ENTITY_I32, KIND_NOTHING)

enum ShapeFamily : uint8_t {
    FAMILY_HANDLER,
    FAMILY_BINARY,
    FAMILY_UNARY,
    FAMILY_DROP,
    FAMILY_END,
    FAMILY_IF,
    FAMILY_WHILE,
    FAMILY_POP_JUMP,
    FAMILY_SWITCH
};

enum CachedShape : uint8_t {
    SHAPE_HANDLER, // call `run`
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

constexpr ShapeRow shapeRows[] = {{FAMILY_HANDLER, 0, KIND_NOTHING, KIND_NOTHING},
#define SHAPE_ROW(name, family, opcode, k0, k1) {FAMILY_##family, opcode, k0, k1},
                                  SCRIPT_SHAPES(SHAPE_ROW)
#undef SHAPE_ROW
};
static_assert(sizeof(shapeRows) / sizeof(shapeRows[0]) == SHAPE_COUNT, "one row per shape");

uint8_t FamilyOf(int32_t opcode) {
    switch (opcode) {
        case OP_SET:
        case OP_ADD:
        case OP_SUB: return FAMILY_BINARY;
        case OP_INC:
        case OP_DEC: return FAMILY_UNARY;
        case OP_END: return FAMILY_END;
        case OP_ENDIF:
        case OP_ENDSWITCH: return FAMILY_DROP;
        case OP_ELSE:
        case OP_LOOP:
        case OP_BREAK: return FAMILY_POP_JUMP;
        case OP_SWITCH: return FAMILY_SWITCH;
        default:
            if (IsIfOpcode(opcode)) return FAMILY_IF;
            if (IsWhileOpcode(opcode)) return FAMILY_WHILE;
            return FAMILY_HANDLER;
    }
}

uint8_t ChooseShape(const CachedInstruction &ci) {
    const CachedOperand *o = ci.operand;
    // The forms read and store an operand in one kind: a constant, or a global or field whose read
    // and store are both the plain access; KIND_COUNT marks any other operand.
    auto kind = [&](int i) -> uint8_t {
        switch (o[i].read) {
            case KIND_CONSTANT: return KIND_CONSTANT;
            case KIND_GLOBAL: return o[i].store == KIND_GLOBAL ? KIND_GLOBAL : KIND_COUNT;
            case KIND_ENTITY_I32: return o[i].store == KIND_ENTITY_I32 ? KIND_ENTITY_I32 : KIND_COUNT;
            default: return KIND_COUNT;
        }
    };
    const uint8_t family = FamilyOf(ci.opcode);
    uint8_t k0 = KIND_NOTHING, k1 = KIND_NOTHING;
    switch (family) {
        case FAMILY_HANDLER: return SHAPE_HANDLER;
        case FAMILY_BINARY:
            k0 = kind(0);
            k1 = kind(1);
            // The second operand is not stored back, so the first one's store must leave it alone.
            if (k1 != KIND_CONSTANT && k1 != KIND_COUNT && !StoreLeavesSecond(o[0], o[1]))
                return SHAPE_HANDLER;
            break;
        case FAMILY_UNARY: k0 = kind(0); break;
        case FAMILY_IF:
        case FAMILY_WHILE:
            if (kind(0) != KIND_CONSTANT) return SHAPE_HANDLER;
            k0 = kind(1);
            k1 = kind(2);
            break;
        case FAMILY_SWITCH:
            if (kind(0) != KIND_CONSTANT) return SHAPE_HANDLER;
            k0 = kind(1);
            break;
        default: break;
    }
    const bool arithmetic = family == FAMILY_BINARY || family == FAMILY_UNARY;
    for (uint8_t shape = 1; shape < SHAPE_COUNT; ++shape) {
        const ShapeRow &row = shapeRows[shape];
        if (row.family == family && (!arithmetic || row.opcode == ci.opcode) && row.k0 == k0 && row.k1 == k1)
            return shape;
    }
    return SHAPE_HANDLER;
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
    ci.at = pos;
    ci.next = at;
    ci.link = nullptr;
    ci.jump = nullptr;
    ci.jumpPos = -1;
    ci.run = ChooseHandler(ci);
    ci.shape = ChooseShape(ci);
    ci.jumpSlot = (uint8_t)PopJumpSlot(opcode);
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

    // The steps left: the event's own budget, or what the hook has left when that is less (its
    // stop is silent). The hook is charged one step for the event's start, and at the end for the
    // steps taken.
    const int32_t hook = scriptBudget;
    if (hook == 0) return;
    const int32_t hookLeft = hook - 1;
    const int32_t eventSteps = scriptEventBudget > 0 ? scriptEventBudget : 0x7FFFFFFF;
    const bool hookLimits = hook > 0 && hookLeft <= eventSteps;
    const int32_t firstSteps = hookLimits ? hookLeft : eventSteps;
    int32_t steps = firstSteps;
    struct HookBack {
        const int32_t hook, hookLeft, firstSteps;
        const int32_t &steps;
        ~HookBack() {
            if (hook > 0) {
                int32_t left = hookLeft - (firstSteps - (steps < 0 ? 0 : steps));
                scriptBudget = left < 0 ? 0 : left;
            }
        }
    } hookBack{hook, hookLeft, firstSteps, steps};

    ScriptCursor c = {(int32_t)(code - scriptData), (int32_t)(jumpTable - jumpTableData), 0, event, 0};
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
    // form has its own jump to predict.
    static void *const shapes[] = {&&shape_handler,
#define SHAPE_LABEL(name, family, opcode, k0, k1) &&shape_##name,
                                   SCRIPT_SHAPES(SHAPE_LABEL)
#undef SHAPE_LABEL
    };
    static_assert(sizeof(shapes) / sizeof(shapes[0]) == SHAPE_COUNT, "one label per shape");

// Runs record ci, or finds the record at pos when ci is not known yet; the record `current` whose run
// led there then learns it (FELL: as its link, else as its jump), so only that path keeps `from`.
#define DISPATCH(FELL)                                                                                       \
    do {                                                                                                     \
        if (!ci) {                                                                                           \
            from = current;                                                                                  \
            fromFellThrough = (FELL);                                                                        \
            goto find;                                                                                       \
        }                                                                                                    \
        current = ci;                                                                                        \
        o = current->operand;                                                                                \
        goto *shapes[current->shape];                                                                        \
    } while (0)
#define FALL_THROUGH()                                                                                       \
    do {                                                                                                     \
        pos = current->next;                                                                                 \
        ci = current->link;                                                                                  \
        DISPATCH(true);                                                                                      \
    } while (0)
// A jump back to this instruction or an earlier one is a step of the budget.
#define GO_TO(P)                                                                                             \
    do {                                                                                                     \
        int32_t target_ = (P);                                                                               \
        if (target_ < 0) return;                                                                             \
        if (target_ <= pos && --steps < 0) goto out_of_steps;                                                \
        pos = target_;                                                                                       \
        const bool fell_ = pos == current->next;                                                             \
        ci = fell_ ? current->link : pos == current->jumpPos ? current->jump : nullptr;                      \
        DISPATCH(fell_);                                                                                     \
    } while (0)
// The body of each form, by family.
#define SHAPE_BODY_BINARY(OPCODE, K0, K1)                                                                    \
    ReadCached<K0>(o[0], op[0]);                                                                             \
    ReadCached<K1>(o[1], op[1]);                                                                             \
    op[0] = Arithmetic(OPCODE, op[0], op[1]);                                                                \
    StoreCached<K0>(o[0], op[0]);                                                                            \
    FALL_THROUGH();
#define SHAPE_BODY_UNARY(OPCODE, K0, K1)                                                                     \
    ReadCached<K0>(o[0], op[0]);                                                                             \
    op[0] = Arithmetic(OPCODE, op[0], 0);                                                                    \
    StoreCached<K0>(o[0], op[0]);                                                                            \
    FALL_THROUGH();
#define SHAPE_BODY_DROP(OPCODE, K0, K1)                                                                      \
    DropJumpTable();                                                                                         \
    FALL_THROUGH();
#define SHAPE_BODY_END(OPCODE, K0, K1) return;
#define SHAPE_BODY_IF(OPCODE, K0, K1)                                                                        \
    op[0] = o[0].value;                                                                                      \
    ReadCached<K0>(o[1], op[1]);                                                                             \
    ReadCached<K1>(o[2], op[2]);                                                                             \
    GO_TO(RunIf(c, current->opcode, op[0], op[1], op[2], current->next));
#define SHAPE_BODY_WHILE(OPCODE, K0, K1)                                                                     \
    op[0] = o[0].value;                                                                                      \
    ReadCached<K0>(o[1], op[1]);                                                                             \
    ReadCached<K1>(o[2], op[2]);                                                                             \
    GO_TO(RunWhile(c, current->opcode, op[0], op[1], op[2], current->next));
#define SHAPE_BODY_POP_JUMP(OPCODE, K0, K1) GO_TO(RunPopJump(c, current->jumpSlot));
#define SHAPE_BODY_SWITCH(OPCODE, K0, K1)                                                                    \
    op[0] = o[0].value;                                                                                      \
    ReadCached<K0>(o[1], op[1]);                                                                             \
    c.pos = current->next;                                                                                   \
    if (!RunSwitch(c, op[0], op[1])) return;                                                                 \
    GO_TO(c.pos);
#define SHAPE_CODE(name, family, opcode, k0, k1)                                                             \
    shape_##name : {                                                                                         \
        SHAPE_BODY_##family(opcode, k0, k1)                                                                  \
    }

    goto find; // from is null: the first record learns nothing

find:
    ci = useCache ? FindCached(pos) : nullptr;
    if (!ci) {
        int32_t target = RunDecoded(pos, c);
        if (target < 0) return;
        if (target <= pos && --steps < 0) goto out_of_steps;
        pos = target;
        from = nullptr;
        goto find;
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

shape_handler : {
    int32_t target = current->run(current, &c);
    // A handler that changed code words has emptied the cache, and every link with it.
    if (epoch != cacheEpoch) {
        if (target < 0) return;
        if (target <= pos && --steps < 0) goto out_of_steps;
        pos = target;
        from = nullptr;
        goto find;
    }
    GO_TO(target);
}

out_of_steps:
    if (!hookLimits) ReportScriptStop(pos, event, "runs without end");
    return;

    SCRIPT_SHAPES(SHAPE_CODE)

#undef SHAPE_CODE
#undef SHAPE_BODY_SWITCH
#undef SHAPE_BODY_POP_JUMP
#undef SHAPE_BODY_WHILE
#undef SHAPE_BODY_IF
#undef SHAPE_BODY_END
#undef SHAPE_BODY_DROP
#undef SHAPE_BODY_UNARY
#undef SHAPE_BODY_BINARY
#undef GO_TO
#undef FALL_THROUGH
#undef DISPATCH
}
