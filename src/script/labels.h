// The label table ("nvbin\nvl.nbn"): every label of the project, sorted by the
// CRC-32 of its name, with a 256-entry bucket table indexed by the hash's most
// significant byte. Labels are the targets of JUMP and CALL, the start label
// "SYSTEM_START" and the entry labels of tasks; they are referred to by their
// index in the table.
//
// File layout (little-endian): 8 bytes not read, u32 count L, 256 u32 bucket
// entries (first label index of each top hash byte), then L records from
// offset 1036: u8 name length n, n name bytes, u32 CRC-32 of the name, u32
// instruction index, u16 script file index, u8 IF depth, u8 LOOP depth.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

inline constexpr const char* kLabelFile = "nvbin\\nvl.nbn";
inline constexpr size_t kLabelRecordsOffset = 12 + 256 * 4;
inline constexpr size_t kLabelRecordFixed = 1 + 4 + 4 + 2 + 1 + 1;  // record without its name

struct Label {
    std::string name;          // Shift-JIS, compared byte for byte (case matters)
    uint32_t hash = 0;         // CRC-32 of the name as stored by the compiler
    uint32_t instruction = 0;  // index of the labelled instruction in its file
    uint16_t file = 0;         // compiled script file "nvbin\nvt%05d.nbn"
    uint8_t ifDepth = 0;       // IF blocks open at the label, within its subroutine
    uint8_t loopDepth = 0;     // LOOP blocks open at the label, counted the same way
};

struct LabelTable {
    // bucket[b]: where a lookup of a name whose hash has top byte b starts.
    // Entry 0 is always 0; every entry is at most labels.size().
    std::array<uint32_t, 256> bucket{};
    std::vector<Label> labels;
};

inline LabelTable g_labels;

// Parses a label table image. 0, or -1 after SystemError 104010 naming the
// label file (stop) when the image is too short, the records run past its
// end, or a bucket entry points beyond the last label. `out` is left
// unchanged on failure.
int ParseLabelTable(std::span<const uint8_t> image, LabelTable* out);

// Index of the label with exactly these name bytes, or -1. Costs one CRC-32
// of the name and a scan that starts at the name's bucket and compares full
// names only where the stored hash matches. The index is below 2^28 (JUMP's
// resolved form) in any table the file format can describe in practice;
// CALL's 16-bit cache must only store indices that fit (1..65535).
int FindLabel(const LabelTable& table, std::string_view name);
inline int FindLabel(std::string_view name) { return FindLabel(g_labels, name); }

}  // namespace nv
