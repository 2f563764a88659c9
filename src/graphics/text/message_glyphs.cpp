/*
 * Keeps rasterised message glyphs in a fixed direct-mapped table of 1024 entries so that repeated
 * characters skip the rasteriser. MessageGlyph builds a key from the character code and the bold
 * and antialias flags. It hashes that key with the size and line height to pick one entry, and
 * returns that entry's bitmap when everything matches. On a miss it rasterises with slot 0's
 * raster and copies the result into the entry, evicting whatever was there. A family or pitch
 * different from the last call empties the whole table first, because neither is part of the key.
 */
#include "graphics/text/message_glyphs.h"

#include <array>
#include <string>

#include "base/sjis.h"

namespace nv {

namespace {

// 1024 entries of at most 256 x 256 bits (8 KB): a few megabytes at most,
// and a whole page of the usual sizes stays in the table.
constexpr size_t kEntries = 1024;
constexpr int kMaxKeptSide = 256;

struct KeptGlyph {
    uint32_t key = 0;  // 0 = empty
    int32_t size = 0, lineHeight = 0;
    GlyphMetrics metrics;
    GlyphBitmap bitmap;  // its buffer is reused by later glyphs of this entry
};

struct GlyphTable {
    std::string family;
    uint8_t proportional = 1;
    std::array<KeptGlyph, kEntries> entries;
};

GlyphTable& Table() {
    static GlyphTable t;
    return t;
}

}  // namespace

void ClearMessageGlyphs() {
    for (KeptGlyph& e : Table().entries) e.key = 0;
}

GlyphMetrics MessageGlyph(std::string_view ch, const TextStyle& style, const GlyphBitmap** bitmap) {
    *bitmap = nullptr;
    GlyphRaster& raster = g_fonts.rasters[0];
    const size_t len = !ch.empty() && IsSjisLead(ch[0]) ? 2 : 1;
    // Malformed input or an oversized cell bypasses the table, so the returned pointer is the
    // raster's own bitmap, which the next rasterisation with slot 0 overwrites.
    if (ch.empty() || len > ch.size() || GlyphBitmapSide(style.size) > kMaxKeptSide) {
        const GlyphMetrics m = RasteriseGlyph(raster, ch, style);
        if (m.drawn) *bitmap = &raster.bitmap;
        return m;
    }
    GlyphTable& t = Table();
    // Family and pitch are not in the key, so a change of either would otherwise return glyphs of
    // the old font.
    if (t.family != style.family || t.proportional != style.proportional) {
        ClearMessageGlyphs();
        t.family = style.family;
        t.proportional = style.proportional;
    }
    const uint32_t code = len == 2 ? (uint32_t{static_cast<uint8_t>(ch[0])} << 8) | static_cast<uint8_t>(ch[1])
                                   : static_cast<uint8_t>(ch[0]);
    // Bit 18 is always set, so a stored key is never 0 and cannot match an emptied entry. For
    // example, 'A' (0x41), not bold, antialiased, gives 0x41 | 0x20000 | 0x40000 = 0x60041.
    const uint32_t key = code | (uint32_t{style.bold != 0} << 16) | (uint32_t{style.antialias != 0} << 17) | (1u << 18);
    const uint32_t hash = (code * 2654435761u) ^ (static_cast<uint32_t>(style.size) * 40503u) ^
                          (static_cast<uint32_t>(style.lineHeight) * 9973u) ^ (key >> 16);
    // The shift folds the high bits into the low ones before the modulo. Two glyphs that land on
    // the same entry simply evict each other.
    KeptGlyph& e = t.entries[(hash ^ (hash >> 15)) % kEntries];
    // Size and line height are compared separately because the key does not hold them; the hash
    // only chooses the entry.
    if (e.key == key && e.size == style.size && e.lineHeight == style.lineHeight) {
        *bitmap = &e.bitmap;
        return e.metrics;
    }
    const GlyphMetrics m = RasteriseGlyph(raster, ch.substr(0, len), style);
    if (!m.drawn) return m;  // not kept: a failed rasterisation may succeed later
    e.key = key;
    e.size = style.size;
    e.lineHeight = style.lineHeight;
    e.metrics = m;
    e.bitmap.side = raster.bitmap.side;
    // The bits are copied rather than referenced, since slot 0's raster bitmap is rewritten on
    // every rasterisation.
    e.bitmap.bits.assign(raster.bitmap.bits.begin(), raster.bitmap.bits.end());
    *bitmap = &e.bitmap;
    return m;
}

}  // namespace nv
