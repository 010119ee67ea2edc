// Audio: mixing one block (four looping sound channels with pans, and music) as a multiple of real
// time, beside SDL2's SDL_MixAudioFormat mixing the same channels and music; and decoding music with
// Tremor beside the reference decoder (libvorbisfile) on the same file.
//
// libvorbisfile exports the names Tremor exports (ov_read, ...), so it is loaded privately with
// RTLD_DEEPBIND and called through the pointers looked up in it; linking it would rebind the
// engine's decoder calls.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include "bench/bench_report.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "tests/unit/audio_test_ogg.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kBlockSeconds = double(int(MIX_BUFFER_FRAMES)) / 44100.0;
constexpr int kChannelSamples = 50000;
constexpr int kPans[SFX_CHANNEL_COUNT] = {30, -40, 0, 100};

// The same four sounds and one block of music for both mixers. SDL mixes only like formats, so its
// sources are the sounds already widened to 16-bit stereo with their pans applied, and the music at
// its volume; our mixer does that conversion itself in every block.
struct MixScene {
    std::vector<int16_t> sdlChannels[SFX_CHANNEL_COUNT]; // 16-bit stereo, kChannelSamples frames
    std::vector<int16_t> music;                          // one block
    int sdlPosition = 0;                                 // frame, shared by the looping sources
    std::vector<int16_t> sdlOut = std::vector<int16_t>(MIX_BUFFER_FRAMES * 2);

    MixScene() {
        std::mt19937 random(3);
        for (int c = 0; c < SFX_CHANNEL_COUNT; ++c) {
            int32_t start = c * kChannelSamples;
            for (int i = 0; i < kChannelSamples; ++i) sfxData[start + i] = (int8_t)(random() & 0xFF);
            sfxSamples[c] = SfxSample{start, start + kChannelSamples};
            int left = kPans[c] > 0 ? kPans[c] / 10 : 0, right = kPans[c] < 0 ? -kPans[c] / 10 : 0;
            sdlChannels[c].resize(kChannelSamples * 2);
            for (int i = 0; i < kChannelSamples; ++i) {
                sdlChannels[c][2 * i] = (int16_t)((sfxData[start + i] >> left) * 256);
                sdlChannels[c][2 * i + 1] = (int16_t)((sfxData[start + i] >> right) * 256);
            }
        }
        music.resize(MIX_BUFFER_FRAMES * 2);
        for (int16_t &s : music) s = (int16_t)(random() & 0xFFFF);
        Reset();
    }

    // Our channels playing from their starts, music at full volume in musicBuffer.
    void Reset() {
        SetGameVolumes(100, 100);
        SetMusicVolume(100);
        StopAllSFX();
        for (int c = 0; c < SFX_CHANNEL_COUNT; ++c) {
            PlaySfx(c, 1);
            SetSfxAttributes(c, 0, kPans[c]);
        }
        std::memcpy(musicBuffer, music.data(), MUSIC_BUFFER_SIZE);
    }

    void OursBlock() { CombineMixBlock(MixSfxChannels(), true); }

    // The volumes of our mixer in SDL's terms: 96/128 for four channels, 5/8 of full for music.
    void SdlBlock() {
        Uint8 *out = reinterpret_cast<Uint8 *>(sdlOut.data());
        std::memset(out, 0, MUSIC_BUFFER_SIZE);
        int frames = MIX_BUFFER_FRAMES;
        if (sdlPosition + frames > kChannelSamples) sdlPosition = 0;
        for (int c = 0; c < SFX_CHANNEL_COUNT; ++c)
            SDL_MixAudioFormat(out, reinterpret_cast<const Uint8 *>(&sdlChannels[c][2 * sdlPosition]),
                               AUDIO_S16LSB, MUSIC_BUFFER_SIZE, 96);
        SDL_MixAudioFormat(out, reinterpret_cast<const Uint8 *>(music.data()), AUDIO_S16LSB,
                           MUSIC_BUFFER_SIZE, 80);
        sdlPosition += frames;
    }
};

MixScene &Mix() {
    static MixScene scene;
    return scene;
}

// Real-time multiples of ours and the peer from their times over the same blocks.
void SetRealTimePair(benchmark::State &state, const benchreport::Alternation &timer) {
    const double audio = double(state.iterations()) * kBlockSeconds;
    if (timer.OursSeconds() > 0 && timer.PeerSeconds() > 0)
        benchreport::SetPair(state, audio / timer.OursSeconds(), audio / timer.PeerSeconds(), false);
}

// Ours and SDL2's alternating block by block; value and peer as multiples of real time.
// Target: ours at least 2 times SDL2's blocks per second.
void BM_AudioMix(benchmark::State &state) {
    MixScene &s = Mix();
    s.Reset();
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        s.OursBlock();
        benchmark::DoNotOptimize(mixBuffer);
        benchmark::ClobberMemory();
        timer.StartPeer();
        s.SdlBlock();
        benchmark::DoNotOptimize(s.sdlOut.data());
        benchmark::ClobberMemory();
        timer.Stop();
    }
    SetRealTimePair(state, timer);
}
BENCHMARK(BM_AudioMix);

// ---- music decoding ----

