// Localised strings and credits: entries of the 16-bit string list by key and language, the globals
// InitLocalizedStrings fills per language, the 16-bit helpers, the store's limits and the credits list.
#include "engine/core/core.h"
#include "engine/io/io.h"
#include "game/frontend/frontend.h"
#include "tests/support/fixture_files.h"
#include "tests/support/frontend_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using frontendtest::StringEntry;
using Units = std::u16string;

// Exercises the localised string reader, the 16-bit search and compare helpers, and the credits
// reader by writing small files under game data paths and inspecting what the engine leaves in its
// globals. A string read appends to stringStorage at stringStorePos and returns a pointer into
// that array, so both the returned text and the growth of the store are checked. The credits
// reader fills parallel lists of text, style and vertical advance. Because all of this state is
// global, the fixtures reset it before each test, and the table-driven tests reset it again
// between cases where leftovers could matter.
const char *const listPath = "Data/Game/StringList.txt";
const char *const creditsPath = "Data/Game/CreditsMobile.txt";

// A 16-bit little-endian file of exactly these units.
fixture::ByteVector Utf16(const Units &text) {
    // The low byte goes first, so 0x306F becomes 6F 30. No byte order mark is added; a case that
    // wants one puts 0xFEFF in its own text.
    fixture::ByteVector bytes;
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

// Copies up to the first zero unit, so a text stored without its terminator shows up as one that
// runs on into whatever follows it. The pointer must not be null.
Units Text(const uint16_t *text) {
    Units out;
    for (; *text; ++text) out.push_back(char16_t(*text));
    return out;
}

// Widens each char to one unit, which is right for ASCII only; it does not decode UTF-8.
Units U(const std::string &ascii) {
    return Units(ascii.begin(), ascii.end());
}

class StringList : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseCASKContainers();
        // Zeroing the store and rewinding its position lets tests reason about exact offsets,
        // whatever earlier tests in the same process read into it.
        std::memset(stringStorage, 0, sizeof(stringStorage));
        stringStorePos = 0;
        gameLanguage = 0;
    }
    // The language is a global that outlives the fixture, so it goes back to 0 for tests outside
    // this class.
    void TearDown() override { gameLanguage = 0; }
    fixture::LooseFiles files;
};

TEST_F(StringList, EntriesAreFoundByLanguageAndKey) {
    struct Case {
        const char *name;
        Units file;
        const char *key;
        const char *language;
        Units expected;
    };
    // Expected texts end in \r because a line loses its \n but keeps the rest: "\tYes\r\n" gives
    // "Yes\r". A \n is put back only between two joined lines. The key is searched with its colon,
    // so "Exit:" does not match "ExitGame:", and it must start right after the language code: in
    // "en:xYes:" it starts at index 4 instead of 3.
    const Case cases[] = {
        {"plain-entry", u"en:Yes:\r\n\tYes\r\nen:No:\r\n\tNo\r\n", "Yes", "en", u"Yes\r"},
        {"spaces-tabs-and-semicolons-around-code-and-key", u" e n\t: Y;es :  \r\n\tYes\r\n", "Yes", "en",
         u"Yes\r"},
        {"anything-after-the-key-colon-is-ignored", u"en:Yes:note\r\n\tYes\r\n", "Yes", "en", u"Yes\r"},
        {"key-token-includes-the-colon", u"en:ExitGame:\r\n\tLeave?\r\n", "Exit", "en", u""},
        {"key-must-follow-the-code", u"en:xYes:\r\n\tNo\r\nen:Yes:\r\n\tYes\r\n", "Yes", "en", u"Yes\r"},
        {"other-language-is-skipped", u"fr:Yes:\r\n\tOui\r\nen:Yes:\r\n\tYes\r\n", "Yes", "en", u"Yes\r"},
        {"language-chosen-by-code", u"en:Yes:\r\n\tYes\r\nfr:Yes:\r\n\tOui\r\n", "Yes", "fr", u"Oui\r"},
        {"entry-line-followed-by-entry-line-is-empty", u"en:A:\r\nen:B:\r\n\tB\r\n", "A", "en", u""},
        {"byte-order-mark-hides-the-first-line",
         u"\xFEFF"
         u"en:Yes:\r\n\tYes\r\n",
         "Yes", "en", u""},
        {"two-lines-keep-their-ends-and-get-a-line-feed-between", u"en:M:\r\n\tone\r\n\ttwo\r\nen:N:\r\n",
         "M", "en", u"one\r\ntwo\r"},
        {"empty-lines-between-text-lines-are-skipped", u"en:M:\r\n\tone\r\n\r\n\r\n\ttwo\r\n", "M", "en",
         u"one\r\ntwo\r"},
        {"tabs-removed-wherever-they-stand-spaces-and-semicolons-stay", u"en:M:\r\n\t\ta\tb c;d\t\r\n", "M",
         "en", u"ab c;d\r"},
        {"text-running-to-the-end-of-the-file", u"en:M:\r\n\tlast", "M", "en", u"last"},
        {"missing-key", u"en:Yes:\r\n\tYes\r\n", "Maybe", "en", u""},
    };
    for (const Case &c : cases) {
        files.Write(listPath, Utf16(c.file));
        std::memset(stringStorage, 0, sizeof(stringStorage));
        // Rewinding for each case makes the position after the read equal to the length of that
        // one text plus its terminator: 5 for "Yes\r", 1 for a missing key.
        stringStorePos = 0;
        const uint16_t *text = ReadLocalizedString(c.key, c.language, listPath);
        EXPECT_EQ(Text(text), c.expected) << c.name;
        // the text and its own terminator are what the store grew by
        EXPECT_EQ(stringStorePos, int32_t(c.expected.size()) + 1) << c.name;
    }
}

