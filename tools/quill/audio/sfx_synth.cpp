// The sound-effect synthesiser: parameters from text, then an oversampled oscillator, envelope and
// filters, averaged down to 44.1 kHz.
#include "tools/quill/audio/sfx_synth.h"

#include "tools/quill/audio/notes.h"
#include "tools/quill/common/key_values.h"

#include <algorithm>
#include <cmath>

namespace quill::audio {

namespace {

// Eight inner steps are averaged into one output sample, so the oscillator runs at 352,800 Hz.
// Square and saw edges then alias far less than if they were drawn straight at 44.1 kHz.
constexpr int kOversample = 8;
// Bounds the typed frequencies and the pitch of each inner step. At 20,000 Hz the phase moves
// about 0.057 per step, so it can wrap at most once in a step.
constexpr double kMaxFrequency = 20000.0;
constexpr double kMaxLength = 60.0; // seconds; the engine's whole sample store holds about 140

} // namespace

// Works in three stages: note names are rewritten as numbers, the typed look-ups fill the
// parameters, then rules that span several keys are checked. Success is judged against the error
// count at entry, so errors already in diag don't fail this text.
std::optional<SfxParams> ParseSfx(std::string_view text, const std::string &file, Diagnostics &diag) {
    int errorsBefore = diag.ErrorCount();
    // Note names become numbers before the typed look-ups see them.
    std::string prepared;
    {
        // Each input line yields exactly one prepared line, so the line numbers in later messages
        // still fit the original file. Empty text gives one empty line.
        size_t start = 0;
        while (start <= text.size()) {
            size_t stop = text.find('\n', start);
            if (stop == std::string_view::npos) stop = text.size();
            std::string line(text.substr(start, stop - start));
            size_t eq = line.find('=');
            if (eq != std::string::npos) {
                // Only this copy of the key is normalised, so "Min-Frequency" is recognised here
                // while the line keeps its own spelling.
                std::string key = Lower(Trim(std::string_view(line).substr(0, eq)));
                for (char &c : key)
                    if (c == '-') c = '_';
                if (key == "frequency" || key == "min_frequency") {
                    std::string_view value = Trim(WithoutComment(std::string_view(line).substr(eq + 1)));
                    int midi = ParseNoteName(value);
                    // A negative result means the value is no note name, and the line passes on
                    // unchanged for the numeric look-up to judge. A replaced line loses its
                    // trailing comment.
                    if (midi >= 0) line = line.substr(0, eq + 1) + " " + std::to_string(NoteFrequency(midi));
                }
            }
            prepared += line;
            prepared += '\n';
            if (stop == text.size()) break;
            start = stop + 1;
        }
    }
    KeyValueFile kv(prepared, file, diag);
    SfxParams p;
    std::string wave = kv.Word("wave", "square", {"square", "saw", "triangle", "sine", "noise"});
    p.wave = wave == "saw"        ? Wave::Saw
             : wave == "triangle" ? Wave::Triangle
             : wave == "sine"     ? Wave::Sine
             : wave == "noise"    ? Wave::Noise
                                  : Wave::Square;
    // The field's own initial value is passed as the fallback, so the defaults live in SfxParams
    // alone. The last two arguments are the accepted range.
    p.volume = kv.Number("volume", p.volume, 0, 1);
    p.frequency = kv.Number("frequency", p.frequency, 1, kMaxFrequency);
    p.minFrequency = kv.Number("min_frequency", p.minFrequency, 0, kMaxFrequency);
    p.slide = kv.Number("slide", p.slide, -100, 100);
    p.slideChange = kv.Number("slide_change", p.slideChange, -1000, 1000);
    p.vibratoDepth = kv.Number("vibrato_depth", p.vibratoDepth, 0, 24);
    p.vibratoRate = kv.Number("vibrato_rate", p.vibratoRate, 0, 200);
    p.arpeggio = kv.Numbers("arpeggio", -48, 48);
    // The lower bound is above zero because the synthesiser divides by this time to find the
    // arpeggio step.
    p.arpeggioTime = kv.Number("arpeggio_time", p.arpeggioTime, 0.001, kMaxLength);
    p.duty = kv.Number("duty", p.duty, 0.01, 0.99);
    p.dutySweep = kv.Number("duty_sweep", p.dutySweep, -100, 100);
    p.attack = kv.Number("attack", p.attack, 0, kMaxLength);
    p.sustain = kv.Number("sustain", p.sustain, 0, kMaxLength);
    p.decay = kv.Number("decay", p.decay, 0, kMaxLength);
    p.punch = kv.Number("punch", p.punch, 0, 1);
    p.repeat = kv.Number("repeat", p.repeat, 0, kMaxLength);
    p.lowpass = kv.Number("lowpass", p.lowpass, 0, 22050);
    p.lowpassSweep = kv.Number("lowpass_sweep", p.lowpassSweep, -100, 100);
    p.resonance = kv.Number("resonance", p.resonance, 0, 1);
    p.highpass = kv.Number("highpass", p.highpass, 0, 22050);
    p.highpassSweep = kv.Number("highpass_sweep", p.highpassSweep, -100, 100);
    p.flanger = kv.Number("flanger", p.flanger, 0, 20);
    p.flangerSweep = kv.Number("flanger_sweep", p.flangerSweep, -100, 100);
    // A double holds every 32-bit integer exactly, so no whole seed is altered on the way; a
    // fraction is cut off.
    p.seed = uint32_t(kv.Number("seed", p.seed, 0, 4294967295.0));
    kv.ReportUnknown();
    double length = p.attack + p.sustain + p.decay;
    // These checks compare several values, so they wait until each one was read without error. The
    // three times may each reach 60 seconds, which is why their sum needs its own limit.
    if (diag.ErrorCount() == errorsBefore) {
        if (length <= 0)
            diag.Error(file, 0, "the sound has no length: give attack, sustain or decay a time in seconds");
        else if (length > kMaxLength)
            diag.Error(file, 0,
                       "attack + sustain + decay is " + std::to_string(length) + " seconds, more than " +
                           std::to_string(int(kMaxLength)));
        // At time zero slide, arpeggio and vibrato add nothing, so the first pitch is frequency
        // itself. A higher minimum would stop the sound before its first sample.
        if (p.minFrequency >= p.frequency && p.minFrequency > 0)
            diag.Error(file, kv.LineOf("min_frequency"),
                       "min_frequency must be below frequency, or the sound ends at once");
    }
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return p;
}

namespace {

// A small generator of its own, so the same seed gives the same noise everywhere.
struct Random {
    uint32_t state;
    // An xorshift state of zero would stay zero forever, so seed 0 is swapped for a fixed nonzero
    // value.
    explicit Random(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    // The three shifts map a nonzero state to another nonzero one. Dividing by half the 32-bit
    // range spreads the result from -1 to 1.
    float Next() { // -1..1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(double(state) / 2147483647.5 - 1.0);
    }
};

} // namespace

// Every inner step goes from pitch to phase, waveform, low-pass, high-pass and envelope. The
// average of eight steps then passes the flanger, the volume and the limiter. Phase, filter and
// noise state carry on from frame to frame.
PcmAudio SynthesizeSfx(const SfxParams &p, size_t *clipped) {
    const double rate = double(kEngineSampleRate) * kOversample;
    const double dt = 1.0 / rate;
    const double length = p.attack + p.sustain + p.decay;
    const size_t frames = size_t(std::llround(length * kEngineSampleRate));

    PcmAudio out;
    out.sampleRate = kEngineSampleRate;
    out.channels = 1;
    out.samples.reserve(frames);

    Random random(p.seed);
    float noise[32];
    for (float &n : noise) n = random.Next();
    double phase = 0.0;
    double low = 0.0, band = 0.0;         // low-pass state
    double hpIn = 0.0, hpOut = 0.0;       // high-pass state
    std::vector<float> delay(2048, 0.0f); // flanger line at the output rate
    size_t over = 0;

    for (size_t frame = 0; frame < frames; ++frame) {
        double sum = 0.0;
        bool ended = false;
        for (int sub = 0; sub < kOversample; ++sub) {
            // Time is computed from the indices, not summed up, so rounding errors don't build up
            // over a long sound.
            double t = (double(frame) * kOversample + sub) * dt;
            // Slide, arpeggio and duty follow r, while vibrato, filter sweeps and envelope follow
            // t and ignore the repeat. With repeat 0.1, t = 0.25 gives r = 0.05.
            double r = p.repeat > 0 ? std::fmod(t, p.repeat) : t;

            // The integral of a slide that itself changes evenly. A slide of -2 with no change
            // gives -1 octave after half a second, taking 440 Hz to 220.
            double octaves = p.slide * r + 0.5 * p.slideChange * r * r;
            double semis = 0.0;
            if (!p.arpeggio.empty()) {
                size_t step = size_t(r / p.arpeggioTime);
                // Step 0 is the plain pitch, so list entry 0 belongs to step 1. With offsets 4 and
                // 7 every 0.1 s, r = 0.15 gives 4, r = 0.25 gives 7, and later steps stay at 7.
                if (step > 0) semis = p.arpeggio[std::min(step, p.arpeggio.size()) - 1];
            }
            if (p.vibratoDepth > 0) semis += p.vibratoDepth * std::sin(2 * M_PI * p.vibratoRate * t);
            double f = p.frequency * std::exp2(octaves + semis / 12.0);
            // Tested on the full pitch, so a dip from vibrato or arpeggio also ends the sound.
            if (p.minFrequency > 0 && f < p.minFrequency) {
                ended = true;
                break;
            }
            f = std::min(f, kMaxFrequency);
            double duty = std::clamp(p.duty + p.dutySweep * r, 0.01, 0.99);

            double previous = phase;
            phase += f * dt;
            if (phase >= 1.0) phase -= std::floor(phase);
            double v = 0.0;
            switch (p.wave) {
                case Wave::Square: v = phase < duty ? 1.0 : -1.0; break;
                case Wave::Saw: v = 1.0 - 2.0 * phase; break;
                case Wave::Triangle: v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
                case Wave::Sine: v = std::sin(2 * M_PI * phase); break;
                case Wave::Noise:
                    // 32 held values per period: the pitch sets how bright the noise is.
                    if (phase < previous)
                        for (float &n : noise) n = random.Next();
                    v = noise[std::min(31, int(phase * 32))];
                    break;
            }

            if (p.lowpass > 0) {
                // The cap of an eighth of the inner rate, 44,100 Hz, holds k to about 0.77 however
                // far the sweep climbs.
                double fc = std::min(p.lowpass * std::exp2(p.lowpassSweep * t), rate / 8);
                double k = 2.0 * std::sin(M_PI * fc / rate);
                // Runs from 2.0 at no resonance to 0.02 at full, never reaching zero, so the
                // ringing still dies away.
                double damping = 2.0 - 1.98 * p.resonance;
                // The order matters: low takes the old band, high takes the new low, and band is
                // updated last for the next step.
                low += k * band;
                double high = v - low - damping * band;
                band += k * high;
                v = low;
            }
            if (p.highpass > 0) {
                double fc = std::min(p.highpass * std::exp2(p.highpassSweep * t), rate / 8);
                double rc = 1.0 / (2 * M_PI * fc);
                double a = rc / (rc + dt);
                // Only changes of the input get through; a steady level fades by the factor a each
                // step.
                hpOut = a * (hpOut + v - hpIn);
                hpIn = v;
                v = hpOut;
            }

            double env;
            // A zero attack or sustain makes its own test false, so neither division can be by
            // zero. With punch 0.5 the sustain starts at 1.5 and falls evenly to 1.
            if (t < p.attack)
                env = t / p.attack;
            else if (t < p.attack + p.sustain)
                env = 1.0 + p.punch * (1.0 - (t - p.attack) / p.sustain);
            else
                env = p.decay > 0 ? std::max(0.0, 1.0 - (t - p.attack - p.sustain) / p.decay) : 0.0;
            sum += v * env;
        }
        // The unfinished frame is dropped, so the result can be shorter than the envelope.
        if (ended) break;
        double v = sum / kOversample;
        if (p.flanger > 0) {
            double ms = std::max(0.0, p.flanger + p.flangerSweep * double(frame) / kEngineSampleRate);
            // The lag is cut to whole samples and to the line's length: 5 ms gives 220 samples,
            // and 2047 is the most.
            size_t lag = std::min<size_t>(delay.size() - 1, size_t(ms * kEngineSampleRate / 1000.0));
            float delayed = delay[(frame + delay.size() - lag) % delay.size()];
            // The signal is stored before the delayed copy is added, so there is one echo and no
            // feedback.
            delay[frame % delay.size()] = float(v);
            v += delayed;
        }
        v *= p.volume;
        // Counted before the clamp, since afterwards an excess can't be told from a sample at
        // exactly full level.
        if (v > 1.0 || v < -1.0) ++over;
        out.samples.push_back(float(std::clamp(v, -1.0, 1.0)));
    }
    if (clipped) *clipped = over;
    return out;
}

// Keys and values here repeat by hand what ParseSfx looks up and SfxParams defaults to, so a
// change there must be made here too.
std::string SfxTemplate() {
    return "# A sound effect for `quill audio sfx`: every key is optional; these are the defaults.\n"
           "wave = square          # square, saw, triangle, sine or noise\n"
           "volume = 0.5           # 0..1\n"
           "frequency = 440        # Hz at the start, or a note name such as A4 or C#5\n"
           "min_frequency = 0      # Hz: a slide below it ends the sound (0: never)\n"
           "slide = 0              # pitch change in octaves per second (negative: down)\n"
           "slide_change = 0       # change of the slide, octaves per second per second\n"
           "vibrato_depth = 0      # semitones\n"
           "vibrato_rate = 0       # Hz\n"
           "arpeggio =             # semitone offsets of the steps after the first, e.g. 4 7 12\n"
           "arpeggio_time = 0.1    # seconds per arpeggio step; the last step holds\n"
           "duty = 0.5             # square waves: the part of each period that is high\n"
           "duty_sweep = 0         # change of the duty per second\n"
           "attack = 0             # seconds from silence to full level\n"
           "sustain = 0.2          # seconds at full level\n"
           "punch = 0              # 0..1: extra level at the start of the sustain\n"
           "decay = 0.2            # seconds from full level to silence\n"
           "repeat = 0             # seconds: slide, arpeggio and duty restart this often (0: never)\n"
           "lowpass = 0            # cutoff in Hz (0: off)\n"
           "lowpass_sweep = 0      # octaves per second\n"
           "resonance = 0          # 0..1, of the low-pass\n"
           "highpass = 0           # cutoff in Hz (0: off)\n"
           "highpass_sweep = 0     # octaves per second\n"
           "flanger = 0            # delay in milliseconds (0: off)\n"
           "flanger_sweep = 0      # milliseconds per second\n"
           "seed = 1               # noise pattern\n";
}

} // namespace quill::audio
