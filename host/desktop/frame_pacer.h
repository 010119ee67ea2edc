// Frame pacing: the engine advances exactly one frame per 1/60 s of the clock, whatever the display's
// refresh rate. Time is kept in units of 1/60 ns, so a frame is exactly 10^9 units and nothing drifts
// on 120 or 144 Hz displays. Pure arithmetic: the window passes in the clock's steps.
#pragma once

#include <stdint.h>

constexpr int64_t FRAME_UNITS = 1000000000; // one frame in units of 1/60 ns
constexpr int FAST_FORWARD_FRAMES = 4;      // engine frames per due frame while fast-forwarding

struct FramePacer {
    int64_t owed = 0;         // clock time not yet turned into frames, in 1/60 ns
    int maxFramesPerStep = 4; // catch-up limit: a longer stall is dropped, not replayed at speed
    int64_t snapNs = 0;       // with vsync: a step this close to whole frames counts as exactly those
};

// Adds elapsed clock time and returns the frames due now, 0 to maxFramesPerStep.
int PacerStep(FramePacer *pacer, int64_t elapsedNs);

// Nanoseconds from now until the next frame is due, rounded up.
int64_t PacerTimeToNextFrame(const FramePacer &pacer);

// Forgets owed time, as after a pause: the next frame is due one period from now.
void PacerReset(FramePacer *pacer);

// Engine frames to run for the frames due.
inline int FramesToRun(int dueFrames, bool fastForward) {
    return fastForward ? dueFrames * FAST_FORWARD_FRAMES : dueFrames;
}
