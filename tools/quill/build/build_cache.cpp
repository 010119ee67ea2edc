// The build cache: records of settings keys and input hashes, and the output objects.
#include "tools/quill/build/build_cache.h"

#include "engine/io/io.h" // for GenerateMD5FromString
#include "tools/quill/common/files.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace quill::build {

namespace {

// Decides whether a job's earlier outputs can stand in for running it again, by comparing content
// hashes instead of file times. Load fills records_ from the index once, Lookup answers from those
// records and the object files, Store adds to records_ and pending_, and Save writes both out and
// then prunes. Lookup reads objects from disk only, so a new output can be found there only after
// Save. An index with any other version number is ignored whole, so this number must change with
// the record layout.
constexpr int kIndexVersion = 2; // 2: the files each job needs others to make

} // namespace

std::string ContentHash(const uint8_t *data, size_t size) {
    // The engine's MD5 takes a 32-bit length; larger inputs are hashed in parts and the parts'
    // hashes hashed again.
    const size_t part = size_t(1) << 30;
    int32_t w[4];
    if (size <= part) {
        GenerateMD5FromString(data, int32_t(size), &w[0], &w[1], &w[2], &w[3]);
    } else {
        // For 2.5 GiB the loop makes three parts, and the 96 hex digits joined from them are
        // hashed here. The result is then not the plain MD5 of the bytes. The recursion is one
        // level deep, since no part exceeds the limit.
        std::string joined;
        for (size_t at = 0; at < size; at += part)
            joined += ContentHash(data + at, std::min(part, size - at));
        GenerateMD5FromString(reinterpret_cast<const uint8_t *>(joined.data()), int32_t(joined.size()), &w[0],
                              &w[1], &w[2], &w[3]);
    }
    char text[33];
    // The zero padding keeps every word at eight digits (0x1f gives 0000001f), so the text always
    // fills 32 characters and the terminator.
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", uint32_t(w[0]), uint32_t(w[1]), uint32_t(w[2]),
                  uint32_t(w[3]));
    return text;
}

std::string ContentHash(const std::vector<uint8_t> &bytes) {
    return ContentHash(bytes.data(), bytes.size());
}

