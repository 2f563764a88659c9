// LAYER_IMAGE as a game author writes it: games built with nvasm and run
// with `nvrun --headless --fixed-clock`, checked through the variable dump,
// a screenshot of the composed window and the error output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// The window size the game config in RunGame sets; the screenshot must be exactly kW × kH, and
// every pixel the game does not draw is expected to be 0.
constexpr int kW = 128, kH = 16;

// A w x h 24-bit BMP whose pixel (x, y) has colour f(x, y) (0xRRGGBB).
template <typename F>
std::vector<uint8_t> Bmp(int w, int h, F f) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    // Rows are padded to a multiple of 4 bytes: 8 pixels take 24 bytes as they are, while 5 pixels
    // would take 15 bytes, rounded up to 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    s.rows.assign(stride * h, 0);
    // Bottom-up rows, as BMP stores them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Storage row y holds picture row h - 1 - y, so f can describe the picture top-down.
            const uint32_t rgb = f(x, h - 1 - y);
            uint8_t* p = &s.rows[y * stride + x * 3];
            // Each pixel is written blue, green, red, the byte order BMP uses.
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
    return MakeBmp(s);
}

// Column x of the stripes picture: each column its own colour.
uint32_t Stripe(int x) { return 0x100000u * (x + 1) + 0x0A0B0Cu; }

using Game = nv::test::GameRun;

Game RunGame(const std::string& tag, const std::string& source, const std::string& extra) {
    const fs::path dir = nv::test::MakeGameSource("imageop", tag, source, "width = 128\nheight = 16\n");
    // Every test game loads this 8 × 4 picture as cg/stripes. All its rows are alike, so only a
    // horizontal flip shows on screen, never a vertical one.
    nv::test::WriteBytes(dir / "src" / "cg" / "stripes.bmp", Bmp(8, 4, [](int x, int) { return Stripe(x); }));
    return nv::test::BuildAndRunGame(dir, extra);
}

TEST(LayerImageGames, ScaleMarginsRotateAndSwapOnScreen) {
    const Game g = RunGame("screen", R"(
global int $r[6]

SYSTEM_START:
  LAYER path="a" file="cg/stripes" priority=10
  # Twice as wide and high, nearest neighbour, into a new layer.
  LAYER_IMAGE source="a" dest="big" width=16 height=8 scale_nearest
  LAYER path="big" x=20 y=4
  LAYER_GET path="big" width result->$r[0]
  LAYER_GET path="big" height result->$r[1]
  # Cut the two leftmost columns of a copy.
  LAYER_IMAGE source="a" dest="cut" margin left=-2 top=0 right=0 bottom=0
  LAYER path="cut" x=40
  LAYER_GET path="cut" width result->$r[2]
  # A half turn of another copy, its angle computed.
  LAYER_IMAGE source="a" dest="turn" rotate=2 value_a=90 * 2
  LAYER path="turn" x=52 y=8
  # a and cut change names and positions: the name "a" now finds the cut
  # picture, which took a's position 0; the stripes moved to 40.
  LAYER_IMAGE source="a" dest="cut" swap_position
  LAYER_GET path="a" x result->$r[3]
  LAYER_GET path="a" width result->$r[4]
  WAIT frames=1
  END
)", "--screenshot 1:one.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // Expected values: big is 16 × 8 and cut is 8 - 2 = 6 wide. After the swap "a" names the cut
    // picture at x 0, 6 wide. $r[5] is never set and stays 0.
    EXPECT_NE(g.vars.find("\"values\": [16, 8, 6, 0, 6, 0]"), std::string::npos) << g.vars;

    // Black with alpha 0 wherever nothing is drawn; the layers filled in below overwrite their own
    // rectangles.
    std::vector<uint32_t> want(kW * kH, 0);
    auto put = [&](int x, int y, uint32_t rgb) { want[y * kW + x] = rgb; };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            put(40 + x, y, Stripe(x));          // the stripes, moved to 40 by the swap
            put(52 + x, 8 + y, Stripe(7 - x));  // turned half way round
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) put(x, y, Stripe(x + 2));  // the cut picture, moved to 0
    // Nearest-neighbour doubling: target column x shows source column x / 2, so columns 6 and 7
    // both show Stripe(3).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) put(20 + x, 4 + y, Stripe(x / 2));

    DecodedImage img;
    ResetReports();
    ASSERT_EQ(DecodePng(ReadAll(g.dir / "one.png"), "shot", img), 0);
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = img.pixels + (y * kW + x) * 4;
            // Bytes 2, 1 and 0 of each decoded pixel form 0xRRGGBB; byte 3 is never compared.
            const uint32_t got = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            ASSERT_EQ(got, want[y * kW + x]) << "pixel " << x << ", " << y;
        }
    // Reached only when every check passed; a failing ASSERT returns first and leaves the game
    // directory behind.
    fs::remove_all(g.dir);
}

TEST(LayerImageGames, ReportsStopTheGame) {
    struct Case {
        const char* tag;
        std::string body;
        // Expected exit code: 1 for the cases whose report stops the game, 0 for the missing
        // source.
        int exit;
        const char* text;  // part of the report (UTF-8)
    } cases[] = {
        {"nodest", "  LAYER_IMAGE source=\"a\" over\n", 1, "出力先のレイヤーの指定が必要"},
        {"rotaterect", "  LAYER_IMAGE source=\"a\" rotate=1 left=2\n", 1, "範囲（矩形）"},
        {"trimrange", "  LAYER_IMAGE source=\"a\" trim value_a=16\n", 1, "0 から 15 まで"},
        {"swapalone", "  LAYER_IMAGE source=\"a\" swap_properties\n", 1, "入れ替える相手"},
        {"crossfadesize", "  LAYER_IMAGE source=\"a\" dest=\"d\" second=\"a\" crossfade\n", 1, "同じ大きさ"},
        {"missing", "  LAYER_IMAGE source=\"nothing\" dest=\"d\" over\n  $r = 1\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Each case passes its own tag to MakeGameSource. The game gets an integer $r and the
        // stripes layer "a" before the case's line.
        const Game g = RunGame(c.tag,
                               "global int $r = 0\nSYSTEM_START:\n  LAYER path=\"a\" file=\"cg/stripes\" priority=1\n" +
                                   c.body + "  END\n",
                               "--frames 5");
        EXPECT_EQ(g.exitCode, c.exit) << g.err;
        // An empty text skips the check on the error output.
        if (*c.text) {
            EXPECT_NE(g.err.find(c.text), std::string::npos) << g.err;
        }
        if (c.exit == 0) {
            // $r is 1 only if the script reached the line after the LAYER_IMAGE with the missing
            // source, so that command let the game go on.
            EXPECT_NE(g.vars.find("\"values\": [1]"), std::string::npos) << g.vars;
        }
        fs::remove_all(g.dir);
    }
}

}  // namespace
}  // namespace nv::testing
