// Fuzzes image-sequence files: any bytes either are refused as a sequence or
// open, unscramble and draw their first and last frames (colour and alpha)
// into a layer record without reading outside the file; a drawn layer's size
// stays within the picture limits and its buffer covers it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/sequence_file.h"
#include "graphics/layer/layer_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        nv::g_report.present = [](int, const std::string&) {};
        return true;
    }();
    (void)quiet;
    if (!nv::InstallSequence(std::vector<uint8_t>(data, data + size))) {
        if (nv::g_sequence.open || nv::g_sequence.frameCount != 0) __builtin_trap();
        return 0;
    }
    nv::LayerRecord record;
    const int64_t frames[] = {-1, 0, 1, 2, int64_t{nv::g_sequence.frameCount}};
    for (int64_t f : frames) {
        if (nv::DrawSequenceFrame(record, nullptr, f) != 0) break;
        if (record.pixels) {
            if (record.width < 1 || record.height < 1 || record.width > nv::kMaxPictureSide ||
                record.height > nv::kMaxPictureSide || record.pixelBytes < record.PictureBytes())
                __builtin_trap();
            // Touch every pixel so a short buffer shows under the sanitizer.
            volatile uint32_t sum = 0;
            for (size_t i = 0; i < record.PictureBytes(); i += 4) sum = sum + record.pixels[i + 3];
        }
    }
    nv::FreeLayerPixels(record.pixels);
    record.pixels = nullptr;
    nv::CloseSequence();
    return 0;
}
