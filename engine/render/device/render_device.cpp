// The OpenGL ES 1.1 device: set-up, the frame texture and its upload, render-state building for
// images, rectangles and meshes, and the one submission of all states at the end of a frame.
#include "engine/core/core.h" // for displaySettings
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"
#include "engine/render/soft/soft.h" // for the frame buffer it shows

#include <GLES/gl.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

// View space; the screen-dimension entry and InitRenderDevice rewrite the horizontal values.
float SCREEN_XSIZE_F = 320.0f;
float SCREEN_XCENTER_F = 160.0f;
float SCREEN_YSIZE_F = 240.0f;
float SCREEN_YCENTER_F = 120.0f;

uint8_t convertTo32Bit = 0;
uint8_t mixFiltersOnJekyll = 1;
uint8_t useHighResAssets = 1;

// Geometry of the current frame; emptied by ResetRenderStates at the start of every frame.
DrawVertex drawVertexList[DRAWVERTEX_COUNT];
int32_t vertexListSize = 0;
uint16_t drawIndexList[DRAWINDEX_COUNT];
uint8_t vertexR = 255;
uint8_t vertexG = 255;
uint8_t vertexB = 255;
RenderState renderStateList[RENDERSTATE_COUNT];
RenderState currentRenderState;
int32_t renderStateCount = -1;
DrawVertex quillVertexList[4];

// Texture table and staging memory; live for the whole run.
TextureInfo textureList[TEXTURE_COUNT];
int32_t textureCount = 0;
uint32_t gfxPalette16to32[65536];
alignas(4096) uint8_t texBuffer[TEXBUFFER_SIZE]; // whole pages: textures.cpp gives them back

enum {
    RENDER_MAX_WIDTH = 424, // widest software frame
    FRAMETEX_WIDTH = 512,   // frame texture in 16-bit mode; the 32-bit one is twice as large
    FRAMETEX_HEIGHT = 256,
    FRAME_TEXTURE_FORMAT = 4, // marks slot 0 as the frame texture
    CLIP_LIMIT_Y = 76         // half height of the band RenderImageClipped keeps
};

static_assert(2 * FRAMETEX_WIDTH * 2 * SCREEN_YSIZE * 4 <= TEXBUFFER_SIZE,
              "the doubled frame fits texBuffer");

// The layout the frame texture was made in. A 32-bit request that arrives after the device is up
// takes effect when the device is made again; until then the frame keeps the layout of its texture.
static uint8_t frameTexture32Bit;

static DrawVertex *NextFreeVertex() {
    return &drawVertexList[vertexListSize];
}

bool CloseRenderState() {
    if (renderStateCount < 0 || renderStateCount >= RENDERSTATE_COUNT) return false;
    renderStateList[renderStateCount++] = currentRenderState;
    return true;
}

void BeginRenderState(uint8_t useTexture, uint32_t textureId) {
    currentRenderState.vertices = NextFreeVertex();
    currentRenderState.indices = drawIndexList;
    currentRenderState.indexCount = 0;
    currentRenderState.textureId = textureId;
    currentRenderState.useTexture = useTexture;
    currentRenderState.useColors = 1;
}

