// Frame composition: dirty rectangles, the cover search, skipped children,
// rule images, nested groups and the two-worker row split.
#include "compose_fixture.h"

namespace nv::compose_test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;  // little-endian B, G, R, A = 00 00 FF FF
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kGrey = 0xFF808080u;

TEST_F(ComposeTest, DirtyGroupWithoutChildrenBecomesTransparentBlackOverTheRectangle) {
    ASSERT_EQ(Frame(), 0);
    // Untouched pixels keep 0xEE, which tells them apart from the recomposed ones.
    std::memset(W0()->pixels, 0xEE, W0()->PictureBytes());
    NamedNode* a = Image("W0/a", 10, 5, 11, 4, kGreen);
    DeleteLayerNode(a);  // the area stays dirty, nothing is left to draw there
    uint8_t composed = 0;
    ASSERT_EQ(ComposeWindow(g_layers.w0, true, composed), 0);
    EXPECT_EQ(composed, 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            // Edges are inclusive: columns 10..20 come from x 10 plus width 11, and rows 5..8 from
            // y 5 plus height 4.
            bool inside = x >= 10 && x <= 20 && y >= 5 && y <= 8;
            ASSERT_EQ(Pixel(W0(), x, y), inside ? 0u : 0xEEEEEEEEu) << x << "," << y;
        }
    const LayerRect& p = W0()->presented;
    EXPECT_EQ(p.left, 10);
    EXPECT_EQ(p.top, 5);
    EXPECT_EQ(p.right, 20);
    EXPECT_EQ(p.bottom, 8);
    EXPECT_EQ(W0()->hasAlpha, 1);  // a window root is drawn with alpha
}

TEST_F(ComposeTest, FirstFramePresentsTheWholeLayerAndClampsTheDirtyRectangle) {
    Image("W0/big", -50, -50, 300, 300, kGrey);
    ASSERT_EQ(Frame(), 0);  // new W0: whole-layer flag
    EXPECT_EQ(Pixel(W0(), 0, 0), kGrey);
    EXPECT_EQ(Pixel(W0(), 95, 63), kGrey);
    // This image sticks out past the left and bottom edges of the 96x64 window.
    NamedNode* a = Image("W0/a", -5, 60, 10, 10, kGreen);
    uint8_t composed = 0;
    ASSERT_EQ(ComposeWindow(g_layers.w0, true, composed), 0);
    const LayerRect& d = W0()->dirtyRect;  // (-5, 60, 4, 69) clamped to the layer
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.top, 60);
    EXPECT_EQ(d.right, 4);
    EXPECT_EQ(d.bottom, 63);
    // Column 4 is the image's last column (-5 + 10 - 1), and column 5 is just past it.
    EXPECT_EQ(Pixel(W0(), 4, 63), kGreen);
    EXPECT_EQ(Pixel(W0(), 5, 63), kGrey);
    (void)a;
}

