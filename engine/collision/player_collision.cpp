// Player tile collision: the sensors, ground searches and air probes over the foreground layer, path
// grip in the four collision modes, air movement with landing and ceiling attachment, and the
// player-control function.
#include "engine/collision/collision.h"
#include "engine/collision/collision_internal.h"
#include "engine/input/input.h"   // for gKeyDown and gKeyPress
#include "engine/math/maths.h"    // for SinValue256, CosValue256 and ArcTanLookup
#include "engine/script/script.h" // for Entity, its animations and hitboxes
#include "engine/stage/stage.h"   // for CollisionMasks and tileCollisions

#include <stddef.h>
#include <stdint.h>

// Overwritten by every collision call.
int32_t collisionLeft;
// Vertical edges of hitbox 0 in the air. During path grip they come from box mode * 2, so they
// change when SetPathGripSensors runs for a new mode.
int32_t collisionTop;
int32_t collisionRight;
int32_t collisionBottom;
// Largest distance in whole pixels that a ground search may snap over. ProcessPlayerTileCollisions
// sets it before it branches, so a direct call to ProcessPathGrip works with whatever the last
// call left here.
int32_t collisionTolerance;

enum {
    SENSOR_COUNT = 5,     // path grip: 0-2 ground, 3 ahead, 4 the position
    AIR_SENSOR_COUNT = 6, // air: 0 right wall, 1 left wall, 2-3 floor, 4-5 roof
    // 1 << 18 is 4 pixels in 16.16, and GRIP_STEP_FRACTION masks what remains below one such step;
    // the two must change together, as must the factor 1024 in ProcessPathGrip.
    GRIP_STEP_SHIFT = 18, // path grip moves in steps of 4 pixels
    GRIP_STEP_FRACTION = 0x3FFFF,
    AIR_STEP_SHIFT = 19, // air movement moves in steps of at most 8 pixels
    TOLERANCE_NEAR = 8,
    TOLERANCE_FAR = 15,
    // Compared with a strict greater-than, so the far tolerance starts at exactly 6 pixels per
    // frame (0x60000).
    FAST_SPEED = 0x5FFFF,
    // Just under 2.5 pixels per frame: 0x27FFF still falls, 0x28000 still clings.
    SLOW_SPEED = 0x27FFF, // at most this slow on a wall or ceiling: fall off
    FALL_CONTROL_LOCK = 30,
    // 16 pixels per frame, applied to yVel in both directions when the entity runs off a surface;
    // the landing cap below is 24 pixels and applies to the ground speed.
    MAX_FALL_SPEED = 0x100000,
    MAX_LANDING_SPEED = 0x180000,
    // An eighth of a turn (32 of 256), the largest change of angle that a ground sensor accepts in
    // one search.
    ANGLE_LIMIT = 32,
    SLOW_AIR_SPEED = 0x20000, // below this horizontal speed a missed wall is probed again higher up
    ROOF_SENSOR_SPEED = 0x10000
};

// Shared fallback of GetEntityHitbox, so callers can read the result without a null check. With it
// every edge is 0 and the sensors gather around the entity's position.
static const Hitbox zeroHitbox = {};

// Index of element within table (count entries of size bytes), or -1 when it lies outside.
static ptrdiff_t TableIndex(const void *element, const void *table, size_t size, size_t count) {
    // Addresses are compared as integers because relational comparison of pointers into unrelated
    // arrays has no guaranteed result.
    uintptr_t p = (uintptr_t)element;
    uintptr_t base = (uintptr_t)table;
    if (!element || p < base || p >= base + size * count) return -1;
    // The division rounds down, so an address inside an element yields that element's index.
    return (ptrdiff_t)((p - base) / size);
}

// Follows type, animation file, animation, frame and hitbox number, turning each stored pointer
// into an index of its global table. Each index is checked together with its offset before the
// next link is read, so the order of these checks must stay.
const Hitbox *GetEntityHitbox(const Entity *entity) {
    const AnimationFile *file = objectScriptList[entity->type].animationFile;
    if (TableIndex(file, animationFile, sizeof(AnimationFile), ANIFILE_COUNT) < 0) return &zeroHitbox;
    ptrdiff_t animation = TableIndex(file->animations, animationList, sizeof(Animation), ANIMATION_COUNT);
    if (animation < 0 || animation + entity->animation >= ANIMATION_COUNT) return &zeroHitbox;
    const Animation *a = &animationList[animation + entity->animation];
    ptrdiff_t frame = TableIndex(a->frames, animationFrames, sizeof(SpriteFrame), ANIFRAME_COUNT);
    if (frame < 0 || frame + entity->frame >= ANIFRAME_COUNT) return &zeroHitbox;
    ptrdiff_t hitbox = TableIndex(file->hitboxes, collisionBoxList, sizeof(Hitbox), HITBOX_COUNT);
    // The frame's hitbox number counts from the file's first hitbox, not from the start of
    // collisionBoxList, so the sum is what has to stay below HITBOX_COUNT.
    if (hitbox < 0 || hitbox + animationFrames[frame + entity->frame].hitbox >= HITBOX_COUNT)
        return &zeroHitbox;
    return &collisionBoxList[hitbox + animationFrames[frame + entity->frame].hitbox];
}

// ---- ground searches ----

static bool AngleBeyondLimit(int32_t angle, int32_t oldAngle, bool wrap) {
    // Plain differences fail across the 255/0 seam: from 5 to 250 gives 245, though the surfaces
    // differ by only 11. With wrap set, d - 256 = -11 lies within the limit and the angle is
    // accepted.
    int32_t d = angle - oldAngle;
    if (!wrap) return d > ANGLE_LIMIT || d < -ANGLE_LIMIT;
    return (d > ANGLE_LIMIT || d < -ANGLE_LIMIT) && (d - 256 > ANGLE_LIMIT || d - 256 < -ANGLE_LIMIT) &&
           (d + 256 > ANGLE_LIMIT || d + 256 < -ANGLE_LIMIT);
}