std::string ContentHash(const std::string &text) {
    return ContentHash(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

std::string FileHash(const std::string &path) {
    auto bytes = ReadWholeFile(path);
    // Can't equal a real hash, which has 32 hex digits, so a record holding it matches only while
    // the file stays unreadable.
    if (!bytes) return "missing";
    return ContentHash(*bytes);
}

BuildCache::BuildCache(std::string folder) : folder_(std::move(folder)) {}

void BuildCache::Load() {
    if (loaded_) return;
    // Set before reading, so a missing or damaged index is not tried again by the next call.
    loaded_ = true;
    if (folder_.empty()) return;
    auto text = ReadTextFile((fs::path(folder_) / "index.json").string());
    if (!text) return;
    // A damaged or older index is dropped: everything is simply built again.
    nlohmann::json index = nlohmann::json::parse(*text, nullptr, false);
    // A failed parse gives a value that is no object, and an absent version counts as 0, so both
    // end here with no records and every Lookup misses.
    if (!index.is_object() || index.value("version", 0) != kIndexVersion || !index.contains("jobs") ||
        !index["jobs"].is_object())
        return;
    for (const auto &[id, job] : index["jobs"].items()) {
        if (!job.is_object()) continue;
        CacheRecord r;
        r.key = job.value("key", "");
        if (job.contains("inputs") && job["inputs"].is_array())
            for (const auto &i : job["inputs"])
                if (i.is_array() && i.size() == 2 && i[0].is_string() && i[1].is_string())
                    r.inputs.push_back({i[0].get<std::string>(), i[1].get<std::string>()});
        if (job.contains("outputs") && job["outputs"].is_array())
            for (const auto &o : job["outputs"])
                if (o.is_array() && o.size() == 2 && o[0].is_string() && o[1].is_string())
                    r.outputs.push_back({o[0].get<std::string>(), o[1].get<std::string>()});
        if (job.contains("notes") && job["notes"].is_array())
            for (const auto &n : job["notes"])
                if (n.is_string()) r.notes.push_back(n.get<std::string>());
        if (job.contains("needs") && job["needs"].is_array())
            for (const auto &n : job["needs"])
                if (n.is_array() && n.size() == 4 && n[0].is_string() && n[1].is_number_integer() &&
                    n[2].is_string() && n[3].is_string())
                    r.needs.push_back({n[0].get<std::string>(), n[1].get<int>(), n[2].get<std::string>(),
                                       n[3].get<std::string>()});
        records_[id] = std::move(r);
    }
}

std::optional<std::vector<std::pair<std::string, std::vector<uint8_t>>>>
BuildCache::Lookup(const std::string &id, const std::string &key, std::vector<std::string> *notes,
                   std::vector<FileNeed> *needs) {
    Load();
    auto it = records_.find(id);
    if (it == records_.end() || it->second.key != key) return std::nullopt;
    const CacheRecord &r = it->second;
    // Every input is read and hashed again on each call; the first difference ends the search
    // before any object is loaded.
    for (const auto &[path, hash] : r.inputs)
        if (FileHash(path) != hash) return std::nullopt;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs;
    for (const CachedOutput &o : r.outputs) {
        auto bytes = ReadWholeFile((fs::path(folder_) / "objects" / o.hash).string());
        // Hashing the object again turns a truncated or altered file into a miss, so the job runs
        // instead of passing on bad bytes.
        if (!bytes || ContentHash(*bytes) != o.hash) return std::nullopt;
        outputs.push_back({o.path, std::move(*bytes)});
    }
    // Filled only on a hit; after a miss the caller's lists are as they were.
    if (notes) *notes = r.notes;
    if (needs) *needs = r.needs;
    return outputs;
}

void BuildCache::Store(const std::string &id, CacheRecord record,
                       const std::vector<std::pair<std::string, std::vector<uint8_t>>> &outputs) {
    // Must come before the record is set: a later first Load would put the old record from disk
    // over the new one.
    Load();
    if (folder_.empty()) return;
    record.outputs.clear();
    for (const auto &[path, bytes] : outputs) {
        std::string hash = ContentHash(bytes);
        record.outputs.push_back({path, hash});
        pending_.emplace(hash, bytes);
    }
    records_[id] = std::move(record);
}

bool BuildCache::Save(const std::set<std::string> &liveIds) {
    // Without this, a run that looked nothing up would write an index lacking the records on disk
    // and then delete their objects.
    Load();
    if (folder_.empty()) return true;
    std::error_code ec;
    fs::path objects = fs::path(folder_) / "objects";
    fs::create_directories(objects, ec);
    bool ok = !ec;
    for (const auto &[hash, bytes] : pending_) {
        fs::path file = objects / hash;
        if (fs::exists(file, ec)) continue;
        // an empty output goes through the text overload, which needs no data pointer
        bool written = bytes.empty() ? WriteFileAtomic(file.string(), std::string())
                                     : WriteFileAtomic(file.string(), bytes);
        // One failed object doesn't stop the others from being written, but it makes the result
        // false.
        ok = written && ok;
    }
    pending_.clear();

    nlohmann::json index;
    index["version"] = kIndexVersion;
    index["jobs"] = nlohmann::json::object();
    // Hashes named by the live records alone. An object shared by a dropped job and a live one is
    // therefore kept.
    std::set<std::string> named;
    for (const auto &[id, r] : records_) {
        if (!liveIds.count(id)) continue;
        nlohmann::json job;
        job["key"] = r.key;
        job["inputs"] = nlohmann::json::array();
        for (const auto &[path, hash] : r.inputs) job["inputs"].push_back({path, hash});
        job["outputs"] = nlohmann::json::array();
        for (const CachedOutput &o : r.outputs) {
            job["outputs"].push_back({o.path, o.hash});
            named.insert(o.hash);
        }
        job["notes"] = r.notes;
        job["needs"] = nlohmann::json::array();
        for (const FileNeed &n : r.needs) job["needs"].push_back({n.file, n.line, n.packPath, n.what});
        index["jobs"][id] = job;
    }
    ok = WriteFileAtomic((fs::path(folder_) / "index.json").string(), index.dump(1) + "\n") && ok;
    // Pruning follows the index write, so stopping in between leaves only surplus files. A failed
    // removal doesn't change the result.
    for (auto it = fs::directory_iterator(objects, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (!named.count(it->path().filename().string())) fs::remove(it->path(), ec);
    return ok;
}

} // namespace quill::build
