// Lookup tables: the arithmetic tables, the 19 mode tables and the rule weights.
// Every division of the blend arithmetic happens here, once, at start-up.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_internal.h"

namespace nv {

const char* const kBlendModeNames[kBlendModeCount] = {
    "normal",    "add",        "subtract",    "multiply",   "divide",
    "screen",    "lighten",    "darken",      "difference", "exclusion",
    "overlay",   "color_dodge", "color_burn", "linear_burn", "hard_light",
    "soft_light", "vivid_light", "linear_light", "pin_light",
};

RuleWeightTable gRuleWeightTable{};

namespace pixel_detail {
ArithmeticTables gTables;
ModeTable gModeTables[kBlendModeCount];
}  // namespace pixel_detail

namespace {

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Overlay with D deciding; hard light calls it with the roles exchanged.
int Overlay(int s, int d) {
    if (d < 128) return 2 * s * d / 255;
    if (d == 128) return s;
    return 2 * d - 257 + s * (512 - 2 * d) / 255;
}

// Soft light as the engine has always drawn it: an approximation around
// sqrt that is not the textbook curve, kept for identical pictures.
int SoftLight(int s, int d) {
    const double k = 16384.0;
    const double root = std::sqrt(static_cast<double>(256 - d));
    long t;
    long f;
    if (s < 128) {
        t = static_cast<long>(k - root);  // truncates toward zero
        f = d + static_cast<long>(std::floor(static_cast<double>(t * (s - 128)) / 32768.0));
    } else if (d <= 32) {
        t = static_cast<long>(k - root * (768 - 8 * d));
        f = d + static_cast<long>(std::floor(static_cast<double>(t * (s - 128)) / 32768.0));
    } else {
        t = static_cast<long>(k - root);
        f = d + static_cast<long>(std::floor(static_cast<double>(t * (s - 128)) / 65536.0));
    }
    return Clamp255(static_cast<int>(f));
}

// One channel of one mode. Inlined into the table builder with the mode a
// constant, so the switch is resolved once per table instead of once per
// entry (the 19 tables are 1.2 million entries, built before the first frame).
[[gnu::always_inline]] inline uint8_t ModeValue(int mode, int s, int d) {
    int f;
    switch (mode) {
        case kBlendNormal: f = s; break;
        case kBlendAdd: f = std::min(255, s + d); break;
        case kBlendSubtract: f = std::max(0, s - d); break;
        case kBlendMultiply: f = s * d / 255; break;
        case kBlendDivide:
            if (d == 0) f = s > 0 ? 255 : 0;
            else f = std::min(255, 255 * s / d);
            break;
        case kBlendScreen: f = s + d - s * d / 255; break;
        case kBlendLighten: f = std::max(s, d); break;
        case kBlendDarken: f = std::min(s, d); break;
        case kBlendDifference: f = std::abs(s - d); break;
        case kBlendExclusion: f = s + d - 2 * (s * d / 255); break;
        case kBlendOverlay: f = Overlay(s, d); break;
        case kBlendColorDodge: f = std::min(255, 256 * d / (256 - s)); break;
        case kBlendColorBurn: f = std::max(0, 255 - 256 * (255 - d) / (s + 1)); break;
        case kBlendLinearBurn: f = s + d - 255; break;
        case kBlendHardLight: f = Overlay(d, s); break;
        case kBlendSoftLight: f = SoftLight(s, d); break;
        case kBlendVividLight:
            if (s == 0) f = 0;
            else if (s < 128) f = std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
            else if (s == 255) f = 255;
            else f = std::min(255, 255 * d / (510 - 2 * s));
            break;
        case kBlendLinearLight: f = 2 * s + d - 256; break;
        case kBlendPinLight: f = s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255); break;
        default: f = s; break;
    }
    return static_cast<uint8_t>(Clamp255(f));
}

template <int M>
void FillModeTable() {
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) pixel_detail::gModeTables[M][s][d] = ModeValue(M, s, d);
}

template <int... M>
void FillModeTables(std::integer_sequence<int, M...>) {
    (FillModeTable<M>(), ...);
}

}  // namespace

uint8_t ModeFunction(int mode, int s, int d) { return ModeValue(mode, s, d); }

const ModeTable& GetModeTable(int mode) {
    return pixel_detail::gModeTables[BlendModeIndex(mode)];
}

const ArithmeticTables& GetArithmeticTables() { return pixel_detail::gTables; }

void BuildArithmeticTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        using pixel_detail::gTables;
        for (int i = 0; i <= 256; ++i) {
            for (int j = 0; j < 512; ++j) {
                const int d = j - 255;
                // C++ integer division truncates toward zero, as the tables require.
                gTables.div256[i][j] = static_cast<int16_t>(i * d / 256);
                gTables.div255[i][j] = static_cast<int16_t>(i * d / 255);
            }
        }
        for (int k = 0; k < 256; ++k) gTables.overWeight[0][k] = 0;
        for (int r = 1; r < 256; ++r) {
            for (int k = 0; k < 256; ++k) gTables.overWeight[r][k] = static_cast<uint16_t>(256 * k / r);
        }
        for (int i = 0; i < 511; ++i) {
            gTables.satAdd[i] = static_cast<uint8_t>(std::min(i, 255));
            gTables.satSub[i] = static_cast<uint8_t>(std::max(0, i - 255));
        }
        FillModeTables(std::make_integer_sequence<int, kBlendModeCount>{});
    });
}

void BuildRuleWeightTable(RuleWeightTable& table, int progress, int softness, int opacity) {
    const int p = std::clamp(progress, 0, 256);
    const int v = std::clamp(softness, 0, 256);
    const int o = std::clamp(opacity, 0, 256);
    if (v == 256) {
        // Hard edge: brighter rule values pass first.
        for (int r = 0; r < 256; ++r) table[r] = r >= 256 - p ? 256 : 0;
    } else {
        // Weights may be negative below the soft edge; no lower clamp, the rule
        // routines skip every weight <= 1.
        const int base = p + p * (v >> 1) - 128 * v;
        for (int r = 0; r < 256; ++r) table[r] = std::min(255, ((r * v) >> 1) + base) + 1;
    }
    for (int r = 0; r < 256; ++r) table[r] = (table[r] * o) >> 8;  // arithmetic shift
}

}  // namespace nv
