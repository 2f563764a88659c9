// The environment report: what the machine is, for support questions.
// Start-up writes it when GPU drawing is selected (the GPU start-up's
// g_present.gpuStarted) and `nvrun --info` writes it on request.
//
// It goes to "info.txt" in the current directory, UTF-8 (the device names
// come from the system in UTF-8), one line each, in a fixed order: the
// system code, processor, the DirectX version (0: there are no DirectX
// libraries here), memory, the desktop, administrator rights, the display
// devices (the OpenGL renderer while a GPU context is up), the sound devices
// and the display modes of the primary monitor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_types.h"

namespace nv {

struct EnvDisplayDevice {
    std::string name;         // GL_RENDERER
    std::string description;  // GL_VERSION
    bool attached = false;    // draws onto the desktop ("D")
    bool primary = false;     // the main window's device ("P")
};

// Everything the report says, gathered first so that formatting is plain.
struct EnvReport {
    int osCode = 0;
    SysMachineFacts machine;
    int processors = 1, workers = 1;
    int directX = 0;
    int desktopW = 0, desktopH = 0, depth = 0, refresh = 0;
    // false: there is no GPU context to name ("Unavailable").
    bool displayDevicesKnown = false;
    std::vector<EnvDisplayDevice> displayDevices;
    std::vector<SysSoundDevice> soundOutputs, soundInputs;
    std::vector<SysDisplayMode> displayModes;  // the primary monitor's, in the system's order
};

// The start-up values the host owns (app/engine_settings.h).
struct EnvHostFacts {
    int osCode = 0;
    int processors = 1, workers = 1;
};

// The best rate a device takes, as the report names it: "44.1kHz(16-bit)"
// … "11.025kHz(8-bit)", "Disable" for none of them.
const char* SoundFormatName(uint32_t formats);

// The report's lines in order, without line ends.
std::vector<std::string> EnvReportLines(const EnvReport& r);

// The machine as the system layer (g_sys), the desktop record (g_screen)
// and the GPU presenter (g_gpu) describe it now.
EnvReport GatherEnvReport(const EnvHostFacts& host);

// Deletes an old report at `path`, then writes the lines. false when it
// could not be written (the report never stops a start-up).
bool WriteEnvReport(const EnvReport& r, const std::string& path);

inline constexpr const char* kEnvReportFile = "info.txt";

}  // namespace nv
