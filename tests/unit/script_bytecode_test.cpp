// Bytecode loading and the registries beside it: section decoding, appending, reset values, broken
// files, type and sound names, named globals and native functions.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/io/io.h"
#include "engine/stage/stage.h"
#include "tests/support/script_asm.h"

using namespace scriptasm;

namespace {

// The last word of the code array, kept at 0 as a shared end instruction. Slots that no file has
// filled, and positions outside the array, lead here, so running such a slot stops at once.
int32_t *const resetCode = &scriptData[SCRIPTDATA_COUNT - 1];
int32_t *const resetTable = &jumpTableData[JUMPTABLE_COUNT - 1];

// Builds bytecode files by hand, low byte first, so that tests can write broken ones too. The
// append methods return the object itself, which lets a whole file be written as one chain.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes &U8(int v) {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes &U16(int v) { return U8(v & 255).U8((v >> 8) & 255); }
    // The value goes through uint32_t before the shift so that a negative number yields its plain
    // upper half. For example, -5 is 0xFFFFFFFB and is written as FB FF FF FF.
    Bytes &I32(int32_t v) { return U16(v & 0xFFFF).U16((int32_t)((uint32_t)v >> 16)); }
    Bytes &Raw(std::initializer_list<int> bytes) {
        for (int v : bytes) U8(v);
        return *this;
    }
    // Object and function sections for one type whose events start at code position p, table q.
    Bytes &OneType(int32_t p, int32_t q) { return U16(1).I32(p).I32(p).I32(p).I32(q).I32(q).I32(q).U16(0); }
    // Hands the bytes straight to the decoder without a file. The file's first object type lands
    // in slot firstSlot, and further types in the slots after it.
    void Load(int32_t firstSlot = 1) const { LoadByteCodeData(b.data(), (int32_t)b.size(), firstSlot); }
};

// String helpers and the file reader belong to another part of the engine; the tests that go through
// them wait until they are built.
bool StringHelpersBuilt() {
    // Probes the two properties the name lookups rely on: case is ignored, and a string does not
    // match a longer one it is a prefix of.
    return StringComp("Abc", "aBC") && !StringComp("ab", "abc");
}

// The script arrays and registries are globals shared by all tests, so each test starts from a
// reset state instead of what the test before it left.
class ScriptBytecode : public ::testing::Test {
  protected:
    void SetUp() override { ResetScriptState(); }
};

// The code section comes first, then the jump tables. Each is a 32-bit value count followed by
// blocks. A block's header byte holds the number of values in its low seven bits, and its high bit
// tells whether they are 32-bit words or single bytes. So 0x82 announces two words, and 3
// announces three bytes.
TEST_F(ScriptBytecode, SectionBlocksDecodeWordsAndBytes) {
    // In the skipped-header case, the count 2 is met by the blocks {1, 9} and {0x81, -3}; the
    // headers 0x00 and 0x80 carry no values and do not use up the count. In the last case the
    // count is 1 but the block holds two bytes, and both 8 and 9 are stored, so the position can
    // end past the declared count.
    struct Case {
        const char *name;
        Bytes file;
        std::vector<int32_t> code;
        std::vector<int32_t> table;
    } cases[] = {
        {"byte-run-zero-extends-255", Bytes().I32(3).Raw({3, 255, 0, 7}).I32(0), {255, 0, 7}, {}},
        {"word-run-keeps-sign",
         Bytes().I32(2).Raw({0x82}).I32(-1).I32(0x12345678).I32(0),
         {-1, 0x12345678},
         {}},
        {"header-0-and-0x80-are-skipped",
         Bytes().I32(2).Raw({0x00, 0x80, 1, 9, 0x80, 0x81}).I32(-3).I32(1).Raw({1, 4}),
         {9, -3},
         {4}},
        {"zero-count-reads-nothing-more", Bytes().I32(0).I32(1).Raw({1, 6}), {}, {6}},
        {"negative-count-reads-nothing-more", Bytes().I32(-5).I32(2).Raw({2, 6, 5}), {}, {6, 5}},
        {"block-past-the-count-is-read-whole", Bytes().I32(1).Raw({2, 8, 9}).I32(1).Raw({1, 3}), {8, 9}, {3}},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        Bytes file = c.file;
        // Zero object types and zero functions close the file. They are added to a copy because
        // the cases are const.
        file.U16(0).U16(0);
        file.Load();
        // The positions are compared before the contents, so surplus values fail the case as well;
        // the loops below look only at the expected ones.
        ASSERT_EQ(scriptDataPos, (int32_t)c.code.size()) << c.name;
        ASSERT_EQ(jumpTableDataPos, (int32_t)c.table.size()) << c.name;
        for (size_t i = 0; i < c.code.size(); ++i)
            EXPECT_EQ(scriptData[i], c.code[i]) << c.name << " word " << i;
        for (size_t i = 0; i < c.table.size(); ++i)
            EXPECT_EQ(jumpTableData[i], c.table[i]) << c.name << " entry " << i;
    }
}

