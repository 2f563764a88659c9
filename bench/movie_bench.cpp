// Movie decoding cost: the FFmpeg player of the system layer stepping
// through a 1080p clip (MPEG-4 Part 2, two seconds at 25 frames per second,
// written by nvclip's library before the first run) and converting every
// picture to the screen format at 1920 x 1080, against the bare loop an
// FFmpeg user writes for the same work (read, send, receive, sws_scale into
// one BGRA buffer). Items are pictures.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nvclip/clip_writer.h"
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
        clip::ClipSpec spec;
        spec.width = kW;
        spec.height = kH;
        spec.seconds = 2;
        spec.audioCodec.clear();
        spec.videoBitRate = 8000000;
        spec.colours = {0xE0607A, 0x87B5E8};
        if (!clip::WriteClip(p, spec).empty()) return std::string();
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
