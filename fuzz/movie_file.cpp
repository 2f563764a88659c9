// Fuzzes the movie input path: the FFmpeg player's custom I/O over the file
// image, the container probe, the stream and decoder set-up, the first
// picture, then stepped playback (pictures converted, sound resampled into
// a mixer voice) for up to two seconds of the fixed clock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/audio_mixer.h"
#include "sys/headless/headless_sys.h"
#include "sys/sys_movie.h"
#include "sys/sys_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        nv::UseHeadlessSys(true, 0);
        nv::g_sys.audio = nv::SoftAudioOps();
        nv::g_sys.audio->openDevice();
        return true;
    }();
    (void)ready;
    const nv::SysMovieOps& ops = nv::kFfmpegMovieOps;
    std::string error;
    nv::SysMovie* m = ops.open(std::vector<uint8_t>(data, data + size), "fuzz", true, &error);
    if (!m) return 0;
    ops.setPictureSize(m, 24, 16);
    if (ops.play(m)) {
        int16_t mix[2 * 735];
        for (int frame = 0; frame < 120 && !ops.ended(m); ++frame) {
            if (frame == 30) ops.setPictureSize(m, 7, 5);
            ops.update(m);
            nv::g_sys.clock.sleepMs(16);
            nv::MixerRender(mix, 735);
        }
    }
    ops.close(m);
    return 0;
}
