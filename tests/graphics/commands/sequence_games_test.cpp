// SEQUENCE_FRAME, SEQUENCE_CLOSE and SEQUENCE_GET as a game author sees
// them: sequence files built with nvseq from JPEGs that ImageMagick made from
// a photograph, games built with nvasm and run with `nvrun --headless
// --fixed-clock`, checked through screenshots against the JPEGs decoded here
// and through the variable dump; missing layers and files, garbage and cut
// sequence files give their reports, never a crash.
#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/process.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::Shell;

// The screen size given to every game as width/height, and the size of each expected Screen and
// screenshot comparison.
constexpr int kW = 128, kH = 64;

// One folder of pictures and sequence files shared by every game of this file.
struct Assets {
    // Scratch folder holding the JPEGs and sequence files; the destructor removes it when the
    // static Assets is destroyed at program exit.
    fs::path dir;
    // Bytes of f0.jpg, f1.jpg and f2.jpg, decoded later to build the expected screens.
    std::vector<uint8_t> frames[3];
    std::vector<uint8_t> alpha;
    ~Assets() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The static bool's lambda runs once, on the first call, so all tests share one asset folder;
// EXPECT failures inside it are charged to whichever test calls first.
const Assets& SharedAssets() {
    static Assets s;
    static const bool made = [] {
        s.dir = ScratchDir("seqgames");
        const std::string m = Magick() + " " + Photo(s.dir).string();
        // The frames are 48x32, a negated 48x32 and a mirrored 20x12. The smaller third frame is
        // what makes the layer shrink when the last frame is drawn.
        const char* options[3] = {"-resize 48x32!", "-resize 48x32! -negate", "-resize 20x12! -flop"};
        for (int i = 0; i < 3; ++i) {
            const auto f = s.dir / ("f" + std::to_string(i) + ".jpg");
            EXPECT_TRUE(Sh(m + " " + options[i] + " -quality 80 " + f.string()));
            s.frames[i] = ReadAll(f);
        }
        EXPECT_TRUE(Sh(m + " -resize 24x16! -colorspace Gray -type Grayscale " + (s.dir / "g.jpg").string()));
        // Rotating the 16x24 gradient by -90 gives 24x16, the same size as g.jpg. Its white and
        // black ends are probed at the opposite corners (0,0) and (23,15).
        EXPECT_TRUE(Sh(Magick() + " -size 16x24 gradient:white-black -rotate -90 -colorspace Gray -type Grayscale " +
                       (s.dir / "a.jpg").string()));
        s.alpha = ReadAll(s.dir / "a.jpg");
        const std::string seq = std::string(NV_BIN_DIR) + "/nvseq build ";
        const std::string d = s.dir.string() + "/";
        // The three header numbers are read back by SEQUENCE_GET as header_1, header_2 and
        // header_3 (15, -2, 640).
        EXPECT_EQ(Shell(seq + d + "anim.seq " + d + "f0.jpg " + d + "f1.jpg " + d + "f2.jpg --header 15 -2 640"), 0);
        // alpha.seq has a single frame, g.jpg, with a.jpg as its alpha picture.
        EXPECT_EQ(Shell(seq + d + "alpha.seq " + d + "g.jpg --alpha " + d + "a.jpg"), 0);
        return true;
    }();
    (void)made;
    return s;
}

using Game = nv::test::GameRun;

// Builds main.nvs with the shared sequences (and `extraFiles`) in cg/ and
// runs it headless; screenshots land in the run's folder.
Game RunGame(const std::string& tag, const std::string& source, const std::string& extra,
             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extraFiles = {}) {
    const Assets& a = SharedAssets();
    const fs::path dir = nv::test::MakeGameSource("seq", tag, source, "width = 128\nheight = 64\n");
    // The sequences go into src/cg so that scripts can name them "cg/anim.seq" and "cg/alpha.seq".
    fs::copy_file(a.dir / "anim.seq", dir / "src" / "cg" / "anim.seq");
    fs::copy_file(a.dir / "alpha.seq", dir / "src" / "cg" / "alpha.seq");
    for (const auto& [name, bytes] : extraFiles) nv::test::WriteBytes(dir / "src" / "cg" / name, bytes);
    return nv::test::BuildAndRunGame(dir, extra);
}

// Builds the exact text the variable dump prints for one int array, so it can be found as a
// substring. Spacing must match: Ints(1000, {1, 2}) gives {"number": 1000, "type": "int", "dims":
// [2], "values": [1, 2]}.
std::string Ints(int number, const std::vector<int64_t>& values) {
    std::string list;
    for (size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + std::to_string(values[i]);
    return "{\"number\": " + std::to_string(number) + ", \"type\": \"int\", \"dims\": [" +
           std::to_string(values.size()) + "], \"values\": [" + list + "]}";
}

// The expected screen: B, G, R per pixel, black where nothing is drawn.
struct Screen {
    // Starts all black (0) because undrawn pixels are expected to be black.
    std::vector<uint32_t> px = std::vector<uint32_t>(kW * kH, 0);
    void Draw(const DecodedImage& img, int x0, int y0) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // Each decoded pixel takes four bytes and is packed as p[2]<<16 | p[1]<<8 | p[0].
                // Parts past the right or bottom edge are dropped; for example, f2 at (60,20) ends
                // at (80,32) and fits.
                const uint8_t* p = img.pixels + (static_cast<size_t>(y) * img.width + x) * 4;
                if (x0 + x < kW && y0 + y < kH)
                    px[(y0 + y) * kW + x0 + x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
    }
};

::testing::AssertionResult ScreenshotIs(const fs::path& png, const Screen& want) {
    // Checks every pixel of the PNG against the packed value in want.px.
    return nv::test::ScreenshotRgbIs(png, kW, kH, [&](int x, int y) { return want.px[y * kW + x]; });
}

TEST(SequenceGames, FramesPlayClampCloseAndCarryAlpha) {
    const Assets& a = SharedAssets();
    // The four screenshots are taken after frames 1 to 4, that is, after each WAIT in order.
    const Game g = RunGame("play", R"(
global int $r[14]

SYSTEM_START:
  SEQUENCE_GET frame_count result->$r[0]
  LAYER path="a" file="cg/none" priority=1
  SEQUENCE_FRAME layer="a" file="CG/Anim.SEQ" frame=1
  SEQUENCE_GET frame_count result->$r[1]
  SEQUENCE_GET header_1 result->$r[2]
  SEQUENCE_GET header_2 result->$r[3]
  SEQUENCE_GET header_3 header_1 result->$r[4]
  SEQUENCE_GET result->$r[5]
  LAYER_GET path="a" width result->$r[6]
  WAIT frames=1
  SEQUENCE_FRAME layer="a" frame=-5
  LAYER path="a" x=60 y=20
  WAIT frames=1
  SEQUENCE_FRAME layer="a" frame=7
  LAYER_GET path="a" height result->$r[7]
  WAIT frames=1
  SEQUENCE_CLOSE
  SEQUENCE_GET frame_count result->$r[8]
  SEQUENCE_GET header_3 result->$r[9]
  SEQUENCE_FRAME layer="a" frame=0
  WAIT frames=1
  SEQUENCE_FRAME file="cg/alpha.seq"
  LAYER path="m" file="cg/none" priority=2 x=100 y=40
  SEQUENCE_FRAME layer="m" frame=0
  LAYER_GET path="m" window_alpha=0 point_x=100 point_y=40 result->$r[10]
  LAYER_GET path="m" window_alpha=0 point_x=123 point_y=55 result->$r[11]
  LAYER_GET path="m" point_color point_x=3 point_y=5 result->$r[12]
  $r[13] = 1
  END
)",
                           "--screenshot 1:one.png --screenshot 2:two.png --screenshot 3:three.png "
                           "--screenshot 4:four.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    DecodedImage f0, f1, f2, alpha, grey;
    ASSERT_EQ(DecodeJpeg(a.frames[0], "f0", f0), 0);
    ASSERT_EQ(DecodeJpeg(a.frames[1], "f1", f1), 0);
    ASSERT_EQ(DecodeJpeg(a.frames[2], "f2", f2), 0);
    ASSERT_EQ(DecodeJpeg(a.alpha, "a", alpha), 0);
    ASSERT_EQ(DecodeJpeg(ReadAll(a.dir / "g.jpg"), "g", grey), 0);
    // Points at pixel (3,5) of the grey frame, packed like Screen so it can be compared with
    // point_color.
    const uint8_t* gp = grey.Row(5) + 4 * 3;
    // Expected values: 0 frames before any file is open. "CG/Anim.SEQ" opens despite its case and
    // gives 3 frames. The headers read 15 and -2, and 15 again when two items are named. A GET
    // with no item gives 0. The width is 48, and the height is 12 after clamping to f2. After the
    // close the frame count is 0, yet header_3 still reads 640. The window alpha at (100,40) and
    // (123,55) equals a.jpg's top-left and bottom-right pixels.
    EXPECT_NE(g.vars.find(Ints(1000, {0, 3, 15, -2, 15, 0, 48, 12, 0, 640, alpha.Row(0)[0], alpha.Row(15)[4 * 23],
                                      (int64_t{gp[2]} << 16) | (int64_t{gp[1]} << 8) | gp[0], 1})),
              std::string::npos)
        << g.vars;
    // Makes sure the two alpha probes differ, so the window_alpha checks could not pass by
    // accident.
    EXPECT_GT(alpha.Row(0)[0], 200);  // the ramp really runs from white to black
    EXPECT_LT(alpha.Row(15)[4 * 23], 50);

    // Frame 1 is drawn with the layer still at (0,0).
    Screen one;
    one.Draw(f1, 0, 0);
    EXPECT_TRUE(ScreenshotIs(g.dir / "one.png", one));
    // -5 draws the first frame; the layer moved, so its old place is black.
    Screen two;
    two.Draw(f0, 60, 20);
    EXPECT_TRUE(ScreenshotIs(g.dir / "two.png", two));
    // Beyond the last frame: the last one, smaller, so the layer shrinks.
    Screen three;
    three.Draw(f2, 60, 20);
    EXPECT_TRUE(ScreenshotIs(g.dir / "three.png", three));
    // After the close a frame draws nothing: the layer keeps its picture.
    EXPECT_TRUE(ScreenshotIs(g.dir / "four.png", three));
    // Removes this run's folder; the shared assets stay for the other tests.
    fs::remove_all(g.dir);
}

TEST(SequenceGames, BadLayersFilesAndTargetsAreReported) {
    const Assets& a = SharedAssets();
    const auto anim = ReadAll(a.dir / "anim.seq");
    // A good file whose second picture is garbage: drawing it reports nothing.
    auto damaged = anim;
    // Reads bytes 36–37 as a little-endian offset to the second picture and overwrites 64 of its
    // bytes with 0x5A.
    const size_t second = damaged[36] | (damaged[37] << 8);
    for (size_t i = second; i < second + 64; ++i) damaged[i] = 0x5A;
    // cut.seq keeps the first three fifths of anim.seq, short.seq only 20 bytes, and garbage.seq
    // is 300 bytes with no valid content.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"cut.seq", std::vector<uint8_t>(anim.begin(), anim.begin() + static_cast<std::ptrdiff_t>(anim.size() * 3 / 5))},
        {"garbage.seq", std::vector<uint8_t>(300, 0xC3)},
        {"short.seq", std::vector<uint8_t>(anim.begin(), anim.begin() + 20)},
        {"damaged.seq", damaged},
    };
    struct Case {
        const char* tag;
        std::string body;
        int exit;
        // Each text must appear in stderr; an empty list checks only the exit code and the dump.
        std::vector<const char*> texts;  // parts of the shown report (UTF-8)
    } cases[] = {
        {"nolayer", "  SEQUENCE_FRAME layer=\"zz\" file=\"cg/anim.seq\"\n", 1, {"レイヤー[W0/zz]が見つかりません"}},
        {"nofolder", "  SEQUENCE_FRAME layer=\"no/zz\" frame=0\n", 1, {"フォルダ[no]が存在しません"}},
        {"space", "  SEQUENCE_FRAME layer=\"a b\" frame=0\n", 1, {"空白"}},
        {"nofile", "  SEQUENCE_FRAME file=\"cg/none.seq\"\n", 1, {"none.seq"}},
        {"cut", "  SEQUENCE_FRAME file=\"cg/cut.seq\"\n", 1, {"[cg\\cut.seq]ファイルを", "読み込めませんでした"}},
        {"garbage", "  SEQUENCE_FRAME file=\"cg/garbage.seq\"\n", 1, {"[cg\\garbage.seq]ファイルを"}},
        {"short", "  SEQUENCE_FRAME file=\"cg/short.seq\"\n", 1, {"[cg\\short.seq]ファイルを"}},
        {"textvar", "  SEQUENCE_FRAME file=\"cg/anim.seq\"\n  SEQUENCE_GET frame_count result->$t\n", 1,
         {"変数の型が"}},
        {"damaged",
         "  LAYER path=\"a\" file=\"cg/none\" priority=1\n"
         "  SEQUENCE_FRAME layer=\"a\" file=\"cg/damaged.seq\" frame=0\n"
         "  SEQUENCE_FRAME layer=\"a\" frame=1\n"
         "  SEQUENCE_FRAME layer=\"a\" frame=2\n"
         "  LAYER_GET path=\"a\" width result->$r\n",
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Each case runs in its own game with int $r = 1 and text $t, limited to 5 frames.
        const Game g = RunGame(c.tag, "global int $r = 1\nglobal text $t\nSYSTEM_START:\n" + c.body + "  END\n",
                               "--frames 5", files);
        EXPECT_EQ(g.exitCode, c.exit) << g.err;
        for (const char* t : c.texts) EXPECT_NE(g.err.find(t), std::string::npos) << g.err;
        // In the damaged case the width must end at 20, the width of f2. Frame 2 therefore still
        // loads after the garbled frame 1, and stderr mentions no file.
        if (c.exit == 0) {
            EXPECT_EQ(g.err.find("ファイル"), std::string::npos) << g.err;
            EXPECT_NE(g.vars.find("\"number\": 1000, \"type\": \"int\", \"dims\": [], \"values\": [20]"),
                      std::string::npos)
                << g.vars;
        }
        fs::remove_all(g.dir);
    }
}

// Each invalid nvseq build must exit non-zero and leave no output file.
TEST(SequenceGames, NvseqRefusesWhatItCannotWrite) {
    const Assets& a = SharedAssets();
    const std::string seq = std::string(NV_BIN_DIR) + "/nvseq build ";
    const std::string d = a.dir.string() + "/";
    const fs::path out = a.dir / "refused.seq";
    // The file starts like a GIF, so the JPEG reader must reject it.
    std::ofstream(a.dir / "not.jpg") << "GIF89a";
    const struct {
        const char* what;
        std::string args;
    } cases[] = {
        {"no frames", ""},
        {"not a JPEG", d + "not.jpg"},
        {"missing frame", d + "none.jpg"},
        {"alpha count", d + "f0.jpg " + d + "f1.jpg --alpha " + d + "a.jpg"},
        {"mode without alpha", d + "f0.jpg --mode 1"},
        {"mode out of range", d + "f0.jpg --alpha " + d + "a.jpg --mode 3"},
        {"header short", d + "f0.jpg --header 1 2"},
        {"header not a number", d + "f0.jpg --header 1 x 3"},
        {"unknown option", d + "f0.jpg --fast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // stderr is discarded. Because no case may create out, a file left by one case would also
        // fail the later checks.
        EXPECT_NE(Shell(seq + out.string() + " " + c.args + " 2>/dev/null"), 0);
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace nv::testing
