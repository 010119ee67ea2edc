// A tiny assembler for script tests: instructions with constant, text and variable operands, the jump
// tables of structured control flow, and whole bytecode files in the loader's format.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/script.h"

namespace scriptasm {

struct Operand {
    int32_t type = SCRIPTOPERAND_CONSTANT;
    int32_t value = 0; // the constant
    int32_t mode = 0;  // variables: reference mode 0-3
    int32_t indexKind = 0;
    int32_t indexValue = 0;
    int32_t id = 0;
    std::string text;
};

Operand C(int32_t value);                                    // constant
Operand Var(int32_t id);                                     // the running entity (mode 0)
Operand Var(int32_t id, int32_t index);                      // fixed entity or element (mode 1)
Operand VarAt(int32_t id, int32_t reg);                      // index from arrayPosition[reg] (mode 1)
Operand VarOffset(int32_t id, int32_t mode, int32_t offset); // mode 2 (running + offset) or 3 (minus)
Operand Str(const std::string &text);

// One event or function: its code and its own jump table, positions relative to their starts.
class Block {
  public:
    Block &Op(int32_t opcode, std::initializer_list<Operand> operands = {});
    Block &Op(int32_t opcode, const std::vector<Operand> &operands);
    Block &End() { return Op(OP_END); }
    Block &Word(int32_t word); // a raw code word
    int32_t Here() const { return (int32_t)code.size(); }

    // Structured control flow in the layouts the interpreter relies on; each returns the table entry k.
    int32_t If(int32_t opcode, const Operand &a, const Operand &b);
    void Else(int32_t k);
    void EndIf(int32_t k);
    int32_t While(int32_t opcode, const Operand &a, const Operand &b);
    void Loop(int32_t k);
    int32_t ForEach(int32_t opcode, const Operand &groupOrType, const Operand &out);
    void Next(int32_t k);
    int32_t Switch(const Operand &value, int32_t low, int32_t high);
    void Case(int32_t k, int32_t value);
    void Default(int32_t k);
    void Break(int32_t k) {
        (void)k;
        Op(OP_BREAK);
    }
    void EndSwitch(int32_t k);

    int32_t NewTable(int32_t words); // raw table entry of `words` unset words
    void SetTable(int32_t k, int32_t x, int32_t value);

    std::vector<int32_t> code;
    std::vector<int32_t> table;
    std::vector<bool> tableSet;
};

struct TypeScripts {
    std::optional<Block> main, draw, startup;
};

// Types firstSlot, firstSlot + 1, ... and functions 0, 1, ... of one bytecode file.
struct Program {
    std::vector<TypeScripts> types;
    std::vector<std::optional<Block>> functions;

    // The file as the loader reads it, for code and tables placed at these absolute positions.
    std::vector<uint8_t> Bytes(int32_t codeBase, int32_t tableBase) const;
    // Appends the program at scriptDataPos / jumpTableDataPos through LoadByteCodeData.
    void Load(int32_t firstSlot) const;
};

// Clears scripts, entities, lists, the register file and the stacks the way a fresh stage sees them.
void ResetScriptState();

// Drawing fixture: a 320 x 240 frame cleared to 0, palette bank 0 on every line with index i showing as
// colour 0x100 + i, the trigonometry tables built, and a 256 x 256 surface `sheet` that FillSheet paints with
// uniform rectangles.
void SetUpDrawing(int32_t sheet);
void FillSheet(int32_t sheet, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t index);
void ClearFrame();

// Where palette index `index` was drawn: the inclusive bounding box and the number of pixels.
struct Drawn {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    int32_t pixels = 0;
};
Drawn FindDrawn(uint8_t index);

// Loads `main` as the main event of `type` (with nothing else) and runs it once for entity `entity`.
void RunMain(const Block &main, int32_t type = 1, int32_t entity = 0);

} // namespace scriptasm
