// A WAV file as the audio output of a headless run (`nvrun --audio-out`):
// the software mixer's 16-bit stereo frames at the output rate, written as
// they are rendered. With the fixed clock the run renders exactly the frames
// that the clock's advance covers after every frame, so the file depends on
// nothing but the frames; with the real clock a writer thread renders by the
// monotonic clock.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

// Opens the file and attaches the software mixer as the system layer's audio
// device (g_sys.audio). `realTime` starts the writer thread. False when the
// file cannot be written (no device then).
bool WavOutOpen(const std::string& path, uint32_t rate, bool realTime);

// Fixed clock: renders and writes the frames from the last call up to the
// clock value `nowMs` (the first call only sets the start).
void WavOutAdvance(uint32_t nowMs);

// Stops the writer, completes the header and closes the file.
void WavOutClose();

// Frames written so far.
uint64_t WavOutFrames();

}  // namespace nv
