// `quill build`: a small game made only of editable sources built by one call into a pack that the
// engine's own reader and loaders take; rebuilding only what changed; manifests and sources it
// refuses, which leave the previous pack as it was.
#include "engine/audio/audio.h"
#include "engine/io/io.h"
#include "engine/render/device/device.h"
#include "engine/script/script.h"
#include "engine/stage/stage.h"
#include "game/frontend/frontend.h"
#include "tests/support/io_fixtures.h"
#include "tools/quill/audio/audio_tools.h"
#include "tools/quill/build/build.h"
#include "tools/quill/common/files.h"
#include "tools/quill/common/pack_writer.h"
#include "tools/quill/script/script_compile.h"
#include "tools/quill/script/script_project.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *kManifest = R"({
  // the whole game; paths are relative to this file
  "pack": {"encipher": ["Bytecode/*"]},
  "config": "game.json",
  "scripts": {"folder": "scripts", "shared": ["Common.txt"]},
  "stages": [{"source": "stages/Zone1/stage.json"}],
  "sounds": [{"source": "sfx/*.sfx", "to": "Data/SoundFX/Global/{name}.wav"}],
  "music": [{"source": "music/Title.song", "to": "Data/Music/Title.ogg", "quality": 0.1}],
  "fonts": [{"source": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "to": "Data/Game/Menu/Text_EN.fnt",
             "size": 16, "chars": "32-126", "charsFromStrings": true, "half": true}],
  "meshes": [{"source": "models/Panel.shape", "to": "Data/Game/Models/Panel.bin"}],
  "textures": [{"source": "menu/BG1.png", "to": "Data/Game/Menu/BG1.png", "half": "Data/Game/Menu/BG1@1x.png"}],
  "strings": "text/strings.txt",
  "credits": "text/credits.txt",
  "files": [{"source": "extra/readme.txt", "to": "Data/Game/Readme.txt"}]
})";

// Fixture that gives a test its own small game under `game/` and its pack under `out/`, so nothing
// the build makes lands among the sources. Tests change a source with Write, run Build, then look
// at the report, the captured stderr or the pack. The engine's reader, sound store, script state
// and fonts are globals shared by the tests in one process, which is why tests reset the parts
// they read.
class BuildGame : public ::testing::Test {
  protected:
    // Two table-driven tests call this again at the top of their loops, to put back the files the
    // previous case spoiled. It has to keep writing complete files over whatever is there. It does
    // not clear the folder, so files a test added stay.
    void SetUp() override {
        iofix::ResetReader();
        Write("game/manifest.json", kManifest);
        Write("game/game.json", R"({"title": "Tiny", "objects": [{"name": "Player", "script": "Player.txt"}],
            "variables": ["player.lives"], "sounds": [{"name": "Jump", "file": "Global/Jump.wav"}],
            "players": ["Pelta"], "stageLists": {"regular": [{"folder": "Zone1", "name": "ZONE 1"}]}})");
        Write("game/scripts/Common.txt", "const LIVES = 3\n");
        Write("game/scripts/Player.txt", "event main {\n    Global.player.lives = LIVES\n}\n");
        Write("game/scripts/Zone1/Crab.txt", "event main {\n}\n");
        // One tile sheet of a single 16x16 tile: sixteen rows of sixteen '#', all opaque grey.
        std::string tile = "legend:\n. transparent\n# #808080\npixels:\n";
        for (int y = 0; y < 16; ++y) tile += "################\n";
        Write("game/stages/Zone1/tiles.pix", tile);
        Write("game/stages/Zone1/stage.json", R"({"objects": [{"name": "Crab", "script": "Zone1/Crab.txt"}],
            "tiles": {"sheets": ["tiles.pix"]},
            "acts": [{"id": "1", "layers": [{"rows": ["", "##"], "legend": {"#": 1}}]}]})");
        Write("game/sfx/Jump.sfx",
              "wave = square\nfrequency = 300\nslide = 2\nsustain = 0.05\ndecay = 0.05\n");
        Write("game/sfx/Coin.sfx", "wave = sine\nfrequency = E6\nsustain = 0.05\ndecay = 0.05\n");
        Write("game/music/Title.song",
              "tempo 240\ninstrument a wave=sine\npattern p\n  a C5 E5 G5 C6\nsong | p\n");
        Write("game/models/Panel.shape", "shape = panel\nwidth = 64\nheight = 16\n");
        Write("game/text/strings.txt", "[StartGame]\nen: START\nfr: JOUER\n");
        Write("game/text/credits.txt", "title Design\nname Jo\n");
        Write("game/extra/readme.txt", "made by hand\n");
        // An 8x4 picture of four bytes a pixel, so a row is 8 * 4 = 32 bytes, the stride passed
        // last. The folder is made first because stbi_write_png opens the path as given and
        // creates no folders.
        std::vector<uint8_t> pixels(8 * 4 * 4, 200);
        fs::create_directories(Path("game/menu"));
        stbi_write_png(Path("game/menu/BG1.png").c_str(), 8, 4, 4, pixels.data(), 8 * 4);
    }
    // Runs before the fixture's members are destroyed, so the reader is reset while the temporary
    // folder that holds the pack still exists. It also keeps a mounted pack from being seen by the
    // next test.
    void TearDown() override { iofix::ResetReader(); }

    std::string Path(const std::string &relative) const { return dir.Path(relative); }
    // Creates missing folders on the way, as the Zone2 files of the rebuild test need, and
    // replaces a file that already exists.
    void Write(const std::string &relative, const std::string &text) {
        dir.Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Runs the whole build in-process on the fixture's manifest. Three threads are asked for so
    // that jobs can overlap even in this tiny game. The stderr text is handed back on success too,
    // because warnings come with a build that passes. `err` is replaced, not added to, so a string
    // reused across builds holds the last build's messages.
    bool Build(quill::build::BuildReport *report, std::string *err = nullptr, bool useCache = true) {
        quill::build::BuildOptions options;
        options.useCache = useCache;
        options.threads = 3;
        quill::Diagnostics diag;
        // Capturing has to end before anything returns: googletest allows one stderr capture at a
        // time, so leaving early between these two calls would break the next test that captures.
        testing::internal::CaptureStderr();
        bool ok = quill::build::BuildGame(Path("game/manifest.json"), Pack(), options, diag, report);
        std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return ok;
    }

    std::string Pack() const { return Path("out/Data.pack"); }

    // An entry's bytes as the engine's reader gives them.
    std::optional<std::vector<uint8_t>> EngineRead(const std::string &path) {
        // Gives nullopt when the reader cannot open the path, which lets callers test for presence
        // and compare contents with the same call. CloseFile is reached only after a successful
        // open. A pack has to be mounted with AddToCASKContainer first for the bytes to come from
        // it.
        FileInfo info;
        if (!LoadFile(path.c_str(), &info)) return std::nullopt;
        std::vector<uint8_t> bytes(size_t(info.fileSize));
        FileRead(bytes.data(), int32_t(bytes.size()));
        CloseFile();
        return bytes;
    }

    iofix::TempDir dir;
};

