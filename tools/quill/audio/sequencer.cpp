// The step sequencer's text format and renderer.
//
//   tempo 120                       beats per minute
//   steps 4                         steps per beat
//   instrument lead wave=square duty=0.25 attack=0.01 decay=0.1 sustain=0.6 release=0.1 pan=-0.3
//   pattern verse
//     lead  C5 - E5 . G5 - - . | C6 - - - . . . .
//   song intro | verse verse        '|' marks where the song loops back to
#include "tools/quill/audio/sequencer.h"

#include "tools/quill/audio/notes.h"
#include "tools/quill/audio/sfx_synth.h"
#include "tools/quill/common/key_values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace quill::audio {

namespace {

// Reads the song text and renders it to stereo samples. Parser goes through the text line by line
// and fills lists of instruments, patterns and song entries that refer to each other by index;
// names are looked up at once, so each must be defined above its first use. RenderSong stops if
// parsing reported an error, and otherwise turns steps into frames and lets RenderNote add every
// note to one shared mix. Master volume and clamping come last, when the notes have been summed.
struct Instrument {
    std::string name;
    int line = 0;
    Wave wave = Wave::Square;
    double volume = 0.5;
    double pan = 0.0;      // -1 left .. 1 right
    double attack = 0.005; // seconds
    double decay = 0.1;
    double sustain = 0.7; // level 0..1 held while the note lasts
    double release = 0.05;
    double duty = 0.5;
    double slide = 0.0;       // octaves per second from the note's start
    double vibrato = 0.0;     // semitones
    double vibratoRate = 5.0; // Hz
    double transpose = 0.0;   // semitones added to every note
    int note = 60;            // what 'x' plays
};

// Covers the steps from start up to but not including end, so a note that starts on step 0 and is
// followed by one '-' has end 2.
struct Note {
    int instrument;
    int midi;
    int start; // steps from the pattern's start
    int end;   // exclusive: where the note is released
};

// All tracks of a pattern share this one list and the same length; notes of different tracks
// overlap freely.
struct Pattern {
    std::string name;
    int line = 0;
    int length = 0; // steps
    std::vector<Note> notes;
};

const char *const kDirectives[] = {"tempo", "steps", "volume", "loop", "instrument", "pattern", "song"};

bool IsDirective(const std::string &word) {
    for (const char *d : kDirectives)
        if (word == d) return true;
    return false;
}

// Splits at runs of whitespace, so tabs, indentation and the carriage return of a Windows line
// ending vanish.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Holds references to the file name and the Diagnostics, so both must outlive it. The initial
// values are what a song gets when it leaves a directive out.
struct Parser {
    const std::string &file;
    Diagnostics &diag;
    double tempo = 120;
    int steps = 4;
    double volume = 0.8;
    bool loops = true;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<int> song; // pattern indices
    // Index into song, not into patterns. Without a '|' it stays 0 and the song loops to its
    // beginning.
    int loopEntry = 0;
    int songLine = 0;
    // The pattern that track lines are added to, or null outside one. It points into patterns, so
    // it must be set again after each push_back, which may move the elements.
    Pattern *open = nullptr;

    int FindInstrument(const std::string &name) const {
        for (size_t i = 0; i < instruments.size(); ++i)
            if (instruments[i].name == name) return int(i);
        return -1;
    }
    int FindPattern(const std::string &name) const {
        for (size_t i = 0; i < patterns.size(); ++i)
            if (patterns[i].name == name) return int(i);
        return -1;
    }

    // Writes out only on success, so after a refused value the caller still holds its default.
    // Both bounds are allowed.
    bool Number(const std::string &text, int line, const std::string &what, double lo, double hi,
                double &out) {
        double v = 0;
        if (!ParseNumber(text, v)) {
            diag.Error(file, line, what + " must be a number, not '" + text + "'");
            return false;
        }
        if (v < lo || v > hi) {
            std::ostringstream s;
            s << what << " " << text << " is outside " << lo << " to " << hi;
            diag.Error(file, line, s.str());
            return false;
        }
        out = v;
        return true;
    }

