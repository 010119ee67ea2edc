// The makers' first example game (content/examples/first-game) is built from its manifest with
// `quill build` into the build folder and played with the engine, frame by frame with scripted keys,
// so the example a maker copies always builds and runs: Pip stands on the ground, runs, jumps, lands,
// collects a gem, is drawn and heard, and the start key opens the developer menu, which starts the
// stage again.
//
// The pack is built into first-game/ beside this program. QUILL_EXAMPLE_SHOTS=DIR also writes the
// software frame every 30 frames as DIR/<test>-NNNNNN.png, to look at what a maker would see.
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/game_start.h"
#include "tools/quill/build/build.h"
#include "tools/quill/common/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build compiles this file by its full path, so the example is found from it.
const fs::path kExample =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "content/examples/first-game";

// The pack goes beside the test program, inside the build tree, wherever the test is started from.
fs::path BuildFolder() {
    return fs::canonical("/proc/self/exe").parent_path() / "first-game";
}

// Where Pip stands at the start: placed at (56, 190) and dropped onto the ground, whose surface is row
// 208; the hitbox reaches 10 pixels below the position.
constexpr int kStartX = 56;
constexpr int kGroundY = 208 - 10;

struct Frame {
    int32_t x, y;    // whole pixels
    int32_t speed;   // 16.16
    uint8_t gravity; // 0 grounded, 1 airborne
};

class ExampleGame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        quill::build::BuildOptions options;
        options.threads = 2;
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        pack_ = new std::string((BuildFolder() / "Data.pack").string());
        built_ = quill::build::BuildGame((kExample / "manifest.json").string(), *pack_, options, diag);
        buildLog_ = new std::string(testing::internal::GetCapturedStderr());
    }
    static void TearDownTestSuite() {
        delete buildLog_;
        delete pack_;
        buildLog_ = pack_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(built_) << "quill build of " << kExample << " failed:\n" << *buildLog_;
        if (!devicefix::EnsureGlContext()) GTEST_SKIP() << "no headless GL on this machine";
        setenv("QUILL_AUDIO_DRIVER", "pump", 1);
        save_ = (BuildFolder() / ("SaveData-" + std::string(Name()) + ".bin")).string();
        std::remove(save_.c_str());

        // the host's start-up order, with a fresh save file
        // The example has no menus: its first stage starts the way a menu starts it.
        ASSERT_TRUE(gamestart::StartAtFirstStage(*pack_, save_));
    }

    void TearDown() override {
        gamestart::Stop();
        std::remove(save_.c_str());
    }

    static const char *Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Pip: the one entity of the Player type (type 1, the first object of game.json).
    static const Entity *Pip() {
        for (const Entity &e : objectEntityList)
            if (e.type == 1) return &e;
        return nullptr;
    }

    // Runs n frames with the keys as they are; records Pip after every frame.
    std::vector<Frame> Run(int n) {
        std::vector<Frame> frames;
        for (int i = 0; i < n; ++i) {
            ProcessMainLoop();
            ProcessAudioMixing();
            for (int16_t s : mixBuffer) loudest_ = std::max(loudest_, std::abs(int(s)));
            ++frame_;
            if (const char *shots = std::getenv("QUILL_EXAMPLE_SHOTS"); shots && *shots && frame_ % 30 == 0) {
                fs::create_directories(shots);
                WriteShot(shots);
            }
            if (const Entity *p = Pip())
                frames.push_back({p->xPos >> 16, p->yPos >> 16, p->speed, p->gravity});
        }
        return frames;
    }

    void Key(int key, bool down) { SetKeyData(key, down ? 1 : 0); }

    void WriteShot(const std::string &folder) {
        std::vector<uint8_t> rgba(size_t(SCREEN_XSIZE) * SCREEN_YSIZE * 4);
        for (int y = 0; y < SCREEN_YSIZE; ++y) {
            for (int x = 0; x < SCREEN_XSIZE; ++x) {
                uint16_t c = frameBuffer[y * GFX_LINESIZE + x];
                uint8_t *p = &rgba[(size_t(y) * SCREEN_XSIZE + x) * 4];
                p[0] = uint8_t((c >> 11 & 31) * 255 / 31);
                p[1] = uint8_t((c >> 6 & 31) * 255 / 31);
                p[2] = uint8_t((c >> 1 & 31) * 255 / 31);
                p[3] = 255;
            }
        }
        std::vector<uint8_t> png = devicefix::EncodePng(SCREEN_XSIZE, SCREEN_YSIZE, rgba);
        char file[64];
        std::snprintf(file, sizeof(file), "-%06d.png", frame_);
        std::ofstream(folder + "/" + Name() + file, std::ios::binary)
            .write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
    }

    // Pixels of the visible frame in the colour of palette entry `index` of bank 0.
    static int CountColour(int index) {
        const uint16_t colour = gfxPalette16_Data[0][index];
        int count = 0;
        for (int y = 0; y < SCREEN_YSIZE; ++y)
            for (int x = 0; x < SCREEN_XSIZE; ++x) count += frameBuffer[y * GFX_LINESIZE + x] == colour;
        return count;
    }

    static bool built_;
    static std::string *buildLog_;
    static std::string *pack_;
    std::string save_;
    int frame_ = 0;
    int loudest_ = 0;
};

bool ExampleGame::built_ = false;
std::string *ExampleGame::buildLog_ = nullptr;
std::string *ExampleGame::pack_ = nullptr;

