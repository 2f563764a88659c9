// The resampling kernels of LAYER_IMAGE that presentation does not have:
// bicubic, Lanczos-2 and area averages. Plain loops over tables built once
// (the kernel weights) or per call into kept buffers (the positions).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/text_util.h"
#include "graphics/commands/layer_image_ops.h"

namespace nv {

namespace {

// Bicubic kernel at t = d/256 (d = 0..512), times 256, truncated toward zero:
//   256*(1 - 2t^2 + |t|^3) up to 1, 256*(4 - 8|t| + 5t^2 - |t|^3) up to 2.
// Both are exact in integers over 65536.
std::array<int32_t, 513> MakeCubicTable() {
    std::array<int32_t, 513> k{};
    for (int64_t d = 0; d <= 512; ++d) {
        // Both pieces are the stated polynomials times 256*65536 with t = d/256, exact in 64-bit
        // integers: d = 128 gives 10485760, so 160; d = 256 and d = 512 give 0; d = 384 gives
        // -2097152, so -32.
        const int64_t v = d <= 256 ? 16777216 - 512 * d * d + d * d * d
                                   : 67108864 - 524288 * d + 1280 * d * d - d * d * d;
        // Integer division truncates toward zero, so inexact negative lobe values round toward
        // zero rather than down.
        k[d] = static_cast<int32_t>(v / 65536);
    }
    return k;
}

// Lanczos-2 weight trunc(256 * sinc(x) * sinc(x/2)) at x = d/256 (d = 0..767),
// with pi as 3.1415926535; 0 once the integer part of x exceeds 2.
std::array<int32_t, 768> MakeLanczosTable() {
    constexpr double kPi = 3.1415926535;
    auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); };
    std::array<int32_t, 768> k{};
    for (int d = 0; d < 768; ++d) {
        const double x = d / 256.0;
        // Taps read index |offset*256 - fraction| for offsets -2..2 and fractions 0..255, so the
        // largest index is 512 + 255 = 767, the last entry.
        k[d] = static_cast<int>(x) > 2 ? 0 : static_cast<int32_t>(256.0 * sinc(x) * sinc(x / 2.0));
    }
    return k;
}

const std::array<int32_t, 513> kCubic = MakeCubicTable();
const std::array<int32_t, 768> kLanczos = MakeLanczosTable();

// Per-call position tables, kept between calls.
struct KernelTables {
    // Bicubic and Lanczos keep one 24.8 position per target column and row; the area average keeps
    // n sample pixel indices per target index, with -1 outside the picture.
    std::vector<int64_t> col, row;  // 24.8 source positions, or sample pixels
    // Only grows, so entries past the current call's sizes hold earlier values that this call
    // never reads.
    void Grow(size_t w, size_t h) {
        if (col.size() < w) col.resize(w);
        if (row.size() < h) row.resize(h);
    }
};
// Shared by all three scalers; each overwrites the leading entries it needs at the start of every
// call.
KernelTables g_kt;

void Positions(std::vector<int64_t>& out, int64_t a0, int64_t a1, int64_t n100, int n) {
    for (int i = 0; i < n; ++i) out[i] = ScalePosition24_8(a0, a1, n100, i);
}

// Cubic and Lanczos weights have negative lobes, so a weighted mean near a sharp edge can fall
// below 0 or exceed 255.
uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

// Worked example: a0 = 150, a1 = 350, n100 = 300 (three target pixels) divides by 200; i = 0 gives
// 256 + 128 = 384 (1.5 px), and i = 2 gives 384 + 512 = 896 (3.5 px).
int64_t ScalePosition24_8(int64_t a0, int64_t a1, int64_t n100, int64_t i) {
    // With n100 = 100, n100 - 100 would be 0, so the divisor becomes 100 instead.
    const int64_t div = n100 == 100 ? 100 : n100 - 100;
    return 256 * FloorDiv(a0, 100) + FloorDiv(256 * (a0 - 100 * FloorDiv(a0, 100)), 100) +
           FloorDiv(256 * i * (a1 - a0), div);
}

