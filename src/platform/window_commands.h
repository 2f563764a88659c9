// WINDOW (87), WINDOW_HIDE (88) and WINDOW_GET (89): sub-windows, window
// properties, the main window's menu bar, shape and drag layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_types.h"

namespace nv {

struct WindowCommandState {
    // The drag layer, kept as its path (looked up at each press, so a
    // deleted layer simply stops dragging).
    std::string dragLayerPath;
    bool dragEnabled = false;
    // The shape last applied to the main window: one rectangle per run of
    // non-black pixels (at most 1999).
    std::vector<SysRect> shape;
    bool shapeNoteShown = false;   // "shapes are not available" said once
};
inline WindowCommandState g_windowCommands;

inline constexpr size_t kMaxShapeRects = 1999;

// The runs of non-black pixels (RGB not 0, 0, 0) of a B, G, R, A picture, one
// rectangle per run and row. false (out left as far as it got) when there
// are more than kMaxShapeRects.
bool ShapeRuns(const uint8_t* pixels, int w, int h, int stride, std::vector<SysRect>& out);

// The drag-layer test for a left press at client (x, y) of a window
// (installed as g_windowHost.dragTest).
void DragLayerTest(int slot, int x, int y);

int HandleWindow();
int HandleWindowHide();
int HandleWindowGet();

}  // namespace nv
