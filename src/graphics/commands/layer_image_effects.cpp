// The pixel effects of LAYER_IMAGE with their frame rules: which picture an
// effect writes, where the result goes, the checks of A and of the rectangle,
// and the dirty marking. The pixel work itself is graphics/image/effects.h.
//
// With a destination layer a new picture is made (rw x rh, or for the
// threshold and the fills the whole source as a copy) and the destination
// takes it. Without one, the threshold and the fills change the source in
// place and every other effect crops the source to the rectangle.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/report.h"
#include "graphics/commands/layer_image.h"
#include "graphics/image/effects.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/layer/tree_report.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {
namespace {

enum class EffectShape : uint8_t {
    None,     // not an effect selector
    Rect,     // writes a new rw x rh picture
    InPlace,  // changes the rectangle of a whole-size picture (threshold, fills)
};

struct EffectEntry {
    EffectShape shape = EffectShape::None;
    void (*routine)(const EffectArgs&) = nullptr;
    bool ranged = false;  // A must lie in lo..hi
    int64_t lo = 0, hi = 0;
    // The report for rectangle parameters (effects on the whole layer only);
    // Msg{} where they are allowed.
    Msg rectError{};
};

constexpr int kSelectorCount = kImgGpuPaste + 1;

constexpr EffectEntry Rect(void (*routine)(const EffectArgs&), int64_t lo, int64_t hi,
                           Msg rectError = {}) {
    return {EffectShape::Rect, routine, true, lo, hi, rectError};
}
constexpr EffectEntry RectAnyA(void (*routine)(const EffectArgs&)) {
    return {EffectShape::Rect, routine, false, 0, 0, {}};
}
constexpr EffectEntry InPlace(void (*routine)(const EffectArgs&), bool ranged, int64_t lo, int64_t hi) {
    return {EffectShape::InPlace, routine, ranged, lo, hi, {}};
}

// One entry per selector parameter; filled once.
constexpr std::array<EffectEntry, kSelectorCount> MakeEffectTable() {
    std::array<EffectEntry, kSelectorCount> t{};
    t[kImgBrightness] = Rect(EffectBrightness, 0, 256);
    t[kImgBlur] = Rect(EffectBlur, 0, 256);
    t[kImgDuplicate] = RectAnyA(EffectCopy);
    t[kImgCopy] = RectAnyA(EffectCopy);
    t[kImgShuffle] = Rect(EffectShuffle, 0, 256, Msg::RectangleWithShuffle);
    t[kImgMirror] = Rect(EffectMirror, 0, 1);
    t[kImgTone] = Rect(EffectTone, 0, 0xFFFFFF);
    t[kImgThreshold] = InPlace(EffectThreshold, true, 0, 256);
    t[kImgMosaic] = Rect(EffectMosaic, 0, 256, Msg::RectangleWithMosaic);
    t[kImgHWave] = RectAnyA(EffectWaveH);
    t[kImgVWave] = RectAnyA(EffectWaveV);
    t[kImgBothWaves] = RectAnyA(EffectWaveBoth);
    t[kImgFillOpaque] = InPlace(EffectFillOpaque, false, 0, 0);
    t[kImgFillAlpha] = InPlace(EffectFillAlpha, false, 0, 0);
    t[kImgFillValue] = InPlace(EffectFillValue, false, 0, 0);
    t[kImgNegative] = Rect(EffectNegative, 0, 1);
    t[kImgSaturation] = Rect(EffectSaturation, 0, 256);
    t[kImgVFlip] = Rect(EffectVFlip, 0, 1);
    t[kImgSepia] = Rect(EffectSepia, 0, 0xFFFFFF);
    t[kImgSwirl] = RectAnyA(EffectSwirl);
    return t;
}
constexpr auto kEffects = MakeEffectTable();

const EffectEntry* EntryFor(int selector) {
    if (selector < 0 || selector >= kSelectorCount) return nullptr;
    const EffectEntry& e = kEffects[static_cast<size_t>(selector)];
    return e.shape == EffectShape::None ? nullptr : &e;
}

PictureView ViewOf(LayerRecord& r) { return {r.pixels, r.width, r.height}; }

// The rectangle clamped to the picture; false when nothing of it remains.
bool ClampRect(const LayerRect& in, const LayerRecord& r, PictureRect& out) {
    const int64_t w = r.width, h = r.height;
    const int64_t left = std::clamp<int64_t>(in.left, 0, w - 1), right = std::clamp<int64_t>(in.right, 0, w - 1);
    const int64_t top = std::clamp<int64_t>(in.top, 0, h - 1), bottom = std::clamp<int64_t>(in.bottom, 0, h - 1);
    if (left > right || top > bottom) return false;
    out = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
           static_cast<int32_t>(bottom)};
    return true;
}

