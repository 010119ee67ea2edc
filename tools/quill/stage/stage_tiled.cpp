// Tiled JSON maps and tilesets (and plain tile pictures) into the stage model; property readers.
//
// A map's tile layers become layer parts: the custom property "layer" (0-8, default 0) names the
// engine layer, so several Tiled layers can make up one (the foreground's low and high plane, say).
// GIDs carry the flips in their top bits; a rotated tile (the diagonal flag) cannot be shown by the
// engine. Object layers become placed objects; group layers pass their properties on to their
// children and multiply their parallax factors into them.
#include "tools/quill/stage/stage_model.h"

#include "tools/quill/common/files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace quill::stage {

namespace {

// The low 28 bits are the tile id and the four flags fill the bits above, so 0x80000005 is tile id
// 5 mirrored left-right. Id 0 means an empty cell, which is why a tileset's firstgid starts at 1.
enum : uint32_t {
    GID_FLIP_X = 0x80000000u,
    GID_FLIP_Y = 0x40000000u,
    GID_FLIP_DIAGONAL = 0x20000000u,
    GID_ROTATE_HEX = 0x10000000u,
    GID_MASK = 0x0FFFFFFFu
};

// The cast to uint8_t matters: std::tolower is undefined for a negative char, which a byte of a
// UTF-8 name can be.
std::string Lower(std::string text) {
    for (char &c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

// Tiled stores custom properties as [{"name": ..., "type": ..., "value": ...}].
Properties ReadPropertyList(const JsonNode &list, Diagnostics &diag) {
    Properties props;
    // A missing list is normal and gives an empty map without a message. A malformed entry further
    // down is reported and skipped, so the remaining entries are still read and checked.
    if (!list.Exists()) return props;
    if (!list.ExpectArray(diag, "\"properties\"")) return props;
    for (const JsonNode &item : list.Elements()) {
        if (!item.IsObject() || !item["name"].IsString()) {
            item.Error(diag, "a property needs a \"name\" and a \"value\"");
            continue;
        }
        std::string name = item["name"].Value().get<std::string>();
        // emplace keeps the first value of a repeated name; the second is dropped with an error.
        if (!props.emplace(name, item["value"]).second)
            item.Error(diag, "the property '" + name + "' is given twice");
    }
    return props;
}

// Collects six bits per character and emits a byte whenever eight are there. Padding and line
// breaks are skipped, and leftover bits at the end are dropped: "AQAAAA==" has six digits, 36
// bits, which give the bytes 1, 0, 0, 0 and four unused bits. A character outside the alphabet
// fails the whole text.
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string &text) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == '\n' || c == '\r' || c == ' ')
            continue;
        else
            return std::nullopt;
        // Bits already written stay in the buffer and are shifted out at the top in time; the cast
        // to uint8_t below cuts them off. At most 12 bits are pending here, so 32 are plenty.
        buffer = buffer << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(buffer >> bits));
        }
    }
    return out;
}

// A GID as Tiled writes it: a 32-bit pattern (flags in the top bits); anything else reads as 0.
uint32_t GidOf(const JsonNode &node) {
    // A value that is no number becomes 0, an empty cell, so it still takes up its place in the
    // layer's grid.
    if (!node.IsNumber()) return 0;
    // A double holds all 32-bit integers exactly, so the flag bits survive: 2147483653 becomes
    // 0x80000005. The range is tested before the conversion because converting an out-of-range
    // double to uint32_t is undefined.
    double d = node.Value().get<double>();
    return d >= 0 && d <= 4294967295.0 && d == std::floor(d) ? uint32_t(d) : 0;
}

// Links a map's own numbering to the registry's: ids firstGid to firstGid + count - 1 are the
// tiles from firstTile on. The same tileset can have another firstGid in another map, so these
// entries belong to one ReadTiledMap call.
struct MapTileset {
    uint32_t firstGid;
    int firstTile; // engine tile of the set's tile 0
    int count;
    std::string name;
    bool failed = false; // reported already: the cells that use it are not reported again
};

// The cells of a layer that cannot be used, reported once per layer and cause.
struct BadCells {
    std::string first; // "cell (3, 4)"
    size_t count = 0;
};

