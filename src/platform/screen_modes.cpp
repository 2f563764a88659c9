/*
 * Computes main-window sizes from the logical picture size. FitDisplay picks the display size for
 * a scaling mode, ChooseFullscreenMode picks the smallest matching monitor mode, and
 * TrackingSizes, AspectClientSize and KeepAspectWhileSizing keep window sizes in the logical
 * aspect. RecalculateDisplaySize writes FitDisplay's result into g_screen and grows the scaling
 * buffer when the size changed. RefreshMonitors and MonitorOf keep and query g_screen's monitor
 * list.
 */
#include "platform/screen_modes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/display_settings.h"
#include "platform/scaling_buffer.h"

namespace nv {

DisplayFit FitDisplay(Size L, Size S, int32_t scaling, bool maximized, Size desktop) {
    DisplayFit f;
    if (L.w <= 0 || L.h <= 0) {
        f.display = L;
        return f;
    }
    // True when the screen is relatively wider than the picture. For L 640 x 480 and S 1920 x
    // 1080: 1080 <= 1440, so fit gives fitHeight 1440 x 1080, while fill gives fitWidth 1920 x
    // 1440.
    const bool w = static_cast<double>(S.h) <= static_cast<double>(L.h) * S.w / L.w;
    const Size fitHeight{static_cast<int32_t>(int64_t{L.w} * S.h / L.h), S.h};
    const Size fitWidth{S.w, static_cast<int32_t>(int64_t{L.h} * S.w / L.w)};
    // Maximised mode ignores the scaling setting and always fits.
    const int32_t mode = maximized ? kScaleFit : scaling;
    switch (mode) {
    case kScaleFill:
        f = w ? DisplayFit{fitWidth, kFitWidth} : DisplayFit{fitHeight, kFitHeight};
        return f;  // fill may exceed the desktop: its edges are cut off
    case kScaleStretch: f = DisplayFit{S, kFitStretch}; break;
    case kScaleNone: f = DisplayFit{L, kFitNone}; break;
    default: f = w ? DisplayFit{fitHeight, kFitHeight} : DisplayFit{fitWidth, kFitWidth}; break;
    }
    // Either side over the desktop is enough to fall back to half the desktop on each side.
    if (f.display.w > desktop.w || f.display.h > desktop.h) f.display = Size{desktop.w / 2, desktop.h / 2};
    return f;
}

Size StartDisplaySize(Size L, Size desktop) {
    if (L.w > desktop.w || L.h > desktop.h) return Size{desktop.w / 2, desktop.h / 2};
    return L;
}

Size ChooseFullscreenMode(const SysDisplayMode* modes, int count, Size monitor, Size L, int depth) {
    if (monitor.h <= 0) return {};
    // The aspect is compared in integer thousandths, so 1920 x 1080 and 1280 x 720 both give 1777
    // and match exactly.
    const int64_t aspect = int64_t{monitor.w} * 1000 / monitor.h;
    Size best{};
    int64_t bestArea = std::numeric_limits<int64_t>::max();
    // At most 10000 modes are examined, whatever the count.
    for (int i = 0; i < std::min(count, 10000); ++i) {
        const SysDisplayMode& m = modes[i];
        // Modes of another depth, with no height, or smaller than the logical size on either side
        // are skipped; the strict < below keeps the first of equal area.
        if (m.h <= 0 || m.depth != depth || m.w < L.w || m.h < L.h) continue;
        if (int64_t{m.w} * 1000 / m.h != aspect) continue;
        const int64_t area = int64_t{m.w} * m.h;
        if (area < bestArea) {
            bestArea = area;
            best = Size{m.w, m.h};
        }
    }
    return best;
}

namespace {

double Aspect(Size L) { return L.h > 0 ? static_cast<double>(L.w) / L.h : 1.0; }
int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }

}  // namespace

void TrackingSizes(Size L, Size desktop, Size* minClient, Size* maxClient) {
    const double a = Aspect(L);
    double maxW, maxH;
    // A desktop wider than the aspect limits the size by its height: for a = 4/3 on 1920 x 1080
    // the maximum is 1440 x 1080.
    if (desktop.w / a > desktop.h) {
        maxW = a * desktop.h;
        maxH = desktop.h;
    } else {
        maxW = desktop.w;
        maxH = desktop.w / a;
    }
    const double m = std::min(maxW, maxH);
    // The minimum side is a quarter of the smaller logical side, in integer division: 640 x 480
    // gives 120 and a 160 x 120 minimum.
    const double g = std::min(L.w, L.h) / 4;
    *minClient = Size{static_cast<int32_t>(a * g), static_cast<int32_t>(g)};
    *maxClient = Size{static_cast<int32_t>(a * m), static_cast<int32_t>(m)};
}

