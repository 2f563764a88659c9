// The host shell's part of start-up: program paths and the instance lock,
// command-line copies for the scripts, the "/nvcfg" and "/info" switches,
// the engine settings, desktop metrics, the logical and display sizes, the
// write probe, the main window, and the restart after the program ends.
//
// The order of the whole start-up lives in the program entry; these are its
// host steps, each callable on its own (and from tests with the headless
// backend).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nv {

struct HostPaths {
    std::string programPath;     // the program file (native path)
    std::string instanceName;    // lower-cased program path: names the instance lock
    std::string programFolder;   // where nvcfg.dat, save\ and the game data live ('/' at the end)
    std::string userDataFolder;
    std::string documentsFolder;
    std::string saveFolder = "save\\";
};
inline HostPaths g_paths;

// Command-line copies readable by scripts: entry 0 the program name, 1..8
// the game's own arguments (missing ones empty), never nvrun's options or
// the game folder; count = the game's arguments, at most 8 (system
// variables 12 and 13).
struct CommandLine {
    std::array<std::string, 9> args;
    int32_t count = 0;
    std::vector<std::string> all;  // every argument of the program as given (for a restart)
};
inline CommandLine g_commandLine;

// What the program file carries after the program: game data appended by
// `nvpack embed` (a packed build, which reads its game from that pack and
// uses the program's folder as the game folder) and, in a screen-saver
// build, a preview picture. Set by the runner before start-up.
struct ProgramBuild {
    uint8_t packed = 0;
    uint8_t screenSaver = 0;
};
inline ProgramBuild g_build;

// Fills g_paths: the program path from the system layer, the game folder
// (gameFolder when given, else the program's folder). The instance name is
// the lower-cased (ASCII letters only) program path plus the game folder.
void FormHostPaths(const std::string& gameFolder);

// Copies the program name (argv[0]) and the game's own arguments for the
// scripts, and the whole command line for a restart.
void CopyCommandLine(int argc, const char* const* argv, const std::vector<std::string>& gameArguments);

// What the game's first argument asks for.
enum class StartSwitch : uint8_t { Run, SettingsProgram, LicenseInfo };
// "/nvcfg" and "/info", compared without regard to case ("-" does not work).
StartSwitch ClassifySwitch(const std::string& firstArgument);

// Runs a switch: starts the engine-settings program beside the program with
// "/nvcfg", or shows message 100000 captioned "License Information".
void RunSwitch(StartSwitch s);

// Reads the engine settings and derives the process settings (workers,
// version code) and the presentation settings.
void ApplyEngineSettings();

// Desktop size, colour depth and refresh rate of the primary display, and
// the monitor list.
void QueryDesktopMetrics();

// Creates and deletes "nvcfg.ini" in the program folder; sets the
// not-writable flag when that fails.
void WriteProbe();

// Logical size (from the project configuration; 0 x 0 there means the
// desktop, and a screen-saver build always takes the desktop) and display size; grows the scaling buffer (reporting 104030 on
// failure and going on).
void DeriveScreenSizes(int32_t logicalW, int32_t logicalH);

// Initialises slot 0 with the title and creates the main window; on failure
// shows "ウィンドウが生成できませんでした。" (caption "エラー") and returns false.
bool CreateMainWindow(const std::string& titleSjis, bool showAtFirstFrame);

// Writes the environment report (debug/env_report.h) into "info.txt" in the
// current directory from the process settings and the desktop metrics read
// so far. false (with one line on stderr) when it could not be written.
bool WriteHostEnvReport();

// Registers 2, 3, 9, 12, 13, 71..75 and 89 with the variable store.
void RegisterHostSystemVariables();

// After the program ended: when the restart flag is set, starts the program
// again with the arguments it was given. True when a new copy was started.
bool RestartIfRequested();

}  // namespace nv
