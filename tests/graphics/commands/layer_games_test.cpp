// LAYER, LAYER_DELETE and LAYER_GET as a game author sees them: games built
// with nvasm and run with `nvrun --headless --fixed-clock`, checked through
// the variable dump and through screenshots of the composed main window
// compared with pictures computed here.
#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;

using nv::test::Shell;

constexpr int kW = 128, kH = 16;

// A solid w x h 24-bit BMP (colour 0xRRGGBB).
std::vector<uint8_t> SolidBmp(int w, int h, uint32_t rgb) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    // Rows are rounded up to a multiple of 4 bytes: width 8 gives 24, already aligned, while width
    // 5 would give 15 rounded to 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    s.rows.assign(stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The rows are filled top-down, but since every row has the same colour, the BMP's
            // bottom-up order does not matter.
            uint8_t* p = &s.rows[y * stride + x * 3];
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
    return MakeBmp(s);
}

// An 8x4 32-bit BMP whose left half has blue 255 and right half blue 0.
std::vector<uint8_t> MaskBmp() {
    BmpLayout s;
    s.width = 8;
    s.height = 4;
    // 4-byte pixels make every row a multiple of 4, so no padding is added.
    s.bits = 32;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t b = x < 4 ? 255 : 0;
            // Bytes are blue, green, red, alpha, with alpha 255 everywhere. The test later reads
            // alpha 255 over w's left half and 0 over its right, so the mask's blue sets the
            // masked alpha.
            s.rows.insert(s.rows.end(), {b, 0, 0, 255});
        }
    return MakeBmp(s);
}

using Game = nv::test::GameRun;

// Builds main.nvs with the picture files and runs it; `extra` options go
// before the game folder (screenshots are written into the run's folder).
Game RunGame(const std::string& tag, const std::string& source, const std::string& extra) {
    // Only .bmp files are written, so names without an extension, such as cg/red, must resolve to
    // those BMPs.
    const fs::path dir = nv::test::MakeGameSource("layer", tag, source,
                                                  "width = 128\nheight = 16\nimage_order = png bmp gif\n");
    const fs::path cg = dir / "src" / "cg";
    nv::test::WriteBytes(cg / "red.bmp", SolidBmp(8, 4, 0xC80A14));
    nv::test::WriteBytes(cg / "blue.bmp", SolidBmp(8, 4, 0x1020F0));
    nv::test::WriteBytes(cg / "blue16.bmp", SolidBmp(16, 8, 0x1020F0));
    nv::test::WriteBytes(cg / "white.bmp", SolidBmp(8, 4, 0xFFFFFF));
    nv::test::WriteBytes(cg / "mask.bmp", MaskBmp());
    return nv::test::BuildAndRunGame(dir, extra);
}

// Builds one variable's entry as the dump writes it; Ints(1000, "1", "") gives {"number": 1000,
// "type": "int", "dims": [], "values": [1]}. Tests search for it as an exact substring, so the
// spacing must match the dump.
std::string Ints(int number, const std::string& values, const std::string& dims) {
    return "{\"number\": " + std::to_string(number) + ", \"type\": \"int\", \"dims\": [" + dims +
           "], \"values\": [" + values + "]}";
}

// The expected screen: RGB, black where no layer is.
struct Screen {
    // Indexed px[y * kW + x], and starts all black.
    std::vector<uint32_t> px = std::vector<uint32_t>(kW * kH, 0);
    // Clips to the screen, so a rectangle may lie partly outside it.
    void Fill(int x, int y, int w, int h, uint32_t rgb) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (i >= 0 && j >= 0 && i < kW && j < kH) px[j * kW + i] = rgb;
    }
};

::testing::AssertionResult ScreenshotIs(const fs::path& png, const Screen& want) {
    return nv::test::ScreenshotRgbIs(png, kW, kH, [&](int x, int y) { return want.px[y * kW + x]; });
}

constexpr uint32_t kRed = 0xC80A14, kBlue = 0x1020F0, kWhite = 0xFFFFFF;

