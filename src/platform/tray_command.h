// TRAY_ICON (82): the game's icon in the desktop's status area, with its
// tooltip, a 16 x 16 picture from a layer and a popup menu (menu set 2) that
// its right button or double click opens.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nv {

struct TrayState {
    bool shown = false;
    std::string tooltip;                      // Shift-JIS, at most 63 bytes
    bool customIcon = false;                  // else the program's icon
    std::array<uint8_t, 16 * 16 * 4> icon{};  // B, G, R, A rows
};
inline TrayState g_tray;

int HandleTrayIcon();

// Removes the icon when it is shown (the main window goes away).
void RemoveTrayIcon();

}  // namespace nv
