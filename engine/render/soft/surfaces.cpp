// Graphics surfaces and their loaders: GIF (with the LZW decoder), BMP, the 16-bit PVR layout, the
// stage tile sheet with its palette half and colour key, raw palette files, and removal with compaction.
#include "engine/io/io.h" // to read picture files
#include "engine/render/soft/soft_internal.h"
#include "engine/render/soft/sprite_cache_internal.h"
#include "engine/stage/stage.h" // for LoadStageFile

#include <string.h>

// Surfaces: cleared by ClearGraphicsData (developer menu, first stage) and RemoveGraphicsFile.
GraphicsSurface gfxSurface[SURFACE_COUNT];
uint8_t graphicData[GRAPHIC_DATA_SIZE];
int32_t gfxDataPosition;
// Tile store: overwritten whenever a stage loads its tile sheet.
uint8_t tileGfx[TILE_GFX_SIZE];

// ---- small reading helpers over the one open file ----

static uint8_t ReadU8() {
    uint8_t b = 0;
    FileRead(&b, 1);
    return b;
}

static int32_t ReadU16() {
    uint8_t b[2] = {0, 0};
    FileRead(b, 2);
    return b[0] | (b[1] << 8);
}

static int32_t ReadI32() {
    uint8_t b[4] = {0, 0, 0, 0};
    FileRead(b, 4);
    return (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
                     ((uint32_t)b[3] << 24));
}

static void SetSurfaceName(GraphicsSurface &s, const char *path) {
    // Names are cut to the record's 63 characters; the file was opened with the full path.
    size_t n = strlen(path);
    if (n > SURFACE_NAME_SIZE - 1) n = SURFACE_NAME_SIZE - 1;
    memcpy(s.name, path, n);
    s.name[n] = 0;
}

static int32_t WidthShift(int32_t width) {
    int32_t shift = 0;
    while ((width >> (shift + 1)) > 0) ++shift;
    return shift;
}

// ---- GIF image data ----

// Destination of the decoded picture: lines of `width` bytes, filled in plain or interlaced order.
struct GifTarget {
    uint8_t *pixels;
    int32_t width;
    int32_t height;
    bool interlaced;
};

// Sub-block reader: serves the LZW bit stream across the length-prefixed blocks.
struct GifBits {
    uint8_t block[256];
    int32_t blockSize;
    int32_t blockPos;
    uint32_t bits;
    int32_t bitCount;
    bool ended;
};

static bool NextDataByte(GifBits &g, uint8_t *out) {
    if (g.blockPos >= g.blockSize) {
        if (g.ended || ReachedEndOfFile()) {
            g.ended = true;
            return false;
        }
        g.blockSize = ReadU8();
        g.blockPos = 0;
        if (g.blockSize == 0) {
            g.ended = true;
            return false;
        }
        FileRead(g.block, g.blockSize);
    }
    *out = g.block[g.blockPos++];
    return true;
}

static int32_t NextCode(GifBits &g, int32_t codeSize) {
    while (g.bitCount < codeSize) {
        uint8_t b;
        if (!NextDataByte(g, &b)) return -1;
        g.bits |= (uint32_t)b << g.bitCount;
        g.bitCount += 8;
    }
    int32_t code = (int32_t)(g.bits & ((1u << codeSize) - 1));
    g.bits >>= codeSize;
    g.bitCount -= codeSize;
    return code;
}

// Writes decoded pixels line by line; in interlaced order the passes start at lines 0, 4, 2, 1 with
// steps 8, 8, 4, 2. Returns false once the picture is full.
struct GifOutput {
    GifTarget t;
    int32_t x;
    int32_t y;
    int32_t pass;
};

static bool PutPixel(GifOutput &o, uint8_t index) {
    static const int32_t passStart[4] = {0, 4, 2, 1};
    static const int32_t passStep[4] = {8, 8, 4, 2};
    if (o.y >= o.t.height) return false;
    o.t.pixels[(int64_t)o.y * o.t.width + o.x] = index;
    if (++o.x < o.t.width) return true;
    o.x = 0;
    if (!o.t.interlaced) {
        ++o.y;
    } else {
        o.y += passStep[o.pass];
        while (o.y >= o.t.height && o.pass < 3) {
            ++o.pass;
            o.y = passStart[o.pass];
        }
    }
    return o.y < o.t.height;
}

