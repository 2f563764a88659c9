#include "graphics/image/effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/text_util.h"

namespace nv {
namespace {

// Degrees to radians, with the factor the effects have always used (slightly
// below pi/180), so wave and swirl pictures stay the same.
constexpr double kDegToRad = 0.017453292;

uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Applies a per-channel table to B, G, R of every rectangle pixel; alpha is kept.
void MapThroughTables(const EffectArgs& g, const std::array<std::array<uint8_t, 256>, 3>& lut) {
    const int32_t rw = g.rect.Width(), rh = g.rect.Height();
    for (int32_t j = 0; j < rh; ++j) {
        const uint8_t* s = g.src.At(g.rect.left, g.rect.top + j);
        uint8_t* o = g.out.Row(j);
        for (int32_t i = 0; i < rw; ++i, s += 4, o += 4) {
            o[0] = lut[0][s[0]];
            o[1] = lut[1][s[1]];
            o[2] = lut[2][s[2]];
            o[3] = s[3];
        }
    }
}

// Calls f(in, out) for every rectangle pixel, in and out being 4-byte pixels.
template <class F>
void MapPixels(const EffectArgs& g, F f) {
    const int32_t rw = g.rect.Width(), rh = g.rect.Height();
    for (int32_t j = 0; j < rh; ++j) {
        const uint8_t* s = g.src.At(g.rect.left, g.rect.top + j);
        uint8_t* o = g.out.Row(j);
        for (int32_t i = 0; i < rw; ++i, s += 4, o += 4) f(s, o);
    }
}

// floor(sum / count) as (sum + 0.5) / count in doubles, truncated: with
// sum = q*count + f (0 <= f < count) the exact value lies between
// q + 0.5/count and q + 1 - 0.5/count, at least 1/1026 from an integer for
// the blur's counts (at most 513), far beyond the rounding error of two
// double operations on values below 2^17.
struct MeanDivisor {
    double inv = 1, half = 0.5;  // 1/count and 0.5/count
};
MeanDivisor Divisor(int32_t count) {
    const double inv = 1.0 / count;
    return {inv, 0.5 * inv};
}

// One pixel's four channel sums side by side (the compiler's portable vector
// types: SSE2 on x86-64, NEON on ARM).
typedef uint32_t Sums __attribute__((vector_size(16)));
typedef int32_t Ints __attribute__((vector_size(16)));
typedef double Reals __attribute__((vector_size(32)));
typedef uint8_t Bytes __attribute__((vector_size(4)));

inline Sums LoadPixel(const uint8_t* p) {
    Bytes b;
    std::memcpy(&b, p, 4);
    return __builtin_convertvector(b, Sums);
}

// Writes floor(sum / count) of each channel; without the alpha flag the
// pixel's alpha byte is left as it is.
template <int channels>
inline void StoreMeans(uint8_t* p, Sums sum, const MeanDivisor& d) {
    const Reals v = __builtin_convertvector(reinterpret_cast<Ints&>(sum), Reals) * d.inv + d.half;
    const Bytes q = __builtin_convertvector(__builtin_convertvector(v, Ints), Bytes);
    if constexpr (channels == 4) {
        std::memcpy(p, &q, 4);
    } else {
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
    }
}

// The blur radius never exceeds 256 (A is at most 256), which bounds the
// window (at most 513 samples, as the mean division above needs) and the ring of
// original rows the vertical pass keeps on the stack.
constexpr int32_t kMaxBlurRadius = 256;
// The vertical pass's stack: the ring of original rows and one strip of sums.
constexpr int32_t kBlurRingBytes = 48 * 1024;
constexpr int32_t kBlurStripMax = 1024;

// Horizontal pass: row j of out becomes the truncated mean over the window
// [i-r, i+r] clipped to the rectangle, channel by channel. Only the first and
// last r columns see a clipped window; the columns between take the full
// 2r+1 samples without any edge test.
template <int channels>
void BlurRows(const EffectArgs& g, int32_t r) {
    const int32_t rw = g.rect.Width(), rh = g.rect.Height();
    const MeanDivisor full = Divisor(2 * r + 1);
    for (int32_t j = 0; j < rh; ++j) {
        const uint8_t* s = g.src.At(g.rect.left, g.rect.top + j);
        uint8_t* o = g.out.Row(j);
        if constexpr (channels == 3) {  // alpha passes through unchanged
            for (int32_t i = 0; i < rw; ++i) o[i * 4 + 3] = s[i * 4 + 3];
        }
        Sums sum = {0, 0, 0, 0};
        const int32_t firstHi = std::min(r, rw - 1);
        for (int32_t x = 0; x <= firstHi; ++x) sum += LoadPixel(s + x * 4);
        auto clipped = [&](int32_t i) {
            const int32_t count = std::min(i + r, rw - 1) - std::max(i - r, 0) + 1;
            StoreMeans<channels>(o + i * 4, sum, Divisor(count));
            if (i + 1 + r < rw) sum += LoadPixel(s + (i + 1 + r) * 4);
            if (i - r >= 0) sum -= LoadPixel(s + (i - r) * 4);
        };
        int32_t i = 0;
        for (; i < std::min(r, rw); ++i) clipped(i);
        for (; i < rw - 1 - r; ++i) {
            StoreMeans<channels>(o + i * 4, sum, full);
            sum += LoadPixel(s + (i + 1 + r) * 4) - LoadPixel(s + (i - r) * 4);
        }
        for (; i < rw; ++i) clipped(i);
    }
}

// Vertical pass over out in place, in strips of columns. Row j's original
// values are still needed after row j is written (until row j+r+1 is), so the
// strip keeps the last r+1 originals in a ring on the stack. Strips are as
// wide as the ring allows, so rows are walked in long runs.
template <int channels>
void BlurColumns(const EffectArgs& g, int32_t r) {
    const int32_t rw = g.rect.Width(), rh = g.rect.Height();
    alignas(16) uint8_t ring[kBlurRingBytes];
    Sums sum[kBlurStripMax];
    const int32_t ringSize = r + 1;
    const int32_t stripMax = std::min<int32_t>(kBlurStripMax, kBlurRingBytes / (ringSize * 4));
    for (int32_t x0 = 0; x0 < rw; x0 += stripMax) {
        const int32_t n = std::min(stripMax, rw - x0);
        const size_t rowBytes = static_cast<size_t>(n) * 4;
        for (int32_t k = 0; k < n; ++k) sum[k] = Sums{0, 0, 0, 0};
        const int32_t firstHi = std::min(r, rh - 1);
        for (int32_t y = 0; y <= firstHi; ++y) {
            const uint8_t* p = g.out.At(x0, y);
            for (int32_t k = 0; k < n; ++k) sum[k] += LoadPixel(p + k * 4);
        }
        int32_t slot = 0;  // j % ringSize
        for (int32_t j = 0; j < rh; ++j) {
            uint8_t* p = g.out.At(x0, j);
            std::memcpy(ring + static_cast<size_t>(slot) * rowBytes, p, rowBytes);
            const int32_t count = std::min(j + r, rh - 1) - std::max(j - r, 0) + 1;
            const MeanDivisor d = Divisor(count);
            for (int32_t k = 0; k < n; ++k) StoreMeans<channels>(p + k * 4, sum[k], d);
            if (j + 1 + r < rh) {
                const uint8_t* e = g.out.At(x0, j + 1 + r);
                for (int32_t k = 0; k < n; ++k) sum[k] += LoadPixel(e + k * 4);
            }
            // Row j-r sits in the slot after j's: the ring holds rows j-r..j.
            slot = slot + 1 == ringSize ? 0 : slot + 1;
            if (j - r >= 0) {
                const uint8_t* l = ring + static_cast<size_t>(slot) * rowBytes;
                for (int32_t k = 0; k < n; ++k) sum[k] -= LoadPixel(l + k * 4);
            }
        }
    }
}

// The 24 orders of four things, lexicographic: kPermutations[p][i] is the
// block position whose colour goes to position i.
constexpr std::array<std::array<uint8_t, 4>, 24> MakePermutations() {
    std::array<std::array<uint8_t, 4>, 24> out{};
    std::array<uint8_t, 4> p = {0, 1, 2, 3};
    for (int n = 0; n < 24; ++n) {
        out[n] = p;
        // next permutation in lexicographic order
        int i = 2;
        while (i >= 0 && p[i] >= p[i + 1]) --i;
        if (i < 0) break;
        int k = 3;
        while (p[k] <= p[i]) --k;
        std::swap(p[i], p[k]);
        std::reverse(p.begin() + i + 1, p.end());
    }
    return out;
}
constexpr auto kPermutations = MakePermutations();

// Permutes the B, G, R triples of the 2 x 2 block with top-left (x, y).
void PermuteBlock(const PictureView& pic, int32_t x, int32_t y) {
    uint8_t* cell[4] = {pic.At(x, y), pic.At(x + 1, y), pic.At(x, y + 1), pic.At(x + 1, y + 1)};
    uint8_t old[4][3];
    for (int i = 0; i < 4; ++i) std::memcpy(old[i], cell[i], 3);
    const auto& perm = kPermutations[NextShuffleRandom() % 24];
    for (int i = 0; i < 4; ++i) std::memcpy(cell[i], old[perm[i]], 3);
}

struct ShuffleRandom {
    uint32_t state = static_cast<uint32_t>(std::time(nullptr));
};
ShuffleRandom g_shuffleRandom;

// Smallest mosaic block boundary above x: boundaries lie at centre + k*size.
int64_t NextBoundary(int64_t x, int64_t centre, int64_t size) {
    return centre + (FloorDiv(x - centre, size) + 1) * size;
}

// Source coordinate after a wave offset, clamped to the rectangle's span.
int64_t Shifted(int64_t pos, double offset, int64_t lo, int64_t hi) {
    return static_cast<int64_t>(std::clamp(static_cast<double>(pos) + offset, static_cast<double>(lo),
                                           static_cast<double>(hi)));
}
double WaveOffset(int64_t a, int64_t pos, int64_t phase, double (*fn)(double)) {
    return std::trunc(static_cast<double>(a) *
                      fn((static_cast<double>(pos) + static_cast<double>(phase)) * kDegToRad));
}
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }

// Columns handled per chunk by the waves that shift columns: their offsets
// are computed once per column into a stack array.
constexpr int32_t kWaveChunk = 256;

void Wave(const EffectArgs& g, bool horizontal, bool vertical) {
    const PictureRect& rc = g.rect;
    double v[kWaveChunk];
    for (int32_t cx = rc.left; cx <= rc.right; cx += kWaveChunk) {
        const int32_t n = std::min(kWaveChunk, rc.right - cx + 1);
        for (int32_t k = 0; k < n; ++k) v[k] = vertical ? WaveOffset(g.a, cx + k, g.b, Cos) : 0.0;
        for (int32_t y = rc.top; y <= rc.bottom; ++y) {
            const double h = horizontal ? WaveOffset(g.a, y, g.b, Sin) : 0.0;
            uint8_t* o = g.out.At(cx - rc.left, y - rc.top);
            for (int32_t k = 0; k < n; ++k, o += 4) {
                const int64_t sx = Shifted(cx + k, h, rc.left, rc.right);
                const int64_t sy = Shifted(y, v[k], rc.top, rc.bottom);
                std::memcpy(o, g.src.At(sx, sy), 4);
            }
        }
    }
}

// The swirl's per-ring cosine and sine, kept between calls and grown only
// when a larger picture comes (like the other reused buffers of the engine).
std::vector<double> g_swirlTable;

}  // namespace

