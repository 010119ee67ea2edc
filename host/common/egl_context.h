// Headless OpenGL ES 1.1 context: an EGL surfaceless-platform display with a pbuffer surface, for
// the headless host and the tests that read back what the render device drew.
#pragma once

#include <stdint.h>

struct EglContext {
    void *display = nullptr; // EGLDisplay
    void *surface = nullptr; // EGLSurface
    void *context = nullptr; // EGLContext
    int32_t width = 0;
    int32_t height = 0;
};

// Creates the display, a width x height RGBA8888 pbuffer with a depth buffer and a GL ES 1.1 context,
// and makes them current on the calling thread. False (with everything released) when any step fails.
bool CreateEglContext(EglContext *egl, int32_t width, int32_t height);

// Makes the context current again on the calling thread; false when it cannot be.
bool MakeEglContextCurrent(const EglContext *egl);

// Ends a frame as a window's buffer swap would: the driver runs what was queued and frees it. A
// surface that is never presented makes a software driver keep every frame's work queued.
void PresentEglFrame(const EglContext *egl);

// Reads the whole surface as RGBA bytes, top row first (width x height x 4 bytes). Finishes pending
// drawing first.
void ReadEglPixels(const EglContext *egl, uint8_t *rgba);

// Releases the context, surface and display; safe on a record that was never created.
void DestroyEglContext(EglContext *egl);
