/*
 * Lists the system font families, gives all eight slots one default family, and rasterises single
 * Shift-JIS characters through the system glyph operations into a slot's one-bit bitmap.
 * RasteriseGlyph opens the raster handle on first use and reallocates the bitmap when the size
 * changes its side. It then sets the style, renders the code point, and for proportional families
 * measures the ink to derive advance and height. DrawGlyph runs this for one slot and passes the
 * bitmap to the layer drawing step. GlyphRaster's destructor closes the handle when glyph
 * operations exist.
 */
#include "graphics/text/text_fonts.h"

#include <cstring>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "graphics/layer/layer_record.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/glyph_draw.h"
#include "sys/sys_ops.h"

namespace nv {

FontState g_fonts;

GlyphRaster::~GlyphRaster() {
    if (handle && g_sys.glyph) g_sys.glyph->closeRaster(handle);
}

namespace {

const SysFontFamily* FindFamily(std::string_view name) {
    for (const SysFontFamily& f : g_fonts.families)
        if (f.name == name) return &f;
    return nullptr;
}

// The code point of one Shift-JIS character (1 or 2 bytes).
uint32_t CodePointOf(std::string_view ch) {
    // The character is converted to UTF-8 and the first sequence is decoded. For example, bytes E3
    // 81 82 give (3 << 12) | (1 << 6) | 2 = 0x3042.
    std::string u = SjisToUtf8(ch);
    const auto* p = reinterpret_cast<const uint8_t*>(u.data());
    if (u.empty()) return 0;
    if (p[0] < 0x80) return p[0];
    if ((p[0] & 0xE0) == 0xC0 && u.size() >= 2) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    if ((p[0] & 0xF0) == 0xE0 && u.size() >= 3)
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if ((p[0] & 0xF8) == 0xF0 && u.size() >= 4)
        return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    // A lead byte without enough following bytes yields 0xFFFD, and an empty conversion yields 0.
    return 0xFFFD;
}

}  // namespace

void InitFonts() {
    const SysGlyphOps* ops = g_sys.glyph;
    g_fonts.families = ops ? ops->listFamilies() : std::vector<SysFontFamily>{};
    // The preferred Windows families, each resolved to what is installed:
    // "ＭＳ ゴシック" wins outright; otherwise the last of the others found.
    std::string chosen = g_fonts.families.empty() ? std::string() : g_fonts.families.front().name;
    auto resolve = [&](const char* utf8, std::string* out) {
        std::optional<std::string> name = Utf8ToSjis(utf8);
        return ops && name && ops->resolveFamily(*name, out);
    };
    std::string found;
    if (resolve("ＭＳ ゴシック", &found)) {
        chosen = found;
    } else {
        // Each later match overwrites the earlier one, so the last name that resolves wins.
        for (const char* n : {"標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"})
            if (resolve(n, &found)) chosen = found;
    }
    TextStyle base;
    base.family = chosen;
    const SysFontFamily* f = FindFamily(chosen);
    // A family missing from the list counts as proportional; only pitch 0 makes it fixed.
    base.proportional = f ? (f->pitch == 0 ? 0 : 1) : 1;
    for (TextStyle& s : g_fonts.slots) s = base;
    g_fonts.currentSlot = 0;
}

GlyphMetrics RasteriseGlyph(GlyphRaster& raster, std::string_view text, const TextStyle& s) {
    GlyphMetrics m;
    // Out-of-range input returns default metrics with drawn false, so callers draw nothing.
    if (text.empty() || s.size < 1 || s.size > 256 || s.lineHeight < 0) return m;
    const size_t len = IsSjisLead(text[0]) ? 2 : 1;
    if (len > text.size() || text[0] == '\0') return m;
    const SysGlyphOps* ops = g_sys.glyph;
    if (!ops) return m;
    if (!raster.handle) {
        raster.handle = ops->openRaster();
        if (!raster.handle) {
            SystemError(Msg::OutOfMemory, Then::Stop);
            return m;
        }
    }
    const int side = GlyphBitmapSide(s.size);
    if (raster.bitmap.side != side) {
        raster.bitmap.side = side;
        // 0xFF means no ink. For size 20, the side is (80 / 32) * 32 + 64 = 128, giving a stride
        // of 16 and 2048 bytes.
        raster.bitmap.bits.assign(static_cast<size_t>(side) * (side / 8), 0xFF);
    }
    // Antialiased text is requested at four times the height to fill the supersampled bitmap.
    const int height = s.antialias ? 4 * s.size : s.size;
    if (!ops->setStyle(raster.handle, s.family, height, s.bold != 0)) {
        SystemError(Msg::FontCreateFailed, Then::Stop);
        return m;
    }
    // The bitmap is reset to white so no ink from the previous character remains before rendering.
    std::memset(raster.bitmap.bits.data(), 0xFF, raster.bitmap.bits.size());
    ops->render(raster.handle, CodePointOf(text.substr(0, len)), raster.bitmap.bits.data(), side);
    m.drawn = true;
    if (!s.proportional) {
        // In a fixed pitch, a double-byte character advances the full size and a single byte
        // advances half, for example 20 or 10 at size 20.
        m.advance = len == 2 ? s.size : s.size / 2;
        m.height = s.lineHeight;
        return m;
    }
    // Ink extent: rightmost ink column and topmost ink row, in supersampled
    // units (also for aliased text, whose bitmap is at the actual scale).
    const int stride = raster.bitmap.Stride();
    int right = 0, top = side;
    for (int y = 0; y < side; ++y) {
        const uint8_t* row = raster.bitmap.bits.data() + static_cast<size_t>(y) * stride;
        for (int b = 0; b < stride; ++b) {
            if (row[b] == 0xFF) continue;
            if (top == side) top = y;
            for (int bit = 7; bit >= 0; --bit)
                if (!(row[b] & (1 << bit))) right = std::max(right, b * 8 + (7 - bit));
        }
    }
    // With the rightmost ink at column 63, the advance is 63 / 4 + 4 = 19, capped at size 20. With
    // a side of 128 and the top ink at row 40, the height is 88 / 4 + 4 = 26, capped at a line
    // height of 20.
    m.advance = std::min(s.size, right / 4 + 4);
    m.height = std::min(s.lineHeight, (side - top) / 4 + 4);
    return m;
}

int DrawGlyph(std::string_view text, int slot, int64_t x, int64_t y, int thickening, NamedNode* node) {
    // An invalid slot draws nothing and advances 0.
    if (slot < 0 || slot >= kFontSlots) return 0;
    const TextStyle& s = g_fonts.slots[slot];
    GlyphRaster& raster = g_fonts.rasters[slot];
    GlyphMetrics m = RasteriseGlyph(raster, text, s);
    if (!m.drawn) return 0;
    LayerRecord* layer = node ? LayerOf(node) : nullptr;
    // Without a layer the advance is still returned; the layer is marked dirty only when drawing
    // reports success.
    if (layer && DrawGlyphBitmap(raster.bitmap, s, x, y, thickening, *layer)) MarkAreaDirty(node);
    return m.advance;
}

}  // namespace nv
