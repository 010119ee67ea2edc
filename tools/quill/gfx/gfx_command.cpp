// `quill gfx`: sprite sheets, the stage tile sheet and palette files from pictures and palettes.
#include "tools/quill/gfx/gfx_command.h"

#include "tools/quill/common/cli_args.h"
#include "tools/quill/common/command.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/gfx/gfx_convert.h"
#include "tools/quill/gfx/system_font.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace quill::gfx {

namespace {

// Runs one of four verbs that turn pictures, palettes or the built-in font into asset files.
// RunGfxCommand parses the options once for all verbs, makes sure there is a verb and an output
// name, and returns the handler's result as the exit code: 2 for bad usage, 1 for failed input or
// output, 0 when done. Each handler validates, loads, converts in memory and calls WriteOutputs
// last, so a failure before that step writes nothing. The verb itself is positional argument 0,
// which is why pictures start at index 1.
const char *const kGfxHelp =
    "usage: quill gfx sprite PICTURE -o SHEET.gif|.bmp|.pvr [--palette FILE[@START]]...\n"
    "       quill gfx tiles PICTURE... -o 16x16Tiles.gif [--palette FILE[@START]]... [--blank-first]\n"
    "       quill gfx palette FILE -o OUT.act [--first N] [--count N] [--cell N]\n"
    "       quill gfx systemfont -o SystemText.gif|.pix [--highlight N]\n"
    "\n"
    "PICTURE is a PNG (or GIF, BMP, TGA) or pixel art text (.pix, .txt: a legend of characters and\n"
    "the rows of pixels). Transparent pixels become index 0.\n"
    "\n"
    "sprite   an 8-bit sprite sheet (GIF or BMP) or the 16-bit layout (PVR). With --palette every\n"
    "         colour must be one of the palette's (indices 1-255); without, colours take the\n"
    "         indices from 1 in the order they are met.\n"
    "tiles    the stage tile sheet: the pictures cut into 16 x 16 tiles, row by row, at most 1024.\n"
    "         Colours are looked up in 128-255, then 96-127, then 1-95 of the palette given; without\n"
    "         --palette they take the indices from 128 (the half the sheet gives the stage).\n"
    "         --blank-first puts an empty tile 0 first (tile 0's first pixel must be transparent).\n"
    "palette  a raw palette file (3 bytes per colour) from a GIMP .gpl, JASC .pal, .hex (one colour\n"
    "         a line), .json (a list of \"#rrggbb\"), the colour table of a GIF, the pixels of a PNG\n"
    "         (one colour per --cell N square, row by row) or a raw file; --first and --count pick\n"
    "         a range of its entries.\n"
    "systemfont  the built-in 8 x 8 font of the engine's developer menu, Data/Game/SystemText.gif\n"
    "         (ink index 255, which the menu makes white; highlighted characters in index N,\n"
    "         default 6). With an .pix name, the same sheet as pixel art text to draw over.\n"
    "\n"
    "--palette FILE@START loads FILE's colours from index START (default 0); it may be repeated, so\n"
    "the game's, the stage's and the tile sheet's colours can be put together.\n"
    "\n"
    "example: quill gfx sprite art/Player.png -o out/Data/Sprites/Player.gif --palette game.gpl\n"
    "         quill gfx tiles art/Zone1.png -o out/Data/Stages/Zone1/16x16Tiles.gif --blank-first\n"
    "         quill gfx systemfont -o out/data/game/systemtext.gif\n";

// Decimal only and the whole text must be used: "12a" and "0x10" both give nullopt. Empty text
// needs its own test, because strtol then stops at the terminator and looks successful. A number
// too large for long is clamped by strtol and so falls to the max test.
std::optional<int> ParseCount(const std::string &text, int min, int max) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < min || v > max) return std::nullopt;
    return int(v);
}

