// Headless system backend: no window (always active), no cursor movement
// unless a test sets one, and a millisecond clock that is either the real
// monotonic clock or a virtual one that only moves when someone sleeps
// (the fixed clock of `nvrun --fixed-clock` and of tests).
#pragma once

#include <cstdint>

#include "sys/sys_ops.h"

namespace nv {

struct HeadlessState {
    bool fixedClock = false;   // true: nowMs() only advances through sleepMs()
    uint32_t virtualNow = 0;   // the fixed clock's current value
    bool active = true;        // main window active (tests may clear it)
    bool quit = false;         // pumpMessages() reports the quit message once set
    int cursorX = 100, cursorY = 100;
    int desktopW = 1920, desktopH = 1080;
    bool answerYes = false;    // answer of askYesNo
    int questions = 0;         // askYesNo calls so far
};

extern HeadlessState g_headless;

// The headless operations.
SysOps HeadlessSysOps();

// Installs the headless backend into g_sys and resets its state; with
// fixedClock the clock starts at `start` and only sleeps advance it.
void UseHeadlessSys(bool fixedClock, uint32_t start = 0);

}  // namespace nv
