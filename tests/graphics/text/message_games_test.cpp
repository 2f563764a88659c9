// Message text and fonts as a game author sees them: games built with nvasm
// and run with `nvrun --headless --fixed-clock`, driven by scripted clicks and
// keys, checked through the variable dump (MESSAGE_GET, FONT_GET, a probe
// task that samples the display every frame) and through screenshots.
#include <gtest/gtest.h>

#include "support/process.h"

#include <unistd.h>

#include <filesystem>
#include <span>
#include <fstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;

using nv::test::ReadAll;
using nv::test::Shell;

struct Game {
    int exitCode = -1;
    std::string vars, err;
    fs::path dir;
};

// Builds main.nvs for a 256 x 64 screen (with cg/black, a black 256 x 48
// picture) and runs it; `input` is the scripted
// input file, `extra` goes before the game folder (screenshots land in the
// run's folder).
Game RunGame(const std::string& tag, const std::string& source, const std::string& input,
             const std::string& extra = "--frames 60") {
    Game g;
    g.dir = fs::temp_directory_path() / ("nvrt_message_" + std::to_string(::getpid()) + "_" + tag);
    fs::remove_all(g.dir);
    fs::create_directories(g.dir / "src" / "cg");
    std::ofstream(g.dir / "src" / "main.nvs") << source;
    // An opaque black 256 x 48 picture for the message layer.
    BmpLayout black;
    black.width = 256;
    black.height = 48;
    black.rows.assign(256 * 3 * 48, 0);
    const std::vector<uint8_t> bmp = MakeBmp(black);
    std::ofstream(g.dir / "src" / "cg" / "black.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    std::ofstream(g.dir / "src" / "project.cfg") << "width = 256\nheight = 64\n";
    std::ofstream(g.dir / "input.txt") << input;
    const std::string bin = NV_BIN_DIR;
    if (Shell(bin + "/nvasm build " + (g.dir / "src").string() + " " + (g.dir / "out").string() + " 2>" +
              (g.dir / "asm.txt").string()) != 0) {
        ADD_FAILURE() << "nvasm failed:\n" << ReadAll(g.dir / "asm.txt");
        return g;
    }
    g.exitCode = Shell("cd " + g.dir.string() + " && " + bin +
                       "/nvrun --headless --fixed-clock --input input.txt --dump-vars vars.json " + extra +
                       " out 2>err.txt");
    g.vars = ReadAll(g.dir / "vars.json");
    g.err = ReadAll(g.dir / "err.txt");
    return g;
}

void Cleanup(const Game& g) { fs::remove_all(g.dir); }

// The values of a global integer array as the dump writes them ("1, 2, 3").
std::string Values(const std::string& vars, int number) {
    const std::string key = "{\"number\": " + std::to_string(number) + ", ";
    const size_t at = vars.find(key);
    if (at == std::string::npos) return "(no variable " + std::to_string(number) + ")";
    const size_t open = vars.find("\"values\": [", at);
    const size_t close = vars.find(']', open + 11);
    return vars.substr(open + 11, close - open - 11);
}

// The same as numbers.
std::vector<long> Ints(const std::string& vars, int number) {
    const std::string r = Values(vars, number);
    std::vector<long> v;
    for (size_t at = 0; at < r.size();) {
        v.push_back(std::stol(r.substr(at)));
        const size_t comma = r.find(", ", at);
        at = comma == std::string::npos ? r.size() : comma + 2;
    }
    return v;
}

// Lit (non-black) pixels of a screenshot in a rectangle; -1 without a picture.
int LitPixels(const fs::path& png, int x, int y, int w, int h) {
    DecodedImage img;
    ResetReports();
    const std::string bytes = ReadAll(png);
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (DecodePng(view, "shot", img) != 0) return -1;
    int n = 0;
    for (int j = y; j < y + h && j < img.height; ++j)
        for (int i = x; i < x + w && i < img.width; ++i) {
            const uint8_t* p = img.pixels + (static_cast<size_t>(j) * img.width + i) * 4;
            if (p[0] | p[1] | p[2]) ++n;
        }
    return n;
}

// The first user variables get numbers from 1000 in declaration order.
constexpr int kCx = 1000, kWt = 1001, kDone = 1002, kY1 = 1003;

const char* kProbe = R"(
probe:
  if @frame_count < 40 {
    MESSAGE_GET cursor_x result->$cx[@frame_count]
    MESSAGE_GET waiting result->$wt[@frame_count]
  }
  WAIT frames=1
  jump probe
)";