// Texts that stop at the end of the file or are missing still end where they end: the next text
// read does not run on from them, and two empty texts are different strings.
TEST_F(StringList, EveryTextKeepsItsOwnTerminator) {
    // Z is last in the file and has no line end, yet it is read first. Its text is therefore
    // followed in the store by the later reads, which would be appended to "last" if the
    // terminator were missing.
    files.Write(listPath, Utf16(u"en:A:\r\n\tfirst\r\nen:Z:\r\n\tlast"));
    uint16_t *last = ReadLocalizedString("Z", "en", listPath);
    uint16_t *missing1 = ReadLocalizedString("Q", "en", listPath);
    uint16_t *missing2 = ReadLocalizedString("R", "en", listPath);
    uint16_t *first = ReadLocalizedString("A", "en", listPath);
    EXPECT_EQ(Text(last), u"last");
    EXPECT_EQ(Text(missing1), u"");
    EXPECT_EQ(Text(missing2), u"");
    // Compares addresses, not contents: each missing key takes one unit of its own, here offsets 5
    // and 6 after the five units of "last".
    EXPECT_NE(missing1, missing2);
    EXPECT_EQ(Text(first), u"first\r");

    // A list that cannot be opened still yields a valid empty text in a fresh place, so callers
    // can read the result without a null check.
    uint16_t *noFile = ReadLocalizedString("A", "en", "Data/Game/NoSuchList.txt");
    EXPECT_EQ(Text(noFile), u"");
    EXPECT_NE(noFile, missing2);
}

TEST_F(StringList, FullStoreCutsTextsAndNeverWritesPastItsEnd) {
    files.Write(listPath, Utf16(u"en:A:\r\n\tabcdef\r\n"));
    // Leaves four units free. The full text "abcdef\r" needs eight with its terminator, so three
    // letters fit and the last unit stays zero.
    stringStorePos = STRING_STORAGE_SIZE - 4;
    uint16_t *cut = ReadLocalizedString("A", "en", listPath);
    EXPECT_EQ(Text(cut), u"abc");
    EXPECT_EQ(stringStorage[STRING_STORAGE_SIZE - 1], 0);
    uint16_t *none = ReadLocalizedString("A", "en", listPath);
    // With no room left, the result points at the final zero unit, which is also the terminator of
    // the cut text. Only in a full store do texts share a unit like this.
    EXPECT_EQ(none, &stringStorage[STRING_STORAGE_SIZE - 1]);
    EXPECT_EQ(Text(none), u"");
    EXPECT_LE(stringStorePos, STRING_STORAGE_SIZE);
}

