// What each opcode of the interpreter's own families does, written once: arithmetic, comparison and the
// jump-table stack with the control flow built on it. The decoding path (script_interpreter.cpp) and
// the decoded-instruction cache with its handlers and inline forms (script_cache.cpp) all call these;
// with a constant opcode each folds to the one operation it names.
#pragma once

#include "engine/script/script_internal.h"

#define SCRIPT_HOT inline __attribute__((always_inline))
#define SCRIPT_COLD __attribute__((noinline))

// ---- the running event ----

// Where the running event is: code start C, jump table base J and the next word.
struct ScriptCursor {
    int32_t codeStart;
    int32_t jumpTable;
    int32_t pos;
    uint8_t event;
    int32_t at; // the running instruction's opcode word, for the report of a stop
};

// What an instruction leaves to the loop: go on, write the variable operands back first, or end.
enum StepResult { STEP_NEXT, STEP_STORE, STEP_END };

// A decoded operand that named a variable; id -1 for constants, strings and ids above 240.
struct OperandRef {
    int32_t id;
    int32_t mode;
    int32_t indexKind;
    int32_t indexValue;
};

SCRIPT_HOT int32_t Wrap(int64_t value) {
    return (int32_t)(uint32_t)(uint64_t)value;
}

// The entity or element index a variable reference names.
SCRIPT_HOT int32_t ResolveIndex(const OperandRef &ref) {
    if (ref.mode < 1 || ref.mode > 3) return objectEntityPos;
    int32_t i = ref.indexValue;
    if (ref.indexKind == 1) i = (uint32_t)i < 9u ? scriptEng.arrayPosition[i] : 0;
    if (ref.mode == 1) return i;
    return ref.mode == 2 ? Wrap((int64_t)objectEntityPos + i) : Wrap((int64_t)objectEntityPos - i);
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

// ---- arithmetic: Set to Negate (opcodes 1-14), op0 = f(op0, op1) on 32-bit two's complement ----

SCRIPT_HOT bool IsArithmeticOpcode(int32_t opcode) {
    return opcode >= OP_SET && opcode <= OP_NEGATE;
}

// The unary functions ignore b.
SCRIPT_HOT int32_t Arithmetic(int32_t opcode, int32_t a, int32_t b) {
    const uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    switch (opcode) {
        case OP_SET: return b;
        case OP_ADD: return (int32_t)(ua + ub);
        case OP_SUB: return (int32_t)(ua - ub);
        case OP_INC: return (int32_t)(ua + 1u);
        case OP_DEC: return (int32_t)(ua - 1u);
        case OP_MUL: return (int32_t)(ua * ub);
        // Division by zero gives 0; the one overflowing quotient wraps.
        case OP_DIV: return b == 0 ? 0 : b == -1 ? (int32_t)(0u - ua) : a / b;
        case OP_SHIFTRIGHT: return a >> (b & 31);
        case OP_SHIFTLEFT: return (int32_t)(ua << (b & 31));
        case OP_AND: return a & b;
        case OP_OR: return a | b;
        case OP_XOR: return a ^ b;
        case OP_MOD: return b == 0 || b == -1 ? 0 : a % b;
        case OP_NEGATE: return (int32_t)(0u - ua);
        default: return a;
    }
}

// ---- comparison: the checks (15-18), the if tests (19-24) and the while tests (27-32) ----

SCRIPT_HOT bool IsIfOpcode(int32_t opcode) {
    return opcode >= OP_IFEQUAL && opcode <= OP_IFNOTEQUAL;
}

SCRIPT_HOT bool IsWhileOpcode(int32_t opcode) {
    return opcode >= OP_WHILEEQUAL && opcode <= OP_WHILENOTEQUAL;
}

SCRIPT_HOT bool Compare(int32_t opcode, int32_t a, int32_t b) {
    switch (opcode) {
        case OP_CHECKEQUAL:
        case OP_IFEQUAL:
        case OP_WHILEEQUAL: return a == b;
        case OP_CHECKGREATER:
        case OP_IFGREATER:
        case OP_WHILEGREATER: return a > b;
        case OP_IFGREATEROREQUAL:
        case OP_WHILEGREATEROREQUAL: return a >= b;
        case OP_CHECKLOWER:
        case OP_IFLOWER:
        case OP_WHILELOWER: return a < b;
        case OP_IFLOWEROREQUAL:
        case OP_WHILELOWEROREQUAL: return a <= b;
        default: return a != b; // CheckNotEqual, IfNotEqual, WhileNotEqual
    }
}

// ---- the jump-table stack and the jumps through the tables ----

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

// The stack position `sp` is jumpTableStackPos, or the interpreter loop's copy of it while it runs
// its own forms.
SCRIPT_HOT bool PushJumpTable(int32_t &sp, int32_t k) {
    if ((uint32_t)sp >= (uint32_t)SCRIPT_STACK_SIZE - 1) return false;
    jumpTableStack[++sp] = k;
    return true;
}

SCRIPT_HOT bool PopJumpTable(int32_t &sp, int32_t *k) {
    if (sp <= 0 || sp >= SCRIPT_STACK_SIZE) return false;
    *k = jumpTableStack[sp--];
    return true;
}

// EndIf and EndSwitch only drop the entry; with nothing open they have nothing to drop.
SCRIPT_HOT void DropJumpTable(int32_t &sp) {
    if (sp > 0) --sp;
}

// The table word Else (T[1], the end of the block), Loop (T[0], the while test) and Break (T[3], the
// end of the switch) jump to after popping their entry.
SCRIPT_HOT int32_t PopJumpSlot(int32_t opcode) {
    return opcode == OP_ELSE ? 1 : opcode == OP_BREAK ? 3 : 0;
}

// The table word an if test goes to when it fails (T[0]) and a while test when it fails (T[1]).
const int32_t IF_FAIL_SLOT = 0, WHILE_EXIT_SLOT = 1;

// The control flow of the if and while tests and of the pops that jump. Each returns the position to
// go on from (`next` is the one after the instruction), or -1 to end the event. `target(k, x)` is
// JumpTarget(C, J, k, x) of the running event; the cache passes one that knows its answer already.

// If: push k; when the test fails, go to T[0].
template <typename Target>
SCRIPT_HOT int32_t RunIf(int32_t &sp, int32_t opcode, int32_t k, int32_t a, int32_t b, int32_t next,
                         Target target) {
    if (!PushJumpTable(sp, k)) return -1;
    return Compare(opcode, a, b) ? next : target(k, IF_FAIL_SLOT);
}

// While: when the test passes, push k and enter; otherwise go to T[1] without pushing.
template <typename Target>
SCRIPT_HOT int32_t RunWhile(int32_t &sp, int32_t opcode, int32_t k, int32_t a, int32_t b, int32_t next,
                            Target target) {
    if (!Compare(opcode, a, b)) return target(k, WHILE_EXIT_SLOT);
    return PushJumpTable(sp, k) ? next : -1;
}

// Else, Loop and Break: pop k and go to T[slot].
template <typename Target> SCRIPT_HOT int32_t RunPopJump(int32_t &sp, int32_t slot, Target target) {
    int32_t k;
    if (!PopJumpTable(sp, &k)) return -1;
    return target(k, slot);
}

// Switch (k, v): push k; outside [T[0], T[1]] go to T[2], else to T[4 + v - T[0]]. Returns the
// position to go on from, or -1 to end the event. `table` reads the entry's words: Bound(x, &word)
// T[0] and T[1], false when off the table; Target(x) as `target` above.
template <typename Table>
SCRIPT_HOT int32_t RunSwitch(int32_t &sp, int32_t k, int32_t v, const Table &table) {
    int32_t low, high;
    if (!PushJumpTable(sp, k) || !table.Bound(0, &low) || !table.Bound(1, &high)) return -1;
    int64_t entry = v < low || v > high ? 2 : 4 + (int64_t)v - low;
    if (entry >= JUMPTABLE_COUNT) return -1;
    return table.Target((int32_t)entry);
}

// The table targets of the running event, for the functions above.
struct EventTarget {
    const ScriptCursor &c;
    SCRIPT_HOT int32_t operator()(int32_t k, int32_t x) const {
        return JumpTarget(c.codeStart, c.jumpTable, k, x);
    }
};

// The words of switch entry k of the running event.
struct EventSwitchTable {
    const ScriptCursor &c;
    int32_t k;
    SCRIPT_HOT bool Bound(int32_t x, int32_t *word) const { return TableWord(c.jumpTable, k, x, word); }
    SCRIPT_HOT int32_t Target(int32_t x) const { return JumpTarget(c.codeStart, c.jumpTable, k, x); }
};

// ---- shared by the two paths ----

// Longest instruction without text operands: the opcode and 11 variable references of 5 words.
const int32_t MAX_PLAIN_INSTRUCTION = 1 + 11 * 5;

// Runs one instruction whose operands are decoded in scriptEng.operands; c.pos holds the position
// after it and is moved by jumps.
StepResult ExecuteOpcode(int32_t opcode, ScriptCursor &c);

// One instruction the way that needs no cache: decode, run, store back. Returns the position to go
// on from, or -1 to end the event.
int32_t RunDecoded(int32_t pos, ScriptCursor &c);
