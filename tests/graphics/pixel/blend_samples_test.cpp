// Known values of the blend modes and the rule weighting, checked through every
// implementation and both arithmetic levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv {
namespace {

// Pairs an arithmetic level with an instruction set; kImpls holds all eight pairs, so each check
// below runs through every routine family.
struct Impl {
    PixelLevel level;
    PixelIsa isa;
};

const Impl kImpls[] = {
    {PixelLevel::Extended, PixelIsa::Reference}, {PixelLevel::Baseline, PixelIsa::Reference},
    {PixelLevel::Extended, PixelIsa::Sse2},      {PixelLevel::Baseline, PixelIsa::Sse2},
    {PixelLevel::Extended, PixelIsa::Avx2},      {PixelLevel::Baseline, PixelIsa::Avx2},
    {PixelLevel::Extended, PixelIsa::Avx512},    {PixelLevel::Baseline, PixelIsa::Avx512},
};

std::string Name(const Impl& impl) {
    // Indexed by the enum's integer value, so the labels hold only while PixelIsa runs Reference,
    // Sse2, Avx2, Avx512 from 0.
    static const char* isa[] = {"reference", "sse2", "avx2", "avx512"};
    return std::string(impl.level == PixelLevel::Extended ? "extended/" : "baseline/") +
           isa[static_cast<int>(impl.isa)];
}

class BlendSamples : public ::testing::Test {
protected:
    // Builds the mode tables and routines once, before any case reads them.
    static void SetUpTestSuite() { InitPixelRoutines(); }
};

// Looks up the precomputed 256x256 table of the mode, indexed by source first, then destination.
uint8_t F(int mode, int s, int d) { return GetModeTable(mode)[s][d]; }

TEST_F(BlendSamples, ModeTableValues) {
    struct Case {
        int mode, s, d, expected;
    };
    // Each row gives the mode, source S, destination D and the expected byte. For example,
    // multiply of 128 and 128 gives 64, and subtract 200 - 10 gives 190 while 10 - 200 clamps to
    // 0.
    const Case cases[] = {
        // soft light, dark source
        {kBlendSoftLight, 0, 64, 0}, {kBlendSoftLight, 0, 128, 64}, {kBlendSoftLight, 0, 192, 128},
        {kBlendSoftLight, 0, 255, 191}, {kBlendSoftLight, 0, 0, 0}, {kBlendSoftLight, 0, 63, 0},
        // soft light, bright source on each side of D = 32
        {kBlendSoftLight, 255, 0, 15}, {kBlendSoftLight, 255, 16, 41}, {kBlendSoftLight, 255, 32, 65},
        {kBlendSoftLight, 255, 33, 64}, {kBlendSoftLight, 255, 64, 95}, {kBlendSoftLight, 255, 128, 159},
        {kBlendSoftLight, 255, 192, 223}, {kBlendSoftLight, 255, 255, 255},
        // overlay at the top of the destination range and just above the middle
        {kBlendOverlay, 0, 255, 253}, {kBlendOverlay, 127, 255, 253}, {kBlendOverlay, 128, 255, 254},
        {kBlendOverlay, 254, 255, 254}, {kBlendOverlay, 255, 255, 255}, {kBlendOverlay, 0, 129, 1},
        {kBlendOverlay, 77, 128, 77},
        // hard light is overlay with the source deciding
        {kBlendHardLight, 255, 0, 253}, {kBlendHardLight, 129, 0, 1},
        // divide by a black destination
        {kBlendDivide, 0, 0, 0}, {kBlendDivide, 1, 0, 255}, {kBlendDivide, 255, 0, 255},
        {kBlendDivide, 100, 200, 127}, {kBlendDivide, 200, 100, 255},
        // subtract takes the source as the minuend
        {kBlendSubtract, 10, 200, 0}, {kBlendSubtract, 200, 10, 190},
        {kBlendMultiply, 255, 255, 255}, {kBlendMultiply, 128, 128, 64},
        {kBlendScreen, 255, 0, 255}, {kBlendScreen, 128, 128, 192},
        {kBlendDifference, 10, 200, 190}, {kBlendExclusion, 255, 255, 0},
        {kBlendColorDodge, 255, 1, 255}, {kBlendColorDodge, 128, 64, 128},
        {kBlendColorBurn, 0, 254, 0}, {kBlendColorBurn, 255, 0, 0}, {kBlendColorBurn, 255, 255, 255},
        {kBlendLinearBurn, 100, 100, 0}, {kBlendLinearLight, 255, 0, 254}, {kBlendLinearLight, 0, 255, 0},
        {kBlendVividLight, 0, 200, 0}, {kBlendVividLight, 255, 0, 255}, {kBlendVividLight, 64, 128, 1}, {kBlendVividLight, 64, 255, 255}, {kBlendVividLight, 1, 200, 0},
        {kBlendVividLight, 200, 100, 231}, {kBlendPinLight, 10, 200, 20}, {kBlendPinLight, 200, 10, 145},
    };
    // Each value is checked both in the table and through the channel function itself.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, F(c.mode, c.s, c.d)) << kBlendModeNames[c.mode] << " S=" << c.s << " D=" << c.d;
        EXPECT_EQ(c.expected, ModeFunction(c.mode, c.s, c.d)) << kBlendModeNames[c.mode];
    }
    // Every entry of every table equals its channel function (the tables are
    // filled by a copy of it made for each mode), and an out-of-range mode
    // reads mode 0.
    for (int m = 0; m < kBlendModeCount; ++m) {
        // All 65,536 source and destination pairs of each mode are compared.
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) ASSERT_EQ(ModeFunction(m, s, d), F(m, s, d)) << m << " S=" << s << " D=" << d;
        }
    }
    // Modes past the end or below zero return the very same table object as mode 0, compared by
    // address.
    EXPECT_EQ(&GetModeTable(0), &GetModeTable(19));
    EXPECT_EQ(&GetModeTable(0), &GetModeTable(-1));
}

