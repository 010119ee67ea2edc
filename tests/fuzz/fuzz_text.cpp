// Fuzz target: any bytes as a text file of the developer menu and the scripts' text menus (8-bit, or
// 16-bit behind its 0xFF marker, optionally mapped to font characters), a bitmap font file, or a game
// configuration read for its player or stage list rows; then both menus drawn in every alignment and
// selection mode, and as bitmap text, with the view fields scripts may set taken from the input.
// Input: [mode][24 parameter bytes][the file]. Mode bits 0-1: 0 text, 1 text mapped to the font, 2 font
// file, 3 configuration list (list number from the parameters); bit 2: the entry is enciphered; bit 3:
// the menu already holds rows.
#include "engine/core/core.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

namespace {

bool SetUpOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    SetScreenRenderSize(128, 128);
    // the system font's sheet and a sheet for bitmap text
    ClearGraphicsData();
    gfxSurface[0] = GraphicsSurface{"Data/Game/SystemText.gif", 128, 128, 7, 8, 0};
    gfxSurface[1] = GraphicsSurface{"Data/Sprites/Font.gif", 256, 64, 8, 8, 128 * 128};
    gfxDataPosition = 128 * 128 + 256 * 64;
    for (int32_t i = 0; i < gfxDataPosition; ++i) graphicData[i] = uint8_t(i * 13);
    return true;
}

void CheckMenu(const TextMenu &m) {
    Check(m.rowCount <= TEXTMENU_ROW_COUNT);
    Check(m.textDataPos >= 0 && m.textDataPos <= TEXTMENU_DATA_SIZE);
    for (int32_t r = 0; r < m.rowCount; ++r)
        Check(m.entryStart[r] >= 0 && m.entrySize[r] >= 0 &&
              m.entryStart[r] + m.entrySize[r] <= TEXTMENU_DATA_SIZE);
}

void Draw(TextMenu &m, fuzzeng::Params &p) {
    m.alignment = p.U8() % 4;
    m.selectionMode = p.U8() % 5;
    m.selection1 = p.S16();
    m.selection2 = p.S16();
    m.visibleRowCount = uint16_t(p.Next(2));
    m.visibleRowOffset = uint16_t(p.Next(2));
    DrawTextMenu(&m, p.S16() % 200, p.S16() % 300);
    DrawTextMenuEntry(&m, p.S16(), 10, 10, p.U8());
    DrawStageTextEntry(&m, p.S16(), 10, 20, p.U8());
    DrawBlendedTextMenuEntry(&m, p.S16(), 10, 30, p.U8());
    textMenuSurfaceNo = 1;
    DrawBitmapText(&m, p.S16() % 200, p.S16() % 200, 256 + (p.S16() & 1023), p.S16() % 64, p.S16() % 600,
                   p.S16());
    textMenuSurfaceNo = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    fuzzeng::Split input = fuzzeng::SplitInput(data + 1, size - 1, 24);
    const int kind = mode & 3;
    const char *path = kind == 3   ? "Data/Game/GameConfig.bin"
                       : kind == 2 ? "Data/Game/Font.bin"
                                   : "Data/Game/Text.txt";
    fuzzeng::InstallPack({{path, input.file, (mode & 4) != 0}});

    TextMenu &menu = gameMenu[0];
    SetupTextMenu(&menu, 0);
    if (mode & 8) {
        AddTextMenuEntry(&menu, "A ROW ALREADY THERE");
        AddTextMenuEntry(&menu, " ");
    }
    fuzzeng::Params &p = input.params;
    switch (kind) {
        case 0:
        case 1: LoadTextFile(&menu, path, uint8_t(kind)); break;
        case 2: LoadFontFile(path); break;
        default: LoadConfigListText(&menu, int32_t(int8_t(p.U8())) % 6); break;
    }
    fuzzeng::CheckReaderIdle();
    CheckMenu(menu);
    Draw(menu, p);
    // what a script does next with the rows it loaded
    SetTextMenuEntry(&menu, "EDITED", p.S16() % 600);
    EditTextMenuEntry(&menu, "AGAIN", p.S16() % 600);
    CheckMenu(menu);
    Draw(menu, p);
    CloseCASKContainers();
    return 0;
}
