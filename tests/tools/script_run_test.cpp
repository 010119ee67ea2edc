// Compiled scripts loaded by the engine's bytecode loader and run by its interpreter: control flow
// of every kind, functions, every index form, tables, strings and stage code on top of global code.
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tools/quill/script/script_compile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace quill::script;

namespace {

// Every file goes where the engine's reader opens it: loose files are looked up by the lower-case
// path, so each output is written under both spellings.
void WriteOutputs(const CompileResult &r) {
    // The inner loop handles each output twice: once with its own path, then with an empty string
    // that marks the pass for the lower-case copy.
    for (const auto &f : r.files)
        for (std::string path : {f.path, std::string()}) {
            if (path.empty()) {
                path = f.path;
                for (char &ch : path) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            }
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char *>(f.bytes.data()), std::streamsize(f.bytes.size()));
        }
}

// The interpreter keeps its state in globals, so Load resets them before a script runs. The suite
// shares one temporary directory, and it is the working directory while the tests run, so relative
// paths such as Bytecode resolve there.
class ScriptRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/quill-script-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    static void TearDownTestSuite() {
        // Leaves the temporary directory before deleting it, so the process does not keep a
        // working directory that no longer exists.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }

    // Builds the small game the tests share. The order matters: variables are addressed by index 0
    // to 2, and types are numbered from 1 in list order, so Player is type 1 and Ring is type 2.
    static GameSources Game(const std::string &playerScript) {
        GameSources g;
        g.configPath = "game.json";
        g.globalVariables = {"player.lives", "options.gameMode", "stage.timer"};
        g.globalSounds = {"Jump"};
        g.globalObjects = {{"Player", {"player.txt", playerScript}},
                           {"Ring", {"ring.txt", "event main {\n}\n"}}};
        return g;
    }

    // Compiles, writes and loads the global code (and the first stage, into the regular list).
    void Load(const GameSources &game) {
        CompileResult r = CompileGame(game);
        std::string messages;
        for (const auto &m : r.messages) messages += FormatMessage(m) + "\n";
        ASSERT_TRUE(r.ok) << messages;
        // Both spellings go, so a file from the program loaded before cannot be picked up if this
        // compile does not produce it.
        std::filesystem::remove_all("Bytecode");
        std::filesystem::remove_all("bytecode");
        WriteOutputs(r);
        ClearScriptData();
        std::memset(objectEntityList, 0, sizeof objectEntityList);
        // This wipes arrayPosition as well, so the start of the temporary entities has to be
        // written after it.
        std::memset(&scriptEng, 0, sizeof scriptEng);
        scriptEng.arrayPosition[8] = TEMP_ENTITY_START;
        // An event that ended midway may leave entries on these stacks. Resetting them keeps one
        // program's result from depending on the one before and gives the zero checks after a run
        // their meaning.
        for (auto &slot : foreachStack) slot = -1;
        foreachStackPos = jumpTableStackPos = functionStackPos = 0;
        scriptBudget = 1000000; // a compiler fault that loops forever fails instead of hanging
        bool usesGlobal = game.stages.empty() || game.stages[0].usesGlobalObjects;
        // The second argument is the type number that the file's first object gets, so the global
        // objects start at 1.
        if (usesGlobal) LoadByteCodeFile(4, 1);
        if (!game.stages.empty()) {
            std::strncpy(rStageList[0].folder, game.stages[0].folder.c_str(),
                         sizeof rStageList[0].folder - 1);
            activeStageList = 1;
            stageListPosition = 0;
            // The stage's own objects follow the global ones: with Player and Ring loaded, the
            // first gets 2 + 1 = 3. Without the global code they start at 1.
            LoadByteCodeFile(1, usesGlobal ? int32_t(game.globalObjects.size()) + 1 : 1);
        }
    }

