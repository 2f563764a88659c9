// Pixel effects on tiny pictures, with expected bytes worked out by hand from
// each effect's formula, and the blur's running sums checked against plain
// window means on pictures that cross its strip and ring boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/effects.h"

namespace nv {
namespace {

struct Px {
    uint8_t b, g, r, a;
    bool operator==(const Px&) const = default;
};

void PrintTo(const Px& p, std::ostream* os) {
    *os << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << "," << int(p.a) << ")";
}

struct Pic {
    int32_t w = 0, h = 0;
    std::vector<Px> px;

    Pic(int32_t width, int32_t height, std::vector<Px> pixels = {}) : w(width), h(height), px(std::move(pixels)) {
        px.resize(static_cast<size_t>(w) * h);
    }
    PictureView View() { return {reinterpret_cast<uint8_t*>(px.data()), w, h}; }
    Px& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};
static_assert(sizeof(Px) == 4);

Pic Random(int32_t w, int32_t h, uint32_t seed) {
    Pic p(w, h);
    std::mt19937 rng(seed);
    for (Px& q : p.px) {
        uint32_t v = rng();
        std::memcpy(&q, &v, 4);
    }
    return p;
}

PictureRect Whole(const Pic& p) { return {0, 0, p.w - 1, p.h - 1}; }

// Runs a rectangle effect into a fresh rw x rh picture.
Pic Apply(void (*effect)(const EffectArgs&), Pic& src, PictureRect rc, int64_t a, int64_t b = 0,
        bool hasAlpha = false) {
    Pic out(rc.Width(), rc.Height());
    EffectArgs args;
    args.src = src.View();
    args.rect = rc;
    args.a = a;
    args.b = b;
    args.hasAlpha = hasAlpha;
    args.out = out.View();
    effect(args);
    return out;
}
Pic Apply(void (*effect)(const EffectArgs&), Pic& src, int64_t a, int64_t b = 0) {
    return Apply(effect, src, Whole(src), a, b);
}

void InPlace(void (*effect)(const EffectArgs&), Pic& pic, PictureRect rc, int64_t a) {
    EffectArgs args;
    args.src = pic.View();
    args.rect = rc;
    args.a = a;
    effect(args);
}

// One-pixel colour effects: effect, A, source pixel, expected pixel.
struct ColourCase {
    const char* name;
    void (*effect)(const EffectArgs&);
    int64_t a;
    Px in, want;
};

TEST(ImageEffects, ColourFormulasPerPixel) {
    const ColourCase cases[] = {
        {"brightness 128 unchanged", EffectBrightness, 128, {10, 200, 128, 77}, {10, 200, 128, 77}},
        {"brightness 0 subtracts 128", EffectBrightness, 0, {10, 200, 128, 77}, {0, 72, 0, 77}},
        {"brightness 256 adds 128", EffectBrightness, 256, {10, 200, 128, 77}, {138, 255, 255, 77}},
        {"brightness 100", EffectBrightness, 100, {10, 200, 128, 77}, {0, 172, 100, 77}},
        {"tone 808080 unchanged", EffectTone, 0x808080, {0, 100, 255, 9}, {0, 100, 255, 9}},
        {"tone 000000 black", EffectTone, 0x000000, {0, 100, 255, 9}, {0, 0, 0, 9}},
        {"tone FFFFFF", EffectTone, 0xFFFFFF, {0, 100, 255, 9}, {253, 253, 255, 9}},
        // red 0xFF, green 0x00, blue 0x80: channels follow their own byte
        {"tone per channel", EffectTone, 0xFF0080, {100, 100, 100, 1}, {100, 0, 253, 1}},
        // v = 0x40 lowers 200 by floor(200*64/128); v = 0xC0 lifts 55 by floor(200*64/128); v = 0 blackens
        {"tone 40 and C0", EffectTone, 0x0040C0, {55, 200, 7, 1}, {155, 100, 0, 1}},
        {"sepia white", EffectSepia, 0, {255, 255, 255, 3}, {210, 254, 255, 3}},
        {"sepia black", EffectSepia, 0, {0, 0, 0, 3}, {0, 0, 17, 3}},
        {"sepia red", EffectSepia, 0x123456, {0, 0, 255, 3}, {32, 75, 94, 3}},
        {"negative", EffectNegative, 1, {0, 255, 10, 33}, {255, 0, 245, 33}},
        {"saturation 0 greys", EffectSaturation, 0, {30, 60, 90, 5}, {60, 60, 60, 5}},
        {"saturation 64 halves", EffectSaturation, 64, {30, 60, 90, 5}, {45, 60, 75, 5}},
        // (m - c) * 64 / 128 = -0.5 rounds down, not toward zero
        {"saturation floors negatives", EffectSaturation, 64, {0, 0, 1, 5}, {0, 0, 0, 5}},
        {"saturation 128 unchanged", EffectSaturation, 128, {10, 100, 250, 5}, {10, 100, 250, 5}},
        {"saturation 192", EffectSaturation, 192, {30, 60, 90, 5}, {15, 60, 105, 5}},
        {"saturation 256 reaches 0 exactly", EffectSaturation, 256, {30, 60, 90, 5}, {0, 60, 120, 5}},
        // m = 120: blue would go to -100 (w <= 11), red to 380 (w <= 4): w = 4
        {"saturation lowers w", EffectSaturation, 256, {10, 100, 250, 5}, {6, 99, 254, 5}},
    };
    for (const ColourCase& c : cases) {
        Pic src(1, 1, {c.in});
        EXPECT_EQ(Apply(c.effect, src, c.a).px[0], c.want) << c.name;
    }
}

TEST(ImageEffects, InPlaceEffectsChangeOnlyTheRectangle) {
    struct Case {
        const char* name;
        void (*effect)(const EffectArgs&);
        int64_t a;
        Px in, want;
    } cases[] = {
        {"threshold 0 whitens", EffectThreshold, 0, {0, 0, 0, 40}, {255, 255, 255, 40}},
        {"threshold at 3A", EffectThreshold, 100, {100, 100, 100, 40}, {255, 255, 255, 40}},
        {"threshold below 3A", EffectThreshold, 100, {100, 100, 99, 40}, {0, 0, 0, 40}},
        {"fill opaque colour", EffectFillOpaque, 0x7F123456, {1, 2, 3, 4}, {0x56, 0x34, 0x12, 255}},
        {"fill alpha low byte", EffectFillAlpha, 0x180, {1, 2, 3, 4}, {1, 2, 3, 0x80}},
        {"fill 32-bit value", EffectFillValue, 0x80FF0000, {1, 2, 3, 4}, {0, 0, 0xFF, 0x80}},
    };
    const Px outside{9, 8, 7, 6};
    for (const Case& c : cases) {
        Pic pic(3, 2, std::vector<Px>(6, outside));
        pic.At(1, 1) = c.in;
        InPlace(c.effect, pic, {1, 1, 1, 1}, c.a);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pic.At(x, y), (x == 1 && y == 1) ? c.want : outside) << c.name << " at " << x << "," << y;
    }
}

TEST(ImageEffects, RectangleEffectsReadOnlyTheRectangle) {
    Pic src = Random(6, 5, 1);
    const PictureRect rc{2, 1, 4, 3};
    Pic copy = Apply(EffectCopy, src, rc, 0);
    ASSERT_EQ(copy.w, 3);
    ASSERT_EQ(copy.h, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(copy.At(x, y), src.At(2 + x, 1 + y));
    Pic bright = Apply(EffectBrightness, src, rc, 128);
    EXPECT_EQ(bright.px, copy.px);
}

TEST(ImageEffects, MirrorAndFlipReverseTheRectangleAndRestoreWhenTwice) {
    Pic src = Random(5, 4, 2);
    Pic m = Apply(EffectMirror, src, 1);
    Pic f = Apply(EffectVFlip, src, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(m.At(x, y), src.At(4 - x, y));
            EXPECT_EQ(f.At(x, y), src.At(x, 3 - y));
        }
    EXPECT_EQ(Apply(EffectMirror, m, 0).px, src.px);
    EXPECT_EQ(Apply(EffectVFlip, f, 0).px, src.px);
    // Inside a rectangle away from the origin the rectangle itself is reversed.
    Pic part = Apply(EffectMirror, src, {1, 2, 3, 2}, 0);
    EXPECT_EQ(part.px, (std::vector<Px>{src.At(3, 2), src.At(2, 2), src.At(1, 2)}));
    Pic rows = Apply(EffectVFlip, src, {1, 1, 1, 3}, 0);
    EXPECT_EQ(rows.px, (std::vector<Px>{src.At(1, 3), src.At(1, 2), src.At(1, 1)}));
}

// Plain window means, horizontal then vertical, straight from the formula.
Pic ReferenceBlur(Pic& src, PictureRect rc, int r, bool hasAlpha) {
    const int w = rc.Width(), h = rc.Height(), ch = hasAlpha ? 4 : 3;
    Pic mid(w, h), out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &src.At(rc.left + x, rc.top + y).b;
            uint8_t* m = &mid.At(x, y).b;
            for (int c = 0; c < 4; ++c) {
                if (c >= ch) { m[c] = s[c]; continue; }
                int sum = 0, n = 0;
                for (int k = std::max(x - r, 0); k <= std::min(x + r, w - 1); ++k, ++n)
                    sum += (&src.At(rc.left + k, rc.top + y).b)[c];
                m[c] = static_cast<uint8_t>(sum / n);
            }
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                uint8_t* o = &out.At(x, y).b;
                if (c >= ch) { o[c] = (&mid.At(x, y).b)[c]; continue; }
                int sum = 0, n = 0;
                for (int k = std::max(y - r, 0); k <= std::min(y + r, h - 1); ++k, ++n) sum += (&mid.At(x, k).b)[c];
                o[c] = static_cast<uint8_t>(sum / n);
            }
    return out;
}

TEST(ImageEffects, BlurSmallCases) {
    Pic one(1, 1, {{7, 8, 9, 10}});
    EXPECT_EQ(Apply(EffectBlur, one, 5).px[0], (Px{7, 8, 9, 10}));
    // A = 1 down a one-pixel column: each pixel with its upper and lower neighbour.
    Pic col(1, 3, {{0, 0, 0, 1}, {30, 3, 0, 2}, {90, 6, 255, 3}});
    EXPECT_EQ(Apply(EffectBlur, col, Whole(col), 1, 0, false).px,
              (std::vector<Px>{{15, 1, 0, 1}, {40, 3, 85, 2}, {60, 4, 127, 3}}));
    // With the has-alpha flag alpha is averaged too.
    EXPECT_EQ(Apply(EffectBlur, col, Whole(col), 1, 0, true).px,
              (std::vector<Px>{{15, 1, 0, 1}, {40, 3, 85, 2}, {60, 4, 127, 2}}));
    // A = 0 counts as radius 1, the same as A = 1.
    EXPECT_EQ(Apply(EffectBlur, col, Whole(col), 0, 0, false).px, Apply(EffectBlur, col, Whole(col), 1, 0, false).px);
    // Rows first: [[0,1],[2,1]] averages rows to [[0,0],[1,1]] and then
    // columns to all 0 (columns first would give all 1).
    Pic sq(2, 2, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}});
    for (const Px& p : Apply(EffectBlur, sq, 1).px) EXPECT_EQ(p.b, 0);
}