// Checks the pack from three sides: the index written beside it, the raw bytes through the
// engine's reader, and the engine's own loaders for sounds, meshes, fonts and strings. The last
// part reads the pack's records to see which entries were enciphered.
TEST_F(BuildGame, OneBuildMakesAPackTheEngineLoads) {
    quill::build::BuildReport report;
    std::string err;
    ASSERT_TRUE(Build(&report, &err)) << err;
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.built, report.jobs);
    EXPECT_EQ(report.jobs, 12u)
        << "config, scripts, a stage, two sounds, music, font, mesh, texture, strings, credits, a file";

    // The index holds one path to a line. Searching for the path with its newline keeps a longer
    // name that merely begins with the same text from counting as a match.
    auto names = quill::ReadTextFile(Pack() + ".index");
    ASSERT_TRUE(names);
    const std::vector<std::string> expected = {
        "Bytecode/GlobalCode.bin",    "Bytecode/Zone1.bin",           "Data/Game/CreditsMobile.txt",
        "Data/Game/GameConfig.bin",   "Data/Game/Menu/BG1.png",       "Data/Game/Menu/BG1@1x.png",
        "Data/Game/Menu/Text_EN.fnt", "Data/Game/Menu/Text_EN.png",   "Data/Game/Menu/Text_EN@1x.png",
        "Data/Game/Models/Panel.bin", "Data/Game/Readme.txt",         "Data/Game/StringList.txt",
        "Data/Music/Title.ogg",       "Data/SoundFX/Global/Coin.wav", "Data/SoundFX/Global/Jump.wav"};
    for (const std::string &path : expected) EXPECT_NE(names->find(path + "\n"), std::string::npos) << path;
    EXPECT_NE(names->find("Data/Stages/Zone1/Act1.bin\n"), std::string::npos);
    EXPECT_NE(names->find("Data/Stages/Zone1/16x16Tiles.gif\n"), std::string::npos);

    // From here on the engine's reader finds these paths in the pack. The names were checked in
    // the index above; this shows that the entries can also be opened.
    ASSERT_TRUE(AddToCASKContainer(Pack().c_str(), 0));
    for (const std::string &path : expected) EXPECT_TRUE(EngineRead(path)) << path;
    EXPECT_EQ(*EngineRead("Data/Game/Readme.txt"),
              std::vector<uint8_t>({'m', 'a', 'd', 'e', ' ', 'b', 'y', ' ', 'h', 'a', 'n', 'd', '\n'}));
    // the same bytes the sound tool makes on its own
    quill::Diagnostics diag;
    // Makes the effect directly from its source, without the build, so the comparison shows that
    // the build adds nothing of its own to the tool's result.
    auto jump =
        quill::audio::MakeSoundEffect("Jump.sfx", *quill::ReadWholeFile(Path("game/sfx/Jump.sfx")), {}, diag);
    ASSERT_TRUE(jump);
    EXPECT_EQ(*EngineRead("Data/SoundFX/Global/Jump.wav"), *jump);
    // loaders through the pack
    sfxDataPos = 0;
    LoadSfx("Global/Jump.wav", 0);
    // The 44 bytes are the plain WAV header: 12 for RIFF and WAVE, 24 for the format chunk and 8
    // for the head of the data chunk. What remains is sample data, and the loader must have taken
    // exactly that much into slot 0.
    EXPECT_EQ(sfxSamples[0].end - sfxSamples[0].start, int32_t(jump->size() - 44));
    ClearMeshData();
    MeshInfo *panel = LoadMesh("Data/Game/Models/Panel.bin", 255);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->vertexCount, 4);
    ClearMeshData();
    ResetBitmapFonts();
    LoadBitmapFont("Data/Game/Menu/Text_EN.fnt", 1, 2);
    // The range 32-126 counts both ends, so it gives 126 - 32 + 1 = 95 characters. START and JOUER
    // use capitals already in that range, so taking characters from the strings adds none here.
    // The rebuild test uses an accented letter to get past it.
    EXPECT_EQ(fontList[1].glyphCount, 2 + 95)
        << "printable ASCII and the strings' characters, which it holds already";
    // Clears the string store and its write position, so the text compared below can only come
    // from this lookup and not from strings an earlier test left.
    std::fill(std::begin(stringStorage), std::end(stringStorage), uint16_t(0));
    stringStorePos = 0;
    const uint16_t *start = ReadLocalizedString("StartGame", "fr", "Data/Game/StringList.txt");
    // Six units are compared: the five letters and a carriage return. The source text has bare
    // newlines, so the '\r' was put in on the way from source to store, and the check pins that
    // too.
    EXPECT_EQ(std::u16string(start, start + 6), std::u16string(u"JOUER\r"));

    // enciphered where the manifest says, plain elsewhere
    auto file = quill::ReadWholeFile(Pack());
    auto records = quill::ReadPackRecords(*file, 0, diag, "pack");
    ASSERT_TRUE(records);
    size_t enciphered = 0;
    for (const auto &r : *records) enciphered += r.enciphered;
    EXPECT_EQ(enciphered, 4u) << "the two bytecode files and their line maps";
}

