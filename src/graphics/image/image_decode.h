// Picture decoding: BMP and GIF by our own readers, PNG through libpng, JPEG
// through libjpeg, all from a file image in memory into 32-bit B, G, R, A
// pixels (straight alpha, rows top first) in a layer-rule buffer.
//
// Every decoder reports its own failures (ScriptError/SystemError with the
// stop flag) and returns -1; on success it returns 0 and `out` owns the
// pixels. Input is outside data: every read is bounds-checked, sizes above
// 8192 are refused before anything is allocated, and no reader runs past its
// buffer whatever the headers claim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nv {

struct LayerRecord;

inline constexpr int32_t kMaxPictureSide = 8192;
// Colour given to every pixel whose alpha is 0 after a decode.
inline constexpr uint32_t kTransparentColour = 0x808080;

// A decoded picture; owns its pixels (AllocLayerPixels rule).
struct DecodedImage {
    int32_t width = 0, height = 0;
    uint8_t hasAlpha = 0;
    uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;

    DecodedImage() = default;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    ~DecodedImage();
    // Allocates width x height (uncleared). False when memory runs out.
    bool Allocate(int32_t w, int32_t h);
    uint8_t* Row(int32_t y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
};

// `name` is the file name the reports show (Shift-JIS).
int DecodeBmp(std::span<const uint8_t> data, std::string_view name, DecodedImage& out);
int DecodeGif(std::span<const uint8_t> data, std::string_view name, DecodedImage& out);
int DecodePng(std::span<const uint8_t> data, std::string_view name, DecodedImage& out);
int DecodeJpeg(std::span<const uint8_t> data, std::string_view name, DecodedImage& out);

// Gives every pixel with alpha 0 the colour 0x808080 (alpha stays 0).
void ApplyTransparentColour(DecodedImage& image);

// Moves the picture into the record (the old pixels are freed).
void TakeDecodedImage(LayerRecord& record, DecodedImage& image);

// Resolves an image name to a project file and decodes it into the record:
// width, height, pixels and has-alpha flag. '/' in the name becomes '\'; a
// name ending in ".bmp", ".png", ".jpg" or ".gif" is tried as it is, any
// other with the project's image extensions in their configured order. An
// empty name or one that finds no file gives a 1x1 transparent picture
// without a report. 0, or -1 after a report (stop flag set).
int LoadLayerImage(LayerRecord& record, std::string_view name);

// The file a name resolves to and its kind (FileKind): the kind a preloaded
// file or pack entry carries, 0 for a memory file, the extension's for a
// loose file. False when no candidate exists.
bool ResolveImageFile(std::string_view name, std::string* resolved, uint8_t* kind);

}  // namespace nv
