// The script functions that are not control flow: arithmetic, data, entities, collision, animation,
// and the presentation functions that forward to other parts of the engine.
#include <stdlib.h>
#include <string.h>

#include "engine/audio/audio.h"         // for the music and sound functions
#include "engine/collision/collision.h" // for the collision functions
#include "engine/core/core.h"           // for the text menus and stageMode
#include "engine/input/input.h"         // for gKeyDown and INPUT_TOUCH_COUNT
#include "engine/io/io.h"               // for the save data and the stage lists
#include "engine/math/maths.h"          // for the trigonometry and matrix functions
#include "engine/render/soft/soft.h"    // for the drawing, palette and 3D functions
#include "engine/script/script_internal.h"
#include "engine/stage/stage.h" // for the layer and tile functions

namespace {

// Keeps the low 32 bits, so a sum of two int32 values wraps as the rest of script arithmetic does.
inline int32_t Wrap(int64_t value) {
    return (int32_t)(uint32_t)(uint64_t)value;
}

Entity *RunningEntity() {
    return ScriptEntity(objectEntityPos);
}

// The entry belongs to the type, not the object: a sheet or animation file set through it applies
// to all objects of that type.
ObjectScript *RunningScript() {
    Entity *e = RunningEntity();
    return e ? &objectScriptList[e->type] : nullptr;
}

TextMenu *MenuAt(int32_t menu) {
    // As an unsigned number a negative menu becomes huge, so one comparison rejects both ends of
    // the range. The same form guards indexes throughout this code.
    return (uint32_t)menu < (uint32_t)TEXTMENU_COUNT ? &gameMenu[menu] : nullptr;
}

// Scripts name matrices by number; any other number gives null, and the matrix functions then do
// nothing.
int32_t *MatrixAt(int32_t k) {
    switch (k) {
        case 0: return matWorld;
        case 1: return matView;
        case 2: return matTemp;
        default: return nullptr;
    }
}

int32_t TrigIndex(int32_t angle, int32_t size) {
    uint32_t a = angle >= 0 ? (uint32_t)angle : (uint32_t)size - (uint32_t)angle;
    // The mask works as a remainder only because size is a power of two: angle 600 with size 512
    // reads entry 88. It also keeps the index inside the table whatever the script passes.
    return (int32_t)(a & (uint32_t)(size - 1));
}

// Slots are handed out in turn, with arrayPosition[8] as the cursor. It is left on the new entity,
// so the next call starts from there and finds that slot taken if the entity still lives.
void CreateTempEntity(const int32_t *op) {
    int32_t c = scriptEng.arrayPosition[8];
    if ((uint32_t)c >= (uint32_t)ENTITY_COUNT) c = TEMP_ENTITY_START;
    // Only one step is taken past an occupied slot. If the next slot is occupied too, its entity
    // is replaced, so creation always succeeds and a temporary entity can vanish early.
    if (objectEntityList[c].type != 0) {
        ++c;
        if (c >= ENTITY_COUNT) c = TEMP_ENTITY_START;
    }
    scriptEng.arrayPosition[8] = c;
    Entity *e = &objectEntityList[c];
    // The reset has to come before the assignments, which fill in a slot that may still hold an
    // older entity's state.
    ResetEntity(e);
    e->type = (uint8_t)op[0];
    e->propertyValue = (uint8_t)op[1];
    e->xPos = op[2];
    e->yPos = op[3];
    // OP_RESETENTITY sets the same four fields but leaves the priority as ResetEntity made it.
    e->priority = PRIORITY_ALWAYS;
}

// op[0] picks the kind of test; op[1] and op[2] to op[5] are the first entity and its box, op[6]
// and op[7] to op[10] the second. If either entity is invalid nothing is called, and checkResult
// keeps its earlier value.
void BoxCollide(const int32_t *op) {
    Entity *a = ScriptEntity(op[1]);
    Entity *b = ScriptEntity(op[6]);
    if (!a || !b) return;
    switch (op[0]) {
        case 0: BoxCollisionTouch(a, op[2], op[3], op[4], op[5], b, op[7], op[8], op[9], op[10]); break;
        case 1: BoxCollisionSolid1(a, op[2], op[3], op[4], op[5], b, op[7], op[8], op[9], op[10]); break;
        case 2: BoxCollisionSolid2(a, op[2], op[3], op[4], op[5], b, op[7], op[8], op[9], op[10]); break;
        case 3: BoxCollisionPlatform(a, op[2], op[3], op[4], op[5], b, op[7], op[8], op[9], op[10]); break;
        default: break;
    }
}

// op[0] picks the side: floor, left wall, right wall or roof. op[1] and op[2] are the probe's
// offsets and op[3] is passed on as it is; grip chooses between the two families of functions.
void EntityTileCollision(const int32_t *op, bool grip) {
    switch (op[0]) {
        case 0:
            grip ? ObjectFloorGrip(op[1], op[2], op[3]) : ObjectFloorCollision(op[1], op[2], op[3]);
            break;
        case 1:
            grip ? ObjectLWallGrip(op[1], op[2], op[3]) : ObjectLWallCollision(op[1], op[2], op[3]);
            break;
        case 2:
            // The right wall's X offset and the roof's Y offset are passed one pixel smaller: 16
            // from the script arrives as 15. Both families need the same shift, or a script
            // switching from collision to grip would move by a pixel.
            grip ? ObjectRWallGrip(op[1] - 1, op[2], op[3]) : ObjectRWallCollision(op[1] - 1, op[2], op[3]);
            break;
        case 3:
            grip ? ObjectRoofGrip(op[1], op[2] - 1, op[3]) : ObjectRoofCollision(op[1], op[2] - 1, op[3]);
            break;
        default: break;
    }
}

void FindTouchInRect(const int32_t *op) {
    // -1 means no touch was found, as 0 is a valid touch number.
    scriptEng.checkResult = -1;
    // The count is cut to the size of the touch arrays, which the loop indexes.
    int32_t count = gKeyDown.touches < INPUT_TOUCH_COUNT ? gKeyDown.touches : INPUT_TOUCH_COUNT;
    for (int32_t i = 0; i < count; ++i) {
        // The edges themselves do not count: a rectangle from 10 to 20 accepts 11 to 19. The loop
        // runs on after a hit, so of several touches inside, the one with the highest number is
        // reported.
        if (gKeyDown.touchDown[i] && op[0] < gKeyDown.touchX[i] && gKeyDown.touchX[i] < op[2] &&
            op[1] < gKeyDown.touchY[i] && gKeyDown.touchY[i] < op[3])
            scriptEng.checkResult = i;
    }
}

// Chunk-map cell (x, y) of a layer, in a layout 256 chunks wide; null outside the grid.
uint16_t *LayoutCell(int32_t layer, int32_t x, int32_t y) {
    if ((uint32_t)layer >= (uint32_t)LAYER_COUNT) return nullptr;
    // The index is computed in 64 bits so that a large y cannot wrap into the map. Only the
    // combined index is checked, so x = 256 in row 0 addresses the same cell as x = 0 in row 1.
    int64_t at = (int64_t)y * 256 + x;
    if (at < 0 || at >= CHUNKMAP_SIZE) return nullptr;
    return &stageLayouts[layer].chunkMap[at];
}

// The chunk tile slot under foreground pixel (op1, op2); -1 outside the layout or the mappings.
int32_t TileSlotAt(int32_t *op) {
    // The chunk column, chunk row and slot are left in op[4], op[5] and op[6], so a caller must
    // not keep anything of its own there. Chunks are 128 pixels wide, hence the shift by 7.
    op[4] = op[1] >> 7;
    op[5] = op[2] >> 7;
    uint16_t *cell = LayoutCell(0, op[4], op[5]);
    if (!cell) return -1;
    int32_t row = (int32_t)(((uint32_t)op[2] >> 4) & 7);
    int32_t column = (op[1] & 127) >> 4;
    // A chunk has 8 rows of 8 tiles, each 16 pixels wide. Pixel (300, 200) lies in chunk cell (2,
    // 1), at tile column 2 and row 4, which is slot 34 of that chunk: *cell * 64 + 34.
    op[6] = *cell * 64 + row * 8 + column;
    return op[6] < CHUNKTILE_COUNT ? op[6] : -1;
}

// op[0] receives property op[3] of the tile under the pixel. It keeps its value when there is no
// such tile or property, so a script can preset a default there.
void GetTileProperty(int32_t *op) {
    int32_t slot = TileSlotAt(op);
    if (slot < 0) return;
    int32_t tile = tile128x128.tileIndex[slot];
    // Properties 5 to 8 index the collision tables by tile number, and those hold just
    // COLLISION_TILE_COUNT tiles.
    bool known = tile < COLLISION_TILE_COUNT;
    switch (op[3]) {
        case 0: op[0] = tile; break;
        case 1: op[0] = tile128x128.tileFlip[slot]; break;
        case 2: op[0] = tile128x128.tilePlane[slot]; break;
        case 3: op[0] = tile128x128.collisionFlags[0][slot]; break;
        case 4: op[0] = tile128x128.collisionFlags[1][slot]; break;
        case 5:
            if (known) op[0] = tileCollisions[0].flags[tile];
            break;
        case 6:
            if (known) op[0] = (int32_t)tileCollisions[0].angles[tile];
            break;
        case 7:
            if (known) op[0] = tileCollisions[1].flags[tile];
            break;
        case 8:
            if (known) op[0] = (int32_t)tileCollisions[1].angles[tile];
            break;
        default: break;
    }
}

// Properties 0 to 4 are stored in the chunk, so a change shows at every place in the layout that
// uses the same chunk. Properties 5 and 6 belong to the tile number and change it wherever that
// tile appears.
void SetTileProperty(int32_t *op) {
    int32_t slot = TileSlotAt(op);
    if (slot < 0) return;
    int32_t tile = tile128x128.tileIndex[slot];
    bool known = tile < COLLISION_TILE_COUNT;
    switch (op[3]) {
        case 0:
            // Tile numbers past the tile store would send drawing outside it.
            if ((uint32_t)op[0] >= (uint32_t)TILE_COUNT) break;
            tile128x128.tileIndex[slot] = (uint16_t)op[0];
            // The offset is derived from the tile number, 256 bytes for 16 by 16 pixels, so tile 3
            // starts at 768. Both must change together, or drawing would show a different tile
            // from the one reported.
            tile128x128.tileGfxOffset[slot] = op[0] * 256;
            break;
        case 1: tile128x128.tileFlip[slot] = (uint8_t)op[0]; break;
        case 2: tile128x128.tilePlane[slot] = (uint8_t)op[0]; break;
        case 3: tile128x128.collisionFlags[0][slot] = (uint8_t)op[0]; break;
        case 4: tile128x128.collisionFlags[1][slot] = (uint8_t)op[0]; break;
        case 5:
            if (known) tileCollisions[0].flags[tile] = (uint8_t)op[0];
            break;
        case 6:
            if (known) tileCollisions[0].angles[tile] = (uint32_t)op[0];
            break;
        default: break;
    }
}

void FindAnimation(int32_t *op) {
    const ObjectScript *script = RunningScript();
    if (!script) return;
    const AnimationFile *file = ObjectTypeAnimationFile(script);
    // Animation 0 is compared even in a file without animations.
    int32_t count = file->animationCount > 1 ? file->animationCount : 1;
    // 0 is also the answer when no name matches, so a script cannot tell a miss from a match with
    // the first animation.
    op[0] = 0;
    for (int32_t a = 0; a < count; ++a) {
        Animation *anim = AnimationAt(file->animations, a);
        // The animations are reached through an index into shared storage, so a null result ends
        // the search with op[0] still 0.
        if (!anim) break;
        if (StringComp(anim->name, scriptText)) {
            op[0] = a;
            break;
        }
    }
}

void IsStageFolder() {
    const StageListEntry *entry = StageListEntryAt(activeStageList, stageListPosition);
    if (!entry) {
        scriptEng.checkResult = 0;
        return;
    }
    // The copy has one extra byte because a folder name may fill its field with no terminator, and
    // the comparison needs one.
    char folder[sizeof(entry->folder) + 1];
    memcpy(folder, entry->folder, sizeof(entry->folder));
    folder[sizeof(entry->folder)] = 0;
    scriptEng.checkResult = StringComp(folder, scriptText) ? 1 : 0;
}

// op[1] is the menu, op[2] what to read, op[3] the row and op[4] the character within the row.
// When the menu, row or character is out of range, op[0] stays as it was.
void GetMenuInfo(int32_t *op) {
    const TextMenu *menu = MenuAt(op[1]);
    if (!menu) return;
    bool row = (uint32_t)op[3] < (uint32_t)TEXTMENU_ROW_COUNT;
    switch (op[2]) {
        case 0:
            if (row) {
                // The character position is checked against the whole text buffer, not the row's
                // length, so a position past the row's end reads the text stored after it.
                int64_t at = (int64_t)menu->entryStart[op[3]] + op[4];
                if (at >= 0 && at < TEXTMENU_DATA_SIZE) op[0] = menu->textData[at];
            }
            break;
        case 1:
            if (row) op[0] = menu->entrySize[op[3]];
            break;
        case 2: op[0] = menu->rowCount; break;
        default: break;
    }
}

// Rows past the table are ignored, which lets callers pass rowCount even when the menu is full.
void SetMenuHighlight(TextMenu *menu, int32_t row, int32_t value) {
    if ((uint32_t)row < (uint32_t)TEXTMENU_ROW_COUNT) menu->entryHighlight[row] = (uint8_t)value;
}

void CallNative(int32_t number) {
    if ((uint32_t)number >= (uint32_t)NATIVEFUNCTION_COUNT || !nativeFunction[number]) return;
    // Operand 0 holds the function number, so the native's params[0] is operand 1. The pointer
    // leads into the live operands: what a native writes there replaces the script's values.
    nativeFunction[number](&scriptEng.operands[1]);
}

// c is how far half the width exceeds SCREEN_CENTER. At a width of twice SCREEN_CENTER it is 0 and
// the borders lie 128 and 32 pixels from the origin and from the width. With 40 pixels more c is
// 20, giving X1 = 148 and X2 = width + 108.
void SetObjectBorders(int32_t width) {
    int32_t c = (width >> 1) - SCREEN_CENTER;
    OBJECT_BORDER_X1 = c + 128;
    OBJECT_BORDER_X2 = width - c + 128;
    OBJECT_BORDER_X3 = c + 32;
    OBJECT_BORDER_X4 = width - c + 32;
}

} // namespace

