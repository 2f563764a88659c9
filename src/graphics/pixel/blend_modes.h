// The 19 blend modes and their row routines.
//
// For each mode there is a routine per combination of: source has alpha or
// not, rule image used or not, opacity full (256) or partial (0..255). The
// composer picks a routine once per layer draw and calls it for every row.
// All routines work on one row, never allocate and never read outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/pixel/pixel_primitives.h"

namespace nv {

enum BlendMode : uint8_t {
    kBlendNormal = 0,
    kBlendAdd = 1,
    kBlendSubtract = 2,
    kBlendMultiply = 3,
    kBlendDivide = 4,
    kBlendScreen = 5,
    kBlendLighten = 6,
    kBlendDarken = 7,
    kBlendDifference = 8,
    kBlendExclusion = 9,
    kBlendOverlay = 10,
    kBlendColorDodge = 11,
    kBlendColorBurn = 12,
    kBlendLinearBurn = 13,
    kBlendHardLight = 14,
    kBlendSoftLight = 15,
    kBlendVividLight = 16,
    kBlendLinearLight = 17,
    kBlendPinLight = 18,
};
inline constexpr int kBlendModeCount = 19;

// Lower-case names ("normal", "color_dodge", ...), index = mode.
extern const char* const kBlendModeNames[kBlendModeCount];

// F(S, D) of one mode for one colour byte, indexed [S][D].
using ModeTable = std::array<std::array<uint8_t, 256>, 256>;

// The mode's table; mode 0 holds F = S. Modes outside 0..18 give mode 0's table.
// Valid after BuildArithmeticTables / InitPixelRoutines. No allocation.
const ModeTable& GetModeTable(int mode);

// The channel function written straight from its definition (used to build
// the tables and to check them).
uint8_t ModeFunction(int mode, int s, int d);

// Row routine shapes. `count` is a byte count (4 per pixel).
using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, int opacity, size_t count);
using RuleRowFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int progress,
                           int softness, size_t count);

struct BlendRoutineSet {
    // Indexed mode * 2 + variant, variant = opacity >> 8 (1 exactly at 256).
    std::array<BlendRowFn, kBlendModeCount * 2> opaque;     // source without alpha
    std::array<BlendRowFn, kBlendModeCount * 2> alpha;      // source with alpha
    std::array<RuleRowFn, kBlendModeCount * 2> rule;        // without alpha, rule image
    std::array<RuleRowFn, kBlendModeCount> ruleAlpha;       // with alpha, rule image; by mode
};

// Weight per rule value v (the rule pixel's blue byte), rebuilt by the composer
// before each rule draw and read by the rule routines of that draw only.
// Entries may be negative (no lower clamp); an entry <= 1 skips the pixel.
using RuleWeightTable = std::array<int32_t, 256>;
extern RuleWeightTable gRuleWeightTable;

// Fills `table` from progress P, softness V and opacity O (each 0..256).
void BuildRuleWeightTable(RuleWeightTable& table, int progress, int softness, int opacity);
// Same, into gRuleWeightTable.
inline void BuildRuleWeightTable(int progress, int softness, int opacity) {
    BuildRuleWeightTable(gRuleWeightTable, progress, softness, opacity);
}

// Routine sets for an explicit level and implementation (tests, benchmarks).
BlendRoutineSet MakeBlendRoutineSet(PixelLevel level, PixelIsa isa);

// The process-wide set, valid after InitPixelRoutines.
extern BlendRoutineSet gBlendRoutines;

// Selection as the composer does it. A mode outside 0..18 draws as mode 0; the
// opacity is clamped to 0..256 before the variant is taken.
inline int BlendModeIndex(int mode) { return (mode >= 0 && mode < kBlendModeCount) ? mode : 0; }
inline int BlendVariant(int opacity) { return opacity >= 256 ? 1 : 0; }

inline BlendRowFn SelectBlendRow(const BlendRoutineSet& set, bool sourceHasAlpha, int mode,
                                 int opacity) {
    const int i = BlendModeIndex(mode) * 2 + BlendVariant(opacity);
    return sourceHasAlpha ? set.alpha[i] : set.opaque[i];
}
inline RuleRowFn SelectRuleRow(const BlendRoutineSet& set, bool sourceHasAlpha, int mode,
                               int opacity) {
    const int m = BlendModeIndex(mode);
    return sourceHasAlpha ? set.ruleAlpha[m] : set.rule[m * 2 + BlendVariant(opacity)];
}
inline BlendRowFn SelectBlendRow(bool sourceHasAlpha, int mode, int opacity) {
    return SelectBlendRow(gBlendRoutines, sourceHasAlpha, mode, opacity);
}
inline RuleRowFn SelectRuleRow(bool sourceHasAlpha, int mode, int opacity) {
    return SelectRuleRow(gBlendRoutines, sourceHasAlpha, mode, opacity);
}

}  // namespace nv