TEST_F(StringList, LongLinesAndKeysStayInsideTheirBuffers) {
    // an entry line longer than the line buffer and a key longer than its token: nothing overflows,
    // and the entry after them is still found
    Units file = u"en:" + Units(700, u'K') + u":\r\n\tlong\r\nen:Yes:\r\n\tYes\r\n";
    files.Write(listPath, Utf16(file));
    // The key is made of the same letter as the 700-unit key in the file, so a match on a
    // truncated prefix would return "long" instead of an empty text.
    std::string longKey(100, 'K');
    EXPECT_EQ(Text(ReadLocalizedString(longKey.c_str(), "en", listPath)), u"");
    EXPECT_EQ(Text(ReadLocalizedString("Yes", "en", listPath)), u"Yes\r");
}

// The globals of each language: current-language keys, the English-only ones, and the "NS" pair.
TEST_F(StringList, InitReadsEveryGlobalInItsSection) {
    std::vector<StringEntry> entries = frontendtest::DefaultStrings();
    auto add = [&](const char *language, const char *key, const char16_t *text) {
        entries.push_back({language, key, {text}});
    };
    add("fr", "Yes", u"Oui");
    // The French DevMenu and StageName1 entries are decoys: the French case still expects the
    // English texts, which shows that these keys ignore the current language.
    add("fr", "DevMenu", u"Menu dev");
    add("fr", "StageName1", u"Zone un");
    add("fr", "RestartMessage", u"Recommencer ?");
    add("ja", "Yes", u"\x306F\x3044");
    add("ja", "RestartMessage", u"JA restart");
    add("ja", "NSRestartMessage", u"JA ns restart");
    add("ja", "ExitMessage", u"JA exit");
    add("ja", "NSExitMessage", u"JA ns exit");
    files.Write(listPath, frontendtest::StringListFile(entries));

    struct Case {
        const char *name;
        uint8_t language;
        Units yes, restart, nsRestart, nsExit, devMenu, stage1;
    };
    // French has no NS entries, yet nsRestart expects its plain RestartMessage text; only the
    // Japanese case reads the NS keys. The French nsExit is empty because no French ExitMessage
    // was added, so a missing translation does not fall back to English.
    const Case cases[] = {
        {"english", 0, u"Yes\r", u"RestartMessage\r", u"RestartMessage\r", u"ExitMessage\r", u"DevMenu\r",
         u"StageName1\r"},
        {"french-reads-english-only-keys-in-english", 1, u"Oui\r", u"Recommencer ?\r", u"Recommencer ?\r",
         u"", u"DevMenu\r", u"StageName1\r"},
        {"japanese-reads-the-ns-keys", 5, u"\x306F\x3044\r", u"JA restart\r", u"JA ns restart\r",
         u"JA ns exit\r", u"DevMenu\r", u"StageName1\r"},
        {"german-without-entries-reads-empty-texts", 3, u"", u"", u"", u"", u"DevMenu\r", u"StageName1\r"},
        {"unknown-language-reads-english", 42, u"Yes\r", u"RestartMessage\r", u"RestartMessage\r",
         u"ExitMessage\r", u"DevMenu\r", u"StageName1\r"},
    };
    // The globals have to be checked before the next pass, since each InitLocalizedStrings call
    // fills the store from its start again.
    for (const Case &c : cases) {
        gameLanguage = c.language;
        InitLocalizedStrings();
        EXPECT_EQ(Text(strYes), c.yes) << c.name;
        EXPECT_EQ(Text(strRestartMessage), c.restart) << c.name;
        EXPECT_EQ(Text(strNSRestartMessage), c.nsRestart) << c.name;
        EXPECT_EQ(Text(strNSExitMessage), c.nsExit) << c.name;
        EXPECT_EQ(Text(strDevMenu), c.devMenu) << c.name;
        EXPECT_EQ(Text(strStageList[0]), c.stage1) << c.name;
        // the plain and the "NS" texts are stored apart even when they are the same text
        EXPECT_NE(strRestartMessage, strNSRestartMessage) << c.name;
    }
    // the table is also the order of the texts in the store, and the numbered keys count from 1
    gameLanguage = 0;
    InitLocalizedStrings();
    // Holds even after the earlier calls in the loop, so initialising again rewinds the store
    // rather than appending to it.
    EXPECT_EQ(strPressStart, &stringStorage[0]);
    EXPECT_LT(strPressStart, strTouchToStart);
    EXPECT_LT(strNetworkMessage, strStageList[0]);
    EXPECT_LT(strStageList[7], strSaveStageList[0]);
    EXPECT_LT(strSaveStageList[24], strNewBestTime);
    EXPECT_LT(strPrivacy, strTerms);
    EXPECT_EQ(Text(strStageList[7]), u"StageName8\r");
    EXPECT_EQ(Text(strSaveStageList[24]), u"SaveStageName25\r");
    EXPECT_EQ(Text(strSpindash), u"SpinDash\r");
    EXPECT_EQ(Text(strVersionName), u"Version\r");
}

