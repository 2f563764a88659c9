// CPU presentation: the bilinear scaler at a typical upscale (threaded on the
// worker pool with packed arithmetic, and the single-threaded variant), and
// one whole fullscreen present of a 1280 x 720 picture on a 1920 x 1080 screen.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_window.h"
#include "graphics/layer/compose_workers.h"
#include "graphics/pixel/pixel_primitives.h"
#include "platform/scaling_buffer.h"
#include "present/scalers.h"

namespace {

using namespace nv;

constexpr int kSrcW = 1280, kSrcH = 720, kDstW = 1920, kDstH = 1080;

void ScaleBilinear(benchmark::State& state, bool threaded) {
    InitPixelRoutines();
    StartWorkers(2);
    const auto src = bench::RandomPicture(kSrcW, kSrcH, 1);
    // Room for the 1920 x 1080 output plus one extra row and four bytes.
    std::vector<uint8_t> dst(static_cast<size_t>(kDstW) * (kDstH + 1) * 4 + 4);
    // Coordinates are in hundredths of a pixel: the source span ends at 127900 (pixel 1279) and
    // the output spans 192000 by 108000.
    const int x1 = 100 * (kSrcW - 1), y1 = 100 * (kSrcH - 1);
    for (auto _ : state) {
        if (threaded)
            BilinearScaleThreaded(dst.data(), src.data(), 0, 0, x1, y1, kSrcW, kSrcH, 100 * kDstW, 100 * kDstH);
        else
            BilinearScaleSingle(dst.data(), src.data(), 0, 0, x1, y1, kSrcW, kSrcH, 100 * kDstW, 100 * kDstH);
        benchmark::DoNotOptimize(dst.data());
    }
    // Items are output pixels, 2,073,600 per iteration.
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
    StopWorkers();
}

void PresentFrame(benchmark::State& state) {
    StartWorkers(2);
    {
        // Inner scope so the window is destroyed before the workers stop.
        bench::BenchWindow w(kSrcW, kSrcH, kDstW, kDstH, true, 1);
        // The scaling buffer is grown to the screen size before the timed presents and freed after
        // them.
        GrowScalingBuffer(kDstW, kDstH);
        for (auto _ : state) w.Present();
        FreeScalingBuffer();
    }
    StopWorkers();
}

const bool kRegistered = [] {
    // The trailing bool is passed through to ScaleBilinear; real time is measured because the
    // threaded variant does its work on the worker pool.
    benchmark::RegisterBenchmark("BM_ScaleBilinear/1280x720to1920x1080/threaded", ScaleBilinear, true)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ScaleBilinear/1280x720to1920x1080/single", ScaleBilinear, false)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PresentFrame", PresentFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace
