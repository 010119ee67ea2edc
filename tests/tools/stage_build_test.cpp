// `quill stage` from a source with inline layers: the whole folder loaded by the engine's own stage
// loader, collision masks worked out from tile pixels, and the mistakes a stage source can hold.
#include "engine/audio/audio.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/config/config_build.h"
#include "tools/quill/stage/stage_build.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace quill;

void WriteText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

using TileRows = std::array<std::string, 16>;

// Tiles side by side as pixel art: '.' transparent, '#' brown, 'g' green.
std::string TilePicture(const std::vector<TileRows> &tiles) {
    // Each tile is 16 rows of 16 characters, and row y of all the tiles goes on one line, so three
    // tiles make a picture 48 pixels wide. The stage keeps tile 0 empty, so the first tile given
    // here becomes tile 1.
    std::string text = "legend:\n. transparent\n# #806040\ng #20a020\npixels:\n";
    for (int y = 0; y < 16; ++y) {
        for (const TileRows &tile : tiles) text += tile[size_t(y)];
        text += "\n";
    }
    return text;
}

// Draws a tile from a predicate asked once per pixel, with y counted down from the top: y >= 8
// gives eight rows of dots above eight rows of ink.
TileRows Rows(const std::function<bool(int x, int y)> &solid, char ink = '#') {
    TileRows rows;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) rows[size_t(y)] += solid(x, y) ? ink : '.';
    return rows;
}

// Runs the command inside the test process and returns its exit status. The arguments are taken by
// value because the command gets writable char pointers, and these point into this copy.
int RunStage(std::vector<std::string> args, std::string *err = nullptr) {
    args.insert(args.begin(), "stage");
    std::vector<char *> argv;
    // Taken after the insertion above, which can move the strings; args must not change while argv
    // is in use.
    for (auto &a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    int status = stage::RunStageCommand(int(argv.size()), argv.data());
    std::string text = ::testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return status;
}

// What one cell holds. In the tests flip 1 is mirrored left to right and plane 1 is the high one.
// solid0 and solid1 belong to the two collision planes: 0 is solid all round, 1 solid on top and 3
// solid nowhere.
struct CellView {
    int tile, flip, plane, solid0, solid1;
    bool operator==(const CellView &) const = default;
};

// gtest finds this through argument-dependent lookup, so it must stay in CellView's namespace;
// without it a failed comparison prints raw bytes.
std::ostream &operator<<(std::ostream &out, const CellView &c) {
    return out << "{tile " << c.tile << ", flip " << c.flip << ", plane " << c.plane << ", solid " << c.solid0
               << "/" << c.solid1 << "}";
}

// The chunk tile the engine finds at a 16 x 16 cell of a layer.
CellView CellAt(const TileLayer &layer, int x, int y) {
    // A chunk is 8 x 8 cells, so it owns 64 slots, and the map keeps 256 chunks to a row. Cell
    // (11, 6) falls in chunk column 1 of row 0; if that entry is chunk 2, the slot is 2 * 64 + 6 *
    // 8 + 3 = 179.
    int chunk = layer.chunkMap[(y / 8) * 256 + x / 8];
    int slot = chunk * 64 + (y % 8) * 8 + x % 8;
    return {tile128x128.tileIndex[slot], tile128x128.tileFlip[slot], tile128x128.tilePlane[slot],
            tile128x128.collisionFlags[0][slot], tile128x128.collisionFlags[1][slot]};
}

// Points the engine's global stage selection at act 1 of Zone1 before each test. Sources lie in
// src/ under the root, and names such as game.json are opened relative to it, so the root has to
// be the current directory.
class StageBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseFile();
        std::strcpy(rStageList[0].folder, "Zone1");
        std::strcpy(rStageList[0].actID, "1");
        activeStageList = 1;
        stageListPosition = 0;
        // The order fixes the numbers the tests expect: Player is type 1, Ring is type 2 and Jump
        // is sound 0, so a stage's own first object and sound come next as type 3 and sound 1.
        WriteText(Root() / "game.json",
                  R"({"objects": ["Player", "Ring"], "sounds": [{"name": "Jump", "file": "J.wav"}],
                                            "stageLists": {"regular": [{"folder": "Zone1"}]}})");
    }
    // AnInlineStageLoadsThroughTheEngine turns this global on; left set, it would carry over into
    // the tests that run after it.
    void TearDown() override { useByteCode = 0; }

    // Builds the source (with the game configuration above) into Data/Stages/Zone1/.
    void Build(const std::string &source) {
        WriteText(Root() / "src/stage.json", source);
        quill::Diagnostics diag;
        auto config = config::ReadGameConfig("game.json", diag);
        ASSERT_TRUE(config);
        // The context brings the game's names to the builder, so a stage can place a Ring without
        // declaring that type itself.
        stage::GameContext game = stage::ContextFromConfig(*config);
        ::testing::internal::CaptureStderr();
        auto built = stage::BuildStageFile("src/stage.json", &game, diag);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(built) << err;
        for (const auto &[name, bytes] : built->files) files.Write("Data/Stages/Zone1/" + name, bytes);
    }

    fs::path Root() const { return files.root(); }
    fixture::LooseFiles files;
};

