// CPU presentation: the bilinear scaler at a typical upscale (threaded on the
// worker pool with packed arithmetic, and the single-threaded variant), and
// one whole fullscreen present of a 1280 x 720 picture on a 1920 x 1080 screen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "graphics/layer/compose_workers.h"
#include "graphics/layer/layer_record.h"
#include "graphics/pixel/pixel_primitives.h"
#include "platform/window_slots.h"
#include "present/present.h"
#include "present/scalers.h"
#include "sys/headless/headless_sys.h"

namespace {

using namespace nv;

constexpr int kSrcW = 1280, kSrcH = 720, kDstW = 1920, kDstH = 1080;

std::vector<uint8_t> Picture(int w, int h) {
    std::mt19937 rng(1);
    std::vector<uint8_t> p(static_cast<size_t>(w) * (h + 1) * 4 + 4);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
}

void ScaleBilinear(benchmark::State& state, bool threaded) {
    InitPixelRoutines();
    StartWorkers(2);
    const auto src = Picture(kSrcW, kSrcH);
    std::vector<uint8_t> dst(static_cast<size_t>(kDstW) * (kDstH + 1) * 4 + 4);
    const int x1 = 100 * (kSrcW - 1), y1 = 100 * (kSrcH - 1);
    for (auto _ : state) {
        if (threaded)
            BilinearScaleThreaded(dst.data(), src.data(), 0, 0, x1, y1, kSrcW, kSrcH, 100 * kDstW, 100 * kDstH);
        else
            BilinearScaleSingle(dst.data(), src.data(), 0, 0, x1, y1, kSrcW, kSrcH, 100 * kDstW, 100 * kDstH);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
    StopWorkers();
}

void PresentFrame(benchmark::State& state) {
    InitPixelRoutines();
    StartWorkers(2);
    UseHeadlessSys(false);
    g_headless.desktopW = kDstW;
    g_headless.desktopH = kDstH;
    ResetWindowSlots();
    auto px = Picture(kSrcW, kSrcH);
    LayerRecord rec;
    rec.width = kSrcW;
    rec.height = kSrcH;
    rec.pixels = px.data();
    NamedNode node;
    node.payloadKind = PayloadKind::Layer;
    node.payload = &rec;
    SysWindowDesc d;
    d.clientW = kDstW;
    d.clientH = kDstH;
    g_sys.windows.createWindow(0, d);
    WindowSlot& s = g_slots[0];
    s.hasWindow = s.displayEnabled = 1;
    s.root = &node;
    g_screen.fullscreen = 1;
    g_screen.screenW = g_screen.displayW = kDstW;
    g_screen.screenH = g_screen.displayH = kDstH;
    GrowScalingBuffer(kDstW, kDstH);
    for (auto _ : state) {
        rec.changed = 1;
        rec.presented = {0, 0, kSrcW - 1, kSrcH - 1};
        PresentSlot(0);
    }
    rec.pixels = nullptr;
    FreeScalingBuffer();
    ResetWindowSlots();
    StopWorkers();
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("BM_ScaleBilinear/1280x720to1920x1080/threaded", ScaleBilinear, true)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ScaleBilinear/1280x720to1920x1080/single", ScaleBilinear, false)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PresentFrame", PresentFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace
