// Random numbers for scripts: one MT19937 generator (32-bit output) for the
// whole run, seeded once at start-up from the millisecond clock.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

struct RandomState {
    std::array<uint32_t, 624> mt{};
    uint32_t index = 625;  // 625: never seeded (seeded with 5489 on first use)
};

inline RandomState g_random;

void SeedRandom(uint32_t seed);
uint32_t NextRandom();

// An integer in [a, b] (bounds swapped when b < a) from one draw:
// low + draw mod (high - low + 1). A range of all 2^64 values gives the draw.
int64_t RandomInRange(int64_t a, int64_t b);

}  // namespace nv
