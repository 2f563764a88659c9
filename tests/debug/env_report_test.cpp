/*
 * Checks the text of the environment report and the file it is written to. EnvReportLines turns an
 * EnvReport into the report's lines in a fixed order. SoundFormatName names the best format in a
 * bit mask. WriteEnvReport writes those lines to a path, replacing any old file.
 */
#include "debug/env_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Fills every field, with values picked to hit rounding, a negative refresh rate, a dropped
// display mode and mixed sound devices.
EnvReport FullMachine() {
    EnvReport r;
    r.osCode = 255;
    r.machine.osName = "Debian GNU/Linux 12 (bookworm)";
    r.machine.kernel = "Linux 6.1.0 x86_64";
    r.machine.cpuName = "Example CPU @ 3.00GHz";
    r.machine.mmx = true;
    r.machine.sse = true;
    r.machine.sse2 = false;
    // The total is 16 GiB + 1 MiB - 1 byte. Whole MiB are counted, so MEM_TOTAL reads 16384 MB,
    // not 16385.
    r.machine.memTotalBytes = (16ull << 30) + (1 << 20) - 1;  // a MiB less one byte is cut off
    r.machine.memAvailBytes = 3ull << 20;
    r.machine.admin = true;
    r.processors = 8;
    r.workers = 2;
    r.desktopW = 2560;
    r.desktopH = 1440;
    r.depth = 32;
    r.refresh = -1;  // below 60 Hz is stored as -1 and reported so
    r.displayDevicesKnown = true;
    // The two flags print as the letters D and P after the bracket. With both false, only the
    // trailing space is left.
    r.displayDevices = {{"Mesa Intel(R) UHD", "4.6 (Core Profile) Mesa 22.3.6", true, true},
                        {"Second", "3.0 Mesa", false, false}};
    // The second field, 2 or 1, becomes Stereo or Mono. The printed number is the device's
    // position, 0 or 1, and the mask is named by SoundFormatName.
    r.soundOutputs = {{"Built-in Audio Analog Stereo", 2, kSound44k16 | kSound22k8},
                      {"USB headset", 1, kSound22k8}};
    // The 800x600 mode keeps index 2, not 1, after the 8-bit mode before it is dropped.
    r.displayModes = {{1920, 1080, 32, 60}, {640, 480, 8, 60}, {800, 600, 16, 75}};
    return r;
}

// The default-built report shows the fallbacks: "Unknown" names, core counts of 1, zeroed screen
// and memory, and "Unavailable" under VIDEO when no display devices are known.
TEST(EnvReport, LinesInOrderWithTheirFixedTexts) {
    const struct {
        const char* name;
        EnvReport report;
        std::vector<std::string> want;
    } cases[] = {
        {"a machine with everything", FullMachine(),
         {"OS_VER = 255",
          "OS_NAME = Debian GNU/Linux 12 (bookworm) / Linux 6.1.0 x86_64",
          "CPU_NAME = Example CPU @ 3.00GHz",
          "CPU_MMX = 1",
          "CPU_SSE = 1",
          "CPU_SSE2 = 0",
          "CPU_CORENUM = 8",
          "CPU_COREUSE = 2",
          "DirectX_VER = 0",
          "MEM_TOTAL = 16384 MB",
          "MEM_AVAIL = 3 MB",
          "SCREEN = 2560 x 1440 x 32 bit (-1Hz)",
          "ADMIN = 1",
          "VIDEO",
          "▼ Name: Mesa Intel(R) UHD [4.6 (Core Profile) Mesa 22.3.6] DP",
          "▼ Name: Second [3.0 Mesa] ",
          "SOUND[OUTPUT]",
          "▼ Name: Built-in Audio Analog Stereo, 0, 44.1kHz(16-bit), Stereo",
          "▼ Name: USB headset, 1, 22.05kHz,(8-bit), Mono",
          "SOUND[INPUT]",
          "DISPLAYMODE",
          // The 8-bit mode is left out; the numbers stay the system's.
          "[  0]1920x1080 32 bit (60 Hz)",
          "[  2] 800x 600 16 bit (75 Hz)"}},
        {"nothing known", EnvReport{},
         {"OS_VER = 0", "OS_NAME = Unknown", "CPU_NAME = Unknown", "CPU_MMX = 0", "CPU_SSE = 0", "CPU_SSE2 = 0",
          "CPU_CORENUM = 1", "CPU_COREUSE = 1", "DirectX_VER = 0", "MEM_TOTAL = 0 MB", "MEM_AVAIL = 0 MB",
          "SCREEN = 0 x 0 x 0 bit (0Hz)", "ADMIN = 0", "VIDEO", "Unavailable", "SOUND[OUTPUT]", "SOUND[INPUT]",
          "DISPLAYMODE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EnvReportLines(c.report), c.want);
    }
}

// Rate ranks above depth, so 11.025 kHz 16-bit plus 44.1 kHz 8-bit gives the 44.1 kHz name. Within
// one rate, 16-bit wins. No known bit gives "Disable".
TEST(EnvReport, SoundFormatNameIsTheBestRateTaken) {
    const struct {
        uint32_t formats;
        const char* want;
    } cases[] = {
        {kSound44k16, "44.1kHz(16-bit)"},
        {kSound44k8, "44.1kHz(8-bit)"},
        {kSound22k16, "22.05kHz(16-bit)"},
        {kSound22k8, "22.05kHz,(8-bit)"},
        {kSound11k16, "11.025kHz(16-bit)"},
        {kSound11k8, "11.025kHz(8-bit)"},
        {0, "Disable"},
        {kSound11k16 | kSound44k8, "44.1kHz(8-bit)"},
        {kSound22k8 | kSound22k16 | kSound11k8, "22.05kHz(16-bit)"},
        {1u << 20, "Disable"},  // a bit of no listed format
    };
    for (const auto& c : cases) EXPECT_STREQ(SoundFormatName(c.formats), c.want) << c.formats;
}

TEST(EnvReport, TheOldReportIsReplacedWhole) {
    const fs::path dir = fs::temp_directory_path() / ("nvrt_envreport_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "info.txt";
    // Longer than the new report, so a file written over in place would
    // keep its tail.
    std::ofstream(file) << std::string(100000, 'x') << "\nOLD LINE\n";
    EnvReport r;
    ASSERT_TRUE(WriteEnvReport(r, file.string()));
    std::string want;
    // The expected file is every line followed by "\n", the last one included, and nothing of the
    // old content.
    for (const std::string& line : EnvReportLines(r)) want += line + "\n";
    EXPECT_EQ(test::ReadAll(file), want);

    // A folder of that name is no old report: it stays and the write fails.
    const fs::path folder = dir / "folder.txt";
    fs::create_directories(folder);
    // Both a folder at the path and a missing parent folder make the write return false. No folder
    // is created.
    EXPECT_FALSE(WriteEnvReport(r, folder.string()));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(WriteEnvReport(r, (dir / "missing" / "info.txt").string()));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nv