int Sprite(const CommandArgs &args, const std::string &out, Diagnostics &diag) {
    if (args.positional.size() != 2) {
        diag.Error("gfx", 0, "sprite takes one picture (see --help)");
        return 2;
    }
    // The output's name picks the format, and it is settled before any file is read.
    auto format = SheetFormatFor(out);
    if (!format) {
        diag.Error(out, 0, "the sheet's name ends in .gif, .bmp or .pvr");
        return 2;
    }
    // One choice object runs through the whole job: the palette files fill it, then the sheet
    // builder looks the colours up in it.
    PaletteChoice choice = SpritePaletteChoice();
    auto cell = ParseCount(args.Value("--cell").value_or("1"), 1, 4096);
    // The count test comes first because at throws for a missing key. Without --palette the list
    // is empty, which loads nothing and succeeds.
    if (!LoadPaletteArguments(args.values.count("--palette") ? args.values.at("--palette")
                                                             : std::vector<std::string>{},
                              choice, cell.value_or(1), diag))
        return 1;
    auto image = LoadSourceImage(args.positional[1], diag);
    if (!image) return 1;
    auto bytes = BuildSpriteSheet(*image, *format, choice, diag);
    // The short circuit keeps WriteOutputs from running, and bytes from being dereferenced, when
    // building failed.
    if (!bytes || !WriteOutputs({{out, *bytes}}, diag)) return 1;
    return 0;
}

int Tiles(const CommandArgs &args, const std::string &out, Diagnostics &diag) {
    if (args.positional.size() < 2) {
        diag.Error("gfx", 0, "tiles takes one or more pictures (see --help)");
        return 2;
    }
    PaletteChoice choice = TilePaletteChoice();
    // The cell is fixed at 1 here, so a PNG palette is read as one colour per pixel.
    if (!LoadPaletteArguments(args.values.count("--palette") ? args.values.at("--palette")
                                                             : std::vector<std::string>{},
                              choice, 1, diag))
        return 1;
    std::vector<SourceImage> pictures;
    // Continues past a picture that fails to load, so that every bad one is reported; the check of
    // diag below then stops the command. Pictures keep their order from the command line.
    for (size_t i = 1; i < args.positional.size(); ++i) {
        auto image = LoadSourceImage(args.positional[i], diag);
        if (image) pictures.push_back(std::move(*image));
    }
    if (!diag.Ok()) return 1;
    auto tiles = TilesFromPictures(pictures, args.Has("--blank-first"), choice, diag);
    if (!tiles) return 1;
    // The table is taken after TilesFromPictures because, without --palette, indices are handed
    // out while the pictures are converted.
    if (!WriteOutputs({{out, EncodeTileSheet(*tiles, choice.Table())}}, diag)) return 1;
    return 0;
}

int Palette(const CommandArgs &args, const std::string &out, Diagnostics &diag) {
    if (args.positional.size() != 2) {
        diag.Error("gfx", 0, "palette takes one palette file (see --help)");
        return 2;
    }
    auto cell = ParseCount(args.Value("--cell").value_or("1"), 1, 4096);
    auto first = ParseCount(args.Value("--first").value_or("0"), 0, 65535);
    if (!cell || !first) {
        diag.Error("gfx", 0, "--cell and --first take a number");
        return 2;
    }
    auto colours = ReadPaletteFile(args.positional[1], diag, *cell);
    if (!colours) return 1;
    // Computed as int, since an unsigned difference would wrap. With 16 colours and --first 20 it
    // is -4.
    int available = int(colours->size()) - *first;
    // Without --count everything from first to the end is taken.
    int count = available;
    if (auto text = args.Value("--count")) {
        auto n = ParseCount(*text, 1, 65535);
        if (!n) {
            diag.Error("gfx", 0, "--count takes a number from 1");
            return 2;
        }
        count = *n;
    }
    // Two cases: 16 colours with --first 10 --count 8 leave only 6 and fail the first test. When
    // --count is absent, count equals available and the first test cannot fire, so the second one
    // catches a start at or past the end.
    if (count > available || available <= 0) {
        diag.Error(args.positional[1], 0,
                   "the palette has " + std::to_string(colours->size()) + " colours; entries " +
                       std::to_string(*first) + " to " + std::to_string(*first + count - 1) +
                       " are not all there");
        return 1;
    }
    // The end is exclusive: first 4 and count 3 pick entries 4, 5 and 6. The check above keeps
    // both iterators inside the palette.
    std::vector<Rgb> picked(colours->begin() + *first, colours->begin() + *first + count);
    if (!WriteOutputs({{out, RawPaletteBytes(picked)}}, diag)) return 1;
    return 0;
}

