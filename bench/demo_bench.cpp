// The demo game's frame cost: nvrun plays the story path headless under the
// fixed clock (no waiting between frames), so the run's CPU time divided by
// its frames is what a frame costs against the 16.7 ms a 60 fps frame may
// take. The path has full-screen fades, alpha layers, a rule-image wipe, the
// save menu and two pieces of music mixed into a WAV file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 760;

// Start, four pages typed out, the menu opened and closed on page 2, the
// first choice, the rule wipe and the next page.
constexpr const char* kInput =
    "80 click 320 298\n240 click 600 300\n330 click 592 23\n350 click 320 272\n360 click 600 300\n"
    "480 click 600 300\n600 click 600 300\n640 click 320 158\n";

double ChildCpuSeconds() {
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void DemoFrames(benchmark::State& state) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path game = bin.parent_path() / "demo";
    if (!fs::exists(bin / "nvrun") || !fs::exists(game / "nvbin" / "nvt.nbn")) {
        state.SkipWithError("nvrun or the demo game is not built");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("nvrt_demo_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(game, dir / "game", fs::copy_options::recursive);
    fs::remove_all(dir / "game" / "save");
    std::ofstream(dir / "input.txt") << kInput;
    const std::string cmd = (bin / "nvrun").string() + " --headless --fixed-clock --frames " + std::to_string(kFrames) +
                            " --input " + (dir / "input.txt").string() + " --audio-out " + (dir / "out.wav").string() +
                            " " + (dir / "game").string() + " 2>/dev/null";
    double cpu = 0;
    for (auto _ : state) {
        fs::remove_all(dir / "game" / "save");
        const double before = ChildCpuSeconds();
        const int rc = std::system(cmd.c_str());
        cpu += ChildCpuSeconds() - before;
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
            state.SkipWithError("nvrun failed");
            break;
        }
    }
    state.counters["cpu_ms_per_frame"] =
        benchmark::Counter(cpu * 1000.0 / kFrames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kFrames);
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(DemoFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
