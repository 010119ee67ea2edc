// `quill script build` and `disasm` from a project on disk or a game's build manifest: the project
// file's errors, all-or-nothing output in the lower-case names the engine opens, and the listing of
// what was written.
#include "tools/quill/script/script_command.h"
#include "tools/quill/script/script_compile.h"
#include "tools/quill/script/script_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

using namespace quill::script;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh directory under /tmp. Run drives the command inside the test process and
// leaves what it printed in out and err, replacing the previous run's text, so a test has to check
// one run before starting the next.
class ScriptCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quill-script-cmd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Names are relative to dir, and missing parent folders are created. Writing a name again
    // replaces the file, which is how a test swaps in a broken script between two builds.
    void Write(const std::map<std::string, std::string> &files) {
        for (const auto &[name, text] : files) {
            fs::create_directories((dir / name).parent_path());
            // The stream is a temporary that closes at the end of this statement, so the text is
            // on disk before the next Run reads it.
            std::ofstream(dir / name) << text;
        }
    }

    int Run(std::vector<std::string> args) {
        // The insertion comes before any pointer is taken: it moves the strings, and pointers
        // collected earlier would be left dangling.
        args.insert(args.begin(), "script");
        std::vector<char *> argv;
        // args was taken by value, so these writable pointers refer to Run's own strings and stay
        // good until it returns. No null pointer ends the list; the command gets its length
        // through argc.
        for (auto &a : args) argv.push_back(a.data());
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int code = RunScriptCommand(int(argv.size()), argv.data());
        // Both captures have to be ended on each run, because googletest allows only one active
        // capture per stream.
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return code;
    }

    fs::path dir;
    std::string out, err;
};

// Entries appear both as plain strings and as objects, and Marker has no script. Sounds are
// numbered through the global list first: Jump is 0 and the stage's Splash is 1, the number the
// listing must show below.
const char *kProject = R"({
  // names in the configuration's order
  "variables": ["player.lives", {"name": "options.gameMode", "value": 3}],
  "sounds": ["Jump"],
  "objects": [{"name": "Player", "script": "scripts/Player.txt"}, {"name": "Marker"}],
  "shared": ["scripts/Common.txt"],
  "stages": [{"folder": "Zone1", "sounds": [{"name": "Splash", "file": "Splash.wav"}],
              "objects": [{"name": "Crab", "script": "scripts/Crab.txt"}]}]
})";

TEST_F(ScriptCommand, BuildsEveryFileAndListsThem) {
    // Crab is a stage script that calls Hop from the shared script, so the stage's bytecode refers
    // to a function stored in the global file.
    Write({{"project.json", kProject},
           {"scripts/Common.txt", "function Hop {\n  Object.YVelocity = -0x40000\n}\n"},
           {"scripts/Player.txt", "event main {\n  if KeyPress.ButtonA == 1 {\n    Hop()\n  }\n}\n"},
           {"scripts/Crab.txt", "event main {\n  Hop()\n  PlaySound(SfxName.Splash, 0)\n}\n"}});
    ASSERT_EQ(Run({"build", (dir / "project.json").string(), "-o", (dir / "out").string(), "--quiet"}), 0)
        << err;
    EXPECT_EQ(err, "");
    // The project says Zone1 but the file is looked up as zone1.bin. On a case-sensitive file
    // system this fails if the folder's own spelling reaches the disk.
    for (const char *file : {"out/bytecode/globalcode.bin", "out/bytecode/zone1.bin"})
        EXPECT_TRUE(fs::exists(dir / file)) << file;

    // A stage's positions continue where the global code ends, and its function list begins with
    // the global functions. Only with the global file at hand can CallFunction(0) be resolved to
    // Hop at word 0.
    ASSERT_EQ(Run({"disasm", (dir / "out/bytecode/zone1.bin").string(), "--after",
                   (dir / "out/bytecode/globalcode.bin").string()}),
              0)
        << err;
    // the line map beside the file names the script from the project's folder
    EXPECT_NE(out.find("CallFunction(0)    ; scripts/Crab.txt:2; function 0 at 0"), std::string::npos) << out;
    EXPECT_NE(out.find("PlaySound(1, 0)    ; scripts/Crab.txt:3"), std::string::npos) << out;
    EXPECT_EQ(out.find("; scripts/Crab.txt:3: PlaySound"), std::string::npos) << "no sources, no text";
    // With --sources the paths in the line map are looked up below the given folder, and the
    // statement's text is printed as well.
    ASSERT_EQ(Run({"disasm", (dir / "out/bytecode/zone1.bin").string(), "--after",
                   (dir / "out/bytecode/globalcode.bin").string(), "--sources", dir.string()}),
              0)
        << err;
    EXPECT_NE(out.find("; scripts/Crab.txt:3: PlaySound(SfxName.Splash, 0)\n"), std::string::npos) << out;
    EXPECT_EQ(
        Run({"disasm", (dir / "out/bytecode/zone1.bin").string(), "--lines", (dir / "none.lines").string()}),
        1);
    EXPECT_NE(err.find("none.lines: cannot read the file"), std::string::npos) << err;

    // Leaving out --after is no failure: the listing is still made with status 0 and says what it
    // lacks.
    ASSERT_EQ(Run({"disasm", (dir / "out/bytecode/zone1.bin").string()}), 0);
    EXPECT_NE(out.find("needs the global file given with --after"), std::string::npos) << out;
}

