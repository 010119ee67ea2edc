// What the window host reads and writes besides the engine's own files: entries of a data pack written by
// `quill pack`, the achievements record, input recordings that the headless runner must read back,
// numbered screenshots, and the built-in font's text handling.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "host/common/game_check.h"
#include "host/common/host_session.h"
#include "host/common/pack_file.h"
#include "host/desktop/achievements.h"
#include "host/desktop/overlay_text.h"
#include "host/desktop/recorder.h"
#include "host/desktop/screenshot.h"
#include "host/headless/replay.h"

namespace {

// Builds small files in a fresh temporary folder, hands them to the window host's helpers and
// compares the results with hand-written expectations. The fixture's helpers share that folder,
// which is made before each of its tests and deleted afterwards. Packs come from the real tool run
// as a child process, so the source tree must be written before packing; damaged packs are then
// cut or patched from a good one's bytes. Many tests loop over a table of named cases and print
// the name on failure. The reload and font text tests need no files and do without the fixture.
class HostFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pelta1-host-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    void Write(const std::string &name, const std::string &bytes) {
        std::string path = Path(name);
        // Makes each parent folder in turn, starting after the temporary folder's own slash:
        // root/Data/Game/Terms.txt makes root, root/Data and root/Data/Game. The result of mkdir
        // is ignored because a folder left by an earlier call is fine.
        for (size_t at = path.find('/', dir_.size() + 1); at != std::string::npos;
             at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a tool or helper opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string &name) const {
        // A file that can't be opened reads as an empty string; tests that care whether it is
        // there ask Exists.
        std::ifstream file(Path(name), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    bool Exists(const std::string &name) const {
        struct stat info;
        return stat(Path(name).c_str(), &info) == 0;
    }
    // `quill pack create` over the folder root, as a game's pack is made.
    void MakePack(const std::string &name, const std::string &arguments) {
        // The arguments go to the shell as they are, so callers quote patterns such as '*.bin'
        // themselves to keep the shell from expanding them. The root is fixed: whatever earlier
        // Write calls put under root is packed.
        std::string command = std::string("'") + QUILL_TOOL_PATH + "' pack create '" + Path(name) +
                              "' --root '" + Path("root") + "' --quiet --no-index " + arguments;
        // A failed assertion leaves only this helper, and the calling test carries on with the
        // failure recorded.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string dir_;
};

TEST_F(HostFiles, PackEntriesReadBackAsTheToolWroteThem) {
    // long enough that the cipher's keys wrap many times, with every byte value
    std::string binary;
    // 7 is odd, so i * 7 takes all 256 byte values in every run of 256 bytes. Adding i / 256
    // shifts each run by one (the first starts at 0, the second at 1), so the data doesn't repeat
    // every 256 bytes.
    for (int i = 0; i < 5000; ++i) binary += char((i * 7 + i / 256) & 255);
    const std::string privacy = "Privacy\nWe keep nothing.\n", terms = "Terms: play nicely.\n";
    Write("root/Data/Game/Privacy.txt", privacy);
    Write("root/Data/Game/Terms.txt", terms);
    Write("root/Data/Game/Blob.bin", binary);
    MakePack("game.pack", "--offset 16 --encipher 'Data/Game/Privacy.txt' --encipher '*.bin'");

    struct Case {
        const char *name;
        const char *entry;
        const std::string *expected;
    };
    // The last case asks for the first one's entry in other letter case and expects the same text,
    // so a lookup must not depend on case.
    const Case cases[] = {
        {"enciphered-text", "Data/Game/Privacy.txt", &privacy},
        {"plain-text", "Data/Game/Terms.txt", &terms},
        {"enciphered-binary-past-many-key-wraps", "Data/Game/Blob.bin", &binary},
        {"lookup-ignores-case", "DATA/game/PRIVACY.txt", &privacy},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadPackEntry(Path("game.pack"), 16, c.entry, &bytes)) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *c.expected) << c.name;
    }
    std::vector<uint8_t> bytes;
    // The three refusals differ: a good pack without the entry, a good pack read at 0 although it
    // starts at 16, and a file that does not exist.
    EXPECT_FALSE(ReadPackEntry(Path("game.pack"), 16, "Data/Game/Missing.txt", &bytes));
    EXPECT_FALSE(ReadPackEntry(Path("game.pack"), 0, "Data/Game/Terms.txt", &bytes))
        << "wrong offset: no pack";
    EXPECT_FALSE(ReadPackEntry(Path("nothing.pack"), 0, "Data/Game/Terms.txt", &bytes));

    // cut files: a table cut short finds nothing, an entry cut short gives what is there
    std::string pack = Read("game.pack");
    // Keeps the 16 bytes before the pack, its 8-byte header, one whole 24-byte entry and 10 bytes
    // of the second, so the table of three entries breaks off in the middle.
    Write("cut-table.pack", pack.substr(0, 16 + 8 + 24 + 10));
    EXPECT_FALSE(ReadPackEntry(Path("cut-table.pack"), 16, "Data/Game/Terms.txt", &bytes));
    // the data lies in path order, so the terms come last
    Write("cut-data.pack", pack.substr(0, pack.size() - 10));
    // A shortened entry still counts as found. The terms are 20 bytes long, so with 10 cut off the
    // call succeeds and gives "Terms: pla".
    ASSERT_TRUE(ReadPackEntry(Path("cut-data.pack"), 16, "Data/Game/Terms.txt", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), terms.substr(0, terms.size() - 10));
}

TEST_F(HostFiles, AnUnusablePackIsExplained) {
    Write("root/Data/Game/Terms.txt", "t");
    MakePack("offset.pack", "--offset 40");
    Write("notes.txt", "just some text, long enough to hold a header\n");
    // Three bytes are too few even for the CASK mark, so this file has to be refused for its
    // length, while notes.txt is long enough to be refused for its content.
    Write("short.pack", "CAS");
    struct Case {
        const char *name;
        std::string path;
        int offset;
        const char *message; // "" = usable
    };
    // One pack that starts at 40 is asked for at three offsets: 40 is accepted, 0 earns a hint at
    // the PATH@OFFSET form, and 44 is only told that no header is there.
    const Case cases[] = {
        {"usable-at-its-offset", Path("offset.pack"), 40, ""},
        {"missing-file", Path("missing.pack"), 0, "no such data pack"},
        {"not-a-pack", Path("notes.txt"), 0, "not a data pack (no CASK header)"},
        {"pack-at-another-offset-is-pointed-out", Path("offset.pack"), 0, "give it as PATH@OFFSET"},
        {"offset-past-the-pack", Path("offset.pack"), 44, "no CASK header at offset 44"},
        {"shorter-than-a-header", Path("short.pack"), 0, "too short for a data pack"},
        {"a-folder", dir_, 0, "a folder, not a data pack"},
    };
    for (const Case &c : cases) {
        std::string problem = CheckDataPack(c.path, c.offset);
        // An empty message demands an empty answer. Otherwise the expected text need only occur
        // somewhere in the answer, so the wording around it can change without breaking the test.
        if (!*c.message)
            EXPECT_EQ(problem, "") << c.name;
        else
            EXPECT_NE(problem.find(c.message), std::string::npos) << c.name << " said: " << problem;
    }
}

// The whole pack is checked before the engine gets it: a truncated or damaged pack, or one that is no
// game, gets one line saying so instead of a blank screen.
TEST_F(HostFiles, APackIsCheckedWholeBeforeStartUp) {
    // The content is only filler, yet the whole pack below must count as sound: the check wants
    // this entry to be present, not to hold a valid configuration.
    Write("root/Data/Game/GameConfig.bin", std::string(40, 'c'));
    Write("root/Data/Game/Zzz.txt", std::string(300, 'z')); // the data lies in path order: this comes last
    MakePack("game.pack", "--offset 8");
    Write("nogame/Data/Game/Terms.txt", "t");
    // MakePack always packs the folder root, so this pack from another folder needs its own
    // command.
    std::string command = std::string("'") + QUILL_TOOL_PATH + "' pack create '" + Path("nogame.pack") +
                          "' --root '" + Path("nogame") + "' --quiet --no-index";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string pack = Read("game.pack");
    // 45 bytes: 8 before the pack, the 8-byte header, one 24-byte entry and 5 bytes of the second.
    Write("cut-in-table.pack", pack.substr(0, 8 + 8 + 24 + 5));
    // One missing byte is enough: the last entry then ends just past the end of the file.
    Write("cut-in-data.pack", pack.substr(0, pack.size() - 1));
    std::string far = pack;
    // The index skips 8 bytes before the pack, the 8-byte header, the first 24-byte entry and 16
    // bytes of the second to reach its offset field. Byte 3 is the highest of that little-endian
    // number, and 0x40 there stands for 0x40000000.
    far[8 + 8 + 24 + 16 + 3] = char(0x40); // the second entry's data offset made 1 GiB larger
    Write("offset-past-the-end.pack", far);
    struct Case {
        const char *name;
        const char *file;
        int offset;
        const char *message; // "" = sound
    };
    const Case cases[] = {
        {"whole", "game.pack", 8, ""},
        {"header-problems-as-before", "game.pack", 0, "give it as PATH@OFFSET"},
        {"cut-inside-the-entry-table", "cut-in-table.pack", 8, "the file ends inside its table of 2 entries"},
        {"last-entry-cut-short", "cut-in-data.pack", 8, "entry 2 of 2 ends at byte"},
        {"entry-placed-past-the-end", "offset-past-the-end.pack", 8, "past the end of the file"},
        {"no-game-configuration", "nogame.pack", 0, "no game configuration (Data/Game/GameConfig.bin)"},
    };
    for (const Case &c : cases) {
        std::string problem = CheckDataPackContents(Path(c.file), c.offset);
        if (!*c.message)
            EXPECT_EQ(problem, "") << c.name;
        else
            EXPECT_NE(problem.find(c.message), std::string::npos) << c.name << " said: " << problem;
    }
}

TEST_F(HostFiles, WhatTheHostLearnsOfAGameBeforeStartingIt) {
    // the menus' files, from a pack and from loose files
    Write("root/Data/Game/GameConfig.bin", "c");
    Write("root/Data/Game/Menu/Tovi.png", "p");
    MakePack("partial.pack", "");
    std::vector<std::string> missing = MissingFrontEndFiles({Path("partial.pack"), 0});
    // Must stop the test when it fails, because front() on an empty vector is undefined.
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(missing.front(), "Data/Game/StringList.txt");
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "Data/Game/Menu/Tovi.png"), 0);
    // A pack that doesn't exist lacks every file on the list, so its count is the length of the
    // list. The partial pack holds one listed file, the picture, and so misses one fewer; its
    // configuration file doesn't count.
    EXPECT_EQ(missing.size(), MissingFrontEndFiles({Path("nothing.pack"), 0}).size() - 1);
    EXPECT_TRUE(GameFileExists({Path("partial.pack"), 0}, "DATA/GAME/MENU/TOVI.PNG"));

