// Helpers for the picture tests: ImageMagick as a file maker and reference
// reader, raw pixel comparison, and small hand-made BMP/GIF files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image/image_decode.h"

namespace nv::testing {

// ImageMagick 6 under its versioned name (another `convert` may come first
// on the path).
inline std::string Magick() {
    return std::filesystem::exists("/usr/bin/convert-im6.q16") ? "/usr/bin/convert-im6.q16" : "convert";
}

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline bool Sh(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// A scratch folder for one test.
inline std::filesystem::path ScratchDir(const std::string& tag) {
    auto d = std::filesystem::temp_directory_path() / ("nvrt-img-" + std::to_string(::getpid()) + "-" + tag);
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// A real photograph to derive test files from: ImageMagick's built-in rose,
// enlarged to an odd width so every row stride has padding.
inline std::filesystem::path Photo(const std::filesystem::path& dir) {
    auto p = dir / "photo.png";
    if (!std::filesystem::exists(p)) {
        EXPECT_TRUE(Sh(Magick() + " rose: -resize 211x -define png:exclude-chunks=all " + p.string()));
    }
    return p;
}

// A picture as B, G, R, A bytes, rows top first.
struct Bgra {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
};

// ImageMagick's reading of a file (first frame), 16-bit samples cut to 8.
inline Bgra MagickRead(const std::filesystem::path& file) {
    Bgra out;
    auto raw = file.string() + ".rgba";
    auto size = file.string() + ".size";
    if (!Sh(Magick() + " '" + file.string() + "[0]' -depth 16 rgba:" + raw) ||
        !Sh("/usr/bin/identify-im6.q16 -format '%w %h' '" + file.string() + "[0]' > " + size))
        return out;
    std::ifstream(size) >> out.width >> out.height;
    const auto bytes = ReadAll(raw);
    const size_t n = static_cast<size_t>(out.width) * out.height;
    if (bytes.size() != n * 8) return Bgra{};
    out.px.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        // Big-endian 16-bit R, G, B, A; the high byte is the 8-bit sample.
        out.px[4 * i + 0] = bytes[8 * i + 4];
        out.px[4 * i + 1] = bytes[8 * i + 2];
        out.px[4 * i + 2] = bytes[8 * i + 0];
        out.px[4 * i + 3] = bytes[8 * i + 6];
    }
    return out;
}

inline void TransparentColour(Bgra& b) {
    for (size_t i = 0; i < b.px.size(); i += 4)
        if (b.px[i + 3] == 0) b.px[i] = b.px[i + 1] = b.px[i + 2] = 0x80;
}

// Compares a decoded picture with a reference; reports the first difference.
inline ::testing::AssertionResult SamePixels(const DecodedImage& img, const Bgra& ref) {
    if (img.width != ref.width || img.height != ref.height)
        return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height << ", expected "
                                             << ref.width << "x" << ref.height;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(y) * img.width + x) * 4 + c;
                if (img.pixels[i] != ref.px[i])
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") byte " << c << ": " << int(img.pixels[i])
                           << ", expected " << int(ref.px[i]);
            }
    return ::testing::AssertionSuccess();
}

// ---- hand-made BMP ---------------------------------------------------------

struct BmpLayout {
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;  // B | G<<8 | R<<16
    std::vector<uint8_t> rows;      // stored rows, bottom-up, with their padding
    uint32_t offset = 0;            // 0: right after the palette
    const char* magic = "BM";
};

inline std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
    std::vector<uint8_t> f;
    auto u16 = [&](uint32_t v) { f.push_back(v & 0xFF); f.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const uint32_t offset = s.offset ? s.offset : static_cast<uint32_t>(54 + 4 * s.palette.size());
    f.push_back(static_cast<uint8_t>(s.magic[0]));
    f.push_back(static_cast<uint8_t>(s.magic[1]));
    u32(static_cast<uint32_t>(offset + s.rows.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<uint32_t>(s.width));
    u32(static_cast<uint32_t>(s.height));
    u16(1);
    u16(s.bits);
    u32(s.compression);
    u32(static_cast<uint32_t>(s.rows.size()));
    u32(2835);
    u32(2835);
    u32(s.coloursUsed);
    u32(0);
    for (uint32_t c : s.palette) u32(c);
    f.resize(offset, 0);
    f.insert(f.end(), s.rows.begin(), s.rows.end());
    return f;
}

}  // namespace nv::testing