    void ParseInstrument(const std::vector<std::string> &w, int line) {
        if (w.size() < 2) {
            diag.Error(file, line, "an instrument needs a name: instrument NAME key=value ...");
            return;
        }
        Instrument ins;
        ins.name = w[1];
        ins.line = line;
        // Parse tests the first word of a line for directives before it tries instruments, so
        // tracks of an instrument called 'song' could never be reached.
        if (IsDirective(ins.name) || ins.name == "|") {
            diag.Error(file, line, "'" + ins.name + "' cannot name an instrument");
            return;
        }
        if (FindInstrument(ins.name) >= 0) {
            diag.Error(file, line, "instrument '" + ins.name + "' is defined twice");
            return;
        }
        for (size_t i = 2; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos) {
                diag.Error(file, line, "expected key=value, found '" + w[i] + "'");
                // Goes on with the next key, so one run reports the other mistakes on the line as
                // well.
                continue;
            }
            // Only the key is lowered here. The value starts after the first '=' and keeps its
            // case for the messages.
            std::string key = Lower(w[i].substr(0, eq)), value = w[i].substr(eq + 1);
            double v = 0;
            if (key == "wave") {
                std::string lv = Lower(value);
                if (lv == "square")
                    ins.wave = Wave::Square;
                else if (lv == "saw")
                    ins.wave = Wave::Saw;
                else if (lv == "triangle")
                    ins.wave = Wave::Triangle;
                else if (lv == "sine")
                    ins.wave = Wave::Sine;
                else if (lv == "noise")
                    ins.wave = Wave::Noise;
                else
                    diag.Error(file, line,
                               "wave must be square, saw, triangle, sine or noise, not '" + value + "'");
            } else if (key == "note") {
                int midi = ParseNoteName(value);
                if (midi < 0)
                    diag.Error(file, line, "note must be a note name such as C4, not '" + value + "'");
                else
                    ins.note = midi;
            } else if (key == "volume") {
                if (Number(value, line, key, 0, 1, v)) ins.volume = v;
            } else if (key == "pan") {
                if (Number(value, line, key, -1, 1, v)) ins.pan = v;
            } else if (key == "attack") {
                if (Number(value, line, key, 0, 10, v)) ins.attack = v;
            } else if (key == "decay") {
                if (Number(value, line, key, 0, 10, v)) ins.decay = v;
            } else if (key == "sustain") {
                if (Number(value, line, key, 0, 1, v)) ins.sustain = v;
            } else if (key == "release") {
                if (Number(value, line, key, 0, 10, v)) ins.release = v;
            } else if (key == "duty") {
                // Leaving out 0 and 1 keeps both edges in the square wave; at either end it would
                // be a constant level.
                if (Number(value, line, key, 0.01, 0.99, v)) ins.duty = v;
            } else if (key == "slide") {
                if (Number(value, line, key, -50, 50, v)) ins.slide = v;
            } else if (key == "vibrato") {
                if (Number(value, line, key, 0, 12, v)) ins.vibrato = v;
            } else if (key == "vibrato_rate" || key == "vibrato-rate") {
                if (Number(value, line, key, 0, 50, v)) ins.vibratoRate = v;
            } else if (key == "transpose") {
                if (Number(value, line, key, -48, 48, v)) ins.transpose = v;
            } else
                diag.Error(file, line, "unknown instrument key '" + key + "'");
        }
        // Added even when a key was wrong, so that tracks using the instrument do not bring up
        // 'unknown instrument' as well. RenderSong stops on the error anyway.
        instruments.push_back(ins);
    }

