// Building a stage folder: the source's sections, layers merged from their parts, chunks found and
// shared across the folder, collision masks, the tile sheet and the binary files.
#include "tools/quill/stage/stage_build.h"

#include "tools/quill/common/files.h"
#include "tools/quill/common/json_source.h"
#include "tools/quill/gfx/gfx_convert.h"
#include "tools/quill/stage/stage_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <filesystem>
#include <sstream>

namespace quill::stage {

namespace {

// Compiles a stage's JSON source into the binary files of its folder. BuildStage creates a
// Builder, whose Run first reads the configuration, tile sheets, acts and backgrounds, then works
// out per-tile collision facts, merges layer parts into grids and cuts those into shared chunks,
// and lastly encodes the files. The tile registry, tile facts, chunk table and parallax wave flag
// are shared between layers and acts, so the order of these phases matters. Errors gather in the
// diagnostics; Run compares error counts between phases and gives up before a phase that would
// rely on bad data.
enum {
    STAGE_PALETTE_SIZE = 32,
    STAGE_NAME_LIMIT = 63, // the stage configuration's name buffer
    // 64 cells of 3 bytes, as EncodeCell writes them: 192 bytes.
    CHUNK_RECORD_BYTES = 64 * 3,
    // Opens a run in the scroll index code and, doubled, ends the table. A plain index must
    // therefore stay below 255.
    SCROLL_MARK = 0xFF,
    // Applies to the game's and the stage's sounds together.
    SOUND_LIMIT = 256
};

// The position in the list is the value stored in a cell and in the chunk file, so the order is
// part of the format and has to agree with SOLID_ALL and SOLID_NONE.
const std::vector<std::string> kSolidNames = {"all", "top", "sides", "none"};
// Low is 0 and high is 1; MergeLayer tests for 1 to find out whether a layer has a high plane.
const std::vector<std::string> kPlaneNames = {"low", "high"};
// EncodeBackgrounds compares the position with 1 (hscroll) and 2 (vscroll), so these names can't
// be reordered.
const std::vector<std::string> kKindNames = {"none", "hscroll", "vscroll", "3dfloor", "3dsky"};
// Roof must stay at position 1, which WorkOutTiles tests for.
const std::vector<std::string> kMaskNames = {"floor", "roof"};
// A name ending in 0 or 1 sets one of the tile's two collision masks and wins over the bare name,
// which sets both.
const std::vector<std::string> kTileProperties = {
    "solid", "solid0", "solid1",  "plane",    "flags",    "flags0", "flags1",  "mask",
    "mask0", "mask1",  "heights", "heights0", "heights1", "angles", "angles0", "angles1"};
// Scroll speeds and bands are missing here on purpose: MergeLayer checks layer 0 against this
// list, so giving them to a foreground is an error.
const std::vector<std::string> kForegroundProperties = {"layer",  "plane",         "solid",          "solid0",
                                                        "solid1", "widthInChunks", "heightInChunks", "wave"};
const std::vector<std::string> kBackgroundProperties = {
    "layer",  "plane",  "solid", "solid0", "solid1", "widthInChunks", "heightInChunks", "kind",
    "xSpeed", "ySpeed", "xAuto", "yAuto",  "wave",   "lines",         "columns"};

// The form in which names are compared: "Blank Object" and "blankobject" both give "blankobject".
// The cast to uint8_t is needed because tolower is undefined for negative char values.
std::string Folded(const std::string &name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += char(std::tolower(uint8_t(c)));
    return out;
}

// Commas count as blanks, so "1, 2,3" and "1 2 3" give the same three words.
std::vector<std::string> Words(const std::string &text) {
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream in(spaced);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Writes the low bytes of v, lowest first: 0x0180 in 2 bytes becomes 80 01. Higher bytes are
// dropped silently, so the caller must know that the value fits.
void PutLE(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// One length byte and then the characters, without a terminator. The length has to fit in that
// byte.
void PutString(std::vector<uint8_t> &out, const std::string &text) {
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A parallax entry as the backgrounds file stores it.
struct ScrollEntry {
    // In 1/256 of the camera's movement: 256 moves with the camera, 64 is a factor of 0.25.
    uint16_t speed = 256;
    // In 1/64 pixel per frame, so 16 is a quarter of a pixel.
    uint8_t autoSpeed = 0;
    uint8_t wave = 0;
    // Gives the ordering that lets EncodeBackgrounds use entries as map keys and so store equal
    // ones once.
    auto operator<=>(const ScrollEntry &) const = default;
};

// A run of neighbouring pixel lines, or columns in a vertical layer, that scroll alike.
struct Band {
    int count;
    ScrollEntry entry;
};

// A merged engine layer.
struct EngineLayer {
    // 0 is the foreground of an act, 1 to 8 are the folder's background layers.
    int number = 0;
    std::string label;
    JsonNode where;
    // Run relies on this default of one chunk each way when it builds the empty layer.
    int widthChunks = 1, heightChunks = 1;
    std::vector<Cell> cells; // widthChunks * 8 per row
    std::vector<int8_t> partPlane;
    std::vector<std::array<int8_t, 2>> partSolid;
    Properties settings; // background settings merged from the parts
    // Chunk numbers row by row, widthChunks to a row, filled in by FindChunks.
    std::vector<uint16_t> chunks;
    // Set by MergeLayer when a filled cell ends up on the high plane; EncodeAct uses it to decide
    // whether the foreground is drawn a second time.
    bool hasHighPlane = false;

    int WidthCells() const { return widthChunks * CHUNK_CELLS; }
};

// What a cell falls back on when neither the cell nor its layer part says otherwise. The entry's
// index is the tile number.
struct TileFacts {
    std::array<MaskRecord, 2> masks;
    std::array<uint8_t, 2> solid{SOLID_NONE, SOLID_NONE};
    uint8_t plane = 0;
};

// An act as gathered from its map and its own JSON entry. The title, activeLayers and midPoint
// nodes come from the map's properties unless the act gives them itself.
struct ActSource {
    std::string id;
    JsonNode where;
    std::string title;
    JsonNode titleNode;
    JsonNode activeNode, midNode;
    std::vector<LayerPart> parts;
    std::vector<PlacedObject> objects;
    int mapWidth = 0, mapHeight = 0; // cells, from a Tiled map
};

// Good for one build: the members collect data as Run proceeds and Run moves the result out at the
// end. The diagnostics and the game context are not owned and must outlive it.
class Builder {
  public:
    Builder(const std::string &path, const GameContext *game, Diagnostics &diag)
        : path_(path), baseDir_(FolderOf(path)), game_(game), diag_(diag) {}

    std::optional<StageFiles> Run(const std::string &text);

  private:
    void ReadStageConfig(const JsonNode &root);
    void ReadTileSheets(const JsonNode &tiles);
    void ReadActs(const JsonNode &acts);
    void ReadBackgrounds(const JsonNode &backgrounds);
    std::optional<LayerPart> ReadInlinePart(const JsonNode &node, const std::string &label);
    void ReadInlineObjects(const JsonNode &list, std::vector<PlacedObject> &out);
    const MapLayers *Map(const std::string &relative, const JsonNode &where);
    void ApplyTileOverrides(const JsonNode &properties);
    void WorkOutTiles();
    std::optional<EngineLayer> MergeLayer(std::vector<LayerPart> &parts, int number, const std::string &label,
                                          const JsonNode &where, int defaultWidth, int defaultHeight);
    void FindChunks(EngineLayer &layer);
    std::array<uint8_t, 3> EncodeCell(const EngineLayer &layer, int x, int y) const;
    std::optional<int> ResolveType(const PlacedObject &object);
    std::vector<uint8_t> EncodeStageConfig() const;
    std::vector<uint8_t> EncodeChunks() const;
    std::vector<uint8_t> EncodeMasks() const;
    std::optional<std::vector<uint8_t>> EncodeTileSheet();
    std::optional<std::vector<uint8_t>> EncodeBackgrounds();
    std::optional<std::vector<uint8_t>> EncodeAct(ActSource &act, EngineLayer &foreground);
    std::optional<ScrollEntry> ReadScroll(const Properties &settings, const char *speedKey,
                                          const char *autoKey, double parallax, const JsonNode &where);
    std::optional<std::vector<Band>> ReadBands(const JsonNode &node, const ScrollEntry &base, int length);

    // Relative file names in the source are resolved against baseDir_, the source's own folder.
    std::string path_, baseDir_;
    // May be null. Global object names, colours and sound counts are then unknown and the checks
    // that need them cover the stage alone.
    const GameContext *game_;
    Diagnostics &diag_;
    StageFiles result_;
    // Held by pointer, so the documents themselves stay in place while this list grows.
    std::vector<std::unique_ptr<JsonDocument>> documents_;
    // Maps by resolved path, so a map used by several acts is read once. Adding to a std::map
    // doesn't move its elements, which keeps the pointers handed out by Map valid.
    std::map<std::string, MapLayers> maps_;
    // The stage's tiles in number order; tile 0 is the blank one.
    TileRegistry tiles_;
    // Runs parallel to tiles_ and is filled by WorkOutTiles, so no tile may be added after that.
    std::vector<TileFacts> facts_;

    bool usesGlobal_ = true;
    std::vector<Rgb> palette_;
    JsonNode tilePaletteNode_;
    std::vector<ActSource> acts_;
    std::vector<LayerPart> backgroundParts_;
    std::vector<EngineLayer> backgrounds_; // by number - 1; number 0 = absent
    // The key is the whole 192-byte record, the value its index in chunkRecords_.
    std::map<std::string, uint16_t> chunkIndex_;
    std::vector<std::array<uint8_t, CHUNK_RECORD_BYTES>> chunkRecords_;
    // Keeps the error about too many chunks to one message for the stage.
    bool chunksOverflowed_ = false;
    // The foreground's lines take the deformation offsets: entry 0 of the horizontal parallax table,
    // which the backgrounds file holds for every act of the folder.
    uint8_t foregroundWave_ = 0;
};

// ---- reading the source ----

void Builder::ReadStageConfig(const JsonNode &root) {
    if (root["globalObjects"].Exists())
        if (auto flag = root["globalObjects"].AsBool(diag_, "'globalObjects'")) usesGlobal_ = *flag;
    // Filled with default colours first, so the configuration has its 32 colours even when the
    // source gives no palette.
    palette_.assign(STAGE_PALETTE_SIZE, Rgb{});
    if (root["palette"].Exists()) {
        auto colours = PaletteFromJson(root["palette"], baseDir_, STAGE_PALETTE_SIZE, diag_, &result_.inputs,
                                       "the stage palette (colours 96-127)");
        if (colours) std::copy(colours->begin(), colours->end(), palette_.begin());
    }

    std::set<std::string> seenSounds;
    if (JsonNode sounds = root["sounds"]; sounds.Exists() && sounds.ExpectArray(diag_, "'sounds'")) {
        for (const JsonNode &item : sounds.Elements()) {
            if (!item.ExpectObject(diag_, "a sound (with \"name\" and \"file\")")) continue;
            item.CheckKeys(diag_, {"name", "file"}, "a sound");
            // Name and file are both read before either is tested, so that mistakes in both get
            // reported.
            auto name = LimitedText(item["name"], diag_, "the sound's name", STAGE_NAME_LIMIT, true);
            auto file = LimitedText(item["file"], diag_, "the sound's file", STAGE_NAME_LIMIT, true);
            if (!name || !file) continue;
            if (config::WithoutSpaces(*name).size() > config::CONFIG_TYPE_NAME_LIMIT)
                item["name"].Error(diag_, "the sound name '" + *name +
                                              "' is too long: without its spaces names keep 15");
            // Compared in folded form: "Jump" and "ju mp" count as the same sound. A repeated
            // sound is still stored, which keeps the totals below in line with the source.
            if (!seenSounds.insert(Folded(*name)).second)
                item.Error(diag_, "the sound '" + *name + "' is listed twice");
            result_.sounds.push_back({*name, *file});
        }
        // Without a game context the sum below covers the stage's own sounds alone. With 200
        // global sounds, for example, a stage may add 56.
        int global = game_ ? game_->globalSoundCount : 0;
        if (global + int(result_.sounds.size()) > SOUND_LIMIT)
            sounds.Error(diag_, "the game's " + std::to_string(global) + " and the stage's " +
                                    std::to_string(result_.sounds.size()) + " sounds pass the engine's 256");
        // The configuration stores this count in one byte.
        if (result_.sounds.size() > 255) sounds.Error(diag_, "a stage has at most 255 sounds");
    }

    // Starting with the global names makes a stage object that repeats one an error. They are left
    // out when the stage doesn't use the global objects, as those names are then free.
    std::set<std::string> seenObjects;
    if (game_ && usesGlobal_)
        for (const auto &name : game_->globalObjects) seenObjects.insert(Folded(name));
    if (JsonNode objects = root["objects"]; objects.Exists() && objects.ExpectArray(diag_, "'objects'")) {
        for (const JsonNode &item : objects.Elements()) {
            config::ConfigObject object;
            if (item.IsString()) {
                // The short form, a bare string, names an object without a script.
                object.name = item.Value().get<std::string>();
            } else if (item.ExpectObject(diag_, "an object")) {
                item.CheckKeys(diag_, {"name", "script"}, "an object");
                auto name = LimitedText(item["name"], diag_, "the object's name", STAGE_NAME_LIMIT, true);
                auto script = LimitedText(item["script"], diag_, "the object's script", 255, false);
                if (!name || !script) continue;
                object.name = *name;
                object.script = *script;
            } else {
                continue;
            }
            // Applies to both forms. The length is measured without spaces, so "Moving Platform"
            // counts 14 characters.
            if (object.name.empty() ||
                config::WithoutSpaces(object.name).size() > config::CONFIG_TYPE_NAME_LIMIT) {
                item.Error(diag_, "the object name '" + object.name +
                                      "' must have 1 to 15 characters besides spaces");
                continue;
            }
            if (!seenObjects.insert(Folded(object.name)).second)
                item.Error(diag_, "the object '" + object.name + "' is already a type of this stage");
            result_.objects.push_back(object);
        }
        // Type 0 is the blank object, the globals follow from 1 and the stage's own come after
        // them: with 40 globals the first stage object is type 41. ResolveType numbers them the
        // same way, and the two must agree.
        int first = (game_ && usesGlobal_) ? int(game_->globalObjects.size()) + 1 : 1;
        if (first + int(result_.objects.size()) - 1 > 255)
            objects.Error(diag_, "object types end at 255: the stage's objects would reach " +
                                     std::to_string(first + int(result_.objects.size()) - 1));
    }
    result_.usesGlobalObjects = usesGlobal_;
}

// Runs before the acts are read, so the sheets listed here are in the registry before a map is
// read against it.
void Builder::ReadTileSheets(const JsonNode &tiles) {
    if (!tiles.Exists()) return;
    if (!tiles.ExpectObject(diag_, "'tiles'")) return;
    tiles.CheckKeys(diag_, {"sheets", "palette", "properties"}, "'tiles'");
    // Only remembered here; EncodeTileSheet reads it once the tiles are complete.
    tilePaletteNode_ = tiles["palette"];
    if (JsonNode sheets = tiles["sheets"]; sheets.Exists() && sheets.ExpectArray(diag_, "'sheets'")) {
        for (const JsonNode &item : sheets.Elements()) {
            auto name = item.AsString(diag_, "a tile sheet");
            if (!name) continue;
            std::string file = ResolvePath(baseDir_, *name);
            std::string ext = std::filesystem::path(file).extension().string();
            for (char &c : ext) c = char(std::tolower(uint8_t(c)));
            // A .tsx file goes on to ReadTileSheet even if it can't be opened.
            if (!FileReadable(file) && ext != ".tsx") {
                result_.inputs.push_back(file);
                item.Error(diag_, "cannot read the tile sheet '" + *name + "' (" + file + ")");
                continue;
            }
            auto defs = ReadTileSheet(file, result_.inputs, documents_, diag_); // reports at its own lines
            if (!defs) continue;
            tiles_.Add(file, std::move(*defs), ext == ".tsj" || ext == ".json");
        }
    }
}

// Returns null after an error. Failures are not remembered, so a broken map named by two acts is
// tried and reported twice.
const MapLayers *Builder::Map(const std::string &relative, const JsonNode &where) {
    std::string file = ResolvePath(baseDir_, relative);
    auto it = maps_.find(file);
    if (it != maps_.end()) return &it->second;
    if (!FileReadable(file)) {
        result_.inputs.push_back(file);
        where.Error(diag_, "cannot read the map '" + relative + "' (" + file + ")");
        return nullptr;
    }
    auto map = ReadTiledMap(file, tiles_, result_.inputs, documents_, diag_); // reports at its own lines
    if (!map) return nullptr;
    return &maps_.emplace(file, std::move(*map)).first->second;
}

// Turns a text drawing of a layer into a LayerPart: the legend maps characters to cells and the
// rows place them. Bad legend entries and unknown characters are reported and passed over; a bad
// layer number or missing rows lose the whole part.
std::optional<LayerPart> Builder::ReadInlinePart(const JsonNode &node, const std::string &label) {
    if (!node.ExpectObject(diag_, "a layer")) return std::nullopt;
    LayerPart part;
    part.where = node;
    part.name = label;
    for (const auto &[key, value] : node.Members()) {
        // These two are handled below. Other keys become properties, and MergeLayer reports the
        // ones its layer doesn't accept.
        if (key == "legend" || key == "rows") continue;
        if (key == "name") {
            if (auto n = value.AsString(diag_, "the layer's name")) part.name = *n;
            continue;
        }
        part.props[key] = value;
    }
    if (auto it = part.props.find("layer"); it != part.props.end()) {
        auto number = PropertyInteger(it->second, diag_, "the layer number", 0, BACKGROUND_LIMIT);
        if (!number) return std::nullopt;
        part.engineLayer = int(*number);
    }

    // The legend: one character per tile, with its mirroring, plane and solidity if wanted.
    std::map<char, Cell> legend;
    // A layer without a legend can hold nothing but spaces, as other characters will be reported
    // as unknown.
    JsonNode legendNode = node["legend"];
    if (legendNode.Exists() && legendNode.ExpectObject(diag_, "the legend")) {
        for (const auto &[key, value] : legendNode.Members()) {
            // One character means one byte here, so a letter outside ASCII, which takes several
            // bytes in UTF-8, is refused. The space is reserved for empty cells.
            if (key.size() != 1 || key == " ") {
                value.Error(diag_, "a legend key is one character other than a space, not '" + key + "'");
                continue;
            }
            Cell cell;
            // An entry is either the tile number itself or an object with the number under "tile";
            // both are read in one place below.
            JsonNode tileNode = value;
            if (value.IsObject()) {
                value.CheckKeys(diag_, {"tile", "flip", "plane", "solid", "solid0", "solid1"},
                                "a legend entry");
                tileNode = value["tile"];
                if (value["flip"].Exists()) {
                    if (auto f = PropertyChoice(value["flip"], diag_, "the flip", {"none", "x", "y", "xy"}))
                        cell.flip = uint8_t(*f);
                }
                if (value["plane"].Exists())
                    if (auto p = PropertyChoice(value["plane"], diag_, "the plane", kPlaneNames))
                        cell.plane = int8_t(*p);
                // The order matters: "solid" sets both values and the numbered keys then replace
                // one. With solid "all" and solid1 "none" the cell gets 0 and 3.
                const char *solidKeys[3] = {"solid", "solid0", "solid1"};
                for (int k = 0; k < 3; ++k) {
                    if (!value[solidKeys[k]].Exists()) continue;
                    auto s = PropertyChoice(value[solidKeys[k]], diag_, std::string("'") + solidKeys[k] + "'",
                                            kSolidNames);
                    if (!s) continue;
                    if (k != 2) cell.solid[0] = int8_t(*s);
                    if (k != 1) cell.solid[1] = int8_t(*s);
                }
            }
            // This checks the general range. Whether the stage really has the tile isn't settled
            // until its sheets and maps are read, so MergeLayer tests that.
            auto tile = tileNode.AsInteger(diag_, "a legend tile", 0, STAGE_TILE_LIMIT - 1);
            if (!tile) continue;
            cell.tile = uint16_t(*tile);
            // Tile 0 makes the cell empty, so a legend can give a visible character, such as a
            // dot, to empty space. Mirroring or solidity given with it has no effect.
            cell.filled = *tile != 0;
            legend[key[0]] = cell;
        }
    }
    JsonNode rows = node["rows"];
    if (!rows.Exists()) {
        node.Error(diag_, "the layer '" + part.name + "' has no \"rows\"");
        return std::nullopt;
    }
    if (!rows.ExpectArray(diag_, "\"rows\"")) return std::nullopt;
    std::vector<std::string> lines;
    for (const JsonNode &row : rows.Elements()) {
        auto text = row.AsString(diag_, "a row");
        // A row that isn't text becomes an empty line, so the rows below it keep their positions.
        lines.push_back(text.value_or(""));
    }
    // Rows may differ in length. The longest sets the width, and the cells missing from shorter
    // ones stay empty.
    for (const auto &line : lines) part.width = std::max(part.width, int(line.size()));
    part.height = int(lines.size());
    part.cells.assign(size_t(part.width) * size_t(part.height), Cell{});
    for (int y = 0; y < part.height; ++y) {
        const std::string &line = lines[size_t(y)];
        for (int x = 0; x < int(line.size()); ++x) {
            char c = line[size_t(x)];
            if (c == ' ') continue;
            auto it = legend.find(c);
            if (it == legend.end()) {
                rows[size_t(y)].Error(diag_, "'" + std::string(1, c) + "' at column " + std::to_string(x) +
                                                 " is not in the legend");
                continue;
            }
            part.cells[size_t(y) * size_t(part.width) + size_t(x)] = it->second;
        }
    }
    return part;
}

// Appends to out, so objects already taken from the act's map keep their place in front.
void Builder::ReadInlineObjects(const JsonNode &list, std::vector<PlacedObject> &out) {
    if (!list.Exists() || !list.ExpectArray(diag_, "'objects'")) return;
    for (const JsonNode &item : list.Elements()) {
        if (!item.ExpectObject(diag_, "a placed object")) continue;
        PlacedObject object;
        object.where = item;
        Properties props;
        // Type and position are read separately below; the rest goes through the same property
        // checks and ReadObjectFields.
        for (const auto &[key, value] : item.Members())
            if (key != "type" && key != "x" && key != "y") props[key] = value;
        std::vector<std::string> allowed = kObjectFieldNames;
        allowed.push_back("property");
        CheckProperties(props, allowed, "a placed object", diag_);
        JsonNode type = item["type"];
        if (type.IsString()) {
            // A name is stored as written and looked up by ResolveType when the act is encoded.
            object.typeName = type.Value().get<std::string>();
        } else if (type.IsNumber()) {
            auto n = type.AsInteger(diag_, "the object type", 0, 255);
            if (!n) continue;
            object.typeNumber = int(*n);
        } else {
            item.Error(diag_, "a placed object needs a \"type\": its type name or number");
            continue;
        }
        auto x = item["x"].AsNumber(diag_, "the object's x (pixels)");
        auto y = item["y"].AsNumber(diag_, "the object's y (pixels)");
        if (!x || !y) continue;
        // Tested before the conversion because 32768 pixels times 65536 is 2^31, one more than an
        // int32_t holds.
        if (std::fabs(*x) >= 32768 || std::fabs(*y) >= 32768) {
            item.Error(diag_, "an object's position lies within -32768 to 32767 pixels");
            continue;
        }
        // Positions are 16.16 fixed point: 1.5 pixels becomes 98304.
        object.x = int32_t(std::llround(*x * 65536.0));
        object.y = int32_t(std::llround(*y * 65536.0));
        if (!ReadObjectFields(props, object, diag_)) continue;
        out.push_back(std::move(object));
    }
}

// Must run after ReadTileSheets and before ReadBackgrounds, which may fall back on the first act's
// map. Each act starts with what its map gives; inline layers and objects are then added to that.
void Builder::ReadActs(const JsonNode &acts) {
    if (!acts.Exists()) return;
    if (!acts.ExpectArray(diag_, "'acts'")) return;
    std::set<std::string> seen;
    for (const JsonNode &item : acts.Elements()) {
        if (!item.ExpectObject(diag_, "an act")) continue;
        item.CheckKeys(diag_, {"id", "title", "map", "layers", "objects", "activeLayers", "midPoint"},
                       "an act");
        ActSource act;
        act.where = item;
        auto id = LimitedText(item["id"], diag_, "the act's id", 3, false);
        if (!id) continue;
        if (!item["id"].Exists()) {
            item.Error(diag_, "an act needs an \"id\": the text after \"Act\" in its file name");
            continue;
        }
        act.id = *id;
        // Two acts with one id would produce two files of the same name. The act is still read so
        // that its other errors show.
        if (!seen.insert(act.id).second) item["id"].Error(diag_, "the act '" + act.id + "' is given twice");
        if (item["map"].Exists()) {
            auto relative = item["map"].AsString(diag_, "the act's map");
            const MapLayers *map = relative ? Map(*relative, item["map"]) : nullptr;
            if (map) {
                // Layer 0 of the map belongs to this act. Its higher layers are shared by the
                // folder and are left to ReadBackgrounds.
                for (const LayerPart &part : map->parts)
                    if (part.engineLayer == 0) act.parts.push_back(part);
                // Copied rather than moved, because another act may use the same cached map.
                act.objects = map->objects;
                act.mapWidth = map->widthCells;
                act.mapHeight = map->heightCells;
                if (auto it = map->mapProps.find("title"); it != map->mapProps.end())
                    act.titleNode = it->second;
                if (auto it = map->mapProps.find("activeLayers"); it != map->mapProps.end())
                    act.activeNode = it->second;
                if (auto it = map->mapProps.find("midPoint"); it != map->mapProps.end())
                    act.midNode = it->second;
                CheckProperties(map->mapProps, {"title", "activeLayers", "midPoint"}, "the map", diag_);
            }
        }
        if (JsonNode layers = item["layers"]; layers.Exists() && layers.ExpectArray(diag_, "'layers'")) {
            for (const JsonNode &layer : layers.Elements()) {
                auto part = ReadInlinePart(layer, "act " + act.id + " layer");
                if (!part) continue;
                if (part->engineLayer != 0) {
                    layer.Error(diag_,
                                "an act's own layers are the foreground (layer 0); background layers belong "
                                "to the stage's \"backgrounds\"");
                    continue;
                }
                act.parts.push_back(std::move(*part));
            }
        }
        ReadInlineObjects(item["objects"], act.objects);
        // From here on the act's own entries replace those found in the map. The title is
        // therefore checked after this, once it is known which one counts.
        if (item["title"].Exists()) act.titleNode = item["title"];
        if (item["activeLayers"].Exists()) act.activeNode = item["activeLayers"];
        if (item["midPoint"].Exists()) act.midNode = item["midPoint"];
        if (act.titleNode.Exists()) {
            auto title = LimitedText(act.titleNode, diag_, "the title card", TITLE_CARD_LIMIT, false);
            act.title = title.value_or("");
        }
        acts_.push_back(std::move(act));
    }
}

// Inline layers come first, then the background layers of the map. With a "backgrounds" section
// that map is the one it names; a section without a map doesn't fall back on the first act's.
void Builder::ReadBackgrounds(const JsonNode &backgrounds) {
    const MapLayers *map = nullptr;
    if (backgrounds.Exists()) {
        if (!backgrounds.ExpectObject(diag_, "'backgrounds'")) return;
        backgrounds.CheckKeys(diag_, {"map", "layers"}, "'backgrounds'");
        if (backgrounds["map"].Exists()) {
            auto relative = backgrounds["map"].AsString(diag_, "the backgrounds' map");
            if (relative) map = Map(*relative, backgrounds["map"]);
        }
        if (JsonNode layers = backgrounds["layers"];
            layers.Exists() && layers.ExpectArray(diag_, "'layers'")) {
            for (const JsonNode &layer : layers.Elements()) {
                auto part = ReadInlinePart(layer, "background layer");
                if (!part) continue;
                if (part->engineLayer < 1) {
                    layer.Error(diag_, "a background layer says which one it is: \"layer\" 1-8");
                    continue;
                }
                backgroundParts_.push_back(std::move(*part));
            }
        }
    } else if (!acts_.empty() && acts_[0].where["map"].IsString()) {
        // Without a "backgrounds" section the first act's map brings them.
        std::string file = ResolvePath(baseDir_, acts_[0].where["map"].Value().get<std::string>());
        // Looked up in the cache instead of through Map, so a first map that failed to load isn't
        // reported again.
        if (auto it = maps_.find(file); it != maps_.end()) map = &it->second;
    }
    if (map)
        for (const LayerPart &part : map->parts)
            if (part.engineLayer >= 1) backgroundParts_.push_back(part);
}

// Needs the final tile list, so it runs after sheets, acts and backgrounds, and before
// WorkOutTiles uses the properties. A value given here replaces the sheet's value of the same name
// and leaves the tile's other properties alone.
void Builder::ApplyTileOverrides(const JsonNode &properties) {
    if (!properties.Exists() || !properties.ExpectObject(diag_, "the tile properties")) return;
    for (const auto &[key, value] : properties.Members()) {
        char *end = nullptr;
        long tile = std::strtol(key.c_str(), &end, 10);
        // *end refuses trailing text such as "12a". Tile 0 is outside the range because it must
        // stay blank.
        if (key.empty() || *end || tile < 1 || tile >= long(tiles_.Tiles().size())) {
            value.Error(diag_, "'" + key + "' is not one of the stage's tiles (1 to " +
                                   std::to_string(tiles_.Tiles().size() - 1) + ")");
            continue;
        }
        if (!value.ExpectObject(diag_, "a tile's properties")) continue;
        for (const auto &[name, node] : value.Members()) tiles_.Tiles()[size_t(tile)].props[name] = node;
    }
}

// ---- tiles: masks, solidity, plane ----

std::optional<std::array<int, 16>> ReadHeights(const JsonNode &node, Diagnostics &diag) {
    // A node that isn't a string yields no words, fails the count below and so ends in the same
    // message as a malformed list.
    std::vector<std::string> words =
        node.IsString() ? Words(node.Value().get<std::string>()) : std::vector<std::string>{};
    std::array<int, 16> heights{};
    bool ok = words.size() == 16;
    for (size_t i = 0; ok && i < 16; ++i) {
        // -1 marks a column with nothing solid, which sets it apart from height 0, the top row.
        if (words[i] == "-") {
            heights[i] = -1;
            continue;
        }
        char *end = nullptr;
        long v = std::strtol(words[i].c_str(), &end, 10);
        // The first bad word ends the loop, and the partly filled array is never returned.
        ok = !words[i].empty() && !*end && v >= 0 && v <= 15;
        heights[i] = int(v);
    }
    if (ok) return heights;
    node.Error(diag, "heights are 16 numbers 0-15 (or '-' for a column with nothing solid), one per column");
    return std::nullopt;
}

// Parsed like the heights, but -1 here means "keep the computed angle"; WorkOutTiles skips such
// entries.
std::optional<std::array<int, 4>> ReadAngles(const JsonNode &node, Diagnostics &diag) {
    std::vector<std::string> words =
        node.IsString() ? Words(node.Value().get<std::string>()) : std::vector<std::string>{};
    std::array<int, 4> angles{};
    bool ok = words.size() == 4;
    for (size_t i = 0; ok && i < 4; ++i) {
        if (words[i] == "-") {
            angles[i] = -1;
            continue;
        }
        char *end = nullptr;
        // Base 0 accepts hexadecimal as well, so 0x40 and 64 are equal. A leading zero means
        // octal: 010 is 8.
        long v = std::strtol(words[i].c_str(), &end, 0);
        ok = !words[i].empty() && !*end && v >= 0 && v <= 255;
        angles[i] = int(v);
    }
    if (ok) return angles;
    node.Error(diag,
               "angles are four numbers 0-255 (256 per turn) for the floor, left wall, right wall and roof; "
               "'-' keeps the one worked out from the shape");
    return std::nullopt;
}

// Derives two collision masks, two solidity values and a plane for each tile. The steps build on
// one another: the solid grid gives the heights, the heights give the angles, and properties may
// replace the result at each stage.
void Builder::WorkOutTiles() {
    const auto &tiles = tiles_.Tiles();
    facts_.resize(tiles.size());
    for (size_t t = 0; t < tiles.size(); ++t) {
        const TileDef &tile = tiles[t];
        CheckProperties(tile.props, kTileProperties, tile.where, diag_);
        // Looks for the numbered property first and then the bare one: for mask 1, "heights1" wins
        // over "heights". Null means neither is given.
        auto prop = [&](const std::string &base, int plane) -> const JsonNode * {
            auto it = tile.props.find(base + std::to_string(plane));
            if (it != tile.props.end()) return &it->second;
            it = tile.props.find(base);
            return it == tile.props.end() ? nullptr : &it->second;
        };
        // Both masks start from this one grid; they differ only through numbered properties.
        SolidGrid solid{};
        for (int y = 0; y < CELL_PIXELS; ++y)
            for (int x = 0; x < CELL_PIXELS; ++x) {
                // Shapes drawn for a tile replace its pixels entirely as the source of solidity.
                // They are sampled at pixel centres, so a shape from x 0 to 8 covers the pixels 0
                // to 7.
                if (!tile.shapes.empty()) {
                    for (const Shape &s : tile.shapes)
                        if (s.Contains(x + 0.5, y + 0.5)) solid[size_t(y)][size_t(x)] = true;
                } else {
                    // Without shapes, a pixel that isn't transparent is solid.
                    solid[size_t(y)][size_t(x)] = !tile.blank && !IsTransparent(tile.image.At(x, y));
                }
            }
        TileFacts &fact = facts_[t];
        for (int p = 0; p < 2; ++p) {
            MaskRecord record = MaskFromSolid(solid);
            std::optional<int> forcedType;
            if (const JsonNode *node = prop("mask", p))
                if (auto m = PropertyChoice(*node, diag_, "the mask type", kMaskNames)) forcedType = *m;
            if (const JsonNode *node = prop("heights", p)) {
                if (auto heights = ReadHeights(*node, diag_)) {
                    // Given heights say nothing about direction, so the mask is a floor unless
                    // "mask" says roof, whatever was worked out from the pixels.
                    record.heights = *heights;
                    record.roof = forcedType.value_or(0) == 1;
                }
            } else if (forcedType && (*forcedType == 1) != record.roof) {
                // The same pixels read the other way: roof type keeps each column's lowest solid row.
                record.roof = *forcedType == 1;
                // The heights must be found again from the grid, as the other direction keeps the
                // opposite edge. A column solid in rows 4 to 9 has height 4 as a floor and 9 as a
                // roof.
                for (int x = 0; x < 16; ++x) {
                    int found = -1;
                    for (int y = 0; y < 16; ++y)
                        if (solid[size_t(y)][size_t(x)] && (record.roof || found < 0)) found = y;
                    record.heights[size_t(x)] = found;
                }
            }
            // Comes after the heights and direction are settled, because both may just have been
            // replaced. Angles given in the source then override single values.
            record.angles = SurfaceAngles(record);
            if (const JsonNode *node = prop("angles", p))
                if (auto angles = ReadAngles(*node, diag_))
                    for (size_t i = 0; i < 4; ++i)
                        if ((*angles)[i] >= 0) record.angles[i] = uint8_t((*angles)[i]);
            if (const JsonNode *node = prop("flags", p))
                if (auto f = PropertyInteger(*node, diag_, "the tile flags", 0, 15))
                    record.flags = uint8_t(*f);
            fact.masks[size_t(p)] = record;
            // Solidity follows from the final mask unless "solid" is given: a tile with a solid
            // column is solid from all sides, an empty one from none.
            fact.solid[size_t(p)] = HasSolid(record) ? SOLID_ALL : SOLID_NONE;
            if (const JsonNode *node = prop("solid", p))
                if (auto s = PropertyChoice(*node, diag_, "'solid'", kSolidNames))
                    fact.solid[size_t(p)] = uint8_t(*s);
        }
        if (auto it = tile.props.find("plane"); it != tile.props.end())
            if (auto pl = PropertyChoice(it->second, diag_, "the plane", kPlaneNames))
                fact.plane = uint8_t(*pl);
    }
}

// ---- layers and chunks ----

std::optional<EngineLayer> Builder::MergeLayer(std::vector<LayerPart> &parts, int number,
                                               const std::string &label, const JsonNode &where,
                                               int defaultWidth, int defaultHeight) {
    // Works in passes: collect the settings, find the size, place the cells, then fill in defaults
    // from the tiles. Errors within a pass are mostly gathered, not returned at once, so one build
    // can report several.
    EngineLayer layer;
    layer.number = number;
    layer.label = label;
    layer.where = where;
    int errorsBefore = diag_.ErrorCount();

    // Settings and sizes: every part may give them, and they must agree.
    const auto &allowed = number == 0 ? kForegroundProperties : kBackgroundProperties;
    for (LayerPart &part : parts) {
        CheckProperties(part.props, allowed, "the layer '" + part.name + "'", diag_);
        for (const auto &[key, value] : part.props) {
            // These apply to the cells of one part, so the parts of a layer may differ in them.
            // They are handled when the cells are placed.
            if (key == "plane" || key == "solid" || key == "solid0" || key == "solid1" || key == "layer")
                continue;
            auto it = layer.settings.find(key);
            if (it == layer.settings.end())
                layer.settings[key] = value;
            else if (it->second.Value() != value.Value())
                value.Error(diag_,
                            "'" + key + "' of " + label + " is given differently by two of its layers");
        }
    }
    int width = 0, height = 0;
    for (const LayerPart &part : parts) {
        // Some parts have a size of their own, empty borders included. Others count only as far as
        // their last filled cell, so unused space doesn't enlarge the layer.
        if (!part.sizeFromContent) {
            width = std::max(width, part.width);
            height = std::max(height, part.height);
            continue;
        }
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x)
                if (part.cells[size_t(y) * size_t(part.width) + size_t(x)].filled) {
                    width = std::max(width, x + 1);
                    height = std::max(height, y + 1);
                }
    }
    // For an act this is the size of its map; backgrounds pass 0 and are sized by their parts
    // alone.
    width = std::max(width, defaultWidth);
    height = std::max(height, defaultHeight);
    // Rounds up to whole chunks of 8 cells: 9 cells give (9 + 7) / 8 = 2 chunks. An empty layer
    // still gets one.
    layer.widthChunks = std::max(1, (width + CHUNK_CELLS - 1) / CHUNK_CELLS);
    layer.heightChunks = std::max(1, (height + CHUNK_CELLS - 1) / CHUNK_CELLS);
    // A size given in the source replaces the computed one and may be smaller. Filled cells left
    // outside are then reported below, not cut off silently.
    const char *sizeKeys[2] = {"widthInChunks", "heightInChunks"};
    int *sizes[2] = {&layer.widthChunks, &layer.heightChunks};
    for (int k = 0; k < 2; ++k) {
        auto it = layer.settings.find(sizeKeys[k]);
        if (it == layer.settings.end()) continue;
        if (auto n = PropertyInteger(it->second, diag_, std::string("'") + sizeKeys[k] + "'", 1,
                                     LAYER_CHUNK_LIMIT))
            *sizes[k] = int(*n);
    }
    // The files keep each size in one byte followed by a zero, so larger layers can't be written.
    if (layer.widthChunks > LAYER_CHUNK_LIMIT || layer.heightChunks > LAYER_CHUNK_LIMIT) {
        where.Error(diag_, label + " is " + std::to_string(layer.widthChunks) + " x " +
                               std::to_string(layer.heightChunks) +
                               " chunks; a layer has at most 255 across and down");
        return std::nullopt;
    }

    int w = layer.WidthCells(), h = layer.heightChunks * CHUNK_CELLS;
    layer.cells.assign(size_t(w) * size_t(h), Cell{});
    for (size_t p = 0; p < parts.size(); ++p) {
        const LayerPart &part = parts[p];
        // -1 stands for "not given" in the part and in the cell, and lets the next source down
        // decide.
        int8_t plane = -1;
        std::array<int8_t, 2> solid{-1, -1};
        if (auto it = part.props.find("plane"); it != part.props.end())
            if (auto v = PropertyChoice(it->second, diag_, "the plane", kPlaneNames)) plane = int8_t(*v);
        // Same order as in a legend entry: the common value first, then the numbered ones over it.
        const char *solidKeys[3] = {"solid", "solid0", "solid1"};
        for (int k = 0; k < 3; ++k) {
            auto it = part.props.find(solidKeys[k]);
            if (it == part.props.end()) continue;
            auto v = PropertyChoice(it->second, diag_, std::string("'") + solidKeys[k] + "'", kSolidNames);
            if (!v) continue;
            if (k != 2) solid[0] = int8_t(*v);
            if (k != 1) solid[1] = int8_t(*v);
        }
        // Limits the message to one per part, however many tiles lie outside.
        bool reportedOutside = false;
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < part.width; ++x) {
                Cell cell = part.cells[size_t(y) * size_t(part.width) + size_t(x)];
                if (!cell.filled) continue;
                if (x >= w || y >= h) {
                    if (!reportedOutside)
                        part.where.Error(diag_, "the layer '" + part.name + "' has tiles outside " + label +
                                                    "'s " + std::to_string(layer.widthChunks) + " x " +
                                                    std::to_string(layer.heightChunks) + " chunks");
                    reportedOutside = true;
                    continue;
                }
                // Tile numbers index facts_ in the last pass, so a tile the stage lacks can't be
                // let through.
                if (cell.tile >= tiles_.Tiles().size()) {
                    part.where.Error(diag_, "the layer '" + part.name + "' uses tile " +
                                                std::to_string(cell.tile) + "; the stage has tiles 0 to " +
                                                std::to_string(tiles_.Tiles().size() - 1));
                    return std::nullopt;
                }
                Cell &dest = layer.cells[size_t(y) * size_t(w) + size_t(x)];
                // Parts may overlap only where at most one of them has a tile. The earlier part
                // keeps the cell, and its stored index supplies the name for the message.
                if (dest.filled) {
                    part.where.Error(diag_, "cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                                ") of " + label + " is filled by both '" +
                                                parts[size_t(dest.part)].name + "' and '" + part.name +
                                                "': a layer holds one tile per cell");
                    continue;
                }
                // The cell's own value comes first, then the part's; what is still -1 takes the
                // tile's default in the last pass.
                if (cell.plane < 0) cell.plane = plane;
                for (int s = 0; s < 2; ++s)
                    if (cell.solid[size_t(s)] < 0) cell.solid[size_t(s)] = solid[size_t(s)];
                cell.part = int(p);
                dest = cell;
            }
        }
    }
    // Stops before the tile defaults are applied, so a layer that is returned has no errors of its
    // own.
    if (diag_.ErrorCount() != errorsBefore) return std::nullopt;
    for (Cell &cell : layer.cells) {
        if (!cell.filled) continue;
        const TileFacts &fact = facts_[cell.tile];
        // After this loop no filled cell holds -1 any more. EncodeCell depends on that: its masks
        // would turn -1 into 3 or 15.
        if (cell.plane < 0) cell.plane = int8_t(fact.plane);
        for (int s = 0; s < 2; ++s)
            if (cell.solid[size_t(s)] < 0) cell.solid[size_t(s)] = int8_t(fact.solid[size_t(s)]);
        if (cell.plane == 1) layer.hasHighPlane = true;
    }
    return layer;
}

// Packs one cell into three bytes: tile bits 8-9, flip and plane in two bits each, then the low
// tile byte, then the two solidities as high and low nibble. Tile 300 (0x12C) with flip 1, plane 1
// and solidities 0 and 3 becomes 15 2C 03.
std::array<uint8_t, 3> Builder::EncodeCell(const EngineLayer &layer, int x, int y) const {
    int w = layer.WidthCells(), h = layer.heightChunks * CHUNK_CELLS;
    Cell cell;
    if (x < w && y < h) cell = layer.cells[size_t(y) * size_t(w) + size_t(x)];
    // Empty cells are written as tile 0 with that tile's solidity, so a property of tile 0 would
    // reach all of them. facts_ must already be filled.
    if (!cell.filled) {
        cell.tile = 0;
        cell.plane = 0;
        cell.solid = {int8_t(facts_[0].solid[0]), int8_t(facts_[0].solid[1])};
    }
    return {uint8_t(((cell.tile >> 8) & 3) | (cell.flip & 3) << 2 | (cell.plane & 3) << 4),
            uint8_t(cell.tile & 0xFF), uint8_t((cell.solid[0] & 15) << 4 | (cell.solid[1] & 15))};
}

// Cuts the layer into 8 x 8 cell chunks and replaces them by numbers. Equal chunks share a number
// across the layers of the folder, and numbers are given in the order chunks are first met, so the
// order of calls decides them.
void Builder::FindChunks(EngineLayer &layer) {
    layer.chunks.assign(size_t(layer.widthChunks) * size_t(layer.heightChunks), 0);
    for (int cy = 0; cy < layer.heightChunks; ++cy) {
        for (int cx = 0; cx < layer.widthChunks; ++cx) {
            std::array<uint8_t, CHUNK_RECORD_BYTES> record;
            for (int r = 0; r < CHUNK_CELLS; ++r)
                for (int c = 0; c < CHUNK_CELLS; ++c) {
                    auto bytes = EncodeCell(layer, cx * CHUNK_CELLS + c, cy * CHUNK_CELLS + r);
                    // Cells follow row by row, 3 bytes each: row 1, column 2 starts at byte (8 +
                    // 2) * 3 = 30.
                    std::copy(bytes.begin(), bytes.end(), record.begin() + (r * CHUNK_CELLS + c) * 3);
                }
            std::string key(record.begin(), record.end());
            auto it = chunkIndex_.find(key);
            if (it == chunkIndex_.end()) {
                // When the table is full, chunks already known are still found. A new one keeps
                // the 0 assigned above, and the error makes the build fail.
                if (chunkRecords_.size() >= STAGE_CHUNK_LIMIT) {
                    if (!chunksOverflowed_)
                        layer.where.Error(diag_,
                                          "chunks beyond 512: " + layer.label +
                                              " needs more different 128 x 128 chunks than the stage holds");
                    chunksOverflowed_ = true;
                    continue;
                }
                it = chunkIndex_.emplace(key, uint16_t(chunkRecords_.size())).first;
                chunkRecords_.push_back(record);
            }
            layer.chunks[size_t(cy) * size_t(layer.widthChunks) + size_t(cx)] = it->second;
        }
    }
}

// Gives the type number the engine will use, by the numbering described in ReadStageConfig. A
// number in the source is taken as it stands; names are compared in folded form, globals before
// the stage's own.
std::optional<int> Builder::ResolveType(const PlacedObject &object) {
    if (object.typeNumber >= 0) return object.typeNumber;
    std::string name = Folded(object.typeName);
    if (name == "blankobject") return 0;
    int first = 1;
    if (usesGlobal_ && game_) {
        for (size_t i = 0; i < game_->globalObjects.size(); ++i)
            if (Folded(game_->globalObjects[i]) == name) return int(i) + 1;
        // With 3 global objects the stage's first is type 4. Without the globals its numbering
        // starts at 1.
        first = int(game_->globalObjects.size()) + 1;
    }
    for (size_t i = 0; i < result_.objects.size(); ++i)
        if (Folded(result_.objects[i].name) == name) return first + int(i);
    // Only when the stage uses global objects but no game context was given can the name be a
    // global one that isn't known here.
    std::string hint =
        usesGlobal_ && !game_ ? " (give the game configuration for the global objects' names)" : "";
    object.where.Error(diag_, "unknown object type '" + object.typeName + "'" + hint);
    return std::nullopt;
}

// ---- parallax ----

std::optional<ScrollEntry> Builder::ReadScroll(const Properties &settings, const char *speedKey,
                                               const char *autoKey, double parallax, const JsonNode &where) {
    // Builds the entry for one axis: the speed property if there is one, else the parallax factor
    // of the layer part. The wave flag stays 0 for the caller to set.
    ScrollEntry entry;
    double speed = parallax;
    // An out-of-range speed is reported where it was given: at the property, or at the layer if it
    // came from the parallax factor.
    JsonNode from = where;
    if (auto it = settings.find(speedKey); it != settings.end()) {
        auto v = PropertyNumber(it->second, diag_, std::string("'") + speedKey + "'");
        if (!v) return std::nullopt;
        speed = *v;
        from = it->second;
    }
    // Rounded before the range test, so the test sees the number that will be stored. 0.5 gives
    // 128; the largest, 65535, is just under 256.
    long scaled = std::lround(speed * 256);
    if (scaled < 0 || scaled > 0xFFFF) {
        from.Error(diag_,
                   std::string("'") + speedKey + "' is a factor from 0 to 255 (1 moves with the camera)");
        return std::nullopt;
    }
    entry.speed = uint16_t(scaled);
    if (auto it = settings.find(autoKey); it != settings.end()) {
        auto v = PropertyNumber(it->second, diag_, std::string("'") + autoKey + "'");
        if (!v) return std::nullopt;
        // 0.25 pixels per frame gives 16 steps. 3.98 rounds to 255, the most a byte holds.
        long steps = std::lround(*v * 64);
        if (steps < 0 || steps > 255) {
            it->second.Error(diag_,
                             std::string("'") + autoKey +
                                 "' is the automatic scroll in pixels per frame, 0 to 3.98 in steps of 1/64");
            return std::nullopt;
        }
        entry.autoSpeed = uint8_t(steps);
    }
    return entry;
}

// Parses a list such as "64 0.25, 32 0.5 0.25 wave" into bands. Each band starts as a copy of
// base, the layer's own entry, so automatic speed and wave carry over unless given; the line count
// and the speed have to be stated.
std::optional<std::vector<Band>> Builder::ReadBands(const JsonNode &node, const ScrollEntry &base,
                                                    int length) {
    std::vector<Band> bands;
    auto text = node.AsString(diag_, "the bands");
    if (!text) return std::nullopt;
    std::string list = *text;
    // Semicolons and line breaks separate bands too, which allows one band per line.
    std::replace(list.begin(), list.end(), ';', ',');
    std::replace(list.begin(), list.end(), '\n', ',');
    std::istringstream parts(list);
    std::string band;
    int total = 0;
    const char *usage = "a band is 'LINES SPEED [AUTO] [wave]', bands separated by ',' (for example '64 "
                        "0.25, 32 0.5 0.25 wave')";
    while (std::getline(parts, band, ',')) {
        std::istringstream words(band);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        // Skips the empty pieces left by a trailing comma or a blank line.
        if (w.empty()) continue;
        char *end = nullptr;
        long count = std::strtol(w[0].c_str(), &end, 10);
        // -1 stands for a missing speed; the test below refuses it.
        double speed = w.size() > 1 ? std::strtod(w[1].c_str(), &end) : -1;
        if (w.size() < 2 || count < 1 || *end || speed < 0 || std::lround(speed * 256) > 0xFFFF) {
            node.Error(diag_, usage);
            return std::nullopt;
        }
        Band b{int(count), base};
        b.entry.speed = uint16_t(std::lround(speed * 256));
        // The optional words may come in either order, and the last number given is the automatic
        // speed. "wave" can switch the flag on, but a band has no word to switch it off.
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "wave") {
                b.entry.wave = 1;
                continue;
            }
            double a = std::strtod(w[i].c_str(), &end);
            if (*end || a < 0 || std::lround(a * 64) > 255) {
                node.Error(diag_, usage);
                return std::nullopt;
            }
            b.entry.autoSpeed = uint8_t(std::lround(a * 64));
        }
        total += b.count;
        bands.push_back(b);
    }
    // EncodeBackgrounds writes one index per line into a table of this length, so more lines would
    // run past its end. Fewer are fine: the rest take the layer's own entry.
    if (total > length) {
        node.Error(diag_, "the bands cover " + std::to_string(total) + " lines; the layer has " +
                              std::to_string(length));
        return std::nullopt;
    }
    return bands;
}

