// Code page 932 conversion tables (generated data in sjis_tables.cpp), used by
// the case and width conversions of script texts (sjis_convert.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv {

struct CodePair {
    uint16_t from;  // lead byte << 8 | trail byte
    uint16_t to;
};

struct VoicedPair {
    uint8_t kana;   // half-width kana byte
    uint8_t mark;   // 0xDE voiced or 0xDF semi-voiced mark
    uint16_t code;  // the combined double-byte character
};

struct HalfForm {
    uint16_t code;  // double-byte character
    uint8_t first;  // its single-byte form
    uint8_t mark;   // a following voiced mark byte, or 0
};

extern const CodePair kSjisUpper[];  // lower-case double-byte letter -> upper case
extern const size_t kSjisUpperCount;
extern const CodePair kSjisLower[];  // upper-case double-byte letter -> lower case
extern const size_t kSjisLowerCount;
extern const uint16_t kSjisFullWidth[256];
extern const VoicedPair kSjisVoiced[];
extern const size_t kSjisVoicedCount;
extern const HalfForm kSjisHalfWidth[];
extern const size_t kSjisHalfWidthCount;

}  // namespace nv
