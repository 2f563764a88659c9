/*
 * Writes the software mixer's output into a WAV file through a single WavOut record, whose mutex
 * guards the file and the counters. Opening writes a header with zero sizes, sets the mixer rate
 * and installs SoftAudioOps. Advance turns the milliseconds since its first call into a target
 * frame count and renders the shortfall in chunks. Either WavOutAdvance or the writer thread,
 * which wakes every 5 ms, drives it. Closing stops the thread and then rewrites the header with
 * the final size.
 */
#include "sys/headless/wav_audio_out.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/bytes.h"
#include "sys/audio_mixer.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// One chunk is 1024 stereo 16-bit frames, which is 4 KiB.
constexpr uint32_t kChunkFrames = 1024;

struct WavOut {
    std::mutex mutex;               // file and counters
    FILE* file = nullptr;
    uint32_t rate = 44100;
    uint64_t frames = 0;            // frames written
    bool started = false;
    uint32_t startMs = 0;
    std::array<int16_t, 2 * kChunkFrames> chunk{};
    std::thread writer;
    std::atomic<bool> stop{false};
};

WavOut& W() {
    static WavOut w;
    return w;
}

std::array<uint8_t, 44> Header(uint32_t rate, uint64_t frames) {
    const uint64_t data = frames * 4;
    // The clamp keeps 36 + dataSize inside uint32. At 44100 Hz, one second is 44100 frames, which
    // gives dataSize 176400 and RIFF size 176436.
    const uint32_t dataSize = data > 0xFFFFFFF0u - 36 ? 0xFFFFFFF0u - 36 : static_cast<uint32_t>(data);
    ByteWriter b;
    b.bytes(std::string_view("RIFF"));
    b.u32(36 + dataSize);
    b.bytes(std::string_view("WAVEfmt "));
    b.u32(16);
    b.u16(1);
    b.u16(2);
    b.u32(rate);
    b.u32(rate * 4);
    b.u16(4);
    b.u16(16);
    b.bytes(std::string_view("data"));
    b.u32(dataSize);
    std::array<uint8_t, 44> h{};
    std::copy(b.out.begin(), b.out.end(), h.begin());
    return h;
}

// Renders and writes n frames (caller holds the mutex).
void WriteFrames(WavOut& w, uint64_t n) {
    while (n > 0) {
        // For example, n = 2500 renders 1024, 1024, then 452 frames.
        const uint32_t k = static_cast<uint32_t>(n < kChunkFrames ? n : kChunkFrames);
        MixerRender(w.chunk.data(), k);
        if (w.file) std::fwrite(w.chunk.data(), 4, k, w.file);
        w.frames += k;
        n -= k;
    }
}

void Advance(WavOut& w, uint32_t nowMs) {
    if (!w.started) {
        w.started = true;
        w.startMs = nowMs;
        return;
    }
    // Subtracting in uint32 keeps the elapsed time right across a wrap of the millisecond clock.
    // The widening to 64 bits keeps elapsed * rate from overflowing. For example, 250 ms at 44100
    // Hz is 11025 frames due.
    const uint64_t elapsed = static_cast<uint32_t>(nowMs - w.startMs);
    const uint64_t due = elapsed * w.rate / 1000;
    // frames never decreases, so a clock that has not moved past earlier calls writes nothing.
    if (due > w.frames) WriteFrames(w, due - w.frames);
}

void WriterMain() {
    WavOut& w = W();
    const auto t0 = std::chrono::steady_clock::now();
    while (!w.stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0)
                            .count();
        std::lock_guard l(w.mutex);
        // The +1 matches the start value 1 that WavOutOpen passes to Advance, so elapsed is the
        // milliseconds since t0.
        Advance(w, static_cast<uint32_t>(ms) + 1);
    }
}

}  // namespace

bool WavOutOpen(const std::string& path, uint32_t rate, bool realTime) {
    // This joins any running writer and closes the earlier file before the shared record is
    // reused.
    WavOutClose();
    WavOut& w = W();
    {
        std::lock_guard l(w.mutex);
        w.file = std::fopen(path.c_str(), "wb");
        // Failure returns here, before the mixer rate or g_sys.audio is touched.
        if (!w.file) return false;
        w.rate = rate;
        w.frames = 0;
        w.started = false;
        const auto h = Header(rate, 0);
        std::fwrite(h.data(), 1, h.size(), w.file);
    }
    MixerSetOutputRate(rate);
    g_sys.audio = SoftAudioOps();
    if (realTime) {
        // This reset is needed because the earlier WavOutClose left stop set.
        w.stop.store(false);
        {
            std::lock_guard l(w.mutex);
            Advance(w, 1);
        }
        w.writer = std::thread(WriterMain);
    }
    return true;
}

void WavOutAdvance(uint32_t nowMs) {
    WavOut& w = W();
    std::lock_guard l(w.mutex);
    if (w.file) Advance(w, nowMs);
}

void WavOutClose() {
    WavOut& w = W();
    // stop is set before the join; the thread sees it within one 5 ms sleep.
    w.stop.store(true);
    if (w.writer.joinable()) w.writer.join();
    std::lock_guard l(w.mutex);
    if (!w.file) return;
    const auto h = Header(w.rate, w.frames);
    // The zero-size header from WavOutOpen is overwritten in place.
    std::fseek(w.file, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), w.file);
    std::fclose(w.file);
    w.file = nullptr;
}

uint64_t WavOutFrames() {
    std::lock_guard l(W().mutex);
    return W().frames;
}

}  // namespace nv
