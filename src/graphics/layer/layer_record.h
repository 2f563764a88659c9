// The layer record: what one node of the layer tree shows, and how it is drawn
// onto its parent.
//
// A record is the payload of a layer node (NamedNode::payload with
// PayloadKind::Layer). Several image-layer nodes may show the same record
// (LAYER parameter 30): the record counts the nodes that refer to it and is
// released when the last one goes (ReleaseRecordRef).
//
// Pixels: width*height BGRA pixels, rows top first, stride width*4, straight
// alpha. The buffer always has one spare row plus 4 bytes beyond the picture
// (AllocLayerPixels), so row routines that touch a few bytes past the end of
// the last row stay inside the allocation; only the picture part is ever
// cleared or copied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/named_tree.h"

namespace nv {

// Inclusive rectangle in a layer's own pixels (or its parent's, as stated).
struct LayerRect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The "nothing presented" value of a presented area.
inline constexpr LayerRect kEmptyPresentedArea{999999999, 999999999, -999999999, -999999999};

// The rule-image name holds at most this many bytes (plus the terminator the
// original 261-byte field had room for).
inline constexpr size_t kRuleNameMax = 260;

// Properties the LAYER command stores for the Direct3D renderer (LAYER
// parameters 14 to 27). The CPU composer ignores them all.
struct GpuLayerProps {
    int64_t x100 = 0;       // 14: left edge in 1/100 pixel
    int64_t y100 = 0;       // 15: top edge in 1/100 pixel
    int64_t scaleX100 = 0;  // 16: horizontal scale in 1/100 percent
    int64_t scaleY100 = 0;  // 17: vertical scale in 1/100 percent
    float value18 = 0, value19 = 0, value20 = 0;  // 18..20 (stored as floats)
    int64_t value21 = 0, value22 = 0;             // 21, 22
    int16_t value23 = 0;                          // 23: 0..256
    uint32_t colour24 = 0;                        // 24: 0xRRGGBB
    uint8_t byte25 = 0;                           // 25: low byte of the argument
    std::string text26;                           // 26: at most 260 meaningful bytes
    int16_t value27 = 0;                          // 27: 0..256
    // Tile set of the GPU paste (filled by the renderer): mip level count
    // (1, 2 or 4; 0 = 1) and the record's own tile-size caps (0 = none).
    int32_t levelCount = 0;
    int32_t tileCapWidth = 0, tileCapHeight = 0;
};

inline constexpr int kGpuTextureSlots = 256;

struct LayerRecord {
    uint8_t windowRoot = 0;     // root layer of one of the four window slots
    uint8_t messageLayer = 0;   // the message text layer chosen by MESSAGE_SETUP
    int32_t markCount = 0;      // dirty markings since the last present
    LayerRect presented = kEmptyPresentedArea;  // changed since the last present
    LayerRect dirtyRect;        // still to be recomposed (group layers), own pixels
    uint8_t dirty = 0;          // dirtyRect is valid
    uint8_t wholeLayer = 0;     // the next composition presents the whole layer
    // Set by the composer when it has recomposed this group's dirty rectangle,
    // cleared by every marking: a group that is still dirty but was not
    // recomposed (hidden under a covering sibling, outside its parent, window
    // not shown) keeps its dirty rectangle through ResetDirtyState, so it is
    // never drawn later from stale pixels.
    uint8_t recomposed = 0;
    std::string ruleName;       // rule image path, resolved at composition
    int64_t refCount = 1;       // nodes sharing this record
    int64_t userValue = 0;      // LAYER parameter 38, not used by composition
    int64_t x = 0, y = 0;       // top-left pixel in the parent's pixels
    int32_t width = 1, height = 1;
    int16_t opacity = 256;      // 0..256
    int16_t ruleProgress = 256; // 0..256; 256 draws without the rule image
    int16_t ruleSoftness = 0;   // 0..256; 256 = hard edge
    uint8_t hasAlpha = 0;       // the pixels carry meaningful alpha
    uint8_t blendMode = 0;      // BlendMode 0..18 (others draw as 0)
    uint8_t visible = 1;
    // Owned, see AllocLayerPixels. Whenever width and height are both
    // positive the buffer holds at least width x height pixels; a group whose
    // size was set to 0 keeps its old buffer and is skipped.
    uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;      // size of the allocation behind `pixels`
    uint8_t changed = 0;        // changed since the last present (every marking sets it)
    uint8_t bufferReuse = 0;    // a shrinking scaling keeps the buffer (LAYER 28)
    GpuLayerProps gpu;
    std::array<void*, kGpuTextureSlots> gpuTextures{};  // owned by the renderer

    size_t PictureBytes() const {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    }
    uint8_t* Row(int64_t y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
    const uint8_t* Row(int64_t y) const {
        return pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    }
    // (x, y, x+w-1, y+h-1): the record's rectangle in its parent's pixels.
    LayerRect RectInParent() const { return {x, y, x + width - 1, y + height - 1}; }
};

// Largest pixel buffer a layer may have: script-chosen group sizes are not
// otherwise bounded, and a lazily committed allocation that large would only
// fail later, while being cleared.
inline constexpr uint64_t kMaxLayerPixelBytes = uint64_t{1} << 30;

// Bytes a pixel buffer for width x height takes: one spare row plus 4 bytes.
// 0 when the size is not positive or above kMaxLayerPixelBytes.
size_t LayerPixelBytes(int64_t width, int64_t height);

// Allocates a pixel buffer by the rule above (uncleared, 32-byte aligned), or
// null when the size is not positive or memory runs out (no report here).
uint8_t* AllocLayerPixels(int64_t width, int64_t height, size_t* bytes);
void FreeLayerPixels(uint8_t* pixels);

// Replaces the record's pixels with a fresh buffer of width x height whose
// picture part is zero (transparent black) and sets the size. -1 after
// reporting 104030 when memory runs out (the record keeps its old pixels and
// size).
int ResizeLayerPixels(LayerRecord& record, int32_t width, int32_t height);

// A zero-filled record with the defaults above, or null after reporting 100010.
LayerRecord* NewLayerRecord();

// Hook for the Direct3D renderer: releases the record's GPU textures. Null
// while no renderer is active.
using GpuTextureRelease = void (*)(LayerRecord& record);
inline GpuTextureRelease g_releaseGpuTextures = nullptr;

// Drops one node's reference; when none is left, releases the GPU textures,
// the pixels, the rule name and the record itself. Null is ignored.
void ReleaseRecordRef(LayerRecord* record);

// The layer record of a node, or null for a node without one.
inline LayerRecord* LayerOf(const NamedNode* node) {
    return (node && node->payloadKind == PayloadKind::Layer) ? static_cast<LayerRecord*>(node->payload)
                                                             : nullptr;
}

}  // namespace nv
