// Presentation functions with logic of their own: frames of the running entity's type drawn plain or
// with an effect, the digit drawer and the title-card text drawer.
#include "engine/render/soft/soft.h" // for the sprite primitives
#include "engine/script/script_internal.h"
#include "engine/stage/stage.h" // for TITLECARD_SIZE, titleCardText and titleCardWord2

namespace {

// Places beyond this would overflow the 64-bit place divisor; an int32 has at most ten digits anyway.
const int32_t DIGIT_PLACES_MAX = 18;

// Screen positions come from script values and wrap as script arithmetic does; the blits clip any
// position.
int32_t Add(int32_t a, int32_t b) {
    // The sum is done unsigned because a signed overflow is undefined in C++; 0x7FFFFFFF + 1 comes
    // out as the lowest int32 instead.
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
int32_t Sub(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a - (uint32_t)b);
}
int32_t Neg(int32_t a) {
    return Sub(0, a);
}

// Looked up again from objectEntityPos at each call and null when there is no such entity, so
// callers test the result before using it.
ObjectScript *RunningScript() {
    Entity *e = ScriptEntity(objectEntityPos);
    return e ? &objectScriptList[e->type] : nullptr;
}

// A frame number outside the table measures 0, so text drawing moves on by the spacing alone.
int32_t FrameWidth(const ObjectScript *script, int32_t frame) {
    SpriteFrame *f = ObjectTypeFrame(script, frame);
    return f ? f->width : 0;
}

// Glyph number of a title-card character in a drawing mode; negative numbers are gaps.
int32_t TitleGlyph(uint8_t ch, int32_t mode) {
    // In mode 2 a space is drawn as glyph 0; in the other modes it becomes a gap that only moves
    // X.
    if (ch == ' ') return mode == 2 ? 0 : -1;
    if (ch == '-') return 0;
    // Digits follow the 26 letters: '0' is character 48 and gives glyph 26, '9' gives 35.
    if (ch >= '0' && ch <= '9') return ch - 22;
    // 'A' (65) gives glyph 0 and 'Z' gives 25. Characters 58 to 64 come out as -7 to -1, which the
    // callers treat as gaps.
    if (ch >= 58 && ch <= 101) return ch - 65;
    return ch;
}

// Modes 1 and 2: characters from `start` rightwards; mode 1 stops at the dash.
void DrawTitleWordRight(const int32_t *op, int32_t mode, int32_t start) {
    const ObjectScript *script = RunningScript();
    if (!script || start >= TITLECARD_SIZE || !titleCardText[start]) return;
    int32_t base = op[0];
    int32_t x = op[1];
    int32_t i = start;
    // With op[4] set to 1 the first character uses the glyph set at op[0] and the rest use the set
    // 26 frames later: with op[0] = 10 a leading 'A' is frame 10 and a following 'A' is frame 36.
    bool firstLetter = op[4] == 1;
    for (; i < TITLECARD_SIZE && titleCardText[i]; ++i) {
        // A dash in the very first place does not end the word while firstLetter is still set.
        if (!firstLetter && mode == 1 && titleCardText[i] == '-') break;
        int32_t c = TitleGlyph((uint8_t)titleCardText[i], mode);
        if (c < 0) {
            // A gap is as wide as op[5] plus the letter spacing op[6], which glyphs get as well.
            x = Add(x, Add(op[5], op[6]));
        } else {
            ScriptDrawFrame(Add(base, c), x, op[2]);
            x = Add(x, Add(FrameWidth(script, Add(base, c)), op[6]));
        }
        // The switch of glyph set comes after the width is measured, so a character is drawn and
        // measured with the same base.
        if (firstLetter) {
            base = Add(base, 26);
            firstLetter = false;
        }
    }
}

// Mode 0: the first word right-aligned at X, last character first.
void DrawTitleWordLeft(const int32_t *op) {
    const ObjectScript *script = RunningScript();
    if (!script) return;
    int32_t end = 0;
    while (end < TITLECARD_SIZE && titleCardText[end] && titleCardText[end] != '-') ++end;
    int32_t x = op[1];
    // Going backwards lets the word end at op[1] without measuring its whole width first. An empty
    // word leaves end at 0 and draws nothing.
    for (int32_t i = end - 1; i >= 0; --i) {
        int32_t c = TitleGlyph((uint8_t)titleCardText[i], 0);
        if (c < 0) {
            x = Sub(x, Add(op[5], op[6]));
        } else {
            x = Sub(x, Add(FrameWidth(script, c), op[6]));
            ScriptDrawFrame(Add(op[0], c), x, op[2]);
        }
    }
}

} // namespace

