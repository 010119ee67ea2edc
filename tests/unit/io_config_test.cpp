// LoadGameConfig: the tables it fills from loose files and from enciphered packs, string and list
// limits, and damaged files.
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "tests/support/io_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using iofix::Bytes;
using ConfigSource = iofix::GameConfigSource;

// Both members point into the engine's own tables, so a check through them sees whatever the
// latest load left there.
struct ListView {
    StageListEntry *entries;
    uint8_t *count;
};

// The order must match the indexes of ConfigSource::lists: 0 presentation, 1 zone, 2 special, 3
// bonus. ExpectLists pairs the two by index alone.
const ListView kLists[4] = {{pStageList, &noPresentationStages},
                            {rStageList, &noZoneStages},
                            {sStageList, &noSpecialStages},
                            {bStageList, &noBonusStages}};

void ExpectLists(const ConfigSource &source, const std::string &label) {
    // The zone list has a capacity of its own, while the other three share STAGELIST_SIZE.
    const size_t capacity[4] = {STAGELIST_SIZE, STAGELIST_REGULAR_SIZE, STAGELIST_SIZE, STAGELIST_SIZE};
    for (int l = 0; l < 4; ++l) {
        // Entries beyond the capacity are expected to be dropped from the end, so the first ones
        // keep their indexes.
        size_t kept = std::min(source.lists[l].size(), capacity[l]);
        EXPECT_EQ(size_t(*kLists[l].count), kept) << label << " list " << l;
        for (size_t i = 0; i < kept; ++i) {
            // A folder keeps at most 15 characters and an act id at most 3: "12345" is expected as
            // "123". Shorter strings compare whole.
            EXPECT_EQ(kLists[l].entries[i].folder, source.lists[l][i].folder.substr(0, 15))
                << label << " list " << l;
            EXPECT_EQ(kLists[l].entries[i].actID, source.lists[l][i].act.substr(0, 3))
                << label << " list " << l;
        }
    }
}

class IoConfig : public ::testing::Test {
  protected:
    // Only the counts go back to 0. Table entries and the title keep what an earlier test loaded,
    // so a check of those means something only after a load.
    void SetUp() override {
        iofix::ResetReader();
        numGlobalSFX = 0;
        NO_GLOBALVARIABLES = 0;
        noPresentationStages = noZoneStages = noSpecialStages = noBonusStages = 0;
    }
    void TearDown() override { iofix::ResetReader(); }

    // Loads the configuration as a loose file in a temporary folder.
    void LoadLoose(const Bytes &file) {
        iofix::ChangeDir cd(dir.root());
        // The name is written in lower case because the reader lowers the requested path before it
        // opens a loose file. A second call in the same test replaces the file.
        dir.Write("data/game/gameconfig.bin", file);
        LoadGameConfig("Data/Game/GameConfig.bin");
    }

    iofix::TempDir dir;
};

TEST_F(IoConfig, FillsTitleVariablesSoundCountAndStageLists) {
    ConfigSource source;
    source.variables = {{"player.lives", {3, 0, 0, 0}},
                        {"minus.one", {0xFF, 0xFF, 0xFF, 0xFF}},
                        {"two.five.six", {0x00, 0x01, 0x00, 0x00}},
                        {"high", {0x78, 0x56, 0x34, 0x92}}};
    source.lists[3] = {{"Bonus", "", "BONUS", 0}}; // empty act id
    // The four value bytes are stored lowest first: 00 01 00 00 gives 256, and 78 56 34 92 gives
    // 0x92345678, which is negative as a signed value.
    const int32_t values[] = {3, -1, 256, int32_t(0x92345678u)};

    for (bool packed : {false, true}) {
        std::string label = packed ? "enciphered pack" : "loose";
        // The pack registered in one pass must not serve the next, and the sound count starts at 0
        // so that the 2 expected below comes from this load.
        iofix::ResetReader();
        numGlobalSFX = 0;
        if (packed) {
            // sound effects load in the middle of the file: the reader must come back to the same
            // byte of an enciphered entry, cipher included
            std::string pack = dir.Write(
                "game.pack", iofix::BuildPack({{"Data/Game/GameConfig.bin", source.Build(), true}}));
            ASSERT_TRUE(AddToCASKContainer(pack.c_str(), 0));
            LoadGameConfig("Data/Game/GameConfig.bin");
        } else {
            LoadLoose(source.Build());
        }
        EXPECT_STREQ(gameWindowText, "Test Game") << label;
        EXPECT_STREQ(gameDescriptionText, "A game made in a test.") << label;
        // Fatal on a mismatch, because the loop below indexes four variables.
        ASSERT_EQ(NO_GLOBALVARIABLES, 4) << label;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(globalVariableNames[i], source.variables[i].name) << label;
            EXPECT_EQ(globalVariables[i], values[i]) << label;
        }
        EXPECT_EQ(numGlobalSFX, 2) << label;
        ExpectLists(source, label);
        EXPECT_STREQ(bStageList[0].actID, "") << label;
        // The loader must close the configuration itself, also after the nested sound effect
        // loads.
        EXPECT_EQ(cFileHandle, nullptr) << label;
    }
}

