// Render device: the only code that talks to OpenGL ES 1.1. It shows the software frame through the
// frame texture (slot 0) and batches the front-end's images, rectangles, text and meshes into render
// states that RenderScene submits once per frame. Also the texture and mesh tables and the bitmap
// fonts; the matrices it is given are built with engine/math.
// Menu space: x right, y up, the screen plane at depth 160 where one unit is one of 240 lines.
//
// Design. Draw calls only append to drawVertexList and close states into renderStateList; a state is
// one glDrawElements over the shared quad index list (or a mesh's own indices). Whatever callers ask,
// the tables hold: a quad that would pass the 16384 vertices or a state past the 256th is dropped,
// and a slot outside the texture table or without a texture draws nothing. Emptied texture slots
// (ClearTextures, ReleaseRenderDevice) lose their format as well, so such draws never bind a deleted
// GL name. Textures are staged in texBuffer: a picture that does not fit it in its pixel format is
// refused like an unreadable one. Mesh files are checked against their own size (a truncated file
// loads nothing) and faces naming missing vertices are left out, so GL never reads past a mesh.
// Glyph codes past the glyph table are skipped. RenderScene changes GL state only where a state
// differs from the one before, and leaves no client array switched on after the frame.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum {
    DRAWVERTEX_COUNT = 16384,
    DRAWINDEX_COUNT = 24576, // six indices for each of 4096 quads
    RENDERSTATE_COUNT = 256,
    TEXTURE_COUNT = 128,
    TEXTURE_NAME_SIZE = 64,
    MESH_COUNT = 64,
    MESH_NAME_SIZE = 64,
    FONT_COUNT = 4,
    FONT_GLYPH_COUNT = 4096,
    TEXBUFFER_SIZE = 4 * 1024 * 1024
};

// ---- records ----

// Handed to GL with a stride of 36 bytes.
struct DrawVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(DrawVertex) == 36, "vertex layout is shared with GL");

struct RenderState {
    float *matrix; // model-view matrix; null = identity
    DrawVertex *vertices;
    uint16_t *indices;
    uint16_t indexCount;
    uint32_t textureId;
    uint8_t blendMode; // 0 opaque, 1-3 alpha blending
    uint8_t useTexture;
    uint8_t useColors;
    uint8_t depthTest;
    uint8_t useNormals;
};

struct TextureInfo {
    char name[TEXTURE_NAME_SIZE];
    int32_t width;
    int32_t height;
    float widthFactor;  // pixel x to u
    float heightFactor; // pixel y to v
    int32_t format;     // 0 empty slot; 1 RGBA4444, 2 RGBA5551, 3 RGBA8888, 4 the frame texture
    uint32_t id;        // GL texture name
};

struct MeshInfo {
    char name[MESH_NAME_SIZE];
    DrawVertex *vertices;
    uint16_t *indices;
    uint16_t vertexCount;
    uint16_t indexCount;
    float *frames; // frameCount x vertexCount records of x, y, z, nx, ny, nz; only when frameCount > 1
    uint16_t frameCount;
    uint8_t texture; // 255 = untextured
};

struct MeshAnimator {
    float speed;
    float progress;
    uint16_t frame;
    uint16_t loopStart;
    uint16_t endFrame;
    uint8_t loop;
    uint8_t finished;
};

struct FontGlyph {
    int16_t id;
    float x, y;
    float width, height;
    float xOffset, yOffset;
    float xAdvance;
    uint8_t texture;
};

struct BitmapFont {
    FontGlyph glyphs[FONT_GLYPH_COUNT]; // codes 0 and 1 are never loaded
    uint16_t glyphCount;                // next free code, 2 after a reset
    float lineHeight;
    float base;
};

// ---- globals ----

// View space, rewritten by the screen-dimension entry and InitRenderDevice.
extern float SCREEN_XSIZE_F;
extern float SCREEN_XCENTER_F;
extern float SCREEN_YSIZE_F;
extern float SCREEN_YCENTER_F;

// Flags.
extern uint8_t convertTo32Bit;     // frame texture is 32 bits a pixel (from the next InitRenderDevice on)
extern uint8_t mixFiltersOnJekyll; // two-pass frame quad
extern uint8_t useHighResAssets;   // surface taller than 480 pixels

// Geometry of the current frame.
extern DrawVertex drawVertexList[DRAWVERTEX_COUNT];
extern int32_t vertexListSize;
extern uint16_t drawIndexList[DRAWINDEX_COUNT];
extern uint8_t vertexR;
extern uint8_t vertexG;
extern uint8_t vertexB;
extern RenderState renderStateList[RENDERSTATE_COUNT];
extern RenderState currentRenderState;
extern int32_t renderStateCount; // -1: no state opened this frame
extern DrawVertex quillVertexList[4];

