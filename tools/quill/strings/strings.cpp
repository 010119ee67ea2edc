// The string list and the credits list from their readable sources.
#include "tools/quill/strings/strings.h"

#include "tools/quill/common/key_values.h"
#include "tools/quill/common/utf8.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace quill::strings {

namespace {

// CURRENT reads a key in the language being listed and ENGLISH reads it in "en" whichever language
// that is. NS differs from CURRENT for "ja" alone, where the key gets the prefix "NS".
enum Section { CURRENT, ENGLISH, NS };

struct KnownKey {
    const char *key;
    // With a count of 1 the key is used without a number, which is why HelpText1 to HelpText5 can
    // stand in the table as separate keys.
    int count; // > 1: key1 .. keyN
    Section section;
};

// What the front-end reads at start-up, in its order (the same order fills the engine's store).
const KnownKey kKnownKeys[] = {
    {"PressStart", 1, CURRENT},
    {"TouchToStart", 1, CURRENT},
    {"StartGame", 1, CURRENT},
    {"TimeAttack", 1, CURRENT},
    {"Achievements", 1, CURRENT},
    {"Leaderboards", 1, CURRENT},
    {"HelpAndOptions", 1, CURRENT},
    {"SoundTest", 1, CURRENT},
    {"SaveSelect", 1, CURRENT},
    {"PlayerSelect", 1, CURRENT},
    {"NoSave", 1, CURRENT},
    {"NewGame", 1, CURRENT},
    {"Delete", 1, CURRENT},
    {"DeleteSavedGame", 1, CURRENT},
    {"Yes", 1, CURRENT},
    {"No", 1, CURRENT},
    {"Pelta", 1, CURRENT},
    {"Ferro", 1, CURRENT},
    {"Maulwerk", 1, CURRENT},
    {"Pause", 1, CURRENT},
    {"Continue", 1, CURRENT},
    {"Restart", 1, CURRENT},
    {"Exit", 1, CURRENT},
    {"DevMenu", 1, ENGLISH},
    {"RestartMessage", 1, CURRENT},
    {"ExitMessage", 1, CURRENT},
    {"RestartMessage", 1, NS},
    {"ExitMessage", 1, NS},
    {"ExitGame", 1, CURRENT},
    {"NetworkMessage", 1, CURRENT},
    {"StageName", 8, ENGLISH},
    {"SaveStageName", 25, ENGLISH},
    {"NewBestTime", 1, CURRENT},
    {"Records", 1, CURRENT},
    {"NextAct", 1, CURRENT},
    {"Play", 1, CURRENT},
    {"TotalTime", 1, CURRENT},
    {"Instructions", 1, CURRENT},
    {"Settings", 1, CURRENT},
    {"StaffCredits", 1, CURRENT},
    {"About", 1, CURRENT},
    {"Music", 1, CURRENT},
    {"SoundFX", 1, CURRENT},
    {"SpinDash", 1, CURRENT},
    {"BoxArt", 1, CURRENT},
    {"Controls", 1, CURRENT},
    {"On", 1, CURRENT},
    {"Off", 1, CURRENT},
    {"CustomizeDPad", 1, CURRENT},
    {"DPadSize", 1, CURRENT},
    {"DPadOpacity", 1, CURRENT},
    {"HelpText1", 1, CURRENT},
    {"HelpText2", 1, CURRENT},
    {"HelpText3", 1, CURRENT},
    {"HelpText4", 1, CURRENT},
    {"HelpText5", 1, CURRENT},
    {"Version", 1, CURRENT},
    {"Privacy", 1, CURRENT},
    {"Terms", 1, CURRENT},
};

// Each read of the front-end: the key and the language it is looked up in.
std::vector<std::pair<std::string, std::string>> ReadsFor(const std::string &language) {
    // The result keeps table order and may hold the same pair twice. For "fr", RestartMessage
    // comes once from its CURRENT row and once from its NS row, both as (RestartMessage, fr); for
    // "ja" the second becomes (NSRestartMessage, ja). StoredUnits counts both reads, while the
    // missing-text check counts the key once.
    std::vector<std::pair<std::string, std::string>> reads;
    for (const KnownKey &k : kKnownKeys) {
        for (int i = 1; i <= k.count; ++i) {
            std::string key = k.count > 1 ? k.key + std::to_string(i) : std::string(k.key);
            if (k.section == ENGLISH)
                reads.push_back({key, "en"});
            else if (k.section == NS && language == "ja")
                reads.push_back({"NS" + key, "ja"});
            else
                reads.push_back({key, language});
        }
    }
    return reads;
}

// The comparison is exact, so the caller lowers the code first.
bool KnownLanguage(const std::string &code) {
    for (const char *l : kLanguages)
        if (code == l) return true;
    return false;
}

std::string LanguageList() {
    std::string list;
    for (const char *l : kLanguages) list += (list.empty() ? "" : ", ") + std::string(l);
    return list;
}

// Keys end at ':' on the entry line and lose spaces, tabs and ';' when it is read.
bool KeyCharacterOk(char c) {
    // The ranges are spelled out so that the answer does not hang on the locale, and a byte of a
    // multi-byte UTF-8 character matches none of them.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// The views point into the given text, which must outlive them. Blank lines are kept, so index + 1
// is the line number used in messages. "a\r\nb\n" gives "a", "b" and a last empty line; an empty
// text gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The test is <= because a text ending in '\n' leaves start equal to the size, and that last
    // empty line still has to be pushed. The break below then ends the loop.
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (stop == text.size()) break;
        start = stop + 1;
    }
    return lines;
}

