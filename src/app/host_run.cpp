/*
 * Chooses the system backend, brings the host up, runs frames with an optional frame limit and
 * end-of-run screenshot, and takes everything down again. SelectSystemBackend must run first: it
 * records in g_desktop whether a desktop backend was installed, and StartHost reads that to decide
 * whether the single-instance check applies. StartHost resets the host state and starts the
 * subsystems in dependency order. RunHostFrames wraps the frame routine in LimitedFrame, which
 * applies the limit and writes the screenshot. FinishHost stops and frees things in roughly
 * reverse order.
 */
#include "app/host_run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/engine_settings.h"
#include "app/frame_driver.h"
#include "app/host_frame.h"
#include "app/host_startup.h"
#include "core/run_flags.h"
#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/compose_workers.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/pixel_primitives.h"
#include "graphics/text/message.h"
#include "graphics/text/text_fonts.h"
#include "platform/cursor_commands.h"
#include "platform/input.h"
#include "platform/input_dialog_host.h"
#include "platform/menu_host.h"
#include "platform/menu_sets.h"
#include "platform/menu_tree.h"
#include "platform/tray_command.h"
#include "platform/window_commands.h"
#include "platform/screenshot.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "present/gpu_present.h"
#include "present/gpu_tiles.h"
#include "present/present.h"
#include "present/scalers.h"
#include "script/project_tables.h"
#include "sys/headless/headless_sys.h"
#include "sys/sys_defaults.h"

namespace nv {

namespace {

bool DisplayReachable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as absent.
    return (x && *x) || (w && *w);
}

bool g_desktop = false;

}  // namespace

int SelectSystemBackend(const HostRunOptions& o, std::string* error) {
    // The headless backend is installed first, so it stays in place whenever no desktop can be
    // opened.
    UseHeadlessSys(o.fixedClock, 0);
    g_desktop = false;
    if (!o.headless && g_desktopBackend && DisplayReachable()) {
        SysOps ops = CompleteSysOps(g_desktopBackend());
        if (ops.open()) {
            // With a fixed clock, the desktop backend keeps the headless clock.
            if (o.fixedClock) ops.clock = HeadlessSysOps().clock;
            InstallSysOps(ops);
            g_desktop = true;
        } else {
            std::fprintf(stderr, "nvrun: no desktop display could be opened; running headless\n");
        }
    }
    // The answers of --answer come before those of the input file.
    if (!o.answers.empty() && !HeadlessSetAnswers(o.answers)) {
        *error = "--answer takes yes, no, cancel and ok separated by commas";
        // The backend chosen above stays installed even when the answers or the input file are
        // rejected.
        return -1;
    }
    if (!o.inputFile.empty()) {
        std::ifstream in(o.inputFile, std::ios::binary);
        if (!in) {
            *error = "cannot read " + o.inputFile;
            return -1;
        }
        std::stringstream text;
        // The whole input file is read in binary mode, so its line endings reach the headless
        // input unchanged.
        text << in.rdbuf();
        if (!HeadlessSetInput(text.str(), error)) return -1;
    }
    return 0;
}

namespace {
bool g_anotherCopy = false;
}  // namespace

bool AnotherCopyRunning() { return g_anotherCopy; }

