/*
 * Puts each window slot's root layer on screen through the system blit. A hidden slot has its
 * window cleared once and an unchanged root is skipped. Slot 0 first tries the GPU present hook,
 * and otherwise either blits the layer directly or scales it into the shared scaling buffer; other
 * slots copy 1:1 at the layer's position. Every path returns the quit/stop flag, and the blit
 * offsets written to g_screen are left for input mapping to read.
 */
#include "present/present.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/layer_record.h"
#include "platform/window_slots.h"
#include "present/scalers.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

int Quit() { return (g_run.quit || g_run.stop) ? 1 : 0; }

// The buffer must hold one row more than the picture plus 4 bytes: for 640 x 480 that is 640 * 4 *
// 481 + 4 = 1,231,364 bytes. Without a buffer, or with a smaller one, nothing is scaled.
bool BufferFits(int w, int h) {
    return g_scaling.pixels &&
           g_scaling.bytes >= static_cast<size_t>(w) * 4 * (static_cast<size_t>(h) + 1) + 4;
}

// Scales the whole picture into the scaling buffer at the display size.
bool ScaleToBuffer(const LayerRecord& r, int dw, int dh, bool bilinear) {
    if (!BufferFits(dw, dh)) return false;
    if (bilinear) {
        // The bilinear scalers take coordinates in hundredths of a pixel: the last source column
        // and row times 100, and below that the display size times 100. The divisor thus becomes
        // 100 * (dw - 1), so the last destination pixel lands exactly on the last source pixel.
        const int x1 = 100 * (r.width - 1), y1 = 100 * (r.height - 1);
        if (g_present.sseAllowed)
            BilinearScaleThreaded(g_scaling.pixels, r.pixels, 0, 0, x1, y1, r.width, r.height, 100 * dw, 100 * dh);
        else
            BilinearScaleSingle(g_scaling.pixels, r.pixels, 0, 0, x1, y1, r.width, r.height, 100 * dw, 100 * dh);
    } else {
        // Nearest takes inclusive source pixel bounds, so the span is the whole layer.
        NearestScale(g_scaling.pixels, r.pixels, 0, 0, r.width - 1, r.height - 1, r.width, r.height, dw, dh);
    }
    return true;
}

void BlitBuffer(int slot, int dw, int dh, int x, int y) {
    g_sys.windows.blit(slot, g_scaling.pixels, dw, dh, dw * 4, SysRect{x, y, dw, dh});
}

}  // namespace

int PresentSlot(int slot) {
    if (slot < 0 || slot >= kSysWindows) return Quit();
    WindowSlot& s = g_slots[slot];
    LayerRecord* r = s.root ? LayerOf(s.root) : nullptr;
    if (!s.hasWindow) return Quit();
    // s.presented remembers whether something is on screen, so a hidden slot's window is cleared
    // only on the first call after it becomes hidden.
    if (!s.displayEnabled || !r || r->visible != 1) {
        if (s.presented) {
            s.presented = 0;
            g_sys.windows.clearWindow(slot);
        }
        return Quit();
    }
    if (!r->changed) return Quit();
    // This is set before the geometry checks below, so a later hide still clears the window even
    // if this frame draws nothing.
    s.presented = 1;
    const LayerRect& d = r->presented;
    const int dw = g_screen.displayW, dh = g_screen.displayH;
    if (Quit() || d.right < d.left || d.bottom < d.top || dw <= 0 || dh <= 0 || !r->pixels) return Quit();

    const bool scaledMode = g_screen.fullscreen || g_screen.maximized;
    // The offsets are set before the GPU hook runs because input mapping reads them whichever path
    // ends up presenting.
    if (slot == 0 && g_present.gpuDrawing) {
        g_screen.blitX = scaledMode ? (g_screen.screenW - dw) / 2 : 0;
        g_screen.blitY = (scaledMode ? (g_screen.screenH - dh) / 2 : 0) + g_screen.menuBarH;
        if (g_present.gpuPresent && g_present.gpuPresent(*r, g_screen.blitX, g_screen.blitY)) return Quit();
        // A silent switch to the CPU, which presents this frame already:
        // the picture is not left unshown until the next change.
        g_present.gpuDrawing = 0;
        g_present.gpuQuality = 0;
        g_present.cpuFiltering = 1;
        g_present.gpuPresent = nullptr;
    }
    if (slot != 0) {
        g_sys.windows.blit(slot, r->pixels, r->width, r->height, r->width * 4,
                           SysRect{static_cast<int>(r->x), static_cast<int>(r->y), r->width, r->height});
        return Quit();
    }
    if (!scaledMode) {
        // The menu bar, when the window has one, takes the rows above the picture.
        g_screen.blitX = 0;
        g_screen.blitY = g_screen.menuBarH;
        const int64_t dirtyW = d.right - d.left + 1, dirtyH = d.bottom - d.top + 1;
        // The direct blit needs the dirty rectangle to span the whole display and the layer to be
        // at least that large. The row stride stays the layer width, so a larger layer shows its
        // top-left dw x dh part.
        if (dirtyW == dw && dirtyH == dh && dw <= r->width && dh <= r->height) {
            // The whole display area changed at scale 1: straight from the layer.
            g_sys.windows.blit(0, r->pixels, dw, dh, r->width * 4,
                               SysRect{static_cast<int>(r->x), static_cast<int>(r->y) + g_screen.blitY, dw, dh});
        } else if (ScaleToBuffer(*r, dw, dh, g_present.cpuFiltering)) {
            BlitBuffer(0, dw, dh, 0, g_screen.blitY);
        }
        return Quit();
    }
    g_screen.blitX = (g_screen.screenW - dw) / 2;
    g_screen.blitY = (g_screen.screenH - dh) / 2 + g_screen.menuBarH;
    if (g_present.fullscreenScaling != kScaleNone || g_screen.maximized) {
        // Maximised windows are always scaled bilinearly, whatever the CPU filtering flag says.
        const bool bilinear = g_present.cpuFiltering || g_screen.maximized;
        if (ScaleToBuffer(*r, dw, dh, bilinear)) BlitBuffer(0, dw, dh, g_screen.blitX, g_screen.blitY);
    } else {
        // No scaling: the system stretches the picture to the display size.
        g_sys.windows.blit(0, r->pixels, r->width, r->height, r->width * 4,
                           SysRect{g_screen.blitX, g_screen.blitY, dw, dh});
    }
    return Quit();
}

}  // namespace nv
