// Buffers shared by the LAYER_IMAGE operations.
#include <cstdlib>
#include <cstring>

#include "core/report.h"
#include "graphics/commands/layer_image_ops.h"

namespace nv {

uint8_t* ImageScratch(size_t bytes) {
    // Grown to the largest copy ever needed and kept: the operations run on
    // the frame thread only, one at a time.
    static uint8_t* buffer = nullptr;
    static size_t size = 0;
    if (bytes > size) {
        void* p = std::realloc(buffer, bytes);
        if (!p) return nullptr;
        buffer = static_cast<uint8_t*>(p);
        size = bytes;
    }
    return buffer;
}

uint8_t* NewPicture(int64_t w, int64_t h, size_t* bytes) {
    uint8_t* p = AllocLayerPixels(w, h, bytes);
    if (!p) SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
    return p;
}

void TakePicture(LayerRecord& rec, uint8_t* pixels, size_t bytes, int32_t w, int32_t h) {
    if (rec.pixels != pixels) FreeLayerPixels(rec.pixels);
    rec.pixels = pixels;
    rec.pixelBytes = bytes;
    rec.width = w;
    rec.height = h;
}

}  // namespace nv