void SeedShuffleRandom(uint32_t seed) { g_shuffleRandom.state = seed; }

uint32_t NextShuffleRandom() {
    g_shuffleRandom.state = g_shuffleRandom.state * 214013u + 2531011u;
    return (g_shuffleRandom.state >> 16) & 0x7FFF;
}

void EffectBrightness(const EffectArgs& g) {
    std::array<std::array<uint8_t, 256>, 3> lut;
    const int64_t d = std::clamp<int64_t>(g.a, -1024, 1024) - 128;
    for (int v = 0; v < 256; ++v) lut[0][v] = lut[1][v] = lut[2][v] = ClampByte(v + d);
    MapThroughTables(g, lut);
}

void EffectBlur(const EffectArgs& g) {
    const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(g.a, 1, kMaxBlurRadius));
    if (g.hasAlpha) {
        BlurRows<4>(g, r);
        BlurColumns<4>(g, r);
    } else {
        BlurRows<3>(g, r);
        BlurColumns<3>(g, r);
    }
}

void EffectCopy(const EffectArgs& g) {
    const size_t bytes = static_cast<size_t>(g.rect.Width()) * 4;
    for (int32_t j = 0; j < g.rect.Height(); ++j)
        std::memcpy(g.out.Row(j), g.src.At(g.rect.left, g.rect.top + j), bytes);
}

