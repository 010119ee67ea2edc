// The pack registry and the one buffered file reader: lookup by path digest, block refills, the
// cipher of enciphered entries, seeking, nested loads and the image-library callbacks.
#include "engine/io/cask_format.h"
#include "engine/io/io.h"

#include <string.h>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit: build with _FILE_OFFSET_BITS=64");

// Pack registry; lives for the whole run (emptied only by CloseCASKContainers).
CaskContainer caskContainer;
uint8_t useCASKContainer = 0;
uint8_t useByteCode = 0;

// Reader state of the one open file.
FILE *cFileHandle = nullptr;
int32_t fileSize = 0;
int32_t vFileSize = 0;
int32_t virtualFileOffset = 0;
int32_t readPos = 0;
int32_t readSize = 0;
int32_t bufferPosition = 0;
uint8_t fileBuffer[FILE_BUFFER_SIZE];
uint8_t useEncryption = 0;
uint8_t encryptionStringA[16];
uint8_t encryptionStringB[16];
uint8_t eStringPosA = 0;
uint8_t eStringPosB = 0;
uint8_t eStringNo = 0;
uint8_t eNybbleSwap = 0;

// 1 while the open file is a pack entry (ReachedEndOfFile then tests against vFileSize).
static uint8_t readingPackEntry = 0;

// Length of an open file, or -1 when it cannot be told or does not fit fileSize. Measured with
// 64-bit offsets (ftello; the build sets _FILE_OFFSET_BITS=64), so a file past 2 GiB is refused for
// its size on 32-bit targets exactly as on 64-bit ones, rather than mis-measured.
static int64_t FileLength(FILE *file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    int64_t length = ftello(file);
    if (length < 0 || length > CASK_MAX_FILE_SIZE) return -1;
    return length;
}

static FILE *OpenForReading(const char *path) {
    FILE *file = fopen(path, "rb");
    // the reader keeps its own block buffer; a second one in stdio would only copy twice
    if (file) setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

static int32_t Clamp(int64_t value, int64_t low, int64_t high) {
    return int32_t(value < low ? low : (value > high ? high : value));
}

// ---- registry ----

// The pack registered under this path, or -1.
static int32_t RegisteredPack(const char *path) {
    for (int32_t p = 0; p < caskContainer.packCount; ++p)
        if (strcmp(caskContainer.packPaths[p], path) == 0) return p;
    return -1;
}

// Records of the packs registered after the one being read again, kept aside while its table is read.
static CaskEntry laterPackEntries[CASK_ENTRY_COUNT];

// Takes pack p's records out of the registry and moves the later packs' records aside (they follow p's,
// as packs are read in order); returns how many were moved aside.
static int32_t DetachPackRecords(int32_t p) {
    int32_t first = 0;
    while (first < caskContainer.entryCount && caskContainer.entries[first].packID < p) ++first;
    int32_t end = first;
    while (end < caskContainer.entryCount && caskContainer.entries[end].packID == p) ++end;
    int32_t later = caskContainer.entryCount - end;
    memcpy(laterPackEntries, &caskContainer.entries[end], sizeof(CaskEntry) * size_t(later));
    caskContainer.entryCount = first;
    return later;
}

bool AddToCASKContainer(const char *path, uint8_t startOffset) {
    if (!path || StringLength(path) >= CASK_PATH_SIZE) return false;
    // A path registered before is the same pack rebuilt: its table is read anew in its old place, since
    // the old records would point into a file that is no longer there.
    int32_t again = RegisteredPack(path);
    if (again < 0 && caskContainer.packCount >= CASK_PACK_COUNT) return false;
    FILE *file = OpenForReading(path);
    if (!file) return false;

    // The header and the whole entry table must be in the file: a pack cut short inside them is refused.
    int64_t length = FileLength(file);
    uint8_t header[CASK_HEADER_SIZE];
    if (length < int64_t(startOffset) + CASK_HEADER_SIZE || fseek(file, startOffset, SEEK_SET) != 0 ||
        fread(header, 1, CASK_HEADER_SIZE, file) != CASK_HEADER_SIZE || !CaskHasMagic(header)) {
        fclose(file);
        return false;
    }
    int32_t count = int32_t(CaskEntryCount(header));
    if (int64_t(startOffset) + CASK_HEADER_SIZE + int64_t(count) * CASK_RECORD_SIZE > length) {
        fclose(file);
        return false;
    }

    useByteCode = 1;
    uint8_t packID = again >= 0 ? uint8_t(again) : caskContainer.packCount;
    int32_t later = again >= 0 ? DetachPackRecords(again) : 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t record[CASK_RECORD_SIZE];
        if (fread(record, 1, CASK_RECORD_SIZE, file) != CASK_RECORD_SIZE) break;
        if (caskContainer.entryCount >= CASK_ENTRY_COUNT) continue; // the registry is full: cut here
        CaskEntry &entry = caskContainer.entries[caskContainer.entryCount++];
        const CaskRecord stored = CaskReadRecord(record);
        for (int32_t w = 0; w < 4; ++w) entry.digest[w] = stored.digest[w];
        // Data is kept inside the file: an offset or size past its end is cut to the end.
        int64_t offset = int64_t(stored.offset) + startOffset;
        entry.offset = Clamp(offset, 0, length);
        entry.size = Clamp(stored.size, 0, length - entry.offset);
        entry.encrypted = stored.enciphered ? 1 : 0;
        entry.packID = packID;
    }
    for (int32_t i = 0; i < later && caskContainer.entryCount < CASK_ENTRY_COUNT; ++i)
        caskContainer.entries[caskContainer.entryCount++] = laterPackEntries[i];

    StrCopy(caskContainer.packPaths[packID], path);
    if (again < 0) caskContainer.packCount++;
    useCASKContainer = 1;
    fclose(file);
    return true;
}

