// The audio device operations of the system layer (g_sys.audio): one device
// with looping secondary buffers, the model the sound engine streams into.
//
// Each buffer holds PCM frames (8-bit unsigned or 16-bit signed, mono or
// stereo) and, while playing, is read round and round by the device at its
// own frequency. The device reports one cursor per buffer: every byte before
// it (since the last wrap) has been taken by the device, so the region from
// the cursor to the end and from the start to the cursor minus one byte is
// what the device will read next. Play cursor and write cursor are the same
// position here (the device has no hidden read-ahead), which keeps "the
// half the write cursor is not in may be rewritten" true.
//
// Volume is an attenuation in hundredths of a decibel (-10000 silent .. 0
// full), pan likewise (-10000 full left .. 0 centre .. 10000 full right, the
// far side attenuated), frequency in Hz.
//
// Buffers are written between lock and unlock: lock returns the one or two
// parts of a region (the second when it wraps) and keeps the device from
// reading any buffer until unlock, so keep the copy short. Every operation
// may be called from any thread; a buffer is used by one thread at a time.
#pragma once

#include <cstdint>

namespace nv {

struct SysAudioFormat {
    uint16_t channels = 2;      // 1 or 2
    uint32_t rate = 44100;      // frames per second
    uint16_t bits = 16;         // 8 (unsigned) or 16 (signed little-endian)
    uint16_t blockAlign = 4;    // bytes per frame = channels * bits / 8
};

// The writable parts of a locked region.
struct SysAudioRegion {
    uint8_t* part1 = nullptr;
    uint32_t bytes1 = 0;
    uint8_t* part2 = nullptr;   // the wrapped remainder, or null
    uint32_t bytes2 = 0;
};

// Limits of a buffer (also what createBuffer checks).
inline constexpr uint32_t kAudioMinRate = 100;
inline constexpr uint32_t kAudioMaxRate = 200000;
inline constexpr uint32_t kAudioMaxBufferBytes = 0x0FFFFFFF;

inline constexpr int32_t kAudioSilent = -10000;

struct SysAudioOps {
    const char* name = "";
    // Opens the device; false when there is none (sound stays off).
    bool (*openDevice)() = nullptr;
    // Releases every buffer and the device.
    void (*closeDevice)() = nullptr;
    // A new stopped buffer of `bytes` bytes (zero-filled) in format f, at
    // volume 0, pan 0 and the format's rate. 0 when the format or size is
    // outside the limits or memory runs out.
    uint32_t (*createBuffer)(const SysAudioFormat& f, uint32_t bytes) = nullptr;
    void (*releaseBuffer)(uint32_t buffer) = nullptr;
    // Starts looping playback from the cursor (a new buffer starts at 0).
    bool (*play)(uint32_t buffer) = nullptr;
    // Stops playback; the cursor stays.
    bool (*stop)(uint32_t buffer) = nullptr;
    // Play and write cursor in bytes (whole frames).
    bool (*position)(uint32_t buffer, uint32_t* play, uint32_t* write) = nullptr;
    // Region [offset, offset + bytes) of the ring; false when it does not fit
    // the buffer (then nothing is held).
    bool (*lock)(uint32_t buffer, uint32_t offset, uint32_t bytes, SysAudioRegion* out) = nullptr;
    void (*unlock)(uint32_t buffer, const SysAudioRegion& region) = nullptr;
    bool (*setVolume)(uint32_t buffer, int32_t hundredthsDb) = nullptr;
    bool (*setPan)(uint32_t buffer, int32_t pan) = nullptr;
    bool (*setFrequency)(uint32_t buffer, uint32_t hz) = nullptr;
};

}  // namespace nv
