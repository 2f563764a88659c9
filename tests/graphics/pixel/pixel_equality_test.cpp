// Every vector member against the reference members, byte for byte: all
// 256 x 256 (S, D) pairs at every byte position of a pixel, the weights where
// the formulas change (0, 1, 127, 128, 129, 255, 256) plus random ones, whole
// rows and rows cut into odd lengths at misaligned starts, both levels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv {
namespace {

// 256 x 256 pixels, so in pass 0 the pixel index i covers every (hi, lo) pair of bytes exactly
// once.
constexpr size_t kPixels = 65536;
constexpr size_t kBytes = kPixels * 4;
// The number of bytes past the row end that are compared, and also part of the padding Row
// allocates around its aligned start.
constexpr size_t kGuard = 64;

// Holds the primitive table and the blend routine set for one level and instruction set, so each
// Op can reach either through k.p or k.b.
struct Kit {
    PixelPrimitives p;
    BlendRoutineSet b;
};

// A byte buffer whose start sits at a chosen offset from a 64-byte boundary,
// followed by guard bytes that no routine may touch.
class Row {
public:
    // The extra 2 * kGuard + 128 bytes cover up to 63 bytes of rounding in At, the misalignment
    // (at most 8 here) and the kGuard bytes compared after the row.
    Row() : storage_(kBytes + 2 * kGuard + 128) {}
    uint8_t* At(size_t misalign) {
        auto base = reinterpret_cast<uintptr_t>(storage_.data());
        // Rounds up to the next multiple of 64. For example, an address ending in 0x41 becomes one
        // ending in 0x80. The storage never grows, so every call returns the same pointer for a
        // given misalign.
        base = (base + 63) & ~uintptr_t{63};
        return reinterpret_cast<uint8_t*>(base) + misalign;
    }
    // Left public so Check can memset the whole allocation, including the bytes around the aligned
    // row.
    std::vector<uint8_t> storage_;
};

// Adds a constant to the state, then mixes it with shifts and multiplies. The same seed always
// yields the same sequence, so failures reproduce.
uint64_t Next(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Contents: pass 0 maps pixel i to every (S, D) pair at every byte position
// (a different invertible linear map of (i >> 8, i & 255) per byte, so source
// alpha varies independently of the colour pair); pass 1 is random.
struct Data {
    std::vector<uint8_t> src, dst, rule;
    explicit Data(int pass) : src(kBytes), dst(kBytes), rule(kBytes) {
        // Per byte c, the coefficients are (src from hi, src from lo, dst from hi, dst from lo).
        // For i = 0x0102 (hi 1, lo 2), byte 1 gives src 3 + 4 + 11 = 18 and dst 5 + 14 + 29 = 48.
        static const int map[4][4] = {{1, 0, 0, 1}, {3, 2, 5, 7}, {5, 4, 1, 3}, {7, 6, 3, 5}};
        uint64_t st = 12345 + pass;
        for (size_t i = 0; i < kPixels; ++i) {
            const int hi = static_cast<int>(i >> 8), lo = static_cast<int>(i & 255);
            for (int c = 0; c < 4; ++c) {
                if (pass == 0) {
                    // The cast keeps the sum modulo 256.
                    src[4 * i + c] = static_cast<uint8_t>(map[c][0] * hi + map[c][1] * lo + 11 * c);
                    dst[4 * i + c] = static_cast<uint8_t>(map[c][2] * hi + map[c][3] * lo + 29 * c);
                } else {
                    // One draw per byte: the low byte goes to src, the next byte to dst, and bits
                    // 16 to 20 pick the forced alpha extremes.
                    const uint64_t r = Next(st);
                    src[4 * i + c] = static_cast<uint8_t>(r);
                    dst[4 * i + c] = static_cast<uint8_t>(r >> 8);
                    // Extremes of alpha are where the weighting changes; make them common.
                    if (c == 3 && (r >> 16) % 4 == 0) src[4 * i + c] = (r >> 20) & 1 ? 255 : 0;
                }
            }
        }
        // Rule bytes are random in both passes, with a seed that depends on the pass.
        uint64_t rs = 777 + pass;
        for (auto& b : rule) b = static_cast<uint8_t>(Next(rs));
    }
};

// Each Data is built once, on first use, and is then shared by every test and parameter.
const Data& GetData(int pass) {
    static const Data d0(0), d1(1);
    return pass == 0 ? d0 : d1;
}

using Op = std::function<void(const Kit&, uint8_t* d, const uint8_t* s, const uint8_t* r, size_t n)>;
// Chooses the chunk-length pattern in Check: arbitrary byte counts, or mostly whole pixels.
enum class Unit { Byte, Pixel };

struct Param {
    PixelLevel level;
    PixelIsa isa;
};

// For example, Extended with Avx2 gives "extended_avx2".
std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(info.param.level == PixelLevel::Extended ? "extended_" : "baseline_") +
           (info.param.isa == PixelIsa::Avx512 ? "avx512" : info.param.isa == PixelIsa::Avx2 ? "avx2" : "sse2");
}

class PixelEquality : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        // Called before any Make* call in each SetUp.
        InitPixelRoutines();
        const Param prm = GetParam();
        const CpuFeatures& cpu = DetectCpuFeatures();
        // Skipping in SetUp keeps the test body from running on a processor without the
        // instruction set.
        if ((prm.isa == PixelIsa::Avx512 && !cpu.avx512) || (prm.isa == PixelIsa::Avx2 && !cpu.avx2) ||
            (prm.isa == PixelIsa::Sse2 && !cpu.sse2)) {
            GTEST_SKIP() << "processor lacks this instruction set";
        }
        // The reference kit uses the same level as the fast kit, so only the instruction set
        // differs between the two.
        ref_ = Kit{MakePixelPrimitives(prm.level, PixelIsa::Reference), MakeBlendRoutineSet(prm.level, PixelIsa::Reference)};
        fast_ = Kit{MakePixelPrimitives(prm.level, prm.isa), MakeBlendRoutineSet(prm.level, prm.isa)};
    }

    // Runs `op` with the reference and the fast kit over identical rows with
    // identical alignment and compares every byte, guards included.
    void Check(const std::string& name, Unit unit, const Op& op) {
        struct Layout {
            size_t dstMis, srcMis;
            bool chunked;
        };
        // Whole rows aligned; whole rows with dst at +4 and src at +8; chunked with dst at +4;
        // chunked with dst at +1 and src at +3, starts that are not pixel aligned.
        const Layout layouts[] = {{0, 0, false}, {4, 8, false}, {4, 0, true}, {1, 3, true}};
        for (int pass = 0; pass < 2; ++pass) {
            const Data& data = GetData(pass);
            for (const Layout& lay : layouts) {
                uint8_t* rd = refDst_.At(lay.dstMis);
                uint8_t* fd = fastDst_.At(lay.dstMis);
                uint8_t* s = src_.At(lay.srcMis);
                // The rule row takes the destination's misalignment, not the source's.
                uint8_t* r = rule_.At(lay.dstMis);
                // Fills the entire allocation with 0xA5, so bytes outside the copied row hold a
                // known value in both destinations.
                std::memset(refDst_.storage_.data(), 0xA5, refDst_.storage_.size());
                std::memset(fastDst_.storage_.data(), 0xA5, fastDst_.storage_.size());
                std::memcpy(rd, data.dst.data(), kBytes);
                std::memcpy(fd, data.dst.data(), kBytes);
                std::memcpy(s, data.src.data(), kBytes);
                std::memcpy(r, data.rule.data(), kBytes);
                // The row stops 12 bytes short of the copied data. The bytes after it keep their
                // input or 0xA5 unless a routine writes past n. For dstMis 4, total is 262128.
                const size_t total = kBytes - 12 - lay.dstMis;  // leaves guard bytes inside the rows too
                // Each chunk length is drawn once and given to both kits, so ref and fast always
                // see identical calls.
                uint64_t st = 99 + pass;
                for (size_t pos = 0; pos < total;) {
                    size_t len = total - pos;
                    if (lay.chunked) {
                        const uint64_t x = Next(st);
                        // Byte unit gives 1 to 67 bytes. Pixel unit gives 4 to 76 bytes, plus 0 to
                        // 3 stray bytes in about one draw in 13. For example, x % 19 == 2 with no
                        // extra gives 12.
                        len = unit == Unit::Byte ? 1 + x % 67 : 4 * (1 + x % 19) + ((x >> 32) % 13 == 0 ? (x >> 40) % 4 : 0);
                        len = std::min(len, total - pos);
                    }
                    // Both kits read the same s and r rows and write only to their own destination
                    // row.
                    op(ref_, rd + pos, s + pos, r + pos, len);
                    op(fast_, fd + pos, s + pos, r + pos, len);
                    pos += len;
                }
                // Compare from the aligned start through the guard bytes.
                const uint8_t* ra = refDst_.At(0);
                const uint8_t* fa = fastDst_.At(0);
                const size_t span = kBytes + kGuard;
                // Compares from the aligned start, so bytes before a misaligned row are covered as
                // well as the kGuard bytes after it.
                if (std::memcmp(ra, fa, span) != 0) {
                    size_t i = 0;
                    while (ra[i] == fa[i]) ++i;
                    // The offset is relative to the row start. A negative value means a write
                    // landed before the row.
                    const ptrdiff_t at = static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(lay.dstMis);
                    ADD_FAILURE() << name << ": pass " << pass << " layout dst+" << lay.dstMis << " src+" << lay.srcMis
                                  << (lay.chunked ? " chunked" : " whole") << ": first difference at byte " << at
                                  << " ref " << int(ra[i]) << " fast " << int(fa[i])
                                  << " (S " << (at >= 0 && size_t(at) < kBytes ? int(s[at]) : -1) << ", D "
                                  << (at >= 0 && size_t(at) < kBytes ? int(data.dst[at]) : -1) << ")";
                    // Reports only the first difference for each name, skipping the remaining
                    // layouts and passes.
                    return;
                }
            }
        }
    }

    // Returns seven fixed weights plus three drawn from 2 to 254. The seed is fixed, so every call
    // returns the same ten values.
    static std::vector<int> Weights() {
        std::vector<int> w = {0, 1, 127, 128, 129, 255, 256};
        uint64_t st = 4242;
        for (int i = 0; i < 3; ++i) w.push_back(2 + static_cast<int>(Next(st) % 253));
        return w;
    }

    Kit ref_{}, fast_{};
    // Four rows of about 256 KiB each, per fixture instance.
    Row refDst_, fastDst_, src_, rule_;
};

