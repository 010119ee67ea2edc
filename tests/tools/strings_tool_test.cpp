// `quill strings`: string lists and credits written by the tool and read back by the front-end's own
// readers (texts per key and language, line breaks, empty and missing texts, credit styles and
// spacing), the store size the tool predicts, and the sources it refuses.
#include "engine/core/core.h"
#include "game/frontend/frontend.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/strings/strings.h"
#include "tools/quill/strings/strings_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Copies the engine's zero-terminated 16-bit text into a string that can be compared by value. A
// null pointer gives an empty string, so a missing text and an empty one look alike to the tests.
std::u16string Read(const uint16_t *text) {
    std::u16string out;
    for (; text && *text; ++text) out += char16_t(*text);
    return out;
}

// Each helper parses a source with the tool, writes the encoded result where the engine's reader
// looks for it, and keeps the parsed form for the size prediction.
class StringsTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text store and its counters are globals that outlive a test, so they are emptied
        // before each one.
        std::fill(std::begin(stringStorage), std::end(stringStorage), uint16_t(0));
        stringStorePos = 0;
        creditsListSize = 0;
    }

    // Returns false, with no file written, when the tool refuses the source.
    bool WriteList(const std::string &source, std::string *err = nullptr) {
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto list = quill::strings::ParseStringSource(source, "strings.txt", diag);
        std::string e = testing::internal::GetCapturedStderr();
        // Set before the early return, so callers see the errors of a refused source as well as
        // the warnings of an accepted one.
        if (err) *err = e;
        if (!list) return false;
        files.Write("Data/Game/StringList.txt", quill::strings::EncodeStringList(*list, "strings.txt"));
        // The local list hides the member of the same name, hence this->.
        this->list = *list;
        return true;
    }

    // Works as WriteList does, for credits: a refused source leaves the file and the kept lines as
    // they were.
    bool WriteCredits(const std::string &source, std::string *err = nullptr) {
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto lines = quill::strings::ParseCredits(source, "credits.txt", diag);
        std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        if (!lines) return false;
        files.Write("Data/Game/CreditsMobile.txt", quill::strings::EncodeCredits(*lines));
        credits = *lines;
        return true;
    }

    std::u16string Lookup(const char *key, const char *language) {
        return Read(ReadLocalizedString(key, language, "Data/Game/StringList.txt"));
    }

    fixture::LooseFiles files;
    quill::strings::StringList list;
    std::vector<quill::strings::CreditLine> credits;
};

// Chosen for the awkward cases: a key that begins another key (Exit, ExitGame), a language with no
// text, an empty continuation line, quotes that keep outer spaces, and a text made of a
// continuation alone.
const char *kSource = R"(# the menus' texts
[StartGame]
en: START GAME
fr: JOUER
ja: ゲームスタート

[Exit]
en: EXIT
[ExitGame]
en: EXIT GAME

[HelpText1]
en: First line
  | second line
  |
  | "  indented; fourth  "
de:

[Version]
fr: v1
en:
  | only continued
)";