// Goes further than loading: the engine reads the configuration, then the stage, and then runs a
// compiled event. The order matters, since the stage is looked up in the lists that the
// configuration fills and the script writes to a variable that the configuration declares.
TEST_F(BuildGame, ConfigurationScriptsAndStageRunFromThePack) {
    quill::build::BuildReport report;
    std::string err;
    ASSERT_TRUE(Build(&report, &err)) << err;
    ASSERT_TRUE(AddToCASKContainer(Pack().c_str(), 0));
    LoadGameConfig("Data/Game/GameConfig.bin");
    EXPECT_STREQ(rStageList[0].folder, "Zone1");
    EXPECT_STREQ(globalVariableNames[0], "player.lives");
    // Selects the first entry of the regular list, which is Zone1, before the stage's files are
    // loaded.
    activeStageList = 1;
    stageListPosition = 0;
    ResetCurrentStageFolder();
    LoadStageFiles();
    // The global objects take numbers from 1, so Player is 1 and the first object of the stage,
    // Crab, is 2. The bytecode and the configuration have to agree on this numbering, or an entity
    // would run another object's script.
    EXPECT_STREQ(typeNames[1], "Player");
    EXPECT_STREQ(typeNames[2], "Crab") << "the stage's own type follows the global ones";
    // A script position above zero shows that loading the stage put script data in memory.
    EXPECT_GT(scriptDataPos, 0) << "the compiled scripts came from the pack";
    // the player's main event, compiled from its script and the shared constant
    globalVariables[0] = 0;
    // Starts from a blank script state and a zero variable, so the 3 found afterwards can only be
    // written by the event. Entity 32 is given type 1, Player, and made current, as the event runs
    // on behalf of an entity.
    std::memset(&scriptEng, 0, sizeof scriptEng);
    scriptBudget = 100000;
    objectEntityList[32].type = 1;
    objectEntityPos = 32;
    ProcessScript(objectScriptList[1].mainScript, objectScriptList[1].mainJumpTable, EVENT_MAIN);
    // The 3 comes from LIVES in Common.txt, used by Player.txt and stored in the first declared
    // variable, `player.lives`. It therefore covers the shared script, the compiler and the
    // variable numbering together.
    EXPECT_EQ(globalVariables[0], 3);
    // Puts the global flag back, so tests that run later in this process do not start in bytecode
    // mode.
    useByteCode = 0;
}

