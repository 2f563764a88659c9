#include "platform/screenshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "sys/sys_ops.h"

namespace nv {

int WriteWindowPng(int slot, const std::string& path) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!g_sys.windows.readWindowPixels(slot, px, &w, &h) || w <= 0 || h <= 0) return -1;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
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
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < h; ++y) png_write_row(png, &px[static_cast<size_t>(y) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 ? 0 : -1;
}

}  // namespace nv
