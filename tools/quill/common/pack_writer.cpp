// Pack layout, validation, writing and reading back for the tools; the layout, the cipher and the
// digest are the engine's own (cask_format.h), so what the tools write is what the engine's reader reads.
#include "tools/quill/common/pack_writer.h"

#include "engine/io/cask_format.h" // the pack format the engine reads
#include "tools/quill/common/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace quill {

static std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// CaskPathDigest gets the path as given. BuildPack makes the digests it stores with the same call,
// so a result from here can be compared with PackRecord::digest.
PackDigest PackPathDigest(std::string_view path) {
    PackDigest digest;
    CaskPathDigest(path.data(), path.size(), digest.data());
    return digest;
}

// Four words of eight digits and the terminating zero make 33 characters. Leading zeros are kept,
// so the word 0x1f prints as "0000001f" and the text has a fixed length.
std::string PackDigestText(const PackDigest &digest) {
    char text[33];
    std::snprintf(text, sizeof(text), "%08x%08x%08x%08x", digest[0], digest[1], digest[2], digest[3]);
    return text;
}

// Keys and starting state come from entrySize alone, so both directions must be given the same
// size or the bytes will not match. The state starts afresh on each call and steps once per byte,
// so data must begin at the entry's first byte. count may be smaller than entrySize to treat just
// the start of an entry.
static void RunCipher(uint8_t *data, size_t count, uint32_t entrySize, bool encipher) {
    uint8_t keyA[CASK_KEY_SIZE], keyB[CASK_KEY_SIZE];
    CaskDeriveKeys(entrySize, keyA, keyB);
    CaskCipherState s = CaskInitialState(entrySize);
    for (size_t i = 0; i < count; ++i) {
        data[i] = encipher ? CaskEncipherByte(data[i], keyA, keyB, s.posA, s.posB, s.stringNo, s.swap)
                           : CaskDecipherByte(data[i], keyA, keyB, s.posA, s.posB, s.stringNo, s.swap);
        CaskCipherAdvance(s);
    }
}

void EncipherPackData(uint8_t *data, size_t count, uint32_t entrySize) {
    RunCipher(data, count, entrySize, true);
}
void DecipherPackData(uint8_t *data, size_t count, uint32_t entrySize) {
    RunCipher(data, count, entrySize, false);
}

// Works in two passes: the first checks everything and collects the problems, the second lays out
// the bytes and runs only when the first found none. The casts to narrower types in the second
// pass rely on those checks.
std::optional<std::vector<uint8_t>> BuildPack(const std::vector<PackSource> &entries,
                                              const PackOptions &options, Diagnostics &diag,
                                              std::string_view context) {
    // diag may already hold errors from earlier work, so success is judged by whether the count
    // grew here, not by whether it is zero.
    int errorsBefore = diag.ErrorCount();
    auto origin = [](const PackSource &e) -> const std::string & {
        return e.origin.empty() ? e.path : e.origin;
    };

    if (options.offset > kPackMaxOffset)
        diag.Error(context, 0,
                   "offset " + std::to_string(options.offset) + " is above " +
                       std::to_string(kPackMaxOffset) +
                       ": the engine takes a pack's start offset as one byte");
    if (entries.size() > kPackMaxEntries)
        diag.Error(context, 0,
                   std::to_string(entries.size()) + " entries: a pack holds at most " +
                       std::to_string(kPackMaxEntries));

    // Both maps point into entries, which does not change during the call. They remember the first
    // entry with a given path or digest, so a message can name both sides of a clash.
    std::map<std::string, const PackSource *> byLowerPath;
    std::map<PackDigest, const PackSource *> byDigest;
    uint64_t dataBytes = 0;
    for (const PackSource &e : entries) {
        if (e.path.empty()) {
            diag.Error(origin(e), 0, "an entry needs a path");
            continue;
        }
        if (e.path.size() > kPackMaxPathLength)
            diag.Error(origin(e), 0,
                       "path '" + e.path + "' has " + std::to_string(e.path.size()) +
                           " characters: the engine opens paths of at most " +
                           std::to_string(kPackMaxPathLength));
        if (e.data.size() > kPackMaxEntrySize)
            diag.Error(origin(e), 0,
                       "'" + e.path + "' is " + std::to_string(e.data.size()) +
                           " bytes: an entry must stay below 2 GiB");
        std::string lower = LowerCase(e.path);
        auto [it, fresh] = byLowerPath.emplace(lower, &e);
        if (!fresh) {
            if (it->second->path == e.path)
                diag.Error(origin(e), 0, "'" + e.path + "' is listed twice");
            else
                diag.Error(origin(e), 0,
                           "'" + e.path + "' and '" + it->second->path +
                               "' differ only in case: the engine finds files by their lower-case path");
            // The clash is already reported. Going on to the digest check would report an
            // identical path again as a digest clash.
            continue;
        }
        auto [dit, freshDigest] = byDigest.emplace(PackPathDigest(e.path), &e);
        if (!freshDigest)
            diag.Error(origin(e), 0, "'" + e.path + "' and '" + dit->second->path + "' have the same digest");
        dataBytes += e.data.size();
    }
    // Summed in 64 bits so that a very large input cannot wrap round and slip under the limit. The
    // table size depends on the number of entries alone, so the place where the data starts is
    // known before any record is written.
    uint64_t tableEnd = CASK_HEADER_SIZE + uint64_t(entries.size()) * CASK_RECORD_SIZE;
    uint64_t total = uint64_t(options.offset) + tableEnd + dataBytes;
    if (total > kPackMaxFileSize)
        diag.Error(context, 0,
                   "the pack would be " + std::to_string(total) +
                       " bytes: the engine reads files below 2 GiB");
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;

    std::vector<const PackSource *> order;
    for (const PackSource &e : entries) order.push_back(&e);
    // Sorting pointers leaves the caller's list and its data where they are. The order follows the
    // paths as spelled, case included, so the same entries give the same pack whatever order they
    // were listed in.
    std::sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->path < b->path; });

    std::vector<uint8_t> out(size_t(total), 0);
    size_t base = options.offset;
    CaskWriteHeader(&out[base], uint16_t(order.size()));
    // Record offsets count from the pack's start, so options.offset is added only when indexing
    // out. With entries of 10 and 4 bytes, the first record holds tableEnd and the second tableEnd
    // + 10.
    uint64_t dataAt = tableEnd;
    for (size_t i = 0; i < order.size(); ++i) {
        const PackSource &e = *order[i];
        uint32_t size = uint32_t(e.data.size());
        CaskRecord record;
        CaskPathDigest(e.path.data(), e.path.size(), record.digest);
        record.offset = uint32_t(dataAt);
        record.size = size;
        record.enciphered = e.encipher;
        CaskWriteRecord(&out[base + CASK_HEADER_SIZE + i * CASK_RECORD_SIZE], record);
        // An empty entry still gets a record. When it comes last, its data position is the end of
        // out, so indexing there would be out of range.
        if (size) {
            std::memcpy(&out[base + dataAt], e.data.data(), size);
            // Enciphered in place after the copy, so the caller's bytes stay plain. The entry's
            // size is passed both as the byte count and as the key size.
            if (e.encipher) EncipherPackData(&out[base + dataAt], size, size);
        }
        dataAt += size;
    }
    return out;
}