// Ten seconds of a two-tone signal, encoded once.
const std::vector<uint8_t> &MusicFile() {
    static const std::vector<uint8_t> file = audiotest::EncodeOggVorbis(audiotest::TestTone(441000));
    return file;
}

// The engine's decoder over the file in oggFile, looping at its end, as the mixer runs it.
bool OpenEngineMusic() {
    const std::vector<uint8_t> &file = MusicFile();
    if (file.empty() || file.size() > MUSIC_FILE_SIZE) return false;
    std::memcpy(oggFile.data, file.data(), file.size());
    oggFile.size = (int32_t)file.size();
    oggFile.position = 0;
    if (!OpenMusicDecoder()) return false;
    musicChannel.loop = 1;
    musicChannel.loopPoint = 0;
    musicChannel.bufferPosition = 0;
    musicStatus = MUSIC_PLAYING;
    return true;
}

// The reference decoder, loaded privately, reading the same bytes from memory.
struct ReferenceDecoder {
    decltype(&ov_open_callbacks) open = nullptr;
    decltype(&ov_read) read = nullptr;
    decltype(&ov_pcm_seek) seek = nullptr;
    decltype(&ov_clear) clear = nullptr;
    OggVorbis_File file;
    size_t position = 0;
    bool opened = false;

    static size_t Read(void *dest, size_t size, size_t count, void *source) {
        ReferenceDecoder *self = static_cast<ReferenceDecoder *>(source);
        const std::vector<uint8_t> &bytes = MusicFile();
        size_t n = std::min(size * count, bytes.size() - self->position);
        std::memcpy(dest, bytes.data() + self->position, n);
        self->position += n;
        return n;
    }
    static int Seek(void *source, ogg_int64_t offset, int origin) {
        ReferenceDecoder *self = static_cast<ReferenceDecoder *>(source);
        const ogg_int64_t size = (ogg_int64_t)MusicFile().size();
        ogg_int64_t to = origin == SEEK_SET   ? offset
                         : origin == SEEK_CUR ? (ogg_int64_t)self->position + offset
                                              : size + offset;
        if (to < 0 || to > size) return -1;
        self->position = (size_t)to;
        return 0;
    }
    static long Tell(void *source) { return (long)static_cast<ReferenceDecoder *>(source)->position; }

    bool Open() {
        if (opened) return true;
        void *handle = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!handle) return false;
        open = reinterpret_cast<decltype(open)>(dlsym(handle, "ov_open_callbacks"));
        read = reinterpret_cast<decltype(read)>(dlsym(handle, "ov_read"));
        seek = reinterpret_cast<decltype(seek)>(dlsym(handle, "ov_pcm_seek"));
        clear = reinterpret_cast<decltype(clear)>(dlsym(handle, "ov_clear"));
        if (!open || !read || !seek || !clear || MusicFile().empty()) return false;
        ov_callbacks callbacks = {Read, Seek, nullptr, Tell};
        opened = open(this, &file, nullptr, 0, callbacks) == 0;
        return opened;
    }

    // One block of 16-bit little-endian stereo, looping at the end as the engine does.
    void Block(uint8_t *out) {
        int filled = 0, section;
        while (filled < MUSIC_BUFFER_SIZE) {
            long got = read(&file, reinterpret_cast<char *>(out) + filled, MUSIC_BUFFER_SIZE - filled, 0, 2,
                            1, &section);
            if (got > 0)
                filled += (int)got;
            else if (seek(&file, 0) != 0)
                break;
        }
    }
};

ReferenceDecoder &Reference() {
    static ReferenceDecoder decoder;
    return decoder;
}

// Tremor and the reference decoder alternating on the same file; value and peer as multiples of real time.
void BM_MusicDecode(benchmark::State &state) {
    ReferenceDecoder &reference = Reference();
    if (!OpenEngineMusic() || !reference.Open()) {
        state.SkipWithError("a decoder could not be set up");
        return;
    }
    static uint8_t block[MUSIC_BUFFER_SIZE];
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        ProcessMusicStream();
        benchmark::DoNotOptimize(musicBuffer);
        timer.StartPeer();
        reference.Block(block);
        benchmark::DoNotOptimize(block);
        timer.Stop();
    }
    SetRealTimePair(state, timer);
}
BENCHMARK(BM_MusicDecode);

// The whole mixer block as the audio thread runs it: four channels, then decoding and mixing music;
// value as a multiple of real time.
void BM_AudioMixWithDecoding(benchmark::State &state) {
    MixScene &s = Mix();
    s.Reset();
    if (!OpenEngineMusic()) {
        state.SkipWithError("no music to decode (libvorbisenc missing?)");
        return;
    }
    benchreport::Clock::time_point start = benchreport::Clock::now();
    for (auto _ : state) {
        ProcessAudioMixing();
        benchmark::DoNotOptimize(mixBuffer);
    }
    const double seconds = std::chrono::duration<double>(benchreport::Clock::now() - start).count();
    if (seconds > 0) benchreport::SetValue(state, double(state.iterations()) * kBlockSeconds / seconds);
}
BENCHMARK(BM_AudioMixWithDecoding);

} // namespace
