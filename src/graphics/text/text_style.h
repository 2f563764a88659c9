// Text styles (the eight font slots) and the one-bit glyph bitmap the
// rasteriser produces and the drawing step reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {

inline constexpr int kFontSlots = 8;

struct TextStyle {
    std::string family;          // Shift-JIS family name ("" = none found)
    uint8_t proportional = 1;    // pitch of the family: 1 proportional, 0 fixed
    int32_t size = 20;           // cell width, font height (0..256)
    int32_t lineHeight = 20;     // cell height (0..256)
    uint8_t bold = 0;
    uint8_t antialias = 1;       // 0 aliased, otherwise 4 x 4 supersampled
    uint8_t blend = 0;           // 0 writes the whole cell, 1 composites the ink
    int32_t colour1 = 0xFFFFFF;  // 0xRRGGBB, top row
    int32_t colour2 = 0xFFFFFF;  // bottom row; -1 = colour1
};

// Square one-bit bitmap, rows top-down of side/8 bytes, most significant bit
// leftmost; a 0 bit is ink (drawn black on white).
struct GlyphBitmap {
    int side = 0;
    std::vector<uint8_t> bits;
    int Stride() const { return side / 8; }
};

// floor(4s/32)*32 + 64: room for a 4x supersampled cell of size s.
inline int GlyphBitmapSide(int size) { return (4 * size / 32) * 32 + 64; }

}  // namespace nv
