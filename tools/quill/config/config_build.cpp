// Reading the game configuration source and writing GameConfig.bin.
#include "tools/quill/config/config_build.h"

#include "tools/quill/common/files.h"
#include "tools/quill/common/json_source.h"

#include <cctype>
#include <set>

namespace quill::config {

namespace {

// Key for the duplicate checks on objects and sounds: "Ring Box" and "ringbox" give the same key.
// The cast keeps bytes of 128 and above non-negative, as std::tolower requires.
std::string Folded(const std::string &name) {
    std::string out;
    for (char c : WithoutSpaces(name)) out += char(std::tolower(uint8_t(c)));
    return out;
}

// A type or sound name: the engine drops its spaces and keeps 15 characters.
bool CheckTypeName(const JsonNode &node, Diagnostics &diag, const std::string &what,
                   const std::string &name) {
    // Spaces are free: "Big Ring Sparkle 1" is 18 characters long but counts as 15 and passes.
    if (WithoutSpaces(name).size() <= CONFIG_TYPE_NAME_LIMIT) return true;
    node.Error(diag, what + " '" + name + "' is too long: without its spaces it has " +
                         std::to_string(WithoutSpaces(name).size()) + " characters; names keep 15");
    return false;
}

// The list readers ignore the result and go on reading, so problems in later entries are reported
// too; the error itself makes ParseGameConfig return nothing. The limit of 255 is what fits the
// one-byte count EncodeGameConfig writes.
bool CheckCount(const JsonNode &list, Diagnostics &diag, const std::string &what, size_t limit) {
    if (list.Size() <= limit) return true;
    list.Error(diag, "too many " + what + ": " + std::to_string(list.Size()) + " (at most " +
                         std::to_string(limit) + ")");
    return false;
}

// Takes an entry as a bare name or as an object with a script. Order matters, because
// EncodeGameConfig writes the entries as they were added and the position gives an object its type
// number.
void ReadObjects(const JsonNode &list, GameConfig &config, Diagnostics &diag) {
    // A missing list is allowed and leaves the config's list empty; the existence test comes first
    // so that nothing is reported for it.
    if (!list.Exists() || !list.ExpectArray(diag, "'objects'")) return;
    CheckCount(list, diag, "objects", CONFIG_LIST_LIMIT);
    std::set<std::string> seen;
    for (const JsonNode &item : list.Elements()) {
        ConfigObject object;
        object.line = item.Line();
        if (item.IsString()) {
            // A bare name skips the object branch, so its script stays empty; the tests below
            // apply to both forms.
            object.name = item.Value().get<std::string>();
        } else if (item.ExpectObject(diag, "an object")) {
            item.CheckKeys(diag, {"name", "script"}, "an object");
            auto name = LimitedText(item["name"], diag, "the object's name", 63, true);
            auto script = LimitedText(item["script"], diag, "the object's script", 255, false);
            if (!name || !script) continue;
            object.name = *name;
            object.script = *script;
        } else {
            continue;
        }
        if (object.name.empty()) {
            item.Error(diag, "an object's name is empty");
            continue;
        }
        if (!CheckTypeName(item, diag, "the object name", object.name)) continue;
        // A repeat is still added: the reported error already keeps the config from being
        // returned.
        if (!seen.insert(Folded(object.name)).second)
            item.Error(diag, "the object '" + object.name + "' is listed twice");
        config.objects.push_back(object);
    }
}

void ReadVariables(const JsonNode &list, GameConfig &config, Diagnostics &diag) {
    if (!list.Exists() || !list.ExpectArray(diag, "'variables'")) return;
    CheckCount(list, diag, "variables", CONFIG_LIST_LIMIT);
    std::set<std::string> seen;
    for (const JsonNode &item : list.Elements()) {
        ConfigVariable variable;
        JsonNode nameNode = item;
        if (!item.IsString()) {
            if (!item.ExpectObject(diag, "a variable")) continue;
            item.CheckKeys(diag, {"name", "value"}, "a variable");
            nameNode = item["name"];
            if (item["value"].Exists()) {
                // Accepts signed values and unsigned 32-bit ones: 4294967295 is stored as -1, the
                // same four bytes in the output.
                auto value = item["value"].AsInteger(diag, "a variable's value", INT32_MIN, UINT32_MAX);
                if (!value) continue;
                variable.value = int32_t(uint32_t(*value));
            }
        }
        auto name = LimitedText(nameNode, diag, "the variable's name", CONFIG_NAME_LIMIT, true);
        if (!name) continue;
        variable.name = *name;
        // Spaces stay in this key, unlike Folded: "player lives" and "playerlives" are two
        // variables, while "Player.Lives" repeats "player.lives".
        std::string folded = *name;
        for (char &c : folded) c = char(std::tolower(uint8_t(c)));
        if (!seen.insert(folded).second) item.Error(diag, "the variable '" + *name + "' is listed twice");
        config.variables.push_back(variable);
    }
}

void ReadSounds(const JsonNode &list, GameConfig &config, Diagnostics &diag) {
    if (!list.Exists() || !list.ExpectArray(diag, "'sounds'")) return;
    CheckCount(list, diag, "sounds", CONFIG_LIST_LIMIT);
    std::set<std::string> seen;
    for (const JsonNode &item : list.Elements()) {
        if (!item.ExpectObject(diag, "a sound (with \"name\" and \"file\")")) continue;
        item.CheckKeys(diag, {"name", "file"}, "a sound");
        auto name = LimitedText(item["name"], diag, "the sound's name", CONFIG_NAME_LIMIT, true);
        auto file = LimitedText(item["file"], diag, "the sound's file", CONFIG_NAME_LIMIT, true);
        if (!name || !file || !CheckTypeName(item, diag, "the sound name", *name)) continue;
        if (!seen.insert(Folded(*name)).second) item.Error(diag, "the sound '" + *name + "' is listed twice");
        config.sounds.push_back({*name, *file, item.Line()});
    }
}

void ReadPlayers(const JsonNode &list, GameConfig &config, Diagnostics &diag) {
    if (!list.Exists() || !list.ExpectArray(diag, "'players'")) return;
    CheckCount(list, diag, "players", CONFIG_LIST_LIMIT);
    for (const JsonNode &item : list.Elements())
        if (auto name = LimitedText(item, diag, "a player's name", 255, true))
            config.players.push_back(*name);
}

void ReadStageLists(const JsonNode &lists, GameConfig &config, Diagnostics &diag) {
    if (!lists.Exists() || !lists.ExpectObject(diag, "'stageLists'")) return;
    lists.CheckKeys(diag, {"presentation", "regular", "special", "bonus"}, "'stageLists'");
    // The same index picks the name, the capacity and the slot in stageLists, so the two tables
    // must keep the order EncodeGameConfig writes.
    for (int l = 0; l < STAGE_LIST_COUNT; ++l) {
        JsonNode list = lists[kStageListNames[l]];
        if (!list.Exists() || !list.ExpectArray(diag, std::string("the ") + kStageListNames[l] + " list"))
            continue;
        if (list.Size() > size_t(kStageListCapacity[l]))
            list.Error(diag, std::string("the ") + kStageListNames[l] + " list has " +
                                 std::to_string(list.Size()) + " stages; it holds " +
                                 std::to_string(kStageListCapacity[l]));
        for (const JsonNode &item : list.Elements()) {
            if (!item.ExpectObject(diag, "a stage")) continue;
            item.CheckKeys(diag, {"folder", "act", "name", "highlighted"}, "a stage");
            ConfigStage stage;
            auto folder = LimitedText(item["folder"], diag, "the stage's folder", CONFIG_FOLDER_LIMIT, true);
            auto act = item["act"].Exists()
                           ? LimitedText(item["act"], diag, "the act id", CONFIG_ACT_LIMIT, false)
                           : std::optional<std::string>("1");
            auto name = LimitedText(item["name"], diag, "the stage's name", 255, false);
            if (!folder || !act || !name) continue;
            if (folder->find_first_of("/\\") != std::string::npos) {
                item["folder"].Error(diag, "a stage folder is a plain name, without '/'");
                continue;
            }
            stage.folder = *folder;
            stage.act = *act;
            stage.line = item.Line();
            // An empty name falls back to the folder, so a stage in "Zone1" is named "Zone1".
            stage.name = name->empty() ? *folder : *name;
            if (item["highlighted"].Exists()) {
                auto flag = item["highlighted"].AsBool(diag, "'highlighted'");
                if (!flag) continue;
                stage.highlighted = *flag;
            }
            config.stageLists[size_t(l)].push_back(stage);
        }
    }
}

// One length byte, then the text with no terminator: "Jump" becomes 4 and four characters. The
// text must be at most 255 bytes, since the cast keeps the low eight bits and 256 would be written
// as 0.
void PutString(std::vector<uint8_t> &out, const std::string &text) {
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

// Drops the space character alone; tabs and other white space stay.
std::string WithoutSpaces(const std::string &name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += c;
    return out;
}

// Reads the sections in turn and goes on after an error, so one run reports as much as it can. A
// config is returned when none of them added an error.
std::optional<GameConfig> ParseGameConfig(const std::string &path, const std::string &text,
                                          Diagnostics &diag) {
    // Diagnostics may already hold errors from earlier work, so the count is compared with this
    // start instead of with zero.
    int errorsBefore = diag.ErrorCount();
    auto doc = JsonDocument::Parse(path, text, diag);
    if (!doc) return std::nullopt;
    JsonNode root = doc->Root();
    if (!root.ExpectObject(diag, "the game configuration")) return std::nullopt;
    root.CheckKeys(
        diag, {"title", "description", "palette", "objects", "variables", "sounds", "players", "stageLists"},
        "the game configuration");

    GameConfig config;
    if (auto title = LimitedText(root["title"], diag, "the title", CONFIG_TITLE_LIMIT, false))
        config.title = *title;
    if (auto description = LimitedText(root["description"], diag, "the description", 255, false))
        config.description = *description;
    // Starts fully black: two listed colours replace entries 0 and 1 and leave 94 black.
    config.palette.assign(CONFIG_PALETTE_SIZE, Rgb{});
    if (root["palette"].Exists()) {
        auto colours = PaletteFromJson(root["palette"], FolderOf(path), CONFIG_PALETTE_SIZE, diag,
                                       &config.inputs, "the palette");
        if (colours) std::copy(colours->begin(), colours->end(), config.palette.begin());
    }
    ReadObjects(root["objects"], config, diag);
    ReadVariables(root["variables"], config, diag);
    ReadSounds(root["sounds"], config, diag);
    ReadPlayers(root["players"], config, diag);
    ReadStageLists(root["stageLists"], config, diag);
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return config;
}

std::optional<GameConfig> ReadGameConfig(const std::string &path, Diagnostics &diag) {
    auto text = ReadTextFile(path);
    if (!text) {
        diag.Error(path, 0, "cannot read the game configuration");
        return std::nullopt;
    }
    // The path goes along because messages name it and a relative palette file is looked up in its
    // folder.
    return ParseGameConfig(path, *text, diag);
}

// Writes the sections one after another with no offsets or tags, so a reader must take them in
// this order and an added field shifts what follows. Counts and texts must already fit their
// one-byte lengths.
std::vector<uint8_t> EncodeGameConfig(const GameConfig &config) {
    std::vector<uint8_t> out;
    PutString(out, config.title);
    PutString(out, config.description);
    // Exactly 96 * 3 = 288 bytes, since there is no count; a shorter palette is filled with black
    // and a longer one is cut.
    for (size_t i = 0; i < CONFIG_PALETTE_SIZE; ++i) {
        Rgb c = i < config.palette.size() ? config.palette[i] : Rgb{};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    out.push_back(uint8_t(config.objects.size()));
    // Names come first as a block, then scripts in the same order; entry n of one belongs to entry
    // n of the other.
    for (const auto &o : config.objects) PutString(out, o.name);
    for (const auto &o : config.objects) PutString(out, o.script);
    out.push_back(uint8_t(config.variables.size()));
    for (const auto &v : config.variables) {
        PutString(out, v.name);
        // Low byte first: 3 is written as 03 00 00 00 and -1 as FF FF FF FF.
        uint32_t bits = uint32_t(v.value);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    }
    out.push_back(uint8_t(config.sounds.size()));
    for (const auto &s : config.sounds) PutString(out, s.name);
    for (const auto &s : config.sounds) PutString(out, s.file);
    out.push_back(uint8_t(config.players.size()));
    for (const auto &p : config.players) PutString(out, p);
    // Four lists are always written; an empty one is a single 0 byte.
    for (const auto &list : config.stageLists) {
        out.push_back(uint8_t(list.size()));
        for (const auto &s : list) {
            PutString(out, s.folder);
            PutString(out, s.act);
            PutString(out, s.name);
            out.push_back(s.highlighted ? 1 : 0);
        }
    }
    return out;
}

} // namespace quill::config
