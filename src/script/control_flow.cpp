// IF/ELSE, LOOP, JUMP, CALL/RETURN, LABEL_TEST and END.
//
// The compiler lowers blocks into opcodes whose records carry precomputed
// jump targets in their length fields, so nothing here scans for a block's
// end. Per task there are three stacks of at most 64 levels (IF, LOOP,
// calls); level a of a stack lives at index a - 1. Labels record the block
// depths at their position relative to their subroutine, and JUMP adds the
// depths the innermost CALL saved.
#include <algorithm>

#include "core/report.h"
#include "core/run_flags.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/expr_forms.h"
#include "script/flow_commands.h"
#include "script/handler_util.h"
#include "script/hot_handlers.h"
#include "script/labels.h"
#include "script/opcodes.h"
#include "script/project_tables.h"
#include "script/variables.h"

namespace nv {

bool EvalRecordInteger(const uint8_t* rec, int64_t* out) {
    std::span<const uint8_t> code;
    if (!rec) {
        ScriptError(Msg::MalformedArguments, Then::Stop,
                    {ScriptSourceName(g_interp.task->fileIndex), CurrentLine()});
        return false;
    }
    const ScriptFile& file = *g_interp.task->file;
    if (!ArgumentCode(file, rec, &code)) return false;
    g_evalOut.failed = 0;
    *out = FormInteger(*RecordForms(file, rec), rec[2]);
    return !g_evalOut.failed;
}

bool EvalRecordText(const uint8_t* rec, std::string& out) {
    static std::array<char, kTextBufferSize> buffer;
    std::span<const uint8_t> code;
    if (!rec) {
        ScriptError(Msg::MalformedArguments, Then::Stop,
                    {ScriptSourceName(g_interp.task->fileIndex), CurrentLine()});
        return false;
    }
    const ScriptFile& file = *g_interp.task->file;
    if (!ArgumentCode(file, rec, &code)) return false;
    g_evalOut.failed = 0;
    const size_t n = FormText(*RecordForms(file, rec), 3, buffer);
    out.assign(buffer.data(), n);
    return !g_evalOut.failed;
}

bool JumpToLabel(ScriptTask* task, int label) {
    if (label < 0 || static_cast<size_t>(label) >= g_labels.labels.size()) {
        ScriptError(Msg::BadLabelIndex, Then::Stop, {label, g_labels.labels.size()});
        return false;
    }
    const Label& l = g_labels.labels[label];
    if (!LoadScriptFile(l.file)) return false;
    ScriptFile* file = LoadedScriptFile(l.file);
    if (!CheckJumpTarget(*file, l.instruction)) return false;
    if (task->file != file) SwitchTaskFile(task, file);
    task->index = static_cast<int32_t>(l.instruction);
    return true;
}

int ReportBlockDepth(int op) {
    const std::string_view name = CommandName(op);
    return ScriptError(Msg::NestingTooDeep, Then::Stop, {name, name, kMaxBlockDepth});
}

int ReportNoBlock(int op, int opener) {
    const std::string_view name = CommandName(op);
    return ScriptError(Msg::BlockWithoutOpener, Then::Stop, {name, name, CommandName(opener)});
}

namespace {

// The level count N of IF_EXIT, IF_REPEAT, BREAK and CONTINUE (default 1).
// False when the command was given N <= 0 and does nothing.
bool LevelCount(int64_t* n) {
    *n = ArgGiven(0) ? ArgOf(0).value : 1;
    return *n > 0;
}

// Positions 1..10 of CALL's or RETURN's values from the decoded arguments:
// integers at parameters intBase + 0..9, reals at +10, texts at +20; an
// integer wins over a real, a real over a text at the same position. Every
// position up to the highest given one is stored or cleared, the rest cleared.
// The decoded slots are walked once (a CALL gives a value or two, of thirty
// parameters it could give).
void StoreCallValues(CallValues& out, int intBase) {
    // The slot of each position's value, 0 for none; kinds 0 integer, 1 real, 2 text.
    std::array<std::array<uint8_t, kCallValueCount>, 3> from{};
    int highest = 0;
    for (uint32_t i = 1; i <= g_args.count; ++i) {
        // A later record of the same parameter replaces an earlier one here,
        // as it does in the parameter map.
        const int d = g_args.slots[i].param - intBase;
        if (d < 0 || d >= 3 * kCallValueCount) continue;
        const int pos = d % kCallValueCount;
        from[d / kCallValueCount][pos] = static_cast<uint8_t>(i);
        highest = std::max(highest, pos + 1);
    }
    const int dirty = std::max<int>(out.stored, highest);
    for (int pos = 0; pos < dirty; ++pos) {
        out.Clear(pos);
        if (pos >= highest) continue;
        if (const uint8_t i = from[0][pos]) {
            out.ints[pos] = g_args.slots[i].value;
            out.given[pos] = 1;
        } else if (const uint8_t r = from[1][pos]) {
            // A real is evaluated again in real mode, whatever its type says.
            const ArgSlot& slot = g_args.slots[r];
            out.reals[pos] = slot.form ? FormRealMode(*slot.form) : EvaluateRealMode(slot.code);
            out.given[pos] = 1;
        } else if (const uint8_t t = from[2][pos]) {
            const ArgSlot& slot = g_args.slots[t];
            out.texts[pos].assign(slot.text ? std::string_view(slot.text.get(), slot.textLength) : std::string_view());
            out.given[pos] = 1;
        }
    }
    out.stored = static_cast<uint8_t>(highest);
}

// The values of a plain CALL (ScriptInstruction::plainCall) stored at the
// next call level as DecodeCallArgs and StoreCallValues store them, without
// the general decode: the label's text, a constant the loader already
// resolved, is not evaluated again, and the values go straight to their
// positions. 1 when the parameter table does not describe the records as
// the loader assumed (a text label, integer positions): nothing has been
// done then and the general decode runs. 0 when stored, -1 after a report.
int StorePlainCallValues(ScriptTask* t, const ScriptInstruction& in) {
    std::array<uint8_t, kCallValueCount + 1> ranges{};
    const uint8_t* rec = in.args;
    for (int a = 0; a < in.argCount; ++a, rec += kArgRecordSize) {
        uint8_t kind = 0, range = 0;
        if (!g_argSources.param || !g_argSources.param(kOpCall, rec[0], &kind, &range)) return 1;
        if (kind != (rec[0] == 0 ? 1 : 0)) return 1;
        ranges[rec[0]] = range;
    }
    std::array<int64_t, kCallValueCount> values{};
    std::array<uint8_t, kCallValueCount> given{};
    int highest = 0;
    rec = in.args;
    for (int a = 0; a < in.argCount; ++a, rec += kArgRecordSize) {
        const int k = rec[0];
        if (k == 0) continue;
        // In record order, stopping at the first report; a later record of a
        // position replaces an earlier one.
        const int64_t v = RecordInteger(in.forms[a]);
        if (g_evalOut.failed || CheckRange(kOpCall, k, ranges[k], v) != 0) return -1;
        values[k - 1] = v;
        given[k - 1] = 1;
        highest = std::max(highest, k);
    }
    if (t->callDepth >= kMaxBlockDepth - 1) return ReportBlockDepth(kOpCall);
    CallValues& out = CallValuesAt(t->callParams, t->callDepth + 1);
    const int dirty = std::max<int>(out.stored, highest);
    for (int pos = 0; pos < dirty; ++pos) {
        out.Clear(pos);
        if (given[pos]) {
            out.ints[pos] = values[pos];
            out.given[pos] = 1;
        }
    }
    out.stored = static_cast<uint8_t>(highest);
    return 0;
}

// What StoreCallValues stores for a RETURN without values.
void ClearCallValues(CallValues& out) {
    for (int pos = 0; pos < out.stored; ++pos) out.Clear(pos);
    out.stored = 0;
}

}  // namespace

int HandleIf() {
    int32_t next = 0;
    return IfStep(g_interp.task, g_interp.task->file->code[g_interp.index], g_interp.index, &next);
}

int HandleElse() {
    ScriptTask* t = g_interp.task;
    if (t->ifDepth <= 0) return ReportNoBlock(kOpElse, kOpIf);
    if (t->file->code[g_interp.index].argCount == 0) return 0;  // plain ELSE: run the branch
    int64_t cond = 0;
    if (!EvalRecordInteger(CurrentRecord(0), &cond)) return -1;
    if (cond != 0) return 0;
    const uint32_t next = RecordLength(CurrentRecord(1));
    return JumpTo(next != 0 ? next : t->ifs[t->ifDepth - 1].endTarget) ? 0 : -1;
}

int HandleElseJump() {
    ScriptTask* t = g_interp.task;
    if (t->ifDepth <= 0) return ReportNoBlock(kOpElse, kOpIf);
    return JumpTo(t->ifs[t->ifDepth - 1].endTarget) ? 0 : -1;
}

int HandleIfEnd() { return IfEndStep(g_interp.task); }

int HandleIfExit() {
    if (DecodeArgs(kOpIfExit)) return -1;
    int64_t n = 0;
    if (!LevelCount(&n)) return 0;
    ScriptTask* t = g_interp.task;
    const int64_t c = t->ifDepth - n + 1;
    if (c <= 0) return ReportNoBlock(kOpIfExit, kOpIf);
    t->ifDepth = static_cast<int8_t>(c);
    t->loopDepth = static_cast<int8_t>(std::min<int>(t->ifs[c - 1].loopDepth, kMaxBlockDepth));
    return JumpTo(t->ifs[c - 1].endTarget) ? 0 : -1;
}

int HandleIfRepeat() {
    if (DecodeArgs(kOpIfRepeat)) return -1;
    int64_t n = 0;
    if (!LevelCount(&n)) return 0;
    ScriptTask* t = g_interp.task;
    const int64_t c = t->ifDepth - n + 1;
    if (c <= 0) return ReportNoBlock(0, kOpIf);
    t->loopDepth = static_cast<int8_t>(std::min<int>(t->ifs[c - 1].loopDepth, kMaxBlockDepth));
    t->ifDepth = static_cast<int8_t>(c - 1);
    return JumpTo(t->ifs[c - 1].ifIndex) ? 0 : -1;
}

int HandleLoop() {
    if (DecodeArgs(kOpLoop)) return -1;
    ScriptTask* t = g_interp.task;
    const int b = t->loopDepth + 1;
    if (b > kMaxBlockDepth) return ReportBlockDepth(kOpLoop);
    LoopLevel& level = t->loops[b - 1];
    level.bodyStart = static_cast<uint32_t>(g_interp.index) + 1;
    level.ifDepth = static_cast<uint8_t>(t->ifDepth);
    level.endTarget = RecordLength(CurrentRecord(1));
    int64_t count = 0;
    if (!EvalRecordInteger(CurrentRecord(0), &count)) return -1;
    level.count = count;
    level.counter = 1;
    t->loopDepth = static_cast<int8_t>(b);
    if (b >= kMaxBlockDepth) return ReportBlockDepth(kOpLoop);
    if (count == 0) {
        level.counter = 0;
        return JumpTo(level.endTarget) ? 0 : -1;
    }
    return 0;
}

int HandleLoopEnd() {
    int32_t next = 0;
    return LoopEndStep(g_interp.task, &next);
}

int HandleBreak() {
    if (DecodeArgs(kOpBreak)) return -1;
    int64_t n = 0;
    if (!LevelCount(&n)) return 0;
    ScriptTask* t = g_interp.task;
    const int64_t c = t->loopDepth - n + 1;
    if (c <= 0) return ReportNoBlock(kOpBreak, kOpLoop);
    LoopLevel& level = t->loops[c - 1];
    t->loopDepth = static_cast<int8_t>(c);
    t->ifDepth = static_cast<int8_t>(std::min<int>(level.ifDepth, kMaxBlockDepth));
    level.counter = 0;
    level.count = 0;
    return JumpTo(level.endTarget) ? 0 : -1;
}

int HandleContinue() {
    if (DecodeArgs(kOpContinue)) return -1;
    int64_t n = 0;
    if (!LevelCount(&n)) return 0;
    ScriptTask* t = g_interp.task;
    const int64_t c = t->loopDepth - n + 1;
    if (c <= 0) return ReportNoBlock(kOpContinue, kOpLoop);
    const LoopLevel& level = t->loops[c - 1];
    t->loopDepth = static_cast<int8_t>(c);
    t->ifDepth = static_cast<int8_t>(std::min<int>(level.ifDepth, kMaxBlockDepth));
    return JumpTo(level.endTarget) ? 0 : -1;
}

int HandleJump() {
    ScriptTask* t = g_interp.task;
    const uint8_t* rec = CurrentRecord(0);
    int label = -1;
    const uint32_t length = RecordLength(rec);
    if (rec && length >= kResolvedLabelFlag) {
        label = static_cast<int>(length & (kResolvedLabelFlag - 1));
    } else {
        std::string name;
        if (!EvalRecordText(rec, name)) return -1;
        label = FindLabel(name);
        if (label < 0) return ScriptError(Msg::LabelNotFound, Then::Stop, {name});
    }
    if (label < 0 || static_cast<size_t>(label) >= g_labels.labels.size())
        return ScriptError(Msg::BadLabelIndex, Then::Stop, {label, g_labels.labels.size()});
    const Label& l = g_labels.labels[label];
    int a = l.ifDepth, b = l.loopDepth;
    if (t->callDepth > 0) {
        a += t->calls[t->callDepth - 1].ifDepth;
        b += t->calls[t->callDepth - 1].loopDepth;
    }
    t->ifDepth = static_cast<int8_t>(std::min(a, kMaxBlockDepth));
    t->loopDepth = static_cast<int8_t>(std::min(b, kMaxBlockDepth));
    if (a >= kMaxBlockDepth) return ReportBlockDepth(kOpIf);
    if (b >= kMaxBlockDepth) return ReportBlockDepth(kOpLoop);
    return JumpToLabel(t, label) ? 0 : -1;
}

int HandleCall() {
    ScriptTask* t = g_interp.task;
    const ScriptInstruction& in = t->file->code[g_interp.index];
    const int plain = in.plainCall && FormsOn() ? StorePlainCallValues(t, in) : 1;
    if (plain < 0) return -1;
    if (plain > 0) {
        if (DecodeCallArgs(kOpCall)) return -1;
        if (t->callDepth >= kMaxBlockDepth - 1) return ReportBlockDepth(kOpCall);
        StoreCallValues(CallValuesAt(t->callParams, t->callDepth + 1), 1);
    }

    // The loader cached a constant label's index in bytes 2-3 of the label
    // record (0: not cached).
    int label = 0;
    const uint8_t* rec = in.args;
    for (int a = 0; a < in.argCount; ++a, rec += kArgRecordSize) {
        if (rec[0] == 0) {
            label = rec[2] | (rec[3] << 8);
            break;
        }
    }
    if (label == 0) {
        const std::string_view name = ArgText(0);
        label = FindLabel(name);
        if (label < 0) return ScriptError(Msg::LabelNotFound, Then::Stop, {name});
    }
    CallLevel& level = t->calls[t->callDepth];
    level.returnIndex = static_cast<uint32_t>(g_interp.index) + 1;
    level.returnFile = t->fileIndex;
    level.callLine = CurrentLine();
    level.ifDepth = static_cast<uint8_t>(t->ifDepth);
    level.loopDepth = static_cast<uint8_t>(t->loopDepth);
    ++t->callDepth;
    return JumpToLabel(t, label) ? 0 : -1;
}

int HandleReturn() {
    ScriptTask* t = g_interp.task;
    // A RETURN without values has nothing to decode.
    const bool plain = t->file->code[g_interp.index].argCount == 0 && FormsOn();
    if (!plain && DecodeCallArgs(kOpReturn)) return -1;
    if (t->callDepth <= 0) {
        if (t->system) ReportNoBlock(kOpReturn, kOpCall);
        else RemoveTask(g_interp.node);  // a task returning from its top level ends
        return -1;
    }
    if (plain) ClearCallValues(CallValuesAt(t->returnValues, t->callDepth - 1));
    else StoreCallValues(CallValuesAt(t->returnValues, t->callDepth - 1), 0);
    const CallLevel level = t->calls[t->callDepth - 1];
    --t->callDepth;
    if (level.returnFile != t->fileIndex) {
        if (!LoadScriptFile(level.returnFile)) return -1;
        ScriptFile* file = LoadedScriptFile(level.returnFile);
        if (!CheckJumpTarget(*file, level.returnIndex)) return -1;
        SwitchTaskFile(t, file);
    } else if (!CheckJumpTarget(*t->file, level.returnIndex)) {
        return -1;
    }
    t->index = static_cast<int32_t>(level.returnIndex);
    return 0;
}

int HandleLabelTest() {
    if (DecodeArgs(kOpLabelTest)) return -1;
    const std::string name(ArgText(0));
    if (!ArgGiven(2) || !ArgGiven(1)) return 0;
    const ArgSlot& target = ArgOf(1);
    if (!ValidElement(target.varNumber, target.element)) return 0;
    const int found = FindLabel(name) >= 0 ? 1 : 0;
    return SetInteger(target.varNumber, target.element, found) ? -1 : 0;
}

int HandleEnd() {
    if (DecodeArgs(kOpEnd)) return -1;
    if (ArgGiven(0)) g_run.restart = static_cast<uint8_t>(ArgOf(0).value);
    g_run.stop = 1;
    g_interp.ended = 1;
    return 0;
}

}  // namespace nv
