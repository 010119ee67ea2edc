// A stand-in for the OpenGL ES 1.1 calls the engine makes, for programs that run the engine without a
// display (fuzz targets, the thread and resource tests). Include it in exactly one source file of an
// executable: its definitions then take the place of the driver's. It draws nothing, allocates nothing
// and opens nothing, but it checks what a driver would rely on and reads every byte a driver would read,
// so a sanitizer sees a pointer that promises more than it holds: texture names bound only while they
// exist, sub-images inside their texture, every pixel of an upload, and for each drawn index the
// vertex, colour, texture coordinate and normal it selects. A broken promise aborts with a message,
// or, with abortOnFault cleared, is counted in faults for a test to check.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fakegl {

enum { NAME_COUNT = 4096 };

struct Texture {
    bool live;
    int32_t width;
    int32_t height;
};

struct ClientArray {
    bool enabled;
    const uint8_t *pointer;
    int32_t stride;
    int32_t bytes; // of one element
};

struct Upload {
    int32_t width;
    int32_t height;
    GLenum type;
};

struct State {
    Texture textures[NAME_COUNT];
    GLuint bound;
    int32_t unpackAlignment = 4;
    ClientArray vertex, colour, texCoord, normal;
    // what was done, for tests that want to see that drawing happened
    uint64_t drawCalls;
    uint64_t indicesDrawn;
    uint64_t uploads; // images and sub-images
    uint64_t images;  // whole images (glTexImage2D) with pixels: pictures loaded
    Upload lastUpload;
    // broken promises seen while abortOnFault is off, and the last one's description
    uint64_t faults;
    const char *lastFault;
};

inline State state;
inline bool abortOnFault = true;
inline volatile uint32_t sink;

inline void Fail(const char *what) {
    if (!abortOnFault) {
        ++state.faults;
        state.lastFault = what;
        return;
    }
    std::fprintf(stderr, "fake GL: %s\n", what);
    std::abort();
}

// Reads the bytes as a driver copying them would.
inline void Touch(const void *data, uint64_t bytes) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t sum = 0;
    for (uint64_t i = 0; i < bytes; ++i) sum += p[i];
    sink = sink + sum;
}

inline int32_t BytesPerPixel(GLenum format, GLenum type) {
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
        type == GL_UNSIGNED_SHORT_5_6_5)
        return 2;
    if (type != GL_UNSIGNED_BYTE) Fail("unknown pixel type");
    switch (format) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_ALPHA:
        case GL_LUMINANCE: return 1;
        default: Fail("unknown pixel format"); return 0;
    }
}

inline void TouchPixels(const void *pixels, int32_t width, int32_t height, GLenum format, GLenum type) {
    if (!pixels || width <= 0 || height <= 0) return;
    int64_t row = int64_t(width) * BytesPerPixel(format, type);
    int64_t a = state.unpackAlignment;
    int64_t stride = (row + a - 1) / a * a;
    Touch(pixels, uint64_t(stride * (height - 1) + row));
}

// The bound texture; null (after a fault) when none is.
inline Texture *Bound() {
    if (state.bound == 0 || state.bound >= NAME_COUNT || !state.textures[state.bound].live) {
        Fail("texture upload with no live texture bound");
        return nullptr;
    }
    return &state.textures[state.bound];
}

inline void SetArray(ClientArray &array, GLint size, GLenum type, GLsizei stride, const void *pointer) {
    int32_t unit = type == GL_FLOAT ? 4 : type == GL_UNSIGNED_BYTE ? 1 : type == GL_SHORT ? 2 : 0;
    if (unit == 0) {
        Fail("unknown array type");
        return;
    }
    array.bytes = size * unit;
    array.stride = stride ? stride : array.bytes;
    array.pointer = static_cast<const uint8_t *>(pointer);
}

inline ClientArray *ArrayFor(GLenum array) {
    switch (array) {
        case GL_VERTEX_ARRAY: return &state.vertex;
        case GL_COLOR_ARRAY: return &state.colour;
        case GL_TEXTURE_COORD_ARRAY: return &state.texCoord;
        case GL_NORMAL_ARRAY: return &state.normal;
        default: return nullptr;
    }
}

// Back to the state of a new context (texture names included).
inline void Reset() {
    state = State{};
}

} // namespace fakegl

extern "C" {

GL_API void GL_APIENTRY glGenTextures(GLsizei n, GLuint *textures) {
    for (GLsizei i = 0; i < n; ++i) {
        GLuint name = 1;
        while (name < fakegl::NAME_COUNT && fakegl::state.textures[name].live) ++name;
        if (name >= fakegl::NAME_COUNT) {
            fakegl::Fail("out of texture names: textures are never deleted");
            textures[i] = 0;
            continue;
        }
        fakegl::state.textures[name] = {true, 0, 0};
        textures[i] = name;
    }
}

GL_API void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint *textures) {
    for (GLsizei i = 0; i < n; ++i) {
        GLuint name = textures[i];
        if (name == 0 || name >= fakegl::NAME_COUNT) continue; // ignored, as GL does
        fakegl::state.textures[name].live = false;
        if (fakegl::state.bound == name) fakegl::state.bound = 0;
    }
}

