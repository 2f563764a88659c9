// MT19937 with the published constants (32-bit output).
#include "script/random.h"

namespace nv {

// Each state word is built from the one before it with the standard initialisation multiplier,
// plus its index i, so that even a seed of 0 fills the state with differing words.
void SeedRandom(uint32_t seed) {
    auto& mt = g_random.mt;
    mt[0] = seed;
    for (uint32_t i = 1; i < 624; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
    // Index 624 marks every word as used, so the next NextRandom regenerates all 624 words before
    // it draws one.
    g_random.index = 624;
}

uint32_t NextRandom() {
    auto& mt = g_random.mt;
    if (g_random.index > 624) SeedRandom(5489u);  // used before start-up seeded it
    if (g_random.index == 624) {
        for (int i = 0; i < 624; ++i) {
            // y joins the top bit of word i with the low 31 bits of the next word; the modulo
            // wraps the neighbour of word 623 to word 0.
            uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7FFFFFFFu);
            mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
        }
        g_random.index = 0;
    }
    uint32_t y = mt[g_random.index++];
    // The four tempering shifts and masks spread the bits of the raw state word into the returned
    // value.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

int64_t RandomInRange(int64_t a, int64_t b) {
    if (b < a) {
        int64_t t = a;
        a = b;
        b = t;
    }
    // Computed unsigned so that a = INT64_MIN, b = INT64_MAX wraps to 0 instead of overflowing;
    // for a = -2, b = 3 the width is 6.
    uint64_t width = static_cast<uint64_t>(b) - static_cast<uint64_t>(a) + 1;  // 0: all 2^64 values
    uint64_t r = NextRandom();
    if (width == 0) return static_cast<int64_t>(r);
    // For a = -2, b = 3 and a draw of 10: 10 % 6 = 4, and -2 + 4 gives 2.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + r % width);
}

}  // namespace nv
