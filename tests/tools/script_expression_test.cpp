// The language's expressions, locals and functions with parameters, compiled and run by the engine's
// interpreter over a table of inputs; every result is compared with the same computation done here.
#include "engine/script/script.h"
#include "tools/quill/script/script_bytecode.h"
#include "tools/quill/script/script_compile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>

using namespace quill::script;

namespace {

// The language's arithmetic, written out: 32-bit wrap-around, division truncating towards zero
// with x / 0 = 0, remainders with the dividend's sign and x % 0 = 0, shift counts modulo 32.
int32_t Add(int32_t a, int32_t b) {
    // The sum is taken in uint32_t because overflow of signed integers is undefined in C++, while
    // unsigned arithmetic wraps: Add(INT32_MAX, 1) gives INT32_MIN. Sub, Mul and Neg go through
    // uint32_t for the same reason.
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t Sub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t Mul(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}
int32_t Neg(int32_t a) {
    return int32_t(0u - uint32_t(a));
}
int32_t Div(int32_t a, int32_t b) {
    if (b == 0) return 0;
    // The true quotient, 2147483648, does not fit in int32_t, so the C++ division would be
    // undefined and traps on some processors. The wrapped quotient is INT32_MIN itself.
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}
int32_t Mod(int32_t a, int32_t b) {
    // The remainder by -1 is 0 for every dividend, and returning early keeps INT32_MIN % -1,
    // undefined in C++, from being evaluated.
    if (b == 0 || b == -1) return 0;
    return a % b;
}
int32_t Shl(int32_t a, int32_t n) {
    // The mask also gives negative counts a meaning: -1 & 31 is 31, -33 & 31 is 31 and 33 & 31 is
    // 1. Without it, a count outside 0 to 31 would be undefined in C++.
    return int32_t(uint32_t(a) << (n & 31));
}
int32_t Shr(int32_t a, int32_t n) {
    // The shift copies the sign bit, so it rounds down where Div truncates: Shr(-7, 1) is -4 but
    // Div(-7, 2) is -3.
    return a >> (n & 31);
}

using Reference = std::function<int32_t(int32_t a, int32_t b, int32_t c)>;

// One row of operands. Run puts them in Object.Value0 to Object.Value2, and the reference lambdas
// receive the same three numbers.
struct Input {
    int32_t a, b, c;
};

// Signs, zero divisors, wrap-around at both ends, shift counts of 32 and more and negative ones.
const Input kInputs[] = {
    {0, 0, 0},
    {1, 2, 3},
    {-7, 2, 5},
    {7, -2, -5},
    {-7, -2, 3},
    {INT32_MAX, 1, 2},
    {INT32_MIN, -1, 31},
    {INT32_MIN, 0, 32},
    {123456789, 98765, -1},
    {-1, 33, -33},
    {0x12345678, 0, 65},
    {300, 7, -300},
    {65536 * 5 + 3, -65536, 16},
};

// Builds a game with a single object, Player, whose script is the text under test. The tests load
// its bytecode with the index 1, so the entity type and the objectScriptList index used to run it
// are 1 as well.
GameSources Game(const std::string &script) {
    GameSources g;
    g.configPath = "game.json";
    g.globalVariables = {"score"};
    g.globalObjects = {{"Player", {"player.txt", script}}};
    return g;
}

// Load compiles and installs a script, and Run then executes it as often as needed. Both work on
// the engine's global tables, so one program is in place at a time and the tests depend on calling
// Load before running anything.
class ScriptExpression : public ::testing::Test {
  protected:
    // Compiles the Player's script and loads its global code as the engine does.
    bool Load(const std::string &script, std::string &messages) {
        CompileResult r = CompileGame(Game(script));
        // Messages are appended even when compilation succeeds, so a caller can also check for
        // warnings. The string is not cleared here, so each caller passes a fresh one.
        for (const auto &m : r.messages) messages += FormatMessage(m) + "\n";
        if (!r.ok) return false;
        // The script data is cleared before the new bytecode goes in, since one test loads many
        // programs one after another into the same global tables.
        ClearScriptData();
        LoadByteCodeData(r.files[0].bytes.data(), int32_t(r.files[0].bytes.size()), 1);
        return true;
    }

    // Runs the Player's main event for entity 0 with Object.Value0-2 = a, b, c.
    static void Run(const Input &in) {
        // Zeroing the entities means that Object.Value10 starts at 0 for each input, so a result
        // left by the previous run cannot pass for this one.
        std::memset(objectEntityList, 0, sizeof objectEntityList);
        std::memset(&scriptEng, 0, sizeof scriptEng);
        for (auto &slot : foreachStack) slot = -1;
        foreachStackPos = 0;
        scriptBudget = 1000000; // a compiler fault that loops forever fails instead of hanging
        Entity &e = objectEntityList[0];
        e.type = 1;
        e.values[0] = in.a;
        e.values[1] = in.b;
        e.values[2] = in.c;
        // The script's Object.* fields refer to the entity at objectEntityPos, so it must point at
        // the entity just filled in before the event runs.
        objectEntityPos = 0;
        ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    }
};

// Each case is the body of the main event: a, b and c are locals holding the inputs, and the result
// goes to Object.Value10. The functions below are in scope.
struct Case {
    // The name identifies the case in failure output; the other two fields state one computation
    // twice, in the script language and in C++.
    const char *name;
    const char *body;
    Reference expected;
};

// These functions are put in front of every case's main event. Steps adds one for each i = 0, 3,
// 6... below n and stops at 50, so Steps(10) is 4 (i = 0, 3, 6, 9) and a negative n gives 0.
const char *kFunctions = R"(
function Max(x, y) {
    if x > y { return x }
    return y
}
function Min(x, y) {
    if x < y {
        return x
    }
    return y
}
function Clamp(v, low, high) {
    return Max(low, Min(v, high))
}
function Square(x) {
    var s = x * x
    return s
}
function Sign(x) {
    if x < 0 { return -1 } else if x > 0 { return 1 }
    return 0
}
function Steps(n) {
    var count = 0
    var i = 0
    while i < n && count < 50 {
        count += 1
        i += 3
    }
    return count
}
)";

// Where a step can overflow, divide by zero or shift by an odd count, the lambdas use the helpers
// above rather than C++ operators, because kInputs includes such values. A new case needs the same
// care, or its expected value would itself be undefined.
const Case kCases[] = {
    {"multiplication-before-addition", "Object.Value10 = a + b * c",
     [](int a, int b, int c) { return Add(a, Mul(b, c)); }},
    {"parentheses-first", "Object.Value10 = (a + b) * c",
     [](int a, int b, int c) { return Mul(Add(a, b), c); }},
    {"subtraction-and-division-from-the-left", "Object.Value10 = a - b - c + a / 3 / 2",
     [](int a, int b, int c) { return Add(Sub(Sub(a, b), c), Div(Div(a, 3), 2)); }},
    {"division-truncates-towards-zero", "Object.Value10 = a / b",
     [](int a, int b, int) { return Div(a, b); }},
    {"remainder-has-the-dividends-sign", "Object.Value10 = a % b + c % 4 * 1000",
     [](int a, int b, int c) { return Add(Mod(a, b), Mul(Mod(c, 4), 1000)); }},
    {"division-of-sums", "Object.Value10 = (a + c) / (b - 1)",
     [](int a, int b, int c) { return Div(Add(a, c), Sub(b, 1)); }},
    {"shift-counts-are-taken-modulo-32", "Object.Value10 = (a << b) ^ (a >> c)",
     [](int a, int b, int c) { return Shl(a, b) ^ Shr(a, c); }},
    {"shifts-below-addition", "Object.Value10 = a << 2 + 1", [](int a, int, int) { return Shl(a, 3); }},
    {"and-before-xor-before-or", "Object.Value10 = a & b | c ^ a & 0xF0F0",
     [](int a, int b, int c) { return (a & b) | (c ^ (a & 0xF0F0)); }},
    {"bits-bind-tighter-than-comparisons", "Object.Value10 = a & 1 == 0",
     [](int a, int, int) { return (a & 1) == 0; }},
    {"comparisons-give-one-or-zero",
     "Object.Value10 = (a < b) + (b <= c) * 2 + (a == c) * 4 + (a != b) * 8 + (a > c) * 16 + (b >= a) * 32",
     [](int a, int b, int c) {
         // Each comparison has its own bit, so a wrong one can be told from the total. For a, b, c
         // = 1, 2, 3 the sum is 1 + 2 + 8 + 32 = 43.
         return (a < b) + (b <= c) * 2 + (a == c) * 4 + (a != b) * 8 + (a > c) * 16 + (b >= a) * 32;
     }},
    {"and-or-not", "Object.Value10 = (a > 0 && b > 0) || !c",
     [](int a, int b, int c) { return (a > 0 && b > 0) || !c; }},
    {"chains-and-mixtures-of-logical-operations",
     "Object.Value10 = (a > 0 && b > 0 && c > 0) + (a < 0 || b < 0 || !c) * 2 + ((a > b || b > c) && c != 0) "
     "* 4",
     [](int a, int b, int c) {
         // The three groups use separate bits again: 7, -2, -5 fails the first, passes the second
         // through b < 0 and the third through a > b, which gives 2 + 4 = 6.
         return (a > 0 && b > 0 && c > 0) + (a < 0 || b < 0 || !c) * 2 + ((a > b || b > c) && c != 0) * 4;
     }},
    {"not-of-a-comparison-and-of-a-value", "Object.Value10 = !(a < b) * 10 + !a + !!c * 100",
     [](int a, int b, int c) { return !(a < b) * 10 + !a + !!c * 100; }},
    {"unary-minus-and-complement", "Object.Value10 = -a + ~b - -c",
     [](int a, int b, int c) { return Add(Add(Neg(a), ~b), c); }},
    {"negating-the-smallest-number-wraps", "Object.Value10 = -(a | 0x80000000)",
     [](int a, int, int) { return Neg(int32_t(uint32_t(a) | 0x80000000u)); }},
    {"fixed-point-speeds", "Object.Value10 = a * 3 / 2 + (b << 16)",
     [](int a, int b, int) { return Add(Div(Mul(a, 3), 2), Shl(b, 16)); }},
    {"constants-fold-as-the-engine-computes",
     "Object.Value10 = a + (2147483647 + 1) / -1 + 7 / 0 + (1 << 33)",
     [](int a, int, int) { return Add(Add(a, INT32_MIN), 2); }},
    {"the-target-read-after-its-first-step", "Object.Value10 = a\nObject.Value10 = b - Object.Value10 * 3",
     [](int a, int b, int) { return Sub(b, Mul(a, 3)); }},
    {"the-target-read-first", "var x = a\nx = x * x + x - c\nObject.Value10 = x",
     [](int a, int, int c) { return Sub(Add(Mul(a, a), a), c); }},
    {"compound-assignments-take-expressions",
     "var x = 10\nx += a * 2\nx -= b / 3\nx <<= c & 3 + 1\nx ^= x >> 1\nx %= 1000 - b\nObject.Value10 = x",
     [](int a, int b, int c) {
         // For a, b, c = 1, 2, 3 this gives 10 + 2 - 0 = 12. The next step shifts by 3 & 4 = 0,
         // the exclusive or with 12 >> 1 = 6 gives 10, and 10 % 998 leaves 10.
         int32_t x = Sub(Add(10, Mul(a, 2)), Div(b, 3));
         // Addition binds tighter than &, so the script's c & 3 + 1 means c & 4 and the shift
         // count is either 0 or 4.
         x = Shl(x, c & 4);
         x ^= Shr(x, 1);
         return Mod(x, Sub(1000, b));
     }},
    {"nested-calls-with-parameters", "Object.Value10 = Max(Max(a, b), c) - Min(a, Clamp(b, -100, 100))",
     [](int a, int b, int c) {
         // The inner max and min are Clamp(b, -100, 100) written out. For 7, -2, -5 the largest
         // value is 7 and Min(7, -2) is -2, so the result is 9.
         return Sub(std::max(std::max(a, b), c), std::min(a, std::max(-100, std::min(b, 100))));
     }},
    {"calls-on-both-sides", "Object.Value10 = Square(a & 0xFF) + Square(Sign(b) + 2) * Sign(c)",
     [](int a, int b, int c) {
         // sb and sc are the signs as -1, 0 or 1. For 300, 7, -300 the masked a is 44, so the
         // result is 44 * 44 + 3 * 3 * -1 = 1927.
         int sb = (b > 0) - (b < 0), sc = (c > 0) - (c < 0);
         return Add(Mul(a & 0xFF, a & 0xFF), Mul(Mul(sb + 2, sb + 2), sc));
     }},
    {"a-call-as-an-argument-of-the-same-function", "Object.Value10 = Min(Min(a, b), Min(c, 0))",
     [](int a, int b, int c) { return std::min(std::min(a, b), std::min(c, 0)); }},
    {"a-loop-with-a-compound-condition-in-a-function", "Object.Value10 = Steps(a & 0xFF) + Steps(c)",
     [](int a, int, int c) {
         // The same count as the script's Steps, written as a for loop. With a = -1 the masked
         // argument is 255, which would take 85 rounds, so the limit of 50 ends the loop.
         auto steps = [](int n) {
             int count = 0;
             for (int i = 0; i < n && count < 50; i += 3) ++count;
             return count;
         };
         return steps(a & 0xFF) + steps(c);
     }},
    {"built-ins-that-give-a-value",
     "Object.Value10 = GetBit(a, b) * 1000 + Lerp(a & 0xFFF, c & 0xFFF, b & 0xFF)",
     [](int a, int b, int c) {
         // The selected bit is isolated first and then shifted down with its sign, so bit 31 reads
         // as -1 and not 1. With a = INT32_MIN and b = -1 the mask is 0x80000000, the shift count
         // is 31 and bit is -1.
         int32_t bit = Shr(int32_t((1u << (b & 31)) & uint32_t(a)), b);
         uint32_t w = uint32_t(b & 0xFF);
         // The weight w belongs to the first argument and 256 - w to the second. For 1, 2, 3 this
         // is (2 * 1 + 254 * 3) >> 8 = 764 >> 8 = 2. The weight is at most 255, so the second
         // argument keeps at least 1/256.
         int32_t lerp = int32_t(w * uint32_t(a & 0xFFF) + (256u - w) * uint32_t(c & 0xFFF)) >> 8;
         return Add(Mul(bit, 1000), lerp);
     }},
    {"if-and-while-conditions-are-expressions",
     "var n = 0\nvar i = 0\nwhile i * 2 < (c & 15) || i < 2 {\n  if (a + i) % 3 == 0 && b != i {\n    n += i "
     "+ 1\n  } else if !(i & 1) {\n    n -= 1\n  }\n  i += 1\n}\nObject.Value10 = n",
     [](int a, int b, int c) {
         int n = 0;
         // The second condition guarantees two rounds even when c & 15 is 0, and the mask limits
         // the loop to 8. For 1, 2, 3 the rounds are i = 0, which subtracts 1, and i = 1, which
         // changes nothing, so n ends at -1.
         for (int i = 0; i * 2 < (c & 15) || i < 2; ++i) {
             // a + i goes through Add because a can be INT32_MAX, where a plain addition would
             // overflow once i reaches 1.
             if (Mod(Add(a, i), 3) == 0 && b != i)
                 n += i + 1;
             else if (!(i & 1))
                 n -= 1;
         }
         return n;
     }},
    {"switch-on-an-expression-with-constant-labels",
     "switch (a ^ b) & 3 {\ncase 1 + 1:\n  Object.Value10 = 20\n  break\ncase 3:\n  Object.Value10 = a / 2\n "
     " break\ndefault:\n  Object.Value10 = -1\n}",
     [](int a, int b, int) {
         // The label 1 + 1 is the constant 2. With a = -7 and b = 2 the masked value is 3, which
         // selects a / 2 = -3; with a = 7 and b = -2 it is 1, which no label matches, so the
         // default gives -1.
         int v = (a ^ b) & 3;
         return v == 2 ? 20 : v == 3 ? Div(a, 2) : -1;
     }},
    {"locals-of-a-block-are-gone-after-it",
     "var total = 0\nif a > 0 {\n  var x = a / 2\n  total += x\n}\nif b > 0 {\n  var y = b * 2\n  total += "
     "y\n}\nObject.Value10 = total + c",
     [](int a, int b, int c) { return Add(Add(a > 0 ? a / 2 : 0, b > 0 ? Mul(b, 2) : 0), c); }},
};

// Once as written, the compiler's values in the free temporaries; once with every temporary named by
// the script (in a comment), so that they all go to frame words.
TEST_F(ScriptExpression, ResultsMatchTheSameComputationInCpp) {
    for (const char *storage : {"", "// TempValue0 TempValue1 TempValue2 TempValue3 TempValue4 TempValue5 "
                                    "TempValue6 TempValue7\n"}) {
        const char *where = *storage ? "frame words" : "temporaries";
        for (const Case &c : kCases) {
            // The storage text is either empty or a whole comment line with its own line break, so
            // it can stand in front of the functions without commenting them out. The locals a, b
            // and c are declared before the case's body, which relies on them.
            std::string script = std::string(storage) + kFunctions +
                                 "event main {\n    var a = Object.Value0\n    var b = Object.Value1\n"
                                 "    var c = Object.Value2\n" +
                                 c.body + "\n}\n";
            std::string messages;
            ASSERT_TRUE(Load(script, messages)) << c.name << "\n" << messages;
            // Success is not enough here: a warning also fails the case.
            EXPECT_EQ(messages, "") << c.name;
            for (const Input &in : kInputs) {
                // The program is compiled once and run for each input, which works because Run
                // resets the entities and the engine's script state every time.
                Run(in);
                EXPECT_EQ(objectEntityList[0].values[10], c.expected(in.a, in.b, in.c))
                    << c.name << " in " << where << " with a = " << in.a << ", b = " << in.b
                    << ", c = " << in.c;
            }
        }
    }
}

// An expression's value is stored the way its target stores values, once: a byte field takes the
// low 8 bits of the whole result, not of each step; integer positions are read without touching
// the fraction; the temporaries and CheckResult are left alone.
TEST_F(ScriptExpression, TargetsStoreTheFinalValueByTheirOwnRules) {
    std::string messages;
    ASSERT_TRUE(Load(R"(
event main {
    TempValue3 = 77
    CheckResult = 5
    Object.Frame = Object.Value0 / 2 + 1
    Object.Value11 = Object.IXPos + 1
    Object.Value12 = Object.YPos
    Object.IYPos = Object.IYPos * 2 + Object.Value1
    Object.Direction = 1 < 2
    Object.Value13 = (Object.Value0 > 0 && Object.Value1 > 0) + Random(1)
}
)",
                     messages))
        << messages;
    EXPECT_EQ(messages, "");
    // The first fields are the starting state and the second row holds what the script must leave
    // behind: frame, Value11, the position after the write to Object.IYPos, and Value13.
    struct Start {
        const char *name;
        int32_t value0, value1, xPos, yPos;
        int32_t frame, value11, yPosAfter, value13;
    };
    // Positions have 16 fraction bits. In the first row 300 / 2 + 1 = 151, whereas cutting 300 to
    // a byte first would give 44 / 2 + 1 = 23; 0x28000 is 2.5, read as 2, plus 1 is 3; 0x18000 is
    // 1.5, read as 1, and 1 * 2 + 3 = 5 is stored as 0x50000. In the second row -10 / 2 + 1 = -4
    // becomes 252 in the byte, and -1.5 reads as -2 because the integer part rounds down.
    const Start starts[] = {
        {"byte-field-of-a-large-quotient", 300, 3, 0x28000, 0x18000, 151, 3, 0x50000, 1},
        {"negative-position", -10, -1, -0x18000, -0x28000, uint8_t(-4), -1, -0x70000, 0},
    };
    for (const Start &s : starts) {
        std::memset(objectEntityList, 0, sizeof objectEntityList);
        std::memset(&scriptEng, 0, sizeof scriptEng);
        Entity &e = objectEntityList[0];
        e.type = 1;
        e.values[0] = s.value0;
        e.values[1] = s.value1;
        e.xPos = s.xPos;
        e.yPos = s.yPos;
        objectEntityPos = 0;
        scriptBudget = 100000;
        ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
        EXPECT_EQ(e.frame, s.frame) << s.name;
        EXPECT_EQ(e.values[11], s.value11) << s.name;
        EXPECT_EQ(e.xPos, s.xPos) << s.name << ": reading Object.IXPos keeps the fraction";
        // Value12 receives the full yPos, fraction included, because the script copies Object.YPos
        // before it assigns Object.IYPos.
        EXPECT_EQ(e.values[12], s.yPos) << s.name;
        EXPECT_EQ(e.yPos, s.yPosAfter) << s.name;
        EXPECT_EQ(e.direction, 1) << s.name;
        EXPECT_EQ(e.values[13], s.value13) << s.name;
        // The script sets TempValue3 to 77 and CheckResult to 5 in its first two statements, so
        // these two checks show that nothing after them overwrote either one.
        EXPECT_EQ(scriptEng.tempValue[3], 77) << s.name << ": expressions use no temporary a script names";
        EXPECT_EQ(scriptEng.checkResult, 5) << s.name << ": comparisons leave CheckResult alone";
    }
}

