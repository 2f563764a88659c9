// The handlers scripts run most — a loop body is mostly LET and IF with the
// ends of its blocks — as inline steps over the running task and instruction.
// HandleLet, HandleIf, HandleIfEnd and HandleLoopEnd are these steps behind
// the handler table's interface; the interpreter's loop runs the same steps
// without a call when an instruction's handler is one of them
// (RunInstruction in interp.cpp).
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/report.h"
#include "script/arguments.h"
#include "script/expr_forms.h"
#include "script/handler_util.h"
#include "script/interp.h"
#include "script/opcodes.h"
#include "script/script_file.h"
#include "script/task.h"
#include "script/variables.h"

namespace nv {

// Reports of the block commands (control_flow.cpp); each returns -1.
int ReportBlockDepth(int op);           // 101600: a 64th level
int ReportNoBlock(int op, int opener);  // 101300: no open block

// The running instruction's records and forms: the argument source the
// interpreter installs (interp_hooks.cpp). The loop runs LET inline only
// while it is installed, since LetStep reads the same records directly.
InstructionArgs RunningInstructionArgs();

// LET over any argument records (variable_commands.cpp).
int LetWithRecords(const InstructionArgs& in);

// Integer compound assignment of LET (operators 0..8); /= and %= by 0 leave
// the element unchanged. False for another operator.
[[gnu::always_inline]] inline bool IntegerCompound(int op, int64_t* cur, int64_t value) {
    const uint64_t c = static_cast<uint64_t>(*cur), v = static_cast<uint64_t>(value);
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

// LET's last step on an integer variable once the value x is evaluated.
[[gnu::always_inline]] inline int LetIntegerElement(VariableRecord& r, int64_t e, int op, int64_t x) {
    if (g_evalOut.failed) return -1;
    if (e < 0 || e >= r.count) return 0;
    if (!IntegerCompound(op, &r.ints[e], x)) return ScriptError(Msg::MalformedArguments, Then::Stop);
    return 0;
}

// Evaluates argument record r of instruction `in` with its form (the
// integer entry of the record's type). False after a report.
[[gnu::always_inline]] inline bool EvalArgInteger(const ScriptInstruction& in, int r, int64_t* out) {
    if (r >= in.argCount) return EvalRecordInteger(nullptr, out);  // reports
    const ExprForm& form = in.forms[r];
    if (!form.inArea) return EvalRecordInteger(in.args + kArgRecordSize * r, out);  // reports the record
    g_evalOut.failed = 0;
    *out = RecordInteger(form);
    return !g_evalOut.failed;
}

// The steps below take `next`, the index the interpreter's loop runs after
// this instruction (already stored in the task): a step that jumps sets both,
// so that the loop keeps the index in a register instead of reading back the
// task's index it has just stored, which would put a store-to-load round trip
// on every instruction's path. Handlers pass a scratch index.

// JumpTo that also sets `next`.
[[gnu::always_inline]] inline bool JumpNext(ScriptTask* t, int64_t target, int32_t* next) {
    if (!JumpTo(t, target)) return false;
    *next = static_cast<int32_t>(target);
    return true;
}

// LET of a text script variable's element 0 by = or += whose value form
// gives its text without the token machine (FormTextParts): the text goes
// straight into the variable, with LetWithRecords' result in `yield`. False,
// with nothing changed, otherwise (variable_commands.cpp).
bool LetTextParts(VariableRecord& r, const ScriptInstruction& in, int* yield);

// The array an element target of a LET names and its element `e`, when the
// target form can be read without the token machine: a declared integer
// array, its subscript a number or a declared integer variable, inside the
// first dimension (everything else the machine checks or reports). Null
// otherwise.
[[gnu::always_inline]] inline VariableRecord* IntegerTargetElement(const FormOperand& o, int64_t* e) {
    VariableRecord* r = FindVariable16(o.var);
    if (!r || r->type != kVarInteger || !FormsOn()) return nullptr;
    int64_t s = o.number;
    if (o.subscript == OperandKind::Variable) {
        const int64_t* p = IntegerElement0(o.subVar);
        if (!p) return nullptr;
        s = *p;
    }
    const int64_t dim = r->dimCount > 0 ? r->dims[0] : 1;
    if (dim <= 0 || static_cast<uint64_t>(s) > static_cast<uint64_t>(dim - 1) || s >= r->count) return nullptr;
    *e = s;
    return r;
}

// LET (39) as nvasm writes it to an integer script variable or element, or
// to a text script variable, is worked out here; every other LET goes
// through LetWithRecords, which does the same for these cases (and after
// which `next` is read from the task again, since an assignment to a system
// variable runs that variable's own code). The target is read before the
// value, as the machine reads them.
[[gnu::always_inline]] inline int LetStep(ScriptTask* t, const ScriptFile& file, const ScriptInstruction& in,
                                          int32_t* next) {
    if (in.plainLet) {
        const uint16_t v = in.forms[0].refVar;
        VariableRecord* r = FindVariable16(v);
        if (v >= kFirstUserVariable && r) {
            if (r->type == kVarInteger) return LetIntegerElement(*r, 0, in.args[3], RecordInteger(in.forms[1]));
            int yield = 0;
            if (r->type == kVarText && LetTextParts(*r, in, &yield)) return yield;
        }
    } else if (in.elementLet) {
        int64_t e = 0;
        if (VariableRecord* r = IntegerTargetElement(in.forms[0].a, &e))
            return LetIntegerElement(*r, e, in.args[3], RecordInteger(in.forms[1]));
    }
    const int yield = LetWithRecords(InstructionArgs{in.args, in.argCount, file.data, in.forms});
    *next = t->index;
    return yield;
}

// IF (30): records 0 the condition, 1 the next branch's index (0: none), 2
// the index of its IF_END.
// Evaluating the condition never moves the task (only commands jump).
[[gnu::always_inline]] inline int IfStep(ScriptTask* t, const ScriptInstruction& in, int32_t index,
                                         int32_t* next) {
    const uint8_t n = in.argCount;
    const uint8_t* rec = in.args;
    const int a = t->ifDepth + 1;
    if (a > kMaxBlockDepth) return ReportBlockDepth(kOpIf);
    t->ifs[a - 1] = IfLevel{static_cast<uint8_t>(t->loopDepth), static_cast<uint32_t>(index),
                            n > 2 ? RecordLength(rec + 2 * kArgRecordSize) : 0};
    t->ifDepth = static_cast<int8_t>(a);
    if (a >= kMaxBlockDepth) return ReportBlockDepth(kOpIf);
    int64_t cond = 0;
    if (!EvalArgInteger(in, 0, &cond)) return -1;
    if (cond != 0) return 0;
    const uint32_t branch = n > 1 ? RecordLength(rec + kArgRecordSize) : 0;
    return JumpNext(t, branch != 0 ? branch : t->ifs[a - 1].endTarget, next) ? 0 : -1;
}

// IF_END (34).
[[gnu::always_inline]] inline int IfEndStep(ScriptTask* t) {
    if (t->ifDepth <= 0) return ReportNoBlock(kOpIfEnd, kOpIf);
    t->ifs[t->ifDepth - 1].endTarget = 0;
    --t->ifDepth;
    return 0;
}

// LOOP_END (44): the next round, or the end of the loop.
[[gnu::always_inline]] inline int LoopEndStep(ScriptTask* t, int32_t* next) {
    if (t->loopDepth <= 0) return ScriptError(Msg::LoopEndWithoutLoop, Then::Stop);
    LoopLevel& level = t->loops[t->loopDepth - 1];
    if (level.count == -1 || level.counter < level.count) {
        ++level.counter;
        t->ifDepth = static_cast<int8_t>(std::min<int>(level.ifDepth, kMaxBlockDepth));
        return JumpNext(t, level.bodyStart, next) ? 0 : -1;
    }
    level.counter = 0;
    level.count = 0;
    level.bodyStart = 0;
    --t->loopDepth;
    return 0;
}

}  // namespace nv