// Shows that a change reruns the jobs that read the changed input and no others. The same report
// object is passed to build after build, so BuildGame has to refill it rather than add to it.
TEST_F(BuildGame, RebuildsOnlyWhatChanged) {
    quill::build::BuildReport first, report;
    ASSERT_TRUE(Build(&first));
    auto before = quill::ReadWholeFile(Pack());

    ASSERT_TRUE(Build(&report));
    EXPECT_EQ(report.built, 0u);
    EXPECT_EQ(report.reused, first.jobs);
    EXPECT_FALSE(report.written) << "an unchanged game leaves the pack alone";
    EXPECT_EQ(quill::ReadWholeFile(Pack()), before);

    // One change and the exact set of jobs it must rerun. Steps are cumulative: each starts from
    // the files and the cache the one before it left, so their order cannot be changed freely.
    // Most jobs are named by kind and output path, a stage by kind and source path, since it makes
    // several outputs, and the single scripts job by its kind alone.
    struct Step {
        const char *name;
        std::function<void()> change;
        std::set<std::string> rebuilt;
    } steps[] = {
        {"a-sound-source",
         [&] { Write("game/sfx/Jump.sfx", "wave = saw\nsustain = 0.05\n"); },
         {"sounds:Data/SoundFX/Global/Jump.wav"}},
        {"a-script-read-through-the-configuration",
         [&] { Write("game/scripts/Zone1/Crab.txt", "event draw {\n}\n"); },
         {"scripts:"}},
        {"a-stage-picture",
         [&] {
             // Only the stage job is expected: the scripts job reads the stage's JSON for its
             // objects, but not the pictures the JSON names.
             std::string tile = "legend:\n# #404040\npixels:\n";
             for (int y = 0; y < 16; ++y) tile += "################\n";
             Write("game/stages/Zone1/tiles.pix", tile);
         },
         {"stages:" + Path("game/stages/Zone1/stage.json")}},
        {"an-option-in-the-manifest",
         [&] {
             std::string m = kManifest;
             // The 14 is the length of the text found, `"quality": 0.1`. A new option counts as a
             // change to the job even though the song itself is untouched, while the other entries
             // of the rewritten manifest stay as they were.
             m.replace(m.find("\"quality\": 0.1"), 14, "\"quality\": 0.2");
             Write("game/manifest.json", m);
         },
         {"music:Data/Music/Title.ogg"}},
        {"the-strings-that-a-font-takes-its-characters-from",
         [&] { Write("game/text/strings.txt", "[StartGame]\nen: START\nfr: JOUÉ\n"); },
         {"strings:Data/Game/StringList.txt", "fonts:Data/Game/Menu/Text_EN.fnt"}},
        // the scripts job reads the manifest's stage entries: a new one brings a new stage bytecode
        {"a-new-stage-entry",
         [&] {
             Write("game/scripts/Zone2/Snail.txt", "event main {\n}\n");
             Write("game/stages/Zone2/tiles.pix", *quill::ReadTextFile(Path("game/stages/Zone1/tiles.pix")));
             Write("game/stages/Zone2/stage.json",
                   R"({"objects": [{"name": "Snail", "script": "Zone2/Snail.txt"}],
                 "tiles": {"sheets": ["tiles.pix"]}, "acts": [{"id": "1", "layers": [{"rows": ["#"], "legend": {"#": 1}}]}]})");
             // Reads the manifest back from disk instead of starting from kManifest, so the
             // quality of 0.2 set by an earlier step stays. Going back to 0.1 would change the
             // music job as well and blur what this step shows.
             std::string m = *quill::ReadTextFile(Path("game/manifest.json"));
             const std::string one = R"("stages": [{"source": "stages/Zone1/stage.json"}])";
             m.replace(
                 m.find(one), one.size(),
                 R"("stages": [{"source": "stages/Zone1/stage.json"}, {"source": "stages/Zone2/stage.json"}])");
             Write("game/manifest.json", m);
         },
         {"scripts:", "stages:" + Path("game/stages/Zone2/stage.json")}},
        {"a-stage-entry-given-another-folder",
         [&] {
             // Gives the stage a folder other than that of its source. The stage job keeps its
             // name, since that comes from the source path, but its outputs and the stage's
             // bytecode move to Zone3.
             std::string m = *quill::ReadTextFile(Path("game/manifest.json"));
             const std::string two = R"({"source": "stages/Zone2/stage.json"})";
             m.replace(m.find(two), two.size(),
                       R"({"source": "stages/Zone2/stage.json", "folder": "Zone3"})");
             Write("game/manifest.json", m);
         },
         {"scripts:", "stages:" + Path("game/stages/Zone2/stage.json")}},
    };
    for (const Step &s : steps) {
        s.change();
        std::string err;
        ASSERT_TRUE(Build(&report, &err)) << s.name << ": " << err;
        // Compares as a set, so the order in which jobs were recorded plays no part. Both a job
        // that ran needlessly and one that was missed make the comparison fail.
        std::set<std::string> built(report.builtJobs.begin(), report.builtJobs.end());
        EXPECT_EQ(built, s.rebuilt) << s.name;
        EXPECT_TRUE(report.written) << s.name;
    }
    auto names = quill::ReadTextFile(Pack() + ".index");
    ASSERT_TRUE(names);
    // The bytecode must be listed under the new folder and gone from the old one: a pack that kept
    // entries of earlier builds would still list Zone2.
    EXPECT_NE(names->find("Bytecode/Zone3.bin\n"), std::string::npos) << *names;
    EXPECT_EQ(names->find("Bytecode/Zone2.bin\n"), std::string::npos) << *names;
    ASSERT_TRUE(Build(&report, nullptr, false));
    EXPECT_EQ(report.built, report.jobs) << "without the cache everything runs";
    // a cache whose objects are gone is no help, but no harm either
    fs::remove_all(Pack() + ".cache/objects");
    ASSERT_TRUE(Build(&report));
    EXPECT_EQ(report.built, report.jobs);
}

