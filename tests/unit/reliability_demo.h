// Shared by the reliability tests that run the demo game: where its pack is, the engine brought up as
// the host does it (pump audio, a save file in a folder of the test's own), a stage started directly
// as the menus start one, and the engine put away again. GL is the stand-in of tests/support/fake_gl.h,
// which the including test file must include once, so the engine runs without a display and what the
// tests count (allocations, open files) is the engine's own.
#pragma once

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "game/frontend/widgets.h"
#include "tests/support/io_fixtures.h"

#include <SLES/QuillPump.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace reliability {

// QUILL_DEMO_PACK, else the pack the build made beside the tests (build/data/Data.pack); "" when none.
inline std::string DemoPack() {
    if (const char *path = std::getenv("QUILL_DEMO_PACK"); path && *path)
        return access(path, R_OK) == 0 ? path : "";
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    std::string dir(exe);
    dir.erase(dir.rfind('/'));
    std::string pack = dir + "/../data/Data.pack";
    return access(pack.c_str(), R_OK) == 0 ? pack : "";
}

// Start-up with the demo pack and a first-run save file at savePath, and the audio queue playing.
inline void StartDemo(const std::string &pack, const std::string &savePath) {
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);
    if (engineInit) ShutdownQuillEngine();
    ClearNativeObjects();
    ClearMeshData();
    touchData = InputState{};
    gKeyDown = gKeyPress = inputPress = InputState{};
    callbackMessage = 0;
    usePhysicalControls = 0;
    gameLanguage = 0;
    gameOnlineActive = 0;
    std::memset(saveRAM, 0, sizeof(saveRAM));
    StrCopy(saveFileName, savePath.c_str());
    iofix::ResetReader();
    AddToCASKContainer(pack.c_str(), 0);
    SetScreenDimensions(854, 480);
    StartupQuillEngine();
    CreateAudioBufferQueue();
    StartAudioBufferQueue();
}

// A stage of the demo started as the save select starts one: the main menu saved to come back to,
// globals, the stage, then the game loop and the virtual pad in place of the menus.
inline void StartStage(int32_t list, int32_t position) {
    ClearNativeObjects();
    LoadMenuFonts();
    CreateNativeObject(MenuControl_Create, MenuControl_Main); // saves the menu objects as it is made
    SetGlobalVariableByName("player.lives", 3);
    SetGlobalVariableByName("options.gameMode", 1);
    SetGlobalVariableByName("options.touchControls", 1);
    InitStartingStage(list, position, 0);
    ClearNativeObjects();
    CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
    CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
}

inline void StopDemo() {
    if (engineInit) ShutdownQuillEngine();
    ClearNativeObjects();
    ClearMeshData();
    iofix::ResetReader();
    saveFileName[0] = 0;
}

} // namespace reliability
