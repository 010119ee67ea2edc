// Act layouts and backgrounds: title card, grid, boundaries and placed objects; parallax tables,
// background layers and their run-length coded scroll indices; the resets.
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Points the stage selection at list 1, entry 3, folder LayerZone with act ID 2, so a test only
// has to write Act2.bin or Backgrounds.bin and call the loader. SetUp does not touch stageLayouts,
// the parallax tables or the boundaries: values left by an earlier test in the same process are
// still there.
class LayerFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(rStageList, 0, sizeof rStageList);
        std::strcpy(rStageList[3].folder, "LayerZone");
        std::strcpy(rStageList[3].actID, "2");
        activeStageList = 1;
        stageListPosition = 3;
        std::memset(objectEntityList, 0, sizeof objectEntityList);
    }
    // The folder must match the one SetUp puts in the list entry, otherwise the loaders find no
    // file and keep the old contents.
    void Write(const std::string &name, const fixture::Bytes &bytes) {
        files.Write("Data/Stages/LayerZone/" + name, bytes);
    }
    fixture::LooseFiles files;
};

// An act layout: title, layers 0 1 9 9, mid point 2, a width x height grid numbered row * 16 + column,
// then the object records.
fixture::Bytes ActLayout(const std::string &title, int width, int height, const fixture::Bytes &objects,
                         int objectCount) {
    fixture::Bytes b;
    b.Str(title).U8(0).U8(1).U8(9).U8(9).U8(2);
    // The 0xEE after each size is filler that must not be taken as a high byte: a width written as
    // 4 is expected back as 4, not 0xEE04.
    b.U8(uint32_t(width)).U8(0xEE).U8(uint32_t(height)).U8(0xEE);
    for (int y = 0; y < height; ++y) {
        // Chunk numbers identify their cell as long as the width stays within 16; row 1, column 2
        // gives 18.
        for (int x = 0; x < width; ++x) b.U16(uint32_t(y * 16 + x));
    }
    // The count is passed separately and not derived from the records, so the caller has to keep
    // the two in agreement.
    b.U16(uint32_t(objectCount)).Append(objects.data());
    return b;
}

