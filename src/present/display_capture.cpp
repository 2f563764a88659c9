#include "present/display_capture.h"

#include <algorithm>
#include <cstring>

#include "platform/display_settings.h"
#include "platform/window_slots.h"
#include "present/gpu_present.h"
#include "sys/sys_gpu.h"
#include "sys/sys_ops.h"

namespace nv {

bool ReadDisplayPicture(ScreenPicture& out) {
    // A window surface is read back from the GPU; an offscreen service's
    // frame is in the client picture already.
    if (g_present.gpuDrawing && g_gpu.active && !g_sys.gpu->offscreen)
        return GpuReadDisplay(out.pixels, &out.width, &out.height);
    std::vector<uint8_t> client;
    int cw = 0, ch = 0;
    if (!g_sys.windows.readWindowPixels(0, client, &cw, &ch) || cw <= 0 || ch <= 0) return false;
    // The picture's place in the client area: letterboxed in fullscreen and
    // maximised mode, below the menu bar in window mode.
    const int x = std::clamp(g_screen.blitX, 0, cw);
    const int y = std::clamp(g_screen.blitY, 0, ch);
    const int w = std::min(g_screen.displayW, cw - x), h = std::min(g_screen.displayH, ch - y);
    if (w <= 0 || h <= 0) return false;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; ++r)
        std::memcpy(&out.pixels[static_cast<size_t>(r) * w * 4],
                    &client[(static_cast<size_t>(y + r) * cw + x) * 4], static_cast<size_t>(w) * 4);
    return true;
}

int WriteDisplayPng(const std::string& path) {
    ScreenPicture picture;
    if (!ReadDisplayPicture(picture) || WriteScreenPng(path, picture) != 0) return -1;
    g_screenshotsTaken.push_back(path);
    return 0;
}

}  // namespace nv
