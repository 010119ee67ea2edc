// The script compiler's vocabulary agrees with the interpreter's tables: every function has the
// engine's operand count and is marked storing exactly when the interpreter writes its operands back.
#include <gtest/gtest.h>

#include "engine/script/script.h"
#include "tools/quill/script/script_tables.h"

namespace {

TEST(ScriptEngineTables, CompilerFunctionsMatchTheInterpreter) {
    auto functions = quill::script::Functions();
    ASSERT_EQ(functions.size(), (size_t)OPCODE_COUNT);
    for (size_t i = 0; i < functions.size(); ++i) {
        const quill::script::FunctionInfo &f = functions[i];
        ASSERT_EQ(f.opcode, i) << f.name << " is out of opcode order";
        EXPECT_EQ(quill::script::OperandCount(f), (size_t)scriptOpcodeSizes[f.opcode]) << f.name;
        EXPECT_EQ(f.stores, scriptOpcodeStores[f.opcode] != 0) << f.name;
    }
}

} // namespace
