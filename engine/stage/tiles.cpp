// Chunk mappings and collision masks: decoding 128x128Tiles.bin and CollisionMasks.bin into the
// lookup tables that tile drawing and tile collision read.
#include "engine/io/io.h" // for FileInfo, FileRead and CloseFile
#include "engine/stage/stage.h"
#include "engine/stage/stage_internal.h"

// Mappings are renewed at every stage start, masks whenever a new stage folder loads.
Tiles128x128 tile128x128;
CollisionMasks tileCollisions[2];

enum {
    MASK_EMPTY_LOW = 64,   // floor and left-wall entry of a column or row with nothing solid
    MASK_EMPTY_HIGH = -64, // roof and right-wall entry of the same (stored as 192)
    CHUNK_RECORD_BYTES = CHUNKTILE_RECORD_SIZE * 64
};

void ExpandCollisionMask(CollisionMasks *masks, int32_t tile, const uint8_t *record) {
    if (tile < 0 || tile >= COLLISION_TILE_COUNT) return;

    int8_t *floorMask = masks->floorMasks + tile * 16;
    int8_t *lWallMask = masks->lWallMasks + tile * 16;
    int8_t *rWallMask = masks->rWallMasks + tile * 16;
    int8_t *roofMask = masks->roofMasks + tile * 16;
    bool roofType = (record[0] >> 4) != 0;
    masks->flags[tile] = record[0] & 15;
    masks->angles[tile] = (uint32_t)record[1] | (uint32_t)record[2] << 8 | (uint32_t)record[3] << 16 |
                          (uint32_t)record[4] << 24;

    for (int32_t c = 0; c < 16; ++c) {
        uint8_t pair = record[5 + (c >> 1)];
        int8_t height = (int8_t)((c & 1) ? (pair & 15) : (pair >> 4));
        // The first solid-column byte covers columns 8-15, the second columns 0-7.
        bool solid = c >= 8 ? ((record[13] >> (c - 8)) & 1) : ((record[14] >> c) & 1);
        if (!solid) {
            floorMask[c] = MASK_EMPTY_LOW;
            roofMask[c] = MASK_EMPTY_HIGH;
        } else if (roofType) {
            floorMask[c] = 0;
            roofMask[c] = height;
        } else {
            floorMask[c] = height;
            roofMask[c] = 15;
        }
    }

    // Wall masks describe the same shape row by row: a floor-type column is solid from its height
    // down, a roof-type column from the top down to its height. Empty columns never qualify because
    // their markers lie outside 0-15 on the far side of both comparisons.
    for (int32_t y = 0; y < 16; ++y) {
        int8_t left = MASK_EMPTY_LOW;
        int8_t right = MASK_EMPTY_HIGH;
        for (int32_t c = 0; c < 16; ++c) {
            bool covered = roofType ? roofMask[c] >= y : floorMask[c] <= y;
            if (!covered) continue;
            if (left == MASK_EMPTY_LOW) left = (int8_t)c;
            right = (int8_t)c;
        }
        lWallMask[y] = left;
        rWallMask[y] = right;
    }
}

void Load128x128Mappings() {
    FileInfo info;
    if (!LoadStageFile("128x128Tiles.bin", stageListPosition, &info)) return;

    uint8_t block[CHUNK_RECORD_BYTES];
    for (int32_t chunk = 0; chunk < CHUNK_COUNT; ++chunk) {
        FileRead(block, CHUNK_RECORD_BYTES);
        for (int32_t i = 0; i < 64; ++i) {
            const uint8_t *record = block + i * CHUNKTILE_RECORD_SIZE;
            int32_t slot = chunk * 64 + i;
            uint16_t tileIndex = (uint16_t)((record[0] & 3) << 8 | record[1]);
            tile128x128.tilePlane[slot] = (record[0] >> 4) & 3;
            tile128x128.tileFlip[slot] = (record[0] >> 2) & 3;
            tile128x128.tileIndex[slot] = tileIndex;
            tile128x128.tileGfxOffset[slot] = tileIndex * 256;
            tile128x128.collisionFlags[0][slot] = record[2] >> 4;
            tile128x128.collisionFlags[1][slot] = record[2] & 15;
        }
    }
    CloseFile();
}

void LoadStageCollisions() {
    FileInfo info;
    if (!LoadStageFile("CollisionMasks.bin", stageListPosition, &info)) return;

    uint8_t record[COLLISION_MASK_RECORD_SIZE];
    for (int32_t tile = 0; tile < COLLISION_TILE_COUNT; ++tile) {
        for (int32_t plane = 0; plane < 2; ++plane) {
            FileRead(record, COLLISION_MASK_RECORD_SIZE);
            ExpandCollisionMask(&tileCollisions[plane], tile, record);
        }
    }
    CloseFile();
}
