// Small 24-bit BMP files made in tests, for games that need a picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace nv::test {

// A 24-bit BMP of w x h (rows bottom-up, padded to 4 bytes); colour(x, y)
// gives the blue, green and red of the pixel at (x, y), y counted from the top.
template <class Colour>
std::vector<uint8_t> Bmp24(int w, int h, Colour colour) {
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> out(54 + static_cast<size_t>(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out.data() + 54 + static_cast<size_t>(stride) * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 3> bgr = colour(x, y);
            row[3 * x + 0] = bgr[0];
            row[3 * x + 1] = bgr[1];
            row[3 * x + 2] = bgr[2];
        }
    }
    return out;
}

// A 24-bit BMP of w x h pixels of one colour.
inline std::vector<uint8_t> Bmp24(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    return Bmp24(w, h, [&](int, int) { return std::array<uint8_t, 3>{b, g, r}; });
}

}  // namespace nv::test
