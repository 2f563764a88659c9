// Slot 0 set up for presentation tests: a root layer whose pixels the test
// fills, and the main window showing it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/named_tree.h"
#include "graphics/layer/layer_record.h"
#include "platform/scaling_buffer.h"
#include "platform/window_slots.h"
#include "sys/sys_ops.h"

namespace nv::test {

// A w x h root layer (with the spare row the scalers may read past the end)
// whose whole picture is marked changed.
struct RootLayer {
    LayerRecord rec;
    NamedNode node;
    std::vector<uint8_t> px;
    RootLayer(int w, int h) : px(size_t(w) * h * 4 + size_t(w) * 4 + 4) {
        rec.width = w;
        rec.height = h;
        rec.pixels = px.data();
        node.payloadKind = PayloadKind::Layer;
        node.payload = &rec;
        Dirty(0, 0, w - 1, h - 1);
    }
    ~RootLayer() { rec.pixels = nullptr; }
    RootLayer(const RootLayer&) = delete;
    RootLayer& operator=(const RootLayer&) = delete;
    void Dirty(int l, int t, int r, int b) {
        rec.changed = 1;
        rec.presented = {l, t, r, b};
    }
    void Dirty() { Dirty(0, 0, rec.width - 1, rec.height - 1); }
};

// Slot 0 with a client of clientW x clientH showing `root` at a display size
// of displayW x displayH, with a scaling buffer that fits both.
inline void OpenMainWindow(RootLayer& root, int clientW, int clientH, int displayW, int displayH) {
    SysWindowDesc d;
    d.clientW = clientW;
    d.clientH = clientH;
    ASSERT_TRUE(g_sys.windows.createWindow(0, d));
    WindowSlot& s = g_slots[0];
    s.hasWindow = 1;
    s.displayEnabled = 1;
    s.root = &root.node;
    g_screen.logicalW = root.rec.width;
    g_screen.logicalH = root.rec.height;
    g_screen.displayW = displayW;
    g_screen.displayH = displayH;
    ASSERT_EQ(GrowScalingBuffer(std::max(clientW, displayW), std::max(clientH, displayH)), 0);
}

}  // namespace nv::test
