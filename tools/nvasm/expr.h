// Expressions of the source language: the tree the parser builds, its static
// type, and the postfix code the runtime's evaluator runs.
//
// Code: a sequence of tokens {u8 operator, u16 operand length, operand},
// written with the compiled-format library (compiled/expr_tokens.h).
// Literals: 'B' i8, 'W' i16, 'I' i32, 'L' i64 (the smallest that holds the
// value), 'F' f64, 'M' quote text quote. Variables: 'H' (value), 'V' …
// subscripts … ')' (array element), 'v' (reference: the target of an
// assignment or an output parameter), each with a marker byte ('`' for script
// variables, '#' for system variables) and the u16 variable number.
// Operators act on the stack: 'R' negate, 's' number to text, 'i' text to
// number, and the binary operators (see BinaryOps()).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nvasm/command_file.h"

namespace nv {

struct Expr {
    enum class Kind : uint8_t { Int, Real, Text, Var, Element, Ref, Neg, ToText, ToNum, Binary };
    Kind kind = Kind::Int;
    int64_t i = 0;        // Int
    double d = 0;         // Real
    std::string text;     // Text: the Shift-JIS bytes
    char op = 0;          // Binary: the operator byte
    int var = 0;          // Var / Element / Ref: variable number
    ValueType varType = ValueType::Int;
    bool system = false;  // variable number below 1000
    std::vector<Expr> kids;  // operands, or the subscripts of an Element
    int col = 0;          // source column (diagnostics)
};

// Binary operators: source spelling, operator byte, precedence (higher binds
// tighter). Unary minus binds tighter than all of them.
struct BinaryOp {
    std::string_view spelling;
    char byte;
    int prec;
};
std::span<const BinaryOp> BinaryOps();
const BinaryOp* FindBinaryOpByte(char byte);
inline constexpr int kUnaryPrec = 10;

// Static type of an expression: its result and whether any real value takes
// part outside subscripts (then the whole expression runs in real mode).
struct ExprType {
    ValueType result = ValueType::Int;
    bool real = false;
};

// The static type the compiler gives an already checked expression (the same
// rules as its checker, without conversions or errors).
ExprType InferType(const Expr& e);

// The expression type byte of an argument record: 1 integer, 2 real, 3 text
// with integer arithmetic, 4 text with real arithmetic.
uint8_t ExprTypeByte(const ExprType& t);

// Appends the code of `e` to `out`. The tree must already be checked (types,
// sizes); EmitExpr does not fail.
void EmitExpr(const Expr& e, std::vector<uint8_t>* out);

// The operand of an 'M' token for these text bytes: quote, text with
// backslashes doubled, quote. The quote is the first of " ' ` | … that the
// text does not use as a single-byte character. Returns false when the text
// cannot be written (NUL byte, every quote used, ends inside a double-byte
// character).
bool EncodeTextLiteral(std::string_view sjis, std::string* operand, std::string* why);

// The runtime's reading of an 'M' operand: the text it yields. False when the
// operand has no closing quote.
bool DecodeTextLiteral(std::span<const uint8_t> operand, std::string* text);

}  // namespace nv
