// Reading the build manifest: its entries, expanded and checked, each with its line.
#include "tools/quill/build/build_internal.h"

#include "tools/quill/common/key_values.h"
#include "tools/quill/common/pack_writer.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <map>

namespace fs = std::filesystem;

namespace quill::build {

namespace {

// Whether a relative path lies inside a folder (both lexically normal).
bool Inside(const fs::path &path, const fs::path &folder) {
    // Compares whole components, not characters, so "gen2/a.obj" does not count as inside "gen"; a
    // folder counts as inside itself.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (f->empty())
            continue;
        else if (p == path.end() || *p != *f)
            return false;
    return true;
}

} // namespace

// An absolute path is only normalised. A relative one goes under generatedRoot when a generated
// folder holds it, else under the manifest's folder: with "gen" generated, the root "out" and the
// folder "content", "gen/a.obj" gives "out/gen/a.obj" and "art/a.png" gives "content/art/a.png".
// This is purely lexical, so the file need not exist. manifest.generated must be filled before the
// first call.
std::string ResolveSource(const Manifest &manifest, const std::string &path) {
    fs::path p(path);
    if (p.is_absolute()) return p.lexically_normal().string();
    fs::path relative = p.lexically_normal();
    if (!manifest.generatedRoot.empty())
        for (const std::string &folder : manifest.generated)
            if (Inside(relative, fs::path(folder).lexically_normal()))
                return (fs::path(manifest.generatedRoot) / relative).lexically_normal().string();
    return (fs::path(manifest.folder) / relative).lexically_normal().string();
}

// The way back from ResolveSource: rebuilds each generated folder's full path from the same base
// and returns the first that holds the resolved path, spelled as in manifest.generated. Without a
// generatedRoot the folders lie under the manifest's folder.
std::optional<std::string> GeneratedFolderOf(const Manifest &manifest, const std::string &resolved) {
    for (const std::string &folder : manifest.generated) {
        fs::path base =
            manifest.generatedRoot.empty() ? fs::path(manifest.folder) : fs::path(manifest.generatedRoot);
        fs::path full = (base / folder).lexically_normal();
        if (Inside(fs::path(resolved).lexically_normal(), full)) return folder;
    }
    return std::nullopt;
}

namespace {

bool HasWildcard(const std::string &path) {
    return path.find_first_of("*?[") != std::string::npos;
}

// Files matching a pattern whose last part may hold wildcards, in name order.
std::vector<std::string> Expand(const std::string &pattern) {
    std::vector<std::string> found;
    fs::path p(pattern);
    std::error_code ec;
    fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    std::string name = p.filename().string();
    // The error_code forms do not throw: a folder that cannot be opened gives an empty list, which
    // ReadEntry reports as matching no file.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string file = it->path().filename().string();
        // Without flags, "*" also matches names that start with a dot.
        if (fnmatch(name.c_str(), file.c_str(), 0) == 0)
            found.push_back((folder / file).lexically_normal().string());
    }
    // Directory order is unspecified; sorting gives the same files the same order on every run.
    std::sort(found.begin(), found.end());
    return found;
}

// Goes on searching behind the inserted text, so a file name that itself holds "{name}" is not
// expanded again. The text searched for must not be empty, or the search would never end.
std::string Replace(std::string text, const std::string &what, const std::string &with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Turns manifest nodes into entries of m. Problems go to diag and reading goes on with the next
// node, so one run can report many. One Reader serves all the kinds, since outputLines has to see
// every claimed output to find two entries that make the same one.
struct Reader {
    Manifest &m;
    Diagnostics &diag;
    std::map<std::string, int> outputLines; // lower-case pack path -> line

    bool ClaimOutput(const JsonNode &at, const std::string &to) {
        std::string key = Lower(to);
        // emplace leaves an existing key alone, so the message names the first claimant's line.
        // With lower-case keys, "Data/A.gif" and "data/a.gif" are the same output.
        auto [it, added] = outputLines.emplace(key, at.Line());
        if (!added) {
            at.Error(diag, "'" + to + "' is already made by the entry on line " + std::to_string(it->second));
            return false;
        }
        return true;
    }

    bool CheckPackPath(const JsonNode &at, const std::string &to) {
        // Looks at whole parts, so "a..b" passes, while "Data/../x" fails even though it stays
        // inside the pack.
        bool climbs = false;
        for (const auto &part : fs::path(to)) climbs = climbs || part == "..";
        if (to.empty() || to[0] == '/' || to.find('\\') != std::string::npos || climbs) {
            at.Error(diag, "'" + to +
                               "' is no path inside the pack (write it as the engine asks for it, e.g. "
                               "Data/Music/Title.ogg)");
            return false;
        }
        if (to.size() > kPackMaxPathLength) {
            at.Error(diag, "'" + to + "' is " + std::to_string(to.size()) +
                               " characters long; the engine opens paths of at most " +
                               std::to_string(kPackMaxPathLength));
            return false;
        }
        return true;
    }

    void Add(const JobKind &kind, const JsonNode &node, std::string source, std::string to,
             std::vector<std::string> sources) {
        Entry e;
        // Only the address is kept, so the JobKind must outlive the entry.
        e.kind = &kind;
        e.node = node;
        e.line = node.Line();
        e.sources = std::move(sources);
        // The main source goes in front: the id below and ReadManifest take sources[0].
        if (!source.empty()) e.sources.insert(e.sources.begin(), source);
        e.to = std::move(to);
        // A stage without "to" gets "stages:" and its first source; an entry with neither output
        // nor source gets plain "scripts:".
        e.id = std::string(kind.name) + ":" +
               (e.to.empty() ? (e.sources.empty() ? std::string() : e.sources[0]) : e.to);
        // Entries expanded from one wildcard share a node and so the same dump; the sources and
        // output added below tell them apart.
        e.settings = node.Value().dump();
        for (const std::string &s : e.sources) e.settings += "\n" + s;
        e.settings += "\n" + e.to;
        m.entries.push_back(std::move(e));
    }

    // The built-in system font has no source: true, or an object of options and "to".
    void ReadSystemFont(const JobKind &kind, const JsonNode &node) {
        std::string to = kind.defaultTo;
        if (node.IsBool()) {
            if (!node.Value().get<bool>()) return;
        } else if (node.IsObject()) {
            node.CheckKeys(diag, {"to", "highlight"}, "'systemFont'");
            if (node["to"].Exists())
                if (auto t = node["to"].AsString(diag, "'to'")) to = *t;
        } else {
            node.Error(diag, "'systemFont' is true (the built-in font to " + to +
                                 ") or an object with \"to\" and \"highlight\"");
            return;
        }
        // The path is checked first, so a refused one never enters outputLines and cannot clash
        // with a later entry.
        if (!CheckPackPath(node, to) || !ClaimOutput(node, to)) return;
        Add(kind, node, "", to, {});
    }

    // Takes a bare file name or an object. One node may add no entry, one, or one for each file
    // its wildcard matches; source stays as written until the wildcard test near the end.
    void ReadEntry(const JobKind &kind, const JsonNode &node) {
        if (std::string_view(kind.name) == "systemFont") {
            ReadSystemFont(kind, node);
            return;
        }
        std::string where = std::string("an entry of '") + kind.name + "'";
        std::string source, to;
        std::vector<std::string> sources;
        if (node.IsString()) {
            source = node.Value().get<std::string>();
        } else if (node.IsObject()) {
            std::vector<std::string_view> allowed = kind.keys;
            allowed.push_back("source");
            allowed.push_back("to");
            for (const auto &[key, value] : node.Members())
                if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                    std::string list;
                    for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
                    value.Error(diag, where + ": unknown key '" + key + "' (known: " + list + ")");
                }
            if (node["source"].Exists()) {
                if (auto s = node["source"].AsString(diag, "'source'")) source = *s;
            }
            if (node["to"].Exists()) {
                if (auto t = node["to"].AsString(diag, "'to'")) to = *t;
            }
            // Key frames take the place of the single source. They are resolved here, one by one,
            // and are not expanded as patterns.
            if (std::string_view(kind.name) == "meshes" && node["frames"].Exists()) {
                if (!source.empty()) node.Error(diag, where + ": give 'source' or 'frames', not both");
                if (node["frames"].IsArray())
                    for (const JsonNode &f : node["frames"].Elements()) {
                        if (auto s = f.AsString(diag, "a key frame")) sources.push_back(ResolveSource(m, *s));
                    }
                else
                    node["frames"].Error(diag, "'frames' must be a list of OBJ files, one per key frame");
            }
        } else {
            node.Error(diag, where + " must be a file name or an object with \"source\"");
            return;
        }
        // Leaves before the checks for source and output, as a scripts entry is added with
        // neither; ReadManifest later appends other entries' settings to its own.
        if (std::string_view(kind.name) == "scripts") {
            Add(kind, node, "", "", {});
            return;
        }
        if (source.empty() && sources.empty()) {
            node.Error(diag, where + " needs a \"source\"");
            return;
        }
        if (to.empty() && kind.defaultTo) to = kind.defaultTo;
        // A stage may leave "to" empty; its output is then neither checked nor claimed here.
        bool decidesOutput = std::string_view(kind.name) == "stages";
        if (to.empty() && !decidesOutput) {
            node.Error(diag, where + " needs \"to\": the path of the output in the pack");
            return;
        }
        if (!source.empty() && HasWildcard(source)) {
            std::string pattern = ResolveSource(m, source);
            std::vector<std::string> files = Expand(pattern);
            if (files.empty()) node.Error(diag, "'" + source + "' matches no file");
            if (!to.empty() && to.find("{name}") == std::string::npos)
                node.Error(diag, "'" + source +
                                     "' may match several files: \"to\" needs {name} (the file name without "
                                     "its extension)");
            for (const std::string &f : files) {
                // stem drops only the last extension: with "Data/{name}.gif", ring.bmp gives
                // "Data/ring.gif". If ring.png matches as well it gives the same path, and
                // ClaimOutput refuses it as the second in name order.
                std::string each = Replace(to, "{name}", fs::path(f).stem().string());
                if (!each.empty() && (!CheckPackPath(node, each) || !ClaimOutput(node, each))) continue;
                Add(kind, node, f, each, {});
            }
            return;
        }
        if (!to.empty() && (!CheckPackPath(node, to) || !ClaimOutput(node, to))) return;
        // source is empty when only frames were given; ResolveSource would turn it into the
        // manifest's folder, and Add would list that as a source.
        Add(kind, node, source.empty() ? "" : ResolveSource(m, source), to, sources);
    }
};

} // namespace

