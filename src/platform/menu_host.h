// The engine-drawn menus in the main window: the menu bar strip (above the
// picture in window and maximised mode; in fullscreen sliding in over the
// picture while the cursor is in the top rows), dropdowns and popups served
// at the end of a frame. A player's menu runs a nested event loop until an
// item is chosen or the menu is dismissed; a headless run's menus are
// answered by its script (g_sys.menus.scriptedMenuChoice). The chosen
// identifier reaches the scripts as the last menu command.
#pragma once

#include <cstdint>

#include "sys/sys_types.h"

namespace nv {

// Asks for a popup of menu set `set` (1 or 2) at the cursor, shown at the end
// of the frame.
void RequestPopupAtCursor(int set);

// The window event hook: while a menu is open every input event goes to it;
// otherwise a click on the bar, F10 or a lone Alt asks for the bar to open
// (at the end of the frame), and the tray icon's clicks act. True when the
// menus took the event.
bool MenuEventHook(const SysEvent& ev);

// End of frame `frame`: serves the bar request, the popup request (shown,
// then answered by the player or the script) and a headless run's choice
// from the bar.
void ServeMenus(uint64_t frame);

// After presentation each frame: the fullscreen bar's slide-in and hiding,
// and the bar drawn where it shows.
void MenuBarFrameUpdate();

// Rows the bar takes above the picture (0 in fullscreen or without a bar);
// resizes the main window's client area when it changes.
void ApplyMenuBarInset();

// Forgets the menus' window state (start-up, tests).
void ResetMenuHost();

}  // namespace nv
