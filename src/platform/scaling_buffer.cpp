/*
 * Holds the one malloc'd scaling buffer; GrowScalingBuffer replaces it only with a larger block,
 * and FreeScalingBuffer releases it.
 */
#include "platform/scaling_buffer.h"

#include <cstdlib>

#include "core/report.h"

namespace nv {

int GrowScalingBuffer(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    // One spare row, the picture and 4 bytes: for 640 x 480 that is 2560 + 1228800 + 4 = 1231364
    // bytes.
    const size_t need = static_cast<size_t>(w) * 4 + static_cast<size_t>(w) * 4 * static_cast<size_t>(h) + 4;
    if (g_scaling.pixels && g_scaling.bytes >= need) return 0;
    FreeScalingBuffer();
    g_scaling.pixels = static_cast<uint8_t*>(std::malloc(need));
    if (!g_scaling.pixels) {
        // The diagnostic line goes to the discarding diagnostic sink.
        SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
        return -1;
    }
    g_scaling.bytes = need;
    return 0;
}

void FreeScalingBuffer() {
    std::free(g_scaling.pixels);
    g_scaling = ScalingBuffer{};
}

}  // namespace nv
