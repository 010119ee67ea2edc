// Name resolution and code generation: each unit (the global code, then each stage) is laid out as
// its data tables followed by its functions and events, at the absolute position where the engine
// will load it.
#include "tools/quill/script/script_compile.h"

#include "engine/script/script.h" // for the code and table limits
#include "tools/quill/script/script_bytecode.h"
#include "tools/quill/script/script_parse.h"
#include "tools/quill/script/script_tables.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace quill::script {

namespace {

// Highest word a unit may fill: the last word of each engine array stays free, because unset
// events and functions point at it.
constexpr int64_t kCodeLimit = SCRIPTDATA_COUNT - 1;
constexpr int64_t kJumpLimit = JUMPTABLE_COUNT - 1;
constexpr int kMaxText = SCRIPT_TEXT_SIZE - 1;
constexpr int kGroupLimit = TYPE_GROUP_COUNT - 1;
constexpr int kTypeLimit = OBJECT_TYPE_COUNT - 1;
constexpr int kSoundLimit = 256;
constexpr int kGlobalVariableLimit = 255; // the configuration stores the count in one byte

// Opcodes the compiler writes by itself, for control flow and calls.
constexpr int32_t kOpEnd = 0;
constexpr int32_t kOpIfEqual = 19;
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

constexpr int kFirstIndexRegisterVariable = 9; // ArrayPos0..ArrayPos7 are variables 9..16
constexpr int kGlobalVariable = 17;

// ---- vocabulary lookups ----

const std::map<std::string, const FunctionInfo *> &FunctionMap() {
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
        std::map<std::string, int32_t> m;
        for (const auto &c : BuiltinConstants()) m[Lower(c.name)] = c.value;
        return m;
    }();
    return map;
}

size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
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
    std::string lower = Lower(written);
    // a name a third of which is wrong is a guess, not a slip
    size_t best = std::min(std::max<size_t>(1, lower.size() / 3), lower.size() - 1) + 1;
    std::string_view pick;
    for (auto c : candidates) {
        size_t d = EditDistance(lower, Lower(c));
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
};

// Names the configuration supplies to one unit, resolved at compile time.
struct ConfigName {
    std::string key;     // lower case, without spaces, as the engine compares it
    std::string written; // without spaces, for suggestions
    int32_t number;
};

struct ConfigNames {
    std::vector<ConfigName> types;
    std::vector<ConfigName> sounds;
    std::vector<std::string> globals;        // lower-case, index = variable number
    std::vector<std::string> globalsWritten; // as written, for suggestions
};

struct Scope {
    std::map<std::string, std::unique_ptr<Symbol>> symbols;
    const Scope *parent = nullptr;
    const ConfigNames *config = nullptr;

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
    std::string written; // the name as written, for messages
    Pos pos;

    bool SameVariable(const Value &o) const {
        return kind == Kind::Variable && o.kind == Kind::Variable && var.info == o.var.info &&
               mode == o.mode && (mode == 0 || (indexKind == o.indexKind && indexValue == o.indexValue));
    }
};

struct FailedResolve {}; // the error has been reported

// ---- per-run state ----

class Compiler {
  public:
    explicit Compiler(std::vector<Message> &messages) : messages(messages) {}

    std::vector<Message> &messages;

    void Error(const std::string &file, Pos pos, std::string text) {
        messages.push_back({file, pos.line, pos.column, std::move(text), false});
        ++errors;
    }
    void Warning(const std::string &file, Pos pos, std::string text) {
        messages.push_back({file, pos.line, pos.column, std::move(text), true});
    }
    int errors = 0;

    // Defines a name in a scope; false (reported) when any visible name already uses it.
    bool Define(Scope &scope, const std::string &file, Pos pos, const std::string &name, Symbol symbol) {
        std::string lower = Lower(name);
        std::string what;
        if (FunctionMap().count(lower))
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
        symbol.file = file;
        symbol.pos = pos;
        symbol.home = &scope;
        scope.symbols[lower] = std::make_unique<Symbol>(std::move(symbol));
        return true;
    }

    // ---- names ----

