// "key = value" text files for the tools.
#include "tools/quill/common/key_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace quill {

// Looks only at the character before each '#'. "note = C#5 # lead" gives "note = C#5 ": the first
// '#' follows 'C' and stays, the second follows a space and cuts. The space before the comment is
// left in, so the constructor trims after this call. The result is a view into line and must not
// outlive that text.
std::string_view WithoutComment(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

// '\r' counts as a blank here, so a file with CRLF line ends reads like one with LF. Text made of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// strtod needs a terminated string, hence the copy. It stops at the first character it cannot use,
// so the test of *end is what makes "12px" fail. errno is cleared first because strtod sets it on
// a range error but does not reset it. "inf" and "nan" do parse, and isfinite turns them away.
bool ParseNumber(std::string_view text, double &out) {
    std::string s(text);
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && errno == 0 && std::isfinite(out);
}

// The one spelling in which keys are stored and compared: " Fade-In " becomes "fade_in". Both the
// constructor and Find go through it, so callers may ask for either form.
static std::string KeyName(std::string_view key) {
    std::string out = Lower(Trim(key));
    for (char &c : out)
        if (c == '-') c = '_';
    return out;
}

// A faulty line is reported and left out, and reading goes on, so one run shows the problems of
// the whole text. Blank and comment lines still advance the line count.
KeyValueFile::KeyValueFile(std::string_view text, std::string file, Diagnostics &diag)
    : file_(std::move(file)), diag_(diag) {
    int line = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view raw = text.substr(start, stop - start);
        start = stop + 1;
        ++line;
        raw = Trim(WithoutComment(raw));
        if (raw.empty()) {
            if (stop == text.size()) break;
            continue;
        }
        size_t eq = raw.find('=');
        if (eq == std::string_view::npos) {
            diag_.Error(file_, line, "expected 'key = value', found '" + std::string(raw) + "'");
        } else {
            // Only the first '=' splits, so "a = b = c" has the value "b = c". An empty value is
            // kept as a field.
            KeyValue field{KeyName(raw.substr(0, eq)), std::string(Trim(raw.substr(eq + 1))), line, false};
            if (field.key.empty()) {
                // The first field with a key wins. A repeat is not stored, so look-ups and
                // ReportUnknown see each key once.
                diag_.Error(file_, line, "a key is missing before '='");
            } else if (KeyValue *earlier = Find(field.key)) {
                diag_.Error(file_, line,
                            "'" + field.key + "' is given twice (first on line " +
                                std::to_string(earlier->line) + ")");
            } else {
                fields_.push_back(std::move(field));
            }
        }
        if (stop == text.size()) break;
    }
}

// The pointer leads into fields_, which grows only in the constructor, so look-ups can hold it
// while they work. Finding a field does not mark it as used; the typed look-ups do that
// themselves.
KeyValue *KeyValueFile::Find(std::string_view key) {
    std::string name = KeyName(key);
    for (KeyValue &f : fields_)
        if (f.key == name) return &f;
    return nullptr;
}

bool KeyValueFile::Has(std::string_view key) const {
    return const_cast<KeyValueFile *>(this)->Find(key) != nullptr;
}

int KeyValueFile::LineOf(std::string_view key) const {
    const KeyValue *f = const_cast<KeyValueFile *>(this)->Find(key);
    return f ? f->line : 0;
}

// Stream formatting keeps limits short in messages: 0.5 shows as "0.5", where std::to_string would
// give "0.500000".
static std::string Show(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

double KeyValueFile::Number(std::string_view key, double fallback, double lo, double hi) {
    KeyValue *f = Find(key);
    if (!f) return fallback;
    // Marked before the value is checked, so a bad value is not reported a second time as an
    // unknown key.
    f->used = true;
    double v = 0;
    if (!ParseNumber(f->value, v)) {
        diag_.Error(file_, f->line, f->key + " must be a number, not '" + f->value + "'");
        return fallback;
    }
    if (v < lo || v > hi) {
        diag_.Error(file_, f->line,
                    f->key + " = " + f->value + " is outside " + Show(lo) + " to " + Show(hi));
        return fallback;
    }
    return v;
}

int KeyValueFile::Integer(std::string_view key, int fallback, int lo, int hi) {
    KeyValue *f = Find(key);
    if (!f) return fallback;
    // Number has already reported a bad or out-of-range value and then returns the fallback, which
    // is whole, so the test below adds no second message. The limits are ints, so the final cast
    // cannot overflow.
    double v = Number(key, fallback, lo, hi);
    if (v != std::floor(v)) {
        diag_.Error(file_, f->line, f->key + " must be a whole number, not '" + f->value + "'");
        return fallback;
    }
    return int(v);
}

std::vector<double> KeyValueFile::Numbers(std::string_view key, double lo, double hi) {
    std::vector<double> out;
    KeyValue *f = Find(key);
    if (!f) return out;
    f->used = true;
    std::string text = f->value;
    for (char &c : text)
        if (c == ',') c = ' ';
    std::istringstream in(text);
    std::string word;
    // A bad word is reported and skipped while the rest are kept, so the result can be shorter
    // than the list in the file. Callers that need a fixed count must check the size.
    while (in >> word) {
        double v = 0;
        if (!ParseNumber(word, v)) {
            diag_.Error(file_, f->line, f->key + ": '" + word + "' is not a number");
            continue;
        }
        if (v < lo || v > hi) {
            diag_.Error(file_, f->line, f->key + ": " + word + " is outside " + Show(lo) + " to " + Show(hi));
            continue;
        }
        out.push_back(v);
    }
    return out;
}

std::string KeyValueFile::Word(std::string_view key, std::string_view fallback,
                               std::initializer_list<std::string_view> allowed) {
    KeyValue *f = Find(key);
    if (!f) return std::string(fallback);
    f->used = true;
    // Only the value is lowered, so the words in allowed must be given in lower case to match. The
    // fallback is returned as it is, without being looked up in allowed.
    std::string v = Lower(f->value);
    for (std::string_view a : allowed)
        if (v == a) return v;
    std::string list;
    for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    diag_.Error(file_, f->line, f->key + " must be one of " + list + ", not '" + f->value + "'");
    return std::string(fallback);
}

bool KeyValueFile::Flag(std::string_view key, bool fallback) {
    KeyValue *f = Find(key);
    if (!f) return fallback;
    f->used = true;
    std::string v = Lower(f->value);
    if (v == "yes" || v == "on" || v == "true" || v == "1") return true;
    if (v == "no" || v == "off" || v == "false" || v == "0") return false;
    diag_.Error(file_, f->line, f->key + " must be yes or no, not '" + f->value + "'");
    return fallback;
}

// Call this after the last look-up: a field counts as known only once a typed look-up has asked
// for it. Has and LineOf do not count.
void KeyValueFile::ReportUnknown() {
    for (const KeyValue &f : fields_)
        if (!f.used) diag_.Error(file_, f.line, "unknown key '" + f.key + "'");
}

} // namespace quill
