// pelta1 in a window on a private X server (Xvfb, started here): keys and clicks sent with xdotool reach
// the engine at the right surface positions (read back from the input recording, which the headless
// runner then replays), a screenshot holds exactly the game's frame, losing focus pauses, a fullscreen
// switch that renews the GL context restarts the renderer, and Ctrl+Q shuts down cleanly. Every wait is
// for a condition (a window, a file, a log line) with a generous limit, never for a fixed time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "host/headless/replay.h"

namespace {

constexpr auto PATIENCE = std::chrono::seconds(90); // for a loaded machine; a pass takes a few seconds

struct ShellRun {
    int status = -1;
    std::string output;
};

ShellRun Shell(const std::string &command) {
    ShellRun run;
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Have(const char *tool) {
    return Shell(std::string("command -v ") + tool).status == 0;
}

std::string Slurp(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool WaitFor(const std::function<bool()> &condition) {
    auto until = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Starts a program with extra environment, its output into logPath; returns its pid.
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
            const std::string &logPath) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string &entry : environment) putenv(const_cast<char *>(entry.c_str()));
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The PNG's pixels, RGB, top row first; empty when it cannot be read yet.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Picture LoadPicture(const std::string &path) {
    Picture picture;
    int channels = 0;
    uint8_t *pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (!pixels) return picture;
    picture.rgb.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height) * 3);
    stbi_image_free(pixels);
    return picture;
}

// A lit picture that is the same at the centre and in all four corners: the game's full-screen backdrop
// fills exactly what was read back, so the read-back region is the game's viewport.
bool EvenlyLit(const Picture &p) {
    if (p.rgb.empty()) return false;
    const uint8_t *centre = p.At(p.width / 2, p.height / 2);
    if (centre[0] < 128 && centre[1] < 128 && centre[2] < 128) return false;
    for (auto [x, y] : {std::pair{1, 1}, {p.width - 2, 1}, {1, p.height - 2}, {p.width - 2, p.height - 2}}) {
        const uint8_t *corner = p.At(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(corner[c]) - int(centre[c])) > 8) return false;
    }
    return true;
}

bool AnyLit(const Picture &p) {
    for (size_t i = 0; i < p.rgb.size(); ++i)
        if (p.rgb[i] > 64) return true;
    return false;
}

class HostWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelta1-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char *sub :
             {"/data", "/config", "/config/pelta1", "/home", "/root", "/root/Data", "/root/Data/Game"})
            mkdir((dir_ + sub).c_str(), 0755);
        std::ofstream(dir_ + "/root/Data/Game/Privacy.txt") << "Nothing is collected.\n";
        // a game: its configuration, and the menus' first files left empty, so the splash screens
        // draw their backdrop and nothing else
        ShellRun config =
            Shell(std::string("'") + QUILL_TOOL_PATH + "' config '" + QUILL_SOURCE_DIR +
                  "/content/examples/first-game/game.json' -o '" + dir_ + "/root/Data/Game/GameConfig.bin'");
        ASSERT_EQ(config.status, 0) << config.output;
        for (const char *sub : {"/root/Data/Game/Menu", "/root/Data/Game/Models"})
            mkdir((dir_ + sub).c_str(), 0755);
        for (const char *file :
             {"StringList.txt", "Menu/Tovi.png", "Menu/PeltaLogo.png", "Menu/Intro.png", "Models/Intro.bin",
              "Menu/Heading_EN.fnt", "Menu/Label_EN.fnt", "Menu/Text_EN.fnt"})
            std::ofstream(dir_ + "/root/Data/Game/" + file);
        // the pack starts 32 bytes into its file, as one inside an application package does
        ShellRun pack = Shell(std::string("'") + QUILL_TOOL_PATH + "' pack create '" + dir_ +
                              "/game.pack' --root '" + dir_ + "/root' --offset 32 --quiet --no-index");
        ASSERT_EQ(pack.status, 0) << pack.output;
    }
    void TearDown() override {
        for (pid_t pid : {pelta1_, xvfb_}) {
            if (pid <= 0) continue;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Xvfb picks a free display itself and writes its number to the pipe.
    bool StartXServer() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait = {fds[0], POLLIN, 0};
        while (poll(&wait, 1, int(std::chrono::milliseconds(PATIENCE).count())) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        display_ = ":" + number;
        return !number.empty();
    }

    std::string X(const std::string &command) { return "DISPLAY=" + display_ + " timeout 60 " + command; }

    std::string Log() const { return Slurp(dir_ + "/pelta1.log"); }
    bool LogSays(const std::string &text) const { return Log().find(text) != std::string::npos; }
    std::string Shot(int number) const {
        char name[32];
        std::snprintf(name, sizeof(name), "pelta1-%04d.png", number);
        return dir_ + "/data/pelta1/screenshots/" + name;
    }
    // Presses F12 until a screenshot passes the test; the pictures are numbered from `*next`.
    bool ScreenshotUntil(int *next, const std::function<bool(const Picture &)> &good, Picture *picture) {
        return WaitFor([&] {
            if (Shell(X("xdotool key F12")).status != 0) return false;
            int number = (*next)++;
            if (!WaitFor([&] { return Exists(Shot(number)); })) return false;
            *picture = LoadPicture(Shot(number));
            return good(*picture);
        });
    }

    std::string dir_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t pelta1_ = -1;
};

TEST_F(HostWindow, PlaysInAWindowWithKeysMouseScreenshotsPauseAndACleanExit) {
    if (!Have("Xvfb") || !Have("xdotool") || !Have("xwininfo"))
        GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo (scripts/setup-deps installs them)";
    ASSERT_TRUE(StartXServer()) << "Xvfb did not start";
    // settings found where the desktop keeps them; the renewed context exercises the restart
    std::ofstream(dir_ + "/config/pelta1/pelta1.conf") << "[display]\nrenew_context_on_toggle = yes\n";

    std::string record = dir_ + "/play.txt";
    pelta1_ =
        Spawn({QUILL_PELTA1_PATH, "--data", dir_ + "/game.pack@32", "--size", "1000x600", "--record", record,
               "--no-dialogs"},
              {"DISPLAY=" + display_, "XDG_DATA_HOME=" + dir_ + "/data",
               "XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_ + "/home", "QUILL_AUDIO_DRIVER=null"},
              dir_ + "/pelta1.log");
    std::string window;
    ASSERT_TRUE(WaitFor([&] {
        ShellRun search = Shell(X("xdotool search --onlyvisible --name '^Pelta 1$'"));
        window = search.output.substr(0, search.output.find('\n'));
        return search.status == 0 && !window.empty();
    })) << Log();
    ASSERT_EQ(Shell(X("xdotool windowfocus --sync " + window)).status, 0);
    ASSERT_TRUE(WaitFor([&] { return LogSays("playing at 848x480 (2x)"); })) << Log();

    // keys, a click on the game and a click on the black bar beside it
    ASSERT_EQ(Shell(X("xdotool key Right x")).status, 0);
    ASSERT_EQ(Shell(X("xdotool mousemove --window " + window + " 500 300 click 1 mousemove --window " +
                      window + " 20 20 click 1"))
                  .status,
              0);

    // the screenshot is the game's 2x frame, all of it the game's backdrop
    int next = 1;
    Picture picture;
    ASSERT_TRUE(ScreenshotUntil(&next, EvenlyLit, &picture)) << Log();
    EXPECT_EQ(picture.width, 848);
    EXPECT_EQ(picture.height, 480);

    // focus lost and back
    ShellRun root = Shell(X("xwininfo -root"));
    size_t id = root.output.find("Window id: ");
    ASSERT_NE(id, std::string::npos) << root.output;
    std::string rootId = root.output.substr(id + 11, root.output.find(' ', id + 11) - id - 11);
    ASSERT_EQ(Shell(X("xdotool windowfocus " + rootId)).status, 0);
    EXPECT_TRUE(WaitFor([&] { return LogSays("paused (the window lost focus)"); })) << Log();
    ASSERT_EQ(Shell(X("xdotool windowfocus --sync " + window)).status, 0);
    EXPECT_TRUE(WaitFor([&] { return LogSays("resumed"); })) << Log();

    // a fullscreen switch with a new context: the engine restarts its renderer and draws again
    ASSERT_EQ(Shell(X("xdotool key F11")).status, 0);
    ASSERT_TRUE(WaitFor([&] { return LogSays("the engine restarted its renderer"); })) << Log();
    EXPECT_TRUE(ScreenshotUntil(&next, AnyLit, &picture)) << Log();

    ASSERT_EQ(Shell(X("xdotool key ctrl+q")).status, 0);
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pelta1_, &status, WNOHANG) == pelta1_; })) << Log();
    pelta1_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
    EXPECT_EQ(Log().find("cannot"), std::string::npos) << Log();

    // the save file and the settings are where the desktop keeps them
    struct stat save;
    ASSERT_EQ(stat((dir_ + "/data/pelta1/SaveData.bin").c_str(), &save), 0);
    EXPECT_EQ(save.st_size, 8192 * 4);

    // what the engine was given, in order: both keys pressed and released, one touch in the middle of
    // the surface (window point 500,300 less the bars), none for the bar, then the renewed surface
    std::string text = Slurp(record);
    std::vector<ReplayEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseReplay(record, text, &events, &errors)) << text;
    std::vector<std::string> seen, keys;
    int lastFrame = 0;
    for (const ReplayEvent &e : events) {
        lastFrame = std::max(lastFrame, e.frame);
        switch (e.action) {
            case ReplayAction::Key:
                // two taps within one frame are both let go after it: their order is the clock's
                keys.push_back("key " + std::to_string(e.id) + " " + std::to_string(e.value));
                break;
            case ReplayAction::Touch:
                seen.push_back("touch " + std::to_string(int(e.x)) + " " + std::to_string(int(e.y)));
                break;
            case ReplayAction::Release: seen.push_back("release"); break;
            case ReplayAction::SurfaceLost: seen.push_back("surface-lost"); break;
            default: seen.push_back("other"); break;
        }
    }
    const std::vector<std::string> expected = {"touch 424 240", "release", "surface-lost"};
    EXPECT_EQ(seen, expected) << text;
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"key 3 0", "key 3 1", "key 5 0", "key 5 1"})) << text;
    // xdotool's key taps and click are shorter than a frame: each was let go only after a frame saw it
    int pressed[8] = {}, touched = -1;
    for (const ReplayEvent &e : events) {
        if (e.action == ReplayAction::Key && e.value == 1) pressed[e.id] = e.frame;
        if (e.action == ReplayAction::Touch) touched = e.frame;
        if (e.action == ReplayAction::Key && e.value == 0) {
            EXPECT_GT(e.frame, pressed[e.id]) << "key " << e.id;
        }
        if (e.action == ReplayAction::Release) {
            EXPECT_GT(e.frame, touched) << "the click";
        }
    }

    // and the recording replays headless
    ShellRun replay =
        Shell(std::string("'") + QUILL_PELTA1_PATH + "' --headless --quiet --size 848x480 --frames " +
              std::to_string(lastFrame + 5) + " --input '" + record + "' --data '" + dir_ + "/game.pack@32'");
    EXPECT_EQ(replay.status, 0) << replay.output;
}

