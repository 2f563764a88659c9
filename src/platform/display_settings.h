// How pictures are put on screen: the presentation switches the start-up
// settings choose (GPU or CPU, filtering, fullscreen scaling) and the GPU
// renderer's hook. The window code reads them (a GPU reset follows a mode
// change; fullscreen scaling decides the display fit) and the presenter acts
// on them, so they live here, below both.
#pragma once

#include <cstdint>
#include <vector>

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
    // The main window's picture read back from the GPU (B, G, R, A, the
    // drawable's size); null, or false, when the window's client picture
    // holds it.
    bool (*gpuReadWindow)(std::vector<uint8_t>& out, int* w, int* h) = nullptr;
    // Run by the GPU start-up once it has tried its context (g_gpu.active
    // tells whether it is up): start-up's environment report.
    void (*gpuStarted)() = nullptr;
};

inline PresentSettings g_present;

}  // namespace nv
