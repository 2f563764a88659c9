// Slot 0 for presentation benchmarks: a random picture of the logical size as
// the root layer, in a headless main window of the display size.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/named_tree.h"
#include "graphics/layer/layer_record.h"
#include "graphics/pixel/pixel_primitives.h"
#include "platform/display_settings.h"
#include "platform/window_slots.h"
#include "present/present.h"
#include "sys/headless/headless_sys.h"

namespace nv::bench {

// w x h random bytes, with the spare row the scalers may read past the end.
inline std::vector<uint8_t> RandomPicture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(w) * (h + 1) * 4 + 4);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
}

struct BenchWindow {
    int srcW, srcH;
    std::vector<uint8_t> px;
    LayerRecord rec;
    NamedNode node;
    BenchWindow(int srcWidth, int srcHeight, int dstW, int dstH, bool fullscreen, uint32_t seed)
        : srcW(srcWidth), srcH(srcHeight), px(RandomPicture(srcWidth, srcHeight, seed)) {
        InitPixelRoutines();
        UseHeadlessSys(false);
        g_headless.logBoxes = false;
        g_headless.desktopW = dstW;
        g_headless.desktopH = dstH;
        ResetWindowSlots();
        g_present = PresentSettings{};
        rec.width = srcW;
        rec.height = srcH;
        rec.pixels = px.data();
        node.payloadKind = PayloadKind::Layer;
        node.payload = &rec;
        SysWindowDesc d;
        d.clientW = dstW;
        d.clientH = dstH;
        g_sys.windows.createWindow(0, d);
        WindowSlot& s = g_slots[0];
        s.hasWindow = s.displayEnabled = 1;
        s.root = &node;
        g_screen.logicalW = srcW;
        g_screen.logicalH = srcH;
        g_screen.fullscreen = fullscreen ? 1 : 0;
        if (fullscreen) {
            g_screen.screenW = dstW;
            g_screen.screenH = dstH;
        }
        g_screen.displayW = dstW;
        g_screen.displayH = dstH;
    }
    ~BenchWindow() {
        rec.pixels = nullptr;
        ResetWindowSlots();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    // The whole picture changed, presented once.
    void Present() {
        rec.changed = 1;
        rec.presented = {0, 0, srcW - 1, srcH - 1};
        PresentSlot(0);
    }
};

}  // namespace nv::bench
