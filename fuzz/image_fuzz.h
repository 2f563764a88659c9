// The body shared by the picture decoder fuzz targets: any bytes decode to a
// picture whose size is within the limits, or to a report; the post-pass then
// runs over every pixel so a short buffer would show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/report.h"
#include "graphics/image/image_decode.h"

namespace nv::fuzz {

using Decoder = int (*)(std::span<const uint8_t>, std::string_view, DecodedImage&);

inline int FuzzDecoder(Decoder decode, const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        g_report.present = [](int, const std::string&) {};
        return true;
    }();
    (void)quiet;
    DecodedImage img;
    if (decode(std::span<const uint8_t>(data, size), "fuzz", img) != 0) return 0;
    if (img.width < 1 || img.height < 1 || img.width > kMaxPictureSide || img.height > kMaxPictureSide)
        __builtin_trap();
    ApplyTransparentColour(img);
    return 0;
}

}  // namespace nv::fuzz
