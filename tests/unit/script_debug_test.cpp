// What a maker sees of a running script: events that stop (the step budget, a foreach without a free
// slot) on the error screen and in the log, with and without a line map; the line maps' loading; the
// budget's setting; and Print.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/io/log.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script_internal.h"
#include "tests/support/fixture_files.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

// Capture appends here while the engine logs, so a test must empty it before the lines it wants to
// count. The fixture's SetUp does that, and the Print test, which has no fixture, clears it by
// hand.
std::vector<std::string> logged;

// Drops everything up to and including the second ": " and keeps the rest, later colons included:
// "pelta1: frame 3: Player main event: runs without end" becomes "Player main event: runs without
// end". The second search starts two characters on, past the first separator. A line with fewer
// than two separators is kept whole.
void Capture(const char *line) {
    // Lines come as "pelta1: frame N: text"; the tests look at the text.
    const char *text = strstr(line, ": ");
    text = text ? strstr(text + 2, ": ") : nullptr;
    logged.push_back(text ? text + 2 : line);
}

// Rows are slices of one shared text array, given by a start and a size with no terminator to rely
// on, so the characters are copied by count. Callers check rowCount before they ask for a row.
std::string MenuRow(int32_t row) {
    const TextMenu &m = gameMenu[0];
    std::string s;
    for (int32_t i = 0; i < m.entrySize[row]; ++i) s += (char)m.textData[m.entryStart[row] + i];
    return s;
}

// `codePos` is an absolute position in scriptData, not one within a block, so callers add the
// position their block was loaded at. `file` counts from 0 into the map's list of paths.
struct MapEntry {
    int32_t codePos, line, file;
};

// Writes the binary map: magic, version, the paths with 16-bit lengths, then a 32-bit entry count
// and the entries. It checks neither the order of the entries nor their file numbers, which lets
// the broken-map cases use it as well.
fixture::Bytes LineMap(const std::vector<std::string> &files, const std::vector<MapEntry> &entries) {
    fixture::Bytes b;
    b.Raw("QLIN").U16(1).U16((uint32_t)files.size());
    for (const std::string &f : files) b.U16((uint32_t)f.size()).Raw(f);
    b.U32((uint32_t)entries.size());
    for (const MapEntry &e : entries)
        b.U32((uint32_t)e.codePos).U32((uint32_t)e.line).U16((uint32_t)e.file).U16(0);
    return b;
}

// The parameter is the value of scriptCacheEnabled, so every test here must give the same log,
// screen and counts with the instruction cache on and off.
class ScriptDebug : public ::testing::TestWithParam<bool> {
  protected:
    // Tests with several cases call this again at the top of each one, so it has to bring all the
    // state they depend on back to the start, not just prepare a fresh process. The names set here
    // are the ones the expected log lines contain.
    void SetUp() override {
        scriptCacheEnabled = GetParam();
        ResetScriptState();
        SetScreenRenderSize(320, 240);
        SetObjectTypeName("Player", 1);
        scriptEventBudget = SCRIPT_EVENT_BUDGET_DEFAULT;
        gameMode = ENGINE_MAINGAME;
        logged.clear();
        SetEngineLogSink(Capture);
    }
    // The sink, the budget and the cache switch are globals that outlive the fixture object.
    // Without this, a later test would still log into `logged` or run with a budget of a few
    // jumps.
    void TearDown() override {
        SetEngineLogSink(nullptr);
        scriptEventBudget = SCRIPT_EVENT_BUDGET_DEFAULT;
        scriptCacheEnabled = true;
    }

    // Loads `block` as type 1's main event and returns its first code position.
    int32_t Load(const Block &block) {
        Program p;
        p.types.push_back(TypeScripts{block, std::nullopt, std::nullopt});
        p.Load(1);
        // The position after the last loaded word. It becomes the exclusive upper end of the code
        // range when a test loads a line map for this block.
        codeEnd = scriptDataPos;
        return (int32_t)(objectScriptList[1].mainScript - scriptData);
    }
    // Runs type 1's main script whatever `event` says, so the event number changes how the run is
    // reported and not which code runs. Entity 0 gets type 1 because the report names the running
    // object by its type's name.
    void Run(uint8_t event) {
        objectEntityList[0].type = 1;
        objectEntityPos = 0;
        ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, event);
    }
    int32_t codeEnd = 0;
};

