// CURSOR (55) and INPUT_ENABLE (35): the cursor's auto-hide behaviour,
// position and shape (a system shape or a picture from a layer), and the
// keyboard, joystick and mouse switches of the input sampling.
#pragma once

#include <cstdint>
#include <vector>

namespace nv {

struct CursorCommandState {
    // The layer cursor's pixel buffer: width x height x 4 + 1024 bytes, made
    // again only when that size changes.
    std::vector<uint8_t> pixels;
    int shape = 0;   // the last shape set (0 arrow)
};
inline CursorCommandState g_cursorCommands;

int HandleCursor();
int HandleInputEnable();

}  // namespace nv
