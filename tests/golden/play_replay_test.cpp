// Golden replays of the demo game: each replay file (tests/golden/replays/*.txt, the input format of
// pelta1 --headless) is played against the demo pack from start-up, and at its checkpoints the frame
// buffer, the queued render states and the audio mixed since the previous checkpoint are hashed and
// compared with tests/golden-hashes/play_replays.txt. The first checkpoint that differs names the
// frame where a change first shows.
//
// Lines of a replay that the headless host reads as comments drive the run:
//   #@frames N            frames to run (default: the last checkpoint)
//   #@check F F ...       checkpoint frames (frames run so far)
//   #@size WxH            the display size (default 854x480)
//   #@stage LIST POS P    start that stage directly instead of the menus (LIST as Stage.ActiveList)
//   #@global NAME VALUE   a global script variable set before a direct start
//   #@save WORD VALUE     a word of the save file the run starts with (saved games, unlocked zones);
//                         the settings block then starts from the defaults of a first run
//
// QUILL_UPDATE_GOLDEN=1 stores the hashes seen; QUILL_GOLDEN_SHOTS=DIR also writes the software
// frame of every checkpoint as DIR/<replay>-<frame>.png, to look at before committing new hashes;
// QUILL_GOLDEN_TRACE=N prints, every N frames, where the game is, where the leader stands and the
// stage controller's state, which helps to tell what a change did to a replay.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/collision/collision.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "host/headless/replay.h"
#include "tests/support/device_fixtures.h"
#include "tests/support/golden.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const SUITE = "play_replays";

struct ReplayScript {
    std::string name;
    std::vector<ReplayEvent> events;
    std::vector<int> checks;
    int frames = 0;
    int width = 854;
    int height = 480;
    bool directStart = false;
    int list = 0, position = 0, player = 0;
    std::vector<std::pair<std::string, int32_t>> globals;
    std::vector<std::pair<int, int32_t>> saveWords;
};

// The settings block (words 32-45) a first run writes, for runs that start from a prepared save.
const int32_t firstRunSettings[14] = {1, 100, 100, 1, 0, 64, 160, 56, 184, -56, 188, 0, 0, 0};

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool LoadScript(const std::string &path, const std::string &name, ReplayScript *script,
                std::string *problem) {
    std::string text = ReadText(path);
    std::vector<std::string> errors;
    if (!ParseReplay(name, text, &script->events, &errors)) {
        *problem = errors.empty() ? "unreadable" : errors[0];
        return false;
    }
    script->name = name;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#@", 0) != 0) continue;
        std::istringstream words(line.substr(2));
        std::string key;
        words >> key;
        if (key == "frames") {
            words >> script->frames;
        } else if (key == "check") {
            int f;
            while (words >> f) script->checks.push_back(f);
        } else if (key == "size") {
            char x;
            words >> script->width >> x >> script->height;
        } else if (key == "stage") {
            script->directStart = true;
            words >> script->list >> script->position >> script->player;
        } else if (key == "save") {
            int word = -1;
            int32_t value = 0;
            words >> word >> value;
            if (word < 0 || word >= SAVERAM_WORD_COUNT) {
                *problem = "save word " + std::to_string(word) + " is outside the save data";
                return false;
            }
            script->saveWords.push_back({word, value});
        } else if (key == "global") {
            std::string variable;
            int32_t value = 0;
            words >> variable >> value;
            script->globals.push_back({variable, value});
        }
    }
    if (script->checks.empty()) {
        *problem = "no #@check line";
        return false;
    }
    if (script->frames < script->checks.back()) script->frames = script->checks.back();
    return true;
}