    // Turns one line into notes. 'C5 - E5 .' gives C5 from 0 to 2, E5 from 2 to 3 and a length of
    // 4. Each line counts from step 0, so several lines in a pattern sound together, and the same
    // instrument may have more than one line to play chords.
    void ParseTrack(const std::vector<std::string> &w, int line) {
        int instrument = FindInstrument(w[0]);
        if (instrument < 0) {
            diag.Error(file, line,
                       "unknown instrument or directive '" + w[0] +
                           "' (instruments are defined before the patterns that use them)");
            return;
        }
        if (!open) {
            diag.Error(file, line, "a track line belongs inside a pattern: put 'pattern NAME' before it");
            return;
        }
        int step = 0;
        // An index and not a pointer, because adding notes can move the list. It starts at -1 for
        // each line, so a '-' cannot hold a note from another track.
        int sounding = -1; // index into open->notes
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string &t = w[i];
            if (t == "|") continue;
            if (t == "-") {
                if (sounding < 0) {
                    diag.Error(file, line,
                               "step " + std::to_string(step + 1) +
                                   ": '-' holds a note, but none is sounding");
                    return;
                }
            } else if (t == ".") {
                // The step of the rest itself is the exclusive end, so the release begins exactly
                // there.
                if (sounding >= 0) open->notes[size_t(sounding)].end = step;
                sounding = -1;
            } else {
                // 'x' plays the instrument's own note, which suits drums whose pitch does not
                // change.
                int midi = t == "x" ? instruments[size_t(instrument)].note : ParseNoteName(t);
                if (midi < 0) {
                    diag.Error(file, line,
                               "step " + std::to_string(step + 1) + ": '" + t +
                                   "' is no note (C4, F#3, Bb2), x, '.' or '-'");
                    return;
                }
                // A new note ends the one before it at the same step, so a single track never
                // holds two notes at once; only the release of the first runs on under the second.
                if (sounding >= 0) open->notes[size_t(sounding)].end = step;
                // The end is open until a later note, a rest or the end of the line sets it.
                // Leaving early keeps the -1, which does no harm since the reported error prevents
                // rendering.
                open->notes.push_back({instrument, midi, step, -1});
                sounding = int(open->notes.size()) - 1;
            }
            ++step;
        }
        // A note still sounding is released at the end of the pattern; it cannot be held into the
        // next one.
        if (sounding >= 0) open->notes[size_t(sounding)].end = step;
        if (step == 0) {
            diag.Error(file, line, "the track has no steps");
            return;
        }
        if (open->length == 0)
            open->length = step;
        else if (open->length != step)
            diag.Error(file, line,
                       "this track has " + std::to_string(step) + " steps, the pattern's first track " +
                           std::to_string(open->length));
    }

    void ParseSong(const std::vector<std::string> &w, int line) {
        if (songLine) {
            diag.Error(file, line, "the song is already given on line " + std::to_string(songLine));
            return;
        }
        // Set before the entries are checked, so a faulty song line still counts as given and
        // Parse does not also report it missing.
        songLine = line;
        bool marked = false;
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "|") {
                if (marked) diag.Error(file, line, "the song has more than one loop mark '|'");
                marked = true;
                // The number of patterns so far is the index of the next one: in 'intro | verse
                // verse' the mark gives 1, the first verse.
                loopEntry = int(song.size());
                continue;
            }
            int p = FindPattern(w[i]);
            if (p < 0)
                diag.Error(file, line, "unknown pattern '" + w[i] + "'");
            else
                song.push_back(p);
        }
        if (song.empty())
            diag.Error(file, line, "the song lists no patterns");
        else if (marked && loopEntry >= int(song.size()))
            diag.Error(file, line, "the loop mark '|' has no pattern after it");
    }

    // Goes on after errors in order to report as many as it can; the caller decides by the error
    // count.
    void Parse(std::string_view text) {
        int line = 0;
        size_t start = 0;
        while (start <= text.size()) {
            size_t stop = text.find('\n', start);
            if (stop == std::string_view::npos) stop = text.size();
            std::string_view raw = text.substr(start, stop - start);
            ++line;
            std::vector<std::string> w = Words(WithoutComment(raw));
            if (!w.empty()) {
                const std::string d = w[0];
                double v = 0;
                if (d == "tempo" || d == "steps" || d == "volume" || d == "loop") {
                    if (w.size() != 2)
                        diag.Error(file, line, d + " takes one value");
                    else if (d == "tempo") {
                        if (Number(w[1], line, d, 20, 1000, v)) tempo = v;
                    } else if (d == "steps") {
                        if (Number(w[1], line, d, 1, 48, v)) {
                            // Number accepts fractions such as 2.5, but steps is stored as an int
                            // and would lose them silently.
                            if (v != std::floor(v))
                                diag.Error(file, line, "steps must be a whole number");
                            else
                                steps = int(v);
                        }
                    } else if (d == "volume") {
                        if (Number(w[1], line, d, 0, 1, v)) volume = v;
                    } else {
                        std::string lv = Lower(w[1]);
                        if (lv == "on" || lv == "yes")
                            loops = true;
                        else if (lv == "off" || lv == "no")
                            loops = false;
                        else
                            diag.Error(file, line, "loop must be on or off, not '" + w[1] + "'");
                    }
                    // One tempo and one step count hold for the whole song, so a later line would
                    // also change the timing of the patterns above it. The line is refused rather
                    // than applied from there on.
                    if (!patterns.empty() && d != "loop" && d != "volume")
                        diag.Error(file, line, d + " must come before the first pattern");
                } else if (d == "instrument") {
                    // An instrument line closes the current pattern; tracks after it need a new
                    // pattern line.
                    open = nullptr;
                    ParseInstrument(w, line);
                } else if (d == "pattern") {
                    if (w.size() != 2)
                        diag.Error(file, line, "pattern takes one name");
                    else if (FindPattern(w[1]) >= 0)
                        diag.Error(file, line, "pattern '" + w[1] + "' is defined twice");
                    else {
                        patterns.push_back({w[1], line, 0, {}});
                        open = &patterns.back();
                    }
                } else if (d == "song") {
                    open = nullptr;
                    ParseSong(w, line);
                } else {
                    ParseTrack(w, line);
                }
            }
            if (stop == text.size()) break;
            start = stop + 1;
        }
        // A pattern of rests alone has a length and passes. Length 0 means that no track was
        // accepted.
        for (const Pattern &p : patterns)
            if (p.length == 0) diag.Error(file, p.line, "pattern '" + p.name + "' has no tracks");
        if (!songLine)
            diag.Error(file, 0, "no song line: list the patterns in order, e.g. 'song intro | verse'");
    }
};

