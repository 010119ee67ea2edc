// OpenGL ES 1.1 drawing of the host's overlay: a font texture, flat rectangles, and the still picture.
#include "host/desktop/overlay.h"

#include <GLES/gl.h>

#include "host/desktop/overlay_text.h"

namespace {

// The texture is 128 x 64 texels in cells of 8, so 16 cells across and 8 down; the 95 glyphs fill
// six rows (95 / 16, rounded up). OverlayInit and AddText must place a glyph by the same index
// arithmetic.
constexpr int FONT_COLUMNS = 16; // glyph cells across the font texture
// A 5 x 7 glyph leaves empty texels at the right and bottom of its cell, which keeps neighbouring
// glyphs apart.
constexpr int CELL = 8;          // texels per glyph cell
constexpr int FONT_TEXTURE_WIDTH = 128;
constexpr int FONT_TEXTURE_HEIGHT = 64;

// GL state the overlay changes, as it was before.
struct SavedState {
    // OverlayBegin fills this by position in a braced list, so the order of the fields must match
    // the order of the glIsEnabled calls there.
    GLboolean cull, texture, blend, depth, vertexArray, coordArray, colorArray;
};
// There is one snapshot for the whole program, so Begin and End pairs cannot be nested: a second
// Begin would overwrite what the first one saved.
SavedState saved;

// Doubles from 1 until the value fits: 320 gives 512, 512 stays 512, and zero or less gives 1.
int PowerOfTwoAtLeast(int value) {
    int size = 1;
    while (size < value) size *= 2;
    return size;
}

// Draws the queued triangles in one call and empties the queue. GL reads these client-side arrays
// during glDrawArrays, so they may be cleared right after it, and clearing keeps their memory for
// the next draw.
void Flush(Overlay *overlay, bool textured) {
    if (overlay->positions.empty()) return;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, overlay->coords.data());
    } else {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glVertexPointer(2, GL_FLOAT, 0, overlay->positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, overlay->colors.data());
    // Two floats make one vertex, so a single quad has 12 floats and draws 6 vertices.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(overlay->positions.size() / 2));
    overlay->positions.clear();
    overlay->coords.clear();
    overlay->colors.clear();
}

// Queues two triangles that share the diagonal from top right to bottom left. The three arrays
// must grow together, one entry per vertex, because GL walks them by the same index.
void AddQuad(Overlay *overlay, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             OverlayColor color) {
    const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                                 {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
    for (const auto &c : corners) {
        overlay->positions.insert(overlay->positions.end(), {c[0], c[1]});
        overlay->coords.insert(overlay->coords.end(), {c[2], c[3]});
        overlay->colors.insert(overlay->colors.end(), {color.r, color.g, color.b, color.a});
    }
}

// Queues one quad per visible character and draws nothing itself; the caller binds the font
// texture and flushes. For 'A' the index is 65 - 32 = 33, which is column 1, row 2, so u0 = 8 /
// 128 and v0 = 16 / 64.
void AddText(Overlay *overlay, float x, float y, int scale, const std::string &text, OverlayColor color) {
    float pen = x;
    for (char c : text) {
        // The cast keeps bytes above 127 from turning negative where char is signed; characters
        // outside the font are drawn as '?'.
        int index = (unsigned char)c - GLYPH_FIRST;
        if (index < 0 || index >= GLYPH_COUNT) index = '?' - GLYPH_FIRST;
        if (c != ' ') {
            float u0 = float(index % FONT_COLUMNS * CELL) / FONT_TEXTURE_WIDTH;
            float v0 = float(index / FONT_COLUMNS * CELL) / FONT_TEXTURE_HEIGHT;
            float u1 = u0 + float(GLYPH_WIDTH) / FONT_TEXTURE_WIDTH;
            float v1 = v0 + float(GLYPH_HEIGHT) / FONT_TEXTURE_HEIGHT;
            float top = y + float(GlyphDrop(c) * scale);
            AddQuad(overlay, pen, top, pen + GLYPH_WIDTH * scale, top + GLYPH_HEIGHT * scale, u0, v0, u1, v1,
                    color);
        }
        // A space queues no quad but still moves the pen.
        pen += OVERLAY_ADVANCE * scale;
    }
}

} // namespace

