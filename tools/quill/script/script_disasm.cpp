// The disassembler: decodes instructions between entry points and never trusts the file's counts.
#include "tools/quill/script/script_disasm.h"

#include "tools/quill/script/script_tables.h"

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace quill::script {

namespace {

// Pads with zeros to at least six digits, so 1234 becomes 001234; a longer position is printed
// whole and only widens its row.
std::string Pos6(int64_t p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06lld", static_cast<long long>(p));
    return buf;
}

// Keeps any string operand on one line of printable ASCII: a quote or backslash gets a backslash
// before it, and other bytes outside 32..126 become hex, so a newline prints as \x0A. The loop
// variable is unsigned so that bytes from 128 up don't turn negative and fail the range test.
std::string QuoteText(const std::string &text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 32 || ch >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}

// One code position where decoding starts. Several events or functions may share it, so it holds a
// list of labels but a single jump base.
struct Entry {
    std::vector<std::string> labels;
    int64_t jump = 0; // absolute jump-table base of the event or function
};

// Builds the whole listing by appending to one string, so the order of calls is the order of the
// text. It keeps references to the bytecode file and the source lines, which must outlive it, and
// it serves one Run: a second would append to the first listing.
class Lister {
  public:
    Lister(const BytecodeFile &file, LoadBase base, const SourceLines &lines)
        : f(file), base(base), lines(lines) {}

    std::string Run() {
        Header();
        std::map<int64_t, Entry> entries;
        // Positions outside this file's code are dropped here, as an event may point into code
        // loaded before it. With base 1000 and 50 words, 1000 to 1049 are accepted.
        auto add = [&](int64_t code, int64_t jump, std::string label) {
            if (code < base.code || code >= base.code + int64_t(f.code.size())) return;
            Entry &e = entries[code];
            // When labels share a position, the first one added supplies the jump base. Objects
            // are added before functions, so an object event wins over a function at the same
            // place.
            if (e.labels.empty()) e.jump = jump;
            e.labels.push_back(std::move(label));
        };
        static const char *kEvents[] = {"main", "draw", "startup"};
        for (size_t i = 0; i < f.objectCode.size(); ++i)
            for (size_t e = 0; e < 3; ++e)
                add(f.objectCode[i][e], f.objectJump[i][e],
                    "object +" + std::to_string(i) + " " + kEvents[e]);
        for (size_t i = 0; i < f.functionCode.size(); ++i)
            add(f.functionCode[i], f.functionJump[i], "function " + std::to_string(i));

        int64_t end = base.code + int64_t(f.code.size());
        // The map is sorted by position, so its first key is the lowest entry point; with no
        // entries the whole code is listed as data.
        int64_t first = entries.empty() ? end : entries.begin()->first;
        if (first > base.code) {
            out += "\n; data (no entry point reaches it)\n";
            Data(base.code, first);
        }
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            auto next = std::next(it);
            // An entry's code is taken to run up to the next entry point or the end of the file.
            // Decoding therefore restarts at every entry, and a misread stretch can't spill into
            // the next one.
            int64_t stop = next == entries.end() ? end : next->first;
            out += "\n;";
            for (size_t i = 0; i < it->second.labels.size(); ++i)
                out += (i ? "," : "") + (" " + it->second.labels[i]);
            out += " (jump table at " + std::to_string(it->second.jump) + ")\n";
            Code(it->first, stop, it->second.jump);
        }
        if (!f.jumpTable.empty()) {
            out += "\n; jump tables\n";
            for (size_t i = 0; i < f.jumpTable.size(); i += 8) {
                out += Pos6(base.jump + int64_t(i)) + " ";
                for (size_t j = i; j < std::min(f.jumpTable.size(), i + 8); ++j)
                    out += " " + std::to_string(f.jumpTable[j]);
                out += "\n";
            }
        }
        return out;
    }

  private:
    const BytecodeFile &f;
    LoadBase base;
    const SourceLines &lines;
    const LineMap::Entry *shownLine = nullptr; // the source line whose text was listed last
    std::string out;

    // "file:line" of the instruction at p, with the line's text above it where it starts.
    std::string SourceOf(int64_t p) {
        if (!lines.map) return "";
        // Entries are compared by address below, so the instructions of one map entry print its
        // source text once, and the text appears again when the listing comes back to that entry
        // after another.
        const LineMap::Entry *e = FindLine(*lines.map, p);
        if (!e) return "";
        std::string where = lines.map->files[e->file] + ":" + std::to_string(e->line);
        if (e != shownLine && lines.text) {
            if (auto text = lines.text(lines.map->files[e->file], e->line)) {
                size_t first = text->find_first_not_of(" \t");
                out += "; " + where + ": " + (first == std::string::npos ? "" : text->substr(first)) + "\n";
            }
        }
        // Set even when no text was found, so the next instruction of the same entry doesn't ask
        // for it again.
        shownLine = e;
        return where;
    }

    // Takes an absolute position, as the loader numbers them, and turns it into an index into this
    // file's code; anything outside gives nullopt instead of a bad read.
    std::optional<int32_t> Word(int64_t abs) const {
        int64_t i = abs - base.code;
        if (i < 0 || i >= int64_t(f.code.size())) return std::nullopt;
        return f.code[size_t(i)];
    }
    std::optional<int32_t> JumpWord(int64_t abs) const {
        int64_t i = abs - base.jump;
        if (i < 0 || i >= int64_t(f.jumpTable.size())) return std::nullopt;
        return f.jumpTable[size_t(i)];
    }

    static std::string Position(int64_t p, int64_t unset) {
        if (p == unset) return "-";
        return std::to_string(p);
    }

    void Header() {
        out += "; code: " + std::to_string(f.code.size()) + " words from " + std::to_string(base.code) +
               "; jump tables: " + std::to_string(f.jumpTable.size()) + " words from " +
               std::to_string(base.jump) + "\n";
        out += "; " + std::to_string(f.objectCode.size()) +
               " object types (numbered from the slot the loader is given), " +
               std::to_string(f.functionCode.size()) + " functions\n";
        static const char *kEvents[] = {"main", "draw", "startup"};
        // Counts object events only; a function outside the code is marked on its own line further
        // down. Unset events are not counted.
        int outside = 0;
        for (const auto &events : f.objectCode)
            for (int32_t p : events)
                if (p != kUnsetCodePosition && (p < base.code || p >= base.code + int64_t(f.code.size())))
                    ++outside;
        if (outside)
            out += "; " + std::to_string(outside) +
                   " event positions lie outside this file's code; a stage file that uses the global objects "
                   "needs the global file given with --after\n";
        for (size_t i = 0; i < f.objectCode.size(); ++i) {
            out += "; object +" + std::to_string(i) + ":";
            for (size_t e = 0; e < 3; ++e) {
                out += std::string(e ? "," : "") + " " + kEvents[e] + " " +
                       Position(f.objectCode[i][e], kUnsetCodePosition);
                if (f.objectCode[i][e] != kUnsetCodePosition)
                    out += " (jump " + std::to_string(f.objectJump[i][e]) + ")";
            }
            out += "\n";
        }
        for (size_t i = 0; i < f.functionCode.size(); ++i) {
            int64_t p = f.functionCode[i];
            out += "; function " + std::to_string(i) + ": " + Position(p, kUnsetCodePosition);
            if (p != kUnsetCodePosition) out += " (jump " + std::to_string(f.functionJump[i]) + ")";
            if (p != kUnsetCodePosition && (p < base.code || p >= base.code + int64_t(f.code.size())))
                out += " outside this file's code";
            out += "\n";
        }
    }

    // Both ends must lie within this file's code, because each word is dereferenced without a
    // check.
    void Data(int64_t from, int64_t to) {
        for (int64_t p = from; p < to; p += 8) {
            out += Pos6(p) + "  .words";
            for (int64_t q = p; q < std::min(to, p + 8); ++q)
                out += std::string(q > p ? "," : "") + " " + std::to_string(*Word(q));
            out += "\n";
        }
    }

    // Decodes one operand starting at p; nullopt when it does not fit before stop.
    std::optional<std::string> Operand(int64_t &p, int64_t stop, std::optional<int32_t> &constant) {
        // Only a literal integer operand fills this in. For strings and variables it stays empty,
        // which tells Annotate that the value isn't known from the code alone.
        constant.reset();
        // Reads through the caller's position, which may be left partway through an operand on
        // failure; Code then discards it and resumes from its own copy.
        auto next = [&]() -> std::optional<int32_t> {
            if (p >= stop) return std::nullopt;
            return Word(p++);
        };
        auto type = next();
        if (!type) return std::nullopt;
        if (*type == 2) {
            auto v = next();
            if (!v) return std::nullopt;
            constant = *v;
            return std::to_string(*v);
        }
        if (*type == 3) {
            auto len = next();
            if (!len || *len < 0) return std::nullopt;
            // There is always one word more than the full groups of four: length 3 takes 1 word,
            // length 4 takes 2. The sum is 64-bit so a huge length fails the check below rather
            // than wrapping.
            int64_t words = int64_t(*len) / 4 + 1;
            if (p + words > stop) return std::nullopt;
            std::string text;
            for (int64_t i = 0; i < *len; ++i) {
                uint32_t w = uint32_t(*Word(p + i / 4));
                // Characters are packed from the top byte down, so the word 0x41424344 reads as
                // ABCD.
                text += char((w >> (24 - 8 * (i % 4))) & 0xFF);
            }
            p += words;
            return QuoteText(text);
        }
        if (*type == 1) {
            auto mode = next();
            if (!mode) return std::nullopt;
            int32_t kind = 0, value = 0;
            // Modes 1 to 3 put an index kind and value before the variable's id; in any other mode
            // the id follows at once.
            if (*mode >= 1 && *mode <= 3) {
                auto k = next();
                auto v = next();
                if (!k || !v) return std::nullopt;
                kind = *k;
                value = *v;
            }
            auto id = next();
            if (!id) return std::nullopt;
            return FormatVariable(*id, *mode, kind, value);
        }
        return std::nullopt;
    }

    // Decodes from an entry point up to stop, which must not pass the end of the code. Operand
    // gets the same limit, so no instruction is read across the next entry.
    void Code(int64_t from, int64_t stop, int64_t jumpBase) {
        const auto functions = Functions();
        int64_t p = from;
        while (p < stop) {
            int32_t opcode = *Word(p);
            int64_t q = p + 1;
            std::string line;
            std::vector<std::optional<int32_t>> constants;
            bool ok = opcode >= 0 && opcode < int32_t(functions.size());
            if (ok) {
                const FunctionInfo &fn = functions[size_t(opcode)];
                line = std::string(fn.name) + "(";
                for (size_t i = 0; i < OperandCount(fn) && ok; ++i) {
                    std::optional<int32_t> constant;
                    auto text = Operand(q, stop, constant);
                    if (!text) {
                        ok = false;
                        break;
                    }
                    line += (i ? ", " : "") + *text;
                    constants.push_back(constant);
                }
                line += ")";
            }
            if (!ok) {
                // An unknown opcode or an operand that doesn't fit costs one word: it is printed
                // raw and decoding tries again at the very next word.
                out += Pos6(p) + "  .word " + std::to_string(opcode) + "\n";
                ++p;
                continue;
            }
            std::string note = Annotate(opcode, constants, from, jumpBase);
            // Must run before the instruction's own line is appended, since it may write the
            // source text to the listing itself.
            std::string source = SourceOf(p);
            if (!source.empty()) note = note.empty() ? source : source + "; " + note;
            out += Pos6(p) + "  " + line + (note.empty() ? "" : "    ; " + note) + "\n";
            p = q;
        }
    }

    // Jump tables hold offsets from the start of the event or function: with code starting at
    // 1200, an entry of 35 prints as 1235. A missing table word prints as a question mark.
    std::string Target(int64_t codeStart, std::optional<int32_t> rel) const {
        return rel ? std::to_string(codeStart + *rel) : "?";
    }

    // Where a control-flow instruction goes, read from its jump table.
    std::string Annotate(int32_t opcode, const std::vector<std::optional<int32_t>> &constants,
                         int64_t codeStart, int64_t jumpBase) const {
        if (opcode == 105 && !constants.empty() && constants[0]) {
            int32_t n = *constants[0];
            if (n >= 0 && size_t(n) < f.functionCode.size())
                return "function " + std::to_string(n) + " at " + std::to_string(f.functionCode[size_t(n)]);
            return "no such function in this file";
        }
        // Opcodes are indexes into the Functions() table, so these ranges must follow any change
        // to its order.
        bool isIf = opcode >= 19 && opcode <= 24, isLoop = opcode >= 27 && opcode <= 35,
             isSwitch = opcode == 37;
        if (!(isIf || isLoop || isSwitch) || constants.empty() || !constants[0]) return "";
        // The first operand is an offset from the entry's jump base: base 300 and operand 4 give
        // table position 304, where an if keeps its false target, with its end at 305.
        int64_t t = jumpBase + *constants[0];
        if (isIf)
            return "false -> " + Target(codeStart, JumpWord(t)) + ", end " +
                   Target(codeStart, JumpWord(t + 1));
        if (isLoop) return "exit -> " + Target(codeStart, JumpWord(t + 1));
        // A switch has four leading words, low, high, default and end, then one target per case
        // value. For cases 2..4 the targets are at t+4, t+5 and t+6.
        auto low = JumpWord(t), high = JumpWord(t + 1);
        std::string note =
            "cases " + (low ? std::to_string(*low) : "?") + ".." + (high ? std::to_string(*high) : "?");
        // Spans of 64 values or more show only their bounds. The subtraction is 64-bit because low
        // and high may be at opposite ends of the int32 range.
        if (low && high && *high >= *low && int64_t(*high) - *low < 64) {
            note += " ->";
            for (int64_t v = *low; v <= *high; ++v)
                note += " " + Target(codeStart, JumpWord(t + 4 + (v - *low)));
        }
        return note + ", default -> " + Target(codeStart, JumpWord(t + 2)) + ", end " +
               Target(codeStart, JumpWord(t + 3));
    }
};

} // namespace

