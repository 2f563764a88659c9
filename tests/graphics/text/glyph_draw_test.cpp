// The drawing stage after the one-bit bitmap, fed hand-made bitmaps.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/layer/layer_record.h"
#include "graphics/text/glyph_draw.h"

namespace nv {
namespace {

struct TestLayer {
    LayerRecord rec;
    explicit TestLayer(int w, int h, uint32_t fill = 0) {
        rec.width = w;
        rec.height = h;
        rec.pixels = AllocLayerPixels(w, h, &rec.pixelBytes);
        for (int i = 0; i < w * h; ++i) std::memcpy(rec.pixels + 4 * i, &fill, 4);
    }
    ~TestLayer() { FreeLayerPixels(rec.pixels); }
    uint32_t At(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, rec.Row(y) + 4 * x, 4);
        return v;  // 0xAARRGGBB on little-endian
    }
};

GlyphBitmap Paper(int side = 64) {
    GlyphBitmap bm;
    bm.side = side;
    bm.bits.assign(static_cast<size_t>(side) * side / 8, 0xFF);
    return bm;
}
void Ink(GlyphBitmap& bm, int x, int y) { bm.bits[y * bm.Stride() + x / 8] &= ~(0x80 >> (x % 8)); }

TEST(GlyphDraw, NibbleTableCountsInkPerHalf) {
    const auto& t = NibbleInkTable();
    struct Case { int byte, hi, lo; } cases[] = {{0x00, 4, 4}, {0xFF, 0, 0}, {0xF0, 0, 4}, {0xA5, 2, 2}, {0x7E, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(t[c.byte][0], c.hi) << c.byte;
        EXPECT_EQ(t[c.byte][1], c.lo) << c.byte;
    }
    EXPECT_EQ(CoverageAlpha(0), 0);
    EXPECT_EQ(CoverageAlpha(4), 64);
    EXPECT_EQ(CoverageAlpha(16), 255);
    EXPECT_EQ(GlyphBitmapSide(20), 128);  // antialiased 20: an 80-pixel font in 128 x 128
    EXPECT_EQ(GlyphBitmapSide(7), 64);
}

TEST(GlyphDraw, AntialiasedCoverageAndGradient) {
    GlyphBitmap bm = Paper();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) Ink(bm, x, y);  // column 0 fully covered
        Ink(bm, 8, y);                               // column 2: one bit per row = 4
    }
    Ink(bm, 13, 13);  // cell row 3, column 3: 1 of 16
    TextStyle s;
    s.size = 4, s.lineHeight = 4, s.antialias = 1, s.blend = 0;
    s.colour1 = 0x000010, s.colour2 = 0xFF0010;
    TestLayer l(8, 8, 0x12345678);
    ASSERT_TRUE(DrawGlyphBitmap(bm, s, 1, 2, 0, l.rec));
    EXPECT_EQ(l.At(1, 2), 0xFF000010u);
    EXPECT_EQ(l.At(2, 2), 0x00000010u);   // no ink: colour with alpha 0
    EXPECT_EQ(l.At(3, 2), 0x40000010u);
    EXPECT_EQ(l.At(4, 5), 0x10FF0010u);   // last row: colour 2, coverage 1
    EXPECT_EQ(l.At(1, 3) & 0x00FF0000u, 0x00550000u);  // 255 * 1 / 3
    EXPECT_EQ(l.At(1, 4) & 0x00FF0000u, 0x00AA0000u);
    EXPECT_EQ(l.At(0, 2), 0x12345678u);   // outside the cell
    EXPECT_EQ(l.At(5, 2), 0x12345678u);
    EXPECT_EQ(l.rec.hasAlpha, 1);

    s.colour2 = -1;  // flat colour 1
    ASSERT_TRUE(DrawGlyphBitmap(bm, s, 1, 2, 0, l.rec));
    EXPECT_EQ(l.At(4, 5), 0x10000010u);
}

TEST(GlyphDraw, AntialiasedCompositeOverDestinationAlpha) {
    GlyphBitmap bm = Paper();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) Ink(bm, x, y);
        Ink(bm, 4, y);
    }
    TextStyle s;
    s.size = 2, s.lineHeight = 1, s.antialias = 1, s.blend = 1;
    s.colour1 = s.colour2 = 0x0000C8;
    {
        TestLayer l(4, 1, 0x00000000);  // transparent destination: full ink gives the colour
        ASSERT_TRUE(DrawGlyphBitmap(bm, s, 0, 0, 0, l.rec));
        EXPECT_EQ(l.At(0, 0), 0xFF0000C8u);
        // coverage 4: g = 65, A' = 64, D = 0 + 200 * 65 / 65
        EXPECT_EQ(l.At(1, 0), 0x400000C8u);
        EXPECT_EQ(l.At(2, 0), 0u);  // outside the cell
    }
    {
        TestLayer l(4, 1, 0xFF000000);  // opaque black: g = 65, A' = 255, D = 200 * 65 / 256
        ASSERT_TRUE(DrawGlyphBitmap(bm, s, 0, 0, 0, l.rec));
        EXPECT_EQ(l.At(1, 0), 0xFF000032u);
        EXPECT_EQ(l.At(2, 0), 0xFF000000u);  // no ink: g = 1 changes nothing here
    }
}

