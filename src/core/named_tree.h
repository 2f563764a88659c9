// Named trees: the node, path rules, lookup and priority ordering shared by
// every tree of the engine (layers, script tasks, sounds, menus).
//
// A tree is a root `NamedNode` (usually unnamed) plus its descendants. The tree
// owns its nodes; each node carries one payload record of its tree's kind,
// which the tree's owner creates and releases (the layer tree hangs a
// `LayerRecord` there, the task tree a `ScriptTask`, ...). This file never
// looks inside a payload: deleting a subtree hands each node to a release
// routine of the caller before the node itself is freed.
//
// Paths are Shift-JIS byte strings of '/'-separated segments. A path is
// relative to a current base path unless it starts with ':'; a trailing '/'
// names a group node. A group and a leaf may share a name in one folder: the
// name key (Adler-32 of the name, start value 0) carries the group flag in
// bit 31, so they never match each other.
//
// Nothing here is thread-safe: each tree belongs to the thread that runs the
// frames (the sound tree is used under the global lock by its owner).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// What a node's payload pointer holds. The tree code never reads it; owners
// use it to check a node before casting its payload.
enum class PayloadKind : uint8_t { None = 0, Layer, Task, Sound, Menu };

// Which nodes a lookup of the last path segment accepts.
enum class NodeKind : int { Leaf = 0, Group = 1, Any = 2 };

struct NamedNode {
    NamedNode* firstChild = nullptr;  // children in drawing order (lowest priority first)
    NamedNode* lastChild = nullptr;
    NamedNode* prev = nullptr;        // siblings
    NamedNode* next = nullptr;
    NamedNode* parent = nullptr;      // null only for a root; kept while unlinked
    std::string name;                 // last path segment only
    uint32_t key = 0;                 // NameKey(name, group)
    int32_t childCount = 0;
    int64_t priority = 0;             // sort key among siblings (signed)
    uint8_t group = 0;                // 1 = group node
    PayloadKind payloadKind = PayloadKind::None;
    void* payload = nullptr;          // owned by the tree's owner, see DeleteNamedSubtree

    bool IsGroup() const { return group != 0; }
};

// Adler-32 of the name bytes with start value 0, bit 31 replaced by the group flag.
uint32_t NameKey(std::string_view name, bool group);

// ---- paths ------------------------------------------------------------------

// Result kinds of path normalisation.
inline constexpr int kPathError = -1;  // already reported
inline constexpr int kPathLeaf = 0;
inline constexpr int kPathGroup = 1;

// Normalises `name` against the base path `base` into `out` (whose capacity is
// reused, so a caller that keeps `out` allocates nothing in steady state).
//  - A name without '.', '/' and ':' becomes base + "/" + name (name alone when
//    the base is empty).
//  - Otherwise a leading ':' makes it absolute (":/a/b" and ":a/b" mean "a/b");
//    any other name is appended to the base with one '/' between (a leading
//    '/' of the name is dropped). Then "." segments vanish, ".." removes the
//    previous segment (nothing above the top) and repeated '/' collapse.
//  - A trailing '/' is removed and gives kPathGroup; otherwise kPathLeaf.
//  - With allowSpaces false a space anywhere reports 100242 (with the path)
//    and gives kPathError.
// Double-byte characters travel whole (a lead byte counts as double-byte only
// before a valid trail byte, so a stray one never hides a separator). The
// result never starts with '/' and has no empty segment; it ends with '/' only
// for an empty name (base + "/"), and is empty for ":" — both name nothing.
int NormalizePath(std::string_view name, std::string_view base, bool allowSpaces,
                  std::string& out);

// Looks up a normalised path below `root`. Every segment but the last must name
// a group child; a missing one reports 100230 with that segment and gives null.
// The last segment is matched by `kind`; a missing last segment is silent
// (null). An empty path names nothing (null).
NamedNode* FindNamedNode(const NamedNode* root, std::string_view path, NodeKind kind);

// Walks every segment but the last (as FindNamedNode, reporting 100230 for a
// missing folder) and returns the folder that holds the last one, with
// `last` set to the last segment. Null on a missing folder or an empty path.
NamedNode* ResolveParentFolder(NamedNode* root, std::string_view path, std::string_view& last);

// The child of `parent` named `name` of the given kind, or null.
NamedNode* FindChild(const NamedNode* parent, std::string_view name, NodeKind kind);

// ---- nodes and ordering ---------------------------------------------------------

// A fresh unlinked node (no payload). Null after reporting 100010 when memory
// runs out.
NamedNode* NewNamedNode(std::string_view name, bool group, int64_t priority);

// Creates a node for the last segment of a normalised path under its folder
// (ResolveParentFolder) and inserts it by priority. No payload yet. Null when
// a folder is missing (reported 100230), the last segment is empty, or memory
// runs out (reported 100010). Does not check for an existing node of the same
// name: callers look up first.
NamedNode* CreateLeafNode(NamedNode* root, std::string_view path, bool group, int64_t priority);

// Sets the node's priority and links it under `parent` before the first
// sibling whose priority is strictly greater (equal priorities keep their
// insertion order, the newest last). Increments the parent's child count.
void InsertByPriority(NamedNode* parent, NamedNode* node, int64_t priority);

// Takes the node out of its parent's child list. The parent reference stays
// (ChangePriority re-inserts under it); the parent's count decrements.
// Unlinking an unlinked node does nothing.
void UnlinkNode(NamedNode* node);

// Unlinks and re-inserts the node under the same parent with a new priority.
void ChangePriority(NamedNode* node, int64_t priority);

// Exchanges the priorities of two nodes and re-sorts both under their parents.
void SwapPriority(NamedNode* a, NamedNode* b);

// Releases what a node's payload owns; called once per node by
// DeleteNamedSubtree before the node is freed. May be null.
using PayloadRelease = void (*)(NamedNode* node, void* context);

// Deletes `node` and every descendant, children before their parent: each node
// is unlinked, handed to `release` (when given) and freed. Safe on a root.
void DeleteNamedSubtree(NamedNode* node, PayloadRelease release, void* context);

// Frees one node that has been unlinked and has no children (the payload must
// already be released).
void FreeNamedNode(NamedNode* node);

// Full path of a node from its root ("W0/menu/bg"), for reports and tests.
std::string NodePath(const NamedNode* node);

}  // namespace nv