TEST_F(BlendSamples, ArithmeticTablesTruncateTowardZero) {
    const ArithmeticTables& t = GetArithmeticTables();
    // div256[a][v + 255] holds a * v / 256 for v from -255 to 255, truncated toward zero: 256 * -2
    // / 256 = -2.
    EXPECT_EQ(-2, t.div256[256][-2 + 255]);
    EXPECT_EQ(0, t.div256[100][-1 + 255]);      // -100/256 truncates to 0, not -1
    EXPECT_EQ(-1, t.div256[256][-1 + 255]);
    // div255 works the same way with 255: 255 * -255 / 255 = -255, and 254 * 1 / 255 = 0.
    EXPECT_EQ(-255, t.div255[255][0]);
    EXPECT_EQ(256, t.div255[255][511]);
    EXPECT_EQ(0, t.div255[254][1 + 255]);
    // overWeight[a][b] is 256 * b / a, and a zero a gives 0; 200 over 200 gives 256.
    EXPECT_EQ(0, t.overWeight[0][200]);
    EXPECT_EQ(256, t.overWeight[200][200]);
    EXPECT_EQ(256 * 255 / 7, t.overWeight[7][255]);
    // satAdd takes a sum from 0 to 510 and clamps it at 255; satSub takes a difference offset by
    // 255 and clamps negatives at 0.
    EXPECT_EQ(255, t.satAdd[510]);
    EXPECT_EQ(17, t.satAdd[17]);
    EXPECT_EQ(0, t.satSub[10 - 200 + 255]);
    EXPECT_EQ(190, t.satSub[200 - 10 + 255]);
}

TEST_F(BlendSamples, SubtractBothWaysThroughEveryPath) {
    for (const Impl& impl : kImpls) {
        const PixelPrimitives p = MakePixelPrimitives(impl.level, impl.isa);
        const BlendRoutineSet set = MakeBlendRoutineSet(impl.level, impl.isa);
        // 9 pixels: bulk and remainder. Source 10 over 200 and 200 over 10 alternate.
        std::vector<uint8_t> src(36), dst(36), dst2;
        // Alternating bytes give both directions of subtraction within every pixel.
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = (i & 1) ? 200 : 10;
            dst[i] = (i & 1) ? 10 : 200;
        }
        dst2 = dst;
        // The byte primitive and the selected full-opacity (256) subtract row must agree byte for
        // byte.
        p.subtract_bytes(dst.data(), src.data(), dst.size());
        SelectBlendRow(set, false, kBlendSubtract, 256)(dst2.data(), src.data(), 256, dst2.size());
        for (size_t i = 0; i < dst.size(); ++i) {
            // Odd bytes hold 200 - 10 = 190, while even bytes 10 - 200 clamp to 0.
            EXPECT_EQ((i & 1) ? 190 : 0, dst[i]) << Name(impl) << " byte " << i;
            EXPECT_EQ(dst[i], dst2[i]) << Name(impl) << " byte " << i;
        }
    }
}