TEST_F(StageBuild, AnInlineStageLoadsThroughTheEngine) {
    // In this order the three become tiles 1, 2 and 3, the numbers the legends below use.
    auto block = Rows([](int, int) { return true; });
    auto lowerHalf = Rows([](int, int y) { return y >= 8; }, 'g');
    auto platform = Rows([](int, int y) { return y < 4; });
    WriteText(Root() / "src/tiles.pix", TilePicture({block, lowerHalf, platform}));
    const std::string chunkA[2] = {"gggggggg", "########"};
    // The main layer is 24 cells wide, which is three chunks, and its first and last eight columns
    // are alike. The r stands in column 11 of row 6 and the front layer's h in column 12 of row 5,
    // so the two layers meet in the middle chunk without sharing a cell.
    Build(R"({
      "palette": ["#203040"],
      "sounds": [{"name": "Splash", "file": "Zone1/Splash.wav"}],
      "objects": [{"name": "Crab", "script": "Zone1/Crab.txt"}],
      "tiles": {"sheets": ["tiles.pix"], "properties": {"3": {"solid": "top"}}},
      "backgrounds": {"layers": [{"layer": 1, "xSpeed": 0.5, "ySpeed": 0.25, "yAuto": 0.125,
                                  "lines": "32 0.25, 16 0.75 0.5 wave",
                                  "rows": ["", "", "", "", "", "", "gggggggg", "########"],
                                  "legend": {"g": 2, "#": 1}}]},
      "acts": [{"id": "1", "title": "LEAFY-ZONE",
                "layers": [{"name": "main", "wave": true, "legend": {"g": 2, "#": 1, "r": {"tile": 3, "flip": "x"}},
                            "rows": ["", "", "", "", "", "",
                                     "gggggggg   r    gggggggg",
                                     "########################"]},
                           {"name": "front", "plane": "high", "legend": {"h": 1}, "rows": ["", "", "", "", "", "            h"]}],
                "objects": [{"type": "Ring", "x": 64, "y": 40},
                            {"type": "Crab", "x": 80.5, "y": -8, "property": 3, "value0": 7, "direction": 1,
                             "drawOrder": 4, "scale": 256}]}]
    })");
    quill::Diagnostics diag;
    auto config = config::ReadGameConfig("game.json", diag);
    ASSERT_TRUE(config);
    files.Write("Data/Game/GameConfig.bin", config::EncodeGameConfig(*config));
    LoadGameConfig("Data/Game/GameConfig.bin");
    useByteCode = 1; // stage types follow the global ones, as with compiled scripts
    // Both loading tests use the folder name Zone1 with different files, so the current folder is
    // reset before each load.
    ResetCurrentStageFolder();
    LoadStageFiles();

    EXPECT_STREQ(typeNames[2], "Ring");
    EXPECT_STREQ(typeNames[3], "Crab");
    EXPECT_STREQ(sfxNames[1], "Splash");
    EXPECT_EQ(gfxPalette[96].r, 0x20);
    EXPECT_EQ(gfxPalette[96].b, 0x40);
    EXPECT_STREQ(titleCardText, "LEAFY-ZONE");
    // The second word starts after the dash: the Z of LEAFY-ZONE is at index 6.
    EXPECT_EQ(titleCardWord2, 6);
    EXPECT_EQ((std::array<int, 5>{activeTileLayers[0], activeTileLayers[1], activeTileLayers[2],
                                  activeTileLayers[3], tLayerMidPoint}),
              (std::array<int, 5>{1, 9, 0, 0, 3}))
        << "background behind, the foreground's low plane and then its high plane";

    // Chunks: 0 is empty, the first and third foreground chunks are the same, and the background
    // reuses it.
    const TileLayer &fg = stageLayouts[0];
    ASSERT_EQ(fg.widthInChunks, 3);
    ASSERT_EQ(fg.heightInChunks, 1);
    EXPECT_EQ((std::array<int, 3>{fg.chunkMap[0], fg.chunkMap[1], fg.chunkMap[2]}),
              (std::array<int, 3>{1, 2, 1}));
    EXPECT_EQ(stageLayouts[1].chunkMap[0], 1);
    EXPECT_EQ(curXBoundary2, 384);
    EXPECT_EQ(waterLevel, 256);
    struct CellCase {
        int x, y;
        CellView expected;
    };
    // Cell (20, 6) lies in the third chunk, which reuses chunk 1, so it reads the same slot as
    // cell (4, 6) would.
    const CellCase cells[] = {
        {0, 0, {0, 0, 0, 3, 3}}, // empty: tile 0, solid nowhere
        {0, 6, {2, 0, 0, 0, 0}}, // a tile with solid pixels is solid all round
        {0, 7, {1, 0, 0, 0, 0}},
        {11, 6, {3, 1, 0, 1, 1}}, // mirrored, and solid on top only by the tile's property
        {12, 5, {1, 0, 1, 0, 0}}, // from the high-plane part
        {20, 6, {2, 0, 0, 0, 0}},
    };
    for (const CellCase &c : cells)
        EXPECT_EQ(CellAt(fg, c.x, c.y), c.expected) << "cell " << c.x << ", " << c.y;

    // A tile has 16 masks of each kind. The floor mask is the first solid row of a column, 0 for
    // the block and 8 for the lower half; the roof mask is the last solid row, 3 for the four-row
    // platform.
    EXPECT_EQ(tileCollisions[0].floorMasks[1 * 16], 0);
    EXPECT_EQ(tileCollisions[0].floorMasks[2 * 16 + 5], 8);
    EXPECT_EQ(tileCollisions[1].roofMasks[3 * 16], 3) << "the platform hangs from the top: roof type";
    EXPECT_EQ(tileGfx[256], 128) << "tile 1's first colour takes the first index of the sheet's half";
    // A tile takes 256 entries, one per pixel, so this is the start of row 8 in tile 2, its first
    // green row.
    EXPECT_EQ(tileGfx[2 * 256 + 8 * 16], 129);
    EXPECT_EQ(gfxPalette[128].r, 0x80);
    EXPECT_EQ(gfxPalette[129].g, 0xa0);

    // The background: its own vertical speed, and bands of lines in the horizontal parallax table.
    const TileLayer &bg = stageLayouts[1];
    EXPECT_EQ(bg.layerKind, 1);
    // Relative speeds are scaled by 256, so the ySpeed of 0.25 gives 64. The yAuto of 0.125 is
    // scaled by 65536 and gives 8192, which is 8 << 10.
    EXPECT_EQ(bg.relativeSpeed, 64);
    EXPECT_EQ(bg.constantSpeed, 8 << 10);
    EXPECT_EQ((std::array<int, 4>{bg.scrollIndexMap[0], bg.scrollIndexMap[31], bg.scrollIndexMap[32],
                                  bg.scrollIndexMap[47]}),
              (std::array<int, 4>{1, 1, 2, 2}));
    EXPECT_EQ(bg.scrollIndexMap[48], 3);
    EXPECT_EQ(bg.scrollIndexMap[127], 3);
    ASSERT_EQ(hParallax.entryCount, 4);
    EXPECT_EQ((std::array<int, 4>{hParallax.relativeSpeed[0], hParallax.relativeSpeed[1],
                                  hParallax.relativeSpeed[2], hParallax.relativeSpeed[3]}),
              (std::array<int, 4>{256, 64, 192, 128}));
    EXPECT_EQ(hParallax.constantSpeed[2], 32 << 10);
    EXPECT_EQ(hParallax.waveEnabled[2], 1);
    EXPECT_EQ(hParallax.waveEnabled[3], 0);
    EXPECT_EQ(hParallax.waveEnabled[0], 1) << "the foreground's lines, entry 0, take the deformation offsets";

    // The act's objects are expected from entity 32 on in source order, and 34 stays empty.
    // Positions are 16.16 fixed point: 80.5 is 0x50 and a half, so 0x508000.
    const Entity &ring = objectEntityList[32], &crab = objectEntityList[33];
    EXPECT_EQ(ring.type, 2);
    EXPECT_EQ(ring.xPos, 64 << 16);
    EXPECT_EQ(ring.yPos, 40 << 16);
    EXPECT_EQ(ring.scale, 512) << "fields not given keep the defaults";
    EXPECT_EQ(crab.type, 3);
    EXPECT_EQ(crab.xPos, 0x508000);
    EXPECT_EQ(crab.yPos, -8 * 65536);
    EXPECT_EQ(crab.propertyValue, 3);
    EXPECT_EQ(crab.values[0], 7);
    EXPECT_EQ(crab.direction, 1);
    EXPECT_EQ(crab.drawOrder, 4);
    EXPECT_EQ(crab.scale, 256);
    EXPECT_EQ(objectEntityList[34].type, 0);
}

