// The layer writers: a hand-checked BMP layout with row padding, PNG and
// JPEG files of a photograph read back by our decoders and by ImageMagick,
// the opaque rule for layers without alpha, compression level and quality
// taking effect, and files that cannot be created or written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"
#include "graphics/image/layer_writers.h"
#include "graphics/layer/layer_record.h"
#include "sys/sys_ops.h"

namespace nv::testing {
namespace {

struct LayerWriters : ::testing::Test {
    std::filesystem::path dir;
    LayerRecord rec;
    SysOps savedSys;
    static inline std::vector<std::string> boxes;

    void SetUp() override {
        ResetReports();
        g_run = {};
        g_report.present = [](int, const std::string&) {};
        dir = ScratchDir("writers");
        savedSys = g_sys;
        boxes.clear();
        g_sys.dialogs.messageBox = [](std::string_view text, std::string_view caption, SysButtons, SysIcon,
                                      int) -> SysAnswer {
            boxes.push_back(std::string(caption) + "|" + std::string(text));
            return SysAnswer::Ok;
        };
    }
    void TearDown() override {
        g_sys = savedSys;
        FreeLayerPixels(rec.pixels);
        rec.pixels = nullptr;
        ResetReports();
        g_run = {};
        std::filesystem::remove_all(dir);
    }

    // The photograph as a layer, with alpha falling from 255 on the left to
    // 0 on the right.
    void PhotoLayer(bool withAlpha) {
        DecodedImage img;
        ASSERT_EQ(DecodePng(ReadAll(Photo(dir)), "photo", img), 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) img.Row(y)[4 * x + 3] = static_cast<uint8_t>(255 - x * 255 / (img.width - 1));
        TakeDecodedImage(rec, img);
        rec.hasAlpha = withAlpha ? 1 : 0;
    }
    std::string File(const char* name) const { return (dir / name).string(); }
};

TEST_F(LayerWriters, BmpIsBottomUpTwentyFourBitWithPaddedRows) {
    rec.pixels = AllocLayerPixels(3, 2, &rec.pixelBytes);
    rec.width = 3;
    rec.height = 2;
    const uint8_t px[2][3][4] = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
                                 {{13, 14, 15, 16}, {17, 18, 19, 20}, {21, 22, 23, 0}}};
    std::memcpy(rec.pixels, px, sizeof px);
    ASSERT_EQ(WriteLayerBmp(rec, File("a.bmp")), 0);
    const auto f = ReadAll(dir / "a.bmp");
    // 3 pixels x 3 bytes = 9, padded to 12 per row.
    ASSERT_EQ(f.size(), 54u + 24u);
    ByteReader r(f);
    EXPECT_EQ(r.u16(), 0x4D42);
    EXPECT_EQ(r.u32(), 78u);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 54u);
    const uint32_t info[] = {40, 3, 2};
    for (uint32_t v : info) EXPECT_EQ(r.u32(), v);
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u16(), 24);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.u32(), 0u) << "field " << i;
    const std::vector<uint8_t> rows = {13, 14, 15, 17, 18, 19, 21, 22, 23, 0, 0, 0,
                                       1,  2,  3,  5,  6,  7,  9,  10, 11, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.end()), rows);
    // Our reader and ImageMagick agree: alpha dropped, every pixel opaque.
    DecodedImage img;
    ASSERT_EQ(DecodeBmp(f, "a.bmp", img), 0);
    const Bgra magick = MagickRead(dir / "a.bmp");
    ASSERT_EQ(magick.width, 3);
    for (int i = 0; i < 6; ++i) {
        const uint8_t* p = &px[i / 3][i % 3][0];
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(img.pixels[4 * i + c], p[c]);
            EXPECT_EQ(magick.px[4 * i + c], p[c]);
        }
        EXPECT_EQ(img.pixels[4 * i + 3], 255);
        EXPECT_EQ(magick.px[4 * i + 3], 255);
    }
}