// Frame numbers count from the type's own first frame, or from the start of scriptFrames if the
// type has none. Only the bounds of the whole table are checked, so a large number can reach
// frames added for another type.
SpriteFrame *ObjectTypeFrame(const ObjectScript *script, int32_t frame) {
    if (!script) return nullptr;
    const SpriteFrame *frames = script->frames ? script->frames : scriptFrames;
    if (frames < scriptFrames || frames >= scriptFrames + SPRITE_FRAME_COUNT) return nullptr;
    // The sum is 64-bit so that a huge frame number cannot wrap round to a valid index.
    int64_t at = (int64_t)(frames - scriptFrames) + frame;
    if (at < 0 || at >= SPRITE_FRAME_COUNT) return nullptr;
    return &scriptFrames[at];
}

// World positions carry 16 fraction bits: 0x00648000 is 100.5, and with a scroll of 40 it gives
// pixel 60. The shift rounds down, also for negative positions.
int32_t ScriptScreenPos(int32_t worldPos, int32_t scroll) {
    return Sub(worldPos >> 16, scroll);
}

void ScriptDrawFrame(int32_t frame, int32_t x, int32_t y) {
    const ObjectScript *script = RunningScript();
    SpriteFrame *f = ObjectTypeFrame(script, frame);
    // A frame is found only for a non-null script, so this test also covers the read of
    // script->spriteSheet below.
    if (!f) return;
    DrawSprite(Add(x, f->pivotX), Add(y, f->pivotY), f->width, f->height, f->sprX, f->sprY,
               script->spriteSheet);
}

// Draws op[3] from the units leftwards, op[4] places at most, with op[0] as the frame of digit 0
// and op[1] as the X of the units. For 405, shown is 4050: divisors 10, 100 and 1000 draw 5, 0 and
// 4, and 10000 is past it, so a fourth place stays blank.
void ScriptDrawDigits(const int32_t *op) {
    int64_t divisor = 10;
    int32_t x = op[1];
    int32_t places = op[4] < DIGIT_PLACES_MAX ? op[4] : DIGIT_PLACES_MAX;
    int64_t value = op[3];
    // Without "show all places" leading zeros are skipped but keep their room; 0 still shows one digit.
    int64_t shown = op[6] != 0 ? INT64_MAX : (value == 0 ? 10 : value * 10);
    for (int32_t p = 0; p < places; ++p) {
        if (shown >= divisor)
            ScriptDrawFrame(Add(op[0], (int32_t)((value % divisor) / (divisor / 10))), x, op[2]);
        // X moves for skipped places too, which keeps digits in fixed columns.
        x = Sub(x, op[5]);
        // 10^18 is the last place divisor an int64 holds
        if (p + 1 < places) divisor *= 10;
    }
}

// For the text "AB-CD", mode 0 draws AB ending at op[1] and mode 1 draws AB starting there. Mode 2
// starts at titleCardWord2 and runs to the end of the text, dashes included.
void ScriptDrawTitleText(const int32_t *op) {
    switch (op[3]) {
        case 0: DrawTitleWordLeft(op); break;
        case 1: DrawTitleWordRight(op, 1, 0); break;
        case 2: DrawTitleWordRight(op, 2, titleCardWord2); break;
        default: break;
    }
}

