// Picture decoding: hand-made BMPs for the row rules and every refusal,
// real files made by ImageMagick from a photograph compared pixel for pixel
// with ImageMagick's reading (BMP, PNG), giflib (GIF) and libjpeg (JPEG),
// cut and garbage files, and name resolution through the project's files.
#include <sys/resource.h>

#include <cstdio>

#include <gif_lib.h>
#include <png.h>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"
#include "graphics/layer/layer_record.h"
#include "resource/resource_fixture.h"
#include "script/project_tables.h"

namespace nv::testing {
namespace {

// Fixture for tests that expect refusals. It clears the report state and the run flags before and
// after each test. It swaps the report presenter for a no-op, so a refusal is only recorded in
// g_report.lastCode and g_run.stop and nothing is shown. Tests that loop over several failing
// inputs reset again for each case, so lastCode belongs to that input alone.
struct QuietReports : ::testing::Test {
    void SetUp() override {
        ResetReports();
        g_run = {};
        g_report.present = [](int, const std::string&) {};
    }
    void TearDown() override {
        ResetReports();
        g_run = {};
    }
};

// Decoded pixels are packed width * 4 bytes per row with no padding. memcpy reads the four bytes
// without assuming alignment. On a little-endian host the stored bytes B, G, R, A read back as
// 0xAARRGGBB: for example bytes 1, 2, 3 with alpha 255 give 0xFF030201.
uint32_t PixelAt(const DecodedImage& img, int x, int y) {
    uint32_t v;
    std::memcpy(&v, img.pixels + (static_cast<size_t>(y) * img.width + x) * 4, 4);
    return v;  // 0xAARRGGBB
}

// ---- BMP by hand ------------------------------------------------------------------

using BmpRules = QuietReports;

TEST_F(BmpRules, RowStridesPaletteOrderAndBottomUpRows) {
    {  // 24 bits, width 3: 9 pixel bytes + 3 padding per row.
        // A 24-bit row of width 3 holds 9 pixel bytes, rounded up to the next multiple of four,
        // which is 12. The 0xEE and 0xDD bytes are padding that must be skipped, not read as the
        // start of the next row.
        BmpLayout s;
        s.width = 3;
        s.height = 2;
        // Rows are stored bottom row first, so this first stored row decodes to y = 1. Within a
        // pixel the bytes run blue, green, red: 1, 2, 3 become 0xFF030201.
        s.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,  // bottom row
                  10, 11, 12, 13, 14, 15, 16, 17, 18, 0xDD, 0xDD, 0xDD};
        DecodedImage img;
        ASSERT_EQ(DecodeBmp(MakeBmp(s), "a.bmp", img), 0);
        EXPECT_EQ(PixelAt(img, 0, 1), 0xFF030201u);
        EXPECT_EQ(PixelAt(img, 2, 1), 0xFF090807u);
        // The second stored row is the top row (y = 0): bytes 10, 11, 12 give 0xFF0C0B0A and 16,
        // 17, 18 give 0xFF121110.
        EXPECT_EQ(PixelAt(img, 0, 0), 0xFF0C0B0Au);
        EXPECT_EQ(PixelAt(img, 2, 0), 0xFF121110u);
        // A 24-bit file has no alpha channel, so every pixel gets alpha 0xFF and the flag stays 0.
        EXPECT_EQ(img.hasAlpha, 0);
    }
    {  // 1 bit, width 33: 8 bytes per row, most significant bit first.
        // At 1 bit, width 33 needs ceil(33 / 8) = 5 bytes, rounded up to 8. Pixel 32 is the high
        // bit of the fifth byte, so it checks that the decoder reads past the first four bytes of
        // each row.
        BmpLayout s;
        s.width = 33;
        s.height = 2;
        s.bits = 1;
        s.palette = {0x000000, 0xFFFFFF};
        // 0x80 sets the most significant bit, which is pixel 0. 0x40 is the next bit, pixel 1. A
        // 0x80 in byte 4 is pixel 4 * 8 = 32.
        s.rows = {0x80, 0, 0, 0, 0x80, 0, 0, 0,   // bottom: pixels 0 and 32 white
                  0x40, 0, 0, 0, 0x00, 0, 0, 0};  // top: pixel 1 white
        DecodedImage img;
        ASSERT_EQ(DecodeBmp(MakeBmp(s), "a.bmp", img), 0);
        EXPECT_EQ(PixelAt(img, 0, 1), 0xFFFFFFFFu);
        EXPECT_EQ(PixelAt(img, 1, 1), 0xFF000000u);
        EXPECT_EQ(PixelAt(img, 32, 1), 0xFFFFFFFFu);
        EXPECT_EQ(PixelAt(img, 0, 0), 0xFF000000u);
        EXPECT_EQ(PixelAt(img, 1, 0), 0xFFFFFFFFu);
        EXPECT_EQ(PixelAt(img, 32, 0), 0xFF000000u);
    }
    {  // 4 bits, high nibble first; colours used 3 leaves index 3 black.
        BmpLayout s;
        s.width = 3;
        s.height = 1;
        s.bits = 4;
        // Only the first three palette entries count. Index 3 lies outside them and decodes to
        // black, not to 0x123456.
        s.coloursUsed = 3;
        s.palette = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
        // 0x12 gives index 1 (green) to pixel 0 and index 2 (red) to pixel 1. The high nibble of
        // 0x30 gives index 3 to pixel 2. The two data bytes are padded to four.
        s.rows = {0x12, 0x30, 0, 0};
        DecodedImage img;
        ASSERT_EQ(DecodeBmp(MakeBmp(s), "a.bmp", img), 0);
        EXPECT_EQ(PixelAt(img, 0, 0), 0xFF00FF00u);
        EXPECT_EQ(PixelAt(img, 1, 0), 0xFFFF0000u);
        EXPECT_EQ(PixelAt(img, 2, 0), 0xFF000000u);
    }
    {  // 32 bits: the fourth byte is alpha; alpha 0 becomes 0x808080 after the post-pass.
        BmpLayout s;
        s.width = 2;
        s.height = 1;
        s.bits = 32;
        // Pixel 0 has alpha 0. Pixel 1 has blue 0x44, green 0x55, red 0x66 and alpha 0x7F.
        s.rows = {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x7F};
        DecodedImage img;
        ASSERT_EQ(DecodeBmp(MakeBmp(s), "a.bmp", img), 0);
        EXPECT_EQ(img.hasAlpha, 1);
        // The transparent-colour pass runs separately after decoding. A pixel with alpha 0 keeps
        // alpha 0 but its colour becomes 0x808080. A partly transparent pixel is left exactly as
        // decoded.
        ApplyTransparentColour(img);
        EXPECT_EQ(PixelAt(img, 0, 0), 0x00808080u);
        EXPECT_EQ(PixelAt(img, 1, 0), 0x7F665544u);
    }
}

TEST_F(BmpRules, RefusalsReportTheirCodes) {
    // A valid 2 x 2 24-bit file: each row is 6 bytes padded to 8, so 16 bytes in all. Each case
    // below changes one field of it, so the code it reports belongs to that field.
    auto base = [] {
        BmpLayout s;
        s.width = 2;
        s.height = 2;
        s.bits = 24;
        s.rows.assign(16, 0x40);
        return s;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    };
    std::vector<Case> cases;
    { auto s = base(); s.magic = "MB"; cases.push_back({"signature", MakeBmp(s), 100070}); }
    { auto s = base(); s.offset = 10; cases.push_back({"offset 10", MakeBmp(s), 100080}); }
    { auto s = base(); s.width = 8193; cases.push_back({"too wide", MakeBmp(s), 100091}); }
    { auto s = base(); s.height = 8193; cases.push_back({"too tall", MakeBmp(s), 100091}); }
    { auto s = base(); s.width = 0; cases.push_back({"width 0", MakeBmp(s), 100091}); }
    { auto s = base(); s.height = -2; cases.push_back({"top-down", MakeBmp(s), 100092}); }
    { auto s = base(); s.bits = 8; s.compression = 1; s.palette.assign(256, 0); cases.push_back({"RLE8", MakeBmp(s), 100090}); }
    { auto s = base(); s.bits = 4; s.compression = 2; s.palette.assign(16, 0); cases.push_back({"RLE4", MakeBmp(s), 100090}); }
    { auto s = base(); s.bits = 16; cases.push_back({"16 bits", MakeBmp(s), 100090}); }
    { auto s = base(); s.height = 200; cases.push_back({"rows past the end", MakeBmp(s), 100080}); }
    { auto f = MakeBmp(base()); f[13] = 0x7F; cases.push_back({"offset past the end", f, 100080}); }
    { auto f = MakeBmp(base()); f.resize(30); cases.push_back({"cut header", f, 100080}); }
    cases.push_back({"empty", {}, 100070});
    // Every refusal must do four things: return -1, record the expected code, set the stop flag,
    // and leave no pixel buffer in the output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state is reset for each case so that lastCode and the stop flag come from this file
        // only, not from the case before it.
        ResetReports();
        g_run = {};
        DecodedImage img;
        EXPECT_EQ(DecodeBmp(c.file, "bad.bmp", img), -1);
        EXPECT_EQ(g_report.lastCode, c.code);
        EXPECT_NE(g_run.stop, 0);
        EXPECT_EQ(img.pixels, nullptr);
    }
}

