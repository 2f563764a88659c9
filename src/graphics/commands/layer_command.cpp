// LAYER (opcode 1) and LAYER_DELETE (opcode 3).
#include <algorithm>
#include <cstring>
#include <string>

#include "base/textconv.h"
#include "core/report.h"
#include "core/report_switches.h"
#include "core/run_flags.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/image/image_decode.h"
#include "graphics/layer/compose.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/layer/tree_report.h"
#include "present/gpu_tiles.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/opcodes.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// Parameter numbers of LAYER.
enum : int {
    // The positions of LAYER's parameters; 14 to 27 are read by number in StoreGpuProps.
    kPath = 0, kVisible = 1, kOpacity = 2, kX = 3, kY = 4, kPriority = 5, kWidth = 6, kHeight = 7,
    kCapture = 13, kKeepBuffer = 28, kFile = 29, kShare = 30, kMask = 31, kRuleProgress = 33,
    kRuleImage = 34, kRuleSoftness = 35, kBlendMode = 36, kUserValue = 38,
};

std::string_view LayerName() { return CmdName(kOpLayer); }

int OpOf(int k) { return ArgOf(k).op; }

// Applies the parameter's relative operator to current, without bounds.
int64_t Plain(int k, int64_t current) { return ApplyRelative(OpOf(k), current, ArgInt(k)); }

// The same as Plain, except that the relative forms are bounded by lo and hi as in ApplyClamped.
int64_t Clamped(int k, int64_t current, int64_t lo, int64_t hi) {
    return ApplyClamped(OpOf(k), current, ArgInt(k), lo, hi);
}

// Scratch paths kept between calls (no allocation once they have grown).
std::string g_path, g_otherPath;

// A group marks itself and its contents dirty, a leaf only its own area. It is called before a
// move so that the area the layer leaves is redrawn.
void MarkOldArea(NamedNode* node) {
    if (node->IsGroup()) MarkGroupDirty(node);
    else MarkAreaDirty(node);
}

// Crops or pads an image layer's picture to w x h: the new area is opaque
// black, the overlapping top-left part keeps its pixels.
int CropOrPad(NamedNode* node, LayerRecord& rec, int32_t w, int32_t h) {
    size_t bytes = 0;
    uint8_t* px = AllocLayerPixels(w, h, &bytes);
    // Nothing has changed yet when the allocation fails, so the old picture stays.
    if (!px) return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
    // The old area is marked before the swap and the new one after it, so a smaller picture still
    // redraws what the layer no longer covers.
    MarkAreaDirty(node);
    const uint32_t black = 0xFF000000u;
    // On a little-endian host, the 0xFF lands in byte 3, the byte ApplyMask treats as alpha, and
    // the colour bytes are 0.
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) std::memcpy(px + 4 * i, &black, 4);
    if (rec.pixels) {
        // A 100x50 picture resized to 80x60 copies 80 pixels from each of its 50 rows; rows 50 to
        // 59 stay black.
        const int32_t cw = std::min(w, rec.width), ch = std::min(h, rec.height);
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(px + static_cast<size_t>(y) * w * 4, rec.Row(y), static_cast<size_t>(cw) * 4);
    }
    // The old buffer is released only after copying; rec.pixels may be null here when the layer
    // had no picture.
    FreeLayerPixels(rec.pixels);
    rec.pixels = px;
    rec.pixelBytes = bytes;
    rec.width = w;
    rec.height = h;
    MarkAreaDirty(node);
    return 0;
}

// Each pixel's alpha becomes the mask pixel's blue byte.
int ApplyMask(LayerRecord& rec, const LayerRecord& mask) {
    // Mismatched sizes show a message box and set the run's stop flag instead of raising a script
    // error. The Shift-JIS text is converted once and kept.
    if (mask.width != rec.width || mask.height != rec.height) {
        static const std::string text = Utf8ToSjis("レイヤ画像とマスクレイヤ画像のサイズが異なります。").value_or("");
        g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 0);
        g_run.stop = 1;
        return -1;
    }
    // When either side has no pixels, nothing is copied and hasAlpha keeps its value.
    if (!rec.pixels || !mask.pixels) return 0;
    const size_t n = static_cast<size_t>(rec.width) * static_cast<size_t>(rec.height);
    // Byte 0 of each mask pixel becomes byte 3 of the layer pixel; the other layer bytes are left
    // as they were.
    for (size_t i = 0; i < n; ++i) rec.pixels[4 * i + 3] = mask.pixels[4 * i];
    rec.hasAlpha = 1;
    return 0;
}

