// Files and persistence: data packs and the one buffered file reader, the game configuration,
// the save data and the engine's own string helpers. Every file the engine reads goes through
// LoadFile/FileRead here; only one file is open at a time and nested loads save and restore it.
//
// Design. The reader serves bytes from fileBuffer only: a block is refilled with at most
// FILE_BUFFER_SIZE bytes and never from outside the underlying file, so whatever a pack's entry table
// says, no read leaves the buffer. Registration keeps every entry inside its file (offsets and sizes
// past the end are cut to it) and refuses a pack whose header or table is cut short. Bytes asked for
// beyond the physical end of a file come back as zeros and do not move the position. Reading past the
// end of a pack entry (but inside the pack) returns the bytes that follow it, as loaders expect. The
// pack format itself (layout, path digest, cipher) is cask_format.h; enciphered entries are deciphered
// per byte, and skips and seeks step the cipher exactly as reading would. The save file is replaced
// atomically (temporary file, sync, rename), so a failed write keeps the previous saves.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// ---- sizes ----
enum {
    CASK_ENTRY_COUNT = 4096,   // registry records over all packs
    CASK_PACK_COUNT = 4,       // packs that can be registered
    CASK_PATH_SIZE = 1024,     // characters of a pack path
    FILE_BUFFER_SIZE = 8192,   // bytes served per block read
    FILE_NAME_SIZE = 64,       // characters of FileInfo::fileName
    SAVERAM_WORD_COUNT = 8192, // 32-bit words of the save file
    SAVE_FILE_NAME_SIZE = 1024,
    STAGELIST_SIZE = 64,            // entries of the presentation, special and bonus lists
    STAGELIST_REGULAR_SIZE = 128,   // entries of the regular list
    STRING_LINE_SIZE = 512,         // bytes ReadStringLine may store, terminator included
    CASK_MAX_FILE_SIZE = 0x7FFFFFFF // a registered file must fit fileSize (int32)
};

// ---- records ----

// Reader state saved around a nested load; filled by LoadFile, completed by GetFileInfo.
struct FileInfo {
    char fileName[FILE_NAME_SIZE]; // requested path in lower case
    int32_t fileSize;              // entry size (pack) or file size (loose)
    int32_t readPos;               // file offset of the start of the buffered block
    int32_t bufferPosition;
    int32_t virtualFileOffset;
    uint8_t eStringPosA;
    uint8_t eStringPosB;
    uint8_t eStringNo;
    uint8_t eNybbleSwap; // the swap flag, or 2 when the entry is not enciphered
    uint8_t packID;
};

struct CaskEntry {
    uint32_t digest[4]; // MD5 state words A, B, C, D of the lower-case path
    int32_t offset;     // absolute within the registered file (pack start added)
    int32_t size;
    uint8_t encrypted;
    uint8_t packID;
};

struct CaskContainer {
    CaskEntry entries[CASK_ENTRY_COUNT];
    char packPaths[CASK_PACK_COUNT][CASK_PATH_SIZE];
    int32_t entryCount;
    uint8_t packCount;
};

// One entry of a stage list as kept in memory (name and highlight flag are re-read when needed).
struct StageListEntry {
    char folder[16]; // folder under "Data/Stages/"
    char actID[4];   // text appended to "Act" in act file names
};

// ---- globals ----

// Pack registry; lives for the whole run (emptied only by CloseCASKContainers).
extern CaskContainer caskContainer;
extern uint8_t useCASKContainer; // 1 once a pack is registered: all lookups go to packs
extern uint8_t useByteCode;      // 1 once a pack is registered: stages load compiled scripts

// Reader state of the one open file.
extern FILE *cFileHandle;
extern int32_t fileSize;          // length of the underlying file on disk
extern int32_t vFileSize;         // size of the open pack entry
extern int32_t virtualFileOffset; // absolute offset of the open entry; 0 for loose files
extern int32_t readPos;           // file offset just behind the last block read
extern int32_t readSize;          // valid bytes in fileBuffer
extern int32_t bufferPosition;    // next byte to serve from fileBuffer
extern uint8_t fileBuffer[FILE_BUFFER_SIZE];
extern uint8_t useEncryption;
extern uint8_t encryptionStringA[16];
extern uint8_t encryptionStringB[16];
extern uint8_t eStringPosA;
extern uint8_t eStringPosB;
extern uint8_t eStringNo;   // 7 bits
extern uint8_t eNybbleSwap; // 1 while deciphered bytes get their nibbles exchanged

