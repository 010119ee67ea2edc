// Input replays for the headless host: a text file of events, each tied to the frame before which it is
// applied. The format is described in host/headless/README.md.
#pragma once

#include <string>
#include <vector>

enum class ReplayAction { Touch, Move, Release, Clear, Key, SurfaceLost, AwaitChange };

struct ReplayEvent {
    int frame = 0;
    ReplayAction action = ReplayAction::Clear;
    int id = 0; // touch id, or key number 0-7
    float x = 0.0f;
    float y = 0.0f;
    int value = 0; // key state
    int line = 0;
};

// Parses the whole text; on problems returns false with one "name:line: message" per problem in *errors.
// Events come back ordered by frame, keeping the file's order within a frame.
bool ParseReplay(const std::string &name, const std::string &text, std::vector<ReplayEvent> *events,
                 std::vector<std::string> *errors);