TEST(LayerGames, PropertiesOperatorsAndQueries) {
    const Game g = RunGame("props", R"(
global int $r[32]
global text $t = "unchanged"
global real $f = 5.5

SYSTEM_START:
  LAYER path="a" file="cg/red" priority=10 x=4 y=2
  LAYER path="b" file="cg/blue.bmp" priority=5 x=8 y=4
  LAYER_GET path="a" width result->$r[0]
  LAYER_GET path="a" height result->$r[1]
  LAYER_GET path="a" x result->$r[2]
  LAYER_GET path="a" priority result->$r[3]
  LAYER_GET path="nothing" exists result->$r[4]
  LAYER_GET path="a" exists result->$r[5]
  LAYER path="a" opacity=200
  LAYER path="a" opacity+=100
  LAYER_GET path="a" opacity result->$r[6]
  LAYER path="a" opacity=20
  LAYER path="a" opacity-=50
  LAYER_GET path="a" opacity result->$r[7]
  LAYER path="a" opacity=20
  LAYER path="a" opacity/=0
  LAYER_GET path="a" opacity result->$r[8]
  LAYER path="a" opacity=256
  LAYER path="b" priority=3
  LAYER path="b" priority-=5
  LAYER_GET path="b" priority result->$r[9]
  LAYER_GET path="a" point_color point_x=0 point_y=0 result->$r[10]
  LAYER_GET path="a" window_color=0 point_x=4 point_y=2 result->$r[11]
  LAYER_GET path="a" window_color=0 point_x=3 point_y=2 result->$r[12]
  LAYER_GET path="a" window_argb=0 point_x=11 point_y=5 result->$r[13]
  LAYER_GET path="a" window_alpha=-2 point_x=11 point_y=5 result->$r[14]
  LAYER_GET path="a" window_color=0 point_x=12 point_y=5 result->$r[15]
  LAYER_GET path="a" opaque_edge point_x=2 result->$r[16]
  LAYER_GET path="a" opaque_edge point_x=9 result->$r[17]
  LAYER_GET path="a" window_alpha=7 point_x=11 point_y=5 result->$r[27]
  LAYER_GET path="a" opacity visible result->$r[18]
  LAYER path="a" user_value=77
  LAYER path="a" user_value*=3
  LAYER_GET path="a" user_value result->$r[19]
  LAYER_GET path="nothing" exists result->$t
  LAYER_GET path="nothing" exists result->$f
  LAYER path="a" rule_image="rx"
  LAYER_GET path="a" rule_image result->$t
  LAYER path="g/" priority=20 width=16 height=8 x=100 y=4
  LAYER path="g/c" file="cg/red" priority=1 x=2 y=3
  LAYER_GET path="g/c" window_color=0 point_x=102 point_y=7 result->$r[20]
  LAYER_GET path="g/c" window_color=0 point_x=101 point_y=7 result->$r[21]
  LAYER_GET path="g/" width result->$r[22]
  LAYER path="p" file="cg/blue16" priority=1 x=56 y=0
  LAYER path="q" file="cg/red" priority=2 x=60 y=2 width=10 height=6
  LAYER path="mk" file="cg/mask" priority=1 visible=0
  LAYER path="w" file="cg/white" priority=4 x=30 y=2 mask="mk"
  LAYER_GET path="w" window_alpha=0 point_x=30 point_y=2 result->$r[23]
  LAYER_GET path="w" window_alpha=0 point_x=37 point_y=2 result->$r[24]
  LAYER path="s" share="b" priority=30 x=80 y=10
  WAIT frames=1
  LAYER_DELETE path="b"
  LAYER_DELETE path="nothing"
  LAYER_DELETE path="g/"
  LAYER_GET path="b" exists result->$r[25]
  LAYER_GET path="s" point_color point_x=1 point_y=1 result->$r[26]
  LAYER path="s" file="cg/white"
  LAYER path="a" visible=0
  WAIT frames=1
  END
)", "--screenshot 1:one.png --screenshot 2:two.png --screenshot-final last.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // One entry per $r slot, 32 in all. Slot 6 is 256 because 200 + 100 stops at 256, and slot 7
    // is 0 because 20 - 50 stops at 0. Slot 8 stays 20 after /=0, and slot 9 is 1 after 3 - 5.
    // Slot 13 is a's bottom-right pixel at (11, 5) with alpha 0xFF, read as a signed int. Slot 19
    // is 77 * 3 = 231, and slots 28 to 31 are never written.
    const std::string want = Ints(
        1000,
        "8, 4, 4, 10, 0, 1, 256, 0, 20, 1, " + std::to_string(kRed) + ", " + std::to_string(kRed) +
            ", -1, " + std::to_string(static_cast<int32_t>(0xFF000000u | kRed)) + ", 255, -1, 3, 0, 1, 231, " +
            std::to_string(kRed) + ", -1, 16, 255, 0, 0, " + std::to_string(kBlue) + ", -1, 0, 0, 0, 0",
        "32");
    EXPECT_NE(g.vars.find(want), std::string::npos) << g.vars;
    // $t ends as rx because the later rule_image query overwrites the exists result stored into it
    // first.
    EXPECT_NE(g.vars.find("\"values\": [\"rx\"]"), std::string::npos) << g.vars;
    // The real $f takes the exists result 0 for the missing layer, so it reads 0.0 instead of 5.5.
    EXPECT_NE(g.vars.find("\"type\": \"real\", \"dims\": [], \"values\": [0.0]"), std::string::npos) << g.vars;

    // Frame 1: a, the group with its child, the padded picture over the
    // wide blue one, the masked white layer, and b at 80, 10: s shares b's
    // record, position included.
    Screen one;
    one.Fill(4, 2, 8, 4, kRed);
    // g/c sits at the group's (100, 4) plus its own (2, 3).
    one.Fill(102, 7, 8, 4, kRed);
    one.Fill(56, 0, 16, 8, kBlue);
    // q is 10 x 6 but its picture is 8 x 4. The rest of q is black and covers p, and the red
    // picture fills q's top-left.
    one.Fill(60, 2, 10, 6, 0);
    one.Fill(60, 2, 8, 4, kRed);
    // The masked white layer is drawn with its alpha: alpha 255 over black
    // gives 254 per channel (the alpha routine weighs by 255/256).
    one.Fill(30, 2, 4, 4, 0xFEFEFE);
    one.Fill(80, 10, 8, 4, kBlue);
    EXPECT_TRUE(ScreenshotIs(g.dir / "one.png", one));
    // Frame 2: b and the group are gone; the shared picture now shows white
    // where s is, and a is hidden.
    Screen two = one;
    // Clears the group's whole 16 x 8 area at (100, 4), which includes its child drawn at (102,
    // 7).
    two.Fill(100, 4, 16, 8, 0);
    two.Fill(4, 2, 8, 4, 0);
    // Loading cg/white into s replaced the picture of the record s shares, so that area turns
    // white.
    two.Fill(80, 10, 8, 4, kWhite);
    EXPECT_TRUE(ScreenshotIs(g.dir / "two.png", two));
    // Nothing changes after frame 2, so the final screenshot must equal it.
    EXPECT_TRUE(ScreenshotIs(g.dir / "last.png", two));
    fs::remove_all(g.dir);
}

