// LAYER_IMAGE (opcode 2): preparation (source, destination and second layer,
// values A and B, the rectangle) and the selection of the one operation a
// call performs.
#include <algorithm>
#include <array>
#include <string>

#include "core/report.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/layer_image.h"
#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/compose.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/text_fonts.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/opcodes.h"

namespace nv {

namespace {

// Scratch paths kept between calls (no allocation once they have grown).
std::string g_srcPath, g_dstPath, g_secondPath;

// Parameter 1 or 2: an image layer, created (priority 1, fresh record) when
// missing. An empty text names no layer. -1 after a report.
int PrepareLayer(int param, std::string& path, NamedNode** node, LayerRecord** rec) {
    *node = nullptr;
    *rec = nullptr;
    if (!ArgGiven(param) || ArgText(param).empty()) return 0;
    const int kind = NormalizeLayerPath(ArgText(param), false, path);
    if (kind == kPathError) return -1;
    if (kind == kPathGroup)
        return ScriptError(Msg::GroupAsImageLayer, Then::Stop,
                           {CmdName(kOpLayerImage), ArgText(param)});
    NamedNode* n = FindLayerNode(path, NodeKind::Leaf);
    if (!n) {
        n = CreateLayerNode(path, false, 1);
        if (!n) return -1;
        if (!AttachNewRecord(n)) return -1;
        MarkAreaDirty(n);
    }
    LayerRecord* r = LayerOf(n);
    if (!r && !(r = AttachNewRecord(n))) return -1;
    *node = n;
    *rec = r;
    return 0;
}

// Values A and B are raw expressions, evaluated only when given.
int EvaluateValue(int param, int64_t* out) {
    *out = 0;
    if (!ArgGiven(param)) return 0;
    const ArgSlot& s = ArgOf(param);
    g_evalOut.failed = 0;
    *out = EvaluateInteger(s.type, s.code);
    return g_evalOut.failed ? -1 : 0;
}

// The effect selectors in the order they are tested: the effects (the
// swirl among them), then the fills.
constexpr std::array<int, 18> kEffectOrder = {
    kImgSaturation, kImgTone,      kImgSepia,      kImgBrightness, kImgThreshold, kImgVFlip,
    kImgMirror,     kImgMosaic,    kImgBlur,       kImgShuffle,    kImgHWave,     kImgVWave,
    kImgBothWaves,  kImgNegative,  kImgSwirl,      kImgFillOpaque, kImgFillAlpha, kImgFillValue,
};

bool AnyGiven(int from, int to) {
    for (int k = from; k <= to; ++k)
        if (ArgGiven(k)) return true;
    return false;
}

}  // namespace

int HandleLayerImage() {
    if (DecodeArgs(kOpLayerImage) != 0) return -1;
    if (!g_layers.root) return 0;

    // 1. The source: an image or a group recomposed now, so the operation
    // sees its current children. A missing source is no error.
    const int kind = NormalizeLayerPath(ArgText(kImgSource), false, g_srcPath);
    if (kind == kPathError) return -1;
    const bool group = kind == kPathGroup;
    NamedNode* srcNode = FindLayerNode(g_srcPath, group ? NodeKind::Group : NodeKind::Leaf);
    LayerRecord* src = LayerOf(srcNode);
    if (!src) return 0;
    if (group) {
        MarkGroupDirty(srcNode);
        if (ComposeGroup(srcNode, true) != 0) return -1;
    }

    // 2. Destination and second layer.
    ImageOpContext ctx;
    ctx.srcNode = srcNode;
    ctx.src = src;
    if (PrepareLayer(kImgDest, g_dstPath, &ctx.dstNode, &ctx.dst) != 0) return -1;
    if (PrepareLayer(kImgSecond, g_secondPath, &ctx.secondNode, &ctx.second) != 0) return -1;
    // A destination may be the source itself or share its record: the
    // operations read a copy wherever they would overwrite what they read.

    // 3. Values A and B.
    ctx.aGiven = ArgGiven(kImgValueA);
    if (EvaluateValue(kImgValueA, &ctx.a) != 0) return -1;
    if (EvaluateValue(kImgValueB, &ctx.b) != 0) return -1;

    // The rectangle: clamped to the source unless the operation uses it as given.
    ctx.rectGiven = AnyGiven(kImgLeft, kImgBottom);
    ctx.rect = {ArgInt(kImgLeft, 0), ArgInt(kImgTop, 0), ArgInt(kImgRight, int64_t{src->width} - 1),
                ArgInt(kImgBottom, int64_t{src->height} - 1)};
    const bool asGiven = ArgGiven(kImgMargins) || AnyGiven(kImgOver, kImgKeepEqual) ||
                         AnyGiven(19, 23) || ArgGiven(kImgRotate);
    auto clampRect = [&ctx, src] {
        const int64_t maxX = std::max<int64_t>(0, int64_t{src->width} - 1);
        const int64_t maxY = std::max<int64_t>(0, int64_t{src->height} - 1);
        ctx.rect.left = std::clamp<int64_t>(ctx.rect.left, 0, maxX);
        ctx.rect.right = std::clamp<int64_t>(ctx.rect.right, 0, maxX);
        ctx.rect.top = std::clamp<int64_t>(ctx.rect.top, 0, maxY);
        ctx.rect.bottom = std::clamp<int64_t>(ctx.rect.bottom, 0, maxY);
    };
    if (!asGiven) clampRect();

    // 4. Selection: the first given selector wins, except that the font slot
    // and the text act and let the selection go on.
    auto select = [&ctx](int selector) {
        ctx.selector = selector;
        ctx.selectorValue = ArgInt(selector);
    };
    if (ArgGiven(19)) {
        select(19);
        return RunImageScale(ctx, 10);
    }
    for (int k = 20; k <= 23; ++k)
        if (ArgGiven(k)) {
            select(k);
            const int64_t v = ArgInt(k);
            // Values beyond one decade produce no pixel data either.
            const int algorithm = (v >= 0 && v <= 9) ? static_cast<int>(10 * (k - 18) + v) : 0;
            return RunImageScale(ctx, algorithm);
        }
    if (ArgGiven(kImgRotate)) {
        select(kImgRotate);
        if (ctx.rectGiven) return ReportSelector(Msg::RectangleWithRotation, kImgRotate);
        return RunImageRotate(ctx, static_cast<int>(std::clamp<int64_t>(ArgInt(kImgRotate), -1, 3)));
    }
    // The effects always get a rectangle inside the picture, even when a
    // selector that is tested after them asked for it as given.
    for (int k : kEffectOrder)
        if (ArgGiven(k)) {
            select(k);
            clampRect();
            return RunImageEffect(ctx);
        }
    bool acted = false;
    if (ArgGiven(kImgFontSlot)) {
        const int64_t slot = ArgInt(kImgFontSlot);
        if (slot < 0 || slot >= kFontSlots)
            return ScriptError(Msg::ValueOutOfRange, Then::Stop,
                               {CmdName(kOpLayerImage), ParName(kOpLayerImage, kImgFontSlot), slot,
                                0, kFontSlots - 1});
        g_fonts.currentSlot = static_cast<int>(slot);
        acted = true;
    }
    if (ArgGiven(kImgDrawText)) {
        select(kImgDrawText);
        if (RunImageText(ctx, ctx.rect.left) != 0) return -1;
        acted = true;
    }
    // The layer-to-layer operations place the source at (parameter 7,
    // parameter 8) as given.
    for (int k = kImgOver; k <= kImgKeepEqual; ++k)
        if (ArgGiven(k)) {
            select(k);
            return RunLayerToLayer(ctx, ArgInt(kImgLeft, 0), ArgInt(kImgTop, 0));
        }
    if (ArgGiven(kImgTrim)) {
        select(kImgTrim);
        return RunImageTrim(ctx);
    }
    if (ArgGiven(kImgMargins)) {
        select(kImgMargins);
        // The rectangle as given, with its defaults for the parameters not
        // given (0, 0, width - 1, height - 1).
        return RunImageMargins(ctx, ctx.rect.left, ctx.rect.top, ctx.rect.right, ctx.rect.bottom);
    }
    for (int k : {kImgDuplicate, kImgCopy})
        if (ArgGiven(k)) {
            select(k);
            clampRect();
            return RunImageEffect(ctx);
        }
    for (int k : {kImgSwapPositions, kImgSwapProperties})
        if (ArgGiven(k)) {
            select(k);
            if (ctx.rectGiven) return ReportSelector(Msg::RectangleWithSwap, k);
            if (!ctx.dst) return ReportSelector(Msg::SwapWithoutPartner, k);
            return RunImageSwap(ctx);
        }
    if (ArgGiven(kImgGpuPaste)) {
        select(kImgGpuPaste);
        if (g_imageOpHooks.gpuPaste) g_imageOpHooks.gpuPaste(*src, ctx.dst);
        g_layerCommands.redrawRequest = 1;
        return 0;
    }
    if (!acted) g_fonts.currentSlot = 0;
    return 0;
}

}  // namespace nv