    std::vector<std::string_view> ValueCandidates(const Scope &scope) {
        std::vector<std::string_view> out;
        for (const auto &v : Variables()) out.push_back(v.name);
        for (const auto &c : BuiltinConstants()) out.push_back(c.name);
        for (const Scope *s = &scope; s; s = s->parent)
            for (const auto &[name, sym] : s->symbols) out.push_back(sym->decl->name);
        return out;
    }

    // Resolves a configuration name (Global.x, TypeName.x, SfxName.x); false when the name has no
    // such prefix.
    bool ResolveConfigName(const Scope &scope, const std::string &file, const NameRef &name, Value &out) {
        std::string first = Lower(name.parts[0]);
        // TypeName["Blue Ring"] and SfxName["Ring-Loss"] reach names that are not identifiers
        bool quoted = name.parts.size() == 1 && name.index && name.index->isText &&
                      (first == "typename" || first == "sfxname");
        if (name.parts.size() < 2 && !quoted) return false;
        if (first != "global" && first != "typename" && first != "sfxname") return false;
        std::string rest = quoted ? name.index->text : "";
        for (size_t i = 1; i < name.parts.size(); ++i) rest += (i > 1 ? "." : "") + name.parts[i];
        if (name.index && !quoted) {
            Error(file, name.index->pos, "'" + name.Joined() + "' takes no index");
            throw FailedResolve{};
        }
        const ConfigNames &config = *scope.config;
        out.pos = name.pos;
        out.written = name.Joined();
        if (first == "global") {
            out = NamedGlobal(config, file, name.pos, rest);
            out.written = name.Joined();
            return true;
        }
        const auto &list = first == "typename" ? config.types : config.sounds;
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
        throw FailedResolve{};
    }

    Value NamedGlobal(const ConfigNames &config, const std::string &file, Pos pos, const std::string &name) {
        std::string key = Lower(name);
        for (size_t i = 0; i < config.globals.size(); ++i)
            if (config.globals[i] == key) {
                Value v;
                v.kind = Value::Kind::Variable;
                v.var.info = &Variables()[kGlobalVariable];
                v.var.fixedIndex = true;
                v.var.index = int32_t(i);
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
    enum class Found { Nothing, Variable, Number, Register8, BuiltinFunction };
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
                case Symbol::Kind::Table:
                case Symbol::Kind::Function: number = sym->value; return Found::Number;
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
        if (FunctionMap().count(lower)) return Found::BuiltinFunction;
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
            Value v = Resolve(*sym.home, sym.file, sym.decl->value);
            if (v.kind != Value::Kind::Number) {
                Error(sym.file, sym.decl->value.pos,
                      v.kind == Value::Kind::Text
                          ? "a constant is a number, not a string"
                          : "a constant is a number; write 'alias' to name a variable");
                throw FailedResolve{};
            }
            sym.value = v.number;
            sym.state = Symbol::State::Done;
            return sym.value;
        } catch (const FailedResolve &) {
            sym.state = Symbol::State::Failed;
            throw;
        }
    }

