// Animation files: loading into the shared animation, frame and hitbox tables, the per-frame animation
// step and the drawing of an entity's current frame in its rotation style.
#include <string.h>

#include "engine/io/io.h"            // to read animation files
#include "engine/render/soft/soft.h" // for sprite sheets and sprite drawing
#include "engine/script/script_internal.h"

// Per stage: cleared with the script data and when a new stage sequence starts.
AnimationFile animationFile[ANIFILE_COUNT];
// Files append to these shared tables one after another. A file's records hold pointers to its
// first entries, so entries must not move while a stage is using them.
Animation animationList[ANIMATION_COUNT];
SpriteFrame animationFrames[ANIFRAME_COUNT];
Hitbox collisionBoxList[HITBOX_COUNT];
// The four counters give the next free entry of their tables and only grow until
// ClearAnimationData sets them back to 0.
int32_t animationFileNo = 0;
int32_t animationListNo = 0;
int32_t animationFramesNo = 0;
int32_t collisionBoxNo = 0;

namespace {

// What a lookup outside the tables yields: no boxes.
Hitbox emptyHitbox;

// Past the end of the file this yields 0, so a truncated file reads as zero counts and fields and
// the loading loops still finish.
uint8_t ReadByte() {
    uint8_t b = 0;
    if (!ReachedEndOfFile()) FileRead(&b, 1);
    return b;
}

// A length byte and that many characters, kept up to size - 1 of them.
void ReadName(char *dest, int32_t size) {
    // Characters beyond the limit are still consumed; otherwise the next field would be read from
    // the middle of the name.
    int32_t length = ReadByte();
    int32_t kept = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = ReadByte();
        if (kept < size - 1) dest[kept++] = (char)c;
    }
    dest[kept] = 0;
}

// Reads one animation header and its frames. sheets maps the file's own sheet numbers to loaded
// sheet ids.
void ReadAnimation(const uint8_t *sheets) {
    // An animation past the end of the table is read and dropped, with its frames.
    Animation scratch;
    bool keep = animationListNo < ANIMATION_COUNT;
    Animation *anim = keep ? &animationList[animationListNo++] : &scratch;
    ReadName(anim->name, NAME_SIZE);
    int32_t frameCount = ReadByte();
    anim->speed = ReadByte();
    anim->loopPoint = ReadByte();
    anim->rotationStyle = ReadByte();
    // With the frame table full this points at the last entry, so the pointer stays inside the
    // table while frameCount ends up 0.
    anim->frames =
        &animationFrames[animationFramesNo < ANIFRAME_COUNT ? animationFramesNo : ANIFRAME_COUNT - 1];
    int32_t stored = 0;
    for (int32_t f = 0; f < frameCount; ++f) {
        SpriteFrame frame;
        // Any byte is a valid index because the map has 256 entries; numbers the file did not list
        // give sheet 0.
        frame.sheet = sheets[ReadByte()];
        frame.hitbox = ReadByte();
        frame.sprX = ReadByte();
        frame.sprY = ReadByte();
        frame.width = ReadByte();
        frame.height = ReadByte();
        frame.pivotX = (int8_t)ReadByte();
        frame.pivotY = (int8_t)ReadByte();
        // Testing keep as well stops a dropped animation from using up frame entries.
        if (keep && animationFramesNo < ANIFRAME_COUNT) {
            animationFrames[animationFramesNo++] = frame;
            ++stored;
        }
    }
    // The frames that did not fit the table are dropped, and with them the claim to them.
    anim->frameCount = (uint8_t)stored;
    // Style 3 stores its 45-degree frames as a second half after the normal ones. With 16 stored
    // frames the count becomes 8, so playback loops over the first half and drawing reaches the
    // other by adding 8.
    if (anim->rotationStyle == 3) anim->frameCount >>= 1;
}

} // namespace

