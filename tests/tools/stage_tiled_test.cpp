// `quill stage` importing a Tiled map: a small map with two tilesets (one embedded, one in its own
// file), flipped tiles, layers merged into the foreground with their plane and solidity, a group, a
// background layer and an object layer, checked chunk by chunk through the engine's loaders; and the
// map features the engine cannot show, reported.
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/stage/stage_build.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace quill;

// Tiled keeps these marks in the top bits of a cell's tile number (gid), so 1 | FLIP_X is stored
// as 0x80000001. The importer has to split them off before it looks for the tileset.
enum : uint32_t { FLIP_X = 0x80000000u, FLIP_Y = 0x40000000u, ROTATED = 0x20000000u };

// Parent directories come first because ofstream does not create them and would write nothing,
// without an error. Binary mode keeps the line ends as given, so line numbers and bytes are the
// same on each platform.
void WriteText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Tiles side by side, each from a solidity test; solid pixels are opaque grey.
void WriteTilePng(const fs::path &path, const std::vector<std::function<bool(int, int)>> &tiles) {
    int width = int(tiles.size()) * 16;
    // Zero fill leaves the pixels that no test claims fully transparent, which is what makes them
    // not solid.
    std::vector<uint8_t> rgba(size_t(width) * 16 * 4, 0);
    for (size_t t = 0; t < tiles.size(); ++t)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (tiles[t](x, y)) {
                    // Row, then tile, then column, four bytes a pixel: in the 64-pixel-wide ground
                    // image, tile 1 at x 2, y 3 starts at byte (3 * 64 + 16 + 2) * 4 = 840.
                    uint8_t *p = &rgba[(size_t(y) * size_t(width) + t * 16 + size_t(x)) * 4];
                    // The grey depends on the tile's place (40, 90, 140, 190), so two wholly solid
                    // tiles still differ as pictures. The byte would wrap from the sixth tile on.
                    p[0] = p[1] = p[2] = uint8_t(40 + 50 * t), p[3] = 255;
                }
    fs::create_directories(path.parent_path());
    // A failed ASSERT leaves only this helper; the caller carries on, with the failure recorded.
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, 16, 4, rgba.data(), width * 4));
}

