// The window host: SDL2 events become the engine's input entries, one engine frame per 1/60 s of the
// clock, the game's requests become panels, notices, files and rumble, and the window's life cycle
// (focus, minimising, a lost GL context, closing) is handled as a phone's host would.
#include "host/desktop/window.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/common/game_check.h"
#include "host/common/pack_file.h"
#include "host/desktop/achievements.h"
#include "host/desktop/config.h"
#include "host/desktop/display_layout.h"
#include "host/desktop/frame_pacer.h"
#include "host/desktop/gamepads.h"
#include "host/desktop/input_map.h"
#include "host/desktop/overlay.h"
#include "host/desktop/overlay_text.h"
#include "host/desktop/paths.h"
#include "host/desktop/recorder.h"
#include "host/desktop/screenshot.h"

namespace {

using Clock = std::chrono::steady_clock;

// Touch ids double as bit positions in touchedSinceFrame_ and heldLifts_, so they must stay small
// and distinct: the mouse uses bit 0, and finger slot n uses bit n + 1.
constexpr int MOUSE_TOUCH_ID = 0; // fingers are 1 to 4
constexpr int MAX_FINGERS = 4;    // the engine keeps four touches
constexpr auto TOAST_TIME = std::chrono::milliseconds(3500);
// One millisecond. OpenWindow hands it to the pacer when vsync could be switched on, and gives the
// pacer 0 otherwise.
constexpr int64_t VSYNC_SNAP_NS = 1000000;
constexpr auto WATCH_INTERVAL = std::chrono::milliseconds(250); // how often the sources are looked at
constexpr auto WATCH_SETTLE = std::chrono::milliseconds(100);   // until an editor's save is complete
constexpr size_t BUILD_ERROR_LINES = 12;                        // shown over the game; the log has all

// Each reason is its own bit because several can hold at once. Losing the focus while a panel is
// open gives 1 | 4 = 5; closing the panel leaves 1, so the game stays paused until the focus
// returns.
enum PauseReason : uint8_t { PAUSE_FOCUS = 1, PAUSE_MINIMISED = 2, PAUSE_PANEL = 4 };

// Reads the whole file unchanged. An empty file counts as a success with empty text: the failed
// insertion marks the string stream, not the file, and only a real read error makes the result
// false. A file that cannot be opened leaves *text untouched.
bool ReadTextFile(const std::string &path, std::string *text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream bytes;
    bytes << file.rdbuf();
    *text = bytes.str();
    return !file.bad();
}

// Writes beside the target and renames over it, so a reader finds either the old text or the
// complete new one. The temporary file has to be in the same folder, since rename does not work
// across file systems. On any failure after opening, the temporary file is removed and the old
// file stays.
bool WriteTextFileAtomic(const std::string &path, const std::string &text) {
    std::string temp = path + ".tmp";
    std::FILE *file = std::fopen(temp.c_str(), "w");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the expression so that it runs even after a short write. Its result
    // counts too, because buffered bytes may only reach the disk here and a full disk can show up
    // this late.
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

// The size of what GL really draws into. SDL reports the size it asked the window system for, which can
// lag or differ (a fullscreen switch that the window manager refused); the EGL surface is the truth.
void RealDrawableSize(SDL_Window *window, int *width, int *height) {
    // SDL's size is the fallback. It is replaced only when there is a current EGL display and
    // surface and both queries give a positive size, so width and height come from the same source
    // and are not mixed.
    SDL_GL_GetDrawableSize(window, width, height);
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
        eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
        eglQuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

// "" when there may be a display to open a window on; otherwise the one line that says there is none.
std::string DisplayProblem() {
    // A variable that is set but empty counts as not set.
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    // a player who names a video driver knows what it needs
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return "";
    return "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); use --headless to run "
           "without one";
}

bool IsWebAddress(const std::string &text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 || text.rfind("file://", 0) == 0;
}

// Gives text such as "2024-05-01 09:30:00", 19 characters, which fits the buffer with room to
// spare. The zone is not part of the text; ShowAchievements adds "UTC" when it lists the entries.
std::string NowUtc() {
    std::time_t now = std::time(nullptr);
    std::tm parts;
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// SDL's masks cover the left and right key together, so either Ctrl gives MOD_CTRL. Caps Lock, Num
// Lock and the other modifiers are dropped, so they cannot keep a host shortcut from matching.
uint8_t ModifierBits(Uint16 mod) {
    uint8_t bits = 0;
    if (mod & KMOD_CTRL) bits |= MOD_CTRL;
    if (mod & KMOD_ALT) bits |= MOD_ALT;
    if (mod & KMOD_SHIFT) bits |= MOD_SHIFT;
    return bits;
}

// Every note gets the same lifetime from Toast, so the queue is also in order of expiry and the
// loop needs to look only at its front.
struct ToastNote {
    std::string text; // font text
    Clock::time_point until;
};

// A text shown over the paused game: the privacy and terms texts, the achievements list.
struct Panel {
    bool open = false;
    std::string title;
    std::string text;       // font text
    std::string openTarget; // a file the desktop can open instead, or ""
    // May be out of range between an event and the next drawing. The key and wheel handlers just
    // add to it, and DrawPanel clamps it to the lines there are.
    int scroll = 0;         // first line shown
    // The column count that lines was wrapped for. 0 means it must be wrapped again; DrawPanel
    // uses at least 10 columns, so 0 never matches by chance.
    int wrappedColumns = 0;
    std::vector<std::string> lines;
};

// One slot of fingers_. SDL's finger ids can be any number, so a finger is known to the engine by
// its slot plus one, and keeps that id until it lifts.
struct Finger {
    bool active = false;
    SDL_FingerID finger = 0;
};

// Lines of quill's output worth showing a maker: its problems, not its progress.
std::vector<std::string> BuildProblems(const std::string &output) {
    // Drops empty lines and those that start with "build: [", and keeps the others in order. The
    // result can be empty even for a failed build, which TakeBuild covers with a line of its own.
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("build: [", 0) != 0) lines.push_back(line);
    return lines;
}

// Owns the window, the GL context, the engine library and all input state. The engine and GL are
// used from the thread that calls Run; the watcher thread touches only the builder and the fields
// under watchMutex_, and the picture writers work on their own copies of the pixels.
class WindowHost {
  public:
    WindowHost(HostOptions options, GameBuilder *builder, std::vector<std::string> buildErrors)
        : options_(std::move(options)), builder_(builder), buildErrors_(std::move(buildErrors)) {}
    int Run();

  private:
    // Must run before OpenWindow, which depends on the fullscreen, scaling, vsync and scale
    // choices made here.
    bool LoadSettings();
    bool OpenWindow();
    void CloseWindow();
    void Loop();
    void Shutdown();

    void HandleEvent(const SDL_Event &event);
    void HandleWindowEvent(const SDL_WindowEvent &event);
    void HandleKey(const SDL_KeyboardEvent &event);
    void HandlePanelKey(SDL_Scancode scancode);
    void DoAction(int action, SDL_Scancode scancode);
    void SendKeys();
    void SendKeyMask(uint8_t keys);
    void PressTouch(int id, float drawableX, float drawableY);
    void MoveTouch(int id, float drawableX, float drawableY);
    void LiftTouch(int id);
    void FrameSawInput();

    void WatchSources();
    void TakeBuild();
    void DrawBuildErrors(int scale);
    void WindowToDrawable(int x, int y, float *dx, float *dy) const;

    void RunFrames(int count);
    void PollRequests();
    void ShowText(bool privacy);
    void ShowAchievements();
    void EarnAchievement(int number);
    std::string AchievementName(int number);
    bool ReadGameFile(const std::string &path, std::string *text) const;

    void SetPause(PauseReason reason, bool on);
    void ReleaseAllInput();
    void OpenPanel(const std::string &title, const std::string &text, const std::string &openTarget);
    void ClosePanel();
    void Toast(const std::string &text);
    void Log(const std::string &text) const;

    void UpdateLayout();
    void ToggleFullscreen();
    bool CheckContext();
    void RenewContext(const char *reason);
    bool MakeCanary();

    void CaptureScreenshot();
    void DrawOverlay();
    void DrawPanel(int scale);
    // Rounds the height to the nearest multiple of 400 pixels, with 1 as the least: 240 gives 440
    // / 400 = 1, 720 gives 920 / 400 = 2 and 1080 gives 1280 / 400 = 3.
    int TextScale() const { return std::max(1, (drawableHeight_ + 200) / 400); }

    // Starts as the command line and is completed on the way: LoadSettings fills in what was left
    // unset, and Run replaces width and height with the surface size before the engine starts.
    HostOptions options_;
    DesktopConfig config_;
    HostPaths paths_;
    std::string achievementsPath_;

    SDL_Window *window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint canary_ = 0;
    bool fullscreen_ = false;
    bool vsync_ = false;
    Scaling scaling_ = Scaling::Integer;
    int drawableWidth_ = 0;
    int drawableHeight_ = 0;
    GameLayout layout_;
    // UpdateLayout compares against this to tell the engine about a size once, not at every window
    // event.
    int sentWidth_ = 0; // the surface size the engine was last told
    int sentHeight_ = 0;

    EngineLibrary library_;
    JNIEnv *env_ = nullptr;
    bool running_ = true;
    // The time stamp of every recorded input line. It counts each engine frame, including the one
    // run for the still picture on pausing, because a replay has to run that frame too.
    int framesRun_ = 0;
    FramePacer pacer_;

    InputSources sources_;
    Gamepads pads_;
    // The key mask the engine currently holds; SendKeyMask sends only the differences from it.
    uint8_t sentKeys_ = 0;
    KeyLatch keyLatch_;
    unsigned touchedSinceFrame_ = 0; // touch ids pressed since the last frame, as bits
    unsigned heldLifts_ = 0;         // their lifts, held back until a frame has seen the touch
    bool mouseDown_ = false;
    Finger fingers_[MAX_FINGERS];
    bool fastForward_ = false;
    // The key that started fast forward, so that its release ends it even when the modifiers have
    // been let go first. -1 when no key is being waited for.
    int fastForwardScancode_ = -1;

    uint8_t pauseMask_ = 0;
    // Set when a pause begins or a new context loses the picture, and cleared once the loop has
    // copied a frame into the overlay's still texture.
    bool needStill_ = false;
    Panel panel_;
    std::deque<ToastNote> toasts_;
    bool showCounter_ = false;
    double fps_ = 0.0;
    int fpsFrames_ = 0;
    Clock::time_point fpsSince_ = Clock::now();

    Overlay overlay_;
    InputRecorder recorder_;
    bool screenshotPending_ = false;
    int nextShot_ = 1;
    // Joined in Shutdown. A thread still joinable when this vector is destroyed would end the
    // whole process.
    std::vector<std::thread> writers_;
    bool namesLoaded_ = false;
    std::map<int, std::string> achievementNames_;

    // --watch: a thread looks at the sources and builds; the window's loop takes each result between
    // two frames. While a result waits, the thread neither looks nor builds, so it alone uses the
    // builder until then.
    GameBuilder *builder_ = nullptr;
    std::vector<std::string> buildErrors_; // shown over the game until a build succeeds
    GameReload reload_;
    std::thread watcher_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    // This flag, buildReady_ and build_ are shared with the watcher thread and are read and
    // written under watchMutex_.
    bool watchStop_ = false;
    bool buildReady_ = false;
    BuildOutcome build_;
};

// Progress messages, silenced by the quiet option. Failures that must be seen even then are
// written to stderr directly by their callers.
void WindowHost::Log(const std::string &text) const {
    if (!options_.quiet) std::fprintf(stderr, "pelta1: %s\n", text.c_str());
}

// ---- settings ----

bool WindowHost::LoadSettings() {
    // Settings are decided in layers: the built-in defaults, then the file over them, then the
    // command line over both. A broken file stops the start, so the player's settings are not
    // silently replaced by defaults.
    paths_ = HostPathsFromEnvironment();
    config_ = DefaultDesktopConfig();
    std::string configPath = options_.configPath.empty() ? ConfigFilePath(paths_) : options_.configPath;
    std::string text;
    if (ReadTextFile(configPath, &text)) {
        std::vector<std::string> errors;
        if (!ParseDesktopConfig(configPath, text, &config_, &errors)) {
            std::string all;
            for (const std::string &error : errors) all += error + "\n";
            // Removes the last newline. This relies on ParseDesktopConfig giving at least one
            // error whenever it returns false, as pop_back on an empty string is undefined.
            all.pop_back();
            ReportStartupProblem(options_,
                                 all + "\n(fix the settings file, or delete it to get the defaults back)");
            return false;
        }
    } else if (!options_.configPath.empty()) {
        // A settings file named on the command line has to exist. The default one may be missing,
        // and is then created below.
        ReportStartupProblem(options_, configPath + ": cannot read the settings file");
        return false;
    } else if (MakeFolders(paths_.configDir)) {
        // a first run: leave a file with every setting for the player to change
        if (WriteTextFileAtomic(configPath, DefaultConfigText())) Log("settings written to " + configPath);
    }

    // the command line wins over the file
    fullscreen_ =
        options_.fullscreen == Toggle::Unset ? config_.fullscreen : options_.fullscreen == Toggle::On;
    scaling_ = options_.scaling == Scaling::Unset ? config_.scaling : options_.scaling;
    vsync_ = options_.vsync == Toggle::Unset ? config_.vsync : options_.vsync == Toggle::On;
    // 0 stands for no fixed scale in both places. If the settings leave it at 0 too, OpenWindow
    // picks a scale from the size of the display.
    if (options_.scale == 0) options_.scale = config_.scale;
    if (options_.language < 0) options_.language = config_.language;
    if (options_.language < 0) {
        // The usual locale order: LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty
        // variable is passed over like a missing one. This is reached only when neither the
        // command line nor the settings name a language.
        const char *locale = std::getenv("LC_ALL");
        if (!locale || !*locale) locale = std::getenv("LC_MESSAGES");
        if (!locale || !*locale) locale = std::getenv("LANG");
        int wanted = LanguageFromLocale(locale ? locale : "");
        // the system's language only when the game has texts in it: the menus would be blank
        std::vector<uint8_t> strings;
        std::vector<int> available;
        // The leading :: is needed: inside the class, the member ReadGameFile hides the function
        // of that name outside it. When the list cannot be read, available stays empty and
        // PlayableLanguage decides on that.
        if (::ReadGameFile({options_.dataPath, options_.dataOffset}, "Data/Game/StringList.txt", &strings))
            available = StringListLanguages(strings);
        options_.language = PlayableLanguage(wanted, available);
        if (options_.language != wanted)
            Log("the game has no texts in " + std::string(LanguageCode(wanted)) +
                " (the system's language); playing in English");
    }
    // a maker looks at the game while editing in another window: it must go on without the focus
    if (builder_) config_.pauseOnFocusLoss = false;
    if (options_.online == Toggle::Unset) options_.online = config_.achievements ? Toggle::On : Toggle::Off;

    // The folder is created only for the default save path. For a path the player gave, Run just
    // warns when its folder cannot be used and goes on.
    if (options_.savePath.empty()) {
        if (!MakeFolders(paths_.dataDir)) {
            ReportStartupProblem(options_, paths_.dataDir + ": cannot create the folder for the save file");
            return false;
        }
        options_.savePath = DefaultSavePath(paths_);
    }
    achievementsPath_ = AchievementsPathForSave(options_.savePath);
    return true;
}

// ---- window and context ----

bool WindowHost::OpenWindow() {
    // GL ES through EGL also under X11, where SDL would otherwise ask GLX for a desktop context.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The hints have to be set before SDL_Init, as SDL reads the driver ones while the video
    // system and the context are set up.
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // real touches stay touches, and the mouse stays the mouse
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (std::string problem = DisplayProblem(); !problem.empty()) {
        ReportStartupProblem(options_, problem);
        return false;
    }
    // Later failures have to undo this call, through SDL_Quit here or through CloseWindow once
    // there may be a window.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ReportStartupProblem(options_, std::string("no display (") + SDL_GetError() + "); try --headless");
        return false;
    }
    // Without a display SDL falls back to drivers that draw nowhere: a game nobody sees, running until
    // it is killed. Only a player who asks for one of them by name gets it.
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        ReportStartupProblem(options_, "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not "
                                       "set); use --headless to run without one");
        SDL_Quit();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // A size from the command line is used as given. Otherwise the window is a whole multiple of
    // the game's frame, FRAME_MAX_WIDTH by FRAME_LINES, so that integer scaling can fill it.
    int width = options_.width, height = options_.height;
    if (!options_.sizeGiven) {
        int scale = options_.scale;
        if (scale == 0) {
            // The 1280 x 720 stands in when SDL cannot tell the usable area.
            SDL_Rect usable = {0, 0, 1280, 720};
            SDL_GetDisplayUsableBounds(0, &usable);
            scale = AutoWindowScale(usable.w, usable.h);
        }
        width = FRAME_MAX_WIDTH * scale;
        height = FRAME_LINES * scale;
    }
    // The window stays hidden until its size, minimum size and fullscreen state are settled, so
    // the player does not see it jump.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ =
        SDL_CreateWindow("Pelta 1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!window_ || !context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
        ReportStartupProblem(options_,
                             std::string("cannot open an OpenGL ES 1.1 window (") + SDL_GetError() + ")");
        CloseWindow();
        return false;
    }
    // On high-density screens a window point is several pixels: size the window so that its drawable
    // has the pixels asked for.
    int pointsWidth = 1, pointsHeight = 1, pixelsWidth = 1, pixelsHeight = 1;
    SDL_GetWindowSize(window_, &pointsWidth, &pointsHeight);
    SDL_GL_GetDrawableSize(window_, &pixelsWidth, &pixelsHeight);
    if (pixelsWidth != pointsWidth && pointsWidth > 0 && pixelsWidth > 0) {
        // For example, 1280 pixels are asked for on a screen with two pixels per point: the window
        // was made 1280 points wide and its drawable is 2560 pixels, so density is 2 and the
        // window is set to 640 points. Adding 0.5 rounds to the nearest point.
        double density = double(pixelsWidth) / pointsWidth;
        SDL_SetWindowSize(window_, std::max(1, int(width / density + 0.5)),
                          std::max(1, int(height / density + 0.5)));
    }
    double density = pointsWidth > 0 ? double(pixelsWidth) / pointsWidth : 1.0;
    // The minimum is also given in points, so it is divided by the density in the same way.
    SDL_SetWindowMinimumSize(window_, int(FRAME_MIN_WIDTH / density), int(FRAME_LINES / density));
    if (fullscreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowWindow(window_);

    // vsync_ ends up true only if it was wanted and the driver accepted the interval. The pacer's
    // snapping and the "(no vsync)" note in the frame counter both go by this result, not by the
    // setting.
    vsync_ = vsync_ && (SDL_GL_SetSwapInterval(1) == 0);
    if (!vsync_) SDL_GL_SetSwapInterval(0);
    pacer_.snapNs = vsync_ ? VSYNC_SNAP_NS : 0;
    RealDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    layout_ = LayoutGame(drawableWidth_, drawableHeight_, scaling_);
    return MakeCanary();
}

// A texture the host owns: when a check finds it gone, the context was replaced under us.
bool WindowHost::MakeCanary() {
    // Its content does not matter, only that the name exists. It must be bound once, because
    // glIsTexture reports a name from glGenTextures as a texture only after its first binding.
    glGenTextures(1, &canary_);
    glBindTexture(GL_TEXTURE_2D, canary_);
    const uint8_t pixel[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return canary_ != 0;
}

// Copes with a window or context that was never made, so a failed start can call it at any stage.
// The context goes before the window it was made for, and the pointers are cleared because
// SDL_Quit ends everything behind them.
void WindowHost::CloseWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
}

// The render device builds its projection from the surface's shape only when it starts, and the size
// entry keeps it; a surface that changes shape while the game runs (a resized window, a fullscreen
// switch) needs the projection the device would have built for the new shape, or every 3D-drawn
// picture is squeezed. Same construction: x scaled by 320 / (240 x aspect), then a 90-degree
// perspective with aspect 0.75, near 1 and far 5000.
void RestoreGameProjection(int width, int height) {
    // A 4:3 surface such as 320 x 240 gives an x scale of 320 / (1.333 x 240) = 1. At 16:9 it is
    // 320 / (1.778 x 240) = 0.75, which narrows the picture in clip space by just as much as the
    // wider surface stretches it.
    float aspect = float(uint32_t(width)) / float(uint32_t(height));
    const float zNear = 1.0f, zFar = 5000.0f, t = std::tan(90.0f * 0.017453292f * 0.5f);
    // Column by column, as GL expects. The half angle is 45 degrees, so t is about 1: element 0 is
    // 1 and element 5 is 1.333. The +1 in element 11 makes w equal to z, so the view looks along
    // positive z, unlike the usual GL matrix with -1.
    GLfloat perspective[16] = {};
    perspective[0] = 1.0f / t;
    perspective[5] = 1.0f / (t * 0.75f);
    perspective[10] = (zFar + zNear) / (zFar - zNear);
    perspective[11] = 1.0f;
    perspective[14] = -2.0f * zFar * zNear / (zFar - zNear);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // GL multiplies on the right, so the perspective is applied to a point first and this scale
    // works on its result.
    glScalef(320.0f / (aspect * 240.0f), 1.0f, 1.0f);
    glMultMatrixf(perspective);
    // Back to the modelview matrix, or later matrix calls would change the projection just built.
    glMatrixMode(GL_MODELVIEW);
}

// Needs a running engine, as it calls into the library; OpenWindow therefore computes its first
// layout itself. The engine is told only when the surface size differs from the last one sent, so
// moving the picture within the bars costs it nothing.
void WindowHost::UpdateLayout() {
    RealDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    layout_ = LayoutGame(drawableWidth_, drawableHeight_, scaling_);
    if (layout_.surfaceWidth != sentWidth_ || layout_.surfaceHeight != sentHeight_) {
        library_.Pelta1Renderer_SetScreenDimensions(env_, nullptr, layout_.surfaceWidth,
                                                    layout_.surfaceHeight);
        RestoreGameProjection(layout_.surfaceWidth, layout_.surfaceHeight);
        sentWidth_ = layout_.surfaceWidth;
        sentHeight_ = layout_.surfaceHeight;
        // A note for whoever reads the recording, not a replay event: it tells from which frame
        // the coordinates belong to another surface size.
        recorder_.Line("# surface " + std::to_string(sentWidth_) + "x" + std::to_string(sentHeight_) +
                       " from frame " + std::to_string(framesRun_));
    }
    // Set even when the surface size is unchanged, because its place in the window may have moved.
    // Layouts count y from the top and GL from the bottom, which ViewportBottom converts.
    glViewport(layout_.x, ViewportBottom(layout_, drawableHeight_), layout_.surfaceWidth,
               layout_.surfaceHeight);
    panel_.wrappedColumns = 0;
}

void WindowHost::ToggleFullscreen() {
    // The state is switched before SDL is asked, and UpdateLayout then measures what the window
    // really became. If the window manager refuses or delays the switch, Loop notices the later
    // size change by itself.
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Log(fullscreen_ ? "fullscreen" : "windowed");
    UpdateLayout();
    if (config_.renewContextOnToggle)
        RenewContext("the GL context was renewed after the fullscreen switch");
    else
        CheckContext();
}

// Returns false when the context had to be renewed. The binding is tested first because
// glIsTexture asks whichever context is current and would say nothing about ours otherwise.
bool WindowHost::CheckContext() {
    if (SDL_GL_GetCurrentContext() != context_ && SDL_GL_MakeCurrent(window_, context_) != 0) {
        RenewContext("the GL context was lost");
        return false;
    }
    if (!glIsTexture(canary_)) {
        RenewContext("the GL context was replaced");
        return false;
    }
    return true;
}

// As a phone does when its surface comes back: a new context, the start-up entry (which now only
// rebuilds the render device) and the screen size.
void WindowHost::RenewContext(const char *reason) {
    // The textures can be deleted only while their own context is current. Otherwise the names
    // mean nothing, or could belong to something else, so they are just forgotten.
    if (SDL_GL_GetCurrentContext() == context_) {
        OverlayRelease(&overlay_);
        glDeleteTextures(1, &canary_);
    }
    OverlayForget(&overlay_);
    // The old context is released from the thread before it is deleted, since a context that is
    // still current is not destroyed at once.
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
        std::fprintf(stderr, "pelta1: cannot make a new OpenGL ES context (%s)\n", SDL_GetError());
        // Without a context there is nothing to draw with. Clearing running_ lets the loop end and
        // Shutdown still close the recording and join the threads.
        running_ = false;
        return;
    }
    if (vsync_) SDL_GL_SetSwapInterval(1);
    MakeCanary();
    OverlayInit(&overlay_);
    // The new context must be current by now, as the engine rebuilds its GL objects in it. The
    // host's own textures are made again just before, for the same reason.
    library_.Pelta1Renderer_StartupQuillEngine(env_, nullptr);
    library_.Pelta1Renderer_SetScreenDimensions(env_, nullptr, layout_.surfaceWidth, layout_.surfaceHeight);
    sentWidth_ = layout_.surfaceWidth;
    sentHeight_ = layout_.surfaceHeight;
    glViewport(layout_.x, ViewportBottom(layout_, drawableHeight_), layout_.surfaceWidth,
               layout_.surfaceHeight);
    recorder_.Line(ReplayEventLine("surface-lost", framesRun_));
    // The still picture was lost with the old context. A paused game therefore runs one more frame
    // to get a new one.
    if (pauseMask_) needStill_ = true;
    Log(std::string(reason) + "; the engine restarted its renderer");
}

// ---- pausing ----

void WindowHost::SetPause(PauseReason reason, bool on) {
    // Only the step from no reason to some reason stops the game, and only the step back to none
    // starts it again. Further reasons in between just change bits, so sound and input are not
    // stopped twice, and clearing a reason that was not set does nothing.
    uint8_t before = pauseMask_;
    pauseMask_ = on ? uint8_t(pauseMask_ | reason) : uint8_t(pauseMask_ & ~reason);
    if (!before && pauseMask_) {
        // as a phone app leaving the screen: nothing held, no sound
        ReleaseAllInput();
        library_.Pelta1Renderer_StopAudioBufferQueue(env_, nullptr);
        needStill_ = true;
        if (reason == PAUSE_FOCUS)
            Log("paused (the window lost focus)");
        else if (reason == PAUSE_MINIMISED)
            Log("paused (the window is minimised)");
    } else if (before && !pauseMask_) {
        library_.Pelta1Renderer_StartAudioBufferQueue(env_, nullptr);
        PacerReset(&pacer_);
        Log("resumed");
    }
}

// Clears what the host believes is held first and then sends the difference, so the engine gets an
// ordinary release for each key it still has down.
void WindowHost::ReleaseAllInput() {
    sources_.keysHeld.reset();
    for (PadState &pad : sources_.pads) {
        pad.buttons.reset();
        for (int16_t &axis : pad.axes) axis = 0;
    }
    keyLatch_.Clear();
    SendKeys();
    // Held lifts count as touches as well: the finger is already up, but the engine has not been
    // told. One clear replaces all of the single lifts, so their bits are dropped here and must
    // not be sent later.
    bool anyTouch = mouseDown_ || heldLifts_ != 0;
    touchedSinceFrame_ = heldLifts_ = 0;
    for (Finger &finger : fingers_) anyTouch = anyTouch || finger.active, finger.active = false;
    mouseDown_ = false;
    if (anyTouch) {
        library_.Pelta1Activity_ClearTouchData(env_, nullptr);
        recorder_.Line(ReplayEventLine("clear", framesRun_));
    }
    fastForward_ = false;
}

// ---- input ----

void WindowHost::SendKeys() {
    // The wanted keys pass through the latch first, so a key that goes down and up between two
    // frames can still be seen; FrameSawInput tells the latch when a frame has run.
    SendKeyMask(keyLatch_.Update(EngineKeyMask(config_, sources_)));
}

void WindowHost::SendKeyMask(uint8_t keys) {
    // The exclusive or leaves the keys that differ. With 0b0011 sent and 0b0110 wanted it is
    // 0b0101: key 0 is released, key 2 is pressed, and key 1 stays down without a new event.
    unsigned changed = unsigned(keys ^ sentKeys_);
    for (int k = 0; k < ENGINE_KEY_COUNT; ++k) {
        if (!((changed >> k) & 1u)) continue;
        int down = (keys >> k) & 1;
        library_.Pelta1Activity_SetKeyData(env_, nullptr, k, down);
        recorder_.Line(ReplayKeyLine(framesRun_, k, down != 0));
    }
    sentKeys_ = keys;
}

void WindowHost::WindowToDrawable(int x, int y, float *dx, float *dy) const {
    // window points to pixels: SDL's two sizes agree on the density even when they are not the truth
    int width = 1, height = 1, pixelsWidth = 1, pixelsHeight = 1;
    // With a window of 640 points and a drawable of 1280 pixels, x = 100 becomes 200. The lower
    // bound of 1 avoids a division by zero for a window without a size.
    SDL_GetWindowSize(window_, &width, &height);
    SDL_GL_GetDrawableSize(window_, &pixelsWidth, &pixelsHeight);
    *dx = float(x) * float(pixelsWidth) / float(std::max(width, 1));
    *dy = float(y) * float(pixelsHeight) / float(std::max(height, 1));
}

// Callers have already checked that the point lies on the game's surface. The id must not be in
// use, except when its lift is still held back; that lift is then sent first, so the engine sees
// two separate touches.
void WindowHost::PressTouch(int id, float drawableX, float drawableY) {
    float x, y;
    DrawableToSurface(layout_, drawableX, drawableY, &x, &y);
    unsigned bit = 1u << id;
    if (heldLifts_ & bit) { // a second tap before a frame saw the first: the first ends now
        heldLifts_ &= ~bit;
        library_.Pelta1Activity_RemoveTouch(env_, nullptr, id);
        recorder_.Line(ReplayReleaseLine(framesRun_, id));
    }
    library_.Pelta1Activity_AddTouch(env_, nullptr, x, y, id);
    recorder_.Line(ReplayTouchLine("touch", framesRun_, id, x, y));
    // From here until the next frame, LiftTouch holds back the lift of this id.
    touchedSinceFrame_ |= bit;
}

void WindowHost::MoveTouch(int id, float drawableX, float drawableY) {
    float x, y;
    DrawableToSurface(layout_, drawableX, drawableY, &x,
                      &y); // a finger sliding into the bars stays at the edge
    library_.Pelta1Activity_SetTouch(env_, nullptr, x, y, id);
    recorder_.Line(ReplayTouchLine("move", framesRun_, id, x, y));
}

void WindowHost::LiftTouch(int id) {
    // a click shorter than a frame would never be seen: its lift waits for the next frame
    if (touchedSinceFrame_ & (1u << id)) {
        heldLifts_ |= 1u << id;
        return;
    }
    library_.Pelta1Activity_RemoveTouch(env_, nullptr, id);
    recorder_.Line(ReplayReleaseLine(framesRun_, id));
}

// After every frame: the presses it saw may now be let go.
void WindowHost::FrameSawInput() {
    // Cleared before the lifts go out, so a lift that arrives later is sent at once. For
    // heldLifts_ = 0b101 the loop lifts ids 0 and 2 and stops as soon as no bit is left.
    touchedSinceFrame_ = 0;
    for (int id = 0; heldLifts_ != 0; ++id) {
        if (!(heldLifts_ & (1u << id))) continue;
        heldLifts_ &= ~(1u << id);
        library_.Pelta1Activity_RemoveTouch(env_, nullptr, id);
        // framesRun_ has already been raised, so a quick click at frame 10 is recorded as a touch
        // at 10 and a lift at 11, and the replay also shows it to one whole frame.
        recorder_.Line(ReplayReleaseLine(framesRun_, id));
    }
    SendKeyMask(keyLatch_.FrameRan(EngineKeyMask(config_, sources_)));
}

// The order decides who gets a key: host actions first, then an open panel, then the release of
// fast forward, then the game. Repeats start no action and do not reach the game, but they do
// reach a panel, so holding an arrow key scrolls it.
void WindowHost::HandleKey(const SDL_KeyboardEvent &event) {
    SDL_Scancode scancode = event.keysym.scancode;
    bool down = event.type == SDL_KEYDOWN;
    if (down && !event.repeat) {
        int action = HostActionForKey(config_, scancode, ModifierBits(event.keysym.mod));
        if (action >= 0) {
            DoAction(action, scancode);
            return;
        }
    }
    if (panel_.open) {
        if (down) HandlePanelKey(scancode);
        return;
    }
    if (!down && scancode == fastForwardScancode_) {
        fastForward_ = false;
        fastForwardScancode_ = -1;
        return;
    }
    // The range check protects the index into keysHeld below, which has SCANCODE_COUNT entries.
    if (event.repeat || !IsGameKey(config_, scancode) || scancode >= SCANCODE_COUNT) return;
    if (down && pauseMask_) return; // nothing reaches a paused game
    sources_.keysHeld[size_t(scancode)] = down;
    SendKeys();
}

void WindowHost::HandlePanelKey(SDL_Scancode scancode) {
    int page = 10;
    switch (scancode) {
        case SDL_SCANCODE_UP: panel_.scroll -= 1; break;
        case SDL_SCANCODE_DOWN: panel_.scroll += 1; break;
        case SDL_SCANCODE_PAGEUP: panel_.scroll -= page; break;
        case SDL_SCANCODE_PAGEDOWN: panel_.scroll += page; break;
        case SDL_SCANCODE_HOME: panel_.scroll = 0; break;
        // Simply more than any text has lines; DrawPanel clamps it to the last page.
        case SDL_SCANCODE_END: panel_.scroll = 1 << 20; break;
        case SDL_SCANCODE_O:
            if (!panel_.openTarget.empty()) {
                std::string url = "file://" + panel_.openTarget;
                if (SDL_OpenURL(url.c_str()) != 0) Toast("The desktop could not open " + panel_.openTarget);
            }
            break;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_BACKSPACE: ClosePanel(); break;
        default: break;
    }
}

void WindowHost::DoAction(int action, SDL_Scancode scancode) {
    switch (action) {
        case ACTION_FAST_FORWARD:
            // Not started during a pause, because ReleaseAllInput has switched it off there and no
            // frames run that it could speed up.
            if (!pauseMask_) fastForward_ = true, fastForwardScancode_ = scancode;
            break;
        case ACTION_SCREENSHOT:
            if (pauseMask_)
                Toast("Screenshots are taken while the game runs");
            else
                screenshotPending_ = true;
            break;
        case ACTION_FULLSCREEN: ToggleFullscreen(); break;
        case ACTION_FRAME_COUNTER: showCounter_ = !showCounter_; break;
        case ACTION_QUIT:
            Log("quit");
            running_ = false;
            break;
        default: break;
    }
}

// Minimising and hiding share one reason, as do their opposites. The context is checked after a
// restore or a resize, the moments at which a driver may have replaced it.
void WindowHost::HandleWindowEvent(const SDL_WindowEvent &event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateLayout();
            CheckContext();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (config_.pauseOnFocusLoss) SetPause(PAUSE_FOCUS, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetPause(PAUSE_FOCUS, false); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: SetPause(PAUSE_MINIMISED, true); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            SetPause(PAUSE_MINIMISED, false);
            CheckContext();
            break;
        default: break;
    }
}

void WindowHost::HandleEvent(const SDL_Event &event) {
    switch (event.type) {
        case SDL_QUIT: running_ = false; break;
        case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(event.key); break;
        case SDL_MOUSEBUTTONDOWN: {
            // Events that SDL makes from touches carry this mouse id. They are skipped because the
            // same touch also arrives as a finger event and would otherwise count twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            // A click on an open panel only closes it. Leaving here keeps that click from also
            // reaching the game that resumes under it.
            if (panel_.open) {
                ClosePanel();
                break;
            }
            float x, y, sx, sy;
            WindowToDrawable(event.button.x, event.button.y, &x, &y);
            // sx and sy are not used further: the call is made for its answer whether the point is
            // on the surface, and PressTouch converts the point again.
            if (pauseMask_ || mouseDown_ || !DrawableToSurface(layout_, x, y, &sx, &sy))
                break; // the bars are no screen
            mouseDown_ = true;
            PressTouch(MOUSE_TOUCH_ID, x, y);
            break;
        }
        case SDL_MOUSEMOTION:
            if (mouseDown_ && event.motion.which != SDL_TOUCH_MOUSEID) {
                float x, y;
                WindowToDrawable(event.motion.x, event.motion.y, &x, &y);
                MoveTouch(MOUSE_TOUCH_ID, x, y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (mouseDown_ && event.button.button == SDL_BUTTON_LEFT &&
                event.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = false;
                LiftTouch(MOUSE_TOUCH_ID);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (panel_.open) panel_.scroll -= event.wheel.y * 3;
            break;
        case SDL_FINGERDOWN: {
            // SDL gives finger positions as fractions of the window, so 0.5 on a 1280-pixel
            // drawable is x = 640.
            float x = event.tfinger.x * float(drawableWidth_), y = event.tfinger.y * float(drawableHeight_),
                  sx, sy;
            if (panel_.open) {
                ClosePanel();
                break;
            }
            if (pauseMask_ || !DrawableToSurface(layout_, x, y, &sx, &sy)) break;
            // Takes the first free slot. When all four are taken, the new finger is ignored, and
            // its later motion and lift match no slot.
            for (int slot = 0; slot < MAX_FINGERS; ++slot) {
                if (fingers_[slot].active) continue;
                fingers_[slot] = {true, event.tfinger.fingerId};
                PressTouch(slot + 1, x, y);
                break;
            }
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            for (int slot = 0; slot < MAX_FINGERS; ++slot) {
                if (!fingers_[slot].active || fingers_[slot].finger != event.tfinger.fingerId) continue;
                if (event.type == SDL_FINGERUP) {
                    fingers_[slot].active = false;
                    LiftTouch(slot + 1);
                } else {
                    MoveTouch(slot + 1, event.tfinger.x * float(drawableWidth_),
                              event.tfinger.y * float(drawableHeight_));
                }
                break;
            }
            break;
        default:
            // The event goes to the controllers before the pause is tested, so their state stays
            // up to date during a pause and only the sending to the engine is left out.
            if (GamepadsHandleEvent(&pads_, event, &sources_) && !pauseMask_) SendKeys();
            break;
    }
}

// ---- the game's requests ----

bool WindowHost::ReadGameFile(const std::string &path, std::string *text) const {
    std::vector<uint8_t> bytes;
    // Without a pack the game's files are loose ones below the current folder, with the path in
    // lower case: "Data/Game/Terms.txt" is read from "data/game/terms.txt".
    if (options_.dataPath.empty()) {
        std::string lower = path;
        for (char &c : lower) c = char(std::tolower((unsigned char)c));
        return ReadTextFile(lower, text);
    }
    if (!ReadPackEntry(options_.dataPath, options_.dataOffset, path, &bytes)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

void WindowHost::ShowText(bool privacy) {
    // A setting can be a web address, which goes to the browser without pausing the game, or a
    // file, taken from the config folder unless its path starts with '/'. If it is empty, the
    // game's own text is looked for, first in the current language and then without one.
    const std::string &setting = privacy ? config_.privacy : config_.terms;
    std::string title = privacy ? "Privacy" : "Terms";
    if (IsWebAddress(setting)) {
        if (SDL_OpenURL(setting.c_str()) == 0)
            Toast(title + ": opened in your browser");
        else
            Toast(title + ": the desktop could not open " + setting);
        return;
    }
    std::string text, target;
    if (!setting.empty()) {
        target = setting[0] == '/' ? setting : paths_.configDir + "/" + setting;
        // The target is cleared after the message has used it, so the panel does not offer to open
        // a file that could not be read.
        if (!ReadTextFile(target, &text)) text = "Cannot read " + target + ".", target.clear();
    } else {
        std::string code(LanguageCode(options_.language));
        if (!ReadGameFile("Data/Game/" + title + "." + code + ".txt", &text) &&
            !ReadGameFile("Data/Game/" + title + ".txt", &text))
            text = "This game brings no " + std::string(privacy ? "privacy" : "terms") + " text.";
    }
    OpenPanel(title, text, target);
}

std::string WindowHost::AchievementName(int number) {
    if (!namesLoaded_) {
        std::string text;
        if (ReadGameFile("Data/Game/Achievements.txt", &text))
            achievementNames_ = ParseAchievementNames(text);
        // Set even when the file is missing, so the read is tried once per run; without names
        // every achievement is shown by its number.
        namesLoaded_ = true;
    }
    auto found = achievementNames_.find(number);
    return found != achievementNames_.end() ? found->second : "Achievement " + std::to_string(number);
}

void WindowHost::EarnAchievement(int number) {
    // Recording and showing are tied together: the note appears only when the record reports
    // something new or a failure, so a game that reports the same achievement again does not
    // repeat it.
    switch (RecordAchievement(achievementsPath_, number, NowUtc())) {
        case RecordResult::Recorded:
            Toast("Achievement earned: " + AchievementName(number));
            Log("achievement " + std::to_string(number) + " earned, recorded in " + achievementsPath_);
            break;
        case RecordResult::AlreadyEarned: break; // the game may report it again; once is news
        case RecordResult::Failed:
            Toast("Achievement earned: " + AchievementName(number) + " (could not be recorded)");
            std::fprintf(stderr, "pelta1: cannot write %s\n", achievementsPath_.c_str());
            break;
    }
}

void WindowHost::ShowAchievements() {
    std::string text;
    for (const EarnedAchievement &entry : ReadAchievements(achievementsPath_))
        text += AchievementName(entry.number) + "  (" + entry.when + " UTC)\n";
    if (text.empty()) text = "No achievements earned yet.";
    OpenPanel("Achievements", text, "");
}

void WindowHost::PollRequests() {
    // Asked for after each engine frame. Both values are fetched before either is acted on, and
    // opening a panel here sets the pause that ends RunFrames early.
    int message = library_.Pelta1Renderer_ReceiveCallbackID(env_, nullptr);
    int haptic = library_.Pelta1Renderer_GetHapticEffectNum(env_, nullptr);
    switch (message) {
        case 0: break;
        case 1: ShowText(true); break;
        case 2: ShowText(false); break;
        case 3:
        case 4:
            Toast("Account services are not available in this version.");
            Log("account service asked for: not available");
            break;
        case 5:
            Log("the game asked to quit");
            running_ = false;
            break;
        // The number is fetched only for this request, as it tells which achievement is meant.
        case 6: EarnAchievement(library_.Pelta1Renderer_GetAchievementID(env_, nullptr)); break;
        case 7: ShowAchievements(); break;
        default: Log("unknown request " + std::to_string(message) + " from the game"); break;
    }
    if (haptic != -2 && config_.rumble) GamepadsRumble(&pads_, haptic);
}

// ---- overlay ----

void WindowHost::OpenPanel(const std::string &title, const std::string &text, const std::string &openTarget) {
    // Starting from a fresh Panel resets the scroll position and the wrapping of an earlier text.
    // The target is kept as it is, not turned into font text, because it is a path that the
    // desktop has to open.
    panel_ = Panel();
    panel_.open = true;
    panel_.title = ToFontText(title);
    panel_.text = ToFontText(text);
    panel_.openTarget = openTarget;
    SetPause(PAUSE_PANEL, true);
    Log("showing " + title);
}

void WindowHost::ClosePanel() {
    panel_.open = false;
    // Lifts only the panel's reason: if the window is also without the focus or minimised, the
    // game remains paused.
    SetPause(PAUSE_PANEL, false);
}

void WindowHost::Toast(const std::string &text) {
    // At most three notes are kept, and a fourth pushes out the oldest, so a burst of messages
    // cannot cover the screen.
    toasts_.push_back({ToFontText(text), Clock::now() + TOAST_TIME});
    while (toasts_.size() > 3) toasts_.pop_front();
}

void WindowHost::DrawPanel(int scale) {
    int margin = std::max(drawableWidth_, drawableHeight_) / 16;
    int x = margin, y = margin, width = drawableWidth_ - 2 * margin, height = drawableHeight_ - 2 * margin;
    int pad = 8 * scale, lineHeight = OVERLAY_LINE_HEIGHT * scale;
    int columns = std::max(10, (width - 2 * pad) / (OVERLAY_ADVANCE * scale));
    if (panel_.wrappedColumns != columns) {
        panel_.lines = WrapText(panel_.text, columns);
        panel_.wrappedColumns = columns;
    }
    int textTop = y + lineHeight + 3 * pad, textBottom = y + height - 2 * pad - lineHeight;
    int rows = std::max(1, (textBottom - textTop) / lineHeight);
    // The highest first line that still fills the page: 30 lines with 22 rows can scroll to 8. It
    // is 0 when everything fits, and the footer then leaves out the scrolling hint.
    int last = std::max(0, int(panel_.lines.size()) - rows);
    panel_.scroll = std::clamp(panel_.scroll, 0, last);

    OverlayRect(&overlay_, float(x), float(y), float(width), float(height), {16, 24, 40, 235});
    OverlayRect(&overlay_, float(x), float(y), float(width), float(lineHeight + 2 * pad), {40, 64, 112, 255});
    OverlayText(&overlay_, float(x + pad), float(y + pad), scale, panel_.title, {255, 255, 255, 255});
    for (int row = 0; row < rows && panel_.scroll + row < int(panel_.lines.size()); ++row)
        OverlayText(&overlay_, float(x + pad), float(textTop + row * lineHeight), scale,
                    panel_.lines[size_t(panel_.scroll + row)], {230, 230, 230, 255});
    std::string footer = "Esc: close";
    if (last > 0) footer += "   Up/Down, wheel: scroll";
    if (!panel_.openTarget.empty()) footer += "   O: open in your text viewer";
    OverlayText(&overlay_, float(x + pad), float(y + height - pad - GLYPH_LINE_HEIGHT * scale), scale, footer,
                {160, 176, 208, 255});
}

// Later calls paint over earlier ones: the still picture, the panel, the build errors, the notes,
// and then the counter and the fast-forward mark. Everything has to lie between OverlayBegin and
// OverlayEnd.
void WindowHost::DrawOverlay() {
    int scale = TextScale();
    OverlayBegin(&overlay_, drawableWidth_, drawableHeight_);
    if (pauseMask_) {
        OverlayStill(&overlay_, layout_, 112);
        if (!panel_.open) {
            std::string text = "Paused";
            int big = scale * 2;
            OverlayText(&overlay_, float((drawableWidth_ - OverlayTextWidth(text, big)) / 2),
                        float(drawableHeight_ / 2 - GLYPH_HEIGHT * big / 2), big, text, {255, 255, 255, 255});
        }
    }
    if (panel_.open) DrawPanel(scale);
    DrawBuildErrors(scale);

    int y = 8 * scale;
    for (const ToastNote &toast : toasts_) {
        int width = OverlayTextWidth(toast.text, scale) + 16 * scale;
        int x = (drawableWidth_ - width) / 2;
        OverlayRect(&overlay_, float(x), float(y), float(width),
                    float(GLYPH_LINE_HEIGHT * scale + 10 * scale), {0, 0, 0, 200});
        OverlayText(&overlay_, float(x + 8 * scale), float(y + 5 * scale), scale, toast.text,
                    {255, 232, 128, 255});
        // At scale 2 a note's box is 38 pixels high and the next one starts 46 further down, which
        // leaves a gap of 8.
        y += GLYPH_LINE_HEIGHT * scale + 14 * scale;
    }
    if (showCounter_) {
        char text[64];
        std::snprintf(text, sizeof(text), "frame %d  %.1f fps%s", framesRun_, fps_,
                      vsync_ ? "" : "  (no vsync)");
        OverlayRect(&overlay_, 0.0f, 0.0f, float(OverlayTextWidth(text, scale) + 8 * scale),
                    float(GLYPH_LINE_HEIGHT * scale + 8 * scale), {0, 0, 0, 160});
        OverlayText(&overlay_, float(4 * scale), float(4 * scale), scale, text, {255, 255, 255, 255});
    }
    if (fastForward_) {
        std::string text = ">> x4";
        OverlayText(&overlay_, float(drawableWidth_ - OverlayTextWidth(text, scale) - 8 * scale),
                    float(4 * scale), scale, text, {255, 255, 255, 255});
    }
    OverlayEnd(&overlay_, layout_);
}

// Must be called after the game's frame and before DrawOverlay and the swap, since it reads the
// pixels straight from the drawing buffer.
void WindowHost::CaptureScreenshot() {
    screenshotPending_ = false;
    std::string dir = ScreenshotDir(paths_);
    if (!MakeFolders(dir)) {
        Toast("Cannot create " + dir);
        std::fprintf(stderr, "pelta1: cannot create the folder %s\n", dir.c_str());
        return;
    }
    // The folder alone is not enough, because an earlier picture may still be on its way to the
    // disk. With 7 as the highest file, the first shot is 8 and nextShot_ becomes 9; a second shot
    // that still finds only 7 then takes 9.
    int number = std::max(NextScreenshotNumber(FolderEntries(dir)), nextShot_);
    nextShot_ = number + 1;
    int width = layout_.surfaceWidth, height = layout_.surfaceHeight;
    // the frame as the game drew it: the surface only, before the overlay
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    // No padding at the end of rows, as the index arithmetic below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(layout_.x, ViewportBottom(layout_, drawableHeight_), width, height, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row) {
        const uint8_t *from = &rgba[size_t(height - 1 - row) * size_t(width) * 4]; // GL's rows go up
        uint8_t *to = &rgb[size_t(row) * size_t(width) * 3];
        for (int column = 0; column < width; ++column)
            std::copy(from + column * 4, from + column * 4 + 3, to + column * 3);
    }
    std::string path = dir + "/" + ScreenshotName(number);
    bool quiet = options_.quiet;
    // The pixels are moved into the thread and the rest is copied, so the writer needs nothing
    // from the host while the game goes on.
    writers_.emplace_back([path, width, height, quiet, rgb = std::move(rgb)] {
        if (!WriteRgbPng(path, width, height, rgb))
            std::fprintf(stderr, "pelta1: cannot write %s\n", path.c_str());
        else if (!quiet)
            std::fprintf(stderr, "pelta1: screenshot saved: %s\n", path.c_str());
    });
    Toast("Screenshot " + ScreenshotName(number));
}

// ---- frames ----

void WindowHost::RunFrames(int count) {
    // Both conditions are tested before every frame, because the requests of one frame can quit or
    // pause the game; the remaining frames of a fast-forward batch are then dropped.
    for (int i = 0; i < count && running_ && !pauseMask_; ++i) {
        library_.Pelta1Renderer_ProcessMainLoop(env_, nullptr);
        ++framesRun_;
        ++fpsFrames_;
        // The order after a frame matters: the count goes up first, so that the lifts sent by
        // FrameSawInput are stamped for the next frame, and requests come last, since a pause they
        // cause releases whatever is still held.
        reload_.AfterFrame(library_);
        FrameSawInput();
        PollRequests();
    }
}

// ---- watching the sources ----

void WindowHost::WatchSources() {
    std::unique_lock<std::mutex> lock(watchMutex_);
    while (!watchStop_) {
        // Wakes early only for a stop; otherwise it looks again after each interval. While a
        // result waits to be taken, the round ends here and the builder is left alone.
        watchWake_.wait_for(lock, WATCH_INTERVAL, [&] { return watchStop_; });
        if (watchStop_ || buildReady_) continue;
        // Looking and building happen without the lock. TakeBuild takes the same lock between
        // frames, and would otherwise freeze the game for as long as a build lasts.
        lock.unlock();
        bool changed = builder_->SourcesChanged();
        if (changed) {
            // an editor may write a file in several steps: build once the sources hold still
            for (int settle = 0; settle < 20; ++settle) {
                // Up to 20 waits of 100 ms, ending at the first look that finds nothing new.
                // Sources that keep changing are thus built after about two seconds anyway.
                std::this_thread::sleep_for(WATCH_SETTLE);
                if (!builder_->SourcesChanged()) break;
            }
            BuildOutcome outcome = builder_->Build(false, false);
            lock.lock();
            build_ = std::move(outcome);
            buildReady_ = true;
            continue;
        }
        lock.lock();
    }
}

// Between two frames: a good build is put in place and reloaded, a failed one shown over the game.
void WindowHost::TakeBuild() {
    BuildOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        // Nearly every call ends here, holding the lock for just a moment. Further down,
        // buildReady_ stays true while the result is installed, which keeps the watcher away from
        // the builder although the lock is free.
        if (!buildReady_) return;
        outcome = std::move(build_);
    }
    // the log gets quill's lines as it wrote them; quiet, only its problems
    if (!options_.quiet)
        std::fputs(outcome.output.c_str(), stderr);
    else
        for (const std::string &line : BuildProblems(outcome.output))
            std::fprintf(stderr, "%s\n", line.c_str());
    if (!outcome.ok) {
        buildErrors_ = BuildProblems(outcome.output);
        if (buildErrors_.empty()) buildErrors_.push_back("quill build failed");
        std::fprintf(stderr, "pelta1: frame %d: the game does not build; the last good build goes on\n",
                     framesRun_);
    } else {
        buildErrors_.clear();
        std::string error;
        if (builder_->Install(&error)) {
            // The reload gets the surface size the engine was last told, as the window may have
            // been resized since options_ was filled in.
            HostOptions current = options_;
            current.width = sentWidth_;
            current.height = sentHeight_;
            ReloadStep step = reload_.Begin(library_, current);
            // A restart starts the engine anew, so the viewport is set again to the game's place
            // in the window.
            if (step == ReloadStep::Restart)
                glViewport(layout_.x, ViewportBottom(layout_, drawableHeight_), layout_.surfaceWidth,
                           layout_.surfaceHeight);
            Toast(std::string("Reloaded, ") + ReloadStepText(step));
            std::fprintf(stderr, "pelta1: frame %d: reloaded, %s\n", framesRun_, ReloadStepText(step));
        } else if (!error.empty()) {
            buildErrors_.push_back(error);
            std::fprintf(stderr, "pelta1: %s\n", error.c_str());
        }
    }
    std::lock_guard<std::mutex> lock(watchMutex_);
    // Hands the builder back to the watcher. This must stay the last step, after Install has
    // finished with it.
    buildReady_ = false;
}

void WindowHost::DrawBuildErrors(int scale) {
    if (buildErrors_.empty()) return;
    int pad = 6 * scale, lineHeight = OVERLAY_LINE_HEIGHT * scale;
    int columns = std::max(10, (drawableWidth_ - 2 * pad) / (OVERLAY_ADVANCE * scale));
    std::vector<std::string> lines = {ToFontText("The game does not build; the last good build runs:")};
    for (const std::string &problem : buildErrors_)
        for (const std::string &line : WrapText(ToFontText(problem), columns)) lines.push_back(line);
    // With 20 lines in all, the first 12 stay, heading included, and the added note says "8 more
    // lines". Exactly 13 lines are shown whole, since the note would take the place of the only
    // line it hides.
    if (lines.size() > BUILD_ERROR_LINES + 1) {
        size_t more = lines.size() - BUILD_ERROR_LINES;
        lines.resize(BUILD_ERROR_LINES);
        lines.push_back(ToFontText("... " + std::to_string(more) + " more lines in the log"));
    }
    int height = int(lines.size()) * lineHeight + 2 * pad;
    int y = drawableHeight_ - height;
    OverlayRect(&overlay_, 0.0f, float(y), float(drawableWidth_), float(height), {96, 16, 16, 225});
    for (size_t i = 0; i < lines.size(); ++i)
        OverlayText(&overlay_, float(pad), float(y + pad + int(i) * lineHeight), scale, lines[i],
                    i == 0 ? OverlayColor{255, 232, 128, 255} : OverlayColor{255, 255, 255, 255});
}

void WindowHost::Loop() {
    auto last = Clock::now();
    while (running_) {
        // Sleeps until an event comes or 50 ms have passed, so a paused game uses little processor
        // time yet old notes still disappear. With a null pointer the event stays in the queue for
        // the polling below.
        if (pauseMask_) SDL_WaitEventTimeout(nullptr, 50);
        SDL_Event event;
        while (running_ && SDL_PollEvent(&event)) HandleEvent(event);
        if (!running_) break;
        int width = 0, height = 0;
        RealDrawableSize(window_, &width, &height);
        if (width != drawableWidth_ || height != drawableHeight_) UpdateLayout(); // the surface caught up
        auto now = Clock::now();
        while (!toasts_.empty() && toasts_.front().until <= now) toasts_.pop_front();
        if (now - fpsSince_ >= std::chrono::seconds(1)) {
            // Divides by the time that really passed, as the check seldom falls exactly on a
            // second: 61 frames in 1.02 s show as 59.8.
            fps_ = fpsFrames_ / std::chrono::duration<double>(now - fpsSince_).count();
            fpsFrames_ = 0;
            fpsSince_ = now;
        }

        if (pauseMask_ & PAUSE_MINIMISED) {
            // Moving last along keeps the time spent minimised from being counted as frames to
            // catch up on.
            last = now;
            continue; // nothing to show
        }
        if (pauseMask_) {
            if (needStill_) {
                // one more frame, with nothing held, gives the picture to show while paused
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                // Called directly because RunFrames does nothing during a pause. FrameSawInput is
                // not needed, as ReleaseAllInput has already let go of everything.
                library_.Pelta1Renderer_ProcessMainLoop(env_, nullptr);
                ++framesRun_;
                PollRequests();
                OverlayKeepStill(&overlay_, layout_, drawableHeight_);
                needStill_ = false;
            }
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            DrawOverlay();
            SDL_GL_SwapWindow(window_);
            last = Clock::now();
            continue;
        }

        // Done before the frames of this round, and not during a pause, so a finished build waits
        // until the game goes on.
        if (builder_) TakeBuild();
        int due =
            PacerStep(&pacer_, std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
        last = now;
        if (due == 0) {
            // No frame is due yet, so nothing is drawn or swapped and the last picture stays up.
            // Events are handled again right after the sleep.
            std::this_thread::sleep_for(std::chrono::nanoseconds(PacerTimeToNextFrame(pacer_)));
            continue;
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); // the bars stay black
        RunFrames(FramesToRun(due, fastForward_));
        // Taken only if the frames just run did not pause the game; otherwise the request stays
        // pending until it runs again.
        if (screenshotPending_ && !pauseMask_) CaptureScreenshot();
        if (pauseMask_ && needStill_) {
            OverlayKeepStill(&overlay_, layout_, drawableHeight_); // a panel opened during these frames
            needStill_ = false;
        }
        DrawOverlay();
        SDL_GL_SwapWindow(window_);
    }
}

void WindowHost::Shutdown() {
    // in order: the watch stops (a running build finishes), no more input or sound, the engine lets go
    // of its device and audio while the context is current, then the recording and pictures are
    // finished, then the window goes
    if (watcher_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(watchMutex_);
            watchStop_ = true;
        }
        watchWake_.notify_all();
        watcher_.join();
    }
    // The watcher has ended by now, so no build can still be running when the library is unloaded.
    library_.Pelta1Renderer_StopAudioBufferQueue(env_, nullptr);
    library_.Pelta1Activity_ShutdownQuillEngine(env_, nullptr);
    UnloadEngineLibrary(&library_);
    for (std::thread &writer : writers_) writer.join();
    writers_.clear();
    if (recorder_.IsOpen()) {
        // Tells how many frames to give for --frames when the recording is replayed. The engine
        // has stopped, so the count is final.
        recorder_.Line("# " + std::to_string(framesRun_) + " frames run");
        if (!recorder_.Finish())
            std::fprintf(stderr, "pelta1: cannot write %s\n", options_.recordPath.c_str());
    }
    // These need SDL and a current context, so they come before CloseWindow, which ends both.
    GamepadsClose(&pads_, &sources_);
    OverlayRelease(&overlay_);
    if (canary_) glDeleteTextures(1, &canary_);
    CloseWindow();
}

// Returns 1 when the start fails and 0 after a normal end. The early returns come before any
// thread is started; after that every way out has to pass through Shutdown, which joins them.
int WindowHost::Run() {
    if (!LoadSettings()) return 1;
    if (std::string problem = SaveFolderProblem(options_.savePath); !problem.empty())
        std::fprintf(stderr, "pelta1: the save file's folder for %s %s: the game cannot be saved\n",
                     options_.savePath.c_str(), problem.c_str());
    if (!OpenWindow()) return 1;
    std::string error;
    std::string libraryPath =
        options_.libraryPath.empty() ? DefaultEngineLibraryPath() : options_.libraryPath;
    // Loaded after the window is open, so that StartEngine below finds a current GL context to
    // build its renderer in.
    if (!LoadEngineLibrary(libraryPath, &library_, &error)) {
        ReportStartupProblem(options_, error);
        CloseWindow();
        return 1;
    }
    env_ = HostJniEnv();
    if (!options_.recordPath.empty() && !recorder_.Open(options_.recordPath)) {
        ReportStartupProblem(options_, options_.recordPath + ": cannot write the recording");
        UnloadEngineLibrary(&library_);
        CloseWindow();
        return 1;
    }
    // what the engine is started with, so the replay starts the same game
    recorder_.Line("# input recorded by pelta1; replay: pelta1 --headless --size " +
                   std::to_string(layout_.surfaceWidth) + "x" + std::to_string(layout_.surfaceHeight) +
                   " --lang " + std::to_string(options_.language) +
                   (options_.online == Toggle::On ? " --online" : " --offline") +
                   " --input FILE --frames N (with a copy of the save file as it was)");

    // From here on these hold the size of the game's surface, not of the window: the engine is
    // started with it, and the bars around it are the host's own.
    options_.width = layout_.surfaceWidth;
    options_.height = layout_.surfaceHeight;
    StartEngine(library_, options_);
    sentWidth_ = layout_.surfaceWidth;
    sentHeight_ = layout_.surfaceHeight;
    glViewport(layout_.x, ViewportBottom(layout_, drawableHeight_), layout_.surfaceWidth,
               layout_.surfaceHeight);
    OverlayInit(&overlay_);
    if (!GamepadsInit(&pads_, ControllerMappingsPath(paths_), options_.quiet))
        Log(std::string("no controller support (") + SDL_GetError() + ")");
    Log("playing at " + std::to_string(layout_.surfaceWidth) + "x" + std::to_string(layout_.surfaceHeight) +
        (layout_.scale ? " (" + std::to_string(layout_.scale) + "x)" : std::string(" (smooth)")) +
        "; save file " + options_.savePath);
    if (builder_) {
        // Started last, when nothing can fail any more and the loop is about to take its results.
        watcher_ = std::thread([this] { WatchSources(); });
        Log("watching " + builder_->SourceFolder() + ": a saved change is rebuilt and reloaded");
    }

    Loop();
    Shutdown();
    return 0;
}

} // namespace

void ReportStartupProblem(const HostOptions &options, const std::string &text) {
    // Goes to stderr in every case. The message box is for players who start the game from the
    // desktop and see no terminal; SDL allows this call even before SDL_Init, so problems found
    // while loading the settings can use it too.
    std::fprintf(stderr, "pelta1: %s\n", text.c_str());
    if (options.headless || options.noDialogs || isatty(STDERR_FILENO)) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Pelta 1", text.c_str(), nullptr);
}

// A null watched means no watching: no thread is started and no builds are taken. The builder is
// not owned here and has to outlive this call.
int RunWindow(HostOptions options, GameBuilder *watched, std::vector<std::string> buildErrors) {
    WindowHost host(std::move(options), watched, std::move(buildErrors));
    return host.Run();
}