void ScaleBicubic(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r) {
    const int tw = r.TargetW(), th = r.TargetH();
    if (!dst || !src || tw <= 0 || th <= 0) return;
    g_kt.Grow(tw, th);
    Positions(g_kt.col, r.x0, r.x1, r.w100, tw);
    Positions(g_kt.row, r.y0, r.y1, r.h100, th);
    for (int y = 0; y < th; ++y) {
        uint8_t* d = dst + static_cast<size_t>(y) * tw * 4;
        // The position is split into a whole pixel and a 1/256 fraction: py = 384 gives sy = 1, fy
        // = 128.
        const int64_t py = g_kt.row[y], sy = py >> 8;
        const int fy = static_cast<int>(py & 255);
        // A source row outside the picture blanks the whole target row, even though taps of the
        // rows next to it could reach inside.
        if (sy < 0 || sy >= srcH) {
            std::memset(d, 0, static_cast<size_t>(tw) * 4);
            continue;
        }
        for (int x = 0; x < tw; ++x, d += 4) {
            const int64_t px = g_kt.col[x], sx = px >> 8;
            const int fx = static_cast<int>(px & 255);
            if (sx < 0 || sx >= srcW) {
                std::memset(d, 0, 4);
                continue;
            }
            int64_t sum[4] = {0, 0, 0, 0}, wsum = 0;
            for (int oy = -1; oy <= 2; ++oy) {
                const int64_t yy = sy + oy;
                if (yy < 0 || yy >= srcH) continue;
                // This is the tap's distance from the position in 1/256 pixels. With fy = 128,
                // taps -1..2 get -32, 160, 160 and -32, which sum to 256.
                const int32_t ky = kCubic[std::abs(oy * 256 - fy)];
                const uint8_t* srow = src + static_cast<size_t>(yy) * srcW * 4;
                for (int ox = -1; ox <= 2; ++ox) {
                    const int64_t xx = sx + ox;
                    if (xx < 0 || xx >= srcW) continue;
                    // Dividing by 256 keeps the product on the 256 scale. Taps left out also drop
                    // out of wsum, which renormalises edge pixels.
                    const int64_t w = static_cast<int64_t>(kCubic[std::abs(ox * 256 - fx)]) * ky / 256;
                    const uint8_t* p = srow + xx * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
                    wsum += w;
                }
            }
            if (wsum <= 0) {
                // Only possible with a vanishing centre weight: the centre pixel.
                std::memcpy(d, src + (static_cast<size_t>(sy) * srcW + sx) * 4, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c) d[c] = Clamp255(sum[c] / wsum);
        }
    }
}

void ScaleLanczos2(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r) {
    const int tw = r.TargetW(), th = r.TargetH();
    if (!dst || !src || tw <= 0 || th <= 0) return;
    g_kt.Grow(tw, th);
    Positions(g_kt.col, r.x0, r.x1, r.w100, tw);
    Positions(g_kt.row, r.y0, r.y1, r.h100, th);
    // Unlike the bicubic pass, positions outside the picture are not blanked: taps up to two
    // pixels away can still reach into it.
    for (int y = 0; y < th; ++y) {
        uint8_t* d = dst + static_cast<size_t>(y) * tw * 4;
        const int64_t py = g_kt.row[y], sy = py >> 8;
        const int fy = static_cast<int>(py & 255);
        for (int x = 0; x < tw; ++x, d += 4) {
            const int64_t px = g_kt.col[x], sx = px >> 8;
            const int fx = static_cast<int>(px & 255);
            int64_t sum[4] = {0, 0, 0, 0}, wsum = 0;
            for (int oy = -2; oy <= 2; ++oy) {
                const int64_t yy = sy + oy;
                if (yy < 0 || yy >= srcH) continue;
                const int64_t ky = kLanczos[std::abs(oy * 256 - fy)];
                const uint8_t* srow = src + static_cast<size_t>(yy) * srcW * 4;
                for (int ox = -2; ox <= 2; ++ox) {
                    const int64_t xx = sx + ox;
                    if (xx < 0 || xx >= srcW) continue;
                    // Weights stay on the 65536 scale; dividing by wsum cancels the scale.
                    const int64_t w = kLanczos[std::abs(ox * 256 - fx)] * ky;
                    const uint8_t* p = srow + xx * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
                    wsum += w;
                }
            }
            if (wsum <= 0) {
                std::memset(d, 0, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c) d[c] = Clamp255(sum[c] / wsum);
        }
    }
}

void ScaleAreaAverage(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r, int n) {
    const int tw = r.TargetW(), th = r.TargetH();
    if (!dst || !src || tw <= 0 || th <= 0 || n <= 0) return;
    // Each target index needs n samples, so each table needs count * n entries.
    g_kt.Grow(static_cast<size_t>(tw) * n, static_cast<size_t>(th) * n);
    // Sample k of target index i sits at the middle of the k-th of n equal
    // parts of the stretch of the rectangle (its last pixel included) that
    // the target pixel covers; -1 marks a sample outside the picture.
    auto fill = [n](std::vector<int64_t>& out, int64_t a0, int64_t a1, int count, int limit) {
        // The +100 takes in the rectangle's last pixel: a0 = a1 = 0 still spans one pixel.
        const int64_t span = a1 - a0 + 100;
        const int64_t parts = 2 * int64_t{n} * count;
        for (int64_t s = 0; s < int64_t{count} * n; ++s) {
            // With n = 2, one target pixel, a0 = 0 and a1 = 100, span 200 and parts 4 give
            // positions 50 and 150, which are source pixels 0 and 1.
            const int64_t pos = a0 + FloorDiv((2 * s + 1) * span, parts);
            const int64_t p = FloorDiv(pos, 100);
            out[s] = (p < 0 || p >= limit) ? -1 : p;
        }
    };
    fill(g_kt.col, r.x0, r.x1, tw, srcW);
    fill(g_kt.row, r.y0, r.y1, th, srcH);
    for (int y = 0; y < th; ++y) {
        uint8_t* d = dst + static_cast<size_t>(y) * tw * 4;
        for (int x = 0; x < tw; ++x, d += 4) {
            uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
            for (int j = 0; j < n; ++j) {
                const int64_t yy = g_kt.row[static_cast<size_t>(y) * n + j];
                if (yy < 0) continue;
                const uint8_t* srow = src + static_cast<size_t>(yy) * srcW * 4;
                for (int i = 0; i < n; ++i) {
                    const int64_t xx = g_kt.col[static_cast<size_t>(x) * n + i];
                    if (xx < 0) continue;
                    const uint8_t* p = srow + xx * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++count;
                }
            }
            // The integer mean truncates.
            for (int c = 0; c < 4; ++c) d[c] = count ? static_cast<uint8_t>(sum[c] / count) : 0;
        }
    }
}

}  // namespace nv