// Packs layer data as Tiled does for base64 without compression: each gid as four bytes, lowest
// first, then three bytes to four digits. Gid 1 gives the bytes 1, 0, 0, 0, so the text starts
// with "AQAA".
std::string Base64(const std::vector<uint32_t> &gids) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    for (uint32_t g : gids)
        bytes.insert(bytes.end(), {uint8_t(g), uint8_t(g >> 8), uint8_t(g >> 16), uint8_t(g >> 24)});
    std::string out;
    // A 16 x 8 layer is 512 bytes, 170 full groups and two bytes over, so the last group ends in
    // one '='. Bytes past the end count as zero in v and are then shown as padding.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8 |
                     uint32_t(i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// Knows two types only: a value that is not a string is labelled "int". A bool property therefore
// has to be spelled out by hand, as BaseMap does for "wave".
json Property(const std::string &name, json value) {
    return {{"name", name}, {"type", value.is_string() ? "string" : "int"}, {"value", value}};
}

// Cells of one layer row by row, as Tiled stores them; gid 0 is an empty cell. Cell (5, 7) lies at
// index 7 * 16 + 5 = 117.
struct Grid {
    std::vector<uint32_t> gids = std::vector<uint32_t>(16 * 8, 0);
    // Returns the grid so that calls can be chained. A second Set on a cell replaces the first,
    // and the range is not checked: x = 16 would land in the next row.
    Grid &Set(int x, int y, uint32_t gid) {
        gids[size_t(y * 16 + x)] = gid;
        return *this;
    }
};

// Shares its name with the engine's layer type, which is why the tests below have to write
// ::TileLayer for that one.
json TileLayer(const std::string &name, const Grid &grid, json properties = json::array()) {
    return {{"type", "tilelayer"}, {"name", name},      {"width", 16},
            {"height", 8},         {"data", grid.gids}, {"properties", properties}};
}

// The map of the test: 16 x 8 cells (two chunks side by side).
json BaseMap() {
    Grid main;
    for (int x = 0; x < 16; ++x) main.Set(x, 7, 1);
    // Replaces three of the ground cells just laid, so the bottom row holds each mirroring next to
    // unmirrored tiles.
    main.Set(5, 7, 1 | FLIP_X).Set(6, 7, 1 | FLIP_Y).Set(7, 7, 1 | FLIP_X | FLIP_Y);
    // Gids 2 and 4 belong to the ground tileset, 10 and 11 to the extra one, whose numbering
    // starts at 10. Gids 5 to 9 belong to no tileset, so a correct import has to renumber.
    main.Set(2, 6, 2).Set(3, 6, 4).Set(9, 6, 10).Set(10, 6, 11);
    // No cell may be filled by two layers that merge into the foreground, so PathB and Leaves use
    // cells that Main leaves empty.
    Grid pathB;
    pathB.Set(12, 5, 1);
    // Gid 3 carries its own high plane property, while gid 1 can get the plane only from the group
    // around the layer.
    Grid leaves;
    leaves.Set(13, 4, 3).Set(1, 4, 1);
    Grid sky;
    sky.Set(0, 0, 1);

    json pathLayer = TileLayer("PathB", pathB, json::array({Property("solid0", "none")}));
    // This one layer has its list of numbers replaced by base64 text, so a single map covers both
    // ways of storing cells.
    pathLayer["encoding"] = "base64";
    pathLayer["data"] = Base64(pathB.gids);
    // The first 16 pixel lines get a speed of their own, 0.25; the lines below fall back to the
    // layer's parallaxx of 0.5.
    json skyLayer = TileLayer("Sky", sky, json::array({Property("layer", 1), Property("lines", "16 0.25")}));
    skyLayer["parallaxx"] = 0.5;
    // Ids count from 0 within the tileset, gids from firstgid 1, so id 1 is gid 2 and id 3 is gid
    // 4. The shape of id 3 covers only the lower half of a picture that is solid throughout, which
    // shows which of the two decides the mask.
    json tiles = json::array({
        {{"id", 1}, {"properties", json::array({Property("solid", "top")})}},
        {{"id", 2}, {"properties", json::array({Property("plane", "high")})}},
        {{"id", 3},
         {"objectgroup", {{"objects", json::array({{{"x", 0}, {"y", 8}, {"width", 16}, {"height", 8}}})}}}},
    });
    // The failure cases below reach into this map by position: tilesets 0 is ground and 1 is
    // extra; layers 0 to 4 are Sky, Main, PathB, Front and Objects. Reordering them, or adding
    // lines to the written JSON, also breaks the line number one case expects.
    return {
        {"type", "map"},
        {"orientation", "orthogonal"},
        {"infinite", false},
        {"width", 16},
        {"height", 8},
        {"tilewidth", 16},
        {"tileheight", 16},
        {"properties", json::array({Property("title", "TILED-ZONE")})},
        {"tilesets", json::array({{{"firstgid", 1},
                                   {"name", "ground"},
                                   {"image", "art/ground.png"},
                                   {"tilewidth", 16},
                                   {"tileheight", 16},
                                   {"columns", 4},
                                   {"tilecount", 4},
                                   {"tiles", tiles}},
                                  {{"firstgid", 10}, {"source", "extra.tsj"}}})},
        {"layers",
         json::array(
             {skyLayer,
              TileLayer("Main", main, json::array({{{"name", "wave"}, {"type", "bool"}, {"value", true}}})),
              pathLayer,
              {{"type", "group"},
               {"name", "Front"},
               {"properties", json::array({Property("plane", "high")})},
               {"layers", json::array({TileLayer("Leaves", leaves)})}},
              {{"type", "objectgroup"},
               {"name", "Objects"},
               {"objects",
                json::array(
                    {{{"id", 1}, {"name", "Ring"}, {"x", 32}, {"y", 48}, {"width", 16}, {"height", 16}},
                     {{"id", 2},
                      {"name", ""},
                      {"class", "Crab"},
                      {"x", 100},
                      {"y", 20},
                      {"point", true},
                      {"properties", json::array({Property("value0", 9), Property("property", 2)})}},
                     {{"id", 3},
                      {"name", "Ring"},
                      {"gid", 1u | FLIP_X},
                      {"x", 64},
                      {"y", 64},
                      {"width", 16},
                      {"height", 16}}})}}})},
    };
}

// Writes the art, the second tileset and stage.json anew for each test; the map itself comes from
// Build, so that a test can try many maps on the same surroundings.
class StageTiled : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseFile();
        // Folder and act have to agree with the "Data/Stages/Tiled/" path the first test writes to
        // and with the act id "1" in stage.json.
        std::strcpy(rStageList[0].folder, "Tiled");
        std::strcpy(rStageList[0].actID, "1");
        activeStageList = 1;
        stageListPosition = 0;
        // Wholly solid, only the top four rows, all but the first three columns, and wholly solid
        // again. The mask checks of the first test are worked out from these shapes.
        WriteTilePng(Root() / "maps/art/ground.png",
                     {[](int, int) { return true; }, [](int, int y) { return y < 4; },
                      [](int x, int) { return x > 2; }, [](int, int) { return true; }});
        // The second tile is a slope: in column x the first solid row is x.
        WriteTilePng(Root() / "maps/extra.png",
                     {[](int, int) { return true; }, [](int x, int y) { return y >= x; }});
        // Paths are relative to the file that names them: the map and this tileset both lie in
        // maps/, so "extra.png" means maps/extra.png.
        WriteText(
            Root() / "maps/extra.tsj",
            json{{"type", "tileset"},
                 {"name", "extra"},
                 {"image", "extra.png"},
                 {"tilewidth", 16},
                 {"tileheight", 16},
                 {"columns", 2},
                 {"tilecount", 2},
                 {"tiles", json::array({{{"id", 0}, {"properties", json::array({Property("flags", 3)})}}})}}
                .dump(2));
        // The order of "objects" decides the type numbers the entity checks expect: Ring is 1 and
        // Crab is 2.
        WriteText(
            Root() / "stage.json",
            R"({"globalObjects": false, "objects": ["Ring", "Crab"], "acts": [{"id": "1", "map": "maps/map.tmj"}]})");
    }

    // Replaces the map file, builds the stage and hands back whatever went to stderr, errors and
    // warnings alike. The result is empty when the build refuses the map. Diagnostics is new on
    // each call, so one case's errors cannot count against the next.
    std::optional<stage::StageFiles> Build(const json &map, std::string *err) {
        WriteText(Root() / "maps/map.tmj", map.dump(2));
        Diagnostics diag;
        ::testing::internal::CaptureStderr();
        auto built = stage::BuildStageFile("stage.json", nullptr, diag);
        *err = ::testing::internal::GetCapturedStderr();
        return built;
    }

    fs::path Root() const { return files.root(); }
    fixture::LooseFiles files;
};

