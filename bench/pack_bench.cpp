// Pack index build and lookup over a large pack set, and one entry load.
//
// The index allows fewer than 100000 entries in total, so the large set holds
// 99,999 entries (nine packs of 11,111).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/report.h"
#include "nvpack/pack_writer.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"

namespace {

using namespace nv;

// Writes a scratch game folder whose pac subfolder holds uncompressed packs with the requested
// total number of entries, and keeps every entry name in write order.
struct PackSet {
    std::filesystem::path folder;
    std::vector<std::string> names;

    explicit PackSet(int entries) {
        // The process id and entry count in the folder name keep two sets, or two concurrent runs,
        // from sharing files.
        folder = std::filesystem::temp_directory_path() /
                 ("nvrt-bench-packs-" + std::to_string(::getpid()) + "-" + std::to_string(entries));
        std::filesystem::create_directories(folder / "pac");
        // Nine packs whenever there are at least nine entries, otherwise one; each pack but the
        // last gets entries / packs and the last takes the rest, so 1000 entries give eight packs
        // of 111 and a last of 112.
        const int packs = entries >= 9 ? 9 : 1;
        const int perPack = entries / packs;
        int made = 0;
        for (int p = 0; p < packs; ++p) {
            int count = p + 1 == packs ? entries - made : perPack;
            std::vector<PackSourceFile> files(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i, ++made) {
                char name[64];
                // Entries spread over 97 folders; entry 150 becomes cg\ev53\img000150.png.
                std::snprintf(name, sizeof name, "cg\\ev%02d\\img%06d.png", made % 97, made);
                files[static_cast<size_t>(i)].name = name;
                files[static_cast<size_t>(i)].kind = 2;
                files[static_cast<size_t>(i)].data.assign(16, static_cast<uint8_t>(made));
                names.emplace_back(name);
            }
            std::string error;
            auto path = folder / "pac" / ("data" + std::to_string(p) + ".npf");
            // The benchmarks cannot run without the packs, so a write failure is printed and the
            // process aborts.
            if (!WritePackFile(path.string(), files, {.storage = PackStorageChoice::Store}, &error)) {
                std::fprintf(stderr, "bench pack: %s\n", error.c_str());
                std::abort();
            }
        }
    }
    ~PackSet() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void Use() const {
        // Resets every file-access setting before pointing the game folder here; it must run
        // before BuildPackIndex so the index reads this set.
        g_files = {};
        g_files.gameFolder = folder.string();
    }
};

const PackSet& SetOf(int entries) {
    // One set per entry count, built on first request and kept until static destruction, so
    // benchmarks with the same argument reuse the files.
    static std::map<int, std::unique_ptr<PackSet>> sets;
    auto& s = sets[entries];
    if (!s) s = std::make_unique<PackSet>(entries);
    return *s;
}

void BM_PackIndexBuild(benchmark::State& state) {
    const PackSet& set = SetOf(static_cast<int>(state.range(0)));
    set.Use();
    for (auto _ : state) {
        // The index is rebuilt from the packs on every iteration; the entry counter afterwards
        // reads what the last build left.
        if (BuildPackIndex() != 0) state.SkipWithError("index build failed");
        benchmark::DoNotOptimize(g_packIndex.hashes.data());
    }
    state.counters["entries"] = static_cast<double>(g_packIndex.entryCount());
    ClearPackIndex();
}
BENCHMARK(BM_PackIndexBuild)->Arg(99999)->Unit(benchmark::kMillisecond);

void BM_PackLookup(benchmark::State& state) {
    const PackSet& set = SetOf(static_cast<int>(state.range(0)));
    set.Use();
    if (BuildPackIndex() != 0) {
        state.SkipWithError("index build failed");
        return;
    }
    std::mt19937 rng(42);
    std::vector<std::string> queries(4096);
    // The fixed seed gives the same 4096 queries on each run, all drawn from names written to the
    // packs.
    for (auto& q : queries) q = set.names[rng() % set.names.size()];
    size_t i = 0;
    for (auto _ : state) {
        // Masking with 4095 cycles through the 4096 queries without a bounds check.
        PackEntryRef ref = FindPackEntry(queries[i++ & 4095]);
        benchmark::DoNotOptimize(ref);
    }
    ClearPackIndex();
}
BENCHMARK(BM_PackLookup)->Arg(1000)->Arg(99999);

// One 256 KiB zlib entry loaded through LoadProjectFile (open, read, inflate).
void BM_PackLoadEntry(benchmark::State& state) {
    struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    // Static, so the single zlib pack is written once per process however many times the benchmark
    // function runs.
    static const Folder folder{[] {
        auto f = std::filesystem::temp_directory_path() / ("nvrt-bench-load-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        std::vector<PackSourceFile> files(1);
        files[0].name = "nvbin\\nvt00000.nbn";
        files[0].data.resize(256 * 1024);
        uint32_t seed = 1;
        for (auto& b : files[0].data) {
            // Linear congruential steps from seed 1; keeping 16 levels makes the data repeatable
            // and compressible.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>((seed >> 16) % 16);  // compressible, not trivial
        }
        std::string error;
        WritePackFile((f / "data.npf").string(), files, {.storage = PackStorageChoice::Zlib, .repair = true},
                      &error);
        return f;
    }()};
    g_files = {};
    g_files.gameFolder = folder.path.string();
    if (BuildPackIndex() != 0) {
        state.SkipWithError("index build failed");
        return;
    }
    for (auto _ : state) {
        FileRef ref;
        if (LoadProjectFile(ref, "nvbin\\nvt00000.nbn") != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(ref.data.data());
    }
    // Counts the 256 KiB of inflated data per iteration, not the compressed bytes read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 1024);
    ClearPackIndex();
}
BENCHMARK(BM_PackLoadEntry);

}  // namespace
