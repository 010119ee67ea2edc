// Fuzz target: any bytes as a bitmap font descriptor, loaded once or twice into a font (the second
// load adds its glyphs after the first's), then texts converted with it, a time string, and the
// glyph strings measured and drawn, plain and clipped.
// Input: [mode][24 parameter bytes][the file]. Mode bit 0: the entry is enciphered; bit 1: load it
// twice; bits 2-3: the font slot. The parameter bytes are also the text converted with the font.
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = fuzzdev::SetUpDeviceOnce();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    fuzzeng::Split input = fuzzeng::SplitInput(data + 1, size - 1, 24);
    fuzzeng::InstallPack({{"Data/Game/Menu/Fuzz.fnt", input.file, (mode & 1) != 0}});
    const int32_t font = (mode >> 2) & 3;

    ResetBitmapFonts();
    for (BitmapFont &f : fontList) f.lineHeight = f.base = 0.0f;
    LoadBitmapFont("Data/Game/Menu/Fuzz.fnt", font, 1);
    if (mode & 2) LoadBitmapFont("Data/Game/Menu/Fuzz.fnt", font, 2);
    fuzzeng::CheckReaderIdle();
    Check(fontList[font].glyphCount >= 2);

    // the parameter bytes as 8-bit and as 16-bit text, and a fixed text
    char text8[25] = {};
    memcpy(text8, input.params.data, input.params.size);
    uint16_t text16[13] = {};
    memcpy(text16, input.params.data, input.params.size & ~size_t(1));
    static uint16_t glyphs[64];
    static uint16_t small[4];
    const float scale = 0.25f + float(input.params.size) / 16.0f;
    SetStringToFont8(glyphs, "Score: 0123456789 ABC xyz\r!", font);
    RenderText(glyphs, font, -100.0f, 60.0f, 160.0f, scale, 255);
    Check(GetTextWidth(glyphs, font, scale) == GetTextWidth(glyphs, font, scale)); // not NaN
    SetStringToFont8(glyphs, text8, font);
    RenderTextClipped(glyphs, font, 0.0f, 0.0f, 160.0f, scale, 200);
    GetTextHeight(glyphs, font, scale);
    SetStringToFont(glyphs, text16, font);
    RenderText(glyphs, font, 0.0f, -40.0f, 160.0f, 1.0f, 255);
    SetStringToFont8N(small, text8, font, 4);
    Check(small[3] == 0 || small[0] == 0 || small[1] == 0 || small[2] == 0);
    AddTimeStringToFont(glyphs, int32_t(input.params.Next(3)) % 6000000, font);
    RenderText(glyphs, font, 10.0f, 10.0f, 160.0f, scale, 255);
    fuzzdev::SubmitFrame();
    CloseCASKContainers();
    return 0;
}
