/*
 * Turns the engine settings file into EngineSettings: ReadEngineSettings reads at most 32
 * four-byte values from the folder's file and hands them to ParseEngineSettings, which replaces a
 * default only when a value is one of that field's accepted codes. WorkerCount and OsVersionCode
 * are separate lookups for start-up values.
 */
#include "app/engine_settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/bytes.h"

namespace nv {

void ParseEngineSettings(std::span<const uint8_t> image, EngineSettings* s) {
    s->fileFound = true;
    int32_t v[kEngineSettingsValues] = {};
    ByteReader r(image);
    // A trailing partial value is ignored and missing values stay 0, so an empty image still sets
    // moviePlayer to 0, singleWorker to 1 and renderer row 0.
    for (int i = 0; i < kEngineSettingsValues && r.has(4); ++i) v[i] = r.i32();

    if (v[0] == 0 || v[0] == 1) s->moviePlayer = static_cast<uint8_t>(v[0]);
    if (v[1] == 0 || v[1] == 1) s->index1 = static_cast<uint8_t>(v[1]);
    if (v[2] == 0 || v[2] == 1) s->sseAllowed = static_cast<uint8_t>(v[2]);
    if (v[3] == 0 || v[3] == 1) s->sse2Allowed = static_cast<uint8_t>(v[3]);
    // Inverted sense: 0 forces one worker, any other value lifts the cap to two.
    s->singleWorker = v[4] == 0 ? 1 : 0;
    if (v[5] == 0 || v[5] == 1) s->exclusiveMode = static_cast<uint8_t>(v[5]);
    if (v[6] == 0 || v[6] == 1) s->keepDesktopMode = static_cast<uint8_t>(v[6]);
    if (v[7] >= 0 && v[7] <= 3) s->fullscreenScaling = v[7];
    // Rows are the v[8] codes, columns gpuDrawing, gpuQuality, cpuFiltering: code 2 gives 0, 1, 1.
    static constexpr uint8_t kRenderer[4][3] = {{1, 3, 1}, {1, 2, 1}, {0, 1, 1}, {0, 0, 0}};
    if (v[8] >= 0 && v[8] <= 3) {
        s->gpuDrawing = kRenderer[v[8]][0];
        s->gpuQuality = kRenderer[v[8]][1];
        s->cpuFiltering = kRenderer[v[8]][2];
    }
    // Only 1 is applied; other values never clear it.
    if (v[9] == 1) s->menuKeyBehaviour = 1;
    if (v[10] == 0 || v[10] == 1) s->scriptFlag = static_cast<uint8_t>(v[10]);
    // The reserved Direct3D option is read and then forced off together with
    // the tuning values it would select.
    s->d3dReserved = 0;
}

EngineSettings ReadEngineSettings(const std::string& folder) {
    EngineSettings s;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kEngineSettingsFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return s;
    std::vector<uint8_t> bytes(kEngineSettingsValues * 4);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Shrinks to the bytes actually read so a short file parses as short.
    bytes.resize(static_cast<size_t>(in.gcount()));
    ParseEngineSettings(bytes, &s);
    return s;
}

int WorkerCount(int processors, const EngineSettings& s) {
    const int cap = s.singleWorker ? 1 : 2;
    // Example: 0 processors gives 1; 8 gives 2, or 1 when singleWorker is set.
    return std::min(cap, std::max(processors, 1));
}

int OsVersionCode(int b) {
    switch (b) {
    case 950: return 1;
    case 1111: return 2;
    case 1212: return 3;
    case 1214: return 4;
    case 1057: return 12;
    case 1381: return 13;
    case 1998: return 20;
    case 2222: return 21;
    case 3000: return 30;
    case 2195: return 40;
    case 2211: case 2223: case 2239: case 2247: case 2250: case 2257: return 45;
    case 2600: return 50;
    case 3790: return 60;
    case 5219: case 5260: case 5270: case 5381: case 5384: case 5536: case 5568: case 5600: case 5743: return 65;
    case 6000: case 6001: case 6002: return 70;
    case 6801: case 7000: case 7100: case 7600: return 80;
    default: return 255;
    }
}

}  // namespace nv
