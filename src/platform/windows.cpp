/*
 * Turns backend window events into changes of the slot and screen state, and creates, closes and
 * switches the main window between windowed and fullscreen modes. HandleWindowEvent is the entry
 * point: the dialog and menu hooks see each event first, then close, resize, maximise, restore,
 * drop and activation events update g_slots and g_screen, and the rest go to input recording.
 * Resizing keeps the main picture's aspect and grows the scaling buffer. Maximising and entering
 * fullscreen save the logical and display sizes, and restoring or leaving puts sizes back. Scripts
 * read the results through the system variables registered at the end.
 */
#include "platform/windows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "platform/input.h"
#include "platform/menu_host.h"
#include "platform/screen_modes.h"
#include "platform/display_settings.h"
#include "platform/scaling_buffer.h"
#include "script/project_tables.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace nv {

namespace {

// Fixed texts of the window code, converted to Shift-JIS once.
const std::string& CloseQuestion() {
    // The conversion runs on first use only; if it fails the text is empty.
    static const std::string text = Utf8ToSjis("終了します。よろしいですか？").value_or("");
    return text;
}
const std::string& NoFullscreenModeFormat() {
    static const std::string text =
        Utf8ToSjis("PC環境が %d x %d 解像度でのフルスクリーンに対応していません。").value_or("");
    return text;
}

// Logical size of slot 0's picture, the size a fullscreen mode is chosen to fit.
Size Logical0() { return Size{g_slots[0].logicalW, g_slots[0].logicalH}; }

// Null for any index outside the known monitor count, so callers fall back (EnterFullscreen then
// uses the desktop size).
const SysMonitor* Monitor(int index) {
    if (index < 0 || index >= g_screen.monitorCount) return nullptr;
    return &g_screen.monitors[index];
}

// Example: bounds x 1920, w 1920, y 0, h 1080 put the cursor at (2880, 540).
void CursorToMonitorCentre() {
    if (const SysMonitor* m = Monitor(g_screen.currentMonitor))
        g_sys.input.setCursorPos(m->bounds.x + m->bounds.w / 2, m->bounds.y + m->bounds.h / 2);
}

// Desktop size = size of the monitor the main window is on.
void TrackMainMonitor() {
    // The monitor list is refreshed first so the index is looked up in current bounds; with no
    // main window monitor 0 is taken.
    RefreshMonitors();
    const int previous = g_screen.currentMonitor;
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    const int idx = info.exists ? MonitorOf(info.outer) : 0;
    if (const SysMonitor* m = Monitor(idx)) {
        g_screen.desktopW = m->bounds.w;
        g_screen.desktopH = m->bounds.h;
    }
    g_screen.currentMonitor = idx;
    // Moving onto another monitor while windowed with GPU drawing makes the renderer re-create its
    // objects.
    if (idx != previous && g_present.gpuDrawing && !g_screen.fullscreen) g_screen.resetPending = 1;
}

void SetQuit() { g_run.quit = 1; }

void HandleClose(int slot);

// Sub-windows are forced back to their picture size; the main window is ignored in fullscreen,
// refitted when maximised, and otherwise corrected to the picture's aspect.
void OnResized(int slot, int w, int h) {
    WindowSlot& s = g_slots[slot];
    if (!s.hasWindow) return;
    if (slot != 0) {
        // Sub-windows keep their picture size.
        if (w != s.logicalW || h != s.logicalH) g_sys.windows.setClientSize(slot, s.logicalW, s.logicalH);
        return;
    }
    if (g_screen.fullscreen) return;
    if (g_screen.maximized) {
        // The picture is fitted into the client area below the menu bar.
        h -= g_screen.menuBarH;
        if (w != g_screen.screenW || h != g_screen.screenH) {
            g_screen.screenW = w;
            g_screen.screenH = h;
            RecalculateDisplaySize(Size{g_screen.logicalW, g_screen.logicalH}, Size{w, h});
        }
        return;
    }
    // While the countdown started by LeaveFullscreen runs, resizes are left as they are until
    // StyleCountdownStep reaches 0.
    if (g_screen.styleCountdown > 0) return;
    // The menu bar's rows are not part of the picture's area.
    const int bar = g_screen.menuBarH;
    // Example: a 640 x 500 client with a 20-row bar leaves 640 x 480 for the picture.
    h -= bar;
    const Size fixed = AspectClientSize(Size{g_screen.logicalW, g_screen.logicalH}, Size{w, h},
                                        Size{g_screen.desktopW, g_screen.desktopH});
    // A non-positive fitted size leaves window and sizes untouched.
    if (fixed.w <= 0 || fixed.h <= 0) return;
    // The bar's rows are added back, since the client area holds bar and picture.
    if (fixed.w != w || fixed.h != h) g_sys.windows.setClientSize(0, fixed.w, fixed.h + bar);
    g_screen.screenW = g_screen.displayW = fixed.w;
    g_screen.screenH = g_screen.displayH = fixed.h;
    GrowScalingBuffer(fixed.w, fixed.h);
}

void OnMaximized(int slot) {
    // Recorded as slot + 1 (0 means none) for system variable 85, even when the maximise is then
    // refused.
    g_windowRequests.maximize = static_cast<uint8_t>(slot + 1);
    WindowSlot& s = g_slots[slot];
    if (!s.maximizeAllowed) {
        g_sys.windows.showWindow(slot, SysShow::Restore);
        return;
    }
    if (slot != 0 || g_screen.fullscreen || g_screen.maximized) return;
    // The saved sizes below are what OnRestored puts back.
    g_sys.windows.setWindowStyle(0, SlotWindowStyle(0) | kWsSizing);
    g_screen.maximized = 1;
    g_screen.savedLogicalW = g_screen.logicalW;
    g_screen.savedLogicalH = g_screen.logicalH;
    g_screen.savedDisplayW = g_screen.displayW;
    g_screen.savedDisplayH = g_screen.displayH;
    if (g_present.gpuDrawing) g_screen.resetPending = 1;
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    // With maximized now set, OnResized takes its maximised branch and fits the picture into the
    // current client area.
    OnResized(0, info.client.w, info.client.h);
}

void OnRestored(int slot) {
    if (slot != 0 || g_screen.fullscreen || !g_screen.maximized) return;
    // A restore reported while the window is still minimised does not end maximised mode.
    if (g_sys.windows.windowInfo(0).minimized) return;
    g_screen.maximized = 0;
    g_sys.windows.setWindowStyle(0, SlotWindowStyle(0));
    g_screen.logicalW = g_screen.savedLogicalW;
    g_screen.logicalH = g_screen.savedLogicalH;
    g_screen.displayW = g_screen.screenW = g_screen.savedDisplayW;
    g_screen.displayH = g_screen.screenH = g_screen.savedDisplayH;
    g_screen.fitKind = kFitNone;
    GrowScalingBuffer(g_screen.displayW, g_screen.displayH);
    g_screen.resetPending = 1;
    g_sys.windows.setClientSize(0, g_screen.displayW, g_screen.displayH);
}

// Each drop replaces the last list; at most 65 536 paths are kept, so indexes count only the paths
// that were kept.
void OnDrop(const std::vector<std::string>& files) {
    g_screen.droppedFiles.clear();
    for (const std::string& f : files) {
        if (g_screen.droppedFiles.size() >= 65536) break;
        // Scripts see Shift-JIS paths; a path with no such form cannot be named.
        if (std::optional<std::string> s = Utf8ToSjis(f)) g_screen.droppedFiles.push_back(std::move(*s));
    }
}

void HandleClose(int slot) {
    WindowSlot& s = g_slots[slot];
    if (!s.hasWindow) {
        // With no window left, a set quit flag on the main slot still posts the quit so the
        // message loop ends.
        if (slot == 0 && g_run.quit) g_sys.windows.postQuit(0);
        return;
    }
    switch (s.closeMode) {
    case kCloseRecordOnly:
        g_windowRequests.close = 1;
        return;
    case kCloseAsk: {
        // Frames stay suspended while the modal question is open.
        g_windowHost.framesSuspended = 1;
        const SysAnswer a =
            g_sys.dialogs.messageBox(CloseQuestion(), s.title, SysButtons::YesNo, SysIcon::Information, 1);
        g_windowHost.framesSuspended = 0;
        if (a != SysAnswer::Yes) return;
        SetQuit();
        break;
    }
    case kCloseQuit: SetQuit(); break;
    default: break;  // kCloseWindowOnly: this window alone
    }
    // Taken before the window goes; record-only closes have already returned, so this is true for
    // an answered Yes and for kCloseQuit.
    const bool endsProgram = s.closeMode != kCloseWindowOnly;
    // For slot 0 this also posts the quit, unless the close mode is window-only.
    DestroySlotWindow(slot);
    // A sub-window whose close ends the program takes the main window along;
    // otherwise the quit flag would stop the frames with the program still open.
    if (endsProgram && slot != 0) CloseRequest();
}

}  // namespace

