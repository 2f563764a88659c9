// Argument expressions read once, when their script file is loaded.
//
// Most arguments have one of a few shapes: a number (or numbers under
// operators, folded into one), a variable, an array element with one
// subscript, a text, two of these under one operator, or a bare reference (an
// output variable). The loader reads each argument's token code into an
// ExprForm; running the form looks the variables up and does the arithmetic
// without decoding tokens or going through the stack machine.
//
// The token machine stays the reference. A form gives exactly what the same
// entry of the evaluator gives over its code: the value, the last-variable
// record and the outputs of g_evalOut. Whenever the variables are not what
// the form can handle (another type, an element out of range, an undeclared
// number: every case that reports) or the mode is one it does not cover (real
// arithmetic), it runs the token machine over the code instead, so every
// report comes from the evaluator itself and a form never reports. A form
// reads a system variable only after everything that could send it to the
// token machine has been checked, so no system variable is read twice.
// g_evalShortcuts off makes every form run the token machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "script/evaluator.h"
#include "script/variables.h"

namespace nv {

enum class OperandKind : uint8_t {
    Number,    // a number literal, or numbers under operators (folded)
    Variable,  // 'H': element 0 of a variable
    Element,   // 'V', one subscript (a number, or a script variable), ')'
    Text,      // a text literal
};

struct FormOperand {
    OperandKind kind = OperandKind::Number;
    OperandKind subscript = OperandKind::Number;  // Element: Number or Variable
    uint16_t var = 0;                              // Variable, Element
    uint16_t subVar = 0;                           // Element with a variable subscript
    uint16_t textLength = 0;                       // Text
    int64_t number = 0;          // Number: its integer-mode value; Element: a number subscript
    double real = 0;             // Number: its real-mode value
    const char* text = nullptr;  // Text: the literal as pushed (escapes resolved)
};

enum class FormShape : uint8_t {
    Tokens,     // anything else: the token machine runs the code
    Value,      // operand a
    Binary,     // a op b
    Reference,  // 'v': the bare reference of an output variable
};

// The shapes the integer entry works out inline when their variables are
// declared integer script variables (the commonest arguments by far).
enum class FormFast : uint8_t {
    None,
    Constant,        // a Number
    Reference,       // a bare reference
    Variable,        // a script Variable
    VariableEqual,   // script Variable op Number, by operator: '='
    VariableNotEqual,  // '!'
    VariableLess,      // '<'
    VariableGreater,   // '>'
    VariableAtMost,    // 'S'
    VariableAtLeast,   // 'Z'
    VariablePlus,      // '+'
    VariableMinus,     // '-'
    VariableOpNumber,  // any other operator
    // Out of line (FastIntegerMore), after every shape above.
    SystemElement,     // an element of a system variable, a number subscript
    TextEqual,         // a script Variable '=' a Text
    TextNotEqual,      // a script Variable '!' a Text
};

struct ExprForm {
    FormShape shape = FormShape::Tokens;
    FormFast fast = FormFast::None;
    // `fast` when the record's own expression type works in integer mode
    // (1 or 3), else None: what RecordInteger can do inline.
    FormFast recordFast = FormFast::None;
    uint8_t op = 0;       // Binary: the operator byte
    uint8_t type = 0;     // set by the loader: the record's expression type
    uint8_t inArea = 0;   // set by the loader: the record's code lies inside the data area
    uint16_t refVar = 0;  // Reference
    // A text literal and a script Variable joined by '+': 1 the literal
    // first, 2 the variable first (what FormTextParts works out directly).
    uint8_t textJoin = 0;
    FormOperand a, b;
    std::span<const uint8_t> code;  // the token code (the reference; run when the form cannot)
};

// Literal texts of a file's forms. Reserve the size of the expression data
// before building: a literal's text is never longer than its token, and the
// forms keep pointers into the pool, so it must not grow past its capacity.
using FormTextPool = std::vector<char>;

// Reads `code` into a form. Numbers under operators are folded by running
// the token machine over them once in each mode (which changes g_evalOut).
ExprForm BuildExprForm(std::span<const uint8_t> code, FormTextPool& pool);

// The evaluator's entries over a form (see evaluator.h); each gives exactly
// what the entry gives over form.code. FormInteger is below.
double FormReal(const ExprForm& form, int type);
double FormRealMode(const ExprForm& form);
size_t FormText(const ExprForm& form, int type, std::span<char> out);

// FormText without the copy: the text the form gives, as `head` followed by
// `tail` (views into the form's literals and the variables' texts, valid
// until one of them changes; both empty for a result that is not a text).
// False, with nothing changed, wherever FormText would run the token machine.
bool FormTextParts(const ExprForm& form, int type, std::string_view* head, std::string_view* tail);

// Sets the loader's fields of a record's form: its expression type and that
// its code lies inside the data area.
void SetFormRecord(ExprForm& form, uint8_t type);

// ---- inline part of FormInteger ------------------------------------------------

int64_t FormIntegerGeneral(const ExprForm& form, int type);
// The shapes from SystemElement on; the general entry when they do not apply.
int64_t FastIntegerMore(const ExprForm& form, FormFast fast, int type);

inline bool FormsOn() {
    return g_evalShortcuts && !g_evalOut.declaring && g_evalVariant == EvalVariant::Runtime;
}

// What the machine leaves in g_evalOut after an evaluation that did not fail.
inline void SetEvalOutputs(const LastVariable& last) {
    g_evalOut.last = last;
    g_evalOut.failed = 0;
    g_evalOut.notConstant = 0;
    g_evalOut.dimCount = 0;
    g_evalOut.declared = 0;
}

// Element 0 of a declared integer script variable, or null.
inline int64_t* IntegerElement0(uint16_t v) {
    VariableRecord* r = FindVariable16(v);
    return r && r->type == kVarInteger ? r->ints.data() : nullptr;
}

// The machine's integer-mode binary operators.
inline int64_t IntegerOperator(uint8_t op, int64_t a, int64_t b) {
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
    case '+': return static_cast<int64_t>(ua + ub);
    case '-': return static_cast<int64_t>(ua - ub);
    case '*': return static_cast<int64_t>(ua * ub);
    case '/':
        if (b == 0) return 0;
        if (b == -1) return static_cast<int64_t>(0 - ua);
        return a / b;
    case '%': return (b == 0 || b == -1) ? 0 : a % b;
    case '=': return a == b;
    case '!': return a != b;
    case '>': return a > b;
    case '<': return a < b;
    case 'Z': return a >= b;
    case 'S': return a <= b;
    case 'A': return a & b;
    case 'O': return a | b;
    case '^': return a ^ b;
    case '&': return a != 0 && b != 0;
    case '|': return a != 0 || b != 0;
    default: return 0;  // never built
    }
}