void EffectShuffle(const EffectArgs& g) {
    EffectCopy(g);
    const PictureView& pic = g.out;
    const int64_t rounds = std::max<int64_t>(g.a, 0) / 2;
    const int32_t w = pic.width, h = pic.height;
    // Rounds beyond the picture's smaller side define no block.
    const int64_t useful = std::min<int64_t>(rounds, std::min(w, h));
    for (int32_t k = 0; k < useful; ++k) {
        for (int32_t y = k; y + 1 < h; y += 2)
            for (int32_t x = k; x + 1 < w; x += 2) PermuteBlock(pic, x, y);
        for (int32_t y = h - 1 - k; y - 1 >= 0; y -= 2)
            for (int32_t x = w - 1 - k; x - 1 >= 0; x -= 2) PermuteBlock(pic, x - 1, y - 1);
    }
}

void EffectMirror(const EffectArgs& g) {
    for (int32_t j = 0; j < g.rect.Height(); ++j) {
        uint8_t* o = g.out.Row(j);
        for (int32_t x = g.rect.right; x >= g.rect.left; --x, o += 4)
            std::memcpy(o, g.src.At(x, g.rect.top + j), 4);
    }
}

void EffectTone(const EffectArgs& g) {
    std::array<std::array<uint8_t, 256>, 3> lut;
    for (int ch = 0; ch < 3; ++ch) {
        const int v = static_cast<int>((g.a >> (8 * ch)) & 0xFF);
        for (int c = 0; c < 256; ++c) {
            if (v > 128)
                lut[ch][c] = static_cast<uint8_t>(c + (255 - c) * (v - 128) / 128);
            else if (v < 128)
                lut[ch][c] = static_cast<uint8_t>(c - c * (128 - v) / 128);
            else
                lut[ch][c] = static_cast<uint8_t>(c);
        }
    }
    MapThroughTables(g, lut);
}

