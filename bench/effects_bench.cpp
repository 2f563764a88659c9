// Image effects on a 1920x1080 picture: the blur with radius 8 (with and
// without alpha), the swirl, and a cheap colour effect for scale. The output
// picture is made once, as the command would make it per call; the effects
// themselves allocate nothing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/effects.h"

namespace nv {
namespace {

constexpr int kW = 1920, kH = 1080;

struct Pictures {
    std::vector<uint8_t> src, out;
    EffectArgs args;
    Pictures(int64_t a, bool hasAlpha) : src(size_t{kW} * kH * 4), out(size_t{kW} * kH * 4) {
        std::mt19937 rng(11);
        for (size_t i = 0; i < src.size(); i += 4) {
            const uint32_t v = rng();
            std::memcpy(&src[i], &v, 4);
        }
        args.src = {src.data(), kW, kH};
        args.rect = {0, 0, kW - 1, kH - 1};
        args.a = a;
        args.hasAlpha = hasAlpha;
        args.out = {out.data(), kW, kH};
    }
};

void RunEffect(benchmark::State& state, void (*effect)(const EffectArgs&), int64_t a, bool hasAlpha) {
    Pictures p(a, hasAlpha);
    for (auto _ : state) {
        effect(p.args);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void BM_Blur(benchmark::State& state) { RunEffect(state, EffectBlur, 8, false); }
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond);

void BM_Blur_Alpha(benchmark::State& state) { RunEffect(state, EffectBlur, 8, true); }
BENCHMARK(BM_Blur_Alpha)->Unit(benchmark::kMillisecond);

void BM_Swirl(benchmark::State& state) { RunEffect(state, EffectSwirl, 3600, false); }
BENCHMARK(BM_Swirl)->Unit(benchmark::kMillisecond);

void BM_Sepia(benchmark::State& state) { RunEffect(state, EffectSepia, 0, false); }
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nv
