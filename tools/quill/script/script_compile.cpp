// Name resolution and code generation: each unit (the global code, then each stage) is laid out as
// its data tables, the frames of its locals, then its functions and events, at the absolute position
// where the engine will load it. Expressions become sequences of the engine's own functions over
// frame words: words of the code area that belong to the compiler, so the temporaries TempValue0-7
// stay the script's own.
#include "tools/quill/script/script_compile.h"

#include "engine/script/script.h" // for the code and table limits
#include "tools/quill/script/script_bytecode.h"
#include "tools/quill/script/script_parse.h"
#include "tools/quill/script/script_tables.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace quill::script {

namespace {

// Highest word a unit may fill: the last word of each engine array stays free, because unset
// events and functions point at it.
constexpr int64_t kCodeLimit = SCRIPTDATA_COUNT - 1;
// The limit is compared with a unit's end, which is one past its last entry. An end equal to the
// limit is still accepted, and the highest entry filled is then JUMPTABLE_COUNT - 2.
constexpr int64_t kJumpLimit = JUMPTABLE_COUNT - 1;
constexpr int kMaxText = SCRIPT_TEXT_SIZE - 1;
constexpr int kGroupLimit = TYPE_GROUP_COUNT - 1;
// This is the highest type number, not a count. Type 0 is BlankObject, so objects take the numbers
// from 1 up to this value.
constexpr int kTypeLimit = OBJECT_TYPE_COUNT - 1;
// Global and stage sound effects share this one range, so CompileGame tests their sum for each
// stage.
constexpr int kSoundLimit = 256;
constexpr int kGlobalVariableLimit = 255; // the configuration stores the count in one byte

// Opcodes the compiler writes by itself, for control flow and calls.
constexpr int32_t kOpEnd = 0;
constexpr int32_t kOpSet = 1;
constexpr int32_t kOpShiftRight = 8;
constexpr int32_t kOpNegate = 14;
constexpr int32_t kOpIfEqual = 19;
constexpr int32_t kOpIfNotEqual = 24;
constexpr int32_t kOpElse = 25;
constexpr int32_t kOpEndIf = 26;
constexpr int32_t kOpWhileEqual = 27;
constexpr int32_t kOpLoop = 33;
constexpr int32_t kOpForeachGroup = 34;
constexpr int32_t kOpForeachType = 35;
constexpr int32_t kOpNext = 36;
constexpr int32_t kOpSwitch = 37;
constexpr int32_t kOpBreak = 38;
constexpr int32_t kOpEndSwitch = 39;
constexpr int32_t kOpCallFunction = 105;
constexpr int32_t kOpReturn = 106;
constexpr int32_t kOpNot = 94;
constexpr int32_t kOpCallNativeStore4 = 134;

// print(...) calls the engine's native function 1, "Print", registered right after SetAchievement.
// Its first operand describes the rest: bits 0-1 the number of values, bit 4 a text comes first (then
// at most two values follow it), bit 5 the next call's text goes on the same line.
constexpr int32_t kPrintNative = 1;
constexpr int32_t kPrintText = 16;
constexpr int32_t kPrintGoesOn = 32;
constexpr const char *kPrintName = "print";

constexpr int kFirstIndexRegisterVariable = 9; // ArrayPos0..ArrayPos7 are variables 9..16
constexpr int kGlobalVariable = 17;
constexpr int kScriptWordVariable = 18;

// Variables that store the 32-bit value exactly, with nothing else happening, and read it back:
// an expression may be computed in them step by step. The others (bytes, integer positions,
// volumes, the running entity, boundaries that move the camera) take only the final value.
bool StoresExactly(int id) {
    static const auto table = [] {
        std::array<bool, 241> t{};
        auto mark = [&](int from, int to) {
            for (int i = from; i <= to; ++i) t[size_t(i)] = true;
        };
        mark(0, 18);    // temporaries, CheckResult, index registers, Global, ScriptWord
        mark(23, 24);   // Object.XPos, Object.YPos
        mark(27, 32);   // velocities, speed, state, rotation, scale
        mark(37, 37);   // alpha
        mark(41, 45);   // animation speed and timer, angle, look positions
        mark(71, 118);  // Object.Value0-47
        mark(121, 121); // Stage.ListPos
        mark(126, 126); // Stage.ActNo
        mark(129, 132); // the new boundaries
        mark(137, 141); // deformation tables, water level
        mark(148, 148); // Camera.Target
        mark(150, 151); // Camera.XPos, Camera.YPos
        mark(157, 161); // scroll offsets, shake, camera adjustment
        mark(202, 207); // 3D floor positions, parallax factor, scroll speed and position of a layer
        mark(210, 228); // parallax groups, the 3D scene, vertices, faces
        mark(230, 231); // face colour, SaveRAM
        return t;
    }();
    return id >= 0 && id < int(table.size()) && table[size_t(id)];
}

// ---- vocabulary lookups ----

const std::map<std::string, const FunctionInfo *> &FunctionMap() {
    // The map is built on the first call and kept for the life of the process. Its keys are lower
    // case because names are matched without regard to case, and its values point into
    // Functions(), so that table must outlive the map.
    static const auto map = [] {
        std::map<std::string, const FunctionInfo *> m;
        for (const auto &f : Functions()) m[Lower(f.name)] = &f;
        return m;
    }();
    return map;
}

const std::map<std::string, const VariableInfo *> &VariableMap() {
    static const auto map = [] {
        std::map<std::string, const VariableInfo *> m;
        for (const auto &v : Variables()) m[Lower(v.name)] = &v;
        return m;
    }();
    return map;
}

const std::map<std::string, int32_t> &ConstantMap() {
    static const auto map = [] {
        // Constants are stored by value here, unlike the pointers in the two maps above. If two
        // names differ only in case, the later entry replaces the earlier one.
        std::map<std::string, int32_t> m;
        for (const auto &c : BuiltinConstants()) m[Lower(c.name)] = c.value;
        return m;
    }();
    return map;
}

// Counts the insertions, deletions and replacements that turn one string into the other, keeping a
// single row of the usual table. "xpos" and "ypos" are 1 apart; an empty string is as far from
// another as that one is long.
size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // `diag` is the upper-left neighbour from the previous row. The cell is about to be
        // overwritten, so the old value is saved in `up` and becomes the neighbour for the next
        // column.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// " (did you mean 'X'?)" for the closest candidate within a few edits, or nothing.
std::string Suggest(const std::string &written, const std::vector<std::string_view> &candidates) {
    // The limit grows with the length of the written name. Seven letters give 7 / 3 = 2 edits, so
    // `best` starts at 3 and a distance of 2 still counts; two letters allow one edit, and a
    // single letter allows none.
    std::string lower = Lower(written);
    // a name a third of which is wrong is a guess, not a slip
    size_t best = std::min(std::max<size_t>(1, lower.size() / 3), lower.size() - 1) + 1;
    std::string_view pick;
    for (auto c : candidates) {
        size_t d = EditDistance(lower, Lower(c));
        // The comparison is strict, so among equally close candidates the first in the list is
        // suggested.
        if (d < best) {
            best = d;
            pick = c;
        }
    }
    return pick.empty() ? "" : " (did you mean '" + std::string(pick) + "'?)";
}

std::string DropSpaces(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += c;
    return out;
}

// ---- resolved names ----

// Where the compiler keeps a body's values: a function's parameters, its result, its locals and the
// steps of its expressions, numbered as slots. The first slots go to temporaries no script of the
// game names (TempValue0-7, the fastest variables the interpreter has), the rest to words of the
// code area from base, the absolute position known once the unit is laid out.
struct Frame {
    int32_t slots = 0;              // slots the body uses at most
    std::vector<int32_t> registers; // the temporaries (variable ids) of slots 0, 1, ...
    int64_t base = -1;
    int32_t Words() const { return std::max(0, slots - int32_t(registers.size())); }
};

// What a variable name stands for.
struct VarTarget {
    const VariableInfo *info = nullptr; // null: index register 8 (only an index can name it)
    bool fixedIndex = false;            // a named global: Global[n] with its number filled in
    int32_t index = 0;
};

struct Scope;

struct Symbol {
    enum class Kind { Alias, Const, Table, Function } kind;
    std::string file;
    Pos pos;
    const Declaration *decl = nullptr;
    const Scope *home = nullptr; // where the definition's own names are looked up
    enum class State { Pending, Resolving, Done, Failed } state = State::Pending;
    int32_t value = 0; // Const value, Table position, Function number
    VarTarget var;     // Alias
    // Function: its frame holds the parameters from slot 0, then the result when it returns one.
    Frame frame;
    bool returnsValue = false;
    std::set<const Symbol *> callees; // the script functions its body calls by name
    bool dynamicCalls = false;        // it calls CallFunction with a number made at run time
};

// Names the configuration supplies to one unit, resolved at compile time.
struct ConfigName {
    std::string key;     // lower case, without spaces, as the engine compares it
    std::string written; // without spaces, for suggestions
    int32_t number;
};

struct ConfigNames {
    // The list is searched from the front, so when two entries have the same key the first one
    // supplies the number.
    std::vector<ConfigName> types;
    std::vector<ConfigName> sounds;
    std::vector<std::string> globals;        // lower-case, index = variable number
    std::vector<std::string> globalsWritten; // as written, for suggestions
};

struct Scope {
    std::map<std::string, std::unique_ptr<Symbol>> symbols;
    const Scope *parent = nullptr;
    // Lookups read this pointer from the scope at hand and do not follow the parent. A global
    // alias or constant is resolved through its home scope, so it sees the global unit's names
    // even when a stage uses it.
    const ConfigNames *config = nullptr;

    // Searches from the inside out: an object file's own names, then the unit's shared names and
    // functions, then, for a stage that uses the global objects, the global unit's shared scope.
    Symbol *Find(const std::string &lower) const {
        for (const Scope *s = this; s; s = s->parent) {
            auto it = s->symbols.find(lower);
            if (it != s->symbols.end()) return it->second.get();
        }
        return nullptr;
    }
};

struct Value {
    enum class Kind { Number, Text, Variable } kind = Kind::Number;
    int32_t number = 0;
    std::string text;
    VarTarget var;
    int32_t mode = 0, indexKind = 0, indexValue = 0;
    const Frame *frame = nullptr; // a frame word: indexValue becomes frame->base + slot
    int32_t slot = 0;
    std::string written; // the name as written, for messages
    Pos pos;

    bool SameVariable(const Value &o) const {
        return kind == Kind::Variable && o.kind == Kind::Variable && var.info == o.var.info &&
               mode == o.mode && (mode == 0 || (indexKind == o.indexKind && indexValue == o.indexValue)) &&
               frame == o.frame && (!frame || slot == o.slot);
    }

    // Whether storing into this variable might change what o reads. Different fields never meet;
    // the same field of entities named by different constant offsets from the running one, or by
    // different constant numbers, do not either. Frame words are the compiler's own.
    bool MayAlias(const Value &o) const {
        if (kind != Kind::Variable || o.kind != Kind::Variable || var.info != o.var.info) return false;
        if (frame || o.frame) return frame == o.frame && slot == o.slot;
        auto offset = [](const Value &v, int64_t &out) {
            if (v.mode == 0) return out = 0, true;
            if (v.indexKind != 0) return false;
            if (v.mode == 2) return out = v.indexValue, true;
            if (v.mode == 3) return out = -int64_t(v.indexValue), true;
            return false;
        };
        int64_t a = 0, b = 0;
        if (offset(*this, a) && offset(o, b)) return a == b;
        if (mode == 1 && o.mode == 1 && indexKind == 0 && o.indexKind == 0) return indexValue == o.indexValue;
        return true;
    }
};

Value NumberValue(int32_t n, Pos pos = {}) {
    Value v;
    v.number = n;
    v.pos = pos;
    return v;
}

Value FrameWord(const Frame *frame, int32_t slot, std::string written, Pos pos) {
    Value v;
    v.kind = Value::Kind::Variable;
    v.var.info = &Variables()[kScriptWordVariable];
    v.mode = 1;
    v.frame = frame;
    v.slot = slot;
    v.written = std::move(written);
    v.pos = pos;
    return v;
}

// The local variables and parameters in sight, innermost block last.
struct LocalScope {
    struct Local {
        Value word;
        Pos pos;
    };
    std::vector<std::map<std::string, Local>> blocks;

    const Local *Find(const std::string &lower) const {
        for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
            if (auto it = b->find(lower); it != b->end()) return &it->second;
        return nullptr;
    }
};

struct FailedResolve {}; // the error has been reported

// The engine's arithmetic, for folding constants: 32-bit wrap-around, a division or remainder by
// zero gives 0, the one overflowing quotient wraps, shift counts are taken modulo 32.
int32_t Arithmetic(const std::string &op, int32_t a, int32_t b) {
    uint32_t ua = uint32_t(a), ub = uint32_t(b);
    if (op == "+") return int32_t(ua + ub);
    if (op == "-") return int32_t(ua - ub);
    if (op == "*") return int32_t(ua * ub);
    if (op == "/") return b == 0 ? 0 : b == -1 ? int32_t(0u - ua) : a / b;
    if (op == "%") return b == 0 || b == -1 ? 0 : a % b;
    if (op == "<<") return int32_t(ua << (b & 31));
    if (op == ">>") return a >> (b & 31);
    if (op == "&") return a & b;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "&&") return a != 0 && b != 0;
    if (op == "||") return a != 0 || b != 0;
    return 0;
}

