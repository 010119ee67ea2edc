// Bytecode files appended to the shared code and jump-table arrays, their reset, and the registries
// beside them: type and sound-effect names, named global variables and native functions.
#include <string.h>

#include "engine/audio/audio.h" // for numGlobalSFX
#include "engine/io/io.h"       // to read bytecode; the stage lists, setters
#include "engine/script/script_internal.h"
#include "engine/stage/stage.h" // for stageListPosition

// Cleared when a new stage folder is entered.
int32_t scriptData[SCRIPTDATA_COUNT];
// Next free word of scriptData, shared by successive loads so that each file's code lands after
// the previous one's. It stops at SCRIPTDATA_COUNT - 1, which keeps the final word out of reach of
// the loader.
int32_t scriptDataPos = 0;
int32_t jumpTableData[JUMPTABLE_COUNT];
int32_t jumpTableDataPos = 0;
FunctionScript functionScriptList[FUNCTION_COUNT];
char typeNames[OBJECT_TYPE_COUNT][NAME_SIZE];
char sfxNames[SFX_NAME_COUNT][NAME_SIZE];

// Rewritten by every game configuration load.
char globalVariableNames[GLOBALVAR_COUNT][GLOBALVAR_NAME_SIZE];
int32_t globalVariables[GLOBALVAR_COUNT];
// Entries in use, counted from index 0; the name lookups scan no further than this.
uint8_t NO_GLOBALVARIABLES = 0;

// Line maps of the loaded code; cleared with it.
LineMapEntry lineMapEntries[LINEMAP_ENTRY_COUNT];
int32_t lineMapEntryCount = 0;
char lineMapFiles[LINEMAP_FILE_COUNT][LINEMAP_PATH_SIZE];
int32_t lineMapFileCount = 0;

// Live for the whole run.
ScriptNativeFunction nativeFunction[NATIVEFUNCTION_COUNT];
int32_t nativeFunctionCount = 0;