// Probes the tiles 16 pixels before, at and after start along the search axis and snaps the sensor
// to the first surface within collisionTolerance whose angle stays within the limit.
static void FindGroundPosition(Entity *entity, CollisionSensor *sensor, int32_t start, SurfaceKind kind) {
    // A sensor that has already hit holds whole pixels instead of 16.16, so searching again from
    // it would misread its position.
    if (sensor->collided) return;
    bool vertical = kind == SURFACE_FLOOR || kind == SURFACE_ROOF;
    // Floors accept solidity 0 and 1. The other three modes accept 0 to 2, so path grip also holds
    // on to walls and ceilings of top-only tiles, which the air probes ignore.
    uint8_t maxSolidity = kind == SURFACE_FLOOR ? 1 : 2;
    int32_t across = vertical ? sensor->x >> 16 : sensor->y >> 16;
    int32_t oldAngle = sensor->angle;
    int32_t *coordinate = vertical ? &sensor->y : &sensor->x;
    // The mask only keeps this index inside the table. With a plane above 1 GetForegroundTile
    // fails for every probe and the sensor finds nothing.
    const CollisionMasks *masks = &tileCollisions[entity->collisionPlane & 1];

    for (int32_t i = 0; i < 3; ++i) {
        // The tile on the lower-coordinate side comes first and the first acceptable surface wins,
        // even if a later tile holds a nearer one. From start 100 the probes are 84, 100 and 116.
        int32_t probe = start - 16 + 16 * i;
        ForegroundTile t;
        bool found = vertical ? GetForegroundTile(across, probe, entity->collisionPlane, &t)
                              : GetForegroundTile(probe, across, entity->collisionPlane, &t);
        if (!found || t.solidity > maxSolidity) continue;
        int32_t position, angle;
        if (!ReadTileSurface(masks, &t, kind, across & 15, &position, &angle)) continue;
        // Whole pixels, not 16.16. A collided sensor keeps this form until the caller converts it
        // back, and code that reads sensor->x or sensor->y has to know which form it sees.
        int32_t surface = (probe & ~15) + position;
        *coordinate = surface;
        sensor->angle = angle;
        sensor->collided = 1;
        // Too sharp a change of angle ends the whole search, whereas a surface out of reach only
        // moves it on to the next tile. The old angle is restored so that the sensor leaves as it
        // came.
        if (AngleBeyondLimit(angle, oldAngle, kind == SURFACE_FLOOR)) {
            *coordinate = FixedFromPixels(start);
            sensor->angle = oldAngle;
            sensor->collided = 0;
            return;
        }
        // With a tolerance of 8 and start 100, surfaces from 92 to 108 are accepted, while 109 is
        // rejected and the next tile is tried.
        int32_t distance = surface - start;
        if (distance <= collisionTolerance && -distance <= collisionTolerance) return;
        *coordinate = FixedFromPixels(start);
        sensor->collided = 0;
    }
    *coordinate = FixedFromPixels(start); // nothing found: the start again, as whole pixels
}

void FindFloorPosition(Entity *entity, CollisionSensor *sensor, int32_t start) {
    FindGroundPosition(entity, sensor, start, SURFACE_FLOOR);
}

void FindLWallPosition(Entity *entity, CollisionSensor *sensor, int32_t start) {
    FindGroundPosition(entity, sensor, start, SURFACE_LWALL);
}

void FindRWallPosition(Entity *entity, CollisionSensor *sensor, int32_t start) {
    FindGroundPosition(entity, sensor, start, SURFACE_RWALL);
}

void FindRoofPosition(Entity *entity, CollisionSensor *sensor, int32_t start) {
    FindGroundPosition(entity, sensor, start, SURFACE_ROOF);
}

// ---- air probes ----

// Probes three tiles along the axis (towards the sensor's far side first) for a surface the sensor
// has entered: floor above the sensor, a wall's left face left of it, a right face right of it, a
// ceiling's underside below it. A hit stands within -17..14 pixels (floor) or 15 pixels (others).
static void AirProbe(Entity *entity, CollisionSensor *sensor, SurfaceKind kind) {
    // Keeps a hit from an earlier probe: its coordinate is already in whole pixels and must not be
    // shifted down again.
    if (sensor->collided) return;
    bool vertical = kind == SURFACE_FLOOR || kind == SURFACE_ROOF;
    int32_t x = sensor->x >> 16;
    int32_t y = sensor->y >> 16;
    int32_t along = vertical ? y : x;
    int32_t across = vertical ? x : y;
    int32_t *coordinate = vertical ? &sensor->y : &sensor->x;
    const CollisionMasks *masks = &tileCollisions[entity->collisionPlane & 1];
    // Floor and left-wall probes start 16 pixels before the sensor, the others 16 pixels after it.
    int32_t first = (kind == SURFACE_FLOOR || kind == SURFACE_LWALL) ? -16 : 16;

    for (int32_t i = 0; i < 3; ++i) {
        // The step runs against the sign of first: from along = 100 a floor or left-wall probe
        // visits 84, 100, 116, a right-wall or roof probe 116, 100, 84.
        int32_t probe = along + first - (first / 16) * 16 * i;
        ForegroundTile t;
        bool found = vertical ? GetForegroundTile(across, probe, entity->collisionPlane, &t)
                              : GetForegroundTile(probe, across, entity->collisionPlane, &t);
        if (!found) continue;
        // Top-only tiles stop a fall but neither sideways nor upward movement; tiles with solidity
        // 2 do the reverse.
        if (kind == SURFACE_FLOOR ? t.solidity > 1 : (t.solidity != 0 && t.solidity != 2)) continue;
        int32_t position, angle;
        if (!ReadTileSurface(masks, &t, kind, across & 15, &position, &angle)) continue;
        int32_t surface = (probe & ~15) + position;
        int32_t distance = surface - along;
        bool inside;
        switch (kind) {
            // The sensor must be strictly below the surface: at y 100 a surface at 98 gives -2 and
            // counts, one at 100 does not. A surface in the tile's last pixel row (position 15) is
            // skipped unless the tile is flipped in Y.
            case SURFACE_FLOOR: inside = distance < 0 && ((t.flip & 2) || position <= 14); break;
            case SURFACE_LWALL: inside = distance < 0; break;
            case SURFACE_RWALL:
            case SURFACE_ROOF: inside = distance > 0; break;
            default: inside = false; break;
        }
        if (!inside) continue;
        *coordinate = surface;
        sensor->collided = 1;
        // Wall hits leave the angle alone, since only floor and ceiling angles are used for
        // landing and attachment.
        if (vertical) sensor->angle = angle;
        // A surface entered too deeply is given up and the next tile tried. For a sensor at y 100,
        // a solid tile top at 80 is 20 pixels away and fails, while one at 96 in the following
        // probe holds.
        bool stands =
            kind == SURFACE_FLOOR ? (distance >= -17 && distance <= 14) : (distance >= -15 && distance <= 15);
        if (stands) return;
        *coordinate = FixedFromPixels(along);
        sensor->collided = 0;
    }
    *coordinate = FixedFromPixels(along); // nothing found: the start again, as whole pixels
}

