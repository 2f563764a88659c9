// WAIT and TIMER_CONTROL.
#include "script/arguments.h"
#include "script/flow_commands.h"
#include "script/interp.h"
#include "script/opcodes.h"
#include "sys/sys_ops.h"

namespace nv {

// A nonzero parameter 0 sets a wait counted in frames and returns -1. Otherwise a nonzero
// parameter 1 sets a millisecond deadline and returns -1. Parameter 0 wins when both are given,
// and 0 is returned when neither applies.
int HandleWait() {
    if (DecodeArgs(kOpWait)) return -1;
    ScriptTask* task = g_interp.task;
    if (ArgGiven(0) && ArgOf(0).value != 0) {
        task->waitFrames = static_cast<int32_t>(ArgOf(0).value);
        return -1;
    }
    if (ArgGiven(1) && ArgOf(1).value != 0) {
        // The deadline is unsigned 32-bit and wraps: now 1000 and argument 500 give 1500.
        task->waitUntil = g_sys.clock.nowMs() + static_cast<uint32_t>(ArgOf(1).value);
        return -1;
    }
    return 0;
}

int HandleTimerControl() {
    if (DecodeArgs(kOpTimerControl)) return -1;
    if (ArgGiven(0)) g_interp.screensaver = static_cast<uint8_t>(ArgOf(0).value);
    // Only while the window is active: a script cannot start holding itself
    // in a pause that has already begun.
    if (ArgGiven(1) && g_sys.windows.mainWindowActive()) g_interp.keepRunning = ArgOf(1).value != 0;
    const uint32_t now = g_sys.clock.nowMs();
    // Parameters 2 to 5 drive timers 0 to 3; only 0 (stop) and 1 (run) on a timer in the other
    // state change anything.
    for (int t = 0; t < 4; ++t) {
        if (!ArgGiven(2 + t)) continue;
        const int64_t run = ArgOf(2 + t).value;
        if (g_timers.running[t] && run == 0) {
            g_timers.running[t] = 0;
            g_timers.stopTime[t] = now;
        } else if (!g_timers.running[t] && run == 1) {
            // The stopped span is added to the offset: stopped at 5000 and resumed at 8000 adds
            // 3000.
            g_timers.offset[t] += now - g_timers.stopTime[t];
            g_timers.stopTime[t] = 0;
            g_timers.running[t] = 1;
        }
    }
    return 0;
}

}  // namespace nv