enum { LZW_TABLE_SIZE = 4096 };

// Decodes the image data at the reader's position. Codes outside the table, a stream that runs out
// or more pixels than the picture holds end the decoding: nothing is written outside the target.
static void DecodeGifImage(const GifTarget &target) {
    static uint16_t prefix[LZW_TABLE_SIZE];
    static uint8_t suffix[LZW_TABLE_SIZE];
    static uint8_t stack[LZW_TABLE_SIZE + 1];
    if (target.width <= 0 || target.height <= 0) return;

    int32_t minCodeSize = ReadU8();
    if (minCodeSize < 1 || minCodeSize > 11) return;
    GifBits g = {};
    GifOutput out = {target, 0, 0, 0};
    const int32_t clearCode = 1 << minCodeSize;
    const int32_t endCode = clearCode + 1;
    int32_t codeSize = minCodeSize + 1;
    int32_t next = clearCode + 2;
    int32_t prev = -1;
    uint8_t first = 0;
    for (int32_t i = 0; i < clearCode; ++i) {
        prefix[i] = 0;
        suffix[i] = (uint8_t)i;
    }

    for (;;) {
        int32_t code = NextCode(g, codeSize);
        if (code < 0 || code == endCode) return;
        if (code == clearCode) {
            codeSize = minCodeSize + 1;
            next = clearCode + 2;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code >= clearCode) return;
            first = (uint8_t)code;
            prev = code;
            if (!PutPixel(out, first)) return;
            continue;
        }
        if (code > next || (code == next && next >= LZW_TABLE_SIZE)) return;

        // Unwind the string of the code (or of prev plus its own first byte for the code being made).
        int32_t depth = 0;
        int32_t c = code;
        if (code == next) {
            stack[depth++] = first;
            c = prev;
        }
        while (c >= clearCode) {
            stack[depth++] = suffix[c];
            c = prefix[c];
        }
        stack[depth++] = (uint8_t)c;
        first = (uint8_t)c;

        if (next < LZW_TABLE_SIZE) {
            prefix[next] = (uint16_t)prev;
            suffix[next] = first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        prev = code;
        while (depth > 0) {
            if (!PutPixel(out, stack[--depth])) return;
        }
    }
}

// ---- sprite sheet loaders ----

// Claims width x height bytes (times bytesPerPixel) at the end of the store. Returns false when the
// picture does not fit; the store position then starts again at 0, as the oldest pictures are the
// first to be written over.
static bool ClaimStore(GraphicsSurface &s, int32_t width, int32_t height, int32_t bytesPerPixel) {
    s.width = width;
    s.height = height;
    s.dataPosition = gfxDataPosition;
    int64_t end = (int64_t)gfxDataPosition + (int64_t)width * height * bytesPerPixel;
    if (end > GRAPHIC_DATA_SIZE) {
        gfxDataPosition = 0;
        return false;
    }
    gfxDataPosition = (int32_t)end;
    return true;
}

// Opens the picture file for surface `slot` and names the surface after it; null (nothing open) when
// the slot is outside the table or the file is missing.
static GraphicsSurface *OpenSurfaceFile(const char *path, int32_t slot, FileInfo *info) {
    if (slot < 0 || slot >= SURFACE_COUNT || !LoadFile(path, info)) return nullptr;
    SetSurfaceName(gfxSurface[slot], path);
    return &gfxSurface[slot];
}

void LoadGIFFile(const char *path, int32_t slot) {
    FileInfo info;
    GraphicsSurface *surface = OpenSurfaceFile(path, slot, &info);
    if (!surface) return;
    GraphicsSurface &s = *surface;
    SetFilePosition(6);
    int32_t width = ReadU16();
    int32_t height = ReadU16();
    FileSkip(3);
    FileSkip(256 * 3);
    while (!ReachedEndOfFile() && ReadU8() != 0x2C) {
    }
    FileSkip(8);
    uint8_t flags = ReadU8();
    if (flags & 0x80) FileSkip(128 * 3);
    s.depth = 8;
    if (ClaimStore(s, width, height, 1)) {
        DecodeGifImage({graphicData + s.dataPosition, width, height, (flags & 0x40) != 0});
        SheetPixelsWritten(slot);
    } else {
        SheetPixelsLost(slot);
    }
    s.widthShift = WidthShift(width);
    CloseFile();
}

