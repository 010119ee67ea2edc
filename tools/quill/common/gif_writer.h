// 8-bit GIF writing as the engine's loaders read it: one image the size of the logical screen, a
// global colour table of exactly 256 entries, no local table, standard LZW image data. The stage tile
// sheet must have nothing between the colour table and the image; sprite sheets may carry a graphic
// control block that marks index 0 transparent for other programs.
#pragma once

#include "tools/quill/common/palette_source.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quill {

struct GifWriteOptions {
    bool transparentZero = false; // a graphic control block naming index 0 transparent
};

// pixels: width x height indices, row by row from the top. Width and height are 1-65535.
std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint8_t> &pixels,
                               const std::array<Rgb, 256> &palette, const GifWriteOptions &options = {});

// The image data alone: the minimum code size byte, the sub-blocks and the terminating empty block.
std::vector<uint8_t> EncodeGifImageData(const std::vector<uint8_t> &indices, int minCodeSize);

} // namespace quill