// The has-alpha decision of the alpha-writing fills: an opaque alpha written
// over the whole layer leaves a picture without meaningful alpha.
bool FillLeavesAlpha(int selector, int64_t a, const PictureRect& rc, const LayerRecord& src) {
    const uint8_t alpha = static_cast<uint8_t>(selector == kImgFillAlpha ? a : a >> 24);
    const bool whole = rc.left == 0 && rc.top == 0 && rc.right == src.width - 1 && rc.bottom == src.height - 1;
    return !(alpha == 255 && whole);
}

// Gives the record a new picture (its old buffer is freed).
void TakePicture(LayerRecord& r, uint8_t* pixels, size_t bytes, int32_t width, int32_t height) {
    FreeLayerPixels(r.pixels);
    r.pixels = pixels;
    r.pixelBytes = bytes;
    r.width = width;
    r.height = height;
}

// What duplicate-with-properties (53) copies besides the picture.
void CopyDuplicateProperties(const LayerRecord& src, LayerRecord& dst) {
    dst.visible = src.visible;
    dst.opacity = src.opacity;
    dst.x = src.x;
    dst.y = src.y;
    dst.ruleProgress = src.ruleProgress;
    dst.ruleSoftness = src.ruleSoftness;
    dst.blendMode = src.blendMode;
    dst.hasAlpha = src.hasAlpha;
    dst.ruleName = src.ruleName;
    dst.gpu.text26 = src.gpu.text26;
}

}  // namespace

int RunImageEffect(const ImageOpContext& ctx) {
    const EffectEntry* e = EntryFor(ctx.selector);
    if (!e || !ctx.src || !ctx.srcNode) return 0;
    if (e->rectError != Msg{} && ctx.rectGiven) return ReportSelector(e->rectError, ctx.selector);
    const bool isCopy = ctx.selector == kImgDuplicate || ctx.selector == kImgCopy;
    if (isCopy && !ctx.dst) return ReportSelector(Msg::CopyWithoutDestination, ctx.selector);
    if (e->ranged && (ctx.a < e->lo || ctx.a > e->hi)) return ReportValueARange(ctx.a, e->lo, e->hi);

    LayerRecord& src = *ctx.src;
    if (!src.pixels || src.width <= 0 || src.height <= 0) return 0;
    PictureRect rc;
    if (!ClampRect(ctx.rect, src, rc)) return 0;

    EffectArgs args;
    args.src = ViewOf(src);
    args.rect = rc;
    args.a = ctx.a;
    args.b = ctx.b;
    args.hasAlpha = src.hasAlpha != 0;
    const bool fill = ctx.selector == kImgFillAlpha || ctx.selector == kImgFillValue;

    if (e->shape == EffectShape::InPlace && !ctx.dst) {
        MarkAreaDirty(ctx.srcNode);
        e->routine(args);
        if (fill) src.hasAlpha = FillLeavesAlpha(ctx.selector, ctx.a, rc, src) ? 1 : 0;
        MarkAreaDirty(ctx.srcNode);
        return 0;
    }

    // A new picture: the rectangle's size, or a whole-size copy to change in place.
    const int32_t outW = e->shape == EffectShape::InPlace ? src.width : rc.Width();
    const int32_t outH = e->shape == EffectShape::InPlace ? src.height : rc.Height();
    size_t bytes = 0;
    uint8_t* pixels = AllocLayerPixels(outW, outH, &bytes);
    if (!pixels) {
        ReportPixelsOutOfMemory();
        return -1;
    }
    PictureView out{pixels, outW, outH};
    if (e->shape == EffectShape::InPlace) {
        std::memcpy(pixels, src.pixels, src.PictureBytes());
        args.src = out;
    } else {
        args.out = out;
    }
    e->routine(args);

    LayerRecord& target = ctx.dst ? *ctx.dst : src;
    NamedNode* targetNode = ctx.dst ? ctx.dstNode : ctx.srcNode;
    // The flag decisions read the source before the target (possibly the
    // same record) takes the new picture.
    uint8_t hasAlpha = src.hasAlpha;
    if (fill) hasAlpha = FillLeavesAlpha(ctx.selector, ctx.a, rc, src) ? 1 : 0;
    const bool isFillSelector =
        ctx.selector == kImgFillOpaque || ctx.selector == kImgFillAlpha || ctx.selector == kImgFillValue;
    if (ctx.dst && isFillSelector && ctx.selectorValue > 1) hasAlpha = 1;

    if (targetNode) MarkAreaDirty(targetNode);
    if (ctx.selector == kImgDuplicate && ctx.dst) CopyDuplicateProperties(src, *ctx.dst);
    TakePicture(target, pixels, bytes, outW, outH);
    target.hasAlpha = hasAlpha;
    if (targetNode) MarkAreaDirty(targetNode);
    return 0;
}

}  // namespace nv