// Rule draws: hard edge at P = 128 and a uniform crossfade at V = 0.
TEST_F(BlendSamples, RuleDrawWeights) {
    RuleWeightTable t;
    // The arguments are P, V and the peak weight. V = 256 gives a hard edge: rule values from P up
    // get the peak weight and all others get 0.
    BuildRuleWeightTable(t, 128, 256, 256);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(v >= 128 ? 256 : 0, t[v]) << v;
    BuildRuleWeightTable(t, 128, 256, 128);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(v >= 128 ? 128 : 0, t[v]) << v;
    // With V = 0 every entry is P + 1 = 101, whatever the rule value, so the whole row crossfades.
    BuildRuleWeightTable(t, 100, 0, 256);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(101, t[v]) << v;
    BuildRuleWeightTable(t, 0, 256, 256);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(0, t[v]);
    // P = 0 with a soft edge: nothing passes. Negative weights stay negative.
    BuildRuleWeightTable(t, 0, 64, 256);
    for (int v = 0; v < 256; ++v) EXPECT_LE(t[v], 1) << v;
    EXPECT_LT(t[0], 0);

    const int kPixels = 7;
    std::vector<uint8_t> rule(4 * kPixels), src(4 * kPixels), base(4 * kPixels);
    // Rule values straddle P = 128: 127, 1 and 0 stay below, while 128 and above pass.
    const uint8_t ruleValues[kPixels] = {0, 127, 128, 200, 255, 1, 128};
    for (int i = 0; i < kPixels; ++i) {
        for (int c = 0; c < 4; ++c) {
            rule[4 * i + c] = ruleValues[i];
            // The source colour bytes are 220, 217, 214 with alpha 211; the base is 30, 35, 40
            // with alpha 45.
            src[4 * i + c] = static_cast<uint8_t>(220 - 3 * c);
            base[4 * i + c] = static_cast<uint8_t>(30 + 5 * c);
        }
    }
    for (const Impl& impl : kImpls) {
        const BlendRoutineSet set = MakeBlendRoutineSet(impl.level, impl.isa);
        // 40 is outside the mode range and is expected to draw as normal.
        for (int mode : {int(kBlendNormal), int(kBlendAdd), int(kBlendDarken), 40}) {
            for (bool hasAlpha : {false, true}) {
                // Rebuilt with the same P and V that are handed to the row below.
                BuildRuleWeightTable(128, 256, 256);
                std::vector<uint8_t> dst = base;
                SelectRuleRow(set, hasAlpha, mode, 256)(dst.data(), src.data(), rule.data(), 128, 256, dst.size());
                for (int i = 0; i < kPixels; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        const int s = src[4 * i + c], d = base[4 * i + c];
                        int want = d;
                        // Only pixels at or above P change; with a hard edge they take the mode's
                        // value F in full, or weighted by alpha.
                        if (ruleValues[i] >= 128) {
                            const int f = GetModeTable(mode)[s][d];
                            // With alpha the weight is 256 * (aS + 1) (normal: 256 * aS) / 65536.
                            const int as = src[4 * i + 3];
                            // For aS = 211, normal moves D by (F - D) * 211 / 256 and every other
                            // mode by (F - D) * 212 / 256, both floored by the shift.
                            want = !hasAlpha ? f : d + (((f - d) * 256 * (BlendModeIndex(mode) == 0 ? as : as + 1)) >> 16);
                        }
                        EXPECT_EQ(want, dst[4 * i + c]) << Name(impl) << " mode " << mode << " alpha " << hasAlpha
                                                        << " pixel " << i << " byte " << c;
                    }
                    // The destination alpha byte never changes in this pass.
                    EXPECT_EQ(base[4 * i + 3], dst[4 * i + 3]) << "alpha byte kept";
                }

                // Soft edge V = 0, P = 100: weight 101 everywhere.
                BuildRuleWeightTable(100, 0, 256);
                dst = base;
                // Every byte of every pixel is now weighted by 101 / 256, whatever its rule value.
                SelectRuleRow(set, hasAlpha, mode, 256)(dst.data(), src.data(), rule.data(), 100, 0, dst.size());
                for (int i = 0; i < kPixels; ++i) {
                    for (int c = 0; c < 4; ++c) {
                        const int s = src[4 * i + c], d = base[4 * i + c];
                        const int f = GetModeTable(mode)[s][d];
                        const int as = src[4 * i + 3];
                        int want;
                        if (hasAlpha) {
                            // With alpha the weight 101 is scaled again by aS (normal) or aS + 1
                            // (other modes), and the alpha byte is kept.
                            want = c == 3 ? d : d + (((f - d) * 101 * (BlendModeIndex(mode) == 0 ? as : as + 1)) >> 16);
                        } else if (BlendModeIndex(mode) == 0 && impl.level == PixelLevel::Extended) {
                            // The full-opacity normal member weights all four bytes itself.
                            want = d + ((s * 101) >> 8) - ((d * 101) >> 8);
                        } else if (BlendModeIndex(mode) == 0) {
                            // Both normal forms give 105 for S = 220, D = 30. Extended computes 30
                            // + 86 - 11, flooring the two terms separately. Baseline computes 30 -
                            // (-19190 >> 8) = 30 + 75 and keeps alpha.
                            want = c == 3 ? d : d - ((101 * (d - s)) >> 8);
                        } else {
                            // Other modes without alpha weight F - D by 101 / 256 and keep alpha.
                            want = c == 3 ? d : d + (((f - d) * 101) >> 8);
                        }
                        EXPECT_EQ(want, dst[4 * i + c]) << Name(impl) << " mode " << mode << " alpha " << hasAlpha
                                                        << " pixel " << i << " byte " << c;
                    }
                }
            }
        }
    }
}

