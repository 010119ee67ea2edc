// pelta1 --headless as a program: a replay gives the same pictures and the same audio every time, the
// WAV holds 735 sample frames per engine frame, and a bad input file stops the run before any output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the built program through the shell, collects its exit status and everything it prints, and
// then examines the files it left in a temporary folder. Successful runs are judged by exact file
// sizes, by comparing two runs byte for byte, and by whether the music can be heard. Failing runs
// are judged by their messages and by the absence of output files.
struct ProgramRun {
    // Stays -1 when the pipe cannot be opened or the shell does not exit normally, so it never
    // equals the 0 or 1 a test expects.
    int status = -1;
    std::string output; // stdout and stderr
};

// environment: "NAME=value " settings put before the command
ProgramRun Pelta1(const std::string &arguments, const std::string &environment = "") {
    ProgramRun run;
    std::string command = environment + "'" + QUILL_PELTA1_PATH + "' " + arguments + " 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A missing file gives an empty string, so two missing files would compare equal; the replay test
// checks that the pictures exist first.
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

// Reads four bytes with the lowest first, starting from the highest: 44 AC 00 00 in hex gives
// 0xAC44, or 44100. The caller makes sure that at + 3 is inside the string.
uint32_t Word(const std::string &bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + i]);
    return v;
}

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelta1-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    void Write(const std::string &name, const std::string &text) { std::ofstream(dir_ + "/" + name) << text; }

    std::string dir_;
};

TEST_F(Headless, AReplayRepeatsExactlyWithScreenshotsAndExactAudioLength) {
    // The surface is lost at frame 12, between the first and second picture, so the later pictures
    // and the audio also cover the rebuild. Keys appear both by name and by number.
    Write("input.txt", "# two fingers, a key, and the surface lost in between\n"
                       "0 touch 1 427 240\n"
                       "2 touch 2 100.5 50\n"
                       "3 move 1 500 300\n"
                       "5 release 1\n"
                       "5 key start 1\n"
                       "12 surface-lost\n"
                       "14 key 7 0\n"
                       "15 clear\n");
    // Each name is a separate process with its own output paths, so nothing carries over from the
    // first run to the second.
    for (const char *name : {"a", "b"}) {
        std::string out = dir_ + "/" + name;
        ProgramRun run = Pelta1("--headless --quiet --size 320x240 --frames 30 --input '" + dir_ +
                                "/input.txt' --shots '" + out + "' --every 10 --wav '" + out + ".wav'");
        ASSERT_EQ(run.status, 0) << run.output;
        for (const char *shot : {"/frame-000010.png", "/frame-000020.png", "/frame-000030.png"})
            EXPECT_TRUE(Exists(out + shot)) << name << shot;
        EXPECT_FALSE(Exists(out + "/frame-000005.png"));
    }

    std::string wav = Slurp(dir_ + "/a.wav");
    // A 44-byte header and 30 frames of 735 samples at 4 bytes each come to 88244 bytes. The size
    // is asserted before the header fields are read, which keeps those reads in range.
    ASSERT_EQ(wav.size(), 44u + 30u * 735u * 4u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // Bytes 4 to 7 hold the RIFF size and are left out of the check.
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Word(wav, 24), 44100u);
    EXPECT_EQ(Word(wav, 40), 30u * 735u * 4u);
    EXPECT_EQ(wav, Slurp(dir_ + "/b.wav")) << "the same run gives the same audio";
    for (const char *shot : {"/frame-000010.png", "/frame-000030.png"})
        EXPECT_EQ(Slurp(dir_ + "/a" + shot), Slurp(dir_ + "/b" + shot)) << shot;
}

// The desktop host links SDL2, whose sound stack brings the reference Vorbis library into the process
// before the engine is loaded; the engine's own decoder must still be the one that decodes and frees its
// music. The example game starts in the developer menu, plays its tune and shuts down at the end.
TEST_F(Headless, AGameWithMusicPlaysFromTheDeveloperMenuAndShutsDownCleanly) {
    std::string pack = dir_ + "/Game.pack";
    std::string build = std::string("'") + QUILL_TOOL_PATH + "' build '" + QUILL_SOURCE_DIR +
                        "/content/examples/first-game/manifest.json' -o '" + pack + "' --quiet 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    Write("start.txt", "30 key start 1\n32 key start 0\n");
    ProgramRun run = Pelta1("--headless --dev-menu --quiet --data '" + pack + "' --frames 240 --input '" +
                            dir_ + "/start.txt' --wav '" + dir_ + "/run.wav'");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string wav = Slurp(dir_ + "/run.wav");
    ASSERT_EQ(wav.size(), 44u + 240u * 735u * 4u);
    size_t loud = 0;
    for (size_t at = 44 + 120 * 735 * 4; at + 1 < wav.size(); at += 2)
        if (int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8) != 0) ++loud;
    EXPECT_GT(loud, 1000u) << "the stage's music is heard once the stage runs";
}