int32_t ArithmeticOpcode(const std::string &op) {
    static const std::map<std::string, int32_t, std::less<>> kOps = {
        {"+", 2},  {"-", 3},  {"*", 6},  {"/", 7},  {">>", 8},
        {"<<", 9}, {"&", 10}, {"|", 11}, {"^", 12}, {"%", 13}};
    auto it = kOps.find(op);
    return it == kOps.end() ? -1 : it->second;
}

// Offset of a comparison from IfEqual (and WhileEqual): the engine's order of the six tests.
int32_t CompareOffset(const std::string &op) {
    static const std::map<std::string, int32_t, std::less<>> kOffsets = {{"==", 0}, {">", 1},  {">=", 2},
                                                                         {"<", 3},  {"<=", 4}, {"!=", 5}};
    auto it = kOffsets.find(op);
    return it == kOffsets.end() ? -1 : it->second;
}

bool IsComparison(const Expr &e) {
    return e.kind == Expr::Kind::Binary && CompareOffset(e.op) >= 0;
}

bool HasCall(const Expr &e) {
    if (e.kind == Expr::Kind::Call) return true;
    for (const Expr &a : e.args)
        if (HasCall(a)) return true;
    return false;
}

// True when some `return` of the body gives a value: the function then has a result.
bool ReturnsValue(const std::vector<Statement> &body) {
    for (const Statement &s : body) {
        if (s.kind == Statement::Kind::Return && s.hasValue) return true;
        if (ReturnsValue(s.body) || ReturnsValue(s.elseBody)) return true;
    }
    return false;
}

// ---- per-run state ----

class Compiler {
  public:
    Compiler(std::vector<Message> &messages, std::vector<FileUse> &uses) : messages(messages), uses(uses) {}

    std::vector<Message> &messages;
    std::vector<FileUse> &uses;

    void Error(const std::string &file, Pos pos, std::string text) {
        ++errors;
        // A name that is not known is reported where it is first used; later uses in the same file
        // are listed with it instead of repeating the message.
        if (text.starts_with("unknown ")) {
            auto key = file + "\n" + text;
            auto [it, added] = firstUse.emplace(key, messages.size());
            if (!added) {
                Message &first = messages[it->second];
                if (first.line != pos.line || first.column != pos.column)
                    otherUses[it->second].insert(pos.line);
                return;
            }
        }
        messages.push_back({file, pos.line, pos.column, std::move(text), false});
    }
    void Warning(const std::string &file, Pos pos, std::string text) {
        messages.push_back({file, pos.line, pos.column, std::move(text), true});
    }
    int errors = 0;

    // Adds the lines of the later uses to each unknown name's message.
    void FinishMessages() {
        for (auto &[index, lines] : otherUses) {
            lines.erase(messages[index].line);
            if (lines.empty()) continue;
            std::string list;
            for (int line : lines) list += (list.empty() ? "" : ", ") + std::to_string(line);
            messages[index].text +=
                std::string(" (also used at line") + (lines.size() > 1 ? "s " : " ") + list + ")";
        }
    }

    // Defines a name in a scope; false (reported) when any visible name already uses it.
    bool Define(Scope &scope, const std::string &file, Pos pos, const std::string &name, Symbol symbol) {
        if (!NameIsFree(scope, file, pos, name)) return false;
        symbol.file = file;
        symbol.pos = pos;
        symbol.home = &scope;
        scope.symbols[Lower(name)] = std::make_unique<Symbol>(std::move(symbol));
        return true;
    }

    // False (reported) when a built-in name or a visible definition already uses the name.
    bool NameIsFree(const Scope &scope, const std::string &file, Pos pos, const std::string &name) {
        std::string lower = Lower(name);
        std::string what;
        if (FunctionMap().count(lower) || lower == kPrintName)
            what = "a built-in function";
        else if (VariableMap().count(lower))
            what = "a built-in variable";
        else if (ConstantMap().count(lower))
            what = "a built-in constant";
        else if (lower == Lower(kTempObjectRegister))
            what = "the index register of new temporary objects";
        if (!what.empty()) {
            Error(file, pos, "'" + name + "' is already " + what);
            return false;
        }
        std::string first = lower.substr(0, lower.find('.'));
        if (lower.find('.') != std::string::npos &&
            (first == "global" || first == "typename" || first == "sfxname")) {
            Error(file, pos,
                  "names starting with '" + name.substr(0, first.size()) +
                      ".' belong to the configuration and cannot be defined");
            return false;
        }
        if (Symbol *old = scope.Find(lower)) {
            Error(file, pos,
                  "'" + name + "' is already defined at " + old->file + ":" + std::to_string(old->pos.line));
            return false;
        }
        return true;
    }

    // ---- names ----

    std::vector<std::string_view> ValueCandidates(const Scope &scope, const LocalScope *locals = nullptr) {
        std::vector<std::string_view> out;
        for (const auto &v : Variables()) out.push_back(v.name);
        for (const auto &c : BuiltinConstants()) out.push_back(c.name);
        for (const Scope *s = &scope; s; s = s->parent)
            for (const auto &[name, sym] : s->symbols) out.push_back(sym->decl->name);
        if (locals)
            for (const auto &block : locals->blocks)
                for (const auto &[name, local] : block) out.push_back(local.word.written);
        return out;
    }

    // Resolves a configuration name (Global.x, TypeName.x, SfxName.x); false when the name has no
    // such prefix.
    bool ResolveConfigName(const Scope &scope, const std::string &file, const NameRef &name, Value &out) {
        std::string first = Lower(name.parts[0]);
        // TypeName["Blue Ring"] and SfxName["Ring-Loss"] reach names that are not identifiers
        bool quoted = name.parts.size() == 1 && name.index && name.index->isText &&
                      (first == "typename" || first == "sfxname");
        // Global[3] and Global["lives"] have one part and are not `quoted`, so they return false
        // here. They go through Lookup as the built-in array, and ApplyIndex deals with the index.
        if (name.parts.size() < 2 && !quoted) return false;
        if (first != "global" && first != "typename" && first != "sfxname") return false;
        std::string rest = quoted ? name.index->text : "";
        // The parts behind the prefix are joined again with dots, so "Global.a.b" looks for a
        // variable called "a.b".
        for (size_t i = 1; i < name.parts.size(); ++i) rest += (i > 1 ? "." : "") + name.parts[i];
        if (name.index && !quoted) {
            Error(file, name.index->pos, "'" + name.Joined() + "' takes no index");
            throw FailedResolve{};
        }
        const ConfigNames &config = *scope.config;
        out.pos = name.pos;
        out.written = name.Joined();
        if (first == "global") {
            // The whole Value is replaced here, so the written name has to be set again
            // afterwards; WarnAboutStores prints it.
            out = NamedGlobal(config, file, name.pos, rest);
            out.written = name.Joined();
            return true;
        }
        const auto &list = first == "typename" ? config.types : config.sounds;
        // Spaces and case are removed on both sides. An object listed as "Blue Ring" has the key
        // "bluering" and is found by TypeName.BlueRing as well as by TypeName["Blue Ring"].
        std::string key = Lower(DropSpaces(rest));
        for (const auto &n : list)
            if (n.key == key) {
                out.kind = Value::Kind::Number;
                out.number = n.number;
                return true;
            }
        std::vector<std::string_view> candidates;
        for (const auto &n : list) candidates.push_back(n.written);
        Error(file, name.pos,
              std::string(first == "typename" ? "unknown object type '" : "unknown sound effect '") + rest +
                  "'" + Suggest(rest, candidates));
        // Returning false would mean "not a configuration name", and the caller would go on to
        // report the name a second time through Lookup. An unknown name therefore has to throw.
        throw FailedResolve{};
    }

    Value NamedGlobal(const ConfigNames &config, const std::string &file, Pos pos, const std::string &name) {
        // Global variables are matched without regard to case, but spaces are kept, unlike in type
        // and sound names. The position in the list is the variable's number.
        std::string key = Lower(name);
        for (size_t i = 0; i < config.globals.size(); ++i)
            if (config.globals[i] == key) {
                Value v;
                v.kind = Value::Kind::Variable;
                v.var.info = &Variables()[kGlobalVariable];
                v.var.fixedIndex = true;
                v.var.index = int32_t(i);
                // Resolve returns a configuration name without calling ApplyIndex, so the finished
                // operand, mode 1 with a numeric index, has to be filled in here.
                v.mode = 1;
                v.indexValue = int32_t(i);
                v.pos = pos;
                return v;
            }
        std::vector<std::string_view> candidates(config.globalsWritten.begin(), config.globalsWritten.end());
        Error(file, pos, "unknown global variable '" + name + "'" + Suggest(name, candidates));
        throw FailedResolve{};
    }

    // Looks a plain (not configuration) name up: a symbol of the scope chain, a built-in variable or
    // constant. Returns the kind found through the out parameters.
    enum class Found { Nothing, Variable, Number, Register8, BuiltinFunction, ScriptFunction };
    Found Lookup(const Scope &scope, const std::string &file, const NameRef &name, VarTarget &var,
                 int32_t &number) {
        std::string lower = Lower(name.Joined());
        if (Symbol *sym = scope.Find(lower)) {
            switch (sym->kind) {
                case Symbol::Kind::Alias:
                    ResolveAlias(*sym);
                    var = sym->var;
                    return var.info ? Found::Variable : Found::Register8;
                case Symbol::Kind::Const: number = EvaluateConst(*sym); return Found::Number;
                case Symbol::Kind::Table: number = sym->value; return Found::Number;
                case Symbol::Kind::Function: number = sym->value; return Found::ScriptFunction;
            }
        }
        auto v = VariableMap().find(lower);
        if (v != VariableMap().end()) {
            var = {v->second, false, 0};
            return Found::Variable;
        }
        auto c = ConstantMap().find(lower);
        if (c != ConstantMap().end()) {
            number = c->second;
            return Found::Number;
        }
        if (lower == Lower(kTempObjectRegister)) return Found::Register8;
        if (FunctionMap().count(lower) || lower == kPrintName) return Found::BuiltinFunction;
        return Found::Nothing;
    }

    void ResolveAlias(Symbol &sym) {
        if (sym.state == Symbol::State::Done) return;
        if (sym.state == Symbol::State::Failed) throw FailedResolve{};
        if (sym.state == Symbol::State::Resolving) {
            Error(sym.file, sym.pos,
                  "alias '" + sym.decl->name + "' stands, through other aliases, for itself");
            sym.state = Symbol::State::Failed;
            throw FailedResolve{};
        }
        sym.state = Symbol::State::Resolving;
        try {
            const NameRef &target = sym.decl->target;
            Value v;
            if (ResolveConfigName(*sym.home, sym.file, target, v)) {
                if (v.kind != Value::Kind::Variable) {
                    Error(sym.file, target.pos,
                          "an alias stands for a variable; write 'const' to name a number");
                    throw FailedResolve{};
                }
                sym.var = v.var;
            } else {
                int32_t number = 0;
                switch (Lookup(*sym.home, sym.file, target, sym.var, number)) {
                    case Found::Variable: break;
                    case Found::Register8: sym.var = {}; break;
                    case Found::Number:
                    case Found::ScriptFunction:
                        Error(sym.file, target.pos,
                              "an alias stands for a variable; write 'const' to name a number");
                        throw FailedResolve{};
                    case Found::BuiltinFunction:
                        Error(sym.file, target.pos,
                              "'" + target.Joined() + "' is a function, not a variable");
                        throw FailedResolve{};
                    case Found::Nothing:
                        Error(sym.file, target.pos,
                              "unknown variable '" + target.Joined() + "'" +
                                  Suggest(target.Joined(), ValueCandidates(*sym.home)));
                        throw FailedResolve{};
                }
            }
            sym.state = Symbol::State::Done;
        } catch (const FailedResolve &) {
            sym.state = Symbol::State::Failed;
            throw;
        }
    }

    int32_t EvaluateConst(Symbol &sym) {
        if (sym.state == Symbol::State::Done) return sym.value;
        if (sym.state == Symbol::State::Failed) throw FailedResolve{};
        if (sym.state == Symbol::State::Resolving) {
            Error(sym.file, sym.pos, "constant '" + sym.decl->name + "' is defined through itself");
            sym.state = Symbol::State::Failed;
            throw FailedResolve{};
        }
        sym.state = Symbol::State::Resolving;
        try {
            sym.value = ConstantOf(*sym.home, sym.file, sym.decl->value, "a constant");
            sym.state = Symbol::State::Done;
            return sym.value;
        } catch (const FailedResolve &) {
            sym.state = Symbol::State::Failed;
            throw;
        }
    }

