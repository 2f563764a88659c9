// The screen-regression runner: the picture comparison with its tolerance
// and difference picture, and `nvrun --expect` end to end on a small game
// (identical screens, a changed pixel over and within the tolerance, a
// missing expected picture, a screenshot never reached, --update-expected).
#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/process.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/expect_screens.h"
#include "app/nvrun.h"
#include "graphics/image/image_test_util.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;

// Each pixel is stored as four bytes in the order blue, green, red, then alpha 255, so 0x406080
// becomes 0x80, 0x60, 0x40, 0xFF.
ScreenPicture Flat(int w, int h, uint32_t rgb) {
    ScreenPicture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i)
        p.pixels.insert(p.pixels.end(), {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                         static_cast<uint8_t>(rgb >> 16), 255});
    return p;
}

// Reverses Flat's byte order: byte 2 (red) goes to the top of the value and byte 0 (blue) to the
// bottom. Pixels are read row by row, at index (y * width + x) * 4.
uint32_t Rgb(const ScreenPicture& p, int x, int y) {
    const uint8_t* px = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
    return (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0];
}

// Each case changes one channel of the pixel at (3, 2) by delta, clamped to 0..255. The comparison
// must match exactly when that change is within the tolerance. The difference picture must mark
// that pixel red when it is over the tolerance and grey when it is within.
TEST(ExpectScreens, ToleranceIsPerChannelAndTheDiffMarksThePixels) {
    struct Case {
        int channel;  // 0 blue, 1 green, 2 red
        int delta, tolerance;
        bool matches;
    } cases[] = {
        {0, 0, 0, true}, {2, 1, 0, false}, {2, 1, 1, true}, {1, 10, 9, false},
        {1, 10, 10, true}, {0, -7, 7, true}, {0, -8, 7, false}, {1, -255, 95, false},
    };
    for (const Case& c : cases) {
        const ScreenPicture want = Flat(5, 4, 0x406080);
        ScreenPicture got = want;
        // In a picture 5 wide, (2 * 5 + 3) * 4 is the first byte of the pixel at x 3, y 2, which
        // is byte 52.
        uint8_t& v = got.pixels[(2 * 5 + 3) * 4 + c.channel];
        v = static_cast<uint8_t>(std::clamp(int{v} + c.delta, 0, 255));
        // The clamped change is what maxDelta must report. For example, green 0x60 (96) moved by
        // -255 stops at 0, so real is 96. That is over the tolerance of 95, so that case must not
        // match.
        const int real = std::abs(int{v} - int{want.pixels[(2 * 5 + 3) * 4 + c.channel]});
        ScreenPicture diff;
        const ScreenDiff d = CompareScreens(got, want, c.tolerance, &diff);
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " delta " + std::to_string(c.delta) + " tolerance " +
                     std::to_string(c.tolerance));
        EXPECT_EQ(c.matches, d.Matches());
        // Only one pixel is changed, so the count over the tolerance can only be 0 or 1.
        EXPECT_EQ(c.matches ? 0 : 1, d.pixelsOver);
        EXPECT_EQ(real, d.maxDelta);
        ASSERT_EQ(5, diff.width);
        ASSERT_EQ(4, diff.height);
        const uint32_t marked = Rgb(diff, 3, 2);
        // A grey pixel has three equal channels. Multiplying the low byte by 0x010101 rebuilds
        // that grey, so the check passes only if red and green equal blue.
        if (c.matches) EXPECT_EQ((marked & 0xFF) * 0x010101u, marked) << std::hex << marked << ": grey";
        else EXPECT_EQ(0xFF0000u, marked);
        EXPECT_EQ(0x1E1E1Eu, Rgb(diff, 0, 0)) << "a third of 0x406080's brightness, in grey";
    }
}

// A 4 x 3 screenshot is compared with a 3 x 5 expected picture. The difference picture spans the
// larger of each dimension, 4 x 5, and marks in magenta any area that only one picture covers. The
// sizes differ, so even tolerance 255 does not match. pixelsOver counts only the shared 3 x 3
// area.
TEST(ExpectScreens, PicturesOfAnotherSizeNeverMatch) {
    ScreenPicture diff;
    const ScreenDiff d = CompareScreens(Flat(4, 3, 0x102030), Flat(3, 5, 0x102030), 255, &diff);
    EXPECT_FALSE(d.sameSize);
    EXPECT_FALSE(d.Matches());
    EXPECT_EQ(0, d.pixelsOver) << "the common part is the same";
    ASSERT_EQ(4, diff.width);
    ASSERT_EQ(5, diff.height);
    EXPECT_EQ(0xFF00FFu, Rgb(diff, 3, 0)) << "only the screenshot covers it";
    EXPECT_EQ(0xFF00FFu, Rgb(diff, 0, 4)) << "only the expected picture covers it";
    EXPECT_NE(0xFF00FFu, Rgb(diff, 2, 2));
}

