// The environment report as players get it: `nvrun --info` on the headless
// backend, and a game started with GPU drawing chosen in nvcfg.dat.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "sys/headless/headless_gpu.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What the line says before " = " (the whole line for the section lines).
std::string Key(const std::string& line) { return line.substr(0, line.find(" = ")); }

fs::path FreshDir(const std::string& tag) {
    const fs::path dir = fs::temp_directory_path() / ("nvrt_envrun_" + std::to_string(::getpid()) + "_" + tag);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(EnvReportRun, NvrunInfoWritesTheReportAndNothingElse) {
    const fs::path dir = FreshDir("info");
    std::ofstream(dir / "info.txt") << "OLD REPORT\n" << std::string(50000, 'x');
    const std::string bin = NV_BIN_DIR;
    const int code = test::Shell("cd " + dir.string() + " && " + bin + "/nvrun --headless --info >out.txt 2>err.txt");
    ASSERT_EQ(code, 0) << test::ReadAll(dir / "err.txt");
    EXPECT_EQ(test::ReadAll(dir / "out.txt"), "");
    EXPECT_EQ(test::ReadAll(dir / "err.txt"), "");

    const std::vector<std::string> lines = Lines(test::ReadAll(dir / "info.txt"));
    std::vector<std::string> keys;
    for (const std::string& l : lines) keys.push_back(Key(l));
    // The headless backend: no GPU context, no sound devices, its seven
    // 32-bit modes.
    const std::vector<std::string> wantKeys = {
        "OS_VER", "OS_NAME", "CPU_NAME", "CPU_MMX", "CPU_SSE", "CPU_SSE2", "CPU_CORENUM", "CPU_COREUSE",
        "DirectX_VER", "MEM_TOTAL", "MEM_AVAIL", "SCREEN", "ADMIN", "VIDEO", "Unavailable", "SOUND[OUTPUT]",
        "SOUND[INPUT]", "DISPLAYMODE",
        "[  0]1920x1080 32 bit (60 Hz)", "[  1]1600x 900 32 bit (60 Hz)", "[  2]1280x1024 32 bit (60 Hz)",
        "[  3]1280x 720 32 bit (60 Hz)", "[  4]1024x 768 32 bit (60 Hz)", "[  5] 800x 600 32 bit (60 Hz)",
        "[  6] 640x 480 32 bit (60 Hz)"};
    ASSERT_EQ(keys, wantKeys);
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(lines[0], "OS_VER = 255");
    EXPECT_EQ(lines[6], "CPU_CORENUM = " + std::to_string(cores));
    EXPECT_EQ(lines[7], "CPU_COREUSE = " + std::to_string(std::min(cores, 2L)));
    EXPECT_EQ(lines[8], "DirectX_VER = 0");
    EXPECT_EQ(lines[11], "SCREEN = 1920 x 1080 x 32 bit (60Hz)");
    EXPECT_EQ(lines[12], geteuid() == 0 ? "ADMIN = 1" : "ADMIN = 0");
    fs::remove_all(dir);
}

// The strings the presenter's first context kind gives, as the report
// should name them; false when EGL gives no context here.
bool ContextStrings(std::string* renderer, std::string* version) {
    for (SysGpuApi api : {SysGpuApi::GlCore33, SysGpuApi::Gles30}) {
        if (!kHeadlessGpuOps.createContext(0, api)) continue;
        const auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(kHeadlessGpuOps.procAddress("glGetString"));
        const auto text = [&](GLenum what) {
            const GLubyte* s = getString ? getString(what) : nullptr;
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        *renderer = text(GL_RENDERER);
        *version = text(GL_VERSION);
        kHeadlessGpuOps.destroyContext();
        return true;
    }
    return false;
}

TEST(EnvReportRun, AGpuStartWritesTheReportACpuStartLeavesTheOldOne) {
    std::string renderer, version;
    if (!ContextStrings(&renderer, &version))
        GTEST_SKIP() << "EGL gives no OpenGL context on this machine (libegl-mesa0 provides the software renderer)";
    const struct {
        const char* name;
        uint8_t method;  // nvcfg.dat index 8: 0 and 1 draw on the GPU, 2 on the CPU
        bool written;
    } runs[] = {{"gpu", 0, true}, {"cpu", 2, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path dir = test::MakeGameSource("envrun", run.name, "SYSTEM_START:\n  WAIT frames=100\n", "width = 128\nheight = 32\n");
        std::vector<uint8_t> settings(9 * 4, 0);
        settings[8 * 4] = run.method;
        test::WriteBytes(dir / "src" / "nvcfg.dat", settings);
        std::ofstream(dir / "info.txt") << "OLD REPORT\n";
        const test::GameRun g = test::BuildAndRunGame(dir, "--frames 3");
        ASSERT_EQ(g.exitCode, 0) << g.err;
        const std::vector<std::string> lines = Lines(test::ReadAll(dir / "info.txt"));
        if (!run.written) {
            EXPECT_EQ(lines, std::vector<std::string>{"OLD REPORT"});
        } else {
            const auto video = std::find(lines.begin(), lines.end(), "VIDEO");
            ASSERT_NE(video, lines.end());
            ASSERT_NE(video + 1, lines.end());
            // The offscreen context is the main window's device but draws
            // onto no desktop: P without D.
            EXPECT_EQ(*(video + 1), "▼ Name: " + renderer + " [" + version + "] P");
            EXPECT_EQ(lines.front(), "OS_VER = 255");
            EXPECT_EQ(lines.back(), "[  6] 640x 480 32 bit (60 Hz)");
        }
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace nv
