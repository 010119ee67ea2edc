// `quill anim`: animation sources and Aseprite exports read back through the engine's animation
// loader, and the mistakes either can hold.
#include "engine/io/io.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/anim/anim_build.h"
#include "tools/quill/common/gif_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace quill;

// Runs the animation command in-process on small JSON inputs and checks its result through the
// engine. The success tests write a source below the fixture's root, build an animation file from
// it, load that file and compare the engine's shared animation, frame and hitbox tables with an
// expected view. The failure test instead checks the exit status, the reported message and that no
// output directory appears. Each test is a table of cases run in one fixture, so the engine tables
// are cleared before every load.
struct FrameView {
    // The case tables fill these by position, so the order matters. sheet and hitbox are indexes,
    // and the pivot is the offset from the entity's position to the frame's top-left corner.
    int sheet, hitbox, x, y, w, h, pivotX, pivotY;
};

struct AnimView {
    std::string name;
    // frameCount is the number the engine reports, which can be smaller than frames.size(): a
    // static animation with 2 upright and 2 turned frames has frameCount 2 and four entries in
    // frames.
    int frameCount, speed, loop, style;
    std::vector<FrameView> frames; // as stored, both sets for the static style
};

void WriteText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps each newline a single byte. The temporary stream closes at the end of the
    // statement, so the text is complete on disk before the command reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Takes the arguments by value because argv needs writable strings that live through the call.
// Stderr is captured even when err is null, which keeps expected messages out of the test log.
int RunAnim(std::vector<std::string> args, std::string *err = nullptr) {
    args.insert(args.begin(), "anim");
    std::vector<char *> argv;
    // Pointers are collected only after "anim" has been inserted, since the insertion can move the
    // strings and leave earlier pointers dangling.
    for (auto &a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    int status = anim::RunAnimCommand(int(argv.size()), argv.data());
    std::string text = ::testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return status;
}

class AnimBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseFile();
        // Two real sheets, so the loader gives them surfaces 0 and 1.
        std::array<Rgb, 256> palette{};
        // The sheets are tiny, 4 x 4 and 2 x 2 pixels, while the cases use frames up to 255 x 255.
        // The tests therefore also show that a frame is accepted without being checked against its
        // sheet's real size.
        files.Write("Data/Sprites/Players/Pebble.gif", EncodeGif(4, 4, std::vector<uint8_t>(16, 1), palette));
        files.Write("Data/Sprites/Extra.gif", EncodeGif(2, 2, std::vector<uint8_t>(4, 2), palette));
    }

    // Loads the file as a stage would and compares it with the expectation.
    void ExpectLoaded(const std::vector<AnimView> &animations,
                      const std::vector<std::array<int8_t, 32>> &hitboxes) {
        // Both clears are needed before each load: the checks below read surfaces, frames and
        // hitboxes from index 0, so nothing from an earlier case may remain.
        ClearGraphicsData();
        ClearAnimationData();
        LoadAnimationFile("Data/Animations/test.ani");
        // A fatal failure here leaves only this helper, before the loop can compare entries that
        // were not loaded; the calling test still goes on to its next case.
        ASSERT_EQ(animationFile[0].animationCount, int(animations.size()));
        // Frames of all animations lie one after another in a single array, and this is where the
        // current animation's frames begin.
        int frameAt = 0;
        for (size_t a = 0; a < animations.size(); ++a) {
            const AnimView &want = animations[a];
            const Animation &got = animationList[a];
            SCOPED_TRACE(want.name);
            EXPECT_STREQ(got.name, want.name.c_str());
            EXPECT_EQ(got.frameCount, want.frameCount);
            EXPECT_EQ(got.speed, want.speed);
            EXPECT_EQ(got.loopPoint, want.loop);
            EXPECT_EQ(got.rotationStyle, want.style);
            EXPECT_EQ(got.frames, animationFrames + frameAt);
            for (size_t f = 0; f < want.frames.size(); ++f) {
                const SpriteFrame &s = animationFrames[frameAt + int(f)];
                const FrameView &w = want.frames[f];
                EXPECT_EQ((std::array<int, 8>{s.sheet, s.hitbox, s.sprX, s.sprY, s.width, s.height, s.pivotX,
                                              s.pivotY}),
                          (std::array<int, 8>{w.sheet, w.hitbox, w.x, w.y, w.w, w.h, w.pivotX, w.pivotY}))
                    << "frame " << f;
            }
            // Advances by the frames stored, not by frameCount. After the static "Spin" with
            // frameCount 2 the next animation starts at frame 4.
            frameAt += int(want.frames.size());
        }
        ASSERT_EQ(collisionBoxNo, int(hitboxes.size()));
        for (size_t h = 0; h < hitboxes.size(); ++h)
            for (int b = 0; b < 8; ++b) {
                // The expected record is flat, four values per box in the order left, top, right,
                // bottom, so box 3 occupies elements 12 to 15.
                const Hitbox &box = collisionBoxList[h];
                EXPECT_EQ(
                    (std::array<int, 4>{box.left[b], box.top[b], box.right[b], box.bottom[b]}),
                    (std::array<int, 4>{hitboxes[h][size_t(b * 4)], hitboxes[h][size_t(b * 4 + 1)],
                                        hitboxes[h][size_t(b * 4 + 2)], hitboxes[h][size_t(b * 4 + 3)]}))
                    << "hitbox " << h << " box " << b;
            }
    }

    fs::path Root() const { return files.root(); }
    fixture::LooseFiles files;
};

