// Voice routines of the sound thread (internal to sound/). Every routine runs
// under the global lock and returns 0 or an error code that ends the thread.
#pragma once

#include <cstdint>

#include <vorbis/vorbisfile.h>

#include "sound/sound_state.h"
#include "sys/sys_audio.h"

namespace nv {

// The device, or null when sound is off.
const SysAudioOps* SoundDevice();

// Millisecond clock.
uint32_t SoundNow();

// Load (image, then open by format when sound is available).
int LoadVoice(NamedNode* node, SoundState& s);
// Open by format on the image already held: probes the decoder, sets the
// format and length, allocates staging and carry and creates the buffer.
int OpenByFormat(SoundState& s);

// Opens the Ogg decoder on the voice's image (0, or a vorbisfile code < 0).
int OpenOgg(SoundState& s, OggVorbis_File* vf);

struct OggDecoder {
    OggVorbis_File vf;
};

// Seek before the first fill of a pass. oggFailCode: code for a failed time
// seek (2020).
int SeekVoice(SoundState& s, int64_t t);
// Fills one half at fillOffset.
int FillHalf(SoundState& s);

// Releases: for pause (buffer, staging, carry) and fully (also the image).
void ReleaseForPause(SoundState& s);
void ReleaseFully(SoundState& s);

// Volume, pan and speed (Algorithms of the engine).
int64_t EffectiveVolume(const NamedNode* node);
void ApplyVolume(NamedNode* node, int32_t v);
void ApplyPan(SoundState& s);
void ApplySpeed(SoundState& s);
// Device volume 2 scaled by the parent (the level of a voice that must not be
// heard but keeps its buffer).
void ApplyQuietLevel(NamedNode* node);

// Whether position tracking, refill and ramps treat the voice as paused.
bool VoicePausedNow(const SoundState& s);

// Start from VOICE_IDLE/VOICE_READY, re-ramp, stop (queue codes 2 and 4).
int PlayVoice(NamedNode* node, SoundState& s, int32_t rampMs);
int StopVoice(NamedNode* node, SoundState& s, int32_t rampMs);

// Pause/resume one voice and the walks.
int PauseOne(NamedNode* node, SoundState& s);
int ResumeOne(NamedNode* node, SoundState& s);
int PauseWalk(NamedNode* node, bool pause);

// Per-pass work over one voice.
void UpdateRamp(NamedNode* node, SoundState& s);
int TrackPosition(NamedNode* node, SoundState& s);
int RefillCheck(NamedNode* node, SoundState& s);

}  // namespace nv
