// Glyph rasteriser operations of the system layer (g_sys.glyph): the font
// families the system offers and one-character rendering into a one-bit
// bitmap. The engine does everything after the one-bit bitmap itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

struct SysFontFamily {
    std::string name;          // Shift-JIS
    uint8_t pitch = 1;         // 1 proportional (or default), 0 fixed, 255 unknown
    uint8_t nonJapanese = 1;   // 0 when the family covers Japanese
};

// A rasteriser instance: keeps the face and size of its last style, so
// rendering with an unchanged style creates nothing.
struct SysGlyphRaster;

struct SysGlyphOps {
    // Every family, Japanese families first, then the rest, each group in
    // name order.
    std::vector<SysFontFamily> (*listFamilies)() = nullptr;
    // The installed family that stands in for a well-known Windows family
    // name (Shift-JIS); false when there is none.
    bool (*resolveFamily)(std::string_view name, std::string* installed) = nullptr;
    SysGlyphRaster* (*openRaster)() = nullptr;
    void (*closeRaster)(SysGlyphRaster* raster) = nullptr;
    // Selects family (Shift-JIS), cell height in pixels and weight. Re-creates
    // the face / size only when they differ from the last call. false when the
    // family has no usable face.
    bool (*setStyle)(SysGlyphRaster* raster, std::string_view family, int height, bool bold) = nullptr;
    // Renders one character (Unicode code point) as a cell drawn at (0, 0):
    // ink clears bits (0 = ink, 1 = paper) of the side x side top-down bitmap,
    // rows of side/8 bytes, most significant bit leftmost. The caller fills
    // the bitmap with paper first. false when nothing could be rendered.
    bool (*render)(SysGlyphRaster* raster, uint32_t codePoint, uint8_t* bits, int side) = nullptr;
    // Number of style changes that re-created the face or size (for tests).
    int (*recreations)(const SysGlyphRaster* raster) = nullptr;
};

// The FreeType + fontconfig implementation both backends use.
extern const SysGlyphOps kFontconfigGlyphOps;

}  // namespace nv