TEST(MessageGames, BlocksWaitForClicksAndContinueOnTheNextLine) {
    const std::string src = std::string(R"(
global int $cx[40]
global int $wt[40]
global int $done = 0
global int $y1 = -1

SYSTEM_START:
  LAYER path="msg" file="cg/black" priority=10
  FONT size=16 line_height=16
  MESSAGE_SETUP layer="msg" auto_page=0
  TASK path="probe" label="probe"
  | あいう
  MESSAGE_END
  MESSAGE_GET cursor_y result->$y1
  $done = @frame_count
  | えお
  MESSAGE_END
  END
)") + kProbe;
    const Game g = RunGame("clicks", src, "10 click 5 5\n20 click 5 5\n",
                           "--frames 60 --screenshot 5:a.png --screenshot 15:b.png");
    EXPECT_EQ(g.exitCode, 0) << g.err;
    // Frame 2 shows the first block and stops at its wait; the click of
    // frame 10 leaves it, frame 11 runs the newline and ends the block, the
    // second block is shown from frame 12 on the next line.
    EXPECT_EQ(Values(g.vars, kDone), "11");
    EXPECT_EQ(Values(g.vars, kY1), "16");
    // The probe runs after the blocked task in each frame: what frame f
    // left behind.
    const std::vector<long> cx = Ints(g.vars, kCx), wt = Ints(g.vars, kWt);
    ASSERT_EQ(cx.size(), 40u);
    ASSERT_EQ(wt.size(), 40u);
    EXPECT_EQ(std::vector<long>(cx.begin(), cx.begin() + 22),
              (std::vector<long>{0, 0, 48, 48, 48, 48, 48, 48, 48, 48, 48, 0, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0}));
    EXPECT_EQ(std::vector<long>(wt.begin(), wt.begin() + 22),
              (std::vector<long>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    // The message layer is opaque black: the glyphs are what is lit.
    EXPECT_GT(LitPixels(g.dir / "a.png", 0, 0, 48, 16), 40);
    EXPECT_EQ(LitPixels(g.dir / "a.png", 48, 0, 208, 64), 0);
    EXPECT_EQ(LitPixels(g.dir / "a.png", 0, 16, 256, 48), 0);
    EXPECT_GT(LitPixels(g.dir / "b.png", 0, 16, 32, 16), 30);
    EXPECT_EQ(LitPixels(g.dir / "b.png", 32, 16, 224, 48), 0);
    Cleanup(g);
}

TEST(MessageGames, FontSetsSlotsAndFontGetReadsThemBack) {
    const Game g = RunGame("font", R"(
global int $r[16]
global text $current = ""
global text $first = ""

SYSTEM_START:
  FONT size=24 line_height=30 color_1=0x102030 color_2=-1 bold=1 blend=1 antialias=0
  FONT_GET size result->$r[0]
  FONT_GET line_height result->$r[1]
  FONT_GET color_1 result->$r[2]
  FONT_GET color_2 result->$r[3]
  FONT_GET bold result->$r[4]
  FONT_GET blend result->$r[5]
  FONT_GET antialias result->$r[6]
  FONT size+=250 color_1+=0xFFFFFF
  FONT_GET size result->$r[7]
  FONT_GET color_1 result->$r[8]
  FONT slot=3 size-=100 bold=0
  FONT_GET size result->$r[9]
  FONT_GET bold result->$r[10]
  FONT_GET font_count result->$r[11]
  FONT_GET non_japanese font_number=1 result->$r[12]
  FONT_GET family_name result->$current
  FONT_GET family_name font_number=1 result->$first
  FONT size=20 antialias=1 blend=0 bold=0
  FONT_GET advance text="あ" result->$r[13]
  FONT_GET advance text="A" result->$r[14]
  FONT_GET glyph_height text="あ" result->$r[15]
  FONT font_name="NoSuchFamily"
  END
)",
                           "");
    EXPECT_EQ(g.exitCode, 0) << g.err;
    const std::vector<long> v = Ints(g.vars, 1000);
    ASSERT_EQ(v.size(), 16u);
    // += clamps at the top; a change to slot 3 leaves slot 0 as it was.
    const std::vector<long> style(v.begin(), v.begin() + 11);
    EXPECT_EQ(style, (std::vector<long>{24, 30, 0x102030, -1, 1, 1, 0, 256, 0xFFFFFF, 256, 1}));
    // The font list (Japanese families first), fixed-pitch cells of the
    // default family: the advance is the size, half for a single byte.
    EXPECT_GE(v[11], 2);
    EXPECT_EQ(v[12], 0);
    EXPECT_EQ(v[13], 20);
    EXPECT_EQ(v[14], 10);
    EXPECT_EQ(v[15], 30);
    EXPECT_NE(Values(g.vars, 1001), "\"\"");
    EXPECT_NE(Values(g.vars, 1002), "\"\"");
    Cleanup(g);
}

TEST(MessageGames, FontAndMessageErrorsStopTheGame) {
    struct Case {
        const char* name;
        const char* body;
        const char* report;
    };
    const Case cases[] = {
        {"slot beyond the eight", "  FONT slot=8 size=10\n", "nvrt: error 101000"},
        {"font number 0", "  FONT font_number=0\n", "nvrt: error 101010"},
        {"font number past the list", "  FONT font_number=100000\n", "nvrt: error 101240"},
        {"FONT_GET font number 0", "  FONT_GET family_name font_number=0 result->$t\n", "nvrt: error 101010"},
        {"missing message layer", "  MESSAGE_SETUP layer=\"nowhere\"\n", "nvrt: error 101250"},
        {"message layer in a missing folder", "  MESSAGE_SETUP layer=\"no/where\"\n", "nvrt: error 100230"},
        {"an appended piece over 1024 bytes",
         "  $t = \"0123456789\"\n  loop 7 {\n    $t += $t\n  }\n  MESSAGE_APPEND text=$t\n",
         "nvrt: error 102030"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Game g = RunGame("err", std::string("global text $t = \"\"\nSYSTEM_START:\n") + c.body +
                                          "  $t = \"after\"\n  END\n",
                               "");
        EXPECT_NE(g.exitCode, 0);
        EXPECT_NE(g.err.find(c.report), std::string::npos) << g.err;
        // The failing command stopped the game before the next line.
        EXPECT_EQ(g.vars.find("after"), std::string::npos);
        Cleanup(g);
    }
}

// The block limits: 8190 bytes through literal lines, one byte more refused.
TEST(MessageGames, LiteralTextMayFillTheBlockToItsLimit) {
    const char* kSource = R"(
global int $len = 0
global text $t = ""
SYSTEM_START:
  MESSAGE_SETUP mode=0
  $t = "0123456789abcdefghijklmnopqrstuvwxyz"
  loop 4 {
    $t += $t
  }
  loop 14 {
    MESSAGE_APPEND text=$t
  }
  MESSAGE_APPEND text="%EXTRA%"
  | あい!
  $len = 1
  MESSAGE_END
  END
)";
    // 14 pieces of 576 bytes = 8064; the extra piece brings 121 or 122.
    for (int extra : {121, 122}) {
        SCOPED_TRACE(extra);
        std::string src = kSource;
        src.replace(src.find("%EXTRA%"), 7, std::string(static_cast<size_t>(extra), 'x'));
        const Game g = RunGame("limit", src, "");
        if (extra == 121) {  // 8185 + 5 = 8190: accepted
            EXPECT_EQ(g.exitCode, 0) << g.err;
            EXPECT_EQ(Values(g.vars, 1000), "1");
        } else {  // 8186 + 5: refused
            EXPECT_NE(g.err.find("nvrt: error 102000"), std::string::npos) << g.err;
            EXPECT_EQ(Values(g.vars, 1000), "0");
        }
        Cleanup(g);
    }
}

TEST(MessageGames, EnterAdvancesAndHeldCtrlSkipsThroughSlowText) {
    const char* kSource = R"(
global int $first = 0
global int $second = 0

SYSTEM_START:
  LAYER path="msg" file="cg/black" priority=10
  FONT size=16 line_height=16
  MESSAGE_SETUP layer="msg" char_delay=1000
  | あいうえお
  MESSAGE_END
  $first = @frame_count
  | かきくけこ
  MESSAGE_SETUP wait=1
  | さしすせそ
  MESSAGE_END
  $second = @frame_count
  END
)";
    // Enter on frame 5 shows the rest of the first block at once, Enter on
    // frame 8 leaves its wait; Ctrl held from frame 20 passes both waits of
    // the second block and its five-second text within a few frames.
    const Game g = RunGame("keys", kSource, "5 RETURN down\n6 RETURN up\n8 RETURN down\n9 RETURN up\n20 17 down\n",
                           "--frames 60 --screenshot 6:a.png");
    EXPECT_EQ(g.exitCode, 0) << g.err;
    EXPECT_EQ(Ints(g.vars, 1000), std::vector<long>{9});
    const std::vector<long> second = Ints(g.vars, 1001);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GE(second[0], 21);
    EXPECT_LE(second[0], 25);
    EXPECT_GT(LitPixels(g.dir / "a.png", 64, 0, 16, 16), 20);  // お shown by the Enter of frame 5
    Cleanup(g);
}

}  // namespace
}  // namespace nv::testing
