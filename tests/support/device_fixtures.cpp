// Headless GL context, display set-up, read-back and PNG encoding for the render device tests.
#include "tests/support/device_fixtures.h"

#include "engine/core/core.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "host/common/egl_context.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace devicefix {

namespace {
EglContext context;
// Kept apart from contextMade so that a failed creation is remembered too: a machine without EGL
// is asked once per program, and later calls return false at once.
bool contextTried = false;
bool contextMade = false;
} // namespace

bool EnsureGlContext() {
    if (!contextTried) {
        contextTried = true;
        contextMade = CreateEglContext(&context, SURFACE_WIDTH, SURFACE_HEIGHT);
    }
    // Made current again on each call, not just after creation. The && keeps a context that was
    // never made from being passed on.
    return contextMade && MakeEglContextCurrent(&context);
}

void FillFrameQuad() {
    const float xc = SCREEN_XCENTER_F, yc = SCREEN_YCENTER_F;
    // Right edge of the frame inside a 512-texel-wide texture, pulled in slightly: a width of 320
    // gives 0.625 - 0.001 = 0.624. The 0.9365 below is 240 / 256 less the same 0.001.
    const float umax = float(SCREEN_XSIZE) / 512.0f - 0.001f;
    const float corners[4][4] = {
        {-xc, yc, 0, 0}, {xc, yc, umax, 0}, {-xc, -yc, 0, 0.9365f}, {xc, -yc, umax, 0.9365f}};
    for (int i = 0; i < 4; ++i) {
        quillVertexList[i] = DrawVertex{};
        quillVertexList[i].x = corners[i][0];
        quillVertexList[i].y = corners[i][1];
        quillVertexList[i].z = 160.0f;
        quillVertexList[i].u = corners[i][2];
        quillVertexList[i].v = corners[i][3];
    }
    textureList[0].widthFactor = 1.0f / 512.0f;
    textureList[0].heightFactor = 1.0f / 256.0f;
}

void InitDevice(int32_t displayWidth, int32_t displayHeight) {
    displaySettings.width = displayWidth;
    displaySettings.height = displayHeight;
    displaySettings.maxWidth = 424;
    // The quad is built after this call, so its corners come from the screen size in force once
    // the device is set up.
    InitRenderDevice();
    FillFrameQuad();
}

std::vector<uint8_t> ReadSurface() {
    std::vector<uint8_t> pixels(size_t(SURFACE_WIDTH) * SURFACE_HEIGHT * 4);
    ReadEglPixels(&context, pixels.data());
    return pixels;
}

Rgba PixelAt(const std::vector<uint8_t> &surface, int x, int y) {
    // Four bytes per pixel, rows from the top: x = 2, y = 1 starts at byte (64 + 2) * 4 = 264. The
    // caller keeps x and y inside the surface.
    const uint8_t *p = &surface[(size_t(y) * SURFACE_WIDTH + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t> &rgba) {
    std::vector<uint8_t> out;
    // Has no capture so that it converts to the plain function pointer stb takes; the output
    // vector travels through the user pointer instead.
    auto append = [](void *user, void *data, int size) {
        auto *bytes = static_cast<std::vector<uint8_t> *>(user);
        bytes->insert(bytes->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    };
    stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

} // namespace devicefix
