// Saves survive what ends a phone game without warning: a child process saves again and again and is
// killed with SIGKILL at moments chosen at random, 200 times, and after every kill the save file is
// the whole of the last save or the whole of the one being written, never a mix and never short; and
// a disk that fills up makes the save fail and keeps the old file.
#include "engine/io/io.h"
#include "tests/support/io_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32_t SAVE_BYTES = SAVERAM_WORD_COUNT * 4;

// Save number `generation`: word 0 is the number, and every other word depends on it and on where it
// stands, so a file stitched from two saves, or cut short, cannot pass for one.
int32_t Word(uint32_t generation, int32_t index) {
    if (index == 0) return int32_t(generation);
    return int32_t((generation + 1) * 0x9E3779B1u ^ uint32_t(index) * 0x85EBCA77u);
}

void FillSave(uint32_t generation) {
    for (int32_t w = 0; w < SAVERAM_WORD_COUNT; ++w) saveRAM[w] = Word(generation, w);
}

// The save number the file holds whole, or -1 for anything else (missing, short, long, mixed).
int64_t SaveInFile(const std::string &path) {
    iofix::Bytes bytes = iofix::ReadFile(path);
    if (bytes.size() != size_t(SAVE_BYTES)) return -1;
    auto word = [&](int32_t w) {
        const uint8_t *b = &bytes[size_t(w) * 4];
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    };
    const uint32_t generation = uint32_t(word(0));
    for (int32_t w = 1; w < SAVERAM_WORD_COUNT; ++w)
        if (word(w) != Word(generation, w)) return -1;
    return generation;
}

// Makes the calling process root of a user namespace of its own, so it may mount there.
bool EnterUserNamespace() {
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto put = [](const char *file, const std::string &text) {
        FILE *f = std::fopen(file, "w");
        if (!f) return false;
        bool ok = std::fputs(text.c_str(), f) >= 0;
        return std::fclose(f) == 0 && ok;
    };
    put("/proc/self/setgroups", "deny");
    return put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// The child: saves numbers first, first + 1, ... for ever, telling the parent after each save that
// reached the disk. It never returns; the parent kills it.
[[noreturn]] void SaveForever(uint32_t first, int reportFd) {
    for (uint32_t generation = first;; ++generation) {
        FillSave(generation);
        if (!WriteSaveRAMData()) _exit(3);
        if (write(reportFd, &generation, sizeof(generation)) != sizeof(generation)) _exit(4);
    }
}

TEST(ReliabilitySave, KilledWhileSavingTwoHundredTimesTheFileIsAlwaysOneWholeSave) {
    iofix::TempDir dir;
    const std::string path = dir.Path("SaveData.bin");
    StrCopy(saveFileName, path.c_str());
    FillSave(0);
    ASSERT_TRUE(WriteSaveRAMData());

    std::mt19937 random(1405);
    uint32_t onDisk = 0; // the save the file held before this round
    int inFlight = 0;    // rounds in which the kill caught a save the child had not reported
    for (int round = 0; round < 200; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            SaveForever(onDisk + 1, pipeFds[1]);
        }
        close(pipeFds[1]);

        // wait for a few finished saves (or none), then a little longer, then kill
        uint32_t reported = onDisk;
        const int saves = int(random() % 3);
        for (int s = 0; s < saves; ++s)
            ASSERT_EQ(read(pipeFds[0], &reported, sizeof(reported)), ssize_t(sizeof(reported)))
                << "round " << round;
        usleep(useconds_t(random() % 3000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << round << ": the child stopped by itself (status " << status << ")";
        // saves finished after the last one we read
        uint32_t more;
        while (read(pipeFds[0], &more, sizeof(more)) == ssize_t(sizeof(more))) reported = more;
        close(pipeFds[0]);

        // the last reported save, or the one after it if its rename happened before the kill
        int64_t found = SaveInFile(path);
        ASSERT_TRUE(found == int64_t(reported) || found == int64_t(reported) + 1)
            << "round " << round << ": the file holds "
            << (found < 0 ? "no whole save" : std::to_string(found)) << " after save " << reported
            << " was reported";
        inFlight += found == int64_t(reported) + 1;
        onDisk = uint32_t(found);
    }
    // the engine's own reader takes the last file whole
    std::memset(saveRAM, 0, sizeof(saveRAM));
    ASSERT_TRUE(ReadSaveRAMData());
    EXPECT_EQ(saveRAM[SAVERAM_WORD_COUNT - 1], Word(onDisk, SAVERAM_WORD_COUNT - 1));
    RecordProperty("kills_during_an_unreported_save", inFlight);
    saveFileName[0] = 0;
}

// A real full disk: a 48 KiB memory file system holds the first save but not a second one beside it.
// Runs in a child with a mount namespace of its own; skipped where mounting is not allowed.
TEST(ReliabilitySave, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
    iofix::TempDir dir;
    const std::string mountPoint = dir.Path("disk");
    std::filesystem::create_directories(mountPoint);
    enum {
        PASSED = 0,
        CANNOT_MOUNT = 10,
        FIRST_SAVE_FAILED,
        SECOND_SAVE_SUCCEEDED,
        OLD_FILE_CHANGED,
        LEFT_BEHIND
    };

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // a private mount namespace (a user namespace first, where we are not privileged)
        if (unshare(CLONE_NEWNS) != 0 && !EnterUserNamespace()) _exit(CANNOT_MOUNT);
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=48k") != 0) _exit(CANNOT_MOUNT);
        const std::string path = mountPoint + "/SaveData.bin";
        StrCopy(saveFileName, path.c_str());
        FillSave(1);
        if (!WriteSaveRAMData()) _exit(FIRST_SAVE_FAILED);
        FillSave(2);
        if (WriteSaveRAMData()) _exit(SECOND_SAVE_SUCCEEDED);
        if (SaveInFile(path) != 1) _exit(OLD_FILE_CHANGED);
        for (const auto &entry : std::filesystem::directory_iterator(mountPoint))
            if (entry.path() != path) _exit(LEFT_BEHIND);
        _exit(PASSED);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    if (WEXITSTATUS(status) == CANNOT_MOUNT)
        GTEST_SKIP() << "no permission to mount a small file system here";
    EXPECT_NE(WEXITSTATUS(status), FIRST_SAVE_FAILED) << "the first save fits the disk";
    EXPECT_NE(WEXITSTATUS(status), SECOND_SAVE_SUCCEEDED) << "the disk holds one save and a half";
    EXPECT_NE(WEXITSTATUS(status), OLD_FILE_CHANGED) << "the failed save touched the old file";
    EXPECT_NE(WEXITSTATUS(status), LEFT_BEHIND) << "the failed save left its temporary file";
    EXPECT_EQ(WEXITSTATUS(status), PASSED);
}

} // namespace
