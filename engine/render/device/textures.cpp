// Textures from PNG files: decoded through the file reader, converted into one of three GL pixel
// formats in texBuffer and uploaded into the slots after the frame texture.
#include "engine/io/io.h" // to read pictures through the image library
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"

#include <GLES/gl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

// The decoder's memory. The picture it hands back is the only block it takes that is exactly the
// picture's size in RGBA, and that block is texBuffer itself whenever it fits there: the pixels are
// then converted in place and uploaded from where they were decoded, and the heap never holds two
// full-size images at once (the inflated rows and the picture). Every other block is the heap's.
static size_t decodedPictureBytes; // width x height x 4 of the picture being decoded; 0 between decodes
static bool texBufferLent;

static void *DecoderAlloc(size_t size) {
    if (!texBufferLent && size != 0 && size == decodedPictureBytes && size <= TEXBUFFER_SIZE) {
        texBufferLent = true;
        return texBuffer;
    }
    return malloc(size);
}

static void DecoderFree(void *block) {
    if (block == texBuffer)
        texBufferLent = false;
    else
        free(block);
}

static void *DecoderRealloc(void *block, size_t oldSize, size_t newSize) {
    if (block != texBuffer) return realloc(block, newSize);
    if (newSize <= TEXBUFFER_SIZE) return block;
    void *moved = malloc(newSize);
    if (moved) {
        memcpy(moved, texBuffer, oldSize < newSize ? oldSize : newSize);
        texBufferLent = false;
    }
    return moved;
}

// The decoder lives only in this file; nothing of it is visible outside.
#define STBI_MALLOC(size) DecoderAlloc(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) DecoderRealloc(block, oldSize, newSize)
#define STBI_FREE(block) DecoderFree(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// The decoder copies zero bytes to a null buffer for an empty first data chunk (memcpy with a null
// destination and no length: no memory is touched); that check is left out for its code alone.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute"))), apply_to = function)
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

enum { TEXTURE_FORMAT_4444 = 1, TEXTURE_FORMAT_5551 = 2 };

static const stbi_io_callbacks fileCallbacks = {FileReadCallback, FileSkipCallback, FileEOFCallback};

static uint32_t BigEndian32(const uint8_t *b) {
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

// The decoder reserves as much memory as a chunk's length field claims before it reads the chunk,
// so a few bytes claiming a 2 GB chunk would have it take 2 GB. The chunks are walked first, from
// the file's start: every one must lie inside the file, and the size in the header must fit
// texBuffer. The reader is left at the start again. Anything that is no PNG is left to the decoder
// to refuse. pictureBytes is the header's size in RGBA, 0 when no header was read.
static bool PngFitsFile(uint64_t bytesPerPixel, uint64_t *pictureBytes) {
    *pictureBytes = 0;
    const int32_t start = GetFilePosition();
    const int64_t end = vFileSize;
    uint8_t head[16];
    bool fits = true;
    if (end - start >= 8 + 8 + 13) {
        FileRead(head, 8);
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (memcmp(head, signature, 8) == 0) {
            int64_t at = start + 8;
            for (bool first = true;; first = false) {
                if (end - at < 8) break; // no room for another chunk header: the decoder reports it
                FileRead(head, 8);
                const int64_t length = BigEndian32(head);
                // the chunk's data and its CRC
                if (length + 4 > end - at - 8) {
                    fits = false;
                    break;
                }
                if (first && memcmp(head + 4, "IHDR", 4) == 0 && length >= 8) {
                    FileRead(head + 8, 8);
                    const uint64_t w = BigEndian32(head + 8), h = BigEndian32(head + 12);
                    *pictureBytes = w * h * 4;
                    if (w * h * bytesPerPixel > TEXBUFFER_SIZE) {
                        fits = false;
                        break;
                    }
                    FileSkip((int32_t)(length - 8 + 4));
                } else {
                    FileSkip((int32_t)(length + 4));
                }
                at += 8 + length + 4;
                if (memcmp(head + 4, "IEND", 4) == 0) break;
            }
        }
    }
    SetFilePosition(start);
    return fits;
}

// Decodes the open file into RGBA bytes; null (and nothing to free) when it is no usable picture.
// A picture that could not be staged in texBuffer in the given format is refused as well.
static uint8_t *DecodeOpenFile(int32_t format, int *width, int *height) {
    int channels = 0;
    *width = 0;
    *height = 0;
    uint64_t bytesPerPixel = (format == TEXTURE_FORMAT_4444 || format == TEXTURE_FORMAT_5551) ? 2 : 4;
    uint64_t pictureBytes;
    if (!PngFitsFile(bytesPerPixel, &pictureBytes)) return nullptr;
    decodedPictureBytes = pictureBytes <= TEXBUFFER_SIZE ? (size_t)pictureBytes : 0;
    texBufferLent = false; // no picture of an earlier decode is alive any more
    uint8_t *pixels = stbi_load_from_callbacks(&fileCallbacks, nullptr, width, height, &channels, 4);
    decodedPictureBytes = 0;
    if (!pixels) return nullptr;
    if (*width < 1 || *height < 1 || (uint64_t)*width * (uint64_t)*height * bytesPerPixel > TEXBUFFER_SIZE) {
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

// Gives the pages of texBuffer that a picture was decoded or staged in back to the system once GL
// has its copy: nothing reads them again (the next picture or 32-bit frame writes before it reads),
// they read as zero meanwhile, and a large picture loaded once would otherwise keep up to 4 MB
// resident for the rest of the run. texBuffer starts on a page, and its size is whole pages.
static void ReleaseStagingPages(size_t bytes) {
#if defined(MADV_DONTNEED)
    const size_t page = 4096;
    static_assert(TEXBUFFER_SIZE % page == 0, "texBuffer is whole pages");
    bytes = (bytes + page - 1) / page * page;
    if (bytes > TEXBUFFER_SIZE) bytes = TEXBUFFER_SIZE;
    if (bytes >= page && (uintptr_t)texBuffer % page == 0) madvise(texBuffer, bytes, MADV_DONTNEED);
#else
    (void)bytes;
#endif
}

// The bytes of texBuffer a picture took: where it was decoded, or the staged copy.
static size_t StagingBytes(const uint8_t *pixels, int32_t pixelCount, int32_t format) {
    const size_t staged =
        (size_t)pixelCount * (format == TEXTURE_FORMAT_4444 || format == TEXTURE_FORMAT_5551 ? 2 : 4);
    return pixels == texBuffer ? (size_t)pixelCount * 4 : staged;
}

// Converts RGBA bytes into texBuffer in the slot format; returns the GL pixel type. The bytes may
// be texBuffer itself: pixel i is read before the two bytes at 2i are written, which only ever
// overwrites pixels already read.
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
    if (rgba != texBuffer) memcpy(texBuffer, rgba, (size_t)pixelCount * 4);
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
    const size_t staging = StagingBytes(pixels, width * height, format);
    stbi_image_free(pixels);
    ReleaseStagingPages(staging);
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
    const size_t staging = StagingBytes(pixels, width * height, texture->format);
    stbi_image_free(pixels);
    ReleaseStagingPages(staging);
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