    // the string list's languages: entry lines only, however they are spaced
    auto utf16 = [](const std::string &text) {
        std::vector<uint8_t> bytes = {0xFF, 0xFE}; // a byte-order mark belongs to the first line
        // Writes the low byte and then a zero high byte, which is right for ASCII text only: 'e'
        // becomes 0x65 0x00.
        for (char c : text) bytes.push_back(uint8_t(c)), bytes.push_back(0);
        return bytes;
    };
    struct Case {
        const char *name;
        const char *text;
        std::vector<int> languages;
    };
    // An entry line is a code, a colon, a key and a closing colon, so "es:Yes" without the last
    // colon doesn't count, nor does a line that starts with a tab. A language with several entries
    // is listed once: the two zs lines and one ru line give two numbers.
    const Case cases[] = {
        {"entries-of-three-languages",
         "\r\nen:Yes:\r\n\tYes\r\nfr : Yes :\r\n\tOui\r\nja;:Yes:\r\n\tHai\r\n",
         {0, 1, 5}},
        {"first-line-after-the-mark-is-no-entry", "de:Yes:\r\n\tJa\r\nen:No:\r\n", {0}},
        {"text-lines-and-unknown-codes-are-no-entries", "\r\n\tfr:Yes:\r\nxx:Yes:\r\nes:Yes\r\n", {}},
        {"codes-shared-with-the-engine", "\r\nzs:Yes:\r\nru:Yes:\r\nzs:No:\r\n", {7, 10}},
    };
    for (const Case &c : cases) EXPECT_EQ(StringListLanguages(utf16(c.text)), c.languages) << c.name;

