/*
 * Checks the picture scalers against per-pixel recomputations written here independently of the
 * scalers' own tables. Seeded random RGBA buffers go through BilinearScaleThreaded,
 * BilinearScaleSingle, NearestScale and BoxReduce, and each result is compared byte for byte with
 * a reference loop that uses 64-bit positions and floating-point weight sharpening. The ScalerPool
 * fixture sets up the pixel routine table and starts a worker pool of the parameter's size before
 * each test, then stops it afterwards. As a result, every pooled test runs once with one worker
 * and once with two. Destinations are pre-filled with 0xCD so that bytes the scaler never wrote,
 * or wrote past the end, stand out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/layer/compose_workers.h"
#include "graphics/pixel/pixel_primitives.h"
#include "present/scalers.h"

namespace nv {
namespace {

// Fills w*h RGBA pixels plus one extra row and one extra pixel, so a scaler that reads a neighbour
// one row or one pixel past the last sample still reads bytes inside the vector. Seeding the
// mt19937 makes every run produce the same picture, so failures repeat.
std::vector<uint8_t> RandomPicture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4 + static_cast<size_t>(w) * 4 + 4);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
}

// The formulas written out per pixel, with floating point for the weight
// sharpening and 64-bit positions, independent of the tables.
int Sharpen(int w) { return std::clamp(static_cast<int>(std::trunc((w - 128) * 1.25 + 128)), 0, 255); }

// Maps each destination pixel to an 8.8 fixed-point source position and splits it into an integer
// row or column and a fractional weight, which is passed through Sharpen. It blends the two
// columns of each of two rows into 16-bit sums and then mixes the rows. threadedFormula picks
// between two vertical mixes that round differently, so each scaler is compared with its own
// arithmetic.
std::vector<uint8_t> ReferenceBilinear(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh,
                                       bool threadedFormula) {
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
    // Computes i * 256 * (srcSize-1) / (dstSize-1); the factor 100 cancels, matching the
    // 100-scaled coordinates the scalers receive. Example: srcSize 64, dstSize 97, i = 1 gives
    // 256*6300/9600 = 168, which is row 0 with fraction 168. When dstSize is 1, the divisor 100
    // avoids a division by zero, and the only i is 0.
    auto pos = [](int i, int srcSize, int dstSize) {
        const int64_t x1 = 100 * int64_t(srcSize - 1);
        const int64_t div = dstSize > 1 ? 100 * int64_t(dstSize - 1) : 100;
        return int64_t(i) * 256 * x1 / div;
    };
    for (int y = 0; y < dh; ++y) {
        const int64_t py = pos(y, sh, dh);
        const int row = int(py >> 8), fy = Sharpen(int(py & 255));
        // Clamping the second row to the last one lets the bottom edge, and one-row sources, blend
        // a row with itself instead of reading past the picture.
        const int row1 = std::min(row + 1, sh - 1);
        for (int x = 0; x < dw; ++x) {
            const int64_t px = pos(x, sw, dw);
            const int col = int(px >> 8), fx = Sharpen(int(px & 255));
            const int col1 = std::min(col + 1, sw - 1);
            for (int c = 0; c < 4; ++c) {
                auto P = [&](int r, int k) { return int(src[(size_t(r) * sw + k) * 4 + c]); };
                // h0 and h1 are the horizontal blends of the upper and lower rows, scaled by 256;
                // for example, fx 0 on a value of 255 gives 65280.
                const int h0 = std::min((256 - fx) * P(row, col) + fx * P(row, col1), 65535);
                const int h1 = std::min((256 - fx) * P(row1, col) + fx * P(row1, col1), 65535);
                // The threaded mix multiplies each full 16-bit sum by its weight and shifts each
                // term right by 16 separately. The single mix drops each sum's low 8 bits first
                // and shifts once after adding. For white with fy 0, both give 255 (16711680 >> 16
                // and 65280 >> 8).
                int v = threadedFormula ? ((h1 * fy) >> 16) + ((h0 * (256 - fy)) >> 16)
                                        : ((256 - fy) * (h0 >> 8) + fy * (h1 >> 8)) >> 8;
                out[(size_t(y) * dw + x) * 4 + c] = uint8_t(std::clamp(v, 0, 255));
            }
        }
    }
    return out;
}

TEST(Scalers, SharpenedWeights) {
    for (int w = 0; w < 256; ++w) EXPECT_EQ(kSharpenedWeight[w], Sharpen(w)) << w;
    EXPECT_EQ(kSharpenedWeight[26], 0);
    EXPECT_EQ(kSharpenedWeight[27], 1);
    EXPECT_EQ(kSharpenedWeight[229], 254);
    EXPECT_EQ(kSharpenedWeight[230], 255);
    EXPECT_EQ(kSharpenedWeight[128], 128);
}

// Pixel routines must be initialised before the workers start, because the scalers and
// downsample_2x2 dispatch through that table; the pool is stopped after every test so the next
// parameter starts fresh.
class ScalerPool : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        InitPixelRoutines();
        StartWorkers(GetParam());
    }
    void TearDown() override { StopWorkers(); }
};

// The sizes cover enlarging, identity, reducing, collapsing to 1x1, stretching a single pixel, and
// a tall thin stretch to 601 rows.
TEST_P(ScalerPool, BilinearMatchesTheFormulas) {
    const struct {
        int sw, sh, dw, dh;
    } sizes[] = {{64, 48, 97, 71}, {40, 30, 40, 30}, {50, 20, 17, 9}, {7, 5, 1, 1}, {1, 1, 5, 3}, {33, 3, 64, 601}};
    for (const auto& s : sizes) {
        const auto src = RandomPicture(s.sw, s.sh, s.sw * 7 + s.dh);
        // The 64 extra bytes beyond dw*dh*4 stay 0xCD unless the scaler writes past the picture,
        // which the check after the comparison detects.
        std::vector<uint8_t> dst(size_t(s.dw) * s.dh * 4 + 64, 0xCD);
        for (bool threaded : {true, false}) {
            // x1 and y1 are the last source index scaled by 100, and the destination sizes are
            // scaled by 100 as well, which is the convention pos mirrors.
            const int x1 = 100 * (s.sw - 1), y1 = 100 * (s.sh - 1);
            if (threaded)
                BilinearScaleThreaded(dst.data(), src.data(), 0, 0, x1, y1, s.sw, s.sh, 100 * s.dw, 100 * s.dh);
            else
                BilinearScaleSingle(dst.data(), src.data(), 0, 0, x1, y1, s.sw, s.sh, 100 * s.dw, 100 * s.dh);
            const auto ref = ReferenceBilinear(src, s.sw, s.sh, s.dw, s.dh, threaded);
            ASSERT_TRUE(std::equal(ref.begin(), ref.end(), dst.begin()))
                << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << (threaded ? " threaded" : " single");
            EXPECT_EQ(dst[ref.size()], 0xCD) << "wrote past the picture";
        }
    }
}

// The horizontal step is a 16.16 ratio of the source span to dw. For the first case, 30*65536/71 =
// 27691, so x = 70 maps to 1938370 >> 16 = 29, the last column. Cases with a negative start, or a
// span past the 30x20 source, must produce zero bytes wherever the sample falls outside.
TEST_P(ScalerPool, NearestMatchesTheStepRuleAndClearsOutside) {
    const int sw = 30, sh = 20;
    const auto src = RandomPicture(sw, sh, 5);
    const struct {
        int x0, y0, x1, y1, dw, dh;
    } cases[] = {{0, 0, 29, 19, 71, 43}, {0, 0, 29, 19, 13, 7}, {-5, -3, 29, 19, 50, 30}, {10, 5, 39, 29, 40, 40}};
    for (const auto& c : cases) {
        std::vector<uint8_t> dst(size_t(c.dw) * c.dh * 4, 0xCD);
        NearestScale(dst.data(), src.data(), c.x0, c.y0, c.x1, c.y1, sw, sh, c.dw, c.dh);
        // Recomputes the step exactly as the scaler's rule defines it, including masking x1 and y1
        // to 16 bits, so truncation matches bit for bit.
        const uint32_t hs = uint32_t(int64_t((c.x1 & 0xFFFF) - c.x0 + 1) * 65536 / c.dw);
        const uint32_t vs = uint32_t(int64_t((c.y1 & 0xFFFF) - c.y0 + 1) * 65536 / c.dh);
        for (int y = 0; y < c.dh; ++y) {
            const int sy = c.y0 + int((uint32_t(y) * vs) >> 16);
            for (int x = 0; x < c.dw; ++x) {
                const int sx = c.x0 + int((uint32_t(x) * hs) >> 16);
                const bool inside = sx >= 0 && sx < sw && sy >= 0 && sy < sh;
                for (int ch = 0; ch < 4; ++ch) {
                    const uint8_t want = inside ? src[(size_t(sy) * sw + sx) * 4 + ch] : 0;
                    ASSERT_EQ(dst[(size_t(y) * c.dw + x) * 4 + ch], want)
                        << "case x0=" << c.x0 << " at " << x << "," << y;
                }
            }
        }
    }
}

// Each call is given the output size, the source and its row width in pixels, a top-left offset
// and the reduction factor.
TEST_P(ScalerPool, BoxReductionAveragesBlocks) {
    // Factor 16 of white stays white: 256 * 255 fits the 32-bit sums.
    std::vector<uint8_t> white(64 * 32 * 4 + 64 * 4 + 4, 255);
    std::vector<uint8_t> out(4 * 2 * 4, 0);
    BoxReduce(out.data(), 4, 2, white.data(), 64, 0, 0, 16);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 255; }));
    // Factor 3 from an offset: integer mean of each 3 x 3 block.
    const int sw = 20, sh = 14;
    const auto src = RandomPicture(sw, sh, 9);
    std::vector<uint8_t> dst(5 * 4 * 4);
    // Offset (2,1) with factor 3 reads columns 2 to 16 and rows 1 to 12 of the 20x14 source; the
    // expected value is the truncated integer mean of nine samples.
    BoxReduce(dst.data(), 5, 4, src.data(), sw, 2, 1, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) sum += src[((size_t(1 + y * 3 + j)) * sw + 2 + x * 3 + i) * 4 + c];
                ASSERT_EQ(dst[(size_t(y) * 5 + x) * 4 + c], sum / 9) << x << "," << y;
            }
    // Factor 2 goes through the pixel table's 2x2 routine.
    std::vector<uint8_t> d2(3 * 2 * 4), expect(3 * 2 * 4);
    BoxReduce(d2.data(), 3, 2, src.data(), sw, 0, 0, 2);
    // Each output row consumes two source rows, so the source pointer advances 2*sw pixels per row
    // while the output advances 3 pixels (12 bytes).
    for (int y = 0; y < 2; ++y) gPixel.downsample_2x2(expect.data() + y * 12, src.data() + size_t(y) * 2 * sw * 4, sw, 3);
    EXPECT_EQ(d2, expect);
}

// Runs every ScalerPool test with one and with two workers, so a row split between threads must
// match the single-worker result.
INSTANTIATE_TEST_SUITE_P(Workers, ScalerPool, ::testing::Values(1, 2));

}  // namespace
}  // namespace nv