// Trimmed text, or the inside of "..." taken as it is.
std::string_view TextValue(std::string_view raw) {
    std::string_view t = Trim(raw);
    // Quotes keep spaces at either end that Trim would remove. There are no escapes: quotes
    // further inside stay in the text, and a lone '"' fails the size test and is taken as it is.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return t;
}

} // namespace

std::optional<StringList> ParseStringSource(std::string_view text, const std::string &file, Diagnostics &diag,
                                            bool warnings) {
    // The caller's diag may already hold errors, so success is judged by whether the count grew
    // during this call.
    int errorsBefore = diag.ErrorCount();
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    StringList list;
    // An empty key means that no usable heading is in force: either none has come yet or the last
    // one was refused.
    std::string key;
    int keyLine = 0;
    std::map<std::pair<std::string, std::string>, int> seen;
    // Holds each accepted heading, even one with no texts under it, for the duplicate test and for
    // the warning about keys the menus never read.
    std::set<std::string> keys;
    // The entry that '|' lines add to, or null when there is none to continue. It points into
    // list.entries, so it must be set again after each push_back, which can move the elements.
    StringEntry *open = nullptr;
    auto lines = SplitLines(text);
    // Decodes one piece of text and reports the first problem found in it. On false an error has
    // been counted, so the parse as a whole ends in nullopt whatever is left in out.
    auto decode = [&](std::string_view utf8, int line, std::u32string &out) {
        size_t bad = 0;
        if (!DecodeUtf8(utf8, out, &bad)) {
            diag.Error(file, line, "not valid UTF-8 at column " + std::to_string(bad + 1));
            return false;
        }
        for (char32_t c : out) {
            if (c == '\t') {
                diag.Error(file, line, "a tab in the text: the engine drops tabs from texts; use spaces");
                return false;
            }
            // PutUnit writes the low 16 bits and makes no surrogate pairs: U+1F600 would come out
            // as the unit F600, a different character.
            if (c > 0xFFFF) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
                diag.Error(file, line,
                           std::string(code) + " lies outside the 16-bit characters the engine's text holds");
                return false;
            }
        }
        return true;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const int line = int(i) + 1;
        std::string_view raw = lines[i];
        std::string_view t = Trim(raw);
        // Blank lines and comments leave the open text alone, so '|' lines may go on after them.
        // An empty line within a text is written as a bare '|'.
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // A heading ends the text before it, even when the heading itself is refused.
            open = nullptr;
            if (t.back() != ']') {
                diag.Error(file, line, "a key heading is written [Key]");
                key.clear();
                continue;
            }
            // The first character is '[' and the last is ']', so there are at least two characters
            // and size - 2 cannot wrap below zero.
            key = std::string(Trim(t.substr(1, t.size() - 2)));
            // Set before the key is checked, so that texts under a refused key are skipped without
            // an error for each of them.
            keyLine = line;
            // all_of is true for an empty range, so "[]" needs the test of its own.
            bool ok = !key.empty() && std::all_of(key.begin(), key.end(), KeyCharacterOk);
            if (!ok) {
                diag.Error(file, line,
                           "'" + key + "' is no usable key: letters, digits, '_', '.' and '-' only");
                key.clear();
            } else if (key.size() > kMaxKeyLength) {
                diag.Error(file, line,
                           "the key is " + std::to_string(key.size()) + " characters long; at most " +
                               std::to_string(kMaxKeyLength));
                key.clear();
            } else if (!keys.insert(key).second) {
                diag.Error(file, line,
                           "[" + key + "] is given twice; put all its languages under one heading");
                key.clear();
            }
            continue;
        }
        if (t[0] == '|') {
            if (!open) {
                diag.Error(file, line, "a '|' line continues a text, but no text comes before it");
                continue;
            }
            std::u32string next;
            if (decode(TextValue(t.substr(1)), line, next)) open->lines.push_back(std::move(next));
            continue;
        }
        // The first colon splits the line and later ones belong to the text: "en: Time: 5" gives
        // the language "en" and the text "Time: 5".
        size_t colon = t.find(':');
        if (colon == std::string_view::npos) {
            diag.Error(file, line,
                       "expected '[Key]', 'xx: text' or '| more text', found '" + std::string(t) + "'");
            open = nullptr;
            continue;
        }
        std::string language = Lower(Trim(t.substr(0, colon)));
        if (!KnownLanguage(language)) {
            diag.Error(file, line,
                       "unknown language '" + language + "' (the engine knows " + LanguageList() + ")");
            open = nullptr;
            continue;
        }
        if (key.empty()) {
            if (!keyLine) diag.Error(file, line, "a text before the first [Key] heading");
            open = nullptr;
            continue;
        }
        // emplace leaves an existing element as it was, so on a duplicate it->second is still the
        // line of the first text.
        auto [it, added] = seen.emplace(std::make_pair(key, language), line);
        if (!added) {
            diag.Error(file, line,
                       language + " of [" + key + "] is given twice (first on line " +
                           std::to_string(it->second) + ")");
            open = nullptr;
            continue;
        }
        StringEntry entry;
        entry.key = key;
        entry.language = language;
        entry.line = line;
        std::u32string first;
        std::string_view value = Trim(t.substr(colon + 1));
        if (!decode(TextValue(value), line, first)) continue;
        // "en:" alone is an empty text, or the text of the '|' lines after it; "" is an empty line
        if (!value.empty()) entry.lines.push_back(std::move(first));
        list.entries.push_back(std::move(entry));
        open = &list.entries.back();
    }
    // The checks below look at the whole list and would give misleading results on a partly read
    // one, so any error stops here.
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;

    // What the menus will show: a key a language lacks is an empty text there, not English.
    std::set<std::string> languages;
    for (const StringEntry &e : list.entries) languages.insert(e.language);
    // English is checked even if the source has no "en" text, since the ENGLISH rows are read from
    // it for each language.
    languages.insert("en");
    std::set<std::string> readKeys;
    for (const std::string &language : languages) {
        std::string missing;
        int count = 0;
        std::set<std::string> counted;
        for (const auto &[k, l] : ReadsFor(language)) {
            // Recorded before the filter below, so a key read in another language still counts as
            // read. The "NS" keys get in here only when the source has a "ja" text.
            readKeys.insert(k);
            // Skips reads from another language (ENGLISH rows are judged when the loop reaches
            // "en"), texts that were given, and keys already counted for this language.
            if (l != language || seen.count({k, l}) || !counted.insert(k).second) continue;
            // The count goes on past eight but the names stop there: 11 missing texts give "lacks
            // 11 texts", eight names and ", ...".
            if (++count <= 8) missing += (missing.empty() ? "" : ", ") + k;
        }
        if (count && warnings)
            diag.Warning(file, 0,
                         language + " lacks " + std::to_string(count) + " text" + (count == 1 ? "" : "s") +
                             " the menus read (shown empty): " + missing + (count > 8 ? ", ..." : ""));
    }
    for (const std::string &k : keys)
        if (!readKeys.count(k) && warnings) diag.Warning(file, 0, "[" + k + "] is never read by the menus");
    // The limit applies to each language by itself, and a total equal to it still passes. This is
    // an error, so it is raised even with warnings off.
    for (const std::string &language : languages)
        if (StoredUnits(list, language) > kStringStoreUnits)
            diag.Error(file, 0,
                       language + " texts take " + std::to_string(StoredUnits(list, language)) +
                           " units; the engine's string store holds " + std::to_string(kStringStoreUnits));
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return list;
}