// Converts value to the field's type first, so a value that narrows to the current one counts as
// no change; the result says whether the field changed.
template <typename T>
bool Store(T& field, int64_t value) {
    const T v = static_cast<T>(value);
    if (field == v) return false;
    field = v;
    return true;
}

// Parameters 14 to 28 are values kept on the record for the GPU side, and they never mark the
// layer as changed. Each is applied relative to its stored value. For 18 to 20, the stored float
// goes through int64, so its fraction is dropped before the operator applies.
void StoreGpuProps(LayerRecord& rec) {
    GpuLayerProps& g = rec.gpu;
    if (ArgGiven(14)) g.x100 = Plain(14, g.x100);
    if (ArgGiven(15)) g.y100 = Plain(15, g.y100);
    if (ArgGiven(16)) g.scaleX100 = Plain(16, g.scaleX100);
    if (ArgGiven(17)) g.scaleY100 = Plain(17, g.scaleY100);
    float* floats[3] = {&g.value18, &g.value19, &g.value20};
    for (int k = 18; k <= 20; ++k)
        if (ArgGiven(k)) *floats[k - 18] = static_cast<float>(Plain(k, static_cast<int64_t>(*floats[k - 18])));
    if (ArgGiven(21)) g.value21 = Plain(21, g.value21);
    if (ArgGiven(22)) g.value22 = Plain(22, g.value22);
    // 23 and 27 are bounded to 0..256 like opacity, and 24 to a 24-bit colour.
    if (ArgGiven(23)) g.value23 = static_cast<int16_t>(Clamped(23, g.value23, 0, 256));
    if (ArgGiven(24)) g.colour24 = static_cast<uint32_t>(Clamped(24, g.colour24, 0, 0xFFFFFF));
    if (ArgGiven(25)) g.byte25 = static_cast<uint8_t>(ArgInt(25));
    if (ArgGiven(26)) {
        const std::string_view t = ArgText(26);
        // Text 26, like the rule name in step 6, is cut to kRuleNameMax bytes.
        g.text26.assign(t.substr(0, kRuleNameMax));
    }
    if (ArgGiven(27)) g.value27 = static_cast<int16_t>(Clamped(27, g.value27, 0, 256));
    if (ArgGiven(kKeepBuffer)) rec.bufferReuse = static_cast<uint8_t>(Clamped(kKeepBuffer, rec.bufferReuse, 0, 1));
}

}  // namespace

// ApplyRelative gives the raw result, and op picks the bound. 1 only caps at hi, 2 only floors at
// lo, and 3 clamps both ways. 4 also clamps both ways, except that a value of 0 keeps current. Any
// other op returns value unclamped. If op 1's raw result is 300 and hi is 256, the result is 256.
int64_t ApplyClamped(int op, int64_t current, int64_t value, int64_t lo, int64_t hi) {
    const int64_t r = ApplyRelative(op, current, value);
    switch (op) {
        case 1: return std::min(r, hi);
        case 2: return std::max(r, lo);
        case 3: return std::clamp(r, lo, hi);
        case 4: return value == 0 ? current : std::clamp(r, lo, hi);
        default: return value;
    }
}

// Ops 2, 3 and 4 are kept at 1 or above, so they can never bring a priority to 0 or below; any
// other op passes its result through.
int64_t ApplyPriority(int op, int64_t current, int64_t value) {
    const int64_t r = ApplyRelative(op, current, value);
    return (op == 2 || op == 3 || op == 4) ? std::max<int64_t>(r, 1) : r;
}

