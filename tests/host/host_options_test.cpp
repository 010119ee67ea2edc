// The host's command line, language choice and file places: what each option sets, which runs an option
// belongs to, the messages for bad values, and where files go for each environment.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/common/host_options.h"
#include "host/desktop/paths.h"

namespace {

// Runs tables of cases through the command line parser, the language lookups and the functions
// that work out where files go. Words splits a line at blanks into the argument list that
// ParseHostOptions takes, so a case here cannot hold an argument with a blank in it. The parser
// answers in three ways at once: an outcome, the filled HostOptions and a message, and the tests
// give it a fresh pair of the last two for each case. The path tests pass the environment's values
// in as arguments and compare the resulting strings.
std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(HostOptions, ValidCommandLinesSetWhatTheySay) {
    struct Case {
        const char *name;
        const char *line;
        // A plain function pointer: the lambdas in the table convert to it because they capture
        // nothing, so a check can use just the options it is handed.
        void (*check)(const HostOptions &);
    };
    const Case cases[] = {
        {"pack-with-offset", "--data /games/app.apk@64",
         [](const HostOptions &o) {
             EXPECT_EQ(o.dataPath, "/games/app.apk");
             EXPECT_EQ(o.dataOffset, 64);
         }},
        {"at-sign-inside-the-path-only-the-last-counts", "--data /tmp/a@b/pack@7",
         [](const HostOptions &o) {
             // The split is at the last '@': "/tmp/a@b/pack@7" gives the path "/tmp/a@b/pack" and
             // offset 7, and the earlier '@' stays in the path.
             EXPECT_EQ(o.dataPath, "/tmp/a@b/pack");
             EXPECT_EQ(o.dataOffset, 7);
         }},
        {"window-switches", "--fullscreen --smooth --no-vsync --scale 3 --offline",
         [](const HostOptions &o) {
             EXPECT_EQ(o.fullscreen, Toggle::On);
             EXPECT_EQ(o.scaling, Scaling::Smooth);
             EXPECT_EQ(o.vsync, Toggle::Off);
             EXPECT_EQ(o.scale, 3);
             EXPECT_EQ(o.online, Toggle::Off);
             // --scale does not count as giving a size; the two are separate, and the error table
             // below rejects them together.
             EXPECT_FALSE(o.sizeGiven);
         }},
        {"nothing-given-leaves-decisions-open", "",
         [](const HostOptions &o) {
             // Unset is distinct from On and Off, so code using the options can tell one left out
             // from one given.
             EXPECT_EQ(o.fullscreen, Toggle::Unset);
             EXPECT_EQ(o.scaling, Scaling::Unset);
             EXPECT_EQ(o.online, Toggle::Unset);
             EXPECT_EQ(o.language, -1);
             EXPECT_FALSE(o.version.empty());
         }},
        {"language-by-code-and-number", "--lang ja", [](const HostOptions &o) { EXPECT_EQ(o.language, 5); }},
        {"size-for-the-window", "--size 1280x720 --windowed",
         [](const HostOptions &o) {
             EXPECT_TRUE(o.sizeGiven);
             EXPECT_EQ(o.width, 1280);
             EXPECT_EQ(o.height, 720);
         }},
        {"watch-a-game-folder-with-a-script-budget", "--watch games/first --script-budget 0",
         [](const HostOptions &o) {
             EXPECT_TRUE(o.watch);
             EXPECT_EQ(o.gamePath, "games/first");
             // 0 is a budget the player may give, while -1 further down means none was given.
             // Typing -1 is rejected, so the two cannot be confused.
             EXPECT_EQ(o.scriptBudget, 0);
             EXPECT_TRUE(o.dataPath.empty());
         }},
        {"a-game-without-an-option-and-no-budget", "--headless game/manifest.json --frames 3",
         [](const HostOptions &o) {
             EXPECT_FALSE(o.watch);
             EXPECT_EQ(o.gamePath, "game/manifest.json");
             EXPECT_EQ(o.scriptBudget, -1);
         }},
        {"headless-shots-default-every-60", "--headless --frames 10 --shots out",
         [](const HostOptions &o) {
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.frames, 10);
             EXPECT_EQ(o.every, 60);
         }},
    };
    for (const Case &c : cases) {
        HostOptions options;
        std::string message;
        // ASSERT, so that check does not look at options from a failed parse. The first failing
        // case therefore ends the loop, and its name and message are printed.
        ASSERT_EQ(ParseHostOptions(Words(c.line), &options, &message), ParseOutcome::Run)
            << c.name << ": " << message;
        c.check(options);
    }
}