Size AspectClientSize(Size L, Size available, Size desktop) {
    const double a = Aspect(L);
    Size s{std::min(available.w, desktop.w), std::min(available.h, desktop.h)};
    if (s.h <= 0 || s.w <= 0) return s;
    // The side that exceeds the aspect is trimmed: for 640 x 480 with 1000 x 600 available, the
    // width becomes 800, giving 800 x 600.
    if (a < static_cast<double>(s.w) / s.h) s.w = Round(a * s.h);
    else s.h = Round(s.w / a);
    return s;
}

void KeepAspectWhileSizing(Size L, Size frame, int32_t l, SizingEdge edge, OuterRect* r) {
    const double a = Aspect(L);
    const int32_t width = r->right - r->left;
    // h is the client height that the dragged outer width implies, and e is the width change that
    // would suit the current client height l. With a = 4/3, frame.w 16, width 816 and l 480: h =
    // 600 and e = -160, so a side drag moves the bottom down by 120.
    const int32_t h = Round((width - frame.w) / a);
    const int32_t e = frame.w + Round(a * l) - width;
    switch (edge) {
    case SizingEdge::Left:
    case SizingEdge::Right: r->bottom += h - l; break;
    case SizingEdge::Top:
    case SizingEdge::Bottom: r->right += e; break;
    case SizingEdge::TopLeft:
    case SizingEdge::TopRight:
        // On a corner, e <= 0 (already wide enough for l) lets the height follow the width;
        // otherwise the width is widened on the dragged side.
        if (e <= 0) r->top = r->top + l - h;
        else if (edge == SizingEdge::TopLeft) r->left -= e;
        else r->right += e;
        break;
    case SizingEdge::BottomLeft:
    case SizingEdge::BottomRight:
        if (e <= 0) r->bottom += h - l;
        else if (edge == SizingEdge::BottomLeft) r->left -= e;
        else r->right += e;
        break;
    }
}

void RecalculateDisplaySize(Size L, Size S) {
    // The maximised flag comes from g_screen and the scaling mode from g_present.
    const DisplayFit f = FitDisplay(L, S, g_present.fullscreenScaling, g_screen.maximized != 0,
                                    Size{g_screen.desktopW, g_screen.desktopH});
    const bool changed = f.display.w != g_screen.displayW || f.display.h != g_screen.displayH;
    g_screen.displayW = f.display.w;
    g_screen.displayH = f.display.h;
    g_screen.fitKind = f.fitKind;
    // The buffer is touched only when the display size changed; GrowScalingBuffer itself keeps a
    // block that is already big enough.
    if (changed) GrowScalingBuffer(f.display.w, f.display.h);
}

int RefreshMonitors() {
    SysMonitor list[kSysMonitors];
    const int n = g_sys.windows.monitors(list, kSysMonitors);
    // A negative count from the system layer is treated as no monitors.
    g_screen.monitorCount = std::max(n, 0);
    for (int i = 0; i < g_screen.monitorCount; ++i) g_screen.monitors[i] = list[i];
    return g_screen.monitorCount;
}

int MonitorOf(const SysRect& r) {
    const int n = g_screen.monitorCount;
    if (n <= 0) return 0;
    // The centre is taken in 64 bits; its distance to each monitor is the squared gap to that
    // monitor's bounds, 0 when inside, and the first smallest distance wins.
    const int64_t cx = int64_t{r.x} + r.w / 2, cy = int64_t{r.y} + r.h / 2;
    int best = 0;
    int64_t bestDist = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < n; ++i) {
        const SysRect& b = g_screen.monitors[i].bounds;
        const int64_t dx = cx < b.x ? b.x - cx : (cx >= b.x + b.w ? cx - (b.x + b.w - 1) : 0);
        const int64_t dy = cy < b.y ? b.y - cy : (cy >= b.y + b.h ? cy - (b.y + b.h - 1) : 0);
        const int64_t d = dx * dx + dy * dy;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    // When the nearest monitor has no area, the first one that does is used instead; if none does,
    // the nearest stays.
    if (g_screen.monitors[best].bounds.w <= 0 || g_screen.monitors[best].bounds.h <= 0) {
        for (int i = 0; i < n; ++i)
            if (g_screen.monitors[i].bounds.w > 0 && g_screen.monitors[i].bounds.h > 0) return i;
    }
    return best;
}

}  // namespace nv
