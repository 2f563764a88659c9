/*
 * Carries out CURSOR and INPUT_ENABLE by changing g_input and the main window slot g_slots[0], and
 * by calling the system layer's input directly. Showing and hiding are only requested here,
 * through pendingCursor and cursorShown; ApplyCursorAction in the input code turns the request
 * into a system call. CURSOR handles its parameters in index order: the mode, then the auto-hide
 * settings, position and shape, and finally a layer picture, whose result becomes the command's
 * result. A picture cursor copies the layer's rows into the shared buffer of g_cursorCommands
 * before handing it to the system layer.
 */
#include "platform/cursor_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/textconv.h"
#include "core/report.h"
#include "graphics/layer/layer_tree.h"
#include "platform/input.h"
#include "platform/window_slots.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

namespace {

// Parameter indices of CURSOR, as tested with ArgGiven and read with ArgInt or ArgText.
enum : int {
    kMode = 0, kDelay = 1, kShowOnMove = 2, kShowOnButton = 3, kShowOnWheel = 4, kX = 5, kY = 6, kShape = 7,
    kHotX = 8, kHotY = 9, kLayer = 10,
};

// CURSOR's shape numbers in order from 1; anything else is the arrow.
constexpr SysCursor kShapes[] = {
    SysCursor::IBeam,  SysCursor::Wait,   SysCursor::Cross,  SysCursor::UpArrow,     SysCursor::SizeNwse,
    SysCursor::SizeNesw, SysCursor::SizeWe, SysCursor::SizeNs, SysCursor::SizeAll,   SysCursor::No,
    SysCursor::Hand,   SysCursor::AppStarting, SysCursor::Help,
};

void HideCursorNow() {
    // Only a shown cursor gets a hide request, so cursorShown and the pending request stay in
    // step.
    if (!g_input.cursorShown) return;
    g_input.pendingCursor = kCursorHide;
    g_input.cursorShown = 0;
}

void ApplyMode(int64_t mode) {
    WindowSlot& main = g_slots[0];
    switch (mode) {
    case 0:
        HideCursorNow();
        main.hideRunning = 0;
        g_input.autoHide = 0;
        break;
    // Mode 1 shows a hidden cursor only when no hide timer is running; the auto-hide update then
    // hides it again after the delay.
    case 1:
        if (!main.hideRunning && !g_input.cursorShown) ShowCursorRequest();
        g_input.autoHide = 1;
        break;
    case 2:
        ShowCursorRequest();
        main.hideRunning = 0;
        g_input.autoHide = 0;
        break;
    default: return;  // other values change nothing
    }
    // Only modes 0, 1 and 2 reach this line, so this function never stores any other cursorMode.
    g_input.cursorMode = static_cast<uint8_t>(mode);
}

// Moves the cursor so that one coordinate of the main window's picture is
// `value` (the blit offset is added, the display scale is not applied).
void MoveCursor(bool y, int64_t value) {
    int cx = 0, cy = 0;
    // Without a known cursor position nothing moves and the slot's mouse coordinate is left alone.
    if (!g_sys.input.cursorPos(&cx, &cy)) return;
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    // Screen position = client origin + value + blit offset. Example: client x 100, blitX 40 and
    // value 10 put the cursor at 150, while mouseX becomes 10.
    if (y) cy = info.client.y + static_cast<int>(value) + g_screen.blitY;
    else cx = info.client.x + static_cast<int>(value) + g_screen.blitX;
    g_sys.input.setCursorPos(cx, cy);
    (y ? g_slots[0].mouseY : g_slots[0].mouseX) = static_cast<int32_t>(value);
}

void ShowBox(const char* utf8) {
    // The text lives in a static string, so it outlives this call. A failed conversion shows an
    // empty box.
    static std::string text;
    text = Utf8ToSjis(utf8).value_or("");
    g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 1);
}

