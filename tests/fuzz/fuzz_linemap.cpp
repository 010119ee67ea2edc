// Fuzz target: any bytes read as a bytecode file's line map, twice (as the global and a stage file's
// code would be), then looked up at every position the map could name.
#include "engine/script/script_internal.h"

#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// What must hold after any map, however malformed.
void CheckInvariants() {
    Check(lineMapEntryCount >= 0 && lineMapEntryCount <= LINEMAP_ENTRY_COUNT);
    Check(lineMapFileCount >= 0 && lineMapFileCount <= LINEMAP_FILE_COUNT);
    for (int32_t i = 0; i < lineMapFileCount; ++i)
        Check(memchr(lineMapFiles[i], 0, LINEMAP_PATH_SIZE) != nullptr);
    for (int32_t i = 0; i < lineMapEntryCount; ++i) {
        const LineMapEntry &e = lineMapEntries[i];
        Check(e.codePos >= 0 && e.codePos <= SCRIPTDATA_COUNT);
        Check(e.file == LINEMAP_NO_FILE || e.file < lineMapFileCount);
        if (i > 0) Check(lineMapEntries[i - 1].codePos < e.codePos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ClearScriptData();
    const int32_t n = (int32_t)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    LoadScriptLineMapData(data, n, 0, 4096);
    CheckInvariants();
    LoadScriptLineMapData(data, n, 2048, 8192);
    CheckInvariants();
    for (int32_t pos = -1; pos <= 8192; pos += 7) {
        const char *path = nullptr;
        int32_t line = 0;
        if (FindScriptLine(pos, &path, &line)) Check(path && memchr(path, 0, LINEMAP_PATH_SIZE));
    }
    return 0;
}