// Positions are stored as indices into the shared arrays. Within a type the order is main, draw,
// startup, and the code positions of all types come before any jump table positions.
TEST_F(ScriptBytecode, ObjectAndFunctionSectionsPointIntoTheSharedArrays) {
    Bytes f;
    // Each code word and table entry equals its own index, and the sections are one byte block
    // each.
    f.I32(6).Raw({6, 0, 1, 2, 3, 4, 5}).I32(3).Raw({3, 0, 1, 2});
    f.U16(2);
    f.I32(1).I32(2).I32(3).I32(4).I32(5).I32(0); // code positions of types 5 and 6
    f.I32(0).I32(1).I32(2).I32(2).I32(1).I32(0); // their jump tables
    // Functions follow the same layout: the code positions 4 and 5 of both functions first, then
    // their tables 1 and 2.
    f.U16(2).I32(4).I32(5).I32(1).I32(2);
    f.Load(5);
    EXPECT_EQ(objectScriptList[5].mainScript, &scriptData[1]);
    EXPECT_EQ(objectScriptList[5].drawScript, &scriptData[2]);
    EXPECT_EQ(objectScriptList[5].startupScript, &scriptData[3]);
    EXPECT_EQ(objectScriptList[6].mainScript, &scriptData[4]);
    EXPECT_EQ(objectScriptList[6].startupScript, &scriptData[0]);
    EXPECT_EQ(objectScriptList[5].drawJumpTable, &jumpTableData[1]);
    EXPECT_EQ(objectScriptList[6].mainJumpTable, &jumpTableData[2]);
    EXPECT_EQ(functionScriptList[0].script, &scriptData[4]);
    EXPECT_EQ(functionScriptList[1].jumpTable, &jumpTableData[2]);
    // The slots next to the loaded ones, function 2 and types 4 and 7, must keep their reset
    // pointers.
    EXPECT_EQ(functionScriptList[2].script, resetCode);
    EXPECT_EQ(objectScriptList[4].mainScript, resetCode);
    EXPECT_EQ(objectScriptList[7].mainJumpTable, resetTable);
}

// Loading adds to the arrays and never rewinds them; only the slot is pointed at the newest copy.
// Code loaded earlier therefore stays in place and keeps its addresses.
TEST_F(ScriptBytecode, LoadingTwiceAppendsASecondCopy) {
    Block main;
    main.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    main.End();
    Program p;
    p.types.push_back(TypeScripts{main, std::nullopt, std::nullopt});
    p.Load(1);
    int32_t firstEnd = scriptDataPos;
    int32_t *first = objectScriptList[1].mainScript;
    p.Load(1);
    EXPECT_EQ(scriptDataPos, 2 * firstEnd);
    EXPECT_EQ(objectScriptList[1].mainScript, first + firstEnd);
    // Running the second copy shows that it works from its new position: one increment takes the
    // temporary value from 0 to 1.
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(scriptEng.tempValue[0], 1);
}