// The record expected when a source gives a single "box": the same edges repeated for all eight
// boxes.
std::array<int8_t, 32> Same(int8_t l, int8_t t, int8_t r, int8_t b) {
    std::array<int8_t, 32> boxes{};
    for (int i = 0; i < 8; ++i)
        boxes[size_t(i * 4)] = l, boxes[size_t(i * 4 + 1)] = t, boxes[size_t(i * 4 + 2)] = r,
                         boxes[size_t(i * 4 + 3)] = b;
    return boxes;
}

TEST_F(AnimBuild, SourcesLoadThroughTheEngine) {
    std::array<int8_t, 32> modes{};
    // The 32 edges all differ, from -16 to 15, so a swapped edge or box cannot go unnoticed. The
    // JSON built below spells out the same numbers, from [-16,-15,-14,-13] for box 0 to
    // [12,13,14,15] for box 7.
    for (int i = 0; i < 32; ++i) modes[size_t(i)] = int8_t(i - 16);
    std::string modesJson = "[";
    for (int b = 0; b < 8; ++b)
        modesJson += std::string(b ? "," : "") + "[" + std::to_string(b * 4 - 16) + "," +
                     std::to_string(b * 4 - 15) + "," + std::to_string(b * 4 - 14) + "," +
                     std::to_string(b * 4 - 13) + "]";
    modesJson += "]";
    struct Case {
        const char *name;
        std::string source;
        std::vector<AnimView> animations;
        std::vector<std::array<int8_t, 32>> hitboxes;
    };
    // Frames may be objects or arrays of x, y, w, h and an optional pivot. Without a pivot, half
    // the size is used, rounded down: 16 x 33 gives (-8, -16) and 255 x 255 gives (-127, -127). A
    // frame's own sheet overrides the animation's, and sheets and hitboxes can be given by name or
    // index. Speed and loop default to 0.
    const Case cases[] = {
        {"defaults-centre-the-frames-on-the-one-sheet",
         R"({"sheets": ["Players/Pebble.gif"],
             "hitboxes": [{"name": "body", "box": [-8, -16, 8, 16]}],
             "animations": [{"name": "Walk", "speed": 60, "loop": 1, "hitbox": "body",
                             "frames": [{"x": 0, "y": 0, "w": 16, "h": 33}, [16, 0, 16, 32, -3, -30]]}]})",
         {{"Walk", 2, 60, 1, 0, {{0, 0, 0, 0, 16, 33, -8, -16}, {0, 0, 16, 0, 16, 32, -3, -30}}}},
         {Same(-8, -16, 8, 16)}},
        {"frames-name-their-sheet-and-hitbox",
         R"({"sheets": ["Players/Pebble.gif", "Extra.gif"],
             "hitboxes": [{"box": [0, 0, 1, 1]}, {"name": "modes", "boxes": )" +
             modesJson + R"(}],
             "animations": [{"name": "Jump", "rotation": "full", "sheet": "Extra.gif",
                             "frames": [{"x": 1, "y": 2, "w": 3, "h": 4, "pivotX": 5, "pivotY": -6, "hitbox": "modes"},
                                        {"x": 255, "y": 255, "w": 255, "h": 255, "sheet": 0, "hitbox": 0}]}]})",
         {{"Jump", 2, 0, 0, 1, {{1, 1, 1, 2, 3, 4, 5, -6}, {0, 0, 255, 255, 255, 255, -127, -127}}}},
         {Same(0, 0, 1, 1), modes}},
        {"static-rotation-stores-the-upright-then-the-turned-frames",
         R"({"sheets": ["Players/Pebble.gif"],
             "animations": [{"name": "Spin", "rotation": "static", "speed": 240,
                             "frames": [[0, 0, 8, 8], [8, 0, 8, 8]], "rotatedFrames": [[0, 8, 8, 8], [8, 8, 8, 8]]},
                            {"name": "Idle", "frames": [[0, 0, 4, 4]]}]})",
         {{"Spin",
           2,
           240,
           0,
           3,
           {{0, 0, 0, 0, 8, 8, -4, -4},
            {0, 0, 8, 0, 8, 8, -4, -4},
            {0, 0, 0, 8, 8, 8, -4, -4},
            {0, 0, 8, 8, 8, 8, -4, -4}}},
          {"Idle", 1, 0, 0, 0, {{0, 0, 0, 0, 4, 4, -2, -2}}}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "src/test.json", c.source);
        std::string err;
        // Each case overwrites the same output file. A failed build ends the test here, because
        // loading afterwards would read the previous case's file.
        ASSERT_EQ(RunAnim({"src/test.json", "-o", "data/animations/test.ani"}, &err), 0) << err;
        ExpectLoaded(c.animations, c.hitboxes);
    }
}