TEST(ExpectScreens, DecodingRefusesDamagedFiles) {
    // The process id in the file name keeps concurrent test processes from writing the same file.
    const std::string path = (fs::temp_directory_path() / ("nvrt_expect_png_" + std::to_string(::getpid()))).string();
    const ScreenPicture p = Flat(7, 3, 0xA0B0C0);
    ASSERT_EQ(0, WriteScreenPng(path, p));
    ScreenPicture back;
    std::string error;
    ASSERT_TRUE(ReadScreenPng(path, back, &error)) << error;
    EXPECT_EQ(p.width, back.width);
    EXPECT_EQ(p.pixels, back.pixels);
    const std::string bytes = ReadAll(path);
    // A picture that round-trips must still be refused when cut to nothing, to 8 bytes, to 40
    // bytes, or to all but its last 20 bytes. Each refusal must come with an error message.
    for (const size_t keep : {size_t{0}, size_t{8}, size_t{40}, bytes.size() - 20}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        error.clear();
        EXPECT_FALSE(DecodeScreenPng(cut, back, &error)) << keep;
        EXPECT_FALSE(error.empty());
    }
    fs::remove(path);
}

// A 128 x 16 game: a red block, moved right by one pixel at frame 5.
const char* kGame = R"(
SYSTEM_START:
  LAYER path="a" file="cg/red" priority=1 x=4 y=2
  WAIT frames=4
  LAYER path="a" x=5
  loop {
    WAIT frames=1
  }
)";

// 24 bytes per row is 8 pixels of 3 bytes each. That is already a multiple of 4, so the rows need
// no padding. Byte 2 of each pixel is set to 0xC8 and the rest are left at 0, giving red.
std::vector<uint8_t> RedBmp() {
    BmpLayout s;
    s.width = 8;
    s.height = 4;
    const size_t stride = 24;
    s.rows.assign(stride * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) s.rows[y * stride + x * 3 + 2] = 0xC8;
    return MakeBmp(s);
}

