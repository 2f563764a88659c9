// The LAYER_IMAGE effects as a game author sees them: games built with nvasm
// and run with `nvrun --headless --fixed-clock`, checked through screenshots of
// the main window against pictures computed here from the effect formulas.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"
#include "support/game_run.h"
#include "support/process.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::Shell;

// Every screenshot is compared pixel by pixel over this whole 128 x 16 area.
constexpr int kW = 128, kH = 16;  // the smallest screen a project may have

// The 16 x 8 picture every game starts from: red 16x, green 32y, blue 100.
uint32_t Grad(int x, int y) { return (uint32_t(x * 16) << 16) | (uint32_t(y * 32) << 8) | 100; }

// Rows are 16 pixels of 3 bytes, which is 48 bytes, already a multiple of 4, so no padding is
// needed. Bytes go blue, green, red.
std::vector<uint8_t> GradBmp() {
    BmpLayout s;
    s.width = 16;
    s.height = 8;
    const size_t stride = 16 * 3;
    s.rows.assign(stride * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &s.rows[(7 - y) * stride + x * 3];  // rows are stored bottom-up
            const uint32_t c = Grad(x, y);
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    return MakeBmp(s);
}

using Game = nv::test::GameRun;

// Every game gets grad.bmp under src/cg and runs 5 frames, leaving last.png in g.dir, which each
// test removes at the end.
Game RunGame(const std::string& tag, const std::string& source) {
    const fs::path dir = nv::test::MakeGameSource("effects", tag, source, "width = 128\nheight = 16\n");
    nv::test::WriteBytes(dir / "src" / "cg" / "grad.bmp", GradBmp());
    return nv::test::BuildAndRunGame(dir, "--frames 5 --screenshot-final last.png");
}

// Compares the screenshot with want(x, y) (0xRRGGBB).
::testing::AssertionResult ScreenshotIs(const fs::path& png, const std::function<uint32_t(int, int)>& want) {
    return nv::test::ScreenshotRgbIs(png, kW, kH, want);
}

// Clamps each channel to 0..255 before packing. For example, red 16 - 28 = -12 becomes 0, while
// blue 100 - 28 = 72 stays.
uint32_t Channels(int r, int g, int b) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

TEST(LayerEffectsGames, CropDestinationAndInPlaceOnScreen) {
    const Game g = RunGame("frame", R"(
SYSTEM_START:
  # brightness -28 on a rectangle without destination: the layer becomes 8 x 5
  LAYER path="a" file="cg/grad" priority=1
  LAYER_IMAGE source="a" brightness=1 value_a=100 left=2 top=1 right=9 bottom=5
  # negative into a new layer; the source stays
  LAYER path="b" file="cg/grad" priority=1 x=16
  LAYER_IMAGE source="b" dest="c" negative=1 value_a=1
  LAYER path="c" x=32
  # threshold in place on the left half: the layer keeps its size
  LAYER path="d" file="cg/grad" priority=1 x=48
  LAYER_IMAGE source="d" threshold=1 value_a=128 right=7
  WAIT frames=1
  END
)");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_TRUE(ScreenshotIs(g.dir / "last.png", [](int x, int y) -> uint32_t {
        // Only the 64 x 8 area the four layers cover holds pixels; the rest of the screen is
        // black.
        if (y >= 8 || x >= 64) return 0;
        if (x < 16) {
            // Layer a is cropped to 8 x 5 from (2, 1). Screen (0, 0) shows Grad(2, 1) = (32, 32,
            // 100) lowered by 28 to (4, 4, 72).
            if (x >= 8 || y >= 5) return 0;
            const uint32_t c = Grad(x + 2, y + 1);
            return Channels(int(c >> 16) - 28, int((c >> 8) & 0xFF) - 28, int(c & 0xFF) - 28);
        }
        // Layer b is untouched, because negative wrote into c.
        if (x < 32) return Grad(x - 16, y);
        // Layer c holds b's negative; XOR with 0xFFFFFF gives 255 minus each channel.
        if (x < 48) return Grad(x - 32, y) ^ 0xFFFFFF;
        const uint32_t c = Grad(x - 48, y);
        // Layer d's columns 8..15 lie right of right=7 and stay as they were. Columns 0..7 turn
        // white when r+g+b >= 384 (128 times 3); e.g. Grad(7, 7) sums 112 + 224 + 100 = 436, which
        // gives white.
        if (x - 48 >= 8) return c;
        return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF) >= 384 ? 0xFFFFFF : 0;
    }));
    fs::remove_all(g.dir);
}

TEST(LayerEffectsGames, MosaicWithARectangleStopsTheGame) {
    const Game g = RunGame("mosaic", R"(
SYSTEM_START:
  LAYER path="a" file="cg/grad" priority=1
  LAYER_IMAGE source="a" mosaic=1 value_a=2 left=1
  LAYER path="z" file="cg/grad" priority=1 x=32
  WAIT frames=1
  END
)");
    // mosaic refuses any rectangle, here left=1, so the game stops with code 1 and the report in
    // its error output.
    EXPECT_EQ(g.exitCode, 1) << g.err;
    EXPECT_NE(g.err.find("mosaic では範囲（矩形）のパラメータを指定できません"), std::string::npos) << g.err;
    fs::remove_all(g.dir);
}

}  // namespace
}  // namespace nv::testing
