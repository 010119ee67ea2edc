// `quill audio` as a library: sound effects (converted from any PCM WAVE, or synthesised from a
// parameter file) in the engine's unsigned 8-bit mono 44.1 kHz WAVE layout; music (from a WAVE or a
// step-sequencer song) as 44.1 kHz stereo Ogg Vorbis. The kind of a source is chosen by its
// extension: .wav, .sfx (synthesis parameters), .song (sequencer text).
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::audio {

struct SoundOptions {
    double gainDb = 0.0;    // added level
    bool normalize = false; // peak to full level (before the gain)
};

// The WAVE file the engine's sound-effect loader reads. Reports a source it cannot read, a sound too
// long for the engine's sample store, and (as a warning) clipping.
std::optional<std::vector<uint8_t>> MakeSoundEffect(const std::string &path,
                                                    const std::vector<uint8_t> &source,
                                                    const SoundOptions &options, Diagnostics &diag);

struct MusicOptions {
    float quality = 0.4f;              // Vorbis quality, -0.1..1
    std::optional<uint32_t> loopFrame; // overrides a song's own loop point
    double gainDb = 0.0;
};

struct Music {
    std::vector<uint8_t> ogg;
    uint32_t frames = 0;    // length in sample frames
    bool loops = false;     // a song that loops (a WAVE loops when a loop frame is given)
    uint32_t loopFrame = 0; // the loop point scripts pass when they register the track
};

// Music the engine streams. Reports an unreadable source, a loop point past the end and a file the
// engine could not hold in its 2 MiB music memory.
std::optional<Music> MakeMusic(const std::string &path, const std::vector<uint8_t> &source,
                               const MusicOptions &options, Diagnostics &diag);

// A song rendered to a 16-bit stereo WAVE, to listen to or edit further.
std::optional<std::vector<uint8_t>> MakeSongWave(const std::string &path, const std::vector<uint8_t> &source,
                                                 Diagnostics &diag, uint32_t *loopFrame = nullptr);

} // namespace quill::audio
