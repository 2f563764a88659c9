// LAYER_IMAGE rotation (parameter 24): the picture turned about its centre
// at the same size, into the destination or back into the source.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text_util.h"
#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/layer_tree.h"

namespace nv {

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The quarter turns copy rows and columns exactly, about the pixel centres
// (a 90-degree turn of a square picture moves no pixel off it).
void QuarterTurn(uint32_t* d, const uint32_t* s, int w, int h, int quarter) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int64_t sx = x, sy = y;
            switch (quarter) {
                case 1:
                    sx = FloorDiv(2 * int64_t{y} + w - h, 2);
                    sy = FloorDiv(int64_t{w} + h - 2 - 2 * int64_t{x}, 2);
                    break;
                case 2:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 3:
                    sx = FloorDiv(int64_t{w} + h - 2 - 2 * int64_t{y}, 2);
                    sy = FloorDiv(2 * int64_t{x} + h - w, 2);
                    break;
                default: break;
            }
            const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
            d[static_cast<size_t>(y) * w + x] = inside ? s[static_cast<size_t>(sy) * w + sx] : 0;
        }
    }
}

// First and end (exclusive) x in [0, n) with lo < start + x * step < hi.
void LinearSpan(int64_t start, int64_t step, int64_t lo, int64_t hi, int n, int64_t* first, int64_t* end) {
    int64_t a = 0, b = n;
    if (step == 0) {
        if (!(start > lo && start < hi)) b = 0;
    } else if (step > 0) {
        a = FloorDiv(lo - start, step) + 1;
        b = CeilDiv(hi - start, step);
    } else {
        a = FloorDiv(hi - start, step) + 1;
        b = CeilDiv(lo - start, step);
    }
    *first = std::max<int64_t>(a, 0);
    *end = std::min<int64_t>(b, n);
}

}  // namespace

void RotatePicture(uint8_t* dst, const uint8_t* src, int w, int h, int64_t degrees, int variant) {
    if (!dst || !src || w <= 0 || h <= 0) return;
    const int a = static_cast<int>(((degrees % 360) + 360) % 360);
    uint32_t* d = reinterpret_cast<uint32_t*>(dst);
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src);
    if (a % 90 == 0) {
        if (a == 0) std::memcpy(dst, src, static_cast<size_t>(w) * h * 4);
        else QuarterTurn(d, s, w, h, a / 90);
        return;
    }
    constexpr double kPi = 3.1415926535;
    const double rad = a * kPi / 180.0;
    const int64_t c = static_cast<int64_t>(std::cos(rad) * 65536.0);
    const int64_t sn = static_cast<int64_t>(std::sin(rad) * 65536.0);
    const int64_t cx = w / 2, cy = h / 2;
    // Target (x, y) reads source column X / 65536 and row Y / 65536
    // (truncated toward zero) with, per column step, X += c and Y -= sn:
    //   X = cx*65536 + (x - cx)*c + (y - cy)*sn
    //   Y = cy*65536 - (x - cx)*sn + (y - cy)*c
    // A positive angle turns the picture clockwise on screen.
    const int64_t xLimit = int64_t{w} * 65536, yLimit = int64_t{h} * 65536;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = d + static_cast<size_t>(y) * w;
        const int64_t dy = y - cy;
        const int64_t x0 = cx * 65536 - cx * c + dy * sn;
        const int64_t y0 = cy * 65536 + cx * sn + dy * c;
        int64_t first = 0, end = w;
        if (variant == 2) {
            // Inside means -65536 < X < w*65536 and the same for Y; X and Y
            // are linear in x, so the inside columns are one span.
            int64_t f1, e1, f2, e2;
            LinearSpan(x0, c, -65536, xLimit, w, &f1, &e1);
            LinearSpan(y0, -sn, -65536, yLimit, w, &f2, &e2);
            first = std::max(f1, f2);
            end = std::min(e1, e2);
            if (end <= first) {
                std::memset(row, 0, static_cast<size_t>(w) * 4);
                continue;
            }
            std::memset(row, 0, static_cast<size_t>(first) * 4);
            std::memset(row + end, 0, static_cast<size_t>(w - end) * 4);
            // Both ends inside means every column between is (linearity).
            auto inside = [&](int64_t x) {
                const int64_t X = x0 + x * c, Y = y0 - x * sn;
                return X > -65536 && X < xLimit && Y > -65536 && Y < yLimit;
            };
            if (inside(first) && inside(end - 1)) {
                int64_t X = x0 + first * c, Y = y0 - first * sn;
                for (int64_t x = first; x < end; ++x, X += c, Y -= sn)
                    row[x] = s[static_cast<size_t>(Y / 65536) * w + static_cast<size_t>(X / 65536)];
                continue;
            }
        }
        int64_t X = x0, Y = y0;
        for (int x = 0; x < w; ++x, X += c, Y -= sn) {
            const int64_t sx = X / 65536, sy = Y / 65536;
            row[x] = (X > -65536 && sx < w && Y > -65536 && sy < h) ? s[static_cast<size_t>(sy) * w + sx] : 0;
        }
    }
}

int RunImageRotate(const ImageOpContext& ctx, int variant) {
    LayerRecord& src = *ctx.src;
    if (!src.pixels || src.width <= 0 || src.height <= 0) return 0;
    if (variant != 1 && variant != 2) return 0;
    NamedNode* targetNode = ctx.dst ? ctx.dstNode : ctx.srcNode;
    LayerRecord& target = ctx.dst ? *ctx.dst : src;
    const int w = src.width, h = src.height;
    const int64_t angle = ((ctx.a % 360) + 360) % 360;
    MarkAreaDirty(targetNode);
    if (&target != &src && target.pixels && target.pixels != src.pixels && target.width == w &&
        target.height == h) {
        RotatePicture(target.pixels, src.pixels, w, h, angle, variant);
    } else {
        size_t bytes = 0;
        uint8_t* px = NewPicture(w, h, &bytes);
        if (!px) return -1;
        RotatePicture(px, src.pixels, w, h, angle, variant);
        TakePicture(target, px, bytes, w, h);
    }
    target.hasAlpha = angle % 180 != 0 ? 1 : src.hasAlpha;
    MarkAreaDirty(targetNode);
    return 0;
}

}  // namespace nv
