// What the GPU presenter's files share among themselves (not for callers
// outside present/): program linking, the empty vertex array every draw
// binds, offscreen targets and the renderer's message boxes.
#pragma once

#include <GL/glcorearb.h>

#include "present/gpu_shaders.h"

namespace nv {

GLuint LinkGpuProgram(GpuShader vertex, GpuShader fragment);
// The tile program (made on first use; 0 when it cannot be made).
GLuint GpuTileProgram();
GLuint GpuVertexArray();
// A framebuffer drawing into a w x h texture of its own; false when either
// cannot be made (nothing is left behind).
bool MakeTargetFramebuffer(int w, int h, GLuint* framebuffer, GLuint* texture);
// Forgets the errors recorded so far, so that the next check sees only its
// own call's. Bounded: a lost context may keep reporting.
void ClearGlErrors();
// A system-modal box with a fixed text (both UTF-8).
void GpuBox(const char* textUtf8, const char* captionUtf8);

}  // namespace nv
