// LAYER_IMAGE operations between two layers (composite over, crossfade, keep
// differing / equal pixels, swap) and the ones that change a picture's size
// (trim, margins), plus text and the GPU paste.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/pixel_primitives.h"
#include "graphics/text/text_fonts.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

bool HasPicture(const LayerRecord* r) { return r && r->pixels && r->width > 0 && r->height > 0; }

// The overlap of a w x h picture placed at (x, y) with a target of tw x th:
// source columns [sx, sx + n), rows [sy, sy + rows), target origin (dx, dy).
struct Overlap {
    int64_t sx = 0, sy = 0, dx = 0, dy = 0, n = 0, rows = 0;
};

Overlap Clip(int64_t x, int64_t y, int w, int h, int tw, int th) {
    Overlap o;
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + w, tw), bottom = std::min<int64_t>(y + h, th);
    if (right <= left || bottom <= top) return o;
    o.dx = left;
    o.dy = top;
    o.sx = left - x;
    o.sy = top - y;
    o.n = right - left;
    o.rows = bottom - top;
    return o;
}

// The source pixels to read while `written` changes: a copy when they are
// the same buffer (a layer onto itself, or two nodes sharing one record).
const uint8_t* ReadablePixels(const LayerRecord& src, const uint8_t* written, uint8_t* scratch) {
    if (src.pixels != written) return src.pixels;
    std::memcpy(scratch, src.pixels, src.PictureBytes());
    return scratch;
}

int CompositeOver(const ImageOpContext& ctx, int64_t x, int64_t top) {
    LayerRecord& src = *ctx.src;
    LayerRecord& dst = *ctx.dst;
    if (src.opacity <= 0 || !HasPicture(&src) || !HasPicture(&dst)) return 0;
    const Overlap o = Clip(x, top, src.width, src.height, dst.width, dst.height);
    if (o.n > 0) {
        uint8_t* scratch = nullptr;
        if (src.pixels == dst.pixels && !(scratch = ImageScratch(src.PictureBytes())))
            return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
        const uint8_t* from = ReadablePixels(src, dst.pixels, scratch);
        const int b = std::min<int>(src.opacity, 256);
        const int fade = std::clamp<int>(dst.opacity, 0, 256);
        const size_t bytes = static_cast<size_t>(o.n) * 4;
        for (int64_t r = 0; r < o.rows; ++r) {
            uint8_t* d = dst.Row(o.dy + r) + o.dx * 4;
            const uint8_t* s = from + (static_cast<size_t>(o.sy + r) * src.width + o.sx) * 4;
            if (ctx.selector == kImgOver) {
                if (b >= 256) gPixel.over_alpha(d, s, bytes);
                else gPixel.over_alpha_opacity(d, s, b, bytes);
            } else {
                if (b >= 256) gPixel.over_alpha_fade(d, s, fade, bytes);
                else gPixel.over_alpha_fade_opacity(d, s, fade, b, bytes);
            }
        }
    }
    dst.hasAlpha = 1;
    MarkAreaDirty(ctx.dstNode);
    return 0;
}

int Crossfade(const ImageOpContext& ctx, int64_t x, int64_t top) {
    LayerRecord& src = *ctx.src;
    LayerRecord& dst = *ctx.dst;
    // The fade reads the destination at the source's positions: both must
    // have one size, and the result goes into the second layer.
    if (!ctx.second) return ReportSelector(Msg::NoOutputLayer, kImgCrossfade);
    if (src.width != dst.width || src.height != dst.height)
        return ReportSelector(Msg::OutputLayerSizeMismatch, kImgCrossfade);
    if (ctx.a < 0) return ReportValueARange(ctx.a, 0, 256);
    LayerRecord& out = *ctx.second;
    if (!HasPicture(&src) || !HasPicture(&dst) || !HasPicture(&out)) return 0;
    const int weight = ctx.a >= 256 ? 256 : static_cast<int>(ctx.a) + 1;
    const Overlap o = Clip(x, top, src.width, src.height, out.width, out.height);
    if (o.n > 0) {
        const uint8_t* a = src.pixels;
        const uint8_t* b = dst.pixels;
        if (a == out.pixels || b == out.pixels) {
            uint8_t* scratch = ImageScratch(src.PictureBytes() + dst.PictureBytes());
            if (!scratch) return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
            std::memcpy(scratch, a, src.PictureBytes());
            std::memcpy(scratch + src.PictureBytes(), b, dst.PictureBytes());
            a = scratch;
            b = scratch + src.PictureBytes();
        }
        for (int64_t r = 0; r < o.rows; ++r) {
            const size_t off = (static_cast<size_t>(o.sy + r) * src.width + o.sx) * 4;
            gPixel.lerp_bytes_to(out.Row(o.dy + r) + o.dx * 4, a + off, b + off, weight, static_cast<size_t>(o.n) * 4);
        }
    }
    out.hasAlpha = 1;
    MarkAreaDirty(ctx.secondNode);
    return 0;
}

