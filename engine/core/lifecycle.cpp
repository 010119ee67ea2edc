// Start-up, shutdown, the per-frame entry and the screen set-up the host drives through its entries.
#include "engine/audio/audio.h" // for audio start-up and the pending music load
#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/input/input.h"          // for the touch area size
#include "engine/io/io.h"                // for LoadGameConfig
#include "engine/io/log.h"               // for engineLogFrame
#include "engine/math/maths.h"           // for CalculateTrigAngles
#include "engine/render/device/device.h" // for the device, viewport and frame quad
#include "engine/render/soft/soft.h"     // for GenerateBlendLookupTable and SetScreenRenderSize
#include "engine/script/script.h"        // for ClearScriptData and AddNativeFunction

enum { MAX_RENDER_WIDTH = 424, DISPLAY_DEPTH = 16 };

void StartupQuillEngine() {
    // Language, version and screen size the host set before start-up are read from here on.
    ApplyHostSettings();
    // The host recreated its drawing surface: only the GL objects are gone.
    if (engineInit == 1) {
        InitRenderDevice();
        return;
    }
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    InitAudioThreadLock();
    LoadGameConfig("Data/Game/GameConfig.bin");
    // A failed device leaves engineInit at 0, so the next call tries the whole sequence again.
    if (!InitRenderDevice()) return;
    if (!InitAudioPlayback()) return;
    InitNativeObjectSystem();
    ClearScriptData();
    engineInit = 1;
    AddNativeFunction("SetAchievement", SetAchievement);
    AddNativeFunction("Print", ScriptPrint);
    ReadScriptBudgetSetting();
    PublishEngineState();
}

void ShutdownQuillEngine() {
    ReleaseRenderDevice();
    ReleaseAudioPlayback();
    engineInit = 0;
    debugMode = 0;
}

void ProcessMainLoop() {
    ++engineLogFrame;
    ApplyHostSettings();
    // The mixer asks for the load (3 -> 4) on its own thread; the file is read here.
    if (RelaxedLoad(musicStatus) == MUSIC_LOADING) LoadMusicData();
    ProcessNativeObjects();
    PublishEngineState();
}

void SetScreenDimensions(int32_t width, int32_t height) {
    // A minimised window reports 0: nothing sensible can be derived, and the touch mapping divides by it.
    if (width <= 0 || height <= 0) return;

    RelaxedStore(touchWidth, width);
    RelaxedStore(touchHeight, height);
    RelaxedStore(touchWidthF, float(width));
    RelaxedStore(touchHeightF, float(height));
    displaySettings.width = width;
    displaySettings.height = height;
    displaySettings.depth = DISPLAY_DEPTH;
    displaySettings.maxWidth = MAX_RENDER_WIDTH;

    SetDisplayViewport(width, height);

    // (truncate(aspect x 240) + 8) rounded down to 16 exceeds 424 exactly when aspect x 240 >= 424;
    // testing that first keeps very wide surfaces out of the integer conversion.
    float wideWidth = SCREEN_XSIZE_F; // aspect x 240
    int32_t renderWidth =
        wideWidth >= float(MAX_RENDER_WIDTH) ? int32_t(MAX_RENDER_WIDTH) : (int32_t(wideWidth) + 8) & ~15;
    SetScreenRenderSize(renderWidth, (renderWidth + 9) & ~15);
    SetFrameQuad(renderWidth);
}

void SetScreenResolution(int32_t value1, int32_t value2, int32_t width, int32_t height, int32_t depth,
                         int32_t flag) {
    displaySettings.value1 = value1;
    displaySettings.value2 = value2;
    displaySettings.width = width;
    displaySettings.height = height;
    displaySettings.depth = depth;
    displaySettings.depthCopy = depth;
    displaySettings.flag = uint8_t(flag);
    displaySettings.maxWidth = MAX_RENDER_WIDTH;
}
