// Writes the seed corpus of fuzz_bytecode: bytecode files built with the script test assembler that
// use every opcode, every variable in several reference modes, and nested control flow with functions.
#include "tests/support/script_asm.h"

#include <cstdio>
#include <string>
#include <vector>

// The assembler is plain code; the seed program builds it in rather than linking the test library.
#include "tests/support/script_asm.cpp"

using namespace scriptasm;

namespace {

// The range test relies on the opcodes from OP_IFEQUAL to OP_ENDSWITCH being numbered without
// foreign ones between them. EveryOpcode skips all of these because a lone opener or closer has no
// partner; ControlFlow and Function emit them in proper order instead.
bool IsControlFlow(int32_t op) {
    return op == OP_END || (op >= OP_IFEQUAL && op <= OP_ENDSWITCH) || op == OP_CALLFUNCTION ||
           op == OP_RETURN;
}

// Which operand of an opcode is text, or -1.
int32_t TextOperand(int32_t op) {
    switch (op) {
        case OP_LOADSHEET:
        case OP_UNLOADSHEET:
        case OP_LOADPALETTEFILE:
        case OP_ATTACHANIMATION:
        case OP_SETMUSICSLOT:
        case OP_SWAPMUSICSLOT:
        case OP_OPENFONT:
        case OP_ISSTAGEFOLDER: return 0;
        case OP_ADDMENULINE:
        case OP_EDITMENULINE:
        case OP_FINDANIMATION:
        case OP_LOADMENUTEXT: return 1;
        default: return -1;
    }
}

// Every function once, with small constants, a text where one is expected and TempValue0 as target.
Block EveryOpcode() {
    Block b;
    // The operand count comes from scriptOpcodeSizes, and the text test precedes the test for
    // operand 0, so a leading text is not replaced by the target variable. Three operands become
    // TempValue0, 2, 3 without text, or TempValue0, "Test.bin", 3 when the text is operand 1.
    for (int32_t op = 0; op < OPCODE_COUNT; ++op) {
        if (IsControlFlow(op)) continue;
        std::vector<Operand> operands;
        for (int32_t i = 0; i < scriptOpcodeSizes[op]; ++i) {
            if (i == TextOperand(op))
                operands.push_back(Str("Test.bin"));
            else if (i == 0)
                operands.push_back(Var(VAR_TEMPVALUE0));
            else
                operands.push_back(C(i + 1));
        }
        b.Op(op, operands);
    }
    b.End();
    return b;
}

// Every variable read and stored back, through the running entity, a fixed index and a register.
Block EveryVariable() {
    Block b;
    // Loaded before the sweep so that register-based references start from 3. The sweep also
    // writes to VAR_ARRAYPOS1 itself once id reaches it.
    b.Op(OP_SET, {Var(VAR_ARRAYPOS1), C(3)});
    for (int32_t id = 0; id < VARIABLE_COUNT; ++id) {
        // The one variable left out of the sweep.
        if (id == VAR_STAGE_ENTITYPOS) continue;
        b.Op(OP_SET, {Var(VAR_TEMPVALUE0), Var(id)});
        b.Op(OP_ADD, {Var(id, 1), Var(VAR_TEMPVALUE0)});
        b.Op(OP_INC, {VarAt(id, 1)});
        b.Op(OP_DEC, {VarOffset(id, 2, 1)});
    }
    b.End();
    return b;
}

// Nests a switch in a for-each, a while in the switch and an if in the while. Each opener returns
// a handle that its closer takes, so blocks must be closed innermost first.
Block ControlFlow() {
    Block b;
    int32_t each = b.ForEach(OP_FOREACHOFTYPE, C(2), Var(VAR_TEMPVALUE1));
    // Only 0 and 2 get a case, so state 1 is a gap that goes to the default.
    int32_t s = b.Switch(Var(VAR_OBJECT_STATE, 0), 0, 3);
    b.Case(s, 0);
    // Any program holding this block needs at least one function, as index 0 is called here.
    b.Op(OP_CALLFUNCTION, {C(0)});
    b.Break(s);
    b.Case(s, 2);
    // The increment is what ends this loop. From 0 it makes five passes: 1, 2 and 3 take the else
    // branch, 4 and 5 create an entity.
    int32_t w = b.While(OP_WHILELOWER, Var(VAR_TEMPVALUE2), C(5));
    b.Op(OP_INC, {Var(VAR_TEMPVALUE2)});
    int32_t i = b.If(OP_IFGREATER, Var(VAR_TEMPVALUE2), C(3));
    b.Op(OP_CREATETEMPENTITY, {C(3), C(0), Var(VAR_OBJECT_XPOS), Var(VAR_OBJECT_YPOS)});
    b.Else(i);
    b.Op(OP_SET, {VarAt(VAR_OBJECT_PRIORITY, 8), C(PRIORITY_ALWAYS)});
    b.EndIf(i);
    b.Loop(w);
    // No Break comes before this, so state 2 runs on into the increment below.
    b.Default(s);
    b.Op(OP_INC, {Var(VAR_OBJECT_STATE, 0)});
    b.EndSwitch(s);
    b.Next(each);
    int32_t group = b.ForEach(OP_FOREACHINGROUP, C(0), Var(VAR_TEMPVALUE3));
    b.Op(OP_ADD, {VarAt(VAR_OBJECT_VALUE0, 8), Var(VAR_TEMPVALUE3)});
    b.Next(group);
    b.End();
    return b;
}

// Ends with OP_RETURN where the other blocks end with End, since it is entered through
// OP_CALLFUNCTION.
Block Function() {
    Block b;
    b.Op(OP_STEPANIMATION);
    b.Op(OP_PLAYERTILECOLLISION);
    b.Op(OP_RETURN);
    return b;
}

Block Startup() {
    Block b;
    b.Op(OP_LOADSHEET, {Str("Objects.gif")});
    // The fifth operand steps through 0, 16, 32 and 48. Draw uses frames 0 and 1, so it is paired
    // with this block.
    for (int32_t f = 0; f < 4; ++f) b.Op(OP_ADDFRAME, {C(-8), C(-8), C(16), C(16), C(f * 16), C(0)});
    b.Op(OP_ATTACHANIMATION, {Str("Player.ani")});
    b.End();
    return b;
}

Block Draw() {
    Block b;
    b.Op(OP_DRAWFRAME, {C(0)});
    b.Op(OP_DRAWANIMATIONFRAME);
    b.Op(OP_DRAWFRAMEFX, {C(1), C(2), Var(VAR_OBJECT_XPOS), Var(VAR_OBJECT_YPOS)});
    b.Op(OP_DRAWDIGITS, {C(0), C(100), C(10), Var(VAR_OBJECT_VALUE0), C(6), C(8), C(1)});
    b.End();
    return b;
}

bool WriteSeed(const std::string &dir, int32_t n, const Program &p) {
    std::vector<uint8_t> bytes = p.Bytes(0, 0);
    std::string path = dir + "/seed-" + std::to_string(n);
    FILE *out = std::fopen(path.c_str(), "wb");
    // The result of fclose counts too, because buffered bytes may fail to reach the disk only
    // then.
    return out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fclose(out) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_bytecode CORPUS_DIR\n");
        return 2;
    }
    std::vector<Program> programs(4);
    // The same block fills all three script slots, so each opcode it emits appears in every one.
    programs[0].types.push_back(TypeScripts{EveryOpcode(), EveryOpcode(), EveryOpcode()});
    programs[1].types.push_back(TypeScripts{EveryVariable(), std::nullopt, std::nullopt});
    programs[2].types.push_back(TypeScripts{ControlFlow(), Draw(), Startup()});
    // A second type with only its first script, sharing the program's function list with the full
    // type above.
    programs[2].types.push_back(TypeScripts{ControlFlow(), std::nullopt, std::nullopt});
    programs[2].functions = {Function()};
    for (int32_t t = 0; t < 8; ++t)
        programs[3].types.push_back(TypeScripts{ControlFlow(), Draw(), Startup()});
    programs[3].functions = {Function(), Function()};
    for (size_t i = 0; i < programs.size(); ++i)
        if (!WriteSeed(argv[1], (int32_t)i, programs[i])) return 1;
    return 0;
}
