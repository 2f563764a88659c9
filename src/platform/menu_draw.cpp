/*
 * Draws the engine's menus in software into B, G, R, A pictures. Text is rasterised glyph by glyph
 * through one shared raster in a fixed aliased style, and each glyph's ink is copied pixel by
 * pixel, so measuring and drawing go through the same DrawText, with or without a picture.
 * LayoutBar and LayoutDropdown compute the rectangles that DrawBar and DrawDropdown then paint, so
 * drawing and layout stay in step. Every pixel write passes through PutPixel, which clips to the
 * picture.
 */
#include "platform/menu_draw.h"

#include <algorithm>

#include "base/sjis.h"
#include "graphics/text/text_fonts.h"

namespace nv {

namespace {

constexpr int kTitlePad = 8;       // left and right of a bar title
constexpr int kItemLeft = 22;      // room for the check mark
constexpr int kItemRight = 24;     // room for the submenu arrow
// With a 20-pixel row and a 12-pixel font this is (20 - 12) / 2 = 4, which centres the text cell
// vertically.
constexpr int kTextTop = (kMenuItemHeight - kMenuFontSize) / 2;

// The menu font: slot 0's family (the desktop's Japanese family) at one
// size, aliased. One raster kept for the process.
GlyphRaster& Raster() {
    // Each RasteriseGlyph call overwrites this raster's bitmap, so the bitmap must be read before
    // the next glyph is rasterised.
    static GlyphRaster raster;
    return raster;
}

TextStyle MenuStyle() {
    // Starts from the first font slot and forces size, line height, weight, aliasing and spacing;
    // the slot's other settings carry over.
    TextStyle s = g_fonts.slots[0];
    s.size = kMenuFontSize;
    s.lineHeight = kMenuFontSize;
    s.bold = 0;
    s.antialias = 0;
    s.proportional = 1;
    return s;
}

void PutPixel(MenuPicture& pic, int x, int y, uint32_t rgb) {
    // Pixels outside the picture are dropped here, and this is what clips every drawing routine.
    if (x < 0 || y < 0 || x >= pic.w || y >= pic.h) return;
    uint8_t* p = pic.pixels.data() + (static_cast<size_t>(y) * pic.w + x) * 4;
    // The 0xRRGGBB value is stored low byte first, so 0x0078D7 becomes the bytes D7, 78, 00
    // followed by an opaque FF.
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
    p[3] = 0xFF;
}

// Draws the text with its cell's top-left at (x, y); returns the width.
int DrawText(MenuPicture* pic, std::string_view text, int x, int y, uint32_t rgb) {
    const TextStyle style = MenuStyle();
    int pen = 0;
    for (size_t i = 0; i < text.size();) {
        // A length of at least 1 keeps the loop advancing even when no character length is
        // reported.
        const size_t len = std::max<size_t>(SjisCharLen(text, i), 1);
        const GlyphMetrics m = RasteriseGlyph(Raster(), text.substr(i, len), style);
        // The advance is measured here from the aliased cell's own ink (the
        // text service's advance counts supersampled units): one pixel after
        // the rightmost ink column, a third of the size for a blank.
        int right = -1;
        if (m.drawn) {
            const GlyphBitmap& b = Raster().bitmap;
            // For size 12, only the top 16 rows and the left 24 columns of the cell are scanned.
            const int rows = std::min(b.side, kMenuFontSize + 4), cols = std::min(b.side, 2 * kMenuFontSize);
            for (int gy = 0; gy < rows; ++gy)
                for (int gx = 0; gx < cols; ++gx) {
                    // A set bit is skipped; each clear bit is inked and extends the measured right
                    // edge.
                    if ((b.bits[static_cast<size_t>(gy) * b.Stride() + gx / 8] >> (7 - gx % 8)) & 1) continue;
                    right = std::max(right, gx);
                    if (pic) PutPixel(*pic, x + pen + gx, y + gy, rgb);
                }
        }
        // Ink in columns 0 to 5 gives right = 5 and an advance of 7, leaving one blank column; a
        // glyph with no ink advances 12 / 3 = 4.
        pen += right >= 0 ? right + 2 : kMenuFontSize / 3;
        i += len;
    }
    return pen;
}

void DrawCheck(MenuPicture& pic, int x, int y, uint32_t rgb) {
    // A tick: down-right for three pixels, then up-right for five, two wide.
    static constexpr int kTick[][2] = {{0, 3}, {1, 4}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 0}};
    for (const auto& [dx, dy] : kTick) {
        PutPixel(pic, x + dx, y + dy, rgb);
        PutPixel(pic, x + dx, y + dy + 1, rgb);
    }
}

void DrawArrow(MenuPicture& pic, int x, int y, uint32_t rgb) {
    for (int i = 0; i < 4; ++i)
        for (int j = -i; j <= i; ++j) PutPixel(pic, x + 3 - i, y + 3 + j, rgb);
}

}  // namespace

void MenuPicture::Resize(int width, int height) {
    w = std::max(width, 0);
    h = std::max(height, 0);
    pixels.resize(static_cast<size_t>(w) * h * 4);
}

