// The render device on a real headless GL ES 1.1 context: set-up, the frame buffer reaching the
// screen in 16- and 32-bit modes, the projection, blending, textures, meshes with depth and light.
// Pixels are compared with a small tolerance: software rasterisers differ slightly between versions.
#include "engine/core/core.h"
#include "engine/math/maths.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "tests/support/device_fixtures.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using devicefix::PixelAt;
using devicefix::Rgba;
using devicefix::SURFACE_HEIGHT;
using devicefix::SURFACE_WIDTH;

::testing::AssertionResult Near(const Rgba &got, const Rgba &want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

class DeviceGL : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!devicefix::EnsureGlContext()) GTEST_SKIP() << "no EGL surfaceless platform on this machine";
        ReleaseRenderDevice();
        convertTo32Bit = 0;
        mixFiltersOnJekyll = 1;
        devicefix::InitDevice(SURFACE_WIDTH, SURFACE_HEIGHT);
        ResetRenderStates();
    }
};

TEST_F(DeviceGL, InitDerivesFrameSizeAndTables) {
    struct Case {
        const char *name;
        int32_t width, height;
        float xsizeF;
        int32_t renderWidth, lineSize;
        uint8_t highRes, bits32;
    } cases[] = {
        {"854x480-capped-at-424", 854, 480, 427.0f, 424, 432, 0, 0},
        {"640x480", 640, 480, 320.0f, 320, 320, 0, 0},
        {"800x480", 800, 480, 400.0f, 400, 400, 0, 0},
        {"1280x720-high-res-16-bit", 1280, 720, 1280.0f / 720.0f * 240.0f, 424, 432, 1, 0},
        {"2560x1440-switches-to-32-bit", 2560, 1440, 2560.0f / 1440.0f * 240.0f, 424, 432, 1, 1},
        {"no-display-size-yet-is-4-by-3", 0, 0, 320.0f, 320, 320, 0, 0},
    };
    for (const auto &c : cases) {
        convertTo32Bit = 0;
        displaySettings.focusState = 2;
        displaySettings.width = c.width;
        displaySettings.height = c.height;
        EXPECT_EQ(InitRenderDevice(), 1) << c.name;
        EXPECT_FLOAT_EQ(SCREEN_XSIZE_F, c.xsizeF) << c.name;
        EXPECT_FLOAT_EQ(SCREEN_XCENTER_F, c.xsizeF / 2) << c.name;
        EXPECT_EQ(SCREEN_XSIZE, c.renderWidth) << c.name;
        EXPECT_EQ(GFX_LINESIZE, c.lineSize) << c.name;
        EXPECT_EQ(useHighResAssets, c.highRes) << c.name;
        EXPECT_EQ(convertTo32Bit, c.bits32) << c.name;
        EXPECT_EQ(displaySettings.focusState, 0) << c.name;
        EXPECT_EQ(textureCount, 1) << c.name;
        EXPECT_EQ(textureList[0].width, 512) << c.name;
        EXPECT_EQ(textureList[0].height, 256) << c.name;
        EXPECT_EQ(textureList[0].format, 4) << c.name;
        EXPECT_NE(textureList[0].id, 0u) << c.name;
        EXPECT_EQ(renderStateCount, -1) << c.name;
        ReleaseRenderDevice();
    }
    // Low three bits stay clear and the alpha byte is 0: bytes red, green, blue, 0.
    EXPECT_EQ(gfxPalette16to32[0xFFFF], 0x00F8F8F8u);
    EXPECT_EQ(gfxPalette16to32[1u << 11], 0x08u);
    EXPECT_EQ(gfxPalette16to32[1u << 6], 0x0800u);
    EXPECT_EQ(gfxPalette16to32[1u << 1], 0x080000u);
}

TEST_F(DeviceGL, EmptyFrameLeavesTheScreenAlone) {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RenderScene();
    EXPECT_TRUE(Near(PixelAt(devicefix::ReadSurface(), 20, 20), {0, 255, 0, 255}, 0)) << "not even cleared";

    // With one state queued the scene is cleared first, with the clear colour the device set up.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    RenderRect(-20, 20, 160, 40, 40, 255, 255, 255, 255);
    RenderScene();
    auto surface = devicefix::ReadSurface();
    EXPECT_TRUE(Near(PixelAt(surface, 2, 2), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(surface, 32, 24), {255, 255, 255, 255}, 0));
}