// The whole pack is built in memory before the output is touched, so a failed check leaves an
// existing file as it was. outPath also serves as the name under which problems of the pack as a
// whole are reported.
bool WritePack(const std::string &outPath, const std::vector<PackSource> &entries, const PackOptions &options,
               Diagnostics &diag) {
    auto bytes = BuildPack(entries, options, diag, outPath);
    if (!bytes) return false;
    if (!WriteFileAtomic(outPath, *bytes)) {
        diag.Error(outPath, 0, "cannot write the pack");
        return false;
    }
    return true;
}

std::optional<std::vector<PackRecord>> ReadPackRecords(const std::vector<uint8_t> &file, uint32_t offset,
                                                       Diagnostics &diag, std::string_view name) {
    // The size test must come first, because it is what makes reading the header at file[offset]
    // valid. An offset beyond the end of the file is caught here too.
    if (file.size() < uint64_t(offset) + CASK_HEADER_SIZE || !CaskHasMagic(&file[offset])) {
        diag.Error(name, 0, "not a pack: no \"CASK\" at offset " + std::to_string(offset));
        return std::nullopt;
    }
    uint32_t count = CaskEntryCount(&file[offset]);
    // The count comes from the file, so the table is measured in 64 bits against the real size
    // before any record is read.
    if (uint64_t(offset) + CASK_HEADER_SIZE + uint64_t(count) * CASK_RECORD_SIZE > file.size()) {
        diag.Error(name, 0,
                   "the entry table of " + std::to_string(count) +
                       " records is cut short by the end of the file");
        return std::nullopt;
    }
    std::vector<PackRecord> records;
    int errorsBefore = diag.ErrorCount();
    for (uint32_t i = 0; i < count; ++i) {
        const CaskRecord stored =
            CaskReadRecord(&file[offset + CASK_HEADER_SIZE + size_t(i) * CASK_RECORD_SIZE]);
        PackRecord rec;
        std::copy(std::begin(stored.digest), std::end(stored.digest), rec.digest.begin());
        rec.offset = stored.offset;
        rec.size = stored.size;
        rec.enciphered = stored.enciphered;
        // The sum starts with a 64-bit value, so large stored offsets and sizes cannot wrap round.
        // Data may end exactly at the end of the file. The loop goes on after a bad entry to name
        // the others, and the list is then refused as a whole.
        if (uint64_t(offset) + rec.offset + rec.size > file.size())
            diag.Error(name, 0,
                       "entry " + std::to_string(i) + " (" + PackDigestText(rec.digest) +
                           ") lies past the end of the file");
        records.push_back(rec);
    }
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return records;
}

// Does no bounds check of its own: record must come from ReadPackRecords for this same file and
// offset. The bytes are copied before deciphering, so file stays unchanged and can be read again.
std::vector<uint8_t> PackEntryData(const std::vector<uint8_t> &file, uint32_t offset,
                                   const PackRecord &record) {
    size_t at = size_t(offset) + record.offset;
    std::vector<uint8_t> data(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + record.size));
    if (record.enciphered) DecipherPackData(data.data(), data.size(), record.size);
    return data;
}

} // namespace quill