void MenuPicture::Fill(int x, int y, int fw, int fh, uint32_t rgb) {
    // The loop bounds are clipped to the picture, so a rectangle partly outside it fills only its
    // visible part.
    for (int yy = std::max(y, 0); yy < std::min(y + fh, h); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(x + fw, w); ++xx) PutPixel(*this, xx, yy, rgb);
}

// A null picture makes DrawText measure without drawing.
int MenuTextWidth(std::string_view sjis) { return DrawText(nullptr, sjis, 0, 0, 0); }

int DrawMenuText(MenuPicture& pic, std::string_view sjis, int x, int y, uint32_t rgb) {
    return DrawText(&pic, sjis, x, y, rgb);
}

void LayoutBar(const std::vector<SysMenuItem>& bar, std::vector<SysRect>& out) {
    out.clear();
    int x = 0;
    for (const SysMenuItem& item : bar) {
        // An empty title is an 8-pixel gap; a title 30 pixels wide takes 30 + 2 * 8 = 46.
        const int w = item.text.empty() ? kTitlePad : MenuTextWidth(item.text) + 2 * kTitlePad;
        out.push_back(SysRect{x, 0, w, kMenuBarHeight});
        x += w;
    }
}

void DrawBar(MenuPicture& pic, int width, const std::vector<SysMenuItem>& bar, int highlighted) {
    pic.Resize(width, kMenuBarHeight);
    pic.Fill(0, 0, pic.w, pic.h, kMenuBackground);
    // The bottom row is a separator line, and the highlight stops one row short of it so the line
    // stays visible.
    pic.Fill(0, pic.h - 1, pic.w, 1, kMenuSeparator);
    std::vector<SysRect> rects;
    LayoutBar(bar, rects);
    for (size_t i = 0; i < bar.size(); ++i) {
        const SysMenuItem& item = bar[i];
        if (item.text.empty()) continue;
        const bool lit = static_cast<int>(i) == highlighted && item.enabled;
        if (lit) pic.Fill(rects[i].x, 0, rects[i].w, kMenuBarHeight - 1, kMenuHighlight);
        const uint32_t colour = !item.enabled ? kMenuGreyed : lit ? kMenuHighlightText : kMenuText;
        DrawText(&pic, item.text, rects[i].x + kTitlePad, kTextTop, colour);
    }
}

void LayoutDropdown(const std::vector<SysMenuItem>& items, int* w, int* h, std::vector<SysRect>& out) {
    out.clear();
    // The width starts at 80 so narrow menus keep a minimum width; items start inside a 2-pixel
    // frame.
    int width = 80, y = 2;
    for (const SysMenuItem& item : items) {
        const int ih = item.text.empty() ? kMenuSeparatorHeight : kMenuItemHeight;
        out.push_back(SysRect{2, y, 0, ih});
        y += ih;
        // Text 60 pixels wide needs 22 + 60 + 24 = 106, wider than 80, so the picture is 110 wide;
        // two items around a separator give a height of 2 + 20 + 7 + 20 + 2 = 51.
        if (!item.text.empty()) width = std::max(width, kItemLeft + MenuTextWidth(item.text) + kItemRight);
    }
    for (SysRect& r : out) r.w = width;
    *w = width + 4;
    *h = y + 2;
}

void DrawDropdown(MenuPicture& pic, const std::vector<SysMenuItem>& items, int highlighted) {
    int w = 0, h = 0;
    std::vector<SysRect> rects;
    LayoutDropdown(items, &w, &h, rects);
    pic.Resize(w, h);
    pic.Fill(0, 0, w, h, kMenuBorder);
    // Filling everything with the border colour and then the inside with the background leaves a
    // 1-pixel border.
    pic.Fill(1, 1, w - 2, h - 2, kMenuBackground);
    for (size_t i = 0; i < items.size(); ++i) {
        const SysMenuItem& item = items[i];
        const SysRect& r = rects[i];
        if (item.text.empty()) {
            // The line sits 3 rows into the 7-row separator and is inset 4 pixels on each side.
            pic.Fill(r.x + 4, r.y + kMenuSeparatorHeight / 2, r.w - 8, 1, kMenuSeparator);
            continue;
        }
        const bool lit = static_cast<int>(i) == highlighted && item.enabled;
        if (lit) pic.Fill(r.x, r.y, r.w, r.h, kMenuHighlight);
        const uint32_t colour = !item.enabled ? kMenuGreyed : lit ? kMenuHighlightText : kMenuText;
        // The tick spans 8 columns and 7 rows starting 6 pixels into the item, in the item's text
        // colour.
        if (item.checked) DrawCheck(pic, r.x + 6, r.y + 6, colour);
        DrawText(&pic, item.text, r.x + kItemLeft, r.y + kTextTop, colour);
        // The triangle's tip is at x + 3 and its widest column, 7 pixels tall, is at x, so it
        // points right.
        if (item.submenu > 0) DrawArrow(pic, r.x + r.w - 12, r.y + 6, colour);
    }
}

}  // namespace nv
