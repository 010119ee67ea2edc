// `quill anim`: animation files from a JSON source or an Aseprite sheet export.
#include "tools/quill/anim/anim_build.h"
#include "tools/quill/common/cli_args.h"
#include "tools/quill/common/command.h"
#include "tools/quill/common/files.h"

#include <cstdio>

namespace quill::anim {

namespace {

// Turns one animation source into the engine's animation file. The command line picks one of two
// readers, the JSON source parser or the Aseprite importer, and both yield the same AnimationSet,
// so encoding and writing are shared from there on. Messages go through one Diagnostics object,
// and the exit code is 0 for success or help, 2 for a wrong command line and 1 for failed reading,
// parsing or writing. The output is touched only in the last step.
const char *const kAnimHelp =
    "usage: quill anim SOURCE.json -o OUT.ani\n"
    "       quill anim aseprite EXPORT.json -o OUT.ani [--sheet NAME] [--name NAME]\n"
    "\n"
    "Writes an animation file as the engine reads it from Data/Animations/: the sprite sheets it\n"
    "uses, its animations (frames, speed, loop point, rotation style) and its hitboxes.\n"
    "\n"
    "SOURCE.json  an animation source (see docs/content-formats.md).\n"
    "aseprite     a JSON sheet export of Aseprite (File > Export Sprite Sheet, JSON data, hash or\n"
    "             array): each tag is an animation; frame durations give the speed; a slice named\n"
    "             \"pivot\" sets the origin, slices \"hitbox\" and \"hitbox0\"-\"hitbox7\" the hitboxes; a\n"
    "             tag's user data may say loop=N, speed=N, rotation=none|full|45.\n"
    "             --sheet is the sheet's name in the game (default: the export's image, as .gif);\n"
    "             --name names the animation of an export without tags (default: the file's name).\n"
    "\n"
    "example: quill anim art/Pebble.anim.json -o out/Data/Animations/Pebble.ani\n"
    "         quill anim aseprite art/Crab.json -o out/Data/Animations/Crab.ani --sheet Enemies/Crab.gif\n";

} // namespace

int RunAnimCommand(int argc, char **argv) {
    Diagnostics diag;
    CommandArgs args = ParseCommandArgs(argc, argv, 1, "anim", {"-o", "--sheet", "--name"}, {}, diag);
    // Help is answered before args.ok is looked at, so it needs no source or output.
    if (args.help) {
        std::fputs(kAnimHelp, stdout);
        return 0;
    }
    auto out = args.Value("-o");
    // The first positional word selects the importer, so a source file named exactly aseprite is
    // not taken as a JSON source.
    bool aseprite = !args.positional.empty() && args.positional[0] == "aseprite";
    size_t wanted = aseprite ? 2 : 1;
    if (!args.ok || args.positional.size() != wanted || !out) {
        // This message covers a command line that parsed but has the wrong number of sources or no
        // -o.
        if (args.ok) diag.Error("anim", 0, "give one source and the output with -o (see --help)");
        return 2;
    }
    // wanted is also the position of the source: index 1 after the word aseprite, else index 0.
    // The size check above makes the index valid.
    const std::string &source = args.positional[wanted - 1];
    auto text = ReadTextFile(source);
    if (!text) {
        diag.Error(source, 0, "cannot read the file");
        return 1;
    }
    std::optional<AnimationSet> set;
    if (aseprite) {
        AsepriteOptions options;
        options.sheet = args.Value("--sheet").value_or("");
        options.name = args.Value("--name").value_or("");
        set = ImportAseprite(source, *text, options, diag);
    } else {
        set = ParseAnimationSource(source, *text, diag);
    }
    if (!set) return 1;
    return WriteOutputs({{*out, EncodeAnimationFile(*set)}}, diag) ? 0 : 1;
}

} // namespace quill::anim

QUILL_COMMAND(anim, "animation files from a JSON source or an Aseprite export", quill::anim::RunAnimCommand);
