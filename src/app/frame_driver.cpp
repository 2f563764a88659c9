#include "app/frame_driver.h"

#include "app/host_frame.h"
#include "platform/windows.h"

#include "core/run_flags.h"
#include "media/movie_state.h"
#include "script/interp.h"
#include "sys/sys_ops.h"

namespace nv {

void ResetFrameState(uint32_t now) {
    g_frame = FrameState{};
    g_run.quit = 0;
    g_frame.lastFrameTime = now;
    g_frame.scriptClock = now;
}

uint8_t PaceFrame() {
    const uint32_t step = static_cast<uint32_t>(65536000 / g_frame.fps);
    g_frame.accumulator = (g_frame.accumulator & 0xFFFF) + step;
    const uint32_t length = g_frame.accumulator >> 16;
    const uint32_t now = g_sys.clock.nowMs();
    const uint32_t elapsed = now - g_frame.lastFrameTime;
    if (elapsed < length) {
        g_frame.scriptClock = now;
        g_sys.clock.sleepMs(length - elapsed);
        g_frame.lastFrameTime += length;
        g_frame.scriptClock = g_sys.clock.nowMs();
        return 0;
    }
    uint32_t late = elapsed - length;
    // A stall (a dragged window, a long load) is forgiven, not made up.
    if (late >= 250) late = 0;
    const uint8_t skip = (late >= 3 * length && (g_frame.skipAllowed & 1)) ? 1 : 0;
    g_frame.scriptClock = g_frame.lastFrameTime = now + late;
    return skip;
}

int RunFrame() {
    ++g_frame.frames;
    if (g_windowHost.framesSuspended) return 0;  // the close question is open
    if (g_run.quit || g_run.stop) return 1;
    HostFrameInput(g_frame.scriptClock);
    UpdatePauseState();
    // Interpreter passes until no command asks for another.
    bool first = true;
    do {
        if (RunInterpreterPass(first)) g_run.quit = 1;
        if (g_run.quit) return 1;
        first = false;
    } while (g_interp.restep);
    // A frame that came too late has the next one skip drawing (the scripts
    // still step): composition and presentation follow the previous pacing.
    // While a movie holds the screen neither runs; the movie draws instead.
    const bool skipDrawing = g_frame.skipResult != 0 || MovieHoldsScreen();
    if (!skipDrawing && HostCompose()) return 1;
    HostShowOnFirstFrame();
    g_frame.skipNext = g_frame.skipResult;
    g_frame.skipResult = PaceFrame();
    if (g_frameBoundaryHook) g_frameBoundaryHook();
    if (!skipDrawing && HostPresent()) return 1;
    MovieFrameUpdate();
    HostMenus();
    return g_run.quit;
}

}  // namespace nv
