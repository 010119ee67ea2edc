// The maker's loop when a script goes wrong: a game from `quill new` with a mistake added to its
// player's script, built by quill and played in the engine, stops the event at the mistake. The error
// screen (engine mode 4, text menu 0) and the log name the object, the event, what happened and the
// script's file and line, as the line map quill wrote beside the bytecode gives them.
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/io/log.h"
#include "engine/script/script.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/game_start.h"
#include "tests/support/io_fixtures.h"
#include "tools/quill/build/build.h"
#include "tools/quill/new/new_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> logged;

void Capture(const char *line) {
    logged.push_back(line);
}

std::string MenuRow(int32_t row) {
    const TextMenu &m = gameMenu[0];
    std::string s;
    for (int32_t i = 0; i < m.entrySize[row]; ++i) s += (char)m.textData[m.entryStart[row] + i];
    return s;
}

// Two mistakes, each behind a key the game does not otherwise use: a loop whose condition never
// changes, and a foreach left by break on every pass of a loop, which keeps one foreach slot each time.
const char *kMistakes = R"(    if KeyPress.ButtonB {
        var turns = 0
        while turns >= 0 {
            turns = 1
        }
    }
    if KeyPress.ButtonC {
        var passes = 0
        while passes < 2000 {
            foreach ArrayPos0 in type TypeName.Player {
                break
            }
            passes++
        }
    }
)";

// The 1-based number of the first line of `text` that contains `part`, or 0.
int LineOf(const std::string &text, const std::string &part) {
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(part) != std::string::npos) return n;
    return 0;
}

class ScriptStopGame : public ::testing::Test {
  protected:
    void SetUp() override {
        quill::Diagnostics diag;
        ASSERT_TRUE(quill::newgame::WriteNewGame(dir.Path("Pebble"), diag));
        const std::string path = dir.Path("Pebble/scripts/Player.txt");
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        script = text.str();
        const std::string before = "    PlayerTileCollision()";
        const size_t at = script.find(before);
        ASSERT_NE(at, std::string::npos) << "the new game's player script has changed:\n" << script;
        script.insert(at, kMistakes);
        std::ofstream(path, std::ios::trunc) << script;

        quill::build::BuildOptions options;
        options.threads = 2;
        testing::internal::CaptureStderr();
        bool built = quill::build::BuildGame(dir.Path("Pebble/manifest.json"), dir.Path("out/Data.pack"),
                                             options, diag);
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(built) << log;
        EXPECT_EQ(log.find("warning"), std::string::npos) << log;
        if (!devicefix::EnsureGlContext()) GTEST_SKIP() << "no headless GL on this machine";
        setenv("QUILL_AUDIO_DRIVER", "pump", 1);
    }
    void TearDown() override {
        SetEngineLogSink(nullptr);
        gamestart::Stop();
    }

    // Starts the engine on the built pack and the game's first stage, as a menu would start it.
    void Start() {
        ASSERT_TRUE(gamestart::StartAtFirstStage(dir.Path("out/Data.pack"), dir.Path("save.bin")));
    }
    static void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            ProcessMainLoop();
            ProcessAudioMixing();
        }
    }

    iofix::TempDir dir;
    std::string script; // the player's script as built
};

TEST_F(ScriptStopGame, TheErrorScreenAndTheLogNameTheMistakesFileAndLine) {
    struct Case {
        const char *name;
        int key;
        const char *reason;
        const char *stopsAt; // the text of the line the engine names
    };
    const Case cases[] = {
        {"endless-loop", KEY_B, "runs without end", "while turns >= 0 {"},
        {"foreach-out-of-slots", KEY_C, "no free foreach slot",
         "foreach ArrayPos0 in type TypeName.Player {"},
    };
    for (const Case &c : cases) {
        const int line = LineOf(script, c.stopsAt);
        ASSERT_GT(line, 0) << c.name;
        const std::string where = "scripts/Player.txt:" + std::to_string(line);

        Start();
        logged.clear();
        SetEngineLogSink(Capture);
        Run(60);
        ASSERT_EQ(gameMode, ENGINE_MAINGAME) << c.name << ": the game plays until the key";
        for (const std::string &l : logged)
            EXPECT_EQ(l.find(" event: "), std::string::npos) << c.name << ": nothing stopped yet: " << l;

        // the frame the key is pressed on stops the event and sets the error screen's mode
        SetKeyData(c.key, 1);
        for (int i = 0; i < 3 && gameMode == ENGINE_MAINGAME; ++i) Run(1);
        SetKeyData(c.key, 0);
        ASSERT_EQ(gameMode, ENGINE_SCRIPTERROR) << c.name;
        EXPECT_EQ(gameMenu[0].rowCount, 5) << c.name;
        EXPECT_EQ(MenuRow(0), "SCRIPT STOPPED") << c.name;
        EXPECT_EQ(MenuRow(2), "Player main event") << c.name;
        EXPECT_EQ(MenuRow(3), c.reason) << c.name;
        EXPECT_EQ(MenuRow(4), where) << c.name;

        const std::string expected = where + ": Player main event: " + c.reason;
        int stops = 0;
        for (const std::string &l : logged)
            if (l.find(" event: ") != std::string::npos) {
                ++stops;
                EXPECT_NE(l.find(expected), std::string::npos) << c.name << ": " << l;
            }
        EXPECT_EQ(stops, 1) << c.name << ": one log line for the stop";

        // the next frame opens the developer menu's error screen over those rows, and it stays
        Run(5);
        EXPECT_EQ(gameMode, ENGINE_DEVMENU) << c.name;
        EXPECT_EQ(MenuRow(3), c.reason) << c.name;
        EXPECT_EQ(MenuRow(4), where) << c.name;
        SetEngineLogSink(nullptr);
    }
}

} // namespace