// The cover search: a child only counts as covering when it hides the whole
// dirty rectangle opaquely. Rows drawn tell whether the layer below was drawn.
TEST_F(ComposeTest, CoverSearchFindsOnlyFullyOpaqueCoveringChildren) {
    // Each case applies a tweak to the top layer. `covers` says whether the grey layer below must
    // be skipped for the dirty rectangle.
    struct Case {
        const char* what;
        void (*tweak)(LayerRecord&);
        int32_t width;
        bool covers;
    } cases[] = {
        {"exact right edge", [](LayerRecord&) {}, 31, true},
        {"one pixel short", [](LayerRecord&) {}, 30, false},
        {"alpha", [](LayerRecord& r) { r.hasAlpha = 1; }, 31, false},
        {"opacity 255", [](LayerRecord& r) { r.opacity = 255; }, 31, false},
        {"add mode", [](LayerRecord& r) { r.blendMode = 1; }, 31, false},
        {"hidden", [](LayerRecord& r) { r.visible = 0; }, 31, false},
        {"rule in use", [](LayerRecord& r) { r.ruleName = "none"; r.ruleProgress = 100; }, 31, false},
        {"rule finished", [](LayerRecord& r) { r.ruleName = "none"; r.ruleProgress = 256; }, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh tree so that no case sees another's layers or dirty state.
        ASSERT_EQ(InitLayerTree(96, 64), 0);
        Image("W0/below", 0, 0, 96, 64, kGrey, 1);
        ASSERT_EQ(Frame(), 0);
        // A width of 31 from x 10 ends at column 40, and a height of 21 from y 10 ends at row 30,
        // which exactly fills the rectangle.
        NamedNode* top = Image("W0/top", 10, 10, c.width, 21, kGreen, 2);
        LayerRecord& r = *LayerOf(top);
        c.tweak(r);
        // Dirty exactly (10, 10, 40, 30) whatever the top layer's width.
        W0()->dirtyRect = {10, 10, 40, 30};
        GetWorkerStats() = {};
        ASSERT_EQ(Frame(), 0);
        const bool topDrawn = r.visible == 1;
        // The layer below contributes rows 10..30 (21 rows) unless it is covered, and a visible
        // top adds 21 more. For example, "opacity 255" expects 42 rows, "exact right edge" 21, and
        // "hidden" 21.
        EXPECT_EQ(TotalRows(), (c.covers ? 0u : 21u) + (topDrawn ? 21u : 0u));
        if (c.covers) {
            EXPECT_EQ(Pixel(W0(), 40, 30), kGreen);
        } else if (c.width == 30) {
            // At width 30 the top ends at column 39, so the corner still shows the grey below.
            EXPECT_EQ(Pixel(W0(), 40, 30), kGrey);
        }
    }
}

TEST_F(ComposeTest, ChildrenOutsideTheDirtyRectangleAreNotDrawn) {
    ASSERT_EQ(Frame(), 0);
    Image("W0/left", 0, 10, 10, 5, kRed);        // right edge 9: left of the rectangle
    Image("W0/touch", 1, 20, 10, 5, kGreen);     // right edge 10: one column inside
    Image("W0/below", 12, 40, 5, 5, kRed);       // top 40: below the rectangle
    ASSERT_EQ(Frame(), 0);
    // The cleared picture and the hand-set rectangle (10, 0, 50, 39) mean that only children
    // crossing it are drawn; every other pixel stays 0.
    std::memset(W0()->pixels, 0, W0()->PictureBytes());
    W0()->dirty = 1;
    W0()->changed = 1;
    W0()->dirtyRect = {10, 0, 50, 39};
    GetWorkerStats() = {};
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(TotalRows(), 5u);  // only "touch", one column wide
    EXPECT_EQ(Pixel(W0(), 10, 22), kGreen);
    EXPECT_EQ(Pixel(W0(), 9, 22), 0u);
    EXPECT_EQ(Pixel(W0(), 5, 12), 0u);
    EXPECT_EQ(Pixel(W0(), 13, 41), 0u);
}

// A rule name that finds nothing lets the layer draw plainly, while progress 0 hides it
// regardless.
TEST_F(ComposeTest, RuleImageThatFindsNothingDrawsWithoutItAndProgressZeroHides) {
    Image("W0/a", 0, 0, 8, 8, kGreen);
    LayerOf(FindLayerNode("W0/a", NodeKind::Leaf))->ruleName = "missing";
    LayerOf(FindLayerNode("W0/a", NodeKind::Leaf))->ruleProgress = 1;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 3, 3), kGreen);
    // At priority 2, b lies above a; if b were drawn, (3, 3) would be red.
    NamedNode* b = Image("W0/b", 0, 0, 8, 8, kRed, 2);
    LayerOf(b)->ruleName = "missing";
    LayerOf(b)->ruleProgress = 0;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 3, 3), kGreen);
}

// The rule image is hidden, so it only acts as a rule. At progress 128 with softness 256, rule
// values 128 and 255 take the green layer, while 0 and 127 keep the grey background. Alpha is
// masked off, so only colour is compared.
TEST_F(ComposeTest, HardRuleAtHalfProgressTakesBrightRuleValues) {
    NamedNode* rule = Image("W0/rule", 0, 0, 4, 1, 0);
    const uint8_t values[4] = {0, 127, 128, 255};
    for (int i = 0; i < 4; ++i) std::memset(LayerOf(rule)->pixels + 4 * i, values[i], 4);
    LayerOf(rule)->visible = 0;
    Image("W0/bg", 0, 0, 4, 1, kGrey);
    NamedNode* a = Image("W0/a", 0, 0, 4, 1, kGreen, 2);
    LayerOf(a)->ruleName = "rule";
    LayerOf(a)->ruleProgress = 128;
    LayerOf(a)->ruleSoftness = 256;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 0, 0), kGrey);
    EXPECT_EQ(Pixel(W0(), 1, 0), kGrey);
    EXPECT_EQ(Pixel(W0(), 2, 0) & 0xFFFFFF, kGreen & 0xFFFFFF);
    EXPECT_EQ(Pixel(W0(), 3, 0) & 0xFFFFFF, kGreen & 0xFFFFFF);
}

// An 8x7 rule for an 8x8 layer makes the frame return -1, report this code and set the stop flag.
TEST_F(ComposeTest, RuleImageOfAnotherSizeStopsTheFrame) {
    Image("W0/rule", 0, 0, 8, 7, 0x80808080u);
    LayerOf(FindLayerNode("W0/rule", NodeKind::Leaf))->visible = 0;
    NamedNode* a = Image("W0/a", 0, 0, 8, 8, kGreen, 2);
    LayerOf(a)->ruleName = "rule";
    LayerOf(a)->ruleProgress = 100;
    EXPECT_EQ(Frame(), -1);
    EXPECT_EQ(g_report.lastCode, 100310);
    EXPECT_EQ(g_run.stop, 1);
}

