// Audio outputs: the WAV file of a headless run (byte-for-byte reproducible
// with the fixed clock, the recording's samples inside it), and the sound
// thread running free against a real-time output (SDL's dummy driver).
#include <SDL.h>

#include <cstdlib>

#include "sound_fixture.h"
#include "sys/headless/wav_audio_out.h"
#include "sys/sdl/sdl_audio.h"

namespace nv::testing {
namespace {

class SoundOutputTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("nvrt-soundout-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        g_files = FileAccessPaths{};
        g_files.gameFolder = kSoundsFolder;
        ClearPackIndex();
        ResetReports();
    }
    void TearDown() override {
        SoundShutdown();
        WavOutClose();
        MixerReset();
        g_files = FileAccessPaths{};
        UseHeadlessSys(false);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A fixed-clock run: 60 frames a second for `frames` frames, the voice
    // started at frame 3 with a fade-in, panned and slowed down on the way.
    std::vector<uint8_t> FixedClockRun(const std::string& path, int frames) {
        UseHeadlessSys(true, 0);
        g_headless.logBoxes = false;
        EXPECT_TRUE(WavOutOpen(path, 44100, false));
        SoundStartup(true, true);
        NamedNode* v = nullptr;
        uint32_t acc = 0;
        for (int f = 0; f < frames; ++f) {
            if (f == 3) {
                {
                    GlobalLockGuard lock(g_globalLock);
                    v = SoundNewNode(g_sound.current, "v", false, 1);
                    SoundOf(v)->format = kSoundOgg;
                }
                SoundWaitDone(SoundEnqueue(v, kSndLoad, 0, kOggStereo44));
                SoundEnqueue(v, kSndSetPan, 180);
                SoundEnqueue(v, kSndSetSpeed, 200);
                SoundWaitDone(SoundEnqueue(v, kSndPlay, 120));
            }
            // Frame pacing of 60 frames a second: 16, 17, 17, 16, 17, 17 ...
            acc += 1000;
            const uint32_t step = acc / 60;
            acc %= 60;
            g_headless.virtualNow += step;
            SoundStep();
            WavOutAdvance(g_headless.virtualNow);
        }
        SoundShutdown();
        WavOutClose();
        return ReadHostFile(path);
    }
};

TEST_F(SoundOutputTest, FixedClockRunIsReproducibleByteForByte) {
    const auto a = FixedClockRun((dir / "a.wav").string(), 90);
    const auto b = FixedClockRun((dir / "b.wav").string(), 90);
    ASSERT_GT(a.size(), 44u);
    EXPECT_EQ(a, b);
    // A complete WAV header around 89 frames' worth of audio.
    WavInfo info;
    ASSERT_EQ(ParseWavImage(a, &info), 0);
    EXPECT_EQ(info.format.rate, 44100u);
    EXPECT_EQ(info.format.channels, 2);
    EXPECT_EQ(info.dataSize, a.size() - 44);
    const uint32_t ms = 89 * 1000 / 60 + 1;  // the clock after the first frame counts
    EXPECT_NEAR(static_cast<double>(info.dataSize / 4), 44100.0 * ms / 1000, 50);
    // The voice is in there (not silence).
    size_t loud = 0;
    for (size_t i = 44; i + 1 < a.size(); i += 2) loud += std::abs(int16_t(a[i] | a[i + 1] << 8)) > 100;
    EXPECT_GT(loud, 1000u);
}

TEST_F(SoundOutputTest, FileHoldsTheRecordingsSamples) {
    UseHeadlessSys(true, 0);
    g_headless.logBoxes = false;
    const std::string path = (dir / "c.wav").string();
    ASSERT_TRUE(WavOutOpen(path, 48000, false));
    SoundStartup(true, true);
    WavOutAdvance(0);
    NamedNode* v;
    {
        GlobalLockGuard lock(g_globalLock);
        v = SoundNewNode(g_sound.current, "v", false, 1);
        SoundOf(v)->format = kSoundWav;
    }
    SoundWaitDone(SoundEnqueue(v, kSndLoad, 0, kWavMono48));
    SoundEnqueue(v, kSndSetVolume, 256);
    SoundWaitDone(SoundEnqueue(v, kSndPlay, 0));
    g_headless.virtualNow += 1;  // the immediate ramp reaches full volume
    SoundStep();
    const uint64_t at = WavOutFrames();
    for (int f = 0; f < 60; ++f) {
        g_headless.virtualNow += 10;
        WavOutAdvance(g_headless.virtualNow - 1);
        SoundStep();
    }
    WavOutClose();
    const auto out = ReadHostFile(path);
    const auto src = ReadHostFile(HostPath(kWavMono48));
    WavInfo si;
    ASSERT_EQ(ParseWavImage(src, &si), 0);
    ASSERT_GT(out.size(), 44 + 4 * (at + 20000));
    for (uint64_t k = 0; k < 20000; ++k) {
        const size_t o = 44 + 4 * (at + k);
        const int16_t l = static_cast<int16_t>(out[o] | out[o + 1] << 8);
        const int16_t r = static_cast<int16_t>(out[o + 2] | out[o + 3] << 8);
        const int16_t s = static_cast<int16_t>(src[si.dataOffset + 2 * k] | src[si.dataOffset + 2 * k + 1] << 8);
        ASSERT_EQ(l, s) << k;
        ASSERT_EQ(r, s) << k;
    }
}

TEST_F(SoundOutputTest, FreeRunningThreadWithRealTimeOutput) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    UseHeadlessSys(false);
    g_headless.logBoxes = false;
    if (!SdlAudioAttach()) GTEST_SKIP() << "SDL has no dummy audio driver: " << SDL_GetError();
    SoundStartup(true, false);
    ASSERT_EQ(SoundAvailableVariable(), 1);
    NamedNode* v;
    {
        GlobalLockGuard lock(g_globalLock);
        v = SoundNewNode(g_sound.current, "v", false, 1);
        SoundOf(v)->format = kSoundOgg;
    }
    SoundWaitDone(SoundEnqueue(v, kSndLoad, 0, kOggLong48));
    SoundWaitDone(SoundEnqueue(v, kSndPlay, 50));
    g_sys.clock.sleepMs(400);
    int64_t played;
    int8_t state;
    {
        GlobalLockGuard lock(g_globalLock);
        played = SoundOf(v)->playedBytes;
        state = SoundOf(v)->state;
    }
    EXPECT_EQ(state, kVoicePlaying);
    EXPECT_GT(played, 192000 / 10);  // the device took audio in real time
    SoundWaitDone(SoundEnqueue(v, kSndPause, 1));
    SoundWaitDone(SoundEnqueue(v, kSndPause, 0));
    SoundShutdown();
    SdlAudioDetach();
    EXPECT_EQ(SoundFailure(), 0);
    EXPECT_EQ(MixerBufferCount(), 0);
}

// Without a device the run goes on without sound, and the terminal gets one
// line of ours, not the sound libraries' own complaints.
TEST_F(SoundOutputTest, NoDeviceSaysSoInOneLine) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    const bool opened = SdlAudioAttach();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(opened);
    EXPECT_EQ(err, "no sound device: running without sound\n");
    EXPECT_EQ(g_sys.audio, nullptr);
    SdlAudioDetach();  // nothing was opened: a no-op
}

}  // namespace
}  // namespace nv::testing
