// Stage data shared between the stage loaders and their tests: the collision mask record layout and
// its expansion into the four lookup masks.
#pragma once

#include "engine/stage/stage.h"

enum {
    CHUNKTILE_RECORD_SIZE = 3,      // bytes per chunk tile in 128x128Tiles.bin
    COLLISION_MASK_RECORD_SIZE = 15 // bytes per tile and plane in CollisionMasks.bin
};

// Expands one mask record (type byte, four angles, sixteen height nibbles, two solid-column bytes) into
// the floor, wall and roof masks, angles and flags of tile in masks; tile must be below
// COLLISION_TILE_COUNT (other values change nothing).
void ExpandCollisionMask(CollisionMasks *masks, int32_t tile, const uint8_t *record);
