// GPU presentation: slot 0's composed picture is uploaded into the frame
// texture once per frame and drawn as one quad through the scaling shader of
// the GPU quality (3: cubic, 2: sharpened bilinear), on an OpenGL context of
// the system layer's GPU service (g_sys.gpu, sys/sys_gpu.h).
//
// Start-up runs GpuInitialise: the context (OpenGL 3.3 core, then OpenGL ES
// 3.0), the frame texture and the shaders. A failure shows its message and
// the caller switches to CPU presentation with the fall-back message. Every
// present first honours a pending reset (size, fullscreen, monitor change):
// all objects are made afresh, and a reset that fails moves presentation to
// the CPU for the rest of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_gpu.h"

namespace nv {

struct LayerRecord;

// The fall-back text shown whenever GPU presentation gives up (UTF-8).
inline constexpr const char* kGpuFallbackText = "GPU描画が出来ませんでした。CPU描画に移行します。";

// The offset, in texels, of the base texture coordinates: the quad's
// coordinates run from -kTexelBias / TW to 1 - kTexelBias / TW, which keeps
// every sample position just off a texel boundary at whole-number scales.
inline constexpr double kTexelBias = 1.0 / 1024.0;

struct GpuState {
    bool active = false;          // context and objects exist
    bool firstInit = true;        // capabilities are read once per run
    SysGpuApi api = SysGpuApi::GlCore33;
    int quality = 3;
    int textureW = 0, textureH = 0;
    int maxTextureW = 256, maxTextureH = 256;  // until read from the context
    int tileCapW = 0, tileCapH = 0;            // service-wide tile caps (0 = none)
    bool moviePlaying = false;    // presentation stops after the upload
    // An offscreen service's frame is read back into the window's client
    // picture; benchmarks turn this off to measure the presentation alone.
    bool readBackWindow = true;
    uint64_t presents = 0;        // frames drawn (tests)
    uint64_t resets = 0;          // re-creations after a pending reset (tests)
    // The first context's GL_RENDERER and GL_VERSION ("" when it gave none).
    std::string renderer, version;
};
extern GpuState g_gpu;

// 0: the GPU presents; 1: it cannot (its message was shown; the caller
// switches to the CPU and shows kGpuFallbackText); negative: fatal.
int GpuInitialise();

// Start-up's step: GpuInitialise, then g_present.gpuStarted (the
// environment report), and when the GPU cannot be used the switch to CPU
// presentation with kGpuFallbackText. The result of GpuInitialise.
int StartGpuPresentation();

// Slot 0's present (g_present.gpuPresent): false when the caller must fall
// back to CPU presentation.
bool GpuPresentFrame(const LayerRecord& root, int blitX, int blitY);

// Re-creates everything; 0, or -1 after moving presentation to the CPU
// (with the fall-back message).
int GpuReset();

// Releases every object and the context.
void GpuReleaseAll();

// The frame as a window surface shows it (the display rectangle at the
// blit offset, in drawable pixels), drawn again and read back as B, G, R, A
// rows. False when the GPU is not presenting or nothing was presented yet.
bool GpuReadDisplay(std::vector<uint8_t>& out, int* w, int* h);

// The whole window as its surface shows it (g_present.gpuReadWindow, for
// screenshots of the window): false for an offscreen service, whose frame
// is in the window's client picture already.
bool GpuReadWindow(std::vector<uint8_t>& out, int* w, int* h);

// Switches the process to CPU presentation (GPU off, quality 0, filtering on).
void SwitchToCpuPresentation();

}  // namespace nv
