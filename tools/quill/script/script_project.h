// The project file of `quill script build`: a JSON list of the game's global names, its stages and
// the script file of every object. Script paths are relative to the project file.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/script/script_compile.h"

#include <string>

namespace quill::script {

// Reads the project and every script it names; false (with each problem reported) on any error.
bool LoadProject(const std::string &path, GameSources &game, Diagnostics &diagnostics);

// Same, from text already in memory; script files are still read from the file system.
bool LoadProjectText(const std::string &path, const std::string &text, GameSources &game,
                     Diagnostics &diagnostics);

} // namespace quill::script
