#include "sys/headless/headless_sys.h"

#include <chrono>
#include <thread>

namespace nv {

HeadlessState g_headless;

namespace {

uint32_t RealNow() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t HeadlessNow() { return g_headless.fixedClock ? g_headless.virtualNow : RealNow(); }

void HeadlessSleep(uint32_t ms) {
    if (g_headless.fixedClock) {
        g_headless.virtualNow += ms;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool HeadlessActive() { return g_headless.active; }
bool HeadlessPump() { return !g_headless.quit; }

bool HeadlessCursor(int* x, int* y) {
    *x = g_headless.cursorX;
    *y = g_headless.cursorY;
    return true;
}

void HeadlessDesktop(int* w, int* h) {
    *w = g_headless.desktopW;
    *h = g_headless.desktopH;
}

bool HeadlessAsk(std::string_view, std::string_view) {
    ++g_headless.questions;
    return g_headless.answerYes;
}

}  // namespace

SysOps HeadlessSysOps() {
    SysOps ops;
    ops.nowMs = HeadlessNow;
    ops.sleepMs = HeadlessSleep;
    ops.mainWindowActive = HeadlessActive;
    ops.pumpMessages = HeadlessPump;
    ops.cursorPos = HeadlessCursor;
    ops.desktopSize = HeadlessDesktop;
    ops.askYesNo = HeadlessAsk;
    return ops;
}

// Constant-initialised so that no static initialiser ever sees an empty table.
SysOps g_sys{HeadlessNow, HeadlessSleep, HeadlessActive, HeadlessPump,
             HeadlessCursor, HeadlessDesktop, HeadlessAsk};

void UseHeadlessSys(bool fixedClock, uint32_t start) {
    g_headless = HeadlessState{};
    g_headless.fixedClock = fixedClock;
    g_headless.virtualNow = start;
    g_sys = HeadlessSysOps();
}

}  // namespace nv
