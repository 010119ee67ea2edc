// The script test assembler: encodes instructions and jump tables and writes bytecode files.
#include "tests/support/script_asm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/math/maths.h"
#include "engine/render/soft/soft.h"

namespace scriptasm {

Operand C(int32_t value) {
    Operand o;
    o.value = value;
    return o;
}

Operand Var(int32_t id) {
    Operand o;
    o.type = SCRIPTOPERAND_VARIABLE;
    o.id = id;
    return o;
}

Operand Var(int32_t id, int32_t index) {
    Operand o = Var(id);
    o.mode = 1;
    o.indexValue = index;
    return o;
}

// Also mode 1, but indexKind 1 turns indexValue from a literal index into a register number.
Operand VarAt(int32_t id, int32_t reg) {
    Operand o = Var(id, reg);
    o.indexKind = 1;
    return o;
}

// Var fills in the offset as a literal index (indexKind 0); only the mode is then replaced.
Operand VarOffset(int32_t id, int32_t mode, int32_t offset) {
    Operand o = Var(id, offset);
    o.mode = mode;
    return o;
}

Operand Str(const std::string &text) {
    Operand o;
    o.type = SCRIPTOPERAND_STRING;
    o.text = text;
    return o;
}

Block &Block::Word(int32_t word) {
    code.push_back(word);
    return *this;
}

Block &Block::Op(int32_t opcode, std::initializer_list<Operand> operands) {
    return Op(opcode, std::vector<Operand>(operands));
}

// Emits the opcode word, then for each operand its type word and payload. C(5) adds {type, 5},
// Var(id) adds {type, 0, id}, and Var(id, 3) adds {type, 1, 0, 3, id}.
Block &Block::Op(int32_t opcode, const std::vector<Operand> &operands) {
    // A wrong count is a mistake in the test itself; stop at once rather than build shifted code.
    if (opcode >= 0 && opcode < OPCODE_COUNT && (int)operands.size() != scriptOpcodeSizes[opcode]) {
        fprintf(stderr, "script_asm: opcode %d takes %d operands, not %d\n", (int)opcode,
                (int)scriptOpcodeSizes[opcode], (int)operands.size());
        abort();
    }
    code.push_back(opcode);
    for (const Operand &o : operands) {
        code.push_back(o.type);
        switch (o.type) {
            case SCRIPTOPERAND_CONSTANT: code.push_back(o.value); break;
            case SCRIPTOPERAND_VARIABLE:
                code.push_back(o.mode);
                // Mode 0 carries no index words, so the length of a variable operand depends on
                // its mode; the id comes last either way.
                if (o.mode >= 1 && o.mode <= 3) {
                    code.push_back(o.indexKind);
                    code.push_back(o.indexValue);
                }
                code.push_back(o.id);
                break;
            case SCRIPTOPERAND_STRING: {
                int32_t length = (int32_t)o.text.size();
                code.push_back(length);
                // The <= gives length / 4 + 1 words, so at least one zero byte follows the text.
                // "Ring" takes two words, 0x52696E67 and 0; "Abc" takes one, 0x41626300. The first
                // character sits in the top byte.
                for (int32_t w = 0; w <= length / 4; ++w) {
                    uint32_t word = 0;
                    for (int32_t b = 0; b < 4; ++b) {
                        int32_t c = w * 4 + b;
                        uint8_t ch = c < length ? (uint8_t)o.text[c] : 0;
                        word |= (uint32_t)ch << (24 - 8 * b);
                    }
                    code.push_back((int32_t)word);
                }
                break;
            }
            default: break;
        }
    }
    return *this;
}

// Returns the entry's index within this block's table. tableSet grows in step and tells a word
// still to be filled from one deliberately set to 0.
int32_t Block::NewTable(int32_t words) {
    int32_t k = (int32_t)table.size();
    table.resize(table.size() + words, 0);
    tableSet.resize(table.size(), false);
    return k;
}

void Block::SetTable(int32_t k, int32_t x, int32_t value) {
    table.at(k + x) = value;
    tableSet.at(k + x) = true;
}

// Reserves two words whose targets are not known yet: Else or EndIf fills word 0, and EndIf fills
// word 1. The index k is the instruction's first operand.
int32_t Block::If(int32_t opcode, const Operand &a, const Operand &b) {
    int32_t k = NewTable(2);
    Op(opcode, {C(k), a, b});
    return k;
}

// Here() is read after OP_ELSE is emitted, so word 0 points at the first instruction of the else
// branch.
void Block::Else(int32_t k) {
    Op(OP_ELSE);
    SetTable(k, 0, Here());
}

void Block::EndIf(int32_t k) {
    // Without an Else, word 0 must point at OP_ENDIF itself, so this has to run before that opcode
    // is emitted.
    if (!tableSet[k]) SetTable(k, 0, Here());
    Op(OP_ENDIF);
    SetTable(k, 1, Here());
}

// Word 0 is taken before the opcode is emitted, so it points at the condition itself and a jump
// there tests it again. Loop later sets word 1 to the position just past OP_LOOP.
int32_t Block::While(int32_t opcode, const Operand &a, const Operand &b) {
    int32_t k = NewTable(2);
    SetTable(k, 0, Here());
    Op(opcode, {C(k), a, b});
    return k;
}

void Block::Loop(int32_t k) {
    Op(OP_LOOP);
    SetTable(k, 1, Here());
}

// Same table layout as While: word 0 is the position of this instruction, and Next sets word 1 to
// the position after OP_NEXT.
int32_t Block::ForEach(int32_t opcode, const Operand &groupOrType, const Operand &out) {
    int32_t k = NewTable(2);
    SetTable(k, 0, Here());
    Op(opcode, {C(k), groupOrType, out});
    return k;
}

void Block::Next(int32_t k) {
    Op(OP_NEXT);
    SetTable(k, 1, Here());
}

// The entry is low, high, default target and end target, then one target for each value from low
// to high. Switch(v, 2, 5) reserves 8 words, and Case(k, 4) fills word 4 + 4 - 2 = 6.
int32_t Block::Switch(const Operand &value, int32_t low, int32_t high) {
    int32_t k = NewTable(4 + high - low + 1);
    SetTable(k, 0, low);
    SetTable(k, 1, high);
    Op(OP_SWITCH, {C(k), value});
    return k;
}

void Block::Case(int32_t k, int32_t value) {
    // table[k] holds low. The value must lie within low to high: at() checks against the block's
    // whole table, not against this entry.
    SetTable(k, 4 + value - table[k], Here());
}

void Block::Default(int32_t k) {
    SetTable(k, 2, Here());
}

void Block::EndSwitch(int32_t k) {
    // The default is settled first because the loop below copies it into each value without a
    // Case. With no Default it is the position of OP_ENDSWITCH, hence before that opcode is
    // emitted.
    if (!tableSet[k + 2]) SetTable(k, 2, Here());
    int32_t cases = table[k + 1] - table[k] + 1;
    for (int32_t c = 0; c < cases; ++c)
        if (!tableSet[k + 4 + c]) SetTable(k, 4 + c, table[k + 2]);
    Op(OP_ENDSWITCH);
    SetTable(k, 3, Here());
}

namespace {

void PutInt32(std::vector<uint8_t> &out, int32_t v) {
    for (int32_t b = 0; b < 4; ++b) out.push_back((uint8_t)((uint32_t)v >> (8 * b)));
}

void PutUInt16(std::vector<uint8_t> &out, int32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

// Runs of words 0-255 go out as byte runs, everything else as 32-bit runs, at most 127 per block.
void PutSection(std::vector<uint8_t> &out, const std::vector<int32_t> &words) {
    // The section opens with its total word count. Each run then has a head byte with the length
    // in the low seven bits, which is why 127 is the limit, and the top bit set for 32-bit words.
    // {5, 300, 7} becomes count 3, then 01 05, 81 2C 01 00 00, 01 07.
    PutInt32(out, (int32_t)words.size());
    size_t i = 0;
    while (i < words.size()) {
        bool small = words[i] >= 0 && words[i] <= 255;
        size_t n = 0;
        while (i + n < words.size() && n < 127 && ((words[i + n] >= 0 && words[i + n] <= 255) == small)) ++n;
        out.push_back((uint8_t)(small ? n : (0x80 | n)));
        for (size_t w = 0; w < n; ++w) {
            if (small)
                out.push_back((uint8_t)words[i + w]);
            else
                PutInt32(out, words[i + w]);
        }
        i += n;
    }
}

struct Placed {
    int32_t code;
    int32_t table;
};

} // namespace

// Blocks are copied unchanged, since their jump targets and table indexes are relative to their
// own start; only the entry positions become absolute. With codeBase 100, the shared end
// instruction is at 100 and the first block starts at 101.
std::vector<uint8_t> Program::Bytes(int32_t codeBase, int32_t tableBase) const {
    // One shared end instruction first, for every event and function the program leaves empty.
    std::vector<int32_t> code = {OP_END};
    std::vector<int32_t> tables;
    Placed none = {codeBase, tableBase};
    auto place = [&](const std::optional<Block> &b) {
        if (!b) return none;
        // The sizes are read before the inserts below, so they are this block's own start.
        Placed p = {codeBase + (int32_t)code.size(), tableBase + (int32_t)tables.size()};
        code.insert(code.end(), b->code.begin(), b->code.end());
        tables.insert(tables.end(), b->table.begin(), b->table.end());
        return p;
    };
    std::vector<Placed> typeEvents;
    for (const TypeScripts &t : types) {
        typeEvents.push_back(place(t.main));
        typeEvents.push_back(place(t.draw));
        typeEvents.push_back(place(t.startup));
    }
    std::vector<Placed> functionEntries;
    for (const std::optional<Block> &f : functions) functionEntries.push_back(place(f));

    std::vector<uint8_t> out;
    PutSection(out, code);
    PutSection(out, tables);
    PutUInt16(out, (int32_t)types.size());
    // All code positions come before all table positions, each list running main, draw, startup
    // per type; the functions further down follow the same split.
    for (const Placed &p : typeEvents) PutInt32(out, p.code);
    for (const Placed &p : typeEvents) PutInt32(out, p.table);
    PutUInt16(out, (int32_t)functions.size());
    for (const Placed &p : functionEntries) PutInt32(out, p.code);
    for (const Placed &p : functionEntries) PutInt32(out, p.table);
    return out;
}

void Program::Load(int32_t firstSlot) const {
    // The bytes hold absolute positions, so they are built anew from the current ones for each
    // load.
    std::vector<uint8_t> bytes = Bytes(scriptDataPos, jumpTableDataPos);
    LoadByteCodeData(bytes.data(), (int32_t)bytes.size(), firstSlot);
}

void ResetScriptState() {
    ClearScriptData();
    for (Entity &e : objectEntityList) ResetEntity(&e);
    memset(processObjectFlag, 0, sizeof(processObjectFlag));
    for (DrawList &l : objectDrawOrderList) l.listSize = 0;
    for (TypeGroup &g : objectTypeGroupList) g.listSize = 0;
    scriptEng = ScriptEngine{};
    // Has to follow the reset of scriptEng above, which would otherwise wipe it.
    scriptEng.arrayPosition[8] = TEMP_ENTITY_START;
    scriptText[0] = 0;
    jumpTableStackPos = 0;
    functionStackPos = 0;
    foreachStackPos = 0;
    for (int32_t i = 0; i < SCRIPT_STACK_SIZE; ++i) {
        foreachStack[i] = -1;
        jumpTableStack[i] = 0;
        functionStack[i] = 0;
    }
    objectEntityPos = 0;
    scriptBudget = -1;
    NO_GLOBALVARIABLES = 0;
    memset(globalVariables, 0, sizeof(globalVariables));
    memset(globalVariableNames, 0, sizeof(globalVariableNames));
    memset(nativeFunction, 0, sizeof(nativeFunction));
    nativeFunctionCount = 0;
}

void SetUpDrawing(int32_t sheet) {
    SetScreenRenderSize(320, 320);
    CalculateTrigAngles();
    for (int32_t line = 0; line < 256; ++line) gfxPaletteLineBuffer[line] = 0;
    // The offset of 0x100 keeps even index 0 distinct from the cleared frame's 0, which FindDrawn
    // relies on.
    for (int32_t i = 0; i < PALETTE_SIZE; ++i) gfxPalette16_Data[0][i] = (uint16_t)(0x100 + i);
    gfxPalette16 = gfxPalette16_Data[0];
    GraphicsSurface &s = gfxSurface[sheet];
    snprintf(s.name, sizeof(s.name), "Data/Sprites/Test%d.gif", sheet);
    s.width = 256;
    s.height = 256;
    s.widthShift = 8;
    s.depth = 8;
    // Each sheet owns a block of 65536 bytes, so sheet 2 starts at 131072. widthShift 8 must agree
    // with the width, as 1 << 8 is 256.
    s.dataPosition = sheet * 256 * 256;
    memset(graphicData + s.dataPosition, 0, 256 * 256);
    ClearFrame();
}

// Nothing is clipped: a rectangle reaching past x 255 would continue in the next row, so callers
// keep it inside the sheet.
void FillSheet(int32_t sheet, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t index) {
    const GraphicsSurface &s = gfxSurface[sheet];
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i) graphicData[s.dataPosition + (y + j) * s.width + x + i] = index;
}

void ClearFrame() {
    memset(frameBuffer, 0, sizeof(frameBuffer));
}

// Matches the exact colour 0x100 + index, so a pixel blended to another value is not counted. left
// and top start beyond the frame, and right and bottom at -1, so the first hit sets all four.
Drawn FindDrawn(uint8_t index) {
    Drawn d;
    d.left = GFX_LINESIZE;
    d.top = SCREEN_YSIZE;
    for (int32_t y = 0; y < SCREEN_YSIZE; ++y) {
        for (int32_t x = 0; x < SCREEN_XSIZE; ++x) {
            if (frameBuffer[y * GFX_LINESIZE + x] != 0x100 + index) continue;
            ++d.pixels;
            d.left = x < d.left ? x : d.left;
            d.right = x > d.right ? x : d.right;
            d.top = y < d.top ? y : d.top;
            d.bottom = y > d.bottom ? y : d.bottom;
        }
    }
    // With no hit the defaults return, so right - left + 1 gives 0 rather than a size made from
    // the starting bounds.
    if (!d.pixels) d = Drawn{};
    return d;
}

// Loading comes first because it supplies the script and table positions passed to ProcessScript.
// The type must fit in a byte, as the entity stores it in one. State is not reset here, so
// whatever earlier calls left remains visible to the script.
void RunMain(const Block &main, int32_t type, int32_t entity) {
    Program program;
    program.types.push_back(TypeScripts{main, std::nullopt, std::nullopt});
    program.Load(type);
    objectEntityList[entity].type = (uint8_t)type;
    objectEntityPos = entity;
    ProcessScript(objectScriptList[type].mainScript, objectScriptList[type].mainJumpTable, EVENT_MAIN);
}

} // namespace scriptasm
