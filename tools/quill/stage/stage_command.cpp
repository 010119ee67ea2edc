// `quill stage`: a stage folder's files from a stage source and its Tiled maps.
#include "tools/quill/common/cli_args.h"
#include "tools/quill/common/command.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/stage/stage_build.h"

#include <cstdio>
#include <filesystem>

namespace quill::stage {

namespace {

// Turns the command line into one stage build and writes the result to disk. The arguments are
// checked first, then the optional game configuration is reduced to a GameContext, and the stage
// is built in memory from both. Only after the build has succeeded are the files renamed and
// handed over for writing, and a summary line follows. One Diagnostics object is passed through
// all the steps.
const char *const kStageHelp =
    "usage: quill stage SOURCE.json -o FOLDER [--config GAME.json]\n"
    "\n"
    "Writes a stage folder's files into FOLDER: StageConfig.bin, 16x16Tiles.gif, 128x128Tiles.bin,\n"
    "CollisionMasks.bin, Backgrounds.bin and Act<id>.bin for every act, named in lower case\n"
    "(stageconfig.bin, act1.bin), as the engine opens files that are not in a pack: run the game\n"
    "from the folder that holds data/, with FOLDER written in lower case too (data/stages/zone1).\n"
    "Layers come from Tiled JSON maps (tile layers: the custom property \"layer\" 0-8 picks the\n"
    "engine layer; object layers: the placed objects) or are written in the source as rows of\n"
    "characters. Tiles are cut from the tilesets' pictures; collision masks come from their solid\n"
    "pixels (or Tiled's collision shapes, or explicit heights), with angles from the surface. Chunks\n"
    "of 8 x 8 tiles are found and shared by all layers of the folder (at most 512).\n"
    "\n"
    "--config names the game configuration source: its global objects give the types 1, 2, ... that\n"
    "placed objects may name, and its palette the colours 0-95 tiles may use.\n"
    "See docs/content-formats.md for the source, the Tiled properties and an example.\n"
    "\n"
    "example: quill stage content/stages/Zone1/stage.json --config content/game.json \\\n"
    "             -o out/data/stages/zone1\n";

} // namespace

// Returns 0 on success or after printing the help, 2 for a wrong command line, and 1 when reading,
// building or writing fails.
int RunStageCommand(int argc, char **argv) {
    Diagnostics diag;
    CommandArgs args = ParseCommandArgs(argc, argv, 1, "stage", {"-o", "--config"}, {}, diag);
    // Tested before the argument checks, so --help works without a source or -o.
    if (args.help) {
        std::fputs(kStageHelp, stdout);
        return 0;
    }
    auto out = args.Value("-o");
    if (!args.ok || args.positional.size() != 1 || !out) {
        // If parsing already failed, this message is not added on top.
        if (args.ok)
            diag.Error("stage", 0, "give one stage source and the output folder with -o (see --help)");
        return 2;
    }
    // Stays empty without --config, and BuildStageFile then gets a null pointer.
    std::optional<GameContext> game;
    if (auto configPath = args.Value("--config")) {
        auto config = config::ReadGameConfig(*configPath, diag);
        if (!config) return 1;
        game = ContextFromConfig(*config);
    }
    auto stage = BuildStageFile(args.positional[0], game ? &*game : nullptr, diag);
    if (!stage) return 1;
    // Only the file name is lower-cased; the folder is kept as typed. With -o out/Zone1, Act1.bin
    // becomes out/Zone1/act1.bin.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The engine lower-cases every path it opens; outside a pack the files must be named so.
    for (auto &[name, bytes] : stage->files)
        files.push_back({(std::filesystem::path(*out) / Lower(name)).string(), bytes});
    if (!WriteOutputs(files, diag)) return 1;
    // Five files belong to the whole stage and the rest are acts, so 7 files mean 2 acts. A new
    // stage-wide file must raise this number.
    const size_t acts = stage->files.size() - 5;
    Progress("stage " + args.positional[0] + ": " + std::to_string(stage->tileCount) + " tiles, " +
             std::to_string(stage->chunkCount) + " chunks, " + std::to_string(acts) +
             (acts == 1 ? " act" : " acts"));
    return 0;
}

} // namespace quill::stage

// Stands outside the namespace, hence the fully qualified function name.
QUILL_COMMAND(stage, "a stage folder's files from a stage source and Tiled maps",
              quill::stage::RunStageCommand);