TEST_F(ScriptBytecode, BrokenFilesStayInsideTheTables) {
    std::vector<uint8_t> big;
    {
        // 300000 code words in byte runs: more than the code array holds.
        Bytes b;
        b.I32(300000);
        // 127 is the largest count the seven header bits can hold. It takes 2362 full blocks,
        // 299974 words, and a last one of 26 to reach 300000.
        for (int32_t left = 300000; left > 0; left -= 127) {
            int32_t n = left < 127 ? left : 127;
            b.U8(n);
            for (int32_t i = 0; i < n; ++i) b.U8(i == 0 ? 0 : 1);
        }
        b.I32(20000);
        for (int32_t left = 20000; left > 0; left -= 100) {
            b.U8(100);
            for (int32_t i = 0; i < 100; ++i) b.U8(2);
        }
        // These are the last valid positions of both arrays, so the type section that follows the
        // oversized data is itself well formed.
        b.OneType(SCRIPTDATA_COUNT - 1, JUMPTABLE_COUNT - 1);
        big = b.b;
    }
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int32_t firstSlot;
    } cases[] = {
        {"more-code-than-fits", big, 1},
        {"huge-count-then-end-of-data", Bytes().I32(0x7FFFFFFF).Raw({3, 1, 2, 3, 0, 0, 0}).b, 1},
        {"positions-outside-the-arrays", Bytes().I32(0).I32(0).OneType(SCRIPTDATA_COUNT, -1).b, 1},
        {"negative-positions", Bytes().I32(0).I32(0).OneType(-5, JUMPTABLE_COUNT).b, 1},
        {"types-past-255", Bytes().I32(0).I32(0).OneType(0, 0).b, 256},
        {"negative-first-slot", Bytes().I32(0).I32(0).OneType(0, 0).b, -1},
        {"function-count-past-512",
         [] {
             Bytes b;
             b.I32(1).Raw({1, 0}).I32(0).U16(0).U16(600);
             // 600 functions need 1200 positions, 600 for code and 600 for tables. All are 0 or 1,
             // so only the number of functions is out of range.
             for (int i = 0; i < 1200; ++i) b.I32(i % 2 ? 0 : 1);
             return b.b;
         }(),
         1},
        {"truncated-in-the-object-section", Bytes().I32(0).I32(0).U16(3).I32(0).I32(0).b, 1},
        {"empty", {}, 1},
    };
    for (const Case &c : cases) {
        ResetScriptState();
        LoadByteCodeData(c.bytes.data(), (int32_t)c.bytes.size(), c.firstSlot);
        // Code may fill the array only up to its last word, which is reserved for the end
        // instruction. The jump table position may reach the full count.
        EXPECT_LE(scriptDataPos, SCRIPTDATA_COUNT - 1) << c.name;
        EXPECT_LE(jumpTableDataPos, JUMPTABLE_COUNT) << c.name;
        EXPECT_EQ(scriptData[SCRIPTDATA_COUNT - 1], 0) << c.name; // the shared end instruction survives
        // All slots are checked, not just those the file names, because a bad slot number or count
        // could have damaged a neighbour.
        for (const ObjectScript &s : objectScriptList) {
            EXPECT_TRUE(s.mainScript >= scriptData && s.mainScript < scriptData + SCRIPTDATA_COUNT) << c.name;
            EXPECT_TRUE(s.startupJumpTable >= jumpTableData &&
                        s.startupJumpTable < jumpTableData + JUMPTABLE_COUNT)
                << c.name;
        }
        for (const FunctionScript &f : functionScriptList)
            EXPECT_TRUE(f.script >= scriptData && f.script < scriptData + SCRIPTDATA_COUNT) << c.name;
    }

    // Every position outside the arrays falls back to the reset entries.
    ResetScriptState();
    Bytes().I32(0).I32(0).OneType(SCRIPTDATA_COUNT, -1).Load(3);
    EXPECT_EQ(objectScriptList[3].mainScript, resetCode);
    EXPECT_EQ(objectScriptList[3].mainJumpTable, resetTable);
}

// Cuts the file after n bytes, from nothing up to the whole file, so the end falls inside every
// count, header, value and position once.
TEST_F(ScriptBytecode, TruncationAtEveryByteIsSafe) {
    Block main;
    int32_t k = main.If(OP_IFEQUAL, C(1), C(1));
    main.Op(OP_UNLOADSHEET, {Str("sheet.gif")});
    main.EndIf(k);
    main.End();
    Program p;
    p.types.push_back(TypeScripts{main, main, main});
    p.functions = {main, main};
    // The base positions are 0 because the reset in the loop puts both arrays back to their start
    // before each load.
    std::vector<uint8_t> file = p.Bytes(0, 0);
    for (size_t n = 0; n <= file.size(); ++n) {
        ResetScriptState();
        LoadByteCodeData(file.data(), (int32_t)n, 1);
        // Whatever part was loaded is also run. The interpreter has to come to an end even on code
        // that was cut in the middle of an instruction.
        ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
        // Three events and two functions make five copies of the same code, which with one extra
        // word bounds what any cut may store.
        EXPECT_LE(scriptDataPos, (int32_t)(1 + 5 * main.code.size())) << n;
    }
}

