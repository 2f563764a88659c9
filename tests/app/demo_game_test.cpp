// The demo game (examples/demo, built into BIN/../demo by the build) played
// headless with scripted clicks under the fixed clock: pictures checked by
// pixel samples of known layers, the captured sound by its loudness over
// time, a save followed by a load by the variables and the screen, the
// scenes read from its scene table, and the screenshots F12 writes.
//
// The frame numbers follow from the game's script (fades of 16 frames, the
// scene change of 32 frames plus 300 ms, a rule transition of 32 frames);
// the colours are the flat areas scripts/demo-assets.sh draws.
#include <gtest/gtest.h>

#include "support/process.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "platform/menu_draw.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;

// The demo's window has a menu bar above its picture: screenshots of the
// window are that much taller, and scripted clicks (client pixels) that
// much lower than the picture's own coordinates.
constexpr int kBar = kMenuBarHeight;

// Where the picture buttons and the page area are on the 640 x 480 screen.
constexpr int kStartX = 320, kStartY = 298;    // "Start" on the title
constexpr int kLoadX = 320, kLoadY = 368;      // "Load" on the title
constexpr int kPageX = 600, kPageY = 300;      // a click on the page, on no button
constexpr int kMenuX = 592, kMenuY = 23;       // MENU, top right
constexpr int kSaveX = 320, kSaveY = 152;      // the save menu's buttons
constexpr int kRestoreX = 320, kRestoreY = 212;
constexpr int kBackX = 320, kBackY = 272;
constexpr int kChoiceAX = 320, kChoiceAY = 158;  // "See the sunset"

// Flat colours of the generated pictures.
constexpr uint32_t kTitleFloor = 0x2a1e3c, kStartFill = 0xfff0f5, kLoadFill = 0xf0f6ff;
constexpr uint32_t kParkGrass = 0x6dbb5a, kSunsetGround = 0x4a3a50, kDress = 0xe0607a;
// Her dress at (80, 210) of her picture, which stands at (210, 100).
constexpr int kDressX = 290, kDressY = 310;

struct DemoRun {
    fs::path dir;
    int exitCode = -1;
    std::string err, vars;
};

// Copies the built game into a folder of its own (the run writes its save
// file there) and plays it with `input` as the scripted clicks. With `again`
// the copy of the previous run with this tag is played, save file and all.
// `scenes`, when given, replaces the copy's scene table (scenes.csv).
DemoRun PlayDemo(const std::string& tag, const std::string& input, const std::string& extra, bool again = false,
                 const std::string& scenes = "") {
    DemoRun r;
    r.dir = fs::temp_directory_path() / ("nvrt_demo_" + std::to_string(::getpid()) + "_" + tag);
    if (!again) {
        fs::remove_all(r.dir);
        fs::create_directories(r.dir);
        const fs::path built = fs::path(NV_BIN_DIR) / ".." / "demo";
        if (!fs::exists(built / "nvbin" / "nvt.nbn")) {
            ADD_FAILURE() << "the demo game is not built: " << built;
            return r;
        }
        fs::copy(built, r.dir / "game", fs::copy_options::recursive);
        fs::remove_all(r.dir / "game" / "save");
        if (!scenes.empty()) std::ofstream(r.dir / "game" / "scenes.csv", std::ios::binary) << scenes;
    }
    std::ofstream(r.dir / "input.txt") << input;
    const std::string d = r.dir.string();
    r.exitCode = Shell("cd " + d + " && " + std::string(NV_BIN_DIR) + "/nvrun --headless --fixed-clock --input input.txt" +
                       " --dump-vars vars.json " + extra + " game 2>err.txt");
    r.err = ReadAll(r.dir / "err.txt");
    r.vars = ReadAll(r.dir / "vars.json");
    return r;
}

