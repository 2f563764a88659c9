// Following the player through an open menu: the dropdown of a bar title or
// a popup, its open submenus, the highlighted items, and the mouse and key
// events that move, open, choose or dismiss. Pure state: the events come in
// client coordinates of the main window and nothing is drawn here (the menu
// host draws the levels and runs the loop that feeds the events).
//
// Keys as players expect: Up/Down move the highlight (separators skipped),
// Right opens a submenu or goes to the next bar title, Left closes a submenu
// or goes to the previous title, Enter chooses, Esc closes one level; a
// click on an item chooses it, a click outside every menu dismisses.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/sys_types.h"

namespace nv {

struct MenuLevel {
    int menu = 0;                 // index into the set's menus
    SysRect box;                  // client coordinates
    std::vector<SysRect> items;   // relative to box
    int highlight = -1;
};

struct MenuTracker {
    const SysMenu* set = nullptr;
    bool fromBar = false;
    int barTitle = -1;                 // the open title (bar only)
    std::vector<SysRect> barTitles;    // client coordinates
    int clientW = 0, clientH = 0;
    std::vector<MenuLevel> levels;     // [0] the dropdown or popup, then submenus
    bool done = false;
    uint32_t chosen = 0;               // 0 when dismissed
    bool changed = true;               // something to redraw
};

// A popup of set menu `menu` with its top-left at client (x, y), moved to
// stay inside the client area.
void StartPopup(MenuTracker& t, const SysMenu& set, int menu, int x, int y, int clientW, int clientH);

// The dropdown of bar title `title` (menus[0] is the bar, drawn at client
// y = barTop). With `keyboard` its first item is highlighted.
void StartBar(MenuTracker& t, const SysMenu& set, int title, bool keyboard, int clientW, int clientH, int barTop);

// One event (mouse coordinates in the client area). Sets done and chosen.
void TrackEvent(MenuTracker& t, const SysEvent& ev);

}  // namespace nv
