// Interpreter: operand decoding, the store-back rule, arithmetic, control flow over jump tables, script
// functions, native calls, and the safety rules for malformed code.
#include <limits.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script_internal.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

// Every test gets scriptCacheEnabled as its parameter and a reset script state. Tests with several
// cases reset again inside their loops, since registers and stacks would otherwise carry over.
class ScriptInterpreter : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        scriptCacheEnabled = GetParam();
        ResetScriptState();
    }
};

// Characters are packed four to a word with room for a terminator, so a text of n takes n / 4 + 1
// words: three fit in one word, four already need two. One word too few or too many would make the
// decoder read the next opcode from the wrong place.
TEST_P(ScriptInterpreter, TextOperandsTakeLengthOverFourPlusOneWords) {
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"empty-text-one-word", ""},
        {"three-characters-one-word", "abc"},
        {"four-characters-two-words", "Abcd"},
        {"five-characters-two-words", "abcde"},
        {"eight-characters-three-words", "Data/Spr"},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        Block b;
        b.Op(OP_UNLOADSHEET, {Str(c.text)});
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(7)}); // decodes only if the text took the right words
        b.End();
        RunMain(b);
        EXPECT_STREQ(scriptText, c.text.c_str()) << c.name;
        EXPECT_EQ(scriptEng.scratch, (int32_t)c.text.size()) << c.name;
        EXPECT_EQ(scriptEng.tempValue[0], 7) << c.name;
    }
}

TEST_P(ScriptInterpreter, TextLongerThan255CharactersIsCutButFullySkipped) {
    std::string text(300, 'x');
    // Index 254 is the last character that is kept. Marking it shows that exactly the first 255
    // survive and that the cut does not take one character too many.
    text[254] = 'y';
    Block b;
    b.Op(OP_UNLOADSHEET, {Str(text)});
    // The text takes 300 / 4 + 1 = 76 words. The decoder has to step over all of them and not just
    // over the part it copied, or this Set would never be decoded.
    b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(7)});
    b.End();
    RunMain(b);
    EXPECT_EQ(strlen(scriptText), 255u);
    EXPECT_EQ(scriptText[254], 'y');
    EXPECT_EQ(scriptEng.tempValue[0], 7);
}

// The script runs on entity 10, so the offset modes reach 10 + 3 = 13 and 10 - 4 = 6. In mode 1
// the entity comes straight from a constant or from an index register, and register 2 holds 5.
TEST_P(ScriptInterpreter, VariableReferenceModesPickTheEntity) {
    struct Case {
        const char *name;
        Operand target;
        int32_t entity;
    } cases[] = {
        {"mode-0-running-entity", Var(VAR_OBJECT_VALUE0), 10},
        {"mode-1-constant-index", Var(VAR_OBJECT_VALUE0, 700), 700},
        {"mode-1-index-register", VarAt(VAR_OBJECT_VALUE0, 2), 5},
        {"mode-1-register-8-is-the-temp-cursor", VarAt(VAR_OBJECT_VALUE0, 8), TEMP_ENTITY_START},
        {"mode-2-running-plus-offset", VarOffset(VAR_OBJECT_VALUE0, 2, 3), 13},
        {"mode-3-running-minus-offset", VarOffset(VAR_OBJECT_VALUE0, 3, 4), 6},
        {"unknown-mode-acts-as-mode-0", VarOffset(VAR_OBJECT_VALUE0, 9, 0), 10},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        scriptEng.arrayPosition[2] = 5;
        Block b;
        b.Op(OP_SET, {c.target, C(99)});
        b.End();
        RunMain(b, 1, 10);
        int32_t changed = 0;
        // Counts the entities touched, because a store to the right one would not reveal a second
        // store somewhere else.
        for (const Entity &e : objectEntityList) changed += e.values[0] != 0;
        EXPECT_EQ(objectEntityList[c.entity].values[0], 99) << c.name;
        EXPECT_EQ(changed, 1) << c.name;
    }
}

TEST_P(ScriptInterpreter, StoreBackWalksOperandsInOrderAndRecomputesIndices) {
    // Add with the same variable twice: the second, unchanged operand is written last.
    scriptEng.tempValue[0] = 5;
    Block add;
    add.Op(OP_ADD, {Var(VAR_TEMPVALUE0), Var(VAR_TEMPVALUE0)});
    add.End();
    RunMain(add);
    // Decoding gives 5 and 5, and the Add makes the first operand 10. The store-back then writes
    // 10 and after it the untouched 5 into the same variable, so the sum is lost. Scripts see this
    // result, so the order of the stores must stay as it is.
    EXPECT_EQ(scriptEng.tempValue[0], 5);

    // The second operand's index register is read again after the first operand changed it.
    ResetScriptState();
    // Decoding reads entity 2's value, 7, and the Set puts it into register 0. When the second
    // operand is written back, its entity is worked out anew from register 0, now 7, so entity 7
    // receives the 7.
    scriptEng.arrayPosition[0] = 2;
    objectEntityList[2].values[0] = 7;
    Block set;
    set.Op(OP_SET, {Var(VAR_ARRAYPOS0), VarAt(VAR_OBJECT_VALUE0, 0)});
    set.End();
    RunMain(set);
    EXPECT_EQ(scriptEng.arrayPosition[0], 7);
    EXPECT_EQ(objectEntityList[7].values[0], 7);

    // Functions that do not store leave their variable operands alone.
    ResetScriptState();
    scriptEng.tempValue[0] = 3;
    Block check;
    // The checks report through checkResult only and have no store-back, unlike the arithmetic
    // functions above.
    check.Op(OP_CHECKEQUAL, {Var(VAR_TEMPVALUE0), C(3)});
    check.End();
    RunMain(check);
    EXPECT_EQ(scriptEng.checkResult, 1);
    EXPECT_EQ(scriptEng.tempValue[0], 3);
}

// The second operand is written back even when it names the field the first one stored through
// another reference (an index register, a fixed entity number), and so undoes that store.
TEST_P(ScriptInterpreter, SecondOperandNamingTheStoredFieldAnotherWayIsWrittenBack) {
    // In the first three cases both operands name entity 3's x: 10 + 10 = 20 is stored and then
    // overwritten with the old 10. In the last two they name different fields, so the sums stay:
    // 10 + 4 = 14 and 50 + 10 = 60. A shortcut that skips the second store must recognise all such
    // aliases.
    struct Case {
        const char *name;
        Operand first, second;
        int32_t runningX, otherX; // entity 3 (running, and ArrayPos0) and entity 5 (ArrayPos1) after
    } cases[] = {
        {"register-and-running", VarAt(VAR_OBJECT_XPOS, 0), Var(VAR_OBJECT_XPOS), 10, 50},
        {"running-and-fixed-number", Var(VAR_OBJECT_XPOS), Var(VAR_OBJECT_XPOS, 3), 10, 50},
        {"fixed-number-and-register", Var(VAR_OBJECT_XPOS, 3), VarAt(VAR_OBJECT_XPOS, 0), 10, 50},
        {"other-field-same-entity", VarAt(VAR_OBJECT_XPOS, 0), Var(VAR_OBJECT_YPOS), 14, 50},
        {"same-field-other-entity", VarAt(VAR_OBJECT_XPOS, 1), Var(VAR_OBJECT_XPOS), 10, 60},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        scriptEng.arrayPosition[0] = 3;
        scriptEng.arrayPosition[1] = 5;
        objectEntityList[3].xPos = 10;
        objectEntityList[3].yPos = 4;
        objectEntityList[5].xPos = 50;
        Block b;
        b.Op(OP_ADD, {c.first, c.second});
        b.End();
        RunMain(b, 1, 3);
        EXPECT_EQ(objectEntityList[3].xPos, c.runningX) << c.name;
        EXPECT_EQ(objectEntityList[5].xPos, c.otherX) << c.name;
    }
}