// One foreground cell as the engine holds it. The field order is that of the braces in the tables
// below, and the two solidity values belong to collision planes 0 and 1.
struct CellView {
    int tile, flip, plane, solid0, solid1;
    bool operator==(const CellView &) const = default;
};

// Lets googletest print a mismatch field by field; without it a failure would show raw bytes.
std::ostream &operator<<(std::ostream &out, const CellView &c) {
    return out << "{tile " << c.tile << ", flip " << c.flip << ", plane " << c.plane << ", solid " << c.solid0
               << "/" << c.solid1 << "}";
}

// A chunk is 8 x 8 cells, so its cells start at chunk * 64. Chunk 2, column 5, row 4 is slot 128 +
// 32 + 5 = 165.
CellView ChunkCell(int chunk, int column, int row) {
    int slot = chunk * 64 + row * 8 + column;
    return {tile128x128.tileIndex[slot], tile128x128.tileFlip[slot], tile128x128.tilePlane[slot],
            tile128x128.collisionFlags[0][slot], tile128x128.collisionFlags[1][slot]};
}

TEST_F(StageTiled, ASmallMapLoadsChunkByChunk) {
    std::string err;
    auto built = Build(BaseMap(), &err);
    ASSERT_TRUE(built) << err;
    EXPECT_EQ(built->tileCount, 7) << "the blank tile, four ground tiles, two extra tiles";
    EXPECT_EQ(built->chunkCount, 4) << "the empty chunk, two foreground chunks, the sky's";
    // The built files have to be in place under the stage's folder before the loaders run, since
    // those read them from there.
    for (const auto &[name, bytes] : built->files) files.Write("Data/Stages/Tiled/" + name, bytes);
    Load128x128Mappings();
    LoadStageCollisions();
    LoadStageBackground();
    // Clearing the entities before the layout is loaded makes entity 35 meaningful below: it must
    // stay empty, because the map has only three objects.
    for (int i = 0; i < ENTITY_COUNT; ++i) ResetEntity(&objectEntityList[i]);
    LoadActLayout();

    const ::TileLayer &fg = stageLayouts[0];
    // These are ASSERTs because the cell loop below indexes chunkMap with two chunks across and
    // one down.
    ASSERT_EQ(fg.widthInChunks, 2);
    ASSERT_EQ(fg.heightInChunks, 1);
    ASSERT_EQ(fg.chunkMap[0], 1);
    ASSERT_EQ(fg.chunkMap[1], 2);
    EXPECT_STREQ(titleCardText, "TILED-ZONE");
    EXPECT_EQ((std::array<int, 5>{activeTileLayers[0], activeTileLayers[1], activeTileLayers[2],
                                  activeTileLayers[3], tLayerMidPoint}),
              (std::array<int, 5>{1, 9, 0, 0, 3}));

    // Every cell of both chunks.
    struct CellCase {
        const char *what;
        int x, y;
        CellView expected;
    };
    // Tile 0 is the blank one, so ground gids 1 to 4 keep their numbers and extra's gids 10 and 11
    // become 5 and 6. Flip adds 1 for left-right and 2 for top-bottom. In the solidity columns 0
    // is the default, 1 comes from "top" and 3 from "none", which empty cells have too.
    const CellCase listed[] = {
        {"flipped-left-right", 5, 7, {1, 1, 0, 0, 0}},
        {"flipped-top-bottom", 6, 7, {1, 2, 0, 0, 0}},
        {"flipped-both", 7, 7, {1, 3, 0, 0, 0}},
        {"tile-property-solid-top", 2, 6, {2, 0, 0, 1, 1}},
        {"shape-masked-tile", 3, 6, {4, 0, 0, 0, 0}},
        {"second-tileset-starts-after-the-first", 9, 6, {5, 0, 0, 0, 0}},
        {"second-tileset-tile-1", 10, 6, {6, 0, 0, 0, 0}},
        {"base64-layer-not-solid-on-plane-0", 12, 5, {1, 0, 0, 3, 0}},
        {"group-gives-the-high-plane", 1, 4, {1, 0, 1, 0, 0}},
        {"tile-property-high-plane", 13, 4, {3, 0, 1, 0, 0}},
    };
    // Walks all 128 cells rather than just the listed ones, so a tile that lands in a wrong place
    // fails as well.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The bottom row is ground throughout; other cells not listed are empty.
            CellView expected = y == 7 ? CellView{1, 0, 0, 0, 0} : CellView{0, 0, 0, 3, 3};
            std::string what = y == 7 ? "ground" : "empty";
            for (const CellCase &c : listed)
                if (c.x == x && c.y == y) expected = c.expected, what = c.what;
            // The map is one chunk high, so y is the row within the chunk. Cell (13, 4) is read
            // from chunkMap[1], column 5, row 4.
            EXPECT_EQ(ChunkCell(fg.chunkMap[x / 8], x % 8, y), expected) << what << " at " << x << ", " << y;
        }
    }

    // Masks hold 16 columns per tile. Going by the picture, column 7 of tile 4 would start at row
    // 0; the 8 can only come from the shape, which begins at y 8.
    EXPECT_EQ(tileCollisions[0].floorMasks[4 * 16 + 7], 8) << "tile 4's mask comes from its collision shape";
    // The picture is solid in rows 0 to 3, so its lowest solid row is 3.
    EXPECT_EQ(tileCollisions[0].roofMasks[2 * 16], 3) << "tile 2 hangs from the top";
    // Column 1 has no solid pixel at all, and 64 marks such a column.
    EXPECT_EQ(tileCollisions[0].floorMasks[3 * 16 + 1], 64) << "tile 3's empty columns";
    EXPECT_EQ(tileCollisions[1].flags[5], 3);
    // Extra's second tile became tile 6, and its column 9 is solid from row 9 down.
    EXPECT_EQ(tileCollisions[0].floorMasks[6 * 16 + 9], 9) << "the extra slope";

    const ::TileLayer &sky = stageLayouts[1];
    EXPECT_EQ(sky.layerKind, 1);
    EXPECT_EQ(sky.widthInChunks, 1) << "a background is as large as the tiles it uses";
    EXPECT_EQ(sky.chunkMap[0], 3);
    EXPECT_EQ(ChunkCell(3, 0, 0), (CellView{1, 0, 0, 0, 0}));
    // Speeds are in 256ths: 256 is full speed, 64 is the 0.25 of the "lines" property and 128 the
    // 0.5 of parallaxx.
    EXPECT_EQ(sky.relativeSpeed, 256);
    EXPECT_EQ(sky.scrollIndexMap[15], 1);
    EXPECT_EQ(sky.scrollIndexMap[16], 2);
    EXPECT_EQ(hParallax.relativeSpeed[1], 64);
    EXPECT_EQ(hParallax.relativeSpeed[2], 128) << "the rest of the layer moves at Tiled's parallax factor";
    EXPECT_EQ(hParallax.waveEnabled[0], 1) << "the foreground layer's wave property";
    EXPECT_EQ(hParallax.waveEnabled[1], 0);

    struct ObjectCase {
        int entity, type, x, y, property, value0, direction;
    };
    // The rectangle at (32, 48), 16 x 16, has its middle at (40, 56). The tile object at (64, 64)
    // is measured from its bottom left, so its middle is (72, 56).
    const ObjectCase objects[] = {
        {32, 1, 40, 56, 0, 0, 0},  // a rectangle stands at its middle
        {33, 2, 100, 20, 2, 9, 0}, // a point at itself, the type from its class
        {34, 1, 72, 56, 0, 0, 1},  // a tile object's y is its bottom; its flip turns it
        {35, 0, 0, 0, 0, 0, 0},
    };
    for (const ObjectCase &o : objects) {
        const Entity &e = objectEntityList[o.entity];
        // Positions are fixed point with 16 fraction bits; the shift leaves whole pixels.
        EXPECT_EQ((std::array<int, 6>{e.type, e.xPos >> 16, e.yPos >> 16, e.propertyValue, e.values[0],
                                      e.direction}),
                  (std::array<int, 6>{o.type, o.x, o.y, o.property, o.value0, o.direction}))
            << "entity " << o.entity;
    }
}

