// The step sequencer: music written as text (tempo, instruments, patterns of note steps, the song's
// order of patterns and where it loops) rendered to 44.1 kHz stereo, so original music can be kept
// as an editable source and encoded for the engine.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/wav.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::audio {

struct RenderedSong {
    PcmAudio audio; // stereo, 44.1 kHz
    bool loops = true;
    uint32_t loopFrame = 0; // the sample frame the engine should return to (the loop point)
    size_t clipped = 0;     // samples limited to full level
};

// Parses and renders; every problem is reported as file:line.
std::optional<RenderedSong> RenderSong(std::string_view text, const std::string &file, Diagnostics &diag);

} // namespace quill::audio