    // The value of an expression that must be fixed when compiling (a constant, a table entry, a
    // case label); `what` names it in the message when it is not.
    int32_t ConstantOf(const Scope &scope, const std::string &file, const Expr &e, const std::string &what) {
        if (auto v = Fold(scope, file, e)) return *v;
        const Expr &culprit = NonConstantPart(scope, file, e);
        if (culprit.kind == Expr::Kind::Text)
            Error(file, culprit.pos, what + " is a number, not a string");
        else if (culprit.kind == Expr::Kind::Call)
            Error(file, culprit.pos, what + " is fixed when compiling and cannot call a function");
        else if (&culprit == &e)
            Error(file, culprit.pos, what + " is a number; write 'alias' to name a variable");
        else
            Error(file, culprit.pos,
                  what + " is fixed when compiling, but '" + culprit.name.Joined() + "' is a variable");
        throw FailedResolve{};
    }

    // The first leaf that keeps an expression from folding: a variable, a text or a call.
    const Expr &NonConstantPart(const Scope &scope, const std::string &file, const Expr &e) {
        if (e.kind == Expr::Kind::Unary || e.kind == Expr::Kind::Binary) {
            for (const Expr &a : e.args)
                if (!Fold(scope, file, a)) return NonConstantPart(scope, file, a);
        }
        return e;
    }

    // The number an expression of constants folds to, computed as the engine would; nothing when it
    // reads a variable, holds a text or calls a function. Unknown names are reported (and thrown).
    std::optional<int32_t> Fold(const Scope &scope, const std::string &file, const Expr &e,
                                const LocalScope *locals = nullptr) {
        switch (e.kind) {
            case Expr::Kind::Number: return int32_t(e.number);
            case Expr::Kind::Text:
            case Expr::Kind::Call: return std::nullopt;
            case Expr::Kind::Name: {
                Value v = Resolve(scope, file, e, locals);
                if (v.kind == Value::Kind::Number) return v.number;
                return std::nullopt;
            }
            case Expr::Kind::Unary: {
                auto a = Fold(scope, file, e.args[0], locals);
                if (!a) return std::nullopt;
                if (e.op == "-") return int32_t(0u - uint32_t(*a));
                if (e.op == "~") return ~*a;
                return *a == 0; // "!"
            }
            case Expr::Kind::Binary: {
                auto a = Fold(scope, file, e.args[0], locals);
                auto b = Fold(scope, file, e.args[1], locals);
                if (!a || !b) return std::nullopt;
                return Arithmetic(e.op, *a, *b);
            }
        }
        return std::nullopt;
    }

    // Resolves a leaf of an expression: a literal, a string, a constant, a local or a variable
    // reference with its index.
    Value Resolve(const Scope &scope, const std::string &file, const Expr &op,
                  const LocalScope *locals = nullptr) {
        Value out;
        out.pos = op.pos;
        if (op.kind == Expr::Kind::Number) {
            out.number = int32_t(op.number);
            return out;
        }
        if (op.kind == Expr::Kind::Text) {
            if (op.text.size() > size_t(kMaxText)) {
                Error(file, op.pos,
                      "string of " + std::to_string(op.text.size()) +
                          " characters; the engine holds at most " + std::to_string(kMaxText));
                throw FailedResolve{};
            }
            out.kind = Value::Kind::Text;
            out.text = op.text;
            return out;
        }
        const NameRef &name = op.name;
        out.written = name.Joined();
        if (locals && name.parts.size() == 1)
            if (const LocalScope::Local *local = locals->Find(Lower(name.parts[0]))) {
                if (name.index) {
                    Error(file, name.index->pos,
                          "'" + name.Joined() + "' is a local variable and takes no index");
                    throw FailedResolve{};
                }
                Value v = local->word;
                v.pos = op.pos;
                v.written = name.parts[0];
                return v;
            }
        Value config;
        if (ResolveConfigName(scope, file, name, config)) {
            config.pos = op.pos;
            return config;
        }
        VarTarget var;
        int32_t number = 0;
        switch (Lookup(scope, file, name, var, number)) {
            case Found::Number:
            case Found::ScriptFunction:
                if (name.index) {
                    Error(file, name.index->pos, "'" + name.Joined() + "' is a constant and takes no index");
                    throw FailedResolve{};
                }
                out.number = number;
                return out;
            case Found::Variable:
                out.kind = Value::Kind::Variable;
                out.var = var;
                ApplyIndex(scope, file, name, out, locals);
                return out;
            case Found::Register8:
                Error(file, op.pos,
                      "'" + name.Joined() +
                          "' is the index register of new temporary objects; it can only be used as an "
                          "index, as in Object[" +
                          std::string(kTempObjectRegister) + "].XPos");
                throw FailedResolve{};
            case Found::BuiltinFunction:
                Error(file, op.pos,
                      "'" + name.Joined() + "' is a function: call it with its operands, as in " +
                          name.Joined() + "(...)");
                throw FailedResolve{};
            case Found::Nothing: break;
        }
        Error(file, op.pos,
              "unknown name '" + name.Joined() + "'" +
                  Suggest(name.Joined(), ValueCandidates(scope, locals)));
        throw FailedResolve{};
    }

    void ApplyIndex(const Scope &scope, const std::string &file, const NameRef &name, Value &v,
                    const LocalScope *locals) {
        const VariableInfo &info = *v.var.info;
        if (v.var.fixedIndex) {
            if (name.index) {
                Error(file, name.index->pos,
                      "'" + name.Joined() + "' names one global variable and takes no index");
                throw FailedResolve{};
            }
            v.mode = 1;
            v.indexKind = 0;
            v.indexValue = v.var.index;
            return;
        }
        if (!name.index) {
            if (info.index == VariableIndex::Array) {
                Error(file, name.pos,
                      "'" + std::string(info.name) + "' is an array and needs an index, as in " +
                          std::string(info.name) + "[0]");
                throw FailedResolve{};
            }
            v.mode = 0;
            return;
        }
        const IndexSyntax &ix = *name.index;
        if (info.index == VariableIndex::Scalar) {
            Error(file, ix.pos, "'" + std::string(info.name) + "' is a single value and takes no index");
            throw FailedResolve{};
        }
        v.mode = ix.sign == 0 ? 1 : ix.sign > 0 ? 2 : 3;
        if (ix.isText) {
            if (info.id != kGlobalVariable || ix.sign != 0) {
                Error(file, ix.pos, "only Global takes a quoted name as its index");
                throw FailedResolve{};
            }
            Value g = NamedGlobal(*scope.config, file, ix.pos, ix.text);
            v.indexValue = g.indexValue;
            return;
        }
        int32_t number = 0;
        bool isNumber = ix.isNumber;
        const std::string registers =
            "an index is a number, a constant or an index register (ArrayPos0 to ArrayPos7, " +
            std::string(kTempObjectRegister) + ")";
        if (ix.isNumber) {
            number = int32_t(ix.number);
        } else {
            NameRef inner;
            inner.parts = ix.name;
            inner.pos = ix.pos;
            VarTarget reg;
            Value config;
            if (locals && inner.parts.size() == 1 && locals->Find(Lower(inner.parts[0]))) {
                Error(file, ix.pos,
                      "'" + inner.Joined() + "' is a local variable and cannot be an index: " + registers +
                          "; copy it into one first, as in ArrayPos0 = " + inner.Joined());
                throw FailedResolve{};
            }
            if (ResolveConfigName(scope, file, inner, config)) {
                if (config.kind != Value::Kind::Number) {
                    Error(file, ix.pos,
                          "an index must be a number, a constant or an index register (ArrayPos0 to "
                          "ArrayPos7, " +
                              std::string(kTempObjectRegister) + ")");
                    throw FailedResolve{};
                }
                number = config.number;
                isNumber = true;
            } else {
                switch (Lookup(scope, file, inner, reg, number)) {
                    case Found::Number:
                    case Found::ScriptFunction: isNumber = true; break;
                    case Found::Register8:
                        v.indexKind = 1;
                        v.indexValue = 8;
                        return;
                    case Found::Variable:
                        if (!reg.fixedIndex && reg.info->id >= kFirstIndexRegisterVariable &&
                            reg.info->id < kFirstIndexRegisterVariable + 8) {
                            v.indexKind = 1;
                            v.indexValue = reg.info->id - kFirstIndexRegisterVariable;
                            return;
                        }
                        Error(file, ix.pos, "'" + inner.Joined() + "' cannot be an index: " + registers);
                        throw FailedResolve{};
                    case Found::BuiltinFunction:
                    case Found::Nothing:
                        Error(file, ix.pos,
                              "unknown name '" + inner.Joined() + "' in the index" +
                                  Suggest(inner.Joined(), ValueCandidates(scope)));
                        throw FailedResolve{};
                }
            }
        }
        if (isNumber) {
            if (number < 0) {
                Error(
                    file, ix.pos,
                    "an index cannot be negative" +
                        std::string(ix.sign == 0 ? "; write [-N] for an object before the running one" : ""));
                throw FailedResolve{};
            }
            if (ix.sign == 0 && info.arraySize > 0 && number >= info.arraySize) {
                Error(file, ix.pos,
                      "index " + std::to_string(number) + " is outside " + std::string(info.name) +
                          " (0 to " + std::to_string(info.arraySize - 1) + ")");
                throw FailedResolve{};
            }
            v.indexKind = 0;
            v.indexValue = number;
        }
    }

  private:
    std::map<std::string, size_t> firstUse;    // unknown-name message key -> its message
    std::map<size_t, std::set<int>> otherUses; // message -> lines of the later uses
};
// ---- code of one event or function ----

struct FrameFixup {
    size_t at; // the code word that holds the frame word's position
    const Frame *frame;
    int32_t slot;
};

struct BodyCode {
    std::vector<int32_t> code; // positions relative to the body's first word
    std::vector<int32_t> jump; // indices relative to the body's jump-table base
    std::vector<FrameFixup> fixups;
    std::vector<std::pair<int32_t, int>> lines; // an instruction's position and its source line
    int32_t slots = 0;                          // frame slots the body needs
    std::set<const Symbol *> callees;           // script functions it calls by name
    bool dynamicCalls = false;                  // CallFunction with a number made at run time
};

constexpr int kIXPosVariable = 25, kIYPosVariable = 26, kXPosVariable = 23, kYPosVariable = 24;

// Integer positions are the full positions shifted: they share their storage.
int StorageOf(const VariableInfo *info) {
    if (info->id == kIXPosVariable) return kXPosVariable;
    if (info->id == kIYPosVariable) return kYPosVariable;
    return info->id;
}

// A built-in that gives one result in its first operand and only reads the others: Sin256(angle),
// Random(range), ReadTable(element, table)... can stand in an expression without its first operand.
bool IsValueFunction(const FunctionInfo &f) {
    size_t n = OperandCount(f);
    if (f.form != FunctionForm::Call || f.opcode == kOpSet || n < 1 || UseOf(f, 0) != OperandUse::Out)
        return false;
    for (size_t i = 1; i < n; ++i)
        if (UseOf(f, i) != OperandUse::In && UseOf(f, i) != OperandUse::Text) return false;
    return true;
}

// Value functions that leave their result operand as it was in some cases (an element outside the
// table, an unknown property): in an expression their result is 0 then.
bool MayKeepResult(const FunctionInfo &f) {
    return f.opcode == 109 || f.opcode == 115 || f.opcode == 117 || f.opcode == 126 || f.opcode == 128;
}

class BodyCompiler {
  public:
    // self: the function being compiled, null for an event; frame: where the body's words go.
    BodyCompiler(Compiler &c, const Scope &scope, const std::string &file, Symbol *self, const Frame *frame)
        : c(c), scope(scope), file(file), self(self), inFunction(self != nullptr), frame(frame) {}

    BodyCode Compile(const Declaration &d) {
        locals.blocks.emplace_back();
        line = d.pos.line;
        if (self) {
            for (size_t i = 0; i < d.params.size(); ++i) {
                const Parameter &p = d.params[i];
                std::string lower = Lower(p.name);
                if (locals.Find(lower)) {
                    c.Error(file, p.pos, "parameter '" + p.name + "' is named twice");
                    continue;
                }
                if (!c.NameIsFree(scope, file, p.pos, p.name)) continue;
                locals.blocks.back()[lower] = {FrameWord(frame, int32_t(i), p.name, p.pos), p.pos};
            }
            nextSlot = int32_t(d.params.size()) + (self->returnsValue ? 1 : 0);
            maxSlot = nextSlot;
        }
        Statements(d.body);
        line = d.closePos.line > 0 ? d.closePos.line : line;
        bool endsWithReturn = !d.body.empty() && d.body.back().kind == Statement::Kind::Return;
        if (self && self->returnsValue && !endsWithReturn)
            Instr(kOpSet, {Result(d.closePos), NumberValue(0)});
        Op(inFunction ? kOpReturn : kOpEnd);
        out.slots = maxSlot;
        return std::move(out);
    }

  private:
    Compiler &c;
    const Scope &scope;
    const std::string &file;
    Symbol *self;
    bool inFunction;
    const Frame *frame;
    BodyCode out;
    LocalScope locals;
    int32_t nextSlot = 0, maxSlot = 0; // frame words in use, and the most ever in use
    int line = 0;                      // the source line of the instructions being written

