// LAYER_GET (opcode 4): one property of a layer, or one fact about its
// pixels, into a script variable.
#include <algorithm>
#include <string>

#include "core/report.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/layer/layer_tree.h"
#include "platform/window_slots.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {

namespace {

constexpr int kOutput = 20, kPointX = 21, kPointY = 22;
constexpr int kSelectorOrder[] = {1, 2, 3, 8, 9, 10, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19};

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::string g_getPath;

uint32_t Rgb(const uint8_t* p) { return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; }

// The colour/alpha of the layer under a point of a window (selectors 14-16).
int64_t WindowPoint(int selector, const NamedNode* node, const LayerRecord& rec) {
    const int w = std::clamp(Low32(ArgInt(selector)), 0, 3);
    const WindowSlot& slot = g_slots[static_cast<size_t>(w)];
    // A slot without a window holds no meaningful size or mouse position.
    if (!slot.inUse) return -1;
    int64_t px = slot.mouseX, py = slot.mouseY;
    if (ArgGiven(kPointX)) px = Low32(ArgInt(kPointX));
    if (ArgGiven(kPointY)) py = Low32(ArgInt(kPointY));
    if (px < 0 || py < 0 || px >= slot.logicalW || py >= slot.logicalH) return -1;
    // The layer's position in the window: its own and every ancestor's
    // offset up to the window's root (the tree's unnamed root is not counted).
    int64_t left = 0, top = 0;
    for (const NamedNode* n = node; n && n != g_layers.root; n = n->parent) {
        const LayerRecord* r = LayerOf(n);
        if (!r) break;
        left += Low32(r->x);
        top += Low32(r->y);
        if (n == slot.root) break;
    }
    if (px < left || py < top || px > left + rec.width - 1 || py > top + rec.height - 1) return -1;
    if (!rec.pixels) return -1;
    const uint8_t* p = rec.Row(py - top) + 4 * (px - left);
    if (selector == 14) return Rgb(p);
    if (selector == 15) return p[3];
    return static_cast<int32_t>((uint32_t{p[3]} << 24) | Rgb(p));
}

// Edge 1 top row, 2 bottom row, 3 left column, 4 right column of the pixels
// whose alpha is not 0; -1 when there are none.
int64_t OpaqueEdge(const LayerRecord& rec, int64_t edge) {
    if (edge < 1 || edge > 4) return 0;
    int32_t top = -1, bottom = -1, left = -1, right = -1;
    if (rec.pixels) {
        for (int32_t y = 0; y < rec.height; ++y) {
            const uint8_t* row = rec.Row(y);
            for (int32_t x = 0; x < rec.width; ++x) {
                if (row[4 * x + 3] == 0) continue;
                if (top < 0) top = y;
                bottom = y;
                if (left < 0 || x < left) left = x;
                if (x > right) right = x;
            }
        }
    }
    if (top < 0) return -1;
    return edge == 1 ? top : edge == 2 ? bottom : edge == 3 ? left : right;
}

}  // namespace

int HandleLayerGet() {
    if (DecodeArgs(kOpLayerGet) != 0) return -1;
    // Without a layer tree (a run that draws nothing) the command only checks its arguments.
    if (!g_layers.root) return 0;
    const int kind = NormalizeLayerPath(ArgText(0), false, g_getPath);
    if (kind == kPathError) return -1;
    const NamedNode* node = FindLayerNode(g_getPath, kind == kPathGroup ? NodeKind::Group : NodeKind::Leaf);
    const LayerRecord* rec = LayerOf(node);
    const bool hasOut = ArgGiven(kOutput);
    const int64_t var = hasOut ? ArgOf(kOutput).varNumber : 0;
    const int64_t element = hasOut ? ArgOf(kOutput).element : 0;
    if (!rec) {
        if (hasOut && ValidElement(var, element)) {
            const uint8_t type = VariableType(var);
            if (type == kVarText) SetText(var, element, "");
            else if (type == kVarReal) SetReal(var, element, 0.0);
            else SetInteger(var, element, 0);
        }
        return 0;
    }
    int selector = 0;
    for (int k : kSelectorOrder)
        if (ArgGiven(k)) {
            selector = k;
            break;
        }
    int64_t answer = 0;
    switch (selector) {
        case 1: answer = 1; break;
        case 2: answer = static_cast<int8_t>(rec->visible); break;
        case 3: answer = rec->opacity; break;
        case 8: answer = rec->ruleProgress; break;
        case 9:
            if (hasOut) SetText(var, element, rec->ruleName);
            return 0;
        case 10: answer = rec->ruleSoftness; break;
        case 4: answer = rec->x; break;
        case 5: answer = rec->y; break;
        case 6: answer = node->priority; break;
        case 11: answer = static_cast<int8_t>(rec->blendMode); break;
        case 12: answer = rec->width; break;
        case 13: answer = rec->height; break;
        case 14:
        case 15:
        case 16: answer = WindowPoint(selector, node, *rec); break;
        case 17: {
            if (!ArgGiven(kPointX) || !ArgGiven(kPointY)) {
                return ScriptError(Msg::PointNeedsBothCoordinates, Then::Stop,
                                   {CmdName(kOpLayerGet), ParName(kOpLayerGet, 17)});
            }
            const int64_t x = Low32(ArgInt(kPointX)), y = Low32(ArgInt(kPointY));
            if (x < 0 || y < 0 || x >= rec->width || y >= rec->height || !rec->pixels) answer = -1;
            else answer = Rgb(rec->Row(y) + 4 * x);
            break;
        }
        case 18: answer = OpaqueEdge(*rec, ArgGiven(kPointX) ? ArgInt(kPointX) : 0); break;
        case 19: answer = rec->userValue; break;
        default: break;
    }
    if (hasOut) SetInteger(var, element, answer);
    return 0;
}

}  // namespace nv
