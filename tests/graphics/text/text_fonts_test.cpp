// Fonts through the system rasteriser (FreeType over the installed fonts).
#include <gtest/gtest.h>

#include <cstring>

#include "base/textconv.h"
#include "core/named_tree.h"
#include "graphics/layer/layer_record.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/glyph_draw.h"
#include "graphics/text/text_fonts.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

// Family names and glyph text go to the font code in Shift-JIS, so every UTF-8 literal in these
// tests goes through this conversion first.
std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8).value(); }

// An 0xFF byte is eight blank pixels, so any other byte holds at least one ink pixel; an empty
// bitmap counts as blank.
bool HasInk(const GlyphBitmap& bm) {
    for (uint8_t b : bm.bits)
        if (b != 0xFF) return true;
    return false;
}

// Looks for an exact match on the Shift-JIS name and returns nullptr when no listed family has it.
const SysFontFamily* Family(const char* utf8) {
    std::string n = Sjis(utf8);
    for (const SysFontFamily& f : g_fonts.families)
        if (f.name == n) return &f;
    return nullptr;
}

class TextFonts : public ::testing::Test {
protected:
    // The tests below dereference Family("IPAGothic") without checking it, so SetUp stops the test
    // if that family is not listed.
    void SetUp() override {
        ASSERT_NE(g_sys.glyph, nullptr);
        InitFonts();
        ASSERT_NE(Family("IPAGothic"), nullptr) << "fonts-ipafont-gothic is needed";
    }
};

// Every Japanese family must come before every non-Japanese one: once a non-Japanese family has
// been seen, any later Japanese family fails. Here pitch 0 is the fixed-pitch family and 1 the
// proportional one.
TEST_F(TextFonts, ListPutsJapaneseFirstWithPitch) {
    const auto& fams = g_fonts.families;
    ASSERT_FALSE(fams.empty());
    bool seenOther = false;
    for (const SysFontFamily& f : fams) {
        if (f.nonJapanese) seenOther = true;
        else {
            EXPECT_FALSE(seenOther) << "Japanese family after a non-Japanese one";
        }
    }
    EXPECT_EQ(Family("IPAGothic")->pitch, 0);
    EXPECT_EQ(Family("IPAGothic")->nonJapanese, 0);
    EXPECT_EQ(Family("IPAPGothic")->pitch, 1);
    // The preferred fixed-pitch gothic resolves to an installed Japanese family.
    const TextStyle& s = g_fonts.slots[0];
    EXPECT_EQ(s.proportional, 0);
    std::string installed;
    // A requested name that is not installed resolves to an installed family, while an unknown
    // name makes resolveFamily return false.
    ASSERT_TRUE(g_sys.glyph->resolveFamily(Sjis("ＭＳ Ｐゴシック"), &installed));
    EXPECT_EQ(installed, Sjis("IPAPGothic"));
    EXPECT_FALSE(g_sys.glyph->resolveFamily(Sjis("NoSuchFamily"), &installed));
    for (const TextStyle& t : g_fonts.slots) EXPECT_EQ(t.family, s.family);
}

// In fixed pitch a double-byte glyph advances the full size (24) and a single-byte one half of it
// (12). In proportional pitch the advance follows the glyph's shape but stays within (0, 24].
TEST_F(TextFonts, RasterisesJapaneseWithFixedAndProportionalAdvance) {
    GlyphRaster r;
    TextStyle s = g_fonts.slots[0];
    s.size = 24, s.lineHeight = 24;
    GlyphMetrics m = RasteriseGlyph(r, Sjis("あ"), s);
    ASSERT_TRUE(m.drawn);
    EXPECT_TRUE(HasInk(r.bitmap));
    EXPECT_EQ(r.bitmap.side, GlyphBitmapSide(24));
    EXPECT_EQ(m.advance, 24);
    EXPECT_EQ(m.height, 24);
    EXPECT_EQ(RasteriseGlyph(r, "A", s).advance, 12);

    s.family = Sjis("IPAPGothic");
    s.proportional = 1;
    int narrow = RasteriseGlyph(r, "i", s).advance;
    int wide = RasteriseGlyph(r, "W", s).advance;
    EXPECT_LT(narrow, wide);
    EXPECT_LE(wide, 24);
    EXPECT_GT(narrow, 0);
}

