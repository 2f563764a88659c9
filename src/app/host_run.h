// The host shell inside nvrun: choosing the system backend, the host's part
// of start-up (settings, sizes, layer tree, workers, main window, system
// variables), the main loop with its frame limit and screenshot, and the
// host's part of shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "sys/sys_ops.h"

namespace nv {

// The desktop backend's table; set by the program entry when it links one
// (nvsdl). Null: only the headless backend exists.
inline SysOps (*g_desktopBackend)() = nullptr;

struct HostRunOptions {
    bool headless = true;
    bool fixedClock = false;
    std::string inputFile;    // scripted input (headless)
    std::string answers;      // scripted message-box answers (headless)
    std::string screenshot;   // PNG of the main window after the last frame
};

// Installs the backend: the desktop one unless `headless` is set, no desktop
// backend is linked, no display is reachable or it fails to open (then a
// note goes to stderr and the run is headless). A fixed clock replaces the
// backend's clock with the virtual one. -1 with `error` when the input file
// or answer list cannot be read.
int SelectSystemBackend(const HostRunOptions& o, std::string* error);

// True when start-up stopped because another copy of the same game runs on
// the desktop (that copy was asked to come forward).
bool AnotherCopyRunning();

// The host's start-up steps, after the project configuration is loaded and
// the system variables were reset: on the desktop the single-instance check
// first. 0, or -1 after a message (or when another copy runs).
int StartHost(const std::string& gameFolder);

// Runs `frame` (nonzero = end) through the main loop until the program ends
// or `limit` frames ran (-1: no limit). The screenshot, when asked for, is
// written after the last frame while the window still shows it.
void RunHostFrames(int (*frame)(), int64_t limit, const std::string& screenshot);

// Shutdown: workers, fullscreen, cursor, scaling buffer, windows, backend,
// instance lock, then the restart when END asked for one.
void FinishHost();

}  // namespace nv
