// Rasterised message glyphs, kept: story text repeats the same kana and
// punctuation all the time, and the rasteriser costs far more than drawing a
// one-bit bitmap into the layer. A direct-mapped table keyed by character,
// size, line height, bold and antialias holds each glyph's bitmap and
// metrics; a change of slot 0's family empties it. Glyphs too large to keep
// are rasterised every time.
#pragma once

#include <string_view>

#include "graphics/text/text_fonts.h"

namespace nv {

// The bitmap and metrics of the first character of `ch` in `style`;
// `*bitmap` is null when nothing was rasterised. The bitmap stays valid until
// the next call.
GlyphMetrics MessageGlyph(std::string_view ch, const TextStyle& style, const GlyphBitmap** bitmap);

// Forgets every kept glyph.
void ClearMessageGlyphs();

}  // namespace nv
