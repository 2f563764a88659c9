// Declaration commands (INT, REAL, STR) and assignment (LET).
//
// These read their argument records directly: the target of a declaration is
// a variable that does not exist yet, so it must be evaluated with the
// declaration capture on rather than decoded as an ordinary number.
#include "script/variable_commands.h"

#include "base/bytes.h"

#include <cmath>

#include "core/report.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace nv {
namespace {

InstructionArgs Current() { return g_argSources.current ? g_argSources.current() : InstructionArgs{}; }

// The record of parameter k (by its parameter number; compiled files put the
// target first), checked against the data area.
bool FindRecord(const InstructionArgs& in, int k, ArgRecord* r, std::span<const uint8_t>* code) {
    if (!in.records) return false;
    for (uint32_t i = 0; i < in.count; ++i) {
        const uint8_t* p = in.records + i * kArgRecordBytes;
        if (p[0] != k) continue;
        // Field by field into the caller's record: a whole-record copy of a
        // freshly built one stalls on its byte stores (LET runs this twice).
        r->param = p[0];
        r->type = p[2];
        r->op = p[3];
        r->size = LoadU32(p + 4);
        r->offset = LoadU32(p + 8);
        return RecordCode(in, *r, code);
    }
    return false;
}

char g_valueText[kTextBufferSize];  // text operands of LET and STR

int Declare(uint8_t type) {
    InstructionArgs in = Current();
    ArgRecord target, init;
    std::span<const uint8_t> targetCode, initCode;
    if (!FindRecord(in, 0, &target, &targetCode))
        return ScriptError(Msg::MalformedArguments, Then::Stop);
    g_evalOut.declaring = 1;
    EvaluateInteger(target.type, targetCode);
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
    if (FindRecord(in, 1, &init, &initCode)) {
        if (type == kVarInteger) ival = EvaluateInteger(init.type, initCode);
        else if (type == kVarReal) rval = EvaluateReal(init.type, initCode);
        else len = EvaluateFixedText(initCode, g_valueText);
        if (g_evalOut.failed) return -1;
    }
    if (FillVariable(v, type, std::span<const int64_t>(dims, n), ival, rval, std::string_view(g_valueText, len)) != 0)
        return -1;
    return 0;
}

// Integer compound assignment; /= and %= by 0 leave the element unchanged.
bool IntegerOp(int op, int64_t* cur, int64_t value) {
    uint64_t c = static_cast<uint64_t>(*cur), v = static_cast<uint64_t>(value);
    switch (op) {
    case 0: *cur = value; return true;
    case 1: *cur = static_cast<int64_t>(c + v); return true;
    case 2: *cur = static_cast<int64_t>(c - v); return true;
    case 3: *cur = static_cast<int64_t>(c * v); return true;
    case 4:
        if (value == 0) return true;
        *cur = value == -1 ? static_cast<int64_t>(0 - c) : *cur / value;
        return true;
    case 5:
        if (value == 0) return true;
        *cur = value == -1 ? 0 : *cur % value;
        return true;
    case 6: *cur &= value; return true;
    case 7: *cur |= value; return true;
    case 8: *cur ^= value; return true;
    default: return false;
    }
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
        if (!IntegerOp(op, &c, TruncToInt(value))) return false;
        *cur = static_cast<double>(c);
        return true;
    }
    default: return false;
    }
}

int AssignSystem(int64_t v, int64_t e, const ArgRecord& value, std::span<const uint8_t> code) {
    uint8_t type = VariableType(v);
    if (IsWritableSystemVariable(v)) {
        bool text = type == kVarText || (type == kVarUndeclared && (v == 90 || v == 91 || v == 96 || v == 99));
        if (text) {
            size_t len = EvaluateText(value.type, code, g_valueText);
            if (g_evalOut.failed) return -1;
            if (ValidElement(v, e)) WriteSystemText(v, e, std::string_view(g_valueText, len));
        } else {
            int64_t x = EvaluateInteger(value.type, code);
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

int HandleLet() {
    InstructionArgs in = Current();
    ArgRecord target, value;
    std::span<const uint8_t> targetCode, valueCode;
    if (!FindRecord(in, 0, &target, &targetCode) || !FindRecord(in, 1, &value, &valueCode))
        return ScriptError(Msg::MalformedArguments, Then::Stop);
    int64_t v = 0, e = 0;
    if (targetCode.size() == 6 && targetCode[0] == 'v' && LoadU16(targetCode.data() + 1) == 3) {
        // The common target, one bare reference token: its variable is the
        // token's operand and its element 0, as the evaluator would record.
        v = LoadU16(targetCode.data() + 4);
    } else {
        EvaluateInteger(target.type, targetCode);
        if (g_evalOut.failed) return -1;
        if (!g_evalOut.last.found) return ScriptError(Msg::MalformedArguments, Then::Stop);
        v = g_evalOut.last.number;
        e = g_evalOut.last.element;
    }
    const int op = target.op;
    if (v < kFirstUserVariable) return AssignSystem(v, e, value, valueCode);

    VariableRecord* r = FindVariable(v);
    if (!r) return ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
    switch (r->type) {
    case kVarInteger: {
        int64_t x = EvaluateInteger(value.type, valueCode);
        if (g_evalOut.failed) return -1;
        if (e < 0 || e >= r->count) return 0;
        if (!IntegerOp(op, &r->ints[e], x)) return ScriptError(Msg::MalformedArguments, Then::Stop);
        return 0;
    }
    case kVarReal: {
        double x = EvaluateRealMode(valueCode);
        if (g_evalOut.failed) return -1;
        if (e < 0 || e >= r->count) return 0;
        if (!RealOp(op, &r->reals[e], x)) return ScriptError(Msg::MalformedArguments, Then::Stop);
        return 0;
    }
    case kVarText: {
        if (op != 0 && op != 1) return ScriptError(Msg::WrongVariableType, Then::Stop);
        size_t len = EvaluateText(value.type, valueCode, g_valueText);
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
