/*
 * Implements the mixer's device operations over buffers kept as in-memory rings of PCM bytes, with
 * one mutex guarding every buffer and the open flag. Buffers sit in a slot vector; a released slot
 * is emptied and handed to the next CreateBuffer. Lock returns with the mutex still held, so the
 * writer copies into the ring without racing MixerRender, and each successful Lock must be paired
 * with Unlock on the same thread. MixerRender, under the same mutex, sums each playing buffer
 * block by block and advances its read frame, which Position reports back.
 */
#include "sys/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace nv {

namespace {

// One device buffer read as a ring from frame and frac onward; gains and step are derived from
// volume, pan and frequency whenever those change, so the render loop does no conversion.
struct MixBuffer {
    SysAudioFormat format;
    // Stored as 16-bit words so the 16-bit mixing loops read samples
    // directly; writers see bytes (a character type may alias anything).
    std::unique_ptr<int16_t[]> words;
    uint8_t* bytesPtr() const { return reinterpret_cast<uint8_t*>(words.get()); }
    uint32_t bytes = 0;
    uint32_t frames = 0;
    bool playing = false;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    uint64_t step = 0;       // 32.32 frames of this buffer per output frame
    uint32_t frame = 0;      // next frame the device reads
    uint32_t frac = 0;       // fraction of a frame (32 bits)
    float gainL = 1.0f, gainR = 1.0f;
};

struct MixerState {
    std::mutex mutex;
    bool open = false;
    uint32_t outRate = 44100;
    std::vector<std::unique_ptr<MixBuffer>> slots;  // buffer id = index + 1
};

// Constant-initialised: it exists before and outlives every dynamically
// initialised object, so a sound thread ending at exit still finds it.
constinit MixerState g_mixer;

MixerState& M() { return g_mixer; }

// Output frames per mixing pass; MixerRender sizes its stack accumulator from this.
constexpr uint32_t kBlockFrames = 512;

// Linear gain is 10^(v/2000) for v in hundredths of a decibel: -600 gives about 0.501 and -2000
// gives 0.1. Exact zero at or below kAudioSilent lets MixOne skip reading samples.
float GainOf(int32_t hundredthsDb) {
    if (hundredthsDb <= kAudioSilent) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// Example: volume -500 with pan 1000 gives left -1500 and right -500.
void UpdateGains(MixBuffer& b) {
    // The far side of the pan is attenuated; the near side keeps the volume.
    const int32_t left = b.volume + (b.pan > 0 ? -b.pan : 0);
    const int32_t right = b.volume + (b.pan < 0 ? b.pan : 0);
    b.gainL = GainOf(left);
    b.gainR = GainOf(right);
}

// A 22050 Hz buffer on a 44100 Hz output gets 2^31, half a frame per output frame; a buffer at the
// output rate gets exactly 2^32, which selects MixOne's copy paths. The max guards against a zero
// rate.
void UpdateStep(MixBuffer& b, uint32_t outRate) {
    b.step = (static_cast<uint64_t>(b.frequency) << 32) / std::max<uint32_t>(outRate, 1);
}

// Null for id 0, ids past the end and released slots; every caller here holds the mutex, since
// CreateBuffer may grow the vector.
MixBuffer* Find(uint32_t id) {
    MixerState& m = M();
    if (id == 0 || id > m.slots.size()) return nullptr;
    return m.slots[id - 1].get();
}

// Only these four layouts (8 or 16 bits, mono or stereo) are accepted, which is all Sample and
// MixOne handle.
bool ValidFormat(const SysAudioFormat& f) {
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bits != 8 && f.bits != 16) return false;
    if (f.blockAlign != f.channels * f.bits / 8) return false;
    return f.rate >= kAudioMinRate && f.rate <= kAudioMaxRate;
}

// One channel sample of frame i as a float in the 16-bit range.
inline float Sample(const MixBuffer& b, uint32_t i, int ch) {
    const uint8_t* p = b.bytesPtr() + static_cast<size_t>(i) * b.format.blockAlign;
    if (b.format.bits == 16) {
        int16_t s;
        std::memcpy(&s, p + 2 * ch, 2);
        return static_cast<float>(s);
    }
    // Unsigned 8-bit samples centre on 128: 255 becomes 32512 and 0 becomes -32768.
    return static_cast<float>((static_cast<int>(p[ch]) - 128) * 256);
}

// acc[2j] += p[2j] x gl, acc[2j + 1] += p[2j + 1] x gr for n stereo frames.
// Four frames at a time where SSE2 exists: every sample takes the same two
// single-precision steps (multiply, then add) as the scalar loop, so the
// sums are the same bits.
void AddStereo(float* acc, const int16_t* p, uint32_t n, float gl, float gr) {
    uint32_t j = 0;
#ifdef __SSE2__
    const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
    for (; j + 4 <= n; j += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j));
        // Sign-extend the eight 16-bit samples to 32 bits.
        const __m128 lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
        const __m128 hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16));
        float* a = acc + 2 * j;
        _mm_storeu_ps(a, _mm_add_ps(_mm_loadu_ps(a), _mm_mul_ps(lo, gains)));
        _mm_storeu_ps(a + 4, _mm_add_ps(_mm_loadu_ps(a + 4), _mm_mul_ps(hi, gains)));
    }
