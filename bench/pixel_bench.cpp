// Row throughput of the blend routines (one 1920-pixel row, the width of a
// full-HD frame) for every mode, opaque and alpha sources, full and partial
// opacity; memcpy and pixman's compositing of the same row as the peers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_primitives.h"

#ifdef NV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace nv {
namespace {

// Opacity used for the partial cases, against the 256 that BlendRow passes for full opacity.
constexpr int kPartialOpacity = 200;

// Two rows from a fixed seed, so every benchmark blends the same data; source alpha is random
// while every destination pixel has its top byte set to 0xFF.
struct RowPair {
    std::vector<uint32_t> src, dst;
    explicit RowPair(size_t pixels) : src(pixels), dst(pixels) {
        std::mt19937 rng(1234);
        for (auto& p : src) p = rng();
        for (auto& p : dst) p = rng() | 0xFF000000u;
    }
};

void BlendRow(benchmark::State& state, int mode, bool alpha, bool full) {
    InitPixelRoutines();
    const size_t pixels = static_cast<size_t>(state.range(0));
    RowPair rows(pixels);
    const int opacity = full ? 256 : kPartialOpacity;
    // The routine is chosen once, after InitPixelRoutines and outside the timed loop, so only the
    // row blend itself is measured.
    const BlendRowFn fn = SelectBlendRow(alpha, mode, opacity);
    auto* d = reinterpret_cast<uint8_t*>(rows.dst.data());
    const auto* s = reinterpret_cast<const uint8_t*>(rows.src.data());
    for (auto _ : state) {
        // The length is in bytes, four per pixel; the destination is not restored, so each
        // iteration blends onto the previous result.
        fn(d, s, opacity, pixels * 4);
        benchmark::ClobberMemory();
    }
    // Items are pixels, 1920 per iteration for the registered rows.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels));
}

// Straight-alpha "over" (the fast member, and the plain per-pixel reference
// form for comparison), at full and partial source opacity.
void OverRow(benchmark::State& state, bool reference) {
    InitPixelRoutines();
    // Built from the same gPixelLevel as the live set but with PixelIsa::Reference; whichever set
    // is chosen has its over_alpha_opacity timed.
    const PixelPrimitives ref = MakePixelPrimitives(gPixelLevel, PixelIsa::Reference);
    const PixelPrimitives& p = reference ? ref : gPixel;
    const size_t pixels = static_cast<size_t>(state.range(0));
    // The second argument is the opacity, 256 or kPartialOpacity as registered below.
    const int opacity = static_cast<int>(state.range(1));
    RowPair rows(pixels);
    auto* d = reinterpret_cast<uint8_t*>(rows.dst.data());
    const auto* s = reinterpret_cast<const uint8_t*>(rows.src.data());
    for (auto _ : state) {
        p.over_alpha_opacity(d, s, opacity, pixels * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels));
}
void BM_OverAlpha(benchmark::State& s) { OverRow(s, false); }
void BM_OverAlpha_reference(benchmark::State& s) { OverRow(s, true); }
BENCHMARK(BM_OverAlpha)->Args({1920, 256})->Args({1920, kPartialOpacity});
BENCHMARK(BM_OverAlpha_reference)->Args({1920, 256})->Args({1920, kPartialOpacity});

void BM_Memcpy(benchmark::State& state) {
    const size_t pixels = static_cast<size_t>(state.range(0));
    RowPair rows(pixels);
    for (auto _ : state) {
        std::memcpy(rows.dst.data(), rows.src.data(), pixels * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels));
}
BENCHMARK(BM_Memcpy)->Arg(1920);

#ifdef NV_HAVE_PIXMAN
void PixmanRow(benchmark::State& state, pixman_op_t op) {
    const int pixels = static_cast<int>(state.range(0));
    RowPair rows(static_cast<size_t>(pixels));
    // Both images wrap the RowPair buffers directly as single-row a8r8g8b8 images with a stride of
    // four bytes per pixel, so pixman works on the same data as the blend routines.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, pixels, 1, rows.src.data(), pixels * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, pixels, 1, rows.dst.data(), pixels * 4);
    for (auto _ : state) {
        // No mask image; the whole row is composited at offset zero.
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, pixels, 1);
        benchmark::ClobberMemory();
    }
    // The images are released after the loop; the row buffers belong to RowPair.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
}
void BM_Pixman_over(benchmark::State& s) { PixmanRow(s, PIXMAN_OP_OVER); }
void BM_Pixman_add(benchmark::State& s) { PixmanRow(s, PIXMAN_OP_ADD); }
void BM_Pixman_multiply(benchmark::State& s) { PixmanRow(s, PIXMAN_OP_MULTIPLY); }
void BM_Pixman_screen(benchmark::State& s) { PixmanRow(s, PIXMAN_OP_SCREEN); }
BENCHMARK(BM_Pixman_over)->Arg(1920);
BENCHMARK(BM_Pixman_add)->Arg(1920);
BENCHMARK(BM_Pixman_multiply)->Arg(1920);
BENCHMARK(BM_Pixman_screen)->Arg(1920);
#endif

// BM_Blend_<mode>_<opaque|alpha>_<full|partial>/1920 for every mode.
const bool kRegistered = [] {
    // Runs during static initialisation, before the benchmark main, registering four variants per
    // mode: opaque or alpha source, each at full and partial opacity.
    for (int m = 0; m < kBlendModeCount; ++m) {
        for (bool alpha : {false, true}) {
            for (bool full : {true, false}) {
                const std::string name = std::string("BM_Blend_") + kBlendModeNames[m] + (alpha ? "_alpha" : "_opaque") +
                                         (full ? "_full" : "_partial");
                // The lambda captures the loop values by copy, as it is called long after the loop
                // ends.
                benchmark::RegisterBenchmark(name.c_str(), [m, alpha, full](benchmark::State& st) {
                    BlendRow(st, m, alpha, full);
                })->Arg(1920);
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace nv
