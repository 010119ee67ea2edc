// Input: the host's touch slots, packing into the frame state in frame pixels and view units, new key
// presses, and the plain and matrix rectangle tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/input/input.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"

namespace {

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        touchData = InputState();
        gKeyDown = InputState();
        gKeyPress = InputState();
        inputPress = InputState();
        // an 854 x 480 surface with a 424-pixel frame
        touchWidth = 854;
        touchHeight = 480;
        touchWidthF = 854.0f;
        touchHeightF = 480.0f;
        SCREEN_XSIZE = 424;
        SCREEN_XSIZE_F = 427.0f;
        SCREEN_XCENTER_F = 213.5f;
        SCREEN_YSIZE_F = 240.0f;
        SCREEN_YCENTER_F = 120.0f;
    }
    static std::vector<int> DownSlots() {
        std::vector<int> slots;
        for (int s = 0; s < HOST_TOUCH_COUNT; ++s)
            if (touchData.touchDown[s]) slots.push_back(touchData.touchID[s]);
        return slots;
    }
};

TEST_F(Input, HostTouchSlots) {
    // ids listed per slot 0-3 in slot order, for the slots that are down
    AddTouch(1, 1, 10);
    AddTouch(2, 2, 11);
    AddTouch(3, 3, 12);
    AddTouch(4, 4, 13);
    AddTouch(5, 5, 14);
    EXPECT_EQ(DownSlots(), (std::vector<int>{10, 11, 12, 13})) << "a fifth touch is ignored";

    RemoveTouch(11);
    AddTouch(6, 7, 15);
    EXPECT_EQ(DownSlots(), (std::vector<int>{10, 15, 12, 13})) << "a lifted finger frees its slot";
    EXPECT_EQ(touchData.touchX[1], 6);
    EXPECT_EQ(touchData.touchY[1], 7);

    SetTouch(100.9f, 200.2f, 12);
    EXPECT_EQ(touchData.touchX[2], 100) << "positions are truncated";
    EXPECT_EQ(touchData.touchY[2], 200);
    SetTouch(9, 9, 99);
    EXPECT_EQ(DownSlots(), (std::vector<int>{10, 15, 12, 13})) << "an unknown id moves nothing";

    // two slots with the same id: SetTouch moves the first down one, RemoveTouch lifts both
    ClearTouchData();
    EXPECT_TRUE(DownSlots().empty());
    AddTouch(1, 1, 7);
    AddTouch(2, 2, 7);
    SetTouch(50, 60, 7);
    EXPECT_EQ(touchData.touchX[0], 50);
    EXPECT_EQ(touchData.touchX[1], 2);
    RemoveTouch(7);
    EXPECT_TRUE(DownSlots().empty());

    // hostile coordinates stay inside 32-bit arithmetic when mapped to the frame
    AddTouch(std::numeric_limits<float>::quiet_NaN(), 1e30f, 3);
    CheckKeyDown(&gKeyDown);
    ASSERT_EQ(gKeyDown.touches, 1);
    EXPECT_EQ(gKeyDown.touchX[0], 0);
    EXPECT_GT(gKeyDown.touchY[0], 240);
    EXPECT_TRUE(std::isfinite(gKeyDown.touchXF[0]));
}

