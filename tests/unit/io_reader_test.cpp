// The pack registry and the buffered reader: registration, lookup, position rules across blocks,
// skip, seek, nested loads, end tests, damaged packs and loose files.
#include "engine/io/cask_format.h"
#include "engine/io/io.h"
#include "tests/support/io_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using iofix::Bytes;

// The buffer bounds every reader state must keep, whatever the data.
void ExpectBufferInvariants(const std::string &where) {
    // Together these lines require 0 <= bufferPosition <= readSize <= FILE_BUFFER_SIZE. They are
    // EXPECTs, so one call reports each bound that is broken and the scenario goes on.
    EXPECT_GE(readSize, 0) << where;
    EXPECT_LE(readSize, FILE_BUFFER_SIZE) << where;
    EXPECT_GE(bufferPosition, 0) << where;
    EXPECT_LE(bufferPosition, readSize) << where;
    EXPECT_LE(readPos, fileSize) << where;
}

class IoReader : public ::testing::Test {
  protected:
    void SetUp() override { iofix::ResetReader(); }
    void TearDown() override { iofix::ResetReader(); }

    std::string WritePack(const std::string &name, const std::vector<iofix::PackEntry> &entries,
                          size_t prefix = 0) {
        return dir.Write(name, iofix::BuildPack(entries, prefix));
    }

    iofix::TempDir dir;
};