void LoadBMPFile(const char *path, int32_t slot) {
    FileInfo info;
    GraphicsSurface *surface = OpenSurfaceFile(path, slot, &info);
    if (!surface) return;
    GraphicsSurface &s = *surface;
    SetFilePosition(18);
    int32_t width = ReadI32();
    int32_t height = ReadI32();
    // A negative or empty size has no pixels to read (bottom-up negative heights are not supported).
    if (width <= 0 || height <= 0) width = height = 0;
    int64_t size = (int64_t)width * height;
    if (ClaimStore(s, width, height, 1) && size <= info.fileSize) {
        SetFilePosition((int32_t)(info.fileSize - size));
        // Lines are stored bottom-up.
        uint8_t *line = graphicData + s.dataPosition + size - width;
        for (int32_t y = 0; y < height; ++y, line -= width) FileRead(line, width);
        SheetPixelsWritten(slot);
    } else {
        SheetPixelsLost(slot);
    }
    s.widthShift = WidthShift(s.width);
    CloseFile();
}

void LoadPVRFile(const char *path, int32_t slot) {
    FileInfo info;
    GraphicsSurface *surface = OpenSurfaceFile(path, slot, &info);
    if (!surface) return;
    GraphicsSurface &s = *surface;
    SetFilePosition(28);
    int32_t width = ReadU16();
    int32_t height = ReadU16();
    s.depth = 16;
    if (ClaimStore(s, width, height, 2)) {
        // 16-bit pixels start at the even offset at or below the surface's position.
        uint8_t *dst = graphicData + (s.dataPosition & ~1);
        for (int32_t i = 0; i < width * height; ++i) {
            uint16_t c = (uint16_t)ReadU16();
            memcpy(dst + 2 * i, &c, 2);
        }
        SheetPixelsWritten(slot);
    } else {
        SheetPixelsLost(slot);
    }
    s.widthShift = WidthShift(width);
    CloseFile();
}

int32_t AddGraphicsFile(const char *fileName) {
    char path[0x100];
    StrCopy(path, "Data/Sprites/");
    size_t prefix = strlen(path);
    size_t n = strlen(fileName);
    if (n > sizeof(path) - 1 - prefix) n = sizeof(path) - 1 - prefix;
    memcpy(path + prefix, fileName, n);
    path[prefix + n] = 0;

    for (int32_t slot = 0; slot < SURFACE_COUNT; ++slot) {
        if (gfxSurface[slot].name[0] == 0) {
            // The loader is picked by the last letter: .bmp, .pvr, .gif.
            switch (path[prefix + n - 1]) {
                case 'p': LoadBMPFile(path, slot); break;
                case 'r': LoadPVRFile(path, slot); break;
                case 'f': LoadGIFFile(path, slot); break;
                default: break;
            }
            return slot;
        }
        if (StringComp(gfxSurface[slot].name, path)) return slot;
    }
    return 0;
}

void RemoveGraphicsFile(const char *name, int32_t slot) {
    if (slot < 0) {
        for (int32_t i = 0; i < SURFACE_COUNT; ++i) {
            if (gfxSurface[i].name[0] && StringComp(gfxSurface[i].name, name)) slot = i;
        }
        if (slot < 0) return;
    }
    if (slot >= SURFACE_COUNT || gfxSurface[slot].name[0] == 0) return;
    GraphicsSurface &s = gfxSurface[slot];
    s.name[0] = 0;
    // The store is compacted by width x height bytes (also for a 16-bit surface); a surface that never
    // fitted is clamped to what the store really holds.
    int64_t pos = s.dataPosition;
    int64_t size = (int64_t)s.width * s.height;
    if (pos < 0 || pos > GRAPHIC_DATA_SIZE || size <= 0) return;
    if (size > GRAPHIC_DATA_SIZE - pos) size = GRAPHIC_DATA_SIZE - pos;
    memmove(graphicData + pos, graphicData + pos + size, (size_t)(GRAPHIC_DATA_SIZE - pos - size));
    SheetStoreMoved(slot, (int32_t)pos, (int32_t)size);
    gfxDataPosition -= (int32_t)size;
    if (gfxDataPosition < 0) gfxDataPosition = 0;
    for (int32_t i = 0; i < SURFACE_COUNT; ++i) {
        if (gfxSurface[i].dataPosition > pos) gfxSurface[i].dataPosition -= (int32_t)size;
    }
}

