// CPU presentation: puts each window slot's composed root picture on screen,
// 1:1 or scaled to the display size, through the system layer's blit.
//
// Slot 0 in window mode blits straight from the layer when the whole display
// area changed and no scaling is needed; otherwise the picture is scaled into
// the scaling buffer (bilinear when CPU filtering is on, nearest otherwise)
// and that is blitted. In fullscreen and maximised mode the picture is
// centred in the screen size; the offset is the blit offset that input
// mapping also reads (g_screen.blitX/Y). Sub-windows are always 1:1.
// A slot that becomes hidden has its window painted black once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv {

struct LayerRecord;

// Fullscreen scaling settings (engine setting index 7).
enum FullscreenScaling : int32_t { kScaleFit = 0, kScaleFill = 1, kScaleStretch = 2, kScaleNone = 3 };

struct PresentSettings {
    uint8_t gpuDrawing = 0;       // GPU renderer presents slot 0
    uint8_t gpuQuality = 0;       // 0..3
    uint8_t cpuFiltering = 1;     // bilinear instead of nearest
    uint8_t sseAllowed = 1;       // threaded packed-arithmetic bilinear variant
    int32_t fullscreenScaling = kScaleFit;
    // The GPU renderer's present of slot 0; false (or no renderer) falls back
    // to CPU presentation for good.
    bool (*gpuPresent)(const LayerRecord& root, int blitX, int blitY) = nullptr;
};

inline PresentSettings g_present;

// The scaling buffer: display width x height pixels plus one spare row and 4
// bytes; grown, never shrunk.
struct ScalingBuffer {
    uint8_t* pixels = nullptr;
    size_t bytes = 0;
};
inline ScalingBuffer g_scaling;

// Makes the scaling buffer hold at least w x h pixels (plus the spare row).
// 0, or -1 after reporting 104030 with the stop flag (the buffer is then
// absent and presentation uses only the paths that need none).
int GrowScalingBuffer(int w, int h);
void FreeScalingBuffer();

// Presents one slot (0..3). Returns the stop flag.
int PresentSlot(int slot);

}  // namespace nv
