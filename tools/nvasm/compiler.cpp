/*
 * Compiles a project's script files into a CompileResult in three passes driven by Run.
 * DeclarePass collects every file's declarations, so globals from any file are known before code
 * is compiled. CompileFile then turns each line into instructions. Finally, each constant jump or
 * call target is checked against the labels of all files. A fault in a line is thrown as LineFail
 * and caught per line, giving one Diagnostic while compilation goes on. Expressions become Expr
 * trees, typed by Check and emitted by EmitExpr. if and loop blocks sit on a stack whose forward
 * targets SetTarget patches once the else or '}' is emitted.
 */
#include "nvasm/compiler.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/bytes.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "nvasm/expr.h"
#include "nvasm/lexer.h"

namespace nv {

// Shaped as "file:line:col: error: message".
std::string Diagnostic::Format() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": error: " + message;
}

namespace {

// Beyond 30, diagnostics are dropped, but the compile still fails.
constexpr size_t kMaxDiagnostics = 30;
constexpr int kMaxDepth = 63;  // the runtime's block stacks hold 64 levels

// Compile-time view of a variable: its number, declared type and dimensions. system is set for @
// variables, whose values the engine supplies.
struct VarInfo {
    int number = 0;
    ValueType type = ValueType::Int;
    std::vector<uint32_t> dims;
    bool system = false;
};

// Thrown inside one line's compilation; caught per line so that one bad line
// does not hide the errors of the next.
struct LineFail {
    int col;
    std::string message;
};

[[noreturn]] void Fail(int col, std::string message) { throw LineFail{col, std::move(message)}; }

// One open if or loop. For if a {…} else if b {…} else {…}, the IF at index i0 holds targets in
// records 1 and 2. At "} else if b {", a kOpElseJump and a conditional kOpElse at i2 are emitted,
// i0's record 1 becomes i2 and lastCond moves to i2. At "} else {", the plain kOpElse at i4 fills
// i2's record 1 and clears condOpen. At "}", the kOpIfEnd at i5 fills i0's record 2. line is the
// opening line, used when the block is never closed.
struct Block {
    enum Kind { If, Loop } kind;
    size_t opener;        // IF or LOOP instruction
    size_t lastCond;      // IF or ELSE-IF whose false target is still open
    bool condOpen = true; // lastCond still waits for its false target
    bool sawElse = false;
    int line;
};

// A jump or call to a fixed label name, kept until every file is compiled, because the label may
// stand later or in another file.
struct PendingLabelRef {
    std::string name;  // Shift-JIS
    int line, col;
};

class Compiler {
public:
    // The references must outlive the compiler; results and diagnostics go straight into *out and
    // *diags.
    Compiler(const std::vector<SourceFile>& files, const CommandTableDef& commands, const SysVarTable& sysvars,
             CompileResult* out, std::vector<Diagnostic>* diags)
        : files_(files), commands_(commands), sysvars_(sysvars), out_(out), diags_(diags) {}

    bool Run();

private:
    // ---- shared state
    const std::vector<SourceFile>& files_;
    const CommandTableDef& commands_;
    const SysVarTable& sysvars_;
    CompileResult* out_;
    std::vector<Diagnostic>* diags_;
    // Globals of all files, by name. A file's locals_ entry is searched first, so a local hides a
    // global of the same name.
    std::map<std::string, VarInfo> globals_;
    // One map per file index, sized by Run.
    std::vector<std::map<std::string, VarInfo>> locals_;
    // Keyed by Shift-JIS name across the whole project, so two files cannot define the same label.
    std::map<std::string, std::pair<std::string, int>> labelWhere_;  // name -> file, line
    std::vector<std::pair<size_t, PendingLabelRef>> labelRefs_;      // file index, ref
    // Globals and locals draw from this one counter, so each declared variable gets its own
    // number, in declaration order across files.
    int nextVar_ = kFirstScriptVariable;
    // Raised once per message-end command over the whole project; the first gets 1.
    uint32_t messageSerial_ = 0;
    bool failed_ = false;

    // ---- per-line state
    size_t file_ = 0;
    int physLine_ = 0;
    // Added to physLine_ to give the line recorded in each instruction; set by .line.
    int lineOffset_ = 0;
    // Tokens of the line being compiled. The helpers below never move past the last token, so
    // reading beyond the end keeps returning it.
    std::vector<Token> toks_;
    size_t pos_ = 0;
    std::vector<Block> blocks_;
    // Current nesting depths, stored with each label and checked against kMaxDepth.
    int ifDepth_ = 0, loopDepth_ = 0;
    CompiledScript* script_ = nullptr;

    // Any error marks the compile failed, whether or not the diagnostic fits under the cap.
    void Error(size_t file, int line, int col, std::string msg) {
        failed_ = true;
        if (diags_->size() < kMaxDiagnostics) diags_->push_back({files_[file].name, line, col, std::move(msg)});
    }

    // ---- token helpers
    const Token& Peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
    // Returns a reference into toks_, which stays valid until the next line is lexed.
    const Token& Next() {
        const Token& t = Peek();
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    bool IsPunct(std::string_view p, size_t ahead = 0) const {
        return Peek(ahead).kind == Tok::Punct && Peek(ahead).text == p;
    }
    bool IsIdent(std::string_view s, size_t ahead = 0) const {
        return Peek(ahead).kind == Tok::Ident && Peek(ahead).text == s;
    }
    bool AtEnd() const { return Peek().kind == Tok::End; }
    void Expect(std::string_view p, const char* what) {
        if (!IsPunct(p)) Fail(Peek().col, std::string("expected ") + what);
        Next();
    }
    void ExpectEnd() {
        if (!AtEnd()) Fail(Peek().col, "unexpected '" + Describe(Peek()) + "' at the end of the statement");
    }
    // Renders a token for messages. Texts are held as Shift-JIS and shown as UTF-8; a real shows
    // only as "number".
    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Tok::End: return "end of line";
            case Tok::Var: return "$" + t.text;
            case Tok::SysVar: return "@" + t.text;
            case Tok::Text: return "\"" + SjisToUtf8(t.text) + "\"";
            case Tok::Int: return std::to_string(t.u);
            case Tok::Real: return "number";
            default: return t.text;
        }
    }

