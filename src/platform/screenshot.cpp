/*
 * Captures a window's pixels and writes them as an 8-bit RGB PNG through libpng, and decodes PNG
 * files back into the same 4-byte B, G, R, A ScreenPicture layout so that pictures can be compared
 * byte for byte. For the main window under GPU drawing the pixels are read back from the GPU,
 * otherwise from the backend. WriteWindowPng records each path it wrote in g_screenshotsTaken.
 */
#include "platform/screenshot.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/display_settings.h"
#include "sys/sys_ops.h"

namespace nv {

// A path is appended only after its file was written completely.
std::vector<std::string> g_screenshotsTaken;

int WriteWindowPng(int slot, const std::string& path) {
    ScreenPicture picture;
    // A window the GPU draws into is read back from there.
    const bool fromGpu = slot == 0 && g_present.gpuDrawing && g_present.gpuReadWindow &&
                         g_present.gpuReadWindow(picture.pixels, &picture.width, &picture.height);
    // When the GPU read-back does not apply or fails, the backend read is tried; an empty picture
    // counts as a failure.
    if ((!fromGpu && !g_sys.windows.readWindowPixels(slot, picture.pixels, &picture.width, &picture.height)) ||
        picture.width <= 0 || picture.height <= 0)
        return -1;
    if (WriteScreenPng(path, picture) != 0) return -1;
    g_screenshotsTaken.push_back(path);
    return 0;
}

int WriteScreenPng(const std::string& path, const ScreenPicture& picture) {
    const int w = picture.width, h = picture.height;
    // The pixel vector must hold w * h * 4 bytes before any row is handed to libpng.
    if (w <= 0 || h <= 0 || picture.pixels.size() < static_cast<size_t>(w) * h * 4) return -1;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on any error after setjmp; the partial file is closed and removed,
    // and png_destroy_write_struct accepts the null pointers of a failed creation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The picture is B, G, R, A: swap to RGB and drop the alpha byte.
    png_set_bgr(png);
    // With an RGB header the filler setting strips the fourth byte of each input pixel on write.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // Rows are read with a stride of w * 4 bytes.
    for (int y = 0; y < h; ++y) png_write_row(png, &picture.pixels[static_cast<size_t>(y) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failing close, for example an unflushed write, also removes the file.
    if (std::fclose(f) != 0) {
        std::remove(path.c_str());
        return -1;
    }
    return 0;
}

bool DecodeScreenPng(std::span<const uint8_t> data, ScreenPicture& out, std::string* error) {
    // libpng's simplified reader checks the file; the size is checked here
    // before the pixels are allocated.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is parsed here, so the size can be checked before any pixel memory is
    // allocated.
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        *error = std::string("not a readable PNG file (") + image.message + ")";
        return false;
    }
    // At the limit a BGR buffer would already take 16384 * 16384 * 3 = 805306368 bytes.
    if (image.width == 0 || image.height == 0 || image.width > kMaxScreenPictureSide ||
        image.height > kMaxScreenPictureSide) {
        png_image_free(&image);
        *error = "picture size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " is out of range";
        return false;
    }
    // Read as B, G, R (any alpha composed over black, as a screen would
    // show it), then widened to the 4-byte pixels screenshots have.
    image.format = PNG_FORMAT_BGR;
    png_color background{0, 0, 0};
    // For the packed BGR format this is width * 3 * height bytes.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows of width * 3 bytes.
    if (!png_image_finish_read(&image, &background, rgb.data(), 0, nullptr)) {
        *error = std::string("damaged PNG file (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    ScreenPicture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
    // Each 3-byte pixel is widened to 4 bytes with alpha 255.
    for (size_t i = 0, n = static_cast<size_t>(p.width) * p.height; i < n; ++i) {
        p.pixels[i * 4] = rgb[i * 3];
        p.pixels[i * 4 + 1] = rgb[i * 3 + 1];
        p.pixels[i * 4 + 2] = rgb[i * 3 + 2];
        p.pixels[i * 4 + 3] = 255;
    }
    // out is replaced only on success; on failure it keeps its old picture.
    out = std::move(p);
    return true;
}

bool ReadScreenPng(const std::string& path, ScreenPicture& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    // The whole file is read into memory before decoding.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!DecodeScreenPng(bytes, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace nv
