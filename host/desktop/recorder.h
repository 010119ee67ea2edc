// Recording what a player does in the window as an input replay for `pelta1 --headless --input`: every
// touch and engine key change, stamped with the number of frames run before it, in the replay format
// the headless runner reads. Replayed with the same pack, save file and surface size, the run repeats.
#pragma once

#include <cstdio>
#include <string>

// One replay line (without its newline). Coordinates are written exactly, so they read back the same.
std::string ReplayTouchLine(const char *event, int frame, int id, float x, float y); // "touch" or "move"
std::string ReplayReleaseLine(int frame, int id);
std::string ReplayKeyLine(int frame, int key, bool down);
std::string ReplayEventLine(const char *event, int frame); // "clear", "surface-lost"

class InputRecorder {
  public:
    ~InputRecorder() { Abandon(); }
    // Starts writing path.tmp; the replay appears under path when Finish succeeds.
    bool Open(const std::string &path);
    bool IsOpen() const { return file_ != nullptr; }
    void Line(const std::string &line);
    bool Finish();
    void Abandon();

  private:
    std::FILE *file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};