TEST_F(StringsTool, FrontEndReadsEveryTextAsWritten) {
    std::string err;
    ASSERT_TRUE(WriteList(kSource, &err)) << err;
    // A stored text ends in \r and has \r\n between its lines. The lone '|' of HelpText1 gives the
    // empty line, seen as \r\n\r\n, while Version's English text gets no empty line in front.
    struct Case {
        const char *key, *language;
        std::u16string expected;
    } cases[] = {
        {"StartGame", "en", u"START GAME\r"},
        {"StartGame", "fr", u"JOUER\r"},
        {"StartGame", "ja", u"ゲームスタート\r"},
        {"StartGame", "de", u""}, // no German text: empty, not English
        {"Exit", "en", u"EXIT\r"},
        {"ExitGame", "en", u"EXIT GAME\r"},
        {"HelpText1", "en", u"First line\r\nsecond line\r\n\r\n  indented; fourth  \r"},
        {"HelpText1", "de", u""},
        {"Version", "en", u"only continued\r"},
        {"Version", "fr", u"v1\r"},
        {"Missing", "en", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lookup(c.key, c.language), c.expected) << c.key << " in " << c.language;
}

TEST_F(StringsTool, StoreTakesWhatTheToolPredicts) {
    ASSERT_TRUE(WriteList(kSource));
    ASSERT_TRUE(WriteCredits("title Design\nname  Jo\n\n\nsmall made here\nlogos\n"));
    // The same number sets the engine's language and picks the tool's code, so both have to list
    // the languages in the same order.
    for (uint8_t language : {uint8_t(0), uint8_t(1), uint8_t(5)}) {
        gameLanguage = language;
        // The position is not reset here between languages, so the sizes agree only if this call
        // starts the store over each time.
        InitLocalizedStrings();
        const char *code = quill::strings::kLanguages[language];
        EXPECT_EQ(size_t(stringStorePos),
                  quill::strings::StoredUnits(list, code) + quill::strings::StoredUnits(credits))
            << code;
    }
    // The language is a global too and would carry over into later tests.
    gameLanguage = 0;
}

TEST_F(StringsTool, CreditsArriveWithTheirStylesAndSpacing) {
    std::string err;
    // Covers the ways to give a style: by name, without text, and as a bare number in brackets.
    // The comment line must not turn into a credit line.
    ASSERT_TRUE(WriteCredits(
        "# staff\ntitle Game Design\nname  Jo Example\n\n\nname Zoë \"Z\" Müller\nlogos\n[2] tagged\nsmall\n",
        &err))
        << err;
    ReadCreditsList("Data/Game/CreditsMobile.txt");
    // A line advances by 24, and each blank line before it adds 24 more: two blank lines before
    // the third entry make 72. The styles small, title, name and logos arrive as 0, 1, 2 and 3.
    struct Line {
        uint8_t type;
        float advance;
        std::u16string text;
    } expected[] = {
        {1, 24, u"Game Design"}, {2, 24, u"Jo Example"}, {2, 72, u"Zoë \"Z\" Müller"}, {3, 24, u""},
        {2, 24, u"tagged"},      {0, 24, u""},
    };
    // Has to hold before the loop, which reads six entries.
    ASSERT_EQ(creditsListSize, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(creditsType[i], expected[i].type) << i;
        // Exact comparison works here because small whole numbers have an exact float form.
        EXPECT_EQ(creditsAdvanceY[i], expected[i].advance) << i;
        EXPECT_EQ(Read(strCreditsList[i]), expected[i].text) << i;
    }
    // Too few lines is only a warning: WriteCredits has already succeeded above.
    EXPECT_NE(err.find("warning: 6 credit lines: the staff credits screen needs at least 16"),
              std::string::npos);
}

TEST_F(StringsTool, SourcesItRefusesAreReportedAtTheirLine) {
    // Messages begin with the file name and line, so each case also fixes where the error is
    // reported. For a key or language given twice that is the second place, not the first.
    struct Case {
        const char *name;
        std::string source;
        const char *message;
    } cases[] = {
        {"unknown-language", "[Yes]\nen: YES\nxx: JA\n", "strings.txt:3: unknown language 'xx'"},
        {"tab-in-text", "[Yes]\nen: Y\tES\n", "strings.txt:2: a tab in the text"},
        {"key-given-twice", "[Yes]\nen: YES\n[Yes]\nfr: OUI\n", "strings.txt:3: [Yes] is given twice"},
        {"language-given-twice", "[Yes]\nen: YES\nen: YEP\n",
         "strings.txt:3: en of [Yes] is given twice (first on line 2)"},
        {"text-before-a-key", "en: YES\n", "strings.txt:1: a text before the first [Key] heading"},
        {"key-with-a-space", "[Start Game]\n", "strings.txt:1: 'Start Game' is no usable key"},
        {"key-too-long", "[" + std::string(65, 'K') + "]\n", "strings.txt:1: the key is 65 characters long"},
        {"continuation-without-text", "[Yes]\n  | more\n", "strings.txt:2: a '|' line continues a text"},
        {"beyond-16-bits", "[Yes]\nen: \xF0\x9F\x98\x80\n", "strings.txt:2: U+1F600 lies outside"},
        {"bad-utf8", "[Yes]\nen: \xC3\n", "strings.txt:2: not valid UTF-8"},
        {"stray-line", "[Yes]\nYES\n", "strings.txt:2: expected '[Key]', 'xx: text' or '| more text'"},
    };
    // A refusal needs both signs: no list returned and the message on stderr.
    for (const Case &c : cases) {
        std::string err;
        EXPECT_FALSE(WriteList(c.source, &err)) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
    std::string many;
    for (int i = 0; i < 513; ++i) many += "name N" + std::to_string(i) + "\n";
    // Credits are stored one byte a character: Ω (U+03A9) does not fit, whereas the ë (U+00EB)
    // used in other tests does. The length of 520 counts the text without its style word.
    struct CreditCase {
        const char *name;
        std::string source;
        const char *message;
    } creditCases[] = {
        {"unknown-style", "title A\nheading B\n", "credits.txt:2: 'heading' is no credit style"},
        {"beyond-one-byte", "name Ωmega\n", "credits.txt:1: 'Ω' cannot be written in the credits"},
        {"logos-with-text", "logos Studio\n", "credits.txt:1: a logos line shows pictures and takes no text"},
        {"too-long", "name " + std::string(520, 'x') + "\n",
         "credits.txt:1: the line is 520 characters long"},
        {"more-than-the-engine-reads", many, "credits.txt:513: more than 512 credit lines"},
    };
    for (const CreditCase &c : creditCases) {
        std::string err;
        EXPECT_FALSE(WriteCredits(c.source, &err)) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

// Gaps in a translation and keys the menus do not read are reported, yet the list is still
// written.
TEST_F(StringsTool, WarnsAboutTextsTheMenusReadButALanguageLacks) {
    std::string err;
    ASSERT_TRUE(WriteList("[Yes]\nen: YES\nfr: OUI\n[No]\nen: NO\n[Typo]\nen: x\n", &err));
    EXPECT_NE(err.find("warning: fr lacks"), std::string::npos) << err;
    EXPECT_NE(err.find(": PressStart, TouchToStart"), std::string::npos) << err;
    EXPECT_NE(err.find("warning: [Typo] is never read by the menus"), std::string::npos) << err;
}

// Runs the command in this process as if from a shell, with "strings" as argv[0], and returns its
// exit status along with both captured streams.
int RunStrings(std::vector<std::string> args, std::string *out, std::string *err) {
    args.insert(args.begin(), "strings");
    // The pointers lead into the strings of args, so args must not change once they are taken.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = quill::strings::RunStringsCommand(int(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST_F(StringsTool, CommandWritesListsAndListsCharacters) {
    namespace fs = std::filesystem;
    const std::string dir = files.root();
    {
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before the command reads them.
        std::ofstream(dir + "/s.txt") << kSource;
        std::ofstream(dir + "/c.txt") << "name Zoë\n";
        std::ofstream(dir + "/bad.txt") << "[Yes]\nzz: ?\n";
    }
    std::string out, err;
    // The test does not create the out directory itself.
    EXPECT_EQ(RunStrings({"list", dir + "/s.txt", "-o", dir + "/out/StringList.txt"}, &out, &err), 0) << err;
    EXPECT_TRUE(fs::exists(dir + "/out/StringList.txt"));
    EXPECT_EQ(RunStrings({"credits", dir + "/c.txt", "-o", dir + "/out/Credits.txt"}, &out, &err), 0) << err;
    // Binary mode, so that the CR LF check sees the bytes as they were written.
    std::ifstream in(dir + "/out/Credits.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "[2]Zo\xEB\r\n") << "one byte a character, CR LF line ends";
    // A refused source gives status 1 and must leave no output file behind.
    EXPECT_EQ(RunStrings({"list", dir + "/bad.txt", "-o", dir + "/out/Bad.txt"}, &out, &err), 1);
    EXPECT_NE(err.find("bad.txt:2: unknown language 'zz'"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir + "/out/Bad.txt"));
    // Only one text of the source is Japanese. Its seven characters hold ー twice, which leaves
    // six, and the credits add Z, o and ë.
    EXPECT_EQ(RunStrings({"chars", dir + "/s.txt", "--lang", "ja", "--credits", dir + "/c.txt"}, &out, &err),
              0)
        << err;
    EXPECT_EQ(out, "Zoëゲスタトムー\n")
        << "the characters of the Japanese texts and the credits, in code order";
}

} // namespace