    struct Choice {
        int wanted;
        std::vector<int> available;
        int plays;
    };
    // A wanted language that is available is kept (3 stays 3), and one that is not falls back to 0
    // (7 becomes 0). With an empty list there is nothing to judge by, so 7 stays 7. The fallback
    // is 0 even when the list holds only 1.
    const Choice choices[] = {{7, {0, 1, 3, 4, 5}, 0}, {3, {0, 1, 3, 4, 5}, 3}, {7, {}, 7}, {0, {1}, 0}};
    for (const Choice &c : choices) EXPECT_EQ(PlayableLanguage(c.wanted, c.available), c.plays) << c.wanted;

    // the save file's folder
    Write("file", "x");
    struct Save {
        std::string path;
        const char *problem; // "" = writable
    };
    const Save saves[] = {
        {Path("SaveData.bin"), ""},
        {Path("gone/SaveData.bin"), "does not exist"},
        {Path("file/SaveData.bin"), "is not a folder"},
        {"/proc/SaveData.bin", "cannot be written to"}, // new files there fail even for root
    };
    for (const Save &c : saves) {
        std::string problem = SaveFolderProblem(c.path);
        if (!*c.problem)
            EXPECT_EQ(problem, "") << c.path;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << " said: " << problem;
    }
    // Testing whether a folder can be written to must leave no probe file behind. rfind with
    // position 0 looks only at the start of the name, so a result of 0 means the name begins with
    // .pelta1.
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind(".pelta1", 0), 0u)
            << "left behind: " << entry.path();
}

