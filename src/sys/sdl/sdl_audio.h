// SDL audio as the desktop's audio output: the software mixer feeds an SDL
// playback device (16-bit stereo at 44100 Hz, 256-frame periods for a low
// latency) from SDL's audio callback.
#pragma once

#include <cstdint>

#include "sys/sys_types.h"

namespace nv {

// Opens the default playback device and attaches the software mixer as the
// system layer's audio device (g_sys.audio). False when SDL has no audio
// device (sound then stays off).
bool SdlAudioAttach(uint32_t rate = 44100);

// Stops the callback and closes the device.
void SdlAudioDetach();

// The playback (input = false) or recording devices SDL lists
// (g_sys.soundDevices).
int SdlSoundDevices(bool input, SysSoundDevice* out, int max);

}  // namespace nv
