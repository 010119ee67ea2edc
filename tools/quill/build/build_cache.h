// The cache of `quill build`: for every job of a manifest, the key of its settings and the content
// hash of every file it read, and the outputs it made. A job whose key and input hashes are unchanged
// takes its outputs from the cache instead of running again.
//
// On disk, in the cache folder: index.json (the records) and objects/<hash> (each output's bytes,
// named by their content hash, so equal outputs are stored once).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quill::build {

// 32 hex digits of the MD5 of the bytes.
std::string ContentHash(const uint8_t *data, size_t size);
std::string ContentHash(const std::vector<uint8_t> &bytes);
std::string ContentHash(const std::string &text);

// The hash of a file's contents, or "missing" when it cannot be read (so that a file appearing
// later makes the job run again).
std::string FileHash(const std::string &path);

struct CachedOutput {
    std::string path; // in the pack
    std::string hash; // of its bytes, the name of its object file
};

// A file that something a job built asks the engine to load, and where that is written: the build
// warns when no job makes it.
struct FileNeed {
    std::string file; // the source that names it
    int line = 0;
    std::string packPath;
    std::string what; // "the sprite sheet 'Players/Pebble.gif'"
};

struct CacheRecord {
    std::string key;
    std::vector<std::pair<std::string, std::string>> inputs; // file, content hash
    std::vector<CachedOutput> outputs;
    std::vector<std::string> notes; // what the job reported besides its outputs (loop points)
    std::vector<FileNeed> needs;
};

class BuildCache {
  public:
    // An empty folder name gives a cache that remembers nothing.
    explicit BuildCache(std::string folder);

    // The outputs of a job when its record has this key and every input still has its hash;
    // nothing when any differs or an object file is gone.
    std::optional<std::vector<std::pair<std::string, std::vector<uint8_t>>>>
    Lookup(const std::string &id, const std::string &key, std::vector<std::string> *notes,
           std::vector<FileNeed> *needs = nullptr);

    // Keeps a job's result (written to disk by Save).
    void Store(const std::string &id, CacheRecord record,
               const std::vector<std::pair<std::string, std::vector<uint8_t>>> &outputs);

    // Writes the index, dropping the records of jobs this run did not have and object files no
    // record names. False when the folder cannot be written (the build itself still stands).
    bool Save(const std::set<std::string> &liveIds);

  private:
    std::string folder_;
    std::map<std::string, CacheRecord> records_;
    std::map<std::string, std::vector<uint8_t>> pending_; // objects to write, by hash
    bool loaded_ = false;
    void Load();
};

} // namespace quill::build
