// LAYER_IMAGE: bilinear scaling of a 1280 x 720 layer into a 1920 x 1080
// destination (algorithm 21, the destination buffer reused from the second
// call on), and rotation of a 1920 x 1080 layer by a non-right angle (both
// variants). The operations run as the command runs them, over a layer
// tree, with the argument slots a script would give.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/compose_workers.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/pixel_primitives.h"
#include "script/arguments.h"

namespace {

using namespace nv;

NamedNode* NoiseLayer(const char* path, int w, int h) {
    NamedNode* n = CreateLayerNode(path, false, 1);
    LayerRecord* r = AttachNewRecord(n);
    ResizeLayerPixels(*r, w, h);
    std::mt19937 rng(7);
    for (size_t i = 0; i < r->PictureBytes(); ++i) r->pixels[i] = static_cast<uint8_t>(rng());
    return n;
}

// Numeric argument slots as DecodeArgs leaves them.
void GiveArgs(std::initializer_list<std::pair<int, int64_t>> args) {
    g_args.paramSlot.fill(0);
    uint8_t slot = 1;
    for (auto [k, v] : args) {
        g_args.paramSlot[k] = slot;
        g_args.slots[slot].value = v;
        ++slot;
    }
}

void BM_ScaleBilinear(benchmark::State& state) {
    InitPixelRoutines();
    StartWorkers(static_cast<int>(state.range(0)));
    InitLayerTree(1920, 1080);
    ImageOpContext ctx;
    ctx.srcNode = NoiseLayer("W0/src", 1280, 720);
    ctx.src = LayerOf(ctx.srcNode);
    ctx.dstNode = NoiseLayer("W0/dst", 4, 4);
    ctx.dst = LayerOf(ctx.dstNode);
    ctx.rect = {0, 0, 1279, 719};
    GiveArgs({{kImgTargetW, 1920}, {kImgTargetH, 1080}});
    for (auto _ : state) {
        RunImageScale(ctx, 21);
        benchmark::DoNotOptimize(ctx.dst->pixels);
        ResetDirtyState(g_layers.root);
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
    g_args.paramSlot.fill(0);
    ShutdownLayerTree();
    StopWorkers();
}
BENCHMARK(BM_ScaleBilinear)->Arg(1)->Arg(2)->ArgName("workers")->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state) {
    InitPixelRoutines();
    InitLayerTree(1920, 1080);
    ImageOpContext ctx;
    ctx.srcNode = NoiseLayer("W0/src", 1920, 1080);
    ctx.src = LayerOf(ctx.srcNode);
    ctx.dstNode = NoiseLayer("W0/dst", 1920, 1080);
    ctx.dst = LayerOf(ctx.dstNode);
    ctx.a = 30;
    const int variant = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunImageRotate(ctx, variant);
        benchmark::DoNotOptimize(ctx.dst->pixels);
        ResetDirtyState(g_layers.root);
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
    ShutdownLayerTree();
}
BENCHMARK(BM_Rotate)->Arg(2)->Arg(1)->ArgName("variant")->Unit(benchmark::kMillisecond);

}  // namespace
