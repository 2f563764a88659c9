// The table of 24 pixel routines every CPU-side picture operation goes through,
// and the arithmetic lookup tables behind blending.
//
// Pixels are 32 bits, bytes B, G, R, A in memory order, straight (not
// premultiplied) colour, alpha 255 opaque. Weights are 0..256 with 256 meaning
// "the source replaces the destination". Lengths are byte counts unless a
// routine says it counts pixels; per-pixel routines handle count / 4 pixels.
//
// The table is filled once at start-up (InitPixelRoutines) with the fastest
// implementation the processor allows; callers never test processor features.
// Two arithmetic levels exist, which differ only in a few rounding details:
// the extended level (default) and the baseline level (used when the settings
// forbid the vector routines). Every fast member produces exactly the bytes of
// the plain reference members for the level it implements.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nv {

enum class PixelLevel : uint8_t { Baseline = 0, Extended = 1 };

// Which code implements the members: the plain reference (portable C++),
// SSE2 (always present on x86-64) or AVX2 (chosen at run time).
enum class PixelIsa : uint8_t { Reference = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// ---- routine signatures --------------------------------------------------------
using ZeroBytesFn = void (*)(void* dst, size_t n);
using FillBytesFn = void (*)(void* dst, size_t n, uint32_t value);
using FillPixelsFn = void (*)(void* dst, size_t n, uint32_t pixel);
using CopyBytesFn = void (*)(void* dst, const void* src, size_t n);
// dst op= src over n bytes (or n / 4 pixels).
using ByteOpFn = void (*)(uint8_t* dst, const uint8_t* src, size_t n);
// dst op= src with one weight.
using ByteOpWeightFn = void (*)(uint8_t* dst, const uint8_t* src, int weight, size_t n);
// dst op= src with two weights (fade a, opacity b).
using ByteOpWeight2Fn = void (*)(uint8_t* dst, const uint8_t* src, int a, int b, size_t n);
// out = mix(srcA, srcB, weight).
using LerpToFn = void (*)(uint8_t* out, const uint8_t* srcA, const uint8_t* srcB, int weight,
                          size_t n);
// Rule-image transition: rule row at the same pixel positions, progress P and
// softness V (0..256). Reads RuleWeightTable (blend_modes.h).
using RuleBlendFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int progress,
                             int softness, size_t n);
// 2x2 box reduction: srcStride and count are in pixels.
using DownsampleFn = void (*)(uint8_t* dst, const uint8_t* src, size_t srcStride, size_t count);

struct PixelPrimitives {
    ZeroBytesFn zero_bytes;                       // 0: n bytes := 0
    FillBytesFn fill_bytes;                       // 1: n bytes := low byte of value
    FillPixelsFn fill_pixels;                     // 2: n bytes filled with the 32-bit pixel
    CopyBytesFn copy_bytes;                       // 3: n bytes copied (overlap allowed)
    ByteOpWeightFn lerp_bytes;                    // 4: D + (S-D)*a/256, a 0..256
    ByteOpFn blend_alpha;                         // 5: source-alpha blend
    ByteOpWeightFn blend_alpha_opacity;           // 6: source-alpha blend scaled by a (0..255)
    RuleBlendFn blend_rule_full;                  // 7: rule transition, full opacity
    LerpToFn lerp_bytes_to;                       // 8: out = A + (B-A)*a/256
    ByteOpFn add_bytes;                           // 9: min(255, D+S)
    ByteOpWeightFn add_bytes_opacity;             // 10: min(255, D + S*a/256)
    ByteOpFn subtract_bytes;                      // 11: max(0, S-D)
    ByteOpFn multiply_bytes;                      // 12: D*(S+1)/256
    ByteOpFn screen_bytes;                        // 13: D + S - D*S/256
    ByteOpWeightFn screen_bytes_opacity;          // 14: D + (screen-D)*a/256
    ByteOpFn lighten_bytes;                       // 15: max(D, S)
    ByteOpFn darken_bytes;                        // 16: min(D, S)
    ByteOpFn linear_burn_bytes;                   // 17: max(0, D+S-255)
    ByteOpFn linear_light_bytes;                  // 18: clamp(D + 2S - 256)
    DownsampleFn downsample_2x2;                  // 19: mean of 2x2 blocks
    ByteOpFn over_alpha;                          // 20: straight-alpha "over"
    ByteOpWeightFn over_alpha_opacity;            // 21: as 20, source scaled by b (0..256)
    ByteOpWeightFn over_alpha_fade;               // 22: dst alpha scaled by a, then 20
    ByteOpWeight2Fn over_alpha_fade_opacity;      // 23: dst alpha scaled by a, then 21 with b
};
static_assert(sizeof(PixelPrimitives) == 24 * sizeof(void*));

// ---- arithmetic tables -----------------------------------------------------------
// Column j of the division tables stands for the signed difference d = j - 255
// (-255..256): Div255Table[i][x + 255] == trunc(i * x / 255).
struct ArithmeticTables {
    int16_t div256[257][512];      // trunc(i * (j-255) / 256)
    int16_t div255[257][512];      // trunc(i * (j-255) / 255)
    uint16_t overWeight[256][256]; // floor(256*k / r), row 0 all zero
    uint8_t satAdd[511];           // min(i, 255)           used as [a + b]
    uint8_t satSub[511];           // max(0, i - 255)       used as [a - b + 255]
};

// ---- processor features ------------------------------------------------------------
struct CpuFeatures {
    bool identified = false;  // the identification instruction is usable
    bool mmx = false, sse = false, sse2 = false, sse3 = false, ssse3 = false;
    bool sse41 = false, sse42 = false;
    bool amd3dnow = false, amd3dnowExt = false, sse4a = false, xop = false;
    bool avx2 = false;    // usable (processor and operating system)
    bool avx512 = false;  // F, BW and DQ, usable
};

// Detected once; cheap to call again.
const CpuFeatures& DetectCpuFeatures();

// The level the settings switches allow on this processor: extended when SSE is
// present and allowed, or SSE2 is present and allowed; baseline otherwise.
PixelLevel ChoosePixelLevel(const CpuFeatures& cpu, bool allowSse, bool allowSse2);

// The fastest implementation available: AVX-512 when present and allowed (with
// AVX2, which turns off both), else AVX2 when present and allowed, else SSE2 when present and allowed (always on
// x86-64), else the portable reference.
PixelIsa ChoosePixelIsa(const CpuFeatures& cpu, bool allowSse2, bool allowAvx2, bool allowAvx512 = true);

// Builds the arithmetic and mode tables (once) and fills the process-wide
// routine tables (gPixel, gBlendRoutines) for the given level. Call before the
// first picture is created; calling again with the same arguments is harmless.
void InitPixelRoutines(PixelLevel level = PixelLevel::Extended, bool allowSse2 = true,
                       bool allowAvx2 = true, bool allowAvx512 = true);

// Builds the lookup tables only (idempotent, thread-safe); InitPixelRoutines
// calls it.
void BuildArithmeticTables();

// A routine table for an explicit level and implementation (tests, benchmarks).
// The tables must have been built. An implementation the processor lacks falls
// back to the next slower one.
PixelPrimitives MakePixelPrimitives(PixelLevel level, PixelIsa isa);

// The process-wide routine table and lookup tables, valid after InitPixelRoutines.
extern PixelPrimitives gPixel;
extern PixelLevel gPixelLevel;
extern PixelIsa gPixelIsa;
const ArithmeticTables& GetArithmeticTables();

}  // namespace nv
