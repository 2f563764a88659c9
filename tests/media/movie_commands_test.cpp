// The movie and Flash commands' script-visible state: rectangle defaults and
// relative parameters, volume arithmetic of both players, the display
// mapping, frame gating, the reports of each player and the Flash commands
// without a player (games through nvasm and `nvrun --headless`), plus the
// pure arithmetic in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/movie_state.h"
#include "platform/window_slots.h"
#include "present/present.h"
#include "support/game_run.h"
#include "sys/sys_types.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;

// The expected numbers fit the following rules. The filter graph takes 4000·log10(v/256)
// hundredths of a decibel, floored at -10000 for 0, so 128 gives -1204. The media control takes
// 1000·v/256, truncated, so 1 gives 3. The attenuation takes 2000·log10(m/1000), truncated toward
// zero, so 3 gives -5045.
TEST(MovieArithmetic, VolumeOfEachPlayer) {
    struct Case {
        int64_t volume;
        int32_t filterGraph, mci, mciAttenuation;
    } cases[] = {
        {256, 0, 1000, 0},
        {128, -1204, 500, -602},
        {64, -2408, 250, -1204},
        {1, -9632, 3, -5045},
        {0, -10000, 0, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(FilterGraphVolume(c.volume), c.filterGraph);
        EXPECT_EQ(MediaControlVolume(c.volume), c.mci);
        EXPECT_EQ(MediaControlAttenuation(MediaControlVolume(c.volume)), c.mciAttenuation);
    }
}

// Each case holds the screen state to set, the requested movie rectangle, and the window rectangle
// it must map to.
struct ScreenCase {
    const char* tag;
    int32_t logicalW, logicalH, displayW, displayH, blitX, blitY, screenW, screenH;
    uint8_t fullscreen;
    int32_t scaling;
    uint8_t method;
    int64_t x, y, w, h;
    SysRect want;
};

// In "third", sizes scale by 100/300 and 100/200 and are truncated: 200 becomes 66 and 101 becomes
// 50. In "stretch mci tall", the 4:3 picture fills 1000 × 750, centred at y = (1200 − 750) / 2 =
// 225, and half of it is 500 × 375.
TEST(MovieArithmetic, RectanglesMapToTheWindow) {
    const ScreenCase cases[] = {
        {"1:1", 640, 480, 640, 480, 0, 0, 0, 0, 0, kScaleFit, kFilterGraph, 10, 20, 320, 240, {10, 20, 320, 240}},
        // Positions are shifted by the blit offset, not scaled; sizes are scaled.
        {"double", 640, 480, 1280, 960, 0, 0, 0, 0, 0, kScaleFit, kFilterGraph, 10, 20, 320, 240, {10, 20, 640, 480}},
        {"offset", 640, 480, 1440, 1080, 240, 0, 1920, 1080, 1, kScaleFit, kFilterGraph, 5, 6, 640, 480,
         {245, 6, 1440, 1080}},
        {"third", 300, 200, 100, 100, 7, 9, 0, 0, 0, kScaleFit, kFilterGraph, 0, 0, 200, 101, {7, 9, 66, 50}},
        // Stretched fullscreen: the filter graph follows the display size, the
        // media control keeps the logical aspect ratio inside the screen.
        {"stretch graph", 640, 480, 1920, 1080, 0, 0, 1920, 1080, 1, kScaleStretch, kFilterGraph, 0, 0, 640, 480,
         {0, 0, 1920, 1080}},
        {"stretch mci wide", 640, 480, 1920, 1080, 0, 0, 1920, 1080, 1, kScaleStretch, kMediaControl, 0, 0, 640, 480,
         {240, 0, 1440, 1080}},
        {"stretch mci tall", 640, 480, 1000, 1200, 0, 0, 1000, 1200, 1, kScaleStretch, kMediaControl, 0, 0, 320, 240,
         {0, 225, 500, 375}},
        {"fit mci", 640, 480, 1440, 1080, 240, 0, 1920, 1080, 1, kScaleFit, kMediaControl, 0, 0, 640, 480,
         {240, 0, 1440, 1080}},
    };
    // The globals are restored after the loop. Only EXPECTs run inside it, so nothing returns
    // early and the restore always happens.
    const ScreenState saved = g_screen;
    const int32_t savedScaling = g_present.fullscreenScaling;
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.tag);
        g_screen.logicalW = c.logicalW;
        g_screen.logicalH = c.logicalH;
        g_screen.displayW = c.displayW;
        g_screen.displayH = c.displayH;
        g_screen.blitX = c.blitX;
        g_screen.blitY = c.blitY;
        g_screen.screenW = c.screenW;
        g_screen.screenH = c.screenH;
        g_screen.fullscreen = c.fullscreen;
        g_present.fullscreenScaling = c.scaling;
        const SysRect r = MapMovieRect(c.x, c.y, c.w, c.h, c.method);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
    g_screen = saved;
    g_present.fullscreenScaling = savedScaling;
}