#endif
    for (; j < n; ++j) {
        acc[2 * j] += static_cast<float>(p[2 * j]) * gl;
        acc[2 * j + 1] += static_cast<float>(p[2 * j + 1]) * gr;
    }
}

// Rounds (to nearest, ties to even) and clamps n samples to 16 bits.
void ToPcm16(const float* acc, int16_t* out, uint32_t n) {
    uint32_t k = 0;
#ifdef __SSE2__
    // Clamped in floating point first, exactly like the scalar loop, then
    // converted under the default rounding mode that lrintf also uses.
    const __m128 lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32767.0f);
    for (; k + 8 <= n; k += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + k), lowest), highest);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + k + 4), lowest), highest);
        // The pack saturates as well, but after the clamp every value already fits in 16 bits.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; k < n; ++k) {
        const float v = std::clamp(acc[k], -32768.0f, 32767.0f);
        out[k] = static_cast<int16_t>(std::lrintf(v));
    }
}

// Mixes n output frames of one buffer into acc (interleaved stereo).
void MixOne(MixBuffer& b, float* acc, uint32_t n) {
    // Channel index used for the right side; for mono it is 0, so the same sample is read for both
    // sides.
    const int right = b.format.channels == 2 ? 1 : 0;
    const float gl = b.gainL, gr = b.gainR;
    // With both gains zero the samples are not read, yet the position still advances so a silenced
    // buffer keeps its place.
    const bool audible = gl != 0.0f || gr != 0.0f;
    if (b.step == (uint64_t{1} << 32) && b.format.bits == 16) {
        // Exact rate, 16-bit: frame for frame in runs up to the ring's end.
        uint32_t i = b.frame;
        const int16_t* base = b.words.get();
        for (uint32_t k = 0; k < n;) {
            // Runs stop at the ring's end so each AddStereo call reads contiguous frames: frame
            // 1000 of 1024 with n 512 gives runs of 24, then 488 from frame 0.
            const uint32_t run = std::min(n - k, b.frames - i);
            if (audible) {
                float* a = acc + 2 * k;
                if (right) {
                    AddStereo(a, base + static_cast<size_t>(i) * 2, run, gl, gr);
                } else {
                    const int16_t* p = base + i;
                    for (uint32_t j = 0; j < run; ++j) {
                        const float m = static_cast<float>(p[j]);
                        a[2 * j] += m * gl;
                        a[2 * j + 1] += m * gr;
                    }
                }
            }
            k += run;
            i += run;
            if (i == b.frames) i = 0;
        }
        b.frame = i;
        return;
    }
    if (b.step == (uint64_t{1} << 32)) {
        // Exact rate: frame for frame, no interpolation.
        uint32_t i = b.frame;
        if (audible) {
            for (uint32_t k = 0; k < n; ++k) {
                acc[2 * k] += Sample(b, i, 0) * gl;
                acc[2 * k + 1] += Sample(b, i, right) * gr;
                if (++i == b.frames) i = 0;
            }
            b.frame = i;
        } else {
            // The 64-bit sum keeps frame + n from overflowing before the modulo.
            b.frame = static_cast<uint32_t>((static_cast<uint64_t>(b.frame) + n) % b.frames);
        }
        return;
    }
    // Position over the whole ring in 32.32 fixed point; ring is the frame count on the same
    // scale, so wrapping happens exactly at the ring's end.
    uint64_t pos = (static_cast<uint64_t>(b.frame) << 32) | b.frac;
    const uint64_t ring = static_cast<uint64_t>(b.frames) << 32;
    for (uint32_t k = 0; k < n; ++k) {
        if (audible) {
            const uint32_t i0 = static_cast<uint32_t>(pos >> 32);
            // Neighbours wrap, so interpolation near frame 0 uses the last frames and near the end
            // uses the first, as a looping buffer needs.
            const uint32_t im1 = i0 == 0 ? b.frames - 1 : i0 - 1;
            const uint32_t i1 = i0 + 1 == b.frames ? 0 : i0 + 1;
            const uint32_t i2 = i1 + 1 == b.frames ? 0 : i1 + 1;
            // Fractional part of pos, in [0, 1).
            const float f = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
            const int16_t* w = b.words.get();
            const int chans = b.format.channels;
            for (int ch = 0; ch < 2; ++ch) {
                const int c = ch == 0 ? 0 : right;
                float xm1, x0, x1, x2;
                if (b.format.bits == 16) {
                    xm1 = w[size_t(im1) * chans + c];
                    x0 = w[size_t(i0) * chans + c];
                    x1 = w[size_t(i1) * chans + c];
                    x2 = w[size_t(i2) * chans + c];
                } else {
                    xm1 = Sample(b, im1, c), x0 = Sample(b, i0, c);
                    x1 = Sample(b, i1, c), x2 = Sample(b, i2, c);
                }
                // 4-point, 3rd-order Hermite: exact at f = 0.
                const float c1 = 0.5f * (x1 - xm1);
                const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
                const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
                const float y = ((c3 * f + c2) * f + c1) * f + x0;
                acc[2 * k + ch] += y * (ch == 0 ? gl : gr);
            }
        }
        pos += b.step;
        // Modulo rather than subtraction also handles a step longer than the whole ring.
        if (pos >= ring) pos %= ring;
    }
    // Frame and fraction are stored back so the next render resumes mid-frame.
    b.frame = static_cast<uint32_t>(pos >> 32);
    b.frac = static_cast<uint32_t>(pos);
}