    struct OpenBlock {
        Statement::Kind kind;
    };
    std::vector<OpenBlock> open; // the blocks whose jump table index is on the engine's stack

    int32_t Here() const { return int32_t(out.code.size()); }

    // Returns an index rather than a pointer, because nested blocks enlarge the table and may move
    // it. The words are 0 until the block's end is known and its positions are filled in.
    int32_t Reserve(size_t words) {
        int32_t k = int32_t(out.jump.size());
        out.jump.resize(out.jump.size() + words, 0);
        return k;
    }

    // ---- writing instructions ----

    void Op(int32_t opcode) {
        if (out.lines.empty() || out.lines.back().second != line) out.lines.push_back({Here(), line});
        out.code.push_back(opcode);
    }

    void Instr(int32_t opcode, std::initializer_list<Value> operands) {
        Op(opcode);
        for (const Value &v : operands) EmitValue(v);
    }

    void EmitValue(const Value &v) {
        switch (v.kind) {
            case Value::Kind::Number:
                out.code.push_back(kOperandNumber);
                out.code.push_back(v.number);
                break;
            case Value::Kind::Text: {
                out.code.push_back(kOperandString);
                auto words = PackString(v.text);
                out.code.insert(out.code.end(), words.begin(), words.end());
                break;
            }
            case Value::Kind::Variable:
                out.code.push_back(kOperandVariable);
                if (v.frame && size_t(v.slot) < v.frame->registers.size()) {
                    out.code.push_back(0); // a temporary of the frame: no index
                    out.code.push_back(v.frame->registers[size_t(v.slot)]);
                    break;
                }
                out.code.push_back(v.mode);
                if (v.mode != 0) {
                    out.code.push_back(v.indexKind);
                    if (v.frame) out.fixups.push_back({out.code.size(), v.frame, v.slot});
                    out.code.push_back(v.indexValue);
                }
                out.code.push_back(v.var.info->id);
                break;
        }
    }

    // ---- frame words ----

    Value Scratch(Pos pos) {
        int32_t slot = nextSlot++;
        maxSlot = std::max(maxSlot, nextSlot);
        return FrameWord(frame, slot, "a step of an expression", pos);
    }

    // Gives back the scratch words taken since it was made.
    struct ScratchMark {
        BodyCompiler &b;
        int32_t slot;
        explicit ScratchMark(BodyCompiler &b) : b(b), slot(b.nextSlot) {}
        ~ScratchMark() { b.nextSlot = slot; }
    };

    Value Result(Pos pos) const {
        return FrameWord(&self->frame, int32_t(self->decl->params.size()),
                         "the result of " + self->decl->name, pos);
    }
    static Value ResultOf(const Symbol &f, Pos pos) {
        return FrameWord(&f.frame, int32_t(f.decl->params.size()), "the result of " + f.decl->name, pos);
    }
    static Value ParameterOf(const Symbol &f, size_t i, Pos pos) {
        return FrameWord(&f.frame, int32_t(i), f.decl->params[i].name, pos);
    }

    // ---- statements ----

    void Statements(const std::vector<Statement> &list) {
        for (const auto &s : list) Guarded(s);
    }

    // A statement's own block of locals: they are gone, and their words free, after it.
    void Block(const std::vector<Statement> &list) {
        int32_t before = nextSlot;
        locals.blocks.emplace_back();
        Statements(list);
        locals.blocks.pop_back();
        nextSlot = before;
    }

    // A statement that fails is reported and left out; the rest of the body is still checked. Only
    // a local keeps the frame word it takes.
    void Guarded(const Statement &s) {
        int32_t before = nextSlot;
        try {
            line = s.pos.line;
            One(s);
        } catch (const FailedResolve &) {
            nextSlot = before;
            return;
        }
        if (s.kind != Statement::Kind::Var) nextSlot = before;
    }

    std::string Describe(const FunctionInfo &f, size_t i) {
        return "operand " + std::to_string(i + 1) + " ('" + std::string(OperandName(f, i)) + "') of " +
               std::string(f.name);
    }

    static bool IsLeaf(const Expr &e) {
        return e.kind == Expr::Kind::Number || e.kind == Expr::Kind::Text || e.kind == Expr::Kind::Name;
    }

    // Checks one operand against what the function does with it.
    void Check(const FunctionInfo &f, size_t i, const Value &v) {
        // The cases either return, throw their own message, or break out to the common message at
        // the end, which is reached only by a string where none is allowed.
        OperandUse use = UseOf(f, i);
        switch (use) {
            case OperandUse::Text:
                if (v.kind != Value::Kind::Text) {
                    c.Error(file, v.pos, Describe(f, i) + " must be a string");
                    throw FailedResolve{};
                }
                return;
            case OperandUse::Out:
            case OperandUse::InOut:
                // A string is left to the message at the end, so that "must be a variable" is kept
                // for numbers.
                if (v.kind == Value::Kind::Text) break;
                if (v.kind != Value::Kind::Variable) {
                    c.Error(file, v.pos,
                            Describe(f, i) + " must be a variable: " + std::string(f.name) +
                                " stores its result there");
                    throw FailedResolve{};
                }
                if (v.var.info->readOnly) {
                    c.Error(file, v.pos, "'" + std::string(v.var.info->name) + "' is read-only");
                    throw FailedResolve{};
                }
                return;
            case OperandUse::In:
            // These uses accept a number as well as a variable, so nothing but a string is
            // refused.
            case OperandUse::MayOut:
            case OperandUse::Block:
                if (v.kind != Value::Kind::Text) return;
                break;
        }
        c.Error(file, v.pos, "a string where a number is needed (" + Describe(f, i) + ")");
        throw FailedResolve{};
    }

    // The engine writes every variable operand of a storing function back, in order.
    void WarnAboutStores(const FunctionInfo &f, const std::vector<Value> &values, size_t first) {
        if (!f.stores) return;
        for (size_t i = first; i < values.size(); ++i) {
            const Value &v = values[i];
            if (v.kind != Value::Kind::Variable) continue;
            OperandUse use = UseOf(f, i);
            if (use == OperandUse::In && v.var.info->lossyStore)
                c.Warning(file, v.pos,
                          std::string(f.name) + " writes its operands back, so '" +
                              std::string(v.var.info->name) +
                              "' is stored again and loses its fraction; read Object.XPos/YPos and shift by "
                              "16 instead (in an expression, such as Object.IXPos + 0, it is read so)");
            if ((use == OperandUse::Out || use == OperandUse::InOut) && f.opcode != kOpSet)
                for (size_t j = i + 1; j < values.size(); ++j)
                    if (values[j].SameVariable(v))
                        c.Warning(file, values[j].pos,
                                  "'" + values[j].written + "' appears twice: " + std::string(f.name) +
                                      " writes its operands back in order, so the result in operand " +
                                      std::to_string(i + 1) + " is overwritten by the old value");
        }
    }

    void CheckCount(const FunctionInfo &f, size_t given, size_t skip, Pos pos) {
        size_t want = OperandCount(f) - skip;
        if (given == want) return;
        std::string sig;
        for (size_t i = skip; i < OperandCount(f); ++i)
            sig += (i > skip ? ", " : "") + std::string(OperandName(f, i));
        c.Error(file, pos,
                std::string(f.name) + "(" + sig + ") takes " + std::to_string(want) + " operand" +
                    (want == 1 ? "" : "s") + ", not " + std::to_string(given));
        throw FailedResolve{};
    }

    // A call whose operands are all plain values: the function itself, operand by operand.
    void EmitCall(const FunctionInfo &f, const std::vector<Expr> &args, Pos pos) {
        CheckCount(f, args.size(), 0, pos);
        std::vector<Value> values;
        bool failed = false;
        for (size_t i = 0; i < args.size(); ++i) {
            try {
                OperandUse use = UseOf(f, i);
                bool asWritten = IsLeaf(args[i]) || use == OperandUse::Text || use == OperandUse::Out ||
                                 use == OperandUse::InOut;
                values.push_back(asWritten ? Operand(f, i, args[i])
                                           : Eval(args[i], f.stores, Describe(f, i)));
                if (use == OperandUse::In && RunsScript(args, i + 1, args.size()))
                    values.back() = Kept(values.back());
                Check(f, i, values.back());
            } catch (const FailedResolve &) {
                failed = true;
            }
        }
        if (failed) throw FailedResolve{};
        WarnAboutStores(f, values, 0);
        NoteFileUse(f, values);
        Op(f.opcode);
        for (const auto &v : values) EmitValue(v);
    }

    // The functions that load a file by the name they are given, and where the engine looks for it.
    void NoteFileUse(const FunctionInfo &f, const std::vector<Value> &values) {
        static const std::map<int, std::pair<const char *, const char *>> kLoads = {
            {48, {"Data/Sprites/", "the sprite sheet"}},
            {59, {"Data/Palettes/", "the palette"}},
            {70, {"Data/Animations/", "the animation file"}},
            {83, {"Data/Music/", "the music"}},
            {88, {"Data/Music/", "the music"}},
            {123, {"", "the font"}},
            {124, {"", "the text file"}}};
        auto it = kLoads.find(f.opcode);
        if (it == kLoads.end()) return;
        for (const Value &v : values)
            if (v.kind == Value::Kind::Text)
                c.uses.push_back({file, v.pos.line, v.pos.column, it->second.first + v.text,
                                  std::string(it->second.second) + " '" + v.text + "'"});
    }

    // An operand that must be written as it stands: a variable that receives a result, or a text.
    Value Operand(const FunctionInfo &f, size_t i, const Expr &e) {
        if (!IsLeaf(e)) {
            OperandUse use = UseOf(f, i);
            c.Error(file, e.pos,
                    use == OperandUse::Text ? Describe(f, i) + " must be a string"
                                            : Describe(f, i) + " must be a variable: " + std::string(f.name) +
                                                  " stores its result there");
            throw FailedResolve{};
        }
        return c.Resolve(scope, file, e, &locals);
    }

    // Pops the jump-table stack for every block opened inside the one being left, with EndIf,
    // which only pops; the engine would otherwise pair a later Else, Loop or Next with a stale entry.
    void Unwind(size_t blocks) {
        for (size_t i = 0; i < blocks; ++i) Op(kOpEndIf);
    }

    // In an event, return ends it; the stack is left empty there too, so nothing depends on the
    // interpreter resetting it.
    void EmitReturn() {
        Unwind(open.size());
        Op(inFunction ? kOpReturn : kOpEnd);
    }

    // Tells whether a break in this list belongs to the surrounding loop. It looks into if blocks
    // but not into inner loops or switches, which take their own breaks; it must agree with the
    // search in One, or the loop would reserve too few jump-table words.
    static bool BreakTargets(const std::vector<Statement> &list) {
        for (const auto &s : list) {
            if (s.kind == Statement::Kind::Break) return true;
            if (s.kind == Statement::Kind::If && (BreakTargets(s.body) || BreakTargets(s.elseBody)))
                return true;
        }
        return false;
    }

    void One(const Statement &s) {
        switch (s.kind) {
            case Statement::Kind::Call: Call(s); break;
            case Statement::Kind::Assign: Assign(s); break;
            case Statement::Kind::Var: Var(s); break;
            case Statement::Kind::If: If(s); break;
            case Statement::Kind::While: While(s); break;
            case Statement::Kind::Foreach: Foreach(s); break;
            case Statement::Kind::Switch: Switch(s); break;
            case Statement::Kind::Case:
            case Statement::Kind::Default: break; // handled by Switch
            case Statement::Kind::Break: {
                size_t inner = 0;
                while (inner < open.size() && open[open.size() - 1 - inner].kind == Statement::Kind::If)
                    ++inner;
                if (inner == open.size()) {
                    c.Error(file, s.pos, "break outside a loop or switch");
                    return;
                }
                Unwind(inner);
                Op(kOpBreak);
                break;
            }
            case Statement::Kind::Return: Return(s); break;
        }
    }

    void Return(const Statement &s) {
        if (s.hasValue) {
            if (!self) {
                c.Error(file, s.value.pos, "an event gives no result: write return alone");
                throw FailedResolve{};
            }
            EvalInto(s.value, Result(s.pos), "the result of " + self->decl->name);
        } else if (self && self->returnsValue) {
            c.Error(file, s.pos,
                    "'" + self->decl->name + "' gives a result at another return: give one here too");
            throw FailedResolve{};
        }
        EmitReturn();
    }

    Symbol *ScriptFunction(const NameRef &name) {
        if (name.index) return nullptr;
        Symbol *sym = scope.Find(Lower(name.Joined()));
        return sym && sym->kind == Symbol::Kind::Function ? sym : nullptr;
    }

