// The stage tool's model between reading sources (the stage JSON, Tiled maps and tilesets) and
// writing the stage files: tiles with their properties and collision shapes, layers as grids of
// 16 x 16 cells, placed objects.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/image_source.h"
#include "tools/quill/common/json_source.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::stage {

enum {
    CELL_PIXELS = 16,
    CHUNK_CELLS = 8,
    CHUNK_PIXELS = 128,
    STAGE_TILE_LIMIT = 1024,
    STAGE_CHUNK_LIMIT = 512,
    LAYER_CHUNK_LIMIT = 255, // chunks across or down one layer
    BACKGROUND_LIMIT = 8,
    PLACED_OBJECT_LIMIT = 1024, // entities 32-1055
    TITLE_CARD_LIMIT = 23,
    PARALLAX_ENTRY_LIMIT = 255, // index 255 cannot be written in the scroll index code
    NO_LAYER = 9
};

enum Solidity : uint8_t { SOLID_ALL = 0, SOLID_TOP = 1, SOLID_SIDES = 2, SOLID_NONE = 3 };

// Named values with the place they were given: Tiled custom properties, or the keys of an object in
// the stage source.
using Properties = std::map<std::string, JsonNode>;

// Typed reads of a property value; numbers may also be written as texts ("0x20", "-3").
std::optional<double> PropertyNumber(const JsonNode &node, Diagnostics &diag, const std::string &what);
std::optional<int64_t> PropertyInteger(const JsonNode &node, Diagnostics &diag, const std::string &what,
                                       int64_t min, int64_t max);
std::optional<bool> PropertyBool(const JsonNode &node, Diagnostics &diag, const std::string &what);
// One of names (or its position as a number).
std::optional<int> PropertyChoice(const JsonNode &node, Diagnostics &diag, const std::string &what,
                                  const std::vector<std::string> &names);

// Reports every property not in allowed.
bool CheckProperties(const Properties &props, const std::vector<std::string> &allowed,
                     const std::string &where, Diagnostics &diag);

// A filled region of a tile's collision editor: pixels whose centre lies inside are solid.
struct Shape {
    enum Kind { rectangle, ellipse, polygon } kind = rectangle;
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::pair<double, double>> points; // polygon corners, absolute in the tile
    bool Contains(double px, double py) const;
};

struct TileDef {
    SourceImage image; // 16 x 16
    Properties props;
    std::vector<Shape> shapes; // from Tiled's collision editor; empty: the picture's pixels decide
    std::string where;         // "tiles.png tile 12" for messages
    bool blank = false;        // no picture (tile 0, gaps of image collections)
};

// A cell of a layer: which tile, mirrored how, and what the layer or legend says about its plane
// and solidity (-1: the tile decides).
struct Cell {
    bool filled = false;
    uint16_t tile = 0;
    uint8_t flip = 0; // 1 left-right, 2 top-bottom
    int8_t plane = -1;
    std::array<int8_t, 2> solid{-1, -1};
    int part = -1; // the layer part it came from
};

// One source layer (a Tiled tile layer or an inline "layers" entry) feeding an engine layer.
struct LayerPart {
    int engineLayer = 0; // 0 foreground, 1-8 backgrounds
    std::string name;
    JsonNode where;
    Properties props;
    int width = 0, height = 0; // cells
    std::vector<Cell> cells;
    bool sizeFromContent = false;            // Tiled backgrounds: the tiles used decide the size
    double parallaxX = 1.0, parallaxY = 1.0; // Tiled's parallax factors: the speeds unless given
};

struct PlacedObject {
    JsonNode where;
    std::string typeName; // empty when typeNumber was given
    int typeNumber = -1;
    uint8_t propertyValue = 0;
    int32_t x = 0, y = 0; // 16.16 pixels
    uint16_t attributes = 0;
    std::array<int32_t, 15> fields{};
};

struct MapLayers {
    std::vector<LayerPart> parts;
    std::vector<PlacedObject> objects;
    Properties mapProps;
    int widthCells = 0, heightCells = 0;
    JsonNode where;
};

// Tiles of the whole stage folder: engine tile 0 is blank, then every tile set in order.
class TileRegistry {
  public:
    TileRegistry();
    // Adds a tile set under key (a resolved file path) unless it is there; returns its first tile.
    // A set registered from a plain picture takes over the properties of a later Tiled tileset of the
    // same picture.
    int Add(const std::string &key, std::vector<TileDef> tiles, bool fromTiled);
    std::optional<int> FirstOf(const std::string &key) const;
    std::vector<TileDef> &Tiles() { return tiles_; }
    const std::vector<TileDef> &Tiles() const { return tiles_; }

  private:
    struct Set {
        std::string key;
        int first;
        int count;
        bool fromTiled;
    };
    std::vector<Set> sets_;
    std::vector<TileDef> tiles_;
};

// Tiled: reads a map (JSON), registering its tilesets, into layer parts and objects.
std::optional<MapLayers> ReadTiledMap(const std::string &path, TileRegistry &tiles,
                                      std::vector<std::string> &inputs,
                                      std::vector<std::unique_ptr<JsonDocument>> &documents,
                                      Diagnostics &diag);

// A Tiled tileset file (JSON) or a picture, cut into tiles.
std::optional<std::vector<TileDef>> ReadTileSheet(const std::string &path, std::vector<std::string> &inputs,
                                                  std::vector<std::unique_ptr<JsonDocument>> &documents,
                                                  Diagnostics &diag);

// Object placement fields from properties (shared by Tiled objects and the stage source).
bool ReadObjectFields(const Properties &props, PlacedObject &object, Diagnostics &diag);
extern const std::vector<std::string> kObjectFieldNames;

// ---- collision masks ----

// One tile's record on one collision plane as the mask file stores it.
struct MaskRecord {
    bool roof = false;
    uint8_t flags = 0;
    std::array<uint8_t, 4> angles{}; // floor, left wall, right wall, roof
    std::array<int, 16> heights{};   // 0-15, or -1 for a column with nothing solid
    bool operator==(const MaskRecord &) const = default;
};

using SolidGrid = std::array<std::array<bool, 16>, 16>; // [row][column]

// The record for a shape: floor type when every solid column reaches the bottom row, roof type
// when every one reaches the top row (and not all reach the bottom), floor type from the top of
// each column otherwise. Angles come from the surfaces.
MaskRecord MaskFromSolid(const SolidGrid &solid);
// Floor, left-wall, right-wall and roof angles of a record's surfaces (256 per turn).
std::array<uint8_t, 4> SurfaceAngles(const MaskRecord &record);
std::array<uint8_t, 15> EncodeMaskRecord(const MaskRecord &record);
bool HasSolid(const MaskRecord &record);

} // namespace quill::stage
