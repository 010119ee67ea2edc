// Starting a built game's first stage in the linked-in engine, and putting the engine away after.
#include "tests/support/game_start.h"

#include <cstring>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"

namespace gamestart {

bool StartAtFirstStage(const std::string &pack, const std::string &savePath) {
    Stop();
    if (!AddToCASKContainer(pack.c_str(), 0)) return false;
    std::memset(saveRAM, 0, sizeof(saveRAM));
    StrCopy(saveFileName, savePath.c_str());
    ClearTouchData();
    for (int key = 0; key < KEY_COUNT; ++key) SetKeyData(key, 0);
    SetScreenDimensions(854, 480);
    StartupQuillEngine();
    if (engineInit != 1) return false;
    InitStartingStage(0, 0, 0);
    ClearNativeObjects();
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    return true;
}

void Stop() {
    if (engineInit) ShutdownQuillEngine();
    ClearNativeObjects();
    CloseCASKContainers();
    saveFileName[0] = 0;
}

} // namespace gamestart