// ---- real BMPs ----------------------------------------------------------------------

using RealFiles = QuietReports;

// ImageMagick writes the photograph as a BMP3 file at 1, 4, 8, 24 and 32 bits. Only the 32-bit
// file is expected to report alpha. Its alpha ramp makes every column whose index is a multiple of
// 7 fully transparent.
TEST_F(RealFiles, BmpOfEveryBitCountMatchesImageMagick) {
    const auto dir = ScratchDir("bmp");
    const auto photo = Photo(dir).string();
    struct Case {
        const char* name;
        std::string options;
        uint8_t alpha;
    } cases[] = {
        {"b1.bmp", "-monochrome", 0},
        {"b4.bmp", "-colors 16 -type Palette -compress none", 0},
        {"b8.bmp", "-colors 200 -type Palette -compress none", 0},
        {"b24.bmp", "-type TrueColor", 0},
        {"b32.bmp", "-alpha set -channel A -fx 'i%7==0?0:(i+j)/(w+h)' +channel -define bmp3:alpha=true", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        ASSERT_TRUE(Sh(Magick() + " " + photo + " " + c.options + " BMP3:" + file.string()));
        DecodedImage img;
        ASSERT_EQ(DecodeBmp(ReadAll(file), c.name, img), 0);
        EXPECT_EQ(img.hasAlpha, c.alpha);
        // Both the decoder's result and ImageMagick's reading go through the same
        // transparent-colour treatment before comparison. Fully transparent pixels then match even
        // if the two readers gave them different colours.
        ApplyTransparentColour(img);
        Bgra ref = MagickRead(file);
        TransparentColour(ref);
        EXPECT_TRUE(SamePixels(img, ref));
    }
    std::filesystem::remove_all(dir);
}

// ---- GIF -------------------------------------------------------------------------------

// giflib's reading of the first image, placed on the logical screen.
Bgra GiflibRead(const std::filesystem::path& file, bool* hasAlpha) {
    // Only the first image is drawn, onto a buffer the size of the logical screen. Screen pixels
    // it does not cover stay 0, that is transparent black, so this matches the decoder's uncovered
    // area.
    Bgra out;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &err);
    if (!gif) return out;
    // If giflib cannot read the file or finds no image, the empty Bgra (width 0) is returned, and
    // the caller's ASSERT_GT rejects it.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &err);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.px.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    const SavedImage& im = gif->SavedImages[0];
    // An image's own colour map takes precedence over the global one.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    // The transparent index starts at 'none' so that an image without a graphic control block gets
    // no transparent pixels.
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    for (int y = 0; y < im.ImageDesc.Height; ++y)
        for (int x = 0; x < im.ImageDesc.Width; ++x) {
            const int sx = im.ImageDesc.Left + x, sy = im.ImageDesc.Top + y;
            // Parts of the image that extend past the screen are dropped; clipped.gif relies on
            // this.
            if (sx >= out.width || sy >= out.height) continue;
            const int index = im.RasterBits[y * im.ImageDesc.Width + x];
            uint8_t* p = &out.px[(static_cast<size_t>(sy) * out.width + sx) * 4];
            // An index beyond the colour map's size becomes black instead of being read out of
            // range.
            const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
            p[3] = index == gcb.TransparentColor ? 0 : 255;
        }
    // The flag follows the last graphic control block of the file.
    *hasAlpha = false;
    // Only images that carry extension blocks update the flag. An image without one leaves the
    // value set by an earlier image, so for animated.gif the flag comes from the last frame that
    // has a block.
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock g{};
        g.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, i, &g) == GIF_OK && gif->SavedImages[i].ExtensionBlockCount > 0)
            *hasAlpha = g.TransparentColor != NO_TRANSPARENT_COLOR;
    }
    DGifCloseFile(gif, &err);
    return out;
}