// Where the engine says the game is decides how a reload brings the player back.
TEST(HostReload, TheStepFollowsWhereTheGameIs) {
    struct Case {
        int engineMode, stageMode;
        ReloadStep step;
    };
    // The engine mode mostly decides. For mode 0 the stage mode matters too: 4 reloads the stage,
    // while 0 and 3 go to the developer menu. A mode outside the known ones, such as 200,
    // restarts.
    const Case cases[] = {
        {-1, 0, ReloadStep::Restart}, // the front-end's screens
        {1, 2, ReloadStep::Stage},    {3, 2, ReloadStep::Stage},   {5, 1, ReloadStep::Stage},
        {6, 0, ReloadStep::Stage},    {4, 0, ReloadStep::Stage},   {0, 4, ReloadStep::Stage}, // error screen
        {0, 0, ReloadStep::DevMenu},  {0, 3, ReloadStep::DevMenu}, {2, 0, ReloadStep::DevMenu},
        {7, 0, ReloadStep::Restart},  {8, 0, ReloadStep::Restart}, {200, 0, ReloadStep::Restart},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseReloadStep(c.engineMode, c.stageMode), c.step) << c.engineMode << "/" << c.stageMode;
}

TEST_F(HostFiles, AchievementsAreRecordedOnceAndSurviveAFailedWrite) {
    std::string path = Path("Achievements.txt");
    EXPECT_TRUE(ReadAchievements(path).empty());
    EXPECT_EQ(RecordAchievement(path, 3, "2024-05-01 10:00:00"), RecordResult::Recorded);
    EXPECT_EQ(RecordAchievement(path, 11, "2024-05-02 11:30:00"), RecordResult::Recorded);
    // The later date must not replace the first one, which the reads below confirm.
    EXPECT_EQ(RecordAchievement(path, 3, "2024-06-01 00:00:00"), RecordResult::AlreadyEarned);
    std::vector<EarnedAchievement> earned = ReadAchievements(path);
    ASSERT_EQ(earned.size(), 2u);
    EXPECT_EQ(earned[0].number, 3);
    EXPECT_EQ(earned[0].when, "2024-05-01 10:00:00") << "the first time is the one kept";
    EXPECT_EQ(earned[1].number, 11);
    EXPECT_FALSE(Exists("Achievements.txt.tmp"));

    // a hand-edited file: junk lines are skipped, the rest kept on the next write
    Write("Achievements.txt", "# mine\n7\tyesterday\nseven\tno\n\n8\n");
    // Recording rewrites the file from the lines that could be read: 7 with its text and 8 without
    // any survive, while the comment, the word "seven" and the blank line don't.
    EXPECT_EQ(RecordAchievement(path, 9, "now"), RecordResult::Recorded);
    earned = ReadAchievements(path);
    ASSERT_EQ(earned.size(), 3u);
    EXPECT_EQ(earned[0].number, 7);
    EXPECT_EQ(earned[1].number, 8);
    EXPECT_EQ(earned[1].when, "");
    EXPECT_EQ(earned[2].number, 9);

    // Recording doesn't create a missing folder; it reports the failure and leaves the disk as it
    // was.
    EXPECT_EQ(RecordAchievement(Path("no-such-folder/Achievements.txt"), 1, "now"), RecordResult::Failed);
    EXPECT_FALSE(Exists("no-such-folder"));

    std::map<int, std::string> names = ParseAchievementNames("11 Beat the clock\r\nx y\n12\n3 Ring master\n");
    // The line without a number and the number without a name are dropped. The parentheses around
    // the map keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(names, (std::map<int, std::string>{{3, "Ring master"}, {11, "Beat the clock"}}));
}

