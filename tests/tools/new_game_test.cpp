// `quill new`: the game it writes builds without a warning and plays in the engine as written (the
// player lands, runs, falls off the stage into a restart, jumps and lands again); a folder that
// holds something is left alone; the names it gives the game are ones the pack and JSON can hold.
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/script/script.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/game_start.h"
#include "tests/support/io_fixtures.h"
#include "tools/quill/build/build.h"
#include "tools/quill/common/files.h"
#include "tools/quill/new/new_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(NewGame, NamesAreOnesThePackAndTheConfigurationHold) {
    struct Case {
        const char *folder, *title, *id;
    };
    const Case cases[] = {
        {"games/Pebble", "Pebble", "Pebble"},
        {"games/Pebble/", "Pebble", "Pebble"},
        {"my first-game 2", "my first-game 2", "Myfirstgame2"},
        {"He said \"hi\"\\", "He said hi", "Hesaidhi"}, // a quote would end the title's JSON string
        {"a-very-long-name-for-a-game-of-mine", "a-very-long-name-for-a-game-of-",
         "Averylongnameforagameofm"},
        {"---", "---", "Game"},
    };
    for (const Case &c : cases) {
        quill::newgame::GameNames names = quill::newgame::NamesFor(c.folder);
        EXPECT_EQ(names.title, c.title) << c.folder;
        EXPECT_EQ(names.id, c.id) << c.folder;
    }
}

TEST(NewGame, AFolderThatHoldsSomethingIsLeftAlone) {
    iofix::TempDir dir;
    dir.Write("taken/notes.txt", std::vector<uint8_t>{'x'});
    quill::Diagnostics diag(quill::Diagnostics::Mode::Collect);
    EXPECT_FALSE(quill::newgame::WriteNewGame(dir.Path("taken"), diag));
    ASSERT_EQ(diag.Collected().size(), 1u);
    EXPECT_NE(diag.Collected()[0].text.find("taken: already exists and is not an empty folder"),
              std::string::npos)
        << diag.Collected()[0].text;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path("taken")), fs::directory_iterator()), 1);

    fs::create_directories(dir.Path("empty"));
    quill::Diagnostics ok;
    EXPECT_TRUE(quill::newgame::WriteNewGame(dir.Path("empty"), ok));
    EXPECT_TRUE(fs::exists(dir.Path("empty/manifest.json")));
    for (const auto &entry : fs::directory_iterator(dir.Path("")))
        EXPECT_EQ(entry.path().filename().string().rfind(".quill-new-", 0), std::string::npos)
            << "no staging folder is left behind";
}

class NewGamePlay : public ::testing::Test {
  protected:
    void SetUp() override {
        quill::Diagnostics diag;
        ASSERT_TRUE(quill::newgame::WriteNewGame(dir.Path("Pebble"), diag));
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
        ASSERT_TRUE(gamestart::StartAtFirstStage(dir.Path("out/Data.pack"), dir.Path("save.bin")));
    }
    void TearDown() override { gamestart::Stop(); }

    static const Entity *Player() {
        for (const Entity &e : objectEntityList)
            if (e.type == 1) return &e;
        return nullptr;
    }
    static void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            ProcessMainLoop();
            ProcessAudioMixing();
        }
    }

    iofix::TempDir dir;
};

TEST_F(NewGamePlay, ThePlayerLandsRunsFallsIntoARestartAndJumps) {
    // placed at (48, 150), it drops onto the ground (row 13, y 208) and stands: feet 10 below
    Run(60);
    const Entity *p = Player();
    ASSERT_NE(p, nullptr) << "no Player in the stage";
    EXPECT_EQ(p->gravity, 0);
    EXPECT_EQ(p->xPos >> 16, 48);
    EXPECT_EQ(p->yPos >> 16, 208 - 10);

    // holding right: up to top speed along the ground, on into the gap at x 384-511, where it falls
    // below the stage, which starts again with the player back at the start
    SetKeyData(KEY_RIGHT, 1);
    Run(100);
    EXPECT_EQ(p->gravity, 0);
    EXPECT_EQ(p->speed, 4 * 0x10000) << "at top speed";
    EXPECT_GT(p->xPos >> 16, 48 + 200);
    EXPECT_EQ(p->direction, 0);
    int32_t farthest = 0;
    for (int i = 0; i < 300 && (p->yPos >> 16) <= 256; ++i) { // the stage is 256 pixels high
        Run(1);
        farthest = std::max(farthest, p->xPos >> 16);
    }
    SetKeyData(KEY_RIGHT, 0);
    EXPECT_GT(farthest, 384) << "it ran on to the gap";
    EXPECT_LT(farthest, 512) << "and fell in";
    Run(60);
    p = Player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->xPos >> 16, 48) << "the stage started again";
    EXPECT_EQ(p->yPos >> 16, 208 - 10);

    // a jump from standing: up more than 60 pixels and down on the ground again
    SetKeyData(KEY_A, 1);
    Run(2);
    SetKeyData(KEY_A, 0);
    EXPECT_EQ(p->gravity, 1) << "jumping";
    int32_t top = p->yPos;
    for (int i = 0; i < 80 && p->gravity == 1; ++i) {
        Run(1);
        top = std::min(top, p->yPos);
    }
    EXPECT_EQ(p->gravity, 0) << "landed again";
    EXPECT_EQ(p->yPos >> 16, 208 - 10);
    EXPECT_LT(top >> 16, 208 - 10 - 60) << "a jump of more than 60 pixels";
}

} // namespace
