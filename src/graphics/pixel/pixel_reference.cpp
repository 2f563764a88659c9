// The reference pixel primitives: plain per-byte and per-pixel loops written
// directly from the formulas, including the block structure (8-byte bulk,
// scalar remainder, alignment lead-in) that decides rounding. The fast members
// are checked against these byte for byte; on processors without a vector
// implementation these are the members.
#include <cstring>

#include "graphics/pixel/blend_family.h"
#include "graphics/pixel/pixel_internal.h"

namespace nv::pixel_detail {
namespace {

void ZeroBytes(void* dst, size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = 0;
}

void FillBytes(void* dst, size_t n, uint32_t value) {
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(value);
}

// The pixel pattern repeats every 4 bytes; a trailing partial pixel gets the
// pattern's first bytes.
void FillPixels(void* dst, size_t n, uint32_t pixel) {
    auto* d = static_cast<uint8_t*>(dst);
    // Byte i takes byte i & 3 of the pixel, lowest first: for pixel 0xAABBCCDD and n = 6 the bytes
    // are DD CC BB AA DD CC.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(pixel >> (8 * (i & 3)));
}

void CopyBytes(void* dst, const void* src, size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // Like memmove: copying forward when dst is below src, and backward otherwise, reads every
    // overlapping source byte before it is overwritten.
    if (d == s || n == 0) return;
    if (d < s) {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
        for (size_t i = n; i-- > 0;) d[i] = s[i];
    }
}

template <PixelLevel L>
void LerpBytes(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = ClampWeight256(a);
    // Only whole 8-byte blocks use the three-case LerpBulk; the tail uses LerpScalar, so the
    // result depends on position. At a = 128, d = 1, s = 2 the extended bulk gives (1 + 2 + 1) >>
    // 1 = 2, but the tail gives 1 + floor(128 / 256) = 1.
    const size_t bulk = n & ~size_t{7};
    for (size_t i = 0; i < bulk; ++i) d[i] = LerpBulk<L>(d[i], s[i], a);
    for (size_t i = bulk; i < n; ++i) d[i] = LerpScalar(d[i], s[i], a);
}

template <PixelLevel L>
void LerpBytesTo(uint8_t* out, const uint8_t* sa, const uint8_t* sb, int a, size_t n) {
    a = ClampWeight256(a);
    // Same split as LerpBytes, with sa playing D and sb playing S.
    const size_t bulk = n & ~size_t{7};
    for (size_t i = 0; i < bulk; ++i) out[i] = LerpBulk<L>(sa[i], sb[i], a);
    for (size_t i = bulk; i < n; ++i) out[i] = LerpScalar(sa[i], sb[i], a);
}

// Bulk step of blend_alpha on one pixel, all four bytes.
template <PixelLevel L>
void BlendAlphaPixelBulk(uint8_t* d, const uint8_t* s) {
    // Unlike the scalar form, the bulk step also rewrites the alpha byte. Extended example: with
    // aS = 255, R = 0, S = 200, D = 100, m = 65280 and m2 = 0, so the byte becomes (200 * 65280)
    // >> 16 = 199. Baseline example: 100 + ((255 * 50) >> 7) = 100 + 99 = 199.
    const int as = s[3];
    if constexpr (L == PixelLevel::Extended) {
        // Multipliers 256*aS + R and 256*(255-aS) + R (R = the source's red byte).
        const int m = 256 * as + s[2];
        const int m2 = 256 * (255 - as) + s[2];
        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min(255, ((s[c] * m) >> 16) + ((d[c] * m2) >> 16)));
    } else {
        for (int c = 0; c < 4; ++c) d[c] = ClampByte(d[c] + ((as * ((s[c] - d[c]) >> 1)) >> 7));
    }
}

template <PixelLevel L>
void BlendAlpha(uint8_t* d, const uint8_t* s, size_t n) {
    const size_t pixels = n / 4;
    // Only the extended level steps to alignment. A dst that is 4 mod 8 with 5 pixels gives lead 1
    // and pairsEnd 1 + 4 = 5, so the rest is bulk; a dst that is 2 mod 4 makes every pixel scalar.
    // Bytes past the last whole pixel are left untouched.
    const size_t lead = L == PixelLevel::Extended ? LeadInPixels(d, pixels) : 0;
    size_t i = 0;
    for (; i < lead; ++i) BlendAlphaPixelScalar(d + 4 * i, s + 4 * i);
    const size_t pairsEnd = lead + ((pixels - lead) & ~size_t{1});
    for (; i < pairsEnd; ++i) BlendAlphaPixelBulk<L>(d + 4 * i, s + 4 * i);
    for (; i < pixels; ++i) BlendAlphaPixelScalar(d + 4 * i, s + 4 * i);
}

template <PixelLevel L>
void BlendAlphaOpacity(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = ClampWeight256(a);
    const size_t pixels = n / 4;
    const size_t lead = L == PixelLevel::Extended ? LeadInPixels(d, pixels) : 0;
    const size_t pairsEnd = lead + ((pixels - lead) & ~size_t{1});
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* dp = d + 4 * i;
        const uint8_t* sp = s + 4 * i;
        // With a clamped to 0..256, w = (aS * a) >> 8 lies in 0..255. Bulk pixels mix all four
        // bytes; the others mix only colour, with weight w + 1.
        const int w = (sp[3] * a) >> 8;
        const bool bulk = i >= lead && i < pairsEnd;
        if constexpr (L == PixelLevel::Extended) {
            if (bulk) {
                for (int c = 0; c < 4; ++c) dp[c] = static_cast<uint8_t>(((sp[c] * w) >> 8) + ((dp[c] * (255 - w)) >> 8));
            } else {
                for (int c = 0; c < 3; ++c) dp[c] = LerpScalar(dp[c], sp[c], w + 1);
            }
        } else {
            if (bulk) {
                for (int c = 0; c < 4; ++c) dp[c] = static_cast<uint8_t>((sp[c] * (w + 1) + dp[c] * (256 - w)) >> 8);
            } else {
                for (int c = 0; c < 3; ++c) dp[c] = static_cast<uint8_t>(((dp[c] * (256 - w)) >> 8) + ((sp[c] * (w + 1)) >> 8));
            }
        }
    }
}

