// `quill stage` as a library: the files of one stage folder (Data/Stages/<folder>/) from a stage
// source in JSON, whose layers come from Tiled maps or are written inline as rows of characters.
//
//   {
//     "globalObjects": true,
//     "palette": ["#203040"],                             // colours 96-127
//     "sounds": [{"name": "Splash", "file": "Zone1/Splash.wav"}],
//     "objects": [{"name": "Crab", "script": "Zone1/Crab.txt"}],
//     "tiles": {"sheets": ["tiles/Zone1.tsj"]},           // more tiles come from the maps' tilesets
//     "backgrounds": {"map": "maps/Zone1-bg.tmj"},        // default: the first act's map
//     "acts": [{"id": "1", "map": "maps/Zone1-1.tmj", "title": "LEAFY-ZONE"}]
//   }
//
// Output: StageConfig.bin, 16x16Tiles.gif, 128x128Tiles.bin, CollisionMasks.bin, Backgrounds.bin and
// Act<id>.bin for every act. docs/content-formats.md describes every key and Tiled property.
#pragma once

#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/palette_source.h"
#include "tools/quill/config/config_build.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::stage {

// What a stage needs to know of the game configuration: the global object types (numbered from 1),
// the game's palette (colours 0-95, which tiles may use) and the number of global sound effects.
struct GameContext {
    std::vector<std::string> globalObjects;
    std::vector<Rgb> palette;
    int globalSoundCount = 0;
};

GameContext ContextFromConfig(const config::GameConfig &config);

struct StageFiles {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files; // name in the stage folder, bytes
    std::vector<std::string> inputs; // every file read besides the source (maps, tilesets, pictures)
    bool usesGlobalObjects = true;
    std::vector<config::ConfigObject> objects; // the stage's own objects and sounds, in file order
    std::vector<config::ConfigSound> sounds;
    int tileCount = 0;  // tiles in the sheet, the blank tile 0 included
    int chunkCount = 0; // chunks in use, the empty chunk 0 included
};

// game may be null: then placed objects can only name the stage's own types (and a stage using the
// global objects cannot place any by name), and tiles cannot use the game's colours.
std::optional<StageFiles> BuildStage(const std::string &path, const std::string &text,
                                     const GameContext *game, Diagnostics &diag);
std::optional<StageFiles> BuildStageFile(const std::string &path, const GameContext *game, Diagnostics &diag);

// Command line: argv[0] is "stage".
int RunStageCommand(int argc, char **argv);

} // namespace quill::stage