TEST(ImageEffects, BlurMatchesPlainWindowMeans) {
    // 70 columns span three column strips; radii below, at and far above the
    // picture size, with and without alpha, on the whole picture and a part.
    Pic src = Random(70, 50, 3);
    const PictureRect rects[] = {Whole(src), {5, 7, 66, 40}};
    for (const PictureRect& rc : rects)
        for (int r : {1, 2, 3, 33, 256})
            for (bool alpha : {false, true}) {
                Pic got = Apply(EffectBlur, src, rc, r, 0, alpha);
                Pic want = ReferenceBlur(src, rc, r, alpha);
                EXPECT_EQ(got.px, want.px) << "r=" << r << " alpha=" << alpha << " left=" << rc.left;
            }
}

TEST(ImageEffects, MosaicBlocksAreCentredOnThePicture) {
    // 5 wide, A = 2: boundaries at (4+1)/2 + 2k = 0, 2, 4: blocks [0,1] [2,3] [4].
    Pic row(5, 1, {{10, 0, 0, 1}, {20, 0, 0, 2}, {30, 0, 0, 3}, {41, 0, 0, 4}, {50, 0, 0, 5}});
    EXPECT_EQ(Apply(EffectMosaic, row, 2).px,
              (std::vector<Px>{{15, 0, 0, 1}, {15, 0, 0, 2}, {35, 0, 0, 3}, {35, 0, 0, 4}, {50, 0, 0, 5}}));
    // 4 x 4, A = 3: boundaries at 2 + 3k = -1, 2, 5: blocks [0,1] and [2,3] both ways.
    Pic sq(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) sq.At(x, y) = {uint8_t(x * 10 + y), uint8_t(x), uint8_t(200 + y), 9};
    Pic m = Apply(EffectMosaic, sq, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int bx = x < 2 ? 0 : 2, by = y < 2 ? 0 : 2;
            // means of {x*10+y}, {x}, {200+y} over the block, truncated
            const Px want{uint8_t(bx * 10 + 5 + by), uint8_t(bx), uint8_t(200 + by), 9};
            EXPECT_EQ(m.At(x, y), want) << x << "," << y;
        }
    // 7 wide, A = 3: boundaries at 3 + 3k: blocks [0,2] [3,5] [6].
    Pic seven(7, 1, {{3, 0, 0, 0}, {6, 0, 0, 0}, {9, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {8, 0, 0, 0}});
    std::vector<uint8_t> blues;
    for (const Px& p : Apply(EffectMosaic, seven, 3).px) blues.push_back(p.b);
    EXPECT_EQ(blues, (std::vector<uint8_t>{6, 6, 6, 0, 0, 0, 8}));
    // Below 1 the block is one pixel: unchanged.
    Pic src = Random(6, 3, 4);
    EXPECT_EQ(Apply(EffectMosaic, src, 0).px, src.px);
}

// A picture whose pixel (x, y) holds x in blue and y in green.
Pic Coordinates(int w, int h) {
    Pic p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.At(x, y) = {uint8_t(x), uint8_t(y), 0, 255};
    return p;
}

TEST(ImageEffects, WavesShiftByTruncatedSinesClampedToTheRectangle) {
    Pic src = Coordinates(12, 4);
    // h(y) = trunc(100 sin(y degrees)): 0, 1 (1.745), 3 (3.490), 5 (5.234)
    Pic h = Apply(EffectWaveH, src, 100, 0);
    const int hy[4] = {0, 1, 3, 5};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(h.At(x, y), (Px{uint8_t(std::min(x + hy[y], 11)), uint8_t(y), 0, 255}));
    // Negative A shifts the other way, clamped at the left edge.
    Pic hn = Apply(EffectWaveH, src, -100, 0);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(hn.At(x, 3).b, std::max(x - 5, 0));
    // The degree factor is a little below pi/180: 10 sin(90) truncates to 9.
    Pic h90 = Apply(EffectWaveH, src, 10, 90);
    EXPECT_EQ(h90.At(0, 0).b, 9);
    // v(x) = trunc(A cos(x + B)); with B = 270, cos(x + 270) = sin(x): v = 0, 1, 3, 5...
    Pic tall = Coordinates(4, 12);
    Pic v = Apply(EffectWaveV, tall, 100, 270);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 12; ++y) EXPECT_EQ(v.At(x, y), (Px{uint8_t(x), uint8_t(std::min(y + hy[x], 11)), 0, 255}));
    // Both: column from the row's sine, row from the column's cosine.
    Pic sq = Coordinates(12, 12);
    Pic both = Apply(EffectWaveBoth, sq, 100, 270);
    // h(y) = trunc(100 sin(y + 270)) = trunc(-100 cos y): y = 2 gives -99, clamped to 0;
    // v(5) = trunc(100 sin 5) = 8
    EXPECT_EQ(both.At(5, 2), (Px{0, 10, 0, 255}));
    EXPECT_EQ(both.At(3, 0), (Px{0, uint8_t(std::min(0 + hy[3], 11)), 0, 255}));
    // Inside a rectangle the sources stay inside it.
    Pic part = Apply(EffectWaveH, src, {2, 1, 6, 3}, 100, 0);
    EXPECT_EQ(part.w, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(part.At(x, y).b, std::min(2 + x + hy[1 + y], 6)) << x << "," << y;
}

TEST(ImageEffects, SwirlTwistsTheCentreMost) {
    Pic src = Coordinates(7, 5);
    EXPECT_EQ(Apply(EffectSwirl, src, 0).px, src.px);
    // 3 x 3, A = 1800: n = 3 rings of 180, 120 and 60 degrees around (1, 1).
    Pic s = Coordinates(3, 3);
    Pic t = Apply(EffectSwirl, s, 1800);
    auto at = [&](int x, int y) { return std::pair<int, int>{t.At(x, y).b, t.At(x, y).g}; };
    EXPECT_EQ(at(1, 1), (std::pair<int, int>{1, 1}));  // the centre stays
    // (0, 1): dx = -1 at 120 degrees: (1 + 0.5, 1 - 0.866) -> (1, 0)
    EXPECT_EQ(at(0, 1), (std::pair<int, int>{1, 0}));
    // (2, 1): dx = 1: (1 - 0.5, 1 + 0.866) -> (0, 1)
    EXPECT_EQ(at(2, 1), (std::pair<int, int>{0, 1}));
    // (0, 0): dx = dy = -1, ring 1: (1 + 0.5 + 0.866, 1 - 0.866 + 0.5) -> (2, 0)
    EXPECT_EQ(at(0, 0), (std::pair<int, int>{2, 0}));
    // (2, 2): dx = dy = 1: (1 - 0.5 - 0.866, 1 + 0.866 - 0.5) -> (-0.37 -> 0, 1)
    EXPECT_EQ(at(2, 2), (std::pair<int, int>{0, 1}));
}

TEST(ImageEffects, ShuffleGeneratorIsTheClassicRand) {
    SeedShuffleRandom(1);
    EXPECT_EQ(NextShuffleRandom(), 41u);
    EXPECT_EQ(NextShuffleRandom(), 18467u);
    EXPECT_EQ(NextShuffleRandom(), 6334u);
    EXPECT_EQ(NextShuffleRandom(), 26500u);
}

TEST(ImageEffects, ShufflePermutesColoursInTwoByTwoBlocks) {
    const Px c0{1, 2, 3, 100}, c1{4, 5, 6, 101}, c2{7, 8, 9, 102}, c3{10, 11, 12, 103};
    Pic sq(2, 2, {c0, c1, c2, c3});
    // A < 2 runs no round.
    EXPECT_EQ(Apply(EffectShuffle, sq, 1).px, sq.px);
    // One round on 2 x 2: the same block from the top-left, then from the
    // bottom-right. Seed 1 draws 41 (permutation 17 = 2,3,1,0) and 18467
    // (permutation 11 = 1,3,2,0), permutations counted in lexicographic order.
    SeedShuffleRandom(1);
    Pic out = Apply(EffectShuffle, sq, 2);
    auto rgb = [](Px p, uint8_t a) { return Px{p.b, p.g, p.r, a}; };
    EXPECT_EQ(out.px, (std::vector<Px>{rgb(c3, 100), rgb(c0, 101), rgb(c1, 102), rgb(c2, 103)}));

    // Larger pictures: colours only move, alpha stays, the same seed repeats.
    Pic src = Random(9, 7, 5);
    SeedShuffleRandom(77);
    Pic a = Apply(EffectShuffle, src, 256);
    SeedShuffleRandom(77);
    Pic b = Apply(EffectShuffle, src, 256);
    EXPECT_EQ(a.px, b.px);
    EXPECT_NE(a.px, src.px);
    auto colours = [](const Pic& p) {
        std::vector<uint32_t> v;
        for (const Px& q : p.px) v.push_back(q.b | q.g << 8 | q.r << 16);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(colours(a), colours(src));
    for (size_t i = 0; i < src.px.size(); ++i) EXPECT_EQ(a.px[i].a, src.px[i].a);
}

}  // namespace
}  // namespace nv
