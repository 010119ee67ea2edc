// Fuzz target: music decoding from any bytes, as the game loads and plays a track: the file read
// into memory through a pack entry, the decoder opened over it, a start position sought, and up to
// 48 mixer blocks decoded with looping.
// Input: [mode][loop point, 2 bytes][start frame, 2 bytes][the file]. Mode bit 0: the track loops;
// bit 1: the entry is enciphered; bit 2: music at a reduced volume (the gain path).
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "engine/io/io.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/io_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    const uint8_t mode = data[0];
    const uint32_t loopPoint = (uint32_t)(data[1] | data[2] << 8) * 16;
    const uint32_t startFrame = (uint32_t)(data[3] | data[4] << 8) * 16;
    iofix::Bytes file(data + 5, data + size);

    CloseFile();
    CloseCASKContainers();
    iofix::Bytes pack = iofix::BuildPack({{"Data/Music/fuzz.ogg", file, (mode & 2) != 0}});
    fuzzio::WriteWorkFile("music.pack", pack.data(), pack.size());
    if (!AddToCASKContainer((fuzzio::WorkDir() + "/music.pack").c_str(), 0)) __builtin_trap();

    musicEnabled = 1;
    SetGameVolumes((mode & 4) ? 60 : 100, 100);
    SetMusicTrack("fuzz.ogg", 0, mode & 1, loopPoint);
    PlayMusic(0);
    musicStartPos = startFrame;
    ProcessAudioMixing(); // acknowledges the request
    if (musicStatus != MUSIC_LOADING) __builtin_trap();
    LoadMusicData();

    if (cFileHandle) __builtin_trap();
    fuzzio::CheckReaderBounds();
    if (oggFile.size < 0 || oggFile.size > MUSIC_FILE_SIZE || oggFile.size > (int32_t)file.size())
        __builtin_trap();
    for (int block = 0; block < 48 && musicStatus == MUSIC_PLAYING; ++block) {
        ProcessAudioMixing();
        if (oggFile.position < 0 || oggFile.position > oggFile.size) __builtin_trap();
    }
    if (musicStatus != MUSIC_PLAYING && musicStatus != MUSIC_STOPPED) __builtin_trap();

    PlayMusic(1); // an empty slot: stops and frees the decoder
    if (MusicDecoderOpen() || oggFile.size != 0) __builtin_trap();
    CloseCASKContainers();
    return 0;
}
