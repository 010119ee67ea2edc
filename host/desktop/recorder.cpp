// Replay lines and the all-or-nothing recording file.
#include "host/desktop/recorder.h"

#include <charconv>

namespace {

// Indexed by the engine key number that SendKeys passes, so the order must match the engine's key
// bits.
const char *const keyNames[8] = {"up", "down", "left", "right", "a", "b", "c", "start"};

// to_chars without a precision gives the shortest text that reads back as the same float, whatever
// the locale.
std::string Number(float value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

} // namespace

// For example "12 touch 1 100.5 40": frame, event, touch id, x and y.
std::string ReplayTouchLine(const char *event, int frame, int id, float x, float y) {
    return std::to_string(frame) + " " + event + " " + std::to_string(id) + " " + Number(x) + " " + Number(y);
}

std::string ReplayReleaseLine(int frame, int id) {
    return std::to_string(frame) + " release " + std::to_string(id);
}

// A key number outside the table is written as the number itself.
std::string ReplayKeyLine(int frame, int key, bool down) {
    std::string name = key >= 0 && key < 8 ? keyNames[key] : std::to_string(key);
    return std::to_string(frame) + " key " + name + (down ? " 1" : " 0");
}

std::string ReplayEventLine(const char *event, int frame) {
    return std::to_string(frame) + " " + event;
}

bool InputRecorder::Open(const std::string &path) {
    // Must come before path_ changes, because Abandon uses the old path to remove the old
    // temporary file.
    Abandon();
    path_ = path;
    file_ = std::fopen((path + ".tmp").c_str(), "w");
    failed_ = false;
    return file_ != nullptr;
}

// Does nothing when no recording is open, so callers need not check. A failed write is remembered
// until Finish.
void InputRecorder::Line(const std::string &line) {
    if (!file_) return;
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) failed_ = true;
}

bool InputRecorder::Finish() {
    if (!file_) return false;
    // The file is closed even after a failed write, and the close counts too, since buffered text
    // may only reach the disk then.
    bool ok = std::fclose(file_) == 0 && !failed_;
    file_ = nullptr;
    std::string temp = path_ + ".tmp";
    if (ok) ok = std::rename(temp.c_str(), path_.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

void InputRecorder::Abandon() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove((path_ + ".tmp").c_str());
}
