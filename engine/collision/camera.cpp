// Camera: turns the target entity's position into the scroll offsets within stage boundaries that
// ease towards the targets scripts set. Arithmetic runs in 64 bits so that no stored value overflows.
#include "engine/collision/collision.h"
#include "engine/collision/collision_internal.h"
#include "engine/render/soft/soft.h" // for the screen size
#include "engine/script/script.h"    // for Entity
#include "engine/stage/stage.h"      // for the stage boundaries

// Reset when a stage loads (the stage flow does it); moved by the camera and by scripts.
int32_t cameraTarget = -1;
uint8_t cameraEnabled;
uint8_t cameraStyle;
uint8_t cameraShift;
uint8_t cameraLockedY;
int32_t cameraXPos;
int32_t cameraYPos;
int32_t cameraAdjustY;
int32_t screenShakeX;
int32_t screenShakeY;
int32_t xScrollOffset;
int32_t yScrollOffset;

enum {
    CAMERA_ABOVE_CENTRE = 104, // screen lines above the camera centre
    CAMERA_TOP_LIMIT = 103,
    CAMERA_BOTTOM_LIMIT = 135,
    CAMERA_BOTTOM_CENTRE = 136,
    DEAD_ZONE_X = 8,
    DEAD_ZONE_TRACK_Y = 32,
    MAX_CAMERA_STEP = 16,
    SLOW_CAMERA_STEP = 6,
    SLOW_TARGET_SPEED = 0x60000,
    LOOK_LIMIT = 64,
    LOOK_STEP = 2,
    LOOK_SPEED = 0x5F5C2
};

static int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

static int32_t Narrow(int64_t value) {
    return (int32_t)(uint32_t)(uint64_t)value;
}

// Moves a boundary one pixel (and a further speed-dependent distance) towards its target without
// passing it. towardsTarget is +1 or -1; push is the extra distance in that direction (>= 0).
static int32_t StepBoundary(int64_t current, int64_t target, int32_t towardsTarget, int64_t push) {
    int64_t next = current + towardsTarget * (1 + push);
    return Narrow(towardsTarget > 0 ? (next > target ? target : next) : (next < target ? target : next));
}

// easeRightLikeBottom: the horizontally locked style eases a shrinking right boundary as the bottom
// one is eased; followSpeed: the target's velocity speeds up the easing (not for the locked camera).
static void EaseBoundaries(const Entity *target, bool easeRightLikeBottom, bool followSpeed) {
    int64_t width = SCREEN_XSIZE;
    int64_t xScroll = xScrollOffset;
    int64_t yScroll = yScrollOffset;
    int64_t xVel = target->xVel;
    int64_t yVel = target->yVel;

    if (curYBoundary1 < newYBoundary1)
        curYBoundary1 = Narrow(newYBoundary1 < yScroll ? newYBoundary1 : yScroll);
    else if (curYBoundary1 > newYBoundary1)
        curYBoundary1 = curYBoundary1 < yScroll ? newYBoundary1 : Narrow((int64_t)curYBoundary1 - 1);

    if (newYBoundary2 < curYBoundary2) {
        if (curYBoundary2 > yScroll + SCREEN_YSIZE && newYBoundary2 <= yScroll + SCREEN_YSIZE - 1)
            curYBoundary2 = Narrow(yScroll + SCREEN_YSIZE);
        else
            curYBoundary2 = Narrow((int64_t)curYBoundary2 - 1);
    }
    if (curYBoundary2 < newYBoundary2) {
        if (curYBoundary2 > yScroll + SCREEN_YSIZE)
            curYBoundary2 = newYBoundary2;
        else
            curYBoundary2 =
                StepBoundary(curYBoundary2, newYBoundary2, 1, followSpeed && yVel > 0 ? yVel >> 16 : 0);
    }

    if (curXBoundary1 < newXBoundary1) {
        curXBoundary1 = Narrow(newXBoundary1 < xScroll ? newXBoundary1 : xScroll);
    } else if (curXBoundary1 > newXBoundary1) {
        if (curXBoundary1 < xScroll)
            curXBoundary1 = newXBoundary1;
        else
            curXBoundary1 = StepBoundary(curXBoundary1, newXBoundary1, -1, xVel < 0 ? -(xVel >> 16) : 0);
    }

    if (newXBoundary2 < curXBoundary2) {
        if (!easeRightLikeBottom) {
            curXBoundary2 = Narrow(newXBoundary2 > xScroll + width ? newXBoundary2 : xScroll + width);
        } else if (curXBoundary2 > xScroll + width && newXBoundary2 <= xScroll + width - 1) {
            curXBoundary2 = Narrow(xScroll + width);
        } else {
            curXBoundary2 = StepBoundary(curXBoundary2, newXBoundary2, -1, xVel < 0 ? -(xVel >> 16) : 0);
        }
    } else if (curXBoundary2 < newXBoundary2) {
        if (curXBoundary2 > xScroll + width)
            curXBoundary2 = newXBoundary2;
        else
            curXBoundary2 = StepBoundary(curXBoundary2, newXBoundary2, 1, xVel > 0 ? xVel >> 16 : 0);
    }
}

// Follows the target horizontally with an 8-pixel dead zone either side and at most 16 pixels per
// frame, then keeps the camera centre inside the horizontal boundaries.
static void FollowX(int64_t goal) {
    int64_t d = goal - cameraXPos;
    int64_t step =
        d > 0 ? Clamp(d - DEAD_ZONE_X, 0, MAX_CAMERA_STEP) : Clamp(d + DEAD_ZONE_X, -MAX_CAMERA_STEP, 0);
    int64_t x = cameraXPos + step;
    int64_t low = (int64_t)SCREEN_CENTER + curXBoundary1;
    int64_t high = (int64_t)curXBoundary2 - SCREEN_CENTER;
    if (x < low) x = low;
    if (x > high) x = high;
    cameraXPos = Narrow(x);
}

