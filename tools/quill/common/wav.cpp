// WAVE reading and writing, sample-rate conversion and channel mixing for the audio tools.
#include "tools/quill/common/wav.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace quill {

namespace {

// Little-endian read built from single bytes, so it needs no alignment and gives the same value on
// any host; the caller makes sure two bytes are there.
uint32_t Get16(const uint8_t *p) {
    return uint32_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t> &out, const char *tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

enum : uint32_t { FORMAT_PCM = 1, FORMAT_FLOAT = 3, FORMAT_EXTENSIBLE = 0xFFFE };

struct Format {
    uint32_t tag = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t blockAlign = 0;
    uint32_t bits = 0;
};

// Turns one stored sample into a float. ReadWave has already limited the formats, so a float that
// is not 32 bits is 64 and the default case is 32-bit PCM. Finite float input passes without
// limiting to -1..1.
float DecodeSample(const uint8_t *p, const Format &f) {
    if (f.tag == FORMAT_FLOAT) {
        if (f.bits == 32) {
            float v;
            uint32_t bits = Get32(p);
            std::memcpy(&v, &bits, 4);
            // NaN and infinity become silence, since one of them would spread through later
            // filtering and mixing.
            return std::isfinite(v) ? v : 0.0f;
        }
        uint64_t bits = uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        return std::isfinite(v) ? float(v) : 0.0f;
    }
    switch (f.bits) {
        // 8-bit WAVE samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
        // 0.992.
        case 8: return (float(p[0]) - 128.0f) / 128.0f;
        case 16: return float(int16_t(Get16(p))) / 32768.0f;
        case 24: {
            // The three bytes go to the top of the word so that the shift back down copies the
            // sign: FF FF FF becomes 0xFFFFFF00, that is -256, and then -1.
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) / 8388608.0f;
        }
        default: return float(double(int32_t(Get32(p))) / 2147483648.0);
    }
}

} // namespace

// Checks run in order: the outer tags, the chunk walk, then the format's values; the first problem
// is reported and ends the read. Samples are decoded after the walk, when both the format and the
// data are known to be present.
std::optional<PcmAudio> ReadWave(const std::vector<uint8_t> &file, Diagnostics &diag, std::string_view name) {
    auto fail = [&](const std::string &message) -> std::optional<PcmAudio> {
        diag.Error(name, 0, message);
        return std::nullopt;
    };
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) || std::memcmp(file.data() + 8, "WAVE", 4))
        return fail("not a RIFF WAVE file");

    // The RIFF size is often wrong in files from editors; the chunks are walked to the file's end.
    std::optional<Format> format;
    const uint8_t *data = nullptr;
    size_t dataSize = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint8_t *chunk = file.data() + at;
        // Held in 64 bits so that adding a size near 4 GiB to the offset does not wrap in the
        // bounds tests below.
        uint64_t size = Get32(chunk + 4);
        size_t body = at + 8;
        if (!std::memcmp(chunk, "fmt ", 4)) {
            if (size < 16 || body + size > file.size()) return fail("the format chunk is cut short");
            const uint8_t *p = file.data() + body;
            Format f;
            f.tag = Get16(p);
            f.channels = Get16(p + 2);
            f.sampleRate = Get32(p + 4);
            f.blockAlign = Get16(p + 12);
            f.bits = Get16(p + 14);
            if (f.tag == FORMAT_EXTENSIBLE) {
                // The sub-format starts at byte 24 of the chunk, beyond the 16 bytes checked
                // above, so a longer chunk is required before reading it.
                if (size < 40) return fail("the extensible format chunk is cut short");
                f.tag = Get16(p + 24); // the first two bytes of the sub-format identifier
            }
            format = f;
        } else if (!std::memcmp(chunk, "data", 4)) {
            if (body + size > file.size())
                return fail("the data chunk is cut short: it should hold " + std::to_string(size) +
                            " bytes, the file has " + std::to_string(file.size() - body));
            data = file.data() + body;
            dataSize = size_t(size);
            // The walk stops at the data, so a format chunk must come before it; one placed later
            // is never seen.
            break;
        }
        // A chunk of 5 bytes takes 6 in the file; without the pad byte the next tag would be read
        // one byte early.
        at = body + size_t(size) + (size & 1); // chunks are padded to an even length
    }
    if (!format) return fail("no format chunk before the data");
    if (!data) return fail("no data chunk");
    const Format &f = *format;
    if (f.tag != FORMAT_PCM && f.tag != FORMAT_FLOAT)
        return fail("compressed WAVE data (format " + std::to_string(f.tag) +
                    ") cannot be read; save it as PCM or float");
    bool bitsOk = f.tag == FORMAT_PCM ? (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32)
                                      : (f.bits == 32 || f.bits == 64);
    if (!bitsOk) return fail(std::to_string(f.bits) + "-bit samples are not supported here");
    if (f.channels == 0) return fail("the format chunk gives no channels");
    if (f.sampleRate == 0 || f.sampleRate > 1000000)
        return fail("sample rate " + std::to_string(f.sampleRate) + " is not usable");
    uint32_t frameBytes = f.channels * (f.bits / 8);
    // Decoding steps by sample size alone, so padded frames would be misread. Stereo 16-bit must
    // give 2 * 2 = 4.
    if (f.blockAlign != frameBytes)
        return fail("block align " + std::to_string(f.blockAlign) + " does not match " +
                    std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");

    PcmAudio audio;
    audio.sampleRate = int(f.sampleRate);
    audio.channels = int(f.channels);
    // Rounds down, dropping an unfinished last frame: 10 bytes at 4 per frame give 2 frames.
    size_t frames = dataSize / frameBytes;
    audio.samples.resize(frames * f.channels);
    const size_t sampleBytes = f.bits / 8;
    for (size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = DecodeSample(data + i * sampleBytes, f);
    return audio;
}

// libsoxr at its very high quality: a linear-phase filter that keeps the pass band flat and the
// images of a rate going down below audibility.
PcmAudio Resample(const PcmAudio &audio, int sampleRate) {
    // With equal rates, or with a rate or channel count below 1, the samples are copied as they
    // are and just the rate field changes.
    if (audio.sampleRate == sampleRate || audio.channels < 1 || sampleRate < 1 || audio.sampleRate < 1) {
        PcmAudio same = audio;
        same.sampleRate = sampleRate;
        return same;
    }
    const size_t inFrames = audio.Frames();
    // 1000 frames from 48000 to 44100 give 918.75, rounded to 919.
    const size_t outFrames = size_t(std::llround(double(inFrames) * sampleRate / audio.sampleRate));
    PcmAudio out;
    out.sampleRate = sampleRate;
    out.channels = audio.channels;
    out.samples.assign(outFrames * size_t(audio.channels), 0.0f);
    if (inFrames == 0 || outFrames == 0) return out;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    size_t used = 0, made = 0;
    soxr_error_t error = soxr_oneshot(double(audio.sampleRate), double(sampleRate), unsigned(audio.channels),
                                      audio.samples.data(), inFrames, &used, out.samples.data(), outFrames,
                                      &made, &io, &quality, nullptr);
    // a failure (out of memory) or a short tail leaves silence in the frames not made: the length stays
    if (error) std::fill(out.samples.begin(), out.samples.end(), 0.0f);
    return out;
}

// Sums in double and divides by the channel count: 0.5 and -0.25 give 0.125. No channels means
// Frames() is 0, so the division is not reached.
PcmAudio ToMono(const PcmAudio &audio) {
    if (audio.channels == 1) return audio;
    PcmAudio out;
    out.sampleRate = audio.sampleRate;
    out.channels = 1;
    size_t frames = audio.Frames();
    out.samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < audio.channels; ++c) sum += audio.samples[i * size_t(audio.channels) + size_t(c)];
        out.samples[i] = float(sum / audio.channels);
    }
    return out;
}

