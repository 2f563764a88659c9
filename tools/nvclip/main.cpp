// nvclip: writes a test or demo movie clip (solid colours changing every
// second and a sine tone).
//
//   nvclip OUT [--container mp4|ogg] [--video ENCODER] [--audio ENCODER|none]
//              [--size WxH] [--fps N] [--seconds S] [--colours RRGGBB,...] [--tone HZ]
//              [--amplitude A]   (of full scale, 0..1)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nvclip/clip_writer.h"

// Parses the options into a ClipRecipe, checks the values and writes the clip. It exits with 2 for
// bad usage, 1 when writing fails and 0 on success.
int main(int argc, char** argv) {
    using nv::clip::ClipRecipe;
    if (argc < 2) {
        std::fprintf(stderr, "usage: nvclip OUT [--container C] [--video E] [--audio E|none] [--size WxH] [--fps N] "
                             "[--seconds S] [--colours RRGGBB,...] [--tone HZ] [--amplitude A]\n");
        return 2;
    }
    ClipRecipe recipe;
    const std::string out = argv[1];
    // Options are read in pairs, so a final option without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view k = argv[i];
        const std::string v = argv[i + 1];
        if (k == "--container") recipe.container = v;
        else if (k == "--video") recipe.videoCodec = v;
        else if (k == "--audio") recipe.audioCodec = v == "none" ? "" : v;
        else if (k == "--size" && std::sscanf(v.c_str(), "%dx%d", &recipe.width, &recipe.height) == 2) {
        } else if (k == "--fps") recipe.fps = std::atoi(v.c_str());
        else if (k == "--seconds") recipe.seconds = std::atof(v.c_str());
        else if (k == "--tone") recipe.toneHz = std::atof(v.c_str());
        else if (k == "--amplitude") recipe.toneAmplitude = std::atof(v.c_str());
        else if (k == "--colours") {
            recipe.colours.clear();
            // Each comma-separated piece is read as hexadecimal, so "ff0000,00ff00" gives red then
            // green. A piece that is not hex becomes 0, black. An empty value leaves an empty
            // list, which ColourAt treats as black throughout.
            for (size_t at = 0; at < v.size();) {
                const size_t end = v.find(',', at);
                recipe.colours.push_back(static_cast<uint32_t>(std::strtoul(v.substr(at, end - at).c_str(), nullptr, 16)));
                at = end == std::string::npos ? v.size() : end + 1;
            }
        } else {
            std::fprintf(stderr, "nvclip: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Only the values below are checked. A zero or negative tone frequency or sample rate passes
    // this check.
    if (recipe.width <= 0 || recipe.height <= 0 || recipe.fps <= 0 || recipe.seconds <= 0 || recipe.toneAmplitude < 0 ||
        recipe.toneAmplitude > 1) {
        std::fprintf(stderr, "nvclip: size, fps and seconds must be positive, the amplitude 0..1\n");
        return 2;
    }
    const std::string error = nv::clip::WriteClip(out, recipe);
    if (!error.empty()) {
        std::fprintf(stderr, "nvclip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
