// Where the game sits in the window. The game draws a frame 240 lines high and 320 to 424 pixels wide
// (a multiple of 16: the engine derives it from the surface's shape). Integer scaling gives the game a
// surface of exactly k frame pixels per game pixel in both directions and centres it with black bars;
// smooth scaling fills as much of the window as the game's shapes allow. Sizes are drawable pixels.
#pragma once

#include "host/common/host_options.h"

constexpr int FRAME_LINES = 240;
constexpr int FRAME_MIN_WIDTH = 320; // 4:3
constexpr int FRAME_MAX_WIDTH = 424; // the widest frame the engine draws

struct GameLayout {
    int surfaceWidth = 0; // what the engine is told the screen is
    int surfaceHeight = 0;
    int x = 0; // top-left corner of the surface in the drawable, from the top
    int y = 0;
    int scale = 0; // drawable pixels per game pixel, 0 when not a whole number
};

GameLayout LayoutGame(int drawableWidth, int drawableHeight, Scaling scaling);

// The viewport's lower edge as OpenGL counts it (from the bottom of the drawable).
inline int ViewportBottom(const GameLayout &layout, int drawableHeight) {
    return drawableHeight - layout.y - layout.surfaceHeight;
}

// The largest whole scale whose widest frame fits the usable desktop area, leaving room for the
// window's title bar; at least 1.
int AutoWindowScale(int usableWidth, int usableHeight);

// A drawable point as surface pixels. False when it lies outside the surface (a press there is no touch);
// the point is clamped to the surface either way, for a finger that slides out.
bool DrawableToSurface(const GameLayout &layout, float x, float y, float *surfaceX, float *surfaceY);