// The scripts of a build manifest come from the game configuration and the stage sources; the same
// game as a project file gives the same bytes, and nothing else the manifest names is built.
TEST_F(ScriptCommand, BuildsTheScriptsOfAManifest) {
    // Both builds read these same files, so a difference in the bytes can only come from how the
    // manifest and the project describe the game.
    const std::map<std::string, std::string> scripts = {
        {"scripts/Common.txt", "function Hop {\n  Object.YVelocity = -0x40000\n}\n"},
        {"scripts/Player.txt", "event main {\n  if KeyPress.ButtonA == 1 {\n    Hop()\n  }\n}\n"},
        {"scripts/Crab.txt", "event main {\n  Hop()\n  PlaySound(SfxName.Splash, 0)\n}\n"}};
    Write(scripts);
    // The scripts folder is relative to the manifest, so ../scripts leads from game/ to the
    // scripts written above. Player.txt and Crab.txt in the two configuration files are then found
    // in that folder, not beside the file naming them.
    Write({{"game/manifest.json", R"({
             // a sound that does not build: the scripts alone are compiled
             "config": "game.json",
             "scripts": {"folder": "../scripts", "shared": ["Common.txt"]},
             "stages": ["stages/Zone1/stage.json"],
             "sounds": [{"source": "Broken.sfx", "to": "Data/SoundFX/Broken.wav"}]})"},
           {"game/game.json", R"({"objects": [{"name": "Player", "script": "Player.txt"}, "Marker"],
             "variables": ["player.lives", "options.gameMode"], "sounds": [{"name": "Jump", "file": "J.wav"}]})"},
           {"game/stages/Zone1/stage.json", R"({"sounds": [{"name": "Splash", "file": "Splash.wav"}],
             "objects": [{"name": "Crab", "script": "Crab.txt"}]})"},
           {"game/Broken.sfx", "wave = nothing\n"},
           {"project.json", R"({"variables": ["player.lives", "options.gameMode"], "sounds": ["Jump"],
             "objects": [{"name": "Player", "script": "scripts/Player.txt"}, {"name": "Marker"}],
             "shared": ["scripts/Common.txt"],
             "stages": [{"folder": "Zone1", "sounds": ["Splash"], "objects": [{"name": "Crab", "script": "scripts/Crab.txt"}]}]})"}});
    ASSERT_EQ(Run({"build", (dir / "game/manifest.json").string(), "-o", (dir / "a").string(), "--quiet"}), 0)
        << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(Run({"build", (dir / "project.json").string(), "-o", (dir / "b").string(), "--quiet"}), 0)
        << err;
    // A file that cannot be opened reads as an empty string, so two missing files would compare
    // equal. That is why the loop below first asserts that the file exists.
    auto bytes = [](const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char *file : {"bytecode/globalcode.bin", "bytecode/zone1.bin"}) {
        ASSERT_TRUE(fs::exists(dir / "a" / file)) << file;
        EXPECT_EQ(bytes(dir / "a" / file), bytes(dir / "b" / file)) << file;
    }
    // Two bytecode files with a line map each make four, so an extra file in this folder fails the
    // count as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/bytecode"), fs::directory_iterator()), 4)
        << "each bytecode file and its line map";

    // a mistake in a stage's script: reported once at its line, nothing written
    Write({{"scripts/Crab.txt", "event main {\n  Hopp()\n}\n"}});
    EXPECT_EQ(Run({"build", (dir / "game/manifest.json").string(), "-o", (dir / "c").string()}), 1);
    const std::string message = (dir / "scripts/Crab.txt").string() + ":2:3: unknown function 'Hopp'";
    EXPECT_NE(err.find(message), std::string::npos) << err;
    // The search resumes one character after the first match, so a second copy of the message
    // would be found.
    EXPECT_EQ(err.find(message, err.find(message) + 1), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "c"));
    // a script project the manifest names must be there
    Write({{"game/other.json", "{\"scripts\": {\"project\": \"missing.json\"}}"}});
    // The project's name is taken from a manifest with no other content, and the unreadable file
    // has to end the build with status 1.
    EXPECT_EQ(Run({"build", (dir / "game/other.json").string(), "-o", (dir / "c").string()}), 1);
    EXPECT_NE(err.find("missing.json: cannot read the file"), std::string::npos) << err;
}

