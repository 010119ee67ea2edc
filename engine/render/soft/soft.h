// Software renderer: the 16-bit frame buffer of 240 lines with its per-line palette banks, fades,
// blend and tint tables, the 8-bit graphics surfaces and their loaders, the sprite primitives, tile
// layer drawing, the 3D floor and the small script-driven 3D scene (its matrices and the
// trigonometry tables are engine/math's). Colours are RGBA5551: red 15-11, green 10-6, blue 5-1,
// bit 0 opaque.
//
// Design. Every primitive clips to GFX_LINESIZE x 240 first and then walks whole lines, looking the
// line's palette bank up once per line; straight blits are one template per ink so each inner loop is
// specialised, layers go tile by tile (one chunk-map and chunk-tile lookup per 16 pixels, a copy loop
// per mirroring). The plain and mirrored blits keep copies of sheet rectangles already looked up in a
// bank (sprite_cache.cpp), so every writer of palette colours or sheet pixels reports its writes
// (PaletteEntriesWritten, SheetPixelsWritten); surfaces no loader announced are never cached. Data
// that comes from files or scripts never reaches outside a table: a sheet
// rectangle that would leave graphicData draws nothing, chunk numbers past the mapping table and cells
// past the 4096-pixel floor plane are not drawn, deformation indices past a table fold back by its
// 256-entry period, the GIF decoder stops at the first code that does not fit its table or picture.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum {
    SCREEN_YSIZE = 240,        // the frame is always 240 lines high
    FRAMEBUFFER_SIZE = 131072, // pixels of frameBuffer
    PALETTE_BANK_COUNT = 8,
    PALETTE_SIZE = 256,
    SURFACE_COUNT = 24,
    SURFACE_NAME_SIZE = 64,
    GRAPHIC_DATA_SIZE = 2097152, // bytes of graphicData
    TILE_COUNT = 1024,
    TILE_GFX_SIZE = 262144, // TILE_COUNT tiles of 16 x 16 bytes
    SPAN_LINE_COUNT = 240,
    VERTEXBUFFER_SIZE = 4096,
    FACEBUFFER_SIZE = 1024,
    FLOOR_BUFFER_SIZE = 65536 // 256 x 256 cells of the 3D floor
};

// ---- records ----