// Cuts a tileset picture: 16-pixel tiles with the set's margin and spacing.
std::vector<TileDef> CutPicture(const SourceImage &picture, int margin, int spacing, int columns, int count,
                                const std::string &label) {
    std::vector<TileDef> tiles;
    // One spacing is added because no gap follows the last tile: a 67-pixel picture with no margin
    // and a spacing of 1 has (67 + 1) / 17 = 4 columns. A column count given by the tileset is
    // used as it is.
    if (columns <= 0) columns = std::max(0, (picture.width - 2 * margin + spacing) / (CELL_PIXELS + spacing));
    int rows = std::max(0, (picture.height - 2 * margin + spacing) / (CELL_PIXELS + spacing));
    // A negative count asks for all tiles that fit; it comes from a tileset without "tilecount"
    // and from plain pictures.
    if (count < 0) count = columns * rows;
    // The test on columns also keeps the remainder and division below from dividing by zero when
    // the picture is narrower than a tile.
    for (int i = 0; i < count && columns > 0; ++i) {
        // With margin 1, spacing 2 and 4 columns, tile 5 is in column 1 of row 1 and starts at
        // (19, 19).
        int x = margin + (i % columns) * (CELL_PIXELS + spacing),
            y = margin + (i / columns) * (CELL_PIXELS + spacing);
        // Stopping, not skipping, keeps a tile's position in the list equal to its id. The list
        // may end up shorter than count; a later reference past its end is reported by the
        // callers.
        if (x + CELL_PIXELS > picture.width || y + CELL_PIXELS > picture.height) break;
        TileDef tile;
        tile.image = CropImage(picture, x, y, CELL_PIXELS, CELL_PIXELS);
        tile.where = label + " tile " + std::to_string(i);
        // A picture has no lines to point at, so its messages name the tile instead.
        if (tile.image.rowLines.empty()) tile.image.path = tile.where;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

// Turns the collision editor's objects into shapes for Shape::Contains. An object that is neither
// polygon nor ellipse stays a rectangle, the default kind. If all objects are dropped the result
// is empty, which for a TileDef means that the picture's pixels decide.
std::vector<Shape> ReadShapes(const JsonNode &group, Diagnostics &diag) {
    std::vector<Shape> shapes;
    for (const JsonNode &object : group["objects"].Elements()) {
        // Missing numbers count as 0.
        auto num = [&](const char *key) {
            return object[key].IsNumber() ? object[key].Value().get<double>() : 0.0;
        };
        Shape shape;
        shape.x = num("x"), shape.y = num("y"), shape.w = num("width"), shape.h = num("height");
        if (object["polygon"].IsArray()) {
            shape.kind = Shape::polygon;
            for (const JsonNode &p : object["polygon"].Elements()) {
                double px = p["x"].IsNumber() ? p["x"].Value().get<double>() : 0.0;
                double py = p["y"].IsNumber() ? p["y"].Value().get<double>() : 0.0;
                // The corners are stored as offsets from the object's position, while Contains
                // expects them absolute in the tile: an object at (4, 8) with a corner at (12, 0)
                // gives (16, 8).
                shape.points.push_back({shape.x + px, shape.y + py});
            }
            // Fewer than three corners enclose no area.
            if (shape.points.size() < 3) continue;
        } else if (object["ellipse"].IsBool() && object["ellipse"].Value().get<bool>()) {
            shape.kind = Shape::ellipse;
        } else if (object["polyline"].Exists() ||
                   (object["point"].IsBool() && object["point"].Value().get<bool>())) {
            continue; // lines and points enclose nothing
        }
        if (object["rotation"].IsNumber() && object["rotation"].Value().get<double>() != 0.0)
            object.Warning(diag, "a rotated collision shape is used without its rotation");
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// A tileset object (embedded in a map, or a tileset file's root) into tiles.
std::optional<std::vector<TileDef>> ReadTilesetObject(const JsonNode &set, const std::string &baseDir,
                                                      std::vector<std::string> &inputs, Diagnostics &diag,
                                                      std::string *imageKey) {
    // Errors below are reported and mostly passed over so that one run shows as many as possible.
    // Comparing the count at the end then rejects the set without being misled by errors reported
    // before this call.
    int errorsBefore = diag.ErrorCount();
    // Sizes of the set; a value outside a sensible range is reported and stops the set.
    bool sizesOk = true;
    // Returns the fallback both for a missing key and for a bad value; sizesOk tells the two
    // apart. It is tested after all the sizes are read, so several bad sizes are reported
    // together.
    auto intField = [&](const char *key, int fallback) {
        if (!set[key].Exists()) return fallback;
        auto v = set[key].AsInteger(diag, std::string("the tileset's ") + key, 0, 65535);
        if (!v) sizesOk = false;
        return v ? int(*v) : fallback;
    };
    int tileW = intField("tilewidth", CELL_PIXELS), tileH = intField("tileheight", CELL_PIXELS);
    int margin = intField("margin", 0), spacing = intField("spacing", 0), columns = intField("columns", 0);
    // Without a "tilecount" the -1 makes CutPicture work out the number from the picture.
    int tileCount = intField("tilecount", -1);
    std::string name = set["name"].IsString() ? set["name"].Value().get<std::string>() : "tileset";
    std::vector<TileDef> tiles;
    if (!sizesOk) return std::nullopt;
    // One picture for the whole set is cut up here. A set without it is an image collection: the
    // list starts empty and grows in the loop over "tiles", where the size of each picture is
    // checked instead of the set's tile size.
    if (set["image"].IsString()) {
        if (tileW != CELL_PIXELS || tileH != CELL_PIXELS) {
            set.Error(diag, "the tileset '" + name + "' has " + std::to_string(tileW) + " x " +
                                std::to_string(tileH) + " tiles; the engine's tiles are 16 x 16");
            return std::nullopt;
        }
        std::string image = ResolvePath(baseDir, set["image"].Value().get<std::string>());
        // Listed before the file is tested, so a picture that cannot be read still counts as an
        // input of the stage.
        inputs.push_back(image);
        // Lets the map reader register an embedded tileset under its picture's path, so that it
        // shares its tiles with another use of the same picture.
        if (imageKey) *imageKey = image;
        if (!FileReadable(image)) {
            set["image"].Error(diag, "cannot read the image '" + set["image"].Value().get<std::string>() +
                                         "' of the tileset '" + name + "' (" + image + ")");
            return std::nullopt;
        }
        auto picture = LoadSourceImage(image, diag); // reports its own problems at their lines
        if (!picture) return std::nullopt;
        // Tiled numbers the tiles of the picture it saw; another size numbers them differently
        int declaredW = intField("imagewidth", picture->width),
            declaredH = intField("imageheight", picture->height);
        if (declaredW != picture->width || declaredH != picture->height) {
            set["image"].Error(diag, "the tileset '" + name + "' was made for a " +
                                         std::to_string(declaredW) + " x " + std::to_string(declaredH) +
                                         " picture, but '" + set["image"].Value().get<std::string>() +
                                         "' is " + std::to_string(picture->width) + " x " +
                                         std::to_string(picture->height) +
                                         ": open the tileset in Tiled again (or restore the picture)");
            return std::nullopt;
        }
        // Pixels that match the colour lose their alpha and keep their other values. A pixel with
        // an index of 0 or more is left alone, even if its colour is the same.
        if (set["transparentcolor"].IsString()) {
            if (auto key = ParseColour(set["transparentcolor"].Value().get<std::string>()))
                for (Pixel &p : picture->pixels)
                    if (p.index < 0 && p.r == key->r && p.g == key->g && p.b == key->b) p.a = 0;
        }
        tiles = CutPicture(*picture, margin, spacing, columns, tileCount, image);
    }
    for (const JsonNode &entry : set["tiles"].Elements()) {
        // The upper bound also limits the filling of gaps below: no id can make the list longer
        // than STAGE_TILE_LIMIT.
        auto id = entry["id"].AsInteger(diag, "a tile's id", 0, STAGE_TILE_LIMIT - 1);
        if (!id) continue;
        if (entry["image"].IsString()) {
            // An image collection: every tile has a picture of its own.
            std::string image = ResolvePath(baseDir, entry["image"].Value().get<std::string>());
            inputs.push_back(image);
            if (!FileReadable(image)) {
                entry["image"].Error(diag, "cannot read the tile picture '" +
                                               entry["image"].Value().get<std::string>() + "' (" + image +
                                               ")");
                continue;
            }
            auto picture = LoadSourceImage(image, diag);
            if (!picture) continue;
            if (picture->width != CELL_PIXELS || picture->height != CELL_PIXELS) {
                entry.Error(diag, "the tile picture '" + image + "' is " + std::to_string(picture->width) +
                                      " x " + std::to_string(picture->height) +
                                      "; the engine's tiles are 16 x 16");
                continue;
            }
            // The ids of a collection may have gaps and come in any order. If the first entry has
            // id 3, tiles 0 to 3 are added as blanks and tile 3 is then filled; a later entry with
            // id 1 replaces its blank. This keeps list positions equal to Tiled's ids.
            while (tiles.size() <= size_t(*id)) {
                TileDef gap;
                gap.blank = true;
                gap.image = SourceImage{
                    image, CELL_PIXELS, CELL_PIXELS, std::vector<Pixel>(CELL_PIXELS * CELL_PIXELS), {}};
                gap.where = name + " tile " + std::to_string(tiles.size());
                tiles.push_back(std::move(gap));
            }
            tiles[size_t(*id)].image = std::move(*picture);
            tiles[size_t(*id)].blank = false;
            tiles[size_t(*id)].where = image;
        }
        // Reached by entries without a picture of their own, which can add properties and shapes
        // to an existing tile but cannot create one.
        if (size_t(*id) >= tiles.size()) {
            entry.Error(diag, "the tileset '" + name + "' has no tile " + std::to_string(*id) + ": it has " +
                                  std::to_string(tiles.size()) + (tiles.size() == 1 ? " tile" : " tiles"));
            continue;
        }
        // The reference is taken after the list has grown, since push_back may move the elements
        // and leave an earlier reference dangling.
        TileDef &tile = tiles[size_t(*id)];
        tile.props = ReadPropertyList(entry["properties"], diag);
        if (entry["objectgroup"].IsObject()) tile.shapes = ReadShapes(entry["objectgroup"], diag);
    }
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return tiles;
}

// Looks at the first character that is not white space: XML starts with '<', which no JSON text
// can. An unreadable or empty file gives false, so the caller goes on to its normal loading.
bool LooksLikeXml(const std::string &path) {
    auto text = ReadTextFile(path);
    if (!text) return false;
    size_t first = text->find_first_not_of(" \t\r\n");
    return first != std::string::npos && (*text)[first] == '<';
}

// What a group hands down. It is copied for each child, so a layer that changes its copy does not
// affect its siblings.
struct LayerContext {
    Properties props;
    double parallaxX = 1.0, parallaxY = 1.0;
};

} // namespace

// ---- properties ----

std::optional<double> PropertyNumber(const JsonNode &node, Diagnostics &diag, const std::string &what) {
    // Text goes through strtod, which also reads hexadecimal, so "0x20" gives 32. The whole text
    // must be used up: "3px" fails, and so do an empty text and one that gives infinity or NaN.
    if (node.IsNumber()) return node.Value().get<double>();
    if (node.IsString()) {
        std::string text = node.Value().get<std::string>();
        char *end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        if (!text.empty() && !*end && std::isfinite(v)) return v;
    }
    node.Error(diag, what + " must be a number");
    return std::nullopt;
}

std::optional<int64_t> PropertyInteger(const JsonNode &node, Diagnostics &diag, const std::string &what,
                                       int64_t min, int64_t max) {
    std::optional<int64_t> value;
    if (node.IsNumber()) {
        double d = node.Value().get<double>();
        // The magnitude is tested before the cast because a double outside the range of int64_t
        // cannot be converted. NaN fails the comparison with its own floor.
        if (d == std::floor(d) && std::fabs(d) < 9e18) value = int64_t(d);
    } else if (node.IsString()) {
        // Decimal, or hexadecimal after "0x"; a leading zero does not make it octal.
        std::string text = node.Value().get<std::string>();
        // The base is chosen here because base 0 would let strtoll read "010" as octal 8. Now
        // "010" is 10, "0x20" is 32 and "-0x10" is -16.
        bool hex = text.rfind("0x", 0) == 0 || text.rfind("-0x", 0) == 0 || text.rfind("0X", 0) == 0;
        char *end = nullptr;
        // On overflow strtoll returns the nearest limit of long long, which the range test below
        // turns down for the ranges used in this file.
        long long v = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
        if (!text.empty() && !*end) value = v;
    }
    if (value && *value >= min && *value <= max) return value;
    node.Error(diag,
               what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return std::nullopt;
}

// Accepts a real boolean, the words in any case ("True"), or the numbers 0 and 1. The text "1" is
// not accepted.
std::optional<bool> PropertyBool(const JsonNode &node, Diagnostics &diag, const std::string &what) {
    if (node.IsBool()) return node.Value().get<bool>();
    if (node.IsString()) {
        std::string text = Lower(node.Value().get<std::string>());
        if (text == "true") return true;
        if (text == "false") return false;
    }
    if (node.IsNumber() && (node.Value().get<double>() == 0 || node.Value().get<double>() == 1))
        return node.Value().get<double>() == 1;
    node.Error(diag, what + " must be true or false");
    return std::nullopt;
}

// Returns the position in names. The given text is lowered but the names are not, so callers must
// pass names in lower case. With three names the numbers 0 to 2 are accepted and 3 is an error; a
// number written as text is looked up as a name.
std::optional<int> PropertyChoice(const JsonNode &node, Diagnostics &diag, const std::string &what,
                                  const std::vector<std::string> &names) {
    if (node.IsString()) {
        std::string text = Lower(node.Value().get<std::string>());
        for (size_t i = 0; i < names.size(); ++i)
            if (text == names[i]) return int(i);
    } else if (node.IsNumber()) {
        double d = node.Value().get<double>();
        if (d == std::floor(d) && d >= 0 && d < double(names.size())) return int(d);
    }
    std::string known;
    for (const auto &n : names) known += (known.empty() ? "" : ", ") + n;
    node.Error(diag, what + " is one of " + known);
    return std::nullopt;
}

// Goes on after an unknown name so that all of them are reported. A caller may ignore the result
// and rely on the error count, as ReadTiledMap does.
bool CheckProperties(const Properties &props, const std::vector<std::string> &allowed,
                     const std::string &where, Diagnostics &diag) {
    bool ok = true;
    for (const auto &[name, node] : props) {
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
        std::string known;
        for (const auto &a : allowed) known += (known.empty() ? "" : ", ") + a;
        node.Error(diag, where + ": unknown property '" + name + "' (known: " + known + ")");
        ok = false;
    }
    return ok;
}

// ---- placed objects ----

const std::vector<std::string> kObjectFieldNames = {
    "state",          "direction", "scale",     "rotation", "drawOrder", "priority", "alpha", "animation",
    "animationSpeed", "frame",     "inkEffect", "value0",   "value1",    "value2",   "value3"};

// The position of a name in kObjectFieldNames is at once its index in oneByte, its attribute bit
// and its index in fields, so these must change together. A bad value is reported and its bit
// stays clear, while the remaining fields are still read.
bool ReadObjectFields(const Properties &props, PlacedObject &object, Diagnostics &diag) {
    // Attribute bit i carries field i; 1-byte fields are 0-255, the others any 32-bit value.
    static const bool oneByte[15] = {false, true, false, false, true,  true,  true, true,
                                     false, true, true,  false, false, false, false};
    bool ok = true;
    for (size_t i = 0; i < kObjectFieldNames.size(); ++i) {
        auto it = props.find(kObjectFieldNames[i]);
        if (it == props.end()) continue;
        auto value = oneByte[i] ? PropertyInteger(it->second, diag, "'" + kObjectFieldNames[i] + "'", 0, 255)
                                : PropertyInteger(it->second, diag, "'" + kObjectFieldNames[i] + "'",
                                                  INT32_MIN, UINT32_MAX);
        if (!value) {
            ok = false;
            continue;
        }
        // The bit separates a field given as 0 from one not given. "direction" is field 1 and sets
        // 0x0002; "frame" is field 9 and sets 0x0200.
        object.attributes |= uint16_t(1u << i);
        // The accepted range spans signed and unsigned 32-bit values, and both are stored by their
        // bit pattern: -3 stays -3, and 0xFFFFFFFF becomes -1.
        object.fields[i] = int32_t(uint32_t(*value));
    }
    // This value has no attribute bit; without the property, the object keeps the value it had.
    if (auto it = props.find("property"); it != props.end()) {
        if (auto value = PropertyInteger(it->second, diag, "'property'", 0, 255))
            object.propertyValue = uint8_t(*value);
        else
            ok = false;
    }
    return ok;
}

// ---- tiles ----

TileRegistry::TileRegistry() {
    // The blank tile must go in before any set: it takes index 0, so the first set added starts at
    // tile 1.
    TileDef blank;
    blank.blank = true;
    blank.image =
        SourceImage{"", CELL_PIXELS, CELL_PIXELS, std::vector<Pixel>(CELL_PIXELS * CELL_PIXELS), {}};
    blank.where = "tile 0 (blank)";
    tiles_.push_back(std::move(blank));
}

int TileRegistry::Add(const std::string &key, std::vector<TileDef> tiles, bool fromTiled) {
    for (Set &set : sets_) {
        if (set.key != key) continue;
        // Only properties and shapes are taken over. Pictures and tile numbers stay, so cells that
        // already refer to the set remain valid. The loop stops at the shorter of the two lists,
        // and setting fromTiled afterwards means a third registration changes nothing.
        if (fromTiled && !set.fromTiled) {
            for (int i = 0; i < set.count && size_t(i) < tiles.size(); ++i) {
                tiles_[size_t(set.first + i)].props = tiles[size_t(i)].props;
                tiles_[size_t(set.first + i)].shapes = tiles[size_t(i)].shapes;
            }
            set.fromTiled = true;
        }
        return set.first;
    }
    // A set starts where the list ends: after the blank tile a set of 40 gets tiles 1 to 40, and
    // the next one starts at 41.
    int first = int(tiles_.size());
    sets_.push_back({key, first, int(tiles.size()), fromTiled});
    for (TileDef &t : tiles) tiles_.push_back(std::move(t));
    return first;
}

// Add stores a key once, so the first match is the only one. Keys are compared as plain text, so
// the caller must resolve the path in the same way as for Add.
std::optional<int> TileRegistry::FirstOf(const std::string &key) const {
    for (const Set &set : sets_)
        if (set.key == key) return set.first;
    return std::nullopt;
}

std::optional<std::vector<TileDef>> ReadTileSheet(const std::string &path, std::vector<std::string> &inputs,
                                                  std::vector<std::unique_ptr<JsonDocument>> &documents,
                                                  Diagnostics &diag) {
    std::string ext = Lower(std::filesystem::path(path).extension().string());
    inputs.push_back(path);
    // A .tsx file is refused by its extension alone, without being opened; the JSON extensions are
    // checked by content, since XML may have been saved under them.
    if (ext == ".tsx" || ((ext == ".json" || ext == ".tsj") && LooksLikeXml(path))) {
        diag.Error(path, 0, "this tileset is saved as XML; save it as a JSON tileset (.tsj) in Tiled");
        return std::nullopt;
    }
    if (ext == ".json" || ext == ".tsj") {
        auto doc = JsonDocument::Load(path, diag);
        if (!doc) return std::nullopt;
        JsonNode root = doc->Root();
        // The tiles' properties hold nodes of this document after the function returns, so its
        // ownership goes to the caller's list, which has to outlive them.
        documents.push_back(std::move(doc));
        if (!root.ExpectObject(diag, "a tileset")) return std::nullopt;
        return ReadTilesetObject(root, FolderOf(path), inputs, diag, nullptr);
    }
    auto picture = LoadSourceImage(path, diag);
    if (!picture) return std::nullopt;
    // A plain picture has no margin, spacing or tile count to explain a remainder, so a side that
    // does not divide evenly is an error.
    if (picture->width % CELL_PIXELS || picture->height % CELL_PIXELS) {
        diag.Error(path, 0,
                   "a tile picture's sides are multiples of 16 pixels; this one is " +
                       std::to_string(picture->width) + " x " + std::to_string(picture->height));
        return std::nullopt;
    }
    // With 0 columns and a count of -1 CutPicture derives both: a 64 x 32 picture gives 4 columns,
    // 2 rows and 8 tiles.
    return CutPicture(*picture, 0, 0, 0, -1, path);
}

// ---- maps ----

std::optional<MapLayers> ReadTiledMap(const std::string &path, TileRegistry &tiles,
                                      std::vector<std::string> &inputs,
                                      std::vector<std::unique_ptr<JsonDocument>> &documents,
                                      Diagnostics &diag) {
    // A bad tileset, layer or object is reported and skipped so that the rest of the map is still
    // checked. The comparison at the end then discards the whole result, so no caller gets a
    // partly read map.
    int errorsBefore = diag.ErrorCount();
    inputs.push_back(path);
    if (LooksLikeXml(path)) {
        diag.Error(path, 0, "this map is saved as XML; save it as a JSON map (.tmj or .json) in Tiled");
        return std::nullopt;
    }
    auto doc = JsonDocument::Load(path, diag);
    if (!doc) return std::nullopt;
    JsonNode root = doc->Root();
    documents.push_back(std::move(doc));
    if (!root.ExpectObject(diag, "a Tiled map")) return std::nullopt;
    std::string baseDir = FolderOf(path);

    if (root["orientation"].IsString() && root["orientation"].Value().get<std::string>() != "orthogonal") {
        root["orientation"].Error(diag, "only orthogonal maps fit the engine's tile grid");
        return std::nullopt;
    }
    if (root["infinite"].IsBool() && root["infinite"].Value().get<bool>()) {
        root["infinite"].Error(
            diag, "an infinite map has no fixed size; turn 'Infinite' off in the map's properties");
        return std::nullopt;
    }
    auto tileW = root["tilewidth"].AsInteger(diag, "the map's tile width", 1, 4096);
    auto tileH = root["tileheight"].AsInteger(diag, "the map's tile height", 1, 4096);
    // The limit is 255 chunks of 8 cells, so 2040 cells each way.
    auto width = root["width"].AsInteger(diag, "the map's width", 1, LAYER_CHUNK_LIMIT * CHUNK_CELLS);
    auto height = root["height"].AsInteger(diag, "the map's height", 1, LAYER_CHUNK_LIMIT * CHUNK_CELLS);
    if (!tileW || !tileH || !width || !height) return std::nullopt;
    if (*tileW != CELL_PIXELS || *tileH != CELL_PIXELS) {
        root.Error(diag, "the map's tiles are " + std::to_string(*tileW) + " x " + std::to_string(*tileH) +
                             "; the engine's are 16 x 16");
        return std::nullopt;
    }

    MapLayers map;
    map.where = root;
    map.widthCells = int(*width);
    map.heightCells = int(*height);
    map.mapProps = ReadPropertyList(root["properties"], diag);

    // Tilesets, matched across maps by their file (or the picture of an embedded one).
    std::vector<MapTileset> sets;
    for (const JsonNode &ref : root["tilesets"].Elements()) {
        auto firstGid = ref["firstgid"].AsInteger(diag, "a tileset's firstgid", 1, GID_MASK);
        if (!firstGid) continue;
        std::optional<std::vector<TileDef>> defs;
        std::string key, name;
        if (ref["source"].IsString()) {
            key = ResolvePath(baseDir, ref["source"].Value().get<std::string>());
            name = key;
            // a tileset saved as XML is named for what it is, whether or not it is there
            if (!FileReadable(key) && Lower(std::filesystem::path(key).extension().string()) != ".tsx") {
                inputs.push_back(key);
                ref["source"].Error(diag, "cannot read the tileset '" +
                                              ref["source"].Value().get<std::string>() + "' (" + key + ")");
            } else {
                defs = ReadTileSheet(key, inputs, documents, diag);
            }
        } else {
            name = ref["name"].IsString() ? ref["name"].Value().get<std::string>() : "tileset";
            defs = ReadTilesetObject(ref, baseDir, inputs, diag, &key);
            // An embedded image collection has no single picture to be known by, so the map's path
            // and the set's name identify it when the same map is read again.
            if (key.empty()) key = path + "#" + name;
        }
        if (!defs) {
            // what is wrong with it is reported where it is; its cells are not reported one by one
            MapTileset failed{uint32_t(*firstGid), 0, 0, name};
            failed.failed = true;
            sets.push_back(failed);
            continue;
        }
        // The count must be read before defs is moved into the registry.
        int count = int(defs->size());
        int first = tiles.Add(key, std::move(*defs), true);
        sets.push_back({uint32_t(*firstGid), first, count, name});
    }
    // The search for a cell's tileset takes the last set whose firstGid is not above the id, which
    // is right only in ascending order.
    std::sort(sets.begin(), sets.end(), [](auto &a, auto &b) { return a.firstGid < b.firstGid; });

    // Layers, depth first; groups hand their properties and parallax to their children.
    std::vector<std::pair<JsonNode, LayerContext>> pending;
    auto children = root["layers"].Elements();
    // pending is a stack, so children are pushed in reverse to come off in file order. A group's
    // children land on top and are finished before the group's next sibling.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, LayerContext{}});
    while (!pending.empty()) {
        // This copies the entry, so it stays valid after pop_back and while a group pushes more
        // entries.
        auto [layer, context] = pending.back();
        pending.pop_back();
        std::string type = layer["type"].IsString() ? layer["type"].Value().get<std::string>() : "";
        std::string name = layer["name"].IsString() ? layer["name"].Value().get<std::string>() : type;
        Properties own = ReadPropertyList(layer["properties"], diag);
        LayerContext inner = context;
        // A layer's own property replaces one inherited from its group, so "layer" on a group sets
        // the engine layer for its children unless they give their own. Parallax factors are
        // multiplied instead: 0.5 within 0.5 gives 0.25.
        for (auto &[k, v] : own) inner.props[k] = v;
        if (layer["parallaxx"].IsNumber()) inner.parallaxX *= layer["parallaxx"].Value().get<double>();
        if (layer["parallaxy"].IsNumber()) inner.parallaxY *= layer["parallaxy"].Value().get<double>();

        if (type == "group") {
            auto sub = layer["layers"].Elements();
            for (auto it = sub.rbegin(); it != sub.rend(); ++it) pending.push_back({*it, inner});
            continue;
        }
        if (type == "objectgroup") {
            // Objects take nothing from their layer or its groups; just their own property list is
            // read.
            for (const JsonNode &object : layer["objects"].Elements()) {
                PlacedObject placed;
                placed.where = object;
                if (object["template"].Exists()) {
                    object.Error(diag, "object templates are not read; detach the object from its template");
                    continue;
                }
                std::string cls =
                    object["class"].IsString() ? object["class"].Value().get<std::string>() : "";
                if (cls.empty() && object["type"].IsString()) cls = object["type"].Value().get<std::string>();
                std::string objectName =
                    object["name"].IsString() ? object["name"].Value().get<std::string>() : "";
                // The class comes first, then "type", then the object's name, so a named object
                // with a class is placed by its class.
                placed.typeName = cls.empty() ? objectName : cls;
                if (placed.typeName.empty()) {
                    object.Error(diag, "an object needs a name or class: the object type it places");
                    continue;
                }
                auto num = [&](const char *k) {
                    return object[k].IsNumber() ? object[k].Value().get<double>() : 0.0;
                };
                double x = num("x"), y = num("y"), w = num("width"), h = num("height");
                // A 32 x 32 rectangle at (100, 200) is placed at (116, 216), a tile object of that
                // size and position at (116, 184).
                bool tileObject = object["gid"].IsNumber();
                // The object stands at the middle of its rectangle; a tile object's y is its bottom.
                double cx = x + w / 2, cy = tileObject ? y - h / 2 : y + h / 2;
                // 32768 pixels in 16.16 form would be 2^31, one more than an int32_t can hold.
                if (std::fabs(cx) >= 32768 || std::fabs(cy) >= 32768) {
                    object.Error(diag, "the object '" + placed.typeName + "' lies beyond 32767 pixels");
                    continue;
                }
                // 16.16 fixed point: 116.5 pixels becomes 7634944.
                placed.x = int32_t(std::llround(cx * 65536.0));
                placed.y = int32_t(std::llround(cy * 65536.0));
                Properties props = ReadPropertyList(object["properties"], diag);
                std::vector<std::string> allowed = kObjectFieldNames;
                allowed.push_back("property");
                CheckProperties(props, allowed, "the object '" + placed.typeName + "'", diag);
                ReadObjectFields(props, placed, diag);
                // The flips of a tile object stand in for a missing "direction" property; one that
                // is given wins, even if it is 0.
                if (tileObject && !props.count("direction")) {
                    uint32_t gid = GidOf(object["gid"]);
                    uint8_t direction = uint8_t(((gid & GID_FLIP_X) ? 1 : 0) | ((gid & GID_FLIP_Y) ? 2 : 0));
                    if (direction) {
                        // Bit 1 and fields[1] are the place of "direction" in kObjectFieldNames
                        // and must follow it if that order changes. A tile flipped both ways gives
                        // 3; an unflipped one leaves the bit clear.
                        placed.attributes |= 1u << 1;
                        placed.fields[1] = direction;
                    }
                }
                if (num("rotation") != 0.0 && !props.count("rotation"))
                    object.Warning(diag,
                                   "Tiled's rotation of this object is not used; set its 'rotation' property "
                                   "(512 per turn)");
                map.objects.push_back(std::move(placed));
            }
            continue;
        }
        if (type != "tilelayer") continue; // image layers have no place in the engine

        LayerPart part;
        part.name = name;
        part.where = layer;
        part.props = inner.props;
        part.parallaxX = inner.parallaxX;
        part.parallaxY = inner.parallaxY;
        // Looked up in the merged properties, so the number may come from an enclosing group. A
        // bad number drops the layer, as there is no telling where it belongs.
        if (auto it = part.props.find("layer"); it != part.props.end()) {
            auto number = PropertyInteger(it->second, diag, "the layer number", 0, BACKGROUND_LIMIT);
            if (!number) continue;
            part.engineLayer = int(*number);
        }
        part.width = map.widthCells;
        part.height = map.heightCells;
        part.sizeFromContent = part.engineLayer != 0;
        if (layer["chunks"].Exists()) {
            layer.Error(diag, "the layer '" + name +
                                  "' is stored in chunks (an infinite map); turn 'Infinite' off");
            continue;
        }
        std::vector<uint32_t> gids;
        JsonNode data = layer["data"];
        if (data.IsArray()) {
            for (const JsonNode &g : data.Elements()) gids.push_back(GidOf(g));
        } else if (data.IsString()) {
            std::string compression =
                layer["compression"].IsString() ? layer["compression"].Value().get<std::string>() : "";
            if (!compression.empty()) {
                layer.Error(diag, "the layer '" + name + "' is compressed (" + compression +
                                      "); set the map's tile layer format to CSV or uncompressed Base64");
                continue;
            }
            auto bytes = DecodeBase64(data.Value().get<std::string>());
            // Each cell takes four bytes, so any other length means that data is missing or
            // damaged.
            if (!bytes || bytes->size() % 4) {
                data.Error(diag, "the layer '" + name + "' has damaged Base64 data");
                continue;
            }
            // The bytes are little-endian: 05 00 00 80 is 0x80000005, tile id 5 with the
            // left-right flip.
            for (size_t i = 0; i + 3 < bytes->size(); i += 4)
                gids.push_back(uint32_t((*bytes)[i]) | uint32_t((*bytes)[i + 1]) << 8 |
                               uint32_t((*bytes)[i + 2]) << 16 | uint32_t((*bytes)[i + 3]) << 24);
        }
        // From here on, index i stands for column i % width and row i / width, which holds only if
        // the layer has exactly as many cells as the map.
        if (gids.size() != size_t(part.width) * size_t(part.height)) {
            layer.Error(diag, "the layer '" + name + "' holds " + std::to_string(gids.size()) +
                                  " cells; the map has " + std::to_string(part.width) + " x " +
                                  std::to_string(part.height));
            continue;
        }
        // All cells start unfilled; those that are empty or cannot be used are simply passed over
        // below.
        part.cells.resize(gids.size());
        BadCells rotated;
        std::map<uint32_t, BadCells> unknown; // by tile id
        for (size_t i = 0; i < gids.size(); ++i) {
            uint32_t gid = gids[i];
            uint32_t id = gid & GID_MASK;
            if (id == 0) continue;
            // Remembers the first place and counts the rest, so a tile used a thousand times gives
            // one message. In a layer 40 cells wide, index 125 is cell (5, 3).
            auto note = [&](BadCells &bad) {
                if (bad.count++ == 0)
                    bad.first = "cell (" + std::to_string(i % size_t(part.width)) + ", " +
                                std::to_string(i / size_t(part.width)) + ")";
            };
            // Tested before the tileset lookup, so a rotated cell is reported for its rotation and
            // not also as an unknown tile.
            if (gid & (GID_FLIP_DIAGONAL | GID_ROTATE_HEX)) {
                note(rotated);
                continue;
            }
            // There is no break, so the last match wins: with sets starting at 1 and 101, id 105
            // belongs to the second. owner stays null when the id is below the first set.
            const MapTileset *owner = nullptr;
            for (const MapTileset &s : sets)
                if (s.firstGid <= id) owner = &s;
            if (owner && owner->failed) continue;
            // The subtraction cannot wrap, as the owner's firstGid is not above id. An id past the
            // end of its set, in the gap before the next one, counts as unknown.
            if (!owner || id - owner->firstGid >= uint32_t(owner->count)) {
                note(unknown[id]);
                continue;
            }
            Cell &cell = part.cells[i];
            cell.filled = true;
            // With firstTile 41 and firstGid 101, id 105 becomes engine tile 45. The clamp keeps a
            // number too large for 16 bits from wrapping round to an ordinary low tile.
            cell.tile =
                uint16_t(std::min<uint32_t>(uint32_t(owner->firstTile) + id - owner->firstGid, 0xFFFF));
            cell.flip = uint8_t(((gid & GID_FLIP_X) ? 1 : 0) | ((gid & GID_FLIP_Y) ? 2 : 0));
        }
        // One bad cell gives " at cell (3, 4)"; five give the same followed by " and 4 more
        // cells".
        auto where = [](const BadCells &bad) {
            return " at " + bad.first +
                   (bad.count > 1
                        ? " and " + std::to_string(bad.count - 1) + " more cell" + (bad.count > 2 ? "s" : "")
                        : std::string());
        };
        if (rotated.count)
            layer.Error(diag, "the layer '" + name + "' holds rotated tiles" + where(rotated) +
                                  "; the engine only mirrors tiles");
        for (const auto &[id, bad] : unknown)
            layer.Error(diag, "the layer '" + name + "' holds tile " + std::to_string(id) +
                                  ", which no tileset of the map has," + where(bad));
        map.parts.push_back(std::move(part));
    }
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return map;
}

} // namespace quill::stage
