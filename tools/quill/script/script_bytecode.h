// The bytecode file: code words and jump-table words in run-length blocks, then the object and
// function sections; writing it for the compiler and reading any such file back for the disassembler.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::script {

// Positions an event or function gets when nothing sets it: the last word of each engine array,
// which stays 0 (the end instruction), so the event does nothing.
inline constexpr int32_t kUnsetCodePosition = 0x3FFFF;
inline constexpr int32_t kUnsetJumpPosition = 0x3FFF;

// Operand type words of the instruction encoding.
inline constexpr int32_t kOperandVariable = 1;
inline constexpr int32_t kOperandNumber = 2;
inline constexpr int32_t kOperandString = 3;

struct BytecodeFile {
    std::vector<int32_t> code;      // appended to the engine's code array at its current end
    std::vector<int32_t> jumpTable; // appended to the engine's jump-table array
    // Per object type of the file, in type order: absolute positions of main, draw, start-up.
    std::vector<std::array<int32_t, 3>> objectCode;
    std::vector<std::array<int32_t, 3>> objectJump;
    // The complete function list: absolute positions of every function from number 0.
    std::vector<int32_t> functionCode;
    std::vector<int32_t> functionJump;
};

std::vector<uint8_t> EncodeBytecode(const BytecodeFile &file);

// Reads a file the way the engine's loader does. False with a message when the bytes end before
// a section does (a block that runs past the word count is read whole, as the loader reads it).
bool DecodeBytecode(const std::vector<uint8_t> &bytes, BytecodeFile &file, std::string &error);

// Where each instruction came from: for a bytecode file "Bytecode/<Name>.bin", the file
// "Bytecode/<Name>.lines". Little-endian: "QLIN", u16 version 1; u16 file count, each file a u16
// length and its path ('/' separators, relative to the game's source folder); u32 entry count, each
// entry an i32 code position (absolute, as the .bin's positions are), a u32 line (from 1), a u16 file
// index and a u16 0. Entries ascend by position, one where the file or the line changes, and each
// holds up to the next one.
struct LineMap {
    struct Entry {
        int32_t codePos = 0;
        uint32_t line = 0;
        uint16_t file = 0;
        bool operator==(const Entry &) const = default;
    };
    std::vector<std::string> files;
    std::vector<Entry> entries;
};

std::vector<uint8_t> EncodeLineMap(const LineMap &map);

// False with a message for a file that is not a line map, is cut short or names a file it lacks.
bool DecodeLineMap(const std::vector<uint8_t> &bytes, LineMap &map, std::string &error);

// "Bytecode/Zone1.bin" -> "Bytecode/Zone1.lines" (any extension is replaced).
std::string LineMapPath(const std::string &bytecodePath);

// The entry that holds a code position, or null before the first one.
const LineMap::Entry *FindLine(const LineMap &map, int64_t codePos);

// Number of words a string operand's characters take: room for the terminator is always there.
inline int32_t StringWordCount(size_t length) {
    return int32_t(length / 4 + 1);
}

// The words of a string operand after its type word: length, then four characters per word with
// the first character in the top byte.
std::vector<int32_t> PackString(const std::string &text);

} // namespace quill::script
