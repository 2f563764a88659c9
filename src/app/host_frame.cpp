/*
 * Implements the host shell's per-frame steps and the desktop main loop, reaching the system layer
 * through g_sys and the layer tree through the window slots. RunHostLoop pumps messages around
 * each call of the frame routine. Within a frame, HostFrameInput, HostCompose,
 * HostShowOnFirstFrame, HostPresent and HostMenus run in that order. g_hostLoop holds the
 * once-only first-frame flag and the last screen-saver answer given.
 */
#include "app/host_frame.h"

#include "app/frame_driver.h"
#include "core/run_flags.h"
#include "graphics/layer/compose.h"
#include "graphics/layer/layer_tree.h"
#include "platform/input.h"
#include "platform/menu_host.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "present/present.h"
#include "script/interp.h"
#include "sys/sys_ops.h"

namespace nv {

bool HostDrainMessages() {
    // quitReceived stays set once a pump reports the quit; only RunHostLoop clears it.
    if (!g_sys.windows.pumpMessages()) g_run.quitReceived = 1;
    return g_run.quitReceived == 0;
}

void HostSampleInput() { SampleInput(); }

void HostFrameInput(uint32_t scriptClock) {
    StyleCountdownStep();
    UpdateKeyState(scriptClock);
    ApplyScreenSaverPermission();
}

void ApplyScreenSaverPermission() {
    // A desktop asks only the foreground window whether its screen saver may
    // start, so a game in the background never holds it off.
    const bool allowed =
        g_windowHost.screenSaverBuild || g_interp.screensaver != 0 || !g_sys.windows.mainWindowActive();
    const int8_t state = allowed ? 1 : 0;
    // The starting value -1 matches neither answer, so the first call always informs the system
    // layer.
    if (g_hostLoop.screenSaverAllowed == state) return;
    g_hostLoop.screenSaverAllowed = state;
    g_sys.windows.allowScreenSaver(allowed);
}

int HostCompose() {
    for (int s = 0; s < kSysWindows; ++s) {
        WindowSlot& slot = g_slots[s];
        // Slots without a window or a root picture are skipped. The first slot whose composition
        // fails ends the pass.
        if (!slot.hasWindow || !slot.root) continue;
        uint8_t composed = 0;
        if (ComposeWindow(slot.root, slot.displayEnabled != 0, composed) != 0) return 1;
    }
    return 0;
}

void HostShowOnFirstFrame() {
    if (g_hostLoop.firstFrameDone) return;
    g_hostLoop.firstFrameDone = 1;
    // The window is shown only when displayEnabled is exactly 1.
    if (g_slots[0].hasWindow && g_slots[0].displayEnabled == 1) g_sys.windows.showWindow(0, SysShow::Show);
}

int HostPresent() {
    for (int s = 0; s < kSysWindows; ++s)
        if (PresentSlot(s) != 0) return 1;
    // The dirty state is cleared only after every slot has presented; an early failure returns
    // before clearing it.
    if (g_layers.root) ResetDirtyState(g_layers.root);
    return 0;
}

void HostMenus() {
    MenuBarFrameUpdate();
    ServeMenus(g_frame.frames);
}

void ConnectWindowRoots() {
    if (g_layers.w0) {
        g_slots[0].root = g_layers.w0;
        if (LayerRecord* r = LayerOf(g_layers.w0)) r->windowRoot = 1;
    }
    g_layerDeleteHooks.forgetWindowRoot = [](NamedNode* node) {
        for (WindowSlot& s : g_slots)
            if (s.root == node) s.root = nullptr;
    };
    g_windowHost.repaint = [](int slot) {
        // Out-of-range slot numbers and slots without a root picture are ignored.
        if (slot >= 0 && slot < kSysWindows && g_slots[slot].root) MarkGroupDirty(g_slots[slot].root);
    };
}

void RunHostLoop(int (*frame)()) {
    g_run.quitReceived = 0;
    HostDrainMessages();
    while (!g_run.quitReceived) {
        if (g_run.quit) {
            g_sys.clock.sleepMs(1);
        } else {
            g_sys.windows.frameHint(g_frame.frames + 1);
            HostDrainMessages();
            if (g_run.quitReceived) break;
            HostSampleInput();
            // A frame asking to end does not leave the loop. It raises the close request, and the
            // loop ends only when the quit message comes back.
            if (frame() != 0) CloseRequest();
        }
        HostDrainMessages();
    }
}

}  // namespace nv
