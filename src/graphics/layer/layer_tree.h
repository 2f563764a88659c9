// The layer tree: the global root, the window root "W0", the current layer
// path, layer creation and deletion, and dirty bookkeeping.
//
// Layer paths follow the named-tree rules (core/named_tree.h) relative to the
// current layer path (default "W0"); a trailing '/' names a group layer. A
// group layer's pixels are recomposed from its children (compose.h); an image
// layer holds a picture. A group and an image layer may share a name.
//
// Dirty bookkeeping: every change to a layer marks an area dirty in its
// ancestors (MarkAreaDirty) or marks a group wholly dirty (MarkGroupDirty).
// The composer redraws only the dirty rectangles and merges them into each
// group's presented area; after the frame is presented, ResetDirtyState
// forgets them.
//
// Everything here runs on the thread that runs the frames; nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/named_tree.h"
#include "graphics/layer/layer_record.h"

namespace nv {

struct LayerTree {
    NamedNode* root = nullptr;     // unnamed; its record has the main window's size at 0, 0
    NamedNode* w0 = nullptr;       // the main window's root group layer "W0"
    std::string currentPath = "W0";  // base of relative layer names
};
inline LayerTree g_layers;

// Owners of references to layer nodes that must forget a node when it is
// deleted (window slots, the message display). Null hooks are skipped.
struct LayerDeleteHooks {
    void (*forgetWindowRoot)(NamedNode* node) = nullptr;    // record's windowRoot flag set
    void (*forgetMessageLayer)(NamedNode* node) = nullptr;  // record's messageLayer flag set
};
inline LayerDeleteHooks g_layerDeleteHooks;

// Creates the global root (width x height at 0, 0, no pixels) and the group
// layer "W0" of the same size (pixels cleared, wholly dirty). Any previous
// tree is deleted first. 0, or -1 after a report.
int InitLayerTree(int32_t width, int32_t height);
// Deletes the whole tree (the hooks run for flagged records).
void ShutdownLayerTree();

// Registers system variable 96, the current layer path (writable). A written
// path counts from the root and is stored normalised: ":W1/menu/", "W1/menu"
// and "W1/x/../menu" all make relative names resolve under W1/menu.
void RegisterLayerSystemVariables();

// NormalizePath against the current layer path.
int NormalizeLayerPath(std::string_view name, bool allowSpaces, std::string& out);

// FindNamedNode in the layer tree (kind: 0 image layers, 1 group layers, 2 either).
NamedNode* FindLayerNode(std::string_view normalisedPath, NodeKind kind);

// Creates a node in the layer tree for a normalised path (no record yet);
// see CreateLeafNode. The node is tagged as a layer node.
NamedNode* CreateLayerNode(std::string_view normalisedPath, bool group, int64_t priority);

// Gives a node a fresh record (the node must have none). Null after 100010.
LayerRecord* AttachNewRecord(NamedNode* node);
// Makes the node show `record` (the node must have none) and counts the reference.
void ShareRecord(NamedNode* node, LayerRecord* record);

// Creates a group layer for a normalised group path: node with the group flag
// inserted by priority, a fresh record of width x height with cleared pixels,
// dirty and whole-layer flags set over the whole layer, then MarkGroupDirty.
// Null after a report (100230 missing folder, 100010 node, 104030 pixels).
NamedNode* CreateGroupLayer(std::string_view normalisedPath, int32_t width, int32_t height,
                            int64_t priority);

// Marks the node's rectangle dirty in every ancestor: at each level the
// rectangle of the child on the path (x, y, x+w-1, y+h-1) is merged into the
// ancestor's dirty rectangle when it starts inside the ancestor and ends at or
// after 0 on both axes. When the node's record is shared, every other node of
// the tree that shows it is marked the same way, so a change to the shared
// picture is redrawn wherever it is shown.
void MarkAreaDirty(NamedNode* node);

// Marks the node (a group) and every ancestor dirty as a whole.
void MarkGroupDirty(NamedNode* node);

// After a present: for `first` and its following siblings and, recursively,
// the children of every group: mark count 0, changed flag 0, dirty flag 0 and
// an empty presented area. A group that is dirty but has not been recomposed
// since its last marking keeps all of that, to be recomposed when it is next
// drawn.
void ResetDirtyState(NamedNode* first);

// Deletes one layer node: clears the window-root / message-layer references
// through the hooks, unlinks the node, drops its record reference (the record
// goes with the last one) and frees the node. A node with children is deleted
// with its whole subtree.
void DeleteLayerNode(NamedNode* node);
// Deletes a group with every descendant, children first.
void DeleteGroupTree(NamedNode* node);

}  // namespace nv
