// `quill pack` as a callable: argv[0] is "pack", argv[1] the verb (create, list, extract, verify).
#pragma once

namespace quill {

int RunPackCommand(int argc, char **argv); // the process exit status: 0 ok, 1 bad input, 2 bad usage

} // namespace quill
