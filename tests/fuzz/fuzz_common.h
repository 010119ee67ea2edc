// Shared by the io fuzz targets: a private working folder for the files written per input, and the
// reader's bounds check.
#pragma once

#include "engine/io/io.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzio {

// Made once per process under /dev/shm when it exists (per-input file writes stay in memory). The
// name is all lower case, so the reader can open loose files there by absolute path; the current
// folder is left alone, so the corpus paths given to libFuzzer stay valid.
inline const std::string &WorkDir() {
    static const std::string *dir = [] {
        std::error_code ec;
        std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        auto *path = new std::string(base + "/quill-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(*path, ec);
        if (ec) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(WorkDir(), ignored);
        });
        return path;
    }();
    return *dir;
}

inline void WriteWorkFile(const std::string &relative, const uint8_t *data, size_t size) {
    std::filesystem::path path = std::filesystem::path(WorkDir()) / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The reader must never stand outside its buffer, whatever it was fed.
inline void CheckReaderBounds() {
    if (readSize < 0 || readSize > FILE_BUFFER_SIZE || bufferPosition < 0 || bufferPosition > readSize ||
        readPos < 0 || readPos > fileSize || virtualFileOffset < 0 || vFileSize < 0)
        __builtin_trap();
}

} // namespace fuzzio
