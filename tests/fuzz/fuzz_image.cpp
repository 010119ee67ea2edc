// Fuzz target: any bytes as a sprite sheet (GIF, BMP or the 16-bit layout), the stage tile sheet or a
// palette file, loaded from a pack entry; then the loaded sheet drawn by every sprite primitive with
// rectangles, positions, scales and angles from the input, removed again (the store is compacted),
// and the palette calls scripts make with banks and ranges from the input.
// Input: [mode][80 parameter bytes][the file]. Mode bits 0-1: 0 GIF, 1 BMP, 2 16-bit layout, 3 palette;
// bit 2: the entry is enciphered; bit 3: the store is nearly full before the load; bit 4 (with GIF):
// load it as the stage tile sheet instead.
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

namespace {

bool SetUpOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    SetScreenRenderSize(128, 128); // a narrow frame keeps every full-screen blit cheap
    return true;
}

void CheckSurfaces() {
    Check(gfxDataPosition >= 0 && gfxDataPosition <= GRAPHIC_DATA_SIZE);
    for (const GraphicsSurface &s : gfxSurface) fuzzeng::CheckTerminated(s.name, sizeof(s.name));
    Check(gfxPalette16 >= &gfxPalette16_Data[0][0] &&
          gfxPalette16 <= &gfxPalette16_Data[PALETTE_BANK_COUNT - 1][0]);
}

// Every primitive that reads a sheet, over a rectangle the input chooses.
void DrawFromSheet(fuzzeng::Params &p, int32_t surface) {
    for (int round = 0; round < 3; ++round) {
        int32_t x = p.S16() % 300, y = p.S16() % 300;
        int32_t w = p.S16(), h = p.S16(), sx = p.S16(), sy = p.S16();
        int32_t pivotX = p.S16() % 512, pivotY = p.S16() % 512;
        int32_t scale = p.S16(), angle = p.S16();
        uint8_t direction = p.U8();
        int32_t alpha = p.S16();
        DrawSprite(x, y, w, h, sx, sy, surface);
        DrawSpriteFlipped(x, y, w, h, sx, sy, direction & 3, surface);
        DrawBlendedSprite(x, y, w, h, sx, sy, surface);
        DrawAlphaBlendedSprite(x, y, w, h, sx, sy, alpha, surface);
        DrawAdditiveBlendedSprite(x, y, w, h, sx, sy, alpha, surface);
        DrawSubtractiveBlendedSprite(x, y, w, h, sx, sy, alpha, surface);
        DrawScaledSprite(direction, x, y, pivotX, pivotY, scale, scale ^ angle, w, h, sx, sy, surface);
        DrawScaledTintMask(direction, x, y, pivotX, pivotY, scale, scale, w, h, sx, sy, surface);
        DrawRotatedSprite(direction, x, y, pivotX, pivotY, sx, sy, w, h, angle, surface);
        DrawRotoZoomSprite(direction, x, y, pivotX, pivotY, sx, sy, w, h, angle, scale, surface);
        Vertex quad[4] = {
            {x, y, sx, sy}, {x + w, y, sx + w, sy}, {x, y + h, sx, sy + h}, {x + w, y + h, sx + w, sy + h}};
        DrawTexturedQuad(quad, surface);
    }
}

void Palettes(fuzzeng::Params &p) {
    int32_t bank = p.S16(), dest = p.S16(), start = p.S16(), end = p.S16() % 1024;
    LoadPalette("Fuzz.act", bank, dest, start, end);
    fuzzeng::CheckReaderIdle();
    SetActivePalette(p.U8(), p.S16(), p.S16());
    CopyPalette(p.U8(), p.U8(), p.U8(), p.U8(), p.U8());
    RotatePalette(p.U8() & 7, p.U8(), p.U8(), p.U8());
    SetLimitedFade(p.U8(), p.U8(), p.U8(), p.U8(), p.S16(), p.S16(), p.S16());
    SetFade(p.U8(), p.U8(), p.U8(), p.S16());
    ClearScreen(p.U8());
    DrawRectangle(p.S16() % 300, p.S16() % 300, p.S16(), p.S16(), p.U8(), p.U8(), p.U8(), p.S16());
    SetActivePalette(0, 0, SCREEN_YSIZE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    fuzzeng::Split input = fuzzeng::SplitInput(data + 1, size - 1, 80);
    const int kind = mode & 3;
    const bool enciphered = (mode & 4) != 0;
    const bool tileSheet = kind == 0 && (mode & 16);
    static const char *const names[4] = {"Fuzz.gif", "Fuzz.bmp", "Fuzz.pvr", "Fuzz.act"};
    std::string path = kind == 3 ? "Data/Palettes/Fuzz.act" : std::string("Data/Sprites/") + names[kind];
    if (tileSheet) path = "Data/Stages/Fuzz/16x16Tiles.gif";
    fuzzeng::InstallPack({{path, input.file, enciphered}});

    ClearGraphicsData();
    SetActivePalette(0, 0, SCREEN_YSIZE);
    // a picture already stored, so compaction has something to move
    gfxSurface[0] = GraphicsSurface{"Data/Sprites/Before.gif", 64, 64, 6, 8, 0};
    gfxDataPosition = (mode & 8) ? GRAPHIC_DATA_SIZE - 1000 : 64 * 64;

    if (kind == 3) {
        Palettes(input.params);
        CheckSurfaces();
    } else if (tileSheet) {
        memset(rStageList, 0, sizeof(rStageList));
        strcpy(rStageList[0].folder, "Fuzz");
        activeStageList = 1;
        stageListPosition = 0;
        LoadStageGIFFile(0);
        fuzzeng::CheckReaderIdle();
        Copy16x16Tile(input.params.S16(), input.params.S16());
    } else {
        int32_t slot = AddGraphicsFile(names[kind]);
        fuzzeng::CheckReaderIdle();
        CheckSurfaces();
        Check(slot >= 0 && slot < SURFACE_COUNT);
        DrawFromSheet(input.params, slot);
        // the same sheet is found again, not loaded twice
        Check(AddGraphicsFile(names[kind]) == slot);
        RemoveGraphicsFile("", slot);
        CheckSurfaces();
        DrawFromSheet(input.params, 0);
        RemoveGraphicsFile("Data/Sprites/Before.gif", -1);
        CheckSurfaces();
    }
    CloseCASKContainers();
    return 0;
}