// pelta1 --headless --watch on a copy of the makers' example: a saved change to a script line is rebuilt
// and reloaded at the frame the input names, back in the stage, which then shows the change exactly as a
// fresh run of the changed game does; a change that does not build leaves the last good build running.
TEST_F(Headless, WatchReloadsAChangedScriptLineBackInTheStage) {
    std::string game = dir_ + "/game";
    ASSERT_EQ(std::system(
                  ("cp -r '" + std::string(QUILL_SOURCE_DIR) + "/content/examples/first-game' '" + game + "'")
                      .c_str()),
              0);
    std::string script = game + "/scripts/Player.txt";
    std::string original = Slurp(script);
    size_t draw = original.find("    DrawAnimationFrame()");
    ASSERT_NE(draw, std::string::npos);
    std::string hidden = original;
    hidden.replace(draw, 24, "    // Pip is not drawn");
    auto save = [&](const std::string &text) { // as an editor saves: a new file renamed over the old
        std::ofstream(script + ".new") << text;
        return std::rename((script + ".new").c_str(), script.c_str()) == 0;
    };

    Write("input.txt", "30 key start 1\n32 key start 0\n100 await-change\n130 await-change\n");
    std::string command = "XDG_CACHE_HOME='" + dir_ + "/cache' '" + QUILL_PELTA1_PATH +
                          "' --headless --watch '" + game + "' --size 320x240 --frames 170 --input '" + dir_ +
                          "/input.txt' --shots '" + dir_ + "/watch' --every 10 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string log;
    char line[1024];
    int waits = 0;
    while (std::fgets(line, sizeof(line), pipe)) {
        log += line;
        if (std::string(line).find("waiting for a source of the game to change") == std::string::npos)
            continue;
        // first a line that hides Pip, then one that does not compile
        bool saved = ++waits == 1 ? save(hidden) : save(hidden + "\nevent main { Object.Sped = 1 }\n");
        EXPECT_TRUE(saved);
    }
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_EQ(waits, 2) << log;
    EXPECT_NE(log.find("frame 100: reloaded, back in the stage"), std::string::npos) << log;
    EXPECT_NE(log.find("Player.txt:"), std::string::npos) << "the compiler's message is in the log\n" << log;
    EXPECT_NE(log.find("frame 130: the game does not build; the last good build goes on"), std::string::npos)
        << log;

    // the same game with the change from the start, started in the developer menu as before: its stage
    // starts 70 frames earlier than the reloaded one
    save(hidden);
    ProgramRun fresh = Pelta1("--headless --quiet '" + game + "' --size 320x240 --frames 90 --input '" +
                                  dir_ + "/input.txt' --shots '" + dir_ + "/fresh' --every 10",
                              "XDG_CACHE_HOME='" + dir_ + "/cache' ");
    ASSERT_EQ(fresh.status, 0) << fresh.output;
    std::string before = Slurp(dir_ + "/watch/frame-000090.png"),
                after = Slurp(dir_ + "/watch/frame-000160.png");
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before, after) << "the frame changed with the script";
    EXPECT_EQ(after, Slurp(dir_ + "/fresh/frame-000090.png"))
        << "the reloaded stage is the changed game's stage from its start";
}