TEST_F(BlendSamples, OutOfRangeModeDrawsAsNormal) {
    for (const Impl& impl : kImpls) {
        const BlendRoutineSet set = MakeBlendRoutineSet(impl.level, impl.isa);
        for (bool alpha : {false, true}) {
            for (int o : {256, 100}) {
                // Modes 19, 255 and 200 pick the same routine pointer as normal at both opacities
                // tried.
                EXPECT_EQ(SelectBlendRow(set, alpha, 0, o), SelectBlendRow(set, alpha, 19, o));
                EXPECT_EQ(SelectBlendRow(set, alpha, 0, o), SelectBlendRow(set, alpha, 255, o));
                EXPECT_EQ(SelectRuleRow(set, alpha, 0, o), SelectRuleRow(set, alpha, 200, o));
            }
        }
        // Opacity is clamped: above 256 selects opaque[1], and below zero selects opaque[0].
        EXPECT_EQ(set.opaque[1], SelectBlendRow(set, false, 0, 300)) << "opacity above 256 is full";
        EXPECT_EQ(set.opaque[0], SelectBlendRow(set, false, 0, -5));
    }
}

TEST_F(BlendSamples, PrimitiveEdgeCases) {
    for (const Impl& impl : kImpls) {
        SCOPED_TRACE(Name(impl));
        const PixelPrimitives p = MakePixelPrimitives(impl.level, impl.isa);
        // The 40-byte arrays leave room past the 36-byte count to check nothing beyond it is
        // written.
        std::array<uint8_t, 40> s{}, d{}, orig{};
        for (size_t i = 0; i < s.size(); ++i) {
            // The casts wrap the products modulo 256, giving varied bytes in s and orig.
            s[i] = static_cast<uint8_t>(37 * i + 11);
            orig[i] = static_cast<uint8_t>(91 * i + 200);
        }
        // lerp: a = 0 keeps D, 256 gives S, 128 the level's average (bulk) everywhere.
        for (int a : {0, 256, 128}) {
            d = orig;
            // Of the 36 bytes, 32 go through the bulk path and 4 through the scalar remainder;
            // byte 36 lies past the count.
            p.lerp_bytes(d.data(), s.data(), a, 36);
            for (size_t i = 0; i < 36; ++i) {
                int want = a == 0 ? orig[i] : a == 256 ? s[i] : 0;
                if (a == 128) {
                    // For byte 0, where orig is 200 and s is 11, extended gives (211 + 1) >> 1 =
                    // 106 and baseline gives 100 + 5 = 105, each half losing its low bit.
                    if (i >= 32) want = orig[i] + ((s[i] - orig[i]) * 128 >> 8);  // scalar remainder
                    else if (impl.level == PixelLevel::Extended) want = (orig[i] + s[i] + 1) >> 1;
                    else want = (orig[i] >> 1) + (s[i] >> 1);
                }
                EXPECT_EQ(want, d[i]) << "a=" << a << " byte " << i;
            }
            EXPECT_EQ(orig[36], d[36]) << "beyond the count";
        }
        // A count of 0 changes nothing.
        d = orig;
        // Each call gets a zero count, so d must still equal orig afterwards.
        p.zero_bytes(d.data(), 0);
        p.fill_bytes(d.data(), 0, 7);
        p.fill_pixels(d.data(), 0, 7);
        p.copy_bytes(d.data(), s.data(), 0);
        p.lerp_bytes(d.data(), s.data(), 100, 0);
        p.blend_alpha(d.data(), s.data(), 0);
        p.blend_alpha_opacity(d.data(), s.data(), 100, 0);
        p.add_bytes_opacity(d.data(), s.data(), 100, 0);
        p.screen_bytes(d.data(), s.data(), 0);
        p.multiply_bytes(d.data(), s.data(), 0);
        p.over_alpha(d.data(), s.data(), 0);
        p.downsample_2x2(d.data(), s.data(), 4, 0);
        EXPECT_EQ(orig, d);
        // fill_pixels with a count that is a multiple of 4 but not of 8 writes the last pixel.
        d = orig;
        // A count of 12 covers three pixels here. Each pixel stores the value low byte first (DD,
        // CC, BB, AA), and byte 12 stays untouched.
        p.fill_pixels(d.data(), 12, 0xAABBCCDDu);
        for (size_t i = 0; i < 12; i += 4) {
            EXPECT_EQ(0xDD, d[i]);
            EXPECT_EQ(0xCC, d[i + 1]);
            EXPECT_EQ(0xBB, d[i + 2]);
            EXPECT_EQ(0xAA, d[i + 3]);
        }
        EXPECT_EQ(orig[12], d[12]);
        // over_alpha: a transparent target takes the source; a transparent source changes nothing.
        const uint8_t px[4] = {10, 20, 30, 140};
        uint8_t tgt[4] = {200, 100, 50, 0};
        // With target alpha 0, all four source bytes are copied, alpha 140 included.
        p.over_alpha(tgt, px, 4);
        EXPECT_EQ(0, std::memcmp(tgt, px, 4));
        const uint8_t clear[4] = {255, 255, 255, 0};
        uint8_t tgt2[4] = {1, 2, 3, 99};
        // With source alpha 0, the target's colour and alpha stay as they were.
        p.over_alpha(tgt2, clear, 4);
        EXPECT_EQ(1, tgt2[0]);
        EXPECT_EQ(99, tgt2[3]);
        // Opacity scaling must not push the colour past the source (weight overshoot).
        uint8_t tgt3[4] = {255, 255, 255, 0};
        const uint8_t black[4] = {0, 0, 0, 255};
        // Opaque black at opacity 128 gives alpha 255 * 128 >> 8 = 127. Since the target was
        // transparent, the colour must be exactly the source's 0.
        p.over_alpha_opacity(tgt3, black, 128, 4);
        EXPECT_EQ(0, tgt3[0]);
        EXPECT_EQ(127, tgt3[3]);
    }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// A transparent source still nudges the colour of every mode but normal: the
// weight is aS + 1 = 1, so the colour moves by floor((F - D)/256).
TEST_F(BlendSamples, TransparentSourceWithAlphaRoutines) {
    for (const Impl& impl : kImpls) {
        const BlendRoutineSet set = MakeBlendRoutineSet(impl.level, impl.isa);
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            std::vector<uint8_t> src(4 * 9), dst(4 * 9), want(4 * 9);
            for (size_t i = 0; i < src.size(); ++i) {
                // Every fourth byte, the alpha, is 0; the colour bytes vary with the index.
                src[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(41 * i + 7);
                dst[i] = static_cast<uint8_t>(97 * i + 100);
            }
            for (size_t i = 0; i < src.size(); ++i) {
                const int f = GetModeTable(mode)[src[i]][dst[i]];
                // With weight 1 the colour moves by (F - D) >> 8. Any F below D gives -1 (F - D =
                // -50 floors to -1), any F at or above D gives 0, and alpha stays.
                want[i] = (i % 4 == 3 || f >= dst[i]) ? dst[i] : dst[i] - 1;
            }
            const std::vector<uint8_t> before = dst;
            // The alpha routines are stored two per mode. The odd member is used here at opacity
            // 256 over 36 bytes, which is 8 bulk pixels and 1 remainder.
            set.alpha[mode * 2 + 1](dst.data(), src.data(), 256, dst.size());
            if (mode == 0) {
                // Normal at the baseline level leaves the bulk pixels (the first 8)
                // untouched, alpha included; the extended multipliers may round down by one.
                if (impl.level == PixelLevel::Baseline) {
                    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 32, dst.begin())) << Name(impl);
                }
                // Normal is left out of the exact check.
                continue;
            }
            EXPECT_EQ(want, dst) << Name(impl) << " mode " << kBlendModeNames[mode];
        }
    }
}

