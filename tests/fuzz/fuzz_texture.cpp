// Fuzz target: any bytes as a PNG texture, loaded by LoadTexture in each pixel format (into a table
// that may be nearly full) and again by ReplaceTexture over the slot, then drawn; the stand-in GL
// reads every pixel the upload promises.
// Input: [mode][8 parameter bytes][the file]. Mode bits 0-1: format (0 and 3 give RGBA8888); bit 2:
// the entry is enciphered; bit 3: the table has one slot left; bit 4: the file replaces the
// picture of a slot loaded from a small PNG of the pack first.
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

namespace {

// A 2 x 2 PNG, stored without compression.
iofix::Bytes SmallPng() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
            0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A,
            0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x0E, 0x00, 0xF1, 0xFF,
            0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

void CheckTable() {
    Check(textureCount >= 1 && textureCount <= TEXTURE_COUNT);
    for (const TextureInfo &t : textureList) {
        fuzzeng::CheckTerminated(t.name, sizeof(t.name));
        if (t.format != 0 && t.format != 4) Check(t.width >= 1 && t.height >= 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = fuzzdev::SetUpDeviceOnce();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    fuzzeng::Split input = fuzzeng::SplitInput(data + 1, size - 1, 8);
    static const iofix::Bytes small = SmallPng();
    fuzzeng::InstallPack(
        {{"Data/Game/Menu/Fuzz.png", input.file, (mode & 4) != 0}, {"Data/Game/Menu/Small.png", small}});
    const int32_t format = mode & 3;

    ClearTextures();
    if (mode & 8) {
        // 126 slots taken by pictures loaded earlier
        for (int32_t i = 1; i < TEXTURE_COUNT - 1; ++i) {
            TextureInfo &t = textureList[i];
            snprintf(t.name, sizeof(t.name), "Data/Game/Menu/Other%d.png", i);
            t.width = t.height = 8;
            t.widthFactor = t.heightFactor = 0.125f;
            t.format = 3;
            glGenTextures(1, &t.id);
            glBindTexture(GL_TEXTURE_2D, t.id);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        textureCount = TEXTURE_COUNT - 1;
    }
    int32_t slot;
    if (mode & 16) {
        slot = LoadTexture("Data/Game/Menu/Small.png", format);
        ReplaceTexture("Data/Game/Menu/Fuzz.png", uint8_t(slot));
    } else {
        slot = LoadTexture("Data/Game/Menu/Fuzz.png", format);
        fuzzeng::CheckReaderIdle();
        // found again by name, or refused again in the same way
        Check(LoadTexture("Data/Game/Menu/Fuzz.png", format) == slot);
        if (slot > 0) ReplaceTexture("Data/Game/Menu/Fuzz.png", uint8_t(slot));
    }
    fuzzeng::CheckReaderIdle();
    CheckTable();
    Check(slot >= 0 && slot < TEXTURE_COUNT);

    fuzzeng::Params &p = input.params;
    float x = float(p.S16()) / 8.0f, y = float(p.S16()) / 8.0f;
    float w = float(p.S16() & 1023), h = float(p.S16() & 1023);
    RenderImage(x, y, 160.0f, 1.0f, 1.0f, w / 2, h / 2, w, h, 0.0f, 0.0f, 255, uint8_t(slot));
    RenderImageFlipH(x, y, 160.0f, 0.5f, 2.0f, 0.0f, 0.0f, w, h, 1.0f, 1.0f, 128, uint8_t(slot));
    RenderImageClipped(x, y, 160.0f, 1.0f, 1.0f, 0.0f, 0.0f, w, h, 0.0f, 0.0f, 255, uint8_t(slot));
    fuzzdev::SubmitFrame();
    ClearTextures();
    CloseCASKContainers();
    return 0;
}