// Off the entity list, field references of the running entity read and store nothing; back on it they
// name the new entity. The second run starts from what the first one left in the cache.
TEST_P(ScriptInterpreter, RunningEntityMovedOffTheListAndBack) {
    // The entity position is changed in the middle of the event, so a reference to the running
    // entity cannot be resolved once at the start. It has to be looked up again, and checked, for
    // each instruction.
    Block b;
    b.Op(OP_SET, {Var(VAR_STAGE_ENTITYPOS), C(-1)});
    b.Op(OP_SET, {Var(VAR_OBJECT_XPOS), C(5)});
    b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    b.Op(OP_SET, {Var(VAR_STAGE_ENTITYPOS), C(4)});
    b.Op(OP_SET, {Var(VAR_OBJECT_XPOS), C(7)});
    b.End();
    RunMain(b, 1, 2);
    // The first run left the position at 4. It goes back to 2 so that the second run takes the
    // same path over code that has been run before. One increment in each run makes the expected
    // 2.
    objectEntityPos = 2;
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(objectEntityPos, 4);
    EXPECT_EQ(scriptEng.tempValue[0], 2);
    EXPECT_EQ(objectEntityList[4].xPos, 7);
    EXPECT_EQ(objectEntityList[2].xPos, 0);
}

TEST_P(ScriptInterpreter, VariableIdsAbove240ReadAndStoreNothing) {
    Block b;
    b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(42)});    // operand slot 1 now holds 42
    b.Op(OP_SET, {Var(VAR_TEMPVALUE1), Var(241)}); // slot 1 keeps 42
    b.Op(OP_SET, {Var(300), C(5)});
    b.End();
    RunMain(b);
    // Reading id 241 leaves the operand slot as it was. The slot still holds 42 from the
    // instruction before, and that is what the Set copies into TempValue1.
    EXPECT_EQ(scriptEng.tempValue[1], 42);
}

// Shared by several tests that read it differently: `a` and `b` are the operands or a start value
// and a bound, and `expected` may be a value, a check result, a branch taken or a number of
// passes. Functions with one operand ignore `b`.
struct ArithmeticCase {
    const char *name;
    int32_t opcode;
    int32_t a;
    int32_t b;
    int32_t expected;
};

