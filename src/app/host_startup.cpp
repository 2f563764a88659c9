/*
 * Carries out the host's start-up steps by filling shared globals from the system layer `g_sys`:
 * paths and the instance name go to `g_paths`, script-visible arguments to `g_commandLine`, engine
 * and presentation settings to `g_settings` and its neighbours, desktop and window sizes to
 * `g_screen` and slot 0. `FormHostPaths` has to run before the steps that read `g_paths`: the
 * settings, the probe, the switches and the restart. The system variables registered here are
 * lambdas that read these globals each time a script asks, so later changes show through.
 */
#include "app/host_startup.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/engine_settings.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "debug/env_report.h"
#include "platform/input.h"
#include "platform/screen_modes.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "media/movie_state.h"
#include "present/present.h"
#include "script/sysvars.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

std::string LowerAscii(std::string s) {
    // Only ASCII letters fold: bytes of multi-byte characters stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string WithSlash(const std::string& s) {
    // An empty folder string becomes the current directory, so joined names such as "nvcfg.ini"
    // stay relative instead of rooted.
    if (s.empty()) return "./";
    return s.back() == '/' ? s : s + '/';
}

// A text with no Shift-JIS form comes back empty here, unlike `ScriptText`, which keeps the
// original bytes.
std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8).value_or(""); }

// Native texts (UTF-8) as scripts see them; bytes with no Shift-JIS form are
// kept as they are.
std::string ScriptText(const std::string& native) { return Utf8ToSjis(native).value_or(native); }

}  // namespace

void FormHostPaths(const std::string& gameFolder) {
    g_paths.programPath = g_sys.process.programPath();
    const std::filesystem::path program(g_paths.programPath);
    // With no game folder given, the program's own folder is the game folder, which is what a
    // packed build passes in.
    std::string folder = gameFolder.empty() ? program.parent_path().string() : gameFolder;
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(folder, ec);
    // When `absolute` fails, the folder is kept exactly as given, possibly relative.
    if (!ec) folder = abs.lexically_normal().string();
    g_paths.programFolder = WithSlash(folder);
    // One program serves many games here, so the game folder is part of the
    // instance name: two different games may run side by side.
    g_paths.instanceName = LowerAscii(g_paths.programPath + "|" + g_paths.programFolder);
    g_paths.userDataFolder = g_sys.process.userDataFolder();
    g_paths.documentsFolder = g_sys.process.documentsFolder();
}

void CopyCommandLine(int argc, const char* const* argv, const std::vector<std::string>& gameArguments) {
    // Resetting first clears every entry a previous run in this process left behind.
    g_commandLine = CommandLine{};
    if (argc > 0 && argv[0]) g_commandLine.args[0] = ScriptText(argv[0]);
    // Only the first 8 game arguments reach `args`; with 10 given, args[1..8] hold the first eight
    // and `count` is 8.
    const size_t kept = std::min<size_t>(gameArguments.size(), 8);
    for (size_t i = 0; i < kept; ++i) g_commandLine.args[i + 1] = ScriptText(gameArguments[i]);
    g_commandLine.count = static_cast<int32_t>(kept);
    // `all` starts at argv[1] and so holds nvrun's own options and "--" as well; a null entry
    // becomes an empty string.
    for (int i = 1; i < argc; ++i) g_commandLine.all.emplace_back(argv[i] ? argv[i] : "");
}

StartSwitch ClassifySwitch(const std::string& a) {
    const std::string s = LowerAscii(a);
    if (s == "/nvcfg") return StartSwitch::SettingsProgram;
    if (s == "/info") return StartSwitch::LicenseInfo;
    return StartSwitch::Run;
}

void RunSwitch(StartSwitch s) {
    if (s == StartSwitch::SettingsProgram) {
        const std::filesystem::path program(g_paths.programPath);
        const std::string settings = (program.parent_path() / "エンジン設定").string();
        g_sys.process.launch(settings, {"/nvcfg"}, program.parent_path().string());
    } else if (s == StartSwitch::LicenseInfo) {
        g_sys.dialogs.messageBox(MessageText(Msg::LicenceNotice), "License Information", SysButtons::Ok,
                                 SysIcon::None, 1);
    }
}

void ApplyEngineSettings() {
    ProcessSettings& p = g_settings;
    p.engine = ReadEngineSettings(g_paths.programFolder);
    // There is no version query of the Windows kind here: the unknown, newer
    // system code lets every game start.
    p.osVersion = 255;
    p.processors = g_sys.process.processorCount();
    p.workers = WorkerCount(p.processors, p.engine);
    g_present.gpuDrawing = p.engine.gpuDrawing;
    g_present.gpuQuality = p.engine.gpuQuality;
    g_present.cpuFiltering = p.engine.cpuFiltering;
    g_present.sseAllowed = p.engine.sseAllowed;
    g_present.fullscreenScaling = p.engine.fullscreenScaling;
    g_movie.method = p.engine.moviePlayer;
    g_windowHost.keepDesktopMode = p.engine.keepDesktopMode;
    g_input.captionDoubleClickEnabled = p.engine.menuKeyBehaviour;
}