// A built-in writes its other operands back after its result: a result that moves the running
// entity (Stage.EntityPos) is computed apart, so the entity's field it read is not written into the
// next one.
TEST_F(ScriptExpression, AResultThatMovesTheRunningEntityIsStoredLast) {
    std::string messages;
    ASSERT_TRUE(Load("event main {\n    Stage.EntityPos = GetBit(Object.Value0, 0)\n}\n", messages))
        << messages;
    std::memset(objectEntityList, 0, sizeof objectEntityList);
    objectEntityList[0].type = 1;
    // Bit 0 of 5 is 1, so the script moves to entity 1. The 9 there differs from the 5 in entity
    // 0, so a late write of the operand Object.Value0 would show up as a 5.
    objectEntityList[0].values[0] = 5;
    objectEntityList[1].values[0] = 9;
    objectEntityPos = 0;
    scriptBudget = 1000;
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(objectEntityPos, 1);
    EXPECT_EQ(objectEntityList[1].values[0], 9) << "entity 1 keeps its own value";
}

// print(...) calls native function 1 with a description of what follows: the count of values, a
// text first, and whether the line goes on in the next call.
std::vector<std::vector<int32_t>> printed;
// Filled together with printed, one entry per call, so the same index in both describes the same
// call.
std::vector<std::string> printedText;
// Stands in for native function 1 during a test. In params[0] the low bits count the values, 16
// marks a text and 32 marks a line that goes on. The text comes from the global scriptText and is
// copied at once, since the next call can replace it; a call without a text adds an empty string
// so that both lists stay in step.
void CapturePrint(int32_t *params) {
    printed.push_back({params[0], params[1], params[2], params[3]});
    printedText.push_back((params[0] & 16) ? scriptText : "");
}

