// Declaration commands (INT, REAL, STR) and assignment (LET).
//
// These read their argument records directly: the target of a declaration is
// a variable that does not exist yet, so it must be evaluated with the
// declaration capture on rather than decoded as an ordinary number.
#include "script/variable_commands.h"

#include "base/bytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/report.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/expr_forms.h"
#include "script/hot_handlers.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace nv {
namespace {

InstructionArgs Current() { return g_argSources.current ? g_argSources.current() : InstructionArgs{}; }

// An argument record of the instruction, its checked code and its form (null
// when the instruction comes without forms).
struct RecordExpr {
    ArgRecord rec;
    std::span<const uint8_t> code;
    const ExprForm* form = nullptr;

    int64_t Integer(int type) const { return form ? FormInteger(*form, type) : EvaluateInteger(type, code); }
    double Real(int type) const { return form ? FormReal(*form, type) : EvaluateReal(type, code); }
    double RealMode() const { return form ? FormRealMode(*form) : EvaluateRealMode(code); }
    size_t Text(int type, std::span<char> out) const {
        return form ? FormText(*form, type, out) : EvaluateText(type, code, out);
    }
};

// The record of parameter k (by its parameter number; compiled files put the
// target first), checked against the data area.
bool FindRecord(const InstructionArgs& in, int k, RecordExpr* x) {
    if (!in.records) return false;
    for (uint32_t i = 0; i < in.count; ++i) {
        const uint8_t* p = in.records + i * kArgRecordBytes;
        if (p[0] != k) continue;
        // Field by field into the caller's record: a whole-record copy of a
        // freshly built one stalls on its byte stores (LET runs this twice).
        ArgRecord& r = x->rec;
        r.param = p[0];
        r.type = p[2];
        r.op = p[3];
        r.size = LoadU32(p + 4);
        r.offset = LoadU32(p + 8);
        x->form = in.forms ? &in.forms[i] : nullptr;
        return RecordCode(in, r, &x->code);
    }
    return false;
}

char g_valueText[kTextBufferSize];  // text operands of LET and STR

int Declare(uint8_t type) {
    InstructionArgs in = Current();
    RecordExpr target, init;
    if (!FindRecord(in, 0, &target)) return ScriptError(Msg::MalformedArguments, Then::Stop);
    g_evalOut.declaring = 1;
    EvaluateInteger(target.rec.type, target.code);
    g_evalOut.declaring = 0;
    if (g_evalOut.failed) return -1;
    if (!g_evalOut.last.found) return ScriptError(Msg::MalformedArguments, Then::Stop);
    const int64_t v = g_evalOut.declared ? g_evalOut.declared : g_evalOut.last.number;
    int64_t dims[kMaxDimensions];
    const int n = g_evalOut.dimCount;
    for (int j = 0; j < n; ++j) dims[j] = g_evalOut.dims[j];

    int64_t ival = 0;
    double rval = 0;
    size_t len = 0;
    g_valueText[0] = 0;
    if (FindRecord(in, 1, &init)) {
        if (type == kVarInteger) ival = init.Integer(init.rec.type);
        else if (type == kVarReal) rval = init.Real(init.rec.type);
        else len = init.Text(3, g_valueText);
        if (g_evalOut.failed) return -1;
    }
    if (FillVariable(v, type, std::span<const int64_t>(dims, n), ival, rval, std::string_view(g_valueText, len)) != 0)
        return -1;
    return 0;
}

// Real compound assignment; remainder and bitwise operators work on the
// truncated integers and store the result back as a real. A remainder by a
// divisor that truncates to 0 leaves the element as it was, fraction and all
// (storing the truncated integer back would change 7.9 into 7.0).
bool RealOp(int op, double* cur, double value) {
    switch (op) {
    case 0: *cur = value; return true;
    case 1: *cur += value; return true;
    case 2: *cur -= value; return true;
    case 3: *cur *= value; return true;
    case 4:
        if (value != 0.0) *cur /= value;
        return true;
    case 5: case 6: case 7: case 8: {
        if (op == 5 && TruncToInt(value) == 0) return true;
        int64_t c = TruncToInt(*cur);
        if (!IntegerCompound(op, &c, TruncToInt(value))) return false;
        *cur = static_cast<double>(c);
        return true;
    }
    default: return false;
    }
}

int AssignSystem(int64_t v, int64_t e, const RecordExpr& value) {
    uint8_t type = VariableType(v);
    if (IsWritableSystemVariable(v)) {
        bool text = type == kVarText || (type == kVarUndeclared && (v == 90 || v == 91 || v == 96 || v == 99));
        if (text) {
            size_t len = value.Text(value.rec.type, g_valueText);
            if (g_evalOut.failed) return -1;
            if (ValidElement(v, e)) WriteSystemText(v, e, std::string_view(g_valueText, len));
        } else {
            int64_t x = value.Integer(value.rec.type);
            if (g_evalOut.failed) return -1;
            if (ValidElement(v, e)) WriteSystemInteger(v, e, x);
        }
        return 0;
    }
    if (type == kVarReal) return 0;  // read-only reals ignore assignments
    return ScriptError(Msg::ReadOnlySystemVariable, Then::Stop, {v});
}

}  // namespace

