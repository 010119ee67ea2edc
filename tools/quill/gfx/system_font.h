// The built-in system font: the 8 x 8 font sheet (Data/Game/SystemText.gif) that the engine's
// developer menu and error screen draw with, so a game need not draw one of its own.
//
// The sheet is 128 x 256 pixels. Character code c is at (8 * (c % 16), 8 * (c / 16)) in the ink
// colour; the highlighted copy of every character lies 128 rows lower in the highlight colour.
// Lower-case letters repeat the capitals. The three 16 x 16 touch icons of the menu (up, down,
// select) lie at (78, 240), (95, 240) and (112, 240). Pixels are palette indices: the developer
// menu makes index 255 white.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/image_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::gfx {

inline constexpr int kSystemFontWidth = 128, kSystemFontHeight = 256;
inline constexpr int kSystemFontInk = 255;     // the index the developer menu makes white
inline constexpr int kSystemFontHighlight = 6; // the highlighted characters' index by default

// The sheet as a picture of palette indices (transparent: index 0).
SourceImage SystemFontImage(int highlight = kSystemFontHighlight);

// The sheet as pixel art text, a starting point for a font of the game's own.
std::string SystemFontPixelArt(int highlight = kSystemFontHighlight);

// The sheet as the engine loads it (a GIF); nullopt only when the encoder reports a problem.
std::optional<std::vector<uint8_t>> BuildSystemFontSheet(int highlight, Diagnostics &diag);

} // namespace quill::gfx
