// Render-state building: how images, rectangles, the frame quad and meshes batch into states, the
// vertices they queue, the table limits, the focus byte, and the doubled 32-bit frame image. No GL is
// needed: the texture slots are filled by hand with made-up GL names.
#include "engine/core/core.h"
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"
#include "engine/render/soft/soft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Made-up GL names, distinct and non-zero, so a textureId of 0 in an expected state can stand for
// a state without a texture name.
constexpr uint32_t FRAME_ID = 900, TEX1_ID = 901, TEX2_ID = 902;

// What one closed (or still open, non-empty) state amounts to.
struct StateSummary {
    uint32_t textureId;
    uint8_t useTexture;
    uint16_t indexCount;
    uint8_t blendMode;
    // Compares the four summary fields, which lets a whole vector of states be checked with one
    // ==. Matrix, depth test and the colour and normal flags are checked separately in the tests
    // below.
    bool operator==(const StateSummary &o) const {
        return textureId == o.textureId && useTexture == o.useTexture && indexCount == o.indexCount &&
               blendMode == o.blendMode;
    }
};

// Builds the text shown when a case fails. std::to_string promotes the uint8_t fields to int, so
// they print as numbers rather than as characters.
std::string Describe(const std::vector<StateSummary> &states) {
    std::string text;
    for (const auto &s : states)
        text += "{tex " + std::to_string(s.textureId) + " use " + std::to_string(s.useTexture) + " idx " +
                std::to_string(s.indexCount) + " blend " + std::to_string(s.blendMode) + "} ";
    return text.empty() ? "(none)" : text;
}

// The states RenderScene would submit: the closed ones plus the open one when it holds indices.
std::vector<StateSummary> Submitted() {
    std::vector<StateSummary> states;
    // renderStateCount is both the number of closed states and the index of the open one; -1 means
    // that no state was opened, so the loop does nothing for -1 and 0. Closed states are copied
    // even without indices, which is why expected lists can hold entries such as {0, 1, 0, 2}.
    for (int32_t i = 0; i < renderStateCount; ++i) {
        const RenderState &s = renderStateList[i];
        states.push_back({s.textureId, s.useTexture, s.indexCount, s.blendMode});
    }
    // A state opened after a mesh or by NewRenderState stays out of the list until something is
    // drawn into it.
    if (renderStateCount >= 0 && currentRenderState.indexCount > 0)
        states.push_back({currentRenderState.textureId, currentRenderState.useTexture,
                          currentRenderState.indexCount, currentRenderState.blendMode});
    return states;
}

void SetSlot(int slot, uint32_t id, int32_t format, int32_t width, int32_t height) {
    TextureInfo &t = textureList[slot];
    // Clears whatever an earlier use of the slot left in the fields that are not set here.
    t = TextureInfo{};
    t.id = id;
    t.format = format;
    t.width = width;
    t.height = height;
    // The factors turn texture pixels into texture coordinates: with width 64, pixel 32 becomes 32
    // / 64 = 0.5. Width and height must not be 0.
    t.widthFactor = 1.0f / float(width);
    t.heightFactor = 1.0f / float(height);
}

DrawVertex meshVertices[3];
// Three indices against the six of a quad, so a mesh state can be told by its indexCount. The
// arrays live at file scope because states point at them and the tests compare those pointers.
uint16_t meshIndices[3] = {2, 1, 0};
MeshInfo mesh;

// The tests work on the engine's global tables, so SetUp rebuilds them before each test and no
// test may rely on what another one queued.
class DeviceStates : public ::testing::Test {
  protected:
    void SetUp() override {
        SetupDrawIndexList();
        // Slots above 2 stay zeroed; slot 7 later serves as the one that was never loaded.
        memset(textureList, 0, sizeof(textureList));
        SetSlot(0, FRAME_ID, 4, 512, 256);
        SetSlot(1, TEX1_ID, 3, 64, 32);
        SetSlot(2, TEX2_ID, 2, 128, 128);
        textureCount = 3;
        // The mesh is a global whose texture is changed by one of the tests, so it is filled
        // afresh here.
        mesh = MeshInfo{};
        mesh.vertices = meshVertices;
        mesh.indices = meshIndices;
        mesh.vertexCount = 3;
        mesh.indexCount = 3;
        mesh.frameCount = 1;
        // A slot number, not a GL name: slot 2 shows up as TEX2_ID in the states.
        mesh.texture = 2;
        ResetRenderStates();
    }
};