// Each manifest has one thing wrong, while the sources it names from the fixture are good, so the
// message can be traced to the manifest. Expected texts are fragments; those that begin with
// `manifest.json:` also pin the line.
TEST_F(BuildGame, BadManifestsAreReportedAtTheirLineAndWriteNothing) {
    struct Case {
        const char *name;
        std::string manifest;
        const char *message;
    } cases[] = {
        {"not-json", "{\n  \"sounds\": [\n", "manifest.json:3: not valid JSON"},
        {"unknown-key", "{\n  \"sound\": []\n}", "manifest.json:2: unknown key 'sound'"},
        {"unknown-entry-key",
         "{\"sounds\": [\n {\"source\": \"sfx/Jump.sfx\", \"to\": \"Data/SoundFX/J.wav\",\n  \"volume\": "
         "1}]}",
         "manifest.json:3: an entry of 'sounds': unknown key 'volume'"},
        {"no-output", "{\"sounds\": [\n {\"source\": \"sfx/Jump.sfx\"}]}",
         "manifest.json:2: an entry of 'sounds' needs \"to\""},
        {"made-twice",
         "{\"sounds\": [{\"source\": \"sfx/Jump.sfx\", \"to\": \"Data/SoundFX/J.wav\"},\n {\"source\": "
         "\"sfx/Coin.sfx\", \"to\": "
         "\"data/soundfx/j.wav\"}]}",
         "manifest.json:2: 'data/soundfx/j.wav' is already made by the entry on line 1"},
        {"pattern-without-name",
         "{\"sounds\": [\n {\"source\": \"sfx/*.sfx\", \"to\": \"Data/SoundFX/J.wav\"}]}", "needs {name}"},
        {"pattern-matching-nothing",
         "{\"sounds\": [\n {\"source\": \"sfx/*.wav\", \"to\": \"Data/{name}.wav\"}]}",
         "manifest.json:2: 'sfx/*.wav' matches no file"},
        {"path-too-long",
         "{\"files\": [\n {\"source\": \"extra/readme.txt\", \"to\": \"Data/" + std::string(60, 'x') +
             "\"}]}",
         "the engine opens paths of at most 63"},
        {"outside-the-pack",
         "{\"files\": [\n {\"source\": \"extra/readme.txt\", \"to\": \"../readme.txt\"}]}",
         "is no path inside the pack"},
        {"nothing-to-build", "{}", "manifest.json:1: the manifest names nothing to build"},
        {"generated-folder-outside-the-manifests", "{\"generated\": [\n \"../out\"], \"files\": []}",
         "manifest.json:2: '../out' is no folder inside the manifest's"},
        {"system-font-neither-true-nor-options", "{\"systemFont\":\n \"SystemText.pix\"}",
         "manifest.json:2: 'systemFont' is true"},
    };
    // No build in this test succeeds, so a pack found after any of the cases could only have been
    // written by a refused manifest.
    for (const Case &c : cases) {
        Write("game/manifest.json", c.manifest);
        std::string err;
        quill::build::BuildReport report;
        EXPECT_FALSE(Build(&report, &err)) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_FALSE(fs::exists(Pack())) << c.name;
    }
}

// Breaks two unrelated jobs in one build and expects both to be reported, so one failure must not
// stop the others from being tried. A source error appears twice over, at its own line and at the
// manifest entry it belongs to.
TEST_F(BuildGame, FailingJobsKeepThePreviousPackAndTheGoodJobsCached) {
    quill::build::BuildReport report;
    ASSERT_TRUE(Build(&report));
    auto before = quill::ReadWholeFile(Pack());
    // The time is kept besides the bytes, because writing an identical pack again would pass a
    // comparison of contents alone.
    auto time = fs::last_write_time(Pack());

    Write("game/sfx/Jump.sfx", "wave = square\nsustain = oops\n");
    Write("game/scripts/Player.txt", "event main {\n    Global.player.lifes = 1\n}\n");
    std::string err;
    ASSERT_FALSE(Build(&report, &err));
    EXPECT_NE(err.find("Jump.sfx:2: sustain must be a number"), std::string::npos) << err;
    EXPECT_NE(err.find("Player.txt:2:"), std::string::npos) << err;
    EXPECT_NE(err.find("manifest.json:7: this sounds entry could not be built"), std::string::npos) << err;
    EXPECT_NE(err.find("manifest.json:5: this scripts entry could not be built"), std::string::npos) << err;
    EXPECT_EQ(quill::ReadWholeFile(Pack()), before);
    EXPECT_EQ(fs::last_write_time(Pack()), time);
    for (const auto &e : fs::directory_iterator(Path("out")))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos)
            << "no temporary file is left";

    // Both sources get contents not built before in this test, so neither result can come from the
    // cache. The other ten jobs must be reused, which shows that the failed build did not spoil
    // what was stored for them.
    Write("game/sfx/Jump.sfx", "wave = square\nsustain = 0.1\n");
    Write("game/scripts/Player.txt", "event main {\n}\n");
    ASSERT_TRUE(Build(&report, &err)) << err;
    std::set<std::string> built(report.builtJobs.begin(), report.builtJobs.end());
    EXPECT_EQ(built, (std::set<std::string>{"sounds:Data/SoundFX/Global/Jump.wav", "scripts:"}));
}

// Several jobs read the same source (the scripts job reads the configuration and the stage sources):
// each problem is still printed once.
TEST_F(BuildGame, EachProblemIsPrintedOnce) {
    struct Case {
        const char *name;
        const char *file;
        std::string text;
        std::string message;
    } cases[] = {
        {"configuration-read-by-config-scripts-and-stage", "game/game.json",
         "{\"title\": \"Tiny\",\n \"bogus\": 1}",
         Path("game/game.json") + ":2: the game configuration: unknown key 'bogus'"},
        {"stage-source-read-by-stage-and-scripts", "game/stages/Zone1/stage.json", "{\"objects\": [\n",
         Path("game/stages/Zone1/stage.json") + ":2: not valid JSON"},
    };
    for (const Case &c : cases) {
        // Restores the whole game, so the second case is not also reporting the configuration
        // broken by the first.
        SetUp();
        Write(c.file, c.text);
        quill::build::BuildReport report;
        std::string err;
        EXPECT_FALSE(Build(&report, &err)) << c.name;
        size_t first = err.find(c.message);
        EXPECT_NE(first, std::string::npos) << c.name << ": " << err;
        // Looks for a second copy just past the start of the first. If the first was not found,
        // `npos + 1` wraps to 0 and the search covers the text again, finding nothing, so that
        // failure is reported once by the check above.
        EXPECT_EQ(err.find(c.message, first + 1), std::string::npos) << c.name << ": printed twice:\n" << err;
        std::set<std::string> lines;
        std::istringstream in(err);
        // Stricter than the search for the one message: a line already in the set makes insert
        // give false, so a repeat of any line printed is caught.
        for (std::string line; std::getline(in, line);)
            EXPECT_TRUE(lines.insert(line).second) << c.name << ": " << line;
    }
}