TEST_F(ScriptExpression, PrintSplitsItsValuesIntoCallsOfTheNativeFunction) {
    std::string messages;
    ASSERT_TRUE(Load(R"(
event main {
    var speed = 7
    print("speed", speed, "x", Object.XPos >> 16)
    print(1, 2, 3, 4, speed * 2)
    print("a", "b")
    print()
    print(Object.IXPos)
}
)",
                     messages))
        << messages;
    // The function table is global, so the previous entry is kept and put back straight after the
    // run, before the assertion on the number of calls can leave the test.
    ScriptNativeFunction saved = nativeFunction[1];
    nativeFunction[1] = CapturePrint;
    printed.clear();
    printedText.clear();
    std::memset(objectEntityList, 0, sizeof objectEntityList);
    objectEntityList[0].type = 1;
    objectEntityList[0].xPos = 0x58000;
    objectEntityPos = 0;
    scriptBudget = 100000;
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    nativeFunction[1] = saved;
    // Each text opens a new call, and the numbers after it share that call. Numbers without a text
    // go up to three to a call, so the five values of the second print are split into 3 and 2.
    // Flag 32 is present on each call but the last of a print.
    const std::vector<std::vector<int32_t>> expected = {
        {1 | 16 | 32, 0, 7, 0}, // "speed" 7, goes on (the text's slot holds nothing)
        {1 | 16, 0, 5, 0},      // "x" 5
        {3 | 32, 1, 2, 3},      // three values, goes on
        {2, 4, 14, 0},          // the other two
        {16 | 32, 0, 0, 0},     // "a", goes on
        {16, 0, 0, 0},          // "b"
        {0, 0, 0, 0},           // an empty line
        {1, 5, 0, 0},           // the integer position
    };
    // The loop below indexes printed by the expected calls, so a different count has to stop the
    // test here.
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(printed[i][0], expected[i][0]) << "call " << i;
        for (size_t k = 1; k < 4; ++k) {
            if ((expected[i][0] & 16) && k == 1) continue; // a text's slot holds nothing
            EXPECT_EQ(printed[i][k], expected[i][k]) << "call " << i;
        }
    }
    EXPECT_EQ(printedText, (std::vector<std::string>{"speed", "x", "", "", "a", "b", "", ""}));
    EXPECT_EQ(objectEntityList[0].xPos, 0x58000) << "printing Object.IXPos keeps the fraction";
}

