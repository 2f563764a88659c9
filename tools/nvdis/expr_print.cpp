/*
 * Turns the compiled form of an expression back into source text in two steps: DecodeExpr reads
 * the postfix token stream into an Expr tree, and PrintExpr writes that tree as text with only the
 * parentheses that precedence needs. Each token is an operator byte, a 16-bit operand length and
 * that many operand bytes. Decoding keeps a value stack and a stack of open array references,
 * whose subscripts collect above a recorded stack height. FormatReal spells reals so that they
 * still read as reals.
 */
#include "nvdis/expr_print.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "nvasm/compiler.h"
#include "nvasm/settings.h"

namespace nv {

// Calls typeOf once for each variable token and fails if it answers ValueType::None. On failure,
// error gets "byte N: reason" and out is left untouched.
bool DecodeExpr(std::span<const uint8_t> code, const std::function<ValueType(int)>& typeOf, Expr* out,
                std::string* error) {
    std::vector<Expr> stack;
    // base is the value-stack height when the array reference opened; head holds the Element until
    // its ')' arrives.
    struct Frame {
        size_t base;
        Expr head;
    };
    std::vector<Frame> frames;
    // Operators inside an open array reference may only use values above its base, so they cannot
    // reach a value pushed before the reference.
    auto base = [&]() { return frames.empty() ? size_t{0} : frames.back().base; };
    auto fail = [&](size_t at, const std::string& what) {
        *error = "byte " + std::to_string(at) + ": " + what;
        return false;
    };
    size_t pos = 0;
    while (pos < code.size()) {
        // Every token is at least three bytes: the operator byte and the operand length.
        if (code.size() - pos < 3) return fail(pos, "a token is cut short");
        char op = static_cast<char>(code[pos]);
        size_t m = LoadU16(code.data() + pos + 1);
        // Written as a subtraction so that pos + 3 + m is never computed with a length that runs
        // past the end.
        if (code.size() - pos - 3 < m) return fail(pos, "a token's operand runs past the end of the code");
        std::span<const uint8_t> operand = code.subspan(pos + 3, m);
        size_t at = pos;
        pos += 3 + m;
        Expr e;
        auto intOperand = [&](size_t width) -> bool {
            if (m != width) return false;
            uint64_t u = 0;
            for (size_t k = 0; k < width; ++k) u |= static_cast<uint64_t>(operand[k]) << (8 * k);
            // Sign-extends the little-endian operand: for 'W' with bytes FF FF, u is 0xFFFF and
            // the shift is 48, and shifting left then right gives -1. For 'L' the shift is 0 and
            // is skipped, because shifting by 64 is undefined.
            int shift = static_cast<int>(64 - 8 * width);
            e.kind = Expr::Kind::Int;
            e.i = shift ? static_cast<int64_t>(u << shift) >> shift : static_cast<int64_t>(u);
            return true;
        };
        switch (op) {
            case 'B': if (!intOperand(1)) return fail(at, "'B' needs 1 byte"); stack.push_back(e); continue;
            case 'W': if (!intOperand(2)) return fail(at, "'W' needs 2 bytes"); stack.push_back(e); continue;
            case 'I': if (!intOperand(4)) return fail(at, "'I' needs 4 bytes"); stack.push_back(e); continue;
            case 'L': if (!intOperand(8)) return fail(at, "'L' needs 8 bytes"); stack.push_back(e); continue;
            case 'F': {
                if (m != 8) return fail(at, "'F' needs 8 bytes");
                uint64_t u = 0;
                for (int k = 0; k < 8; ++k) u |= static_cast<uint64_t>(operand[k]) << (8 * k);
                e.kind = Expr::Kind::Real;
                std::memcpy(&e.d, &u, 8);
                stack.push_back(e);
                continue;
            }
            case 'M':
                e.kind = Expr::Kind::Text;
                if (!DecodeTextLiteral(operand, &e.text)) return fail(at, "a text literal has no closing quote");
                stack.push_back(e);
                continue;
            case 'H':
            case 'V':
            case 'v': {
                if (m != 3) return fail(at, std::string("'") + op + "' needs 3 bytes");
                // Only bytes 1 and 2 of the three-byte operand are read, as the variable number.
                e.var = LoadU16(operand.data() + 1);
                e.system = e.var < kFirstScriptVariable;
                e.varType = typeOf(e.var);
                if (e.varType == ValueType::None) return fail(at, "variable " + std::to_string(e.var) + " is not declared");
                // An array reference pushes nothing yet; its subscripts are the values pushed
                // until the matching ')'.
                if (op == 'V') {
                    e.kind = Expr::Kind::Element;
                    frames.push_back({stack.size(), e});
                } else {
                    e.kind = op == 'H' ? Expr::Kind::Var : Expr::Kind::Ref;
                    stack.push_back(e);
                }
                continue;
            }
            case ')': {
                if (frames.empty()) return fail(at, "')' without an array reference");
                Frame f = std::move(frames.back());
                frames.pop_back();
                if (stack.size() == f.base) return fail(at, "an array reference without subscripts");
                // Every value above the base becomes a subscript in push order: V a, B 1, B 2, ')'
                // gives a[1][2].
                f.head.kids.assign(std::make_move_iterator(stack.begin() + f.base), std::make_move_iterator(stack.end()));
                stack.resize(f.base);
                stack.push_back(std::move(f.head));
                continue;
            }
            case 'R':
            case 's':
            case 'i':
                // A unary operator replaces the top value in place with a node that wraps it.
                if (stack.size() <= base()) return fail(at, std::string("'") + op + "' has no operand");
                e.kind = op == 'R' ? Expr::Kind::Neg : op == 's' ? Expr::Kind::ToText : Expr::Kind::ToNum;
                e.kids.push_back(std::move(stack.back()));
                stack.back() = std::move(e);
                continue;
            case ',': return fail(at, "',' separators are not written by nvasm");
            default:
                if (!FindBinaryOpByte(op)) return fail(at, "unknown operator byte " + std::to_string(code[at]));
                if (stack.size() < base() + 2) return fail(at, std::string("'") + op + "' needs two operands");
                e.kind = Expr::Kind::Binary;
                e.op = op;
                // The operand pushed first becomes the left child, so B 2, B 3 and then the
                // operator prints as "2 op 3".
                e.kids.push_back(std::move(stack[stack.size() - 2]));
                e.kids.push_back(std::move(stack.back()));
                stack.pop_back();
                stack.back() = std::move(e);
                continue;
        }
    }
    if (!frames.empty()) return fail(code.size(), "an array reference is not closed");
    // Empty code leaves 0 values and fails here, as does code that leaves two or more values.
    if (stack.size() != 1) return fail(code.size(), "the code leaves " + std::to_string(stack.size()) + " values");
    *out = std::move(stack[0]);
    return true;
}

std::string FormatReal(double d) {
    // Infinity has no literal form, so it is written as an exponent too large for a double.
    if (std::isinf(d)) return d < 0 ? "-1e999" : "1e999";
    if (std::isnan(d)) return "nan";
    char buf[64];
    // to_chars gives the shortest round-trip form; 2.0 comes out as "2", so ".0" is appended to
    // keep it a real, while "1e+20" already has an 'e' and stays as it is.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, p);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// outPrec is the lowest precedence the surrounding context takes without parentheses; subscripts
// and str()/num() arguments pass 0.
std::string PrintExpr(const Expr& e, int outPrec, const std::function<std::string(int)>& nameOf) {
    switch (e.kind) {
        case Expr::Kind::Int: return std::to_string(e.i);
        case Expr::Kind::Real: return FormatReal(e.d);
        case Expr::Kind::Text: return "\"" + EscapeSjisForSource(e.text, true) + "\"";
        case Expr::Kind::Var:
        case Expr::Kind::Ref: return nameOf(e.var);
        case Expr::Kind::Element: {
            std::string s = nameOf(e.var);
            for (const auto& k : e.kids) s += "[" + PrintExpr(k, 0, nameOf) + "]";
            return s;
        }
        case Expr::Kind::Neg: {
            const Expr& k = e.kids[0];
            // A minus before a written number would fold into it.
            bool wrap = k.kind == Expr::Kind::Int || k.kind == Expr::Kind::Real || k.kind == Expr::Kind::Binary;
            std::string inner = PrintExpr(k, kUnaryPrec, nameOf);
            return wrap ? "-(" + inner + ")" : "-" + inner;
        }
        case Expr::Kind::ToText: return "str(" + PrintExpr(e.kids[0], 0, nameOf) + ")";
        case Expr::Kind::ToNum: return "num(" + PrintExpr(e.kids[0], 0, nameOf) + ")";
        case Expr::Kind::Binary: {
            const BinaryOp* op = FindBinaryOpByte(e.op);
            // The right operand needs a precedence one higher, so a - (b - c) keeps its
            // parentheses, while (a - b) - c prints as a - b - c.
            std::string s = PrintExpr(e.kids[0], op->prec, nameOf) + " " + std::string(op->spelling) + " " +
                            PrintExpr(e.kids[1], op->prec + 1, nameOf);
            return op->prec < outPrec ? "(" + s + ")" : s;
        }
    }
    // Reached only when kind holds none of the listed values.
    return "?";
}

}  // namespace nv