// Files a generator makes during the build live in the build folder, not beside the sources: the
// manifest names their folder, and the build reads it under the generated root (by default the
// folder "generated" beside the pack).
TEST_F(BuildGame, GeneratedFoldersAreReadFromTheBuildFolder) {
    Write("game/manifest.json", R"({"generated": ["art/out"],
        "textures": [{"source": "art/out/BG2.png", "to": "Data/Game/Menu/BG2.png"}],
        "files": [{"source": "art/out/*.txt", "to": "Data/Game/{name}.txt"}, {"source": "extra/readme.txt", "to": "Data/Readme.txt"}]})");
    // Plays the part of a generator by writing a picture and a note under the given root. The
    // note's text differs from root to root, which is how the test tells which one was read. The
    // stream is a temporary, so the file is closed before the build starts.
    auto generate = [&](const std::string &root, const std::string &note) {
        std::vector<uint8_t> pixels(4 * 4 * 4, 90);
        fs::create_directories(root + "/art/out");
        stbi_write_png((root + "/art/out/BG2.png").c_str(), 4, 4, 4, pixels.data(), 16);
        std::ofstream(root + "/art/out/Note.txt") << note;
    };
    generate(Path("out/generated"), "beside the pack\n");
    quill::build::BuildReport report;
    std::string err;
    ASSERT_TRUE(Build(&report, &err)) << err;
    EXPECT_FALSE(fs::exists(Path("game/art"))) << "nothing generated beside the sources";
    ASSERT_TRUE(AddToCASKContainer(Pack().c_str(), 0));
    ASSERT_TRUE(EngineRead("Data/Game/Note.txt"));
    EXPECT_EQ(*EngineRead("Data/Game/Note.txt"),
              std::vector<uint8_t>(
                  {'b', 'e', 's', 'i', 'd', 'e', ' ', 't', 'h', 'e', ' ', 'p', 'a', 'c', 'k', '\n'}));
    EXPECT_TRUE(EngineRead("Data/Game/Menu/BG2.png"));
    EXPECT_TRUE(EngineRead("Data/Readme.txt")) << "other sources stay beside the manifest";
    // Lets go of the first pack, so that the next one mounted is read afresh.
    CloseCASKContainers();

    // a root of its own, and a generated file gone missing, said as such
    generate(Path("elsewhere"), "elsewhere\n");
    // The picture still exists under `out/generated`, so the failure below also shows that a root
    // given by option is used alone, with no look into the default folder for what it lacks.
    fs::remove(Path("elsewhere/art/out/BG2.png"));
    // Calls BuildGame directly, since the Build helper has no way to set the generated root.
    quill::build::BuildOptions options;
    options.generatedRoot = Path("elsewhere");
    quill::Diagnostics diag;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quill::build::BuildGame(Path("game/manifest.json"), Pack(), options, diag, &report));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(Path("game/manifest.json") + ":2: cannot read " + Path("elsewhere/art/out/BG2.png") +
                       ", which the manifest's generated folder 'art/out' should hold"),
              std::string::npos)
        << err;
    generate(Path("elsewhere"), "elsewhere\n");
    // A fresh Diagnostics keeps the errors of the failed build out of this one.
    quill::Diagnostics again;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(quill::build::BuildGame(Path("game/manifest.json"), Pack(), options, again, &report));
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(AddToCASKContainer(Pack().c_str(), 0)) << err;
    // "elsewhere" and its newline make 10 bytes, while the note beside the pack has 16, so the
    // size alone tells the two roots apart.
    EXPECT_EQ(EngineRead("Data/Game/Note.txt")->size(), 10u) << "the note from the root given";
    CloseCASKContainers();

    // with no root given and nothing beside the pack, the first fallback that holds the folders
    fs::remove_all(Path("out/generated"));
    quill::build::BuildOptions fallback;
    fallback.generatedFallbacks = {Path("nowhere"), Path("elsewhere")};
    EXPECT_EQ(quill::build::ChooseGeneratedRoot(Path("game/manifest.json"), Pack(), fallback),
              Path("elsewhere"));
    fallback.generatedFallbacks = {Path("nowhere")};
    EXPECT_EQ(quill::build::ChooseGeneratedRoot(Path("game/manifest.json"), Pack(), fallback),
              Path("out/generated"))
        << "none holds them: beside the pack, where the message then points";
}

