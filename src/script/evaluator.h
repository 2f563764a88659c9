// The expression evaluator: compiled postfix token code on a small stack
// machine.
//
// A token is an operator byte, a u16 operand length m and m operand bytes. The
// same code runs in integer mode or real mode (the numeric type of
// intermediate values), chosen by the argument's expression type (1..4) and by
// the result the caller needs; texts live in numbered 4096-byte buffers.
// Token code comes from script files, so it is outside data: operand lengths,
// stack depth, text lengths, subscripts and variable numbers are all checked
// and a bad token ends the evaluation with a report, never a bad read.
//
// One evaluation at a time (script thread only). After the first evaluations
// nothing is allocated: stacks are fixed, text buffers are kept once made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nv {

inline constexpr size_t kTextBufferSize = 4096;  // bytes per text, with the NUL
inline constexpr int kEvalStackSlots = 1023;
inline constexpr int kEvalTextBuffers = 1023;

// Which variable the expression referred to last (read by DecodeArgs, LET and
// the declaring commands after each evaluation).
struct LastVariable {
    int64_t number = 0;   // 0 when the expression named no variable
    int64_t element = 0;  // flat element index
    uint8_t isRef = 0;    // 1 when it was a bare reference token ('v')
    uint8_t found = 0;    // 1 when a variable token ran at all
};

// What the last evaluation left behind besides its value.
struct EvalOutputs {
    LastVariable last;
    uint8_t failed = 0;       // a token handler failed (after its report)
    uint8_t notConstant = 0;  // load-time variant: the code referred to a variable
    // Declaration capture: set `declaring` before evaluating the target of
    // INT/REAL/STR; the evaluation then records the declared variable and the
    // subscripts of its outermost array reference as dimensions (up to 8).
    uint8_t declaring = 0;
    int dimCount = 0;
    int64_t dims[8] = {};
    int64_t declared = 0;     // the captured variable number (0: none)
};

inline EvalOutputs g_evalOut;

// The four entries, by expression type t (1..4; another t reports 900031 and
// gives 0 / empty). Each resets the evaluation state and runs the code.
//   integer: t 1, 3 integer mode; t 2, 4 real mode truncated toward zero
//   real:    t 1, 3 integer mode converted; t 2, 4 real mode
//   real mode: always real mode (assignments to real variables)
//   text:    t 1..3 text with integer arithmetic; t 4 text with real arithmetic
int64_t EvaluateInteger(int type, std::span<const uint8_t> code);
double EvaluateReal(int type, std::span<const uint8_t> code);
double EvaluateRealMode(std::span<const uint8_t> code);
// Copies the text result (the bottom slot's text) with its NUL into `out`
// (cut to out.size() - 1 bytes) and returns its length; 0 when the result is
// not a text. `out` must hold at least one byte.
size_t EvaluateText(int type, std::span<const uint8_t> code, std::span<char> out);
// The fixed string evaluator (JUMP, CALL, the loader, text declarations).
inline size_t EvaluateFixedText(std::span<const uint8_t> code, std::span<char> out) {
    return EvaluateText(3, code, out);
}

// Run-time variant, or the load-time variant in which any variable token sets
// g_evalOut.notConstant and fails the evaluation without a report. The loader
// switches to load-time while it resolves constant labels, then back.
enum class EvalVariant : uint8_t { Runtime, LoadTime };
void SetEvaluatorVariant(EvalVariant variant);
// The installed variant (set only through SetEvaluatorVariant).
inline EvalVariant g_evalVariant = EvalVariant::Runtime;

// Common expression shapes are worked out without the token loop, with the
// same results and side effects; tests turn this off to compare the two.
inline bool g_evalShortcuts = true;

// The text a literal token ('M') pushes, from its operand (quote character,
// text, the same quote): escapes resolved, at most kTextBufferSize - 1 bytes
// (a double-byte character is never split). Writes no NUL; returns the length.
size_t DecodeTextLiteral(std::span<const uint8_t> operand, char* out);

// Script number <-> text rules shared with VAR_OP: "0x" + 1..16 hex digits,
// or digits, '.' and '-' ('.' makes a real). The evaluator's conversion stops
// at a double-byte character (stopAtDoubleByte); VAR_OP refuses one. False for
// any other text. Empty text is the integer 0.
bool ParseScriptNumber(std::string_view text, bool* isReal, int64_t* iv, double* rv,
                       bool stopAtDoubleByte = true);
// Decimal digits with a minus sign; reals as "%f" (six decimals). Returns the
// length written into out (at least 400 bytes).
size_t FormatScriptInteger(int64_t v, char* out);
size_t FormatScriptReal(double d, char* out);

// Fills the operator tables (once; also done on the first evaluation).
void RegisterEvaluator();

}  // namespace nv
