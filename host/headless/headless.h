// `pelta1 --headless`: the engine in an offscreen GL context, driven by an input replay, with PNG
// screenshots and the mixed audio as outputs.
#pragma once

#include "host/common/game_build.h"
#include "host/common/host_session.h"

// Returns the process exit status. With `watched` (pelta1 --headless --watch), the sources are looked
// at between every two frames; a change rebuilds the game there and then, and a good build is reloaded
// before the next frame, so a run stays a replay of its input and its edits.
int RunHeadless(HostOptions options, GameBuilder *watched);
