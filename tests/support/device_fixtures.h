// Fixtures for the render device tests: one headless GL ES 1.1 context per test program, the display
// set-up the screen-dimension entry would make, read-back of the surface, and PNG files built in code.
#pragma once

#include <cstdint>
#include <vector>

namespace devicefix {

// Size of the test surface: 4:3, so the software frame is 320 x 240 and one surface pixel covers
// 5 x 5 frame pixels.
constexpr int SURFACE_WIDTH = 64;
constexpr int SURFACE_HEIGHT = 48;

// Creates the context on first use and makes it current; false when this machine has no EGL.
bool EnsureGlContext();

// Fills the display record with a surface size and runs InitRenderDevice, then fills the frame quad
// and the frame texture factors as the screen-dimension entry does.
void InitDevice(int32_t displayWidth, int32_t displayHeight);

// The frame quad of the current render width (SCREEN_XSIZE) and view size.
void FillFrameQuad();

// The whole surface as RGBA, top row first.
std::vector<uint8_t> ReadSurface();

struct Rgba {
    int r, g, b, a;
};
Rgba PixelAt(const std::vector<uint8_t> &surface, int x, int y);

// A PNG file of width x height RGBA pixels, rows from the top.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t> &rgba);

} // namespace devicefix
