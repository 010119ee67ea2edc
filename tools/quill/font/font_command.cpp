// `quill font`: a TrueType font to a BMFont text descriptor and its glyph page(s).
#include "tools/quill/font/font_command.h"

#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/font/font_bake.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace quill::font {

namespace {

// Reads the command line into FontOptions, lets BakeFont produce descriptor and pages in memory,
// and writes files only once all of it has succeeded. Parsing runs to the last argument even after
// an error, so one run lists every problem. Two records of failure are kept: the usage flag for a
// malformed command line, which exits with 2, and the diagnostics for the rest, such as an
// unreadable text file, which exit with 1.
const char *const kUsage =
    "usage: quill font FONT.ttf -o OUT.fnt --size PIXELS [--chars RANGES]... [--chars-file TEXT]...\n"
    "                  [--half] [--half-only] [--spacing N] [--max-page N] [--face N]\n"
    "                  [--prefilter N] [--skip-missing] [--quiet]\n"
    "\n"
    "Bakes the characters into one glyph page OUT.png (white, coverage in alpha) and writes the\n"
    "descriptor OUT.fnt that the engine's font loader reads. PIXELS is the height from the highest\n"
    "ascender to the lowest descender. RANGES are code points: 32-126,0xA0-0xFF,0x3042. A TEXT file\n"
    "(UTF-8) adds every character written in it, so a string list's own characters can be baked.\n"
    "Without --chars or --chars-file, 32-126 is baked. --half also writes OUT@1x.png at half the\n"
    "resolution (drawn with the same descriptor); --half-only writes that page alone. A character\n"
    "the font lacks is an error unless --skip-missing. --prefilter N averages every glyph over N x N\n"
    "pixels (it grows by N - 1), for a page drawn N or more times smaller than its pixels: the engine's\n"
    "textures have no smaller copies, and thin strokes would fall between its samples.\n"
    "\n"
    "example: quill font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf --size 40 --half\n"
    "                    -o build/Data/Game/Menu/Heading_EN.fnt\n";

// The ending is matched in any case, so Menu.FNT gives Menu, while Menu.txt is kept whole and its
// page becomes Menu.txt.png. A bare ".fnt" is left alone, which avoids an empty stem.
std::string Stem(const std::string &fnt) {
    std::string s = fnt;
    if (s.size() > 4 && Lower(s.substr(s.size() - 4)) == ".fnt") s.resize(s.size() - 4);
    return s;
}

} // namespace

