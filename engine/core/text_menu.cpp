// The two text menus: rows of 8-bit or font-index characters, their drawing with the 8 x 8 system font,
// text and font file loading, proportional bitmap text, and rows taken from the game configuration.
#include "engine/core/core.h"
#include "engine/io/io.h"            // to read text menu files
#include "engine/render/soft/soft.h" // for the sprite primitives

// Text menus and the font: live for the whole run; scripts and the developer menu refill them.
TextMenu gameMenu[TEXTMENU_COUNT];
// Sheet passed to the blit calls of both the 8 x 8 system font and the proportional text, so it
// must be set to the matching one before either is drawn.
uint8_t textMenuSurfaceNo;
// LoadTextFile can store positions in this list as characters, so loading another font changes
// what text already mapped looks like.
FontCharacter fontCharacterList[FONTCHAR_COUNT];

enum {
    SYSTEM_GLYPH_SIZE = 8,
    HIGHLIGHT_OFFSET = 128, // the highlighted glyph set lies this far below the plain one
    CARRIAGE_RETURN = 13,
    LINE_FEED = 10,
    FONT_RECORD_SIZE = 20
};

// Appends text at textDataPos, cut at the end of textData; returns the characters stored.
static int32_t AppendText(TextMenu *menu, const char *text) {
    int32_t count = 0;
    if (menu->textDataPos < 0) menu->textDataPos = 0;
    while (text[count] && menu->textDataPos < TEXTMENU_DATA_SIZE) {
        menu->textData[menu->textDataPos++] = (uint8_t)text[count];
        ++count;
    }
    return count;
}

void SetupTextMenu(TextMenu *menu, int32_t rows) {
    menu->textDataPos = 0;
    menu->rowCount = (uint16_t)(rows < 0 ? 0 : (rows > TEXTMENU_ROW_COUNT ? TEXTMENU_ROW_COUNT : rows));
}

void AddTextMenuEntry(TextMenu *menu, const char *text) {
    if (menu->rowCount >= TEXTMENU_ROW_COUNT) return;
    int32_t row = menu->rowCount;
    menu->entryStart[row] = menu->textDataPos < 0 ? 0 : menu->textDataPos;
    menu->entrySize[row] = AppendText(menu, text);
    menu->rowCount = (uint16_t)(row + 1);
}

void SetTextMenuEntry(TextMenu *menu, const char *text, int32_t row) {
    if (row < 0 || row >= TEXTMENU_ROW_COUNT) return;
    menu->entryStart[row] = menu->textDataPos < 0 ? 0 : menu->textDataPos;
    menu->entrySize[row] = AppendText(menu, text);
}

void EditTextMenuEntry(TextMenu *menu, const char *text, int32_t row) {
    if (row < 0 || row >= TEXTMENU_ROW_COUNT || menu->entryStart[row] < 0) return;
    int32_t pos = menu->entryStart[row];
    int32_t count = 0;
    while (text[count] && pos + count < TEXTMENU_DATA_SIZE) {
        menu->textData[pos + count] = (uint8_t)text[count];
        ++count;
    }
    menu->entrySize[row] = count;
}

// The characters of a row, cut to what textData holds; false for a row outside the table.
static bool RowText(const TextMenu *menu, int32_t row, const uint16_t **text, int32_t *size) {
    if (row < 0 || row >= TEXTMENU_ROW_COUNT) return false;
    int32_t start = menu->entryStart[row], count = menu->entrySize[row];
    if (start < 0 || start >= TEXTMENU_DATA_SIZE || count <= 0) return false;
    if (count > TEXTMENU_DATA_SIZE - start) count = TEXTMENU_DATA_SIZE - start;
    *text = menu->textData + start;
    *size = count;
    return true;
}

typedef void (*GlyphBlit)(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                          int32_t sprY, int32_t surface);

static void DrawRowGlyphs(const TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight,
                          bool plainLast, GlyphBlit blit) {
    const uint16_t *text;
    int32_t size;
    if (!RowText(menu, row, &text, &size)) return;
    for (int32_t i = 0; i < size; ++i) {
        int32_t c = text[i];
        int32_t h = (plainLast && i == size - 1) ? 0 : highlight;
        blit((int32_t)((uint32_t)x + (uint32_t)(SYSTEM_GLYPH_SIZE * i)), y, SYSTEM_GLYPH_SIZE,
             SYSTEM_GLYPH_SIZE, SYSTEM_GLYPH_SIZE * (c & 15), SYSTEM_GLYPH_SIZE * (c >> 4) + h,
             textMenuSurfaceNo);
    }
}

void DrawTextMenuEntry(TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight) {
    DrawRowGlyphs(menu, row, x, y, highlight, false, DrawSprite);
}

void DrawStageTextEntry(TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight) {
    DrawRowGlyphs(menu, row, x, y, highlight, true, DrawSprite);
}

