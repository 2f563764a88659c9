/*
 * Copies a BGRA picture into a client picture by nearest-neighbour scaling, clipped to the client
 * and with alpha forced opaque.
 */
#include "sys/picture_blit.h"

#include <algorithm>

namespace nv {

void BlitIntoPicture(std::vector<uint8_t>& client, int clientW, int clientH, const uint8_t* pixels, int pw,
                     int ph, int stride, const SysRect& dst) {
    if (!pixels || pw <= 0 || ph <= 0 || dst.w <= 0 || dst.h <= 0) return;
    // A client buffer smaller than clientW x clientH x 4 is left untouched.
    if (client.size() < static_cast<size_t>(clientW) * clientH * 4) return;
    const int x0 = std::max(dst.x, 0), x1 = std::min(dst.x + dst.w, clientW);
    const int y0 = std::max(dst.y, 0), y1 = std::min(dst.y + dst.h, clientH);
    if (x1 <= x0) return;
    // Only the width decides the fast path. Rows are still picked through sy.
    const bool unscaled = dst.w == pw;
    for (int y = y0; y < y1; ++y) {
        // For example, with ph 240 and dst.h 480, destination row offset 5 reads source row 2. The
        // 64-bit product avoids overflow.
        const int sy = static_cast<int>(static_cast<int64_t>(y - dst.y) * ph / dst.h);
        const uint32_t* srow = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(sy) * stride);
        uint32_t* drow = reinterpret_cast<uint32_t*>(client.data()) + static_cast<size_t>(y) * clientW;
        if (unscaled) {
            for (int x = x0; x < x1; ++x) drow[x] = srow[x - dst.x] | 0xFF000000u;
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x - dst.x) * pw / dst.w);
            drow[x] = srow[sx] | 0xFF000000u;
        }
    }
}

void ClearPicture(std::vector<uint8_t>& client) {
    uint32_t* p = reinterpret_cast<uint32_t*>(client.data());
    // Each 32-bit pixel becomes 0xFF000000, which is zero colour and full alpha in little-endian
    // BGRA.
    std::fill(p, p + client.size() / 4, 0xFF000000u);
}

}  // namespace nv
