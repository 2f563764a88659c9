/*
 * Puts every window slot and the shared screen state back to their start values; only slot 0 may
 * maximise.
 */
#include "platform/window_slots.h"

namespace nv {

void ResetWindowSlots() {
    for (int i = 0; i < kSysWindows; ++i) {
        g_slots[i] = WindowSlot{};
        g_slots[i].number = i;
    }
    g_slots[0].maximizeAllowed = 1;
    g_screen = ScreenState{};
}

}  // namespace nv
