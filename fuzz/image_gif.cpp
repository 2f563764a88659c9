// Fuzzes the GIF picture path: any bytes decode to a picture whose size
// is within the limits, or to a report; the post-pass then runs over every
// pixel so a short buffer would show.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "graphics/image/image_decode.h"
#include "script/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        nv::g_report.present = [](int, const std::string&) {};
        return true;
    }();
    (void)quiet;
    nv::DecodedImage img;
    if (nv::DecodeGif(std::span<const uint8_t>(data, size), "fuzz", img) != 0) return 0;
    if (img.width < 1 || img.height < 1 || img.width > nv::kMaxPictureSide || img.height > nv::kMaxPictureSide)
        __builtin_trap();
    nv::ApplyTransparentColour(img);
    return 0;
}
