/*
 * Saves the main window's client pixels before an overlay opens and draws them back afterwards,
 * and runs the nested loop that redraws on change and pumps events until done.
 */
#include "platform/modal_overlay.h"

#include "core/run_flags.h"
#include "sys/sys_ops.h"

namespace nv {

void CoveredClient::Save() {
    // Zeroing the size on failure makes Restore draw nothing.
    if (!g_sys.windows.readWindowPixels(0, pixels, &w, &h)) w = h = 0;
}

void CoveredClient::Restore() const {
    if (w > 0 && h > 0) g_sys.windows.blit(0, pixels.data(), w, h, w * 4, SysRect{0, 0, w, h});
}

void RunModalLoop(const bool& done, bool& changed, void (*redraw)()) {
    while (!done) {
        if (changed) {
            changed = false;
            redraw();
        }
        if (!g_sys.windows.pumpMessages()) {
            g_run.quitReceived = 1;
            break;
        }
        if (!done) g_sys.realClock.sleepMs(10);
    }
}

}  // namespace nv
