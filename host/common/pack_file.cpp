// Host-side pack lookup: header check, path digests and deciphering of one entry.
#include "host/common/pack_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/cask_format.h" // the pack format alone; the host does not link the engine

namespace {

// Entries the host reads are texts; anything larger is not one of them.
constexpr uint32_t MAX_HOST_ENTRY_SIZE = 16u << 20;

// Works in place and must start at the entry's first byte, because the cipher state moves on with
// each byte. entrySize is the size stored in the record, not bytes->size(): keys and starting
// state both derive from it, so an entry cut short by the end of the file still deciphers
// correctly up to the cut.
void Decipher(std::vector<uint8_t> *bytes, uint32_t entrySize) {
    uint8_t keyA[CASK_KEY_SIZE], keyB[CASK_KEY_SIZE];
    CaskDeriveKeys(entrySize, keyA, keyB);
    CaskCipherState state = CaskInitialState(entrySize);
    for (uint8_t &byte : *bytes) {
        byte = CaskDecipherByte(byte, keyA, keyB, state.posA, state.posB, state.stringNo, state.swap);
        CaskCipherAdvance(state);
    }
}

// Closes the file on every return path; a failed open leaves null, which is skipped. Don't copy
// one that holds a file, or it would be closed twice.
struct OpenFile {
    std::FILE *file = nullptr;
    ~OpenFile() {
        if (file) std::fclose(file);
    }
};

// A short read counts as failure. The seek is absolute, so callers need not care where an earlier
// read left the file.
bool ReadAt(std::FILE *file, long at, void *out, size_t count) {
    return std::fseek(file, at, SEEK_SET) == 0 && std::fread(out, 1, count, file) == count;
}

} // namespace

std::string CheckDataPack(const std::string &path, int offset) {
    struct stat info;
    // Tested before opening, since fopen can succeed on a folder for reading and the failure would
    // then be reported as a file that is too short.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "a folder, not a data pack";
    OpenFile f;
    f.file = std::fopen(path.c_str(), "rb");
    if (!f.file) {
        if (errno == ENOENT) return "no such data pack";
        return std::string("cannot read the data pack (") + std::strerror(errno) + ")";
    }
    uint8_t header[CASK_HEADER_SIZE];
    if (!ReadAt(f.file, offset, header, sizeof(header)))
        return offset ? "too short for a data pack starting at offset " + std::to_string(offset)
                      : "too short for a data pack";
    if (!CaskHasMagic(header)) {
        std::string where = offset ? " at offset " + std::to_string(offset) : std::string();
        bool elsewhere = false;
        // Room for a four-byte magic starting at any offset from 0 to 255.
        uint8_t probe[4 + 255];
        size_t got = (std::fseek(f.file, 0, SEEK_SET) == 0) ? std::fread(probe, 1, sizeof(probe), f.file) : 0;
        // The bound keeps the comparison within the bytes really read: with all 259 read the last
        // start is 255, and with fewer than 4 the loop never runs.
        for (size_t at = 0; at + 4 <= got && !elsewhere; ++at)
            elsewhere = std::memcmp(probe + at, CASK_MAGIC, 4) == 0;
        return "not a data pack (no CASK header" + where + ")" +
               (elsewhere ? "; the file holds one at another offset, give it as PATH@OFFSET" : "");
    }
    return "";
}

bool ReadPackEntry(const std::string &path, int offset, std::string_view entryPath,
                   std::vector<uint8_t> *bytes) {
    bytes->clear();
    OpenFile f;
    f.file = std::fopen(path.c_str(), "rb");
    uint8_t header[CASK_HEADER_SIZE];
    if (!f.file || !ReadAt(f.file, offset, header, sizeof(header)) || !CaskHasMagic(header)) return false;
    if (std::fseek(f.file, 0, SEEK_END) != 0) return false;
    long fileLength = std::ftell(f.file);
    uint32_t count = CaskEntryCount(header);
    uint32_t digest[4];
    // Records are matched by digest alone, so the wanted path is digested once and compared with
    // each record; the first match wins.
    CaskPathDigest(entryPath.data(), entryPath.size(), digest);

    for (uint32_t e = 0; e < count; ++e) {
        uint8_t record[CASK_RECORD_SIZE];
        if (!ReadAt(f.file, offset + CASK_HEADER_SIZE + long(e) * CASK_RECORD_SIZE, record, sizeof(record)))
            return false; // the table is cut short
        const CaskRecord entry = CaskReadRecord(record);
        if (!CaskDigestsEqual(entry.digest, digest)) continue;
        long start = long(offset) + long(entry.offset);
        // Checked before the resize, so a damaged size field cannot ask for a huge buffer. An
        // entry starting exactly at the end of the file is refused too, even one of size 0.
        if (start >= fileLength || entry.size > MAX_HOST_ENTRY_SIZE) return false;
        // For example, an entry of 1000 bytes starting at byte 9600 of a 10000-byte file yields
        // 400 bytes.
        size_t available = size_t(std::min<long>(long(entry.size), fileLength - start));
        bytes->resize(available);
        if (!ReadAt(f.file, start, bytes->data(), available)) return false;
        // Takes the recorded size even when fewer bytes were read; the shortened length would give
        // other keys.
        if (entry.enciphered) Decipher(bytes, entry.size);
        return true;
    }
    return false;
}

