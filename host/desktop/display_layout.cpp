// Integer and smooth scaling rectangles, and window points to surface points.
#include "host/desktop/display_layout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int TITLE_BAR_ALLOWANCE = 64;

GameLayout Centre(int drawableWidth, int drawableHeight, int width, int height, int scale) {
    GameLayout layout;
    layout.surfaceWidth = width;
    layout.surfaceHeight = height;
    layout.x = (drawableWidth - width) / 2;
    layout.y = (drawableHeight - height) / 2;
    layout.scale = scale;
    return layout;
}

GameLayout SmoothLayout(int drawableWidth, int drawableHeight) {
    // Shapes outside 4:3 .. 424:240 would show the game stretched or cut, so they get bars.
    double aspect = double(drawableWidth) / double(drawableHeight);
    aspect = std::clamp(aspect, double(FRAME_MIN_WIDTH) / FRAME_LINES, double(FRAME_MAX_WIDTH) / FRAME_LINES);
    int width = drawableWidth, height = drawableHeight;
    if (double(drawableWidth) / drawableHeight > aspect)
        width = std::max(1, int(std::lround(height * aspect)));
    else
        height = std::max(1, int(std::lround(width / aspect)));
    return Centre(drawableWidth, drawableHeight, width, height, 0);
}

} // namespace

GameLayout LayoutGame(int drawableWidth, int drawableHeight, Scaling scaling) {
    drawableWidth = std::max(drawableWidth, 1);
    drawableHeight = std::max(drawableHeight, 1);
    if (scaling != Scaling::Smooth) {
        // The tallest whole scale first; a narrower scale is tried when the window is too narrow for
        // even a 4:3 frame at that height.
        for (int scale = drawableHeight / FRAME_LINES; scale >= 1; --scale) {
            // the widest frame is 424, not a multiple of 16; narrower ones are
            int room = drawableWidth / scale;
            int width = room >= FRAME_MAX_WIDTH ? FRAME_MAX_WIDTH : room / 16 * 16;
            if (width >= FRAME_MIN_WIDTH)
                return Centre(drawableWidth, drawableHeight, width * scale, FRAME_LINES * scale, scale);
        }
    }
    // smooth, or a window smaller than one frame
    return SmoothLayout(drawableWidth, drawableHeight);
}

int AutoWindowScale(int usableWidth, int usableHeight) {
    int scale = std::min(usableWidth / FRAME_MAX_WIDTH, (usableHeight - TITLE_BAR_ALLOWANCE) / FRAME_LINES);
    return std::max(scale, 1);
}

bool DrawableToSurface(const GameLayout &layout, float x, float y, float *surfaceX, float *surfaceY) {
    float sx = x - float(layout.x), sy = y - float(layout.y);
    bool inside =
        sx >= 0.0f && sy >= 0.0f && sx < float(layout.surfaceWidth) && sy < float(layout.surfaceHeight);
    if (!inside) {
        sx = std::clamp(sx, 0.0f, float(layout.surfaceWidth - 1));
        sy = std::clamp(sy, 0.0f, float(layout.surfaceHeight - 1));
    }
    *surfaceX = sx;
    *surfaceY = sy;
    return inside;
}
