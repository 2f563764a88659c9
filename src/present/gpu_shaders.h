// The GLSL of the GPU presenter: the frame quad's vertex shader and the two
// scaling shaders (quality 3: 16-tap cubic convolution with parameter -1;
// quality 2: 4-tap bilinear with sharpened weights), written once for both
// OpenGL 3.3 core and OpenGL ES 3.0 (only the header differs).
#pragma once

#include <string>

#include "sys/sys_gpu.h"

namespace nv {

enum class GpuShader : int { FrameVertex, Cubic, SharpBilinear, TileVertex, TileFragment };

// The full source of a shader for the given kind of context.
std::string GpuShaderSource(GpuShader which, SysGpuApi api);

}  // namespace nv