// Run-length code of a scroll index table: plain bytes, or FF value count+1 for a run (count+1 of 0
// stands for 255 entries); FF FF ends it. Trailing zeros are left out: the table starts cleared.
void EncodeScrollIndices(std::vector<uint8_t> &out, std::vector<uint8_t> indices) {
    while (!indices.empty() && indices.back() == 0) indices.pop_back();
    for (size_t i = 0; i < indices.size();) {
        uint8_t v = indices[i];
        // A run is cut at 255 entries, whose length code of 256 is stored as 0 in its byte. A
        // longer one continues as a new run.
        size_t run = 1;
        while (i + run < indices.size() && indices[i + run] == v && run < 255) ++run;
        // The run code takes three bytes, so shorter runs are written plainly. Five entries of
        // value 3 become FF 03 06, while two become 03 03.
        if (run >= 3) {
            out.insert(out.end(), {SCROLL_MARK, v, uint8_t((run + 1) & 0xFF)});
        } else {
            for (size_t k = 0; k < run; ++k) out.push_back(v);
        }
        i += run;
    }
    // Written even for an empty table, which is then just these two bytes.
    out.push_back(SCROLL_MARK);
    out.push_back(SCROLL_MARK);
}

// ---- files ----

std::vector<uint8_t> Builder::EncodeStageConfig() const {
    // The counts are single bytes, which ReadStageConfig has checked. Names and files are written
    // as two separate lists, not in pairs, so both must run in the same order: the position in the
    // list ties them together.
    std::vector<uint8_t> out;
    out.push_back(usesGlobal_ ? 1 : 0);
    for (const Rgb &c : palette_) out.insert(out.end(), {c.r, c.g, c.b});
    out.push_back(uint8_t(result_.sounds.size()));
    for (const auto &s : result_.sounds) PutString(out, s.name);
    for (const auto &s : result_.sounds) PutString(out, s.file);
    out.push_back(uint8_t(result_.objects.size()));
    for (const auto &o : result_.objects) PutString(out, o.name);
    for (const auto &o : result_.objects) PutString(out, o.script);
    return out;
}

