// The GPU presenter on the headless backend's offscreen OpenGL context
// (EGL, Mesa's software renderer): both scaling shaders against a
// double-precision model of their arithmetic, the fall-back at every step
// with its messages, reset, the movie stop, layer tiles and the capture's
// blend-state rows against the same formulas computed on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <GL/glcorearb.h>

#include "core/run_flags.h"
#include "graphics/layer/layer_record.h"
#include "graphics/pixel/pixel_primitives.h"
#include "platform/display_settings.h"
#include "platform/scaling_buffer.h"
#include "platform/screenshot.h"
#include "platform/window_slots.h"
#include "present/display_capture.h"
#include "present/gpu_layout.h"
#include "present/gpu_present.h"
#include "present/gpu_tiles.h"
#include "present/present.h"
#include "present/scalers.h"
#include "present_fixture.h"
#include "sys/headless/headless_gpu.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

// Whether EGL gives this machine an OpenGL context at all (either kind).
bool GpuContextAvailable() {
    static const bool available = [] {
        for (SysGpuApi api : {SysGpuApi::GlCore33, SysGpuApi::Gles30})
            if (kHeadlessGpuOps.createContext(0, api)) {
                kHeadlessGpuOps.destroyContext();
                return true;
            }
        return false;
    }();
    return available;
}
#define NV_NEED_GPU()                                                                                    \
    if (!GpuContextAvailable())                                                                          \
    GTEST_SKIP() << "EGL gives no OpenGL context on this machine (libegl-mesa0 and the Mesa drivers "   \
                    "provide the software renderer)"

// A root layer of w x h with pseudo-random bytes in every channel: a
// neighbour that differs everywhere shows any filtering or misplaced tap.
struct Root : test::RootLayer {
    Root(int w, int h, uint32_t seed = 12345) : RootLayer(w, h) {
        for (size_t i = 0; i < size_t(w) * h * 4; ++i) {
            seed = seed * 1664525u + 1013904223u;
            px[i] = uint8_t(seed >> 24);
        }
    }
};