TEST_F(IoReader, RegistrationAcceptsPacksAndRefusesDamagedOnesUnchanged) {
    Bytes good = iofix::BuildPack({{"a.bin", Bytes{1, 2, 3}}});
    Bytes empty = iofix::BuildPack({});
    Bytes badMagic = good;
    // One wrong byte at the start is enough for the pack to be refused.
    badMagic[0] = 'X';
    Bytes cutHeader(good.begin(), good.begin() + 6);
    // Ends one byte before the only record is complete, so the header is whole and only the table
    // is short.
    Bytes cutTable(good.begin(), good.begin() + CASK_HEADER_SIZE + CASK_RECORD_SIZE - 1);
    Bytes prefixed = iofix::BuildPack({{"a.bin", Bytes{1, 2, 3}}}, 200);
    struct Case {
        const char *name;
        Bytes file;
        // The offset is a single byte, so 255 is the furthest start a case can ask for.
        uint8_t offset;
        bool accepted;
        // Expected registry size afterwards. A refused pack must leave 0 records, not the part
        // that could be read.
        int32_t entries;
    };
    const Case cases[] = {
        {"plain-pack", good, 0, true, 1},
        {"empty-entry-table", empty, 0, true, 0},
        {"wrong-magic", badMagic, 0, false, 0},
        {"header-cut-short", cutHeader, 0, false, 0},
        {"table-cut-short", cutTable, 0, false, 0},
        {"pack-inside-a-larger-file", prefixed, 200, true, 1},
        {"larger-file-at-wrong-offset", prefixed, 0, false, 0},
        {"offset-past-the-file", good, 255, false, 0},
    };
    for (const Case &c : cases) {
        iofix::ResetReader();
        // Registration sets this flag too; clearing it for each case shows that only an accepted
        // pack turns it on.
        useByteCode = 0;
        std::string path = dir.Write("case.pack", c.file);
        EXPECT_EQ(AddToCASKContainer(path.c_str(), c.offset), c.accepted) << c.name;
        EXPECT_EQ(caskContainer.entryCount, c.entries) << c.name;
        EXPECT_EQ(caskContainer.packCount, c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(useCASKContainer, c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(useByteCode, c.accepted ? 1 : 0) << c.name;
    }
    EXPECT_FALSE(AddToCASKContainer(dir.Path("missing.pack").c_str(), 0));
}

TEST_F(IoReader, LookupByLowerCasePathAcrossPacks) {
    std::string first = WritePack("first.pack", {{"Data/Game/GameConfig.bin", Bytes{'o', 'n', 'e'}}}, 17);
    std::string second = WritePack(
        "second.pack", {{"data/game/gameconfig.bin", Bytes{'t', 'w', 'o'}}, {"Other.bin", Bytes{'x'}}});
    ASSERT_TRUE(AddToCASKContainer(first.c_str(), 17));
    ASSERT_TRUE(AddToCASKContainer(second.c_str(), 0));

    struct Case {
        const char *path;
        bool found;
        const char *bytes;
        uint8_t packID;
    };
    const Case cases[] = {
        {"Data/Game/GameConfig.bin", true, "one", 0}, // the first matching record wins
        {"DATA/GAME/GAMECONFIG.BIN", true, "one", 0}, {"other.bin", true, "x", 1},
        {"Data/Game/GameConfig.bi", false, "", 0},    {"", false, "", 0},
    };
    for (const Case &c : cases) {
        FileInfo info;
        EXPECT_EQ(LoadFile(c.path, &info), c.found) << c.path;
        if (!c.found) {
            EXPECT_EQ(cFileHandle, nullptr) << c.path;
            continue;
        }
        char got[8] = {};
        FileRead(got, int32_t(strlen(c.bytes)));
        EXPECT_STREQ(got, c.bytes) << c.path;
        EXPECT_EQ(info.packID, c.packID) << c.path;
        EXPECT_EQ(info.fileSize, int32_t(strlen(c.bytes))) << c.path;
        std::string lower = c.path;
        for (char &ch : lower) ch = char(tolower(ch));
        EXPECT_EQ(info.fileName, lower) << c.path;
    }

    // once packs are registered loose files are not looked at; forgetting them ends pack mode
    CloseCASKContainers();
    EXPECT_EQ(useCASKContainer, 0);
    EXPECT_EQ(caskContainer.packCount, 0);
    FileInfo info;
    EXPECT_FALSE(LoadFile("Data/Game/GameConfig.bin", &info));
}

TEST_F(IoReader, RegistryLimitsCutAtTheTable) {
    std::vector<iofix::PackEntry> many, more;
    for (int i = 0; i < 4000; ++i) many.push_back({"f" + std::to_string(i), Bytes{uint8_t(i)}});
    for (int i = 0; i < 200; ++i) more.push_back({"g" + std::to_string(i), Bytes{uint8_t(i)}});
    std::string a = WritePack("a.pack", many), b = WritePack("b.pack", more);
    ASSERT_TRUE(AddToCASKContainer(a.c_str(), 0));
    ASSERT_TRUE(AddToCASKContainer(b.c_str(), 0));
    EXPECT_EQ(caskContainer.entryCount, CASK_ENTRY_COUNT);
    FileInfo info;
    EXPECT_TRUE(LoadFile("f3999", &info));
    EXPECT_TRUE(LoadFile("g95", &info));
    EXPECT_FALSE(LoadFile("g96", &info)); // past the registry's 4096 records

    ASSERT_TRUE(AddToCASKContainer(WritePack("c.pack", more).c_str(), 0));
    ASSERT_TRUE(AddToCASKContainer(WritePack("d.pack", more).c_str(), 0));
    EXPECT_FALSE(AddToCASKContainer(WritePack("e.pack", more).c_str(), 0)); // a fifth pack has no slot
    EXPECT_EQ(caskContainer.packCount, CASK_PACK_COUNT);
}

// A game rebuilt while it runs: the pack under the same path now has other entries at other offsets.
// Registering it again must read its new table in its old place, keep the other packs' entries and
// their order of precedence, and take no new slot.
TEST_F(IoReader, RegisteringARebuiltPackAgainReadsItsNewTableInPlace) {
    std::string first = WritePack("game.pack", {{"shared.bin", Bytes{'o', 'l', 'd'}}, {"old.bin", Bytes{1}}});
    std::string second = WritePack("extra.pack", {{"shared.bin", Bytes{'x'}}, {"extra.bin", Bytes{2, 2}}});
    ASSERT_TRUE(AddToCASKContainer(first.c_str(), 0));
    ASSERT_TRUE(AddToCASKContainer(second.c_str(), 0));
    WritePack("game.pack", {{"new.bin", iofix::Pattern(9000, 3)}, {"shared.bin", Bytes{'n', 'e', 'w', '!'}}});
    ASSERT_TRUE(AddToCASKContainer(first.c_str(), 0));
    EXPECT_EQ(caskContainer.packCount, 2);
    EXPECT_EQ(caskContainer.entryCount, 4);

    struct Case {
        const char *path;
        bool found;
        Bytes bytes;
    };
    const Case cases[] = {
        {"shared.bin", true, Bytes{'n', 'e', 'w', '!'}}, // the first pack still wins
        {"old.bin", false, {}},
        {"extra.bin", true, Bytes{2, 2}},
    };
    for (const Case &c : cases) {
        FileInfo info;
        ASSERT_EQ(LoadFile(c.path, &info), c.found) << c.path;
        if (!c.found) continue;
        Bytes got(c.bytes.size());
        FileRead(got.data(), int32_t(got.size()));
        EXPECT_EQ(got, c.bytes) << c.path;
        EXPECT_EQ(info.fileSize, int32_t(c.bytes.size())) << c.path;
        CloseFile();
    }

    // a damaged rebuild is refused and the last good table stays
    dir.Write("game.pack", Bytes{'C', 'A', 'S', 'K', 0, 0, 9, 0});
    EXPECT_FALSE(AddToCASKContainer(first.c_str(), 0));
    EXPECT_EQ(caskContainer.entryCount, 4);
}

// One step of a reading scenario; the model says where the reader must stand afterwards.
struct Step {
    enum Kind { READ, SKIP, SEEK, NESTED } kind;
    // A byte count for READ and SKIP, an absolute position for SEEK, and unused for NESTED.
    int32_t amount;
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

// Reads the entry "Data/Big.bin" through the steps and checks every byte and position against the
// plain data; NESTED saves the state, reads another entry (moving the buffer and the cipher) and
// restores it.
void RunScenario(const Scenario &s, const Bytes &plain, const std::string &label) {
    FileInfo info;
    ASSERT_TRUE(LoadFile("Data/Big.bin", &info)) << label;
    int32_t pos = 0;
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step &step = s.steps[i];
        std::string where = label + " step " + std::to_string(i);
        switch (step.kind) {
            case Step::READ: {
                Bytes got(size_t(step.amount));
                FileRead(got.data(), step.amount);
                Bytes want(plain.begin() + pos, plain.begin() + pos + step.amount);
                EXPECT_EQ(got, want) << where;
                pos += step.amount;
                break;
            }
            case Step::SKIP:
                FileSkip(step.amount);
                if (step.amount > 0) pos += step.amount;
                break;
            case Step::SEEK:
                SetFilePosition(step.amount);
                pos = step.amount;
                break;
            case Step::NESTED: {
                GetFileInfo(&info);
                CloseFile();
                FileInfo inner;
                ASSERT_TRUE(LoadFile("Data/Other.bin", &inner)) << where;
                uint8_t scratch[9000];
                FileRead(scratch, int32_t(sizeof(scratch)));
                CloseFile();
                SetFileInfo(&info);
                break;
            }
        }
        EXPECT_EQ(GetFilePosition(), pos) << where;
        EXPECT_EQ(ReachedEndOfFile(), pos >= int32_t(plain.size())) << where;
        ExpectBufferInvariants(where);
    }
}

TEST_F(IoReader, PositionRulesAcrossBlocksPlainAndEnciphered) {
    const int32_t B = FILE_BUFFER_SIZE;
    const Scenario scenarios[] = {
        {"read-across-a-block-boundary", {{Step::READ, B - 3}, {Step::READ, 10}, {Step::READ, B + 5}}},
        {"byte-by-byte-over-the-boundary",
         {{Step::READ, B - 2}, {Step::READ, 1}, {Step::READ, 1}, {Step::READ, 1}}},
        {"skip-then-read-equals-reading",
         {{Step::SKIP, 5}, {Step::READ, 7}, {Step::SKIP, B * 2}, {Step::READ, 300}}},
        {"skip-nothing-or-negative", {{Step::READ, 4}, {Step::SKIP, 0}, {Step::SKIP, -7}, {Step::READ, 4}}},
        {"seek-forward-into-a-later-block", {{Step::SEEK, B * 2 + 11}, {Step::READ, 40}}},
        {"seek-back-into-the-first-block", {{Step::READ, B + 100}, {Step::SEEK, 3}, {Step::READ, B}}},
        {"seek-zero-gives-the-first-bytes-again", {{Step::READ, 64}, {Step::SEEK, 0}, {Step::READ, 64}}},
        {"nested-right-after-opening", {{Step::NESTED, 0}, {Step::READ, 20}}},
        {"nested-in-the-middle-of-a-block", {{Step::READ, B - 5}, {Step::NESTED, 0}, {Step::READ, 20}}},
        {"nested-exactly-at-a-block-end", {{Step::READ, B}, {Step::NESTED, 0}, {Step::READ, 20}}},
        {"nested-after-a-seek-and-skip",
         {{Step::SEEK, B + 7}, {Step::SKIP, B}, {Step::NESTED, 0}, {Step::READ, 99}}},
        {"read-to-the-exact-end", {{Step::READ, B * 3}, {Step::READ, 1000}}},
    };
    const Bytes plain = iofix::Pattern(3 * B + 1000, 7);
    for (bool enciphered : {false, true}) {
        iofix::ResetReader();
        // the entry sits behind another one and the pack behind a prefix: every offset is non-zero;
        // the inner file of a nested load is enciphered, so it moves the cipher state as well
        std::string pack = WritePack(
            "big.pack",
            {{"Data/Other.bin", iofix::Pattern(9500, 3), true}, {"Data/Big.bin", plain, enciphered}}, 33);
        ASSERT_TRUE(AddToCASKContainer(pack.c_str(), 33));
        for (const Scenario &s : scenarios)
            RunScenario(s, plain, std::string(s.name) + (enciphered ? " enciphered" : " plain"));
    }
}

TEST_F(IoReader, EncipheredEntriesAreStoredChanged) {
    // the stored bytes of an enciphered entry are not the plain ones, and the reader undoes them
    const Bytes plain(4096, 0);
    std::string pack = WritePack("c.pack", {{"zeros.bin", plain, true}});
    Bytes stored = iofix::ReadFile(pack);
    // The pack has a single entry, whose 4096 data bytes are the last ones in the file.
    Bytes data(stored.end() - 4096, stored.end());
    EXPECT_NE(data, plain);
    ASSERT_TRUE(AddToCASKContainer(pack.c_str(), 0));
    FileInfo info;
    ASSERT_TRUE(LoadFile("zeros.bin", &info));
    // The value 2 is what a plain loose file gets, so any other value here shows that the cipher
    // is in use.
    EXPECT_NE(info.eNybbleSwap, 2);
    // Filled with ones, so that the zeros compared below can only come from the read.
    Bytes got(4096, 1);
    FileRead(got.data(), 4096);
    EXPECT_EQ(got, plain);
}

TEST_F(IoReader, EndOfFileExactlyAtTheEntrySize) {
    const int32_t B = FILE_BUFFER_SIZE;
    // Sizes around nothing and around one full buffer. At size 0 the loop below never runs and the
    // end must be reported straight after opening.
    for (int32_t size : {0, 1, B - 1, B, B + 1}) {
        iofix::ResetReader();
        // Odd sizes are enciphered and even ones plain, which covers both forms without a second
        // loop.
        std::string pack = WritePack("e.pack", {{"e.bin", iofix::Pattern(size_t(size), 1), size % 2 == 1},
                                                {"after.bin", Bytes(20, 0x5A)}});
        ASSERT_TRUE(AddToCASKContainer(pack.c_str(), 0));
        FileInfo info;
        ASSERT_TRUE(LoadFile("e.bin", &info));
        int32_t done = 0;
        while (done < size) {
            // Checked before each byte, the last one included, so an end reported while a byte is
            // still left is caught.
            EXPECT_FALSE(ReachedEndOfFile()) << size << " at " << done;
            uint8_t byte;
            FileRead(&byte, 1);
            ++done;
        }
        EXPECT_TRUE(ReachedEndOfFile()) << size;
        EXPECT_EQ(FileEOFCallback(nullptr), 1) << size;
        // past the end of an entry come the bytes that follow it in the pack
        if (size % 2 == 0) {
            // Done for the plain entries only: after an enciphered one the following bytes would
            // pass through the cipher and not come out as 0x5A.
            uint8_t next[4];
            FileRead(next, 4);
            EXPECT_EQ(next[0], 0x5A) << size;
            EXPECT_EQ(next[3], 0x5A) << size;
        }
    }
}

TEST_F(IoReader, ReadingPastThePhysicalEndGivesZerosInsideTheBuffer) {
    struct Case {
        const char *name;
        int32_t before; // bytes read first
        int32_t count;  // then one read of this many
    };
    const Case cases[] = {
        {"from-the-start", 0, 40000},
        {"from-the-last-byte", 99, 20000},
        {"from-the-end", 100, 10},
        {"many-blocks-past", 100, 5 * FILE_BUFFER_SIZE},
    };
    for (bool packed : {false, true}) {
        iofix::ResetReader();
        Bytes plain = iofix::Pattern(100, 9);
        iofix::ChangeDir cd(dir.root());
        if (packed) {
            std::string pack = WritePack("p.pack", {{"tail.bin", plain, true}});
            ASSERT_TRUE(AddToCASKContainer(pack.c_str(), 0));
        } else {
            dir.Write("tail.bin", plain);
        }
        for (const Case &c : cases) {
            std::string label = std::string(c.name) + (packed ? " pack" : " loose");
            FileInfo info;
            ASSERT_TRUE(LoadFile("TAIL.bin", &info)) << label;
            Bytes first(size_t(c.before));
            FileRead(first.data(), c.before);
            Bytes got(size_t(c.count), 0xCC);
            FileRead(got.data(), c.count);
            int32_t real = std::max(0, std::min(c.count, 100 - c.before));
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + real, plain.begin() + c.before)) << label;
            EXPECT_TRUE(std::all_of(got.begin() + real, got.end(), [](uint8_t b) { return b == 0; }))
                << label;
            EXPECT_EQ(GetFilePosition(), 100) << label;
            EXPECT_TRUE(ReachedEndOfFile()) << label;
            FileSkip(3 * FILE_BUFFER_SIZE);
            EXPECT_EQ(GetFilePosition(), 100) << label;
            ExpectBufferInvariants(label);
        }
    }
}

