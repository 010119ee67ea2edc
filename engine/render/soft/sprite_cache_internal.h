// The sprite cache's calls inside the software renderer: the plain and mirrored blits draw through it,
// the sheet writers of surfaces.cpp keep it informed. Nothing outside engine/render/soft includes this.
#pragma once

#include <stdint.h>

// Draws a plain or mirrored blit from a converted copy of its sheet rectangle when it can, filling the
// copy on the way; returns false when the caller must draw the blit itself (nothing drawn then).
// `sheet` is the rectangle's first byte (all width x height of it inside graphicData), direction 0..3
// (1 left-right, 2 top-bottom); x, y, w, h the visible part on screen and skipX, skipY how much of the
// rectangle was cut at the left and the top.
bool DrawSpriteFromCache(int32_t surface, const uint8_t *sheet, int32_t width, int32_t height,
                         int32_t direction, int32_t x, int32_t y, int32_t w, int32_t h, int32_t skipX,
                         int32_t skipY);

// The colours of a whole sheet rectangle (as for DrawSpriteFromCache) looked up in the one bank of the n
// screen lines from firstLine on, in sheet order, a row of `width` after another; kept in the cache and
// made there if need be (eight colours read from any of them stay in memory). Null when the rectangle
// cannot be kept or the lines use more than one bank: the caller then looks its colours up itself. The
// colours of index 0 are whatever the bank holds there. Good until the next draw.
const uint16_t *SheetRectColours(int32_t surface, const uint8_t *sheet, int32_t width, int32_t height,
                                 int32_t firstLine, int32_t lines);

// A loader claimed surface `slot` but stored no pixels for it (the store was full).
void SheetPixelsLost(int32_t slot);

// Surface `slot` removed: graphicData from `position` on moved down by `size` bytes, and the surfaces
// above it with their pixels.
void SheetStoreMoved(int32_t slot, int32_t position, int32_t size);

// Every surface slot freed.
void SheetStoreCleared();