// The scripts entry can be a plain path to a project file in place of an object with options. The
// build's entries must then equal what the script compiler makes from the same project.
TEST_F(BuildGame, ScriptsFromAProjectFile) {
    Write("game/scripts/project.json",
          R"({"variables": ["player.lives"], "objects": [{"name": "Player", "script": "Player.txt"}],
        "shared": ["Common.txt"], "stages": [{"folder": "Zone1", "objects": [{"name": "Crab", "script": "Zone1/Crab.txt"}]}]})");
    Write("game/manifest.json", R"({"scripts": "scripts/project.json"})");
    quill::build::BuildReport report;
    std::string err;
    ASSERT_TRUE(Build(&report, &err)) << err;
    quill::script::GameSources game;
    quill::Diagnostics diag;
    ASSERT_TRUE(quill::script::LoadProject(Path("game/scripts/project.json"), game, diag));
    game.sourceRoot = Path("game"); // a manifest's line maps name the scripts from the manifest's folder
    quill::script::CompileResult compiled = quill::script::CompileGame(game);
    ASSERT_TRUE(compiled.ok);
    ASSERT_TRUE(AddToCASKContainer(Pack().c_str(), 0));
    // Compares the optional with the bytes, so an entry that is absent fails the check instead of
    // being dereferenced.
    for (const auto &file : compiled.files) EXPECT_EQ(EngineRead(file.path), file.bytes) << file.path;
    // The manifest asks for scripts alone, so equal counts mean that the pack has no entry beyond
    // the compiler's files.
    EXPECT_EQ(report.entries, compiled.files.size());

    // Crab.txt is named in the project file and not in the manifest, so the job has to record the
    // files it reached through the project as inputs.
    Write("game/scripts/Zone1/Crab.txt", "event main {\n    Object.Value0 = 1\n}\n");
    ASSERT_TRUE(Build(&report, &err)) << err;
    EXPECT_EQ(report.built, 1u) << "a script the project names is an input";
}

// Covers two warnings, for a sound that no entry makes and for sounds that together exceed the
// engine's sample store. Both leave the build successful.
TEST_F(BuildGame, WarnsAboutSoundsTheEngineWouldNotPlay) {
    // Big.wav, copied as it is, holds nearly the whole sample store; Jump and Coin push past it.
    std::vector<uint8_t> big = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a'};
    const uint32_t samples = SFX_DATA_SIZE - 1000;
    // Writes the size of the data chunk with its lowest byte first, as RIFF needs. The sample
    // bytes then start at offset 20, and 128 is the middle of unsigned 8-bit sound, which is
    // silence.
    for (int i = 0; i < 4; ++i) big.push_back(uint8_t(samples >> (8 * i)));
    big.resize(big.size() + samples, 128);
    dir.Write("game/extra/Big.wav", big);
    std::string m = kManifest;
    m.replace(m.find("\"files\": ["), 10,
              "\"files\": [{\"source\": \"extra/Big.wav\", \"to\": \"Data/SoundFX/Global/Big.wav\"},");
    Write("game/manifest.json", m);
    Write("game/game.json", R"({"title": "Tiny", "objects": [{"name": "Player", "script": "Player.txt"}],
        "variables": ["player.lives"],
        "sounds": [{"name": "Big", "file": "Global/Big.wav"}, {"name": "Boom", "file": "Global/Boom.wav"}],
        "players": ["Pelta"], "stageLists": {"regular": [{"folder": "Zone1"}]}})");
    // The stage lists Jump, whose samples come on top of the global ones. Big leaves room for
    // 1000, so the global sounds fit by themselves and the limit is passed only together with this
    // stage's.
    Write("game/stages/Zone1/stage.json", R"({"sounds": [{"name": "Jump", "file": "Global/Jump.wav"}],
        "objects": [{"name": "Crab", "script": "Zone1/Crab.txt"}], "tiles": {"sheets": ["tiles.pix"]},
        "acts": [{"id": "1", "layers": [{"rows": ["#"], "legend": {"#": 1}}]}]})");
    quill::build::BuildReport report;
    std::string err;
    ASSERT_TRUE(Build(&report, &err)) << err;
    EXPECT_NE(
        err.find(
            "game.json:3: warning: the sound 'Boom' is loaded from Data/SoundFX/Global/Boom.wav, which the "
            "manifest does not make"),
        std::string::npos)
        << err;
    EXPECT_EQ(err.find("'Big' is loaded"), std::string::npos) << err;
    EXPECT_EQ(err.find("the global sounds hold"), std::string::npos) << "Big alone fits: " << err;
    EXPECT_NE(err.find("stage.json: warning: the global sounds and this stage's hold"), std::string::npos)
        << err;
}

} // namespace

