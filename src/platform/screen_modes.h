// Screen-size arithmetic of the main window: the display size for each fit
// kind, the start-up display size, the fullscreen mode choice, and the
// aspect-keeping window sizing. Pure functions (tested by tables) plus the
// routines that apply them to g_screen.
#pragma once

#include <cstdint>

#include "platform/window_slots.h"
#include "sys/sys_ops.h"

namespace nv {

struct Size {
    int32_t w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

struct DisplayFit {
    Size display;
    int32_t fitKind = kFitNone;
};

// The display size of logical size L fitted into screen size S with the
// fullscreen scaling setting (fit / fill / stretch / none; maximised mode
// always fits). Except for "fill", a result larger than the desktop becomes
// half the desktop.
DisplayFit FitDisplay(Size logical, Size screen, int32_t scaling, bool maximized, Size desktop);

// The display size at start-up: the logical size, or half the desktop (each
// side halved) when the logical size exceeds the desktop.
Size StartDisplaySize(Size logical, Size desktop);

// The smallest of `modes` with the monitor's aspect ratio (w * 1000 / h),
// covering the logical size, of colour depth `depth`; {0, 0} when none.
Size ChooseFullscreenMode(const SysDisplayMode* modes, int count, Size monitor, Size logical, int depth);

// Minimum and maximum client sizes of the main window in window mode.
void TrackingSizes(Size logical, Size desktop, Size* minClient, Size* maxClient);

// The client size the main window is corrected to after a size change: the
// available client size (capped at the desktop) with the logical aspect.
Size AspectClientSize(Size logical, Size available, Size desktop);

// Edge-drag correction while sizing: the rectangle (left, top, right, bottom,
// outer) being dragged at `edge` keeps the logical aspect.
enum class SizingEdge : uint8_t { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
struct OuterRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
void KeepAspectWhileSizing(Size logical, Size frame, int32_t currentClientH, SizingEdge edge, OuterRect* r);

// Applies FitDisplay to g_screen (display size, fit kind) and grows the
// scaling buffer when the display size changed.
void RecalculateDisplaySize(Size logical, Size screen);

// Rebuilds g_screen's monitor list from the system layer; returns the count.
int RefreshMonitors();
// Index of the monitor holding the centre of a rectangle (nearest when none;
// entries of zero size are replaced by the first nonzero one).
int MonitorOf(const SysRect& r);

}  // namespace nv
