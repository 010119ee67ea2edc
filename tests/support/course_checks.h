// Checks on a player's run over the test course (stage_fixture.h), shared by the scenario tests that
// drive the player from native code and from compiled scripts. A trace is a vector of any frame record
// with the fields x, y (whole pixels), angle, mode and gravity.
#pragma once

#include "tests/support/stage_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace stagefix::course {

// Collapses a run of frames into the sequence of collision modes it went through.
template <typename Frame> std::vector<int> Modes(const std::vector<Frame> &trace, size_t from, size_t to) {
    std::vector<int> modes;
    for (size_t i = from; i < to; ++i) {
        if (modes.empty() || modes.back() != trace[i].mode) modes.push_back(trace[i].mode);
    }
    return modes;
}

inline int AngleGap(int a, int b) {
    int d = (a - b) & 255;
    return d > 128 ? 256 - d : d;
}

// On the loop's walls and ceiling the player's centre stays 20 pixels in from the circle and its angle
// is that of the circle at its position.
template <typename Frame> void ExpectOnTheLoop(const std::vector<Frame> &trace, size_t from, size_t to) {
    int checked = 0;
    for (size_t i = from; i < to; ++i) {
        const Frame &f = trace[i];
        if (f.gravity != 0 || f.mode == CMODE_FLOOR) continue;
        SCOPED_TRACE(i);
        double dx = f.x - LOOP_X, dy = f.y - LOOP_Y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), LOOP_R - 20, 3.0);
        int expected = (Angle256(std::atan2(dy, dx)) - 64) & 255;
        EXPECT_LE(AngleGap(f.angle, expected), 12) << "angle " << f.angle << " expected " << expected;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

} // namespace stagefix::course