int HandleLayer() {
    if (DecodeArgs(kOpLayer) != 0) return -1;
    // Without a layer tree (a run that draws nothing) the command only checks its arguments.
    if (!g_layers.root) return 0;
    // 1. The path and its node.
    const int kind = NormalizeLayerPath(ArgText(kPath), false, g_path);
    if (kind == kPathError) return -1;
    const bool group = kind == kPathGroup;
    NamedNode* node = FindLayerNode(g_path, group ? NodeKind::Group : NodeKind::Leaf);
    bool changed = false;

    // 2. Size and priority.
    const bool hasW = ArgGiven(kWidth), hasH = ArgGiven(kHeight), hasP = ArgGiven(kPriority);
    // These are read even when absent; width and height are used only where hasW or hasH holds.
    const int32_t width = static_cast<int32_t>(ArgInt(kWidth));
    const int32_t height = static_cast<int32_t>(ArgInt(kHeight));
    int64_t priority = 0;
    if (hasP) {
        // An existing node's priority is the base for the relative forms, and a new layer starts
        // from 1. The value is worked out before creation, so a new node receives it directly.
        priority = ApplyPriority(OpOf(kPriority), node ? node->priority : 1, ArgInt(kPriority));
        if (node) {
            ChangePriority(node, priority);
            changed = true;
        }
    }

    // 3. A new layer.
    bool created = false;
    if (!node) {
        if (!group) {
            if (!ArgGiven(kFile) && !ArgGiven(kShare)) {
                // A missing leaf with neither an image nor a share source is skipped without a
                // report, unless the missing-layer switch is set.
                if (!g_reportSwitches.on[kSwitchMissingLayer]) return 0;
                return ScriptError(Msg::NewLayerWithoutSource, Then::Stop, {LayerName(), g_path});
            }
            if (!hasP) return ScriptError(Msg::NewLayerWithoutPriority, Then::Stop, {LayerName()});
            // The share source is looked up first, so a missing one leaves
            // no half-made node behind.
            LayerRecord* shared = nullptr;
            // The share source is used when it is the only source given, or when both are given
            // and its text is not empty; an empty share path beside a file means the file is
            // loaded instead.
            if (ArgGiven(kShare) && (!ArgGiven(kFile) || !ArgText(kShare).empty())) {
                const int sk = NormalizeLayerPath(ArgText(kShare), false, g_otherPath);
                if (sk == kPathError) return -1;
                // A group path never yields a source, so it is reported as not found.
                NamedNode* src = sk == kPathLeaf ? FindLayerNode(g_otherPath, NodeKind::Leaf) : nullptr;
                shared = LayerOf(src);
                if (!shared)
                    return ScriptError(Msg::LayerNotFound, Then::Stop,
                                       {LayerName(), ArgText(kShare)});
            }
            node = CreateLayerNode(g_path, false, priority);
            if (!node) return -1;
            // The new node either shares the source's record or gets a fresh one.
            if (shared) ShareRecord(node, shared);
            else if (!AttachNewRecord(node)) return -1;
        } else {
            if (ArgGiven(kFile) || ArgGiven(kShare))
                return ScriptError(Msg::SourceForGroupLayer, Then::Stop, {LayerName()});
            // A new group needs width, height and priority; without all three the command does
            // nothing and reports nothing.
            if (!hasW || !hasH || !hasP) return 0;
            node = CreateGroupLayer(g_path, width, height, priority);
            if (!node) return -1;
        }
        created = true;
        changed = true;
    }
    LayerRecord* rec = LayerOf(node);
    // An existing node without a record gets one here, so every step below has a record.
    if (!rec && !(rec = AttachNewRecord(node))) return -1;

    // 4. The image file.
    if (ArgGiven(kFile)) {
        // Reached only for an existing group, since creating a group with a file was refused
        // above.
        if (group) return ScriptError(Msg::SourceForGroupLayer, Then::Stop, {LayerName()});
        // The old area is marked before loading, so a smaller new picture still clears what the
        // old one covered.
        MarkAreaDirty(node);
        if (LoadLayerImage(*rec, ArgText(kFile)) != 0) {
            // A failed load stops the run, with the old area already marked dirty.
            g_run.stop = 1;
            return -1;
        }
        changed = true;
    }

    // 5. The mask layer's blue channel becomes the alpha.
    if (ArgGiven(kMask) && !ArgText(kMask).empty()) {
        // An empty mask path counts as none, and a mask path that names no leaf is ignored.
        const int mk = NormalizeLayerPath(ArgText(kMask), false, g_otherPath);
        if (mk == kPathError) return -1;
        const LayerRecord* mask = mk == kPathLeaf ? LayerOf(FindLayerNode(g_otherPath, NodeKind::Leaf)) : nullptr;
        if (mask && ApplyMask(*rec, *mask) != 0) return -1;
    }

    // 6. The rule image's name.
    if (ArgGiven(kRuleImage)) rec->ruleName.assign(ArgText(kRuleImage).substr(0, kRuleNameMax));

    // 7. Visibility and opacity.
    if (ArgGiven(kVisible)) {
        rec->visible = static_cast<uint8_t>(ArgInt(kVisible));
        changed = true;
    }
    if (ArgGiven(kOpacity)) {
        // In its relative forms, opacity is bounded to 0..256.
        rec->opacity = static_cast<int16_t>(Clamped(kOpacity, rec->opacity, 0, 256));
        changed = true;
    }

    // 8. Position: the old area is redrawn first.
    for (int k : {kX, kY}) {
        if (!ArgGiven(k)) continue;
        int64_t& field = k == kX ? rec->x : rec->y;
        const int64_t v = Plain(k, field);
        // A move that lands on the current value marks nothing.
        if (v == field) continue;
        // Marked before the field changes, so the area left behind is redrawn; the new area is
        // marked in step 15.
        MarkOldArea(node);
        field = v;
        changed = true;
    }

    // 9, 10. Size.
    if (group) {
        // A group created in this call already has the given size, so only an existing group is
        // resized, with each missing side falling back to its current value.
        if ((hasW || hasH) && !created) {
            if (ResizeGroupLayer(node, hasW ? width : rec->width, hasH ? height : rec->height) != 0) return -1;
            changed = true;
        }
    } else if (hasW || hasH) {
        // A leaf is resized only together with a new image file, and both sides must be at least
        // 1.
        if (!ArgGiven(kFile)) return ScriptError(Msg::SizeWithoutFile, Then::Stop, {LayerName()});
        if (!hasW || !hasH)
            return ScriptError(Msg::ResizeNeedsWidthAndHeight, Then::Stop, {LayerName()});
        if (width < 1 || height < 1)
            return ScriptError(Msg::ResizeNeedsWidthAndHeight, Then::Stop, {LayerName()});
        if (CropOrPad(node, *rec, width, height) != 0) return -1;
        changed = true;
    }

    // 11. Rule and blending.
    if (ArgGiven(kRuleProgress))
        changed |= Store(rec->ruleProgress, Clamped(kRuleProgress, rec->ruleProgress, 0, 256));
    // Softness and blend mode are stored without bounds; changed is set only when the stored value
    // actually differs.
    if (ArgGiven(kRuleSoftness)) changed |= Store(rec->ruleSoftness, ArgInt(kRuleSoftness));
    if (ArgGiven(kBlendMode)) changed |= Store(rec->blendMode, ArgInt(kBlendMode));

    // 12. Properties kept for the Direct3D renderer (12 has no effect).
    StoreGpuProps(*rec);

    // 13. Capture: the layer's GPU tiles drawn with its opacity and blend
    // mode at the logical size replace its pixels. Only the GPU presenter
    // has tiles to draw; on the CPU nothing happens.
    if (ArgGiven(kCapture) && GpuCaptureLayer(*rec)) changed = true;

    // 14. The user value does not count as a change.
    if (ArgGiven(kUserValue)) rec->userValue = Plain(kUserValue, rec->userValue);

    // 15.
    if (changed) {
        // A command that changed anything sets one redraw request and marks the layer's current
        // area dirty.
        g_layerCommands.redrawRequest = 1;
        MarkAreaDirty(node);
    }
    return 0;
}

int HandleLayerDelete() {
    if (DecodeArgs(kOpLayerDelete) != 0) return -1;
    // Without a layer tree (a run that draws nothing) the command only checks its arguments.
    if (!g_layers.root) return 0;
    const int kind = NormalizeLayerPath(ArgText(0), false, g_path);
    if (kind == kPathError) return -1;
    NamedNode* node = FindLayerNode(g_path, kind == kPathGroup ? NodeKind::Group : NodeKind::Leaf);
    // A missing node, or one without a record, means there is nothing to delete; this is not an
    // error.
    if (!node || !LayerOf(node)) return 0;
    // The area is marked while the node still exists; once the node is deleted there is nothing
    // left to mark.
    MarkAreaDirty(node);
    if (kind == kPathGroup) DeleteGroupTree(node);
    else DeleteLayerNode(node);
    return 0;
}

}  // namespace nv