// Queues an 8 x 8 image, which is 4 vertices and 6 indices, or nothing if the slot holds no
// texture.
void Image(uint8_t slot) {
    RenderImage(0, 0, 160, 1, 1, 0, 0, 8, 8, 0, 0, 255, slot);
}
void Rect() {
    RenderRect(0, 0, 160, 8, 8, 1, 2, 3, 255);
}

// A quad joins the open state if the texture matches, otherwise it closes that state and starts
// another; a mesh gets an entry of its own. Expected entries read textureId, useTexture,
// indexCount, blendMode: Rect then Image(1) gives {0, 0, 6, 0} and {TEX1_ID, 1, 6, 0}.
TEST_F(DeviceStates, CallsBatchIntoStates) {
    struct Case {
        const char *name;
        // Lambdas without captures convert to this plain function pointer, so the calls work on
        // globals and the helpers above.
        void (*calls)();
        std::vector<StateSummary> expected;
    } cases[] = {
        // clang-format off
        {"same-texture-images-share-one-state", [] { Image(1); Image(1); }, {{TEX1_ID, 1, 12, 0}}},
        {"image-after-rect-closes-untextured", [] { Rect(); Image(1); }, {{0, 0, 6, 0}, {TEX1_ID, 1, 6, 0}}},
        {"rect-after-image-closes-textured", [] { Image(1); Rect(); }, {{TEX1_ID, 1, 6, 0}, {0, 0, 6, 0}}},
        {"rects-share-one-state", [] { Rect(); Rect(); Rect(); }, {{0, 0, 18, 0}}},
        {"texture-change-closes", [] { Image(1); Image(2); Image(1); },
         {{TEX1_ID, 1, 6, 0}, {TEX2_ID, 1, 6, 0}, {TEX1_ID, 1, 6, 0}}},
        {"blend-on-empty-state-closes-nothing", [] { SetRenderBlendMode(1); Image(1); }, {{TEX1_ID, 1, 6, 1}}},
        {"same-blend-mode-closes-nothing", [] { Image(1); SetRenderBlendMode(0); Image(1); }, {{TEX1_ID, 1, 12, 0}}},
        // The state opened by the blend change has no texture name, so the next image closes it
        // even though it is empty.
        {"blend-change-after-image-closes", [] { Image(1); SetRenderBlendMode(2); Image(1); },
         {{TEX1_ID, 1, 6, 0}, {0, 1, 0, 2}, {TEX1_ID, 1, 6, 2}}},
        {"never-loaded-slot-adds-nothing", [] { Image(7); }, {}},
        {"slot-outside-table-adds-nothing", [] { Image(200); RenderImageFlipH(0, 0, 0, 1, 1, 0, 0, 8, 8, 0, 0, 9, 130); },
         {}},
        {"frame-quads-share-one-state", [] { RenderQuillBuffer(64, 160); RenderQuillBuffer(255, 150); },
         {{FRAME_ID, 1, 12, 0}}},
        {"image-of-frame-texture-joins-frame-quad", [] { RenderQuillBuffer(64, 160); Image(0); },
         {{FRAME_ID, 1, 12, 0}}},
        {"mesh-first-in-frame-is-entry-0", [] { RenderMesh(&mesh, 0, 1); }, {{TEX2_ID, 1, 3, 0}}},
        {"rect-joins-fresh-state-after-mesh", [] { RenderMesh(&mesh, 0, 0); Rect(); },
         {{TEX2_ID, 1, 3, 0}, {0, 0, 6, 0}}},
        {"mesh-between-images", [] { Image(1); RenderMesh(&mesh, 0, 0); Image(1); },
         {{TEX1_ID, 1, 6, 0}, {TEX2_ID, 1, 3, 0}, {0, 0, 0, 0}, {TEX1_ID, 1, 6, 0}}},
        {"new-state-on-empty-frame-opens-nothing", [] { NewRenderState(); Image(1); }, {{TEX1_ID, 1, 6, 0}}},
        {"new-state-after-image", [] { Image(1); NewRenderState(); Image(1); },
         {{TEX1_ID, 1, 6, 0}, {0, 1, 0, 0}, {TEX1_ID, 1, 6, 0}}},
        {"null-mesh-ignored", [] { RenderMesh(nullptr, 0, 0); }, {}},
        // clang-format on
    };
    for (const auto &c : cases) {
        // Blend mode and open state outlive a case: without the reset, mode 1 or 2 set by one case
        // would show up in the next.
        ResetRenderStates();
        c.calls();
        auto got = Submitted();
        EXPECT_TRUE(got == c.expected)
            << c.name << ": expected " << Describe(c.expected) << " got " << Describe(got);
    }

    ResetRenderStates();
    // Submitted() returns an empty list both when no state exists and when the open one has no
    // indices, so the count itself has to be checked here.
    Image(7);
    EXPECT_EQ(renderStateCount, -1) << "a dropped image opens no state";
}