void ClearAnimationData() {
    memset(animationFrames, 0, sizeof(animationFrames));
    memset(collisionBoxList, 0, sizeof(collisionBoxList));
    // An empty name marks a free slot, which is where the search in AddAnimationFile stops.
    for (int32_t i = 0; i < ANIFILE_COUNT; ++i) animationFile[i].name[0] = 0;
    // Slot 0 is the default record, so it must point into the tables even before a file is loaded.
    animationFile[0].animationCount = 0;
    animationFile[0].animations = animationList;
    animationFile[0].hitboxes = collisionBoxList;
    animationFileNo = 0;
    animationListNo = 0;
    animationFramesNo = 0;
    collisionBoxNo = 0;
}

AnimationFile *GetDefaultAnimationRef() {
    return &animationFile[0];
}

// Fills the record at animationFileNo without advancing it; AddAnimationFile does that afterwards.
void LoadAnimationFile(const char *path) {
    if ((uint32_t)animationFileNo >= (uint32_t)ANIFILE_COUNT) return;
    AnimationFile *file = &animationFile[animationFileNo];
    // A file that cannot be opened leaves an empty record rather than whatever the slot held before.
    file->animationCount = 0;
    // The bases are taken before anything is appended, which makes script indices relative to the
    // file: with 40 animations already loaded, animation 2 of this file is animationList[42].
    file->animations =
        &animationList[animationListNo < ANIMATION_COUNT ? animationListNo : ANIMATION_COUNT - 1];
    file->hitboxes = &collisionBoxList[collisionBoxNo < HITBOX_COUNT ? collisionBoxNo : HITBOX_COUNT - 1];

    FileInfo info;
    if (!LoadFile(path, &info)) return;

    uint8_t sheets[256];
    memset(sheets, 0, sizeof(sheets));
    int32_t sheetCount = ReadByte();
    for (int32_t s = 0; s < sheetCount; ++s) {
        char name[256];
        ReadName(name, sizeof(name));
        if (!name[0]) continue;
        // The sheet loader uses the one file reader: save our place and come back to it.
        FileInfo saved = info;
        // The position has to be taken before CloseFile, and restored before the next ReadByte.
        GetFileInfo(&saved);
        CloseFile();
        sheets[s] = (uint8_t)AddGraphicsFile(name);
        SetFileInfo(&saved);
    }

    int32_t firstAnimation = animationListNo;
    int32_t animationCount = ReadByte();
    for (int32_t a = 0; a < animationCount; ++a) ReadAnimation(sheets);
    // Counts what was stored, which is less than the file's own count once the table is full.
    file->animationCount = animationListNo - firstAnimation;

    int32_t hitboxCount = ReadByte();
    for (int32_t h = 0; h < hitboxCount; ++h) {
        Hitbox box;
        for (int32_t b = 0; b < 8; ++b) {
            box.left[b] = (int8_t)ReadByte();
            box.top[b] = (int8_t)ReadByte();
            box.right[b] = (int8_t)ReadByte();
            box.bottom[b] = (int8_t)ReadByte();
        }
        // The 32 entries are shared by all files of the stage; later ones are read and dropped.
        if (collisionBoxNo < HITBOX_COUNT) collisionBoxList[collisionBoxNo++] = box;
    }
    CloseFile();
}

// Returns the existing record when the name is already loaded, so object types can share one file.
AnimationFile *AddAnimationFile(const char *name) {
    int32_t slot = 0;
    for (; slot < ANIFILE_COUNT && animationFile[slot].name[0]; ++slot)
        if (StringComp(animationFile[slot].name, name)) return &animationFile[slot];
    if (slot >= ANIFILE_COUNT) return GetDefaultAnimationRef();

    AnimationFile *file = &animationFile[slot];
    int32_t n = 0;
    for (; name && name[n] && n < ANIFILE_NAME_SIZE - 1; ++n) file->name[n] = name[n];
    file->name[n] = 0;

    char path[sizeof("Data/Animations/") + ANIFILE_NAME_SIZE];
    StrCopy(path, "Data/Animations/");
    StrAdd(path, file->name);
    LoadAnimationFile(path);
    // Advances even when the file could not be opened, since the name already occupies the slot.
    if (animationFileNo < ANIFILE_COUNT) ++animationFileNo;
    return file;
}

