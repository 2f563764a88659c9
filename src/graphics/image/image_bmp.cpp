// BMP reader: the 14-byte file header and the 40-byte information header,
// then 1-, 4- and 8-bit palette pictures and 24- and 32-bit pictures, rows
// stored bottom-up. Top-down and compressed palette files are refused.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/bytes.h"
#include "core/report.h"
#include "graphics/image/image_decode.h"

namespace nv {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr size_t kPaletteOffset = kFileHeader + kInfoHeader;

// Bytes one stored row takes.
size_t RowStride(int32_t width, int bits) {
    const size_t w = static_cast<size_t>(width);
    switch (bits) {
        case 1: return ((w + 31) / 32) * 4;
        case 4: return ((w + 7) / 8) * 4;
        case 8: return (w + 3) & ~size_t{3};
        case 24: return (w * 3 + 3) & ~size_t{3};
        default: return w * 4;
    }
}

// Bytes of a row that carry pixels (the rest is padding).
size_t RowPixelBytes(int32_t width, int bits) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
}

}  // namespace

int DecodeBmp(std::span<const uint8_t> data, std::string_view name, DecodedImage& out) {
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M')
        return ScriptError(Msg::BmpNoSignature, Then::Stop, {name});
    // A file too short for its two headers has no usable pixel-data offset.
    if (data.size() < kPaletteOffset) return ScriptError(Msg::BmpBrokenHeader, Then::Stop, {name});
    ByteReader r(data);
    r.seek(10);
    const uint32_t offset = r.u32();
    if (offset <= 10) return ScriptError(Msg::BmpBrokenHeader, Then::Stop, {name});
    r.seek(kFileHeader + 4);
    const int32_t width = r.i32();
    const int32_t height = r.i32();
    r.skip(2);
    const int bits = r.u16();
    const uint32_t compression = r.u32();
    r.seek(kFileHeader + 32);
    const uint32_t coloursUsed = r.u32();

    if (width > kMaxPictureSide || height > kMaxPictureSide || width < 1)
        return ScriptError(Msg::PictureTooLarge, Then::Stop, {name});
    if (height < 0) return ScriptError(Msg::BmpTopDown, Then::Stop, {name});
    if (height == 0) return ScriptError(Msg::PictureTooLarge, Then::Stop, {name});
    // 16-bit and other bit counts are not read; like a compressed palette
    // file they are a BMP variant this reader does not decode.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return SystemError(Msg::BmpCompressedPalette, Then::Stop, {name});
    if ((bits == 4 || bits == 8) && compression != 0)
        return SystemError(Msg::BmpCompressedPalette, Then::Stop, {name});

    // The rows must lie inside the file: a header that claims more rows than
    // the file holds is broken.
    const size_t stride = RowStride(width, bits);
    const uint64_t need = uint64_t{offset} + uint64_t{stride} * static_cast<uint64_t>(height - 1) +
                          RowPixelBytes(width, bits);
    if (need > data.size()) return ScriptError(Msg::BmpBrokenHeader, Then::Stop, {name});

    std::array<uint32_t, 256> palette;
    palette.fill(0xFF000000u);
    if (bits <= 8) {
        const uint32_t limit = 1u << bits;
        const uint32_t count = coloursUsed == 0 ? limit : std::min(coloursUsed, limit);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = kPaletteOffset + size_t{4} * i;
            if (at + 3 > data.size()) break;  // entries the file does not hold stay black
            palette[i] = 0xFF000000u | uint32_t{data[at]} | (uint32_t{data[at + 1]} << 8) |
                         (uint32_t{data[at + 2]} << 16);
        }
    }

    if (!out.Allocate(width, height)) return SystemError(Msg::OutOfMemory, Then::Stop);
    out.hasAlpha = bits == 32 ? 1 : 0;
    const size_t w = static_cast<size_t>(width);
    for (int32_t k = 0; k < height; ++k) {
        const uint8_t* src = data.data() + offset + stride * static_cast<size_t>(k);
        uint8_t* dst = out.Row(height - 1 - k);
        switch (bits) {
            case 1:
                for (size_t x = 0; x < w; ++x) {
                    const uint32_t c = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                    std::memcpy(dst + 4 * x, &c, 4);
                }
                break;
            case 4:
                for (size_t x = 0; x < w; ++x) {
                    const uint32_t c = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
                    std::memcpy(dst + 4 * x, &c, 4);
                }
                break;
            case 8:
                for (size_t x = 0; x < w; ++x) std::memcpy(dst + 4 * x, &palette[src[x]], 4);
                break;
            case 24:
                for (size_t x = 0; x < w; ++x) {
                    dst[4 * x] = src[3 * x];
                    dst[4 * x + 1] = src[3 * x + 1];
                    dst[4 * x + 2] = src[3 * x + 2];
                    dst[4 * x + 3] = 255;
                }
                break;
            default:
                std::memcpy(dst, src, w * 4);
                break;
        }
    }
    return 0;
}

}  // namespace nv