TEST_P(PixelEquality, ByteMembers) {
    using P = PixelPrimitives;
    Check("zero_bytes", Unit::Byte, [](const Kit& k, uint8_t* d, const uint8_t*, const uint8_t*, size_t n) { k.p.zero_bytes(d, n); });
    Check("fill_bytes", Unit::Byte, [](const Kit& k, uint8_t* d, const uint8_t*, const uint8_t*, size_t n) { k.p.fill_bytes(d, n, 0x1234AB); });
    // Runs with byte-unit chunk lengths, like the other members in this test.
    Check("fill_pixels", Unit::Byte, [](const Kit& k, uint8_t* d, const uint8_t*, const uint8_t*, size_t n) { k.p.fill_pixels(d, n, 0xDEADBEEF); });
    Check("copy_bytes", Unit::Byte, [](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { k.p.copy_bytes(d, s, n); });
    // These members share the ByteOpFn signature (d, s, n) and are called through pointers to
    // members.
    const std::pair<const char*, ByteOpFn P::*> plain[] = {
        {"add_bytes", &P::add_bytes},           {"subtract_bytes", &P::subtract_bytes},
        {"multiply_bytes", &P::multiply_bytes}, {"screen_bytes", &P::screen_bytes},
        {"lighten_bytes", &P::lighten_bytes},   {"darken_bytes", &P::darken_bytes},
        {"linear_burn_bytes", &P::linear_burn_bytes}, {"linear_light_bytes", &P::linear_light_bytes},
    };
    for (const auto& [name, slot] : plain) {
        Check(name, Unit::Byte, [slot](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { (k.p.*slot)(d, s, n); });
    }
    // These members use the ByteOpWeightFn signature, which takes a weight before n.
    const std::pair<const char*, ByteOpWeightFn P::*> weighted[] = {
        {"lerp_bytes", &P::lerp_bytes},
        {"add_bytes_opacity", &P::add_bytes_opacity},
        {"screen_bytes_opacity", &P::screen_bytes_opacity},
    };
    for (const auto& [name, slot] : weighted) {
        for (int w : Weights()) {
            Check(std::string(name) + " a=" + std::to_string(w), Unit::Byte,
                  [slot, w](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { (k.p.*slot)(d, s, w, n); });
        }
    }
    // The only byte member that also reads the rule row, passed as its third pointer.
    for (int w : Weights()) {
        Check("lerp_bytes_to a=" + std::to_string(w), Unit::Byte,
              [w](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t* r, size_t n) { k.p.lerp_bytes_to(d, s, r, w, n); });
    }
}

TEST_P(PixelEquality, PixelMembers) {
    using P = PixelPrimitives;
    Check("blend_alpha", Unit::Pixel, [](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { k.p.blend_alpha(d, s, n); });
    Check("over_alpha", Unit::Pixel, [](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { k.p.over_alpha(d, s, n); });
    const std::pair<const char*, ByteOpWeightFn P::*> weighted[] = {
        {"blend_alpha_opacity", &P::blend_alpha_opacity},
        {"over_alpha_opacity", &P::over_alpha_opacity},
        {"over_alpha_fade", &P::over_alpha_fade},
    };
    for (const auto& [name, slot] : weighted) {
        for (int w : Weights()) {
            Check(std::string(name) + " a=" + std::to_string(w), Unit::Pixel,
                  [slot, w](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { (k.p.*slot)(d, s, w, n); });
        }
    }
    // Fade and opacity both at every weight where the arithmetic changes.
    for (int a : Weights()) {
        // Ten by ten gives 100 weight combinations, each a full Check.
        for (int b : Weights()) {
            Check("over_alpha_fade_opacity " + std::to_string(a) + "," + std::to_string(b), Unit::Pixel,
                  [a, b](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) { k.p.over_alpha_fade_opacity(d, s, a, b, n); });
        }
    }
}

// (P, V, O) of the rule draws checked: hard edges, the uniform crossfade,
// soft edges with odd softness, partial opacity.
const int kRuleCases[][3] = {{128, 256, 256}, {100, 0, 256}, {77, 37, 200}, {200, 255, 256},
                             {50, 128, 256},  {255, 3, 97},  {1, 200, 256}, {256, 64, 256}};

TEST_P(PixelEquality, RuleMembers) {
    for (const auto& rc : kRuleCases) {
        // Built once per case, before both kits run, so ref and fast see the same table build.
        BuildRuleWeightTable(rc[0], rc[1], rc[2]);
        const std::string tag = " P=" + std::to_string(rc[0]) + " V=" + std::to_string(rc[1]) + " O=" + std::to_string(rc[2]);
        const int p = rc[0], v = rc[1];
        Check("blend_rule_full" + tag, Unit::Pixel,
              [p, v](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t* r, size_t n) { k.p.blend_rule_full(d, s, r, p, v, n); });
        // Each mode has two rule entries, at m * 2 and m * 2 + 1, and one ruleAlpha entry.
        for (int m = 0; m < kBlendModeCount; ++m) {
            for (int variant = 0; variant < 2; ++variant) {
                Check(std::string("rule ") + kBlendModeNames[m] + " variant " + std::to_string(variant) + tag, Unit::Pixel,
                      [m, variant, p, v](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t* r, size_t n) {
                          k.b.rule[m * 2 + variant](d, s, r, p, v, n);
                      });
            }
            Check(std::string("rule+alpha ") + kBlendModeNames[m] + tag, Unit::Pixel,
                  [m, p, v](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t* r, size_t n) { k.b.ruleAlpha[m](d, s, r, p, v, n); });
        }
    }
}

// Opaque entries run with byte chunks and alpha entries with pixel chunks. Entry m * 2 + 1 takes
// weight 256, and entry m * 2 takes each other weight.
TEST_P(PixelEquality, ModeRoutines) {
    for (int m = 0; m < kBlendModeCount; ++m) {
        for (bool alpha : {false, true}) {
            const std::string base = std::string(alpha ? "alpha " : "opaque ") + kBlendModeNames[m];
            const Unit unit = alpha ? Unit::Pixel : Unit::Byte;
            Check(base + " full", unit, [m, alpha](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) {
                (alpha ? k.b.alpha : k.b.opaque)[m * 2 + 1](d, s, 256, n);
            });
            for (int w : Weights()) {
                // Weight 256 goes only to the full entry above, leaving nine weights here.
                if (w == 256) continue;
                Check(base + " O=" + std::to_string(w), unit, [m, alpha, w](const Kit& k, uint8_t* d, const uint8_t* s, const uint8_t*, size_t n) {
                    (alpha ? k.b.alpha : k.b.opaque)[m * 2](d, s, w, n);
                });
            }
        }
    }
}

TEST_P(PixelEquality, Downsample) {
    // Two source rows of 2*count pixels (stride may be wider), at several offsets.
    uint64_t st = 5;
    // 4 * 2 * 1200 + 64 = 9664 random bytes, shared by every count, stride and offset.
    std::vector<uint8_t> src(4 * 2 * 1200 + 64);
    for (auto& b : src) b = static_cast<uint8_t>(Next(st));
    for (size_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 31u, 500u}) {
        for (size_t stride : {2 * count, 2 * count + 3}) {
            // Offset 1 starts the source inside a pixel.
            for (size_t off : {0u, 4u, 1u}) {
                // Four bytes of 0x5A on each side of the 4 * count output. Comparing the whole
                // vectors also checks that padding.
                std::vector<uint8_t> a(4 * count + 8, 0x5A), b(4 * count + 8, 0x5A);
                ref_.p.downsample_2x2(a.data() + 4, src.data() + off, stride, count);
                fast_.p.downsample_2x2(b.data() + 4, src.data() + off, stride, count);
                // Stops the test at the first mismatching combination.
                ASSERT_EQ(a, b) << "count " << count << " stride " << stride << " offset " << off;
            }
        }
    }
}

// Six instantiations, one per level and instruction set, named by ParamName.
INSTANTIATE_TEST_SUITE_P(Impl, PixelEquality,
                         ::testing::Values(Param{PixelLevel::Extended, PixelIsa::Sse2},
                                           Param{PixelLevel::Baseline, PixelIsa::Sse2},
                                           Param{PixelLevel::Extended, PixelIsa::Avx2},
                                           Param{PixelLevel::Baseline, PixelIsa::Avx2},
                                           Param{PixelLevel::Extended, PixelIsa::Avx512},
                                           Param{PixelLevel::Baseline, PixelIsa::Avx512}),
                         ParamName);

}  // namespace
}  // namespace nv
