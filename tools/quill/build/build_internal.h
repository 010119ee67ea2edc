// Inside `quill build`: the parsed manifest, its jobs and the context a job runs in.
#pragma once

#include "tools/quill/build/build.h"
#include "tools/quill/build/build_cache.h"
#include "tools/quill/common/json_source.h"

#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace quill::build {

struct Manifest;
class JobContext;

using JobFunction = bool (*)(JobContext &job);

// One kind of manifest entry and the tool that builds it.
struct JobKind {
    const char *name; // the manifest's list key ("sounds") or single key ("config")
    bool list;        // a list of entries, or one entry
    JobFunction run;
    const char *defaultTo; // the pack path when the entry names none; null: "to" is required
    bool ownVersion;       // the kind's output is versioned by kVersion below, else by the tool binary
    bool parallel;         // may run beside other jobs
    std::vector<std::string_view> keys; // what an entry may hold besides source and to
};

const std::vector<JobKind> &JobKinds();

// Bumped whenever a builder of our own (ownVersion) makes different bytes from the same input, so
// cached outputs of the old code are not taken.
inline constexpr const char *kVersion = "toolsB-1";

struct Entry {
    const JobKind *kind = nullptr;
    JsonNode node; // the entry in the manifest (an object, or a file name)
    int line = 0;
    std::vector<std::string> sources; // resolved
    std::string to;                   // the main output's path in the pack
    std::string id;                   // unique over the manifest: kind and output
    std::string settings;             // the entry as text, the sources resolved: part of the cache key
};

struct Manifest {
    std::unique_ptr<JsonDocument> doc;
    std::string path;
    std::string folder;
    std::vector<Entry> entries;
    std::vector<std::string> encipher; // patterns over pack paths
    uint32_t offset = 0;
    // Folders (relative to the manifest, as written) whose files a generator makes during the
    // build, and where they are: generatedRoot/<folder>/...; an empty root leaves them in place.
    std::vector<std::string> generated;
    std::string generatedRoot;
    // sources other jobs look at
    std::string config, strings, credits;
    std::vector<std::string> stages;
};

// Reads the manifest and expands its entries; every problem is reported with its line. The files of
// its generated folders are looked for under generatedRoot (empty: beside the manifest).
std::optional<Manifest> ReadManifest(const std::string &path, Diagnostics &diag,
                                     const std::string &generatedRoot = "");

// A path of the manifest, resolved against its folder, or against the generated root when it lies in
// one of the manifest's generated folders.
std::string ResolveSource(const Manifest &manifest, const std::string &path);

// The generated folder (as the manifest names it) that holds a resolved path, or nothing.
std::optional<std::string> GeneratedFolderOf(const Manifest &manifest, const std::string &resolved);

class JobContext {
  public:
    JobContext(const Manifest &manifest, const Entry &entry) : manifest(manifest), entry(entry) {}

    // Reads a file and records it as an input (reported when unreadable).
    std::optional<std::vector<uint8_t>> Read(const std::string &path);
    std::optional<std::string> ReadText(const std::string &path);
    // Records a file a tool read by itself.
    void Depend(const std::string &path);
    void Output(const std::string &packPath, std::vector<uint8_t> bytes);
    void Note(const std::string &text) { notes.push_back(text); }
    // A file the output asks the engine to load from the pack, named at file:line.
    void Need(const std::string &file, int line, const std::string &packPath, const std::string &what) {
        needs.push_back({file, line, packPath, what});
    }
    // A failure whose reason is reported already.
    void Fail() { failed = true; }
    bool Ok() const { return !failed && diag.Ok(); }

    // Options of the entry, reported at their line when of the wrong kind or range.
    JsonNode Option(std::string_view key) const {
        return entry.node.IsObject() ? entry.node[key] : JsonNode();
    }
    double Number(std::string_view key, double fallback, double lo, double hi);
    int Integer(std::string_view key, int fallback, int lo, int hi);
    bool Flag(std::string_view key, bool fallback);
    std::string Text(std::string_view key, const std::string &fallback);
    std::vector<std::string> Texts(std::string_view key); // a text or a list of texts
    void Error(const std::string &message) { diag.Error(manifest.path, entry.line, message); }

    const Manifest &manifest;
    const Entry &entry;
    Diagnostics diag{Diagnostics::Mode::Collect}; // printed by the build, each message once
    bool failed = false;
    std::vector<std::pair<std::string, std::string>> inputs; // file, hash
    std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs;
    std::vector<std::string> notes;
    std::vector<FileNeed> needs;
};

} // namespace quill::build
