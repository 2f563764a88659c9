// Building argument forms from token code, and running them.
//
// Every rule below mirrors a rule of the token machine (evaluator.cpp); the
// differential test in tests/script/expr_forms_test.cpp holds the two
// together over many random expressions and variable states.
#include "script/expr_forms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/bytes.h"
#include "base/sjis.h"
#include "script/evaluator.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace nv {
namespace {

constexpr size_t kTextMax = kTextBufferSize - 1;

// ---- building ----------------------------------------------------------------

// Numbers under operators are folded only while they stay small, so that the
// fold can never reach a capacity limit of the machine.
constexpr int kFoldTokens = 64;
constexpr int kFoldDepth = 32;
constexpr int kBuildStack = 8;

struct Node {
    enum Kind : uint8_t { Number, Variable, Element, Text, Reference, Open, Binary };
    Kind kind = Number;
    size_t begin = 0, end = 0;  // Number: the bytes of its tokens
    int tokens = 0, depth = 0;  // Number: token count, most stack slots used
    uint8_t op = 0;             // Binary
    FormOperand operand;        // Variable, Element, Text (Number once folded)
    FormOperand right;          // Binary: the right operand (operand is the left)
    uint16_t var = 0;           // Reference, Open
};

bool IsBinaryOperator(uint8_t op) {
    switch (op) {
    case '+': case '-': case '*': case '/': case '%': case '=': case '!': case '>': case '<':
    case 'Z': case 'S': case 'A': case 'O': case '^': case '&': case '|':
        return true;
    default:
        return false;
    }
}

// The bytes a number token needs ('B' 1, 'W' 2, 'I' 4, 'L' and 'F' 8); 0 for
// another operator.
uint32_t NumberOperandBytes(uint8_t op) {
    switch (op) {
    case 'B': return 1;
    case 'W': return 2;
    case 'I': return 4;
    case 'L': case 'F': return 8;
    default: return 0;
    }
}

bool IsOperand(const Node& n) {
    return n.kind == Node::Number || n.kind == Node::Variable || n.kind == Node::Element || n.kind == Node::Text;
}

// The folded values of a number run, as the machine computes them alone.
void Fold(std::span<const uint8_t> code, const Node& n, FormOperand* out) {
    const std::span<const uint8_t> run = code.subspan(n.begin, n.end - n.begin);
    out->kind = OperandKind::Number;
    out->number = EvaluateInteger(1, run);
    out->real = EvaluateRealMode(run);
}

FormOperand OperandOf(std::span<const uint8_t> code, const Node& n) {
    if (n.kind != Node::Number) return n.operand;
    FormOperand o;
    Fold(code, n, &o);
    return o;
}

}  // namespace

