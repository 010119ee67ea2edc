// Whole-file reading and all-or-nothing writing for the tools.
#include "tools/quill/common/files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace quill {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end does not set bad(); a read error does, and the partial content is then
    // dropped.
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool FileReadable(const std::string &path) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on Linux, so it is ruled out first.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return bool(in);
}

std::optional<std::string> ReadTextFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

static bool WriteBytesAtomic(const std::string &path, const void *data, size_t size) {
    std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        // The error is not looked at here: if the folder is still missing, fopen below fails and
        // reports it.
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    // Beside the target, so the rename stays within one file system and replaces the target in one
    // step; the process id keeps two running tools from sharing a temporary file.
    std::string temp = path + ".tmp." + std::to_string(getpid());
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // Each call stands left of &&, so it runs even after a failure and the file is always closed.
    // fsync comes before the rename so that the target's name does not point at data not yet on
    // disk.
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool WriteFileAtomic(const std::string &path, const std::vector<uint8_t> &bytes) {
    return WriteBytesAtomic(path, bytes.data(), bytes.size());
}

bool WriteFileAtomic(const std::string &path, const std::string &text) {
    return WriteBytesAtomic(path, text.data(), text.size());
}

} // namespace quill