    [[noreturn]] void UnknownFunction(const NameRef &callee, Pos pos) {
        VarTarget var;
        int32_t number;
        Compiler::Found found =
            callee.index ? Compiler::Found::Nothing : c.Lookup(scope, file, callee, var, number);
        bool local = !callee.index && callee.parts.size() == 1 && locals.Find(Lower(callee.parts[0]));
        if (local || found == Compiler::Found::Variable || found == Compiler::Found::Number) {
            c.Error(file, pos, "'" + callee.Joined() + "' is not a function");
            throw FailedResolve{};
        }
        std::vector<std::string_view> candidates;
        for (const auto &f : Functions()) candidates.push_back(f.name);
        candidates.push_back(kPrintName);
        for (const Scope *sc = &scope; sc; sc = sc->parent)
            for (const auto &[name, sym] : sc->symbols)
                if (sym->kind == Symbol::Kind::Function) candidates.push_back(sym->decl->name);
        c.Error(file, pos,
                "unknown function '" + callee.Joined() + "'" + Suggest(callee.Joined(), candidates));
        throw FailedResolve{};
    }

    void Call(const Statement &s) {
        if (Symbol *sym = ScriptFunction(s.callee)) {
            CallScript(*sym, s.args, s.pos);
            return;
        }
        std::string lower = Lower(s.callee.Joined());
        if (lower == kPrintName && !s.callee.index) {
            Print(s);
            return;
        }
        auto it = FunctionMap().find(lower);
        if (it == FunctionMap().end() || s.callee.index) UnknownFunction(s.callee, s.pos);
        const FunctionInfo &f = *it->second;
        if (f.form == FunctionForm::Statement) {
            std::string how;
            if (f.opcode >= 19 && f.opcode <= 26)
                how = "an if statement: if a == b { ... } else { ... }";
            else if (f.opcode >= 27 && f.opcode <= 33)
                how = "a while statement: while a < b { ... }";
            else if (f.opcode >= 34 && f.opcode <= 36)
                how = "a foreach statement: foreach ArrayPos0 in group 0 { ... }";
            else
                how = "a switch statement (switch value { case 1: ... break })";
            c.Error(file, s.pos, "'" + std::string(f.name) + "' is written as " + how);
            return;
        }
        if (f.opcode == kOpCallFunction && s.args.size() == 1) {
            Symbol *callee = s.args[0].kind == Expr::Kind::Name ? ScriptFunction(s.args[0].name) : nullptr;
            if (callee)
                out.callees.insert(callee);
            else
                out.dynamicCalls = true; // any function may run: the frames it reaches are not known
        }
        EmitCall(f, s.args, s.pos);
    }

