// Fuzz target: pack registration (or loose-file mode when it is refused) and every reader operation,
// driven by the input. Input: [start offset][16 operation bytes][the file].
#include "engine/io/io.h"
#include "tests/fuzz/fuzz_common.h"

#include <cstring>

namespace {

enum { OPERATION_COUNT = 16, HEADER_BYTES = 1 + OPERATION_COUNT };

// The entries the seeds hold; the last one is the fuzz file itself, opened as a loose file when the
// pack is refused.
const char *kPaths[] = {"Data/Game/GameConfig.bin",
                        "Data/Big.bin",
                        "Data/Small.txt",
                        "Data/Empty.bin",
                        "Data/Missing.bin",
                        "data/big.BIN",
                        "",
                        nullptr};
constexpr int kPathCount = int(sizeof(kPaths) / sizeof(kPaths[0]));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER_BYTES) return 0;
    fuzzio::WriteWorkFile("a.bin", data + HEADER_BYTES, size - HEADER_BYTES);
    static const std::string pack = fuzzio::WorkDir() + "/a.bin";
    kPaths[kPathCount - 1] = pack.c_str();
    CloseFile();
    CloseCASKContainers();
    AddToCASKContainer(pack.c_str(), data[0]);

    FileInfo info;
    memset(&info, 0, sizeof(info));
    LoadFile(kPaths[data[1] % kPathCount], &info);
    for (int i = 0; i < OPERATION_COUNT; ++i) {
        uint8_t op = data[1 + i];
        int32_t arg = op & 31;
        static uint8_t scratch[40 * 1024];
        char line[STRING_LINE_SIZE];
        switch (op >> 5) {
            case 0: LoadFile(kPaths[arg % kPathCount], &info); break;
            case 1: FileRead(scratch, arg * 1297 + 1); break; // up to 40 KiB: several blocks
            case 2: FileSkip(arg * 613 - 50); break;
            case 3: SetFilePosition(arg * 1021 - 100); break;
            case 4: {
                GetFileInfo(&info);
                CloseFile();
                FileInfo inner;
                if (LoadFile(kPaths[arg % kPathCount], &inner)) FileRead(scratch, arg * 211);
                CloseFile();
                SetFileInfo(&info);
                break;
            }
            case 5: ReadStringLine(line); break;
            case 6:
                if (ReachedEndOfFile() != (FileEOFCallback(nullptr) == 1)) __builtin_trap();
                FileReadCallback(nullptr, reinterpret_cast<char *>(scratch), arg);
                break;
            default:
                AddToCASKContainer(pack.c_str(), uint8_t(arg));
                break; // a second registration of the same file
        }
        fuzzio::CheckReaderBounds();
    }
    CloseFile();
    CloseCASKContainers();
    return 0;
}
