#include "present/gpu_present.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/textconv.h"
#include "graphics/layer/layer_record.h"
#include "platform/display_settings.h"
#include "platform/window_slots.h"
#include "present/gl_functions.h"
#include "present/gpu_internal.h"
#include "present/gpu_layout.h"
#include "present/gpu_shaders.h"
#include "present/gpu_tiles.h"
#include "sys/sys_ops.h"

namespace nv {

GpuState g_gpu;

namespace {

// The texts of the renderer's boxes (UTF-8; shown as Shift-JIS).
constexpr const char* kNoServiceText = "[DX]オブジェクトを生成できませんでした。";
constexpr const char* kNoContextText = "[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。";
constexpr const char* kShaderLevelText =
    "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※DirectX9.0 "
    "に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性があります。\r\n\r\n[エンジン設定"
    ".exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作"
    "いたします。";
constexpr const char* kVertexArrayText = "CreateVertexDeclaration エラー.";
constexpr const char* kShaderText = "[エラー] Shader Init Error.";
constexpr const char* kTextureText = "テクスチャを生成できませんでした。";
constexpr const char* kWindowBufferText = "オフスクリーンサーフェスを生成できませんでした。";
constexpr const char* kTransferText = "サーフェイス転送できませんでした。";

struct GlObjects {
    GLuint frameTexture = 0;
    GLuint vertexArray = 0;
    GLuint frameProgram = 0;
    GLint locRect = -1, locViewport = -1, locTexture = -1, locTexSize = -1, locMap = -1, locRows = -1,
          locWindowOrder = -1, locDiffU = -1, locSharp = -1;
    // Offscreen service: the window's picture is drawn here, read back and
    // blitted into the window.
    GLuint windowFramebuffer = 0, windowTexture = 0;
    int windowW = 0, windowH = 0;
    std::vector<uint8_t> readBack;  // kept: no allocation per frame
    bool drawn = false;  // a frame was drawn since the objects were made
    // A picture blitted into a window surface (a movie's), drawn over the
    // frame until the next frame is presented.
    GLuint overlayTexture = 0;
    int overlayW = 0, overlayH = 0;
    SysRect overlayRect;
    bool overlayShown = false;
};
GlObjects g_gl;

// The window operations the presenter stands in front of on a window
// surface, kept to pass on to.
struct PassedOn {
    void (*blit)(int, const uint8_t*, int, int, int, const SysRect&) = nullptr;
    void (*clearWindow)(int) = nullptr;
};
PassedOn g_passedOn;

GLuint CompileShader(GLenum kind, const std::string& source) {
    const GLuint s = gl.CreateShader(kind);
    if (!s) return 0;
    const char* text = source.c_str();
    gl.ShaderSource(s, 1, &text, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint LinkGpuProgram(GpuShader vertex, GpuShader fragment) {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, GpuShaderSource(vertex, g_gpu.api));
    const GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, GpuShaderSource(fragment, g_gpu.api)) : 0;
    GLuint program = 0;
    if (vs && fs && (program = gl.CreateProgram()) != 0) {
        gl.AttachShader(program, vs);
        gl.AttachShader(program, fs);
        gl.LinkProgram(program);
        GLint ok = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(program);
            program = 0;
        }
    }
    if (vs) gl.DeleteShader(vs);
    if (fs) gl.DeleteShader(fs);
    return program;
}

GLuint GpuVertexArray() { return g_gl.vertexArray; }

void ClearGlErrors() {
    for (int i = 0; i < 32 && gl.GetError() != GL_NO_ERROR; ++i) {}
}

void GpuBox(const char* utf8, const char* captionUtf8) {
    g_sys.dialogs.messageBox(Utf8ToSjis(utf8).value_or(""), Utf8ToSjis(captionUtf8).value_or(""), SysButtons::Ok,
                             SysIcon::None, 0);
}

namespace {

bool MakeFrameProgram() {
    const GpuShader fragment = g_gpu.quality >= 3 ? GpuShader::Cubic : GpuShader::SharpBilinear;
    g_gl.frameProgram = LinkGpuProgram(GpuShader::FrameVertex, fragment);
    if (!g_gl.frameProgram) return false;
    const GLuint p = g_gl.frameProgram;
    g_gl.locRect = gl.GetUniformLocation(p, "uRect");
    g_gl.locViewport = gl.GetUniformLocation(p, "uViewport");
    g_gl.locTexture = gl.GetUniformLocation(p, "NV_Texture");
    g_gl.locTexSize = gl.GetUniformLocation(p, "NV_TexSize");
    g_gl.locMap = gl.GetUniformLocation(p, "uMap");
    g_gl.locRows = gl.GetUniformLocation(p, "uRows");
    g_gl.locWindowOrder = gl.GetUniformLocation(p, "uWindowOrder");
    g_gl.locDiffU = gl.GetUniformLocation(p, "NV_TexDiffU");
    g_gl.locSharp = gl.GetUniformLocation(p, "SharpN");
    return true;
}

// A texture of w x h with 8-bit channels, cleared to transparent black
// through a framebuffer (no w x h zero buffer is made).
GLuint MakeClearedTexture(int w, int h, bool nearest) {
    ClearGlErrors();
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteTextures(1, &tex);
        return 0;
    }
    GLuint fb = 0;
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fb);
    if (!complete) {
        gl.DeleteTextures(1, &tex);
        return 0;
    }
    return tex;
}