    // Runs the main event of `type` for entity `entity`.
    static void RunMain(int type, int entity) {
        // Starts the event directly, without a frame of the engine around it. objectEntityPos
        // names the entity the script acts as: a plain Object and relative forms such as
        // Object[+1] count from it, so it must be set before ProcessScript.
        objectEntityList[entity].type = uint8_t(type);
        objectEntityPos = entity;
        const ObjectScript &s = objectScriptList[type];
        ProcessScript(s.mainScript, s.mainJumpTable, EVENT_MAIN);
    }

    // Copies the values so that they can be compared as one vector; count must not exceed the size
    // of tempValue.
    static std::vector<int32_t> Temps(size_t count) {
        return std::vector<int32_t>(scriptEng.tempValue, scriptEng.tempValue + count);
    }

    static inline std::string dir;
    static inline std::filesystem::path previous;
};

TEST_F(ScriptRun, ProgramsComputeWhatTheySay) {
    struct Program {
        const char *name;
        std::string main;  // body of the Player's main event
        // Placed after the main event, so main uses names declared later in the text. For the
        // Primes table, index 4 lies past its four entries and leaves -1 in place, and
        // ScriptWord[Primes] reads the count, 4.
        std::string decls; // functions, constants, aliases and tables after it
        // Sets both the expected values and how many are compared: {1} checks TempValue0 and
        // ignores the rest. In the arithmetic program TempValue0 goes 7, 42, 40, 13, 3, 48, 24,
        // 25, 25, 230, 231.
        std::vector<int32_t> temps;
    };
    // A wrong branch shows in the digits of the sums. In the switch program the values 0, 2, 5 and
    // 7 take the default for 4000, 1 adds 1, 3 falls through into 4 for 110, 4 adds 100, and 6
    // adds 10000 and breaks, which gives 14211. In the function program FirstAbove returns from
    // inside a while, an if and a switch with 1, 2 and 3, which add up to 6 in TempValue4.
    const Program programs[] = {
        {"assignments-and-arithmetic",
         R"(
            TempValue0 = 7
            TempValue0 *= 6
            TempValue0 -= 2
            TempValue0 /= 3
            TempValue0 %= 5
            TempValue0 <<= 4
            TempValue0 >>= 1
            TempValue0 |= 1
            TempValue0 &= 0x1D
            TempValue0 ^= 0xFF
            TempValue0++
            TempValue1 = -0x10
            Abs(TempValue1)
            TempValue2 = 5
            TempValue2--
            Negate(TempValue2))",
         "",
         {231, 16, -4}},
        {"every-comparison-in-if-and-while",
         R"(
            TempValue0 = 0
            if 2 > 1 { TempValue0 |= 1 }
            if 1 > 1 { TempValue0 |= 2 }
            if 1 >= 1 { TempValue0 |= 4 }
            if 1 < 2 { TempValue0 |= 8 }
            if 2 <= 1 { TempValue0 |= 16 }
            if (1 != 1) { TempValue0 |= 32 }
            if 1 == 1 { TempValue0 |= 64 }
            TempValue1 = 0
            while TempValue1 != 5 { TempValue1++ }
            TempValue2 = 10
            while TempValue2 > 3 { TempValue2 -= 2 }
            TempValue3 = 0
            while TempValue3 <= 6 { TempValue3 += 3 }
            TempValue4 = 1
            while TempValue4 == 1 { TempValue4 = 2 }
            TempValue5 = 0
            while TempValue5 >= 1 { TempValue5 = 9 }
            TempValue6 = 0
            while (TempValue6 < 4) { TempValue6++ })",
         "",
         {77, 5, 2, 9, 2, 0, 4}},
        {"else-if-chains-inside-a-loop",
         R"(
            TempValue0 = 0
            TempValue1 = 0
            while TempValue0 < 4 {
                if TempValue0 == 0 {
                    TempValue1 += 1
                } else if TempValue0 == 1 {
                    TempValue1 += 10
                } else if TempValue0 >= 3 {
                    TempValue1 += 1000
                }
                else {
                    TempValue1 += 100
                }
                TempValue0++
            })",
         "",
         {4, 1111}},
        {"break-out-of-nested-ifs-then-nested-loops",
         R"(
            TempValue0 = 0
            TempValue1 = 0
            while TempValue0 < 100 {
                TempValue0++
                if TempValue0 == 3 {
                    if TempValue1 == 0 {
                        break
                    }
                }
            }
            TempValue2 = 0
            while TempValue2 < 3 {
                TempValue3 = 0
                while TempValue3 < 4 {
                    TempValue1++
                    TempValue3++
                }
                TempValue2++
            })",
         "",
         {3, 12, 3, 4}},
        {"switch-cases-fallthrough-gaps-and-default",
         R"(
            TempValue0 = 0
            TempValue1 = 0
            while TempValue0 < 8 {
                switch TempValue0 {
                case 1:
                    TempValue1 += 1
                    break
                case 3:
                    TempValue1 += 10
                case 4:
                    TempValue1 += 100
                    break
                case 6:
                    if TempValue1 > 0 {
                        TempValue1 += 10000
                        break
                    }
                    TempValue1 += 99999
                default:
                    TempValue1 += 1000
                }
                TempValue0++
            })",
         "",
         {8, 14211}},
        {"switch-inside-a-switch-and-break-inside-a-loop-inside-a-case",
         R"(
            TempValue0 = 0
            switch 2 {
            case 2:
                switch 5 {
                case 5: TempValue0 += 1
                    break
                }
                while 1 == 1 {
                    TempValue0 += 10
                    break
                }
                TempValue0 += 100
                break
            default:
                TempValue0 += 1000
            })",
         "",
         {111}},
        {"functions-return-from-inside-blocks-and-the-caller-keeps-looping",
         R"(
            TempValue0 = 3
            Double()
            Double()
            TempValue3 = 0
            TempValue4 = 0
            while TempValue3 < 3 {
                TempValue2 = TempValue3
                FirstAbove()
                TempValue4 += TempValue1
                TempValue3++
            }
            Nested())",
         R"(
        function Double {
            TempValue0 *= 2
        }
        function FirstAbove {
            TempValue1 = 0
            while TempValue1 < 10 {
                if TempValue1 > TempValue2 {
                    switch TempValue1 {
                    default:
                        return
                    }
                }
                TempValue1++
            }
        }
        function Nested {
            Inner()
            TempValue5 += 1
        }
        function Inner {
            TempValue5 = 10
            return
            TempValue5 = 99
        })",
         {12, 3, 2, 3, 6, 11}},
        {"end-inside-a-function-ends-the-event",
         R"(
            Stop()
            TempValue0 = 2)",
         R"(
        function Stop {
            TempValue0 = 1
            End()
        })",
         {1}},
        {"return-in-an-event-ends-it",
         R"(
            TempValue0 = 1
            if TempValue0 == 1 {
                return
            }
            TempValue0 = 2)",
         "",
         {1}},
        {"tables-in-the-code-area",
         R"(
            ReadTable(TempValue0, 2, Primes)
            WriteTable(11, 0, Primes)
            ReadTable(TempValue1, 0, Primes)
            TempValue2 = -1
            ReadTable(TempValue2, 4, Primes)
            TempValue3 = ScriptWord[Primes])",
         "table Primes { 2, 3, 5, 7 }",
         {5, 11, -1, 4}},
        {"constants-and-aliases",
         R"(
            Counter = START
            Counter += STEP
            TempValue1 = -STEP)",
         R"(
        const START = 0x10
        const STEP = START
        alias Counter = TempValue0)",
         {32, -16}},
    };
    for (const auto &p : programs) {
        SCOPED_TRACE(p.name);
        // The newline before the closing brace ends the body's last statement, because the raw
        // strings stop right after it.
        Load(Game("event main {\n" + p.main + "\n}\n" + p.decls));
        RunMain(1, 0);
        EXPECT_EQ(Temps(p.temps.size()), p.temps);
        EXPECT_EQ(jumpTableStackPos, 0) << "every block popped what it pushed";
        // None of these programs holds a foreach, so its stack must still be where Load put it.
        EXPECT_EQ(foreachStackPos, 0);
    }
}