TEST_F(LayerWriters, PngKeepsEveryPixelAndAlphaOnlyWhenTheLayerHasIt) {
    PhotoLayer(true);
    const std::vector<uint8_t> original(rec.pixels, rec.pixels + rec.PictureBytes());
    ASSERT_EQ(WriteLayerPng(rec, File("alpha.png"), 5), 0);
    const auto file = ReadAll(dir / "alpha.png");
    // Gamma 1/2.2 is stored as 45455.
    const uint8_t gama[] = {'g', 'A', 'M', 'A', 0x00, 0x00, 0xB1, 0x8F};
    EXPECT_NE(std::search(file.begin(), file.end(), std::begin(gama), std::end(gama)), file.end());
    DecodedImage img;
    ASSERT_EQ(DecodePng(file, "alpha.png", img), 0);
    EXPECT_EQ(img.hasAlpha, 1);
    ASSERT_EQ(size_t(img.width) * size_t(img.height) * 4, original.size());
    EXPECT_EQ(std::memcmp(img.pixels, original.data(), original.size()), 0);
    Bgra magick = MagickRead(dir / "alpha.png");
    ASSERT_EQ(magick.px.size(), original.size());
    EXPECT_EQ(magick.px, original);

    // Without alpha: the layer itself becomes opaque, and so does the file.
    rec.hasAlpha = 0;
    ASSERT_EQ(WriteLayerPng(rec, File("opaque.png"), 5), 0);
    for (size_t i = 0; i < rec.PictureBytes(); i += 4) {
        ASSERT_EQ(rec.pixels[i + 3], 255) << i;
        ASSERT_EQ(std::memcmp(rec.pixels + i, original.data() + i, 3), 0) << i;
    }
    magick = MagickRead(dir / "opaque.png");
    ASSERT_EQ(magick.px.size(), original.size());
    for (size_t i = 0; i < original.size(); i += 4) {
        ASSERT_EQ(magick.px[i + 3], 255) << i;
        ASSERT_EQ(std::memcmp(&magick.px[i], original.data() + i, 3), 0) << i;
    }

    // The compression level reaches the encoder.
    ASSERT_EQ(WriteLayerPng(rec, File("store.png"), 0), 0);
    ASSERT_EQ(WriteLayerPng(rec, File("best.png"), 9), 0);
    EXPECT_GT(std::filesystem::file_size(dir / "store.png"), rec.PictureBytes());
    EXPECT_LT(std::filesystem::file_size(dir / "best.png"), std::filesystem::file_size(dir / "opaque.png") + 1);
    DecodedImage stored;
    ASSERT_EQ(DecodePng(ReadAll(dir / "store.png"), "store.png", stored), 0);
    EXPECT_EQ(std::memcmp(stored.pixels, rec.pixels, rec.PictureBytes()), 0);
}

// Mean absolute difference of the colour channels.
double ColourError(const DecodedImage& img, const LayerRecord& rec) {
    double sum = 0;
    for (size_t i = 0; i < rec.PictureBytes(); i += 4)
        for (size_t c = 0; c < 3; ++c) sum += std::abs(int(img.pixels[i + c]) - int(rec.pixels[i + c]));
    return sum / (rec.PictureBytes() / 4 * 3);
}

TEST_F(LayerWriters, JpegIsBaselineRgbAtTheGivenQuality) {
    PhotoLayer(true);
    ASSERT_EQ(WriteLayerJpeg(rec, File("q90.jpg"), 90), 0);
    ASSERT_EQ(WriteLayerJpeg(rec, File("q10.jpg"), 10), 0);
    const auto q90 = ReadAll(dir / "q90.jpg");
    const auto q10 = ReadAll(dir / "q10.jpg");
    EXPECT_GT(q90.size(), q10.size());
    // Baseline: a start-of-frame 0 marker and no progressive one.
    const uint8_t sof0[] = {0xFF, 0xC0}, sof2[] = {0xFF, 0xC2};
    EXPECT_NE(std::search(q90.begin(), q90.end(), std::begin(sof0), std::end(sof0)), q90.end());
    EXPECT_EQ(std::search(q90.begin(), q90.end(), std::begin(sof2), std::end(sof2)), q90.end());
    ASSERT_TRUE(Sh("/usr/bin/identify-im6.q16 -format '%Q %[colorspace] %w %h' " + File("q90.jpg") + " > " +
                   File("q.txt")));
    const auto said = ReadAll(dir / "q.txt");
    const std::string quality(said.begin(), said.end());
    EXPECT_EQ(quality, "90 sRGB " + std::to_string(rec.width) + " " + std::to_string(rec.height));
    DecodedImage a, b;
    ASSERT_EQ(DecodeJpeg(q90, "q90", a), 0);
    ASSERT_EQ(DecodeJpeg(q10, "q10", b), 0);
    ASSERT_EQ(a.width, rec.width);
    // Red and blue kept their places: a swap would cost far more than this.
    const double good = ColourError(a, rec), poor = ColourError(b, rec);
    EXPECT_LT(good, 3.0);
    EXPECT_GT(poor, good);
}

TEST_F(LayerWriters, FilesThatCannotBeCreatedOrWrittenFail) {
    PhotoLayer(false);
    const std::string missing = (dir / "no" / "such" / "folder" / "x").string();
    EXPECT_EQ(WriteLayerBmp(rec, missing + ".bmp"), -1);
    EXPECT_EQ(WriteLayerPng(rec, missing + ".png", 5), -1);
    EXPECT_EQ(WriteLayerJpeg(rec, missing + ".jpg", 90), -1);
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& b : boxes) EXPECT_EQ(b, "|File Create Error.");
    // A device that takes no data: the write fails after the file opened,
    // the failure is reported, and nothing but regular files is removed.
    struct stat st {};
    if (::stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    boxes.clear();
    EXPECT_EQ(WriteLayerBmp(rec, "/dev/full"), -1);
    EXPECT_EQ(WriteLayerPng(rec, "/dev/full", 5), -2);
    EXPECT_EQ(WriteLayerJpeg(rec, "/dev/full", 90), -2);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(::stat("/dev/full", &st), 0);
}

}  // namespace
}  // namespace nv::testing