// A frameless main window gets only the popup and tool-window styles, without sizing or topmost;
// other windows have caption and minimise/maximise boxes, and the screen-saver build adds topmost.
uint32_t SlotWindowStyle(int slot) {
    const ProjectConfig& cfg = g_project.config;
    uint32_t style = kWsCaption | kWsMinimizeBox | kWsMaximizeBox;
    if (slot == 0) {
        if (cfg.resizable) style |= kWsSizing;
        if (!cfg.windowFrame) return kWsPopup | kWsToolWindow;
    }
    if (g_windowHost.screenSaverBuild) style |= kWsTopmost;
    return style;
}

// The restore rectangle is built from logicalW/H, so they must be set before this call.
void InitSlot(int slot) {
    WindowSlot& s = g_slots[slot];
    s.number = slot;
    s.displayEnabled = 1;
    s.closeMode = kCloseAsk;
    s.minimizeAllowed = 1;
    s.maximizeAllowed = slot == 0 ? 1 : 0;
    s.restore = SysRect{0, 0, s.logicalW, s.logicalH};
    s.hideRunning = 0;
    s.showOnMove = s.showOnButton = s.showOnWheel = 1;
}

// The window is created hidden. Framed sub-windows start at (0, 0); the rest are centred on
// monitor 0's work area, e.g. work (0, 0, 1920, 1040) and a 640 x 480 client give (640, 280).
// Returns false for a bad slot or a failed backend create.
bool CreateSlotWindow(int slot, std::string_view title) {
    if (slot < 0 || slot >= kSysWindows) return false;
    WindowSlot& s = g_slots[slot];
    // The monitor list is filled on first use so the centring has a work area.
    if (g_screen.monitorCount == 0) RefreshMonitors();
    SysWindowDesc d;
    d.title = title.empty() ? std::string(" ") : std::string(title);
    d.style = SlotWindowStyle(slot);
    const bool framed = g_project.config.windowFrame != 0;
    // The main window's client area shows the display size (the logical size,
    // or half the desktop when that does not fit).
    const int cw = slot == 0 && g_screen.displayW > 0 ? g_screen.displayW : s.logicalW;
    const int ch = slot == 0 && g_screen.displayH > 0 ? g_screen.displayH : s.logicalH;
    d.clientW = cw;
    d.clientH = ch;
    if (slot != 0 && framed) {
        d.x = d.y = 0;
    } else {
        const SysRect work = g_screen.monitorCount > 0 ? g_screen.monitors[0].work : SysRect{0, 0, cw, ch};
        d.x = work.x + work.w / 2 - cw / 2;
        d.y = work.y + work.h / 2 - ch / 2;
    }
    d.visible = false;
    if (!g_sys.windows.createWindow(slot, d)) return false;
    s.title = d.title;
    s.hasWindow = 1;
    s.inUse = 1;
    // A frameless main window is set explicitly as not topmost.
    if (slot == 0 && !framed) g_sys.windows.setZOrder(0, SysZOrder::NotTopmost);
    g_sys.input.setCursorShape(SysCursor::Arrow);
    return true;
}