int32_t InitRenderDevice() {
    displaySettings.focusState = 0;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    // Every image is uploaded tightly packed; the default four-byte row alignment would shear
    // 16-bit pictures of odd width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // A display record without a size (no screen-dimension call yet) is taken as 4:3, the shape of
    // the default 320 x 240 frame, so the render width stays meaningful.
    uint32_t displayWidth = (uint32_t)displaySettings.width;
    uint32_t displayHeight = (uint32_t)displaySettings.height;
    float aspect = (displayWidth && displayHeight) ? (float)displayWidth / (float)displayHeight : 4.0f / 3.0f;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SCREEN_XSIZE_F = aspect * 240.0f;
    SCREEN_XCENTER_F = aspect * 120.0f;
    glScalef(320.0f / SCREEN_XSIZE_F, 1.0f, 1.0f);
    SetPerspectiveMatrix(90.0f, 0.75f, 1.0f, 5000.0f);
    glViewport(0, 0, (GLsizei)displaySettings.width, (GLsizei)displaySettings.height);

    // Nearest multiple of 16, capped; comparing as float first keeps the conversion to int in range
    // for any display shape.
    float scaledWidth = aspect * 240.0f;
    int32_t renderWidth = RENDER_MAX_WIDTH;
    if (scaledWidth < (float)RENDER_MAX_WIDTH) renderWidth = ((int32_t)scaledWidth + 8) & ~15;
    SetScreenRenderSize(renderWidth, (renderWidth + 9) & ~15);
    useHighResAssets = displayHeight > 480;

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    TextureInfo *frame = &textureList[0];
    frame->name[0] = 0;
    frame->width = FRAMETEX_WIDTH;
    frame->height = FRAMETEX_HEIGHT;
    frame->widthFactor = 1.0f / FRAMETEX_WIDTH;
    frame->heightFactor = 1.0f / FRAMETEX_HEIGHT;
    frame->format = FRAME_TEXTURE_FORMAT;
    textureCount = 1;
    glGenTextures(1, &frame->id);
    glBindTexture(GL_TEXTURE_2D, frame->id);
    if (displayHeight > 720) convertTo32Bit = 1;
    frameTexture32Bit = convertTo32Bit;
    if (frameTexture32Bit)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2 * FRAMETEX_WIDTH, 2 * FRAMETEX_HEIGHT, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, FRAMETEX_WIDTH, FRAMETEX_HEIGHT, 0, GL_RGBA,
                     GL_UNSIGNED_SHORT_5_5_5_1, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    ResetRenderStates();
    SetupDrawIndexList();
    // The low three bits of each channel stay 0 (no replication of the high bits), as does the
    // alpha byte: the 32-bit frame is drawn opaque.
    for (uint32_t c = 0; c < 65536; ++c) {
        uint32_t red8 = ((c >> 11) & 31) << 3;
        uint32_t green8 = ((c >> 6) & 31) << 3;
        uint32_t blue8 = ((c >> 1) & 31) << 3;
        gfxPalette16to32[c] = red8 | green8 << 8 | blue8 << 16;
    }

    const GLfloat ambient[4] = {2.0f, 2.0f, 2.0f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    return 1;
}

void ReleaseRenderDevice() {
    // Emptied slots also lose their format, so a draw naming one adds nothing instead of binding
    // a deleted GL name.
    for (int32_t i = textureCount - 1; i >= 0; --i) {
        if (i >= TEXTURE_COUNT) continue;
        glDeleteTextures(1, &textureList[i].id);
        textureList[i].name[0] = 0;
        textureList[i].format = 0;
        textureList[i].id = 0;
    }
    textureCount = 0;
}

void RenderDeviceFocusLost() {
    if (displaySettings.flag != 0) return;
    if (displaySettings.focusState != 0) displaySettings.focusState = 2;
}

void RenderDeviceFocusRestore() {
    if (displaySettings.flag != 0) return;
    if (displaySettings.focusState == 2) displaySettings.focusState = 1;
}

void SetPerspectiveMatrix(float fovDegrees, float aspect, float zNear, float zFar) {
    float t = tanf(fovDegrees * 0.017453292f * 0.5f);
    GLfloat m[16] = {};
    m[0] = 1.0f / t;
    m[5] = 1.0f / (t * aspect);
    m[10] = (zFar + zNear) / (zFar - zNear);
    m[11] = 1.0f;
    m[14] = -2.0f * zFar * zNear / (zFar - zNear);
    glMultMatrixf(m);
}

void SetDisplayViewport(int32_t width, int32_t height) {
    float aspect = float(uint32_t(width)) / float(uint32_t(height));
    SCREEN_XSIZE_F = aspect * 240.0f;
    SCREEN_XCENTER_F = aspect * 120.0f;
    SetPerspectiveMatrix(SCREEN_XSIZE_F, SCREEN_YSIZE_F, 0.0f, 1000.0f);
    glViewport(0, 0, width, height);
    useHighResAssets = height > 480;
}

void SetFrameQuad(int32_t renderWidth) {
    textureList[0].widthFactor = 1.0f / 512.0f;
    textureList[0].heightFactor = 1.0f / 256.0f;

    // The frame is renderWidth x 240 pixels of a 512 x 256 texture; the 0.001 keeps the edge texels out.
    float uMax = float(renderWidth) / 512.0f - 0.001f;
    const float vMax = 0.9365f;
    const float corners[4][4] = {
        {-SCREEN_XCENTER_F, SCREEN_YCENTER_F, 0.0f, 0.0f},
        {SCREEN_XCENTER_F, SCREEN_YCENTER_F, uMax, 0.0f},
        {-SCREEN_XCENTER_F, -SCREEN_YCENTER_F, 0.0f, vMax},
        {SCREEN_XCENTER_F, -SCREEN_YCENTER_F, uMax, vMax},
    };
    for (int32_t i = 0; i < 4; ++i) {
        quillVertexList[i].x = corners[i][0];
        quillVertexList[i].y = corners[i][1];
        quillVertexList[i].z = 160.0f;
        quillVertexList[i].u = corners[i][2];
        quillVertexList[i].v = corners[i][3];
    }
}

void SetupDrawIndexList() {
    // Corners come top-left, top-right, bottom-left, bottom-right: two counter-clockwise triangles
    // with y up.
    for (int32_t q = 0; q < DRAWINDEX_COUNT / 6; ++q) {
        uint16_t b = (uint16_t)(4 * q);
        uint16_t *index = &drawIndexList[6 * q];
        index[0] = b + 2;
        index[1] = b + 1;
        index[2] = b;
        index[3] = b + 2;
        index[4] = b + 3;
        index[5] = b + 1;
    }
}

void TransferQuillBuffer() {
    // The stride must fit the frame texture's width and the frame buffer's 240 lines.
    if (GFX_LINESIZE < 1 || GFX_LINESIZE > FRAMETEX_WIDTH) return;

    glBindTexture(GL_TEXTURE_2D, textureList[0].id);
    if (!frameTexture32Bit) {
        // The software frame's colour layout is already GL's RGBA5551.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GFX_LINESIZE, SCREEN_YSIZE, GL_RGBA,
                        GL_UNSIGNED_SHORT_5_5_5_1, frameBuffer);
    } else {
        // Rows of 2 x GFX_LINESIZE pixels packed without gaps; 480 of them fit texBuffer for any
        // stride up to the texture's width.
        const int32_t lineSize = GFX_LINESIZE;
        uint32_t *out = (uint32_t *)texBuffer;
        for (int32_t y = 0; y < SCREEN_YSIZE; ++y, out += 4 * lineSize)
            DoubleFrameLine32(&frameBuffer[y * lineSize], lineSize, out, out + 2 * lineSize);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2 * lineSize, 2 * SCREEN_YSIZE, GL_RGBA, GL_UNSIGNED_BYTE,
                        texBuffer);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Opens or reuses a textured state for one more quad; null when the quad is to be dropped.
// The frame quad compares only the texture name, images also require texturing to be on.
static DrawVertex *BeginTexturedQuad(uint32_t slot, bool compareNameOnly) {
    if (!QuadFits() || !TextureSlotInUse(slot)) return nullptr;

    uint32_t id = textureList[slot].id;
    if (renderStateCount < 0) {
        renderStateCount = 0;
        BeginRenderState(1, id);
    } else {
        bool reuse =
            currentRenderState.textureId == id && (compareNameOnly || currentRenderState.useTexture == 1);
        if (!reuse) {
            if (!CloseRenderState()) return nullptr;
            BeginRenderState(1, id);
        }
    }
    if (renderStateCount >= RENDERSTATE_COUNT) return nullptr;
    return NextFreeVertex();
}

void RenderQuillBuffer(int32_t alpha, float z) {
    DrawVertex *vertex = BeginTexturedQuad(0, true);
    if (!vertex) return;
    uint8_t a = ClampAlpha(alpha);
    for (int32_t i = 0; i < 4; ++i) {
        const DrawVertex *corner = &quillVertexList[i];
        SetQuadVertex(&vertex[i], corner->x, corner->y, z, corner->u, corner->v, vertexR, vertexG, vertexB,
                      a);
    }
    CommitQuad();
}

void ResetRenderStates() {
    currentRenderState.matrix = nullptr;
    currentRenderState.vertices = drawVertexList;
    currentRenderState.indices = drawIndexList;
    currentRenderState.indexCount = 0;
    currentRenderState.textureId = 0;
    currentRenderState.blendMode = 0;
    currentRenderState.useTexture = 0;
    currentRenderState.useColors = 0;
    currentRenderState.depthTest = 0;
    currentRenderState.useNormals = 0;
    renderStateCount = -1;
    vertexListSize = 0;
    vertexR = 255;
    vertexG = 255;
    vertexB = 255;
}

void NewRenderState() {
    if (currentRenderState.indexCount > 0) CloseRenderState();
    currentRenderState.indexCount = 0;
    currentRenderState.textureId = 0;
    currentRenderState.vertices = NextFreeVertex();
    currentRenderState.indices = drawIndexList;
}

void SetRenderMatrix(float *matrix) {
    currentRenderState.matrix = matrix;
}

void SetRenderBlendMode(uint8_t mode) {
    if (mode != currentRenderState.blendMode && currentRenderState.indexCount > 0 && CloseRenderState()) {
        currentRenderState.indexCount = 0;
        currentRenderState.textureId = 0;
        currentRenderState.vertices = NextFreeVertex();
    }
    currentRenderState.blendMode = mode;
}

void SetRenderVertexColor(uint8_t r, uint8_t g, uint8_t b) {
    vertexR = r;
    vertexG = g;
    vertexB = b;
}

// Edges and texture coordinates of one image quad, shared by the three image calls.
struct ImageQuad {
    float left, right, top, bottom;
    float uLeft, uRight, vTop, vBottom;
};

static ImageQuad BuildImageQuad(float x, float y, float scaleX, float scaleY, float pivotX, float pivotY,
                                float width, float height, float srcX, float srcY,
                                const TextureInfo *texture) {
    ImageQuad quad;
    quad.left = x - scaleX * pivotX;
    quad.right = x + scaleX * (width - pivotX);
    quad.top = y + scaleY * pivotY;
    quad.bottom = y - scaleY * (height - pivotY);
    quad.uLeft = srcX * texture->widthFactor;
    quad.uRight = (srcX + width) * texture->widthFactor;
    quad.vTop = srcY * texture->heightFactor;
    quad.vBottom = (srcY + height) * texture->heightFactor;
    return quad;
}

static void WriteImageQuad(DrawVertex *vertex, const ImageQuad &quad, float z, float uLeft, float uRight,
                           int32_t alpha) {
    uint8_t a = ClampAlpha(alpha);
    SetQuadVertex(&vertex[0], quad.left, quad.top, z, uLeft, quad.vTop, vertexR, vertexG, vertexB, a);
    SetQuadVertex(&vertex[1], quad.right, quad.top, z, uRight, quad.vTop, vertexR, vertexG, vertexB, a);
    SetQuadVertex(&vertex[2], quad.left, quad.bottom, z, uLeft, quad.vBottom, vertexR, vertexG, vertexB, a);
    SetQuadVertex(&vertex[3], quad.right, quad.bottom, z, uRight, quad.vBottom, vertexR, vertexG, vertexB, a);
    CommitQuad();
}

void RenderImage(float x, float y, float z, float scaleX, float scaleY, float pivotX, float pivotY,
                 float width, float height, float srcX, float srcY, int32_t alpha, uint8_t texture) {
    DrawVertex *vertex = BeginTexturedQuad(texture, false);
    if (!vertex) return;
    ImageQuad quad = BuildImageQuad(x, y, scaleX, scaleY, pivotX, pivotY, width, height, srcX, srcY,
                                    &textureList[texture]);
    WriteImageQuad(vertex, quad, z, quad.uLeft, quad.uRight, alpha);
}

void RenderImageFlipH(float x, float y, float z, float scaleX, float scaleY, float pivotX, float pivotY,
                      float width, float height, float srcX, float srcY, int32_t alpha, uint8_t texture) {
    DrawVertex *vertex = BeginTexturedQuad(texture, false);
    if (!vertex) return;
    ImageQuad quad = BuildImageQuad(x, y, scaleX, scaleY, pivotX, pivotY, width, height, srcX, srcY,
                                    &textureList[texture]);
    WriteImageQuad(vertex, quad, z, quad.uRight, quad.uLeft, alpha);
}

void RenderImageClipped(float x, float y, float z, float scaleX, float scaleY, float pivotX, float pivotY,
                        float width, float height, float srcX, float srcY, int32_t alpha, uint8_t texture) {
    DrawVertex *vertex = BeginTexturedQuad(texture, false);
    if (!vertex) return;
    const TextureInfo *info = &textureList[texture];
    ImageQuad quad = BuildImageQuad(x, y, scaleX, scaleY, pivotX, pivotY, width, height, srcX, srcY, info);
    // The picture is cropped with its edge, not squeezed into the band.
    if (quad.top > CLIP_LIMIT_Y) {
        quad.vTop = (srcY + (quad.top - CLIP_LIMIT_Y) / scaleY) * info->heightFactor;
        quad.top = CLIP_LIMIT_Y;
    }
    if (quad.bottom < -CLIP_LIMIT_Y) {
        quad.vBottom = (srcY + height + (CLIP_LIMIT_Y + quad.bottom) / scaleY) * info->heightFactor;
        quad.bottom = -CLIP_LIMIT_Y;
    }
    WriteImageQuad(vertex, quad, z, quad.uLeft, quad.uRight, alpha);
}

void RenderRect(float x, float y, float z, float width, float height, uint8_t r, uint8_t g, uint8_t b,
                int32_t alpha) {
    if (!QuadFits()) return;
    if (renderStateCount < 0) {
        renderStateCount = 0;
        BeginRenderState(0, 0);
    } else if (currentRenderState.useTexture == 1 || currentRenderState.useColors == 0) {
        if (!CloseRenderState()) return;
        BeginRenderState(0, 0);
    }
    if (renderStateCount >= RENDERSTATE_COUNT) return;

    DrawVertex *vertex = NextFreeVertex();
    uint8_t a = ClampAlpha(alpha);
    SetQuadVertex(&vertex[0], x, y, z, 0.0f, 0.0f, r, g, b, a);
    SetQuadVertex(&vertex[1], x + width, y, z, 0.0f, 0.0f, r, g, b, a);
    SetQuadVertex(&vertex[2], x, y - height, z, 0.0f, 0.0f, r, g, b, a);
    SetQuadVertex(&vertex[3], x + width, y - height, z, 0.0f, 0.0f, r, g, b, a);
    CommitQuad();
}

void RenderMesh(MeshInfo *mesh, uint8_t colourMode, uint8_t depthTest) {
    if (!mesh || renderStateCount >= RENDERSTATE_COUNT) return;
    if (currentRenderState.indexCount > 0) CloseRenderState();
    // Closing the open state may have taken the last free entry.
    if (renderStateCount >= RENDERSTATE_COUNT) return;
    if (renderStateCount < 0) renderStateCount = 0;

    currentRenderState.vertices = mesh->vertices;
    currentRenderState.indices = mesh->indices;
    currentRenderState.indexCount = mesh->indexCount;
    // 255 marks an untextured mesh; other slots outside the table are treated the same way.
    if (mesh->texture < TEXTURE_COUNT) {
        currentRenderState.useTexture = 1;
        currentRenderState.textureId = textureList[mesh->texture].id;
    } else {
        currentRenderState.useTexture = 0;
        currentRenderState.textureId = 0;
    }
    switch (colourMode) {
        case 0:
            currentRenderState.useColors = 1;
            currentRenderState.useNormals = 0;
            break;
        case 1:
            currentRenderState.useColors = 0;
            currentRenderState.useNormals = 1;
            break;
        case 2:
            currentRenderState.useColors = 1;
            currentRenderState.useNormals = 1;
            break;
        default: break;
    }
    currentRenderState.depthTest = depthTest;
    CloseRenderState();

    BeginRenderState(0, 0);
    currentRenderState.depthTest = 0;
    currentRenderState.useNormals = 0;
}

// What RenderScene has switched on so far; client state changes only when a state differs.
struct SceneTrackers {
    bool texturing;
    bool colours;
    bool normals;
    bool depthTest;
    uint8_t blendMode;
    uint32_t boundTexture;
    const float *matrix;
};

static void DrawState(const RenderState *state) {
    glDrawElements(GL_TRIANGLES, state->indexCount, GL_UNSIGNED_SHORT, state->indices);
}

void RenderScene() {
    if (renderStateCount == -1) return;

    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glLoadIdentity();

    if (currentRenderState.indexCount > 0 && CloseRenderState()) {
        currentRenderState.indexCount = 0;
        currentRenderState.textureId = 0;
        currentRenderState.vertices = NextFreeVertex();
    }
    if (renderStateCount <= 0) {
        glDisableClientState(GL_VERTEX_ARRAY);
        return;
    }

    SceneTrackers on = {};
    const uint32_t frameTexture = textureList[0].id;
    for (int32_t i = 0; i < renderStateCount; ++i) {
        const RenderState *state = &renderStateList[i];
        const uint8_t *base = reinterpret_cast<const uint8_t *>(state->vertices);

        if (state->matrix != on.matrix) {
            if (state->matrix)
                glLoadMatrixf(state->matrix);
            else
                glLoadIdentity();
            on.matrix = state->matrix;
        }
        glVertexPointer(3, GL_FLOAT, sizeof(DrawVertex), base);

        if (state->useTexture == 1) {
            if (!on.texturing) {
                glEnable(GL_TEXTURE_2D);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                on.texturing = true;
            }
            glTexCoordPointer(2, GL_FLOAT, sizeof(DrawVertex), base + offsetof(DrawVertex, u));
            if (state->textureId != on.boundTexture) {
                glBindTexture(GL_TEXTURE_2D, state->textureId);
                on.boundTexture = state->textureId;
            }
        } else if (on.texturing) {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            on.texturing = false;
        }

        if (state->useColors == 1) {
            if (!on.colours) {
                glEnableClientState(GL_COLOR_ARRAY);
                on.colours = true;
            }
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(DrawVertex), base + offsetof(DrawVertex, r));
        } else if (on.colours) {
            glDisableClientState(GL_COLOR_ARRAY);
            on.colours = false;
        }

        if (state->useNormals == 1) {
            if (!on.normals) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glEnable(GL_LIGHTING);
                on.normals = true;
            }
            glNormalPointer(GL_FLOAT, sizeof(DrawVertex), base + offsetof(DrawVertex, nx));
        } else if (on.normals) {
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisable(GL_LIGHTING);
            on.normals = false;
        }

        if (state->depthTest == 1) {
            if (!on.depthTest) {
                glEnable(GL_DEPTH_TEST);
                on.depthTest = true;
            }
        } else if (on.depthTest) {
            glDisable(GL_DEPTH_TEST);
            on.depthTest = false;
        }

        if (state->blendMode != on.blendMode) {
            if (state->blendMode == 0) {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDisable(GL_BLEND);
            } else if (state->blendMode <= 3) {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glEnable(GL_BLEND);
            }
            on.blendMode = state->blendMode;
        }

        if (on.texturing && on.boundTexture == frameTexture) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // The smooth pass, then the same quad sharp and translucent over it. Blending stays on
            // without being recorded, until a later state changes the blend mode.
            if (mixFiltersOnJekyll == 1 && frameTexture32Bit == 0) {
                DrawState(state);
                glEnable(GL_BLEND);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            }
        }
        DrawState(state);
    }

    glDisableClientState(GL_VERTEX_ARRAY);
    if (on.texturing) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (on.colours) glDisableClientState(GL_COLOR_ARRAY);
    // A normal array left on would be read, through a stale pointer, by the next frame's images.
    if (on.normals) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_LIGHTING);
    }
}
