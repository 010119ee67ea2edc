// The host's drawing over the game: rectangles and built-in text in drawable pixels (origin top-left),
// and a still copy of the game's picture for while the game is paused. Everything it changes in the GL
// state is put back, so the engine's next frame finds what it left.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/desktop/display_layout.h"

struct OverlayColor {
    uint8_t r, g, b, a;
};

struct Overlay {
    unsigned fontTexture = 0;
    unsigned stillTexture = 0;
    int stillWidth = 0; // the picture's size inside the texture
    int stillHeight = 0;
    int stillTextureWidth = 0;
    int stillTextureHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    std::vector<float> positions; // reused between draws
    std::vector<float> coords;
    std::vector<uint8_t> colors;
};

// Makes the font texture in the current context; false when GL refuses.
bool OverlayInit(Overlay *overlay);
// Deletes the textures (the context must be current).
void OverlayRelease(Overlay *overlay);
// Forgets the texture names after their context was destroyed.
void OverlayForget(Overlay *overlay);

// Copies what the game just drew (its viewport) into the still picture; false when it cannot be kept.
bool OverlayKeepStill(Overlay *overlay, const GameLayout &layout, int drawableHeight);

// Drawing, between Begin and End. End puts back the game's viewport and the GL state.
void OverlayBegin(Overlay *overlay, int drawableWidth, int drawableHeight);
void OverlayRect(Overlay *overlay, float x, float y, float width, float height, OverlayColor color);
// Text at a pixel scale (each font pixel is scale x scale), with a dark shadow for any background.
void OverlayText(Overlay *overlay, float x, float y, int scale, const std::string &fontText,
                 OverlayColor color);
// The still picture where the game was, darkened by shade (0 = as it was, 255 = black).
void OverlayStill(Overlay *overlay, const GameLayout &layout, uint8_t shade);
void OverlayEnd(Overlay *overlay, const GameLayout &layout);

// Width in pixels of a line of font text at a scale.
int OverlayTextWidth(const std::string &fontText, int scale);
constexpr int OVERLAY_ADVANCE = 6;      // font pixels from one character to the next
constexpr int OVERLAY_LINE_HEIGHT = 10; // font pixels from one line to the next