// ---- device operations -------------------------------------------------------

bool OpenDevice() {
    std::lock_guard g(M().mutex);
    M().open = true;
    return true;
}

void CloseDevice() {
    std::lock_guard g(M().mutex);
    // Destroys every buffer; old ids return null from Find until CreateBuffer hands the same
    // numbers to new buffers.
    M().slots.clear();
    M().open = false;
}

uint32_t CreateBuffer(const SysAudioFormat& f, uint32_t bytes) {
    // Sizes must be a whole number of frames within kAudioMaxBufferBytes; 0 means failure because
    // ids start at 1.
    if (!ValidFormat(f) || bytes < f.blockAlign || bytes > kAudioMaxBufferBytes ||
        bytes % f.blockAlign != 0)
        return 0;
    auto b = std::make_unique<MixBuffer>();
    // Rounding up covers odd byte counts: a 1001-byte 8-bit mono buffer gets 501 words.
    b->words.reset(new (std::nothrow) int16_t[(bytes + 1) / 2]);
    if (!b->words) return 0;
    // Silence: 0 for 16-bit, 128 for 8-bit samples.
    std::memset(b->bytesPtr(), f.bits == 8 ? 128 : 0, bytes);
    b->format = f;
    b->bytes = bytes;
    b->frames = bytes / f.blockAlign;
    b->frequency = f.rate;
    MixerState& m = M();
    std::lock_guard g(m.mutex);
    // On a closed device the unique_ptr frees the new buffer as this returns.
    if (!m.open) return 0;
    UpdateStep(*b, m.outRate);
    UpdateGains(*b);
    // The first empty slot is reused, so ids of released buffers are handed out again.
    for (size_t i = 0; i < m.slots.size(); ++i) {
        if (!m.slots[i]) {
            m.slots[i] = std::move(b);
            return static_cast<uint32_t>(i + 1);
        }
    }
    m.slots.push_back(std::move(b));
    return static_cast<uint32_t>(m.slots.size());
}

void ReleaseBuffer(uint32_t id) {
    // Declared before the guard, dead is destroyed after the mutex is released, so the buffer is
    // freed outside the lock.
    std::unique_ptr<MixBuffer> dead;
    std::lock_guard g(M().mutex);
    if (Find(id)) dead = std::move(M().slots[id - 1]);
}

bool Play(uint32_t id) {
    std::lock_guard g(M().mutex);
    MixBuffer* b = Find(id);
    if (!b) return false;
    b->playing = true;
    return true;
}

bool Stop(uint32_t id) {
    std::lock_guard g(M().mutex);
    MixBuffer* b = Find(id);
    if (!b) return false;
    b->playing = false;
    return true;
}

bool Position(uint32_t id, uint32_t* play, uint32_t* write) {
    std::lock_guard g(M().mutex);
    MixBuffer* b = Find(id);
    if (!b) return false;
    // Play and write are the same byte offset, that of the next frame to be mixed; RefillCheck
    // compares this against half the buffer to pick the half to fill.
    const uint32_t at = b->frame * b->format.blockAlign;
    if (play) *play = at;
    if (write) *write = at;
    return true;
}

