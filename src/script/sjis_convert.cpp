// Case and width conversion over the code page 932 tables.
#include "script/sjis_convert.h"

#include <algorithm>

#include "base/sjis.h"
#include "script/sjis_tables.h"

namespace nv {
namespace {

const CodePair* FindPair(const CodePair* table, size_t count, uint16_t code) {
    const CodePair* end = table + count;
    // Binary search on `from`, so the table has to be sorted ascending by that field; a code with
    // no entry yields null.
    const CodePair* p = std::lower_bound(table, end, code, [](const CodePair& a, uint16_t c) { return a.from < c; });
    return (p != end && p->from == code) ? p : nullptr;
}

const HalfForm* FindHalf(uint16_t code) {
    const HalfForm* end = kSjisHalfWidth + kSjisHalfWidthCount;
    // The same search over the half-width table, which has to be sorted ascending by `code`.
    const HalfForm* p =
        std::lower_bound(kSjisHalfWidth, end, code, [](const HalfForm& a, uint16_t c) { return a.code < c; });
    return (p != end && p->code == code) ? p : nullptr;
}

uint16_t FindVoiced(uint8_t kana, uint8_t mark) {
    // Linear scan for the exact kana and mark pair; the 0 returned when nothing matches is what
    // the caller tests for.
    for (size_t i = 0; i < kSjisVoicedCount; ++i)
        if (kSjisVoiced[i].kana == kana && kSjisVoiced[i].mark == mark) return kSjisVoiced[i].code;
    return 0;
}

void ConvertCase(std::string& s, bool upper, bool doubleByte) {
    const CodePair* table = upper ? kSjisUpper : kSjisLower;
    size_t count = upper ? kSjisUpperCount : kSjisLowerCount;
    for (size_t i = 0; i < s.size();) {
        // Only a length of 2 takes the double-byte path; any other length changes byte i alone and
        // then skips n bytes.
        size_t n = SjisCharLen(s, i);
        if (n == 2) {
            if (doubleByte) {
                // The lead byte becomes the high byte, so bytes 0x82 0x81 form code 0x8281,
                // matching the layout of CodePair::from.
                uint16_t code = static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]));
                if (const CodePair* p = FindPair(table, count, code)) {
                    s[i] = static_cast<char>(p->to >> 8);
                    s[i + 1] = static_cast<char>(p->to & 0xFF);
                }
            }
        } else {
            s[i] = upper ? AsciiUpper(s[i]) : AsciiLower(s[i]);
        }
        i += n;
    }
}

// Appends bytes unless that would pass maxBytes; false once full.
bool Put(std::string& out, size_t maxBytes, const char* b, size_t n) {
    // The size is checked before appending, so out never grows past maxBytes and a two-byte
    // character goes in whole or not at all.
    if (out.size() + n > maxBytes) return false;
    out.append(b, n);
    return true;
}

}  // namespace

void SjisUpperInPlace(std::string& s, bool doubleByte) { ConvertCase(s, true, doubleByte); }
void SjisLowerInPlace(std::string& s, bool doubleByte) { ConvertCase(s, false, doubleByte); }

std::string SjisToFullWidth(std::string_view s, size_t maxBytes) {
    std::string out;
    // Each single-byte input character can become two bytes, so up to twice the input is reserved,
    // capped at maxBytes.
    out.reserve(std::min(maxBytes, s.size() * 2));
    for (size_t i = 0; i < s.size();) {
        size_t n = SjisCharLen(s, i);
        uint8_t c = static_cast<uint8_t>(s[i]);
        // A nonzero table entry means the byte has a double-byte form; an entry of 0 sends the
        // byte down the plain copy path.
        if (n == 1 && kSjisFullWidth[c]) {
            uint16_t code = kSjisFullWidth[c];
            // Looks ahead for a 0xDE or 0xDF mark; when the pair has a combined character, n
            // becomes 2 so that both bytes are consumed and one character is written.
            if (i + 1 < s.size()) {
                uint8_t m = static_cast<uint8_t>(s[i + 1]);
                if (m == 0xDE || m == 0xDF) {
                    if (uint16_t v = FindVoiced(c, m)) {
                        code = v;
                        n = 2;
                    }
                }
            }
            char b[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            // Stopping at the first character that does not fit leaves the result as a prefix that
            // ends on a character boundary.
            if (!Put(out, maxBytes, b, 2)) break;
        } else if (!Put(out, maxBytes, s.data() + i, n)) {
            break;
        }
        i += n;
    }
    return out;
}

std::string SjisToHalfWidth(std::string_view s, size_t maxBytes) {
    std::string out;
    out.reserve(std::min(maxBytes, s.size()));
    for (size_t i = 0; i < s.size();) {
        size_t n = SjisCharLen(s, i);
        if (n == 2) {
            uint16_t code = static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]));
            if (const HalfForm* h = FindHalf(code)) {
                char b[2] = {static_cast<char>(h->first), static_cast<char>(h->mark)};
                // A mark of 0 means the single-byte form is one byte; otherwise it is the kana
                // byte followed by its mark byte.
                if (!Put(out, maxBytes, b, h->mark ? 2 : 1)) break;
                // Steps past the converted two-byte character, and continue skips the copy of the
                // original below.
                i += 2;
                continue;
            }
        }
        // Characters that have no half-width form, including every single-byte one, are copied
        // unchanged.
        if (!Put(out, maxBytes, s.data() + i, n)) break;
        i += n;
    }
    return out;
}

}  // namespace nv
