// Faults that the fuzz targets and the thread stress run found in the engine's subsystems, each kept
// as the smallest case that shows it. The stand-in GL counts what a driver would refuse instead of
// aborting, so a case can say what went wrong.
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/fake_gl.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

namespace {

class Findings : public ::testing::Test {
  protected:
    void SetUp() override {
        fakegl::Reset();
        fakegl::abortOnFault = false;
    }
    void TearDown() override {
        ReleaseRenderDevice();
        convertTo32Bit = 0;
        fakegl::abortOnFault = true;
    }
    void ExpectNoFault(const char *name) {
        EXPECT_EQ(fakegl::state.faults, 0u)
            << name << ": " << (fakegl::state.lastFault ? fakegl::state.lastFault : "");
        fakegl::state.faults = 0;
    }
};

// The host may ask for the 32-bit frame at any time; the frame texture keeps the layout it was made
// in until the device is made again, so the upload always fits it.
TEST_F(Findings, ThirtyTwoBitFrameAskedForAfterStartUpFitsTheFrameTexture) {
    struct Case {
        const char *name;
        bool before;         // 32 bits asked for before the device was made
        bool after;          // and after
        bool remade;         // the device made again (a recreated surface)
        int32_t uploadWidth; // of the frame image uploaded: the line, doubled at 32 bits
        GLenum uploadType;
    };
    const Case cases[] = {
        {"16-bit", false, false, false, 432, GL_UNSIGNED_SHORT_5_5_5_1},
        {"32-bit-from-the-start", true, true, false, 2 * 432, GL_UNSIGNED_BYTE},
        {"32-bit-asked-late-keeps-16-until-remade", false, true, false, 432, GL_UNSIGNED_SHORT_5_5_5_1},
        {"32-bit-asked-late-then-remade", false, true, true, 2 * 432, GL_UNSIGNED_BYTE},
    };
    for (const Case &c : cases) {
        ReleaseRenderDevice();
        fakegl::Reset();
        convertTo32Bit = c.before;
        SetScreenDimensions(854, 480); // 424 pixels wide in lines of 432
        InitRenderDevice();
        convertTo32Bit = c.before || c.after;
        if (c.remade) InitRenderDevice();
        TransferQuillBuffer();
        ExpectNoFault(c.name);
        EXPECT_EQ(fakegl::state.lastUpload.type, c.uploadType) << c.name;
        EXPECT_EQ(fakegl::state.lastUpload.width, c.uploadWidth) << c.name;
    }
}

// A replacement picture is drawn with the slot's own size; one larger than the texture would be
// uploaded past its edges, so it is refused, and one that fits replaces the corner it covers.
TEST_F(Findings, ReplacingATextureWithALargerPictureChangesNothing) {
    fixture::LooseFiles files;
    auto png = [](int width, int height) {
        return devicefix::EncodePng(width, height, std::vector<uint8_t>(size_t(width * height * 4), 200));
    };
    files.Write("Data/Game/Menu/Small.png", png(8, 4));
    files.Write("Data/Game/Menu/Wider.png", png(9, 4));
    files.Write("Data/Game/Menu/Taller.png", png(8, 5));
    files.Write("Data/Game/Menu/Fits.png", png(6, 3));
    SetScreenDimensions(854, 480);
    InitRenderDevice();
    struct Case {
        const char *name;
        const char *path;
        bool uploaded;
    };
    const Case cases[] = {
        {"wider-than-the-texture", "Data/Game/Menu/Wider.png", false},
        {"taller-than-the-texture", "Data/Game/Menu/Taller.png", false},
        {"inside-the-texture", "Data/Game/Menu/Fits.png", true},
        {"the-same-size", "Data/Game/Menu/Small.png", true},
    };
    for (const Case &c : cases) {
        ClearTextures();
        const int32_t slot = LoadTexture("Data/Game/Menu/Small.png", 3);
        ASSERT_GT(slot, 0) << c.name;
        const uint64_t uploads = fakegl::state.uploads;
        ReplaceTexture(c.path, uint8_t(slot));
        ExpectNoFault(c.name);
        EXPECT_EQ(fakegl::state.uploads - uploads, c.uploaded ? 1u : 0u) << c.name;
        EXPECT_EQ(textureList[slot].width, 8) << c.name;
        EXPECT_EQ(textureList[slot].height, 4) << c.name;
        EXPECT_EQ(cFileHandle, nullptr) << c.name;
    }
    ClearTextures();
}

} // namespace