void FloorCollision(Entity *entity, CollisionSensor *sensor) {
    AirProbe(entity, sensor, SURFACE_FLOOR);
}

void LWallCollision(Entity *entity, CollisionSensor *sensor) {
    AirProbe(entity, sensor, SURFACE_LWALL);
}

void RWallCollision(Entity *entity, CollisionSensor *sensor) {
    AirProbe(entity, sensor, SURFACE_RWALL);
}

void RoofCollision(Entity *entity, CollisionSensor *sensor) {
    AirProbe(entity, sensor, SURFACE_ROOF);
}

// ---- path grip ----

void SetPathGripSensors(Entity *entity, CollisionSensor *sensors) {
    // Places the sensors around sensors[4], which must hold the position in 16.16 beforehand. An
    // invalid mode returns before anything is written, and the hitbox arrays would be indexed past
    // box 7 otherwise.
    uint8_t mode = entity->collisionMode;
    if (mode > CMODE_RWALL) return;
    const Hitbox *box = GetEntityHitbox(entity);
    // Each mode owns two boxes: the even one gives the body edges, the odd one how far apart the
    // outer ground sensors stand. Roof mode (2) uses boxes 4 and 5.
    int32_t mainBox = mode * 2;
    int32_t spread = mainBox + 1;
    int32_t l = box->left[mainBox], t = box->top[mainBox], r = box->right[mainBox], b = box->bottom[mainBox];
    collisionLeft = l;
    collisionTop = t;
    collisionRight = r;
    collisionBottom = b;

    int32_t px = sensors[4].x;
    int32_t py = sensors[4].y;
    int32_t speed = entity->speed;
    switch (mode) {
        case CMODE_FLOOR:
            // The three ground sensors share one line at the feet: the trailing and leading edges
            // of the spread box and the centre. The centre one keeps the position's own X, which
            // lets ProcessPathGrip copy it back later.
            sensors[0].y = sensors[1].y = sensors[2].y = FixedAdd(py, FixedFromPixels(b));
            sensors[0].x = FixedAdd(px, FixedFromPixels(box->left[spread] - 1));
            sensors[1].x = px;
            sensors[2].x = FixedAdd(px, FixedFromPixels(box->right[spread]));
            sensors[3].y = FixedAdd(py, FixedFromPixels(4));
            // The sign of the speed picks the side, so the ahead sensor leads the movement. At
            // speed 0 it lands on the left, but ProcessPathGrip then skips the ahead check.
            sensors[3].x = FixedAdd(px, FixedFromPixels(speed > 0 ? r + 1 : l - 1));
            break;
        case CMODE_LWALL:
            sensors[0].x = sensors[1].x = sensors[2].x = FixedAdd(px, FixedFromPixels(r));
            sensors[0].y = FixedAdd(py, FixedFromPixels(box->top[spread] - 1));
            sensors[1].y = py;
            sensors[2].y = FixedAdd(py, FixedFromPixels(box->bottom[spread]));
            sensors[3].x = px;
            // On a left wall positive speed runs up, so the ahead sensor goes to the top edge; on
            // a right wall positive speed runs down and the choice is reversed.
            sensors[3].y = FixedAdd(py, FixedFromPixels(speed > 0 ? t : b - 1));
            break;
        case CMODE_ROOF:
            // The t - 1 here, like l - 1 on a right wall, is undone by the + 1 when
            // ProcessPathGrip computes the position from the surface; the pairs must match or the
            // entity drifts a pixel each step.
            sensors[0].y = sensors[1].y = sensors[2].y = FixedAdd(py, FixedFromPixels(t - 1));
            sensors[0].x = FixedAdd(px, FixedFromPixels(box->left[spread] - 1));
            sensors[1].x = px;
            sensors[2].x = FixedAdd(px, FixedFromPixels(box->right[spread]));
            sensors[3].y = FixedAdd(py, FixedFromPixels(-4));
            sensors[3].x = FixedAdd(px, FixedFromPixels(speed >= 0 ? l - 1 : r + 1));
            break;
        default: // CMODE_RWALL
            sensors[0].x = sensors[1].x = sensors[2].x = FixedAdd(px, FixedFromPixels(l - 1));
            sensors[0].y = FixedAdd(py, FixedFromPixels(box->top[spread] - 1));
            sensors[1].y = py;
            sensors[2].y = FixedAdd(py, FixedFromPixels(box->bottom[spread]));
            sensors[3].x = px;
            sensors[3].y = FixedAdd(py, FixedFromPixels(speed <= 0 ? t - 1 : b));
            break;
    }
}

