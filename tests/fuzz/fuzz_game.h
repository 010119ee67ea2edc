// Shared by the fuzz targets that run the whole engine as the host does: the stand-in GL (this header
// is included by one source file per target), the pump audio driver with one mixed block per frame, a
// fresh start-up for every input and a shutdown after it that frees what the run loaded. Packless by
// default, so menus run without their pictures; QUILL_FUZZ_PACK names a data pack (the demo's, say)
// to register first, which lets the runs reach the game's own content.
#pragma once

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "game/frontend/frontend.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/support/fake_gl.h"

#include <SLES/QuillPump.h>

#include <cstdlib>

namespace fuzzgame {

constexpr int DISPLAY_WIDTH = 854;
constexpr int DISPLAY_HEIGHT = 480;

// Start-up as the host does it, with the save file at savePath (empty: none).
inline void Begin(const std::string &savePath) {
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);
    if (engineInit) ShutdownQuillEngine();
    ClearNativeObjects();
    ClearMeshData();
    memset(fontList, 0, sizeof(fontList));
    touchData = InputState{};
    gKeyDown = gKeyPress = inputPress = InputState{};
    callbackMessage = achievementNum = 0;
    hapticEffectNum = -2;
    usePhysicalControls = 0;
    globalBoxRegion = 0;
    gameMode = ENGINE_DEVMENU;
    gameLanguage = 0;
    gameOnlineActive = 0;
    musicEnabled = 1;
    memset(saveRAM, 0, sizeof(saveRAM));
    StrCopy(saveFileName, savePath.c_str());
    CloseFile();
    CloseCASKContainers();
    if (const char *pack = getenv("QUILL_FUZZ_PACK"); pack && *pack) AddToCASKContainer(pack, 0);
    SetScreenDimensions(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    StartupQuillEngine();
    fuzzeng::Check(engineInit == 1);
    CreateAudioBufferQueue();
    StartAudioBufferQueue();
}

// One host frame: the frame, one mixed block, the host's polling.
inline void Frame() {
    ProcessMainLoop();
    QuillPumpAudio(1, nullptr, nullptr);
    fuzzeng::CheckReaderIdle();
    fuzzeng::Check(objectCount >= 0 && objectCount <= NATIVEOBJECT_COUNT);
    fuzzeng::Check(renderStateCount >= -1 && renderStateCount <= RENDERSTATE_COUNT);
    fuzzeng::Check(vertexListSize >= 0 && vertexListSize <= DRAWVERTEX_COUNT);
}

inline void End() {
    ShutdownQuillEngine();
    ClearNativeObjects();
    ClearMeshData();
    CloseCASKContainers();
    saveFileName[0] = 0;
}

// The host's touch coordinates for two input bytes: the whole surface, edges included.
inline float SurfaceX(uint8_t b) {
    return float(b) * float(DISPLAY_WIDTH) / 255.0f;
}
inline float SurfaceY(uint8_t b) {
    return float(b) * float(DISPLAY_HEIGHT) / 255.0f;
}

} // namespace fuzzgame