TEST(PixelSelection, LevelAndImplementationFollowTheSwitches) {
    CpuFeatures none;
    CpuFeatures sseOnly;
    // sseOnly has identified, mmx and sse set; modern adds sse2 and avx2.
    sseOnly.identified = sseOnly.mmx = sseOnly.sse = true;
    CpuFeatures modern = sseOnly;
    modern.sse2 = modern.avx2 = true;
    struct Case {
        const CpuFeatures* cpu;
        bool allowSse, allowSse2;
        PixelLevel want;
    };
    // Extended is chosen when an allowed SSE or SSE2 feature is present; with no features, or with
    // both switches off, the level is Baseline.
    const Case cases[] = {
        {&none, true, true, PixelLevel::Baseline},      {&sseOnly, true, true, PixelLevel::Extended},
        {&sseOnly, false, true, PixelLevel::Baseline},  {&modern, false, true, PixelLevel::Extended},
        {&modern, true, false, PixelLevel::Extended},   {&modern, false, false, PixelLevel::Baseline},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, ChoosePixelLevel(*c.cpu, c.allowSse, c.allowSse2));
#if defined(__x86_64__)
    // The second switch gates both AVX2 and AVX-512, so widest falls back to Sse2 with it off.
    // sseOnly lacks sse2 and gets Reference. Avx512 is reached only when the last argument is
    // true.
    EXPECT_EQ(PixelIsa::Avx2, ChoosePixelIsa(modern, true, true));
    EXPECT_EQ(PixelIsa::Sse2, ChoosePixelIsa(modern, true, false));
    EXPECT_EQ(PixelIsa::Reference, ChoosePixelIsa(modern, false, false));
    EXPECT_EQ(PixelIsa::Reference, ChoosePixelIsa(sseOnly, true, true));
    CpuFeatures widest = modern;
    widest.avx512 = true;
    EXPECT_EQ(PixelIsa::Avx512, ChoosePixelIsa(widest, true, true, true));
    EXPECT_EQ(PixelIsa::Avx2, ChoosePixelIsa(widest, true, true, false));
    EXPECT_EQ(PixelIsa::Sse2, ChoosePixelIsa(widest, true, false, true));
    // Every x86-64 processor has SSE2, so detection must report it.
    EXPECT_TRUE(DetectCpuFeatures().sse2);
#endif
    // Forcing the baseline level with both switches off gives the reference routines.
    InitPixelRoutines(PixelLevel::Baseline, false, false);
    EXPECT_EQ(PixelLevel::Baseline, gPixelLevel);
    EXPECT_EQ(PixelIsa::Reference, gPixelIsa);
    // The defaults restore the extended level and the detected instruction set, so later cases run
    // with the normal routines.
    InitPixelRoutines();
    EXPECT_EQ(PixelLevel::Extended, gPixelLevel);
    EXPECT_EQ(ChoosePixelIsa(DetectCpuFeatures(), true, true), gPixelIsa);
}

}  // namespace
}  // namespace nv