// Signed overflow, oversized shift counts, division by zero and INT_MIN / -1 are undefined in C++,
// and on x86 the two divisions trap. The interpreter has to give them fixed results: 0x10001 *
// 0x10001 keeps its low 32 bits, 0x20001, and a shift by 33 uses 33 & 31 = 1.
TEST_P(ScriptInterpreter, ArithmeticWrapsAndNeverTraps) {
    const ArithmeticCase cases[] = {
        {"set", OP_SET, 1, -9, -9},
        {"add-wraps", OP_ADD, INT_MAX, 1, INT_MIN},
        {"sub-wraps", OP_SUB, INT_MIN, 1, INT_MAX},
        {"mul-keeps-low-32-bits", OP_MUL, 0x10001, 0x10001, 0x20001},
        {"div-truncates-towards-zero", OP_DIV, -7, 2, -3},
        {"div-by-zero-gives-0", OP_DIV, 12, 0, 0},
        {"div-min-by-minus-one-wraps", OP_DIV, INT_MIN, -1, INT_MIN},
        {"mod-has-sign-of-dividend", OP_MOD, -7, 2, -1},
        {"mod-by-zero-gives-0", OP_MOD, 12, 0, 0},
        {"mod-min-by-minus-one", OP_MOD, INT_MIN, -1, 0},
        {"shift-right-is-arithmetic", OP_SHIFTRIGHT, -8, 1, -4},
        {"shift-right-count-masked", OP_SHIFTRIGHT, 256, 33, 128},
        {"shift-left-count-masked", OP_SHIFTLEFT, 1, 33, 2},
        {"shift-left-into-sign", OP_SHIFTLEFT, 1, 31, INT_MIN},
        {"and", OP_AND, 0xF0F, 0x0FF, 0x00F},
        {"or", OP_OR, 0xF00, 0x00F, 0xF0F},
        {"xor", OP_XOR, 0xFF, 0x0F, 0xF0},
        {"random-of-zero-gives-0", OP_RANDOM, 5, 0, 0},
        {"random-of-one-gives-0", OP_RANDOM, 5, 1, 0},
    };
    for (const ArithmeticCase &c : cases) {
        ResetScriptState();
        scriptEng.tempValue[0] = c.a;
        Block b;
        b.Op(c.opcode, {Var(VAR_TEMPVALUE0), C(c.b)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[0], c.expected) << c.name;
    }
}

// INT_MIN has no positive counterpart in 32 bits, so Negate and Abs both return it unchanged, and
// a script can get a negative number out of Abs.
TEST_P(ScriptInterpreter, SingleOperandArithmetic) {
    const ArithmeticCase cases[] = {
        {"inc", OP_INC, 41, 0, 42},
        {"dec", OP_DEC, INT_MIN, 0, INT_MAX},
        {"negate", OP_NEGATE, 5, 0, -5},
        {"negate-min-wraps", OP_NEGATE, INT_MIN, 0, INT_MIN},
        {"not", OP_NOT, 0, 0, -1},
        {"abs", OP_ABS, -12, 0, 12},
        {"abs-min-wraps", OP_ABS, INT_MIN, 0, INT_MIN},
    };
    for (const ArithmeticCase &c : cases) {
        ResetScriptState();
        scriptEng.tempValue[0] = c.a;
        Block b;
        b.Op(c.opcode, {Var(VAR_TEMPVALUE0)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[0], c.expected) << c.name;
    }
}

TEST_P(ScriptInterpreter, RandomStaysBelowItsBound) {
    Block b;
    // The ids of the eight temporaries are consecutive, so adding i to the first one addresses
    // each in turn.
    for (int i = 0; i < 8; ++i) b.Op(OP_RANDOM, {Var(VAR_TEMPVALUE0 + i), C(10)});
    b.End();
    RunMain(b);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(scriptEng.tempValue[i], 0);
        EXPECT_LT(scriptEng.tempValue[i], 10);
    }
}

TEST_P(ScriptInterpreter, ChecksSetCheckResult) {
    const ArithmeticCase cases[] = {
        {"equal", OP_CHECKEQUAL, 3, 3, 1},        {"equal-false", OP_CHECKEQUAL, 3, 4, 0},
        {"greater", OP_CHECKGREATER, 4, 3, 1},    {"greater-false-when-equal", OP_CHECKGREATER, 3, 3, 0},
        {"lower", OP_CHECKLOWER, -1, 0, 1},       {"lower-false", OP_CHECKLOWER, 0, -1, 0},
        {"not-equal", OP_CHECKNOTEQUAL, 1, 2, 1}, {"not-equal-false", OP_CHECKNOTEQUAL, 2, 2, 0},
    };
    for (const ArithmeticCase &c : cases) {
        ResetScriptState();
        // Neither 0 nor 1, so a check that fails has to write its 0 and cannot pass by leaving the
        // register alone.
        scriptEng.checkResult = 9;
        Block b;
        b.Op(c.opcode, {C(c.a), C(c.b)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.checkResult, c.expected) << c.name;
    }
}

// GetBit takes value and bit, SetBit takes bit and value. Bit numbers are masked to 0 to 31, so
// SetBit 35 sets bit 3 and gives 8. GetBit 31 of a negative number yields -1, not 1, because the
// isolated sign bit is shifted down arithmetically.
TEST_P(ScriptInterpreter, ThreeAndMoreOperandFunctions) {
    struct Case {
        const char *name;
        int32_t opcode;
        std::vector<int32_t> in; // operands; operand 0 (and 1 for LerpXY) are temporaries
        int32_t expected0;
        int32_t expected1;
    } cases[] = {
        {"getbit-set", OP_GETBIT, {0, 0x10, 4}, 1, 0},
        {"getbit-clear", OP_GETBIT, {9, 0x10, 3}, 0, 0},
        {"getbit-31-of-negative-is-minus-one", OP_GETBIT, {0, -5, 31}, -1, 0},
        {"getbit-shift-masked", OP_GETBIT, {0, 2, 33}, 1, 0},
        {"setbit-sets", OP_SETBIT, {0, 3, 1}, 8, 0},
        {"setbit-above-one-sets", OP_SETBIT, {0, 35, 7}, 8, 0},
        {"setbit-zero-clears", OP_SETBIT, {0xF, 0, 0}, 0xE, 0},
        {"setbit-negative-clears", OP_SETBIT, {0xF, 1, -1}, 0xD, 0},
        {"lerp-full-weight-gives-first", OP_LERP, {0, 100, 300, 256}, 100, 0},
        {"lerp-zero-weight-gives-second", OP_LERP, {0, 100, 300, 0}, 300, 0},
        {"lerp-half", OP_LERP, {0, 1, 1, 128}, 1, 0},
        {"lerpxy-shifts-each-product", OP_LERPXY, {0, 0, 1, 1, 1, 1, 128}, 0, 0},
        {"lerpxy-ends", OP_LERPXY, {0, 0, 512, 256, 1024, 768, 256}, 512, 1024},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        scriptEng.tempValue[0] = c.in[0];
        scriptEng.tempValue[1] = c.in[1];
        Block b;
        // The number of operands decides how the call is written, because the list has to be
        // spelled out. LerpXY comes to the default branch and is the one function here with a
        // second variable as target.
        switch (c.in.size()) {
            case 3: b.Op(c.opcode, {Var(VAR_TEMPVALUE0), C(c.in[1]), C(c.in[2])}); break;
            case 4: b.Op(c.opcode, {Var(VAR_TEMPVALUE0), C(c.in[1]), C(c.in[2]), C(c.in[3])}); break;
            default:
                b.Op(c.opcode, {Var(VAR_TEMPVALUE0), Var(VAR_TEMPVALUE1), C(c.in[2]), C(c.in[3]), C(c.in[4]),
                                C(c.in[5]), C(c.in[6])});
                break;
        }
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[0], c.expected0) << c.name;
        // For the other functions TempValue1 merely holds the number put there above, so comparing
        // it would say nothing about them.
        if (c.opcode == OP_LERPXY) {
            EXPECT_EQ(scriptEng.tempValue[1], c.expected1) << c.name;
        }
    }
}

TEST_P(ScriptInterpreter, TrigonometryMirrorsNegativeAngles) {
    for (int32_t i = 0; i < 512; ++i) {
        // Each table entry tells its own index and each table has its own thousand, so a result
        // shows which entry of which table was read: 3064 can only be entry 64 of the 256-step
        // sine.
        SinValue512[i] = 1000 + i;
        CosValue512[i] = 2000 + i;
    }
    for (int32_t i = 0; i < 256; ++i) {
        SinValue256[i] = 3000 + i;
        CosValue256[i] = 4000 + i;
    }
    // A negative angle is negated before it is masked. -128 reads entry 128, while masking alone
    // would give 384 and so 1384. INT_MIN stays INT_MIN when negated, and its low nine bits are 0,
    // hence entry 0.
    const ArithmeticCase cases[] = {
        {"sin512-positive", OP_SIN512, 0, 128, 1128},
        {"sin512-minus-128-reads-128", OP_SIN512, 0, -128, 1128},
        {"sin512-wraps-at-512", OP_SIN512, 0, 512 + 3, 1003},
        {"cos512-minus-1-reads-1", OP_COS512, 0, -1, 2001},
        {"sin256-minus-64-reads-64", OP_SIN256, 0, -64, 3064},
        {"cos256-wraps-at-256", OP_COS256, 0, 300, 4044},
        {"sin512-most-negative", OP_SIN512, 0, INT_MIN, 1000},
    };
    for (const ArithmeticCase &c : cases) {
        Block b;
        b.Op(c.opcode, {Var(VAR_TEMPVALUE0), C(c.b)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[0], c.expected) << c.name;
    }
}

// ---- control flow ----

TEST_P(ScriptInterpreter, IfTestsTakeTheRightBranch) {
    const ArithmeticCase cases[] = {
        {"equal-taken", OP_IFEQUAL, 2, 2, 1},
        {"equal-not-taken", OP_IFEQUAL, 2, 3, 0},
        {"greater-taken", OP_IFGREATER, 3, 2, 1},
        {"greater-not-taken-when-equal", OP_IFGREATER, 2, 2, 0},
        {"greater-or-equal-taken-when-equal", OP_IFGREATEROREQUAL, 2, 2, 1},
        {"greater-or-equal-not-taken", OP_IFGREATEROREQUAL, 1, 2, 0},
        {"lower-taken", OP_IFLOWER, -5, 2, 1},
        {"lower-not-taken", OP_IFLOWER, 2, 2, 0},
        {"lower-or-equal-taken", OP_IFLOWEROREQUAL, 2, 2, 1},
        {"lower-or-equal-not-taken", OP_IFLOWEROREQUAL, 3, 2, 0},
        {"not-equal-taken", OP_IFNOTEQUAL, 1, 2, 1},
        {"not-equal-not-taken", OP_IFNOTEQUAL, 2, 2, 0},
    };
    for (const ArithmeticCase &c : cases) {
        // A failed test without an Else has to land behind the EndIf, and with one at the start of
        // the Else body. Both layouts are run for every comparison, taken and not taken.
        for (bool withElse : {false, true}) {
            ResetScriptState();
            Block b;
            int32_t k = b.If(c.opcode, C(c.a), C(c.b));
            b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(1)});
            if (withElse) {
                b.Else(k);
                b.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
            }
            b.EndIf(k);
            // Reached on each path, whichever branch ran. It catches a jump that goes too far and
            // ends the event early.
            b.Op(OP_SET, {Var(VAR_TEMPVALUE3), C(1)}); // after the block
            b.End();
            RunMain(b);
            EXPECT_EQ(scriptEng.tempValue[0], c.expected) << c.name << " else " << withElse;
            EXPECT_EQ(scriptEng.tempValue[1], withElse && !c.expected ? 1 : 0)
                << c.name << " else " << withElse;
            EXPECT_EQ(scriptEng.tempValue[3], 1) << c.name << " else " << withElse;
            // The If pushes its table when the block opens and the EndIf pops it. A path that
            // skipped either one would leave the stack off by one for every block that encloses
            // it.
            EXPECT_EQ(jumpTableStackPos, 0) << c.name << " else " << withElse;
        }
    }
}

TEST_P(ScriptInterpreter, WhileLoopsTestOnEveryPass) {
    const ArithmeticCase cases[] = {
        // opcode, start value of TempValue0, bound, passes through the body (the body adds one)
        {"equal-runs-once", OP_WHILEEQUAL, 3, 3, 1},
        {"lower-counts-up-to-bound", OP_WHILELOWER, 0, 5, 5},
        {"lower-or-equal", OP_WHILELOWEROREQUAL, 0, 5, 6},
        {"greater-fails-on-entry", OP_WHILEGREATER, 0, 5, 0},
        {"greater-or-equal-fails-on-entry", OP_WHILEGREATEROREQUAL, 0, 5, 0},
        {"not-equal-stops-at-bound", OP_WHILENOTEQUAL, 2, 9, 7},
    };
    // The test runs again before every pass, with the variable read anew. From 0 up to and
    // including 5 the body runs six times; from 2 until the value equals 9 it runs seven times;
    // and a loop whose first test fails never enters its body.
    for (const ArithmeticCase &c : cases) {
        ResetScriptState();
        scriptEng.tempValue[0] = c.a;
        Block b;
        int32_t k = b.While(c.opcode, Var(VAR_TEMPVALUE0), C(c.b));
        b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
        b.Op(OP_INC, {Var(VAR_TEMPVALUE1)});
        b.Loop(k);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE2), C(1)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[1], c.expected) << c.name;
        EXPECT_EQ(scriptEng.tempValue[2], 1) << c.name;
        // The loop may end on its first test or on a later one, and in both cases the jump-table
        // stack must be back where it started.
        EXPECT_EQ(jumpTableStackPos, 0) << c.name;
    }
}