    // A script function's parameters get their values, then it runs; its result stays in its frame.
    void CallScript(Symbol &f, const std::vector<Expr> &args, Pos pos) {
        const auto &params = f.decl->params;
        if (args.size() != params.size()) {
            if (params.empty()) {
                c.Error(file, pos, "'" + f.decl->name + "' is a script function and takes no operands");
            } else {
                std::string sig;
                for (const Parameter &p : params) sig += (sig.empty() ? "" : ", ") + p.name;
                c.Error(file, pos,
                        f.decl->name + "(" + sig + ") takes " + std::to_string(params.size()) + " operand" +
                            (params.size() == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
            }
            throw FailedResolve{};
        }
        out.callees.insert(&f);
        ScratchMark keep(*this);
        bool calls = false;
        for (const Expr &a : args) calls = calls || HasCall(a);
        // a call among the operands could run this function itself and overwrite what is already
        // given, so then every operand is computed before any parameter is set
        if (calls) {
            std::vector<Value> values;
            for (size_t i = 0; i < args.size(); ++i) {
                values.push_back(
                    Eval(args[i], true, "operand " + std::to_string(i + 1) + " of " + f.decl->name));
                if (RunsScript(args, i + 1, args.size())) values.back() = Kept(values.back());
            }
            for (size_t i = 0; i < args.size(); ++i) Instr(kOpSet, {ParameterOf(f, i, pos), values[i]});
        } else {
            for (size_t i = 0; i < args.size(); ++i)
                EvalInto(args[i], ParameterOf(f, i, pos),
                         "operand " + std::to_string(i + 1) + " of " + f.decl->name);
        }
        Instr(kOpCallFunction, {NumberValue(f.value)});
    }

    // print(a, "text", b, ...): one Print call per text with the values after it (two at most), or per
    // three values; every call but the last one carries on the line.
    void Print(const Statement &s) {
        const auto &args = s.args;
        size_t i = 0;
        do {
            ScratchMark keep(*this);
            std::vector<Value> operands;
            int32_t desc = 0;
            size_t most = 3;
            if (i < args.size() && args[i].kind == Expr::Kind::Text) {
                operands.push_back(c.Resolve(scope, file, args[i], &locals));
                desc |= kPrintText;
                most = 2;
                ++i;
            }
            size_t end = i;
            while (end - i < most && end < args.size() && args[end].kind != Expr::Kind::Text) ++end;
            size_t values = 0;
            for (; i < end; ++i, ++values) {
                operands.push_back(Eval(args[i], true, "a value print shows"));
                if (RunsScript(args, i + 1, end)) operands.back() = Kept(operands.back());
            }
            desc |= int32_t(values);
            if (i < args.size()) desc |= kPrintGoesOn;
            while (operands.size() < 3) operands.push_back(NumberValue(0));
            Instr(kOpCallNativeStore4,
                  {NumberValue(kPrintNative), NumberValue(desc), operands[0], operands[1], operands[2]});
        } while (i < args.size());
    }

    static const FunctionInfo &AssignFunction(const std::string &op) {
        static const std::map<std::string, int> kOps = {
            {"=", 1},   {"+=", 2},  {"-=", 3},  {"++", 4},  {"--", 5},  {"*=", 6}, {"/=", 7},
            {">>=", 8}, {"<<=", 9}, {"&=", 10}, {"|=", 11}, {"^=", 12}, {"%=", 13}};
        return Functions()[size_t(kOps.at(op))];
    }

    void Assign(const Statement &s) {
        const FunctionInfo &f = AssignFunction(s.op);
        if (s.op == "++" || s.op == "--" || IsLeaf(s.value)) {
            // the function itself: `x = y` is Set(x, y), `x += 2` is Add(x, 2)
            std::vector<Expr> args{s.target};
            if (s.op != "++" && s.op != "--") args.push_back(s.value);
            EmitCall(f, args, s.pos);
            return;
        }
        Value target = c.Resolve(scope, file, s.target, &locals);
        Check(f, 0, target);
        if (s.op == "=") {
            Store(target, s.value);
            return;
        }
        if (!target.frame && RunsScript(s.value)) {
            // target = target op (expression): the target is read before the expression's functions
            // run, and the result is stored once
            Value t = Kept(target);
            Value v = Eval(s.value, true, Describe(f, 1));
            Instr(f.opcode, {t, v});
            Instr(kOpSet, {target, t});
            return;
        }
        Value v = Eval(s.value, true, Describe(f, 1));
        Instr(f.opcode, {target, v});
    }

    // target = value, computed in the target itself where nothing can tell (the target stores the
    // value exactly and the value does not read it after it is first written), else computed apart
    // and stored once.
    void Store(const Value &target, const Expr &value) {
        const std::string context = "operand 2 ('value') of Set";
        // A built-in's other operands are written back after its result, which a target like
        // Stage.EntityPos would point elsewhere first: such a target takes the result apart.
        if (value.kind == Expr::Kind::Call &&
            (StoresExactly(target.var.info->id) || ScriptFunction(value.name))) {
            CallInto(value, target);
            return;
        }
        if (StoresExactly(target.var.info->id) && !HasCall(value) &&
            !ReadsAlias(value, target, Leftmost(value))) {
            EvalInto(value, target, context);
            return;
        }
        Value v = Eval(value, true, context);
        Instr(kOpSet, {target, v});
    }

    void Var(const Statement &s) {
        const std::string &name = s.target.name.parts[0];
        std::string lower = Lower(name);
        if (const LocalScope::Local *old = locals.Find(lower)) {
            c.Error(file, s.target.pos,
                    "'" + name + "' is already a local variable here (from line " +
                        std::to_string(old->pos.line) + ")");
            throw FailedResolve{};
        }
        if (!c.NameIsFree(scope, file, s.target.pos, name)) throw FailedResolve{};
        Value word = Scratch(s.target.pos);
        word.written = name;
        int32_t kept = nextSlot;
        if (!s.hasValue) {
            Instr(kOpSet, {word, NumberValue(0)});
        } else if (IsLeaf(s.value)) {
            const FunctionInfo &set = Functions()[kOpSet];
            Value v = c.Resolve(scope, file, s.value, &locals);
            Check(set, 1, v);
            WarnAboutStores(set, {word, v}, 0);
            Instr(kOpSet, {word, v});
        } else {
            Store(word, s.value);
        }
        nextSlot = kept;
        locals.blocks.back()[lower] = {word, s.target.pos};
    }

    // ---- expressions ----

    // The operand an expression is when it needs no code: a number, a text, a constant, a
    // variable, or operators over constants, folded.
    std::optional<Value> Direct(const Expr &e) {
        if (IsLeaf(e)) return c.Resolve(scope, file, e, &locals);
        if (auto n = c.Fold(scope, file, e, &locals)) return NumberValue(*n, e.pos);
        return std::nullopt;
    }

    // The leaf an expression reads first when it is computed in its target: the left end of its
    // arithmetic. Null when that is no leaf.
    static const Expr *Leftmost(const Expr &e) {
        const Expr *x = &e;
        while ((x->kind == Expr::Kind::Unary && x->op != "!") ||
               (x->kind == Expr::Kind::Binary && !IsTruthValue(*x)))
            x = &x->args[0];
        return IsLeaf(*x) ? x : nullptr;
    }

    // Whether computing e could read something that storing into t changes: the same variable, or
    // a variable indexed by t. The leaf `except` may be t itself (it is read before t is written).
    bool ReadsAlias(const Expr &e, const Value &t, const Expr *except = nullptr) {
        if (e.kind == Expr::Kind::Name) {
            Value v = c.Resolve(scope, file, e, &locals);
            if (v.kind != Value::Kind::Variable) return false;
            if (&e == except && v.SameVariable(t)) return false;
            Value storage = v;
            storage.var.info = &Variables()[size_t(StorageOf(v.var.info))];
            if (storage.MayAlias(t)) return true;
            int tid = t.var.info->id;
            return v.mode != 0 && v.indexKind == 1 && !t.frame && tid >= kFirstIndexRegisterVariable &&
                   tid < kFirstIndexRegisterVariable + 8 && v.indexValue == tid - kFirstIndexRegisterVariable;
        }
        for (const Expr &a : e.args)
            if (ReadsAlias(a, t, except)) return true;
        return false;
    }

    // An integer position read apart from its full one, so that writing the operand back cannot
    // drop the fraction: Object.IXPos is Object.XPos >> 16.
    Value ReadPosition(const Value &v) {
        Value whole = v;
        whole.var.info = &Variables()[size_t(StorageOf(v.var.info))];
        Value s = Scratch(v.pos);
        Instr(kOpSet, {s, whole});
        Instr(kOpShiftRight, {s, NumberValue(16)});
        return s;
    }

    [[noreturn]] void TextWhereNumber(const Value &v, const std::string &context) {
        c.Error(file, v.pos, "a string where a number is needed (" + context + ")");
        throw FailedResolve{};
    }

    // Whether computing e runs a script function, which may change any variable but the locals of
    // the body that calls it.
    bool RunsScript(const Expr &e) {
        if (e.kind == Expr::Kind::Call && ScriptFunction(e.name)) return true;
        for (const Expr &a : e.args)
            if (RunsScript(a)) return true;
        return false;
    }

    bool RunsScript(const std::vector<Expr> &list, size_t from, size_t to) {
        for (size_t i = from; i < to && i < list.size(); ++i)
            if (RunsScript(list[i])) return true;
        return false;
    }

    // An operand that is read where it stands, before the operands after it run script functions: a
    // variable such a function could change is copied first. Operands are read from the left, as
    // the steps of arithmetic are, not after what follows them has run.
    Value Kept(const Value &v) {
        if (v.kind != Value::Kind::Variable || v.frame) return v;
        if (v.var.info->lossyStore) return ReadPosition(v);
        Value s = Scratch(v.pos);
        Instr(kOpSet, {s, v});
        return s;
    }

    // Computes e into an operand. `stored`: the operand goes to a function that writes its operands
    // back, so integer positions are read through their full positions.
    Value Eval(const Expr &e, bool stored, const std::string &context) {
        if (auto d = Direct(e)) {
            if (d->kind == Value::Kind::Text) TextWhereNumber(*d, context);
            if (stored && d->kind == Value::Kind::Variable && d->var.info->lossyStore)
                return ReadPosition(*d);
            return *d;
        }
        Value s = Scratch(e.pos);
        EvalInto(e, s, context);
        return s;
    }

    // Computes e into t, a variable that stores exactly, which e reads at most as its leftmost leaf.
    void EvalInto(const Expr &e, const Value &t, const std::string &context) {
        if (auto d = Direct(e)) {
            if (d->kind == Value::Kind::Text) TextWhereNumber(*d, context);
            if (d->SameVariable(t)) return;
            Value v = d->kind == Value::Kind::Variable && d->var.info->lossyStore ? ReadPosition(*d) : *d;
            Instr(kOpSet, {t, v});
            return;
        }
        switch (e.kind) {
            case Expr::Kind::Unary:
                if (e.op == "!") {
                    Truth(e, t);
                    return;
                }
                EvalInto(e.args[0], t, context);
                Instr(e.op == "-" ? kOpNegate : kOpNot, {t});
                return;
            case Expr::Kind::Binary: {
                if (IsTruthValue(e)) {
                    Truth(e, t);
                    return;
                }
                const Expr *first = &e.args[0], *second = &e.args[1];
                // in + * & | ^ the side that needs code can go first, into t, and the other be taken
                // as it stands: one step fewer
                bool commutes = e.op == "+" || e.op == "*" || e.op == "&" || e.op == "|" || e.op == "^";
                if (commutes && IsLeaf(*first) && !IsLeaf(*second) && !HasCall(e) && !ReadsAlias(*first, t))
                    std::swap(first, second);
                EvalInto(*first, t, context);
                ScratchMark keep(*this);
                Value v = Eval(*second, true, context);
                Instr(ArithmeticOpcode(e.op), {t, v});
                return;
            }
            case Expr::Kind::Call: CallInto(e, t); return;
            default: return;
        }
    }

    // A call in an expression: a script function's result, or a built-in's result operand.
    void CallInto(const Expr &e, const Value &t) {
        if (Symbol *f = ScriptFunction(e.name)) {
            if (!f->returnsValue) {
                c.Error(file, e.pos,
                        "'" + f->decl->name +
                            "' gives no result (no return in it has a value); call it as a statement");
                throw FailedResolve{};
            }
            CallScript(*f, e.args, e.pos);
            Instr(kOpSet, {t, ResultOf(*f, e.pos)});
            return;
        }
        std::string lower = Lower(e.name.Joined());
        if (lower == kPrintName && !e.name.index) {
            c.Error(file, e.pos, "print shows values and gives no result; call it as a statement");
            throw FailedResolve{};
        }
        auto it = FunctionMap().find(lower);
        if (it == FunctionMap().end() || e.name.index) UnknownFunction(e.name, e.pos);
        const FunctionInfo &f = *it->second;
        if (!IsValueFunction(f)) {
            c.Error(file, e.pos,
                    std::string(f.name) +
                        " gives no single result to use in an expression; call it as a statement");
            throw FailedResolve{};
        }
        CheckCount(f, e.args.size(), 1, e.pos);
        bool reads = false;
        for (const Expr &a : e.args) reads = reads || ReadsAlias(a, t);
        if (reads) {
            // the operands are written back after the result: the result goes apart first
            ScratchMark keep(*this);
            Value s = Scratch(e.pos);
            CallInto(e, s);
            Instr(kOpSet, {t, s});
            return;
        }
        ScratchMark keep(*this);
        std::vector<Value> values{t};
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (UseOf(f, i + 1) == OperandUse::Text) {
                values.push_back(Operand(f, i + 1, e.args[i]));
                Check(f, i + 1, values.back());
            } else {
                values.push_back(Eval(e.args[i], true, Describe(f, i + 1)));
                if (RunsScript(e.args, i + 1, e.args.size())) values.back() = Kept(values.back());
            }
        }
        if (MayKeepResult(f)) Instr(kOpSet, {t, NumberValue(0)});
        Op(f.opcode);
        for (const Value &v : values) EmitValue(v);
    }

    // The test of a comparison, inverted: !(a < b) is a >= b.
    static int32_t Inverse(int32_t offset) { return 5 - offset; }

    // What a truth value tests: the If offset and its two operands, computed.
    int32_t TestOperands(const Expr &e, Value &a, Value &b) {
        const Expr *x = &e;
        bool negate = false;
        while (x->kind == Expr::Kind::Unary && x->op == "!") {
            negate = !negate;
            x = &x->args[0];
        }
        int32_t offset;
        if (IsComparison(*x)) {
            offset = CompareOffset(x->op);
            a = Eval(x->args[0], false, "in a comparison");
            if (RunsScript(x->args[1])) a = Kept(a);
            b = Eval(x->args[1], false, "in a comparison");
        } else {
            offset = CompareOffset("!=");
            if (IsTruthValue(*x)) {
                a = Scratch(x->pos);
                Truth(*x, a);
            } else {
                a = Eval(*x, false, "in a condition");
            }
            b = NumberValue(0);
        }
        return negate ? Inverse(offset) : offset;
    }

    // The tests of a chain of one logical operation, a && b && c; false when a test is itself the
    // other operation, (a || b) && c.
    static bool Chain(const Expr &e, const std::string &op, std::vector<const Expr *> &terms) {
        if (e.kind == Expr::Kind::Binary && e.op == op)
            return Chain(e.args[0], op, terms) && Chain(e.args[1], op, terms);
        terms.push_back(&e);
        return !(e.kind == Expr::Kind::Binary && (e.op == "&&" || e.op == "||"));
    }

    // t = 1 when e holds (a comparison, a logical operation, or any value other than 0), else 0.
    void Truth(const Expr &e, const Value &t) {
        if (ReadsAlias(e, t)) {
            ScratchMark keep(*this);
            Value s = Scratch(e.pos);
            Truth(e, s);
            Instr(kOpSet, {t, s});
            return;
        }
        if (auto n = c.Fold(scope, file, e, &locals)) {
            Instr(kOpSet, {t, NumberValue(*n != 0)});
            return;
        }
        ScratchMark keep(*this);
        if (e.kind == Expr::Kind::Binary && (e.op == "&&" || e.op == "||")) {
            // a chain of tests, a && b && c: one if inside the other, the innermost deciding
            std::vector<const Expr *> terms;
            bool simple = Chain(e, e.op, terms);
            if (simple) {
                bool all = e.op == "&&";
                Instr(kOpSet, {t, NumberValue(all ? 0 : 1)});
                std::vector<int32_t> blocks;
                for (const Expr *term : terms) {
                    Value a, b;
                    int32_t offset = TestOperands(*term, a, b);
                    int32_t k = Reserve(2);
                    Instr(kOpIfEqual + (all ? offset : Inverse(offset)), {NumberValue(k), a, b});
                    blocks.push_back(k);
                }
                Instr(kOpSet, {t, NumberValue(all ? 1 : 0)});
                for (auto k = blocks.rbegin(); k != blocks.rend(); ++k) {
                    out.jump[size_t(*k)] = Here();
                    Op(kOpEndIf);
                    out.jump[size_t(*k) + 1] = Here();
                }
                return;
            }
            // the right side runs only when the left one does not decide
            Truth(e.args[0], t);
            int32_t k = Reserve(2);
            Instr(e.op == "&&" ? kOpIfNotEqual : kOpIfEqual, {NumberValue(k), t, NumberValue(0)});
            Truth(e.args[1], t);
            out.jump[size_t(k)] = Here();
            Op(kOpEndIf);
            out.jump[size_t(k) + 1] = Here();
            return;
        }
        Value a, b;
        int32_t offset = TestOperands(e, a, b);
        Instr(kOpSet, {t, NumberValue(0)});
        int32_t k = Reserve(2);
        Instr(kOpIfEqual + offset, {NumberValue(k), a, b});
        Instr(kOpSet, {t, NumberValue(1)});
        out.jump[size_t(k)] = Here();
        Op(kOpEndIf);
        out.jump[size_t(k) + 1] = Here();
    }

    // The test instruction of an if or a while, after the code that computes its operands.
    void Test(int32_t firstOpcode, int32_t k, const Expr &condition) {
        Value a, b;
        int32_t offset = TestOperands(condition, a, b);
        Instr(firstOpcode + offset, {NumberValue(k), a, b});
    }

    // Jump table: [0] where a failed test continues (the else branch, or the EndIf), [1] after
    // the EndIf, where the end of the then branch jumps over the else branch.
    void If(const Statement &s) {
        int32_t k = Reserve(2);
        {
            ScratchMark keep(*this);
            Test(kOpIfEqual, k, s.condition);
        }
        open.push_back({Statement::Kind::If});
        Block(s.body);
        if (s.hasElse) {
            line = s.elsePos.line;
            Op(kOpElse);
            out.jump[size_t(k)] = Here();
            Block(s.elseBody);
        } else {
            out.jump[size_t(k)] = Here();
        }
        open.pop_back();
        line = s.closePos.line > 0 ? s.closePos.line : s.pos.line;
        Op(kOpEndIf);
        out.jump[size_t(k) + 1] = Here();
    }

    // Jump table: [0] the test (with the code computing its operands), [1] after the block; with a
    // break inside also [2] and [3], where Break finds its exit.
    void While(const Statement &s) {
        bool breaks = BreakTargets(s.body);
        int32_t k = Reserve(breaks ? 4 : 2);
        int32_t start = Here();
        {
            ScratchMark keep(*this);
            Test(kOpWhileEqual, k, s.condition);
        }
        Loop(s, k, start, breaks, kOpLoop);
    }

    void Loop(const Statement &s, int32_t k, int32_t start, bool breaks, int32_t closeOpcode) {
        open.push_back({s.kind});
        Block(s.body);
        open.pop_back();
        // the jump back belongs to the loop's own line: a loop the engine stops is named by it
        line = s.pos.line;
        Op(closeOpcode);
        out.jump[size_t(k)] = start;
        out.jump[size_t(k) + 1] = Here();
        if (breaks) out.jump[size_t(k) + 2] = out.jump[size_t(k) + 3] = Here();
    }

    // The group or type is computed once, before the loop; its word stays taken until the loop ends,
    // since every pass runs the foreach instruction again.
    void Foreach(const Statement &s) {
        const FunctionInfo &f = Functions()[size_t(s.foreachGroup ? kOpForeachGroup : kOpForeachType)];
        Value what = Eval(s.value, true, Describe(f, 1));
        Value target = c.Resolve(scope, file, s.target, &locals);
        Check(f, 2, target);
        int limit = s.foreachGroup ? kGroupLimit : kTypeLimit;
        if (what.kind == Value::Kind::Number && (what.number < 0 || what.number > limit)) {
            c.Error(file, what.pos,
                    std::string(s.foreachGroup ? "group " : "type ") + std::to_string(what.number) +
                        " does not exist (0 to " + std::to_string(limit) + ")");
            throw FailedResolve{};
        }
        bool breaks = BreakTargets(s.body);
        int32_t k = Reserve(breaks ? 4 : 2);
        int32_t start = Here();
        line = s.pos.line;
        Instr(f.opcode, {NumberValue(k), what, target});
        Loop(s, k, start, breaks, kOpNext);
    }

    // Jump table: [0] lowest case, [1] highest, [2] default (or the EndSwitch), [3] after the
    // EndSwitch, then one position per value from lowest to highest.
    void Switch(const Statement &s) {
        std::map<int32_t, Pos> cases;
        bool failed = false;
        Pos defaultPos{};
        bool hasDefault = false;
        std::vector<int32_t> labelValues; // per body item, for the second pass
        int32_t k = 0;
        int64_t low = 0, high = -1;
        {
            ScratchMark keep(*this);
            Value v = Eval(s.value, false, "the switch value");
            for (const auto &item : s.body) {
                labelValues.push_back(0);
                if (item.kind == Statement::Kind::Default) {
                    if (hasDefault) {
                        c.Error(file, item.pos,
                                "a second 'default' in this switch (the first is at line " +
                                    std::to_string(defaultPos.line) + ")");
                        failed = true;
                    }
                    hasDefault = true;
                    defaultPos = item.pos;
                } else if (item.kind == Statement::Kind::Case) {
                    try {
                        auto label = c.Fold(scope, file, item.value, &locals);
                        if (!label) {
                            c.Error(file, item.value.pos, "a case label must be a constant number");
                            throw FailedResolve{};
                        }
                        if (auto old = cases.find(*label); old != cases.end()) {
                            c.Error(file, item.pos,
                                    "case " + std::to_string(*label) +
                                        " appears twice in this switch (first at line " +
                                        std::to_string(old->second.line) + ")");
                            throw FailedResolve{};
                        }
                        cases[*label] = item.pos;
                        labelValues.back() = *label;
                    } catch (const FailedResolve &) {
                        failed = true;
                    }
                } else if (cases.empty() && !hasDefault) {
                    c.Error(file, item.pos, "statement before the first case of the switch");
                    failed = true;
                }
            }
            low = cases.empty() ? 0 : cases.begin()->first;
            high = cases.empty() ? -1 : cases.rbegin()->first;
            if (high - low + 1 > kJumpLimit) {
                c.Error(file, s.pos,
                        "case values " + std::to_string(low) + " to " + std::to_string(high) +
                            " need more jump-table entries than the engine holds");
                failed = true;
            }
            if (failed) throw FailedResolve{};
            line = s.pos.line;
            k = Reserve(4 + size_t(high - low + 1));
            Instr(kOpSwitch, {NumberValue(k), v});
        }
        open.push_back({Statement::Kind::Switch});
        std::map<int32_t, int32_t> casePos;
        int32_t defaultAt = -1;
        int32_t before = nextSlot;
        locals.blocks.emplace_back();
        for (size_t i = 0; i < s.body.size(); ++i) {
            const Statement &item = s.body[i];
            if (item.kind == Statement::Kind::Case)
                casePos[labelValues[i]] = Here();
            else if (item.kind == Statement::Kind::Default)
                defaultAt = Here();
            else
                Guarded(item);
        }
        locals.blocks.pop_back();
        nextSlot = before;
        open.pop_back();
        line = s.closePos.line > 0 ? s.closePos.line : s.pos.line;
        int32_t endSwitch = Here();
        Op(kOpEndSwitch);
        if (defaultAt < 0) defaultAt = endSwitch;
        size_t base = size_t(k);
        out.jump[base] = int32_t(low);
        out.jump[base + 1] = int32_t(high);
        out.jump[base + 2] = defaultAt;
        out.jump[base + 3] = Here();
        for (int64_t value = low; value <= high; ++value) {
            auto it = casePos.find(int32_t(value));
            out.jump[base + 4 + size_t(value - low)] = it != casePos.end() ? it->second : defaultAt;
        }
    }
};
// ---- units ----

// One compiled unit as the next unit needs it.
struct UnitResult {
    // Together with jumpEnd this is where a stage that uses the global objects starts, so both are
    // absolute positions and not sizes.
    int64_t codeEnd = 0; // absolute end of the unit's code
    int64_t jumpEnd = 0;
    std::vector<int32_t> functionCode, functionJump; // the complete list up to this unit
};

struct ObjectRef {
    std::string name;
    int file = -1; // index into the unit's files; -1: no script
};

struct UnitInput {
    std::string output; // path of the bytecode file
    int64_t codeBase = 0, jumpBase = 0;
    std::vector<const SourceText *> shared;
    std::vector<ObjectRef> objects;
    std::vector<const SourceText *> objectFiles; // distinct files, in first-use order
    const Scope *parentScope = nullptr;          // the global shared scope for stages that use it
    const UnitResult *previous = nullptr;        // its functions come first in the function list
    ConfigNames config;
    std::string sourceRoot;
    std::vector<int32_t> temporaries; // the temporaries no script of the game names
};

// A source path as the line map names it: relative to the game's source folder, '/' separators.
std::string LineMapName(const std::string &path, const std::string &root) {
    namespace fs = std::filesystem;
    fs::path p = fs::path(path).lexically_normal();
    if (!root.empty()) {
        fs::path relative = p.lexically_relative(fs::path(root).lexically_normal());
        if (!relative.empty()) return relative.generic_string();
    }
    return p.generic_string();
}

// The path of function f through the calls back to itself, or nothing when it cannot reach itself.
std::vector<const Symbol *> CallCycle(const Symbol *f) {
    std::map<const Symbol *, const Symbol *> from; // how each reached function was reached
    std::vector<const Symbol *> queue(f->callees.begin(), f->callees.end());
    for (const Symbol *c : queue) from[c] = f;
    for (size_t i = 0; i < queue.size(); ++i) {
        const Symbol *g = queue[i];
        if (g == f) {
            std::vector<const Symbol *> path{f};
            for (const Symbol *at = from[f]; at != f; at = from[at]) path.push_back(at);
            path.push_back(f);
            std::reverse(path.begin(), path.end());
            return path;
        }
        for (const Symbol *h : g->callees)
            if (from.emplace(h, g).second) queue.push_back(h);
    }
    return {};
}

// Every function a function may run while it runs: those it calls, and theirs.
std::set<const Symbol *> Reach(const Symbol &f) {
    std::set<const Symbol *> seen;
    std::vector<const Symbol *> todo(f.callees.begin(), f.callees.end());
    while (!todo.empty()) {
        const Symbol *g = todo.back();
        todo.pop_back();
        if (!seen.insert(g).second) continue;
        todo.insert(todo.end(), g->callees.begin(), g->callees.end());
    }
    return seen;
}

// The unit's functions with every function after the ones it calls (where calls go round in a
// circle, which only functions without frames may do, in any order).
std::vector<Symbol *> CalleesFirst(const std::vector<std::pair<const Declaration *, int32_t>> &functions,
                                   const Scope &scope) {
    std::vector<Symbol *> order;
    std::set<const Symbol *> done;
    std::function<void(Symbol *)> visit = [&](Symbol *f) {
        if (!done.insert(f).second) return;
        for (const Symbol *g : f->callees) visit(const_cast<Symbol *>(g));
        order.push_back(f);
    };
    for (const auto &[d, number] : functions)
        if (Symbol *f = scope.Find(Lower(d->name)); f && f->decl == d) visit(f);
    return order;
}

// The temporaries a body may keep its first slots in: those that none of the functions it may run
// keeps anything in. A body that calls CallFunction with a number made at run time, or runs one that
// does, may run anything, and keeps everything in its frame words.
void AssignTemporaries(Frame &frame, const Symbol &body, const std::vector<int32_t> &free) {
    frame.registers.clear();
    std::set<const Symbol *> reach = Reach(body);
    if (body.dynamicCalls) return;
    std::set<int32_t> taken;
    for (const Symbol *g : reach) {
        if (g->dynamicCalls) return;
        if (g != &body) taken.insert(g->frame.registers.begin(), g->frame.registers.end());
    }
    for (int32_t t : free)
        if (int32_t(frame.registers.size()) < frame.slots && !taken.count(t)) frame.registers.push_back(t);
}

class UnitCompiler {
  public:
    UnitCompiler(Compiler &c, const std::string &configPath) : c(c), configPath(configPath) {}