TEST_F(IoConfig, ReloadRewritesVariablesAndLists) {
    ConfigSource source;
    LoadLoose(source.Build());
    // A value changed during play must give way to the one in the file, which is 1.
    globalVariables[0] = 77;
    ConfigSource second = source;
    second.lists[1] = {{"Zone9", "3", "ZONE 9", 0}};
    second.lists[0] = {}; // a count of 0 leaves the entries and makes the count 0
    LoadLoose(second.Build());
    EXPECT_EQ(globalVariables[0], 1);
    // No reset happens between the two loads, so 2 rather than 4 shows that the count starts
    // afresh instead of adding up.
    EXPECT_EQ(numGlobalSFX, 2);
    ExpectLists(second, "reload");
    // ExpectLists compares no entries for an empty list, so the entry left over from the first
    // load is checked here.
    EXPECT_STREQ(pStageList[0].folder, "Title");
}

TEST_F(IoConfig, OverlongFieldsAreCutAndLaterSectionsStayInStep) {
    ConfigSource source;
    source.title = std::string(200, 'T');
    source.description = std::string(255, 'D');
    // The second variable detects lost bytes: if only 31 of the 40 name characters were consumed,
    // the other 9 would be read as the value and "after" would not come out as 10.
    source.variables = {{std::string(40, 'v'), {9, 0, 0, 0}}, {"after", {10, 0, 0, 0}}};
    source.sfxNames = {std::string(60, 's')};
    source.sfxPaths = {std::string(70, 'p')};
    source.lists[0].clear();
    for (int i = 0; i < 70; ++i) source.lists[0].push_back({"Folder" + std::to_string(i), "1", "N", 0});
    source.lists[1] = {{std::string(30, 'f'), "12345", "NAME", 1}};
    for (int i = 0; i < 200; ++i) source.lists[2].push_back({"S" + std::to_string(i), "2", "", 0});
    // This list lies behind all the overlong fields, so it matches only if each of them was
    // consumed to its full length.
    source.lists[3] = {{"LastOne", "9", "LAST", 0}};
    LoadLoose(source.Build());

    EXPECT_EQ(std::string(gameWindowText), std::string(31, 'T'));
    EXPECT_EQ(std::string(gameDescriptionText), std::string(255, 'D'));
    ASSERT_EQ(NO_GLOBALVARIABLES, 2);
    EXPECT_EQ(std::string(globalVariableNames[0]), std::string(31, 'v'));
    EXPECT_EQ(globalVariables[1], 10);
    EXPECT_EQ(numGlobalSFX, 1);
    ExpectLists(source, "overlong"); // 70 presentation stages keep 64, 200 special keep 64
}

// The count byte's largest value fills 255 globals; a further one is refused instead of wrapping the
// one-byte count back to 0, which would hide every global from the name lookups.
TEST_F(IoConfig, TheFullestVariableSectionKeepsEveryGlobal) {
    ConfigSource source;
    // The default variables must go, so that v0 takes index 0 and the section holds exactly 255.
    source.variables.clear();
    for (int i = 0; i < 255; ++i)
        source.variables.push_back({"v" + std::to_string(i), {uint8_t(i), 1, 0, 0}});
    LoadLoose(source.Build());
    ASSERT_EQ(NO_GLOBALVARIABLES, 255);
    // The bytes {i, 1, 0, 0} make each value 256 + i. None is 0, so a found variable cannot be
    // mistaken for the 0 that an unknown name gives.
    EXPECT_EQ(GetGlobalVariableByName("v254"), 254 + 256);

    AddGlobalVariable("extra", 7);
    EXPECT_EQ(NO_GLOBALVARIABLES, 255);
    EXPECT_EQ(GetGlobalVariableByName("v0"), 256);
    EXPECT_EQ(GetGlobalVariableByName("extra"), 0);
}

TEST_F(IoConfig, MissingOrDamagedFilesAreSafe) {
    ConfigSource source;
    LoadLoose(source.Build());
    // A copy, since gameWindowText is the live buffer that a load writes to.
    const std::string title = gameWindowText;

    // a missing file changes nothing
    {
        iofix::ChangeDir cd(dir.root());
        LoadGameConfig("Data/Game/Missing.bin");
    }
    EXPECT_EQ(gameWindowText, title);
    ExpectLists(source, "missing");

    // every cut of the file loads without reading outside a table, counts within their lists
    Bytes full = source.Build();
    Bytes big;
    {
        ConfigSource huge;
        huge.lists[1].clear();
        // 255 is the largest number a one-byte count can hold.
        for (int i = 0; i < 255; ++i) huge.lists[1].push_back({"Z", "1", "Z", 0});
        big = huge.Build();
    }
    for (const Bytes *file : {&full, &big}) {
        // The first cut is an empty file. Steps of 7 bytes then let the file end at varying points
        // within strings, counts and values.
        for (size_t cut = 0; cut < file->size(); cut += 7) {
            LoadLoose(Bytes(file->begin(), file->begin() + cut));
            ASSERT_LE(noPresentationStages, STAGELIST_SIZE) << cut;
            ASSERT_LE(noZoneStages, STAGELIST_REGULAR_SIZE) << cut;
            ASSERT_LE(noSpecialStages, STAGELIST_SIZE) << cut;
            ASSERT_LE(noBonusStages, STAGELIST_SIZE) << cut;
            ASSERT_LT(strlen(gameWindowText), sizeof(gameWindowText)) << cut;
            // The file must be closed even when it ends in the middle of a section.
            ASSERT_EQ(cFileHandle, nullptr) << cut;
        }
    }
}

} // namespace