TEST_F(StageTiled, WhatTheEngineCannotShowIsReported) {
    // Each case spoils one thing in an otherwise good map and names a part of the message that has
    // to appear.
    struct Case {
        const char *name;
        std::function<void(json &)> change;
        std::string expected;
        std::string absent = ""; // one error per cause: what must not follow it
    };
    // Where an expected text ends in a line break, the message must stop there: a single bad cell
    // may not be followed by a count of further cells.
    const Case cases[] = {
        {"infinite-map", [](json &m) { m["infinite"] = true; }, "an infinite map has no fixed size"},
        {"large-tiles", [](json &m) { m["tilewidth"] = 32, m["tileheight"] = 32; },
         "the map's tiles are 32 x 32; the engine's are 16 x 16"},
        {"rotated-tile", [](json &m) { m["layers"][1]["data"][3] = 1u | ROTATED; },
         "the layer 'Main' holds rotated tiles at cell (3, 0); the engine only mirrors tiles"},
        {"tile-of-no-tileset", [](json &m) { m["layers"][1]["data"][0] = 40; },
         "the layer 'Main' holds tile 40, which no tileset of the map has, at cell (0, 0)\n"},
        {"tile-of-no-tileset-in-many-cells",
         [](json &m) {
             // The same unknown tile in four cells has to give one message with a count, not four
             // messages.
             for (int i = 0; i < 4; ++i) m["layers"][1]["data"][i] = 40;
         },
         "the layer 'Main' holds tile 40, which no tileset of the map has, at cell (0, 0) and 3 more cells\n",
         "cell (1, 0)"},
        {"missing-tileset-file", [](json &m) { m["tilesets"][1]["source"] = "gone.tsj"; },
         "maps/map.tmj:562: cannot read the tileset 'gone.tsj' (maps/gone.tsj)", "no tileset of the map has"},
        {"missing-tileset-image", [](json &m) { m["tilesets"][0]["image"] = "art/gone.png"; },
         "cannot read the image 'art/gone.png' of the tileset", "no tileset of the map has"},
        {"compressed-layer", [](json &m) { m["layers"][2]["compression"] = "zlib"; },
         "the layer 'PathB' is compressed (zlib)"},
        {"short-layer", [](json &m) { m["layers"][1]["data"].erase(0); }, "the layer 'Main' holds 127 cells"},
        {"two-layers-fill-a-cell", [](json &m) { m["layers"][2]["data"] = m["layers"][1]["data"]; },
         "cell (0, 7) of the foreground of act 1 is filled by both 'Main' and 'PathB'"},
        {"xml-tileset", [](json &m) { m["tilesets"][1]["source"] = "extra.tsx"; },
         "extra.tsx: this tileset is saved as XML; save it as a JSON tileset (.tsj) in Tiled"},
        {"unknown-tile-property",
         [](json &m) { m["tilesets"][0]["tiles"][0]["properties"].push_back(Property("slippery", 1)); },
         "maps/art/ground.png tile 1: unknown property 'slippery'"},
        {"unknown-object-type", [](json &m) { m["layers"][4]["objects"][1]["class"] = "Spring"; },
         "unknown object type 'Spring'"},
        {"unknown-object-property",
         [](json &m) { m["layers"][4]["objects"][0]["properties"] = json::array({Property("speed", 3)}); },
         "the object 'Ring': unknown property 'speed'"},
        {"object-field-out-of-range",
         [](json &m) { m["layers"][4]["objects"][0]["properties"] = json::array({Property("alpha", 300)}); },
         "'alpha' must be a whole number from 0 to 255"},
        {"layer-number-past-8", [](json &m) { m["layers"][0]["properties"][0]["value"] = 9; },
         "the layer number must be a whole number from 0 to 8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that changes do not add up.
        json map = BaseMap();
        c.change(map);
        std::string err;
        EXPECT_FALSE(Build(map, &err));
        // Searches for a part of the output, since other text may stand around it. The checks are
        // EXPECTs, so one failing case does not hide the rest.
        EXPECT_NE(err.find(c.expected), std::string::npos) << "expected: " << c.expected << "\nseen: " << err;
        // Searching for an empty text succeeds at position 0, so the check would fail for cases
        // that name nothing to be absent.
        if (!c.absent.empty()) {
            EXPECT_EQ(err.find(c.absent), std::string::npos) << "seen: " << err;
        }
    }

    // Stands outside the table because Build can write only JSON, and this map file has to hold
    // XML.
    WriteText(Root() / "maps/map.tmj", "<?xml version=\"1.0\"?>\n<map/>\n");
    Diagnostics diag;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(stage::BuildStageFile("stage.json", nullptr, diag));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("maps/map.tmj: this map is saved as XML"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot be used"), std::string::npos) << "the cause alone: " << err;
    // With the file gone, the next build meets a map that stage.json names but that cannot be
    // read.
    fs::remove(Root() / "maps/map.tmj");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(stage::BuildStageFile("stage.json", nullptr, diag));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("stage.json:1: cannot read the map 'maps/map.tmj'"), std::string::npos)
        << "a missing file is reported at the line that names it: " << err;
}

} // namespace