    // Kept alive for the stages that build on this unit: its symbols point into the syntax trees.
    Scope shared;
    std::vector<FileSyntax> files;
    std::vector<std::unique_ptr<Frame>> eventFrames; // one per event, their words in one region

    bool Compile(UnitInput &in, UnitResult &result, std::vector<OutputFile> &outputs) {
        int errorsBefore = c.errors;
        shared.parent = in.parentScope;
        shared.config = &in.config;
        // Parse everything first: shared files, then object files.
        std::vector<bool> isShared;
        size_t messagesBefore = c.messages.size();
        for (const auto *src : in.shared) {
            files.push_back(ParseFile(*src, c.messages));
            isShared.push_back(true);
        }
        for (const auto *src : in.objectFiles) {
            files.push_back(ParseFile(*src, c.messages));
            isShared.push_back(false);
        }
        for (size_t m = messagesBefore; m < c.messages.size(); ++m)
            if (!c.messages[m].warning) ++c.errors;

        // Scopes: shared declarations and every function go into the unit scope; an object file's
        // constants, aliases and tables stay in its own.
        std::vector<std::unique_ptr<Scope>> fileScopes;
        int32_t nextFunction = in.previous ? int32_t(in.previous->functionCode.size()) : 0;
        std::vector<std::pair<const Declaration *, int32_t>> functionNumbers;
        for (size_t f = 0; f < files.size(); ++f) {
            auto scope = std::make_unique<Scope>();
            scope->parent = &shared;
            scope->config = &in.config;
            Scope &declScope = isShared[f] ? shared : *scope;
            for (const auto &d : files[f].declarations) {
                Symbol sym;
                sym.decl = &d;
                switch (d.kind) {
                    case Declaration::Kind::Const: sym.kind = Symbol::Kind::Const; break;
                    case Declaration::Kind::Alias: sym.kind = Symbol::Kind::Alias; break;
                    case Declaration::Kind::Table: sym.kind = Symbol::Kind::Table; break;
                    case Declaration::Kind::Function:
                        sym.kind = Symbol::Kind::Function;
                        sym.value = nextFunction;
                        sym.returnsValue = ReturnsValue(d.body);
                        if (nextFunction == FUNCTION_COUNT)
                            c.Error(files[f].path, d.pos,
                                    "too many functions: the engine holds " + std::to_string(FUNCTION_COUNT));
                        if (c.Define(shared, files[f].path, d.pos, d.name, sym)) {
                            functionNumbers.push_back({&d, nextFunction});
                            ++nextFunction;
                        }
                        continue;
                    case Declaration::Kind::Event:
                        if (isShared[f])
                            c.Error(files[f].path, d.pos,
                                    "events belong in an object's script, not in a shared file");
                        continue;
                }
                c.Define(declScope, files[f].path, d.pos, d.name, std::move(sym));
            }
            fileScopes.push_back(std::move(scope));
        }

        // Tables first: their positions are constants every body may use.
        std::vector<int32_t> code;
        for (size_t f = 0; f < files.size(); ++f)
            for (const auto &d : files[f].declarations)
                if (d.kind == Declaration::Kind::Table) {
                    Scope &declScope = isShared[f] ? shared : *fileScopes[f];
                    auto it = declScope.symbols.find(Lower(d.name));
                    if (it == declScope.symbols.end() || it->second->decl != &d) continue;
                    it->second->value = int32_t(in.codeBase + int64_t(code.size()));
                    it->second->state = Symbol::State::Done;
                    code.push_back(int32_t(d.values.size()));
                    code.resize(code.size() + d.values.size(), 0);
                }
        // Constants and aliases, each once, so every mistake is reported even when unused.
        for (size_t f = 0; f < files.size(); ++f) {
            Scope &declScope = isShared[f] ? shared : *fileScopes[f];
            for (const auto &d : files[f].declarations) {
                auto it = declScope.symbols.find(Lower(d.name));
                if (it == declScope.symbols.end() || it->second->decl != &d) continue;
                try {
                    if (d.kind == Declaration::Kind::Const) c.EvaluateConst(*it->second);
                    if (d.kind == Declaration::Kind::Alias) c.ResolveAlias(*it->second);
                } catch (const FailedResolve &) {
                }
            }
        }
        for (size_t f = 0; f < files.size(); ++f) {
            Scope &declScope = isShared[f] ? shared : *fileScopes[f];
            for (const auto &d : files[f].declarations) {
                if (d.kind != Declaration::Kind::Table) continue;
                auto it = declScope.symbols.find(Lower(d.name));
                if (it == declScope.symbols.end() || it->second->decl != &d) continue;
                size_t at = size_t(int64_t(it->second->value) - in.codeBase) + 1;
                for (const auto &v : d.values) {
                    try {
                        auto value = c.Fold(declScope, files[f].path, v);
                        if (!value) {
                            c.Error(files[f].path, v.pos, "a table holds constant numbers only");
                            throw FailedResolve{};
                        }
                        code[at] = *value;
                    } catch (const FailedResolve &) {
                    }
                    ++at;
                }
            }
        }

        // Bodies, in file order; placed once the frames before them are known.
        struct Body {
            const Declaration *decl;
            size_t file;
            Symbol *self; // the function; null for an event
            Frame *frame;
            BodyCode code;
        };
        std::vector<Body> bodies;
        std::vector<std::unique_ptr<Symbol>> strays; // functions whose name was taken: checked all the same
        std::vector<std::array<const Declaration *, 3>> events(files.size(), {nullptr, nullptr, nullptr});
        static const char *kEventNames[] = {"main", "draw", "startup"};
        for (size_t f = 0; f < files.size(); ++f) {
            for (const auto &d : files[f].declarations) {
                bool isFunction = d.kind == Declaration::Kind::Function;
                if (!isFunction && d.kind != Declaration::Kind::Event) continue;
                if (d.kind == Declaration::Kind::Event) {
                    if (isShared[f]) continue;
                    if (events[f][size_t(d.event)]) {
                        c.Error(files[f].path, d.pos,
                                std::string("event ") + kEventNames[d.event] +
                                    " is defined twice (first at line " +
                                    std::to_string(events[f][size_t(d.event)]->pos.line) + ")");
                        continue;
                    }
                    events[f][size_t(d.event)] = &d;
                }
                Symbol *self = nullptr;
                if (isFunction) {
                    self = shared.Find(Lower(d.name));
                    if (!self || self->decl != &d) {
                        strays.push_back(std::make_unique<Symbol>());
                        self = strays.back().get();
                        self->kind = Symbol::Kind::Function;
                        self->decl = &d;
                        self->returnsValue = ReturnsValue(d.body);
                    }
                }
                Frame *frame =
                    self ? &self->frame : eventFrames.emplace_back(std::make_unique<Frame>()).get();
                BodyCompiler body(c, *fileScopes[f], files[f].path, self, frame);
                bodies.push_back({&d, f, self, frame, body.Compile(d)});
                const BodyCode &made = bodies.back().code;
                frame->slots = std::max(frame->slots, made.slots);
                if (self) {
                    self->callees.insert(made.callees.begin(), made.callees.end());
                    self->dynamicCalls = self->dynamicCalls || made.dynamicCalls;
                }
            }
        }

        // A frame has one place for each value: a function that keeps values there cannot run
        // inside itself.
        for (const auto &[d, number] : functionNumbers) {
            Symbol *sym = shared.Find(Lower(d->name));
            if (!sym || sym->frame.slots == 0) continue;
            std::vector<const Symbol *> cycle = CallCycle(sym);
            if (cycle.empty()) continue;
            std::string path;
            for (const Symbol *s : cycle) path += (path.empty() ? "" : " -> ") + s->decl->name;
            c.Error(sym->file, sym->pos,
                    "'" + d->name + "' calls itself (" + path +
                        "), but its parameters, locals and expression steps have one place each, so it "
                        "cannot run inside itself");
        }

        if (c.errors == errorsBefore) {
            // The temporaries go to the functions first, callees before callers, then to the events;
            // the bodies are then compiled again to name them (and the frame words they leave).
            for (Symbol *sym : CalleesFirst(functionNumbers, shared))
                AssignTemporaries(sym->frame, *sym, in.temporaries);
            for (Body &b : bodies)
                if (!b.self) {
                    Symbol event; // what the event calls
                    event.callees = b.code.callees;
                    event.dynamicCalls = b.code.dynamicCalls;
                    AssignTemporaries(*b.frame, event, in.temporaries);
                }
            std::vector<Message> quietMessages;
            std::vector<FileUse> quietUses;
            Compiler again(quietMessages, quietUses); // the first pass reported everything already
            for (Body &b : bodies)
                b.code = BodyCompiler(again, *fileScopes[b.file], files[b.file].path, b.self, b.frame)
                             .Compile(*b.decl);
        }

        // Layout: tables, the events' frame words (one region: events never run inside one
        // another), each function's frame words, then the bodies.
        int64_t framesFrom = int64_t(code.size());
        int32_t eventWords = 0;
        for (const auto &frame : eventFrames) {
            frame->base = in.codeBase + int64_t(code.size());
            eventWords = std::max(eventWords, frame->Words());
        }
        code.resize(code.size() + size_t(eventWords), 0);
        for (const auto &[d, number] : functionNumbers) {
            Symbol *sym = shared.Find(Lower(d->name));
            sym->frame.base = in.codeBase + int64_t(code.size());
            code.resize(code.size() + size_t(sym->frame.Words()), 0);
        }
        for (const auto &stray : strays) stray->frame.base = in.codeBase + int64_t(code.size());
        int64_t frameWords = int64_t(code.size()) - framesFrom;
        std::vector<int32_t> jump;
        std::map<const Declaration *, std::pair<int32_t, int32_t>> placed; // absolute code, jump
        LineMap lines;
        std::map<size_t, uint16_t> fileIndex;
        for (Body &b : bodies) {
            int64_t codeAt = in.codeBase + int64_t(code.size());
            int64_t jumpAt = in.jumpBase + int64_t(jump.size());
            for (const FrameFixup &fix : b.code.fixups)
                b.code.code[fix.at] =
                    int32_t(fix.frame->base + fix.slot - int32_t(fix.frame->registers.size()));
            auto [index, added] = fileIndex.emplace(b.file, uint16_t(lines.files.size()));
            if (added) lines.files.push_back(LineMapName(files[b.file].path, in.sourceRoot));
            for (const auto &[pos, line] : b.code.lines) {
                LineMap::Entry e{int32_t(codeAt + pos), uint32_t(std::max(line, 1)), index->second};
                if (lines.entries.empty() || lines.entries.back().line != e.line ||
                    lines.entries.back().file != e.file)
                    lines.entries.push_back(e);
            }
            code.insert(code.end(), b.code.code.begin(), b.code.code.end());
            jump.insert(jump.end(), b.code.jump.begin(), b.code.jump.end());
            placed[b.decl] = {int32_t(codeAt), int32_t(jumpAt)};
        }

        result.codeEnd = in.codeBase + int64_t(code.size());
        result.jumpEnd = in.jumpBase + int64_t(jump.size());
        if (result.codeEnd > kCodeLimit)
            c.Error(configPath, {},
                    in.output + ": the code would end at word " + std::to_string(result.codeEnd) +
                        ", past the engine's " + std::to_string(kCodeLimit) +
                        (frameWords ? " (" + std::to_string(frameWords) +
                                          " of the words hold parameters, locals and expression steps)"
                                    : std::string()));
        if (result.jumpEnd > kJumpLimit)
            c.Error(configPath, {},
                    in.output + ": the jump tables would end at word " + std::to_string(result.jumpEnd) +
                        ", past the engine's " + std::to_string(kJumpLimit));

        BytecodeFile file;
        file.code = std::move(code);
        file.jumpTable = std::move(jump);
        for (const auto &obj : in.objects) {
            std::array<int32_t, 3> codePos{kUnsetCodePosition, kUnsetCodePosition, kUnsetCodePosition};
            std::array<int32_t, 3> jumpPos{kUnsetJumpPosition, kUnsetJumpPosition, kUnsetJumpPosition};
            if (obj.file >= 0) {
                size_t f = in.shared.size() + size_t(obj.file);
                for (int e = 0; e < 3; ++e)
                    if (const Declaration *d = events[f][size_t(e)]; d && placed.count(d)) {
                        codePos[size_t(e)] = placed[d].first;
                        jumpPos[size_t(e)] = placed[d].second;
                    }
            }
            file.objectCode.push_back(codePos);
            file.objectJump.push_back(jumpPos);
        }
        if (in.previous) {
            result.functionCode = in.previous->functionCode;
            result.functionJump = in.previous->functionJump;
        }
        for (const auto &[d, number] : functionNumbers) {
            auto it = placed.find(d);
            result.functionCode.push_back(it != placed.end() ? it->second.first : kUnsetCodePosition);
            result.functionJump.push_back(it != placed.end() ? it->second.second : kUnsetJumpPosition);
        }
        file.functionCode = result.functionCode;
        file.functionJump = result.functionJump;
        if (c.errors != errorsBefore) return false;
        outputs.push_back({in.output, EncodeBytecode(file)});
        outputs.push_back({LineMapPath(in.output), EncodeLineMap(lines)});
        return true;
    }

