// The script language's fixed vocabulary: the 136 functions (opcodes) with their operands, the 241
// variables with their index kind and access, and the built-in named constants.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quill::script {

// How a function uses one of its operands; decides what the compiler accepts there.
enum class OperandUse : uint8_t {
    In,     // any number: a literal, a constant or a variable that is read
    Out,    // a writable variable: the function stores its result there
    InOut,  // a writable variable that is read and then stored
    Text,   // a string literal
    MayOut, // a number; a variable there gets whatever a native function leaves in it
    Block,  // the jump table index of a control-flow function (written by the compiler)
};

// Where the compiler lets a function appear.
enum class FunctionForm : uint8_t {
    Call,      // a plain call statement
    Statement, // produced only by if, while, switch, foreach, break and return
};

struct FunctionInfo {
    std::string_view name;
    uint8_t opcode;
    FunctionForm form;
    bool stores; // the interpreter writes every variable operand back after the function
    // Space-separated operands, each "use:name" with use i In, o Out, x InOut, t Text, m MayOut,
    // k Block; the names are what the language document and the error messages call them.
    std::string_view operands;
};

enum class VariableIndex : uint8_t {
    Scalar, // the index is ignored; the language rejects one
    Entity, // a field of an entity; no index means the running object
    Array,  // an element of an array; an index is required
};

struct VariableInfo {
    std::string_view name;
    uint8_t id;
    VariableIndex index;
    bool readOnly;
    int32_t arraySize; // entities or elements a constant absolute index may name (0: not checked)
    bool lossyStore;   // writing back the value read loses information (integer positions)
};

struct ConstantInfo {
    std::string_view name;
    int32_t value;
};

std::span<const FunctionInfo> Functions(); // in opcode order, 136 entries
std::span<const VariableInfo> Variables(); // in id order, 241 entries
std::span<const ConstantInfo> BuiltinConstants();

size_t OperandCount(const FunctionInfo &function);
OperandUse UseOf(const FunctionInfo &function, size_t operand);
std::string_view OperandName(const FunctionInfo &function, size_t operand);

// The name of index register 8, the temporary-object cursor, which only an index can name.
inline constexpr std::string_view kTempObjectRegister = "TempObjectPos";

// Lower-case copy: every name in the language is compared without regard to case.
std::string Lower(std::string_view text);

} // namespace quill::script