// An id outside the variable table still gets a printable name, such as Variable999. Mode 0 has no
// index, 1 is a plain index, 2 and 3 add a plus or minus sign; other modes are shown as a number.
std::string FormatVariable(int32_t id, int32_t mode, int32_t indexKind, int32_t indexValue) {
    const auto variables = Variables();
    std::string name = id >= 0 && size_t(id) < variables.size() ? std::string(variables[size_t(id)].name)
                                                                : "Variable" + std::to_string(id);
    if (mode == 0) return name;
    if (mode < 0 || mode > 3) return name + "{mode " + std::to_string(mode) + "}";
    std::string index = mode == 2 ? "+" : mode == 3 ? "-" : "";
    // Kind 1 takes the index from a register: 0 to 7 are ArrayPos0 to ArrayPos7 and 8 is the temp
    // object register. Any other kind prints the value itself, so mode 2 with value 3 gives [+3].
    if (indexKind == 1)
        index += indexValue >= 0 && indexValue < 8 ? "ArrayPos" + std::to_string(indexValue)
                 : indexValue == 8                 ? std::string(kTempObjectRegister)
                                                   : "Register" + std::to_string(indexValue);
    else
        index += std::to_string(indexValue);
    size_t dot = name.find('.');
    // Entity fields and grouped arrays read best with the index on the group: Object[3].XPos,
    // TileLayer[1].XSize; stage arrays and plain arrays take it at the end: Stage.ActiveLayer[1].
    bool onGroup = dot != std::string::npos && name.compare(0, dot, "Stage") != 0;
    if (onGroup) return name.substr(0, dot) + "[" + index + "]" + name.substr(dot);
    return name + "[" + index + "]";
}

// Uses a fresh Lister for each call, so listings share no state.
std::string Disassemble(const BytecodeFile &file, LoadBase base, const SourceLines &lines) {
    return Lister(file, base, lines).Run();
}

} // namespace quill::script
