// Fixtures for the file and pack tests (and the fuzz seeds): a temporary folder, deterministic bytes,
// a hand-made pack builder that can also write damaged records, a game configuration writer and a
// reset of the reader's global state. Header-only, without the test framework.
#pragma once

#include "engine/io/cask_format.h"
#include "engine/io/io.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace iofix {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-io-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &root() const { return root_; }
    std::string Path(const std::string &relative) const { return root_ + "/" + relative; }
    std::string Write(const std::string &relative, const Bytes &bytes) const {
        std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

  private:
    std::string root_;
};

// The current folder for a scope: loose files are opened relative to it.
class ChangeDir {
  public:
    explicit ChangeDir(const std::string &dir) {
        char buffer[4096];
        previous_ = getcwd(buffer, sizeof(buffer)) ? buffer : ".";
        if (chdir(dir.c_str()) != 0) previous_.clear();
    }
    ~ChangeDir() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::abort();
    }

  private:
    std::string previous_;
};

inline Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes that differ from position to position, so a read from the wrong place shows.
inline Bytes Pattern(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = uint8_t(x >> 16);
    }
    return bytes;
}

struct PackEntry {
    std::string path;
    Bytes data;
    bool encipher = false;
    std::optional<uint32_t> offsetWord; // replaces the data offset written in the record
    std::optional<uint32_t> sizeWord;   // replaces the whole size word written in the record
};

inline void PutLittle(Bytes &out, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// A pack preceded by `prefix` filler bytes; the data follows the table in entry order.
inline Bytes BuildPack(const std::vector<PackEntry> &entries, size_t prefix = 0) {
    Bytes out(prefix, 0xEE);
    size_t base = out.size();
    out.resize(base + CASK_HEADER_SIZE + entries.size() * CASK_RECORD_SIZE);
    out[base] = 'C', out[base + 1] = 'A', out[base + 2] = 'S', out[base + 3] = 'K';
    PutLittle(out, base + 6, uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        const PackEntry &e = entries[i];
        size_t record = base + CASK_HEADER_SIZE + i * CASK_RECORD_SIZE;
        std::string lower = e.path;
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        int32_t words[4];
        GenerateMD5FromString(reinterpret_cast<const uint8_t *>(lower.data()), int32_t(lower.size()),
                              &words[0], &words[1], &words[2], &words[3]);
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b) out[record + 4 * w + b] = uint8_t(uint32_t(words[w]) >> (24 - 8 * b));
        uint32_t size = uint32_t(e.data.size());
        PutLittle(out, record + 16, e.offsetWord.value_or(uint32_t(out.size() - base)), 4);
        PutLittle(out, record + 20, e.sizeWord.value_or(size | (e.encipher ? CASK_ENCIPHERED_BIT : 0u)), 4);
        Bytes stored = e.data;
        if (e.encipher) {
            uint8_t keyA[16], keyB[16];
            CaskDeriveKeys(size, keyA, keyB);
            CaskCipherState s = CaskInitialState(size);
            for (uint8_t &byte : stored) {
                byte = CaskEncipherByte(byte, keyA, keyB, s.posA, s.posB, s.stringNo, s.swap);
                CaskCipherAdvance(s);
            }
        }
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

struct ConfigStageRecord {
    std::string folder, act, name;
    uint8_t highlighted = 0;
};

struct ConfigVariable {
    std::string name;
    Bytes value; // four bytes as stored
};

// A game configuration file written field by field in file order.
struct GameConfigSource {
    std::string title = "Test Game", description = "A game made in a test.";
    std::vector<std::string> objects = {"Ring", "Player"}, scripts = {"Global/Ring.txt", "Global/Player.txt"};
    std::vector<ConfigVariable> variables = {{"options.gameMode", {1, 0, 0, 0}}};
    std::vector<std::string> sfxNames = {"Jump", "Ring Get"},
                             sfxPaths = {"Global/Jump.wav", "Global/Ring.wav"};
    std::vector<std::string> players = {"Runner"};
    std::vector<ConfigStageRecord> lists[4] = {{{"Title", "1", "TITLE", 0}},
                                               {{"Zone1", "1", "ZONE 1-1", 1}, {"Zone1", "2", "ZONE 1-2", 0}},
                                               {{"Special", "1", "SPECIAL 1", 0}},
                                               {}};

    Bytes Build() const {
        Bytes out;
        auto str = [&](const std::string &s) {
            out.push_back(uint8_t(s.size()));
            out.insert(out.end(), s.begin(), s.end());
        };
        str(title);
        str(description);
        for (int i = 0; i < 96 * 3; ++i) out.push_back(uint8_t(i));
        out.push_back(uint8_t(objects.size()));
        for (auto &s : objects) str(s);
        for (auto &s : scripts) str(s);
        out.push_back(uint8_t(variables.size()));
        for (auto &v : variables) {
            str(v.name);
            out.insert(out.end(), v.value.begin(), v.value.end());
        }
        out.push_back(uint8_t(sfxNames.size()));
        for (auto &s : sfxNames) str(s);
        for (auto &s : sfxPaths) str(s);
        out.push_back(uint8_t(players.size()));
        for (auto &s : players) str(s);
        for (auto &list : lists) {
            out.push_back(uint8_t(list.size()));
            for (auto &r : list) {
                str(r.folder);
                str(r.act);
                str(r.name);
                out.push_back(r.highlighted);
            }
        }
        return out;
    }
};

// No file open, no pack registered.
inline void ResetReader() {
    CloseFile();
    CloseCASKContainers();
}

} // namespace iofix
