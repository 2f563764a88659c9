/*
 * Provides the desktop's GPU service table: one OpenGL 3.3 core or OpenGL ES 3.0 context on a
 * window slot. While the context lives, SDL's 2D renderer is taken off that window, and it is put
 * back when the context goes. SdlGpuCreate first tears down any earlier context, so at most one
 * slot holds a context at a time. g_sdlGpu records that context and its slot for MakeCurrent and
 * Destroy, while proc lookup, drawable size and swap go straight to SDL for the slot they are
 * given.
 */
#include "sys/sdl/sdl_gpu.h"

#include <SDL.h>

#include "sys/sdl/sdl_sys.h"

namespace nv {

namespace {

// The single live context and the slot it was made on; slot is -1 whenever context is null,
// including after a failed create.
struct SdlGpu {
    SDL_GLContext context = nullptr;
    int slot = -1;
};
SdlGpu g_sdlGpu;

void SdlGpuDestroy() {
    if (!g_sdlGpu.context) return;
    // Releases the context from the calling thread before deleting it.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(g_sdlGpu.context);
    g_sdlGpu.context = nullptr;
    // The window shows its client picture again (CPU presentation).
    SdlUseRenderer(g_sdlGpu.slot, true);
    g_sdlGpu.slot = -1;
}

bool SdlGpuCreate(int slot, SysGpuApi api) {
    SdlGpuDestroy();
    SDL_Window* window = SdlWindowOfSlot(slot);
    // Only a window made with SDL_WINDOW_OPENGL can take a context; the SDL backend asks for that
    // on slot 0 only, and drops it when the video driver has no OpenGL.
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return false;
    // The window's own renderer holds a context of its own on this window.
    SdlUseRenderer(slot, false);
    const bool es = api == SysGpuApi::Gles30;
    // Reset so attributes from an earlier request do not carry over: Gles30 asks for ES 3.0, and
    // any other api asks for core 3.3.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    g_sdlGpu.context = SDL_GL_CreateContext(window);
    // On either failure the renderer is restored, so the window still shows its CPU picture, and
    // the state stays empty.
    if (!g_sdlGpu.context || SDL_GL_MakeCurrent(window, g_sdlGpu.context) != 0) {
        if (g_sdlGpu.context) SDL_GL_DeleteContext(g_sdlGpu.context);
        g_sdlGpu.context = nullptr;
        SdlUseRenderer(slot, true);
        return false;
    }
    // Presentation waits for no vertical retrace.
    SDL_GL_SetSwapInterval(0);
    g_sdlGpu.slot = slot;
    return true;
}

// Binds the context again on the calling thread; false when there is none or its window has gone.
bool SdlGpuMakeCurrent() {
    SDL_Window* window = SdlWindowOfSlot(g_sdlGpu.slot);
    return g_sdlGpu.context && window && SDL_GL_MakeCurrent(window, g_sdlGpu.context) == 0;
}

void* SdlGpuProc(const char* name) { return SDL_GL_GetProcAddress(name); }

// Both outputs are zeroed first, so an empty slot reports 0 x 0; with high-DPI windows the
// drawable can be larger than the window size.
void SdlGpuDrawableSize(int slot, int* w, int* h) {
    *w = *h = 0;
    if (SDL_Window* window = SdlWindowOfSlot(slot)) SDL_GL_GetDrawableSize(window, w, h);
}

void SdlGpuSwap(int slot) {
    if (SDL_Window* window = SdlWindowOfSlot(slot)) SDL_GL_SwapWindow(window);
}

}  // namespace

const SysGpuOps kSdlGpuOps = {
    "sdl-opengl", SdlGpuCreate, SdlGpuDestroy, SdlGpuMakeCurrent, SdlGpuProc, SdlGpuDrawableSize, SdlGpuSwap, false,
};

}  // namespace nv
