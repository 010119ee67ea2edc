// Bitmap fonts: glyph tables read from text descriptors, conversion of text into glyph strings,
// time strings, and glyph strings drawn as textured quads through the render states.
#include "engine/io/io.h" // to read font descriptors
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"

#include <stdint.h>

// The four font slots; loaded by the title screen and kept for the whole run.
BitmapFont fontList[FONT_COUNT];

enum {
    GLYPH_END = 0,
    GLYPH_LINE_BREAK = 1,
    GLYPH_FIRST = 2,       // first loaded code
    FONT_VALUE_SIZE = 64,  // characters kept of one value
    TIME_TEXT_SIZE = 48,   // a time with nine-digit fields still fits
    TEXT_CLIP_LIMIT_Y = 76 // half height of the band RenderTextClipped keeps
};

void ResetBitmapFonts() {
    for (int32_t f = 0; f < FONT_COUNT; ++f) fontList[f].glyphCount = GLYPH_FIRST;
}

// The number written between the end of key and the start of nextKey (or the end of the line when
// nextKey is null); 0 when a key is missing or the text is no number.
static int32_t KeyValue(const char *line, const char *key, const char *nextKey) {
    int32_t start = FindStringToken(line, key, 1);
    if (start < 0) return 0;
    start += StringLength(key);
    int32_t end = nextKey ? FindStringToken(line, nextKey, 1) : StringLength(line);
    char text[FONT_VALUE_SIZE];
    int32_t length = 0;
    for (int32_t i = start; i < end && length < FONT_VALUE_SIZE - 1; ++i) text[length++] = line[i];
    text[length] = 0;
    int32_t value = 0;
    if (!ConvertStringToInteger(text, &value)) return 0;
    return value;
}

void LoadBitmapFont(const char *path, int32_t font, uint8_t texture) {
    if (font < 0 || font >= FONT_COUNT) return;
    BitmapFont *target = &fontList[font];
    if (target->glyphCount == 0) target->glyphCount = GLYPH_FIRST;
    FileInfo info;
    if (!LoadFile(path, &info)) return;

    // Lines come from the reader's line rules: spaces are gone, so keys and values run together.
    char line[STRING_LINE_SIZE];
    ReadStringLine(line);
    ReadStringLine(line);
    // The first descriptor loaded into a font sets its line metrics.
    float lineHeight = (float)KeyValue(line, "lineHeight=", "base=");
    float base = (float)KeyValue(line, "base=", "scaleW=");
    if (target->lineHeight < 1.0f) target->lineHeight = lineHeight;
    if (target->base < 1.0f) target->base = base;
    ReadStringLine(line);
    ReadStringLine(line);
    int32_t count = KeyValue(line, "count=", nullptr);

    const int32_t first = target->glyphCount;
    if (count < 0 || first + count > UINT16_MAX) {
        CloseFile();
        return;
    }
    target->glyphCount = (uint16_t)(first + count);
    for (int32_t code = first; code < first + count && code < FONT_GLYPH_COUNT; ++code) {
        FontGlyph *glyph = &target->glyphs[code];
        // A descriptor that ends early leaves its remaining codes empty rather than holding glyphs
        // of an earlier font.
        if (ReachedEndOfFile()) {
            *glyph = FontGlyph();
            continue;
        }
        ReadStringLine(line);
        glyph->id = (int16_t)KeyValue(line, "id=", "x=");
        glyph->x = (float)KeyValue(line, "x=", "y=");
        glyph->y = (float)KeyValue(line, "y=", "width=");
        glyph->width = (float)KeyValue(line, "width=", "height=");
        glyph->height = (float)KeyValue(line, "height=", "xoffset=");
        glyph->xOffset = (float)KeyValue(line, "xoffset=", "yoffset=");
        glyph->yOffset = (float)KeyValue(line, "yoffset=", "xadvance=");
        glyph->xAdvance = (float)KeyValue(line, "xadvance=", "page=");
        glyph->texture = texture;
    }
    CloseFile();
}

// The first code of the whole table whose glyph stands for the character; 0 when none does. The
// search does not stop at glyphCount: a reset only rewinds the counter, and glyphs a shorter reload
// left in place still count.
static uint16_t FindGlyph(const BitmapFont *font, uint16_t character) {
    for (int32_t code = GLYPH_FIRST; code < FONT_GLYPH_COUNT; ++code) {
        if ((uint16_t)font->glyphs[code].id == character) return (uint16_t)code;
    }
    return GLYPH_END;
}