// A frame of four quadrants: A on the top-left 160 x 120 frame pixels, B elsewhere.
void DrawQuadrantFrame(uint8_t a, uint8_t b) {
    ClearScreen(b);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) frameBuffer[y * GFX_LINESIZE + x] = gfxPalette16[a];
}

TEST_F(DeviceGL, FrameBufferReachesTheScreen) {
    SetPaletteEntry(5, 200, 100, 40);
    SetPaletteEntry(6, 16, 240, 128);
    struct Case {
        const char *name;
        uint8_t bits32, mix;
        Rgba a, b;      // the two colours as the driver shows them
        bool sharpPass; // the second, nearest-filtered translucent pass was made
    } cases[] = {
        // 5-bit channels expanded by the driver: 25 -> 206, 12 -> 99, 5 -> 41; 2 -> 16, 30 -> 247, 16 -> 132.
        {"16-bit-two-pass", 0, 1, {206, 99, 41, 255}, {16, 247, 132, 255}, true},
        {"16-bit-mixing-off", 0, 0, {206, 99, 41, 255}, {16, 247, 132, 255}, false},
        // The doubled 32-bit image carries the channels shifted left by 3, without replication.
        {"32-bit-one-pass", 1, 1, {200, 96, 40, 255}, {16, 240, 128, 255}, false},
    };
    for (const auto &c : cases) {
        ReleaseRenderDevice();
        convertTo32Bit = c.bits32;
        mixFiltersOnJekyll = c.mix;
        devicefix::InitDevice(SURFACE_WIDTH, SURFACE_HEIGHT);
        DrawQuadrantFrame(5, 6);
        ResetRenderStates();
        TransferQuillBuffer();
        RenderQuillBuffer(64, 160.0f);
        RenderScene();

        auto surface = devicefix::ReadSurface();
        // One surface pixel is 5 x 5 frame pixels; sample away from the quadrant edges.
        EXPECT_TRUE(Near(PixelAt(surface, 10, 10), c.a, 2)) << c.name << " top-left";
        EXPECT_TRUE(Near(PixelAt(surface, 50, 10), c.b, 2)) << c.name << " top-right";
        EXPECT_TRUE(Near(PixelAt(surface, 10, 40), c.b, 2)) << c.name << " bottom-left";
        EXPECT_TRUE(Near(PixelAt(surface, 63, 47), c.b, 2)) << c.name << " bottom-right corner";
        EXPECT_TRUE(Near(PixelAt(surface, 0, 0), c.a, 2)) << c.name << " top-left corner";

        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, textureList[0].id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(filter, c.sharpPass ? GL_NEAREST : GL_LINEAR) << c.name;
        EXPECT_EQ(glIsEnabled(GL_BLEND), c.sharpPass ? GL_TRUE : GL_FALSE)
            << c.name << ": the sharp pass leaves blending on";
    }
}

TEST_F(DeviceGL, ScreenPlaneAtDepth160SpansTheView) {
    struct Case {
        const char *name;
        float z;
        int insideX, outsideX; // surface columns just inside and outside the right half
        int insideY, outsideY; // surface rows inside and outside the top band
    } cases[] = {
        // At depth 160, x 0..XC is the right half and y 120..60 the top quarter (12 of 48 rows).
        {"screen-plane", 160.0f, 33, 30, 10, 14},
        // Twice as far away the same rectangle covers half of it.
        {"twice-as-far", 320.0f, 34, 30, 16, 20},
    };
    for (const auto &c : cases) {
        ResetRenderStates();
        RenderRect(0.0f, 120.0f, c.z, SCREEN_XCENTER_F, 60.0f, 255, 0, 0, 255);
        RenderScene();
        auto surface = devicefix::ReadSurface();
        const int topRow = c.z == 160.0f ? 0 : 13;
        EXPECT_TRUE(Near(PixelAt(surface, c.insideX, c.insideY), {255, 0, 0, 255}, 0)) << c.name;
        EXPECT_TRUE(Near(PixelAt(surface, c.outsideX, c.insideY), {0, 0, 0, 255}, 0)) << c.name;
        EXPECT_TRUE(Near(PixelAt(surface, c.insideX, c.outsideY), {0, 0, 0, 255}, 0)) << c.name;
        EXPECT_TRUE(Near(PixelAt(surface, c.insideX, topRow), {255, 0, 0, 255}, 0)) << c.name << " top edge";
    }
    // The far rectangle ends at three quarters of the width.
    auto surface = devicefix::ReadSurface();
    EXPECT_TRUE(Near(PixelAt(surface, 46, 16), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(surface, 49, 16), {0, 0, 0, 255}, 0));
}

