/*
 * Paints the input dialog's whole picture from an InputDialogState on each call. It draws the
 * frame and caption bar, then the message wrapped by WrapLines and clipped to its box. The field
 * is drawn by DrawField into a separate picture and copied in, and the OK button comes last.
 * DrawField also returns the caret rectangle, which DrawInputDialog hands back so the host can
 * place the input method's window. All widths come from MenuTextWidth, so wrapping, scrolling and
 * centring agree with what DrawMenuText paints.
 */
#include "platform/input_dialog_draw.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/sjis.h"

namespace nv {

namespace {

constexpr int kLineHeight = 14;
constexpr int kTextInset = 4;  // the field's text starts this far inside its border

// Splits the message into lines that fit `width`: at its own line breaks
// (CR LF, CR or LF) and before the character that would overflow.
std::vector<std::string_view> WrapLines(std::string_view text, int width) {
    std::vector<std::string_view> lines;
    size_t start = 0, i = 0;
    int lineWidth = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break, and consecutive breaks give empty lines. A break at the
            // very end adds no empty line, because the final push needs start < size.
            i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            start = i;
            lineWidth = 0;
            continue;
        }
        const size_t len = SjisCharLen(text, i);
        const int w = MenuTextWidth(text.substr(i, len));
        // lineWidth > 0 keeps at least one character on each line. A character wider than the box
        // therefore still advances instead of leaving an empty line.
        if (lineWidth > 0 && lineWidth + w > width) {
            lines.push_back(text.substr(start, i - start));
            start = i;
            lineWidth = 0;
        }
        lineWidth += w;
        i += len;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// One-pixel border: the whole rectangle is filled in the border colour, then the face one pixel
// inside it.
void Frame(MenuPicture& pic, const SysRect& r, uint32_t border, uint32_t face) {
    pic.Fill(r.x, r.y, r.w, r.h, border);
    pic.Fill(r.x + 1, r.y + 1, r.w - 2, r.h - 2, face);
}

// The field: its text with the composition at the caret, scrolled so that
// the caret is inside, drawn into its own picture so nothing spills over the
// border. Returns the caret's rectangle in the dialog.
SysRect DrawField(MenuPicture& pic, const InputDialogState& s) {
    const SysRect& f = kInputDialogField;
    Frame(pic, f, kDialogFieldBorder, kDialogFieldBackground);
    MenuPicture inner;
    // The inner picture is the field less its border (280 x 22), so text scrolled left or running
    // past the right is cut at the border.
    inner.Resize(f.w - 2, f.h - 2);
    inner.Fill(0, 0, inner.w, inner.h, kDialogFieldBackground);
    const std::string_view text = s.text;
    const int before = MenuTextWidth(text.substr(0, s.caret));
    const int composed = MenuTextWidth(s.composition);
    const int caretInComposition = MenuTextWidth(std::string_view(s.composition).substr(0, s.compositionCaret));
    const int caret = before + caretInComposition;
    const int room = inner.w - 2 * kTextInset;
    // Scrolls only once the caret passes the room. With room 272 and the caret at 300 pixels,
    // scroll is 28, and the caret lands at 4 - 28 + 300 = 276, the room's right edge.
    const int scroll = std::max(caret - room, 0);
    const int x0 = kTextInset - scroll;
    const int top = (inner.h - kMenuFontSize) / 2;
    // Drawn in three pieces: the text before the caret, the composition with a one-pixel underline
    // below the font, then the rest shifted right by the composition's width.
    DrawMenuText(inner, text.substr(0, s.caret), x0, top, kMenuText);
    if (!s.composition.empty()) {
        DrawMenuText(inner, s.composition, x0 + before, top, kMenuText);
        inner.Fill(x0 + before, top + kMenuFontSize + 1, composed, 1, kMenuText);
    }
    DrawMenuText(inner, text.substr(s.caret), x0 + before + composed, top, kMenuText);
    // The caret bar sits inside the composition at its own caret and reaches one pixel above and
    // below the font.
    inner.Fill(x0 + caret, top - 1, 1, kMenuFontSize + 2, kMenuText);
    // Copies row by row at four bytes per pixel, to one pixel inside the field's border in the
    // dialog picture.
    for (int y = 0; y < inner.h; ++y)
        std::copy_n(inner.pixels.data() + static_cast<size_t>(y) * inner.w * 4, static_cast<size_t>(inner.w) * 4,
                    pic.pixels.data() + (static_cast<size_t>(f.y + 1 + y) * pic.w + f.x + 1) * 4);
    // The same bar, moved from inner to dialog pixels by the field's origin plus the border.
    return SysRect{f.x + 1 + x0 + caret, f.y + 1 + top - 1, 1, kMenuFontSize + 2};
}

}  // namespace

void DrawInputDialog(MenuPicture& pic, const InputDialogState& s, SysRect* caret) {
    pic.Resize(kInputDialogW, kInputDialogH);
    Frame(pic, SysRect{0, 0, pic.w, pic.h}, kMenuBorder, kMenuBackground);
    // The caption bar fills the frame's inside from y = 1 down to y = 21, just under the 22-pixel
    // caption height.
    pic.Fill(1, 1, pic.w - 2, kInputDialogCaptionH - 1, kMenuHighlight);
    DrawMenuText(pic, s.caption, 8, (kInputDialogCaptionH - kMenuFontSize) / 2, kMenuHighlightText);

    const SysRect& m = kInputDialogMessage;
    const std::vector<std::string_view> lines = WrapLines(s.message, m.w);
    // Lines beyond the box are dropped: 42 / 14 allows 3 lines.
    const int shown = std::min(static_cast<int>(lines.size()), m.h / kLineHeight);
    for (int i = 0; i < shown; ++i) {
        const int w = MenuTextWidth(lines[static_cast<size_t>(i)]);
        // Each line is centred; a line wider than the box starts at its left edge.
        DrawMenuText(pic, lines[static_cast<size_t>(i)], m.x + std::max((m.w - w) / 2, 0), m.y + i * kLineHeight,
                     kMenuText);
    }

    const SysRect caretRect = DrawField(pic, s);
    if (caret) *caret = caretRect;

    const SysRect& ok = kInputDialogOk;
    // The default button: a second border in the highlight colour.
    Frame(pic, ok, kMenuHighlight, s.okPressed ? kDialogButtonPressed : kDialogButtonFace);
    // These four lines inside the button's own border give the default button its two-pixel
    // highlight edge.
    pic.Fill(ok.x + 1, ok.y + 1, ok.w - 2, 1, kMenuHighlight);
    pic.Fill(ok.x + 1, ok.y + ok.h - 2, ok.w - 2, 1, kMenuHighlight);
    pic.Fill(ok.x + 1, ok.y + 1, 1, ok.h - 2, kMenuHighlight);
    pic.Fill(ok.x + ok.w - 2, ok.y + 1, 1, ok.h - 2, kMenuHighlight);
    const int labelW = MenuTextWidth("OK");
    DrawMenuText(pic, "OK", ok.x + (ok.w - labelW) / 2, ok.y + (ok.h - kMenuFontSize) / 2, kMenuText);
}

}  // namespace nv
