// String helpers, the number parser and printer, MD5 and the line reader.
#include "engine/io/io.h"
#include "engine/io/md5.h"
#include "tests/support/io_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both helpers return the length of the whole result without its terminator. StrAdd counts the
// text that was already there: 5 for "Data/" plus 8 for "Game.bin" gives 13, and appending ""
// still gives 13.
TEST(IoStrings, CopyAppendAndCaseHelpers) {
    char buffer[64];
    // The fill makes a lost terminator visible: buffer[5] would still be 'x' after the copy.
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(StrCopy(buffer, "Data/"), 5);
    EXPECT_EQ(buffer[5], 0);
    EXPECT_EQ(StrAdd(buffer, "Game.bin"), 13);
    EXPECT_STREQ(buffer, "Data/Game.bin");
    EXPECT_EQ(StringLength(buffer), 13);
    EXPECT_EQ(StrAdd(buffer, ""), 13);

    // only the ASCII letters change; neighbours of 'A'-'Z' and 'a'-'z' and high bytes stay
    const char mixed[] = "@AZ[`az{\xC4_1";
    // The underscore in the literal also ends the \xC4 escape; a digit straight after it would be
    // read as part of the hex number. That leaves 11 characters. Both calls read from the
    // untouched literal, so the upper-case result does not depend on the lower-case one before it.
    EXPECT_EQ(StringLowerCase(buffer, mixed), 11);
    EXPECT_STREQ(buffer, "@az[`az{\xC4_1");
    EXPECT_EQ(StringUpperCase(buffer, mixed), 11);
    EXPECT_STREQ(buffer, "@AZ[`AZ{\xC4_1");
}