// The first run stores its own screenshots as the expected pictures. Later runs against them must
// match until a stored picture is altered, renamed or missing.
TEST(ExpectScreens, NvrunComparesEveryScreenshotWithDir) {
    const fs::path dir = nv::test::MakeGameSource("expect", "run", kGame, "width = 128\nheight = 16\n");
    nv::test::WriteBytes(dir / "src" / "cg" / "red.bmp", RedBmp());
    // The expected pictures: this run's own, stored by --update-expected.
    nv::test::GameRun g = nv::test::BuildAndRunGame(
        dir, "--frames 8 --screenshot 2:early.png --screenshot-final late.png --expect want --update-expected");
    ASSERT_EQ(0, g.exitCode) << g.err;
    ASSERT_TRUE(fs::exists(dir / "want" / "early.png")) << g.err;
    ASSERT_TRUE(fs::exists(dir / "want" / "late.png"));
    EXPECT_NE(std::string::npos, g.err.find("updated want/late.png")) << g.err;

    const std::string nvrun = std::string(NV_BIN_DIR) + "/nvrun --headless --fixed-clock --frames 8 ";
    // Returns nvrun's exit code and puts what it wrote to stderr, taken from err.txt in dir, into
    // *err.
    auto run = [&](const std::string& options, std::string* err) {
        const int rc = Shell("cd " + dir.string() + " && " + nvrun + options + " out 2>err.txt");
        *err = ReadAll(dir / "err.txt");
        return rc;
    };
    std::string err;
    EXPECT_EQ(0, run("--screenshot 2:early.png --screenshot-final late.png --expect want", &err)) << err;
    EXPECT_NE(std::string::npos, err.find("2 screenshots match want")) << err;

    // The early picture made one pixel brighter by 3 in red: a mismatch at
    // tolerances 0..2, none at 3.
    ScreenPicture early;
    std::string error;
    ASSERT_TRUE(ReadScreenPng((dir / "want" / "early.png").string(), early, &error)) << error;
    // Within the 128-wide picture this is the red byte of pixel (6, 3). That pixel lies inside the
    // block, which at frame 2 covers x 4..11 and y 2..5. So 0xC8 becomes 0xCB, with no overflow.
    early.pixels[(3 * 128 + 6) * 4 + 2] += 3;
    ASSERT_EQ(0, WriteScreenPng((dir / "want" / "early.png").string(), early));
    // The change is 3, so tolerances 0 and 2 must fail with exit 1 and write early.diff.png.
    // Tolerance 3 must pass and remove the difference picture left by the earlier run.
    for (const int tolerance : {0, 2, 3}) {
        const int rc = run("--screenshot 2:early.png --screenshot-final late.png --expect want --expect-tolerance " +
                               std::to_string(tolerance),
                           &err);
        SCOPED_TRACE("tolerance " + std::to_string(tolerance) + ": " + err);
        if (tolerance < 3) {
            EXPECT_EQ(1, rc);
            EXPECT_NE(std::string::npos, err.find("early.png differs from want/early.png in 1 pixels"));
            EXPECT_NE(std::string::npos, err.find("1 of 2 screenshots do not match want"));
            EXPECT_EQ(std::string::npos, err.find("late.png differs"));
            ScreenPicture diff;
            ASSERT_TRUE(ReadScreenPng((dir / "early.diff.png").string(), diff, &error)) << error;
            EXPECT_EQ(0xFF0000u, Rgb(diff, 6, 3));
            EXPECT_NE(0xFF0000u, Rgb(diff, 5, 3));
            EXPECT_FALSE(fs::exists(dir / "late.diff.png"));
        } else {
            EXPECT_EQ(0, rc);
            EXPECT_FALSE(fs::exists(dir / "early.diff.png")) << "the earlier run's difference is gone";
        }
    }

    // The block moved between the two frames: the late screenshot compared
    // with the early picture (renamed) differs in two columns of 4 pixels.
    fs::copy_file(dir / "want" / "early.png", dir / "want" / "moved.png");
    // The final frame has the block at x 5..12 instead of 4..11, so columns 4 and 12 differ over 4
    // rows, which is 8 pixels. The +3 at (6, 3) is inside the block in both frames and stays
    // within tolerance 3.
    EXPECT_EQ(1, run("--screenshot-final moved.png --expect want --expect-tolerance 3", &err));
    EXPECT_NE(std::string::npos, err.find("moved.png differs from want/moved.png in 8 pixels")) << err;

    // A missing expected picture and a frame the run never reaches.
    EXPECT_EQ(1, run("--screenshot 3:other.png --screenshot 99:never.png --expect want", &err));
    // other.png has no file in want, and frame 99 lies past --frames 8. Each counts as one of the
    // two mismatches.
    EXPECT_NE(std::string::npos, err.find("other.png has no expected picture want/other.png")) << err;
    EXPECT_NE(std::string::npos, err.find("never.png was not taken")) << err;
    EXPECT_NE(std::string::npos, err.find("2 of 2 screenshots do not match")) << err;

    // --update-expected cannot store a screenshot that was not taken.
    EXPECT_EQ(1, run("--screenshot 99:never.png --expect want --update-expected", &err));
    // Exit 1, and no expected picture is written for the screenshot that was not taken.
    EXPECT_NE(std::string::npos, err.find("never.png was not taken")) << err;
    EXPECT_FALSE(fs::exists(dir / "want" / "never.png"));
    fs::remove_all(dir);
}

// ParseRunOptions returns 0 when it accepts the arguments and -1 with an error when it refuses
// them. The tolerance defaults to 0 and must lie in 0..255. --expect needs at least one
// screenshot, and --update-expected needs --expect.
TEST(ExpectScreens, OptionsNeedTheirCompanions) {
    struct Case {
        std::vector<const char*> args;
        int rc;
        int tolerance;
    } cases[] = {
        {{"--expect", "d", "--screenshot", "a.png", "g"}, 0, 0},
        {{"--expect", "d", "--expect-tolerance", "255", "--screenshot", "1:a.png", "g"}, 0, 255},
        {{"--expect", "d", "--expect-tolerance", "256", "--screenshot", "a.png", "g"}, -1, 0},
        {{"--expect", "d", "--expect-tolerance", "-1", "--screenshot", "a.png", "g"}, -1, 0},
        {{"--expect", "d", "g"}, -1, 0},                                // nothing to compare
        {{"--update-expected", "--screenshot", "a.png", "g"}, -1, 0},  // no DIR
    };
    for (const Case& c : cases) {
        // The program name goes first, as on a real command line, ahead of the case's arguments.
        std::vector<const char*> argv = {"nvrun"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        std::string error;
        EXPECT_EQ(c.rc, ParseRunOptions(static_cast<int>(argv.size()), argv.data(), &o, &error)) << error;
        if (c.rc == 0) EXPECT_EQ(c.tolerance, o.expect.tolerance);
        else EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace nv::testing
