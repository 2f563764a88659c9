// Shared inside src/graphics/pixel: the tables, the scalar forms every
// implementation uses for lead-in and remainder bytes, and the per-ISA builders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv::pixel_detail {

extern ArithmeticTables gTables;
extern ModeTable gModeTables[kBlendModeCount];

inline int ClampWeight256(int a) { return std::clamp(a, 0, 256); }
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Floor of x / 256 for signed x (C++20 defines >> on negatives as arithmetic).
inline int FloorDiv256(int x) { return x >> 8; }

// The blend routines work in blocks of two pixels (8 bytes). The extended
// source-alpha members first step pixel by pixel until the destination is
// 8-byte aligned; a destination that is not even 4-byte aligned never gets
// there and is handled pixel by pixel throughout.
inline size_t LeadInPixels(const void* dst, size_t pixels) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(dst);
    if ((addr & 7) == 0) return 0;
    if ((addr & 3) != 0) return pixels;
    return std::min<size_t>(1, pixels);
}

// Scalar forms used for the lead-in and remainder of the bulk loops.
inline uint8_t LerpScalar(int d, int s, int a) { return static_cast<uint8_t>(d + FloorDiv256((s - d) * a)); }

// The three-case weighting of lerp_bytes / lerp_bytes_to in the bulk.
template <PixelLevel L>
inline uint8_t LerpBulk(int d, int s, int a) {
    if (a <= 127) return static_cast<uint8_t>(d + FloorDiv256((s - d) * a));
    if (a == 128) {
        if constexpr (L == PixelLevel::Extended) return static_cast<uint8_t>((d + s + 1) >> 1);
        else return static_cast<uint8_t>((d >> 1) + (s >> 1));
    }
    return static_cast<uint8_t>(s + FloorDiv256((d - s) * (256 - a)));
}

inline uint8_t AddOpacityScalar(int d, int s, int a) {
    return static_cast<uint8_t>(d + FloorDiv256(a * (std::min(255, d + s) - d)));
}

// Colour-only source-alpha step of blend_alpha's scalar form.
inline void BlendAlphaPixelScalar(uint8_t* d, const uint8_t* s) {
    const int w = s[3] + 1;
    for (int c = 0; c < 3; ++c) d[c] = LerpScalar(d[c], s[c], w);
}

// Straight-alpha "over" of one pixel with source opacity b (0..256).
inline void OverPixelScalar(uint8_t* d, const uint8_t* s, int b) {
    const int ad = d[3], as = s[3];
    const int covered = as - ad * as / 255;
    if (b >= 256) {
        const int ao = ad + covered;
        const int w = gTables.overWeight[ao][as];
        for (int c = 0; c < 3; ++c) d[c] = LerpScalar(d[c], s[c], w);
        d[3] = static_cast<uint8_t>(ao);
        return;
    }
    const int ao = ad + ((covered * b) >> 8);
    // The table weight is taken against the rounded-down result alpha and can
    // overshoot 1.0 slightly; capping it keeps the colour between D and S.
    const int w = std::min(65536, gTables.overWeight[ao][as] * b);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * w) >> 16));
    d[3] = static_cast<uint8_t>(ao);
}

// Per-ISA routine tables (fall back to the reference where an ISA is missing).
PixelPrimitives ReferencePrimitives(PixelLevel level);
BlendRoutineSet ReferenceBlendRoutines(PixelLevel level);
#if defined(__x86_64__) || defined(__i386__)
PixelPrimitives Sse2Primitives(PixelLevel level);
BlendRoutineSet Sse2BlendRoutines(PixelLevel level);
PixelPrimitives Avx2Primitives(PixelLevel level);
BlendRoutineSet Avx2BlendRoutines(PixelLevel level);
PixelPrimitives Avx512Primitives(PixelLevel level);
BlendRoutineSet Avx512BlendRoutines(PixelLevel level);
#endif

}  // namespace nv::pixel_detail
