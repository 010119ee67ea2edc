// Drives the front-end's screens frame by frame as the host would: a headless GL context, a temporary
// folder of small fixture assets (every texture, mesh, font, the string list and the credits the menus
// read), start-up through the engine's entry procedures, scripted touches and keys, and what each frame
// left behind: sounds started, host requests, native objects and the queued render states.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/device/device.h"
#include "tests/support/fixture_files.h"

namespace frontendtest {

// The surface of every driver: 854 x 480, so the view is 427 x 240 units and one surface pixel is half
// a unit (touches given in view units on the half-unit grid arrive exactly).
constexpr int DISPLAY_WIDTH = 854;
constexpr int DISPLAY_HEIGHT = 480;

// The fixture fonts: the 95 printable ASCII characters, every glyph 8 x 16 texels with this advance
// (by slot: heading, label, text). A language's own fonts add 1 (ja), 2 (ru), 3 (ko), 4 (zh) or 5 (zs)
// to the advance, so a test can tell which descriptor a glyph came from.
constexpr float FONT_ADVANCE[3] = {20.0f, 16.0f, 12.0f};
constexpr float FONT_LINE_HEIGHT = 24.0f;
constexpr float FONT_BASE = 20.0f;

// One entry of the string list: an entry line "language:key:" and its text lines.
struct StringEntry {
    std::string language;
    std::string key;
    std::vector<std::u16string> lines;
};

// Every key the front-end reads, in English, each text the key itself ("StartGame" reads "StartGame";
// the numbered stage names "StageName1" and so on).
std::vector<StringEntry> DefaultStrings();

// The string list file: 16-bit little-endian units, carriage return and line feed line ends.
fixture::ByteVector StringListFile(const std::vector<StringEntry> &entries);

// A credits file of 20 credit lines (styles 1, 2, 2, 0 repeated, with empty lines between groups) and
// one logo line.
std::string DefaultCredits();

// A mesh file: one quad of 4 vertices (side 2 x half) in frameCount key frames; key frame k is moved
// k units along x, so an animator's position can be read back from the vertices.
fixture::ByteVector MeshFile(int frameCount, float half = 16.0f);

// A font descriptor with the fixture glyphs and the given advance.
fixture::ByteVector FontFile(float advance);

// A small opaque white PNG.
fixture::ByteVector TexturePng(int width = 16, int height = 16);

// One quad queued in a textured or flat state (meshes are listed separately).
struct Quad {
    DrawVertex v[4]; // top-left, top-right, bottom-left, bottom-right
    int state;       // index in renderStateList
};

class ScreenDriver {
  public:
    // The folder with every default asset becomes the current directory; the engine's globals are
    // reset (a started engine is shut down, meshes and fonts released, input and requests cleared,
    // language 0, offline, save data zeroed, the save file inside the folder). Nothing runs yet.
    ScreenDriver();
    ~ScreenDriver();
    ScreenDriver(const ScreenDriver &) = delete;
    ScreenDriver &operator=(const ScreenDriver &) = delete;

    // False when this machine has no headless GL: callers skip their test.
    bool HasGl() const { return hasGl_; }
    fixture::LooseFiles &Files() { return files_; }

    // The host's start-up: the screen size, then StartupQuillEngine (strings, save data, ToviSplash).
    void Startup();
    // Start-up, the menu fonts, and MenuControl created in slot 0 in place of the splash, as the title
    // screen leaves it. Runs no frame.
    void StartAtMainMenu();

    // One host frame (ProcessMainLoop), with the host's polling of the requests afterwards.
    void Frame();
    void Frames(int count);
    // Runs frames until done() holds after a frame; returns the frames run, or -1 after limit frames.
    int RunUntil(const std::function<bool()> &done, int limit);
    int FrameNumber() const { return frame_; } // frames run so far

    // Input in view units (x right, y up, 0 at the centre), through the host's touch and key entries.
    void Touch(float x, float y, int id = 0); // puts a finger down, or moves it when it is down
    void Release(int id = 0);
    void Key(int key, bool down);
    // Down for one frame, then up. A key that was down in the last frame is first let up for a frame,
    // so that the press is a new one.
    void PressKey(int key);
    void Tap(float x, float y); // a touch for one frame, released before the next

    // Host requests seen by the polling after each frame, as {frame, message}; frames count from 1.
    struct Request {
        int frame;
        int message;
    };
    std::vector<Request> TakeRequests();
    // Sounds started during the last frame, and all sounds started so far as {frame, number}.
    const std::vector<int> &LastSounds() const { return lastSounds_; }
    const std::vector<Request> &SoundLog() const { return soundLog_; }

    // Native objects on the active list, in list order.
    NativeObject *Find(NativeFunction main, int nth = 0) const;
    int Count(NativeFunction main) const;

    // What the last frame queued.
    std::vector<RenderState> States() const;
    std::vector<Quad> Quads() const;
    std::vector<const MeshInfo *> MeshesDrawn() const;
    // Texture slot of a loaded path (any case), or -1.
    int TextureSlot(const std::string &path) const;

  private:
    void WriteDefaultAssets();

    fixture::LooseFiles files_;
    bool hasGl_ = false;
    int frame_ = 0;
    std::vector<int> downIds_;
    uint8_t keysInLastFrame_[8] = {};
    std::vector<Request> requests_;
    std::vector<int> lastSounds_;
    std::vector<Request> soundLog_;
};

} // namespace frontendtest