TEST_F(StageBuild, CollisionMasksComeFromTheTilePixels) {
    // floor and roof hold the first and last solid row of each column; left and right hold the
    // first and last solid column of each row.
    struct Masks {
        std::array<int, 16> floor, roof, left, right;
        // A full turn is 256 units: a flat floor is 0, a flat roof is 128, and the slope's 45
        // degrees read 32.
        std::array<int, 4> angles; // floor, left wall, right wall, roof
        int flags;
    };
    const int E = 64, N = -64; // the engine's markers of an empty column or row
    auto fill = [](int v) {
        std::array<int, 16> a;
        a.fill(v);
        return a;
    };
    // Low and high say where a value goes, not how large it is: lowValue fills the rows from first
    // downwards, highValue the rows above. rowsFrom(7, E, 0) gives 0 for rows 0 to 6 and 64 for
    // rows 7 to 15.
    auto rowsFrom = [&](int first, int lowValue, int highValue) {
        std::array<int, 16> a;
        for (int i = 0; i < 16; ++i) a[size_t(i)] = i >= first ? lowValue : highValue;
        return a;
    };
    std::array<int, 16> ramp, columnMask = fill(E), columnRoof = fill(N);
    for (int i = 0; i < 16; ++i) ramp[size_t(i)] = i;
    columnMask[3] = 10, columnRoof[3] = 15;
    struct Case {
        const char *name;
        TileRows pixels;
        std::string properties; // JSON of the tile's properties
        Masks expected;
    };
    // In the slope, row y is solid from column 0 to column y, so the right wall mask is the same
    // ramp as the floor mask. The last case has no pixels: its shape comes from the properties,
    // and the two dashes in angles keep the wall values 192 and 64 that a plain tile gets.
    const Case cases[] = {
        {"full-block",
         Rows([](int, int) { return true; }),
         "{}",
         {fill(0), fill(15), fill(0), fill(15), {0, 192, 64, 128}, 0}},
        {"lower-half",
         Rows([](int, int y) { return y >= 8; }),
         "{}",
         {fill(8), fill(15), rowsFrom(8, 0, E), rowsFrom(8, 15, N), {0, 192, 64, 128}, 0}},
        {"slope-falling-to-the-right",
         Rows([](int x, int y) { return y >= x; }),
         "{}",
         {ramp, fill(15), fill(0), ramp, {32, 192, 32, 128}, 0}},
        {"hanging-from-the-top-is-roof-type",
         Rows([](int, int y) { return y <= 6; }),
         "{}",
         {fill(0), fill(6), rowsFrom(7, E, 0), rowsFrom(7, N, 15), {0, 192, 64, 128}, 0}},
        {"one-column",
         Rows([](int x, int y) { return x == 3 && y >= 10; }),
         "{}",
         {columnMask, columnRoof, rowsFrom(10, 3, E), rowsFrom(10, 3, N), {0, 192, 64, 128}, 0}},
        {"explicit-heights-and-angles-and-flags",
         Rows([](int, int) { return false; }),
         R"({"heights": "- 4 4 4 4 4 4 4 4 4 4 4 4 4 4 -", "mask": "roof", "angles": "10 - - 200", "flags": 5})",
         {[] {
              // Roof heights of 4 make columns 1 to 14 solid from row 0 to row 4, so the floor
              // mask is 0 there and 64 in the two dashed end columns. Rows 0 to 4 then have their
              // walls at columns 1 and 14.
              std::array<int, 16> a;
              a.fill(0);
              a[0] = a[15] = 64;
              return a;
          }(),
          [] {
              std::array<int, 16> a;
              a.fill(4);
              a[0] = a[15] = -64;
              return a;
          }(),
          rowsFrom(5, E, 1),
          rowsFrom(5, N, 14),
          {10, 192, 64, 200},
          5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "src/tiles.pix", TilePicture({c.pixels}));
        Build(R"({"globalObjects": false, "tiles": {"sheets": ["tiles.pix"], "properties": {"1": )" +
              c.properties +
              R"(}}, "acts": [{"id": "1", "layers": [{"rows": ["x"], "legend": {"x": 1}}]}]})");
        // Fills the masks with 85, a value no case expects, so a mask the loader does not write
        // cannot pass with what the case before left there.
        std::memset(tileCollisions, 0x55, sizeof tileCollisions);
        LoadStageCollisions();
        for (int plane = 0; plane < 2; ++plane) {
            const CollisionMasks &m = tileCollisions[plane];
            std::array<int, 16> floor, roof, left, right;
            for (int i = 0; i < 16; ++i) {
                // Tile 1's masks start at 16, after those of tile 0. Copying them into int arrays
                // lets a failure print all sixteen numbers.
                floor[size_t(i)] = m.floorMasks[16 + i], roof[size_t(i)] = m.roofMasks[16 + i];
                left[size_t(i)] = m.lWallMasks[16 + i], right[size_t(i)] = m.rWallMasks[16 + i];
            }
            EXPECT_EQ(floor, c.expected.floor) << "plane " << plane;
            EXPECT_EQ(roof, c.expected.roof) << "plane " << plane;
            EXPECT_EQ(left, c.expected.left) << "plane " << plane;
            EXPECT_EQ(right, c.expected.right) << "plane " << plane;
            // The four angles share one word with the floor's in the lowest byte: the slope's 32,
            // 192, 32 and 128 are 0x8020C020.
            uint32_t a = m.angles[1];
            EXPECT_EQ((std::array<int, 4>{int(a & 255), int(a >> 8 & 255), int(a >> 16 & 255), int(a >> 24)}),
                      c.expected.angles)
                << "plane " << plane;
            EXPECT_EQ(m.flags[1], c.expected.flags);
            EXPECT_EQ(m.floorMasks[2 * 16], 64) << "tiles past the sheet are empty";
        }
    }
}

// Outside a pack the engine opens every path in lower case: the command's files must be named so.
TEST_F(StageBuild, TheCommandWritesFilesTheLooseReaderFinds) {
    WriteText(Root() / "src/tiles.pix", TilePicture({Rows([](int, int) { return true; })}));
    WriteText(Root() / "src/stage.json", R"({"tiles": {"sheets": ["tiles.pix"]},
        "backgrounds": {"layers": [{"layer": 1, "rows": ["#"], "legend": {"#": 1}}]},
        "acts": [{"id": "1", "title": "LOOSE-ZONE", "layers": [{"rows": ["", "##########"], "legend": {"#": 1}}]}]})");
    std::string err;
    ASSERT_EQ(RunStage({"src/stage.json", "--config", "game.json", "-o", "data/stages/zone1"}, &err), 0)
        << err;
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(Root() / "data/stages/zone1"))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"stageconfig.bin", "16x16tiles.gif", "128x128tiles.bin",
                                            "collisionmasks.bin", "backgrounds.bin", "act1.bin"}));
    quill::Diagnostics diag;
    auto config = config::ReadGameConfig("game.json", diag);
    ASSERT_TRUE(config);
    files.Write("Data/Game/GameConfig.bin", config::EncodeGameConfig(*config));
    LoadGameConfig("Data/Game/GameConfig.bin");
    // Clears the title, the width and the layer kind, which an earlier load in this process may
    // have set, so that old values cannot pass the checks below.
    titleCardText[0] = 0;
    stageLayouts[0].widthInChunks = 0;
    stageLayouts[1].layerKind = 0;
    ResetCurrentStageFolder();
    LoadStageFiles();
    EXPECT_STREQ(titleCardText, "LOOSE-ZONE") << "the act file";
    // Ten cells do not fit in one chunk of eight, so the width rounds up to 2.
    EXPECT_EQ(stageLayouts[0].widthInChunks, 2);
    EXPECT_EQ(stageLayouts[1].layerKind, 1) << "the backgrounds file";
    EXPECT_EQ(tileGfx[256], 128) << "the tile sheet";
}

