// Headless OpenGL ES 1.1 context on the EGL surfaceless platform, with pixel read-back.
#include "host/common/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <stddef.h>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Builds an offscreen GL context in the order EGL needs: display, config, pbuffer, context, make
// current. CreateEglContext stores each handle in the record as soon as it exists, so
// DestroyEglContext can release whatever a failed step leaves behind. Presenting and reading back
// act on the context current on the calling thread, so the record passed in must be that one.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

static EGLDisplay OpenSurfacelessDisplay() {
    // The platform display is the only way to get a display without a window system; older
    // EGL libraries offer it only through the extension entry.
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) return display;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

bool CreateEglContext(EglContext *egl, int32_t width, int32_t height) {
    *egl = EglContext();
    if (width < 1 || height < 1) return false;

    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return false;
    egl->display = display;
    EGLint major = 0, minor = 0;
    // The API binding belongs to the calling thread and decides which kind of context
    // eglCreateContext makes below.
    if (!eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API)) {
        DestroyEglContext(egl);
        return false;
    }

    // The colour and depth sizes are minimums, so the config found may have more bits. The pbuffer
    // bit is needed because the surface created below is a pbuffer.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    16,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &configCount) || configCount < 1) {
        DestroyEglContext(egl);
        return false;
    }

    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        DestroyEglContext(egl);
        return false;
    }
    egl->surface = surface;

    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        DestroyEglContext(egl);
        return false;
    }
    egl->context = context;
    egl->width = width;
    egl->height = height;
    if (!MakeEglContextCurrent(egl)) {
        DestroyEglContext(egl);
        return false;
    }
    return true;
}

bool MakeEglContextCurrent(const EglContext *egl) {
    if (!egl->display || !egl->context) return false;
    return eglMakeCurrent(egl->display, egl->surface, egl->surface, egl->context) == EGL_TRUE;
}

void PresentEglFrame(const EglContext *egl) {
    // GL calls need a current context, so a record without one is left alone.
    if (!egl->context) return;
    glFinish();
}

void ReadEglPixels(const EglContext *egl, uint8_t *rgba) {
    if (!egl->context) return;
    glFinish();
    // The row arithmetic below counts on rows that follow each other without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, egl->width, egl->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);

    // GL returns the bottom row first; swap rows so callers see the picture as it is shown.
    const size_t rowBytes = (size_t)egl->width * 4;
    // Swaps in place from both ends towards the middle. With 5 rows it exchanges 0 with 4 and 1
    // with 3, and row 2 stays; a single row needs no swap.
    for (int32_t top = 0, bottom = egl->height - 1; top < bottom; ++top, --bottom) {
        uint8_t *a = rgba + (size_t)top * rowBytes;
        uint8_t *b = rgba + (size_t)bottom * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            uint8_t t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
}

void DestroyEglContext(EglContext *egl) {
    if (egl->display) {
        EGLDisplay display = egl->display;
        // Unbinding comes first, since EGL puts off destroying a context or surface that is still
        // current. Clearing the record at the end makes a second call do nothing.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (egl->context) eglDestroyContext(display, egl->context);
        if (egl->surface) eglDestroySurface(display, egl->surface);
        eglTerminate(display);
    }
    *egl = EglContext();
}