void CloseCASKContainers() {
    for (int32_t p = 0; p < CASK_PACK_COUNT; ++p) caskContainer.packPaths[p][0] = 0;
    caskContainer.entryCount = 0;
    caskContainer.packCount = 0;
    useCASKContainer = 0;
}

// ---- buffer and cipher ----

// Reads the next block at readPos; never more than the buffer holds or than the file has.
static void FillFileBuffer() {
    int32_t count = 0;
    if (cFileHandle && readPos >= 0 && readPos < fileSize) {
        int32_t want = fileSize - readPos < FILE_BUFFER_SIZE ? fileSize - readPos : int32_t(FILE_BUFFER_SIZE);
        if (fseek(cFileHandle, readPos, SEEK_SET) == 0)
            count = int32_t(fread(fileBuffer, 1, size_t(want), cFileHandle));
        // A file that turned out shorter than measured ends where its bytes end.
        if (count < want) {
            fileSize = readPos + count;
            if (vFileSize > fileSize - virtualFileOffset) vFileSize = fileSize - virtualFileOffset;
        }
    }
    readSize = count;
    readPos += count;
    bufferPosition = 0;
}

static void StartCipher(int32_t size) {
    CaskDeriveKeys(uint32_t(size), encryptionStringA, encryptionStringB);
    CaskCipherState state = CaskInitialState(uint32_t(size));
    eStringPosA = state.posA;
    eStringPosB = state.posB;
    eStringNo = state.stringNo;
    eNybbleSwap = state.swap;
}

static uint8_t DecipherNextByte(uint8_t stored) {
    uint8_t plain = CaskDecipherByte(stored, encryptionStringA, encryptionStringB, eStringPosA, eStringPosB,
                                     eStringNo, eNybbleSwap);
    CaskCipherAdvance(eStringPosA, eStringPosB, eStringNo, eNybbleSwap);
    return plain;
}

// Serves count bytes into dest (or steps over them when dest is null). Bytes beyond the physical end
// of the file are zeros and leave the position where the file ends.
static void ServeBytes(uint8_t *dest, int32_t count) {
    while (count > 0) {
        if (bufferPosition >= readSize) {
            FillFileBuffer();
            if (readSize == 0) {
                if (dest) memset(dest, 0, size_t(count));
                return;
            }
        }
        int32_t run = readSize - bufferPosition < count ? readSize - bufferPosition : count;
        if (useEncryption) {
            for (int32_t i = 0; i < run; ++i) {
                uint8_t plain = DecipherNextByte(fileBuffer[bufferPosition + i]);
                if (dest) dest[i] = plain;
            }
        } else if (dest) {
            memcpy(dest, fileBuffer + bufferPosition, size_t(run));
        }
        bufferPosition += run;
        count -= run;
        if (dest) dest += run;
    }
}

// ---- opening ----

void CloseFile() {
    if (cFileHandle) fclose(cFileHandle);
    cFileHandle = nullptr;
}

static const CaskEntry *FindCaskEntry(const char *path) {
    uint32_t digest[4];
    CaskPathDigest(path, size_t(StringLength(path)), digest);
    for (int32_t i = 0; i < caskContainer.entryCount; ++i) {
        const CaskEntry &entry = caskContainer.entries[i];
        if (CaskDigestsEqual(entry.digest, digest)) return &entry;
    }
    return nullptr;
}

