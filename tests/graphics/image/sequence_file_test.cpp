// Image-sequence files: header and table checks on hand-made files, the
// writer's layout and scrambling, and frames of sequences built from JPEGs
// that ImageMagick made from a photograph, drawn into layer records and
// compared pixel for pixel with the same JPEGs decoded as plain pictures.
// Damaged pictures inside a good file are abandoned and the next picture
// decodes correctly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/image_test_util.h"
#include "graphics/image/sequence_file.h"
#include "graphics/layer/layer_record.h"
#include "nvseq/sequence_writer.h"
#include "resource/resource_fixture.h"

namespace nv::testing {
namespace {

// A file with the given header fields and tables, followed by `tail` bytes.
std::vector<uint8_t> RawSequence(int32_t n, int32_t mode, const std::vector<int32_t>& tables, size_t tail) {
    ByteWriter w;
    w.zeros(8);
    w.i32(n);
    w.i32(mode);
    w.i32(11);
    w.i32(22);
    w.i32(33);
    w.zeros(4);
    for (int32_t v : tables) w.i32(v);
    w.zeros(tail);
    return std::move(w.out);
}

TEST(SequenceLayout, TablesAndPicturesMustLieInsideTheFile) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
    } cases[] = {
        {"no frames", RawSequence(0, 0, {}, 0), true},
        {"one frame, colour and alpha at the end", RawSequence(1, 1, {44, 10, 6}, 16), true},
        {"header cut", std::vector<uint8_t>(31, 0), false},
        {"empty", {}, false},
        {"negative frame count", RawSequence(-1, 0, {}, 64), false},
        {"tables longer than the file", RawSequence(3, 0, {44, 44, 44, 1, 1, 1}, 0), false},
        {"frame count near the 32-bit limit", RawSequence(0x7FFFFFFF, 0, {}, 64), false},
        {"negative offset", RawSequence(1, 0, {-4, 1, 0}, 16), false},
        {"negative size", RawSequence(1, 0, {44, -1, 0}, 16), false},
        {"negative alpha size", RawSequence(1, 0, {44, 1, -1}, 16), false},
        {"colour picture past the end", RawSequence(1, 0, {44, 17, 0}, 16), false},
        {"alpha picture past the end", RawSequence(1, 0, {44, 10, 7}, 16), false},
        {"offset past the end", RawSequence(1, 0, {61, 0, 0}, 16), false},
        {"picture over the tables", RawSequence(1, 0, {43, 10, 6}, 16), false},
        {"picture over the header", RawSequence(1, 0, {2, 10, 6}, 16), false},
        {"empty picture right after the tables", RawSequence(1, 0, {44, 0, 0}, 0), true},
        {"sizes summing past 32 bits", RawSequence(1, 0, {44, 0x7FFFFFFF, 0x7FFFFFFF}, 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceLayout layout;
        EXPECT_EQ(ParseSequenceLayout(c.file, layout), c.ok);
        if (c.ok) {
            EXPECT_EQ(layout.header[0], 11);
            EXPECT_EQ(layout.header[2], 33);
        }
    }
}

TEST(SequenceWriter, LayoutAndScramblingFollowTheFormat) {
    SequenceWriteInput in;
    in.colour = {std::vector<uint8_t>(37, 0xAA), std::vector<uint8_t>(5, 0x00)};
    in.alpha = {std::vector<uint8_t>(3, 0x11), std::vector<uint8_t>(20, 0xFF)};
    in.alphaMode = 2;
    in.header = {640, -1, 7};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(BuildSequenceFile(in, file, error)) << error;
    ASSERT_EQ(file.size(), 32u + 24u + 37u + 3u + 5u + 20u);
    ByteReader r(file, 8);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 640);
    EXPECT_EQ(r.i32(), -1);
    EXPECT_EQ(r.i32(), 7);
    r.skip(4);
    const int32_t want[] = {56, 96, 37, 5, 3, 20};
    for (int32_t v : want) EXPECT_EQ(r.i32(), v);
    // Byte k of each picture is XOR-ed with the k-th of 16 fixed masks,
    // counting from that picture's own first byte.
    const uint8_t masks[16] = {0x4E, 0x56, 0x53, 0x51, 0x5A, 0x3C, 0x91, 0xE7,
                               0x08, 0xB2, 0x6D, 0x1F, 0xC4, 0x73, 0xA5, 0x39};
    struct Piece {
        size_t at;
        const std::vector<uint8_t>* plain;
    } pieces[] = {{56, &in.colour[0]}, {93, &in.alpha[0]}, {96, &in.colour[1]}, {101, &in.alpha[1]}};
    for (const Piece& p : pieces)
        for (size_t k = 0; k < p.plain->size(); ++k)
            ASSERT_EQ(file[p.at + k], (*p.plain)[k] ^ masks[k % 16]) << "picture at " << p.at << " byte " << k;

    in.alpha.pop_back();
    EXPECT_FALSE(BuildSequenceFile(in, file, error));
}

// ---- frames from real JPEGs -------------------------------------------------------------

struct SequenceFrames : ::testing::Test {
    std::filesystem::path dir;
    LayerRecord rec;