int KeepPixels(const ImageOpContext& ctx, int64_t x, int64_t top, bool keepEqual) {
    LayerRecord& src = *ctx.src;
    LayerRecord& dst = *ctx.dst;
    if (!HasPicture(&src) || !HasPicture(&dst)) return 0;
    const Overlap o = Clip(x, top, src.width, src.height, dst.width, dst.height);
    if (o.n > 0) {
        uint8_t* scratch = nullptr;
        if (src.pixels == dst.pixels && !(scratch = ImageScratch(src.PictureBytes())))
            return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
        const uint8_t* from = ReadablePixels(src, dst.pixels, scratch);
        for (int64_t r = 0; r < o.rows; ++r) {
            uint8_t* d = dst.Row(o.dy + r) + o.dx * 4;
            const uint8_t* s = from + (static_cast<size_t>(o.sy + r) * src.width + o.sx) * 4;
            for (int64_t i = 0; i < o.n; ++i, d += 4, s += 4) {
                const bool equal = std::memcmp(d, s, 4) == 0;
                if (equal == keepEqual) std::memcpy(d, s, 4);
                else std::memset(d, 0, 4);
            }
        }
    }
    dst.hasAlpha = 1;
    MarkAreaDirty(ctx.dstNode);
    return 0;
}

// Makes the w x h result of trim or margins in the destination (its buffer
// reused when the size matches) or in a new picture that replaces the
// source. Trim copies the block at (px, py) of the source; margins (padded)
// place the whole source at (px, py) on transparent grey.
int PutBlock(const ImageOpContext& ctx, int32_t w, int32_t h, int64_t px, int64_t py, bool padded,
             uint8_t hasAlpha) {
    LayerRecord& src = *ctx.src;
    NamedNode* targetNode = ctx.dst ? ctx.dstNode : ctx.srcNode;
    LayerRecord& target = ctx.dst ? *ctx.dst : src;
    uint8_t* out = nullptr;
    size_t bytes = 0;
    const bool reuse = &target != &src && target.pixels && target.pixels != src.pixels && target.width == w &&
                       target.height == h;
    if (reuse) out = target.pixels;
    else if (!(out = NewPicture(w, h, &bytes))) return -1;
    MarkAreaDirty(targetNode);
    if (padded) {
        // Margins: the transparent grey of a new picture, then the old
        // picture at (px, py); negative margins crop it.
        gPixel.fill_pixels(out, static_cast<size_t>(w) * h * 4, 0x00808080u);
        const Overlap o = Clip(px, py, src.width, src.height, w, h);
        for (int64_t r = 0; r < o.rows; ++r)
            std::memcpy(out + (static_cast<size_t>(o.dy + r) * w + o.dx) * 4,
                        src.Row(o.sy + r) + o.sx * 4, static_cast<size_t>(o.n) * 4);
    } else {
        for (int32_t r = 0; r < h; ++r)
            std::memcpy(out + static_cast<size_t>(r) * w * 4, src.Row(py + r) + px * 4, static_cast<size_t>(w) * 4);
    }
    if (!reuse) TakePicture(target, out, bytes, w, h);
    target.hasAlpha = hasAlpha;
    MarkAreaDirty(targetNode);
    return 0;
}

// Exchanges the places of two nodes in their parents' child lists.
void ExchangePlaces(NamedNode* a, NamedNode* b) {
    auto replace = [](NamedNode* old, NamedNode* nw) {
        NamedNode* p = old->parent;
        nw->parent = p;
        nw->prev = old->prev;
        nw->next = old->next;
        if (old->prev) old->prev->next = nw; else p->firstChild = nw;
        if (old->next) old->next->prev = nw; else p->lastChild = nw;
        old->prev = old->next = nullptr;
    };
    NamedNode hole;
    replace(a, &hole);
    replace(b, a);
    replace(&hole, b);
}

bool IsAncestor(const NamedNode* a, const NamedNode* n) {
    for (const NamedNode* p = n ? n->parent : nullptr; p; p = p->parent)
        if (p == a) return true;
    return false;
}

}  // namespace

int RunImageText(const ImageOpContext& ctx, int64_t x) {
    if (!ArgGiven(kImgText)) return -1;
    const std::string_view text = ArgText(kImgText);
    // The thickening is the distance of the eight extra draws.
    const int thickening = static_cast<int>(std::clamp<int64_t>(ctx.a, 0, 256));
    const int slot = g_fonts.currentSlot;
    const int64_t top = ClampFar(ctx.rect.top);
    x = ClampFar(x);
    for (size_t i = 0; i < text.size();) {
        const size_t n = SjisCharLen(text, i);
        x += DrawGlyph(text.substr(i, n), slot, x, top, thickening, ctx.srcNode);
        i += n;
    }
    return 0;
}