TEST(HostOptions, BadCommandLinesNameTheProblem) {
    struct Case {
        const char *line;
        const char *message;
    };
    // The entries are parts of messages, not whole ones. Several values sit just past a limit:
    // offset 256 for 0-255, scale 0 and 17 for 1-16, language 11 for 0-10. Where two options
    // contradict each other, the message names the later one. "pack@" fails on its offset, "@3" on
    // its empty path.
    const Case cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--data", "--data needs a value"},
        {"--data pack@256", "offset 0-255"},
        {"--data pack@", "offset 0-255"},
        {"--data @3", "bad value for --data"},
        {"--size 800", "bad value for --size (WxH)"},
        {"--size 0x600", "bad value for --size"},
        {"--scale 0", "bad value for --scale (1-16)"},
        {"--scale 17", "bad value for --scale"},
        {"--lang xx", "bad value for --lang"},
        {"--lang 11", "bad value for --lang"},
        {"--fullscreen --windowed", "--windowed contradicts"},
        {"--integer --smooth", "--smooth contradicts"},
        {"--online --offline", "--offline contradicts"},
        {"--size 800x600 --scale 2", "--size or --scale, not both"},
        {"--headless --fullscreen", "--fullscreen belongs to the window"},
        {"--headless --record r.txt", "--record belongs to the window"},
        {"--wav x.wav", "belong to --headless (got --wav)"},
        {"--frames 5", "belong to --headless (got --frames)"},
        {"--headless --every 5", "--every needs --shots"},
        {"--headless --every 0 --shots s", "bad value for --every"},
        {"--watch", "--watch needs the game's manifest or its folder"},
        {"--watch --data x.pack", "--watch needs the game's manifest"},
        {"game --data x.pack", "the game or --data, not both"},
        {"one two", "one game at a time: 'one' and 'two'"},
        {"--script-budget -1", "bad value for --script-budget"},
        {"--script-budget", "--script-budget needs a value"},
    };
    for (const Case &c : cases) {
        HostOptions options;
        std::string message;
        // EXPECT here, so one wrong outcome does not hide the cases after it.
        EXPECT_EQ(ParseHostOptions(Words(c.line), &options, &message), ParseOutcome::Error) << c.line;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.line << " said: " << message;
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this tests that the message begins with the program's name.
        EXPECT_EQ(message.rfind("pelta1: ", 0), 0u) << c.line;
    }
    HostOptions options;
    std::string message;
    // Help is its own outcome, neither Run nor Error, even after a valid option.
    EXPECT_EQ(ParseHostOptions({"--scale", "2", "--help"}, &options, &message), ParseOutcome::Help);
}

