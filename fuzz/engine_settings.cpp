// The engine settings file nvcfg.dat.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/engine_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nv::EngineSettings s;
    nv::ParseEngineSettings(std::span<const uint8_t>(data, size), &s);
    if (s.fullscreenScaling < 0 || s.fullscreenScaling > 3 || s.gpuQuality > 3) __builtin_trap();
    return 0;
}