TEST_F(HostFiles, ARecordingIsAReplayTheHeadlessRunnerReads) {
    InputRecorder recorder;
    ASSERT_TRUE(recorder.Open(Path("play.txt")));
    recorder.Line("# recorded");
    recorder.Line(ReplayTouchLine("touch", 0, 0, 424.0f, 240.0f));
    // 0.1f has no short exact decimal form, so it reads back equal only if the line is written
    // with enough digits.
    recorder.Line(ReplayTouchLine("move", 3, 0, 847.5f, 0.1f));
    recorder.Line(ReplayReleaseLine(5, 0));
    recorder.Line(ReplayKeyLine(5, 7, true));
    recorder.Line(ReplayKeyLine(9, 7, false));
    recorder.Line(ReplayEventLine("surface-lost", 12));
    recorder.Line(ReplayEventLine("clear", 12));
    EXPECT_FALSE(Exists("play.txt")) << "nothing appears before the recording is finished";
    ASSERT_TRUE(recorder.Finish());

    std::vector<ReplayEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseReplay("play.txt", Read("play.txt"), &events, &errors)) << errors[0];
    // Eight lines were recorded, but the first is a comment and gives no event.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].action, ReplayAction::Touch);
    EXPECT_EQ(events[1].action, ReplayAction::Move);
    EXPECT_EQ(events[1].frame, 3);
    EXPECT_EQ(events[1].x, 847.5f);
    EXPECT_EQ(events[1].y, 0.1f) << "positions read back exactly";
    EXPECT_EQ(events[2].action, ReplayAction::Release);
    EXPECT_EQ(events[3].action, ReplayAction::Key);
    EXPECT_EQ(events[3].id, 7);
    EXPECT_EQ(events[3].value, 1);
    EXPECT_EQ(events[4].value, 0);
    // The last two events share frame 12, so their order in the file is what keeps the lost
    // surface ahead of the clear.
    EXPECT_EQ(events[5].action, ReplayAction::SurfaceLost);
    EXPECT_EQ(events[6].action, ReplayAction::Clear);

    InputRecorder abandoned;
    ASSERT_TRUE(abandoned.Open(Path("gone.txt")));
    abandoned.Line("0 clear");
    abandoned.Abandon();
    EXPECT_FALSE(Exists("gone.txt"));
    EXPECT_FALSE(Exists("gone.txt.tmp"));
}