TEST_F(LayerFiles, TitleCardSecondWordFollowsTheLastDash) {
    struct Case {
        const char *name;
        std::string title;
        std::string kept;
        int word2;
    };
    // word2 is the index after the last dash: in A-B-C the dashes sit at 1 and 3, which gives 4.
    // Without a dash in the kept text it is the kept length, 6 for QUARRY and 23 for the long
    // title, whose dash at index 26 falls in the part that is cut.
    const Case cases[] = {
        {"dash-at-5-starts-word-2-at-6", "GREEN-HILL", "GREEN-HILL", 6},
        {"no-dash-points-past-the-text", "QUARRY", "QUARRY", 6},
        {"last-dash-wins", "A-B-C", "A-B-C", 4},
        {"longer-than-23-is-cut", "ABCDEFGHIJKLMNOPQRSTUVWXYZ-END", "ABCDEFGHIJKLMNOPQRSTUVW", 23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write("Act2.bin", ActLayout(c.title, 1, 1, {}, 0));
        LoadActLayout();
        EXPECT_STREQ(titleCardText, c.kept.c_str());
        EXPECT_EQ(titleCardWord2, c.word2);
        // The characters past the buffer were consumed: the rest of the file is still in step.
        EXPECT_EQ(tLayerMidPoint, 2);
        // The mid point above is the sharper check of the two: one byte early it would read 9, one
        // byte late the width 1. This entry would still be 9 when late by one, but 1 when early by
        // one.
        EXPECT_EQ(activeTileLayers[2], 9);
    }
}

TEST_F(LayerFiles, GridBoundariesAndWaterLevelComeFromTheSize) {
    // chunkMap has a fixed stride of 256 per row whatever the layout's width, so row 5, column 5
    // is entry 1285.
    stageLayouts[0].chunkMap[5 * 256 + 5] = 99; // outside the new grid: cleared
    Write("Act2.bin", ActLayout("ZONE", 4, 2, {}, 0));
    // Stale values make the zeros expected below prove that the load wrote them.
    curXBoundary1 = newYBoundary1 = 77;
    LoadActLayout();

    EXPECT_EQ(actNumber, 2);
    EXPECT_EQ(stageLayouts[0].widthInChunks, 4);
    EXPECT_EQ(stageLayouts[0].heightInChunks, 2);
    EXPECT_EQ(stageLayouts[0].layerKind, LAYER_HSCROLL);
    EXPECT_EQ(stageLayouts[0].chunkMap[0 * 256 + 3], 3);
    // Row 1 is found at 256, not at the width 4, although the file stores the rows packed one
    // after the other.
    EXPECT_EQ(stageLayouts[0].chunkMap[1 * 256 + 2], 18);
    EXPECT_EQ(stageLayouts[0].chunkMap[5 * 256 + 5], 0);
    EXPECT_EQ(curXBoundary1, 0);
    EXPECT_EQ(newYBoundary1, 0);
    // A chunk is 128 pixels wide and high, so 4 x 2 chunks give the far edges 512 and 256.
    EXPECT_EQ(curXBoundary2, 512);
    EXPECT_EQ(newXBoundary2, 512);
    EXPECT_EQ(curYBoundary2, 256);
    EXPECT_EQ(newYBoundary2, 256);
    // The water level starts one chunk below the bottom edge: 256 + 128.
    EXPECT_EQ(waterLevel, 384);
}

TEST_F(LayerFiles, ObjectRecordsFillOnlyTheFieldsTheirBitsName) {
    fixture::Bytes objects;
    // Attribute bits 0: twelve bytes, everything else keeps its default.
    objects.U16(0).U8(5).U8(6).U32(0x00100000).U32(0xFFF00000);
    // 0x4001: state and values[3].
    objects.U16(0x4001).U8(7).U8(8).U32(0x10000).U32(0x20000).U32(0xFFFFFFFE).U32(1234);
    // Every field, in bit order.
    objects.U16(0x7FFF).U8(9).U8(10).U32(0).U32(0);
    // Bits 0 to 10 select these eleven fields. Their widths are mixed: state, scale, rotation and
    // animation speed take four bytes, the others one, so a wrong width would shift each field
    // after it.
    objects.U32(11).U8(1).U32(256).U32(300).U8(5).U8(2).U8(128).U8(4).U32(120).U8(2).U8(3);
    // Bits 11 to 14 select the four values, which is why 0x4001 above means state (bit 0) and
    // values[3] (bit 14).
    objects.U32(21).U32(22).U32(23).U32(24);
    Write("Act2.bin", ActLayout("OBJ", 1, 1, objects, 3));
    // The first record has no scale bit, so its entity must still show this 512 after the load.
    for (int i = 0; i < ENTITY_COUNT; ++i) objectEntityList[i].scale = 512;
    // Marks the slot just before the first placed object, which goes to entity 32.
    objectEntityList[31].type = 44;

    LoadActLayout();
    const Entity &plain = objectEntityList[32];
    EXPECT_EQ(plain.type, 5);
    EXPECT_EQ(plain.propertyValue, 6);
    EXPECT_EQ(plain.xPos, 0x00100000);
    // Positions are signed 16.16 fixed point; 0xFFF00000 is -16 pixels.
    EXPECT_EQ(plain.yPos, int32_t(0xFFF00000));
    EXPECT_EQ(plain.state, 0);
    EXPECT_EQ(plain.scale, 512);

    const Entity &two = objectEntityList[33];
    EXPECT_EQ(two.type, 7);
    EXPECT_EQ(two.state, -2);
    EXPECT_EQ(two.values[3], 1234);
    // The skipped values keep the zero from SetUp, so 1234 was not stored from values[0] onwards.
    EXPECT_EQ(two.values[0], 0);
    EXPECT_EQ(two.direction, 0);

    const Entity &all = objectEntityList[34];
    EXPECT_EQ(all.state, 11);
    EXPECT_EQ(all.direction, 1);
    EXPECT_EQ(all.scale, 256);
    EXPECT_EQ(all.rotation, 300);
    EXPECT_EQ(all.drawOrder, 5);
    EXPECT_EQ(all.priority, 2);
    EXPECT_EQ(all.alpha, 128);
    EXPECT_EQ(all.animation, 4);
    EXPECT_EQ(all.animationSpeed, 120);
    EXPECT_EQ(all.frame, 2);
    EXPECT_EQ(all.inkEffect, 3);
    EXPECT_EQ(all.values[0], 21);
    EXPECT_EQ(all.values[1], 22);
    EXPECT_EQ(all.values[2], 23);
    EXPECT_EQ(all.values[3], 24);

    EXPECT_EQ(objectEntityList[31].type, 44); // entities 0-31 are not placed
    EXPECT_EQ(objectEntityList[35].type, 0);
}

// Supplies three records more than fit between entity 32 and TEMP_ENTITY_START and checks that the
// surplus is not placed.
TEST_F(LayerFiles, PlacementsStopAtTheTemporaryZone) {
    fixture::Bytes objects;
    const int count = TEMP_ENTITY_START - 32 + 3;
    // The types run from 1 to 200 and are never 0, so a record that spilled into the temporary
    // zone would show up as a non-zero type. The x position carries the record number.
    for (int k = 0; k < count; ++k) objects.U16(0).U8(1 + k % 200).U8(0).U32(uint32_t(k) << 16).U32(0);
    Write("Act2.bin", ActLayout("FULL", 1, 1, objects, count));
    objectEntityList[TEMP_ENTITY_START].type = 0;

    LoadActLayout();
    // Record k goes to entity 32 + k, so the last usable slot holds record TEMP_ENTITY_START - 33.
    EXPECT_EQ(objectEntityList[TEMP_ENTITY_START - 1].xPos, (TEMP_ENTITY_START - 33) << 16);
    EXPECT_EQ(objectEntityList[TEMP_ENTITY_START].type, 0);
    EXPECT_EQ(objectEntityList[TEMP_ENTITY_START + 1].type, 0);
}

// Backgrounds.bin with the given parallax entries and layer records.
struct LayerRecord {
    // Backgrounds writes relativeSpeed as 16 bits and the other four as one byte each, which
    // limits those to 0 to 255.
    int width, height, kind, relativeSpeed, constantSpeed;
    std::vector<int> scrollStream; // raw bytes of the run-length code, end mark included
    int chunkBase;                 // chunk numbers chunkBase + index
};

// The layer count is independent of the records supplied, so a test can announce 200 layers and
// deliver 8. The order is layer count, horizontal entries, vertical entries, then the layers.
fixture::Bytes Backgrounds(int layerCount, const std::vector<LayerRecord> &layers) {
    fixture::Bytes b;
    b.U8(uint32_t(layerCount));
    // Each parallax entry is a 16-bit relative speed, a constant speed byte and a wave flag byte,
    // after one byte for the number of entries.
    b.U8(2).U16(0x0180).U8(3).U8(1).U16(64).U8(0).U8(0); // two horizontal entries
    b.U8(1).U16(512).U8(255).U8(1);                      // one vertical entry
    for (const LayerRecord &l : layers) {
        b.U8(uint32_t(l.width)).U8(0).U8(uint32_t(l.height)).U8(0).U8(uint32_t(l.kind));
        b.U16(uint32_t(l.relativeSpeed)).U8(uint32_t(l.constantSpeed));
        // The stream is copied as it stands. Without its 0xFF 0xFF end mark the chunk numbers that
        // follow would be read as scroll entries.
        for (int v : l.scrollStream) b.U8(uint32_t(v));
        for (int i = 0; i < l.width * l.height; ++i) b.U16(uint32_t(l.chunkBase + i));
    }
    return b;
}

// In the stream, 0xFF, value, count writes the value count - 1 times, 0xFF 0xFF ends it, and other
// bytes are entries themselves.
TEST_F(LayerFiles, ScrollIndexRunsAndTheirLimits) {
    struct Case {
        const char *name;
        std::vector<int> stream;
        std::vector<int> expected; // the first entries; the rest stay 0
    };
    std::vector<int> longRun; // 130 runs of 254 entries: 33020, past the 32768 of the table
    for (int i = 0; i < 130; ++i) longRun.insert(longRun.end(), {0xFF, 7, 0xFF});
    // The end mark comes after the table is full. The loader has to keep consuming the 252 surplus
    // entries to reach it, or the chunk row would be read from the wrong place.
    longRun.insert(longRun.end(), {0xFF, 0xFF});
    const Case cases[] = {
        {"run-of-4-writes-3", {0xFF, 3, 4, 0xFF, 0xFF}, {3, 3, 3, 0}},
        {"single-bytes-are-entries", {5, 6, 0, 7, 0xFF, 0xFF}, {5, 6, 0, 7, 0}},
        {"count-1-writes-nothing", {0xFF, 9, 1, 4, 0xFF, 0xFF}, {4, 0}},
        {"count-0-writes-255", {0xFF, 2, 0, 8, 0xFF, 0xFF}, {}},
        {"runs-past-the-table-are-cut", longRun, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write("Backgrounds.bin", Backgrounds(1, {{2, 1, 1, 0x100, 4, c.stream, 40}}));
        LoadStageBackground();
        const TileLayer &layer = stageLayouts[1];
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(layer.scrollIndexMap[i], c.expected[i]) << "entry " << i;
        // Count 0 wraps to 255 entries, 0 to 254, so the single byte 8 that follows lands in entry
        // 255.
        if (std::string(c.name) == "count-0-writes-255") {
            EXPECT_EQ(layer.scrollIndexMap[254], 2);
            EXPECT_EQ(layer.scrollIndexMap[255], 8);
            EXPECT_EQ(layer.scrollIndexMap[256], 0);
        }
        if (std::string(c.name) == "runs-past-the-table-are-cut") {
            EXPECT_EQ(layer.scrollIndexMap[SCROLLINDEX_SIZE - 1], 7);
        }
        // The chunk rows after the stream are read in step.
        EXPECT_EQ(layer.chunkMap[0], 40);
        EXPECT_EQ(layer.chunkMap[1], 41);
    }
}

TEST_F(LayerFiles, BackgroundsFillParallaxAndLayersUpToTheCount) {
    stageLayouts[3].chunkMap[7] = 123; // a layer above the count keeps its grid
    stageLayouts[3].layerKind = 2;
    // Layer 0 is not described in Backgrounds.bin, yet its scroll indices and wave offset are
    // expected to be cleared.
    stageLayouts[0].scrollIndexMap[10] = 4;
    stageLayouts[0].waveOffset = 9;
    hParallax.scrollOffset[1] = 55;
    Write("Backgrounds.bin", Backgrounds(2, {{3, 2, 2, 0x80, 2, {1, 2, 0xFF, 0xFF}, 10},
                                             {1, 1, 3, 0x200, 0, {0xFF, 0xFF}, 500}}));
    LoadStageBackground();

    EXPECT_EQ(hParallax.entryCount, 2);
    EXPECT_EQ(hParallax.relativeSpeed[0], 0x180);
    // Constant speeds are one byte in the file and scaled by 1024 on loading, here 3 to 3072. The
    // byte is unsigned: 255 below becomes 261120 and not a negative speed.
    EXPECT_EQ(hParallax.constantSpeed[0], 3 * 1024);
    EXPECT_EQ(hParallax.waveEnabled[0], 1);
    EXPECT_EQ(hParallax.relativeSpeed[1], 64);
    EXPECT_EQ(hParallax.scrollOffset[1], 0);
    EXPECT_EQ(vParallax.entryCount, 1);
    EXPECT_EQ(vParallax.constantSpeed[0], 255 * 1024);

    const TileLayer &one = stageLayouts[1];
    EXPECT_EQ(one.widthInChunks, 3);
    EXPECT_EQ(one.heightInChunks, 2);
    EXPECT_EQ(one.layerKind, 2);
    EXPECT_EQ(one.relativeSpeed, 0x80);
    EXPECT_EQ(one.constantSpeed, 2 * 1024);
    EXPECT_EQ(one.scrollIndexMap[1], 2);
    EXPECT_EQ(one.chunkMap[0 * 256 + 2], 12);
    // The layer is 3 chunks wide starting at 10, so row 0 holds 10 to 12 and row 1 starts with 13.
    EXPECT_EQ(one.chunkMap[1 * 256 + 0], 13);
    EXPECT_EQ(stageLayouts[2].layerKind, 3);
    EXPECT_EQ(stageLayouts[2].chunkMap[0], 500);

    // The kind is reset for a layer above the count too, while its chunk grid is left alone.
    EXPECT_EQ(stageLayouts[3].layerKind, 0);
    EXPECT_EQ(stageLayouts[3].chunkMap[7], 123);
    EXPECT_EQ(stageLayouts[0].scrollIndexMap[10], 0);
    EXPECT_EQ(stageLayouts[0].waveOffset, 0);
}

TEST_F(LayerFiles, LayerCountAboveEightReadsEightLayers) {
    std::vector<LayerRecord> layers;
    for (int i = 0; i < 8; ++i) layers.push_back({1, 1, 1, i, 0, {0xFF, 0xFF}, 100 + i});
    Write("Backgrounds.bin", Backgrounds(200, layers));
    LoadStageBackground();
    // File layers start at stageLayouts[1], because entry 0 is the act layout. File layer 0
    // therefore has speed 0 and chunk 100 in entry 1.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(stageLayouts[i].relativeSpeed, i - 1);
        EXPECT_EQ(stageLayouts[i].chunkMap[0], 99 + i);
    }
}

// The file ends inside a run: after 0xFF and the value 6 there is no count. The loader must notice
// the end of the file instead of waiting for the end mark.
TEST_F(LayerFiles, UnterminatedScrollStreamEndsWithTheFile) {
    fixture::Bytes b;
    b.U8(1).U8(0).U8(0);
    b.U8(1).U8(0).U8(1).U8(0).U8(1).U16(0).U8(0).U8(3).U8(4).U8(0xFF).U8(6); // no end mark, no chunks
    Write("Backgrounds.bin", b);
    LoadStageBackground(); // must return
    EXPECT_EQ(stageLayouts[1].scrollIndexMap[0], 3);
    EXPECT_EQ(stageLayouts[1].scrollIndexMap[1], 4);
}

// No file is written, so only the resets act: the kind and wave offsets of the background layers
// go to 0, while chunk grids and the title card index survive.
TEST_F(LayerFiles, MissingFilesKeepContentsAfterTheResets) {
    stageLayouts[0].chunkMap[3] = 17;
    titleCardWord2 = 4;
    stageLayouts[2].layerKind = 1;
    stageLayouts[2].chunkMap[3] = 8;
    stageLayouts[2].waveOffsetWater = 3;
    LoadActLayout();
    LoadStageBackground();
    EXPECT_EQ(stageLayouts[0].chunkMap[3], 17);
    EXPECT_EQ(titleCardWord2, 4);
    EXPECT_EQ(stageLayouts[2].layerKind, 0);
    EXPECT_EQ(stageLayouts[2].waveOffsetWater, 0);
    EXPECT_EQ(stageLayouts[2].chunkMap[3], 8);
}

TEST(StageLayers, ResetBackgroundSettingsClearsScrollAndDeformation) {
    for (int i = 0; i < LAYER_COUNT; ++i) {
        stageLayouts[i].waveOffset = 1;
        stageLayouts[i].waveOffsetWater = 2;
        stageLayouts[i].scrollOffset = 3;
        // Speeds are settings and not scroll state, so the reset must leave this 4 and the 7 below
        // in place.
        stageLayouts[i].relativeSpeed = 4;
    }
    hParallax.scrollOffset[255] = 5;
    vParallax.scrollOffset[0] = 6;
    hParallax.relativeSpeed[0] = 7;
    bgDeformationData0[0] = bgDeformationData1[100] = bgDeformationData2[575] = bgDeformationData3[7] = 8;

    ResetBackgroundSettings();
    for (int i = 0; i < LAYER_COUNT; ++i) {
        EXPECT_EQ(stageLayouts[i].waveOffset, 0);
        EXPECT_EQ(stageLayouts[i].waveOffsetWater, 0);
        EXPECT_EQ(stageLayouts[i].scrollOffset, 0);
        EXPECT_EQ(stageLayouts[i].relativeSpeed, 4);
    }
    EXPECT_EQ(hParallax.scrollOffset[255], 0);
    EXPECT_EQ(vParallax.scrollOffset[0], 0);
    EXPECT_EQ(hParallax.relativeSpeed[0], 7);
    // The OR is 0 only if all four tables were cleared at the sampled entries.
    EXPECT_EQ(
        bgDeformationData0[0] | bgDeformationData1[100] | bgDeformationData2[575] | bgDeformationData3[7], 0);
}

} // namespace