    // ---- variables
    const VarInfo* LookupVar(const Token& t) {
        // A $ name is looked up in this file's locals before the globals, so a local wins.
        if (t.kind == Tok::Var) {
            auto& loc = locals_[file_];
            if (auto it = loc.find(t.text); it != loc.end()) return &it->second;
            if (auto it = globals_.find(t.text); it != globals_.end()) return &it->second;
            Fail(t.col, "variable $" + t.text + " is not declared (declare it with int, real or text)");
        }
        const SysVarDef* def = nullptr;
        // @ followed by digits names a system variable by number; e.g. @12 looks up number 12.
        // Each step is capped at 100000, so a long digit run cannot overflow and then misses the
        // table.
        if (!t.text.empty() && t.text[0] >= '0' && t.text[0] <= '9') {
            int n = 0;
            for (char c : t.text) n = std::min(n * 10 + (c - '0'), 100000);
            def = sysvars_.FindNumber(n);
            if (!def) Fail(t.col, "system variable @" + t.text + " is not in the system variable table");
        } else {
            def = sysvars_.Find(t.text);
            if (!def) Fail(t.col, "unknown system variable @" + t.text);
        }
        // The data is copied into the shared sysTmp_, so the returned pointer stays meaningful
        // only until the next LookupVar.
        sysTmp_.number = def->number;
        sysTmp_.type = def->type;
        sysTmp_.dims = def->dims;
        sysTmp_.system = true;
        return &sysTmp_;
    }
    VarInfo sysTmp_;

    // A variable with optional subscripts; `asRef` makes a scalar a reference
    // ('v') instead of a value ('H').
    Expr ParseVariable(bool asRef) {
        // Subscripts may be written [a, b] or [a][b]; both add children in order. Their count must
        // equal the declared dimensions: @date_time[4] against dims {8} is one of one.
        const Token& t = Next();
        const VarInfo* v = LookupVar(t);
        Expr e;
        e.col = t.col;
        e.var = v->number;
        e.varType = v->type;
        e.system = v->system;
        size_t wanted = v->dims.size();
        std::string shown = (t.kind == Tok::Var ? "$" : "@") + t.text;
        if (IsPunct("[")) {
            e.kind = Expr::Kind::Element;
            while (IsPunct("[")) {
                Next();
                while (true) {
                    Expr s = ParseExpr();
                    ExprType st = Check(s);
                    // A subscript that holds any real value fails, even when its result is an
                    // integer.
                    if (st.result != ValueType::Int || st.real)
                        Fail(s.col, "a subscript must be an integer expression");
                    e.kids.push_back(std::move(s));
                    if (IsPunct(",")) { Next(); continue; }
                    break;
                }
                Expect("]", "']' after the subscript");
            }
            // More than eight subscripts are refused before the count is compared with the
            // dimensions.
            if (e.kids.size() > 8) Fail(t.col, "at most 8 subscripts");
            if (e.kids.size() != wanted) {
                if (wanted == 0) Fail(t.col, shown + " is not an array");
                Fail(t.col, shown + " has " + std::to_string(wanted) + " dimension(s) but " +
                                std::to_string(e.kids.size()) + " subscript(s) were given");
            }
        } else {
            e.kind = asRef ? Expr::Kind::Ref : Expr::Kind::Var;
        }
        return e;
    }

    // ---- expressions
    Expr ParseExpr(int minPrec = 1) {
        // Precedence climbing. An operator is taken only if its precedence reaches minPrec, and
        // its right side is parsed at one level higher, so equal operators group to the left: a -
        // b - c becomes (a - b) - c.
        Expr lhs = ParseUnary();
        while (Peek().kind == Tok::Punct) {
            const BinaryOp* found = nullptr;
            for (const auto& op : BinaryOps())
                if (op.spelling == Peek().text) found = &op;
            if (!found || found->prec < minPrec) break;
            Next();
            Expr rhs = ParseExpr(found->prec + 1);
            Expr b;
            b.kind = Expr::Kind::Binary;
            b.op = found->byte;
            b.col = lhs.col;
            b.kids.push_back(std::move(lhs));
            b.kids.push_back(std::move(rhs));
            lhs = std::move(b);
        }
        return lhs;
    }

    Expr ParseUnary() {
        if (IsPunct("-")) {
            int col = Next().col;
            // A minus directly before a number is part of the number.
            if (Peek().kind == Tok::Int) {
                const Token& t = Next();
                Expr e;
                e.kind = Expr::Kind::Int;
                e.col = col;
                // Negating in uint64 lets the literal 9223372036854775808 become INT64_MIN, the
                // one value ParsePrimary refuses without a minus.
                e.i = static_cast<int64_t>(0 - t.u);
                return e;
            }
            if (Peek().kind == Tok::Real) {
                const Token& t = Next();
                Expr e;
                e.kind = Expr::Kind::Real;
                e.col = col;
                e.d = -t.d;
                return e;
            }
            Expr e;
            e.kind = Expr::Kind::Neg;
            e.col = col;
            // Any other operand becomes a Neg node; the recursion accepts repeated minus signs.
            e.kids.push_back(ParseUnary());
            return e;
        }
        return ParsePrimary();
    }

