// Fuzz target: LoadSfx on any file, then the loaded sound played and mixed for a few blocks.
// Input: [mode][the file]. Mode bit 0: the file is an enciphered pack entry; bit 1: the sound loops;
// bit 2: the store is nearly full before the load; bits 3-7: the sound number (31 = a number past
// the table, which must be ignored).
#include "engine/audio/audio.h"
#include "engine/io/io.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/io_fixtures.h"

namespace {

void CheckSample(const SfxSample &sample) {
    if (sample.start < 0 || sample.end < sample.start || sample.end > SFX_DATA_SIZE) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const int32_t number = (mode >> 3) == 31 ? 300 : (mode >> 3);
    iofix::Bytes file(data + 1, data + size);

    CloseFile();
    CloseCASKContainers();
    iofix::Bytes pack = iofix::BuildPack({{"Data/SoundFX/fuzz.wav", file, (mode & 1) != 0}});
    fuzzio::WriteWorkFile("sfx.pack", pack.data(), pack.size());
    if (!AddToCASKContainer((fuzzio::WorkDir() + "/sfx.pack").c_str(), 0)) __builtin_trap();

    StopAllSFX();
    for (SfxSample &sample : sfxSamples) sample = SfxSample{0, 0};
    const int32_t before = (mode & 4) ? SFX_DATA_SIZE - 4096 : 0;
    sfxDataPos = before;
    LoadSfx("fuzz.wav", number);

    if (cFileHandle) __builtin_trap(); // the sound file is closed behind itself
    fuzzio::CheckReaderBounds();
    if (sfxDataPos < before || sfxDataPos > SFX_DATA_SIZE - 1) __builtin_trap();
    for (const SfxSample &sample : sfxSamples) CheckSample(sample);
    if (number < SFX_COUNT && sfxSamples[number].end != sfxSamples[number].start &&
        (sfxSamples[number].start != before || sfxSamples[number].end != sfxDataPos))
        __builtin_trap();

    // whatever was stored, playing it stays inside the store
    PlaySfx(number, (mode >> 1) & 1);
    PlaySfx(number + 1, 1);
    for (int block = 0; block < 3; ++block) ProcessAudioMixing();
    for (const SfxChannel &channel : sfxChannels)
        if (channel.soundNumber >= 0 && (channel.position < channel.start || channel.position > channel.end))
            __builtin_trap();
    CloseCASKContainers();
    return 0;
}
