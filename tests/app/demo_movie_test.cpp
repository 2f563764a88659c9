// The demo game's opening movie (scripts/demo-assets.sh writes it with
// nvclip: four seconds of blossom, sky, grass and dusk over a 523 Hz tone):
// ten seconds left alone on the title start it over the whole screen, it
// ends by itself and the title comes back, and a click skips it. Played
// headless under the fixed clock; the title's fade-in ends at frame 17, so
// the movie starts at frame 617.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "platform/menu_draw.h"
#include "support/process.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;

constexpr uint32_t kBlossom = 0xe0607a, kSky = 0x87b5e8, kGrass = 0x6dbb5a;
constexpr uint32_t kTitleFloor = 0x2a1e3c;  // the title's lowest 40 rows

struct DemoPlay {
    fs::path dir;
    int exitCode = -1;
    std::string err;
};

DemoPlay PlayDemo(const std::string& tag, const std::string& input, const std::string& extra) {
    DemoPlay r;
    r.dir = fs::temp_directory_path() / ("nvrt_demomovie_" + std::to_string(::getpid()) + "_" + tag);
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    const fs::path built = fs::path(NV_BIN_DIR) / ".." / "demo";
    if (!fs::exists(built / "movie" / "opening.ogv")) {
        ADD_FAILURE() << "the demo game is not built with its movie: " << built;
        return r;
    }
    fs::copy(built, r.dir / "game", fs::copy_options::recursive);
    fs::remove_all(r.dir / "game" / "save");
    std::ofstream(r.dir / "input.txt") << input;
    r.exitCode = Shell("cd " + r.dir.string() + " && " + std::string(NV_BIN_DIR) +
                       "/nvrun --headless --fixed-clock --input input.txt " + extra + " game 2>err.txt");
    r.err = ReadAll(r.dir / "err.txt");
    return r;
}

// The demo's window has a menu bar above its picture: the window's
// screenshots are that much taller, scripted clicks that much lower.
constexpr int kBar = kMenuBarHeight;

// How many of a 16 x 12 grid of the screenshot's pixels lie within 24 steps
// of `want` on every channel.
int GridNear(const fs::path& png, uint32_t want) {
    ResetReports();
    const std::string bytes = ReadAll(png);
    DecodedImage img;
    if (DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "shot", img) != 0 ||
        img.width != 640 || img.height != 480 + kBar)
        return -1;
    int near = 0;
    for (int gy = 0; gy < 12; ++gy)
        for (int gx = 0; gx < 16; ++gx) {
            const uint8_t* p = img.pixels + (static_cast<size_t>(gy * 40 + 20 + kBar) * 640 + gx * 40 + 20) * 4;
            const int d[3] = {std::abs(p[2] - static_cast<int>((want >> 16) & 0xFF)),
                              std::abs(p[1] - static_cast<int>((want >> 8) & 0xFF)),
                              std::abs(p[0] - static_cast<int>(want & 0xFF))};
            near += d[0] <= 24 && d[1] <= 24 && d[2] <= 24;
        }
    return near;
}

// The colour of the pixel at (x, y) of the game's picture.
uint32_t PixelAt(const fs::path& png, int x, int y) {
    ResetReports();
    const std::string bytes = ReadAll(png);
    DecodedImage img;
    if (DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "shot", img) != 0) return 0xFFFFFFFF;
    const uint8_t* p = img.pixels + (static_cast<size_t>(y + kBar) * img.width + x) * 4;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

TEST(DemoMovie, TheTitleLeftAloneShowsTheOpeningMovie) {
    const DemoPlay r = PlayDemo("alone", "",
                           "--frames 960 --audio-out out.wav --screenshot 600:title.png --screenshot 650:blossom.png "
                           "--screenshot 710:sky.png --screenshot 770:grass.png --screenshot 950:back.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PixelAt(r.dir / "title.png", 320, 470), kTitleFloor);
    EXPECT_LT(GridNear(r.dir / "title.png", kBlossom), 20);
    // The whole screen, a colour a second.
    EXPECT_EQ(GridNear(r.dir / "blossom.png", kBlossom), 192);
    EXPECT_EQ(GridNear(r.dir / "sky.png", kSky), 192);
    EXPECT_EQ(GridNear(r.dir / "grass.png", kGrass), 192);
    // Ended by itself (four seconds, about frame 858): the title is drawn again.
    EXPECT_EQ(PixelAt(r.dir / "back.png", 320, 470), kTitleFloor);
    EXPECT_LT(GridNear(r.dir / "back.png", kBlossom), 20);

    // The movie's tone, 523 Hz, 1.2 s into it (the title music faded out
    // over its first 300 ms), by the zero crossings of half a second.
    const std::string wav = ReadAll(r.dir / "out.wav");
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<int16_t> s((wav.size() - data - 8) / 2);
    std::memcpy(s.data(), wav.data() + data + 8, s.size() * 2);
    const size_t from = static_cast<size_t>((617.0 / 60 + 1.2) * 44100);
    ASSERT_LT(2 * (from + 22050), s.size());
    int crossings = 0, peak = 0;
    for (size_t i = from; i < from + 22050; ++i) {
        crossings += (s[2 * i] < 0) != (s[2 * i + 2] < 0);
        peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
    }
    EXPECT_NEAR(crossings, 523.25, 8);
    EXPECT_NEAR(peak, 0.15 * 32767, 0.15 * 0.15 * 32767);
    fs::remove_all(r.dir);
}

TEST(DemoMovie, AClickSkipsIt) {
    const DemoPlay r = PlayDemo("skip", "680 click 600 320\n",
                           "--frames 720 --screenshot 670:movie.png --screenshot 700:title.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(GridNear(r.dir / "movie.png", kBlossom), 192);
    EXPECT_EQ(PixelAt(r.dir / "title.png", 320, 470), kTitleFloor);
    EXPECT_LT(GridNear(r.dir / "title.png", kBlossom), 20);
    fs::remove_all(r.dir);
}

}  // namespace
}  // namespace nv::testing