static void FollowY(const Entity *target) {
    int64_t goal = (int64_t)(target->yPos >> 16) + cameraAdjustY;
    int64_t y = cameraYPos;
    if (target->trackScroll == 1) {
        int64_t d = goal - y;
        int64_t step = d > 0 ? Clamp(d - DEAD_ZONE_TRACK_Y, 0, MAX_CAMERA_STEP)
                             : Clamp(d + DEAD_ZONE_TRACK_Y, -MAX_CAMERA_STEP, 0);
        cameraLockedY = 0;
        y += step;
    } else if (cameraLockedY == 1) {
        y = goal;
    } else {
        // Closing in on the target: slowly when near and slow, fast otherwise; once the remaining
        // distance fits in one step the camera locks onto the target.
        int64_t d = goal - y;
        bool gentle = AbsoluteValue(target->yVel) <= SLOW_TARGET_SPEED && (d > 0 ? d <= 32 : d >= -32);
        int64_t limit = gentle ? SLOW_CAMERA_STEP : MAX_CAMERA_STEP;
        int64_t step;
        if (d > limit) {
            step = limit;
        } else if (d < -limit) {
            step = -limit;
        } else {
            step = d;
            cameraLockedY = 1;
        }
        y += step;
    }
    if (y <= (int64_t)curYBoundary1 + CAMERA_TOP_LIMIT) y = (int64_t)curYBoundary1 + CAMERA_ABOVE_CENTRE;
    if (y >= (int64_t)curYBoundary2 - CAMERA_BOTTOM_LIMIT) y = (int64_t)curYBoundary2 - CAMERA_BOTTOM_CENTRE;
    cameraYPos = Narrow(y);
}

static void SetYScroll(const Entity *target) {
    int64_t y = (int64_t)cameraYPos - CAMERA_ABOVE_CENTRE + target->lookPosY;
    if (y < curYBoundary1) y = curYBoundary1;
    if (y > (int64_t)curYBoundary2 - SCREEN_YSIZE) y = (int64_t)curYBoundary2 - SCREEN_YSIZE;
    yScrollOffset = Narrow(y + screenShakeY);
}

// A shake flips sign every frame and loses one pixel every second frame: 4, -4, 3, -3, ... -1, 0.
static int32_t DecayShake(int32_t shake) {
    if (shake > 0) return -shake;
    if (shake < 0) return Narrow(-(int64_t)shake - 1);
    return 0;
}

static void DecayShakes() {
    screenShakeX = DecayShake(screenShakeX);
    screenShakeY = DecayShake(screenShakeY);
}

void SetPlayerScreenPosition(Entity *target) {
    EaseBoundaries(target, false, true);
    FollowX(target->xPos >> 16);
    FollowY(target);
    xScrollOffset = Narrow((int64_t)cameraXPos - SCREEN_CENTER + screenShakeX);
    SetYScroll(target);
    DecayShakes();
}

// lookPosX runs towards -64 while the target faces right at speed and towards 64 while it faces
// left; the camera centre follows the target shifted the other way, so the view leads the target.
static void StepLookAhead(Entity *target) {
    int32_t look = target->lookPosX;
    bool shiftRight = false;
    bool shiftLeft = false;
    if (target->gravity == 0) {
        if (target->direction == 0) {
            shiftRight = cameraStyle == 2 || target->speed > LOOK_SPEED;
            cameraShift = shiftRight ? 1 : 0;
        } else {
            shiftLeft = cameraStyle == 3 || target->speed < -LOOK_SPEED;
            cameraShift = shiftLeft ? 2 : 0;
        }
    } else {
        shiftRight = cameraShift == 1;
        shiftLeft = cameraShift == 2;
        if (cameraShift > 2) return;
    }
    if (shiftRight) {
        if (look > -LOOK_LIMIT) look -= LOOK_STEP;
    } else if (shiftLeft) {
        if (look < LOOK_LIMIT) look += LOOK_STEP;
    } else if (look > 0) {
        look = look > LOOK_STEP ? look - LOOK_STEP : 0;
    } else if (look < 0) {
        look = look < -LOOK_STEP ? look + LOOK_STEP : 0;
    }
    target->lookPosX = look;
}

void SetPlayerScreenPositionVaneStyle(Entity *target) {
    EaseBoundaries(target, false, true);
    StepLookAhead(target);
    FollowY(target);
    SetYScroll(target);
    FollowX((int64_t)(target->xPos >> 16) - target->lookPosX);
    int64_t x = (int64_t)cameraXPos - SCREEN_CENTER;
    if (x < curXBoundary1) x = curXBoundary1;
    if (x > (int64_t)curXBoundary2 - SCREEN_XSIZE) x = (int64_t)curXBoundary2 - SCREEN_XSIZE;
    xScrollOffset = Narrow(x + screenShakeX);
    DecayShakes();
}

void SetPlayerHLockedScreenPosition(Entity *target) {
    EaseBoundaries(target, true, true);
    FollowY(target);
    xScrollOffset = Narrow((int64_t)cameraXPos - SCREEN_CENTER + screenShakeX);
    SetYScroll(target);
    DecayShakes();
}

void SetPlayerLockedScreenPosition(Entity *target) {
    EaseBoundaries(target, false, false);
    DecayShakes();
}