void ScriptDrawFrameFX(int32_t frame, int32_t effect, int32_t x, int32_t y) {
    Entity *e = ScriptEntity(objectEntityPos);
    const ObjectScript *script = RunningScript();
    SpriteFrame *f = ObjectTypeFrame(script, frame);
    if (!e || !f) return;
    int32_t sheet = script->spriteSheet;
    // Effects 0, 1, 2 and 4 hand over the position and the negated pivot separately, while 3 and 5
    // add the pivot themselves and pass a corner.
    switch (effect) {
        case 0:
            DrawScaledSprite(e->direction, x, y, Neg(f->pivotX), Neg(f->pivotY), e->scale, e->scale, f->width,
                             f->height, f->sprX, f->sprY, sheet);
            break;
        case 1:
            DrawRotatedSprite(e->direction, x, y, Neg(f->pivotX), Neg(f->pivotY), f->sprX, f->sprY, f->width,
                              f->height, e->rotation, sheet);
            break;
        case 2:
            DrawRotoZoomSprite(e->direction, x, y, Neg(f->pivotX), Neg(f->pivotY), f->sprX, f->sprY, f->width,
                               f->height, e->rotation, e->scale, sheet);
            break;
        // Here the entity's inkEffect picks the blit; its direction, scale and rotation are not
        // used.
        case 3: {
            int32_t px = Add(x, f->pivotX);
            int32_t py = Add(y, f->pivotY);
            switch (e->inkEffect) {
                case 0: DrawSprite(px, py, f->width, f->height, f->sprX, f->sprY, sheet); break;
                case 1: DrawBlendedSprite(px, py, f->width, f->height, f->sprX, f->sprY, sheet); break;
                case 2:
                    DrawAlphaBlendedSprite(px, py, f->width, f->height, f->sprX, f->sprY, e->alpha, sheet);
                    break;
                case 3:
                    DrawAdditiveBlendedSprite(px, py, f->width, f->height, f->sprX, f->sprY, e->alpha, sheet);
                    break;
                case 4:
                    DrawSubtractiveBlendedSprite(px, py, f->width, f->height, f->sprX, f->sprY, e->alpha,
                                                 sheet);
                    break;
                default: break;
            }
            break;
        }
        case 4:
            if (e->inkEffect == 2)
                DrawScaledTintMask(e->direction, x, y, Neg(f->pivotX), Neg(f->pivotY), e->scale, e->scale,
                                   f->width, f->height, f->sprX, f->sprY, sheet);
            else
                DrawScaledSprite(e->direction, x, y, Neg(f->pivotX), Neg(f->pivotY), e->scale, e->scale,
                                 f->width, f->height, f->sprX, f->sprY, sheet);
            break;
        case 5:
            // A flip mirrors the frame about the entity's position, so the pivot changes sides.
            // With x = 100, width 32 and pivotX = -10 the plain frame covers 90 to 122 and the
            // mirrored one starts at 100 - 32 + 10 = 78 and ends at 110.
            switch (e->direction) {
                case 0:
                    DrawSpriteFlipped(Add(x, f->pivotX), Add(y, f->pivotY), f->width, f->height, f->sprX,
                                      f->sprY, 0, sheet);
                    break;
                case 1:
                    DrawSpriteFlipped(Sub(Sub(x, f->width), f->pivotX), Add(y, f->pivotY), f->width,
                                      f->height, f->sprX, f->sprY, 1, sheet);
                    break;
                case 2:
                    DrawSpriteFlipped(Add(x, f->pivotX), Sub(Sub(y, f->height), f->pivotY), f->width,
                                      f->height, f->sprX, f->sprY, 2, sheet);
                    break;
                case 3:
                    DrawSpriteFlipped(Sub(Sub(x, f->width), f->pivotX), Sub(Sub(y, f->height), f->pivotY),
                                      f->width, f->height, f->sprX, f->sprY, 3, sheet);
                    break;
                default: break;
            }
            break;
        default: break;
    }
}
