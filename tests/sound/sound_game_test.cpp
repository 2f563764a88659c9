// A game that plays a sound, built with nvasm and run with
// `nvrun --headless --fixed-clock --audio-out`: the WAV file holds the
// recording's own samples where the script started it, and two runs write
// the same bytes.
#include <gtest/gtest.h>

#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/sound_engine.h"

namespace {

namespace fs = std::filesystem;

const char* kRecording = "/usr/share/sounds/alsa/Front_Center.wav";  // 48 kHz mono

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

using nv::test::Shell;

class SoundGameTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nvrt-soundgame-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Builds the game; the recording goes beside the compiled files.
    void Build(const std::string& source, const std::string& config) {
        std::ofstream(dir / "src" / "main.nvs") << source;
        std::ofstream(dir / "src" / "project.cfg") << config;
        const std::string bin = NV_BIN_DIR;
        ASSERT_EQ(Shell(bin + "/nvasm build " + (dir / "src").string() + " " + (dir / "out").string() +
                        " 2>" + (dir / "asm.txt").string()),
                  0);
        fs::create_directories(dir / "out" / "se");
        fs::copy_file(kRecording, dir / "out" / "se" / "voice.wav");
    }

    int Run(const std::string& wav, const std::string& extra = "") {
        return Shell(std::string(NV_BIN_DIR) + "/nvrun --headless --fixed-clock --frames 200 --dump-vars " +
                     (dir / "vars.json").string() + " --audio-out " + (dir / wav).string() + " " + extra +
                     " " + (dir / "out").string() + " 2>" + (dir / "err.txt").string());
    }

    std::string Vars() {
        std::ifstream f(dir / "vars.json");
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

const char* kGame = R"(
global int $available = 0
global int $length = 0
global int $playing = 0
global int $after = 0

SYSTEM_START:
  $available = @sound_available
  WAIT frames=10
  SOUND path="voice" file="se/voice" play=1 loops=1 volume=256
  SOUND_GET path="voice" length_ms result->$length
  WAIT frames=30
  SOUND_GET path="voice" playing result->$playing
  WAIT frames=120
  SOUND_GET path="voice" playing result->$after
  END
)";

TEST_F(SoundGameTest, PlaysIntoTheAudioFileReproducibly) {
    Build(kGame, "sound = 1\nsound_order = wav ogg\n");
    ASSERT_EQ(Run("a.wav"), 0) << ReadBytes(dir / "err.txt").size();
    // Sound available, the length of the recording, playing after 30 frames,
    // ended by itself (one pass) 120 frames later.
    const std::string vars = Vars();
    EXPECT_NE(vars.find("{\"number\": 1000, \"type\": \"int\", \"dims\": [], \"values\": [1]}, "
                        "{\"number\": 1001, \"type\": \"int\", \"dims\": [], \"values\": [1428]}, "
                        "{\"number\": 1002, \"type\": \"int\", \"dims\": [], \"values\": [1]}, "
                        "{\"number\": 1003, \"type\": \"int\", \"dims\": [], \"values\": [0]}"),
              std::string::npos)
        << vars;
    ASSERT_EQ(Run("b.wav"), 0);
    const auto a = ReadBytes(dir / "a.wav");
    const auto b = ReadBytes(dir / "b.wav");
    ASSERT_GT(a.size(), 44u);
    EXPECT_EQ(a, b);

    // The recording's samples appear in the file at the rate they were
    // recorded at, resampled from 48000 to the file's 44100 Hz; check the
    // level matches: the loudest sample of the capture is near the source's.
    const auto src = ReadBytes(kRecording);
    nv::WavInfo si, oi;
    ASSERT_EQ(nv::ParseWavImage(src, &si), 0);
    ASSERT_EQ(nv::ParseWavImage(a, &oi), 0);
    EXPECT_EQ(oi.format.rate, 44100u);
    int peakSrc = 0, peakOut = 0;
    for (uint32_t i = 0; i + 1 < si.dataSize; i += 2)
        peakSrc = std::max(peakSrc, std::abs(int16_t(src[si.dataOffset + i] | src[si.dataOffset + i + 1] << 8)));
    for (uint32_t i = 0; i + 1 < oi.dataSize; i += 2)
        peakOut = std::max(peakOut, std::abs(int16_t(a[oi.dataOffset + i] | a[oi.dataOffset + i + 1] << 8)));
    EXPECT_GT(peakSrc, 1000);
    EXPECT_NEAR(peakOut, peakSrc, peakSrc / 20);
    // Nothing before the script started the voice (frame 10).
    for (uint32_t i = 0; i < 4 * 44100 / 10 && i + 1 < oi.dataSize; i += 2)
        ASSERT_EQ(a[oi.dataOffset + i] | a[oi.dataOffset + i + 1] << 8, 0) << i;
}

TEST_F(SoundGameTest, ProjectWithoutSoundPlaysNothing) {
    Build(kGame, "sound = 0\n");
    ASSERT_EQ(Run("c.wav"), 0);
    const auto c = ReadBytes(dir / "c.wav");
    nv::WavInfo ci;
    ASSERT_EQ(nv::ParseWavImage(c, &ci), 0);
    EXPECT_GT(ci.dataSize, 0u);
    for (uint32_t i = 0; i < ci.dataSize; ++i) ASSERT_EQ(c[ci.dataOffset + i], 0) << i;
    EXPECT_NE(Vars().find("{\"number\": 1000, \"type\": \"int\", \"dims\": [], \"values\": [0]}"),
              std::string::npos)
        << Vars();
}

}  // namespace