// recreations counts rebuilds of the style objects behind the handle. Other glyphs in the same
// style, double-byte ones included, leave it unchanged, and switching to bold costs exactly one
// rebuild.
TEST_F(TextFonts, StyleObjectsKeptUntilTheStyleChanges) {
    GlyphRaster r;
    TextStyle s = g_fonts.slots[0];
    ASSERT_TRUE(RasteriseGlyph(r, "A", s).drawn);
    const int made = g_sys.glyph->recreations(r.handle);
    RasteriseGlyph(r, "B", s);
    RasteriseGlyph(r, Sjis("漢"), s);
    EXPECT_EQ(g_sys.glyph->recreations(r.handle), made);
    s.bold = 1;
    RasteriseGlyph(r, "B", s);
    EXPECT_EQ(g_sys.glyph->recreations(r.handle), made + 1);
}

TEST_F(TextFonts, BoldHasMoreInk) {
    GlyphRaster r;
    TextStyle s = g_fonts.slots[0];
    auto inkBits = [&] {
        int n = 0;
        // A clear bit is ink, so each byte adds 8 minus its set bits.
        for (uint8_t b : r.bitmap.bits) n += 8 - __builtin_popcount(b);
        return n;
    };
    RasteriseGlyph(r, Sjis("本"), s);
    int regular = inkBits();
    s.bold = 1;
    RasteriseGlyph(r, Sjis("本"), s);
    EXPECT_GT(inkBits(), regular);
}

TEST_F(TextFonts, BadInputDrawsNothing) {
    GlyphRaster r;
    TextStyle s = g_fonts.slots[0];
    // A lone lead byte is an unfinished double-byte character.
    const std::string lead(1, '\x82');
    EXPECT_FALSE(RasteriseGlyph(r, lead, s).drawn);   // lead byte at the end
    EXPECT_FALSE(RasteriseGlyph(r, "", s).drawn);
    s.size = 0;
    EXPECT_FALSE(RasteriseGlyph(r, "A", s).drawn);
    s.size = 20;
    // With line height 0 the glyph may still rasterise, but drawing it must then fail. The record
    // is built by hand, so its pixels are freed directly.
    s.lineHeight = 0;
    GlyphMetrics m = RasteriseGlyph(r, "A", s);
    LayerRecord rec;
    rec.width = rec.height = 32;
    rec.pixels = AllocLayerPixels(32, 32, &rec.pixelBytes);
    std::memset(rec.pixels, 0, rec.PictureBytes());
    if (m.drawn) {
        EXPECT_FALSE(DrawGlyphBitmap(r.bitmap, s, 0, 0, 0, rec));
    }
    FreeLayerPixels(rec.pixels);
}

TEST_F(TextFonts, DrawGlyphAntialiasedIntoLayer) {
    LayerRecord* rec = NewLayerRecord();
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(ResizeLayerPixels(*rec, 40, 40), 0);
    std::memset(rec->pixels, 0, rec->PictureBytes());
    NamedNode node;
    node.payloadKind = PayloadKind::Layer;
    node.payload = rec;
    g_fonts.slots[3].size = 24;
    g_fonts.slots[3].lineHeight = 24;
    g_fonts.slots[3].colour1 = 0xFF0000;
    EXPECT_EQ(DrawGlyph(Sjis("国"), 3, 8, 8, 0, &node), 24);
    // The pixel bytes are in blue, green, red, alpha order, so p[2] is red and p[3] is alpha. All
    // ink must stay inside the 24-pixel cell from (8, 8) to (32, 32).
    int inked = 0, fullRed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = rec->Row(y) + 4 * x;
            if (p[3]) ++inked;
            if (p[3] == 255 && p[2] == 255) ++fullRed;
            if (x < 8 || y < 8 || x >= 32 || y >= 32) {
                ASSERT_EQ(p[3], 0);
            }
        }
    EXPECT_GT(inked, 20);
    EXPECT_GT(fullRed, 0);
    EXPECT_EQ(rec->hasAlpha, 1);
    EXPECT_EQ(DrawGlyph(Sjis("国"), 3, 17, 8, 0, &node), 24);  // one past the edge: advance only
    // The node is cleared before the record is released, so it never points at a freed record.
    node.payload = nullptr;
    node.payloadKind = PayloadKind::None;
    ReleaseRecordRef(rec);
}

}  // namespace
}  // namespace nv