// 0; a missing group on the path was reported (100230) as -1.
int LayerCursor() {
    std::string path;
    // A path that cannot be normalised ends the command with -1.
    if (NormalizeLayerPath(ArgText(kLayer), true, path) == kPathError) return -1;
    // lastCode is cleared so that a nonzero value after the lookup can only come from this
    // lookup's report. A layer that is simply absent returns 0.
    g_report.lastCode = 0;
    const NamedNode* node = FindLayerNode(path, NodeKind::Any);
    if (!node) return g_report.lastCode != 0 ? -1 : 0;
    const LayerRecord* r = LayerOf(node);
    if (!r || r->width <= 0 || r->height <= 0) return 0;
    // Example: a 32x32 layer needs 32 x 32 x 4 + 1024 = 5120 bytes.
    const size_t bytes = static_cast<size_t>(r->width) * r->height * 4 + 1024;
    // The buffer is zero-filled only when it is made; a same-sized buffer keeps the previous
    // picture until the copy below overwrites it.
    if (g_cursorCommands.pixels.size() != bytes) g_cursorCommands.pixels.assign(bytes, 0);
    if (!r->pixels) {
        ShowBox("CURSOR CreateDIBSection エラー");
        return 0;
    }
    // Rows are copied one at a time through Row(y), and the destination is packed at width x 4
    // bytes per row.
    for (int32_t y = 0; y < r->height; ++y)
        std::memcpy(g_cursorCommands.pixels.data() + static_cast<size_t>(y) * r->width * 4, r->Row(y),
                    static_cast<size_t>(r->width) * 4);
    // The hot spot is passed on exactly as given, without any range check against the picture
    // size.
    const int hotX = static_cast<int>(ArgInt(kHotX)), hotY = static_cast<int>(ArgInt(kHotY));
    if (!g_sys.input.setPictureCursor(g_cursorCommands.pixels.data(), r->width, r->height, hotX, hotY)) {
        ShowBox("CURSOR CreateIconIndirect エラー");
        return 0;
    }
    if (g_cursorTraceHook) {
        char line[64];
        std::snprintf(line, sizeof line, "picture %dx%d hot %d,%d", r->width, r->height, hotX, hotY);
        g_cursorTraceHook(line);
    }
    return 0;
}

}  // namespace

int HandleCursor() {
    if (DecodeArgs(kOpCursor) != 0) return -1;
    if (ArgGiven(kMode)) ApplyMode(ArgInt(kMode));
    if (ArgGiven(kDelay)) g_input.autoHideDelay = static_cast<uint32_t>(ArgInt(kDelay));
    if (ArgGiven(kShowOnMove)) g_slots[0].showOnMove = static_cast<uint8_t>(ArgInt(kShowOnMove));
    if (ArgGiven(kShowOnButton)) g_slots[0].showOnButton = static_cast<uint8_t>(ArgInt(kShowOnButton));
    if (ArgGiven(kShowOnWheel)) g_slots[0].showOnWheel = static_cast<uint8_t>(ArgInt(kShowOnWheel));
    if (ArgGiven(kX)) MoveCursor(false, ArgInt(kX));
    if (ArgGiven(kY)) MoveCursor(true, ArgInt(kY));
    if (ArgGiven(kShape)) {
        const int64_t n = ArgInt(kShape);
        // Shapes 1..13 index kShapes from zero, so 3 gives Cross; 0, negative values and values
        // above 13 give the arrow.
        const SysCursor shape = n >= 1 && n <= 13 ? kShapes[n - 1] : SysCursor::Arrow;
        g_sys.input.setCursorShape(shape);
        g_cursorCommands.shape = static_cast<int>(shape);
        if (g_cursorTraceHook) {
            char line[32];
            std::snprintf(line, sizeof line, "shape %d", static_cast<int>(shape));
            g_cursorTraceHook(line);
        }
    }
    // The picture cursor is set after any system shape, so when both are given the picture call
    // comes last.
    if (ArgGiven(kLayer)) return LayerCursor();
    return 0;
}

int HandleInputEnable() {
    if (DecodeArgs(kOpInputEnable) != 0) return -1;
    if (ArgGiven(0)) g_input.keyboardEnabled = static_cast<uint8_t>(ArgInt(0));
    if (ArgGiven(1)) g_input.joystickEnabled = static_cast<uint8_t>(ArgInt(1));
    if (ArgGiven(2)) {
        // Only the switches 1 -> 0 and 0 -> 1 hide or show the cursor; any
        // other value is stored (as its low byte) without touching it.
        const int64_t v = ArgInt(2);
        if (g_input.mouseEnabled == 1 && v == 0) {
            g_input.pendingCursor = kCursorHide;
            g_input.cursorShown = 0;
        } else if (g_input.mouseEnabled == 0 && v == 1) {
            g_input.pendingCursor = kCursorShow;
            g_input.cursorShown = 1;
        }
        // The low byte is stored even when the cursor was not touched, so a later 0 or 1 is
        // compared against that byte.
        g_input.mouseEnabled = static_cast<uint8_t>(v);
    }
    return 0;
}

}  // namespace nv