// A script function may change what an expression reads. Operands are read from the left, as the
// steps of arithmetic are: a variable before a call of such a function is read before it runs, and
// a compound assignment reads its target first. Shove changes Object.Value0 and moves the running
// object a pixel; every program calls it once, with Object.Value0 = 5 and Object.XPos = 5.5 pixels.
TEST_F(ScriptExpression, VariablesAreReadBeforeTheFunctionsAfterThemRun) {
    // Shove returns 5, which equals both Object.Value0 and the integer part of Object.XPos before
    // it runs. Afterwards they are 15 and 6, so an operand read too late gives a different result.
    const char *kShove = R"(
function Shove {
    Object.Value0 += 10
    Object.XPos += 0x10000
    return 5
}
function Pair(x, y) {
    return x * 100 + y
}
table Slots { 0, 0 }
)";
    // printed selects where the result is taken from: the captured print call when true,
    // Object.Value10 otherwise.
    struct OrderCase {
        const char *name;
        const char *body;
        int32_t expected; // Object.Value10, or the value print showed first
        bool printed = false;
    };
    // What a late read would give instead: the comparisons would be 0, Pair would return 1505, bit
    // 1 of 15 would be 1 where bit 1 of 5 is 0, the table and print would hold 15, and both
    // subtractions would leave 10.
    const OrderCase cases[] = {
        {"comparison-as-a-value", "Object.Value10 = Object.Value0 == Shove()", 1},
        {"comparison-in-an-if", "if Object.Value0 == Shove() {\n    Object.Value10 = 1\n}", 1},
        {"integer-position-in-a-comparison", "Object.Value10 = Object.IXPos == Shove()", 1},
        {"operands-of-a-script-function", "Object.Value10 = Pair(Object.Value0, Shove())", 505},
        {"operands-of-a-built-in-value", "Object.Value10 = GetBit(Object.Value0, Shove() - 4)", 0},
        {"operands-of-a-built-in-statement",
         "WriteTable(Object.Value0, Shove() - 5, Slots)\nObject.Value10 = ReadTable(0, Slots)", 5},
        {"values-of-print", "print(Object.Value0, Shove())", 5, true},
        {"compound-assignment-reads-its-target-first",
         "Object.Value0 -= Shove()\nObject.Value10 = Object.Value0", 0},
        {"arithmetic", "Object.Value10 = Object.Value0 - Shove()", 0},
    };
    ScriptNativeFunction saved = nativeFunction[1];
    nativeFunction[1] = CapturePrint;
    for (const char *storage : {"", "// TempValue0 TempValue1 TempValue2 TempValue3 TempValue4 TempValue5 "
                                    "TempValue6 TempValue7\n"}) {
        const char *where = *storage ? "frame words" : "temporaries";
        for (const OrderCase &c : cases) {
            std::string script = std::string(storage) + kShove + "event main {\n" + c.body + "\n}\n";
            std::string messages;
            ASSERT_TRUE(Load(script, messages)) << c.name << "\n" << messages;
            // Emptied for each program, so that printed[0] below belongs to the current one.
            printed.clear();
            std::memset(objectEntityList, 0, sizeof objectEntityList);
            Entity &e = objectEntityList[0];
            e.type = 1;
            e.values[0] = 5;
            e.xPos = 0x58000;
            objectEntityPos = 0;
            scriptBudget = 100000;
            ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
            int32_t seen = e.values[10];
            if (c.printed) {
                ASSERT_FALSE(printed.empty()) << c.name;
                // This print has no text, so its first value is in params[1].
                seen = printed[0][1];
            }
            EXPECT_EQ(seen, c.expected) << c.name << " in " << where;
            // Starting from 0x58000, one call adds 0x10000. A second call would give 0x78000, and
            // writing back only the integer part would lose the 0x8000.
            EXPECT_EQ(e.xPos, 0x68000) << c.name << " in " << where << ": Shove ran once, the fraction kept";
        }
    }
    nativeFunction[1] = saved;
}

} // namespace

