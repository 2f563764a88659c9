// Values fixed once for nvrt's file formats. The runtime and the authoring
// tools both take them from here; changing one breaks every project built
// before the change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nv {

// Compiled script files are XOR-scrambled with the CRC-32 of this text,
// its bytes most significant first (05 FE 16 60).
inline constexpr std::string_view kScriptKeyText = "nvrt/script/1";
std::array<uint8_t, 4> ComputeScriptKey();

// Pack entries store a scrambled name length: entry byte e = 255 - p where
// t[p] = L; readers compute L = t[255 - e].
const std::array<uint8_t, 256>& PackNameLengthTable();
uint8_t PackNameLengthByte(uint8_t nameLength);     // writer side
uint8_t PackNameLengthFromByte(uint8_t storedByte);  // reader side

// Image-sequence picture byte k is XOR-ed with kSequenceMasks[k % 16].
inline constexpr std::array<uint8_t, 16> kSequenceMasks = {
    0x4E, 0x56, 0x53, 0x51, 0x5A, 0x3C, 0x91, 0xE7,
    0x08, 0xB2, 0x6D, 0x1F, 0xC4, 0x73, 0xA5, 0x39};

// Program-file footer marking appended game data: "NV_RES" + two zero bytes,
// u32 LE offset of the appended block, u32 zero.
inline constexpr size_t kProgramFooterSize = 16;

}  // namespace nv
