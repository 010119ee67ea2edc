// The 3D floor (perspective stepping, area limits, mirroring) and the software 3D scene (transform,
// depth order, culling behind the camera, flat and mapped faces).
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/stage/stage.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

class SoftScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GenerateBlendLookupTable();
        CalculateTrigAngles();
    }
    void SetUp() override {
        SetScreenRenderSize(64, 64);
        for (int b = 0; b < PALETTE_BANK_COUNT; ++b) {
            for (int i = 0; i < 256; ++i) gfxPalette16_Data[b][i] = uint16_t((b << 13) | (i << 1) | 1);
        }
        memset(gfxPaletteLineBuffer, 0, sizeof(gfxPaletteLineBuffer));
        memset(frameBuffer, 0, sizeof(frameBuffer));
        memset(stageLayouts, 0, sizeof(stageLayouts));
        memset(&tile128x128, 0, sizeof(tile128x128));
        activeTileLayers[0] = 0;
        numVertices = numFaces = 0;
    }
    void TearDown() override { SetScreenRenderSize(320, 320); }
};

TEST_F(SoftScene, FloorBufferFollowsTheChunkMap) {
    TileLayer &l = stageLayouts[2];
    l.chunkMap[0] = 3;
    l.chunkMap[1] = 5;
    l.chunkMap[256] = 7;
    l.chunkMap[2] = 600; // past the mapping table
    Init3DFloorBuffer(2);
    EXPECT_EQ(tile3DFloorBuffer[0], 3 * 64);
    EXPECT_EQ(tile3DFloorBuffer[2 * 256 + 9], 5 * 64 + 2 * 8 + 1);
    EXPECT_EQ(tile3DFloorBuffer[8 * 256 + 0], 7 * 64);
    EXPECT_GE(tile3DFloorBuffer[16], CHUNKTILE_COUNT) << "an unmapped chunk is never drawn";
}

TEST_F(SoftScene, FloorStepsThroughThePlane) {
    // Tile 1 shows 1 + its column; chunk tile 0 mirrors it left-right.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) tileGfx[256 + y * 16 + x] = uint8_t(1 + x);
    }
    for (int t = 0; t < 64; ++t) tile128x128.tileGfxOffset[t] = 256;
    tile128x128.tileFlip[0] = 1;
    TileLayer &l = stageLayouts[0];
    l.widthInChunks = 1;
    l.heightInChunks = 1;
    l.layerKind = 3;
    l.floorAngle = 0;
    // Line 132 (i = 4): dist = floorY / 2048 = 16, stepX = -16 * 16 = -256 (1/16 pixel per pixel),
    // z = (16 * 4096 * 3 >> 2) + (floorZ >> 4) stays put along the line.
    l.floorY = 16 * 2048;
    l.floorX = ((3 << 12) - SCREEN_CENTER * 256) << 4;
    l.floorZ = 0;
    Init3DFloorBuffer(0);
    for (int i = 0; i < GFX_LINESIZE * 240; ++i) frameBuffer[i] = 0x7777;
    Draw3DFloorLayer(0);

    const uint16_t *line = frameBuffer + 132 * GFX_LINESIZE;
    // x = 3 << 12 at pixel 0: plane pixel 3, mirrored to column 12 of the tile; then 16 screen
    // pixels per plane pixel, walking left; from pixel 49 on x is negative, outside the plane, and
    // the old pixel stays.
    EXPECT_EQ(line[0], (13 << 1) | 1);
    EXPECT_EQ(line[1], (14 << 1) | 1) << "plane pixel 2 is mirrored column 13";
    EXPECT_EQ(line[16], (14 << 1) | 1);
    EXPECT_EQ(line[17], (15 << 1) | 1);
    EXPECT_EQ(line[48], (16 << 1) | 1);
    EXPECT_EQ(line[49], 0x7777);
    EXPECT_EQ(frameBuffer[131 * GFX_LINESIZE], 0x7777) << "the floor starts at line 132";
    // At i = 8 dist halves: the line starts at x = 2 << 12 with steps half as long.
    EXPECT_EQ(frameBuffer[136 * GFX_LINESIZE + 0], (14 << 1) | 1);
    EXPECT_EQ(frameBuffer[136 * GFX_LINESIZE + 32], (15 << 1) | 1);
}

TEST_F(SoftScene, FloorFrameHash) {
    std::mt19937 rng(21);
    for (int i = 0; i < 64 * 256; ++i) tileGfx[i] = (rng() % 5 == 0) ? 0 : uint8_t(rng());
    for (int ct = 0; ct < 8 * 64; ++ct) {
        tile128x128.tileGfxOffset[ct] = int32_t(rng() % 64) * 256;
        tile128x128.tileFlip[ct] = uint8_t(rng() % 4);
        tile128x128.tilePlane[ct] = uint8_t(rng() % 2);
    }
    TileLayer &l = stageLayouts[0];
    l.widthInChunks = 4;
    l.heightInChunks = 4;
    l.layerKind = 3;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) l.chunkMap[y * 256 + x] = uint16_t(rng() % 8);
    }
    l.floorAngle = 77;
    l.floorX = 200 << 16;
    l.floorY = 40 << 16;
    l.floorZ = 260 << 16;
    SetActivePalette(3, 180, 240);
    Init3DFloorBuffer(0);
    Draw3DFloorLayer(0);
    EXPECT_EQ(gfxPalette16, gfxPalette16_Data[3]) << "left at the bank of line 239";
    EXPECT_TRUE(golden::MatchesGolden("soft_scene", "floor-angle-77", golden::FrameBufferHash()));
}

