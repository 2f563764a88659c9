// The scripts' menu tree: named menu nodes under the unnamed root, with the
// group "M0" as the current menu group (system variable 99 moves it). Each
// node carries one MenuRecord. Menu bars and popups are built from this tree
// (menu_sets.h); the commands that change it are in menu_commands.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/named_tree.h"

namespace nv {

struct MenuRecord {
    std::string text;        // Shift-JIS, at most 260 bytes; empty = separator
    int8_t shown = 1;        // 0 = left out of menus (takes no position)
    int16_t enabled = 256;   // 0 = disabled and greyed
    int8_t checked = 0;      // 1 = check mark
    int64_t command = 0;     // command identifier; menus use its low 32 bits
};

inline constexpr size_t kMenuTextBytes = 260;

struct MenuTree {
    NamedNode* root = nullptr;        // unnamed
    NamedNode* m0 = nullptr;          // "M0"
    std::string currentPath = "M0";   // base of relative menu names
};
inline MenuTree g_menuTree;

// Creates the root and "M0" (any previous tree is deleted first).
void InitMenuTree();
// Deletes the whole tree and its records.
void ShutdownMenuTree();

MenuRecord* MenuOf(const NamedNode* node);

// A new node with a fresh record, linked under `parent` by priority. Null
// after reporting 100010 when memory runs out.
NamedNode* NewMenuNode(NamedNode* parent, std::string_view name, bool group, int64_t priority);

// Unlinks the node and deletes it with every descendant (children first).
void DeleteMenuNode(NamedNode* node);

// NormalizePath against the current menu path.
int NormalizeMenuPath(std::string_view name, std::string& out);

// Registers system variable 99, the current menu path (writable; stored
// normalised, like the layer path).
void RegisterMenuSystemVariables();

}  // namespace nv
