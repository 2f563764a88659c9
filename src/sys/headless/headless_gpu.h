// The headless backend's GPU service: an offscreen OpenGL context through
// EGL without a window surface (Mesa's software renderer on a machine
// without a GPU), so the GPU presentation path runs in tests and headless
// runs. The presenter keeps the window's picture in a framebuffer of its own.
#pragma once

#include "sys/sys_gpu.h"

namespace nv {

extern const SysGpuOps kHeadlessGpuOps;

}  // namespace nv
