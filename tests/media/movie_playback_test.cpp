// Movies played through FFmpeg as a game author sees them: clips written by
// the tests with the FFmpeg libraries (solid colours changing every second
// and a 440 Hz tone) in MP4 (MPEG-4 Part 2 + AAC) and Ogg (Theora + Vorbis),
// games built with nvasm and run with `nvrun --headless --fixed-clock`:
// screenshots show the right colour in the right rectangle at the right
// time over the game picture, the capture holds the tone at the movie's
// volume, both players' end behaviour, reproducible runs, and cut or
// undecodable files that are reported while the game goes on.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/image/image_test_util.h"
#include "nvclip/clip_writer.h"
#include "sys/ffmpeg/ffmpeg_library.h"
#include "support/game_run.h"
#include "support/process.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

constexpr int kW = 128, kH = 64;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};

struct Codec {
    const char* tag;
    const char* container;
    const char* video;
    const char* audio;
    const char* extension;
};
constexpr Codec kCodecs[] = {
    {"mp4", "mp4", "mpeg4", "aac", "mp4"},
    {"ogg", "ogg", "libtheora", "libvorbis", "ogv"},
};

std::vector<uint8_t> Clip(const Codec& c) {
    const fs::path path = fs::temp_directory_path() / ("nvrt_clip_" + std::to_string(::getpid()) + "." + c.extension);
    clip::ClipRecipe recipe;
    recipe.container = c.container;
    recipe.videoCodec = c.video;
    recipe.audioCodec = c.audio;
    recipe.colours.assign(std::begin(kColours), std::end(kColours));
    const std::string error = clip::WriteClip(path.string(), recipe);
    EXPECT_EQ(error, "");
    std::vector<uint8_t> bytes = ReadAll(path);
    fs::remove(path);
    return bytes;
}

std::vector<uint8_t> GreyPicture() {
    BmpLayout s;
    s.width = kW;
    s.height = kH;
    s.rows.assign(static_cast<size_t>(kW) * 3 * kH, 0x80);
    return MakeBmp(s);
}

test::GameRun RunGame(const std::string& tag, const std::string& source, int method, const Files& files,
                      const std::string& options, const std::string& env = "") {
    const fs::path dir = test::MakeGameSource("movieplay", tag, source, "width = 128\nheight = 64\n");
    test::WriteBytes(dir / "src" / "cg" / "grey.bmp", GreyPicture());
    for (const auto& [name, bytes] : files) test::WriteBytes(dir / "src" / "cg" / name, bytes);
    if (method >= 0) test::WriteBytes(dir / "src" / "nvcfg.dat", {static_cast<uint8_t>(method), 0, 0, 0});
    return test::BuildAndRunGame(dir, options, env);
}

// The movie at (32, 16, 64, 32) over the grey game picture; the frames it
// starts and ends at, and when MOVIE_CLOSE ran, in $r[0..2].
std::string PlayingGame(const std::string& file) {
    return R"(
global int $r[4]

SYSTEM_START:
  LAYER path="bg" file="cg/grey.bmp" priority=1
  WAIT frames=2
  MOVIE file="cg/)" + file + R"(" x=32 y=16 width=64 height=32 volume=128 action=1
  $r[0] = @frame_count
  loop {
    MOVIE_GET playing result->$r[3]
    if $r[3] == 0 {
      break
    }
    WAIT frames=1
  }
  $r[1] = @frame_count
  WAIT frames=40
  MOVIE_CLOSE
  $r[2] = @frame_count
  loop {
    WAIT frames=1
  }
)";
}

