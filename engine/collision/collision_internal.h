// Shared by the collision units: fixed-point helpers that never overflow, the foreground tile lookup
// that keeps every index inside its table, surface reading with the tile flips, and the hitbox of an
// entity's current animation frame.
#pragma once

#include "engine/collision/collision.h"
#include "engine/script/script.h" // for Hitbox and Entity
#include "engine/stage/stage.h"   // for the chunk mappings and collision masks

enum SurfaceKind {
    SURFACE_FLOOR = 0, // seen from above: floor table, one entry per column
    SURFACE_LWALL = 1, // seen from the left: left-wall table, one entry per row
    SURFACE_RWALL = 2, // seen from the right: right-wall table, one entry per row
    SURFACE_ROOF = 3   // seen from below: roof table, one entry per column
};

// One chunk tile of the foreground layer under a pixel.
struct ForegroundTile {
    int32_t tile;     // 0-1023
    uint8_t flip;     // 0 none, 1 X, 2 Y, 3 both
    uint8_t solidity; // in the requested plane: 0 all sides, 1 top only, 2 sides and bottom, 3 none
};

// 16.16 arithmetic wraps instead of overflowing, whatever values scripts store.
static inline int32_t FixedAdd(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

static inline int32_t FixedFromPixels(int64_t pixels) {
    return (int32_t)(uint32_t)((uint64_t)pixels << 16);
}

static inline uint32_t AbsoluteValue(int32_t value) {
    return value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
}

// The foreground tile under pixel (x, y) in collision plane 0 or 1. False where the pixel lies left
// of or above the stage, beyond the 256 x 256 chunk grid, on a chunk or tile number the tables do
// not hold, or when the plane is neither 0 nor 1.
static inline bool GetForegroundTile(int32_t x, int32_t y, uint32_t plane, ForegroundTile *out) {
    if (x < 0 || y < 0 || plane > 1) return false;
    int32_t chunkX = x >> 7;
    int32_t chunkY = y >> 7;
    if (chunkX >= 256 || chunkY >= 256) return false;
    uint32_t chunk = stageLayouts[0].chunkMap[(chunkY << 8) + chunkX];
    if (chunk >= CHUNK_COUNT) return false;
    uint32_t slot = (chunk << 6) + (uint32_t)(((y >> 4) & 7) << 3) + (uint32_t)((x >> 4) & 7);
    uint32_t tile = tile128x128.tileIndex[slot];
    if (tile >= COLLISION_TILE_COUNT) return false;
    out->tile = (int32_t)tile;
    out->flip = tile128x128.tileFlip[slot] & 3;
    out->solidity = tile128x128.collisionFlags[plane][slot];
    return true;
}

// The surface of a tile seen from one side at entry index (column for floor and roof, row for the
// walls, 0-15 before flipping): its position within the tile (0-15 for a solid entry) and its angle.
// A flip along the other axis mirrors the index; a flip across the search axis reads the opposite
// table and mirrors the value. False for an empty entry.
static inline bool ReadTileSurface(const CollisionMasks *masks, const ForegroundTile *t, SurfaceKind kind,
                                   int32_t index, int32_t *position, int32_t *angle) {
    bool vertical = kind == SURFACE_FLOOR || kind == SURFACE_ROOF;
    uint8_t alongFlip = vertical ? 1 : 2;
    uint8_t acrossFlip = vertical ? 2 : 1;
    if (t->flip & alongFlip) index = 15 - index;
    SurfaceKind read = kind;
    if (t->flip & acrossFlip) read = (SurfaceKind)(3 - kind); // floor <-> roof, left wall <-> right wall
    int32_t entry = t->tile * 16 + index;
    int32_t value;
    switch (read) {
        case SURFACE_FLOOR:
            value = masks->floorMasks[entry];
            if (value >= 64) return false;
            break;
        case SURFACE_LWALL:
            value = masks->lWallMasks[entry];
            if (value >= 64) return false;
            break;
        case SURFACE_RWALL:
            value = masks->rWallMasks[entry];
            if (value < -63) return false;
            break;
        default:
            value = masks->roofMasks[entry];
            if (value < -63) return false;
            break;
    }
    if (read != kind) value = 15 - value;
    *position = value;

    int32_t a = (int32_t)((masks->angles[t->tile] >> (8 * read)) & 0xFF);
    switch (t->flip) {
        case 1: a = 256 - a; break;
        case 2: a = 128 - a; break;
        case 3: a = 128 + a; break;
        default: break;
    }
    *angle = a & 0xFF;
    return true;
}

// Box 0-7 edges of the entity's current animation frame; an all-zero record when the type's
// animation file, the animation, the frame or the hitbox number would lead outside its table.
const Hitbox *GetEntityHitbox(const Entity *entity);
