// `quill mesh`, callable in-process (the subcommand registry calls it; so can tests).
#pragma once

namespace quill::mesh {

// argv[0] is "mesh", argv[1] the action (obj, shape, gen); returns the process exit code:
// 0 done, 1 bad input (nothing written), 2 bad usage.
int RunMeshCommand(int argc, char **argv);

} // namespace quill::mesh