namespace {

// Generated programs: assignments of random expressions to locals and object fields that the
// expressions also read, so that results computed step by step in their targets, the operands written
// back and the order of reads all show. Each is printed as source and evaluated here on its tree.
struct Node {
    // There is no default kind, so whoever builds a node must set it; Make does so in each branch.
    enum Kind { Constant, Variable, Unary, Binary, Call } kind;
    int32_t value = 0; // Constant; Variable: 0-5 (a, b, c, Object.Value0-2)
    std::string op;    // Unary, Binary; Call: "Min" or "Max"
    // Empty for constants and variables, one operand for Unary, two for Binary and Call, from left
    // to right. Print and Evaluate index it without checking its size.
    std::vector<Node> args;
};

// This order is shared by Node::value, Step::target, the array v and the array seen, so changing
// it here means changing those as well.
const char *const kNames[6] = {"a", "b", "c", "Object.Value0", "Object.Value1", "Object.Value2"};

struct Generator {
    // The seed is fixed and the sequence of mt19937 is defined by the C++ standard, so each run
    // tests the same programs and a failure can be repeated.
    std::mt19937 random{20270102};
    // Gives 0 to n - 1 and needs n above 0. The plain remainder is also the same everywhere,
    // unlike the results of the standard distributions, which vary between libraries.
    int Pick(int n) { return int(random() % uint32_t(n)); }

