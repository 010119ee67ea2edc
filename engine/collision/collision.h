// Collision and camera: player movement over the foreground tile layer (path grip on floors, walls and
// ceilings; air movement with landing and ceiling attachment), single-point object collision and grip,
// box collision between two entities, and the camera that turns a target entity into scroll offsets
// within easing stage boundaries. Coordinates are 16.16 pixels unless noted; angles 256 per turn.
// Every tile lookup stays inside the chunk grid, the mappings and the masks, and every hitbox lookup
// inside the animation tables, whatever the positions and indices: what lies outside reads as empty.
// The look-ahead camera style centres on the target's X shifted against its look offset (the offset
// runs negative while the target faces right), with the dead zone and speed limit of the normal style.
#pragma once

#include <stdint.h>

struct Entity;

// ---- records ----

struct CollisionSensor {
    int32_t x;
    int32_t y;
    int32_t angle;
    uint8_t collided;
};

enum CollisionMode { CMODE_FLOOR = 0, CMODE_LWALL = 1, CMODE_ROOF = 2, CMODE_RWALL = 3 };

// ---- globals ----

// Edges of the hitbox the last sensor setup used, pixels relative to the entity.
extern int32_t collisionLeft;
extern int32_t collisionTop;
extern int32_t collisionRight;
extern int32_t collisionBottom;
extern int32_t collisionTolerance;

// Camera; reset when a stage loads.
extern int32_t cameraTarget; // entity index, -1 none
extern uint8_t cameraEnabled;
extern uint8_t cameraStyle;
extern uint8_t cameraShift;
extern uint8_t cameraLockedY;
extern int32_t cameraXPos;
extern int32_t cameraYPos;
extern int32_t cameraAdjustY;
extern int32_t screenShakeX;
extern int32_t screenShakeY;
extern int32_t xScrollOffset; // stage pixel at the screen's top-left corner
extern int32_t yScrollOffset;

// ---- procedures ----

// Player tile collision; results go to the entity and to scriptEng.checkResult.
void ProcessPlayerTileCollisions(Entity *entity);
void ProcessPlayerControl(Entity *entity);
void SetPathGripSensors(Entity *entity, CollisionSensor *sensors);
void ProcessPathGrip(Entity *entity);
void ProcessAirCollision(Entity *entity);
void FindFloorPosition(Entity *entity, CollisionSensor *sensor, int32_t start);
void FindLWallPosition(Entity *entity, CollisionSensor *sensor, int32_t start);
void FindRWallPosition(Entity *entity, CollisionSensor *sensor, int32_t start);
void FindRoofPosition(Entity *entity, CollisionSensor *sensor, int32_t start);
void FloorCollision(Entity *entity, CollisionSensor *sensor);
void LWallCollision(Entity *entity, CollisionSensor *sensor);
void RWallCollision(Entity *entity, CollisionSensor *sensor);
void RoofCollision(Entity *entity, CollisionSensor *sensor);

// Object tile collision for the running entity (objectEntityPos).
void ObjectFloorCollision(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectLWallCollision(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectRWallCollision(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectRoofCollision(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectFloorGrip(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectLWallGrip(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectRWallGrip(int32_t xOffset, int32_t yOffset, int32_t plane);
void ObjectRoofGrip(int32_t xOffset, int32_t yOffset, int32_t plane);

// Box collision between entity A (the object) and B (the player); offsets of 0x10000 use the hitbox.
void BoxCollisionTouch(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                       int32_t bT, int32_t bR, int32_t bB);
void BoxCollisionSolid1(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                        int32_t bT, int32_t bR, int32_t bB);
void BoxCollisionSolid2(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                        int32_t bT, int32_t bR, int32_t bB);
void BoxCollisionPlatform(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                          int32_t bT, int32_t bR, int32_t bB);

// Camera, once per stage frame after object processing.
void SetPlayerScreenPosition(Entity *target);
void SetPlayerScreenPositionVaneStyle(Entity *target);
void SetPlayerHLockedScreenPosition(Entity *target);
void SetPlayerLockedScreenPosition(Entity *target);