TEST_F(RealFiles, GifMatchesGiflib) {
    const auto dir = ScratchDir("gif");
    const auto photo = Photo(dir).string();
    struct Case {
        const char* name;
        std::string command;
    } cases[] = {
        {"plain.gif", photo},
        {"interlaced.gif", photo + " -interlace GIF"},
        {"transparent.gif", photo + " -fuzz 12% -transparent '#30302d'"},
        {"small-colours.gif", photo + " -colors 5"},
        {"offset.gif", photo + " -resize 40x30! -repage 80x60+10+10"},
        {"clipped.gif", photo + " -resize 40x30! -repage 45x35+10+10"},
        {"animated.gif", photo + " -resize 50x40! \\( +clone -negate -transparent black \\) -loop 0"},
        // Long runs: strings that copy over themselves, up to hundreds of
        // indices long, and a table that fills up.
        {"flat.gif", "-size 2000x40 xc:'#c81e50'"},
        {"two-colour-noise.gif", "-size 640x400 plasma:fractal -colors 2"},
        {"stripes.gif", photo + " -resize 997x61! -colors 3 -ordered-dither o2x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        // Each command is either the photograph with options or an ImageMagick generator such as
        // xc: or plasma:. The .gif name of the output selects the format.
        ASSERT_TRUE(Sh(Magick() + " " + c.command + " " + file.string()));
        bool alpha = false;
        Bgra ref = GiflibRead(file, &alpha);
        ASSERT_GT(ref.width, 0);
        TransparentColour(ref);
        DecodedImage img;
        ASSERT_EQ(DecodeGif(ReadAll(file), c.name, img), 0);
        // The decoder's alpha flag must agree with the flag derived from giflib's control blocks.
        EXPECT_EQ(img.hasAlpha, alpha ? 1 : 0);
        ApplyTransparentColour(img);
        EXPECT_TRUE(SamePixels(img, ref));
    }
    // The interlaced file decodes to the same pixels as the plain one.
    DecodedImage plain, interlaced;
    ASSERT_EQ(DecodeGif(ReadAll(dir / "plain.gif"), "p", plain), 0);
    // Interlaced rows arrive in pass order. Identical bytes to the plain file show that each row
    // is put at its true y.
    ASSERT_EQ(DecodeGif(ReadAll(dir / "interlaced.gif"), "i", interlaced), 0);
    ASSERT_EQ(plain.width, interlaced.width);
    EXPECT_EQ(std::memcmp(plain.pixels, interlaced.pixels, static_cast<size_t>(plain.width) * plain.height * 4), 0);
    // The offset image starts at (10, 10); what it does not cover is transparent.
    DecodedImage offset;
    ASSERT_EQ(DecodeGif(ReadAll(dir / "offset.gif"), "o", offset), 0);
    // The 40 x 30 image at (10, 10) covers x from 10 to 49 and y from 10 to 39. These probes sit
    // just outside its left and top edges, on its first and last covered pixels, and just right of
    // its last column.
    EXPECT_EQ(PixelAt(offset, 9, 10) >> 24, 0u);
    EXPECT_EQ(PixelAt(offset, 10, 9) >> 24, 0u);
    EXPECT_EQ(PixelAt(offset, 10, 10) >> 24, 0xFFu);
    EXPECT_EQ(PixelAt(offset, 49, 39) >> 24, 0xFFu);
    EXPECT_EQ(PixelAt(offset, 50, 39) >> 24, 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(RealFiles, CutAndDamagedGifsFailCleanly) {
    const auto dir = ScratchDir("gifbad");
    ASSERT_TRUE(Sh(Magick() + " " + Photo(dir).string() + " " + (dir / "a.gif").string()));
    const auto good = ReadAll(dir / "a.gif");
    // Every cut of the file fails with 100215 (the zero bytes read past the
    // end close the image data, then stand where the trailer should be), and
    // none reads outside the buffer.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{13}, size_t{40}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        ResetReports();
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        DecodedImage img;
        EXPECT_EQ(DecodeGif(part, "a.gif", img), -1);
        EXPECT_TRUE(g_report.lastCode == 100215 || g_report.lastCode == 100010) << g_report.lastCode;
    }
    // An unknown block byte, an unknown extension label, and an oversized screen.
    auto damaged = good;
    // The last byte of a well-formed GIF is the 0x3B trailer. Replacing it leaves an unknown block
    // introducer.
    damaged[damaged.size() - 1] = 0x99;
    ResetReports();
    DecodedImage a;
    EXPECT_EQ(DecodeGif(damaged, "a.gif", a), -1);
    EXPECT_EQ(g_report.lastCode, 100215);
    // A 2 x 2 screen with no colour table, then an extension introducer 0x21 with label 0x77, an
    // empty sub-block and the trailer. The unknown label alone causes the refusal.
    std::vector<uint8_t> ext = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, 0x21, 0x77, 0, 0x3B};
    ResetReports();
    DecodedImage b;
    EXPECT_EQ(DecodeGif(ext, "e.gif", b), -1);
    EXPECT_EQ(g_report.lastCode, 100215);
    // The screen width is stored little-endian: 0x01, 0x20 is 8193, one past the 8192 limit, hence
    // 100091.
    std::vector<uint8_t> huge = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x20, 2, 0, 0, 0, 0, 0x3B};
    ResetReports();
    DecodedImage c;
    EXPECT_EQ(DecodeGif(huge, "h.gif", c), -1);
    EXPECT_EQ(g_report.lastCode, 100091);
    // An image far larger than its 2x2 screen is refused, not given
    // gigabytes of index area; one whose index area is as large as the
    // largest picture is decoded as far as its data goes.
    struct Big {
        int w, h, rc;
    } bigs[] = {{0xFFFF, 0xFFFF, -1}, {0x2001, 0x2000, -1}, {0x2000, 0x2000, 0}, {2, 0x2000, 0}};
    for (const Big& g : bigs) {
        SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h));
        const int w = g.w, h = g.h;
        // A 2 x 2 screen with a two-entry global table (flag 0x80): index 0 is black and index 1
        // is white. Then an image descriptor at (0, 0) with the given size, LZW minimum code size
        // 2, one two-byte data sub-block, a terminator and the trailer.
        std::vector<uint8_t> big = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                    0x2C, 0, 0, 0, 0, uint8_t(w & 0xFF), uint8_t(w >> 8), uint8_t(h & 0xFF),
                                    uint8_t(h >> 8), 0, 2, 2, 0x0C, 0x0A, 0, 0x3B};
        ResetReports();
        DecodedImage e;
        EXPECT_EQ(DecodeGif(big, "b.gif", e), g.rc);
        if (g.rc == 0) {
            // Clear, 1, 0, end: white and black, drawn only when they
            // complete a row; the rest of the screen is not covered.
            EXPECT_EQ(PixelAt(e, 0, 0), w == 2 ? 0xFFFFFFFFu : 0u);
            EXPECT_EQ(PixelAt(e, 1, 0), w == 2 ? 0xFF000000u : 0u);
            EXPECT_EQ(PixelAt(e, 0, 1) >> 24, 0u);
        } else {
            EXPECT_EQ(g_report.lastCode, 100215);
        }
    }
    // Random bytes after a valid header: a report or a picture, never more.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> junk(good.begin(), good.begin() + 13);
        junk.resize(13 + rng() % 600);
        for (size_t i = 13; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(rng());
        DecodedImage d;
        DecodeGif(junk, "j.gif", d);
    }
    std::filesystem::remove_all(dir);
}