ExprForm BuildExprForm(std::span<const uint8_t> code, FormTextPool& pool) {
    ExprForm form;
    form.code = code;
    std::array<Node, kBuildStack> stack;
    int sp = 0;
    const uint8_t* p = code.data();
    const size_t len = code.size();
    size_t pos = 0;
    while (pos < len) {
        // A token the machine would call malformed stays with the machine.
        if (len - pos < 3) return form;
        const uint8_t op = p[pos];
        const uint32_t m = LoadU16(p + pos + 1);
        if (m > len - pos - 3) return form;
        const uint8_t* operand = p + pos + 3;
        const size_t next = pos + 3 + m;
        if (const uint32_t need = NumberOperandBytes(op)) {
            if (m < need || sp == kBuildStack) return form;
            Node& n = stack[sp++];
            n = Node{};
            n.kind = Node::Number;
            n.begin = pos;
            n.end = next;
            n.tokens = 1;
            n.depth = 1;
        } else if (op == 'H' || op == 'V' || op == 'v') {
            if (m < 3 || sp == kBuildStack) return form;
            Node& n = stack[sp++];
            n = Node{};
            const uint16_t v = LoadU16(operand + 1);
            n.kind = op == 'H' ? Node::Variable : op == 'V' ? Node::Open : Node::Reference;
            n.var = v;
            n.operand.kind = OperandKind::Variable;
            n.operand.var = v;
        } else if (op == 'M') {
            if (sp == kBuildStack) return form;
            char text[kTextBufferSize];
            const size_t n = DecodeTextLiteral({operand, m}, text);
            if (pool.capacity() - pool.size() < n) return form;
            const size_t at = pool.size();
            pool.insert(pool.end(), text, text + n);
            Node& t = stack[sp++];
            t = Node{};
            t.kind = Node::Text;
            t.operand.kind = OperandKind::Text;
            t.operand.text = pool.data() + at;
            t.operand.textLength = static_cast<uint16_t>(n);
        } else if (op == ')') {
            // One subscript, a number or a script variable, right after 'V'.
            if (sp < 2 || stack[sp - 2].kind != Node::Open) return form;
            const Node sub = stack[sp - 1];
            Node& e = stack[sp - 2];
            FormOperand o;
            o.kind = OperandKind::Element;
            o.var = e.var;
            if (sub.kind == Node::Number) {
                FormOperand folded;
                Fold(code, sub, &folded);
                o.subscript = OperandKind::Number;
                o.number = folded.number;  // subscripts are always worked out in integer mode
            } else if (sub.kind == Node::Variable && sub.var >= kFirstUserVariable) {
                o.subscript = OperandKind::Variable;
                o.subVar = sub.var;
            } else {
                return form;
            }
            e = Node{};
            e.kind = Node::Element;
            e.operand = o;
            --sp;
        } else if (op == 'R') {
            if (sp < 1 || stack[sp - 1].kind != Node::Number) return form;
            Node& n = stack[sp - 1];
            if (++n.tokens > kFoldTokens) return form;
            n.end = next;
        } else if (op == ',') {
            // Does nothing; a number run keeps it inside its bytes.
            if (sp > 0 && stack[sp - 1].kind == Node::Number && stack[sp - 1].end == pos) stack[sp - 1].end = next;
        } else if (IsBinaryOperator(op) && m == 0) {
            if (sp < 2) return form;
            Node& l = stack[sp - 2];
            const Node& r = stack[sp - 1];
            if (!IsOperand(l) || !IsOperand(r)) return form;
            if (l.kind == Node::Number && r.kind == Node::Number && l.end == r.begin) {
                l.tokens += r.tokens + 1;
                l.depth = std::max(l.depth, r.depth + 1);
                if (l.tokens > kFoldTokens || l.depth > kFoldDepth) return form;
                l.end = next;
            } else {
                const bool lt = l.kind == Node::Text, rt = r.kind == Node::Text;
                const bool ln = l.kind == Node::Number, rn = r.kind == Node::Number;
                // A text meets a number: the machine reports it.
                if ((lt && rn) || (ln && rt)) return form;
                if (lt && rt && op != '+' && op != '=' && op != '!') return form;
                Node b;
                b.kind = Node::Binary;
                b.op = op;
                b.operand = OperandOf(code, l);
                b.right = OperandOf(code, r);
                l = b;
            }
            --sp;
        } else {
            return form;  // conversions, operands on operators, unknown bytes
        }
        pos = next;
    }
    if (sp != 1) return form;
    const Node& root = stack[0];
    switch (root.kind) {
    case Node::Number:
    case Node::Variable:
    case Node::Element:
    case Node::Text:
        form.shape = FormShape::Value;
        form.a = OperandOf(code, root);
        break;
    case Node::Reference:
        form.shape = FormShape::Reference;
        form.refVar = root.var;
        break;
    case Node::Binary:
        form.shape = FormShape::Binary;
        form.op = root.op;
        form.a = root.operand;
        form.b = root.right;
        break;
    case Node::Open:
        break;
    }
    const bool scriptVar = form.a.kind == OperandKind::Variable && form.a.var >= kFirstUserVariable;
    if (form.shape == FormShape::Binary && form.op == '+') {
        const bool scriptVarB = form.b.kind == OperandKind::Variable && form.b.var >= kFirstUserVariable;
        if (form.a.kind == OperandKind::Text && scriptVarB) form.textJoin = 1;
        if (scriptVar && form.b.kind == OperandKind::Text) form.textJoin = 2;
    }
    if (form.shape == FormShape::Reference) {
        form.fast = FormFast::Reference;
    } else if (form.shape == FormShape::Value && form.a.kind == OperandKind::Number) {
        form.fast = FormFast::Constant;
    } else if (form.shape == FormShape::Value && scriptVar) {
        form.fast = FormFast::Variable;
    } else if (form.shape == FormShape::Binary && scriptVar && form.b.kind == OperandKind::Number) {
        switch (form.op) {
        case '=': form.fast = FormFast::VariableEqual; break;
        case '!': form.fast = FormFast::VariableNotEqual; break;
        case '<': form.fast = FormFast::VariableLess; break;
        case '>': form.fast = FormFast::VariableGreater; break;
        case 'S': form.fast = FormFast::VariableAtMost; break;
        case 'Z': form.fast = FormFast::VariableAtLeast; break;
        case '+': form.fast = FormFast::VariablePlus; break;
        case '-': form.fast = FormFast::VariableMinus; break;
        default: form.fast = FormFast::VariableOpNumber; break;
        }
    } else if (form.shape == FormShape::Binary && scriptVar && form.b.kind == OperandKind::Text &&
               (form.op == '=' || form.op == '!')) {
        form.fast = form.op == '=' ? FormFast::TextEqual : FormFast::TextNotEqual;
    } else if (form.shape == FormShape::Value && form.a.kind == OperandKind::Element &&
               form.a.var < kFirstUserVariable && form.a.subscript == OperandKind::Number && form.a.number >= 0 &&
               form.a.number < kMaxElements) {
        // Such as @call_int[1]: a subscript every undeclared system variable
        // accepts.
        form.fast = FormFast::SystemElement;
    }
    return form;
}

