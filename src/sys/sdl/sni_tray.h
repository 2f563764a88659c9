// The desktop's tray icon: a StatusNotifierItem on the session bus (GDBus),
// its picture the 16 x 16 icon as ARGB32, its menu exported through the
// dbusmenu interface. Clicks and menu choices become system events. Where
// no session bus answers, showing succeeds and nothing is drawn (the
// engine keeps its state).
#pragma once

#include "sys/sys_types.h"

namespace nv {

// Shows or updates the icon (nullptr removes it); the events go to `emit`.
bool SniSetTrayIcon(const SysTrayIcon* icon, void (*emit)(SysEvent& ev));

// Runs the bus work that is due (method calls, property reads); called with
// every message pump.
void SniPump();

}  // namespace nv