TEST_P(ScriptInterpreter, SwitchGoesToCaseDefaultOrEnd) {
    struct Case {
        const char *name;
        int32_t value;
        int32_t expected; // TempValue0 after the switch
    } cases[] = {
        {"lowest-case", 2, 20},
        {"listed-case-falls-through-to-next", 3, 31},
        {"case-that-breaks", 4, 40},
        {"missing-case-goes-to-default", 5, -1},
        {"below-range-goes-to-default", 1, -1},
        {"above-range-goes-to-default", 7, -1},
        {"highest-case", 6, 60},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        Block b;
        // The table covers the values 2 to 6, and 5 has no case of its own. Its entry therefore
        // has to lead to the default, as do values below and above the range.
        int32_t k = b.Switch(C(c.value), 2, 6);
        b.Case(k, 2);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(20)});
        b.Break(k);
        b.Case(k, 3);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(30)});
        b.Case(k, 4);
        // The constant is chosen when the block is assembled, not when the script runs. A value of
        // 3 sets 30, falls into this case and adds 1, giving 31; a value of 4 arrives with 0 and
        // gets 40. So 31 proves that the fall-through happened.
        b.Op(OP_ADD, {Var(VAR_TEMPVALUE0), C(c.value == 3 ? 1 : 40)});
        b.Break(k);
        b.Case(k, 6);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(60)});
        b.Break(k);
        b.Default(k);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(-1)});
        b.EndSwitch(k);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[0], c.expected) << c.name;
        EXPECT_EQ(scriptEng.tempValue[1], 1) << c.name;
        EXPECT_EQ(jumpTableStackPos, 0) << c.name;
    }
}

TEST_P(ScriptInterpreter, NestedBlocksShareTheJumpTableStack) {
    // while (t0 < 6) { switch (t0) { case 1: if (t0 == 1) t1 += 10 else t1 += 1000; break; default: t1++ }
    // t0++ }
    Block b;
    // The values 0, 2, 3, 4 and 5 go to the default and add 1 each, and the value 1 adds 10, which
    // makes 15. A wrong branch of the inner If would show as 1000.
    int32_t w = b.While(OP_WHILELOWER, Var(VAR_TEMPVALUE0), C(6));
    int32_t s = b.Switch(Var(VAR_TEMPVALUE0), 1, 1);
    b.Case(s, 1);
    int32_t i = b.If(OP_IFEQUAL, Var(VAR_TEMPVALUE0), C(1));
    b.Op(OP_ADD, {Var(VAR_TEMPVALUE1), C(10)});
    b.Else(i);
    b.Op(OP_ADD, {Var(VAR_TEMPVALUE1), C(1000)});
    b.EndIf(i);
    // Breaks out of the switch after the inner If has closed, so the top of the stack is the
    // switch's own table again. The While entry below it must survive all six passes.
    b.Break(s);
    b.Default(s);
    b.Op(OP_INC, {Var(VAR_TEMPVALUE1)});
    b.EndSwitch(s);
    b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    b.Loop(w);
    b.End();
    RunMain(b);
    EXPECT_EQ(scriptEng.tempValue[0], 6);
    EXPECT_EQ(scriptEng.tempValue[1], 15);
    EXPECT_EQ(jumpTableStackPos, 0);
}

// Group numbers go past the 256 object types, here 257. The loop follows the order of the list and
// hands out whatever it holds, even a number that is no entity: 0xFFFF is read as a signed 16-bit
// value, and the sum is 4 + 900 - 1 = 903.
TEST_P(ScriptInterpreter, ForEachInGroupVisitsTheGroupInOrder) {
    TypeGroup &g = objectTypeGroupList[257];
    g.listSize = 3;
    g.entityRefs[0] = 4;
    g.entityRefs[1] = 900;
    g.entityRefs[2] = 0xFFFF; // read back as -1
    Block b;
    int32_t k = b.ForEach(OP_FOREACHINGROUP, C(257), Var(VAR_TEMPVALUE0));
    b.Op(OP_ADD, {Var(VAR_TEMPVALUE1), Var(VAR_TEMPVALUE0)});
    b.Op(OP_INC, {Var(VAR_TEMPVALUE2)});
    b.Next(k);
    b.Op(OP_SET, {Var(VAR_TEMPVALUE3), C(1)});
    b.End();
    RunMain(b);
    EXPECT_EQ(scriptEng.tempValue[1], 4 + 900 - 1);
    EXPECT_EQ(scriptEng.tempValue[2], 3);
    EXPECT_EQ(scriptEng.tempValue[3], 1);
    EXPECT_EQ(foreachStackPos, 0);
    // The first loop uses slot 1. When it has run out, the slot goes back to -1 and the position
    // back to 0, which lets the next loop at this depth begin with its first entry.
    EXPECT_EQ(foreachStack[1], -1);
    EXPECT_EQ(jumpTableStackPos, 0);
}

TEST_P(ScriptInterpreter, ForEachSkipsEmptyAndInvalidGroupsAndTypes) {
    struct Case {
        const char *name;
        int32_t opcode;
        int32_t groupOrType;
    } cases[] = {
        {"empty-group", OP_FOREACHINGROUP, 12},    {"group-above-259", OP_FOREACHINGROUP, 260},
        {"negative-group", OP_FOREACHINGROUP, -1}, {"type-without-entities", OP_FOREACHOFTYPE, 77},
        {"type-above-255", OP_FOREACHOFTYPE, 256},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        // Starting from 5 and not from 0 shows that a skipped loop takes back exactly the slot it
        // would have used, and does not simply empty the stack.
        foreachStackPos = 5; // loops left open by an earlier Break stay as they are
        foreachStack[6] = -1;
        Block b;
        int32_t k = b.ForEach(c.opcode, C(c.groupOrType), Var(VAR_TEMPVALUE0));
        b.Op(OP_INC, {Var(VAR_TEMPVALUE1)});
        b.Next(k);
        b.Op(OP_SET, {Var(VAR_TEMPVALUE2), C(1)});
        b.End();
        RunMain(b, 3);
        EXPECT_EQ(scriptEng.tempValue[1], 0) << c.name;
        EXPECT_EQ(scriptEng.tempValue[2], 1) << c.name;
        EXPECT_EQ(foreachStackPos, 5) << c.name;
        EXPECT_EQ(foreachStack[6], -1) << c.name;
    }
}

TEST_P(ScriptInterpreter, ForEachOfTypeStopsAtTheStageZoneInStartupEvents) {
    // The numbers sit at the edges that matter: the first entity, 1055 and 1056 on both sides of
    // the startup limit, and 1183 close to the end of the list.
    for (int32_t e : {0, 31, 1055, 1056, 1183}) objectEntityList[e].type = 9;
    struct Case {
        const char *name;
        uint8_t event;
        int32_t visits;
        int32_t sum;
    } cases[] = {
        {"main-event-scans-every-entity", EVENT_MAIN, 5, 0 + 31 + 1055 + 1056 + 1183},
        {"startup-event-stops-after-1055", EVENT_SETUP, 3, 0 + 31 + 1055},
    };
    for (const Case &c : cases) {
        // Clears the code and not the whole script state, because the entity types set before the
        // loop have to last for both cases. That is also why the two temporaries are zeroed by
        // hand.
        ClearScriptData();
        scriptEng.tempValue[1] = scriptEng.tempValue[2] = 0;
        Block b;
        int32_t k = b.ForEach(OP_FOREACHOFTYPE, C(9), Var(VAR_TEMPVALUE0));
        b.Op(OP_ADD, {Var(VAR_TEMPVALUE1), Var(VAR_TEMPVALUE0)});
        b.Op(OP_INC, {Var(VAR_TEMPVALUE2)});
        b.Next(k);
        b.End();
        Program p;
        p.types.push_back(TypeScripts{b, std::nullopt, std::nullopt});
        p.Load(2);
        objectEntityPos = 1056;
        ProcessScript(objectScriptList[2].mainScript, objectScriptList[2].mainJumpTable, c.event);
        EXPECT_EQ(scriptEng.tempValue[2], c.visits) << c.name;
        EXPECT_EQ(scriptEng.tempValue[1], c.sum) << c.name;
        EXPECT_EQ(foreachStackPos, 0) << c.name;
    }
}

