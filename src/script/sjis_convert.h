// Character-wise conversions of Shift-JIS script texts: letter case and
// character width. A double-byte character is never split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nv {

// Upper/lower-cases in place: ASCII letters only, or (doubleByte) also the
// double-byte letters of the code page (full-width Latin, Greek, Cyrillic,
// Roman numerals).
void SjisUpperInPlace(std::string& s, bool doubleByte);
void SjisLowerInPlace(std::string& s, bool doubleByte);

// Single-byte characters to their double-byte forms (ASCII to full-width,
// half-width kana to full-width kana, a kana and its voiced mark to one
// character). Characters without a counterpart are copied. The result is cut
// to at most maxBytes bytes without splitting a character.
std::string SjisToFullWidth(std::string_view s, size_t maxBytes);
// Double-byte characters to single-byte forms where one exists (a voiced kana
// becomes the kana and its mark).
std::string SjisToHalfWidth(std::string_view s, size_t maxBytes);

}  // namespace nv