// Each kind of bad input stops with one line that says what is wrong and a non-zero status, before a
// frame runs; the problems that do not stop the game are said once and it plays on.
TEST_F(Headless, BadGamesAndPlacesAreSaidInOneLine) {
    std::string pack = dir_ + "/Game.pack";
    std::string build = std::string("'") + QUILL_TOOL_PATH + "' build '" + QUILL_SOURCE_DIR +
                        "/content/examples/first-game/manifest.json' -o '" + pack + "' --quiet 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    std::string bytes = Slurp(pack);
    Write("cut-table.pack", bytes.substr(0, 8 + 24 * 3));
    Write("cut-data.pack", bytes.substr(0, bytes.size() - 100));
    mkdir((dir_ + "/root").c_str(), 0755);
    Write("root/Readme.txt", "no game here");
    std::string nogame = std::string("'") + QUILL_TOOL_PATH + "' pack create '" + dir_ +
                         "/nogame.pack' --root '" + dir_ + "/root' --quiet --no-index";
    ASSERT_EQ(std::system(nogame.c_str()), 0);
    mkdir((dir_ + "/empty").c_str(), 0755);
    mkdir((dir_ + "/broken").c_str(), 0755);
    Write("broken/manifest.json", "{\n  \"config\": \"missing.json\"\n}\n");
    std::string cache = "XDG_CACHE_HOME='" + dir_ + "/cache' ";

    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"--data '" + dir_ + "/cut-table.pack'", 1,
         "cut-table.pack: damaged data pack: the file ends inside its table"},
        {"--data '" + dir_ + "/cut-data.pack'", 1, "cut-data.pack: damaged data pack: entry"},
        {"'" + dir_ + "/nogame.pack'", 1, "nogame.pack: not a game: the data pack has no game configuration"},
        {"'" + dir_ + "/empty'", 1, "empty: no manifest.json in this folder"},
        {"'" + dir_ + "/broken'", 1, "broken/manifest.json does not build"},
        {"--watch '" + pack + "'", 1, "is a data pack: --watch needs the game's sources"},
        {"'" + dir_ + "/nowhere'", 1, "nowhere: no such game, folder or manifest"},
        {"--data '" + pack + "' --save '" + dir_ + "/gone/SaveData.bin'", 0,
         "the save file's folder for " + dir_ +
             "/gone/SaveData.bin does not exist: the game cannot be saved"},
        {"--data '" + pack + "'", 0, "the game has no menus (Data/Game/StringList.txt and 7 more"},
    };
    for (const Case &c : cases) {
        ProgramRun run = Pelta1("--headless --frames 2 " + c.arguments, cache);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        size_t at = run.output.find(c.message);
        EXPECT_NE(at, std::string::npos) << c.arguments << "\n" << run.output;
        if (at != std::string::npos) {
            EXPECT_EQ(run.output.find(c.message, at + 1), std::string::npos) << "said once: " << c.arguments;
        }
        if (c.status != 0) {
            EXPECT_EQ(run.output.find("frames run"), std::string::npos) << c.arguments;
        }
    }
}

TEST_F(Headless, BadInputIsReportedByLineAndNothingIsWritten) {
    // The first line is valid and the other four are each wrong in their own way. All four must be
    // reported in one run, so the parser may not stop at the first error.
    Write("bad.txt", "0 touch 1 10 10\n"
                     "1 tap 1 10 10\n"
                     "2 key select 1\n"
                     "x release 1\n"
                     "3 touch 1 10\n");
    ProgramRun run = Pelta1("--headless --quiet --frames 5 --input '" + dir_ + "/bad.txt' --shots '" + dir_ +
                            "/shots' --wav '" + dir_ + "/out.wav'");
    EXPECT_EQ(run.status, 1);
    for (const char *line : {"/bad.txt:2: unknown event 'tap'", "/bad.txt:3: unknown key 'select'",
                             "/bad.txt:4: expected a frame number", "/bad.txt:5: 'touch' takes ID X Y"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("bad.txt:1:"), std::string::npos);
    // Neither output may exist, so the input has to be checked before the folder or the WAV is
    // created.
    EXPECT_FALSE(Exists(dir_ + "/shots"));
    EXPECT_FALSE(Exists(dir_ + "/out.wav"));

    struct Case {
        const char *arguments;
        int status;
        const char *message;
    };
    // Every case ends before a game starts. The --wav case has no --headless and is refused, and
    // only --help counts as success.
    const Case cases[] = {
        {"--help", 0, "example:"},
        {"--headless --size 12", 1, "bad value for --size"},
        {"--headless --every 5", 1, "--every needs --shots"},
        {"--data /nonexistent/pelta1.pack --headless", 1, "no such data pack"},
        {"--wav x.wav", 1, "belong to --headless"},
        {"--bogus", 1, "unknown option"},
    };
    for (const Case &c : cases) {
        ProgramRun r = Pelta1(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

} // namespace
