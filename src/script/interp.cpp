#include "script/interp.h"

#include <vector>

#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "script/flow_commands.h"
#include "script/hot_handlers.h"
#include "script/project_tables.h"
#include "script/script_file.h"
#include "script/variable_commands.h"
#include "sys/sys_ops.h"

namespace nv {

uint32_t TimerValue(int k) {
    if (k < 1 || k > 4) return 0;
    const int t = k - 1;
    const uint32_t end = g_timers.running[t] ? g_sys.clock.nowMs() : g_timers.stopTime[t];
    return end - g_timers.offset[t];
}

void StartTimers(uint32_t now) {
    for (int t = 0; t < 4; ++t) {
        g_timers.running[t] = 1;
        g_timers.offset[t] = now;
        g_timers.stopTime[t] = 0;
    }
}

void ResetInterpreter() {
    g_interp = InterpState{};
    g_timers = ScriptTimers{};
}

void UpdatePauseState() {
    if (g_interp.keepRunning) {
        g_interp.paused = 0;
        return;
    }
    const bool active = g_sys.windows.mainWindowActive();
    if (!active && !g_interp.paused) {
        g_interp.paused = 1;
        g_interp.pauseStart = g_sys.clock.nowMs();
    } else if (active && g_interp.paused) {
        // The held time does not count on the running timers.
        const uint32_t held = g_sys.clock.nowMs() - g_interp.pauseStart;
        for (int t = 0; t < 4; ++t)
            if (g_timers.running[t]) g_timers.offset[t] += held;
        g_interp.paused = 0;
        g_interp.pauseStart = 0;
    }
}

int PauseAwareHandler() {
    while (g_interp.paused) {
        UpdatePauseState();
        if (!g_sys.windows.pumpMessages()) g_run.quitReceived = 1;
        // The program is closing: end the wait at once.
        if (g_run.quitReceived || g_run.stop) return 1;
        if (!g_interp.paused) break;
        g_sys.clock.sleepMs(10);
    }
    return g_interp.task->handlers[DispatchMode()][g_interp.index]();
}

namespace {

// Four visits of the screen corners, one after another, while scripts run:
// the author's escape from a script stuck in an endless loop (debug mode).
void CornerCheck() {
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_sys.input.cursorPos(&x, &y)) return;
    g_sys.windows.desktopSize(&w, &h);
    if (x <= 8 && y <= 8) g_interp.cornerBits |= 1;
    else if (x <= 8 && y >= h - 9) g_interp.cornerBits |= 2;
    else if (x >= w - 9 && y <= 8) g_interp.cornerBits |= 4;
    else if (x >= w - 9 && y >= h - 9) g_interp.cornerBits |= 8;
    if (g_interp.cornerBits != 15) return;
    g_interp.cornerBits = 0;
    static const std::string text =
        Utf8ToSjis("マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？")
            .value_or("");
    static const std::string title = Utf8ToSjis("[デバッグ機能]").value_or("");
    if (g_sys.dialogs.askYesNo(text, title)) g_run.stop = 1;
}

// Runs the task's instructions until a handler yields or the run stops. Each
// instruction is one call of its handler in the current dispatch mode, except
// that the commonest handlers run inline as the same steps (hot_handlers.h).
// `inlineLet`: the interpreter's own argument source is installed (see
// LetStep). Only a called handler can change the dispatch mode or the task's
// file, so both are read again after each call. kDebug (the project's debug
// mode, fixed for the run) counts instructions for the corner check; kTrace
// calls the trace hook before each one.
template <bool kTrace, bool kDebug>
void RunTask(NamedNode* node, ScriptTask* task, bool inlineLet) {
    const CommandHandler* handlers = task->handlers[DispatchMode()];
    const ScriptFile* file = task->file;
    const CommandHandler let = inlineLet ? HandleLet : nullptr;
    // The next instruction, kept here as well as in the task (see the steps'
    // `next` in hot_handlers.h); read from the task again after anything that
    // may move it.
    int32_t next = task->index;
    int yield = 0;
    do {
        const int32_t index = next;
        next = index + 1;
        task->index = next;
        g_interp.index = index;
        if constexpr (kTrace) {
            g_traceHook(node, task, index);
            next = task->index;
        }
        const CommandHandler h = handlers[index];
        if (h == let) {
            yield = LetStep(task, *file, file->code[index], &next);
        } else if (h == HandleIf) {
            yield = IfStep(task, file->code[index], index, &next);
        } else if (h == HandleIfEnd) {
            yield = IfEndStep(task);
        } else if (h == HandleLoopEnd) {
            yield = LoopEndStep(task, &next);
        } else {
            yield = h();
            handlers = task->handlers[DispatchMode()];
            file = task->file;
            next = task->index;
        }
        if constexpr (kDebug)
            if ((++g_interp.instructions & 1023) == 0) CornerCheck();
    } while (!static_cast<uint8_t>(yield) && !g_run.stop);
}

// The children of the groups being stepped, one run per nesting level, back
// to back. Kept for the run so that stepping allocates nothing per frame.
std::vector<NamedNode*> g_stepOrder;

template <bool kTrace>
int StepGroup(NamedNode* group) {
    // The pass visits the children the group has when it starts, the last
    // (highest priority) first. A task created during the pass waits for the
    // next pass (TASK's re-step request asks for one in the same frame); a
    // task removed during the pass is skipped.
    const size_t base = g_stepOrder.size();
    const bool inlineLet = g_argSources.current == &RunningInstructionArgs;
    for (NamedNode* c = group->firstChild; c; c = c->next) g_stepOrder.push_back(c);
    for (size_t n = g_stepOrder.size(); n > base; --n) {
        NamedNode* node = g_stepOrder[n - 1];
        ScriptTask* task = TaskOf(node);
        if (!task || task->removed || !task->enable[0] || !task->enable[1]) continue;
        if (node->IsGroup()) {
            StepGroup<kTrace>(node);
            continue;
        }
        g_interp.task = task;
        g_interp.node = node;
        // A task runs at most once per pass.
        if (task->lastStep == g_interp.stepPass) continue;
        task->lastStep = g_interp.stepPass;
        if (task->messageWait) {
            if (g_messageUpdate) g_messageUpdate(task);
            if (task->messageWait) continue;
        }
        if (task->waitFrames > 0) --task->waitFrames;
        if (task->waitUntil != 0 && g_sys.clock.nowMs() >= task->waitUntil) task->waitUntil = 0;
        if (static_cast<uint32_t>(task->waitFrames) + task->waitUntil != 0) continue;
        // A task without a script file (a record never given a label) has
        // nothing to run.
        if (!task->file) continue;

        if (g_interp.debugMode) RunTask<kTrace, true>(node, task, inlineLet);
        else RunTask<kTrace, false>(node, task, inlineLet);
    }
    g_stepOrder.resize(base);
    return 0;
}

}  // namespace

int StepTasks(NamedNode* group) {
    if (!group) return 0;
    return g_traceHook ? StepGroup<true>(group) : StepGroup<false>(group);
}

int RunInterpreterPass(bool firstOfFrame) {
    PurgeRemovedTasks();
    g_interp.restep = 0;
    // A re-step pass keeps the frame's stamp, so that every task that already
    // ran in this frame is skipped and only tasks created or woken since run.
    if (firstOfFrame) ++g_interp.stepPass;
    StepTasks(g_tasks.root);
    g_interp.task = nullptr;
    g_interp.node = nullptr;
    return g_run.stop ? 1 : 0;
}

uint32_t CurrentLine() {
    const ScriptTask* task = g_interp.task;
    if (!task || !task->file) return 0;
    return InstructionLine(*task->file, g_interp.index);
}

namespace {

bool LocateCurrentInstruction(std::string* file, int* line) {
    const ScriptTask* task = g_interp.task;
    if (!task || !task->file) return false;
    *file = ScriptSourceName(task->fileIndex);
    *line = static_cast<int>(CurrentLine());
    return true;
}

}  // namespace

void InstallReportLocator() { g_report.locate = LocateCurrentInstruction; }

}  // namespace nv
