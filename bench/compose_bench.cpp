// Frame composition: a 1920x1080 window with 8 full-screen layers (mixed
// modes, alpha, one rule transition) recomposed whole with 1 and 2 workers,
// and an idle frame where nothing is dirty.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graphics/layer/compose.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv {
namespace {

constexpr int kW = 1920, kH = 1080;

struct LayerDef {
    uint8_t mode;
    int16_t opacity;
    bool alpha;
    bool rule;
};

// Bottom to top. The bottom layer is opaque and covers the window, so the
// clearing pass is skipped and all 8 layers are drawn.
constexpr LayerDef kLayers[8] = {
    {0, 256, false, false},  // background: copy
    {0, 256, true, false},   // normal with alpha
    {3, 200, false, false},  // multiply, partial opacity
    {5, 256, true, false},   // screen with alpha
    {1, 256, false, false},  // add
    {0, 256, false, true},   // rule transition
    {10, 180, true, false},  // overlay with alpha, partial opacity
    {0, 128, true, false},   // normal with alpha at half opacity
};

void FillRandom(LayerRecord& r, uint32_t seed) {
    std::mt19937 rng(seed);
    auto* p = reinterpret_cast<uint32_t*>(r.pixels);
    for (size_t i = 0; i < size_t(r.width) * r.height; ++i) p[i] = rng();
}

void BuildScene(int h = kH) {
    InitPixelRoutines();
    InitLayerTree(kW, h);
    CreateGroupLayer("rules", 1, 1, 0);
    NamedNode* rule = CreateLayerNode("rules/wipe", false, 0);
    LayerRecord* rr = AttachNewRecord(rule);
    ResizeLayerPixels(*rr, kW, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kW; ++x) std::memset(rr->Row(y) + 4 * x, (x * 255) / (kW - 1), 4);
    for (int i = 0; i < 8; ++i) {
        NamedNode* n = CreateLayerNode("W0/l" + std::to_string(i), false, i);
        LayerRecord* r = AttachNewRecord(n);
        ResizeLayerPixels(*r, kW, h);
        FillRandom(*r, 1234u + i);
        r->blendMode = kLayers[i].mode;
        r->opacity = kLayers[i].opacity;
        r->hasAlpha = kLayers[i].alpha;
        if (kLayers[i].rule) {
            r->ruleName = ":rules/wipe";
            r->ruleProgress = 128;
            r->ruleSoftness = 64;
        }
    }
}

int ComposeOneFrame() {
    uint8_t composed = 0;
    int rc = ComposeWindow(g_layers.w0, true, composed);
    ResetDirtyState(g_layers.root);
    return rc;
}

// Recomposes the built scene whole every iteration on `threads` workers, then
// takes the scene and any composer setting down again.
void ComposeWholeFrames(benchmark::State& state, int threads) {
    StartWorkers(threads);
    for (auto _ : state) {
        MarkGroupDirty(g_layers.w0);
        benchmark::DoNotOptimize(ComposeOneFrame());
    }
    g_composer = {};
    StopWorkers();
    ShutdownLayerTree();
}

void BM_ComposeFrame(benchmark::State& state) {
    BuildScene();
    ComposeWholeFrames(state, static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
    state.counters["layers"] = 8;
}
BENCHMARK(BM_ComposeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with other band sizes (KiB of the target per band; 8192 is
// one band per worker, i.e. every child drawn over all of its rows in turn).
void BM_ComposeFrameBands(benchmark::State& state) {
    BuildScene();
    g_composer.bandBytes = static_cast<size_t>(state.range(1)) * 1024;
    ComposeWholeFrames(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ComposeFrameBands)
    ->ArgsProduct({{1, 2}, {32, 64, 128, 256, 512, 8192}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frame with other row pieces (bytes handed to a row routine at a
// time while the next row's piece is fetched; 8192 is a whole row).
void BM_ComposeFrameChunks(benchmark::State& state) {
    BuildScene();
    g_composer.chunkBytes = static_cast<size_t>(state.range(1));
    ComposeWholeFrames(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ComposeFrameChunks)
    ->ArgsProduct({{1, 2}, {256, 512, 1024, 2048, 8192}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The memory floor of that frame: every byte the composer must read (the 8
// pictures and the rule image) read once and the target written once, with
// the least arithmetic (a byte-wise OR), on 1 or 2 threads. The buffers come
// from the picture allocator, so they sit in the same kind of pages as the
// layers. BM_ComposeFrame cannot beat this on the same machine; their ratio is
// what composition itself costs.
void BM_FrameMemoryFloor(benchmark::State& state) {
    constexpr size_t kWords = size_t{kW} * kH / 2;
    constexpr int kSources = 9;
    struct Buffer {
        uint64_t* p = reinterpret_cast<uint64_t*>(AllocLayerPixels(kW, kH, nullptr));
        ~Buffer() { FreeLayerPixels(reinterpret_cast<uint8_t*>(p)); }
    };
    std::vector<Buffer> sources(kSources);
    Buffer target;
    for (int i = 0; i < kSources; ++i)
        for (size_t j = 0; j < kWords; ++j) sources[i].p[j] = j * 0x9E3779B97F4A7C15ull + i;
    std::memset(target.p, 0, kWords * 8);
    const int threads = static_cast<int>(state.range(0));
    auto pass = [&](int first, int last) {
        constexpr size_t kRowWords = size_t{kW} / 2;
        for (size_t j = first * kRowWords; j < last * kRowWords; ++j) {
            uint64_t v = 0;
            for (int i = 0; i < kSources; ++i) v |= sources[i].p[j];
            target.p[j] = v;
        }
    };
    for (auto _ : state) {
        if (threads == 1) {
            pass(0, kH);
        } else {
            std::thread other(pass, kH / 2, kH);
            pass(0, kH / 2);
            other.join();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}
BENCHMARK(BM_FrameMemoryFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 8 layers only `h` rows high, so that every picture stays in the
// core's own cache: what the frame costs in arithmetic alone, per window row.
void BM_ComposeShortFrame(benchmark::State& state) {
    const int h = static_cast<int>(state.range(1));
    BuildScene(h);
    ComposeWholeFrames(state, static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * h);
}
BENCHMARK(BM_ComposeShortFrame)->ArgsProduct({{1, 2}, {8, 16}})->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ComposeIdleFrame(benchmark::State& state) {
    BuildScene();
    StartWorkers(2);
    ComposeOneFrame();
    for (auto _ : state) benchmark::DoNotOptimize(ComposeOneFrame());
    StopWorkers();
    ShutdownLayerTree();
}
BENCHMARK(BM_ComposeIdleFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace nv