TEST_F(DeviceGL, BlendModes) {
    struct Case {
        const char *name;
        uint8_t mode;
        int32_t alpha;
        int expected; // grey level over the black clear
    } cases[] = {
        {"opaque-ignores-alpha", 0, 128, 255},         {"alpha-blend", 1, 128, 128},
        {"mode-2-blends-like-1", 2, 64, 64},           {"mode-3-blends-like-1", 3, 192, 192},
        {"unknown-mode-changes-nothing", 9, 128, 255},
    };
    for (const auto &c : cases) {
        ResetRenderStates();
        SetRenderBlendMode(c.mode);
        RenderRect(-SCREEN_XCENTER_F, 120.0f, 160.0f, SCREEN_XSIZE_F, 240.0f, 255, 255, 255, c.alpha);
        RenderScene();
        EXPECT_TRUE(
            Near(PixelAt(devicefix::ReadSurface(), 32, 24), {c.expected, c.expected, c.expected, 255}, 3))
            << c.name;
    }
}

// A 2 x 2 texture made directly with GL: red, green on top, blue, white below; sharp filtering so
// each quarter of a full-screen image shows one texel.
uint32_t MakeCheckerTexture(int slot) {
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    TextureInfo &t = textureList[slot];
    t.id = id;
    t.width = t.height = 2;
    t.widthFactor = t.heightFactor = 0.5f;
    t.format = 3;
    if (textureCount <= slot) textureCount = slot + 1;
    return id;
}

TEST_F(DeviceGL, ImagesSampleTheirTexture) {
    MakeCheckerTexture(1);
    struct Case {
        const char *name;
        bool flip;
        Rgba topLeft, topRight, bottomLeft;
    } cases[] = {
        {"plain", false, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {"flipped", true, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}},
    };
    for (const auto &c : cases) {
        ResetRenderStates();
        auto draw = c.flip ? RenderImageFlipH : RenderImage;
        // Pivot at the centre, scaled so the 2 x 2 texels fill the view.
        draw(0, 0, 160, SCREEN_XCENTER_F, 120, 1, 1, 2, 2, 0, 0, 255, 1);
        RenderScene();
        auto surface = devicefix::ReadSurface();
        EXPECT_TRUE(Near(PixelAt(surface, 8, 8), c.topLeft, 0)) << c.name;
        EXPECT_TRUE(Near(PixelAt(surface, 56, 8), c.topRight, 0)) << c.name;
        EXPECT_TRUE(Near(PixelAt(surface, 8, 40), c.bottomLeft, 0)) << c.name;
    }

    // The vertex colour tints images; a matrix moves them.
    float shift[16];
    MatrixTranslateXYZ(shift, SCREEN_XCENTER_F, 0, 0);
    ResetRenderStates();
    SetRenderVertexColor(128, 255, 255);
    SetRenderMatrix(shift);
    RenderImage(0, 0, 160, SCREEN_XCENTER_F, 120, 1, 1, 2, 2, 0, 0, 255, 1);
    RenderScene();
    auto surface = devicefix::ReadSurface();
    EXPECT_TRUE(Near(PixelAt(surface, 40, 8), {128, 0, 0, 255}, 1))
        << "red texel, half-red tint, shifted right";
    EXPECT_TRUE(Near(PixelAt(surface, 40, 40), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(surface, 8, 8), {0, 0, 0, 255}, 0));
}

