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

// An expression. A literal written with a minus sign is one Number; every other operator is a node.
struct Expr {
    enum class Kind { Number, Text, Name, Unary, Binary, Call } kind = Kind::Number;
    int64_t number = 0;     // Number; may be out of 32-bit range, checked by the compiler
    std::string text;       // Text
    NameRef name;           // Name; Call: the function called
    std::string op;         // Unary: "-", "+", "~", "!"; Binary: "+", "*", "<<", "==", "&&", ...
    std::vector<Expr> args; // Unary: the operand; Binary: left and right; Call: the arguments
    Pos pos;                // where the expression starts
    Pos opPos;              // Unary, Binary: the operator
};

struct Statement {
    enum class Kind { Call, Assign, If, While, Switch, Case, Default, Foreach, Break, Return, Var } kind;
    Pos pos;
    NameRef callee;                  // Call
    std::vector<Expr> args;          // Call
    Expr target;                     // Assign: the variable; Foreach: the variable that receives the entity;
                                     // Var: the new local (a Name)
    std::string op;                  // Assign: "=", "+=", ..., "++", "--"
    Expr value;                      // Assign: the right side; Switch: the tested value; Case: the label;
                                     // Foreach: the group or type; Return: the result; Var: the first value
    bool hasValue = false;           // Return, Var: a value is given
    Expr condition;                  // If, While
    bool foreachGroup = false;       // Foreach: over a group (true) or a type (false)
    std::vector<Statement> body;     // If (then), While, Switch (with Case/Default labels), Foreach
    std::vector<Statement> elseBody; // If
    bool hasElse = false;
    Pos elsePos;  // If: the 'else'
    Pos closePos; // the closing brace of the (last) block
};

struct Parameter {
    std::string name;
    Pos pos;
};

struct Declaration {
    enum class Kind { Const, Alias, Table, Function, Event } kind;
    Pos pos;
    std::string name;              // Const, Alias (dotted), Table, Function
    Expr value;                    // Const
    NameRef target;                // Alias
    std::vector<Expr> values;      // Table
    int event = 0;                 // Event: 0 main, 1 draw, 2 start-up
    std::vector<Parameter> params; // Function
    std::vector<Statement> body;   // Function, Event
    Pos closePos;                  // Function, Event: the closing brace
};

struct FileSyntax {
    std::string path;
    std::vector<Declaration> declarations;
};

// Parses one file. Syntax errors go to messages; the parser then skips to the next line (or past a
// block it cannot read) and goes on, so one run reports every line it cannot understand.
FileSyntax ParseFile(const SourceText &source, std::vector<Message> &messages);

// True when the expression is a comparison or a logical operation, whose value is 0 or 1.
bool IsTruthValue(const Expr &e);

} // namespace quill::script