// How good a ground sensor's surface is in a mode: the smaller the better (floor: highest surface;
// left wall: leftmost; roof: lowest; right wall: rightmost).
static int32_t GroundRank(const CollisionSensor *sensor, uint8_t mode) {
    switch (mode) {
        case CMODE_FLOOR: return sensor->y;
        case CMODE_LWALL: return sensor->x;
        case CMODE_ROOF: return -sensor->y;
        default: return -sensor->x;
    }
}

// Floor mode alone breaks ties, towards the later sensor when its surface is nearly flat.
static bool BeatsCandidate(const CollisionSensor *challenger, const CollisionSensor *candidate,
                           uint8_t mode) {
    // Both sensors must have collided, since only then are their coordinates whole pixels that can
    // be compared.
    int32_t a = GroundRank(challenger, mode);
    int32_t b = GroundRank(candidate, mode);
    if (a != b) return a < b;
    // Nearly flat means angles 0-7 or 249-255. In the other modes the earlier sensor keeps a tie.
    return mode == CMODE_FLOOR && (challenger->angle < 8 || challenger->angle > 248);
}

// The ground sensor to follow, or -1 when none of the three found a surface.
static int32_t ChooseGroundSensor(const CollisionSensor *sensors, uint8_t mode) {
    int32_t candidate;
    if (sensors[0].collided) {
        candidate = 0;
        if (sensors[1].collided && BeatsCandidate(&sensors[1], &sensors[0], mode)) candidate = 1;
    } else if (sensors[1].collided) {
        candidate = 1;
    } else {
        return sensors[2].collided ? 2 : -1;
    }
    // The third sensor meets the winner of the first two, so in floor mode a flat surface level
    // with it goes to sensor 2.
    if (sensors[2].collided && BeatsCandidate(&sensors[2], &sensors[candidate], mode)) return 2;
    return candidate;
}

// The thresholds overlap to stop the mode from flickering at a corner. Floor turns into left wall
// at 221 or less but returns only at 227, so 222 to 226 keep the current mode; the other three
// corners have similar gaps.
static uint8_t ModeAfterAngle(uint8_t mode, int32_t a) {
    switch (mode) {
        case CMODE_FLOOR:
            if (a >= 129 && a <= 221) return CMODE_LWALL;
            if (a >= 35 && a <= 127) return CMODE_RWALL;
            return mode;
        case CMODE_LWALL:
            if (a >= 227) return CMODE_FLOOR;
            if (a <= 157) return CMODE_ROOF;
            return mode;
        case CMODE_ROOF:
            if (a >= 163) return CMODE_LWALL;
            if (a <= 93) return CMODE_RWALL;
            return mode;
        default:
            if (a <= 29) return CMODE_FLOOR;
            if (a >= 99) return CMODE_ROOF;
            return mode;
    }
}

// Leaves the ground along the surface: the ground speed becomes velocities at the surface angle.
static void RunOffSurface(Entity *entity) {
    // The sine and cosine tables are scaled so that 256 means 1, hence the shift by 8. At speed
    // 0x80000 and angle 192 the entity leaves straight up, with yVel -0x80000 and xVel 0.
    int32_t a = entity->angle & 0xFF;
    int32_t yVel = (int32_t)(((int64_t)entity->speed * SinValue256[a]) >> 8);
    if (yVel > MAX_FALL_SPEED) yVel = MAX_FALL_SPEED;
    if (yVel < -MAX_FALL_SPEED) yVel = -MAX_FALL_SPEED;
    entity->gravity = 1;
    entity->collisionMode = CMODE_FLOOR;
    entity->xVel = (int32_t)(((int64_t)entity->speed * CosValue256[a]) >> 8);
    entity->yVel = yVel;
    // The ground speed becomes the horizontal velocity alone, which ProcessPathGrip then compares
    // with SLOW_SPEED.
    entity->speed = entity->xVel;
    entity->angle = 0;
}