// The slot's flags are cleared even when no backend window exists; only an existing one is
// destroyed.
void DestroySlotWindow(int slot) {
    if (slot < 0 || slot >= kSysWindows) return;
    WindowSlot& s = g_slots[slot];
    const bool had = s.hasWindow;
    s.inUse = 0;
    s.hasWindow = 0;
    s.active = 0;
    s.presented = 0;
    if (had) g_sys.windows.destroyWindow(slot);
    if (slot == 0 && s.closeMode != kCloseWindowOnly) g_sys.windows.postQuit(0);
}

// The quit flag is set and the close mode switched to kCloseQuit first, so HandleClose(0) ends
// without asking and, with no window, still posts the quit.
void CloseRequest() {
    SetQuit();
    g_slots[0].closeMode = kCloseQuit;
    HandleClose(0);
}

// Each call counts down one step; at zero a non-resizable main window loses the sizing border
// LeaveFullscreen added.
void StyleCountdownStep() {
    if (g_screen.styleCountdown <= 0) return;
    if (--g_screen.styleCountdown == 0 && g_slots[0].hasWindow && !g_project.config.resizable)
        g_sys.windows.setWindowStyle(0, SlotWindowStyle(0));
}

namespace {

// Returns 1 when fullscreen is entered, 0 otherwise. fullscreen is set before the mode change, so
// each failure path's ScreenModeRequest(0) finds it set and runs LeaveFullscreen to put windowed
// sizes back.
int EnterFullscreen() {
    TrackMainMonitor();
    const int mon = g_screen.currentMonitor;
    const SysMonitor* m = Monitor(mon);
    const Size monitor = m ? Size{m->bounds.w, m->bounds.h} : Size{g_screen.desktopW, g_screen.desktopH};
    g_screen.savedLogicalW = g_screen.logicalW;
    g_screen.savedLogicalH = g_screen.logicalH;
    g_screen.savedDisplayW = g_screen.displayW;
    g_screen.savedDisplayH = g_screen.displayH;

    // One buffer of 10 000 entries, kept between calls, which the backend fills up to its size.
    static std::vector<SysDisplayMode> modes(10000);
    const int count = g_sys.windows.displayModes(mon, modes.data(), static_cast<int>(modes.size()));
    Size screen = monitor;
    // While ending or keeping the desktop mode the monitor's own size is used; a chosen width of 0
    // also keeps it.
    if (!g_windowHost.ending && !g_windowHost.keepDesktopMode) {
        const Size chosen = ChooseFullscreenMode(modes.data(), count, monitor, Logical0(), g_screen.fullscreenDepth);
        if (chosen.w > 0) screen = chosen;
    }
    g_screen.fullscreen = 1;
    g_screen.screenW = screen.w;
    g_screen.screenH = screen.h;
    RecalculateDisplaySize(Logical0(), screen);
    if (g_present.gpuDrawing) g_screen.resetPending = 1;

    bool ok;
    // No mode is passed, so the display mode is not changed.
    if (g_windowHost.keepDesktopMode) {
        ok = g_sys.windows.enterFullscreen(0, mon, nullptr);
        if (!ok) {
            ScreenModeRequest(0);
            SystemError(Msg::ScreenModeChangeFailed, Then::GoOn, {});
            return 0;
        }
    } else {
        const SysDisplayMode* exact = nullptr;
        // Only a mode with the same width, height and fullscreenDepth is used; e.g. a chosen 800 x
        // 600 at depth 32 needs exactly that entry.
        for (int i = 0; i < count; ++i)
            if (modes[i].w == screen.w && modes[i].h == screen.h && modes[i].depth == g_screen.fullscreenDepth) {
                exact = &modes[i];
                break;
            }
        if (!exact) {
            ScreenModeRequest(0);
            char text[256];
            // The message names the width and height that had no mode.
            std::snprintf(text, sizeof text, NoFullscreenModeFormat().c_str(), screen.w, screen.h);
            g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 1);
            return 0;
        }
        if (!g_sys.windows.enterFullscreen(0, mon, exact)) {
            ScreenModeRequest(0);
            SystemError(Msg::ScreenModeChangeFailed, Then::GoOn, {});
            return 0;
        }
    }
    ApplyMenuBarInset();  // the bar slides in over the picture from now on
    // The cursor goes to the centre of the monitor fullscreen was entered on.
    CursorToMonitorCentre();
    return 1;
}