    Expr ParsePrimary() {
        const Token& t = Peek();
        Expr e;
        e.col = t.col;
        switch (t.kind) {
            case Tok::Int:
                // A literal without a minus must fit in INT64_MAX; ParseUnary handles the negative
                // case.
                if (t.u > static_cast<uint64_t>(INT64_MAX))
                    Fail(t.col, "integer literal is too large (only -9223372036854775808 may be written)");
                e.kind = Expr::Kind::Int;
                e.i = static_cast<int64_t>(t.u);
                Next();
                return e;
            case Tok::Real:
                e.kind = Expr::Kind::Real;
                e.d = t.d;
                Next();
                return e;
            case Tok::Text:
                e.kind = Expr::Kind::Text;
                e.text = t.text;
                Next();
                return e;
            case Tok::Var:
            case Tok::SysVar: return ParseVariable(false);
            case Tok::Ident:
                // str and num are conversions only when '(' follows; otherwise the name is an
                // error.
                if ((t.text == "str" || t.text == "num") && IsPunct("(", 1)) {
                    e.kind = t.text == "str" ? Expr::Kind::ToText : Expr::Kind::ToNum;
                    Next();
                    Next();
                    e.kids.push_back(ParseExpr());
                    Expect(")", "')' to close the conversion");
                    return e;
                }
                Fail(t.col, "unexpected name '" + t.text + "' in an expression (variables are written $name)");
            case Tok::Punct:
                if (t.text == "(") {
                    Next();
                    Expr inner = ParseExpr();
                    Expect(")", "')'");
                    return inner;
                }
                // Punctuation other than '(' cannot start a value.
                [[fallthrough]];
            default: Fail(t.col, "expected a value, found '" + Describe(t) + "'");
        }
    }

    // Checks types, inserts number-to-text conversions where a text is
    // concatenated with a number, and returns the expression's static type.
    ExprType Check(Expr& e) {
        // intOnly is raised by an integer-only operator anywhere in the tree, and real by a real
        // value anywhere. So 1.5 + (3 % 2) fails, although the % itself has integer operands.
        bool intOnly = false;
        ExprType t = CheckNode(e, &intOnly);
        if (t.real && intOnly)
            Fail(e.col, "the operators % & | ^ need integers, but this expression also uses real values");
        return t;
    }

    // Returns the result type plus a flag telling whether a real value occurs anywhere inside; 1.5
    // < 2 gives {Int, true}.
    ExprType CheckNode(Expr& e, bool* intOnly) {
        switch (e.kind) {
            case Expr::Kind::Int: return {ValueType::Int, false};
            case Expr::Kind::Real: return {ValueType::Real, true};
            case Expr::Kind::Text:
                if (e.text.size() > kMaxTextBytes)
                    Fail(e.col, "a text may hold at most " + std::to_string(kMaxTextBytes) + " bytes");
                {
                    // Only the success of the encoding matters here; the encoded operand is not
                    // kept.
                    std::string operand, why;
                    if (!EncodeTextLiteral(e.text, &operand, &why)) Fail(e.col, why);
                }
                return {ValueType::Text, false};
            case Expr::Kind::Var:
            case Expr::Kind::Ref:
            case Expr::Kind::Element: return {e.varType, e.varType == ValueType::Real};
            case Expr::Kind::Neg: {
                ExprType k = CheckNode(e.kids[0], intOnly);
                if (k.result == ValueType::Text) Fail(e.col, "cannot negate a text");
                return k;
            }
            case Expr::Kind::ToText: {
                ExprType k = CheckNode(e.kids[0], intOnly);
                if (k.result == ValueType::Text) Fail(e.col, "str() needs a number; this is already a text");
                // The result is a text but keeps its operand's real flag, as num() does below.
                return {ValueType::Text, k.real};
            }
            case Expr::Kind::ToNum: {
                ExprType k = CheckNode(e.kids[0], intOnly);
                if (k.result != ValueType::Text) Fail(e.col, "num() needs a text");
                return {ValueType::Int, k.real};
            }
            case Expr::Kind::Binary: {
                ExprType l = CheckNode(e.kids[0], intOnly);
                ExprType r = CheckNode(e.kids[1], intOnly);
                bool lt = l.result == ValueType::Text, rt = r.result == ValueType::Text;
                bool real = l.real || r.real;
                switch (e.op) {
                    // '+' with a text on either side becomes concatenation, and the number side is
                    // wrapped in str(): "A" + 3 becomes "A" + str(3).
                    case '+':
                        if (lt || rt) {
                            if (!lt) WrapToText(&e.kids[0]);
                            if (!rt) WrapToText(&e.kids[1]);
                            return {ValueType::Text, real};
                        }
                        break;
                    case '=':
                    case '!':
                        // '=' and '!' need two texts or two numbers, and always give an integer.
                        if (lt != rt) Fail(e.col, "cannot compare a text with a number (use str() or num())");
                        return {ValueType::Int, real};
                    default:
                        if (lt || rt) {
                            const BinaryOp* op = FindBinaryOpByte(e.op);
                            Fail(e.col, std::string("operator ") + std::string(op->spelling) + " needs numbers, not texts");
                        }
                }
                // The op bytes '%', 'A', 'O' and '^' are integer-only and give Int, as do the
                // bytes in cmp. Any other operator gives Real once a real value occurs: 7 / 2.0 is
                // Real, 7 / 2 is Int.
                if (e.op == '%' || e.op == 'A' || e.op == 'O' || e.op == '^') *intOnly = true;
                bool cmp = e.op == '<' || e.op == '>' || e.op == 'S' || e.op == 'Z' || e.op == '&' || e.op == '|';
                ValueType res = (!cmp && real) ? ValueType::Real : ValueType::Int;
                if (e.op == '%' || e.op == 'A' || e.op == 'O' || e.op == '^') res = ValueType::Int;
                return {res, real};
            }
        }
        return {};
    }

    // Replaces the node in place with a ToText node holding it, keeping its column for messages.
    static void WrapToText(Expr* e) {
        Expr w;
        w.kind = Expr::Kind::ToText;
        w.col = e->col;
        w.kids.push_back(std::move(*e));
        *e = std::move(w);
    }