// pelta1 --watch in a window: the game keeps running while quill builds beside it; a saved change is
// reloaded (the example opens in the developer menu, so it comes back there), and a change that does
// not build is reported while the last good build goes on.
TEST_F(HostWindow, WatchReloadsSavedChangesWhileTheGameRuns) {
    if (!Have("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/setup-deps installs it)";
    ASSERT_TRUE(StartXServer()) << "Xvfb did not start";
    std::string game = dir_ + "/game";
    ASSERT_EQ(
        Shell("cp -r '" + std::string(QUILL_SOURCE_DIR) + "/content/examples/first-game' '" + game + "'")
            .status,
        0);
    std::string script = game + "/scripts/Gem.txt";
    std::string original = Slurp(script);
    auto save = [&](const std::string &text) {
        std::ofstream(script + ".new") << text;
        return std::rename((script + ".new").c_str(), script.c_str()) == 0;
    };
    pelta1_ = Spawn({QUILL_PELTA1_PATH, "--watch", game, "--size", "848x480", "--no-dialogs"},
                    {"DISPLAY=" + display_, "XDG_DATA_HOME=" + dir_ + "/data",
                     "XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_CACHE_HOME=" + dir_ + "/cache",
                     "HOME=" + dir_ + "/home", "QUILL_AUDIO_DRIVER=null"},
                    dir_ + "/pelta1.log");
    ASSERT_TRUE(WaitFor([&] { return LogSays("watching " + game); })) << Log();
    EXPECT_TRUE(LogSays("opening the developer menu")) << Log();

    std::string polished = original;
    size_t draw = polished.find("DrawFrame(TempValue0)");
    ASSERT_NE(draw, std::string::npos);
    polished.replace(draw, 21, "DrawFrame(1)"); // the gem always glints
    ASSERT_TRUE(save(polished));
    ASSERT_TRUE(WaitFor([&] { return LogSays("reloaded, back in the developer menu"); })) << Log();
    ASSERT_TRUE(save(original + "\nevent draw { DrawFrame( }\n"));
    ASSERT_TRUE(WaitFor([&] { return LogSays("the game does not build; the last good build goes on"); }))
        << Log();
    EXPECT_TRUE(LogSays("Gem.txt:")) << "the compiler's message is in the log\n" << Log();

    kill(pelta1_, SIGTERM); // as the desktop closes a program: SDL makes it a quit
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pelta1_, &status, WNOHANG) == pelta1_; })) << Log();
    pelta1_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
}