bool Lock(uint32_t id, uint32_t offset, uint32_t bytes, SysAudioRegion* out) {
    // Locked by hand: on success the mutex stays held past return until Unlock; every failure path
    // releases it here.
    M().mutex.lock();
    MixBuffer* b = Find(id);
    if (!b || offset >= b->bytes || bytes > b->bytes || bytes == 0) {
        M().mutex.unlock();
        return false;
    }
    // A region past the end splits in two: offset 3000 for 2000 bytes in a 4000-byte buffer gives
    // 1000 bytes at 3000 and 1000 at the start.
    const uint32_t first = std::min(bytes, b->bytes - offset);
    out->part1 = b->bytesPtr() + offset;
    out->bytes1 = first;
    out->part2 = first < bytes ? b->bytesPtr() : nullptr;
    out->bytes2 = bytes - first;
    return true;  // held until Unlock
}

// Releases the mutex Lock left held; the id and region are not consulted.
void Unlock(uint32_t, const SysAudioRegion&) { M().mutex.unlock(); }

bool SetVolume(uint32_t id, int32_t v) {
    std::lock_guard g(M().mutex);
    MixBuffer* b = Find(id);
    // Volume is attenuation only, from kAudioSilent up to 0.
    if (!b || v < kAudioSilent || v > 0) return false;
    b->volume = v;
    UpdateGains(*b);
    return true;
}

bool SetPan(uint32_t id, int32_t p) {
    std::lock_guard g(M().mutex);
    MixBuffer* b = Find(id);
    if (!b || p < -10000 || p > 10000) return false;
    b->pan = p;
    UpdateGains(*b);
    return true;
}

bool SetFrequency(uint32_t id, uint32_t hz) {
    std::lock_guard g(M().mutex);
    MixBuffer* b = Find(id);
    // The new step takes effect at the next render; frame and frac are kept.
    if (!b || hz < kAudioMinRate || hz > kAudioMaxRate) return false;
    b->frequency = hz;
    UpdateStep(*b, M().outRate);
    return true;
}

// Built once at static initialisation; SoftAudioOps returns its address.
const SysAudioOps kSoftOps = [] {
    SysAudioOps o;
    o.name = "soft-mixer";
    o.openDevice = OpenDevice;
    o.closeDevice = CloseDevice;
    o.createBuffer = CreateBuffer;
    o.releaseBuffer = ReleaseBuffer;
    o.play = Play;
    o.stop = Stop;
    o.position = Position;
    o.lock = Lock;
    o.unlock = Unlock;
    o.setVolume = SetVolume;
    o.setPan = SetPan;
    o.setFrequency = SetFrequency;
    return o;
}();

}  // namespace

const SysAudioOps* SoftAudioOps() { return &kSoftOps; }

void MixerSetOutputRate(uint32_t rate) {
    std::lock_guard g(M().mutex);
    // Clamped to 8000–192000 Hz; each existing buffer's step is recomputed so it keeps its own
    // rate.
    M().outRate = std::clamp<uint32_t>(rate, 8000, 192000);
    for (auto& b : M().slots)
        if (b) UpdateStep(*b, M().outRate);
}

uint32_t MixerOutputRate() {
    std::lock_guard g(M().mutex);
    return M().outRate;
}

bool MixerDeviceOpen() {
    std::lock_guard g(M().mutex);
    return M().open;
}

void MixerRender(int16_t* out, uint32_t frames) {
    MixerState& m = M();
    std::lock_guard g(m.mutex);
    // Interleaved left and right floats for one block; buffers add into it and ToPcm16 converts
    // it.
    float acc[2 * kBlockFrames];
    while (frames > 0) {
        const uint32_t n = std::min(frames, kBlockFrames);
        std::fill(acc, acc + 2 * n, 0.0f);
        // A closed device still writes silence for every requested frame.
        if (m.open) {
            for (auto& b : m.slots)
                if (b && b->playing) MixOne(*b, acc, n);
        }
        ToPcm16(acc, out, 2 * n);
        out += 2 * n;
        frames -= n;
    }
}

int MixerPlayingCount() {
    std::lock_guard g(M().mutex);
    int n = 0;
    for (auto& b : M().slots) n += b && b->playing;
    return n;
}

int MixerBufferCount() {
    std::lock_guard g(M().mutex);
    int n = 0;
    for (auto& b : M().slots) n += b != nullptr;
    return n;
}

void MixerReset() { CloseDevice(); }

}  // namespace nv
