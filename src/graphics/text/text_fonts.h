// The font list, the eight font slots and one-character rasterisation and
// drawing (the system rasteriser turns a character into a one-bit bitmap;
// everything after that is glyph_draw).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/text/text_style.h"
#include "sys/sys_glyph.h"

namespace nv {

struct NamedNode;

// A slot's rendering objects, re-created only when the style changes.
struct GlyphRaster {
    SysGlyphRaster* handle = nullptr;
    GlyphBitmap bitmap;
    ~GlyphRaster();
};

struct FontState {
    std::vector<SysFontFamily> families;
    std::array<TextStyle, kFontSlots> slots;
    std::array<GlyphRaster, kFontSlots> rasters;
    int currentSlot = 0;
};

extern FontState g_fonts;

// Enumerates the families and gives every slot the default style with the
// preferred Japanese family.
void InitFonts();

struct GlyphMetrics {
    int advance = 0;
    int height = 0;
    bool drawn = false;   // a bitmap was produced
};

// Rasterises the first character of `text` (one byte, or two for a Shift-JIS
// lead byte; a lead byte without its trail byte is nothing) in `style` into
// raster.bitmap. Empty text, size 0 or a failed rasteriser give no bitmap.
GlyphMetrics RasteriseGlyph(GlyphRaster& raster, std::string_view text, const TextStyle& style);

// Rasterises and draws the first character of `text` with its cell's
// top-left at (x, y) of the layer node, then marks the layer dirty. Returns
// the advance.
int DrawGlyph(std::string_view text, int slot, int64_t x, int64_t y, int thickening, NamedNode* layer);

}  // namespace nv
