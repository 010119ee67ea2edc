// Object tile collision: single-point tests of the running entity against the foreground tiles, one
// that pushes it out of a surface it has sunk into and one that snaps it onto a surface within reach.
#include "engine/collision/collision.h"
#include "engine/collision/collision_internal.h"
#include "engine/script/script.h" // for Entity, objectEntityList and scriptEng
#include "engine/stage/stage.h"   // for stageLayouts and tileCollisions

enum {
    GRIP_REACH = 15 // a grip snaps onto a surface at most this many pixels away
};

// The running entity, or null when objectEntityPos names no entity.
static Entity *RunningEntity() {
    if (objectEntityPos < 0 || objectEntityPos >= ENTITY_COUNT) return nullptr;
    return &objectEntityList[objectEntityPos];
}

// The tested point: the entity's pixel position plus the offsets, kept in 64 bits so that no offset a
// script passes can overflow it.
static void TestPoint(const Entity *entity, int32_t xOffset, int32_t yOffset, int64_t *x, int64_t *y) {
    *x = (int64_t)(entity->xPos >> 16) + xOffset;
    *y = (int64_t)(entity->yPos >> 16) + yOffset;
}

static bool InsideForeground(int64_t x, int64_t y) {
    return x > 0 && y > 0 && x < stageLayouts[0].widthInChunks * 128 &&
           y < stageLayouts[0].heightInChunks * 128;
}

static bool Qualifies(uint8_t solidity, SurfaceKind kind, bool grip) {
    if (kind == SURFACE_FLOOR) return solidity <= 1;
    return grip ? solidity <= 2 : (solidity == 0 || solidity == 2);
}

// Pushes the entity out of the surface of the tile under the point when the point lies past it.
static void PointCollision(SurfaceKind kind, int32_t xOffset, int32_t yOffset, int32_t plane) {
    scriptEng.checkResult = 0;
    Entity *entity = RunningEntity();
    if (!entity || plane < 0 || plane > 1) return;
    int64_t x, y;
    TestPoint(entity, xOffset, yOffset, &x, &y);
    if (!InsideForeground(x, y)) return;
    ForegroundTile t;
    if (!GetForegroundTile((int32_t)x, (int32_t)y, (uint32_t)plane, &t) ||
        !Qualifies(t.solidity, kind, false))
        return;
    bool vertical = kind == SURFACE_FLOOR || kind == SURFACE_ROOF;
    int32_t within = vertical ? (int32_t)(y & 15) : (int32_t)(x & 15);
    int32_t surface, angle;
    if (!ReadTileSurface(&tileCollisions[plane], &t, kind, vertical ? (int32_t)(x & 15) : (int32_t)(y & 15),
                         &surface, &angle))
        return;
    bool sunk;
    switch (kind) {
        case SURFACE_FLOOR: sunk = within > surface; break;
        case SURFACE_LWALL: sunk = within > surface; break;
        default: sunk = within < surface; break;
    }
    if (!sunk) return;
    if (vertical)
        entity->yPos = FixedFromPixels((y & ~15) + surface - yOffset);
    else
        entity->xPos = FixedFromPixels((x & ~15) + surface - xOffset);
    scriptEng.checkResult = 1;
}

// Snaps the entity onto the first surface found in the tiles 16 pixels before, at and after the point
// along the axis, when that surface lies within reach.
static void Grip(SurfaceKind kind, int32_t xOffset, int32_t yOffset, int32_t plane) {
    scriptEng.checkResult = 0;
    Entity *entity = RunningEntity();
    if (!entity || plane < 0 || plane > 1) return;
    int64_t x, y;
    TestPoint(entity, xOffset, yOffset, &x, &y);
    bool vertical = kind == SURFACE_FLOOR || kind == SURFACE_ROOF;
    int64_t across = vertical ? x : y;
    int64_t along = vertical ? y : x;
    int64_t limit = vertical ? stageLayouts[0].heightInChunks * 128 : stageLayouts[0].widthInChunks * 128;
    if (across < 1 || across > INT32_MAX) return;

    for (int32_t i = 0; i < 3; ++i) {
        int64_t probe = along - 16 + 16 * i;
        if (probe <= 0 || probe >= limit) continue;
        ForegroundTile t;
        bool found = vertical ? GetForegroundTile((int32_t)across, (int32_t)probe, (uint32_t)plane, &t)
                              : GetForegroundTile((int32_t)probe, (int32_t)across, (uint32_t)plane, &t);
        if (!found || !Qualifies(t.solidity, kind, true)) continue;
        int32_t surface, angle;
        if (!ReadTileSurface(&tileCollisions[plane], &t, kind, (int32_t)(across & 15), &surface, &angle))
            continue;
        int64_t c = (probe & ~15) + surface;
        if (c - along > GRIP_REACH || along - c > GRIP_REACH) return;
        if (vertical)
            entity->yPos = FixedFromPixels(c - yOffset);
        else
            entity->xPos = FixedFromPixels(c - xOffset);
        scriptEng.checkResult = 1;
        return;
    }
}

void ObjectFloorCollision(int32_t xOffset, int32_t yOffset, int32_t plane) {
    PointCollision(SURFACE_FLOOR, xOffset, yOffset, plane);
}

void ObjectLWallCollision(int32_t xOffset, int32_t yOffset, int32_t plane) {
    PointCollision(SURFACE_LWALL, xOffset, yOffset, plane);
}

void ObjectRWallCollision(int32_t xOffset, int32_t yOffset, int32_t plane) {
    PointCollision(SURFACE_RWALL, xOffset, yOffset, plane);
}

void ObjectRoofCollision(int32_t xOffset, int32_t yOffset, int32_t plane) {
    PointCollision(SURFACE_ROOF, xOffset, yOffset, plane);
}

void ObjectFloorGrip(int32_t xOffset, int32_t yOffset, int32_t plane) {
    Grip(SURFACE_FLOOR, xOffset, yOffset, plane);
}

void ObjectLWallGrip(int32_t xOffset, int32_t yOffset, int32_t plane) {
    Grip(SURFACE_LWALL, xOffset, yOffset, plane);
}

void ObjectRWallGrip(int32_t xOffset, int32_t yOffset, int32_t plane) {
    Grip(SURFACE_RWALL, xOffset, yOffset, plane);
}

void ObjectRoofGrip(int32_t xOffset, int32_t yOffset, int32_t plane) {
    Grip(SURFACE_ROOF, xOffset, yOffset, plane);
}