// The list is kept by hand: a new option has to be added here to be checked against both the help
// text and the parser.
TEST(HostOptions, HelpListsEveryOptionTheParserTakes) {
    std::string help = HostHelpText();
    for (const char *option :
         {"--data",  "--save",     "--lang",   "--version",    "--online",     "--offline",      "--library",
          "--quiet", "--size",     "--scale",  "--fullscreen", "--windowed",   "--integer",      "--smooth",
          "--vsync", "--no-vsync", "--config", "--record",     "--no-dialogs", "--headless",     "--frames",
          "--input", "--shots",    "--every",  "--wav",        "--watch",      "--script-budget"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // and the parser knows it: only an unknown option gives this message
        HostOptions options;
        std::string message;
        // The outcome is ignored on purpose. Given alone, --data fails for want of a value and
        // --frames for want of --headless, but neither failure is the "unknown option" looked for.
        ParseHostOptions({option}, &options, &message);
        EXPECT_EQ(message.find("unknown option"), std::string::npos) << option;
    }
    EXPECT_NE(help.find("example"), std::string::npos);
}

TEST(HostOptions, LanguageFollowsTheLocale) {
    struct Case {
        const char *locale;
        int language;
    };
    // The region matters for Chinese: CN and SG give 10, TW and HK give 9. Elsewhere the part
    // before '_' decides, in either case, so "FR_fr" is 1. A language not in the list gives 0, and
    // "fil_PH" shows that a three-letter code is not cut down to a shorter match.
    const Case cases[] = {
        {"fr_CA.UTF-8", 1}, {"de_DE", 3},
        {"pt_BR.UTF-8", 6}, {"ja_JP.UTF-8", 5},
        {"ru", 7},          {"zh_CN.UTF-8", 10},
        {"zh_SG", 10},      {"zh_TW.UTF-8", 9},
        {"zh_HK", 9},       {"ko_KR", 8},
        {"C", 0},           {"C.UTF-8", 0},
        {"POSIX", 0},       {"", 0},
        {"nl_NL.UTF-8", 0}, {"fil_PH", 0},
        {"FR_fr", 1},       {"es_ES@euro", 4},
    };
    for (const Case &c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.language) << c.locale;
    // "zs" and "10" name the same language, the one zh_CN leads to above. "-1" gives -1, the value
    // HostOptions holds when no language was chosen.
    EXPECT_EQ(LanguageFromText("zs"), 10);
    EXPECT_EQ(LanguageFromText("10"), 10);
    EXPECT_EQ(LanguageFromText("-1"), -1);
}

TEST(HostPaths, FilesGoWhereTheDesktopExpectsThem) {
    struct Case {
        const char *name;
        const char *dataHome;
        const char *configHome;
        const char *home;
        const char *dataDir;
        const char *configDir;
    };
    // A null pointer stands for a variable that is not set and "" for one set to nothing; both
    // fall back to the home directory, as does a relative path. "/home/p/" must not lead to a
    // double slash, and with no home at all the places are relative to the current directory.
    const Case cases[] = {
        {"xdg-set", "/x/data", "/x/config", "/home/p", "/x/data/pelta1", "/x/config/pelta1"},
        {"xdg-unset", nullptr, nullptr, "/home/p", "/home/p/.local/share/pelta1", "/home/p/.config/pelta1"},
        {"xdg-empty", "", "", "/home/p", "/home/p/.local/share/pelta1", "/home/p/.config/pelta1"},
        {"xdg-relative-is-ignored", "data", "./cfg", "/home/p", "/home/p/.local/share/pelta1",
         "/home/p/.config/pelta1"},
        {"home-with-trailing-slash", nullptr, nullptr, "/home/p/", "/home/p/.local/share/pelta1",
         "/home/p/.config/pelta1"},
        {"no-home", nullptr, nullptr, nullptr, "./.local/share/pelta1", "./.config/pelta1"},
    };
    for (const Case &c : cases) {
        HostPaths paths = ResolveHostPaths(c.dataHome, c.configHome, c.home);
        EXPECT_EQ(paths.dataDir, c.dataDir) << c.name;
        EXPECT_EQ(paths.configDir, c.configDir) << c.name;
    }
    // Different roots for data and configuration, so a file put under the wrong one shows: saves
    // and screenshots belong under /d, settings and controller mappings under /c.
    HostPaths paths = ResolveHostPaths("/d", "/c", "/h");
    EXPECT_EQ(DefaultSavePath(paths), "/d/pelta1/SaveData.bin");
    EXPECT_EQ(ScreenshotDir(paths), "/d/pelta1/screenshots");
    EXPECT_EQ(ConfigFilePath(paths), "/c/pelta1/pelta1.conf");
    EXPECT_EQ(ControllerMappingsPath(paths), "/c/pelta1/gamecontrollerdb.txt");
    // The achievements file sits beside the save: what follows the last slash is replaced. A bare
    // "save.bin" has no slash and must give a bare name, not one at the root.
    EXPECT_EQ(AchievementsPathForSave("/d/pelta1/SaveData.bin"), "/d/pelta1/Achievements.txt");
    EXPECT_EQ(AchievementsPathForSave("save.bin"), "Achievements.txt");
}

} // namespace
