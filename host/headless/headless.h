// `pelta1 --headless`: the engine in an offscreen GL context, driven by an input replay, with PNG
// screenshots and the mixed audio as outputs.
#pragma once

#include "host/common/host_session.h"

// Returns the process exit status.
int RunHeadless(HostOptions options);