TEST_F(ScriptBytecode, ClearScriptDataResetsEntriesAndNames) {
    Bytes().I32(2).Raw({2, 5, 5}).I32(1).Raw({1, 5}).OneType(1, 0).Load(1);
    SetObjectTypeName("Ring", 1);
    // With two global sounds, names 0 and 1 must outlive the clear while names 2 and 3 are erased.
    numGlobalSFX = 2;
    for (int32_t i = 0; i < 4; ++i) SetSfxName("Jump", i);
    scriptFramesNo = 9;
    objectScriptList[1].spriteSheet = 3;
    objectScriptList[1].frameCount = 4;

    ClearScriptData();
    EXPECT_EQ(scriptDataPos, 0);
    EXPECT_EQ(jumpTableDataPos, 0);
    EXPECT_EQ(scriptData[1], 0);
    EXPECT_EQ(jumpTableData[0], 0);
    EXPECT_EQ(scriptFramesNo, 0);
    EXPECT_EQ(objectScriptList[1].mainScript, resetCode);
    EXPECT_EQ(objectScriptList[1].drawJumpTable, resetTable);
    EXPECT_EQ(objectScriptList[1].spriteSheet, 0);
    EXPECT_EQ(objectScriptList[1].frameCount, 0);
    EXPECT_EQ(objectScriptList[1].frames, scriptFrames);
    EXPECT_EQ(objectScriptList[1].animationFile, GetDefaultAnimationRef());
    EXPECT_STREQ(typeNames[0], "BlankObject");
    EXPECT_STREQ(typeNames[1], "");
    EXPECT_STREQ(sfxNames[1], "Jump"); // global sound effects keep their names
    EXPECT_STREQ(sfxNames[2], "");
    EXPECT_EQ(functionScriptList[511].script, resetCode);
    // Put back so that a later test does not begin with two sounds counted as global.
    numGlobalSFX = 0;
}

