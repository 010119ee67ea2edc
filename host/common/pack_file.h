// Reading a data pack from the host side: whether a file can serve as the game's pack, and the bytes of
// one entry (the privacy and terms texts, achievement names). The engine has its own reader; this one
// only looks things up, so the host can explain a bad pack and show bundled texts.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// "" when path holds a pack starting at offset; otherwise why not, in words a player understands.
std::string CheckDataPack(const std::string &path, int offset);

// The plain (deciphered) bytes of the entry for entryPath (matched without regard to case, as the
// engine does). False when the pack cannot be read or has no such entry; an entry that runs past the
// end of the file is cut there.
bool ReadPackEntry(const std::string &path, int offset, std::string_view entryPath,
                   std::vector<uint8_t> *bytes);

// One record of a pack's entry table, as stored (offset from the pack's start).
struct PackTableEntry {
    uint32_t digest[4];
    uint32_t offset;
    uint32_t size;
    bool enciphered;
};

struct PackTable {
    std::vector<PackTableEntry> entries;
    long fileLength = 0; // of the whole file the pack lies in
};

// Reads the header and the whole entry table. "" on success; otherwise why not, as CheckDataPack says
// it, or that the file ends inside the table.
std::string ReadPackTable(const std::string &path, int offset, PackTable *table);

// True when the table has an entry for entryPath (matched without regard to case).
bool PackTableHas(const PackTable &table, std::string_view entryPath);

// The whole pack checked before the engine mounts it: the header, the entry table inside the file, every
// entry's data inside the file, and the game configuration present. "" when it is sound; otherwise one
// line on what is wrong, in words a player understands.
std::string CheckDataPackContents(const std::string &path, int offset);