TEST_F(AnimBuild, AsepriteExportsBecomeAnimations) {
    // Three frames of a 20 x 20 sprite; frame 1 is trimmed to 16 x 12 at (2, 4) of its frame.
    const std::string hashFrames = R"("frames": {
        "crab 0.aseprite": {"frame": {"x": 0, "y": 0, "w": 20, "h": 20}, "rotated": false, "trimmed": false,
                            "spriteSourceSize": {"x": 0, "y": 0, "w": 20, "h": 20}, "sourceSize": {"w": 20, "h": 20},
                            "duration": 100},
        "crab 1.aseprite": {"frame": {"x": 20, "y": 0, "w": 16, "h": 12}, "rotated": false, "trimmed": true,
                            "spriteSourceSize": {"x": 2, "y": 4, "w": 16, "h": 12}, "sourceSize": {"w": 20, "h": 20},
                            "duration": 200},
        "crab 2.aseprite": {"frame": {"x": 36, "y": 0, "w": 20, "h": 20}, "rotated": false, "trimmed": false,
                            "spriteSourceSize": {"x": 0, "y": 0, "w": 20, "h": 20}, "sourceSize": {"w": 20, "h": 20},
                            "duration": 100}})";
    // Pivots are measured from the centre of the untrimmed 20 x 20 frame, (10, 10). The trimmed
    // frame starts at (2, 4), so its pivot is (2 - 10, 4 - 10) = (-8, -6).
    const FrameView f0{0, 0, 0, 0, 20, 20, -10, -10}, f1{0, 0, 20, 0, 16, 12, -8, -6},
        f2{0, 0, 36, 0, 20, 20, -10, -10};
    auto with = [](FrameView f, int hitbox) {
        f.hitbox = hitbox;
        return f;
    };
    struct Case {
        const char *name;
        std::string json;
        std::vector<std::string> options;
        std::vector<AnimView> animations;
        std::vector<std::array<int8_t, 32>> hitboxes;
    };
    // Back sets its own speed, so its 200 ms frame is not repeated. Bob plays 0, 1, 2, 1 with
    // frame 1 doubled each time, six entries in all, and its loop point 2 moves to 3, where frame
    // 2 now stands. In the second case the pivot slice's centre is (8, 19): frame 0 gets (-8, -19)
    // and the trimmed one (2 - 8, 4 - 19) = (-6, -15). The hitbox keys begin at frame 1, so frame
    // 0 uses an all-zero record.
    const Case cases[] = {
        {"tags-directions-and-durations",
         "{" + hashFrames + R"(, "meta": {"image": "crab.png", "frameTags": [
             {"name": "Walk", "from": 0, "to": 2, "direction": "forward"},
             {"name": "Back", "from": 0, "to": 1, "direction": "reverse", "data": "speed=30 loop=1"},
             {"name": "Bob", "from": 0, "to": 2, "direction": "pingpong", "data": "loop=2, rotation=full"}]}})",
         {},
         // 100 ms frames give speed 40; the 200 ms frame shows twice.
         {{"Walk", 4, 40, 0, 0, {f0, f1, f1, f2}},
          {"Back", 2, 30, 1, 0, {f1, f0}},
          {"Bob", 6, 40, 3, 1, {f0, f1, f1, f2, f1, f1}}},
         {}},
        {"untagged-array-export-with-pivot-and-hitbox-slices",
         R"({"frames": [
             {"filename": "a", "frame": {"x": 0, "y": 0, "w": 20, "h": 20}, "sourceSize": {"w": 20, "h": 20}, "duration": 50},
             {"filename": "b", "frame": {"x": 20, "y": 0, "w": 16, "h": 12}, "spriteSourceSize": {"x": 2, "y": 4, "w": 16, "h": 12},
              "sourceSize": {"w": 20, "h": 20}, "duration": 50}],
            "meta": {"image": "x.png", "slices": [
             {"name": "pivot", "keys": [{"frame": 0, "bounds": {"x": 6, "y": 18, "w": 4, "h": 2}}]},
             {"name": "hitbox", "keys": [{"frame": 1, "bounds": {"x": 4, "y": 2, "w": 10, "h": 16}}]},
             {"name": "hitbox3", "keys": [{"frame": 1, "bounds": {"x": 0, "y": 0, "w": 1, "h": 1}}]}]}})",
         {"--name", "Idle", "--sheet", "Extra.gif"},
         {{"Idle",
           2,
           80,
           0,
           0,
           {with({0, 0, 0, 0, 20, 20, -8, -19}, 0), with({0, 0, 20, 0, 16, 12, -6, -15}, 1)}}},
         {Same(0, 0, 0, 0),
          [] {
              // Slice edges are taken relative to the pivot (8, 19): x 4 to 14 becomes -4 to 6,
              // and y 2 to 18 becomes -17 to -1.
              std::array<int8_t, 32> b = Same(-4, -17, 6, -1);
              // The "hitbox3" slice replaces box 3 alone; its 1 x 1 bounds at the frame's corner
              // become (-8, -19, -7, -18).
              b[12] = -8, b[13] = -19, b[14] = -7, b[15] = -18;
              return b;
          }()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "src/crab.json", c.json);
        std::vector<std::string> args = {"aseprite", "src/crab.json", "-o", "data/animations/test.ani"};
        // Cases without options still need a sheet. The other case passes its own, and as the only
        // sheet of that file Extra.gif gets index 0 there.
        if (c.options.empty()) args.insert(args.end(), {"--sheet", "Players/Pebble.gif"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string err;
        ASSERT_EQ(RunAnim(args, &err), 0) << err;
        ExpectLoaded(c.animations, c.hitboxes);
    }
}