template <PixelLevel L>
void BlendRuleFull(uint8_t* d, const uint8_t* s, const uint8_t* rule, int progress, int softness, size_t n) {
    const int p = ClampWeight256(progress);
    const int v = ClampWeight256(softness);
    const size_t pixels = n / 4;
    // Hard edge: gRuleWeightTable, built before the draw, gives each pixel a weight from the rule
    // pixel's first byte, capped at 256. A weight <= 1 leaves the pixel as it is, only the colour
    // bytes change, and p is not used here.
    if (L == PixelLevel::Baseline || v == 256) {
        for (size_t i = 0; i < pixels; ++i) {
            const int w = std::min(256, gRuleWeightTable[rule[4 * i]]);
            if (w <= 1) continue;
            for (int c = 0; c < 3; ++c) {
                const int dc = d[4 * i + c];
                d[4 * i + c] = ClampByte(dc - FloorDiv256(w * (dc - s[4 * i + c])));
            }
        }
        return;
    }
    // Soft edge: every byte (alpha too) takes its weight from its own rule byte.
    const int base = p + p * (v >> 1) - 128 * v;
    for (size_t i = 0; i < 4 * pixels; ++i) {
        // Example at p = 128, v = 128: base = 128 + 8192 - 16384 = -8064. Rule byte 126 then gives
        // 0 and weight 1, while rule byte 255 gives 8256, capped to 255, weight 256 (full source).
        const int w = std::min(255, std::max(0, base + (v >> 1) * rule[i])) + 1;
        d[i] = ClampByte(d[i] + ((s[i] * w) >> 8) - ((d[i] * w) >> 8));
    }
}

