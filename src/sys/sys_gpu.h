// The GPU service of the system layer (g_sys.gpu): an OpenGL context for the
// main window, through which the presenter draws each frame. Null when the
// backend has none; presentation then stays on the CPU.
//
// The context is asked for in two kinds, in order: OpenGL 3.3 core, then
// OpenGL ES 3.0 (desktops whose driver offers only that). The presenter
// speaks the subset both share, so it needs no other difference than the
// shading-language header.
//
// A backend with a window surface (the desktop) draws into the window's
// default framebuffer and shows it with `swap`. An offscreen backend (the
// headless one: EGL without a surface, Mesa's software renderer) has no
// window framebuffer; `offscreen` tells the presenter to keep the window's
// picture in a framebuffer of its own. Every member is called from the
// thread that runs the frames, the one the context is current on.
#pragma once

#include <cstdint>

namespace nv {

enum class SysGpuApi : uint8_t { GlCore33 = 0, Gles30 = 1 };

struct SysGpuOps {
    const char* name = "";
    // Creates the context of the given kind for the window of `slot` and
    // makes it current. false when this kind is not available (nothing is
    // left behind then).
    bool (*createContext)(int slot, SysGpuApi api) = nullptr;
    // Releases the context (after the presenter released its objects).
    void (*destroyContext)() = nullptr;
    // Makes the context current on the calling thread; false when lost.
    bool (*makeCurrent)() = nullptr;
    // Entry point of a GL function by name; null when missing.
    void* (*procAddress)(const char* name) = nullptr;
    // The real pixel size of the slot's drawable: larger than the client
    // size on a display with a scale factor. Offscreen: the client size.
    void (*drawableSize)(int slot, int* w, int* h) = nullptr;
    // Shows what was drawn into the window framebuffer (offscreen: a flush).
    void (*swap)(int slot) = nullptr;
    bool offscreen = false;
};

}  // namespace nv
