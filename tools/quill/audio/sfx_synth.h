// Sound-effect synthesis from a small parameter set written as text: one oscillator (square, saw,
// triangle, sine or noise) with a pitch slide, vibrato, arpeggio steps and a duty sweep, shaped by an
// attack/sustain/decay envelope with punch, repeated and filtered. The same text always gives the
// same samples.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/wav.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::audio {

enum class Wave { Square, Saw, Triangle, Sine, Noise };

struct SfxParams {
    Wave wave = Wave::Square;
    double volume = 0.5;          // 0..1
    double frequency = 440.0;     // Hz at the start
    double minFrequency = 0.0;    // Hz; a slide below it ends the sound (0: never)
    double slide = 0.0;           // octaves per second
    double slideChange = 0.0;     // octaves per second per second
    double vibratoDepth = 0.0;    // semitones
    double vibratoRate = 0.0;     // Hz
    std::vector<double> arpeggio; // semitones of the steps after the first, one every arpeggioTime
    double arpeggioTime = 0.1;    // seconds per step; the last step holds
    double duty = 0.5;            // fraction of the period a square wave is high
    double dutySweep = 0.0;       // per second
    double attack = 0.0;          // seconds
    double sustain = 0.2;
    double decay = 0.2;
    double punch = 0.0;         // extra level at the start of the sustain, 0..1
    double repeat = 0.0;        // seconds: slide, arpeggio and duty restart this often (0: never)
    double lowpass = 0.0;       // cutoff Hz (0: off)
    double lowpassSweep = 0.0;  // octaves per second
    double resonance = 0.0;     // of the low-pass, 0..1
    double highpass = 0.0;      // cutoff Hz (0: off)
    double highpassSweep = 0.0; // octaves per second
    double flanger = 0.0;       // delay in milliseconds (0: off)
    double flangerSweep = 0.0;  // milliseconds per second
    uint32_t seed = 1;          // of the noise
};

// Reads "key = value" lines; every problem is reported as file:line.
std::optional<SfxParams> ParseSfx(std::string_view text, const std::string &file, Diagnostics &diag);

// Mono at 44.1 kHz. clipped counts samples that went past full level and were limited.
PcmAudio SynthesizeSfx(const SfxParams &params, size_t *clipped = nullptr);

// Every key with its default and meaning, as a file to start from.
std::string SfxTemplate();

} // namespace quill::audio