// A rule name containing a space fails the frame with the reported code.
TEST_F(ComposeTest, MalformedRuleNameFailsTheFrame) {
    NamedNode* a = Image("W0/a", 0, 0, 8, 8, kGreen);
    LayerOf(a)->ruleName = "bad name";
    LayerOf(a)->ruleProgress = 100;
    EXPECT_EQ(Frame(), -1);
    EXPECT_EQ(g_report.lastCode, 100242);
}

// The inner pixels change but only the group's area in W0 is marked, so W0 draws the group's
// stored (still red) pixels. The 20 counted rows are the group's own; none come from recomposing
// it.
TEST_F(ComposeTest, CleanChildGroupIsDrawnFromItsPixelsWithoutRecomposing) {
    NamedNode* g = Group("W0/g", 10, 10, 20, 20);
    NamedNode* inner = Image("W0/g/inner", 0, 0, 20, 20, kRed);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(LayerOf(g)->hasAlpha, 0);  // composed as a child
    EXPECT_EQ(Pixel(W0(), 15, 15), kRed);
    // Change the inner picture without marking it; only the group's place in W0 is dirty.
    for (int i = 0; i < 400; ++i) std::memcpy(LayerOf(inner)->pixels + 4 * i, &kGreen, 4);
    MarkAreaDirty(g);
    GetWorkerStats() = {};
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 15, 15), kRed);
    EXPECT_EQ(TotalRows(), 20u);  // the group's rows only
}

// The full-window cover at priority 5 satisfies the cover search, so the group under it is not
// recomposed and stays dirty. Hiding the cover and marking its area draws the group, which is
// recomposed first.
TEST_F(ComposeTest, DirtyGroupHiddenByACoverIsRecomposedWhenUncovered) {
    NamedNode* g = Group("W0/g", 10, 10, 20, 20, 1);
    NamedNode* inner = Image("W0/g/inner", 0, 0, 20, 20, kRed);
    NamedNode* cover = Image("W0/cover", 0, 0, 96, 64, kGrey, 5);
    ASSERT_EQ(Frame(), 0);
    for (int i = 0; i < 400; ++i) std::memcpy(LayerOf(inner)->pixels + 4 * i, &kGreen, 4);
    MarkAreaDirty(inner);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 15, 15), kGrey);
    EXPECT_TRUE(LayerOf(g)->dirty);  // not recomposed under the cover, still pending
    LayerOf(cover)->visible = 0;
    MarkAreaDirty(cover);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 15, 15), kGreen);
    EXPECT_FALSE(LayerOf(g)->dirty);
}

// A draw of one row goes wholly to the second worker and nothing is dispatched to the first; five
// rows split 2 and 3.
TEST_F(ComposeTest, TwoWorkersSplitRowsAndADrawOfOneRowGoesToTheSecond) {
    ASSERT_EQ(StartWorkers(2), 0);
    ASSERT_EQ(WorkerCount(), 2);
    // A first frame is composed here so that the counters reset afterwards only count the new
    // images.
    ASSERT_EQ(Frame(), 0);
    GetWorkerStats() = {};
    Image("W0/line", 3, 7, 50, 1, kGreen);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(GetWorkerStats().rows[0], 0u);
    EXPECT_EQ(GetWorkerStats().rows[1], 1u);
    EXPECT_EQ(GetWorkerStats().dispatches[0], 0u);
    EXPECT_EQ(Pixel(W0(), 52, 7), kGreen);
    GetWorkerStats() = {};
    Image("W0/five", 0, 20, 10, 5, kRed);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(GetWorkerStats().rows[0], 2u);
    EXPECT_EQ(GetWorkerStats().rows[1], 3u);
    for (int y = 20; y < 25; ++y) EXPECT_EQ(Pixel(W0(), 9, y), kRed);
}

