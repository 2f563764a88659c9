// Helpers for tests that build a small game with nvasm, run it with nvrun
// headless under the fixed clock, and check its variable dump and screenshots.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "support/process.h"

namespace nv::test {

struct GameRun {
    int exitCode = -1;
    std::string vars, err;  // vars.json and nvrun's standard error
    std::filesystem::path dir;
};

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder (temp)/nvrt_PREFIX_PID_TAG whose src/ holds main.nvs, project.cfg
// and an empty cg/ for the caller's pictures.
inline std::filesystem::path MakeGameSource(const std::string& prefix, const std::string& tag,
                                            const std::string& source, const std::string& config) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nvrt_" + prefix + "_" + std::to_string(::getpid()) + "_" + tag);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "src" / "cg");
    std::ofstream(dir / "src" / "main.nvs") << source;
    std::ofstream(dir / "src" / "project.cfg") << config;
    return dir;
}

// Builds dir/src into dir/out and runs
// `nvrun --headless --fixed-clock --dump-vars vars.json OPTIONS out` in dir, so
// screenshots named in OPTIONS land there too.
// Builds dir/src into dir/out with nvasm; false (with the compiler's
// messages as a test failure) when it fails.
inline bool BuildGame(const std::filesystem::path& dir) {
    if (Shell(std::string(NV_BIN_DIR) + "/nvasm build " + (dir / "src").string() + " " + (dir / "out").string() +
              " 2>" + (dir / "asm.txt").string()) == 0)
        return true;
    ADD_FAILURE() << "nvasm failed:\n" << ReadAll(dir / "asm.txt");
    return false;
}

// `env`: assignments put before the command (NAME=value ...).
inline GameRun BuildAndRunGame(const std::filesystem::path& dir, const std::string& options,
                               const std::string& env = "") {
    GameRun g;
    g.dir = dir;
    const std::string bin = NV_BIN_DIR;
    if (!BuildGame(dir)) return g;
    g.exitCode = Shell("cd " + dir.string() + " && " + env + " " + bin +
                       "/nvrun --headless --fixed-clock --dump-vars vars.json " + options + " out 2>err.txt");
    g.vars = ReadAll(dir / "vars.json");
    g.err = ReadAll(dir / "err.txt");
    return g;
}

// Compares a width x height screenshot with want(x, y) (0xRRGGBB).
inline ::testing::AssertionResult ScreenshotRgbIs(const std::filesystem::path& png, int width, int height,
                                                  const std::function<uint32_t(int, int)>& want) {
    const std::string bytes = ReadAll(png);
    DecodedImage img;
    ResetReports();
    if (DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "shot", img) != 0) return ::testing::AssertionFailure() << "no screenshot " << png;
    if (img.width != width || img.height != height)
        return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = img.pixels + (static_cast<size_t>(y) * width + x) * 4;
            const uint32_t got = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            if (got != want(x, y))
                return ::testing::AssertionFailure() << png.filename() << " pixel (" << x << ", " << y << "): "
                                                     << std::hex << got << ", expected " << want(x, y);
        }
    return ::testing::AssertionSuccess();
}

}  // namespace nv::test