void DrawBlendedTextMenuEntry(TextMenu *menu, int32_t row, int32_t x, int32_t y, int32_t highlight) {
    DrawRowGlyphs(menu, row, x, y, highlight, false, DrawBlendedSprite);
}

void DrawTextMenu(TextMenu *menu, int32_t x, int32_t y) {
    int32_t first, count;
    if (menu->visibleRowCount == 0) {
        menu->visibleRowOffset = 0;
        first = 0;
        count = menu->rowCount;
    } else {
        first = menu->visibleRowOffset;
        count = menu->visibleRowCount;
    }
    if (count > TEXTMENU_ROW_COUNT - first) count = TEXTMENU_ROW_COUNT - first;

    if (menu->selectionMode == 3) {
        menu->selection2 = -1;
        int32_t last = menu->selection1 < TEXTMENU_ROW_COUNT ? menu->selection1 : TEXTMENU_ROW_COUNT - 1;
        for (int32_t r = last; r >= 0; --r) {
            if (menu->entryHighlight[r] == 1) {
                menu->selection2 = r;
                break;
            }
        }
    }

    // Positions come from scripts and wrap as script arithmetic does.
    for (int32_t i = 0; i < count; ++i, y = (int32_t)((uint32_t)y + SYSTEM_GLYPH_SIZE)) {
        int32_t row = first + i;
        int32_t rowX;
        switch (menu->alignment) {
            case 0: rowX = x; break;
            case 1:
                rowX = (int32_t)((uint32_t)x - (uint32_t)(SYSTEM_GLYPH_SIZE * menu->entrySize[row]));
                break;
            case 2:
                rowX = (int32_t)((uint32_t)x - (uint32_t)(SYSTEM_GLYPH_SIZE * (menu->entrySize[row] / 2)));
                break;
            default: return;
        }
        switch (menu->selectionMode) {
            case 1:
                DrawTextMenuEntry(menu, row, rowX, y, row == menu->selection1 ? HIGHLIGHT_OFFSET : 0);
                break;
            case 2:
                DrawTextMenuEntry(menu, row, rowX, y,
                                  (row == menu->selection1 || row == menu->selection2) ? HIGHLIGHT_OFFSET
                                                                                       : 0);
                break;
            case 3:
                if (row == menu->selection1)
                    DrawTextMenuEntry(menu, row, rowX, y, HIGHLIGHT_OFFSET);
                else if (row == menu->selection2)
                    DrawStageTextEntry(menu, row, rowX, y, HIGHLIGHT_OFFSET);
                else
                    DrawTextMenuEntry(menu, row, rowX, y, 0);
                break;
            default: return;
        }
    }
}

// The index of the first font character with this id, or 0 when the font has none.
static uint16_t FontIndexOf(int32_t code) {
    for (int32_t i = 0; i < FONTCHAR_COUNT; ++i) {
        if (fontCharacterList[i].id == code) return (uint16_t)i;
    }
    return 0;
}

void LoadTextFile(TextMenu *menu, const char *path, uint8_t mapToFont) {
    FileInfo info;
    if (!LoadFile(path, &info)) return;
    menu->textDataPos = 0;
    menu->rowCount = 0;
    menu->entryStart[0] = 0;
    menu->entrySize[0] = 0;
    int32_t row = 0;

    uint8_t b[2] = {0, 0};
    bool wide = false;
    bool havePending = false;
    if (!ReachedEndOfFile()) {
        FileRead(b, 1);
        if (b[0] == 0xFF) {
            // 16-bit text: the byte after the 0xFF marker is not text.
            wide = true;
            if (!ReachedEndOfFile()) FileRead(b + 1, 1);
        } else {
            havePending = true;
        }
    }
    while (menu->textDataPos < TEXTMENU_DATA_SIZE) {
        int32_t code;
        if (havePending) {
            code = b[0];
            havePending = false;
        } else {
            if (ReachedEndOfFile()) break;
            if (wide) {
                FileRead(b, 1);
                if (ReachedEndOfFile()) break; // half a character at the end
                FileRead(b + 1, 1);
                code = b[0] | (b[1] << 8);
            } else {
                FileRead(b, 1);
                code = b[0];
            }
        }
        if (code == LINE_FEED) continue;
        if (code == CARRIAGE_RETURN) {
            if (row + 1 >= TEXTMENU_ROW_COUNT) break;
            ++row;
            menu->entryStart[row] = menu->textDataPos;
            menu->entrySize[row] = 0;
            continue;
        }
        menu->textData[menu->textDataPos++] = mapToFont == 1 ? FontIndexOf(code) : (uint16_t)code;
        ++menu->entrySize[row];
    }
    menu->rowCount = (uint16_t)(row + 1);
    CloseFile();
}

