// `quill strings`, callable in-process (the subcommand registry calls it; so can tests).
#pragma once

namespace quill::strings {

// argv[0] is "strings", argv[1] the action (list, credits, chars); returns the process exit code:
// 0 done, 1 bad input (nothing written), 2 bad usage.
int RunStringsCommand(int argc, char **argv);

} // namespace quill::strings
