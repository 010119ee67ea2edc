// `quill strings` as a library: the menus' string list (UTF-16 text of "xx:Key:" entry lines, each
// followed by its text lines starting with a tab) and the staff credits list (single-byte lines
// tagged with their style), both from readable UTF-8 sources.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::strings {

// The language codes the engine selects by its language number, in that order.
inline constexpr const char *kLanguages[] = {"en", "fr", "it", "de", "es", "ja",
                                             "pt", "ru", "ko", "zh", "zs"};
inline constexpr size_t kMaxKeyLength = 64;
inline constexpr size_t kStringStoreUnits = 512000; // shared by one language's strings and the credits
inline constexpr size_t kMaxCreditLines = 512;
inline constexpr size_t kMaxCreditLineBytes = 522;
inline constexpr size_t kFewestCredits = 16; // the staff credits screen scrolls at least this many

struct StringEntry {
    std::string key;
    std::string language;
    std::vector<std::u32string> lines; // the text, line by line
    int line = 0;                      // in the source
};

struct StringList {
    std::vector<StringEntry> entries; // in source order
};

// The source:
//   [StartGame]
//   en: START GAME
//   fr: JOUER
//   [HelpText1]
//   en: First line
//     | second line
// '#' starts a comment line. Text is trimmed; "..." keeps spaces at its ends. Reports unknown
// languages, keys too long or with characters the entry line cannot hold, texts the engine would
// change (tabs, characters beyond 16 bits) and an entry given twice. Warns about keys the front-end
// reads that a language lacks (they show empty) and keys it never reads.
std::optional<StringList> ParseStringSource(std::string_view text, const std::string &file, Diagnostics &diag,
                                            bool warnings = true);

// The UTF-16 little-endian file with a byte-order mark, carriage return and line feed line ends.
std::vector<uint8_t> EncodeStringList(const StringList &list, const std::string &sourceName);

// The 16-bit units the engine stores when it reads every key of the front-end in a language.
size_t StoredUnits(const StringList &list, const std::string &language);

struct CreditLine {
    int style = -1;    // 0 small, 1 title, 2 name, 3 logos; -1 a gap
    std::string bytes; // the text, one byte a character
    int line = 0;
};

// The credits source, one line per credit line, top to bottom:
//   title   Game Design
//   name    Jo Example
//   small   Made with the Quill-Engine
//   logos
// An empty line adds a gap; '#' starts a comment line. Reports unknown styles, characters outside
// one byte (U+0000-U+00FF), lines too long and more lines than the engine reads.
std::optional<std::vector<CreditLine>> ParseCredits(std::string_view text, const std::string &file,
                                                    Diagnostics &diag, bool warnings = true);

// The credits file: "[n]text" lines, empty lines for gaps, carriage return and line feed line ends.
std::vector<uint8_t> EncodeCredits(const std::vector<CreditLine> &lines);

// The 16-bit units the engine stores for the credits.
size_t StoredUnits(const std::vector<CreditLine> &lines);

// Every character the given languages' texts use (all languages when empty), sorted, without line
// ends; for baking fonts.
std::u32string CharactersUsed(const StringList &list, const std::vector<std::string> &languages);
std::u32string CharactersUsed(const std::vector<CreditLine> &lines);

} // namespace quill::strings
