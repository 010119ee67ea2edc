// Chunk mappings and collision masks: record decoding, mask expansion into the four lookup masks, and
// the two loaders reading from stage files.
#include "engine/io/io.h"
#include "engine/stage/stage.h"
#include "engine/stage/stage_internal.h"
#include "tests/support/fixture_files.h"
#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using stagefix::EMPTY_COLUMN;
using stagefix::TileShape;

// The floor and roof masks are indexed by column and hold rows; the two wall masks are indexed by
// row and hold columns. 64 in floor and lWall, and -64 in roof and rWall, mean that nothing is
// solid there.
struct MaskCase {
    const char *name;
    TileShape shape;
    // Expected masks; rows and columns listed as 16 values each.
    std::array<int, 16> floor, roof, lWall, rWall;
};

std::array<int, 16> Repeat(int value) {
    std::array<int, 16> a;
    a.fill(value);
    return a;
}

// first in entries 0 to at - 1, second from at on.
std::array<int, 16> Split(int at, int first, int second) {
    // Split(8, 64, 0) gives 64 for rows 0 to 7 and 0 for rows 8 to 15, the left wall mask of a
    // floor at row 8.
    std::array<int, 16> a;
    for (int i = 0; i < 16; ++i) a[size_t(i)] = i < at ? first : second;
    return a;
}

// Angles and flags keep the defaults of TileShape, since the profile cases compare the masks only.
TileShape Shape(bool roof, std::array<int, 16> heights) {
    TileShape shape;
    shape.roof = roof;
    shape.heights = heights;
    return shape;
}

// The floor mask holds the first solid row of a column and the roof mask the last. The wall masks
// do the same for the columns of a row: on the rising floor, row 12 is solid from column 3 to 15.
TEST(StageMasks, ExpandsHeightProfilesIntoFourMasks) {
    std::array<int, 16> rising;     // heights 15 down to 0: a 45-degree floor rising to the right
    std::array<int, 16> risingRows; // the floor reaches row y first at column 15 - y
    for (int i = 0; i < 16; ++i) {
        rising[size_t(i)] = 15 - i;
        risingRows[size_t(i)] = 15 - i;
    }
    std::array<int, 16> gap = Repeat(4); // floor at row 4 with column 3 not solid
    gap[3] = EMPTY_COLUMN;
    // The gap shows in the floor and roof masks only. Rows 4 to 15 still have walls 0 and 15,
    // because the wall masks record just the outermost solid columns.
    std::array<int, 16> gapFloor = Repeat(4);
    gapFloor[3] = 64;
    std::array<int, 16> gapRoof = Repeat(15);
    gapRoof[3] = -64;
    // The ceiling covers rows 0 to 9 in columns 0 to 7, so those ten rows have walls 0 and 7 and
    // the last six are empty.
    std::array<int, 16> leftHalfRoof = Repeat(EMPTY_COLUMN); // ceiling reaching row 9 in columns 0-7
    for (int i = 0; i < 8; ++i) leftHalfRoof[size_t(i)] = 9;

    const MaskCase cases[] = {
        {"flat-floor-at-0-fills-the-tile", Shape(false, Repeat(0)), Repeat(0), Repeat(15), Repeat(0),
         Repeat(15)},
        {"floor-at-8-leaves-upper-rows-empty", Shape(false, Repeat(8)), Repeat(8), Repeat(15),
         Split(8, 64, 0), Split(8, -64, 15)},
        {"clear-solid-bit-empties-the-column-whatever-its-height", Shape(false, gap), gapFloor, gapRoof,
         Split(4, 64, 0), Split(4, -64, 15)},
        {"roof-at-7-fills-rows-0-to-7", Shape(true, Repeat(7)), Repeat(0), Repeat(7), Split(8, 0, 64),
         Split(8, 15, -64)},
        {"rising-floor-walls-follow-the-diagonal", Shape(false, rising), rising, Repeat(15), risingRows,
         Repeat(15)},
        {"half-ceiling-walls-end-at-column-7",
         Shape(true, leftHalfRoof),
         {0, 0, 0, 0, 0, 0, 0, 0, 64, 64, 64, 64, 64, 64, 64, 64},
         {9, 9, 9, 9, 9, 9, 9, 9, -64, -64, -64, -64, -64, -64, -64, -64},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 64, 64, 64, 64, 64},
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, -64, -64, -64, -64, -64, -64}},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases expand into the same tile, so the empty marks must be written too; otherwise
        // values of the previous case would remain.
        CollisionMasks &masks = tileCollisions[1];
        std::array<uint8_t, 15> record = stagefix::MaskRecord(c.shape);
        ExpandCollisionMask(&masks, 700, record.data());
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(masks.floorMasks[700 * 16 + i], c.floor[size_t(i)]);
            EXPECT_EQ(masks.roofMasks[700 * 16 + i], c.roof[size_t(i)]);
            EXPECT_EQ(masks.lWallMasks[700 * 16 + i], c.lWall[size_t(i)]);
            EXPECT_EQ(masks.rWallMasks[700 * 16 + i], c.rWall[size_t(i)]);
        }
    }
}