    // A numeric argument: the code and its type byte.
    ArgRecord NumericArg(uint8_t param, Expr e, uint8_t opByte = 0) {
        // opByte carries an assignment or relation index into the record; the type byte comes from
        // the checked type.
        ExprType t = Check(e);
        if (t.result == ValueType::Text) Fail(e.col, "expected a number here, not a text (use num(...))");
        ArgRecord a;
        a.param = param;
        a.type = ExprTypeByte(t);
        a.op = opByte;
        EmitExpr(e, &a.data);
        return a;
    }
    ArgRecord TextArg(uint8_t param, Expr e) {
        // A number given for a text parameter is wrapped in str() and checked again, so the type
        // byte is that of a text.
        ExprType t = Check(e);
        if (t.result != ValueType::Text) {
            WrapToText(&e);
            t = Check(e);
        }
        ArgRecord a;
        a.param = param;
        a.type = ExprTypeByte(t);
        EmitExpr(e, &a.data);
        return a;
    }
    // Used for raw parameters, where any type passes.
    ArgRecord AnyArg(uint8_t param, Expr e) {
        ExprType t = Check(e);
        ArgRecord a;
        a.param = param;
        a.type = ExprTypeByte(t);
        EmitExpr(e, &a.data);
        return a;
    }
    ArgRecord RefArg(uint8_t param, Expr e) {
        // Only elements are checked. The type byte follows the variable's declared type: 1 int, 2
        // real, 3 text.
        if (e.kind == Expr::Kind::Element) Check(e);
        ArgRecord a;
        a.param = param;
        a.type = e.varType == ValueType::Text ? 3 : (e.varType == ValueType::Real ? 2 : 1);
        EmitExpr(e, &a.data);
        return a;
    }
    // A fixed integer record whose value is a jump target, filled in later by SetTarget.
    static ArgRecord TargetArg(uint8_t param) {
        ArgRecord a;
        a.param = param;
        a.type = 1;
        a.fixed = true;
        return a;
    }
    void SetTarget(size_t instr, size_t rec, uint32_t target) {
        // rec is the index in the instruction's argument vector, which for the block instructions
        // equals the parameter number.
        ArgRecord& a = script_->instructions[instr].args[rec];
        a.value = target;
    }

    // ---- emission
    size_t Emit(uint8_t opcode, std::vector<ArgRecord> args = {}) {
        // The recorded line includes the .line offset. The returned index is what SetTarget and
        // labels refer to.
        if (args.size() > 99) Fail(1, "an instruction may carry at most 99 arguments");
        Instruction in;
        in.opcode = opcode;
        in.args = std::move(args);
        in.line = static_cast<uint32_t>(physLine_ + lineOffset_);
        script_->instructions.push_back(std::move(in));
        return script_->instructions.size() - 1;
    }
    // The index the next emitted instruction will get.
    uint32_t Here() const { return static_cast<uint32_t>(script_->instructions.size()); }

    // ---- statements
    void CompileFile(size_t f);
    void CompileLine(std::string_view line);
    void CompileMessageText(std::string_view line, size_t bar);
    void CompileStatement();
    void CompileClose();
    void CompileIf(bool elseIf);
    void CompileLoop();
    void CompileCountCommand(uint8_t opcode);
    void CompileJumpCall(bool isCall);
    void CompileReturn();
    void CompileAssignment();
    void CompileCommand();
    void CompileLabel(std::string name, int col);
    Expr ParseLabelTarget(bool* constant, std::string* name);
    void ParseValueList(uint8_t intBase, uint8_t realBase, uint8_t textBase, std::vector<ArgRecord>* args);

    // ---- declarations (first pass)
    void DeclarePass(size_t f);
    void DeclareLine(size_t f, int lineNo);
    bool ConstEval(const Expr& e, int64_t* i, double* d, bool* isReal);
    void AddSystemDeclarations();
};

// Folds only int and real literals, minus and + - * /; anything else, including a variable, is not
// constant. Integer arithmetic runs in uint64, so overflow wraps, and division by zero or
// INT64_MIN / -1 gives 0. Both forms are tracked; once a real takes part, i is the truncated d. So
// [10 / 4] gives 2, while [10 / 4.0] gives the real 2.5.
bool Compiler::ConstEval(const Expr& e, int64_t* i, double* d, bool* isReal) {
    switch (e.kind) {
        case Expr::Kind::Int: *i = e.i; *d = static_cast<double>(e.i); *isReal = false; return true;
        case Expr::Kind::Real: *d = e.d; *i = static_cast<int64_t>(e.d); *isReal = true; return true;
        case Expr::Kind::Neg:
            // The integer is negated in uint64, so INT64_MIN wraps to itself.
            if (!ConstEval(e.kids[0], i, d, isReal)) return false;
            *i = static_cast<int64_t>(0 - static_cast<uint64_t>(*i));
            *d = -*d;
            return true;
        case Expr::Kind::Binary: {
            int64_t li, ri;
            double ld, rd;
            bool lr, rr;
            if (!ConstEval(e.kids[0], &li, &ld, &lr) || !ConstEval(e.kids[1], &ri, &rd, &rr)) return false;
            *isReal = lr || rr;
            uint64_t a = static_cast<uint64_t>(li), b = static_cast<uint64_t>(ri);
            switch (e.op) {
                case '+': *i = static_cast<int64_t>(a + b); *d = ld + rd; break;
                case '-': *i = static_cast<int64_t>(a - b); *d = ld - rd; break;
                case '*': *i = static_cast<int64_t>(a * b); *d = ld * rd; break;
                case '/':
                    *i = (ri == 0 || (li == INT64_MIN && ri == -1)) ? 0 : li / ri;
                    *d = rd == 0 ? 0 : ld / rd;
                    break;
                default: return false;
            }
            if (!*isReal) *d = static_cast<double>(*i);
            else *i = static_cast<int64_t>(*d);
            return true;
        }
        default: return false;
    }
}

void Compiler::AddSystemDeclarations() {
    // System variables are declared too, so that the evaluator knows their
    // type and element count; the engine supplies their values.
    for (const auto& sv : sysvars_.vars) {
        // Scope 1 is the scope globals use. These entries come before every script declaration in
        // out_->declarations.
        Declaration d;
        d.scope = 1;
        d.number = static_cast<uint16_t>(sv.number);
        d.type = sv.type;
        d.dims = sv.dims;
        out_->declarations.push_back(std::move(d));
    }
}

// Handles only declaration lines. Line numbers here are physical, without any .line offset.
void Compiler::DeclarePass(size_t f) {
    file_ = f;
    std::string_view text = files_[f].text;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '|') continue;
        LexError lerr;
        if (!LexLine(line, &toks_, &lerr)) continue;  // reported by the second pass
        pos_ = 0;
        bool global = IsIdent("global");
        size_t k = global ? 1 : 0;
        // A line is a declaration only if its first word is int, real or text, after an optional
        // global.
        if (!(IsIdent("int", k) || IsIdent("real", k) || IsIdent("text", k))) continue;
        try {
            DeclareLine(f, lineNo);
        } catch (const LineFail& e) {
            Error(f, lineNo, e.col, e.message);
        }
    }
}

