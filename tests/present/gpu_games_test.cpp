// A game run headless with GPU drawing chosen in nvcfg.dat: the frames go
// through the offscreen OpenGL context, the GPU paste and the capture act,
// and `--screenshot-window` writes what the window shows. The same game
// with CPU drawing is the control: there the capture does nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/image/image_test_util.h"
#include "sys/headless/headless_gpu.h"
#include "support/game_run.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

bool GpuContextAvailable() {
    for (SysGpuApi api : {SysGpuApi::GlCore33, SysGpuApi::Gles30})
        if (kHeadlessGpuOps.createContext(0, api)) {
            kHeadlessGpuOps.destroyContext();
            return true;
        }
    return false;
}

// 20 x 10, 24 bits: pixel (x, y) is red x * 12, green y * 25, blue 100.
uint32_t PictureRgb(int x, int y) { return (uint32_t(x * 12) << 16) | (uint32_t(y * 25) << 8) | 100u; }
std::vector<uint8_t> Picture() {
    testing::BmpLayout s;
    s.width = 20;
    s.height = 10;
    const size_t stride = (20 * 3 + 3) & ~size_t{3};
    s.rows.assign(stride * 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t c = PictureRgb(x, y);
            uint8_t* p = &s.rows[(9 - y) * stride + x * 3];  // rows bottom-up
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    return testing::MakeBmp(s);
}

// nvcfg.dat with the drawing method (index 8) and every other value 0.
std::vector<uint8_t> Settings(int32_t method) {
    std::vector<uint8_t> out(9 * 4, 0);
    out[8 * 4] = static_cast<uint8_t>(method);
    return out;
}

constexpr const char* kGame = R"(
SYSTEM_START:
  LAYER path="t" file="cg/pic.bmp" priority=1 visible=0
  LAYER path="a" file="cg/pic.bmp" priority=5 x=5 y=3
  WAIT frames=2
  LAYER_IMAGE source="a" dest="t" gpu_paste=1
  LAYER path="t" gpu_int_14=3000 gpu_int_15=2000 gpu_int_16=10000 gpu_int_17=10000 capture_screen=1 visible=1
  WAIT frames=100
)";

TEST(GpuGames, PasteAndCaptureShowOnTheGpuAndTheWindowPictureIsWritten) {
    if (!GpuContextAvailable())
        GTEST_SKIP() << "EGL gives no OpenGL context on this machine (libegl-mesa0 and the Mesa drivers provide the "
                        "software renderer)";
    const struct {
        const char* name;
        int32_t method;
        bool gpu;
    } runs[] = {{"gpu cubic", 0, true}, {"gpu bilinear", 1, true}, {"cpu", 2, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path dir = test::MakeGameSource("gpugame", std::to_string(run.method), kGame, "width = 128\nheight = 32\n");
        test::WriteBytes(dir / "src" / "cg" / "pic.bmp", Picture());
        test::WriteBytes(dir / "src" / "nvcfg.dat", Settings(run.method));
        const test::GameRun g = test::BuildAndRunGame(dir, "--frames 6 --screenshot-window 5:window.png --screenshot 5:client.png");
        ASSERT_EQ(g.exitCode, 0) << g.err;
        // Every message box is logged: the GPU was used without a fall-back.
        EXPECT_EQ(g.err.find("GPU描画"), std::string::npos) << g.err;
        const auto want = [&](int x, int y) -> uint32_t {
            if (x >= 5 && x < 25 && y >= 3 && y < 13) return PictureRgb(x - 5, y - 3);
            if (run.gpu) {
                // The capture: t's tiles drawn at (30, 20) over black.
                if (x >= 30 && x < 50 && y >= 20 && y < 30) return PictureRgb(x - 30, y - 20);
                return 0;
            }
            // No GPU: the capture does nothing; t shows its picture at (0, 0).
            return (x < 20 && y < 10) ? PictureRgb(x, y) : 0;
        };
        EXPECT_TRUE(test::ScreenshotRgbIs(dir / "window.png", 128, 32, want));
        EXPECT_TRUE(test::ScreenshotRgbIs(dir / "client.png", 128, 32, want));
        fs::remove_all(dir);
    }
}


TEST(GpuGames, ADesktopWindowOnXvfbPresentsThroughOpenGl) {
    if (!test::HaveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run not installed";
    // The desktop backend: an OpenGL context on the SDL window (Mesa's GLX
    // on Xvfb). A failure would show its message box, which nobody answers
    // there: the timeout ends such a run and the test fails.
    const fs::path dir = test::MakeGameSource("gpuxvfb", "0", kGame, "width = 128\nheight = 32\n");
    test::WriteBytes(dir / "src" / "cg" / "pic.bmp", Picture());
    test::WriteBytes(dir / "src" / "nvcfg.dat", Settings(0));
    const std::string bin = NV_BIN_DIR;
    ASSERT_TRUE(test::BuildGame(dir));
    const int code = test::Shell("cd " + dir.string() + " && timeout 120 xvfb-run -a -s '-screen 0 640x480x24' " + bin +
                                 "/nvrun --fixed-clock --frames 6 --screenshot-window 5:window.png --screenshot 5:client.png"
                                 " out >run.log 2>&1");
    ASSERT_EQ(code, 0) << test::ReadAll(dir / "run.log");
    const auto want = [](int x, int y) -> uint32_t {
        if (x >= 5 && x < 25 && y >= 3 && y < 13) return PictureRgb(x - 5, y - 3);
        if (x >= 30 && x < 50 && y >= 20 && y < 30) return PictureRgb(x - 30, y - 20);  // the capture
        return 0;
    };
    EXPECT_TRUE(test::ScreenshotRgbIs(dir / "window.png", 128, 32, want));
    EXPECT_TRUE(test::ScreenshotRgbIs(dir / "client.png", 128, 32, want));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nv
