// Whole-file reading and all-or-nothing writing for the tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string &path);
std::optional<std::string> ReadTextFile(const std::string &path);

// Whether a file can be opened for reading (a directory cannot).
bool FileReadable(const std::string &path);

// Writes to a temporary file beside the target and renames it over the target; false on failure
// (the target is then untouched and no temporary is left behind).
bool WriteFileAtomic(const std::string &path, const std::vector<uint8_t> &bytes);
bool WriteFileAtomic(const std::string &path, const std::string &text);

} // namespace quill