struct Shot {
    DecodedImage img;
    bool ok = false;
    // (x, y) of the game's picture, below the bar.
    uint32_t At(int x, int y) const {
        const uint8_t* p = img.pixels + (static_cast<size_t>(y + kBar) * img.width + x) * 4;
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
};

void LoadShot(const fs::path& png, Shot& s) {
    ResetReports();
    const std::string bytes = ReadAll(png);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    s.ok = DecodePng(data, "shot", s.img) == 0 && s.img.width == 640 && s.img.height == 480 + kBar;
}

// Pictures with an alpha channel are drawn with 8-bit weights: an opaque
// pixel may come out one step darker per channel.
bool Near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (a > b || b - a > 2) return false;
    }
    return true;
}

// The message window's text area, above the blinking click mark.
constexpr int kTextLeft = 36, kTextTop = 354, kTextRight = 604, kTextBottom = 440;

// Pixels of the text area bright in every channel: typed text (the window
// behind it is dark glass).
int TextPixels(const Shot& s) {
    int n = 0;
    for (int y = kTextTop; y < kTextBottom; ++y)
        for (int x = kTextLeft; x < kTextRight; ++x) {
            const uint32_t c = s.At(x, y);
            if ((c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c >> 16) > 0xC0) ++n;
        }
    return n;
}

