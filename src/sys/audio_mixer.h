// The software audio device: the buffers of sys_audio.h kept in memory and a
// mixer that an output (SDL audio, a WAV file) pulls 16-bit stereo frames
// from at its own rate.
//
// Mixing: every playing buffer is read at its frequency relative to the
// output rate (a buffer at exactly the output rate is copied frame for frame;
// any other ratio is resampled with 4-point cubic Hermite interpolation over
// the looping ring), scaled by its volume and pan gains, summed in floating
// point and rounded and clamped to 16 bits. Mono buffers feed both sides.
// At volume 0, pan 0 and the output rate a buffer's samples come out
// unchanged, so a capture can be compared with the source sample for sample.
#pragma once

#include <cstdint>

#include "sys/sys_audio.h"

namespace nv {

// The device operations over the software mixer (for g_sys.audio).
const SysAudioOps* SoftAudioOps();

// Output rate in frames per second (default 44100). Set before the device is
// opened; buffers keep their own rates.
void MixerSetOutputRate(uint32_t rate);
uint32_t MixerOutputRate();

// Whether the device is open (an output is attached and openDevice ran).
bool MixerDeviceOpen();

// Renders `frames` stereo frames (interleaved left, right) at the output rate
// and advances every playing buffer. Silence when the device is closed.
// Allocates nothing.
void MixerRender(int16_t* out, uint32_t frames);

// Playing buffers right now (tests).
int MixerPlayingCount();
// Buffers that exist right now (tests: nothing leaks).
int MixerBufferCount();

// Releases every buffer and marks the device closed (tests, shutdown).
void MixerReset();

}  // namespace nv