// Unpacks the glyph bitmaps into one alpha texture. Alpha alone is enough because the vertex
// colours give the text its colour.
bool OverlayInit(Overlay *overlay) {
    std::vector<uint8_t> texels(FONT_TEXTURE_WIDTH * FONT_TEXTURE_HEIGHT, 0);
    for (int g = 0; g < GLYPH_COUNT; ++g) {
        const uint8_t *rows = GlyphRows(char(GLYPH_FIRST + g));
        // The cell's top-left texel. In each row byte, bit 4 is column 0, hence the reversed shift
        // below.
        int left = g % FONT_COLUMNS * CELL, top = g / FONT_COLUMNS * CELL;
        for (int row = 0; row < GLYPH_HEIGHT; ++row)
            for (int column = 0; column < GLYPH_WIDTH; ++column)
                if (rows[row] & (1 << (GLYPH_WIDTH - 1 - column)))
                    texels[size_t((top + row) * FONT_TEXTURE_WIDTH + left + column)] = 255;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, FONT_TEXTURE_WIDTH, FONT_TEXTURE_HEIGHT, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    overlay->fontTexture = name;
    return name != 0 && glGetError() == GL_NO_ERROR;
}

// The names are cleared after deletion, so a second call finds nothing to delete.
void OverlayRelease(Overlay *overlay) {
    if (overlay->fontTexture) glDeleteTextures(1, &overlay->fontTexture);
    if (overlay->stillTexture) glDeleteTextures(1, &overlay->stillTexture);
    OverlayForget(overlay);
}

// Touches no GL object. Zeroing the texture size as well makes the next OverlayKeepStill allocate
// storage again in the new context.
void OverlayForget(Overlay *overlay) {
    overlay->fontTexture = 0;
    overlay->stillTexture = 0;
    overlay->stillWidth = overlay->stillHeight = 0;
    overlay->stillTextureWidth = overlay->stillTextureHeight = 0;
}

// Copies the game's rectangle out of the framebuffer, so it has to run after the game has drawn
// and before the overlay or the buffer swap. A 480 x 320 surface goes into a 512 x 512 texture and
// fills only part of it.
bool OverlayKeepStill(Overlay *overlay, const GameLayout &layout, int drawableHeight) {
    int width = PowerOfTwoAtLeast(layout.surfaceWidth), height = PowerOfTwoAtLeast(layout.surfaceHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Cleared first, so that every failure below leaves no still: OverlayStill draws the picture
    // only when stillWidth is above zero.
    overlay->stillWidth = overlay->stillHeight = 0;
    if (width > maxSize || height > maxSize) return false;
    if (!overlay->stillTexture) glGenTextures(1, &overlay->stillTexture);
    glBindTexture(GL_TEXTURE_2D, overlay->stillTexture);
    // Storage is allocated again only when the rounded size changes; otherwise the copy overwrites
    // the old picture.
    if (width != overlay->stillTextureWidth || height != overlay->stillTextureHeight) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and without them the texture would count
        // as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        overlay->stillTextureWidth = width;
        overlay->stillTextureHeight = height;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, layout.x, ViewportBottom(layout, drawableHeight),
                        layout.surfaceWidth, layout.surfaceHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok) {
        overlay->stillWidth = layout.surfaceWidth;
        overlay->stillHeight = layout.surfaceHeight;
    }
    return ok;
}

void OverlayBegin(Overlay *overlay, int drawableWidth, int drawableHeight) {
    overlay->drawableWidth = drawableWidth;
    overlay->drawableHeight = drawableHeight;
    // This has to be read before the first change below, or OverlayEnd would restore the overlay's
    // own settings.
    saved = {glIsEnabled(GL_CULL_FACE),  glIsEnabled(GL_TEXTURE_2D),   glIsEnabled(GL_BLEND),
             glIsEnabled(GL_DEPTH_TEST), glIsEnabled(GL_VERTEX_ARRAY), glIsEnabled(GL_TEXTURE_COORD_ARRAY),
             glIsEnabled(GL_COLOR_ARRAY)};
    glViewport(0, 0, drawableWidth, drawableHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped to put y = 0 at the top edge, matching the window's pixel
    // coordinates.
    glOrthof(0.0f, float(drawableWidth), float(drawableHeight), 0.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Flushed at once, so shapes land in call order and later ones cover earlier ones.
void OverlayRect(Overlay *overlay, float x, float y, float width, float height, OverlayColor color) {
    AddQuad(overlay, x, y, x + width, y + height, 0, 0, 0, 0, color);
    Flush(overlay, false);
}

void OverlayText(Overlay *overlay, float x, float y, int scale, const std::string &fontText,
                 OverlayColor color) {
    if (!overlay->fontTexture) return;
    glBindTexture(GL_TEXTURE_2D, overlay->fontTexture);
    // The shadow is queued first, one font pixel right and down, so the text covers it within the
    // same draw call. Its alpha is three quarters of the text's: 255 gives 191.
    AddText(overlay, x + float(scale), y + float(scale), scale, fontText,
            {0, 0, 0, uint8_t(color.a * 3 / 4)});
    AddText(overlay, x, y, scale, fontText, color);
    Flush(overlay, true);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void OverlayStill(Overlay *overlay, const GameLayout &layout, uint8_t shade) {
    if (overlay->stillTexture && overlay->stillWidth > 0) {
        glBindTexture(GL_TEXTURE_2D, overlay->stillTexture);
        // the copy's first row is the picture's bottom row
        float u1 = float(overlay->stillWidth) / float(overlay->stillTextureWidth);
        // Only the used part of the texture is shown: 320 rows in a 512-row texture give v1 =
        // 0.625. The quad's top edge takes v1 and its bottom edge 0, which turns the picture
        // upright.
        float v1 = float(overlay->stillHeight) / float(overlay->stillTextureHeight);
        AddQuad(overlay, float(layout.x), float(layout.y), float(layout.x + layout.surfaceWidth),
                float(layout.y + layout.surfaceHeight), 0.0f, v1, u1, 0.0f, {255, 255, 255, 255});
        Flush(overlay, true);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Drawn even when there is no still picture. Shade 112 covers what is below with black at 112
    // / 255, about 44 percent.
    if (shade > 0)
        OverlayRect(overlay, float(layout.x), float(layout.y), float(layout.surfaceWidth),
                    float(layout.surfaceHeight), {0, 0, 0, shade});
}

void OverlayEnd(Overlay *overlay, const GameLayout &layout) {
    auto restore = [](GLenum capability, GLboolean enabled) {
        enabled ? glEnable(capability) : glDisable(capability);
    };
    auto restoreArray = [](GLenum array, GLboolean enabled) {
        enabled ? glEnableClientState(array) : glDisableClientState(array);
    };
    restore(GL_CULL_FACE, saved.cull);
    restore(GL_TEXTURE_2D, saved.texture);
    restore(GL_BLEND, saved.blend);
    restore(GL_DEPTH_TEST, saved.depth);
    restoreArray(GL_VERTEX_ARRAY, saved.vertexArray);
    restoreArray(GL_TEXTURE_COORD_ARRAY, saved.coordArray);
    restoreArray(GL_COLOR_ARRAY, saved.colorArray);
    // Drawing with a colour array leaves the current colour undefined, so it is set to opaque
    // white.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Each pop must happen in the matrix mode of its push in OverlayBegin; modelview is left as
    // the current mode.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(layout.x, ViewportBottom(layout, overlay->drawableHeight), layout.surfaceWidth,
               layout.surfaceHeight);
}

// The last character has no gap after it, hence the minus one: "Paused" at scale 1 is 6 * 6 - 1 =
// 35 pixels. Bytes count as characters, which holds for font text.
int OverlayTextWidth(const std::string &fontText, int scale) {
    if (fontText.empty()) return 0;
    return (int(fontText.size()) * OVERLAY_ADVANCE - 1) * scale;
}
