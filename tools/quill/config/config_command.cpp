// `quill config`: the game configuration from its JSON source.
#include "tools/quill/common/cli_args.h"
#include "tools/quill/common/command.h"
#include "tools/quill/config/config_build.h"

#include <cstdio>

namespace quill::config {

namespace {

// Runs the configuration builder from the command line: arguments are parsed, the source is read
// and checked, and the encoded bytes are written only if that succeeded.
const char *const kConfigHelp =
    "usage: quill config SOURCE.json -o GameConfig.bin\n"
    "\n"
    "Writes the game configuration the engine reads from Data/Game/GameConfig.bin: title and\n"
    "description, palette colours 0-95, the global objects with their scripts, the named global\n"
    "variables with their start values, the global sound effects, the players and the four stage\n"
    "lists (presentation, regular, special, bonus). See docs/content-formats.md for the source.\n"
    "\n"
    "example: quill config content/game.json -o out/Data/Game/GameConfig.bin\n";

} // namespace

// The exit code is 0 for success or help, 1 when the source is rejected or the output cannot be
// written, and 2 for wrong arguments.
int RunConfigCommand(int argc, char **argv) {
    Diagnostics diag;
    CommandArgs args = ParseCommandArgs(argc, argv, 1, "config", {"-o"}, {}, diag);
    if (args.help) {
        std::fputs(kConfigHelp, stdout);
        return 0;
    }
    auto out = args.Value("-o");
    if (!args.ok || args.positional.size() != 1 || !out) {
        // Skipped when argument parsing itself failed, so that this general hint does not follow
        // it.
        if (args.ok) diag.Error("config", 0, "give one source and the output with -o (see --help)");
        return 2;
    }
    auto config = ReadGameConfig(args.positional[0], diag);
    // Leaving here keeps an existing output file as it was.
    if (!config) return 1;
    return WriteOutputs({{*out, EncodeGameConfig(*config)}}, diag) ? 0 : 1;
}

} // namespace quill::config

QUILL_COMMAND(config, "the game configuration from its JSON source", quill::config::RunConfigCommand);