TEST_F(ScriptCommand, AnyErrorWritesNothing) {
    Write({{"project.json", kProject},
           {"scripts/Common.txt", "function Hop {\n}\n"},
           {"scripts/Player.txt", "event main {\n  Hop()\n}\n"},
           {"scripts/Crab.txt", "event main {\n  Hopp()\n}\n"}});
    EXPECT_EQ(Run({"build", (dir / "project.json").string(), "-o", (dir / "out").string()}), 1);
    EXPECT_NE(err.find("scripts/Crab.txt:2:3: unknown function 'Hopp' (did you mean 'Hop'?)"),
              std::string::npos)
        << err;
    // The output folder itself must not exist, so it may be created only after every unit has
    // compiled.
    EXPECT_FALSE(fs::exists(dir / "out")) << "not even the global file, which compiled";
}

TEST_F(ScriptCommand, ProjectMistakesAreReportedWithTheirLine) {
    struct Case {
        const char *name;
        std::string project;
        // Joined to dir before comparing, so it covers the full path, the line and the start of
        // the message.
        std::string expected;
    };
    const Case cases[] = {
        {"not-json", "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", "project.json:3: not valid JSON"},
        {"unknown-key", "{\n  \"sound\": []\n}", "project.json:2: the project: unknown key 'sound'"},
        {"missing-script", "{\"objects\": [\n  {\"name\": \"A\", \"script\": \"nowhere.txt\"}]}",
         "project.json:2: cannot read script"},
        {"stage-without-folder", "{\"stages\": [{\"objects\": []}]}",
         "project.json:1: every stage needs a \"folder\""},
        {"folder-with-a-path", "{\"stages\": [{\"folder\": \"a/b\"}]}",
         "project.json:1: stage 'a/b': a folder is a plain name, without '/'"},
        {"flag-not-boolean", "{\"stages\": [\n{\"folder\": \"Z\", \"globalObjects\": 1}]}",
         "project.json:2: stage 'Z': 'globalObjects' must be true or false"},
        {"object-without-name", "{\"objects\": [{\"script\": \"x.txt\"}]}",
         "project.json:1: the project: every object needs a \"name\""},
    };
    for (const auto &c : cases) {
        Write({{"project.json", c.project}});
        EXPECT_EQ(Run({"build", (dir / "project.json").string(), "-o", (dir / "out").string()}), 1) << c.name;
        std::string expected = (dir / c.expected).string();
        // Comparing from the first character means that nothing may be printed ahead of the
        // expected error.
        EXPECT_EQ(err.substr(0, expected.size()), expected) << c.name << "\n" << err;
        EXPECT_FALSE(fs::exists(dir / "out")) << c.name;
    }
}

TEST_F(ScriptCommand, UsageAndUnreadableFiles) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.find("example:"), std::string::npos);
    // Status 2 stands for a wrong command line, while input that cannot be processed gives 1.
    EXPECT_EQ(Run({"build"}), 2);
    EXPECT_EQ(Run({"compile", "x"}), 2);
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // Five code words are announced, but the run of three that follows has only two bytes left.
    Write({{"cut.bin", std::string("\x05\x00\x00\x00\x03\x01\x02", 7)}});
    EXPECT_EQ(Run({"disasm", (dir / "cut.bin").string()}), 1);
    EXPECT_NE(err.find("cut.bin: the file ends inside the code section"), std::string::npos) << err;
}

} // namespace
