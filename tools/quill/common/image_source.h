// Pictures as makers draw them: PNG (and the other formats the image library reads) and the
// plain-text pixel art format, where each character is a pixel named in a legend; plus the mapping of
// their colours onto a palette, exactly or by giving each new colour the next free index.
//
// Pixel art text:
//     // a comment line
//     legend:
//     . transparent
//     R #d82800
//     5 = 5            (a palette index, used as it is)
//     pixels:
//     .RR.
//     R55R
// Every row has the same width; a character not in the legend is an error at its line.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/palette_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    int16_t index = -1; // a palette index fixed by the pixel art legend, else -1
    bool operator==(const Pixel &) const = default;
};

struct SourceImage {
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels; // row by row from the top
    std::vector<int> rowLines; // source line of every row (pixel art text); empty for pictures

    const Pixel &At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // "file:line" of a pixel for messages: the row's line for text, else the file with "(x, y)".
    int LineOf(int y) const { return rowLines.empty() ? 0 : rowLines[size_t(y)]; }
};

// Pixel art text when the name ends in ".pix" or ".txt", else a picture through the image library.
std::optional<SourceImage> LoadSourceImage(const std::string &path, Diagnostics &diag);
std::optional<SourceImage> ParsePixelArt(const std::string &path, const std::string &text, Diagnostics &diag);

// The w x h part at (x, y); the part must lie inside the picture.
SourceImage CropImage(const SourceImage &image, int x, int y, int w, int h);

// Transparent: alpha 0, or a fixed index of 0. Half-transparent pixels have no palette index.
inline bool IsTransparent(const Pixel &p) {
    return p.index == 0 || (p.index < 0 && p.a == 0);
}

// How colours find their palette index. With exact set, every opaque colour must equal an entry
// that is known, searched in the ranges in order (the first match wins). Otherwise every new colour
// takes the next index of [autoFirst, autoLast] that is not known yet, and becomes known.
// Transparent pixels are index 0 either way.
struct PaletteChoice {
    std::array<std::optional<Rgb>, 256> entries;
    bool exact = false;
    std::vector<std::pair<int, int>> search{{1, 255}}; // inclusive ranges
    int autoFirst = 1;
    int autoLast = 255;
    std::array<bool, 256> reserved{}; // indices named directly by pixel art; never given to a colour
    // What was reported already, so many pictures mapped with one choice (the tiles of a stage) do
    // not repeat themselves.
    std::vector<uint32_t> reportedMissing;
    bool reportedFull = false;

    // Loads colours at start (the command lines' FILE@START); makes the choice exact.
    void Set(int start, const std::vector<Rgb> &colours);
    std::array<Rgb, 256> Table() const; // unknown entries are black
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Maps every pixel; a colour without an index is reported once, at its first pixel (at most eight
// colours are listed over all pictures mapped with the choice), and gives nullopt.
std::optional<IndexedImage> MapToPalette(const SourceImage &image, PaletteChoice &choice, Diagnostics &diag);

} // namespace quill