// Two characters match when they are equal or 32 apart, whether or not they are letters: '@' is 64
// and '`' is 96. A space is 32 and a terminator 0, so these two match as well, which is why "ab"
// equals "ab cd": the comparison ends with a.
TEST(IoStrings, StringCompIsLooseEquality) {
    struct Case {
        const char *name;
        // Vectors rather than C strings let a case place bytes behind the terminator. In the last
        // case the space in a pairs with b's terminator at index 2, and the 'c' in a would then
        // pair with the stray 'c' at index 3. The result has to be false because b ended at index
        // 2.
        std::vector<char> a, b; // with their terminators and whatever follows them
        bool expected;
    };
    // The + 1 copies the terminator too, so "" becomes a vector of one zero byte and data() still
    // points at a valid C string.
    auto text = [](const char *s) { return std::vector<char>(s, s + strlen(s) + 1); };
    const Case cases[] = {
        {"letters-fold-case", text("Data/Sprites/A.gif"), text("data/sprites/a.GIF"), true},
        {"shorter-a-is-not-equal", text("ab"), text("abc"), false},
        {"longer-a-is-not-equal", text("abc"), text("ab"), false},
        {"terminator-of-a-matches-space-in-b", text("ab"), text("ab cd"), true},
        {"pairs-32-apart-match", text("@[^"), text("`{~"), true},
        {"other-differences-do-not", text("a"), text("b"), false},
        {"empty-equals-empty", text(""), text(""), true},
        {"a-ending-in-spaces-matches-b-terminator", text("ab  "), text("ab"), true},
        // b's bytes after its terminator would match "c": they must not be looked at
        {"b-is-not-read-past-its-end", text("ab c"), {'a', 'b', 0, 'c', 0}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(StringComp(c.a.data(), c.b.data()), c.expected) << c.name;
}

// Occurrences count from 1 and the result is the index where that match starts, or -1. In "a,b,c"
// the second comma is at 3. An occurrence of 0 or below finds nothing. An empty token matches in
// front of each character but not at the terminator, so "abc" has three such matches and "" has
// none.
TEST(IoStrings, FindStringToken) {
    struct Case {
        const char *text, *token;
        int8_t occurrence;
        int32_t expected;
    };
    const Case cases[] = {
        {"a,b,c", ",", 1, 1}, {"a,b,c", ",", 2, 3}, {"a,b,c", ",", 3, -1}, {"a,b,c", "c", 1, 4},
        {"aaa", "aa", 2, 1},  // matches may overlap
        {"Abc", "a", 1, -1},  // exact case
        {"abc", "cd", 1, -1}, // the text ends inside the token
        {"", "x", 1, -1},     {"", "", 1, -1},      {"abc", "", 1, 0},     {"abc", "", 3, 2},
        {"abc", "", 4, -1},   {"abc", "a", 0, -1},  {"abc", "a", -1, -1},  {"img@2x.png", "@2", 1, 3},
    };
    // The occurrence is an int8_t, which a stream would print as a character, hence the int() in
    // the message.
    for (const Case &c : cases)
        EXPECT_EQ(FindStringToken(c.text, c.token, c.occurrence), c.expected)
            << "'" << c.text << "' '" << c.token << "' #" << int(c.occurrence);
}

// The result is written on failure too, holding what was parsed up to the bad character. The sign
// is applied at the end of a successful parse, so "-12a" leaves 12 while "-12" gives -12. A caller
// that ignores the returned flag therefore gets a plausible but partial number.
TEST(IoStrings, ConvertStringToInteger) {
    struct Case {
        const char *text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"0x1F", true, 31},
        {"-0x1F", true, -31},
        {"0xff", true, 255},
        {"-12", true, -12},
        {"+7", true, 7},
        {"0", true, 0},
        {"12a", false, 12},  // keeps the digits before the bad character
        {"-12a", false, 12}, // ... not negated
        {"0x1g", false, 1},
        {"0X1F", false, 0}, // only a lower-case x starts hexadecimal
        {"", false, 0},
        {"x1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 1},
        {"-", true, 0},
        {"4294967295", true, -1}, // 32-bit wrap, no overflow check
        {"2147483648", true, INT32_MIN},
        {"0xFFFFFFFF", true, -1},
    };
    for (const Case &c : cases) {
        // No case expects 12345, so a call that leaves the result unwritten fails the check below.
        int32_t value = 12345;
        EXPECT_EQ(ConvertStringToInteger(c.text, &value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
}

// Nine digits at most are printed, which amounts to the value modulo 1000000000 without leading
// zeros: 1234567890 loses its leading 1, and 1000000000 leaves nothing but zeros, printed as a
// single "0".
TEST(IoStrings, ConvertIntegerToString) {
    struct Case {
        uint32_t value;
        const char *expected;
    };
    const Case cases[] = {{0, "0"},
                          {7, "7"},
                          {1005, "1005"},
                          {999999999, "999999999"},
                          {1000000000, "0"},
                          {1234567890, "234567890"},
                          {4294967295u, "294967295"}};
    for (const Case &c : cases) {
        // Nine digits and a terminator need 10 bytes. The 'x' fill shows up in the comparison if
        // the terminator is not written.
        char text[16];
        memset(text, 'x', sizeof(text));
        ConvertIntegerToString(text, c.value);
        EXPECT_STREQ(text, c.expected) << c.value;
    }
}

// The test suite of RFC 1321 and runs of 'a' at the padding boundaries; the usual digest text is the
// four words written least significant byte first.
TEST(IoStrings, MD5MatchesTheRfcSuite) {
    struct Case {
        const char *message, *digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // lengths on either side of the padding's one- and two-block boundaries
    const std::string as(120, 'a');
    // An offset into the 120 letters leaves a terminated tail, so + 65 is a message of 55 and + 1
    // one of 119. Padding needs at least 9 more bytes, one marker and eight for the length: 55 + 9
    // fills one 64-byte block exactly, while 56 spills into a second. In the same way 119 fills
    // two blocks and 120 needs a third.
    const Case boundaries[] = {{as.c_str() + 65, "ef1772b6dff9a122358552954ad0df65"},
                               {as.c_str() + 64, "3b0c8ac703f828b04c6c197006d17218"},
                               {as.c_str() + 57, "b06521f39153d618550606be297466d5"},
                               {as.c_str() + 56, "014842d480b571495a4a0363793f7367"},
                               {as.c_str() + 1, "8a7bd0732ed6a28ce75f6dabc90e1613"},
                               {as.c_str(), "5f61c0ccad4cac44c75ff505e1f1e537"}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(boundaries), std::end(boundaries));
    for (const Case &c : all) {
        int32_t w[4];
        GenerateMD5FromString(reinterpret_cast<const uint8_t *>(c.message), int32_t(strlen(c.message)), &w[0],
                              &w[1], &w[2], &w[3]);
        char text[33];
        // i / 4 picks the word and i % 4 the byte, lowest first: a first word of 0xD98C1DD4 prints
        // as "d41d8cd9". Each call writes two digits and a terminator that the next call
        // overwrites; the last one lands in text[32].
        for (int i = 0; i < 16; ++i)
            snprintf(text + 2 * i, 3, "%02x", (uint32_t(w[i / 4]) >> (8 * (i % 4))) & 255);
        EXPECT_STREQ(text, c.digest) << "'" << c.message << "'";
    }
}

// A digest fed in pieces equals the digest of the whole: pieces that fill, straddle and skip whole
// blocks, around both padding boundaries.
TEST(IoStrings, MD5InPiecesMatchesTheWhole) {
    std::vector<uint8_t> message(300);
    // The values repeat after 256 bytes, not after 64, so neighbouring blocks differ and a block
    // that is skipped or taken twice changes the digest.
    for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i * 7 + 3);
    const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 300};
    const size_t pieces[] = {1, 7, 63, 64, 65, 200};
    for (size_t length : lengths) {
        uint32_t whole[4];
        md5::Digest(message.data(), length, whole);
        for (size_t piece : pieces) {
            md5::Stream stream;
            md5::Begin(stream);
            // The last piece is cut to what remains: 300 bytes in pieces of 200 are fed as 200 and
            // 100. For length 0 the loop does not run, and the stream sees just the empty piece
            // below.
            for (size_t at = 0; at < length; at += piece)
                md5::Add(stream, message.data() + at, std::min(piece, length - at));
            md5::Add(stream, message.data(), 0); // an empty piece changes nothing
            uint32_t got[4];
            md5::Finish(stream, got);
            for (int w = 0; w < 4; ++w)
                EXPECT_EQ(got[w], whole[w])
                    << "length " << length << " in pieces of " << piece << " word " << w;
        }
    }
}

// CR and LF each end a line, so a CR LF pair yields an extra empty one. A line too long for the
// buffer loses its tail instead of continuing in the next call. That case needs STRING_LINE_SIZE
// to be 600 or less, otherwise its 600 letters would fit and nothing would be cut.
TEST(IoStrings, ReadStringLine) {
    struct Case {
        const char *name;
        std::string file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"drops-spaces-tabs-semicolons", "a b\tc;d\nxy", {"abcd", "xy"}},
        {"cr-lf-gives-an-empty-line", "ab\r\ncd", {"ab", "", "cd"}},
        {"final-line-without-end", "first\nlast", {"first", "last"}},
        {"final-line-end-is-not-a-line", "only\n", {"only"}},
        {"long-line-is-cut-and-consumed",
         std::string(600, 'q') + "\nnext",
         {std::string(STRING_LINE_SIZE - 1, 'q'), "next"}},
    };
    iofix::ResetReader();
    iofix::TempDir dir;
    iofix::ChangeDir cd(dir.root());
    for (const Case &c : cases) {
        dir.Write("lines.txt", iofix::Bytes(c.file.begin(), c.file.end()));
        FileInfo info;
        // The name differs in case from the file just written, and the load has to find it all the
        // same.
        ASSERT_TRUE(LoadFile("Lines.txt", &info)) << c.name;
        std::vector<std::string> lines;
        // The 16 spare bytes take a small overrun, which then appears as a wrong line instead of
        // damaging the stack.
        char line[STRING_LINE_SIZE + 16];
        // The limit of 10 stops the loop if the end is never reported. The cases expect three
        // lines at most, so the comparison then fails.
        while (!ReachedEndOfFile() && lines.size() < 10) {
            memset(line, 'x', sizeof(line));
            ReadStringLine(line);
            lines.push_back(line);
        }
        // The next case rewrites the same file, so this one is closed first.
        CloseFile();
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

} // namespace