static uint16_t WidenCharacter(uint16_t c) {
    return c;
}
// Bytes are signed: 128..255 stand for 0xFF80..0xFFFF.
static uint16_t WidenCharacter(char c) {
    return (uint16_t)(int16_t)(int8_t)c;
}

// Converts text into glyph codes at dest, writing at most capacity entries including the final 0.
template <typename Char>
static void ConvertToGlyphs(uint16_t *dest, const Char *text, int32_t font, int32_t capacity) {
    if (!dest || capacity < 1) return;
    int32_t length = 0;
    if (text && font >= 0 && font < FONT_COUNT) {
        const BitmapFont *source = &fontList[font];
        for (; *text && length < capacity - 1; ++text) {
            uint16_t c = WidenCharacter(*text);
            if (c == '\n') continue;
            uint16_t code = c == '\r' ? (uint16_t)GLYPH_LINE_BREAK : FindGlyph(source, c);
            if (code != GLYPH_END) dest[length++] = code;
        }
    }
    dest[length] = GLYPH_END;
}

void SetStringToFontN(uint16_t *dest, const uint16_t *text, int32_t font, int32_t capacity) {
    ConvertToGlyphs(dest, text, font, capacity);
}

void SetStringToFont8N(uint16_t *dest, const char *text, int32_t font, int32_t capacity) {
    ConvertToGlyphs(dest, text, font, capacity);
}

void SetStringToFont(uint16_t *dest, const uint16_t *text, int32_t font) {
    ConvertToGlyphs(dest, text, font, INT32_MAX);
}

void SetStringToFont8(uint16_t *dest, const char *text, int32_t font) {
    ConvertToGlyphs(dest, text, font, INT32_MAX);
}

static void AddTwoDigits(char *text, int32_t value) {
    char digits[16];
    if (value < 10) StrAdd(text, "0");
    ConvertIntegerToString(digits, (uint32_t)value);
    StrAdd(text, digits);
}

void AddTimeStringToFontN(uint16_t *dest, int32_t time, int32_t font, int32_t capacity) {
    if (!dest || capacity < 1) return;
    char text[TIME_TEXT_SIZE];
    char digits[16];
    StrCopy(text, " ");
    ConvertIntegerToString(digits, (uint32_t)(time / 6000));
    StrAdd(text, digits);
    StrAdd(text, "'");
    AddTwoDigits(text, (time / 100) % 60);
    StrAdd(text, "\"");
    AddTwoDigits(text, time % 100);

    // The time joins the last line of what is there: earlier line breaks become code 2.
    int32_t end = 0;
    for (; end < capacity - 1 && dest[end] != GLYPH_END; ++end) {
        if (dest[end] == GLYPH_LINE_BREAK) dest[end] = GLYPH_FIRST;
    }
    ConvertToGlyphs(dest + end, text, font, capacity - end);
}

void AddTimeStringToFont(uint16_t *dest, int32_t time, int32_t font) {
    AddTimeStringToFontN(dest, time, font, INT32_MAX);
}

// Starts a new state with the glyph's texture unless the open one has it; once 256 states are
// closed every glyph joins the open state.
static void UseGlyphTexture(uint32_t textureId) {
    if (textureId == currentRenderState.textureId || renderStateCount >= RENDERSTATE_COUNT) return;
    if (CloseRenderState()) BeginRenderState(1, textureId);
}