bool LoadFile(const char *path, FileInfo *info) {
    FileInfo scratch;
    if (!info) info = &scratch;
    CloseFile();
    memset(info, 0, sizeof(*info));
    info->eNybbleSwap = 2;
    if (!path || StringLength(path) >= FILE_NAME_SIZE) return false;
    StringLowerCase(info->fileName, path);

    if (useCASKContainer) {
        const CaskEntry *entry = FindCaskEntry(info->fileName);
        if (!entry || entry->packID >= caskContainer.packCount) return false;
        cFileHandle = OpenForReading(caskContainer.packPaths[entry->packID]);
        if (!cFileHandle) return false;
        int64_t length = FileLength(cFileHandle);
        if (length < 0) {
            CloseFile();
            return false;
        }
        fileSize = int32_t(length);
        // the pack may have changed on disk since it was registered: keep the entry inside it
        virtualFileOffset = Clamp(entry->offset, 0, fileSize);
        vFileSize = Clamp(entry->size, 0, fileSize - virtualFileOffset);
        info->fileSize = vFileSize;
        info->virtualFileOffset = virtualFileOffset;
        info->packID = entry->packID;
        readPos = virtualFileOffset;
        useEncryption = entry->encrypted;
        if (useEncryption) StartCipher(vFileSize);
        readingPackEntry = 1;
    } else {
        cFileHandle = OpenForReading(info->fileName);
        if (!cFileHandle) return false;
        int64_t length = FileLength(cFileHandle);
        if (length < 0) {
            CloseFile();
            return false;
        }
        fileSize = int32_t(length);
        vFileSize = fileSize;
        virtualFileOffset = 0;
        info->fileSize = fileSize;
        readPos = 0;
        useEncryption = 0;
        readingPackEntry = 0;
    }
    info->eNybbleSwap = useEncryption ? eNybbleSwap : 2;
    bufferPosition = 0;
    readSize = 0;
    return true;
}

// ---- reading ----

void FileRead(void *dest, int32_t count) {
    // loaders read single bytes most of the time: serve a buffered plain one directly
    if (count == 1 && bufferPosition < readSize && !useEncryption && cFileHandle && dest) {
        *static_cast<uint8_t *>(dest) = fileBuffer[bufferPosition++];
        return;
    }
    if (readPos > fileSize || count <= 0 || !dest) return;
    if (!cFileHandle) {
        memset(dest, 0, size_t(count));
        return;
    }
    ServeBytes(static_cast<uint8_t *>(dest), count);
}

void FileSkip(int32_t count) {
    if (readPos > fileSize || count <= 0 || !cFileHandle) return;
    ServeBytes(nullptr, count);
}

int32_t GetFilePosition() {
    return bufferPosition + readPos - readSize - virtualFileOffset;
}

void SetFilePosition(int32_t position) {
    if (!cFileHandle) return;
    // inside the physical file; a valid position is never moved
    readPos = Clamp(int64_t(position) + virtualFileOffset, 0, fileSize);
    if (useEncryption) {
        StartCipher(vFileSize);
        for (int32_t i = readPos - virtualFileOffset; i > 0; --i)
            CaskCipherAdvance(eStringPosA, eStringPosB, eStringNo, eNybbleSwap);
    }
    FillFileBuffer();
}

bool ReachedEndOfFile() {
    if (!cFileHandle) return true;
    return GetFilePosition() >= (readingPackEntry ? vFileSize : fileSize);
}

// ---- nested loads ----

void GetFileInfo(FileInfo *info) {
    if (!info) return;
    info->readPos = readPos - readSize;
    info->bufferPosition = bufferPosition;
    info->eStringPosA = eStringPosA;
    info->eStringPosB = eStringPosB;
    info->eStringNo = eStringNo;
    info->eNybbleSwap = useEncryption ? eNybbleSwap : 2;
}

void SetFileInfo(FileInfo *info) {
    CloseFile();
    if (!info) return;
    const char *path = info->fileName;
    if (useCASKContainer) {
        if (info->packID >= caskContainer.packCount) return;
        path = caskContainer.packPaths[info->packID];
    }
    // the record names a file of at most FILE_NAME_SIZE - 1 characters; never read past its array
    char name[FILE_NAME_SIZE];
    if (!useCASKContainer) {
        memcpy(name, info->fileName, FILE_NAME_SIZE);
        name[FILE_NAME_SIZE - 1] = 0;
        path = name;
    }
    cFileHandle = OpenForReading(path);
    if (!cFileHandle) return;
    int64_t length = FileLength(cFileHandle);
    if (length < 0) {
        CloseFile();
        return;
    }
    fileSize = int32_t(length);
    if (useCASKContainer) {
        virtualFileOffset = Clamp(info->virtualFileOffset, 0, fileSize);
        vFileSize = Clamp(info->fileSize, 0, fileSize - virtualFileOffset);
        readingPackEntry = 1;
    } else {
        virtualFileOffset = 0;
        fileSize = Clamp(info->fileSize, 0, fileSize);
        vFileSize = fileSize;
        readingPackEntry = 0;
    }
    readPos = Clamp(info->readPos, 0, fileSize);
    FillFileBuffer();
    bufferPosition = Clamp(info->bufferPosition, 0, readSize);
    if (info->eNybbleSwap == 2) {
        useEncryption = 0;
    } else {
        CaskDeriveKeys(uint32_t(vFileSize), encryptionStringA, encryptionStringB);
        useEncryption = 1;
        eNybbleSwap = info->eNybbleSwap;
    }
    eStringPosA = info->eStringPosA;
    eStringPosB = info->eStringPosB;
    eStringNo = info->eStringNo;
}

// ---- image-library callbacks ----

int FileReadCallback(void *user, char *buffer, int size) {
    if (size <= 0) return 0;
    FileRead(buffer, size);
    return size;
}

void FileSkipCallback(void *user, int count) {
    FileSkip(count);
}

int FileEOFCallback(void *user) {
    return ReachedEndOfFile() ? 1 : 0;
}