namespace {

// Reset entries point at the last word of each array; the last code word is never loaded and stays 0.
int32_t *const resetCode = &scriptData[SCRIPTDATA_COUNT - 1];
// Reset code is a 0 word, which is OP_END, so an event started there ends on its first
// instruction.
int32_t *const resetJumpTable = &jumpTableData[JUMPTABLE_COUNT - 1];

// Byte sources the one parser reads from: the open file of the file reader, or memory.
struct FileSource {
    bool Byte(uint8_t *out) {
        if (ReachedEndOfFile()) return false;
        FileRead(out, 1);
        return true;
    }
};

// Borrows the caller's buffer, which must stay valid until parsing returns.
struct MemorySource {
    const uint8_t *data;
    int32_t size;
    int32_t pos;
    bool Byte(uint8_t *out) {
        if (pos >= size) return false;
        *out = data[pos++];
        return true;
    }
};

template <typename Source> bool ReadInt32(Source &src, int32_t *out) {
    uint8_t b[4];
    for (int32_t i = 0; i < 4; ++i)
        if (!src.Byte(&b[i])) return false;
    *out =
        (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
    return true;
}

// Little-endian as well: bytes 2C 01 give 300. The result is 0 to 65535, so counts read this way
// are never negative.
template <typename Source> bool ReadUInt16(Source &src, int32_t *out) {
    uint8_t lo, hi;
    if (!src.Byte(&lo) || !src.Byte(&hi)) return false;
    *out = lo | (hi << 8);
    return true;
}

// One code or jump-table section appended at *pos; words past `limit` are read but not kept.
template <typename Source> bool ReadSection(Source &src, int32_t *table, int32_t *pos, int32_t limit) {
    int32_t words;
    if (!ReadInt32(src, &words)) return false;
    // A zero or negative word count makes the section empty, and reading goes on with whatever
    // follows it.
    while (words > 0) {
        uint8_t header;
        if (!src.Byte(&header)) return false;
        // The low seven bits give the run length and the top bit the width: 0x83 announces three
        // 4-byte words, 0x05 five single bytes, each widened to a word from 0 to 255.
        int32_t n = header & 0x7F;
        for (int32_t i = 0; i < n; ++i) {
            int32_t value;
            if (header & 0x80) {
                if (!ReadInt32(src, &value)) return false;
            } else {
                uint8_t b;
                if (!src.Byte(&b)) return false;
                value = b;
            }
            // Surplus values are still consumed, so the source stays positioned at the start of
            // the next section.
            if (*pos < limit) table[(*pos)++] = value;
        }
        // A run is not cut at the declared count: with 2 words left and a run of 5, all five are
        // appended and words ends at -3. A run of length 0 uses up only its header byte.
        words -= n;
    }
    return true;
}

// The unsigned compare also catches negative positions, since -1 becomes 0xFFFFFFFF. Anything out
// of range maps to the reset word, so callers always get a usable pointer.
int32_t *CodeAt(int32_t position) {
    return (uint32_t)position < (uint32_t)SCRIPTDATA_COUNT ? &scriptData[position] : resetCode;
}

int32_t *JumpTableAt(int32_t position) {
    return (uint32_t)position < (uint32_t)JUMPTABLE_COUNT ? &jumpTableData[position] : resetJumpTable;
}

// Reads the sections in file order: code, jump tables, type entries, function entries. Positions
// in the file index the whole shared arrays; no append offset is added, so a file must be loaded
// after the same code it was built to follow. Input that ends early stops parsing and keeps
// everything stored so far.
template <typename Source> void ParseByteCode(Source &src, int32_t firstSlot) {
    ClearScriptCodeCache();
    if (!ReadSection(src, scriptData, &scriptDataPos, SCRIPTDATA_COUNT - 1)) return;
    if (!ReadSection(src, jumpTableData, &jumpTableDataPos, JUMPTABLE_COUNT)) return;

    int32_t typeCount;
    if (!ReadUInt16(src, &typeCount)) return;
    for (int32_t i = 0; i < typeCount; ++i) {
        int32_t main, draw, startup;
        if (!ReadInt32(src, &main) || !ReadInt32(src, &draw) || !ReadInt32(src, &startup)) return;
        int32_t slot = firstSlot + i;
        // Skips only after the three words have been read, so the next type's entry still lines
        // up.
        if (slot < 0 || slot >= OBJECT_TYPE_COUNT) continue;
        objectScriptList[slot].mainScript = CodeAt(main);
        objectScriptList[slot].drawScript = CodeAt(draw);
        objectScriptList[slot].startupScript = CodeAt(startup);
    }
    // The jump-table positions form a second list after all the code positions, in the same type
    // order.
    for (int32_t i = 0; i < typeCount; ++i) {
        int32_t main, draw, startup;
        if (!ReadInt32(src, &main) || !ReadInt32(src, &draw) || !ReadInt32(src, &startup)) return;
        int32_t slot = firstSlot + i;
        if (slot < 0 || slot >= OBJECT_TYPE_COUNT) continue;
        objectScriptList[slot].mainJumpTable = JumpTableAt(main);
        objectScriptList[slot].drawJumpTable = JumpTableAt(draw);
        objectScriptList[slot].startupJumpTable = JumpTableAt(startup);
    }

    int32_t functionCount;
    if (!ReadUInt16(src, &functionCount)) return;
    // Functions are numbered from 0 in every file, regardless of firstSlot, so a later file
    // replaces the entries of an earlier one.
    for (int32_t f = 0; f < functionCount; ++f) {
        int32_t position;
        if (!ReadInt32(src, &position)) return;
        if (f < FUNCTION_COUNT) functionScriptList[f].script = CodeAt(position);
    }
    for (int32_t f = 0; f < functionCount; ++f) {
        int32_t position;
        if (!ReadInt32(src, &position)) return;
        if (f < FUNCTION_COUNT) functionScriptList[f].jumpTable = JumpTableAt(position);
    }
}

// ---- line maps ----

// Code from `codeStart` on was just replaced: the entries for it go, and until a map says otherwise no
// source is known there.
void LineMapCodeLoaded(int32_t codeStart) {
    int32_t n = lineMapEntryCount;
    while (n > 0 && lineMapEntries[n - 1].codePos >= codeStart) --n;
    lineMapEntryCount = n;
    if (n > 0 && n < LINEMAP_ENTRY_COUNT)
        lineMapEntries[lineMapEntryCount++] = {codeStart, 0, LINEMAP_NO_FILE};
}

// "QLIN", version 1, the source paths, then entries of (code position, line, file, reserved) in
// strictly ascending position. The new paths and entries are written past the kept ones and counted
// only once the whole map has been read and found sound; entries outside [codeStart, codeEnd) are
// read but not kept.
template <typename Source> bool ParseLineMap(Source &src, int32_t codeStart, int32_t codeEnd) {
    uint8_t magic[4];
    for (uint8_t &b : magic)
        if (!src.Byte(&b)) return false;
    int32_t version, files;
    if (memcmp(magic, "QLIN", 4) != 0 || !ReadUInt16(src, &version) || version != 1) return false;
    if (!ReadUInt16(src, &files)) return false;
    const int32_t fileBase = lineMapFileCount;
    for (int32_t f = 0; f < files; ++f) {
        int32_t length;
        if (!ReadUInt16(src, &length)) return false;
        char *path = fileBase + f < LINEMAP_FILE_COUNT ? lineMapFiles[fileBase + f] : nullptr;
        for (int32_t i = 0; i < length; ++i) {
            uint8_t c;
            if (!src.Byte(&c)) return false;
            if (path && i < LINEMAP_PATH_SIZE - 1) path[i] = (char)c;
        }
        if (path) path[length < LINEMAP_PATH_SIZE - 1 ? length : LINEMAP_PATH_SIZE - 1] = 0;
    }
    int32_t count;
    if (!ReadInt32(src, &count)) return false;
    // The first kept entry may replace the mark LineMapCodeLoaded left at the start of this code.
    int32_t base = lineMapEntryCount;
    if (base > 0 && lineMapEntries[base - 1].codePos == codeStart &&
        lineMapEntries[base - 1].file == LINEMAP_NO_FILE)
        --base;
    int32_t kept = 0;
    int32_t end = codeEnd; // where what the map says ends: the code's end, or the first entry cut off
    int64_t previous = -1;
    for (uint32_t e = 0; e < (uint32_t)count; ++e) {
        int32_t position, line, file, reserved;
        if (!ReadInt32(src, &position) || !ReadInt32(src, &line) || !ReadUInt16(src, &file) ||
            !ReadUInt16(src, &reserved))
            return false;
        if (position <= previous || file >= files) return false;
        previous = position;
        if (position < codeStart || position >= codeEnd) continue;
        if (base + kept >= LINEMAP_ENTRY_COUNT - 1) {
            if (end == codeEnd) end = position;
            continue;
        }
        uint16_t keptFile =
            fileBase + file < LINEMAP_FILE_COUNT ? (uint16_t)(fileBase + file) : (uint16_t)LINEMAP_NO_FILE;
        lineMapEntries[base + kept++] = {position, line, keptFile};
    }
    if (kept == 0) return true; // sound, but it names nothing of this code
    lineMapEntryCount = base + kept;
    lineMapEntries[lineMapEntryCount++] = {end, 0, LINEMAP_NO_FILE};
    lineMapFileCount = fileBase + files < LINEMAP_FILE_COUNT ? fileBase + files : LINEMAP_FILE_COUNT;
    return true;
}

// Copies text without its spaces into a name slot of `size` bytes, cut to fit.
void CopyNameWithoutSpaces(char *dest, int32_t size, const char *text) {
    int32_t n = 0;
    // Spaces do not count towards the limit, and one byte is kept for the terminator. Null text
    // yields an empty name.
    for (; text && *text && n < size - 1; ++text)
        if (*text != ' ') dest[n++] = *text;
    dest[n] = 0;
}

} // namespace

const StageListEntry *StageListEntryAt(int32_t list, int32_t pos) {
    switch (list) {
        case 0: return (uint32_t)pos < (uint32_t)STAGELIST_SIZE ? &pStageList[pos] : nullptr;
        case 1: return (uint32_t)pos < (uint32_t)STAGELIST_REGULAR_SIZE ? &rStageList[pos] : nullptr;
        case 2: return (uint32_t)pos < (uint32_t)STAGELIST_SIZE ? &bStageList[pos] : nullptr;
        case 3: return (uint32_t)pos < (uint32_t)STAGELIST_SIZE ? &sStageList[pos] : nullptr;
        default: return nullptr;
    }
}

void LoadByteCodeFile(int32_t list, int32_t firstSlot) {
    if (list == 4) {
        StrCopy(scriptText, "Bytecode/GlobalCode.bin");
    } else {
        const StageListEntry *entry = StageListEntryAt(list, stageListPosition);
        if (!entry) return;
        char folder[sizeof(entry->folder) + 1];
        memcpy(folder, entry->folder, sizeof(entry->folder));
        folder[sizeof(entry->folder)] = 0;
        StrCopy(scriptText, "Bytecode/");
        StrAdd(scriptText, folder);
        StrAdd(scriptText, ".bin");
    }
    FileInfo info;
    if (!LoadFile(scriptText, &info)) return;
    const int32_t codeStart = scriptDataPos;
    FileSource src;
    ParseByteCode(src, firstSlot);
    CloseFile();
    LineMapCodeLoaded(codeStart);

    // The line map of the same name: "Bytecode/<Name>.lines" for "Bytecode/<Name>.bin".
    int32_t length = StringLength(scriptText);
    if (length < 4 || length + 3 > SCRIPT_TEXT_SIZE - 1) return;
    StrCopy(&scriptText[length - 4], ".lines");
    if (!LoadFile(scriptText, &info)) return;
    ParseLineMap(src, codeStart, scriptDataPos);
    CloseFile();
}

void LoadByteCodeData(const uint8_t *data, int32_t size, int32_t firstSlot) {
    if (!data || size <= 0) return;
    const int32_t codeStart = scriptDataPos;
    MemorySource src = {data, size, 0};
    ParseByteCode(src, firstSlot);
    LineMapCodeLoaded(codeStart);
}

bool LoadScriptLineMapData(const uint8_t *data, int32_t size, int32_t codeStart, int32_t codeEnd) {
    if (!data || size <= 0 || codeStart < 0 || codeEnd > SCRIPTDATA_COUNT || codeStart >= codeEnd)
        return false;
    LineMapCodeLoaded(codeStart);
    MemorySource src = {data, size, 0};
    return ParseLineMap(src, codeStart, codeEnd);
}

void ClearScriptData() {
    ClearScriptCodeCache();
    ClearToZero(scriptData, sizeof(scriptData));
    ClearToZero(jumpTableData, sizeof(jumpTableData));
    scriptDataPos = 0;
    jumpTableDataPos = 0;
    scriptFramesNo = 0;
    ClearAnimationData();
    lineMapEntryCount = 0;
    lineMapFileCount = 0;

    for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
        ObjectScript *script = &objectScriptList[t];
        script->frameCount = 0;
        script->spriteSheet = 0;
        script->mainScript = resetCode;
        script->drawScript = resetCode;
        script->startupScript = resetCode;
        script->mainJumpTable = resetJumpTable;
        script->drawJumpTable = resetJumpTable;
        script->startupJumpTable = resetJumpTable;
        script->frames = scriptFrames;
        script->animationFile = GetDefaultAnimationRef();
        typeNames[t][0] = 0;
    }
    int32_t firstStageSfx = numGlobalSFX < 0 ? 0 : numGlobalSFX;
    for (int32_t s = firstStageSfx; s < SFX_NAME_COUNT; ++s) sfxNames[s][0] = 0;
    for (int32_t f = 0; f < FUNCTION_COUNT; ++f) {
        functionScriptList[f].script = resetCode;
        functionScriptList[f].jumpTable = resetJumpTable;
    }
    SetObjectTypeName("BlankObject", 0);
}

