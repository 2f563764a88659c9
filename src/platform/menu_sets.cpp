/*
 * Turns the menu tree into SysMenu tables. FillMenu walks a group's shown children depth first and
 * gives each non-empty group with children a new submenu index before filling it, so indices
 * follow the order in which submenus are met. BuildMenuSet puts the tree's items in the top menu,
 * while BuildPopupSet puts them under a single "MENUSET" item. AttachMenuBar resolves a path to a
 * node and builds the bar set from it.
 */
#include "platform/menu_sets.h"

#include <string>

#include "core/report.h"
#include "platform/menu_tree.h"

namespace nv {

namespace {

// Fills menus[index] from the shown children of `group`. The entry counter is
// shared by the whole set; false once a 129th menu would be needed.
bool FillMenu(SysMenu& set, int index, const NamedNode* group) {
    for (const NamedNode* c = group->firstChild; c; c = c->next) {
        const MenuRecord* rec = MenuOf(c);
        if (!rec || rec->shown == 0) continue;
        SysMenuItem item;
        // An empty text marks a separator, which never gets a submenu either.
        if (rec->text.empty()) {
            item.enabled = false;  // a separator: disabled and greyed
        } else {
            item.text = rec->text;
            item.id = static_cast<uint32_t>(rec->command);
            item.enabled = rec->enabled != 0;
            // Only a checked value of exactly 1 shows a check mark.
            item.checked = rec->checked == 1;
        }
        const bool submenu = !rec->text.empty() && c->IsGroup() && c->childCount > 0;
        if (submenu) {
            // Once the set already holds 128 menus, the next submenu fails the whole build.
            if (static_cast<int>(set.menus.size()) >= kMenusPerSet) return false;
            item.submenu = static_cast<int>(set.menus.size());
            set.menus.emplace_back();
        }
        const int sub = item.submenu;
        // The menus are indexed again rather than held by reference because the emplace_back above
        // can move them; sub is read first because item is then moved.
        set.menus[index].push_back(std::move(item));
        if (submenu && !FillMenu(set, sub, c)) return false;
    }
    return true;
}

}  // namespace

bool BuildMenuSet(SysMenu& menu, const NamedNode* group) {
    menu.menus.clear();
    menu.menus.emplace_back();
    // A null group leaves one empty top menu and succeeds; a failure leaves no menus at all, which
    // PopupMenuOf reports as null.
    if (group && !FillMenu(menu, 0, group)) {
        menu.menus.clear();
        return false;
    }
    return true;
}

bool BuildPopupSet(SysMenu& menu, const NamedNode* node) {
    menu.menus.clear();
    menu.menus.emplace_back();
    SysMenuItem top;
    top.text = "MENUSET";
    top.id = 1;
    top.submenu = 1;
    menu.menus[0].push_back(top);
    menu.menus.emplace_back();
    if (node && !FillMenu(menu, 1, node)) {
        menu.menus.clear();
        return false;
    }
    return true;
}

const std::vector<SysMenuItem>* PopupMenuOf(const SysMenu& set) {
    if (set.menus.empty() || set.menus[0].empty()) return nullptr;
    const int sub = set.menus[0][0].submenu;
    // Index 0 is the top menu itself, so a valid submenu index is at least 1.
    if (sub <= 0 || sub >= static_cast<int>(set.menus.size()) || set.menus[sub].empty()) return nullptr;
    return &set.menus[sub];
}

NamedNode* FindMenuNode(std::string_view path, NodeKind kind, bool* folderMissing) {
    *folderMissing = false;
    if (!g_menuTree.root || path.empty()) return nullptr;
    std::string_view last;
    NamedNode* folder = ResolveParentFolder(g_menuTree.root, path, last);
    if (!folder) {
        *folderMissing = true;
        return nullptr;
    }
    return FindChild(folder, last, kind);
}

int AttachMenuBar(std::string_view path, std::string_view command) {
    SysMenu& bar = g_menus.sets[kMenuSetBar];
    if (path.empty()) {
        bar.menus.clear();
        g_menus.barAttached = false;
        return 0;
    }
    std::string normal;
    if (NormalizeMenuPath(path, normal) == kPathError) return -1;
    bool folderMissing = false;
    NamedNode* node = FindMenuNode(normal, NodeKind::Any, &folderMissing);
    if (!node) {
        // A missing folder returns -1 directly; a missing last node goes through ScriptError,
        // whose result is returned.
        if (folderMissing) return -1;
        return ScriptError(Msg::LayerNotFound, Then::Stop, {command, path});
    }
    // The bar stays detached when building fails.
    g_menus.barAttached = BuildMenuSet(bar, node);
    return 0;
}

const SysMenuItem* FindChoosableItem(const SysMenu& set, uint32_t id) {
    for (const std::vector<SysMenuItem>& menu : set.menus)
        for (const SysMenuItem& item : menu)
            if (item.id == id && item.enabled && !item.text.empty() && item.submenu == 0) return &item;
    return nullptr;
}

void ClearMenuSets() { g_menus = MenuState{}; }

}  // namespace nv
