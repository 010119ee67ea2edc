// `quill font` as a library: a TrueType font and a character set baked into one glyph page (a PNG,
// white with the coverage in alpha) and the BMFont text descriptor the engine's font loader reads,
// one line per glyph with single line-feed line ends. With the half scale, the same descriptor also
// serves a page at half the resolution (the engine's "@1x" pictures are drawn with the coordinates
// of the full-size page).
//
// The engine samples its textures bilinearly and without smaller copies, so a page drawn several
// times smaller than its pixels shows the coverage at single points about that many pixels apart: a
// stroke thinner than the step can fall between two samples and vanish from the line it stands in.
// The prefilter bakes every glyph already averaged over a square of that many pixels (each glyph
// grows by prefilter - 1 pixels and keeps its centre), as a smaller copy of the page would hold it.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::font {

// The engine's glyph table: codes 0 and 1 are taken, so one font slot holds this many glyphs (over
// all descriptors loaded into it).
inline constexpr size_t kMaxGlyphs = 4094;
inline constexpr int kMaxPageSide = 2048;
inline constexpr int kMaxPrefilter = 8;

struct FontOptions {
    double size = 32.0;        // pixels from the highest ascender to the lowest descender
    std::u32string characters; // the set to bake; duplicates are ignored
    std::string pageFile;      // the picture named on the descriptor's page line
    int spacing = 2;           // empty pixels between glyphs (at least 4 with the half page)
    int maxPage = 1024;        // the page may grow to maxPage x maxPage
    bool fullPage = true;      // make the full-size page
    bool halfPage = false;     // make the half-size page
    int faceIndex = 0;         // of a font collection
    bool skipMissing = false;  // characters the font lacks: warn and leave out, instead of an error
    int prefilter = 1;         // average each glyph over prefilter x prefilter pixels (1: as drawn)
};

struct BakedFont {
    std::string descriptor;
    std::vector<uint8_t> fullPng;      // empty unless fullPage
    std::vector<uint8_t> halfPng;      // empty unless halfPage
    int pageWidth = 0, pageHeight = 0; // of the full-size page
    size_t glyphCount = 0;
    int lineHeight = 0, base = 0;
};

// A glyph's rectangle on the page: its size in, its top-left corner out.
struct PagePlace {
    int width = 0, height = 0;
    int x = 0, y = 0;
};

// Shelf packing in the given order (the baker gives the tallest first) with spacing empty pixels
// around every rectangle; even places every one at even coordinates, as a half-size page needs.
// Empty rectangles take 0,0. False when they do not all fit width x height.
bool PackShelves(std::vector<PagePlace *> &order, int width, int height, int spacing, bool even);

// Reports an unreadable font, characters it lacks, too many glyphs and glyphs that do not fit
// the largest page, as "fontName: message".
std::optional<BakedFont> BakeFont(const std::vector<uint8_t> &fontFile, const std::string &fontName,
                                  const FontOptions &options, Diagnostics &diag);

// A character set written as ranges: "32-126,0xA0-0xFF,0x3042" (decimal or 0x hex, single code
// points or a-b ranges, separated by commas or spaces). False, with the fault in error, on bad text.
bool ParseCharacterRanges(std::string_view text, std::u32string &out, std::string &error);

// Every character of a UTF-8 text, except line ends and other control characters.
bool CharactersOfText(std::string_view utf8, std::u32string &out, std::string &error);

} // namespace quill::font