    void SetUp() override {
        ResetReports();
        g_run = {};
        g_report.present = [](int, const std::string&) {};
        dir = ScratchDir("seq");
    }
    void TearDown() override {
        CloseSequence();
        FreeLayerPixels(rec.pixels);
        rec.pixels = nullptr;
        ResetReports();
        g_run = {};
        std::filesystem::remove_all(dir);
    }

    // A JPEG made by ImageMagick from the photograph with extra options.
    std::vector<uint8_t> Jpeg(const std::string& name, const std::string& options) {
        const auto file = dir / name;
        EXPECT_TRUE(Sh(Magick() + " " + Photo(dir).string() + " " + options + " -quality 85 " + file.string()));
        return ReadAll(file);
    }
    // A grayscale (one-component) JPEG with a horizontal ramp.
    std::vector<uint8_t> Ramp(const std::string& name, int w, int h) {
        const auto file = dir / name;
        EXPECT_TRUE(Sh(Magick() + " -size " + std::to_string(h) + "x" + std::to_string(w) +
                       " gradient:white-black -rotate -90 -colorspace Gray -type Grayscale -quality 90 " +
                       file.string()));
        return ReadAll(file);
    }
    static void Install(const SequenceWriteInput& in) {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(BuildSequenceFile(in, file, error)) << error;
        ASSERT_TRUE(InstallSequence(std::move(file)));
    }
};

// The picture a JPEG decodes to on its own.
struct Plain {
    DecodedImage img;
    explicit Plain(const std::vector<uint8_t>& jpeg) { EXPECT_EQ(DecodeJpeg(jpeg, "plain", img), 0); }
};

::testing::AssertionResult LayerIs(const LayerRecord& rec, const DecodedImage& want) {
    if (rec.width != want.width || rec.height != want.height)
        return ::testing::AssertionFailure() << "size " << rec.width << "x" << rec.height << ", expected "
                                             << want.width << "x" << want.height;
    for (int y = 0; y < rec.height; ++y)
        if (std::memcmp(rec.Row(y), want.pixels + static_cast<size_t>(y) * want.width * 4,
                        static_cast<size_t>(want.width) * 4) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

TEST_F(SequenceFrames, FramesMatchTheirPicturesAndFrameNumbersAreClamped) {
    SequenceWriteInput in;
    in.colour = {Jpeg("a.jpg", "-resize 64x48!"), Jpeg("b.jpg", "-resize 64x48! -negate"),
                 Jpeg("c.jpg", "-resize 37x21! -flip")};
    in.header = {30, 0, -9};
    Install(in);
    EXPECT_EQ(g_sequence.frameCount, 3);
    EXPECT_EQ(g_sequence.header[0], 30);
    EXPECT_EQ(g_sequence.header[2], -9);
    Plain a(in.colour[0]), b(in.colour[1]), c(in.colour[2]);
    struct Step {
        int64_t frame;
        const DecodedImage* want;
    } steps[] = {{1, &b.img}, {-5, &a.img}, {2, &c.img}, {99, &c.img}, {0, &a.img}, {INT64_MIN, &a.img},
                 {INT64_MAX, &c.img}};
    rec.hasAlpha = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        ASSERT_EQ(DrawSequenceFrame(rec, nullptr, s.frame), 0);
        EXPECT_TRUE(LayerIs(rec, *s.want));
        EXPECT_EQ(rec.hasAlpha, 0);
        EXPECT_GE(rec.pixelBytes, LayerPixelBytes(rec.width, rec.height));
    }
    EXPECT_EQ(g_report.reportCount, 0);
}

TEST_F(SequenceFrames, AlphaModesDecideWhereTheAlphaPictureGoes) {
    SequenceWriteInput in;
    in.colour = {Jpeg("grey.jpg", "-resize 40x30! -colorspace Gray -type Grayscale")};
    in.alpha = {Ramp("alpha.jpg", 40, 30)};
    Plain colour(in.colour[0]), alpha(in.alpha[0]);
    ASSERT_EQ(colour.img.width, 40);
    for (int mode : {0, 1, 2, -3}) {
        SCOPED_TRACE(mode);
        in.alphaMode = mode;
        Install(in);
        ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 0), 0);
        EXPECT_EQ(rec.hasAlpha, mode == 1 ? 1 : 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t* got = rec.Row(y) + 4 * x;
                const uint8_t* grey = colour.img.Row(y) + 4 * x;
                ASSERT_EQ(got[0], grey[0]) << x << "," << y;
                ASSERT_EQ(got[0], got[1]);
                ASSERT_EQ(got[1], got[2]);
                const uint8_t wantAlpha = mode == 0 ? 255 : alpha.img.Row(y)[4 * x];
                ASSERT_EQ(got[3], wantAlpha) << x << "," << y;
            }
    }
    // The ramp really varies, so the alpha comparison above means something.
    EXPECT_GT(alpha.img.Row(0)[0], 200);
    EXPECT_LT(alpha.img.Row(0)[4 * 39], 50);
}

