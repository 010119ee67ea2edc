// `pelta1`: the game in an SDL2 window with an OpenGL ES 1.1 context.
#pragma once

#include <string>
#include <vector>

#include "host/common/game_build.h"
#include "host/common/host_session.h"

// Returns the process exit status. With `watched` (pelta1 --watch), the game's sources are watched while
// it plays: a saved change is rebuilt beside the game and reloaded between two frames, and a failed
// build is shown over the game (buildErrors: the problems of a first build that already failed).
int RunWindow(HostOptions options, GameBuilder *watched, std::vector<std::string> buildErrors);

// A problem that stops the game before it starts: on stderr, and for a window run started from the
// desktop (no terminal to read stderr in) also in a message box, unless --no-dialogs.
void ReportStartupProblem(const HostOptions &options, const std::string &text);