    // Resolves an operand: a literal, a string, a constant or a variable reference with its index.
    Value Resolve(const Scope &scope, const std::string &file, const Operand &op) {
        Value out;
        out.pos = op.pos;
        if (op.kind == Operand::Kind::Number) {
            out.number = int32_t(op.number);
            return out;
        }
        if (op.kind == Operand::Kind::Text) {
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
        Value config;
        if (ResolveConfigName(scope, file, name, config)) {
            config.pos = op.pos;
            return Negated(file, op, config);
        }
        VarTarget var;
        int32_t number = 0;
        switch (Lookup(scope, file, name, var, number)) {
            case Found::Number:
                if (name.index) {
                    Error(file, name.index->pos, "'" + name.Joined() + "' is a constant and takes no index");
                    throw FailedResolve{};
                }
                out.number = number;
                return Negated(file, op, out);
            case Found::Variable:
                out.kind = Value::Kind::Variable;
                out.var = var;
                ApplyIndex(scope, file, name, out);
                return Negated(file, op, out);
            case Found::Register8:
                Error(file, op.pos,
                      "'" + name.Joined() +
                          "' is the index register of new temporary objects; it can only be used as an "
                          "index, as in Object[" +
                          std::string(kTempObjectRegister) + "].XPos");
                throw FailedResolve{};
            case Found::BuiltinFunction:
                Error(file, op.pos, "'" + name.Joined() + "' is a function; call it as a statement");
                throw FailedResolve{};
            case Found::Nothing: break;
        }
        Error(file, op.pos,
              "unknown name '" + name.Joined() + "'" + Suggest(name.Joined(), ValueCandidates(scope)));
        throw FailedResolve{};
    }

    Value Negated(const std::string &file, const Operand &op, Value v) {
        if (!op.negate) return v;
        if (v.kind != Value::Kind::Number) {
            Error(file, op.pos, "only a constant can be negated with '-'; for a variable call Negate()");
            throw FailedResolve{};
        }
        v.number = int32_t(0u - uint32_t(v.number));
        return v;
    }

    void ApplyIndex(const Scope &scope, const std::string &file, const NameRef &name, Value &v) {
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
        if (ix.isNumber) {
            number = int32_t(ix.number);
        } else {
            NameRef inner;
            inner.parts = ix.name;
            inner.pos = ix.pos;
            VarTarget reg;
            Value config;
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
                    case Found::Number: isNumber = true; break;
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
                        Error(file, ix.pos,
                              "'" + inner.Joined() +
                                  "' cannot be an index: an index is a number, a constant or an index "
                                  "register (ArrayPos0 to ArrayPos7, " +
                                  std::string(kTempObjectRegister) + ")");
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
};

// ---- code of one event or function ----

struct BodyCode {
    std::vector<int32_t> code; // positions relative to the body's first word
    std::vector<int32_t> jump; // indices relative to the body's jump-table base
};

class BodyCompiler {
  public:
    BodyCompiler(Compiler &c, const Scope &scope, const std::string &file, bool inFunction)
        : c(c), scope(scope), file(file), inFunction(inFunction) {}

    BodyCode Compile(const std::vector<Statement> &body) {
        Statements(body);
        out.code.push_back(inFunction ? kOpReturn : kOpEnd);
        return std::move(out);
    }

  private:
    Compiler &c;
    const Scope &scope;
    const std::string &file;
    bool inFunction;
    BodyCode out;

    struct OpenBlock {
        Statement::Kind kind;
    };
    std::vector<OpenBlock> open; // the blocks whose jump table index is on the engine's stack

    int32_t Here() const { return int32_t(out.code.size()); }

    int32_t Reserve(size_t words) {
        int32_t k = int32_t(out.jump.size());
        out.jump.resize(out.jump.size() + words, 0);
        return k;
    }

    void Statements(const std::vector<Statement> &list) {
        for (const auto &s : list) Guarded(s);
    }

    // A statement that fails is reported and left out; the rest of the body is still checked.
    void Guarded(const Statement &s) {
        try {
            One(s);
        } catch (const FailedResolve &) {
        }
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
                out.code.push_back(v.mode);
                if (v.mode != 0) {
                    out.code.push_back(v.indexKind);
                    out.code.push_back(v.indexValue);
                }
                out.code.push_back(v.var.info->id);
                break;
        }
    }

    std::string Describe(const FunctionInfo &f, size_t i) {
        return "operand " + std::to_string(i + 1) + " ('" + std::string(OperandName(f, i)) + "') of " +
               std::string(f.name);
    }

    // Checks one operand against what the function does with it.
    void Check(const FunctionInfo &f, size_t i, const Value &v) {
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
                              "16 instead");
            if ((use == OperandUse::Out || use == OperandUse::InOut) && f.opcode != 1)
                for (size_t j = i + 1; j < values.size(); ++j)
                    if (values[j].SameVariable(v))
                        c.Warning(file, values[j].pos,
                                  "'" + values[j].written + "' appears twice: " + std::string(f.name) +
                                      " writes its operands back in order, so the result in operand " +
                                      std::to_string(i + 1) + " is overwritten by the old value");
        }
    }

