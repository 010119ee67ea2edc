// Data packs for the tools: laying out and writing a pack from named entries (plain or enciphered),
// and reading one back (records, entry bytes). `quill pack` and `quill build` both use it.
#pragma once

#include "engine/io/cask_format.h" // for the size word's 31 bits
#include "engine/io/io.h"          // for the reader's limits: registry records, path and file lengths
#include "tools/quill/common/diagnostics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// What the format and the engine's reader can hold.
inline constexpr size_t kPackMaxEntries = CASK_ENTRY_COUNT;      // registry records of the engine
inline constexpr uint64_t kPackMaxEntrySize = CASK_SIZE_MASK;    // 31 bits of size: below 2 GiB
inline constexpr uint64_t kPackMaxFileSize = CASK_MAX_FILE_SIZE; // the engine measures files in 31 bits
inline constexpr uint32_t kPackMaxOffset = 255;                  // start offsets are one byte
inline constexpr size_t kPackMaxPathLength = FILE_NAME_SIZE - 1; // the longest path the engine opens

using PackDigest = std::array<uint32_t, 4>;

// The digest a pack stores for a path: MD5 state words A-D of the path in lower case ('A'-'Z' only).
PackDigest PackPathDigest(std::string_view path);
std::string PackDigestText(const PackDigest &digest); // 32 hex digits, in stored byte order

struct PackSource {
    std::string path; // as the engine asks for it, e.g. "Data/Game/GameConfig.bin"
    std::vector<uint8_t> data;
    bool encipher = false;
    std::string origin; // where the bytes came from, for messages; empty: the path
};

struct PackOptions {
    uint32_t offset = 0; // zero bytes before the pack; register it with this start offset
};

// Checks every entry against the limits above (count, sizes, paths that differ only in case, path
// lengths, the offset), reporting each problem; on success returns the whole file: the offset's
// padding, the header, the records in path order and the data in the same order.
std::optional<std::vector<uint8_t>> BuildPack(const std::vector<PackSource> &entries,
                                              const PackOptions &options, Diagnostics &diag,
                                              std::string_view context);

// BuildPack, then an all-or-nothing write; false (nothing written) on any problem.
bool WritePack(const std::string &outPath, const std::vector<PackSource> &entries, const PackOptions &options,
               Diagnostics &diag);

// The cipher over a whole entry: data is the entry's bytes from its first one, entrySize its size.
void EncipherPackData(uint8_t *data, size_t count, uint32_t entrySize);
void DecipherPackData(uint8_t *data, size_t count, uint32_t entrySize);

struct PackRecord {
    PackDigest digest;
    uint32_t offset; // from the pack's start
    uint32_t size;
    bool enciphered;
};

// The records of the pack that starts at offset inside file; reports a bad magic, a cut table and
// entries whose data lies outside the file.
std::optional<std::vector<PackRecord>> ReadPackRecords(const std::vector<uint8_t> &file, uint32_t offset,
                                                       Diagnostics &diag, std::string_view name);

// The plain bytes of a record that ReadPackRecords accepted.
std::vector<uint8_t> PackEntryData(const std::vector<uint8_t> &file, uint32_t offset,
                                   const PackRecord &record);

} // namespace quill
