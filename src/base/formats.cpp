/*
 * Derives the format values from the header: the script key from a CRC-32, and the pack
 * name-length byte from a permutation table built once, on first use.
 */
#include "base/formats.h"

#include "base/zutil.h"

namespace nv {

std::array<uint8_t, 4> ComputeScriptKey() {
    uint32_t crc = Crc32(kScriptKeyText);
    return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
            static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
}

namespace {
struct NameLengthTables {
    std::array<uint8_t, 256> forward{};  // t[p]
    std::array<uint8_t, 256> inverse{};  // p with t[p] = L
    NameLengthTables() {
        // Starting from the identity and only swapping entries keeps forward a permutation, so
        // every length has exactly one inverse entry.
        for (int i = 0; i < 256; ++i) forward[i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 256; ++i) {
            int j = (i * 167 + 73) % 256;
            std::swap(forward[i], forward[j]);
        }
        for (int p = 0; p < 256; ++p) inverse[forward[p]] = static_cast<uint8_t>(p);
    }
};
const NameLengthTables& Tables() {
    static const NameLengthTables t;
    return t;
}
}  // namespace

const std::array<uint8_t, 256>& PackNameLengthTable() { return Tables().forward; }
uint8_t PackNameLengthByte(uint8_t nameLength) {
    // Round trip: PackNameLengthFromByte computes forward[255 - (255 - inverse[L])], which is
    // forward[inverse[L]], which is L.
    return static_cast<uint8_t>(255 - Tables().inverse[nameLength]);
}
uint8_t PackNameLengthFromByte(uint8_t storedByte) {
    return Tables().forward[255 - storedByte];
}

}  // namespace nv
