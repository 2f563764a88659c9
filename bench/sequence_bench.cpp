// Image-sequence frames: drawing alternate 640x480 frames of one open
// sequence into the same layer (the reused decompressor, no reallocation)
// against decoding the same JPEG as a plain picture file. The frames are
// made here: a photo-like picture (gradients with noise) written by our JPEG
// writer at quality 85.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "graphics/image/image_decode.h"
#include "graphics/image/layer_writers.h"
#include "graphics/image/sequence_file.h"
#include "graphics/layer/layer_record.h"
#include "nvseq/sequence_writer.h"

namespace {

constexpr int kW = 640, kH = 480;

// Paints a 640x480 opaque picture of gradients plus up to 11 of noise per channel, writes it as a
// quality-85 JPEG to a temporary file, and returns the file's bytes after removing it.
std::vector<uint8_t> FrameJpeg(int seed) {
    nv::LayerRecord rec;
    rec.pixels = nv::AllocLayerPixels(kW, kH, &rec.pixelBytes);
    rec.width = kW;
    rec.height = kH;
    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = rec.Row(y) + 4 * x;
            // The seed shifts the red gradient, so frames 1 and 2 differ: at x = 0 red starts at
            // 13 for seed 1 and 26 for seed 2.
            p[0] = static_cast<uint8_t>((x + seed * 40) / 3 + rng() % 12);
            p[1] = static_cast<uint8_t>((y * 2 + x) / 5 + rng() % 12);
            p[2] = static_cast<uint8_t>(255 - y / 2 + rng() % 12);
            p[3] = 255;
        }
    const auto path = std::filesystem::temp_directory_path() / ("nvbench-seq-" + std::to_string(seed) + ".jpg");
    nv::WriteLayerJpeg(rec, path.string(), 85);
    nv::FreeLayerPixels(rec.pixels);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

const std::vector<std::vector<uint8_t>>& Frames() {
    // Encoded once on first use and shared by both benchmarks, so the sequence and the plain
    // decoder read identical bytes.
    static const std::vector<std::vector<uint8_t>> frames = {FrameJpeg(1), FrameJpeg(2)};
    return frames;
}

void BM_SequenceFrame(benchmark::State& state) {
    nv::SequenceWriteInput in;
    in.colour = Frames();
    std::vector<uint8_t> file;
    std::string error;
    // Either failure skips the benchmark before anything is drawn.
    if (!nv::BuildSequenceFile(in, file, error) || !nv::InstallSequence(std::move(file))) {
        state.SkipWithError("no sequence");
        return;
    }
    nv::LayerRecord rec;
    int64_t f = 0;
    for (auto _ : state) {
        // The same record is drawn into each time, alternating frames 0 and 1 through the xor.
        nv::DrawSequenceFrame(rec, nullptr, f);
        f ^= 1;
        benchmark::DoNotOptimize(rec.pixels);
    }
    // A width still not 640 after the loop means no frame was ever drawn.
    if (rec.width != kW) state.SkipWithError("frame not drawn");
    nv::FreeLayerPixels(rec.pixels);
    nv::CloseSequence();
    // 640 x 480 x 4 = 1,228,800 bytes of pixels per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_SequenceFrame)->Unit(benchmark::kMicrosecond);

void BM_SequenceFrame_PlainJpeg(benchmark::State& state) {
    const auto& frames = Frames();
    size_t f = 0;
    for (auto _ : state) {
        nv::DecodedImage img;
        // A fresh DecodedImage per iteration, alternating between the two frames like the sequence
        // benchmark.
        if (nv::DecodeJpeg(frames[f], "bench.jpg", img) != 0) state.SkipWithError("decode failed");
        f ^= 1;
        benchmark::DoNotOptimize(img.pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_SequenceFrame_PlainJpeg)->Unit(benchmark::kMicrosecond);

}  // namespace
