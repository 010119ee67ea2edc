// Fuzz target: any bytes as a stage's StageConfig.bin and 16x16Tiles.gif, loaded by the whole stage
// load of a new folder (global objects from the game configuration, the stage palette, the stage's
// sound effects loaded from the pack, object type names, the tile sheet with its palette half), then
// the stage drawn once.
// Input: [global sound count][u16 length of StageConfig.bin][StageConfig.bin][16x16Tiles.gif].
#include "engine/audio/audio.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

namespace {

// A short 8-bit sound the stage configuration's names may find.
iofix::Bytes Wave() {
    iofix::Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 64, 0, 0, 0};
    for (int i = 0; i < 64; ++i) b.push_back(uint8_t(128 + (i % 16) * 4));
    return b;
}

iofix::Bytes GameConfig() {
    iofix::GameConfigSource config;
    config.lists[1] = {{"Fuzz", "1", "FUZZ 1", 0}};
    return config.Build();
}

bool SetUpOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    SetScreenRenderSize(64, 64);
    InitAudioThreadLock();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    if (size < 3) return 0;
    const int32_t globalSounds = data[0];
    size_t configSize = size_t(data[1]) | size_t(data[2]) << 8;
    if (configSize > size - 3) configSize = size - 3;
    iofix::Bytes config(data + 3, data + 3 + configSize);
    iofix::Bytes tiles(data + 3 + configSize, data + size);

    static const iofix::Bytes gameConfig = GameConfig();
    static const iofix::Bytes wave = Wave();
    fuzzeng::InstallPack({{"Data/Game/GameConfig.bin", gameConfig},
                          {"Data/Stages/Fuzz/StageConfig.bin", config},
                          {"Data/Stages/Fuzz/16x16Tiles.gif", tiles, (globalSounds & 1) != 0},
                          {"Data/SoundFX/A.wav", wave},
                          {"Data/SoundFX/Fuzz/B.wav", wave}});
    LoadGameConfig("Data/Game/GameConfig.bin");
    fuzzeng::CheckReaderIdle();

    StopAllSFX();
    ReleaseGlobalSFX();
    numGlobalSFX = globalSounds;
    SetStageSFXDataPos();
    activeStageList = 1;
    stageListPosition = 0;
    ResetCurrentStageFolder();
    LoadStageFiles();
    fuzzeng::CheckReaderIdle();

    Check(numStageSFX >= 0 && numGlobalSFX + numStageSFX <= SFX_COUNT);
    Check(sfxDataPos >= 0 && sfxDataPos <= SFX_DATA_SIZE);
    for (const SfxSample &s : sfxSamples) Check(s.start >= 0 && s.start <= s.end && s.end <= SFX_DATA_SIZE);
    for (int i = 0; i < OBJECT_TYPE_COUNT; ++i) fuzzeng::CheckTerminated(typeNames[i], sizeof(typeNames[i]));

    // a small foreground over the loaded tiles, drawn once
    TileLayer &fg = stageLayouts[0];
    fg.layerKind = LAYER_HSCROLL;
    fg.widthInChunks = 2;
    fg.heightInChunks = 2;
    activeTileLayers[0] = 0;
    for (int i = 1; i < DRAWLAYER_POSITION_COUNT; ++i) activeTileLayers[i] = 9;
    DrawStageGfx();
    for (int n = 0; n < 4; ++n) PlaySfx(numGlobalSFX + n, 0);
    ProcessAudioMixing();
    StopAllSFX();
    CloseCASKContainers();
    return 0;
}
