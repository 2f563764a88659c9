/*
 * Gives decoded pictures their buffer handling and the post-decode steps: Allocate replaces any
 * earlier buffer, ApplyTransparentColour recolours pixels of alpha 0, and TakeDecodedImage hands
 * the buffer to a layer record, leaving the image without it.
 */
#include <cstring>

#include "graphics/image/image_decode.h"
#include "graphics/layer/layer_record.h"

namespace nv {

DecodedImage::~DecodedImage() { FreeLayerPixels(pixels); }

bool DecodedImage::Allocate(int32_t w, int32_t h) {
    // Freeing first keeps a repeated Allocate from leaking the earlier buffer; on failure the
    // sides drop to 0.
    FreeLayerPixels(pixels);
    pixels = AllocLayerPixels(w, h, &pixelBytes);
    if (!pixels) {
        width = height = 0;
        return false;
    }
    width = w;
    height = h;
    return true;
}

void ApplyTransparentColour(DecodedImage& image) {
    if (!image.pixels) return;
    const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    uint8_t* p = image.pixels;
    for (size_t i = 0; i < n; ++i, p += 4) {
        // Only B, G, R change; with 0x808080 each becomes 0x80.
        if (p[3] == 0) {
            p[0] = kTransparentColour & 0xFF;
            p[1] = (kTransparentColour >> 8) & 0xFF;
            p[2] = (kTransparentColour >> 16) & 0xFF;
        }
    }
}

void TakeDecodedImage(LayerRecord& record, DecodedImage& image) {
    FreeLayerPixels(record.pixels);
    record.pixels = image.pixels;
    record.pixelBytes = image.pixelBytes;
    record.width = image.width;
    record.height = image.height;
    record.hasAlpha = image.hasAlpha;
    // Clearing the pointer keeps the destructor from freeing pixels the record now owns.
    image.pixels = nullptr;
    image.pixelBytes = 0;
}

}  // namespace nv
