// The movie player of the system layer (g_sys.movie): one video file with its
// sound, decoded from the whole file image the engine hands over.
//
// Timing: the movie's sound is a voice of the audio device (g_sys.audio) and
// its play position (samples played / rate) is the master clock; without
// sound (no audio stream, or no device) the system clock is. A picture is
// shown when its time has come; pictures that are already late when a later
// one is due are dropped, so picture and sound stay together on a loaded
// machine.
//
// Stepped mode (the fixed clock): nothing runs in the background; each
// `update` decodes exactly what the clock's advance needs, so a run depends
// only on its frames. Otherwise a decoder thread keeps a few pictures and
// about two seconds of sound queued.
//
// Pictures are 32-bit B, G, R, A (alpha 255), converted to the size asked
// for with setPictureSize. Every member is called from the thread that runs
// the frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

struct SysMovie;

struct SysMovieFrame {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    double seconds = 0;          // presentation time
};

struct SysMovieOps {
    const char* name = "";
    // Opens a movie from its whole file image (`label` names it in
    // messages) and decodes its first picture, so a file that opens but
    // cannot be decoded fails here. Null on failure, with the reason
    // (container, codec, what failed) in `error`.
    SysMovie* (*open)(std::vector<uint8_t> file, std::string_view label, bool stepped, std::string* error) = nullptr;
    // Stops and releases everything (the sound voice too).
    void (*close)(SysMovie* movie) = nullptr;
    // Starts playing (once, after open). False when the sound voice cannot
    // be made although a device exists.
    bool (*play)(SysMovie* movie) = nullptr;
    // Stops playing; the picture shown stays, the movie stays open.
    void (*stop)(SysMovie* movie) = nullptr;
    // Attenuation in hundredths of a decibel (-10000 silent .. 0 full).
    void (*setVolume)(SysMovie* movie, int32_t hundredthsDb) = nullptr;
    // The size pictures are converted to (at least 1 x 1).
    void (*setPictureSize)(SysMovie* movie, int width, int height) = nullptr;
    // Advances to the master clock: the picture to show now, or null when
    // the one shown last is still current. Valid until the next call.
    const SysMovieFrame* (*update)(SysMovie* movie) = nullptr;
    // True once every picture and sample has been played; the sound and the
    // decoder thread have stopped then.
    bool (*ended)(SysMovie* movie) = nullptr;
    // Pictures dropped because they were late, since play.
    uint64_t (*droppedFrames)(SysMovie* movie) = nullptr;
};

// The FFmpeg player (sys/ffmpeg/), every backend's default.
extern const SysMovieOps kFfmpegMovieOps;

}  // namespace nv
