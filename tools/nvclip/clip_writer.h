// Writes small movie clips with the FFmpeg libraries for tests, benchmarks
// and the demo game: solid colours that change every second and a sine
// tone, in any container and codecs the installed libraries can encode
// (MPEG-4 Part 2 + AAC in MP4, Theora + Vorbis in Ogg).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::clip {

struct ClipRecipe {
    std::string container = "mp4";     // libavformat muxer name
    std::string videoCodec = "mpeg4";  // encoder name
    std::string audioCodec = "aac";    // encoder name; empty: no sound
    int width = 160, height = 120;
    int fps = 25;
    double seconds = 3;
    std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF};  // 0xRRGGBB, one per second, repeated
    double toneHz = 440;
    double toneAmplitude = 0.5;        // of full scale
    int sampleRate = 44100;
    int64_t videoBitRate = 400000;
};

// The colour of second s.
inline uint32_t ColourAt(const ClipRecipe& recipe, int second) {
    return recipe.colours.empty() ? 0 : recipe.colours[static_cast<size_t>(second) % recipe.colours.size()];
}

// Writes the clip to `path`. Empty on success, else the reason.
std::string WriteClip(const std::string& path, const ClipRecipe& recipe);

// Whether this system's libraries can encode with `encoder`.
bool HaveEncoder(const std::string& encoder);

}  // namespace nv::clip
