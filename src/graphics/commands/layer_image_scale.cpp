// LAYER_IMAGE scaling (parameters 19..23): a source rectangle given in
// 1/100 pixel resampled to a target size, into the destination or back into
// the source. Nearest, bilinear and box reuse the presentation scalers.
#include <algorithm>
#include <cstring>

#include "base/text_util.h"
#include "core/report.h"
#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/layer_tree.h"
#include "present/present.h"
#include "present/scalers.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

namespace {

// Source coordinates beyond +-32767 pixels are refused: the presentation
// scalers step in 16.16 and need spans below 65536 pixels.
constexpr int64_t kMaxCoord100 = int64_t{100} * 32767;

int ReportTargetSize(int param, int64_t pixels) {
    return ScriptError(Msg::ValueOutOfRange, Then::Stop,
                       {CmdName(kOpLayerImage), ParName(kOpLayerImage, param), pixels, 1, 8192});
}

void Nearest(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r) {
    const int tw = r.TargetW(), th = r.TargetH();
    const int64_t x0 = r.x0 / 100, y0 = r.y0 / 100, x1 = r.x1 / 100, y1 = r.y1 / 100;
    if (x1 < 0 || y1 < 0) {
        // Every target pixel maps left of or above the picture.
        std::memset(dst, 0, static_cast<size_t>(tw) * th * 4);
        return;
    }
    NearestScale(dst, src, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1),
                 srcW, srcH, tw, th);
}

// Box reduction by k = source rectangle width / target width; blocks that
// reach beyond the picture leave their target pixels 0.
void Box(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r, int64_t rectW) {
    const int tw = r.TargetW(), th = r.TargetH();
    std::memset(dst, 0, static_cast<size_t>(tw) * th * 4);
    const int64_t k = rectW / tw;
    if (k < 1) return;
    const int64_t sx = FloorDiv(r.x0, 100), sy = FloorDiv(r.y0, 100);
    auto range = [k](int64_t s, int64_t limit, int n, int64_t* first, int64_t* end) {
        *first = s < 0 ? (-s + k - 1) / k : 0;
        *end = std::min<int64_t>(n, s < limit ? (limit - s) / k : 0);
    };
    int64_t c0, c1, r0, r1;
    range(sx, srcW, tw, &c0, &c1);
    range(sy, srcH, th, &r0, &r1);
    if (c1 <= c0 || r1 <= r0) return;
    const int bk = static_cast<int>(k);
    if (c0 == 0 && c1 == tw) {
        BoxReduce(dst + static_cast<size_t>(r0) * tw * 4, tw, static_cast<int>(r1 - r0), src, srcW,
                  static_cast<int>(sx), static_cast<int>(sy + r0 * k), bk);
        return;
    }
    for (int64_t y = r0; y < r1; ++y)
        BoxReduce(dst + (static_cast<size_t>(y) * tw + c0) * 4, static_cast<int>(c1 - c0), 1, src, srcW,
                  static_cast<int>(sx + c0 * k), static_cast<int>(sy + y * k), bk);
}

}  // namespace

