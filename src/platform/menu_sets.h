// Menu sets: what the menu tree turns into when a menu bar is attached or a
// popup is asked for. Three sets of at most 128 menus each: set 0 is the main
// window's menu bar (menus[0] the bar, then its submenus in creation order),
// set 1 the scripts' popup menu, set 2 the tray icon's menu. A set is a
// SysMenu table (items point at their submenu by index), which the engine's
// own menu drawing and the tray's exported menu both read.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/named_tree.h"
#include "sys/sys_types.h"

namespace nv {

inline constexpr int kMenuSets = 3;
inline constexpr int kMenusPerSet = 128;
enum MenuSetIndex : int { kMenuSetBar = 0, kMenuSetPopup = 1, kMenuSetTray = 2 };

struct PopupRequest {
    uint8_t set = 0;         // 0 = none, else 1 or 2
    int32_t x = 0, y = 0;    // main window client coordinates (blit offset removed)
};

struct MenuState {
    std::array<SysMenu, kMenuSets> sets;
    PopupRequest popup;
    // The bar is drawn only while the main window has one attached.
    bool barAttached = false;
};
inline MenuState g_menus;

// Fills `menu` (emptied first) with one top menu holding the shown children of
// `group`; a group child with children gets a submenu, recursively. false
// when more than 128 menus would be needed: the set is then left empty.
bool BuildMenuSet(SysMenu& menu, const NamedNode* group);

// A set whose top menu holds the one item "MENUSET" (identifier 1) whose
// submenu is built from the children of `node` (popup and tray sets).
bool BuildPopupSet(SysMenu& menu, const NamedNode* node);

// The menu a popup of set s shows: the first submenu of its top menu, or
// null when the set has none (or it is empty).
const std::vector<SysMenuItem>* PopupMenuOf(const SysMenu& set);

// Attaches the menu bar named by `path` (relative to the current menu path)
// to the main window; an empty path removes it. 0, or -1 after a report:
// 100230 for a missing group on the path, 101250 (with `command`'s name and
// the path) for a missing node. A bar of more than 128 menus is not attached
// (no report).
int AttachMenuBar(std::string_view path, std::string_view command);

// Looks a normalised path up in the menu tree: every segment but the last
// must be a group (a missing one reports 100230 and sets *folderMissing);
// the last is matched by `kind`. Null when nothing matches.
NamedNode* FindMenuNode(std::string_view normalisedPath, NodeKind kind, bool* folderMissing);

// The item of the set whose identifier is `id` (at any depth), when it can be
// chosen: shown (it is in the set), enabled and not a separator.
const SysMenuItem* FindChoosableItem(const SysMenu& set, uint32_t id);

// Empties all three sets and forgets a pending popup (shutdown).
void ClearMenuSets();

}  // namespace nv
