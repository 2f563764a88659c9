/*
 * Gives the headless backend one offscreen OpenGL context through EGL, shared by every window slot
 * (the slot argument is ignored). EglCreate opens the display once, tears down any earlier
 * context, binds desktop GL or GLES, and then makes the context current either with no surface or
 * on a 1 x 1 pbuffer. EglMakeCurrent re-binds that same context. The drawable size comes from the
 * window service's client size, and EglSwap does nothing.
 */
#include "sys/headless/headless_gpu.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

#include "sys/sys_ops.h"

namespace nv {

namespace {

// The only GPU state: the display is kept across EglDestroy, while the context and surface are
// rebuilt on each EglCreate.
struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // a 1 x 1 pbuffer where surfaceless contexts are missing
    bool initialised = false;
};
EglState g_egl;

// The display without a window system: Mesa's surfaceless platform, else the
// default display (which then needs a pbuffer to be current on).
EGLDisplay OpenDisplay() {
    // An extension entry point, so it is looked up at run time and may be null.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay d = EGL_NO_DISPLAY;
    if (getPlatformDisplay && clientExts && std::strstr(clientExts, "EGL_MESA_platform_surfaceless"))
        d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // If the surfaceless display cannot be initialised, fall back to the default display.
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    return EGL_NO_DISPLAY;
}

bool HasExtension(const char* name) {
    const char* exts = eglQueryString(g_egl.display, EGL_EXTENSIONS);
    return exts && std::strstr(exts, name);
}

// Unbinds first so the context and surface can be destroyed; the display itself stays initialised
// for the next EglCreate.
void EglDestroy() {
    if (g_egl.display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_egl.context != EGL_NO_CONTEXT) eglDestroyContext(g_egl.display, g_egl.context);
    if (g_egl.surface != EGL_NO_SURFACE) eglDestroySurface(g_egl.display, g_egl.surface);
    g_egl.context = EGL_NO_CONTEXT;
    g_egl.surface = EGL_NO_SURFACE;
}

bool EglCreate(int /*slot*/, SysGpuApi api) {
    EglDestroy();
    // OpenDisplay runs only once; if it fails, every later EglCreate returns false without trying
    // again.
    if (!g_egl.initialised) {
        g_egl.display = OpenDisplay();
        g_egl.initialised = true;
    }
    if (g_egl.display == EGL_NO_DISPLAY) return false;
    const bool es = api == SysGpuApi::Gles30;
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) return false;
    // Both extensions are needed to skip the pbuffer: one allows a current context with no
    // surface, the other a context created without an EGLConfig.
    const bool surfaceless = HasExtension("EGL_KHR_surfaceless_context") && HasExtension("EGL_KHR_no_config_context");
    EGLConfig config = nullptr;
    if (!surfaceless) {
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                               es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLint n = 0;
        if (!eglChooseConfig(g_egl.display, want, &config, 1, &n) || n < 1) return false;
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        g_egl.surface = eglCreatePbufferSurface(g_egl.display, config, size);
        if (g_egl.surface == EGL_NO_SURFACE) return false;
    }
    // Desktop GL asks for a 3.3 core profile and GLES for 3.0.
    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLint gles[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    g_egl.context = eglCreateContext(g_egl.display, surfaceless ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT,
                                     es ? gles : core);
    // EglDestroy also frees a pbuffer made above when context creation or binding fails.
    if (g_egl.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(g_egl.display, g_egl.surface, g_egl.surface, g_egl.context)) {
        EglDestroy();
        return false;
    }
    return true;
}

bool EglMakeCurrent() {
    return g_egl.context != EGL_NO_CONTEXT &&
           eglMakeCurrent(g_egl.display, g_egl.surface, g_egl.surface, g_egl.context);
}

void* EglProc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// A slot with no window reports 0 x 0.
void EglDrawableSize(int slot, int* w, int* h) {
    const SysWindowInfo info = g_sys.windows.windowInfo(slot);
    *w = info.exists ? info.client.w : 0;
    *h = info.exists ? info.client.h : 0;
}

void EglSwap(int /*slot*/) {
    // Nothing to show: the window's picture stays in the presenter's
    // framebuffer, where a screenshot reads it.
}

}  // namespace

const SysGpuOps kHeadlessGpuOps = {
    "egl-offscreen", EglCreate, EglDestroy, EglMakeCurrent, EglProc, EglDrawableSize, EglSwap, true,
};

}  // namespace nv
