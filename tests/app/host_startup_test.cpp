/*
 * Tests the host start-up steps outside the script engine. The settings tests build images of
 * 32-bit values and check the parsed fields, the worker count and the OS codes. The HostStartup
 * fixture switches to the headless system, resets the window slots and the global settings and run
 * flags, and gives each test a folder named by process id. TearDown removes that folder, frees the
 * scaling buffer and restores the real system, so tests can run in any order. Launched programs
 * are recording programs whose received arguments are read back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine_settings.h"
#include "app/host_startup.h"
#include "base/textconv.h"
#include "core/run_flags.h"
#include "platform/window_slots.h"
#include "present/present.h"
#include "script/sysvars.h"
#include "support/recording_program.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

using test::RecordedArguments;
using test::WriteRecordingProgram;

// Packs each value as four little-endian bytes, so value i starts at byte 4*i; for example, 258
// becomes 02 01 00 00.
std::vector<uint8_t> SettingsImage(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> out;
    for (int32_t v : values)
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    return out;
}

// With no file, WorkerCount gives 2 on 8 processors and 1 on 1 or 0, so a zero count still yields
// one worker.
TEST(EngineSettingsFile, MissingFileKeepsTheDefaults) {
    const EngineSettings s = ReadEngineSettings("/nonexistent-folder-for-nvrt");
    EXPECT_FALSE(s.fileFound);
    EXPECT_EQ(s.gpuDrawing, 0);
    EXPECT_EQ(s.cpuFiltering, 1);
    EXPECT_EQ(s.sseAllowed, 1);
    EXPECT_EQ(s.sse2Allowed, 1);
    EXPECT_EQ(s.moviePlayer, 1);
    EXPECT_EQ(WorkerCount(8, s), 2);
    EXPECT_EQ(WorkerCount(1, s), 1);
    EXPECT_EQ(WorkerCount(0, s), 1);
}

// Each row pairs an image with the fields it should give; the workers column assumes
// WorkerCount(4, ...). Rows shorter than 11 values test how missing indices default.
TEST(EngineSettingsFile, CodesAndShortFiles) {
    const struct {
        std::vector<uint8_t> image;
        uint8_t movie, sse, gpu, quality, filtering, keepDesktop, menuKey, flag;
        int32_t scaling;
        int workers;  // on 4 processors
    } cases[] = {
        // index:               0  1  2  3  4  5  6  7  8  9 10
        {SettingsImage({0, 1, 0, 1, 1, 0, 1, 2, 3, 1, 1}), 0, 0, 0, 0, 0, 1, 1, 1, 2, 2},
        {SettingsImage({1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}), 1, 1, 1, 3, 1, 0, 0, 0, 0, 2},
        {SettingsImage({5, 1, 1, 1, 1, 0, 0, 9, 7, 2, 3}), 1, 1, 0, 0, 1, 0, 0, 0, 0, 2},  // unknown codes
        {SettingsImage({1, 1, 1, 1, 1, 0, 0, 0, 1}), 1, 1, 1, 2, 1, 0, 0, 0, 0, 2},
        {SettingsImage({1, 1, 1, 1, 1, 0, 0, 3, 2}), 1, 1, 0, 1, 1, 0, 0, 0, 3, 2},
        {SettingsImage({1, 1, 1, 1}), 1, 1, 1, 3, 1, 0, 0, 0, 0, 1},  // 16 bytes: index 4 and 8 read as 0
        {{1, 0, 0}, 0, 0, 1, 3, 1, 0, 0, 0, 0, 1},                      // 3 bytes: every value 0
    };
    // n is printed with each failure to name the row.
    int n = 0;
    for (const auto& c : cases) {
        EngineSettings s;
        ParseEngineSettings(c.image, &s);
        EXPECT_EQ(s.moviePlayer, c.movie) << n;
        EXPECT_EQ(s.sseAllowed, c.sse) << n;
        EXPECT_EQ(s.gpuDrawing, c.gpu) << n;
        EXPECT_EQ(s.gpuQuality, c.quality) << n;
        EXPECT_EQ(s.cpuFiltering, c.filtering) << n;
        EXPECT_EQ(s.keepDesktopMode, c.keepDesktop) << n;
        EXPECT_EQ(s.menuKeyBehaviour, c.menuKey) << n;
        EXPECT_EQ(s.scriptFlag, c.flag) << n;
        EXPECT_EQ(s.fullscreenScaling, c.scaling) << n;
        EXPECT_EQ(WorkerCount(4, s), c.workers) << n;
        ++n;
    }
    // Longer files: only the 32 values count.
    std::vector<uint8_t> big(200, 0);
    EngineSettings s;
    // 32 values of 4 bytes fill 128 bytes; the other 72 zero bytes are ignored, and all-zero
    // values give gpuDrawing 1.
    ParseEngineSettings(big, &s);
    EXPECT_EQ(s.gpuDrawing, 1);
}

TEST(EngineSettingsFile, OsVersionCodes) {
    EXPECT_EQ(OsVersionCode(950), 1);
    EXPECT_EQ(OsVersionCode(1381), 13);
    EXPECT_EQ(OsVersionCode(1998), 20);
    EXPECT_EQ(OsVersionCode(2250), 45);
    EXPECT_EQ(OsVersionCode(6001), 70);
    EXPECT_EQ(OsVersionCode(7600), 80);
    // A build number past the known ranges gives 255.
    EXPECT_EQ(OsVersionCode(22000), 255);
}

class HostStartup : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        ResetWindowSlots();
        g_settings = ProcessSettings{};
        g_run = RunFlags{};
        // The process id keeps parallel test processes from sharing or deleting each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("nv_host_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        FreeScalingBuffer();
        g_present = PresentSettings{};
        UseHeadlessSys(false);
        ResetWindowSlots();
        g_run = RunFlags{};
    }
    std::filesystem::path dir;
};

TEST_F(HostStartup, SwitchesAreMatchedWithoutCase) {
    EXPECT_EQ(ClassifySwitch("/INFO"), StartSwitch::LicenseInfo);
    EXPECT_EQ(ClassifySwitch("/Nvcfg"), StartSwitch::SettingsProgram);
    EXPECT_EQ(ClassifySwitch("-info"), StartSwitch::Run);
    // A leading "-" or any extra characters make the switch a plain Run, so matching is exact
    // apart from case.
    EXPECT_EQ(ClassifySwitch("/info2"), StartSwitch::Run);
    FormHostPaths(dir.string());
    // The settings program beside the program file really starts.
    g_paths.programPath = (dir / "nvrun").string();
    WriteRecordingProgram(dir / "エンジン設定");
    // The settings program is found by name beside programPath and receives the single argument
    // "/nvcfg".
    RunSwitch(StartSwitch::SettingsProgram);
    ASSERT_EQ(g_headless.launched.size(), 1u);
    EXPECT_EQ(RecordedArguments(dir / "エンジン設定"), "/nvcfg\n");
    RunSwitch(StartSwitch::LicenseInfo);
    ASSERT_EQ(g_headless.boxLog.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks the box text's prefix.
    EXPECT_EQ(g_headless.boxLog[0].rfind("License Information|", 0), 0u);
}

TEST_F(HostStartup, SettingsFromTheGameFolderDrivePresentation) {
    // 20 zero bytes cover indices 0 to 4; the append below adds indices 5 to 7, so the file is 32
    // bytes long and index 8 is beyond its end.
    std::ofstream(dir / "nvcfg.dat", std::ios::binary).write("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
    {
        std::ofstream f(dir / "nvcfg.dat", std::ios::binary | std::ios::app);
        const auto rest = SettingsImage({0, 2, 3});  // index 5, 6 (unknown), 7 = none... and 8 missing
        f.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
    }
    FormHostPaths(dir.string());
    ApplyEngineSettings();
    EXPECT_TRUE(g_settings.engine.fileFound);
    EXPECT_EQ(g_settings.workers, 1);  // index 4 is 0
    EXPECT_EQ(g_present.fullscreenScaling, kScaleNone);
    EXPECT_EQ(g_present.gpuDrawing, 1);  // index 8 missing = 0: the first renderer code
    EXPECT_EQ(g_settings.osVersion, 255);
}

TEST_F(HostStartup, WriteProbeLeavesNothingBehind) {
    FormHostPaths(dir.string());
    // The probe must not leave its test file behind in a folder that is writable.
    WriteProbe();
    EXPECT_EQ(g_settings.folderNotWritable, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "nvcfg.ini"));
    // A folder that does not exist cannot be written, so the flag is set.
    FormHostPaths((dir / "missing" / "deeper").string());
    WriteProbe();
    EXPECT_EQ(g_settings.folderNotWritable, 1);
}

TEST_F(HostStartup, ScreenSizesFromTheProjectAndDesktop) {
    g_headless.desktopW = 1280;
    g_headless.desktopH = 1024;
    QueryDesktopMetrics();
    // On a 1280x1024 desktop, a 1920x1080 project gives a 640x512 display, and a scaling buffer is
    // allocated.
    DeriveScreenSizes(1920, 1080);
    EXPECT_EQ(g_screen.displayW, 640);
    EXPECT_EQ(g_screen.displayH, 512);
    EXPECT_NE(g_scaling.pixels, nullptr);
    // A 0x0 project takes the desktop size for both the logical and the display screen.
    DeriveScreenSizes(0, 0);
    EXPECT_EQ(g_screen.logicalW, 1280);
    EXPECT_EQ(g_screen.displayH, 1024);
    // An empty title is stored as a single space, and the client area has the desktop width.
    ASSERT_TRUE(CreateMainWindow("", true));
    EXPECT_EQ(g_slots[0].title, " ");
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 1280);
}

TEST_F(HostStartup, CommandLineCopiesForScripts) {
    ResetSystemVariables();
    RegisterHostSystemVariables();
    // The scripts see the program, then the game's own arguments only.
    const char* argv[] = {"nvrun", "--headless", "game", "--", "a", "日本", "c", "d", "e", "f", "g", "h", "i", "j"};
    // Integer 13 holds the argument count and text array 12 holds the program, then the game's
    // arguments. Ten arguments give a count of 8, so only a–h are kept; the texts are converted to
    // Shift JIS.
    CopyCommandLine(14, argv, {"a", "日本", "c", "d", "e", "f", "g", "h", "i", "j"});
    EXPECT_EQ(ReadSystemInteger(13, 0), 8);
    std::string s;
    ReadSystemText(12, 0, s);
    EXPECT_EQ(s, "nvrun");
    ReadSystemText(12, 1, s);
    EXPECT_EQ(s, "a");
    ReadSystemText(12, 2, s);
    EXPECT_EQ(s, Utf8ToSjis("日本").value());
    ReadSystemText(12, 8, s);
    EXPECT_EQ(s, "h");
    EXPECT_EQ(g_commandLine.all.size(), 13u);  // a restart repeats everything
    const char* few[] = {"nvrun", "--headless", "game"};
    CopyCommandLine(3, few, {});
    // With no game arguments the count is 0 and element 1 reads as an empty string.
    EXPECT_EQ(ReadSystemInteger(13, 0), 0);
    ReadSystemText(12, 1, s);
    EXPECT_EQ(s, "");
    ResetSystemVariables();
}

TEST_F(HostStartup, RestartStartsTheProgramAgainWithItsArguments) {
    const char* argv[] = {"nvrun", "--game", "demo"};
    CopyCommandLine(3, argv, {});
    FormHostPaths(dir.string());
    g_paths.programPath = (dir / "nvrun").string();
    WriteRecordingProgram(dir / "nvrun");
    // Without g_run.restart nothing is launched and the call returns false.
    EXPECT_FALSE(RestartIfRequested());
    g_run.restart = 1;
    EXPECT_TRUE(RestartIfRequested());
    ASSERT_EQ(g_headless.launched.size(), 1u);
    // The relaunch passes every argument after the program name, nvrun's own options included.
    EXPECT_EQ(RecordedArguments(dir / "nvrun"), "--game\ndemo\n");
}

}  // namespace
}  // namespace nv