// Whether the window's client picture shows `root` 1:1 (colours; the
// window keeps no alpha).
bool ClientShows(const Root& root) {
    std::vector<uint8_t> client;
    int w = 0, h = 0;
    if (!g_sys.windows.readWindowPixels(0, client, &w, &h) || w < root.rec.width || h < root.rec.height) return false;
    for (int y = 0; y < root.rec.height; ++y)
        for (int x = 0; x < root.rec.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (client[(size_t(y) * w + x) * 4 + c] != root.px[(size_t(y) * root.rec.width + x) * 4 + c])
                    return false;
    return true;
}

// The described arithmetic of both shaders in double precision. (px, py)
// is a pixel's whole-number position, the quad's base coordinates start
// kTexelBias texels before the texture's edge, samples are points with clamp
// addressing, and texels beyond the picture are transparent black.
struct ShaderModel {
    const Root& root;
    int tw, th;
    QuadRect quad;
    int quality;

    double Texel(double col, double row, int ch) const {
        const int c = std::clamp(static_cast<int>(col), 0, tw - 1), r = std::clamp(static_cast<int>(row), 0, th - 1);
        if (c >= root.rec.width || r >= root.rec.height) return 0;
        return root.px[(size_t(r) * root.rec.width + c) * 4 + ch] / 255.0;
    }
    static void Weights(double t, double w[4]) {
        const double t2 = t * t, t3 = t2 * t;
        w[0] = -t3 + 2 * t2 - t;
        w[1] = t3 - 2 * t2 + 1;
        w[2] = -t3 + t2 + t;
        w[3] = t3 - t2;
    }
    // Returns false for a pixel the quad does not cover.
    bool Pixel(int px, int py, uint8_t out[4]) const {
        if (px < quad.x || px >= quad.x + quad.w || py < quad.y || py >= quad.y + quad.h) return false;
        const double p = -kTexelBias + (px - quad.x) * tw / quad.w;
        const double q = -kTexelBias + (py - quad.y) * th / quad.h;
        const double bx = std::floor(p), by = std::floor(q);
        for (int ch = 0; ch < 4; ++ch) {
            double v;
            if (quality == 3) {
                double wx[4], wy[4];
                Weights(p - bx, wx);
                Weights(q - by, wy);
                v = 0;
                for (int k = 0; k < 4; ++k) {
                    double row = 0;
                    for (int j = 0; j < 4; ++j) row += wx[j] * Texel(bx - 1 + j, by - 1 + k, ch);
                    v += wy[k] * row;
                }
            } else {
                const double wx = std::clamp((p - bx - 0.5) * 1.25 + 0.5, 0.0, 1.0);
                const double wy = std::clamp((q - by - 0.5) * 1.25 + 0.5, 0.0, 1.0);
                const double top = Texel(bx, by, ch) * (1 - wx) + Texel(bx + 1, by, ch) * wx;
                const double bottom = Texel(bx, by + 1, ch) * (1 - wx) + Texel(bx + 1, by + 1, ch) * wx;
                v = top + (bottom - top) * wy;
            }
            out[ch] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
        return true;
    }
};

class GpuPresent : public ::testing::Test {
protected:
    void SetUp() override {
        InitPixelRoutines();
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        ResetWindowSlots();
        g_present = PresentSettings{};
        g_run = RunFlags{};
        g_gpu = GpuState{};
    }
    void TearDown() override {
        GpuReleaseAll();
        FreeScalingBuffer();
        UseHeadlessSys(false);
        ResetWindowSlots();
        g_present = PresentSettings{};
    }
    // Slot 0 with a client of cw x ch showing `root` at dw x dh.
    void OpenMain(Root& root, int cw, int ch, int dw, int dh) { test::OpenMainWindow(root, cw, ch, dw, dh); }
    // GPU drawing chosen with the quality; the start-up step's result.
    int StartGpu(int quality) {
        g_present.gpuDrawing = 1;
        g_present.gpuQuality = static_cast<uint8_t>(quality);
        return StartGpuPresentation();
    }
    static QuadRect Quad() {
        QuadInputs in{g_screen.logicalW, g_screen.logicalH, g_screen.screenW, g_screen.screenH,
                      g_screen.displayW, g_screen.displayH, g_gpu.textureW, g_gpu.textureH,
                      g_screen.fullscreen || g_screen.maximized, g_screen.fitKind};
        return FrameQuad(in);
    }
    // The display picture against the model, both as the window shows it
    // (colours; the window keeps no alpha) and as drawn again for a read-back
    // (alpha too): the largest channel difference.
    int LargestDifference(const Root& root, int quality, std::string* where) {
        ScreenPicture window, drawn;
        EXPECT_TRUE(ReadDisplayPicture(window));
        EXPECT_TRUE(GpuReadDisplay(drawn.pixels, &drawn.width, &drawn.height));
        return std::max(LargestDifference(root, quality, window, 3, where),
                        LargestDifference(root, quality, drawn, 4, where));
    }
    int LargestDifference(const Root& root, int quality, const ScreenPicture& shot, int channels, std::string* where) {
        EXPECT_EQ(shot.width, g_screen.displayW);
        EXPECT_EQ(shot.height, g_screen.displayH);
        const bool scaled = g_screen.fullscreen || g_screen.maximized;
        const int ox = scaled ? g_screen.blitX : 0, oy = scaled ? g_screen.blitY : 0;
        const ShaderModel model{root, g_gpu.textureW, g_gpu.textureH, Quad(), quality};
        int worst = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                uint8_t want[4] = {0, 0, 0, 255};  // opaque black outside the quad
                model.Pixel(ox + x, oy + y, want);
                const uint8_t* got = &shot.pixels[(size_t(y) * shot.width + x) * 4];
                for (int c = 0; c < channels; ++c) {
                    const int d = std::abs(int(got[c]) - int(want[c]));
                    if (d > worst) {
                        worst = d;
                        *where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                 std::to_string(c) + ": " + std::to_string(got[c]) + " for " + std::to_string(want[c]);
                    }
                }
            }
        return worst;
    }
};

TEST_F(GpuPresent, BothShadersMatchTheModelAtEveryScale) {
    NV_NEED_GPU();
    const struct {
        const char* name;
        int dw, dh;
    } scales[] = {{"1x", 200, 150}, {"2x", 400, 300}, {"2.5x", 500, 375}, {"0.5x", 100, 75}, {"uneven", 333, 207}};
    for (int quality : {3, 2})
        for (const auto& s : scales) {
            SCOPED_TRACE(std::string(s.name) + " quality " + std::to_string(quality));
            Root root(200, 150);
            OpenMain(root, s.dw, s.dh, s.dw, s.dh);
            ASSERT_EQ(StartGpu(quality), 0);
            EXPECT_EQ(g_gpu.textureW, 256);
            ASSERT_EQ(PresentSlot(0), 0);
            EXPECT_EQ(g_gpu.presents, 1u);
            std::string where;
            EXPECT_LE(LargestDifference(root, quality, &where), 1) << where;
            TearDown();
            SetUp();
        }
}

TEST_F(GpuPresent, ScaleOneShowsEveryTexelExactly) {
    NV_NEED_GPU();
    // A 1024 texture is where a bias of a fixed share of the texture would
    // blur the cubic filter by a few levels.
    for (int quality : {3, 2}) {
        SCOPED_TRACE(quality);
        Root root(700, 520, 777);
        OpenMain(root, 700, 520, 700, 520);
        ASSERT_EQ(StartGpu(quality), 0);
        EXPECT_EQ(g_gpu.textureW, 1024);
        ASSERT_EQ(PresentSlot(0), 0);
        ScreenPicture shot;
        ASSERT_TRUE(ReadDisplayPicture(shot));
        ASSERT_EQ(shot.width, 700);
        ASSERT_EQ(shot.height, 520);
        size_t wrong = 0;
        for (size_t i = 0; i < shot.pixels.size(); ++i) wrong += (i % 4 != 3) && shot.pixels[i] != root.px[i];
        EXPECT_EQ(wrong, 0u);
        ScreenPicture drawn;
        ASSERT_TRUE(GpuReadDisplay(drawn.pixels, &drawn.width, &drawn.height));
        ASSERT_EQ(drawn.pixels.size(), shot.pixels.size());
        EXPECT_EQ(0, std::memcmp(drawn.pixels.data(), root.px.data(), drawn.pixels.size()));
        TearDown();
        SetUp();
    }
}

TEST_F(GpuPresent, FullscreenFitsCentreTheQuadLikeTheModel) {
    NV_NEED_GPU();
    // 200 x 150 on 500 x 400, width fits: the quad starts at y 12.5, so
    // the first display row (12) stays black and the picture begins at 13.
    Root root(200, 150);
    OpenMain(root, 500, 400, 500, 375);
    g_screen.fullscreen = 1;
    g_screen.screenW = 500;
    g_screen.screenH = 400;
    g_screen.fitKind = kFitWidth;
    ASSERT_EQ(StartGpu(3), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    EXPECT_EQ(g_screen.blitX, 0);
    EXPECT_EQ(g_screen.blitY, 12);
    std::string where;
    EXPECT_LE(LargestDifference(root, 3, &where), 1) << where;
    ScreenPicture shot;
    ASSERT_TRUE(ReadDisplayPicture(shot));
    for (int x = 0; x < 500; ++x) ASSERT_EQ(shot.pixels[x * 4 + 2], 0) << x;
}

TEST_F(GpuPresent, AScaledDisplayIsDrawnAtTheDrawablesPixelSize) {
    NV_NEED_GPU();
    // A display with a scale factor of 2: the 200 x 150 picture shown in a
    // 100 x 75 client area has 200 x 150 real pixels to be drawn into, so it
    // comes out texel for texel instead of shrunk and enlarged again.
    static SysGpuOps doubled = kHeadlessGpuOps;
    doubled.drawableSize = [](int slot, int* w, int* h) {
        kHeadlessGpuOps.drawableSize(slot, w, h);
        *w *= 2;
        *h *= 2;
    };
    g_sys.gpu = &doubled;
    Root root(200, 150);
    OpenMain(root, 100, 75, 100, 75);
    ASSERT_EQ(StartGpu(3), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    ScreenPicture drawn;
    ASSERT_TRUE(GpuReadDisplay(drawn.pixels, &drawn.width, &drawn.height));
    ASSERT_EQ(drawn.width, 200);
    ASSERT_EQ(drawn.height, 150);
    EXPECT_EQ(0, std::memcmp(drawn.pixels.data(), root.px.data(), drawn.pixels.size()));
}

TEST_F(GpuPresent, AWindowSurfaceIsReadBackForScreenshots) {
    NV_NEED_GPU();
    // A service with a window surface: the window's client picture never
    // sees the frame, so both screenshots read it back from the GPU.
    static SysGpuOps surface = kHeadlessGpuOps;
    surface.offscreen = false;
    g_sys.gpu = &surface;
    Root root(200, 150);
    OpenMain(root, 200, 150, 200, 150);
    ASSERT_EQ(StartGpu(2), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    const std::string path = ::testing::TempDir() + "gpu_window_shot.png";
    ASSERT_EQ(WriteWindowPng(0, path), 0);
    ScreenPicture window, display;
    std::string error;
    ASSERT_TRUE(ReadScreenPng(path, window, &error)) << error;
    ASSERT_TRUE(ReadDisplayPicture(display));
    ASSERT_EQ(window.width, 200);
    ASSERT_EQ(display.width, 200);
    for (size_t i = 0; i < window.pixels.size(); ++i)
        if (i % 4 != 3) {
            ASSERT_EQ(window.pixels[i], root.px[i]) << i;
            ASSERT_EQ(display.pixels[i], root.px[i]) << i;
        }
    std::remove(path.c_str());
}

TEST_F(GpuPresent, APictureBlittedIntoAWindowSurfaceShowsUntilTheNextFrame) {
    NV_NEED_GPU();
    // A movie blits its pictures into the main window; on a window surface
    // they are drawn over the last frame until the game presents again.
    static SysGpuOps surface = kHeadlessGpuOps;
    surface.offscreen = false;
    g_sys.gpu = &surface;
    const auto backendBlit = g_sys.windows.blit;
    Root root(200, 150);
    OpenMain(root, 200, 150, 200, 150);
    ASSERT_EQ(StartGpu(3), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    // 10 x 5 pixels stretched to 20 x 10 at (30, 40).
    std::vector<uint8_t> movie(10 * 5 * 4);
    for (size_t i = 0; i < movie.size(); ++i) movie[i] = uint8_t(i * 7);
    g_sys.windows.blit(0, movie.data(), 10, 5, 40, SysRect{30, 40, 20, 10});
    ScreenPicture shown;
    ASSERT_TRUE(ReadDisplayPicture(shown));
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool inMovie = x >= 30 && x < 50 && y >= 40 && y < 50;
                const uint8_t want = inMovie ? movie[((y - 40) / 2 * 10 + (x - 30) / 2) * 4 + c]
                                             : root.px[(size_t(y) * 200 + x) * 4 + c];
                ASSERT_EQ(shown.pixels[(size_t(y) * 200 + x) * 4 + c], want) << x << "," << y;
            }
    root.Dirty();
    ASSERT_EQ(PresentSlot(0), 0);
    ASSERT_TRUE(ReadDisplayPicture(shown));
    EXPECT_EQ(shown.pixels[(45 * 200 + 35) * 4], root.px[(45 * 200 + 35) * 4]);
    // Released, the presenter leaves the window operations as they were.
    GpuReleaseAll();
    EXPECT_EQ(g_sys.windows.blit, backendBlit);
}

TEST_F(GpuPresent, CoreRefusedRunsOnOpenGlEs) {
    NV_NEED_GPU();
    static SysGpuOps esOnly = kHeadlessGpuOps;
    esOnly.createContext = [](int slot, SysGpuApi api) {
        return api == SysGpuApi::Gles30 && kHeadlessGpuOps.createContext(slot, api);
    };
    g_sys.gpu = &esOnly;
    Root root(64, 48);
    OpenMain(root, 128, 96, 128, 96);
    ASSERT_EQ(StartGpu(2), 0) << (g_headless.boxLog.empty() ? "" : g_headless.boxLog.back());
    EXPECT_EQ(g_gpu.api, SysGpuApi::Gles30);
    ASSERT_EQ(PresentSlot(0), 0);
    std::string where;
    EXPECT_LE(LargestDifference(root, 2, &where), 1) << where;
}

// Entry points a failing service hands out instead of the real ones.
void* FailingProc(const char* name) {
    const std::string n = name;
    if (n == "glTexSubImage2D") return nullptr;
    return kHeadlessGpuOps.procAddress(name);
}
void NoVertexArrays(GLsizei n, GLuint* out) { std::fill(out, out + n, 0u); }
void* NoVertexArrayProc(const char* name) {
    if (std::string(name) == "glGenVertexArrays") return reinterpret_cast<void*>(&NoVertexArrays);
    return kHeadlessGpuOps.procAddress(name);
}
void ShaderNeverCompiles(GLuint, GLenum, GLint* v) { *v = 0; }
void* BadShaderProc(const char* name) {
    if (std::string(name) == "glGetShaderiv") return reinterpret_cast<void*>(&ShaderNeverCompiles);
    return kHeadlessGpuOps.procAddress(name);
}

TEST_F(GpuPresent, EachFailingStepShowsItsMessageThenTheFallBackAndTheCpuPresents) {
    static SysGpuOps noContext = kHeadlessGpuOps, missingEntry = kHeadlessGpuOps, noVertexArray = kHeadlessGpuOps,
                     badShader = kHeadlessGpuOps;
    noContext.createContext = [](int, SysGpuApi) { return false; };
    missingEntry.procAddress = FailingProc;
    noVertexArray.procAddress = NoVertexArrayProc;
    badShader.procAddress = BadShaderProc;
    const std::string fallBack = "|GPU描画が出来ませんでした。CPU描画に移行します。|ok";
    const struct {
        const char* name;
        const SysGpuOps* ops;
        bool needsContext;
        std::string box;
    } cases[] = {
        {"no service", nullptr, false, "|[DX]オブジェクトを生成できませんでした。|ok"},
        {"no context", &noContext, false, "|[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。|ok"},
        {"entry missing", &missingEntry, true,
         "環境チェック|ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※"
         "DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性があります。"
         "\r\n\r\n[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起"
         "動し直していただければ動作いたします。|ok"},
        {"vertex array", &noVertexArray, true, "|CreateVertexDeclaration エラー.|ok"},
        {"shader", &badShader, true, "|[エラー] Shader Init Error.|ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsContext && !GpuContextAvailable()) continue;
        g_sys.gpu = c.ops;
        Root root(40, 30);
        OpenMain(root, 40, 30, 40, 30);
        EXPECT_EQ(StartGpu(3), 1);
        ASSERT_EQ(g_headless.boxLog.size(), 2u);
        EXPECT_EQ(g_headless.boxLog[0], c.box);
        EXPECT_EQ(g_headless.boxLog[1], fallBack);
        EXPECT_EQ(g_present.gpuDrawing, 0);
        EXPECT_EQ(g_present.gpuQuality, 0);
        EXPECT_EQ(g_present.cpuFiltering, 1);
        EXPECT_FALSE(g_gpu.active);
        // The CPU shows the frame.
        EXPECT_EQ(PresentSlot(0), 0);
        EXPECT_TRUE(ClientShows(root));
        TearDown();
        SetUp();
    }
}

// A service whose context can be made once: the reset after it fails.
int g_contextsLeft = 0;
bool LimitedContexts(int slot, SysGpuApi api) {
    if (g_contextsLeft <= 0) return false;
    --g_contextsLeft;
    return kHeadlessGpuOps.createContext(slot, api);
}

TEST_F(GpuPresent, ResetAfterASizeChangeMakesEverythingAgain) {
    NV_NEED_GPU();
    Root root(200, 150);
    OpenMain(root, 200, 150, 200, 150);
    ASSERT_EQ(StartGpu(3), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    // The window grows to 2.5x: the window code sets the reset pending.
    g_sys.windows.setClientSize(0, 500, 375);
    g_screen.displayW = 500;
    g_screen.displayH = 375;
    g_screen.resetPending = 1;
    root.Dirty();
    ASSERT_EQ(PresentSlot(0), 0);
    EXPECT_EQ(g_gpu.resets, 1u);
    EXPECT_EQ(g_screen.resetPending, 0);
    EXPECT_EQ(g_present.gpuDrawing, 1);
    std::string where;
    EXPECT_LE(LargestDifference(root, 3, &where), 1) << where;
}

TEST_F(GpuPresent, AFailedResetMovesToTheCpuForGoodAndShowsTheFrame) {
    NV_NEED_GPU();
    static SysGpuOps once = kHeadlessGpuOps;
    once.createContext = LimitedContexts;
    g_contextsLeft = 1;
    g_sys.gpu = &once;
    Root root(40, 30);
    OpenMain(root, 40, 30, 40, 30);
    ASSERT_EQ(StartGpu(3), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    root.px[0] = 1;
    root.Dirty();
    g_screen.resetPending = 1;
    EXPECT_EQ(PresentSlot(0), 0);
    ASSERT_EQ(g_headless.boxLog.size(), 2u);
    EXPECT_EQ(g_headless.boxLog[0], "|[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。|ok");
    EXPECT_EQ(g_headless.boxLog[1], "|GPU描画が出来ませんでした。CPU描画に移行します。|ok");
    EXPECT_EQ(g_present.gpuDrawing, 0);
    EXPECT_FALSE(g_gpu.active);
    EXPECT_TRUE(ClientShows(root));
}

TEST_F(GpuPresent, TheMovieFlagStopsAfterTheUpload) {
    NV_NEED_GPU();
    Root root(64, 48);
    OpenMain(root, 64, 48, 64, 48);
    ASSERT_EQ(StartGpu(2), 0);
    ASSERT_EQ(PresentSlot(0), 0);
    ScreenPicture before;
    ASSERT_TRUE(ReadDisplayPicture(before));
    g_gpu.moviePlaying = true;
    std::fill(root.px.begin(), root.px.end(), uint8_t(9));
    root.Dirty();
    ASSERT_EQ(PresentSlot(0), 0);
    EXPECT_EQ(g_gpu.presents, 1u);
    ScreenPicture during;
    ASSERT_TRUE(ReadDisplayPicture(during));
    EXPECT_EQ(during.pixels, before.pixels);
    // Afterwards the frame uploaded last is what is drawn.
    g_gpu.moviePlaying = false;
    root.Dirty();
    ASSERT_EQ(PresentSlot(0), 0);
    ScreenPicture after;
    ASSERT_TRUE(ReadDisplayPicture(after));
    EXPECT_EQ(after.pixels[5], 9);
}

// ---- layer tiles and capture --------------------------------------------------------

struct Layer {
    LayerRecord rec;
    Layer(int w, int h, uint32_t seed = 99) {
        rec.pixels = AllocLayerPixels(w, h, &rec.pixelBytes);
        rec.width = w;
        rec.height = h;
        for (size_t i = 0; i < rec.PictureBytes(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            rec.pixels[i] = uint8_t(seed >> 24);
        }
    }
    ~Layer() {
        ReleaseLayerTiles(rec);
        FreeLayerPixels(rec.pixels);
    }
};

TEST_F(GpuPresent, PasteCutsTheTargetIntoTilesAndReportsOverflow) {
    NV_NEED_GPU();
    Root root(64, 48);
    OpenMain(root, 64, 48, 64, 48);
    ASSERT_EQ(StartGpu(3), 0);
    g_gpu.maxTextureW = g_gpu.maxTextureH = 2048;
    {
        Layer wide(9000, 16), small(16, 16);
        ASSERT_TRUE(GpuPasteLayer(wide.rec, nullptr));
        const GpuTileSet* set = LayerTiles(wide.rec);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(TileColumns(*set), 5);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(TileWidth(*set, c), 2048);
        EXPECT_EQ(TileWidth(*set, 4), 1024);
        EXPECT_EQ(TileRows(*set), 1);
        EXPECT_EQ(TileHeight(*set, 0), 16);
        ASSERT_TRUE(GpuPasteLayer(small.rec, nullptr));
        EXPECT_EQ(TileColumns(*LayerTiles(small.rec)), 1);
        EXPECT_EQ(TileWidth(*LayerTiles(small.rec), 0), 16);
    }
    // The layer's own cap of 16: the 32nd column and the 32nd row stop.
    Layer columns(31 * 16 + 1, 16), rows(16, 500);
    columns.rec.gpu.tileCapWidth = 16;
    rows.rec.gpu.tileCapHeight = 16;
    EXPECT_FALSE(GpuPasteLayer(columns.rec, nullptr));
    EXPECT_FALSE(GpuPasteLayer(rows.rec, nullptr));
    EXPECT_EQ(LayerTiles(columns.rec), nullptr);
    ASSERT_EQ(g_headless.boxLog.size(), 2u);
    EXPECT_EQ(g_headless.boxLog[0], "|TXNUM Overflow Error.|ok");
    EXPECT_EQ(g_headless.boxLog[1], "|TYNUM Overflow Error. SX = 16, SY = 500, mRest = 4|ok");
}

// What a blend-state row computes for one channel, on the CPU: stage 0,
// stage 1 towards the neutral colour, then the framebuffer blend over the
// background d. Values 0..1; t is the texel, a the opacity.
struct Rgba {
    double c[4];
};
Rgba BlendRowModel(int mode, const Rgba& t, double a, const Rgba& d) {
    Rgba s = t, out{};
    const bool times = mode != 0 && mode != 1;
    for (int i = 0; i < 3; ++i) s.c[i] = times ? t.c[i] * a : t.c[i];
    s.c[3] = mode == 3 ? t.c[3] : t.c[3] * a;
    if (mode == 3 || mode == 5 || mode == 7) {
        const double neutral = mode == 5 ? 0.0 : 1.0;
        for (int i = 0; i < 3; ++i) s.c[i] = s.c[i] * s.c[3] + neutral * (1 - s.c[3]);
    }
    for (int i = 0; i < 4; ++i) {
        const double x = s.c[i], y = d.c[i], sa = s.c[3];
        double v = 0;
        switch (mode) {
            case 0: v = x * sa + y * (1 - sa); break;
            case 1: v = x * sa + y; break;
            case 2: v = y * (1 - x); break;
            case 3: v = y * x; break;
            case 5: v = x * (1 - y) + y; break;
            case 6: v = std::max(x, y); break;
            case 7: v = std::min(x, y); break;
            case 9: v = x * (1 - y) + y * (1 - x); break;
        }
        out.c[i] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

TEST_F(GpuPresent, CaptureDrawsEachBlendRowLikeItsFormula) {
    NV_NEED_GPU();
    Root root(64, 48);
    OpenMain(root, 64, 48, 64, 48);
    ASSERT_EQ(StartGpu(3), 0);
    const uint32_t background = 0xFF4080C0;  // A, R, G, B
    const Rgba d{{0xC0 / 255.0, 0x80 / 255.0, 0x40 / 255.0, 1.0}};  // as stored: B, G, R, A
    for (int mode : {0, 1, 2, 3, 5, 6, 7, 9}) {
        SCOPED_TRACE(mode);
        Layer layer(20, 10, 1000 + mode);
        layer.rec.blendMode = static_cast<uint8_t>(mode);
        layer.rec.opacity = 200;
        layer.rec.gpu.x100 = 300;
        layer.rec.gpu.y100 = 200;
        layer.rec.gpu.scaleX100 = layer.rec.gpu.scaleY100 = 10000;
        ASSERT_TRUE(GpuPasteLayer(layer.rec, nullptr));
        std::vector<uint8_t> out;
        ASSERT_TRUE(GpuDrawLayerTiles(layer.rec, background, 32, 16, out));
        int worst = 0;
        std::string where;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                Rgba want = d;
                const int lx = x - 3, ly = y - 2;
                // The tile is 32 x 16: beyond the layer it holds transparent black.
                if (lx >= 0 && lx < 32 && ly >= 0 && ly < 16) {
                    Rgba t{};
                    if (lx < 20 && ly < 10)
                        for (int i = 0; i < 4; ++i) t.c[i] = layer.rec.Row(ly)[lx * 4 + i] / 255.0;
                    want = BlendRowModel(mode, t, 200 / 255.0, d);
                }
                for (int i = 0; i < 4; ++i) {
                    const int got = out[(y * 32 + x) * 4 + i], expected = int(std::lround(want.c[i] * 255));
                    if (std::abs(got - expected) > worst) {
                        worst = std::abs(got - expected);
                        where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(i) +
                                ": " + std::to_string(got) + " for " + std::to_string(expected);
                    }
                }
            }
        EXPECT_LE(worst, 1) << where;
    }
}

TEST_F(GpuPresent, ShrunkTilesAreDrawnFromTheirBoxReducedLevels) {
    NV_NEED_GPU();
    Root root(64, 48);
    OpenMain(root, 64, 48, 64, 48);
    ASSERT_EQ(StartGpu(3), 0);
    // 32 x 16 with four levels, drawn at a quarter: level 2, the box
    // reduction of the box reduction. Sampling level 0 instead would mix
    // only the middle four texels of each 4 x 4 block.
    Layer layer(32, 16, 4242);
    for (size_t i = 3; i < layer.rec.PictureBytes(); i += 4) layer.rec.pixels[i] = 255;
    layer.rec.gpu.levelCount = 4;
    layer.rec.gpu.scaleX100 = layer.rec.gpu.scaleY100 = 2500;
    layer.rec.opacity = 256;
    ASSERT_TRUE(GpuPasteLayer(layer.rec, nullptr));
    std::vector<uint8_t> half(16 * 8 * 4), quarter(8 * 4 * 4), out;
    BoxReduce(half.data(), 16, 8, layer.rec.pixels, 32, 0, 0, 2);
    BoxReduce(quarter.data(), 8, 4, half.data(), 16, 0, 0, 2);
    ASSERT_TRUE(GpuDrawLayerTiles(layer.rec, 0xFF000000u, 8, 4, out));
    for (size_t i = 0; i < quarter.size(); ++i)
        if (i % 4 != 3) {
            EXPECT_NEAR(out[i], quarter[i], 1) << "pixel " << i / 4 << " channel " << i % 4;
        }
}

TEST_F(GpuPresent, CaptureReplacesThePixelsAtTheLogicalSize) {
    NV_NEED_GPU();
    Root root(64, 48);
    OpenMain(root, 64, 48, 64, 48);
    ASSERT_EQ(StartGpu(3), 0);
    Layer layer(20, 10);
    layer.rec.gpu.scaleX100 = layer.rec.gpu.scaleY100 = 10000;
    layer.rec.opacity = 256;  // clamped to 255: opaque texels stay as they are
    for (size_t i = 3; i < layer.rec.PictureBytes(); i += 4) layer.rec.pixels[i] = 255;
    const std::vector<uint8_t> before(layer.rec.pixels, layer.rec.pixels + layer.rec.PictureBytes());
    EXPECT_FALSE(GpuCaptureLayer(layer.rec));  // no tiles yet
    ASSERT_TRUE(GpuPasteLayer(layer.rec, nullptr));
    ASSERT_TRUE(GpuCaptureLayer(layer.rec));
    ASSERT_EQ(layer.rec.width, 64);
    ASSERT_EQ(layer.rec.height, 48);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(layer.rec.Row(y)[x * 4 + i], before[(y * 20 + x) * 4 + i], 1) << x << "," << y;
    EXPECT_EQ(layer.rec.Row(30)[40 * 4 + 0], 0);  // opaque black around it
    EXPECT_EQ(layer.rec.Row(30)[40 * 4 + 3], 255);
}

}  // namespace
}  // namespace nv
