// Layer records and the layer tree: buffer rule, shared records, deletion
// hooks and dirty bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/layer_tree.h"

namespace nv {
namespace {

// Each case starts from a fresh 100x80 tree; TearDown clears the hooks, reports and stop flag that
// cases set, since they are globals shared by every case.
struct LayerTreeTest : ::testing::Test {
    void SetUp() override {
        ResetReports();
        // Replaced with a no-op so reports raised by failing calls, as in the creation-failure
        // case, are recorded without being shown.
        g_report.present = [](int, const std::string&) {};
        ASSERT_EQ(InitLayerTree(100, 80), 0);
    }
    void TearDown() override {
        ShutdownLayerTree();
        g_layerDeleteHooks = {};
        g_releaseGpuTextures = nullptr;
        ResetReports();
        g_report.present = nullptr;
        g_run.stop = 0;
    }
    // An image layer with a record and pixels, like LAYER with a file.
    NamedNode* Image(const char* path, int64_t x, int64_t y, int32_t w, int32_t h, int64_t prio = 1) {
        // Builds the node, attaches a new record and sizes its buffer to w x h, then places it at
        // (x, y).
        NamedNode* n = CreateLayerNode(path, false, prio);
        EXPECT_NE(n, nullptr);
        LayerRecord* r = AttachNewRecord(n);
        EXPECT_EQ(ResizeLayerPixels(*r, w, h), 0);
        r->x = x;
        r->y = y;
        return n;
    }
    NamedNode* Group(const char* path, int64_t x, int64_t y, int32_t w, int32_t h) {
        NamedNode* n = CreateGroupLayer(path, w, h, 1);
        EXPECT_NE(n, nullptr);
        LayerOf(n)->x = x;
        LayerOf(n)->y = y;
        return n;
    }
    // As after a frame that recomposed every group and was presented.
    static void SetRecomposed(NamedNode* n) {
        // Walks siblings in a loop and children by recursion, flagging every record in the
        // subtree.
        for (; n; n = n->next) {
            if (LayerRecord* r = LayerOf(n)) r->recomposed = 1;
            SetRecomposed(n->firstChild);
        }
    }
    static void Presented() {
        SetRecomposed(g_layers.root);
        // ResetDirtyState clears a group only if it was recomposed (see the group-marking case),
        // so everything is flagged first.
        ResetDirtyState(g_layers.root);
    }
    static void ExpectRect(const LayerRect& r, int64_t l, int64_t t, int64_t rt, int64_t b) {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, rt);
        EXPECT_EQ(r.bottom, b);
    }
};

// The size is width*4 bytes per row for height + 1 rows, plus 4: 3x2 gives 12 + 24 + 4 = 40. Zero,
// negative or oversized dimensions give 0.
TEST(LayerPixels, OneSpareRowPlusFourBytes) {
    EXPECT_EQ(LayerPixelBytes(3, 2), 3u * 4 + 3u * 4 * 2 + 4);
    EXPECT_EQ(LayerPixelBytes(1920, 1080), 1920u * 4 * 1081 + 4);
    EXPECT_EQ(LayerPixelBytes(0, 5), 0u);
    EXPECT_EQ(LayerPixelBytes(5, -1), 0u);
    EXPECT_EQ(LayerPixelBytes(INT32_MAX, INT32_MAX), 0u);  // far above the cap, no overflow
    size_t bytes = 0;
    uint8_t* p = AllocLayerPixels(7, 3, &bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bytes, LayerPixelBytes(7, 3));
    // Buffers start on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    std::memset(p, 0xAB, bytes);  // the whole rule-sized buffer is ours to touch
    FreeLayerPixels(p);
}

TEST_F(LayerTreeTest, StartsWithWindowRootW0) {
    ASSERT_NE(g_layers.w0, nullptr);
    EXPECT_EQ(FindLayerNode("W0", NodeKind::Group), g_layers.w0);
    LayerRecord* w0 = LayerOf(g_layers.w0);
    EXPECT_EQ(w0->width, 100);
    EXPECT_EQ(w0->height, 80);
    EXPECT_EQ(w0->pixelBytes, LayerPixelBytes(100, 80));
    // A new W0 is dirty over its whole area; rectangles are inclusive, so 100x80 spans 0..99 by
    // 0..79.
    EXPECT_TRUE(w0->dirty && w0->wholeLayer && w0->changed);
    ExpectRect(w0->dirtyRect, 0, 0, 99, 79);
    LayerRecord* root = LayerOf(g_layers.root);
    EXPECT_EQ(root->width, 100);
    // The root carries the window size but owns no pixels.
    EXPECT_EQ(root->pixels, nullptr);
    // A relative name resolves under W0.
    std::string p;
    // A bare name gets the W0/ prefix and is classed as a leaf when the second argument is false.
    EXPECT_EQ(NormalizeLayerPath("bg", false, p), kPathLeaf);
    EXPECT_EQ(p, "W0/bg");
}

TEST_F(LayerTreeTest, SharedRecordOutlivesOneOfItsNodes) {
    static int released;
    released = 0;
    // Counts calls of the GPU release hook, which must fire only when the last node sharing the
    // record goes.
    g_releaseGpuTextures = [](LayerRecord&) { ++released; };
    NamedNode* a = Image("W0/a", 0, 0, 4, 4);
    NamedNode* b = CreateLayerNode("W0/b", false, 2);
    // b shares a's record instead of owning one, raising its count to 2.
    ShareRecord(b, LayerOf(a));
    LayerRecord* rec = LayerOf(a);
    EXPECT_EQ(rec->refCount, 2);
    // A marker byte shows the buffer is untouched when one owner is deleted.
    rec->pixels[5] = 77;

    DeleteLayerNode(a);
    EXPECT_EQ(FindLayerNode("W0/a", NodeKind::Leaf), nullptr);
    ASSERT_EQ(LayerOf(FindLayerNode("W0/b", NodeKind::Leaf)), rec);
    EXPECT_EQ(rec->refCount, 1);
    EXPECT_EQ(rec->pixels[5], 77);
    EXPECT_EQ(released, 0);

    DeleteLayerNode(b);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(g_layers.w0->lastChild, nullptr);
}

TEST_F(LayerTreeTest, DeletionTellsTheOwnersOfFlaggedLayers) {
    static NamedNode* forgotRoot;
    static NamedNode* forgotMessage;
    forgotRoot = forgotMessage = nullptr;
    // The hooks record the node they were told about; deleting the group must reach flagged
    // records two levels down.
    g_layerDeleteHooks.forgetWindowRoot = [](NamedNode* n) { forgotRoot = n; };
    g_layerDeleteHooks.forgetMessageLayer = [](NamedNode* n) { forgotMessage = n; };
    NamedNode* g = Group("W0/win", 0, 0, 8, 8);
    (void)g;
    NamedNode* sub = Group("W0/win/inner", 0, 0, 4, 4);
    NamedNode* msg = Image("W0/win/inner/msg", 0, 0, 2, 2);
    LayerOf(sub)->windowRoot = 1;
    LayerOf(msg)->messageLayer = 1;
    DeleteGroupTree(FindLayerNode("W0/win", NodeKind::Group));
    EXPECT_EQ(forgotRoot, sub);
    EXPECT_EQ(forgotMessage, msg);
    EXPECT_EQ(FindLayerNode("W0/win", NodeKind::Group), nullptr);
    EXPECT_EQ(g_layers.w0->childCount, 0);
}

TEST_F(LayerTreeTest, AreaMarkingUsesEachLevelsChildRectangle) {
    // Clears the initial dirty state of W0 so only the markings below count.
    Presented();
    NamedNode* g = Group("W0/g", 10, 20, 50, 40);
    Presented();
    LayerRecord* w0 = LayerOf(g_layers.w0);
    LayerRecord* gr = LayerOf(g);

    NamedNode* leaf = Image("W0/g/leaf", 5, 5, 10, 10);
    // The leaf at (5,5), 10x10, dirties 5..14 in the group; W0 gets the group's whole area at its
    // position, 10..59 by 20..59.
    MarkAreaDirty(leaf);
    EXPECT_TRUE(gr->dirty && gr->changed);
    ExpectRect(gr->dirtyRect, 5, 5, 14, 14);
    EXPECT_TRUE(w0->dirty && w0->changed);
    ExpectRect(w0->dirtyRect, 10, 20, 59, 59);  // the whole group at its position

    // A second marking extends the rectangle.
    LayerOf(leaf)->x = 30;
    LayerOf(leaf)->y = 1;
    // The leaf now covers 30..39 by 1..10; the union with 5..14 by 5..14 is 5..39 by 1..14, and
    // the mark count reaches 2.
    MarkAreaDirty(leaf);
    ExpectRect(gr->dirtyRect, 5, 1, 39, 14);
    EXPECT_EQ(gr->markCount, 2);

    Presented();
    EXPECT_FALSE(gr->dirty || gr->changed || w0->dirty);
    // The presented rectangle is reset to an inverted one, left beyond right, which covers no
    // pixel.
    ExpectRect(gr->presented, 999999999, 999999999, -999999999, -999999999);

    // The group spans 0..49 by 0..39. Each leaf rectangle sits at one of its edges and marks the
    // group only if a pixel overlaps. The recorded rectangle is the leaf's own and is not clipped:
    // 49,39 with 30x30 records 49..78 by 39..68.
    struct Case {
        int64_t x, y;
        int32_t w, h;
        bool marks;
    } cases[] = {
        {-10, 0, 10, 5, false},  // ends at -1: left of the group
        {-10, 0, 11, 5, true},   // ends at 0
        {0, -3, 4, 3, false},    // ends above
        {49, 39, 30, 30, true},  // starts at the last pixel
        {50, 0, 5, 5, false},    // starts right of the group
        {0, 40, 5, 5, false},    // starts below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        LayerRecord* r = LayerOf(leaf);
        r->x = c.x;
        r->y = c.y;
        r->width = c.w;
        r->height = c.h;
        MarkAreaDirty(leaf);
        EXPECT_EQ(gr->dirty, c.marks ? 1 : 0);
        if (c.marks) ExpectRect(gr->dirtyRect, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1);
        EXPECT_TRUE(w0->dirty);  // the group itself lies inside W0 either way
        // Clears the state so each case starts clean.
        Presented();
    }
    LayerOf(leaf)->width = LayerOf(leaf)->height = 10;  // back to the buffer's size
}

TEST_F(LayerTreeTest, ExtremePositionsDoNotOverflow) {
    // INT64_MAX - 2 + 10 - 1 does not fit in int64, so the right edge must be handled without
    // overflow. The leaf lies outside W0 and marks nothing, and the same holds far to the left.
    NamedNode* leaf = Image("W0/far", INT64_MAX - 2, 0, 10, 10);
    Presented();
    MarkAreaDirty(leaf);
    EXPECT_FALSE(LayerOf(g_layers.w0)->dirty);
    LayerOf(leaf)->x = INT64_MIN + 2;
    MarkAreaDirty(leaf);
    EXPECT_FALSE(LayerOf(g_layers.w0)->dirty);
}

TEST_F(LayerTreeTest, GroupMarkingCoversTheWholeGroupAtAnyPosition) {
    NamedNode* g = Group("W0/g", -30, -40, 50, 60);
    ResetDirtyState(g_layers.root);  // the new group was never composed, so it stays dirty
    EXPECT_TRUE(LayerOf(g)->dirty);
    // Both the group and its parent must be flagged recomposed before a reset clears them.
    LayerOf(g)->recomposed = 1;
    LayerOf(g_layers.w0)->recomposed = 1;
    ResetDirtyState(g_layers.root);
    EXPECT_FALSE(LayerOf(g)->dirty);

    // The group's rectangle is its full area in its own coordinates, 0..49 by 0..59, whatever its
    // position in W0; W0 and the root are marked as well.
    MarkGroupDirty(g);
    ExpectRect(LayerOf(g)->dirtyRect, 0, 0, 49, 59);
    ExpectRect(LayerOf(g_layers.w0)->dirtyRect, 0, 0, 99, 79);
    EXPECT_TRUE(LayerOf(g_layers.root)->dirty);
}

TEST_F(LayerTreeTest, CreationFailuresReportAndCreateNothing) {
    // A path under a missing parent fails, reports a code and sets the run's stop flag.
    EXPECT_EQ(CreateGroupLayer("W0/none/g", 4, 4, 1), nullptr);
    EXPECT_EQ(g_report.lastCode, 100230);
    EXPECT_EQ(g_run.stop, 1);
    // A group 2^20 pixels square is refused with a different code and leaves no node behind.
    EXPECT_EQ(CreateGroupLayer("W0/huge", 1 << 20, 1 << 20, 1), nullptr);
    EXPECT_EQ(g_report.lastCode, 104030);
    EXPECT_EQ(FindLayerNode("W0/huge", NodeKind::Group), nullptr);
    EXPECT_EQ(g_layers.w0->childCount, 0);
}

}  // namespace
}  // namespace nv
