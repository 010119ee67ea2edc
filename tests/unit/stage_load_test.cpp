// Stage loading: list selection and folder tracking, stage and act file paths, and the whole load
// sequence over a stage made of fixture files, including what a second act of the same folder keeps.
#include "engine/audio/audio.h"
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// Zeroes the whole entry first, so its other fields and the tail of a longer earlier name do not
// survive. Both strings must fit their arrays with the terminator, since strcpy does not check.
void SetEntry(StageListEntry *list, int index, const char *folder, const char *actID) {
    std::memset(&list[index], 0, sizeof list[index]);
    std::strcpy(list[index].folder, folder);
    std::strcpy(list[index].actID, actID);
}

// The call returns true only when the selected folder is already the current one, ignoring case.
// False covers two outcomes: a new folder, whose name is stored, or a selection outside the lists,
// which leaves the name as it was.
TEST(StageLoad, CheckCurrentStageFolderPicksTheActiveList) {
    SetEntry(pStageList, 1, "Pres", "1");
    SetEntry(rStageList, 1, "Regular", "1");
    SetEntry(bStageList, 1, "Bonus", "1");
    SetEntry(sStageList, 1, "Special", "1");
    struct Case {
        const char *name;
        int list, index;
        const char *loaded; // currentStageFolder before the call
        bool same;
        const char *after;
    };
    const Case cases[] = {
        {"list-0-presentation", 0, 1, "", false, "Pres"},
        {"list-1-regular", 1, 1, "", false, "Regular"},
        {"list-2-bonus", 2, 1, "", false, "Bonus"},
        {"list-3-special", 3, 1, "", false, "Special"},
        {"same-folder-in-other-case", 1, 1, "REGULAR", true, "REGULAR"},
        {"list-4-selects-nothing", 4, 1, "Old", false, "Old"},
        {"index-past-the-list-selects-nothing", 0, STAGELIST_SIZE, "Old", false, "Old"},
        {"negative-index-selects-nothing", 1, -1, "Old", false, "Old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        activeStageList = uint8_t(c.list);
        // Presets the name for each case because the call stores it: a second call with the same
        // entry would find the folder current and return true.
        std::strcpy(currentStageFolder, c.loaded);
        EXPECT_EQ(CheckCurrentStageFolder(c.index), c.same);
        EXPECT_STREQ(currentStageFolder, c.after);
    }
    ResetCurrentStageFolder();
    EXPECT_STREQ(currentStageFolder, "");
}

// The file name is Act, the act ID and the given suffix, so an empty ID opens Act.bin. Each file
// holds a different byte, which tells which one was opened.
TEST(StageLoad, ActFilesAreNamedByTheActID) {
    fixture::LooseFiles files;
    files.Write("Data/Stages/ActZone/Act2.bin", fixture::ByteVector{1});
    files.Write("Data/Stages/ActZone/Act.bin", fixture::ByteVector{2});
    files.Write("Data/Stages/ActZone/Actx1.bin", fixture::ByteVector{3});
    SetEntry(rStageList, 0, "ActZone", "2");
    SetEntry(rStageList, 1, "ActZone", "");
    SetEntry(rStageList, 2, "ActZone", "x1");
    activeStageList = 1;
    struct Case {
        int index;
        int firstByte;
        int actNumber;
    };
    // The act number is taken from a numeric ID; both the empty ID and x1 give 0.
    for (const Case &c : {Case{0, 1, 2}, Case{1, 2, 0}, Case{2, 3, 0}}) {
        SCOPED_TRACE(c.index);
        // A stale 77 shows that the two zeros are written and not left over.
        actNumber = 77;
        FileInfo info;
        ASSERT_TRUE(LoadActFile(".bin", c.index, &info));
        uint8_t byte = 0;
        FileRead(&byte, 1);
        CloseFile();
        EXPECT_EQ(byte, c.firstByte);
        EXPECT_EQ(actNumber, c.actNumber);
    }

    FileInfo info;
    files.Write("Data/Stages/ActZone/Backgrounds.bin", fixture::ByteVector{4});
    ASSERT_TRUE(LoadStageFile("Backgrounds.bin", 0, &info));
    CloseFile();
    EXPECT_FALSE(LoadStageFile("Missing.bin", 0, &info));
    actNumber = 5;
    // With a list number that selects nothing the call fails and the act number keeps its 5.
    activeStageList = 9;
    EXPECT_FALSE(LoadActFile(".bin", 0, &info));
    EXPECT_EQ(actNumber, 5);
}

// A stage made of fixture files: folder "Zone" with acts 1 and 2, the game configuration's global
// objects, and a folder "Other" without any files.
class StageFixture : public ::testing::Test {
  protected:
    // The three entries cover a first act, a second act whose folder differs only in case and so
    // counts as the same folder, and a folder without files.
    void SetUp() override {
        stagefix::PrepareTables();
        SetEntry(rStageList, 0, "Zone", "1");
        SetEntry(rStageList, 1, "ZONE", "2");
        SetEntry(rStageList, 2, "Other", "1");
        activeStageList = 1;
        stageListPosition = 0;
        // An empty current folder makes the first LoadStageFiles of each test treat the stage as
        // new and load the folder's data.
        ResetCurrentStageFolder();
        useByteCode = 0;
        // Two global sounds occupy slots 0 and 1, so the stage's own sounds are expected from slot
        // 2 on.
        numGlobalSFX = 2;
        WriteStage(0);
    }
    // Both are process-wide globals, so they are put back to 0 for tests that run afterwards.
    void TearDown() override {
        useByteCode = 0;
        numGlobalSFX = 0;
    }

    // Writes the complete set of files for Zone. The flag is the first byte of StageConfig.bin and
    // decides whether the game configuration's objects are loaded as well. A test can call it
    // again with another flag to replace the files.
    void WriteStage(int globalObjectsFlag) {
        fixture::Bytes config;
        config.U8(uint32_t(globalObjectsFlag)).Fill(32 * 3, 0x40);
        // Both lists store a count, then all names, then all paths. The spaces in Jump Sfx and
        // Stage Obj are there to be dropped: the tests expect JumpSfx and StageObj.
        config.U8(2).Str("Jump Sfx").Str("Ring").Str("Stage/Jump.wav").Str("Stage/Ring.wav");
        config.U8(2).Str("Stage Obj").Str("Spring").Str("Scripts/StageObj.txt").Str("Scripts/Spring.txt");
        files.Write("Data/Stages/Zone/StageConfig.bin", config);

        fixture::Bytes game;
        game.Str("Title").Str("Description").Fill(96 * 3, 0x20);
        game.U8(3).Str("Player").Str("Ring").Str("Monitor").Str("a.txt").Str("b.txt").Str("c.txt");
        files.Write("Data/Game/GameConfig.bin", game);

        fixture::Bytes mappings;
        // Only the first slot carries data: tile 7 with solidity 1 on the first collision plane.
        // The loader expects three bytes for each of the CHUNKTILE_COUNT slots.
        mappings.U8(0x00).U8(0x07).U8(0x10).Fill(size_t(CHUNKTILE_COUNT - 1) * 3, 0);
        files.Write("Data/Stages/Zone/128x128Tiles.bin", mappings);

        fixture::Bytes masks;
        // Records come in pairs, both planes of a tile before the next tile. Tile 7 gets a floor
        // at row 6 and the others at row 0, which makes it recognisable.
        for (int tile = 0; tile < COLLISION_TILE_COUNT; ++tile) {
            for (int plane = 0; plane < 2; ++plane) {
                std::array<uint8_t, 15> record =
                    stagefix::MaskRecord(stagefix::FloorShape(tile == 7 ? 6 : 0));
                masks.Append(fixture::ByteVector(record.begin(), record.end()));
            }
        }
        files.Write("Data/Stages/Zone/CollisionMasks.bin", masks);

        fixture::Bytes backgrounds;
        // One layer and no parallax entries: 1 x 1 chunk, kind 1, relative speed 0x100, constant
        // speed 0, an empty scroll stream and chunk 42.
        backgrounds.U8(1).U8(0).U8(0).U8(1).U8(0).U8(1).U8(0).U8(1).U16(0x100).U8(0).U8(0xFF).U8(0xFF).U16(
            42);
        files.Write("Data/Stages/Zone/Backgrounds.bin", backgrounds);

        // Act 1 has two objects and act 2 only one, so loading act 2 second shows whether entity
        // 33 was emptied.
        files.Write("Data/Stages/Zone/Act1.bin", Act("ZONE-ONE", 2));
        files.Write("Data/Stages/Zone/Act2.bin", Act("ZONE-TWO", 1));
    }

    // An act of one chunk with `objects` objects of types 10, 11, ...
    static fixture::Bytes Act(const std::string &title, int objects) {
        fixture::Bytes b;
        b.Str(title).U8(0).U8(9).U8(9).U8(9).U8(1).U8(1).U8(0).U8(1).U8(0).U16(0);
        // Object k stands at x 100 + k, y 64 in 16.16 fixed point, so the second one has type 11
        // and x 101 << 16.
        b.U16(uint32_t(objects));
        for (int k = 0; k < objects; ++k)
            b.U16(0).U8(uint32_t(10 + k)).U8(0).U32(uint32_t(100 + k) << 16).U32(64u << 16);
        return b;
    }

    fixture::LooseFiles files;
};

TEST_F(StageFixture, AStageOfFixtureFilesLoads) {
    // Entity 500 lies beyond the placed objects. Its preset values must be replaced by the
    // defaults: type 0, draw order 3 and scale 512.
    objectEntityList[500].type = 9;
    objectEntityList[500].drawOrder = 0;
    LoadStageFiles();

    EXPECT_STREQ(currentStageFolder, "Zone");
    EXPECT_EQ(actNumber, 1);
    EXPECT_STREQ(titleCardText, "ZONE-ONE");
    // The dash of ZONE-ONE is at index 4.
    EXPECT_EQ(titleCardWord2, 5);
    EXPECT_EQ(tile128x128.tileIndex[0], 7);
    EXPECT_EQ(tile128x128.collisionFlags[0][0], 1);
    // Each tile has 16 entries, so tile 7 starts at entry 112.
    EXPECT_EQ(tileCollisions[1].floorMasks[7 * 16], 6);
    EXPECT_EQ(stageLayouts[1].layerKind, 1);
    EXPECT_EQ(stageLayouts[1].chunkMap[0], 42);
    EXPECT_EQ(stageLayouts[0].layerKind, LAYER_HSCROLL);
    EXPECT_EQ(curXBoundary2, 128);
    EXPECT_STREQ(sfxNames[2], "JumpSfx");
    EXPECT_STREQ(sfxNames[3], "Ring");
    EXPECT_EQ(numStageSFX, 2);
    EXPECT_STREQ(typeNames[1], "StageObj");
    EXPECT_STREQ(typeNames[2], "Spring");

    EXPECT_EQ(objectEntityList[32].type, 10);
    EXPECT_EQ(objectEntityList[33].type, 11);
    EXPECT_EQ(objectEntityList[33].xPos, 101 << 16);
    EXPECT_EQ(objectEntityList[500].type, 0);
    EXPECT_EQ(objectEntityList[500].drawOrder, 3);
    EXPECT_EQ(objectEntityList[500].scale, 512);
}

// Global objects take types 1 to 3 when the flag is set. With byte code the stage's objects follow
// at 4 and 5; without it they are named from 1 again, replacing Player and Ring and leaving
// Monitor at 3. Type 0 stays BlankObject.
TEST_F(StageFixture, GlobalObjectsTakeTheFirstTypes) {
    struct Case {
        const char *name;
        int flag;
        uint8_t byteCode;
        const char *names[6]; // types 0-5
    };
    const Case cases[] = {
        {"flag-0-stage-objects-from-type-1", 0, 0, {"BlankObject", "StageObj", "Spring", "", "", ""}},
        {"flag-1-without-packs-stage-names-overwrite-from-1",
         1,
         0,
         {"BlankObject", "StageObj", "Spring", "Monitor", "", ""}},
        {"flag-1-with-bytecode-stage-objects-follow",
         1,
         1,
         {"BlankObject", "Player", "Ring", "Monitor", "StageObj", "Spring"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteStage(c.flag);
        useByteCode = c.byteCode;
        // Without this the second and third case would count as the same folder and keep the type
        // names of the first.
        ResetCurrentStageFolder();
        LoadStageFiles();
        for (int type = 0; type < 6; ++type) EXPECT_STREQ(typeNames[type], c.names[type]) << "type " << type;
        // The stage configuration was read in step after the nested loads.
        EXPECT_STREQ(sfxNames[3], "Ring");
    }
}

TEST_F(StageFixture, NextActOfTheSameFolderKeepsFolderData) {
    LoadStageFiles();
    // Four marks, one for each kind of folder data. After the next load each mark tells whether
    // its data was kept or read again.
    std::strcpy(typeNames[100], "Marker");
    tileCollisions[1].floorMasks[7 * 16] = 3;
    stageLayouts[1].chunkMap[0] = 1234;
    tile128x128.tileIndex[0] = 99;

    stageListPosition = 1;
    LoadStageFiles();
    EXPECT_EQ(actNumber, 2);
    EXPECT_STREQ(titleCardText, "ZONE-TWO");
    EXPECT_STREQ(typeNames[100], "Marker");             // no script clear
    EXPECT_EQ(tileCollisions[1].floorMasks[7 * 16], 3); // masks kept
    EXPECT_EQ(stageLayouts[1].chunkMap[0], 1234);       // backgrounds kept
    EXPECT_EQ(tile128x128.tileIndex[0], 7);             // mappings renewed
    EXPECT_EQ(objectEntityList[32].type, 10);
    EXPECT_EQ(objectEntityList[33].type, 0); // entities cleared and refilled

    // Forgetting the folder turns the same act into a new stage, so the three marks that survived
    // are now overwritten.
    ResetCurrentStageFolder();
    LoadStageFiles();
    EXPECT_STREQ(typeNames[100], "");
    EXPECT_EQ(tileCollisions[1].floorMasks[7 * 16], 6);
    EXPECT_EQ(stageLayouts[1].chunkMap[0], 42);
}

// Loads Zone first so there is old data to get rid of. Every file of the second folder is missing,
// and the load still has to clear entities, layer kinds and type names.
TEST_F(StageFixture, AFolderWithoutFilesStillLoadsToTheEnd) {
    LoadStageFiles();
    stageListPosition = 2;
    objectEntityList[32].type = 10;
    LoadStageFiles();
    EXPECT_STREQ(currentStageFolder, "Other");
    EXPECT_EQ(objectEntityList[32].type, 0);
    EXPECT_EQ(stageLayouts[1].layerKind, 0);
    EXPECT_STREQ(typeNames[1], "");
}

} // namespace