void EffectMosaic(const EffectArgs& g) {
    const PictureRect& rc = g.rect;
    const int64_t size = std::max<int64_t>(g.a, 1);
    const int64_t cx = (int64_t{rc.right} + 1) / 2, cy = (int64_t{rc.bottom} + 1) / 2;
    for (int64_t by = rc.top; by <= rc.bottom;) {
        const int64_t ey = std::min<int64_t>(NextBoundary(by, cy, size) - 1, rc.bottom);
        for (int64_t bx = rc.left; bx <= rc.right;) {
            const int64_t ex = std::min<int64_t>(NextBoundary(bx, cx, size) - 1, rc.right);
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t y = by; y <= ey; ++y) {
                const uint8_t* s = g.src.At(bx, y);
                for (int64_t x = bx; x <= ex; ++x, s += 4) {
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
            }
            const uint64_t count = static_cast<uint64_t>((ex - bx + 1) * (ey - by + 1));
            const uint8_t mean[3] = {static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
                                     static_cast<uint8_t>(sum[2] / count)};
            for (int64_t y = by; y <= ey; ++y) {
                const uint8_t* s = g.src.At(bx, y);
                uint8_t* o = g.out.At(bx - rc.left, y - rc.top);
                for (int64_t x = bx; x <= ex; ++x, s += 4, o += 4) {
                    std::memcpy(o, mean, 3);
                    o[3] = s[3];
                }
            }
            bx = ex + 1;
        }
        by = ey + 1;
    }
}

