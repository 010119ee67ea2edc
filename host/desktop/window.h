// `pelta1`: the game in an SDL2 window with an OpenGL ES 1.1 context.
#pragma once

#include <string>

#include "host/common/host_session.h"

// Returns the process exit status.
int RunWindow(HostOptions options);

// A problem that stops the game before it starts: on stderr, and for a window run started from the
// desktop (no terminal to read stderr in) also in a message box, unless --no-dialogs.
void ReportStartupProblem(const HostOptions &options, const std::string &text);
