// Reading script source text into a syntax tree; names are resolved later, by the compiler.
#pragma once

#include "tools/quill/script/script_compile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::script {

struct Pos {
    int line = 0;
    int column = 0;
};

// What stands inside the brackets of an indexed name: [3], [+2], [-ArrayPos0], [Global."x"]...
struct IndexSyntax {
    int sign = 0;          // 0 absolute, +1 after the running object, -1 before it
    bool isNumber = false; // a literal; otherwise a name (a register, alias or constant) or text
    int64_t number = 0;
    std::vector<std::string> name; // parts of a dotted name
    bool isText = false;           // a quoted global variable name: Global["name with spaces"]
    std::string text;
    Pos pos;
};

// A possibly dotted, possibly indexed name: Object[+1].XPos, Global.player.lives, TempValue0.
struct NameRef {
    std::vector<std::string> parts;
    std::optional<IndexSyntax> index;
    Pos pos;
    std::string Joined() const; // parts joined by '.', as written
};

struct Operand {
    enum class Kind { Number, Text, Name } kind = Kind::Number;
    int64_t number = 0;  // Number; may be out of 32-bit range, checked by the compiler
    bool negate = false; // Name: "-NAME", a negated constant
    std::string text;    // Text
    NameRef name;        // Name
    Pos pos;
};

enum class Compare { Equal, Greater, GreaterOrEqual, Lower, LowerOrEqual, NotEqual };

struct Condition {
    Operand a, b;
    Compare compare = Compare::Equal;
};

struct Statement {
    enum class Kind { Call, Assign, If, While, Switch, Case, Default, Foreach, Break, Return } kind;
    Pos pos;
    NameRef callee;                  // Call
    std::vector<Operand> args;       // Call
    Operand target;                  // Assign: the variable; Foreach: the variable that receives the entity
    std::string op;                  // Assign: "=", "+=", ..., "++", "--"
    Operand value;                   // Assign: the right side; Switch: the tested value; Case: the label;
                                     // Foreach: the group or type
    Condition condition;             // If, While
    bool foreachGroup = false;       // Foreach: over a group (true) or a type (false)
    std::vector<Statement> body;     // If (then), While, Switch (with Case/Default labels), Foreach
    std::vector<Statement> elseBody; // If
    bool hasElse = false;
    Pos closePos; // the closing brace of the (last) block
};

struct Declaration {
    enum class Kind { Const, Alias, Table, Function, Event } kind;
    Pos pos;
    std::string name;            // Const, Alias (dotted), Table, Function
    Operand value;               // Const
    NameRef target;              // Alias
    std::vector<Operand> values; // Table
    int event = 0;               // Event: 0 main, 1 draw, 2 start-up
    std::vector<Statement> body; // Function, Event
};

struct FileSyntax {
    std::string path;
    std::vector<Declaration> declarations;
};

// Parses one file. Syntax errors go to messages; the parser then skips to the next line (or past a
// block it cannot read) and goes on, so one run reports every line it cannot understand.
FileSyntax ParseFile(const SourceText &source, std::vector<Message> &messages);

} // namespace quill::script
