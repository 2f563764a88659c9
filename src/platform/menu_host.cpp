#include "platform/menu_host.h"

#include <vector>

#include "core/run_flags.h"
#include "platform/input.h"
#include "platform/menu_draw.h"
#include "platform/menu_sets.h"
#include "platform/menu_tracking.h"
#include "platform/modal_overlay.h"
#include "platform/screen_modes.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "sys/vkeys.h"

namespace nv {

namespace {

struct MenuHostState {
    MenuTracker tracker;
    bool tracking = false;                 // a player's menu is open (nested loop)
    MenuPicture bar;
    bool barDirty = true;                  // the bar picture must be drawn again
    std::vector<MenuPicture> levels;       // one picture per open level
    CoveredClient covered;                 // the client picture under an open menu
    bool fullscreenBarShown = false;
    int barRequest = -1;                   // title to open at the end of the frame
    bool barKeyboard = false;
    bool altAlone = false;                 // Alt went down with no other key since
};
MenuHostState g_host;

const SysMenu& Bar() { return g_menus.sets[kMenuSetBar]; }

bool BarHasMenu() { return g_menus.barAttached && !Bar().menus.empty() && !Bar().menus[0].empty(); }

// Whether the bar is on screen now (window and maximised mode: always with a
// bar; fullscreen: while slid in).
bool BarShowing() {
    if (!BarHasMenu() || !g_slots[0].hasWindow) return false;
    return g_screen.fullscreen ? g_host.fullscreenBarShown : true;
}

int ClientWidth() { return g_sys.windows.windowInfo(0).client.w; }
int ClientHeight() { return g_sys.windows.windowInfo(0).client.h; }

void BlitPicture(const MenuPicture& pic, int x, int y) {
    if (pic.w > 0 && pic.h > 0) g_sys.windows.blit(0, pic.pixels.data(), pic.w, pic.h, pic.w * 4, SysRect{x, y, pic.w, pic.h});
}

void DrawBarNow(int highlighted) {
    const int width = ClientWidth();
    if (g_host.barDirty || g_host.bar.w != width || highlighted >= 0) {
        DrawBar(g_host.bar, width, Bar().menus[0], highlighted);
        g_host.barDirty = highlighted >= 0;  // a highlighted bar is drawn plain again later
    }
    BlitPicture(g_host.bar, 0, 0);
}

// Draws the open levels (and the bar with its open title) over the window.
void DrawTracker(const MenuTracker& t) {
    if (t.fromBar) DrawBarNow(t.barTitle);
    if (g_host.levels.size() < t.levels.size()) g_host.levels.resize(t.levels.size());
    for (size_t i = 0; i < t.levels.size(); ++i) {
        const MenuLevel& level = t.levels[i];
        DrawDropdown(g_host.levels[i], t.set->menus[level.menu], level.highlight);
        BlitPicture(g_host.levels[i], level.box.x, level.box.y);
    }
}

// Menus are drawn over what the menus covered, so a closed level vanishes.
void RedrawTracker() {
    g_host.covered.Restore();
    DrawTracker(g_host.tracker);
}

// The nested loop of a player's menu: events go to the tracker (through
// MenuEventHook) until an item is chosen or the menu is dismissed; what the
// menu covered is put back afterwards.
uint32_t RunPlayerMenu() {
    g_host.covered.Save();
    g_host.tracking = true;
    RunModalLoop(g_host.tracker.done, g_host.tracker.changed, RedrawTracker);
    g_host.tracking = false;
    g_host.covered.Restore();
    g_host.barDirty = true;
    return g_host.tracker.done ? g_host.tracker.chosen : 0;
}

void PostMenuCommand(uint32_t id) {
    SysEvent ev;
    ev.type = SysEventType::MenuCommand;
    ev.window = 0;
    ev.key = static_cast<int>(id);
    RecordInputEvent(ev, g_screen.maximized != 0);
}

int TitleAt(int x) {
    std::vector<SysRect> titles;
    LayoutBar(Bar().menus[0], titles);
    for (size_t i = 0; i < titles.size(); ++i)
        if (x >= titles[i].x && x < titles[i].x + titles[i].w) return static_cast<int>(i);
    return -1;
}

void Repaint() {
    if (g_windowHost.repaint) g_windowHost.repaint(0);
    g_host.barDirty = true;
}

void OnTrayClick(int button) {
    g_sys.windows.raiseWindow(0);
    Repaint();
    if (button != 1) RequestPopupAtCursor(kMenuSetTray);
}

}  // namespace

void RequestPopupAtCursor(int set) {
    int x = 0, y = 0;
    g_sys.input.cursorPos(&x, &y);
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    g_menus.popup.set = static_cast<uint8_t>(set);
    g_menus.popup.x = x - info.client.x;
    g_menus.popup.y = y - info.client.y;
}

bool MenuEventHook(const SysEvent& ev) {
    if (g_host.tracking) {
        switch (ev.type) {
        case SysEventType::MouseMove:
        case SysEventType::MouseDown:
        case SysEventType::MouseUp:
        case SysEventType::KeyDown:
        case SysEventType::Wheel:
            if (ev.window == 0) TrackEvent(g_host.tracker, ev);
            return true;
        case SysEventType::KeyUp: return true;
        case SysEventType::Activate:
        case SysEventType::Close:
        case SysEventType::Quit:
            TrackEvent(g_host.tracker, ev);
            return false;  // the window still handles these
        default: return false;
        }
    }
    if (ev.type == SysEventType::TrayClick) {
        OnTrayClick(ev.button);
        return true;
    }
    if (ev.window != 0 || !BarHasMenu()) return false;
    switch (ev.type) {
    case SysEventType::MouseDown:
        if (ev.button != 1 || !BarShowing() || ev.y < 0 || ev.y >= kMenuBarHeight) return false;
        g_host.barRequest = TitleAt(ev.x);
        g_host.barKeyboard = false;
        return g_host.barRequest >= 0;
    case SysEventType::KeyDown:
        if (ev.key == kVkF1 + 9) {
            g_host.barRequest = 0;
            g_host.barKeyboard = true;
            return true;
        }
        g_host.altAlone = ev.key == kVkMenu;
        return false;
    case SysEventType::KeyUp:
        if (ev.key == kVkMenu && g_host.altAlone) {
            g_host.barRequest = 0;
            g_host.barKeyboard = true;
        }
        g_host.altAlone = false;
        return false;
    default: return false;
    }
}

void ServeMenus(uint64_t frame) {
    uint32_t scripted = 0;
    const bool scriptedRun = g_sys.menus.scriptedMenuChoice(frame, &scripted);
    if (g_menus.popup.set != 0) {
        const PopupRequest request = g_menus.popup;
        g_menus.popup = PopupRequest{};
        const SysMenu& set = g_menus.sets[request.set];
        uint32_t chosen = 0;
        if (PopupMenuOf(set) && g_slots[0].hasWindow) {
            StartPopup(g_host.tracker, set, set.menus[0][0].submenu, request.x, request.y, ClientWidth(), ClientHeight());
            if (scriptedRun) {
                // Shown as a player would see it (a screenshot of this frame
                // has it); the next frame's picture covers it again.
                DrawTracker(g_host.tracker);
                Repaint();
                if (scripted != 0 && FindChoosableItem(set, scripted)) chosen = scripted;
            } else {
                chosen = RunPlayerMenu();
            }
        }
        PostMenuCommand(chosen);
        g_host.barRequest = -1;
        return;
    }
    if (scriptedRun) {
        if (scripted != 0 && BarHasMenu() && FindChoosableItem(Bar(), scripted)) PostMenuCommand(scripted);
        return;
    }
    if (g_host.barRequest < 0) return;
    const int title = g_host.barRequest;
    g_host.barRequest = -1;
    if (!BarHasMenu() || !g_slots[0].hasWindow) return;
    if (g_screen.fullscreen) g_host.fullscreenBarShown = true;
    StartBar(g_host.tracker, Bar(), title, g_host.barKeyboard, ClientWidth(), ClientHeight(), 0);
    const uint32_t chosen = RunPlayerMenu();
    if (chosen != 0) PostMenuCommand(chosen);
}

void MenuBarFrameUpdate() {
    if (!g_slots[0].hasWindow) return;
    if (!g_screen.fullscreen) {
        if (g_host.fullscreenBarShown) g_host.fullscreenBarShown = false;
        g_input.menuBarShowing = 0;
        if (BarShowing()) DrawBarNow(-1);
        return;
    }
    if (!g_host.fullscreenBarShown && BarHasMenu() && g_slots[0].mouseY < kMenuBarHeight) {
        g_host.fullscreenBarShown = true;
        g_host.barDirty = true;
    }
    if (g_host.fullscreenBarShown) {
        int cx = 0, cy = 0;
        g_sys.input.cursorPos(&cx, &cy);
        const int clientY = cy - g_sys.windows.windowInfo(0).client.y;
        if (clientY >= kMenuBarHeight || !BarHasMenu()) {
            // The picture under the bar is drawn again by the next present;
            // the letterbox beside the picture is black.
            g_host.fullscreenBarShown = false;
            g_host.bar.Fill(0, 0, g_host.bar.w, g_host.bar.h, 0x000000);
            BlitPicture(g_host.bar, 0, 0);
            Repaint();
        }
    }
    g_input.menuBarShowing = g_host.fullscreenBarShown ? 1 : 0;
    if (g_host.fullscreenBarShown) DrawBarNow(-1);
}

void ApplyMenuBarInset() {
    g_host.barDirty = true;
    const int inset = g_menus.barAttached && !g_screen.fullscreen ? kMenuBarHeight : 0;
    if (inset == g_screen.menuBarH) return;
    const int change = inset - g_screen.menuBarH;
    g_screen.menuBarH = inset;
    g_screen.blitY = inset;
    if (g_slots[0].hasWindow && g_screen.maximized && !g_screen.fullscreen) {
        // Maximised: the window keeps its size and the picture is fitted
        // into what the bar leaves.
        g_screen.screenH -= change;
        RecalculateDisplaySize(Size{g_screen.logicalW, g_screen.logicalH}, Size{g_screen.screenW, g_screen.screenH});
    } else if (g_slots[0].hasWindow && !g_screen.fullscreen) {
        g_sys.windows.setClientSize(0, g_screen.displayW, g_screen.displayH + inset);
    }
    Repaint();
}

void ResetMenuHost() { g_host = MenuHostState{}; }

}  // namespace nv
