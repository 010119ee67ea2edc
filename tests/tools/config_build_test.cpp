// `quill config`: sources read back through the engine's own configuration loader (and the developer
// menu's list reader), and the mistakes a source can hold, with their lines and no output left.
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/config/config_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using quill::config::EncodeGameConfig;
using quill::config::ParseGameConfig;

// Creates the parent folders first, because an output stream does not make missing directories.
// Binary mode keeps every newline as given, so line numbers and bytes match the string. The
// temporary stream closes at the end of the statement, so the file is complete when the function
// returns.
void WriteText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// All rows share the textData buffer. A row is found by its start offset and cut by its stored
// length, so no terminator is needed.
std::string MenuRow(const TextMenu &menu, int row) {
    std::string text;
    for (int i = 0; i < menu.entrySize[row]; ++i) text += char(menu.textData[menu.entryStart[row] + i]);
    return text;
}

class ConfigBuild : public ::testing::Test {
  protected:
    // The engine keeps this state in globals that outlive a test, so an open file or old counts
    // from one test would otherwise reach the next. Only counts are cleared here; names, palette
    // and stage entries stay until a load replaces them.
    void SetUp() override {
        CloseFile();
        numGlobalSFX = 0;
        NO_GLOBALVARIABLES = 0;
        noPresentationStages = noZoneStages = noSpecialStages = noBonusStages = 0;
    }

    // Builds the source and loads the result as the engine does at start-up.
    void BuildAndLoad(const std::string &source) {
        WriteText(fs::path(files.root()) / "game.json", source);
        quill::Diagnostics diag;
        auto config = ParseGameConfig("game.json", source, diag);
        // Stops before the dereference below when parsing gives no config. ASSERT returns from the
        // enclosing function, which is why this helper returns void.
        ASSERT_TRUE(config) << source;
        files.Write("Data/Game/GameConfig.bin", EncodeGameConfig(*config));
        LoadGameConfig("Data/Game/GameConfig.bin");
    }

    // GoogleTest builds a new fixture object for each test, so files written by one test belong to
    // that test's own instance.
    fixture::LooseFiles files;
};

