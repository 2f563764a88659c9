// The three layer writers. libpng and libjpeg report fatal errors by jumping
// back into the writer; between each setjmp and its jump nothing is created
// that has a destructor.
#include "graphics/image/layer_writers.h"

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "base/bytes.h"
#include "graphics/layer/layer_record.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// `"wb"` truncates an existing file. When the file cannot be opened the box is shown and null is
// returned, which the writers turn into -1.
FILE* CreateFile(const std::string& hostPath) {
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) g_sys.dialogs.messageBox("File Create Error.", "", SysButtons::Ok, SysIcon::None, 1);
    return f;
}

// Closes the file; false when anything written did not reach it.
bool CloseFile(FILE* f) {
    // The error flag has to be read before `fclose`, since the stream cannot be queried
    // afterwards. `fclose` can also fail while flushing buffered bytes.
    const bool ok = std::ferror(f) == 0;
    return (std::fclose(f) == 0) && ok;
}

// An incomplete picture is removed, so it is never mistaken for a good one;
// only a regular file goes (the path may name a device or a pipe).
void RemoveIncomplete(const std::string& hostPath) {
    // `stat` must succeed and report a regular file; otherwise nothing is removed.
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(hostPath.c_str());
}

// The close result is ignored here because the file is removed anyway.
void Discard(FILE* f, const std::string& hostPath) {
    std::fclose(f);
    RemoveIncomplete(hostPath);
}

// A picture row, or one of zero bytes for a record that never got pixels.
const uint8_t* SourceRow(const LayerRecord& r, int32_t y, const std::vector<uint8_t>& blank) {
    // `blank` holds `w*4` bytes, so it stands in for any row of a record with no pixels.
    return r.pixels ? r.Row(y) : blank.data();
}

}  // namespace

int WriteLayerBmp(const LayerRecord& record, const std::string& hostPath) {
    // A negative width or height is treated as 0.
    const int32_t w = record.width > 0 ? record.width : 0;
    const int32_t h = record.height > 0 ? record.height : 0;
    // The row holds three bytes per pixel, rounded up to a multiple of 4. For w=5: 15+3=18, and 18
    // with its low two bits cleared is 16.
    const size_t rowLength = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> blank(static_cast<size_t>(w) * 4, 0);
    std::vector<uint8_t> row(rowLength, 0);
    FILE* f = CreateFile(hostPath);
    if (!f) return -1;
    ByteWriter head;
    head.u8('B');
    head.u8('M');
    // The file size is the 54 header bytes (14 file header plus 40 info header) plus every padded
    // row. For w=5, h=2 that is 54 + 16·2 = 86.
    head.u32(static_cast<uint32_t>(54 + rowLength * static_cast<size_t>(h)));
    head.u32(0);   // two reserved 16-bit fields
    head.u32(54);  // pixel data offset
    // 40 is the info header's size. A positive height means rows are stored bottom-up, followed by
    // 1 plane and 24 bits per pixel.
    head.u32(40);
    head.i32(w);
    head.i32(h);
    head.u16(1);
    head.u16(24);
    head.zeros(24);  // compression, image size, resolutions, colours used, important colours
    bool ok = std::fwrite(head.out.data(), 1, head.out.size(), f) == head.out.size();
    // The last picture row is written first. The loop stops at the first short write. Bytes 0..2
    // of each pixel are copied in order and byte 3, the alpha, is dropped.
    for (int32_t y = h - 1; ok && y >= 0; --y) {
        const uint8_t* src = SourceRow(record, y, blank);
        for (int32_t x = 0; x < w; ++x) {
            row[3 * static_cast<size_t>(x) + 0] = src[4 * x + 0];
            row[3 * static_cast<size_t>(x) + 1] = src[4 * x + 1];
            row[3 * static_cast<size_t>(x) + 2] = src[4 * x + 2];
        }
        ok = std::fwrite(row.data(), 1, rowLength, f) == rowLength;
    }
    // After a failed write the file is closed unchecked and removed.
    if (!ok) {
        Discard(f, hostPath);
        return -1;
    }
    if (!CloseFile(f)) {
        RemoveIncomplete(hostPath);
        return -1;
    }
    return 0;
}

namespace {

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

}  // namespace

int WriteLayerPng(LayerRecord& record, const std::string& hostPath, int level) {
    const int32_t w = record.width > 0 ? record.width : 0;
    const int32_t h = record.height > 0 ? record.height : 0;
    // An opaque layer is written opaque, whatever its alpha bytes held.
    if (!record.hasAlpha && record.pixels) {
        uint8_t* p = record.pixels;
        for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) p[4 * i + 3] = 255;
    }
    std::vector<uint8_t> blank(static_cast<size_t>(w) * 4, 0);
    if (!record.hasAlpha)
        for (size_t i = 3; i < blank.size(); i += 4) blank[i] = 255;
    FILE* f = CreateFile(hostPath);
    if (!f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        Discard(f, hostPath);
        return -2;
    }
    // Any libpng error in the calls below jumps here. Both structs are freed, the partial file is
    // removed and -2 is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        Discard(f, hostPath);
        return -2;
    }
    png_init_io(png, f);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    // Out-of-range levels are clamped, for example 12 becomes 9.
    png_set_compression_level(png, std::clamp(level, 0, 9));
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // libpng's fixed-point gamma is in units of 1/100000, so 100000/2.2 ≈ 45455, which is gamma
    // 1/2.2.
    png_set_gAMA_fixed(png, info, 45455);
    png_write_info(png, info);
    // This tells libpng the rows it is given are B, G, R, A; it swaps them to the file's R, G, B,
    // A order.
    png_set_bgr(png);
    for (int32_t y = 0; y < h; ++y) png_write_row(png, SourceRow(record, y, blank));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (!CloseFile(f)) {
        RemoveIncomplete(hostPath);
        return -2;
    }
    return 0;
}

namespace {

struct JpegWriteError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Fatal libjpeg errors jump back to the `setjmp` in WriteLayerJpeg. `err.base` is the struct's
// first member, which makes the cast valid.
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegWriteError*>(c->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

}  // namespace

int WriteLayerJpeg(const LayerRecord& record, const std::string& hostPath, int quality) {
    const int32_t w = record.width > 0 ? record.width : 0;
    const int32_t h = record.height > 0 ? record.height : 0;
    std::vector<uint8_t> blank(static_cast<size_t>(w) * 4, 0);
    // The staging row holds three bytes per pixel, the order that `in_color_space` RGB expects.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    FILE* f = CreateFile(hostPath);
    if (!f) return -1;
    jpeg_compress_struct c;
    JpegWriteError err;
    c.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    err.base.output_message = JpegQuiet;
    // This is the target of every libjpeg fatal error: the compress object is destroyed, the
    // partial file removed and -2 returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        Discard(f, hostPath);
        return -2;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality is clamped to 1..100. TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&c, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // `next_scanline` advances with each written row. Each pixel's B, G, R bytes are reversed
        // into R, G, B and the alpha is dropped.
        const uint8_t* src = SourceRow(record, static_cast<int32_t>(c.next_scanline), blank);
        for (int32_t x = 0; x < w; ++x) {
            row[3 * static_cast<size_t>(x) + 0] = src[4 * x + 2];
            row[3 * static_cast<size_t>(x) + 1] = src[4 * x + 1];
            row[3 * static_cast<size_t>(x) + 2] = src[4 * x + 0];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // A failed close or an earlier stream error removes the file and gives -2.
    if (!CloseFile(f)) {
        RemoveIncomplete(hostPath);
        return -2;
    }
    return 0;
}

}  // namespace nv
