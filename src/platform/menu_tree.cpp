/*
 * Keeps the scripts' menu tree as named nodes, each paired with a heap-allocated MenuRecord, and
 * exposes the current menu path as a system variable. NewMenuNode creates a node together with its
 * record and links it under its parent by priority. DeleteMenuNode and ShutdownMenuTree free the
 * records through ReleaseMenuPayload while the subtree is deleted. Relative menu names resolve
 * against g_menuTree.currentPath, which the system variable reads and replaces.
 */
#include "platform/menu_tree.h"

#include <new>

#include "core/report.h"
#include "script/sysvars.h"

namespace nv {

namespace {

// Passed to DeleteNamedSubtree as the per-node release step; clearing payload and kind leaves a
// bare node, so MenuOf gives null for it from then on.
void ReleaseMenuPayload(NamedNode* node, void*) {
    delete MenuOf(node);
    node->payload = nullptr;
    node->payloadKind = PayloadKind::None;
}

void ReadCurrentMenuPath(int64_t, std::string& out) { out = g_menuTree.currentPath; }

// A written path counts from the root: ':' in front, '.', '..' and a trailing
// '/' are resolved once here, so a relative name is the base, '/', the name.
void WriteCurrentMenuPath(int64_t, std::string_view value) {
    std::string path;
    // Only the text before the first NUL is normalised, and it is resolved against an empty base.
    NormalizePath(value.substr(0, value.find('\0')), "", true, path);
    g_menuTree.currentPath = std::move(path);
}

}  // namespace

MenuRecord* MenuOf(const NamedNode* node) {
    return node && node->payloadKind == PayloadKind::Menu ? static_cast<MenuRecord*>(node->payload) : nullptr;
}

NamedNode* NewMenuNode(NamedNode* parent, std::string_view name, bool group, int64_t priority) {
    NamedNode* node = NewNamedNode(name, group, priority);
    if (!node) return nullptr;
    // With nothrow a failed allocation gives null instead of throwing, so the fresh node can be
    // freed before the out-of-memory report.
    MenuRecord* rec = new (std::nothrow) MenuRecord();
    if (!rec) {
        FreeNamedNode(node);
        SystemError(Msg::OutOfMemory, Then::Stop);
        return nullptr;
    }
    node->payloadKind = PayloadKind::Menu;
    node->payload = rec;
    if (parent) InsertByPriority(parent, node, priority);
    return node;
}

void DeleteMenuNode(NamedNode* node) {
    if (!node) return;
    // The cached M0 pointer is cleared first so it cannot point at a freed node.
    if (node == g_menuTree.m0) g_menuTree.m0 = nullptr;
    UnlinkNode(node);
    DeleteNamedSubtree(node, ReleaseMenuPayload, nullptr);
}

void InitMenuTree() {
    // Any earlier tree is freed first; M0 is only created when the root was.
    ShutdownMenuTree();
    g_menuTree.root = NewMenuNode(nullptr, "", true, 0);
    g_menuTree.m0 = g_menuTree.root ? NewMenuNode(g_menuTree.root, "M0", true, 1) : nullptr;
    g_menuTree.currentPath = "M0";
}

void ShutdownMenuTree() {
    if (g_menuTree.root) DeleteNamedSubtree(g_menuTree.root, ReleaseMenuPayload, nullptr);
    // Resetting to a default MenuTree also puts the current path back to "M0".
    g_menuTree = MenuTree{};
}

int NormalizeMenuPath(std::string_view name, std::string& out) {
    return NormalizePath(name, g_menuTree.currentPath, true, out);
}

void RegisterMenuSystemVariables() { RegisterSystemText(99, ReadCurrentMenuPath, WriteCurrentMenuPath); }

}  // namespace nv
