// The script compiler without running anything: instruction encoding against hand-assembled words,
// jump-table layouts, unit placement, the file format, error messages and the disassembler.
#include "engine/script/script.h"
#include "tools/quill/script/script_bytecode.h"
#include "tools/quill/script/script_compile.h"
#include "tools/quill/script/script_disasm.h"
#include "tools/quill/script/script_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace quill::script;

namespace {

constexpr int32_t V = 1, N = 2, T = 3; // operand type words: variable, number, string

// The numbers expected throughout the tests follow from the order of these lists. Globals and
// sounds count from 0, so options.gameMode is 1 and Ring Loss is 1. Object types count from 1,
// since 0 is the blank object: Player is 1 and Blue Ring, which has no script, is 2.
GameSources Game(const std::string &script) {
    GameSources g;
    g.configPath = "game.json";
    g.globalVariables = {"player.lives", "options.gameMode", "stage.timer"};
    g.globalSounds = {"Jump", "Ring Loss"};
    g.globalObjects = {{"Player", {"player.txt", script}}, {"Blue Ring", {"", ""}}};
    return g;
}

BytecodeFile Decode(const OutputFile &out) {
    BytecodeFile f;
    std::string error;
    // ASSERT cannot be used in a function that returns a value, so a failed decode is recorded and
    // the test continues with whatever f holds.
    EXPECT_TRUE(DecodeBytecode(out.bytes, f, error)) << error;
    return f;
}

std::string Messages(const CompileResult &r) {
    std::string out;
    for (const auto &m : r.messages) out += FormatMessage(m) + "\n";
    return out;
}

// The code words of the one event in a game with one scripted object.
std::vector<int32_t> EventCode(const std::string &statements) {
    CompileResult r = CompileGame(Game("event main {\n" + statements + "\n}\n"));
    EXPECT_TRUE(r.ok) << Messages(r);
    // A failed compile has no files, and files[0] would then be out of range. The empty result
    // makes the caller's comparison fail instead.
    if (!r.ok) return {};
    return Decode(r.files[0]).code;
}

TEST(ScriptTables, OperandCountsMatchTheInterpreter) {
    // The sizes are asserted first because the loop indexes the engine's own size table with the
    // same number. An entry's place in the list has to equal its opcode, so a function inserted in
    // the middle shifts every later one and shows up here.
    ASSERT_EQ(Functions().size(), size_t(OPCODE_COUNT));
    for (size_t op = 0; op < Functions().size(); ++op) {
        EXPECT_EQ(Functions()[op].opcode, op) << Functions()[op].name;
        EXPECT_EQ(OperandCount(Functions()[op]), scriptOpcodeSizes[op]) << Functions()[op].name;
    }
    // Variables follow the same rule: the id written into the code is the position in this list.
    ASSERT_EQ(Variables().size(), size_t(VARIABLE_COUNT));
    for (size_t id = 0; id < Variables().size(); ++id)
        EXPECT_EQ(Variables()[id].id, id) << Variables()[id].name;
}

// Every plain function compiles by its name to its own opcode, with operands of the kind it takes.
TEST(ScriptTables, EveryFunctionIsReachableByName) {
    for (const auto &f : Functions()) {
        // Functions of other forms are written as statements such as if or while, and calling them
        // by name is an error.
        if (f.form != FunctionForm::Call || f.opcode == 106) continue; // Return() belongs to functions
        std::string call = std::string(f.name) + "(";
        for (size_t i = 0; i < OperandCount(f); ++i) {
            // Each operand gets the simplest text its use accepts. A function that stores into an
            // operand refuses a constant there, so those get TempValue1, strings get "x" and
            // everything else gets 7.
            OperandUse use = UseOf(f, i);
            call += i ? ", " : "";
            call += use == OperandUse::Text                                ? "\"x\""
                    : (use == OperandUse::Out || use == OperandUse::InOut) ? "TempValue1"
                                                                           : "7";
        }
        call += ")";
        std::vector<int32_t> code = EventCode(call);
        ASSERT_FALSE(code.empty()) << call;
        // The event has no tables or frame words in front of it, so its first word is the opcode.
        EXPECT_EQ(code[0], f.opcode) << call;
    }
}

// Every variable compiles by its name (arrays with index 0) to its own id, in the last word of
// the reference.
TEST(ScriptTables, EveryVariableIsReachableByName) {
    for (const auto &v : Variables()) {
        std::string name(v.name);
        if (v.index == VariableIndex::Array) name += "[0]";
        std::vector<int32_t> code = EventCode("TempValue0 = " + name);
        // The code is Set, the three words of TempValue0, then the second reference from word 4
        // on. Word 5 is read below, so at least six words must exist.
        ASSERT_GE(code.size(), 6u) << name;
        // The last word is the event's End and the one before it closes the second reference,
        // whether or not index words come in between.
        EXPECT_EQ(code[code.size() - 2], v.id) << name;
        EXPECT_EQ(code[5], v.index == VariableIndex::Array ? 1 : 0) << name << ": index mode";
    }
}

TEST(ScriptCompile, OperandEncodingMatchesHandAssembledWords) {
    struct Case {
        const char *name;
        const char *source;
        std::vector<int32_t> words; // the event's code without its End
    };
    // A variable is written as V, index mode, id, with two more words before the id when the mode
    // is not 0: a register flag and the index. Modes 1, 2 and 3 mean absolute, after and before,
    // so Object[-ArrayPos7].XPos is V, 3, 1, 7, 23. A string is T, its length, then length / 4 + 1
    // words with the first character in the highest byte: length 4 takes two words, the second
    // being 0.
    const Case cases[] = {
        {"decimal-constant", "TempValue0 = 5", {1, V, 0, 0, N, 5}},
        {"negative-constant", "TempValue0 = -2147483648", {1, V, 0, 0, N, INT32_MIN}},
        {"hex-is-a-32-bit-pattern", "TempValue0 = 0xFFFFFFFF", {1, V, 0, 0, N, -1}},
        {"negative-hex", "TempValue0 = -0x10", {1, V, 0, 0, N, -16}},
        {"named-constant-negated", "TempValue0 = -PRIORITY_INACTIVE", {1, V, 0, 0, N, -5}},
        {"empty-string-takes-one-word", "LoadSheet(\"\")", {48, T, 0, 0}},
        {"four-characters-take-two-words", "LoadSheet(\"abcd\")", {48, T, 4, 0x61626364, 0}},
        {"five-characters-take-two-words", "LoadSheet(\"abcde\")", {48, T, 5, 0x61626364, 0x65000000}},
        {"escaped-quote", "LoadSheet(\"a\\\"b\")", {48, T, 3, 0x61226200}},
        {"running-object", "Object.XPos = 1", {1, V, 0, 23, N, 1}},
        {"absolute-object", "Object[5].XPos = 1", {1, V, 1, 0, 5, 23, N, 1}},
        {"object-after", "Object[+2].XPos = 1", {1, V, 2, 0, 2, 23, N, 1}},
        {"object-before", "Object[-3].XPos = 1", {1, V, 3, 0, 3, 23, N, 1}},
        {"index-register", "Object[ArrayPos1].XPos = 1", {1, V, 1, 1, 1, 23, N, 1}},
        {"register-after", "Object[+ArrayPos2].XPos = 1", {1, V, 2, 1, 2, 23, N, 1}},
        {"register-before", "Object[-ArrayPos7].XPos = 1", {1, V, 3, 1, 7, 23, N, 1}},
        {"temporary-object-register", "Object[TempObjectPos].XPos = 1", {1, V, 1, 1, 8, 23, N, 1}},
        {"index-after-last-part", "Object.XPos[4] = 1", {1, V, 1, 0, 4, 23, N, 1}},
        {"constant-index", "Object[GROUP_ALL].Type = 1", {1, V, 1, 0, 0, 21, N, 1}},
        {"array", "Global[3] = 1", {1, V, 1, 0, 3, 17, N, 1}},
        {"named-global", "Global.options.gameMode = 1", {1, V, 1, 0, 1, 17, N, 1}},
        {"quoted-global", "Global[\"stage.timer\"] = 1", {1, V, 1, 0, 2, 17, N, 1}},
        {"stage-array", "Stage.ActiveLayer[1] = 1", {1, V, 1, 0, 1, 142, N, 1}},
        {"grouped-array", "TileLayer[2].XSize = 1", {1, V, 1, 0, 2, 198, N, 1}},
        {"names-ignore-case", "object.xpos = tempvalue1", {1, V, 0, 23, V, 0, 1}},
        {"type-name-without-spaces", "TempValue0 = TypeName.BlueRing", {1, V, 0, 0, N, 2}},
        {"blank-object", "TempValue0 = TypeName.BlankObject", {1, V, 0, 0, N, 0}},
        {"sound-name", "TempValue0 = SfxName.RingLoss", {1, V, 0, 0, N, 1}},
        {"quoted-type-name", "TempValue0 = TypeName[\"Blue Ring\"]", {1, V, 0, 0, N, 2}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> expected = c.words;
        // The End that closes the event is left out of the table and added here once.
        expected.push_back(0);
        EXPECT_EQ(EventCode(c.source), expected) << c.name;
    }
}

TEST(ScriptCompile, AssignmentsMapOntoTheirFunctions) {
    // Opcodes 4 and 5 are missing from this list because they are ++ and --, which take one
    // operand and are checked on their own after the loop.
    const std::pair<const char *, int32_t> ops[] = {{"=", 1},   {"+=", 2},  {"-=", 3},  {"*=", 6},
                                                    {"/=", 7},  {">>=", 8}, {"<<=", 9}, {"&=", 10},
                                                    {"|=", 11}, {"^=", 12}, {"%=", 13}};
    for (auto [op, opcode] : ops)
        EXPECT_EQ(EventCode(std::string("TempValue2 ") + op + " 3"),
                  (std::vector<int32_t>{opcode, V, 0, 2, N, 3, 0}))
            << op;
    // Each of the two writes its opcode and the three words of the variable, with no number behind
    // it.
    EXPECT_EQ(EventCode("TempValue2++\nTempValue2--"), (std::vector<int32_t>{4, V, 0, 2, 5, V, 0, 2, 0}));
}

TEST(ScriptCompile, AliasesConstantsAndTables) {
    // The text closes main itself, places the definitions at file level and ends inside a second
    // event, which the helper's final brace closes. Every alias and constant is used before it is
    // defined, and some lead to others: Timer2 goes through Object.Timer to Object.Value3, and
    // LIMIT through BASE to -2.
    std::vector<int32_t> code = EventCode(R"(
        TempValue0 = Object[+1].Timer
        Timer2 = LIMIT
        ReadTable(TempValue1, 1, Steps)
    }
    alias Object.Timer = Object.Value3
    alias Timer2 = Object.Timer
    const LIMIT = BASE
    const BASE = -0x2
    table Steps { 4, LIMIT,
        TypeName.Player }
    event draw {)");
    // the table comes first in the unit's code: its length, then its values
    std::vector<int32_t> expected = {3, 4, -2, 1, 1,  V,   0, 0, V, 2, 0, 1, 74, 1,
                                     V, 0, 74, N, -2, 128, V, 0, 1, N, 1, N, 0,
                                     0,  // end of main
                                     0}; // the empty draw event
    // The table stands at word 0 as 3, 4, -2, 1. An alias keeps the index it is used with, so
    // Object[+1].Timer becomes mode 2, index 1, id 74. ReadTable gets the table's position, 0, as
    // its last operand.
    EXPECT_EQ(code, expected);
}

// Unknown names are reported where a file first uses them, once per file.
TEST(ScriptCompile, AnUnknownNameIsReportedOncePerFile) {
    GameSources g = Game("event main {\n  TempValue0 = SPEED\n  Hop()\n  Hop()\n  TempValue1 = SPEED\n}\n");
    // The second file uses the same unknown name. It must get a message of its own although
    // player.txt has already reported SPEED, since repeated uses are merged only within one file.
    g.globalObjects[1].script = {"ring.txt", "event main {\n  TempValue0 = SPEED * 2\n}\n"};
    CompileResult r = CompileGame(g);
    EXPECT_FALSE(r.ok);
    std::vector<std::string> found;
    for (const auto &m : r.messages) found.push_back(FormatMessage(m));
    // The messages follow the first use in each file, and the line of the later use is added to
    // the first message rather than reported separately.
    EXPECT_EQ(found, (std::vector<std::string>{"player.txt:2:16: unknown name 'SPEED' (also used at line 5)",
                                               "player.txt:3:3: unknown function 'Hop' (also used at line 4)",
                                               "ring.txt:2:16: unknown name 'SPEED'"}));
}

// Jump-table layouts the interpreter relies on, with positions relative to the event's start.
TEST(ScriptCompile, JumpTablesFollowTheInterpreterLayouts) {
    struct Case {
        const char *name;
        const char *source;
        // The number operand after a block's opcode is where its entries start in the jump table,
        // which is why the first block in each case has 0.
        std::vector<int32_t> code, jump;
    };
    // An if has two entries, the target when false and the end: without an else, 14 is the endif
    // and 15 the word after it. A while has its test and the word past its loop. A switch has
    // lowest value, highest value, default, end, then one target per value: for 2 to 6 these are
    // 13, 13, 6, 13, 13, so the unlisted 3 and 5 go to the default. With no default they would go
    // to the endswitch.
    const Case cases[] = {
        {"if-without-else-fails-to-the-endif",
         "if TempValue0 == 1 {\nTempValue1 = 2\n}",
         {19, N, 0, V, 0, 0, N, 1, 1, V, 0, 1, N, 2, 26, 0},
         {14, 15}},
        {"else-branch-starts-after-else-and-the-end-is-after-the-endif",
         "if TempValue0 != 1 {\n} else {\nTempValue1 = 2\n}",
         {24, N, 0, V, 0, 0, N, 1, 25, 1, V, 0, 1, N, 2, 26, 0},
         {9, 16}},
        {"while-points-at-its-test-and-past-its-loop",
         "while TempValue0 < 3 {\nTempValue0++\n}",
         {30, N, 0, V, 0, 0, N, 3, 4, V, 0, 0, 33, 0},
         {0, 13}},
        {"break-in-a-while-gets-an-exit-and-pops-the-if-first",
         "while TempValue0 >= 0 {\nif TempValue0 == 4 {\nbreak\n}\n}",
         {29, N, 0, V, 0, 0, N, 0, 19, N, 4, V, 0, 0, N, 4, 26, 38, 26, 33, 0},
         {0, 20, 20, 20, 18, 19}},
        {"foreach-over-a-group",
         "foreach ArrayPos0 in group 3 {\n}",
         {34, N, 0, N, 3, V, 0, 9, 36, 0},
         {0, 9}},
        {"switch-lists-every-value-from-lowest-to-highest",
         "switch TempValue0 {\ncase 4:\nTempValue1 = 1\nbreak\ncase 2: case 6:\ndefault:\nTempValue1 = 3\n}",
         {37, N, 0, V, 0, 0, 1, V, 0, 1, N, 1, 38, 1, V, 0, 1, N, 3, 39, 0},
         {2, 6, 13, 20, 13, 13, 6, 13, 13}},
        {"switch-without-default-goes-to-the-endswitch",
         "switch TempValue0 {\ncase 1:\n}",
         {37, N, 0, V, 0, 0, 39, 0},
         {1, 1, 6, 7, 6}},
    };
    for (const auto &c : cases) {
        // The event is the only code in the file and starts at word 0, so positions relative to
        // the event equal positions in the file.
        CompileResult r = CompileGame(Game("event main {\n" + std::string(c.source) + "\n}\n"));
        ASSERT_TRUE(r.ok) << c.name << "\n" << Messages(r);
        BytecodeFile f = Decode(r.files[0]);
        EXPECT_EQ(f.code, c.code) << c.name;
        // In the case with a break the while takes four entries instead of two. The fourth, 20,
        // stands where a switch keeps its end, and opcode 38 leaves both kinds of block. The if
        // inside comes next, so its operand is 4, and the 26 before the 38 closes that if first.
        EXPECT_EQ(f.jumpTable, c.jump) << c.name;
    }
}

TEST(ScriptCompile, ReturnInsideBlocksOfAFunctionPopsThemFirst) {
    // The return sits two blocks deep, so both blocks have to be closed before control leaves the
    // function. In an event there is no caller to go back to, so the same word compiles to End.
    CompileResult r = CompileGame(Game("function F {\nwhile 1 == 1 {\nif 2 == 2 {\nreturn\n}\n}\n}\n"
                                       "event main {\nreturn\nF()\n}\n"));
    ASSERT_TRUE(r.ok) << Messages(r);
    // The code is one sequence: F takes words 0 to 19 and main begins at 20. The while owns jump
    // entries 0 and 1, so the if inside it carries 2.
    BytecodeFile f = Decode(r.files[0]);
    std::vector<int32_t> expected = {27, N,   0,   N, 1, N, 1, //  0 while
                                     19, N,   2,   N, 2, N, 2, //  7 if
                                     26, 26,  106,             // 14 return: two pops, then Return
                                     26, 33,  106,             // 17 endif, loop, end of function
                                     0,  105, N,   0, 0};      // 20 main: return is End, then the call
    EXPECT_EQ(f.code, expected);
    // F is the only function, hence number 0, which is also the operand of the call in main.
    EXPECT_EQ(f.functionCode, std::vector<int32_t>{0});
    EXPECT_EQ(f.objectCode[0][0], 20);
}

// A stage that uses the global objects is loaded behind the global code: its positions start where
// the global code ends and its function list starts with the global functions.
TEST(ScriptCompile, StagesArePlacedAfterTheGlobalCode) {
    // G comes from an object's script while the shared script below brings a table and H. Shared
    // scripts are placed first, so H becomes function 0 and G function 1.
    GameSources g = Game("function G {\n}\nevent main {\nG()\n}\n");
    g.shared = {{"shared.txt", "table T { 9 }\nfunction H {\nif 1 == 1 {\n}\n}\n"}};
    StageSources zone;
    zone.folder = "Zone1";
    zone.sounds = {"Splash"};
    // Rock names crab.txt with empty text. Objects are matched by the script's path, so it still
    // gets Crab's events instead of a second, empty script.
    zone.objects = {{"Crab",
                     {"crab.txt", "function S {\n}\nevent main {\nH()\nS()\nTempValue0 = TypeName.Crab\n"
                                  "TempValue1 = SfxName.Splash\nTempValue2 = T\n}\n"}},
                    {"Rock", {"crab.txt", ""}}};
    StageSources special;
    special.folder = "Special";
    // This stage is compiled as if the global objects did not exist: positions, functions and
    // types all start afresh.
    special.usesGlobalObjects = false;
    special.objects = {
        {"Ball", {"ball.txt", "function S {\n}\nevent startup {\nS()\nTempValue0 = TypeName.Ball\n}\n"}}};
    g.stages = {zone, special};
    CompileResult r = CompileGame(g);
    ASSERT_TRUE(r.ok) << Messages(r);
    std::vector<std::string> paths;
    for (const auto &f : r.files) paths.push_back(f.path);
    // The files come in a fixed order, the global unit first and then the stages as listed, each
    // with its line map directly behind it. Tests rely on this when they take files[2] as the
    // first stage.
    EXPECT_EQ(paths, (std::vector<std::string>{"Bytecode/GlobalCode.bin", "Bytecode/GlobalCode.lines",
                                               "Bytecode/Zone1.bin", "Bytecode/Zone1.lines",
                                               "Bytecode/Special.bin", "Bytecode/Special.lines"}));
    ASSERT_EQ(r.files.size(), 6u);

    BytecodeFile global = Decode(r.files[0]), stage = Decode(r.files[2]), alone = Decode(r.files[4]);
    // global: table T (2 words), H (shared file first), G, then Player's main
    EXPECT_EQ(global.functionCode, (std::vector<int32_t>{2, 11}));
    // The if in H uses jump entries 0 and 1, so G's share starts at 2, although G has no blocks of
    // its own.
    EXPECT_EQ(global.functionJump, (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(global.objectCode.size(), 2u);
    // The three positions of an object are main, draw and startup in that order. Player has only
    // main, at word 12: two words of table, nine of H and one of G come before it.
    EXPECT_EQ(global.objectCode[0], (std::array<int32_t, 3>{12, kUnsetCodePosition, kUnsetCodePosition}));
    // An object without a script still takes its place in the list, because the place determines
    // its type number.
    EXPECT_EQ(global.objectCode[1][0], kUnsetCodePosition); // Blue Ring has no script
    EXPECT_EQ(global.objectJump[1][0], kUnsetJumpPosition);

    // Taken from the decoded file instead of written out, so the stage checks keep to the rule
    // that a stage begins exactly where the global unit ends.
    int32_t base = int32_t(global.code.size()), jumpBase = int32_t(global.jumpTable.size());
    EXPECT_EQ(stage.functionCode, (std::vector<int32_t>{2, 11, base}));
    EXPECT_EQ(stage.functionJump, (std::vector<int32_t>{0, 2, jumpBase}));
    ASSERT_EQ(stage.objectCode.size(), 2u);
    // S has no body and is one Return word, so Crab's main follows one word after it.
    EXPECT_EQ(stage.objectCode[0][0], base + 1);
    EXPECT_EQ(stage.objectCode[1], stage.objectCode[0]) << "objects sharing a script share its events";
    // Skips that single Return of S. The calls then show the joined numbering: H is still 0 and S
    // is 2, after H and G.
    std::vector<int32_t> main(stage.code.begin() + 1, stage.code.end());
    EXPECT_EQ(main, (std::vector<int32_t>{105, N, 0, 105, N, 2,
                                          1,   V, 0, 0,   N, 3, // Crab follows Player and Blue Ring
                                          1,   V, 0, 1,   N, 2, // Splash follows the two global sounds
                                          1,   V, 0, 2,   N, 0, // the global table's position
                                          0}));
    // without the global objects the stage starts at word 0 with its own types from 1
    EXPECT_EQ(alone.functionCode, std::vector<int32_t>{0});
    // Index 2 is the startup event, the only one Ball has, placed behind the one word of S.
    EXPECT_EQ(alone.objectCode[0][2], 1);
    EXPECT_EQ(alone.code, (std::vector<int32_t>{106, 105, N, 0, 1, V, 0, 0, N, 1, 0}));

    // The compiler has to give identical output for identical sources, so nothing may depend on
    // addresses or on the order of an unordered container. The line maps are compared too.
    CompileResult again = CompileGame(g);
    ASSERT_EQ(again.files.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(again.files[i].bytes, r.files[i].bytes) << "same input, same bytes";
}

// Parameters, results, locals and expression steps go to the temporaries no script of the game
// names, a function's apart from those of every function it runs, and then to frame words after the
// tables and before the bodies, named as ScriptWord[absolute position]; a stage's code reaches a
// global function's the same way.
TEST(ScriptCompile, ValuesGoToFreeTemporariesThenToFrameWords) {
    const int32_t S = 18; // ScriptWord
    // Inc1 is called from the global unit and from the stage, so its operand and result need
    // places that both callers know. The temporaries are shared out across the whole game: Crab's
    // use of TempValue1 also keeps Inc1 away from it.
    GameSources g = Game("event main {\n  var n = 4\n  TempValue0 = Inc1(n)\n}\n");
    g.shared = {{"shared.txt", "table T { 5 }\nfunction Inc1(x) {\n  return x + 1\n}\n"}};
    StageSources zone;
    zone.folder = "Zone1";
    zone.objects = {{"Crab", {"crab.txt", "event main {\n  TempValue1 = Inc1(7)\n}\n"}}};
    g.stages = {zone};
    CompileResult r = CompileGame(g);
    ASSERT_TRUE(r.ok) << Messages(r);
    // main runs Inc1, so n may not share a temporary with x or with the result, and the first free
    // one is TempValue4. Two Return words end Inc1, one from its return statement and one from its
    // closing brace.
    BytecodeFile global = Decode(r.files[0]), stage = Decode(r.files[2]);
    // TempValue0 and TempValue1 are the scripts': Inc1 takes 2 and 3 (x, its result), main 4 (n)
    std::vector<int32_t> expected = {1, 5, // table T, then Inc1: result = x, result += 1, return
                                     1, V, 0, 3, V, 0, 2, 2, V, 0, 3, N, 1, 106, 106,
                                     // main: n = 4, x = n, call, TempValue0 = result
                                     1, V, 0, 4, N, 4, 1, V, 0, 2, V, 0, 4, 105, N, 0, 1, V, 0, 0, V, 0, 3,
                                     0};
    EXPECT_EQ(global.code, expected);
    // The table's length and its single value come first, so the function starts at word 2.
    EXPECT_EQ(global.functionCode, std::vector<int32_t>{2});
    EXPECT_EQ(stage.code, (std::vector<int32_t>{1, V, 0, 2, N, 7, 105, N, 0, 1, V, 0, 1, V, 0, 3, 0}))
        << "the stage gives the global function its operand where it takes it";

    // TempValue1-5 named in a comment, so two are left: a and b take them, c and the result take
    // frame words 0 and 1; main, which runs F, gets none
    g = Game("// TempValue1 TempValue2 TempValue3 TempValue4 TempValue5\n"
             "function F(a, b, c) {\n  return a + b + c\n}\nevent main {\n  TempValue0 = F(1, 2, 3)\n}\n");
    // Temporaries count as taken when their names appear anywhere in a script, even in a comment.
    // With 0 used by main and 1 to 5 in the comment, only 6 and 7 are left for four values.
    r = CompileGame(g);
    ASSERT_TRUE(r.ok) << Messages(r);
    // A frame word is addressed as an array element: V, mode 1, constant index, position,
    // ScriptWord. The result in word 1 is therefore V, 1, 0, 1, S. main writes c to word 0 by the
    // same route before the call and reads the result back from word 1 after it.
    expected = {0, 0, // F's frame words: c, its result
                1, V, 1, 0, 1, S, V, 0,   6,   2, V, 1, 0, 1, S, V, 0, 7, 2, V, 1, 0,
                1, S, V, 1, 0, 0, S, 106, 106, 1, V, 0, 6, N, 1, 1, V, 0, 7, N, 2, 1,
                V, 1, 0, 0, S, N, 3, 105, N,   0, 1, V, 0, 0, V, 1, 0, 1, S, 0};
    EXPECT_EQ(Decode(r.files[0]).code, expected);

    // a body that calls CallFunction with a number made at run time may run anything: its own
    // values stay in frame words
    r = CompileGame(
        Game("function G(v) {\n  return v\n}\n"
             "event main {\n  var k = 2\n  CallFunction(Object.Value0)\n  Object.Value1 = k\n}\n"));
    ASSERT_TRUE(r.ok) << Messages(r);
    // Which function runs depends on Object.Value0. It might be G, which has a parameter and a
    // result of its own, so k must not lie in a temporary that such a call could overwrite.
    std::vector<int32_t> code = Decode(r.files[0]).code;
    std::vector<int32_t> setK = {1, V, 1, 0, 0, S, N, 2};
    // Only the store into k is searched for, which leaves the rest of the layout open.
    EXPECT_NE(std::search(code.begin(), code.end(), setK.begin(), setK.end()), code.end())
        << "k in frame word 0";
}

// The line map names each instruction's source line: one entry where the file or the line changes,
// positions as the bytecode file's own, source paths from the game's folder.
TEST(ScriptCompile, LineMapsTellEachInstructionsSourceLine) {
    GameSources g = Game("");
    // Paths in the map are written without this folder, so mygame/lib/shared.txt becomes
    // lib/shared.txt and the map holds no trace of where the game was compiled.
    g.sourceRoot = "mygame";
    g.shared = {{"mygame/lib/shared.txt", "function H(x) {\n  return x + 1\n}\n"}};
    g.globalObjects[0].script = {"mygame/player.txt",
                                 "event main {\n  TempValue0 = H(2)\n\n  TempValue1 = 3\n}\n"};
    StageSources zone;
    zone.folder = "Zone1";
    zone.objects = {{"Crab", {"mygame/zone1/crab.txt", "event draw {\n  DrawFrame(0)\n}\n"}}};
    g.stages = {zone};
    CompileResult r = CompileGame(g);
    ASSERT_TRUE(r.ok) << Messages(r);
    ASSERT_EQ(r.files.size(), 4u);
    ASSERT_EQ(r.files[1].path, "Bytecode/GlobalCode.lines");
    BytecodeFile global = Decode(r.files[0]), stage = Decode(r.files[2]);
    // The maps are taken from files 1 and 3, each directly behind the bytecode it describes.
    LineMap map, stageMap;
    std::string error;
    ASSERT_TRUE(DecodeLineMap(r.files[1].bytes, map, error)) << error;
    ASSERT_TRUE(DecodeLineMap(r.files[3].bytes, stageMap, error)) << error;

    EXPECT_EQ(map.files, (std::vector<std::string>{"lib/shared.txt", "player.txt"}));
    std::vector<std::pair<std::string, uint32_t>> seen;
    for (size_t i = 0; i < map.entries.size(); ++i) {
        const LineMap::Entry &e = map.entries[i];
        seen.push_back({map.files[e.file], e.line});
        // Strictly ascending, without equal positions: an entry stands for all words from its own
        // position up to the next entry's, so two entries at one position would leave the first
        // without any words.
        if (i > 0) {
            EXPECT_LT(map.entries[i - 1].codePos, e.codePos) << "ascending";
        }
        // Positions are signed, so the lower bound is checked before the cast to size_t, which
        // would turn a negative one into a huge number.
        ASSERT_GE(e.codePos, 0);
        ASSERT_LT(size_t(e.codePos), global.code.size());
    }
    // H's two lines (the return, then the closing brace's Return), then main's lines 2, 4 and 5
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{{"lib/shared.txt", 2},
                                                                   {"lib/shared.txt", 3},
                                                                   {"player.txt", 2},
                                                                   {"player.txt", 4},
                                                                   {"player.txt", 5}}));
    EXPECT_EQ(map.entries[0].codePos, global.functionCode[0]) << "H starts with its first line";
    // Entries 0 and 1 are the two lines of H, which makes entry 2 the first of main.
    EXPECT_EQ(map.entries[2].codePos, global.objectCode[0][0]) << "main starts with its first line";
    EXPECT_EQ(FindLine(map, int64_t(global.code.size()) - 1)->line, 5u)
        << "End() belongs to the closing brace";

    // a loop's jump back belongs to the loop's line, which is what the engine names when it stops one
    {
        CompileResult looping = CompileGame(Game("event main {\n  while 1 {\n    TempValue0 += 1\n  }\n}\n"));
        ASSERT_TRUE(looping.ok) << Messages(looping);
        BytecodeFile looped = Decode(looping.files[0]);
        LineMap loopMap;
        ASSERT_TRUE(DecodeLineMap(looping.files[1].bytes, loopMap, error)) << error;
        // Position 0 holds the while itself and cannot be the jump back, so 0 can serve as the
        // mark for nothing found.
        size_t loopAt = 0;
        for (size_t i = 0; i + 1 < looped.code.size(); ++i)
            if (looped.code[i] == 33 && looped.code[i + 1] == 0) loopAt = i; // Loop(), then End()
        ASSERT_NE(loopAt, 0u);
        EXPECT_EQ(FindLine(loopMap, int64_t(loopAt))->line, 2u);
    }
    // A position before the first entry gives a null pointer and not the nearest entry, so a
    // caller has to test the result before reading its line.
    EXPECT_EQ(FindLine(map, map.entries[0].codePos - 1), nullptr)
        << "frame words before the code have no line";

    // The stage's map lists only the stage's own sources, and its file numbers start again at 0.
    ASSERT_EQ(stageMap.files, std::vector<std::string>{"zone1/crab.txt"});
    // The closing brace gives the event's End a line of its own, so one statement makes two
    // entries.
    ASSERT_EQ(stageMap.entries.size(), 2u);
    EXPECT_EQ(stageMap.entries[0].codePos, int32_t(global.code.size()))
        << "stage positions follow the global code";
    EXPECT_EQ(stageMap.entries[0].codePos, stage.objectCode[0][1]) << "Crab's draw event";

    // the disassembler puts the file and line beside each instruction and the line's text above it
    SourceLines lines;
    // Only the address is kept, so the map has to outlive the call to Disassemble.
    lines.map = &map;
    // The text is known for a single line. For the others the lookup gives nothing, and the
    // listing must then still name the file and line beside the instruction while leaving out the
    // line of text.
    lines.text = [](const std::string &file, uint32_t line) -> std::optional<std::string> {
        if (file == "player.txt" && line == 4) return "  TempValue1 = 3";
        return std::nullopt;
    };
    std::string listing = Disassemble(global, {}, lines);
    // The source line is indented by two spaces and the listing shows it without them.
    EXPECT_NE(listing.find("; player.txt:4: TempValue1 = 3\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Set(TempValue1, 3)    ; player.txt:4\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Return()    ; lib/shared.txt:3\n"), std::string::npos) << listing;
}

TEST(ScriptBytecode, BrokenLineMapsAreRefused) {
    LineMap map;
    map.files = {"a.txt", "b/c.txt"};
    map.entries = {{10, 1, 0}, {18, 7, 1}};
    std::vector<uint8_t> good = EncodeLineMap(map);
    // Behind the four letters come a two-byte version, a two-byte file count and each path with a
    // two-byte length, low byte first in each number. The path is not ended by a zero.
    std::vector<uint8_t> expectedStart = {'Q', 'L', 'I', 'N', 1, 0, 2, 0, 5, 0, 'a', '.', 't', 'x', 't'};
    ASSERT_GE(good.size(), expectedStart.size());
    EXPECT_EQ(std::vector<uint8_t>(good.begin(), good.begin() + long(expectedStart.size())), expectedStart);
    // After the paths stand a four-byte entry count and twelve bytes per entry. For this map that
    // is 4 + 2 + 2 + 7 + 9 + 4 + 24, 52 bytes.
    EXPECT_EQ(good.size(), 4 + 2 + 2 + (2 + 5) + (2 + 7) + 4 + 2 * 12u);
    LineMap back;
    std::string error;
    ASSERT_TRUE(DecodeLineMap(good, back, error)) << error;
    EXPECT_EQ(back.files, map.files);
    EXPECT_EQ(back.entries, map.entries);

    // Each call changes one byte in a new copy of the good map, so the cases do not affect each
    // other and the changed byte is the only cause of the refusal.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // That is byte 24: eight bytes of header, then seven and nine for the two paths with their
    // lengths.
    const size_t entries = 4 + 2 + 2 + 7 + 9; // where the entry count starts
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // The cut at 12 leaves two of the five letters of a.txt. Setting the highest byte of the count
    // to 0x7F announces over two billion entries, which has to end in an error. The last case
    // changes the second entry's file number, eight bytes into that entry, to 2, while two files
    // allow only 0 and 1.
    const Case cases[] = {
        {"empty", {}, "not a line map"},
        {"wrong-magic", with(0, 'X'), "not a line map"},
        {"other-version", with(4, 2), "line map version 2"},
        {"cut-in-a-path", std::vector<uint8_t>(good.begin(), good.begin() + 12), "cut short"},
        {"cut-in-the-entries", std::vector<uint8_t>(good.begin(), good.end() - 5), "cut short"},
        {"count-past-the-end", with(entries + 3, 0x7F), "cut short"},
        {"entry-names-a-missing-file", with(entries + 4 + 12 + 8, 2), "names source file 2 of 2"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(DecodeLineMap(c.bytes, back, error)) << c.name;
        // The message is searched for as a part, since the exact wording around it is left open.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ScriptBytecode, FileBytesAreExact) {
    CompileResult r = CompileGame(Game("event draw {\nTempValue0 = 300\n}\n"));
    ASSERT_TRUE(r.ok) << Messages(r);
    // Words are stored in runs behind a header byte: its low seven bits count the words, and the
    // high bit says that each takes four bytes instead of one. So 0x05 announces five single
    // bytes, and 0x81 one full word, where 2C 01 00 00 is 300. Numbers are written low byte first.
    std::vector<uint8_t> expected = {
        7,    0,    0,    0,             // 7 code words
        0x05, 1,    1,    0,    0,    2, // a byte run: Set, variable, mode 0, TempValue0, number
        0x81, 0x2C, 0x01, 0,    0,       // a word run: 300
        0x01, 0,                         // End
        0,    0,    0,    0,             // no jump table words
        2,    0,                         // two object types
        0xFF, 0xFF, 3,    0,    0,    0, 0,    0,    0xFF, 0xFF, 3,    0,    0xFF, 0xFF, 3, 0,    0xFF,
        0xFF, 3,    0,    0xFF, 0xFF, 3, 0,    0xFF, 0x3F, 0,    0,    0,    0,    0,    0, 0xFF, 0x3F,
        0,    0,    0xFF, 0x3F, 0,    0, 0xFF, 0x3F, 0,    0,    0xFF, 0x3F, 0,    0,    0, 0, // no functions
    };
    // In the object list each type has its three code positions, and after all of those come the
    // jump positions. Player has only a draw event, so the middle one of its three is 0 and the
    // others hold the value for an unset position.
    EXPECT_EQ(r.files[0].bytes, expected);
}

TEST(ScriptBytecode, BlocksSplitAtTheByteRangeAnd127Words) {
    std::vector<int32_t> words;
    // Each multiple of seven above 0 gives a negative number, which does not fit a byte, while the
    // rest stay within 0 to 255. Runs of bytes and of full words therefore alternate all through
    // the code.
    for (int i = 0; i < 300; ++i) words.push_back(i % 7 == 0 ? -i : i % 256);
    BytecodeFile f;
    f.code = words;
    // 255 is the highest value that still fits a byte, so the whole table must be stored in byte
    // runs. At 200 words it is too long for one run of at most 127.
    f.jumpTable = std::vector<int32_t>(200, 255);
    f.functionCode = {5};
    f.functionJump = {6};
    std::vector<uint8_t> bytes = EncodeBytecode(f);
    BytecodeFile back;
    std::string error;
    ASSERT_TRUE(DecodeBytecode(bytes, back, error)) << error;
    // The code must come back word for word, negative numbers included, although a byte run has no
    // room for a sign.
    EXPECT_EQ(back.code, words);
    EXPECT_EQ(back.jumpTable, f.jumpTable);
    EXPECT_EQ(back.functionCode, f.functionCode);
    // 200 bytes of 255: blocks of 127 and 73, each a header and one byte per word
    size_t jumpAt = bytes.size() - 2 - 8 - 2 - (1 + 127 + 1 + 73) - 4;
    // jumpAt is counted back from the end of the file: one function of 8 bytes with its 2-byte
    // count, the 2-byte object count, 202 bytes of runs and the 4-byte length of the table. The
    // first header follows that length, and the second comes 128 bytes later.
    EXPECT_EQ(bytes[jumpAt + 4], 127);
    EXPECT_EQ(bytes[jumpAt + 4 + 128], 73);

    // every cut of a file is reported, never read past
    for (size_t cut = 0; cut < bytes.size(); cut += 37) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_FALSE(DecodeBytecode(part, back, error)) << "cut at " << cut;
    }
}

// Expected texts are compared as a prefix, so a case may stop before the end of a message, but the
// position and the opening words have to match.
struct ErrorCase {
    const char *name;
    std::string source;   // the Player's script
    std::string expected; // the first message
};

TEST(ScriptCompile, BadProgramsGetClearErrors) {
    // Positions are file, line and column, both counted from 1. For the nested parentheses, the
    // text before them is 15 characters long, so the first stands in column 16. The event's block
    // is one level already; the 256th parenthesis, in column 271, is level 257 and exceeds the
    // limit. Recursion is refused for functions with parameters because their values live in fixed
    // places: a second call would overwrite those of the first.
    const ErrorCase cases[] = {
        {"unknown-function", "event main {\n  Fooo(1)\n}", "player.txt:2:3: unknown function 'Fooo'"},
        {"misspelt-function", "event main {\n  PlaySond(1, 0)\n}",
         "player.txt:2:3: unknown function 'PlaySond' (did you mean 'PlaySound'?)"},
        {"misspelt-variable", "event main {\n  Object.XPoss = 1\n}",
         "player.txt:2:3: unknown name 'Object.XPoss' (did you mean 'Object.XPos'?)"},
        {"unknown-type", "event main {\n  TempValue0 = TypeName.Crab\n}",
         "player.txt:2:16: unknown object type 'Crab'"},
        {"unknown-sound", "event main {\n  PlaySound(SfxName.Jumb, 0)\n}",
         "player.txt:2:13: unknown sound effect 'Jumb' (did you mean 'Jump'?)"},
        {"unknown-global", "event main {\n  Global.player.live = 1\n}",
         "player.txt:2:3: unknown global variable 'player.live' (did you mean 'player.lives'?)"},
        {"too-many-operands", "event main {\n  PlaySound(1, 0, 2)\n}",
         "player.txt:2:3: PlaySound(sound, loop) takes 2 operands, not 3"},
        {"too-few-operands", "event main {\n  Sin512(TempValue0)\n}",
         "player.txt:2:3: Sin512(target, angle) takes 2 operands, not 1"},
        {"store-into-read-only", "event main {\n  Screen.XSize = 5\n}",
         "player.txt:2:3: 'Screen.XSize' is read-only"},
        {"read-only-result-operand", "event main {\n  Random(Object.EntityNo, 5)\n}",
         "player.txt:2:10: 'Object.EntityNo' is read-only"},
        {"constant-result-operand", "event main {\n  Abs(5)\n}",
         "player.txt:2:7: operand 1 ('target') of Abs must be a variable: Abs stores its result there"},
        {"string-where-a-number-is-needed", "event main {\n  TempValue0 = \"five\"\n}",
         "player.txt:2:16: a string where a number is needed (operand 2 ('value') of Set)"},
        {"string-in-a-comparison", "event main {\n  if TempValue0 == \"x\" {\n  }\n}",
         "player.txt:2:20: a string where a number is needed (in a comparison)"},
        {"number-where-a-string-is-needed", "event main {\n  LoadSheet(4)\n}",
         "player.txt:2:13: operand 1 ('path') of LoadSheet must be a string"},
        {"block-not-closed", "event main {\n  if 1 == 1 {\n}",
         "player.txt:1:1: the block opened here is not closed"},
        {"stray-close", "event main {\n}\n}", "player.txt:3:1: unexpected '}': no block is open here"},
        {"break-outside-a-loop", "event main {\n  if 1 == 1 {\n    break\n  }\n}",
         "player.txt:3:5: break outside a loop or switch"},
        {"scalar-with-index", "event main {\n  TempValue0[2] = 1\n}",
         "player.txt:2:13: 'TempValue0' is a single value and takes no index"},
        {"array-without-index", "event main {\n  Global = 1\n}",
         "player.txt:2:3: 'Global' is an array and needs an index, as in Global[0]"},
        {"index-past-the-entities", "event main {\n  Object[1184].XPos = 1\n}",
         "player.txt:2:9: index 1184 is outside Object.XPos (0 to 1183)"},
        {"variable-as-index", "event main {\n  Object[TempValue0].XPos = 1\n}",
         "player.txt:2:9: 'TempValue0' cannot be an index"},
        {"temporary-register-as-value", "event main {\n  TempValue0 = TempObjectPos\n}",
         "player.txt:2:16: 'TempObjectPos' is the index register of new temporary objects"},
        {"duplicate-case", "event main {\n  switch 1 {\n  case 2:\n  case 2:\n  }\n}",
         "player.txt:4:3: case 2 appears twice in this switch (first at line 3)"},
        {"case-outside-a-switch", "event main {\n  case 1:\n}", "player.txt:2:3: 'case' outside a switch"},
        {"statement-before-a-case", "event main {\n  switch 1 {\n  TempValue0 = 1\n  }\n}",
         "player.txt:3:3: statement before the first case of the switch"},
        {"huge-case-range", "event main {\n  switch 1 {\n  case 0:\n  case 20000:\n  }\n}",
         "player.txt:2:3: case values 0 to 20000 need more jump-table entries than the engine holds"},
        {"event-twice", "event main {\n}\nevent main {\n}",
         "player.txt:3:1: event main is defined twice (first at line 1)"},
        {"name-defined-twice", "const A = 1\nconst A = 2",
         "player.txt:2:1: 'A' is already defined at player.txt:1"},
        {"builtin-name-taken", "const Set = 1", "player.txt:1:1: 'Set' is already a built-in function"},
        {"constant-cycle", "const A = B\nconst B = A",
         "player.txt:1:1: constant 'A' is defined through itself"},
        {"if-written-as-a-call", "event main {\n  IfEqual(0, 1, 1)\n}",
         "player.txt:2:3: 'IfEqual' is written as an if statement"},
        {"script-function-with-operands", "function F {\n}\nevent main {\n  F(1)\n}",
         "player.txt:4:3: 'F' is a script function and takes no operands"},
        {"number-out-of-range", "event main {\n  TempValue0 = 2147483648\n}",
         "player.txt:2:16: number out of range (-2147483648 to 2147483647)"},
        {"hex-out-of-range", "event main {\n  TempValue0 = 0x100000000\n}",
         "player.txt:2:16: number out of range (more than 32 bits)"},
        {"malformed-number", "event main {\n  TempValue0 = 12ab\n}", "player.txt:2:16: malformed number"},
        {"unterminated-string", "event main {\n  LoadSheet(\"abc)\n}",
         "player.txt:2:13: the string starting here does not end on its line"},
        {"string-too-long", "event main {\n  LoadSheet(\"" + std::string(256, 'a') + "\")\n}",
         "player.txt:2:13: string of 256 characters; the engine holds at most 255"},
        {"statement-outside-an-event", "TempValue0 = 1",
         "player.txt:1:1: expected 'event', 'function', 'const', 'alias' or 'table', found 'TempValue0' "
         "(statements belong inside an event or a function)"},
        {"assignment-in-a-condition", "event main {\n  if TempValue0 = 1 {\n  }\n}",
         "player.txt:2:17: '=' assigns; to compare write '=='"},
        {"group-out-of-range", "event main {\n  foreach ArrayPos0 in group 260 {\n  }\n}",
         "player.txt:2:30: group 260 does not exist (0 to 259)"},
        {"foreach-into-a-constant", "event main {\n  foreach 4 in type 1 {\n  }\n}",
         "player.txt:2:11: expected the variable that receives each entity, found a number"},
        {"local-defined-twice", "event main {\n  var x = 1\n  var x = 2\n}",
         "player.txt:3:7: 'x' is already a local variable here (from line 2)"},
        {"local-named-like-a-built-in", "event main {\n  var Abs\n}",
         "player.txt:2:7: 'Abs' is already a built-in function"},
        {"parameter-named-twice", "function F(a, a) {\n}", "player.txt:1:15: parameter 'a' is named twice"},
        {"local-as-an-index", "event main {\n  var i = 3\n  Object[i].XPos = 1\n}",
         "player.txt:3:9: 'i' is a local variable and cannot be an index"},
        {"expression-as-an-index", "event main {\n  Object[ArrayPos0 + 1].XPos = 1\n}",
         "player.txt:2:20: expected ']' to close the index, found '+'"},
        {"local-called-like-a-function", "event main {\n  var x = 1\n  x(2)\n}",
         "player.txt:3:3: 'x' is not a function"},
        {"script-function-given-too-few-operands", "function F(a, b) {\n}\nevent main {\n  F(1)\n}",
         "player.txt:4:3: F(a, b) takes 2 operands, not 1"},
        {"function-without-a-result-in-an-expression",
         "function F {\n}\nevent main {\n  TempValue0 = F() + 1\n}", "player.txt:4:16: 'F' gives no result"},
        {"result-in-an-event", "event main {\n  return 5\n}", "player.txt:2:10: an event gives no result"},
        {"return-without-the-result", "function F(a) {\n  if a == 0 {\n    return\n  }\n  return a\n}",
         "player.txt:3:5: 'F' gives a result at another return"},
        {"recursion-with-values-in-the-frame",
         "function Fact(n) {\n  if n <= 1 { return 1 }\n  return n * Fact(n - 1)\n}",
         "player.txt:1:1: 'Fact' calls itself (Fact -> Fact)"},
        {"recursion-through-another-function", "function A(n) {\n  B()\n}\nfunction B {\n  A(1)\n}",
         "player.txt:1:1: 'A' calls itself (A -> B -> A)"},
        {"comparisons-do-not-chain", "event main {\n  TempValue0 = 1 < 2 < 3\n}",
         "player.txt:2:22: comparisons do not chain"},
        {"print-has-no-result", "event main {\n  TempValue0 = print(1)\n}",
         "player.txt:2:16: print shows values and gives no result"},
        {"string-inside-an-expression", "event main {\n  TempValue0 = 1 + \"x\"\n}",
         "player.txt:2:20: a string where a number is needed (operand 2 ('value') of Set)"},
        {"constant-made-from-a-variable", "const A = TempValue0 + 1",
         "player.txt:1:11: a constant is fixed when compiling, but 'TempValue0' is a variable"},
        {"case-label-made-from-a-variable", "event main {\n  switch 1 {\n  case TempValue0 + 1:\n  }\n}",
         "player.txt:3:8: a case label must be a constant number"},
        {"expression-where-a-result-goes", "event main {\n  Abs(TempValue0 + 1)\n}",
         "player.txt:2:7: operand 1 ('target') of Abs must be a variable: Abs stores its result there"},
        {"built-in-without-a-single-result", "event main {\n  TempValue0 = Abs(3) + 1\n}",
         "player.txt:2:16: Abs gives no single result to use in an expression"},
        {"value-built-in-given-its-result-operand", "event main {\n  TempValue0 = Sin256(TempValue1, 2)\n}",
         "player.txt:2:16: Sin256(angle) takes 1 operand, not 2"},
        {"parentheses-nested-too-deeply",
         "event main {\n  TempValue0 = " + std::string(300, '(') + "1" + std::string(300, ')') + "\n}",
         "player.txt:2:271: nested too deeply (more than 256 blocks or parentheses inside one another)"},
        {"unknown-name-once-with-its-other-uses",
         "event main {\n  TempValue0 = SPEED\n  TempValue1 = SPEED + 1\n  TempValue2 = SPEED\n}",
         "player.txt:2:16: unknown name 'SPEED' (also used at lines 3, 4)"},
    };
    for (const auto &c : cases) {
        CompileResult r = CompileGame(Game(c.source));
        EXPECT_FALSE(r.ok) << c.name;
        // Files must be absent and not merely incomplete, so that a caller can write whatever the
        // result holds.
        EXPECT_TRUE(r.files.empty()) << c.name << ": an error writes nothing";
        // An assertion stops the test here because messages[0] is read next.
        ASSERT_FALSE(r.messages.empty()) << c.name;
        // Only the first message is compared. A program may produce further ones, and the full
        // list is printed when the check fails.
        std::string first = FormatMessage(r.messages[0]);
        EXPECT_EQ(first.substr(0, c.expected.size()), c.expected) << c.name << "\n" << Messages(r);
    }
}

TEST(ScriptCompile, EveryBadLineIsReportedInOneRun) {
    CompileResult r = CompileGame(Game("event main {\n  TempValue0 = = 1\n  if 1 == 1 {\n    Foo()\n  }\n"
                                       "  while x y {\n    TempValue0++\n  }\n  Object.EntityNo = 3\n}\n"
                                       "event draw {\n  Bar()\n}\n"));
    std::vector<int> lines;
    for (const auto &m : r.messages) lines.push_back(m.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 6, 4, 9, 12})) << Messages(r);
}

TEST(ScriptCompile, AProblemOfASharedFileIsReportedOnceForAllItsUnits) {
    GameSources g = Game("event main {\n}\n");
    // Each stage that lists the shared script compiles it as part of its own unit, so the same
    // mistake is met twice.
    SourceText shared{"special.txt", "function Spin {\n  Bogus = 1\n}\n"};
    for (const char *folder : {"Special1", "Special2"}) {
        StageSources s;
        s.folder = folder;
        s.shared = {shared};
        // The two ball scripts have different paths, so the shared script is the only source the
        // stages have in common. They refer to Spin by name, and its faulty body must not cause a
        // further message at the place of use.
        s.objects = {
            {"Ball", {std::string(folder) + "/ball.txt", "event main {\n  CallFunction(Spin)\n}\n"}}};
        g.stages.push_back(s);
    }
    CompileResult r = CompileGame(g);
    EXPECT_FALSE(r.ok);
    std::vector<std::string> found;
    for (const auto &m : r.messages) found.push_back(m.file + ":" + std::to_string(m.line));
    // One entry for both stages: a message equal to an earlier one is dropped instead of being
    // listed per unit.
    EXPECT_EQ(found, (std::vector<std::string>{"special.txt:2"})) << Messages(r);
}

TEST(ScriptCompile, TablesThatWouldOverflowTheEngineAreErrors) {
    std::string ifs;
    // Every if takes two jump entries, so 8200 of them end at word 16400, just above the limit of
    // 16383.
    for (int i = 0; i < 8200; ++i) ifs += "if 1 == 1 {\n}\n";
    std::string functions;
    for (int i = 0; i < 513; ++i) functions += "function F" + std::to_string(i) + " {\n}\n";
    std::string table = "table Big {";
    // The values alone would fill the area exactly. The length word in front of them makes the
    // table one word too long.
    for (int i = 0; i < SCRIPTDATA_COUNT; ++i) table += "0,";
    table += "}\n";
    struct Case {
        const char *name;
        GameSources game;
        std::string expected;
    };
    GameSources manyTypes = Game("");
    // Type 0 is the blank object, which leaves 1 to 255 for real ones, so 256 objects are one too
    // many.
    manyTypes.globalObjects.resize(256, {"X", {"", ""}});
    GameSources stageTypes = Game("");
    // Stage types continue after Player and Blue Ring. 254 objects starting at type 3 would end at
    // 256, one past the last type.
    stageTypes.stages = {{"Zone1", true, {}, std::vector<ObjectSource>(254, {"Y", {"", ""}}), {}}};
    const Case cases[] = {
        {"jump-tables", Game("event main {\n" + ifs + "}\n"),
         "game.json: Bytecode/GlobalCode.bin: the jump tables would end at word 16400, past the engine's "
         "16383"},
        {"functions", Game(functions), "player.txt:1025:1: too many functions: the engine holds 512"},
        {"code", Game(table), "game.json: Bytecode/GlobalCode.bin: the code would end at word 262145"},
        {"global-types", manyTypes, "game.json: 256 global objects; types 1 to 255 are all there is"},
        {"stage-types", stageTypes, "game.json: stage 'Zone1': its objects would take types 3 to 256"},
    };
    for (const auto &c : cases) {
        CompileResult r = CompileGame(c.game);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.files.empty()) << c.name;
        ASSERT_FALSE(r.messages.empty()) << c.name;
        // Apart from the functions, these limits belong to no line of a script, so the message
        // names the game's configuration and the bytecode file or stage instead.
        std::string first = FormatMessage(r.messages[0]);
        EXPECT_EQ(first.substr(0, c.expected.size()), c.expected) << c.name << "\n" << first;
    }
}

// Frames take words of the code area like code does: when they no longer fit, the message says how
// much of the area they hold.
TEST(ScriptCompile, FramesThatNoLongerFitTheCodeAreaAreAnError) {
    std::string table = "table Big {";
    // The table leaves 100 words free and its length word takes one of them. 120 locals, of which
    // 8 go into temporaries, then ask for 112 frame words, so the unit fails through its frames
    // and not through its code.
    for (int i = 0; i < SCRIPTDATA_COUNT - 100; ++i) table += "0,";
    table += "}\nfunction Many {\n";
    for (int i = 0; i < 120; ++i) table += "  var v" + std::to_string(i) + "\n";
    table += "}\n";
    CompileResult r = CompileGame(Game(table));
    ASSERT_FALSE(r.ok);
    // Exactly one message is expected: the overflow is reported for the whole file and not again
    // for each local.
    ASSERT_EQ(r.messages.size(), 1u) << Messages(r);
    std::string text = FormatMessage(r.messages[0]);
    // rfind with start 0 can only match at the beginning, so this tests the prefix. The end
    // position itself is left open.
    EXPECT_EQ(text.rfind("game.json: Bytecode/GlobalCode.bin: the code would end at word ", 0), 0u) << text;
    EXPECT_NE(text.find("(112 of the words hold parameters, locals and expression steps)"), std::string::npos)
        << text << "\n120 locals, 8 of them in temporaries";
}

TEST(ScriptCompile, WarnsWhereWritingOperandsBackLosesTheResult) {
    struct Case {
        const char *name;
        const char *source;
        std::string warning; // empty: none expected
    };
    // Some functions store all their operands again when they finish. If Set reads Object.IXPos,
    // the whole number it read is written back and the fraction is gone. If one variable is both
    // target and source, the copy read for the source can overwrite the new result. The index
    // counts as part of the variable, so Object[+1].XPos and Object.XPos raise no warning, and
    // neither does a function that only compares.
    const Case cases[] = {
        {"integer-position-read-by-a-storing-function", "TempValue0 = Object.IXPos",
         "player.txt:2:14: warning: Set writes its operands back, so 'Object.IXPos' is stored again and "
         "loses its fraction"},
        {"same-variable-as-target-and-source", "TempValue0 += TempValue0",
         "player.txt:2:15: warning: 'TempValue0' appears twice"},
        {"same-field-of-the-same-object", "Add(Object[+1].XPos, Object[+1].XPos)",
         "player.txt:2:22: warning: 'Object.XPos' appears twice"},
        {"different-objects-are-fine", "Object[+1].XPos += Object.XPos", ""},
        {"non-storing-function-is-fine", "CheckEqual(Object.IXPos, 3)", ""},
    };
    for (const auto &c : cases) {
        CompileResult r = CompileGame(Game("event main {\n" + std::string(c.source) + "\n}\n"));
        // A warning leaves ok set and the files are still made, so messages may be present after a
        // successful compile.
        EXPECT_TRUE(r.ok) << c.name << ": warnings still compile";
        // An empty warning demands silence: no message at all, not merely the absence of one
        // particular text.
        if (c.warning.empty()) {
            EXPECT_TRUE(r.messages.empty()) << c.name << "\n" << Messages(r);
            continue;
        }
        ASSERT_EQ(r.messages.size(), 1u) << c.name << "\n" << Messages(r);
        std::string text = FormatMessage(r.messages[0]);
        EXPECT_EQ(text.substr(0, c.warning.size()), c.warning) << c.name << "\n" << text;
    }
}

// The instruction lines of a listing, read back as source, compile to the same words.
TEST(ScriptDisasm, StraightLineCodeRoundTrips) {
    // The statements cover each index mode, registers, a quoted string with escapes, negative
    // numbers and long operand lists. They have no branches, because the listing shows those as
    // calls such as IfEqual, which are not accepted as source.
    const char *source = R"(
        Object[+2].XPos = Object[-ArrayPos3].YVelocity
        Object[TempObjectPos].State = -7
        Global.options.gameMode = Stage.ActiveLayer[3]
        TileLayer[4].ScrollPos += 0x7FFFFFFF
        LoadSheet("Sprites/Big \"one\".gif")
        DrawDigits(0, 1, 2, Object[ArrayPos0].Value47, 4, -8, 0)
        LerpXY(TempValue0, TempValue1, 1, 2, 3, 4, 128)
        FaceBuffer[ArrayPos6].Color = VertexBuffer[+1].U
        End()
    )";
    CompileResult r = CompileGame(Game("event main {" + std::string(source) + "}\n"));
    ASSERT_TRUE(r.ok) << Messages(r);
    BytecodeFile f = Decode(r.files[0]);
    std::string listing = Disassemble(f, {});
    std::istringstream lines(listing);
    std::string line, body;
    // Instruction lines begin with a six-digit position and two spaces, so dropping eight
    // characters leaves the statement. Other lines, such as the heading of an entry point, do not
    // start with a digit and are passed over.
    while (std::getline(lines, line))
        if (line.size() > 8 && std::isdigit(static_cast<unsigned char>(line[0])))
            body += line.substr(8) + "\n";
    CompileResult again = CompileGame(Game("event main {\n" + body + "}\n"));
    ASSERT_TRUE(again.ok) << body << Messages(again);
    // The first code already ends in two End words, one written in the source and one added for
    // the closing brace. Both are in the listing and both are compiled again.
    std::vector<int32_t> expected = f.code;
    expected.push_back(0); // the second compile adds its own End after the listed one
    EXPECT_EQ(Decode(again.files[0]).code, expected) << listing;
}