void SetFormRecord(ExprForm& form, uint8_t type) {
    form.type = type;
    form.inArea = 1;
    form.recordFast = (type | 2) == 3 ? form.fast : FormFast::None;
}

// ---- running ---------------------------------------------------------------

namespace {

// A resolved operand in integer mode: a number, a system variable element
// still to be read, or a text.
struct Value {
    enum Kind : uint8_t { Integer, SystemInteger, SystemReal, Text };
    Kind kind = Integer;
    int64_t i = 0;
    int64_t v = 0, e = 0;
    std::string_view s;
};

struct Result {
    bool text = false;
    int64_t i = 0;
    std::string_view s, tail;  // a text result is s followed by tail
};

// The record of a declared script variable (the variables 'H' and 'V' accept
// without a report); null otherwise.
inline const VariableRecord* Declared(int64_t v) {
    const VariableRecord* r = FindVariable(v);
    return r && r->type != kVarUndeclared ? r : nullptr;
}

// What the machine pushes for element e of v in integer mode, once v and e
// have passed its checks. False for a text of a system variable (left to the
// machine's own scratch text).
inline bool ElementValue(int64_t v, int64_t e, Value* out) {
    if (v >= kFirstUserVariable) {
        const VariableRecord& r = g_vars.records[v];
        switch (r.type) {
        case kVarInteger:
            out->kind = Value::Integer;
            out->i = r.ints[e];
            return true;
        case kVarReal:
            out->kind = Value::Integer;
            out->i = TruncToInt(r.reals[e]);
            return true;
        case kVarText:
            out->kind = Value::Text;
            out->s = SjisTruncate(r.texts[e], kTextMax);
            return true;
        default:
            return false;
        }
    }
    switch (VariableType(v)) {
    case kVarInteger:
    case kVarReal:
        if (!ValidElement(v, e)) {
            out->kind = Value::Integer;
            out->i = 0;
            return true;
        }
        out->kind = VariableType(v) == kVarInteger ? Value::SystemInteger : Value::SystemReal;
        out->v = v;
        out->e = e;
        return true;
    case kVarText:
        return false;
    default:
        out->kind = Value::Integer;
        out->i = 0;
        return true;
    }
}

// Checks and resolves an operand as 'H', or 'V' subscript ')', would; false
// wherever the machine would report (or the form does not cover the case).
inline bool Resolve(const FormOperand& o, Value* out, LastVariable* last) {
    switch (o.kind) {
    case OperandKind::Number:
        out->kind = Value::Integer;
        out->i = o.number;
        return true;
    case OperandKind::Text:
        out->kind = Value::Text;
        out->s = std::string_view(o.text, o.textLength);
        return true;
    case OperandKind::Variable:
        if (o.var >= kFirstUserVariable && !Declared(o.var)) return false;
        *last = LastVariable{o.var, 0, 0, 1};
        return ElementValue(o.var, 0, out);
    case OperandKind::Element: {
        const int64_t v = o.var;
        if (v >= kFirstUserVariable && !Declared(v)) return false;
        int64_t s = o.number;
        if (o.subscript == OperandKind::Variable) {
            const VariableRecord* w = Declared(o.subVar);
            if (!w) return false;
            if (w->type == kVarInteger) s = w->ints[0];
            else if (w->type == kVarReal) s = TruncToInt(w->reals[0]);
            else return false;  // a text subscript
        }
        const VariableRecord* r = FindVariable(v);
        if (v < kFirstUserVariable && (!r || r->type == kVarUndeclared)) {
            // A system variable the project did not declare: the component.
            if (s < 0 || s >= kMaxElements) return false;
        } else {
            if (!r) return false;
            const int64_t dim = r->dimCount > 0 ? r->dims[0] : 1;
            if (dim <= 0 || static_cast<uint64_t>(s) > static_cast<uint64_t>(dim - 1)) return false;
            if (s >= r->count) return false;
        }
        *last = LastVariable{v, s, 0, 1};
        return ElementValue(v, s, out);
    }
    }
    return false;
}

// Reads a resolved number (system variables are read here, after every check).
inline int64_t IntegerOf(const Value& x) {
    switch (x.kind) {
    case Value::SystemInteger:
        return ReadSystemInteger(x.v, x.e);
    case Value::SystemReal:
        return TruncToInt(ReadSystemReal(x.v, x.e));
    default:
        return x.i;
    }
}

// Integer mode (modes 1 and 3). False when the machine must run the code;
// nothing has been changed then.
bool RunInteger(const ExprForm& f, Result* out) {
    LastVariable last;
    switch (f.shape) {
    case FormShape::Value: {
        Value a;
        if (!Resolve(f.a, &a, &last)) return false;
        out->text = a.kind == Value::Text;
        if (out->text) out->s = a.s;
        else out->i = IntegerOf(a);
        SetEvalOutputs(last);
        return true;
    }
    case FormShape::Reference:
        out->text = false;
        out->i = 0;
        SetEvalOutputs(LastVariable{f.refVar, 0, 1, 1});
        return true;
    case FormShape::Binary: {
        Value a, b;
        if (!Resolve(f.a, &a, &last) || !Resolve(f.b, &b, &last)) return false;
        const bool ta = a.kind == Value::Text, tb = b.kind == Value::Text;
        if (ta != tb) return false;
        if (ta) {
            if (f.op == '+') {
                out->text = true;
                out->s = a.s;
                out->tail = SjisTruncate(b.s, kTextMax - a.s.size());
            } else if (f.op == '=' || f.op == '!') {
                const bool eq = a.s == b.s;
                out->text = false;
                out->i = eq == (f.op == '=') ? 1 : 0;
            } else {
                return false;
            }
        } else {
            out->text = false;
            const int64_t x = IntegerOf(a);
            out->i = IntegerOperator(f.op, x, IntegerOf(b));
        }
        SetEvalOutputs(last);
        return true;
    }
    case FormShape::Tokens:
        break;
    }
    return false;
}

inline bool IsConstant(const ExprForm& f) { return f.shape == FormShape::Value && f.a.kind == OperandKind::Number; }

}  // namespace

