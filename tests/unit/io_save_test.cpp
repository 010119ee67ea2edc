// Save data: reading whole and short files, the little-endian layout, writes that replace the file
// only when all of it reached the disk, stale temporary files and the log line of a failed save.
#include "engine/io/io.h"
#include "engine/io/log.h"
#include "tests/support/io_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

using iofix::Bytes;

std::vector<std::string> logLines;
void CaptureLogLine(const char *line) {
    logLines.push_back(line);
}

// Collects the engine's log lines while it lives.
struct LogCapture {
    LogCapture() {
        logLines.clear();
        SetEngineLogSink(CaptureLogLine);
    }
    ~LogCapture() { SetEngineLogSink(nullptr); }
};

class IoSave : public ::testing::Test {
  protected:
    void SetUp() override {
        // The save functions take their path from this global, so it has to point into the test's
        // folder before either of them is called.
        StrCopy(saveFileName, dir.Path("save.bin").c_str());
        memset(saveRAM, 0, sizeof(saveRAM));
    }
    // Keeps a later test from reaching this test's path by accident.
    void TearDown() override { saveFileName[0] = 0; }

    void FillPattern(int32_t seed) {
        for (int32_t w = 0; w < SAVERAM_WORD_COUNT; ++w)
            saveRAM[w] = int32_t(0x9E3779B9u * uint32_t(w + seed));
    }

    // Looks at the names directly inside the folder and accepts only save.bin. It does not require
    // save.bin to exist, and a folder of that name passes too.
    bool NoTemporaryLeft() const {
        for (const auto &entry : std::filesystem::directory_iterator(dir.root()))
            if (entry.path().filename() != "save.bin") return false;
        return true;
    }

    iofix::TempDir dir;
};

TEST_F(IoSave, ReadFillsTheWordsTheFileHas) {
    Bytes full(SAVERAM_WORD_COUNT * 4);
    for (size_t i = 0; i < full.size(); ++i) full[i] = uint8_t(i * 7 + 1);
    struct Case {
        const char *name;
        bool exists;
        size_t bytes;        // taken from the front of `full`, or more than it holds
        int32_t wordsFilled; // words read; the others keep the sentinel
    };
    const Case cases[] = {
        {"first-run-no-file", false, 0, 0},
        {"empty-file", true, 0, 0},
        {"100-bytes-fill-words-0-to-24", true, 100, 25},
        {"a-partial-last-word-is-not-taken", true, 102, 25},
        {"whole-file", true, full.size(), SAVERAM_WORD_COUNT},
        {"longer-file-reads-8192-words", true, full.size() + 999, SAVERAM_WORD_COUNT},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(saveFileName);
        if (c.exists) {
            Bytes file(full.begin(), full.begin() + std::min(c.bytes, full.size()));
            file.resize(c.bytes, 0xAB);
            dir.Write("save.bin", file);
        }
        for (int32_t &word : saveRAM) word = 0x5EED;
        EXPECT_EQ(ReadSaveRAMData(), c.exists) << c.name;
        for (int32_t w = 0; w < SAVERAM_WORD_COUNT; ++w) {
            int32_t expected = 0x5EED;
            if (w < c.wordsFilled)
                expected = int32_t(uint32_t(full[w * 4]) | uint32_t(full[w * 4 + 1]) << 8 |
                                   uint32_t(full[w * 4 + 2]) << 16 | uint32_t(full[w * 4 + 3]) << 24);
            if (saveRAM[w] != expected) {
                ADD_FAILURE() << c.name << ": word " << w << " is " << saveRAM[w] << ", expected "
                              << expected;
                break;
            }
        }
    }
}

