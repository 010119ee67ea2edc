// Fuzz target: the drawing functions scripts reach, with arguments from the whole 32-bit range, on the
// real frame buffer. The words of frameBuffer past the visible frame are a guard that must come through
// every input untouched (the sanitizers guard the memory around the array itself), and the sheets sit
// at both ends of graphicData so that a read past a sheet rectangle leaves the pixel store.
// Input: [screen size][frame, entity and scene set-up][commands]. Each command is one selector byte and
// the 32-bit operands it takes: a script drawing function (frames plain and with every effect, digits,
// title text, the text menus, rectangles, the 3D scene, frame edits) or a primitive called directly
// (every blit and blend, flips, scaled, rotated and roto-zoomed sprites, both quads).
#include "engine/collision/collision.h"
#include "engine/core/core.h"
#include "engine/math/maths.h" // the trigonometry tables
#include "engine/render/soft/soft.h"
#include "engine/script/script_internal.h"
#include "engine/stage/stage.h"
#include "tests/fuzz/fuzz_engine.h"

#include <cstring>

using fuzzeng::Check;

namespace {

const uint16_t GUARD = 0xA5C3;
const int32_t SHEET_TYPE = 1;
const int32_t FRAME_COUNT = 16;
const int32_t COMMANDS_MAX = 64;

struct ScreenSize {
    int32_t width, lineSize;
};
// A frame as wide as its stride, the widest phone frame (the stride 8 pixels wider) and the default.
const ScreenSize kSizes[] = {{128, 128}, {424, 432}, {320, 320}};

bool SetUpOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    for (int32_t bank = 0; bank < PALETTE_BANK_COUNT; ++bank) {
        for (int32_t i = 0; i < PALETTE_SIZE; ++i)
            gfxPalette16_Data[bank][i] = (uint16_t)((i * 0x0841 + bank * 0x1111) | 1);
    }
    for (int32_t i = 0; i < 256; ++i) gfxPaletteLineBuffer[i] = (uint8_t)(i / 32);
    // Sheet 0 at the start of the store, 64 x 64; sheet 1 ends exactly at the end of the store.
    ClearGraphicsData();
    gfxSurface[0] = GraphicsSurface{"Data/Sprites/Low.gif", 64, 64, 6, 8, 0};
    gfxSurface[1] = GraphicsSurface{"Data/Sprites/High.gif", 32, 32, 5, 8, GRAPHIC_DATA_SIZE - 32 * 32};
    for (int32_t i = 0; i < 64 * 64; ++i) graphicData[i] = (uint8_t)((i * 37) % 7 ? i * 13 : 0);
    for (int32_t i = 0; i < 32 * 32; ++i)
        graphicData[GRAPHIC_DATA_SIZE - 32 * 32 + i] = (uint8_t)((i * 11) % 5 ? i : 0);
    gfxDataPosition = 64 * 64;
    // announced as the loaders announce them, so the blits' converted copies are fuzzed too
    SheetPixelsWritten(0);
    SheetPixelsWritten(1);
    SetupTextMenu(&gameMenu[0], 0);
    AddTextMenuEntry(&gameMenu[0], "FUZZ");
    AddTextMenuEntry(&gameMenu[0], "DRAW 0123");
    return true;
}

void FillGuard() {
    for (int32_t i = GFX_FRAMEBUFFERSIZE; i < FRAMEBUFFER_SIZE; ++i) frameBuffer[i] = GUARD;
}

void CheckGuard() {
    for (int32_t i = GFX_FRAMEBUFFERSIZE; i < FRAMEBUFFER_SIZE; ++i) Check(frameBuffer[i] == GUARD);
    Check(gfxPalette16 >= &gfxPalette16_Data[0][0] &&
          gfxPalette16 <= &gfxPalette16_Data[PALETTE_BANK_COUNT - 1][0]);
}

void SetUpScene(fuzzeng::Params &p) {
    // The running entity and its type: the frames and the entity's drawing fields are the input's.
    memset(objectEntityList, 0, sizeof(Entity) * 2);
    objectEntityPos = (p.U8() & 7) == 7 ? p.S32() : 0;
    Entity &e = objectEntityList[0];
    e.type = SHEET_TYPE;
    e.xPos = p.S32();
    e.yPos = p.S32();
    e.direction = p.U8();
    e.inkEffect = p.U8();
    e.scale = p.S32();
    e.rotation = p.S32();
    e.alpha = p.S32();
    ObjectScript &script = objectScriptList[SHEET_TYPE];
    script.spriteSheet = p.U8() % 3 == 2 ? p.U8() : p.U8() & 1;
    script.frames = scriptFrames;
    script.frameCount = FRAME_COUNT;
    for (int32_t i = 0; i < FRAME_COUNT; ++i) {
        SpriteFrame &f = scriptFrames[i];
        const uint8_t small = p.U8();
        // Mostly frames that lie on a sheet, so the drawing itself is reached; the rest any values.
        if (small & 1) {
            f = SpriteFrame{(int32_t)(small >> 4) * 2,
                            (int32_t)(p.U8() & 31),
                            (int32_t)(p.U8() & 63),
                            (int32_t)(p.U8() & 63),
                            -(int32_t)(p.U8() & 63),
                            -(int32_t)(p.U8() & 63),
                            0,
                            0};
        } else {
            f = SpriteFrame{p.S32(), p.S32(), p.S32(), p.S32(), p.S32(), p.S32(), 0, 0};
        }
    }
    xScrollOffset = p.S32();
    yScrollOffset = p.S32();
    for (int32_t i = 0; i < TITLECARD_SIZE - 1; ++i) titleCardText[i] = (char)p.U8();
    titleCardText[TITLECARD_SIZE - 1] = 0;
    titleCardWord2 = p.U8();
    // A small 3D scene: corners and faces from the input, the matrices identity or the input's.
    numVertices = p.U8() & 15;
    numFaces = p.U8() & 7;
    for (int32_t i = 0; i < numVertices; ++i)
        vertexBuffer[i] = Vertex3D{p.S32(), p.S32(), p.S32(), p.S32(), p.S32()};
    for (int32_t i = 0; i < numFaces; ++i)
        indexBuffer[i] = Face3D{p.S32(), p.S32(), p.S32(), p.S32(), p.S32(), p.U8()};
    const bool anyMatrix = p.U8() & 1;
    for (int32_t i = 0; i < 16; ++i) {
        matWorld[i] = anyMatrix ? p.S32() : (i % 5 == 0 ? 256 : 0);
        matView[i] = anyMatrix ? p.S32() : (i % 5 == 0 ? 256 : 0);
    }
}