namespace {

// A file that is not there is reported at the line that names it, once.
TEST_F(BuildGame, MissingFilesAreReportedAtTheLineThatNamesThem) {
    struct Case {
        const char *name;
        const char *file, *find, *replace; // the change to the game
        std::string expected;              // after the game's folder
    };
    const Case cases[] = {
        {"script-of-a-global-object", "game/game.json", "\"script\": \"Player.txt\"",
         "\"script\": \"Nope.txt\"", "game.json:1: cannot read the script 'Nope.txt' of the object 'Player'"},
        {"script-of-a-stage-object", "game/stages/Zone1/stage.json", "Zone1/Crab.txt", "Zone1/Nope.txt",
         "stages/Zone1/stage.json:1: cannot read the script 'Zone1/Nope.txt' of the object 'Crab'"},
        {"shared-script", "game/manifest.json", "\"shared\": [\"Common.txt\"]", "\"shared\": [\"Nope.txt\"]",
         "manifest.json:5: cannot read the shared script 'Nope.txt'"},
        {"tile-sheet", "game/stages/Zone1/stage.json", "[\"tiles.pix\"]", "[\"tile.pix\"]",
         "stages/Zone1/stage.json:2: cannot read the tile sheet 'tile.pix'"},
        {"palette-file", "game/game.json", "\"title\": \"Tiny\",",
         "\"title\": \"Tiny\", \"palette\": \"none.hex\",",
         "game.json:1: the palette: cannot read the palette file 'none.hex'"},
        {"source-of-an-entry", "game/manifest.json", "\"source\": \"menu/BG1.png\"",
         "\"source\": \"menu/BG9.png\"", "manifest.json:12: cannot read " + Path("game/menu/BG9.png")},
    };
    for (const Case &c : cases) {
        // Undoes the change of the previous case, so one missing file is reported at a time.
        SetUp();
        auto text = quill::ReadTextFile(Path(c.file));
        ASSERT_TRUE(text) << c.name;
        size_t at = text->find(c.find);
        // Guards the table itself: if the fixture's text changes and the piece is no longer in it,
        // the case stops here instead of building an unchanged game.
        ASSERT_NE(at, std::string::npos) << c.name;
        Write(c.file, text->replace(at, std::strlen(c.find), c.replace));
        quill::build::BuildReport report;
        std::string err;
        // Runs without the cache, so no job is answered from a result stored earlier.
        EXPECT_FALSE(Build(&report, &err, false)) << c.name;
        std::string expected = Path("game/") + c.expected;
        size_t first = err.find(expected);
        EXPECT_NE(first, std::string::npos) << c.name << "\n" << err;
        EXPECT_EQ(err.find(expected, first + 1), std::string::npos) << c.name << ": once\n" << err;
        // The plain message would mean that some job tried to open the file without knowing who
        // named it, giving the reader no line to go to.
        EXPECT_EQ(err.find(": cannot read the file"), std::string::npos)
            << c.name << ": no message without a line\n"
            << err;
    }
}

// Every file the scripts, the configuration, the stages and the animations ask the engine to load
// must be in the pack; one that is not is a warning at the line that names it.
TEST_F(BuildGame, WarnsAboutFilesTheGameLoadsThatTheManifestDoesNotMake) {
    Write("game/scripts/Player.txt",
          "event startup {\n    LoadSheet(\"Players/Gone.gif\")\n"
          "    AttachAnimation(\"Pelta.ani\")\n}\nevent main {\n"
          "    SetMusicSlot(\"Title.ogg\", 0, 1)\n    SetMusicSlot(\"Lost.ogg\", 1, 1)\n}\n");
    Write("game/anim/Pelta.json",
          "{\n  \"sheets\": [\"Players/Pelta.gif\"],\n"
          "  \"animations\": [{\"name\": \"Stand\", \"frames\": [{\"x\": 0, \"y\": 0, "
          "\"w\": 8, \"h\": 8}]}]\n}\n");
    std::string m = kManifest;
    // The 10 is the length of the text found, `"files": [`, which is put back after the new entry.
    m.replace(m.find("\"files\": ["), 10,
              "\"animations\": [{\"source\": \"anim/Pelta.json\", \"to\": \"Data/Animations/Pelta.ani\"}],\n"
              "  \"files\": [");
    Write("game/manifest.json", m);
    Write("game/game.json", R"({"title": "Tiny", "objects": [{"name": "Player", "script": "Player.txt"}],
        "variables": ["player.lives"], "sounds": [{"name": "Jump", "file": "Global/Jump.wav"}],
        "players": ["Pelta"], "stageLists": {"regular": [{"folder": "Zone1", "name": "ZONE 1"},
            {"folder": "Zone1", "act": "2", "name": "ZONE 1-2"}]}})");
    Write("game/stages/Zone1/stage.json", R"({"objects": [{"name": "Crab", "script": "Zone1/Crab.txt"}],
        "sounds": [{"name": "Splash", "file": "Zone1/Splash.wav"}],
        "tiles": {"sheets": ["tiles.pix"]},
        "acts": [{"id": "1", "layers": [{"rows": ["", "##"], "legend": {"#": 1}}]}]})");
    const std::string warnings[] = {
        "scripts/Player.txt:2: warning: the sprite sheet 'Players/Gone.gif' is loaded from "
        "Data/Sprites/Players/Gone.gif, which the manifest does not make",
        "scripts/Player.txt:7: warning: the music 'Lost.ogg' is loaded from Data/Music/Lost.ogg",
        "anim/Pelta.json:2: warning: the sprite sheet 'Players/Pelta.gif' is loaded from "
        "Data/Sprites/Players/Pelta.gif",
        "game.json:4: warning: the stage 'ZONE 1-2' (folder Zone1, act 2) is loaded from "
        "Data/Stages/Zone1/Act2.bin",
        "stages/Zone1/stage.json:2: warning: the sound 'Splash' is loaded from Data/SoundFX/Zone1/Splash.wav",
    };
    // Builds the same game twice. The second time all jobs are reused, yet the warnings must be
    // printed again: they describe the game as it stands, and a cached build that kept quiet would
    // hide them.
    for (bool cached : {false, true}) {
        quill::build::BuildReport report;
        std::string err;
        ASSERT_TRUE(Build(&report, &err)) << err;
        EXPECT_EQ(report.reused == report.jobs, cached);
        for (const std::string &w : warnings)
            EXPECT_NE(err.find(Path("game/") + w), std::string::npos)
                << (cached ? "from the cache: " : "") << w << "\n"
                << err;
        // The last fragment is the end of a stage's description in the warning, as in "(folder
        // Zone1, act 2)". The first stage entry gives no act and is expected to find Act1.bin, so
        // no such text may appear for act 1.
        for (const char *made : {"'Title.ogg'", "'Pelta.ani'", "act 1)"})
            EXPECT_EQ(err.find(made), std::string::npos) << made << " is made\n" << err;
    }
}

} // namespace
