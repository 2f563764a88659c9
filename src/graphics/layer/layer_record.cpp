/*
 * Computes, allocates and frees layer pixel buffers and creates and releases layer records.
 * LayerPixelBytes decides a buffer's size, AllocLayerPixels aligns and allocates it, and
 * ResizeLayerPixels swaps a cleared buffer into a record. ReleaseRecordRef frees the pixels and
 * the record once the last sharing node lets go.
 */
#include "graphics/layer/layer_record.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "graphics/layer/tree_report.h"
#include "sys/memory_hints.h"

namespace nv {

size_t LayerPixelBytes(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return 0;
    // width*4 + width*4*height + 4 = width*4*(height+1) + 4, checked for overflow.
    constexpr uint64_t kMax = std::numeric_limits<size_t>::max() / 2;
    // Each factor is checked against half the size_t range before multiplying, so the product
    // cannot wrap; width 100, height 50 gives 400 * 51 + 4 = 20404 bytes.
    uint64_t row = static_cast<uint64_t>(width) * 4;
    if (row > kMax) return 0;
    uint64_t rows = static_cast<uint64_t>(height) + 1;
    if (rows > kMax / row) return 0;
    uint64_t n = row * rows + 4;
    return n > kMaxLayerPixelBytes ? 0 : static_cast<size_t>(n);
}

uint8_t* AllocLayerPixels(int64_t width, int64_t height, size_t* bytes) {
    size_t n = LayerPixelBytes(width, height);
    // Zeroed first so every failure path leaves *bytes at 0.
    if (bytes) *bytes = 0;
    if (n == 0) return nullptr;
    // Pictures of a large page or more start on a large-page boundary and ask
    // for large pages (see AdviseLargePages); others are 32-byte aligned.
    const size_t align = n >= kLargePageBytes ? kLargePageBytes : 32;
    void* p = nullptr;
    // Rounds the request up to a multiple of the alignment, for example 20404 bytes at 32-byte
    // alignment become 20416.
    const size_t rounded = (n + align - 1) & ~(align - 1);
    if (posix_memalign(&p, align, rounded) != 0) return nullptr;
    if (align == kLargePageBytes) AdviseLargePages(p, rounded);
    if (bytes) *bytes = n;
    return static_cast<uint8_t*>(p);
}

void FreeLayerPixels(uint8_t* pixels) { std::free(pixels); }

int ResizeLayerPixels(LayerRecord& record, int32_t width, int32_t height) {
    size_t bytes = 0;
    uint8_t* p = AllocLayerPixels(width, height, &bytes);
    if (!p) {
        ReportPixelsOutOfMemory();
        return -1;
    }
    // Only the width x height picture is cleared; the spare row and the trailing 4 bytes stay
    // uncleared.
    std::memset(p, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The old buffer is freed only after the new one exists, so a failed resize leaves the
    // record's pixels and size untouched.
    FreeLayerPixels(record.pixels);
    record.pixels = p;
    record.pixelBytes = bytes;
    record.width = width;
    record.height = height;
    return 0;
}

LayerRecord* NewLayerRecord() {
    LayerRecord* r = new (std::nothrow) LayerRecord;
    if (!r) ReportNodeOutOfMemory();
    return r;
}

void ReleaseRecordRef(LayerRecord* record) {
    if (!record) return;
    // Other nodes still show the record while the decremented count stays positive.
    if (--record->refCount > 0) return;
    if (g_releaseGpuTextures) g_releaseGpuTextures(*record);
    FreeLayerPixels(record->pixels);
    delete record;
}

}  // namespace nv
