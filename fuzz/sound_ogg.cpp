// Fuzzes the Ogg Vorbis load path: vorbisfile over the in-memory callbacks,
// the probe (seekable, one stream, stream info, length), then a seek and
// fills that reopen and reposition the decoder each time.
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
    const int32_t start = size > 8 ? static_cast<int32_t>(data[size - 1]) * 4 - 300 : 0;
    nv::SoundDecodeImage(std::span<const uint8_t>(data, size), nv::kSoundOgg, start, 2);
    return 0;
}