// The inline shapes of the integer entry; the general entry otherwise.
[[gnu::always_inline]] inline int64_t FastInteger(const ExprForm& f, FormFast fast, int type) {
    if (fast != FormFast::None && FormsOn()) {
        if (fast == FormFast::Constant) {
            SetEvalOutputs(LastVariable{});
            return f.a.number;
        }
        if (fast == FormFast::Reference) {
            SetEvalOutputs(LastVariable{f.refVar, 0, 1, 1});
            return 0;
        }
        if (const int64_t* p = IntegerElement0(f.a.var)) {
            SetEvalOutputs(LastVariable{f.a.var, 0, 0, 1});
            const int64_t x = *p, n = f.b.number;
            switch (fast) {
            case FormFast::Variable: return x;
            case FormFast::VariableEqual: return x == n;
            case FormFast::VariableNotEqual: return x != n;
            case FormFast::VariableLess: return x < n;
            case FormFast::VariableGreater: return x > n;
            case FormFast::VariableAtMost: return x <= n;
            case FormFast::VariableAtLeast: return x >= n;
            case FormFast::VariablePlus: return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(n));
            case FormFast::VariableMinus: return static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(n));
            case FormFast::VariableOpNumber: return IntegerOperator(f.op, x, n);
            default: return FastIntegerMore(f, fast, type);  // a shape for another type
            }
        }
        // Kept off the integer variable's path above, which loops run most.
        if (fast >= FormFast::SystemElement) return FastIntegerMore(f, fast, type);
    }
    return FormIntegerGeneral(f, type);
}

// EvaluateInteger over the form's code.
[[gnu::always_inline]] inline int64_t FormInteger(const ExprForm& f, int type) {
    // Types 1 and 3 work in integer mode.
    return FastInteger(f, (type | 2) == 3 ? f.fast : FormFast::None, type);
}

// FormInteger with the record's own expression type (what handlers that read
// a record evaluate); the type test is done once by the loader.
[[gnu::always_inline]] inline int64_t RecordInteger(const ExprForm& f) { return FastInteger(f, f.recordFast, f.type); }

}  // namespace nv
