// The system layer: the few operating-system services the engine core calls,
// as one record of routines. The host shell fills it with its desktop backend
// at start-up; until then (and in tests and the headless runner) it holds the
// headless backend of sys/headless/, whose window is always active.
//
// Texts handed to these routines are Shift-JIS; backends convert at the edge.
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

struct SysOps {
    // The millisecond clock every wait, timer and frame boundary uses.
    uint32_t (*nowMs)() = nullptr;
    // Sleeps (or, with a virtual clock, advances the clock by) ms milliseconds.
    void (*sleepMs)(uint32_t ms) = nullptr;
    // Whether the main window is the active window (the pause-when-inactive rule).
    bool (*mainWindowActive)() = nullptr;
    // Handles every pending window message; false when the quit message arrived.
    bool (*pumpMessages)() = nullptr;
    // Mouse cursor position in screen coordinates; false when unknown.
    bool (*cursorPos)(int* x, int* y) = nullptr;
    // Desktop size in pixels.
    void (*desktopSize)(int* w, int* h) = nullptr;
    // Yes/No question box (information icon); true for Yes.
    bool (*askYesNo)(std::string_view text, std::string_view title) = nullptr;
};

// The process-wide table. Always complete: starts as the headless backend.
extern SysOps g_sys;

}  // namespace nv