// Smooths the jump of a wave over one sample on each side to reduce aliasing. t is the phase, 0 to
// 1, with the jump at 0, and dt is the phase step per sample. The value rises from 0 to 1 just
// before the jump and runs from -1 back to 0 after it: half a step before gives 0.25, half a step
// after gives -0.25. The two ranges stay apart as long as dt is at most 0.5.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Random {
    uint32_t state;
    // A state of 0 would stay 0 through every shift and xor; the added 1 keeps seed 0 from ending
    // there. Seeds that follow each other start far apart through the multiplication.
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to -1 to 1: the largest, 4294967295, gives 2 - 1 = 1.
        return float(double(state) / 2147483647.5 - 1.0);
    }
};

// One note into the stereo mix, from its start frame; gate is the number of frames it is held.
void RenderNote(const Instrument &ins, double midi, size_t startFrame, size_t gate, size_t limit,
                uint32_t seed, std::vector<double> &mix) {
    const double rate = kEngineSampleRate;
    const size_t releaseFrames = size_t(ins.release * rate);
    // The release comes on top of the held time, so a note runs on into the steps after it until
    // limit cuts it off.
    const size_t total = gate + releaseFrames;
    // Panning only lowers the far side: -0.3 gives left 1.0 and right 0.7, and the centre leaves
    // both at 1.0.
    const double left = std::min(1.0, 1.0 - ins.pan), right = std::min(1.0, 1.0 + ins.pan);
    Random random(seed);
    float noise[32];
    for (float &n : noise) n = random.Next();
    double phase = 0.0;
    double level = 0.0;
    double releaseFrom = 0.0;
    for (size_t i = 0; i < total && startFrame + i < limit; ++i) {
        double t = double(i) / rate;
        // the envelope: up, down to the sustain level while held, then released from where it is
        if (i < gate) {
            // The strict comparisons also cover times of 0: an attack or decay of 0 is skipped, so
            // nothing is divided by it. With attack 0.01, decay 0.1 and sustain 0.6, the level at
            // 0.06 s is 1 - 0.4 * 0.05 / 0.1 = 0.8.
            if (t < ins.attack)
                level = t / ins.attack;
            else if (t < ins.attack + ins.decay)
                level = 1.0 - (1.0 - ins.sustain) * (t - ins.attack) / ins.decay;
            else
                level = ins.sustain;
        } else {
            // Taken from the level actually reached, so a note let go during its attack fades from
            // there and does not jump to the sustain level first.
            if (i == gate) releaseFrom = level;
            level = releaseFrames ? releaseFrom * (1.0 - double(i - gate) / double(releaseFrames)) : 0.0;
        }
        double semis = midi + ins.transpose + ins.vibrato * std::sin(2 * M_PI * ins.vibratoRate * t);
        // The slide is exponential: a slide of 1 doubles the frequency after one second, -1 halves
        // it. The cap stays below half the sample rate, where a pitch would fold back, and keeps
        // dt under 0.5 for PolyBlep.
        double f = std::min(20000.0, NoteFrequency(semis) * std::exp2(ins.slide * t));
        double dt = f / rate;
        double previous = phase;
        // The phase is summed up step by step and not computed from f * t, so vibrato and slide
        // bend the pitch without a jump in the wave.
        phase += dt;
        if (phase >= 1.0) phase -= std::floor(phase);
        double v = 0.0;
        switch (ins.wave) {
            case Wave::Square: {
                v = phase < ins.duty ? 1.0 : -1.0;
                // The wave jumps up where the phase wraps, so the correction is added there; the
                // drop at duty takes the same correction with the opposite sign.
                v += PolyBlep(phase, dt);
                double down = phase - ins.duty;
                // Shifts the phase so that the drop lies at 0, as PolyBlep expects: with duty
                // 0.25, phase 0.2 becomes 0.95, shortly before the drop.
                if (down < 0) down += 1.0;
                v -= PolyBlep(down, dt);
                break;
            }
            case Wave::Saw: v = 1.0 - 2.0 * phase + PolyBlep(phase, dt); break;
            case Wave::Triangle: v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
            case Wave::Sine: v = std::sin(2 * M_PI * phase); break;
            case Wave::Noise:
                // A smaller phase than before means that a cycle has ended. Each cycle plays 32
                // random values and then draws new ones, so the note's pitch decides how bright
                // the noise is.
                if (phase < previous)
                    for (float &n : noise) n = random.Next();
                v = noise[std::min(31, int(phase * 32))];
                break;
        }
        v *= level * ins.volume;
        // Adds to what other notes left there, without a limit; RenderSong clamps the sum. Left
        // and right samples alternate.
        mix[2 * (startFrame + i)] += v * left;
        mix[2 * (startFrame + i) + 1] += v * right;
    }
}

} // namespace