// An endless loop: while 0 = 0 { TempValue0 += 1 }; the loop's jump back is at `loopAt`.
Block EndlessLoop(int32_t *incAt, int32_t *loopAt) {
    Block b;
    int32_t k = b.While(OP_WHILEEQUAL, C(0), C(0));
    *incAt = b.Here();
    // Counts the passes, so a test can read from TempValue0 how far the loop got before it was
    // stopped.
    b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    *loopAt = b.Here();
    b.Loop(k);
    b.End();
    return b;
}

// Each case runs one event that has to be stopped and checks three places for it: the single log
// line, the switch to the error screen's game mode, and that screen's rows. Without a map entry
// the log line has no path in front and the last row is a single space.
TEST_P(ScriptDebug, StoppedEventsNameObjectEventAndLine) {
    struct Case {
        const char *name;
        bool foreach; // else the endless loop
        bool lineMap; // a map names line 7 for the stopping instruction
        uint8_t event;
        const char *log;
        const char *where; // the error screen's last row
    } cases[] = {
        {"endless-loop-without-map", false, false, EVENT_MAIN, "Player main event: runs without end", " "},
        {"endless-loop-with-map", false, true, EVENT_MAIN,
         "Scripts/Player.txt:7: Player main event: runs without end", "Scripts/Player.txt:7"},
        {"endless-draw-event", false, true, EVENT_DRAW,
         "Scripts/Player.txt:7: Player draw event: runs without end", "Scripts/Player.txt:7"},
        {"endless-start-up-event", false, false, EVENT_SETUP, "Player start-up event: runs without end", " "},
        {"foreach-without-slot-without-map", true, false, EVENT_MAIN,
         "Player main event: no free foreach slot", " "},
        {"foreach-without-slot-with-map", true, true, EVENT_MAIN,
         "Scripts/Player.txt:7: Player main event: no free foreach slot", "Scripts/Player.txt:7"},
    };
    for (const Case &c : cases) {
        SetUp();
        scriptEventBudget = 50;
        int32_t stopAt, otherAt;
        Block b;
        if (c.foreach) {
            otherAt = b.Here();
            b.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
            stopAt = b.Here();
            int32_t k = b.ForEach(OP_FOREACHOFTYPE, C(1), Var(VAR_TEMPVALUE0));
            b.Next(k);
            b.End();
            // The position already stands on the last slot of the foreach stack, so the loop below
            // cannot open another one and the event has to stop at the ForEach instruction itself.
            foreachStackPos = SCRIPT_STACK_SIZE - 1;
        } else {
            b = EndlessLoop(&otherAt, &stopAt);
        }
        const int32_t start = Load(b);
        if (c.lineMap) {
            // Both entries name file 1, the second path. "Scripts/Other.txt" is there so that a
            // lookup ignoring the file number would show the wrong name. Block positions are
            // relative, hence `start +`.
            fixture::Bytes map = LineMap({"Scripts/Other.txt", "Scripts/Player.txt"},
                                         {{start + otherAt, 5, 1}, {start + stopAt, 7, 1}});
            ASSERT_TRUE(LoadScriptLineMapData(map.data().data(), (int32_t)map.size(), start, codeEnd))
                << c.name;
        }
        Run(c.event);
        ASSERT_EQ(logged.size(), 1u) << c.name;
        EXPECT_EQ(logged[0], c.log) << c.name;
        EXPECT_EQ(gameMode, ENGINE_SCRIPTERROR) << c.name;
        ASSERT_EQ(gameMenu[0].rowCount, 5) << c.name;
        EXPECT_EQ(MenuRow(0), "SCRIPT STOPPED") << c.name;
        EXPECT_EQ(MenuRow(3), c.foreach ? "no free foreach slot" : "runs without end") << c.name;
        EXPECT_EQ(MenuRow(4), c.where) << c.name;
        if (!c.foreach) {
            EXPECT_EQ(scriptEng.tempValue[0], 51) << c.name; // 50 jumps back, then the stop
        }

        // Later stops before the error screen opens leave the first one's text and log nothing.
        SetObjectTypeName("Other", 1);
        // The type has been renamed to "Other" by now. Had this second stop rewritten the screen,
        // row 2 would begin with the new name, so finding "Player" there shows that the first
        // report was kept.
        Run(c.event);
        EXPECT_EQ(logged.size(), 1u) << c.name;
        EXPECT_EQ(MenuRow(2).substr(0, 6), "Player") << c.name;
    }
}