void LoadFontFile(const char *path) {
    FileInfo info;
    if (!LoadFile(path, &info)) return;
    // Records until the end of the file: id, srcX, srcY, width, height, pivotX, pivotY, xAdvance and
    // two unused bytes; the list holds FONTCHAR_COUNT of them.
    for (int32_t k = 0; k < FONTCHAR_COUNT && !ReachedEndOfFile(); ++k) {
        uint8_t r[FONT_RECORD_SIZE] = {};
        FileRead(r, FONT_RECORD_SIZE);
        FontCharacter &f = fontCharacterList[k];
        f.id = (int32_t)((uint32_t)r[0] | ((uint32_t)r[1] << 8) | ((uint32_t)r[2] << 16) |
                         ((uint32_t)r[3] << 24));
        f.srcX = (int16_t)(r[4] | (r[5] << 8));
        f.srcY = (int16_t)(r[6] | (r[7] << 8));
        f.width = (int16_t)(r[8] | (r[9] << 8));
        f.height = (int16_t)(r[10] | (r[11] << 8));
        f.pivotX = (int16_t)(r[12] | (r[13] << 8));
        f.pivotY = (int16_t)(r[14] | (r[15] << 8));
        f.xAdvance = (int16_t)(r[16] | (r[17] << 8));
    }
    CloseFile();
}

void DrawBitmapText(TextMenu *menu, int32_t x, int32_t y, int32_t scale, int32_t lineSpacing,
                    int32_t firstRow, int32_t rowCount) {
    int64_t end = rowCount < 0 ? menu->rowCount : (int64_t)firstRow + rowCount;
    if (end > menu->rowCount) end = menu->rowCount;
    if (firstRow < 0) firstRow = 0;
    // Positions keep 9 fraction bits; scale 512 is 100 %.
    int64_t penY = (int64_t)y * 512;
    for (int32_t row = firstRow; row < end; ++row) {
        int64_t penX = (int64_t)x * 512;
        const uint16_t *text;
        int32_t size;
        if (RowText(menu, row, &text, &size)) {
            for (int32_t i = 0; i < size; ++i) {
                // Character indices past the font list draw nothing.
                if (text[i] >= FONTCHAR_COUNT) continue;
                const FontCharacter &f = fontCharacterList[text[i]];
                DrawScaledSprite(0, (int32_t)(penX >> 9), (int32_t)(penY >> 9), -f.pivotX, -f.pivotY, scale,
                                 scale, f.width, f.height, f.srcX, f.srcY, textMenuSurfaceNo);
                penX += (int64_t)scale * f.xAdvance;
            }
        }
        // a script's scale times its line spacing can pass 64 bits after a few rows; the pen wraps
        penY = (int64_t)((uint64_t)penY + (uint64_t)((int64_t)scale * lineSpacing));
    }
}

// ---- rows from the game configuration ----

static uint8_t ReadConfigByte() {
    uint8_t b = 0;
    FileRead(&b, 1);
    return b;
}

static void ReadConfigString(char *text) {
    uint8_t length = ReadConfigByte();
    FileRead(text, length);
    text[length] = 0;
}

static void SkipConfigStrings(int32_t count) {
    for (int32_t i = 0; i < count; ++i) FileSkip(ReadConfigByte());
}

void LoadConfigListText(TextMenu *menu, int32_t list) {
    if (list < 0 || list > 4) return;
    FileInfo info;
    if (!LoadFile("Data/Game/GameConfig.bin", &info)) return;
    char text[0x100];
    SkipConfigStrings(2); // title, description
    FileSkip(96 * 3);     // palette
    int32_t objects = ReadConfigByte();
    SkipConfigStrings(2 * objects); // names, then script paths
    int32_t variables = ReadConfigByte();
    for (int32_t i = 0; i < variables; ++i) {
        SkipConfigStrings(1);
        FileSkip(4);
    }
    int32_t sounds = ReadConfigByte();
    SkipConfigStrings(2 * sounds); // names, then paths
    int32_t players = ReadConfigByte();
    if (list == 0) {
        for (int32_t i = 0; i < players; ++i) {
            ReadConfigString(text);
            AddTextMenuEntry(menu, text);
        }
        CloseFile();
        return;
    }
    SkipConfigStrings(players);
    // Stage lists in file order: presentation, regular, special, bonus.
    for (int32_t l = 1; l <= list; ++l) {
        int32_t stages = ReadConfigByte();
        for (int32_t s = 0; s < stages; ++s) {
            SkipConfigStrings(2); // folder, act id
            if (l == list) {
                ReadConfigString(text);
                int32_t row = menu->rowCount;
                AddTextMenuEntry(menu, text);
                uint8_t highlighted = ReadConfigByte();
                if (row < TEXTMENU_ROW_COUNT) menu->entryHighlight[row] = highlighted;
            } else {
                SkipConfigStrings(1);
                FileSkip(1);
            }
        }
    }
    CloseFile();
}