TEST_P(ScriptInterpreter, ReturnOutOfForEachLeavesItsSlotInUse) {
    for (int32_t e : {3, 8, 20}) objectEntityList[e].type = 4;
    Block find;
    int32_t k = find.ForEach(OP_FOREACHOFTYPE, C(4), Var(VAR_TEMPVALUE0));
    // The loop finds 3 first and then 8, and returns from inside its body without ever reaching
    // the Next that would free its slot. The function's caller goes on normally all the same.
    int32_t i = find.If(OP_IFEQUAL, Var(VAR_TEMPVALUE0), C(8));
    find.Op(OP_RETURN);
    find.EndIf(i);
    find.Next(k);
    find.Op(OP_RETURN);
    Block main;
    main.Op(OP_CALLFUNCTION, {C(0)});
    main.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
    main.End();
    Program p;
    p.types.push_back(TypeScripts{main, std::nullopt, std::nullopt});
    p.functions = {find};
    p.Load(1);
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(scriptEng.tempValue[0], 8);
    EXPECT_EQ(scriptEng.tempValue[1], 1);
    // The slot remains taken and holds the entity at which the search broke off. Scripts that
    // leave loops this way use up one slot each time, which matters for anything that counts on
    // the stack being empty between events.
    EXPECT_EQ(foreachStackPos, 1);
    EXPECT_EQ(foreachStack[1], 8);

    // The next loop takes the slot above it and starts from the first entity again.
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(foreachStackPos, 2);
    EXPECT_EQ(foreachStack[2], 8);
}

// With two entities of the type, the inner body runs 2 * 2 = 4 times. That works only if the inner
// loop's counter is set back when it finishes, since the second outer pass opens the same slot
// again.
TEST_P(ScriptInterpreter, NestedForEachKeepsOneCounterPerLoop) {
    for (int32_t e : {3, 8}) objectEntityList[e].type = 4;
    Block n;
    int32_t outer = n.ForEach(OP_FOREACHOFTYPE, C(4), Var(VAR_TEMPVALUE0));
    int32_t inner = n.ForEach(OP_FOREACHOFTYPE, C(4), Var(VAR_TEMPVALUE1));
    n.Op(OP_INC, {Var(VAR_TEMPVALUE2)});
    n.Next(inner);
    n.Next(outer);
    n.End();
    RunMain(n, 2);
    EXPECT_EQ(scriptEng.tempValue[2], 4);
    EXPECT_EQ(foreachStackPos, 0);
}

TEST_P(ScriptInterpreter, ScriptFunctionsCallReturnAndEndTheEvent) {
    Block addTen;
    addTen.Op(OP_ADD, {Var(VAR_TEMPVALUE0), C(10)});
    // The third call leaves 30 in TempValue0, and only the second sees 20 and sets TempValue1. The
    // If inside the function counts its table from the function's own jump-table base, so using
    // the caller's base would send it to the wrong place.
    int32_t k = addTen.If(OP_IFEQUAL, Var(VAR_TEMPVALUE0), C(20));
    addTen.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
    addTen.EndIf(k);
    addTen.Op(OP_RETURN);
    Block ender;
    ender.Op(OP_SET, {Var(VAR_TEMPVALUE2), C(5)});
    ender.End();

    Block main;
    int32_t loop = main.While(OP_WHILELOWER, Var(VAR_TEMPVALUE0), C(30));
    main.Op(OP_CALLFUNCTION, {C(0)});
    main.Loop(loop);
    // 512 is the first number past the function table. This call and the one with -1 must be
    // stepped over and leave the event running, so the marker after them is set.
    main.Op(OP_CALLFUNCTION, {C(512)}); // outside the table: nothing
    main.Op(OP_CALLFUNCTION, {C(-1)});
    main.Op(OP_SET, {Var(VAR_TEMPVALUE3), C(1)});
    main.Op(OP_CALLFUNCTION, {C(1)});
    main.Op(OP_SET, {Var(VAR_TEMPVALUE3), C(2)}); // never reached: End in a function ends the event
    main.End();

    Program p;
    p.types.push_back(TypeScripts{main, std::nullopt, std::nullopt});
    p.functions = {addTen, ender};
    p.Load(1);
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(scriptEng.tempValue[0], 30);
    EXPECT_EQ(scriptEng.tempValue[1], 1); // the function's own jump table was used
    EXPECT_EQ(scriptEng.tempValue[2], 5);
    EXPECT_EQ(scriptEng.tempValue[3], 1);
}

// Native functions see the operands after the number as consecutive values and may change them.
void NativeSumInto1(int32_t *params) {
    params[1] = params[0] + params[1] + (params[2] << 8);
}
// Reports what it was handed through checkResult, because it is called by the form that takes no
// operands of its own.
void NativeMark(int32_t *params) {
    scriptEng.checkResult = 100 + params[0];
}

TEST_P(ScriptInterpreter, NativeFunctionsGetOperandOneAndStoreWhenAsked) {
    NO_GLOBALVARIABLES = 0;
    AddNativeFunction("Mark", NativeMark);
    AddNativeFunction("Sum", NativeSumInto1);
    // Functions are numbered in the order they are registered: Mark is 0 and Sum is 1, the numbers
    // used by the calls below.
    ASSERT_EQ(nativeFunctionCount, 2);
    scriptEng.tempValue[0] = 3;
    scriptEng.tempValue[1] = 4;
    Block b;
    b.Op(OP_CALLNATIVE, {C(0)});
    // 3 + 4 with nothing in the third place gives 7, which is written back to TempValue1. The next
    // call passes 1, TempValue2 and 2, so TempValue2 becomes 1 + 0 + (2 << 8) = 513.
    b.Op(OP_CALLNATIVESTORE2, {C(1), Var(VAR_TEMPVALUE0), Var(VAR_TEMPVALUE1)});
    b.Op(OP_CALLNATIVESTORE4, {C(1), C(1), Var(VAR_TEMPVALUE2), C(2), C(0)});
    b.Op(OP_CALLNATIVE, {C(16)}); // outside the table: nothing
    b.Op(OP_CALLNATIVE, {C(-1)});
    b.Op(OP_CALLNATIVE, {C(5)}); // not registered: nothing
    b.End();
    RunMain(b);
    EXPECT_EQ(scriptEng.tempValue[0], 3);
    EXPECT_EQ(scriptEng.tempValue[1], 7);
    EXPECT_EQ(scriptEng.tempValue[2], 1 + 512);
    EXPECT_EQ(scriptEng.checkResult, 100); // the CallNative of 0 saw operand 1 as left by decoding
}

// ---- safety ----