GL_API void GL_APIENTRY glBindTexture(GLenum, GLuint texture) {
    if (texture != 0 && (texture >= fakegl::NAME_COUNT || !fakegl::state.textures[texture].live)) {
        fakegl::Fail("binding a texture name that was never made or was deleted");
        texture = 0;
    }
    fakegl::state.bound = texture;
}

GL_API void GL_APIENTRY glTexImage2D(GLenum, GLint level, GLint, GLsizei width, GLsizei height, GLint border,
                                     GLenum format, GLenum type, const void *pixels) {
    if (level != 0 || border != 0 || width < 0 || height < 0 || width > 4096 || height > 4096) {
        fakegl::Fail("texture image of an impossible size");
        return;
    }
    fakegl::Texture *t = fakegl::Bound();
    if (!t) return;
    fakegl::TouchPixels(pixels, width, height, format, type);
    t->width = width;
    t->height = height;
    fakegl::state.lastUpload = {width, height, type};
    ++fakegl::state.uploads;
    if (pixels) ++fakegl::state.images;
}

GL_API void GL_APIENTRY glTexSubImage2D(GLenum, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                        GLenum format, GLenum type, const void *pixels) {
    fakegl::Texture *t = fakegl::Bound();
    if (!t) return;
    if (level != 0 || x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > t->width ||
        int64_t(y) + height > t->height) {
        fakegl::Fail("sub-image outside its texture");
        return;
    }
    fakegl::TouchPixels(pixels, width, height, format, type);
    fakegl::state.lastUpload = {width, height, type};
    ++fakegl::state.uploads;
}

GL_API void GL_APIENTRY glPixelStorei(GLenum pname, GLint param) {
    if (pname == GL_UNPACK_ALIGNMENT) {
        if (param != 1 && param != 2 && param != 4 && param != 8) {
            fakegl::Fail("bad unpack alignment");
            return;
        }
        fakegl::state.unpackAlignment = param;
    }
}

GL_API void GL_APIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    fakegl::SetArray(fakegl::state.vertex, size, type, stride, pointer);
}
GL_API void GL_APIENTRY glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    fakegl::SetArray(fakegl::state.colour, size, type, stride, pointer);
}
GL_API void GL_APIENTRY glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    fakegl::SetArray(fakegl::state.texCoord, size, type, stride, pointer);
}
GL_API void GL_APIENTRY glNormalPointer(GLenum type, GLsizei stride, const void *pointer) {
    fakegl::SetArray(fakegl::state.normal, 3, type, stride, pointer);
}

GL_API void GL_APIENTRY glEnableClientState(GLenum array) {
    if (fakegl::ClientArray *a = fakegl::ArrayFor(array)) a->enabled = true;
}
GL_API void GL_APIENTRY glDisableClientState(GLenum array) {
    if (fakegl::ClientArray *a = fakegl::ArrayFor(array)) a->enabled = false;
}

GL_API void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    if (mode != GL_TRIANGLES || type != GL_UNSIGNED_SHORT) {
        fakegl::Fail("unexpected draw mode or index type");
        return;
    }
    if (count <= 0) return;
    if (!indices) {
        fakegl::Fail("draw without indices");
        return;
    }
    const GLushort *index = static_cast<const GLushort *>(indices);
    fakegl::ClientArray *arrays[4] = {&fakegl::state.vertex, &fakegl::state.colour, &fakegl::state.texCoord,
                                      &fakegl::state.normal};
    for (GLsizei i = 0; i < count; ++i) {
        for (fakegl::ClientArray *a : arrays) {
            if (!a->enabled) continue;
            if (!a->pointer) {
                fakegl::Fail("an enabled array without data");
                return;
            }
            fakegl::Touch(a->pointer + int64_t(index[i]) * a->stride, uint64_t(a->bytes));
        }
    }
    ++fakegl::state.drawCalls;
    fakegl::state.indicesDrawn += uint64_t(count);
}

GL_API void GL_APIENTRY glLoadMatrixf(const GLfloat *m) {
    fakegl::Touch(m, 16 * sizeof(GLfloat));
}
GL_API void GL_APIENTRY glMultMatrixf(const GLfloat *m) {
    fakegl::Touch(m, 16 * sizeof(GLfloat));
}
GL_API void GL_APIENTRY glLightfv(GLenum, GLenum pname, const GLfloat *params) {
    fakegl::Touch(params, (pname == GL_SPOT_DIRECTION                             ? 3
                           : pname == GL_SPOT_EXPONENT || pname == GL_SPOT_CUTOFF ? 1
                                                                                  : 4) *
                              sizeof(GLfloat));
}

GL_API void GL_APIENTRY glBlendFunc(GLenum, GLenum) {}
GL_API void GL_APIENTRY glClear(GLbitfield) {}
GL_API void GL_APIENTRY glClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {}
GL_API void GL_APIENTRY glDisable(GLenum) {}
GL_API void GL_APIENTRY glEnable(GLenum) {}
GL_API void GL_APIENTRY glLoadIdentity(void) {}
GL_API void GL_APIENTRY glMatrixMode(GLenum) {}
GL_API void GL_APIENTRY glScalef(GLfloat, GLfloat, GLfloat) {}
GL_API void GL_APIENTRY glTexParameteri(GLenum, GLenum, GLint) {}
GL_API void GL_APIENTRY glViewport(GLint, GLint, GLsizei, GLsizei) {}

} // extern "C"
