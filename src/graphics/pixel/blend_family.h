// Builds a BlendRoutineSet from one implementation's members (an "Ops" class
// with static functions), so every implementation fills the 4 tables the same
// way. Also holds the plain table loops of the per-mode weighting rules.
#pragma once

#include <utility>

#include "graphics/pixel/pixel_internal.h"

namespace nv::pixel_detail {

// Plain per-pixel loops for the modes without a dedicated member. `F` is the
// mode's table. These are the reference forms of the weighting rules.
template <int M>
struct PlainModeLoops {
    static const uint8_t* Table() { return gModeTables[M][0].data(); }

    // Every byte, alpha included, becomes F.
    static void OpaqueFull(uint8_t* d, const uint8_t* s, int, size_t n) {
        const uint8_t* f = Table();
        for (size_t i = 0; i < n; ++i) d[i] = f[s[i] * 256 + d[i]];
    }
    // Every byte moves toward F by O/256; difference truncates toward zero.
    static void OpaquePartial(uint8_t* d, const uint8_t* s, int o, size_t n) {
        o = ClampWeight256(o);
        const uint8_t* f = Table();
        for (size_t i = 0; i < n; ++i) {
            const int dd = d[i];
            const int diff = f[s[i] * 256 + dd] - dd;
            if constexpr (M == kBlendDifference) d[i] = static_cast<uint8_t>(dd + gTables.div256[o][diff + 255]);
            else d[i] = static_cast<uint8_t>(dd + FloorDiv256(diff * o));
        }
    }
    // Colour moves toward F by w/256; the target's alpha stays.
    static void Weighted(uint8_t* d, const uint8_t* s, size_t pixels, int o) {
        const uint8_t* f = Table();
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* dp = d + 4 * i;
            const uint8_t* sp = s + 4 * i;
            const int w = (o * (sp[3] + 1)) >> 8;
            for (int c = 0; c < 3; ++c) dp[c] = LerpScalar(dp[c], f[sp[c] * 256 + dp[c]], w);
        }
    }
    static void AlphaFull(uint8_t* d, const uint8_t* s, int, size_t n) { Weighted(d, s, n / 4, 256); }
    static void AlphaPartial(uint8_t* d, const uint8_t* s, int o, size_t n) {
        Weighted(d, s, n / 4, ClampWeight256(o));
    }
    static void Rule(uint8_t* d, const uint8_t* s, const uint8_t* rule, int, int, size_t n) {
        const uint8_t* f = Table();
        for (size_t i = 0; i < n / 4; ++i) {
            const int w = std::min(256, gRuleWeightTable[rule[4 * i]]);
            if (w <= 1) continue;
            uint8_t* dp = d + 4 * i;
            const uint8_t* sp = s + 4 * i;
            for (int c = 0; c < 3; ++c) dp[c] = LerpScalar(dp[c], f[sp[c] * 256 + dp[c]], w);
        }
    }
    static void RuleAlpha(uint8_t* d, const uint8_t* s, const uint8_t* rule, int, int, size_t n) {
        const uint8_t* f = Table();
        for (size_t i = 0; i < n / 4; ++i) {
            const int w = std::min(256, gRuleWeightTable[rule[4 * i]]);
            if (w <= 1) continue;
            uint8_t* dp = d + 4 * i;
            const uint8_t* sp = s + 4 * i;
            // Normal mode weights by aS itself, every other mode by aS + 1.
            const int w2 = w * (M == kBlendNormal ? sp[3] : sp[3] + 1);
            for (int c = 0; c < 3; ++c) {
                const int dd = dp[c];
                dp[c] = static_cast<uint8_t>(dd + (((f[sp[c] * 256 + dd] - dd) * w2) >> 16));
            }
        }
    }
};

// Adapters from the primitives' shapes to the row-routine shapes.
template <auto Fn>
void OpaqueByteOp(uint8_t* d, const uint8_t* s, int, size_t n) { Fn(d, s, n); }
template <auto Fn>
void OpaqueWeightOp(uint8_t* d, const uint8_t* s, int o, size_t n) { Fn(d, s, o, n); }

// Ops provides the members (copy_bytes, lerp_bytes, blend_alpha, ...) as static
// functions and `template <int M> using Loops = ...` for table-driven modes.
template <class Ops>
struct BlendFamilyBuilder {
    template <int M>
    static void Fill(BlendRoutineSet& set) {
        using L = typename Ops::template Loops<M>;
        BlendRowFn opaqueFull = &L::OpaqueFull;
        BlendRowFn opaquePartial = &L::OpaquePartial;
        BlendRowFn alphaFull = &L::AlphaFull;
        BlendRowFn alphaPartial = &L::AlphaPartial;
        RuleRowFn ruleFull = &L::Rule;
        if constexpr (M == kBlendNormal) {
            opaqueFull = &OpaqueByteOp<Ops::copy_bytes>;
            opaquePartial = &OpaqueWeightOp<Ops::lerp_bytes>;
            alphaFull = &OpaqueByteOp<Ops::blend_alpha>;
            alphaPartial = &OpaqueWeightOp<Ops::blend_alpha_opacity>;
            ruleFull = Ops::blend_rule_full;
        } else if constexpr (M == kBlendAdd) {
            opaqueFull = &OpaqueByteOp<Ops::add_bytes>;
            opaquePartial = &OpaqueWeightOp<Ops::add_bytes_opacity>;
        } else if constexpr (M == kBlendSubtract) {
            opaqueFull = &OpaqueByteOp<Ops::subtract_bytes>;
        } else if constexpr (M == kBlendMultiply) {
            opaqueFull = &OpaqueByteOp<Ops::multiply_bytes>;
        } else if constexpr (M == kBlendScreen) {
            opaqueFull = &OpaqueByteOp<Ops::screen_bytes>;
            opaquePartial = &OpaqueWeightOp<Ops::screen_bytes_opacity>;
        } else if constexpr (M == kBlendLighten) {
            opaqueFull = &OpaqueByteOp<Ops::lighten_bytes>;
        } else if constexpr (M == kBlendDarken) {
            opaqueFull = &OpaqueByteOp<Ops::darken_bytes>;
        } else if constexpr (M == kBlendLinearBurn) {
            opaqueFull = &OpaqueByteOp<Ops::linear_burn_bytes>;
        } else if constexpr (M == kBlendLinearLight) {
            opaqueFull = &OpaqueByteOp<Ops::linear_light_bytes>;
        }
        set.opaque[M * 2 + 0] = opaquePartial;
        set.opaque[M * 2 + 1] = opaqueFull;
        set.alpha[M * 2 + 0] = alphaPartial;
        set.alpha[M * 2 + 1] = alphaFull;
        set.rule[M * 2 + 0] = &L::Rule;  // the table weight already carries the opacity
        set.rule[M * 2 + 1] = ruleFull;
        set.ruleAlpha[M] = &L::RuleAlpha;
    }

    template <int... M>
    static void FillAll(BlendRoutineSet& set, std::integer_sequence<int, M...>) {
        (Fill<M>(set), ...);
    }

    static BlendRoutineSet Build() {
        BlendRoutineSet set{};
        FillAll(set, std::make_integer_sequence<int, kBlendModeCount>{});
        return set;
    }
};

}  // namespace nv::pixel_detail
