// The screen-saver preview on an X11 desktop: a child window inside a window
// of another program (the screen-saver settings), showing one picture.
#pragma once

#include <cstdint>

namespace nv {

// Creates a child window covering `parent` (from its top-left, at its size),
// paints the picture (BGRA rows, `stride` bytes apart) 1:1 at 0,0 on every
// exposure and returns when the child goes away with its parent. false when
// there is no X display, `parent` is not a window, or the build has no X11.
bool X11ShowPreview(uint64_t parent, const uint8_t* pixels, int w, int h, int stride);

}  // namespace nv