TEST(ScriptDisasm, ListsControlFlowWithItsTargets) {
    // The if takes words 0 to 7, its else word 8 and its endif word 9, so the switch starts at 10.
    // The if uses jump entries 0 and 1, and the switch's first operand is therefore 2.
    CompileResult r = CompileGame(Game("event main {\nif TempValue0 == 1 {\n} else {\n}\n"
                                       "switch TempValue0 {\ncase 0:\n}\n}\n"));
    ASSERT_TRUE(r.ok) << Messages(r);
    // The targets are stored relative to the event. This event starts at word 0, so the positions
    // shown are also positions in the file. The only case has an empty body, which is why it
    // shares its target, 16, with the default.
    std::string listing = Disassemble(Decode(r.files[0]), {});
    EXPECT_NE(listing.find("000000  IfEqual(0, TempValue0, 1)    ; false -> 9, end 10"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("000010  Switch(2, TempValue0)    ; cases 0..0 -> 16, default -> 16, end 17"),
              std::string::npos)
        << listing;
}

// Files the compiler never writes: unknown opcodes, operands cut by the next entry point, odd index
// modes and variable ids, positions outside the file.
TEST(ScriptDisasm, ReadsFilesTheCompilerDidNotWrite) {
    // Built by hand, since each oddity here would be refused when compiling. The listing has to
    // show all of it as raw words or marked operands and carry on with the next word.
    BytecodeFile f;
    f.code = {7,   7,                        // data before the first entry point
              999,                           // an opcode that does not exist
              1,   V, 9, 27, V,  0,  241,    // an index mode without index words, a variable id past 240
              1,   V, 1, 1,  12, 27, N,   5, // index register 12
              2,   V, 0,                     // Add cut off by the next entry point
              0};
    f.jumpTable = {};
    // The first object has main at 2, so words 0 and 1 belong to nothing and are shown as data,
    // and startup at 21. That second entry point cuts the Add at 18 short: 2 and 1 become raw
    // words, and the 0 at 20 reads as End. The second object has a negative position.
    f.objectCode = {{2, 0x3FFFF, 21}, {-5, 0x3FFFF, 0x3FFFF}};
    f.objectJump = {{0, 0x3FFF, 0}, {0, 0x3FFF, 0x3FFF}};
    // Far beyond the 22 words of code, so it must be reported and not used to read from the code.
    f.functionCode = {100000};
    f.functionJump = {0};
    std::string listing = Disassemble(f, {});
    for (const char *expected :
         {"000000  .words 7, 7", "000002  .word 999", "000003  Set(Object.XVelocity{mode 9}, Variable241)",
          "000010  Set(Object[Register12].XVelocity, 5)", "000018  .word 2", "000019  .word 1",
          "000020  End()", "; object +0 startup (jump table at 0)\n000021  End()",
          "function 0: 100000 (jump 0) outside this file's code"})
        EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
}

// The language document names every function and every variable.
TEST(ScriptDocument, NamesTheWholeVocabulary) {
    // Three steps up from the path of this source file lead to the project's root. The test needs
    // the source tree at run time and a __FILE__ that can be resolved from the working directory.
    std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    std::ifstream in(root / "docs/script-language.md");
    ASSERT_TRUE(in) << "docs/script-language.md";
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    // Only the opening quote mark is part of the search, because a function's operands may follow
    // its name before the closing one.
    for (const auto &f : Functions())
        EXPECT_NE(doc.find("`" + std::string(f.name)), std::string::npos) << f.name;
    for (const auto &v : Variables()) {
        std::string name(v.name);
        // numbered families are documented once with their range, as in Object.Value0 to Object.Value47
        bool listed = doc.find("`" + name + "`") != std::string::npos;
        // Object.Value47 need not appear itself. Its trailing digits are cut off and the text is
        // searched for `Object.Value0` to `, the start of a documented range. A name that does not
        // end in digits gets no second chance.
        if (!listed) {
            size_t digits = name.find_last_not_of("0123456789") + 1;
            listed = digits < name.size() &&
                     doc.find("`" + name.substr(0, digits) + "0` to `") != std::string::npos;
        }
        EXPECT_TRUE(listed) << name;
    }

    // the first example compiles as written, with the names the document's project gives
    size_t start = doc.find("```\n", doc.find("## A first script"));
    // If the heading or the code block is missing, the search gives npos, and going on would
    // compile some other part of the text.
    ASSERT_NE(start, std::string::npos);
    // Steps over the three quote marks and the line break, so the example begins with its first
    // line of script.
    start += 4;
    std::string example = doc.substr(start, doc.find("```", start) - start);
    GameSources g;
    // The example refers to sounds and objects by name, so these lists have to offer the ones it
    // uses; a change to the document may need a change here.
    g.globalSounds = {"Jump", "Ring Loss", "Spring"};
    g.globalObjects = {{"Player", {"", ""}}, {"Spring", {"Spring.txt", example}}};
    CompileResult r = CompileGame(g);
    EXPECT_TRUE(r.ok) << example << Messages(r);
    // A reader's first script must not raise a warning either, and a successful compile alone
    // would not show one.
    EXPECT_TRUE(r.messages.empty()) << Messages(r);
}

} // namespace
