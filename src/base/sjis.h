// Shift-JIS (code page 932) byte-string helpers.
//
// Texts stay Shift-JIS inside the engine. A lead byte and its trail byte are
// always handled together, and case folding touches ASCII letters only (a trail
// byte may look like an ASCII letter and must not be folded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// Lead bytes of code page 932: 0x81..0x9F and 0xE0..0xFC.
inline bool IsSjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsSjisLead(char c) { return IsSjisLead(static_cast<uint8_t>(c)); }

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Length in bytes of the character starting at s[i]: 2 for a lead byte followed
// by a trail byte, else 1 (a lead byte at the very end counts as one byte).
inline size_t SjisCharLen(std::string_view s, size_t i) {
    return (i + 1 < s.size() && IsSjisLead(s[i])) ? 2 : 1;
}

// Lower-cases ASCII letters, leaving both bytes of double-byte characters alone.
std::string SjisLowerAscii(std::string_view s);
std::string SjisUpperAscii(std::string_view s);

// Equality ignoring ASCII case; double-byte characters compare exactly.
bool SjisEqualNoCase(std::string_view a, std::string_view b);

// Number of characters (a double-byte character counts once).
size_t SjisCharCount(std::string_view s);

// The longest prefix of at most `maxBytes` bytes that does not split a character.
std::string_view SjisTruncate(std::string_view s, size_t maxBytes);

}  // namespace nv
