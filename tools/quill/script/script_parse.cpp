// Lexer and recursive-descent parser of the script language. Statements end at the end of a line
// (or at ';'); blocks are braces.
#include "tools/quill/script/script_parse.h"

#include "tools/quill/script/script_tables.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <set>
#include <string_view>

namespace quill::script {

// Turns the text of one script file into a list of declarations with their statement and
// expression trees. ParseFile first lets Lexer cut the whole text into tokens, then Parser walks
// that vector by index with one method per grammar rule. Both append problems to the caller's
// message list and carry on. Inside Parser a rule gives up by throwing ParseError; File catches it
// per declaration and Block per statement, and Recover then skips ahead. The tree may therefore be
// partial, and the messages are the only sign of that. IsTruthValue inspects a finished
// expression.
std::string NameRef::Joined() const {
    std::string out;
    for (const auto &p : parts) {
        if (!out.empty()) out += '.';
        out += p;
    }
    return out;
}

namespace {

// Newline is a token of its own because it ends statements. Keywords have no kind: they arrive as
// Ident and the parser tells them apart by their text.
enum class Tok { Ident, Number, String, Punct, Newline, End };

// A number keeps its raw magnitude and whether it was written in hex, since the range check
// differs for the two and a sign is a separate token.
struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier, punctuation, string contents
    uint64_t number = 0;
    bool hex = false;
    bool tooLong = false; // a number literal past 64 bits
    Pos pos;
};

// Thrown by the grammar rules and caught in File and Block. It carries no path; Report adds that.
struct ParseError {
    Pos pos;
    std::string message;
};

// Words that cannot name anything; "in", "group", "type", "main", "draw" and "startup" are only
// special where the grammar expects them, so they stay usable as parts of names.
const std::set<std::string, std::less<>> kReserved = {"if",      "else",  "while",  "switch",  "case",
                                                      "default", "break", "return", "foreach", "function",
                                                      "event",   "const", "alias",  "table",   "var"};

// All entries have two characters, so at most one can match at a given place and their order does
// not matter. The three-character operators are tested before this table is used.
constexpr std::array<std::string_view, 18> kPunct2 = {"==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=",
                                                      "&=", "|=", "^=", "++", "--", "<<", ">>", "&&", "||"};

// Keeps references to the text, the path and the message list, so all three must outlive it.
// Scanning moves pos forward only, and one Lexer serves for one Run.
class Lexer {
  public:
    Lexer(const std::string &text, std::vector<Message> &messages, const std::string &path)
        : src(text), messages(messages), path(path) {}

    // Each round skips blanks and comments, then reads one token from its first character. The
    // result always ends with an End token, which the parser relies on to stop and to bound its
    // lookahead.
    std::vector<Token> Run() {
        std::vector<Token> out;
        while (true) {
            // The output is passed along because a comment spanning lines has to leave a Newline
            // token behind.
            SkipSpace(out);
            Token t;
            t.pos = {line, Column()};
            if (pos >= src.size()) {
                t.kind = Tok::End;
                out.push_back(t);
                return out;
            }
            char c = src[pos];
            if (c == '\n') {
                t.kind = Tok::Newline;
                // Advance rather than a plain increment, so that the line number and the line
                // start move on with the newline.
                Advance();
                out.push_back(t);
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                t.kind = Tok::Ident;
                while (pos < src.size() &&
                       (std::isalnum(static_cast<unsigned char>(src[pos])) || src[pos] == '_'))
                    t.text += src[pos++];
                out.push_back(t);
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                LexNumber(t);
                out.push_back(t);
            } else if (c == '"') {
                // An unterminated string has been reported and yields no token. LexString stops in
                // front of the newline, so that still becomes a token and ends the statement.
                if (LexString(t)) out.push_back(t);
            } else {
                t.kind = Tok::Punct;
                std::string_view rest(src.data() + pos, src.size() - pos);
                // Tested before the two-character table; otherwise <<= would come out as <<
                // followed by a separate =.
                if (rest.starts_with("<<=") || rest.starts_with(">>=")) {
                    t.text = std::string(rest.substr(0, 3));
                } else {
                    for (auto p : kPunct2)
                        if (rest.starts_with(p)) t.text = std::string(p);
                    if (t.text.empty()) t.text = std::string(1, c);
                }
                // Looking at the first character is enough: every longer operator starts with one
                // from this list, so what fails here is a single character, and stepping over one
                // resumes at the right place.
                if (std::string_view("{}()[],:;.+-*/%&|^<>=!~").find(t.text[0]) == std::string_view::npos) {
                    Error(t.pos, std::string("unexpected character '") + c + "'");
                    Advance();
                    continue;
                }
                pos += t.text.size();
                out.push_back(t);
            }
        }
    }