// ---- PNG ---------------------------------------------------------------------------------

// libpng's reading at full depth: palettes, small greys and tRNS expanded,
// grey to RGB, every sample widened to 16 bits; the high byte of each sample
// is the 8-bit value.
bool LibpngRows(FILE* f, int* w, int* h, int* ch, std::vector<uint8_t>& data, size_t* stride) {
    // The reference reader expands palettes, small grey depths and tRNS, widens every sample to 16
    // bits and turns grey into RGB. Every pixel therefore arrives as RGB or RGBA with two bytes
    // per sample.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here. The structs are freed and false is returned, so LibpngRead
    // hands back an empty Bgra.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_expand_16(png);
    png_set_gray_to_rgb(png);
    // With interlace handling on, png_read_image runs every pass, so each row holds its final
    // pixels.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *w = static_cast<int>(png_get_image_width(png, info));
    *h = static_cast<int>(png_get_image_height(png, info));
    *ch = png_get_channels(png, info);
    *stride = png_get_rowbytes(png, info);
    // One buffer of stride * height bytes, with each row pointer set at its own offset into it.
    data.assign(*stride * *h, 0);
    std::vector<png_bytep> rows(*h);
    for (int y = 0; y < *h; ++y) rows[y] = data.data() + *stride * y;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Bgra LibpngRead(const std::filesystem::path& file) {
    Bgra out;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return out;
    int w = 0, h = 0, ch = 0;
    size_t stride = 0;
    std::vector<uint8_t> data;
    const bool ok = LibpngRows(f, &w, &h, &ch, data, &stride);
    std::fclose(f);
    if (!ok) return out;
    out.width = w;
    out.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel spans ch * 2 bytes. 16-bit samples come big-endian, so s[0], s[2], s[4]
            // and s[6] are the high bytes of red, green, blue and alpha, reordered here to B, G,
            // R, A. Without a fourth channel alpha is 255.
            const uint8_t* s = data.data() + stride * y + static_cast<size_t>(x) * ch * 2;
            out.px.insert(out.px.end(), {s[4], s[2], s[0], static_cast<uint8_t>(ch == 4 ? s[6] : 255)});
        }
    return out;
}