// A full-view square at depth z as a mesh of its own.
struct SquareMesh {
    DrawVertex vertices[4];
    uint16_t indices[6] = {2, 1, 0, 2, 3, 1};
    MeshInfo mesh;
    SquareMesh(float z, uint8_t r, uint8_t g, uint8_t b, float normalZ) {
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            vertices[i] = DrawVertex{};
            vertices[i].x = corners[i][0] * SCREEN_XCENTER_F * z / 160.0f;
            vertices[i].y = corners[i][1] * 120.0f * z / 160.0f;
            vertices[i].z = z;
            vertices[i].nz = normalZ;
            vertices[i].r = r;
            vertices[i].g = g;
            vertices[i].b = b;
            vertices[i].a = 255;
        }
        mesh = MeshInfo{};
        mesh.vertices = vertices;
        mesh.indices = indices;
        mesh.vertexCount = 4;
        mesh.indexCount = 6;
        mesh.frameCount = 1;
        mesh.texture = 255;
    }
};

TEST_F(DeviceGL, MeshesUseDepthTestAndLight) {
    SquareMesh nearRed(150.0f, 255, 0, 0, -1.0f);
    SquareMesh farBlue(170.0f, 0, 0, 255, -1.0f);
    struct DepthCase {
        const char *name;
        uint8_t depthTest;
        Rgba expected;
    } depthCases[] = {
        {"depth-test-keeps-the-nearer", 1, {255, 0, 0, 255}},
        {"without-depth-test-the-later-wins", 0, {0, 0, 255, 255}},
    };
    for (const auto &c : depthCases) {
        ResetRenderStates();
        RenderMesh(&nearRed.mesh, 0, c.depthTest);
        RenderMesh(&farBlue.mesh, 0, c.depthTest);
        RenderScene();
        EXPECT_TRUE(Near(PixelAt(devicefix::ReadSurface(), 32, 24), c.expected, 0)) << c.name;
    }

    // Lit meshes ignore their vertex colours; light 0 sits at the eye with an ambient of 2.
    struct LightCase {
        const char *name;
        uint8_t colourMode;
        float normalZ;
        int minGrey, maxGrey;
    } lightCases[] = {
        {"lit-facing-the-light", 1, -1.0f, 200, 255},
        {"lit-facing-away-gets-ambient-only", 1, 1.0f, 95, 130},
    };
    for (const auto &c : lightCases) {
        SquareMesh square(160.0f, 0, 0, 255, c.normalZ);
        ResetRenderStates();
        RenderMesh(&square.mesh, c.colourMode, 0);
        RenderScene();
        Rgba p = PixelAt(devicefix::ReadSurface(), 32, 24);
        EXPECT_GE(p.r, c.minGrey) << c.name;
        EXPECT_LE(p.r, c.maxGrey) << c.name;
        EXPECT_NEAR(p.r, p.b, 2) << c.name << ": white light, vertex colour unused";
        // Nothing lit is left switched on for the next frame's images.
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE) << c.name;
        GLboolean normals = GL_TRUE;
        glGetBooleanv(GL_NORMAL_ARRAY, &normals);
        EXPECT_EQ(normals, GL_FALSE) << c.name;
    }
}

TEST_F(DeviceGL, ReleaseDeletesEveryTexture) {
    uint32_t frame = textureList[0].id;
    uint32_t extra = MakeCheckerTexture(1);
    strcpy(textureList[1].name, "data/game/menu.png");
    ASSERT_EQ(textureCount, 2);
    ReleaseRenderDevice();
    EXPECT_EQ(textureCount, 0);
    EXPECT_EQ(textureList[1].name[0], 0);
    EXPECT_EQ(glIsTexture(frame), GL_FALSE);
    EXPECT_EQ(glIsTexture(extra), GL_FALSE);
    ResetRenderStates();
    RenderImage(0, 0, 160, 1, 1, 0, 0, 2, 2, 0, 0, 255, 1);
    EXPECT_EQ(vertexListSize, 0) << "a released slot draws nothing";
}

} // namespace