namespace {

// Low byte first on any host: U+3042 is written as 42 30. The character must not exceed 0xFFFF,
// which ParseStringSource ensures for texts.
void PutUnit(std::vector<uint8_t> &out, char32_t c) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
}

void PutUnits(std::vector<uint8_t> &out, std::u32string_view text) {
    for (char32_t c : text) PutUnit(out, c);
}

void PutAscii(std::vector<uint8_t> &out, std::string_view text) {
    // The step through uint8_t stops a signed char of 0x80 or more from being sign-extended.
    for (char c : text) PutUnit(out, char32_t(uint8_t(c)));
}

} // namespace

// Writes UTF-16, low byte first, with a byte order mark. The key Yes with the English text "Yes"
// becomes "en:Yes:", CR LF, a tab, "Yes", CR LF.
std::vector<uint8_t> EncodeStringList(const StringList &list, const std::string &sourceName) {
    std::vector<uint8_t> out;
    PutUnit(out, 0xFEFF);
    // The mark makes the first line no entry line, so a comment stands there.
    std::u32string name;
    DecodeUtf8(sourceName, name);
    PutAscii(out, "# written by quill strings from ");
    PutUnits(out, name);
    PutAscii(out, "\r\n");
    // English first, then the other languages in the engine's order, keys in the source's order.
    for (const char *language : kLanguages)
        for (const StringEntry &e : list.entries) {
            if (e.language != language) continue;
            PutAscii(out, e.language + ":" + e.key + ":\r\n");
            for (const std::u32string &line : e.lines) {
                // The tab sets a text line apart from an entry line, so a text that looks like
                // "en:Yes:" is still a text.
                PutUnit(out, '\t');
                PutUnits(out, line);
                PutAscii(out, "\r\n");
            }
        }
    return out;
}

