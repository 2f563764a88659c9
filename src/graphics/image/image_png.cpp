// PNG through libpng, from memory: palettes and small greys expanded to 8
// bits, tRNS to an alpha channel, 16-bit samples cut to 8, grey to RGB, B, G,
// R order with an opaque filler where the file has no alpha; gamma corrected
// for a screen gamma of 2.2 when the file says its gamma.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/report.h"
#include "graphics/image/image_decode.h"

namespace nv {

namespace {

// Ancillary chunks of any length that the decoder has no use for.
// libpng takes the names as 5-byte entries, each ending in a zero byte.
constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0tIME\0hIST";
constexpr int kUnusedChunkCount = sizeof kUnusedChunks / 5;

struct PngSource {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->data.size() - src->pos) png_error(png, "read past the end of the file");
    std::memcpy(out, src->data.data() + src->pos, length);
    src->pos += length;
}

void SilentWarning(png_structp, png_const_charp) {}
void ErrorToCaller(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// What the decode ended with, outside the setjmp frame.
enum class PngResult { Ok, Failed, TooLarge, NoMemory };

// Kept apart from DecodePng so that nothing with a destructor lives in the
// frame that longjmp leaves.
PngResult ReadPng(std::span<const uint8_t> data, DecodedImage& out) {
    PngSource src{data};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorToCaller, SilentWarning);
    if (!png) return PngResult::NoMemory;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return PngResult::NoMemory;
    }
    volatile PngResult result = PngResult::Failed;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return result;
    }
    png_set_read_fn(png, &src, ReadFromMemory);
    // A chunk's length comes from the file, and libpng allocates and clears
    // a buffer of that length for these chunks before it reads them: a text
    // chunk claiming a gigabyte in a file of a few hundred bytes costs a
    // gigabyte. None of them changes the pixels, so they are skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, kUnusedChunkCount);
    // Our own size limit decides; libpng's default would refuse some sides
    // above 1,000,000 with its own error first, which is fine too.
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        result = PngResult::TooLarge;
        png_longjmp(png, 1);
    }
    const int colourType = png_get_color_type(png, info);
    const bool tRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (colourType != PNG_COLOR_TYPE_GRAY_ALPHA && colourType != PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_longjmp(png, 1);
    if (!out.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        result = PngResult::NoMemory;
        png_longjmp(png, 1);
    }
    // Interlaced passes read each row back in and add their pixels, so the
    // rows start cleared.
    if (passes > 1) std::memset(out.pixels, 0, static_cast<size_t>(width) * height * 4);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out.Row(static_cast<int32_t>(y)), nullptr);
    png_read_end(png, endInfo);
    // A transparency chunk gives the picture meaningful alpha just as an
    // alpha channel does: drawn without it, palette or colour-key
    // transparency would show as grey boxes (GIF transparency counts too).
    // A deliberate departure, listed in docs/architecture.md.
    out.hasAlpha = (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA || tRNS) ? 1 : 0;
    png_destroy_read_struct(&png, &info, &endInfo);
    return PngResult::Ok;
}

}  // namespace

int DecodePng(std::span<const uint8_t> data, std::string_view name, DecodedImage& out) {
    switch (ReadPng(data, out)) {
        case PngResult::Ok: return 0;
        case PngResult::TooLarge: return ScriptError(Msg::PictureTooLarge, Then::Stop, {name});
        case PngResult::NoMemory: return SystemError(Msg::OutOfMemory, Then::Stop);
        default: return SystemError(Msg::PngDecodeFailed, Then::Stop);
    }
}

}  // namespace nv