bool Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Every pixel inside the movie rectangle near `inside`, every other exactly grey.
::testing::AssertionResult ShowsMovieNear(const fs::path& png, uint32_t inside) {
    // The lossy codecs leave solid colours a few steps off: compare inside
    // with a tolerance, outside exactly.
    std::vector<uint8_t> file = ReadAll(png);
    DecodedImage img;
    if (DecodePng(file, "shot", img) != 0) return ::testing::AssertionFailure() << "no screenshot " << png;
    if (img.width != kW || img.height != kH) return ::testing::AssertionFailure() << "size " << img.width;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = img.pixels + (static_cast<size_t>(y) * kW + x) * 4;
            const uint32_t got = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            const bool in = x >= 32 && x < 96 && y >= 16 && y < 48;
            if (in ? !Near(got, inside, 24) : got != kGrey)
                return ::testing::AssertionFailure() << png.filename() << " pixel (" << x << ", " << y << "): "
                                                     << std::hex << got << ", expected " << (in ? inside : kGrey);
        }
    return ::testing::AssertionSuccess();
}

// The 16-bit stereo samples of a WAV file (the data chunk).
std::vector<int16_t> WavSamples(const fs::path& path) {
    const std::vector<uint8_t> f = ReadAll(path);
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t size = f[at + 4] | (f[at + 5] << 8) | (f[at + 6] << 16) | (uint32_t{f[at + 7]} << 24);
        if (std::memcmp(&f[at], "data", 4) == 0) {
            std::vector<int16_t> s(std::min<size_t>(size, f.size() - at - 8) / 2);
            std::memcpy(s.data(), &f[at + 8], s.size() * 2);
            return s;
        }
        at += 8 + size;
    }
    return {};
}

int64_t VarValue(const std::string& vars, int index) {
    const size_t at = vars.find("\"number\": 1000");
    if (at == std::string::npos) return -1;
    size_t v = vars.find("\"values\": [", at) + 11;
    for (int i = 0; i < index; ++i) v = vars.find(',', v) + 1;
    return std::stoll(vars.substr(v));
}

TEST(MoviePlayback, ColoursInTheRectangleAndTheToneInTheCapture) {
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.tag);
        ASSERT_TRUE(clip::HaveEncoder(c.video) && clip::HaveEncoder(c.audio));
        const std::string file = std::string("clip.") + c.extension;
        const test::GameRun g =
            RunGame(c.tag, PlayingGame(file), -1, {{file, Clip(c)}},
                    "--frames 260 --audio-out a.wav --screenshot 3:s0.png --screenshot 33:s1.png "
                    "--screenshot 93:s2.png --screenshot 153:s3.png --screenshot 210:s4.png");
        ASSERT_EQ(g.exitCode, 0) << g.err;
        // The movie starts at frame 3 and its three seconds end about 182 frames later.
        EXPECT_EQ(VarValue(g.vars, 0), 3) << g.vars;
        const int64_t end = VarValue(g.vars, 1);
        EXPECT_GE(end, 3 + 175) << g.vars;
        EXPECT_LE(end, 3 + 192) << g.vars;
        EXPECT_TRUE(ShowsMovieNear(g.dir / "s0.png", kColours[0]));
        EXPECT_TRUE(ShowsMovieNear(g.dir / "s1.png", kColours[0]));
        EXPECT_TRUE(ShowsMovieNear(g.dir / "s2.png", kColours[1]));
        EXPECT_TRUE(ShowsMovieNear(g.dir / "s3.png", kColours[2]));
        // The filter-graph player is released at the end: the game picture is back.
        EXPECT_TRUE(test::ScreenshotRgbIs(g.dir / "s4.png", kW, kH, [](int, int) { return kGrey; }));

        // The tone: 440 Hz by its zero crossings over half a second from 0.2 s
        // into the sound, at volume 128 (-12.04 dB: a quarter of the clip's
        // half of full scale).
        const std::vector<int16_t> s = WavSamples(g.dir / "a.wav");
        size_t first = 0;
        while (first < s.size() / 2 && std::abs(s[2 * first]) < 300) ++first;
        ASSERT_LT(first + 44100, s.size() / 2) << "no sound in the capture";
        // It starts with the movie: frame 3 begins about 33 ms in.
        EXPECT_NEAR(static_cast<double>(first) / 44100, 0.0333, 0.06);
        int crossings = 0, peak = 0, sidesApart = 0;
        for (size_t i = first + 8820; i < first + 8820 + 22050; ++i) {
            crossings += (s[2 * i] < 0) != (s[2 * i + 2] < 0);
            peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
            sidesApart += std::abs(s[2 * i] - s[2 * i + 1]) > 64;  // both sides alike, up to the codec's noise
        }
        EXPECT_EQ(sidesApart, 0);
        EXPECT_NEAR(crossings / 2.0 / 0.5, 440.0, 6.0);
        EXPECT_NEAR(peak, 0.25 * 0.5 * 32767, 0.15 * 0.25 * 0.5 * 32767);
        // After the end only silence.
        const size_t after = static_cast<size_t>(std::lround((static_cast<double>(end) + 5) / 60 * 44100));
        for (size_t i = after; i < std::min(after + 4410, s.size() / 2); ++i) ASSERT_EQ(s[2 * i], 0) << i;
        fs::remove_all(g.dir);
    }
}

