// `quill font`, callable in-process (the subcommand registry calls it; so can tests).
#pragma once

namespace quill::font {

// argv[0] is "font"; returns the process exit code: 0 done, 1 bad input (nothing written), 2 bad usage.
int RunFontCommand(int argc, char **argv);

} // namespace quill::font
