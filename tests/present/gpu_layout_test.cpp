/*
 * Checks the layout arithmetic for drawing a frame on the GPU: the side of the square frame
 * texture, the quad it is drawn on for each fit kind, and how one axis of a length is cut into
 * power-of-two tiles. Each test runs a table of inputs through one function, with no GPU context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "present/gpu_layout.h"

namespace nv {
namespace {

// The side is the next power of two at or above the logical size, at least 256 and at most 4096:
// 257 gives 512, and 5000 is held at 4096.
TEST(GpuLayout, FrameTextureSideIsTheNextPowerOfTwoFrom256To4096) {
    const struct {
        int logical, side;
    } cases[] = {{1, 256},     {256, 256},   {257, 512},   {300, 512},   {600, 1024}, {800, 1024},
                 {1024, 1024}, {1025, 2048}, {2048, 2048}, {2049, 4096}, {4096, 4096}, {5000, 4096}};
    for (const auto& c : cases) EXPECT_EQ(FrameTextureSide(c.logical), c.side) << c.logical;
}

// The quad is the whole texture times the scale, so it reaches past the picture. A height fit of
// 800 x 600 on 1080 rows scales by 1080 / 600 = 1.8, and 1024 * 1.8 = 1843.2. Stretch scales each
// axis on its own (1920 / 800 = 2.4). Fit kind 7 matches none and gives an empty quad.
TEST(GpuLayout, QuadOfEachFitKind) {
    const struct {
        const char* name;
        QuadInputs in;
        QuadRect want;
    } cases[] = {
        // 800 x 600 in a 1600 x 1200 window: texture 1024, quad 2048 x 2048 at the origin.
        {"window", {800, 600, 0, 0, 1600, 1200, 1024, 1024, false, 0}, {0, 0, 2048, 2048}},
        {"window 1x", {300, 300, 0, 0, 300, 300, 512, 512, false, 0}, {0, 0, 512, 512}},
        // 800 x 600 on 1920 x 1080, height fits: offset (1920 - 1080 * 800 / 600) / 2 = 240.
        {"height fits", {800, 600, 1920, 1080, 1440, 1080, 1024, 1024, true, 2}, {240, 0, 1843.2, 1843.2}},
        // 640 x 480 on 1280 x 1024, width fits: (1024 - 1280 * 480 / 640) / 2 = 32.
        {"width fits", {640, 480, 1280, 1024, 1280, 960, 1024, 512, true, 1}, {0, 32, 2048, 1024}},
        // The integer division comes before the halving: (1001 - 1000 * 3 / 4) / 2 = 125.5.
        {"odd offset", {4, 3, 1000, 1001, 1000, 750, 256, 256, true, 1}, {0, 125.5, 64000, 64000}},
        {"stretch", {800, 600, 1920, 1080, 1920, 1080, 1024, 1024, true, 3}, {0, 0, 2457.6, 1843.2}},
        {"no scaling", {800, 600, 1920, 1080, 800, 600, 1024, 1024, true, 0}, {560, 240, 1024, 1024}},
        {"unknown fit", {800, 600, 1920, 1080, 800, 600, 1024, 1024, true, 7}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const QuadRect q = FrameQuad(c.in);
        EXPECT_DOUBLE_EQ(q.x, c.want.x) << c.name;
        EXPECT_DOUBLE_EQ(q.y, c.want.y) << c.name;
        // Sizes such as 1024 * 1.8 are not exact in binary doubles, so width and height are
        // compared within 1e-9 while the offsets are compared exactly.
        EXPECT_NEAR(q.w, c.want.w, 1e-9) << c.name;
        EXPECT_NEAR(q.h, c.want.h, 1e-9) << c.name;
    }
}

// Full tiles take the smallest of the texture limit, 8192 and any nonzero cap, and the remainder
// rounds up to a power of two of at least 16. For example, 9000 under 2048 gives four 2048 tiles
// (8192) and 808 left over, which rounds up to 1024.
TEST(GpuLayout, TilesArePowersOfTwoUnderEveryCap) {
    const struct {
        const char* name;
        int length, maxTexture, capA, capB;
        std::vector<int> sizes;
    } cases[] = {
        {"9000 under 2048", 9000, 2048, 0, 0, {2048, 2048, 2048, 2048, 1024}},
        {"16", 16, 2048, 0, 0, {16}},
        {"1", 1, 2048, 0, 0, {16}},
        {"17", 17, 2048, 0, 0, {32}},
        {"above 8192", 9000, 16384, 0, 0, {8192, 1024}},
        {"service cap", 1000, 16384, 256, 0, {256, 256, 256, 256}},
        {"layer cap", 1000, 16384, 0, 512, {512, 512}},
        {"smallest cap wins", 1000, 16384, 512, 128, {128, 128, 128, 128, 128, 128, 128, 128}},
        {"empty", 0, 2048, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const TileAxis a = CutTiles(c.length, c.maxTexture, c.capA, c.capB);
        EXPECT_FALSE(a.overflow) << c.name;
        ASSERT_EQ(a.count, static_cast<int>(c.sizes.size())) << c.name;
        for (int i = 0; i < a.count; ++i) EXPECT_EQ(a.sizes[i], c.sizes[i]) << c.name << " tile " << i;
    }
}

// An axis holds at most 31 tiles: when length is still left, overflow is set, the count stays at
// 31 and rest holds the uncovered pixels, 5 here.
TEST(GpuLayout, The32ndTileOverflowsWithWhatWasLeft) {
    // 31 tiles of 16 cover 496 pixels; a 32nd is needed from 497 on.
    TileAxis a = CutTiles(31 * 16, 16, 0, 0);
    EXPECT_FALSE(a.overflow);
    EXPECT_EQ(a.count, 31);
    a = CutTiles(31 * 16 + 5, 16, 0, 0);
    EXPECT_TRUE(a.overflow);
    EXPECT_EQ(a.count, 31);
    EXPECT_EQ(a.rest, 5);
}

}  // namespace
}  // namespace nv
