// `quill gfx` as a library: pictures to the engine's sprite sheet files (8-bit GIF, BMP, the 16-bit
// PVR layout), tile pictures to the stage tile sheet 16x16Tiles.gif, and palette files to the raw
// palette form. Pixel index 0 is transparent everywhere.
//
// Colours find their indices through a PaletteChoice (tools/quill/common/image_source.h): with a
// palette given, exactly; without one, each new colour takes the next free index (sprite sheets from
// 1, tile sheets from 128, the half of the palette the tile sheet brings).
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/image_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::gfx {

enum { TILE_SIZE = 16, TILE_PIXELS = 256, TILE_LIMIT = 1024, TILE_SHEET_PALETTE_FIRST = 128 };

enum class SheetFormat { gif, bmp, pvr };

// By the file name's extension (.gif, .bmp, .pvr); nullopt for any other.
std::optional<SheetFormat> SheetFormatFor(const std::string &path);

// A PaletteChoice searching the way sprite sheets (indices 1-255) or tile sheets (128-255, then the
// stage's 96-127, then the game's 1-95) find colours.
PaletteChoice SpritePaletteChoice();
PaletteChoice TilePaletteChoice();

// A sprite sheet file from a picture. BMP rows are a multiple of 4 pixels, so a narrower picture is
// widened with transparent columns (with a warning). The 16-bit layout stores colours, not indices:
// red 15-11, green 10-6, blue 5-1, bit 0 opaque; transparent pixels are 0.
std::optional<std::vector<uint8_t>> BuildSpriteSheet(const SourceImage &image, SheetFormat format,
                                                     PaletteChoice &palette, Diagnostics &diag);

// The raw forms, for callers that have indices already.
std::vector<uint8_t> EncodeBmp(const IndexedImage &image, const std::array<Rgb, 256> &palette);
std::vector<uint8_t> EncodePvr(int width, int height, const std::vector<uint16_t> &colours);

using Tile = std::array<uint8_t, TILE_PIXELS>; // 16 rows of 16 indices

// Cuts pictures (sides multiples of 16) into tiles, row by row, picture after picture, and maps them;
// with blankFirst an empty tile 0 comes first. The first pixel of tile 0 must be transparent: the
// engine makes every pixel of that tile sheet index transparent.
std::optional<std::vector<Tile>> TilesFromPictures(const std::vector<SourceImage> &pictures, bool blankFirst,
                                                   PaletteChoice &palette, Diagnostics &diag);

// 16x16Tiles.gif: one tile wide, one tile per 16 lines; entries 128-255 of the table are the colours
// the stage gets from it. At most 1024 tiles.
std::vector<uint8_t> EncodeTileSheet(const std::vector<Tile> &tiles, const std::array<Rgb, 256> &palette);

} // namespace quill::gfx