    void EmitCall(const FunctionInfo &f, const std::vector<Operand> &args, Pos pos) {
        size_t want = OperandCount(f);
        if (args.size() != want) {
            std::string sig;
            for (size_t i = 0; i < want; ++i) sig += (i ? ", " : "") + std::string(OperandName(f, i));
            c.Error(file, pos,
                    std::string(f.name) + "(" + sig + ") takes " + std::to_string(want) + " operand" +
                        (want == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
            throw FailedResolve{};
        }
        std::vector<Value> values;
        bool failed = false;
        for (size_t i = 0; i < args.size(); ++i) {
            try {
                values.push_back(c.Resolve(scope, file, args[i]));
                Check(f, i, values.back());
            } catch (const FailedResolve &) {
                failed = true;
            }
        }
        if (failed) throw FailedResolve{};
        WarnAboutStores(f, values, 0);
        out.code.push_back(f.opcode);
        for (const auto &v : values) EmitValue(v);
    }

    // Pops the jump-table stack for every block opened inside the one being left, with EndIf,
    // which only pops; the engine would otherwise pair a later Else, Loop or Next with a stale entry.
    void Unwind(size_t blocks) {
        for (size_t i = 0; i < blocks; ++i) out.code.push_back(kOpEndIf);
    }

    // In an event, return ends it; the stack is left empty there too, so nothing depends on the
    // interpreter resetting it.
    void EmitReturn() {
        Unwind(open.size());
        out.code.push_back(inFunction ? kOpReturn : kOpEnd);
    }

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
                out.code.push_back(kOpBreak);
                break;
            }
            case Statement::Kind::Return: EmitReturn(); break;
        }
    }

    void Call(const Statement &s) {
        std::string lower = Lower(s.callee.Joined());
        if (!s.callee.index) {
            if (Symbol *sym = scope.Find(lower); sym && sym->kind == Symbol::Kind::Function) {
                if (!s.args.empty()) {
                    c.Error(file, s.pos,
                            "'" + s.callee.Joined() + "' is a script function and takes no operands");
                    return;
                }
                out.code.push_back(kOpCallFunction);
                out.code.push_back(kOperandNumber);
                out.code.push_back(sym->value);
                return;
            }
        }
        auto it = FunctionMap().find(lower);
        if (it == FunctionMap().end() || s.callee.index) {
            VarTarget var;
            int32_t number;
            Compiler::Found found =
                s.callee.index ? Compiler::Found::Nothing : c.Lookup(scope, file, s.callee, var, number);
            if (found == Compiler::Found::Variable || found == Compiler::Found::Number) {
                c.Error(file, s.pos, "'" + s.callee.Joined() + "' is not a function");
                return;
            }
            std::vector<std::string_view> candidates;
            for (const auto &f : Functions()) candidates.push_back(f.name);
            for (const Scope *sc = &scope; sc; sc = sc->parent)
                for (const auto &[name, sym] : sc->symbols)
                    if (sym->kind == Symbol::Kind::Function) candidates.push_back(sym->decl->name);
            c.Error(file, s.pos,
                    "unknown function '" + s.callee.Joined() + "'" + Suggest(s.callee.Joined(), candidates));
            return;
        }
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
        EmitCall(f, s.args, s.pos);
    }

    void Assign(const Statement &s) {
        static const std::map<std::string, int> kOps = {
            {"=", 1},   {"+=", 2},  {"-=", 3},  {"++", 4},  {"--", 5},  {"*=", 6}, {"/=", 7},
            {">>=", 8}, {"<<=", 9}, {"&=", 10}, {"|=", 11}, {"^=", 12}, {"%=", 13}};
        const FunctionInfo &f = Functions()[size_t(kOps.at(s.op))];
        std::vector<Operand> args{s.target};
        if (s.op != "++" && s.op != "--") args.push_back(s.value);
        EmitCall(f, args, s.pos);
    }

    void EmitCondition(int32_t firstOpcode, int32_t k, const Condition &cond) {
        Value a = c.Resolve(scope, file, cond.a);
        Value b = c.Resolve(scope, file, cond.b);
        for (const Value *v : {&a, &b})
            if (v->kind == Value::Kind::Text) {
                c.Error(file, v->pos, "a string where a number is needed (in a comparison)");
                throw FailedResolve{};
            }
        out.code.push_back(firstOpcode + int32_t(cond.compare));
        EmitValue(Value{Value::Kind::Number, k});
        EmitValue(a);
        EmitValue(b);
    }

    // Jump table: [0] where a failed test continues (the else branch, or the EndIf), [1] after
    // the EndIf, where the end of the then branch jumps over the else branch.
    void If(const Statement &s) {
        int32_t k = Reserve(2);
        EmitCondition(kOpIfEqual, k, s.condition);
        open.push_back({Statement::Kind::If});
        Statements(s.body);
        if (s.hasElse) {
            out.code.push_back(kOpElse);
            out.jump[size_t(k)] = Here();
            Statements(s.elseBody);
        } else {
            out.jump[size_t(k)] = Here();
        }
        open.pop_back();
        out.code.push_back(kOpEndIf);
        out.jump[size_t(k) + 1] = Here();
    }

    // Jump table: [0] the test, [1] after the block; with a break inside also [2] and [3], where
    // Break finds its exit.
    void While(const Statement &s) {
        bool breaks = BreakTargets(s.body);
        int32_t k = Reserve(breaks ? 4 : 2);
        int32_t start = Here();
        EmitCondition(kOpWhileEqual, k, s.condition);
        Loop(s, k, start, breaks, kOpLoop);
    }

    void Loop(const Statement &s, int32_t k, int32_t start, bool breaks, int32_t closeOpcode) {
        open.push_back({s.kind});
        Statements(s.body);
        open.pop_back();
        out.code.push_back(closeOpcode);
        out.jump[size_t(k)] = start;
        out.jump[size_t(k) + 1] = Here();
        if (breaks) out.jump[size_t(k) + 2] = out.jump[size_t(k) + 3] = Here();
    }

    void Foreach(const Statement &s) {
        Value what = c.Resolve(scope, file, s.value);
        Value target = c.Resolve(scope, file, s.target);
        const FunctionInfo &f = Functions()[size_t(s.foreachGroup ? kOpForeachGroup : kOpForeachType)];
        Check(f, 1, what);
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
        out.code.push_back(f.opcode);
        EmitValue(Value{Value::Kind::Number, k});
        EmitValue(what);
        EmitValue(target);
        Loop(s, k, start, breaks, kOpNext);
    }

    // Jump table: [0] lowest case, [1] highest, [2] default (or the EndSwitch), [3] after the
    // EndSwitch, then one position per value from lowest to highest.
    void Switch(const Statement &s) {
        Value v = c.Resolve(scope, file, s.value);
        if (v.kind == Value::Kind::Text) {
            c.Error(file, v.pos, "a string where a number is needed (the switch value)");
            throw FailedResolve{};
        }
        std::map<int32_t, Pos> cases;
        bool failed = false;
        Pos defaultPos{};
        bool hasDefault = false;
        std::vector<int32_t> labelValues; // per body item, for the second pass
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
                    Value label = c.Resolve(scope, file, item.value);
                    if (label.kind != Value::Kind::Number) {
                        c.Error(file, label.pos, "a case label must be a constant number");
                        throw FailedResolve{};
                    }
                    if (auto old = cases.find(label.number); old != cases.end()) {
                        c.Error(file, item.pos,
                                "case " + std::to_string(label.number) +
                                    " appears twice in this switch (first at line " +
                                    std::to_string(old->second.line) + ")");
                        throw FailedResolve{};
                    }
                    cases[label.number] = item.pos;
                    labelValues.back() = label.number;
                } catch (const FailedResolve &) {
                    failed = true;
                }
            } else if (cases.empty() && !hasDefault) {
                c.Error(file, item.pos, "statement before the first case of the switch");
                failed = true;
            }
        }
        int64_t low = cases.empty() ? 0 : cases.begin()->first;
        int64_t high = cases.empty() ? -1 : cases.rbegin()->first;
        if (high - low + 1 > kJumpLimit) {
            c.Error(file, s.pos,
                    "case values " + std::to_string(low) + " to " + std::to_string(high) +
                        " need more jump-table entries than the engine holds");
            failed = true;
        }
        if (failed) throw FailedResolve{};
        int32_t k = Reserve(4 + size_t(high - low + 1));
        out.code.push_back(kOpSwitch);
        EmitValue(Value{Value::Kind::Number, k});
        EmitValue(v);
        open.push_back({Statement::Kind::Switch});
        std::map<int32_t, int32_t> casePos;
        int32_t defaultAt = -1;
        for (size_t i = 0; i < s.body.size(); ++i) {
            const Statement &item = s.body[i];
            if (item.kind == Statement::Kind::Case)
                casePos[labelValues[i]] = Here();
            else if (item.kind == Statement::Kind::Default)
                defaultAt = Here();
            else
                Guarded(item);
        }
        open.pop_back();
        int32_t endSwitch = Here();
        out.code.push_back(kOpEndSwitch);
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
};

