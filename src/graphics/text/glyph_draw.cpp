/*
 * Renders a glyph bitmap, in which a zero bit is ink, into a layer's four-byte pixels stored as
 * blue, green, red, alpha. DrawGlyphBitmap checks the style, the bitmap's size and the layer,
 * derives the row scale v, and calls DrawCell once, or nine times at offsets of t. DrawCell takes
 * a colour for each row from GradientRow. It then either sums 4 x 4 ink coverage through
 * NibbleInkTable or samples single bits. Blended writes go through BlendInk, which composites over
 * the existing colour and alpha.
 */
#include "graphics/text/glyph_draw.h"

#include "graphics/layer/layer_record.h"

namespace nv {

// Built on the first call only; for byte 0xF0 the high nibble holds no ink and the low nibble
// holds four, giving {0, 4}.
const std::array<std::array<uint8_t, 2>, 256>& NibbleInkTable() {
    static const auto table = [] {
        std::array<std::array<uint8_t, 2>, 256> t{};
        for (int b = 0; b < 256; ++b) {
            int hi = 0, lo = 0;
            for (int k = 0; k < 4; ++k) {
                hi += !((b >> (4 + k)) & 1);
                lo += !((b >> k) & 1);
            }
            t[b] = {static_cast<uint8_t>(hi), static_cast<uint8_t>(lo)};
        }
        return t;
    }();
    return table;
}

namespace {

struct RowColour {
    uint8_t b, g, r;
};

// Interpolates each channel linearly from colour1 at row 0 to colour2 at the last row: with 0 and
// 255 over 20 rows, row 10 gets 255 * 10 / 19 = 134.
RowColour GradientRow(const TextStyle& s, int row) {
    const int c1 = s.colour1 & 0xFFFFFF;
    const int c2 = s.colour2 == -1 ? c1 : (s.colour2 & 0xFFFFFF);
    const int span = s.lineHeight - 1;
    auto channel = [&](int shift) {
        int a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        return static_cast<uint8_t>(span > 0 ? a + (b - a) * row / span : a);
    };
    return {channel(0), channel(8), channel(16)};
}

// Composites colour c with weight g (1..256) over the pixel.
inline void BlendInk(uint8_t* p, RowColour c, int g) {
    const int a = p[3];
    // The new alpha is the union of g and the old alpha; with g = 256 and a = 0, na = 255 and d =
    // 256, so the colour is replaced outright.
    const int na = g + a - (g * a >> 8) - 1;
    const int d = na + 1;
    // The colour moves toward c by the ink's share g / d of the new alpha; since g * a >> 8 is
    // below g, na is at least a and d is never zero.
    p[0] = static_cast<uint8_t>(p[0] + (c.b - p[0]) * g / d);
    p[1] = static_cast<uint8_t>(p[1] + (c.g - p[1]) * g / d);
    p[2] = static_cast<uint8_t>(p[2] + (c.r - p[2]) * g / d);
    p[3] = static_cast<uint8_t>(na);
}

void DrawCell(const GlyphBitmap& bm, const TextStyle& s, int v, int64_t x0, int64_t y0, LayerRecord& layer) {
    const auto& ink = NibbleInkTable();
    const int stride = bm.Stride();
    const int side = bm.side;
    for (int r = 0; r < s.lineHeight; ++r) {
        const RowColour c = GradientRow(s, r);
        uint8_t* out = layer.Row(y0 + r) + x0 * 4;
        if (s.antialias) {
            // Antialiased rows are four times supersampled: with v = 100, row r sums bitmap rows
            // 4r to 4r + 3.
            const int64_t first = 400LL * r / v;
            for (int i = 0; i < s.size; ++i, out += 4) {
                int cov = 0;
                // Each output column reads one nibble, so column i uses byte i >> 1 and its high
                // nibble when i is even.
                const int byte = i >> 1, half = i & 1;
                if (byte < stride)
                    for (int64_t k = first; k < first + 4 && k < side; ++k)
                        cov += ink[bm.bits[static_cast<size_t>(k) * stride + byte]][half];
                if (s.blend) {
                    // The weight is 1 to 256: full coverage, alpha 255, becomes 256.
                    BlendInk(out, c, CoverageAlpha(cov) + 1);
                } else {
                    out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = CoverageAlpha(cov);
                }
            }
        } else {
            // Aliased rows sample one bitmap row, 100r / v, and read its bits most significant
            // first.
            const int64_t src = 100LL * r / v;
            const uint8_t* bits = src < side ? bm.bits.data() + static_cast<size_t>(src) * stride : nullptr;
            for (int i = 0; i < s.size; ++i, out += 4) {
                const bool isInk = bits && i < side && !(bits[i >> 3] & (0x80 >> (i & 7)));
                if (isInk) {
                    out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = 255;
                } else if (!s.blend) {
                    // Unblended cells paint opaque black where there is no ink; blended cells
                    // leave those pixels untouched.
                    out[0] = out[1] = out[2] = 0, out[3] = 255;
                }
            }
        }
    }
}

}  // namespace

bool DrawGlyphBitmap(const GlyphBitmap& bm, const TextStyle& s, int64_t x, int64_t y, int t,
                     LayerRecord& layer) {
    if (s.size < 1 || s.lineHeight < 1 || bm.side <= 0 || !layer.pixels) return false;
    if (bm.bits.size() < static_cast<size_t>(bm.side) * bm.Stride()) return false;
    // The row scale is lineHeight as a percentage of size: size 20 with lineHeight 30 gives 150,
    // while size 200 with lineHeight 1 gives 0 and is refused.
    const int v = 100 * s.lineHeight / s.size;
    if (v < 1) return false;
    // Nine offsets of t in x and y, with (0, 0) among them, drawn from the +x column to the -x
    // column.
    static constexpr int kOrder[9][2] = {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 0},
                                         {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}};
    const int draws = t > 0 ? 9 : 1;
    bool drew = false;
    for (int k = 0; k < draws; ++k) {
        const int64_t cx = t > 0 ? x + kOrder[k][0] * int64_t{t} : x;
        const int64_t cy = t > 0 ? y + kOrder[k][1] * int64_t{t} : y;
        // Each copy is kept or skipped on its own, so a thickened glyph near an edge may be drawn
        // only in part.
        if (cx < 0 || cy < 0 || cx + s.size - 1 >= layer.width || cy + s.lineHeight - 1 >= layer.height) continue;
        DrawCell(bm, s, v, cx, cy, layer);
        drew = true;
    }
    if (drew) layer.hasAlpha = 1;
    return drew;
}

}  // namespace nv
