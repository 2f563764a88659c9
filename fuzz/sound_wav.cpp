// Fuzzes the WAV chunk walker and the WAV stream path: every image goes
// through ParseWavImage and, when it passes, through a voice's open, seek and
// fills on the software mixer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/sound_engine.h"
#include "sys/audio_mixer.h"
#include "sys/sys_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        nv::g_sys.audio = nv::SoftAudioOps();
        nv::g_sys.audio->openDevice();
        nv::g_sound.deviceOpen = 1;
        return true;
    }();
    (void)ready;
    std::span<const uint8_t> image(data, size);
    nv::WavInfo info;
    if (nv::ParseWavImage(image, &info) != 0) return 0;
    if (uint64_t{info.dataOffset} + info.dataSize > size) __builtin_trap();
    // Keep a fill's one second of audio small enough for a fuzzing run.
    if (uint64_t{info.format.blockAlign} * info.format.rate > 1u << 20) return 0;
    const int32_t start = size > 8 ? static_cast<int32_t>(data[size - 1]) * 8 - 1000 : 0;
    nv::SoundDecodeImage(image, nv::kSoundWav, start, 3);
    return 0;
}
