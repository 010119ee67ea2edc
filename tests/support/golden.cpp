// Golden hash files: one "name hash" line per case, '#' starts a comment line.
#include "tests/support/golden.h"

#include "engine/render/soft/soft.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace golden {

// Each byte is xored in before the multiply, and h is the whole state, so hashing two pieces in a
// chain gives the same result as hashing them joined. With size 0 the seed comes back unchanged.
uint64_t HashBytes(const void *data, size_t size, uint64_t seed) {
    const auto *p = static_cast<const uint8_t *>(data);
    uint64_t h = seed;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

uint64_t FrameBufferHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    // Rows are counted at their full stride, so any pixels stored beyond SCREEN_XSIZE change the
    // hash as well.
    const int32_t count = GFX_LINESIZE * SCREEN_YSIZE;
    for (int32_t i = 0; i < count; ++i) {
        // Splitting the pixel by value keeps the hash independent of the host's byte order: 0x1234
        // goes in as 0x34, then 0x12.
        const uint8_t bytes[2] = {uint8_t(frameBuffer[i] & 0xFF), uint8_t(frameBuffer[i] >> 8)};
        h = HashBytes(bytes, 2, h);
    }
    return h;
}

// A variable that is set but empty counts as unset. Otherwise two path parts are cut from
// __FILE__: "tests/support/golden.cpp" becomes "tests/support", then "tests", giving
// "tests/golden-hashes". A relative __FILE__ therefore gives a folder relative to the current
// directory.
std::string GoldenDir() {
    if (const char *dir = std::getenv("QUILL_GOLDEN_DIR"); dir && *dir) return dir;
    // This file lives in tests/support; the hashes sit beside it in tests/golden-hashes.
    std::string here = __FILE__;
    auto slash = here.rfind('/');
    auto parent = slash == std::string::npos ? std::string(".") : here.substr(0, slash);
    slash = parent.rfind('/');
    return (slash == std::string::npos ? std::string(".") : parent.substr(0, slash)) + "/golden-hashes";
}

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>; // name, hex hash; comments kept as ""

std::string FilePath(const std::string &suite) {
    return GoldenDir() + "/" + suite + ".txt";
}

// Collects the parsed entries, and in lines every line as read, comments included, so that
// WriteEntry can put the rest of the file back unchanged. A file that cannot be opened leaves both
// empty.
Entries ReadEntries(const std::string &path, std::vector<std::string> *lines) {
    Entries entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines->push_back(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, value;
        if (fields >> name >> value) entries.emplace_back(name, value);
    }
    return entries;
}

// The leading zeros matter because hashes are compared as text: 0xab becomes "00000000000000ab".
std::string Hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(v));
    return text;
}

bool UpdateRequested() {
    const char *flag = std::getenv("QUILL_UPDATE_GOLDEN");
    return flag && std::string(flag) == "1";
}

// Rewrites every line carrying this name, duplicates too, or appends one when there is none; other
// lines keep their order.
void WriteEntry(const std::string &path, const std::string &name, const std::string &value,
                std::vector<std::string> lines) {
    bool replaced = false;
    for (auto &line : lines) {
        std::istringstream fields(line);
        std::string lineName;
        if (!line.empty() && line[0] != '#' && (fields >> lineName) && lineName == name) {
            line = name + " " + value;
            replaced = true;
        }
    }
    if (!replaced) lines.push_back(name + " " + value);
    // The new text goes to a sibling file and is renamed afterwards, so a run stopped while
    // writing leaves the old file in place.
    std::ofstream out(path + ".tmp", std::ios::trunc);
    for (const auto &line : lines) out << line << "\n";
    out.close();
    std::rename((path + ".tmp").c_str(), path.c_str());
}

} // namespace

::testing::AssertionResult MatchesGolden(const std::string &suite, const std::string &name, uint64_t hash) {
    const std::string path = FilePath(suite);
    std::vector<std::string> lines;
    const Entries entries = ReadEntries(path, &lines);
    const std::string value = Hex(hash);
    const std::string *stored = nullptr;
    for (const auto &entry : entries) {
        // There is no early exit, so the last of several entries with the same name counts.
        if (entry.first == name) stored = &entry.second;
    }
    if (stored && *stored == value) return ::testing::AssertionSuccess();
    // Asked only after the comparison, so a matching hash leaves the file untouched even in update
    // mode.
    if (UpdateRequested()) {
        WriteEntry(path, name, value, lines);
        return ::testing::AssertionSuccess() << "updated " << path << ": " << name << " " << value;
    }
    if (!stored) {
        return ::testing::AssertionFailure() << "no golden hash for " << name << " in " << path << " (saw "
                                             << value << "; run with QUILL_UPDATE_GOLDEN=1 to store it)";
    }
    return ::testing::AssertionFailure()
           << name << ": expected " << *stored << ", saw " << value << " (" << path
           << "; QUILL_UPDATE_GOLDEN=1 rewrites it after an intended change)";
}

} // namespace golden
