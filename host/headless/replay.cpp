// Reads input replays: "<frame> <event> <arguments>" per line, '#' starts a comment.
#include "host/headless/replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace {

// The index of a name is the key number that ends up in ReplayEvent::id, so the order matters: "a"
// gives 4 and "start" gives 7. ToKey's loop bound and the message for an unknown key repeat this
// list and have to change with it.
const char *const keyNames[8] = {"up", "down", "left", "right", "a", "b", "c", "start"};

// The whole word must be consumed: "12x" stops at the x and is refused, as are an empty word, a
// leading '+' and a value too large for int. *out is written only on success.
bool ToInt(const std::string &text, int *out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    *out = value;
    return true;
}

// Same whole-word rule as ToInt. The finite check is needed because from_chars also accepts "inf"
// and "nan".
bool ToFloat(const std::string &text, float *out) {
    float value = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

bool ToKey(const std::string &text, int *out) {
    // Names are tried before numbers; no name reads as a number, so "b" and "5" both give 5
    // without a clash.
    for (int k = 0; k < 8; ++k)
        if (text == keyNames[k]) return *out = k, true;
    int number = 0;
    if (ToInt(text, &number) && number >= 0 && number < 8) return *out = number, true;
    return false;
}

} // namespace

bool ParseReplay(const std::string &name, const std::string &text, std::vector<ReplayEvent> *events,
                 std::vector<std::string> *errors) {
    events->clear();
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // *errors is appended to and may already hold entries, so the result compares its size with
    // this starting point.
    size_t errorsBefore = errors->size();
    while (std::getline(lines, line)) {
        ++lineNo;
        // Cutting before the split lets a comment follow an event on the same line. A line left
        // without words is skipped but still counted, which keeps reported line numbers right.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        // Each failure is followed by continue, so one bad line gives one message and the lines
        // after it are still checked.
        auto fail = [&](const std::string &message) {
            errors->push_back(name + ":" + std::to_string(lineNo) + ": " + message);
        };
        ReplayEvent event;
        event.line = lineNo;
        if (!ToInt(w[0], &event.frame) || event.frame < 0) {
            fail("expected a frame number (0 or more), found '" + w[0] + "'");
            continue;
        }
        if (w.size() < 2) {
            fail("missing event after the frame number");
            continue;
        }
        const std::string &what = w[1];
        auto arguments = [&](size_t count, const char *usage) {
            // The frame and the event name are words too, hence the 2: "10 touch 0 5 7" has five
            // words for three arguments.
            if (w.size() == count + 2) return true;
            fail("'" + what + "' takes " + usage);
            return false;
        };
        if (what == "touch" || what == "move") {
            if (!arguments(3, "ID X Y")) continue;
            event.action = what == "touch" ? ReplayAction::Touch : ReplayAction::Move;
            if (!ToInt(w[2], &event.id)) {
                fail("bad touch id '" + w[2] + "'");
                continue;
            }
            if (!ToFloat(w[3], &event.x) || !ToFloat(w[4], &event.y)) {
                fail("bad position '" + w[3] + " " + w[4] + "'");
                continue;
            }
        } else if (what == "release") {
            if (!arguments(1, "ID")) continue;
            event.action = ReplayAction::Release;
            if (!ToInt(w[2], &event.id)) {
                fail("bad touch id '" + w[2] + "'");
                continue;
            }
        } else if (what == "clear" || what == "surface-lost" || what == "await-change") {
            if (!arguments(0, "no arguments")) continue;
            event.action = what == "clear"          ? ReplayAction::Clear
                           : what == "surface-lost" ? ReplayAction::SurfaceLost
                                                    : ReplayAction::AwaitChange;
        } else if (what == "key") {
            if (!arguments(2, "KEY 0|1")) continue;
            event.action = ReplayAction::Key;
            if (!ToKey(w[2], &event.id)) {
                fail("unknown key '" + w[2] + "' (up down left right a b c start, or 0-7)");
                continue;
            }
            if (!ToInt(w[3], &event.value) || event.value < 0 || event.value > 1) {
                fail("key state must be 0 or 1, found '" + w[3] + "'");
                continue;
            }
        } else {
            fail("unknown event '" + what + "' (touch move release clear key surface-lost await-change)");
            continue;
        }
        events->push_back(event);
    }
    // Lines may be written in any frame order. The sort has to be stable so that a touch and its
    // release on one frame stay in that order: frames 5, 2, 5 become 2, 5, 5 with the earlier 5
    // first.
    std::stable_sort(events->begin(), events->end(),
                     [](const ReplayEvent &a, const ReplayEvent &b) { return a.frame < b.frame; });
    // On false, *events still holds the lines that parsed.
    return errors->size() == errorsBefore;
}
