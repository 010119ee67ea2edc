// The engine's log lines: the frame they carry, the cut at the line size, and the test sink.
#include "engine/io/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared with Capture, which is a plain function and has no other place to keep what it receives.
std::vector<std::string> lines;

void Capture(const char *line) {
    lines.push_back(line);
}

TEST(EngineLog, LinesCarryTheFrameAndAreCutAtTheLineSize) {
    struct Case {
        const char *name;
        uint32_t frame;
        std::string text;
        // The prefix "pelta1: frame 12: " is 18 characters long and one more byte goes to the
        // terminator, which leaves ENGINE_LOG_LINE_SIZE - 19 for the text.
        std::string expected;
    } cases[] = {
        {"frame-number-prefix", 7, "hello", "pelta1: frame 7: hello"},
        {"frame-zero-before-the-first-frame", 0, "start", "pelta1: frame 0: start"},
        {"long-text-cut-to-the-line-size", 12, std::string(2000, 'x'),
         "pelta1: frame 12: " + std::string(ENGINE_LOG_LINE_SIZE - 1 - 18, 'x')},
    };
    SetEngineLogSink(Capture);
    for (const Case &c : cases) {
        lines.clear();
        engineLogFrame = c.frame;
        EngineLog("%s", c.text.c_str());
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.expected) << c.name;
    }
    // With the sink removed, a further line must no longer reach Capture.
    SetEngineLogSink(nullptr);
    lines.clear();
    EngineLog("to the platform");
    EXPECT_TRUE(lines.empty());
    // The frame number is global, so it is put back for tests that run later in the same process.
    engineLogFrame = 0;
}

} // namespace
