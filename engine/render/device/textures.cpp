// Textures from PNG files: decoded through the file reader, converted into one of three GL pixel
// formats in texBuffer and uploaded into the slots after the frame texture.
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"

#include <GLES/gl.h>
#include <string.h>

// The decoder lives only in this file; nothing of it is visible outside.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

enum { TEXTURE_FORMAT_4444 = 1, TEXTURE_FORMAT_5551 = 2 };

static const stbi_io_callbacks fileCallbacks = {FileReadCallback, FileSkipCallback, FileEOFCallback};

// Decodes the open file into RGBA bytes; null (and nothing to free) when it is no usable picture.
// A picture that could not be staged in texBuffer in the given format is refused as well.
static uint8_t *DecodeOpenFile(int32_t format, int *width, int *height) {
    int channels = 0;
    *width = 0;
    *height = 0;
    uint8_t *pixels = stbi_load_from_callbacks(&fileCallbacks, nullptr, width, height, &channels, 4);
    if (!pixels) return nullptr;
    uint64_t bytesPerPixel = (format == TEXTURE_FORMAT_4444 || format == TEXTURE_FORMAT_5551) ? 2 : 4;
    if (*width < 1 || *height < 1 || (uint64_t)*width * (uint64_t)*height * bytesPerPixel > TEXBUFFER_SIZE) {
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

// Converts RGBA bytes into texBuffer in the slot format; returns the GL pixel type.
static GLenum StagePixels(const uint8_t *rgba, int32_t pixelCount, int32_t format) {
    if (format == TEXTURE_FORMAT_4444) {
        for (int32_t i = 0; i < pixelCount; ++i, rgba += 4) {
            uint16_t p =
                (uint16_t)((rgba[0] >> 4) << 12 | (rgba[1] >> 4) << 8 | (rgba[2] >> 4) << 4 | rgba[3] >> 4);
            memcpy(&texBuffer[2 * i], &p, 2);
        }
        return GL_UNSIGNED_SHORT_4_4_4_4;
    }
    if (format == TEXTURE_FORMAT_5551) {
        for (int32_t i = 0; i < pixelCount; ++i, rgba += 4) {
            uint16_t p = (uint16_t)((rgba[0] >> 3) << 11 | (rgba[1] >> 3) << 6 | (rgba[2] >> 3) << 1 |
                                    (rgba[3] >= 128 ? 1 : 0));
            memcpy(&texBuffer[2 * i], &p, 2);
        }
        return GL_UNSIGNED_SHORT_5_5_5_1;
    }
    memcpy(texBuffer, rgba, (size_t)pixelCount * 4);
    return GL_UNSIGNED_BYTE;
}

int32_t LoadTexture(const char *path, int32_t format) {
    for (int32_t i = 0; i < textureCount && i < TEXTURE_COUNT; ++i) {
        if (StringComp(textureList[i].name, path)) return i;
    }
    FileInfo info;
    if (!LoadFile(path, &info)) return 0;
    // A full table loads nothing, as a missing file would.
    if (textureCount < 0 || textureCount >= TEXTURE_COUNT) {
        CloseFile();
        return 0;
    }

    TextureInfo *texture = &textureList[textureCount];
    CopyResourceName(texture->name, TEXTURE_NAME_SIZE, path);
    int width = 0, height = 0;
    uint8_t *pixels = DecodeOpenFile(format, &width, &height);
    if (!pixels) {
        // The slot is not taken; the next load overwrites its name.
        CloseFile();
        return textureCount - 1;
    }

    texture->width = width;
    texture->height = height;
    texture->format = format;
    // A double-size picture named with "@2" is drawn with the pixel coordinates of its normal size.
    float factor = 1.0f;
    if (FindStringToken(path, "@2", 1) > 0)
        factor = 2.0f;
    else if (FindStringToken(path, "@1", 1) > 0)
        factor = 0.5f;
    texture->widthFactor = factor / (float)width;
    texture->heightFactor = factor / (float)height;

    glGenTextures(1, &texture->id);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    int32_t slot = textureCount++;
    GLenum type = StagePixels(pixels, width * height, format);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, type, texBuffer);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(pixels);
    CloseFile();
    return slot;
}

void ReplaceTexture(const char *path, uint8_t slot) {
    if (slot >= TEXTURE_COUNT) return;
    FileInfo info;
    if (!LoadFile(path, &info)) return;

    TextureInfo *texture = &textureList[slot];
    CopyResourceName(texture->name, TEXTURE_NAME_SIZE, path);
    int width = 0, height = 0;
    uint8_t *pixels = DecodeOpenFile(texture->format, &width, &height);
    // The texture keeps its size, so a picture larger than it has nowhere to go: it is refused like
    // an unusable one.
    if (pixels && (width > texture->width || height > texture->height)) {
        stbi_image_free(pixels);
        pixels = nullptr;
    }
    if (!pixels) {
        CloseFile();
        return;
    }
    // Size, factors and format stay: the new picture is drawn with the old coordinates.
    glBindTexture(GL_TEXTURE_2D, texture->id);
    GLenum type = StagePixels(pixels, width * height, texture->format);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, type, texBuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(pixels);
    CloseFile();
}

void ClearTextures() {
    // Cleared slots lose their format too, so draws naming them add nothing.
    for (int32_t i = textureCount - 1; i >= 1; --i) {
        if (i >= TEXTURE_COUNT) continue;
        glDeleteTextures(1, &textureList[i].id);
        textureList[i].name[0] = 0;
        textureList[i].format = 0;
        textureList[i].id = 0;
    }
    textureCount = 1;
}