// Game configuration tables rewritten by every LoadGameConfig.
extern StageListEntry pStageList[STAGELIST_SIZE];
extern StageListEntry rStageList[STAGELIST_REGULAR_SIZE];
extern StageListEntry sStageList[STAGELIST_SIZE];
extern StageListEntry bStageList[STAGELIST_SIZE];
extern uint8_t noPresentationStages;
extern uint8_t noZoneStages;
extern uint8_t noSpecialStages;
extern uint8_t noBonusStages;

// Save data; lives for the whole run.
extern int32_t saveRAM[SAVERAM_WORD_COUNT];
extern char saveFileName[SAVE_FILE_NAME_SIZE];

// ---- procedures ----

// memset(memory, 0, size) that writes only the 4 KiB blocks holding a non-zero byte: the large
// tables a load clears are mostly never written, and a block that never was reads as zero without
// being backed by memory, so clearing them whole would make every page of them resident.
void ClearToZero(void *memory, size_t size);

// String helpers on zero-terminated 8-bit strings; none checks the destination's size.
int32_t StrCopy(char *dest, const char *src); // returns the characters copied
int32_t StrAdd(char *dest, const char *src);  // returns the new length
int32_t StringLength(const char *text);
bool StringComp(const char *a, const char *b);        // loose, case-folding equality
int32_t StringLowerCase(char *dest, const char *src); // returns the length
int32_t StringUpperCase(char *dest, const char *src); // returns the length
int32_t FindStringToken(const char *text, const char *token, int8_t occurrence); // -1 if absent
bool ConvertStringToInteger(const char *text, int32_t *out);                     // false on a bad character
void ConvertIntegerToString(char *dest, uint32_t value);                         // at most nine digits
void GenerateMD5FromString(const uint8_t *bytes, int32_t length, int32_t *a, int32_t *b, int32_t *c,
                           int32_t *d);
// One line of the open file; spaces, tabs and ';' dropped. dest holds STRING_LINE_SIZE bytes: a longer
// line is cut there and its rest is consumed.
void ReadStringLine(char *dest);

// Packs and the reader.
// A path registered before is read again in its place (the pack was rebuilt). False: unreadable or not a
// pack, and the registry is unchanged.
bool AddToCASKContainer(const char *path, uint8_t startOffset);
void CloseCASKContainers();
// false: not found, or the path does not fit FileInfo::fileName; no file is then open.
bool LoadFile(const char *path, FileInfo *info);
void CloseFile();
void FileRead(void *dest, int32_t count);
void FileSkip(int32_t count);
int32_t GetFilePosition();
void SetFilePosition(int32_t position);
bool ReachedEndOfFile();
void GetFileInfo(FileInfo *info);
void SetFileInfo(FileInfo *info);

// Image-library input callbacks over the open file; the user pointer is not used.
int FileReadCallback(void *user, char *buffer, int size);
void FileSkipCallback(void *user, int count);
int FileEOFCallback(void *user);

// Game configuration: a missing file leaves every table as it was.
void LoadGameConfig(const char *path);

// What the game configuration hands on. LoadGameConfig writes the tables of other subsystems only
// through these setters, each defined by the subsystem that owns the table (core: the window texts;
// script: the named globals and the sound-effect names), so io includes none of their headers.
void SetGameWindowText(const char *title);     // core; kept to 31 characters
void SetGameDescriptionText(const char *text); // core; kept to 255 characters
void ClearGlobalVariables();                   // script: no named globals from here on
// script: the next named global; the name is kept to 31 characters, and past 255 globals the call is
// ignored (the count is one byte)
void AddGlobalVariable(const char *name, int32_t value);
void SetSfxName(const char *text, int32_t index); // script; spaces removed; index outside 0-255: ignored

// Save data.
bool ReadSaveRAMData(); // false: the file cannot be opened (saveRAM unchanged)
// false: the file cannot be written (the previous file stays intact); the engine's log then has one
// line naming the file and the reason. A stale temporary file from an interrupted save is replaced.
bool WriteSaveRAMData();