TEST_F(AnimBuild, MistakesAreReportedAtTheirLineAndWriteNothing) {
    const std::string frames34 = [] {
        std::string s = "[";
        // Produces 33 entries whose right edges run from 0 to 32, so no two hitboxes are alike and
        // the count cannot shrink by merging equal ones.
        for (int i = 0; i < 33; ++i)
            s += std::string(i ? "," : "") + "{\"box\": [0, 0, " + std::to_string(i) + ", 1]}";
        return s + "]";
    }();
    const std::string aseFrame = R"({"frame": {"x": 0, "y": 0, "w": 8, "h": 8}, "duration": 100})";
    struct Case {
        const char *name;
        bool aseprite;
        std::string json;
        std::string expected;
    };
    const Case cases[] = {
        {"unknown-hitbox-name", false,
         "{\"sheets\": [\"A.gif\"], \"animations\": [{\"name\": \"W\",\n \"frames\": [{\"x\": 0, \"y\": 0, "
         "\"w\": 1, "
         "\"h\": 1, \"hitbox\": \"body\"}]}]}",
         "test.json:2: unknown hitbox 'body'"},
        {"sheet-the-engine-would-not-load", false, "{\"sheets\": [\n\"A.png\"]}",
         "test.json:2: the sheet name 'A.png' does not end in .gif, .bmp or .pvr"},
        {"sheet-name-past-the-surface-name", false, "{\"sheets\": [\n\"" + std::string(47, 's') + ".gif\"]}",
         "characters long; with Data/Sprites/ before it the engine keeps 63, so at most 50"},
        {"animation-name-past-15", false,
         "{\"sheets\": [\"A.gif\"], \"animations\": [{\"name\":\n \"SixteenLetters!!\", \"frames\": []}]}",
         "test.json:2: the animation name 'SixteenLetters!!' is 16 characters long; names keep 15"},
        {"loop-point-outside-the-frames", false,
         "{\"sheets\": [\"A.gif\"], \"animations\": [{\"name\": \"W\", \"frames\": [[0, 0, 1, 1]],\n "
         "\"loop\": 1}]}",
         "test.json:2: the loop point (a frame of the animation) must be a whole number from 0 to 0"},
        {"sheet-position-past-255", false,
         "{\"sheets\": [\"A.gif\"], \"animations\": [{\"name\": \"W\", \"frames\": [\n[256, 0, 1, 1]]}]}",
         "test.json:2: the frame's x must be a whole number from 0 to 255"},
        {"frame-without-a-sheet", false,
         "{\"sheets\": [\"A.gif\", \"B.gif\"], \"animations\": [{\"name\": \"W\",\n "
         "\"frames\": [[0, 0, 1, 1]]}]}",
         "test.json:2: the frame does not say which sheet it is on"},
        {"eight-boxes-needed", false, "{\"hitboxes\": [{\n\"boxes\": [[0, 0, 1, 1]]}]}",
         "test.json:2: \"boxes\" lists eight boxes"},
        {"static-rotation-without-its-second-set", false,
         "{\"sheets\": [\"A.gif\"], \"animations\": [\n{\"name\": \"S\", \"rotation\": \"static\", "
         "\"frames\": []}]}",
         "test.json:2: a \"static\" rotation needs \"rotatedFrames\""},
        {"more-hitboxes-than-a-stage-holds", false, "{\"hitboxes\": " + frames34 + "}",
         "test.json:1: 33 hitboxes do not fit"},
        {"unknown-key", false, "{\"sheet\": []}", "test.json:1: the animation source: unknown key 'sheet'"},
        {"aseprite-rotated-frame", true,
         "{\"frames\": [\n{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 8, \"h\": 8}, \"rotated\": true}], "
         "\"meta\": {}}",
         "test.json:2: this frame is stored rotated on the sheet"},
        {"aseprite-frame-past-255", true,
         "{\"frames\": [\n{\"frame\": {\"x\": 300, \"y\": 0, \"w\": 8, \"h\": 8}}], \"meta\": {}}",
         "test.json:2: frame 0 at (300, 0) size 8 x 8 does not fit: positions and sizes on the sheet are "
         "0-255"},
        {"aseprite-tag-name-past-15", true,
         "{\"frames\": [" + aseFrame +
             "], \"meta\": {\"frameTags\": [\n{\"name\": \"ALongAnimationName\", \"from\": 0, "
             "\"to\": 0}]}}",
         "test.json:2: the animation name 'ALongAnimationName' is 18 characters long"},
        {"aseprite-unknown-tag-setting", true,
         "{\"frames\": [" + aseFrame +
             "], \"meta\": {\"frameTags\": [{\"name\": \"W\", \"from\": 0, \"to\": 0,\n "
             "\"data\": \"loops=2\"}]}}",
         "test.json:2: the tag's user data holds 'loop=N', 'speed=N' or 'rotation=none|full|45|static', not "
         "'loops=2'"},
        {"aseprite-not-an-export", true, "{\"meta\": {}}",
         "test.json:1: not a sheet export: \"frames\" is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "test.json", c.json);
        std::vector<std::string> args = {"test.json", "-o", "out/test.ani"};
        // "aseprite" has to come first, directly after the command name, and this form takes its
        // sheet from the command line, not from the JSON.
        if (c.aseprite) args.insert(args.begin(), "aseprite"), args.insert(args.end(), {"--sheet", "A.gif"});
        std::string err;
        EXPECT_EQ(RunAnim(args, &err), 1);
        // Looks for the expected text anywhere in the output, so a case may give only part of a
        // message. The checks in this loop are non-fatal, so one run shows every case that fails.
        EXPECT_NE(err.find(c.expected), std::string::npos) << "expected: " << c.expected << "\nseen: " << err;
        // Even the directory must be absent, so the command has to find the mistake before it
        // prepares any output. All cases share one root, so a directory left by one case would
        // make the later ones fail here too.
        EXPECT_FALSE(fs::exists(Root() / "out"));
    }
}

} // namespace