int64_t FormIntegerGeneral(const ExprForm& f, int type) {
    if (f.shape != FormShape::Tokens && FormsOn()) {
        if (type == 1 || type == 3) {
            Result r;
            if (RunInteger(f, &r)) return r.text ? 0 : r.i;
        } else if ((type == 2 || type == 4) && IsConstant(f)) {
            SetEvalOutputs(LastVariable{});
            return TruncToInt(f.a.real);
        }
    }
    return EvaluateInteger(type, f.code);
}

double FormReal(const ExprForm& f, int type) {
    if (f.shape != FormShape::Tokens && FormsOn()) {
        if (type == 1 || type == 3) {
            Result r;
            if (RunInteger(f, &r)) return r.text ? 0.0 : static_cast<double>(r.i);
        } else if ((type == 2 || type == 4) && IsConstant(f)) {
            SetEvalOutputs(LastVariable{});
            return f.a.real;
        }
    }
    return EvaluateReal(type, f.code);
}

double FormRealMode(const ExprForm& f) {
    if (IsConstant(f) && FormsOn()) {
        SetEvalOutputs(LastVariable{});
        return f.a.real;
    }
    return EvaluateRealMode(f.code);
}

int64_t FastIntegerMore(const ExprForm& f, FormFast fast, int type) {
    const VariableRecord* r = FindVariable16(f.a.var);
    if (fast == FormFast::SystemElement) {
        // The builder kept the subscript inside what an undeclared system
        // variable accepts; one the project declared (nvasm declares those
        // a script names) has its own dimensions and type.
        const int64_t e = f.a.number;
        uint8_t type = SystemVariableAt(f.a.var).type;
        bool inside = true;
        if (r && r->type != kVarUndeclared) {
            const int64_t dim = r->dimCount > 0 ? r->dims[0] : 1;
            inside = dim > 0 && static_cast<uint64_t>(e) <= static_cast<uint64_t>(dim - 1) && e < r->count;
            type = r->type;
        }
        if (inside && type != kVarText) {
            SetEvalOutputs(LastVariable{f.a.var, e, 0, 1});
            if (type == kVarInteger) return ReadSystemInteger(f.a.var, e);
            if (type == kVarReal) return TruncToInt(ReadSystemReal(f.a.var, e));
            return 0;
        }
    } else if (r && r->type == kVarText && r->texts[0].size() <= kTextMax) {
        // A longer text is compared as the machine cuts it: the general entry.
        SetEvalOutputs(LastVariable{f.a.var, 0, 0, 1});
        const bool equal = std::string_view(r->texts[0]) == std::string_view(f.b.text, f.b.textLength);
        return equal == (fast == FormFast::TextEqual) ? 1 : 0;
    }
    return FormIntegerGeneral(f, type);
}

