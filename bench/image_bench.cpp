// Picture decoding: our GIF reader against giflib on the same file, and the
// BMP reader on a 1920x1080 24-bit picture. The pictures are made here: a
// photo-like 640x480 GIF (smooth gradients with noise, 256 colours) written
// with giflib's encoder, and a noisy BMP.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"

#if NV_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

std::vector<uint8_t> MakeBmp(int w, int h) {
    // Rows are padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes, rounded up to
    // 16. Width 1920 gives 5760, which needs no padding.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> f(54 + stride * h);
    // Writes a little-endian 32-bit value, as the BMP header requires.
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * i)) & 0xFF; };
    f[0] = 'B';
    f[1] = 'M';
    // The 14-byte file header holds the size and the pixel offset (54). The 40-byte info header
    // holds width, height, 1 plane and 24 bits per pixel. Fields left at zero include compression.
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    f[26] = 1;
    f[28] = 24;
    std::mt19937 rng(1);
    // The padding bytes at row ends are random too, so the reader must skip them.
    for (size_t i = 54; i < f.size(); ++i) f[i] = static_cast<uint8_t>(rng());
    return f;
}

void BM_DecodeBmp(benchmark::State& state) {
    const auto file = MakeBmp(1920, 1080);
    for (auto _ : state) {
        // A fresh DecodedImage each iteration puts the output allocation inside the timing.
        nv::DecodedImage img;
        if (nv::DecodeBmp(file, "bench.bmp", img) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels);
    }
    // Throughput counts the decoded 4-byte output pixels, not the file's bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);

#if NV_HAVE_GIFLIB

struct MemoryOut {
    std::vector<uint8_t> bytes;
};
// giflib's write callback, reaching the buffer through UserData. Returning n reports every byte as
// written.
int WriteToMemory(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<MemoryOut*>(gif->UserData);
    out->bytes.insert(out->bytes.end(), data, data + n);
    return n;
}

struct MemoryIn {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};
int ReadFromMemory(GifFileType* gif, GifByteType* data, int n) {
    auto* in = static_cast<MemoryIn*>(gif->UserData);
    // Copies no more than remains. At the end of the file it returns fewer bytes than asked for,
    // down to 0.
    const size_t left = in->bytes->size() - in->pos;
    const size_t take = std::min(left, static_cast<size_t>(n));
    std::memcpy(data, in->bytes->data() + in->pos, take);
    in->pos += take;
    return static_cast<int>(take);
}

const std::vector<uint8_t>& GifFile() {
    // Built on the first call only. Both GIF benchmarks then decode these same bytes.
    static const std::vector<uint8_t> file = [] {
        constexpr int w = 640, h = 480;
        MemoryOut out;
        int err = 0;
        GifFileType* gif = EGifOpen(&out, WriteToMemory, &err);
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>((i * 7) & 0xFF),
                          static_cast<GifByteType>(255 - i)};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        EGifPutScreenDesc(gif, w, h, 8, 0, map);
        // The image is not interlaced and has no local map, so decoders fall back to the global
        // map.
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        std::mt19937 rng(3);
        std::vector<GifPixelType> row(w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<GifPixelType>(((x + y) / 5 + static_cast<int>(rng() % 4)) & 0xFF);
            EGifPutLine(gif, row.data(), w);
        }
        EGifCloseFile(gif, &err);
        GifFreeMapObject(map);
        return out.bytes;
    }();
    return file;
}

void BM_DecodeGif(benchmark::State& state) {
    const auto& file = GifFile();
    for (auto _ : state) {
        nv::DecodedImage img;
        if (nv::DecodeGif(file, "bench.gif", img) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480 * 4);
}
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMicrosecond);

// giflib's decode of the same file into indices, then the same palette
// lookup into B, G, R, A pixels, so both produce the same picture.
void BM_DecodeGif_Giflib(benchmark::State& state) {
    const auto& file = GifFile();
    // Allocated once outside the loop, unlike the DecodedImage that DecodeGif gets each iteration.
    std::vector<uint8_t> pixels(640 * 480 * 4);
    for (auto _ : state) {
        // A fresh reader each iteration restarts at byte 0.
        MemoryIn in{&file};
        int err = 0;
        GifFileType* gif = DGifOpen(&in, ReadFromMemory, &err);
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib failed");
            break;
        }
        const SavedImage& im = gif->SavedImages[0];
        // The image's own colour map wins over the screen map. This file has only the screen map.
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        for (size_t i = 0; i < 640u * 480u; ++i) {
            const GifColorType c = map->Colors[im.RasterBits[i]];
            // Pixels are stored in B, G, R order with alpha 255 so that the layout matches
            // DecodeGif's output.
            pixels[4 * i] = c.Blue;
            pixels[4 * i + 1] = c.Green;
            pixels[4 * i + 2] = c.Red;
            pixels[4 * i + 3] = 255;
        }
        // Frees giflib's decoded raster each iteration, so its allocations count in the timing.
        DGifCloseFile(gif, &err);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480 * 4);
}
BENCHMARK(BM_DecodeGif_Giflib)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