// Straight-line instructions cost nothing. With a budget of 9 the tenth jump back is one too many,
// and the event stops before it reaches the Set after the loop.
TEST_P(ScriptDebug, BudgetCountsJumpsBackOnly) {
    // A while loop of ten passes jumps back ten times: a budget of ten lets it finish, nine stops it.
    for (int32_t budget : {10, 9, 0}) {
        SetUp();
        scriptEventBudget = budget;
        Block b;
        int32_t k = b.While(OP_WHILELOWER, Var(VAR_TEMPVALUE0), C(10));
        b.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
        b.Loop(k);
        // A marker behind the loop: TempValue1 becomes 1 only if the loop ended by its own test.
        b.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(1)});
        b.End();
        Load(b);
        Run(EVENT_MAIN);
        const bool finishes = budget != 9; // 0 is no budget
        EXPECT_EQ(scriptEng.tempValue[1], finishes ? 1 : 0) << "budget " << budget;
        EXPECT_EQ(gameMode, finishes ? ENGINE_MAINGAME : ENGINE_SCRIPTERROR) << "budget " << budget;
    }
}

// scriptBudget is a second counter beside scriptEventBudget. It is not refilled for each event but
// runs down across them, and when it is spent the event ends with no log line and no change of
// game mode.
TEST_P(ScriptDebug, ToolHookEndsEventsSilently) {
    int32_t incAt, loopAt;
    Load(EndlessLoop(&incAt, &loopAt));
    scriptBudget = 100;
    Run(EVENT_MAIN);
    // The event start takes one step, each pass one jump back: 99 jumps, then the 100th stops it.
    EXPECT_EQ(scriptBudget, 0);
    EXPECT_EQ(scriptEng.tempValue[0], 100);
    // Once spent, every event ends before its first instruction.
    Run(EVENT_MAIN);
    EXPECT_EQ(scriptEng.tempValue[0], 100);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    // The fixture's TearDown does not touch this counter. Left at 0 it would end events before
    // their first instruction, as the second run above has just shown.
    scriptBudget = -1;
}

INSTANTIATE_TEST_SUITE_P(Paths, ScriptDebug, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? "Cached" : "Decoded";
                         });

TEST(ScriptLineMap, LookupsAndBrokenMaps) {
    ResetScriptState();
    auto good = [] { return LineMap({"a.txt", "b.txt"}, {{100, 1, 0}, {110, 4, 1}, {130, 9, 0}}); };
    struct Lookup {
        int32_t position;
        const char *path; // null: no line known
        int32_t line;
    };
    // Probes both sides of each boundary. The maps are loaded for code from 100 up to but not
    // including 200, so 199 still belongs to the last entry while 200 has no line.
    const std::vector<Lookup> sound = {{99, nullptr, 0},  {100, "a.txt", 1}, {109, "a.txt", 1},
                                       {110, "b.txt", 4}, {129, "b.txt", 4}, {130, "a.txt", 9},
                                       {199, "a.txt", 9}, {200, nullptr, 0}};
    const std::vector<Lookup> none = {{100, nullptr, 0}, {130, nullptr, 0}};
    // A map whose count promises more entries than it has.
    fixture::Bytes shortMap;
    // Written by hand because LineMap always puts down the true count. The count says 2, but the
    // data ends after one 12-byte entry.
    shortMap.Raw("QLIN").U16(1).U16(1).U16(5).Raw("a.txt").U32(2).U32(100).U32(1).U16(0).U16(0);
    struct Case {
        const char *name;
        fixture::Bytes map;
        bool loads;
        // A reference to one of the two vectors above, which therefore have to live as long as the
        // cases do.
        const std::vector<Lookup> &lookups;
    } cases[] = {
        {"sound-map", good(), true, sound},
        {"wrong-magic", fixture::Bytes().Raw("QLIX").U16(1).U16(0).U32(0), false, none},
        {"wrong-version", fixture::Bytes().Raw("QLIN").U16(2).U16(0).U32(0), false, none},
        {"truncated-path", fixture::Bytes().Raw("QLIN").U16(1).U16(1).U16(10).Raw("abc"), false, none},
        {"truncated-entries", shortMap, false, none},
        {"entries-not-ascending", LineMap({"a.txt"}, {{110, 1, 0}, {100, 2, 0}}), false, none},
        {"file-index-past-the-files", LineMap({"a.txt"}, {{100, 1, 1}}), false, none},
        {"entries-outside-the-code-are-not-kept", LineMap({"a.txt"}, {{50, 1, 0}, {250, 2, 0}}), true, none},
    };
    for (const Case &c : cases) {
        // Drops the map of the case before, so that a map that fails to load cannot pass or fail
        // on lines left behind by an earlier one.
        ClearScriptData();
        EXPECT_EQ(LoadScriptLineMapData(c.map.data().data(), (int32_t)c.map.size(), 100, 200), c.loads)
            << c.name;
        for (const Lookup &l : c.lookups) {
            const char *path = nullptr;
            int32_t line = 0;
            bool found = FindScriptLine(l.position, &path, &line);
            EXPECT_EQ(found, l.path != nullptr) << c.name << " at " << l.position;
            if (found && l.path) {
                EXPECT_STREQ(path, l.path) << c.name << " at " << l.position;
                EXPECT_EQ(line, l.line) << c.name << " at " << l.position;
            }
        }
    }
}

