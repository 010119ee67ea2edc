// Note names and their frequencies.
#include "tools/quill/audio/notes.h"

#include <cmath>

namespace quill::audio {

// Turns a note name into its MIDI number from letter, accidental and octave, and a MIDI number
// into its frequency.
int ParseNoteName(std::string_view text) {
    if (text.size() < 2) return -1;
    static const int semitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    char letter = text[0];
    if (letter >= 'a' && letter <= 'g') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'G') return -1;
    int note = semitone[letter - 'A'];
    size_t at = 1;
    if (text[at] == '#') {
        ++note;
        ++at;
    } else if (text[at] == 'b') {
        --note;
        ++at;
    }
    if (at >= text.size()) return -1;
    bool negative = text[at] == '-';
    if (negative) ++at;
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '9') return -1;
    int octave = (text[at] - '0') * (negative ? -1 : 1);
    if (negative && octave != -1) return -1;
    // C4 is (4 + 1) * 12 + 0 = 60. An accidental may cross the octave: B#4 gives 72, the same as
    // C5, while Cb-1 gives -1 and is refused.
    int midi = (octave + 1) * 12 + note;
    return midi >= 0 && midi <= 127 ? midi : -1;
}

double NoteFrequency(double midiNumber) {
    return 440.0 * std::pow(2.0, (midiNumber - 69.0) / 12.0);
}

} // namespace quill::audio