class UnitCompiler {
  public:
    UnitCompiler(Compiler &c, const std::string &configPath) : c(c), configPath(configPath) {}

    // Kept alive for the stages that build on this unit: its symbols point into the syntax trees.
    Scope shared;
    std::vector<FileSyntax> files;

    bool Compile(UnitInput &in, UnitResult &result, OutputFile &output) {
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
                        Value value = c.Resolve(declScope, files[f].path, v);
                        if (value.kind != Value::Kind::Number) {
                            c.Error(files[f].path, v.pos, "a table holds constant numbers only");
                            throw FailedResolve{};
                        }
                        code[at] = value.number;
                    } catch (const FailedResolve &) {
                    }
                    ++at;
                }
            }
        }

        // Bodies, in file order.
        std::vector<int32_t> jump;
        std::map<const Declaration *, std::pair<int32_t, int32_t>> placed; // absolute code, jump
        std::vector<std::array<const Declaration *, 3>> events(files.size(), {nullptr, nullptr, nullptr});
        static const char *kEventNames[] = {"main", "draw", "startup"};
        for (size_t f = 0; f < files.size(); ++f) {
            const Scope &bodyScope = *fileScopes[f];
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
                BodyCompiler body(c, bodyScope, files[f].path, isFunction);
                BodyCode bc = body.Compile(d.body);
                int64_t codeAt = in.codeBase + int64_t(code.size());
                int64_t jumpAt = in.jumpBase + int64_t(jump.size());
                code.insert(code.end(), bc.code.begin(), bc.code.end());
                jump.insert(jump.end(), bc.jump.begin(), bc.jump.end());
                placed[&d] = {int32_t(codeAt), int32_t(jumpAt)};
            }
        }

        result.codeEnd = in.codeBase + int64_t(code.size());
        result.jumpEnd = in.jumpBase + int64_t(jump.size());
        if (result.codeEnd > kCodeLimit)
            c.Error(configPath, {},
                    in.output + ": the code would end at word " + std::to_string(result.codeEnd) +
                        ", past the engine's " + std::to_string(kCodeLimit));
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
        output.path = in.output;
        output.bytes = EncodeBytecode(file);
        return true;
    }

  private:
    Compiler &c;
    const std::string &configPath;
};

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

} // namespace

CompileResult CompileGame(const GameSources &game) {
    CompileResult result;
    Compiler c(result.messages);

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
        AddTypes(gin.config, game.globalObjects, 1);
        for (const auto &s : game.shared) gin.shared.push_back(&s);
        AddObjects(gin, game.globalObjects);
        UnitResult gres;
        OutputFile gout;
        bool ok = global.Compile(gin, gres, gout);
        if (ok) result.files.push_back(std::move(gout));

        for (const auto &stage : game.stages) {
            UnitCompiler unit(c, game.configPath);
            UnitInput in;
            in.output = "Bytecode/" + stage.folder + ".bin";
            in.config = base;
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
            OutputFile out;
            if (unit.Compile(in, res, out)) result.files.push_back(std::move(out));
        }
    }
    // A shared file is compiled into every unit that uses it, so its problems would be found once per
    // unit: each is kept once, where it was first found.
    std::vector<Message> unique;
    std::set<std::string> seen;
    for (Message &m : result.messages)
        if (seen.insert(FormatMessage(m)).second) unique.push_back(std::move(m));
    result.messages = std::move(unique);
    result.ok = c.errors == 0;
    for (const auto &m : result.messages)
        if (!m.warning) result.ok = false;
    if (!result.ok) result.files.clear();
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