int HandleInt() { return Declare(kVarInteger); }
int HandleReal() { return Declare(kVarReal); }
int HandleStr() { return Declare(kVarText); }

int HandleLet() { return LetWithRecords(Current()); }

bool LetTextParts(VariableRecord& r, const ScriptInstruction& in, int* yield) {
    const int op = in.args[3];
    if ((op != 0 && op != 1) || r.count < 1) return false;
    std::string_view head, tail;
    if (!FormTextParts(in.forms[1], in.forms[1].type, &head, &tail)) return false;
    std::string& text = r.texts[0];
    // A part may lie in the text it replaces ($s = $s + "x"): such a result
    // is put together in a copy first.
    const auto inside = [&](std::string_view part) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(part.data());
        const uintptr_t first = reinterpret_cast<uintptr_t>(text.data());
        return !part.empty() && at >= first && at <= first + text.capacity();
    };
    if (inside(head) || inside(tail)) {
        if (!head.empty()) std::memcpy(g_valueText, head.data(), head.size());
        if (!tail.empty()) std::memcpy(g_valueText + head.size(), tail.data(), tail.size());
        head = std::string_view(g_valueText, head.size() + tail.size());
        tail = {};
    }
    try {
        if (op == 0) text.assign(head);
        else text.append(head);
        text.append(tail);
    } catch (const std::bad_alloc&) {
        *yield = ScriptError(Msg::OutOfMemory, Then::Stop);
        return true;
    }
    *yield = 0;
    return true;
}

int LetWithRecords(const InstructionArgs& in) {
    RecordExpr target, value;
    if (!FindRecord(in, 0, &target) || !FindRecord(in, 1, &value)) return ScriptError(Msg::MalformedArguments, Then::Stop);
    int64_t v = 0, e = 0;
    const std::span<const uint8_t> targetCode = target.code;
    if (target.form && target.form->shape == FormShape::Reference) {
        // The common target, a bare reference: its variable is the token's
        // operand and its element 0, as the evaluator would record.
        v = target.form->refVar;
    } else if (targetCode.size() == 6 && targetCode[0] == 'v' && LoadU16(targetCode.data() + 1) == 3) {
        v = LoadU16(targetCode.data() + 4);
    } else {
        target.Integer(target.rec.type);
        if (g_evalOut.failed) return -1;
        if (!g_evalOut.last.found) return ScriptError(Msg::MalformedArguments, Then::Stop);
        v = g_evalOut.last.number;
        e = g_evalOut.last.element;
    }
    const int op = target.rec.op;
    if (v < kFirstUserVariable) return AssignSystem(v, e, value);

    VariableRecord* r = FindVariable(v);
    if (!r) return ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
    switch (r->type) {
    case kVarInteger: {
        return LetIntegerElement(*r, e, op, value.Integer(value.rec.type));
    }
    case kVarReal: {
        double x = value.RealMode();
        if (g_evalOut.failed) return -1;
        if (e < 0 || e >= r->count) return 0;
        if (!RealOp(op, &r->reals[e], x)) return ScriptError(Msg::MalformedArguments, Then::Stop);
        return 0;
    }
    case kVarText: {
        if (op != 0 && op != 1) return ScriptError(Msg::WrongVariableType, Then::Stop);
        size_t len = value.Text(value.rec.type, g_valueText);
        if (g_evalOut.failed) return -1;
        if (e < 0 || e >= r->count) return 0;
        std::string_view s(g_valueText, len);
        if (op == 0) return SetText(v, e, s);
        try {
            r->texts[e].append(s);
        } catch (const std::bad_alloc&) {
            return ScriptError(Msg::OutOfMemory, Then::Stop);
        }
        return 0;
    }
    default:
        return ScriptError(Msg::WrongVariableType, Then::Stop);
    }
}

}  // namespace nv