TEST_F(HostWindow, StartupProblemsAreSaidBeforeAnyWindowOpens) {
    std::ofstream(dir_ + "/notes.txt") << "a text file, not a pack\n";
    std::ofstream(dir_ + "/bad.conf") << "[display]\nvolume = 11\n[keyboard]\na = Hyperdrive\n";
    struct Case {
        std::string arguments;
        const char *message;
    };
    const Case cases[] = {
        {"--data '" + dir_ + "/missing.pack'", "missing.pack: no such data pack"},
        {"--data '" + dir_ + "/notes.txt'", "notes.txt: not a data pack"},
        {"--data '" + dir_ + "/game.pack'", "give it as PATH@OFFSET"},
        {"--data '" + dir_ + "/game.pack@32' --config '" + dir_ + "/bad.conf'",
         "bad.conf:2: unknown setting 'volume' in [display]"},
        {"--data '" + dir_ + "/game.pack@32' --config '" + dir_ + "/bad.conf'", "bad.conf:4: a: unknown key"},
        {"--data '" + dir_ + "/game.pack@32' --config '" + dir_ + "/none.conf'",
         "cannot read the settings file"},
        {"--scale 2 --size 10x10", "--size or --scale, not both"},
        {"--data '" + dir_ + "/game.pack@32'", "no display to open a window on (DISPLAY and WAYLAND_DISPLAY"},
    };
    for (const Case &c : cases) {
        ShellRun run =
            Shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + dir_ + "/data' XDG_CONFIG_HOME='" +
                  dir_ + "/config' '" + QUILL_PELTA1_PATH + "' --no-dialogs " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_FALSE(Exists(dir_ + "/data/pelta1/SaveData.bin")) << "nothing was started";
}

} // namespace
