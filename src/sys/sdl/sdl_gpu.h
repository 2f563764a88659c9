// The desktop's GPU service: an OpenGL 3.3 core context (or OpenGL ES 3.0)
// on the main window through SDL, drawn at the drawable's pixel size and
// shown by swapping buffers without waiting for the vertical retrace.
#pragma once

#include "sys/sys_gpu.h"

namespace nv {

extern const SysGpuOps kSdlGpuOps;

}  // namespace nv
