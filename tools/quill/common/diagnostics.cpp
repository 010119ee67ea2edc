// Error and progress output of the tools.
#include "tools/quill/common/diagnostics.h"

#include <cstdio>

namespace quill {

static bool quietOutput = false;

static void Report(std::string_view kind, std::string_view file, int line, std::string_view message) {
    if (line > 0)
        std::fprintf(stderr, "%.*s:%d: %.*s%.*s\n", int(file.size()), file.data(), line, int(kind.size()),
                     kind.data(), int(message.size()), message.data());
    else
        std::fprintf(stderr, "%.*s: %.*s%.*s\n", int(file.size()), file.data(), int(kind.size()), kind.data(),
                     int(message.size()), message.data());
}

void Diagnostics::Error(std::string_view file, int line, std::string_view message) {
    ++errorCount;
    Report("", file, line, message);
}

void Diagnostics::Warning(std::string_view file, int line, std::string_view message) {
    Report("warning: ", file, line, message);
}

void SetQuiet(bool quiet) { quietOutput = quiet; }
bool IsQuiet() { return quietOutput; }

void Progress(std::string_view message) {
    if (!quietOutput) std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}

} // namespace quill