// Walks the entity along the surface in short steps. Each step moves the sensors, tests what lies
// ahead, snaps the three ground sensors, and derives position, angle and mode for the next step.
// The entity's position is written only after the loop, by the mode of the last step.
void ProcessPathGrip(Entity *entity) {
    if (entity->collisionMode > CMODE_RWALL) return;

    CollisionSensor sensors[SENSOR_COUNT] = {};
    sensors[4].x = entity->xPos;
    sensors[4].y = entity->yPos;
    // The ground searches compare each new surface with the angle the sensor already has, so the
    // entity's current angle has to seed them.
    for (int32_t i = 0; i < 3; ++i) sensors[i].angle = entity->angle;
    SetPathGripSensors(entity, sensors);

    int32_t speed = entity->speed;
    uint32_t absSpeed = AbsoluteValue(speed);
    // Speed 0x90000 (9 pixels) gives 2 full steps and a remainder of 0x10000, a last step of 1
    // pixel.
    uint32_t fullSteps = absSpeed >> GRIP_STEP_SHIFT;
    int32_t remainder = (int32_t)(absSpeed & GRIP_STEP_FRACTION);
    uint8_t lastMode = entity->collisionMode;
    bool grounded = false;
    int32_t chosenAngle = 0;

    // n full steps of 4 pixels, then the remainder step (taken even when it is 0).
    for (uint32_t step = 0; step <= fullSteps; ++step) {
        // Mode and angle are read anew in every step, because the previous step may have changed
        // them; this is how the path bends round a curve within one frame.
        uint8_t mode = entity->collisionMode;
        lastMode = mode;
        int32_t a = entity->angle & 0xFF;
        int32_t dx, dy;
        if (step < fullSteps) {
            // 256 * 1024 is 0x40000, so a full step covers 4 pixels along the surface.
            dx = CosValue256[a] * 1024;
            dy = SinValue256[a] * 1024;
        } else {
            dx = (remainder * CosValue256[a]) >> 8;
            dy = (remainder * SinValue256[a]) >> 8;
        }
        if (speed < 0) {
            dx = -dx;
            dy = -dy;
        }
        // The ahead sensor needs no reset: a hit on it ends the loop within the same step.
        for (int32_t i = 0; i < 3; ++i) sensors[i].collided = 0;
        sensors[4].x = FixedAdd(sensors[4].x, dx);
        sensors[4].y = FixedAdd(sensors[4].y, dy);
        // The ahead sensor moves before the ground sensors, because its result may cancel the dx
        // or dy that they are about to receive.
        sensors[3].x = FixedAdd(sensors[3].x, dx);
        sensors[3].y = FixedAdd(sensors[3].y, dy);

        // Ahead check: a wall (or, on walls, a floor or ceiling) stops the movement along the surface.
        if (speed != 0) {
            switch (mode) {
                case CMODE_FLOOR:
                    // Moving right meets the left face of a wall, moving left its right face; the
                    // function names refer to the face, not to the side of the entity.
                    speed > 0 ? LWallCollision(entity, &sensors[3]) : RWallCollision(entity, &sensors[3]);
                    if (sensors[3].collided) {
                        // The feet stop but are still searched, so the entity stays on the ground
                        // while blocked. The leading foot is set 2 pixels short of the wall, so
                        // that it does not read the wall's own tile.
                        dx = 0;
                        if (speed > 0)
                            sensors[2].x = FixedFromPixels(sensors[3].x - 2);
                        else
                            sensors[0].x = FixedFromPixels(sensors[3].x + 2);
                    }
                    break;
                case CMODE_LWALL:
                    speed > 0 ? RoofCollision(entity, &sensors[3]) : FloorCollision(entity, &sensors[3]);
                    if (sensors[3].collided) dy = 0;
                    break;
                case CMODE_ROOF:
                    speed > 0 ? RWallCollision(entity, &sensors[3]) : LWallCollision(entity, &sensors[3]);
                    if (sensors[3].collided) dx = 0;
                    break;
                default:
                    speed > 0 ? FloorCollision(entity, &sensors[3]) : RoofCollision(entity, &sensors[3]);
                    if (sensors[3].collided) dy = 0;
                    break;
            }
        }

        for (int32_t i = 0; i < 3; ++i) {
            sensors[i].x = FixedAdd(sensors[i].x, dx);
            sensors[i].y = FixedAdd(sensors[i].y, dy);
            switch (mode) {
                case CMODE_FLOOR: FindFloorPosition(entity, &sensors[i], sensors[i].y >> 16); break;
                case CMODE_LWALL: FindLWallPosition(entity, &sensors[i], sensors[i].x >> 16); break;
                case CMODE_ROOF: FindRoofPosition(entity, &sensors[i], sensors[i].y >> 16); break;
                default: FindRWallPosition(entity, &sensors[i], sensors[i].x >> 16); break;
            }
        }

        int32_t chosen = ChooseGroundSensor(sensors, mode);
        // Losing the surface in any step ends the movement. sensors[4] then still holds the moved
        // but unsnapped position, which the wall and ceiling cases below use.
        grounded = chosen >= 0;
        if (!grounded) break;

        // Every ground sensor takes the winning surface; the position follows it.
        CollisionSensor winner = sensors[chosen];
        bool vertical = mode == CMODE_FLOOR || mode == CMODE_ROOF;
        for (int32_t i = 0; i < 3; ++i) {
            if (vertical)
                sensors[i].y = FixedFromPixels(winner.y);
            else
                sensors[i].x = FixedFromPixels(winner.x);
            sensors[i].angle = winner.angle;
        }
        switch (mode) {
            case CMODE_FLOOR:
                sensors[4].x = sensors[1].x;
                // Inverts the offset used in SetPathGripSensors: the feet stood at position +
                // bottom, so a surface at 200 with bottom 20 puts the entity at 180.
                sensors[4].y = FixedFromPixels(winner.y - collisionBottom);
                break;
            case CMODE_LWALL:
                sensors[4].x = FixedFromPixels(winner.x - collisionRight);
                sensors[4].y = sensors[1].y;
                break;
            case CMODE_ROOF:
                sensors[4].x = sensors[1].x;
                sensors[4].y = FixedFromPixels(winner.y - collisionTop + 1);
                break;
            default:
                sensors[4].x = FixedFromPixels(winner.x - collisionLeft + 1);
                sensors[4].y = sensors[1].y;
                break;
        }

        chosenAngle = sensors[0].angle;
        entity->collisionMode = ModeAfterAngle(mode, chosenAngle);
        entity->angle = chosenAngle;
        // Must come before the sensors are set up again: that would overwrite the wall coordinate,
        // and the collision edges could change to those of a new mode, while the code after the
        // loop needs both as they were at the hit.
        if (sensors[3].collided) break;
        SetPathGripSensors(entity, sensors);
    }

    // End of the movement, by the mode the last step started in. An ahead hit positions the entity
    // against what it hit, on the side it was moving towards.
    bool aheadHit = sensors[3].collided != 0;
    // Whole pixels after a hit; without one the value is still 16.16 and is not used.
    int32_t wall = lastMode == CMODE_FLOOR || lastMode == CMODE_ROOF ? sensors[3].x : sensors[3].y;
    if (lastMode == CMODE_FLOOR) {
        if (grounded) {
            // Records which feet found ground, so a foot over a ledge reads 0. Only floor mode
            // fills these; ProcessPlayerTileCollisions has cleared them for the rest.
            for (int32_t i = 0; i < 3; ++i) entity->floorSensors[i] = sensors[i].collided;
            entity->angle = chosenAngle;
            // Angles count 256 per turn, so doubling gives a rotation of 512 per turn.
            entity->rotation = chosenAngle << 1;
        } else {
            RunOffSurface(entity);
        }
        if (aheadHit) {
            if (speed > 0)
                entity->xPos = FixedFromPixels(wall - collisionRight);
            else if (speed < 0)
                entity->xPos = FixedFromPixels(wall - collisionLeft + 1);
            entity->speed = 0;
            // Counts up to 2 while a direction is held against the wall; the first frame without a
            // hit resets it.
            if ((entity->left || entity->right) && entity->pushing < 2) entity->pushing++;
        } else {
            entity->pushing = 0;
            entity->xPos = grounded ? sensors[4].x : FixedAdd(entity->xPos, entity->xVel);
        }
        // Off the ground, the full velocity from RunOffSurface is added to the position from
        // before this call, and the distance walked by the sensors is dropped.
        entity->yPos = grounded ? sensors[4].y : FixedAdd(entity->yPos, entity->yVel);
        return;
    }

    if (grounded) {
        entity->angle = chosenAngle;
        entity->rotation = chosenAngle << 1;
    } else {
        RunOffSurface(entity);
        if (lastMode == CMODE_ROOF)
            entity->floorSensors[0] = entity->floorSensors[1] = entity->floorSensors[2] = 0;
    }

    // Too slow to cling to a wall or ceiling: drop off (walls only while no control lock runs). This
    // also holds after running off the surface, whose ground speed is then the new xVel: a wall
    // left at a steep angle locks the controls like a wall let go of.
    bool slow = entity->speed >= -SLOW_SPEED && entity->speed <= SLOW_SPEED;
    // A ceiling never holds a slow entity, whereas on a wall a running control lock puts the fall
    // off.
    if (slow && (lastMode == CMODE_ROOF || entity->controlLock == 0)) {
        entity->gravity = 1;
        entity->angle = 0;
        entity->collisionMode = CMODE_FLOOR;
        entity->speed = entity->xVel;
        if (lastMode == CMODE_ROOF)
            entity->floorSensors[0] = entity->floorSensors[1] = entity->floorSensors[2] = 0;
        else
            entity->controlLock = FALL_CONTROL_LOCK;
    }

    // Runs after the slow-speed test because the roof case asks whether gravity has just been
    // switched on.
    switch (lastMode) {
        case CMODE_LWALL:
            entity->xPos = sensors[4].x;
            entity->yPos = sensors[4].y;
            if (aheadHit) {
                // Moving up, the top edge is placed at what was hit; moving down, the bottom edge.
                // The stop also clears the ground speed.
                entity->yPos = FixedFromPixels(speed > 0 ? wall - collisionTop : wall - collisionBottom);
                entity->speed = 0;
            }
            break;
        case CMODE_ROOF:
            entity->xPos = entity->gravity ? FixedAdd(entity->xPos, entity->xVel) : sensors[4].x;
            entity->yPos = sensors[4].y;
            if (aheadHit) {
                entity->xPos = FixedFromPixels(speed >= 0 ? wall - collisionLeft + 1 : wall - collisionRight);
                entity->speed = 0;
            }
            break;
        default:
            entity->xPos = sensors[4].x;
            entity->yPos = sensors[4].y;
            if (aheadHit) {
                entity->yPos = FixedFromPixels(speed > 0 ? wall - collisionBottom : wall - collisionTop + 1);
                entity->speed = 0;
            }
            break;
    }
}