TEST_F(SequenceFrames, AlphaPicturesOfAnotherShapeWriteOnlyWhatFits) {
    SequenceWriteInput in;
    const auto colour = Jpeg("c.jpg", "-resize 32x24!");
    in.colour = {colour, colour, colour};
    in.alpha = {Ramp("small.jpg", 16, 8), Ramp("large.jpg", 48, 40), Jpeg("rgb.jpg", "-resize 32x24!")};
    in.alphaMode = 1;
    Install(in);
    Plain small(in.alpha[0]), large(in.alpha[1]);
    // Smaller: its rows and columns only; the rest stays opaque.
    ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 0), 0);
    EXPECT_EQ(rec.Row(3)[4 * 5 + 3], small.img.Row(3)[4 * 5]);
    EXPECT_EQ(rec.Row(3)[4 * 20 + 3], 255);
    EXPECT_EQ(rec.Row(20)[4 * 5 + 3], 255);
    // Larger: cut to the layer.
    ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 1), 0);
    EXPECT_EQ(rec.width, 32);
    EXPECT_EQ(rec.Row(23)[4 * 31 + 3], large.img.Row(23)[4 * 31]);
    EXPECT_NE(rec.Row(23)[4 * 31 + 3], 255);
    // Three components: the alpha bytes are left as the colour picture set them.
    ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 2), 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(rec.Row(y)[4 * x + 3], 255);
    EXPECT_TRUE(LayerIs(rec, Plain(colour).img));
}

