/*
 * Gathers a snapshot of the machine into an EnvReport, turns it into text lines and writes them to
 * a file. GatherEnvReport copies the host's start-up values and reads the system layer, the
 * desktop record and the GPU presenter. EnvReportLines only formats that record, in a fixed order
 * and with no I/O. WriteEnvReport removes an earlier file and writes each line followed by '\n'.
 * Sound devices and display modes are asked for into fixed-size buffers, which are then cut to the
 * count the system returns, clamped to the buffer's size.
 */
#include "debug/env_report.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/window_slots.h"
#include "present/gpu_present.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// Best first: the first row a device takes names it.
struct FormatRow {
    // A bit mask of format flags; a device matches the row when its flags share any bit with it.
    uint32_t formats;
    const char* name;
};
// The rows run from 44.1kHz 16-bit down to 11.025kHz 8-bit, so SoundFormatName reports the highest
// listed rate and depth among a device's bits.
constexpr std::array<FormatRow, 6> kFormatNames{{
    {kSound44k16, "44.1kHz(16-bit)"},
    {kSound44k8, "44.1kHz(8-bit)"},
    {kSound22k16, "22.05kHz(16-bit)"},
    {kSound22k8, "22.05kHz,(8-bit)"},
    {kSound11k16, "11.025kHz(16-bit)"},
    {kSound11k8, "11.025kHz(8-bit)"},
}};

// The modes a monitor can list are asked for up to this many (mode numbers
// 0 to 9999).
constexpr int kMaxDisplayModes = 10000;
// The size of the buffer each sound-device query fills; devices beyond this many are not reported.
constexpr int kMaxSoundDevices = 64;

// Formats like printf and appends the result as one line. The first vsnprintf, on a copy of the
// arguments, only measures, because a va_list cannot be reused once it has been consumed. The
// string is sized to that length, and the second call writes into it with room for the terminator,
// which std::string keeps past size(). A negative length (an encoding error) or an empty result
// appends an empty line.
[[gnu::format(printf, 2, 3)]] void Add(std::vector<std::string>& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    out.push_back(std::move(line));
}

// One line per device. The number printed is the device's position in the list, starting at 0, and
// any channel count other than 1 is printed as Stereo.
void AddSoundDevices(std::vector<std::string>& out, const std::vector<SysSoundDevice>& devices) {
    for (size_t i = 0; i < devices.size(); ++i)
        Add(out, "▼ Name: %s, %d, %s, %s", devices[i].name.c_str(), static_cast<int>(i),
            SoundFormatName(devices[i].formats), devices[i].channels == 1 ? "Mono" : "Stereo");
}

// input selects capture devices rather than playback ones. A negative count gives an empty list,
// and a count above the buffer is cut to its size.
std::vector<SysSoundDevice> ListSoundDevices(bool input) {
    std::vector<SysSoundDevice> devices(kMaxSoundDevices);
    const int n = g_sys.soundDevices(input, devices.data(), kMaxSoundDevices);
    devices.resize(static_cast<size_t>(std::clamp(n, 0, kMaxSoundDevices)));
    return devices;
}

}  // namespace

// A device whose flags match only the 22.05kHz 16-bit and 11.025kHz 8-bit rows gets
// "22.05kHz(16-bit)", the earlier of the two; flags of 0 give "Disable".
const char* SoundFormatName(uint32_t formats) {
    for (const FormatRow& row : kFormatNames)
        if (formats & row.formats) return row.name;
    return "Disable";
}