TEST_F(IoReader, DamagedEntriesStayInsideTheirFile) {
    // records whose offset or size point past the end of the file
    Bytes data = iofix::Pattern(50, 4);
    // The last two fields replace the offset and size stored in the record, and nullopt keeps the
    // true value. The data itself is intact.
    std::vector<iofix::PackEntry> entries = {
        {"far.bin", data, false, 0xFFFFFFF0u, std::nullopt},
        {"long.bin", data, false, std::nullopt, 0x7FFFFFFFu},
        {"longciph.bin", data, true, std::nullopt, 0xFFFFFFFFu},
        {"beyond.bin", data, false, 5000u, 10u},
    };
    std::string pack = WritePack("d.pack", entries);
    int32_t length = int32_t(iofix::ReadFile(pack).size());
    ASSERT_TRUE(AddToCASKContainer(pack.c_str(), 0));
    for (const auto &e : entries) {
        FileInfo info;
        // Such a record still opens; what is required is that the range it yields lies inside the
        // pack.
        ASSERT_TRUE(LoadFile(e.path.c_str(), &info)) << e.path;
        // Added in 64 bits, so that a huge offset and size cannot wrap to a small sum and pass.
        EXPECT_LE(int64_t(info.virtualFileOffset) + info.fileSize, length) << e.path;
        // a loop that reads until the end finishes, and never leaves the buffer
        int32_t reads = 0;
        while (!ReachedEndOfFile() && reads < 1000000) {
            uint8_t chunk[777];
            FileRead(chunk, int32_t(sizeof(chunk)));
            ++reads;
        }
        EXPECT_TRUE(ReachedEndOfFile()) << e.path;
        // Only 15 below the largest int32_t, so adding a buffer length to it would overflow. The
        // reader must simply be at the end.
        SetFilePosition(0x7FFFFFF0);
        EXPECT_TRUE(ReachedEndOfFile()) << e.path;
        // For a negative position only the buffer bounds are checked, not which byte comes back.
        SetFilePosition(-5);
        uint8_t byte;
        FileRead(&byte, 1);
        ExpectBufferInvariants(e.path);
    }

    // a damaged state record reopens inside the file and the buffer, or not at all
    FileInfo info;
    ASSERT_TRUE(LoadFile("long.bin", &info));
    GetFileInfo(&info);
    const FileInfo good = info;
    // Each copy has one kind of damage: a buffer position past the buffer, negative positions, the
    // largest possible ones, and a pack number that was never registered.
    FileInfo broken[4] = {good, good, good, good};
    broken[0].bufferPosition = 99999;
    broken[1].readPos = -5;
    broken[1].virtualFileOffset = -1000;
    broken[2].readPos = 0x7FFFFFFF;
    broken[2].fileSize = 0x7FFFFFFF;
    broken[3].packID = 9;
    // The order matters: the record with the unknown pack comes last, so that the handle check
    // after the loop sees its result.
    for (FileInfo &record : broken) {
        SetFileInfo(&record);
        uint8_t chunk[100];
        FileRead(chunk, int32_t(sizeof(chunk)));
        FileSkip(20000);
        ExpectBufferInvariants("damaged record");
    }
    EXPECT_EQ(cFileHandle, nullptr); // the pack of record 3 does not exist
}

