// Fuzz target: LoadGameConfig on any file, as a loose file or as a (possibly enciphered) pack entry.
// Input: [mode][the file]. Mode bit 0: in a pack; bit 1: enciphered; bits 2-7: the global sound
// effect count already loaded (equal to the file's count, the nested sound loads are skipped).
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/io_fixtures.h"

#include <cstring>

namespace {

void CheckTerminated(const char *text, size_t size) {
    if (!memchr(text, 0, size)) __builtin_trap();
}

void CheckList(const StageListEntry *list, uint8_t count, int capacity) {
    if (count > capacity) __builtin_trap();
    for (int i = 0; i < count; ++i) {
        CheckTerminated(list[i].folder, sizeof(list[i].folder));
        CheckTerminated(list[i].actID, sizeof(list[i].actID));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    iofix::Bytes file(data + 1, data + size);
    CloseFile();
    CloseCASKContainers();
    if (mode & 1) {
        iofix::Bytes pack = iofix::BuildPack({{"Data/Game/GameConfig.bin", file, (mode & 2) != 0}});
        fuzzio::WriteWorkFile("game.pack", pack.data(), pack.size());
        if (!AddToCASKContainer((fuzzio::WorkDir() + "/game.pack").c_str(), 0)) __builtin_trap();
    } else {
        fuzzio::WriteWorkFile("data/game/gameconfig.bin", file.data(), file.size());
    }
    numGlobalSFX = mode >> 2;

    static const std::string loose = fuzzio::WorkDir() + "/data/game/gameconfig.bin";
    LoadGameConfig((mode & 1) ? "Data/Game/GameConfig.bin" : loose.c_str());

    if (cFileHandle) __builtin_trap(); // the configuration is closed behind itself
    CheckTerminated(gameWindowText, sizeof(gameWindowText));
    CheckTerminated(gameDescriptionText, sizeof(gameDescriptionText));
    for (int i = 0; i < NO_GLOBALVARIABLES; ++i)
        CheckTerminated(globalVariableNames[i], sizeof(globalVariableNames[i]));
    CheckList(pStageList, noPresentationStages, STAGELIST_SIZE);
    CheckList(rStageList, noZoneStages, STAGELIST_REGULAR_SIZE);
    CheckList(sStageList, noSpecialStages, STAGELIST_SIZE);
    CheckList(bStageList, noBonusStages, STAGELIST_SIZE);
    fuzzio::CheckReaderBounds();
    CloseCASKContainers();
    return 0;
}