TEST_F(StageBuild, MistakesAreReportedAtTheirLineAndWriteNothing) {
    WriteText(Root() / "src/tiles.pix", TilePicture({Rows([](int, int) { return true; })}));
    // 529 different chunks: each chunk spells its number in tiles 0 and 1.
    std::string manyChunks = "[";
    // 23 x 23 chunks make 529, which is 17 over the limit of 512.
    for (int y = 0; y < 23 * 8; ++y) {
        std::string row;
        for (int x = 0; x < 23 * 8; ++x) {
            // bit is the cell's place in its chunk. The low ten bits of chunk + 1 repeat through
            // the 64 cells, and ten bits are enough for 529. Adding 1 keeps the first chunk from
            // being blank, which would match the empty chunk 0; it spells 1 and so fills cells 0,
            // 10, 20 and on to 60.
            int chunk = (y / 8) * 23 + x / 8, bit = (y % 8) * 8 + x % 8;
            row += ((chunk + 1) >> (bit % 10) & 1) ? '#' : ' ';
        }
        manyChunks += std::string(y ? "," : "") + "\"" + row + "\"";
    }
    manyChunks += "]";
    std::string manyObjects = "[";
    for (int i = 0; i < 1025; ++i)
        manyObjects += std::string(i ? "," : "") + "{\"type\": 0, \"x\": 0, \"y\": 0}";
    manyObjects += "]";
    const std::string act = R"("acts": [{"id": "1"}])";
    struct Case {
        const char *name;
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"unknown-object-type",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\", \"objects\": [\n{\"type\": "
         "\"Rnig\", \"x\": 0, "
         "\"y\": 0}]}]}",
         "src/stage.json:2: unknown object type 'Rnig'"},
        {"too-many-objects", "{\"acts\": [{\"id\": \"1\",\n \"objects\": " + manyObjects + "}]}",
         "src/stage.json:1: too many objects: act 1 places 1025; an act holds at most 1024"},
        {"tile-past-the-sheet",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\", \"layers\": [\n{\"rows\": "
         "[\"#\"], "
         "\"legend\": {\"#\": 9}}]}]}",
         "src/stage.json:2: the layer 'act 1 layer' uses tile 9; the stage has tiles 0 to 1"},
        {"chunks-beyond-512",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\", \"layers\": [{\"legend\": "
         "{\"#\": 1}, "
         "\"rows\": " +
             manyChunks + "}]}]}",
         "chunks beyond 512: the foreground of act 1 needs more different 128 x 128 chunks than the stage "
         "holds"},
        {"title-card-past-23", "{\"acts\": [{\"id\": \"1\",\n \"title\": \"" + std::string(24, 'T') + "\"}]}",
         "src/stage.json:2: the title card '" + std::string(24, 'T') +
             "' is 24 characters long; its field holds 23"},
        {"act-id-past-3", "{\"acts\": [{\n\"id\": \"1234\"}]}",
         "src/stage.json:2: the act's id '1234' is 4 characters"},
        {"two-layers-in-one-cell",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\", \"layers\": [{\"name\": "
         "\"a\", \"rows\": "
         "[\"#\"], \"legend\": {\"#\": 1}},\n {\"name\": \"b\", \"rows\": [\"#\"], \"legend\": {\"#\": "
         "1}}]}]}",
         "src/stage.json:2: cell (0, 0) of the foreground of act 1 is filled by both 'a' and 'b'"},
        {"row-character-not-in-the-legend",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\", \"layers\": [{\"legend\": "
         "{\"#\": 1}, "
         "\"rows\": [\n\"#?\"]}]}]}",
         "src/stage.json:2: '?' at column 1 is not in the legend"},
        {"background-in-an-act",
         "{\"acts\": [{\"id\": \"1\", \"layers\": [\n{\"layer\": 2, \"rows\": []}]}]}",
         "src/stage.json:2: an act's own layers are the foreground"},
        {"drawing-a-layer-the-stage-lacks",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\",\n \"activeLayers\": [2, "
         "0]}]}",
         "src/stage.json:2: activeLayers draws layer 2, which the stage does not have"},
        {"bands-past-the-layer",
         "{\"backgrounds\": {\"layers\": [{\"layer\": 1, \"rows\": [],\n \"lines\": \"100 0.5, 100 "
         "0.25\"}]}, " +
             act + "}",
         "src/stage.json:2: the bands cover 200 lines; the layer has 128"},
        {"acts-disagreeing-on-the-foreground-wave",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"]}, \"acts\": [{\"id\": \"1\", \"layers\": [{\"rows\": "
         "[\"#\"], "
         "\"legend\": {\"#\": 1}, \"wave\": true}]},\n {\"id\": \"2\", \"layers\": [{\"rows\": [\"#\"], "
         "\"legend\": "
         "{\"#\": 1}}]}]}",
         "src/stage.json:2: 'wave' of the foreground of act 2 differs from the foreground of act 1"},
        {"misspelt-layer-property",
         "{\"backgrounds\": {\"layers\": [{\"layer\": 1, \"rows\": [],\n \"xspeed\": 0.5}]}, " + act + "}",
         "src/stage.json:2: the layer 'background layer': unknown property 'xspeed'"},
        {"stage-object-name-past-15", "{\"objects\": [\n{\"name\": \"An Object Name Too Long\"}]}",
         "src/stage.json:2: the object name 'An Object Name Too Long' must have 1 to 15 characters besides "
         "spaces"},
        {"stage-object-already-global", "{\"objects\": [\n\"Ring\"]}",
         "src/stage.json:2: the object 'Ring' is already a type of this stage"},
        {"malformed-heights",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"], \"properties\": {\"1\": {\n\"heights\": \"1 2 3\"}}}, " +
             act + "}",
         "src/stage.json:2: heights are 16 numbers 0-15"},
        {"unknown-tile-property",
         "{\"tiles\": {\"sheets\": [\"tiles.pix\"], \"properties\": {\"1\": {\n\"solidity\": \"top\"}}}, " +
             act + "}",
         "src/stage.json:2: src/tiles.pix tile 0: unknown property 'solidity'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "src/stage.json", c.source);
        std::string err;
        EXPECT_EQ(RunStage({"src/stage.json", "--config", "game.json", "-o", "out"}, &err), 1);
        EXPECT_NE(err.find(c.expected), std::string::npos) << "expected: " << c.expected << "\nseen: " << err;
        // The folder is shared by all the cases and not cleared between them, so output written by
        // one case would also fail the cases after it.
        EXPECT_FALSE(fs::exists(Root() / "out"));
    }
}

} // namespace
