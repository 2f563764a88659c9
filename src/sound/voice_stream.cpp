// Streaming: seeking a voice before a pass, filling one half of its device
// buffer (one second of audio, with pre-roll silence, end points, loops and
// the carry of a decoder's overshoot into the next half), and the refill
// check that decides which half is due.
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/sound_engine.h"
#include "sound/voice.h"

namespace nv {

namespace {

// Pre-roll silence and the decoder-side byte position for a seek to t ms.
// Returns the position the decoder seeks to (never negative).
int64_t PrepareSeek(SoundState& s, int64_t t) {
    if (t >= s.lengthMs) t = s.lengthMs - 10;
    const int64_t bps = s.bytesPerSec;
    const int64_t block = std::max<int64_t>(s.pcmFormat.blockAlign, 1);
    if (t < 0) {
        s.silenceBytes += (-t) * bps / 1000;
        s.silenceBytes -= s.silenceBytes % block;
    }
    s.decodedBytes = static_cast<int32_t>(t * bps / 1000);
    return std::max<int64_t>(t, 0);
}

void SeekWav(SoundState& s, int64_t t) {
    const int64_t block = std::max<int64_t>(s.pcmFormat.blockAlign, 1);
    int64_t p = t * s.bytesPerSec / 1000;
    p -= p % block;
    s.decoderPos = static_cast<int32_t>(
        p < s.wavDataSize ? p : std::max<int64_t>(0, s.wavDataSize - block));
}

// Copies staging into the device buffer at fillOffset.
int WriteHalf(SoundState& s) {
    const SysAudioOps* dev = SoundDevice();
    SysAudioRegion region;
    const uint32_t bytes = static_cast<uint32_t>(s.bytesPerSec);
    if (!dev || !s.buffer || !dev->lock(s.buffer, static_cast<uint32_t>(s.fillOffset), bytes, &region))
        return 3030;
    std::memcpy(region.part1, s.staging.get(), region.bytes1);
    if (region.part2) std::memcpy(region.part2, s.staging.get() + region.bytes1, region.bytes2);
    dev->unlock(s.buffer, region);
    return 0;
}

int DecoderError(long r) {
    if (r == OV_HOLE) return 90001;
    if (r == OV_EBADLINK) return 90002;
    return static_cast<int>(-r);
}

// A decoder newly opened on the voice's image, kept by the voice. Null when
// the image is not a stream the decoder opens.
OggVorbis_File* OpenKeptDecoder(SoundState& s) {
    s.decoder.reset(new (std::nothrow) OggDecoder);
    if (!s.decoder) return nullptr;
    if (OpenOgg(s, &s.decoder->vf) < 0) {
        // ov_open_callbacks leaves a cleared decoder behind on failure.
        s.decoder.reset();
        return nullptr;
    }
    return &s.decoder->vf;
}

// The decoder for a fill starting at decoderPos: the kept one when it stands
// exactly there, otherwise a new one opened and seeked (3010, 3020).
int DecoderAtPosition(SoundState& s, OggVorbis_File** out) {
    if (s.decoder && ov_pcm_tell(&s.decoder->vf) == s.decoderPos) {
        *out = &s.decoder->vf;
        return 0;
    }
    OggVorbis_File* vf = OpenKeptDecoder(s);
    if (!vf) return 3010;
    if (ov_pcm_seek(vf, s.decoderPos) != 0) {
        s.decoder.reset();
        return 3020;
    }
    *out = vf;
    return 0;
}

}  // namespace

void OggDecoderClose::operator()(OggDecoder* d) const {
    if (!d) return;
    ov_clear(&d->vf);
    delete d;
}

int SeekVoice(SoundState& s, int64_t t) {
    t = PrepareSeek(s, t);
    if (s.format != kSoundOgg) {
        SeekWav(s, t);
        return 0;
    }
    OggVorbis_File* vf = OpenKeptDecoder(s);
    if (!vf) return 2010;
    if (ov_time_seek(vf, static_cast<double>(t) / 1000.0) != 0) {
        s.decoder.reset();
        return 2020;
    }
    s.decoderPos = static_cast<int32_t>(ov_pcm_tell(vf));
    return 0;
}

int FillHalf(SoundState& s) {
    const bool ogg = s.format == kSoundOgg;
    const int64_t bps = s.bytesPerSec;
    const int64_t block = std::max<int64_t>(s.pcmFormat.blockAlign, 1);
    if (!s.staging || !s.carry || bps <= 0) return 3030;
    OggVorbis_File* vf = nullptr;
    if (ogg) {
        if (int err = DecoderAtPosition(s, &vf)) return err;
    }
    uint8_t* staging = s.staging.get();
    int64_t n = std::clamp<int64_t>(s.carryBytes, 0, kCarryBytes);
    std::memcpy(staging, s.carry.get(), static_cast<size_t>(n));
    int64_t sum = 0;
    int64_t passBytes = 0;   // decoded bytes since the last seek
    bool wrapped = false;    // a loop seek happened in this fill
    while (n < bps) {
        if (s.silenceBytes > 0) {
            const int64_t k = std::min(s.silenceBytes, bps - n);
            std::memset(staging + n, 0, static_cast<size_t>(k));
            s.silenceBytes -= k;
            n += k;
            sum += k;
            continue;
        }
        const int64_t end = bps * s.endMs / 1000;
        const int64_t at = s.decodedBytes + sum;
        int64_t m = at + kDecodeChunk < end ? kDecodeChunk : end - at;
        m = std::max<int64_t>(m - m % block, 0);
        int64_t count = 0;
        if (ogg) {
            if (m >= 32) {
                int stream = 0;
                const long r = ov_read(vf, reinterpret_cast<char*>(staging + n), static_cast<int>(m),
                                       0, 2, 1, &stream);
                if (r < 0) {
                    s.decoder.reset();
                    s.staging.reset();
                    return DecoderError(r);
                }
                count = r;
            }
        } else {
            m = std::min<int64_t>(m, std::max<int64_t>(0, int64_t{s.wavDataSize} - s.decoderPos));
            std::memcpy(staging + n, s.image.data() + s.wavData + s.decoderPos, static_cast<size_t>(m));
            s.decoderPos += static_cast<int32_t>(m);
            count = m;
        }
        if (count > 0) {
            n += count;
            sum += count;
            passBytes += count;
            continue;
        }
        // The pass has ended. The last pass (or a loop that holds no audio at
        // all between its start and end point) leaves silence behind it.
        if (s.loopsLeft == 1 || (wrapped && passBytes == 0)) {
            std::memset(staging + n, 0, static_cast<size_t>(bps - n));
            n = bps;
            break;
        }
        s.loopsLeft = std::max(s.loopsLeft - 1, 0);
        if (s.loopStartMs >= s.endMs) s.loopStartMs = 0;
        const int64_t t = PrepareSeek(s, s.loopStartMs);
        if (ogg) {
            if (ov_time_seek(vf, static_cast<double>(t) / 1000.0) != 0) {
                s.decoder.reset();
                return 2020;
            }
        } else {
            SeekWav(s, t);
        }
        sum = 0;
        passBytes = 0;
        wrapped = true;
    }
    s.decodedBytes += static_cast<int32_t>(sum);
    // The decoder stays open where it stopped, for the next fill.
    if (ogg) s.decoderPos = static_cast<int32_t>(ov_pcm_tell(vf));
    s.carryBytes = static_cast<int32_t>(n - bps);
    if (s.carryBytes > 0) std::memcpy(s.carry.get(), staging + bps, static_cast<size_t>(s.carryBytes));
    else s.carryBytes = 0;
    return WriteHalf(s);
}

int SoundDecodeImage(std::span<const uint8_t> image, int8_t format, int32_t startMs, int fills) {
    SoundState s;
    s.format = format;
    s.image.assign(image.begin(), image.end());
    int err = OpenByFormat(s);
    if (!err) {
        s.startMs = startMs >= s.endMs ? 0 : startMs;
        s.loopsLeft = 2;
        err = SeekVoice(s, s.startMs);
        for (int i = 0; i < fills && !err; ++i) {
            s.fillOffset = (i & 1) ? s.bufferBytes / 2 : 0;
            err = FillHalf(s);
        }
    }
    ReleaseFully(s);
    return err;
}

int RefillCheck(NamedNode* node, SoundState& s) {
    if (!VoiceBusy(s.state) || VoicePausedNow(s)) return 0;
    if (g_sound.quit.load()) {
        ApplyQuietLevel(node);
        s.state = kVoiceIdle;
        return 0;
    }
    const SysAudioOps* dev = SoundDevice();
    if (!dev || !s.buffer) return 330;
    uint32_t play = 0, write = 0;
    if (!dev->position(s.buffer, &play, &write)) return 340;
    const uint32_t half = static_cast<uint32_t>(s.bufferBytes / 2);
    if (s.nextHalf == 1 && write < half) {
        s.nextHalf = 2;
        s.fillOffset = static_cast<int32_t>(half);
        return FillHalf(s);
    }
    if (s.nextHalf == 2 && write > half) {
        s.nextHalf = 1;
        s.fillOffset = 0;
        return FillHalf(s);
    }
    return 0;
}

}  // namespace nv
