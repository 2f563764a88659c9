// The frame rules of the LAYER_IMAGE effects on layers of the layer tree:
// destination or in place, cropping, has-alpha decisions, the properties a
// duplicate copies, dirty marking and the reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/commands/layer_image.h"
#include "graphics/layer/layer_tree.h"

namespace nv {
namespace {

// Each test gets a fresh tree from InitLayerTree(100, 80) and a cleared stop flag. Reports are
// recorded but not shown, so a test can read g_report's code and count after an effect.
struct LayerImageEffectsTest : ::testing::Test {
    void SetUp() override {
        ResetReports();
        // An empty presenter keeps reports from being shown, while g_report still records their
        // code and count.
        g_report.present = [](int, const std::string&) {};
        g_run.stop = 0;
        ASSERT_EQ(InitLayerTree(100, 80), 0);
    }
    void TearDown() override {
        // Shutting the tree down after each test means no layer created here carries into the next
        // test.
        ShutdownLayerTree();
        ResetReports();
        g_report.present = nullptr;
        g_run.stop = 0;
    }
    // An image layer whose pixel (x, y) is (x, y, 50, 200).
    NamedNode* Image(const char* path, int32_t w, int32_t h, int64_t x = 0, int64_t y = 0) {
        // Pixel bytes hold i, j, 50 and 200 in that order, so a pixel read back tells which source
        // pixel it came from. For example, bytes 6 and 5 mean old (4, 3) brightened by 2.
        NamedNode* n = CreateLayerNode(path, false, 1);
        EXPECT_NE(n, nullptr);
        LayerRecord* r = AttachNewRecord(n);
        EXPECT_EQ(ResizeLayerPixels(*r, w, h), 0);
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                // Row(j) is where row j starts, and each pixel is 4 bytes.
                uint8_t* p = r->Row(j) + i * 4;
                p[0] = static_cast<uint8_t>(i);
                p[1] = static_cast<uint8_t>(j);
                p[2] = 50;
                p[3] = 200;
            }
        r->x = x;
        r->y = y;
        return n;
    }
    // Copies PictureBytes() bytes, enough to compare a picture before and after an effect.
    static std::vector<uint8_t> Pixels(const LayerRecord& r) {
        return std::vector<uint8_t>(r.pixels, r.pixels + r.PictureBytes());
    }
    // As after a frame that recomposed every group and was presented.
    static void SetRecomposed(NamedNode* n) {
        // Walks siblings through next and children through firstChild, marking every record it
        // finds.
        for (; n; n = n->next) {
            if (LayerRecord* r = LayerOf(n)) r->recomposed = 1;
            SetRecomposed(n->firstChild);
        }
    }
    // After this only an effect's own marks make W0 dirty, so the dirty rectangles the tests check
    // come from RunImageEffect alone.
    static void Presented() {
        SetRecomposed(g_layers.root);
        ResetDirtyState(g_layers.root);
    }
    // Defaults to the whole source as the rectangle with rectGiven false, selector value 1 and a
    // given value a. A null dst means the effect works in place.
    ImageOpContext Ctx(NamedNode* src, int selector, int64_t a, NamedNode* dst = nullptr) {
        ImageOpContext c;
        c.srcNode = src;
        c.src = LayerOf(src);
        c.dstNode = dst;
        c.dst = LayerOf(dst);
        c.selector = selector;
        c.selectorValue = 1;
        c.a = a;
        c.aGiven = true;
        c.rect = {0, 0, c.src->width - 1, c.src->height - 1};
        return c;
    }
    // Right and bottom are inclusive, so (4, 3)-(13, 12) spans 10 x 10 pixels.
    static ImageOpContext WithRect(ImageOpContext c, int64_t l, int64_t t, int64_t r, int64_t b) {
        c.rect = {l, t, r, b};
        c.rectGiven = true;
        return c;
    }
};

TEST_F(LayerImageEffectsTest, WithoutDestinationTheLayerIsCroppedToTheRectangle) {
    NamedNode* n = Image("W0/a", 30, 20, 5, 6);
    LayerRecord& r = *LayerOf(n);
    Presented();
    ASSERT_EQ(RunImageEffect(WithRect(Ctx(n, kImgBrightness, 130), 4, 3, 13, 12)), 0);
    ASSERT_EQ(r.width, 10);
    ASSERT_EQ(r.height, 10);
    EXPECT_EQ(r.x, 5);  // the position stays
    // pixel (0, 0) is old (4, 3) brightened by 2
    EXPECT_EQ(r.Row(0)[0], 6);
    // Byte 1 is old row 3 plus 2.
    EXPECT_EQ(r.Row(0)[1], 5);
    // The bottom-right (9, 9) is old (13, 12), so byte 0 is 13 + 2 = 15.
    EXPECT_EQ(r.Row(9)[9 * 4 + 0], 15);
    // Byte 3 keeps its 200 through brightness.
    EXPECT_EQ(r.Row(9)[9 * 4 + 3], 200);
    // The allocation may be larger than needed but must cover 10 x 10.
    EXPECT_GE(r.pixelBytes, LayerPixelBytes(10, 10));
    // Marked before (the old 30 x 20 area) and after.
    const LayerRecord& w0 = *LayerOf(g_layers.w0);
    ASSERT_TRUE(w0.dirty);
    EXPECT_EQ(w0.dirtyRect.left, 5);
    EXPECT_EQ(w0.dirtyRect.top, 6);
    // The old area is inclusive: 5 + 30 - 1 = 34 and 6 + 20 - 1 = 25.
    EXPECT_EQ(w0.dirtyRect.right, 34);
    EXPECT_EQ(w0.dirtyRect.bottom, 25);
}

TEST_F(LayerImageEffectsTest, WithDestinationTheSourceStaysAndTheDestinationTakesTheResult) {
    NamedNode* s = Image("W0/s", 8, 6, 1, 2);
    NamedNode* d = Image("W0/d", 3, 3, 40, 50);
    LayerRecord& src = *LayerOf(s);
    LayerRecord& dst = *LayerOf(d);
    src.hasAlpha = 1;
    dst.userValue = 7;
    const std::vector<uint8_t> before = Pixels(src);
    Presented();
    // The rectangle (2, 1)-(6, 4) gives a 5 x 4 result, which goes into d.
    ASSERT_EQ(RunImageEffect(WithRect(Ctx(s, kImgNegative, 1, d), 2, 1, 6, 4)), 0);
    EXPECT_EQ(Pixels(src), before);
    ASSERT_EQ(dst.width, 5);
    ASSERT_EQ(dst.height, 4);
    // d(0, 0) is s(2, 1), whose byte 0 is 2.
    EXPECT_EQ(dst.Row(0)[0], 255 - 2);
    // d(4, 3) is s(6, 4), whose byte 1 is its row, 4.
    EXPECT_EQ(dst.Row(3)[4 * 4 + 1], 255 - 4);
    EXPECT_EQ(dst.hasAlpha, 1);
    EXPECT_EQ(dst.x, 40);  // a plain effect moves nothing
    // userValue is not part of the result, so d keeps its 7.
    EXPECT_EQ(dst.userValue, 7);
    // The destination's area is dirty, the untouched source's is not needed.
    const LayerRecord& w0 = *LayerOf(g_layers.w0);
    ASSERT_TRUE(w0.dirty);
    EXPECT_EQ(w0.dirtyRect.left, 40);
    EXPECT_EQ(w0.dirtyRect.top, 50);
    // d is 5 x 4 at (40, 50), which covers 40..44 and 50..53 inclusive.
    EXPECT_EQ(w0.dirtyRect.right, 44);
    EXPECT_EQ(w0.dirtyRect.bottom, 53);
}

TEST_F(LayerImageEffectsTest, ThresholdAndFillsKeepTheSizeInPlaceOrAsWholeCopy) {
    NamedNode* s = Image("W0/s", 6, 5);
    LayerRecord& src = *LayerOf(s);
    const std::vector<uint8_t> before = Pixels(src);

    // With a destination: the whole source, changed only inside the rectangle.
    NamedNode* d = Image("W0/d", 2, 2);
    ASSERT_EQ(RunImageEffect(WithRect(Ctx(s, kImgThreshold, 0, d), 1, 1, 2, 2)), 0);
    EXPECT_EQ(Pixels(src), before);
    LayerRecord& dst = *LayerOf(d);
    // Threshold copies the whole 6 x 5 source into d, even with a destination; only pixels inside
    // the rectangle change.
    ASSERT_EQ(dst.width, 6);
    ASSERT_EQ(dst.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            const uint8_t* p = dst.Row(y) + x * 4;
            // Inside, threshold 0 turns bytes 0 and 2 to 255. Outside, byte 0 keeps x and byte 2
            // keeps 50, and alpha stays 200 throughout.
            EXPECT_EQ(p[0], inside ? 255 : x) << x << "," << y;
            EXPECT_EQ(p[2], inside ? 255 : 50) << x << "," << y;
            EXPECT_EQ(p[3], 200);
        }

    // Without: in place, the layer keeps its size.
    ASSERT_EQ(RunImageEffect(WithRect(Ctx(s, kImgFillOpaque, 0x010203), 4, 3, 5, 4)), 0);
    ASSERT_EQ(src.width, 6);
    ASSERT_EQ(src.height, 5);
    // 0x010203 lands as bytes 3, 2, 1 with alpha 255, so byte 0 is 3 and byte 2 is 1.
    EXPECT_EQ(src.Row(4)[5 * 4 + 0], 3);
    EXPECT_EQ(src.Row(4)[5 * 4 + 2], 1);
    EXPECT_EQ(src.Row(4)[5 * 4 + 3], 255);
    EXPECT_EQ(src.Row(2)[3 * 4 + 0], 3);  // outside: unchanged
    EXPECT_EQ(src.Row(2)[3 * 4 + 3], 200);
}

TEST_F(LayerImageEffectsTest, FillsDecideTheHasAlphaFlag) {
    struct Case {
        const char* name;
        int selector;
        int64_t a;
        bool wholeRect;
        bool withDest;
        int64_t selectorValue;
        uint8_t srcFlag;
        uint8_t wantFlag;
    } cases[] = {
        {"alpha 255 over the whole layer", kImgFillAlpha, 0xFF, true, false, 1, 1, 0},
        {"alpha 255 over a part", kImgFillAlpha, 0xFF, false, false, 1, 0, 1},
        {"alpha 128 over the whole layer", kImgFillAlpha, 0x80, true, false, 1, 0, 1},
        {"value with opaque alpha, whole", kImgFillValue, 0xFF000000 | 0x123456, true, false, 1, 1, 0},
        {"value with alpha 7, whole", kImgFillValue, 0x07123456, true, false, 1, 0, 1},
        {"opaque colour keeps the flag", kImgFillOpaque, 0x123456, true, false, 1, 1, 1},
        {"destination takes the decision", kImgFillAlpha, 0xFF, true, true, 1, 1, 0},
        {"selector value 2 sets the destination's flag", kImgFillAlpha, 0xFF, true, true, 2, 0, 1},
        {"selector value 2, opaque colour", kImgFillOpaque, 0x123456, true, true, 2, 0, 1},
        {"selector value 2 without destination: decision", kImgFillValue, -1, true, false, 2, 1, 0},
    };
    // Across the table, a fill whose alpha is 255 over the whole layer clears the flag, and a
    // partial or translucent fill sets it. An opaque colour fill keeps the flag. With a
    // destination and selector value 2, the destination's flag ends as 1.
    for (const Case& c : cases) {
        NamedNode* s = Image("W0/s", 4, 3);
        NamedNode* d = c.withDest ? Image("W0/d", 1, 1) : nullptr;
        LayerOf(s)->hasAlpha = c.srcFlag;
        ImageOpContext ctx = Ctx(s, c.selector, c.a, d);
        // A narrowed rectangle of (1, 1)-(2, 2) covers only part of the 4 x 3 layer.
        if (!c.wholeRect) ctx = WithRect(ctx, 1, 1, 2, 2);
        // Set after Ctx, which always writes 1.
        ctx.selectorValue = c.selectorValue;
        ASSERT_EQ(RunImageEffect(ctx), 0) << c.name;
        // The flag is read on the layer that took the result: the destination when there is one.
        EXPECT_EQ((d ? LayerOf(d) : LayerOf(s))->hasAlpha, c.wantFlag) << c.name;
        if (d) {
            EXPECT_EQ(LayerOf(s)->hasAlpha, c.srcFlag) << c.name << ": the source's flag is left alone";
            DeleteLayerNode(d);
        }
        // Fresh layers per case, deleted afterwards, so no flag carries into the next case.
        DeleteLayerNode(s);
    }
}

TEST_F(LayerImageEffectsTest, DuplicateCopiesTheListedProperties) {
    NamedNode* s = Image("W0/s", 5, 4, 11, 12);
    NamedNode* d = Image("W0/d", 2, 2, 60, 70);
    LayerRecord& src = *LayerOf(s);
    LayerRecord& dst = *LayerOf(d);
    src.visible = 0;
    src.opacity = 99;
    src.ruleProgress = 33;
    src.ruleSoftness = 44;
    src.blendMode = 5;
    src.hasAlpha = 1;
    src.ruleName = "rule/r1";
    src.gpu.text26 = "t26";
    src.userValue = 123;
    src.gpu.value23 = 9;
    ASSERT_EQ(RunImageEffect(WithRect(Ctx(s, kImgDuplicate, 0, d), 1, 1, 3, 2)), 0);
    EXPECT_EQ(dst.width, 3);
    EXPECT_EQ(dst.height, 2);
    // The rectangle (1, 1)-(3, 2) gives 3 x 2. d(0, 0) is s(1, 1), whose byte 0 is 1, and d(2, 1)
    // is s(3, 2), whose byte 1 is 2.
    EXPECT_EQ(dst.Row(0)[0], 1);
    EXPECT_EQ(dst.Row(1)[2 * 4 + 1], 2);
    // Duplicate copies visibility, opacity, position, rule progress and softness, blend mode, the
    // alpha flag, the rule name and gpu.text26.
    EXPECT_EQ(dst.visible, 0);
    EXPECT_EQ(dst.opacity, 99);
    EXPECT_EQ(dst.x, 11);
    EXPECT_EQ(dst.y, 12);
    EXPECT_EQ(dst.ruleProgress, 33);
    EXPECT_EQ(dst.ruleSoftness, 44);
    EXPECT_EQ(dst.blendMode, 5);
    EXPECT_EQ(dst.hasAlpha, 1);
    EXPECT_EQ(dst.ruleName, "rule/r1");
    EXPECT_EQ(dst.gpu.text26, "t26");
    EXPECT_EQ(dst.userValue, 0);  // not a listed property
    EXPECT_EQ(dst.gpu.value23, 0);
    // A plain copy moves no property.
    NamedNode* e = Image("W0/e", 1, 1, 3, 3);
    // Without a rectangle the whole 5 x 4 picture is copied; e keeps its own position and its
    // opacity of 256.
    ASSERT_EQ(RunImageEffect(Ctx(s, kImgCopy, 0, e)), 0);
    EXPECT_EQ(LayerOf(e)->x, 3);
    EXPECT_EQ(LayerOf(e)->opacity, 256);
    EXPECT_EQ(LayerOf(e)->width, 5);
    EXPECT_EQ(Pixels(*LayerOf(e)), Pixels(src));
}

TEST_F(LayerImageEffectsTest, EffectIntoItsOwnSourceAsDestination) {
    NamedNode* s = Image("W0/s", 6, 4);
    // Source and destination are the same node, so the layer itself takes the 6 x 2 result of rows
    // 0 and 1.
    ASSERT_EQ(RunImageEffect(WithRect(Ctx(s, kImgMirror, 1, s), 0, 0, 5, 1)), 0);
    LayerRecord& r = *LayerOf(s);
    ASSERT_EQ(r.width, 6);
    ASSERT_EQ(r.height, 2);
    // Mirror 1 flips left to right, so new (0, 1) is old (5, 1): bytes 5 and 1.
    EXPECT_EQ(r.Row(1)[0], 5);
    EXPECT_EQ(r.Row(1)[1], 1);
}

TEST_F(LayerImageEffectsTest, ReportsStopAndChangeNothing) {
    struct Case {
        const char* name;
        int selector;
        int64_t a;
        bool rectGiven;
        bool withDest;
        int wantCode;
    } cases[] = {
        {"mosaic with a rectangle", kImgMosaic, 4, true, false, 101283},
        {"shuffle with a rectangle", kImgShuffle, 4, true, false, 101284},
        {"copy without destination", kImgCopy, 0, false, false, 101296},
        {"duplicate without destination", kImgDuplicate, 0, false, false, 101296},
        {"brightness 257", kImgBrightness, 257, false, false, 101000},
        {"brightness -1", kImgBrightness, -1, false, false, 101000},
        {"blur 257", kImgBlur, 257, false, true, 101000},
        {"shuffle 300", kImgShuffle, 300, false, false, 101000},
        {"mirror 2", kImgMirror, 2, false, false, 101000},
        {"tone above 0xFFFFFF", kImgTone, 0x1000000, false, false, 101000},
        {"threshold 257", kImgThreshold, 257, false, false, 101000},
        {"mosaic 257", kImgMosaic, 257, false, false, 101000},
        {"negative -1", kImgNegative, -1, false, false, 101000},
        {"saturation 257", kImgSaturation, 257, false, false, 101000},
        {"flip 2", kImgVFlip, 2, false, false, 101000},
        {"sepia -1", kImgSepia, -1, false, false, 101000},
    };
    // Reports and the stop flag are reset for each case, because each refused effect leaves a code
    // in lastCode and sets g_run.stop to 1.
    for (const Case& c : cases) {
        ResetReports();
        g_report.present = [](int, const std::string&) {};
        g_run.stop = 0;
        NamedNode* s = Image("W0/s", 4, 3);
        NamedNode* d = c.withDest ? Image("W0/d", 2, 2) : nullptr;
        const std::vector<uint8_t> before = Pixels(*LayerOf(s));
        ImageOpContext ctx = Ctx(s, c.selector, c.a, d);
        if (c.rectGiven) ctx = WithRect(ctx, 0, 0, 1, 1);
        // -1 means the effect was refused. The source's size and pixels, and any destination's
        // width, must be exactly as before.
        EXPECT_EQ(RunImageEffect(ctx), -1) << c.name;
        EXPECT_EQ(g_report.lastCode, c.wantCode) << c.name;
        EXPECT_EQ(g_run.stop, 1) << c.name;
        EXPECT_EQ(LayerOf(s)->width, 4) << c.name;
        EXPECT_EQ(Pixels(*LayerOf(s)), before) << c.name;
        if (d) {
            EXPECT_EQ(LayerOf(d)->width, 2) << c.name;
            DeleteLayerNode(d);
        }
        DeleteLayerNode(s);
    }
    // Values at the ends of each range, and any value for the waves, pass.
    const std::pair<int, int64_t> fine[] = {{kImgBrightness, 256}, {kImgTone, 0xFFFFFF}, {kImgMirror, 0},
                                           {kImgHWave, -1000000}, {kImgSwirl, 1LL << 40}, {kImgFillValue, -5}};
    for (auto [selector, a] : fine) {
        ResetReports();
        g_report.present = [](int, const std::string&) {};
        NamedNode* s = Image("W0/s", 4, 3);
        EXPECT_EQ(RunImageEffect(Ctx(s, selector, a)), 0) << selector;
        // A report count of 0 means these values pass without even a warning.
        EXPECT_EQ(g_report.reportCount, 0) << selector;
        DeleteLayerNode(s);
    }
}

TEST_F(LayerImageEffectsTest, SourceWithoutPixelsDoesNothing) {
    NamedNode* n = CreateLayerNode("W0/empty", false, 1);
    ASSERT_NE(AttachNewRecord(n), nullptr);
    NamedNode* d = Image("W0/d", 2, 2);
    const std::vector<uint8_t> before = Pixels(*LayerOf(d));
    ImageOpContext ctx = Ctx(n, kImgBlur, 3, d);
    // A record with no pixels makes the effect return 0, change neither layer and report nothing.
    EXPECT_EQ(RunImageEffect(ctx), 0);
    EXPECT_EQ(LayerOf(d)->width, 2);
    EXPECT_EQ(Pixels(*LayerOf(d)), before);
    EXPECT_EQ(LayerOf(n)->pixels, nullptr);
    EXPECT_EQ(g_report.reportCount, 0);
}

TEST_F(LayerImageEffectsTest, EffectSelectorsAreExactlyTheEffects) {
    // Checks every selector up to kImgGpuPaste; only 26 to 28, 36 to 50, 53 and 54 count as
    // effects.
    for (int sel = 0; sel <= kImgGpuPaste; ++sel) {
        const bool want = sel == 26 || sel == 27 || sel == 28 || (sel >= 36 && sel <= 50) || sel == 53 || sel == 54;
        EXPECT_EQ(IsEffectSelector(sel), want) << sel;
    }
}

}  // namespace
}  // namespace nv