TEST(MoviePlayback, MediaControlHoldsTheLastPictureUntilClose) {
    const Codec& c = kCodecs[0];
    const std::string file = "clip.mp4";
    const test::GameRun g = RunGame("mci", PlayingGame(file), 0, {{file, Clip(c)}},
                                    "--frames 260 --screenshot 93:s2.png --screenshot 210:s4.png "
                                    "--screenshot 240:s5.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const int64_t end = VarValue(g.vars, 1), closed = VarValue(g.vars, 2);
    EXPECT_GE(end, 3 + 175) << g.vars;
    EXPECT_LT(end + 5, 210) << g.vars;
    EXPECT_GT(closed, 210) << g.vars;
    EXPECT_LT(closed, 240) << g.vars;
    EXPECT_TRUE(ShowsMovieNear(g.dir / "s2.png", kColours[1]));
    // Ended but not closed: the screen stays frozen on the last picture.
    EXPECT_TRUE(ShowsMovieNear(g.dir / "s4.png", kColours[2]));
    EXPECT_TRUE(test::ScreenshotRgbIs(g.dir / "s5.png", kW, kH, [](int, int) { return kGrey; }));
    fs::remove_all(g.dir);
}

TEST(MoviePlayback, RunsAreReproducibleAndStopKeepsThePicture) {
    const Codec& c = kCodecs[1];
    const std::vector<uint8_t> clip = Clip(c);
    // Action 0 stops at about 1.2 s: the player is kept with its last picture
    // (the game draws again, and only what it redraws covers the picture).
    const std::string source = R"(
global int $r[2]
SYSTEM_START:
  LAYER path="bg" file="cg/grey.bmp" priority=1
  WAIT frames=2
  MOVIE file="cg/clip.ogv" x=32 y=16 width=64 height=32 action=1
  WAIT frames=70
  MOVIE action=0
  MOVIE_GET playing result->$r[0]
  $r[1] = 1
  loop {
    WAIT frames=1
  }
)";
    std::vector<uint8_t> wav[2], shot[2];
    for (int run = 0; run < 2; ++run) {
        const test::GameRun g = RunGame("repro" + std::to_string(run), source, -1, {{"clip.ogv", clip}},
                                        "--frames 100 --audio-out a.wav --screenshot 40:a.png --screenshot 90:b.png");
        ASSERT_EQ(g.exitCode, 0) << g.err;
        EXPECT_NE(g.vars.find("\"values\": [0, 1]"), std::string::npos) << g.vars;
        EXPECT_TRUE(ShowsMovieNear(g.dir / "a.png", kColours[0]));
        EXPECT_TRUE(ShowsMovieNear(g.dir / "b.png", kColours[1]));
        // The sound stops with the picture (frame 73, about 1.22 s).
        const std::vector<int16_t> samples = WavSamples(g.dir / "a.wav");
        ASSERT_GT(samples.size(), 2u * 44100 * 3 / 2);
        int sounding = 0, silentAfter = 0;
        for (size_t i = 44100 / 2; i < 44100; ++i) sounding += samples[2 * i] != 0;
        for (size_t i = 44100 * 5 / 4; i < samples.size() / 2; ++i) silentAfter += samples[2 * i] != 0;
        EXPECT_GT(sounding, 21000);  // of the 22050 samples from 0.5 s to 1 s
        EXPECT_EQ(silentAfter, 0);
        wav[run] = ReadAll(g.dir / "a.wav");
        shot[run] = ReadAll(g.dir / "a.png");
        fs::remove_all(g.dir);
    }
    EXPECT_GT(wav[0].size(), 44100u);
    EXPECT_TRUE(wav[0] == wav[1]);
    EXPECT_TRUE(shot[0] == shot[1]);
}