TEST_F(Input, KeyDownPacksTouchesIntoFramePixelsAndViewUnits) {
    struct Case {
        const char *name;
        float x, y;
        int32_t frameX, frameY;
        float viewX, viewY;
    };
    const Case cases[] = {
        {"centre-of-854x480", 427, 240, 212, 120, 0.0f, 0.0f},
        {"top-left", 0, 0, 0, 0, -213.5f, 120.0f},
        {"bottom-right-edge", 854, 480, 424, 240, 213.5f, -120.0f},
        {"frame-pixels-truncate", 853, 479, 423, 239, 213.0f, -119.5f},
    };
    for (const Case &c : cases) {
        touchData = InputState();
        AddTouch(c.x, c.y, 1);
        CheckKeyDown(&gKeyDown);
        ASSERT_EQ(gKeyDown.touches, 1) << c.name;
        EXPECT_EQ(gKeyDown.touchX[0], c.frameX) << c.name;
        EXPECT_EQ(gKeyDown.touchY[0], c.frameY) << c.name;
        EXPECT_FLOAT_EQ(gKeyDown.touchXF[0], c.viewX) << c.name;
        EXPECT_FLOAT_EQ(gKeyDown.touchYF[0], c.viewY) << c.name;
    }

    // slots 0 and 2 down, 1 up: packed into entries 0 and 1; keys copied; stale entries kept
    touchData = InputState();
    gKeyDown.touchX[2] = 777;
    AddTouch(0, 0, 1);
    AddTouch(427, 240, 2);
    AddTouch(854, 480, 3);
    RemoveTouch(2);
    SetKeyData(KEY_A, 1);
    CheckKeyDown(&gKeyDown);
    ASSERT_EQ(gKeyDown.touches, 2);
    EXPECT_EQ(gKeyDown.touchX[0], 0);
    EXPECT_EQ(gKeyDown.touchX[1], 424);
    EXPECT_EQ(gKeyDown.touchX[2], 777);
    EXPECT_EQ(gKeyDown.keys[KEY_A], 1);

    // the menu variant fills positions only
    InputState menu = {};
    menu.touchXF[0] = 5.0f;
    MenuKeyDown(&menu);
    EXPECT_EQ(menu.touches, 2);
    EXPECT_EQ(menu.touchX[1], 424);
    EXPECT_EQ(menu.touchXF[0], 5.0f);
    EXPECT_EQ(menu.keys[KEY_A], 0);
}

TEST_F(Input, KeyPressIsSetOnlyInTheFirstFrameAKeyIsDown) {
    // per frame: state of KEY_C set by the host, expected press
    struct Step {
        int value;
        int press;
    };
    const Step steps[] = {{0, 0}, {1, 1}, {1, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 0}, {1, 1}};
    int frame = 0;
    for (const Step &step : steps) {
        SetKeyData(KEY_C, step.value);
        CheckKeyPress(&gKeyPress);
        EXPECT_EQ(gKeyPress.keys[KEY_C], step.press) << "frame " << frame;
        EXPECT_EQ(gKeyPress.keys[KEY_B], 0) << "frame " << frame;
        ++frame;
    }

    SetKeyData(8, 1);
    SetKeyData(-1, 1);
    for (int k = 0; k < KEY_COUNT; ++k) EXPECT_EQ(touchData.keys[k], k == KEY_C ? 1 : 0) << "key " << k;
    SetKeyData(KEY_UP, 0x101);
    EXPECT_EQ(touchData.keys[KEY_UP], 1) << "the low byte is stored";
}

TEST_F(Input, TouchRectanglesFindTheLastTouchStrictlyInside) {
    InputState state = {};
    state.touches = 3;
    const float points[3][2] = {{10, 10}, {-50, 0}, {12, 8}};
    for (int i = 0; i < 3; ++i) {
        state.touchXF[i] = points[i][0];
        state.touchYF[i] = points[i][1];
    }
    struct Case {
        const char *name;
        float x, y, halfWidth, halfHeight;
        int32_t expected;
    };
    const Case cases[] = {
        {"two-inside-gives-the-highest-index", 10, 10, 5, 5, 2},
        {"only-the-first", 9, 11, 2, 2, 0},
        {"exactly-on-the-left-edge-is-outside", -45, 0, 5, 5, -1},
        {"exactly-on-the-top-edge-is-outside", -50, -5, 1, 5, -1},
        {"none", 100, 100, 5, 5, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckTouchRect(&state, c.x, c.y, c.halfWidth, c.halfHeight), c.expected) << c.name;

    // a scale by 2 with a shift, and z at 240 through the third row
    float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0.5f, 0.25f, 1, 0, 1, -1, 0, 1};
    // touch 1 (-50, 0) -> (-100 + 120 + 1, 0 + 60 - 1) = (21, 59)
    EXPECT_EQ(CheckTouchRectMatrix(&state, m, 21, 59, 0.5f, 0.5f), 1);
    // touch 0 (10, 10) -> (141, 79); touch 2 (12, 8) -> (145, 75)
    EXPECT_EQ(CheckTouchRectMatrix(&state, m, 143, 77, 3, 3), 2);
    EXPECT_EQ(CheckTouchRectMatrix(&state, m, 141, 79, 1, 1), 0);
    EXPECT_EQ(CheckTouchRectMatrix(&state, m, 10, 10, 5, 5), -1);

    state.touches = 1000; // a count past the record reads only its eight entries
    EXPECT_EQ(CheckTouchRect(&state, 0, 0, 1, 1), 7);
}

} // namespace