AnimationFile *ObjectTypeAnimationFile(const ObjectScript *script) {
    return script->animationFile ? script->animationFile : GetDefaultAnimationRef();
}

// The limit is the whole shared table, not the file's animationCount. The sum is 64-bit so that an
// extreme index cannot overflow before the check.
Animation *AnimationAt(Animation *animations, int32_t index) {
    if (!animations || animations < animationList || animations >= animationList + ANIMATION_COUNT)
        return nullptr;
    int64_t at = (int64_t)(animations - animationList) + index;
    if (at < 0 || at >= ANIMATION_COUNT) return nullptr;
    return &animationList[at];
}

// frame may exceed the animation's frameCount: style 3 drawing relies on that to reach its second
// half.
SpriteFrame *AnimationFrameAt(const Animation *animation, int32_t frame) {
    if (!animation) return nullptr;
    SpriteFrame *frames = animation->frames;
    if (!frames || frames < animationFrames || frames >= animationFrames + ANIFRAME_COUNT) return nullptr;
    int64_t at = (int64_t)(frames - animationFrames) + frame;
    if (at < 0 || at >= ANIFRAME_COUNT) return nullptr;
    return &animationFrames[at];
}

// Follows entity type, file, animation and frame to the hitbox number, which counts from the
// file's first hitbox. The result is never null.
const Hitbox *AnimationHitbox(const Entity *entity) {
    if (!entity) return &emptyHitbox;
    AnimationFile *file = ObjectTypeAnimationFile(&objectScriptList[entity->type]);
    SpriteFrame *frame = AnimationFrameAt(AnimationAt(file->animations, entity->animation), entity->frame);
    Hitbox *boxes = file->hitboxes;
    if (!frame || !boxes || boxes < collisionBoxList || boxes >= collisionBoxList + HITBOX_COUNT)
        return &emptyHitbox;
    int64_t at = (int64_t)(boxes - collisionBoxList) + frame->hitbox;
    return at < HITBOX_COUNT ? &collisionBoxList[at] : &emptyHitbox;
}

void ProcessObjectAnimation(Animation *animations, Entity *entity) {
    Animation *anim = AnimationAt(animations, entity ? entity->animation : 0);
    if (!anim) return;
    // A positive entity speed overrides the animation's own. A frame lasts 240 timer units, so
    // speed 60 advances every fourth call.
    if (entity->animationSpeed <= 0) {
        entity->animationTimer += anim->speed;
    } else {
        if (entity->animationSpeed > 240) entity->animationSpeed = 240;
        entity->animationTimer += entity->animationSpeed;
    }
    // A change of animation restarts it and also clears the speed override, so a speed set before
    // this call is lost.
    if (entity->animation != entity->prevAnimation) {
        entity->prevAnimation = entity->animation;
        entity->frame = 0;
        entity->animationTimer = 0;
        entity->animationSpeed = 0;
    } else if (entity->animationTimer >= 240) {
        // Subtracting keeps the remainder: at speed 100 the timer goes 100, 200, 300, and 60
        // carries over into the next frame.
        entity->animationTimer -= 240;
        ++entity->frame;
    }
    // Runs on every call, so it also catches a frame number set from elsewhere that lies beyond
    // the end.
    if (entity->frame >= anim->frameCount) entity->frame = anim->loopPoint;
}