std::optional<RenderedSong> RenderSong(std::string_view text, const std::string &file, Diagnostics &diag) {
    // Compared with the count after parsing, so errors the caller had collected earlier do not
    // make this song fail.
    int errorsBefore = diag.ErrorCount();
    Parser parser{file, diag};
    parser.Parse(text);
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;

    // At 120 beats per minute and 4 steps per beat this is 44100 * 60 / 480 = 5512.5 frames, so it
    // need not be whole.
    const double framesPerStep = kEngineSampleRate * 60.0 / (parser.tempo * parser.steps);
    // Rounds the position from the song's start and not each step's length, so errors do not add
    // up: step 1 is at 5513 and step 2 at 11025, where two rounded steps would give 11026.
    auto frameOf = [&](long step) { return size_t(std::llround(double(step) * framesPerStep)); };

    long totalSteps = 0;
    long loopStep = 0;
    for (size_t i = 0; i < parser.song.size(); ++i) {
        // The steps before the entry are its start. After an intro of 16 steps at the default
        // tempo the loop goes back to frame 88200.
        if (int(i) == parser.loopEntry) loopStep = totalSteps;
        totalSteps += parser.patterns[size_t(parser.song[i])].length;
    }
    const size_t songFrames = frameOf(totalSteps);
    // Taken over all defined instruments, whether or not they play at the end, so the tail is long
    // enough for any last note.
    double longestRelease = 0;
    for (const Instrument &ins : parser.instruments) longestRelease = std::max(longestRelease, ins.release);
    // A looping song ends exactly where it loops; one that ends lets its last notes ring out.
    const size_t frames =
        parser.loops ? songFrames : songFrames + size_t(std::ceil(longestRelease * kEngineSampleRate));

    std::vector<double> mix(frames * 2, 0.0);
    long offset = 0;
    // Starts at 1 in each render and grows by one per note: noise notes differ from one another,
    // yet the same text gives the same samples each time.
    uint32_t seed = 1;
    for (int index : parser.song) {
        const Pattern &p = parser.patterns[size_t(index)];
        for (const Note &n : p.notes) {
            size_t start = frameOf(offset + n.start);
            // The difference of two rounded positions, so a note ends on the very frame where one
            // on the next step starts, without a gap or an overlap.
            size_t gate = frameOf(offset + n.end) - start;
            RenderNote(parser.instruments[size_t(n.instrument)], n.midi, start, gate, frames, seed++, mix);
        }
        offset += p.length;
    }

    RenderedSong out;
    out.loops = parser.loops;
    out.loopFrame = parser.loops ? uint32_t(frameOf(loopStep)) : 0;
    out.audio.sampleRate = kEngineSampleRate;
    out.audio.channels = 2;
    out.audio.samples.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        double v = mix[i] * parser.volume;
        // Counts samples and not frames, so a frame too loud on both sides counts twice. This
        // matches the total the callers put in their warning, which is also in samples.
        if (v > 1.0 || v < -1.0) ++out.clipped;
        out.audio.samples[i] = float(std::clamp(v, -1.0, 1.0));
    }
    return out;
}

} // namespace quill::audio
