// Expression code as the runtime's evaluator reads it: a sequence of tokens
// {u8 operator, u16 operand length, operand}.
//
// Literals: 'B' i8, 'W' i16, 'I' i32, 'L' i64, 'F' f64, 'M' quote text quote.
// Variables: 'H' (value), 'V' … subscripts … ')' (array element), 'v'
// (reference: an assignment target or an output parameter), each with a
// marker byte ('`' script variable, '#' system variable) and the u16 number.
// Every other token is an operator without operand ('+', 'R', 's', ')' …).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nv::compiled {

using ExprCode = std::vector<uint8_t>;

void AppendToken(ExprCode* out, char op, std::span<const uint8_t> operand = {});

// An integer literal in the smallest form that holds it ('B', 'W', 'I', 'L').
void AppendIntLiteral(ExprCode* out, int64_t v);
void AppendRealLiteral(ExprCode* out, double v);  // 'F'
void AppendVariable(ExprCode* out, char op, int number, bool system = false);

// The same as values, for building code by hand (tests, benchmarks).
ExprCode Token(char op, std::span<const uint8_t> operand = {});
ExprCode Int64Literal(int64_t v);  // always 'L'
ExprCode RealLiteral(double v);
// 'M' with the operand as given (quotes included, nothing escaped).
ExprCode TextToken(std::string_view operand);
ExprCode Variable(char op, int number, bool system = false);

}  // namespace nv::compiled