int StartHost(const std::string& gameFolder) {
    ResetWindowSlots();
    ResetInput();
    g_windowHost = WindowHost{};
    g_windowRequests = WindowRequests{};
    g_hostLoop = HostLoop{};
    g_present = PresentSettings{};
    g_windowHost.screenSaverBuild = g_build.screenSaver;
    FormHostPaths(gameFolder);
    g_anotherCopy = false;
    // Headless runs (tests) may run side by side; desktop copies of one game may not.
    if (g_desktop && g_sys.process.acquireInstance(g_paths.instanceName) == SysInstance::OtherRunning) {
        g_anotherCopy = true;
        return -1;
    }
    ApplyEngineSettings();
    InitPixelRoutines(PixelLevel::Extended, g_settings.engine.sse2Allowed != 0);
    QueryDesktopMetrics();
    WriteProbe();
    const ProjectConfig& cfg = g_project.config;
    // Screen sizes come before the layer tree, which is built at the logical size they derive.
    DeriveScreenSizes(static_cast<int32_t>(cfg.width), static_cast<int32_t>(cfg.height));
    if (InitLayerTree(g_screen.logicalW, g_screen.logicalH) != 0) return -1;
    // This needs the tree's W0 node, so it must follow InitLayerTree.
    ConnectWindowRoots();
    // The font list and slots, then the message record (its style is slot 0's).
    InitFonts();
    InitMessageDisplay();
    InitMenuTree();
    ClearMenuSets();
    ResetMenuHost();
    g_windowHost.menuEvent = MenuEventHook;
    g_windowHost.dialogEvent = InputDialogEventHook;
    g_windowCommands = WindowCommandState{};
    g_cursorCommands = CursorCommandState{};
    g_tray = TrayState{};
    RegisterMenuSystemVariables();
    RegisterLayerSystemVariables();
    RegisterMessageSystemVariables();
    RegisterInputSystemVariables();
    RegisterWindowSystemVariables();
    RegisterHostSystemVariables();
    if (!CreateMainWindow(cfg.title, cfg.showAtFirstFrame != 0)) return -1;
    // A screen saver takes no text input: no input-method window may appear
    // over it.
    if (g_build.screenSaver) g_sys.input.detachInputMethod(0);
    g_settings.joystickPresent = DetectJoysticks() ? 1 : 0;
    StartWorkers(g_settings.workers);
    RegisterScalerJobs();
    // Last, the GPU presenter; when it cannot run, the CPU presents. With
    // GPU drawing chosen its start-up writes the environment report, once
    // the context it can name is up (or has failed).
    if (g_present.gpuDrawing) {
        // Set before the start, so the report is written during it.
        g_present.gpuStarted = [] { WriteHostEnvReport(); };
        const int gpu = StartGpuPresentation();
        if (gpu < 0) return -1;
        // A negative result ends start-up. Zero means the GPU runs and pastes go through it. Any
        // other value leaves presentation to the CPU with no paste hook.
        if (gpu == 0) g_imageOpHooks.gpuPaste = [](LayerRecord& src, LayerRecord* dst) { GpuPasteLayer(src, dst); };
    }
    return 0;
}

namespace {

// -1 means no frame limit.
int64_t g_limit = -1;
std::string g_screenshot;
int (*g_frameRoutine)() = nullptr;

int LimitedFrame() {
    int r = g_frameRoutine();
    // g_frame.frames is the running frame count: with a limit of 3, the call that leaves it at 3
    // ends the run.
    if (g_limit >= 0 && static_cast<int64_t>(g_frame.frames) >= g_limit) r = 1;
    if (r && !g_screenshot.empty()) {
        if (WriteWindowPng(0, g_screenshot) != 0)
            std::fprintf(stderr, "nvrun: cannot write the screenshot %s\n", g_screenshot.c_str());
        // Cleared so the picture is written only once, on the frame that ends the run, whether the
        // limit or the frame routine ended it.
        g_screenshot.clear();
    }
    return r;
}

}  // namespace

void RunHostFrames(int (*frame)(), int64_t limit, const std::string& screenshot) {
    g_frameRoutine = frame;
    g_limit = limit;
    g_screenshot = screenshot;
    // A limit of 0 writes the screenshot and requests the close without entering the main loop.
    if (limit == 0) {
        // No frame at all: the window is closed at once.
        if (!g_screenshot.empty()) WriteWindowPng(0, g_screenshot);
        CloseRequest();
        return;
    }
    RunHostLoop(LimitedFrame);
}

void FinishHost() {
    // Worker threads stop before GPU resources are released.
    StopWorkers();
    GpuReleaseAll();
    if (g_screen.fullscreen) {
        g_windowHost.ending = 1;
        // Fullscreen is left first, with ending set, before any window is destroyed.
        ScreenModeRequest(0);
        g_screen.maximized = 0;
    }
    // A negative cursor count means the cursor was left hidden, so it is shown again.
    if (g_input.cursorCount < 0) g_sys.input.showCursor(true);
    RemoveTrayIcon();
    // Slots are destroyed from the last one down to slot 0, each set to close its window only.
    for (int s = kSysWindows - 1; s >= 0; --s) {
        g_slots[s].closeMode = kCloseWindowOnly;  // no quit message: the loop is over
        DestroySlotWindow(s);
    }
    ShutdownLayerTree();
    ClearMenuSets();
    ShutdownMenuTree();
    FreeScalingBuffer();
    g_sys.process.releaseInstance();
    g_sys.close();
    // A requested restart comes last, after the system layer is closed.
    RestartIfRequested();
}

}  // namespace nv
