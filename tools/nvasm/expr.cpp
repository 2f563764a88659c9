/*
 * Turns a checked expression tree into the postfix token code described in expr.h, and works out
 * its static type and the argument type byte. InferType walks the tree bottom-up and ExprTypeByte
 * folds its result into a value from 1 to 4. EmitExpr writes each operand before its operator, so
 * the runtime's stack holds left, then right, when the operation runs. Text literals go through
 * EncodeTextLiteral, which picks a quote byte the text does not use; DecodeTextLiteral reads such
 * an operand back the way the runtime reads it. The binary operator table is exposed through
 * BinaryOps and searched by byte in FindBinaryOpByte.
 */
#include "nvasm/expr.h"

#include <cstring>

#include "base/sjis.h"
#include "compiled/expr_tokens.h"

namespace nv {

namespace {

// Each entry pairs a source spelling with its operator byte and precedence, and equal numbers
// share a level. '<' is 7 and '==' is 6, so $a < 1 == $b groups as ($a < 1) == $b.
constexpr BinaryOp kBinaryOps[] = {
    {"||", '|', 1}, {"&&", '&', 2}, {"|", 'O', 3},  {"^", '^', 4},  {"&", 'A', 5},
    {"==", '=', 6}, {"!=", '!', 6}, {"<", '<', 7},  {">", '>', 7},  {"<=", 'S', 7},
    {">=", 'Z', 7}, {"+", '+', 8},  {"-", '-', 8},  {"*", '*', 9},  {"/", '/', 9},
    {"%", '%', 9},
};

void EmitVarToken(std::vector<uint8_t>* out, char op, const Expr& e) { compiled::AppendVariable(out, op, e.var, e.system); }

}  // namespace

std::span<const BinaryOp> BinaryOps() { return kBinaryOps; }

// Linear search of the table. A byte that is no binary operator, such as 'R', gives null.
const BinaryOp* FindBinaryOpByte(char byte) {
    for (const auto& op : kBinaryOps)
        if (op.byte == byte) return &op;
    return nullptr;
}

// The real flag rises from any Real literal or real variable and is carried up through every
// operator. Element does not look at its kids, so a real subscript never makes the expression
// real.
ExprType InferType(const Expr& e) {
    switch (e.kind) {
        case Expr::Kind::Int: return {ValueType::Int, false};
        case Expr::Kind::Real: return {ValueType::Real, true};
        case Expr::Kind::Text: return {ValueType::Text, false};
        case Expr::Kind::Var:
        case Expr::Kind::Ref:
        case Expr::Kind::Element: return {e.varType, e.varType == ValueType::Real};
        case Expr::Kind::Neg: return InferType(e.kids[0]);
        case Expr::Kind::ToText: return {ValueType::Text, InferType(e.kids[0]).real};
        case Expr::Kind::ToNum: return {ValueType::Int, InferType(e.kids[0]).real};
        case Expr::Kind::Binary: {
            ExprType l = InferType(e.kids[0]), r = InferType(e.kids[1]);
            bool real = l.real || r.real;
            // Text on either side of '+' makes a concatenation, so "a" + 1 is Text without real.
            if (e.op == '+' && (l.result == ValueType::Text || r.result == ValueType::Text)) return {ValueType::Text, real};
            // Comparisons, logic, bitwise operators and '%' give Int even in real mode. So 7.5 % 2
            // is Int with real set, while 7.5 / 2 is Real.
            bool intResult = e.op == '=' || e.op == '!' || e.op == '<' || e.op == '>' || e.op == 'S' || e.op == 'Z' ||
                             e.op == '&' || e.op == '|' || e.op == '%' || e.op == 'A' || e.op == 'O' || e.op == '^';
            return {(!intResult && real) ? ValueType::Real : ValueType::Int, real};
        }
    }
    // Reached only for a kind value outside the enumeration, and gives Int without real.
    return {};
}

// For example, "x" + 1.5 is Text with real set, giving 4, and 3 < 2.5 is Int with real set, giving
// 2.
uint8_t ExprTypeByte(const ExprType& t) {
    if (t.result == ValueType::Text) return t.real ? 4 : 3;
    return t.real ? 2 : 1;
}

// Postfix order: $a - 2 becomes the 'H' token of $a, then an integer literal token for 2, then
// '-'.
void EmitExpr(const Expr& e, std::vector<uint8_t>* out) {
    switch (e.kind) {
        case Expr::Kind::Int: compiled::AppendIntLiteral(out, e.i); break;
        case Expr::Kind::Real: compiled::AppendRealLiteral(out, e.d); break;
        case Expr::Kind::Text: {
            std::string operand, why;
            EncodeTextLiteral(e.text, &operand, &why);
            compiled::AppendToken(out, 'M', {reinterpret_cast<const uint8_t*>(operand.data()), operand.size()});
            break;
        }
        case Expr::Kind::Var: EmitVarToken(out, 'H', e); break;
        case Expr::Kind::Ref: EmitVarToken(out, 'v', e); break;
        // An element is written as 'V', then the code of each subscript in order, then ')' closing
        // the list.
        case Expr::Kind::Element:
            EmitVarToken(out, 'V', e);
            for (const auto& s : e.kids) EmitExpr(s, out);
            compiled::AppendToken(out, ')');
            break;
        case Expr::Kind::Neg: EmitExpr(e.kids[0], out); compiled::AppendToken(out, 'R'); break;
        case Expr::Kind::ToText: EmitExpr(e.kids[0], out); compiled::AppendToken(out, 's'); break;
        case Expr::Kind::ToNum: EmitExpr(e.kids[0], out); compiled::AppendToken(out, 'i'); break;
        case Expr::Kind::Binary:
            EmitExpr(e.kids[0], out);
            EmitExpr(e.kids[1], out);
            compiled::AppendToken(out, e.op);
            break;
    }
}

// Works in two passes. The first marks the single-byte characters in use and rejects NUL bytes or
// a cut double-byte character; the second writes quote, escaped text, quote.
bool EncodeTextLiteral(std::string_view sjis, std::string* operand, std::string* why) {
    // Which single-byte characters does the text use? Trail bytes of
    // double-byte characters are never taken for a quote or a backslash.
    bool used[256] = {};
    for (size_t i = 0; i < sjis.size();) {
        uint8_t c = static_cast<uint8_t>(sjis[i]);
        if (c == 0) {
            *why = "a text cannot contain a NUL byte";
            return false;
        }
        if (IsSjisLead(c)) {
            if (i + 1 >= sjis.size()) {
                *why = "the text ends in the middle of a double-byte character";
                return false;
            }
            if (sjis[i + 1] == 0) {
                *why = "a text cannot contain a NUL byte";
                return false;
            }
            i += 2;
            continue;
        }
        used[c] = true;
        ++i;
    }
    char quote = 0;
    // Candidates are tried in this order, digits last. The text say "hi" uses '"', so its quote
    // becomes '\''.
    for (char q : std::string_view("\"'`|~^!?;:/=+*-_,.$%&@<>()[]{}#0123456789")) {
        if (!used[static_cast<uint8_t>(q)]) {
            quote = q;
            break;
        }
    }
    if (!quote) {
        *why = "the text uses every character that could quote it";
        return false;
    }
    operand->clear();
    operand->push_back(quote);
    for (size_t i = 0; i < sjis.size();) {
        // A lead byte is copied together with its trail byte, unchanged; the first pass already
        // made sure the trail byte exists.
        if (IsSjisLead(sjis[i])) {
            operand->append(sjis.substr(i, 2));
            i += 2;
            continue;
        }
        // Only backslashes are doubled. A text holding a backslash followed by n therefore decodes
        // back to those two bytes, not to a line break.
        if (sjis[i] == '\\') operand->push_back('\\');
        operand->push_back(sjis[i]);
        ++i;
    }
    operand->push_back(quote);
    return true;
}

// An empty operand is false. Otherwise operand[0] is the quote, whatever byte it is, and reading
// stops at the first single-byte quote after it; any bytes after that are ignored.
bool DecodeTextLiteral(std::span<const uint8_t> operand, std::string* text) {
    text->clear();
    if (operand.empty()) return false;
    uint8_t quote = operand[0];
    size_t i = 1;
    while (i < operand.size()) {
        uint8_t c = operand[i];
        // A lead byte that has a byte after it is taken as a pair, so a trail byte equal to the
        // quote does not end the text.
        if (IsSjisLead(c) && i + 1 < operand.size()) {
            text->push_back(static_cast<char>(c));
            text->push_back(static_cast<char>(operand[i + 1]));
            i += 2;
            continue;
        }
        if (c == '\\' && i + 1 < operand.size()) {
            uint8_t n = operand[i + 1];
            if (n == 'n') { text->push_back('\n'); i += 2; continue; }
            if (n == 't') { text->push_back('\t'); i += 2; continue; }
            if (n == '\\') { text->push_back('\\'); i += 2; continue; }
            // Any other escaped byte: the backslash is dropped and the byte is
            // read normally (a quote there still ends the literal).
            ++i;
            continue;
        }
        if (c == quote) return true;
        text->push_back(static_cast<char>(c));
        ++i;
    }
    // The end was reached without the quote; `text` holds what was read so far.
    return false;
}

}  // namespace nv