TEST_F(IoReader, LooseFilesOpenByLowerCasePath) {
    iofix::ChangeDir cd(dir.root());
    Bytes plain = iofix::Pattern(3 * FILE_BUFFER_SIZE, 5);
    dir.Write("data/game/loose.bin", plain);
    dir.Write("data/game/inner.bin", iofix::Pattern(10, 6));
    dir.Write("Data/Game/Upper.bin", Bytes{1});

    FileInfo info;
    EXPECT_FALSE(LoadFile("Data/Game/Upper.bin", &info));                    // opened as data/game/upper.bin
    EXPECT_FALSE(LoadFile(std::string(FILE_NAME_SIZE, 'a').c_str(), &info)); // does not fit fileName
    ASSERT_TRUE(LoadFile("Data/Game/Loose.bin", &info));
    EXPECT_STREQ(info.fileName, "data/game/loose.bin");
    EXPECT_EQ(info.fileSize, int32_t(plain.size()));
    EXPECT_EQ(info.eNybbleSwap, 2);

    Bytes got(FILE_BUFFER_SIZE + 10);
    FileRead(got.data(), int32_t(got.size()));
    GetFileInfo(&info);
    CloseFile();
    ASSERT_TRUE(LoadFile("data/game/inner.bin", nullptr));
    CloseFile();
    SetFileInfo(&info);
    EXPECT_EQ(GetFilePosition(), FILE_BUFFER_SIZE + 10);
    uint8_t next[5];
    FileRead(next, 5);
    EXPECT_TRUE(std::equal(next, next + 5, plain.begin() + FILE_BUFFER_SIZE + 10));

    // image-library callbacks over the same reader
    SetFilePosition(0);
    char head[4];
    EXPECT_EQ(FileReadCallback(nullptr, head, 4), 4);
    EXPECT_EQ(uint8_t(head[3]), plain[3]);
    FileSkipCallback(nullptr, int(plain.size()) - 5);
    EXPECT_EQ(FileEOFCallback(nullptr), 0);
    EXPECT_EQ(FileReadCallback(nullptr, head, 1), 1);
    EXPECT_EQ(FileEOFCallback(nullptr), 1);

    // a reader with no file open serves nothing and reports the end
    CloseFile();
    EXPECT_TRUE(ReachedEndOfFile());
    memset(head, 7, sizeof(head));
    FileRead(head, 4);
    EXPECT_EQ(head[0], 0);
}

