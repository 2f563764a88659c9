// GPU presentation's cost on the CPU: one 1920 x 1080 frame presented in a
// 3840 x 2160 window through the GPU path (the one upload and the draw
// submission; no read-back), against the copy of the same frame
// (BM_Memcpy/1080p) and against the CPU presentation a player would
// otherwise get (bilinear scaling on the worker pool into the same window).
//
// The GPU figure to read is the CPU time of the presenting thread: on a
// machine without a GPU the offscreen context's rasteriser (Mesa's
// llvmpipe) runs on threads of its own, which are the GPU's work, and its
// real time then measures that software rasteriser, not presentation. Its
// triangle setup does run on the presenting thread, so /upload_only (the
// upload without the draw) shows what the upload alone costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_window.h"
#include "graphics/layer/compose_workers.h"
#include "platform/display_settings.h"
#include "platform/scaling_buffer.h"
#include "present/gpu_present.h"
#include "present/scalers.h"

namespace {

using namespace nv;

constexpr int kSrcW = 1920, kSrcH = 1080, kDstW = 3840, kDstH = 2160;

// Slot 0: a 1920 x 1080 root in a 3840 x 2160 window (window mode).
struct Window4k : bench::BenchWindow {
    Window4k() : BenchWindow(kSrcW, kSrcH, kDstW, kDstH, false, 7) {}
};

void PresentGpu(benchmark::State& state, bool uploadOnly) {
    Window4k w;
    g_present.gpuDrawing = 1;
    g_present.gpuQuality = 3;
    if (StartGpuPresentation() != 0) {
        state.SkipWithError("no OpenGL context through EGL");
        return;
    }
    g_gpu.readBackWindow = false;  // a window shows the frame without one
    // The upload alone: what a playing movie leaves of presentation.
    g_gpu.moviePlaying = uploadOnly;
    w.Present();                   // the texture and the window buffer are made once
    for (auto _ : state) w.Present();
    if (!g_present.gpuDrawing) state.SkipWithError("the GPU path fell back to the CPU");
    GpuReleaseAll();
    g_gpu = GpuState{};
}

void Memcpy1080p(benchmark::State& state) {
    const auto src = bench::RandomPicture(kSrcW, kSrcH, 7);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), static_cast<size_t>(kSrcW) * kSrcH * 4);
        benchmark::ClobberMemory();
    }
}

void PresentCpuBilinear(benchmark::State& state) {
    StartWorkers(2);
    RegisterScalerJobs();
    {
        Window4k w;
        GrowScalingBuffer(kDstW, kDstH);
        for (auto _ : state) w.Present();
        FreeScalingBuffer();
    }
    StopWorkers();
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("BM_PresentGpu/1080p_to_4k", PresentGpu, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PresentGpu/1080p_to_4k/upload_only", PresentGpu, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Memcpy/1080p", Memcpy1080p)->Unit(benchmark::kMillisecond);
    // Its work runs on the worker pool, so the whole process's CPU time is
    // the figure to compare.
    benchmark::RegisterBenchmark("BM_PresentCpuBilinear/1080p_to_4k", PresentCpuBilinear)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    return true;
}();

}  // namespace
