// Engine-level sound tests: the headless system layer with a fixed clock, the
// software mixer as the device, the sound thread in stepped mode, and a
// capture of everything the mixer renders.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/global_lock.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"
#include "sound/sound_engine.h"
#include "sys/audio_mixer.h"
#include "sys/headless/headless_sys.h"

namespace nv::testing {

// Real recordings from Debian packages (sound-theme-freedesktop, alsa-utils).
inline const char* kSoundsFolder = "/usr/share/sounds";
inline const char* kOggStereo44 = "freedesktop\\stereo\\complete.oga";            // 44100 Hz, 2 ch
inline const char* kOggLong48 = "freedesktop\\stereo\\alarm-clock-elapsed.oga";  // 48000 Hz, 2 ch, 6 s
inline const char* kOggOther = "freedesktop\\stereo\\bell.oga";
inline const char* kWavMono48 = "alsa\\Front_Center.wav";                         // 48000 Hz, 1 ch

inline std::string HostPath(std::string_view name) {
    std::string p = std::string(kSoundsFolder) + "/" + std::string(name);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

inline std::vector<uint8_t> ReadHostFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The reference decoder's output (oggdec, raw 16-bit little-endian signed).
inline std::vector<int16_t> OggdecReference(const std::string& path) {
    const std::string out = std::filesystem::temp_directory_path() /
                            ("nvrt-oggdec-" + std::to_string(::getpid()) + ".raw");
    const std::string cmd = "oggdec -Q -R -b 16 -e 0 -s 1 -o '" + out + "' '" + path + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<uint8_t> bytes = ReadHostFile(out);
    std::filesystem::remove(out);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

class SoundEngineTest : public ::testing::Test {
protected:
    std::vector<int16_t> captured;   // stereo frames the mixer rendered
    uint32_t rate = 44100;
    std::filesystem::path scratch;   // folder for made-up files

    void StartEngine(uint32_t outRate, const std::string& folder = kSoundsFolder) {
        rate = outRate;
        UseHeadlessSys(true, 1000);
        g_headless.logBoxes = false;
        g_sys.audio = SoftAudioOps();
        MixerSetOutputRate(outRate);
        g_files = FileAccessPaths{};
        g_files.gameFolder = folder;
        g_fileSources = ProjectFileSources{};
        ClearPackIndex();
        ResetReports();
        g_run = {};
        captured.clear();
        SoundStartup(true, true);
        Pass();  // the keep-alive voice starts
    }

    void SetUp() override {
        scratch = std::filesystem::temp_directory_path() /
                  ("nvrt-sound-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }

    void TearDown() override {
        SoundShutdown();
        EXPECT_EQ(MixerBufferCount(), 0);
        MixerReset();
        g_files = FileAccessPaths{};
        ResetReports();
        g_run = {};
        UseHeadlessSys(false);
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

    // One sound pass with the clock moved by `ms`, without rendering.
    void Pass(uint32_t ms = 0) {
        g_headless.virtualNow += ms;
        SoundStep();
    }

    // Renders `ms` of audio, then runs one pass at the new time.
    void Run(uint32_t ms) {
        const size_t frames = static_cast<size_t>(rate) * ms / 1000;
        const size_t at = captured.size();
        captured.resize(at + 2 * frames);
        MixerRender(captured.data() + at, static_cast<uint32_t>(frames));
        Pass(ms);
    }

    size_t CapturedFrames() const { return captured.size() / 2; }

    NamedNode* NewVoice(std::string_view name, int8_t format, NamedNode* parent = nullptr) {
        GlobalLockGuard lock(g_globalLock);
        NamedNode* n = SoundNewNode(parent ? parent : g_sound.current, name, false, 1);
        SoundOf(n)->format = format;
        return n;
    }

    NamedNode* NewGroup(std::string_view name, NamedNode* parent = nullptr) {
        GlobalLockGuard lock(g_globalLock);
        return SoundNewNode(parent ? parent : g_sound.current, name, true, 1);
    }

    void Command(NamedNode* n, uint8_t code, int32_t arg = 0, std::string_view name = {}) {
        SoundWaitDone(SoundEnqueue(n, code, arg, name));
    }

    // Snapshot of a voice's fields under the lock.
    template <class F>
    auto Read(NamedNode* n, F f) {
        GlobalLockGuard lock(g_globalLock);
        return f(*SoundOf(n));
    }
    int8_t StateOf(NamedNode* n) {
        return Read(n, [](const SoundState& s) { return s.state; });
    }

    // Loads and starts a voice at full volume and centre pan with a pass
    // budget: the capture starts exactly where the voice starts.
    void LoadAndPlay(NamedNode* n, std::string_view file, int32_t loops) {
        Command(n, kSndLoad, 0, file);
        ASSERT_EQ(StateOf(n), kVoiceReady) << "failure " << SoundFailure();
        {
            GlobalLockGuard lock(g_globalLock);
            SoundOf(n)->loopLimit = loops;
        }
        Command(n, kSndSetLoops, loops);
        Command(n, kSndSetVolume, 256);
        Command(n, kSndPlay, 0);
        Pass(1);  // the zero-length ramp reaches its target
        captured.clear();
    }

    void WriteScratch(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(scratch / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// Builds a WAV image: RIFF/WAVE with the given chunks in order.
struct WavBuilder {
    ByteWriter w;
    size_t riffSizeAt = 0;
    WavBuilder() {
        w.bytes(std::string_view("RIFF"));
        riffSizeAt = w.size();
        w.u32(0);
        w.bytes(std::string_view("WAVE"));
    }
    WavBuilder& Fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits, uint32_t size = 16) {
        ByteWriter f;
        f.u16(tag);
        f.u16(ch);
        f.u32(rate);
        f.u32(rate * ch * bits / 8);
        f.u16(static_cast<uint16_t>(ch * bits / 8));
        f.u16(bits);
        f.out.resize(size);
        return Chunk("fmt ", f.out);
    }
    WavBuilder& Chunk(std::string_view id, const std::vector<uint8_t>& payload) {
        w.bytes(id);
        w.u32(static_cast<uint32_t>(payload.size()));
        w.bytes(payload);
        if (payload.size() & 1) w.u8(0);
        return *this;
    }
    std::vector<uint8_t> Done() {
        w.patchU32(riffSizeAt, static_cast<uint32_t>(w.size() - 8));
        return w.out;
    }
};

}  // namespace nv::testing
