// `quill strings`: the menus' string list and the staff credits from readable sources.
#include "tools/quill/strings/strings_command.h"

#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/utf8.h"
#include "tools/quill/strings/strings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quill::strings {

namespace {

// The language and style names are typed in by hand here, so a change to kLanguages or to the
// credit styles has to be repeated in this text. It is printed with fputs or as a %s argument, so
// a percent sign in it would come out as it stands.
const char *const kUsage =
    "usage: quill strings list SOURCE -o StringList.txt [--quiet]\n"
    "       quill strings credits SOURCE -o CreditsMobile.txt [--quiet]\n"
    "       quill strings chars SOURCE [--lang xx]... [--credits CREDITS] [-o OUT.txt]\n"
    "\n"
    "list     the string list (UTF-16, one entry per key and language) from a UTF-8 source:\n"
    "           [StartGame]\n"
    "           en: START GAME\n"
    "           fr: JOUER\n"
    "           [HelpText1]\n"
    "           en: First line\n"
    "             | second line\n"
    "         languages: en fr it de es ja pt ru ko zh zs\n"
    "credits  the credits list from lines of a style and a text (small, title, name, logos);\n"
    "         an empty line adds a gap\n"
    "chars    prints (UTF-8) every character the given languages' texts use (all languages by\n"
    "         default), and the credits' characters with --credits: a font's character set\n"
    "\n"
    "example: quill strings list text/strings.txt -o build/Data/Game/StringList.txt\n"
    "         quill strings chars text/strings.txt --lang ja -o build/ja-chars.txt\n";

} // namespace

// Arguments are checked before a file is read. Each action then turns its source into one byte
// buffer, and a single write at the end puts it on disk, so input that fails to parse leaves an
// existing output file as it was.
int RunStringsCommand(int argc, char **argv) {
    // The argc test comes first because argv[1] may only be compared when it is there. A missing
    // action is an error, on stderr with 2; help that was asked for goes to stdout with 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string verb = argv[1], source, out, credits;
    std::vector<std::string> languages;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // False for the last argument. In "strings chars a.txt -o", argc is 4 and -o sits at 3, so
        // its branch is passed over and the unknown-option branch below reports it.
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" && hasValue)
            out = argv[++i];
        else if (a == "--lang" && hasValue)
            languages.push_back(argv[++i]);
        else if (a == "--credits" && hasValue)
            credits = argv[++i];
        else if (a == "--quiet")
            SetQuiet(true);
        else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" doesn't get here because of the length test; it counts as a source name.
            std::fprintf(stderr, "quill strings: unknown option or missing value '%s'\n", a.c_str());
            return 2;
        } else if (source.empty())
            source = a;
        else {
            std::fprintf(stderr, "quill strings: one source only ('%s' is a second)\n", a.c_str());
            return 2;
        }
    }
    // Checked only after the options, so --help after an unknown action still prints the help and
    // returns 0.
    if (verb != "list" && verb != "credits" && verb != "chars") {
        std::fprintf(stderr, "quill strings: unknown action '%s'\n\n%s", verb.c_str(), kUsage);
        return 2;
    }
    // Only chars can do without -o, since it then prints to stdout.
    if (source.empty() || (verb != "chars" && out.empty())) {
        std::fprintf(stderr, "quill strings %s: needs SOURCE%s (quill strings --help)\n", verb.c_str(),
                     verb == "chars" ? "" : " and -o OUT");
        return 2;
    }
    Diagnostics diag;
    auto text = ReadTextFile(source);
    if (!text) {
        diag.Error(source, 0, "cannot read the file");
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (verb == "list") {
        auto list = ParseStringSource(*text, source, diag);
        if (!list) return 1;
        // Only the last part of the path is handed on: text/strings.txt becomes strings.txt, so
        // the directory can't affect the encoded bytes.
        bytes = EncodeStringList(*list, std::filesystem::path(source).filename().string());
    } else if (verb == "credits") {
        auto lines = ParseCredits(*text, source, diag);
        if (!lines) return 1;
        bytes = EncodeCredits(*lines);
    } else {
        auto list = ParseStringSource(*text, source, diag);
        if (!list) return 1;
        std::u32string used = CharactersUsed(*list, languages);
        if (!credits.empty()) {
            auto creditText = ReadTextFile(credits);
            if (!creditText) {
                diag.Error(credits, 0, "cannot read the file");
                return 1;
            }
            auto lines = ParseCredits(*creditText, credits, diag);
            if (!lines) return 1;
            std::u32string more = CharactersUsed(*lines);
            // The set drops characters found in both texts and keeps code point order: "AB" and
            // "BC" give "ABC".
            std::set<char32_t> all(used.begin(), used.end());
            all.insert(more.begin(), more.end());
            used.assign(all.begin(), all.end());
        }
        std::string utf8 = EncodeUtf8(used) + "\n";
        // Returns before the file write and its progress message.
        if (out.empty()) {
            std::fputs(utf8.c_str(), stdout);
            return 0;
        }
        bytes.assign(utf8.begin(), utf8.end());
    }
    if (!WriteFileAtomic(out, bytes)) {
        diag.Error(out, 0, "cannot write the file");
        return 1;
    }
    // Counts bytes, not characters: a chars file holding only U+00E9 has 3, two for the character
    // and one for the line end.
    Progress("strings: wrote " + out + " (" + std::to_string(bytes.size()) + " bytes)");
    return 0;
}

} // namespace quill::strings

QUILL_COMMAND(strings, "the menus' string list and the staff credits from readable text",
              quill::strings::RunStringsCommand);