void ReleaseWindowBuffer() {
    if (g_gl.windowFramebuffer) gl.DeleteFramebuffers(1, &g_gl.windowFramebuffer);
    if (g_gl.windowTexture) gl.DeleteTextures(1, &g_gl.windowTexture);
    g_gl.windowFramebuffer = g_gl.windowTexture = 0;
    g_gl.windowW = g_gl.windowH = 0;
}

}  // namespace

bool MakeTargetFramebuffer(int w, int h, GLuint* framebuffer, GLuint* texture) {
    *texture = MakeClearedTexture(w, h, true);
    if (!*texture) return false;
    gl.GenFramebuffers(1, framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, framebuffer);
        gl.DeleteTextures(1, texture);
        *framebuffer = *texture = 0;
        return false;
    }
    return true;
}

namespace {

// The offscreen service's window picture, made (again) at the drawable size.
bool EnsureWindowBuffer(int w, int h) {
    if (g_gl.windowFramebuffer && g_gl.windowW == w && g_gl.windowH == h) return true;
    ReleaseWindowBuffer();
    if (!MakeTargetFramebuffer(w, h, &g_gl.windowFramebuffer, &g_gl.windowTexture)) return false;
    g_gl.windowW = w;
    g_gl.windowH = h;
    return true;
}

void DrawableSize(int* w, int* h) {
    *w = *h = 0;
    g_sys.gpu->drawableSize(0, w, h);
}

// Pixels of the drawable per pixel of the client area (above 1 on a display
// with a scale factor).
void DrawableScale(int drawW, int drawH, double* kx, double* ky) {
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    *kx = (info.exists && info.client.w > 0) ? static_cast<double>(drawW) / info.client.w : 1.0;
    *ky = (info.exists && info.client.h > 0) ? static_cast<double>(drawH) / info.client.h : 1.0;
}

// Draws the frame texture as the quad into the bound framebuffer of
// drawW x drawH, cleared to opaque black first. A window framebuffer
// (`window`) counts rows from the bottom and shows R, G, B; otherwise rows
// are laid out top first in B, G, R, A like a layer, so glReadPixels gives
// the picture as it is.
void DrawFrame(int drawW, int drawH, bool window) {
    gl.Viewport(0, 0, drawW, drawH);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);

    QuadInputs in;
    in.logicalW = g_screen.logicalW;
    in.logicalH = g_screen.logicalH;
    in.screenW = g_screen.screenW;
    in.screenH = g_screen.screenH;
    in.displayW = g_screen.displayW;
    in.displayH = g_screen.displayH;
    in.textureW = g_gpu.textureW;
    in.textureH = g_gpu.textureH;
    in.scaledMode = g_screen.fullscreen || g_screen.maximized;
    in.fitKind = g_screen.fitKind;
    const QuadRect q = FrameQuad(in);
    if (q.w <= 0 || q.h <= 0) return;
    double kx = 1, ky = 1;
    DrawableScale(drawW, drawH, &kx, &ky);
    const double x0 = q.x * kx, y0 = q.y * ky, qw = q.w * kx, qh = q.h * ky;