// Operands serve as both input and output: a function reads its arguments from op and leaves
// results there, mostly in op[0], while tests answer through checkResult. Text arguments come in
// scriptText. An unknown opcode does nothing.
void RunScriptFunction(int32_t opcode, uint8_t event) {
    int32_t *op = scriptEng.operands;
    switch (opcode) {
        // A range of 0 would divide by zero, so it gives 0. lrand48 is never negative and a
        // remainder takes the sign of the dividend, so 5 and -5 both give 0 to 4.
        case OP_RANDOM: op[0] = op[1] == 0 ? 0 : (int32_t)((int64_t)lrand48() % op[1]); break;
        case OP_SIN512: op[0] = SinValue512[TrigIndex(op[1], 512)]; break;
        case OP_COS512: op[0] = CosValue512[TrigIndex(op[1], 512)]; break;
        case OP_SIN256: op[0] = SinValue256[TrigIndex(op[1], 256)]; break;
        case OP_COS256: op[0] = CosValue256[TrigIndex(op[1], 256)]; break;
        // Keeps the angle within the 256 steps of a full turn that OP_SIN256 and OP_COS256 use.
        case OP_ARCTAN: op[0] = ArcTanLookup(op[1], op[2]) & 255; break;
        // op[3] is the weight of op[1] out of 256: 100 and 20 at weight 64 give (6400 + 3840) >> 8
        // = 40. The products are unsigned so that they wrap, and the cast back to signed makes the
        // shift keep the sign.
        case OP_LERP:
            op[0] =
                (int32_t)((uint32_t)op[3] * (uint32_t)op[1] + (256u - (uint32_t)op[3]) * (uint32_t)op[2]) >>
                8;
            break;
        // Weight op[6] leads from (op[3], op[5]) at 0 to (op[2], op[4]) at 256. Unlike OP_LERP
        // each product is shifted before the sum, so two fractions are dropped: 1 and 1 at weight
        // 128 give 0 here and 1 there.
        case OP_LERPXY: {
            uint32_t p = (uint32_t)op[6];
            op[0] = Wrap((int64_t)((int32_t)((uint32_t)op[3] * (256u - p)) >> 8) +
                         ((int32_t)((uint32_t)op[2] * p) >> 8));
            op[1] = Wrap((int64_t)((int32_t)((uint32_t)op[5] * (256u - p)) >> 8) +
                         ((int32_t)((uint32_t)op[4] * p) >> 8));
            break;
        }
        case OP_LOADSHEET:
            if (ObjectScript *s = RunningScript()) s->spriteSheet = (uint8_t)AddGraphicsFile(scriptText);
            break;
        case OP_UNLOADSHEET: RemoveGraphicsFile(scriptText, -1); break;
        // The three plain frame functions differ only in the position: the running entity's own, a
        // world position from the script, or screen pixels, which skip the scroll.
        case OP_DRAWFRAME:
            if (Entity *e = RunningEntity())
                ScriptDrawFrame(op[0], ScriptScreenPos(e->xPos, xScrollOffset),
                                ScriptScreenPos(e->yPos, yScrollOffset));
            break;
        case OP_DRAWFRAMEAT:
            ScriptDrawFrame(op[0], ScriptScreenPos(op[1], xScrollOffset),
                            ScriptScreenPos(op[2], yScrollOffset));
            break;
        case OP_DRAWFRAMESCREEN: ScriptDrawFrame(op[0], op[1], op[2]); break;
        case OP_FILLTINTRECT: DrawTintRectangle(op[0], op[1], op[2], op[3]); break;
        case OP_DRAWDIGITS: ScriptDrawDigits(op); break;
        case OP_DRAWTITLETEXT: ScriptDrawTitleText(op); break;
        case OP_DRAWMENULIST:
            if (TextMenu *menu = MenuAt(op[0])) {
                // The sheet has to be chosen before the menu is drawn. With no running entity the
                // surface of an earlier menu stays in use.
                if (ObjectScript *s = RunningScript()) textMenuSurfaceNo = s->spriteSheet;
                DrawTextMenu(menu, op[1], op[2]);
            }
            break;
        case OP_ADDFRAME:
            // Frames are added in the set-up event alone; later events leave the table as it is.
            // Once the table is full, further frames are dropped.
            if (event == EVENT_SETUP && scriptFramesNo >= 0 && scriptFramesNo < SPRITE_FRAME_COUNT) {
                SpriteFrame *f = &scriptFrames[scriptFramesNo++];
                f->pivotX = op[0];
                f->pivotY = op[1];
                f->width = op[2];
                f->height = op[3];
                f->sprX = op[4];
                f->sprY = op[5];
                f->sheet = 0;
                f->hitbox = 0;
            }
            break;
        case OP_EDITFRAME:
            // The number is relative to the running type, and the edit goes to the shared table,
            // so every later draw of that frame shows it. The sheet and hitbox fields are left
            // alone.
            if (SpriteFrame *f = ObjectTypeFrame(RunningScript(), op[0])) {
                f->pivotX = op[1];
                f->pivotY = op[2];
                f->width = op[3];
                f->height = op[4];
                f->sprX = op[5];
                f->sprY = op[6];
            }
            break;
        // The file name is in scriptText, so the numbers start at op[1] and op[0] is not read.
        case OP_LOADPALETTEFILE: LoadPalette(scriptText, op[1], op[2], op[3], op[4]); break;
        case OP_ROTATEPALETTERANGE:
            RotatePalette((uint8_t)op[0], (uint8_t)op[1], (uint8_t)op[2], (uint8_t)op[3]);
            break;
        case OP_SETSCREENFADE:
            SetFade((uint8_t)op[0], (uint8_t)op[1], (uint8_t)op[2], (uint16_t)op[3]);
            break;
        case OP_SETPALETTEBANK: SetActivePalette((uint8_t)op[0], op[1], op[2]); break;
        case OP_SETPALETTEFADE:
            SetLimitedFade((uint8_t)op[0], (uint8_t)op[1], (uint8_t)op[2], (uint8_t)op[3], (uint16_t)op[4],
                           op[5], op[6]);
            break;
        case OP_SETPALETTECOLOUR: SetPaletteEntryPacked((uint8_t)op[0], (uint8_t)op[1], op[2]); break;
        // The colour is returned in op[2], the place where OP_SETPALETTECOLOUR takes it, not in
        // op[0].
        case OP_GETPALETTECOLOUR: op[2] = GetPaletteEntryPacked((uint8_t)op[0], (uint8_t)op[1]); break;
        case OP_COPYPALETTERANGE:
            CopyPalette((uint8_t)op[0], (uint8_t)op[1], (uint8_t)op[2], (uint8_t)op[3], (uint8_t)op[4]);
            break;
        case OP_CLEARSCREENCOLOUR: ClearScreen((uint8_t)op[0]); break;
        case OP_DRAWFRAMEFX:
            ScriptDrawFrameFX(op[0], op[1], ScriptScreenPos(op[2], xScrollOffset),
                              ScriptScreenPos(op[3], yScrollOffset));
            break;
        case OP_DRAWFRAMESCREENFX: ScriptDrawFrameFX(op[0], op[1], op[2], op[3]); break;
        case OP_ATTACHANIMATION:
            if (ObjectScript *s = RunningScript()) s->animationFile = AddAnimationFile(scriptText);
            break;
        case OP_SETUPMENULIST:
            if (TextMenu *menu = MenuAt(op[0])) {
                SetupTextMenu(menu, op[1]);
                menu->selectionMode = (uint8_t)op[2];
                menu->alignment = (uint8_t)op[3];
            }
            break;
        case OP_ADDMENULINE:
            if (TextMenu *menu = MenuAt(op[0])) {
                // The highlight is set first, while rowCount is still the index of the row about
                // to be added.
                SetMenuHighlight(menu, menu->rowCount, op[2]);
                AddTextMenuEntry(menu, scriptText);
            }
            break;
        case OP_EDITMENULINE:
            if (TextMenu *menu = MenuAt(op[0])) {
                EditTextMenuEntry(menu, scriptText, op[2]);
                SetMenuHighlight(menu, op[2], op[3]);
            }
            break;
        // This only requests the load; the script goes on with its next instruction.
        case OP_RESTARTSTAGE: stageMode = STAGEMODE_LOAD; break;
        case OP_FILLRECT: DrawRectangle(op[0], op[1], op[2], op[3], op[4], op[5], op[6], op[7]); break;
        case OP_RESETENTITY:
            if (Entity *e = ScriptEntity(op[0])) {
                ResetEntity(e);
                e->type = (uint8_t)op[1];
                e->propertyValue = (uint8_t)op[2];
                e->xPos = op[3];
                e->yPos = op[4];
            }
            break;
        case OP_BOXCOLLIDE: BoxCollide(op); break;
        case OP_CREATETEMPENTITY: CreateTempEntity(op); break;
        case OP_PLAYERTILECOLLISION:
            if (Entity *e = RunningEntity()) {
                // Any value but 1 means the entity moves freely by its velocity, with wrapping
                // sums, and no tile is tested.
                if (e->tileCollisionsOn == 1) {
                    ProcessPlayerTileCollisions(e);
                } else {
                    e->xPos = (int32_t)((uint32_t)e->xPos + (uint32_t)e->xVel);
                    e->yPos = (int32_t)((uint32_t)e->yPos + (uint32_t)e->yVel);
                }
            }
            break;
        case OP_PLAYERINPUT:
            if (Entity *e = RunningEntity()) ProcessPlayerControl(e);
            break;
        case OP_STEPANIMATION:
            if (Entity *e = RunningEntity())
                ProcessObjectAnimation(ObjectTypeAnimationFile(&objectScriptList[e->type])->animations, e);
            break;
        case OP_DRAWANIMATIONFRAME:
            if (Entity *e = RunningEntity()) {
                // An invisible entity is not drawn, but OP_STEPANIMATION does not look at this
                // flag and keeps its animation going.
                if (e->visible == 1)
                    DrawObjectAnimation(ObjectTypeAnimationFile(&objectScriptList[e->type])->animations, e,
                                        ScriptScreenPos(e->xPos, xScrollOffset),
                                        ScriptScreenPos(e->yPos, yScrollOffset));
            }
            break;
        case OP_SETMUSICSLOT:
            // op[2] has two uses: 0 or 1 is passed as the third argument with 0 behind it, while a
            // larger value such as 5000 becomes the fourth argument with the third set to 1.
            if (op[2] < 2)
                SetMusicTrack(scriptText, (uint8_t)op[1], (uint8_t)op[2], 0);
            else
                SetMusicTrack(scriptText, (uint8_t)op[1], 1, (uint32_t)op[2]);
            break;
        case OP_PLAYMUSICSLOT: PlayMusic(op[0]); break;
        case OP_STOPMUSICPLAYBACK: StopMusic(); break;
        case OP_PAUSEALLSOUND: PauseSound(); break;
        case OP_RESUMEALLSOUND: ResumeSound(); break;
        case OP_SWAPMUSICSLOT:
            // An op[2] of 1 is passed as 0; other values go through unchanged.
            SwapMusicTrack(scriptText, (uint8_t)op[1], op[2] == 1 ? 0 : (uint32_t)op[2], (uint32_t)op[3]);
            break;
        case OP_PLAYSOUND: PlaySfx(op[0], (uint8_t)op[1]); break;
        case OP_STOPSOUND: StopSfx(op[0]); break;
        case OP_SETSOUNDATTRIBUTES: SetSfxAttributes(op[0], op[1], op[2]); break;
        case OP_ENTITYTILECOLLISION: EntityTileCollision(op, false); break;
        case OP_ENTITYTILEGRIP: EntityTileCollision(op, true); break;
        case OP_NOT: op[0] = ~op[0]; break;
        case OP_RENDER3DSCENE:
            // The vertices are transformed, then the faces are sorted, then drawn, each step
            // building on the one before. Without a running type there is no sheet to draw with,
            // and all three are skipped.
            if (ObjectScript *s = RunningScript()) {
                TransformVertexBuffer();
                Sort3DDrawList();
                Draw3DScene(s->spriteSheet);
            }
            break;
        case OP_MATRIXIDENTITY:
            if (int32_t *m = MatrixAt(op[0])) SetIdentityMatrix_FP(m);
            break;
        case OP_MATRIXMULTIPLY: {
            int32_t *a = MatrixAt(op[0]);
            int32_t *b = MatrixAt(op[1]);
            // Both numbers must name a matrix, otherwise neither matrix is touched.
            if (a && b) MatrixMultiply_FP(a, b);
            break;
        }
        case OP_MATRIXTRANSLATE:
            if (int32_t *m = MatrixAt(op[0])) MatrixTranslateXYZ_FP(m, op[1], op[2], op[3]);
            break;
        case OP_MATRIXSCALE:
            if (int32_t *m = MatrixAt(op[0])) MatrixScaleXYZ_FP(m, op[1], op[2], op[3]);
            break;
        case OP_MATRIXROTATEX:
            if (int32_t *m = MatrixAt(op[0])) MatrixRotateX_FP(m, op[1]);
            break;
        case OP_MATRIXROTATEY:
            if (int32_t *m = MatrixAt(op[0])) MatrixRotateY_FP(m, op[1]);
            break;
        case OP_MATRIXROTATEZ:
            if (int32_t *m = MatrixAt(op[0])) MatrixRotateZ_FP(m, op[1]);
            break;
        case OP_MATRIXROTATEXYZ:
            if (int32_t *m = MatrixAt(op[0])) MatrixRotateXYZ_FP(m, op[1], op[2], op[3]);
            break;
        case OP_MATRIXTRANSFORMVERTICES:
            // The range is cut to the vertex buffer.
            if (int32_t *m = MatrixAt(op[0]))
                TransformVertices(m, op[1] < 0 ? 0 : op[1],
                                  op[2] < VERTEXBUFFER_SIZE ? op[2] : VERTEXBUFFER_SIZE - 1);
            break;
        case OP_SETLAYERDEFORM: SetLayerDeformation(op[0], op[1], op[2], op[3], op[4], op[5]); break;
        case OP_FINDTOUCHINRECT: FindTouchInRect(op); break;
        case OP_GETLAYOUTTILE:
            // Outside the map op[0] keeps its value, so a script can preset it to detect this.
            if (uint16_t *cell = LayoutCell(op[1], op[2], op[3])) op[0] = *cell;
            break;
        case OP_SETLAYOUTTILE:
            if (uint16_t *cell = LayoutCell(op[1], op[2], op[3])) *cell = (uint16_t)op[0];
            break;
        case OP_GETBIT: {
            // The bit number is taken modulo 32, because a shift by 32 or more is undefined.
            int32_t shift = op[2] & 31;
            // Bit 3 of 12 gives 8 >> 3 = 1. A set bit 31 reads as -1, not 1, since the shift works
            // on a signed value and copies the sign down.
            op[0] = (int32_t)((1u << shift) & (uint32_t)op[1]) >> shift;
            break;
        }
        case OP_SETBIT:
            // op[2] of 1 or more sets the bit, 0 and negative values clear it; the other bits of
            // op[0] stay.
            if (op[2] >= 1)
                op[0] = (int32_t)((uint32_t)op[0] | (1u << (op[1] & 31)));
            else
                op[0] = (int32_t)((uint32_t)op[0] & ~(1u << (op[1] & 31)));
            break;
        case OP_CLEARDRAWLIST:
            // Only the size is reset; the old references stay in the array until they are
            // overwritten.
            if ((uint32_t)op[0] < (uint32_t)DRAW_LAYER_COUNT) objectDrawOrderList[op[0]].listSize = 0;
            break;
        case OP_APPENDDRAWLIST:
            if ((uint32_t)op[0] < (uint32_t)DRAW_LAYER_COUNT) {
                DrawList *list = &objectDrawOrderList[op[0]];
                // A full list drops the entity. The unsigned comparison also refuses a negative
                // size before it is used as an index.
                if ((uint32_t)list->listSize < (uint32_t)ENTITY_COUNT)
                    list->entityRefs[list->listSize++] = (uint16_t)op[1];
            }
            break;
        case OP_GETDRAWLISTENTRY:
            // The position is checked against the list's capacity, not its size, so entries past
            // the end can be read and hold whatever was last stored there. Setting an entry
            // likewise leaves the size unchanged.
            if ((uint32_t)op[1] < (uint32_t)DRAW_LAYER_COUNT && (uint32_t)op[2] < (uint32_t)ENTITY_COUNT)
                op[0] = objectDrawOrderList[op[1]].entityRefs[op[2]];
            break;
        case OP_SETDRAWLISTENTRY:
            if ((uint32_t)op[1] < (uint32_t)DRAW_LAYER_COUNT && (uint32_t)op[2] < (uint32_t)ENTITY_COUNT)
                objectDrawOrderList[op[1]].entityRefs[op[2]] = (uint16_t)op[0];
            break;
        case OP_GETTILEPROPERTY: GetTileProperty(op); break;
        case OP_SETTILEPROPERTY: SetTileProperty(op); break;
        case OP_COPYTILE:
            // Both numbers are checked, as one tile is read and the other written in the tile
            // store.
            if ((uint32_t)op[0] < (uint32_t)TILE_COUNT && (uint32_t)op[1] < (uint32_t)TILE_COUNT)
                Copy16x16Tile(op[0], op[1]);
            break;
        case OP_FINDANIMATION: FindAnimation(op); break;
        case OP_LOADSAVEDATA: scriptEng.checkResult = ReadSaveRAMData() ? 1 : 0; break;
        case OP_STORESAVEDATA: scriptEng.checkResult = WriteSaveRAMData() ? 1 : 0; break;
        case OP_OPENFONT: LoadFontFile(scriptText); break;
        case OP_LOADMENUTEXT:
            // Any nonzero op[2] is passed on as 1.
            if (TextMenu *menu = MenuAt(op[0])) LoadTextFile(menu, scriptText, op[2] != 0 ? 1 : 0);
            break;
        case OP_DRAWMENUBITMAPTEXT:
            if (TextMenu *menu = MenuAt(op[0])) {
                if (ObjectScript *s = RunningScript()) textMenuSurfaceNo = s->spriteSheet;
                DrawBitmapText(menu, op[1], op[2], op[3], op[4], op[5], op[6]);
            }
            break;
        case OP_GETMENUINFO: GetMenuInfo(op); break;
        case OP_ADDVERSIONLINE:
            if (TextMenu *menu = MenuAt(op[0])) {
                // Works as OP_ADDMENULINE does, but the text is gameVersion, so the highlight is
                // op[1] rather than op[2].
                SetMenuHighlight(menu, menu->rowCount, op[1]);
                AddTextMenuEntry(menu, gameVersion);
            }
            break;
        case OP_READTABLE:
            if (int32_t *entry = TableEntry(op[2], op[1])) op[0] = *entry;
            break;
        case OP_WRITETABLE:
            if (int32_t *entry = TableEntry(op[2], op[1])) {
                *entry = op[0];
                // Tables live in scriptData, the same array of words that script positions index,
                // so each write has to be reported with the word's position. For an entry at
                // scriptData + 50 that is 50.
                ScriptCodeWordChanged((int32_t)(entry - scriptData));
            }
            break;
        case OP_ISSTAGEFOLDER: IsStageFolder(); break;
        // The negation is unsigned because the lowest int32 has no positive counterpart; it comes
        // back unchanged.
        case OP_ABS: op[0] = op[0] < 0 ? (int32_t)(0u - (uint32_t)op[0]) : op[0]; break;
        // All three forms make the same call here; a number outside the table or an empty slot is
        // ignored and leaves the operands as they were.
        case OP_CALLNATIVE:
        case OP_CALLNATIVESTORE2:
        case OP_CALLNATIVESTORE4: CallNative(op[0]); break;
        case OP_SETOBJECTBORDERS: SetObjectBorders(op[0]); break;
        default: break;
    }
}