void SetIdentity(int32_t *m) {
    memset(m, 0, 16 * sizeof(int32_t));
    m[0] = m[5] = m[10] = m[15] = 256;
}

TEST_F(SoftScene, TransformUsesWorldTimesView) {
    SetIdentity(matWorld);
    SetIdentity(matView);
    matWorld[0] = 512; // world scales x by 2
    matView[12] = 10;  // view moves x by 10 after it
    matView[14] = 100;
    vertexBuffer[0] = {3, 4, 5, 7, 8};
    numVertices = 1;
    TransformVertexBuffer();
    EXPECT_EQ(vertexBufferT[0].x, 16);
    EXPECT_EQ(vertexBufferT[0].y, 4);
    EXPECT_EQ(vertexBufferT[0].z, 105);
    EXPECT_EQ(matFinal[0], 512);
    EXPECT_EQ(matFinal[12], 10);

    int32_t half[16];
    SetIdentity(half);
    half[5] = 128;
    vertexBuffer[1] = {-8, -9, 1, 0, 0};
    TransformVertices(half, 1, 1);
    EXPECT_EQ(vertexBuffer[1].y, -5) << "each product is shifted on its own (floor of -4.5)";
    EXPECT_EQ(vertexBuffer[0].x, 3) << "outside the range nothing moves";
}

TEST_F(SoftScene, DepthOrderCullingAndFaceKinds) {
    // Four screen-space flat faces (kind 3) on top of each other; depths 50, 80, 50, 20.
    const int depths[4] = {50, 80, 50, 20};
    for (int f = 0; f < 4; ++f) {
        for (int k = 0; k < 4; ++k)
            vertexBufferT[f * 4 + k] = {k == 1 || k == 2 ? 20 : 2, k >= 2 ? 20 : 2, depths[f], 0, 0};
        indexBuffer[f] = {
            f * 4, f * 4 + 1, f * 4 + 2, f * 4 + 3, int32_t(0xFF000000u | uint32_t(f + 1) << 19), 3};
    }
    numFaces = 4;
    Sort3DDrawList();
    EXPECT_EQ(drawList[0].faceNo, 1);
    EXPECT_EQ(drawList[1].faceNo, 0) << "equal depths keep face order";
    EXPECT_EQ(drawList[2].faceNo, 2);
    EXPECT_EQ(drawList[3].faceNo, 3);
    EXPECT_EQ(drawList[0].depth, 80);

    // A corner behind the camera drops the whole face.
    vertexBufferT[3 * 4 + 2].z = -1;
    Draw3DScene(0);
    // Face 2 (red 3) was drawn last over face 0's blend; face 3 is not drawn.
    const uint16_t p = frameBuffer[10 * GFX_LINESIZE + 10];
    EXPECT_NE(p, 0);
    memset(frameBuffer, 0, sizeof(frameBuffer));
    indexBuffer[3].flag = 9;
    vertexBufferT[3 * 4 + 2].z = 20;
    Draw3DScene(0);
    EXPECT_EQ(frameBuffer[10 * GFX_LINESIZE + 10], p) << "an unknown kind is skipped";

    // Kind 2 projects: x = 136 * x / z + centre, y = 120 - 160 * y / z; colour 0x40FF0000 blends red
    // at opacity 128 over black.
    memset(frameBuffer, 0, sizeof(frameBuffer));
    const int32_t corners[4][2] = {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
    for (int k = 0; k < 4; ++k) vertexBufferT[k] = {corners[k][0], corners[k][1], 100, 0, 0};
    indexBuffer[0] = {0, 1, 2, 3, 0x40FF0000, 2};
    numFaces = 1;
    Sort3DDrawList();
    Draw3DScene(0);
    EXPECT_EQ(frameBuffer[120 * GFX_LINESIZE + SCREEN_CENTER], uint16_t(15 << 11));
    EXPECT_EQ(frameBuffer[120 * GFX_LINESIZE + SCREEN_CENTER + 14], 0)
        << "the face spans 13 pixels each side";
    vertexBufferT[1].z = 0;
    memset(frameBuffer, 0, sizeof(frameBuffer));
    Draw3DScene(0);
    EXPECT_EQ(frameBuffer[120 * GFX_LINESIZE + SCREEN_CENTER], 0) << "z 0 cannot be projected";
}

} // namespace
