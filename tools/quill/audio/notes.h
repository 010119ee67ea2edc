// Note names for the audio sources: "A4" is 440 Hz, "C#5" and "Db5" are the same key, octaves
// change at C as on a piano keyboard (C4 is middle C).
#pragma once

#include <string_view>

namespace quill::audio {

// The MIDI number of a note name (C4 = 60), or -1 when the text is no note name. Octaves -1 to 9.
int ParseNoteName(std::string_view text);

// Equal temperament with A4 = 440 Hz; fractional numbers are fine (vibrato, slides).
double NoteFrequency(double midiNumber);

} // namespace quill::audio
