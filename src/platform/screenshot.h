// Writes what a window shows (the backend's client picture) as a PNG file:
// `nvrun --screenshot` and the desktop smoke test use it.
#pragma once

#include <string>

namespace nv {

// 0, or -1 when the window does not exist or the file cannot be written.
int WriteWindowPng(int slot, const std::string& path);

}  // namespace nv
