// `pelta1`: the game in an SDL2 window with an OpenGL ES 1.1 context.
#pragma once

#include "host/common/host_session.h"

// Returns the process exit status.
int RunWindow(HostOptions options);