TEST_F(SequenceFrames, DamagedPicturesAreAbandonedAndTheNextOneDecodes) {
    const auto first = Jpeg("first.jpg", "-resize 64x64!");
    const auto second = Jpeg("second.jpg", "-resize 64x64! -negate");
    const auto other = Jpeg("other.jpg", "-resize 50x20!");
    SequenceWriteInput in;
    in.colour = {first,
                 std::vector<uint8_t>(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(second.size() / 2)),
                 std::vector<uint8_t>(400, 0x5A),
                 {},
                 std::vector<uint8_t>(other.begin(), other.begin() + 200),
                 other};
    Install(in);
    Plain a(first), b(second), c(other);
    ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 0), 0);
    ASSERT_TRUE(LayerIs(rec, a.img));
    // Cut halfway through its scan: the rows decoded before the cut are the
    // second picture's, the rows after it still the first picture's.
    ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 1), 0);
    EXPECT_EQ(std::memcmp(rec.Row(0), b.img.Row(0), 64 * 4), 0);
    EXPECT_EQ(std::memcmp(rec.Row(63), a.img.Row(63), 64 * 4), 0);
    // Garbage, an empty picture and a cut header leave the layer as it was.
    std::vector<uint8_t> before(rec.pixels, rec.pixels + rec.PictureBytes());
    for (int f : {2, 3, 4}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(DrawSequenceFrame(rec, nullptr, f), 0);
        EXPECT_EQ(rec.width, 64);
        EXPECT_EQ(std::memcmp(rec.pixels, before.data(), before.size()), 0);
    }
    // The decoder was made afresh: a good picture after the damaged ones is exact.
    ASSERT_EQ(DrawSequenceFrame(rec, nullptr, 5), 0);
    EXPECT_TRUE(LayerIs(rec, c.img));
    EXPECT_EQ(g_report.reportCount, 0);
}

TEST_F(SequenceFrames, ClosingAndFailedInstallsLeaveNothingOpen) {
    SequenceWriteInput in;
    in.colour = {Jpeg("a.jpg", "-resize 8x8!")};
    in.header = {5, 6, 7};
    Install(in);
    CloseSequence();
    EXPECT_FALSE(g_sequence.open);
    EXPECT_EQ(g_sequence.frameCount, 0);
    EXPECT_EQ(g_sequence.header[1], 6);  // a release keeps the header values
    rec.width = rec.height = 3;
    EXPECT_EQ(DrawSequenceFrame(rec, nullptr, 0), 0);
    EXPECT_EQ(rec.pixels, nullptr);
    Install(in);
    EXPECT_FALSE(InstallSequence(RawSequence(2, 0, {}, 0)));
    EXPECT_FALSE(g_sequence.open);
    EXPECT_EQ(g_sequence.frameCount, 0);
    // A sequence without frames opens and draws nothing.
    ASSERT_TRUE(InstallSequence(RawSequence(0, 1, {}, 0)));
    EXPECT_TRUE(g_sequence.open);
    EXPECT_EQ(DrawSequenceFrame(rec, nullptr, 0), 0);
    EXPECT_EQ(rec.pixels, nullptr);
}

// Opening reads a project file; whatever goes wrong, the old sequence is
// gone afterwards and the header values stay those of the last good file.
using SequenceOpen = GameFolderTest;

TEST_F(SequenceOpen, AFailedOpenLeavesNoSequenceOpen) {
    SequenceWriteInput in;
    in.colour = {std::vector<uint8_t>(10, 1), std::vector<uint8_t>(7, 2)};
    in.header = {4, 5, 6};
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(BuildSequenceFile(in, good, error));
    WriteFile("cg/good.seq", good);
    WriteFile("cg/cut.seq", std::vector<uint8_t>(good.begin(), good.end() - 1));
    WriteFile("cg/garbage.seq", std::string(100, '\xEE'));
    for (const char* bad : {"cg\\missing.seq", "cg\\cut.seq", "cg\\garbage.seq"}) {
        SCOPED_TRACE(bad);
        ResetReports();
        g_run = {};
        ASSERT_EQ(OpenSequenceFile("cg\\good.seq"), 0);
        EXPECT_TRUE(g_sequence.open);
        EXPECT_EQ(g_sequence.frameCount, 2);
        EXPECT_EQ(OpenSequenceFile(bad), -1);
        EXPECT_FALSE(g_sequence.open);
        EXPECT_EQ(g_sequence.frameCount, 0);
        EXPECT_TRUE(g_sequence.contents.empty());
        EXPECT_EQ(g_sequence.header[2], 6);
        EXPECT_EQ(LastCode(), 104010);
        EXPECT_EQ(g_run.stop, 1);
    }
    CloseSequence();
}

}  // namespace
}  // namespace nv::testing