bool SameText(const Shot& a, const Shot& b) {
    for (int y = kTextTop; y < kTextBottom; ++y)
        for (int x = kTextLeft; x < kTextRight; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

std::string Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06x", c);
    return buf;
}

// The dumped values of global variable `number`, as the JSON text between
// the brackets.
std::string Values(const std::string& vars, int number) {
    const std::string key = "{\"number\": " + std::to_string(number) + ",";
    const size_t at = vars.find(key);
    if (at == std::string::npos) return "(missing)";
    const size_t open = vars.find("\"values\": [", at);
    const size_t close = vars.find("]}", open);
    if (open == std::string::npos || close == std::string::npos) return "(bad)";
    return vars.substr(open + 11, close - open - 11);
}

// The game's globals, numbered from 1000 in the order main.nvs declares them.
constexpr int kVarStory = 1000, kVarScene = 1001, kVarHasSave = 1004, kVarSceneCount = 1009, kVarShotNo = 1010;

TEST(DemoGame, TitleStoryTransitionsAndChoiceOnScreen) {
    // Hover "Start", click it, click through four pages once each is typed
    // out, pick "See the sunset".
    const std::string input = "50 mouse " + std::to_string(kStartX) + " " + std::to_string(kStartY + kBar) + "\n" +
                              "80 click " + std::to_string(kStartX) + " " + std::to_string(kStartY + kBar) + "\n" +
                              "240 click 600 320\n360 click 600 320\n480 click 600 320\n600 click 600 320\n" +
                              "640 click " + std::to_string(kChoiceAX) + " " + std::to_string(kChoiceAY + kBar) + "\n";
    const DemoRun r = PlayDemo("story", input,
                               "--frames 760 --screenshot 3:s3.png --screenshot 60:s60.png --screenshot 150:s150.png "
                               "--screenshot 230:s230.png --screenshot 330:s330.png --screenshot 620:s620.png "
                               "--screenshot 656:s656.png --screenshot 700:s700.png --screenshot 750:s750.png");
    ASSERT_EQ(0, r.exitCode) << r.err;

    Shot s3, title, typing, park, aoi, choice, wipe, sunset, page5;
    const std::pair<const char*, Shot*> shots[] = {{"s3.png", &s3},       {"s60.png", &title},  {"s150.png", &typing},
                                                   {"s230.png", &park},   {"s330.png", &aoi},   {"s620.png", &choice},
                                                   {"s656.png", &wipe},   {"s700.png", &sunset}, {"s750.png", &page5}};
    for (const auto& [name, shot] : shots) {
        LoadShot(r.dir / name, *shot);
        ASSERT_TRUE(shot->ok) << name;
    }

    // The game opens under the black curtain, which then fades away.
    EXPECT_EQ(0u, s3.At(320, 240) & 0xE0E0E0) << Hex(s3.At(320, 240));
    EXPECT_EQ(kTitleFloor, title.At(10, 470)) << Hex(title.At(10, 470));
    // "Start" is lit under the mouse (full opacity: its own fill colour);
    // "Load" is dimmed: there is no saved game.
    EXPECT_TRUE(Near(title.At(kStartX - 90, kStartY), kStartFill)) << Hex(title.At(kStartX - 90, kStartY));
    EXPECT_FALSE(Near(title.At(kLoadX - 90, kLoadY), kLoadFill)) << Hex(title.At(kLoadX - 90, kLoadY));

    // The park and the first page, typed out character by character.
    EXPECT_EQ(kParkGrass, park.At(10, 470)) << Hex(park.At(10, 470));
    EXPECT_FALSE(Near(park.At(kDressX, kDressY), kDress));
    EXPECT_GT(TextPixels(typing), 0) << "typing has begun";
    EXPECT_GT(TextPixels(park), TextPixels(typing) + 100) << "and goes on";
    // Aoi has faded in for the second page.
    EXPECT_TRUE(Near(aoi.At(kDressX, kDressY), kDress)) << Hex(aoi.At(kDressX, kDressY));

    // The choice: both buttons over the park, neither lit.
    EXPECT_NE(choice.At(kChoiceAX - 130, kChoiceAY), park.At(kChoiceAX - 130, kChoiceAY));
    EXPECT_NE(choice.At(kChoiceAX - 130, kChoiceAY + 70), park.At(kChoiceAX - 130, kChoiceAY + 70));

    // Half way through the wipe the sunset has reached the left side only;
    // then it covers everything, with Aoi still in front.
    EXPECT_EQ(kSunsetGround, wipe.At(10, 470)) << Hex(wipe.At(10, 470));
    EXPECT_EQ(kParkGrass, wipe.At(630, 470)) << Hex(wipe.At(630, 470));
    EXPECT_EQ(kSunsetGround, sunset.At(10, 470)) << Hex(sunset.At(10, 470));
    EXPECT_EQ(kSunsetGround, sunset.At(630, 470)) << Hex(sunset.At(630, 470));
    EXPECT_TRUE(Near(sunset.At(kDressX, kDressY), kDress)) << Hex(sunset.At(kDressX, kDressY));
    // The sunset's first page is in the window, not the park's.
    EXPECT_GT(TextPixels(page5), 300);
    EXPECT_FALSE(SameText(page5, park));

    // The story knows what was chosen: scene 2 (sunset), choice 1, Aoi shown,
    // page 5.
    EXPECT_EQ("2, 1, 1, 5, 0, 0, 0, 0", Values(r.vars, kVarStory)) << r.vars;
    fs::remove_all(r.dir);
}

// RMS loudness of a 16-bit stereo WAV between two times, 0..1.
struct Wav {
    std::vector<int16_t> samples;  // interleaved
    uint32_t rate = 0;
    int channels = 0;
    double Rms(double from, double to) const {
        const size_t a = static_cast<size_t>(from * rate) * channels, b = static_cast<size_t>(to * rate) * channels;
        if (b > samples.size() || a >= b) return -1;
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(b - a)) / 32768.0;
    }
    // Amplitude of one frequency between two times (Goertzel on the sum of
    // the channels), 0..1.
    double Tone(double hz, double from, double to) const {
        const size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
        if (b * channels > samples.size() || a >= b) return -1;
        const double k = 2 * std::cos(2 * M_PI * hz / rate);
        double s1 = 0, s2 = 0;
        for (size_t i = a; i < b; ++i) {
            double x = 0;
            for (int c = 0; c < channels; ++c) x += samples[i * channels + c];
            const double s0 = x / (32768.0 * channels) + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        return 2 * std::sqrt(std::max(0.0, power)) / double(b - a);
    }
};

bool ReadWav(const std::string& bytes, Wav& w) {
    ByteReader r(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    r.seek(12);
    int bits = 0;
    while (r.has(8)) {
        const std::span<const uint8_t> id = r.bytes(4);
        const uint32_t len = r.u32();
        const std::span<const uint8_t> body = r.bytes(std::min<size_t>(len, r.remaining()));
        const std::string name(id.begin(), id.end());
        if (name == "fmt " && body.size() >= 16) {
            ByteReader f(body);
            f.u16();
            w.channels = f.u16();
            w.rate = f.u32();
            f.skip(6);
            bits = f.u16();
        } else if (name == "data") {
            w.samples.resize(body.size() / 2);
            std::memcpy(w.samples.data(), body.data(), w.samples.size() * 2);
            return bits == 16 && w.channels > 0 && w.rate > 0;
        }
        if (len & 1) r.skip(1);
    }
    return false;
}

TEST(DemoGame, MusicPlaysAndFadesOutAtTheSceneChange) {
    // "Start" at frame 80 (1.33 s): the title music fades out over 700 ms
    // while the screen goes black; the story music starts at frame 130.
    const DemoRun r = PlayDemo("sound", "80 click " + std::to_string(kStartX) + " " + std::to_string(kStartY + kBar) + "\n",
                               "--frames 260 --audio-out out.wav");
    ASSERT_EQ(0, r.exitCode) << r.err;
    Wav w;
    ASSERT_TRUE(ReadWav(ReadAll(r.dir / "out.wav"), w));
    ASSERT_EQ(2, w.channels);
    const double title = w.Rms(0.6, 1.3), early = w.Rms(1.40, 1.55), late = w.Rms(1.75, 1.90),
                 gap = w.Rms(2.0, 2.15), story = w.Rms(3.0, 4.0);
    EXPECT_GT(title, 0.03);
    EXPECT_GT(early, late) << "the fade-out gets quieter";
    EXPECT_GT(late, gap);
    EXPECT_LT(gap, 0.005) << "silence between the two pieces";
    EXPECT_GT(story, 0.03) << "the story music plays";
    // The click on "Start" (frame 80, about 1.3 s into the sound): its
    // 1900 Hz tone stands out of the music for its 70 ms only.
    const double click = w.Tone(1900, 1.29, 1.38), before = w.Tone(1900, 1.0, 1.25);
    EXPECT_GT(click, 0.03) << "the click sounds";
    EXPECT_LT(before, click / 10) << "and only then: " << before;
    fs::remove_all(r.dir);
}

TEST(DemoGame, SaveThenLoadRestoresVariablesAndPosition) {
    auto click = [](int frame, int x, int y) {
        return std::to_string(frame) + " click " + std::to_string(x) + " " + std::to_string(y + kBar) + "\n";
    };
    // Page 1: MENU, Save, Back. Two pages on (Aoi appears on page 2), MENU,
    // Load: the game is back on page 1, without her. One more click: page 2.
    const std::string input = click(80, kStartX, kStartY) + click(240, kMenuX, kMenuY) + click(260, kSaveX, kSaveY) +
                              click(320, kBackX, kBackY) + click(340, kPageX, kPageY) + click(430, kPageX, kPageY) +
                              click(510, kMenuX, kMenuY) + click(530, kRestoreX, kRestoreY) +
                              click(640, kPageX, kPageY);
    const DemoRun r = PlayDemo("save", input,
                               "--frames 740 --screenshot 230:page1.png --screenshot 500:before.png "
                               "--screenshot 620:loaded.png --screenshot-final after.png");
    ASSERT_EQ(0, r.exitCode) << r.err;

    // The saved game: one file with three records in the game's save folder.
    const std::string file = ReadAll(r.dir / "game" / "save" / "demo.sd");
    ASSERT_GE(file.size(), 4112u);
    EXPECT_EQ("NVSD", file.substr(0, 4));
    EXPECT_EQ(3, static_cast<unsigned char>(file[8]));

    Shot page1, before, loaded, after;
    LoadShot(r.dir / "page1.png", page1);
    LoadShot(r.dir / "before.png", before);
    LoadShot(r.dir / "loaded.png", loaded);
    LoadShot(r.dir / "after.png", after);
    ASSERT_TRUE(page1.ok && before.ok && loaded.ok && after.ok);
    EXPECT_TRUE(Near(before.At(kDressX, kDressY), kDress)) << "page 3 shows Aoi";
    EXPECT_FALSE(SameText(before, page1));
    EXPECT_FALSE(Near(loaded.At(kDressX, kDressY), kDress)) << "the loaded page 1 does not";
    EXPECT_EQ(kParkGrass, loaded.At(10, 470));
    EXPECT_TRUE(SameText(loaded, page1)) << "page 1's text again";
    EXPECT_TRUE(Near(after.At(kDressX, kDressY), kDress)) << "page 2 follows the loaded page";

    // Page 2 after the load (page 3 had been reached before it), its text,
    // and the save remembered.
    EXPECT_EQ("1, 0, 1, 2, 0, 0, 0, 0", Values(r.vars, kVarStory)) << r.vars;
    EXPECT_NE(std::string::npos, Values(r.vars, kVarScene).find("Sorry I'm late")) << r.vars;
    EXPECT_EQ("1", Values(r.vars, kVarHasSave)) << r.vars;

    // The next time the game starts, "Load" on the title is lit under the
    // mouse and takes the player back to the saved page 1, Aoi not yet there.
    const DemoRun next = PlayDemo("save",
                                  "50 mouse " + std::to_string(kLoadX) + " " + std::to_string(kLoadY + kBar) + "\n" +
                                      click(80, kLoadX, kLoadY),
                                  "--frames 200 --screenshot 60:title.png --screenshot-final resumed.png", true);
    ASSERT_EQ(0, next.exitCode) << next.err;
    Shot title, resumed;
    LoadShot(next.dir / "title.png", title);
    LoadShot(next.dir / "resumed.png", resumed);
    ASSERT_TRUE(title.ok && resumed.ok);
    EXPECT_TRUE(Near(title.At(kLoadX - 90, kLoadY), kLoadFill)) << Hex(title.At(kLoadX - 90, kLoadY));
    EXPECT_EQ(kParkGrass, resumed.At(10, 470)) << Hex(resumed.At(10, 470));
    EXPECT_FALSE(Near(resumed.At(kDressX, kDressY), kDress));
    EXPECT_TRUE(SameText(resumed, page1));
    EXPECT_EQ("1, 0, 0, 1, 0, 0, 0, 0", Values(next.vars, kVarStory)) << next.vars;
    EXPECT_NE(std::string::npos, Values(next.vars, kVarScene).find("A spring breeze rocked")) << next.vars;
    fs::remove_all(r.dir);
}

// The scenes come from the scene table: with the park's and the sunset's
// pictures swapped in scenes.csv the story opens on the sunset and the
// wipe brings in the park. The table the game ships is read whole.
TEST(DemoGame, ScenesComeFromTheSceneTable) {
    const std::string click = "80 click " + std::to_string(kStartX) + " " + std::to_string(kStartY + kBar) + "\n";
    const std::string choice = "240 click 600 320\n360 click 600 320\n480 click 600 320\n600 click 600 320\n"
                               "640 click " + std::to_string(kChoiceAX) + " " + std::to_string(kChoiceAY + kBar) + "\n";
    const DemoRun swapped = PlayDemo("scenes", click + choice, "--frames 710 --screenshot 230:s230.png "
                                                               "--screenshot 700:s700.png", false,
                                     "scene,background,rule,music\r\n"
                                     "park,cg/sunset,,sound/story\r\n"
                                     "sunset,cg/park,rule_wipe,sound/story\r\n"
                                     "night,cg/night,rule_circle,sound/story\r\n");
    ASSERT_EQ(0, swapped.exitCode) << swapped.err;
    Shot opening, after;
    LoadShot(swapped.dir / "s230.png", opening);
    LoadShot(swapped.dir / "s700.png", after);
    ASSERT_TRUE(opening.ok && after.ok);
    EXPECT_EQ(kSunsetGround, opening.At(10, 470)) << Hex(opening.At(10, 470));
    EXPECT_EQ(kParkGrass, after.At(10, 470)) << Hex(after.At(10, 470));
    EXPECT_EQ(kParkGrass, after.At(630, 470)) << Hex(after.At(630, 470));
    EXPECT_EQ("20", Values(swapped.vars, kVarSceneCount)) << swapped.vars;
    EXPECT_EQ("2, 1, 1, 4, 0, 0, 0, 0", Values(swapped.vars, kVarStory)) << swapped.vars;
    fs::remove_all(swapped.dir);

    // The shipped table: four rows of four fields and their line markers.
    const DemoRun shipped = PlayDemo("scenes", "", "--frames 2");
    ASSERT_EQ(0, shipped.exitCode) << shipped.err;
    EXPECT_EQ("20", Values(shipped.vars, kVarSceneCount)) << shipped.vars;
    fs::remove_all(shipped.dir);
}

// F12 writes what the screen shows into the game folder's "screenshots"
// folder under the next free number: twice on the first page (shot1 and
// shot2, each the very picture of the window below its bar), and once more
// in a later run of the same copy (shot3; the first two stay as they were).
TEST(DemoGame, F12ExportsTheScreen) {
    const std::string input = "80 click " + std::to_string(kStartX) + " " + std::to_string(kStartY + kBar) + "\n" +
                              "330 F12 down\n331 F12 up\n370 F12 down\n371 F12 up\n";
    const DemoRun r = PlayDemo("shots", input, "--frames 380 --screenshot 330:w330.png");
    ASSERT_EQ(0, r.exitCode) << r.err;
    const fs::path shots = r.dir / "game" / "screenshots";
    Shot window;
    LoadShot(r.dir / "w330.png", window);
    ASSERT_TRUE(window.ok);
    DecodedImage shot;
    const std::string bytes = ReadAll(shots / "shot1.png");
    ResetReports();
    ASSERT_EQ(0, DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "shot1", shot));
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(480, shot.height);
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * shot.width + x) * 4;
            differing += ((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]) != window.At(x, y);
        }
    EXPECT_EQ(0, differing) << "pixels of shot1.png unlike the window's picture";
    EXPECT_TRUE(fs::exists(shots / "shot2.png"));
    EXPECT_FALSE(fs::exists(shots / "shot3.png"));
    EXPECT_EQ("2", Values(r.vars, kVarShotNo)) << r.vars;

    const std::string first = ReadAll(shots / "shot1.png");
    const DemoRun again = PlayDemo("shots", input.substr(0, input.find("370")), "--frames 340", true);
    ASSERT_EQ(0, again.exitCode) << again.err;
    EXPECT_TRUE(fs::exists(shots / "shot3.png"));
    EXPECT_EQ(first, ReadAll(shots / "shot1.png")) << "an older screenshot was written over";
    EXPECT_EQ("3", Values(again.vars, kVarShotNo)) << again.vars;
    fs::remove_all(r.dir);
}

