// The label table ("nvbin\nvl.nbn"): 8 zero bytes, u32 count, 256 bucket
// entries (u32: the first label whose hash has that top byte, or for an empty
// bucket the first one above it), then the labels sorted by hash, each u8 name
// length, the Shift-JIS name, u32 hash (CRC-32 of the name), u32 instruction,
// u16 file, u8 IF depth, u8 LOOP depth.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv::compiled {

struct LabelDef {
    std::string name;  // Shift-JIS
    uint32_t instruction = 0;
    uint16_t file = 0;
    uint8_t ifDepth = 0;
    uint8_t loopDepth = 0;
};

std::vector<uint8_t> WriteLabelTable(std::span<const LabelDef> labels);

// The same with the hash of every label given instead of computed (a test
// stores a label under another name's hash). `hashes` has one per label.
std::vector<uint8_t> WriteLabelTable(std::span<const LabelDef> labels, std::span<const uint32_t> hashes);

}  // namespace nv::compiled
