// `quill new`: the sources of a small game that builds and runs as it is, to start a game from.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::newgame {

struct GameNames {
    std::string title; // the game's title: the folder's name, at most 31 characters
    std::string id;    // letters and digits, the folder of its files in the pack: Data/Sprites/<id>/
};

// The names of a game made in folder: its last part, with what the pack's paths cannot hold left out.
GameNames NamesFor(const std::string &folder);

// Every file of the new game: a path relative to its folder and the text; folder is where it goes, as
// the commands in its comments name it.
std::vector<std::pair<std::string, std::string>> NewGameFiles(const GameNames &names,
                                                              const std::string &folder);

// Writes the game into folder, which must not exist or be empty; all files or none. False (reported).
bool WriteNewGame(const std::string &folder, Diagnostics &diag);

// Command line: argv[0] is "new".
int RunNewCommand(int argc, char **argv);

} // namespace quill::newgame
