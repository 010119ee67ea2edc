// Fuzz target: any bytes as an animation file, loaded through AddAnimationFile (its sheets loaded from
// the pack) into tables that may already be nearly full, then every animation and frame it made
// stepped, drawn in each rotation style and asked for its hitbox, for entities the input places.
// Input: [mode][16 parameter bytes][the file]. Mode bit 0: the entry is enciphered; bit 1: the tables
// hold other files' animations, frames and hitboxes up to near their ends; bit 2: load it twice
// under two names.
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/script/script_internal.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

namespace {

// A 16 x 16 sheet: a GIF with a global table, one image of literal codes.
iofix::Bytes Sheet() {
    iofix::Bytes b = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0xF7, 0, 0};
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 8, 0});
    return b; // the image data ends at once: the picture stays as the store held it
}

bool SetUpOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    SetScreenRenderSize(64, 64);
    return true;
}

void CheckTables() {
    Check(animationFileNo >= 0 && animationFileNo <= ANIFILE_COUNT);
    Check(animationListNo >= 0 && animationListNo <= ANIMATION_COUNT);
    Check(animationFramesNo >= 0 && animationFramesNo <= ANIFRAME_COUNT);
    Check(collisionBoxNo >= 0 && collisionBoxNo <= HITBOX_COUNT);
    for (int i = 0; i < ANIFILE_COUNT; ++i) {
        const AnimationFile &f = animationFile[i];
        fuzzeng::CheckTerminated(f.name, sizeof(f.name));
        if (!f.name[0]) continue;
        Check(f.animationCount >= 0 && f.animationCount <= ANIMATION_COUNT);
        Check(f.animations >= animationList &&
              f.animations + f.animationCount <= animationList + ANIMATION_COUNT);
        Check(f.hitboxes >= collisionBoxList && f.hitboxes < collisionBoxList + HITBOX_COUNT);
        for (int k = 0; k < f.animationCount; ++k) {
            const Animation &a = f.animations[k];
            fuzzeng::CheckTerminated(a.name, sizeof(a.name));
            Check(a.frames >= animationFrames && a.frames < animationFrames + ANIFRAME_COUNT);
        }
    }
}

// Steps, draws and asks for the hitbox of every animation of the file, in every frame it has and one
// past it, at each rotation style.
void Exercise(AnimationFile *file, fuzzeng::Params &p) {
    objectScriptList[1].animationFile = file;
    Entity &e = objectEntityList[32];
    int32_t animations = file->animationCount < 40 ? file->animationCount + 1 : 40;
    for (int32_t a = 0; a < animations; ++a) {
        ResetEntity(&e);
        e.type = 1;
        e.animation = uint8_t(a);
        e.direction = p.U8();
        e.rotation = p.S16();
        e.animationSpeed = p.S16();
        for (int step = 0; step < 24; ++step) {
            ProcessObjectAnimation(file->animations, &e);
            DrawObjectAnimation(file->animations, &e, 32 + p.S16() % 64, 32 + p.S16() % 64);
            AnimationHitbox(&e);
            e.frame = uint8_t(e.frame + (step & 1));
            e.rotation = (e.rotation + 37) & 511;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    fuzzeng::Split input = fuzzeng::SplitInput(data + 1, size - 1, 16);
    static const iofix::Bytes sheet = Sheet();
    fuzzeng::InstallPack({{"Data/Animations/Fuzz.ani", input.file, (mode & 1) != 0},
                          {"Data/Animations/Again.ani", input.file},
                          {"Data/Sprites/Fuzz/Sheet.gif", sheet}});

    ClearGraphicsData();
    ClearAnimationData();
    if (mode & 2) {
        // other files came first and left little room
        animationFileNo = ANIFILE_COUNT - 2;
        for (int i = 0; i < animationFileNo; ++i) {
            AnimationFile &other = animationFile[i];
            snprintf(other.name, sizeof(other.name), "Other%d.ani", i);
            other.animationCount = 0;
            other.animations = animationList;
            other.hitboxes = collisionBoxList;
        }
        animationListNo = ANIMATION_COUNT - 3;
        animationFramesNo = ANIFRAME_COUNT - 5;
        collisionBoxNo = HITBOX_COUNT - 1;
    }
    AnimationFile *file = AddAnimationFile("Fuzz.ani");
    fuzzeng::CheckReaderIdle();
    CheckTables();
    Exercise(file, input.params);
    if (mode & 4) {
        AnimationFile *again = AddAnimationFile("Again.ani");
        Check(AddAnimationFile("Fuzz.ani") == file);
        fuzzeng::CheckReaderIdle();
        CheckTables();
        Exercise(again, input.params);
    }
    objectScriptList[1].animationFile = nullptr;
    CloseCASKContainers();
    return 0;
}
