// Error reporting for the tools: every problem is "file:line: message" on stderr, and a run with
// any error writes nothing.
#pragma once

#include <string>
#include <string_view>

namespace quill {

class Diagnostics {
  public:
    // line 0 reports the file without a line number
    void Error(std::string_view file, int line, std::string_view message);
    void Warning(std::string_view file, int line, std::string_view message);
    bool Ok() const { return errorCount == 0; }
    int ErrorCount() const { return errorCount; }

  private:
    int errorCount = 0;
};

// Progress on stderr for long work; silenced by --quiet.
void SetQuiet(bool quiet);
bool IsQuiet();
void Progress(std::string_view message);

} // namespace quill
