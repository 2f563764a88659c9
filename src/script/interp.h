// The interpreter: global state while a handler runs, the per-frame pass over
// the task tree, the pause-when-inactive rule and the script timers.
#pragma once

#include <array>
#include <cstdint>

#include "script/task.h"

namespace nv {

// Global interpreter state. `task`, `node` and `index` are valid while a
// handler runs: the task's own index has already moved past `index`.
struct InterpState {
    ScriptTask* task = nullptr;
    NamedNode* node = nullptr;
    int32_t index = 0;            // the instruction being executed
    uint64_t stepPass = 0;        // step-pass counter, once per frame (system variable 78)
    uint32_t restep = 0;          // re-step request: one more pass this frame
    uint64_t instructions = 0;    // per-instruction counter (debug mode only)
    uint8_t cornerBits = 0;       // mouse-corner bits 1, 2, 4, 8
    uint8_t debugMode = 0;        // project configuration's debug flag
    uint8_t keepRunning = 1;      // keep running while the window is inactive
    uint8_t paused = 0;           // scripts held because the window is inactive
    uint32_t pauseStart = 0;
    uint8_t screensaver = 1;      // screensaver permission (TIMER_CONTROL 0)
    uint8_t ended = 0;            // END ran (the stop flag is then no error)
};

inline InterpState g_interp;

// The four script timers (numbered 1..4, index 0..3).
struct ScriptTimers {
    std::array<uint8_t, 4> running{1, 1, 1, 1};
    std::array<uint32_t, 4> offset{};
    std::array<uint32_t, 4> stopTime{};
};

inline ScriptTimers g_timers;

// Value of timer k (1..4) in ms; 0 for another k.
uint32_t TimerValue(int k);

// Starts all timers at `now` (end of start-up): each reads 0.
void StartTimers(uint32_t now);

// Resets interpreter state, timers and pause state to their start values.
void ResetInterpreter();

// Steps every task under `group` (Part of a pass; called with the root).
int StepTasks(NamedNode* group);

// One interpreter pass as the frame driver runs it: clears the re-step
// request, counts the pass (the first pass of a frame only: the passes a
// re-step request adds share the frame's stamp), steps the tree from the
// root. Returns nonzero when the stop flag is set afterwards.
int RunInterpreterPass(bool firstOfFrame);

// The pause state update (window active / inactive transitions).
void UpdatePauseState();

// The pause-aware wrapper that fills handler array 0 of every script file.
int PauseAwareHandler();

// Dispatch mode: 1 = call handlers directly, 0 = through the wrapper.
inline int DispatchMode() { return (g_interp.keepRunning | (g_interp.paused ^ 1)) & 1; }

// The current file of the running task and its current line (0 without a task).
uint32_t CurrentLine();

// Per-instruction trace hook (nvrun --trace); null when off. Called before
// each instruction with the task node, its file and the instruction index.
using TraceHook = void (*)(const NamedNode* node, const ScriptTask* task, int32_t index);
inline TraceHook g_traceHook = nullptr;

// The per-frame message update of a task blocked by MESSAGE_END; clears the
// task's message-wait flag when its text has been shown. Null until the
// message display exists (the flag is then never set).
using MessageUpdate = void (*)(ScriptTask* task);
inline MessageUpdate g_messageUpdate = nullptr;

// Installs g_report.locate so that ScriptError names the current file and line.
void InstallReportLocator();

// Connects argument decoding to the running instruction and the command
// table, installs the report locator and the script clock, and registers the
// system variables the interpreter owns (1 clock and timers, 11, 48, 50..60,
// 78, 79, 92, 93, 94). After RegisterScriptSystemVariables.
void InstallInterpreterHooks();

}  // namespace nv