  private:
    const std::string &src;
    std::vector<Message> &messages;
    const std::string &path;
    size_t pos = 0;
    // Offset of the first byte of the current line. Columns count bytes from 1, so with lineStart
    // 10 and pos 12 the column is 3, and a tab counts as one.
    size_t lineStart = 0;
    int line = 1;

    int Column() const { return int(pos - lineStart) + 1; }

    // Needs pos to be inside the text. Loops that cannot meet a newline bump pos directly; code
    // that may cross one has to come through here or later positions go wrong.
    void Advance() {
        if (src[pos] == '\n') {
            ++line;
            lineStart = pos + 1;
        }
        ++pos;
    }

    void Error(Pos p, std::string text) {
        messages.push_back({path, p.line, p.column, std::move(text), false});
    }

    // Stops in front of a newline and leaves it to Run. The carriage return counts as a blank, so
    // a CRLF line end gives one Newline token, not two.
    void SkipSpace(std::vector<Token> &out) {
        while (pos < src.size()) {
            char c = src[pos];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos;
            } else if (c == '/' && pos + 1 < src.size() && src[pos + 1] == '/') {
                while (pos < src.size() && src[pos] != '\n') ++pos;
            } else if (c == '/' && pos + 1 < src.size() && src[pos + 1] == '*') {
                // Remembered before skipping, so that an unterminated comment is reported where it
                // opens and not at the end of the file.
                Pos start{line, Column()};
                bool sawNewline = false;
                // Steps over both opening characters first, so the star of the opener cannot also
                // serve as the star of the closer.
                pos += 2;
                while (pos < src.size() &&
                       !(src[pos] == '*' && pos + 1 < src.size() && src[pos + 1] == '/')) {
                    if (src[pos] == '\n') sawNewline = true;
                    Advance();
                }
                // The loop stops on a closer with pos still inside the text, so reaching the end
                // means none was found. No Newline is needed then, since End follows and also ends
                // a statement.
                if (pos >= src.size()) {
                    Error(start, "the comment opened here never ends ('*/' is missing)");
                    return;
                }
                // A comment that stays on one line leaves no token at all, so a statement can
                // continue after it.
                pos += 2;
                // a comment that spans lines still separates the statements around it
                if (sawNewline) out.push_back({Tok::Newline, "", 0, false, false, start});
            } else {
                return;
            }
        }
    }

    // Reads the digits without a sign and leaves range checks to LiteralValue. A malformed number
    // is reported, but its token is still emitted with the digits read so far, so the parser does
    // not complain about a missing value as well.
    void LexNumber(Token &t) {
        t.kind = Tok::Number;
        auto digitValue = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int base = 10;
        if (src[pos] == '0' && pos + 1 < src.size() && (src[pos + 1] == 'x' || src[pos + 1] == 'X')) {
            base = 16;
            t.hex = true;
            pos += 2;
        }
        size_t start = pos;
        while (pos < src.size()) {
            int d = digitValue(src[pos]);
            // Letters a to f are digits only in base 16; in a decimal number they end the digits
            // and are caught below as a bad tail.
            if (d < 0 || d >= base) break;
            // Tested before the multiplication: above 2^60 - 1, another hex digit would overflow
            // 64 bits. Decimal numbers are flagged a little early by the same test, which changes
            // nothing because LiteralValue refuses anything past 32 bits. The flag is never
            // cleared, so a value that wraps round to something small is still refused.
            if (t.number > (UINT64_MAX >> 4)) t.tooLong = true;
            t.number = t.number * uint64_t(base) + uint64_t(d);
            ++pos;
        }
        // No digit was read, as in a bare 0x.
        bool bad = pos == start;
        // Swallows the rest of the word, so 12ab gives one message instead of a number followed by
        // a stray name.
        while (pos < src.size() && (std::isalnum(static_cast<unsigned char>(src[pos])) || src[pos] == '_')) {
            bad = true;
            ++pos;
        }
        if (bad) Error(t.pos, "malformed number");
    }

    // Starts on the opening quote and returns true with pos past the closing one. On failure pos
    // stays at the newline or the end of the text.
    bool LexString(Token &t) {
        t.kind = Tok::String;
        ++pos;
        while (pos < src.size() && src[pos] != '"' && src[pos] != '\n') {
            // Only an escaped quote and an escaped backslash are recognised. Before any other
            // character the backslash is kept as an ordinary character, so \n in a string stays
            // two characters.
            if (src[pos] == '\\' && pos + 1 < src.size() && (src[pos + 1] == '"' || src[pos + 1] == '\\')) {
                t.text += src[pos + 1];
                pos += 2;
            } else {
                t.text += src[pos++];
            }
        }
        if (pos >= src.size() || src[pos] != '"') {
            Error(t.pos, "the string starting here does not end on its line");
            return false;
        }
        ++pos;
        return true;
    }
};

