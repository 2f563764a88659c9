#include "nvasm/expr.h"

#include <cstring>

#include "base/sjis.h"

namespace nv {

namespace {

constexpr BinaryOp kBinaryOps[] = {
    {"||", '|', 1}, {"&&", '&', 2}, {"|", 'O', 3},  {"^", '^', 4},  {"&", 'A', 5},
    {"==", '=', 6}, {"!=", '!', 6}, {"<", '<', 7},  {">", '>', 7},  {"<=", 'S', 7},
    {">=", 'Z', 7}, {"+", '+', 8},  {"-", '-', 8},  {"*", '*', 9},  {"/", '/', 9},
    {"%", '%', 9},
};

void EmitVarToken(std::vector<uint8_t>* out, char op, const Expr& e) {
    uint8_t operand[3] = {static_cast<uint8_t>(e.system ? '#' : '`'), static_cast<uint8_t>(e.var & 0xFF),
                          static_cast<uint8_t>((e.var >> 8) & 0xFF)};
    EmitToken(out, op, operand);
}

}  // namespace

std::span<const BinaryOp> BinaryOps() { return kBinaryOps; }

const BinaryOp* FindBinaryOpByte(char byte) {
    for (const auto& op : kBinaryOps)
        if (op.byte == byte) return &op;
    return nullptr;
}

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
            if (e.op == '+' && (l.result == ValueType::Text || r.result == ValueType::Text)) return {ValueType::Text, real};
            bool intResult = e.op == '=' || e.op == '!' || e.op == '<' || e.op == '>' || e.op == 'S' || e.op == 'Z' ||
                             e.op == '&' || e.op == '|' || e.op == '%' || e.op == 'A' || e.op == 'O' || e.op == '^';
            return {(!intResult && real) ? ValueType::Real : ValueType::Int, real};
        }
    }
    return {};
}

uint8_t ExprTypeByte(const ExprType& t) {
    if (t.result == ValueType::Text) return t.real ? 4 : 3;
    return t.real ? 2 : 1;
}

void EmitToken(std::vector<uint8_t>* out, char op, std::span<const uint8_t> operand) {
    out->push_back(static_cast<uint8_t>(op));
    out->push_back(static_cast<uint8_t>(operand.size() & 0xFF));
    out->push_back(static_cast<uint8_t>((operand.size() >> 8) & 0xFF));
    out->insert(out->end(), operand.begin(), operand.end());
}

void EmitExpr(const Expr& e, std::vector<uint8_t>* out) {
    switch (e.kind) {
        case Expr::Kind::Int: {
            uint8_t b[8];
            uint64_t u = static_cast<uint64_t>(e.i);
            for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(u >> (8 * k));
            if (e.i >= INT8_MIN && e.i <= INT8_MAX) EmitToken(out, 'B', {b, 1});
            else if (e.i >= INT16_MIN && e.i <= INT16_MAX) EmitToken(out, 'W', {b, 2});
            else if (e.i >= INT32_MIN && e.i <= INT32_MAX) EmitToken(out, 'I', {b, 4});
            else EmitToken(out, 'L', {b, 8});
            break;
        }
        case Expr::Kind::Real: {
            uint64_t u;
            std::memcpy(&u, &e.d, 8);
            uint8_t b[8];
            for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(u >> (8 * k));
            EmitToken(out, 'F', {b, 8});
            break;
        }
        case Expr::Kind::Text: {
            std::string operand, why;
            EncodeTextLiteral(e.text, &operand, &why);
            EmitToken(out, 'M', {reinterpret_cast<const uint8_t*>(operand.data()), operand.size()});
            break;
        }
        case Expr::Kind::Var: EmitVarToken(out, 'H', e); break;
        case Expr::Kind::Ref: EmitVarToken(out, 'v', e); break;
        case Expr::Kind::Element:
            EmitVarToken(out, 'V', e);
            for (const auto& s : e.kids) EmitExpr(s, out);
            EmitToken(out, ')');
            break;
        case Expr::Kind::Neg: EmitExpr(e.kids[0], out); EmitToken(out, 'R'); break;
        case Expr::Kind::ToText: EmitExpr(e.kids[0], out); EmitToken(out, 's'); break;
        case Expr::Kind::ToNum: EmitExpr(e.kids[0], out); EmitToken(out, 'i'); break;
        case Expr::Kind::Binary:
            EmitExpr(e.kids[0], out);
            EmitExpr(e.kids[1], out);
            EmitToken(out, e.op);
            break;
    }
}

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
        if (IsSjisLead(sjis[i])) {
            operand->append(sjis.substr(i, 2));
            i += 2;
            continue;
        }
        if (sjis[i] == '\\') operand->push_back('\\');
        operand->push_back(sjis[i]);
        ++i;
    }
    operand->push_back(quote);
    return true;
}

bool DecodeTextLiteral(std::span<const uint8_t> operand, std::string* text) {
    text->clear();
    if (operand.empty()) return false;
    uint8_t quote = operand[0];
    size_t i = 1;
    while (i < operand.size()) {
        uint8_t c = operand[i];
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
    return false;
}

}  // namespace nv
