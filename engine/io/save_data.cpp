// The save data: 8192 little-endian words read whole from and written whole to the host's save file.
#include "engine/io/io.h"
#include "engine/io/log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

// Save data; lives for the whole run.
int32_t saveRAM[SAVERAM_WORD_COUNT];
char saveFileName[SAVE_FILE_NAME_SIZE];

enum { SAVE_FILE_BYTES = SAVERAM_WORD_COUNT * 4 };

static uint8_t saveFileBytes[SAVE_FILE_BYTES];

bool ReadSaveRAMData() {
    FILE *file = fopen(saveFileName, "rb");
    if (!file) return false;
    size_t got = fread(saveFileBytes, 1, SAVE_FILE_BYTES, file);
    fclose(file);
    // a shorter file fills only its whole words
    for (size_t w = 0; w < got / 4; ++w) {
        const uint8_t *b = saveFileBytes + w * 4;
        saveRAM[w] =
            int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    return true;
}

// False with errno set when not every byte was written.
static bool WriteAll(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = ENOSPC; // a disk that takes nothing is full
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Makes a finished rename durable; a directory that cannot be synced still holds the new file.
static void SyncParentDirectory(const char *path) {
    char folder[SAVE_FILE_NAME_SIZE];
    StrCopy(folder, path);
    char *slash = strrchr(folder, '/');
    if (slash == folder)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    else
        StrCopy(folder, ".");
    int fd = open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A failed save is the one thing of the save data a player must hear of: the line names the file and
// the system's reason. The temporary file is gone by then.
static bool SaveFailed(int error) {
    EngineLog("could not write the save file %s: %s", saveFileName, strerror(error));
    return false;
}

// The whole file is written beside the old one and renamed over it only once it is on disk, so a
// crash or a full disk at any step leaves the previous saves as they were.
bool WriteSaveRAMData() {
    if (!saveFileName[0] || StringLength(saveFileName) >= SAVE_FILE_NAME_SIZE) return false;
    char tempName[SAVE_FILE_NAME_SIZE + 8];
    StrCopy(tempName, saveFileName);
    StrAdd(tempName, ".tmp");

    for (int32_t w = 0; w < SAVERAM_WORD_COUNT; ++w) {
        uint32_t word = uint32_t(saveRAM[w]);
        uint8_t *b = saveFileBytes + w * 4;
        b[0] = uint8_t(word);
        b[1] = uint8_t(word >> 8);
        b[2] = uint8_t(word >> 16);
        b[3] = uint8_t(word >> 24);
    }

    // A temporary file left by a save that was cut short goes first: the new one is always created
    // afresh, never written through whatever has that name (an old file, a link to another file).
    // What cannot be removed makes the exclusive create below fail, and that is reported.
    unlink(tempName);
    int fd = open(tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return SaveFailed(errno);
    int error = 0;
    if (!WriteAll(fd, saveFileBytes, SAVE_FILE_BYTES) || fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(tempName, saveFileName) != 0) error = errno;
    if (error != 0) {
        unlink(tempName);
        return SaveFailed(error);
    }
    SyncParentDirectory(saveFileName);
    return true;
}
