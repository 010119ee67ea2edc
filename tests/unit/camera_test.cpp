// Camera: the dead zones and step limits of the following styles, the vertical lock, clamps, shake
// decay, boundary easing, the look-ahead style and the two locked styles.
#include "engine/collision/collision.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One pixel in the 16.16 fixed-point units of entity positions and velocities; camera, boundary
// and scroll values are whole pixels.
constexpr int32_t PX = 0x10000;

class Camera : public ::testing::Test {
  protected:
    // Starts from a camera at rest: the target is on its centre, and current and next boundaries
    // agree, so nothing eases. The scroll offsets fit the camera position, 1000 - 200 = 800 and
    // 500 - 104 = 396. The expected values below imply a view 240 pixels high, 104 above the
    // camera's y and 136 below it.
    void SetUp() override {
        SCREEN_XSIZE = 400;
        SCREEN_CENTER = 200;
        curXBoundary1 = newXBoundary1 = 0;
        curXBoundary2 = newXBoundary2 = 4000;
        curYBoundary1 = newYBoundary1 = 0;
        curYBoundary2 = newYBoundary2 = 2000;
        cameraXPos = 1000;
        cameraYPos = 500;
        cameraAdjustY = 0;
        cameraLockedY = 0;
        cameraShift = 0;
        cameraStyle = 0;
        screenShakeX = screenShakeY = 0;
        xScrollOffset = 800;
        yScrollOffset = 396;
        target = Entity{};
        // Must follow the reset of the target, which puts its position back to 0.
        At(1000, 500);
    }
    void At(int x, int y) {
        target.xPos = x * PX;
        target.yPos = y * PX;
    }
    Entity target{};
};

TEST_F(Camera, HorizontalDeadZoneAndStepLimit) {
    struct Case {
        int d, step;
    };
    // The camera moves by the distance beyond 8 pixels, at most 16 a frame: 9 gives 1, 20 gives
    // 12, and 30 would give 22 but is cut to 16. The negative distances mirror this.
    for (const Case &c : {Case{5, 0}, Case{8, 0}, Case{9, 1}, Case{20, 12}, Case{30, 16}, Case{-5, 0},
                          Case{-20, -12}, Case{-30, -16}, Case{-8, 0}}) {
        SCOPED_TRACE(c.d);
        // Put back for each case, since the previous one may have moved the camera.
        cameraXPos = 1000;
        At(1000 + c.d, 500);
        SetPlayerScreenPosition(&target);
        EXPECT_EQ(cameraXPos, 1000 + c.step);
        EXPECT_EQ(xScrollOffset, 1000 + c.step - 200);
    }

    // The centre stays half a screen inside the horizontal boundaries.
    cameraXPos = 210;
    // The target is 210 pixels to the left, so the full step of 16 would reach 194; the clamp
    // holds the centre at 0 + 200.
    At(0, 500);
    SetPlayerScreenPosition(&target);
    EXPECT_EQ(cameraXPos, 200);
    // The same at the right: 3790 + 16 = 3806 is pulled back to 4000 - 200 = 3800.
    cameraXPos = 3790;
    At(4000, 500);
    SetPlayerScreenPosition(&target);
    EXPECT_EQ(cameraXPos, 3800);
}

