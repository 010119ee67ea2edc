// Where the game sits in the window (integer and smooth scaling, window points to surface pixels) and
// the frame pacing arithmetic (one engine frame per 1/60 s of the clock on any display).
#include <gtest/gtest.h>

#include <cstdint>

#include "host/desktop/display_layout.h"
#include "host/desktop/frame_pacer.h"

namespace {

// 1/60 s is 16666666.67 ns, so the constant is a third of a nanosecond too long: 60 of these make
// 1000000020 ns.
constexpr int64_t FRAME_NS = 16666667; // 1/60 s, rounded

TEST(HostDisplay, GameRectangleForEachWindowShape) {
    // An expected scale of 0 marks a layout that is fitted to the window instead of drawn at a
    // whole multiple.
    struct Case {
        const char *name;
        int width, height;
        Scaling scaling;
        GameLayout expected; // surface w, h, x, y, scale
    };
    // At 1024 x 768, 768 / 240 gives scale 3, 1024 / 3 leaves 341 game pixels, rounded down to
    // 336, so the surface is 1008 x 720 with the spare 16 and 48 pixels halved into x 8 and y 24.
    // Width can lower the scale too: 400 x 1000 has height for 4x, but even 2x would leave only
    // 200 game pixels across, so 1x is expected.
    const Case cases[] = {
        {"widescreen-window-2x", 1000, 600, Scaling::Integer, {848, 480, 76, 60, 2}},
        {"full-hd-4x-with-bars", 1920, 1080, Scaling::Integer, {1696, 960, 112, 60, 4}},
        {"16-10-fills-at-5x", 1920, 1200, Scaling::Integer, {1920, 1200, 0, 0, 5}},
        {"4-3-gets-a-narrower-frame", 1024, 768, Scaling::Integer, {1008, 720, 8, 24, 3}},
        {"window-made-for-4x-gets-the-widest-frame", 1696, 960, Scaling::Integer, {1696, 960, 0, 0, 4}},
        {"4k-9x", 3840, 2160, Scaling::Integer, {3816, 2160, 12, 0, 9}},
        {"narrower-frame-rounded-down-to-16", 1660, 960, Scaling::Integer, {1600, 960, 30, 0, 4}},
        {"square-window", 700, 700, Scaling::Integer, {672, 480, 14, 110, 2}},
        {"tall-narrow-window-drops-to-1x", 400, 1000, Scaling::Integer, {400, 240, 0, 380, 1}},
        {"smaller-than-one-frame-falls-back-to-fit", 300, 200, Scaling::Integer, {300, 200, 0, 0, 0}},
        {"smooth-16-9-keeps-the-widest-frame-shape", 1920, 1080, Scaling::Smooth, {1908, 1080, 6, 0, 0}},
        {"smooth-4-3-fills", 1024, 768, Scaling::Smooth, {1024, 768, 0, 0, 0}},
        {"smooth-square-gets-4-3", 800, 800, Scaling::Smooth, {800, 600, 0, 100, 0}},
    };
    for (const Case &c : cases) {
        GameLayout layout = LayoutGame(c.width, c.height, c.scaling);
        EXPECT_EQ(layout.surfaceWidth, c.expected.surfaceWidth) << c.name;
        EXPECT_EQ(layout.surfaceHeight, c.expected.surfaceHeight) << c.name;
        EXPECT_EQ(layout.x, c.expected.x) << c.name;
        EXPECT_EQ(layout.y, c.expected.y) << c.name;
        EXPECT_EQ(layout.scale, c.expected.scale) << c.name;
        // Fitted layouts have scale 0 and must skip this block, which divides by the scale.
        if (layout.scale) {
            // whole pixels: the frame width the engine derives from this surface's shape is exactly
            // the surface width over the scale, so every game pixel is scale x scale screen pixels
            EXPECT_EQ(layout.surfaceHeight, 240 * layout.scale) << c.name;
            EXPECT_EQ(layout.surfaceWidth % layout.scale, 0) << c.name;
            float wide = float(layout.surfaceWidth) / float(layout.surfaceHeight) * 240.0f;
            // Adding 8 before masking rounds to the nearest multiple of 16, so a float result just
            // under 336 still gives 336. 424 needs its own branch because it is no such multiple:
            // the mask would turn it into 432.
            int engineWidth = wide >= 424.0f ? 424 : (int(wide) + 8) & ~15;
            EXPECT_EQ(engineWidth, layout.surfaceWidth / layout.scale) << c.name;
        }
        // layout.y counts down from the top of the window, while this value counts up from the
        // bottom.
        EXPECT_EQ(ViewportBottom(layout, c.height), c.height - layout.y - layout.surfaceHeight) << c.name;
    }
}

TEST(HostDisplay, PointsInTheBarsAreNoTouchButSlidingFingersStayOnTheEdge) {
    GameLayout layout = LayoutGame(1000, 600, Scaling::Integer); // 848 x 480 at (76, 60)
    struct Case {
        float x, y;
        bool inside;
        float surfaceX, surfaceY;
    };
    // The right and bottom edges are exclusive: 923.5 - 76 = 847.5 is inside, but 924 gives 848,
    // the surface width, and is outside. Outside points are clamped per axis to the range 0 to 847
    // and 0 to 479, so (924, 300) keeps its y of 240.
    const Case cases[] = {
        {500, 300, true, 424, 240},    {76, 60, true, 0, 0},        {923.5f, 539.5f, true, 847.5f, 479.5f},
        {75, 60, false, 0, 0},         {924, 300, false, 847, 240}, {500, 10, false, 424, 0},
        {2000, 2000, false, 847, 479},
    };
    for (const Case &c : cases) {
        // No case expects -1, so an output left unwritten fails, also when the point is outside.
        float x = -1, y = -1;
        EXPECT_EQ(DrawableToSurface(layout, c.x, c.y, &x, &y), c.inside) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(x, c.surfaceX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(y, c.surfaceY) << c.x << "," << c.y;
    }
}

TEST(HostDisplay, WindowScaleFitsTheDesktop) {
    EXPECT_EQ(AutoWindowScale(1920, 1050), 4);
    EXPECT_EQ(AutoWindowScale(1280, 720), 2); // 3 would leave no room for the title bar
    EXPECT_EQ(AutoWindowScale(3840, 2100), 8);
    // A desktop smaller than one 240-line frame still gets scale 1, never 0.
    EXPECT_EQ(AutoWindowScale(300, 200), 1);
}

TEST(HostPacing, HighRefreshDisplaysRunExactlyTheClocksFrames) {
    struct Case {
        const char *name;
        int64_t stepNs;
    };
    // Each step is shorter than a frame even with jitter added, which is why no step may owe two
    // frames.
    const Case cases[] = {{"144-hz", 6944444}, {"120-hz", 8333333}, {"75-hz", 13333333}, {"240-hz", 4166667}};
    for (const Case &c : cases) {
        FramePacer pacer;
        int64_t elapsed = 0, frames = 0;
        for (int step = 0; step < 20000; ++step) {
            // a little jitter that averages out, as real presentation has
            int64_t jitter = (step % 3 == 0) ? 300000 : (step % 3 == 1 ? -300000 : 0);
            int64_t ns = c.stepNs + jitter;
            elapsed += ns;
            int due = PacerStep(&pacer, ns);
            EXPECT_LE(due, 1) << c.name << " step " << step;
            frames += due;
        }
        // At 120 Hz, 20000 steps last 166.66666 s, or 9999.9996 frames, so 9999 are expected: an
        // unfinished frame does not count. Multiplying before dividing keeps the fraction until
        // the end.
        EXPECT_EQ(frames, elapsed * 60 / 1000000000) << c.name << ": frames follow the clock, no drift";
    }
}

TEST(HostPacing, VsyncAtSixtyHertzGivesOneFramePerRefreshDespiteJitter) {
    // The largest deviation, 700000 ns, stays below the 1000000 ns snap window used below.
    const int64_t jitter[] = {-500000, 400000, -200000, 600000, -700000, 100000, 300000, -400000};
    for (bool snap : {true, false}) {
        FramePacer pacer;
        pacer.snapNs = snap ? 1000000 : 0;
        int notOne = 0;
        // Unsnapped, the first step is 16166667 ns, short of a frame, so it already yields 0.
        for (int step = 0; step < 600; ++step) notOne += PacerStep(&pacer, FRAME_NS + jitter[step % 8]) != 1;
        if (snap)
            EXPECT_EQ(notOne, 0) << "every refresh shows a new frame";
        else
            EXPECT_GT(notOne, 0) << "without snapping, jitter alone skips and doubles frames";
    }
    // snapping does not turn a missed refresh into one frame
    FramePacer pacer;
    pacer.snapNs = 1000000;
    // 300000 ns over two frames is within the snap window of two, not of one, so both frames must
    // still run.
    EXPECT_EQ(PacerStep(&pacer, 2 * FRAME_NS + 300000), 2);
    EXPECT_EQ(PacerStep(&pacer, FRAME_NS / 2), 0) << "half a refresh at 120 Hz is not snapped";
}

TEST(HostPacing, StallsAreCutAtTheCatchUpLimitAndPausesForgetOwedTime) {
    FramePacer pacer;
    // The time beyond the limit is dropped, not carried over; otherwise the next step would owe
    // more than one frame.
    EXPECT_EQ(PacerStep(&pacer, 5000000000), 4) << "a five-second stall runs four frames, not 300";
    EXPECT_EQ(PacerStep(&pacer, FRAME_NS), 1) << "and then continues at the normal pace";
    EXPECT_EQ(PacerStep(&pacer, -1000), 0) << "a clock that steps back adds nothing";

    PacerReset(&pacer);
    EXPECT_EQ(PacerTimeToNextFrame(pacer), FRAME_NS);
    EXPECT_EQ(PacerStep(&pacer, 10000000), 0);
    EXPECT_EQ(PacerTimeToNextFrame(pacer), FRAME_NS - 10000000);
    // 10000000 + 6666667 ns is exactly FRAME_NS, so a frame must be due when the owed time equals
    // the frame length, not only when it exceeds it.
    EXPECT_EQ(PacerStep(&pacer, PacerTimeToNextFrame(pacer)), 1)
        << "sleeping the time left makes a frame due";

    // The flag multiplies the due frames by four, and the result may pass the catch-up limit of
    // four, as 3 becoming 12 shows.
    EXPECT_EQ(FramesToRun(1, true), 4);
    EXPECT_EQ(FramesToRun(3, true), 12);
    EXPECT_EQ(FramesToRun(3, false), 3);
}

} // namespace