TEST_P(ScriptInterpreter, MalformedCodeEndsTheEventWithoutReachingPastIt) {
    struct Case {
        const char *name;
        void (*build)(Block &);
        bool continues; // whether the marker instruction after the fault runs
    } cases[] = {
        {"opcode-136-ends", [](Block &b) { b.Word(136); }, false},
        {"negative-opcode-ends", [](Block &b) { b.Word(-1); }, false},
        {"unknown-operand-type-ends", [](Block &b) { b.Word(OP_INC).Word(7).Word(0); }, false},
        {"else-with-nothing-open-ends", [](Block &b) { b.Op(OP_ELSE); }, false},
        {"loop-with-nothing-open-ends", [](Block &b) { b.Op(OP_LOOP); }, false},
        {"next-with-nothing-open-ends", [](Block &b) { b.Op(OP_NEXT); }, false},
        {"break-with-nothing-open-ends", [](Block &b) { b.Op(OP_BREAK); }, false},
        {"return-outside-a-function-ends", [](Block &b) { b.Op(OP_RETURN); }, false},
        {"endif-with-nothing-open-goes-on", [](Block &b) { b.Op(OP_ENDIF); }, true},
        {"endswitch-with-nothing-open-goes-on", [](Block &b) { b.Op(OP_ENDSWITCH); }, true},
        {"if-with-table-index-outside-ends",
         [](Block &b) {
             // The first operand of a branch is its index into the jump tables. The comparison 0 =
             // 1 is false on purpose: a failed test is the one that has to fetch a jump target
             // through that index.
             b.Op(OP_IFEQUAL, {C(JUMPTABLE_COUNT), C(0), C(1)});
         },
         false},
        {"if-with-negative-table-index-ends",
         [](Block &b) {
             b.Op(OP_IFEQUAL, {C(-100000), C(0), C(1)});
         },
         false},
        {"switch-with-huge-case-range-ends",
         [](Block &b) {
             int32_t k = b.NewTable(4);
             // Words 0 and 1 of a switch table are its lowest and highest case. INT_MAX lies
             // inside this range, but its distance from the lowest case does not fit into 32
             // signed bits, so the range test alone cannot guard the table access.
             b.SetTable(k, 0, INT_MIN);
             b.SetTable(k, 1, INT_MAX);
             b.Op(OP_SWITCH, {C(k), C(INT_MAX)});
         },
         false},
        {"jump-target-outside-the-code-ends",
         [](Block &b) {
             int32_t k = b.NewTable(2);
             // A failed While jumps to the position in word 1 of its table. Here the index itself
             // is valid and the target read through it is not, so the target needs a check of its
             // own.
             b.SetTable(k, 1, SCRIPTDATA_COUNT * 2);
             b.Op(OP_WHILEEQUAL, {C(k), C(0), C(1)});
         },
         false},
        {"jump-target-before-the-code-ends",
         [](Block &b) {
             int32_t k = b.NewTable(2);
             b.SetTable(k, 1, INT_MIN);
             b.Op(OP_WHILEEQUAL, {C(k), C(0), C(1)});
         },
         false},
        {"text-length-past-the-code-ends", [](Block &b) { b.Word(OP_UNLOADSHEET).Word(3).Word(INT_MAX); },
         false},
        {"negative-text-length-is-empty", [](Block &b) { b.Word(OP_UNLOADSHEET).Word(3).Word(-5).Word(0); },
         true},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        Block b;
        c.build(b);
        // The marker. It follows the malformed words directly, so it also shows whether decoding
        // picked up at the right word where the script goes on.
        b.Op(OP_SET, {Var(VAR_TEMPVALUE7), C(1)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[7], c.continues ? 1 : 0) << c.name;
    }
}

TEST_P(ScriptInterpreter, StackOverflowEndsTheEvent) {
    struct Case {
        const char *name;
        int32_t opcode;
    } cases[] = {
        {"if-nesting-past-1023-blocks", OP_IFEQUAL},
        {"while-nesting-past-1023-blocks", OP_WHILEEQUAL},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        Block b;
        int32_t k = b.NewTable(2);
        int32_t top = b.Here();
        b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
        // Enters a block that is never closed, so each trip round leaves one more entry on the
        // stack. The trip is repeated by the failing While below, whose two table words both lead
        // back to the top.
        b.Op(c.opcode, {C(k), C(0), C(0)}); // always true: pushes, then loops back without popping
        b.SetTable(k, 0, top);
        int32_t back = b.NewTable(2);
        b.SetTable(back, 0, top);
        b.SetTable(back, 1, top);
        b.Op(OP_WHILENOTEQUAL, {C(back), C(0), C(0)}); // false: jumps back to the top without pushing
        b.End();
        RunMain(b);
        // Slots 1 to SCRIPT_STACK_SIZE - 1 fill up one a pass. The pass after that still
        // increments TempValue0 and then finds no slot, so the count is the full size although one
        // push fewer succeeded.
        EXPECT_EQ(scriptEng.tempValue[0], SCRIPT_STACK_SIZE) << c.name; // slot 0 is never used
        EXPECT_LT(jumpTableStackPos, SCRIPT_STACK_SIZE) << c.name;
    }

    // A function calling itself ends after 341 nested calls.
    ResetScriptState();
    Block self;
    self.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    self.Op(OP_CALLFUNCTION, {C(0)});
    self.Op(OP_RETURN);
    Block main;
    main.Op(OP_CALLFUNCTION, {C(0)});
    main.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
    main.End();
    Program p;
    p.types.push_back(TypeScripts{main, std::nullopt, std::nullopt});
    p.functions = {self};
    p.Load(1);
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    // The count fits three stack words a call: 341 * 3 = 1023. The next call ends the whole event
    // instead of returning, so main never reaches its Set and TempValue1 stays 0.
    EXPECT_EQ(scriptEng.tempValue[0], SCRIPT_STACK_SIZE / 3);
    EXPECT_EQ(scriptEng.tempValue[1], 0);
}

TEST_P(ScriptInterpreter, CodeRunningOffTheArrayOrStartingOutsideItEnds) {
    // An instruction whose operands would continue past the last word.
    scriptData[SCRIPTDATA_COUNT - 3] = OP_SET;
    scriptData[SCRIPTDATA_COUNT - 2] = SCRIPTOPERAND_CONSTANT;
    // The first operand takes the last two words, this one being its value. The type of the second
    // operand would have to come from beyond the array, and that is where decoding must stop.
    scriptData[SCRIPTDATA_COUNT - 1] = SCRIPTOPERAND_CONSTANT;
    ProcessScript(&scriptData[SCRIPTDATA_COUNT - 3], jumpTableData, EVENT_MAIN);
    scriptData[SCRIPTDATA_COUNT - 1] = 0;

    // Valid code in the wrong place: run as it stands, it would raise TempValue0 to 1. The
    // following calls check the code pointer, the jump-table pointer and null pointers in the same
    // way.
    int32_t outside[4] = {OP_INC, SCRIPTOPERAND_VARIABLE, 0, VAR_TEMPVALUE0};
    ProcessScript(outside, jumpTableData, EVENT_MAIN);
    ProcessScript(scriptData, outside, EVENT_MAIN);
    ProcessScript(nullptr, nullptr, EVENT_MAIN);
    EXPECT_EQ(scriptEng.tempValue[0], 0);
}

// ---- the decoded-instruction cache ----

// A store into a code word takes effect the next time the word is run: in the instruction that
// follows the store (which the cache has decoded already) as much as in one run before it.
TEST_P(ScriptInterpreter, CodeWordsWrittenByScriptsTakeEffect) {
    // Three ways for a script to write a code word: a constant stored by the cache's own form of
    // Set, a Set whose source needs the full variable read, and WriteTable. Each of them has to
    // make the cache forget what it decoded from that word.
    enum Writer { SCRIPT_WORD_FORM, SCRIPT_WORD_HANDLER, WRITE_TABLE };
    struct Case {
        const char *name;
        Writer writer;
        bool nextInstruction;  // the constant of the Add after the store, else of the one before it
        // An earlier Add runs once with 1 before the store and twice with 10, so 1 + 10 + 10 = 21.
        // An Add that follows the store sees 10 from the first pass on and reaches 30. The Add
        // that is not written to reaches 3.
        int32_t before, after; // TempValue1 and TempValue2 after three passes
    } cases[] = {
        {"script-word-store-earlier-add", SCRIPT_WORD_FORM, false, 1 + 10 + 10, 3},
        {"script-word-store-next-add", SCRIPT_WORD_FORM, true, 3, 10 + 10 + 10},
        {"script-word-store-through-handler-earlier-add", SCRIPT_WORD_HANDLER, false, 1 + 10 + 10, 3},
        {"script-word-store-through-handler-next-add", SCRIPT_WORD_HANDLER, true, 3, 10 + 10 + 10},
        {"write-table-earlier-add", WRITE_TABLE, false, 1 + 10 + 10, 3},
        {"write-table-next-add", WRITE_TABLE, true, 3, 10 + 10 + 10},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        objectEntityList[0].xPos = 10 << 16; // Object.IXPOS reads 10, through the full variable read
        auto write = [&](Block &b, int32_t word) {
            if (c.writer == WRITE_TABLE)
                b.Op(OP_WRITETABLE, {C(10), C(0), C(word - 1)}); // the constant's type word 2 is the length
            else
                b.Op(OP_SET, {Var(VAR_SCRIPTWORD, word),
                              c.writer == SCRIPT_WORD_FORM ? C(10) : Var(VAR_OBJECT_IXPOS)});
        };
        // Assembled only to measure how many words the store takes. The position of the Add behind
        // the store has to be known before the store can be written, and the length does not
        // depend on the word number given.
        Block sizing;
        write(sizing, 0);
        // The block goes after the program's shared end word, at code position 1; an Add's constant
        // follows its opcode, variable type, mode, id and constant type.
        Block b;
        int32_t k = b.While(OP_WHILELOWER, Var(VAR_TEMPVALUE0), C(3));
        const int32_t earlier = 1 + b.Here() + 5;
        b.Op(OP_ADD, {Var(VAR_TEMPVALUE1), C(1)});
        const int32_t next = 1 + b.Here() + sizing.Here() + 5;
        write(b, c.nextInstruction ? next : earlier);
        b.Op(OP_ADD, {Var(VAR_TEMPVALUE2), C(1)});
        b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
        b.Loop(k);
        b.End();
        RunMain(b);
        // Checks that the store reached the intended word. If the position worked out above were
        // off, the sums below would fail for a reason that has nothing to do with the cache.
        EXPECT_EQ(scriptData[c.nextInstruction ? next : earlier], 10) << c.name;
        EXPECT_EQ(scriptEng.tempValue[1], c.before) << c.name;
        EXPECT_EQ(scriptEng.tempValue[2], c.after) << c.name;
    }
}

// Frame words (code words at fixed indices past the code, where the script compiler keeps locals)
// hold values across the passes of a loop as temporaries do.
TEST_P(ScriptInterpreter, FrameWordsKeepValuesThroughLoops) {
    // Far behind the end of this short block, so the stores change data and never the running
    // code. The script does not set `large` first and relies on the code area being zero after the
    // reset.
    const int32_t i = 5000, sum = 5001, step = 5002, large = 5003;
    Block b;
    b.Op(OP_SET, {Var(VAR_SCRIPTWORD, i), C(0)});
    b.Op(OP_SET, {Var(VAR_SCRIPTWORD, sum), C(0)});
    int32_t k = b.While(OP_WHILELOWER, Var(VAR_SCRIPTWORD, i), C(128));
    b.Op(OP_SET, {Var(VAR_SCRIPTWORD, step), Var(VAR_SCRIPTWORD, i)});
    b.Op(OP_MUL, {Var(VAR_SCRIPTWORD, step), C(3)});
    b.Op(OP_ADD, {Var(VAR_SCRIPTWORD, sum), Var(VAR_SCRIPTWORD, step)});
    int32_t over = b.If(OP_IFGREATER, Var(VAR_SCRIPTWORD, step), C(100));
    // Runs whenever three times the counter is above 100. 33 gives 99 and 34 gives 102, so of the
    // 128 passes the first 34 are left out and 94 are counted.
    b.Op(OP_INC, {Var(VAR_SCRIPTWORD, large)});
    b.EndIf(over);
    b.Op(OP_INC, {Var(VAR_SCRIPTWORD, i)});
    b.Loop(k);
    b.Op(OP_SET, {Var(VAR_TEMPVALUE0), Var(VAR_SCRIPTWORD, sum)});
    b.End();
    RunMain(b);
    EXPECT_EQ(scriptData[i], 128);
    // Three times the sum of 0 to 127, which is 3 * 8128 = 24384. The same total is copied into a
    // temporary afterwards, so a value held by the cache must agree with the one in the code area.
    EXPECT_EQ(scriptData[sum], 3 * 127 * 128 / 2);
    EXPECT_EQ(scriptData[large], 128 - 34); // 3 i > 100 from i = 34 on
    EXPECT_EQ(scriptEng.tempValue[0], 3 * 127 * 128 / 2);
}

TEST_P(ScriptInterpreter, NewCodeAtTheSamePositionsReplacesTheOld) {
    for (int32_t value : {1, 2, 3}) {
        // Loading starts again from the beginning, so the three blocks occupy the same words and
        // differ in one constant. Instructions decoded for the block before would still fit these
        // positions and give the old value.
        ClearScriptData();
        Block b;
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(value)});
        b.End();
        RunMain(b);
        EXPECT_EQ(scriptEng.tempValue[0], value);
    }
}