void Compiler::DeclareLine(size_t f, int lineNo) {
    bool global = false;
    if (IsIdent("global")) {
        Next();
        global = true;
    }
    const Token& kw = Next();
    // DeclarePass has already made sure kw is one of the three type words.
    ValueType type = kw.text == "int" ? ValueType::Int : kw.text == "real" ? ValueType::Real : ValueType::Text;
    if (Peek().kind != Tok::Var) Fail(Peek().col, "expected a variable name ($name) after '" + kw.text + "'");
    const Token& nameTok = Next();
    std::string name = nameTok.text;
    Declaration d;
    d.scope = global ? 1 : 2;
    d.file = static_cast<uint16_t>(f);
    d.type = type;
    uint64_t elements = 1;
    while (IsPunct("[")) {
        Next();
        Expr dim = ParseExpr();
        int64_t i;
        double dv;
        bool isReal;
        if (!ConstEval(dim, &i, &dv, &isReal) || isReal)
            Fail(dim.col, "an array size must be a constant integer");
        // Each size must be 1..4000000, and so must the product: [2000][3000] holds 6000000 and
        // fails.
        if (i < 1 || i > 4000000) Fail(dim.col, "an array size must be 1..4000000");
        Expect("]", "']' after the array size");
        d.dims.push_back(static_cast<uint32_t>(i));
        elements *= static_cast<uint64_t>(i);
        // The check follows the push, so the ninth dimension is the one refused.
        if (d.dims.size() > 8) Fail(dim.col, "an array has at most 8 dimensions");
        if (elements > 4000000) Fail(dim.col, "an array may hold at most 4000000 elements");
    }
    if (IsPunct("=")) {
        Next();
        Expr init = ParseExpr();
        if (type == ValueType::Text) {
            // The initial text is evaluated when the declaration is applied,
            // before any script runs: only constants and system variables.
            std::vector<const Expr*> stack{&init};
            while (!stack.empty()) {
                const Expr* x = stack.back();
                stack.pop_back();
                // The walk runs before Check, covers every node, and refuses any script variable
                // or element anywhere in the initializer.
                if ((x->kind == Expr::Kind::Var || x->kind == Expr::Kind::Element) && !x->system)
                    Fail(x->col, "an initial value cannot use script variables");
                for (const auto& k : x->kids) stack.push_back(&k);
            }
            ExprType t = Check(init);
            if (t.result != ValueType::Text) {
                WrapToText(&init);
                Check(init);
            }
            EmitExpr(init, &d.textCode);
            if (d.textCode.size() > 65535) Fail(init.col, "the initial text is too long");
        } else {
            int64_t i;
            double dv;
            bool isReal;
            // A real may start from an integer (real $r = 3 gives 3.0), but an int may not start
            // from a real.
            if (!ConstEval(init, &i, &dv, &isReal))
                Fail(init.col, "the initial value of a number must be a constant");
            if (type == ValueType::Int && isReal)
                Fail(init.col, "the initial value of an int must be an integer");
            d.intValue = i;
            d.realValue = isReal ? dv : static_cast<double>(i);
        }
    }
    ExpectEnd();
    auto& scopeMap = global ? globals_ : locals_[f];
    // The same name twice in one scope fails; a global and a local of different files may share a
    // name.
    if (scopeMap.count(name)) Fail(nameTok.col, "$" + name + " is declared twice");
    if (global) {
        // A global fails when this file has already declared a local of that name.
        for (size_t other = 0; other < locals_.size(); ++other)
            if (locals_[other].count(name) && other == f)
                Fail(nameTok.col, "$" + name + " is already a file-local variable of this file");
    } else if (globals_.count(name) && out_->declarations.size() > 0) {
        // A local may shadow a global of another file but not one declared in
        // this file: that would make the same name mean two things here.
        const VarInfo& g = globals_[name];
        for (const auto& dec : out_->declarations)
            if (dec.number == g.number && dec.file == f)
                Fail(nameTok.col, "$" + name + " is already a global variable of this file");
    }
    // Numbers come from the shared counter and are checked against kMaxVariables before use.
    if (nextVar_ >= kMaxVariables) Fail(nameTok.col, "too many variables (at most 64536)");
    d.number = static_cast<uint16_t>(nextVar_++);
    VarInfo v;
    v.number = d.number;
    v.type = type;
    v.dims = d.dims;
    scopeMap[name] = v;
    out_->variableNames.emplace_back(d.number, name);
    out_->declarations.push_back(std::move(d));
    (void)lineNo;
}

// Resets per-file state, then compiles each line. pos runs to one past the end, so the piece after
// the last newline is compiled too, even if empty. Blocks still open at the end are reported at
// their opening lines.
void Compiler::CompileFile(size_t f) {
    file_ = f;
    script_ = &out_->scripts[f];
    blocks_.clear();
    ifDepth_ = loopDepth_ = 0;
    lineOffset_ = 0;
    std::string_view text = files_[f].text;
    physLine_ = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++physLine_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        try {
            CompileLine(line);
        } catch (const LineFail& e) {
            Error(f, physLine_, e.col, e.message);
        }
    }
    for (const auto& b : blocks_)
        Error(f, b.line, 1, std::string(b.kind == Block::If ? "if" : "loop") + " block is never closed with '}'");
}

void Compiler::CompileLine(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;
    // A line starting with '|' is message text. It is handled before lexing, so its contents are
    // never tokenized.
    if (line[first] == '|') {
        CompileMessageText(line, first);
        return;
    }
    LexError lerr;
    if (!LexLine(line, &toks_, &lerr)) Fail(lerr.col, lerr.message);
    pos_ = 0;
    if (AtEnd()) return;
    CompileStatement();
}