TEST(MoviePlayback, APackEntryPlaysLikeALooseFile) {
    // The clip only in a pack archive: the existence check and the player's
    // reads go through LoadProjectFile.
    const fs::path dir = test::MakeGameSource("movieplay", "pack", PlayingGame("clip.mp4"), "width = 128\nheight = 64\n");
    test::WriteBytes(dir / "src" / "cg" / "grey.bmp", GreyPicture());
    fs::create_directories(dir / "packed" / "cg");
    test::WriteBytes(dir / "packed" / "cg" / "clip.mp4", Clip(kCodecs[0]));
    const std::string bin = NV_BIN_DIR;
    ASSERT_EQ(test::Shell(bin + "/nvasm build " + (dir / "src").string() + " " + (dir / "out").string() + " 2>" +
                          (dir / "asm.txt").string()),
              0);
    ASSERT_EQ(test::Shell(bin + "/nvpack create " + (dir / "out" / "movies.npf").string() + " " +
                          (dir / "packed").string() + " >/dev/null"),
              0);
    ASSERT_FALSE(fs::exists(dir / "out" / "cg" / "clip.mp4"));
    ASSERT_EQ(test::Shell("cd " + dir.string() + " && " + bin + "/nvrun --headless --fixed-clock --frames 100 "
                          "--screenshot 33:s1.png --screenshot 93:s2.png out 2>err.txt"),
              0)
        << test::ReadAll(dir / "err.txt");
    EXPECT_TRUE(ShowsMovieNear(dir / "s1.png", kColours[0]));
    EXPECT_TRUE(ShowsMovieNear(dir / "s2.png", kColours[1]));
    fs::remove_all(dir);
}