void LeaveFullscreen() {
    g_sys.windows.leaveFullscreen(0);
    g_screen.fullscreen = 0;
    g_screen.savedLogicalW = g_screen.savedLogicalH = g_screen.savedDisplayW = g_screen.savedDisplayH = 0;
    // Every size is taken back from slot 0's logical size and the saved sizes are cleared.
    g_screen.logicalW = g_screen.displayW = g_screen.screenW = g_slots[0].logicalW;
    g_screen.logicalH = g_screen.displayH = g_screen.screenH = g_slots[0].logicalH;
    g_screen.fitKind = kFitNone;
    if (!g_windowHost.ending) {
        // The sizing border stays for kStyleCountdownFrames steps, during which OnResized leaves
        // resizes alone.
        g_sys.windows.setWindowStyle(0, SlotWindowStyle(0) | kWsSizing);
        g_screen.styleCountdown = kStyleCountdownFrames;
    }
    g_sys.windows.setClientSize(0, g_screen.displayW, g_screen.displayH);
    // A window maximised before fullscreen is centred on monitor 0's work area and restored.
    if (g_screen.maximized) {
        if (const SysMonitor* m = Monitor(0))
            g_sys.windows.moveWindow(0, m->work.x + m->work.w / 2 - g_screen.displayW / 2,
                                     m->work.y + m->work.h / 2 - g_screen.displayH / 2);
        g_sys.windows.showWindow(0, SysShow::Restore);
    }
    if (g_present.gpuDrawing) g_screen.resetPending = 1;
    GrowScalingBuffer(g_screen.displayW, g_screen.displayH);
    // With a menu bar the client grows by its rows so the picture keeps the display size.
    if (g_screen.menuBarH > 0) g_sys.windows.setClientSize(0, g_screen.displayW, g_screen.displayH + g_screen.menuBarH);
    ApplyMenuBarInset();
    // Tracked after the resize and move, so desktop size and monitor match where the window now
    // is.
    TrackMainMonitor();
    CursorToMonitorCentre();
}

}  // namespace

