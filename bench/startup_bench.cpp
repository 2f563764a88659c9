// nvrun's start-up as a player sees it: from starting the program to the
// first frames on the screen. A tiny game (a picture layer and one line of
// message text) is built with nvasm and run headless under the fixed clock
// for two frames: the first composes and presents the picture, the second
// is the first with the text (a message is drawn in the frame after the one
// its script starts), so glyphs are rasterised too. The time is the whole
// process, start to exit. The peer is the same process start and wait for
// /bin/true, the part no program can cut.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bmp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kGame =
    "SYSTEM_START:\n"
    "  LAYER path=\"msg\" file=\"cg/window\" priority=100 x=20 y=400\n"
    "  FONT size=24 line_height=28 color_1=0xFFFFFF\n"
    "  MESSAGE_SETUP layer=\"msg\" char_delay=0\n"
    "  | Start-up to the first frame.\n"
    "  MESSAGE_END\n";

// Runs the program with its arguments, output discarded; true when it
// exited with 0.
bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    if (!fs::exists(bin / "nvrun") || !fs::exists(bin / "nvasm")) {
        state.SkipWithError("nvrun or nvasm is not built");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("nvrt_startup_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src" / "cg");
    std::ofstream(dir / "src" / "main.nvs") << kGame;
    std::ofstream(dir / "src" / "project.cfg") << "width = 640\nheight = 480\n";
    {
        const std::vector<uint8_t> window = nv::test::Bmp24(600, 60, 0x40, 0x20, 0x10);
        std::ofstream(dir / "src" / "cg" / "window.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(window.data()), static_cast<std::streamsize>(window.size()));
    }
    if (!RunProgram({(bin / "nvasm").string(), "build", (dir / "src").string(), (dir / "game").string()})) {
        state.SkipWithError("nvasm cannot build the game");
        fs::remove_all(dir);
        return;
    }
    const std::vector<std::string> run = {(bin / "nvrun").string(), "--headless", "--fixed-clock", "--frames", "2",
                                          (dir / "game").string()};
    for (auto _ : state) {
        if (!RunProgram(run)) {
            state.SkipWithError("nvrun failed");
            break;
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        if (!RunProgram({"/bin/true"})) {
            state.SkipWithError("/bin/true failed");
            break;
        }
    }
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
