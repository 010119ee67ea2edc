// Shared by the fuzz targets of the engine's loaders and entries: the input's files installed as the
// entries of a pack (so no path depends on the current folder), traps for what must hold whatever
// the input was, and a reader of the input's parameter bytes that gives zeros once they run out.
#pragma once

#include "engine/io/io.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/io_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzeng {

inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The text ends inside its buffer.
inline void CheckTerminated(const char *text, size_t size) {
    Check(memchr(text, 0, size) != nullptr);
}

// Every load closes its file and leaves the reader inside its buffer.
inline void CheckReaderIdle() {
    Check(cFileHandle == nullptr);
    fuzzio::CheckReaderBounds();
}

// Registers a pack holding exactly these entries; nothing else is registered.
inline void InstallPack(const std::vector<iofix::PackEntry> &entries) {
    CloseFile();
    CloseCASKContainers();
    iofix::Bytes pack = iofix::BuildPack(entries);
    fuzzio::WriteWorkFile("input.pack", pack.data(), pack.size());
    static const std::string path = fuzzio::WorkDir() + "/input.pack";
    Check(AddToCASKContainer(path.c_str(), 0));
}

// Parameter bytes at the front of an input.
struct Params {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    uint32_t Next(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t(pos < size ? data[pos++] : 0) << (8 * i);
        return v;
    }
    uint8_t U8() { return uint8_t(Next(1)); }
    int32_t S16() { return int32_t(int16_t(Next(2))); }
    int32_t S32() { return int32_t(Next(4)); }
};

// Splits an input into a fixed-size parameter block and the file that follows it.
struct Split {
    Params params;
    iofix::Bytes file;
};

inline Split SplitInput(const uint8_t *data, size_t size, size_t paramBytes) {
    size_t n = size < paramBytes ? size : paramBytes;
    return {Params{data, n}, iofix::Bytes(data + n, data + size)};
}

} // namespace fuzzeng