// Snaps to multiples of 64, an eighth of a turn, with the switch 20 units before each multiple: 43
// gives 0 and 44 gives 64. The upper half mirrors this, so 468 gives 448 and 469 gives 512, a full
// turn.
int32_t SnapRotationTo64(int32_t rotation) {
    if (rotation <= 255) return (rotation + 20) & ~63;
    return 512 - ((532 - rotation) & ~63);
}

// Uses the same thresholds as SnapRotationTo64 but returns the step number: 44 gives 1, 300 gives
// 5 and 469 gives 8.
int32_t StaticRotationStep(int32_t rotation) {
    if (rotation <= 255) return (rotation + 20) >> 6;
    return 8 - ((532 - rotation) >> 6);
}

namespace {

// Bit 0 of direction mirrors horizontally and bit 1 vertically, both about the entity's position.
// With x 100, pivotX -16 and width 40 the frame spans 84 to 124, and mirrored 76 to 116.
void DrawFlippedFrame(const SpriteFrame *f, int32_t direction, int32_t x, int32_t y) {
    switch (direction) {
        case 0:
            DrawSpriteFlipped(x + f->pivotX, y + f->pivotY, f->width, f->height, f->sprX, f->sprY, 0,
                              f->sheet);
            break;
        case 1:
            DrawSpriteFlipped(x - f->width - f->pivotX, y + f->pivotY, f->width, f->height, f->sprX, f->sprY,
                              1, f->sheet);
            break;
        case 2:
            DrawSpriteFlipped(x + f->pivotX, y - f->height - f->pivotY, f->width, f->height, f->sprX, f->sprY,
                              2, f->sheet);
            break;
        case 3:
            DrawSpriteFlipped(x - f->width - f->pivotX, y - f->height - f->pivotY, f->width, f->height,
                              f->sprX, f->sprY, 3, f->sheet);
            break;
        default: break;
    }
}

void DrawRotatedFrame(const SpriteFrame *f, uint8_t direction, int32_t x, int32_t y, int32_t rotation) {
    // The stored pivot is the offset from the position to the frame's corner; negated, it is the
    // position measured from that corner, so -16 becomes 16.
    DrawRotatedSprite(direction, x, y, -f->pivotX, -f->pivotY, f->sprX, f->sprY, f->width, f->height,
                      rotation, f->sheet);
}

} // namespace

void DrawObjectAnimation(Animation *animations, Entity *entity, int32_t x, int32_t y) {
    if (!entity) return;
    Animation *anim = AnimationAt(animations, entity->animation);
    SpriteFrame *frame = AnimationFrameAt(anim, entity->frame);
    if (!frame) return;
    switch (anim->rotationStyle) {
        case 0: DrawFlippedFrame(frame, entity->direction, x, y); break;
        case 1: DrawRotatedFrame(frame, entity->direction, x, y, entity->rotation); break;
        case 2: DrawRotatedFrame(frame, entity->direction, x, y, SnapRotationTo64(entity->rotation)); break;
        case 3: {
            // Odd steps show the pre-drawn 45-degree frame, turned by the even step below it.
            int32_t q = StaticRotationStep(entity->rotation);
            // At odd steps direction 0 takes the turn of the even step above and other directions
            // that of the step below: rotation 300 is step 5, giving 384 or 256.
            static const int16_t upright[9] = {0, 128, 128, 256, 256, 384, 384, 0, 0};
            static const int16_t flipped[9] = {0, 0, 128, 128, 256, 256, 384, 384, 0};
            int32_t rotation = q;
            // Rotations far outside one turn give steps beyond the nine table entries.
            if (q >= 0 && q <= 8) {
                rotation = entity->direction == 0 ? upright[q] : flipped[q];
                // With a halved count of 8, frame 3 becomes frame 11. The lookup can leave the
                // table and return null, hence the second test before drawing.
                if (q & 1) frame = AnimationFrameAt(anim, entity->frame + anim->frameCount);
            }
            if (frame) DrawRotatedFrame(frame, entity->direction, x, y, rotation);
            break;
        }
        default: break;
    }
}