// ---- air movement ----

static int32_t LandingSpeed(const Entity *entity, int32_t a) {
    // In 64 bits neither the added twelfth nor the negation of the lowest value can overflow.
    int64_t xVel = entity->xVel;
    int64_t yVel = entity->yVel;
    if (entity->down) yVel += yVel / 12; // pressing down lands a twelfth faster
    int64_t half = yVel >> 1;
    int64_t absX = xVel < 0 ? -xVel : xVel;
    int64_t absY = yVel < 0 ? -yVel : yVel;
    int64_t absHalf = half < 0 ? -half : half;
    int64_t g = xVel;
    // The steeper the slope, the more of the fall turns into ground speed: none below angle 16,
    // half up to 31, all from 32. With xVel 0x10000 and yVel 0x60000, angle 20 gives 0x30000,
    // angle 40 gives 0x60000 and angle 230 gives -0x30000, since the mirrored slopes run downhill
    // to the left.
    if (a >= 16 && a < 32)
        g = absX <= absHalf ? half : xVel;
    else if (a >= 32 && a < 128)
        g = absX <= absY ? yVel : xVel;
    else if (a >= 128 && a < 225)
        g = absX <= absY ? -yVel : xVel;
    else if (a >= 225 && a <= 240)
        g = absX <= absHalf ? -half : xVel;
    if (g > MAX_LANDING_SPEED) g = MAX_LANDING_SPEED;
    if (g < -MAX_LANDING_SPEED) g = -MAX_LANDING_SPEED;
    return (int32_t)g;
}