// The source lists startup first and draw last, so filling the slots in source order instead of by
// event name would fail here.
TEST_F(ScriptRun, EachEventLandsInItsSlot) {
    Load(Game("event startup {\n  TempValue0 = 3\n}\nevent main {\n  TempValue0 = 1\n}\n"
              "event draw {\n  TempValue0 = 2\n}\n"));
    const ObjectScript &s = objectScriptList[1];
    const std::pair<int32_t *, int32_t> events[] = {
        {s.mainScript, 1}, {s.drawScript, 2}, {s.startupScript, 3}};
    for (auto [code, value] : events) {
        scriptEng.tempValue[0] = 0;
        // Main's jump table and event kind serve for all three, since each body is a single
        // assignment with no block to jump over.
        ProcessScript(code, s.mainJumpTable, EVENT_MAIN);
        EXPECT_EQ(scriptEng.tempValue[0], value);
    }
    EXPECT_EQ(objectScriptList[2].drawScript[0], 0) << "the Ring has no draw event: it ends at once";
}

TEST_F(ScriptRun, ForeachVisitsTypesAndGroups) {
    Load(Game(R"(
        event main {
            TempValue0 = 0
            TempValue1 = 0
            foreach ArrayPos0 in type TypeName.Ring {
                TempValue0++
                TempValue1 += ArrayPos0
                Object[ArrayPos0].Value1 = 5
            }
            TempValue2 = 0
            foreach ArrayPos1 in group 5 {
                TempValue2 += ArrayPos1
            }
            TempValue3 = 0
            foreach ArrayPos2 in group 5 {
                TempValue3++
                if ArrayPos2 == 7 {
                    break
                }
            }
            TempValue4 = 0
            foreach ArrayPos3 in type 200 {
                TempValue4++
            }
        }
    )"));
    // Set after Load, which clears the entity list. Entities 10 and 20 are Rings and 30 is not, so
    // the type loop counts 2 and sums 30.
    objectEntityList[10].type = 2;
    objectEntityList[20].type = 2;
    objectEntityList[30].type = 3;
    // The group is filled by hand, as no engine frame runs here. Its entries sum to 20, and the
    // loop that breaks at 7 has counted 4 and 7, hence 2.
    objectTypeGroupList[5].listSize = 3;
    objectTypeGroupList[5].entityRefs[0] = 4;
    objectTypeGroupList[5].entityRefs[1] = 7;
    objectTypeGroupList[5].entityRefs[2] = 9;
    RunMain(1, 0);
    EXPECT_EQ(Temps(5), (std::vector<int32_t>{2, 30, 20, 2, 0}));
    EXPECT_EQ(objectEntityList[10].values[1], 5);
    EXPECT_EQ(objectEntityList[20].values[1], 5);
    EXPECT_EQ(objectEntityList[30].values[1], 0);
    // The foreach stack is not checked: the third loop leaves by break, and a foreach left that
    // way keeps its slot.
    EXPECT_EQ(jumpTableStackPos, 0);
}

// Entity 100 runs the script. Unsigned indices are absolute and signed ones count from 100, so
// with ArrayPos0 at 7 the three forms reach 7, 107 and 93.
TEST_F(ScriptRun, EveryIndexFormReachesItsEntityOrElement) {
    Load(Game(R"(
        event main {
            Object.Value0 = 1
            Object[+1].Value0 = 2
            Object[-1].Value0 = 3
            Object[5].Value0 = 4
            ArrayPos0 = 7
            Object[ArrayPos0].Value0 = 5
            Object[+ArrayPos0].Value0 = 6
            Object[-ArrayPos0].Value0 = 8
            CreateTempEntity(TypeName.Ring, 3, 0x10000, 0x20000)
            Object[TempObjectPos].Value0 = 9
            TempValue0 = Object[TempObjectPos].PropertyValue
            Global.player.lives = 42
            Global[2] = 43
            TempValue1 = Global.options.gameMode
            Global["stage.timer"] += 1
            TempValue2 = Object.EntityNo
        }
    )"));
    globalVariables[1] = 77;
    RunMain(1, 100);
    // Each form writes a different value, so a write to the wrong entity shows as a wrong number.
    // The temporary entity is expected in the slot that Load put in arrayPosition[8].
    const std::pair<int, int32_t> expected[] = {{100, 1}, {101, 2}, {99, 3}, {5, 4},
                                                {7, 5},   {107, 6}, {93, 8}, {TEMP_ENTITY_START, 9}};
    for (auto [entity, value] : expected)
        EXPECT_EQ(objectEntityList[entity].values[0], value) << "entity " << entity;
    EXPECT_EQ(objectEntityList[TEMP_ENTITY_START].type, 2);
    EXPECT_EQ(Temps(3), (std::vector<int32_t>{3, 77, 100}));
    EXPECT_EQ(globalVariables[0], 42);
    // 43 is written by index and then one is added through the quoted name, so both forms must
    // reach the same variable.
    EXPECT_EQ(globalVariables[2], 44);
}

TEST_F(ScriptRun, StringOperandsReachTheEngineIntact) {
    // Two of the strings are one letter longer and one shorter than the folder, so a character
    // lost or added at the end would change a result. The match of abcd with ABCD needs case to be
    // ignored.
    Load(Game(R"(
        event main {
            IsStageFolder("abcd")
            TempValue0 = CheckResult
            IsStageFolder("abcde")
            TempValue1 = CheckResult
            IsStageFolder("abc")
            TempValue2 = CheckResult
            IsStageFolder("")
            TempValue3 = CheckResult
        }
    )"));
    // The current stage is set by hand, because this game has no stages and Load then selects
    // none.
    std::strcpy(rStageList[0].folder, "ABCD");
    activeStageList = 1;
    stageListPosition = 0;
    RunMain(1, 0);
    EXPECT_EQ(Temps(4), (std::vector<int32_t>{1, 0, 0, 0}));
}

// A stage's code runs on top of the global code: global functions and tables by name, its own
// types after the global ones; a stage without the global objects stands alone.
TEST_F(ScriptRun, StageCodeRunsOnTopOfTheGlobalCode) {
    GameSources g = Game("event main {\n  AddTen()\n}\n");
    // The if inside AddTen gives the function a block of its own, so its jumps must still resolve
    // when the call comes from stage code.
    g.shared = {{"shared.txt",
                 "table Base { 1000 }\nfunction AddTen {\n  if 1 == 1 {\n    TempValue0 += 10\n  }\n}\n"}};
    StageSources zone;
    zone.folder = "Zone1";
    // The run crosses both codes: main reads 1000 from the global table, and the stage's Twice
    // calls the global AddTen two times, giving 1020. Crab is type 3, after Player and Ring.
    zone.objects = {{"Crab",
                     {"crab.txt", "function Twice {\n  AddTen()\n  AddTen()\n}\n"
                                  "event main {\n  ReadTable(TempValue0, 0, Base)\n  Twice()\n"
                                  "  TempValue1 = TypeName.Crab\n}\n"}}};
    g.stages = {zone};
    Load(g);
    RunMain(3, 40);
    EXPECT_EQ(Temps(2), (std::vector<int32_t>{1020, 3}));
    scriptEng.tempValue[0] = 5;
    RunMain(1, 41); // the global object still finds its function through the stage's list
    EXPECT_EQ(scriptEng.tempValue[0], 15);

    StageSources alone;
    alone.folder = "Special";
    // Load then skips the global file and numbers the stage's objects from 1, so Ball takes the
    // number Player had, and Own must be found without any global code.
    alone.usesGlobalObjects = false;
    alone.objects = {{"Ball",
                      {"ball.txt", "function Own {\n  TempValue0 = 7\n}\nevent main {\n  Own()\n"
                                   "  TempValue1 = TypeName.Ball\n}\n"}}};
    g.stages = {alone};
    Load(g);
    RunMain(1, 0);
    EXPECT_EQ(Temps(2), (std::vector<int32_t>{7, 1}));
}

} // namespace