void ClearGraphicsData() {
    for (int32_t i = 0; i < SURFACE_COUNT; ++i) gfxSurface[i].name[0] = 0;
    gfxDataPosition = 0;
    SheetStoreCleared();
}

// ---- stage tile sheet and palettes ----

void LoadStageGIFFile(int32_t scope) {
    FileInfo info;
    if (!LoadStageFile("16x16Tiles.gif", scope, &info)) return;
    SetFilePosition(6);
    int32_t width = ReadU16();
    int32_t height = ReadU16();
    FileSkip(3);
    FileSkip(128 * 3);
    for (int32_t i = 128; i < 256; ++i) {
        uint8_t rgb[3] = {0, 0, 0};
        FileRead(rgb, 3);
        gfxPalette[i].r = rgb[0];
        gfxPalette[i].g = rgb[1];
        gfxPalette[i].b = rgb[2];
        gfxPalette16[i] = (uint16_t)(((rgb[0] >> 3) << 11) | ((rgb[1] >> 3) << 6) | ((rgb[2] >> 3) << 1) | 1);
    }
    PaletteEntriesWritten(ActivePaletteBank(), 128, 128);
    if (ReadU8() != 0x2C) {
        CloseFile();
        return;
    }
    FileSkip(8);
    uint8_t flags = ReadU8();
    if (flags & 0x80) FileSkip(128 * 3);
    // A sheet taller than the store holds is cut at the store's last whole line.
    if (width > 0 && (int64_t)width * height > TILE_GFX_SIZE) height = TILE_GFX_SIZE / width;
    DecodeGifImage({tileGfx, width, height, (flags & 0x40) != 0});
    uint8_t key = tileGfx[0];
    for (int32_t i = 0; i < TILE_GFX_SIZE; ++i) {
        if (tileGfx[i] == key) tileGfx[i] = 0;
    }
    CloseFile();
}

void LoadPalette(const char *fileName, int32_t bank, int32_t destIndex, int32_t startIndex,
                 int32_t endIndex) {
    char path[0x100];
    StrCopy(path, "Data/Palettes/");
    size_t prefix = strlen(path);
    size_t n = strlen(fileName);
    if (n > sizeof(path) - 1 - prefix) n = sizeof(path) - 1 - prefix;
    memcpy(path + prefix, fileName, n);
    path[prefix + n] = 0;

    FileInfo info;
    if (!LoadFile(path, &info)) return;
    if (startIndex < 0) startIndex = 0;
    SetFilePosition(3 * startIndex);
    for (int32_t n2 = startIndex; n2 < endIndex; ++n2) {
        uint8_t rgb[3] = {0, 0, 0};
        FileRead(rgb, 3);
        int32_t index = destIndex + n2 - startIndex;
        // Entries that would land outside the bank are cut.
        if (index < 0) continue;
        if (index >= PALETTE_SIZE) break;
        uint16_t colour = (uint16_t)(((rgb[0] >> 3) << 11) | ((rgb[1] >> 3) << 6) | ((rgb[2] >> 3) << 1) | 1);
        if (bank >= 1 && bank < PALETTE_BANK_COUNT) {
            gfxPalette16_Data[bank][index] = colour;
        } else {
            gfxPalette16[index] = colour;
            gfxPalette[index].r = rgb[0];
            gfxPalette[index].g = rgb[1];
            gfxPalette[index].b = rgb[2];
        }
    }
    // the entries the loop above may have written, cut to the bank as it cuts them
    int32_t first = destIndex, count = endIndex - startIndex;
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (count > PALETTE_SIZE - first) count = PALETTE_SIZE - first;
    PaletteEntriesWritten(bank >= 1 && bank < PALETTE_BANK_COUNT ? bank : ActivePaletteBank(), first, count);
    CloseFile();
}

void Copy16x16Tile(int32_t dest, int32_t src) {
    if (dest < 0 || dest >= TILE_COUNT || src < 0 || src >= TILE_COUNT) return;
    memcpy(tileGfx + dest * 256, tileGfx + src * 256, 256);
}