// Sweeps six sensors along the velocity until a floor or ceiling is met, then applies the result.
// The sensors only detect: the entity moves by its velocities unless a hit fixes a coordinate, so
// the fractions the probes drop do not reach its position.
void ProcessAirCollision(Entity *entity) {
    const Hitbox *box = GetEntityHitbox(entity);
    int32_t l = box->left[0], t = box->top[0], r = box->right[0], b = box->bottom[0];
    collisionLeft = l;
    collisionTop = t;
    collisionRight = r;
    collisionBottom = b;

    int32_t xVel = entity->xVel;
    int32_t yVel = entity->yVel;
    // At xVel 0 both sides are tested, which catches a wall the entity already overlaps.
    bool rightWallOn = xVel >= 0;
    bool leftWallOn = xVel <= 0;
    bool floorOn = yVel >= 0;
    // The ceiling is also tested while falling if the entity moves at least 1 pixel sideways, as a
    // sloping ceiling can be entered from the side.
    bool roofOn = AbsoluteValue(xVel) >= ROOF_SENSOR_SPEED || yVel < 0;

    CollisionSensor sensors[AIR_SENSOR_COUNT] = {};
    int32_t x = entity->xPos;
    int32_t y = entity->yPos;
    sensors[0].x = FixedAdd(x, FixedFromPixels(r));
    sensors[1].x = FixedAdd(x, FixedFromPixels(l - 1));
    sensors[0].y = sensors[1].y = FixedAdd(y, FixedFromPixels(4));
    sensors[2].x = sensors[4].x = FixedAdd(x, FixedFromPixels(box->left[1]));
    sensors[3].x = sensors[5].x = FixedAdd(x, FixedFromPixels(box->right[1]));
    sensors[2].y = sensors[3].y = FixedAdd(y, FixedFromPixels(b));
    sensors[4].y = sensors[5].y = FixedAdd(y, FixedFromPixels(t - 1));

    uint32_t largest = AbsoluteValue(xVel) > AbsoluteValue(yVel) ? AbsoluteValue(xVel) : AbsoluteValue(yVel);
    // At 20 pixels (0x140000) there are 3 steps: two of 0x6AAAA and a last one of 0x6AAAC. The
    // added 1 also rules out a division by zero.
    int32_t steps = (int32_t)(largest >> AIR_STEP_SHIFT) + 1;
    int32_t stepX = xVel / steps;
    int32_t stepY = yVel / steps;
    // The last step takes the rest so that the steps add up to the velocities.
    int32_t lastX = (int32_t)((int64_t)xVel - (int64_t)stepX * (steps - 1));
    int32_t lastY = (int32_t)((int64_t)yVel - (int64_t)stepY * (steps - 1));

    bool wallHit = false;
    bool landed = false;
    bool ceiling = false;
    for (int32_t step = 0; step < steps && !landed && !ceiling; ++step) {
        // After a wall hit the remaining steps move only vertically, so landing is still found
        // along the wall.
        int32_t dx = wallHit ? 0 : (step == steps - 1 ? lastX : stepX);
        int32_t dy = step == steps - 1 ? lastY : stepY;

        for (int32_t side = 0; side < 2; ++side) {
            bool *active = side == 0 ? &rightWallOn : &leftWallOn;
            if (!*active) continue;
            CollisionSensor *sensor = &sensors[side];
            sensor->x = FixedAdd(sensor->x, dx);
            sensor->y = FixedAdd(sensor->y, dy);
            side == 0 ? LWallCollision(entity, sensor) : RWallCollision(entity, sensor);
            if (!sensor->collided && AbsoluteValue(entity->xVel) < SLOW_AIR_SPEED) {
                // A second try 8 pixels higher catches walls that the lower point misses. The
                // shift is undone whatever the result, as the wall probe changes only X.
                sensor->y = FixedAdd(sensor->y, FixedFromPixels(-8));
                side == 0 ? LWallCollision(entity, sensor) : RWallCollision(entity, sensor);
                sensor->y = FixedAdd(sensor->y, FixedFromPixels(8));
            }
            if (!sensor->collided) continue;
            // The local xVel and the step sizes stay as computed; only the entity's own velocity
            // stops here.
            entity->xVel = 0;
            entity->speed = 0;
            entity->xPos = FixedFromPixels(side == 0 ? sensor->x - r : sensor->x - l + 1);
            // Floor and ceiling sensors are moved inside the body edges, so that the column of the
            // wall just hit is not taken for ground or ceiling.
            sensors[2].x = sensors[4].x = FixedAdd(entity->xPos, FixedFromPixels(l + 1));
            sensors[3].x = sensors[5].x = FixedAdd(entity->xPos, FixedFromPixels(r - 2));
            // Also affects the rest of this step: the floor and ceiling sensors have just been
            // placed and must not be carried into the wall.
            dx = 0;
            wallHit = true;
            *active = false;
        }

        if (floorOn) {
            for (int32_t i = 2; i <= 3; ++i) {
                if (sensors[i].collided) continue;
                sensors[i].x = FixedAdd(sensors[i].x, dx);
                sensors[i].y = FixedAdd(sensors[i].y, dy);
                FloorCollision(entity, &sensors[i]);
            }
            landed = sensors[2].collided || sensors[3].collided;
        }
        // Runs even when this step has landed, so both results can be set at once.
        if (roofOn) {
            for (int32_t i = 4; i <= 5; ++i) {
                if (sensors[i].collided) continue;
                sensors[i].x = FixedAdd(sensors[i].x, dx);
                sensors[i].y = FixedAdd(sensors[i].y, dy);
                RoofCollision(entity, &sensors[i]);
            }
            ceiling = sensors[4].collided || sensors[5].collided;
        }
    }

    // The whole xVel is added even if landing ended the sweep early; after a wall hit xPos has
    // already been set against the wall.
    if (!wallHit) entity->xPos = FixedAdd(entity->xPos, entity->xVel);
    if (!landed && !ceiling) {
        entity->yPos = FixedAdd(entity->yPos, entity->yVel);
        return;
    }

    if (landed) {
        entity->gravity = 0;
        // The higher surface carries the entity, and on a tie the right foot supplies the angle.
        const CollisionSensor *foot;
        if (sensors[2].collided && sensors[3].collided)
            foot = sensors[3].y <= sensors[2].y ? &sensors[3] : &sensors[2];
        else
            foot = sensors[2].collided ? &sensors[2] : &sensors[3];
        entity->yPos = FixedFromPixels(foot->y - b);
        int32_t a = foot->angle;
        entity->angle = a;
        // Landing on a steep slope goes straight into a wall mode, because floor mode would search
        // for the surface from the wrong side. The shift of 4 pixels is applied only when the mode
        // really changes.
        if (a >= 161 && a <= 221 && entity->collisionMode != CMODE_LWALL) {
            entity->collisionMode = CMODE_LWALL;
            entity->xPos = FixedAdd(entity->xPos, FixedFromPixels(-4));
        }
        if (a >= 35 && a <= 95 && entity->collisionMode != CMODE_RWALL) {
            entity->collisionMode = CMODE_RWALL;
            entity->xPos = FixedAdd(entity->xPos, FixedFromPixels(4));
        }
        if (a < 32 || a > 224) entity->controlLock = 0;
        entity->rotation = a << 1;
        int32_t g = LandingSpeed(entity, a);
        // Has to be computed before xVel and yVel are overwritten, as both feed into it.
        entity->speed = g;
        entity->xVel = g;
        entity->yVel = 0;
        scriptEng.checkResult = 1;
    }

    if (ceiling) {
        // If the same step also landed, this block runs last, so its yPos and a checkResult of 2
        // replace those of the landing.
        const CollisionSensor *head;
        if (sensors[4].collided && sensors[5].collided)
            head = sensors[5].y >= sensors[4].y ? &sensors[5] : &sensors[4];
        else
            head = sensors[4].collided ? &sensors[4] : &sensors[5];
        // The head sensors stood at top - 1, hence the + 1. The lower of the two ceilings counts.
        entity->yPos = FixedFromPixels(head->y - t + 1);
        int32_t roofAngle = head->angle;
        int32_t moving = ArcTanLookup(entity->xVel, entity->yVel) & 0xFF;
        // Attaching to a curved ceiling needs both a steep enough surface and a matching direction
        // of travel: a roof angle of 80 with a movement angle of 180 qualifies. Any other hit only
        // stops the rise.
        if (roofAngle >= 65 && roofAngle <= 97 && moving >= 161 && moving <= 193) {
            entity->xPos = FixedAdd(entity->xPos, FixedFromPixels(4));
            entity->yPos = FixedAdd(entity->yPos, FixedFromPixels(-2));
            entity->gravity = 0;
            entity->angle = roofAngle;
            entity->rotation = roofAngle << 1;
            entity->collisionMode = CMODE_RWALL;
            // On a right wall negative speed runs up, so a rising yVel can be taken as it is. At
            // the window's edge, angle 97, only half of it is kept.
            entity->speed = roofAngle == 97 ? entity->yVel >> 1 : entity->yVel;
        }
        if (roofAngle >= 159 && roofAngle <= 191 && moving >= 191 && moving <= 223) {
            entity->xPos = FixedAdd(entity->xPos, FixedFromPixels(-4));
            entity->yPos = FixedAdd(entity->yPos, FixedFromPixels(-2));
            entity->gravity = 0;
            entity->angle = roofAngle;
            entity->rotation = roofAngle << 1;
            entity->collisionMode = CMODE_LWALL;
            // On a left wall positive speed runs up, so the sign is reversed: yVel -0x40000
            // becomes 0x40000, or 0x20000 at angle 159. The unsigned subtraction avoids overflow
            // for the lowest value.
            int32_t up = (int32_t)(0u - (uint32_t)entity->yVel);
            entity->speed = roofAngle == 159 ? up >> 1 : up;
        }
        // Comes after the attachment cases, which still need the upward velocity for the ground
        // speed.
        if (entity->yVel < 0) entity->yVel = 0;
        scriptEng.checkResult = 2;
    }
}