// Names a token for the "found ..." half of an error message. Line and file ends are spelled out
// because they have no text to quote.
std::string Describe(const Token &t) {
    switch (t.kind) {
        case Tok::Ident: return "'" + t.text + "'";
        case Tok::Number: return "a number";
        case Tok::String: return "a string";
        case Tok::Punct: return "'" + t.text + "'";
        case Tok::Newline: return "the end of the line";
        case Tok::End: return "the end of the file";
    }
    return "?";
}

// The operators that take a value on their right. ++ and -- are missing because ParseStatement
// handles them separately, without reading an expression.
const std::set<std::string, std::less<>> kAssignOps = {
    "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};

// Binding strength of the infix operators, 0 for anything else. Bit operations bind tighter than
// comparisons, so `flags & 4 != 0` tests the bit.
int BinaryPrecedence(const Token &t) {
    // The kind matters: a string whose contents are + has the same text as the operator.
    if (t.kind != Tok::Punct) return 0;
    static const std::pair<const char *, int> kLevels[] = {
        {"||", 1}, {"&&", 2}, {"==", 3}, {"!=", 3}, {"<", 3}, {"<=", 3}, {">", 3}, {">=", 3}, {"|", 4},
        {"^", 5},  {"&", 6},  {"<<", 7}, {">>", 7}, {"+", 8}, {"-", 8},  {"*", 9}, {"/", 9},  {"%", 9}};
    for (auto [text, level] : kLevels)
        if (t.text == text) return level;
    return 0;
}

// Must stay equal to the level of the six comparisons in kLevels, or ParseBinary stops rejecting
// chained comparisons.
constexpr int kComparisonLevel = 3;

// Blocks and parentheses inside one another, at most: far past what a script needs, and short of
// what the parser's own stack holds.
constexpr int kMaxNesting = 256;

// Needs a token list that ends with End. The list is not changed after construction, so references
// returned by Peek and Take stay valid while parsing moves on.
class Parser {
  public:
    Parser(std::vector<Token> tokens, const std::string &path, std::vector<Message> &messages)
        : toks(std::move(tokens)), path(path), messages(messages) {}

    // Reads declarations until End. One that fails is reported and left out, and reading resumes
    // after the text Recover skips.
    std::vector<Declaration> File() {
        std::vector<Declaration> out;
        while (true) {
            SkipSeparators();
            if (Peek().kind == Tok::End) return out;
            try {
                out.push_back(TopLevel());
            } catch (const ParseError &e) {
                Report(e);
                Recover(true);
            }
        }
    }

  private:
    std::vector<Token> toks;
    const std::string &path;
    std::vector<Message> &messages;
    size_t at = 0;
    // Shared by blocks and operands through Nested, and also read by ParseBinary to limit long
    // operator chains.
    int depth = 0; // blocks and expressions open inside one another

    // Raises the depth for as long as the object lives, so it drops back when a ParseError unwinds
    // through the rule too.
    struct Nested {
        Parser &p;
        explicit Nested(Parser &p) : p(p) {
            if (++p.depth > kMaxNesting) {
                // The destructor does not run for an object whose constructor throws, so the count
                // has to be taken back here before failing.
                --p.depth;
                p.Fail(p.Peek(), "nested too deeply (more than " + std::to_string(kMaxNesting) +
                                     " blocks or parentheses inside one another)");
            }
        }
        ~Nested() { --p.depth; }
    };

    // Looking past the last token gives End again, so callers can look ahead without checking
    // bounds.
    const Token &Peek(size_t ahead = 0) const { return toks[std::min(at + ahead, toks.size() - 1)]; }
    // Never moves past End: taking it repeatedly returns the same token, so no rule can run off
    // the list.
    const Token &Take() {
        const Token &t = toks[at];
        if (at + 1 < toks.size()) ++at;
        return t;
    }
    bool IsPunct(const char *p, size_t ahead = 0) const {
        return Peek(ahead).kind == Tok::Punct && Peek(ahead).text == p;
    }
    // Compares in lower case, so keywords may be written in any case; w itself must be given in
    // lower case.
    bool IsWord(const char *w, size_t ahead = 0) const {
        return Peek(ahead).kind == Tok::Ident && Lower(Peek(ahead).text) == w;
    }
    [[noreturn]] void Fail(const Token &t, std::string message) {
        throw ParseError{t.pos, std::move(message)};
    }
    void Expect(const char *p, const char *what) {
        if (!IsPunct(p)) Fail(Peek(), std::string("expected ") + what + ", found " + Describe(Peek()));
        Take();
    }
    void Report(const ParseError &e) {
        messages.push_back({path, e.pos.line, e.pos.column, e.message, false});
    }

    void SkipSeparators() {
        while (Peek().kind == Tok::Newline || IsPunct(";")) Take();
    }

    // A closing brace ends a statement as well, which lets a whole block sit on one line.
    bool AtEndOfStatement() const {
        const Token &t = Peek();
        return t.kind == Tok::Newline || t.kind == Tok::End || IsPunct(";") || IsPunct("}");
    }

    // Checks without taking anything: the separator is left for SkipSeparators, and a closing
    // brace for the enclosing Block.
    void EndOfStatement() {
        if (!AtEndOfStatement()) Fail(Peek(), "expected the end of the line, found " + Describe(Peek()));
    }

    // Skips the rest of a line that could not be read. Braces opened on it are skipped up to their
    // matching close; a '}' that closes the enclosing block is left for it.
    void Recover(bool topLevel) {
        // Counts the braces met while skipping; it is separate from the parser's nesting depth,
        // which it hides here.
        int depth = 0;
        while (true) {
            const Token &t = Peek();
            if (t.kind == Tok::End) return;
            // Newlines inside skipped braces do not stop the search, so when a header is wrong its
            // whole body is passed over instead of being read as stray statements.
            if (t.kind == Tok::Newline && depth == 0) {
                Take();
                return;
            }
            if (IsPunct("{")) ++depth;
            if (IsPunct("}")) {
                if (depth == 0) {
                    if (topLevel) Take(); // at top level a stray '}' has already been reported
                    return;
                }
                --depth;
            }
            // A semicolon gets no special treatment, so statements after the faulty one on the
            // same line are skipped too.
            Take();
        }
    }

    // The text in what must fit both messages, "expected ..." and "... cannot be ...", so it is
    // phrased like "a function name".
    std::string Identifier(const char *what) {
        const Token &t = Peek();
        if (t.kind != Tok::Ident) Fail(t, std::string("expected ") + what + ", found " + Describe(t));
        if (kReserved.count(Lower(t.text))) Fail(t, "'" + t.text + "' is a keyword and cannot be " + what);
        return Take().text;
    }

    // The first word selects the form. On return the end of the declaration has been checked but
    // its newline not taken. The expressions and headers must fit on one line, because newlines
    // are not skipped inside them.
    Declaration TopLevel() {
        const Token &t = Peek();
        Declaration d;
        d.pos = t.pos;
        if (IsPunct("}")) {
            // Taken before failing, so that Recover starts behind this brace and does not count
            // it.
            Take();
            Fail(t, "unexpected '}': no block is open here");
        }
        if (IsWord("const")) {
            Take();
            d.kind = Declaration::Kind::Const;
            d.name = Identifier("a constant name");
            Expect("=", "'=' after the constant's name");
            d.value = ParseExpression();
            EndOfStatement();
        } else if (IsWord("alias")) {
            Take();
            d.kind = Declaration::Kind::Alias;
            NameRef alias = ParseName("an alias name");
            if (alias.index) Fail(Peek(), "an alias name takes no index");
            // Dots are allowed in an alias name, so its parts are stored as one joined string.
            d.name = alias.Joined();
            Expect("=", "'=' after the alias name");
            d.target = ParseName("the variable the alias stands for");
            if (d.target.index)
                throw ParseError{d.target.index->pos, "an alias stands for a variable without an index"};
            EndOfStatement();
        } else if (IsWord("table")) {
            Take();
            d.kind = Declaration::Kind::Table;
            d.name = Identifier("a table name");
            Expect("{", "'{' to open the table");
            while (true) {
                while (Peek().kind == Tok::Newline || IsPunct(",")) Take();
                // Commas and newlines are skipped in any number before each value, so a trailing
                // comma and an empty table are both accepted.
                if (IsPunct("}")) break;
                if (Peek().kind == Tok::End)
                    Fail(Peek(), "the table opened at line " + std::to_string(d.pos.line) +
                                     " is not closed ('}' is missing)");
                d.values.push_back(ParseExpression());
                if (!IsPunct(",") && !IsPunct("}") && Peek().kind != Tok::Newline)
                    Fail(Peek(), "expected ',' between table values, found " + Describe(Peek()));
            }
            Take();
            EndOfStatement();
        } else if (IsWord("function")) {
            Take();
            d.kind = Declaration::Kind::Function;
            d.name = Identifier("a function name");
            // The parentheses are optional: function f { and function f() { give the same empty
            // list. A comma before the closing parenthesis is accepted, since the loop tests for
            // the parenthesis first.
            if (IsPunct("(")) {
                Take();
                while (!IsPunct(")")) {
                    Parameter p;
                    p.pos = Peek().pos;
                    p.name = Identifier("a parameter name");
                    d.params.push_back(p);
                    if (IsPunct(")")) break;
                    Expect(",", "',' or ')' in the parameter list");
                }
                Take();
            }
            Expect("{", "'{' to open the function");
            // The position of the keyword goes along so that an unclosed body is reported where
            // the function starts.
            d.closePos = Block(d.body, false, d.pos);
            EndOfStatement();
        } else if (IsWord("event")) {
            Take();
            d.kind = Declaration::Kind::Event;
            const Token &which = Peek();
            // Anything that is not a word becomes an empty string, which matches none of the names
            // and ends in the same error.
            std::string w = which.kind == Tok::Ident ? Lower(which.text) : "";
            if (w == "main")
                d.event = 0;
            else if (w == "draw")
                d.event = 1;
            else if (w == "startup")
                d.event = 2;
            else
                Fail(which, "expected main, draw or startup after 'event', found " + Describe(which));
            Take();
            Expect("{", "'{' to open the event");
            d.closePos = Block(d.body, false, d.pos);
            EndOfStatement();
        } else if (t.kind == Tok::Ident && !kReserved.count(Lower(t.text))) {
            // A plain word at this level is probably a statement outside any body, so the message
            // gets an extra hint.
            Fail(t, "expected 'event', 'function', 'const', 'alias' or 'table', found " + Describe(t) +
                        " (statements belong inside an event or a function)");
        } else {
            Fail(t, "expected 'event', 'function', 'const', 'alias' or 'table', found " + Describe(t));
        }
        return d;
    }

    // Reads statements up to and including the closing brace; the opening one is already taken.
    Pos Block(std::vector<Statement> &out, bool switchBody, Pos opened) {
        // Stands outside the try below, so a block nested too deeply fails the statement that
        // opens it and is reported by the enclosing block.
        Nested nested(*this);
        while (true) {
            SkipSeparators();
            const Token &t = Peek();
            if (t.kind == Tok::End) {
                // Added directly instead of thrown, so the statements read so far are kept. End is
                // not consumed, so every enclosing block that is still open reports itself as
                // well.
                messages.push_back({path, opened.line, opened.column,
                                    "the block opened here is not closed ('}' is missing)", false});
                return t.pos;
            }
            if (IsPunct("}")) return Take().pos;
            try {
                // One call may append several statements, as var does; comparing sizes shows
                // whether back() belongs to this call.
                size_t before = out.size();
                ParseStatement(switchBody, out);
                // a case label may share its line with the first statement of the case
                Statement::Kind k = out.size() > before ? out.back().kind : Statement::Kind::Case;
                if (k != Statement::Kind::Case && k != Statement::Kind::Default) EndOfStatement();
            } catch (const ParseError &e) {
                Report(e);
                // A closing brace at this level is left in place, so the next round ends the block
                // with it.
                Recover(false);
            }
        }
    }

    // The condition of an if or a while: any expression; a lone '=' is the usual slip for '=='.
    Expr ParseCondition() {
        Expr e = ParseExpression();
        if (IsPunct("=")) Fail(Peek(), "'=' assigns; to compare write '=='");
        return e;
    }

    // Appends to out instead of returning a statement because var can produce several. switchBody
    // is true only directly inside a switch, so a case label in a block nested within it is
    // refused. Block checks what follows the statement.
    void ParseStatement(bool switchBody, std::vector<Statement> &out) {
        const Token &t = Peek();
        Statement s;
        s.pos = t.pos;
        if (t.kind != Tok::Ident) Fail(t, "expected a statement, found " + Describe(t));
        std::string w = Lower(t.text);
        if (w == "if") {
            Take();
            s.kind = Statement::Kind::If;
            s.condition = ParseCondition();
            Expect("{", "'{' to open the if block");
            s.closePos = Block(s.body, false, s.pos);
            // "else" may follow on the same line as '}' or on a later one
            size_t ahead = 0;
            while (Peek(ahead).kind == Tok::Newline) ++ahead;
            // The newlines are only looked past, not taken, until else is certain. Without an else
            // they must remain, as they end the if statement.
            if (IsWord("else", ahead)) {
                at += ahead;
                s.elsePos = Take().pos;
                s.hasElse = true;
                if (IsWord("if")) {
                    // An else-if becomes a single If statement inside elseBody. For if a {} else
                    // if b {} else {}, the last block is the else of the inner If, and its closing
                    // position is passed outwards to the whole chain.
                    ParseStatement(false, s.elseBody);
                    s.closePos = s.elseBody.back().closePos;
                } else {
                    Expect("{", "'{' or 'if' after 'else'");
                    s.closePos = Block(s.elseBody, false, s.elsePos);
                }
            }
        } else if (w == "else") {
            Fail(t, "'else' without an 'if' before it");
        } else if (w == "while") {
            Take();
            s.kind = Statement::Kind::While;
            s.condition = ParseCondition();
            Expect("{", "'{' to open the while block");
            s.closePos = Block(s.body, false, s.pos);
        } else if (w == "switch") {
            Take();
            s.kind = Statement::Kind::Switch;
            s.value = ParseExpression();
            Expect("{", "'{' to open the switch block");
            s.closePos = Block(s.body, true, s.pos);
        } else if (w == "case" || w == "default") {
            if (!switchBody) Fail(t, "'" + t.text + "' outside a switch");
            Take();
            if (w == "case") {
                s.kind = Statement::Kind::Case;
                // The colon is not an infix operator, so the expression stops in front of it.
                s.value = ParseExpression();
            } else {
                s.kind = Statement::Kind::Default;
            }
            Expect(":", "':' after the case label");
        } else if (w == "foreach") {
            Take();
            s.kind = Statement::Kind::Foreach;
            s.target = NameExpr(ParseName("the variable that receives each entity"));
            if (!IsWord("in"))
                Fail(Peek(), "expected 'in' after the foreach variable, found " + Describe(Peek()));
            Take();
            if (IsWord("group"))
                s.foreachGroup = true;
            else if (!IsWord("type"))
                Fail(Peek(), "expected 'group' or 'type' after 'in', found " + Describe(Peek()));
            Take();
            s.value = ParseExpression();
            Expect("{", "'{' to open the foreach block");
            s.closePos = Block(s.body, false, s.pos);
        } else if (w == "break" || w == "return") {
            Take();
            s.kind = w == "break" ? Statement::Kind::Break : Statement::Kind::Return;
            // Break() and Return(), the functions' own names, read the same
            if (IsPunct("(") && IsPunct(")", 1)) {
                Take();
                Take();
            } else if (s.kind == Statement::Kind::Return && !AtEndOfStatement()) {
                // Only an empty pair of parentheses is dropped above, so return (a) + 1 is read
                // here as one expression. A value after break is not read and fails the
                // end-of-line check.
                s.value = ParseExpression();
                s.hasValue = true;
            }
        } else if (w == "var") {
            Take();
            // var a = 1, b: one local each
            while (true) {
                // Each name gets a statement of its own, positioned at the name and not at the var
                // keyword.
                Statement v;
                v.kind = Statement::Kind::Var;
                v.pos = Peek().pos;
                NameRef name;
                name.pos = Peek().pos;
                name.parts.push_back(Identifier("a local variable's name"));
                if (IsPunct(".") || IsPunct("["))
                    Fail(Peek(), "a local variable's name is one plain word, without '.' or an index");
                v.target = NameExpr(name);
                if (IsPunct("=")) {
                    Take();
                    v.value = ParseExpression();
                    v.hasValue = true;
                }
                // Stored at once, so in var a = 1, 2 the local a survives the error at the 2.
                out.push_back(std::move(v));
                if (!IsPunct(",")) break;
                Take();
            }
            // Leaves before the shared push_back below, which would add the unused s as an extra
            // statement.
            return;
        } else if (kReserved.count(w)) {
            // Reached by the keywords that begin declarations: function, event, const, alias and
            // table.
            Fail(t, "'" + t.text + "' cannot start a statement here");
        } else {
            // A name can begin a call or an assignment, so it is read first and the token after it
            // decides.
            NameRef name = ParseName("a statement");
            if (IsPunct("(")) {
                s.kind = Statement::Kind::Call;
                s.callee = name;
                s.args = ParseArguments();
            } else if (Peek().kind == Tok::Punct && (Peek().text == "++" || Peek().text == "--")) {
                s.kind = Statement::Kind::Assign;
                s.target = NameExpr(name);
                // The operator alone describes the change; value is not filled in for ++ and --.
                s.op = Take().text;
            } else if (Peek().kind == Tok::Punct && kAssignOps.count(Peek().text)) {
                s.kind = Statement::Kind::Assign;
                s.target = NameExpr(name);
                s.op = Take().text;
                s.value = ParseExpression();
            } else if (IsPunct("==")) {
                Fail(Peek(), "'==' compares; to assign write '='");
            } else {
                Fail(Peek(), "expected '(', '=' or another assignment after '" + name.Joined() + "', found " +
                                 Describe(Peek()));
            }
        }
        out.push_back(std::move(s));
    }

    // "(" [ expression { "," expression } ] ")", the "(" not yet taken.
    std::vector<Expr> ParseArguments() {
        // Unlike a parameter list, this takes no trailing comma: after each comma another
        // expression must follow.
        std::vector<Expr> args;
        Expect("(", "'('");
        if (!IsPunct(")")) {
            while (true) {
                args.push_back(ParseExpression());
                if (IsPunct(")")) break;
                Expect(",", "',' or ')' in the operand list");
            }
        }
        Take();
        return args;
    }

    static Expr NameExpr(NameRef name) {
        Expr e;
        e.kind = Expr::Kind::Name;
        e.pos = name.pos;
        e.name = std::move(name);
        return e;
    }

    // Level 1 is the loosest one, ||, so every infix operator is accepted.
    Expr ParseExpression() { return ParseBinary(1); }

    // Reads one operand, then absorbs operators of at least minLevel. The right side is read one
    // level higher, which groups equal levels to the left: in a - b - c the right side of the
    // first minus stops at b, giving (a - b) - c. In a + b * c the right side starts at level 9
    // and takes b * c whole.
    Expr ParseBinary(int minLevel) {
        Expr left = ParseUnary();
        for (int operators = 0;; ++operators) {
            int level = BinaryPrecedence(Peek());
            if (level == 0 || level < minLevel) return left;
            // each operator of a chain nests the tree one deeper, as parentheses do
            if (operators + depth > kMaxNesting * 4)
                Fail(Peek(),
                     "expression too long (more than " + std::to_string(kMaxNesting * 4) + " operators)");
            const Token &op = Take();
            Expr node;
            node.kind = Expr::Kind::Binary;
            node.op = op.text;
            node.opPos = op.pos;
            // The node starts where its left operand starts; the operator's own place is kept in
            // opPos.
            node.pos = left.pos;
            Expr right = ParseBinary(level + 1);
            node.args.push_back(std::move(left));
            node.args.push_back(std::move(right));
            left = std::move(node);
            // The right operand was read above comparison level, so another comparison next can
            // only continue the chain, as in a < b < c. A parenthesised comparison arrives as an
            // operand and is still allowed, as in (a < b) == c.
            if (level == kComparisonLevel && BinaryPrecedence(Peek()) == kComparisonLevel)
                Fail(Peek(), "comparisons do not chain: write a < b && b < c");
        }
    }

    Expr ParseUnary() {
        // Held while one operand is read, so nested parentheses, call arguments and stacked prefix
        // operators add up, while operands side by side do not.
        Nested nested(*this);
        const Token &t = Peek();
        if (IsPunct("-") || IsPunct("+") || IsPunct("~") || IsPunct("!")) {
            std::string op = Take().text;
            // a signed literal is one number, so -2147483648 is in range
            if ((op == "-" || op == "+") && Peek().kind == Tok::Number) {
                // A sign gets here only where an operand is expected. In a -1 ParseBinary has
                // already taken the minus as a subtraction.
                Expr e;
                e.kind = Expr::Kind::Number;
                e.pos = t.pos;
                e.number = LiteralValue(Take(), op == "-", t.pos);
                return e;
            }
            // The operand is read without infix operators, so !a == b means (!a) == b.
            Expr operand = ParseUnary();
            // A unary plus leaves no node in the tree; the operand just starts at the sign.
            if (op == "+") {
                operand.pos = t.pos;
                return operand;
            }
            Expr e;
            e.kind = Expr::Kind::Unary;
            e.op = op;
            e.pos = e.opPos = t.pos;
            e.args.push_back(std::move(operand));
            return e;
        }
        return ParsePrimary();
    }

    Expr ParsePrimary() {
        const Token &v = Peek();
        Expr e;
        e.pos = v.pos;
        if (v.kind == Tok::Number) {
            Take();
            e.kind = Expr::Kind::Number;
            e.number = LiteralValue(v, false, e.pos);
        } else if (v.kind == Tok::String) {
            Take();
            e.kind = Expr::Kind::Text;
            e.text = v.text;
        } else if (v.kind == Tok::Ident && !kReserved.count(Lower(v.text))) {
            // Whether this is a call or a plain name depends on the token after the full dotted
            // name.
            NameRef name = ParseName("a value");
            if (IsPunct("(")) {
                e.kind = Expr::Kind::Call;
                e.name = std::move(name);
                e.args = ParseArguments();
            } else {
                e = NameExpr(std::move(name));
            }
            e.pos = v.pos;
        } else if (IsPunct("(")) {
            Take();
            // Parentheses leave no node either. Only the position moves to the opening one, so
            // later code cannot tell (a) from a.
            e = ParseExpression();
            e.pos = v.pos;
            Expect(")", "')' to close the parenthesis");
        } else {
            Fail(v, "expected a number, a name or a string, found " + Describe(v));
        }
        return e;
    }

    // Decimal literals must fit a signed 32-bit number; hexadecimal ones are 32-bit patterns, so
    // 0xFFFFFFFF is -1.
    int64_t LiteralValue(const Token &t, bool negative, Pos pos) {
        if (t.hex) {
            if (t.tooLong || t.number > 0xFFFFFFFFull)
                throw ParseError{pos, "number out of range (more than 32 bits)"};
            // The bits are reinterpreted as signed: 0xFFFFFFFF is 4294967295 unsigned and becomes
            // -1.
            int64_t v = int32_t(uint32_t(t.number));
            // Negated as unsigned, so it wraps where signed arithmetic would overflow: -0x80000000
            // stays -2147483648, and -0xFFFFFFFF gives 1.
            return negative ? int64_t(int32_t(uint32_t(0) - uint32_t(v))) : v;
        }
        // The negative side reaches one further, so 2147483648 is accepted after a minus and
        // refused without one. That is why the sign has to be known here.
        uint64_t limit = negative ? 2147483648ull : 2147483647ull;
        if (t.tooLong || t.number > limit)
            throw ParseError{pos, "number out of range (-2147483648 to 2147483647)"};
        return negative ? -int64_t(t.number) : int64_t(t.number);
    }

    // Splits a dotted name into parts with at most one index, which may follow any part. Where it
    // stood is not recorded: Object[+1].XPos and Object.XPos[+1] give the same parts and index.
    NameRef ParseName(const char *what) {
        NameRef n;
        n.pos = Peek().pos;
        n.parts.push_back(Identifier(what));
        MaybeIndex(n);
        while (IsPunct(".")) {
            Take();
            const Token &part = Peek();
            if (part.kind != Tok::Ident) Fail(part, "expected a name after '.', found " + Describe(part));
            // Taken without the keyword check, so a reserved word may follow a dot although it
            // cannot begin a name.
            n.parts.push_back(Take().text);
            MaybeIndex(n);
        }
        return n;
    }

    // Does nothing when no bracket follows, so ParseName can call it after every part.
    void MaybeIndex(NameRef &n) {
        if (!IsPunct("[")) return;
        if (n.index) Fail(Peek(), "a name takes only one index");
        IndexSyntax ix;
        ix.pos = Take().pos;
        // The sign is kept apart from the number, because [+1] is a different index from [1]. For
        // [-2] sign is -1 and number is 2.
        if (IsPunct("+") || IsPunct("-")) ix.sign = IsPunct("+") ? 1 : -1;
        if (ix.sign) Take();
        const Token &t = Peek();
        if (t.kind == Tok::Number) {
            Take();
            ix.isNumber = true;
            ix.number = LiteralValue(t, false, t.pos);
        } else if (t.kind == Tok::String && ix.sign == 0) {
            Take();
            ix.isText = true;
            ix.text = t.text;
        } else if (t.kind == Tok::Ident) {
            // An index may be a dotted name, read by the same rule as any other. The rule would
            // accept an index of its own, so that is refused afterwards.
            NameRef inner = ParseName("an index");
            if (inner.index) throw ParseError{inner.index->pos, "an index cannot itself be indexed"};
            ix.name = inner.parts;
        } else {
            Fail(t, "expected an index (a number, +N, -N or an ArrayPos register), found " + Describe(t));
        }
        if (!IsPunct("]"))
            Fail(Peek(),
                 "expected ']' to close the index, found " + Describe(Peek()) +
                     " (an index is a number, a constant or an ArrayPos register, not an expression)");
        Take();
        n.index = ix;
    }
};

} // namespace

// Looks at the topmost operator only: a < b, a && b and !a count, while a & 4, -a, a plain name or
// a call do not. Since parentheses leave no node, (a < b) counts too.
bool IsTruthValue(const Expr &e) {
    if (e.kind == Expr::Kind::Unary) return e.op == "!";
    if (e.kind != Expr::Kind::Binary) return false;
    static const std::set<std::string, std::less<>> kTruth = {"==", "!=", "<", "<=", ">", ">=", "&&", "||"};
    return kTruth.count(e.op) > 0;
}

// The lexer finishes before parsing starts, so its messages come ahead of the parser's and the
// list is not in line order. A syntax error does not leave this function as an exception.
FileSyntax ParseFile(const SourceText &source, std::vector<Message> &messages) {
    FileSyntax file;
    file.path = source.path;
    Lexer lexer(source.text, messages, source.path);
    Parser parser(lexer.Run(), source.path, messages);
    file.declarations = parser.File();
    return file;
}

} // namespace quill::script