TEST(StageMasks, DecodesAnglesFlagsAndNibbleOrder) {
    // Type byte 0x07: floor type, flags 7; angles little-endian; heights high nibble first; the
    // first solid-column byte covers columns 8-15 (here only column 8), the second columns 0-7.
    const uint8_t record[15] = {0x07, 0x11, 0x22, 0x33, 0x44, 0x12, 0x34, 0x56,
                                0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x81};
    // Plane 0 and tile 3 are used, so the results start at entry 48 of each mask.
    ExpandCollisionMask(&tileCollisions[0], 3, record);
    EXPECT_EQ(tileCollisions[0].flags[3], 7);
    EXPECT_EQ(tileCollisions[0].angles[3], 0x44332211u);
    // The height nibbles count 1 to 15 and then 0, so column c has height c + 1. The solid bits
    // leave columns 0 and 7 (0x81) and column 8 (0x01), where the lowest bit is the lowest column,
    // giving 1, 8 and 9.
    const int expectedFloor[16] = {1, 64, 64, 64, 64, 64, 64, 8, 9, 64, 64, 64, 64, 64, 64, 64};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(tileCollisions[0].floorMasks[3 * 16 + c], expectedFloor[c]) << "column " << c;

    // Tiles outside the table are ignored.
    CollisionMasks before;
    std::memcpy(&before, &tileCollisions[0], sizeof before);
    // COLLISION_TILE_COUNT is the first index past the table, and the comparison covers the whole
    // structure, so a write to any mask, flag or angle would be noticed.
    ExpandCollisionMask(&tileCollisions[0], COLLISION_TILE_COUNT, record);
    ExpandCollisionMask(&tileCollisions[0], -1, record);
    EXPECT_EQ(std::memcmp(&before, &tileCollisions[0], sizeof before), 0);
}

// Loose stage files under Data/Stages/<folder>/ for list 1, entry 0.
class StageFiles : public ::testing::Test {
  protected:
    // Clears the list and selects its first entry, so the loaders look in the folder that Write
    // below uses.
    void SetUp() override {
        std::memset(rStageList, 0, sizeof rStageList);
        std::strcpy(rStageList[0].folder, "TileZone");
        std::strcpy(rStageList[0].actID, "1");
        activeStageList = 1;
        stageListPosition = 0;
    }
    void Write(const std::string &name, const fixture::ByteVector &bytes) {
        files.Write("Data/Stages/TileZone/" + name, bytes);
    }
    fixture::LooseFiles files;
};