TEST_F(HostFiles, ScreenshotsAreNumberedAfterTheHighestAndReadBack) {
    EXPECT_EQ(NextScreenshotNumber({}), 1);
    // Only names with digits between the prefix and a final .png count, which leaves 1, 9 and 3.
    // The answer follows the highest, not the last listed or the first gap; 42 is ignored because
    // its name ends in .tmp.
    EXPECT_EQ(NextScreenshotNumber({".", "..", "pelta1-0001.png", "pelta1-0009.png", "pelta1-abc.png",
                                    "other.png", "pelta1-0042.png.tmp", "pelta1-.png", "pelta1-0003.png"}),
              10);
    EXPECT_EQ(NextScreenshotNumber({"pelta1-12345.png"}), 12346) << "past four digits the numbers go on";
    EXPECT_EQ(ScreenshotName(7), "pelta1-0007.png");

    const int width = 3, height = 2;
    std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    ASSERT_TRUE(WriteRgbPng(Path(ScreenshotName(1)), width, height, rgb));
    std::vector<std::string> names = FolderEntries(dir_);
    EXPECT_EQ(NextScreenshotNumber(names), 2);
    int w = 0, h = 0, channels = 0;
    // The last argument makes the loader return three channels whatever the file holds, so the
    // pixels can be compared with the 18 source bytes (3 x 2 x 3).
    uint8_t *pixels = stbi_load(Path("pelta1-0001.png").c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + rgb.size()), rgb) << "exact pixels, top row first";
    stbi_image_free(pixels);
    // Five bytes can't fill a 3 x 2 picture, and the refusal must come without leaving a file.
    EXPECT_FALSE(WriteRgbPng(Path("short.png"), width, height, std::vector<uint8_t>(5)));
    EXPECT_FALSE(Exists("short.png"));
}

TEST(HostText, TextBecomesWhatTheBuiltInFontDraws) {
    struct Case {
        const char *name;
        const char *utf8;
        const char *expected;
    };
    const Case cases[] = {
        {"ascii-as-is", "Hello, world! 1+2=3", "Hello, world! 1+2=3"},
        {"accents-dropped",
         "caf\xc3\xa9 na\xc3\xafve \xc3\x9c"
         "ber",
         "cafe naive Uber"},
        {"other-scripts-are-question-marks", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae", "?? ?"},
        {"broken-utf8-does-not-swallow-text", "a\xc3(b\xe2\x82", "a?(b??"},
        {"tabs-and-returns", "a\tb\r\nc", "a    b\nc"},
        {"no-break-space",
         "a\xc2\xa0"
         "b",
         "a b"},
    };
    for (const Case &c : cases) EXPECT_EQ(ToFontText(c.utf8), c.expected) << c.name;
    EXPECT_EQ(GlyphRows('~'), GlyphRows('~'));
    EXPECT_EQ(GlyphRows('\x7f'), GlyphRows('?')) << "codes past the font draw as '?'";
    EXPECT_NE(GlyphRows('A')[0], 0);
    for (int row = 0; row < GLYPH_HEIGHT; ++row) EXPECT_EQ(GlyphRows(' ')[row], 0);
}

TEST(HostText, WrappingKeepsWordsWholeAndLinesInsideTheColumns) {
    struct Case {
        const char *name;
        const char *text;
        int columns;
        std::vector<std::string> lines;
    };
    // A word longer than the line is cut into full pieces, and its rest shares a line with what
    // follows: 12 letters at 5 columns give "abcde", "fghij" and then "kl xy".
    const Case cases[] = {
        {"fits", "short line", 20, {"short line"}},
        {"wraps-at-words", "the quick brown fox jumps", 10, {"the quick", "brown fox", "jumps"}},
        {"exact-fit", "abcde fghij", 5, {"abcde", "fghij"}},
        {"long-word-is-cut", "abcdefghijkl xy", 5, {"abcde", "fghij", "kl xy"}},
        {"blank-lines-kept", "one\n\ntwo", 10, {"one", "", "two"}},
        {"runs-of-spaces-are-one", "a    b", 10, {"a b"}},
        {"final-newline-adds-no-line", "end\n", 10, {"end"}},
        {"empty-text-is-one-empty-line", "", 10, {""}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = WrapText(c.text, c.columns);
        EXPECT_EQ(lines, c.lines) << c.name;
        // Checked apart from the expected lines, so a table row that itself lists too long a line
        // fails as well.
        for (const std::string &line : lines) EXPECT_LE(int(line.size()), c.columns) << c.name;
    }
}

} // namespace
