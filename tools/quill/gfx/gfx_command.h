// `quill gfx`, callable in-process: argv[0] is "gfx", argv[1] the verb (sprite, tiles, palette).
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/image_source.h"

#include <string>
#include <vector>

namespace quill::gfx {

int RunGfxCommand(int argc, char **argv); // the exit status: 0 done, 1 bad input, 2 bad usage

// Loads the --palette FILE[@START] arguments into choice (each file's colours from START, default 0;
// later files overwrite earlier ones). False when a file cannot be used.
bool LoadPaletteArguments(const std::vector<std::string> &arguments, PaletteChoice &choice, int cell,
                          Diagnostics &diag);

} // namespace quill::gfx
