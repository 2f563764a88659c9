// Save data: a full-screen layer saved into a file and loaded back, and many
// small variables saved in one file write. Every save is complete: compress
// into the pending slot, then the whole file written, flushed and renamed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "core/report.h"
#include "core/run_flags.h"
#include "data/save_data.h"
#include "data/save_format.h"
#include "data/save_io.h"
#include "graphics/layer/layer_tree.h"
#include "resource/file_access.h"
#include "script/variables.h"
#include "sys/headless/headless_sys.h"

namespace {

using namespace nv;

void Quiet(int, const std::string&) {}

// A scratch game folder with a 1920x1080 screen holding one full-screen image
// layer "W0/cg": gradients and a shape, flat like drawn art (argument 0) or
// with two bits of grain in two channels like scanned or painted art
// (argument 1, about three times slower to compress).
struct SaveBenchWorld {
    std::filesystem::path folder;

    explicit SaveBenchWorld(int grainBits = 0) {
        folder = std::filesystem::temp_directory_path() / ("nvrt-bench-save-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        g_files.gameFolder = folder.string();
        g_report.present = &Quiet;
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        InitLayerTree(1920, 1080);
        MakeLayer(grainBits);
    }
    ~SaveBenchWorld() {
        ShutdownLayerTree();
        g_saveSlots.Clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static NamedNode* MakeLayer(int grainBits) {
        NamedNode* n = CreateLayerNode("W0/cg", false, 1);
        LayerRecord* r = AttachNewRecord(n);
        ResizeLayerPixels(*r, 1920, 1080);
        std::mt19937 rng(1);
        for (int y = 0; y < 1080; ++y) {
            uint8_t* row = r->Row(y);
            for (int x = 0; x < 1920; ++x) {
                const bool inCircle = (x - 900) * (x - 900) + (y - 500) * (y - 500) < 300 * 300;
                const int grain = static_cast<int>(rng() & ((1u << grainBits) - 1));
                row[4 * x + 0] = static_cast<uint8_t>(inCircle ? 40 + grain : x / 8 + grain);
                row[4 * x + 1] = static_cast<uint8_t>(inCircle ? 180 : y / 5 + grain);
                row[4 * x + 2] = static_cast<uint8_t>((x + y) / 12);
                row[4 * x + 3] = static_cast<uint8_t>(inCircle ? 255 : 255 - y / 8);
            }
        }
        return n;
    }
};

void ResetRun() {
    ResetReports();
    g_report.present = &Quiet;
    g_run = {};
}

void BM_SaveLayer1080p(benchmark::State& state) {
    SaveBenchWorld world(static_cast<int>(state.range(0)) * 2);
    SavePath path;
    MakeSavePath(69, "layer", path);
    NamedNode* node = FindLayerNode("W0/cg", NodeKind::Leaf);
    for (auto _ : state) {
        ResetRun();
        if (FillSlotFromLayer(69, 1, node) != 0 || WriteSaveFile(69, path) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path.host));
}
BENCHMARK(BM_SaveLayer1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The compression alone (the pending slot is filled, no file is written).
void BM_FillLayerSlot1080p(benchmark::State& state) {
    SaveBenchWorld world(static_cast<int>(state.range(0)) * 2);
    NamedNode* node = FindLayerNode("W0/cg", NodeKind::Leaf);
    for (auto _ : state) {
        ResetRun();
        g_saveSlots.Clear();
        if (FillSlotFromLayer(69, 1, node) != 0) {
            state.SkipWithError("fill failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_FillLayerSlot1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadLayer1080p(benchmark::State& state) {
    SaveBenchWorld world(static_cast<int>(state.range(0)) * 2);
    SavePath path;
    MakeSavePath(40, "layer", path);
    FillSlotFromLayer(69, 1, FindLayerNode("W0/cg", NodeKind::Leaf));
    WriteSaveFile(69, path);
    for (auto _ : state) {
        ResetRun();
        FdSaveSource file;
        int err = 0;
        LoadTarget target;
        target.layer = FindLayerNode("W0/cg", NodeKind::Leaf);
        if (!OpenSaveSource(path.host, file, &err) || LoadSaveRecord(40, file.source, 1, target) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        CloseSaveSource(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_LoadLayer1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1,000 slots, each a whole integer array of 16 elements, then one write.
void BM_SaveManyVariables(benchmark::State& state) {
    SaveBenchWorld world;
    AllocateVariables(2100);
    const int64_t dims[] = {16};
    for (int v = 1000; v < 2000; ++v) {
        FillVariable(v, kVarInteger, dims, v, 0, "");
        for (int e = 0; e < 16; ++e) g_vars.records[v].ints[e] = v * 31 + e;
    }
    SavePath path;
    MakeSavePath(69, "vars", path);
    for (auto _ : state) {
        ResetRun();
        for (int k = 1; k <= 1000; ++k) FillSlotFromVariable(69, k, 999 + k, 0, true);
        if (WriteSaveFile(69, path) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path.host));
    AllocateVariables(0);
}
BENCHMARK(BM_SaveManyVariables)->Unit(benchmark::kMillisecond);

}  // namespace
