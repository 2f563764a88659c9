// Drawing a rasterised glyph into a layer's pixels: 4 x 4 coverage or
// aliased bits, vertical two-colour gradient, cell or ink-only writes, and
// the nine-draw thickening.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/text/text_style.h"

namespace nv {

struct LayerRecord;

// For every byte: zero bits (ink) of the high nibble (index 0) and the low nibble (1).
const std::array<std::array<uint8_t, 2>, 256>& NibbleInkTable();
// min(255, 16c) for coverage c 0..16.
inline uint8_t CoverageAlpha(int c) { return static_cast<uint8_t>(c >= 16 ? 255 : 16 * c); }

// Draws the size x lineHeight cell of `bitmap` at (x, y) of the record, with
// thickening t (> 0: nine draws). Nothing is drawn unless each cell lies
// wholly inside the layer, or for a style with size < 1 or a row scale
// below 1. Sets the has-alpha flag when anything was drawn; returns whether
// anything was drawn. Dirty marking is the caller's.
bool DrawGlyphBitmap(const GlyphBitmap& bitmap, const TextStyle& style, int64_t x, int64_t y,
                     int thickening, LayerRecord& layer);

}  // namespace nv