PcmAudio ToStereo(const PcmAudio &audio) {
    if (audio.channels == 2) return audio;
    PcmAudio out;
    out.sampleRate = audio.sampleRate;
    out.channels = 2;
    size_t frames = audio.Frames();
    out.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const float *frame = &audio.samples[i * size_t(audio.channels)];
        out.samples[2 * i] = frame[0];
        out.samples[2 * i + 1] = audio.channels == 1 ? frame[0] : frame[1];
    }
    return out;
}

uint8_t SampleToUnsigned8(float sample) {
    // Full scale lands one past the top: 1.0 gives 128 + 128 = 256, limited to 255, while -1.0
    // gives 0. The limit is applied before narrowing, which would turn 256 into 0.
    long v = std::lround(double(sample) * 128.0) + 128;
    return uint8_t(std::clamp(v, 0L, 255L));
}

std::vector<uint8_t> WriteWaveUnsigned8(const PcmAudio &monoAudio) {
    std::vector<uint8_t> out;
    const uint32_t dataSize = uint32_t(monoAudio.samples.size());
    out.reserve(44 + dataSize + 1);
    PutTag(out, "RIFF");
    // Counts what follows this field: 36 bytes of tags and headers, the samples and the pad. Five
    // samples give 42, in a file of 50 bytes.
    Put32(out, 36 + dataSize + (dataSize & 1));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, FORMAT_PCM);
    Put16(out, 1);
    Put32(out, uint32_t(monoAudio.sampleRate));
    // Bytes per second, equal to the rate because a mono 8-bit frame is one byte.
    Put32(out, uint32_t(monoAudio.sampleRate));
    Put16(out, 1);
    Put16(out, 8);
    PutTag(out, "data");
    Put32(out, dataSize);
    for (float s : monoAudio.samples) out.push_back(SampleToUnsigned8(s));
    if (dataSize & 1) out.push_back(128); // pad byte, outside the chunk's size
    return out;
}

std::vector<uint8_t> WriteWave16(const PcmAudio &audio, size_t *clipped) {
    std::vector<uint8_t> out;
    const uint32_t dataSize = uint32_t(audio.samples.size() * 2);
    out.reserve(44 + dataSize);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, FORMAT_PCM);
    Put16(out, uint32_t(audio.channels));
    Put32(out, uint32_t(audio.sampleRate));
    Put32(out, uint32_t(audio.sampleRate * audio.channels * 2));
    Put16(out, uint32_t(audio.channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataSize);
    size_t over = 0;
    for (float s : audio.samples) {
        long v = std::lround(double(s) * 32768.0);
        // Counted after rounding: 1.0 gives 32768 and is limited to 32767, while -1.0 gives -32768
        // and fits.
        if (v > 32767 || v < -32768) ++over;
        Put16(out, uint32_t(uint16_t(int16_t(std::clamp(v, -32768L, 32767L)))));
    }
    if (clipped) *clipped = over;
    return out;
}

} // namespace quill