// In the first byte, bits 0 and 1 are the top of the tile number, bits 2 and 3 the flip and bits 4
// and 5 the plane. 0x1D with 0x23 gives tile 0x123, flip 3, plane 1. The third byte holds one
// solidity per nibble, the high one for collision plane 0.
TEST_F(StageFiles, MappingsDecodeEveryField) {
    fixture::Bytes bytes;
    bytes.U8(0x1D).U8(0x23).U8(0xA5); // slot 0: tile 0x123, flip 3, plane 1, solidity 10 and 5
    bytes.U8(0x03).U8(0xFF).U8(0x30); // slot 1: tile 1023, no flip, plane 0, solidity 3 and 0
    // Slots 0, 1 and the last are written by hand, so the filler covers CHUNKTILE_COUNT - 3
    // records.
    bytes.Fill(size_t(CHUNKTILE_COUNT - 3) * 3, 0);
    bytes.U8(0x21).U8(0x02).U8(0x12); // the last slot
    Write("128x128Tiles.bin", bytes.data());
    // The stale 77 must be overwritten by the zero record of slot 5.
    tile128x128.tileIndex[5] = 77;

    Load128x128Mappings();
    struct Expect {
        int slot, tile, flip, plane, solid0, solid1;
    };
    const Expect expected[] = {{0, 0x123, 3, 1, 10, 5},
                               {1, 1023, 0, 0, 3, 0},
                               {5, 0, 0, 0, 0, 0},
                               {CHUNKTILE_COUNT - 1, 0x102, 0, 2, 1, 2}};
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.slot);
        EXPECT_EQ(tile128x128.tileIndex[e.slot], e.tile);
        // A tile takes 256 bytes of graphics, so tile 0x123 (291) starts at 74496.
        EXPECT_EQ(tile128x128.tileGfxOffset[e.slot], e.tile * 256);
        EXPECT_EQ(tile128x128.tileFlip[e.slot], e.flip);
        EXPECT_EQ(tile128x128.tilePlane[e.slot], e.plane);
        EXPECT_EQ(tile128x128.collisionFlags[0][e.slot], e.solid0);
        EXPECT_EQ(tile128x128.collisionFlags[1][e.slot], e.solid1);
    }
}

TEST_F(StageFiles, MasksReadBothPlanesOfATileBeforeTheNext) {
    fixture::Bytes bytes;
    for (int tile = 0; tile < COLLISION_TILE_COUNT; ++tile) {
        for (int plane = 0; plane < 2; ++plane) {
            // Floor heights differ between the two planes and between neighbouring tiles, so
            // reading the records in another order gives wrong rows. Tile 517 has its floor at 5
            // on plane 0 and at 6 on plane 1.
            TileShape shape = stagefix::FloorShape((tile + plane) % 16, tile & 0xFF);
            shape.flags = uint8_t(plane ? 9 : 4);
            std::array<uint8_t, 15> record = stagefix::MaskRecord(shape);
            bytes.Append(fixture::ByteVector(record.begin(), record.end()));
        }
    }
    Write("CollisionMasks.bin", bytes.data());

    LoadStageCollisions();
    for (int tile : {0, 1, 517, COLLISION_TILE_COUNT - 1}) {
        SCOPED_TRACE(tile);
        for (int plane = 0; plane < 2; ++plane) {
            EXPECT_EQ(tileCollisions[plane].floorMasks[tile * 16 + 5], (tile + plane) % 16);
            EXPECT_EQ(tileCollisions[plane].flags[tile], plane ? 9 : 4);
            // The second argument of FloorShape comes back in the lowest byte of the angles; for
            // tile 517 it is 5.
            EXPECT_EQ(tileCollisions[plane].angles[tile] & 0xFF, uint32_t(tile & 0xFF));
        }
    }
}

// Neither file exists, and unlike the background loader these two reset nothing that is checked
// here: the earlier tile number and mask entry stay.
TEST_F(StageFiles, MissingFilesLeaveThePreviousContents) {
    tile128x128.tileIndex[40] = 321;
    tileCollisions[1].floorMasks[9] = 5;
    Load128x128Mappings();
    LoadStageCollisions();
    EXPECT_EQ(tile128x128.tileIndex[40], 321);
    EXPECT_EQ(tileCollisions[1].floorMasks[9], 5);
}

} // namespace
