// Error and progress output of the tools.
#include "tools/quill/common/diagnostics.h"

#include <cstdio>

namespace quill {

// Builds the text of errors and warnings, then prints, keeps or drops it by the mode of the
// Diagnostics object. Progress lines take a separate path: one flag shared by the whole process
// silences them, while errors still print.
static bool quietOutput = false;

static std::string Format(std::string_view kind, std::string_view file, int line, std::string_view message) {
    std::string out(file);
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
    out += kind;
    out += message;
    return out;
}

void Diagnostics::Add(bool error, std::string text) {
    if (error) ++errorCount;
    // a source read twice (a tileset two maps use) finds its problems twice: each is shown once, but
    // counted each time, so a reader that compares counts still sees it failed
    if (!shown.insert(text).second) return;
    if (mode == Mode::Print)
        std::fprintf(stderr, "%s\n", text.c_str());
    else if (mode == Mode::Collect)
        collected.push_back({error, std::move(text)});
}

void Diagnostics::Error(std::string_view file, int line, std::string_view message) {
    Add(true, Format("", file, line, message));
}

void Diagnostics::Warning(std::string_view file, int line, std::string_view message) {
    Add(false, Format("warning: ", file, line, message));
}

void SetQuiet(bool quiet) {
    quietOutput = quiet;
}
bool IsQuiet() {
    return quietOutput;
}

void Progress(std::string_view message) {
    // A string_view need not end in a zero byte, so the length is passed along.
    if (!quietOutput) std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}

} // namespace quill