void AddBytes(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i]));
}

void AddBytesOpacity(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = ClampWeight256(a);
    const size_t bulk = n & ~size_t{7};
    // The bulk scales the source before saturating, while the tail scales the saturated increase.
    // For d = 200, s = 100, a = 128 the bulk gives 250, but the tail gives 200 + ((128 * 55) >> 8)
    // = 227.
    for (size_t i = 0; i < bulk; ++i) d[i] = static_cast<uint8_t>(std::min(255, d[i] + ((s[i] * a) >> 8)));
    for (size_t i = bulk; i < n; ++i) d[i] = AddOpacityScalar(d[i], s[i], a);
}

void SubtractBytes(uint8_t* d, const uint8_t* s, size_t n) {
    // Source minus destination, floored at zero.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, s[i] - d[i]));
}

void MultiplyBytes(uint8_t* d, const uint8_t* s, size_t n) {
    // Whole 4-byte groups use D * (S + 1) >> 8, and the remaining bytes use the exact S * D / 255.
    const size_t bulk = n & ~size_t{3};
    for (size_t i = 0; i < bulk; ++i) d[i] = static_cast<uint8_t>((d[i] * (s[i] + 1)) >> 8);
    for (size_t i = bulk; i < n; ++i) d[i] = static_cast<uint8_t>(s[i] * d[i] / 255);
}

template <PixelLevel L>
void ScreenBytes(uint8_t* d, const uint8_t* s, size_t n) {
    const size_t bulk = n & ~size_t{7};
    for (size_t i = 0; i < bulk; ++i) {
        const int dd = d[i], ss = s[i];
        // The min is needed for the extended product: D = S = 255 gives 510 - 254 = 256. Remainder
        // bytes use the exact /255 form.
        const int prod = L == PixelLevel::Extended ? (dd * ss) >> 8 : (dd * (ss + 1)) >> 8;
        d[i] = static_cast<uint8_t>(std::min(255, dd + ss - prod));
    }
    for (size_t i = bulk; i < n; ++i) d[i] = static_cast<uint8_t>(s[i] + d[i] - s[i] * d[i] / 255);
}

void ScreenBytesOpacity(uint8_t* d, const uint8_t* s, int a, size_t n) {
    a = ClampWeight256(a);
    for (size_t i = 0; i < n; ++i) {
        // Screen is computed exactly and then mixed with LerpScalar on every byte, with no bulk
        // split.
        const int f = s[i] + d[i] - s[i] * d[i] / 255;
        d[i] = LerpScalar(d[i], f, a);
    }
}

void LightenBytes(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = std::max(d[i], s[i]);
}

void DarkenBytes(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = std::min(d[i], s[i]);
}

void LinearBurnBytes(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, d[i] + s[i] - 255));
}

void LinearLightBytes(uint8_t* d, const uint8_t* s, size_t n) {
    // S = 128 leaves D unchanged; S above 128 lightens and S below 128 darkens.
    for (size_t i = 0; i < n; ++i) d[i] = ClampByte(d[i] + 2 * s[i] - 256);
}

template <PixelLevel L>
void Downsample2x2(uint8_t* d, const uint8_t* s, size_t stride, size_t count) {
    // s2 is the next source row, stride pixels further on, and each output pixel averages two
    // adjacent pixels from each row. Extended rounds in two halving steps while baseline truncates
    // the sum: a = e = 0, b = f = 1 gives 1 at the extended level and 0 at the baseline.
    const uint8_t* s2 = s + 4 * stride;
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            const int a = s[8 * i + c], b = s[8 * i + 4 + c];
            const int e = s2[8 * i + c], f = s2[8 * i + 4 + c];
            if constexpr (L == PixelLevel::Extended) {
                const int left = (a + e + 1) >> 1, right = (b + f + 1) >> 1;
                d[4 * i + c] = static_cast<uint8_t>((left + right + 1) >> 1);
            } else {
                d[4 * i + c] = static_cast<uint8_t>((a + b + e + f) >> 2);
            }
        }
    }
}