// The menus: on page 1 a right click opens the popup and its Save (201)
// saves the game; the bar's "1280 x 960" (112) resizes the window; its
// Quit (103) ends the game.
TEST(DemoGame, MenuBarAndPopup) {
    const std::string input = "80 click " + std::to_string(kStartX) + " " + std::to_string(kStartY + kBar) + "\n" +
                              "250 button right down\n251 button right up\n"
                              "250 menu 201\n251 menu 201\n252 menu 201\n"
                              "320 menu 112\n360 menu 103\n";
    const DemoRun r = PlayDemo("menus", input, "--frames 420 --screenshot 250:popup.png --screenshot 340:large.png "
                                               "--screenshot 400:late.png");
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(fs::exists(r.dir / "game" / "save" / "demo.sd")) << "the popup's Save saved";
    EXPECT_EQ("1", Values(r.vars, kVarHasSave)) << r.vars;
    DecodedImage large;
    const std::string bytes = ReadAll(r.dir / "large.png");
    ResetReports();
    ASSERT_EQ(0, DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "large", large));
    EXPECT_EQ(1280, large.width);
    EXPECT_EQ(960 + kBar, large.height);
    EXPECT_FALSE(fs::exists(r.dir / "late.png")) << "Quit ended the game before frame 400";
    fs::remove_all(r.dir);
}