// Target 1 enters fullscreen, any other value leaves it. Returns 1 only when the mode changed; 0
// with no main window, when already in that mode, or when entering failed.
int ScreenModeRequest(int target) {
    if (!g_slots[0].hasWindow) return 0;
    if (target == 1) {
        if (g_screen.fullscreen) return 0;
        return EnterFullscreen();
    }
    if (!g_screen.fullscreen) return 0;
    LeaveFullscreen();
    return 1;
}

void HandleWindowEvent(const SysEvent& ev) {
    // A hook that returns true consumes the event.
    if (g_windowHost.dialogEvent && g_windowHost.dialogEvent(ev)) return;
    if (g_windowHost.menuEvent && g_windowHost.menuEvent(ev)) return;
    const int slot = ev.window;
    // Events outside the slot range are still used by the kinds that need no slot: Quit,
    // DropFiles, ActivateRequest and input.
    const bool valid = slot >= 0 && slot < kSysWindows;
    switch (ev.type) {
    case SysEventType::Close:
        if (valid) HandleClose(slot);
        return;
    case SysEventType::Quit:
        // The system asks the program to end (session end, Ctrl-C, SIGTERM):
        // end without the question, as the program's own close request does.
        CloseRequest();
        return;
    case SysEventType::Activate:
        if (!valid) return;
        g_slots[slot].active = ev.active ? 1 : 0;
        // Repainted so the window is redrawn after it gains or loses activation.
        if (g_windowHost.repaint) g_windowHost.repaint(slot);
        return;
    case SysEventType::Moved:
        if (slot == 0) TrackMainMonitor();
        return;
    case SysEventType::Resized:
        if (!valid) return;
        OnResized(slot, ev.w, ev.h);
        // A new client area holds nothing of the old picture (a paint
        // message would follow on a desktop that sends one).
        if (g_windowHost.repaint) g_windowHost.repaint(slot);
        return;
    case SysEventType::Maximized:
        if (valid) OnMaximized(slot);
        return;
    case SysEventType::Minimized:
        if (!valid) return;
        // Recorded as slot + 1 for system variable 86; if minimising is not allowed the window is
        // restored at once.
        g_windowRequests.minimize = static_cast<uint8_t>(slot + 1);
        g_slots[slot].active = 0;
        if (!g_slots[slot].minimizeAllowed) g_sys.windows.showWindow(slot, SysShow::Restore);
        return;
    case SysEventType::Restored:
        if (valid) OnRestored(slot);
        return;
    case SysEventType::Expose:
        if (valid && g_windowHost.repaint) g_windowHost.repaint(slot);
        return;
    case SysEventType::DropFiles:
        OnDrop(ev.files);
        return;
    case SysEventType::ActivateRequest:
        // Any activation request raises the main window.
        g_sys.windows.raiseWindow(0);
        return;
    default:
        // Input is recorded with the maximised flag; a left press (button 1) in a slot also runs
        // the drag-layer test at its client position.
        RecordInputEvent(ev, g_screen.maximized != 0);
        if (ev.type == SysEventType::MouseDown && ev.button == 1 && valid && g_windowHost.dragTest)
            g_windowHost.dragTest(slot, ev.x, ev.y);
        return;
    }
}