TEST_F(DeviceStates, MatrixAndFlagsCarryIntoNewStates) {
    // The contents don't matter: states hold the pointer, and the checks compare addresses.
    float matrix[16] = {};
    SetRenderMatrix(matrix);
    SetRenderBlendMode(1);
    Image(1);
    // Closes the image's state as entry 0 and opens the next one, which must inherit both the
    // matrix and the blend mode.
    NewRenderState();
    EXPECT_EQ(currentRenderState.matrix, matrix);
    EXPECT_EQ(currentRenderState.blendMode, 1);
    Rect();
    EXPECT_EQ(renderStateList[0].matrix, matrix);
    EXPECT_EQ(currentRenderState.matrix, matrix) << "a rect state keeps the matrix too";
    // This changes the open state; entry 0 is a separate copy and must not follow.
    SetRenderMatrix(nullptr);
    EXPECT_EQ(renderStateList[0].matrix, matrix) << "closed states keep the pointer they had";

    // Besides emptying the lists, a reset takes the matrix and blend mode back to their defaults,
    // so the open state no longer points at this test's local array.
    ResetRenderStates();
    EXPECT_EQ(currentRenderState.matrix, nullptr);
    EXPECT_EQ(currentRenderState.blendMode, 0);
    EXPECT_EQ(renderStateCount, -1);
    EXPECT_EQ(vertexListSize, 0);
}