// ---- entry points ----

void ProcessPlayerTileCollisions(Entity *entity) {
    // Path grip does not write this itself, so 0 covers both walking and free flight; 1 means
    // landed and 2 a ceiling was hit.
    scriptEng.checkResult = 0;
    entity->floorSensors[0] = entity->floorSensors[1] = entity->floorSensors[2] = 0;
    // Fast or sloped movement can leave the surface farther from the sensors after a step, so the
    // searches may then reach 15 pixels instead of 8.
    collisionTolerance =
        (AbsoluteValue(entity->speed) > FAST_SPEED || entity->angle != 0) ? TOLERANCE_FAR : TOLERANCE_NEAR;
    // Gravity is read once: an entity that lands in this call starts path grip in the next one.
    if (entity->gravity == 1)
        ProcessAirCollision(entity);
    else
        ProcessPathGrip(entity);
}

void ProcessPlayerControl(Entity *entity) {
    // With any other control mode the flags keep their last values, so whatever else sets them is
    // not overwritten.
    if (entity->controlMode != 0) return;
    const uint8_t *held = gKeyDown.keys;
    entity->up = held[KEY_UP];
    entity->down = held[KEY_DOWN];
    // Left and right held together cancel out, so later code never sees both flags set by this
    // function.
    bool both = held[KEY_LEFT] && held[KEY_RIGHT];
    entity->left = both ? 0 : held[KEY_LEFT];
    entity->right = both ? 0 : held[KEY_RIGHT];
    entity->jumpHold = (held[KEY_A] || held[KEY_B] || held[KEY_C]) ? 1 : 0;
    const uint8_t *pressed = gKeyPress.keys;
    // Taken from gKeyPress rather than gKeyDown, which keeps the press apart from the button being
    // held.
    entity->jumpPress = (pressed[KEY_A] || pressed[KEY_B] || pressed[KEY_C]) ? 1 : 0;
}