// Adds up what the reads for one language take, English rows included, and counts a key as often
// as it is read. One line "Yes" takes 3 + 2 = 5 units; the lines "ab" and "cd" take 4 + 4 = 8.
size_t StoredUnits(const StringList &list, const std::string &language) {
    // Keyed by the same pair that ReadsFor returns. The pointers refer into list, which stays
    // unchanged here.
    std::map<std::pair<std::string, std::string>, const StringEntry *> find;
    for (const StringEntry &e : list.entries) find[{e.key, e.language}] = &e;
    size_t units = 0;
    for (const auto &read : ReadsFor(language)) {
        auto it = find.find(read);
        if (it == find.end() || it->second->lines.empty()) {
            units += 1; // an empty text: its terminator
            continue;
        }
        // each line and its carriage return; a line feed between lines, the terminator after the last
        for (const std::u32string &line : it->second->lines) units += line.size() + 2;
    }
    return units;
}

std::optional<std::vector<CreditLine>> ParseCredits(std::string_view text, const std::string &file,
                                                    Diagnostics &diag, bool warnings) {
    int errorsBefore = diag.ErrorCount();
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    static const char *const styles[4] = {"small", "title", "name", "logos"};
    std::vector<CreditLine> lines;
    // Counts styled lines only; blank ones are kept in the result but do not count towards either
    // limit.
    size_t creditCount = 0;
    auto all = SplitLines(text);
    // Blank lines mean something in the credits, so just one empty line is dropped: a text ending
    // in two line ends keeps one blank line.
    if (!all.empty() && all.back().empty()) all.pop_back(); // the final line end
    for (size_t i = 0; i < all.size(); ++i) {
        const int line = int(i) + 1;
        std::string_view t = Trim(all[i]);
        if (!t.empty() && t[0] == '#') continue;
        CreditLine credit;
        credit.line = line;
        if (t.empty()) {
            // A blank line keeps the style of a fresh CreditLine. The test for a negative style
            // below, EncodeCredits and StoredUnits rely on that default being negative.
            lines.push_back(credit);
            continue;
        }
        size_t space = t.find_first_of(" \t");
        std::string word = Lower(t.substr(0, space));
        std::string_view rest =
            space == std::string_view::npos ? std::string_view() : TextValue(t.substr(space));
        // The style number is the index in styles, so the order of that array decides the digit
        // EncodeCredits writes.
        for (int s = 0; s < 4; ++s)
            if (word == styles[s]) credit.style = s;
        // The numbered form works too: "[1] Sound" equals "title Sound". The space is needed,
        // because the word runs to the first space or tab and "[1]Sound" would be taken as one
        // unknown word.
        if (word.size() == 3 && word[0] == '[' && word[2] == ']' && word[1] >= '0' && word[1] <= '3')
            credit.style = word[1] - '0';
        if (credit.style < 0) {
            diag.Error(file, line, "'" + word + "' is no credit style: small, title, name or logos");
            continue;
        }
        if (credit.style == 3 && !rest.empty()) {
            diag.Error(file, line, "a logos line shows pictures and takes no text");
            continue;
        }
        std::u32string units;
        size_t bad = 0;
        if (!DecodeUtf8(rest, units, &bad)) {
            diag.Error(file, line, "not valid UTF-8");
            continue;
        }
        bool ok = true;
        for (char32_t c : units) {
            if (c > 0xFF) {
                diag.Error(file, line,
                           "'" + EncodeUtf8(c) +
                               "' cannot be written in the credits, which hold one byte a character (U+0000 "
                               "to U+00FF)");
                ok = false;
                break;
            }
            // Each character becomes one byte with its code point as value, so U+00E9 is stored as
            // the single byte E9 and not as UTF-8.
            credit.bytes += char(uint8_t(c));
        }
        if (!ok) continue;
        // The 3 is the "[n]" that EncodeCredits puts before the text.
        if (credit.bytes.size() + 3 > kMaxCreditLineBytes) {
            diag.Error(file, line,
                       "the line is " + std::to_string(credit.bytes.size()) + " characters long; at most " +
                           std::to_string(kMaxCreditLineBytes - 3));
            continue;
        }
        // Testing for equality reports the excess once, at the first line too many, however many
        // follow.
        if (++creditCount == kMaxCreditLines + 1)
            diag.Error(file, line,
                       "more than " + std::to_string(kMaxCreditLines) +
                           " credit lines: the engine reads no further");
        lines.push_back(std::move(credit));
    }
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    if (creditCount < kFewestCredits && warnings)
        diag.Warning(file, 0,
                     std::to_string(creditCount) + " credit lines: the staff credits screen needs at least " +
                         std::to_string(kFewestCredits));
    return lines;
}