void EffectWaveH(const EffectArgs& g) { Wave(g, true, false); }
void EffectWaveV(const EffectArgs& g) { Wave(g, false, true); }
void EffectWaveBoth(const EffectArgs& g) { Wave(g, true, true); }

void EffectNegative(const EffectArgs& g) {
    MapPixels(g, [](const uint8_t* s, uint8_t* o) {
        o[0] = static_cast<uint8_t>(255 - s[0]);
        o[1] = static_cast<uint8_t>(255 - s[1]);
        o[2] = static_cast<uint8_t>(255 - s[2]);
        o[3] = s[3];
    });
}

void EffectSaturation(const EffectArgs& g) {
    const int32_t a = static_cast<int32_t>(std::clamp<int64_t>(g.a, 0, 256));
    if (a < 128) {
        const int32_t k = 128 - a;
        MapPixels(g, [k](const uint8_t* s, uint8_t* o) {
            const int32_t m = (s[0] + s[1] + s[2]) / 3;
            // (m - c) may be negative: the shift is the floor division by 128
            for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<uint8_t>(s[ch] + (((m - s[ch]) * k) >> 7));
            o[3] = s[3];
        });
        return;
    }
    const int32_t f = a - 128;
    MapPixels(g, [f](const uint8_t* s, uint8_t* o) {
        const int32_t m = (s[0] + s[1] + s[2]) / 3;
        // Lower the factor until no channel would leave 0..255.
        int32_t w = f;
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t c = s[ch], d = c - m;
            const int32_t moved = c + ((f * d) >> 7);
            if (moved > 255) w = std::min(w, 128 * (255 - c) / d);
            else if (moved < 0) w = std::min(w, -128 * c / d);
        }
        for (int ch = 0; ch < 3; ++ch) o[ch] = ClampByte(s[ch] + (((s[ch] - m) * w) >> 7));
        o[3] = s[3];
    });
}

void EffectVFlip(const EffectArgs& g) {
    const size_t bytes = static_cast<size_t>(g.rect.Width()) * 4;
    for (int32_t j = 0; j < g.rect.Height(); ++j)
        std::memcpy(g.out.Row(j), g.src.At(g.rect.left, g.rect.bottom - j), bytes);
}

void EffectSepia(const EffectArgs& g) {
    MapPixels(g, [](const uint8_t* s, uint8_t* o) {
        const int64_t t = 1024 * (117 * int64_t{s[0]} + 601 * int64_t{s[1]} + 306 * int64_t{s[2]});
        o[0] = static_cast<uint8_t>(std::max<int64_t>(0, (t - 46347025) / 1048576));
        o[1] = static_cast<uint8_t>(std::max<int64_t>(0, (t - 287585) / 1048576));
        o[2] = static_cast<uint8_t>(std::min<int64_t>(255, (t + 18748416) / 1048576));
        o[3] = s[3];
    });
}

