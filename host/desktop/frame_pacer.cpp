// Fixed-step accumulator against the clock, with a catch-up limit and vsync snapping.
#include "host/desktop/frame_pacer.h"

namespace {

// Longer steps are stalls (a dragged window, a debugger); they only matter up to the catch-up limit.
constexpr int64_t MAX_STEP_NS = 1000000000;

} // namespace

int PacerStep(FramePacer *pacer, int64_t elapsedNs) {
    if (elapsedNs < 0) elapsedNs = 0;
    if (elapsedNs > MAX_STEP_NS) elapsedNs = MAX_STEP_NS;
    int64_t units = elapsedNs * 60;
    // Presenting with vsync on a 60 Hz display gives steps that jitter around whole frames; taking them
    // as exactly whole frames keeps one engine frame per refresh instead of an occasional 0 or 2.
    if (pacer->snapNs > 0) {
        int64_t frames = (units + FRAME_UNITS / 2) / FRAME_UNITS;
        int64_t difference = units - frames * FRAME_UNITS;
        if (frames > 0 && difference <= pacer->snapNs * 60 && difference >= -pacer->snapNs * 60)
            units = frames * FRAME_UNITS;
    }
    pacer->owed += units;
    int64_t due = pacer->owed / FRAME_UNITS;
    if (due > pacer->maxFramesPerStep) {
        due = pacer->maxFramesPerStep;
        pacer->owed %= FRAME_UNITS; // the backlog past the limit is dropped
    } else {
        pacer->owed -= due * FRAME_UNITS;
    }
    return int(due);
}

int64_t PacerTimeToNextFrame(const FramePacer &pacer) {
    int64_t left = FRAME_UNITS - pacer.owed;
    if (left <= 0) return 0;
    return (left + 59) / 60;
}

void PacerReset(FramePacer *pacer) {
    pacer->owed = 0;
}
