// What the hosts find out about a game before they start it: whether its files hold the front-end's
// menus, which languages its string list has texts for, and whether the save file's folder can be
// written. Nothing here touches the engine, so all of it runs in unit tests.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// The game's files as the engine will read them: a data pack, or loose files under the current folder
// (the engine's lower-case paths).
struct GameFiles {
    std::string packPath; // empty: loose files
    int packOffset = 0;
};

bool GameFileExists(const GameFiles &files, std::string_view path);
// The plain bytes of a file of the game; false when it has none of that name.
bool ReadGameFile(const GameFiles &files, std::string_view path, std::vector<uint8_t> *bytes);

// The front-end's files its first screens (splash, title, main menu) cannot do without that the game
// lacks, in the order the screens need them. Empty when the menus can run.
std::vector<std::string> MissingFrontEndFiles(const GameFiles &files);

// The languages (0-10, ascending) the string list has at least one entry for. The list is 16-bit
// little-endian text; an entry line is "xx:Key:" once spaces, tabs and semicolons are taken out.
std::vector<int> StringListLanguages(const std::vector<uint8_t> &utf16);

// The language to play when the player did not choose one: `wanted` (from the system's locale) when
// the game has texts in it or has no string list at all (`available` empty), English (0) otherwise.
int PlayableLanguage(int wanted, const std::vector<int> &available);

// "" when a file can be made in the save file's folder; otherwise why not ("does not exist", ...).
std::string SaveFolderProblem(const std::string &savePath);
