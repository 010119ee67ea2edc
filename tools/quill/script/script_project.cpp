// Reading the script project file.
#include "tools/quill/script/script_project.h"

#include "tools/quill/common/files.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

namespace quill::script {

namespace {

using nlohmann::json;

// Turns the project's JSON into a GameSources with the scripts' text loaded. LoadProject reads the
// file and hands its text to LoadProjectText, which parses it, builds one Reader over it and fills
// the game-wide lists first, then the stages. The Reader's helpers share the path, text, folder
// and diagnostics, which it holds by reference except for the folder, so it must not outlive that
// call. Problems inside the JSON are reported and reading goes on; the final answer comes from
// comparing error counts.
struct Reader {
    const std::string &path;
    const std::string &text;
    std::filesystem::path dir;
    Diagnostics &diag;

    // The line of the first place the quoted text appears, so a message can point near the entry.
    int LineOf(const std::string &value) const {
        if (value.empty()) return 0;
        size_t at = text.find("\"" + value + "\"");
        if (at == std::string::npos) return 0;
        return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
    }

    void Error(const std::string &near, const std::string &message) {
        diag.Error(path, LineOf(near), message);
    }

    // An unknown key counts as an error, so the load fails in the end, but the known keys of the
    // same object are still read.
    void CheckKeys(const json &object, const std::set<std::string> &allowed, const std::string &where) {
        for (const auto &[key, value] : object.items())
            if (!allowed.count(key)) Error(key, where + ": unknown key '" + key + "'");
    }

    // A list of names, each a string or an object with a "name" (other keys belong to other tools).
    std::vector<std::string> Names(const json &object, const char *key, const std::string &where) {
        // Order and duplicates are kept as written, and a missing key gives an empty list without
        // an error.
        std::vector<std::string> out;
        if (!object.contains(key)) return out;
        const json &list = object[key];
        if (!list.is_array()) {
            Error(key, where + ": '" + key + "' must be a list");
            return out;
        }
        for (const auto &item : list) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
            else if (item.is_object() && item.contains("name") && item["name"].is_string())
                out.push_back(item["name"].get<std::string>());
            else
                Error(key,
                      where + ": every entry of '" + key + "' must be a name or an object with a \"name\"");
        }
        return out;
    }

    // The path is set before the file is read, so on failure out still carries the path while its
    // text stays as it was.
    bool ReadScript(const std::string &relative, SourceText &out) {
        std::filesystem::path full = dir / relative;
        out.path = full.lexically_normal().string();
        auto text = ReadTextFile(out.path);
        if (!text) {
            Error(relative, "cannot read script '" + out.path + "'");
            return false;
        }
        out.text = std::move(*text);
        return true;
    }

    // An object without a script is accepted and keeps an empty source. One whose script can't be
    // read stays in the list too, since the error already fails the load.
    std::vector<ObjectSource> Objects(const json &object, const std::string &where) {
        std::vector<ObjectSource> out;
        if (!object.contains("objects")) return out;
        const json &list = object["objects"];
        if (!list.is_array()) {
            Error("objects", where + ": 'objects' must be a list");
            return out;
        }
        for (const auto &item : list) {
            ObjectSource obj;
            if (item.is_string()) {
                obj.name = item.get<std::string>();
            } else if (item.is_object() && item.contains("name") && item["name"].is_string()) {
                obj.name = item["name"].get<std::string>();
                if (item.contains("script")) {
                    if (!item["script"].is_string())
                        Error(obj.name,
                              where + ": the script of object '" + obj.name + "' must be a file name");
                    else
                        ReadScript(item["script"].get<std::string>(), obj.script);
                }
            } else {
                Error("objects", where + ": every object needs a \"name\" (and usually a \"script\")");
                continue;
            }
            out.push_back(std::move(obj));
        }
        return out;
    }