TEST(UnicodeHelpers, FindTokenCountsOccurrences) {
    struct Case {
        const char *name;
        Units string, token;
        int32_t stopID;
        int32_t expected;
    };
    // The result is the index where the stopID-th match starts, counted from 1, or -1. In "abab"
    // the second "ab" starts at 2. An empty token matches at 0, 1 and 2 of "abc", so the third
    // match is 2.
    const Case cases[] = {
        {"first", u"en:Yes:", u"en:", 1, 0},
        {"key-after-code", u"en:Yes:", u"Yes:", 1, 3},
        {"second-occurrence", u"abab", u"ab", 2, 2},
        {"third-missing", u"abab", u"ab", 3, -1},
        {"string-ends-inside-the-token", u"abcab", u"abc", 2, -1},
        {"exact-units-no-case-folding", u"YES", u"yes", 1, -1},
        {"empty-token-matches-everywhere", u"abc", u"", 3, 2},
        {"empty-string", u"", u"", 1, -1},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> string(c.string.begin(), c.string.end()), token(c.token.begin(), c.token.end());
        // The helpers take zero-terminated uint16_t arrays, so the terminator is appended by hand,
        // before data() is taken because push_back may move the buffer.
        string.push_back(0);
        token.push_back(0);
        EXPECT_EQ(FindStringTokenUnicode(string.data(), token.data(), c.stopID), c.expected) << c.name;
    }
}

TEST(UnicodeHelpers, CompareFoldsUnitsThirtyTwoApart) {
    struct Case {
        const char *name;
        Units a, b;
        bool expected;
    };
    // Folding accepts any two units 32 apart, not just letters: 'Y' is 89 and 'y' is 121, but a
    // space is 32 and the terminator is 0, so "Yes " equals "Yes".
    const Case cases[] = {
        {"equal", u"Yes", u"Yes", true},
        {"case-folded", u"YES", u"yes", true},
        {"different", u"Yes", u"Yet", false},
        {"a-longer", u"Yess", u"Yes", false},
        {"b-longer", u"Yes", u"Yess", false},
        {"empty", u"", u"", true},
        {"space-matches-the-end-of-b", u"Yes ", u"Yes", true},
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> a(c.a.begin(), c.a.end()), b(c.b.begin(), c.b.end());
        a.push_back(0);
        b.push_back(0);
        EXPECT_EQ(StringCompUnicode(a.data(), b.data()), c.expected) << c.name;
    }
}

class Credits : public ::testing::Test {
  protected:
    void SetUp() override {
        CloseCASKContainers();
        std::memset(stringStorage, 0, sizeof(stringStorage));
        stringStorePos = 0;
        std::memset(creditsType, 0, sizeof(creditsType));
        creditsListSize = 0;
    }
    // Credits files hold one byte per character, unlike the 16-bit string list, so the text is
    // written unchanged.
    void Write(const std::string &text) {
        files.Write(creditsPath, fixture::ByteVector(text.begin(), text.end()));
    }
    fixture::LooseFiles files;
};