// Every PNG colour type and bit depth is written from the photograph. The decoder is checked
// against libpng, and the 8-bit files also against ImageMagick. Only colour types with an alpha
// channel or a tRNS chunk are expected to report alpha.
TEST_F(RealFiles, PngOfEveryColourTypeMatchesImageMagick) {
    const auto dir = ScratchDir("png");
    const auto photo = Photo(dir).string();
    const std::string clean = " -define png:exclude-chunks=all";
    const std::string alphaRamp = " -alpha set -channel A -fx 'i%9==0?0:(i+j)/(w+h)' +channel";
    struct Case {
        const char* name;
        std::string options;
        uint8_t alpha;
    } cases[] = {
        {"grey1.png", " -colorspace Gray -define png:color-type=0 -define png:bit-depth=1", 0},
        {"grey2.png", " -colorspace Gray -define png:color-type=0 -define png:bit-depth=2", 0},
        {"grey4.png", " -colorspace Gray -define png:color-type=0 -define png:bit-depth=4", 0},
        {"grey8.png", " -colorspace Gray -define png:color-type=0 -define png:bit-depth=8", 0},
        {"grey16.png", " -colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16", 0},
        {"rgb8.png", " -define png:color-type=2 -define png:bit-depth=8", 0},
        {"rgb16.png", " -depth 16 -define png:color-type=2 -define png:bit-depth=16", 0},
        {"palette.png", " -colors 60 -define png:color-type=3", 0},
        {"palette-trns.png", " -colors 60 -fuzz 10% -transparent '#30302d' -define png:color-type=3", 1},
        {"greyalpha8.png", " -colorspace Gray" + alphaRamp + " -define png:color-type=4 -define png:bit-depth=8", 1},
        {"greyalpha16.png", " -colorspace Gray -depth 16" + alphaRamp + " -define png:color-type=4 -define png:bit-depth=16", 1},
        {"rgba8.png", alphaRamp + " -define png:color-type=6 -define png:bit-depth=8", 1},
        {"rgba16.png", " -depth 16" + alphaRamp + " -define png:color-type=6 -define png:bit-depth=16", 1},
        {"interlaced.png", alphaRamp + " -interlace PNG -define png:color-type=6", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        // The clean option drops ancillary chunks, so each file holds little beyond its pixel
        // data.
        ASSERT_TRUE(Sh(Magick() + " " + photo + c.options + clean + " " + file.string()));
        DecodedImage img;
        ASSERT_EQ(DecodePng(ReadAll(file), c.name, img), 0);
        EXPECT_EQ(img.hasAlpha, c.alpha);
        ApplyTransparentColour(img);
        Bgra ref = LibpngRead(file);
        TransparentColour(ref);
        EXPECT_TRUE(SamePixels(img, ref));
        // ImageMagick agrees on the 8-bit files (it reads 16-bit greys
        // through its own colour-space handling).
        if (std::string(c.name).find("16") == std::string::npos) {
            Bgra im = MagickRead(file);
            TransparentColour(im);
            EXPECT_TRUE(SamePixels(img, im));
        }
    }
    // Refusals: oversized, cut, garbage.
    ASSERT_TRUE(Sh(Magick() + " -size 8193x2 xc:red " + (dir / "wide.png").string()));
    const auto good = ReadAll(dir / "rgb8.png");
    struct Bad {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    } bad[] = {
        {"too wide", ReadAll(dir / "wide.png"), 100091},
        {"cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), 100200},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), 100200},
        {"empty", {}, 100200},
        {"garbage", std::vector<uint8_t>(500, 0x5A), 100200},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ResetReports();
        DecodedImage img;
        EXPECT_EQ(DecodePng(b.file, "bad.png", img), -1);
        EXPECT_EQ(g_report.lastCode, b.code);
    }
    std::filesystem::remove_all(dir);
}

// Chunks the decoder has no use for are skipped unread, whatever length they
// claim: a text chunk claiming a gigabyte in a file cut short used to be
// allocated and cleared in full before the short read was noticed.
TEST_F(RealFiles, PngChunksWithoutPixelsAreSkippedUnread) {
    // A comment set through ImageMagick is written as a tEXt chunk. The file with it must decode
    // to the same size and the same bytes as the clean file.
    const auto dir = ScratchDir("pngchunks");
    const auto photo = Photo(dir).string();
    // ImageMagick writes its date and time chunks unless told not to.
    ASSERT_TRUE(Sh(Magick() + " " + photo + " -define png:exclude-chunks=all " + (dir / "clean.png").string()));
    ASSERT_TRUE(Sh(Magick() + " " + photo + " -set comment 'a comment' " + (dir / "text.png").string()));
    const auto clean = ReadAll(dir / "clean.png");
    const auto text = ReadAll(dir / "text.png");
    // std::end("tEXt") - 1 leaves out the literal's terminating NUL, so only the four type bytes
    // are searched for.
    ASSERT_NE(std::search(text.begin(), text.end(), std::begin("tEXt"), std::end("tEXt") - 1), text.end());

    DecodedImage ref, withText;
    ASSERT_EQ(DecodePng(clean, "clean.png", ref), 0);
    ASSERT_EQ(DecodePng(text, "text.png", withText), 0);
    EXPECT_EQ(withText.width, ref.width);
    EXPECT_EQ(withText.height, ref.height);
    EXPECT_EQ(0, std::memcmp(withText.pixels, ref.pixels, static_cast<size_t>(ref.width) * ref.height * 4));

    // The clean file up to its IEND chunk, then a text chunk that claims
    // 0x41000000 bytes and holds 37.
    std::vector<uint8_t> cut(clean.begin(), clean.end() - 12);
    // Chunk lengths are big-endian: 0x41000000 is 1,090,519,040 bytes. Only 37 bytes follow, and
    // there is no CRC.
    const uint8_t header[] = {0x41, 0x00, 0x00, 0x00, 't', 'E', 'X', 't'};
    cut.insert(cut.end(), std::begin(header), std::end(header));
    cut.insert(cut.end(), 37, 'x');
    // ru_maxrss is the process's peak resident size, in kilobytes on Linux. Growth under 256 *
    // 1024 KiB (256 MiB) is far below the claimed chunk length, so allocating the claimed length
    // would fail the check.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ResetReports();
    DecodedImage img;
    EXPECT_EQ(DecodePng(cut, "cut.png", img), -1);
    EXPECT_EQ(g_report.lastCode, 100200);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "peak memory grew by " << (after.ru_maxrss - before.ru_maxrss) << " KiB";
    std::filesystem::remove_all(dir);
}

// ---- JPEG --------------------------------------------------------------------------------

// libjpeg's own reading, as B, G, R, 255.
Bgra LibjpegRead(const std::vector<uint8_t>& data) {
    // Fatal libjpeg errors go to the standard error manager, which ends the process. This reader
    // is only called on data that the decoder under test has already accepted.
    Bgra out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    const int comps = cinfo.output_components;
    std::vector<uint8_t> line(static_cast<size_t>(out.width) * comps);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* s = &line[static_cast<size_t>(x) * comps];
            // Three-component output is R, G, B and is reordered to B, G, R. Single-component grey
            // is copied into all three colour bytes. Alpha is always 255.
            out.px.push_back(comps == 3 ? s[2] : s[0]);
            out.px.push_back(comps == 3 ? s[1] : s[0]);
            out.px.push_back(s[0]);
            out.px.push_back(255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

TEST_F(RealFiles, JpegColourAndGreyMatchLibjpeg) {
    const auto dir = ScratchDir("jpg");
    const auto photo = Photo(dir).string();
    for (const char* c : {"colour.jpg", "grey.jpg", "progressive.jpg"}) {
        SCOPED_TRACE(c);
        // Three JPEGs of the same photograph are written at quality 80: baseline colour, greyscale
        // and progressive.
        const std::string opts = std::string(c) == "grey.jpg" ? " -colorspace Gray -type Grayscale"
                                 : std::string(c) == "progressive.jpg" ? " -interlace JPEG" : "";
        const auto file = dir / c;
        ASSERT_TRUE(Sh(Magick() + " " + photo + opts + " -quality 80 " + file.string()));
        const auto data = ReadAll(file);
        DecodedImage img;
        ASSERT_EQ(DecodeJpeg(data, c, img), 0);
        EXPECT_EQ(img.hasAlpha, 0);
        EXPECT_TRUE(SamePixels(img, LibjpegRead(data)));
    }
    // An 8193-wide file is refused for its size with 100091. A 20-byte header, an empty file and
    // filler bytes give 100210.
    ASSERT_TRUE(Sh(Magick() + " -size 8193x2 xc:red " + (dir / "wide.jpg").string()));
    const auto good = ReadAll(dir / "colour.jpg");
    struct Bad {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    } bad[] = {
        {"too wide", ReadAll(dir / "wide.jpg"), 100091},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), 100210},
        {"empty", {}, 100210},
        {"garbage", std::vector<uint8_t>(500, 0x5A), 100210},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ResetReports();
        DecodedImage img;
        EXPECT_EQ(DecodeJpeg(b.file, "bad.jpg", img), -1);
        EXPECT_EQ(g_report.lastCode, b.code);
    }
    // A file cut in its scan data still decodes (libjpeg fills the rest).
    DecodedImage cut;
    EXPECT_EQ(DecodeJpeg(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3)), "c", cut), 0);
    std::filesystem::remove_all(dir);
}

