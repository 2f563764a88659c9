// Compiled script files ("nvbin\nvt%05d.nbn"): what nvasm writes, and what
// tests, benchmarks and fuzz targets build their scripts with.
//
// Layout: a 32-byte header (8 zero bytes, the instruction count, the byte
// lengths of the four areas, 4 zero bytes), then the four areas, each
// XOR-scrambled with the script key counted from its own first byte:
// instructions (u8 opcode, u8 argument count, u16 0), argument records
// (12 bytes: u8 parameter, 0, u8 expression type, u8 assignment operator,
// u32 length, u32 offset into the data area), the expression data, and one
// u32 source line per instruction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nv::compiled {

// One argument record before layout.
struct ArgRecord {
    uint8_t param = 0;
    uint8_t type = 0;  // expression type 1..4
    uint8_t op = 0;    // assignment operator 0..8
    std::vector<uint8_t> data;  // expression code or literal bytes, placed in the data area
    // A record that carries a value instead of data: a jump target (IF, ELSE,
    // LOOP) or MESSAGE_END's message position, written in the length field
    // with offset 0; nothing goes to the data area.
    bool fixed = false;
    uint32_t value = 0;
};

struct Instruction {
    uint8_t opcode = 0;
    std::vector<ArgRecord> args;
    uint32_t line = 0;
};

inline constexpr size_t kScriptHeaderBytes = 32;

// The scrambled file image of these instructions.
std::vector<uint8_t> WriteScriptImage(std::span<const Instruction> instructions);

// XORs one area with the script key, counted from the area's first byte. The
// same step scrambles plain bytes and unscrambles scrambled ones.
void ScrambleArea(std::span<uint8_t> area);

// Scrambles (or unscrambles) the four areas of a whole file image in place,
// where its header puts them. A damaged image keeps its damage: areas are
// done only as far as the image goes, and nothing when the header is cut.
void ScrambleScriptAreas(std::span<uint8_t> image);

}  // namespace nv::compiled