TEST_F(ConfigBuild, SourcesLoadThroughTheEngine) {
    struct Expected {
        const char *title;
        const char *description;
        // Sparse: only the listed palette indices are compared. Listing 3 and 95 after a
        // three-colour source checks that the entries past the given ones load as black, up to the
        // last of the 96.
        std::map<int, PaletteEntry> colours;
        std::vector<std::pair<std::string, int32_t>> variables;
        std::vector<std::string> sfxNames;
        // The order is presentation, regular, special, bonus, and must match the two engine arrays
        // in the checking loop. A list left out is empty, so its count must be zero.
        std::array<std::vector<std::pair<std::string, std::string>>, 4> lists; // folder, act id
    };
    struct Case {
        const char *name;
        std::string source;
        Expected expected;
    };
    // The cases run in one test body without SetUp between them, so each load must replace what
    // the last one left: the empty source must clear the title "Pebble Run". In the first case
    // "Ring Get" loads as "RingGet", a variable without a value loads as 0, and 4294967295 reads
    // back as -1 because both have the same 32 bits.
    const Case cases[] = {
        {"every-section",
         R"({
           // the game
           "title": "Pebble Run", "description": "A small game.",
           "palette": ["#000000", "#ff8000", [1, 2, 3]],
           "objects": [{"name": "Player", "script": "Player.txt"}, "Ring"],
           "variables": [{"name": "player.lives", "value": 3}, "options.gameMode",
                         {"name": "minus.one", "value": -1}, {"name": "big", "value": 4294967295}],
           "sounds": [{"name": "Ring Get", "file": "Global/Ring.wav"}, {"name": "Jump", "file": "Global/Jump.wav"}],
           "players": ["Pebble", "Flint"],
           "stageLists": {
             "presentation": [{"folder": "Title", "act": ""}],
             "regular": [{"folder": "Zone1", "act": "1", "name": "ZONE 1-1", "highlighted": true},
                         {"folder": "Zone1", "act": "2"}],
             "special": [{"folder": "Special", "act": "x1"}]
           }
         })",
         {"Pebble Run",
          "A small game.",
          {{0, {0, 0, 0}}, {1, {255, 128, 0}}, {2, {1, 2, 3}}, {3, {0, 0, 0}}, {95, {0, 0, 0}}},
          {{"player.lives", 3}, {"options.gameMode", 0}, {"minus.one", -1}, {"big", -1}},
          {"RingGet", "Jump"},
          {{{{"Title", ""}}, {{"Zone1", "1"}, {"Zone1", "2"}}, {{"Special", "x1"}}, {}}}}},
        {"empty-source", "{}", {"", "", {{0, {0, 0, 0}}, {95, {0, 0, 0}}}, {}, {}, {}}},
        {"palette-file-beside-the-source",
         R"({"title": "T", "palette": "colours.hex"})",
         {"T", "", {{0, {16, 32, 48}}, {1, {255, 255, 255}}, {2, {0, 0, 0}}}, {}, {}, {}}},
    };
    // Three lines give two colours: 102030 becomes 16, 32, 48, the line starting with a semicolon
    // takes no entry, and the leading # is optional. Entry 2 is therefore expected to be black.
    WriteText(fs::path(files.root()) / "colours.hex", "102030\n; white next\n#ffffff\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuildAndLoad(c.source);
        const Expected &e = c.expected;
        EXPECT_STREQ(gameWindowText, e.title);
        EXPECT_STREQ(gameDescriptionText, e.description);
        for (const auto &[index, colour] : e.colours) {
            EXPECT_EQ(gfxPalette[index].r, colour.r) << "entry " << index;
            EXPECT_EQ(gfxPalette[index].g, colour.g) << "entry " << index;
            EXPECT_EQ(gfxPalette[index].b, colour.b) << "entry " << index;
        }
        // The sizes are asserted, not just expected, because the loop below indexes the engine's
        // arrays by the expected size.
        ASSERT_EQ(NO_GLOBALVARIABLES, e.variables.size());
        for (size_t i = 0; i < e.variables.size(); ++i) {
            EXPECT_STREQ(globalVariableNames[i], e.variables[i].first.c_str());
            EXPECT_EQ(globalVariables[i], e.variables[i].second) << e.variables[i].first;
        }
        ASSERT_EQ(numGlobalSFX, int32_t(e.sfxNames.size()));
        for (size_t i = 0; i < e.sfxNames.size(); ++i) EXPECT_STREQ(sfxNames[i], e.sfxNames[i].c_str());
        // Same order as Expected::lists, so one index picks the engine's array, its count and the
        // expected entries.
        const StageListEntry *lists[4] = {pStageList, rStageList, sStageList, bStageList};
        const uint8_t counts[4] = {noPresentationStages, noZoneStages, noSpecialStages, noBonusStages};
        for (int l = 0; l < 4; ++l) {
            ASSERT_EQ(counts[l], e.lists[size_t(l)].size()) << "list " << l;
            for (size_t i = 0; i < e.lists[size_t(l)].size(); ++i) {
                EXPECT_STREQ(lists[l][i].folder, e.lists[size_t(l)][i].first.c_str());
                EXPECT_STREQ(lists[l][i].actID, e.lists[size_t(l)][i].second.c_str());
            }
        }
    }
}

TEST_F(ConfigBuild, TheDeveloperMenuListsPlayersAndStageNames) {
    BuildAndLoad(R"({"players": ["Pebble", "Flint"],
                     "stageLists": {"regular": [{"folder": "Zone1", "name": "ZONE 1-1", "highlighted": true},
                                                {"folder": "Zone2"}]}})");
    TextMenu &menu = gameMenu[0];
    SetupTextMenu(&menu, 0);
    // The second argument picks the list: 0 gives the players, 2 the regular stages.
    LoadConfigListText(&menu, 0);
    ASSERT_EQ(menu.rowCount, 2);
    EXPECT_EQ(MenuRow(menu, 0), "Pebble");
    EXPECT_EQ(MenuRow(menu, 1), "Flint");

    // The menu is set up again before the second list. The row count must be 2 again, not 4, so
    // the player rows may not remain.
    SetupTextMenu(&menu, 0);
    LoadConfigListText(&menu, 2);
    ASSERT_EQ(menu.rowCount, 2);
    EXPECT_EQ(MenuRow(menu, 0), "ZONE 1-1");
    EXPECT_EQ(menu.entryHighlight[0], 1);
    EXPECT_EQ(MenuRow(menu, 1), "Zone2") << "a stage without a name shows its folder";
    EXPECT_EQ(menu.entryHighlight[1], 0);
    EXPECT_STREQ(rStageList[1].actID, "1") << "the act id defaults to 1";
}