    Node Make(int depth) {
        // At depth 0 only kinds 0 and 1, the leaves, can be drawn, which ends the recursion. Above
        // that, one draw in ten is a constant, two a variable, one a unary, one a call, and 5 to 9
        // are all binary.
        int kind = depth <= 0 ? Pick(2) : Pick(10);
        Node n;
        if (kind == 0) {
            // Small numbers mix with zero divisors, shift counts around 32 and both ends of the
            // range, so that random trees reach the edge cases often.
            static const int32_t kValues[] = {0,  1,  2,  3,   7,       -1,        -5,
                                              31, 32, 33, 255, 0x10000, INT32_MAX, INT32_MIN};
            n.kind = Node::Constant;
            n.value = kValues[Pick(int(std::size(kValues)))];
        } else if (kind == 1 || kind == 2) {
            n.kind = Node::Variable;
            n.value = Pick(6);
        } else if (kind == 3) {
            static const char *kOps[] = {"-", "~", "!"};
            n.kind = Node::Unary;
            n.op = kOps[Pick(3)];
            n.args.push_back(Make(depth - 1));
        } else if (kind == 4) {
            n.kind = Node::Call;
            n.op = Pick(2) ? "Min" : "Max";
            n.args.push_back(Make(depth - 1));
            n.args.push_back(Make(depth - 1));
        } else {
            static const char *kOps[] = {"+", "-",  "*",  "/", "%",  "<<", ">>", "&",  "|",
                                         "^", "==", "!=", "<", "<=", ">",  ">=", "&&", "||"};
            n.kind = Node::Binary;
            n.op = kOps[Pick(int(std::size(kOps)))];
            // The operands are made in two separate statements, which fixes the order of the
            // random draws. As arguments of one call their order would be unspecified and the
            // programs could differ between compilers.
            n.args.push_back(Make(depth - 1));
            n.args.push_back(Make(depth - 1));
        }
        return n;
    }
};

// Fully parenthesised, so the printed form says what the tree says whatever the precedence.
std::string Print(const Node &n) {
    switch (n.kind) {
        case Node::Constant:
            // The parentheses keep a constant's minus sign apart from an operator in front of it,
            // as in (a - (-5)).
            return n.value < 0 ? "(" + std::to_string(int64_t(n.value)) + ")" : std::to_string(n.value);
        case Node::Variable: return kNames[n.value];
        case Node::Unary: return n.op + "(" + Print(n.args[0]) + ")";
        case Node::Call: return n.op + "(" + Print(n.args[0]) + ", " + Print(n.args[1]) + ")";
        case Node::Binary: return "(" + Print(n.args[0]) + " " + n.op + " " + Print(n.args[1]) + ")";
    }
    // Reached by no value of the enum; it is here so that every path returns something.
    return "";
}

// Computes the tree's value from the variables in v, whose order is that of kNames, and changes
// none of them, so the caller decides when an assignment takes effect.
int32_t Evaluate(const Node &n, const int32_t (&v)[6]) {
    switch (n.kind) {
        case Node::Constant: return n.value;
        case Node::Variable: return v[n.value];
        case Node::Unary: {
            int32_t x = Evaluate(n.args[0], v);
            return n.op == "-" ? Neg(x) : n.op == "~" ? ~x : int32_t(x == 0);
        }
        case Node::Call: {
            int32_t x = Evaluate(n.args[0], v), y = Evaluate(n.args[1], v);
            return n.op == "Min" ? std::min(x, y) : std::max(x, y);
        }
        case Node::Binary: {
            int32_t x = Evaluate(n.args[0], v), y = Evaluate(n.args[1], v);
            const std::string &op = n.op;
            if (op == "+") return Add(x, y);
            if (op == "-") return Sub(x, y);
            if (op == "*") return Mul(x, y);
            if (op == "/") return Div(x, y);
            if (op == "%") return Mod(x, y);
            if (op == "<<") return Shl(x, y);
            if (op == ">>") return Shr(x, y);
            if (op == "&") return x & y;
            if (op == "|") return x | y;
            if (op == "^") return x ^ y;
            if (op == "==") return x == y;
            if (op == "!=") return x != y;
            if (op == "<") return x < y;
            if (op == "<=") return x <= y;
            if (op == ">") return x > y;
            if (op == ">=") return x >= y;
            // Both sides are already evaluated at this point. Trees contain no assignments and Min
            // and Max change nothing outside themselves, so skipping the right side, as && does,
            // could not alter the result.
            if (op == "&&") return x != 0 && y != 0;
            // What is left is ||. An operator added to the list in Make needs its own branch
            // above, or it would be computed as || here.
            return x != 0 || y != 0;
        }
    }
    return 0;
}

TEST_F(ScriptExpression, GeneratedProgramsMatchTheirTreesEvaluatedInCpp) {
    const char *functions = "function Min(x, y) {\n  if x < y { return x }\n  return y\n}\n"
                            "function Max(x, y) {\n  if x > y { return x }\n  return y\n}\n";
    // Plain assignment is listed three times so that it is drawn in 3 of 8 cases.
    static const char *kAssign[] = {"=", "=", "=", "+=", "-=", "*=", "^=", "|="};
    Generator gen;
    for (int program = 0; program < 120; ++program) {
        // One assignment in both its forms: it is printed into the script's body and later
        // replayed on v.
        struct Step {
            int target;
            std::string op;
            Node value;
        };
        std::vector<Step> steps;
        // The locals start from Value3 to Value5 because Value0 to Value2 are variables of their
        // own, which the generated steps read and assign.
        std::string body =
            "event main {\n  var a = Object.Value3\n  var b = Object.Value4\n  var c = Object.Value5\n";
        for (int i = 0; i < 4; ++i) {
            // Members in a braced list are initialised from left to right, so the draws happen in
            // the order target, operator, tree. The depth is 1 to 4.
            Step s{gen.Pick(6), kAssign[gen.Pick(int(std::size(kAssign)))], gen.Make(1 + gen.Pick(4))};
            // `x += x` is the one function Add(x, x), which writes the old x back over the sum (the
            // compiler warns): the documented exception, left out here
            if (s.op != "=" && s.value.kind == Node::Variable && s.value.value == s.target) s.op = "=";
            body += std::string("  ") + kNames[s.target] + " " + s.op + " " + Print(s.value) + "\n";
            steps.push_back(std::move(s));
        }
        // Locals cannot be inspected from outside the script, so their final values are copied to
        // fields that no generated step touches.
        body += "  Object.Value10 = a\n  Object.Value11 = b\n  Object.Value12 = c\n}\n";
        for (const char *storage :
             {"", "// TempValue0 TempValue1 TempValue2 TempValue3 TempValue4 TempValue5 "
                  "TempValue6 TempValue7\n"}) {
            std::string messages;
            ASSERT_TRUE(Load(storage + std::string(functions) + body, messages)) << body << messages;
            for (const Input &in : kInputs) {
                std::memset(objectEntityList, 0, sizeof objectEntityList);
                std::memset(&scriptEng, 0, sizeof scriptEng);
                scriptBudget = 1000000;
                Entity &e = objectEntityList[0];
                e.type = 1;
                // The object fields start with the inputs in another order than the locals, so in
                // most rows confusing a local with the field of the same position changes the
                // result.
                int32_t v[6] = {in.a, in.b, in.c, in.c, in.a, in.b}; // a, b, c, Object.Value0-2
                for (int k = 0; k < 3; ++k) e.values[k] = v[3 + k];
                e.values[3] = in.a, e.values[4] = in.b, e.values[5] = in.c;
                objectEntityPos = 0;
                ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
                for (const Step &s : steps) {
                    // x is computed from the old variables before t is written, and t refers into
                    // v, so the following steps see the new value just as the script's later lines
                    // do.
                    int32_t x = Evaluate(s.value, v), &t = v[s.target];
                    t = s.op == "="    ? x
                        : s.op == "+=" ? Add(t, x)
                        : s.op == "-=" ? Sub(t, x)
                        : s.op == "*=" ? Mul(t, x)
                        : s.op == "^=" ? (t ^ x)
                                       : (t | x);
                }
                // Listed in the order of kNames: the copies of the locals first, then the three
                // object fields.
                const int32_t seen[6] = {e.values[10], e.values[11], e.values[12],
                                         e.values[0],  e.values[1],  e.values[2]};
                // All six variables are compared, not just the assigned ones, so a stray write to
                // another variable is caught too. The first difference ends the test and prints
                // the program with its inputs.
                for (int k = 0; k < 6; ++k)
                    ASSERT_EQ(seen[k], v[k]) << kNames[k] << " after\n"
                                             << body << "with a, b, c = " << in.a << ", " << in.b << ", "
                                             << in.c << (*storage ? " (frame words)" : " (temporaries)");
            }
        }
    }
}

} // namespace
