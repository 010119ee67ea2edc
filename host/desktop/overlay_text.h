// The host's own small text: a built-in 5 x 7 pixel font for ASCII, with accented Latin letters shown
// as their base letter and anything else as '?', and word wrapping for the text panels. The overlay
// (frame counter, notices, panels) draws with it, so it needs nothing from the game's data.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 7;
constexpr int GLYPH_LINE_HEIGHT = 9; // with the rows under the line
constexpr int GLYPH_FIRST = 32;      // space
constexpr int GLYPH_COUNT = 95;      // space to '~'

// The seven rows of a glyph, bit 4 the leftmost column.
const uint8_t *GlyphRows(char c);

// Rows a glyph is drawn below the others: letters with tails use the two rows under the line.
int GlyphDrop(char c);

// UTF-8 text as the characters the font can draw: accents dropped from Latin letters, tabs as spaces,
// carriage returns removed, everything else outside ASCII as '?'. Newlines are kept.
std::string ToFontText(std::string_view utf8);

// Lines of at most columns characters: words move whole to the next line, a word longer than a line
// is cut, newlines and empty lines are kept. The text is font text (ToFontText).
std::vector<std::string> WrapText(std::string_view text, int columns);