    // The quad covers the pixels whose whole-number position lies in
    // [x0, x0 + qw) x [y0, y0 + qh): in framebuffer coordinates (centres at
    // +0.5) that is the rectangle below, nudged by a 1/256 pixel so that
    // edges on pixel centres fall on the same side.
    constexpr double kNudge = 1.0 / 256.0;
    const double left = x0 + 0.5 - kNudge, right = x0 + qw + 0.5 - kNudge;
    double bottom, top;
    if (window) {
        top = drawH - 0.5 - y0 + kNudge;
        bottom = drawH - 0.5 - y0 - qh + kNudge;
    } else {
        bottom = y0 + 0.5 - kNudge;
        top = y0 + qh + 0.5 - kNudge;
    }

    const double tw = g_gpu.textureW, th = g_gpu.textureH;
    gl.UseProgram(g_gl.frameProgram);
    gl.BindVertexArray(g_gl.vertexArray);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g_gl.frameTexture);
    gl.Uniform1i(g_gl.locTexture, 0);
    gl.Uniform4f(g_gl.locRect, float(left), float(bottom), float(right), float(top));
    gl.Uniform2f(g_gl.locViewport, float(drawW), float(drawH));
    gl.Uniform2f(g_gl.locTexSize, float(tw), float(th));
    gl.Uniform4f(g_gl.locMap, float(-kTexelBias - x0 * tw / qw), float(-kTexelBias - y0 * th / qh), float(tw / qw),
                 float(th / qh));
    if (window)
        gl.Uniform2f(g_gl.locRows, float(drawH - 0.5), -1.0f);
    else
        gl.Uniform2f(g_gl.locRows, -0.5f, 1.0f);
    gl.Uniform1i(g_gl.locWindowOrder, window ? 1 : 0);
    if (g_gl.locDiffU >= 0) gl.Uniform2f(g_gl.locDiffU, float(2.0 / tw), 0.0f);
    if (g_gl.locSharp >= 0) gl.Uniform2f(g_gl.locSharp, 1.25f, 1.25f);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The overlay picture at its rectangle (client pixels scaled to the
// drawable), nearest texel per pixel, over what is drawn.
void DrawOverlay(int drawW, int drawH, bool window) {
    const GLuint program = GpuTileProgram();
    if (!g_gl.overlayShown || !program) return;
    double kx = 1, ky = 1;
    DrawableScale(drawW, drawH, &kx, &ky);
    const SysRect& r = g_gl.overlayRect;
    const double left = r.x * kx, right = (r.x + r.w) * kx;
    // Rows from the top in a picture layout, from the bottom in a window:
    // the edge given first gets the picture's last row.
    const double first = window ? drawH - (r.y + r.h) * ky : (r.y + r.h) * ky;
    const double second = window ? drawH - r.y * ky : r.y * ky;
    gl.UseProgram(program);
    gl.BindVertexArray(g_gl.vertexArray);
    gl.Disable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g_gl.overlayTexture);
    gl.Uniform1i(gl.GetUniformLocation(program, "uTile"), 0);
    gl.Uniform4f(gl.GetUniformLocation(program, "uStage0"), 0.f, 0.f, 0.f, 0.f);
    gl.Uniform4f(gl.GetUniformLocation(program, "uStage1"), 0.f, 0.f, 0.f, 0.f);
    gl.Uniform1i(gl.GetUniformLocation(program, "uWindowOrder"), window ? 1 : 0);
    gl.Uniform2f(gl.GetUniformLocation(program, "uViewport"), float(drawW), float(drawH));
    gl.Uniform4f(gl.GetUniformLocation(program, "uRect"), float(left), float(first), float(right), float(second));
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Everything the window shows: the frame, and a blitted picture over it.
void DrawWindowContents(int drawW, int drawH, bool window) {
    DrawFrame(drawW, drawH, window);
    DrawOverlay(drawW, drawH, window);
}

// A blit into the main window while it is a GL surface: the picture becomes
// the overlay and the window is drawn again. Other slots, and the backend's
// own copy of the client picture, get the blit as before.
void WindowSurfaceBlit(int slot, const uint8_t* pixels, int w, int h, int stride, const SysRect& dst) {
    g_passedOn.blit(slot, pixels, w, h, stride, dst);
    if (slot != 0 || !g_gpu.active || w <= 0 || h <= 0 || stride % 4 != 0 || !g_sys.gpu->makeCurrent()) return;
    if (!g_gl.overlayTexture || g_gl.overlayW != w || g_gl.overlayH != h) {
        if (g_gl.overlayTexture) gl.DeleteTextures(1, &g_gl.overlayTexture);
        g_gl.overlayTexture = MakeClearedTexture(w, h, true);
        g_gl.overlayW = g_gl.overlayTexture ? w : 0;
        g_gl.overlayH = g_gl.overlayTexture ? h : 0;
        if (!g_gl.overlayTexture) return;
    }
    gl.BindTexture(GL_TEXTURE_2D, g_gl.overlayTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_gl.overlayRect = dst;
    g_gl.overlayShown = true;
    int drawW = 0, drawH = 0;
    DrawableSize(&drawW, &drawH);
    if (drawW <= 0 || drawH <= 0) return;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    DrawWindowContents(drawW, drawH, true);
    g_sys.gpu->swap(0);
}

// Painting the main window black (a hidden root): the GL surface too.
void WindowSurfaceClear(int slot) {
    g_passedOn.clearWindow(slot);
    if (slot != 0 || !g_gpu.active || !g_sys.gpu->makeCurrent()) return;
    g_gl.overlayShown = false;
    int drawW = 0, drawH = 0;
    DrawableSize(&drawW, &drawH);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, drawW, drawH);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    g_sys.gpu->swap(0);
}

void StandInFrontOfWindow() {
    if (g_passedOn.blit) return;
    g_passedOn.blit = g_sys.windows.blit;
    g_passedOn.clearWindow = g_sys.windows.clearWindow;
    g_sys.windows.blit = WindowSurfaceBlit;
    g_sys.windows.clearWindow = WindowSurfaceClear;
}

void StepAsideFromWindow() {
    if (!g_passedOn.blit) return;
    // Only what we put there is taken back (a later stand-in keeps its place).
    if (g_sys.windows.blit == WindowSurfaceBlit) g_sys.windows.blit = g_passedOn.blit;
    if (g_sys.windows.clearWindow == WindowSurfaceClear) g_sys.windows.clearWindow = g_passedOn.clearWindow;
    g_passedOn = PassedOn{};
}

// Makes the context and everything the frame needs; 1 after showing the
// message of the step that failed.
int CreateAll() {
    if (!g_sys.gpu) {
        GpuBox(kNoServiceText, "");
        return 1;
    }
    // Core profile first, then OpenGL ES where the desktop offers only that.
    if (g_sys.gpu->createContext(0, SysGpuApi::GlCore33)) {
        g_gpu.api = SysGpuApi::GlCore33;
    } else if (g_sys.gpu->createContext(0, SysGpuApi::Gles30)) {
        g_gpu.api = SysGpuApi::Gles30;
    } else {
        GpuBox(kNoContextText, "");
        return 1;
    }
    g_gpu.active = true;
    if (!LoadGlFunctions(g_sys.gpu->procAddress, nullptr)) {
        GpuBox(kShaderLevelText, "環境チェック");
        return 1;
    }
    if (g_gpu.firstInit) {
        GLint maxSide = 0;
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
        g_gpu.maxTextureW = g_gpu.maxTextureH = std::max(maxSide, 256);
        // Named in the environment report; a context may answer null.
        const auto text = [](GLenum what) {
            const GLubyte* s = gl.GetString(what);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        g_gpu.renderer = text(GL_RENDERER);
        g_gpu.version = text(GL_VERSION);
        g_gpu.firstInit = false;
    }
    gl.GenVertexArrays(1, &g_gl.vertexArray);
    if (!g_gl.vertexArray) {
        GpuBox(kVertexArrayText, "");
        return 1;
    }
    if (!MakeFrameProgram()) {
        GpuBox(kShaderText, "");
        return 1;
    }
    return 0;
}

}  // namespace

void SwitchToCpuPresentation() {
    g_present.gpuDrawing = 0;
    g_present.gpuQuality = 0;
    g_present.cpuFiltering = 1;
    g_present.gpuPresent = nullptr;
    g_present.gpuReadWindow = nullptr;
}

void GpuReleaseAll() {
    if (g_gpu.active && g_sys.gpu && g_sys.gpu->makeCurrent() && gl.DeleteTextures) {
        ReleaseGpuTiles();
        if (g_gl.frameProgram) gl.DeleteProgram(g_gl.frameProgram);
        if (g_gl.vertexArray) gl.DeleteVertexArrays(1, &g_gl.vertexArray);
        if (g_gl.frameTexture) gl.DeleteTextures(1, &g_gl.frameTexture);
        if (g_gl.overlayTexture) gl.DeleteTextures(1, &g_gl.overlayTexture);
        ReleaseWindowBuffer();
    }
    ForgetGpuTiles();
    StepAsideFromWindow();
    g_gl = GlObjects{};
    if (g_gpu.active && g_sys.gpu) g_sys.gpu->destroyContext();
    g_gpu.active = false;
}

int GpuInitialise() {
    GpuReleaseAll();
    g_gpu.quality = g_present.gpuQuality >= 3 ? 3 : 2;
    g_gpu.textureW = FrameTextureSide(g_screen.logicalW);
    g_gpu.textureH = FrameTextureSide(g_screen.logicalH);
    if (CreateAll() != 0) {
        GpuReleaseAll();
        return 1;
    }
    g_present.gpuPresent = GpuPresentFrame;
    g_present.gpuReadWindow = GpuReadWindow;
    if (!g_sys.gpu->offscreen) StandInFrontOfWindow();
    g_releaseGpuTextures = ReleaseLayerTiles;
    return 0;
}

int StartGpuPresentation() {
    const int r = GpuInitialise();
    // The report names the context's renderer while it is up, so it is
    // written before a failed start is left for the CPU.
    if (g_present.gpuStarted) g_present.gpuStarted();
    if (r == 1) {
        SwitchToCpuPresentation();
        GpuBox(kGpuFallbackText, "");
    }
    return r;
}

int GpuReset() {
    ++g_gpu.resets;
    if (GpuInitialise() == 0) return 0;
    SwitchToCpuPresentation();
    GpuBox(kGpuFallbackText, "");
    return -1;
}

bool GpuPresentFrame(const LayerRecord& root, int /*blitX*/, int /*blitY*/) {
    if (!g_gpu.active) return false;
    // A context that cannot be made current again is a lost device.
    if (!g_sys.gpu->makeCurrent() || g_screen.resetPending) {
        g_screen.resetPending = 0;
        // A failed reset has moved presentation to the CPU already, which
        // presents this frame.
        if (GpuReset() != 0) return false;
    }
    if (!g_gl.frameTexture) {
        // The picture must fit the texture: a logical side above 4096 or the
        // context's limit cannot be shown.
        if (g_gpu.textureW > g_gpu.maxTextureW || g_gpu.textureH > g_gpu.maxTextureH ||
            g_screen.logicalW > g_gpu.textureW || g_screen.logicalH > g_gpu.textureH ||
            !(g_gl.frameTexture = MakeClearedTexture(g_gpu.textureW, g_gpu.textureH, true))) {
            GpuBox(kTextureText, "");
            GpuReleaseAll();
            return false;
        }
    }
    int drawW = 0, drawH = 0;
    DrawableSize(&drawW, &drawH);
    if (g_sys.gpu->offscreen && drawW > 0 && drawH > 0 && !EnsureWindowBuffer(drawW, drawH)) {
        GpuBox(kWindowBufferText, "エラー");
        GpuReleaseAll();
        return false;
    }

    // The one upload of the frame.
    const int w = std::min<int>(root.width, g_gpu.textureW), h = std::min<int>(root.height, g_gpu.textureH);
    ClearGlErrors();
    gl.BindTexture(GL_TEXTURE_2D, g_gl.frameTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, root.width);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, root.pixels);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (gl.GetError() != GL_NO_ERROR) {
        GpuBox(kTransferText, "エラー");
        GpuReleaseAll();
        return false;
    }
    if (g_gpu.moviePlaying) return true;
    if (drawW <= 0 || drawH <= 0) return true;  // minimised: nothing to draw into

    if (!g_sys.gpu->offscreen) {
        // The game drew again: a picture blitted over the last frame goes.
        g_gl.overlayShown = false;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        DrawFrame(drawW, drawH, true);
    } else {
        // The window of an offscreen service is the backend's client
        // picture: the frame is read back and shown there, where movie
        // pictures and screenshots meet it as on a desktop window.
        gl.BindFramebuffer(GL_FRAMEBUFFER, g_gl.windowFramebuffer);
        DrawFrame(drawW, drawH, false);
        if (g_gpu.readBackWindow) {
            g_gl.readBack.resize(static_cast<size_t>(drawW) * drawH * 4);
            gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
            gl.ReadPixels(0, 0, drawW, drawH, GL_RGBA, GL_UNSIGNED_BYTE, g_gl.readBack.data());
            // The client area may count fewer pixels than the drawable.
            const SysWindowInfo info = g_sys.windows.windowInfo(0);
            const SysRect client{0, 0, info.exists ? info.client.w : drawW, info.exists ? info.client.h : drawH};
            g_sys.windows.blit(0, g_gl.readBack.data(), drawW, drawH, drawW * 4, client);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    g_sys.gpu->swap(0);
    g_gl.drawn = true;
    ++g_gpu.presents;
    return true;
}

namespace {

// The rectangle (x, y, rw, rh) of the drawable (top-left origin) as the
// window surface shows it; whole = the whole drawable.
bool ReadDrawn(bool whole, std::vector<uint8_t>& out, int* w, int* h) {
    if (!g_gpu.active || !g_gl.drawn || !g_sys.gpu->makeCurrent()) return false;
    int drawW = 0, drawH = 0;
    DrawableSize(&drawW, &drawH);
    if (drawW <= 0 || drawH <= 0) return false;
    double kx = 1, ky = 1;
    DrawableScale(drawW, drawH, &kx, &ky);
    const bool scaledMode = g_screen.fullscreen || g_screen.maximized;
    int x = scaledMode ? static_cast<int>(g_screen.blitX * kx) : 0;
    int y = scaledMode ? static_cast<int>(g_screen.blitY * ky) : 0;
    int rw = static_cast<int>(g_screen.displayW * kx + 0.5), rh = static_cast<int>(g_screen.displayH * ky + 0.5);
    if (whole) {
        x = y = 0;
        rw = drawW;
        rh = drawH;
    }
    x = std::clamp(x, 0, drawW);
    y = std::clamp(y, 0, drawH);
    rw = std::min(rw, drawW - x);
    rh = std::min(rh, drawH - y);
    if (rw <= 0 || rh <= 0) return false;

    // The window's back buffer is gone after the swap: the frame is drawn
    // again, with the same texture and shader, into a framebuffer of the
    // drawable's size laid out like a picture.
    GLuint fb = 0, tex = 0;
    if (!MakeTargetFramebuffer(drawW, drawH, &fb, &tex)) return false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    DrawWindowContents(drawW, drawH, false);
    out.assign(static_cast<size_t>(rw) * rh * 4, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(x, y, rw, rh, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fb);
    gl.DeleteTextures(1, &tex);
    *w = rw;
    *h = rh;
    return true;
}

}  // namespace

bool GpuReadDisplay(std::vector<uint8_t>& out, int* w, int* h) { return ReadDrawn(false, out, w, h); }

bool GpuReadWindow(std::vector<uint8_t>& out, int* w, int* h) {
    if (g_sys.gpu && g_sys.gpu->offscreen) return false;
    return ReadDrawn(true, out, w, h);
}

}  // namespace nv
