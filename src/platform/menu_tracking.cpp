/*
 * Runs an open menu as a state machine over a MenuTracker. StartPopup or StartBar resets it and
 * opens the first level, then TrackEvent feeds it mouse, key and focus events until done is set
 * with the chosen identifier (0 when dismissed). The open menus form a stack of levels, each
 * holding its box in client coordinates and its item rectangles relative to that box; opening a
 * submenu first truncates the stack above its parent. changed is set whenever the levels,
 * highlights or outcome change. The tracker only points at its set, so the set must stay alive
 * while the menu is open.
 */
#include "platform/menu_tracking.h"

#include <algorithm>

#include "platform/menu_draw.h"
#include "sys/vkeys.h"

namespace nv {

namespace {

const std::vector<SysMenuItem>& Items(const MenuTracker& t, int menu) { return t.set->menus[menu]; }

bool Contains(const SysRect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

MenuLevel MakeLevel(const MenuTracker& t, int menu, int x, int y) {
    MenuLevel level;
    level.menu = menu;
    LayoutDropdown(Items(t, menu), &level.box.w, &level.box.h, level.items);
    // Inside the client area where there is room: shifted left/up when it
    // would leave it on the right/bottom, never above or left of 0.
    level.box.x = std::max(0, std::min(x, t.clientW - level.box.w));
    // For a client 640 wide and a box 110 wide opened at x = 600, x becomes min(600, 530) = 530; a
    // box wider than the client is pinned at 0.
    level.box.y = std::max(0, std::min(y, t.clientH - level.box.h));
    return level;
}

void Finish(MenuTracker& t, uint32_t id) {
    t.done = true;
    t.chosen = id;
    // Setting changed lets the waiting loop see the end even when nothing else moved.
    t.changed = true;
}

// Only separators are unselectable here; disabled items can still hold the highlight, and Choose
// refuses them.
bool Selectable(const SysMenuItem& item) { return !item.text.empty(); }

void OpenSubmenu(MenuTracker& t, size_t levelIndex, int item, bool keyboard) {
    // Deeper levels are dropped before the parent reference is taken, so the push_back below adds
    // exactly one level above the parent.
    t.levels.resize(levelIndex + 1);
    const MenuLevel& parent = t.levels[levelIndex];
    const SysMenuItem& it = Items(t, parent.menu)[static_cast<size_t>(item)];
    // A disabled or out-of-range submenu leaves the stack truncated with no new level.
    if (it.submenu <= 0 || !it.enabled || it.submenu >= static_cast<int>(t.set->menus.size())) return;
    const SysRect& r = parent.items[static_cast<size_t>(item)];
    // The submenu overlaps its parent's right edge by 2 pixels, and subtracting 2 from the item's
    // top matches the dropdown's top inset so the first item lines up with the parent item.
    MenuLevel sub = MakeLevel(t, it.submenu, parent.box.x + parent.box.w - 2, parent.box.y + r.y - 2);
    // Opening by keyboard lights the first selectable item; opening by mouse lights none.
    if (keyboard)
        for (size_t i = 0; i < Items(t, sub.menu).size(); ++i)
            if (Selectable(Items(t, sub.menu)[i])) {
                sub.highlight = static_cast<int>(i);
                break;
            }
    t.levels.push_back(std::move(sub));
    t.changed = true;
}

void OpenTitle(MenuTracker& t, int title, bool keyboard) {
    const std::vector<SysMenuItem>& bar = t.set->menus[0];
    if (title < 0 || title >= static_cast<int>(bar.size())) return;
    // The title becomes the open one even when it is disabled or has no submenu; in that case no
    // level is shown.
    t.barTitle = title;
    t.levels.clear();
    t.changed = true;
    const SysMenuItem& item = bar[static_cast<size_t>(title)];
    if (!item.enabled) return;
    if (item.submenu <= 0 || item.submenu >= static_cast<int>(t.set->menus.size())) return;
    const SysRect& r = t.barTitles[static_cast<size_t>(title)];
    MenuLevel level = MakeLevel(t, item.submenu, r.x, r.y + r.h);
    if (keyboard)
        for (size_t i = 0; i < Items(t, level.menu).size(); ++i)
            if (Selectable(Items(t, level.menu)[i])) {
                level.highlight = static_cast<int>(i);
                break;
            }
    t.levels.push_back(std::move(level));
}

// The next selectable item from `from` in direction `step`, wrapping; -1 when none.
int NextItem(const std::vector<SysMenuItem>& items, int from, int step) {
    const int n = static_cast<int>(items.size());
    for (int k = 1; k <= n; ++k) {
        // The double modulo keeps negative steps in range: with 5 items, from 0 and step -1 gives
        // (-1 % 5 + 5) % 5 = 4. An empty list never enters the loop and returns -1.
        const int i = ((from + step * k) % n + n) % n;
        if (Selectable(items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// The deepest level holding (x, y) and the item there (-1 for none).
int LevelAt(const MenuTracker& t, int x, int y, int* item) {
    // Levels are searched deepest first because a submenu overlaps its parent by 2 pixels.
    for (int l = static_cast<int>(t.levels.size()) - 1; l >= 0; --l) {
        const MenuLevel& level = t.levels[static_cast<size_t>(l)];
        if (!Contains(level.box, x, y)) continue;
        *item = -1;
        for (size_t i = 0; i < level.items.size(); ++i)
            if (Contains(level.items[i], x - level.box.x, y - level.box.y)) *item = static_cast<int>(i);
        return l;
    }
    return -1;
}

int TitleAt(const MenuTracker& t, int x, int y) {
    if (!t.fromBar) return -1;
    for (size_t i = 0; i < t.barTitles.size(); ++i)
        if (Contains(t.barTitles[i], x, y)) return static_cast<int>(i);
    return -1;
}

void MouseMoved(MenuTracker& t, int x, int y) {
    int item = -1;
    const int l = LevelAt(t, x, y, &item);
    if (l < 0) {
        const int title = TitleAt(t, x, y);
        if (title >= 0 && title != t.barTitle) OpenTitle(t, title, false);
        return;
    }
    MenuLevel& level = t.levels[static_cast<size_t>(l)];
    const int lit = item >= 0 && Selectable(Items(t, level.menu)[static_cast<size_t>(item)]) ? item : -1;
    // This also fires when the pointer returns to a shallower level, so deeper levels close even
    // if the highlight there is unchanged.
    if (level.highlight != lit || static_cast<size_t>(l) + 1 != t.levels.size()) {
        level.highlight = lit;
        t.levels.resize(static_cast<size_t>(l) + 1);
        if (lit >= 0) OpenSubmenu(t, static_cast<size_t>(l), lit, false);
        t.changed = true;
    }
}

void Choose(MenuTracker& t, size_t l, int item, bool keyboard) {
    const SysMenuItem& it = Items(t, t.levels[l].menu)[static_cast<size_t>(item)];
    if (!Selectable(it) || !it.enabled) return;  // disabled items cannot be chosen
    // Choosing an item with a submenu opens that submenu instead of ending the menu.
    if (it.submenu > 0) {
        OpenSubmenu(t, l, item, keyboard);
        return;
    }
    Finish(t, it.id);
}

void KeyDown(MenuTracker& t, int key) {
    MenuLevel* deepest = t.levels.empty() ? nullptr : &t.levels.back();
    switch (key) {
    case kVkEscape:
        // Escape closes one level; at the first level, or with no level open, it dismisses the
        // menu with 0.
        if (t.levels.size() > 1) {
            t.levels.pop_back();
            t.changed = true;
        } else {
            Finish(t, 0);
        }
        return;
    case kVkUp:
    case kVkDown:
        if (deepest) {
            // Down with nothing lit starts from -1, so item 0 is tried first.
            const int next = NextItem(Items(t, deepest->menu), deepest->highlight < 0 && key == kVkDown ? -1 : deepest->highlight,
                                      key == kVkDown ? 1 : -1);
            if (next != deepest->highlight) {
                deepest->highlight = next;
                t.changed = true;
            }
        }
        return;
    case kVkRight:
        if (deepest && deepest->highlight >= 0 &&
            Items(t, deepest->menu)[static_cast<size_t>(deepest->highlight)].submenu > 0) {
            OpenSubmenu(t, t.levels.size() - 1, deepest->highlight, true);
        } else if (t.fromBar && !t.set->menus[0].empty()) {
            // With no submenu to enter, Right moves to the next bar title and wraps from the last
            // title to the first.
            OpenTitle(t, (t.barTitle + 1) % static_cast<int>(t.set->menus[0].size()), true);
        }
        return;
    case kVkLeft:
        if (t.levels.size() > 1) {
            t.levels.pop_back();
            t.changed = true;
        } else if (t.fromBar && !t.set->menus[0].empty()) {
            const int n = static_cast<int>(t.set->menus[0].size());
            // Adding n before the modulo wraps title 0 round to the last title.
            OpenTitle(t, (t.barTitle - 1 + n) % n, true);
        }
        return;
    case kVkReturn:
        if (deepest && deepest->highlight >= 0) Choose(t, t.levels.size() - 1, deepest->highlight, true);
        return;
    case kVkMenu:
    case kVkF1 + 9: Finish(t, 0); return;
    default: return;
    }
}

}  // namespace

void StartPopup(MenuTracker& t, const SysMenu& set, int menu, int x, int y, int clientW, int clientH) {
    t = MenuTracker{};
    t.set = &set;
    t.clientW = clientW;
    t.clientH = clientH;
    // An invalid menu index finishes at once with 0, so no choice is returned.
    if (menu <= 0 || menu >= static_cast<int>(set.menus.size())) {
        Finish(t, 0);
        return;
    }
    t.levels.push_back(MakeLevel(t, menu, x, y));
}

void StartBar(MenuTracker& t, const SysMenu& set, int title, bool keyboard, int clientW, int clientH, int barTop) {
    t = MenuTracker{};
    t.set = &set;
    t.fromBar = true;
    t.clientW = clientW;
    t.clientH = clientH;
    if (set.menus.empty() || set.menus[0].empty()) {
        Finish(t, 0);
        return;
    }
    LayoutBar(set.menus[0], t.barTitles);
    // barTop offsets the title rectangles vertically, which moves both the hit tests and where the
    // dropdowns hang.
    for (SysRect& r : t.barTitles) r.y += barTop;
    OpenTitle(t, title, keyboard);
}

void TrackEvent(MenuTracker& t, const SysEvent& ev) {
    // Events that arrive after the menu has finished are ignored until the tracker is started
    // again.
    if (t.done) return;
    switch (ev.type) {
    case SysEventType::MouseMove: MouseMoved(t, ev.x, ev.y); return;
    case SysEventType::MouseDown: {
        int item = -1;
        // A press inside a menu does nothing, because the item is chosen on release; this lets
        // press, drag and release select an item.
        if (LevelAt(t, ev.x, ev.y, &item) >= 0) return;  // chosen when released
        const int title = TitleAt(t, ev.x, ev.y);
        if (title >= 0 && title == t.barTitle) Finish(t, 0);  // the open title again closes it
        else if (title >= 0) OpenTitle(t, title, false);
        else Finish(t, 0);  // outside every menu
        return;
    }
    case SysEventType::MouseUp: {
        int item = -1;
        const int l = LevelAt(t, ev.x, ev.y, &item);
        // A release on a frame, on a separator or outside every menu keeps the menu open.
        if (l >= 0 && item >= 0) Choose(t, static_cast<size_t>(l), item, false);
        return;
    }
    case SysEventType::KeyDown: KeyDown(t, ev.key); return;
    case SysEventType::Activate:
        if (!ev.active) Finish(t, 0);  // another window took the focus
        return;
    case SysEventType::Close:
    case SysEventType::Quit: Finish(t, 0); return;
    default: return;
    }
}

}  // namespace nv