void Compiler::CompileMessageText(std::string_view line, size_t bar) {
    std::string_view body = line.substr(bar + 1);
    // One space after the bar is a separator and is dropped; further spaces belong to the text.
    if (!body.empty() && body[0] == ' ') body.remove_prefix(1);
    std::string sjis;
    LexError lerr;
    if (!DecodeEscapedText(body, ColumnOf(line, bar) + 1, &sjis, &lerr)) Fail(lerr.col, lerr.message);
    // Walks whole characters. A lead byte in the last position means the text was cut inside a
    // character.
    for (size_t i = 0; i < sjis.size(); i += SjisCharLen(sjis, i)) {
        if (IsSjisLead(sjis[i]) && i + 1 >= sjis.size())
            Fail(ColumnOf(line, bar), "the message text ends in the middle of a double-byte character");
    }
    if (sjis.size() > kMaxMessageText)
        Fail(ColumnOf(line, bar), "a message text line may hold at most 8190 bytes");
    // Emitted as a type-3 record for parameter 0 holding the raw Shift-JIS bytes.
    ArgRecord a;
    a.param = 0;
    a.type = 3;
    a.data.assign(sjis.begin(), sjis.end());
    Emit(kOpMessageText, {std::move(a)});
}

void Compiler::CompileStatement() {
    const Token& t = Peek();
    if (t.kind == Tok::Punct && t.text == "}") return CompileClose();
    // .line N sets the offset so that the next line records N.
    if (t.kind == Tok::Punct && t.text == "." && IsIdent("line", 1)) {
        Next();
        Next();
        if (Peek().kind != Tok::Int || Peek().u < 1 || Peek().u > 0x7FFFFFFF)
            Fail(Peek().col, "expected a line number after .line");
        int n = static_cast<int>(Next().u);
        ExpectEnd();
        lineOffset_ = n - physLine_ - 1;
        return;
    }
    if (t.kind == Tok::Var || t.kind == Tok::SysVar) return CompileAssignment();
    // A quoted name followed by ':' is a label and must end the line.
    if (t.kind == Tok::Text && IsPunct(":", 1)) {
        std::string name = t.text;
        int col = t.col;
        Next();
        Next();
        ExpectEnd();
        return CompileLabel(name, col);
    }
    if (t.kind != Tok::Ident) Fail(t.col, "a statement cannot start with '" + Describe(t) + "'");
    // A bare name with ':' is a label only if nothing follows; its name is converted to Shift-JIS.
    if (IsPunct(":", 1) && Peek(2).kind == Tok::End) {
        auto name = Utf8ToSjis(t.text);
        if (!name) Fail(t.col, "label name has no Shift-JIS form");
        int col = t.col;
        Next();
        Next();
        return CompileLabel(*name, col);
    }
    const std::string& w = t.text;
    if (w == "if") return CompileIf(false);
    if (w == "loop") return CompileLoop();
    if (w == "else") Fail(t.col, "'else' belongs after the '}' that closes the if branch: } else {");
    if (w == "break") return CompileCountCommand(kOpBreak);
    if (w == "continue") return CompileCountCommand(kOpContinue);
    if (w == "if_exit") return CompileCountCommand(kOpIfExit);
    if (w == "if_repeat") return CompileCountCommand(kOpIfRepeat);
    if (w == "jump") return CompileJumpCall(false);
    if (w == "call") return CompileJumpCall(true);
    if (w == "return") return CompileReturn();
    if (w == "global" || w == "int" || w == "real" || w == "text") {
        // Declarations were handled by the first pass; they only have to stand
        // outside blocks.
        if (!blocks_.empty()) Fail(t.col, "declarations belong outside if and loop blocks");
        return;
    }
    CompileCommand();
}

void Compiler::CompileLabel(std::string name, int col) {
    // Names are 1..255 bytes of Shift-JIS. The label points at the next instruction and records
    // the block depths there.
    if (name.empty() || name.size() > 255) Fail(col, "a label name must be 1..255 bytes");
    auto [it, inserted] = labelWhere_.emplace(name, std::make_pair(files_[file_].name, physLine_));
    if (!inserted)
        Fail(col, "label " + SjisToUtf8(name) + " is already defined at " + it->second.first + ":" +
                      std::to_string(it->second.second));
    LabelDef l;
    l.name = std::move(name);
    l.instruction = Here();
    l.file = static_cast<uint16_t>(file_);
    l.ifDepth = static_cast<uint8_t>(ifDepth_);
    l.loopDepth = static_cast<uint8_t>(loopDepth_);
    out_->labels.push_back(std::move(l));
}

void Compiler::CompileIf(bool elseIf) {
    // The condition comes before '{'. An else-if adds no depth and reuses the block opened by the
    // if.
    int col = Next().col;  // 'if'
    Expr cond = ParseExpr();
    Expect("{", "'{' at the end of the if line");
    ExpectEnd();
    ArgRecord c = NumericArg(0, std::move(cond));
    if (!elseIf) {
        if (ifDepth_ >= kMaxDepth) Fail(col, "if blocks nest at most 63 deep");
        size_t at = Emit(kOpIf, {std::move(c), TargetArg(1), TargetArg(2)});
        blocks_.push_back({Block::If, at, at, true, false, physLine_});
        ++ifDepth_;
        return;
    }
    Block& b = blocks_.back();
    Emit(kOpElseJump);
    size_t at = Emit(kOpElse, {std::move(c), TargetArg(1)});
    // The previous condition's false target becomes this new conditional else, which then waits
    // for its own.
    if (b.condOpen) SetTarget(b.lastCond, 1, static_cast<uint32_t>(at));
    b.lastCond = at;
    b.condOpen = true;
}