TEST_F(ComposeTest, ComposeWindowOnlyComposesShownVisibleChangedRoots) {
    uint8_t composed = 0;
    // With showing set to false, a null root or a hidden root, nothing is composed and W0 stays
    // dirty.
    EXPECT_EQ(ComposeWindow(g_layers.w0, false, composed), 0);
    EXPECT_EQ(composed, 0);
    EXPECT_TRUE(W0()->dirty);
    EXPECT_EQ(ComposeWindow(nullptr, true, composed), 0);
    EXPECT_EQ(composed, 0);
    W0()->visible = 0;
    EXPECT_EQ(ComposeWindow(g_layers.w0, true, composed), 0);
    EXPECT_EQ(composed, 0);
    W0()->visible = 1;
    ResetDirtyState(g_layers.root);  // W0 was never composed: still pending
    EXPECT_TRUE(W0()->changed);
    ASSERT_EQ(Frame(), 0);
    EXPECT_FALSE(W0()->changed);
    GetWorkerStats() = {};
    Image("W0/x", 0, 0, 4, 4, kRed);
    // Cleared `changed` makes the call report composed = 1 while drawing no rows.
    W0()->changed = 0;  // not changed since the present: nothing is composed
    composed = 0;
    EXPECT_EQ(ComposeWindow(g_layers.w0, true, composed), 0);
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(TotalRows(), 0u);
    // A set stop flag makes ComposeWindow return 1.
    g_run.stop = 1;
    EXPECT_EQ(ComposeWindow(g_layers.w0, true, composed), 1);
}

}  // namespace
}  // namespace nv::compose_test

namespace nv::compose_test {
namespace {

// Resizing composes the group at once and marks W0 dirty. A width of 0 keeps the old pixel buffer,
// and later frames neither compose nor draw the group.
TEST_F(ComposeTest, ResizingAGroupRecomposesItAtOnceAndSizeZeroKeepsThePixels) {
    NamedNode* g = Group("W0/g", 0, 0, 10, 10);
    Image("W0/g/a", 0, 0, 40, 40, 0xFF00FF00u);
    ASSERT_EQ(Frame(), 0);
    ASSERT_EQ(ResizeGroupLayer(g, 30, 20), 0);
    LayerRecord* r = LayerOf(g);
    EXPECT_EQ(r->width, 30);
    EXPECT_EQ(r->pixelBytes, LayerPixelBytes(30, 20));
    // (29, 19) lies inside the 40x40 green child, so the new area is filled straight away.
    EXPECT_EQ(Pixel(r, 29, 19), 0xFF00FF00u);  // composed before any frame
    EXPECT_TRUE(LayerOf(g_layers.w0)->dirty);  // and its parent will redraw it
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 29, 19), 0xFF00FF00u);

    uint8_t* before = r->pixels;
    ASSERT_EQ(ResizeGroupLayer(g, 0, 20), 0);
    EXPECT_EQ(r->width, 0);
    EXPECT_EQ(r->pixels, before);
    MarkAreaDirty(g);
    MarkGroupDirty(g);
    std::memset(W0()->pixels, 0x11, W0()->PictureBytes());
    W0()->dirtyRect = {0, 0, 95, 63};
    GetWorkerStats() = {};
    ASSERT_EQ(Frame(), 0);  // the sizeless group is neither composed nor drawn
    EXPECT_EQ(TotalRows(), 0u);
    // 0 rather than 0x11 shows the rectangle was cleared, while no rows show the group drew
    // nothing.
    EXPECT_EQ(Pixel(W0(), 5, 5), 0u);
}

TEST_F(ComposeTest, ImageLayersOfNoSizeAreSkipped) {
    NamedNode* a = Image("W0/a", 5, 5, 4, 4, 0xFF00FF00u);
    ASSERT_EQ(Frame(), 0);
    // A negative width must be skipped rather than drawn, so no rows are counted.
    LayerOf(a)->width = -3;  // size stored without a picture of that size
    W0()->dirty = W0()->changed = 1;
    W0()->dirtyRect = {0, 0, 95, 63};
    GetWorkerStats() = {};
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(TotalRows(), 0u);
    // The width is set back to match the 4x4 picture before the tree is shut down.
    LayerOf(a)->width = 4;
}

}  // namespace
}  // namespace nv::compose_test

namespace nv::compose_test {
namespace {

// b shows a's record inside group g at (40, 30). Marking only a after its pixels change must still
// redraw both places, including the one inside g.
TEST_F(ComposeTest, ChangingASharedPictureRedrawsEveryPlaceThatShowsIt) {
    Group("W0/g", 40, 30, 30, 30);
    NamedNode* a = Image("W0/a", 0, 0, 8, 8, 0xFF00FF00u);
    NamedNode* b = CreateLayerNode("W0/g/b", false, 1);
    ShareRecord(b, LayerOf(a));
    MarkAreaDirty(b);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 3, 3), 0xFF00FF00u);
    EXPECT_EQ(Pixel(W0(), 43, 33), 0xFF00FF00u);
    // New pixels in the shared record, marked through one of its nodes.
    for (int i = 0; i < 64; ++i) std::memcpy(LayerOf(a)->pixels + 4 * i, &kGrey, 4);
    MarkAreaDirty(a);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(W0(), 3, 3), kGrey);
    EXPECT_EQ(Pixel(W0(), 43, 33), kGrey);
}

}  // namespace
}  // namespace nv::compose_test