struct PaletteEntry {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

struct GraphicsSurface {
    char name[SURFACE_NAME_SIZE]; // full path; empty = free slot
    int32_t width;
    int32_t height;
    int32_t widthShift; // floor(log2(width)) for width > 1, else 0
    int32_t depth;      // 8 GIF, 16 PVR; recorded only
    int32_t dataPosition;
};

// Corner of a quad for DrawQuad/DrawTexturedQuad: screen pixels and sheet pixels.
struct Vertex {
    int32_t x;
    int32_t y;
    int32_t u;
    int32_t v;
};

// Software 3D scene.
struct Vertex3D {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t u;
    int32_t v;
};

struct Face3D {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t colour; // 0xAARRGGBB as DrawQuad takes it
    uint8_t flag;   // face kind 0-3
};

struct DrawListEntry3D {
    int32_t depth;
    int32_t faceNo;
};

// ---- globals ----

// Screen-size variables, set by SetScreenRenderSize; 320 x 240 before the first call.
extern int32_t SCREEN_XSIZE;
extern int32_t SCREEN_CENTER;
extern int32_t SCREEN_SCROLL_LEFT;
extern int32_t SCREEN_SCROLL_RIGHT;
extern int32_t OBJECT_BORDER_X1; // activity borders of the entity model, re-set by start-up scripts
extern int32_t OBJECT_BORDER_X2;
extern int32_t OBJECT_BORDER_X3;
extern int32_t OBJECT_BORDER_X4;
extern int32_t GFX_LINESIZE; // stride of frameBuffer in pixels
extern int32_t GFX_LINESIZE_MINUSONE;
extern int32_t GFX_LINESIZE_DOUBLE;
extern int32_t GFX_FRAMEBUFFERSIZE;
extern int32_t GFX_FBUFFERMINUSONE;

// Frame buffer and palettes; live for the whole run.
extern uint16_t frameBuffer[FRAMEBUFFER_SIZE];
extern uint16_t gfxPalette16_Data[PALETTE_BANK_COUNT][PALETTE_SIZE];
extern uint16_t *gfxPalette16;                // the active bank
extern PaletteEntry gfxPalette[PALETTE_SIZE]; // 8-bit master copy of the normal palette
extern uint8_t gfxPaletteLineBuffer[256];     // bank of each screen line

// Fade state.
extern uint8_t fadeMode; // frame countdown; the fade is drawn while non-zero
extern uint8_t fadeR;
extern uint8_t fadeG;
extern uint8_t fadeB;
extern uint8_t fadeA;
extern uint8_t paletteMode; // 1 after SetLimitedFade redirected the active bank

// Blend and tint tables, built once at start-up.
extern uint16_t blendLookupTable[256 * 32];       // [a][c] = (a * c) >> 8
extern uint16_t subtractiveLookupTable[256 * 32]; // [a][c] = ((31 - c) * a) >> 8
extern uint16_t tintTable[65536];

// Surfaces and the tile store; cleared by ClearGraphicsData / overwritten per stage.
extern GraphicsSurface gfxSurface[SURFACE_COUNT];
extern uint8_t graphicData[GRAPHIC_DATA_SIZE];
extern int32_t gfxDataPosition;
extern uint8_t tileGfx[TILE_GFX_SIZE];

// Quad scan spans: left x, right x, left u, left v, right u, right v per line.
extern int32_t hSpanBuffer[6 * SPAN_LINE_COUNT];

// Tile layer drawing state, per frame.
extern int32_t waterDrawPos;
extern int32_t lastXSize;
extern int32_t lastYSize;

// 3D floor and 3D scene; the scene is emptied at every stage start.
extern uint16_t tile3DFloorBuffer[FLOOR_BUFFER_SIZE];
extern Vertex3D vertexBuffer[VERTEXBUFFER_SIZE];
extern Vertex3D vertexBufferT[VERTEXBUFFER_SIZE];
extern Face3D indexBuffer[FACEBUFFER_SIZE];
extern DrawListEntry3D drawList[FACEBUFFER_SIZE];
extern int32_t numVertices;
extern int32_t numFaces;
extern int32_t projectionX;  // 136 at start
extern int32_t projectionY;  // 160 at start
extern int32_t matWorld[16]; // fixed-point matrices, 256 = 1.0
extern int32_t matView[16];
extern int32_t matFinal[16];
extern int32_t matTemp[16];

// ---- procedures ----

// Frame buffer, palettes and tables.
void SetScreenRenderSize(int32_t width, int32_t lineSize);
void ClearScreen(uint8_t index);
void SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void SetPaletteEntryPacked(uint8_t bank, uint8_t index, int32_t colour);
int32_t GetPaletteEntryPacked(uint8_t bank, uint8_t index); // 0xRRGGBB
void SetActivePalette(uint8_t bank, int32_t startLine, int32_t endLine);
void CopyPalette(uint8_t srcBank, uint8_t srcIndex, uint8_t dstBank, uint8_t dstIndex, uint8_t count);
void RotatePalette(uint8_t bank, uint8_t startIndex, uint8_t endIndex, uint8_t direction);
void SetFade(uint8_t r, uint8_t g, uint8_t b, int32_t alpha);
void SetLimitedFade(uint8_t bank, uint8_t r, uint8_t g, uint8_t b, int32_t alpha, int32_t startIndex,
                    int32_t endIndex);
void GenerateBlendLookupTable();

// Surfaces and image loading: a missing file changes nothing.
int32_t AddGraphicsFile(const char *fileName); // the surface slot; 0 when all slots are taken
void RemoveGraphicsFile(const char *name, int32_t slot);
void ClearGraphicsData();
void LoadGIFFile(const char *path, int32_t slot);
void LoadBMPFile(const char *path, int32_t slot);
void LoadPVRFile(const char *path, int32_t slot);
void LoadStageGIFFile(int32_t scope);
void LoadPalette(const char *fileName, int32_t bank, int32_t destIndex, int32_t startIndex, int32_t endIndex);
void Copy16x16Tile(int32_t dest, int32_t src);

// Sprite cache upkeep. The plain and mirrored blits keep copies of sheet rectangles already looked up
// in a palette bank; every writer of a bank's colours or of a surface's pixels says so here (the
// palette procedures and the loaders above do). A surface whose pixels were never announced is drawn
// without copies.
void SheetPixelsWritten(int32_t slot); // the slot's pixels, as its record describes them, are (re)written
// entries first .. first + count - 1 of bank 0..7 (wrapping past 255) changed
void PaletteEntriesWritten(int32_t bank, int32_t first, int32_t count);

// Sprite primitives; everything is clipped to GFX_LINESIZE x 240.
void DrawSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                int32_t surface);
void DrawSpriteFlipped(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                       int32_t direction, int32_t surface);
void DrawBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX, int32_t sprY,
                       int32_t surface);
void DrawAlphaBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                            int32_t sprY, int32_t alpha, int32_t surface);
void DrawAdditiveBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                               int32_t sprY, int32_t alpha, int32_t surface);
void DrawSubtractiveBlendedSprite(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t sprX,
                                  int32_t sprY, int32_t alpha, int32_t surface);
void DrawRectangle(int32_t xpos, int32_t ypos, int32_t width, int32_t height, int32_t r, int32_t g, int32_t b,
                   int32_t alpha);
void DrawTintRectangle(int32_t xpos, int32_t ypos, int32_t width, int32_t height);
void DrawScaledSprite(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                      int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sprX,
                      int32_t sprY, int32_t surface);
void DrawScaledTintMask(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                        int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sprX,
                        int32_t sprY, int32_t surface);
void DrawRotatedSprite(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                       int32_t sprX, int32_t sprY, int32_t width, int32_t height, int32_t rotation,
                       int32_t surface);
void DrawRotoZoomSprite(uint8_t direction, int32_t xpos, int32_t ypos, int32_t pivotX, int32_t pivotY,
                        int32_t sprX, int32_t sprY, int32_t width, int32_t height, int32_t rotation,
                        int32_t scale, int32_t surface);
void DrawQuad(Vertex *vertices, int32_t colour);
void DrawTexturedQuad(Vertex *vertices, int32_t surface);
void ProcessScanEdge(Vertex *upper, Vertex *lower);
void ProcessScanEdgeUV(Vertex *upper, Vertex *lower);

// Tile layers.
void DrawStageGfx();
void DrawHLineScrollLayer(uint8_t position);
void DrawVLineScrollLayer(uint8_t position);
void ProcessParallaxAutoScroll();
void SetLayerDeformation(int32_t table, int32_t wavelength, int32_t amplitude, int32_t mode, int32_t offset,
                         int32_t count);

// 3D floor and 3D scene.
void Init3DFloorBuffer(uint8_t layer);
void Draw3DFloorLayer(uint8_t position);
void TransformVertexBuffer();
void Sort3DDrawList();
void Draw3DScene(int32_t surface);
void TransformVertices(int32_t *matrix, int32_t first, int32_t last);