    // Reuses the name list: a shared entry's name is its file path relative to the project. Files
    // that can't be read are left out.
    std::vector<SourceText> Shared(const json &object, const std::string &where) {
        std::vector<SourceText> out;
        for (const auto &name : Names(object, "shared", where)) {
            SourceText s;
            if (ReadScript(name, s)) out.push_back(std::move(s));
        }
        return out;
    }
};

} // namespace

bool LoadProjectText(const std::string &path, const std::string &text, GameSources &game,
                     Diagnostics &diagnostics) {
    // The collector may already hold errors from earlier work, so success is judged by whether the
    // count has grown.
    int errorsBefore = diagnostics.ErrorCount();
    json root;
    try {
        // The arguments after the text mean no callback, throw on a syntax error, and accept
        // comments in the JSON.
        root = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error &e) {
        // The exception's byte position counts from 1, so the newlines before it are counted up to
        // at - 1. It is capped at the text's size because an error at the end of input can point
        // past it.
        size_t at = std::min(e.byte, text.size());
        int line = 1 + int(std::count(text.begin(), text.begin() + long(at ? at - 1 : 0), '\n'));
        std::string what = e.what();
        // The library's message begins with its own position details; what follows the last ": "
        // is the readable part.
        size_t colon = what.rfind(": ");
        diagnostics.Error(path, line,
                          "not valid JSON: " + (colon == std::string::npos ? what : what.substr(colon + 2)));
        return false;
    }
    Reader r{path, text, std::filesystem::path(path).parent_path(), diagnostics};
    if (!root.is_object()) {
        diagnostics.Error(path, 1, "the project must be a JSON object");
        return false;
    }
    // Cleared only once the root is known to be an object. After a syntax error the caller's game
    // is untouched, whereas later errors leave it partly filled.
    game = {};
    game.configPath = path;
    game.sourceRoot = r.dir.string();
    r.CheckKeys(root, {"variables", "sounds", "objects", "shared", "stages"}, "the project");
    game.globalVariables = r.Names(root, "variables", "the project");
    game.globalSounds = r.Names(root, "sounds", "the project");
    game.globalObjects = r.Objects(root, "the project");
    game.shared = r.Shared(root, "the project");
    if (root.contains("stages")) {
        if (!root["stages"].is_array())
            r.Error("stages", "'stages' must be a list");
        else
            for (const auto &item : root["stages"]) {
                if (!item.is_object() || !item.contains("folder") || !item["folder"].is_string()) {
                    r.Error("stages", "every stage needs a \"folder\"");
                    continue;
                }
                StageSources stage;
                stage.folder = item["folder"].get<std::string>();
                std::string where = "stage '" + stage.folder + "'";
                r.CheckKeys(item, {"folder", "globalObjects", "sounds", "objects", "shared"}, where);
                // A bad folder name is reported but the rest of the stage is still read, so its
                // other mistakes show up in the same run.
                if (stage.folder.empty() || stage.folder.find_first_of("/\\") != std::string::npos)
                    r.Error(stage.folder, where + ": a folder is a plain name, without '/'");
                if (item.contains("globalObjects")) {
                    if (item["globalObjects"].is_boolean())
                        stage.usesGlobalObjects = item["globalObjects"].get<bool>();
                    else
                        r.Error(stage.folder, where + ": 'globalObjects' must be true or false");
                }
                stage.sounds = r.Names(item, "sounds", where);
                stage.objects = r.Objects(item, where);
                stage.shared = r.Shared(item, where);
                game.stages.push_back(std::move(stage));
            }
    }
    return diagnostics.ErrorCount() == errorsBefore;
}

bool LoadProject(const std::string &path, GameSources &game, Diagnostics &diagnostics) {
    auto text = ReadTextFile(path);
    if (!text) {
        diagnostics.Error(path, 0, "cannot read the project file");
        return false;
    }
    return LoadProjectText(path, *text, game, diagnostics);
}

} // namespace quill::script