int RunImageScale(const ImageOpContext& ctx, int algorithm) {
    LayerRecord& src = *ctx.src;
    // The rectangle is used as given; the 1/100 values default to it.
    ScaleRect100 r;
    r.x0 = ClampFar(ArgInt(kImgSrcLeft100, 100 * ClampFar(ctx.rect.left)));
    r.y0 = ClampFar(ArgInt(kImgSrcTop100, 100 * ClampFar(ctx.rect.top)));
    r.x1 = ClampFar(ArgInt(kImgSrcRight100, 100 * ClampFar(ctx.rect.right)));
    r.y1 = ClampFar(ArgInt(kImgSrcBottom100, 100 * ClampFar(ctx.rect.bottom)));
    // Without a target size the rectangle keeps its size.
    const int64_t rectW = FloorDiv(r.x1, 100) - FloorDiv(r.x0, 100) + 1;
    const int64_t rectH = FloorDiv(r.y1, 100) - FloorDiv(r.y0, 100) + 1;
    r.w100 = ArgGiven(kImgTargetW100) ? ArgInt(kImgTargetW100) : 100 * ClampFar(ArgInt(kImgTargetW, rectW));
    r.h100 = ArgGiven(kImgTargetH100) ? ArgInt(kImgTargetH100) : 100 * ClampFar(ArgInt(kImgTargetH, rectH));
    if (r.w100 / 100 < 1 || r.w100 / 100 > 8192) return ReportTargetSize(kImgTargetW, r.w100 / 100);
    if (r.h100 / 100 < 1 || r.h100 / 100 > 8192) return ReportTargetSize(kImgTargetH, r.h100 / 100);
    if (!src.pixels || src.width <= 0 || src.height <= 0) return 0;
    // A reversed or far-off source rectangle has no picture to resample.
    for (int64_t v : {r.x0, r.y0, r.x1, r.y1})
        if (v < -kMaxCoord100 || v > kMaxCoord100) return 0;
    if (r.x1 < r.x0 || r.y1 < r.y0) return 0;
    const int tw = r.TargetW(), th = r.TargetH();
    // The area averages only reduce.
    if (algorithm >= 41 && algorithm <= 43 && (tw > rectW || th > rectH)) return 0;

    NamedNode* targetNode = ctx.dst ? ctx.dstNode : ctx.srcNode;
    LayerRecord& target = ctx.dst ? *ctx.dst : src;
    const uint8_t* from = src.pixels;
    const int srcW = src.width, srcH = src.height;
    const bool reuse = target.pixels && ((target.width == tw && target.height == th) ||
                                         (target.bufferReuse && tw < target.width && th < target.height));
    uint8_t* out = nullptr;
    size_t outBytes = 0;
    if (reuse) {
        out = target.pixels;
        // Resampling a picture into its own buffer reads a copy.
        if (out == from) {
            uint8_t* copy = ImageScratch(src.PictureBytes());
            if (!copy) return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
            std::memcpy(copy, from, src.PictureBytes());
            from = copy;
        }
    } else {
        out = NewPicture(tw, th, &outBytes);
        if (!out) return -1;
    }

    MarkAreaDirty(targetNode);
    switch (algorithm) {
        case 10: Nearest(out, from, srcW, srcH, r); break;
        case 21: {
            const int x0 = static_cast<int>(r.x0), y0 = static_cast<int>(r.y0);
            const int x1 = static_cast<int>(r.x1), y1 = static_cast<int>(r.y1);
            const int w100 = static_cast<int>(r.w100), h100 = static_cast<int>(r.h100);
            if (g_present.sseAllowed) BilinearScaleThreaded(out, from, x0, y0, x1, y1, srcW, srcH, w100, h100);
            else BilinearScaleSingle(out, from, x0, y0, x1, y1, srcW, srcH, w100, h100);
            break;
        }
        case 31: ScaleBicubic(out, from, srcW, srcH, r); break;
        case 41: ScaleAreaAverage(out, from, srcW, srcH, r, 2); break;
        case 42: ScaleAreaAverage(out, from, srcW, srcH, r, 4); break;
        case 43: ScaleAreaAverage(out, from, srcW, srcH, r, 2); break;
        case 44: Box(out, from, srcW, srcH, r, rectW); break;
        case 51: ScaleLanczos2(out, from, srcW, srcH, r); break;
        default:
            // No pixel data: a new picture starts transparent black.
            if (!reuse) std::memset(out, 0, static_cast<size_t>(tw) * th * 4);
            break;
    }
    if (reuse) {
        target.width = tw;
        target.height = th;
    } else {
        TakePicture(target, out, outBytes, tw, th);
        target.hasAlpha = src.hasAlpha;
    }
    MarkAreaDirty(targetNode);
    return 0;
}

}  // namespace nv