// The script functions that draw, with their operand counts.
struct ScriptCall {
    int32_t opcode;
    int32_t operands;
};
const ScriptCall kCalls[] = {
    {OP_DRAWFRAME, 1},          {OP_DRAWFRAMEAT, 3},       {OP_DRAWFRAMESCREEN, 3}, {OP_FILLTINTRECT, 4},
    {OP_DRAWDIGITS, 7},         {OP_DRAWTITLETEXT, 7},     {OP_DRAWMENULIST, 3},    {OP_EDITFRAME, 7},
    {OP_DRAWFRAMEFX, 4},        {OP_DRAWFRAMESCREENFX, 4}, {OP_FILLRECT, 8},        {OP_RENDER3DSCENE, 0},
    {OP_DRAWMENUBITMAPTEXT, 7},
};
const int32_t CALL_COUNT = sizeof(kCalls) / sizeof(kCalls[0]);

// A small number, a number near the ends of the range, or any 32-bit value: pure random words
// would almost never land on the screen.
int32_t Arg(fuzzeng::Params &p) {
    const uint8_t kind = p.U8();
    switch (kind & 3) {
        case 0: return (int32_t)(int8_t)(kind) >> 2;
        case 1: return p.S16();
        case 2: return (kind & 4) ? INT32_MAX - (int32_t)p.U8() : INT32_MIN + (int32_t)p.U8();
        default: return p.S32();
    }
}

void RunCall(fuzzeng::Params &p, const ScriptCall &call) {
    for (int32_t i = 0; i < call.operands; ++i) scriptEng.operands[i] = Arg(p);
    RunScriptFunction(call.opcode, EVENT_DRAW);
}

void RunPrimitive(fuzzeng::Params &p, uint8_t which) {
    int32_t a[12];
    for (int32_t &v : a) v = Arg(p);
    const int32_t surface = a[11] & 1 ? a[11] : (a[11] >> 1) & 1;
    switch (which % 12) {
        case 0: DrawSprite(a[0], a[1], a[2], a[3], a[4], a[5], surface); break;
        case 1: DrawSpriteFlipped(a[0], a[1], a[2], a[3], a[4], a[5], a[6], surface); break;
        case 2: DrawBlendedSprite(a[0], a[1], a[2], a[3], a[4], a[5], surface); break;
        case 3: DrawAlphaBlendedSprite(a[0], a[1], a[2], a[3], a[4], a[5], a[6], surface); break;
        case 4: DrawAdditiveBlendedSprite(a[0], a[1], a[2], a[3], a[4], a[5], a[6], surface); break;
        case 5: DrawSubtractiveBlendedSprite(a[0], a[1], a[2], a[3], a[4], a[5], a[6], surface); break;
        case 6:
            DrawScaledSprite((uint8_t)a[10], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                             surface);
            break;
        case 7:
            DrawScaledTintMask((uint8_t)a[10], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                               surface);
            break;
        case 8:
            DrawRotatedSprite((uint8_t)a[10], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], surface);
            break;
        case 9:
            DrawRotoZoomSprite((uint8_t)a[10], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                               surface);
            break;
        case 10: {
            Vertex quad[4] = {{a[0], a[1], a[8], a[9]},
                              {a[2], a[3], a[9], a[8]},
                              {a[4], a[5], a[10], a[8]},
                              {a[6], a[7], a[9], a[10]}};
            DrawQuad(quad, a[10]);
            DrawTexturedQuad(quad, surface);
            break;
        }
        default: DrawRectangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    if (size < 1) return 0;
    fuzzeng::Params p{data, size};
    const ScreenSize &screen = kSizes[p.U8() % 3];
    SetScreenRenderSize(screen.width, screen.lineSize);
    FillGuard();
    SetUpScene(p);
    for (int32_t n = 0; n < COMMANDS_MAX && p.pos < p.size; ++n) {
        const uint8_t selector = p.U8();
        if (selector & 0x80)
            RunPrimitive(p, selector & 0x7F);
        else
            RunCall(p, kCalls[selector % CALL_COUNT]);
        CheckGuard();
    }
    return 0;
}
