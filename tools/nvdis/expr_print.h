// Expression code back to source text: decoding the postfix code into a
// tree, and printing the tree in infix form that parses back to the same code.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "nvasm/expr.h"

namespace nv {

// Expression code back to a tree. `typeOf` gives the type of a variable
// number (ValueType::None when unknown). False with `*error` for code the
// evaluator would refuse or nvasm never writes.
bool DecodeExpr(std::span<const uint8_t> code, const std::function<ValueType(int)>& typeOf, Expr* out,
                std::string* error);

// A tree as infix source text; `nameOf` names a variable number ("$v1000",
// "@date_time"). `outPrec` is the precedence of the surrounding operator
// (0 at the top).
std::string PrintExpr(const Expr& e, int outPrec, const std::function<std::string(int)>& nameOf);
inline std::string PrintExpr(const Expr& e, const std::function<std::string(int)>& nameOf) {
    return PrintExpr(e, 0, nameOf);
}

// A real number that reads back as exactly the same value.
std::string FormatReal(double d);

}  // namespace nv
