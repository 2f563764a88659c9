// Drawing the engine's own menus: the menu bar strip and dropdown/popup
// menus, as B, G, R, A pictures the menu code blits into the main window.
// Text is the desktop font family of the font list in one fixed size, drawn
// without antialiasing, so every ink pixel has exactly its colour.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sys/sys_types.h"

namespace nv {

inline constexpr int kMenuBarHeight = 20;
inline constexpr int kMenuItemHeight = 20;
inline constexpr int kMenuSeparatorHeight = 7;
inline constexpr int kMenuFontSize = 12;

// Colours (0xRRGGBB).
inline constexpr uint32_t kMenuBackground = 0xF0F0F0;
inline constexpr uint32_t kMenuText = 0x000000;
inline constexpr uint32_t kMenuGreyed = 0x6D6D6D;
inline constexpr uint32_t kMenuHighlight = 0x0078D7;
inline constexpr uint32_t kMenuHighlightText = 0xFFFFFF;
inline constexpr uint32_t kMenuSeparator = 0xA0A0A0;
inline constexpr uint32_t kMenuBorder = 0x808080;

struct MenuPicture {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A rows
    void Resize(int width, int height);
    void Fill(int x, int y, int w, int h, uint32_t rgb);
};

// Width in pixels of a Shift-JIS text in the menu font.
int MenuTextWidth(std::string_view sjis);
// Draws a Shift-JIS text in the menu font with its cell's top-left at (x, y)
// (clipped to the picture); returns its width. The input dialog draws with it too.
int DrawMenuText(MenuPicture& pic, std::string_view sjis, int x, int y, uint32_t rgb);

// The rectangle of each bar title, left to right from x = 0.
void LayoutBar(const std::vector<SysMenuItem>& bar, std::vector<SysRect>& out);
// Draws the bar strip `width` pixels wide; `highlighted` = the open title (-1 none).
void DrawBar(MenuPicture& pic, int width, const std::vector<SysMenuItem>& bar, int highlighted);

// A dropdown's size and the rectangle of each item inside it (from 0, 0).
void LayoutDropdown(const std::vector<SysMenuItem>& items, int* w, int* h, std::vector<SysRect>& out);
// Draws a dropdown (border, items, separators, check marks, submenu arrows,
// greyed items); `highlighted` = the item under the cursor or keyboard (-1 none).
void DrawDropdown(MenuPicture& pic, const std::vector<SysMenuItem>& items, int highlighted);

}  // namespace nv