// Spaces are dropped before the length is counted. The single-letter case has 16 letters, and the
// first 15 are kept although they span 29 characters of the input.
TEST_F(ScriptBytecode, NamesDropSpacesAndAreCutToFit) {
    struct Case {
        const char *name;
        const char *text;
        const char *stored;
    } cases[] = {
        {"spaces-between-words-are-dropped", "Blue Ring Box", "BlueRingBox"},
        {"leading-and-trailing-spaces", "  Spring ", "Spring"},
        {"cut-to-15-characters", "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO"},
        {"cut-counts-kept-characters", "A B C D E F G H I J K L M N O P", "ABCDEFGHIJKLMNO"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SetObjectTypeName(c.text, 200);
        SetSfxName(c.text, 255);
        EXPECT_STREQ(typeNames[200], c.stored) << c.name;
        EXPECT_STREQ(sfxNames[255], c.stored) << c.name;
    }
    // Index 256 is one past the table. Slot 255 was not written by the loop, so it would show a
    // name that had been clamped into the last slot.
    SetObjectTypeName("Outside", 256);
    SetSfxName("Outside", -1);
    EXPECT_STREQ(typeNames[255], "");
}

// Lookups ignore case, stop at the first match and see only the first NO_GLOBALVARIABLES names.
// Names 0 and 2 differ only in case, so the second of them can never be reached by name.
TEST_F(ScriptBytecode, GlobalVariablesByName) {
    if (!StringHelpersBuilt()) GTEST_SKIP() << "string helpers not built yet";
    NO_GLOBALVARIABLES = 3;
    snprintf(globalVariableNames[0], GLOBALVAR_NAME_SIZE, "player.lives");
    snprintf(globalVariableNames[1], GLOBALVAR_NAME_SIZE, "options.gameMode");
    snprintf(globalVariableNames[2], GLOBALVAR_NAME_SIZE, "Player.Lives");
    // Index 3 lies just past the count of 3, so this name is in the table but must not be found.
    snprintf(globalVariableNames[3], GLOBALVAR_NAME_SIZE, "hidden");
    globalVariables[1] = 4;

    SetGlobalVariableByName("PLAYER.LIVES", 3);
    EXPECT_EQ(globalVariables[0], 3);
    EXPECT_EQ(globalVariables[2], 0); // only the first match
    EXPECT_EQ(GetGlobalVariableByName("options.gamemode"), 4);
    EXPECT_EQ(GetGlobalVariableByName("missing"), 0);
    EXPECT_EQ(GetGlobalVariableByName("hidden"), 0); // past the count
    EXPECT_EQ(GetGlobalVariableID("options.gameMode"), 1);
    EXPECT_EQ(GetGlobalVariableID("player.lives"), 0);
    // An unknown name gives 0, which is also the ID of the first variable, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(GetGlobalVariableID("missing"), 0);
    SetGlobalVariableByName("missing", 9);
    EXPECT_EQ(globalVariables[3], 0);
}

void NativeA(int32_t *) {}

// A native function gets the next free number, and a global variable of the same name receives
// that number, which is how Fn5 ends up holding 5.
TEST_F(ScriptBytecode, NativeFunctionsTakeNumbersUpTo15) {
    if (!StringHelpersBuilt()) GTEST_SKIP() << "string helpers not built yet";
    NO_GLOBALVARIABLES = 2;
    snprintf(globalVariableNames[0], GLOBALVAR_NAME_SIZE, "Other");
    snprintf(globalVariableNames[1], GLOBALVAR_NAME_SIZE, "Fn5");
    // Starts at a value that no registration yields, so the 5 read later must have been stored by
    // the call.
    globalVariables[1] = -1;
    // Seventeen names are one more than the table takes: Fn0 to Fn15 fill it, and Fn16 must leave
    // the count unchanged.
    for (int32_t i = 0; i < 17; ++i) {
        char name[8];
        snprintf(name, sizeof(name), "Fn%d", i);
        AddNativeFunction(name, NativeA);
    }
    EXPECT_EQ(nativeFunctionCount, NATIVEFUNCTION_COUNT);
    EXPECT_EQ(globalVariables[1], 5);
    EXPECT_EQ(nativeFunction[15], NativeA);
}

// The file path of LoadByteCodeFile goes through the engine's file reader in loose-file mode.
class ScriptBytecodeFiles : public ScriptBytecode {
  protected:
    void SetUp() override {
        ScriptBytecode::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/script_bytecode_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The old directory is saved before the change, because the loader's paths are relative
        // and TearDown has to find its way back.
        ASSERT_EQ(getcwd(oldDir, sizeof(oldDir)), oldDir);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir("bytecode", 0700);
    }
    void TearDown() override {
        // Leaves the temporary directory before removing it, so later tests do not run in a
        // directory that no longer exists.
        if (chdir(oldDir) != 0) ADD_FAILURE() << "cannot return to " << oldDir;
        std::string command = "rm -rf " + dir;
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    static void Write(const char *path, const std::vector<uint8_t> &bytes) {
        FILE *f = fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Reads a small loose file through the engine. The file is closed only when the open
    // succeeded, which leaves the reader free for the real test.
    bool ReaderBuilt() {
        Write("probe.bin", {1, 2, 3});
        FileInfo info;
        bool ok = LoadFile("probe.bin", &info);
        if (ok) CloseFile();
        return ok;
    }
    std::string dir;
    char oldDir[4096];
};

// List 4 reads the global code file, while list 1 takes its file name from the current stage's
// folder in lower case: Zone2 becomes zone2.bin.
TEST_F(ScriptBytecodeFiles, GlobalAndStageFilesLoadByListAndFolder) {
    if (!ReaderBuilt()) GTEST_SKIP() << "file reader not built yet";
    Block inc;
    inc.Op(OP_INC, {Var(VAR_TEMPVALUE0)});
    inc.End();
    Program global;
    global.types.push_back(TypeScripts{inc, std::nullopt, std::nullopt});
    Write("bytecode/globalcode.bin", global.Bytes(0, 0));
    LoadByteCodeFile(4, 1);
    ASSERT_NE(objectScriptList[1].mainScript, resetCode);

    Program stage;
    stage.types.push_back(TypeScripts{inc, std::nullopt, std::nullopt});
    // The stage file has to be built after the global one is loaded, since its positions are
    // absolute and must start where the global code and tables ended.
    Write("bytecode/zone2.bin", stage.Bytes(scriptDataPos, jumpTableDataPos));
    activeStageList = 1;
    stageListPosition = 3;
    snprintf(rStageList[3].folder, sizeof(rStageList[3].folder), "Zone2");
    LoadByteCodeFile(1, 2);
    ASSERT_NE(objectScriptList[2].mainScript, resetCode);
    ProcessScript(objectScriptList[2].mainScript, objectScriptList[2].mainJumpTable, EVENT_MAIN);
    EXPECT_EQ(scriptEng.tempValue[0], 1);

    // A missing file and a list without entries change nothing.
    int32_t pos = scriptDataPos;
    snprintf(rStageList[3].folder, sizeof(rStageList[3].folder), "Nowhere");
    LoadByteCodeFile(1, 3);
    // The earlier call names a file that does not exist, while list 7 has no stage entries to take
    // a folder from. Both must leave the arrays and slot 3 as they were.
    LoadByteCodeFile(7, 3);
    EXPECT_EQ(scriptDataPos, pos);
    EXPECT_EQ(objectScriptList[3].mainScript, resetCode);
}

} // namespace