TEST_F(IoSave, WriteStoresEveryWordLittleEndianAndReadsBack) {
    FillPattern(1);
    saveRAM[32] = 1;
    saveRAM[41] = -56;
    ASSERT_TRUE(WriteSaveRAMData());
    Bytes file = iofix::ReadFile(saveFileName);
    ASSERT_EQ(file.size(), size_t(SAVERAM_WORD_COUNT * 4));
    EXPECT_EQ((Bytes{file[41 * 4], file[41 * 4 + 1], file[41 * 4 + 2], file[41 * 4 + 3]}),
              (Bytes{0xC8, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(NoTemporaryLeft());

    int32_t written[SAVERAM_WORD_COUNT];
    memcpy(written, saveRAM, sizeof(saveRAM));
    memset(saveRAM, 0, sizeof(saveRAM));
    ASSERT_TRUE(ReadSaveRAMData());
    EXPECT_EQ(memcmp(written, saveRAM, sizeof(saveRAM)), 0);

    // a second write replaces the first completely
    FillPattern(2);
    ASSERT_TRUE(WriteSaveRAMData());
    memcpy(written, saveRAM, sizeof(saveRAM));
    memset(saveRAM, 0, sizeof(saveRAM));
    ASSERT_TRUE(ReadSaveRAMData());
    EXPECT_EQ(memcmp(written, saveRAM, sizeof(saveRAM)), 0);
}

// One line per failed save, naming the save file and the system's reason; success and a missing
// file name say nothing.
void ExpectOneSaveFailureLine(const std::string &path, const char *reason, const std::string &where) {
    ASSERT_EQ(logLines.size(), 1u) << where;
    EXPECT_NE(logLines[0].find(path), std::string::npos) << where << ": " << logLines[0];
    EXPECT_NE(logLines[0].find(reason), std::string::npos) << where << ": " << logLines[0];
    logLines.clear();
}

TEST_F(IoSave, FailedWritesKeepTheOldFileAndAreLogged) {
    LogCapture log;
    FillPattern(3);
    ASSERT_TRUE(WriteSaveRAMData());
    EXPECT_TRUE(logLines.empty());
    const Bytes old = iofix::ReadFile(saveFileName);

    // the disk fills after 12000 bytes: the write fails half way through the file
    {
        FillPattern(4);
        void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 12000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        bool ok = WriteSaveRAMData();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_FALSE(ok);
        EXPECT_EQ(iofix::ReadFile(saveFileName), old);
        EXPECT_TRUE(NoTemporaryLeft());
        ExpectOneSaveFailureLine(saveFileName, strerror(EFBIG), "disk full");
    }

    // the target cannot be replaced: it is a folder
    {
        std::filesystem::remove(saveFileName);
        std::filesystem::create_directories(std::string(saveFileName) + "/inside");
        EXPECT_FALSE(WriteSaveRAMData());
        EXPECT_TRUE(std::filesystem::is_directory(saveFileName));
        EXPECT_TRUE(NoTemporaryLeft());
        ExpectOneSaveFailureLine(saveFileName, strerror(EISDIR), "folder in the way");
    }

    // no folder to write into, and no file name at all
    StrCopy(saveFileName, dir.Path("missing/save.bin").c_str());
    EXPECT_FALSE(WriteSaveRAMData());
    ExpectOneSaveFailureLine(saveFileName, strerror(ENOENT), "no folder");
    saveFileName[0] = 0;
    EXPECT_FALSE(WriteSaveRAMData());
    EXPECT_FALSE(ReadSaveRAMData());
    EXPECT_TRUE(logLines.empty()) << "no file name: nothing to name";
}

// A save cut short between its write and its rename leaves "<save>.tmp"; the next save must not
// write through it (a link would carry the words into another file) and must leave nothing behind.
TEST_F(IoSave, StaleTemporaryFileIsReplacedAndNothingIsLeft) {
    iofix::TempDir elsewhere;
    const Bytes victim = iofix::Pattern(100, 9);
    struct Case {
        const char *name;
        void (*make)(const std::string &temp, const std::string &victimPath);
    };
    const Case cases[] = {
        {"interrupted-save-left-a-longer-file",
         [](const std::string &temp, const std::string &) {
             std::FILE *f = std::fopen(temp.c_str(), "wb");
             for (int i = 0; i < 40000; ++i) std::fputc(0x5A, f);
             std::fclose(f);
         }},
        {"read-only-file",
         [](const std::string &temp, const std::string &) {
             std::FILE *f = std::fopen(temp.c_str(), "wb");
             std::fclose(f);
             chmod(temp.c_str(), 0444);
         }},
        {"link-to-another-file",
         [](const std::string &temp, const std::string &victimPath) {
             std::filesystem::create_symlink(victimPath, temp);
         }},
    };
    for (const Case &c : cases) {
        LogCapture log;
        const std::string victimPath = elsewhere.Write("victim.bin", victim);
        const std::string temp = std::string(saveFileName) + ".tmp";
        c.make(temp, victimPath);
        FillPattern(5);
        EXPECT_TRUE(WriteSaveRAMData()) << c.name;
        EXPECT_TRUE(NoTemporaryLeft()) << c.name;
        EXPECT_TRUE(logLines.empty()) << c.name;
        EXPECT_FALSE(std::filesystem::is_symlink(saveFileName)) << c.name;
        EXPECT_EQ(iofix::ReadFile(saveFileName).size(), size_t(SAVERAM_WORD_COUNT * 4)) << c.name;
        EXPECT_EQ(iofix::ReadFile(victimPath), victim) << c.name << ": the other file was written";

        int32_t written[SAVERAM_WORD_COUNT];
        memcpy(written, saveRAM, sizeof(saveRAM));
        memset(saveRAM, 0, sizeof(saveRAM));
        ASSERT_TRUE(ReadSaveRAMData()) << c.name;
        EXPECT_EQ(memcmp(written, saveRAM, sizeof(saveRAM)), 0) << c.name;
    }
}

} // namespace
