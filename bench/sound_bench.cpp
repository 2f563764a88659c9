// Sound streaming cost: 32 Ogg Vorbis voices playing for one second of audio
// (the sound thread's refills, each reading on with the decoder its voice
// kept open, plus mixing every voice into the output), against decoding the
// same 32 seconds with one vorbisfile decoder straight through.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/global_lock.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"
#include "sound/sound_engine.h"
#include "sys/audio_mixer.h"
#include "sys/headless/headless_sys.h"

namespace {

using namespace nv;

constexpr const char* kFolder = "/usr/share/sounds";
constexpr const char* kFile = "freedesktop\\stereo\\alarm-clock-elapsed.oga";  // 48 kHz stereo, 6 s
constexpr const char* kHostFile = "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
constexpr int kVoices = 32;

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// 32 endless voices, staggered by a frame each, on an output at `rate`.
bool StartVoices(uint32_t rate, std::vector<int16_t>& out) {
    UseHeadlessSys(true, 1000);
    g_headless.logBoxes = false;
    g_sys.audio = SoftAudioOps();
    MixerSetOutputRate(rate);
    g_files = FileAccessPaths{};
    g_files.gameFolder = kFolder;
    ClearPackIndex();
    SoundStartup(true, true);
    out.resize(2 * rate / 60 + 2);
    for (int i = 0; i < kVoices; ++i) {
        NamedNode* v;
        {
            GlobalLockGuard lock(g_globalLock);
            v = SoundNewNode(g_sound.current, "v" + std::to_string(i), false, 1);
            SoundOf(v)->format = kSoundOgg;
        }
        SoundWaitDone(SoundEnqueue(v, kSndLoad, 0, kFile));
        SoundEnqueue(v, kSndSetVolume, 64);
        SoundWaitDone(SoundEnqueue(v, kSndPlay, 0));
        MixerRender(out.data(), rate / 60);
        g_headless.virtualNow += 16;
        SoundStep();
    }
    return SoundFailure() == 0 && MixerPlayingCount() == kVoices + 1;
}

// One second of frames: 60 output periods, a sound pass after each.
void OneSecond(uint32_t rate, std::vector<int16_t>& out, uint32_t& acc) {
    for (int f = 0; f < 60; ++f) {
        MixerRender(out.data(), rate / 60);
        acc += 1000;
        g_headless.virtualNow += acc / 60;
        acc %= 60;
        SoundStep();
    }
}

void MixVoices(benchmark::State& state, uint32_t rate) {
    std::vector<int16_t> out;
    if (!StartVoices(rate, out)) {
        state.SkipWithError("cannot start the voices (install sound-theme-freedesktop)");
        SoundShutdown();
        return;
    }
    uint32_t acc = 0;
    OneSecond(rate, out, acc);  // past the first fills
    for (auto _ : state) {
        OneSecond(rate, out, acc);
        benchmark::DoNotOptimize(out.data());
    }
    if (SoundFailure() != 0) state.SkipWithError("the sound thread failed");
    state.SetItemsProcessed(state.iterations() * kVoices * 48000);
    SoundShutdown();
    MixerReset();
}

void BM_Mix32Voices(benchmark::State& state) { MixVoices(state, 48000); }
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same with the output at 44100 Hz: every voice is resampled.
void BM_Mix32VoicesResampled(benchmark::State& state) { MixVoices(state, 44100); }
BENCHMARK(BM_Mix32VoicesResampled)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---- the peer: vorbisfile decoding the same 32 seconds straight through -------

struct Mem {
    const std::vector<uint8_t>* data;
    size_t pos = 0;
};

size_t MemRead(void* p, size_t size, size_t n, void* src) {
    Mem& m = *static_cast<Mem*>(src);
    const size_t left = m.data->size() - m.pos;
    const size_t k = std::min(size * n, left);
    std::memcpy(p, m.data->data() + m.pos, k);
    m.pos += k;
    return size ? k / size : 0;
}
int MemSeek(void* src, ogg_int64_t off, int whence) {
    Mem& m = *static_cast<Mem*>(src);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m.pos) : int64_t(m.data->size());
    if (base + off < 0 || base + off > int64_t(m.data->size())) return -1;
    m.pos = static_cast<size_t>(base + off);
    return 0;
}
long MemTell(void* src) { return static_cast<long>(static_cast<Mem*>(src)->pos); }

void BM_OggDecodePeer(benchmark::State& state) {
    const std::vector<uint8_t> file = ReadFile(kHostFile);
    if (file.empty()) {
        state.SkipWithError("install sound-theme-freedesktop");
        return;
    }
    std::vector<char> buf(4096);
    const int64_t want = int64_t{kVoices} * 48000 * 4;  // 32 seconds of 48 kHz stereo
    for (auto _ : state) {
        Mem m{&file};
        OggVorbis_File vf;
        if (ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell}) < 0) {
            state.SkipWithError("cannot open");
            return;
        }
        int64_t got = 0;
        int stream = 0;
        while (got < want) {
            const long r = ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &stream);
            if (r == 0) {
                ov_pcm_seek(&vf, 0);  // loop like the voices do
                continue;
            }
            if (r < 0) break;
            got += r;
            benchmark::DoNotOptimize(buf.data());
        }
        ov_clear(&vf);
    }
    state.SetItemsProcessed(state.iterations() * kVoices * 48000);
}
BENCHMARK(BM_OggDecodePeer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
