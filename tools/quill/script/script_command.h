// `quill script`, callable in-process (the subcommand registry calls it; so can tests).
#pragma once

namespace quill::script {

// argv[0] is "script"; returns the process exit code.
int RunScriptCommand(int argc, char **argv);

} // namespace quill::script