TEST_F(DeviceStates, MeshColourModesAndTexture) {
    struct Case {
        const char *name;
        uint8_t colourMode, texture, depthTest;
        // Expected flags. Mode 0 uses colours, 1 normals and 2 both; an unknown mode such as 7
        // keeps the flags of the open state, here colours 1 and normals 0 from the rect.
        uint8_t useColors, useNormals, useTexture;
        uint32_t textureId;
    } cases[] = {
        {"coloured", 0, 2, 1, 1, 0, 1, TEX2_ID},
        {"lit-untinted", 1, 2, 0, 0, 1, 1, TEX2_ID},
        {"lit-and-coloured", 2, 1, 1, 1, 1, 1, TEX1_ID},
        {"unknown-mode-keeps-open-state-flags", 7, 2, 0, 1, 0, 1, TEX2_ID},
        {"untextured", 0, 255, 0, 1, 0, 0, 0},
        {"slot-outside-table-untextured", 0, 128, 0, 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        ResetRenderStates();
        Rect(); // leaves an open state with colours on and normals off
        mesh.texture = c.texture;
        RenderMesh(&mesh, c.colourMode, c.depthTest);
        // The rect opens entry 0, the mesh closes it and takes entry 1, and a fresh state is then
        // open as entry 2. The assert stops the test before entry 1 is read if that order does not
        // hold.
        ASSERT_EQ(renderStateCount, 2) << c.name;
        const RenderState &s = renderStateList[1];
        // A mesh state points at the mesh's own arrays instead of the shared vertex and index
        // lists.
        EXPECT_EQ(s.vertices, meshVertices) << c.name;
        EXPECT_EQ(s.indices, meshIndices) << c.name;
        EXPECT_EQ(s.indexCount, 3) << c.name;
        EXPECT_EQ(s.useColors, c.useColors) << c.name;
        EXPECT_EQ(s.useNormals, c.useNormals) << c.name;
        EXPECT_EQ(s.useTexture, c.useTexture) << c.name;
        // Slots 128 and 255 lie outside the table: the mesh is still queued with its 3 indices,
        // but with texture name 0 and useTexture 0.
        EXPECT_EQ(s.textureId, c.textureId) << c.name;
        EXPECT_EQ(s.depthTest, c.depthTest) << c.name;
        // The state after a mesh is fresh and untextured, with depth test and lighting off.
        EXPECT_EQ(currentRenderState.useTexture, 0) << c.name;
        EXPECT_EQ(currentRenderState.useColors, 1) << c.name;
        EXPECT_EQ(currentRenderState.depthTest, 0) << c.name;
        EXPECT_EQ(currentRenderState.useNormals, 0) << c.name;
        // The fresh state goes back from the mesh's array to the shared list, at its first free
        // vertex, where the next quad will be written.
        EXPECT_EQ(currentRenderState.vertices, &drawVertexList[vertexListSize]) << c.name;
    }
}

// Checks position and texture coordinates of one vertex. The expected v is called vv because v is
// the vertex; EXPECT_FLOAT_EQ allows for rounding in the last few bits.
void ExpectCorner(const DrawVertex &v, float x, float y, float z, float u, float vv, const char *what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
    EXPECT_FLOAT_EQ(v.u, u) << what;
    EXPECT_FLOAT_EQ(v.v, vv) << what;
}

TEST_F(DeviceStates, ImageVerticesFollowPivotScaleAndSource) {
    // Slot 1 is 64 x 32. Pivot (4, 8), scale (2, 0.5), 16 x 8 pixels from (32, 16).
    struct Corner {
        float x, y, u, v;
    };
    struct Case {
        const char *name;
        // The three image functions share this signature, so one table drives them: x, y, z, scale
        // x and y, pivot x and y, width, height, source x and y, alpha, slot.
        void (*draw)(float, float, float, float, float, float, float, float, float, float, float, int32_t,
                     uint8_t);
        float y, height;
        int32_t alpha;
        // Alpha is clamped before it goes into a byte: 300 becomes 255 and -5 becomes 0, where
        // plain truncation would give 44 and 251.
        uint8_t expectedAlpha;
        Corner corners[4]; // top-left, top-right, bottom-left, bottom-right
    } cases[] = {
        {"plain",
         RenderImage,
         20,
         8,
         300,
         255,
         {{2, 24, 0.5f, 0.5f}, {34, 24, 0.75f, 0.5f}, {2, 20, 0.5f, 0.75f}, {34, 20, 0.75f, 0.75f}}},
        {"flipped-swaps-u",
         RenderImageFlipH,
         20,
         8,
         -5,
         0,
         {{2, 24, 0.75f, 0.5f}, {34, 24, 0.5f, 0.5f}, {2, 20, 0.75f, 0.75f}, {34, 20, 0.5f, 0.75f}}},
        {"clipped-inside-band-unchanged",
         RenderImageClipped,
         20,
         8,
         128,
         128,
         {{2, 24, 0.5f, 0.5f}, {34, 24, 0.75f, 0.5f}, {2, 20, 0.5f, 0.75f}, {34, 20, 0.75f, 0.75f}}},
        // Top at 100 + 0.5 x 8 = 104 is cut to 76: 28 units at scale 0.5 are 56 texture pixels.
        // Bottom at 100 - 0.5 x (400 - 8) = -96 is raised to -76: 20 units are 40 pixels off the
        // bottom edge at v (16 + 400) / 32.
        {"clipped-crops-texture-not-squeezed",
         RenderImageClipped,
         100,
         400,
         255,
         255,
         {{2, 76, 0.5f, (16 + 56) / 32.0f},
          {34, 76, 0.75f, (16 + 56) / 32.0f},
          {2, -76, 0.5f, (16 + 400 - 40) / 32.0f},
          {34, -76, 0.75f, (16 + 400 - 40) / 32.0f}}},
    };
    for (const auto &c : cases) {
        ResetRenderStates();
        // Images take no colour argument; their vertices get the colour set here.
        SetRenderVertexColor(10, 20, 30);
        // For the plain case, left is 10 - 4 x 2 = 2 and right 2 + 16 x 2 = 34; top is 20 + 8 x
        // 0.5 = 24 and bottom 24 - 8 x 0.5 = 20, since y grows upwards. u runs from 32 / 64 to 48
        // / 64, v from 16 / 32 to 24 / 32.
        c.draw(10, c.y, 150, 2, 0.5f, 4, 8, 16, c.height, 32, 16, c.alpha, 1);
        ASSERT_EQ(vertexListSize, 4) << c.name;
        for (int i = 0; i < 4; ++i) {
            const DrawVertex &v = drawVertexList[i];
            std::string what = std::string(c.name) + " corner " + std::to_string(i);
            // Values of v above 1 pass through unchanged: the cropped case starts at 72 / 32 =
            // 2.25, beyond the 32-pixel texture.
            ExpectCorner(v, c.corners[i].x, c.corners[i].y, 150, c.corners[i].u, c.corners[i].v,
                         what.c_str());
            EXPECT_EQ(v.r, 10) << what;
            EXPECT_EQ(v.g, 20) << what;
            EXPECT_EQ(v.b, 30) << what;
            EXPECT_EQ(v.a, c.expectedAlpha) << what;
        }
    }

    // The clipping example with scale 1: top at 100 starts at 76 and at v = (srcY + 24) x fv.
    ResetRenderStates();
    RenderImageClipped(0, 100, 160, 1, 1, 0, 0, 16, 16, 0, 4, 255, 1);
    EXPECT_FLOAT_EQ(drawVertexList[0].y, 76.0f);
    EXPECT_FLOAT_EQ(drawVertexList[0].v, (4 + 24) / 32.0f);
}

TEST_F(DeviceStates, RectAndFrameQuadVertices) {
    // Differs from the rect's own 200, 100, 50, so a rect drawn in the current vertex colour would
    // fail below.
    SetRenderVertexColor(1, 1, 1);
    RenderRect(-5, 10, 140, 20, 8, 200, 100, 50, 999);
    // Same corner order as for images: right is -5 + 20 = 15 and bottom is 10 - 8 = 2.
    const float rect[4][2] = {{-5, 10}, {15, 10}, {-5, 2}, {15, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(drawVertexList[i].x, rect[i][0]) << "rect corner " << i;
        EXPECT_FLOAT_EQ(drawVertexList[i].y, rect[i][1]) << "rect corner " << i;
        EXPECT_FLOAT_EQ(drawVertexList[i].z, 140.0f);
        EXPECT_EQ(drawVertexList[i].r, 200) << "rect colour comes from the arguments";
        EXPECT_EQ(drawVertexList[i].g, 100);
        EXPECT_EQ(drawVertexList[i].b, 50);
        EXPECT_EQ(drawVertexList[i].a, 255);
    }

    for (int i = 0; i < 4; ++i) {
        quillVertexList[i] = DrawVertex{};
        quillVertexList[i].x = 1.0f + i;
        quillVertexList[i].y = 10.0f + i;
        // A value that must not survive: RenderQuillBuffer takes x, y, u and v from this list but
        // replaces z with its second argument.
        quillVertexList[i].z = 999.0f;
        quillVertexList[i].u = 0.1f * i;
        quillVertexList[i].v = 0.2f * i;
    }
    // Rewinds the vertex list, so that the frame quad lands at index 0 and not behind the rect.
    ResetRenderStates();
    RenderQuillBuffer(64, 155.0f);
    for (int i = 0; i < 4; ++i)
        ExpectCorner(drawVertexList[i], 1.0f + i, 10.0f + i, 155.0f, 0.1f * i, 0.2f * i, "frame quad");
    EXPECT_EQ(drawVertexList[0].a, 64);
    EXPECT_EQ(renderStateCount, 0) << "nothing closed yet";
    EXPECT_EQ(currentRenderState.textureId, FRAME_ID);
}

TEST_F(DeviceStates, SharedIndexListIsTwoCounterClockwiseTrianglesPerQuad) {
    // Corners are 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. The triangles 2, 1, 0
    // and 2, 3, 1 share the diagonal from 1 to 2 and both run counter-clockwise with y upwards.
    const uint16_t first[6] = {2, 1, 0, 2, 3, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(drawIndexList[i], first[i]) << "quad 0 index " << i;
        // Quad n adds 4 x n to the pattern. The last of the 4096 quads starts at 4 x 4095 = 16380,
        // so its highest index, 16383, still fits 16 bits.
        EXPECT_EQ(drawIndexList[DRAWINDEX_COUNT - 6 + i], first[i] + 4 * 4095) << "last quad index " << i;
    }
}

TEST_F(DeviceStates, TablesNeverOverflow) {
    // Alternating textures close a state per image: the 257th is dropped.
    for (int i = 0; i < 300; ++i) Image(uint8_t(1 + (i & 1)));
    // Image 256 opens the last entry, index 255. Image 257 closes it, which brings the count to
    // 256, finds no entry to open and adds no vertices, so 256 x 4 = 1024 remain.
    EXPECT_EQ(renderStateCount, RENDERSTATE_COUNT);
    EXPECT_EQ(vertexListSize, 4 * RENDERSTATE_COUNT);
    EXPECT_EQ(renderStateList[RENDERSTATE_COUNT - 1].indexCount, 6);
    // With the table full, each kind of call that could need another state has to leave both
    // counters as they are.
    Rect();
    RenderMesh(&mesh, 0, 0);
    RenderQuillBuffer(64, 160);
    NewRenderState();
    SetRenderBlendMode(1);
    EXPECT_EQ(renderStateCount, RENDERSTATE_COUNT);
    EXPECT_EQ(vertexListSize, 4 * RENDERSTATE_COUNT);

    // One texture: 4096 quads fill the vertex list, the next ones are dropped.
    ResetRenderStates();
    for (int i = 0; i < 4100; ++i) Image(1);
    // Rect and frame quad do not match the open state's texture, yet the count stays 0 below: a
    // quad without room for its vertices must not close the open state either.
    Rect();
    RenderQuillBuffer(64, 160);
    EXPECT_EQ(vertexListSize, DRAWVERTEX_COUNT);
    EXPECT_EQ(renderStateCount, 0);
    EXPECT_EQ(currentRenderState.indexCount, DRAWINDEX_COUNT);
}

// The 32-bit frame: each frame pixel becomes gfxPalette16to32 of its colour in a 2 x 2 block of an
// image whose rows are 2 x GFX_LINESIZE pixels, packed without gaps, and nothing past the image is
// written. Strides that the eight-pixel groups cover whole and ones that leave a tail; the widest
// frame holds every colour once before the noise, so every table entry is compared.
TEST(DeviceFrameTransfer, DoubledFrameFollowsTheColourTable) {
    displaySettings.width = 854;
    displaySettings.height = 480;
    convertTo32Bit = 1;
    InitRenderDevice();
    struct Case {
        const char *name;
        int32_t width, lineSize;
    } cases[] = {
        {"capped-width-in-432-stride", 424, 432},
        {"texture-wide-512", 512, 512},
        {"groups-and-7-left", 15, 15},
        {"single-column", 1, 1},
        {"groups-and-1-left", 401, 409},
    };
    std::mt19937 rng(5);
    std::vector<uint32_t> image;
    for (const auto &c : cases) {
        SetScreenRenderSize(c.width, c.lineSize);
        for (int32_t i = 0; i < FRAMEBUFFER_SIZE; ++i)
            frameBuffer[i] = i < 65536 ? uint16_t(i) : uint16_t(rng());
        memset(texBuffer, 0xA5, TEXBUFFER_SIZE);
        TransferQuillBuffer();

        const size_t rowPixels = 2 * size_t(c.lineSize);
        image.assign(rowPixels * 480 + 16, 0xA5A5A5A5u);
        for (int32_t y = 0; y < 240; ++y) {
            for (int32_t x = 0; x < c.lineSize; ++x) {
                const uint32_t colour = gfxPalette16to32[frameBuffer[y * c.lineSize + x]];
                for (int32_t dy = 0; dy < 2; ++dy)
                    for (int32_t dx = 0; dx < 2; ++dx) image[(2 * y + dy) * rowPixels + 2 * x + dx] = colour;
            }
        }
        std::vector<uint32_t> seen(image.size());
        memcpy(seen.data(), texBuffer, seen.size() * 4);
        size_t first = 0;
        while (first < image.size() && image[first] == seen[first]) ++first;
        EXPECT_EQ(first, image.size())
            << c.name << ": first difference at pixel " << first << " (row " << first / rowPixels << ")";
    }
    convertTo32Bit = 0;
    InitRenderDevice();
    SetScreenRenderSize(320, 320);
}

// The vector row doubler against the plain rows on random lines: every length up to a few groups
// and long ones, source and output addresses of every 2- and 4-byte alignment the frame can give, and
// guards around both output rows, so a store of a whole group past a short line's end shows.
TEST(DeviceFrameTransfer, DoubledLinesMatchThePlainRows) {
    displaySettings.width = 854;
    displaySettings.height = 480;
    InitRenderDevice(); // fills gfxPalette16to32, which the plain rows read
    std::mt19937 rng(9);
    const uint32_t guard = 0xA5A5A5A5u;
    std::vector<uint16_t> line(440);
    std::vector<uint32_t> fast(2 * 2 * 440 + 32), plain(fast.size());
    for (int n = 0; n < 400; ++n) {
        const int32_t count = n < 40 ? n : int32_t(rng() % 430);
        const size_t from = rng() % 8, at = 8 + rng() % 8;
        for (auto &c : line) c = uint16_t(rng());
        for (auto *out : {&fast, &plain}) std::fill(out->begin(), out->end(), guard);
        const size_t second = at + 2 * size_t(count) + 4; // the second row, with a guard gap before it
        DoubleFrameLine32(line.data() + from, count, fast.data() + at, fast.data() + second);
        DoubleFrameLine32Plain(line.data() + from, count, plain.data() + at, plain.data() + second);
        size_t first = 0;
        while (first < fast.size() && fast[first] == plain[first]) ++first;
        ASSERT_EQ(first, fast.size()) << "count " << count << " from " << from << " at " << at
                                      << ": first difference at word " << first;
    }
}

// Values of focusState seen here: 0 after init, 1 with focus, 2 after a loss. A loss turns 1 into
// 2 and leaves 0 alone, a restore turns 2 into 1, and a non-zero flag blocks both.
TEST(DeviceFocus, FocusByteTracksLossAndRestore) {
    struct Case {
        const char *name;
        uint8_t flag;
        int32_t before;
        void (*call)();
        int32_t after;
    } cases[] = {
        {"loss-after-restore", 0, 1, RenderDeviceFocusLost, 2},
        {"loss-right-after-init-keeps-0", 0, 0, RenderDeviceFocusLost, 0},
        {"restore-after-loss", 0, 2, RenderDeviceFocusRestore, 1},
        {"restore-without-loss", 0, 1, RenderDeviceFocusRestore, 1},
        {"flag-set-blocks-loss", 1, 1, RenderDeviceFocusLost, 1},
        {"flag-set-blocks-restore", 1, 2, RenderDeviceFocusRestore, 2},
    };
    for (const auto &c : cases) {
        displaySettings.flag = c.flag;
        displaySettings.focusState = c.before;
        c.call();
        EXPECT_EQ(displaySettings.focusState, c.after) << c.name;
    }
    // The settings are global; a flag left at 1 would block focus changes in tests that run later
    // in the same process.
    displaySettings.flag = 0;
}

} // namespace