TEST(MoviePlayback, CutAndUndecodableFilesAreReportedAndTheGameGoesOn) {
    const std::vector<uint8_t> mp4 = Clip(kCodecs[0]);
    const std::vector<uint8_t> ogg = Clip(kCodecs[1]);
    // The MP4 index comes last: cut in half, the file has none.
    const std::vector<uint8_t> cut(mp4.begin(), mp4.begin() + static_cast<std::ptrdiff_t>(mp4.size() / 2));
    // Every picture's data overwritten: the container reads, the codec fails.
    std::vector<uint8_t> garbled = mp4;
    for (size_t at = 4; at + 4 < garbled.size(); ++at)
        if (std::memcmp(&garbled[at], "mdat", 4) == 0) {
            const size_t box = (size_t{garbled[at - 4]} << 24) | (size_t{garbled[at - 3]} << 16) |
                               (size_t{garbled[at - 2]} << 8) | garbled[at - 1];
            for (size_t i = at + 4; i < garbled.size() && i + 4 < at + box; ++i) garbled[i] = static_cast<uint8_t>(i * 7 + 3);
            break;
        }
    // An Ogg cut after two thirds (its headers and about a second of the
    // three) plays what is there and ends.
    const std::vector<uint8_t> shortOgg(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() * 2 / 3));
    struct Case {
        const char* tag;
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<const char*> texts;  // on stderr
        bool reported;
    } cases[] = {
        {"cut", "cut.mp4", cut, {"movie cg\\cut.mp4", "not a movie container", "動画を再生できませんでした"}, true},
        {"garbled", "bad.mp4", garbled, {"movie cg\\bad.mp4", "mpeg4", "no picture can be decoded"}, true},
        {"short", "short.ogv", shortOgg, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const test::GameRun g = RunGame(std::string("bad") + c.tag, std::string(R"(
global int $r[2]
SYSTEM_START:
  MOVIE file="cg/)") + c.name + R"(" action=1
  loop {
    MOVIE_GET playing result->$r[0]
    if $r[0] == 0 {
      break
    }
    WAIT frames=1
  }
  $r[1] = @frame_count
  END
)",
                                        -1, {{c.name, c.bytes}}, "--frames 400 --audio-out a.wav");
        EXPECT_EQ(g.exitCode, 0) << g.err;
        for (const char* t : c.texts) EXPECT_NE(g.err.find(t), std::string::npos) << g.err;
        const int64_t ended = VarValue(g.vars, 1);
        if (c.reported) {
            EXPECT_EQ(ended, 2) << g.vars;  // the report yields once
        } else {
            // About a second plays, then the game goes on.
            EXPECT_GT(ended, 20) << g.vars;
            EXPECT_LT(ended, 150) << g.vars;
        }
        fs::remove_all(g.dir);
    }
}

// The FFmpeg libraries are opened on the first movie. Where one cannot be
// loaded, or is not the library the player was built for, every movie is
// reported with the reason and the game goes on. A folder first on the
// library path stands in for such a machine: an empty file under one
// library's name, or another library under it.
TEST(MoviePlayback, WithoutUsableFfmpegLibrariesMoviesAreReportedAndTheGameGoesOn) {
    const std::vector<uint8_t> mp4 = Clip(kCodecs[0]);
    const std::string avformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    // Nothing else depends on swscale, so zlib under its name loads.
    const std::string swscale = "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
    struct Case {
        const char* tag;
        std::string soname;
        bool foreign;  // zlib under the name; otherwise an empty file
        std::string reason;
    } cases[] = {
        {"unloadable", avformat, false, "the FFmpeg library " + avformat + " cannot be loaded"},
        {"foreign", swscale, true, "the FFmpeg library " + swscale + " has no sws_freeContext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path libs = fs::temp_directory_path() / ("nvrt_libs_" + std::to_string(::getpid()) + c.tag);
        fs::create_directories(libs);
        if (c.foreign) {
            // zlib, as this program has it loaded.
            Dl_info zlib{};
            ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::zlibVersion), &zlib), 0);
            fs::create_symlink(zlib.dli_fname, libs / c.soname);
        } else {
            test::WriteBytes(libs / c.soname, {});
        }
        // Two movies: the second meets the same failure, not a retry.
        const test::GameRun g = RunGame(std::string("nolib") + c.tag, R"(
global int $r[2]
SYSTEM_START:
  MOVIE file="cg/a.mp4" action=1
  $r[0] = @frame_count
  MOVIE file="cg/a.mp4" action=1
  $r[1] = @frame_count
  END
)",
                                        -1, {{"a.mp4", mp4}}, "--frames 20", "LD_LIBRARY_PATH=" + libs.string());
        EXPECT_EQ(g.exitCode, 0) << g.err;
        const std::string line = "nvrun: movie cg\\a.mp4: " + c.reason;
        const size_t first = g.err.find(line);
        ASSERT_NE(first, std::string::npos) << g.err;
        EXPECT_NE(g.err.find(line, first + line.size()), std::string::npos) << g.err;
        EXPECT_EQ(VarValue(g.vars, 1), VarValue(g.vars, 0) + 1) << g.vars;  // each report yields once
        fs::remove_all(libs);
        fs::remove_all(g.dir);
    }
}

}  // namespace
}  // namespace nv::testing
