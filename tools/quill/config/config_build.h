// `quill config` as a library: the game configuration (Data/Game/GameConfig.bin) from its JSON source.
//
//   {
//     "title": "Pebble Run",                      // at most 31 characters
//     "description": "A small game.",             // at most 255
//     "palette": ["#000000", "#ffffff"],          // colours 0-95 (the rest black), or a palette file
//     "objects": [{"name": "Player", "script": "Player.txt"}],   // types 1, 2, ... in this order
//     "variables": [{"name": "player.lives", "value": 3}, "options.gameMode"],
//     "sounds": [{"name": "Jump", "file": "Global/Jump.wav"}],   // files under Data/SoundFX/
//     "players": ["Pebble"],
//     "stageLists": {"presentation": [...], "regular": [{"folder": "Zone1", "act": "1",
//                    "name": "ZONE 1-1", "highlighted": true}], "special": [...], "bonus": [...]}
//   }
//
// The objects, variables and sounds lists have the shape the script compiler's project takes, so the
// same lists give both tools the same numbering.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/palette_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::config {

enum {
    CONFIG_PALETTE_SIZE = 96,
    CONFIG_TITLE_LIMIT = 31,
    CONFIG_NAME_LIMIT = 31,      // variable names, sound names and sound paths
    CONFIG_TYPE_NAME_LIMIT = 15, // object and sound names once their spaces are dropped
    CONFIG_FOLDER_LIMIT = 15,
    CONFIG_ACT_LIMIT = 3,
    CONFIG_LIST_LIMIT = 255,
    STAGE_LIST_COUNT = 4
};

// Order of the stage lists in the file (and in GameConfig::stageLists).
inline constexpr const char *kStageListNames[STAGE_LIST_COUNT] = {"presentation", "regular", "special",
                                                                  "bonus"};
inline constexpr int kStageListCapacity[STAGE_LIST_COUNT] = {64, 128, 64, 64};

struct ConfigObject {
    std::string name;
    std::string script;
    int line = 0; // in the source
};

struct ConfigVariable {
    std::string name;
    int32_t value = 0;
};

struct ConfigSound {
    std::string name;
    std::string file;
    int line = 0; // in the source
};

struct ConfigStage {
    std::string folder;
    std::string act = "1";
    std::string name;
    bool highlighted = false;
    int line = 0; // in the source
};

struct GameConfig {
    std::string title;
    std::string description;
    std::vector<Rgb> palette; // CONFIG_PALETTE_SIZE entries
    std::vector<ConfigObject> objects;
    std::vector<ConfigVariable> variables;
    std::vector<ConfigSound> sounds;
    std::vector<std::string> players;
    std::array<std::vector<ConfigStage>, STAGE_LIST_COUNT> stageLists;
    std::vector<std::string> inputs; // files read besides the source (a palette file)
};

// Reads and checks a source; every problem is reported as file:line and gives nullopt.
std::optional<GameConfig> ParseGameConfig(const std::string &path, const std::string &text,
                                          Diagnostics &diag);
std::optional<GameConfig> ReadGameConfig(const std::string &path, Diagnostics &diag);

// The file's bytes.
std::vector<uint8_t> EncodeGameConfig(const GameConfig &config);

// A name as the engine stores type and sound names: spaces dropped.
std::string WithoutSpaces(const std::string &name);

// Command line: argv[0] is "config".
int RunConfigCommand(int argc, char **argv);

} // namespace quill::config