void ApplyEvent(const ReplayEvent &e) {
    switch (e.action) {
        case ReplayAction::Touch: AddTouch(e.x, e.y, e.id); break;
        case ReplayAction::Move: SetTouch(e.x, e.y, e.id); break;
        case ReplayAction::Release: RemoveTouch(e.id); break;
        case ReplayAction::Clear: ClearTouchData(); break;
        case ReplayAction::Key: SetKeyData(e.id, e.value); break;
        case ReplayAction::SurfaceLost: StartupQuillEngine(); break;
        case ReplayAction::AwaitChange: break; // no sources are watched here
    }
}

// The queued drawing of the frame: every state's settings, matrix and vertices.
uint64_t RenderStateHash(uint64_t seed) {
    uint64_t h = seed;
    for (int i = 0; i < renderStateCount && i < RENDERSTATE_COUNT; ++i) {
        const RenderState &s = renderStateList[i];
        const uint32_t fields[7] = {s.indexCount, s.textureId, s.blendMode, s.useTexture,
                                    s.useColors,  s.depthTest, s.useNormals};
        h = golden::HashBytes(fields, sizeof(fields), h);
        if (s.matrix) h = golden::HashBytes(s.matrix, 16 * sizeof(float), h);
        // quads use four vertices for six indices; meshes their own vertex count
        int vertices = s.indices == drawIndexList ? s.indexCount / 6 * 4 : 0;
        if (s.vertices && vertices > 0)
            h = golden::HashBytes(s.vertices, size_t(vertices) * sizeof(DrawVertex), h);
    }
    return h;
}

void WriteShot(const std::string &folder, const std::string &name, int frame) {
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
    std::snprintf(file, sizeof(file), "-%06d.png", frame);
    std::ofstream(folder + "/" + name + file, std::ios::binary)
        .write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
}

class PlayReplay : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        setenv("QUILL_AUDIO_DRIVER", "pump", 1);
        char pattern[] = "/tmp/quill-golden-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (engineInit) ShutdownQuillEngine();
        ClearNativeObjects();
        CloseCASKContainers();
        saveFileName[0] = 0;
        std::remove((folder_ + "/SaveData.bin").c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_;
};