TEST(ScriptLineMap, LongPathsAndManyEntriesAreCut) {
    ResetScriptState();
    std::vector<MapEntry> entries;
    for (int32_t i = 0; i < LINEMAP_ENTRY_COUNT + 100; ++i) entries.push_back({i, i + 1, 0});
    fixture::Bytes map = LineMap({std::string(200, 'p')}, entries);
    ASSERT_TRUE(LoadScriptLineMapData(map.data().data(), (int32_t)map.size(), 0, SCRIPTDATA_COUNT));
    const char *path;
    int32_t line;
    ASSERT_TRUE(FindScriptLine(5, &path, &line));
    EXPECT_EQ(strlen(path), (size_t)LINEMAP_PATH_SIZE - 1);
    EXPECT_EQ(line, 6);
    EXPECT_LE(lineMapEntryCount, (int32_t)LINEMAP_ENTRY_COUNT);
    // The last entry that was kept must not stretch over the positions whose own entries were
    // dropped: no line is better than a wrong one.
    EXPECT_FALSE(FindScriptLine(LINEMAP_ENTRY_COUNT + 50, &path, &line)) << "past the kept entries";
}

TEST(ScriptLineMap, LoadsBesideTheBytecodeFileAndClearsWithIt) {
    ResetScriptState();
    fixture::LooseFiles files;
    Program global;
    Block b;
    b.Op(OP_SET, {Var(VAR_TEMPVALUE0), C(1)});
    b.End();
    global.types.push_back(TypeScripts{b, std::nullopt, std::nullopt});
    files.Write("Bytecode/GlobalCode.bin", global.Bytes(0, 0));
    // The map has the same name as the bytecode file with the ending .lines, and the load call
    // below is given no separate path for it. Its entry names position 1, where the block's first
    // instruction lies behind the program's shared end word at 0.
    files.Write("Bytecode/GlobalCode.lines", LineMap({"Scripts/Global.txt"}, {{1, 12, 0}}));
    LoadByteCodeFile(4, 1);
    const char *path;
    int32_t line;
    ASSERT_TRUE(FindScriptLine(1, &path, &line));
    EXPECT_STREQ(path, "Scripts/Global.txt");
    EXPECT_EQ(line, 12);

    // A second file without a map: its code is named by nobody, the first file's lines stay.
    const int32_t second = scriptDataPos;
    // The bytes are built for the positions where the second program will land, since its code and
    // its jump tables go behind those already loaded.
    std::vector<uint8_t> bytes = global.Bytes(second, jumpTableDataPos);
    LoadByteCodeData(bytes.data(), (int32_t)bytes.size(), 2);
    EXPECT_FALSE(FindScriptLine(second + 1, &path, &line));
    EXPECT_TRUE(FindScriptLine(1, &path, &line));

    ClearScriptData();
    EXPECT_FALSE(FindScriptLine(1, &path, &line));
}

TEST(ScriptBudgetSetting, ReadFromTheEnvironment) {
    struct Case {
        const char *name;
        const char *value; // null: unset
        int32_t expected;
    } cases[] = {
        {"a-number", "5000", 5000},           {"zero-is-no-budget", "0", 0}, {"negative-ignored", "-3", 777},
        {"not-a-number-ignored", "12x", 777}, {"empty-ignored", "", 777},    {"unset-ignored", nullptr, 777},
    };
    for (const Case &c : cases) {
        // A value that no case sets, so an ignored setting is recognised by 777 still being there.
        // "12x" must be refused as a whole and not read as 12.
        scriptEventBudget = 777;
        if (c.value)
            setenv("QUILL_SCRIPT_BUDGET", c.value, 1);
        else
            unsetenv("QUILL_SCRIPT_BUDGET");
        ReadScriptBudgetSetting();
        EXPECT_EQ(scriptEventBudget, c.expected) << c.name;
    }
    // Both the environment variable and the budget belong to the whole process, so they are put
    // back for the tests that run afterwards.
    unsetenv("QUILL_SCRIPT_BUDGET");
    scriptEventBudget = SCRIPT_EVENT_BUDGET_DEFAULT;
}

