/*
 * Owns the global layer tree: building and tearing down the root and "W0", creating group layers
 * with records and cleared pixels, sharing records between nodes, and dirty marking. MarkAreaDirty
 * and MarkGroupDirty grow ancestors' dirty rectangles through MergeDirty. ResetDirtyState clears
 * that state after a present, except for groups still waiting to be recomposed. Every deletion
 * goes through DeleteNamedSubtree with ReleaseLayerPayload, which drops record references and
 * clears the global pointers to deleted nodes.
 */
#include "graphics/layer/layer_tree.h"

#include <limits>

namespace nv {

namespace {

// x + d without signed overflow (positions are script-controlled 64-bit values).
int64_t AddSat(int64_t x, int64_t d) {
    // Clamps instead of wrapping: x = INT64_MAX - 1 with d = 5 yields INT64_MAX.
    if (d > 0 && x > std::numeric_limits<int64_t>::max() - d) return std::numeric_limits<int64_t>::max();
    if (d < 0 && x < std::numeric_limits<int64_t>::min() - d) return std::numeric_limits<int64_t>::min();
    return x + d;
}

LayerRect RectInParentSat(const LayerRecord& r) {
    // A width of 1 gives right == left; saturation keeps right from wrapping below left when x is
    // near the top of the range.
    return {r.x, r.y, AddSat(r.x, int64_t{r.width} - 1), AddSat(r.y, int64_t{r.height} - 1)};
}

// Each marking sets changed, clears recomposed and counts once. The first marking takes r as it
// is; later ones grow to the bounding box, so {0,0,9,9} merged with {5,5,20,3} gives {0,0,20,9}.
void MergeDirty(LayerRecord& a, const LayerRect& r) {
    a.changed = 1;
    a.recomposed = 0;
    ++a.markCount;
    if (!a.dirty) {
        a.dirtyRect = r;
        a.dirty = 1;
        return;
    }
    if (r.left < a.dirtyRect.left) a.dirtyRect.left = r.left;
    if (r.top < a.dirtyRect.top) a.dirtyRect.top = r.top;
    if (r.right > a.dirtyRect.right) a.dirtyRect.right = r.right;
    if (r.bottom > a.dirtyRect.bottom) a.dirtyRect.bottom = r.bottom;
}

// Runs for each node DeleteNamedSubtree removes. The hooks run before the record is released so
// their owners drop the node while it is still intact. The global root and w0 pointers are cleared
// so they never point at a deleted node.
void ReleaseLayerPayload(NamedNode* node, void*) {
    LayerRecord* r = LayerOf(node);
    if (r) {
        if (r->windowRoot && g_layerDeleteHooks.forgetWindowRoot) g_layerDeleteHooks.forgetWindowRoot(node);
        if (r->messageLayer && g_layerDeleteHooks.forgetMessageLayer)
            g_layerDeleteHooks.forgetMessageLayer(node);
        ReleaseRecordRef(r);
    }
    node->payload = nullptr;
    node->payloadKind = PayloadKind::None;
    if (node == g_layers.w0) g_layers.w0 = nullptr;
    if (node == g_layers.root) g_layers.root = nullptr;
}

}  // namespace

int InitLayerTree(int32_t width, int32_t height) {
    // Any previous tree is removed first; the root record gets the window size but no pixels.
    ShutdownLayerTree();
    NamedNode* root = NewNamedNode("", true, 0);
    if (!root) return -1;
    root->payloadKind = PayloadKind::Layer;
    g_layers.root = root;
    LayerRecord* r = AttachNewRecord(root);
    if (!r) {
        ShutdownLayerTree();
        return -1;
    }
    r->width = width;
    r->height = height;
    // Set before creating "W0" so relative names resolve under it; every later failure tears down
    // the partial tree.
    g_layers.currentPath = "W0";
    g_layers.w0 = CreateGroupLayer("W0", width, height, 0);
    if (!g_layers.w0) {
        ShutdownLayerTree();
        return -1;
    }
    return 0;
}

void ShutdownLayerTree() {
    if (g_layers.root) DeleteNamedSubtree(g_layers.root, ReleaseLayerPayload, nullptr);
    g_layers.root = nullptr;
    g_layers.w0 = nullptr;
}

int NormalizeLayerPath(std::string_view name, bool allowSpaces, std::string& out) {
    return NormalizePath(name, g_layers.currentPath, allowSpaces, out);
}

NamedNode* FindLayerNode(std::string_view normalisedPath, NodeKind kind) {
    return FindNamedNode(g_layers.root, normalisedPath, kind);
}

NamedNode* CreateLayerNode(std::string_view normalisedPath, bool group, int64_t priority) {
    NamedNode* n = CreateLeafNode(g_layers.root, normalisedPath, group, priority);
    if (n) n->payloadKind = PayloadKind::Layer;
    return n;
}

LayerRecord* AttachNewRecord(NamedNode* node) {
    LayerRecord* r = NewLayerRecord();
    if (!r) return nullptr;
    node->payloadKind = PayloadKind::Layer;
    node->payload = r;
    return r;
}

// Any existing payload is overwritten without being released, so the node must not already hold a
// record.
void ShareRecord(NamedNode* node, LayerRecord* record) {
    ++record->refCount;
    node->payloadKind = PayloadKind::Layer;
    node->payload = record;
}

NamedNode* CreateGroupLayer(std::string_view normalisedPath, int32_t width, int32_t height,
                            int64_t priority) {
    NamedNode* n = CreateLayerNode(normalisedPath, true, priority);
    if (!n) return nullptr;
    LayerRecord* r = AttachNewRecord(n);
    if (!r) {
        DeleteLayerNode(n);
        return nullptr;
    }
    r->width = width;
    r->height = height;
    // A group of no size keeps no pixels; it is never composed or drawn.
    if (width > 0 && height > 0 && ResizeLayerPixels(*r, width, height) != 0) {
        DeleteLayerNode(n);
        return nullptr;
    }
    r->dirty = 1;
    r->wholeLayer = 1;
    r->dirtyRect = {0, 0, int64_t{width} - 1, int64_t{height} - 1};
    MarkGroupDirty(n);
    return n;
}

namespace {

void MarkAreaDirtyOne(NamedNode* node) {
    NamedNode* child = node;
    // child trails one level behind a. At each level the child's rectangle in its parent's pixels
    // is merged into that ancestor. Levels lacking a record on either side are skipped, but the
    // walk still climbs.
    for (NamedNode* a = node ? node->parent : nullptr; a; child = a, a = a->parent) {
        LayerRecord* cr = LayerOf(child);
        LayerRecord* ar = LayerOf(a);
        if (!cr || !ar) continue;
        LayerRect r = RectInParentSat(*cr);
        // The rectangle is merged unclipped when it overlaps: a child at x = -5 with width 10
        // spans -5..4 and still marks a parent 100 pixels wide.
        if (r.left < ar->width && r.top < ar->height && r.right >= 0 && r.bottom >= 0) MergeDirty(*ar, r);
    }
}

// Marks every other node of the tree under `n` that shows `record`.
void MarkSharers(NamedNode* n, const LayerRecord* record, const NamedNode* except) {
    // Walks the sibling chain and recurses into children, so every node under n is visited.
    for (; n; n = n->next) {
        if (n != except && n->payload == record && n->payloadKind == PayloadKind::Layer) MarkAreaDirtyOne(n);
        if (n->firstChild) MarkSharers(n->firstChild, record, except);
    }
}

}  // namespace

void MarkAreaDirty(NamedNode* node) {
    MarkAreaDirtyOne(node);
    // A change to a shared record shows wherever the record is shown.
    const LayerRecord* r = LayerOf(node);
    // A count above 1 means other nodes show the record. The search starts from the tree top and
    // skips node, which is already marked.
    if (r && r->refCount > 1) {
        NamedNode* top = node;
        while (top->parent) top = top->parent;
        MarkSharers(top->firstChild, r, node);
    }
}

void MarkGroupDirty(NamedNode* node) {
    // Each level is marked over its whole picture. (A level's own position is
    // not a rectangle in its own pixels; using it would leave part of a group
    // at a negative position stale.)
    for (NamedNode* n = node; n; n = n->parent) {
        LayerRecord* r = LayerOf(n);
        // Each level merges 0..width-1 by 0..height-1 in its own pixels.
        if (r) MergeDirty(*r, {0, 0, int64_t{r->width} - 1, int64_t{r->height} - 1});
    }
}

void ResetDirtyState(NamedNode* first) {
    for (NamedNode* n = first; n; n = n->next) {
        LayerRecord* r = LayerOf(n);
        if (r) {
            // A group with pixels that is dirty but was not recomposed since its last marking
            // keeps its state for its next composition.
            bool pending = n->IsGroup() && r->dirty && !r->recomposed && r->pixels;
            if (!pending) {
                r->markCount = 0;
                r->changed = 0;
                r->dirty = 0;
                r->presented = kEmptyPresentedArea;
            }
        }
        // Children are reset even when their group keeps its pending state.
        if (n->IsGroup()) ResetDirtyState(n->firstChild);
    }
}

void DeleteLayerNode(NamedNode* node) {
    // The whole subtree goes, each node through ReleaseLayerPayload.
    if (node) DeleteNamedSubtree(node, ReleaseLayerPayload, nullptr);
}

void DeleteGroupTree(NamedNode* node) {
    if (node) DeleteNamedSubtree(node, ReleaseLayerPayload, nullptr);
}

}  // namespace nv