TEST_P(PlayReplay, MatchesItsCheckpoints) {
    // the render states are part of every checkpoint: a replay without GL proves nothing
    ASSERT_TRUE(devicefix::EnsureGlContext()) << "no headless GL context (EGL surfaceless) on this machine";
    ReplayScript script;
    std::string problem;
    const std::string name = GetParam();
    ASSERT_TRUE(LoadScript(std::string(QUILL_GOLDEN_REPLAYS) + "/" + name + ".txt", name, &script, &problem))
        << name << ": " << problem;

    // the host's start-up, in the order the library expects, with a fresh save file
    CloseCASKContainers();
    ASSERT_TRUE(AddToCASKContainer(QUILL_DEMO_PACK, 0))
        << "the demo pack " << QUILL_DEMO_PACK << " is missing";
    std::memset(saveRAM, 0, sizeof(saveRAM));
    StrCopy(saveFileName, (folder_ + "/SaveData.bin").c_str());
    if (!script.saveWords.empty()) {
        std::memcpy(&saveRAM[32], firstRunSettings, sizeof(firstRunSettings));
        for (const auto &[word, value] : script.saveWords) saveRAM[word] = value;
        ASSERT_TRUE(WriteSaveRAMData());
        std::memset(saveRAM, 0, sizeof(saveRAM));
    }
    ClearTouchData();
    for (int key = 0; key < KEY_COUNT; ++key) SetKeyData(key, 0);
    gameLanguage = 0;
    gameOnlineActive = 0;
    SetScreenDimensions(script.width, script.height);
    StartupQuillEngine();

    if (script.directStart) {
        for (const auto &[variable, value] : script.globals) SetGlobalVariableByName(variable.c_str(), value);
        InitStartingStage(script.list, script.position, script.player);
        ClearNativeObjects();
        CreateNativeObject(QuillGameLoop_Create, QuillGameLoop_Main);
        CreateNativeObject(VirtualDPad_Create, VirtualDPad_Main);
    }

    const char *shots = std::getenv("QUILL_GOLDEN_SHOTS");
    const int trace = std::getenv("QUILL_GOLDEN_TRACE") ? std::atoi(std::getenv("QUILL_GOLDEN_TRACE")) : 0;
    size_t next = 0;
    uint64_t audio = 0xcbf29ce484222325ull;
    int failures = 0;
    for (int frame = 0; frame < script.frames; ++frame) {
        while (next < script.events.size() && script.events[next].frame == frame)
            ApplyEvent(script.events[next++]);
        ProcessMainLoop();
        ProcessAudioMixing();
        audio = golden::HashBytes(mixBuffer, sizeof(mixBuffer), audio);
        const int done = frame + 1;
        if (trace > 0 && done % trace == 0) {
            const Entity &leader = objectEntityList[1];
            const Entity &control = objectEntityList[3];
            std::printf(
                "%6d  mode %d list %d pos %d  leader type %d state %d at %d,%d  rings %d score %d lives %d"
                "  view %d,%d  control %d state %d value1 %d at %d,%d value4 %d\n",
                done, gameMode, activeStageList, stageListPosition, leader.type, leader.state,
                leader.xPos >> 16, leader.yPos >> 16, GetGlobalVariableByName("player.rings"),
                GetGlobalVariableByName("player.score"), GetGlobalVariableByName("player.lives"),
                xScrollOffset, yScrollOffset, control.type, control.state, control.values[1],
                control.xPos >> 16, control.yPos >> 16, control.values[4]);
        }
        for (int check : script.checks) {
            if (check != done) continue;
            uint64_t h = golden::HashBytes(&audio, sizeof(audio), golden::FrameBufferHash());
            h = RenderStateHash(h);
            const std::string where = name + "@" + std::to_string(done);
            if (shots && *shots) WriteShot(shots, name, done);
            ::testing::AssertionResult same = golden::MatchesGolden(SUITE, where, h);
            if (!same) ++failures;
            EXPECT_TRUE(same) << "the replay first differs at frame " << done;
            audio = 0xcbf29ce484222325ull;
        }
        // stop at the first difference: what follows only repeats it
        if (failures > 0 && !std::getenv("QUILL_UPDATE_GOLDEN")) break;
    }
}

std::vector<std::string> Replays() {
    std::vector<std::string> names;
    if (DIR *dir = opendir(QUILL_GOLDEN_REPLAYS)) {
        while (dirent *entry = readdir(dir)) {
            std::string file = entry->d_name;
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".txt") == 0)
                names.push_back(file.substr(0, file.size() - 4));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each ctest entry runs one replay by name (QUILL_GOLDEN_REPLAY) and this check beside it, so a run
// that finds no replay, or not the one it was asked for, fails instead of passing with no test.
TEST(PlayReplays, TheReplayAskedForIsInTheFolder) {
    const std::vector<std::string> names = Replays();
    ASSERT_FALSE(names.empty()) << "no replay (*.txt) readable in " << QUILL_GOLDEN_REPLAYS;
    const char *asked = std::getenv("QUILL_GOLDEN_REPLAY");
    if (asked && *asked) {
        EXPECT_NE(std::find(names.begin(), names.end(), asked), names.end())
            << asked << ".txt is not in " << QUILL_GOLDEN_REPLAYS;
        // and this run plays it: a filter that selected no replay would pass with no test
        int playing = 0;
        const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
            if (std::string(suite.name()) != "Demo/PlayReplay") continue;
            for (int t = 0; t < suite.total_test_count(); ++t) playing += suite.GetTestInfo(t)->should_run();
        }
        EXPECT_EQ(playing, 1) << "replays selected to play beside " << asked;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, PlayReplay, ::testing::ValuesIn(Replays()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string id;
                             for (char c : info.param) id += std::isalnum(uint8_t(c)) ? c : '_';
                             return id;
                         });

} // namespace
