/*
 * Compares each requested screenshot with the picture of the same file name in the expected
 * folder, or in update mode copies it there, and writes one report line per failure plus a
 * summary. CheckExpectedScreens drives the run. For each shot it removes an old difference
 * picture, reads both PNGs and calls CompareScreens. On a mismatch it writes the picture
 * CompareScreens drew to the path DiffPathFor derives. CompareScreens walks the union of both
 * sizes, so a size mismatch still yields a full difference picture.
 */
#include "app/expect_screens.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace nv {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kDiffRed[4] = {0, 0, 255, 255};       // B, G, R, A
constexpr uint8_t kDiffOutside[4] = {255, 0, 255, 255};  // magenta

// Pixels are 4 bytes each and rows are tightly packed. The size_t cast keeps y * width from
// overflowing int. x and y must lie inside the picture.
const uint8_t* PixelAt(const ScreenPicture& p, int x, int y) {
    return &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
}

}  // namespace

ScreenDiff CompareScreens(const ScreenPicture& got, const ScreenPicture& want, int tolerance, ScreenPicture* diff) {
    ScreenDiff d;
    d.sameSize = got.width == want.width && got.height == want.height;
    // The difference picture spans the larger width and the larger height. Got 640 x 480 against
    // want 640 x 400 gives 640 x 480, with rows 400 to 479 magenta.
    const int w = std::max(got.width, want.width), h = std::max(got.height, want.height);
    if (diff) {
        diff->width = w;
        diff->height = h;
        diff->pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inGot = x < got.width && y < got.height, inWant = x < want.width && y < want.height;
            uint8_t* out = diff ? &diff->pixels[(static_cast<size_t>(y) * w + x) * 4] : nullptr;
            // Pixels covered by one picture only are not counted in pixelsOver; sameSize alone
            // makes such a pair fail.
            if (!inGot || !inWant) {
                if (out) std::copy_n(kDiffOutside, 4, out);
                continue;
            }
            const uint8_t* a = PixelAt(got, x, y);
            const uint8_t* b = PixelAt(want, x, y);
            int delta = 0;
            // Only the three colour channels count, so alpha is ignored. a = (10, 20, 30) and b =
            // (12, 25, 29) give delta 5, which is over a tolerance of 4.
            for (int c = 0; c < 3; ++c) delta = std::max(delta, std::abs(int{a[c]} - int{b[c]}));
            d.maxDelta = std::max(d.maxDelta, delta);
            if (delta > tolerance) {
                ++d.pixelsOver;
                if (out) std::copy_n(kDiffRed, 4, out);
            } else if (out) {
                // A third of the brightness in grey: the scene stays
                // recognisable and red stands out of it.
                const uint8_t grey = static_cast<uint8_t>((a[2] * 77 + a[1] * 150 + a[0] * 29) / (256 * 3));
                // The weights sum to 256, so a white pixel becomes 255 * 256 / 768 = 85.
                out[0] = out[1] = out[2] = grey;
                out[3] = 255;
            }
        }
    return d;
}

std::string DiffPathFor(const std::string& shot) {
    constexpr std::string_view kPng = ".png";
    // The match is case-sensitive: "a.PNG" becomes "a.PNG.diff.png".
    if (shot.size() >= kPng.size() && shot.compare(shot.size() - kPng.size(), kPng.size(), kPng) == 0)
        return shot.substr(0, shot.size() - kPng.size()) + ".diff.png";
    return shot + ".diff.png";
}

int CheckExpectedScreens(const std::vector<std::string>& requested, const std::vector<std::string>& taken,
                         const ExpectOptions& options, FILE* report) {
    int bad = 0;
    std::error_code ec;
    if (options.update) {
        fs::create_directories(options.dir, ec);
        if (ec) {
            std::fprintf(report, "nvrun: cannot make %s: %s\n", options.dir.c_str(), ec.message().c_str());
            // Without the folder nothing can be stored, so every requested shot counts as failed.
            return static_cast<int>(requested.size());
        }
    }
    for (const std::string& shot : requested) {
        // Only the file name of the shot is kept, so two shots of one name in different folders
        // share one expected picture.
        const std::string expected = (fs::path(options.dir) / fs::path(shot).filename()).string();
        const std::string diffPath = DiffPathFor(shot);
        // A difference picture of an earlier run no longer describes this one.
        fs::remove(diffPath, ec);
        // A shot the run never took fails in both modes.
        if (std::find(taken.begin(), taken.end(), shot) == taken.end()) {
            std::fprintf(report, "nvrun: %s: %s was not taken (the run ended before its frame)\n",
                         options.update ? "not stored" : "mismatch", shot.c_str());
            ++bad;
            continue;
        }
        if (options.update) {
            fs::copy_file(shot, expected, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                std::fprintf(report, "nvrun: cannot write %s: %s\n", expected.c_str(), ec.message().c_str());
                ++bad;
            } else {
                std::fprintf(report, "nvrun: updated %s\n", expected.c_str());
            }
            continue;
        }
        // An error while checking for the file counts as a missing picture.
        if (!fs::exists(expected, ec)) {
            std::fprintf(report, "nvrun: mismatch: %s has no expected picture %s\n", shot.c_str(), expected.c_str());
            ++bad;
            continue;
        }
        ScreenPicture got, want, diff;
        std::string error;
        // The reads short-circuit, so error names the first picture that could not be read.
        if (!ReadScreenPng(shot, got, &error) || !ReadScreenPng(expected, want, &error)) {
            std::fprintf(report, "nvrun: mismatch: %s: %s\n", shot.c_str(), error.c_str());
            ++bad;
            continue;
        }
        const ScreenDiff d = CompareScreens(got, want, options.tolerance, &diff);
        if (d.Matches()) continue;
        ++bad;
        const bool wrote = WriteScreenPng(diffPath, diff) == 0;
        if (!d.sameSize) {
            // These lines end without a newline; the note about the difference file below
            // completes them.
            std::fprintf(report, "nvrun: mismatch: %s is %d x %d, %s is %d x %d", shot.c_str(), got.width,
                         got.height, expected.c_str(), want.width, want.height);
        } else {
            std::fprintf(report,
                         "nvrun: mismatch: %s differs from %s in %lld pixels (largest channel difference %d, "
                         "tolerance %d)",
                         shot.c_str(), expected.c_str(), static_cast<long long>(d.pixelsOver), d.maxDelta,
                         options.tolerance);
        }
        if (wrote) std::fprintf(report, "; see %s\n", diffPath.c_str());
        else std::fprintf(report, "; cannot write %s\n", diffPath.c_str());
    }
    // Update mode prints no summary, only its per-shot lines.
    if (options.update) return bad;
    if (bad)
        std::fprintf(report, "nvrun: %d of %zu screenshots do not match %s\n", bad, requested.size(),
                     options.dir.c_str());
    else
        std::fprintf(report, "nvrun: %zu screenshots match %s\n", requested.size(), options.dir.c_str());
    return bad;
}

}  // namespace nv