bool FormTextParts(const ExprForm& f, int type, std::string_view* head, std::string_view* tail) {
    if (f.shape == FormShape::Tokens || type < 1 || type > 3 || !FormsOn()) return false;
    if (f.textJoin != 0) {
        // What RunInteger does for these two operands, without its general
        // steps; a variable that holds no text goes to them.
        const bool literalFirst = f.textJoin == 1;
        const FormOperand& var = literalFirst ? f.b : f.a;
        const FormOperand& lit = literalFirst ? f.a : f.b;
        const VariableRecord* r = FindVariable16(var.var);
        if (r && r->type == kVarText) {
            const std::string_view text = SjisTruncate(r->texts[0], kTextMax);
            const std::string_view literal(lit.text, lit.textLength);
            SetEvalOutputs(LastVariable{var.var, 0, 0, 1});
            *head = literalFirst ? literal : text;
            *tail = SjisTruncate(literalFirst ? text : literal, kTextMax - head->size());
            return true;
        }
    }
    Result r;
    if (!RunInteger(f, &r)) return false;
    // Never longer than a text buffer holds: a variable's text is cut to it
    // when read, and the tail to what the head leaves.
    *head = r.text ? r.s : std::string_view();
    *tail = r.text ? r.tail : std::string_view();
    return true;
}

size_t FormText(const ExprForm& f, int type, std::span<char> out) {
    std::string_view head, tail;
    if (FormTextParts(f, type, &head, &tail)) {
        if (out.empty()) return 0;
        // An empty part may have no storage at all (a null pointer), which
        // memcpy must not be given even for zero bytes.
        const size_t room = out.size() - 1;
        const size_t n1 = std::min(head.size(), room);
        if (n1 != 0) std::memcpy(out.data(), head.data(), n1);
        const size_t n2 = std::min(tail.size(), room - n1);
        if (n2 != 0) std::memcpy(out.data() + n1, tail.data(), n2);
        out[n1 + n2] = 0;
        return n1 + n2;
    }
    return EvaluateText(type, f.code, out);
}

}  // namespace nv
