// The engine settings file `nvcfg.dat` (written by the engine-settings
// program) and the process-wide settings derived from it.
//
// The file holds 32 little-endian signed 32-bit values; a shorter file leaves
// the missing values 0. Each value is compared against its listed codes only;
// any other value keeps the built-in default.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nv {

inline constexpr const char* kEngineSettingsFile = "nvcfg.dat";
inline constexpr int kEngineSettingsValues = 32;

struct EngineSettings {
    bool fileFound = false;
    uint8_t moviePlayer = 1;          // 0: 0 the media-control player, 1 the filter-graph player
    uint8_t index1 = 1;               // 1: stored, read nowhere
    uint8_t sseAllowed = 1;           // 2
    uint8_t sse2Allowed = 1;          // 3
    uint8_t singleWorker = 0;         // 4: 0 in the file = exactly one worker thread
    uint8_t exclusiveMode = 0;        // 5: stored, no effect
    uint8_t keepDesktopMode = 0;      // 6: 1 = fullscreen keeps the desktop resolution
    int32_t fullscreenScaling = 0;    // 7: 0 fit, 1 fill, 2 stretch, 3 none
    uint8_t gpuDrawing = 0;           // 8: drawing method (renderer table)
    uint8_t gpuQuality = 0;
    uint8_t cpuFiltering = 1;
    uint8_t menuKeyBehaviour = 0;     // 9: caption double-click request and friends
    uint8_t scriptFlag = 0;           // 10: system variable 89
    uint8_t d3dReserved = 0;          // 13: read, then forced off
};

// Applies a settings file image to `out` (which holds the defaults). Never
// fails: only the first 128 bytes count, missing values are 0.
void ParseEngineSettings(std::span<const uint8_t> image, EngineSettings* out);

// Reads `nvcfg.dat` from `folder` (a missing file changes nothing).
EngineSettings ReadEngineSettings(const std::string& folder);

// Process-wide values fixed at start-up.
struct ProcessSettings {
    EngineSettings engine;
    int32_t osVersion = 255;          // system variable 2 (255: unknown system)
    int32_t processors = 1;
    int32_t workers = 1;              // min(cap, max(processors, 1)); cap 2, or 1
    uint8_t folderNotWritable = 0;    // system variable 9 (write probe)
    uint8_t joystickPresent = 0;
};
inline ProcessSettings g_settings;

// Worker threads for `processors` processors under the settings' cap.
int WorkerCount(int processors, const EngineSettings& s);

// The operating-system version code for a build number (the table of known
// systems); 255 for any other.
int OsVersionCode(int buildNumber);

}  // namespace nv