void EffectSwirl(const EffectArgs& g) {
    const int32_t rw = g.rect.Width(), rh = g.rect.Height();
    const int64_t n = static_cast<int64_t>((std::hypot(double(rw), double(rh)) + 1) / 2 + 1);
    if (g_swirlTable.size() < static_cast<size_t>(n) * 2) g_swirlTable.resize(static_cast<size_t>(n) * 2);
    double* table = g_swirlTable.data();
    // The twist falls linearly from A/10 degrees at the centre; the angles are
    // accumulated step by step, as they always were.
    double theta = static_cast<double>(g.a) / 10.0;
    const double step = static_cast<double>(g.a) / (10.0 * static_cast<double>(n));
    for (int64_t i = 0; i < n; ++i) {
        table[i * 2] = std::cos(theta * kDegToRad);
        table[i * 2 + 1] = std::sin(theta * kDegToRad);
        theta -= step;
    }
    const int32_t hw = rw / 2, hh = rh / 2;
    for (int32_t y = 0; y < rh; ++y) {
        const int32_t dy = y - hh;
        uint8_t* o = g.out.Row(y);
        for (int32_t x = 0; x < rw; ++x, o += 4) {
            const int32_t dx = x - hw;
            // The square root of the exact integer sum truncates like the
            // hypotenuse: a non-square never lies within rounding of an integer.
            const double dist = std::sqrt(static_cast<double>(int64_t{dx} * dx + int64_t{dy} * dy));
            const int64_t i = std::min<int64_t>(static_cast<int64_t>(dist), n - 1);
            const double c = table[i * 2], s = table[i * 2 + 1];
            const double fx = std::trunc(hw + c * dx - s * dy), fy = std::trunc(hh + s * dx + c * dy);
            const int64_t sx = static_cast<int64_t>(std::clamp(fx, 0.0, double(rw - 1)));
            const int64_t sy = static_cast<int64_t>(std::clamp(fy, 0.0, double(rh - 1)));
            std::memcpy(o, g.src.At(g.rect.left + sx, g.rect.top + sy), 4);
        }
    }
}

void EffectThreshold(const EffectArgs& g) {
    const int64_t limit = 3 * std::clamp<int64_t>(g.a, -1024, 1024);
    for (int32_t y = g.rect.top; y <= g.rect.bottom; ++y) {
        uint8_t* p = g.src.At(g.rect.left, y);
        for (int32_t x = g.rect.left; x <= g.rect.right; ++x, p += 4) {
            const uint8_t v = (p[0] + p[1] + p[2] >= limit) ? 255 : 0;
            p[0] = p[1] = p[2] = v;
        }
    }
}

namespace {
void FillRect(const EffectArgs& g, const uint8_t pixel[4]) {
    for (int32_t y = g.rect.top; y <= g.rect.bottom; ++y) {
        uint8_t* p = g.src.At(g.rect.left, y);
        for (int32_t x = g.rect.left; x <= g.rect.right; ++x, p += 4) std::memcpy(p, pixel, 4);
    }
}
}  // namespace

void EffectFillOpaque(const EffectArgs& g) {
    const uint8_t px[4] = {static_cast<uint8_t>(g.a), static_cast<uint8_t>(g.a >> 8), static_cast<uint8_t>(g.a >> 16),
                           255};
    FillRect(g, px);
}

void EffectFillAlpha(const EffectArgs& g) {
    const uint8_t alpha = static_cast<uint8_t>(g.a);
    for (int32_t y = g.rect.top; y <= g.rect.bottom; ++y) {
        uint8_t* p = g.src.At(g.rect.left, y);
        for (int32_t x = g.rect.left; x <= g.rect.right; ++x, p += 4) p[3] = alpha;
    }
}

void EffectFillValue(const EffectArgs& g) {
    const uint8_t px[4] = {static_cast<uint8_t>(g.a), static_cast<uint8_t>(g.a >> 8), static_cast<uint8_t>(g.a >> 16),
                           static_cast<uint8_t>(g.a >> 24)};
    FillRect(g, px);
}

}  // namespace nv