TEST(LayerGames, ReportsAndTheMissingLayerSwitch) {
    struct Case {
        const char* tag;
        std::string body;
        int exit;
        const char* text;  // part of the report (UTF-8), empty: none
    } cases[] = {
        {"missing", "  LAYER path=\"zz\" x=1\n", 1, "レイヤー[W0/zz]が存在しません"},
        {"switched", "  REPORT_SWITCHES switch_1=0\n  LAYER path=\"zz\" x=1\n  $r = 1\n", 0, ""},
        {"nopriority", "  LAYER path=\"zz\" file=\"cg/red\"\n", 1, "表示順"},
        {"share", "  LAYER path=\"zz\" share=\"none\" priority=1\n", 1, "レイヤー[none]が見つかりません"},
        {"groupfile", "  LAYER path=\"g/\" file=\"cg/red\" priority=1\n", 1, "グループには"},
        {"sizenofile", "  LAYER path=\"a\" file=\"cg/red\" priority=1\n  LAYER path=\"a\" width=4 height=4\n", 1,
         "画像ファイルのないレイヤー"},
        {"onesize", "  LAYER path=\"a\" file=\"cg/red\" priority=1 width=4\n", 1, "幅と高さの両方"},
        {"space", "  LAYER path=\"a b\" file=\"cg/red\" priority=1\n", 1, "空白"},
        {"point", "  LAYER path=\"a\" file=\"cg/red\" priority=1\n  LAYER_GET path=\"a\" point_color point_x=1 result->$r\n", 1,
         "x 座標と y 座標"},
        {"mask", "  LAYER path=\"m\" file=\"cg/blue16\" priority=1\n  LAYER path=\"a\" file=\"cg/red\" priority=1 mask=\"m\"\n", 1,
         ""},
        {"missingfile", "  LAYER path=\"a\" file=\"cg/none\" priority=1\n  LAYER_GET path=\"a\" width result->$r\n", 0, ""},
        {"deletemissing", "  LAYER_DELETE path=\"nothing/\"\n  LAYER_DELETE path=\"x\"\n  $r = 1\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Each body runs between the declaration of $r and END; --frames 5 adds no screenshot.
        const Game g = RunGame(c.tag, "global int $r = 0\nSYSTEM_START:\n" + c.body + "  END\n", "--frames 5");
        EXPECT_EQ(g.exitCode, c.exit) << g.err;
        // An empty text checks only the exit code, as in the mask case.
        if (*c.text) {
            EXPECT_NE(g.err.find(c.text), std::string::npos) << g.err;
        }
        // Every case that ends with code 0 must leave $r at 1, whether set directly or by
        // LAYER_GET in the missingfile case.
        if (c.exit == 0) {
            EXPECT_NE(g.vars.find(Ints(1000, "1", "")), std::string::npos) << g.vars;
        }
        fs::remove_all(g.dir);
    }
}

}  // namespace
}  // namespace nv::testing