TEST_F(Credits, LinesGetTextStyleAndAdvance) {
    struct Line {
        std::string text;
        int type;
        float advance;
    };
    struct Case {
        const char *name;
        std::string file;
        std::vector<Line> expected;
    };
    // Each line is worth 24, and lines that yield no credit pass theirs on to the next one: two
    // empty lines before "[2]Name" give 24 + 24 + 24 = 72. A bare "[2]" is still a credit with
    // empty text, whereas "[1" is too short to be one and only adds space.
    const Case cases[] = {
        {"title-then-name", "[1]Director\r\n[2]A. Person\r\n", {{"Director", 1, 24}, {"A. Person", 2, 24}}},
        {"two-empty-lines-give-72", "\r\n\r\n[2]Name\r\n", {{"Name", 2, 72}}},
        {"comments-add-space-too", "[0]a\r\n# team\r\n[0]b\r\n", {{"a", 0, 24}, {"b", 0, 48}}},
        {"tag-alone-is-an-empty-line", "[2]\r\n[3]\r\n", {{"", 2, 24}, {"", 3, 24}}},
        {"unknown-style-keeps-zero", "[x]odd\r\n", {{"odd", 0, 24}}},
        {"line-feed-alone-is-text", "[1]a\nb\r\n", {{"a\nb", 1, 24}}},
        {"last-line-without-line-end", "[1]a\r\n[2]b", {{"a", 1, 24}, {"b", 2, 24}}},
        {"short-lines-are-not-credit-lines", "[\r\n[1\r\n[2]x\r\n", {{"x", 2, 72}}},
    };
    for (const Case &c : cases) {
        // Called by hand because the framework runs it once per test, not per case. The
        // unknown-style case expects type 0 in slot 0, where the case before it left 2.
        SetUp();
        Write(c.file);
        ReadCreditsList(creditsPath);
        // An assertion rather than an expectation, since the loop below would otherwise index
        // entries that this read did not fill.
        ASSERT_EQ(creditsListSize, int32_t(c.expected.size())) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Text(strCreditsList[i]), U(c.expected[i].text)) << c.name << " line " << i;
            EXPECT_EQ(creditsType[i], c.expected[i].type) << c.name << " line " << i;
            EXPECT_EQ(creditsAdvanceY[i], c.expected[i].advance) << c.name << " line " << i;
        }
    }
}

TEST_F(Credits, ListStopsAtItsSizeAndLinesAtTheirBuffer) {
    std::string file;
    // Each line carries its own index as text, so entry 511 must read "511" if nothing was skipped
    // or shifted.
    for (int i = 0; i < 600; ++i) file += "[2]" + std::to_string(i) + "\r\n";
    Write(file);
    ReadCreditsList(creditsPath);
    EXPECT_EQ(creditsListSize, CREDITS_LIST_SIZE);
    EXPECT_EQ(Text(strCreditsList[511]), u"511");

    Write("[1]" + std::string(1000, 'x') + "\r\n[2]after\r\n");
    ReadCreditsList(creditsPath);
    // A successful read replaces the list: the count is 2, not added to the full list from before.
    // It also shows that the tail of the overlong line is dropped instead of becoming further
    // credits.
    ASSERT_EQ(creditsListSize, 2);
    // The line buffer gives up one place to the terminator and three to the "[1]" tag, which is
    // not part of the text.
    EXPECT_EQ(Text(strCreditsList[0]).size(), size_t(CREDITS_LINE_SIZE - 1 - 3));
    EXPECT_EQ(Text(strCreditsList[1]), u"after");
}

TEST_F(Credits, MissingFileLeavesTheListAsItWas) {
    Write("[1]a\r\n[2]b\r\n");
    ReadCreditsList(creditsPath);
    ReadCreditsList("Data/Game/NoCredits.txt");
    // The count is not cleared when the file cannot be opened, so the two credits read before
    // remain usable.
    EXPECT_EQ(creditsListSize, 2);
    EXPECT_EQ(Text(strCreditsList[1]), u"b");
}

} // namespace