TEST_P(ScriptInterpreter, ProgramsLongerThanTheCacheRunWhole) {
    Block b;
    // One increment costs several words, so the block is far larger than its 20000 instructions.
    // Every increment counts exactly once, and one lost or repeated where the cached part ends
    // would show in the total.
    for (int32_t i = 0; i < 20000; ++i) b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    b.End();
    RunMain(b);
    RunMain(b); // the second copy starts where the first ended
    EXPECT_EQ(scriptEng.tempValue[0], 40000);
}

// Random code over the script engine's own state, run once through the cache and once decoded
// from the same start: after every event both must leave every entity, register (the operand slots
// too, which the cache keeps in locals while it runs its own forms), stack and code word alike.
TEST(ScriptCache, CachedAndDecodedRunsAgreeOnRandomCode) {
    // The seed is constant, so a failing program number leads to the same program when the same
    // build is run again.
    std::mt19937 rng(1234);
    auto pick = [&](int32_t n) { return (int32_t)(rng() % (uint32_t)n); };
    // Mostly the straight-line functions the cache runs in its own forms, some control flow, and
    // the rest of the functions on script state.
    const int32_t plain[] = {OP_SET, OP_ADD, OP_SUB, OP_INC, OP_DEC, OP_AND, OP_OR, OP_NEGATE, OP_READTABLE};
    const int32_t flow[] = {OP_IFEQUAL,      OP_IFGREATER,  OP_IFLOWEROREQUAL, OP_IFNOTEQUAL,     OP_ENDIF,
                            OP_ELSE,         OP_WHILELOWER, OP_WHILENOTEQUAL,  OP_LOOP,           OP_SWITCH,
                            OP_BREAK,        OP_ENDSWITCH,  OP_FOREACHOFTYPE,  OP_FOREACHINGROUP, OP_NEXT,
                            OP_CALLFUNCTION, OP_RETURN};
    const int32_t other[] = {OP_MUL,        OP_DIV,          OP_SHIFTRIGHT, OP_SHIFTLEFT, OP_XOR, OP_MOD,
                             OP_CHECKEQUAL, OP_CHECKGREATER, OP_CHECKLOWER, OP_NOT,       OP_ABS, OP_GETBIT,
                             OP_SETBIT,     OP_LERP,         OP_WRITETABLE, OP_END};
    // Fields and globals with their own direct access first, then ones through the full read and store.
    const int32_t fast[] = {VAR_TEMPVALUE0,         VAR_TEMPVALUE1,  VAR_TEMPVALUE7,   VAR_CHECKRESULT,
                            VAR_ARRAYPOS0,          VAR_OBJECT_XPOS, VAR_OBJECT_STATE, VAR_OBJECT_VALUE0,
                            VAR_OBJECT_VALUE0 + 47, VAR_OBJECT_TYPE, VAR_OBJECT_FRAME};
    const int32_t slow[] = {VAR_GLOBAL,
                            VAR_SCRIPTWORD,
                            VAR_OBJECT_ENTITYNO,
                            VAR_OBJECT_IXPOS,
                            VAR_OBJECT_CONTROLMODE,
                            VAR_OBJECT_GROUPID,
                            VAR_STAGE_ENTITYPOS,
                            VAR_DRAWLIST_SIZE,
                            VAR_SCREEN_XSIZE,
                            241};
// Takes the element count from sizeof and so works on true arrays only, not on pointers. Each use
// draws a number from the generator, which makes it part of the random sequence.
#define PICK(table) table[pick((int32_t)(sizeof(table) / sizeof(table[0])))]
    // ScriptWord at a fixed index: mostly frame words past the code (as the script compiler keeps
    // locals), some words of the code itself (a store there changes the program), and indices off the
    // code area, which read and store nothing.
    const int32_t offCode[] = {-1, -2, INT_MIN, SCRIPTDATA_COUNT, SCRIPTDATA_COUNT + 1, INT_MAX};
    // Seven in ten are one of six frame words from 3000 on, two in ten one of the first 40 code
    // words, and the rest lie off the code area. The frame range is kept small so that
    // instructions often meet on the same word.
    auto codeWord = [&]() -> Operand {
        int32_t roll = pick(10);
        if (roll < 7) return Var(VAR_SCRIPTWORD, 3000 + pick(6));
        if (roll < 9) return Var(VAR_SCRIPTWORD, pick(40));
        return Var(VAR_SCRIPTWORD, PICK(offCode));
    };
    // Out of 23: seven constants, mostly from -3 to 8 and now and then any 32-bit number; eight
    // directly accessed variables; one through the full path; two with a constant entity index
    // from -2 to 17; one with an index register; one with a mode from 2 to 4; three code words.
    // Mode 4 is an unknown one on purpose.
    auto operand = [&]() -> Operand {
        int32_t roll = pick(23);
        if (roll < 7) return C(pick(5) == 0 ? (int32_t)rng() : pick(12) - 3);
        if (roll < 15) return Var(PICK(fast));
        if (roll < 16) return Var(PICK(slow));
        if (roll < 18) return Var(pick(2) ? PICK(fast) : PICK(slow), pick(20) - 2);
        if (roll < 19) return VarAt(pick(2) ? PICK(fast) : PICK(slow), pick(10));
        if (roll < 20) return VarOffset(pick(2) ? PICK(fast) : PICK(slow), 2 + pick(3), pick(5));
        return codeWord();
    };
    auto randomBlock = [&](int32_t length) {
        Block b;
        for (int32_t i = 0; i < length; ++i) {
            // Six in ten come from the plain functions, two from control flow and two from the
            // rest. Blocks need not be closed or opened properly, so the rules for malformed code
            // are compared as well.
            int32_t roll = pick(10);
            int32_t opcode = roll < 6 ? PICK(plain) : roll < 8 ? PICK(flow) : PICK(other);
            std::vector<Operand> ops;
            // The instruction gets as many operands as the interpreter's own size table asks for,
            // which keeps the words that follow in step.
            for (int32_t n = 0; n < scriptOpcodeSizes[opcode]; ++n) ops.push_back(operand());
            // For these functions operand 0 is a jump-table index. The even numbers 0 to 10 keep
            // it within the 24 words made below. The test depends on the control-flow opcodes
            // lying next to each other in number.
            if (!ops.empty() && opcode >= OP_IFEQUAL && opcode <= OP_ENDSWITCH) ops[0] = C(pick(6) * 2);
            // Half the tables start at the first frame word, whose length the program itself writes.
            if ((opcode == OP_READTABLE || opcode == OP_WRITETABLE) && pick(2)) ops[2] = C(3000);
            b.Op(opcode, ops);
        }
        b.End();
        // Table words: small positions into the block and small case ranges.
        b.NewTable(24);
        // The block was built without any table of its own, so the new one starts at 0. End has
        // already added a word, so Here() is at least 1 and the draw always has a valid bound.
        for (int32_t w = 0; w < 24; ++w) b.SetTable(0, w, pick(b.Here()));
        return b;
    };
#undef PICK
    // What an event leaves behind.
    struct State {
        Entity entities[64];
        ScriptEngine eng;
        int32_t globals[GLOBALVAR_COUNT];
        int32_t code[4096];
        int32_t positions[5];
        int32_t foreach[16];
        int32_t jumpTables[64];
        int32_t functions[64];
        char text[SCRIPT_TEXT_SIZE];
    };
    const int32_t EVENTS = 4;
    static State after[2][EVENTS];
    for (int32_t program = 0; program < 2000; ++program) {
        Program p;
        p.types.push_back(TypeScripts{randomBlock(6 + pick(30)), std::nullopt, std::nullopt});
        p.functions = {randomBlock(4 + pick(8))};
        // Clears the padding bytes too, since the snapshots are compared byte by byte. Anything
        // left from the program before would otherwise look like a difference.
        memset(after, 0, sizeof(after));
        for (int32_t run = 0; run < 2; ++run) {
            // Run 0 goes through the cache and run 1 decodes. The switch is set before the reset
            // and the load, so each run has one setting from start to end.
            scriptCacheEnabled = run == 0;
            ResetScriptState();
            memset(scriptText, 0, sizeof(scriptText)); // what the other run's texts left after the terminator
            // Gives the programs something to find: types 0 to 3 in turn for the foreach loops,
            // and positions half a pixel apart in their fraction, so a whole-pixel read differs
            // from the full value.
            for (int32_t e = 0; e < 64; ++e) {
                objectEntityList[e].type = (uint8_t)(e % 4);
                objectEntityList[e].xPos = e * 0x18000;
                objectEntityList[e].values[0] = e;
            }
            objectTypeGroupList[2].listSize = 3;
            objectTypeGroupList[2].entityRefs[1] = 9;
            p.Load(1);
            // Random jumps easily make endless loops, and this ends them without a log line. It is
            // set once for each run, so the four events share it. What is left is compared too, so
            // both paths must also count steps alike.
            scriptBudget = 3000;
            for (int32_t e = 0; e < EVENTS; ++e) {
                // Each event runs on another entity, 0, 5, 10 and 15. Stacks and code words
                // changed by one event stay as they are for the next, so later events begin from
                // states that a fresh load would not give.
                objectEntityPos = e * 5;
                ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
                State &st = after[run][e];
                memcpy(st.entities, objectEntityList, sizeof(st.entities));
                st.eng = scriptEng;
                memcpy(st.globals, globalVariables, sizeof(st.globals));
                memcpy(st.code, scriptData, sizeof(st.code));
                int32_t positions[5] = {jumpTableStackPos, functionStackPos, foreachStackPos, objectEntityPos,
                                        scriptBudget};
                memcpy(st.positions, positions, sizeof(positions));
                memcpy(st.foreach, foreachStack, sizeof(st.foreach));
                memcpy(st.jumpTables, jumpTableStack, sizeof(st.jumpTables));
                memcpy(st.functions, functionStack, sizeof(st.functions));
                memcpy(st.text, scriptText, sizeof(st.text));
            }
        }
        // Comes before the comparison, because a failing ASSERT_TRUE leaves the test at once and
        // the switch would then stay off for the tests after it.
        scriptCacheEnabled = true;
        // Goes through the events in order, so the message names the first one after which the
        // runs parted. Everything later would differ merely as a consequence.
        for (int32_t e = 0; e < EVENTS; ++e) {
            const State &a = after[0][e], &b = after[1][e];
            // Names the first part that differs, in the order written here. Several may differ at
            // once, and the message still mentions only that one.
            const char *differs = memcmp(a.entities, b.entities, sizeof(a.entities))      ? "entities"
                                  : memcmp(&a.eng, &b.eng, sizeof(ScriptEngine))          ? "register file"
                                  : memcmp(a.globals, b.globals, sizeof(a.globals))       ? "globals"
                                  : memcmp(a.code, b.code, sizeof(a.code))                ? "code words"
                                  : memcmp(a.positions, b.positions, sizeof(a.positions)) ? "stack positions"
                                  : memcmp(a.foreach, b.foreach, sizeof(a.foreach))       ? "foreach stack"
                                  : memcmp(a.jumpTables, b.jumpTables, sizeof(a.jumpTables))
                                      ? "jump-table stack"
                                  : memcmp(a.functions, b.functions, sizeof(a.functions)) ? "function stack"
                                  : memcmp(a.text, b.text, sizeof(a.text))                ? "text"
                                                                                          : nullptr;
            ASSERT_TRUE(differs == nullptr)
                << differs << " differ: program " << program << ", after event " << e;
        }
    }
}

// Every case runs through the decoded-instruction cache and through plain decoding.
INSTANTIATE_TEST_SUITE_P(Paths, ScriptInterpreter, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? "Cached" : "Decoded";
                         });

} // namespace