TEST_F(ExampleGame, PipRunsJumpsLandsAndCollectsAGem) {
    // Loading, then Pip drops from where the map placed it and comes to rest on the ground.
    std::vector<Frame> start = Run(40);
    ASSERT_FALSE(start.empty()) << "no Player in the stage";
    const Frame rest = start.back();
    EXPECT_EQ(rest.gravity, 0);
    EXPECT_EQ(rest.x, kStartX);
    EXPECT_EQ(rest.y, kGroundY);
    EXPECT_EQ(rest.speed, 0);
    // Pip is drawn: its blue body (game palette entry 3) is on the screen, a blob of about 12 x 14.
    EXPECT_GT(CountColour(3), 100);
    // Pip's first frame started the tune; no sound effect has played yet.
    EXPECT_GT(loudest_, 1000) << "the music is silent";

    // Holding right: Pip speeds up along the ground and runs over the first gem.
    Key(KEY_RIGHT, true);
    std::vector<Frame> run = Run(50);
    for (size_t i = 1; i < run.size(); ++i) {
        EXPECT_EQ(run[i].gravity, 0);
        EXPECT_EQ(run[i].y, kGroundY);
        EXPECT_GT(run[i].speed, run[i - 1].speed);
        EXPECT_GE(run[i].x, run[i - 1].x);
    }
    EXPECT_GT(run.back().x, kStartX + 70);
    EXPECT_EQ(GetGlobalVariableByName("gems"), 1);

    // Letting go: friction brings Pip to a stop, still on the ground.
    Key(KEY_RIGHT, false);
    std::vector<Frame> stop = Run(70);
    const Frame still = stop.back();
    EXPECT_EQ(still.speed, 0);
    EXPECT_EQ(stop[stop.size() - 2].x, still.x);
    EXPECT_GT(still.x, run.back().x);
    EXPECT_EQ(still.y, kGroundY);

    // A jump in place: the first frame after the press is airborne and higher, the top of the jump is
    // far above the ground, and Pip lands where it jumped, back on the ground, and stays there.
    Key(KEY_A, true);
    std::vector<Frame> jump = Run(20);
    Key(KEY_A, false);
    std::vector<Frame> fall = Run(60);
    jump.insert(jump.end(), fall.begin(), fall.end());
    ASSERT_EQ(jump.front().gravity, 1);
    EXPECT_LT(jump.front().y, kGroundY);
    auto top =
        std::min_element(jump.begin(), jump.end(), [](const Frame &a, const Frame &b) { return a.y < b.y; });
    EXPECT_LT(top->y, kGroundY - 60);
    auto landing = std::find_if(top, jump.end(), [](const Frame &f) { return f.gravity == 0; });
    ASSERT_NE(landing, jump.end()) << "Pip never landed";
    for (auto f = landing; f != jump.end(); ++f) {
        EXPECT_EQ(f->gravity, 0);
        EXPECT_EQ(f->y, kGroundY);
        EXPECT_EQ(f->x, still.x);
    }
}

TEST_F(ExampleGame, PipRunsUpAndOverTheHillToTheWall) {
    Run(40);
    Key(KEY_RIGHT, true);
    std::vector<Frame> run = Run(260);
    ASSERT_FALSE(run.empty());
    // The hill's top is 16 pixels above the ground: the slopes carry Pip up there on the ground.
    const int hillTop = kGroundY - 16;
    auto onTop = std::find_if(run.begin(), run.end(),
                              [&](const Frame &f) { return f.gravity == 0 && f.y == hillTop; });
    ASSERT_NE(onTop, run.end()) << "Pip never stood on the hill";
    for (auto f = run.begin(); f != onTop; ++f) {
        if (f->y < kGroundY) {
            EXPECT_EQ(f->gravity, 0) << "Pip left the slope at x " << f->x;
        }
    }
    EXPECT_EQ(GetGlobalVariableByName("gems"), 2) << "the gems on the ground and on the hill";
    // Beyond it, Pip is back on the ground and stopped by the wall at the stage's right end (its
    // left face is x 736; Pip's hitbox reaches 6 pixels to the right).
    const Frame end = run.back();
    EXPECT_EQ(end.gravity, 0);
    EXPECT_EQ(end.y, kGroundY);
    EXPECT_EQ(end.speed, 0);
    EXPECT_EQ(end.x, 736 - 6);
}

TEST_F(ExampleGame, StartOpensTheDeveloperMenuWhosePlayGameStartsTheStageAgain) {
    Key(KEY_RIGHT, true);
    std::vector<Frame> run = Run(60);
    Key(KEY_RIGHT, false);
    ASSERT_FALSE(run.empty());
    ASSERT_GT(run.back().x, kStartX + 60);

    Key(KEY_START, true);
    Run(3);
    Key(KEY_START, false);
    ASSERT_EQ(gameMode, ENGINE_DEVMENU);
    // the menu's title screen, with PLAY GAME selected
    ASSERT_GE(gameMenu[0].rowCount, 8);
    const TextMenu &menu = gameMenu[0];
    std::string row7;
    for (int i = 0; i < menu.entrySize[7]; ++i) row7 += char(menu.textData[menu.entryStart[7] + i]);
    EXPECT_EQ(row7, "PLAY GAME");
    EXPECT_EQ(menu.selection2, 7);
    // its font is drawn: white text (entry 255) on the screen
    Run(2);
    EXPECT_GT(CountColour(255), 200);

    Key(KEY_START, true);
    Run(2);
    Key(KEY_START, false);
    EXPECT_EQ(gameMode, ENGINE_MAINGAME);
    std::vector<Frame> again = Run(40);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().x, kStartX);
    EXPECT_EQ(again.back().y, kGroundY);
}

} // namespace
