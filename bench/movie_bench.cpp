// Movie decoding cost: the FFmpeg player of the system layer stepping
// through a 1080p clip (MPEG-4 Part 2, two seconds at 25 frames per second,
// written by nvclip's library before the first run) and converting every
// picture to the screen format at 1920 x 1080, against the bare loop an
// FFmpeg user writes for the same work (read, send, receive, sws_scale into
// one BGRA buffer). Items are pictures. BM_MovieAvDriftLoaded (below)
// measures how well picture and sound stay together on a loaded machine.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "nvclip/clip_writer.h"
#include "sys/audio_mixer.h"
#include "sys/headless/headless_sys.h"
#include "sys/sys_movie.h"
#include "sys/sys_ops.h"

namespace {

using namespace nv;

constexpr int kW = 1920, kH = 1080;

const std::string& ClipPath() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("nvbench_movie_" + std::to_string(::getpid()) + ".mp4")).string();
        clip::ClipRecipe recipe;
        recipe.width = kW;
        recipe.height = kH;
        recipe.seconds = 2;
        recipe.audioCodec.clear();
        recipe.videoBitRate = 8000000;
        recipe.colours = {0xE0607A, 0x87B5E8};
        if (!clip::WriteClip(p, recipe).empty()) return std::string();
        return p;
    }();
    return path;
}

void BM_MovieDecode1080p(benchmark::State& state) {
    const std::string& path = ClipPath();
    if (path.empty()) return state.SkipWithError("cannot write the clip");
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const SysOps saved = g_sys;
    UseHeadlessSys(true, 1000);
    g_sys.audio = nullptr;
    int64_t pictures = 0;
    for (auto _ : state) {
        std::string error;
        SysMovie* m = kFfmpegMovieOps.open(file, "bench", true, &error);
        if (!m) {
            state.SkipWithError(error.c_str());
            break;
        }
        kFfmpegMovieOps.setPictureSize(m, kW, kH);
        kFfmpegMovieOps.play(m);
        // One picture a step: every picture is converted and shown once.
        while (!kFfmpegMovieOps.ended(m)) {
            if (const SysMovieFrame* p = kFfmpegMovieOps.update(m)) {
                benchmark::DoNotOptimize(p->pixels[0]);
                ++pictures;
            }
            g_sys.clock.sleepMs(40);
        }
        kFfmpegMovieOps.close(m);
    }
    g_sys = saved;
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_MovieDecode1080p)->Unit(benchmark::kMillisecond);

void BM_FfmpegDecodePeer(benchmark::State& state) {
    const std::string& path = ClipPath();
    if (path.empty()) return state.SkipWithError("cannot write the clip");
    std::vector<uint8_t> bgra(static_cast<size_t>(kW) * kH * 4);
    int64_t pictures = 0;
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return state.SkipWithError("open");
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {kW * 4, 0, 0, 0};
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           kW, kH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
                benchmark::DoNotOptimize(bgra[0]);
                ++pictures;
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0) drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_FfmpegDecodePeer)->Unit(benchmark::kMillisecond);

}  // namespace

// Audio/video drift on a loaded machine: a 60-second clip (320 x 240, 25
// frames per second, a tone) played in real time with its decoder thread,
// the sound pulled from the mixer by a device thread at 44100 Hz and two
// threads busy beside it; the frame loop asks for the due picture every
// 16 ms. Drift is how far the shown picture's time lies from the sound's
// play position when it is shown (samples rendered / rate): the counters
// give its largest and mean value in milliseconds and the dropped pictures.
// One iteration of sixty seconds.
void BM_MovieAvDriftLoaded(benchmark::State& state) {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("nvbench_drift_" + std::to_string(::getpid()) + ".mp4")).string();
        clip::ClipRecipe recipe;
        recipe.width = 320;
        recipe.height = 240;
        recipe.seconds = 60;
        return clip::WriteClip(p, recipe).empty() ? p : std::string();
    }();
    if (path.empty()) return state.SkipWithError("cannot write the clip");
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const SysOps saved = g_sys;
    UseHeadlessSys(false, 0);
    g_sys.audio = SoftAudioOps();
    MixerSetOutputRate(44100);
    g_sys.audio->openDevice();
    double maxDrift = 0, sumDrift = 0;
    int64_t shown = 0;
    uint64_t dropped = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> rendered{0};
        std::atomic<bool> voiceStarted{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < 2; ++i)
            busy.emplace_back([&stop] {
                volatile uint64_t x = 0;
                while (!stop.load(std::memory_order_relaxed)) x = x + 1;
            });
        std::string error;
        SysMovie* m = kFfmpegMovieOps.open(file, "drift", false, &error);
        if (!m) {
            stop = true;
            for (auto& t : busy) t.join();
            state.SkipWithError(error.c_str());
            break;
        }
        kFfmpegMovieOps.setPictureSize(m, 320, 240);
        // The device: 441 frames every 10 ms by the steady clock, counted
        // from the moment the voice starts.
        std::thread device([&] {
            std::vector<int16_t> out(2 * 441);
            auto next = std::chrono::steady_clock::now();
            while (!stop.load()) {
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
                MixerRender(out.data(), 441);
                if (voiceStarted.load()) rendered += 441;
            }
        });
        kFfmpegMovieOps.play(m);
        voiceStarted = true;
        auto next = std::chrono::steady_clock::now();
        while (!kFfmpegMovieOps.ended(m)) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            if (const SysMovieFrame* p = kFfmpegMovieOps.update(m)) {
                const double drift = std::abs(static_cast<double>(rendered.load()) / 44100 - p->seconds) * 1000;
                maxDrift = std::max(maxDrift, drift);
                sumDrift += drift;
                ++shown;
            }
        }
        dropped += kFfmpegMovieOps.droppedFrames(m);
        kFfmpegMovieOps.close(m);
        stop = true;
        device.join();
        for (auto& t : busy) t.join();
    }
    g_sys.audio->closeDevice();
    g_sys = saved;
    state.counters["max_drift_ms"] = maxDrift;
    state.counters["mean_drift_ms"] = shown ? sumDrift / static_cast<double>(shown) : 0;
    state.counters["pictures"] = static_cast<double>(shown);
    state.counters["dropped"] = static_cast<double>(dropped);
}
BENCHMARK(BM_MovieAvDriftLoaded)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
