// Music for the engine: 44.1 kHz stereo PCM encoded as Ogg Vorbis through libvorbisenc.
#pragma once

#include "tools/quill/common/wav.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::audio {

struct VorbisOptions {
    float quality = 0.4f;         // libvorbisenc's variable bit-rate quality, -0.1..1
    uint32_t serial = 0x51554C4C; // of the logical stream; fixed so the same input gives the same file
    std::vector<std::pair<std::string, std::string>> comments; // e.g. LOOPSTART = frame
};

// The audio must be stereo at 44.1 kHz. Returns the whole Ogg file, or nothing with the encoder's
// complaint in error.
std::optional<std::vector<uint8_t>> EncodeVorbis(const PcmAudio &stereo, const VorbisOptions &options,
                                                 std::string &error);

} // namespace quill::audio
