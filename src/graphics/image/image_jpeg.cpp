// JPEG through libjpeg, from memory: colour pictures become B, G, R, 255 and
// greyscale ones v, v, v, 255. The library's fatal errors come back here
// instead of ending the program.
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/jpeg_output.h"

namespace nv {

namespace {

// The library is handed a pointer to `base`, which is the first member, so `cinfo->err` can be
// cast back to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// This replaces libjpeg's fatal-error exit. It never returns; it jumps back to the `setjmp` in
// ReadJpeg with the library state left as it was.
void FailToCaller(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Warnings and error texts are dropped, so a damaged picture prints nothing.
void NoOutput(j_common_ptr) {}

enum class JpegResult { Ok, Failed, TooLarge, NoMemory };

JpegResult ReadJpeg(std::span<const uint8_t> data, DecodedImage& out, std::vector<uint8_t>& line) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = FailToCaller;
    err.base.output_message = NoOutput;
    // The result is `volatile` because it is changed between `setjmp` and `longjmp`, and it must
    // still hold that value when `setjmp` returns a second time. It starts as Failed, so every
    // library error reports as a decode failure.
    volatile JpegResult result = JpegResult::Failed;
    // Every failure, from libjpeg or from the checks below, lands here. The decompress object is
    // destroyed and the last stored result is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return result;
    }
    jpeg_create_decompress(&cinfo);
    // Empty input is refused before `jpeg_mem_src` is given it.
    if (data.empty()) longjmp(err.jump, 1);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // One component is decoded as grey. YCbCr or RGB goes to the space from `jpeg_output.h`, and
    // any other space fails.
    if (cinfo.num_components == 1) cinfo.out_color_space = JCS_GRAYSCALE;
    else if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) cinfo.out_color_space = kJpegColourOut;
    else longjmp(err.jump, 1);  // CMYK and other spaces
    // The header's dimensions are checked before `jpeg_start_decompress` does any decoding work.
    // The output dimensions are checked again below, since those are what get allocated.
    if (cinfo.image_width > kMaxPictureSide || cinfo.image_height > kMaxPictureSide) {
        result = JpegResult::TooLarge;
        longjmp(err.jump, 1);
    }
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    const JDIMENSION height = cinfo.output_height;
    const int comps = cinfo.output_components;
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        result = JpegResult::TooLarge;
        longjmp(err.jump, 1);
    }
    // The component count must be the one that was requested, so a mismatch or a zero side fails.
    if ((comps != 1 && comps != kJpegColourComponents) || width == 0 || height == 0) longjmp(err.jump, 1);
    // The staging row is only needed when the output is not 4 bytes per pixel; 4-byte output is
    // written straight into the picture row.
    if (comps != 4) line.resize(static_cast<size_t>(width) * static_cast<size_t>(comps));
    if (!out.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        result = JpegResult::NoMemory;
        longjmp(err.jump, 1);
    }
    // `output_scanline` advances by one with each successful read, so `y` is taken before the
    // read.
    while (cinfo.output_scanline < height) {
        const JDIMENSION y = cinfo.output_scanline;
        uint8_t* dst = out.Row(static_cast<int32_t>(y));
        // Four-byte colour comes out of the library in place.
        JSAMPROW rows[1] = {comps == 4 ? dst : line.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) longjmp(err.jump, 1);
        const uint8_t* src = line.data();
        // For RGB output each pixel is reversed and made opaque. For example R=10, G=20, B=30
        // becomes 30, 20, 10, 255.
        if (comps == 3) {
            for (JDIMENSION x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
        } else if (comps == 1) {
            for (JDIMENSION x = 0; x < width; ++x, ++src, dst += 4) {
                dst[0] = dst[1] = dst[2] = *src;
                dst[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // A JPEG never carries alpha, even when the 4-byte output fills the fourth byte.
    out.hasAlpha = 0;
    return JpegResult::Ok;
}

}  // namespace

// The staging row is owned here, so that ReadJpeg's frame, which `longjmp` leaves, holds nothing
// with a destructor. Ok gives 0; any other result gives whatever the reporting call returns.
int DecodeJpeg(std::span<const uint8_t> data, std::string_view name, DecodedImage& out) {
    std::vector<uint8_t> line;
    switch (ReadJpeg(data, out, line)) {
        case JpegResult::Ok: return 0;
        case JpegResult::TooLarge: return ScriptError(Msg::PictureTooLarge, Then::Stop, {name});
        case JpegResult::NoMemory: return SystemError(Msg::OutOfMemory, Then::Stop);
        default: return SystemError(Msg::JpegDecodeFailed, Then::Stop);
    }
}

}  // namespace nv