void QueryDesktopMetrics() {
    RefreshMonitors();
    int w = 0, h = 0;
    g_sys.windows.desktopSize(&w, &h);
    g_screen.desktopW = w;
    g_screen.desktopH = h;
    if (g_screen.monitorCount > 0) {
        const SysMonitor& m = g_screen.monitors[0];
        g_screen.depth = m.depth;
        // Rates below 60 are stored as -1: a monitor at 59 gives -1, one at 75 gives 75. With no
        // monitors, depth and refresh keep their earlier values.
        g_screen.refresh = m.refresh < 60 ? -1 : m.refresh;
    }
    // The fullscreen depth starts out equal to the desktop depth.
    g_screen.fullscreenDepth = g_screen.depth;
}

void WriteProbe() {
    const std::string probe = g_paths.programFolder + "nvcfg.ini";
    // Opening with "wb" truncates an existing nvcfg.ini, and the `remove` below then deletes it.
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        g_settings.folderNotWritable = 1;
        return;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    g_settings.folderNotWritable = 0;
}

void DeriveScreenSizes(int32_t logicalW, int32_t logicalH) {
    // A single non-positive side is enough: 0 x 480 takes both sides from the desktop.
    if (logicalW <= 0 || logicalH <= 0 || g_build.screenSaver) {
        logicalW = g_screen.desktopW;
        logicalH = g_screen.desktopH;
    }
    // At start the screen size equals the logical size.
    g_screen.logicalW = g_screen.screenW = logicalW;
    g_screen.logicalH = g_screen.screenH = logicalH;
    const Size d = StartDisplaySize(Size{logicalW, logicalH}, Size{g_screen.desktopW, g_screen.desktopH});
    g_screen.displayW = d.w;
    g_screen.displayH = d.h;
    g_slots[0].logicalW = logicalW;
    g_slots[0].logicalH = logicalH;
    GrowScalingBuffer(d.w, d.h);
}

bool CreateMainWindow(const std::string& titleSjis, bool showAtFirstFrame) {
    WindowSlot& s = g_slots[0];
    InitSlot(0);
    // Set before the window is created, so the window knows from the start whether its first frame
    // shows it.
    s.displayEnabled = showAtFirstFrame ? 1 : 0;
    // An empty title becomes one space.
    s.title = titleSjis.empty() ? " " : titleSjis;
    s.inUse = 1;
    // The input recorder later replaces this handler with its own and puts `HandleWindowEvent`
    // back when it closes.
    g_sys.windows.setEventHandler(HandleWindowEvent);
    if (!CreateSlotWindow(0, s.title)) {
        g_sys.dialogs.messageBox(Sjis("ウィンドウが生成できませんでした。"), Sjis("エラー"), SysButtons::Ok,
                                 SysIcon::None, 1);
        return false;
    }
    return true;
}

bool WriteHostEnvReport() {
    // The facts come from `g_settings`, so `ApplyEngineSettings` should already have run.
    const EnvHostFacts host{g_settings.osVersion, g_settings.processors, g_settings.workers};
    if (WriteEnvReport(GatherEnvReport(host), kEnvReportFile)) return true;
    std::fprintf(stderr, "nvrun: cannot write the environment report %s\n", kEnvReportFile);
    return false;
}

void RegisterHostSystemVariables() {
    RegisterSystemInteger(2, [](int64_t) -> int64_t { return g_settings.osVersion; });
    // The DirectX version is found from the Windows system folder's libraries;
    // without that folder it is 0, as on a system where it cannot be read.
    RegisterSystemInteger(3, [](int64_t) -> int64_t { return 0; });
    RegisterSystemInteger(9, [](int64_t) -> int64_t { return g_settings.folderNotWritable; });
    // An element outside 0..8 leaves `out` as the caller passed it.
    RegisterSystemText(12, [](int64_t e, std::string& out) {
        if (e >= 0 && e < 9) out = g_commandLine.args[static_cast<size_t>(e)];
    });
    RegisterSystemInteger(13, [](int64_t) -> int64_t { return g_commandLine.count; });
    // Variables 71 and 72 both give the program folder.
    RegisterSystemText(71, [](int64_t, std::string& out) { out = ScriptText(g_paths.programFolder); });
    RegisterSystemText(72, [](int64_t, std::string& out) { out = ScriptText(g_paths.programFolder); });
    // The save folder is returned as stored, without the Shift-JIS conversion the other folders
    // get.
    RegisterSystemText(73, [](int64_t, std::string& out) { out = g_paths.saveFolder; });
    RegisterSystemText(74, [](int64_t, std::string& out) { out = ScriptText(g_paths.userDataFolder); });
    RegisterSystemText(75, [](int64_t, std::string& out) { out = ScriptText(g_paths.documentsFolder); });
    RegisterSystemInteger(89, [](int64_t) -> int64_t { return g_settings.engine.scriptFlag; });
}

bool RestartIfRequested() {
    // With `programPath` still empty, meaning `FormHostPaths` never ran, no restart is tried even
    // when the flag is set.
    if (!g_run.restart || g_paths.programPath.empty()) return false;
    // The current folder stays, so that relative arguments keep their meaning.
    return g_sys.process.launch(g_paths.programPath, g_commandLine.all, "") != 0;
}

}  // namespace nv
