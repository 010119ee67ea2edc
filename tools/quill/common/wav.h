// WAVE files for the tools: reading any PCM or float WAVE into floating-point samples, changing the
// sample rate and channel count, and writing the two layouts the engine plays (unsigned 8-bit mono
// sound effects) or the music encoder takes (16-bit stereo).
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quill {

inline constexpr int kEngineSampleRate = 44100; // every sound the engine mixes runs at this rate

// Interleaved samples in -1..1.
struct PcmAudio {
    int sampleRate = kEngineSampleRate;
    int channels = 1;
    std::vector<float> samples;

    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// Reads a RIFF WAVE file: integer PCM of 8, 16, 24 or 32 bits, float of 32 or 64 bits, plain or in
// the extensible format, any channel count and rate. Reports what it cannot read (as "name: message").
std::optional<PcmAudio> ReadWave(const std::vector<uint8_t> &file, Diagnostics &diag, std::string_view name);

// The same audio at another rate, as many frames as the rates give (libsoxr, very high quality).
PcmAudio Resample(const PcmAudio &audio, int sampleRate);

// Mono: the average of the channels. Stereo from mono: the channel twice; from more channels, the
// first two.
PcmAudio ToMono(const PcmAudio &audio);
PcmAudio ToStereo(const PcmAudio &audio);

// One sample in -1..1 as the engine's unsigned 8-bit value: 128 is silence, clipped to 0..255.
uint8_t SampleToUnsigned8(float sample);

// The sound-effect layout: RIFF WAVE with a 16-byte format chunk and the data chunk right after it,
// unsigned 8-bit mono at 44.1 kHz. The audio must already be mono at that rate.
std::vector<uint8_t> WriteWaveUnsigned8(const PcmAudio &monoAudio);

// 16-bit little-endian PCM at the audio's rate and channel count. clipped counts the samples that
// lay outside -1..1 and were limited (when given).
std::vector<uint8_t> WriteWave16(const PcmAudio &audio, size_t *clipped = nullptr);

} // namespace quill