int RunFontCommand(int argc, char **argv) {
    // Help is looked for before anything is parsed, so it wins over any mistake elsewhere on the
    // line.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Diagnostics diag;
    FontOptions options;
    std::string source, out;
    bool anyChars = false, sizeGiven = false, usage = false;
    // Takes i by reference and moves it onto the value, so the main loop does not read that word
    // as an argument of its own. If nothing follows, it records a usage error and returns an empty
    // string.
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc) {
            diag.Error("font", 0, std::string(argv[i]) + " needs a value");
            usage = true;
            return {};
        }
        return argv[++i];
    };
    // On failure it returns lo, a valid setting that lets parsing go on; the usage flag stops the
    // command before the setting is used.
    auto integer = [&](const std::string &option, const std::string &text, int lo, int hi) {
        double v = 0;
        if (!ParseNumber(text, v) || v != int(v) || v < lo || v > hi) {
            diag.Error("font", 0,
                       option + " takes a whole number from " + std::to_string(lo) + " to " +
                           std::to_string(hi) + ", not '" + text + "'");
            usage = true;
            return lo;
        }
        return int(v);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o")
            out = value(i);
        else if (a == "--size") {
            std::string t = value(i);
            // Only the form of the number is checked here. The range of 1 to 512 belongs to
            // BakeFont, so a size of 600 exits with 1, not 2.
            if (!ParseNumber(t, options.size)) {
                diag.Error("font", 0, "--size takes a number of pixels, not '" + t + "'");
                usage = true;
            }
            sizeGiven = true;
        } else if (a == "--chars") {
            std::string error;
            // Repeated --chars and --chars-file options add to the same set, and BakeFont removes
            // the overlaps.
            if (!ParseCharacterRanges(value(i), options.characters, error)) {
                diag.Error("font", 0, "--chars: " + error);
                usage = true;
            }
            anyChars = true;
        } else if (a == "--chars-file") {
            std::string file = value(i);
            auto text = ReadTextFile(file);
            std::string error;
            // These faults lie in the file, not in the command line, so usage stays false and the
            // exit code is 1.
            if (!text)
                diag.Error(file, 0, "cannot read the file");
            else if (!CharactersOfText(*text, options.characters, error))
                diag.Error(file, 0, error);
            // Set even if the file yields no characters, so that BakeFont reports an empty set
            // instead of 32-126 silently standing in.
            anyChars = true;
        } else if (a == "--half")
            options.halfPage = true;
        else if (a == "--half-only") {
            // A later --half does not bring the full page back.
            options.halfPage = true;
            options.fullPage = false;
        } else if (a == "--spacing")
            options.spacing = integer(a, value(i), 0, 64);
        else if (a == "--max-page")
            options.maxPage = integer(a, value(i), 16, kMaxPageSide);
        else if (a == "--prefilter")
            options.prefilter = integer(a, value(i), 1, kMaxPrefilter);
        else if (a == "--face")
            options.faceIndex = integer(a, value(i), 0, 1000);
        else if (a == "--skip-missing")
            options.skipMissing = true;
        else if (a == "--quiet")
            SetQuiet(true);
        else if (a.size() > 1 && a[0] == '-') {
            diag.Error("font", 0, "unknown option " + a);
            usage = true;
        } else if (source.empty())
            source = a;
        else {
            diag.Error("font", 0, "one font only ('" + a + "' is a second)");
            usage = true;
        }
    }
    // Skipped after a usage error, whose own message has already been given.
    if (!usage && (source.empty() || out.empty() || !sizeGiven)) {
        std::fputs("quill font: needs FONT, -o OUT.fnt and --size (quill font --help)\n", stderr);
        return 2;
    }
    // Tested before diag, because usage errors are recorded there too and have to exit with 2.
    if (usage) return 2;
    if (!diag.Ok()) return 1;
    if (!anyChars) {
        std::string unused;
        ParseCharacterRanges("32-126", options.characters, unused);
    }

    const std::string stem = Stem(out);
    const std::string fullPath = stem + ".png", halfPath = stem + "@1x.png";
    options.pageFile = std::filesystem::path(options.fullPage ? fullPath : halfPath).filename().string();
    auto bytes = ReadWholeFile(source);
    if (!bytes) {
        diag.Error(source, 0, "cannot read the font");
        return 1;
    }
    auto baked = BakeFont(*bytes, source, options, diag);
    // BakeFont has already reported the reason.
    if (!baked) return 1;

    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The descriptor is first in the list, and the writing loop follows this order.
    files.push_back({out, std::vector<uint8_t>(baked->descriptor.begin(), baked->descriptor.end())});
    if (options.fullPage) files.push_back({fullPath, baked->fullPng});
    if (options.halfPage) files.push_back({halfPath, baked->halfPng});
    for (size_t i = 0; i < files.size(); ++i)
        if (!WriteFileAtomic(files[i].first, files[i].second)) {
            diag.Error(files[i].first, 0, "cannot write the file");
            // Keeps the outcome all or nothing: if the file at index 2 fails, those at 0 and 1 are
            // removed again.
            for (size_t k = 0; k < i; ++k) std::remove(files[k].first.c_str());
            return 1;
        }
    // The page size shown is that of the full page, even with --half-only.
    Progress("font: wrote " + out + " (" + std::to_string(baked->glyphCount) + " glyphs, page " +
             std::to_string(baked->pageWidth) + " x " + std::to_string(baked->pageHeight) + ")");
    return 0;
}

} // namespace quill::font

QUILL_COMMAND(font, "TrueType font to a bitmap font descriptor and glyph page", quill::font::RunFontCommand);