// Textures, meshes and fonts; live for the whole run unless cleared.
extern TextureInfo textureList[TEXTURE_COUNT];
extern int32_t textureCount;
extern uint32_t gfxPalette16to32[65536];
extern uint8_t texBuffer[TEXBUFFER_SIZE];
extern MeshInfo meshList[MESH_COUNT];
extern int32_t meshCount;
extern BitmapFont fontList[FONT_COUNT];

// ---- procedures ----

// Device lifetime.
int32_t InitRenderDevice(); // always 1
void ReleaseRenderDevice();
void RenderDeviceFocusLost();
void RenderDeviceFocusRestore();
void SetPerspectiveMatrix(float fovDegrees, float aspect, float zNear, float zFar);
// The display's size in pixels (both above 0): view width and centre, projection, viewport and the
// high-resolution flag.
void SetDisplayViewport(int32_t width, int32_t height);
// The frame quad and the frame texture's scale for a frame renderWidth pixels wide; after
// SetDisplayViewport, whose view centre it uses.
void SetFrameQuad(int32_t renderWidth);
void SetupDrawIndexList();

// Frame transfer.
void TransferQuillBuffer();
void RenderQuillBuffer(int32_t alpha, float z);

// Render-state building; nothing is drawn before RenderScene.
void ResetRenderStates();
void NewRenderState();
void SetRenderMatrix(float *matrix);
void SetRenderBlendMode(uint8_t mode);
void SetRenderVertexColor(uint8_t r, uint8_t g, uint8_t b);
void RenderImage(float x, float y, float z, float scaleX, float scaleY, float pivotX, float pivotY,
                 float width, float height, float srcX, float srcY, int32_t alpha, uint8_t texture);
void RenderImageFlipH(float x, float y, float z, float scaleX, float scaleY, float pivotX, float pivotY,
                      float width, float height, float srcX, float srcY, int32_t alpha, uint8_t texture);
void RenderImageClipped(float x, float y, float z, float scaleX, float scaleY, float pivotX, float pivotY,
                        float width, float height, float srcX, float srcY, int32_t alpha, uint8_t texture);
void RenderRect(float x, float y, float z, float width, float height, uint8_t r, uint8_t g, uint8_t b,
                int32_t alpha);
void RenderMesh(MeshInfo *mesh, uint8_t colourMode, uint8_t depthTest);
void RenderScene();

// Textures and meshes. Formats: 1 RGBA4444, 2 RGBA5551, anything else RGBA8888.
// The slot; 0 when the file is missing or the table is full, textureCount - 1 when it is no usable PNG.
int32_t LoadTexture(const char *path, int32_t format);
void ReplaceTexture(const char *path, uint8_t slot); // a missing, unusable or larger picture changes nothing
void ClearTextures();
MeshInfo *LoadMesh(const char *path,
                   uint8_t texture); // null: missing, not a mesh file, truncated, table full
void SetMeshVertexColors(MeshInfo *mesh, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void SetMeshAnimation(MeshInfo *mesh, MeshAnimator *animator, uint16_t loopStart, uint16_t endFrame,
                      float speed);
void AnimateMesh(MeshInfo *mesh, MeshAnimator *animator);
void ClearMeshData();

// Bitmap fonts and text.
void ResetBitmapFonts();
void LoadBitmapFont(const char *path, int32_t font, uint8_t texture); // a missing file changes nothing
void SetStringToFont(uint16_t *dest, const uint16_t *text, int32_t font);
void SetStringToFont8(uint16_t *dest, const char *text, int32_t font);
void AddTimeStringToFont(uint16_t *dest, int32_t time, int32_t font);
// The same three for a destination of capacity entries: the glyph string is cut so that it and its
// final 0 fit (nothing is written when capacity < 1).
void SetStringToFontN(uint16_t *dest, const uint16_t *text, int32_t font, int32_t capacity);
void SetStringToFont8N(uint16_t *dest, const char *text, int32_t font, int32_t capacity);
void AddTimeStringToFontN(uint16_t *dest, int32_t time, int32_t font, int32_t capacity);
void RenderText(const uint16_t *glyphs, int32_t font, float x, float y, float z, float scale, int32_t alpha);
void RenderTextClipped(const uint16_t *glyphs, int32_t font, float x, float y, float z, float scale,
                       int32_t alpha);
float GetTextWidth(const uint16_t *glyphs, int32_t font, float scale);
float GetTextHeight(const uint16_t *glyphs, int32_t font, float scale);
