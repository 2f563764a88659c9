/*
 * Applies ASCII-only case rules to Shift-JIS text by stepping one character at a time with
 * SjisCharLen, so a trail byte is never read as a letter.
 */
#include "base/sjis.h"

namespace nv {

namespace {
template <char (*Fold)(char)>
std::string FoldAscii(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        size_t n = SjisCharLen(out, i);
        if (n == 1) out[i] = Fold(out[i]);
        i += n;
    }
    return out;
}
}  // namespace

std::string SjisLowerAscii(std::string_view s) { return FoldAscii<AsciiLower>(s); }
std::string SjisUpperAscii(std::string_view s) { return FoldAscii<AsciiUpper>(s); }

bool SjisEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        size_t n = SjisCharLen(a, i);
        // Character boundaries come from a alone; the equal sizes keep b[i + 1] in range whenever
        // a has a second byte there.
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

size_t SjisCharCount(std::string_view s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); i += SjisCharLen(s, i)) ++count;
    return count;
}

std::string_view SjisTruncate(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;  // nothing to cut: no character can end past the text
    size_t i = 0;
    while (i < s.size()) {
        size_t n = SjisCharLen(s, i);
        // Stops before a character that would cross the limit: a single-byte character followed by
        // a double-byte one, cut to 2 bytes, keeps 1 byte.
        if (i + n > maxBytes) break;
        i += n;
    }
    return s.substr(0, i);
}

}  // namespace nv