void SetObjectTypeName(const char *text, int32_t type) {
    if ((uint32_t)type >= (uint32_t)OBJECT_TYPE_COUNT) return;
    CopyNameWithoutSpaces(typeNames[type], NAME_SIZE, text);
}

void SetSfxName(const char *text, int32_t index) {
    if ((uint32_t)index >= (uint32_t)SFX_NAME_COUNT) return;
    CopyNameWithoutSpaces(sfxNames[index], NAME_SIZE, text);
}

void ClearGlobalVariables() {
    NO_GLOBALVARIABLES = 0;
}

// The count is one byte, as in the game configuration: every count it can hold has a slot.
static_assert(GLOBALVAR_COUNT >= UINT8_MAX, "one slot per possible global count");

void AddGlobalVariable(const char *name, int32_t value) {
    if (NO_GLOBALVARIABLES == UINT8_MAX) return;
    const int32_t slot = NO_GLOBALVARIABLES++;
    int32_t i = 0;
    for (; i < GLOBALVAR_NAME_SIZE - 1 && name[i]; ++i) globalVariableNames[slot][i] = name[i];
    globalVariableNames[slot][i] = 0;
    globalVariables[slot] = value;
}

void SetGlobalVariableByName(const char *name, int32_t value) {
    for (int32_t i = 0; i < NO_GLOBALVARIABLES; ++i) {
        if (StringComp(name, globalVariableNames[i])) {
            globalVariables[i] = value;
            return;
        }
    }
}

int32_t GetGlobalVariableByName(const char *name) {
    for (int32_t i = 0; i < NO_GLOBALVARIABLES; ++i)
        if (StringComp(name, globalVariableNames[i])) return globalVariables[i];
    return 0;
}

// 0 is also the index of the first variable, so the result alone does not tell a match there from
// an absent name.
int32_t GetGlobalVariableID(const char *name) {
    for (int32_t i = 0; i < NO_GLOBALVARIABLES; ++i)
        if (StringComp(name, globalVariableNames[i])) return i;
    return 0;
}

// Publishes the function's slot number through the global variable of the same name; the third
// function registered stores 2. If no such variable exists yet, the function still takes its slot
// but no number is stored, so the names must be loaded first.
void AddNativeFunction(const char *name, ScriptNativeFunction function) {
    if (nativeFunctionCount < 0 || nativeFunctionCount >= NATIVEFUNCTION_COUNT) return;
    SetGlobalVariableByName(name, nativeFunctionCount);
    nativeFunction[nativeFunctionCount++] = function;
}