// The file has the same size however many chunks are in use. It needs chunk 0 to exist, which Run
// ensures before the layers are cut.
std::vector<uint8_t> Builder::EncodeChunks() const {
    std::vector<uint8_t> out;
    out.reserve(size_t(STAGE_CHUNK_LIMIT) * CHUNK_RECORD_BYTES);
    for (int chunk = 0; chunk < STAGE_CHUNK_LIMIT; ++chunk) {
        // Unused chunks repeat the empty one, so a chunk number nobody placed shows nothing.
        const auto &record =
            size_t(chunk) < chunkRecords_.size() ? chunkRecords_[size_t(chunk)] : chunkRecords_[0];
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Writes two mask records for each possible tile number, one after the other, so a record's place
// follows from the tile number alone.
std::vector<uint8_t> Builder::EncodeMasks() const {
    std::vector<uint8_t> out;
    out.reserve(STAGE_TILE_LIMIT * 2 * 15);
    // Stands in for tile numbers the stage doesn't use. Its angles are worked out in the same way
    // as for a real tile with nothing solid.
    MaskRecord empty;
    empty.heights.fill(-1);
    empty.angles = SurfaceAngles(empty);
    for (size_t t = 0; t < STAGE_TILE_LIMIT; ++t)
        for (size_t p = 0; p < 2; ++p) {
            auto bytes = EncodeMaskRecord(t < facts_.size() ? facts_[t].masks[p] : empty);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    return out;
}

std::optional<std::vector<uint8_t>> Builder::EncodeTileSheet() {
    const auto &tiles = tiles_.Tiles();
    // The count includes the blank tile 0, so the tile sets can bring one tile fewer than the
    // limit.
    if (tiles.size() > STAGE_TILE_LIMIT) {
        diag_.Error(path_, 0,
                    "tiles that do not fit 1024: the stage's tile sets hold " +
                        std::to_string(tiles.size() - 1) + " tiles and tile 0 is the blank one");
        return std::nullopt;
    }
    // Without a tile palette the standard choice is used as it is. With one, the game's colours go
    // in at 0, the stage's at 96 and the tile palette at 128.
    PaletteChoice choice = gfx::TilePaletteChoice();
    if (tilePaletteNode_.Exists()) {
        auto colours = PaletteFromJson(tilePaletteNode_, baseDir_, 128, diag_, &result_.inputs,
                                       "the tile palette (colours 128-255)");
        if (!colours) return std::nullopt;
        if (game_) choice.Set(0, game_->palette);
        choice.Set(96, palette_);
        choice.Set(128, *colours);
    }
    std::vector<gfx::Tile> sheet;
    // Goes on after a tile that can't be matched to the palette, so the other tiles are reported
    // as well.
    bool ok = true;
    for (const TileDef &tile : tiles) {
        auto indexed = MapToPalette(tile.image, choice, diag_);
        if (!indexed) {
            ok = false;
            continue;
        }
        gfx::Tile out;
        std::copy(indexed->pixels.begin(), indexed->pixels.end(), out.begin());
        sheet.push_back(out);
    }
    if (!ok) return std::nullopt;
    // The lower half of the table is not read by the engine; it shows the game's and the stage's
    // colours to other programs.
    std::array<Rgb, 256> table = choice.Table();
    // With a tile palette the choice already holds these colours, so they need copying only
    // without one.
    if (!tilePaletteNode_.Exists()) {
        // Stops at 96, where the stage's colours begin, and copies nothing when there is no game
        // context.
        for (size_t i = 0; i < 96 && game_ && i < game_->palette.size(); ++i) table[i] = game_->palette[i];
        for (size_t i = 0; i < palette_.size(); ++i) table[96 + i] = palette_[i];
    }
    return gfx::EncodeTileSheet(sheet, table);
}

// Collects the distinct scroll entries of all background layers in two tables, one per axis, and
// gives each line an index into them. Everything is worked out first and written afterwards,
// because the tables stand before the layers in the file.
std::optional<std::vector<uint8_t>> Builder::EncodeBackgrounds() {
    int errorsBefore = diag_.ErrorCount();
    int count = 0;
    // The highest number in use, not the number of layers: with layers 1 and 3 it is 3, and layer
    // 2 is written as an empty one.
    for (const EngineLayer &layer : backgrounds_) count = std::max(count, layer.number);

    // Entry 0 of both tables moves with the camera: the foreground positions its lines with it.
    std::map<ScrollEntry, uint8_t> entries[2];
    // The horizontal entry carries the wave flag of the foregrounds, so Run must have settled that
    // flag before this is called.
    ScrollEntry foreground;
    foreground.wave = foregroundWave_;
    std::vector<ScrollEntry> tables[2] = {{foreground}, {ScrollEntry{}}};
    // Also entered for lookup, so a background line with the same values shares index 0.
    entries[0][foreground] = 0;
    entries[1][ScrollEntry{}] = 0;
    // One longer than the count because layers are numbered from 1; place 0 stays unused.
    std::vector<std::vector<uint8_t>> layerIndices(size_t(count) + 1);
    // Kind, speed and automatic speed of the layer as a whole. The defaults are hscroll at camera
    // speed.
    std::vector<std::array<uint32_t, 3>> layerOwn(size_t(count) + 1, {1, 256, 0});

    for (const EngineLayer &layer : backgrounds_) {
        uint8_t kind = 1;
        if (auto it = layer.settings.find("kind"); it != layer.settings.end())
            if (auto k = PropertyChoice(it->second, diag_, "the layer kind", kKindNames)) kind = uint8_t(*k);
        bool vertical = kind == 2;
        // A line-scroll layer moves as a whole along one axis (its own speed) and line by line along
        // the other (the parallax entries).
        double parallaxX = 1.0, parallaxY = 1.0;
        // If a layer has several parts, the parallax factors of the last one hold.
        for (const LayerPart &part : backgroundParts_)
            if (part.engineLayer == layer.number) parallaxX = part.parallaxX, parallaxY = part.parallaxY;
        auto own = vertical ? ReadScroll(layer.settings, "xSpeed", "xAuto", parallaxX, layer.where)
                            : ReadScroll(layer.settings, "ySpeed", "yAuto", parallaxY, layer.where);
        auto line = vertical ? ReadScroll(layer.settings, "ySpeed", "yAuto", parallaxY, layer.where)
                             : ReadScroll(layer.settings, "xSpeed", "xAuto", parallaxX, layer.where);
        // The message has been given already; going on to the next layer lets its errors be found
        // too.
        if (!own || !line) continue;
        // Set before the bands are read, since they copy this entry and inherit the flag. It
        // concerns the line entries, not the layer's own movement.
        if (auto it = layer.settings.find("wave"); it != layer.settings.end())
            if (auto w = PropertyBool(it->second, diag_, "'wave'")) line->wave = *w ? 1 : 0;
        layerOwn[size_t(layer.number)] = {kind, own->speed, own->autoSpeed};

        // Table length in pixels along the axis that is split up: a horizontal layer 2 chunks high
        // has 256 lines.
        int length = (vertical ? layer.widthChunks : layer.heightChunks) * CHUNK_PIXELS;
        std::vector<Band> bands;
        const char *bandKey = vertical ? "columns" : "lines";
        if (auto it = layer.settings.find(bandKey); it != layer.settings.end()) {
            auto read = ReadBands(it->second, *line, length);
            if (!read) continue;
            bands = *read;
        }
        // The key for the other direction would have no effect, so it is reported instead of
        // ignored.
        if (auto it = layer.settings.find(vertical ? "lines" : "columns"); it != layer.settings.end())
            it->second.Error(diag_, std::string("a ") + (vertical ? "vertical" : "horizontal") +
                                        " line-scroll layer takes '" + bandKey + "'");
        if (kind != 1 && kind != 2) continue; // 3D floors have no line scroll
        int table = vertical ? 1 : 0;
        // Returns the index of an equal entry or appends a new one. -1 means that the table is
        // full.
        auto indexOf = [&](const ScrollEntry &e) -> int {
            auto it = entries[table].find(e);
            if (it != entries[table].end()) return it->second;
            if (tables[table].size() >= PARALLAX_ENTRY_LIMIT) return -1;
            entries[table][e] = uint8_t(tables[table].size());
            tables[table].push_back(e);
            return int(tables[table].size()) - 1;
        };
        std::vector<uint8_t> &indices = layerIndices[size_t(layer.number)];
        indices.assign(size_t(length), 0);
        int at = 0;
        bool full = false;
        for (const Band &band : bands) {
            // When the table is full, index 0 fills the place and the loop goes on. The error
            // after the loops keeps such a table from being written.
            int index = indexOf(band.entry);
            full = full || index < 0;
            for (int i = 0; i < band.count; ++i) indices[size_t(at++)] = uint8_t(std::max(index, 0));
        }
        // Lines not covered by bands use the layer's own entry; without bands that is the whole
        // table.
        int rest = indexOf(*line);
        full = full || rest < 0;
        for (; at < length; ++at) indices[size_t(at)] = uint8_t(std::max(rest, 0));
        if (full) layer.where.Error(diag_, "more than 255 different line speeds: a parallax table holds 255");
    }
    // Nothing is written before this point, so a failed layer can't leave half a file behind.
    if (diag_.ErrorCount() != errorsBefore) return std::nullopt;

    std::vector<uint8_t> out;
    out.push_back(uint8_t(count));
    // The horizontal table comes first, then the vertical one. An entry takes 4 bytes: speed in
    // two, then automatic speed and wave.
    for (const auto &table : tables) {
        out.push_back(uint8_t(table.size()));
        for (const ScrollEntry &e : table) {
            PutLE(out, e.speed, 2);
            out.push_back(e.autoSpeed);
            out.push_back(e.wave);
        }
    }
    for (int number = 1; number <= count; ++number) {
        const EngineLayer *layer = nullptr;
        // Searched by number, since the list holds just the layers that exist and its positions
        // don't match the numbers when one is left out.
        for (const EngineLayer &l : backgrounds_)
            if (l.number == number) layer = &l;
        if (!layer) {
            // A number left out between used ones: an empty layer that draws nothing.
            out.insert(out.end(), {1, 0, 1, 0, 0, 0, 1, 0});
            EncodeScrollIndices(out, {});
            // The empty layer is 1 x 1 chunk, so one chunk number follows: 0, the empty chunk.
            PutLE(out, 0, 2);
            continue;
        }
        const auto &own = layerOwn[size_t(number)];
        out.insert(out.end(),
                   {uint8_t(layer->widthChunks), 0, uint8_t(layer->heightChunks), 0, uint8_t(own[0])});
        PutLE(out, own[1], 2);
        out.push_back(uint8_t(own[2]));
        // For the 3D kinds the list is empty and only the end mark is written.
        EncodeScrollIndices(out, layerIndices[size_t(number)]);
        for (uint16_t chunk : layer->chunks) PutLE(out, chunk, 2);
    }
    return out;
}

// Writes one act: title, drawing order, size and chunk numbers of the foreground, then the
// objects. Backgrounds must already be merged, because the drawing order is checked against them.
std::optional<std::vector<uint8_t>> Builder::EncodeAct(ActSource &act, EngineLayer &foreground) {
    int errorsBefore = diag_.ErrorCount();
    // Positions that stay unset draw nothing.
    std::array<uint8_t, 4> active{NO_LAYER, NO_LAYER, NO_LAYER, NO_LAYER};
    // Matches the default order below, where the foreground's high plane stands in the last
    // position, number 3.
    uint8_t midPoint = 3;
    // The foreground, layer 0, exists in every act; background numbers are added to it.
    std::set<int> present = {0};
    for (const EngineLayer &layer : backgrounds_) present.insert(layer.number);
    if (act.activeNode.Exists()) {
        // The order may be a JSON list or, as in a map property, a text such as "1, 0, 0". Both
        // end up here and share the checks below.
        std::vector<int> numbers;
        if (act.activeNode.IsArray()) {
            for (const JsonNode &n : act.activeNode.Elements())
                if (auto v = PropertyInteger(n, diag_, "a drawn layer (0-8, 9 for none)", 0, NO_LAYER))
                    numbers.push_back(int(*v));
        } else if (act.activeNode.IsString()) {
            for (const std::string &w : Words(act.activeNode.Value().get<std::string>())) {
                char *end = nullptr;
                long v = std::strtol(w.c_str(), &end, 10);
                if (*end || v < 0 || v > NO_LAYER)
                    act.activeNode.Error(diag_,
                                         "activeLayers lists up to four layer numbers 0-8 (9 for none)");
                else
                    numbers.push_back(int(v));
            }
        } else {
            act.activeNode.Error(diag_, "activeLayers lists up to four layer numbers 0-8 (9 for none)");
        }
        if (numbers.size() > 4) act.activeNode.Error(diag_, "activeLayers lists at most four layers");
        // Looks at the first four even when more are given, so missing layers are still reported
        // along with the surplus.
        for (size_t i = 0; i < numbers.size() && i < 4; ++i) {
            active[i] = uint8_t(numbers[i]);
            if (numbers[i] != NO_LAYER && !present.count(numbers[i]))
                act.activeNode.Error(diag_, "activeLayers draws layer " + std::to_string(numbers[i]) +
                                                ", which the stage does not have");
        }
    } else {
        // Backgrounds behind, then the foreground's low plane and, when it has one, its high plane
        // in front of the objects of the default draw order.
        std::vector<int> numbers;
        for (const EngineLayer &layer : backgrounds_) numbers.push_back(layer.number);
        std::sort(numbers.begin(), numbers.end());
        // The default order has two positions for backgrounds, so a third leaves no obvious choice
        // and the source must decide.
        if (numbers.size() > 2) {
            act.where.Error(diag_,
                            "with more than two background layers, say which are drawn: \"activeLayers\"");
        } else {
            // With backgrounds 1 and 2 and a high plane the order is 1, 2, 0, 0. With background 1
            // alone and no high plane it is 1, none, 0, none.
            for (size_t i = 0; i < numbers.size(); ++i) active[i] = uint8_t(numbers[i]);
            active[2] = 0;
            active[3] = foreground.hasHighPlane ? 0 : NO_LAYER;
        }
    }
    if (act.midNode.Exists())
        if (auto v = PropertyInteger(act.midNode, diag_,
                                     "the mid point (the first drawing position of the high plane)", 0, 4))
            midPoint = uint8_t(*v);

    std::vector<uint8_t> out;
    PutString(out, act.title);
    out.insert(out.end(), active.begin(), active.end());
    out.push_back(midPoint);
    out.insert(out.end(), {uint8_t(foreground.widthChunks), 0, uint8_t(foreground.heightChunks), 0});
    for (uint16_t chunk : foreground.chunks) PutLE(out, chunk, 2);

    if (act.objects.size() > PLACED_OBJECT_LIMIT)
        act.where.Error(diag_, "too many objects: act " + act.id + " places " +
                                   std::to_string(act.objects.size()) + "; an act holds at most 1024");
    // The count is written before the types are resolved. An object skipped below adds an error,
    // so bytes with a wrong count are never returned.
    PutLE(out, uint32_t(act.objects.size()), 2);
    // Bytes per optional field, by attribute bit. The order has to match the fields array of
    // PlacedObject, since the same bit indexes both.
    static const int fieldSize[15] = {4, 1, 4, 4, 1, 1, 1, 1, 4, 1, 1, 4, 4, 4, 4};
    for (const PlacedObject &object : act.objects) {
        auto type = ResolveType(object);
        if (!type) continue;
        if (*type > 255) {
            object.where.Error(diag_, "the object type number " + std::to_string(*type) + " is past 255");
            continue;
        }
        // The fixed part takes 12 bytes: attributes, type, property value, x and y. Fields whose
        // attribute bit is set follow, lowest bit first, so attributes with bits 0 and 2 add 4 + 4
        // bytes and make 20.
        PutLE(out, object.attributes, 2);
        out.push_back(uint8_t(*type));
        out.push_back(object.propertyValue);
        PutLE(out, uint32_t(object.x), 4);
        PutLE(out, uint32_t(object.y), 4);
        for (int bit = 0; bit < 15; ++bit)
            if (object.attributes & (1u << bit))
                PutLE(out, uint32_t(object.fields[size_t(bit)]), fieldSize[bit]);
    }
    if (diag_.ErrorCount() != errorsBefore) return std::nullopt;
    return out;
}

// Returns the finished files, or nothing if an error was reported; warnings or errors already in
// the collector before the call don't count.
std::optional<StageFiles> Builder::Run(const std::string &text) {
    int errorsBefore = diag_.ErrorCount();
    auto doc = JsonDocument::Parse(path_, text, diag_);
    if (!doc) return std::nullopt;
    // Taken before the document is handed to documents_. That moves the pointer, not the document.
    JsonNode root = doc->Root();
    documents_.push_back(std::move(doc));
    if (!root.ExpectObject(diag_, "the stage source")) return std::nullopt;
    root.CheckKeys(diag_, {"globalObjects", "palette", "sounds", "objects", "tiles", "backgrounds", "acts"},
                   "the stage source");

    // The order is fixed: the sheets come before the maps, the acts before the backgrounds that
    // may fall back on them, and the tile overrides last, when the tiles are complete.
    ReadStageConfig(root);
    ReadTileSheets(root["tiles"]);
    ReadActs(root["acts"]);
    ReadBackgrounds(root["backgrounds"]);
    if (root["tiles"].IsObject()) ApplyTileOverrides(root["tiles"]["properties"]);
    // Tile facts are indexed by tile number and built from the properties just read, so reading
    // must have succeeded.
    if (diag_.ErrorCount() != errorsBefore) return std::nullopt;
    WorkOutTiles();
    if (diag_.ErrorCount() != errorsBefore) return std::nullopt;

    // The empty chunk is chunk 0: cells outside a layer's grid read chunk 0.
    {
        EngineLayer empty;
        // One chunk of unfilled cells; the layer's default size of 1 x 1 chunk fits it. Being
        // first, it gets number 0.
        empty.cells.assign(CHUNK_CELLS * CHUNK_CELLS, Cell{});
        FindChunks(empty);
    }

    std::vector<EngineLayer> foregrounds;
    for (ActSource &act : acts_) {
        auto layer = MergeLayer(act.parts, 0, "the foreground of act " + act.id, act.where, act.mapWidth,
                                act.mapHeight);
        // A failed act leaves the list shorter than acts_. The error check before encoding stops
        // the build then, so the two lists still match by position when they are paired.
        if (!layer) continue;
        FindChunks(*layer);
        foregrounds.push_back(std::move(*layer));
    }
    // One wave flag for the foregrounds of all acts: they share the folder's parallax table.
    const EngineLayer *waveFrom = nullptr;
    for (const EngineLayer &layer : foregrounds) {
        // An act that doesn't mention "wave" counts as off, so it conflicts with one that switches
        // it on.
        uint8_t wave = 0;
        if (auto it = layer.settings.find("wave"); it != layer.settings.end())
            if (auto w = PropertyBool(it->second, diag_, "'wave'")) wave = *w ? 1 : 0;
        if (!waveFrom) {
            foregroundWave_ = wave;
            waveFrom = &layer;
        } else if (wave != foregroundWave_) {
            layer.where.Error(diag_,
                              "'wave' of " + layer.label + " differs from " + waveFrom->label +
                                  ": the foreground's wave flag holds for every act of the stage folder");
        }
    }
    // The map groups parts by layer and yields the numbers in rising order, which also fixes the
    // order in which backgrounds claim chunk numbers.
    std::map<int, std::vector<LayerPart>> byNumber;
    for (const LayerPart &part : backgroundParts_) byNumber[part.engineLayer].push_back(part);
    for (auto &[number, parts] : byNumber) {
        auto layer =
            MergeLayer(parts, number, "background layer " + std::to_string(number), parts[0].where, 0, 0);
        if (!layer) continue;
        FindChunks(*layer);
        backgrounds_.push_back(std::move(*layer));
    }
    // From here on the layers are complete, and acts_ and foregrounds have the same length.
    if (diag_.ErrorCount() != errorsBefore) return std::nullopt;

    // The sheet, the backgrounds and the acts are encoded before the errors are checked, so one
    // run reports the problems of all three.
    auto sheet = EncodeTileSheet();
    auto backgrounds = EncodeBackgrounds();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> actFiles;
    for (size_t i = 0; i < acts_.size() && i < foregrounds.size(); ++i)
        if (auto bytes = EncodeAct(acts_[i], foregrounds[i]))
            actFiles.push_back({"Act" + acts_[i].id + ".bin", *bytes});
    if (diag_.ErrorCount() != errorsBefore || !sheet || !backgrounds) return std::nullopt;

    // The encoders called here report no errors themselves. They come after the check because they
    // depend on complete data.
    result_.files.push_back({"StageConfig.bin", EncodeStageConfig()});
    result_.files.push_back({"16x16Tiles.gif", *sheet});
    result_.files.push_back({"128x128Tiles.bin", EncodeChunks()});
    result_.files.push_back({"CollisionMasks.bin", EncodeMasks()});
    result_.files.push_back({"Backgrounds.bin", *backgrounds});
    for (auto &file : actFiles) result_.files.push_back(std::move(file));
    // Both counts include the reserved first entry: the blank tile and the empty chunk.
    result_.tileCount = int(tiles_.Tiles().size());
    result_.chunkCount = int(chunkRecords_.size());
    // A file can be entered more than once while reading; sorted and without duplicates the list
    // doesn't depend on the reading order.
    std::sort(result_.inputs.begin(), result_.inputs.end());
    result_.inputs.erase(std::unique(result_.inputs.begin(), result_.inputs.end()), result_.inputs.end());
    // Empties the member, so Run can't be called again on this Builder.
    return std::move(result_);
}

} // namespace

// Keeps the order of the objects, because a global object's position plus one is its type number.
GameContext ContextFromConfig(const config::GameConfig &config) {
    GameContext context;
    for (const auto &object : config.objects) context.globalObjects.push_back(object.name);
    context.palette = config.palette;
    context.globalSoundCount = int(config.sounds.size());
    return context;
}

// The path isn't opened here. It names the source in messages and gives the folder that relative
// file names start from.
std::optional<StageFiles> BuildStage(const std::string &path, const std::string &text,
                                     const GameContext *game, Diagnostics &diag) {
    Builder builder(path, game, diag);
    return builder.Run(text);
}

std::optional<StageFiles> BuildStageFile(const std::string &path, const GameContext *game,
                                         Diagnostics &diag) {
    auto text = ReadTextFile(path);
    if (!text) {
        diag.Error(path, 0, "cannot read the stage source");
        return std::nullopt;
    }
    return BuildStage(path, *text, game, diag);
}

} // namespace quill::stage
