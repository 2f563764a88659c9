// Voice control on the sound thread: volume, pan and speed on the device,
// starting, ramping and stopping, play-position tracking with end points and
// passes, pause and resume, and releasing a voice's resources.
#include <algorithm>
#include <cmath>

#include "sound/sound_engine.h"
#include "sound/voice.h"
#include "sys/sys_ops.h"

namespace nv {

// ---- volume, pan, speed -----------------------------------------------------------------

int32_t VolumeToAttenuation(int64_t v) {
    // This maps a 0..256 level to attenuation 4000·log10(v/256), truncated and clamped to
    // -10000..0. For example, 256 gives 0, 128 gives -1204 and 1 gives -9632. Levels above 256
    // give 0, and 0 or below gives kAudioSilent.
    if (v <= 0) return kAudioSilent;
    const double a = 4000.0 * std::log10(static_cast<double>(v) / 256.0);
    return static_cast<int32_t>(std::clamp(std::trunc(a), -10000.0, 0.0));
}

// Pan runs from 0 to 512 with 256 at the centre, and out-of-range values become 256. The distance
// to the nearer edge sets the size, and the right half is negated. So 128 gives -1204, 384 gives
// +1204 and 256 gives 0, while 0 gives kAudioSilent and 512 its negation.
int32_t PanToDevice(int32_t p) {
    if (p < 0 || p > 512) p = 256;
    const int32_t c = p <= 256 ? p : 512 - p;
    const int32_t a = c == 0 ? kAudioSilent : VolumeToAttenuation(c);
    return p <= 256 ? a : -a;
}

// Each 256 steps of speed change the rate by half. At rate 44100, speed 0 gives 22050, 256 gives
// 44100 and 512 gives 66150. Out-of-range speeds become 256.
uint32_t SpeedToFrequency(int32_t s, uint32_t rate) {
    if (s < 0 || s > 512) s = 256;
    const int64_t r = rate;
    return static_cast<uint32_t>(r + (s - 256) * (r / 2) / 256);
}

namespace {

// A parent with an empty name is the root, whose level is never multiplied in.
bool NamedParent(const NamedNode* node) { return node->parent && !node->parent->name.empty(); }

int32_t OwnLevel(const NamedNode* node) {
    const SoundState* s = SoundOf(node);
    // A node that is not enabled contributes 0, which silences everything under it.
    return s && s->enabled == 1 ? s->volume : 0;
}

void SetDeviceVolume(SoundState& s, int64_t v) {
    const SysAudioOps* dev = SoundDevice();
    if (dev && s.buffer) dev->setVolume(s.buffer, VolumeToAttenuation(v));
}

}  // namespace

int64_t EffectiveVolume(const NamedNode* node) {
    int64_t v = OwnLevel(node);
    // Each named ancestor scales the level in 1/256 steps. For example, own 128 under a top-level
    // parent at 128 gives 128*128>>8 = 64.
    if (NamedParent(node)) v = (v * EffectiveVolume(node->parent)) >> 8;
    // Scripts may set any 32-bit volume; keep deep chains inside 64 bits.
    return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

void ApplyVolume(NamedNode* node, int32_t v) {
    SoundState* s = SoundOf(node);
    if (!s) return;
    // For a group, v is ignored: each child is re-applied at its own stored volume, recursing
    // through subgroups, so a group change reaches every voice below it.
    if (node->IsGroup()) {
        for (NamedNode* c = node->firstChild; c; c = c->next) {
            if (SoundState* cs = SoundOf(c)) ApplyVolume(c, cs->volume);
        }
        return;
    }
    // The voice's own enabled flag silences it like a parent's does.
    int64_t level = s->enabled == 1 ? v : 0;
    // For example, v 200 under a parent whose effective volume is 128 gives device level 100.
    if (NamedParent(node)) level = level * EffectiveVolume(node->parent) / 256;
    SetDeviceVolume(*s, level);
}

void ApplyQuietLevel(NamedNode* node) {
    SoundState* s = SoundOf(node);
    if (!s) return;
    // For example, a parent at effective 128 gives 2*128/256 = 1; without a named parent the level
    // is 2.
    const int64_t level = NamedParent(node) ? 2 * EffectiveVolume(node->parent) / 256 : 2;
    SetDeviceVolume(*s, level);
}

void ApplyPan(SoundState& s) {
    const SysAudioOps* dev = SoundDevice();
    if (dev && s.buffer) dev->setPan(s.buffer, PanToDevice(s.pan));
}

void ApplySpeed(SoundState& s) {
    const SysAudioOps* dev = SoundDevice();
    if (dev && s.buffer) dev->setFrequency(s.buffer, SpeedToFrequency(s.speed, s.pcmFormat.rate));
}

bool VoicePausedNow(const SoundState& s) { return g_sound.globalPaused || s.pauseStamp != 0; }

// ---- release -------------------------------------------------------------------------------

void ReleaseForPause(SoundState& s) {
    // The image is kept so that ResumeOne can reopen the voice from memory without loading the
    // file again.
    const SysAudioOps* dev = SoundDevice();
    if (s.buffer && dev) {
        dev->stop(s.buffer);
        dev->releaseBuffer(s.buffer);
    }
    s.buffer = 0;
    s.staging.reset();
    s.carry.reset();
    s.decoder.reset();
}

void ReleaseFully(SoundState& s) {
    ReleaseForPause(s);
    // Swapping with an empty vector frees the image storage, not only its size; LoadVoice refuses
    // to run while the image is non-empty.
    std::vector<uint8_t>().swap(s.image);
    s.startMs = 0;
    s.loopStartMs = 0;
}

// ---- start, ramp, stop -----------------------------------------------------------------------

namespace {

// A clock value that is never the "not set" 0.
uint32_t Stamp(uint32_t now) { return now ? now : 1; }

// The rate is the volume change per 1024 ms. For example, delta 256 over 500 ms gives 524. A zero
// ramp time gives delta*1024, which reaches the target one millisecond in.
int32_t RampRate(int64_t delta, int32_t rampMs) {
    const int64_t scaled = delta * 1024;
    return static_cast<int32_t>(rampMs ? scaled / rampMs : scaled);
}

// The start-position step shared by the idle and ready paths.
int StartVoice(NamedNode* node, SoundState& s, int playFailCode) {
    // A start at or past the end restarts from 0. The voice begins at volume 0 and ramps from 0
    // toward rampTo. A missing buffer after the fill returns 1, and a play failure returns the
    // caller's code (110 from idle, 120 from ready).
    if (s.startMs >= s.endMs) s.startMs = 0;
    if (int err = SeekVoice(s, s.startMs)) return err;
    s.playedBytes = s.decodedBytes;
    s.nextHalf = 1;
    s.fillOffset = 0;
    if (int err = FillHalf(s)) return err;
    ApplyVolume(node, 0);
    ApplyPan(s);
    const SysAudioOps* dev = SoundDevice();
    if (!dev || !s.buffer) return 1;
    if (!dev->play(s.buffer)) return playFailCode;
    s.rampFrom = 0;
    s.rampRate = RampRate(s.rampTo, s.rampMs);
    s.state = kVoiceRamping;
    return 0;
}

}  // namespace

int PlayVoice(NamedNode* node, SoundState& s, int32_t rampMs) {
    s.rampMs = rampMs;
    const uint32_t now = SoundNow();
    switch (s.state) {
        // From idle the voice is loaded afresh from its name, and a voice without a name is left
        // alone. From ready it plays the image that is already loaded.
        case kVoiceIdle:
            if (s.name[0] == 0) return kSndConsumed;
            s.nextHalf = 1;
            s.startMs = 0;
            s.playedBytes = 0;
            s.lastCursor = 0;
            s.carryBytes = 0;
            s.rampStart = now;
            s.rampDone = 0;
            s.silenceBytes = 0;
            if (int err = LoadVoice(node, s)) return err;
            return StartVoice(node, s, 110);
        case kVoiceReady:
            s.lastCursor = 0;
            s.carryBytes = 0;
            s.rampStart = now;
            s.rampDone = 0;
            s.silenceBytes = 0;
            return StartVoice(node, s, 120);
        // A voice still ramping up restarts its ramp from the current volume. The distance comes
        // from the targets set by HandleSetTarget, and the state stays ramping.
        case kVoiceRamping:
            s.rampStart = now;
            s.rampDone = 0;
            s.rampFrom = s.volume;
            s.rampRate = RampRate(int64_t{s.rampTo} - s.prevTarget, s.rampMs);
            return kSndConsumed;
        case kVoicePlaying:
            s.rampStart = now;
            s.rampDone = 0;
            s.rampFrom = s.volume;
            s.rampRate = RampRate(int64_t{s.rampTo} - s.volume, s.rampMs);
            s.state = kVoiceRamping;
            return kSndConsumed;
        case kVoiceStopping:
            // Back to the level at which the fade-out began, from the start.
            std::swap(s.rampFrom, s.rampTo);
            ApplyVolume(node, 0);
            ReleaseFully(s);
            s.state = kVoiceIdle;
            // kSndRetry keeps this play command queued; the next pass finds the voice idle and
            // starts it afresh.
            return kSndRetry;
        default:
            return kSndConsumed;
    }
}

int StopVoice(NamedNode*, SoundState& s, int32_t rampMs) {
    if (s.state == kVoiceIdle || s.state == kVoiceReady) return kSndConsumed;
    // While a ramp-up is in progress, the distance is prevTarget; otherwise it is the current
    // volume. For example, volume 200 over 1000 ms gives rate -200*1024/1000 = -204.
    const int32_t from = s.state == kVoiceRamping ? s.prevTarget : s.volume;
    s.rampMs = rampMs;
    s.rampStart = SoundNow();
    s.rampDone = 0;
    s.rampFrom = s.volume;
    s.rampTo = 0;
    s.rampRate = RampRate(-int64_t{from}, s.rampMs);
    s.state = kVoiceStopping;
    return kSndConsumed;
}

void UpdateRamp(NamedNode* node, SoundState& s) {
    // Elapsed time counts from rampStart. The volume is rampFrom plus e·rate/1024 and snaps to
    // rampTo once it reaches or passes it. For example, from 0 at rate 524, after 250 ms it is
    // 127. A finished ramp-up becomes playing; a finished fade resets the levels to 256 and
    // releases the voice to idle.
    if (s.state != kVoiceRamping && s.state != kVoiceStopping) return;
    const uint32_t now = SoundNow();
    if (VoicePausedNow(s)) {
        // Ramp time stands still while paused.
        if (s.pauseStamp) {
            // Moving rampStart forward by the time since the last stamp, then restamping, keeps
            // paused time out of the elapsed count.
            s.rampStart += now - s.pauseStamp;
            s.pauseStamp = Stamp(now);
        }
        return;
    }
    const int32_t e = static_cast<int32_t>(now - s.rampStart);
    // While rampStart still lies ahead, a ramp-up holds the quiet level instead of computing a
    // volume.
    if (s.state == kVoiceRamping && e < 0) {
        ApplyQuietLevel(node);
    } else {
        int64_t c = s.rampFrom + (int64_t{e} * s.rampRate) / 1024;
        if ((s.rampRate >= 0 && c >= s.rampTo) || (s.rampRate < 0 && c <= s.rampTo)) {
            c = s.rampTo;
            s.rampDone = Stamp(now);
        }
        ApplyVolume(node, static_cast<int32_t>(c));
        s.volume = static_cast<int32_t>(c);
    }
    if (s.rampDone) {
        s.rampDone = 0;
        if (s.state == kVoiceRamping) {
            s.state = kVoicePlaying;
        } else {
            s.volume = s.rampTo = s.prevTarget = 256;
            s.rampFrom = 0;
            ReleaseFully(s);
            s.state = kVoiceIdle;
        }
    }
}

// ---- positions and passes -----------------------------------------------------------------------

namespace {

// Adds the cursor movement since the last read to playedBytes' candidate.
int CursorDelta(SoundState& s, int noBuffer, int failure, int64_t* delta) {
    const SysAudioOps* dev = SoundDevice();
    if (!dev || !s.buffer) return noBuffer;
    uint32_t play = 0, write = 0;
    if (!dev->position(s.buffer, &play, &write)) return failure;
    int64_t d = int64_t{play} - s.lastCursor;
    // A play cursor below the last one has wrapped around the ring buffer. For example, with
    // bufferBytes 8000, last 7000 and play 1000, the delta is 2000.
    if (play < s.lastCursor) d += s.bufferBytes;
    s.lastCursor = play;
    *delta = d;
    return 0;
}

}  // namespace

int TrackPosition(NamedNode* node, SoundState& s) {
    // Positions are tracked only for a busy voice that is not paused. During quit a voice is
    // quieted and set idle without reading the device.
    if (!VoiceBusy(s.state) || VoicePausedNow(s)) return 0;
    if (g_sound.quit.load()) {
        ApplyQuietLevel(node);
        s.state = kVoiceIdle;
        return 0;
    }
    int64_t delta = 0;
    if (int err = CursorDelta(s, 310, 320, &delta)) return err;
    const int64_t t = s.playedBytes + delta;
    const int64_t ms = t * 1000 / s.bytesPerSec;
    // Before endMs the position advances. At or past it, the pass that makes passCount+1 equal
    // loopLimit releases the voice. Otherwise the pass count rises and the position moves to
    // loopStartMs in bytes; for example, 1500 ms at 176400 bytes/s is 264600.
    if (ms < s.endMs) {
        s.playedBytes = t;
    } else if (s.passCount + 1 == s.loopLimit) {
        s.loopLimit = 0;
        s.passCount = 0;
        s.playedBytes = 0;
        ReleaseFully(s);
        s.state = kVoiceIdle;
    } else {
        s.passCount += 1;
        s.playedBytes = int64_t{s.loopStartMs} * s.bytesPerSec / 1000;
    }
    return 0;
}

// ---- pause and resume -------------------------------------------------------------------------

int PauseOne(NamedNode* node, SoundState& s) {
    if (!VoiceBusy(s.state) || s.pauseStamp != 0) return 0;
    if (g_sound.quit.load()) {
        ApplyQuietLevel(node);
        s.state = kVoiceIdle;
        return 0;
    }
    int64_t delta = 0;
    // The cursor movement up to now is added to playedBytes before the buffer is freed, because no
    // cursor can be read after release. The stamp then marks the voice paused.
    if (int err = CursorDelta(s, 410, 420, &delta)) return err;
    s.playedBytes += delta;
    ReleaseForPause(s);
    s.pauseStamp = Stamp(SoundNow());
    return 0;
}

int ResumeOne(NamedNode* node, SoundState& s) {
    if (!VoiceBusy(s.state) || s.pauseStamp == 0) return 0;
    // Resuming is refused while the voice or any named ancestor is disabled or has its paused flag
    // set.
    for (const NamedNode* n = node; n && !n->name.empty(); n = n->parent) {
        const SoundState* ns = SoundOf(n);
        if (!ns || ns->enabled != 1 || ns->paused) return 0;
    }
    s.nextHalf = 1;
    // Playback restarts from the position reached; for example, 352800 played bytes at 176400
    // bytes/s restarts at 2000 ms.
    s.startMs = static_cast<int32_t>(s.playedBytes * 1000 / s.bytesPerSec);
    s.playedBytes = 0;
    s.lastCursor = 0;
    s.carryBytes = 0;
    s.silenceBytes = 0;
    // endMs is saved because OpenByFormat resets it to the full length.
    const int32_t keepEnd = s.endMs;
    if (int err = OpenByFormat(s)) return err;
    s.endMs = keepEnd;
    if (s.startMs >= s.endMs) s.startMs = 0;
    if (int err = SeekVoice(s, s.startMs)) return err;
    s.playedBytes = s.decodedBytes;
    s.nextHalf = 1;
    s.fillOffset = 0;
    if (int err = FillHalf(s)) return err;
    // Playback resumes straight at rampTo with no ramp, and it also restores speed, which
    // StartVoice does not apply.
    ApplyVolume(node, s.rampTo);
    ApplyPan(s);
    ApplySpeed(s);
    const SysAudioOps* dev = SoundDevice();
    if (!dev || !s.buffer) return 430;
    if (!dev->play(s.buffer)) return 440;
    s.pauseStamp = 0;
    return 0;
}

int PauseWalk(NamedNode* node, bool pause) {
    if (SoundState* s = SoundOf(node)) {
        if (int err = pause ? PauseOne(node, *s) : ResumeOne(node, *s)) return err;
    }
    // The node itself is handled first. The walk then descends only into groups and the root (a
    // node with no parent), and the first error stops it.
    if (node->IsGroup() || !node->parent) {
        for (NamedNode* c = node->firstChild; c; c = c->next) {
            if (int err = PauseWalk(c, pause)) return err;
        }
    }
    return 0;
}

}  // namespace nv