void OverAlpha(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n / 4; ++i) OverPixelScalar(d + 4 * i, s + 4 * i, 256);
}

void OverAlphaOpacity(uint8_t* d, const uint8_t* s, int b, size_t n) {
    b = ClampWeight256(b);
    for (size_t i = 0; i < n / 4; ++i) OverPixelScalar(d + 4 * i, s + 4 * i, b);
}

void OverAlphaFadeOpacity(uint8_t* d, const uint8_t* s, int a, int b, size_t n) {
    a = ClampWeight256(a);
    b = ClampWeight256(b);
    for (size_t i = 0; i < n / 4; ++i) {
        // The destination alpha is scaled first and the over step then uses it: a = 128 turns
        // alpha 200 into 100.
        d[4 * i + 3] = static_cast<uint8_t>((d[4 * i + 3] * a) >> 8);
        OverPixelScalar(d + 4 * i, s + 4 * i, b);
    }
}

// The fade without opacity is the two-weight form with b = 256.
void OverAlphaFade(uint8_t* d, const uint8_t* s, int a, size_t n) { OverAlphaFadeOpacity(d, s, a, 256, n); }

template <PixelLevel L>
PixelPrimitives Make() {
    // The initialisation is positional, so the order must follow PixelPrimitives members 0..23;
    // the size assertion catches only a wrong count.
    return PixelPrimitives{
        ZeroBytes,        FillBytes,           FillPixels,         CopyBytes,
        LerpBytes<L>,     BlendAlpha<L>,       BlendAlphaOpacity<L>, BlendRuleFull<L>,
        LerpBytesTo<L>,   AddBytes,            AddBytesOpacity,    SubtractBytes,
        MultiplyBytes,    ScreenBytes<L>,      ScreenBytesOpacity, LightenBytes,
        DarkenBytes,      LinearBurnBytes,     LinearLightBytes,   Downsample2x2<L>,
        OverAlpha,        OverAlphaOpacity,    OverAlphaFade,      OverAlphaFadeOpacity,
    };
}

// The named operations BlendFamilyBuilder is instantiated with below, each bound to the reference
// function for level L.
template <PixelLevel L>
struct RefOps {
    static constexpr auto copy_bytes = CopyBytes;
    static constexpr auto lerp_bytes = LerpBytes<L>;
    static constexpr auto blend_alpha = BlendAlpha<L>;
    static constexpr auto blend_alpha_opacity = BlendAlphaOpacity<L>;
    static constexpr auto blend_rule_full = BlendRuleFull<L>;
    static constexpr auto add_bytes = AddBytes;
    static constexpr auto add_bytes_opacity = AddBytesOpacity;
    static constexpr auto subtract_bytes = SubtractBytes;
    static constexpr auto multiply_bytes = MultiplyBytes;
    static constexpr auto screen_bytes = ScreenBytes<L>;
    static constexpr auto screen_bytes_opacity = ScreenBytesOpacity;
    static constexpr auto lighten_bytes = LightenBytes;
    static constexpr auto darken_bytes = DarkenBytes;
    static constexpr auto linear_burn_bytes = LinearBurnBytes;
    static constexpr auto linear_light_bytes = LinearLightBytes;
    template <int M>
    using Loops = PlainModeLoops<M>;
};

}  // namespace

PixelPrimitives ReferencePrimitives(PixelLevel level) {
    // Turns the run-time level into the matching template instance.
    return level == PixelLevel::Extended ? Make<PixelLevel::Extended>() : Make<PixelLevel::Baseline>();
}

BlendRoutineSet ReferenceBlendRoutines(PixelLevel level) {
    return level == PixelLevel::Extended ? BlendFamilyBuilder<RefOps<PixelLevel::Extended>>::Build()
                                         : BlendFamilyBuilder<RefOps<PixelLevel::Baseline>>::Build();
}

}  // namespace nv::pixel_detail
