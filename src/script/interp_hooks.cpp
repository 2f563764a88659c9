// Connects the interpreter to argument decoding, error reports and the
// system variables it owns.
#include <algorithm>

#include "script/arguments.h"
#include "script/command_table.h"
#include "script/hot_handlers.h"
#include "script/interp.h"
#include "script/project_tables.h"
#include "script/script_file.h"
#include "script/sysvars.h"
#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {

// Returns an empty set when there is no running task, its task has no file, or the index falls
// outside the file's instructions; otherwise the instruction's own arguments together with the
// file's shared data. StepGroup compares the installed source with this function to decide whether
// LET may run inline.
InstructionArgs RunningInstructionArgs() {
    const ScriptTask* task = g_interp.task;
    if (!task || !task->file || g_interp.index < 0 ||
        static_cast<uint32_t>(g_interp.index) >= task->file->count)
        return {};
    const ScriptFile& f = *task->file;
    const ScriptInstruction& in = f.code[g_interp.index];
    return {in.args, in.argCount, f.data, in.forms};
}

namespace {

// False when command `op` has no parameter `k`; `kind` and `range` are then left untouched.
bool ParamInfo(int op, int k, uint8_t* kind, uint8_t* range) {
    const CommandParam* p = FindCommandParam(op, k);
    if (!p) return false;
    *kind = p->kind;
    *range = p->range;
    return true;
}

std::string_view ParamName(int op, int k) {
    const CommandParam* p = FindCommandParam(op, k);
    return p ? p->name : std::string_view{};
}

uint32_t ClockNow() { return g_sys.clock.nowMs(); }

// The call level the value variables read: the current task's call depth.
const ScriptTask* Current() { return g_interp.task; }
// Clamps the depth so a too-deep task reads the last level; callers reach it only after Position
// has checked that a task is running.
int Level() { return std::clamp<int>(Current()->callDepth, 0, kMaxBlockDepth - 1); }
// Elements are 1-based: e = 1 reads slot 0, and e = 0 or any e above kCallValueCount reads
// nothing.
bool Position(int64_t e) { return Current() && e >= 1 && e <= kCallValueCount; }

int64_t ClockAndTimers(int64_t e) {
    // Element 0 is the raw clock, 1..4 the script timers; e = 2 returns TimerValue(2), and e = 7
    // returns 0.
    if (e == 0) return g_sys.clock.nowMs();
    return (e >= 1 && e <= 4) ? TimerValue(static_cast<int>(e)) : 0;
}

int64_t InnermostLoopCounter(int64_t) {
    const ScriptTask* t = Current();
    if (!t || t->loopDepth <= 0) return 0;
    // A depth above the array is clamped: with loopDepth 3 the counter of loops[2] is read.
    return t->loops[std::min<int>(t->loopDepth, kMaxBlockDepth) - 1].counter;
}

// Level values that were never stored read as zero / empty / not given.
const CallValues* CallAt(int64_t e) {
    if (!Position(e)) return nullptr;
    const auto& t = Current()->callParams;
    // The table may be shorter than the current level; a level never stored yields null, so the
    // readers below return zero.
    return static_cast<size_t>(Level()) < t.size() ? &t[Level()] : nullptr;
}
const CallValues* ReturnAt(int64_t e) {
    if (!Position(e)) return nullptr;
    const auto& t = Current()->returnValues;
    return static_cast<size_t>(Level()) < t.size() ? &t[Level()] : nullptr;
}

int64_t CallInt(int64_t e) { const CallValues* v = CallAt(e); return v ? v->ints[e - 1] : 0; }
double CallReal(int64_t e) { const CallValues* v = CallAt(e); return v ? v->reals[e - 1] : 0.0; }
// With no stored value `out` keeps whatever the caller passed in.
void CallText(int64_t e, std::string& out) {
    if (const CallValues* v = CallAt(e)) out = v->texts[e - 1];
}
int64_t CallGiven(int64_t e) { const CallValues* v = CallAt(e); return v ? v->given[e - 1] : 0; }
int64_t ReturnInt(int64_t e) { const CallValues* v = ReturnAt(e); return v ? v->ints[e - 1] : 0; }
double ReturnReal(int64_t e) { const CallValues* v = ReturnAt(e); return v ? v->reals[e - 1] : 0.0; }
void ReturnText(int64_t e, std::string& out) {
    if (const CallValues* v = ReturnAt(e)) out = v->texts[e - 1];
}
int64_t ReturnGiven(int64_t e) { const CallValues* v = ReturnAt(e); return v ? v->given[e - 1] : 0; }
// Start values belong to the task itself, not to a call level, so only the element range is
// checked.
int64_t StartInt(int64_t e) { return Position(e) ? Current()->startInts[e - 1] : 0; }
double StartReal(int64_t e) { return Position(e) ? Current()->startReals[e - 1] : 0.0; }
void StartText(int64_t e, std::string& out) {
    if (Position(e)) out = Current()->startTexts[e - 1];
}

int64_t DebugMode(int64_t) { return g_interp.debugMode; }
int64_t StepPass(int64_t) { return static_cast<int64_t>(g_interp.stepPass); }
int64_t Timer1(int64_t) { return TimerValue(1); }
int64_t ProjectCount(int64_t) { return g_project.header.projectCount; }
void TaskName(int64_t, std::string& out) {
    // Outside a handler the node is null and `out` is left as passed.
    if (g_interp.node) out = g_interp.node->name;
}
int64_t RootTaskCount(int64_t) { return g_tasks.root ? g_tasks.root->childCount : 0; }

}  // namespace

void InstallInterpreterHooks() {
    // This exact function pointer must be the current source for RunTask to take the inline LET
    // path.
    g_argSources.current = RunningInstructionArgs;
    g_argSources.param = ParamInfo;
    g_argSources.commandName = CommandName;
    g_argSources.paramName = ParamName;
    g_scriptClock.nowMs = ClockNow;
    InstallReportLocator();

    // Element 1 is registered whole; 79 below repeats timer 1 on its own.
    RegisterSystemInteger(1, ClockAndTimers);
    RegisterSystemInteger(11, DebugMode);
    RegisterSystemInteger(48, InnermostLoopCounter);
    RegisterSystemInteger(50, CallInt);
    RegisterSystemReal(51, CallReal);
    RegisterSystemText(52, CallText);
    RegisterSystemInteger(53, CallGiven);
    RegisterSystemInteger(54, ReturnInt);
    RegisterSystemReal(55, ReturnReal);
    RegisterSystemText(56, ReturnText);
    RegisterSystemInteger(57, ReturnGiven);
    RegisterSystemInteger(58, StartInt);
    RegisterSystemReal(59, StartReal);
    RegisterSystemText(60, StartText);
    RegisterSystemInteger(78, StepPass);
    RegisterSystemInteger(79, Timer1);
    RegisterSystemInteger(92, ProjectCount);
    RegisterSystemText(93, TaskName);
    RegisterSystemInteger(94, RootTaskCount);
}

}  // namespace nv