// ---- LoadLayerImage ------------------------------------------------------------------------

class LoadLayerImageTest : public GameFolderTest {
protected:
    // The record is shared by every LoadLayerImage call in a test. A later call can replace its
    // picture, and TearDown frees whatever picture it holds last.
    LayerRecord rec;
    void SetUp() override {
        GameFolderTest::SetUp();
        g_project.config.imageExtOrder = {1, 2, 3, 4};  // png bmp jpg gif
    }
    void TearDown() override {
        FreeLayerPixels(rec.pixels);
        rec.pixels = nullptr;
        // The project tables are global, so they are reset to keep one test's extension order from
        // leaking into the next.
        g_project = ProjectTables{};
        GameFolderTest::TearDown();
    }
    // A w x h 24-bit BMP of one colour.
    static std::vector<uint8_t> Bmp(int w, int h, uint8_t v) {
        BmpLayout s;
        s.width = w;
        s.height = h;
        // The row length is rounded up to a multiple of four: for example width 7 gives 21 bytes,
        // stored as 24.
        s.rows.assign(((static_cast<size_t>(w) * 3 + 3) & ~size_t{3}) * h, v);
        return MakeBmp(s);
    }
};

TEST_F(LoadLayerImageTest, NamesResolveInTheConfiguredOrder) {
    // Both a.bmp (3 x 2) and a.png (5 x 4) exist, so the width shows which extension the lookup
    // found first.
    WriteFile("a.bmp", Bmp(3, 2, 1));
    ASSERT_TRUE(Sh(Magick() + " -size 5x4 xc:red " + (dir / "a.png").string()));
    WriteFile("cg/b.bmp", Bmp(7, 1, 9));
    WriteFile("c.gif", std::string("not used"));
    ASSERT_EQ(LoadLayerImage(rec, "a"), 0);
    EXPECT_EQ(rec.width, 5);  // the png, first in the order
    // Order 2, 1 tries bmp and then png; the zeros add no extension. This order stays in force for
    // the rest of the test.
    g_project.config.imageExtOrder = {2, 1, 0, 0};
    ASSERT_EQ(LoadLayerImage(rec, "a"), 0);
    EXPECT_EQ(rec.width, 3);
    // An image extension in any case is taken as it is.
    ASSERT_TRUE(Sh(Magick() + " -size 6x4 xc:red PNG:" + (dir / "d.PNG").string()));
    ASSERT_EQ(LoadLayerImage(rec, "d.PNG"), 0);
    EXPECT_EQ(rec.width, 6);
    // The name is given with '/' and still finds cg/b.bmp (7 x 1).
    ASSERT_EQ(LoadLayerImage(rec, "cg/b"), 0);  // '/' becomes '\'
    EXPECT_EQ(rec.width, 7);
    EXPECT_TRUE(ReportLog::codes.empty());
    // Only the configured extensions are tried: c.gif is not found.
    ASSERT_EQ(LoadLayerImage(rec, "c"), 0);
    EXPECT_EQ(rec.width, 1);
}