// Entries of packs already written are named by MD5 of the lower-case path: only 'A'-'Z' fold, and
// the digest is fed in pieces, so paths longer than one piece must give the same words.
TEST(CaskFormat, PathDigestIsMd5OfTheLowerCasePath) {
    const std::string longPath = "Data/Stages/" + std::string(70, 'Q') + "/Act1.bin";
    const std::string cases[] = {
        "Data/Game/GameConfig.bin",
        "",
        std::string(63, 'A') + "b", // exactly one piece
        std::string(64, 'Z') + "y", // one byte into the second
        longPath,
        "Data/\xc4\xd6-[]@^.bin", // bytes outside 'A'-'Z' keep their value
    };
    for (const std::string &path : cases) {
        std::string lower = path;
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        int32_t expected[4];
        GenerateMD5FromString(reinterpret_cast<const uint8_t *>(lower.data()), int32_t(lower.size()),
                              &expected[0], &expected[1], &expected[2], &expected[3]);
        uint32_t digest[4];
        CaskPathDigest(path.data(), path.size(), digest);
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(digest[w], uint32_t(expected[w])) << "'" << path << "' word " << w;
    }
}

// Packs already written must stay readable: the stored bytes of a known entry never change.
TEST_F(IoReader, CipherKnownAnswer) {
    uint8_t keyA[16], keyB[16];
    CaskDeriveKeys(100, keyA, keyB);
    CaskCipherState s = CaskInitialState(100);
    std::string stored;
    for (int i = 0; i < 40; ++i) {
        char hex[3];
        snprintf(hex, sizeof(hex), "%02x",
                 CaskEncipherByte(uint8_t(i), keyA, keyB, s.posA, s.posB, s.stringNo, s.swap));
        stored += hex;
        CaskCipherAdvance(s);
    }
    EXPECT_EQ(stored, "9b5b3bf55c547c91612ed3a8a7902d6b8b4b2be54c446c81602fd2a9a6912c6abb7b1bd57c745cb1");
}

} // namespace