// The entries are filled only after every check and read has succeeded, so they are empty whenever
// a problem is returned.
std::string ReadPackTable(const std::string &path, int offset, PackTable *table) {
    *table = PackTable();
    std::string problem = CheckDataPack(path, offset);
    if (!problem.empty()) return problem;
    OpenFile f;
    f.file = std::fopen(path.c_str(), "rb");
    if (!f.file || std::fseek(f.file, 0, SEEK_END) != 0) return "cannot read the data pack";
    table->fileLength = std::ftell(f.file);
    uint8_t header[CASK_HEADER_SIZE];
    if (!ReadAt(f.file, offset, header, sizeof(header))) return "cannot read the data pack";
    uint32_t count = CaskEntryCount(header);
    long tableEnd = long(offset) + CASK_HEADER_SIZE + long(count) * CASK_RECORD_SIZE;
    // Must come before the buffer below is allocated: count is taken straight from the header, and
    // this bounds it by the real file length.
    if (tableEnd > table->fileLength)
        return "damaged data pack: the file ends inside its table of " + std::to_string(count) +
               " entries (" + std::to_string(table->fileLength) + " of " + std::to_string(tableEnd) +
               " bytes); it was cut short";
    std::vector<uint8_t> bytes(size_t(count) * CASK_RECORD_SIZE);
    // A table of no entries is valid here and needs no read.
    if (!bytes.empty() && !ReadAt(f.file, offset + CASK_HEADER_SIZE, bytes.data(), bytes.size()))
        return "cannot read the data pack's entry table";
    table->entries.resize(count);
    for (uint32_t e = 0; e < count; ++e) {
        const CaskRecord record = CaskReadRecord(bytes.data() + size_t(e) * CASK_RECORD_SIZE);
        PackTableEntry &entry = table->entries[e];
        std::copy(record.digest, record.digest + 4, entry.digest);
        entry.offset = record.offset;
        entry.size = record.size;
        entry.enciphered = record.enciphered;
    }
    return "";
}

bool PackTableHas(const PackTable &table, std::string_view entryPath) {
    uint32_t digest[4];
    CaskPathDigest(entryPath.data(), entryPath.size(), digest);
    for (const PackTableEntry &entry : table.entries)
        if (CaskDigestsEqual(digest, entry.digest)) return true;
    return false;
}

// Damage is looked for before the configuration, so a pack cut short is reported as such and not
// as something that isn't a game. The first problem found is the one returned.
std::string CheckDataPackContents(const std::string &path, int offset) {
    PackTable table;
    std::string problem = ReadPackTable(path, offset, &table);
    if (!problem.empty()) return problem;
    for (size_t e = 0; e < table.entries.size(); ++e) {
        const PackTableEntry &entry = table.entries[e];
        // Each term is widened before adding, because two 32-bit fields could wrap: offset
        // 4294967000 plus size 1000 would come out as 704. An entry may end exactly at the file's
        // last byte.
        long end = long(offset) + long(entry.offset) + long(entry.size);
        if (end > table.fileLength)
            return "damaged data pack: entry " + std::to_string(e + 1) + " of " +
                   std::to_string(table.entries.size()) + " ends at byte " + std::to_string(end) +
                   ", past the end of the file (" + std::to_string(table.fileLength) +
                   " bytes); it was cut short";
    }
    if (!PackTableHas(table, "Data/Game/GameConfig.bin"))
        return "not a game: the data pack has no game configuration (Data/Game/GameConfig.bin)";
    return "";
}