std::vector<std::string> EnvReportLines(const EnvReport& r) {
    std::vector<std::string> out;
    const SysMachineFacts& m = r.machine;
    Add(out, "OS_VER = %d", r.osCode);
    // The code says only "a newer system" here; the name says which.
    std::string os = m.osName;
    // The system name and the kernel are joined with " / " only when both are present. Either one
    // alone stands by itself, and when both are empty the line says Unknown.
    if (!m.kernel.empty()) os += (os.empty() ? "" : " / ") + m.kernel;
    Add(out, "OS_NAME = %s", os.empty() ? "Unknown" : os.c_str());
    Add(out, "CPU_NAME = %s", m.cpuName.empty() ? "Unknown" : m.cpuName.c_str());
    Add(out, "CPU_MMX = %d", m.mmx ? 1 : 0);
    Add(out, "CPU_SSE = %d", m.sse ? 1 : 0);
    Add(out, "CPU_SSE2 = %d", m.sse2 ? 1 : 0);
    Add(out, "CPU_CORENUM = %d", r.processors);
    Add(out, "CPU_COREUSE = %d", r.workers);
    Add(out, "DirectX_VER = %d", r.directX);
    // Shifting the bytes right by 20 gives whole mebibytes, rounded down: 3,221,225,472 bytes
    // print as 3072 MB.
    Add(out, "MEM_TOTAL = %u MB", static_cast<unsigned>(m.memTotalBytes >> 20));
    Add(out, "MEM_AVAIL = %u MB", static_cast<unsigned>(m.memAvailBytes >> 20));
    Add(out, "SCREEN = %d x %d x %d bit (%dHz)", r.desktopW, r.desktopH, r.depth, r.refresh);
    Add(out, "ADMIN = %d", m.admin ? 1 : 0);
    out.emplace_back("VIDEO");
    // The VIDEO heading is always written; Unavailable follows it when the report marks the
    // devices as unknown, and any listed devices still follow.
    if (!r.displayDevicesKnown) out.emplace_back("Unavailable");
    for (const EnvDisplayDevice& d : r.displayDevices)
        Add(out, "▼ Name: %s [%s] %s%s", d.name.c_str(), d.description.c_str(), d.attached ? "D" : "",
            d.primary ? "P" : "");
    out.emplace_back("SOUND[OUTPUT]");
    AddSoundDevices(out, r.soundOutputs);
    out.emplace_back("SOUND[INPUT]");
    AddSoundDevices(out, r.soundInputs);
    out.emplace_back("DISPLAYMODE");
    // number counts every mode, the skipped ones included, so the printed index is the mode's
    // position in the system's list. For a list of 8-bit, 16-bit and 32-bit modes, the lines print
    // as [  1] and [  2].
    int number = 0;
    for (const SysDisplayMode& mode : r.displayModes) {
        // Modes of 8 bits or fewer are left out.
        if (mode.depth > 8) Add(out, "[%3d]%4dx%4d %2d bit (%d Hz)", number, mode.w, mode.h, mode.depth, mode.refresh);
        ++number;
    }
    return out;
}

EnvReport GatherEnvReport(const EnvHostFacts& host) {
    EnvReport r;
    r.osCode = host.osCode;
    r.processors = host.processors;
    r.workers = host.workers;
    r.machine = g_sys.process.machineFacts();
    // There are no DirectX libraries to read versions from: 0, as where the
    // system folder cannot be read (system variable 3 says the same).
    r.directX = 0;
    r.desktopW = g_screen.desktopW;
    r.desktopH = g_screen.desktopH;
    r.depth = g_screen.depth;
    r.refresh = g_screen.refresh;
    // A display device is reported only while the GPU presenter is active: the OpenGL renderer and
    // version strings, marked primary. It is marked attached unless the system's GPU context draws
    // offscreen or there is no such context.
    if (g_gpu.active) {
        r.displayDevicesKnown = true;
        EnvDisplayDevice d;
        d.name = g_gpu.renderer;
        d.description = g_gpu.version;
        d.attached = g_sys.gpu && !g_sys.gpu->offscreen;
        d.primary = true;
        r.displayDevices.push_back(std::move(d));
    }
    r.soundOutputs = ListSoundDevices(false);
    r.soundInputs = ListSoundDevices(true);
    std::vector<SysDisplayMode> modes(kMaxDisplayModes);
    // Monitor 0's modes are asked for into a 10000-entry buffer and cut to the returned count in
    // the same way as the sound lists.
    const int n = g_sys.windows.displayModes(0, modes.data(), kMaxDisplayModes);
    modes.resize(static_cast<size_t>(std::clamp(n, 0, kMaxDisplayModes)));
    r.displayModes = std::move(modes);
    return r;
}

bool WriteEnvReport(const EnvReport& r, const std::string& path) {
    // Only an old report file goes: a folder of that name is left alone
    // (and the write then fails).
    std::error_code ec;
    // symlink_status looks at a link itself, so a symbolic link is removed rather than followed.
    // Errors from both calls go into ec and are not acted on, because a missing file is the normal
    // case and fopen below fails for anything that blocks the write.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const std::string& line : EnvReportLines(r)) {
        // After the first failed write, ok stays false and && skips every later write call, so the
        // loop only runs through the remaining lines.
        ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size();
        ok = ok && std::fputc('\n', f) != EOF;
    }
    // fclose runs even after a failed write, so the handle is released, and its own failure to
    // flush buffered data also makes the result false.
    return std::fclose(f) == 0 && ok;
}

}  // namespace nv