TEST_F(Camera, VerticalStepsLockOntoASlowNearTarget) {
    // `d` is the target's distance below the camera in pixels, negative when above. `step` is the
    // camera's expected move in one frame and `locked` the expected cameraLockedY after it.
    struct Case {
        const char *name;
        int d;
        int32_t yVel;
        uint8_t trackScroll;
        int step;
        uint8_t locked;
    };
    // The step limit is 6 for a slow target that is near and 16 for a fast or distant one. A
    // target within the limit is reached at once and locks the camera: 4 does so when slow, 10
    // only when fast. With trackScroll set, 32 pixels are taken off the distance first, so 40
    // gives 8 and 50 gives 18, cut to 16, and none of these cases locks.
    const Case cases[] = {
        {"slow-4-below-locks", 4, 0, 0, 4, 1},
        {"slow-20-below-steps-6", 20, 0, 0, 6, 0},
        {"slow-but-40-below-steps-16", 40, 0, 0, 16, 0},
        {"fast-10-below-locks", 10, 7 * PX, 0, 10, 1},
        {"fast-20-below-steps-16", 20, 7 * PX, 0, 16, 0},
        {"fast-upwards-counts-its-size", 20, -7 * PX, 0, 16, 0},
        {"slow-20-above-steps-6", -20, 0, 0, -6, 0},
        {"slow-4-above-locks", -4, 0, 0, -4, 1},
        {"slow-40-above-steps-16", -40, 0, 0, -16, 0},
        {"on-the-centre-locks", 0, 0, 0, 0, 1},
        {"tracking-dead-zone-32", 20, 0, 1, 0, 0},
        {"tracking-40-below-steps-8", 40, 0, 1, 8, 0},
        {"tracking-50-below-steps-16", 50, 0, 1, 16, 0},
        {"tracking-40-above-steps-8", -40, 0, 1, -8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cameraYPos = 500;
        // A lock left by the previous case would make the camera jump straight to the target and
        // hide the step limits.
        cameraLockedY = 0;
        At(1000, 500 + c.d);
        target.yVel = c.yVel;
        target.trackScroll = c.trackScroll;
        SetPlayerScreenPosition(&target);
        EXPECT_EQ(cameraYPos, 500 + c.step);
        EXPECT_EQ(cameraLockedY, c.locked);
        EXPECT_EQ(yScrollOffset, 500 + c.step - 104);
    }
}

TEST_F(Camera, LockedVerticalCameraFollowsExactlyUntilTracking) {
    // Four pixels is near enough for the first frame to reach the target and lock, which the jumps
    // below depend on.
    At(1000, 504);
    SetPlayerScreenPosition(&target);
    ASSERT_EQ(cameraLockedY, 1);
    // Jumps of up to 600 pixels, far over the 16-pixel limit, show that a locked camera ignores
    // both distance and speed.
    for (int y : {560, 700, 400, 1000}) {
        At(1000, y);
        target.yVel = 40 * PX;
        SetPlayerScreenPosition(&target);
        EXPECT_EQ(cameraYPos, y);
    }
    // The target is still at 1000 from the loop's last pass, so the adjustment gives 1000 - 30 =
    // 970.
    cameraAdjustY = -30;
    SetPlayerScreenPosition(&target);
    EXPECT_EQ(cameraYPos, 970);
    // A tracking frame releases the lock.
    target.trackScroll = 1;
    SetPlayerScreenPosition(&target);
    EXPECT_EQ(cameraLockedY, 0);
}

TEST_F(Camera, VerticalClampsAndScrollOffset) {
    struct Case {
        const char *name;
        int camera, top, bottom, lookY, shake;
        int cameraAfter, yScroll;
    };
    // The camera is kept in top + 104..bottom - 136, then the view's top edge, camera - 104 +
    // lookY, in top..bottom - 240. With top 250 the camera rises from 300 to 354, the look offset
    // asks for 354 - 104 - 100 = 150, and the view stops at 250. With bottom 1200 it asks for 1096
    // and gets 960.
    const Case cases[] = {
        {"at-top-plus-103-moves-to-104", 103, 0, 2000, 0, 0, 104, 0},
        {"below-top-plus-103-stays", 105, 0, 2000, 0, 0, 105, 1},
        {"at-bottom-minus-135-moves-to-136", 1865, 0, 2000, 0, 0, 1864, 1760},
        {"look-offset-moves-the-view", 500, 0, 2000, 30, 0, 500, 426},
        {"view-kept-inside-the-top", 300, 250, 2000, -100, 0, 354, 250},
        {"view-kept-inside-the-bottom", 1000, 0, 1200, 200, 0, 1000, 960},
        {"shake-added-after-the-clamp", 300, 250, 2000, -100, 3, 354, 253},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cameraYPos = c.camera;
        // Locked and level with its target, the camera has no following step to make, so any
        // change in its position comes from the clamps.
        cameraLockedY = 1;
        curYBoundary1 = newYBoundary1 = c.top;
        curYBoundary2 = newYBoundary2 = c.bottom;
        yScrollOffset = c.camera - 104;
        At(1000, c.camera);
        target.lookPosY = c.lookY;
        screenShakeY = c.shake;
        SetPlayerScreenPosition(&target);
        EXPECT_EQ(cameraYPos, c.cameraAfter);
        EXPECT_EQ(yScrollOffset, c.yScroll);
    }
}

TEST_F(Camera, ShakeFlipsAndDecays) {
    screenShakeX = 4;
    screenShakeY = -2;
    std::vector<int> seenX, seenY;
    // The target stays on the centre, so what is left after taking off 800 and 396 is the shake
    // alone. A positive shake only changes sign after a frame, while a negative one also loses a
    // pixel: 4, -4, 3, and likewise -2, 1, -1, 0.
    for (int frame = 0; frame < 10; ++frame) {
        SetPlayerScreenPosition(&target);
        seenX.push_back(xScrollOffset - 800);
        seenY.push_back(yScrollOffset - 396);
    }
    EXPECT_EQ(seenX, (std::vector<int>{4, -4, 3, -3, 2, -2, 1, -1, 0, 0}));
    EXPECT_EQ(seenY, (std::vector<int>{-2, 1, -1, 0, 0, 0, 0, 0, 0, 0}));

    // A disabled camera decays the shake without applying it.
    screenShakeX = 4;
    SetPlayerLockedScreenPosition(&target);
    EXPECT_EQ(xScrollOffset, 800);
    EXPECT_EQ(screenShakeX, -4);
}

TEST_F(Camera, BoundariesEaseTowardsTheirTargets) {
    // `current` and `next` point at the engine's globals, so one loop can drive all four
    // boundaries. The velocities matter because a creeping boundary can pick up the target's
    // speed.
    struct Case {
        const char *name;
        int32_t *current;
        int32_t *next;
        int from, to;
        int32_t xVel, yVel;
        int xScroll, yScroll;
        int expected;
        int style; // 0 normal, 4 horizontally locked, -1 disabled
    };
    // At scroll 800, 396 the view covers 800..1200 by 396..636; at y scroll 200 it ends at 440. A
    // widening boundary jumps if it is already off screen, but at the view's edge it creeps by 1
    // pixel plus the target's speed towards that side: 800 with 3 pixels leftward gives 796. A
    // creep ends at the target value, so 800 - 6 stops at 798. The disabled style leaves the speed
    // out, giving 441 instead of 445.
    const Case cases[] = {
        {"left-target-right-of-the-view-stops-at-the-view", &curXBoundary1, &newXBoundary1, 0, 1200, 0, 0,
         800, 396, 800, 0},
        {"left-target-inside-the-view-is-taken", &curXBoundary1, &newXBoundary1, 0, 600, 0, 0, 800, 396, 600,
         0},
        {"left-widening-off-screen-jumps", &curXBoundary1, &newXBoundary1, 500, 100, 0, 0, 800, 396, 100, 0},
        {"left-widening-at-the-view-creeps", &curXBoundary1, &newXBoundary1, 800, 100, 0, 0, 800, 396, 799,
         0},
        {"left-creep-speeds-up-with-leftward-motion", &curXBoundary1, &newXBoundary1, 800, 100, -3 * PX, 0,
         800, 396, 796, 0},
        {"left-creep-stops-at-the-target", &curXBoundary1, &newXBoundary1, 800, 798, -5 * PX, 0, 800, 396,
         798, 0},
        {"right-narrowing-stops-at-the-view", &curXBoundary2, &newXBoundary2, 4000, 1000, 0, 0, 800, 396,
         1200, 0},
        {"right-widening-at-the-view-creeps", &curXBoundary2, &newXBoundary2, 1200, 3000, 0, 0, 800, 396,
         1201, 0},
        {"right-creep-speeds-up-with-rightward-motion", &curXBoundary2, &newXBoundary2, 1200, 3000, 5 * PX, 0,
         800, 396, 1206, 0},
        {"right-widening-off-screen-jumps", &curXBoundary2, &newXBoundary2, 1500, 3000, 0, 0, 800, 396, 3000,
         0},
        {"top-target-below-the-view-stops-at-the-view", &curYBoundary1, &newYBoundary1, 0, 600, 0, 0, 800,
         396, 396, 0},
        {"top-widening-off-screen-jumps", &curYBoundary1, &newYBoundary1, 300, 0, 0, 0, 800, 396, 0, 0},
        {"top-widening-at-the-view-creeps", &curYBoundary1, &newYBoundary1, 396, 0, 0, 0, 800, 396, 395, 0},
        {"bottom-narrowing-into-the-view-stops-at-the-view", &curYBoundary2, &newYBoundary2, 2000, 400, 0, 0,
         800, 200, 440, 0},
        {"bottom-narrowing-below-the-view-creeps", &curYBoundary2, &newYBoundary2, 2000, 600, 0, 0, 800, 200,
         1999, 0},
        {"bottom-widening-at-the-view-creeps", &curYBoundary2, &newYBoundary2, 440, 2000, 0, 4 * PX, 800, 200,
         445, 0},
        {"bottom-widening-without-speed-when-disabled", &curYBoundary2, &newYBoundary2, 440, 2000, 0, 4 * PX,
         800, 200, 441, -1},
        {"bottom-widening-off-screen-jumps", &curYBoundary2, &newYBoundary2, 500, 2000, 0, 0, 800, 200, 2000,
         0},
        {"hlocked-right-narrowing-into-the-view-stops-at-the-view", &curXBoundary2, &newXBoundary2, 3000,
         1000, 0, 0, 800, 396, 1200, 4},
        {"hlocked-right-narrowing-outside-the-view-creeps", &curXBoundary2, &newXBoundary2, 3000, 1300,
         -2 * PX, 0, 800, 396, 2997, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the writes through the pointers, as it resets all the boundaries,
        // including the one the previous case changed.
        SetUp();
        *c.current = c.from;
        *c.next = c.to;
        xScrollOffset = c.xScroll;
        yScrollOffset = c.yScroll;
        target.xVel = c.xVel;
        target.yVel = c.yVel;
        // Keeps target and camera on the centre of the view, so the view does not move by
        // following while the boundary eases.
        At(1000, c.yScroll + 104);
        cameraYPos = c.yScroll + 104;
        if (c.style == 4)
            SetPlayerHLockedScreenPosition(&target);
        else if (c.style == -1)
            SetPlayerLockedScreenPosition(&target);
        else
            SetPlayerScreenPosition(&target);
        EXPECT_EQ(*c.current, c.expected);
        // Easing may change only the current boundary; the requested one stays.
        EXPECT_EQ(*c.next, c.to);
    }
}

TEST_F(Camera, LookAheadStyleLeadsTheTarget) {
    // Facing right at speed: the look offset runs to -64 in steps of 2 and the view moves ahead.
    cameraStyle = 1;
    // Six pixels a frame, just over the limit 0x5F5C2 used in the cases below.
    target.speed = 0x60000;
    At(1000, 500);
    // The offset needs 32 frames to reach -64; the 8 further frames check that it stays there and
    // let the camera settle.
    for (int frame = 1; frame <= 40; ++frame) {
        SetPlayerScreenPositionVaneStyle(&target);
        if (frame <= 32) {
            EXPECT_EQ(target.lookPosX, -2 * frame);
        }
    }
    EXPECT_EQ(target.lookPosX, -64);
    EXPECT_EQ(cameraShift, 1);
    // A negative look offset moves the aim to the right, to 1000 + 64, and the camera stops 8
    // pixels short of it because of the dead zone.
    EXPECT_EQ(cameraXPos, 1000 + 64 - 8);
    EXPECT_EQ(xScrollOffset, cameraXPos - 200);

    // In the air the shift carries on; slowing down on the ground brings the offset back.
    target.gravity = 1;
    // Standing still would end the shift on the ground, but in the air the old shift of 1 stays
    // and takes the offset from -40 to -42.
    target.speed = 0;
    target.lookPosX = -40;
    SetPlayerScreenPositionVaneStyle(&target);
    EXPECT_EQ(target.lookPosX, -42);
    target.gravity = 0;
    SetPlayerScreenPositionVaneStyle(&target);
    EXPECT_EQ(target.lookPosX, -40);
    EXPECT_EQ(cameraShift, 0);

    // Shift 1 runs the offset towards -64, 2 towards 64 and 0 back to 0, by 2 a frame; direction 1
    // is facing left.
    struct Case {
        const char *name;
        uint8_t style, direction, gravity, shift;
        int32_t speed;
        int look, lookAfter;
        uint8_t shiftAfter;
    };
    // On the ground the shift is chosen anew: style 1 needs a speed above the limit, while styles
    // 2 and 3 also shift at speed 0 in the cases here. In the air it is kept, and the value 3
    // moves nothing. Returning from 1 ends at 0 and does not overshoot to -1.
    const Case cases[] = {
        {"style-2-shifts-when-slow", 2, 0, 0, 0, 0, 0, -2, 1},
        {"facing-left-fast-shifts-the-other-way", 1, 1, 0, 0, -0x60000, 10, 12, 2},
        {"style-3-facing-left-shifts-when-slow", 3, 1, 0, 0, 0, 64, 64, 2},
        {"facing-left-slow-returns-towards-0", 1, 1, 0, 2, 0, -6, -4, 0},
        {"speed-at-the-limit-is-not-fast", 1, 0, 0, 0, 0x5F5C2, 4, 2, 0},
        {"airborne-unknown-shift-leaves-the-offset", 1, 0, 1, 3, 0, 7, 7, 3},
        {"airborne-centring-returns-towards-0", 1, 0, 1, 0, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cameraStyle = c.style;
        cameraShift = c.shift;
        target.direction = c.direction;
        target.gravity = c.gravity;
        target.speed = c.speed;
        target.lookPosX = c.look;
        SetPlayerScreenPositionVaneStyle(&target);
        EXPECT_EQ(target.lookPosX, c.lookAfter);
        EXPECT_EQ(cameraShift, c.shiftAfter);
    }

    // The view stays inside the horizontal boundaries.
    cameraStyle = 1;
    target.direction = 0;
    target.gravity = 0;
    target.speed = 0x60000;
    target.lookPosX = -64;
    curXBoundary2 = newXBoundary2 = 1100;
    cameraXPos = 1000;
    // The view is 400 pixels wide and must end at 1100, so its left edge stops at 700 although the
    // aim lies further right.
    SetPlayerScreenPositionVaneStyle(&target);
    EXPECT_EQ(xScrollOffset, 700);
}

TEST_F(Camera, HorizontallyLockedStyleKeepsItsX) {
    cameraXPos = 1000;
    At(1500, 520);
    // The target is 500 pixels away, yet x changes only by the shake: 1000 - 200 + 2 = 802.
    // Vertically the usual rule still holds, and a slow target 20 pixels below moves the camera by
    // 6.
    screenShakeX = 2;
    SetPlayerHLockedScreenPosition(&target);
    EXPECT_EQ(cameraXPos, 1000);
    EXPECT_EQ(xScrollOffset, 802);
    EXPECT_EQ(cameraYPos, 506);
}

} // namespace
