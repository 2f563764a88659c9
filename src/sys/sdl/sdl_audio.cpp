#include "sys/sdl/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "sys/audio_mixer.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

SDL_AudioDeviceID g_device = 0;

// Keeps stderr quiet while SDL opens the device: without one, the sound
// libraries under SDL print several lines of their own. Only this thread runs
// yet, so nothing else is lost.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0) dup2(null, 2);
        close(null);
    }
    ~QuietStderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

void Callback(void*, Uint8* stream, int len);

bool OpenDevice(uint32_t rate, SDL_AudioSpec* have) {
    QuietStderr quiet;
    if (!(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = Callback;
    // The mixer follows the device's rate; format and channels are fixed.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    return g_device != 0;
}

void Callback(void*, Uint8* stream, int len) {
    MixerRender(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len / 4));
}

}  // namespace

bool SdlAudioAttach(uint32_t rate) {
    if (g_device) return true;
    SDL_AudioSpec have{};
    if (!OpenDevice(rate, &have)) {
        std::fputs("no sound device: running without sound\n", stderr);
        return false;
    }
    MixerSetOutputRate(static_cast<uint32_t>(have.freq));
    g_sys.audio = SoftAudioOps();
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void SdlAudioDetach() {
    if (!g_device) return;
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    if (g_sys.audio == SoftAudioOps()) g_sys.audio = nullptr;
}

int SdlSoundDevices(bool input, SysSoundDevice* out, int max) {
    QuietStderr quiet;
    if (!(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    const int capture = input ? 1 : 0;
    const int count = SDL_GetNumAudioDevices(capture);
    int n = 0;
    for (int i = 0; i < count && n < max; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture);
        SDL_AudioSpec format{};
        // A device whose preferred format cannot be read is skipped.
        if (!name || SDL_GetAudioDeviceSpec(i, capture, &format) != 0) continue;
        out[n].name = name;
        out[n].channels = format.channels;
        // SDL converts every rate and sample size to what the device plays,
        // so an opened device takes each of the listed formats.
        out[n].formats = kSound11k8 | kSound11k16 | kSound22k8 | kSound22k16 | kSound44k8 | kSound44k16;
        ++n;
    }
    return n;
}

}  // namespace nv
