// Shared by the fuzz targets that draw through the render device: the stand-in GL (this header is
// included by one source file per target), a device set up once for an 854 x 480 surface, and a
// frame of queued states submitted to it.
#pragma once

#include "engine/core/core.h"
#include "engine/math/maths.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "tests/support/fake_gl.h"

namespace fuzzdev {

inline bool SetUpDeviceOnce() {
    CalculateTrigAngles();
    GenerateBlendLookupTable();
    SetScreenDimensions(854, 480);
    InitRenderDevice();
    return true;
}

// Submits what was queued and starts a new frame.
inline void SubmitFrame() {
    RenderScene();
    ResetRenderStates();
}

} // namespace fuzzdev