int RunLayerToLayer(const ImageOpContext& ctx, int64_t x, int64_t top) {
    if (!ctx.dst) return ReportSelector(Msg::NoOutputLayer, ctx.selector);
    x = ClampFar(x);
    top = ClampFar(top);
    switch (ctx.selector) {
        case kImgOver:
        case kImgOverFade: return CompositeOver(ctx, x, top);
        case kImgCrossfade: return Crossfade(ctx, x, top);
        case kImgKeepDiffering: return KeepPixels(ctx, x, top, false);
        case kImgKeepEqual: return KeepPixels(ctx, x, top, true);
        default: return 0;
    }
}

int RunImageTrim(const ImageOpContext& ctx) {
    if (ctx.a < 0 || ctx.a > 15) return ReportValueARange(ctx.a, 0, 15);
    const LayerRecord& src = *ctx.src;
    if (!HasPicture(&src)) return 0;
    int64_t minX = src.width, minY = src.height, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* p = src.Row(y);
        for (int32_t x = 0; x < src.width; ++x)
            if (p[x * 4 + 3] != 0) {
                minX = std::min<int64_t>(minX, x);
                maxX = std::max<int64_t>(maxX, x);
                minY = std::min<int64_t>(minY, y);
                maxY = std::max<int64_t>(maxY, y);
            }
    }
    // A picture without any visible pixel stays as it is.
    if (maxX < 0) return 0;
    const int64_t top = (ctx.a & 8) ? minY : 0, bottom = (ctx.a & 4) ? maxY : src.height - 1;
    const int64_t left = (ctx.a & 2) ? minX : 0, right = (ctx.a & 1) ? maxX : src.width - 1;
    return PutBlock(ctx, static_cast<int32_t>(right - left + 1), static_cast<int32_t>(bottom - top + 1), left, top,
                    false, src.hasAlpha);
}

int RunImageMargins(const ImageOpContext& ctx, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const LayerRecord& src = *ctx.src;
    if (!HasPicture(&src)) return 0;
    left = ClampFar(left);
    top = ClampFar(top);
    right = ClampFar(right);
    bottom = ClampFar(bottom);
    const int64_t w = left + src.width + right, h = top + src.height + bottom;
    if (w <= 0 || h <= 0) {
        static const std::string text = Utf8ToSjis("リサイズ後のサイズが不正です。").value_or("");
        g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 0);
        return -1;
    }
    // Larger than any picture can be: the allocation is refused as out of memory.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || LayerPixelBytes(w, h) == 0)
        return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
    const bool grows = left > 0 || top > 0 || right > 0 || bottom > 0;
    return PutBlock(ctx, static_cast<int32_t>(w), static_cast<int32_t>(h), left, top, true,
                    grows ? 1 : src.hasAlpha);
}

int RunImageSwap(const ImageOpContext& ctx) {
    NamedNode* a = ctx.srcNode;
    NamedNode* b = ctx.dstNode;
    if (!a || !b || a == b || !a->parent || !b->parent) return 0;
    // A group cannot change places with a layer inside it, and a window's
    // root keeps its name (every relative layer path starts there).
    if (IsAncestor(a, b) || IsAncestor(b, a)) return 0;
    if (ctx.src->windowRoot || ctx.dst->windowRoot) return 0;
    MarkAreaDirty(a);
    MarkAreaDirty(b);
    std::swap(a->name, b->name);
    a->key = NameKey(a->name, a->IsGroup());
    b->key = NameKey(b->name, b->IsGroup());
    // Names and priorities change hands where the nodes stand; nodes in two
    // folders also change folders, so each full path finds the other layer.
    std::swap(a->priority, b->priority);
    if (a->parent != b->parent) ExchangePlaces(a, b);
    LayerRecord* ra = ctx.src;
    LayerRecord* rb = ctx.dst;
    if (ra != rb) {
        std::swap(ra->x, rb->x);
        std::swap(ra->y, rb->y);
        if (ctx.selector == kImgSwapProperties) {
            std::swap(ra->visible, rb->visible);
            std::swap(ra->opacity, rb->opacity);
            std::swap(ra->ruleProgress, rb->ruleProgress);
            std::swap(ra->ruleSoftness, rb->ruleSoftness);
            std::swap(ra->blendMode, rb->blendMode);
        }
    }
    MarkAreaDirty(a);
    MarkAreaDirty(b);
    return 0;
}

}  // namespace nv
