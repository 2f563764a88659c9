// The sound stream engine: the sound tree, the command queue and the sound
// thread that drains it, streams every voice into its two-second device
// buffer one second at a time, runs volume ramps and tracks play positions.
//
// The script thread never touches the device: it posts commands with
// SoundEnqueue (under the global lock) and waits outside the lock. The sound
// thread holds the global lock for its whole pass.
//
// Stepped mode (the fixed clock of `nvrun --fixed-clock`, engine tests): the
// sound thread runs a pass only when SoundStep asks for one, and waits for
// queue entries run passes instead of sleeping, so a run's audio depends on
// nothing but the frames.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sound/sound_state.h"

namespace nv {

inline SoundEngine g_sound;
inline SoundQueue g_soundQueue;

// ---- start-up and shutdown ---------------------------------------------------

// The unnamed root and the current group "S0". Nothing when they exist.
void SoundCreateTree();
// Opens the device when the project wants sound and the system layer has an
// audio device; sets g_sound.available (system variable 4).
void SoundOpenDevice(bool projectSound);
// Starts the sound thread (in every case, also without sound).
void SoundStartThread(bool stepped);
// The keep-alive voice "ROOT" (only when sound is available).
void SoundCreateKeepAlive();
// All four in order.
void SoundStartup(bool projectSound, bool stepped);

// Ends the thread after its current pass, waits for it, releases every voice,
// closes the device and deletes the tree; the engine can be started again.
void SoundShutdown();

// Stepped mode: runs one pass on the sound thread and waits for it. Does
// nothing when the thread is not running. In free-running mode it only
// sleeps 1 ms.
void SoundStep();

// Whether the thread has ended with an error (its code), for the frame
// driver: the program must then stop.
int32_t SoundFailure();

// Once per frame, on the thread that runs the frames: hands the window and
// pause state to the sound thread's global pause rule, runs the frame's pass
// in stepped mode, and returns SoundFailure().
int32_t SoundFrameUpdate(bool suspended, bool windowActive, bool runInBackground);

// System variable 4.
inline int64_t SoundAvailableVariable() { return g_sound.available; }

// ---- queue ------------------------------------------------------------------------

// Posts a command. Returns the entry index to wait on, or -1 when the queue
// was full (110200 reported, the command dropped).
int SoundEnqueue(NamedNode* node, uint8_t code, int32_t arg, std::string_view name = {});
// Waits (outside the lock) until the entry is consumed or the thread ended.
void SoundWaitDone(int entry);

// ---- tree -------------------------------------------------------------------------

inline SoundState* SoundOf(const NamedNode* node) {
    return node && node->payloadKind == PayloadKind::Sound ? static_cast<SoundState*>(node->payload)
                                                           : nullptr;
}

// Creates a node under `parent` with a fresh SoundState (caller holds the
// lock). Null when memory runs out (100010 reported).
NamedNode* SoundNewNode(NamedNode* parent, std::string_view name, bool group, int64_t priority);

// Frees a node that has been unlinked, with its subtree and payloads. Every
// voice below must be idle (no device buffer).
void SoundFreeNode(NamedNode* node);

// ---- voices (sound thread, under the lock; exposed for tests) ---------------------

// Codes of the handlers: 0 consumed, -1 retry next pass, > 0 an error code.
inline constexpr int kSndConsumed = 0;
inline constexpr int kSndRetry = -1;

// One pass of the sound thread's loop (global pause, queue, ramps, positions,
// refills). 0, or the error code that ends the thread.
int SoundPass();

// The built-in silent WAV of the keep-alive voice.
std::span<const uint8_t> SilentWav();

// ---- WAV images ----------------------------------------------------------------------

struct WavInfo {
    PcmFormat format;
    uint32_t dataOffset = 0;   // payload of the first "data" chunk
    uint32_t dataSize = 0;     // clamped to the bytes the image holds
};

// Checks a WAV image the way the loader does (RIFF/WAVE, "fmt " first, a
// "data" chunk, PCM tag) and finds the format and data chunk. 0, or the
// loader's code 10030..10200.
int ParseWavImage(std::span<const uint8_t> image, WavInfo* out);

// Runs a file image through a voice's load and stream path on the current
// device without the queue or the thread: open by format, seek to startMs,
// `fills` halves, release. 0 or the error code the sound thread would end
// with. For fuzzing the loaders; single-threaded use only.
int SoundDecodeImage(std::span<const uint8_t> image, int8_t format, int32_t startMs, int fills);

// ---- errors ----------------------------------------------------------------------------

// The text of the "DEBUG Message" box for a sound thread error (UTF-8).
std::string SoundErrorMessage(int code);

// Device attenuation (hundredths of a decibel) of a volume 0..256.
int32_t VolumeToAttenuation(int64_t v);
// Device pan of a pan 0..512 (anything else is the centre).
int32_t PanToDevice(int32_t p);
// Device frequency of a speed 0..512 (anything else is the recorded rate).
uint32_t SpeedToFrequency(int32_t s, uint32_t rate);

}  // namespace nv
