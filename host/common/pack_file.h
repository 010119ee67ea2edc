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