TEST_F(ConfigBuild, MistakesAreReportedAtTheirLineAndWriteNothing) {
    struct Case {
        const char *name;
        std::string source;
        // Matched as a substring of the error output, so an entry may give only the start of a
        // message. The file and line prefix is part of the match.
        std::string expected;
    };
    // One character more than the 31 that both a variable name and a sound path may hold.
    const std::string longName(32, 'v');
    const Case cases[] = {
        {"not-json", "{\n  \"title\": \"x\",\n}", "game.json:3: not valid JSON"},
        {"unknown-key", "{\n  \"titel\": \"x\"\n}",
         "game.json:2: the game configuration: unknown key 'titel'"},
        {"title-past-the-window-text", "{\"title\":\n \"" + std::string(32, 't') + "\"}",
         "game.json:2: the title '" + std::string(32, 't') + "' is 32 characters long; its field holds 31"},
        {"object-name-past-15-without-spaces",
         "{\"objects\": [\n\"Ring\",\n {\"name\": \"Very Long Object Name\"}]}",
         "game.json:3: the object name 'Very Long Object Name' is too long"},
        {"object-twice-ignoring-case-and-spaces", "{\"objects\": [\"Blue Ring\",\n \"bluering\"]}",
         "game.json:2: the object 'bluering' is listed twice"},
        {"variable-name-past-31", "{\"variables\": [\n\"" + longName + "\"]}",
         "game.json:2: the variable's name '" + longName + "' is 32 characters long"},
        {"variable-value-not-32-bit", "{\"variables\": [{\"name\": \"a\",\n \"value\": 4294967296}]}",
         "game.json:2: a variable's value must be a whole number"},
        {"sound-path-past-31", "{\"sounds\": [{\"name\": \"A\",\n \"file\": \"" + longName + "\"}]}",
         "game.json:2: the sound's file"},
        {"sound-without-file", "{\"sounds\": [\n{\"name\": \"Jump\"}]}",
         "game.json:2: the sound's file is missing"},
        {"palette-past-96",
         "{\"palette\": [" +
             [] {
                 std::string s;
                 for (int i = 0; i < 97; ++i) s += std::string(i ? "," : "") + "\"#000000\"";
                 return s;
             }() +
             "]}",
         "game.json:1: the palette has 97 colours; it holds at most 96"},
        {"colour-malformed", "{\"palette\": [\n\"#12345\"]}",
         "game.json:2: a palette entry must be a colour"},
        {"folder-past-15",
         "{\"stageLists\": {\"bonus\": [\n{\"folder\": \"" + std::string(16, 'f') + "\"}]}}",
         "game.json:2: the stage's folder"},
        {"act-id-past-3", "{\"stageLists\": {\"regular\": [{\"folder\": \"Z\",\n \"act\": \"1234\"}]}}",
         "game.json:2: the act id '1234' is 4 characters long; its field holds 3"},
        {"unknown-list", "{\"stageLists\": {\n\"secret\": []}}",
         "game.json:2: 'stageLists': unknown key 'secret'"},
        {"too-many-special-stages",
         "{\"stageLists\": {\"special\": [" +
             [] {
                 std::string s;
                 for (int i = 0; i < 65; ++i) s += std::string(i ? "," : "") + "{\"folder\": \"S\"}";
                 return s;
             }() +
             "]}}",
         "game.json:1: the special list has 65 stages; it holds 64"},
        {"key-twice", "{\"title\": \"a\",\n\"title\": \"b\"}", "game.json:2: the key 'title' is given twice"},
    };
    fs::path dir = files.root();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir / "game.json", c.source);
        // The argument array needs writable characters, so the words live in named strings that
        // outlast the call. They are made afresh for each case.
        std::string game = "game.json", dash_o = "-o", out = "out/GameConfig.bin", command = "config";
        char *argv[] = {command.data(), game.data(), dash_o.data(), out.data()};
        ::testing::internal::CaptureStderr();
        // The array has no closing null pointer, so the count of 4 is its only bound. The first
        // element is the command's own word, not an argument.
        int status = quill::config::RunConfigCommand(4, argv);
        // Ends the capture before any check runs. GoogleTest allows one stderr capture at a time,
        // so nothing may leave the loop body between the two calls.
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.expected), std::string::npos) << "expected: " << c.expected << "\nseen: " << err;
        // Looks for the folder rather than the file, so even creating an empty output directory
        // counts as a failure. The cases share this directory, so a folder left by one case would
        // fail the later ones too.
        EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is written";
    }
}

} // namespace
