// "key = value" text files with '#' comments, as the sound-effect and shape sources use them: the
// fields with their line numbers, and typed look-ups that report a bad or unknown field at its line.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct KeyValue {
    std::string key; // lower case
    std::string value;
    int line = 0;
    bool used = false;
};

// Splits lines at '='; '#' at the start of a line or after a space starts a comment (so note names
// such as C#5 stay whole). A line without '=' or a key given twice is reported. Keys are compared
// without case; '-' and '_' in keys are the same.
class KeyValueFile {
  public:
    KeyValueFile(std::string_view text, std::string file, Diagnostics &diag);

    bool Has(std::string_view key) const;
    // A number in [lo, hi]; the default when the key is absent. Reported when it is no number or
    // out of range.
    double Number(std::string_view key, double fallback, double lo, double hi);
    int Integer(std::string_view key, int fallback, int lo, int hi);
    // Numbers separated by spaces or commas, each in [lo, hi].
    std::vector<double> Numbers(std::string_view key, double lo, double hi);
    // One of the given words (without case); the default when absent.
    std::string Word(std::string_view key, std::string_view fallback,
                     std::initializer_list<std::string_view> allowed);
    bool Flag(std::string_view key, bool fallback); // yes/no, on/off, true/false, 1/0

    // Reports every key no look-up asked for.
    void ReportUnknown();

    const std::string &file() const { return file_; }
    int LineOf(std::string_view key) const;

  private:
    KeyValue *Find(std::string_view key);
    std::vector<KeyValue> fields_;
    std::string file_;
    Diagnostics &diag_;
};

// Shared by the text formats: the line without its comment ('#' at the start or after a space or tab).
std::string_view WithoutComment(std::string_view line);
// Trims spaces and tabs at both ends.
std::string_view Trim(std::string_view text);
std::string Lower(std::string_view text);
// A plain decimal or floating-point number filling the whole text.
bool ParseNumber(std::string_view text, double &out);

} // namespace quill
