// What the main window shows of the game's picture after presentation, at
// the display size (`nvrun --screenshot-window`): read back from the GPU
// when it presents, otherwise the display rectangle of the window's client
// picture (at the blit offset), movie pictures included.
#pragma once

#include <string>

#include "platform/screenshot.h"

namespace nv {

// False when there is no main window or nothing was presented.
bool ReadDisplayPicture(ScreenPicture& out);

// 0, or -1 (nothing presented, or the file cannot be written). A file
// written is added to g_screenshotsTaken.
int WriteDisplayPng(const std::string& path);

}  // namespace nv