// ---- system variables ------------------------------------------------------------

namespace {

// An index outside the list is a script error that stops the script; out is then left unchanged.
void DroppedFile(int64_t e, std::string& out) {
    if (e < 0 || static_cast<uint64_t>(e) >= g_screen.droppedFiles.size()) {
        ScriptError(Msg::SubscriptOutOfRange, Then::Stop, {});
        return;
    }
    out = g_screen.droppedFiles[static_cast<size_t>(e)];
}

// One reader per slot and axis; the subscript is ignored.
template <int Slot, bool Y>
int64_t MouseOf(int64_t) {
    return Y ? g_slots[Slot].mouseY : g_slots[Slot].mouseX;
}

}  // namespace

void RegisterWindowSystemVariables() {
    RegisterSystemText(14, DroppedFile);
    // A write outside 0 to size - 1 is ignored, so the list can only shrink; e.g. with 3 paths,
    // writing 1 keeps the first and writing 3 or 5 does nothing.
    RegisterSystemInteger(
        15, [](int64_t) -> int64_t { return static_cast<int64_t>(g_screen.droppedFiles.size()); },
        [](int64_t, int64_t v) {
            // Scripts shorten the list (usually to 0 after handling a drop).
            if (v >= 0 && static_cast<uint64_t>(v) < g_screen.droppedFiles.size())
                g_screen.droppedFiles.resize(static_cast<size_t>(v));
        });
    RegisterSystemInteger(82, [](int64_t) -> int64_t { return g_screen.depth; });
    RegisterSystemInteger(83, [](int64_t) -> int64_t { return g_screen.desktopW; });
    RegisterSystemInteger(84, [](int64_t) -> int64_t { return g_screen.desktopH; });
    RegisterSystemInteger(
        85, [](int64_t) -> int64_t { return g_windowRequests.maximize; },
        [](int64_t, int64_t v) { g_windowRequests.maximize = static_cast<uint8_t>(v); });
    RegisterSystemInteger(
        86, [](int64_t) -> int64_t { return g_windowRequests.minimize; },
        [](int64_t, int64_t v) { g_windowRequests.minimize = static_cast<uint8_t>(v); });
    RegisterSystemInteger(
        87, [](int64_t) -> int64_t { return g_windowRequests.close; },
        [](int64_t, int64_t v) { g_windowRequests.close = static_cast<uint8_t>(v); });
    RegisterSystemInteger(
        88, [](int64_t) -> int64_t { return g_input.captionDoubleClick; },
        [](int64_t, int64_t v) { g_input.captionDoubleClick = static_cast<uint8_t>(v); });
    RegisterSystemInteger(
        100, [](int64_t) -> int64_t { return g_input.lastMenuCommand; },
        [](int64_t, int64_t v) { g_input.lastMenuCommand = v; });
    RegisterSystemInteger(101, MouseOf<0, false>);
    RegisterSystemInteger(102, MouseOf<0, false>);
    RegisterSystemInteger(103, MouseOf<1, false>);
    RegisterSystemInteger(104, MouseOf<2, false>);
    RegisterSystemInteger(105, MouseOf<3, false>);
    RegisterSystemInteger(106, MouseOf<0, true>);
    RegisterSystemInteger(107, MouseOf<0, true>);
    RegisterSystemInteger(108, MouseOf<1, true>);
    RegisterSystemInteger(109, MouseOf<2, true>);
    RegisterSystemInteger(110, MouseOf<3, true>);
    RegisterSystemInteger(80, [](int64_t) -> int64_t { return 0; });
    RegisterSystemInteger(111, [](int64_t) -> int64_t { return 0; });
}

}  // namespace nv