static void DrawGlyphString(const uint16_t *glyphs, int32_t font, float x, float y, float z, float scale,
                            int32_t alpha, bool clipped) {
    if (!glyphs || font < 0 || font >= FONT_COUNT) return;
    const BitmapFont *source = &fontList[font];

    const uint16_t firstCode = glyphs[0] < FONT_GLYPH_COUNT ? glyphs[0] : (uint16_t)GLYPH_END;
    const uint8_t firstSlot = source->glyphs[firstCode].texture;
    const uint32_t firstId = firstSlot < TEXTURE_COUNT ? textureList[firstSlot].id : 0;
    if (renderStateCount < 0) {
        renderStateCount = 0;
        BeginRenderState(1, firstId);
    } else if (CloseRenderState()) {
        BeginRenderState(1, firstId);
    }
    const uint8_t a = ClampAlpha(alpha);
    if (glyphs[0] == GLYPH_END) return;

    float penX = x;
    float baseY = y + source->base * scale;
    for (const uint16_t *code = glyphs; *code != GLYPH_END; ++code) {
        // Codes past the table come from no conversion; they are skipped without moving the pen.
        if (*code >= FONT_GLYPH_COUNT) continue;
        // Code 1 is drawn like a glyph with the never-loaded, all-zero record 1: an empty quad.
        const FontGlyph *glyph = &source->glyphs[*code];
        if (QuadFits() && TextureSlotInUse(glyph->texture)) {
            const TextureInfo *texture = &textureList[glyph->texture];
            if (!clipped) UseGlyphTexture(texture->id);
            if (*code == GLYPH_LINE_BREAK) {
                penX = x;
                baseY -= scale * source->lineHeight;
            }
            float left = penX + glyph->xOffset * scale;
            float right = penX + (glyph->xOffset + glyph->width) * scale;
            float top = baseY - glyph->yOffset * scale;
            float bottom = baseY - (glyph->yOffset + glyph->height) * scale;
            float uLeft = glyph->x * texture->widthFactor;
            float uRight = (glyph->x + glyph->width) * texture->widthFactor;
            float vTop = glyph->y * texture->heightFactor;
            float vBottom = (glyph->y + glyph->height) * texture->heightFactor;
            bool keep = true;
            if (clipped) {
                if (top > TEXT_CLIP_LIMIT_Y) {
                    vTop = ((top - TEXT_CLIP_LIMIT_Y) / scale + glyph->y) * texture->heightFactor;
                    top = TEXT_CLIP_LIMIT_Y;
                }
                if (bottom < -TEXT_CLIP_LIMIT_Y) {
                    vBottom = ((bottom + TEXT_CLIP_LIMIT_Y) / scale + glyph->y + glyph->height) *
                              texture->heightFactor;
                    bottom = -TEXT_CLIP_LIMIT_Y;
                }
                keep = bottom < top;
                if (keep) UseGlyphTexture(texture->id);
            }
            if (keep) {
                DrawVertex *vertex = &drawVertexList[vertexListSize];
                SetQuadVertex(&vertex[0], left, top, z, uLeft, vTop, vertexR, vertexG, vertexB, a);
                SetQuadVertex(&vertex[1], right, top, z, uRight, vTop, vertexR, vertexG, vertexB, a);
                SetQuadVertex(&vertex[2], left, bottom, z, uLeft, vBottom, vertexR, vertexG, vertexB, a);
                SetQuadVertex(&vertex[3], right, bottom, z, uRight, vBottom, vertexR, vertexG, vertexB, a);
                CommitQuad();
            }
        }
        penX += scale * glyph->xAdvance;
    }
}

void RenderText(const uint16_t *glyphs, int32_t font, float x, float y, float z, float scale, int32_t alpha) {
    DrawGlyphString(glyphs, font, x, y, z, scale, alpha, false);
}

void RenderTextClipped(const uint16_t *glyphs, int32_t font, float x, float y, float z, float scale,
                       int32_t alpha) {
    DrawGlyphString(glyphs, font, x, y, z, scale, alpha, true);
}

float GetTextWidth(const uint16_t *glyphs, int32_t font, float scale) {
    if (!glyphs || font < 0 || font >= FONT_COUNT) return 0.0f;
    const BitmapFont *source = &fontList[font];
    float widest = 0.0f;
    float line = 0.0f;
    for (const uint16_t *code = glyphs; *code != GLYPH_END; ++code) {
        if (*code == GLYPH_LINE_BREAK) {
            if (line > widest) widest = line;
            line = 0.0f;
        } else if (*code < FONT_GLYPH_COUNT) {
            line += source->glyphs[*code].xAdvance;
        }
    }
    if (line > widest) widest = line;
    return widest * scale;
}

float GetTextHeight(const uint16_t *glyphs, int32_t font, float scale) {
    if (!glyphs || font < 0 || font >= FONT_COUNT) return 0.0f;
    int32_t breaks = 0;
    for (const uint16_t *code = glyphs; *code != GLYPH_END; ++code) {
        if (*code == GLYPH_LINE_BREAK) breaks++;
    }
    return (float)breaks * fontList[font].lineHeight * scale;
}