TEST_F(LoadLayerImageTest, MissingOrEmptyNamesGiveOneTransparentPixel) {
    for (const char* name : {"", "nothing", "nothing.bmp"}) {
        SCOPED_TRACE(name);
        // The width is preset to 9 so the check shows that each call really replaces the record's
        // picture.
        rec.width = 9;
        ASSERT_EQ(LoadLayerImage(rec, name), 0);
        ASSERT_EQ(rec.width, 1);
        ASSERT_EQ(rec.height, 1);
        uint32_t px;
        std::memcpy(&px, rec.pixels, 4);
        // The placeholder is one pixel with alpha 0 and colour 0x808080, flagged as having alpha.
        // No report is made and the scripts do not stop.
        EXPECT_EQ(px, 0x00808080u);
        EXPECT_EQ(rec.hasAlpha, 1);
    }
    EXPECT_TRUE(ReportLog::codes.empty());
    EXPECT_EQ(g_run.stop, 0);
}

TEST_F(LoadLayerImageTest, KindsDecideTheDecoder) {
    // A preloaded file carries its kind: PSD is refused, a sound kind is not
    // an image, a memory file (kind 0) is not an image either.
    g_fileSources.preload[0].push_back({"p.png", kKindPsd, {1, 2, 3}});
    // Each preloaded entry carries its own kind. The kind, not the .png in the name, decides how
    // the data is treated.
    g_fileSources.preload[1].push_back({"s.png", kKindWav, {1, 2, 3}});
    g_fileSources.memoryFiles.push_back({"m.png", {1, 2, 3}});
    g_fileSources.preload[2].push_back({"g.png", kKindBmp, Bmp(4, 4, 200)});
    struct Case {
        const char* name;
        int rc, code;
    } cases[] = {{"p", -1, 100220}, {"s", -1, 100030}, {"m", -1, 100030}, {"g", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetReports();
        g_run = {};
        EXPECT_EQ(LoadLayerImage(rec, c.name), c.rc);
        EXPECT_EQ(g_report.lastCode, c.code);
        // The stop flag is set exactly when the load fails.
        EXPECT_EQ(g_run.stop != 0, c.rc != 0);
    }
    EXPECT_EQ(rec.width, 4);  // the BMP kind decoded a picture named .png
    // A failed decode keeps the record's picture and stops the scripts.
    WriteFile("bad.bmp", std::string("BMxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"));
    ResetReports();
    g_run = {};
    EXPECT_EQ(LoadLayerImage(rec, "bad"), -1);
    EXPECT_EQ(g_report.lastCode, 100091);
    // The failed decode leaves the 4 x 4 picture from the preloaded BMP in the record.
    EXPECT_EQ(rec.width, 4);
    EXPECT_NE(g_run.stop, 0);
}

}  // namespace
}  // namespace nv::testing