void Compiler::CompileClose() {
    int col = Next().col;
    if (blocks_.empty()) Fail(col, "'}' without an open if or loop block");
    Block& b = blocks_.back();
    // '}' alone closes the block; '} else {' and '} else if … {' continue an if.
    if (IsIdent("else")) {
        if (b.kind != Block::If) Fail(Peek().col, "'else' after a loop block");
        if (b.sawElse) Fail(Peek().col, "this if already has its final else");
        Next();
        if (IsIdent("if")) return CompileIf(true);
        Expect("{", "'{' after else");
        ExpectEnd();
        Emit(kOpElseJump);
        size_t at = Emit(kOpElse);
        // The plain else takes the false target of the last condition. condOpen is cleared, since
        // nothing after it has a condition.
        if (b.condOpen) SetTarget(b.lastCond, 1, static_cast<uint32_t>(at));
        b.condOpen = false;
        b.sawElse = true;
        return;
    }
    ExpectEnd();
    if (b.kind == Block::If) {
        size_t at = Emit(kOpIfEnd);
        // An if's end target is record 2 of its opener; a loop's is record 1.
        SetTarget(b.opener, 2, static_cast<uint32_t>(at));
        --ifDepth_;
    } else {
        size_t at = Emit(kOpLoopEnd);
        SetTarget(b.opener, 1, static_cast<uint32_t>(at));
        --loopDepth_;
    }
    blocks_.pop_back();
}

void Compiler::CompileLoop() {
    int col = Next().col;
    Expr count;
    // loop { } without a count is endless and passes -1 as the count.
    if (IsPunct("{")) {
        count.kind = Expr::Kind::Int;
        count.i = -1;  // endless
    } else {
        count = ParseExpr();
    }
    Expect("{", "'{' at the end of the loop line");
    ExpectEnd();
    if (loopDepth_ >= kMaxDepth) Fail(col, "loops nest at most 63 deep");
    size_t at = Emit(kOpLoop, {NumericArg(0, std::move(count)), TargetArg(1)});
    // A loop has no condition chain, so condOpen starts false.
    blocks_.push_back({Block::Loop, at, at, false, false, physLine_});
    ++loopDepth_;
}

void Compiler::CompileCountCommand(uint8_t opcode) {
    Next();
    std::vector<ArgRecord> args;
    // "break" alone gives no argument; "break 2" gives parameter 0 = 2.
    if (!AtEnd()) args.push_back(NumericArg(0, ParseExpr()));
    ExpectEnd();
    Emit(opcode, std::move(args));
}

// A bare name or a quoted text is a fixed label, checked after all files. An (expression) is
// computed at run time and never checked.
Expr Compiler::ParseLabelTarget(bool* constant, std::string* name) {
    const Token& t = Peek();
    Expr e;
    e.col = t.col;
    if (t.kind == Tok::Ident) {
        auto s = Utf8ToSjis(t.text);
        if (!s) Fail(t.col, "label name has no Shift-JIS form");
        Next();
        e.kind = Expr::Kind::Text;
        e.text = *s;
        *constant = true;
        *name = *s;
        return e;
    }
    if (t.kind == Tok::Text) {
        Next();
        e.kind = Expr::Kind::Text;
        e.text = t.text;
        *constant = true;
        *name = t.text;
        return e;
    }
    if (IsPunct("(")) {
        *constant = false;
        Next();
        Expr inner = ParseExpr();
        Expect(")", "')' after the label expression");
        return inner;
    }
    Fail(t.col, "expected a label name, a text or (expression)");
}

void Compiler::CompileJumpCall(bool isCall) {
    Next();
    bool constant = false;
    std::string name;
    int col = Peek().col;
    Expr target = ParseLabelTarget(&constant, &name);
    // Only fixed names are recorded for the final check.
    if (constant) labelRefs_.push_back({file_, {name, physLine_, col}});
    std::vector<ArgRecord> args;
    ArgRecord label = TextArg(0, std::move(target));
    label.type = 3;  // label names are always read with the fixed text evaluator
    args.push_back(std::move(label));
    if (isCall) {
        // call takes up to 10 values with parameter bases 1, 11 and 21; return uses 0, 10 and 20.
        ParseValueList(1, 11, 21, &args);
    }
    ExpectEnd();
    Emit(isCall ? kOpCall : kOpJump, std::move(args));
}

void Compiler::CompileReturn() {
    Next();
    std::vector<ArgRecord> args;
    ParseValueList(0, 10, 20, &args);
    ExpectEnd();
    Emit(kOpReturn, std::move(args));
}

// Each value's parameter is its base plus its position. Texts use textBase, values holding any
// real use realBase, and the rest use intBase. For return 1, "a", 2.5 the parameters are 0, 21 and
// 12. An empty position is allowed: call L , 5 skips position 0 and gives 5 parameter 2. A
// trailing comma fails.
void Compiler::ParseValueList(uint8_t intBase, uint8_t realBase, uint8_t textBase, std::vector<ArgRecord>* args) {
    if (AtEnd()) return;
    for (int position = 0;; ++position) {
        if (position >= 10) Fail(Peek().col, "at most 10 values may be passed");
        if (!IsPunct(",") && !AtEnd()) {
            Expr e = ParseExpr();
            ExprType t = Check(e);
            if (t.result == ValueType::Text) args->push_back(TextArg(static_cast<uint8_t>(textBase + position), std::move(e)));
            else if (t.result == ValueType::Real || t.real)
                args->push_back(NumericArg(static_cast<uint8_t>(realBase + position), std::move(e)));
            else args->push_back(NumericArg(static_cast<uint8_t>(intBase + position), std::move(e)));
        }
        if (AtEnd()) return;
        Expect(",", "',' between values");
        if (AtEnd()) Fail(Peek().col, "a value is missing after the last ','");
    }
}

void Compiler::CompileAssignment() {
    Expr target = ParseVariable(true);
    // The index of the matching operator becomes the op byte of the target record: = is 0, += is
    // 1, and so on up to ^= as 8.
    static constexpr std::string_view kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    int opByte = -1;
    for (int k = 0; k < 9; ++k)
        if (IsPunct(kOps[k])) opByte = k;
    if (opByte < 0) Fail(Peek().col, "expected an assignment (= += -= *= /= %= &= |= ^=)");
    int opCol = Next().col;
    Expr value = ParseExpr();
    ExpectEnd();
    ArgRecord t = RefArg(0, std::move(target));
    t.op = static_cast<uint8_t>(opByte);
    ArgRecord v;
    if (t.type == 3) {
        // Text variables take only = and +=. The value is converted to text, so $s += 5 appends
        // str(5).
        if (opByte > 1) Fail(opCol, "a text variable takes only = and +=");
        v = TextArg(1, std::move(value));
    } else {
        v = NumericArg(1, std::move(value));
    }
    Emit(kOpLet, {std::move(t), std::move(v)});
}

