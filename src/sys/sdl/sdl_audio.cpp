#include "sys/sdl/sdl_audio.h"

#include <SDL.h>

#include "sys/audio_mixer.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

SDL_AudioDeviceID g_device = 0;

void Callback(void*, Uint8* stream, int len) {
    MixerRender(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len / 4));
}

}  // namespace

bool SdlAudioAttach(uint32_t rate) {
    if (g_device) return true;
    if (!(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = Callback;
    SDL_AudioSpec have{};
    // The mixer follows the device's rate; format and channels are fixed.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!g_device) return false;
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

}  // namespace nv
