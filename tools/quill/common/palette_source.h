// Colours and palettes as makers write them: "#rrggbb" texts or [r, g, b] lists in JSON, and palette
// files of the usual kinds (GIMP .gpl, JASC .pal, one hex colour per line, a JSON list, the colour
// table of a GIF, the pixels of a PNG swatch, raw 3-byte entries). The engine's own palette file is
// the raw form.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/json_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};

std::string ColourText(Rgb colour); // "#rrggbb"

// "#rrggbb"; nullopt for anything else.
std::optional<Rgb> ParseColour(std::string_view text);

// A colour in JSON: "#rrggbb" or [r, g, b]; reported when malformed.
std::optional<Rgb> ColourFromJson(const JsonNode &node, Diagnostics &diag, std::string_view what);

// Reads a palette file, chosen by its contents and extension (see the top of this file). For a PNG,
// cell is the size of one swatch: the top-left pixel of every cell, row by row, is one entry.
std::optional<std::vector<Rgb>> ReadPaletteFile(const std::string &path, Diagnostics &diag, int cell = 1);

// A palette given in a JSON source: a list of colours, or the name of a palette file relative to
// baseDir (added to inputs when given). At most maxEntries entries.
std::optional<std::vector<Rgb>> PaletteFromJson(const JsonNode &node, const std::string &baseDir,
                                                size_t maxEntries, Diagnostics &diag,
                                                std::vector<std::string> *inputs, std::string_view what);

// The engine's palette file: entry n at byte 3n, red, green, blue.
std::vector<uint8_t> RawPaletteBytes(const std::vector<Rgb> &colours);

// path resolved against the folder of the file that names it (absolute paths stay as they are).
std::string ResolvePath(const std::string &baseDir, const std::string &path);
std::string FolderOf(const std::string &file);

} // namespace quill
