// Shared pieces of the composition tests: a layer-tree fixture, a plain
// single-threaded reference composer and a random layer-tree builder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/compose.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv::compose_test {

// Owns one aligned pixel buffer laid out like a layer's (same alignment and
// stride, so row routines that round by address behave alike).
struct RefBuffer {
    // Owned pixel buffer from AllocLayerPixels; the destructor frees it with FreeLayerPixels, and
    // it is null until the first Reset.
    uint8_t* p = nullptr;
    int32_t w = 0, h = 0;
    RefBuffer() = default;
    // Copying is deleted so that two objects never free the same buffer. The std::map in
    // ReferenceComposer builds entries in place, so it never needs a copy.
    RefBuffer(const RefBuffer&) = delete;
    RefBuffer& operator=(const RefBuffer&) = delete;
    ~RefBuffer() { FreeLayerPixels(p); }
    // The buffer is reallocated only when the size changes or none exists yet, but it is zeroed on
    // every call, so each Compose starts from transparent black. For example, Reset(96, 64) twice
    // keeps one buffer and clears 96*64*4 = 24576 bytes each time.
    void Reset(int32_t width, int32_t height) {
        if (width != w || height != h || !p) {
            FreeLayerPixels(p);
            p = AllocLayerPixels(width, height, nullptr);
            w = width;
            h = height;
        }
        std::memset(p, 0, size_t(w) * size_t(h) * 4);
    }
};

// Recomposes every group of a tree from nothing, whole groups, children in
// order, one row at a time on this thread: no dirty rectangles, no cover
// search, no workers. Group children are always recomposed and drawn without
// alpha, as the composer does.
struct ReferenceComposer {
    // Routine table used for every draw; it is not owned.
    const BlendRoutineSet* set;
    // One buffer per group node. std::map references stay valid when nested Compose calls insert
    // entries, so the reference `b` held by a parent survives recursion into its child groups.
    std::map<const NamedNode*, RefBuffer> buffers;

    const uint8_t* Compose(const NamedNode* g) {
        const LayerRecord* gr = LayerOf(g);
        // operator[] creates the entry on the first visit to a group and reuses it on later frames
        // of the same ReferenceComposer.
        RefBuffer& b = buffers[g];
        b.Reset(gr->width, gr->height);
        std::string path;
        for (const NamedNode* c = g->firstChild; c; c = c->next) {
            const LayerRecord* r = LayerOf(c);
            if (!r) continue;
            const uint8_t* px = r->pixels;
            bool alpha = r->hasAlpha != 0;
            // A group child with no pixels (for example one sized to zero) is skipped. Otherwise
            // it is rebuilt recursively first and then drawn with its alpha ignored.
            if (c->IsGroup()) {
                if (!r->pixels) continue;
                px = Compose(c);
                alpha = false;
            }
            if (r->visible != 1 || r->opacity == 0 || !px) continue;
            // A rule name with progress 0 hides the child entirely, even when the name finds
            // nothing.
            if (!r->ruleName.empty() && r->ruleProgress == 0) continue;
            const LayerRecord* rule = nullptr;
            // A rule image is looked up only when the name normalizes to a leaf path. A name that
            // finds no node, or a node without pixels, leaves rule null and the child is drawn as
            // a plain blend.
            if (!r->ruleName.empty() && NormalizeLayerPath(r->ruleName, false, path) == kPathLeaf) {
                rule = LayerOf(FindLayerNode(path, NodeKind::Leaf));
                if (rule && !rule->pixels) rule = nullptr;
            }
            const int o = std::clamp<int>(r->opacity, 0, 256);
            // Progress 256 means the transition is finished, so the plain blend routine is chosen
            // even when a rule image exists.
            const bool useRule = rule && r->ruleProgress < 256;
            BlendRowFn blend = nullptr;
            RuleRowFn ruleFn = nullptr;
            if (useRule) {
                // The weight table is shared state read by the rule routines, so it is rebuilt for
                // each rule child before that child's rows are drawn.
                BuildRuleWeightTable(r->ruleProgress, r->ruleSoftness, o);
                ruleFn = SelectRuleRow(*set, alpha, r->blendMode, o);
            } else {
                blend = SelectBlendRow(*set, alpha, r->blendMode, o);
            }
            // Clips the child to the buffer. For example, x = -5 with width 10 on a 96-wide buffer
            // gives x0 = 0, x1 = 4 and n = 20 bytes.
            const int64_t x0 = std::max<int64_t>(0, r->x), y0 = std::max<int64_t>(0, r->y);
            const int64_t x1 = std::min<int64_t>(b.w - 1, r->x + r->width - 1);
            const int64_t y1 = std::min<int64_t>(b.h - 1, r->y + r->height - 1);
            if (x0 > x1 || y0 > y1) continue;
            const size_t n = size_t(x1 - x0 + 1) * 4;
            for (int64_t y = y0; y <= y1; ++y) {
                uint8_t* d = b.p + 4 * (x0 + y * b.w);
                // The start column inside the child is x0 - r->x (5 in the example above). The
                // rule image is read at the same offset, so it must have the child's width.
                const size_t off = 4 * size_t((x0 - r->x) + (y - r->y) * r->width);
                if (useRule) ruleFn(d, px + off, rule->pixels + off, r->ruleProgress, r->ruleSoftness, n);
                else blend(d, px + off, o, n);
            }
        }
        return b.p;
    }
};

struct ComposeTest : ::testing::Test {
    void SetUp() override {
        InitPixelRoutines();
        ResetReports();
        g_report.present = [](int, const std::string&) {};
        g_composer = {};
        ASSERT_EQ(InitLayerTree(96, 64), 0);
        GetWorkerStats() = {};
    }
    void TearDown() override {
        StopWorkers();
        ShutdownLayerTree();
        g_composer = {};
        ResetReports();
        g_report.present = nullptr;
        g_run.stop = 0;
    }
    LayerRecord* W0() { return LayerOf(g_layers.w0); }

    NamedNode* Image(const std::string& path, int64_t x, int64_t y, int32_t w, int32_t h, uint32_t fill,
                     int64_t prio = 1) {
        NamedNode* n = CreateLayerNode(path, false, prio);
        EXPECT_NE(n, nullptr) << path;
        LayerRecord* r = AttachNewRecord(n);
        EXPECT_EQ(ResizeLayerPixels(*r, w, h), 0);
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) std::memcpy(r->pixels + 4 * i, &fill, 4);
        r->x = x;
        r->y = y;
        MarkAreaDirty(n);
        return n;
    }
    NamedNode* Group(const std::string& path, int64_t x, int64_t y, int32_t w, int32_t h, int64_t prio = 1) {
        NamedNode* n = CreateGroupLayer(path, w, h, prio);
        EXPECT_NE(n, nullptr) << path;
        LayerOf(n)->x = x;
        LayerOf(n)->y = y;
        MarkAreaDirty(n);
        return n;
    }
    static uint32_t Pixel(const LayerRecord* r, int x, int y) {
        uint32_t v;
        std::memcpy(&v, r->pixels + 4 * (size_t(x) + size_t(y) * r->width), 4);
        return v;
    }
    // One frame: compose W0 and present.
    int Frame() {
        uint8_t composed = 0;
        int rc = ComposeWindow(g_layers.w0, true, composed);
        ResetDirtyState(g_layers.root);
        return rc;
    }
    static uint64_t TotalRows() { return GetWorkerStats().rows[0] + GetWorkerStats().rows[1]; }
};

}  // namespace nv::compose_test
