// Fuzz target: any bytes as the act layout, Backgrounds.bin, CollisionMasks.bin and 128x128Tiles.bin
// of a stage (entries of a pack, so no path depends on the current folder), loaded by the stage
// loaders; then players, objects, boxes and the camera driven by the rest of the input over whatever
// was loaded. Input: [four uint16 lengths][act][backgrounds][masks][mappings][motion bytes].
#include "engine/collision/collision.h"
#include "engine/io/io.h"
#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/io_fixtures.h"

#include <cstring>

namespace {

// Traps instead of using assert, so the check still stops the run in a build with NDEBUG defined.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Reads the motion bytes, giving zeros once they run out.
struct Motion {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    // The first byte read becomes the highest. Once the input runs out, the missing low bytes are
    // zero: with only 0x12 left, Next(2) gives 0x1200. pos stops at size, and four bytes are the
    // most the result can hold.
    uint32_t Next(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | (pos < size ? data[pos++] : 0);
        return v;
    }
};

// Called from a static initialiser, so these tables are built for the first input and shared by
// the later ones.
bool SetUpOnce() {
    CalculateTrigAngles();
    SetScreenRenderSize(320, 320);
    // Type 1 has a hitbox with eight boxes; the other types keep whatever the animation tables say.
    for (int i = 0; i < 8; ++i) {
        collisionBoxList[0].left[i] = -10;
        collisionBoxList[0].top[i] = -20;
        collisionBoxList[0].right[i] = 10;
        collisionBoxList[0].bottom[i] = 20;
    }
    // Type 1 reaches its box through objectScriptList[1], then animationFile[1], then its hitboxes
    // pointer; each link has to be set.
    animationList[0].frames = &animationFrames[0];
    animationFile[1].animations = &animationList[0];
    animationFile[1].hitboxes = &collisionBoxList[0];
    objectScriptList[1].animationFile = &animationFile[1];
    return true;
}

// Takes 45 bytes from the motion stream. Adding, dropping or reordering a read changes what every
// later byte of a saved input means.
void RandomEntity(Entity &e, Motion &m) {
    e.type = (uint8_t)m.Next(1);
    e.xPos = (int32_t)m.Next(4);
    e.yPos = (int32_t)m.Next(4);
    // The shift spreads the speeds from huge to tiny: 0x7FFFFFFF shifted by 24 is 127. Masking
    // with 31 keeps the shift count below the width of the type.
    e.xVel = (int32_t)m.Next(4) >> (m.Next(1) & 31);
    e.yVel = (int32_t)m.Next(4) >> (m.Next(1) & 31);
    e.speed = (int32_t)m.Next(4) >> (m.Next(1) & 31);
    // Gives -256 to 65279, so angles below zero and far above 255 both occur.
    e.angle = (int32_t)m.Next(2) - 0x100;
    e.collisionMode = (uint8_t)m.Next(1);
    e.collisionPlane = (uint8_t)m.Next(1);
    e.gravity = (uint8_t)m.Next(1);
    e.animation = (uint8_t)m.Next(1);
    e.frame = (uint8_t)m.Next(1);
    e.controlLock = (uint8_t)m.Next(1);
    e.left = (uint8_t)m.Next(1);
    e.right = (uint8_t)m.Next(1);
    e.down = (uint8_t)m.Next(1);
    e.direction = (uint8_t)m.Next(1);
    e.trackScroll = (uint8_t)m.Next(1);
    e.lookPosX = (int32_t)m.Next(4);
    e.lookPosY = (int32_t)m.Next(4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    // The four lengths fill eight bytes; with fewer, size - pos below would wrap around.
    if (size < 8) return 0;
    size_t lengths[4];
    size_t pos = 8;
    iofix::Bytes files[4];
    for (int i = 0; i < 4; ++i) {
        lengths[i] = size_t(data[i * 2]) | size_t(data[i * 2 + 1]) << 8;
        // A length past the end is cut to what remains. With 100 bytes after the header and a
        // first length of 200, the act gets all 100 and the other three files are empty.
        size_t n = lengths[i] < size - pos ? lengths[i] : size - pos;
        files[i].assign(data + pos, data + pos + n);
        pos += n;
    }
    Motion motion{data + pos, size - pos};

    CloseFile();
    CloseCASKContainers();
    iofix::Bytes pack = iofix::BuildPack({{"Data/Stages/Fuzz/Act1.bin", files[0]},
                                          {"Data/Stages/Fuzz/Backgrounds.bin", files[1]},
                                          {"Data/Stages/Fuzz/CollisionMasks.bin", files[2]},
                                          {"Data/Stages/Fuzz/128x128Tiles.bin", files[3]}});
    fuzzio::WriteWorkFile("stage.pack", pack.data(), pack.size());
    Check(AddToCASKContainer((fuzzio::WorkDir() + "/stage.pack").c_str(), 0));
    // The folder and act ID set here have to match the entry paths in the pack.
    memset(rStageList, 0, sizeof(rStageList));
    strcpy(rStageList[0].folder, "Fuzz");
    strcpy(rStageList[0].actID, "1");
    activeStageList = 1;
    stageListPosition = 0;

    // Entities are global and survive from the previous input, so they are cleared before the
    // check on the temporary slots below.
    for (Entity &e : objectEntityList) ResetEntity(&e);
    Load128x128Mappings();
    LoadStageCollisions();
    LoadStageBackground();
    LoadActLayout();
    Check(cFileHandle == nullptr);
    fuzzio::CheckReaderBounds();

    // What the loaders may produce from any file.
    Check(memchr(titleCardText, 0, sizeof(titleCardText)) != nullptr);
    Check(titleCardWord2 < TITLECARD_SIZE); // the text itself may hold zero bytes from the file
    for (int i = 0; i < CHUNKTILE_COUNT; ++i) {
        Check(tile128x128.tileIndex[i] < COLLISION_TILE_COUNT);
        // A tile is 16 by 16 pixels, 256 bytes, so tile 3 starts at offset 768.
        Check(tile128x128.tileGfxOffset[i] == tile128x128.tileIndex[i] * 256);
        Check(tile128x128.tileFlip[i] < 4 && tile128x128.collisionFlags[0][i] < 16);
    }
    for (int i = TEMP_ENTITY_START; i < ENTITY_COUNT; ++i) Check(objectEntityList[i].type == 0);

    // Motion over the loaded stage: players, single-point tests, boxes and the camera.
    for (int round = 0; round < 8 && motion.pos < motion.size; ++round) {
        Entity &player = objectEntityList[0];
        RandomEntity(player, motion);
        // An odd byte forces type 1, so the prepared hitbox is met often and not just once in 256
        // types.
        if (motion.Next(1) & 1) player.type = 1;
        for (int frame = 0; frame < 4; ++frame) {
            ProcessPlayerTileCollisions(&player);
            Check(scriptEng.checkResult >= 0 && scriptEng.checkResult <= 2);
        }
        // Ranges from -1 to ENTITY_COUNT, one step outside the table at either end.
        objectEntityPos = (int32_t)(motion.Next(2) % (ENTITY_COUNT + 2)) - 1;
        int32_t xOffset = (int32_t)motion.Next(4), yOffset = (int32_t)motion.Next(4);
        int32_t plane = (int32_t)motion.Next(1) - 1;
        ObjectFloorCollision(xOffset, yOffset, plane);
        ObjectLWallCollision(xOffset, yOffset, plane);
        ObjectRWallCollision(xOffset, yOffset, plane);
        ObjectRoofCollision(xOffset, yOffset, plane);
        ObjectFloorGrip(xOffset, yOffset, plane);
        ObjectLWallGrip(xOffset, yOffset, plane);
        ObjectRWallGrip(xOffset, yOffset, plane);
        ObjectRoofGrip(xOffset, yOffset, plane);

        Entity &other = objectEntityList[1];
        RandomEntity(other, motion);
        int32_t box[8];
        // An odd byte selects 0x10000 and an even one is followed by a four-byte value, so the
        // eight edges use 8 to 40 bytes.
        for (int32_t &b : box) b = (motion.Next(1) & 1) ? 0x10000 : (int32_t)motion.Next(4);
        BoxCollisionTouch(&player, box[0], box[1], box[2], box[3], &other, box[4], box[5], box[6], box[7]);
        BoxCollisionSolid1(&player, box[0], box[1], box[2], box[3], &other, box[4], box[5], box[6], box[7]);
        BoxCollisionSolid2(&player, box[0], box[1], box[2], box[3], &other, box[4], box[5], box[6], box[7]);
        BoxCollisionPlatform(&player, box[0], box[1], box[2], box[3], &other, box[4], box[5], box[6], box[7]);

        // The boundaries are independent, so the first may lie beyond the second.
        cameraXPos = (int32_t)motion.Next(4);
        cameraYPos = (int32_t)motion.Next(4);
        newXBoundary1 = (int32_t)motion.Next(4);
        newXBoundary2 = (int32_t)motion.Next(4);
        newYBoundary1 = (int32_t)motion.Next(4);
        newYBoundary2 = (int32_t)motion.Next(4);
        screenShakeX = (int32_t)motion.Next(4);
        cameraStyle = (uint8_t)motion.Next(1);
        cameraShift = (uint8_t)motion.Next(1);
        // All four camera routines run whatever cameraStyle holds, each starting from the state
        // the one before left.
        SetPlayerScreenPosition(&player);
        SetPlayerScreenPositionVaneStyle(&player);
        SetPlayerHLockedScreenPosition(&player);
        SetPlayerLockedScreenPosition(&player);
    }
    CloseCASKContainers();
    return 0;
}
