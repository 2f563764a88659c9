/*
 * Runs the input dialog modally in the main window (slot 0), using one InputDialogHost shared by
 * RunInputDialog, the redraw routine and the event hook. While open is set, InputDialogEventHook
 * feeds the main window's input events to the dialog state, and the modal loop redraws through
 * Draw. Once the loop ends, the covered pixels, the window's visibility and the keyboard state are
 * put back.
 */
#include "platform/input_dialog_host.h"

#include "core/run_flags.h"
#include "platform/input.h"
#include "platform/input_dialog.h"
#include "platform/input_dialog_draw.h"
#include "platform/modal_overlay.h"
#include "platform/window_slots.h"
#include "platform/windows.h"

namespace nv {

namespace {

struct InputDialogHost {
    InputDialogState dialog;
    bool open = false;
    MenuPicture picture;
    CoveredClient covered;
};
InputDialogHost g_dialogHost;

void Draw() {
    InputDialogHost& h = g_dialogHost;
    SysRect caret;
    // Each redraw repaints the whole picture and blits it at the dialog's client position. It then
    // moves the caret rectangle from dialog to client pixels for the text input call.
    DrawInputDialog(h.picture, h.dialog, &caret);
    g_sys.windows.blit(0, h.picture.pixels.data(), h.picture.w, h.picture.h, h.picture.w * 4,
                       SysRect{h.dialog.x, h.dialog.y, h.picture.w, h.picture.h});
    caret.x += h.dialog.x;
    caret.y += h.dialog.y;
    g_sys.input.textInput(0, true, caret);
}

}  // namespace

bool RunInputDialog(std::string_view caption, std::string_view message, std::string& text, int maxLen) {
    InputDialogHost& h = g_dialogHost;
    // Without a main window, or while a dialog is already open, nothing runs and text stays
    // unchanged.
    if (!g_slots[0].hasWindow || h.open) return false;
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    // The dialog lives in the main window, so a window not shown yet (the
    // first frame's scripts run before it is) or hidden by the game is
    // shown while the player answers.
    const bool wasHidden = !info.visible;
    if (wasHidden) g_sys.windows.showWindow(0, SysShow::Show);
    // Saved after the window is shown and before anything is drawn, so Restore puts back what the
    // dialog covered.
    h.covered.Save();
    OpenInputDialog(h.dialog, caption, message, text, maxLen, info.client.w, info.client.h);
    ApplyCursorRequest();
    h.open = true;
    RunModalLoop(h.dialog.done, h.dialog.changed, Draw);
    h.open = false;
    g_sys.input.textInput(0, false, SysRect{});
    h.covered.Restore();
    // The window is hidden again only when it was hidden before and its slot's display switch is
    // not 1.
    if (wasHidden && g_slots[0].displayEnabled != 1) g_sys.windows.showWindow(0, SysShow::Hide);
    if (g_windowHost.repaint) g_windowHost.repaint(0);
    // The keys typed into the dialog are not the game's.
    g_sys.input.resetKeyboard();
    // After a quit, accepted is still false, so text keeps its previous value.
    if (!h.dialog.accepted) return false;
    text = h.dialog.text;
    return true;
}

bool InputDialogEventHook(const SysEvent& ev) {
    if (!g_dialogHost.open) return false;
    switch (ev.type) {
    case SysEventType::MouseMove:
    case SysEventType::MouseDown:
    case SysEventType::MouseUp:
    case SysEventType::Wheel:
    case SysEventType::KeyDown:
    case SysEventType::KeyUp:
    case SysEventType::TextInput:
    case SysEventType::TextEditing:
        // Input from other windows is swallowed without reaching the dialog, so nothing behind the
        // modal loop reacts to it.
        if (ev.window == 0) InputDialogEvent(g_dialogHost.dialog, ev);
        return true;
    case SysEventType::MouseDoubleClickCaption:
    case SysEventType::DropFiles:
    case SysEventType::MenuCommand: return ev.window == 0;
    case SysEventType::Close: return ev.window == 0;  // the dialog removed the close command
    case SysEventType::Quit:
        // Quit closes the dialog but still returns false, so the window handling sees it too.
        InputDialogEvent(g_dialogHost.dialog, ev);
        return false;
    default: return false;
    }
}

}  // namespace nv