  private:
    Compiler &c;
    const std::string &configPath;
};

// The number is the start value plus the place in the list, so the order in the configuration
// matters. Called twice for one stage, it joins the global types and the stage's own into a single
// series.
void AddTypes(ConfigNames &config, const std::vector<ObjectSource> &objects, int32_t first) {
    for (size_t i = 0; i < objects.size(); ++i) {
        std::string name = DropSpaces(objects[i].name);
        config.types.push_back({Lower(name), name, first + int32_t(i)});
    }
}

void AddSounds(ConfigNames &config, const std::vector<std::string> &sounds, int32_t first) {
    for (size_t i = 0; i < sounds.size(); ++i) {
        std::string name = DropSpaces(sounds[i]);
        config.sounds.push_back({Lower(name), name, first + int32_t(i)});
    }
}

// Builds the object list and the list of distinct scripts. A script is recognised by its path, so
// one used by several objects is parsed and compiled once. An object with an empty path keeps file
// -1 but still takes its place in the list, which keeps the type numbers right.
void AddObjects(UnitInput &in, const std::vector<ObjectSource> &objects) {
    for (const auto &obj : objects) {
        ObjectRef ref{obj.name, -1};
        if (!obj.script.path.empty()) {
            for (size_t i = 0; i < in.objectFiles.size(); ++i)
                if (in.objectFiles[i]->path == obj.script.path) ref.file = int(i);
            if (ref.file < 0) {
                ref.file = int(in.objectFiles.size());
                in.objectFiles.push_back(&obj.script);
            }
        }
        in.objects.push_back(ref);
    }
}

// The temporaries TempValue0-7 that no script of the game names (a mention in a comment counts too):
// the compiler may keep its own values in them, and no script can tell.
std::vector<int32_t> FreeTemporaries(const GameSources &game) {
    std::set<int32_t> named;
    auto scan = [&](const SourceText &source) {
        std::string text = Lower(source.text);
        const std::string word = "tempvalue";
        auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            size_t digit = at + word.size();
            if (digit >= text.size() || text[digit] < '0' || text[digit] > '7') continue;
            if (at > 0 && identifier(text[at - 1])) continue;
            if (digit + 1 < text.size() && identifier(text[digit + 1])) continue;
            named.insert(text[digit] - '0');
        }
    };
    for (const auto &s : game.shared) scan(s);
    for (const auto &o : game.globalObjects) scan(o.script);
    for (const auto &stage : game.stages) {
        for (const auto &s : stage.shared) scan(s);
        for (const auto &o : stage.objects) scan(o.script);
    }
    std::vector<int32_t> free;
    for (int32_t t = 0; t < 8; ++t)
        if (!named.count(t)) free.push_back(t);
    return free;
}

} // namespace

CompileResult CompileGame(const GameSources &game) {
    CompileResult result;
    Compiler c(result.messages, result.uses);

    // Limits of the engine's name tables, checked before anything is numbered.
    if (game.globalVariables.size() > size_t(kGlobalVariableLimit))
        c.Error(game.configPath, {},
                std::to_string(game.globalVariables.size()) +
                    " global variables; the game configuration holds at most " +
                    std::to_string(kGlobalVariableLimit));
    if (game.globalObjects.size() > size_t(kTypeLimit))
        c.Error(game.configPath, {},
                std::to_string(game.globalObjects.size()) + " global objects; types 1 to " +
                    std::to_string(kTypeLimit) + " are all there is");
    if (game.globalSounds.size() > size_t(kSoundLimit - 1))
        c.Error(game.configPath, {},
                std::to_string(game.globalSounds.size()) + " global sound effects; the engine holds " +
                    std::to_string(kSoundLimit - 1));
    std::set<std::string> folders;
    for (const auto &stage : game.stages) {
        if (!folders.insert(Lower(stage.folder)).second)
            c.Error(game.configPath, {}, "stage folder '" + stage.folder + "' is listed twice");
        int32_t first = stage.usesGlobalObjects ? int32_t(game.globalObjects.size()) + 1 : 1;
        if (first - 1 + int64_t(stage.objects.size()) > kTypeLimit)
            c.Error(game.configPath, {},
                    "stage '" + stage.folder + "': its objects would take types " + std::to_string(first) +
                        " to " + std::to_string(first - 1 + int64_t(stage.objects.size())) +
                        "; the engine has types up to " + std::to_string(kTypeLimit));
        if (game.globalSounds.size() + stage.sounds.size() > size_t(kSoundLimit))
            c.Error(game.configPath, {},
                    "stage '" + stage.folder +
                        "': " + std::to_string(game.globalSounds.size() + stage.sounds.size()) +
                        " sound effects with the global ones; the engine holds " +
                        std::to_string(kSoundLimit));
    }
    if (!c.errors) {
        ConfigNames base;
        base.types.push_back({"blankobject", "BlankObject", 0});
        for (const auto &g : game.globalVariables) {
            base.globals.push_back(Lower(g));
            base.globalsWritten.push_back(g);
        }
        AddSounds(base, game.globalSounds, 0);

        UnitCompiler global(c, game.configPath);
        UnitInput gin;
        gin.output = "Bytecode/GlobalCode.bin";
        gin.config = base;
        gin.sourceRoot = game.sourceRoot;
        gin.temporaries = FreeTemporaries(game);
        AddTypes(gin.config, game.globalObjects, 1);
        for (const auto &s : game.shared) gin.shared.push_back(&s);
        AddObjects(gin, game.globalObjects);
        UnitResult gres;
        global.Compile(gin, gres, result.files);

        for (const auto &stage : game.stages) {
            UnitCompiler unit(c, game.configPath);
            UnitInput in;
            in.output = "Bytecode/" + stage.folder + ".bin";
            in.config = base;
            in.sourceRoot = game.sourceRoot;
            in.temporaries = gin.temporaries;
            int32_t first = 1;
            if (stage.usesGlobalObjects) {
                AddTypes(in.config, game.globalObjects, 1);
                first = int32_t(game.globalObjects.size()) + 1;
                in.codeBase = gres.codeEnd;
                in.jumpBase = gres.jumpEnd;
                in.parentScope = &global.shared;
                in.previous = &gres;
            }
            AddTypes(in.config, stage.objects, first);
            AddSounds(in.config, stage.sounds, int32_t(game.globalSounds.size()));
            for (const auto &s : stage.shared) in.shared.push_back(&s);
            AddObjects(in, stage.objects);
            UnitResult res;
            unit.Compile(in, res, result.files);
        }
    }
    c.FinishMessages();
    // A shared file is compiled into every unit that uses it, so its problems would be found once per
    // unit: each is kept once, where it was first found.
    std::vector<Message> unique;
    std::set<std::string> seen;
    for (Message &m : result.messages)
        if (seen.insert(FormatMessage(m)).second) unique.push_back(std::move(m));
    result.messages = std::move(unique);
    std::vector<FileUse> uses;
    for (FileUse &u : result.uses)
        if (std::find(uses.begin(), uses.end(), u) == uses.end()) uses.push_back(std::move(u));
    result.uses = std::move(uses);
    result.ok = c.errors == 0;
    for (const auto &m : result.messages)
        if (!m.warning) result.ok = false;
    if (!result.ok) {
        result.files.clear();
        result.uses.clear();
    }
    return result;
}

std::string FormatMessage(const Message &m) {
    std::string out = m.file;
    if (m.line > 0) {
        out += ":" + std::to_string(m.line);
        if (m.column > 0) out += ":" + std::to_string(m.column);
    }
    out += ": ";
    if (m.warning) out += "warning: ";
    return out + m.text;
}

} // namespace quill::script