// A line "title Sound" is written as "[1]Sound" and CR LF; a blank line is CR LF alone. The style
// must be a single digit, as '0' + style makes one character.
std::vector<uint8_t> EncodeCredits(const std::vector<CreditLine> &lines) {
    std::vector<uint8_t> out;
    for (const CreditLine &c : lines) {
        if (c.style >= 0) {
            out.push_back('[');
            out.push_back(uint8_t('0' + c.style));
            out.push_back(']');
            out.insert(out.end(), c.bytes.begin(), c.bytes.end());
        }
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// The "[n]" is not counted and blank lines take nothing: "title Sound" takes 5 + 1 = 6 units.
size_t StoredUnits(const std::vector<CreditLine> &lines) {
    size_t units = 0;
    for (const CreditLine &c : lines)
        if (c.style >= 0) units += c.bytes.size() + 1;
    return units;
}

// An empty languages list means no filter. The set makes the result sorted by code point, with
// each character once. Texts the menus never read are included.
std::u32string CharactersUsed(const StringList &list, const std::vector<std::string> &languages) {
    std::set<char32_t> used;
    for (const StringEntry &e : list.entries) {
        if (!languages.empty() &&
            std::find(languages.begin(), languages.end(), e.language) == languages.end())
            continue;
        for (const std::u32string &line : e.lines) used.insert(line.begin(), line.end());
    }
    return std::u32string(used.begin(), used.end());
}

std::u32string CharactersUsed(const std::vector<CreditLine> &lines) {
    std::set<char32_t> used;
    for (const CreditLine &c : lines)
        for (char b : c.bytes) used.insert(char32_t(uint8_t(b)));
    return std::u32string(used.begin(), used.end());
}

} // namespace quill::strings