int SystemFont(const CommandArgs &args, const std::string &out, Diagnostics &diag) {
    if (args.positional.size() != 1) {
        diag.Error("gfx", 0, "systemfont takes no picture (see --help)");
        return 2;
    }
    // The default is turned into text so that it passes through the same parser and range check as
    // a given value. The range starts at 1 because index 0 stands for transparent pixels.
    auto highlight =
        ParseCount(args.Value("--highlight").value_or(std::to_string(kSystemFontHighlight)), 1, 255);
    if (!highlight) {
        diag.Error("gfx", 0, "--highlight takes a palette index from 1 to 255");
        return 2;
    }
    std::vector<uint8_t> bytes;
    // The .pix name is tested first, in any letter case, because it is pixel art text and not one
    // of the sheet formats.
    if (Lower(std::filesystem::path(out).extension().string()) == ".pix") {
        std::string text = SystemFontPixelArt(*highlight);
        bytes.assign(text.begin(), text.end());
    } else if (SheetFormatFor(out) == SheetFormat::gif) {
        auto sheet = BuildSystemFontSheet(*highlight, diag);
        if (!sheet) return 1;
        bytes = std::move(*sheet);
    } else {
        // Names in .bmp or .pvr, which the sprite verb accepts, end up here as well.
        diag.Error(out, 0, "the system font is a .gif sheet (or .pix pixel art text)");
        return 2;
    }
    return WriteOutputs({{out, bytes}}, diag) ? 0 : 1;
}

} // namespace

// Keeps going after a bad argument so that each one is reported, and returns false if any failed.
// By then choice may already hold the colours of the good ones, so a caller has to give up on
// false.
bool LoadPaletteArguments(const std::vector<std::string> &arguments, PaletteChoice &choice, int cell,
                          Diagnostics &diag) {
    bool ok = true;
    for (const std::string &argument : arguments) {
        std::string file = argument;
        int start = 0;
        size_t at = argument.rfind('@');
        if (at != std::string::npos) {
            auto n = ParseCount(argument.substr(at + 1), 0, 255);
            if (!n) {
                diag.Error(argument, 0, "the start after '@' is an index 0-255");
                ok = false;
                continue;
            }
            start = *n;
            file = argument.substr(0, at);
        }
        auto colours = ReadPaletteFile(file, diag, cell);
        if (!colours) {
            ok = false;
            continue;
        }
        // 200 colours from index 128 would reach 328 and draw the warning, while 128 colours end
        // exactly at 256 and do not. It is no failure: ok stays true and the colours are still
        // passed on.
        if (start + colours->size() > 256) diag.Warning(file, 0, "colours past index 255 are not used");
        choice.Set(start, *colours);
    }
    return ok;
}

int RunGfxCommand(int argc, char **argv) {
    Diagnostics diag;
    // The option lists serve all verbs together, so an option meant for another verb, such as
    // --first with sprite, is accepted and has no effect.
    CommandArgs args = ParseCommandArgs(argc, argv, 1, "gfx",
                                        {"-o", "--palette", "--first", "--count", "--cell", "--highlight"},
                                        {"--blank-first"}, diag);
    // Tested before args.ok, so help is shown even if other arguments are wrong.
    if (args.help) {
        std::fputs(kGfxHelp, stdout);
        return 0;
    }
    if (!args.ok) return 2;
    if (args.positional.empty()) {
        std::fputs(kGfxHelp, stderr);
        return 2;
    }
    // Required here once, so the handlers can rely on having an output name.
    auto out = args.Value("-o");
    if (!out) {
        diag.Error("gfx", 0, "give the output file with -o (see --help)");
        return 2;
    }
    const std::string &verb = args.positional[0];
    if (verb == "sprite") return Sprite(args, *out, diag);
    if (verb == "tiles") return Tiles(args, *out, diag);
    if (verb == "palette") return Palette(args, *out, diag);
    if (verb == "systemfont") return SystemFont(args, *out, diag);
    diag.Error("gfx", 0, "unknown verb '" + verb + "': sprite, tiles, palette or systemfont (see --help)");
    return 2;
}

} // namespace quill::gfx

QUILL_COMMAND(gfx, "sprite sheets, the stage tile sheet and palettes from pictures",
              quill::gfx::RunGfxCommand);