// Works in a fixed order: generated folders, pack options, entries kind by kind, then the values
// gathered from the finished entries. Gives nullopt if any error was added on the way, even when
// some entries were read well.
std::optional<Manifest> ReadManifest(const std::string &path, Diagnostics &diag,
                                     const std::string &generatedRoot) {
    // diag may hold errors from earlier work; only new ones make this manifest fail.
    int errorsBefore = diag.ErrorCount();
    Manifest m;
    m.doc = JsonDocument::Load(path, diag);
    if (!m.doc) return std::nullopt;
    m.path = path;
    // Empty for a bare file name, which leaves relative sources relative to the working directory.
    m.folder = fs::path(path).parent_path().string();
    JsonNode root = m.doc->Root();
    if (!root.ExpectObject(diag, "the manifest")) return std::nullopt;
    Reader r{m, diag, {}};

    std::vector<std::string_view> known = {"pack", "generated"};
    for (const JobKind &k : JobKinds()) known.push_back(k.name);
    for (const auto &[key, value] : root.Members())
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            std::string list;
            for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            value.Error(diag, "unknown key '" + key + "' (known: " + list + ")");
        }

    // Generated folders come first: every path below may lie in one.
    JsonNode generated = root["generated"];
    for (const JsonNode &g : generated.IsArray() ? generated.Elements() : std::vector<JsonNode>{generated}) {
        if (!g.Exists()) continue;
        auto folder = g.AsString(diag, "a generated folder");
        if (!folder) continue;
        // After normalising, only a path that really leaves keeps its "..": "a/../gen" becomes
        // "gen" and passes, "../gen" does not.
        fs::path f = fs::path(*folder).lexically_normal();
        bool climbs = false;
        for (const auto &part : f) climbs = climbs || part == "..";
        if (folder->empty() || f.is_absolute() || climbs) {
            g.Error(diag, "'" + *folder +
                              "' is no folder inside the manifest's: a generated folder is named as its "
                              "sources are, relative to the manifest");
            continue;
        }
        m.generated.push_back(f.string());
    }
    // With no generated folders the root is dropped, and GeneratedFolderOf and ResolveSource see a
    // plain manifest.
    m.generatedRoot = m.generated.empty() ? std::string() : generatedRoot;

    JsonNode pack = root["pack"];
    if (pack.Exists() && pack.ExpectObject(diag, "'pack'")) {
        pack.CheckKeys(diag, {"encipher", "offset"}, "'pack'");
        JsonNode encipher = pack["encipher"];
        if (encipher.IsString())
            m.encipher.push_back(encipher.Value().get<std::string>());
        else if (encipher.IsArray())
            for (const JsonNode &e : encipher.Elements()) {
                if (auto s = e.AsString(diag, "an encipher pattern")) m.encipher.push_back(*s);
            }
        else if (encipher.Exists())
            encipher.Error(diag, "'encipher' must be a pattern or a list of patterns");
        if (pack["offset"].Exists())
            if (auto o = pack["offset"].AsInteger(diag, "the pack's start offset", 0, kPackMaxOffset))
                m.offset = uint32_t(*o);
    }

    // Entries follow the order of JobKinds, not of the file, so a duplicate output may be reported
    // on a line above the one it clashes with.
    for (const JobKind &kind : JobKinds()) {
        JsonNode node = root[kind.name];
        if (!node.Exists()) continue;
        if (kind.list) {
            if (!node.ExpectArray(diag, std::string("'") + kind.name + "'")) continue;
            for (const JsonNode &item : node.Elements()) r.ReadEntry(kind, item);
        } else {
            r.ReadEntry(kind, node);
        }
    }
    // config, strings and credits take the last entry that has a source, while stages gathers one
    // path per entry. The paths are resolved already.
    for (const Entry &e : m.entries) {
        std::string_view kind = e.kind->name;
        if (kind == "config" && !e.sources.empty()) m.config = e.sources[0];
        if (kind == "strings" && !e.sources.empty()) m.strings = e.sources[0];
        if (kind == "credits" && !e.sources.empty()) m.credits = e.sources[0];
        if (kind == "stages" && !e.sources.empty()) m.stages.push_back(e.sources[0]);
    }
    // The scripts job also reads the other entries' settings: the configuration's source and every
    // stage entry (its source and folder give the stage bytecode files). Adding, removing or
    // renaming one of those must run it again, so they are part of its key.
    std::string readsAlso;
    // A pass of its own, after all entries exist, so the result does not depend on where the
    // scripts entry stands among them.
    for (const Entry &e : m.entries) {
        std::string_view kind = e.kind->name;
        if (kind == "config" || kind == "stages") readsAlso += "\n" + std::string(kind) + ": " + e.settings;
    }
    for (Entry &e : m.entries)
        if (std::string_view(e.kind->name) == "scripts") e.settings += readsAlso;
    // Only when nothing else went wrong, so a manifest whose entries were all refused does not get
    // this message as well.
    if (m.entries.empty() && diag.ErrorCount() == errorsBefore)
        diag.Error(path, 1, "the manifest names nothing to build");
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return m;
}

} // namespace quill::build