TEST(GlyphDraw, AliasedCellOrInkOnly) {
    GlyphBitmap bm = Paper();
    Ink(bm, 1, 0);
    Ink(bm, 0, 1);
    TextStyle s;
    s.size = 2, s.lineHeight = 2, s.antialias = 0, s.colour1 = s.colour2 = 0x112233;
    for (int blend : {0, 1}) {
        s.blend = static_cast<uint8_t>(blend);
        TestLayer l(2, 2, 0x80808080);
        ASSERT_TRUE(DrawGlyphBitmap(bm, s, 0, 0, 0, l.rec));
        EXPECT_EQ(l.At(1, 0), 0xFF112233u);
        EXPECT_EQ(l.At(0, 1), 0xFF112233u);
        const uint32_t paper = blend ? 0x80808080u : 0xFF000000u;
        EXPECT_EQ(l.At(0, 0), paper) << blend;
        EXPECT_EQ(l.At(1, 1), paper) << blend;
    }
}

TEST(GlyphDraw, RowScalingStretchesShortBitmapRows) {
    GlyphBitmap bm = Paper();
    Ink(bm, 0, 1);  // bitmap row 1
    TextStyle s;
    s.size = 2, s.lineHeight = 4, s.antialias = 0, s.blend = 1;  // v = 200: row r reads r / 2
    TestLayer l(2, 4, 0);
    ASSERT_TRUE(DrawGlyphBitmap(bm, s, 0, 0, 0, l.rec));
    EXPECT_EQ(l.At(0, 0), 0u);
    EXPECT_EQ(l.At(0, 1), 0u);
    EXPECT_NE(l.At(0, 2), 0u);
    EXPECT_NE(l.At(0, 3), 0u);
}

TEST(GlyphDraw, WholeCellMustBeInside) {
    GlyphBitmap bm = Paper();
    Ink(bm, 0, 0);
    TextStyle s;
    s.size = 4, s.lineHeight = 4, s.antialias = 0;
    struct Case { int x, y; bool drawn; } cases[] = {
        {0, 0, true}, {4, 4, true}, {5, 0, false}, {0, 5, false}, {-1, 0, false}, {0, -1, false}};
    for (const Case& c : cases) {
        TestLayer l(8, 8, 0x01020304);
        EXPECT_EQ(DrawGlyphBitmap(bm, s, c.x, c.y, 0, l.rec), c.drawn) << c.x << "," << c.y;
        if (!c.drawn) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) ASSERT_EQ(l.At(x, y), 0x01020304u);
            EXPECT_EQ(l.rec.hasAlpha, 0);
        }
    }
    // Styles the drawing cannot scale draw nothing.
    TestLayer l(8, 8, 0);
    for (auto [size, lh] : {std::pair{0, 4}, {4, 0}, {200, 1}}) {
        s.size = size, s.lineHeight = lh;
        EXPECT_FALSE(DrawGlyphBitmap(bm, s, 0, 0, 0, l.rec));
    }
}

TEST(GlyphDraw, ThickeningDrawsNineTimesInOrder) {
    GlyphBitmap bm = Paper();
    Ink(bm, 0, 0);
    TextStyle s;
    s.size = 2, s.lineHeight = 2, s.antialias = 0, s.colour1 = s.colour2 = 0xFFFFFF;
    const uint32_t ink = 0xFFFFFFFFu, black = 0xFF000000u;
    {   // ink only: the 3 x 3 square of ink positions
        s.blend = 1;
        TestLayer l(6, 6, 0);
        ASSERT_TRUE(DrawGlyphBitmap(bm, s, 2, 2, 1, l.rec));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(l.At(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? ink : 0u) << x << "," << y;
    }
    {   // whole cells: later draws cover earlier ones
        s.blend = 0;
        TestLayer l(6, 6, 0);
        ASSERT_TRUE(DrawGlyphBitmap(bm, s, 2, 2, 1, l.rec));
        EXPECT_EQ(l.At(1, 1), ink);    // draw 7 (-1,-1) is the last to cover it
        EXPECT_EQ(l.At(1, 3), ink);    // draw 9 (-1,+1)
        EXPECT_EQ(l.At(2, 2), black);  // draw 8 (-1,0) covers the centre ink with paper
        EXPECT_EQ(l.At(3, 3), black);  // draw 6 (0,+1) after draw 3 (+1,+1)
        EXPECT_EQ(l.At(3, 1), black);  // draw 4 (0,-1) after draw 1 (+1,-1)
        EXPECT_EQ(l.At(4, 4), black);
        EXPECT_EQ(l.At(0, 0), 0u);
    }
    {   // cells that fall outside are skipped, the others still drawn
        s.blend = 1;
        TestLayer l(3, 3, 0);
        ASSERT_TRUE(DrawGlyphBitmap(bm, s, 0, 0, 1, l.rec));
        EXPECT_EQ(l.At(0, 0), ink);
        EXPECT_EQ(l.At(1, 1), ink);
        EXPECT_EQ(l.At(1, 0), ink);
        EXPECT_EQ(l.At(2, 2), 0u);
    }
}

}  // namespace
}  // namespace nv