// The filter graph holds the screen only while it is playing. The media control holds it whenever
// its device is open, whether or not it is playing.
TEST(MovieArithmetic, GatingFollowsTheMethodsFlag) {
    struct Case {
        uint8_t method, playing, deviceOpen;
        bool holds;
    } cases[] = {
        {kFilterGraph, 1, 0, true},  {kFilterGraph, 0, 1, false}, {kFilterGraph, 0, 0, false},
        {kMediaControl, 1, 1, true}, {kMediaControl, 0, 1, true}, {kMediaControl, 1, 0, false},
    };
    const MovieState saved = g_movie;
    for (const Case& c : cases) {
        g_movie.method = c.method;
        g_movie.playing = c.playing;
        g_movie.deviceOpen = c.deviceOpen;
        EXPECT_EQ(MovieHoldsScreen(), c.holds) << int{c.method} << int{c.playing} << int{c.deviceOpen};
    }
    g_movie = saved;
}

// ---- games --------------------------------------------------------------------------

std::string Ints(int number, const std::vector<int64_t>& values) {
    // This must match the run's variable dump character for character. For example, Ints(1000, {1,
    // 2}) gives dims [2] and values [1, 2].
    std::string list;
    for (size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + std::to_string(values[i]);
    return "{\"number\": " + std::to_string(number) + ", \"type\": \"int\", \"dims\": [" +
           std::to_string(values.size()) + "], \"values\": [" + list + "]}";
}

// A 128 x 64 game with `files` in cg/ and, for method 0, the settings file
// choosing the media-control player.
test::GameRun RunMovieGame(const std::string& tag, const std::string& source, int method,
                           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                           const std::string& options = "--frames 3") {
    const fs::path dir = test::MakeGameSource("moviecmd", tag, source, "width = 128\nheight = 64\n");
    for (const auto& [name, bytes] : files) test::WriteBytes(dir / "src" / "cg" / name, bytes);
    // Only the first byte of the settings file carries the method, and -1 writes no settings file
    // at all.
    if (method >= 0) test::WriteBytes(dir / "src" / "nvcfg.dat", {static_cast<uint8_t>(method), 0, 0, 0});
    return test::BuildAndRunGame(dir, options);
}

// The search resumes one past each match's start, so overlapping matches count. An empty part
// would count every position plus one.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Loading a file resets the rectangle to the game's 128 × 64 at x 0, which is why x reads 0 after
// the first file and the second file's height-=4 gives 60. With two names, MOVIE_GET returns
// height's 60, and volume reads 256 after close. Playing stays 0 because the clip cannot be
// played, and $r[14] = 1 shows the script reached END.
TEST(MovieCommandGames, RectangleVolumeAndReportsOfBothPlayers) {
    const std::string source = R"(
global int $r[16]

SYSTEM_START:
  MOVIE x=7
  MOVIE_GET x result->$r[0]
  MOVIE file="CG/Clip.BIN"
  MOVIE_GET x result->$r[1]
  MOVIE_GET width result->$r[2]
  MOVIE_GET height result->$r[3]
  MOVIE x+=10 width/=2 volume=128
  MOVIE_GET x result->$r[4]
  MOVIE_GET width result->$r[5]
  MOVIE_GET volume result->$r[6]
  MOVIE file="cg/clip.bin" y=5 height-=4
  MOVIE_GET y result->$r[7]
  MOVIE_GET height result->$r[8]
  MOVIE_GET x result->$r[9]
  MOVIE_GET volume height result->$r[10]
  MOVIE action=1
  MOVIE_GET playing result->$r[11]
  MOVIE action=0
  MOVIE_CLOSE
  MOVIE_GET volume result->$r[12]
  MOVIE action=1
  MOVIE_GET playing result->$r[13]
  MOVIE action=2
  $r[14] = 1
  END
)";
    // These 4000 bytes of 0x5A are not a playable movie.
    const std::vector<uint8_t> garbage(4000, 0x5A);
    struct Case {
        const char* tag;
        int method;  // settings index 0; -1 = no settings file
        bool reported;
    } cases[] = {{"graph", -1, true}, {"graph1", 1, true}, {"mci", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const test::GameRun g = RunMovieGame(c.tag, source, c.method, {{"clip.bin", garbage}});
        EXPECT_EQ(g.exitCode, 0) << g.err;
        EXPECT_NE(g.vars.find(Ints(1000, {7, 0, 128, 64, 10, 64, 128, 5, 60, 0, 60, 0, 256, 0, 1, 0})),
                  std::string::npos)
            << g.vars;
        // The file that cannot be played is named on stderr by both players;
        // only the filter graph reports it to the script (the run shows its
        // first report only, so the missing name has its own game below).
        EXPECT_NE(g.err.find("movie cg\\clip.bin"), std::string::npos) << g.err;
        // Reported once: the log line and the error dialog show the one report.
        EXPECT_EQ(Count(g.err, "nvrt: error 101520"), c.reported ? 1u : 0u) << g.err;
        EXPECT_EQ(Count(g.err, "動画を再生できませんでした"), c.reported ? 2u : 0u) << g.err;
        fs::remove_all(g.dir);

        // Starting a movie with no file set is reported only by the filter graph. $r = 1 shows the
        // game carried on either way.
        const test::GameRun empty = RunMovieGame(std::string(c.tag) + "empty",
                                                 "global int $r\nSYSTEM_START:\n  MOVIE action=1\n  $r = 1\n  END\n",
                                                 c.method, {});
        EXPECT_EQ(empty.exitCode, 0) << empty.err;
        EXPECT_EQ(Count(empty.err, "nvrt: error 101510"), c.reported ? 1u : 0u) << empty.err;
        EXPECT_EQ(Count(empty.err, "動画のファイル名が空です"), c.reported ? 2u : 0u) << empty.err;
        EXPECT_NE(empty.vars.find("\"values\": [1]"), std::string::npos) << empty.vars;
        fs::remove_all(empty.dir);
    }
}

TEST(MovieCommandGames, MissingFilesStopTheGame) {
    for (const char* command : {"MOVIE", "FLASH"}) {
        SCOPED_TRACE(command);
        const test::GameRun g = RunMovieGame(std::string("missing") + command,
                                             std::string("global int $r\nSYSTEM_START:\n  ") + command +
                                                 " file=\"cg/None.mpg\"\n  $r = 1\n  END\n",
                                             -1, {});
        // The name is lowercased and shown with a backslash separator.
        EXPECT_EQ(g.exitCode, 1) << g.err;
        EXPECT_NE(g.err.find("cg\\none.mpg"), std::string::npos) << g.err;
        // The command after the report never ran.
        EXPECT_NE(g.vars.find("\"number\": 1000, \"type\": \"int\", \"dims\": [], \"values\": [0]"),
                  std::string::npos)
            << g.vars;
        fs::remove_all(g.dir);
    }
}

// In this trace, x+=3 from 0 gives 3, width keeps 128, and the frame counts read 0 with no player.
// FLASH_GET with two names returns y's 2. After FLASH_CLOSE, user_value and current_frame read 0,
// while width still reads 128. $f[13] = 1 shows the script reached END.
TEST(MovieCommandGames, FlashKeepsItsStateWithoutAPlayer) {
    const test::GameRun g = RunMovieGame("flash", R"(
global int $f[14]

SYSTEM_START:
  FLASH file="cg/anim.swf" x+=3 height=40
  FLASH_GET x result->$f[0]
  FLASH_GET width result->$f[1]
  FLASH_GET height result->$f[2]
  FLASH action=1 user_value=9
  FLASH_GET user_value result->$f[3]
  FLASH_GET total_frames result->$f[4]
  FLASH_GET playing result->$f[5]
  FLASH_GET current_frame result->$f[6]
  FLASH_GET flash_variable result->$f[7]
  FLASH action=1 user_value=4 y+=2
  FLASH_GET user_value result->$f[8]
  FLASH_GET total_frames y result->$f[9]
  FLASH_CLOSE
  FLASH_GET current_frame result->$f[10]
  FLASH_GET user_value result->$f[11]
  FLASH_GET width result->$f[12]
  $f[13] = 1
  END
)",
                                         -1, {{"anim.swf", std::vector<uint8_t>(64, 0x46)}});
    EXPECT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(Ints(1000, {3, 128, 40, 9, 0, 0, 0, 0, 4, 2, 0, 0, 128, 1})), std::string::npos) << g.vars;
    // One message per run however often a player is asked for.
    EXPECT_EQ(Count(g.err, "Flashムービーを再生できません"), 1u) << g.err;
    fs::remove_all(g.dir);
}

}  // namespace
}  // namespace nv::testing