TEST(ScriptPrint, JoinsCutsAndLeavesOperands) {
    ResetScriptState();
    SetObjectTypeName("Player", 1);
    logged.clear();
    SetEngineLogSink(Capture);
    AddNativeFunction("Print", ScriptPrint);
    // In `desc` the low four bits give the number of values, 0x10 says that a text comes first,
    // and 0x20 keeps the line open for the next call. So 0x31 is a text and one value with more to
    // follow.
    struct Call {
        int32_t desc;
        std::string text; // the second operand when desc has bit 4
        int32_t a, b, c;
    };
    struct Case {
        const char *name;
        std::vector<Call> calls;
        std::vector<std::string> lines;
    } cases[] = {
        {"three-values", {{3, "", 1, -2, 3}}, {"Player: 1 -2 3"}},
        {"no-values", {{0, "", 1, 2, 3}}, {"Player: "}},
        {"text-and-two-values", {{0x12, "speed", 5, 6, 0}}, {"Player: speed 5 6"}},
        {"text-takes-at-most-two-values", {{0x13, "at", 5, 6, 0}}, {"Player: at 5 6"}},
        {"text-alone", {{0x10, "hello world", 0, 0, 0}}, {"Player: hello world"}},
        {"joined-calls-make-one-line",
         {{0x21, "", 7, 0, 0}, {0x31, "x", 8, 0, 0}, {0x11, "y", 9, 0, 0}},
         {"Player: 7 x 8 y 9"}},
        {"the-next-line-starts-afresh",
         {{0x21, "", 1, 0, 0}, {1, "", 2, 0, 0}, {1, "", 3, 0, 0}},
         {"Player: 1 2", "Player: 3"}},
    };
    for (const Case &c : cases) {
        logged.clear();
        Block b;
        for (const Call &call : c.calls) {
            // The text takes one of the three operand places behind `desc`, which leaves room for
            // two values. That is why 0x13 asks for three and prints only 5 and 6.
            if (call.desc & 0x10)
                b.Op(OP_CALLNATIVESTORE4, {C(0), C(call.desc), Str(call.text), C(call.a), C(call.b)});
            else
                b.Op(OP_CALLNATIVESTORE4, {C(0), C(call.desc), C(call.a), C(call.b), C(call.c)});
        }
        b.End();
        RunMain(b);
        EXPECT_EQ(logged, c.lines) << c.name;
    }

    // Values come from variables, which keep them; a line longer than a log line is cut, and the next
    // line does not carry the rest.
    logged.clear();
    scriptEng.tempValue[0] = 41;
    scriptEng.tempValue[1] = -9;
    std::string text(250, 't');
    Block b;
    // Three texts of 250 characters, all with the line kept open, add up to more than one log line
    // holds. The call after them has no 0x20 and so sends the line out.
    for (int32_t i = 0; i < 3; ++i) b.Op(OP_CALLNATIVESTORE4, {C(0), C(0x30), Str(text), C(0), C(0)});
    b.Op(OP_CALLNATIVESTORE4, {C(0), C(2), Var(VAR_TEMPVALUE0), Var(VAR_TEMPVALUE1), C(0)});
    b.Op(OP_CALLNATIVESTORE4, {C(0), C(1), C(5), C(0), C(0)});
    b.End();
    RunMain(b);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_LT(logged[0].size(), (size_t)ENGINE_LOG_LINE_SIZE);
    EXPECT_EQ(logged[0].substr(0, 10), "Player: tt");
    EXPECT_EQ(logged[1], "Player: 5");
    // This call form writes its operands back to their variables when the native function returns,
    // so Print has to leave its parameters as it found them.
    EXPECT_EQ(scriptEng.tempValue[0], 41);
    EXPECT_EQ(scriptEng.tempValue[1], -9);
    SetEngineLogSink(nullptr);
}

} // namespace