void Compiler::CompileCommand() {
    const Token& nameTok = Next();
    const CommandDef* command = commands_.Find(nameTok.text);
    if (!command) Fail(nameTok.col, "unknown command '" + nameTok.text + "'");
    int opcode = command->opcode;
    // Block, assignment and message-text opcodes have their own syntax and are refused by command
    // name.
    switch (opcode) {
        case kOpIf: case kOpElse: case kOpElseJump: case kOpIfEnd: case kOpLoop: case kOpLoopEnd:
            // Fail throws, so no case falls into the next.
            Fail(nameTok.col, nameTok.text + " is written as a block: if … { } else { } or loop … { }");
        case kOpLet: Fail(nameTok.col, "assignments are written $name = value");
        case kOpMessageText: Fail(nameTok.col, "message text is written on a line starting with |");
        default: break;
    }
    const CommandDef& def = *command;
    std::vector<ArgRecord> args;
    // given tracks which parameters were written, so each is given at most once.
    std::vector<bool> given(def.params.size(), false);
    while (!AtEnd()) {
        const Token& p = Peek();
        int k = -1;
        // %N names parameter N by number, as in %2 = 5.
        if (p.kind == Tok::Punct && p.text == "%" && Peek(1).kind == Tok::Int) {
            Next();
            uint64_t n = Next().u;
            if (n >= def.params.size())
                Fail(p.col, def.name + " has no parameter " + std::to_string(n));
            k = static_cast<int>(n);
        } else if (p.kind == Tok::Ident) {
            Next();
            k = FindParam(def, p.text);
            if (k < 0) {
                std::string names;
                for (const auto& dp : def.params)
                    if (dp.name.rfind("unused_", 0) != 0) names += (names.empty() ? "" : " ") + dp.name;
                Fail(p.col, def.name + " has no parameter '" + p.text + "'" +
                                (names.empty() ? " (it takes none)" : " (parameters: " + names + ")"));
            }
        } else {
            Fail(p.col, "expected a parameter name, found '" + Describe(p) + "'");
        }
        if (given[k]) Fail(p.col, "parameter " + def.params[k].name + " is given twice");
        given[k] = true;
        const ParamDef& pd = def.params[k];
        uint8_t param = static_cast<uint8_t>(k);
        // name -> $var passes a reference to the variable instead of its value.
        if (IsPunct("->")) {
            Next();
            if (Peek().kind != Tok::Var && Peek().kind != Tok::SysVar)
                Fail(Peek().col, "expected a variable after ->");
            args.push_back(RefArg(param, ParseVariable(true)));
            continue;
        }
        // The index of = += -= *= /= becomes the op byte of a numeric argument; parameters of
        // other kinds take only =.
        static constexpr std::string_view kRel[] = {"=", "+=", "-=", "*=", "/="};
        int rel = -1;
        for (int r = 0; r < 5; ++r)
            if (IsPunct(kRel[r])) rel = r;
        if (rel < 0) {
            // A bare name is a flag: the parameter is given with the value 1.
            Expr one;
            one.kind = Expr::Kind::Int;
            one.i = 1;
            args.push_back(NumericArg(param, std::move(one)));
            continue;
        }
        int relCol = Next().col;
        Expr value = ParseExpr();
        if (rel > 0 && pd.kind != ParamKind::Numeric)
            Fail(relCol, "parameter " + pd.name + " is not a number; only = applies");
        if (pd.kind == ParamKind::Numeric) args.push_back(NumericArg(param, std::move(value), static_cast<uint8_t>(rel)));
        else if (pd.kind == ParamKind::String) args.push_back(TextArg(param, std::move(value)));
        else args.push_back(AnyArg(param, std::move(value)));
        // As in CompileJumpCall, a label given as parameter 0 of jump or call is read with the
        // fixed text evaluator.
        if ((opcode == kOpJump || opcode == kOpCall) && param == 0) args.back().type = 3;
    }
    if (opcode == kOpMessageEnd) {
        if (!args.empty()) Fail(nameTok.col, def.name + " takes no parameters");
        // The runtime copies the first 8 bytes of this record into the task
        // as its message position. It is written as a well-formed record of
        // parameter 0 whose length field holds the serial number of the text
        // block in the project (the data itself is never read).
        ArgRecord pos;
        pos.type = 1;
        pos.fixed = true;
        // Serials count across all files, starting at 1.
        pos.value = ++messageSerial_;
        args.push_back(pos);
    }
    Emit(static_cast<uint8_t>(opcode), std::move(args));
}

bool Compiler::Run() {
    // Resets the output and per-file tables, adds system declarations first, then reads every
    // file's declarations before any code, so a global declared in a later file can be used in an
    // earlier one.
    out_->scripts.assign(files_.size(), {});
    out_->labels.clear();
    out_->declarations.clear();
    locals_.assign(files_.size(), {});
    AddSystemDeclarations();
    for (size_t f = 0; f < files_.size(); ++f) DeclarePass(f);
    for (size_t f = 0; f < files_.size(); ++f) CompileFile(f);
    // Only at this point are all labels known.
    for (const auto& [f, ref] : labelRefs_) {
        if (!labelWhere_.count(ref.name))
            Error(f, ref.line, ref.col, "label " + SjisToUtf8(ref.name) + " is not defined anywhere in the project");
    }
    if (files_.size() > 65535) {
        failed_ = true;
        diags_->push_back({"", 0, 0, "a project holds at most 65535 script files"});
    }
    // With no script variable declared, this is kFirstScriptVariable - 1.
    out_->highestVariable = static_cast<uint32_t>(nextVar_ - 1);
    return !failed_;
}

}  // namespace

// Each call uses a fresh Compiler, so nothing carries over between projects.
bool CompileSources(const std::vector<SourceFile>& files, const CommandTableDef& commands, const SysVarTable& sysvars,
                    CompileResult* out, std::vector<Diagnostic>* diags) {
    Compiler c(files, commands, sysvars, out, diags);
    return c.Run();
}

}  // namespace nv
