// Readable listings of bytecode files, including files this compiler did not write.
#pragma once

#include "tools/quill/script/script_bytecode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quill::script {

// Where the file's words land in the engine's arrays: 0 for the global file; for a stage file
// that uses the global objects, the sizes of the global file's code and jump tables.
struct LoadBase {
    int64_t code = 0;
    int64_t jump = 0;
};

// Where the instructions came from: the file's line map and, when the sources can be read, the text
// of a line of a file the map names.
struct SourceLines {
    const LineMap *map = nullptr;
    std::function<std::optional<std::string>(const std::string &file, uint32_t line)> text;
};

// Lists the header, every event and function as instructions (control flow annotated with its
// jump targets, and each with its source line when the line map is given), the words no entry
// point reaches as data, and the jump tables.
std::string Disassemble(const BytecodeFile &file, LoadBase base, const SourceLines &lines = {});

// One variable reference as the language writes it: Object[+1].XPos, Global[3], TempValue0.
std::string FormatVariable(int32_t id, int32_t mode, int32_t indexKind, int32_t indexValue);

} // namespace quill::script