// The kept screens of the demo's playthrough (examples/demo-screens, see
// docs/authoring.md): every screenshot equal to its picture. After a
// deliberate change, `scripts/check-demo-screens.sh BUILD --update-expected`
// rewrites them.
TEST(DemoGame, PlaythroughMatchesTheKeptScreens) {
    const fs::path out = fs::temp_directory_path() / ("nvrt_demo_screens_" + std::to_string(::getpid()));
    fs::remove_all(out);
    const fs::path err = out.string() + ".err";
    const int rc = Shell("bash '" NV_SOURCE_DIR "/scripts/check-demo-screens.sh' '" +
                         fs::path(NV_BIN_DIR).parent_path().string() + "' '" + out.string() + "' 2>'" +
                         err.string() + "'");
    const std::string report = ReadAll(err);
    EXPECT_EQ(0, rc) << report;
    EXPECT_NE(std::string::npos, report.find("6 screenshots match")) << report;
    fs::remove_all(out);
    fs::remove(err);
}

// `make run` on a fresh clone builds what the demo needs and nothing else:
// the runner, the project builder and the game. The tests, the benchmarks
// and the other tools come with `make test` (or `make build`).
TEST(DemoGame, MakeRunBuildsOnlyWhatTheDemoNeeds) {
    const fs::path build = fs::path(NV_BIN_DIR).parent_path();
    const fs::path plan = build / "make-run-plan.txt", commands = build / "make-run-commands.txt";
    ASSERT_EQ(Shell("make -n -C '" NV_SOURCE_DIR "' run BUILD='" + build.string() + "' >'" + plan.string() + "' 2>&1"), 0)
        << ReadAll(plan);
    // The build step of the recipe and the targets it asks for.
    std::string targets;
    {
        std::istringstream lines(ReadAll(plan));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("cmake --build") == std::string::npos) continue;
            const size_t t = line.find("--target ");
            ASSERT_NE(t, std::string::npos) << "make run builds everything: " << line;
            targets = line.substr(t + 9);
        }
    }
    ASSERT_FALSE(targets.empty()) << ReadAll(plan);
    // Every command those targets need, from the build's own dependency graph.
    ASSERT_EQ(Shell("ninja -C '" + build.string() + "' -t commands " + targets + " >'" + commands.string() + "'"), 0);
    const std::string all = ReadAll(commands);
    for (const char* needed : {"/src/app/main.cpp", "/tools/nvasm/", "build-demo.sh", "demo-assets.sh"})
        EXPECT_NE(all.find(needed), std::string::npos) << needed;
    for (const char* extra : {NV_SOURCE_DIR "/tests/", NV_SOURCE_DIR "/bench/", "nvtests", "nvbench",
                              "/tools/nvpack/main.cpp", "/tools/nvdis/main.cpp", "/tools/nvseq/main.cpp"})
        EXPECT_EQ(all.find(extra), std::string::npos) << extra;
    fs::remove(plan);
    fs::remove(commands);
}

}  // namespace
}  // namespace nv::testing
