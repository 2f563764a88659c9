/*
 * Implements the WINDOW, WINDOW_HIDE and WINDOW_GET script commands over the window slots in
 * g_slots. HandleWindow decodes its arguments and applies each given parameter in a fixed order:
 * sizes first, then creating a sub-window for an unused slot, then title, visibility, position,
 * z-order, root layer, menu, shape, drag layer, styles and screen modes. Layer parameters are
 * resolved through LayerParam. The shape layer becomes the window shape through ShapeRuns, and the
 * drag layer installs DragLayerTest as the host's drag test, which later maps clicks to that
 * layer's pixels. HandleWindowGet writes one queried property into a script variable.
 */
#include "platform/window_commands.h"

#include <algorithm>
#include <cstdio>

#include "core/report.h"
#include "graphics/layer/layer_tree.h"
#include "platform/display_settings.h"
#include "platform/input.h"
#include "platform/menu_host.h"
#include "platform/menu_sets.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/project_tables.h"
#include "script/variables.h"

namespace nv {

namespace {

// Positions of WINDOW's parameters as ArgGiven, ArgInt and ArgText number them.
enum : int {
    kWin = 0, kTitle = 1, kOpacity = 2, kShown = 3, kX = 4, kY = 5, kZOrder = 6, kLogicalW = 7, kLogicalH = 8,
    kClientW = 9, kClientH = 10, kForeground = 11, kMaximizeBox = 12, kFullscreen = 13, kMinimize = 14,
    kToggleMaximize = 15, kMaximizeAllowed = 16, kMinimizeAllowed = 17, kCloseMode = 18, kFlashCount = 19,
    kFlashInterval = 20, kRootLayer = 21, kMenu = 22, kShapeLayer = 23, kDragLayer = 24, kResizable = 25,
};

std::string_view Name() { return CmdName(kOpWindow); }

// A layer named by a window parameter; 101250 when there is none (a missing
// group on the path reports 100230).
NamedNode* LayerParam(int k) {
    std::string path;
    // On a path error the result is null with no further report here.
    if (NormalizeLayerPath(ArgText(k), true, path) == kPathError) return nullptr;
    // lastCode is cleared so that a nonzero value afterwards shows FindLayerNode already reported,
    // and LayerNotFound is not reported as well.
    g_report.lastCode = 0;
    NamedNode* node = FindLayerNode(path, NodeKind::Any);
    if (!node && g_report.lastCode == 0) ScriptError(Msg::LayerNotFound, Then::Stop, {Name(), ArgText(k)});
    return node;
}

// The layer's top-left in its window's picture (the sum of the positions up
// to the window root).
void LayerOrigin(const NamedNode* node, int64_t* x, int64_t* y) {
    *x = *y = 0;
    // The layer and its ancestors are summed only while they sit below the window root, which adds
    // nothing itself: a layer at (10, 5) in a group at (100, 50) under W0 gives (110, 55).
    for (const NamedNode* n = node; n && n->parent && n->parent->parent; n = n->parent) {
        const LayerRecord* r = LayerOf(n);
        if (!r) break;
        *x += r->x;
        *y += r->y;
    }
}

int ApplyShape(NamedNode* node) {
    const LayerRecord* r = LayerOf(node);
    // A layer without pixels leaves the window shape as it is.
    if (!r || !r->pixels) return 0;
    std::vector<SysRect> runs;
    // When there are more runs than kMaxShapeRects the shape is not changed.
    if (!ShapeRuns(r->pixels, r->width, r->height, r->width * 4, runs)) return 0;  // too many: not applied
    if (!g_sys.windows.setWindowShape(0, runs)) {
        // The note is printed only once per run.
        if (!g_windowCommands.shapeNoteShown)
            std::fprintf(stderr, "nvrun: this desktop cannot shape windows; the window shape is ignored\n");
        g_windowCommands.shapeNoteShown = true;
        return 0;
    }
    // Only a shape the backend accepted is kept in g_windowCommands.shape.
    g_windowCommands.shape = std::move(runs);
    return 0;
}

// Parameters 9 and 10: the client size from one side, the other in the
// logical aspect ratio, at most the desktop size.
void ResizeClientFrom(int slot, WindowSlot& s) {
    // Nothing is resized while fullscreen or maximised, or without a window or a positive logical
    // size.
    if (g_screen.fullscreen || g_screen.maximized || !s.hasWindow || s.logicalW <= 0 || s.logicalH <= 0) return;
    const int64_t lw = slot == 0 ? g_screen.logicalW : s.logicalW;
    const int64_t lh = slot == 0 ? g_screen.logicalH : s.logicalH;
    int64_t w = 0, h = 0;
    if (ArgGiven(kClientW)) {
        w = std::min<int64_t>(ArgInt(kClientW), g_screen.desktopW);
        // Client width 800 with logical 640 x 480 gives a height of 800 * 480 / 640 = 600; when
        // both are given, the width wins.
        h = w * lh / lw;
    } else {
        h = std::min<int64_t>(ArgInt(kClientH), g_screen.desktopH);
        w = h * lw / lh;
    }
    // The main window's client also holds the menu bar, so its height is added on top.
    const int bar = slot == 0 ? g_screen.menuBarH : 0;
    g_sys.windows.setClientSize(slot, static_cast<int>(w), static_cast<int>(h) + bar);
}

int CreateSubWindow(int slot, WindowSlot& s) {
    // A new sub-window needs a title; the error report is the command's result.
    if (!ArgGiven(kTitle)) return ScriptError(Msg::NewWindowWithoutTitle, Then::Stop, {Name()});
    s.x = s.y = 0;
    // Without parameters 7 and 8 a sub-window's picture is 128 x 128.
    s.logicalW = static_cast<int32_t>(ArgInt(kLogicalW, 128));
    s.logicalH = static_cast<int32_t>(ArgInt(kLogicalH, 128));
    if (!CreateSlotWindow(slot, ArgText(kTitle))) return -1;
    InitSlot(slot);
    // The slot counts as in use only once its window was created.
    s.inUse = 1;
    g_sys.windows.showWindow(slot, SysShow::Show);
    return 0;
}

}  // namespace

// Scans each row left to right; a pixel is opaque when any of its first three bytes is nonzero,
// and each horizontal run of opaque pixels becomes a rectangle one pixel high. A row of black,
// coloured, coloured, black gives {1, y, 2, 1}.
bool ShapeRuns(const uint8_t* pixels, int w, int h, int stride, std::vector<SysRect>& out) {
    out.clear();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        int x = 0;
        while (x < w) {
            while (x < w && (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) == 0) ++x;
            if (x >= w) break;
            const int start = x;
            while (x < w && (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0) ++x;
            // The check comes before the push, so out never holds more than kMaxShapeRects
            // entries; on false it keeps the runs found so far.
            if (out.size() >= kMaxShapeRects) return false;
            out.push_back(SysRect{start, y, x - start, 1});
        }
    }
    return true;
}

void DragLayerTest(int slot, int x, int y) {
    // Only the main window is tested, and only after WINDOW has set a drag layer.
    if (slot != 0 || !g_windowCommands.dragEnabled) return;
    std::string path;
    // The stored path is resolved from the root on each test, so a layer that is gone by then
    // gives no drag.
    if (NormalizePath(g_windowCommands.dragLayerPath, "", true, path) == kPathError) return;
    const NamedNode* node = g_layers.root ? FindNamedNode(g_layers.root, path, NodeKind::Any) : nullptr;
    const LayerRecord* r = LayerOf(node);
    if (!r || !r->pixels) return;
    // Client pixels to the picture's logical pixels, as the input sampling does.
    int64_t lx = x - g_screen.blitX, ly = y - g_screen.blitY;
    if (g_screen.displayW > 0 && g_screen.displayH > 0) {
        lx = lx * g_screen.logicalW / g_screen.displayW;
        ly = ly * g_screen.logicalH / g_screen.displayH;
    }
    int64_t ox = 0, oy = 0;
    LayerOrigin(node, &ox, &oy);
    lx -= ox;
    ly -= oy;
    // Clicks outside the layer's rectangle start no drag.
    if (lx < 0 || ly < 0 || lx >= r->width || ly >= r->height) return;
    const uint8_t* p = r->Row(ly) + lx * 4;
    // A black pixel counts as transparent, the same rule ShapeRuns uses.
    if ((p[0] | p[1] | p[2]) == 0) return;
    // The drag start is recorded in client coordinates.
    g_input.dragSlot = 1;
    g_input.dragX = x;
    g_input.dragY = y;
}

int HandleWindow() {
    if (DecodeArgs(kOpWindow) != 0) return -1;
    const int slot = static_cast<int>(ArgInt(kWin));
    // An out-of-range slot ends the command without an error.
    if (slot < 0 || slot >= kSysWindows) return 0;
    WindowSlot& s = g_slots[slot];
    // Logical-size changes are skipped while the screen is fullscreen or maximised.
    const bool scaled = g_screen.fullscreen || g_screen.maximized;

    // This runs before a missing sub-window is created below.
    if (ArgGiven(kClientW) || ArgGiven(kClientH)) ResizeClientFrom(slot, s);
    // The main window's picture is the project's logical size (its root
    // layer W0 has that size); 7 and 8 resize sub-windows only.
    if (s.inUse && slot != 0 && !scaled && (ArgGiven(kLogicalW) || ArgGiven(kLogicalH))) {
        const int32_t w = static_cast<int32_t>(ArgInt(kLogicalW, s.logicalW));
        const int32_t h = static_cast<int32_t>(ArgInt(kLogicalH, s.logicalH));
        if (w != s.logicalW || h != s.logicalH) {
            // The client size changes by the same amounts as the logical size: 128 x 128 to 256 x
            // 128 turns a 300 x 200 client into 428 x 200.
            const int dw = w - s.logicalW, dh = h - s.logicalH;
            s.logicalW = w;
            s.logicalH = h;
            const SysWindowInfo info = g_sys.windows.windowInfo(slot);
            g_sys.windows.setClientSize(slot, info.client.w + dw, info.client.h + dh);
            s.restore = SysRect{0, 0, w, h};
        }
    }
    // An unused slot gets its window here, even when only other parameters were given, and fails
    // without a title.
    if (!s.inUse && CreateSubWindow(slot, s) != 0) return -1;

    if (ArgGiven(kTitle)) {
        const std::string_view t = ArgText(kTitle);
        // An empty title becomes a single space; a longer one is cut to 255 bytes.
        s.title = t.empty() ? std::string(" ") : std::string(t.substr(0, 255));
        g_sys.windows.setWindowTitle(slot, s.title);
    }
    if (ArgGiven(kOpacity)) s.opacity = static_cast<int32_t>(ArgInt(kOpacity));
    if (ArgGiven(kShown)) {
        const uint8_t shown = ArgInt(kShown) != 0 ? 1 : 0;
        // The backend is called only when the visibility actually changes.
        if (shown != s.displayEnabled) {
            s.displayEnabled = shown;
            g_sys.windows.showWindow(slot, shown ? SysShow::Show : SysShow::Hide);
        }
    }
    if (ArgGiven(kX) || ArgGiven(kY)) {
        if (ArgGiven(kX)) s.x = static_cast<int32_t>(ArgInt(kX));
        if (ArgGiven(kY)) s.y = static_cast<int32_t>(ArgInt(kY));
        const SysWindowInfo info = g_sys.windows.windowInfo(slot);
        // A coordinate not given keeps the window's current outer position from windowInfo, not
        // the stored slot value.
        g_sys.windows.moveWindow(slot, ArgGiven(kX) ? s.x : info.outer.x, ArgGiven(kY) ? s.y : info.outer.y);
    }
    if (ArgGiven(kZOrder)) {
        const int64_t z = ArgInt(kZOrder);
        // Value 3 (behind the main window) is refused for the main window itself.
        if (slot == 0 && z == 3)
            return ScriptError(Msg::NotForMainWindow, Then::Stop, {Name(), ParName(kOpWindow, kZOrder), z});
        if (z == 1) {
            g_sys.windows.setZOrder(slot, SysZOrder::Topmost);
        } else {
            g_sys.windows.setZOrder(slot, SysZOrder::NotTopmost);
            if (z == 0) g_sys.windows.setZOrder(slot, SysZOrder::Top);
            else if (z == 2) g_sys.windows.setZOrder(slot, SysZOrder::Bottom);
            else if (z == 3) g_sys.windows.setZOrder(slot, SysZOrder::BehindMain);
        }
    }
    if (ArgGiven(kMaximizeAllowed)) s.maximizeAllowed = static_cast<uint8_t>(ArgInt(kMaximizeAllowed));
    if (ArgGiven(kMinimizeAllowed)) s.minimizeAllowed = static_cast<uint8_t>(ArgInt(kMinimizeAllowed));
    if (ArgGiven(kCloseMode)) {
        const int64_t mode = ArgInt(kCloseMode);
        // Only the main window is limited to close modes 0 to 2.
        if (slot == 0 && (mode < 0 || mode > 2))
            return ScriptError(Msg::NotForMainWindow, Then::Stop, {Name(), ParName(kOpWindow, kCloseMode), mode});
        s.closeMode = static_cast<uint8_t>(mode);
    }
    if (ArgGiven(kFlashCount))
        g_sys.windows.flashWindow(slot, static_cast<int>(ArgInt(kFlashCount)), static_cast<int>(ArgInt(kFlashInterval)));
    if (ArgGiven(kRootLayer)) {
        NamedNode* node = LayerParam(kRootLayer);
        if (!node) return -1;
        // The windowRoot flag moves from the old root to the new one; a group is marked dirty as a
        // whole, a plain layer by its area.
        if (LayerRecord* old = LayerOf(s.root)) old->windowRoot = 0;
        s.root = node;
        if (LayerRecord* r = LayerOf(node)) r->windowRoot = 1;
        if (node->IsGroup()) MarkGroupDirty(node);
        else MarkAreaDirty(node);
    }
    if (ArgGiven(kMenu)) {
        // The menu path is stored for every slot, but only the main window gets a menu bar, after
        // which its inset is applied.
        s.menuPath = std::string(ArgText(kMenu));
        if (slot == 0) {
            if (AttachMenuBar(ArgText(kMenu), Name()) != 0) return -1;
            ApplyMenuBarInset();
        }
    }
    if (ArgGiven(kShapeLayer)) {
        NamedNode* node = LayerParam(kShapeLayer);
        if (!node) return -1;
        if (ApplyShape(node) != 0) return 1;
    }
    if (ArgGiven(kDragLayer)) {
        NamedNode* node = LayerParam(kDragLayer);
        if (!node) return -1;
        // The leading ':' makes DragLayerTest resolve the path from the root.
        g_windowCommands.dragLayerPath = ":" + NodePath(node);
        g_windowCommands.dragEnabled = true;
        g_windowHost.dragTest = DragLayerTest;
    }
    if (ArgGiven(kMaximizeBox) && !g_screen.fullscreen && s.hasWindow) {
        const uint32_t base = slot == 0 ? SlotWindowStyle(0) : SlotWindowStyle(slot);
        // The maximize box bit is set or cleared on the slot's base style.
        const uint32_t style = ArgInt(kMaximizeBox) == 1 ? (base | kWsMaximizeBox) : (base & ~uint32_t{kWsMaximizeBox});
        g_sys.windows.setWindowStyle(slot, style);
    }
    if (ArgGiven(kForeground) && ArgInt(kForeground) == 1) g_sys.windows.raiseWindow(slot);
    if (ArgGiven(kFullscreen) && slot == 0) {
        // A repaint follows only when ScreenModeRequest returns true and a repaint hook is set.
        if (ScreenModeRequest(ArgInt(kFullscreen) == 1 ? 1 : 0) && g_windowHost.repaint) g_windowHost.repaint(0);
    }
    if (ArgGiven(kMinimize)) {
        if (ArgInt(kMinimize) == 1) {
            // Minimising is followed by hiding the window.
            g_sys.windows.showWindow(slot, SysShow::Minimize);
            g_sys.windows.showWindow(slot, SysShow::Hide);
        } else if (ArgInt(kMinimize) == 0) {
            g_sys.windows.showWindow(slot, SysShow::Restore);
            if (slot == 0) {
                // Restoring the main window clears its maximised state and requests a screen
                // reset.
                g_screen.maximized = 0;
                g_screen.restoreFromMaximized = 0;
                g_screen.resetPending = 1;
            }
            if (g_windowHost.repaint) g_windowHost.repaint(slot);
        }
    }
    if (ArgGiven(kToggleMaximize) && s.hasWindow) {
        // The main window's maximised state comes from g_screen, a sub-window's from the backend.
        const bool maximized = slot == 0 ? g_screen.maximized != 0 : g_sys.windows.windowInfo(slot).maximized;
        g_sys.windows.showWindow(slot, maximized ? SysShow::Restore : SysShow::Maximize);
    }
    if (ArgGiven(kResizable) && slot == 0) {
        const uint8_t resizable = ArgInt(kResizable) != 0 ? 1 : 0;
        // Nothing happens unless the setting changes; the style is reapplied only in window mode,
        // and GPU drawing also requests a reset.
        if (resizable != g_project.config.resizable) {
            g_project.config.resizable = resizable;
            if (!g_screen.fullscreen) g_sys.windows.setWindowStyle(0, SlotWindowStyle(0));
            if (g_present.gpuDrawing) g_screen.resetPending = 1;
        }
    }
    return 0;
}

int HandleWindowHide() {
    if (DecodeArgs(kOpWindowHide) != 0) return -1;
    const int64_t slot = ArgInt(0);
    // Hiding the main window is an error; other slots out of range or without a window are
    // ignored.
    if (slot == 0) return ScriptError(Msg::HideMainWindow, Then::Stop, {CmdName(kOpWindowHide), ParName(kOpWindowHide, 0), slot});
    if (slot > 0 && slot < kSysWindows && g_slots[slot].hasWindow) g_sys.windows.showWindow(static_cast<int>(slot), SysShow::Hide);
    return 0;
}

int HandleWindowGet() {
    if (DecodeArgs(kOpWindowGet) != 0) return -1;
    // Parameter 1 is the variable that receives the value; without it nothing is read.
    if (!ArgGiven(1)) return 0;
    const int64_t var = ArgOf(1).varNumber, element = ArgOf(1).element;
    // An invalid element ends the command quietly with 0.
    if (!ValidElement(var, element)) return 0;
    const uint8_t type = VariableType(var);
    const int64_t slotNumber = ArgInt(0);
    const WindowSlot* s = slotNumber >= 0 && slotNumber < kSysWindows ? &g_slots[slotNumber] : nullptr;
    if (!s || !s->inUse) {
        // A slot out of range or not in use yields an empty text or zero of the variable's type.
        if (type == kVarText) return SetText(var, element, "") != 0 ? -1 : 0;
        if (type == kVarReal) return SetReal(var, element, 0.0) != 0 ? -1 : 0;
        return SetInteger(var, element, 0) != 0 ? -1 : 0;
    }
    const int slot = static_cast<int>(slotNumber);
    // The first given parameter in this order picks the value, so 14 is checked only after 16;
    // with both 4 and 12 given, 4 wins.
    static constexpr int kOrder[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 14, 17};
    int k = 0;
    for (int c : kOrder)
        if (ArgGiven(c)) {
            k = c;
            break;
        }
    if (k == 0) return 0;
    // Parameter 6 reads the title and needs a text variable; every other query needs a number
    // variable.
    if (k == 6) {
        if (type != kVarText) return ScriptError(Msg::WrongVariableType, Then::Stop);
        return SetText(var, element, s->title) != 0 ? -1 : 0;
    }
    if (type == kVarText) return ScriptError(Msg::WrongVariableType, Then::Stop);
    const SysWindowInfo info = g_sys.windows.windowInfo(slot);
    int64_t value = 0;
    switch (k) {
    // An in-use slot always answers 1 here.
    case 2: value = 1; break;
    case 3: value = s->opacity; break;
    case 4: value = s->displayEnabled; break;
    case 5: value = s->active; break;
    // Reading the position also refreshes the slot's stored x and y.
    case 7: value = info.outer.x; g_slots[slot].x = info.outer.x; break;
    case 8: value = info.outer.y; g_slots[slot].y = info.outer.y; break;
    case 10: value = slot == 0 ? g_screen.logicalW : s->logicalW; break;
    case 11: value = slot == 0 ? g_screen.logicalH : s->logicalH; break;
    case 12: value = info.client.w; break;
    // The main window's client height is reported without the menu bar.
    case 13: value = info.client.h - (slot == 0 ? g_screen.menuBarH : 0); break;
    case 14: value = g_screen.currentMonitor; break;
    case 15: value = slot == 0 ? g_screen.fullscreen : 0; break;
    case 16: value = slot == 0 ? g_screen.maximized : info.maximized; break;
    case 17: value = info.minimized ? 1 : 0; break;
    default: break;
    }
    return SetInteger(var, element, value) != 0 ? -1 : 0;
}

}  // namespace nv
