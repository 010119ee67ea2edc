// Error reporting for the tools: every problem is "file:line: message" on stderr, and a run with
// any error writes nothing.
#pragma once

#include <string>
#include <set>
#include <string_view>
#include <vector>

namespace quill {

class Diagnostics {
  public:
    // Print: each message goes to stderr at once. Collect: messages are kept (in order) for the
    // caller to pass on, as `quill build` does with each job's, printing every one once. Silent:
    // only counted, for a second reading of a source whose problems another step reports.
    enum class Mode { Print, Collect, Silent };
    struct Line {
        bool error;
        std::string text; // "file:line: message", or "file:line: warning: message"
    };

    explicit Diagnostics(Mode mode = Mode::Print) : mode(mode) {}

    // line 0 reports the file without a line number
    void Error(std::string_view file, int line, std::string_view message);
    void Warning(std::string_view file, int line, std::string_view message);
    // A message formatted already (such as the script compiler's "file:line:col: message").
    void Add(bool error, std::string text);
    bool Ok() const { return errorCount == 0; }
    int ErrorCount() const { return errorCount; }
    const std::vector<Line> &Collected() const { return collected; }

  private:
    Mode mode;
    int errorCount = 0;
    std::vector<Line> collected;
    std::set<std::string> shown;
};

// Progress on stderr for long work; silenced by --quiet.
void SetQuiet(bool quiet);
bool IsQuiet();
void Progress(std::string_view message);

} // namespace quill
