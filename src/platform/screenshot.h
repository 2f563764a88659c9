// Screenshots: what a window shows (the backend's client picture) written as
// a PNG file (`nvrun --screenshot`, the desktop smoke test), and the plain
// RGB pictures the screen-regression runner reads back and compares.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv {

// A picture of 32-bit B, G, R, A pixels (alpha unused), rows top first.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Screenshots are at most this many pixels on a side; a PNG that claims more
// is refused before anything is allocated.
inline constexpr int kMaxScreenPictureSide = 16384;

// 0, or -1 when the window does not exist or the file cannot be written.
// Every file written is added to g_screenshotsTaken.
int WriteWindowPng(int slot, const std::string& path);

// Writes a picture as an 8-bit RGB PNG. 0, or -1 (no file is left behind).
int WriteScreenPng(const std::string& path, const ScreenPicture& picture);

// Decodes a PNG file image (any colour type; alpha is dropped). False, with
// `error` set, for a damaged file or one larger than the limit.
bool DecodeScreenPng(std::span<const uint8_t> data, ScreenPicture& out, std::string* error);
// Reads and decodes a PNG file.
bool ReadScreenPng(const std::string& path, ScreenPicture& out, std::string* error);

// The paths of the screenshots this run wrote, in order (reset by the run's
// start-up).
extern std::vector<std::string> g_screenshotsTaken;

}  // namespace nv
